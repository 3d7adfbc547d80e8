// XML files read back: the probe that recognises them, the columns built from the first
// record, values by position, the result form with its "ROW" records, the parse
// problems told through the error-handler method, and documents that try to reach
// outside the file.
#include "tests/data/io/XmlFormatFixture.h"

namespace {

using namespace iotest;

// The line end belongs to it: the recognition tests below treat damage in the first line
// differently from damage in a later one.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Writes a document to disk through Open, which probes it and builds columns from its first
// record, and then lets Run store the records in the fields given by position. Run returns the
// numbers of the new records, so Texts and Field look at imported data and not at records a test
// added for an export. Errors may come up in Open or in Run, and both leave their code for
// Raised().
class XmlImportTest : public XmlFormatFixture {
protected:
    // The texts the import stored in a field of the new records, in order.
    std::vector<std::string> Texts(const std::vector<int32_t>& made, int16_t field)
    {
        std::vector<std::string> out;
        for (int32_t r : made)
            out.push_back(Field(r, field).bytes);
        return out;
    }
    // Opens the document and imports it into the fields by position.
    std::vector<int32_t> ImportText(const std::string& document, const std::vector<int16_t>& fields)
    {
        // An unrecognised document yields no records after the failed expectation, so the caller's
        // size check stops the test instead of Run working on a file that was not chosen.
        Import in = Open(document);
        EXPECT_TRUE(in.chosen);
        EXPECT_EQ(kIEFormatXML, in.settings->format);
        if (!in.chosen)
            return {};
        return Run(in, fields);
    }
};

TEST_F(XmlImportTest, AnExportReadsBackIntoTheSameRecords)
{
    SetFieldName(fNote, "Note");
    // 309 characters with markup at the end, so length and escaping are both tried in one value.
    const std::string longText = std::string(300, 'z') + " & <done>";
    Add({ Alpha("Ann"), Real(12.5), {}, Date(5, 3, 2004), {}, {}, Text(longText) });
    // Byte 8A is an umlaut in the program's character set; it goes out in the file's encoding and
    // has to come back as 8A.
    Add({ Alpha("B\x8A&<"), Real(-3), {}, Date(31, 12, 1999), {}, {}, Text("short") });
    Add({ Alpha(""), Real(0), {}, {}, {}, {}, Text("") });
    const std::string bytes = ExportXml({ fName, fPrice, fBorn, fNote });
    ASSERT_TRUE(exported);

    Import in = Open(bytes);
    ASSERT_TRUE(in.chosen);
    EXPECT_EQ(kIEFormatXML, in.settings->format);
    ASSERT_EQ(4u, in.Columns().size());
    std::vector<std::string> names;
    for (IE_Field* c : in.Columns())
        names.push_back(c->name);
    EXPECT_EQ((std::vector<std::string> { "Name", "Price", "Born", "Note" }), names);
    // The file carries plain text without types, so the kinds are worked out from the first
    // record: 12.5 makes a real column and its date a date column.
    EXPECT_EQ(kIEReal, in.Columns()[1]->kind);
    EXPECT_EQ(kIEDate, in.Columns()[2]->kind);
    // The first record's note has 300 characters and more: a text column.
    EXPECT_EQ(kIEText, in.Columns()[3]->kind);

    std::vector<int32_t> made = Run(in, { fName, fPrice, fBorn, fNote });
    EXPECT_TRUE(imported);
    ASSERT_EQ(3u, made.size());
    EXPECT_EQ((std::vector<std::string> { "Ann", "B\x8A&<", "" }), Texts(made, fName));
    EXPECT_EQ((std::vector<std::string> { longText, "short", "" }), Texts(made, fNote));
    EXPECT_DOUBLE_EQ(12.5, Field(made[0], fPrice).real);
    EXPECT_DOUBLE_EQ(-3, Field(made[1], fPrice).real);
    IE_Value born = Field(made[1], fBorn);
    // 31 cannot be a month, so a swapped day and month would show.
    EXPECT_EQ(31, born.day);
    EXPECT_EQ(12, born.month);
    EXPECT_EQ(1999, born.year);
    EXPECT_EQ(0, Raised());
}

TEST_F(XmlImportTest, ManyRecordsCrossEveryWindow)
{
    std::string doc = kDecl + "<T>";
    // Each value carries its index and three references, so a record that is lost, repeated or cut
    // while reading shifts or spoils the values checked: record 0 must read "n0&<A".
    for (int i = 0; i < 450; ++i)
        doc += "<R><a>n" + std::to_string(i) + "&amp;&lt;&#65;</a></R>";
    doc += "</T>";
    std::vector<int32_t> made = ImportText(doc, { fName });
    ASSERT_EQ(450u, made.size());
    EXPECT_EQ("n0&<A", Field(made[0], fName).bytes);
    EXPECT_EQ("n199&<A", Field(made[199], fName).bytes);
    EXPECT_EQ("n449&<A", Field(made[449], fName).bytes);
    EXPECT_EQ(0, Raised());
}

TEST_F(XmlImportTest, ValuesGoByPositionWithTheirOwnDirectTextOnly)
{
    // The first record has three child elements and so sets three columns. Later records are
    // matched by place whatever their tags are called. The id attribute and the text between
    // records give no values, the text inside <b> is left out so that "thr" and "ee" join to
    // "three", and the fourth <q> has no column to go to.
    const std::string doc = kDecl
        + "<Any>\n"
          " <r id=\"1\"><x>one</x><y>  a  </y><z>3</z></r>\n"
          " text between records\n"
          " <r><p>two</p></r>\n"
          " <r><q>thr<b>ignored</b>ee</q><q>four</q><q>5</q><q>dropped</q></r>\n"
          "</Any>";
    std::vector<int32_t> made = ImportText(doc, { fName, fNote, fCount });
    ASSERT_EQ(3u, made.size());
    EXPECT_EQ((std::vector<std::string> { "one", "two", "three" }), Texts(made, fName));
    // White space is kept as it stands; a missing element leaves the field empty.
    EXPECT_EQ((std::vector<std::string> { "  a  ", "", "four" }), Texts(made, fNote));
    EXPECT_EQ(3, Field(made[0], fCount).integer);
    // A missing number may show as an empty value or as zero; both are accepted.
    EXPECT_TRUE(Field(made[1], fCount).Empty() || Field(made[1], fCount).integer == 0);
    EXPECT_EQ(5, Field(made[2], fCount).integer);
}

TEST_F(XmlImportTest, TheResultFormTakesOnlyItsRowsAndAnyOtherRootTakesEveryChild)
{
    struct Case {
        std::string root;
        std::vector<std::string> names;
    };
    // The root name is matched in either case, and under it only ROW children count, also in
    // either case. Under another root all four children become records: ERRORCODE has no child
    // element and gives "", and METADATA gives the text of its FIELD, "x".
    for (const Case& c : { Case { "FMPDSORESULT", { "Ann", "Bo" } }, Case { "fmpdsoresult", { "Ann", "Bo" } },
                           Case { "Other", { "Ann", "", "x", "Bo" } } }) {
        SCOPED_TRACE(c.root);
        // The default namespace on the root must not hinder the matching of the names.
        const std::string doc = kDecl + "<" + c.root
            + " xmlns=\"http://example.invalid/x\">"
              "<ROW MODID=\"1\" RECORDID=\"7\"><NAME>Ann</NAME><N>1</N></ROW>"
              "<ERRORCODE>0</ERRORCODE>"
              "<METADATA><FIELD NAME=\"x\">x</FIELD></METADATA>"
              "<row><NAME>Bo</NAME><N>2</N></row>"
              "</"
            + c.root + ">";
        std::vector<int32_t> made = ImportText(doc, { fName });
        EXPECT_EQ(c.names, Texts(made, fName));
    }
}

TEST_F(XmlImportTest, AnEmptyDocumentElementHasNoRecords)
{
    // A root without children is still recognised as XML, but there is no first record to build
    // columns from, so the list is empty and the first read reports the end of the data.
    Import in = Open(kDecl + "<Empty/>");
    ASSERT_TRUE(in.chosen);
    EXPECT_EQ(kIEFormatXML, in.settings->format);
    EXPECT_TRUE(in.Columns().empty());
    EXPECT_EQ(kIEEndOfData, in.Engine()->ReadRecord());
    EXPECT_EQ(0, in.Engine()->recordCount);
    EXPECT_TRUE(Run(in, {}).empty());
}

TEST_F(XmlImportTest, OnlyADeclaredWellFormedFileIsXml)
{
    struct Case {
        std::string bytes;
        bool xml;
        int16_t raised;
    };
    for (const Case& c : {
             Case { "<T><R><a>1</a></R></T>", false, 0 },
             Case { kDecl + "<T><R><a>1</a></R></T>", true, 0 },
             // A broken first line: not XML, and nothing told.
             Case { "<?xml version=\"1.0\"?><T><R><a>1</a></R></T", false, 0 },
             // Text whose first line is empty is no XML file either.
             Case { "\r\nAnn\t1\r\nBo\t2\r\n", false, 0 },
             // A broken later line: an XML file with a syntax error, told.
             Case { kDecl + "<T>\n<R><a>1</b></R>\n</T>", false, kXmlErrSaxFatal },
         }) {
        SCOPED_TRACE(c.bytes);
        // The code of an earlier case would otherwise still stand when a case that expects 0 is
        // checked.
        CurrentLanguageProcess().handlerCode = 0;
        Import in = Open(c.bytes);
        // A file that is not XML may still be chosen as some other format, so the format is
        // compared as well.
        EXPECT_EQ(c.xml, in.chosen && in.settings->format == kIEFormatXML);
        EXPECT_EQ(c.raised, Raised());
    }
}

TEST_F(XmlImportTest, ASyntaxErrorIsToldAsTheValidatingOrTheNonValidatingCode)
{
    for (uint8_t validation : { 0, 1 }) {
        CurrentLanguageProcess().handlerCode = 0;
        // The result of Open is dropped because the code is already raised while opening, though
        // the mismatched tag sits in the second record. The damage is the same in both passes;
        // only the validation setting decides which code is told.
        Open(kDecl + "<T>\n<R><a>1</a></R>\n<R><a>2</R>\n</T>", [&](IE_Settings& s) { s.validation = validation; });
        EXPECT_EQ(validation ? kXmlErrSaxParse : kXmlErrSaxFatal, Raised());
    }
}

// A file nested past the depth bound is damaged where it passes it: the import fails
// with the fatal parse error, at once.
TEST_F(XmlImportTest, AFileNestedPastTheBoundIsADamagedDocument)
{
    // Opening and closing tags are balanced, so depth is the one thing wrong with the document; a
    // mismatched tag would raise the same code and hide what is tested.
    std::string deep;
    for (int i = 0; i < 50000; ++i)
        deep += "<a>";
    for (int i = 0; i < 50000; ++i)
        deep += "</a>";
    CurrentLanguageProcess().handlerCode = 0;
    Open(kDecl + "<T>\n<R>" + deep + "</R>\n</T>");
    EXPECT_EQ(kXmlErrSaxFatal, Raised());
}

TEST_F(XmlImportTest, WithValidationARecordTheDtdRefusesFailsTheImport)
{
    // R must hold an a, but the second record holds a b. Since b is declared too, it is the
    // content of R that is refused and not an unknown element.
    const std::string doc = kDecl
        + "<!DOCTYPE T [<!ELEMENT T (R*)><!ELEMENT R (a)><!ELEMENT a (#PCDATA)><!ELEMENT b (#PCDATA)>]>\n"
          "<T><R><a>1</a></R><R><b>2</b></R></T>";
    // The first record is valid, so the file is still chosen and the failure shows in the result
    // of Run.
    Import in = Open(doc, [](IE_Settings& s) { s.validation = 1; });
    ASSERT_TRUE(in.chosen);
    Run(in, { fName });
    EXPECT_FALSE(imported);
    EXPECT_EQ(kXmlErrSaxParse, Raised());
    // Without validation the same document imports.
    CurrentLanguageProcess().handlerCode = 0;
    // Needs the code reset above, as the parse error from the validated import would still be
    // there.
    Import plain = Open(doc);
    EXPECT_EQ(2u, Run(plain, { fName }).size());
    EXPECT_TRUE(imported);
    EXPECT_EQ(0, Raised());
}

TEST_F(XmlImportTest, AnAlternateDtdIsTheOnlyOneRead)
{
    // Declares exactly the elements the document uses. Validation is on and must raise nothing,
    // which calls for these declarations, as the document has none of its own and names a DTD
    // elsewhere.
    WriteFile(Path("alt.dtd"), "<!ELEMENT T (R*)><!ELEMENT R (a)><!ELEMENT a (#PCDATA)>");
    const std::string doc = kDecl + "<!DOCTYPE T SYSTEM \"http://192.0.2.1/none.dtd\">\n<T><R><a>1</a></R></T>";
    Import in = Open(doc, [&](IE_Settings& s) {
        s.validation = 1;
        s.referDTD = 1;
        s.dtdPath = Path("alt.dtd");
    });
    ASSERT_TRUE(in.chosen);
    EXPECT_EQ((std::vector<std::string> { "1" }), Texts(Run(in, { fName }), fName));
    EXPECT_TRUE(imported);
    EXPECT_EQ(0, Raised());
}

TEST_F(XmlImportTest, ExternalEntitiesAreNeverReadAndExpansionIsBounded)
{
    // The marker text is looked for in the imported values, so its presence would show that the
    // file had been read through an entity.
    WriteFile(Path("secret.txt"), "SECRET");
    struct Case {
        std::string name, doc;
    };
    // Each level refers ten times to the one before: a1 stands for 10 copies of "lol", a2 for 100,
    // and a9 for a thousand million, about three thousand million characters from a short
    // document.
    std::string laughs = "<!ENTITY a0 \"lol\">";
    for (int i = 1; i <= 9; ++i)
        laughs += "<!ENTITY a" + std::to_string(i) + " \"" + [&] {
            std::string ten;
            for (int k = 0; k < 10; ++k)
                ten += "&a" + std::to_string(i - 1) + ";";
            return ten;
        }() + "\">";
    for (const Case& c : {
             Case { "general entity", kDecl + "<!DOCTYPE T [<!ENTITY s SYSTEM \"" + Path("secret.txt")
                                          + "\">]>\n<T>\n<R><a>&s;</a></R>\n</T>" },
             Case { "parameter entity", kDecl + "<!DOCTYPE T [<!ENTITY % p SYSTEM \"" + Path("secret.txt")
                                            + "\"> %p;]>\n<T>\n<R><a>x</a></R>\n</T>" },
             Case { "nested expansion", kDecl + "<!DOCTYPE T [" + laughs + "]>\n<T>\n<R><a>&a9;</a></R>\n</T>" },
         }) {
        SCOPED_TRACE(c.name);
        CurrentLanguageProcess().handlerCode = 0;
        Import in = Open(c.doc);
        std::vector<int32_t> made;
        // Opening may already fail on such a document. Then nothing is run, made stays empty, and
        // the check for a raised code after the loop is what decides the case.
        if (in.chosen && in.settings->format == kIEFormatXML)
            made = Run(in, { fName });
        for (int32_t r : made) {
            EXPECT_EQ(std::string::npos, Field(r, fName).bytes.find("SECRET"));
            // Two copies side by side would mean that at least one level had been expanded into a
            // stored value.
            EXPECT_EQ(std::string::npos, Field(r, fName).bytes.find("lollol"));
        }
        // Required in all three cases: leaving the entity out without telling is not enough, the
        // import has to raise an error.
        EXPECT_NE(0, Raised());
    }
}

} // namespace
