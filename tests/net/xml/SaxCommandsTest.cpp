// The SAX commands on real document files, reached the way a method reaches them:
// the events of a file with their kinds and data, the wrong kind asked, files that are
// not open; the exact bytes the writer puts in a file (indented, not indented, UTF-16),
// values that need escaping checked by xmllint and read back, and the close of a file
// that a reader or a writer holds.
#include "tests/net/xml/XmlMethodFixture.h"

#include "language/services/DocumentCloseServices.h"
#include "toolbox/Files.h"

#include "tests/support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using xmlmethod::XmlMethodFixture;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Each test puts a real file on disk, opens it for a reference number, writes that number into
// method lines with With, and runs them with RunText. It then looks at the method's variables, at
// Raised() and, for a writer, at the bytes left on disk. A reader or writer carries over from one
// RunText to the next for the same number, so several runs can walk through one document.
class SaxCommandsTest : public XmlMethodFixture {
protected:
    // Files a test left open are closed here with the toolbox alone, before the base fixture goes.
    // A test that needs the reader or writer to let go of the file, for instance to have its last
    // bytes written, must call Close itself.
    void TearDown() override
    {
        for (int16_t ref : fOpen)
            TbFileClose(ref);
        XmlMethodFixture::TearDown();
    }
    // The file opened as the language's document commands open one.
    int16_t Open(const fs::path& path, int8_t permission = kTbPermReadWrite)
    {
        int16_t ref = 0;
        // A failed open is an EXPECT and does not stop the test, so the number is listed and
        // returned even then.
        EXPECT_EQ(0, TbFileOpenByName(path.c_str(), permission, &ref)) << path;
        fOpen.push_back(ref);
        return ref;
    }
    int16_t OpenWith(const std::string& content)
    {
        // The name comes from how many files are open now: in0.xml, then in1.xml. Close shortens
        // the list, so a later call can take the same name and overwrite that file. Close all the
        // files of one round before opening those of the next, or an open file may be written
        // over.
        const fs::path path = dir / ("in" + std::to_string(fOpen.size()) + ".xml");
        testsupport::WriteFileBytes(path, Bytes(content));
        return Open(path, kTbPermRead);
    }
    int16_t Create(const fs::path& path)
    {
        // The empty file is written first, so the writer starts from zero bytes whatever stood
        // under that name.
        testsupport::WriteFileBytes(path, {});
        return Open(path);
    }
    // The language's close-document command: the XML layer first, then the file.
    void Close(int16_t ref)
    {
        // True means a reader or writer held the file and has closed it itself; a second
        // TbFileClose would then act on a number that is no longer open.
        if (!TheDocumentCloseServices().TakeClose(ref))
            TbFileClose(ref);
        // Taken off the list so that TearDown does not close the number again.
        fOpen.erase(std::remove(fOpen.begin(), fOpen.end(), ref), fOpen.end());
    }
    // Every line with "D" in it read as the document's number.
    std::vector<std::string> With(int16_t ref, std::vector<std::string> lines)
    {
        // Only a D straight after an opening parenthesis is replaced: with number 5,
        // "SaxNextEvent(D)" becomes "SaxNextEvent(5)". The match looks no further than the D, so
        // "String(Data)" would become "String(5ata)"; no first argument or quoted text in these
        // lines may begin that way.
        for (std::string& l : lines)
            for (size_t at = l.find("(D"); at != std::string::npos; at = l.find("(D", at))
                l.replace(at + 1, 1, std::to_string(ref));
        return lines;
    }

    testsupport::TempDir dir;
    // The numbers TearDown still has to close; the length also picks the next file name in
    // OpenWith.
    std::vector<int16_t> fOpen;
};

// The events in order: the declaration (1), the start of a (4), the start and end of b (4, 5), the
// characters t (6), two CDATA sections (7, 7) and the end of a (5). After that the kind is 9.
const char* const kFixture = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<a x=\"1\" y=\"two\"><b/>t<![CDATA[c1]]><![CDATA[c2]]></a>";

TEST_F(SaxCommandsTest, TheEventsOfAFileComeInOrderAndEndWithNineAgainAndAgain)
{
    const int16_t ref = OpenWith(kFixture);
    std::vector<std::string> lines;
    // The document has eight events, so calls nine and ten are past its end; both must give 9 and
    // neither may raise an error.
    for (int i = 1; i <= 10; ++i)
        lines.push_back("vK" + std::to_string(i) + ":=SaxNextEvent(D)");
    ASSERT_EQ(0, RunText(With(ref, lines)));
    std::vector<double> kinds;
    for (int i = 1; i <= 10; ++i)
        kinds.push_back(NumberVar(("vK" + std::to_string(i)).c_str()));
    EXPECT_EQ((std::vector<double> { 1, 4, 4, 5, 6, 7, 7, 5, 9, 9 }), kinds);
    EXPECT_EQ(0, Raised());
}

