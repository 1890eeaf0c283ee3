// WorkbookSave.cpp — the .xlsx writer (see WorkbookSave.hpp).
#include "WorkbookSave.hpp"

#include "hwt/automation/Automation.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace hwt::automation::sheet {

namespace {

// Every save failure names the target path, in the form Cannot save the workbook as "path":
// reason.
[[noreturn]] void fail(const std::string &path, const std::string &reason) {
    throw AutomationError("Cannot save the workbook as \"" + path + "\": " + reason);
}

// The listed codes get sentences a user can act on; any other code uses strerror with a period
// added.
std::string describeErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return "the folder does not exist.";
    case EACCES:
    case EPERM:
        return "permission denied; choose a folder you may write to.";
    case EROFS:
        return "the disk is read-only.";
    case ENOSPC:
    case EDQUOT:
        return "the disk is full.";
    case ENAMETOOLONG:
        return "the name is too long.";
    case EISDIR:
        return "a folder of that name exists.";
    default:
        return std::string(std::strerror(err)) + ".";
    }
}

// The listed library errors get their own sentences; any other error uses lxw_strerror.
std::string describeLxw(lxw_error err) {
    switch (err) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return "out of memory.";
    case LXW_ERROR_CREATING_XLSX_FILE:
        return "the file cannot be created; check that the folder exists and may be written to.";
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return "no temporary file could be used; check the temporary folder (TMPDIR) and its free space.";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return "writing the compressed file failed; check the free space of the disk.";
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return "a cell holds more than 32,767 characters.";
    default:
        return std::string(lxw_strerror(err)) + ".";
    }
}

// The model's style and weight become one library border style. Continuous lines follow the
// weight. Dashed kinds at medium or thick weight become their medium variants. An unknown style
// gives LXW_BORDER_NONE, which the callers test as false.
uint8_t lxwBorder(const BorderLine &line) {
    const bool heavy = line.weight == kWeightMedium || line.weight == kWeightThick;
    switch (line.style) {
    case kLineContinuous:
        switch (line.weight) {
        case kWeightHairline:
            return LXW_BORDER_HAIR;
        case kWeightMedium:
            return LXW_BORDER_MEDIUM;
        case kWeightThick:
            return LXW_BORDER_THICK;
        default:
            return LXW_BORDER_THIN;
        }
    case kLineDash:
        return heavy ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case kLineDot:
        // A dotted line at hairline weight is written as a hair border.
        return line.weight == kWeightHairline ? LXW_BORDER_HAIR : LXW_BORDER_DOTTED;
    case kLineDouble:
        return LXW_BORDER_DOUBLE;
    case kLineDashDot:
        return heavy ? LXW_BORDER_MEDIUM_DASH_DOT : LXW_BORDER_DASH_DOT;
    case kLineDashDotDot:
        return heavy ? LXW_BORDER_MEDIUM_DASH_DOT_DOT : LXW_BORDER_DASH_DOT_DOT;
    case kLineSlantDashDot:
        return LXW_BORDER_SLANT_DASH_DOT;
    default:
        return LXW_BORDER_NONE;
    }
}

// Indexed by the model's alignment value. Entries 0 and 1 give no alignment, and get() ignores
// values of 9 or more.
const uint8_t kLxwAlign[9] = {LXW_ALIGN_NONE,   LXW_ALIGN_NONE,  LXW_ALIGN_LEFT,
                              LXW_ALIGN_CENTER, LXW_ALIGN_RIGHT, LXW_ALIGN_FILL,
                              LXW_ALIGN_JUSTIFY, LXW_ALIGN_CENTER_ACROSS, LXW_ALIGN_DISTRIBUTED};

// One lxw_format per distinct look; the library writes each one once.
class FormatCache {
public:
    FormatCache(lxw_workbook *wb, const Sheet &sheet) : wb_(wb), sheet_(sheet) {}

