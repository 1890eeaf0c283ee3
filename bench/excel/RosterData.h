/*
** RosterData.h — the roster of the export benchmark, the same in every
** writer: the export (through a data packet and the roster window), the
** plain C program over libxlsxwriter, and the Python script, which spells
** the same rules out again.
**
** Row n (from 1) holds, per roster field: SI0 a six-digit employee number
** with leading zeros, SI1 a name in CJK characters, SI2 a department, SI6,
** SI8 and SI19 eight-digit dates, SI9 a four-digit code, II a two-digit
** code, and "v<field>-<n>" elsewhere. Only the text columns of the sheet
** hold digits-only values, so no writer has to turn text into numbers.
*/
#ifndef BENCH_ROSTER_DATA_H
#define BENCH_ROSTER_DATA_H

#include <stdio.h>
#include <string.h>

#define ROSTER_FIELDS 26 /* SI0..SI24, II */
#define SHEET_COLUMNS 25

/* Sheet column (0-based, A..Y) -> roster field (SI<k> is k, II is 25). */
static const int kSheetField[SHEET_COLUMNS] = {0, 1, 9, 8, 2, 7, 23, 18, 6, 4, 20, 19, 21,
                                               22, 17, 5, 14, 15, 16, 12, 10, 13, 11, 24, 25};
/* Columns formatted "@" (A, C, D, I, L, Y). */
static const int kTextColumn[SHEET_COLUMNS] = {1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

#define ROSTER_TITLE "\xE5\x93\xA1\xE5\xB7\xA5\xE5\x90\x8D\xE5\x86\x8A" /* 員工名冊 */

static inline void roster_heading(int column, char *out, size_t size)
{
    /* 項目01 .. 項目25 */
    snprintf(out, size, "\xE9\xA0\x85\xE7\x9B\xAE%02d", column + 1);
}

static inline void roster_value(int field, long n, char *out, size_t size)
{
    switch (field) {
    case 0:
        snprintf(out, size, "%06ld", n);
        break;
    case 1: /* 員工<n> */
        snprintf(out, size, "\xE5\x93\xA1\xE5\xB7\xA5%ld", n);
        break;
    case 2: /* 部門<n mod 50> */
        snprintf(out, size, "\xE9\x83\xA8\xE9\x96\x80%ld", n % 50);
        break;
    case 6:
    case 8:
    case 19:
        snprintf(out, size, "20%02ld%02ld%02ld", n % 25, n % 12 + 1, n % 28 + 1);
        break;
    case 9:
        snprintf(out, size, "%04ld", n % 10000);
        break;
    case 25:
        snprintf(out, size, "%02ld", n % 100);
        break;
    default:
        snprintf(out, size, "v%d-%ld", field, n);
        break;
    }
}

/* Display width in units of the default font's characters: a CJK character
** (U+2E80 and above) counts two. */
static inline double roster_units(const char *s)
{
    double units = 0;
    const unsigned char *p = (const unsigned char *)s;
    while (*p) {
        size_t len = *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : *p >= 0xC0 ? 2 : 1;
        unsigned cp = *p;
        if (len == 3)
            cp = ((unsigned)(p[0] & 0x0F) << 12) | ((unsigned)(p[1] & 0x3F) << 6);
        else if (len == 4)
            cp = 0x10000;
        units += cp >= 0x2E80 ? 2 : 1;
        p += len;
    }
    return units;
}

#endif
