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
import openpyxl
from openpyxl.utils import get_column_letter


def side(s):
    return s.style if s is not None and s.style else "-"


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
            if c.has_style:
                b = c.border
                print("fmt %s size=%g align=%s num=%s border=l:%s,t:%s,r:%s,b:%s" % (
                    c.coordinate, c.font.sz or 11, c.alignment.horizontal or "general",
                    c.number_format, side(b.left), side(b.top), side(b.right), side(b.bottom)))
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
