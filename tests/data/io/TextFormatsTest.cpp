// Delimited and fixed-width text, and the readers every format shares.
#include "tests/data/io/FormatsFixture.h"

namespace {

using namespace iotest;

class TextFormatsTest : public FormatsFixture { };

// The shared readers over bytes in memory.
class ReadersTest : public ::testing::Test {
protected:
    void SetUp() override { resources = std::make_unique<xmltest::ProgramResources>(); }
    void TearDown() override
    {
        // The reports outlive a test, so they are emptied here to keep them out of the next one.
        IEReports().clear();
        ReleaseLanguageGlobals();
    }
    // Builds an engine that reads the given bytes from a memory handle. The reference holds only
    // until the next call, which replaces the engine and its settings; the handles are kept until
    // the fixture ends.
    IE& Over(const std::string& bytes)
    {
        Handle h = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        handles.push_back(h);
        auto stream = std::make_unique<VHandleStream>(h);
        stream->OpenReading();
        settings = std::make_unique<IE_Settings>();
        settings->platform = 1;
        settings->SetInputStream(std::move(stream));
        engine = std::make_unique<IE>(settings.get());
        return *engine;
    }
    ~ReadersTest() override
    {
        // The engine goes first, as it was built on the settings, and the settings next, as they
        // hold the stream over a handle. Only then are the handles disposed of, and the resources
        // last.
        engine.reset();
        settings.reset();
        for (Handle h : handles)
            TbHandleDispose(h);
        resources.reset();
    }
    std::unique_ptr<xmltest::ProgramResources> resources;
    std::vector<Handle> handles;
    std::unique_ptr<IE_Settings> settings;
    std::unique_ptr<IE> engine;
};

TEST_F(ReadersTest, KindGuess)
{
    // A comma passes as a decimal separator and a space may group digits. Text shaped like a date
    // but impossible as one, such as 13/45/2004, falls back to alpha.
    struct Case {
        const char* text;
        uint8_t kind;
    } cases[] = {
        { "12.50", kIEReal }, { "1,5", kIEReal }, { "5", kIEReal }, { "1 234.5", kIEReal },
        { "-15", kIEAlpha },  // the last non-digit before the end is not a separator
        { "12.5x", kIEAlpha }, { "", kIEAlpha }, { "Ann", kIEAlpha },
        { "True", kIEBoolean }, { "false", kIEBoolean },
        { "10:30:00", kIETime },
        { "03/05/2004", kIEDate }, { "13/45/2004", kIEAlpha },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, IE::GuessKind(c.text)) << c.text;
}

TEST_F(ReadersTest, TokensEndAtEitherDelimiterOrTheMaximum)
{
    // The end code is 0 for the first delimiter, 1 for the second and 2 when the maximum cut the
    // token. After a cut, reading goes on where it stopped: "abcdef" with a maximum of 4 gives
    // "abcd" and then "ef". The end of the file also gives 1.
    struct Case {
        const char* what;
        std::string bytes;
        const char* a;
        const char* b;
        int32_t maximum;
        std::vector<std::pair<std::string, int16_t>> tokens; // text, end
        bool endsAtEof;
    } cases[] = {
        { "tab and CR", "a\tbc\rd", "\t", "\r", 255, { { "a", 0 }, { "bc", 1 } }, false },
        { "CR LF: the LF is not part of the next token", "a\r\nb\r\n", "\t", "\r\n", 255, { { "a", 1 }, { "b", 1 } },
          false },
        { "a two-byte delimiter", "x;;y;z;;", ";;", "\r", 255, { { "x", 0 }, { "y;z", 0 } }, false },
        { "a mismatch restarts without testing the byte again", "x;a;;", ";;", "\r", 255, { { "x;a", 0 } }, false },
        { "the maximum", "abcdef\t", "\t", "\r", 4, { { "abcd", 2 }, { "ef", 0 } }, false },
        { "the end of the file", "ab", "\t", "\r", 255, { { "ab", 1 } }, true },
    };
    for (const Case& c : cases) {
        IE& e = Over(c.bytes);
        // Delimiters are passed as four bytes filled up with zeros, so the text is copied without
        // its terminator into a cleared array.
        uint8_t a[4] = {}, b[4] = {};
        std::memcpy(a, c.a, std::strlen(c.a));
        std::memcpy(b, c.b, std::strlen(c.b));
        std::string token;
        // No expected end is -1, so a reader that failed to set it would show.
        int16_t end = -1;
        for (size_t i = 0; i < c.tokens.size(); ++i) {
            bool more = e.ReadToken(token, end, c.maximum, a, b);
            EXPECT_EQ(c.tokens[i].first, token) << c.what << " token " << i;
            EXPECT_EQ(c.tokens[i].second, end) << c.what << " token " << i;
            // The result is false only for a token that the end of the file closes. A last token
            // closed by its delimiter still returns true, although no bytes are left.
            EXPECT_EQ(!(c.endsAtEof && i + 1 == c.tokens.size()), more) << c.what << " token " << i;
        }
    }
}

TEST_F(ReadersTest, PaddedTokensTakeTheirPadRunAndLineEndsAreDetected)
{
    IE& e = Over("Ann    Smith  x\r");
    std::string token;
    int16_t end = -1;
    const uint8_t none[4] = {}, cr[4] = { 13 };
    // With no column delimiter, a long run of spaces ends the token and is taken with it. The two
    // spaces inside "Smith  x" are too few to end one, so that token runs to the CR and its end is
    // 1.
    e.ReadPaddedToken(token, end, 255, none, cr);
    EXPECT_EQ("Ann    ", token);
    EXPECT_EQ(0, end);
    e.ReadPaddedToken(token, end, 255, none, cr);
    EXPECT_EQ("Smith  x", token);
    EXPECT_EQ(1, end);
    // Spaces before any text do not end a token, so a value set to the right keeps its leading pad
    // and closes at the run after it.
    IE& right = Over("    12.5    Ann");
    right.ReadPaddedToken(token, end, 255, none, cr);
    EXPECT_EQ("    12.5    ", token);

    // The first line end decides: the second text also holds a CR LF, but a lone CR comes before
    // it.
    EXPECT_TRUE(Over("ab\r\ncd").DetectLineEnd());
    EXPECT_FALSE(Over("ab\rcd\r\n").DetectLineEnd());
    IE& kept = Over("ab\r\n");
    kept.DetectLineEnd();
    // Detection puts the position back, so reading still starts at the first byte.
    EXPECT_EQ(0, kept.input->GetPos());
}

TEST_F(TextFormatsTest, DelimitedExportWritesTitlesValuesAndSpacesForDelimiters)
{
    // The tab inside the name would read as a column break; it is written as a space, which keeps
    // the columns in line.
    Add({ Alpha("Ann\tB"), Real(3.5), Integer(kIELong, 7), Date(5, 3, 2004), Integer(kIEBoolean, 1) });
    // The date and the boolean are left unset here: the date comes out empty, the boolean as
    // False.
    Add({ Alpha("Bob"), Real(-2), Integer(kIELong, 0) });
    // The title line comes before the column titles, and neither is numbered: line number 1
    // belongs to the first record.
    std::string file = Export(kIEFormatText, { fName, fPrice, fCount, fBorn, fActive }, [](IE_Settings& s) {
        s.columnTitles = 1;
        s.lineNumbers = 1;
        s.title = 1;
        s.titleText = "Clients";
    });
    EXPECT_TRUE(exported);
    EXPECT_EQ("Clients\r"
              "line\tName\tPrice\tCount\tBorn\tActive\r"
              "1\tAnn B\t3.5\t7\t03/05/2004\tTrue\r"
              "2\tBob\t-2\t0\t\tFalse\r",
              file);
}

TEST_F(TextFormatsTest, DelimitedRoundTripKeepsEveryKindAndALongText)
{
    platform = 2; // CR LF, ANSI in the file
    // The accent in the middle shows that long texts are converted both ways as well.
    std::string long300(300, 'x');
    long300[150] = '\x8e'; // Mac Roman e-acute: 0xE9 in the file
    // The time is in seconds: 3723 is 1:02:03. The last number does not fit in 32 bits, so a
    // narrower step on the way would change it.
    Add({ Alpha("Ann\x8e"), Real(3.25), Integer(kIELong, -12), Date(5, 3, 2004), Integer(kIEBoolean, 1),
          Integer(kIETime, 3600 + 120 + 3), Text(long300), Integer(kIELong8, 1234567890123LL) });
    Add({ Alpha("Bob"), Real(0.5), Integer(kIELong, 2), Date(31, 12, 1999), Integer(kIEBoolean, 0),
          Integer(kIETime, 0), Text("short"), Integer(kIELong8, -1) });
    std::vector<int16_t> all { fName, fPrice, fCount, fBorn, fActive, fAt, fNote, fBig };
    std::string file = Export(kIEFormatText, all);
    ASSERT_TRUE(exported);
    EXPECT_NE(std::string::npos, file.find("Ann\xe9\t"));
    EXPECT_NE(std::string::npos, file.find("\r\n"));

    // The type makes this file read as delimited text, without the probe for fixed width.
    Import in = Open(file, {}, MakeOSType('T', 'E', 'X', 'T'));
    ASSERT_TRUE(in.chosen);
    EXPECT_EQ(kIEFormatText, in.settings->format);
    ASSERT_EQ(all.size(), in.Columns().size());
    std::vector<int32_t> back = Run(in, all);
    EXPECT_TRUE(imported);
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ("Ann\x8e", Field(back[0], fName).bytes);
    EXPECT_DOUBLE_EQ(3.25, Field(back[0], fPrice).real);
    EXPECT_EQ(-12, Field(back[0], fCount).integer);
    IE_Value born = Field(back[0], fBorn);
    // Day and month differ and are both below 13, so reading them in the wrong order would show
    // here.
    EXPECT_EQ(5, born.day);
    EXPECT_EQ(3, born.month);
    EXPECT_EQ(2004, born.year);
    EXPECT_EQ(1, Field(back[0], fActive).integer);
    EXPECT_EQ(3723, Field(back[0], fAt).integer);
    EXPECT_EQ(long300, Field(back[0], fNote).bytes);
    EXPECT_EQ(1234567890123LL, Field(back[0], fBig).integer);
    EXPECT_EQ("Bob", Field(back[1], fName).bytes);
    EXPECT_EQ(0, Field(back[1], fActive).integer);
    EXPECT_EQ("short", Field(back[1], fNote).bytes);
}

TEST_F(TextFormatsTest, ShortLinesLeaveColumnsEmptyAndLongLinesDropTheRest)
{
    // The first line has three values and sets three columns. The blank line is a record with
    // empty values, and the "h" of the fourth line has no column to go to.
    Import in = Open("a\tb\tc\rd\re\tf\tg\th\r\ri\tj\tk");
    ASSERT_TRUE(in.chosen);
    ASSERT_EQ(3u, in.Columns().size());
    // Fields are matched to the columns by position, so the third column goes to fBig, which is
    // not compared.
    std::vector<int32_t> back = Run(in, { fName, fNote, fBig });
    EXPECT_TRUE(imported);
    ASSERT_EQ(5u, back.size()); // the last line has no delimiter and counts
    std::vector<std::vector<std::string>> expected {
        { "a", "b" }, { "d", "" }, { "e", "f" }, { "", "" }, { "i", "j" },
    };
    for (size_t r = 0; r < back.size(); ++r) {
        EXPECT_EQ(expected[r][0], Field(back[r], fName).bytes) << r;
        EXPECT_EQ(expected[r][1], Field(back[r], fNote).bytes) << r;
    }
}

TEST_F(TextFormatsTest, AValueBeyondTheLongestTextStaysAlignedWithTheNextValue)
{
    std::string huge(40000, 'y');
    // Both long values pass the limit of 32,767 bytes. The rest of each must be skipped up to its
    // tab, or it would land in the next column. The line "v", "w" is record 1, so the first record
    // cut is 2.
    Import in = Open("v\tw\r" + huge + "\tnext\r" + std::string(33000, 'z') + "\tlast\r");
    // Emptied after opening, so that the count below takes in only what the run reports.
    IEReports().clear();
    std::vector<int32_t> back = Run(in, { fNote, fName });
    EXPECT_TRUE(imported) << "the records are saved: the run succeeds";
    ASSERT_EQ(3u, back.size());
    EXPECT_EQ(std::string(32767, 'y'), Field(back[1], fNote).bytes);
    EXPECT_EQ("next", Field(back[1], fName).bytes);
    EXPECT_EQ(std::string(32767, 'z'), Field(back[2], fNote).bytes);
    EXPECT_EQ("last", Field(back[2], fName).bytes);
    // Told once for the run, with the column and the first record cut.
    ASSERT_EQ(1u, IEReports().size());
    EXPECT_EQ(kIEErrorValueCut, IEReports()[0].kind);
    EXPECT_EQ(0u, IEReports()[0].message.find("A value longer than 32,767 bytes was cut")) << IEReports()[0].message;
    EXPECT_NE(std::string::npos, IEReports()[0].message.find("Column Note, first record cut 2."))
        << IEReports()[0].message;
}

TEST_F(TextFormatsTest, AFileWithoutRecordDelimiterReportsAndHasNoColumns)
{
    Import in = Open("a\tb\tc");
    // The file is still accepted as text; the trouble shows in the empty column list and in the
    // report.
    ASSERT_TRUE(in.chosen);
    EXPECT_TRUE(in.Columns().empty());
    ASSERT_FALSE(IEReports().empty());
    EXPECT_EQ(kIEErrorNoRecordDelimiter, IEReports().back().kind);
    EXPECT_EQ(6, IEReports().back().item);
}

TEST_F(TextFormatsTest, LineEndOfTheFileSetsThePlatform)
{
    // The platform is set to the opposite of what each file shows, so the checks pass only if the
    // file's own line end wins.
    platform = 2;
    Import mac = Open("a\tb\rc\td\r");
    EXPECT_EQ(1, mac.settings->platform);
    EXPECT_EQ(13, mac.settings->recordDelimiter[0]);
    EXPECT_EQ(0, mac.settings->recordDelimiter[1]);
    EXPECT_EQ(2u, Run(mac, { fName, fNote }).size());
    platform = 1;
    Import windows = Open("a\tb\r\nc\td\r\n");
    EXPECT_EQ(2, windows.settings->platform);
    std::vector<int32_t> back = Run(windows, { fName, fNote });
    ASSERT_EQ(2u, back.size());
    // With only CR as the delimiter, the LF would stay at the head of the next line's first value.
    EXPECT_EQ("d", Field(back[1], fNote).bytes);
}

TEST_F(TextFormatsTest, LinesEndedByLineFeedsAloneAreRecordsWhenNoCarriageReturnIsThere)
{
    Import in = Open("a\tb\nc\td\n");
    ASSERT_TRUE(in.chosen);
    EXPECT_EQ(10, in.settings->recordDelimiter[0]) << "the dialog shows the delimiter used";
    EXPECT_EQ(0, in.settings->recordDelimiter[1]);
    ASSERT_EQ(2u, in.Columns().size());
    std::vector<int32_t> back = Run(in, { fName, fNote });
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ("a", Field(back[0], fName).bytes);
    EXPECT_EQ("b", Field(back[0], fNote).bytes);
    EXPECT_EQ("c", Field(back[1], fName).bytes);
    EXPECT_EQ("d", Field(back[1], fNote).bytes) << "no line feed left in a value";
}

// The count is estimated from the first line's length; a long first line over short
// ones made a two-line file one record, and the dialog's preview and count showed one.
TEST_F(TextFormatsTest, AFileOfAWindowOrLessIsCountedExactlyOnceItsFirstWindowIsRead)
{
    // The first line takes 37 of the 45 bytes, so an estimate from its length gives a single
    // record where there are three.
    Import in = Open("a much longer first line\tof the file\rb\ty\rc\tz\r");
    ASSERT_TRUE(in.chosen);
    IE* engine = in.settings->Engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(1, engine->RecordCountMagnitude()) << "the estimate from the first line";
    engine->ReadFirstWindow();
    EXPECT_EQ(3, engine->RecordCountMagnitude());
    std::vector<int32_t> back = Run(in, { fName, fNote });
    EXPECT_EQ(3u, back.size()) << "reading the window ahead takes nothing from the run";
}

TEST_F(TextFormatsTest, ColumnTitlesAndFirstLine)
{
    Import in = Open("skipped\rName\tCount\rAnn\t12\rBob\t3\r", [](IE_Settings& s) {
        s.columnTitles = 1;
        s.firstLine = 3;
    });
    ASSERT_EQ(2u, in.Columns().size());
    EXPECT_EQ("Name", in.Columns()[0]->name);
    EXPECT_EQ("Count", in.Columns()[1]->name);
    EXPECT_EQ(kIEAlpha, in.Columns()[0]->kind);
    // The kinds come from the values and not from the titles: 12 is guessed as a real number, and
    // the run then stores it in an integer field.
    EXPECT_EQ(kIEReal, in.Columns()[1]->kind);
    std::vector<int32_t> back = Run(in, { fName, fCount });
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ("Ann", Field(back[0], fName).bytes);
    EXPECT_EQ(12, Field(back[0], fCount).integer);
}

TEST_F(TextFormatsTest, FixedWidthIsRecognisedOnlyFrom102EqualLines)
{
    // Gives the first text followed by n copies of the line.
    auto lines = [](int n, const std::string& first, const std::string& line) {
        std::string s = first;
        for (int i = 0; i < n; ++i)
            s += line;
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        uint8_t format;
        int32_t firstLine;
    } cases[] = {
        { "102 equal lines", lines(102, "", "Ann       12\r"), kIEFormatFixed, 1 },
        { "a title line of another length", lines(101, "Name  Count\r", "Ann       12\r"), kIEFormatFixed, 2 },
        { "50 equal lines", lines(50, "", "Ann       12\r"), kIEFormatText, 1 },
        { "a control byte", lines(101, "", "Ann       12\r") + "Ann\x01      12\r", kIEFormatText, 1 },
        { "a line of another length", lines(80, "", "Ann       12\r") + "Ann   12\r" + lines(30, "", "Ann       12\r"),
          kIEFormatText, 1 },
    };
    // A file of type 'TEXT' is read as delimited text: fixed width is probed for the
    // other types.
    for (const Case& c : cases) {
        // No file type is passed, so the probe for fixed width runs.
        Import in = Open(c.bytes);
        ASSERT_TRUE(in.chosen) << c.what;
        EXPECT_EQ(c.format, in.settings->format) << c.what;
        EXPECT_EQ(c.firstLine, in.settings->firstLine) << c.what;
    }
}

TEST_F(TextFormatsTest, FixedWidthRoundTrip)
{
    // 110 lines, because fewer than 102 would be read back as delimited text.
    for (int i = 0; i < 110; ++i)
        Add({ Alpha("N" + std::to_string(i)), Real(i + 0.5), Integer(kIELong, i), Date(1, 2, 2003) });
    std::vector<int16_t> fields { fName, fPrice, fCount, fBorn };
    widths[fBorn] = 10; // the whole year
    std::string file = Export(kIEFormatFixed, fields);
    ASSERT_TRUE(exported);
    std::vector<std::string> lines = Lines(file);
    ASSERT_EQ(110u, lines.size());
    // Text is set to the left and numbers to the right in widths of 20, 16, 10 and 10: "N0" and 18
    // spaces, 13 spaces and "0.5", 9 spaces and "0". 1 February is written month first, and
    // nothing stands between the columns.
    EXPECT_EQ("N0" + std::string(18, ' ') + std::string(13, ' ') + "0.5" + std::string(9, ' ') + "0" + "02/01/2003",
              lines[0]);

    Import in = Open(file);
    ASSERT_TRUE(in.chosen);
    ASSERT_EQ(kIEFormatFixed, in.settings->format);
    // The analysis guesses widths from the pads; the user sets them as they were.
    in.settings->DeleteImportColumns();
    int16_t widths[] = { 20, 16, 10, 10 };
    for (int16_t w : widths)
        in.settings->AddImportColumn(kIEAlpha, "c", w, reinterpret_cast<IE_Field*>(-1));
    // The columns were all added as alpha; this guesses their kinds again from the values now cut
    // at the new widths.
    in.Engine()->Reanalyse();
    EXPECT_EQ(kIEAlpha, in.Columns()[0]->kind);
    EXPECT_EQ(kIEReal, in.Columns()[1]->kind);
    EXPECT_EQ(kIEDate, in.Columns()[3]->kind);
    std::vector<int32_t> back = Run(in, fields);
    EXPECT_TRUE(imported);
    ASSERT_EQ(110u, back.size());
    EXPECT_EQ("N109", Field(back[109], fName).bytes);
    EXPECT_DOUBLE_EQ(109.5, Field(back[109], fPrice).real);
    EXPECT_EQ(109, Field(back[109], fCount).integer);
    EXPECT_EQ(2003, Field(back[109], fBorn).year);
}

} // namespace
