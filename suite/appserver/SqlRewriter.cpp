// SqlRewriter.cpp — tokenizer and T-SQL rewrites (see SqlRewriter.hpp).
//
// Rewrites are recorded as edits on tokens (replace, delete, text before or
// after) and applied in one pass at the end, so the positions found by one
// rule stay valid while the others are searched.
#include "SqlRewriter.hpp"

#include <algorithm>

namespace hwt::appserver {

namespace {

using Kind = SqlToken::Kind;

// '@' and '#' start words, so "@p" and "#t" stay one token. Bytes of 0x80 and above stay inside
// words, so UTF-8 names remain whole; '$' and digits may follow the first character.
bool isWordStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@' || c == '#' || c >= 0x80; }
bool isWordChar(unsigned char c) { return isWordStart(c) || (c >= '0' && c <= '9') || c == '$'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Any of these directly followed by '(' inside a sub-select's list stops the hwt_single wrap.
const std::set<std::string> &aggregateNames()
{
    static const std::set<std::string> names = {"COUNT", "SUM", "MIN", "MAX", "AVG", "TOTAL", "GROUP_CONCAT", "STRING_AGG", "HWT_SINGLE"};
    return names;
}

// "[a]]b]" gives a]b and "x""y" (with its enclosing quotes) gives x"y; other kinds of token are
// returned unchanged.
std::string unquote(const SqlToken &t)
{
    if (t.kind != Kind::QuotedName) return t.text;
    char close = t.text.front() == '[' ? ']' : t.text.front();
    std::string out;
    for (size_t i = 1; i + 1 < t.text.size(); ++i) {
        out += t.text[i];
        if (t.text[i] == close) ++i; // doubled closing character
    }
    return out;
}

} // namespace

std::string upperAscii(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Every byte lands in exactly one token and i always advances, so joining the token texts gives
// back sql exactly. rewrite() relies on this.
std::vector<SqlToken> tokenizeSql(const std::string &sql)
{
    std::vector<SqlToken> out;
    const size_t n = sql.size();
    size_t i = 0;
    auto push = [&](Kind k, size_t from) { out.push_back(SqlToken{k, sql.substr(from, i - from)}); };
    auto lastSignificant = [&]() -> const SqlToken * {
        for (auto it = out.rbegin(); it != out.rend(); ++it)
            if (it->kind != Kind::Space && it->kind != Kind::Comment) return &*it;
        return nullptr;
    };
    while (i < n) {
        size_t from = i;
        unsigned char c = static_cast<unsigned char>(sql[i]);
        // Every byte up to ' ' (control characters included) counts as blank, and a run of them is
        // one token.
        if (c <= ' ') {
            while (i < n && static_cast<unsigned char>(sql[i]) <= ' ') ++i;
            push(Kind::Space, from);
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
            // A line comment stops before its '\n', which then becomes a Space token.
            push(Kind::Comment, from);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t end = sql.find("*/", i + 2);
            if (end == std::string::npos) throw SqlRewriteError("The statement has a comment that is not closed");
            i = end + 2;
            push(Kind::Comment, from);
        } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && sql[i + 1] == '\'')) {
            i += c == '\'' ? 1 : 2;
            for (;;) {
                if (i >= n) throw SqlRewriteError("The statement has a text literal that is not closed");
                if (sql[i] == '\'') {
                    if (i + 1 < n && sql[i + 1] == '\'') { i += 2; continue; }
                    ++i;
                    break;
                }
                ++i;
            }
            push(Kind::String, from);
        } else if (c == '[' || c == '"' || c == '`') {
            char close = c == '[' ? ']' : static_cast<char>(c);
            ++i;
            for (;;) {
                if (i >= n) throw SqlRewriteError("The statement has a quoted name that is not closed");
                if (sql[i] == close) {
                    if (i + 1 < n && sql[i + 1] == close) { i += 2; continue; }
                    ++i;
                    break;
                }
                ++i;
            }
            push(Kind::QuotedName, from);
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(static_cast<unsigned char>(sql[i + 1])) &&
                                  !(lastSignificant() && (lastSignificant()->kind == Kind::Word ||
                                                          lastSignificant()->kind == Kind::QuotedName ||
                                                          lastSignificant()->text == ")")))) {
            while (i < n && isDigit(static_cast<unsigned char>(sql[i]))) ++i;
            // "1e5" is one Number, but in "1e" the exponent has no digits, so it is Number "1" and
            // Word "e". A '.' right after a name or ')', as in "a.5", is punctuation and not the
            // start of a number.
            if (i < n && sql[i] == '.') {
                ++i;
                while (i < n && isDigit(static_cast<unsigned char>(sql[i]))) ++i;
            }
            if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
                size_t j = i + 1;
                if (j < n && (sql[j] == '+' || sql[j] == '-')) ++j;
                if (j < n && isDigit(static_cast<unsigned char>(sql[j]))) {
                    i = j;
                    while (i < n && isDigit(static_cast<unsigned char>(sql[i]))) ++i;
                }
            }
            push(Kind::Number, from);
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(static_cast<unsigned char>(sql[i]))) ++i;
            push(Kind::Word, from);
        } else {
            // Only these pairs join into one token; any other byte is a one-character Punct token.
            static const char *two[] = {"<>", "<=", ">=", "!=", "||", "==", "::", "!<", "!>"};
            i += 1;
            for (const char *t : two)
                if (from + 1 < n && sql[from] == t[0] && sql[from + 1] == t[1]) { i = from + 2; break; }
            push(Kind::Punct, from);
        }
    }
    return out;
}

