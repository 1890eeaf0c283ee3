// Client data set behaviour the module relies on: index order with ties in
// packet order, findKey on two fields, edits during a walk, read-only flags.
#include "hwt/remote/ClientDataSet.hpp"
#include "hwt/remote/DataPacket.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace hwt;
using namespace hwt::remote;

namespace {

// Rows of text; a nullptr cell is SQL NULL.
Variant packet(const std::vector<std::string> &names, const std::vector<std::vector<const char *>> &rows)
{
    // Every column is declared String, so each cell is written either as text or as NULL.
    std::vector<ColumnSpec> cols;
    for (const auto &n : names) cols.push_back({n, FieldType::String});
    DataPacketWriter w(cols);
    for (const auto &r : rows) {
        for (const char *c : r) c ? w.addText(c) : w.addNull();
        w.endRow();
    }
    // The packet travels as a byte variant, the form appendData takes.
    return Variant::bytes(w.finish());
}

std::vector<std::string> walk(ClientDataSet &ds, const char *field)
{
    std::vector<std::string> out;
    // Moves the cursor across the whole set in the current index order and leaves it at eof.
    for (ds.first(); !ds.eof(); ds.next()) out.push_back(ds.fieldByName(field).asString());
    return out;
}

} // namespace

TEST(ClientDataSet, OpensFromAPacketAndIndexesInByteOrderKeepingTies)
{
    ClientDataSet ds("cdsResu1");
    EXPECT_FALSE(ds.active());
    // Appending the first packet is what opens the set.
    ds.appendData(packet({"SI0", "SI1"}, {{"000200", "b"}, {"000100", "a1"}, {nullptr, "n"}, {"000100", "a2"}}));
    EXPECT_TRUE(ds.active());
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(walk(ds, "SI1"), (std::vector<std::string>{"b", "a1", "n", "a2"}));
    ds.setIndexFieldNames("SI0");
    // With the index on SI0, the NULL sorts first, then the two 000100 rows in packet order (a1
    // before a2), then 000200; field names match in any case.
    EXPECT_EQ(walk(ds, "si1"), (std::vector<std::string>{"n", "a1", "a2", "b"})); // NULL first, ties kept
    // cellText follows the index order: row 3 here is b, whereas in packet order row 3 would be
    // a2.
    EXPECT_EQ(ds.cellText(3, 1), "b");
    ds.first();
    EXPECT_TRUE(ds.fieldByName("SI0").isNull());
    // A NULL field reads as empty text, while isNull still tells it apart from an empty string.
    EXPECT_EQ(ds.fieldByName("SI0").asString(), "");

    // A second packet appends to the open set.
    ds.appendData(packet({"SI0", "SI1"}, {{"000050", "z"}}));
    EXPECT_EQ(ds.recordCount(), 5);
    // 000050 sorts after the NULL and before 000100, so z comes second in the walk.
    EXPECT_EQ(walk(ds, "SI1").at(1), "z");
    // A packet with different columns cannot be appended to an open set.
    EXPECT_THROW(ds.appendData(packet({"OTHER"}, {})), DataSetError);

    ds.close();
    EXPECT_FALSE(ds.active());
    EXPECT_EQ(ds.recordCount(), 0);
    // A packet with columns but no rows opens the set empty, with the cursor at both bof and eof.
    ds.appendData(packet({"A"}, {}));
    EXPECT_TRUE(ds.active());
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.bof());
}

TEST(ClientDataSet, FindKeyOnTwoFields)
{
    ClientDataSet ds("cdsQEVTD");
    ds.appendData(packet({"X", "TD001", "TD002", "TD003"},
                         {{"", "000002", "202601", "a"}, {"", "000001", "202602", "b"}, {"", "000001", "202601", "c"}}));
    // Two index fields, separated by a semicolon.
    ds.setIndexFieldNames("TD001;TD002");
    struct Case { std::vector<std::string> keys; bool found; const char *day; } cases[] = {
        {{"000001", "202601"}, true, "c"},
        {{"000001", "202602"}, true, "b"},
        {{"000002", "202601"}, true, "a"},
        {{"000002", "202602"}, false, nullptr},
        {{"000001 ", "202601"}, false, nullptr}, // exact text: no trimming here
        {{"000001"}, true, "c"},                 // a prefix of the key finds the first match
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys[0]);
        ds.first();
        // Each case starts from the first record, so a failed search can be checked against record
        // 1.
        EXPECT_EQ(ds.findKey(c.keys), c.found);
        if (c.found) EXPECT_EQ(ds.fieldByName("TD003").asString(), c.day);
        else EXPECT_EQ(ds.recNo(), 1); // stays put
    }
    // Three keys for a two-field index throw.
    EXPECT_THROW(ds.findKey({"a", "b", "c"}), DataSetError);
}

