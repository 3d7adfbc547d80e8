// XML exports written to real files: their exact bytes in each encoding and platform,
// the names, the generated and referred DTDs, and every generated document checked by
// xmllint against its DTD (never fetching from the network).
#include "tests/data/io/XmlFormatFixture.h"

#include "net/xml/XmlText.h"

#include <filesystem>

namespace {

using namespace iotest;
namespace fs = std::filesystem;

// Runs exports through ExportXml, which writes to a real path and hands back the bytes, then
// compares those bytes or gives the file to xmllint. Tests fill the inherited record list with
// Add, set platform or tune the settings, and read the exported flag to learn whether the run
// succeeded. The settings are built afresh inside ExportXml, so a tuned option does not reach the
// next export; records, names and platform do stay until the test ends or changes them.
class XmlExportTest : public XmlFormatFixture {
protected:
    std::string Comment() { return "<!--" + ListItem(440, 12) + "-->"; }
};

TEST_F(XmlExportTest, TheDocumentIsLineByLineTheTableItsRecordsAndTheirValuesEscaped)
{
    // Expected and written text both come from this list item, so an empty item could match itself
    // unnoticed; the check rules that out first.
    ASSERT_FALSE(ListItem(440, 12).empty()) << "the comment is shipped in list 440";
    // ExportXml copies this member into the settings, so it has to be set before the call. Value 2
    // goes with CR LF line ends; the tests that leave it alone expect a bare CR.
    platform = 2;
    Add({ Alpha("Ann") });
    Add({ Alpha("A&B <c> \"d\" 'e'") });
    const std::string bytes = ExportXml({ fName });
    EXPECT_TRUE(exported);
    const std::string nl = "\r\n";
    // The table's name serves twice, as the root and as the element around each record, with one
    // tab before a record and two before a field. The five markup characters come out as named
    // entities.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + nl + Comment() + nl + "<Client>" + nl
                  + "\t<Client>" + nl + "\t\t<Name>Ann</Name>" + nl + "\t</Client>" + nl + "\t<Client>" + nl
                  + "\t\t<Name>A&amp;B &lt;c&gt; &quot;d&quot; &apos;e&apos;</Name>" + nl + "\t</Client>" + nl
                  + "</Client>" + nl,
              bytes);
}

TEST_F(XmlExportTest, EncodingsAndPlatformsShapeEveryByte)
{
    struct Case {
        std::string encoding;
        uint8_t platform;
        std::string lineEnd;
    };
    for (const Case& c : { Case { "ISO-8859-1", 1, "\r" }, Case { "UTF-8", 2, "\r\n" }, Case { "utf-16", 1, "\r" },
                           Case { "UTF-16", 2, "\r\n" } }) {
        SCOPED_TRACE(c.encoding + " platform " + std::to_string(c.platform));
        platform = c.platform;
        // Add puts records on the same list in each pass, so it is emptied before this case's
        // single record goes in.
        records.clear();
        // Mac Roman 0x8A is a-umlaut, 0xDB the euro sign (not in ISO-8859-1).
        Add({ Alpha("x\x8A\xDB") });
        std::string bytes = ExportXml({ fName }, [&](IE_Settings& s) { s.encoding = c.encoding; });
        ASSERT_TRUE(exported);
        std::string text = bytes;
        const bool wide = c.encoding == "utf-16" || c.encoding == "UTF-16";
        if (wide) {
            ASSERT_GE(bytes.size(), 2u);
            EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
            std::u16string units;
            // Starts at 2 to step over the byte order mark and joins pairs with the low byte
            // first, on both platforms: E4 00 gives 0x00E4. The uint8_t casts matter where char is
            // signed, since 0xE4 would otherwise widen to a negative number and spoil the high
            // byte.
            for (size_t i = 2; i + 1 < bytes.size(); i += 2)
                units.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
            text = XmlToUtf8(units);
        }
        // The declaration repeats the name as stored.
        const std::string declaration = "<?xml version=\"1.0\" encoding=\"" + c.encoding + "\"?>" + c.lineEnd;
        EXPECT_EQ(declaration, text.substr(0, declaration.size()));
        // The umlaut has a place in ISO-8859-1 and is written as the single byte E4, while the
        // euro sign has none and falls back to its numeric reference. UTF-8 holds both directly,
        // in two and three bytes.
        const std::string value = c.encoding == "ISO-8859-1" ? std::string("x\xE4&#x20AC;") : std::string("x\xC3\xA4\xE2\x82\xAC");
        EXPECT_NE(std::string::npos, text.find("<Name>" + value + "</Name>" + c.lineEnd)) << text;
        if (c.lineEnd == "\r") {
            EXPECT_EQ(std::string::npos, text.find('\n'));
        }
        // An independent reader takes it, with the value intact.
        EXPECT_EQ("x\xC3\xA4\xE2\x82\xAC", xmllint::XPath(Path("out.xml"), "string(/Client/Client/Name)"));
    }
}

