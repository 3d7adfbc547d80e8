// The rewriting of SQL texts that name fields and variables between "<<" and ">>".
#include "net/odbc/SqlStatementText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One table, Customers (2), with the field City (3).
bool Resolve(const std::string& table, const std::string& field, int16_t& t, int16_t& f)
{
    // Answering false is how an unknown name is reported; the two numbers are then left untouched.
    if (table != "Customers" || field != "City")
        return false;
    t = 2;
    f = 3;
    return true;
}

// A reference as "scope:name" (0 local, 1 process, 2 interprocess) or "[t]f".
std::string Describe(const SqlReference& r)
{
    if (r.kind == kSqlReferenceField)
        return "[" + std::to_string(r.table) + "]" + std::to_string(r.field);
    // The scope mark is not part of the name: <<$m>> gives "0:m" and <<<>gCount>> gives
    // "2:gCount".
    return std::to_string(r.scope) + ":" + r.Name();
}

TEST(SqlStatementText, ReferencesOutsideLiteralsBecomeMarkersInOrder)
{
    // Quoted literals are copied untouched, and a doubled quote does not end one, so 'a''<<v>>''b'
    // holds no reference. Names are cut to 31 characters, as the case with 40 shows.
    struct Case {
        std::string source;
        std::string result;
        std::vector<std::string> references;
    } cases[] = {
        { "SELECT name FROM t WHERE id = <<vID>>", "SELECT name FROM t WHERE id = ?", { "1:vID" } },
        { "UPDATE t SET a = 'x<<y>>'", "UPDATE t SET a = 'x<<y>>'", {} },
        { "SELECT * FROM t WHERE n = 'it''s' AND m = <<$m>>", "SELECT * FROM t WHERE n = 'it''s' AND m = ?",
          { "0:m" } },
        { "SELECT * FROM t WHERE n = 'a''<<v>>''b'", "SELECT * FROM t WHERE n = 'a''<<v>>''b'", {} },
        { "SELECT * FROM t WHERE c = <<[Customers]City>>", "SELECT * FROM t WHERE c = ?", { "[2]3" } },
        { "WHERE a = <<va>> AND b = <<vb>>", "WHERE a = ? AND b = ?", { "1:va", "1:vb" } },
        { "<<<>gCount>> + 1", "? + 1", { "2:gCount" } },
        { "SELECT 'a', <<v1>>, 'b', <<$v2>>", "SELECT 'a', ?, 'b', ?", { "1:v1", "0:v2" } },
        { "SELECT 1 << 2", "SELECT 1 << 2", {} },               // no closing ">>"
        { "SELECT <<v '>>'", "SELECT <<v '>>'", {} },            // the closing ">>" lies in a literal
        { "SELECT 8 >> 1, <<v>>", "SELECT 8 >> 1, ?", { "1:v" } }, // ">>" before "<<" closes nothing
        { "SELECT <<" + std::string(40, 'x') + ">>", "SELECT ?", { "1:" + std::string(31, 'x') } },
        { "SELECT 1", "SELECT 1", {} },
    };
    for (const Case& c : cases) {
        SqlStatementText text(c.source);
        ASSERT_TRUE(text.ParseSqlText(Resolve)) << c.source;
        EXPECT_EQ(c.result, text.ResultText()) << c.source;
        std::vector<std::string> refs;
        // Sets the walk back to the start; NextReference then gives the references in text order
        // and null after the last.
        text.FirstReference();
        while (const SqlReference* r = text.NextReference()) {
            // Each reference found in a text gets direction 1, whether it names a field or a
            // variable.
            EXPECT_EQ(1, r->direction);
            refs.push_back(Describe(*r));
        }
        EXPECT_EQ(c.references, refs) << c.source;
    }
}

TEST(SqlStatementText, AnUnknownTableOrFieldFailsTheWholeText)
{
    // In the third text <<v>> is valid on its own, yet the unknown field after it discards that
    // reference too. The last text never closes the table's bracket.
    for (const char* source : { "SELECT <<[Nope]City>>", "SELECT <<[Customers]Nope>>",
                                "SELECT <<v>>, <<[Customers]Street>>", "SELECT <<[Customers City>>" }) {
        SqlStatementText text(source);
        EXPECT_FALSE(text.ParseSqlText(Resolve)) << source;
        // A failed parse leaves no half-rewritten text behind that could be sent by mistake.
        EXPECT_EQ("", text.ResultText()) << source;
        EXPECT_EQ(0u, text.ReferenceCount()) << source;
    }
}

} // namespace