TEST_F(SaxCommandsTest, EachEventIsReadByTheCommandOfItsKind)
{
    const int16_t ref = OpenWith(kFixture);
    // The order matters: each value is read after its own SaxNextEvent and before the following
    // one.
    ASSERT_EQ(0, RunText(With(ref, {
                                       "vK:=SaxNextEvent(D)",
                                       "SaxGetDeclaration(D;vEncoding;vVersion;vStandalone)",
                                       "vK:=SaxNextEvent(D)",
                                       "SaxGetElement(D;vA;vPrefix;aNames;aValues)",
                                       "vName2:=aNames{2}",
                                       "vValue2:=aValues{2}",
                                       "vK:=SaxNextEvent(D)",
                                       "SaxGetElement(D;vB)",
                                       "vK:=SaxNextEvent(D)",
                                       "vEndFourth:=\"kept?\"",
                                       "SaxGetElement(D;vEndB;vEndPrefix;vEndFourth)",
                                       "vK:=SaxNextEvent(D)",
                                       "SaxGetCharacters(D;vT)",
                                       "vK:=SaxNextEvent(D)",
                                       "SaxGetCData(D;vC1)",
                                       "vK:=SaxNextEvent(D)",
                                       "SaxGetCData(D;vC2)",
                                       "vOk:=OK",
                                   })));
    EXPECT_EQ("UTF-8", TextVar("vEncoding"));
    EXPECT_EQ("1.0", TextVar("vVersion"));
    EXPECT_EQ(0, NumberVar("vStandalone") == 1) << "no standalone: false";
    EXPECT_EQ("a", TextVar("vA"));
    EXPECT_EQ("y", TextVar("vName2"));
    EXPECT_EQ("two", TextVar("vValue2"));
    // The later SaxGetElement calls pass no arrays, so these still hold the attributes of a.
    EXPECT_EQ((std::vector<std::string> { "x", "y" }), TextArrayVar("aNames"));
    EXPECT_EQ((std::vector<std::string> { "1", "two" }), TextArrayVar("aValues"));
    EXPECT_EQ("b", TextVar("vB"));
    EXPECT_EQ("b", TextVar("vEndB")) << "the end of the empty element, at once";
    // The variable was set to "kept?" before the call, so an empty text shows that the command
    // wrote to it rather than leaving it alone.
    EXPECT_EQ("", TextVar("vEndFourth")) << "the end's empty third value";
    EXPECT_EQ("t", TextVar("vT"));
    EXPECT_EQ("c1", TextVar("vC1"));
    EXPECT_EQ("c2", TextVar("vC2")) << "two sections stay two events";
    EXPECT_EQ(1, NumberVar("vOk"));
    EXPECT_EQ(0, Raised());
}

TEST_F(SaxCommandsTest, TextThatTheParserSplitsIsOneEvent)
{
    // The three entity references can make a parser hand the characters over in pieces. The
    // comment after them ends the run, and the space before it still belongs to the text.
    const int16_t ref = OpenWith("<r>fish &amp; chips &lt;hot&gt; <!-- c --></r>");
    ASSERT_EQ(0, RunText(With(ref, {
                                       "vK1:=SaxNextEvent(D)",
                                       "vK2:=SaxNextEvent(D)",
                                       "SaxGetCharacters(D;vT)",
                                       "vK3:=SaxNextEvent(D)",
                                       "SaxGetComment(D;vComment)",
                                   })));
    EXPECT_EQ(4, NumberVar("vK1"));
    EXPECT_EQ(6, NumberVar("vK2"));
    EXPECT_EQ("fish & chips <hot> ", TextVar("vT"));
    EXPECT_EQ(2, NumberVar("vK3"));
    EXPECT_EQ(" c ", TextVar("vComment"));
}

