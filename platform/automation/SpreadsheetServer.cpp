// SpreadsheetServer.cpp — the built-in "Excel.Application".
//
// The objects here are thin: each names a piece of the model (the
// application, a workbook, a sheet, a rectangle of cells, its font or its
// borders), checks its arguments, and turns the call into one operation of
// SheetModel. A range object is a rectangle plus how it counts its items:
// cells, rows or columns (Range("A2:Y9").Rows counts rows, so its AutoFit
// fits heights).
//
// Member names match without case. Reading a property and calling a method
// are the same thing here, as late binding sends both with one request.
// Failures use the spreadsheet's own phrasing ("Unable to set the Weight
// property of the Border class") so that a message box reads as users know
// it; an unknown member is "Unknown name (Range.Foo)".
#include "hwt/automation/Spreadsheet.hpp"

#include "CellReference.hpp"
#include "SheetModel.hpp"
#include "WorkbookSave.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace hwt::automation {

namespace {

using namespace sheet;

// The state of one open workbook, shared by every object made from it. Each of those objects
// reports alive() from `open`, so once the book is closed, every call on them fails with the
// disconnected message instead of reaching a dropped model.
struct Book {
    WorkbookModel model;
    bool open = true;
    // This is empty until SaveAs succeeds. Save refuses to run while it is empty, and FullName
    // falls back to the model's name.
    std::string fullName; // where it was saved last
    // The sheet's Cells, made once: a long export reads it for every cell.
    // It refers back to the book, so closing the book lets it go.
    std::shared_ptr<Dispatch> cells;
    // Clears `open` first so that every derived object disconnects. It then drops the cached Cells
    // range, which holds this Book through its own shared pointer; without the reset the two would
    // keep each other alive.
    void close() {
        open = false;
        cells.reset();
    }
};

// One instance is shared by the application and every object reached from it. Setting `quit` makes
// every one of those objects refuse further calls.
struct AppState {
    bool visible = false; // an automation-started instance stays hidden until asked
    bool displayAlerts = true;
    bool screenUpdating = true;
    bool quit = false;
    // Only ever incremented, so new workbook names are not reused after a close.
    int untitled = 0;
    // Workbooks.Add appends here, and Workbooks.Item(n) counts from 1 in this order. Closing a
    // book erases it, which shifts the numbers of the books after it.
    std::vector<std::shared_ptr<Book>> books; // the last one is active
};

// Decides what Count and a single-index Item count, and whether AutoFit fits heights, widths or
// fails.
enum class Items { Cells, Rows, Columns };

Result value(Variant v) {
    Result r;
    r.value = std::move(v);
    return r;
}

Result object(std::shared_ptr<Dispatch> d) {
    Result r;
    r.object = Object(std::move(d));
    return r;
}

// Every object of the server derives from this class. invoke routes a Set to assign() and anything
// else to read(), and turns failures into AutomationError with the spreadsheet's wording.
class ServerObject : public Dispatch {
public:
    ServerObject(std::shared_ptr<AppState> app, const char *className)
        : app_(std::move(app)), className_(className) {}

    Result invoke(std::string_view member, Invoke kind, std::span<const Variant> args,
                  const Variant *assigned) final {
        // Checked before any member is looked up. After Quit, or after the object's book is
        // closed, even a call that would not touch the model fails.
        if (app_->quit || !alive())
            throw AutomationError("The object invoked has disconnected from its clients.");
        try {
            if (kind == Invoke::Set) {
                // A property Set that arrives without a value is reported as a type mismatch, not
                // passed on.
                if (!assigned)
                    throw AutomationError("Type mismatch (no value given for " + std::string(member) + ")");
                // A false return means the member name is unknown. A name that is known but given
                // a rejected value throws from inside assign instead.
                if (!assign(member, args, *assigned))
                    throw AutomationError(unknown(member));
                return {};
            }
            Result r;
            if (!read(member, args, r))
                throw AutomationError(unknown(member));
            return r;
        } catch (const AutomationError &) {
            throw;
        } catch (const VariantError &e) {
            throw AutomationError("Type mismatch (" + std::string(className_) + "." + std::string(member) +
                                  ": " + e.what() + ")");
        } catch (const std::bad_alloc &) {
            throw AutomationError("Not enough memory to complete this operation (" + std::string(className_) +
                                  "." + std::string(member) + ")");
        } catch (const std::exception &e) {
            throw AutomationError(std::string(className_) + "." + std::string(member) + " failed: " + e.what());
        }
    }

protected:
    // Return false when the member is unknown.
    virtual bool read(std::string_view member, std::span<const Variant> args, Result &out) = 0;
    // By default nothing is settable, so any Set on a class that does not override this reports
    // "Unknown name".
    virtual bool assign(std::string_view, std::span<const Variant>, const Variant &) { return false; }
    // Workbooks and Application keep this default, so only Quit disconnects them.
    virtual bool alive() const { return true; }

