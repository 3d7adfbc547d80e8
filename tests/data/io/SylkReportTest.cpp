// The SYLK text of a report, record by record.
#include "data/io/SylkReport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// One case: write is run on a new report after its header, and records is what it must add to the
// text.
struct SylkCase {
    const char* what;
    std::function<void(SylkReport&)> write;
    std::string records; // after the header record; "|" stands for the carriage return
};

// Lets the expected text stand on one line. A bar in the written text itself would look like a
// record's end, so no case writes one.
std::string Bars(std::string s)
{
    for (char& c : s)
        if (c == '\r')
            c = '|';
    return s;
}

TEST(SylkReportTest, RecordsAreWrittenAsTheirGrammarSays)
{
    const SylkCase cases[] = {
        {"two cells side by side: the second format carries only X",
            [](SylkReport& s) {
                // The arguments are column, row, picture key, font key and alignment. The second
                // format stays in row 1, so it writes X2 without Y, and each cell leaves out the
                // position its format has just given.
                s.WriteFormat(1, 1, 0, 0, 'L');
                s.WriteCell(1, 1, "a");
                s.WriteFormat(2, 1, 0, 0, 'L');
                s.WriteCell(2, 1, "b");
            },
            "F;X1;Y1;|C;Ka|F;X2;|C;Kb|"},
        {"a new row carries the column and the row, a cell under a format no position",
            [](SylkReport& s) {
                // Only the coordinate that changes is written: the column is still 1, so the
                // second format gives Y2 alone.
                s.WriteFormat(1, 1, 0, 0, 'L');
                s.WriteFormat(1, 2, 0, 0, 'L');
                s.WriteCell(1, 2, "x");
            },
            "F;X1;Y1;|F;Y2;|C;Kx|"},
        {"bold and italic at 12 points", [](SylkReport& s) { s.WriteFontRecord(1, "Arial", 12, 1 | 2); },
            "P;FArial;M240;SBI|"},
        {"every style letter in order", [](SylkReport& s) { s.WriteFontRecord(1, "F", 10, 31); },
            "P;FF;M200;SBIUOH|"},
        {"a plain font ends after its size", [](SylkReport& s) { s.WriteFontRecord(1, "Times", 9, 0); },
            "P;FTimes;M180;|"},
        {"registered keys give the picture and font numbers in their writing order",
            [](SylkReport& s) {
                // A key's number is its place in the order of writing, not its value. Picture key
                // 1 is written second and becomes P2; font key 1000 is the second font and becomes
                // SM2. Sizes are written times 20, so 10 points give M200.
                s.WritePictureRecord(2, "0.00");
                s.WritePictureRecord(1, "3");
                s.WriteFontRecord(-1, "A", 10, 0);
                s.WriteFontRecord(1000, "B", 10, 0);
                s.WriteFormat(1, 1, 1, 1000, 'R');
                s.WriteFormat(2, 1, 2, -1, 'C');
            },
            "P;P0.00|P;P3|P;FA;M200;|P;FB;M200;|F;X1;Y1;P2;SM2R;|F;X2;P1;SM1C;|"},
        {"unregistered keys leave their parts out",
            [](SylkReport& s) {
                // An empty picture still takes a number, so key 1 gives P1 below. Keys 7 and 8
                // were never written, and their parts are left out without an error.
                s.WritePictureRecord(1, "");
                s.WriteFormat(3, 4, 7, 8, 'L');
                s.WriteFormat(4, 4, 1, 8, 'L');
            },
            "P;P|F;X3;Y4;|F;X4;P1;|"},
        {"an empty cell ends in K", [](SylkReport& s) { s.WriteCell(1, 1, ""); }, "C;X1;Y1;K|"},
        {"a semicolon is doubled, returns and line feeds become spaces",
            [](SylkReport& s) { s.WriteCell(1, 1, "a;b\rc\nd"); }, "C;X1;Y1;Ka;;b c d|"},
        {"the end record", [](SylkReport& s) { s.WriteEnd(); }, "E|"},
    };
    for (const SylkCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own report, because the last position and the picture and font
        // numbers carry over from one record to the next.
        SylkReport s(1);
        s.WriteHeader();
        c.write(s);
        EXPECT_EQ(Bars(s.Bytes()), "ID;P7QREPORT;N;E|" + c.records);
    }
}

TEST(SylkReportTest, TheFinishedTextIsTheObjectsOwnText)
{
    SylkReport s(2);
    EXPECT_EQ(s.BreakLevels(), 2);
    s.WriteHeader();
    s.WriteCell(1, 1, "x");
    s.AddHeaderRow();
    s.WriteEnd();
    EXPECT_EQ(s.HeaderRows(), 1);
    char text[64] = {};
    s.ToCString(text, sizeof text, kCharSetAnsi);
    EXPECT_EQ(std::string(text), s.Bytes());
    // A header starts the text anew.
    s.WriteHeader();
    EXPECT_EQ(Bars(s.Bytes()), "ID;P7QREPORT;N;E|");
}

TEST(SylkReportTest, KeysAreFoundByBisectionAndTiesKeepTheirOrder)
{
    SylkRefList list;
    // The number stored is the order of insertion: 5 gets 1, -3 gets 2, 1000 gets 3, the second 5
    // gets 4 and 2 gets 5. Sorted by key, the list reads -3, 2, 5, 5, 1000.
    for (int32_t key : {5, -3, 1000, 5, 2})
        list.Insert(key, list.Count() + 1);
    EXPECT_EQ(list.Find(-3), 1);
    EXPECT_EQ(list.Find(2), 2);
    // Find gives a place counted from 1, and for equal keys the first of them: place 3, not 4.
    EXPECT_EQ(list.Find(5), 3);
    EXPECT_EQ(list.At(3).number, 1) << "the first of equal keys comes first";
    EXPECT_EQ(list.At(4).number, 4);
    EXPECT_EQ(list.Find(1000), 5);
    // 0 means not found, both for a key between two others and for one beyond the last.
    EXPECT_EQ(list.Find(4), 0);
    EXPECT_EQ(list.Find(2000), 0);
}

} // namespace
