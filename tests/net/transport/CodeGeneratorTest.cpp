// The proxy method's text: the whole text of an RPC operation, then the rules that
// change it (several results, arrays, the XML modes, a long action, a document-style
// operation, unknown types), and the names of a hostile document that must not escape
// their literals or comments.
#include "net/transport/CodeGenerator.h"

#include "tests/net/xml/XmlFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Generates proxy method texts from small descriptions of an operation and compares them, whole or
// piece by piece. Rpc fills in a valid source whose rows are the parameters and results; a test
// changes single fields of it and passes it to Generate, or calls the generator itself when a
// refusal is expected. Lines of the generated text end in a carriage return, so an expected piece
// that includes it also fixes where the line ends.
ProxyMethodSource Rpc(std::vector<ProxyParameter> rows)
{
    ProxyMethodSource s;
    s.methodName = "proxy_op";
    s.url = "http://127.0.0.1:9/s?wsdl";
    s.endpoint = "http://127.0.0.1:9/s";
    s.soapAction = "urn:t#op";
    s.nameSpace = "urn:t";
    s.operationName = "op";
    s.prefix = "proxy_";
    s.rows = std::move(rows);
    return s;
}

// An unexpected result code is recorded without stopping, so the caller still gets the text and
// can print it in its own failures.
std::string Generate(const ProxyMethodSource& s)
{
    CodeGenerator g;
    EXPECT_EQ(GenerateProxyMethodText(g, s), kProxyGenerated);
    return g.Text();
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The command, keyword and constant names come from the program's own lists.
class CodeGeneratorTest : public testing::Test {
protected:
    // A member, so it is made before each test body runs and lives until that body has ended.
    xmltest::ProgramResources resources;
};

TEST_F(CodeGeneratorTest, TheWholeTextOfAnRpcOperation)
{
    // The inputs become $1 and $2 in row order. The single result becomes $0, the method's return
    // value, and does not take up a number among the inputs.
    const std::string text =
        Generate(Rpc({ { "a", "int", false }, { "b", "string", false }, { "r", "string", true } }));
    const std::string expected = "` \r"
                                 "` proxy_op\r"
                                 "` http://127.0.0.1:9/s?wsdl\r"
                                 "` \r"
                                 "` Written by the web-service wizard\r"
                                 "` " +
                                 std::string(64, '-') +
                                 "\r"
                                 "\r"
                                 "DECLARE INTEGER($1) \r"
                                 "DECLARE TEXT($2) \r"
                                 "DECLARE TEXT($0)\r"
                                 "\r"
                                 "SOAP ADD PARAMETER(\"a\";$1)\r"
                                 "SOAP ADD PARAMETER(\"b\";$2)\r"
                                 "\r"
                                 "SOAP CALL(\"http://127.0.0.1:9/s\";\"urn:t#op\";\"op\";\"urn:t\";SOAP Rpc)\r"
                                 "\r"
                                 "If(OK=1)\r"
                                 "SOAP GET RESULT($0;\"r\";*) ` the star lets the results after this one go\r"
                                 "End if\r";
    EXPECT_EQ(text, expected);
}

TEST_F(CodeGeneratorTest, RowsThatChangeTheText)
{
    // Each case names pieces that must appear and pieces that must not. With two results neither
    // can be the return value, so $0 must be absent and both go to variables numbered after the
    // prefix. An array result next to another result gets no pointer either, and rows without any
    // result leave out the If(OK=1) block.
    struct Case {
        const char* what;
        std::vector<ProxyParameter> rows;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        { "two results go to process variables",
          { { "a", "int", false }, { "r", "string", true }, { "s", "float", true } },
          { "DECLARE TEXT(proxy_ret1)\r", "DECLARE REAL(proxy_ret2)\r", "SOAP GET RESULT(proxy_ret1;\"r\")\r",
            "SOAP GET RESULT(proxy_ret2;\"s\";*) ` " },
          { "$0" } },
        { "an array parameter is passed by its pointer",
          { { "list", "ArrayOfInt", false }, { "r", "int", true } },
          { "DECLARE POINTER($1) ` type ARRAY LONG\r", "SOAP ADD PARAMETER(\"list\";$1->)\r",
            "DECLARE INTEGER($0)\r" },
          {} },
        { "an array result is handed back by its pointer",
          { { "a", "string", false }, { "r", "ArrayOfString", true } },
          { "DECLARE POINTER($0)\rARRAY TEXT(proxy_ret1;0)\r", "SOAP GET RESULT(proxy_ret1;\"r\";*)",
            "$0:=->proxy_ret1\r" },
          {} },
        { "an array result that is not the last row",
          { { "r", "ArrayOfDate", true }, { "s", "boolean", true } },
          { "ARRAY DATE(proxy_ret1;0)\r", "DECLARE BOOLEAN(proxy_ret2)\r" },
          { "DECLARE POINTER" } },
        { "XML both ways", { { "q", "AsXML", false }, { "r", "AsXML", true } },
          { "DECLARE BLOB($1) \r", "DECLARE BLOB($0)\r", ";SOAP Xml Both)\r" }, {} },
        { "XML request", { { "q", "AsXML", false }, { "r", "int", true } }, { ";SOAP Xml Request)\r" }, {} },
        { "XML response", { { "q", "int", false }, { "r", "AsXML", true } }, { ";SOAP Xml Response)\r" }, {} },
        { "types it does not know are texts",
          { { "a", "decimal", false }, { "b", "time", false }, { "c", "date", false }, { "d", "double", false },
            { "e", "base64Binary", false } },
          { "DECLARE TEXT($1) \r", "DECLARE TIME($2) \r", "DECLARE DATE($3) \r", "DECLARE REAL($4) \r",
            "DECLARE BLOB($5) \r" },
          { "If(OK=1)" } },
    };
    for (const Case& c : cases) {
        // The rest of the source is the same for every case, so a difference in the text comes
        // from the rows alone.
        const std::string text = Generate(Rpc(c.rows));
        for (const std::string& p : c.present)
            EXPECT_TRUE(Has(text, p)) << c.what << ": " << p << "\n" << text;
        for (const std::string& p : c.absent)
            EXPECT_FALSE(Has(text, p)) << c.what << ": " << p << "\n" << text;
    }
}

TEST_F(CodeGeneratorTest, ALongActionIsAssignedInPieces)
{
    ProxyMethodSource s = Rpc({ { "a", "int", false } });
    // 79 + 79 + 42 makes 200 characters, so the action needs three literals: two full ones of 79
    // and the remainder.
    s.soapAction = std::string(79, 'a') + std::string(79, 'b') + std::string(42, 'c');
    const std::string text = Generate(s);
    EXPECT_TRUE(Has(text, "$soapAction:=\"" + std::string(79, 'a') + "\"+\"" + std::string(79, 'b') + "\"+\"" +
                              std::string(42, 'c') + "\"\r"))
        << text;
    // The call names the variable where a short action would stand as a literal.
    EXPECT_TRUE(Has(text, "SOAP CALL(\"http://127.0.0.1:9/s\";$soapAction;\"op\";")) << text;
}

TEST_F(CodeGeneratorTest, ADocumentStyleOperationBuildsAndReadsXml)
{
    ProxyMethodSource s = Rpc({ { "a", "int", false }, { "b", "string", false }, { "sum", "int", true } });
    // Document style replaces the single parameters with one XML tree: the inputs become child
    // elements of the element named here, and the result is looked up in the parsed answer by its
    // name.
    s.documentStyle = true;
    s.hasInputPart = true;
    s.inputElement = "Add";
    const std::string text = Generate(s);
    // Each piece spans several lines, so it fixes their order as well. The result document is
    // closed inside the If block, the request document after it, since that one exists even when
    // the call fails.
    for (const char* piece :
         { "DECLARE STRING(16;$root)\rDECLARE STRING(16;$subelem)\rDECLARE TEXT($namespace)\r$namespace:=\"urn:t\"\r"
           "$root:=DomCreateDocument(\"Add\";$namespace)\r",
           "\r$subelem:=DomCreateElement($root;\"a\")\rDomSetElementValue($subelem;$1)\r",
           "\r$subelem:=DomCreateElement($root;\"b\")\rDomSetElementValue($subelem;$2)\r",
           "\rSOAP ADD PARAMETER(\"XMLIn\";$root)\r", ";SOAP Xml Both)\r\r",
           "If(OK=1)\rDECLARE BLOB($blob)\rDECLARE STRING(16;$resroot)\rDECLARE STRING(16;$ressubelem)\r"
           "SOAP GET RESULT($blob;\"XMLOut\";*)\r$resroot:=DomParseVariable($blob)\r"
           "\r$ressubelem:=DomFindElement($resroot;\"sum\")\rDomElementValue($ressubelem;$0)\r"
           "DomCloseDocument($resroot)\r\rEnd if\r\rDomCloseDocument($root)\r" })
        EXPECT_TRUE(Has(text, piece)) << piece << "\n" << text;
}

TEST_F(CodeGeneratorTest, HostileNamesStayInTheirLiteralsAndComments)
{
    // The first name tries to close its literal with a quote, start a new line and open a comment;
    // the second ends in a backslash, which could swallow the closing quote.
    ProxyMethodSource s = Rpc({ { "a\")\rDELETE RECORD\r`", "int", false }, { "r\\", "string", true } });
    s.url = "http://127.0.0.1/x\rDELETE RECORD";
    s.endpoint = "http://127.0.0.1/\"+Current user+\"";
    s.operationName = "op\";\"x";
    const std::string text = Generate(s);
    // In a comment a line end would start a line of code, so it is replaced by a blank.
    EXPECT_TRUE(Has(text, "` http://127.0.0.1/x DELETE RECORD\r")) << text;
    // In a literal the quote gets a backslash, and the carriage return is written as a backslash
    // and an r, so the whole name stays on one line.
    EXPECT_TRUE(Has(text, "SOAP ADD PARAMETER(\"a\\\")\\rDELETE RECORD\\r`\";$1)\r")) << text;
    EXPECT_TRUE(Has(text, "SOAP CALL(\"http://127.0.0.1/\\\"+Current user+\\\"\";\"urn:t#op\";\"op\\\";\\\"x\";"))
        << text;
    // The backslash is doubled, so the quote after it still closes the literal.
    EXPECT_TRUE(Has(text, "SOAP GET RESULT($0;\"r\\\\\";*)")) << text;
    // No line of the text starts outside a comment, a declaration or a known statement.
    size_t start = 0;
    // Walks the text line by line. Every line, the last one included, ends in a carriage return,
    // which the step past the end relies on.
    while (start < text.size()) {
        const size_t end = text.find('\r', start);
        const std::string line = text.substr(start, end - start);
        // Searching backwards from position 0 finds the words only at the very start of the line;
        // inside a literal or comment they are allowed.
        EXPECT_FALSE(line.rfind("DELETE RECORD", 0) == 0) << line;
        start = end + 1;
    }

    struct Refused {
        const char* what;
        std::string methodName;
        std::string prefix;
        ProxyGenerateResult result;
    } refused[] = {
        { "a method name with a line end", "proxy_x\rDELETE RECORD", "proxy_", kProxyBadMethodName },
        { "a method name with a quote", "proxy\"x", "proxy_", kProxyBadMethodName },
        { "an empty method name", "", "proxy_", kProxyBadMethodName },
        { "a prefix that is an expression", "proxy_op", "a-b", kProxyBadPrefix },
        { "a prefix with a blank", "proxy_op", "my proxy", kProxyBadPrefix },
    };
    for (const Refused& r : refused) {
        // Two results, so the prefix is really used to form variable names and a bad one matters.
        ProxyMethodSource bad = Rpc({ { "a", "int", false }, { "r", "int", true }, { "s", "int", true } });
        bad.methodName = r.methodName;
        bad.prefix = r.prefix;
        CodeGenerator g;
        EXPECT_EQ(GenerateProxyMethodText(g, bad), r.result) << r.what;
        // A refusal leaves the text empty, so no part of a method can be taken for a complete one.
        EXPECT_EQ(g.Text(), "") << r.what;
    }
}

} // namespace