    std::string unknown(std::string_view member) const {
        return "Unknown name (" + std::string(className_) + "." + std::string(member) + ")";
    }
    [[noreturn]] void cannotSet(std::string_view property, const std::string &why = {}) const {
        throw AutomationError("Unable to set the " + std::string(property) + " property of the " + className_ +
                              " class" + (why.empty() ? "" : " (" + why + ")"));
    }
    [[noreturn]] void cannotGet(std::string_view property, const std::string &why = {}) const {
        throw AutomationError("Unable to get the " + std::string(property) + " property of the " + className_ +
                              " class" + (why.empty() ? "" : " (" + why + ")"));
    }
    [[noreturn]] void methodFailed(std::string_view method, const std::string &why) const {
        throw AutomationError(std::string(method) + " method of " + className_ + " class failed: " + why);
    }

    // An argument the caller left out reads as a default Variant, and the member's own conversion
    // then decides what that means.
    static const Variant &arg(std::span<const Variant> args, size_t i) {
        // Static, so the reference returned for a missing argument outlives the call.
        static const Variant missing;
        return i < args.size() ? args[i] : missing;
    }

    std::shared_ptr<AppState> app_;
    const char *className_;
};

// ---- Ranges -------------------------------------------------------------

class RangeObject;

class FontObject : public ServerObject {
public:
    FontObject(std::shared_ptr<AppState> app, std::shared_ptr<Book> book, CellRect rect)
        : ServerObject(std::move(app), "Font"), book_(std::move(book)), rect_(rect) {}

protected:
    bool alive() const override { return book_->open; }
    bool read(std::string_view m, std::span<const Variant>, Result &out) override {
        if (sameName(m, "Size")) {
            // Only the rectangle's first cell is consulted, so a range of mixed sizes reports the
            // size of its top-left cell.
            out = value(Variant(book_->model.sheet.formatAt(rect_.r1, rect_.c1).fontSize));
            return true;
        }
        return false;
    }
    bool assign(std::string_view m, std::span<const Variant>, const Variant &v) override {
        if (!sameName(m, "Size"))
            return false;
        const double size = v.toDouble();
        // Written in negated form so that a NaN size fails the check as well.
        if (!(size >= 1 && size <= kMaxFontSize))
            cannotSet("Size", "font sizes run from 1 to 409");
        // Recorded as one setting over the whole rectangle rather than written cell by cell, so a
        // whole-column font change costs one entry.
        book_->model.sheet.addSetting({rect_, SettingKind::FontSize, 0, size});
        return true;
    }

private:
    std::shared_ptr<Book> book_;
    CellRect rect_;
};

// The Borders collection of a range (several edges) or one Border (one edge).
class BordersObject : public ServerObject {
public:
    // `single` is 0 for the collection, and otherwise one normalized edge index. `edges` is the
    // mask that assignments apply to.
    BordersObject(std::shared_ptr<AppState> app, std::shared_ptr<Book> book, CellRect rect, uint16_t edges,
                  int single)
        : ServerObject(std::move(app), single ? "Border" : "Borders"), book_(std::move(book)), rect_(rect),
          edges_(edges), single_(single) {}

protected:
    bool alive() const override { return book_->open; }
    bool read(std::string_view m, std::span<const Variant> args, Result &out) override {
        // Item exists only on the collection; on a single Border it falls through and is reported
        // as an unknown name.
        if (!single_ && sameName(m, "Item")) {
            const auto edge = normalizeEdge(arg(args, 0).toInt32());
            if (!edge)
                cannotGet("Item", arg(args, 0).toText() + " is not a border index");
            // The new object covers only the chosen edge: its mask is edgeBit(edge) and its single
            // index is that edge.
            out = object(std::make_shared<BordersObject>(app_, book_, rect_, edgeBit(*edge), *edge));
            return true;
        }
        if (sameName(m, "Count")) {
            // The collection reports 6 whatever its mask holds.
            out = value(Variant(int32_t(single_ ? 1 : 6)));
            return true;
        }
        if (sameName(m, "LineStyle") || sameName(m, "Weight")) {
            // Reads come from the first cell. For the collection, `single_` is 0, which
            // representative() maps to the bottom edge.
            const CellFormat f = book_->model.sheet.formatAt(rect_.r1, rect_.c1);
            const BorderLine &line = representative(f);
            out = value(Variant(int32_t(sameName(m, "Weight") ? line.weight : line.style)));
            return true;
        }
        return false;
    }
    bool assign(std::string_view m, std::span<const Variant>, const Variant &v) override {
        const bool style = sameName(m, "LineStyle");
        if (!style && !sameName(m, "Weight"))
            return false;
        // The checked value goes to every edge in `edges_`. For Borders without an index that mask
        // is kAllEdges, so one assignment styles all of them.
        const int n = v.toInt32();
        if (style ? !isLineStyle(n) : !isLineWeight(n))
            cannotSet(m, std::to_string(n) + " is not a " + (style ? "line style" : "line weight"));
        book_->model.sheet.addSetting(
            {rect_, style ? SettingKind::LineStyle : SettingKind::LineWeight, edges_, double(n)});
        return true;
    }

private:
    // Maps the edge index to its field of the format. Any value not listed, including the
    // collection's 0, selects the bottom edge.
    const BorderLine &representative(const CellFormat &f) const {
        switch (single_) {
        case kEdgeLeft:
            return f.left;
        case kEdgeRight:
            return f.right;
        case kEdgeTop:
            return f.top;
        case kDiagonalDown:
            return f.diagonalDown;
        case kDiagonalUp:
            return f.diagonalUp;
        default:
            return f.bottom;
        }
    }

