// DIF and SYLK: the bytes written, what the readers take and refuse.
#include "tests/data/io/FormatsFixture.h"

namespace {

using namespace iotest;

// Adds a small set of records to the shared fixture, whose Export, Open and Run carry a file out
// and back in.
class SpreadsheetFormatsTest : public FormatsFixture {
protected:
    // A fraction, a negative number and a zero, with names of differing length; the DIF test
    // counts on three records and on this order.
    void ThreeClients()
    {
        Add({ Alpha("Ann"), Real(3.5) });
        Add({ Alpha("Bob"), Real(-1) });
        Add({ Alpha("Cy"), Real(0) });
    }
};

TEST_F(SpreadsheetFormatsTest, DifExportHasTheCountsAndTwoPlusTwoLinesPerValue)
{
    ThreeClients();
    std::vector<std::string> lines = Lines(Export(kIEFormatDIF, { fName, fPrice }));
    ASSERT_TRUE(exported);
    // The header is cut out by iterators below, so a shorter file has to stop the test here.
    ASSERT_GE(lines.size(), 12u);
    std::vector<std::string> header(lines.begin(), lines.begin() + 12);
    // VECTORS carries the number of records, 3, and TUPLES the number of columns, 2.
    EXPECT_EQ((std::vector<std::string> { "TABLE", "0,1", "\"" + ProgramTitleText() + "\"", "VECTORS", "0,3", "\"\"",
                                          "TUPLES", "0,2", "\"\"", "DATA", "0,0", "\"\"" }),
              header);
    // Every record: "-1,0", "BOT" and two lines per value; then the footer.
    ASSERT_EQ(12u + 3 * (2 + 2 * 2) + 2, lines.size());
    // The whole file has 12 + 3 * 6 + 2 = 32 lines. A text is announced by "1,0" and follows in
    // quotes; a number stands after "0," and is followed by "V".
    EXPECT_EQ((std::vector<std::string> { "-1,0", "BOT", "1,0", "\"Ann\"", "0,3.5", "V" }),
              std::vector<std::string>(lines.begin() + 12, lines.begin() + 18));
    EXPECT_EQ("-1,0", lines[lines.size() - 2]);
    EXPECT_EQ("EOD", lines.back());
    // The title ends with the version: digit, point, digit, point, digit.
    std::string title = ProgramTitleText();
    // Without this the subtraction below would wrap around for a short title.
    ASSERT_GE(title.size(), 5u);
    std::string tail = title.substr(title.size() - 5);
    // The cast matters: isxdigit is undefined for a negative char. Hexadecimal digits are
    // accepted, so a part of the version may be a letter.
    EXPECT_TRUE(std::isxdigit(uint8_t(tail[0])) && tail[1] == '.' && std::isxdigit(uint8_t(tail[2])) && tail[3] == '.'
                && std::isxdigit(uint8_t(tail[4])))
        << title;
    EXPECT_EQ("7Q export ", title.substr(0, title.size() - 5));

    Import in = Open(Export(kIEFormatDIF, { fName, fPrice }));
    ASSERT_TRUE(in.chosen);
    EXPECT_EQ(kIEFormatDIF, in.settings->format);
    ASSERT_EQ(2u, in.Columns().size());
    // The kinds are found from the values in the file: quoted texts give an alpha column, plain
    // numbers a real one.
    EXPECT_EQ(kIEAlpha, in.Columns()[0]->kind);
    EXPECT_EQ(kIEReal, in.Columns()[1]->kind);
    std::vector<int32_t> back = Run(in, { fName, fPrice });
    EXPECT_TRUE(imported);
    ASSERT_EQ(3u, back.size());
    EXPECT_EQ("Cy", Field(back[2], fName).bytes);
    EXPECT_DOUBLE_EQ(3.5, Field(back[0], fPrice).real);
    EXPECT_DOUBLE_EQ(-1, Field(back[1], fPrice).real);
}

TEST_F(SpreadsheetFormatsTest, DifOnWindowsUsesItsOwnCharacterTable)
{
    platform = 2;
    Add({ Alpha("\x88\x8e") }); // Mac Roman a-grave, e-acute
    std::string file = Export(kIEFormatDIF, { fName });
    // In Windows-1252 the two letters would be E0 and E9, so the bytes 85 and 82 tell the tables
    // apart. The line ends with CR LF on this platform.
    EXPECT_NE(std::string::npos, file.find("\"\x85\x82\"\r\n")) << "the DIF table, not ANSI";
    Import in = Open(file);
    std::vector<int32_t> back = Run(in, { fName });
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ("\x88\x8e", Field(back[0], fName).bytes);

    // Files of the Mac platform (CR alone) keep their bytes, whatever the settings say.
    for (uint8_t format : { kIEFormatDIF, kIEFormatSYLK }) {
        platform = 1;
        std::string mac = Export(format, { fName });
        EXPECT_NE(std::string::npos, mac.find("\x88\x8e")) << int(format);
        // The setting is turned back to Windows before opening, so the platform 1 expected below
        // can only come from the file's own line ends.
        platform = 2;
        Import read = Open(mac);
        EXPECT_EQ(1, read.settings->platform) << int(format);
        std::vector<int32_t> again = Run(read, { fName });
        ASSERT_EQ(1u, again.size()) << int(format);
        EXPECT_EQ("\x88\x8e", Field(again[0], fName).bytes) << int(format);
    }
}

TEST_F(SpreadsheetFormatsTest, SylkExportCellsAndTheirReadingBack)
{
    Add({ Alpha("Ann; Bob"), Real(3.5), Integer(kIELong, 12), Date(5, 3, 2004), Integer(kIEBoolean, 1) });
    Add({ Alpha("Cy"), Real(-0.25), Integer(kIELong, -3) });
    std::string file = Export(kIEFormatSYLK, { fName, fPrice, fCount, fBorn, fActive });
    ASSERT_TRUE(exported);
    std::vector<std::string> lines = Lines(file);
    // One ID line, five cells for each of two records and the closing E make 12 lines. The second
    // record has no date or boolean, yet its cells are counted.
    ASSERT_EQ(1u + 2 * 5 + 1, lines.size());
    EXPECT_EQ("ID;P" + ProgramTitleText(), lines[0]);
    EXPECT_EQ("C;Y1;X1;K\"Ann;; Bob\"", lines[1]); // a ';' in a text is doubled
    // Y is written in the first cell of a row alone; the cells after it give just their X and stay
    // in that row.
    EXPECT_EQ("C;X2;K3.5", lines[2]);
    EXPECT_EQ("C;X3;K12", lines[3]);
    // The month comes first: day 5 of month 3 becomes 03/05/2004.
    EXPECT_EQ("C;X4;K\"03/05/2004\"", lines[4]);
    EXPECT_EQ("C;X5;K\"True\"", lines[5]);
    EXPECT_EQ("C;Y2;X1;K\"Cy\"", lines[6]);
    EXPECT_EQ("E", lines.back());
    EXPECT_EQ("\rE\r", file.substr(file.size() - 3));

    Import in = Open(file);
    ASSERT_TRUE(in.chosen);
    EXPECT_EQ(kIEFormatSYLK, in.settings->format);
    ASSERT_EQ(5u, in.Columns().size());
    std::vector<uint8_t> kinds;
    for (IE_Field* c : in.Columns())
        kinds.push_back(c->kind);
    // SYLK writes a long as a bare number, so the count column comes back as a real; storing it
    // into a long field still gives 12 and -3 below.
    EXPECT_EQ((std::vector<uint8_t> { kIEAlpha, kIEReal, kIEReal, kIEDate, kIEBoolean }), kinds);
    std::vector<int32_t> back = Run(in, { fName, fPrice, fCount, fBorn, fActive });
    EXPECT_TRUE(imported);
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ("Ann; Bob", Field(back[0], fName).bytes);
    EXPECT_DOUBLE_EQ(3.5, Field(back[0], fPrice).real);
    EXPECT_EQ(12, Field(back[0], fCount).integer);
    EXPECT_EQ(2004, Field(back[0], fBorn).year);
    EXPECT_EQ(1, Field(back[0], fActive).integer);
    EXPECT_DOUBLE_EQ(-0.25, Field(back[1], fPrice).real);
    EXPECT_EQ(-3, Field(back[1], fCount).integer);
}

TEST_F(SpreadsheetFormatsTest, SylkRowsAndColumnsAsTheyAreAddressed)
{
    // Row 2 starts at column 2; a backward X is ignored; a cell past the columns is dropped.
    std::string file = "ID;PX\r"
                       "C;Y1;X1;K\"a\"\rC;X2;K\"b\"\r"
                       "C;Y2;X2;K\"c\"\r"
                       "C;Y3;X2;K\"d\"\rC;X1;K\"e\"\rC;X3;K\"f\"\r"
                       "E\r";
    Import in = Open(file);
    ASSERT_TRUE(in.chosen);
    // The third row addresses a column 3, but the file is taken to have the two columns of its
    // first row.
    ASSERT_EQ(2u, in.Columns().size());
    std::vector<int32_t> back = Run(in, { fName, fNote });
    EXPECT_TRUE(imported);
    ASSERT_EQ(3u, back.size());
    // In the second row nothing was given for column 1. In the third, "e" arrives after column 2
    // and is ignored, so the name stays empty there as well.
    EXPECT_EQ("", Field(back[1], fName).bytes);
    EXPECT_EQ("c", Field(back[1], fNote).bytes);
    EXPECT_EQ("", Field(back[2], fName).bytes);
    EXPECT_EQ("d", Field(back[2], fNote).bytes);
}

TEST_F(SpreadsheetFormatsTest, FilesTheProbesRefuse)
{
    struct Case {
        const char* what;
        std::string bytes;
        OSType type;
    } cases[] = {
        { "SYLK ending with LF alone", "ID;P\rC;Y1;X1;K1\r\nE\n", MakeOSType('S', 'Y', 'L', 'K') },
        { "SYLK without its ID line", "IX;P\rC;Y1;X1;K1\rE\r", MakeOSType('S', 'Y', 'L', 'K') },
        { "DIF not starting with TABLE", "VECTORS\r0,1\r\"\"\rTABLE\r0,1\r\"\"\rDATA\r0,0\r\"\"\r",
          MakeOSType('D', 'I', 'F', 'F') },
        { "DIF without TUPLES", "TABLE\r0,1\r\"\"\rVECTORS\r0,1\r\"\"\rDATA\r0,0\r\"\"\r-1,0\rBOT\r",
          MakeOSType('D', 'I', 'F', 'F') },
        { "DIF counting more records than it has bytes",
          "TABLE\r0,1\r\"\"\rVECTORS\r0,99999\r\"\"\rTUPLES\r0,1\r\"\"\rDATA\r0,0\r\"\"\r-1,0\rBOT\r1,0\r\"a\"\r",
          MakeOSType('D', 'I', 'F', 'F') },
    };
    for (const Case& c : cases) {
        // The type passed here claims the format, so it is the probe of that format which has to
        // turn the bytes down.
        Import in = Open(c.bytes, {}, c.type);
        EXPECT_FALSE(in.chosen) << c.what;
    }
    // Without a type of its own these are read as text, whatever their first bytes.
    for (const std::string& bytes : { std::string("VECTORS\r0,1\r"),
                                      std::string("a\r\n\t") + std::string(40, 'x') + "\r" + std::string(40, 'y') + "\r" }) {
        Import text = Open(bytes);
        ASSERT_TRUE(text.chosen);
        EXPECT_EQ(kIEFormatText, text.settings->format) << bytes;
    }
}

TEST_F(SpreadsheetFormatsTest, NumbersThatOverrunTheFileEndTheImportWithAnError)
{
    // The number of records is what must be saved before the damage is met: in each case the first
    // row is sound and the second is not.
    struct Case {
        const char* what;
        std::string bytes;
        size_t records;
    } cases[] = {
        { "a SYLK row far beyond the file", "ID;P\rC;Y1;X1;K\"a\"\rC;Y2000000000;X1;K\"b\"\rE\r", 1 },
        { "a SYLK column number out of range", "ID;P\rC;Y1;X1;K\"a\"\rC;Y2;X99999999999;K\"b\"\rE\r", 1 },
        { "a DIF record cut short",
          "TABLE\r0,1\r\"\"\rVECTORS\r0,2\r\"\"\rTUPLES\r0,1\r\"\"\rDATA\r0,0\r\"\"\r-1,0\rBOT\r1,0\r\"a\"\r-1,0\rBOT\r",
          1 },
    };
    for (const Case& c : cases) {
        IEReports().clear();
        Import in = Open(c.bytes);
        // These files open without complaint; the damage shows when the rows are read.
        ASSERT_TRUE(in.chosen) << c.what;
        std::vector<int32_t> back = Run(in, { fName });
        EXPECT_FALSE(imported) << c.what;
        EXPECT_EQ(c.records, back.size()) << c.what;
        // back() below needs at least one report, and the reports were cleared for this case.
        ASSERT_FALSE(IEReports().empty()) << c.what;
        EXPECT_EQ(kIEErrorDamaged, IEReports().back().kind) << c.what;
    }
}

// A DIF file whose header does not tell its records is refused when it is opened; a
// record that does not hold the header's count of values ends the import there. The
// records before the damage are saved, no value of a shifted record is.
TEST_F(SpreadsheetFormatsTest, ADifHeaderThatLiesIsRefusedAndADamagedRecordStopsTheImport)
{
    // Wraps the data in a header and an EOD footer. The counts are passed as texts so that forms
    // such as "+3" or "-5" can be written.
    auto dif = [](const std::string& vectors, const std::string& tuples, const std::string& data) {
        return "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0," + vectors + "\r\n\"\"\r\nTUPLES\r\n0," + tuples
            + "\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n" + data + "-1,0\r\nEOD\r\n";
    };
    // A leading quote decides the form: "Ann" in quotes gives "1,0" and the text, while 3.5 gives
    // "0,3.5" and "V".
    auto record = [](const std::vector<std::string>& values) {
        std::string r = "-1,0\r\nBOT\r\n";
        for (const std::string& v : values)
            r += v[0] == '"' ? "1,0\r\n" + v + "\r\n" : "0," + v + "\r\nV\r\n";
        return r;
    };
    const std::string three = record({ "\"Ann\"", "3.5", "\"x\"" }) + record({ "\"Bob\"", "-1", "\"y\"" });
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
        std::vector<std::string> names; // the records saved
    } const cases[] = {
        { "negative counts", dif("-5", "-3", three), false, {} },
        { "a count with a plus sign", dif("2", "+3", three), false, {} },
        { "no columns", dif("2", "0", three), false, {} },
        { "more columns than the first record holds", dif("2", "4", three), false, {} },
        { "fewer columns than the first record holds", dif("2", "2", three), false, {} },
        { "the second record cut short before EOD",
          dif("3", "3", record({ "\"Ann\"", "3.5", "\"x\"" }) + record({ "\"Bob\"", "-1" })), true, { "Ann" } },
        { "the second record holding a value more",
          dif("3", "3", record({ "\"Ann\"", "3.5", "\"x\"" }) + record({ "\"Bob\"", "-1", "\"y\"", "\"z\"" })
                  + record({ "\"Cy\"", "2", "\"w\"" })),
          true, { "Ann" } },
        { "fewer records than the header counts", dif("5", "3", three), true, { "Ann", "Bob" } },
        { "a sound file", dif("2", "3", three), true, { "Ann", "Bob" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IEReports().clear();
        const std::string path = Path("damaged.dif");
        WriteFile(path, c.bytes);
        IE_Settings s;
        s.table = table;
        // The file is opened directly through the settings, which lets the test look at the
        // reports and at the engine after a refusal.
        const bool opened = s.OpenImportFile(std::make_unique<VFile>(path.c_str()), false);
        ASSERT_EQ(c.opens, opened);
        if (!opened) {
            ASSERT_EQ(1u, IEReports().size());
            EXPECT_EQ(kIEErrorOpen, IEReports()[0].kind) << "the kind callers read stays";
            EXPECT_EQ("The file is not of a format that can be imported. " + path, IEReports()[0].message);
            EXPECT_EQ(nullptr, s.Engine());
            // A refused file leaves no engine and no columns to bind, so the case ends here.
            continue;
        }
        ASSERT_EQ(kIEFormatDIF, s.format);
        ASSERT_EQ(3u, s.ImportColumns().size());
        const int16_t fields[] = { fName, fPrice, fNote };
        for (size_t k = 0; k < 3; ++k) {
            IE_Item item { table, fields[k], {} };
            s.ImportColumns()[k]->BindItem(&item, true);
        }
        // The selection is emptied so that the names gathered below come from this case and not
        // from an earlier one.
        SetSelectionSize(table, 0);
        const bool ok = s.Engine()->Import();
        // The case is recognised by its label, so renaming it in the table above would turn the
        // expectation round.
        const bool sound = std::string(c.what) == "a sound file";
        EXPECT_EQ(sound, ok) << "a run that stopped on damage does not succeed";
        std::vector<std::string> names;
        for (int32_t r : SelectionRecords(table))
            names.push_back(Field(r, fName).bytes);
        EXPECT_EQ(c.names, names);
        if (!names.empty()) {
            // A price or note that slipped by one value would show here, in the first record.
            EXPECT_EQ(3.5, Field(SelectionRecords(table)[0], fPrice).real);
            EXPECT_EQ("x", Field(SelectionRecords(table)[0], fNote).bytes);
        }
        if (!sound) {
            ASSERT_FALSE(IEReports().empty());
            EXPECT_NE(std::string::npos, IEReports().back().message.find("DIF: ")) << IEReports().back().message;
        }
        // The next case writes to the same path, so the file is closed first.
        s.CloseImportFile();
    }
}

} // namespace
