// ClientDataSet.cpp — rows of data packets held compactly in memory.
//
// Storage: one text arena for the whole set and, per cell, its offset and
// length there (8 bytes a cell, row after row; a length of ~0 marks SQL
// NULL). Cells arrive in packet order, so loading writes both arrays front
// to back. Every value is kept as the text a reader sees, so cellText() and
// Field::asString() are a lookup, not a conversion. A roster of 100,000 rows
// by 26 columns is then about 21 MB of cell records plus the text itself,
// where one std::string per cell would cost several times that.
//
// An edit appends the new text to the arena and repoints the cell; the old
// text stays until the set is closed (edits are few next to the loaded rows).
//
// Order: `order` lists row numbers in index order. A walk takes a shared
// reference to the order it starts with; an edit of an index field only
// marks the order stale, and the next lookup builds a fresh vector, so the
// walk in progress is never reshuffled under its cursor. Rebuilding lazily
// also keeps a step that edits an index field in every row (trimming keys)
// at one sort instead of one per row.
#include "hwt/remote/ClientDataSet.hpp"

#include "hwt/remote/DataPacket.hpp"

#include "MsgpackReader.hpp"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <optional>

namespace hwt::remote {

namespace {

// A cell length equal to this marks SQL NULL. Store::store refuses text that would bring the arena
// to this size, so no real length or offset ever equals it.
constexpr uint32_t kNullLen = 0xFFFFFFFFu;

// Offset and length into Store::arena. Offsets, not pointers, survive the arena moving when it
// grows or is shrunk.
struct Cell {
    uint32_t off;
    uint32_t len;
};

// Cells are row-major, so cell (row, col) sits at row * ncols + col. With 3 columns, cell (2, 1)
// is entry 7.
struct Store {
    std::string arena;
    std::vector<Cell> cells; // row-major
    size_t ncols = 0;

    // A NULL cell gives an empty view, so NULL and empty text read alike here. Use isNull to tell
    // them apart.
    std::string_view view(uint32_t row, size_t col) const
    {
        const Cell &c = cells[row * ncols + col];
        if (c.len == kNullLen) return {};
        return std::string_view(arena.data() + c.off, c.len);
    }
    bool isNull(uint32_t row, size_t col) const { return cells[row * ncols + col].len == kNullLen; }
    // The check keeps the new end below 0xFFFFFFFF, so the offset and length both fit in 32 bits
    // and neither can equal kNullLen.
    Cell store(std::string_view text)
    {
        if (arena.size() + text.size() >= kNullLen)
            throw DataSetError("the data set holds more than 4 GB of text");
        Cell c{static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(text.size())};
        arena.append(text);
        return c;
    }
    // Swapping with empty containers releases their memory, which clear() alone would keep.
    void clear()
    {
        std::string().swap(arena);
        std::vector<Cell>().swap(cells);
        ncols = 0;
    }
};

// Folds only ASCII a–z. Other bytes, including UTF-8 sequences, must match exactly, so "Name"
// equals "NAME" but not a name that differs in a non-ASCII letter.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Strips only the space character, not tabs. " A " becomes "A".
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

} // namespace

// Holds the set's state behind the pimpl. `self` lets Impl read the set's name and call post()
// back through the public class.
struct ClientDataSet::Impl {
    ClientDataSet *self;
    bool active = false;
    bool readOnly = false;
    // A nesting count, not a flag: two disableControls calls need two enableControls calls before
    // controlsDisabled() reads false.
    int controlsDisabled = 0;

    std::vector<FieldDef> defs;
    Store store;
    // One byte per column, starting from flag bit 0 of the packet's FieldDef. Field::setReadOnly
    // can then change it per column.
    std::vector<uint8_t> fieldReadOnly;
    uint32_t rows = 0;

    std::string indexNames;
    std::vector<int> keyCols;
    // Row numbers in index order. It is shared with `walk`, so replacing it never alters a walk
    // already under way.
    std::shared_ptr<const std::vector<uint32_t>> order;
    bool orderStale = true;

    // The order the cursor walks. `pos` is an index into this vector, not a row number.
    std::shared_ptr<const std::vector<uint32_t>> walk;
    size_t pos = 0;
    bool eof = true;
    bool bof = true;

    bool editing = false;
    uint32_t editRow = 0;
    // One slot per column. An engaged slot holds text set during the current edit, not yet written
    // to the store.
    std::vector<std::optional<std::string>> editBuf;

    // Backing storage for findField's pointer. Each findField call re-emplaces it, and clear()
    // resets it.
    std::optional<Field> found;

