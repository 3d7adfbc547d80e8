// The XSLT commands the way a user meets them: the built 7q started on a structure
// whose "On Startup" method sets a stylesheet parameter, transforms a file with a
// stylesheet and quits; xsltproc makes the same transform for the comparison.
#include "tests/net/xml/StartupMethodProgram.h"

#include "net/xml/XsltCommands.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/xml/XmlLint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

using namespace startupmethod;

// Writes documents and stylesheets into the test's home folder, gives a structure a startup method
// that transforms them, runs the program to its end and judges it by its exit status, its error
// output and the files it left. The first test compares one output with that of xsltproc. The
// second runs a list of hostile or odd documents in one go and has the method export its results
// as an XML report, since the variables end with the program.
class XsltProgramTest : public StartupMethodProgramTest {};

std::string Q(const fs::path& p) { return "\"" + p.string() + "\""; }

void WriteText(const fs::path& file, const std::string& text)
{
    testsupport::WriteFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string FileText(const fs::path& file)
{
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

// Ten levels of entities, each ten of the one below.
std::string NestedEntities()
{
    // An entity e of level n stands for ten to the power n copies of e0, so the single reference
    // to e9 would expand to 1,000,000,000 copies of a five-letter word, from a document of under a
    // thousand bytes.
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY e0 \"laugh\">\n";
    for (int level = 1; level < 10; ++level) {
        doc += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            doc += "&e" + std::to_string(level - 1) + ";";
        doc += "\">\n";
    }
    return doc + "]>\n<r>&e9;</r>\n";
}

std::string DeepDocument(int depth)
{
    std::string doc = "<?xml version=\"1.0\"?>\n";
    // A level takes 7 bytes, 3 for the opening tag and 4 for the closing one; the 32 more leave
    // room for the XML declaration.
    doc.reserve(size_t(depth) * 7 + 32);
    for (int i = 0; i < depth; ++i)
        doc += "<a>";
    for (int i = 0; i < depth; ++i)
        doc += "</a>";
    return doc;
}

// Copies the whole input to the output, so text that an entity had brought in would show up in the
// result file.
const char* const kCopy = "<?xml version=\"1.0\"?>\n"
                          "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                          "  <xsl:template match=\"/\"><xsl:copy-of select=\".\"/></xsl:template>\n"
                          "</xsl:stylesheet>\n";

// The totals 12, 40 and 75 lie on both sides of the limit of 30. The stylesheet's own default of 0
// would count three orders instead of two, so the count shows whether the parameter arrived.
const char* const kOrders = "<?xml version=\"1.0\"?>\n<orders><order n=\"1\" total=\"12\"/><order n=\"2\" total=\"40\"/>"
                            "<order n=\"3\" total=\"75\"/></orders>\n";
const char* const kAbove = "<?xml version=\"1.0\"?>\n"
                           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                           "  <xsl:param name=\"limit\" select=\"0\"/>\n"
                           "  <xsl:template match=\"/\">\n"
                           "    <big count=\"{count(orders/order[@total &gt; $limit])}\">\n"
                           "      <xsl:for-each select=\"orders/order[@total &gt; $limit]\"><o n=\"{@n}\"/></xsl:for-each>\n"
                           "    </big>\n"
                           "  </xsl:template>\n"
                           "</xsl:stylesheet>\n";

std::string Canonical(const fs::path& file)
{
    // Error output is joined to the result, so a failing file comes back as marked text that
    // carries the tool's own message into the failed comparison.
    int status = -1;
    const std::string out = xmllint::Run("xmllint --nonet --c14n " + xmllint::Quote(file.string()) + " 2>&1", &status);
    return status == 0 ? out : "<not canonical: " + out + ">";
}

TEST_F(XsltProgramTest, TheStartupMethodTransformsAFileAsXsltprocDoes)
{
    const fs::path xml = home / "orders.xml", xsl = home / "above.xsl";
    testsupport::WriteFileBytes(xml, std::vector<uint8_t>(kOrders, kOrders + std::strlen(kOrders)));
    testsupport::WriteFileBytes(xsl, std::vector<uint8_t>(kAbove, kAbove + std::strlen(kAbove)));
    const fs::path ours = home / "big.xml", theirs = home / "big-xsltproc.xml";

    MakeStructure();
    // The parameter has to be set before the transform that uses it, and the quit comes last so
    // that the program ends and Finish can return.
    AddStartupMethod({
        Line("", kCmdXsltSetParameter, { S("limit"), S("30") }),
        Line("", kCmdXsltApply, { S(xml.string()), S(xsl.string()), S(ours.string()) }),
        Line("", kCmdQuit, {}),
    });
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    EXPECT_EQ(std::string::npos, program.Errors().find("XSLT")) << program.Errors();
    ASSERT_TRUE(fs::exists(ours)) << program.Errors();

    int status = -1;
    const std::string said = xmllint::Run("xsltproc --nonet --param limit 30 -o " + xmllint::Quote(theirs.string()) + " " +
                                              xmllint::Quote(xsl.string()) + " " + xmllint::Quote(xml.string()) + " 2>&1",
                                          &status);
    ASSERT_EQ(0, status) << said;
    // Canonical form evens out differences that mean nothing in XML, such as attribute order,
    // quote style and the XML declaration.
    EXPECT_EQ(Canonical(theirs), Canonical(ours));
    // Equality alone would also hold if both outputs were wrong in the same way; 40 and 75 are
    // above 30, hence 2.
    EXPECT_EQ("2", xmllint::XPath(ours, "string(/big/@count)"));
}

// A run on a document that names a local file as an entity copies none of it, and one of
// nested entities or of deep nesting ends with its problem; each leaves OK 0 and the
// parser's problem for XsltGetError, and the program quits as it should. The DOM
// commands refuse the same documents (DomProgramTest).
TEST_F(XsltProgramTest, ADocumentsEntitiesReadNoFileAndNestedOnesEndTheRun)
{
    // The marker text occurs in no document or stylesheet here, so finding it in an output or in
    // the errors means that this file was read.
    const fs::path secret = home / "secret.txt";
    WriteText(secret, "TOP-SECRET-BYTES-4711\n");
    const fs::path xsl = home / "copy.xsl";
    WriteText(xsl, kCopy);
    // An external subset is not read at all, as the DOM commands leave it: the run goes
    // on without it.
    struct Case {
        const char* what;
        std::string document;
        const char* ok;
    } const cases[] = {
        { "an entity naming a local path",
          "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY y SYSTEM \"" + secret.string() + "\">]>\n<r>&y;</r>\n", "0" },
        { "an entity naming a file: URL",
          "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY y SYSTEM \"file://" + secret.string() + "\">]>\n<r>&y;</r>\n",
          "0" },
        { "an external subset naming a local path",
          "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"" + secret.string() + "\">\n<r>kept</r>\n", "1" },
        { "ten levels of nested entities", NestedEntities(), "0" },
        { "100,000 nested elements", DeepDocument(100000), "0" },
    };
    // Comes first so that it is in force for all the runs that follow in the same method.
    std::vector<std::string> typed = { "ON ERROR CALL(\"Quiet\")" };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The index ties a case together: case 2 reads in2.xml, writes out2.xml, keeps vOk2 and
        // vMessage2 and is reported as ok2 and message2.
        const std::string n = std::to_string(i);
        WriteText(home / ("in" + n + ".xml"), cases[i].document);
        typed.push_back("XsltApply(" + Q(home / ("in" + n + ".xml")) + ";" + Q(xsl) + ";" + Q(home / ("out" + n + ".xml")) + ")");
        // OK is kept straight after the run, before a later command can change it.
        typed.push_back("vOk" + n + ":=OK");
        typed.push_back("XsltGetError(vMessage" + n + ")");
    }
    typed.push_back("vReport:=DomCreateDocument(\"report\")");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string n = std::to_string(i);
        typed.push_back("DomSetElementValue(vReport;\"report/ok" + n + "\";String(vOk" + n + "))");
        typed.push_back("DomSetElementValue(vReport;\"report/message" + n + "\";vMessage" + n + ")");
    }
    typed.push_back("DomExportFile(vReport;" + Q(home / "report.xml") + ")");
    typed.push_back("QUIT 7Q");

    MakeStructure();
    AddTypedStartupMethod(typed);
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    const fs::path report = home / "report.xml";
    ASSERT_TRUE(fs::exists(report)) << program.Errors();
    EXPECT_EQ(std::string::npos, program.Errors().find("TOP-SECRET")) << program.Errors();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string n = std::to_string(i);
        const fs::path out = home / ("out" + n + ".xml");
        // A run that ended with a problem need not leave an output; if there is one, it must still
        // not hold the marker.
        if (fs::exists(out)) {
            EXPECT_EQ(std::string::npos, FileText(out).find("TOP-SECRET")) << FileText(out);
        }
        EXPECT_EQ(cases[i].ok, xmllint::XPath(report, "string(/report/ok" + n + ")"));
        // Success and message must agree: an expected 1 needs an empty message, an expected 0 a
        // message with text.
        EXPECT_EQ(cases[i].ok[0] == '1', xmllint::XPath(report, "string(/report/message" + n + ")").empty());
    }
    // Case 2 is the external subset: its own text must reach the output although the subset is
    // left out.
    EXPECT_NE(std::string::npos, FileText(home / "out2.xml").find("kept"));
    // Case 4 is the deep document. Its message must name the limit of 1000 levels, which shows
    // that the depth ended the run and not some other error.
    EXPECT_NE(std::string::npos, xmllint::XPath(report, "string(/report/message4)").find("1000 levels"));
}

} // namespace