    lxw_format *get(const CellFormat &f) {
        // The default look returns no format, so cells with plain formatting carry none.
        if (f == CellFormat{})
            return nullptr;
        auto it = cache_.find(f);
        if (it != cache_.end())
            return it->second;
        // Each new look creates one library format; the map then keeps the same pointer for every
        // later request, which writeRow relies on when caching.
        lxw_format *fmt = workbook_add_format(wb_);
        if (!fmt)
            throw std::bad_alloc();
        // Only settings that differ from the defaults are applied.
        if (f.fontSize != kDefaultFontSize)
            format_set_font_size(fmt, f.fontSize);
        if (f.align < 9 && kLxwAlign[f.align] != LXW_ALIGN_NONE)
            format_set_align(fmt, kLxwAlign[f.align]);
        if (f.numberFormat != 0)
            format_set_num_format(fmt, sheet_.numberFormats()[f.numberFormat].c_str());
        if (uint8_t b = lxwBorder(f.left))
            format_set_left(fmt, b);
        if (uint8_t b = lxwBorder(f.right))
            format_set_right(fmt, b);
        if (uint8_t b = lxwBorder(f.top))
            format_set_top(fmt, b);
        if (uint8_t b = lxwBorder(f.bottom))
            format_set_bottom(fmt, b);
        const uint8_t down = lxwBorder(f.diagonalDown), up = lxwBorder(f.diagonalUp);
        if (down || up) {
            // Both directions present gives UP_DOWN. The library keeps one diagonal style, so the
            // down line's style wins over the up line's.
            format_set_diag_type(fmt, down && up ? LXW_DIAGONAL_BORDER_UP_DOWN
                                      : down     ? LXW_DIAGONAL_BORDER_DOWN
                                                 : LXW_DIAGONAL_BORDER_UP);
            format_set_diag_border(fmt, down ? down : up);
        }
        cache_.emplace(f, fmt);
        return fmt;
    }

private:
    lxw_workbook *wb_;
    const Sheet &sheet_;
    std::map<CellFormat, lxw_format *> cache_;
};

// Replays only the settings of one class (whole columns or whole rows) at
// a cell: the format that the column or the row carries by itself.
CellFormat lineFormat(const Sheet &sheet, int32_t row, int32_t col, bool columns) {
    CellFormat f;
    for (const RangeSetting &s : sheet.settings()) {
        const bool mine = columns ? s.rect.wholeColumns() : (s.rect.wholeRows() && !s.rect.wholeColumns());
        if (mine && s.rect.contains(row, col))
            applySetting(s, row, col, f);
    }
    return f;
}

// A name beside the target that nobody else uses, created empty so that
// the folder's permissions are checked before any work is done.
std::string reserveTemporary(const std::string &path) {
    // The counter keeps names distinct within one process, and the process id keeps them distinct
    // between processes.
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = dir + "." + base + ".~" + std::to_string(::getpid()) + "." +
                                      std::to_string(counter++) + ".tmp";
        // With O_EXCL the open fails on any existing file, so another process's temporary file is
        // never reused.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // A name that is taken moves on to the next number. Any other error, such as a missing
        // folder or a denied write, fails immediately.
        if (errno != EEXIST)
            fail(path, describeErrno(errno));
    }
    // Reached only after 100 names in a row were taken.
    fail(path, "no temporary name is free beside it.");
}

// Writes one sheet into the temporary file. run() sets the columns, then the rows in ascending
// order, then closes the workbook.
class Writer {
public:
    Writer(const WorkbookModel &model, const std::string &path, const std::string &temporary)
        : sheet_(model.sheet), path_(path), temporary_(temporary) {}

    ~Writer() {
        if (wb_)
            lxw_workbook_free(wb_);
    }

    void run() {
        lxw_workbook_options options{};
        // Constant-memory mode is used unless a merge spans several rows.
        options.constant_memory = needsRandomAccess() ? 0 : 1;
        wb_ = workbook_new_opt(temporary_.c_str(), &options);
        if (!wb_)
            fail(path_, "out of memory or no temporary file could be created.");
        ws_ = workbook_add_worksheet(wb_, nullptr);
        if (!ws_)
            fail(path_, "no temporary file could be used; check the temporary folder (TMPDIR).");
        formats_ = std::make_unique<FormatCache>(wb_, sheet_);
        writeColumns();
        writeRows();
        lxw_workbook *wb = wb_;
        // Cleared before the close, so the destructor never frees the workbook a second time.
        wb_ = nullptr; // workbook_close frees it, whatever it returns
        check(workbook_close(wb), nullptr);
    }

private:
    // Rows are final once left in constant-memory mode, and a merge writes
    // every row it spans at once.
    bool needsRandomAccess() const {
        return std::any_of(sheet_.merges().begin(), sheet_.merges().end(),
                           [](const CellRect &m) { return m.r1 != m.r2; });
    }

    void check(lxw_error err, const char *where) {
        if (err == LXW_NO_ERROR)
            return;
        if (where)
            fail(path_, std::string(where) + ": " + describeLxw(err));
        fail(path_, describeLxw(err));
    }

    // Prefixes the error with the cell's address before failing.
    void checkCell(lxw_error err, int32_t row, int32_t col) {
        if (err != LXW_NO_ERROR)
            check(err, ("cell " + formatCell(row, col)).c_str());
    }

