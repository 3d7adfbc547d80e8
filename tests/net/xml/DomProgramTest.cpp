// The DOM commands the way a user meets them: the built 7q started on a structure
// whose "On Startup" method reads a document that xmllint wrote, walks it, builds a
// report from what it found, exports the report and quits. Another reader (xmllint)
// then checks the file the program left.
#include "tests/net/xml/StartupMethodProgram.h"

#include "net/xml/DomCommands.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/xml/XmlLint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;

using namespace startupmethod;

class DomProgramTest : public StartupMethodProgramTest {};

TEST_F(DomProgramTest, TheStartupMethodReadsADocumentAndExportsAReport)
{
    // The input as another program laid it out.
    const fs::path source = home / "source.xml";
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><library><book id=\"b1\">First</book>"
                             "<book id=\"b2\">Second</book><magazine/></library>";
    testsupport::WriteFileBytes(source, std::vector<uint8_t>(text.begin(), text.end()));
    const fs::path input = home / "input.xml";
    ASSERT_EQ(0, xmllint::Format(source, input));
    const fs::path report = home / "report.xml";

    MakeStructure();
    AddStartupMethod({
        Line("vIn", kCmdDomParseFile, { S(input.string()) }),
        Line("vBook", kCmdDomChildByName, { V("vIn"), S("book"), N(2), V("vTitle") }),
        Line("vCount", kCmdDomCountChildren, { V("vIn"), S("book") }),
        Line("vOut", kCmdDomCreateDocument, { S("report") }),
        Line("vLine", kCmdDomCreateElement, { V("vOut"), S("report/title") }),
        Line("", kCmdDomSetElementValue, { V("vLine"), V("vTitle") }),
        Line("", kCmdDomSetElementValue, { V("vOut"), S("report/count"), V("vCount") }),
        Line("", kCmdDomAttributeByName, { V("vBook"), S("id"), V("vId") }),
        Line("", kCmdDomSetAttributes, { V("vLine"), S("from"), V("vId") }),
        Line("", kCmdDomExportFile, { V("vOut"), S(report.string()) }),
        Line("", kCmdDomCloseDocument, { V("vIn") }),
        Line("", kCmdDomCloseDocument, { V("vOut") }),
        Line("", kCmdQuit, {}),
    });

    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    EXPECT_EQ(std::string::npos, program.Errors().find("XML")) << program.Errors();
    ASSERT_TRUE(fs::exists(report)) << program.Errors();
    int status = -1;
    xmllint::Run("xmllint --noout --nonet " + xmllint::Quote(report.string()) + " 2>&1", &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ("Second", xmllint::XPath(report, "string(/report/title)"));
    EXPECT_EQ("b2", xmllint::XPath(report, "string(/report/title/@from)"));
    EXPECT_EQ("2", xmllint::XPath(report, "string(/report/count)"));
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(report);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ((std::vector<uint8_t> { 0xEF, 0xBB, 0xBF }), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3))
        << "the byte-order mark first";
}

// A file nesting 100,000 elements is refused at its first element past the bound: the
// parse raises 9935 with the bound in its message (headless, on the error stream),
// yields no document, and the method goes on; 1,000 levels still parse.
TEST_F(DomProgramTest, AFileNestedPastTheBoundIsADamagedDocument)
{
    const fs::path deep = home / "deep.xml", shallow = home / "shallow.xml", report = home / "report.xml";
    auto nest = [](int depth) {
        std::string doc = "<?xml version=\"1.0\"?>\n";
        for (int i = 0; i < depth; ++i)
            doc += "<a>";
        for (int i = 0; i < depth; ++i)
            doc += "</a>";
        return doc;
    };
    const std::string deepText = nest(100000), shallowText = nest(1000);
    testsupport::WriteFileBytes(deep, std::vector<uint8_t>(deepText.begin(), deepText.end()));
    testsupport::WriteFileBytes(shallow, std::vector<uint8_t>(shallowText.begin(), shallowText.end()));
    const auto q = [](const fs::path& p) { return "\"" + p.string() + "\""; };
    MakeStructure();
    AddTypedStartupMethod({
        "vDeep:=DomParseFile(" + q(deep) + ")",
        "vDeepOk:=OK",
        "vShallow:=DomParseFile(" + q(shallow) + ")",
        "vShallowOk:=OK",
        "vR:=DomCreateDocument(\"report\")",
        "DomSetElementValue(vR;\"report/deep\";String(vDeepOk))",
        "DomSetElementValue(vR;\"report/shallow\";String(vShallowOk))",
        "DomExportFile(vR;" + q(report) + ")",
        "QUIT 7Q",
    });
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    ASSERT_TRUE(fs::exists(report)) << program.Errors();
    EXPECT_EQ("0", xmllint::XPath(report, "string(/report/deep)"));
    EXPECT_EQ("1", xmllint::XPath(report, "string(/report/shallow)"));
    const std::string& errors = program.Errors();
    EXPECT_NE(std::string::npos, errors.find("more than 1000 levels deep")) << errors;
    EXPECT_NE(std::string::npos, errors.find("error 9935")) << errors;
}

} // namespace