// Many events of every kind, some told but never read, one text longer than many
// parse steps: each value read is the one of its own event, after the queue has
// emptied and filled again many times.
TEST_F(SaxCommandsTest, AManyEventDocumentReadsBackEveryValueOfItsOwnEvent)
{
    std::string doc = "<r>", expected;
    // doc and expected grow side by side, expected in the notation the method below builds in
    // vOut. For i = 1 the document gets an item element with n="1" and a="v11 &amp;", the text and
    // an empty e; expected gets "<item n=1 a=v11 &[text & more 1]<e/e/item".
    for (int i = 1; i <= 200; ++i) {
        const std::string name = i % 5 == 0 ? "s" : "item";
        const std::string n = std::to_string(i), a = "v" + std::to_string(i * 10 + i % 4);
        doc += "<" + name + " n=\"" + n + "\" a=\"" + a + " &amp;\">";
        expected += "<" + name + " n=" + n + " a=" + a + " &";
        std::string text = "text &amp; more " + n, read = "text & more " + n;
        // The text is 12000 characters once the reference in its middle is resolved. 100 divides
        // by 5, so it falls in an "s" element: its event is told and dropped unread, and the
        // values that follow must still be their own.
        if (i == 100) {
            text = std::string(6000, 'x') + "&lt;" + std::string(5999, 'y');
            read = std::string(6000, 'x') + "<" + std::string(5999, 'y');
        }
        doc += text;
        // The characters after an "s" are told but not read.
        expected += name == "s" ? "[-]" : "[" + read + "]";
        // Inside CDATA the "<" stands for itself, so it goes into the document without escaping.
        if (i % 3 == 0) {
            doc += "<![CDATA[cd <" + n + ">]]>";
            expected += "{cd <" + n + ">}";
        }
        // The empty e gives a start and an end, "<e/e", before the end of the element around it.
        doc += "<e/></" + name + ">";
        expected += "<e/e/" + name;
    }
    doc += "</r>";
    // The root carries no attributes, so its start adds only "<r".
    expected = "<r" + expected + "/r";
    const int16_t ref = OpenWith(doc);
    // The method loops until kind 9. vLast keeps the name of the latest start, which is how a
    // characters event knows it belongs to an "s" and is skipped; this works because the text
    // comes before the e element. Attributes are used only when the name is neither r nor e, since
    // those two have none and the arrays would have no element 1 or 2.
    ASSERT_EQ(0, RunText(With(ref, {
                                       "vOut:=\"\"",
                                       "vLast:=\"\"",
                                       "vK:=0",
                                       "While (vK#9)",
                                       "vK:=SaxNextEvent(D)",
                                       "If (vK=4)",
                                       "SaxGetElement(D;vN;vP;aNames;aValues)",
                                       "vLast:=vN",
                                       "vOut:=vOut+\"<\"+vN",
                                       "If (vN#\"r\")",
                                       "If (vN#\"e\")",
                                       "vOut:=vOut+\" \"+aNames{1}+\"=\"+aValues{1}+\" \"+aNames{2}+\"=\"+aValues{2}",
                                       "End if",
                                       "End if",
                                       "End if",
                                       "If (vK=5)",
                                       "SaxGetElement(D;vN)",
                                       "vOut:=vOut+\"/\"+vN",
                                       "End if",
                                       "If (vK=6)",
                                       "If (vLast=\"s\")",
                                       "vOut:=vOut+\"[-]\"",
                                       "Else",
                                       "SaxGetCharacters(D;vT)",
                                       "vOut:=vOut+\"[\"+vT+\"]\"",
                                       "End if",
                                       "End if",
                                       "If (vK=7)",
                                       "SaxGetCData(D;vT)",
                                       "vOut:=vOut+\"{\"+vT+\"}\"",
                                       "End if",
                                       "End while",
                                   })))
        << Raised() << " " << TextVar("vOut").substr(0, 300);
    EXPECT_EQ(0, Raised());
    const std::string out = TextVar("vOut");
    // The lengths are compared first, then slices of 200 characters, so a failure shows the first
    // place that differs instead of both long strings. std::min keeps the start within each
    // string, because substr throws on a start past the end.
    EXPECT_EQ(expected.size(), out.size());
    for (size_t at = 0; at < std::max(expected.size(), out.size()); at += 200) {
        SCOPED_TRACE(at);
        ASSERT_EQ(expected.substr(std::min(at, expected.size()), 200), out.substr(std::min(at, out.size()), 200));
    }
}