    // Prefixes every error message, for example "Orders: Field 'X' not found". An unnamed set says
    // "data set".
    std::string who() const { return self->name_.empty() ? std::string("data set") : self->name_; }
    [[noreturn]] void fail(const std::string &what) const { throw DataSetError(who() + ": " + what); }

    void requireActive() const
    {
        if (!active) fail("Cannot perform this operation on a closed dataset");
    }
    int fieldIndex(std::string_view name) const
    {
        for (size_t i = 0; i < defs.size(); ++i)
            if (equalsNoCase(defs[i].name, name)) return static_cast<int>(i);
        return -1;
    }
    // False on a closed or empty set, because pos 0 is not below a size of 0.
    bool hasCurrent() const { return active && walk && pos < walk->size(); }
    uint32_t currentRow() const
    {
        if (!hasCurrent()) fail("No current record");
        return (*walk)[pos];
    }

    // Compares key columns as raw bytes in index order. "10" sorts before "9", and a NULL cell
    // compares like empty text.
    int compareRows(uint32_t a, uint32_t b) const
    {
        for (int c : keyCols) {
            int r = store.view(a, static_cast<size_t>(c)).compare(store.view(b, static_cast<size_t>(c)));
            if (r != 0) return r;
        }
        return 0;
    }

    // Sorting is deferred until a lookup needs it. A new vector is always built, so `walk` may
    // still hold the old one. With rows (B, A, B) on one key, the order becomes [1, 0, 2]. The
    // stable sort keeps row 0 before row 2.
    void ensureOrder()
    {
        if (!orderStale && order) return;
        auto v = std::make_shared<std::vector<uint32_t>>(rows);
        std::iota(v->begin(), v->end(), 0u);
        if (!keyCols.empty())
            std::stable_sort(v->begin(), v->end(), [this](uint32_t a, uint32_t b) { return compareRows(a, b) < 0; });
        order = std::move(v);
        orderStale = false;
    }

    // The walk restarts on the current order at `p`.
    void startWalk(size_t p)
    {
        // eof depends only on rows, not on p. bof is true only at the start of the order.
        ensureOrder();
        walk = order;
        pos = p;
        eof = rows == 0;
        bof = p == 0;
    }

    void clear()
    {
        active = false;
        defs.clear();
        store.clear();
        fieldReadOnly.clear();
        rows = 0;
        keyCols.clear();
        order.reset();
        orderStale = true;
        walk.reset();
        pos = 0;
        eof = bof = true;
        editing = false;
        editBuf.clear();
        found.reset();
    }

    // Parses "A;B"-style names. Blank and space-only entries, as in "A;;B" or "A; ", are skipped.
    // An unknown name throws and leaves keyCols partly filled.
    void resolveIndex()
    {
        keyCols.clear();
        std::string_view rest = indexNames;
        while (!rest.empty()) {
            size_t semi = rest.find(';');
            std::string_view name = trimmed(rest.substr(0, semi));
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
            if (name.empty()) continue;
            int idx = fieldIndex(name);
            if (idx < 0) fail("Field '" + std::string(name) + "' not found");
            keyCols.push_back(idx);
        }
        orderStale = true;
    }

    // Navigation, index changes, lookups and appends all call this first, so a pending edit is
    // posted, never lost.
    void autoPost()
    {
        if (editing) self->post();
    }
};

// Loads cells as text into the store; appended after the rows already held.
class ClientDataSetLoader : public PacketSink {
public:
    ClientDataSetLoader(Store &store, std::vector<FieldDef> &defs, bool open, const std::string &who, size_t packetBytes)
        : store_(store), defs_(defs), open_(open), who_(who), packetBytes_(packetBytes) {}

