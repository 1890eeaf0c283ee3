/*
** DirectWriter.c — the baseline of the export benchmark: the roster sheet
** written straight with libxlsxwriter in constant-memory mode, the fastest
** a program can make these bytes. Same rows, formats, heights and widths
** as the export produces.
**
** Usage: excel_direct_writer FILE ROWS
*/
#include "RosterData.h"

#include <stdlib.h>
#include <xlsxwriter.h>

/* Prints which step failed and exits with status 1 on any libxlsxwriter error, so callers never
   handle failures themselves. */
static int check(lxw_error err, const char *what)
{
    if (err != LXW_NO_ERROR) {
        fprintf(stderr, "excel_direct_writer: %s: %s\n", what, lxw_strerror(err));
        exit(1);
    }
    return 0;
}

/* The text flag sets the "@" number format. A title gets centred text with only a thick bottom
   border. Any other cell gets a thin box, with a thick bottom when it is a heading; for example
   (wb, 10, 1, 0, 1) gives a 10-point text heading. */
static lxw_format *cell_format(lxw_workbook *wb, double size, int text, int title, int heading)
{
    lxw_format *f = workbook_add_format(wb);
    format_set_font_size(f, size);
    if (text)
        format_set_num_format(f, "@");
    if (title) {
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_bottom(f, LXW_BORDER_THICK);
    } else {
        format_set_left(f, LXW_BORDER_THIN);
        format_set_right(f, LXW_BORDER_THIN);
        format_set_top(f, LXW_BORDER_THIN);
        format_set_bottom(f, heading ? LXW_BORDER_THICK : LXW_BORDER_THIN);
    }
    return f;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: excel_direct_writer FILE ROWS\n");
        return 2;
    }
    /* atol yields 0 for non-numeric input, which leaves only the title and heading rows. */
    const long rows = atol(argv[2]);
    /* Constant-memory mode needs rows written strictly top to bottom: title at 0, heading at 1,
       data from 2. */
    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL, .use_zip64 = LXW_FALSE};
    lxw_workbook *wb = workbook_new_opt(argv[1], &options);
    if (!wb) {
        fprintf(stderr, "excel_direct_writer: cannot create %s\n", argv[1]);
        return 1;
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb, NULL);

    /* Each pair is indexed by kTextColumn, 0 for general and 1 for "@". */
    lxw_format *title[2], *heading[2], *data[2], *column_text = workbook_add_format(wb);
    format_set_num_format(column_text, "@");
    title[0] = cell_format(wb, 11, 0, 1, 0);
    title[1] = cell_format(wb, 11, 1, 1, 0);
    lxw_format *title_first = cell_format(wb, 18, 1, 1, 0);
    for (int t = 0; t < 2; ++t) {
        heading[t] = cell_format(wb, 10, t, 0, 1);
        data[t] = cell_format(wb, 10, t, 0, 0);
    }

    double widest[SHEET_COLUMNS] = {0};
    char value[64];

    check(worksheet_set_row(ws, 0, 30, NULL), "row 1");
    /* The merge covers A to Y. Columns B onward then get blank cells so each carries its own title
       format. */
    check(worksheet_merge_range(ws, 0, 0, 0, SHEET_COLUMNS - 1, ROSTER_TITLE, title_first), "title");
    for (int c = 1; c < SHEET_COLUMNS; ++c)
        check(worksheet_write_blank(ws, 0, (lxw_col_t)c, title[kTextColumn[c]]), "title row");

    check(worksheet_set_row(ws, 1, 13.5, NULL), "row 2");
    for (int c = 0; c < SHEET_COLUMNS; ++c) {
        roster_heading(c, value, sizeof value);
        /* Widths are measured on the headings as well as on the data. */
        double u = roster_units(value);
        if (u > widest[c])
            widest[c] = u;
        check(worksheet_write_string(ws, 1, (lxw_col_t)c, value, heading[kTextColumn[c]]), "heading");
    }
    for (long n = 1; n <= rows; ++n) {
        /* Data row n goes to sheet row n + 1, so the first data row is row index 2. */
        const lxw_row_t r = (lxw_row_t)(n + 1);
        check(worksheet_set_row(ws, r, 13.5, NULL), "row");
        for (int c = 0; c < SHEET_COLUMNS; ++c) {
            roster_value(kSheetField[c], n, value, sizeof value);
            double u = roster_units(value);
            if (u > widest[c])
                widest[c] = u;
            check(worksheet_write_string(ws, r, (lxw_col_t)c, value, data[kTextColumn[c]]), "cell");
        }
    }
    /* Width is widest × 10/11; heading 項目01 is 6 units, giving about 5.45. */
    for (int c = 0; c < SHEET_COLUMNS; ++c)
        check(worksheet_set_column(ws, (lxw_col_t)c, (lxw_col_t)c, widest[c] * 10 / 11,
                                   kTextColumn[c] ? column_text : NULL),
              "column");
    check(workbook_close(wb), "close");
    return 0;
}