// A start and its end give the local name and the prefix before its colon, whether the
// element is empty or not, with attributes or without, its start read or only told.
TEST_F(SaxCommandsTest, AStartAndItsEndTellTheSameNameAndPrefix)
{
    struct Case {
        const char* document;
        const char* name;
        const char* prefix;
    };
    const Case cases[] = {
        { "<p:e a=\"1\" b=\"22\"/>", "e", "p" },   { "<p:e a=\"1\"></p:e>", "e", "p" },
        { "<long:element/>", "element", "long" }, { "<plain x=\"&amp;&amp;\"/>", "plain", "" },
        { "<plain></plain>", "plain", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // The same document is opened twice: in one file the start is read before going on, in the
        // other it is left unread and the next SaxNextEvent passes over it.
        const int16_t read = OpenWith(c.document), told = OpenWith(c.document);
        ASSERT_EQ(0, RunText(With(read, { "vK:=SaxNextEvent(D)", "SaxGetElement(D;vName;vPrefix;aNames;aValues)",
                                          "vK:=SaxNextEvent(D)", "SaxGetElement(D;vEndName;vEndPrefix)" })));
        ASSERT_EQ(0, RunText(With(told, { "vK:=SaxNextEvent(D)", "vEnd:=SaxNextEvent(D)",
                                          "SaxGetElement(D;vToldName;vToldPrefix)" })));
        EXPECT_EQ(0, Raised());
        // None of the documents has content, so the second event is the end of the element, also
        // when it is written as one empty tag.
        EXPECT_EQ(5, NumberVar("vEnd"));
        EXPECT_EQ(c.name, TextVar("vName"));
        for (const char* name : { "vEndName", "vToldName" })
            EXPECT_EQ(c.name, TextVar(name)) << name;
        for (const char* prefix : { "vPrefix", "vEndPrefix", "vToldPrefix" })
            EXPECT_EQ(c.prefix, TextVar(prefix)) << prefix;
        // Closing both empties the list, so the next case uses in0.xml and in1.xml again with no
        // open file under those names.
        Close(read);
        Close(told);
    }
}

TEST_F(SaxCommandsTest, TheWrongKindDiscardsEventsAndEndsWith9920)
{
    const int16_t ref = OpenWith("<?xml version=\"1.0\"?><r><?go now?><!--note--><x/></r>");
    struct Step {
        const char* line;
        int16_t error; // raised by the line (0: none)
    };
    // All steps share one reader, so each depends on what the ones before it left queued; none can
    // be moved or dropped alone. A command of the wrong kind throws away what was told, but the
    // reader's place in the document stays, and the next SaxNextEvent goes on from there.
    const Step steps[] = {
        { "SaxGetComment(D;vC)", kXmlErrNoSaxEvent },      // nothing queued yet: no parse step is made
        { "vK:=SaxNextEvent(D)", 0 },                       // the declaration
        { "SaxGetComment(D;vC)", kXmlErrNoSaxEvent },      // the declaration goes, no comment behind it
        { "vK:=SaxNextEvent(D)", 0 },                       // r
        { "vK:=SaxNextEvent(D)", 0 },                       // the instruction
        { "SaxGetProcessingInstruction(D;vTarget;vData)", 0 },
        { "vK:=SaxNextEvent(D)", 0 },                       // the comment
        { "SaxGetKind8(D;vC)", kXmlErrNoSaxEvent },        // never queued: everything goes
        { "SaxGetComment(D;vC)", kXmlErrNoSaxEvent },
        { "vK:=SaxNextEvent(D)", 0 },                       // x
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        // OK is copied in the same run as the step, so it shows what that one command left.
        ASSERT_EQ(0, RunText(With(ref, { s.line, "vOk:=OK" })));
        EXPECT_EQ(s.error, Raised());
        if (s.error != 0)
            EXPECT_EQ(0, NumberVar("vOk"));
        else if (std::string(s.line).find("SaxNextEvent") == std::string::npos) {
            EXPECT_EQ(1, NumberVar("vOk")) << "860 leaves OK as it was";
        }
    }
    EXPECT_EQ("go", TextVar("vTarget"));
    EXPECT_EQ("now", TextVar("vData"));
    // The last event is the start of x: the comment thrown away by SaxGetKind8 is not told a
    // second time.
    EXPECT_EQ(4, NumberVar("vK"));
}

TEST_F(SaxCommandsTest, AFileThatIsNotOpenHasNoReaderAndNoWriter)
{
    const int16_t closed = OpenWith("<r/>");
    Close(closed);
    // The third number did belong to an open file until Close, so a reader or writer must not be
    // found under a number that has been given up.
    for (int16_t ref : { int16_t(0), int16_t(999), closed }) {
        SCOPED_TRACE(ref);
        ASSERT_EQ(0, RunText(With(ref, { "vK:=SaxNextEvent(D)", "vOk:=OK" })));
        // With no reader the kind is -1, not 9, so a method can tell a missing document from a
        // finished one. The reading and the writing commands raise different errors for the same
        // number.
        EXPECT_EQ(-1, NumberVar("vK"));
        EXPECT_EQ(kXmlErrNoSaxDocument, Raised());
        EXPECT_EQ(0, NumberVar("vOk"));
        ASSERT_EQ(0, RunText(With(ref, { "SaxOpenElement(D;\"r\")", "vOk:=OK" })));
        EXPECT_EQ(kXmlErrFileNotOpen, Raised());
        EXPECT_EQ(0, NumberVar("vOk"));
        ASSERT_EQ(0, RunText(With(ref, { "SaxSetDeclaration(D;\"UTF-8\")" })));
        EXPECT_EQ(kXmlErrFileNotOpen, Raised());
    }
}

TEST_F(SaxCommandsTest, ADamagedFileKeepsWhatCameBeforeTheFault)
{
    const int16_t ref = OpenWith("<r><a>one</a><b></r>");
    std::vector<std::string> lines;
    for (int i = 1; i <= 8; ++i)
        lines.push_back("vK" + std::to_string(i) + ":=SaxNextEvent(D)");
    ASSERT_EQ(0, RunText(With(ref, lines)));
    std::vector<double> kinds;
    for (int i = 1; i <= 8; ++i)
        kinds.push_back(NumberVar(("vK" + std::to_string(i)).c_str()));
    // r, a, the characters, the end of a and the start of b are delivered; then "</r>" does not
    // match the open b. No end is made up for b or r, and every further call gives 9.
    EXPECT_EQ((std::vector<double> { 4, 4, 6, 5, 4, 9, 9, 9 }), kinds);
    EXPECT_EQ(kXmlErrSaxFatal, Raised());
}

// A file nested past the bound is damaged where it passes it: the starts before it are
// read, then the document ends with the SAX commands' error. Empty elements side by side
// are no depth.
TEST_F(SaxCommandsTest, AFileNestedPastTheBoundEndsAtTheBound)
{
    std::string deep;
    for (int i = 0; i < 50000; ++i)
        deep += "<a>";
    for (int i = 0; i < 50000; ++i)
        deep += "</a>";
    const int16_t ref = OpenWith(deep);
    int starts = 0;
    double kind = 0;
    // The limit lies above the expected 1000 starts and far below the 50000 levels. If the bound
    // did not hold, the loop would stop after 1200 starts with kind still 4 and the checks below
    // would fail.
    for (int i = 0; i < 1200 && kind != 9; ++i) {
        ASSERT_EQ(0, RunText(With(ref, { "vK:=SaxNextEvent(D)" })));
        kind = NumberVar("vK");
        starts += kind == 4 ? 1 : 0;
    }
    EXPECT_EQ(9, kind);
    // The call after the 1000th start is the one that gives 9.
    EXPECT_EQ(1000, starts);
    EXPECT_EQ(kXmlErrSaxFatal, Raised());
    Close(ref);

    std::string wide = "<r>";
    for (int i = 0; i < 3000; ++i)
        wide += "<e/>";
    const int16_t wideRef = OpenWith(wide + "</r>");
    int ends = 0;
    kind = 0;
    // The document has 6002 events: a start and an end for each of the 3000 e elements, and the
    // two of r. The 6003rd call gives 9, within the limit of 7000.
    for (int i = 0; i < 7000 && kind != 9; ++i) {
        ASSERT_EQ(0, RunText(With(wideRef, { "vK:=SaxNextEvent(D)" })));
        kind = NumberVar("vK");
        ends += kind == 5 ? 1 : 0;
    }
    // 3000 ends of e and the one of r; a bound that counted elements rather than depth would stop
    // far earlier.
    EXPECT_EQ(3001, ends);
    Close(wideRef);
}

TEST_F(SaxCommandsTest, TheWriterWritesExactlyTheseBytes)
{
    struct Case {
        const char* what;
        std::vector<std::string> first; // before the elements
        std::string expected;
    };
    // With indentation, lines end in CR LF, each level adds three spaces, and an element holding
    // only text stays on one line. In the last case True gives standalone="yes" and False turns
    // indentation off, which also removes the line break after the declaration.
    const Case cases[] = {
        { "default options, indented",
          {},
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a x=\"1\">\r\n   <b>hi</b>\r\n</a>\r\n" },
        { "a type declaration and an instruction first",
          { "SaxAddDoctype(D;\"a SYSTEM \\\"a.dtd\\\"\")", "SaxAddProcessingInstruction(D;\"style href='s.css'\")" },
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE a SYSTEM \"a.dtd\">\r\n<?style href='s.css'?>\r\n"
          "<a x=\"1\">\r\n   <b>hi</b>\r\n</a>\r\n" },
        { "indentation off",
          { "SaxSetDeclaration(D;\"UTF-8\";True;False)" },
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a x=\"1\"><b>hi</b></a>" },
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir / ("out" + std::to_string(i++) + ".xml");
        const int16_t ref = Create(out);
        std::vector<std::string> lines = c.first;
        for (const char* l : { "SaxOpenElement(D;\"a\";\"x\";\"1\")", "SaxOpenElement(D;\"b\")", "SaxAddValue(D;\"hi\")",
                               "SaxCloseElement(D)", "SaxCloseElement(D)" })
            lines.push_back(l);
        ASSERT_EQ(0, RunText(With(ref, lines)));
        // The file must be closed before its bytes are compared, since closing also finishes what
        // the writer still has to put in it.
        Close(ref);
        EXPECT_EQ(c.expected, Text(testsupport::ReadFileBytes(out)));
    }
}

TEST_F(SaxCommandsTest, UnsupportedEncodingIsRaisedAndTheOptionsGoBack)
{
    const int16_t ref = Create(dir / "bad.xml");
    // The encoding is refused, but True and False are still valid, so the test can show what
    // becomes of them when the command fails.
    ASSERT_EQ(0, RunText(With(ref, { "SaxSetDeclaration(D;\"no-such-set\";True;False)", "vOk:=OK" })));
    EXPECT_EQ(kXmlErrEncoding, Raised());
    EXPECT_EQ(0, NumberVar("vOk"));
    // The options went back after the declaration.
    EXPECT_EQ("UTF-8", CurrentXmlWriteOptions().encoding);
    EXPECT_EQ(1, CurrentXmlWriteOptions().indent);
    EXPECT_EQ(0, CurrentXmlWriteOptions().standalone);
    Close(ref);
    // The failed command still leaves a declaration: the encoding falls back to UTF-8, while
    // standalone and no indentation are taken as asked, hence no line break at the end.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
              Text(testsupport::ReadFileBytes(dir / "bad.xml")));
}