    // A closed set adopts the packet's fields and starts an empty store. An open set requires the
    // same count and the same names (case-insensitive), while types and flags are not compared.
    void fields(const std::vector<FieldDef> &incoming) override
    {
        if (!open_) {
            defs_ = incoming;
            store_.clear();
            store_.ncols = incoming.size();
            return;
        }
        bool same = incoming.size() == defs_.size();
        for (size_t i = 0; same && i < incoming.size(); ++i) same = equalsNoCase(incoming[i].name, defs_[i].name);
        if (!same) throw DataSetError(who_ + ": the data packet's fields do not match the open data set");
    }
    void rowCount(uint32_t rows) override
    {
        // Reserves room for exactly the announced rows. The arena gets room for the packet's byte
        // length, which bounds the text it can hold.
        store_.cells.reserve(store_.cells.size() + size_t(rows) * store_.ncols);
        // The text is at most about the packet's size; untouched reserve
        // costs address space, not memory.
        store_.arena.reserve(store_.arena.size() + packetBytes_);
        detail::preferHugePages(store_.cells.data() + store_.cells.size(), (store_.cells.capacity() - store_.cells.size()) * sizeof(Cell));
        detail::preferHugePages(store_.arena.data() + store_.arena.size(), store_.arena.capacity() - store_.arena.size());
    }
    // Row and column are ignored because cells arrive in row-major order, so pushing them in turn
    // matches Store's layout. Numbers are stored as text: to_chars gives 42 as "42" and 2.5 as
    // "2.5".
    void cell(uint32_t, uint32_t, const CellValue &v) override
    {
        char buf[64];
        switch (v.kind) {
        case CellValue::Kind::Null: store_.cells.push_back(Cell{0, kNullLen}); return;
        case CellValue::Kind::Text: store_.cells.push_back(store_.store(v.text)); return;
        case CellValue::Kind::Integer: {
            auto r = std::to_chars(buf, buf + sizeof buf, v.integer);
            store_.cells.push_back(store_.store(std::string_view(buf, static_cast<size_t>(r.ptr - buf))));
            return;
        }
        case CellValue::Kind::Float: {
            auto r = std::to_chars(buf, buf + sizeof buf, v.real);
            store_.cells.push_back(store_.store(std::string_view(buf, static_cast<size_t>(r.ptr - buf))));
            return;
        }
        // Booleans are kept as the words a reader of asString sees.
        case CellValue::Kind::Boolean: store_.cells.push_back(store_.store(v.boolean ? "True" : "False")); return;
        }
    }

private:
    Store &store_;
    std::vector<FieldDef> &defs_;
    bool open_;
    const std::string &who_;
    size_t packetBytes_;
};

// --- Field -----------------------------------------------------------------

const std::string &Field::fieldName() const { return set_->d_->defs.at(static_cast<size_t>(index_)).name; }

FieldType Field::dataType() const { return set_->d_->defs.at(static_cast<size_t>(index_)).type; }

// Unlike asString, this throws when there is no current row. Text set during the current edit
// counts as non-NULL even before post.
bool Field::isNull() const
{
    auto &d = *set_->d_;
    uint32_t row = d.currentRow();
    if (d.editing && d.editRow == row && d.editBuf[static_cast<size_t>(index_)]) return false;
    return d.store.isNull(row, static_cast<size_t>(index_));
}

std::string Field::asString() const
{
    auto &d = *set_->d_;
    d.requireActive();
    // A closed set still throws above. Only an open set without a current row gives empty text.
    if (!d.hasCurrent()) return {}; // an empty set reads as empty text
    uint32_t row = (*d.walk)[d.pos];
    // Pending edit text of the row being edited takes precedence over the stored value.
    if (d.editing && d.editRow == row && d.editBuf[static_cast<size_t>(index_)])
        return *d.editBuf[static_cast<size_t>(index_)];
    return std::string(d.store.view(row, static_cast<size_t>(index_)));
}

// Only buffers the value. post() decides whether the stored cell changes.
void Field::setAsString(std::string_view value)
{
    auto &d = *set_->d_;
    d.requireActive();
    if (!d.editing) d.fail("Dataset not in edit or insert mode");
    if (d.fieldReadOnly[static_cast<size_t>(index_)]) d.fail("Field '" + fieldName() + "' cannot be modified");
    d.editBuf[static_cast<size_t>(index_)] = std::string(value);
}

bool Field::readOnly() const { return set_->d_->fieldReadOnly.at(static_cast<size_t>(index_)) != 0; }

void Field::setReadOnly(bool value) { set_->d_->fieldReadOnly.at(static_cast<size_t>(index_)) = value ? 1 : 0; }

// --- ClientDataSet ---------------------------------------------------------

ClientDataSet::ClientDataSet(std::string name) : name_(std::move(name)), d_(std::make_unique<Impl>())
{
    d_->self = this;
}

ClientDataSet::~ClientDataSet() = default;

bool ClientDataSet::active() const noexcept { return d_->active; }

void ClientDataSet::close() { d_->clear(); }

// The packet is parsed into the store in place. On failure, undo trims the cells back to their
// earlier count, or closes a set that was closed.
void ClientDataSet::appendData(const Variant &packet, bool /*allFetched*/)
{
    size_t len = 0;
    if (!packet.isBytes()) d_->fail(std::string("a data packet must be a byte array, not ") + packet.typeName());
    const uint8_t *data = packet.bytesData(&len);
    d_->autoPost();
    bool wasOpen = d_->active;
    size_t before = d_->store.cells.size();
    // Copied beforehand because the loader keeps a reference to it for its error messages.
    std::string who = d_->who();
    auto undo = [&] {
        // Half-appended rows would leave a row with missing cells.
        if (wasOpen) d_->store.cells.resize(before);
        else d_->clear();
    };
    try {
        ClientDataSetLoader loader(d_->store, d_->defs, wasOpen, who, len);
        readDataPacket(data, len, loader);
    } catch (const ProtocolError &e) {
        undo();
        d_->fail(e.what());
    } catch (...) {
        undo();
        throw;
    }
    // With ncols 0, as in a packet with no fields, the row count is 0 rather than a division by
    // zero.
    d_->rows = d_->store.ncols ? static_cast<uint32_t>(d_->store.cells.size() / d_->store.ncols) : 0;
    // Read-only flags and edit slots are set up only when the set opens. Appending to an open set
    // keeps any per-field read-only changes.
    if (!wasOpen) {
        d_->fieldReadOnly.assign(d_->defs.size(), 0);
        for (size_t i = 0; i < d_->defs.size(); ++i) d_->fieldReadOnly[i] = (d_->defs[i].flags & 1u) ? 1 : 0;
        d_->editBuf.assign(d_->defs.size(), std::nullopt);
        d_->active = true;
        // An index kept from the set's previous contents applies when the
        // new fields have its names; otherwise the rows keep packet order.
        if (!d_->indexNames.empty()) {
            try {
                // A stale index name leaves keyCols empty but keeps indexNames, so the rows stay
                // in packet order until the names are set again.
                d_->resolveIndex();
            } catch (const DataSetError &) {
                d_->keyCols.clear();
            }
        }
    }
    std::string &arena = d_->store.arena;
    // Shrinks when spare capacity exceeds half the text plus 1 MiB. For example, 10 MB of text in
    // a 20 MB reserve is shrunk, since 20 > 15 + 1. Offsets in the cells stay valid.
    if (arena.capacity() > arena.size() + arena.size() / 2 + (1u << 20)) arena.shrink_to_fit();
    d_->orderStale = true;
    // Every append puts the cursor back on the first row of a freshly sorted order.
    d_->startWalk(0);
}

int ClientDataSet::recordCount() const
{
    return d_->active ? static_cast<int>(d_->rows) : 0;
}

int ClientDataSet::fieldCount() const { return static_cast<int>(d_->defs.size()); }

const std::vector<FieldDef> &ClientDataSet::fieldDefs() const { return d_->defs; }

Field ClientDataSet::fieldByName(std::string_view name)
{
    int idx = d_->fieldIndex(name);
    if (idx < 0) d_->fail("Field '" + std::string(name) + "' not found");
    return Field(this, idx);
}

Field *ClientDataSet::findField(std::string_view name)
{
    int idx = d_->fieldIndex(name);
    if (idx < 0) return nullptr;
    // Only the most recent found field lives here, so an earlier pointer from findField now names
    // the new field.
    d_->found.emplace(Field(this, idx));
    return &*d_->found;
}

Field ClientDataSet::field(int position)
{
    if (position < 0 || position >= fieldCount())
        d_->fail("Field index " + std::to_string(position) + " out of range");
    return Field(this, position);
}

// On a closed set, the names are stored and resolved only when a packet next opens it.
void ClientDataSet::setIndexFieldNames(const std::string &names)
{
    d_->autoPost();
    d_->indexNames = names;
    if (!d_->active) return;
    uint32_t current = d_->hasCurrent() ? (*d_->walk)[d_->pos] : 0;
    bool had = d_->hasCurrent();
    d_->resolveIndex();
    d_->ensureOrder();
    // The current record stays current; only its neighbours change.
    size_t p = 0;
    // Finds where the current row landed in the new order. For example, row 5 at position 0 may
    // now sit at position 3, and the walk resumes there.
    if (had) p = static_cast<size_t>(std::find(d_->order->begin(), d_->order->end(), current) - d_->order->begin());
    bool wasEof = d_->eof;
    d_->startWalk(p);
    // A walk that had run past its end stays at eof after the reorder.
    d_->eof = wasEof || d_->rows == 0;
}

const std::string &ClientDataSet::indexFieldNames() const noexcept { return d_->indexNames; }

bool ClientDataSet::findKey(const std::vector<std::string> &keys)
{
    d_->requireActive();
    if (d_->keyCols.empty()) d_->fail("No index currently active");
    // Fewer keys than index fields match on a prefix. With the index "A;B", {"x"} finds the first
    // row whose A equals "x".
    if (keys.empty() || keys.size() > d_->keyCols.size())
        d_->fail("findKey needs 1 to " + std::to_string(d_->keyCols.size()) + " key values");
    d_->autoPost();
    d_->ensureOrder();
    const std::vector<uint32_t> &ord = *d_->order;
    auto cmp = [this, &keys](uint32_t row) {
        for (size_t k = 0; k < keys.size(); ++k) {
            int r = d_->store.view(row, static_cast<size_t>(d_->keyCols[k])).compare(keys[k]);
            if (r != 0) return r;
        }
        return 0;
    };
    // Finds the first row whose keys are not below `keys`. Because the order is sorted on the same
    // columns, equal rows are contiguous, and the stable sort makes this the earliest in packet
    // order.
    auto it = std::partition_point(ord.begin(), ord.end(), [&](uint32_t row) { return cmp(row) < 0; });
    if (it == ord.end() || cmp(*it) != 0) return false;
    // The walk restarts on the current order at the found position, so the rows before it are
    // reached only through first().
    d_->startWalk(static_cast<size_t>(it - ord.begin()));
    d_->bof = false;
    d_->eof = false;
    return true;
}

void ClientDataSet::first()
{
    d_->requireActive();
    d_->autoPost();
    d_->startWalk(0);
}

void ClientDataSet::next()
{
    d_->requireActive();
    d_->autoPost();
    // At the last row, eof is set without moving pos, so the last row stays current.
    if (d_->eof) return;
    if (d_->walk && d_->pos + 1 < d_->walk->size()) {
        ++d_->pos;
        d_->bof = false;
    } else {
        d_->eof = true;
    }
}

bool ClientDataSet::eof() const { return !d_->active || d_->eof; }

bool ClientDataSet::bof() const { return !d_->active || d_->bof; }

// Counts positions in the walk, not row numbers. After findKey, it is the found row's place in the
// index order.
int ClientDataSet::recNo() const { return d_->hasCurrent() ? static_cast<int>(d_->pos) + 1 : 0; }

void ClientDataSet::edit()
{
    d_->requireActive();
    if (d_->readOnly) d_->fail("Cannot modify a read-only dataset");
    if (d_->editing) return;
    // Records the row number, not the position, so a reorder during the edit still posts to the
    // same row.
    d_->editRow = d_->currentRow();
    d_->editing = true;
}

void ClientDataSet::post()
{
    d_->requireActive();
    if (!d_->editing) d_->fail("Dataset not in edit or insert mode");
    bool keyChanged = false;
    for (size_t c = 0; c < d_->editBuf.size(); ++c) {
        auto &pending = d_->editBuf[c];
        if (!pending) continue;
        Store &st = d_->store;
        // An unchanged value writes nothing: the arena does not grow and the order stays valid.
        // Pending text on a NULL cell always counts as a change, so setting "" turns NULL into
        // empty text.
        if (st.isNull(d_->editRow, c) || st.view(d_->editRow, c) != *pending) {
            Cell cell = st.store(*pending);
            st.cells[d_->editRow * st.ncols + c] = cell;
            if (std::find(d_->keyCols.begin(), d_->keyCols.end(), static_cast<int>(c)) != d_->keyCols.end())
                keyChanged = true;
        }
        pending.reset();
    }
    d_->editing = false;
    // Only marks the order stale. The walk in progress keeps its old vector, and the next lookup
    // re-sorts once.
    if (keyChanged) d_->orderStale = true;
}

// Discards the pending values without touching the store. It works on a closed set and outside
// edit mode too.
void ClientDataSet::cancel()
{
    for (auto &pending : d_->editBuf) pending.reset();
    d_->editing = false;
}

bool ClientDataSet::editing() const { return d_->editing; }

bool ClientDataSet::readOnly() const noexcept { return d_->readOnly; }

void ClientDataSet::setReadOnly(bool value) { d_->readOnly = value; }

void ClientDataSet::disableControls() { ++d_->controlsDisabled; }

void ClientDataSet::enableControls()
{
    if (d_->controlsDisabled > 0) --d_->controlsDisabled;
}

bool ClientDataSet::controlsDisabled() const noexcept { return d_->controlsDisabled > 0; }

// `row` counts in the current index order, which is re-sorted here if stale, not in packet order.
// Without an index the two coincide.
std::string_view ClientDataSet::cellText(int row, int column) const
{
    d_->requireActive();
    if (row < 0 || static_cast<uint32_t>(row) >= d_->rows || column < 0 || column >= fieldCount())
        d_->fail("cell (" + std::to_string(row) + ", " + std::to_string(column) + ") out of range");
    d_->ensureOrder();
    return d_->store.view((*d_->order)[static_cast<size_t>(row)], static_cast<size_t>(column));
}

} // namespace hwt::remote
