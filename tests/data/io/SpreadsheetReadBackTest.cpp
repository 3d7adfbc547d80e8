// Files written in delimited, DIF, SYLK and dBASE form, read by another program:
// Gnumeric's ssconvert turns each into CSV, which must hold the cells we wrote.
#include "tests/data/io/FormatsFixture.h"

#include <cstdlib>
#include <sys/wait.h>

namespace {

using namespace iotest;

using Rows = std::vector<std::vector<std::string>>;

// The rows of a CSV text (quoted cells with doubled quotes, LF or CR LF line ends).
Rows ParseCsv(const std::string& text)
{
    Rows rows;
    std::vector<std::string> row;
    std::string cell;
    // Set once the current line has begun, so a last line without a line end still gives its row,
    // and text ending in a line end gives no extra one. Both "a,b" and "a,b" plus LF yield one
    // row. A blank line yields a row of one empty cell.
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // The doubled quote must be tested before the closing one. Otherwise the first quote
            // of the pair would end the cell, and the comma in the first record's name would split
            // it.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            row.push_back(cell);
            cell.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one line end. If the LF were left for the next turn it would add a
            // row with one empty cell.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            row.push_back(cell);
            rows.push_back(row);
            row.clear();
            cell.clear();
            any = false;
        } else {
            cell.push_back(c);
            any = true;
        }
    }
    if (any) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

std::string Upper(std::string s)
{
    // The cast matters because toupper is undefined for negative values other than EOF, and char
    // may be signed.
    for (char& c : s)
        c = char(std::toupper(uint8_t(c)));
    return s;
}

// A date cell as day, month and year, whichever way the reader shows it.
std::vector<int> DateParts(const std::string& cell)
{
    std::vector<int> n;
    // -1 means that no number is open, which 0 could not say, since a part may itself be 0.
    int v = -1;
    // The added space closes a number that ends the cell. "2004-03-05" gives 2004, 3, 5: any
    // character that is not a digit separates, and leading zeros vanish.
    for (char c : cell + " ") {
        if (c >= '0' && c <= '9')
            v = (v < 0 ? 0 : v * 10) + (c - '0');
        else if (v >= 0)
            n.push_back(v), v = -1;
    }
    return n;
}