TEST_F(SaxCommandsTest, Utf16InSmallLettersPutsTheMarkFirst)
{
    const fs::path out = dir / "wide.xml";
    const int16_t ref = Create(out);
    // The byte 8E is e-acute in Mac Roman. The escape stops at the t, which is not a hexadecimal
    // digit.
    ASSERT_EQ(0, RunText(With(ref, { "SaxSetDeclaration(D;\"utf-16\")", "SaxOpenElement(D;\"r\")",
                                     "SaxAddValue(D;\"\x8Et\x8E\")", "SaxCloseElement(D)" })));
    Close(ref);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(out);
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the byte order mark of little-endian UTF-16; the declaration must come after it.
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0xFE, bytes[1]);
    std::u16string chars;
    // Starts behind the mark and joins each pair low byte first: E9 00 becomes U+00E9. The test on
    // i + 1 keeps an odd last byte from being read as half a pair.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        chars.push_back(char16_t(bytes[i] | bytes[i + 1] << 8));
    EXPECT_EQ(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<r>\u00E9t\u00E9</r>\r\n", chars)
        << "Mac Roman e-acute is U+00E9";
    // The result of xmllint is UTF-8, where the same letter is the two bytes C3 A9.
    EXPECT_EQ("\xC3\xA9t\xC3\xA9", xmllint::XPath(out, "string(/r)"));
}