TEST_F(XmlExportTest, NamesAreMadeXmlNamesOnlyWithTheOption)
{
    IE_Settings s;
    // The writer is given the address of s, which is why changing s.xmlOptions[1] below affects
    // later calls. s is declared first so that it outlives the writer.
    auto writer = Writer(s);
    struct Case {
        std::string name, on;
    };
    // Spaces turn into underscores, and a leading digit or a leading "xml" in either case gets an
    // underscore in front: "2nd Name" becomes "_2nd_Name". The slash in "Total/Net" is left alone,
    // as is a name that already fits.
    for (const Case& c : { Case { "Order Lines", "Order_Lines" }, Case { "2nd Name", "_2nd_Name" },
                           Case { "XmlData", "_XmlData" }, Case { "xml", "_xml" }, Case { "_a b", "_a_b" },
                           Case { "Total/Net", "Total/Net" }, Case { "Name", "Name" } }) {
        std::string n = c.name;
        s.xmlOptions[1] = 1;
        writer->MakeXmlName(n);
        EXPECT_EQ(c.on, n) << c.name;
        // MakeXmlName rewrites its argument in place, so the name is restored before the run with
        // the option off.
        n = c.name;
        s.xmlOptions[1] = 0;
        writer->MakeXmlName(n);
        EXPECT_EQ(c.name, n);
    }
}

TEST_F(XmlExportTest, TheTableAndFieldNamesGoThroughTheNameRule)
{
    SetTableName("Order Lines");
    SetFieldName(fName, "2nd Name");
    Add({ Alpha("v") });
    // No tuning here, yet the names come out converted: option 1 is already on in the settings
    // ExportXml prepares. The second export has to clear it to get the names as stored.
    std::string bytes = ExportXml({ fName });
    EXPECT_NE(std::string::npos, bytes.find("<Order_Lines>\r\t<Order_Lines>\r\t\t<_2nd_Name>v</_2nd_Name>\r"));
    bytes = ExportXml({ fName }, [](IE_Settings& s) { s.xmlOptions[1] = 0; });
    EXPECT_NE(std::string::npos, bytes.find("\t\t<2nd Name>v</2nd Name>\r"));
}

TEST_F(XmlExportTest, GeneratedDtdsInsideAndOutsideValidate)
{
    SetFieldName(fNote, "Note");
    // Values go by field position, so the empty braces skip the fields between Price and Note.
    Add({ Alpha("Ann"), Real(2.5), {}, {}, {}, {}, Text(std::string(300, 'n')) });
    Add({ Alpha("Bo"), Real(-1), {}, {}, {}, {}, Text("") });

    // Option 2 asks for a DTD and option 3 places it inside the document; with option 3 at 0, as
    // further down, it goes to a file of its own.
    std::string bytes = ExportXml({ fName, fPrice, fNote }, [](IE_Settings& s) { s.xmlOptions[2] = 1, s.xmlOptions[3] = 1; });
    // Root and record share the name Client, so one declaration has to cover both: Client* admits
    // the records under the root, and the optional fields admit a record's values.
    EXPECT_NE(std::string::npos,
              bytes.find("<!DOCTYPE Client [\r<!ELEMENT Name (#PCDATA)>\r<!ELEMENT Price (#PCDATA)>\r"
                         "<!ELEMENT Note (#PCDATA)>\r<!ELEMENT Client (Client*, Name?, Price?, Note?)>\r]>\r<Client>\r"))
        << bytes;
    // A text longer than 255 characters is written whole.
    EXPECT_NE(std::string::npos, bytes.find("<Note>" + std::string(300, 'n') + "</Note>"));
    // Starting at -1 keeps a run that never sets the status from passing as success.
    int status = -1;
    std::string out = xmllint::Run("xmllint --valid --nonet --noout " + xmllint::Quote(Path("out.xml")) + " 2>&1", &status);
    EXPECT_EQ(0, status) << out;

    bytes = ExportXml({ fName, fPrice, fNote }, [](IE_Settings& s) { s.xmlOptions[2] = 1, s.xmlOptions[3] = 0; });
    // The DTD file is the export's path with the DTD type's extension.
    std::string dtdName;
    // The name is taken from the directory, in either case of the extension, and then looked for
    // in the document, so the two must agree.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".dtd" || entry.path().extension() == ".DTD")
            dtdName = entry.path().filename().string();
    ASSERT_FALSE(dtdName.empty());
    EXPECT_NE(std::string::npos, bytes.find("<!DOCTYPE Client SYSTEM \"" + dtdName + "\">\r<Client>\r")) << bytes;
    const std::string dtd = ReadFile(Path(dtdName));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r<!--" + ListItem(440, 13)
                  + "-->\r<!ELEMENT Name (#PCDATA)>\r<!ELEMENT Price (#PCDATA)>\r<!ELEMENT Note (#PCDATA)>\r"
                    "<!ELEMENT Client (Client*, Name?, Price?, Note?)>\r",
              dtd);
    // The DOCTYPE holds a bare file name, so xmllint is run from the export's directory. If cd
    // fails, && carries its non-zero status through.
    out = xmllint::Run("cd " + xmllint::Quote(dir.path().string()) + " && xmllint --valid --nonet --noout out.xml 2>&1",
                       &status);
    EXPECT_EQ(0, status) << out;
}