    std::shared_ptr<Book> book_;
    CellRect rect_;
    uint16_t edges_;
    int single_;
};

// An empty cell becomes an empty Variant. The Text case breaks out of the switch so that it shares
// the final return.
Variant cellVariant(const std::optional<CellEntry> &e) {
    if (!e)
        return Variant();
    switch (e->kind) {
    case CellKind::Number:
        return Variant(e->number);
    case CellKind::Boolean:
        return Variant(e->boolean);
    case CellKind::Text:
        break;
    }
    return Variant(e->text);
}

// A rectangle of one book's sheet plus how it counts its items. Every child range it hands out is
// a new RangeObject on the same book.
class RangeObject : public ServerObject {
public:
    RangeObject(std::shared_ptr<AppState> app, std::shared_ptr<Book> book, CellRect rect, Items items)
        : ServerObject(std::move(app), "Range"), book_(std::move(book)), rect_(rect), items_(items) {}

protected:
    bool alive() const override { return book_->open; }

    bool read(std::string_view m, std::span<const Variant> args, Result &out) override {
        Sheet &sheet = book_->model.sheet;
        if (sameName(m, "Item")) {
            out = object(item(args, "Item"));
            return true;
        }
        if (sameName(m, "Cells")) {
            // Cells without arguments is this same rectangle counted by cells. With arguments it
            // is one cell, counted from this range's first cell.
            out = object(args.empty() ? make(rect_, Items::Cells) : cell(args, "Cells"));
            return true;
        }
        if (sameName(m, "Rows")) {
            if (args.empty())
                out = object(make(rect_, Items::Rows));
            else
                out = object(nthRow(arg(args, 0).toInt32(), "Rows"));
            return true;
        }
        if (sameName(m, "Columns")) {
            if (args.empty())
                out = object(make(rect_, Items::Columns));
            else
                out = object(nthColumn(arg(args, 0).toInt32(), "Columns"));
            return true;
        }
        if (sameName(m, "EntireRow")) {
            // Spans rows r1 to r2 across every column of the sheet, counted as rows, so AutoFit on
            // it fits heights.
            out = object(make({rect_.r1, 1, rect_.r2, kMaxCols}, Items::Rows));
            return true;
        }
        if (sameName(m, "EntireColumn")) {
            // Spans columns c1 to c2 down every row of the sheet, counted as columns.
            out = object(make({1, rect_.c1, kMaxRows, rect_.c2}, Items::Columns));
            return true;
        }
        if (sameName(m, "Range")) {
            out = object(subRange(args));
            return true;
        }
        if (sameName(m, "Font")) {
            out = object(std::make_shared<FontObject>(app_, book_, rect_));
            return true;
        }
        if (sameName(m, "Borders")) {
            if (args.empty()) {
                out = object(std::make_shared<BordersObject>(app_, book_, rect_, kAllEdges, 0));
                return true;
            }
            // The index is normalized the same way Borders.Item normalizes it. An index that is
            // not recognized fails with cannotGet naming "Borders".
            const auto edge = normalizeEdge(arg(args, 0).toInt32());
            if (!edge)
                cannotGet("Borders", arg(args, 0).toText() + " is not a border index");
            out = object(std::make_shared<BordersObject>(app_, book_, rect_, edgeBit(*edge), *edge));
            return true;
        }
        if (sameName(m, "AutoFit")) {
            // How the range counts decides the work. Range("A2:Y9").Rows.AutoFit fits the heights
            // of rows 2 to 9, while Range("A1").AutoFit, counted by cells, fails.
            if (items_ == Items::Rows)
                sheet.autoFitRows(rect_.r1, rect_.r2);
            else if (items_ == Items::Columns)
                sheet.autoFitColumns(rect_);
            else
                methodFailed("AutoFit", "only rows or columns can be fitted");
            out = value(Variant(true));
            return true;
        }
        if (sameName(m, "Value") || sameName(m, "Value2")) {
            // Reading returns the top-left cell only, while assigning Value writes every cell of
            // the rectangle.
            out = value(cellVariant(sheet.cells().get(rect_.r1, rect_.c1)));
            return true;
        }
        if (sameName(m, "Text")) {
            // Numbers are shown in the general form by generalNumberText, whatever NumberFormat
            // the cell carries.
            out = value(Variant(displayText(sheet.cells().get(rect_.r1, rect_.c1))));
            return true;
        }
        if (sameName(m, "RowHeight")) {
            const double h = sheet.rowHeights().at(rect_.r1);
            // A stored height of 0 is read as "not set", so the height for the default font size
            // is reported instead.
            out = value(Variant(h == 0 ? rowHeightForFont(kDefaultFontSize) : h));
            return true;
        }
        if (sameName(m, "ColumnWidth")) {
            const double w = sheet.columnWidths().at(rect_.c1);
            // A stored width of 0 is likewise read as "not set", and 8.43 is reported.
            out = value(Variant(w == 0 ? 8.43 : w));
            return true;
        }
        if (sameName(m, "MergeCells")) {
            out = value(Variant(sheet.isMerged(rect_)));
            return true;
        }
        if (sameName(m, "HorizontalAlignment")) {
            out = value(Variant(int32_t(sheet.formatAt(rect_.r1, rect_.c1).align)));
            return true;
        }
        if (sameName(m, "NumberFormat") || sameName(m, "NumberFormatLocal")) {
            const uint32_t id = sheet.formatAt(rect_.r1, rect_.c1).numberFormat;
            // The format keeps only an id, which indexes the sheet's table of format strings;
            // assignment obtains that id from numberFormatId.
            out = value(Variant(sheet.numberFormats()[id]));
            return true;
        }
        if (sameName(m, "Count")) {
            // Rows.Count counts rows and Columns.Count counts columns. Any other range counts
            // cells, so Range("A2:Y9").Count is 8 × 25 = 200.
            const int64_t n = items_ == Items::Rows      ? rect_.r2 - rect_.r1 + 1
                              : items_ == Items::Columns ? rect_.c2 - rect_.c1 + 1
                                                         : rect_.cellCount();
            out = value(Variant(n));
            return true;
        }
        if (sameName(m, "Row")) {
            out = value(Variant(rect_.r1));
            return true;
        }
        if (sameName(m, "Column")) {
            out = value(Variant(rect_.c1));
            return true;
        }
        if (sameName(m, "Address")) {
            out = value(Variant(formatRect(rect_)));
            return true;
        }
        return false;
    }

