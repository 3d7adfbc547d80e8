// The stylesheet step of an XML export: the written file transformed by the settings'
// stylesheet and replaced by the result, only when applying is asked and no reference
// is inserted; a stylesheet that fails leaves the file as written and the export fails.
#include "tests/data/io/FormatsFixture.h"

#include "app/GlobalInit.h"
#include "net/xml/XmlClosedParser.h"

#include <xalanc/XalanTransformer/XalanTransformer.hpp>

namespace {

using iotest::ReadFile;
using iotest::WriteFile;

// The XSLT library started once for the test program, as the program's start does.
bool StartXsltOnce()
{
    static const bool started = [] {
        if (!XmlLibraryReady())
            return false;
        xalanc::XalanTransformer::initialize();
        return true;
    }();
    return started;
}

// Writes the names as a small XML document, under the XML format's code.
class XmlWriter : public IE {
public:
    using IE::IE;
    uint8_t FormatCode() const override { return kIEFormatXML; }
    bool WriteHeader() override { return WriteBytes("<list>", 6); }
    bool WriteRecord(int32_t index) override
    {
        std::string text;
        settings->ExportColumns()[0]->FormatValue(text, index, nullptr, false, false);
        text = "<c>" + text + "</c>";
        return WriteBytes(text.data(), int32_t(text.size()));
    }
    bool WriteFooter() override { return WriteBytes("</list>", 7); }
};

const char kNamesXsl[] = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                         "<xsl:output method=\"text\"/>"
                         "<xsl:template match=\"/list\"><xsl:for-each select=\"c\">"
                         "<xsl:value-of select=\".\"/>;</xsl:for-each></xsl:template>"
                         "</xsl:stylesheet>";

class StylesheetStepTest : public iotest::FormatsFixture {
protected:
    void SetUp() override
    {
        FormatsFixture::SetUp();
        ASSERT_TRUE(StartXsltOnce());
        auto& globals = const_cast<GlobalState&>(Globals());
        saved = globals.xsltStarted;
        globals.xsltStarted = true;
    }
    void TearDown() override
    {
        const_cast<GlobalState&>(Globals()).xsltStarted = saved;
        FormatsFixture::TearDown();
    }
    bool saved = false;
};

TEST_F(StylesheetStepTest, TheExportIsTransformedOnlyWhenAskedAndAFailureKeepsTheFile)
{
    RegisterFileType(ExportFileType(kIEFormatXML), ExtensionCodeOfText("XML"));
    WriteFile(Path("names.xsl"), kNamesXsl);
    WriteFile(Path("broken.xsl"), "<xsl:stylesheet version=\"1.0\"");
    // A stylesheet that names a local file as an entity, and one of nested entities: the
    // closed parser refuses both before the processor reads anything.
    WriteFile(Path("secret.txt"), "TOP-SECRET");
    const std::string sheetEnd = "<xsl:output method=\"text\"/><xsl:template match=\"/\"><xsl:text>&y;</xsl:text>"
                                 "</xsl:template></xsl:stylesheet>";
    const std::string sheetStart = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
    WriteFile(Path("entity.xsl"),
              "<!DOCTYPE xsl:stylesheet [<!ENTITY y SYSTEM \"" + Path("secret.txt") + "\">]>" + sheetStart + sheetEnd);
    std::string nested = "<!DOCTYPE xsl:stylesheet [<!ENTITY e0 \"laugh\">";
    for (int level = 1; level < 10; ++level) {
        nested += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            nested += "&e" + std::to_string(level - 1) + ";";
        nested += "\">";
    }
    WriteFile(Path("nested.xsl"), nested + "<!ENTITY y \"&e9;\">]>" + sheetStart + sheetEnd);
    Add({ iotest::Alpha("Ann") });
    Add({ iotest::Alpha("Bob") });
    const std::string written = "<list><c>Ann</c><c>Bob</c></list>";
    struct Case {
        const char* what;
        uint8_t refer, insert, apply;
        const char* stylesheet;
        bool result;
        std::string file;
    } const cases[] = {
        { "applied", 1, 0, 1, "names.xsl", true, "Ann;Bob;" },
        { "a reference inserted instead", 1, 1, 1, "names.xsl", true, written },
        { "no outside stylesheet", 0, 0, 1, "names.xsl", true, written },
        { "not applied", 1, 0, 0, "names.xsl", true, written },
        { "a broken stylesheet", 1, 0, 1, "broken.xsl", false, written },
        { "a missing stylesheet", 1, 0, 1, "none.xsl", false, written },
        { "a stylesheet naming a local file as an entity", 1, 0, 1, "entity.xsl", false, written },
        { "a stylesheet of nested entities", 1, 0, 1, "nested.xsl", false, written },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IE_Settings s;
        s.table = table;
        s.format = kIEFormatXML;
        s.referStylesheet = c.refer;
        s.insertReference = c.insert;
        s.applyStylesheet = c.apply;
        s.applyPath = Path(c.stylesheet);
        std::string path = Path("out.xml");
        s.SetExportFile(std::u16string(path.begin(), path.end()));
        s.SetEngine(std::make_unique<XmlWriter>(&s));
        s.AppendExportColumn(
            std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, 1, {} }), s.Engine()));
        EXPECT_EQ(c.result, s.Engine()->Export());
        EXPECT_EQ(c.file, ReadFile(path));
    }
}

} // namespace
