#!/usr/bin/env python3
"""Writes the Word fixtures of the Wine tests: Chinese and English text,
a table, and a picture, so text and picture extraction both show."""
import sys
from docx import Document
from docx.shared import Cm

picture, out_dir = sys.argv[1], sys.argv[2]

d = Document()
d.add_heading("采购合同 第一部分", level=1)
d.add_paragraph("甲方：北京某某科技有限公司；乙方：上海示例贸易公司。")
d.add_paragraph("Both parties agree to the terms below (version 2.1).")
t = d.add_table(rows=2, cols=2)
t.cell(0, 0).text = "货物"
t.cell(0, 1).text = "数量"
t.cell(1, 0).text = "笔记本电脑"
t.cell(1, 1).text = "20 台"
d.add_picture(picture, width=Cm(8))
d.add_paragraph("签字页见附件。")
d.save(f"{out_dir}/合同 一.docx")

d = Document()
d.add_paragraph("Quarterly report")
d.add_paragraph("Line two, with 中文 mixed in.")
d.add_paragraph("")
d.add_paragraph("End.")
d.save(f"{out_dir}/子 文件夹/report.docx")