TEST_F(SaxCommandsTest, ClosingWithNothingOpenIs9916AndAnEmptyElementIsOneTag)
{
    const fs::path out = dir / "empty.xml";
    const int16_t ref = Create(out);
    ASSERT_EQ(0, RunText(With(ref, { "SaxCloseElement(D)", "vOk:=OK" })));
    EXPECT_EQ(kXmlErrNoOpenElement, Raised());
    EXPECT_EQ(0, NumberVar("vOk"));
    // The e element is closed with nothing in it and becomes a single tag. "1bad" is refused
    // because an XML name cannot begin with a digit, and it opens nothing: only r is left for the
    // close of the file to finish.
    ASSERT_EQ(0, RunText(With(ref, { "SaxOpenElement(D;\"r\")", "SaxOpenElement(D;\"e\";\"k\";\"v\")",
                                     "SaxCloseElement(D)", "SaxOpenElement(D;\"1bad\")", "vOk:=OK" })));
    EXPECT_EQ(kXmlErrInvalidName, Raised());
    EXPECT_EQ(0, NumberVar("vOk"));
    // The close of the file finishes what is still open.
    Close(ref);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>\r\n   <e k=\"v\"/>\r\n</r>\r\n",
              Text(testsupport::ReadFileBytes(out)));
}

