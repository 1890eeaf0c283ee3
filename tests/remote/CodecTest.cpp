// Frames, wire messages and data packets: what goes in comes out, and what
// is malformed is refused with a ProtocolError rather than a crash.
#include "hwt/remote/DataPacket.hpp"
#include "hwt/remote/Frame.hpp"
#include "hwt/remote/WireMessage.hpp"

#include <gtest/gtest.h>

using namespace hwt;
using namespace hwt::remote;

namespace {

// Flattens what readDataPacket reports into one string per cell, so a whole packet can be compared
// with a single EXPECT_EQ. Each value gets a prefix for its kind (s:, i:, f:, b:), so the text "5"
// and the integer 5 stay distinct.
struct RecordingSink : PacketSink {
    std::vector<FieldDef> defs;
    // Indexed by row. Each inner vector grows by one entry per cell call, in the order of the
    // calls, so column order is the order in which the reader reports cells.
    std::vector<std::vector<std::string>> rows; // "<null>" for NULL
    void fields(const std::vector<FieldDef> &d) override { defs = d; }
    // cell indexes rows[row] directly, so rowCount has to size the vector before the first cell
    // arrives. The column argument of cell is ignored.
    void rowCount(uint32_t n) override { rows.resize(n); }
    void cell(uint32_t row, uint32_t, const CellValue &v) override
    {
        std::string t;
        switch (v.kind) {
        case CellValue::Kind::Null: t = "<null>"; break;
        case CellValue::Kind::Integer: t = "i:" + std::to_string(v.integer); break;
        // std::to_string prints six decimals, so 1.5 becomes f:1.500000, which is the form the
        // round-trip test expects.
        case CellValue::Kind::Float: t = "f:" + std::to_string(v.real); break;
        case CellValue::Kind::Text: t = "s:" + std::string(v.text); break;
        case CellValue::Kind::Boolean: t = v.boolean ? "b:1" : "b:0"; break;
        }
        rows[row].push_back(t);
    }
};

// Runs the reader over a whole packet. A ProtocolError from readDataPacket propagates to the
// calling test.
RecordingSink decode(const std::vector<uint8_t> &packet)
{
    RecordingSink sink;
    readDataPacket(packet.data(), packet.size(), sink);
    return sink;
}

} // namespace

// Three frames with bodies of 1, 5 and 70000 bytes are fed 7 bytes at a time, so headers and
// bodies straddle chunk boundaries. The 70000-byte body is also larger than 65535.
TEST(Frame, SplitsAStreamIntoBodiesAcrossArbitraryChunks)
{
    std::vector<uint8_t> stream;
    for (std::string text : {std::string("a"), std::string("hello"), std::string(70000, 'x')}) {
        auto f = frameOf(std::vector<uint8_t>(text.begin(), text.end()));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // The 1 << 20 limit leaves room for the 70000-byte body.
    FrameDecoder dec(1 << 20);
    std::vector<std::string> got;
    std::vector<uint8_t> body;
    // next is drained after every feed because one chunk can complete several frames or none.
    // Stopping at the first status that is not Complete leaves partial bytes buffered for the next
    // feed.
    for (size_t i = 0; i < stream.size(); i += 7) {
        dec.feed(stream.data() + i, std::min<size_t>(7, stream.size() - i));
        while (dec.next(body) == FrameStatus::Complete) got.emplace_back(body.begin(), body.end());
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], "hello");
    EXPECT_EQ(got[2].size(), 70000u);
}