    bool assign(std::string_view m, std::span<const Variant> args, const Variant &v) override {
        Sheet &sheet = book_->model.sheet;
        // Sheet.Cells(r, c) = v ends up here. The target is computed and written directly, without
        // making a range object for each cell.
        if (sameName(m, "Item")) {
            // One assignment per cell in a long export: no object is made.
            const Target t = itemTarget(args, "Item");
            setValues(t.rect, v);
            return true;
        }
        if (sameName(m, "Value") || sameName(m, "Value2")) {
            // Every cell of the rectangle receives the same value.
            setValues(rect_, v);
            return true;
        }
        if (sameName(m, "RowHeight")) {
            const double h = v.toDouble();
            // Negated so that NaN is rejected. The same check bounds ColumnWidth below.
            if (!(h >= 0 && h <= 409))
                cannotSet(m, "row heights run from 0 to 409 points");
            sheet.setRowHeight(rect_.r1, rect_.r2, h);
            return true;
        }
        if (sameName(m, "ColumnWidth")) {
            const double w = v.toDouble();
            if (!(w >= 0 && w <= 255))
                cannotSet(m, "column widths run from 0 to 255 characters");
            sheet.setColumnWidth(rect_.c1, rect_.c2, w);
            return true;
        }
        if (sameName(m, "MergeCells")) {
            // False unmerges the same rectangle rather than being ignored.
            if (v.toBool())
                sheet.merge(rect_);
            else
                sheet.unmerge(rect_);
            return true;
        }
        if (sameName(m, "HorizontalAlignment")) {
            // The alignment is normalized first, and a value that is not recognized fails with the
            // value's text in the message.
            const auto align = normalizeAlignment(v.toInt32());
            if (!align)
                cannotSet(m, v.toText() + " is not an alignment");
            sheet.addSetting({rect_, SettingKind::Alignment, 0, double(*align)});
            return true;
        }
        if (sameName(m, "NumberFormat") || sameName(m, "NumberFormatLocal")) {
            const std::string format = v.toText();
            // Checked before numberFormatId is called, so an overlong format is never added to the
            // table.
            if (format.size() > 255)
                cannotSet(m, "a number format holds at most 255 characters");
            sheet.addSetting({rect_, SettingKind::NumberFormat, 0, double(sheet.numberFormatId(format))});
            return true;
        }
        return false;
    }

private:
    std::shared_ptr<Dispatch> make(CellRect rect, Items items) const {
        return std::make_shared<RangeObject>(app_, book_, rect, items);
    }