TEST(ClientDataSet, TrimmingTheIndexFieldDuringAWalkVisitsEveryRecordOnce)
{
    // Trimming moves " 3" before "1" and "2 " between others: a walk that
    // followed the live index would skip or revisit rows.
    ClientDataSet ds("cdsQEVTD");
    ds.appendData(packet({"TD001", "ID"}, {{"2 ", "r1"}, {" 3", "r2"}, {"1", "r3"}, {"  0", "r4"}, {"4", "r5"}}));
    ds.setIndexFieldNames("TD001");
    ds.disableControls();
    std::map<std::string, int> seen;
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        Field f = ds.fieldByName("TD001");
        std::string v = f.asString();
        // Trims blanks on both sides: for "  0" the first and last non-blank characters are both
        // at 2, giving substr(2, 1) = "0".
        f.setAsString(v.substr(v.find_first_not_of(' '), v.find_last_not_of(' ') - v.find_first_not_of(' ') + 1));
        ds.post();
        // Counting by ID rather than by key reveals any record visited twice or never.
        ++seen[ds.fieldByName("ID").asString()];
    }
    ds.enableControls();
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(seen.size(), 5u);
    for (auto &[id, n] : seen) EXPECT_EQ(n, 1) << id;
    // Lookups see the trimmed keys, and the next walk the new order.
    EXPECT_TRUE(ds.findKey({"3"}));
    EXPECT_EQ(ds.fieldByName("ID").asString(), "r2");
    EXPECT_EQ(walk(ds, "TD001"), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

TEST(ClientDataSet, ReadOnlySetAndFieldRefuseEdits)
{
    ClientDataSet ds("cdsResu1");
    ds.appendData(packet({"SI0", "SI17"}, {{"000001", "000001"}}));
    ds.setReadOnly(true);
    // A read-only set refuses to enter edit state at all.
    EXPECT_THROW(ds.edit(), DataSetError);
    ds.setReadOnly(false);
    Field f = ds.fieldByName("SI17");
    // Outside edit state, even a writable field refuses a value.
    EXPECT_THROW(f.setAsString("x"), DataSetError); // not in edit state
    f.setReadOnly(true);
    ds.edit();
    try {
        f.setAsString("x");
        FAIL() << "a read-only field took a value";
    } catch (const DataSetError &e) {
        // The error names both the data set and the field.
        EXPECT_NE(std::string(e.what()).find("cdsResu1"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("SI17"), std::string::npos);
    }
    f.setReadOnly(false);
    f.setAsString("无排班");
    // Before post, the new value reads back from the edit buffer; cancel then restores the stored
    // 000001.
    EXPECT_EQ(f.asString(), "无排班"); // the edit buffer is visible before post
    ds.cancel();
    EXPECT_EQ(f.asString(), "000001");
    ds.edit();
    f.setAsString("无排班");
    ds.post();
    // After post, the stored cell at row 0, column 1 holds the new text.
    EXPECT_EQ(ds.cellText(0, 1), "无排班");
    EXPECT_THROW(ds.fieldByName("NOPE"), DataSetError);
    // findField returns nullptr where fieldByName throws, and it matches names in any case.
    EXPECT_EQ(ds.findField("NOPE"), nullptr);
    EXPECT_EQ(ds.findField("si17")->index(), 1);
    EXPECT_EQ(ds.field(1).fieldName(), "SI17");
}

TEST(ClientDataSet, NumbersReadAsTextAndABadPacketLeavesTheSetClosed)
{
    // Column II has no declared type; once an integer has been written it reports Integer.
    DataPacketWriter w({{"II", std::nullopt}, {"F", FieldType::Float}});
    w.addInteger(0);
    w.addFloat(0.5);
    w.endRow();
    ClientDataSet ds;
    ds.appendData(Variant::bytes(w.finish()));
    // Integers and floats both read back as text: 0 and 0.5.
    EXPECT_EQ(ds.fieldByName("II").asString(), "0");
    EXPECT_EQ(ds.fieldByName("II").dataType(), FieldType::Integer);
    EXPECT_EQ(ds.fieldByName("F").asString(), "0.5");

    ClientDataSet bad;
    // Three bytes that form no packet throw, and the set stays closed.
    EXPECT_THROW(bad.appendData(Variant::bytes(std::vector<uint8_t>{0x94, 0xa1, 'X'})), DataSetError);
    EXPECT_FALSE(bad.active());
    // A text variant in place of bytes is refused as well.
    EXPECT_THROW(bad.appendData(Variant("text")), DataSetError);
}
