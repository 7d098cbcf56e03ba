#!/usr/bin/env python3
"""Scores recognised texts against hand-written ground truth.

engine_score.py TRUTH_DIR RESULTS.tsv
RESULTS.tsv: engine, picture, kind (zh/en), text file, wall s, cpu s, peak KB.
Prints per engine: Chinese character error rate (whitespace removed, full-
and half-width punctuation made one), share of ground-truth lines found
exactly (same normalisation) in the output, English word error rate (words
split at white space, punctuation kept), median time per picture, peak
memory of a run (the helper is the largest process of it).
"""
import statistics
import sys
import unicodedata
from collections import defaultdict


def norm(text):
    text = unicodedata.normalize("NFKC", text)
    return text.replace("—", "-").replace("–", "-")


def chars(text):
    return "".join(norm(text).split())


def distance(a, b):
    prev = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        cur = [i]
        for j, y in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (x != y)))
        prev = cur
    return prev[-1]


def main():
    truth_dir, results = sys.argv[1], sys.argv[2]
    stats = defaultdict(lambda: defaultdict(list))
    for row in open(results, encoding="utf-8"):
        engine, picture, kind, out, wall, cpu, peak = row.rstrip("\n").split("\t")
        truth = open(f"{truth_dir}/{picture}.txt", encoding="utf-8").read()
        try:
            got = open(out, encoding="utf-8").read()
        except OSError:
            got = ""
        s = stats[engine]
        t_lines = [chars(l) for l in truth.splitlines() if l.strip()]
        g_lines = {chars(l) for l in got.splitlines() if l.strip()}
        if kind == "zh":
            s["zh_err"].append(distance(chars(truth), chars(got)))
            s["zh_len"].append(len(chars(truth)))
            s["lines_ok"].append(sum(1 for l in t_lines if l in g_lines))
            s["lines"].append(len(t_lines))
        else:
            tw, gw = norm(truth).split(), norm(got).split()
            s["en_err"].append(distance(tw, gw))
            s["en_len"].append(len(tw))
            s["en_cerr"].append(distance(chars(truth), chars(got)))
            s["en_clen"].append(len(chars(truth)))
        s["wall"].append(float(wall))
        s["cpu"].append(float(cpu))
        s["peak"].append(int(peak))
        s["per"].append((picture, distance(chars(truth), chars(got)), len(chars(truth)), float(cpu)))
    print("| | " + " | ".join(stats) + " |")
    print("|---|" + "---|" * len(stats))
    def row(name, f):
        print(f"| {name} | " + " | ".join(f(stats[e]) for e in stats) + " |")
    row("Chinese CER", lambda s: f"{100 * sum(s['zh_err']) / sum(s['zh_len']):.1f}% ({sum(s['zh_len'])} chars)")
    row("Chinese lines fully right", lambda s: f"{100 * sum(s['lines_ok']) / sum(s['lines']):.0f}% of {sum(s['lines'])}")
    row("English WER", lambda s: f"{100 * sum(s['en_err']) / sum(s['en_len']):.1f}% ({sum(s['en_len'])} words)")
    row("English CER", lambda s: f"{100 * sum(s['en_cerr']) / sum(s['en_clen']):.1f}%")
    row("CPU s per picture, median (max)", lambda s: f"{statistics.median(s['cpu']):.2f} ({max(s['cpu']):.2f})")
    row("wall s per picture, median", lambda s: f"{statistics.median(s['wall']):.2f}")
    row("peak memory of a run, MB (max)", lambda s: f"{max(s['peak']) / 1024:.0f}")
    print()
    for e in stats:
        for picture, err, n, cpu in stats[e]["per"]:
            print(f"{e}\t{picture}\t{err}/{n}\t{cpu:.2f}s")


main()