TEST_F(SaxCommandsTest, AttributesFromArraysUseTheFirstArraysSize)
{
    const fs::path out = dir / "arrays.xml";
    const int16_t ref = Create(out);
    // Three names against two values: the second name is empty and the third has no value to go
    // with it.
    SetTextArrayVar("aN", { "p", "", "r" });
    SetTextArrayVar("aV", { "1", "2" });
    ASSERT_EQ(0, RunText(With(ref, {
                                       "SaxSetDeclaration(D;\"UTF-8\";False;False)",
                                       "SaxOpenElementArrays(D;\"e\";aN;aV;\"s\";\"4\")",
                                       "vOk:=OK",
                                       "SaxCloseElement(D)",
                                   })));
    EXPECT_EQ(kXmlErrEmptyAttributeName, Raised()) << "name 2 is empty";
    EXPECT_EQ(0, NumberVar("vOk"));
    Close(ref);
    // p gets 1, the empty name is passed over, and r is still written with an empty value because
    // the names array sets the count. The separate pair s and 4 after the arrays is not written.
    // The element itself opens despite the error, so SaxCloseElement has something to close.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><e p=\"1\" r=\"\"/>", Text(testsupport::ReadFileBytes(out)))
        << "the pairs after a failed one are not looked at";
}

TEST_F(SaxCommandsTest, ValuesThatNeedEscapingStayWellFormedAndReadBack)
{
    const fs::path out = dir / "escaped.xml";
    const int16_t ref = Create(out);
    // The value exists twice, here for the comparison and as a quoted literal in the method's
    // first line with its own escapes. Both must change together.
    const std::string attribute = "a<b & \"c\"\nd";
    const std::string value = "x < y & z > w";
    // "]]>" would end a CDATA section, so this text cannot stand in one section as it is.
    const std::string cdata = "keep ]]> this";
    ASSERT_EQ(0, RunText(With(ref, {
                                       "vAttr:=\"a<b & \\\"c\\\"\\nd\"",
                                       "SaxSetDeclaration(D;\"UTF-8\";False;False)",
                                       "SaxAddComment(D;\"one -- two -\")",
                                       "SaxOpenElement(D;\"r\";\"t\";vAttr)",
                                       "SaxOpenElement(D;\"v\")",
                                       "SaxAddValue(D;\"" + value + "\")",
                                       "SaxCloseElement(D)",
                                       "SaxOpenElement(D;\"c\")",
                                       "SaxAddCData(D;\"" + cdata + "\")",
                                       "SaxCloseElement(D)",
                                       "SaxCloseElement(D)",
                                   })));
    EXPECT_EQ(0, Raised());
    Close(ref);
    int status = -1;
    // Exit status 0 means the file is well formed. status starts at -1, so it also fails if
    // nothing sets it, and 2>&1 puts the complaints into the failure message.
    const std::string lint = xmllint::Run("xmllint --noout --nonet " + xmllint::Quote(out.string()) + " 2>&1", &status);
    ASSERT_EQ(0, status) << lint << "\n" << Text(testsupport::ReadFileBytes(out));
    // An XML parser turns a plain line break in an attribute value into a space, so the value
    // comes back equal only if the writer put the break in as a character reference.
    EXPECT_EQ(attribute, xmllint::XPath(out, "string(/r/@t)"));
    EXPECT_EQ(value, xmllint::XPath(out, "string(/r/v)"));
    EXPECT_EQ(cdata, xmllint::XPath(out, "string(/r/c)"));

    // And our own reader reads the same values back.
    const int16_t back = Open(out, kTbPermRead);
    // Indentation was off, so no white space events come between the elements and the calls can be
    // counted: declaration, comment, r, v, its characters, the end of v, c, then two CDATA events.
    ASSERT_EQ(0, RunText(With(back, {
                                        "vK1:=SaxNextEvent(D)",
                                        "vK2:=SaxNextEvent(D)",
                                        "SaxGetComment(D;vComment)",
                                        "vK3:=SaxNextEvent(D)",
                                        "SaxGetElement(D;vR;vP;aN;aV)",
                                        "vK:=SaxNextEvent(D)",
                                        "vK:=SaxNextEvent(D)",
                                        "SaxGetCharacters(D;vValue)",
                                        "vK:=SaxNextEvent(D)",
                                        "vK:=SaxNextEvent(D)",
                                        "vK:=SaxNextEvent(D)",
                                        "SaxGetCData(D;vC1)",
                                        "vK:=SaxNextEvent(D)",
                                        "SaxGetCData(D;vC2)",
                                    })));
    EXPECT_EQ(0, Raised());
    EXPECT_EQ(1, NumberVar("vK1"));
    EXPECT_EQ(2, NumberVar("vK2"));
    EXPECT_EQ(4, NumberVar("vK3"));
    // A comment may not contain "--" or end in "-", so the writer put a space between the two
    // hyphens and one after the last.
    EXPECT_EQ(" one - - two - ", TextVar("vComment"));
    const std::vector<std::string> attributes = TextArrayVar("aV");
    ASSERT_EQ(1u, attributes.size());
    EXPECT_EQ(attribute, attributes[0]);
    EXPECT_EQ(value, TextVar("vValue"));
    // Only the joined text is compared; where the writer divides the two sections is left open.
    EXPECT_EQ(cdata, TextVar("vC1") + TextVar("vC2"));
}

