// The streamed XML writer and the structure export: the markup the writer makes for
// nesting, values and the characters XML cannot hold; the unique names and uuids; and
// whole documents of small structures compared byte for byte with what they must be,
// each one parsed by Xerces-C.
#include "design/explorer/StructureXmlExport.h"
#include "design/explorer/XmlStreamWriter.h"

#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/StoredBytes.h"
#include "framework/core/VText.h"
#include "language/services/InterpreterServices.h"
#include "net/xml/XmlText.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sizes the UTF-16 buffer by the text's length, then cuts it to the count ToUniChars returns, so
// no filler zeros reach the comparison.
std::string Utf8(const VText& text)
{
    std::u16string chars(size_t(text.GetLength()), u'\0');
    chars.resize(size_t(text.ToUniChars(chars.data(), 0, text.GetLength())));
    return XmlToUtf8(chars);
}

// Returns a new heap object. The one caller passes it straight to WriteQuotedString and keeps no
// pointer to it.
VText* TextOf(const std::u16string& chars)
{
    auto* t = new VText();
    t->FromUniChars(chars.data(), 0, int32_t(chars.size()));
    return t;
}

// The number of errors Xerces-C finds in the bytes (-1 when it threw).
int ParseErrors(const std::string& bytes)
{
    // Xerces-C must be initialized before a parser is built, and each Initialize here is matched
    // by the Terminate below.
    xercesc::XMLPlatformUtils::Initialize();
    int errors = -1;
    {
        // The inner block destroys the parser and the input source before Terminate runs;
        // destroying them after it would use library state already torn down.
        xercesc::XercesDOMParser parser;
        parser.setDoNamespaces(false);
        // The source reads the string's own buffer, so bytes has to live until parse returns.
        // "export" is just the label Xerces-C gives the document in its messages.
        xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "export");
        try {
            // No error handler is set, so a fatal error such as a missing end tag is thrown and
            // ends as -1, while lesser errors are only counted. Either way the result differs from
            // the 0 the tests expect.
            parser.parse(input);
            errors = int(parser.getErrorCount());
        } catch (...) {
            errors = -1;
        }
    }
    xercesc::XMLPlatformUtils::Terminate();
    return errors;
}

TEST(XmlStreamWriterTest, ElementsNestAndCloseInTheirShortOrLongForm)
{
    VText out;
    VXMLStreamedDocument doc(&out);
    {
        // An element is open for as long as its C++ object lives: the destructor writes the end,
        // so the braces in this test are the nesting of the XML.
        VXMLStreamedElement root(&doc, "root");
        // The raw text carries the blank, the attribute name and the equals sign; the WriteQuoted
        // call after it adds the quotes and the value.
        root.WriteRaw(" n=");
        root.WriteQuotedNumber(int32_t(0));
        EXPECT_EQ(doc.GetCurrentElement(), &root);
        {
            VXMLStreamedElement a(&doc, "a");
            a.WriteRaw(" v=");
            // The leaf that follows has no content and ends as <leaf/>, whereas this element has a
            // child and so needs the long form </a>.
            a.WriteQuotedNumber(int32_t(-5));
            { VXMLStreamedElement leaf(&doc, "leaf"); }
        }
        {
            VXMLStreamedElement b(&doc, "b");
            b.WriteRaw(" t=");
            b.WriteQuotedBoolean(1);
            b.WriteRaw(" f=");
            b.WriteQuotedBoolean(0);
            // CloseStartTag answers false when there is no start tag left to close. Here the
            // root's ">" was written when its child element a was opened.
            EXPECT_FALSE(root.CloseStartTag()) << "the first child closed the root's start tag";
        }
    }
    EXPECT_EQ(doc.GetCurrentElement(), nullptr);
    EXPECT_EQ(Utf8(out), "<root n=\"0\"><a v=\"-5\"><leaf/></a><b t=\"true\" f=\"false\"/></root>");
    EXPECT_EQ(ParseErrors(Utf8(out)), 0);
}

