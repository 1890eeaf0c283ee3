// ClientDataSet.hpp — an in-memory table filled from data packets.
//
// The module never runs SQL itself: the application server answers with a
// data packet (DataPacket.hpp) and a client data set holds its rows, walks
// them with a cursor, finds rows by key through a local index, and lets the
// module edit fields locally (edits never go back to the server).
//
// Order: with no index the rows keep packet order; setIndexFieldNames("A;B")
// orders them ascending by those fields compared as text in byte order, the
// ties kept in packet order. findKey is a binary search over that order.
// The index names survive close(); when the next packet lacks one of the
// fields, its rows keep packet order until the names are set again.
//
// Walks and edits: the cursor names a row, not a position in the index, so
// editing an indexed field during a walk moves the row to its new place in
// the index only for lookups; the walk itself goes on in the order it began
// with and visits every row exactly once. (A schedule step trims the index
// fields of every row while walking; it must neither skip nor revisit.)
//
// Errors (closed set, unknown field, read-only set or field, a post without
// edit) throw DataSetError with a message naming the set and the field.
#pragma once

#include "hwt/Variant.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hwt::remote {

class DataSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class FieldType : uint8_t { String, Integer, Float, Boolean };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int32_t size = 0;      // declared width of a string column, 0 when unknown
    uint32_t flags = 0;    // bit 0: read-only
};

class ClientDataSet;

// A field of the current row. Obtained from ClientDataSet::fieldByName /
// field(pos); valid while the set stays open.
class Field {
public:
    const std::string &fieldName() const;
    int index() const noexcept { return index_; }
    FieldType dataType() const;
    bool isNull() const;
    std::string asString() const;         // NULL reads as empty text
    void setAsString(std::string_view value); // needs edit state
    bool readOnly() const;
    void setReadOnly(bool value);

private:
    friend class ClientDataSet;
    Field(ClientDataSet *set, int index) : set_(set), index_(index) {}
    ClientDataSet *set_;
    int index_;
};

class ClientDataSet {
public:
    explicit ClientDataSet(std::string name = {});
    ~ClientDataSet();
    ClientDataSet(const ClientDataSet &) = delete;
    ClientDataSet &operator=(const ClientDataSet &) = delete;

    const std::string &name() const noexcept { return name_; }
    bool active() const noexcept;
    void close();
    // Appends the rows of a packet (a byte-array variant). A closed set takes
    // its fields from the packet and opens; an open one must match them.
    // `allFetched` mirrors the platform flag; packets always hold every row.
    void appendData(const Variant &packet, bool allFetched = true);

    int recordCount() const;
    int fieldCount() const;
    const std::vector<FieldDef> &fieldDefs() const;
    Field fieldByName(std::string_view name);  // throws for an unknown name
    Field *findField(std::string_view name);   // nullptr when unknown (result valid until next call)
    Field field(int position);

    void setIndexFieldNames(const std::string &names);
    const std::string &indexFieldNames() const noexcept;
    // Moves to the first row whose index fields equal `keys` (one per index
    // field, compared exactly as text); returns false and stays put if none.
    bool findKey(const std::vector<std::string> &keys);

    void first();
    void next();
    bool eof() const;
    bool bof() const;
    int recNo() const; // 1-based position in the current walk, 0 when empty

    void edit();
    void post();
    void cancel();
    bool editing() const;

    bool readOnly() const noexcept;
    void setReadOnly(bool value);

    void disableControls();
    void enableControls();
    bool controlsDisabled() const noexcept;

    // Raw cell access for readers that walk many rows (report, export):
    // row r in the current index order, column c.
    std::string_view cellText(int row, int column) const;

private:
    friend class Field;
    struct Impl;
    std::string name_;
    std::unique_ptr<Impl> d_;
};

} // namespace hwt::remote
