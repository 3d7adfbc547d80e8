// Settings documents over the real library: node paths with their occurrences and
// creation, the typed encodings, and the files they save, read back here, in a new
// process and by xmllint.
#include "net/xml/VXmlPrefsFile.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VText.h"
#include "net/xml/XmlText.h"
#include "tests/net/xml/XmlFixture.h"
#include "tests/net/xml/XmlLint.h"
#include "tests/support/ProgramRunInChild.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Puts settings documents through writing, reading, saving and loading, and compares the results
// as UTF-8 text or as file bytes. Most tests share one pattern: a table of paths or values runs
// against a document, and whatever is refused must leave the document as it was. The file tests go
// a step further and read the saved bytes with xmllint and in a second process, so that a fault
// shared by the writer and its own reader would still show. The small functions at the top convert
// between UTF-8, UTF-16, files and the framework's strings.
std::u16string U(const std::string& utf8) { return XmlFromUtf8(utf8); }

// A missing element and an empty one both come back as "", so a test that has to tell them apart
// passes a pointer for the flag.
std::string Text(VXmlPrefs& p, const std::string& path, bool* found = nullptr)
{
    std::u16string out;
    const bool f = p.GetText(U(path), out);
    if (found)
        *found = f;
    return XmlToUtf8(out);
}

std::string Bytes(const fs::path& file)
{
    const std::vector<uint8_t> b = testsupport::ReadFileBytes(file);
    return std::string(b.begin(), b.end());
}