// A length of 0, or any length above the decoder's limit of 1000, must be refused as soon as the
// header arrives, before any body bytes. 1001 is the smallest oversized value and 0xFFFFFFFF the
// largest.
TEST(Frame, ZeroAndOversizedLengthsMakeTheStreamBad)
{
    for (uint32_t len : {0u, 1001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(len);
        FrameDecoder dec(1000);
        uint8_t h[4];
        putFrameHeader(h, len);
        dec.feed(h, 4);
        std::vector<uint8_t> body;
        EXPECT_EQ(dec.next(body), FrameStatus::Bad);
        EXPECT_FALSE(dec.error().empty());
        EXPECT_EQ(dec.next(body), FrameStatus::Bad); // stays bad
    }
    FrameDecoder dec(1000);
    uint8_t h[4];
    putFrameHeader(h, 1000);
    dec.feed(h, 4);
    std::vector<uint8_t> body;
    // Only the header has been fed, so a length that passes the check gives NeedMore. This shows
    // the limit is inclusive.
    EXPECT_EQ(dec.next(body), FrameStatus::NeedMore); // exactly the limit is fine
}

// Every Variant kind goes through encodeRequest and decodeRequest, including nested and empty
// arrays, an empty string, non-ASCII text and bytes 0 and 255. Each argument's type and value are
// then checked one by one.
TEST(WireMessage, VariantsRoundTrip)
{
    const std::vector<Variant> table = {
        Variant(), Variant::null(), Variant(true), Variant(false), Variant(int32_t(-7)), Variant(int32_t(2147483647)),
        Variant(int64_t(-9000000000LL)), Variant(3.25), Variant(""), Variant("工号 SI0"),
        Variant::bytes(std::vector<uint8_t>{0, 1, 255}),
        Variant::arrayOf({Variant("A001"), Variant(int32_t(1)), Variant::arrayOf({Variant(), Variant("x")})}),
        Variant::array(0)};
    // encodeRequest takes pointers, as invoke does. The pointers into table stay valid because
    // table is const and is never resized.
    std::vector<const Variant *> in;
    for (const Variant &v : table) in.push_back(&v);
    auto body = encodeRequest("{11111111-2222-3333-4444-555555555555}", "GetDataSet", in);
    Request req = decodeRequest(body.data(), body.size());
    EXPECT_EQ(req.method, "GetDataSet");
    EXPECT_EQ(req.guid, "{11111111-2222-3333-4444-555555555555}");
    ASSERT_EQ(req.args.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(req.args[i].type(), table[i].type());
        EXPECT_TRUE(req.args[i] == table[i]);
    }

    // A failed reply still carries its arguments. The error text and the argument must both come
    // back unchanged.
    Reply rep{false, "Subquery returned more than 1 value", {Variant("x")}};
    auto rb = encodeReply(rep);
    Reply back = decodeReply(rb.data(), rb.size());
    EXPECT_FALSE(back.ok);
    EXPECT_EQ(back.error, rep.error);
    ASSERT_EQ(back.args.size(), 1u);
    EXPECT_EQ(back.args[0].toText(), "x");
}

// Each body is given to both decoders, and each decoder must throw ProtocolError for every case.
TEST(WireMessage, MalformedBodiesAreRefused)
{
    const std::vector<std::vector<uint8_t>> cases = {
        {},                                   // nothing
        {0xc1},                               // unused byte
        {0x81},                               // map without its entry
        {0xdd, 0xff, 0xff, 0xff, 0xff},       // array claiming 4 billion elements
        {0xdb, 0x7f, 0xff, 0xff, 0xff, 'a'},  // string longer than the message
        {0x93, 1, 2, 3},                      // an array, not a map
        {0x81, 0xa1, 'v', 0x02},              // unknown version, nothing else
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(decodeRequest(cases[i].data(), cases[i].size()), ProtocolError);
        EXPECT_THROW(decodeReply(cases[i].data(), cases[i].size()), ProtocolError);
    }
    // Arrays nested deeper than the limit.
    std::vector<uint8_t> deep = {0x82, 0xa6, 'm', 'e', 't', 'h', 'o', 'd', 0xa1, 'x', 0xa4, 'a', 'r', 'g', 's'};
    // One hundred levels of nesting follow the method and args keys. That depth must exceed what
    // the decoder accepts for the request to be refused.
    for (int i = 0; i < 100; ++i) deep.push_back(0x91);
    deep.push_back(0xc0);
    EXPECT_THROW(decodeRequest(deep.data(), deep.size()), ProtocolError);
}

// Two rows over three typed columns: the first row has a value in every column, the second has
// text and two nulls. Field names, size and flags must come back as written.
TEST(DataPacket, RoundTripWithNullsCjkAndNoRows)
{
    // Going by the checks below, each FieldDef is written as name, type, size and flags. F leaves
    // its size and flags at their defaults.
    DataPacketWriter w({{"SI0", FieldType::String, 10, 0}, {"N", FieldType::Integer, 0, 1}, {"F", FieldType::Float}});
    w.addText("000123");
    w.addInteger(5);
    w.addFloat(1.5);
    // Cells are added in column order. endRow closes the row so the next add starts a new one.
    w.endRow();
    w.addText("张三");
    w.addNull();
    w.addNull();
    w.endRow();
    auto sink = decode(w.finish());
    ASSERT_EQ(sink.defs.size(), 3u);
    EXPECT_EQ(sink.defs[0].name, "SI0");
    EXPECT_EQ(sink.defs[0].size, 10);
    EXPECT_EQ(sink.defs[1].type, FieldType::Integer);
    EXPECT_EQ(sink.defs[1].flags, 1u);
    EXPECT_EQ(sink.rows, (std::vector<std::vector<std::string>>{{"s:000123", "i:5", "f:1.500000"},
                                                                {"s:张三", "<null>", "<null>"}}));

    // A column with no given type and no rows. finish still writes the field list, and the type
    // falls back to String.
    DataPacketWriter empty({{"A", std::nullopt}});
    auto none = decode(empty.finish());
    EXPECT_EQ(none.rows.size(), 0u);
    EXPECT_EQ(none.defs[0].type, FieldType::String); // never decided: string
}

// A std::nullopt column takes its type from its first non-null value. II gets Integer from 0, then
// "2" and 3.0 convert to 2 and 3. X gets Integer from 7, but "abc" cannot convert, so X becomes
// String and its earlier 7 and 8 are written as text too.
TEST(DataPacket, OpenColumnTypeFollowsFirstValueAndFallsBackToString)
{
    // II of the roster: text '1' in some rows, the integer 0 in others.
    DataPacketWriter w({{"II", std::nullopt}, {"X", std::nullopt}});
    w.addNull();            w.addInteger(7);  w.endRow();
    w.addInteger(0);        w.addInteger(8);  w.endRow();
    w.addText("2");         w.addText("abc"); w.endRow(); // '2' converts; 'abc' forces X to text
    // 3.0 in the Integer column II is stored as the integer 3. 2.5 in the String column X is
    // stored as the text 2.5.
    w.addFloat(3.0);        w.addFloat(2.5);  w.endRow();
    // fields() already reports the decided types before finish is called.
    auto out = w.fields();
    EXPECT_EQ(out[0].type, FieldType::Integer);
    EXPECT_EQ(out[1].type, FieldType::String);
    auto sink = decode(w.finish());
    EXPECT_EQ(sink.rows, (std::vector<std::vector<std::string>>{
                             {"<null>", "s:7"}, {"i:0", "s:8"}, {"i:2", "s:abc"}, {"i:3", "s:2.5"}}));
}

// Every prefix of a valid one-row packet, from empty up to one byte short, must throw
// ProtocolError. No prefix may be read as a shorter packet.
TEST(DataPacket, MalformedPacketsAreRefused)
{
    DataPacketWriter w({{"A", FieldType::String}});
    w.addText("x");
    w.endRow();
    auto good = w.finish();
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        RecordingSink sink;
        EXPECT_THROW(readDataPacket(good.data(), cut, sink), ProtocolError);
    }
    auto bad = good;
    // Overwriting this one byte must make the whole packet refused.
    bad[2] = 'X'; // the tag
    RecordingSink sink;
    EXPECT_THROW(readDataPacket(bad.data(), bad.size(), sink), ProtocolError);
}