TEST_F(XmlExportTest, AReferredDtdAndTheStylesheetInstructionAreWrittenAsTyped)
{
    Add({ Alpha("Ann") });
    std::string bytes = ExportXml({ fName }, [](IE_Settings& s) {
        s.xmlOptions[4] = 1;
        s.xmlText = "client.dtd";
        s.referStylesheet = 1;
        s.insertReference = 1;
        s.referencePath = "show.xsl";
    });
    // No line end stands between the DOCTYPE and the stylesheet instruction; the first one comes
    // after the instruction.
    EXPECT_NE(std::string::npos,
              bytes.find(Comment() + "\r<!DOCTYPE Client SYSTEM \"client.dtd\"><?xml-stylesheet type=\"text/xsl\" "
                                     "href=\"show.xsl\"?>\r<Client>\r"))
        << bytes;
    // Without the instruction the next line, the root, joins the declaration.
    bytes = ExportXml({ fName }, [](IE_Settings& s) {
        s.xmlOptions[4] = 1;
        s.xmlText = "client.dtd";
    });
    EXPECT_NE(std::string::npos, bytes.find("<!DOCTYPE Client SYSTEM \"client.dtd\"><Client>\r"));
}

TEST_F(XmlExportTest, AQuoteInAReferenceIsRefusedBeforeAnyFileIsMade)
{
    Add({ Alpha("Ann") });
    // A quote would end the quoted value early: the second path, x" y="z, would add an attribute
    // to the instruction. One setting is tried through the DTD name, the other through the
    // stylesheet path.
    for (auto tune : std::vector<std::function<void(IE_Settings&)>> {
             [](IE_Settings& s) { s.xmlOptions[4] = 1, s.xmlText = "a\".dtd"; },
             [](IE_Settings& s) { s.referStylesheet = 1, s.insertReference = 1, s.referencePath = "x\" y=\"z"; } }) {
        // Emptied for each case so that the count of one below belongs to this export alone.
        IEReports().clear();
        // A file name used by no successful export, so finding the file could only mean the
        // refused run had made it.
        ExportXml({ fName }, tune, "quoted.xml");
        EXPECT_FALSE(exported);
        EXPECT_FALSE(fs::exists(Path("quoted.xml")));
        ASSERT_EQ(1u, IEReports().size());
        EXPECT_EQ(kIEErrorCreate, IEReports()[0].kind);
    }
}

TEST_F(XmlExportTest, WithoutTheXmlLibraryOrWithAnUnknownEncodingNothingIsCreated)
{
    Add({ Alpha("Ann") });
    // Turned off just for this export and back on before the next, so that the second refusal can
    // come only from the encoding name.
    const_cast<GlobalState&>(Globals()).xmlStarted = false;
    ExportXml({ fName }, {}, "nolib.xml");
    const_cast<GlobalState&>(Globals()).xmlStarted = true;
    EXPECT_FALSE(exported);
    EXPECT_FALSE(fs::exists(Path("nolib.xml")));
    ExportXml({ fName }, [](IE_Settings& s) { s.encoding = "NO-SUCH-SET"; }, "unknown.xml");
    EXPECT_FALSE(exported);
    EXPECT_FALSE(fs::exists(Path("unknown.xml")));
    // Reports are not cleared between the two exports, so index 1 is the one for the unknown
    // encoding.
    ASSERT_EQ(2u, IEReports().size());
    EXPECT_EQ(kIEErrorCreate, IEReports()[1].kind);
}

TEST_F(XmlExportTest, AnEmptySelectionAndEmptyValuesStillMakeAWholeDocument)
{
    // Nothing has been added yet: the root is still opened and closed, and the DTD still lists the
    // chosen field.
    std::string bytes = ExportXml({ fName }, [](IE_Settings& s) { s.xmlOptions[2] = 1, s.xmlOptions[3] = 1; });
    EXPECT_TRUE(exported);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r" + Comment()
                  + "\r<!DOCTYPE Client [\r<!ELEMENT Name (#PCDATA)>\r<!ELEMENT Client (Client*, Name?)>\r]>\r"
                    "<Client>\r</Client>\r",
              bytes);
    // An absent value gives an open and a close tag with nothing between, so the element keeps its
    // place in the record; 1.0 is written as "1".
    Add({ {}, Real(1) });
    bytes = ExportXml({ fName, fPrice });
    EXPECT_NE(std::string::npos, bytes.find("\t\t<Name></Name>\r\t\t<Price>1</Price>\r"));
}

} // namespace
