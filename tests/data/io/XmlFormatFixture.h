// The format fixture with what an XML run needs: the XML library started as the
// program's start leaves it, the table named "Client" in a structure's resources, and
// the file types of XML documents and DTDs.
#pragma once

#include "tests/data/io/FormatsFixture.h"

#include "app/GlobalInit.h"
#include "data/io/XML_IE.h"
#include "engine/database/StructureCreation.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/LanguageProcess.h"
#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlCommandSupport.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"

#include "tests/net/xml/XmlLint.h"

namespace iotest {

// Reads a length-prefixed string: s[0] is the length and the text starts at s + 1. The buffer
// starts zeroed, so a lookup that writes nothing yields an empty string.
inline std::string ListItem(int16_t list, int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// Adds the XML surroundings to the base fixture and undoes them in reverse order. Names set
// through SetTableName and SetFieldName must be in place before ExportXml runs, since the export
// takes its element names from them. Import problems arrive through the language process and are
// read with Raised().
class XmlFormatFixture : public FormatsFixture {
protected:
    void SetUp() override
    {
        FormatsFixture::SetUp();
        ASSERT_TRUE(XmlLibraryReady());
        const_cast<GlobalState&>(Globals()).xmlStarted = true;
        RegisterFileType(ExportFileType(kIEFormatXML), ExtensionCodeOfText("XML"));
        RegisterFileType(kXmlDtdType, ExtensionCodeOfText("DTD"));
        InitPseudoResManager();
        structure = PseudoCreateResFileByPath(Path("Base.7QR").c_str(), MakeOSType('7', 'Q', 'R', 'S'),
                                              MakeOSType('7', 'Q', '0', '6'));
        ASSERT_GT(structure, 0);
        // Makes the new file current, so that SetTableName finds and adds its resource there.
        PseudoUseResFile(structure);
        SetTableName("Client");
        // With a handler marked as installed, a raised error leaves its code in handlerCode, which
        // Raised() returns. It stays until reset, so tests with several documents zero it
        // themselves.
        CurrentLanguageProcess().handlerInstalled = true;
        CurrentLanguageProcess().handlerCode = 0;
    }
    void TearDown() override
    {
        CurrentLanguageProcess().handlerInstalled = false;
        CurrentLanguageProcess().handlerCode = 0;
        // TearDown also runs after a failed SetUp, so the file is closed only if it was opened,
        // and before its manager is disposed of.
        if (structure > 0)
            PseudoCloseResFile(structure, false);
        DisposePseudoResManager();
        const_cast<GlobalState&>(Globals()).xmlStarted = false;
        FormatsFixture::TearDown();
    }

    void SetTableName(const std::string& name)
    {
        // Stored as a length byte and the text, "Client" being 6 and six letters; name and length
        // byte must fit in kTableNameSize.
        Handle names = TbHandleNewZeroed(kTableNameSize);
        (*names)[0] = char(name.size());
        std::memcpy(*names + 1, name.data(), name.size());
        // The old resource with id 0 goes first, so a second call replaces the name.
        if (Handle old = PseudoGet1Resource(kTableNamesResType, 0))
            PseudoRemoveResource(old);
        ASSERT_EQ(0, PseudoAddResource(names, kTableNamesResType, 0));
    }
    void SetFieldName(int16_t field, const std::string& name)
    {
        // Writes straight into the table's field descriptor in memory, again length byte first.
        uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, field) + kFdName;
        d[0] = uint8_t(name.size());
        std::memcpy(d + 1, name.data(), d[0]);
    }

    // Exports the selection's fields as XML to out.xml; the file's bytes.
    std::string ExportXml(const std::vector<int16_t>& fields, const std::function<void(IE_Settings&)>& tune = {},
                          const std::string& name = "out.xml")
    {
        IE_Settings s;
        s.table = table;
        s.format = kIEFormatXML;
        s.platform = platform;
        s.DefaultDelimiters();
        // Runs after the defaults and before the engine is created, so a test's choices win over
        // the defaults and are there when the engine is made.
        if (tune)
            tune(s);
        EXPECT_TRUE(s.CreateEngine());
        const std::string path = Path(name);
        // Widens the path byte by byte, which holds for ASCII paths only.
        s.SetExportFile(std::u16string(path.begin(), path.end()));
        // The order of fields here is the order of the elements in each record.
        for (int16_t f : fields)
            s.AppendExportColumn(
                std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, f, {} }), s.Engine()));
        exported = s.Engine()->Export();
        return ReadFile(path);
    }

    // The XML engine of an export for the settings (names and options only).
    std::unique_ptr<XML_IE> Writer(IE_Settings& s) { return std::make_unique<XML_IE>(&s); }

    int16_t Raised() const { return CurrentLanguageProcess().handlerCode; }

    int16_t structure = 0;
};

} // namespace iotest