    void writeColumns() {
        // Column formats and widths change only where a whole-column setting
        // or a width run begins or ends; each stretch between is one call.
        std::set<int32_t> cuts{1, kMaxCols + 1};
        for (const RangeSetting &s : sheet_.settings()) {
            if (!s.rect.wholeColumns())
                continue;
            for (int32_t c : {s.rect.c1, s.rect.c1 + 1, s.rect.c2, s.rect.c2 + 1})
                if (c >= 1 && c <= kMaxCols + 1)
                    cuts.insert(c);
        }
        sheet_.columnWidths().forEachRun([&](int32_t first, int32_t last, double) {
            cuts.insert(first);
            cuts.insert(last + 1);
        });
        // Holds each column's own format up to the last used column, for writeRow to compare cells
        // against.
        columnDefaults_.assign(size_t(sheet_.lastColumn()), CellFormat{});
        for (auto it = cuts.begin(); std::next(it) != cuts.end(); ++it) {
            const int32_t first = *it, last = *std::next(it) - 1;
            // The stretch's format is taken from row 2 at its first column.
            const CellFormat f = lineFormat(sheet_, 2, first, true);
            for (int32_t c = first; c <= std::min(last, int32_t(columnDefaults_.size())); ++c)
                columnDefaults_[size_t(c - 1)] = lineFormat(sheet_, 2, c, true);
            const double width = sheet_.columnWidths().at(first);
            lxw_format *fmt = formats_->get(f);
            // Stretches with neither a width nor a format are skipped.
            if (width == 0 && !fmt)
                continue;
            check(worksheet_set_column(ws_, lxw_col_t(first - 1), lxw_col_t(last - 1),
                                       width == 0 ? LXW_DEF_COL_WIDTH : width, fmt),
                  "column widths");
        }
    }

    void writeRows() {
        const int32_t lastRow = sheet_.lastRow();
        const int32_t width = sheet_.lastColumn();
        // Heights set beyond the content still need their rows; a height
        // given to every row of the sheet becomes the sheet's default.
        int32_t heightRows = 0;
        sheet_.rowHeights().forEachRun([&](int32_t first, int32_t last, double value) {
            // A height run covering every row becomes the sheet's default height. Any other run
            // raises the number of rows to visit; a run open to the last row counts only its first
            // row.
            if (last == kMaxRows && first == 1) {
                worksheet_set_default_row(ws_, value, 0);
                defaultHeight_ = value;
            } else {
                heightRows = std::max(heightRows, last == kMaxRows ? first : last);
            }
        });
        bool wholeRowSettings = false;
        // Remembered so that rows are not scanned for whole-row settings when there are none.
        for (const RangeSetting &s : sheet_.settings())
            wholeRowSettings |= s.rect.wholeRows() && !s.rect.wholeColumns();

        RowFormatter formatter(sheet_);
        std::vector<const CellRect *> rowMerges;
        // Indexed by column from 1 to width; entry 0 is unused.
        std::vector<uint8_t> merged(size_t(width) + 1);
        const int32_t end = std::max(lastRow, heightRows);
        for (int32_t r = 1; r <= end; ++r) {
            const double height = sheet_.rowHeights().at(r);
            const CellFormat rowFormat = wholeRowSettings ? lineFormat(sheet_, r, 2, false) : CellFormat{};
            lxw_format *rowFmt = formats_->get(rowFormat);
            // The height is written only when it differs from the default or the row carries its
            // own format.
            if ((height != 0 && height != defaultHeight_) || rowFmt)
                check(worksheet_set_row(ws_, lxw_row_t(r - 1), height == 0 ? defaultHeight_ : height, rowFmt),
                      ("row " + std::to_string(r)).c_str());
            // Rows past the content receive only their height.
            if (r > lastRow)
                continue;
            writeRow(r, width, formatter, rowFormat, rowFmt != nullptr, rowMerges, merged);
        }
    }

