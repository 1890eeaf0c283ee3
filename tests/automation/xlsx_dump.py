#!/usr/bin/python3
"""Prints what a reader of an .xlsx file sees, one fact per line, so tests
can compare workbooks without caring about the bytes of the archive.

  cell A1 s "text"            type (s text, n number, b boolean) and value
  fmt A1 size=18 align=center num=@ border=l:thin,t:-,r:-,b:thick
  merge A1:Y1
  row 1 height=30
  col A width=12.5

Cells and formats are printed for every cell that holds a value or a style
other than the default; rows and columns only where a height or width is set.
"""
import sys
import zipfile
from xml.etree import ElementTree

import openpyxl
from openpyxl.utils import get_column_letter


def side(s):
    return s.style if s is not None and s.style else "-"


def merged_formats(path, wb, ws):
    """The reader shows the cells inside a merged area without their own
    styles; take them from the sheet's XML instead."""
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    inside = set()
    for rng in ws.merged_cells.ranges:
        for row in range(rng.min_row, rng.max_row + 1):
            for col in range(rng.min_col, rng.max_col + 1):
                if (row, col) != (rng.min_row, rng.min_col):
                    inside.add("%s%d" % (get_column_letter(col), row))
    if not inside:
        return
    with zipfile.ZipFile(path) as z:
        root = ElementTree.fromstring(z.read("xl/worksheets/sheet1.xml"))
    for c in root.iter("{%s}c" % ns["m"]):
        ref = c.get("r")
        if ref not in inside or c.get("s") is None:
            continue
        style = wb._cell_styles[int(c.get("s"))]
        font = wb._fonts[style.fontId]
        border = wb._borders[style.borderId]
        align = wb._alignments[style.alignmentId]
        num = wb._number_formats[style.numFmtId - 164] if style.numFmtId >= 164 else (
            "General" if style.numFmtId == 0 else "@" if style.numFmtId == 49 else str(style.numFmtId))
        print("fmt %s size=%g align=%s num=%s border=l:%s,t:%s,r:%s,b:%s" % (
            ref, font.sz or 11, align.horizontal or "general", num,
            side(border.left), side(border.top), side(border.right), side(border.bottom)))


def main(path):
    # A file object: the reader would refuse names not ending in .xlsx, and
    # the server writes OOXML whatever the name says.
    with open(path, "rb") as f:
        wb = openpyxl.load_workbook(f)
    ws = wb.active
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                kind = {"s": "s", "n": "n", "b": "b"}.get(c.data_type, c.data_type)
                v = c.value
                if kind == "s":
                    v = '"%s"' % v
                elif kind == "n" and float(v).is_integer():
                    v = int(v)
                print("cell %s %s %s" % (c.coordinate, kind, v))
            if c.has_style and type(c).__name__ != "MergedCell":
                b = c.border
                print("fmt %s size=%g align=%s num=%s border=l:%s,t:%s,r:%s,b:%s" % (
                    c.coordinate, c.font.sz or 11, c.alignment.horizontal or "general",
                    c.number_format, side(b.left), side(b.top), side(b.right), side(b.bottom)))
    merged_formats(path, wb, ws)
    for m in sorted(str(r) for r in ws.merged_cells.ranges):
        print("merge %s" % m)
    for idx in sorted(ws.row_dimensions):
        d = ws.row_dimensions[idx]
        if d.ht is not None:
            print("row %d height=%g" % (idx, d.ht))
    for key in sorted(ws.column_dimensions, key=lambda k: (len(k), k)):
        d = ws.column_dimensions[key]
        if d.customWidth or (d.width and d.width != 13):
            print("col %s-%s width=%g style=%s" % (get_column_letter(d.min), get_column_letter(d.max), d.width,
                                                 d.number_format if d.style_id else "-"))


if __name__ == "__main__":
    main(sys.argv[1])
