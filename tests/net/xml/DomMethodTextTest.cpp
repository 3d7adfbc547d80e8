// The DOM commands reached the way a method reaches them: method text tokenised against
// the program's own command words and run by the interpreter, which reads each
// command's parameters by its graph in the program's 'SYNT' 0 and calls the body
// through the command dispatcher.
#include "net/xml/DomCommands.h"

#include "app/GlobalInit.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/TokenisedCode.h"
#include "net/xml/XMLMgr.h"
#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlCommandSupport.h"
#include "net/xml/XmlWriteOptions.h"

#include "tests/net/xml/XmlMethodFixture.h"
#include "tests/net/xml/XmlLint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using interptest::TextOf;

// The XML method fixture: the shipped syntax, the XML manager and the DOM commands.
class DomMethodTextTest : public xmlmethod::XmlMethodFixture {};

TEST_F(DomMethodTextTest, AMethodBuildsWalksExportsAndClosesADocument)
{
    testsupport::TempDir dir;
    const fs::path out = dir / "inventory.xml";
    // The codes asserted at the end are read from handlerCode, so the handler has to be in place
    // before the method runs.
    CurrentLanguageProcess().handlerInstalled = true;
    const std::vector<std::string> method = {
        "vRoot:=DomCreateDocument(\"inventory\";\"\";\"version\";\"3\")",
        "vItem:=DomCreateElement(vRoot;\"inventory/item\";\"sku\";\"A1\")",
        "DomSetElementValue(vItem;\"bolts\")",
        "vOther:=DomCreateElement(vRoot;\"inventory/item\")",
        "DomSetElementValue(vRoot;\"inventory/item[2]/count\";12)",
        "vCount:=DomCountChildren(vRoot;\"item\")",
        "vFirst:=DomFirstChild(vRoot;vName;vValue)",
        "vSku:=\"\"",
        "DomAttributeByName(vFirst;\"sku\";vSku)",
        "DomExportVariable(vRoot;vText)",
        "DomExportFile(vRoot;\"" + out.string() + "\")",
        "vOkExport:=OK",
        "DomCloseDocument(vRoot)",
        "DomCloseDocument(vRoot)",
    };
    // A result of 0 means the text tokenised and ran to its end, even though its last line closes
    // a document that is already gone.
    EXPECT_EQ(0, RunText(method));
    // Both DomCreateElement calls name the same path, and the second adds a sibling instead of
    // returning the first item, which gives two.
    EXPECT_EQ(2, NumberVar("vCount"));
    EXPECT_EQ("item", TextVar("vName"));
    EXPECT_EQ("bolts", TextVar("vValue"));
    EXPECT_EQ("A1", TextVar("vSku"));
    // A reference is 16 characters: the first eight are shared by the nodes of one document, the
    // last eight tell the node.
    EXPECT_EQ(16u, TextVar("vRoot").size());
    EXPECT_EQ(TextVar("vRoot").substr(0, 8), TextVar("vItem").substr(0, 8));
    // Equal references mean the walk reached the very element that was created, not a copy of it.
    EXPECT_EQ(TextVar("vItem"), TextVar("vFirst"));
    const std::string text = TextVar("vText");
    EXPECT_NE(std::string::npos, text.find("<inventory version=\"3\">")) << text;
    EXPECT_NE(std::string::npos, text.find("<item sku=\"A1\">bolts</item>")) << text;
    // Setting "inventory/item[2]/count" made the missing count element under the second item, and
    // the number 12 became its text.
    EXPECT_NE(std::string::npos, text.find("<count>12</count>")) << text;
    // The method saves OK right after the export, because the two closes that follow set it again.
    EXPECT_EQ(1, NumberVar("vOkExport"));
    EXPECT_EQ("12", xmllint::XPath(out, "string(/inventory/item[2]/count)"));
    // The second close found no document.
    EXPECT_EQ(kXmlErrNoDocument, CurrentLanguageProcess().handlerCode);
    EXPECT_EQ(0, CurrentLanguageProcess().okCode);
    EXPECT_EQ(0u, XmlManager().DocumentCount());
}

TEST_F(DomMethodTextTest, AMethodReadsADocumentGivenAsText)
{
    CurrentLanguageProcess().handlerInstalled = true;
    const std::vector<std::string> method = {
        "vXml:=\"<list><e n='1'>one</e><e n='2'>two</e></list>\"",
        "vList:=DomParseVariable(vXml)",
        "vSecond:=DomChildByName(vList;\"e\";2;vValue)",
        "vAttributes:=DomCountAttributes(vSecond)",
        "DomAttributeByIndex(vSecond;1;vName;vN)",
        "vMissing:=DomChildByName(vList;\"e\";3)",
        "vError:=OK",
    };
    // The lookup of the third "e" fails, yet the method still reaches the line that saves OK.
    EXPECT_EQ(0, RunText(method));
    EXPECT_EQ("two", TextVar("vValue"));
    EXPECT_EQ(1, NumberVar("vAttributes"));
    EXPECT_EQ("n", TextVar("vName"));
    EXPECT_EQ("2", TextVar("vN"));
    // A failed lookup keeps the document half of the reference and zeroes the node half, so the
    // result still tells which document was searched.
    EXPECT_EQ(TextVar("vList").substr(0, 8) + "00000000", TextVar("vMissing"));
    EXPECT_EQ(0, NumberVar("vError"));
    // The list has two "e" children, so asking for number 3 is the one call here that raises an
    // error.
    EXPECT_EQ(kXmlErrChildIndex, CurrentLanguageProcess().handlerCode);
}

} // namespace
