// make_seeds DIR: writes seed inputs for the fuzzers into DIR/<target>/.
#include "hwt/remote/DataPacket.hpp"
#include "hwt/remote/WireMessage.hpp"

#include <filesystem>
#include <fstream>
#include <string>

using namespace hwt;
using namespace hwt::remote;

namespace {

void write(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // Opened in binary mode with the default truncation, so an existing seed is replaced and not
    // appended to.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> packet()
{
    DataPacketWriter w({{"SI0", FieldType::String, 10, 0}, {"II", std::nullopt}, {"F", FieldType::Float, 0, 1}});
    // Rows: "000002", 0, 0.0; "000001", text "1", 1.5; "000001 " with a trailing blank, 0, null.
    const char *ids[] = {"000002", "000001", "000001 "};
    for (int r = 0; r < 3; ++r) {
        w.addText(ids[r]);
        r == 1 ? w.addText("1") : w.addInteger(0);
        r == 2 ? w.addNull() : w.addFloat(1.5 * r);
        w.endRow();
    }
    return w.finish();
}

} // namespace

int main(int argc, char **argv)
{
    // Exit code 2 when the output folder is not the only argument.
    if (argc != 2) return 2;
    std::string dir = argv[1];
    // create_directories makes missing parents and accepts folders that already exist.
    for (const char *t : {"fuzz_frame", "fuzz_packet", "fuzz_sql"}) std::filesystem::create_directories(dir + "/" + t);

    Variant info = Variant::arrayOf({Variant("ADMIN"), Variant("管理员"), Variant("")});
    Variant params = Variant::arrayOf({Variant("ADMIN"), Variant(int32_t(1)), Variant("SELECT 1"), Variant(""), Variant("")});
    Variant data = Variant::bytes(packet()), none, nul = Variant::null();
    std::vector<uint8_t> frames = {7}; // chunk-size byte
    // The four arguments include a default-constructed variant and an explicit null, so both
    // shapes are seeded.
    auto req = frameOf(encodeRequest("{6B1F3A52-9C4E-4D7A-8E21-3F5C7B9D0A14}", "GetDataSet", {&info, &params, &none, &nul}));
    frames.insert(frames.end(), req.begin(), req.end());
    // The reply carries the packet's bytes as one value next to a 64-bit integer.
    auto rep = encodeReplyFrame(Reply{true, "", {info, params, data, Variant(int64_t(3))}});
    frames.insert(frames.end(), rep.begin(), rep.end());
    // The leading byte, the request frame and the reply frame are concatenated into one seed.
    write(dir + "/fuzz_frame/calls", frames);
    write(dir + "/fuzz_packet/packet", packet());

    // The statements cover trailing blanks, an N'' literal with non-ASCII text, the DB..table
    // form, bracketed names, a nested subquery, TOP (2), a line comment and a semicolon.
    const char *sql[] = {
        "SELECT TOP 10 MH001,MH002 FROM DEMO.dbo.PALMH WHERE MH002 LIKE N'%王%' ORDER BY MH001  ",
        "SELECT ML003,MA001,MA002,MA011 FROM DEMO..CMSML LEFT JOIN DEMO..CMSMA ON 1=1",
        "SELECT ISNULL((SELECT MJ005 FROM DEMO.dbo.PALMJ WHERE MJ001=MH001 AND MJ007<>'V'),0) AS II FROM DEMO.dbo.PALMH"
        " LEFT JOIN DEMO.dbo.ADMMA A ON A.MA001=MH013 WHERE x IN (SELECT DISTINCT TOP (2) y FROM [DEMO].[dbo].[T]) -- c\n;",
    };
    int n = 0;
    for (const char *s : sql) {
        std::string text(s);
        // The files are named sql0, sql1 and sql2, in array order.
        write(dir + "/fuzz_sql/sql" + std::to_string(n++), std::vector<uint8_t>(text.begin(), text.end()));
    }
    return 0;
}