void Write(const fs::path& file, const std::string& text)
{
    testsupport::WriteFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

// Every line ends in CR LF.
bool CrLfLines(const std::string& bytes)
{
    // A line feed at index 0 has nothing before it and fails too. In "a\r\nb\n" the one at index 4
    // follows b, so the answer is false.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return false;
    // Empty input is not a file of lines, and a last line without its end fails.
    return !bytes.empty() && bytes.back() == '\n';
}

VText T(const std::string& s)
{
    VText t;
    const std::u16string u = U(s);
    t.FromUniChars(u.data(), 0, int32_t(u.size()));
    return t;
}

std::string S(const VString& s)
{
    std::u16string u;
    // Characters of a VString are numbered from 1, so the loop runs up to and including the
    // length.
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        u.push_back(s.GetUniCharAt(i));
    return XmlToUtf8(u);
}

class VXmlPrefsTest : public ::testing::Test {
protected:
    xmltest::ProgramResources resources; // the time separator
    testsupport::TempDir dir;
};

TEST_F(VXmlPrefsTest, NodePathsReachTheirElement)
{
    VXmlPrefs p;
    // Two b elements give the occurrence numbers something to tell apart; c begins with a comment
    // and d with a CDATA section.
    const std::string doc = "<Preferences7Q><a><b>v</b><b>w</b></a><c><!--note-->t</c><d><![CDATA[z]]></d>"
                            "<e></e></Preferences7Q>";
    ASSERT_TRUE(p.ParseBuffer(doc.data(), int32_t(doc.size())));
    struct Case {
        const char* path;
        bool found;
        const char* text;
    };
    // Slashes at the front, at the end or doubled make no difference, while names must match in
    // case. Occurrences count from 1 and a name without a number means the first, so with two b
    // elements both [3] and [0] find nothing.
    const Case cases[] = {
        { "/Preferences7Q/a/b", true, "v" },
        { "Preferences7Q/a/b", true, "v" },
        { "/Preferences7Q/a/b/", true, "v" },
        { "/Preferences7Q//a/b", true, "v" },
        { "/Preferences7Q/a/b[1]", true, "v" },
        { "/Preferences7Q/a/b[2]", true, "w" },
        { "/Preferences7Q/a/b[3]", false, "" },
        { "/Preferences7Q/a/b[0]", false, "" },
        { "/preferences7Q/a/b", false, "" },
        { "/Preferences7Q/A/b", false, "" },
        { "/Preferences7Q/", true, "" },
        { "/Preferences7Q/c", true, "" }, // a comment first: no text
        { "/Preferences7Q/d", true, "" }, // a CDATA section first: no text
        { "/Preferences7Q/e", true, "" },
        { "", false, "" },
        { "/", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts as the opposite of what is expected, so a flag that is never written fails the
        // check.
        bool found = !c.found;
        EXPECT_EQ(c.text, Text(p, c.path, &found));
        EXPECT_EQ(c.found, found);
    }
    EXPECT_FALSE(p.IsChanged()) << "reads make nothing";
}

TEST_F(VXmlPrefsTest, WritesMakeOnlyWhatTheirPathNeeds)
{
    VXmlPrefs p;
    EXPECT_FALSE(p.HasDocument());
    // The first write makes the document, its root named by the path.
    ASSERT_TRUE(p.SetText(u"/Preferences7Q/a/b", u"1"));
    ASSERT_TRUE(p.Serialize(true));
    // The yardstick for the refusals below. The text has to be serialized again before each
    // comparison.
    const std::string made = p.SerializedText();
    struct Refused {
        const char* what;
        std::string path;
        std::string text;
    };
    // Two of the paths go through an element n that does not exist yet. If the write made elements
    // along the way before noticing the bad name or value, n would be left over and the text would
    // differ. The deep path has the root and 70 levels below it.
    const Refused refused[] = {
        { "another root", "/Other/a", "x" },
        { "the root in another case", "/preferences7q/a", "x" },
        { "a name XML does not allow", "/Preferences7Q/n/1bad", "x" },
        { "a control character", "/Preferences7Q/n/x", "bell\x07" },
        { "an empty path", "", "x" },
        { "deeper than a settings document", "/Preferences7Q" + [] {
             std::string deep;
             for (int i = 0; i < 70; ++i)
                 deep += "/d";
             return deep;
         }(), "x" },
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(p.SetText(U(r.path), U(r.text)));
        ASSERT_TRUE(p.Serialize(true));
        EXPECT_EQ(made, p.SerializedText()) << "nothing made";
    }

    // A missing occurrence appends one element, whatever its index.
    ASSERT_TRUE(p.SetText(u"/Preferences7Q/a/b[2]", u"2"));
    EXPECT_EQ("2", Text(p, "/Preferences7Q/a/b[2]"));
    // Only two b elements exist, so the write to [5] makes the third, and it is then found under
    // [3], not [5].
    ASSERT_TRUE(p.SetText(u"/Preferences7Q/a/b[5]", u"5"));
    EXPECT_EQ("5", Text(p, "/Preferences7Q/a/b[3]"));
    // Starts true, so only a lookup that reports the element as missing can clear it.
    bool found = true;
    Text(p, "/Preferences7Q/a/b[4]", &found);
    EXPECT_FALSE(found);
    // [0] never names an element: a write appends one more.
    ASSERT_TRUE(p.SetText(u"/Preferences7Q/a/b[0]", u"0"));
    EXPECT_EQ("0", Text(p, "/Preferences7Q/a/b[4]"));
    EXPECT_EQ("1", Text(p, "/Preferences7Q/a/b"));
    // A value replaced in place; markup kept as text.
    ASSERT_TRUE(p.SetText(u"/Preferences7Q/a/b", u"<x> & \"y\""));
    // The characters come back as typed: they were stored as text and did not become elements.
    EXPECT_EQ("<x> & \"y\"", Text(p, "/Preferences7Q/a/b[1]"));
}

TEST_F(VXmlPrefsTest, TypedValuesAndLists)
{
    VXmlPrefs p;
    // Any value other than 0 is stored as "True"; 7 is not kept as a number.
    ASSERT_TRUE(p.SetBooleanC("/Preferences7Q/flag", 7));
    EXPECT_EQ("True", Text(p, "/Preferences7Q/flag"));
    ASSERT_TRUE(p.SetBooleanC("/Preferences7Q/flag", 0));
    EXPECT_EQ("False", Text(p, "/Preferences7Q/flag"));
    struct Word {
        const char* text;
        bool ok;
        uint8_t value;
    };
    // Only the two words count, in any case of letters. Everything else, "1" included, returns
    // false and also sets the value to 0, where the 9 put in before each call would show a value
    // left alone.
    for (const Word& w : { Word { "TRUE", true, 1 }, Word { "false", true, 0 }, Word { "True", true, 1 },
                           Word { "1", false, 0 }, Word { "yes", false, 0 }, Word { "", false, 0 } }) {
        SCOPED_TRACE(w.text);
        ASSERT_TRUE(p.SetText(u"/Preferences7Q/word", U(w.text)));
        uint8_t value = 9;
        EXPECT_EQ(w.ok, p.GetBooleanC("/Preferences7Q/word", value));
        EXPECT_EQ(w.value, value);
    }

    ASSERT_TRUE(p.SetLongC("/Preferences7Q/n", -42));
    EXPECT_EQ("-42", Text(p, "/Preferences7Q/n"));
    int32_t n = 0;
    EXPECT_TRUE(p.GetLongC("/Preferences7Q/n", n));
    EXPECT_EQ(-42, n);
    // A missing number returns false and clears the variable, which still held -42 from the read
    // before.
    EXPECT_FALSE(p.GetLongC("/Preferences7Q/none", n));
    EXPECT_EQ(0, n);

    // The record is given as day, month, year, while the text runs year, month, day.
    ASSERT_TRUE(p.SetDateC("/Preferences7Q/day", DateRecord { 5, 3, 2024 }));
    EXPECT_EQ("2024-03-05T00:00:00", Text(p, "/Preferences7Q/day"));
    DateRecord d;
    ASSERT_TRUE(p.GetDateC("/Preferences7Q/day", d));
    EXPECT_EQ(5, d.day);
    EXPECT_EQ(3, d.month);
    EXPECT_EQ(2024, d.year);
    // There is no 30 February. The call still returns true, because the element exists, and hands
    // back a date of zeros, so callers cannot take true to mean a usable date.
    ASSERT_TRUE(p.SetText(u"/Preferences7Q/day", u"2023-02-30T00:00:00"));
    ASSERT_TRUE(p.GetDateC("/Preferences7Q/day", d));
    EXPECT_EQ(0, d.day + d.month + d.year) << "a date that does not validate reads empty";

    // The time is a count of seconds: 13 * 3600 + 4 * 60 + 5 is 47045, written as 13:04:05 after a
    // date part of zeros.
    ASSERT_TRUE(p.SetTimeC("/Preferences7Q/time", 13 * 3600 + 4 * 60 + 5));
    EXPECT_EQ("00-00-0000T13:04:05", Text(p, "/Preferences7Q/time"));
    ASSERT_TRUE(p.SetText(u"/Preferences7Q/time", u"00-00-0000T01:02:03"));
    int32_t seconds = -1;
    ASSERT_TRUE(p.GetTimeC("/Preferences7Q/time", seconds));
    // 1 * 3600 + 2 * 60 + 3 = 3723.
    EXPECT_EQ(3723, seconds);
    // Unlike a missing number, a missing time leaves the variable as it was.
    seconds = -1;
    EXPECT_FALSE(p.GetTimeC("/Preferences7Q/none", seconds));
    EXPECT_EQ(-1, seconds) << "unchanged";

    // A list of three rewritten with two: the count says two, the third item stays.
    VArrayString three, two, back;
    for (const char* s : { "a", "b", "c" })
        three.AppendString(T(s));
    for (const char* s : { "x", "y" })
        two.AppendString(T(s));
    ASSERT_TRUE(p.SetArrayC("/Preferences7Q/list", three));
    ASSERT_TRUE(p.SetArrayC("/Preferences7Q/list", two));
    EXPECT_EQ("2", Text(p, "/Preferences7Q/list/ItemsCount"));
    EXPECT_EQ("c", Text(p, "/Preferences7Q/list/Item3"));
    ASSERT_TRUE(p.GetArrayC("/Preferences7Q/list", back));
    // Reading stops at the count, so the old third item, still in the document, does not come
    // back.
    ASSERT_EQ(2, back.GetCount());
    EXPECT_EQ("x", S(*back.StringAt(1)));
    EXPECT_EQ("y", S(*back.StringAt(2)));
    // A count beyond the items: false, the items read kept; a count of 0: true, none.
    ASSERT_TRUE(p.SetText(u"/Preferences7Q/list/ItemsCount", u"4"));
    EXPECT_FALSE(p.GetArrayC("/Preferences7Q/list", back));
    // With the count at 4 the read takes x, y and the left-over c, then finds no fourth item.
    EXPECT_EQ(3, back.GetCount());
    ASSERT_TRUE(p.SetText(u"/Preferences7Q/list/ItemsCount", u"0"));
    EXPECT_TRUE(p.GetArrayC("/Preferences7Q/list", back));
    // The array held three strings before this call, so a read replaces its contents and does not
    // add to them.
    EXPECT_EQ(0, back.GetCount());
    VArrayLong longs;
    ASSERT_TRUE(p.SetText(u"/Preferences7Q/list/ItemsCount", u"-1"));
    // The items here are the words x, y and c, and the array of numbers ends up empty.
    EXPECT_FALSE(p.GetLongArrayC("/Preferences7Q/list", longs)) << "a negative count reads to the first gap";
    EXPECT_EQ(0, longs.GetCount());

    VArrayLong numbers;
    numbers.AppendLong(7);
    numbers.AppendLong(-8);
    VArrayDate dates;
    dates.AppendDate(DateRecord { 1, 12, 1999 });
    VArrayHour times;
    times.AppendHour(61);
    ASSERT_TRUE(p.SetLongArrayC("/Preferences7Q/numbers", numbers));
    ASSERT_TRUE(p.SetDateArrayC("/Preferences7Q/dates", dates));
    ASSERT_TRUE(p.SetTimeArrayC("/Preferences7Q/times", times));
    // Items are numbered from 1, in the document as in the arrays.
    EXPECT_EQ("1999-12-01T00:00:00", Text(p, "/Preferences7Q/dates/Item1"));
    VArrayLong numbersBack;
    VArrayDate datesBack;
    VArrayHour timesBack;
    ASSERT_TRUE(p.GetLongArrayC("/Preferences7Q/numbers", numbersBack));
    ASSERT_TRUE(p.GetDateArrayC("/Preferences7Q/dates", datesBack));
    ASSERT_TRUE(p.GetTimeArrayC("/Preferences7Q/times", timesBack));
    ASSERT_EQ(2, numbersBack.GetCount());
    EXPECT_EQ(-8, numbersBack.GetLong(2));
    DateRecord first;
    datesBack.GetDate(first, 1);
    EXPECT_EQ(1999, first.year);
    EXPECT_EQ(61, timesBack.GetHour(1));
}

// A record of two fields, as the other subsystems derive them.
class Server : public VXmlComplexNode {
public:
    // The 2 is the number of fields, and fields are numbered from 1: in the methods below 1 is the
    // name and the other is the port.
    Server() : VXmlComplexNode("Server", 2) {}
    // Lets the list reader make a new record of the right type for what it finds, from the sample
    // object it is given.
    VXmlComplexNode* NewItem() const override { return new Server; }
    bool GetFieldName(int32_t i, VString& out) const override
    {
        out.AssignMacCString(i == 1 ? "Name" : "Port");
        return true;
    }
    bool GetFieldText(int32_t i, VString& out) const override
    {
        out.FromString(i == 1 ? name : port);
        return true;
    }
    bool SetFieldText(int32_t i, const VString& text) override
    {
        (i == 1 ? name : port).FromString(text);
        return true;
    }
    VText name, port;
};

TEST_F(VXmlPrefsTest, ListsOfRecords)
{
    VXmlPrefs p;
    VXmlComplexNodeList list;
    for (const char* name : { "one", "two", "three" }) {
        auto* s = new Server;
        s->name.AssignMacCString(name);
        s->port.AssignMacCString("80");
        list.AddLast(s);
    }
    ASSERT_TRUE(p.SetComplexNodeListC("/Preferences7Q/Servers", list));
    // Each record becomes one more Server element under the list's path, so the usual occurrence
    // numbers reach a single record.
    EXPECT_EQ("two", Text(p, "/Preferences7Q/Servers/Server[2]/Name"));
    VXmlComplexNodeList back;
    // The temporary Server is only the sample to make records from; it lives until the end of this
    // statement, and the records in the list are separate objects.
    ASSERT_TRUE(p.GetComplexNodeListC("/Preferences7Q/Servers", "Server", Server(), back));
    ASSERT_EQ(3, back.GetCount());
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(S(static_cast<Server*>(list.GetItem(i))->name), S(static_cast<Server*>(back.GetItem(i))->name));
    VXmlComplexNodeList none;
    EXPECT_FALSE(p.GetComplexNodeListC("/Preferences7Q/Other", "Server", Server(), none));
    EXPECT_EQ(0, none.GetCount());
    // A record whose text XML cannot hold writes nothing.
    static_cast<Server*>(list.GetItem(3))->port.AssignMacCString("\x01");
    // The first record is changed although only the third is bad. A list written record by record
    // would have put "changed" into the document before it failed.
    static_cast<Server*>(list.GetItem(1))->name.AssignMacCString("changed");
    EXPECT_FALSE(p.SetComplexNodeListC("/Preferences7Q/Servers", list));
    EXPECT_EQ("one", Text(p, "/Preferences7Q/Servers/Server[1]/Name"));
    list.RemoveAll(false);
    back.RemoveAll(false);
}

TEST_F(VXmlPrefsTest, SavedFilesAreWhatOtherReadersRead)
{
    const fs::path file = dir / "Settings.xml";
    {
        VXmlPrefsFile f(file.string(), u"urn:7q:test");
        // No file is an empty settings file.
        ASSERT_TRUE(f.Load());
        EXPECT_FALSE(f.HasDocument());
        // Without a document Save returns false and makes no file, although the load of the
        // missing file succeeded.
        EXPECT_FALSE(f.Save()) << "nothing to save";
        EXPECT_FALSE(fs::exists(file));
        // The value holds a letter outside ASCII and characters that XML must escape, so encoding
        // and escaping are both checked.
        ASSERT_TRUE(f.SetText(u"/Preferences7Q/Backup/DataBase/DatabaseName", u"Base \u00e9 & <1>"));
        ASSERT_TRUE(f.SetBooleanC("/Preferences7Q/Backup/On", 1));
        ASSERT_TRUE(f.Save());
    }
    const std::string saved = Bytes(file);
    // Found at position 0, so the UTF-8 byte order mark is the very start of the file, directly
    // followed by the declaration.
    EXPECT_EQ(0u, saved.find("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"")) << saved;
    EXPECT_TRUE(CrLfLines(saved)) << saved;
    int status = -1;
    // The elements are in a namespace, where a plain name in XPath would match nothing; hence
    // local-name() and the stars.
    EXPECT_EQ("Base \xC3\xA9 & <1>", xmllint::XPath(file, "string(/*/*[local-name()='Backup']/*/*)", &status));
    EXPECT_EQ(0, status);
    // The second child of Backup is the element On, written by a later call than the database
    // name.
    EXPECT_EQ("urn:7q:test", xmllint::XPath(file, "namespace-uri(/*/*/*[2])")) << "the children in the root's namespace";

    // The next run reads what this one saved.
    testsupport::ChildOutcome next = testsupport::RunInChild([&] {
        VXmlPrefsFile f(file.string(), u"urn:7q:test");
        testsupport::ChildReport("loaded", f.Load());
        std::u16string name;
        f.GetText(u"/Preferences7Q/Backup/DataBase/DatabaseName", name);
        testsupport::ChildReport("name", XmlToUtf8(name));
    });
    EXPECT_TRUE(next.Bool("loaded"));
    EXPECT_EQ("Base \xC3\xA9 & <1>", next.Text("name"));

    // Laid out by another writer, it loads with the same values; loaded and saved
    // twice it is the same bytes, in this layout again.
    const fs::path formatted = dir / "Formatted.xml";
    ASSERT_EQ(0, xmllint::Format(file, formatted));
    // Makes sure that the layout really differs; otherwise the rounds below would prove nothing.
    ASSERT_NE(std::string::npos, Bytes(formatted).find("\n  <")) << "xmllint's own layout";
    std::string once;
    // The first round reads xmllint's layout and the second reads what the first one saved.
    for (int round = 0; round < 2; ++round) {
        VXmlPrefsFile f(formatted.string(), u"");
        ASSERT_TRUE(f.Load());
        uint8_t on = 0;
        EXPECT_TRUE(f.GetBooleanC("/Preferences7Q/Backup/On", on));
        EXPECT_EQ(1, on);
        EXPECT_EQ("Base \xC3\xA9 & <1>", Text(f, "/Preferences7Q/Backup/DataBase/DatabaseName"));
        ASSERT_TRUE(f.Save());
        if (round == 0)
            once = Bytes(formatted);
    }
    EXPECT_EQ(once, Bytes(formatted));
    // The files are opened with an empty namespace here, yet the bytes equal the first save, so
    // the namespace of the loaded document is kept.
    EXPECT_EQ(saved, once);

    // A shorter document over a longer file leaves exactly the new bytes.
    const std::string longer = saved + std::string(4000, ' ');
    Write(file, longer);
    {
        VXmlPrefsFile f(file.string(), u"");
        ASSERT_TRUE(f.Load());
        ASSERT_TRUE(f.SetText(u"/Preferences7Q/Backup/On", u"False"));
        ASSERT_TRUE(f.Save());
        ASSERT_TRUE(f.Serialize(true));
        // Saving and serializing give the same bytes, the mark and the declaration included.
        EXPECT_EQ(f.SerializedText(), Bytes(file));
    }
    EXPECT_LT(fs::file_size(file), longer.size());
}

TEST_F(VXmlPrefsTest, EncodingsOfTheFileAreKept)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string declared; // what the save declares
    };
    // "<Preferences7Q><v>é</v></Preferences7Q>" in UTF-16 (little endian, with its mark).
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : std::u16string(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Preferences7Q><v>\u00e9</v></Preferences7Q>")) {
        utf16.push_back(char(c & 0xFF));
        utf16.push_back(char(c >> 8));
    }
    const Case cases[] = {
        { "Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Preferences7Q><v>\xE9</v></Preferences7Q>", "ISO-8859-1" },
        { "UTF-16", utf16, "UTF-16" },
        { "no declaration", "<Preferences7Q><v>\xC3\xA9</v></Preferences7Q>", "UTF-8" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "Encoded.xml";
        Write(file, c.bytes);
        // The second round loads what the first one saved, so the encoding has to survive the
        // program's own output as well.
        for (int round = 0; round < 2; ++round) {
            VXmlPrefsFile f(file.string(), u"");
            ASSERT_TRUE(f.Load());
            // The three files hold the letter in different bytes, and all of them read as the same
            // text.
            EXPECT_EQ("\xC3\xA9", Text(f, "/Preferences7Q/v"));
            ASSERT_TRUE(f.Save());
        }
        EXPECT_EQ("\xC3\xA9", xmllint::XPath(file, "string(/Preferences7Q/v)"));
        // Dropping the zero bytes turns the ASCII part of UTF-16 into plain ASCII, so one search
        // serves all three encodings. The value begins 10 characters on, the length of encoding=",
        // and ends at the next quote.
        EXPECT_EQ(c.declared, [&] {
            std::string b = Bytes(file);
            std::string ascii;
            for (char ch : b)
                if (ch != 0)
                    ascii.push_back(ch);
            const size_t at = ascii.find("encoding=\"");
            return at == std::string::npos ? std::string() : ascii.substr(at + 10, ascii.find('"', at + 10) - at - 10);
        }());
    }
}

TEST_F(VXmlPrefsTest, DamagedFilesChangeNothing)
{
    const fs::path file = dir / "Damaged.xml";
    // Well-formed, but 100 elements deep, so its depth is the only reason to refuse it.
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "<a>";
    for (int i = 0; i < 100; ++i)
        deep += "</a>";
    const std::string secret = (dir / "secret.txt").string();
    Write(dir / "secret.txt", "the secret");
    // An empty file fails to load, whereas a missing one counts as empty settings. In the last
    // case every entity holds eight of the one before: 8, 64, 512 and 4096 characters, and the
    // root's eight references would make 32768.
    const std::string cases[] = {
        "",
        "not XML",
        "<Preferences7Q><cut>",
        deep,
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]><r>&d;&d;&d;&d;&d;&d;&d;&d;</r>",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        VXmlPrefsFile f(file.string(), u"");
        // Gives the object a document of its own before the damaged file exists, so the failed
        // load has something it could lose.
        ASSERT_TRUE(f.SetText(u"/Preferences7Q/kept", u"yes"));
        Write(file, text);
        EXPECT_FALSE(f.Load());
        EXPECT_EQ("yes", Text(f, "/Preferences7Q/kept")) << "the document in hand stays";
        EXPECT_EQ(text, Bytes(file)) << "the file stays";
    }
    // Empty elements side by side are no depth: a file of many reads.
    {
        // The 3000 elements are all siblings on the third level, so a limit on depth must not
        // count them.
        std::string wide = "<Preferences7Q><list>";
        for (int i = 0; i < 3000; ++i)
            wide += "<e/>";
        Write(file, wide + "<last>yes</last></list></Preferences7Q>");
        VXmlPrefsFile f(file.string(), u"");
        ASSERT_TRUE(f.Load());
        EXPECT_EQ("yes", Text(f, "/Preferences7Q/list/last"));
    }
    // An entity outside the document is never read.
    Write(file, "<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secret + "\">]><r>&s;</r>");
    {
        VXmlPrefsFile f(file.string(), u"");
        // Refusing the file and loading it without the entity's text are both accepted; only the
        // text itself must not appear.
        if (f.Load()) {
            ASSERT_TRUE(f.Serialize(true));
            EXPECT_EQ(std::string::npos, f.SerializedText().find("the secret"));
        }
    }
    // Nothing is written where the file cannot be replaced.
    VXmlPrefsFile folder(dir.path().string(), u"");
    ASSERT_TRUE(folder.SetText(u"/Preferences7Q/x", u"1"));
    EXPECT_FALSE(folder.Save());
    // The folder "no" does not exist, and saving does not create it.
    VXmlPrefsFile missing((dir / "no" / "such.xml").string(), u"");
    ASSERT_TRUE(missing.SetText(u"/Preferences7Q/x", u"1"));
    EXPECT_FALSE(missing.Save());
}

TEST_F(VXmlPrefsTest, ElementPaths)
{
    struct Case {
        const char* path;
        bool valid;
    };
    // Stricter than the lookup of settings, which takes doubled slashes: here a doubled slash, an
    // index of 0 and a path without a name are invalid. A prefix with a colon and an index of
    // several digits are allowed.
    const Case cases[] = {
        { "/a/b", true },       { "a/b[2]", true },  { "a/b[0]", false }, { "a/b[", false },
        { "a/b[x]", false },    { "1a", false },     { "", false },       { "/", false },
        { "a//b", false },      { "ns:a/b", true },  { "a/b[12]/c", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, IsValidElementPath(U(c.path))) << c.path;
}

} // namespace
