#!/usr/bin/python3
"""The roster sheet of the export benchmark written with Python's
XlsxWriter, as a user scripting the export would: default options, one
write per cell, the same rows, formats, heights and widths as the export.
The data rules are those of RosterData.h.

Usage: roster_xlsxwriter.py FILE ROWS
"""
import sys
import xlsxwriter

SHEET_FIELD = [0, 1, 9, 8, 2, 7, 23, 18, 6, 4, 20, 19, 21, 22, 17, 5, 14, 15, 16, 12, 10, 13, 11, 24, 25]
TEXT_COLUMN = [1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1]
TITLE = "\u54e1\u5de5\u540d\u518a"


def value(field, n):
    if field == 0:
        return "%06d" % n
    if field == 1:
        return "\u54e1\u5de5%d" % n
    if field == 2:
        return "\u90e8\u9580%d" % (n % 50)
    if field in (6, 8, 19):
        return "20%02d%02d%02d" % (n % 25, n % 12 + 1, n % 28 + 1)
    if field == 9:
        return "%04d" % (n % 10000)
    if field == 25:
        return "%02d" % (n % 100)
    return "v%d-%d" % (field, n)


def units(s):
    return sum(2 if ord(ch) >= 0x2E80 else 1 for ch in s)


def main(path, rows):
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet()

    def fmt(size, text, title=False, heading=False):
        props = {"font_size": size}
        if text:
            props["num_format"] = "@"
        if title:
            props.update({"align": "center", "bottom": 5})
        else:
            props.update({"left": 1, "right": 1, "top": 1, "bottom": 5 if heading else 1})
        return wb.add_format(props)

    title_first = fmt(18, 1, title=True)
    title = [fmt(11, t, title=True) for t in (0, 1)]
    heading = [fmt(10, t, heading=True) for t in (0, 1)]
    data = [fmt(10, t) for t in (0, 1)]
    column_text = wb.add_format({"num_format": "@"})
    widest = [0.0] * 25

    ws.set_row(0, 30)
    ws.merge_range(0, 0, 0, 24, TITLE, title_first)
    for c in range(1, 25):
        ws.write_blank(0, c, None, title[TEXT_COLUMN[c]])
    ws.set_row(1, 13.5)
    for c in range(25):
        h = "\u9805\u76ee%02d" % (c + 1)
        widest[c] = max(widest[c], units(h))
        ws.write_string(1, c, h, heading[TEXT_COLUMN[c]])
    for n in range(1, rows + 1):
        r = n + 1
        ws.set_row(r, 13.5)
        for c in range(25):
            v = value(SHEET_FIELD[c], n)
            u = units(v)
            if u > widest[c]:
                widest[c] = u
            ws.write_string(r, c, v, data[TEXT_COLUMN[c]])
    for c in range(25):
        ws.set_column(c, c, widest[c] * 10 / 11, column_text if TEXT_COLUMN[c] else None)
    wb.close()


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