    // A rectangle and its counting, computed once. Reading Item turns it into an object; assigning
    // Item writes to it directly.
    struct Target {
        CellRect rect;
        Items items;
    };

    // Cells(row, col) counts from the range's first cell and may reach past
    // its last one, but not past the sheet.
    Target cellTarget(std::span<const Variant> args, std::string_view member) const {
        if (args.size() != 2)
            cannotGet(member, "a row and a column are needed");
        // Offsets are taken from the range's first cell and summed in 64 bits. On a range starting
        // at B3, Cells(2, 1) gives row 3+2−1 = 4 and column 2 (B4), and Cells(0, 1) gives row 2,
        // above the range but still on the sheet.
        const int64_t r = int64_t(rect_.r1) + args[0].toInt32() - 1;
        const int64_t c = int64_t(rect_.c1) + args[1].toInt32() - 1;
        if (r < 1 || r > kMaxRows || c < 1 || c > kMaxCols)
            cannotGet(member, "no such cell");
        return {{int32_t(r), int32_t(c), int32_t(r), int32_t(c)}, Items::Cells};
    }

    Target rowTarget(int32_t n, std::string_view member) const {
        const int64_t r = int64_t(rect_.r1) + n - 1;
        // Unlike a cell index, a row number below 1 is rejected outright, so Rows(n) never reaches
        // above the range.
        if (n < 1 || r > kMaxRows)
            cannotGet(member, "no such row");
        // The row keeps the range's own column span, not the sheet's.
        return {{int32_t(r), rect_.c1, int32_t(r), rect_.c2}, Items::Rows};
    }

    Target columnTarget(int32_t n, std::string_view member) const {
        const int64_t c = int64_t(rect_.c1) + n - 1;
        if (n < 1 || c > kMaxCols)
            cannotGet(member, "no such column");
        return {{rect_.r1, int32_t(c), rect_.r2, int32_t(c)}, Items::Columns};
    }

