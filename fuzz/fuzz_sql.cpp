// The server's SQL tokenizer and T-SQL rewrites on arbitrary text.
#include "SqlRewriter.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace hwt::appserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Constructed with an explicit length, so zero bytes and bytes that are not valid UTF-8 reach
    // the tokenizer unchanged.
    std::string sql(reinterpret_cast<const char *>(data), size);
    try {
        SqlRewriter rw(sql);
        std::map<std::string, std::string> names;
        // Each database name found in the text is mapped to "D", keyed by its upperAscii form, so
        // both rewrites see names to replace.
        for (const std::string &db : rw.databases()) names[upperAscii(db)] = "D";
        rw.rewrite(SqlDialect{}, names);
        rw.rewrite(SqlDialect{"COALESCE", false}, names);
    } catch (const SqlRewriteError &) {
    }
    // Sits outside the try, so it also runs on input whose rewrite threw SqlRewriteError.
    onlyBlanksAndComments(sql);
    return 0;
}