class SpreadsheetReadBackTest : public FormatsFixture {
protected:
    void SetUp() override
    {
        FormatsFixture::SetUp();
        // The first name holds a semicolon, a comma and quotes, which have a meaning of their own
        // in SYLK or CSV. The second record brings negative numbers and a false value. ExpectCells
        // repeats these values as text, so the two must change together.
        Add({ Alpha("Ann; Bob, \"Jr\""), Real(3.5), Integer(kIELong, 12), Date(5, 3, 2004), Integer(kIEBoolean, 1) });
        Add({ Alpha("Cy"), Real(-0.25), Integer(kIELong, -3), Date(31, 12, 1999), Integer(kIEBoolean, 0) });
    }
    // ssconvert of the file into CSV; its rows.
    Rows Convert(const std::string& file, const char* importType)
    {
        std::string out = Path("converted.csv");
        // The cases of a test share this output path. Without the removal a failed conversion
        // could leave the previous case's rows to be compared.
        std::remove(out.c_str());
        // HOME points into the test's directory, so that the user's own settings play no part. The
        // import type is named outright and not left to detection, and both output streams go to a
        // log that the failure message quotes.
        std::string command = "HOME='" + dir.path().string() + "' ssconvert --import-type=" + importType
            + " --export-type=Gnumeric_stf:stf_csv '" + file + "' '" + out + "' >'" + Path("ssconvert.log")
            + "' 2>&1";
        int status = std::system(command.c_str());
        // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED comes first. EXPECT is
        // used because the ASSERT macros return without a value, which this function cannot do.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << ReadFile(Path("ssconvert.log"));
        return ParseCsv(ReadFile(out));
    }
    // The two records as the table holds them, cell by cell.
    void ExpectCells(const Rows& rows, size_t first, const std::vector<int>& columns, const char* what)
    {
        // Both records must be there before rows are indexed. A failed ASSERT leaves only this
        // method; the calling test goes on.
        ASSERT_GE(rows.size(), first + 2) << what;
        const char* names[] = { "Ann; Bob, \"Jr\"", "Cy" };
        const char* prices[] = { "3.5", "-0.25" };
        const char* counts[] = { "12", "-3" };
        const std::vector<int> dates[] = { { 5, 3, 2004 }, { 31, 12, 1999 } };
        const char* booleans[] = { "TRUE", "FALSE" };
        for (size_t r = 0; r < 2; ++r) {
            const std::vector<std::string>& row = rows[first + r];
            ASSERT_EQ(columns.size(), row.size()) << what << " row " << r;
            // Each entry of columns names the field expected at that place. An entry matching no
            // case, such as 0, still counts towards the row's size but its cell is not compared.
            for (size_t i = 0; i < columns.size(); ++i) {
                const std::string& cell = row[i];
                switch (columns[i]) {
                case fName: EXPECT_EQ(names[r], cell) << what; break;
                case fPrice: EXPECT_EQ(prices[r], cell) << what; break;
                case fCount: EXPECT_EQ(counts[r], cell) << what; break;
                case fBorn: {
                    // Month first or year first, as the reader shows it.
                    std::vector<int> p = DateParts(cell);
                    ASSERT_EQ(3u, p.size()) << what << " " << cell;
                    // For 5 March 2004 both 3/5/2004 and 2004-03-05 pass, while 5/3/2004, with the
                    // day first, does not.
                    bool monthFirst = p[0] == dates[r][1] && p[1] == dates[r][0] && p[2] == dates[r][2];
                    bool yearFirst = p[0] == dates[r][2] && p[1] == dates[r][1] && p[2] == dates[r][0];
                    EXPECT_TRUE(monthFirst || yearFirst) << what << " " << cell;
                    break;
                }
                case fActive: EXPECT_EQ(booleans[r], Upper(cell)) << what; break;
                default: break;
                }
            }
        }
    }
};

TEST_F(SpreadsheetReadBackTest, DelimitedDifAndSylkHoldTheSameCells)
{
    std::vector<int16_t> fields { fName, fPrice, fCount, fBorn, fActive };
    std::vector<int> columns(fields.begin(), fields.end());
    struct Case {
        uint8_t format;
        const char* importType;
        uint8_t platform;
    } cases[] = {
        { kIEFormatText, "Gnumeric_stf:stf_csvtab", 2 },
        { kIEFormatDIF, "Gnumeric_dif:dif", 2 },
        { kIEFormatDIF, "Gnumeric_dif:dif", 1 },
        { kIEFormatSYLK, "Gnumeric_sylk:sylk", 2 },
        { kIEFormatSYLK, "Gnumeric_sylk:sylk", 1 },
    };
    for (const Case& c : cases) {
        // Set before Export, which takes the format and the fields but no platform.
        platform = c.platform;
        std::string bytes = Export(c.format, fields);
        ASSERT_TRUE(exported);
        // Indexed by the format code, so the order must follow the codes, and a case with a higher
        // code needs an entry here. The name built from it must be the one Export wrote to.
        const char* extensions[] = { "txt", "txt", "dif", "slk" };
        std::string file = Path(std::string("out.") + extensions[c.format]);
        // The platform is part of the label because DIF and SYLK each appear twice with the same
        // import type.
        std::string what = std::string(c.importType) + " platform " + std::to_string(c.platform);
        // The first record is expected in row 0, as these files carry no title row here.
        ExpectCells(Convert(file, c.importType), 0, columns, what.c_str());
    }
}

// What a dBASE file holds, read here: the header, the field descriptors, the records.
struct DbfFile {
    // A code page byte read from the file lies between 0 and 255, so -1 shows that the header was
    // never read.
    int version = 0, codePage = -1;
    uint32_t count = 0;
    struct Descriptor {
        std::string name;
        char type;
        int length, decimals;
    };
    std::vector<Descriptor> fields;
    std::vector<std::pair<char, std::vector<std::string>>> records; // deletion byte, values
    bool endMark = false;
};