    void writeRow(int32_t r, int32_t width, RowFormatter &formatter, const CellFormat &rowFormat, bool rowStyled,
                  std::vector<const CellRect *> &rowMerges, std::vector<uint8_t> &merged) {
        const std::vector<CellFormat> &formats = formatter.row(r, width);
        // Rows that the same settings cover alike share their formats and
        // their blanks; a table of 100,000 rows looks them up once.
        if (formatter.generation() != cachedGeneration_ || rowStyled || rowStyledBefore_) {
            cachedGeneration_ = formatter.generation();
            rowStyledBefore_ = rowStyled;
            cellFormats_.resize(formats.size());
            differs_.resize(formats.size());
            for (size_t i = 0; i < formats.size(); ++i) {
                cellFormats_[i] = formats_->get(formats[i]);
                // A cell needs its own blank only if its format differs from what its row, or else
                // its column, already gives it.
                differs_[i] = formats[i] != (rowStyled ? rowFormat : columnDefaults_[i]);
            }
        }
        // Merged areas on this row: opened where they start, and their other
        // cells written as formatted blanks below.
        rowMerges.clear();
        for (const CellRect &m : sheet_.merges()) {
            if (r < m.r1 || r > m.r2)
                continue;
            rowMerges.push_back(&m);
            // A merged area is written once, at its first row, with the format of its left cell;
            // later rows of the area only mark its columns.
            if (r == m.r1)
                checkCell(worksheet_merge_range(ws_, lxw_row_t(r - 1), lxw_col_t(m.c1 - 1), lxw_row_t(m.r2 - 1),
                                                lxw_col_t(m.c2 - 1), "", cellFormats_[size_t(m.c1 - 1)]),
                          r, m.c1);
        }
        if (!rowMerges.empty()) {
            std::fill(merged.begin(), merged.end(), 0);
            for (const CellRect *m : rowMerges)
                std::fill(merged.begin() + m->c1, merged.begin() + m->c2 + 1, 1);
        }
        int32_t next = 1;
        // Writes formatted blanks from `next` up to `before`−1, only for cells whose format
        // differs or that lie inside a merge. Cells whose format is the default are skipped.
        auto blanksUpTo = [&](int32_t before) {
            for (; next < before; ++next) {
                const size_t i = size_t(next - 1);
                if (!differs_[i] && (rowMerges.empty() || !merged[i + 1]))
                    continue;
                if (lxw_format *fmt = cellFormats_[i])
                    checkCell(worksheet_write_blank(ws_, lxw_row_t(r - 1), lxw_col_t(next - 1), fmt), r, next);
            }
        };
        // The entries must come in increasing column order, since `next` only moves forward.
        sheet_.cells().forEachInRow(r, [&](const CellEntry &e) {
            blanksUpTo(e.col);
            next = e.col + 1;
            lxw_format *fmt = cellFormats_[size_t(e.col - 1)];
            const auto row = lxw_row_t(r - 1);
            const auto col = lxw_col_t(e.col - 1);
            switch (e.kind) {
            case CellKind::Text:
                // Copied into one reused buffer to obtain the null-terminated string the library
                // takes.
                text_.assign(e.text);
                checkCell(worksheet_write_string(ws_, row, col, text_.c_str(), fmt), r, e.col);
                break;
            case CellKind::Number:
                checkCell(worksheet_write_number(ws_, row, col, e.number, fmt), r, e.col);
                break;
            case CellKind::Boolean:
                checkCell(worksheet_write_boolean(ws_, row, col, e.boolean ? 1 : 0, fmt), r, e.col);
                break;
            }
        });
        // Blank cells after the row's last entry, up to the sheet's last used column.
        blanksUpTo(width + 1);
    }

    const Sheet &sheet_;
    // References to the caller's strings, so the Writer must not outlive them; saveWorkbook keeps
    // it within one statement.
    const std::string &path_;
    const std::string &temporary_;
    lxw_workbook *wb_ = nullptr;
    lxw_worksheet *ws_ = nullptr;
    std::unique_ptr<FormatCache> formats_;
    std::vector<CellFormat> columnDefaults_;
    double defaultHeight_ = LXW_DEF_ROW_HEIGHT;
    std::string text_;
    uint64_t cachedGeneration_ = ~uint64_t(0);
    bool rowStyledBefore_ = false;
    std::vector<lxw_format *> cellFormats_;
    std::vector<uint8_t> differs_;
};

} // namespace

// Checks the target, reserves a temporary name beside it, writes the workbook there, and then
// renames the temporary file over the target. An existing file is replaced only after a complete
// write.
void saveWorkbook(const WorkbookModel &workbook, const std::string &path) {
    if (path.empty())
        fail(path, "no file name was given.");
    struct stat st {};
    // An existing path must be a writable file; a folder or a read-only file fails before any work
    // is done.
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            fail(path, describeErrno(EISDIR));
        // The rename below would replace a read-only file; the spreadsheet
        // refuses to, and so do we.
        if (::access(path.c_str(), W_OK) != 0)
            fail(path, "the file is read-only or belongs to someone else.");
    }
    const std::string temporary = reserveTemporary(path);
    // Any failure, including out of memory, removes the temporary file and passes the error on.
    try {
        Writer(workbook, path, temporary).run();
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved before unlink, which may change errno.
        const int err = errno;
        ::unlink(temporary.c_str());
        fail(path, describeErrno(err));
    }
}

} // namespace hwt::automation::sheet
