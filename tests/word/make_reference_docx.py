#!/usr/bin/python3
"""Writes word-processor documents and the body text python-docx reads from them.

    make_reference_docx.py OUT_DIR [--libreoffice]

OUT_DIR/<name>.docx is made with python-docx; with --libreoffice each is also
opened and saved again by LibreOffice as OUT_DIR/lo-<name>.docx. Beside every
document, <name>.expected.txt holds python-docx's paragraph texts joined by
line feeds, with one extension of ours: runs inside hyperlinks count (python-docx
0.8 drops them, a reader of the document sees them).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import docx
from docx.enum.text import WD_BREAK
from docx.opc.constants import RELATIONSHIP_TYPE as RT
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Inches
from docx.text.run import Run


def png_bytes(width=4, height=3):
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def add_hyperlink(paragraph, text, url):
    r_id = paragraph.part.relate_to(url, RT.HYPERLINK, is_external=True)
    link = OxmlElement("w:hyperlink")
    link.set(qn("r:id"), r_id)
    run = OxmlElement("w:r")
    t = OxmlElement("w:t")
    t.text = text
    t.set(qn("xml:space"), "preserve")
    run.append(t)
    link.append(run)
    paragraph._p.append(link)


def paragraph_text(p):
    parts = []
    for child in p._p.iterchildren():
        if child.tag == qn("w:r"):
            parts.append(Run(child, p).text)
        elif child.tag == qn("w:hyperlink"):
            parts.extend(Run(r, p).text for r in child.iterchildren(qn("w:r")))
    return "".join(parts)


def expected_text(path):
    return "\n".join(paragraph_text(p) for p in docx.Document(path).paragraphs)


def build(out_dir):
    picture = os.path.join(out_dir, "pixel.png")
    with open(picture, "wb") as f:
        f.write(png_bytes())
    docs = {}

    d = docx.Document()
    for text in ["First paragraph.", "", "Third, after an empty one.", "   spaces kept   ", ""]:
        d.add_paragraph(text)
    docs["plain"] = d

    d = docx.Document()
    d.add_paragraph("简体中文段落：办公室的工作人员把文件转换成纯文本。")
    d.add_paragraph("全角空格　与标点，“引号”和《书名》。")
    d.add_paragraph("混合 English 与中文 123。")
    docs["chinese"] = d

    d = docx.Document()
    p = d.add_paragraph()
    for i, word in enumerate(["Split ", "across ", "many ", "runs", "."]):
        r = p.add_run(word)
        r.bold, r.italic, r.underline = i % 2 == 0, i % 3 == 0, i == 2
    p = d.add_paragraph("Styled ")
    p.add_run("粗体").bold = True
    docs["runs"] = d

    d = docx.Document()
    p = d.add_paragraph()
    r = p.add_run("a")
    r.add_tab()
    r.add_text("b")
    r.add_break()
    r.add_text("c")
    r.add_break(WD_BREAK.PAGE)
    p.add_run("after page break")
    d.add_paragraph("Name:\tValue\tMore")
    docs["breaks"] = d

    d = docx.Document()
    d.add_heading("Title heading", 0)
    d.add_heading("Chapter 1", 1)
    for item in ["one", "two", "three"]:
        d.add_paragraph(item, style="List Bullet")
    d.add_paragraph("numbered", style="List Number")
    d.add_paragraph("A quote.", style="Intense Quote")
    docs["styles"] = d

    d = docx.Document()
    d.add_paragraph("Before the table.")
    t = d.add_table(rows=2, cols=2)
    t.cell(0, 0).text = "cell text is not body text"
    t.cell(1, 1).add_table(rows=1, cols=1).cell(0, 0).text = "nested"
    d.add_paragraph("After the table.")
    d.add_table(rows=1, cols=3)
    docs["tables"] = d

    d = docx.Document()
    d.add_paragraph("Picture below:")
    d.add_picture(picture, width=Inches(1))
    d.add_paragraph().add_run().add_picture(picture)
    d.add_paragraph("Figure 1: a pixel.")
    docs["pictures"] = d

    d = docx.Document()
    d.sections[0].header.paragraphs[0].text = "header text"
    d.sections[0].footer.paragraphs[0].text = "footer text"
    d.add_paragraph("Body only.")
    docs["header_footer"] = d

    d = docx.Document()
    p = d.add_paragraph("See ")
    add_hyperlink(p, "the site", "https://example.com/?a=1&b=2")
    p.add_run(" and ")
    add_hyperlink(p, "链接", "https://example.cn/")
    p.add_run(".")
    docs["hyperlinks"] = d

    d = docx.Document()
    d.add_paragraph("Escapes: & < > \" ' and emoji \U0001F600, accents éàü, combining e\u0301.")
    d.add_paragraph("Ends with a space ")
    docs["characters"] = d

    d = docx.Document()
    d.add_paragraph("Section one.")
    d.add_section()
    d.add_paragraph("Section two.")
    docs["sections"] = d

    docs["empty"] = docx.Document()

    d = docx.Document()
    for i in range(2000):
        d.add_paragraph("Paragraph %d of a longer document, 第%d段。" % (i, i))
    docs["long"] = d

    paths = []
    for name, document in docs.items():
        path = os.path.join(out_dir, name + ".docx")
        document.save(path)
        paths.append(path)
    os.remove(picture)
    return paths


def libreoffice_copies(out_dir, paths):
    soffice = shutil.which("soffice")
    if not soffice:
        raise SystemExit("soffice not found")
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src")
        dst = os.path.join(tmp, "dst")
        os.mkdir(src)
        for p in paths:
            shutil.copy(p, os.path.join(src, "lo-" + os.path.basename(p)))
        profile = "file://" + os.path.join(tmp, "profile")
        subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                        "docx:MS Word 2007 XML", "--outdir", dst] + sorted(
                            os.path.join(src, f) for f in os.listdir(src)),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        made = []
        for f in sorted(os.listdir(dst)):
            shutil.move(os.path.join(dst, f), os.path.join(out_dir, f))
            made.append(os.path.join(out_dir, f))
        if len(made) != len(paths):
            raise SystemExit("LibreOffice converted %d of %d documents" % (len(made), len(paths)))
        return made


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    paths = build(out_dir)
    if "--libreoffice" in sys.argv[2:]:
        paths += libreoffice_copies(out_dir, paths)
    for path in paths:
        with open(path[:-5] + ".expected.txt", "w", encoding="utf-8", newline="") as f:
            f.write(expected_text(path))


if __name__ == "__main__":
    main()