bool onlyBlanksAndComments(const std::string &sql)
{
    std::vector<SqlToken> tokens;
    try {
        tokens = tokenizeSql(sql);
    } catch (const SqlRewriteError &) {
        // Blank here means made only of blanks, comments and ';' tokens.
        return false; // an unterminated literal is not blank
    }
    for (const SqlToken &t : tokens)
        if (t.kind != Kind::Space && t.kind != Kind::Comment && t.text != ";") return false;
    return true;
}

// Example: "SELECT 1; ;" is accepted, while "SELECT 1; SELECT 2" throws.
SqlRewriter::SqlRewriter(const std::string &sql) : tokens_(tokenizeSql(sql))
{
    // Everything after the first ';' must be blank.
    bool ended = false;
    for (SqlToken &t : tokens_) {
        if (t.kind == Kind::Space || t.kind == Kind::Comment) continue;
        if (ended && t.text != ";") throw SqlRewriteError("Only one statement per call is allowed");
        if (t.text == ";") ended = true;
    }
    // Collects the first part of each three-part name, either DB..T or DB.S.T, unquoted and in its
    // written case. A two-part S.T adds nothing.
    for (size_t i = 0; i + 4 < tokens_.size() + 0; ++i) {
        const SqlToken &a = tokens_[i];
        if (a.kind != Kind::Word && a.kind != Kind::QuotedName) continue;
        if (tokens_[i + 1].text != ".") continue;
        if (tokens_[i + 2].text == "." && (tokens_[i + 3].kind == Kind::Word || tokens_[i + 3].kind == Kind::QuotedName)) {
            databases_.insert(unquote(a));
        } else if ((tokens_[i + 2].kind == Kind::Word || tokens_[i + 2].kind == Kind::QuotedName) &&
                   tokens_[i + 3].text == "." &&
                   (tokens_[i + 4].kind == Kind::Word || tokens_[i + 4].kind == Kind::QuotedName)) {
            databases_.insert(unquote(a));
        }
    }
    // A three-part name at the very end ("DB..T" needs four tokens).
    for (size_t i = tokens_.size() >= 4 ? tokens_.size() - 4 : 0; i + 3 < tokens_.size(); ++i) {
        const SqlToken &a = tokens_[i];
        if ((a.kind == Kind::Word || a.kind == Kind::QuotedName) && tokens_[i + 1].text == "." &&
            tokens_[i + 2].text == "." && (tokens_[i + 3].kind == Kind::Word || tokens_[i + 3].kind == Kind::QuotedName))
            databases_.insert(unquote(a));
    }
}

