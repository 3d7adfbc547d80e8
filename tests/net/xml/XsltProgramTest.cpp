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

class XsltProgramTest : public StartupMethodProgramTest {};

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
