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

#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/net/xml/XmlLint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using interptest::TextOf;

class DomMethodTextTest : public interptest::InterpreterFixture {
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* name : { "Intl.RSR", "Syntax.RSR" }) {
            const int16_t ref = TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead);
            ASSERT_GE(ref, 0) << name << " is shipped";
            fResFiles.push_back(ref);
        }
        ASSERT_TRUE(XmlLibraryReady());
        const_cast<GlobalState&>(Globals()).xmlStarted = true;
        MakeNewXmlManager();
        ResetXmlWriteOptions();
        RegisterDomCommands();
    }
    void TearDown() override
    {
        DestroyXmlManager();
        const_cast<GlobalState&>(Globals()).xmlStarted = false;
        InterpreterFixture::TearDown();
    }

    // The lines tokenised as typed and run as one method; its stop code.
    int16_t RunText(const std::vector<std::string>& texts)
    {
        MethodCodeBuilder method;
        for (const std::string& text : texts) {
            Handle line = NewTokenLine();
            TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
            method.AddLine(line);
        }
        MethodCode code = method.Take(true);
        CurrentLanguageProcess().stopCode = 0;
        CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
        const int16_t stop = CurrentLanguageProcess().stopCode;
        DisposeMethodCode(&code);
        return stop;
    }
    static std::string TextVar(const char* name)
    {
        LanguageValueRecord v = Var(kScopeProcess, name);
        if (v.type == kLvFixedString || v.type == kLvAlpha) {
            uint8_t s[256] = {};
            GetValueText(v, s);
            return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
        }
        return TextOf(v);
    }
    static double NumberVar(const char* name)
    {
        LanguageValueRecord v = Var(kScopeProcess, name);
        return v.type == kLvReal ? v.Real() : v.type == kLvLong ? v.Get<int32_t>(kLvPayload) : -1;
    }
};

TEST_F(DomMethodTextTest, AMethodBuildsWalksExportsAndClosesADocument)
{
    testsupport::TempDir dir;
    const fs::path out = dir / "inventory.xml";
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
    EXPECT_EQ(0, RunText(method));
    EXPECT_EQ(2, NumberVar("vCount"));
    EXPECT_EQ("item", TextVar("vName"));
    EXPECT_EQ("bolts", TextVar("vValue"));
    EXPECT_EQ("A1", TextVar("vSku"));
    EXPECT_EQ(16u, TextVar("vRoot").size());
    EXPECT_EQ(TextVar("vRoot").substr(0, 8), TextVar("vItem").substr(0, 8));
    EXPECT_EQ(TextVar("vItem"), TextVar("vFirst"));
    const std::string text = TextVar("vText");
    EXPECT_NE(std::string::npos, text.find("<inventory version=\"3\">")) << text;
    EXPECT_NE(std::string::npos, text.find("<item sku=\"A1\">bolts</item>")) << text;
    EXPECT_NE(std::string::npos, text.find("<count>12</count>")) << text;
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
    EXPECT_EQ(0, RunText(method));
    EXPECT_EQ("two", TextVar("vValue"));
    EXPECT_EQ(1, NumberVar("vAttributes"));
    EXPECT_EQ("n", TextVar("vName"));
    EXPECT_EQ("2", TextVar("vN"));
    EXPECT_EQ(TextVar("vList").substr(0, 8) + "00000000", TextVar("vMissing"));
    EXPECT_EQ(0, NumberVar("vError"));
    EXPECT_EQ(kXmlErrChildIndex, CurrentLanguageProcess().handlerCode);
}

} // namespace