    Target itemTarget(std::span<const Variant> args, std::string_view member) const {
        // Two or more arguments go to cellTarget, which then rejects any count other than two.
        if (args.size() >= 2)
            return cellTarget(args, member);
        if (args.empty())
            cannotGet(member, "an index is needed");
        const int32_t n = args[0].toInt32();
        if (items_ == Items::Rows)
            return rowTarget(n, member);
        if (items_ == Items::Columns)
            return columnTarget(n, member);
        // One index counts cells across, then down.
        const int64_t width = rect_.c2 - rect_.c1 + 1;
        if (n < 1)
            cannotGet(member, "no such cell");
        // The computed row and column are wrapped as arguments so that cellTarget applies its
        // sheet bounds to them.
        const Variant rc[2] = {Variant(int32_t((n - 1) / width + 1)), Variant(int32_t((n - 1) % width + 1))};
        return cellTarget(std::span<const Variant>(rc, 2), member);
    }

    std::shared_ptr<Dispatch> make(const Target &t) const { return make(t.rect, t.items); }
    std::shared_ptr<Dispatch> cell(std::span<const Variant> args, std::string_view member) const {
        return make(cellTarget(args, member));
    }
    std::shared_ptr<Dispatch> nthRow(int32_t n, std::string_view member) const { return make(rowTarget(n, member)); }
    std::shared_ptr<Dispatch> nthColumn(int32_t n, std::string_view member) const {
        return make(columnTarget(n, member));
    }
    std::shared_ptr<Dispatch> item(std::span<const Variant> args, std::string_view member) const {
        return make(itemTarget(args, member));
    }

    // Range("A1", "y1") or Range("A2:Y9"), counted from this range's first
    // cell, as a range within a range is.
    std::shared_ptr<Dispatch> subRange(std::span<const Variant> args) const {
        // On a range starting at B3, Range("A1") names B3; on the whole sheet, references stay as
        // written.
        if (args.empty() || args.size() > 2)
            cannotGet("Range", "one or two cell references are needed");
        std::optional<CellRect> rect;
        if (args.size() == 1) {
            rect = parseRangeReference(args[0].toText());
        } else {
            auto a = parseRangeReference(args[0].toText());
            auto b = parseRangeReference(args[1].toText());
            // With two references the result is the smallest rectangle holding both. If either
            // reference fails to parse, `rect` stays empty and the error lists both arguments.
            if (a && b)
                rect = CellRect{std::min(a->r1, b->r1), std::min(a->c1, b->c1), std::max(a->r2, b->r2),
                                std::max(a->c2, b->c2)};
        }
        if (!rect) {
            // Builds the quoted argument list for the message, for example "X", "Y".
            std::string refs;
            for (const Variant &a : args)
                refs += (refs.empty() ? "\"" : ", \"") + a.toText() + "\"";
            cannotGet("Range", refs + " is not a cell reference");
        }
        // A reference spanning whole columns keeps rows 1 to kMaxRows unshifted, and one spanning
        // whole rows keeps every column.
        const bool wholeCols = rect->wholeColumns(), wholeRows = rect->wholeRows();
        const int64_t r1 = wholeCols ? 1 : int64_t(rect->r1) + rect_.r1 - 1;
        const int64_t r2 = wholeCols ? kMaxRows : int64_t(rect->r2) + rect_.r1 - 1;
        const int64_t c1 = wholeRows ? 1 : int64_t(rect->c1) + rect_.c1 - 1;
        const int64_t c2 = wholeRows ? kMaxCols : int64_t(rect->c2) + rect_.c1 - 1;
        // Only the far edges are checked against the sheet.
        if (r2 > kMaxRows || c2 > kMaxCols)
            cannotGet("Range", "the reference reaches past the sheet");
        return make({int32_t(r1), int32_t(c1), int32_t(r2), int32_t(c2)}, Items::Cells);
    }

    // Writes cell by cell, so the work grows with the rectangle's area.
    void setValues(const CellRect &rect, const Variant &v) {
        Sheet &sheet = book_->model.sheet;
        for (int32_t r = rect.r1; r <= rect.r2; ++r)
            for (int32_t c = rect.c1; c <= rect.c2; ++c)
                sheet.setValue(r, c, v);
    }

    static std::string displayText(const std::optional<CellEntry> &e) {
        if (!e)
            return {};
        if (e->kind == CellKind::Number)
            return generalNumberText(e->number);
        if (e->kind == CellKind::Boolean)
            return e->boolean ? "TRUE" : "FALSE";
        return std::string(e->text);
    }