TEST_F(SaxCommandsTest, TheCloseOfAFileGoesToItsReader)
{
    const int16_t ref = OpenWith(kFixture);
    ASSERT_EQ(0, RunText(With(ref, { "vK:=SaxNextEvent(D)" })));
    // Asking for an event is enough to attach a reader to the number.
    ASSERT_NE(nullptr, XmlManager().FindSaxReader(ref));
    EXPECT_TRUE(TheDocumentCloseServices().TakeClose(ref)) << "the reader closed the file itself";
    // The number is given up already, so TearDown must not close it.
    fOpen.clear();
    int32_t position = 0;
    // The call is made for its error alone: a number that is still open would give 0.
    EXPECT_NE(0, TbFileGetPosition(ref, &position)) << "the file is closed";
    EXPECT_EQ(nullptr, XmlManager().FindSaxReader(ref));
    EXPECT_FALSE(TheDocumentCloseServices().TakeClose(ref)) << "nothing holds it any more";
}

TEST_F(SaxCommandsTest, TheReaderReadsTheOpenFileNotAPath)
{
    const fs::path path = dir / "moved.xml";
    testsupport::WriteFileBytes(path, Bytes("<first/>"));
    const int16_t ref = Open(path, kTbPermRead);
    // Another file takes the name after the open: the reader still reads the open one.
    fs::rename(path, dir / "elsewhere.xml");
    testsupport::WriteFileBytes(path, Bytes("<second/>"));
    // The reader is first needed here, after the swap. By now moved.xml holds "second", so opening
    // the file again by its name would give the wrong element.
    ASSERT_EQ(0, RunText(With(ref, { "vK:=SaxNextEvent(D)", "SaxGetElement(D;vName)" })));
    EXPECT_EQ("first", TextVar("vName"));
}

TEST_F(SaxCommandsTest, AnOutsideFileReadsNothingBesideItselfAndExpandsWithinBounds)
{
    const fs::path secret = dir / "secret.txt";
    testsupport::WriteFileBytes(secret, Bytes("the secret"));
    std::string laughs = "<!DOCTYPE r [<!ENTITY a0 \"ha\">";
    // Each entity is four times the one before it, starting from two characters: a1 is 8
    // characters, a2 is 32, and a12 would be 2 * 4^12 = 33554432.
    for (int i = 1; i <= 12; ++i)
        laughs += "<!ENTITY a" + std::to_string(i) + " \"&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) +
                  ";&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";\">";
    laughs += "]><r>&a12;</r>";
    struct Case {
        const char* what;
        std::string document;
    };
    const Case cases[] = {
        { "an external entity naming a local file",
          "<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secret.string() + "\">]><r>[&s;]</r>" },
        { "an external DTD", "<!DOCTYPE r SYSTEM \"file://" + secret.string() + "\"><r>[]</r>" },
        { "entities that expand without bound", laughs },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int16_t ref = OpenWith(c.document);
        std::string text;
        // Forty events are more than these short documents need and keep the loop finite. Errors
        // are not checked: a refused document and one read without the outside text both pass.
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(0, RunText(With(ref, { "vK:=SaxNextEvent(D)" })));
            const double kind = NumberVar("vK");
            if (kind == 6) {
                // A second run is needed because the characters may only be read once the kind is
                // known to be 6.
                ASSERT_EQ(0, RunText(With(ref, { "SaxGetCharacters(D;vT)" })));
                text += TextVar("vT");
            }
            if (kind == 9 || kind < 0)
                break;
        }
        // The word is in the file's text and in its name, so a leak of either would be found.
        EXPECT_EQ(std::string::npos, text.find("secret")) << text;
        // Far below the 33554432 characters of the full expansion, and ample for the brackets of
        // the other two cases.
        EXPECT_LT(text.size(), 4096u) << "expansion is bounded";
        Close(ref);
    }
}

} // namespace
