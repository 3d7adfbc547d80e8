// Every format over more records than one window holds: the whole import, and a
// window far into the file reached by skipping records.
#include "tests/data/io/FormatsFixture.h"

namespace {

using namespace iotest;

class FormatRoundTripTest : public FormatsFixture { };

TEST_F(FormatRoundTripTest, ManyRecordsInEveryFormat)
{
    constexpr int kRecords = 450;
    for (int i = 0; i < kRecords; ++i)
        Add({ Alpha("N" + std::to_string(i)), Real(i / 4.0), Integer(kIELong, i * 3) });
    widths[fName] = 8; // fixed width: the columns as the user sets them
    struct Case {
        uint8_t format;
        uint8_t platform;
    } cases[] = {
        { kIEFormatText, 1 }, { kIEFormatText, 2 }, { kIEFormatFixed, 2 }, { kIEFormatDIF, 2 },
        { kIEFormatSYLK, 1 }, { kIEFormatSYLK, 2 }, { kIEFormatDBF, 2 },    { kIEFormat7Q, 1 },
    };
    std::vector<int16_t> fields { fName, fPrice, fCount };
    for (const Case& c : cases) {
        platform = c.platform;
        std::string what = "format " + std::to_string(c.format) + " platform " + std::to_string(c.platform);
        SetSelectionRecords(table, records); // the records made here, not the last import's
        std::string file = Export(c.format, fields);
        ASSERT_TRUE(exported) << what;
        Import in = Open(file);
        ASSERT_TRUE(in.chosen) << what;
        EXPECT_EQ(c.format, in.settings->format) << what;
        if (c.format == kIEFormatFixed) {
            in.settings->DeleteImportColumns();
            for (int16_t w : { 8, 16, 10 })
                in.settings->AddImportColumn(kIEAlpha, "c", w, reinterpret_cast<IE_Field*>(-1));
        }
        ASSERT_EQ(3u, in.Columns().size()) << what;

        // A window far into the file: the records before it are skipped.
        std::vector<IE_Field*> columns = in.Columns();
        IE_Item name { table, fName, {} };
        columns[0]->BindItem(&name, true);
        in.Engine()->Reset();
        in.Engine()->FillWindow(333, 10);
        EXPECT_EQ(333, in.Engine()->windowStart) << what;
        std::string text;
        columns[0]->FormatValue(text, 0, nullptr, true, false);
        EXPECT_EQ("N333", text.substr(0, 4)) << what;

        std::vector<int32_t> back = Run(in, fields);
        EXPECT_TRUE(imported) << what;
        ASSERT_EQ(size_t(kRecords), back.size()) << what;
        for (int i : { 0, 199, 200, 449 }) {
            // dBASE text fields keep the spaces that pad them.
            std::string name = Field(back[size_t(i)], fName).bytes;
            if (c.format == kIEFormatDBF) {
                EXPECT_EQ(20u, name.size()) << what;
            }
            EXPECT_EQ("N" + std::to_string(i), name.substr(0, name.find(' '))) << what << " record " << i;
            EXPECT_DOUBLE_EQ(i / 4.0, Field(back[size_t(i)], fPrice).real) << what << " record " << i;
            EXPECT_EQ(i * 3, Field(back[size_t(i)], fCount).integer) << what << " record " << i;
        }
    }
}

} // namespace
