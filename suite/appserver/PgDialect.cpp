// PgDialect.cpp — T-SQL to PostgreSQL (see PgDialect.hpp).
#include "PgDialect.hpp"

#include "SqlRewriter.hpp"

#include <set>
#include <vector>

namespace hwt::appserver {

namespace {

using Kind = SqlToken::Kind;

// Folds only the ASCII letters A to Z, by adding 32 to each; every other byte, UTF-8 included,
// passes through unchanged.
std::string lowerAscii(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Takes a quoted-name token, so `t` must not be empty. The closing character is ']' for '[' and
// otherwise the opening character itself. The first and last characters are dropped, and a doubled
// closing character inside is kept once: `[a]]b]` gives `a]b`, and `"x""y"` gives `x"y`.
std::string unquoteName(const std::string &t)
{
    char close = t.front() == '[' ? ']' : t.front();
    std::string out;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        out += t[i];
        if (t[i] == close) ++i;
    }
    return out;
}

} // namespace

// Wraps the name in double quotes and doubles each inner one, so `a"b` becomes `"a""b"`.
std::string quotePgIdent(const std::string &name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

const char *pgCompatSql()
{
    // SQL functions of one expression are inlined by the planner, so the
    // wrapper costs nothing at run time. The overloads give the result the
    // type of the first argument where the second one is of another kind
    // (text against a number literal), and the common type otherwise.
    return "CREATE SCHEMA IF NOT EXISTS hwt_compat;\n"
           "GRANT USAGE ON SCHEMA hwt_compat TO PUBLIC;\n"
           "CREATE OR REPLACE FUNCTION hwt_compat.isnull(text, text) RETURNS text"
           " LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT coalesce($1, $2)';\n"
           "CREATE OR REPLACE FUNCTION hwt_compat.isnull(bpchar, text) RETURNS bpchar"
           " LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT coalesce($1, $2::bpchar)';\n"
           "CREATE OR REPLACE FUNCTION hwt_compat.isnull(text, anynonarray) RETURNS text"
           " LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT coalesce($1, $2::text)';\n"
           "CREATE OR REPLACE FUNCTION hwt_compat.isnull(bpchar, anynonarray) RETURNS bpchar"
           " LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT coalesce($1, $2::text::bpchar)';\n"
           "CREATE OR REPLACE FUNCTION hwt_compat.isnull(anycompatible, anycompatible) RETURNS anycompatible"
           " LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT coalesce($1, $2)';\n";
}

PgStatement rewriteForPostgres(const std::string &tsql, const std::map<std::string, std::string> &schemas)
{
    std::map<std::string, std::string> names;
    // Each schema is quoted once here, under the same database key the caller used (upper case,
    // per the header).
    for (const auto &[db, schema] : schemas) names[db] = quotePgIdent(schema);
    SqlRewriter rw(tsql);
    // The shared rewrites run first, with the ISNULL target set to the helper in the compat
    // schema. Everything below works on their output.
    const std::string common = rw.rewrite(SqlDialect{std::string(kPgCompatSchema) + ".isnull", false}, names);

    PgStatement out;
    // The rewritten text is tokenized again. `after[i]` collects text to append after token i, so
    // insertions never shift token indices.
    std::vector<SqlToken> t = tokenizeSql(common);
    std::vector<std::string> after(t.size());
    // `sig` indexes only the tokens that are neither space nor comment. This lets neighbours such
    // as AS or ORDER BY be found across whitespace.
    std::vector<size_t> sig;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].kind != Kind::Space && t[i].kind != Kind::Comment) sig.push_back(i);
    std::vector<int> depth(sig.size());
    // `depth` is the parenthesis nesting at each significant token. A ")" gets the depth of its
    // "(", and an unmatched ")" stays at 0. For `f ( a )` the depths are 0, 0, 1, 0.
    for (size_t k = 0, d = 0; k < sig.size(); ++k) {
        if (t[sig[k]].text == ")" && d > 0) --d;
        depth[k] = static_cast<int>(d);
        if (t[sig[k]].text == "(") ++d;
    }
    // Gives the upper-cased text of a Word token, and empty for any other kind or past the end, so
    // lookahead at k + 1 is always allowed.
    auto word = [&](size_t k) { return k < sig.size() && t[sig[k]].kind == Kind::Word ? upperAscii(t[sig[k]].text) : std::string(); };

    for (size_t k = 0; k < sig.size(); ++k) {
        SqlToken &tok = t[sig[k]];
        if (tok.kind == Kind::QuotedName) {
            std::string name = unquoteName(tok.text);
            // An alias is recorded only right after AS, keyed by its lower-case form and mapped to
            // the spelling as written.
            if (k > 0 && word(k - 1) == "AS") out.aliases[lowerAscii(name)] = name;
            tok.text = quotePgIdent(lowerAscii(name));
            continue;
        }
        if (tok.kind == Kind::Word && k > 0 && word(k - 1) == "AS") out.aliases[lowerAscii(tok.text)] = tok.text;
        // Only the pair ORDER BY goes on to the NULLS handling below.
        if (word(k) != "ORDER" || word(k + 1) != "BY") continue;

        // The items of this ORDER BY, up to the end of its select.
        static const std::set<std::string> ends = {"LIMIT", "OFFSET", "FETCH", "FOR", "UNION", "EXCEPT",
                                                   "INTERSECT", "ROWS", "RANGE", "GROUPS"};
        // The items of this ORDER BY are the tokens at its own depth; deeper tokens belong to
        // calls or sub-selects inside an item.
        const int d = depth[k];
        size_t last = 0;
        bool any = false, hasNulls = false;
        std::string lastWord;
        // Appends the NULLS clause after the last token of the item, unless the item already has
        // one. `ORDER BY a DESC, b` becomes `a DESC NULLS LAST, b NULLS FIRST`.
        auto closeItem = [&] {
            if (any && !hasNulls) after[sig[last]] += lastWord == "DESC" ? " NULLS LAST" : " NULLS FIRST";
            any = hasNulls = false;
            lastWord.clear();
        };
        size_t q = k + 2;
        for (; q < sig.size(); ++q) {
            // The list ends where the depth falls below d, that is at the ")" closing an enclosing
            // sub-select, or at ";".
            if (depth[q] < d || t[sig[q]].text == ";") break;
            if (depth[q] == d && ends.count(word(q))) break;
            if (depth[q] == d && t[sig[q]].text == ",") {
                closeItem();
                continue;
            }
            any = true;
            last = q;
            // Only tokens at depth d set `lastWord`, so a DESC inside a call's parentheses does
            // not count. An item ending in ")" gets NULLS FIRST.
            if (depth[q] == d) {
                lastWord = word(q);
                if (lastWord == "NULLS") hasNulls = true;
            }
        }
        closeItem();
        // Skips only BY, not the whole list, so quoted names and aliases inside the ORDER BY are
        // still rewritten by the outer loop.
        k = k + 1;
    }

    for (size_t i = 0; i < t.size(); ++i) {
        out.sql += t[i].text;
        out.sql += after[i];
    }
    return out;
}

} // namespace hwt::appserver