    std::shared_ptr<Book> book_;
    CellRect rect_;
    Items items_;
};

// ---- Sheets and workbooks -----------------------------------------------

// A sheet answers as the range of all its cells does, with absolute
// references.
constexpr CellRect kWholeSheet{1, 1, kMaxRows, kMaxCols};

// A temporary range over the whole sheet. The sheet and the application call it directly for their
// range members, so references from them count from A1.
RangeObject wholeSheet(const std::shared_ptr<AppState> &app, const std::shared_ptr<Book> &book) {
    return RangeObject(app, book, kWholeSheet, Items::Cells);
}

class SheetObject : public ServerObject {
public:
    SheetObject(std::shared_ptr<AppState> app, std::shared_ptr<Book> book)
        : ServerObject(std::move(app), "Worksheet"), book_(std::move(book)) {}

    // Shared by the sheet and the application, so both forward the same four names to a
    // whole-sheet range.
    static bool isRangeMember(std::string_view m) {
        for (const char *name : {"Cells", "Rows", "Columns", "Range"})
            if (sameName(m, name))
                return true;
        return false;
    }

protected:
    bool alive() const override { return book_->open; }
    bool read(std::string_view m, std::span<const Variant> args, Result &out) override {
        if (isRangeMember(m)) {
            // Forwarded through invoke, so argument errors come back phrased for the Range class.
            out = wholeSheet(app_, book_).invoke(m, Invoke::Get, args, nullptr);
            return true;
        }
        if (sameName(m, "Name")) {
            out = value(Variant("Sheet1"));
            return true;
        }
        return false;
    }
    bool assign(std::string_view m, std::span<const Variant> args, const Variant &v) override {
        if (!sameName(m, "Cells"))
            return false;
        // Sheet.Cells(r, c) = v becomes Item assignment on the whole sheet, so r and c are
        // absolute.
        wholeSheet(app_, book_).invoke("Item", Invoke::Set, args, &v);
        return true;
    }

private:
    std::shared_ptr<Book> book_;
};

// Only '/' is treated as a separator.
std::string baseName(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class WorkbookObject : public ServerObject {
public:
    WorkbookObject(std::shared_ptr<AppState> app, std::shared_ptr<Book> book)
        : ServerObject(std::move(app), "Workbook"), book_(std::move(book)) {}

protected:
    bool alive() const override { return book_->open; }
    bool read(std::string_view m, std::span<const Variant> args, Result &out) override {
        // The name and FullName change only after saveWorkbook returns, so a failed save keeps the
        // old ones.
        if (sameName(m, "SaveAs")) {
            const std::string path = arg(args, 0).toText();
            if (path.empty())
                methodFailed("SaveAs", "no file name was given");
            saveWorkbook(book_->model, path);
            book_->fullName = path;
            book_->model.name = baseName(path);
            out = value(Variant(true));
            return true;
        }
        if (sameName(m, "Save")) {
            // Save never picks a file name itself, and it leaves the result empty.
            if (book_->fullName.empty())
                methodFailed("Save", "the workbook has no file yet; use SaveAs");
            saveWorkbook(book_->model, book_->fullName);
            return true;
        }
        if (sameName(m, "Close")) {
            // Closing never asks: whatever was not saved is dropped, as the
            // caller chose by closing.
            close(*app_, book_);
            return true;
        }
        if (sameName(m, "ActiveSheet") || sameName(m, "Worksheets") || sameName(m, "Sheets")) {
            // The only sheet answers to no argument, to 1 or to "Sheet1", all compared by their
            // text. Without an argument the sheet itself is returned, not a collection.
            if (!args.empty() && arg(args, 0).toText() != "1" && arg(args, 0).toText() != "Sheet1")
                cannotGet(m, "the workbook has one sheet");
            out = object(std::make_shared<SheetObject>(app_, book_));
            return true;
        }
        if (sameName(m, "Name")) {
            out = value(Variant(book_->model.name));
            return true;
        }
        if (sameName(m, "FullName")) {
            out = value(Variant(book_->fullName.empty() ? book_->model.name : book_->fullName));
            return true;
        }
        return false;
    }

public:
    // Marks the book closed, which disconnects every object holding it, and then removes it from
    // the list; std::erase matches by pointer.
    static void close(AppState &app, const std::shared_ptr<Book> &book) {
        book->close();
        std::erase(app.books, book);
    }

private:
    std::shared_ptr<Book> book_;
};

class WorkbooksObject : public ServerObject {
public:
    explicit WorkbooksObject(std::shared_ptr<AppState> app) : ServerObject(std::move(app), "Workbooks") {}

protected:
    bool read(std::string_view m, std::span<const Variant> args, Result &out) override {
        if (sameName(m, "Add")) {
            auto book = std::make_shared<Book>();
            // Adding, closing and adding again gives Book1, then Book2, never a second Book1.
            book->model.name = "Book" + std::to_string(++app_->untitled);
            app_->books.push_back(book);
            out = object(std::make_shared<WorkbookObject>(app_, book));
            return true;
        }
        if (sameName(m, "Count")) {
            out = value(Variant(int32_t(app_->books.size())));
            return true;
        }
        if (sameName(m, "Item")) {
            const int32_t n = arg(args, 0).toInt32();
            // Workbooks are counted from 1 in the order they remain in `books`.
            if (n < 1 || size_t(n) > app_->books.size())
                cannotGet("Item", "no workbook number " + std::to_string(n));
            out = object(std::make_shared<WorkbookObject>(app_, app_->books[size_t(n - 1)]));
            return true;
        }
        if (sameName(m, "Close")) {
            // Each close erases the last book, so the loop shrinks the list until it is empty.
            while (!app_->books.empty())
                WorkbookObject::close(*app_, app_->books.back());
            return true;
        }
        return false;
    }
};

class ApplicationObject : public ServerObject {
public:
    // Each application starts with its own fresh state, so two instances share no books.
    ApplicationObject() : ServerObject(std::make_shared<AppState>(), "Application") {}
    // Objects still held by a client then see a closed book and disconnect.
    ~ApplicationObject() override {
        // Releasing the application without Quit still ends it.
        for (auto &book : app_->books)
            book->close();
    }

protected:
    bool read(std::string_view m, std::span<const Variant> args, Result &out) override {
        if (SheetObject::isRangeMember(m)) {
            // The active sheet's members, without making the sheet object.
            const std::shared_ptr<Book> book = active(m);
            if (args.empty() && sameName(m, "Cells")) {
                // Made lazily on the first Cells call and reused until the book closes; calls with
                // arguments still go through a temporary range.
                if (!book->cells)
                    book->cells = std::make_shared<RangeObject>(app_, book, kWholeSheet, Items::Cells);
                out = object(book->cells);
                return true;
            }
            // Other range members, or Cells with arguments, use a temporary whole-sheet range.
            out = wholeSheet(app_, book).invoke(m, Invoke::Get, args, nullptr);
            return true;
        }
        if (sameName(m, "Visible") || sameName(m, "DisplayAlerts") || sameName(m, "ScreenUpdating")) {
            out = value(Variant(flag(m)));
            return true;
        }
        if (sameName(m, "Workbooks")) {
            out = object(std::make_shared<WorkbooksObject>(app_));
            return true;
        }
        if (sameName(m, "ActiveWorkbook")) {
            out = object(std::make_shared<WorkbookObject>(app_, active("ActiveWorkbook")));
            return true;
        }
        if (sameName(m, "ActiveSheet")) {
            out = object(std::make_shared<SheetObject>(app_, active("ActiveSheet")));
            return true;
        }

        // Closes and drops every book, then sets `quit`, so every object from this application,
        // the application included, refuses further calls.
        if (sameName(m, "Quit")) {
            for (auto &book : app_->books)
                book->close();
            app_->books.clear();
            app_->quit = true;
            return true;
        }
        return false;
    }

    bool assign(std::string_view m, std::span<const Variant>, const Variant &v) override {
        if (!(sameName(m, "Visible") || sameName(m, "DisplayAlerts") || sameName(m, "ScreenUpdating")))
            return false;
        flag(m) = v.toBool();
        return true;
    }

private:
    // Any name other than the first two selects screenUpdating, so callers must pass only the
    // three listed names.
    bool &flag(std::string_view m) {
        if (sameName(m, "Visible"))
            return app_->visible;
        if (sameName(m, "DisplayAlerts"))
            return app_->displayAlerts;
        return app_->screenUpdating;
    }

    // The active book is the last one in `books`. With none open, every caller fails naming its
    // own member.
    std::shared_ptr<Book> active(std::string_view member) const {
        if (app_->books.empty())
            cannotGet(member, "no workbook is open");
        return app_->books.back();
    }
};

} // namespace

// Each call makes an independent application with its own books.
std::shared_ptr<Dispatch> createSpreadsheetApplication() { return std::make_shared<ApplicationObject>(); }

} // namespace hwt::automation