// names is looked up by upper-case database name. Each match puts its value in place of the
// database part and drops the middle part.
std::string SqlRewriter::rewrite(const SqlDialect &dialect, const std::map<std::string, std::string> &names) const
{
    const std::vector<SqlToken> &t = tokens_;
    const size_t n = t.size();
    struct Edit {
        bool drop = false;
        bool replaced = false;
        std::string replacement, before, after;
    };
    std::vector<Edit> edits(n);

    // Significant tokens and their nesting depth.
    std::vector<size_t> sig;
    // sig stops at the first ';', so the trailing blanks and ';' after it are copied unchanged.
    for (size_t i = 0; i < n; ++i) {
        if (t[i].kind == Kind::Space || t[i].kind == Kind::Comment) continue;
        if (t[i].text == ";") break;
        sig.push_back(i);
    }
    // ')' lowers the depth before it is recorded and '(' raises it after, so both parentheses
    // share the depth of their surroundings. Example: in "f(a)", f, ( and ) are 0 and a is 1.
    std::vector<int> depth(sig.size());
    {
        int d = 0;
        for (size_t k = 0; k < sig.size(); ++k) {
            if (t[sig[k]].text == ")") --d;
            depth[k] = d;
            if (t[sig[k]].text == "(") ++d;
        }
    }
    // These return empty past the end, so the lookahead below needs no bounds checks.
    auto word = [&](size_t k) { return k < sig.size() && t[sig[k]].kind == Kind::Word ? upperAscii(t[sig[k]].text) : std::string(); };
    auto text = [&](size_t k) { return k < sig.size() ? t[sig[k]].text : std::string(); };
    auto isName = [&](size_t i) { return i < n && (t[i].kind == Kind::Word || t[i].kind == Kind::QuotedName); };

    // Three-part names; adjacency in the raw stream, as the names are written.
    for (size_t i = 0; i < n; ++i) {
        // Names are matched on raw neighbours, so "DB . . T" with blanks is not a three-part name.
        if (!isName(i) || i + 3 >= n || t[i + 1].text != ".") continue;
        size_t table = 0, last = 0;
        if (t[i + 2].text == "." && isName(i + 3)) {
            table = i + 3;
            last = i + 3;
        } else if (isName(i + 2) && i + 4 < n && t[i + 3].text == "." && isName(i + 4)) {
            table = i + 4;
            last = i + 4;
        } else {
            continue;
        }
        std::string db = unquote(t[i]);
        auto it = names.find(upperAscii(db));
        // The lookup is upper-case, so demo..T finds DEMO.
        if (it == names.end()) throw SqlRewriteError("The company database \"" + db + "\" is not served here");
        edits[i].replaced = true;
        edits[i].replacement = it->second;
        // Drops from the second part up to the table. Example: with DEMO mapped to demo,
        // DEMO.dbo.CUST gives demo.CUST and DEMO..CUST gives demo.CUST.
        for (size_t j = i + 2; j < table; ++j) edits[j].drop = true;
        i = last;
    }

    // Matching parentheses, by significant index.
    std::vector<size_t> closing(sig.size(), sig.size());
    {
        std::vector<size_t> open;
        // An unmatched '(' keeps sig.size() as its closing index; a stray ')' is ignored.
        for (size_t k = 0; k < sig.size(); ++k) {
            if (t[sig[k]].text == "(") open.push_back(k);
            else if (t[sig[k]].text == ")" && !open.empty()) { closing[open.back()] = k; open.pop_back(); }
        }
    }
    // The three-part table name starting at significant index q, if any.
    auto tableAt = [&](size_t q, std::string &db, std::string &table) {
        if (q >= sig.size()) return false;
        size_t i = sig[q];
        if (!isName(i) || i + 3 >= n || t[i + 1].text != ".") return false;
        if (t[i + 2].text == "." && isName(i + 3)) table = upperAscii(unquote(t[i + 3]));
        else if (isName(i + 2) && i + 4 < n && t[i + 3].text == "." && isName(i + 4)) table = upperAscii(unquote(t[i + 4]));
        else return false;
        db = upperAscii(unquote(t[i]));
        return true;
    };
    // Kind of `column` over the tables named in [from, to) at `atDepth`
    // (any depth when negative): known only when all that have it agree.
    auto kindIn = [&](const std::string &column, size_t from, size_t to, int atDepth) {
        ColumnKind kind = ColumnKind::Unknown;
        for (size_t q = from; q < to; ++q) {
            std::string db, table;
            // Example: a column that is Text in two tables gives Text, Text and Number gives
            // Unknown, and Unknown plus Text gives Text.
            if ((atDepth >= 0 && depth[q] != atDepth) || !tableAt(q, db, table)) continue;
            ColumnKind k = dialect.columnKind(db, table, column);
            if (k == ColumnKind::Unknown) continue;
            if (kind != ColumnKind::Unknown && kind != k) return ColumnKind::Unknown;
            kind = k;
        }
        return kind;
    };
    // ISNULL( at significant index k: a text column (or a scalar sub-select
    // of one) as first argument makes the second one text.
    auto castSecondArgument = [&](size_t k) {
        // k is ISNULL and k+1 its '('. The first comma directly inside splits the arguments; with
        // no comma, or nothing after it, nothing is cast.
        const size_t open = k + 1, close = closing[open];
        if (close >= sig.size()) return;
        size_t comma = open + 1;
        while (comma < close && !(depth[comma] == depth[open] + 1 && text(comma) == ",")) ++comma;
        if (comma >= close || comma + 1 >= close) return;
        const size_t a = open + 1, aEnd = comma; // [a, aEnd)
        auto columnName = [&](size_t q, size_t end) -> std::string {
            // `name` or `qualifier.name`
            if (q + 1 == end && isName(sig[q])) return upperAscii(unquote(t[sig[q]]));
            if (q + 3 == end && text(q + 1) == "." && isName(sig[q]) && isName(sig[q + 2])) return upperAscii(unquote(t[sig[q + 2]]));
            return "";
        };
        ColumnKind kind = ColumnKind::Unknown;
        // The sub-select form applies only when the parentheses enclose the whole first argument.
        if (text(a) == "(" && closing[a] + 1 == aEnd && word(a + 1) == "SELECT") {
            // (SELECT column FROM ...): the column of the sub-select's own tables.
            size_t from = a + 2;
            while (from < aEnd && !(depth[from] == depth[a] + 1 && (word(from) == "FROM" || word(from) == "AS"))) ++from;
            std::string column = columnName(a + 2, from);
            // Only tables at the sub-select's own depth count, not those of selects nested deeper
            // inside it.
            if (!column.empty()) kind = kindIn(column, from, aEnd, depth[a] + 1);
        } else {
            std::string column = columnName(a, aEnd);
            // A plain column is looked up in every table of the statement, at any depth.
            if (!column.empty()) kind = kindIn(column, 0, sig.size(), -1);
        }
        if (kind != ColumnKind::Text) return;
        // Example: ISNULL(c.NAME, 0) with NAME a Text column gives the dialect's function with
        // (c.NAME, CAST(0 AS TEXT)).
        edits[sig[comma + 1]].before += "CAST(";
        edits[sig[close - 1]].after += " AS TEXT)";
    };

    for (size_t k = 0; k < sig.size(); ++k) {
        size_t i = sig[k];
        const SqlToken &tok = t[i];
        if (tok.kind == Kind::String && (tok.text[0] == 'N' || tok.text[0] == 'n')) {
            edits[i].replaced = true;
            // N'abc' becomes 'abc'.
            edits[i].replacement = tok.text.substr(1);
            continue;
        }
        if (tok.kind != Kind::Word) continue;
        std::string w = upperAscii(tok.text);
        // These become functions only when directly followed by '('; a column named LEN is left
        // alone.
        if (text(k + 1) == "(") {
            if (w == "ISNULL") {
                edits[i].replaced = true;
                edits[i].replacement = dialect.isnullFunction;
                // The cast is attempted only when the dialect supplies columnKind.
                if (dialect.columnKind) castSecondArgument(k);
            } else if (w == "LEN") { edits[i].replaced = true; edits[i].replacement = "LENGTH"; }
            continue;
        }
        if (w != "SELECT") continue;

        // TOP n / TOP (n) after SELECT [DISTINCT|ALL].
        size_t p = k + 1;
        if (word(p) == "DISTINCT" || word(p) == "ALL") ++p;
        if (word(p) != "TOP") continue;
        size_t topK = p;
        std::string count;
        size_t endK;
        // "TOP 10" and "TOP (10)" are accepted, while "TOP @n" throws. 927 also rejects "1.5" and
        // "1e3", which the tokenizer reads as one Number.
        if (p + 1 < sig.size() && t[sig[p + 1]].kind == Kind::Number) {
            count = text(p + 1);
            endK = p + 1;
        } else if (text(p + 1) == "(" && p + 2 < sig.size() && t[sig[p + 2]].kind == Kind::Number && text(p + 3) == ")") {
            count = text(p + 2);
            endK = p + 3;
        } else {
            throw SqlRewriteError("TOP must be followed by a whole number");
        }
        if (count.find_first_not_of("0123456789") != std::string::npos)
            throw SqlRewriteError("TOP must be followed by a whole number");
        if (word(endK + 1) == "PERCENT" || (word(endK + 1) == "WITH" && word(endK + 2) == "TIES"))
            throw SqlRewriteError("TOP ... PERCENT and TOP ... WITH TIES are not supported");
        // Dropping the Space after each dropped token keeps "SELECT TOP 5 a" from leaving double
        // blanks.
        for (size_t q = topK; q <= endK; ++q) {
            edits[sig[q]].drop = true;
            if (sig[q] + 1 < n && t[sig[q] + 1].kind == Kind::Space) edits[sig[q] + 1].drop = true;
        }
        int d = depth[k];
        size_t q = endK + 1;
        // The select ends at the first token of lower depth, which is the ')' of a sub-select.
        // Example: "(SELECT TOP 1 x FROM t)" gives "(SELECT x FROM t LIMIT 1 )"; at top level
        // LIMIT goes after the last token, before any ';'.
        for (; q < sig.size(); ++q) {
            if (depth[q] < d) break;
            if (depth[q] == d && (word(q) == "UNION" || word(q) == "EXCEPT" || word(q) == "INTERSECT"))
                throw SqlRewriteError("TOP in a select joined by UNION, EXCEPT or INTERSECT is not supported");
        }
        if (q < sig.size()) edits[sig[q]].before += " LIMIT " + count + " ";
        else if (!sig.empty()) edits[sig.back()].after += " LIMIT " + count;
    }

    // Example: "(SELECT name FROM t WHERE id = 1)" used as a value gets hwt_single(name) as its
    // select list.
    if (dialect.wrapScalarSubqueries) {
        // Clause keyword most recently seen at each depth: a comma directly
        // inside a FROM list introduces a table, not a value.
        std::vector<std::string> clause(1);
        for (size_t k = 0; k < sig.size(); ++k) {
            std::string w = word(k);
            size_t d = static_cast<size_t>(std::max(depth[k], 0));
            if (clause.size() <= d + 1) clause.resize(d + 2);
            if (w == "SELECT" || w == "FROM" || w == "WHERE" || w == "GROUP" || w == "HAVING" || w == "ORDER" ||
                w == "ON" || w == "LIMIT" || w == "SET" || w == "VALUES")
                clause[d] = w;
            else if (w == "JOIN")
                clause[d] = "FROM";
            if (text(k) != "(" || word(k + 1) != "SELECT") continue;
            // Clearing the inner depth keeps a keyword left from an earlier sub-select at that
            // depth from applying to this one.
            clause[d + 1].clear();
            if (k == 0) continue;
            std::string prev = word(k - 1);
            static const std::set<std::string> notScalar = {"IN", "EXISTS", "FROM", "JOIN", "ANY", "ALL", "SOME",
                                                            "UNION", "EXCEPT", "INTERSECT", "AS", "APPLY"};
            // After these words the sub-select is a set or a table, not a single value.
            if (notScalar.count(prev)) continue;
            // Example: in "FROM a, (SELECT ...) x" the comma adds a derived table.
            if (text(k - 1) == "," && clause[d] == "FROM") continue;

            // Inside the sub-select, at its own depth.
            int inner = depth[k] + 1;
            size_t s = k + 1;
            size_t exprStart = s + 1;
            bool wrap = true;
            if (word(exprStart) == "DISTINCT" || word(exprStart) == "ALL" || word(exprStart) == "TOP") wrap = false;
            size_t exprEnd = 0; // last token of the expression
            size_t q = exprStart;
            bool inList = true;
            // The scan ends at the sub-select's own ')', whose depth is inner - 1.
            for (; q < sig.size() && depth[q] >= inner; ++q) {
                std::string w2 = word(q);
                if (inList) {
                    // The list ends at FROM or at an alias AS, and exprEnd is then the last token
                    // before it.
                    if (depth[q] == inner && (w2 == "FROM" || w2 == "AS")) {
                        inList = false;
                        continue;
                    }
                    if (depth[q] == inner && text(q) == ",") wrap = false;
                    if (text(q) == "*") wrap = false;
                    if (!w2.empty() && text(q + 1) == "(" && aggregateNames().count(w2)) wrap = false;
                    exprEnd = q;
                } else if (depth[q] == inner && (w2 == "GROUP" || w2 == "ORDER" || w2 == "LIMIT" || w2 == "HAVING" ||
                                                 w2 == "UNION" || w2 == "EXCEPT" || w2 == "INTERSECT" || w2 == "WINDOW")) {
                    wrap = false;
                }
            }
            // exprEnd stays 0 for an empty list, which fails this check.
            if (!wrap || exprEnd < exprStart) continue;
            edits[sig[exprStart]].before += "hwt_single(";
            // The ')' is put before text that earlier rules appended to the same token, so that
            // text stays outside hwt_single.
            edits[sig[exprEnd]].after = ")" + edits[sig[exprEnd]].after;
        }
    }

    std::string out;
    for (size_t i = 0; i < n; ++i) {
        const Edit &e = edits[i];
        out += e.before;
        // A dropped token still emits its before and after text.
        if (!e.drop) out += e.replaced ? e.replacement : t[i].text;
        out += e.after;
    }
    return out;
}

} // namespace hwt::appserver
