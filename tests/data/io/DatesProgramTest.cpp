// Dates on the road of the built 7q: an "On Startup" method imports a dBASE file with
// no records (which leaves dBASE settings in a BLOB), an XML file holding an ISO date
// and a text file of dates as a user types them, then exports the records as dBASE
// and as XML on those settings. Python and gnumeric's ssconvert read the dBASE file,
// xmllint the XML one: the typed dates are read in the system's month/day/year order,
// the two-digit year by the pivot, the ISO dates as they stand, and the impossible date
// is empty, which the dBASE file holds as blanks.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/xml/XmlLint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace startupmethod;

constexpr int16_t kCmdAllRecords = 47, kCmdDeclareBlob = 604, kCmdImportData = 665, kCmdExportData = 666;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A dBASE III file of the fields NAME (C 20) and BORN (D 8) without records.
std::string EmptyDbf()
{
    std::string b(32, '\0');
    b[0] = 3, b[1] = 104, b[2] = 3, b[3] = 5;
    const uint16_t header = 32 * 2 + 33, record = 1 + 20 + 8;
    b[8] = char(header & 0xFF), b[9] = char(header >> 8);
    b[10] = char(record & 0xFF), b[11] = char(record >> 8);
    auto field = [&](const std::string& name, char type, uint8_t length) {
        std::string d(32, '\0');
        d.replace(0, name.size(), name);
        d[11] = type;
        d[16] = char(length);
        b += d;
    };
    field("NAME", 'C', 20);
    field("BORN", 'D', 8);
    b += '\r';
    b += char(26);
    return b;
}

// Each record of a dBASE file as NAME|BORN, and "invalid" for a D field that is
// neither blank nor a day of the calendar; run by python3 on the file.
const char* kDbfReader = R"(
import datetime, struct, sys
data = open(sys.argv[1], 'rb').read()
count, header, length = struct.unpack('<IHH', data[4:12])
fields = []
at = 32
while data[at] != 0x0D:
    name = data[at:at + 11].split(b'\0')[0].decode('latin-1')
    fields.append((name, chr(data[at + 11]), data[at + 16]))
    at += 32
for r in range(count):
    rec = data[header + r * length:header + (r + 1) * length]
    values, pos = [], 1
    for name, kind, size in fields:
        v = rec[pos:pos + size].decode('latin-1')
        pos += size
        if kind == 'D' and v.strip():
            try:
                datetime.datetime.strptime(v, '%Y%m%d')
            except ValueError:
                v = 'invalid:' + v
        values.append(v.rstrip() if kind == 'C' else v)
    print('|'.join(values))
)";

using DatesProgramTest = StartupMethodProgramTest;

TEST_F(DatesProgramTest, TypedAndIsoDatesReachDbaseAndXmlAsRealDaysOnly)
{
    ASSERT_EQ(0, std::system("command -v ssconvert >/dev/null")) << "ssconvert is missing (scripts/setup installs gnumeric)";
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Born", kFieldDateValue, 0, 0 } });
    Write(home.path() / "seed.dbf", EmptyDbf());
    Write(home.path() / "seed.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<People>\n"
                                    " <P><n>Eve</n><b>2004-03-05</b></P>\n</People>\n");
    Write(home.path() / "dates.txt", "Ann\t05/03/04\rBob\t12/31/1999\rCy\t13/45/2000\rDi\t2004-03-05\r");
    AddStartupMethod({ Line("", kCmdDeclareBlob, { V("vDbf") }), Line("", kCmdDeclareBlob, { V("vXml") }),
                       Line("", kCmdDeclareBlob, { V("vText") }),
                       Line("", kCmdImportData, { S("seed.dbf"), V("vDbf") }),
                       Line("", kCmdImportData, { S("seed.xml"), V("vXml") }),
                       Line("", kCmdImportData, { S("dates.txt"), V("vText") }), Line("", kCmdAllRecords, {}),
                       Line("", kCmdExportData, { S("out.dbf"), V("vDbf") }),
                       Line("", kCmdExportData, { S("out.xml"), V("vXml") }), Line("", kCmdQuit, {}) });
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure }, {});
    ASSERT_EQ(0, program.Finish()) << program.Errors();
    const fs::path dbf = home.path() / "out.dbf", xml = home.path() / "out.xml";
    ASSERT_TRUE(fs::exists(dbf)) << program.Errors();
    ASSERT_TRUE(fs::exists(xml)) << program.Errors();

    // The D fields hold the days, and blanks where the text was no day.
    const fs::path script = home.path() / "dbf.py";
    Write(script, kDbfReader);
    std::string rows;
    ASSERT_EQ(0, testsupport::RunProgram({ "python3", script.string(), dbf.string() }, &rows)) << rows;
    EXPECT_EQ("Eve|20040305\nAnn|20040503\nBob|19991231\nCy|        \nDi|20040305\n", rows);

    // Gnumeric's dBASE reader takes the file: five rows, the fourth without a date.
    const fs::path csv = home.path() / "out.csv";
    const std::string command = "HOME='" + home.path().string() + "' ssconvert --import-type=Gnumeric_xbase:xbase"
        + " --export-type=Gnumeric_stf:stf_csv '" + dbf.string() + "' '" + csv.string() + "' >'"
        + (home.path() / "ssconvert.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read(home.path() / "ssconvert.log");
    std::vector<std::string> lines;
    std::istringstream in(Read(csv));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line.back() == '\r' ? line.substr(0, line.size() - 1) : line);
    ASSERT_EQ(6u, lines.size()) << Read(csv); // the field names, then the records
    // The blank D field comes back as no date, only its spaces.
    EXPECT_EQ("Cy,\"        \"", lines[4]) << Read(csv);
    for (size_t r : { 1, 2, 3, 5 })
        EXPECT_NE(std::string::npos, lines[r].find(r == 3 ? "1999" : "2004")) << lines[r];

    // The XML export writes the dates in the text exports always had.
    const std::string quoted = xmllint::Quote(xml.string());
    EXPECT_EQ("5", xmllint::Run("xmllint --nonet --xpath 'count(/T/T)' " + quoted + " 2>&1"));
    std::vector<std::string> born;
    for (int r = 1; r <= 5; ++r)
        born.push_back(xmllint::Run("xmllint --nonet --xpath 'string(/T/T[" + std::to_string(r) + "]/Born)' " + quoted
                                    + " 2>&1"));
    EXPECT_EQ((std::vector<std::string> { "03/05/2004", "05/03/2004", "12/31/1999", "", "03/05/2004" }), born)
        << Read(xml);
}

} // namespace