DbfFile ReadDbf(const std::string& b)
{
    DbfFile f;
    // Anything shorter than the 32-byte header and one byte more returns the defaults, with no
    // fields and no records.
    if (b.size() < 33)
        return f;
    // Numbers are stored low byte first, so the loop runs from the highest byte down: 02 00 00 00
    // gives 2. The cast keeps bytes above 127 from being sign-extended.
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | uint8_t(b[at + size_t(i)]);
        return v;
    };
    f.version = uint8_t(b[0]);
    f.count = le(4, 4);
    uint32_t header = le(8, 2), length = le(10, 2);
    f.codePage = uint8_t(b[29]);
    // Descriptors take 32 bytes each, from offset 32 until a byte of 13 or the end of the header.
    // A name ends at its zero byte.
    for (size_t at = 32; at + 32 <= header && b[at] != 13; at += 32)
        f.fields.push_back({ std::string(b.c_str() + at), b[at + 11], uint8_t(b[at + 16]), uint8_t(b[at + 17]) });
    // A record that would run past the end stops the loop, so a cut file gives fewer records than
    // its header claims.
    for (uint32_t r = 0; r < f.count && header + (r + 1) * length <= b.size(); ++r) {
        size_t at = header + r * length;
        std::vector<std::string> values;
        // The deletion byte comes before the first value. Values are cut by the descriptors'
        // lengths and not trimmed, so the test can check their padding.
        size_t offset = at + 1;
        for (const DbfFile::Descriptor& d : f.fields) {
            values.push_back(b.substr(offset, size_t(d.length)));
            offset += size_t(d.length);
        }
        f.records.push_back({ b[at], values });
    }
    // The mark must follow directly after the last record the header counts. The size is tested
    // first, so the byte is read only when it exists.
    f.endMark = header + f.count * length < b.size() && uint8_t(b[header + f.count * length]) == 26;
    return f;
}

TEST_F(SpreadsheetReadBackTest, DbaseHoldsTheSameCells)
{
    std::vector<int16_t> fields { fName, fPrice, fCount, fBorn, fActive };
    std::string bytes = Export(kIEFormatDBF, fields);
    ASSERT_TRUE(exported);
    DbfFile f = ReadDbf(bytes);
    EXPECT_EQ(3, f.version);
    EXPECT_EQ(0, f.codePage);
    EXPECT_EQ(2u, f.count);
    ASSERT_EQ(5u, f.fields.size());
    std::string types;
    for (const auto& d : f.fields)
        types += d.type;
    // One letter per field in the order exported: the price is the F column, the count the N
    // column.
    EXPECT_EQ("CFNDL", types);
    EXPECT_EQ("Price", f.fields[1].name);
    EXPECT_EQ(16, f.fields[1].length);
    EXPECT_EQ(2, f.fields[1].decimals);
    ASSERT_EQ(2u, f.records.size());
    EXPECT_EQ(' ', f.records[0].first);
    // Numbers are set to the right in the 16 bytes: 13 spaces and "3.5", or 11 and "-0.25". The
    // two decimals of the descriptor do not turn 3.5 into 3.50.
    EXPECT_EQ(std::string(13, ' ') + "3.5", f.records[0].second[1]);
    EXPECT_EQ(std::string(11, ' ') + "-0.25", f.records[1].second[1]);
    EXPECT_TRUE(f.endMark);

    // The other program reads the text, number, date and logical fields; its reader
    // leaves fields of type F empty, so that column is not compared.
    Rows rows = Convert(Path("out.dbf"), "Gnumeric_xbase:xbase");
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ((std::vector<std::string> { "Name", "Price", "Count", "Born", "Active" }), rows[0]);
    // Row 0 holds the field names, so the records start at row 1. The 0 stands in the place of the
    // price, which is left uncompared.
    ExpectCells(rows, 1, { fName, 0, fCount, fBorn, fActive }, "xbase");
}

} // namespace