TEST(XmlStreamWriterTest, ValuesAreEscapedSoTheDocumentAlwaysParses)
{
    struct Case {
        const char* what;
        std::u16string value;
        const char* written; // between the quotes, UTF-8
    } cases[] = {
        { "entities", u"a<b & 'c'", "a&lt;b &amp; &apos;c&apos;" },
        { "quote and greater", u"\"x\">", "&quot;x&quot;&gt;" },
        { "empty", u"", "" },
        { "tab, line feed, return", u"a\tb\nc\rd", "a&#9;b&#10;c&#13;d" },
        { "other controls", u"a\u0001b\u001Fc", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c" },
        { "not a character", u"x\uFFFEy", "x\xEF\xBF\xBDy" },
        { "beyond ASCII", u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC" },
        { "a surrogate pair is one character", u"\U0001F600", "\xF0\x9F\x98\x80" },
        { "a lone surrogate", std::u16string(1, char16_t(0xD800)) + u"z", "\xEF\xBF\xBDz" },
    };
    for (const Case& c : cases) {
        VText out;
        VXMLStreamedDocument doc(&out);
        {
            // The element has to go out of scope before the text is read, as the closing "/>" is
            // written only then.
            VXMLStreamedElement e(&doc, "e");
            e.WriteRaw(" v=");
            e.WriteQuotedString(TextOf(c.value));
        }
        const std::string want = std::string("<e v=\"") + c.written + "\"/>";
        EXPECT_EQ(Utf8(out), want) << c.what;
        EXPECT_EQ(ParseErrors(Utf8(out)), 0) << c.what;
    }
    // A value that could not be made still writes a value.
    VText out;
    VXMLStreamedDocument doc(&out);
    {
        VXMLStreamedElement e(&doc, "e");
        e.WriteRaw(" v=");
        e.WriteQuotedString(nullptr);
        e.WriteRaw(" p=");
        // A Pascal string: the first byte, 3, is the length and no terminator follows. The last
        // character must come out as the UTF-8 bytes C3 A9.
        const uint8_t mac[] = { 3, 'a', '&', 0x8E }; // 0x8E: e acute in Mac Roman
        e.WriteQuotedPString(mac);
    }
    EXPECT_EQ(Utf8(out), "<e v=\"\" p=\"a&amp;\xC3\xA9\"/>");
}

TEST(StructureXmlNamesTest, UniqueNamesAndUuids)
{
    // A repeated name gets the first free suffix. In the second case the second A takes A_1, so
    // the stored A_1 that follows must become A_1_1. In the third, a leading digit is replaced by
    // an underscore and an empty name becomes a single one, while a blank inside a name stays.
    struct Case {
        std::vector<std::string> stored, unique;
    } cases[] = {
        { { "Customers", "Customers", "Customers" }, { "Customers", "Customers_1", "Customers_2" } },
        { { "A", "A", "A_1" }, { "A", "A_1", "A_1_1" } }, // never a name given twice
        { { "2nd", "", "x y" }, { "_nd", "_", "x y" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(UniqueXmlNames(c.stored), c.unique) << c.stored[0];
    // The uuid functions return an object the caller must delete, so the lambda takes it over
    // before converting it.
    auto uuid = [](VText* t) {
        std::unique_ptr<VText> owned(t);
        return Utf8(*owned);
    };
    // A uuid is 17 characters: the kind padded with blanks to eight, eight upper-case hex digits
    // and a closing blank.
    EXPECT_EQ(uuid(BaseUuid()), "base    00000001 ");
    EXPECT_EQ(uuid(TableUuid(3)), "table   00000003 ");
    // The table number fills the upper four hex digits and the field number the lower four, so
    // table 1, field 2 gives 00010002.
    EXPECT_EQ(uuid(FieldUuid(1, 2)), "field   00010002 ");
    EXPECT_EQ(uuid(RelationUuid(12)), "relation0000000C ");
    // A kind longer than eight characters is cut, which keeps the length fixed: averylongkind
    // becomes averylon.
    EXPECT_EQ(uuid(MakeXmlUuid(0xFFFFFFFFu, "averylongkind")), "averylonFFFFFFFF ");
}

// A structure held in memory: the tables' field arrays and names.
struct FieldSpec {
    const char* name;
    uint8_t type;
    uint16_t flags = 0;
    // Tables and fields are numbered from 1, so the default zeros mean the field relates to
    // nothing.
    int16_t relatedTable = 0, relatedField = 0;
};

// Builds the structure in the engine's global table list and replaces the global name callback and
// structure name, so each test must leave these as it found them.
class StructureXmlDocumentTest : public ::testing::Test {
protected:
    // Static, because the callback set in SetUp is a plain function pointer and its lambda can
    // capture nothing. The name of table n is at index n - 1, in step with TableEntries.
    static std::vector<std::string>& Names()
    {
        static std::vector<std::string> names;
        return names;
    }
    void SetUp() override
    {
        saved_ = gInterpreterServices.TableName;
        gInterpreterServices.TableName = [](int16_t table, StringPtr out) {
            const std::string& n = Names()[size_t(table - 1)];
            // The name goes out as a Pascal string, so its length must fit in one byte.
            out[0] = uint8_t(n.size());
            std::memcpy(out + 1, n.data(), n.size());
        };
        savedName_ = TheDatabaseContext().structureName;
        TheDatabaseContext().structureName = "Shop.7QB";
    }
    void TearDown() override
    {
        // The field arrays are disposed of before the list is cleared, since the entries hold the
        // handles needed to do it.
        for (TableEntry& e : TableEntries())
            DisposeFieldArray(e.fieldArray);
        TableEntries().clear();
        Names().clear();
        gInterpreterServices.TableName = saved_;
        TheDatabaseContext().structureName = savedName_;
    }
    void AddTable(const std::string& name, const std::vector<FieldSpec>& fields)
    {
        std::vector<FieldDesc> descs;
        for (const FieldSpec& f : fields) {
            FieldDesc d { f.type };
            d.flags = f.flags;
            descs.push_back(d);
        }
        // The number the new table will have once its entry is appended below: 1 for the first, 2
        // for the second.
        const int16_t table = int16_t(TableEntries().size() + 1);
        Handle fa = NewFieldArray(table, descs);
        // A failed ASSERT returns from this function alone, which gtest allows only in a function
        // returning void. The table and its name are then both left out, so the two lists still
        // match.
        ASSERT_NE(fa, nullptr);
        for (size_t i = 0; i < fields.size(); ++i) {
            // Field numbers count from 1, hence i + 1.
            uint8_t* d = FieldDescriptorAt(fa, int16_t(i + 1));
            d[kFdName] = uint8_t(std::strlen(fields[i].name));
            std::memcpy(d + 1, fields[i].name, d[0]);
            storedbytes::Put<uint16_t>(d + kFdFlags, fields[i].flags);
            // For a subtable field the relation numbers of the spec are not written, and the
            // descriptor keeps there what NewFieldArray put in.
            if (fields[i].type != kFieldSubtable) {
                storedbytes::Put<int16_t>(d + kFdRelatedTable, fields[i].relatedTable);
                storedbytes::Put<int16_t>(d + kFdRelatedField, fields[i].relatedField);
            }
        }
        TableEntry e;
        e.fieldArray = fa;
        TableEntries().push_back(e);
        Names().push_back(name);
    }

private:
    void (*saved_)(int16_t, StringPtr) = nullptr;
    std::string savedName_;
};

// The line break after the declaration is the only one in the expected documents; the elements
// follow each other without white space.
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

TEST_F(StructureXmlDocumentTest, AStructureWithoutTablesIsTheBaseAlone)
{
    const std::string bytes = StructureXmlBytes();
    EXPECT_EQ(bytes, std::string(kDecl) + "<base name=\"Shop.7QB\" uuid=\"base    00000001 \"/>");
    EXPECT_EQ(ParseErrors(bytes), 0);
}

TEST_F(StructureXmlDocumentTest, TablesFieldsIndexesAndBothWaysOfARelation)
{
    // Notes carries the indexed flag as well, yet the expected document has no index for it: only
    // the two ID fields get one.
    AddTable("Customers", { { "ID", kFieldLongValue, kFieldFlagIndexed }, { "2nd", kFieldAlpha },
                              { "Notes", kFieldTextValue, kFieldFlagIndexed } });
    // Field 4 relates to Customers' ID, loaded automatically from many to one; the
    // subtable before it is left out and the numbers stay the fields' own.
    AddTable("Customers", { { "Name", kFieldAlpha }, { "Lines", kFieldSubtable }, { "a<b & 'c'", kFieldDateValue },
                              { "ID", kFieldLongValue, uint16_t(kFieldFlagIndexed | 0x0040), 1, 1 } });
    const std::string bytes = StructureXmlBytes();
    // Tables come first, then indexes, then relations. The skipped subtable leaves a gap, so the
    // uuids of the second table go from 00020001 to 00020003. The single stored relation gives two
    // elements, numbered 1 and 2: the first runs from the relating field to Customers' ID with
    // type 2 and auto_load true, the second swaps source and destination and has type 3 and
    // auto_load false.
    const std::string want = std::string(kDecl) +
        "<base name=\"Shop.7QB\" uuid=\"base    00000001 \">"
        "<table name=\"Customers\" uuid=\"table   00000001 \">"
        "<field name=\"ID\" uuid=\"field   00010001 \" type=\"4\"/>"
        "<field name=\"_nd\" uuid=\"field   00010002 \" type=\"10\"/>"
        "<field name=\"Notes\" uuid=\"field   00010003 \" type=\"14\"/>"
        "</table>"
        "<table name=\"Customers_1\" uuid=\"table   00000002 \">"
        "<field name=\"Name\" uuid=\"field   00020001 \" type=\"10\"/>"
        "<field name=\"a&lt;b &amp; &apos;c&apos;\" uuid=\"field   00020003 \" type=\"9\"/>"
        "<field name=\"ID\" uuid=\"field   00020004 \" type=\"4\"/>"
        "</table>"
        "<index kind=\"1\" indextype=\"1\"><field_ref uuid=\"field   00010001 \" name=\"ID\">"
        "<table_ref uuid=\"table   00000001 \" name=\"Customers\"/></field_ref></index>"
        "<index kind=\"1\" indextype=\"1\"><field_ref uuid=\"field   00020004 \" name=\"ID\">"
        "<table_ref uuid=\"table   00000002 \" name=\"Customers_1\"/></field_ref></index>"
        "<relation name=\"ID_1_\" uuid=\"relation00000001 \" type=\"2\" auto_load=\"true\" state=\"1\">"
        "<related_field kind=\"source\"><field_ref uuid=\"field   00020004 \" name=\"ID\">"
        "<table_ref uuid=\"table   00000002 \" name=\"Customers_1\"/></field_ref></related_field>"
        "<related_field kind=\"destination\"><field_ref uuid=\"field   00010001 \" name=\"ID\">"
        "<table_ref uuid=\"table   00000001 \" name=\"Customers\"/></field_ref></related_field></relation>"
        "<relation name=\"ID_2_\" uuid=\"relation00000002 \" type=\"3\" auto_load=\"false\" state=\"1\">"
        "<related_field kind=\"source\"><field_ref uuid=\"field   00010001 \" name=\"ID\">"
        "<table_ref uuid=\"table   00000001 \" name=\"Customers\"/></field_ref></related_field>"
        "<related_field kind=\"destination\"><field_ref uuid=\"field   00020004 \" name=\"ID\">"
        "<table_ref uuid=\"table   00000002 \" name=\"Customers_1\"/></field_ref></related_field></relation>"
        "</base>";
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(ParseErrors(bytes), 0);
}

TEST(StructureXmlTypesTest, FieldTypesMapToTheirValuesOrToNone)
{
    // Each pair is a stored type and the value written for it, 0 meaning there is none. Several
    // types may share a value, as 3, 10 and 30 share 11.
    const std::pair<uint8_t, int16_t> cases[] = { { 0, 10 }, { 1, 6 }, { 2, 14 }, { 3, 11 }, { 4, 9 }, { 5, 0 },
        { 6, 1 }, { 7, 0 }, { 8, 3 }, { 9, 4 }, { 10, 11 }, { 11, 8 }, { 12, 0 }, { 23, 0 }, { 24, 10 }, { 25, 5 },
        { 26, 0 }, { 27, 6 }, { 28, 6 }, { 29, 0 }, { 30, 11 }, { 31, 0 } };
    // The type is cast for the message because a uint8_t would be printed as a character.
    for (const auto& [type, value] : cases)
        EXPECT_EQ(XmlFieldType(type), value) << int(type);
}

} // namespace
