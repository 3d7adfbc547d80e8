// The XSLT commands the way a user meets them: the built 7q started on a structure
// whose "On Startup" method sets a stylesheet parameter, transforms a file with a
// stylesheet and quits; xsltproc makes the same transform for the comparison.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "language/runtime/TokenisedCode.h"
#include "net/xml/XsltCommands.h"
#include "storage/PseudoResources.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/xml/XmlLint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

constexpr int16_t kCmdQuit = 291;

// A call line: [variable :=] command(arguments), the arguments given as they are
// written: "v..." a process variable, anything else a string constant, a number a
// long constant.
struct Arg {
    enum Kind { Variable, String, Number } kind;
    std::string text;
    int32_t number = 0;
};
Arg V(const std::string& name) { return { Arg::Variable, name }; }
Arg S(const std::string& text) { return { Arg::String, text }; }
Arg N(int32_t n) { return { Arg::Number, "", n }; }

Handle Line(const std::string& assignTo, int16_t command, const std::vector<Arg>& args)
{
    TokenLineBuilder b;
    if (!assignTo.empty())
        b.Named(kTokProcessVariable, assignTo).Kind(kTokAssign);
    b.Command(command);
    if (!args.empty()) {
        b.Kind(kTokOpenParen);
        for (size_t i = 0; i < args.size(); ++i) {
            if (i > 0)
                b.Kind(kTokSeparator);
            switch (args[i].kind) {
            case Arg::Variable: b.Named(kTokProcessVariable, args[i].text); break;
            case Arg::String: b.Alpha(args[i].text); break;
            case Arg::Number: b.Long(args[i].number); break;
            }
        }
        b.Kind(kTokCloseParen);
    }
    return b.Take();
}

class XsltProgramTest : public DatabaseRunFixture {
protected:
    void AddStartupMethod(const std::vector<Handle>& lines)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder method;
        for (Handle line : lines)
            method.AddLine(line);
        StoreOnlyProjectMethod("On Startup", method);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};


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
    EXPECT_EQ(Canonical(theirs), Canonical(ours));
    EXPECT_EQ("2", xmllint::XPath(ours, "string(/big/@count)"));
}

} // namespace
