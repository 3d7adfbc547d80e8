// A 3D chart in a chart document: its shared record and its type's own block are
// written and read back, in this machine's byte order and in the other one, with the
// options, the view angles and the wall styles as they were.
#include "tests/plugins/chart/ChartCommandFixture.h"

#include "plugins/chart/Chart3D.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace charttest;

// Builds 3D charts in memory documents, changes them through type messages and checks what the
// records then hold. The first test writes a document to bytes, reads them into a second document
// and compares options, angle and wall style, then writes again and compares the streams. The
// dialog fixture further down builds on this one and plays the host's part: it answers the
// plugin's form calls from a map and records the values the plugin presets, so that an options
// dialog runs without a screen.
class Chart3DFileTest : public ChartCommandTest {
protected:
    void SetUp() override
    {
        ChartCommandTest::SetUp();
        ChartInstallTypeHandlers();
    }
    // Makes a chart of two series with three values and returns its record, not the object that
    // holds it. The series are 10, 20, 5 and 20, 40, 10. The recompute comes last, once the object
    // is in the document.
    Handle AddChart(ChartDocument& doc, int16_t type)
    {
        Handle series = nullptr;
        ChartNewValueArray(2, &series);
        for (int16_t s = 1; s <= 2; ++s) {
            Handle c = nullptr;
            ChartNewValueCell(&doc, kChartValueReal, 0, 3, &c);
            const double v[3] = { 10.0 * s, 20.0 * s, 5.0 * s };
            // The values lie behind the column's header: three doubles of 8 bytes make the 24.
            std::memcpy(*c + kChartColumnHeader, v, 24);
            ChartSetSeries(series, s, { 0, 0, ChartHandleValue(c) });
        }
        ChartNewChartArgs args;
        args.type = type;
        args.frame = TbRect { 0, 0, 200, 300 };
        args.series = series;
        Handle record = nullptr;
        EXPECT_EQ(0, ChartNewChartRecord(&doc, args, &record));
        Handle object = nullptr;
        // The same 200 by 300 as the frame above, times 1024, with the first of the two negative.
        EXPECT_EQ(0, ChartNewChartObject(doc, ChartDocRect { 0, 0, -204800, 307200 }, record, &object));
        EXPECT_EQ(0, ChartAddObject(doc, object));
        ChartRecomputeChart(doc, object);
        return record;
    }
    // Fetches the options as 16-bit words, so a block of 10 bytes gives five entries. The handle
    // that the message hands out is disposed of here, after the copy; with no handle the list is
    // empty.
    static std::vector<int16_t> Options(ChartDocument& doc, Handle record)
    {
        Handle h = nullptr;
        EXPECT_EQ(0, ChartTypeMessage(&doc, kChartMsgOptionsGet, &h, nullptr, record));
        if (h == nullptr)
            return {};
        std::vector<int16_t> out(size_t(TbHandleGetSize(h) / 2));
        std::memcpy(out.data(), *h, out.size() * 2);
        TbHandleDispose(h);
        return out;
    }
};

TEST_F(Chart3DFileTest, TheTypeBlockAnglesAndWallsReadBackInEitherByteOrder)
{
    for (bool other : { false, true }) {
        SCOPED_TRACE(other);
        const int32_t d = NewDocument();
        Handle record = AddChart(Doc(d), 104);
        ASSERT_NE(nullptr, ChartRecordBytes(record));
        // Flipped, plot zero off, width mode at 40 percent.
        Handle h = TbHandleNew(10);
        // The first word counts the words after it: 4 here, for a block of five words or 10 bytes.
        const int16_t fields[5] = { 4, 1, 0, 0, 40 };
        std::memcpy(*h, fields, 10);
        ASSERT_EQ(0, ChartTypeMessage(&Doc(d), kChartMsgOptionsSet, h, nullptr, record));
        TbHandleDispose(h);
        // Fixed keeps its fraction in the low 16 bits, so this is 40.0. It goes straight into the
        // record's bytes, and the recompute message after it lets the chart take up the new angle.
        const Fixed horiz = 40 << 16;
        std::memcpy(ChartRecordBytes(record) + kCr3DHoriz, &horiz, 4);
        ASSERT_EQ(0, ChartTypeMessage(&Doc(d), kChartMsgRecompute, nullptr, nullptr, record));
        ChartElementStyleMessage m {};
        m.kind = 1;
        m.number = 1;
        m.flags = kChartStylePattern | kChartStyleShade | kChartStyleColour;
        // The style is a packed block: the pattern at byte 0, the colour at bytes 2 to 5 and the
        // shade at 6 and 7. The wider fields are copied with memcpy because they are written into
        // raw bytes.
        m.style[0] = 1;
        const int16_t shade = 5000;
        std::memcpy(m.style + 6, &shade, 2);
        const int32_t colour = 0x11223300;
        std::memcpy(m.style + 2, &colour, 4);
        ASSERT_EQ(0, ChartTypeMessage(&Doc(d), kChartMsgFillSet, &m, nullptr, record));
        const std::vector<int16_t> options = Options(Doc(d), record);

        std::vector<uint8_t> bytes;
        // Only the writer is told the byte order. The reader below gets no such flag and has to
        // work it out from the bytes.
        ASSERT_EQ(0, ChartWriteDocumentBytes(Doc(d), bytes, other));
        // A second document, so that what is checked below can only come from the stream.
        const int32_t e = NewDocument();
        ASSERT_EQ(0, ChartReadDocumentBytes(Doc(e), bytes.data(), int32_t(bytes.size())));
        Handle list = ChartHandleOf(Doc(e).objects);
        ASSERT_EQ(1, ChartHandleListCount(list));
        Handle read = ChartRecordOfObject(ChartHandleListEntry(list, 1));
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(104, ChartRecordBytes(read)[kCrType]);
        // The shared record plus 6 bytes for the triangle type's own block.
        EXPECT_EQ(kChartRecord3DSize + 6, TbHandleGetSize(read));
        EXPECT_EQ((std::vector<int16_t> { 4, 1, 0, 0, 40 }), Options(Doc(e), read));
        EXPECT_EQ(options, Options(Doc(e), read));
        Fixed angle = 0;
        std::memcpy(&angle, ChartRecordBytes(read) + kCr3DHoriz, 4);
        EXPECT_EQ(horiz, angle);
        ChartElementStyleMessage g {};
        g.kind = 1;
        g.number = 1;
        ASSERT_EQ(0, ChartTypeMessage(&Doc(e), kChartMsgFillGet, &g, nullptr, read));
        int16_t readShade = 0;
        int32_t readColour = 0;
        std::memcpy(&readShade, g.style + 6, 2);
        std::memcpy(&readColour, g.style + 2, 4);
        EXPECT_EQ(1, g.style[0]);
        EXPECT_EQ(5000, readShade);
        EXPECT_EQ(colour, readColour);
        // The view block came back too: the chart hits where it drew.
        std::vector<uint8_t> again;
        ASSERT_EQ(0, ChartWriteDocumentBytes(Doc(e), again, other));
        EXPECT_EQ("", testsupport::ByteDiff(bytes, again)) << "written anew, the same stream";
    }
}

} // namespace

namespace {

// A host that runs every form at once: it keeps the variables set by name and ends
// the form on its first step, accepted or cancelled.
class Chart3DDialogTest : public Chart3DFileTest {
protected:
    void Answer(int16_t selector, ChartParamBlock& b) override
    {
        // The base answers first, so that the values set below stand over its own.
        Chart3DFileTest::Answer(selector, b);
        const std::string name(reinterpret_cast<const char*>(b.bytes + kCbName));
        switch (-selector) {
        case 200: b.Set32(kCbValue1, 7); break;
        case 201:
            form = reinterpret_cast<const char*>(b.bytes + kCbText);
            // Zero tells the plugin that the form did not open; the test uses this for its failure
            // case.
            b.Set32(kCbValue1, opens ? 9 : 0);
            break;
        case 203:
            // The step ends at the button that ends the form.
            b.bytes[kCbFlagA] = cancel ? 1 : 0;
            b.bytes[kCbFlagB] = 1;
            std::strcpy(reinterpret_cast<char*>(b.bytes + kCbName), cancel ? "vCancel" : "vOK");
            open = false;
            break;
        case 214: {
            // The event is a Pascal string, a length byte and then the characters. The flag is set
            // only if it equals the name asked about, so after the form's step just the button
            // that ended it, vOK or vCancel, reads as hit.
            const std::string event(reinterpret_cast<const char*>(b.bytes + kCbText + 1), b.bytes[kCbText]);
            b.bytes[kCbFlagA] = event == name ? 1 : 0;
            break;
        }
        // A variable without an answer reads as 0. The count is asked first so that looking up a
        // name adds no entry to the map.
        case 207: b.Set32(kCbLong, answers.count(name) != 0 ? answers[name] : 0); break;
        case 208: preset[name] = b.Get32(kCbLong); break;
        case 226: open = true; break;
        default: break;
        }
    }
    std::string form;
    // preset collects what the plugin sets, answers holds what the user is taken to have entered.
    // preset grows from dialog to dialog, so it is cleared before another form's presets are
    // compared.
    std::map<std::string, int32_t> preset, answers;
    bool opens = true, cancel = false, open = false;
};

TEST_F(Chart3DDialogTest, OptionsDialogsPresetTheirVariablesAndTakeTheAnswers)
{
    const int32_t d = NewDocument();
    Handle column = AddChart(Doc(d), 100);
    answers = { { "CatGap", 0 }, { "vCatVal", 60 }, { "SerGap", 1 }, { "vSerVal", 250 }, { "vTops", 1 } };
    int32_t accepted = -1;
    ASSERT_EQ(0, ChartTypeMessage(&Doc(d), 10, nullptr, &accepted, column));
    EXPECT_EQ(1, accepted);
    EXPECT_EQ("ct_3DColumnOptions", form);
    // The whole map is compared, so a variable too many fails as well as a missing or wrong one.
    EXPECT_EQ((std::map<std::string, int32_t> { { "vCatVal", 75 }, { "vSerVal", 75 }, { "CatGap", 1 }, { "CatWidth", 0 },
                                                 { "SerGap", 1 }, { "SerWidth", 0 }, { "vTops", 0 } }),
              preset);
    // A percentage beyond 100 is no option: the series value stays.
    EXPECT_EQ((std::vector<int16_t> { 5, 0, 1, 60, 75, 1 }), Options(Doc(d), column));

    // Cancelled, or a form the host cannot open: nothing changes.
    answers = { { "vCatVal", 10 } };
    cancel = true;
    ASSERT_EQ(0, ChartTypeMessage(&Doc(d), 10, nullptr, &accepted, column));
    EXPECT_EQ(0, accepted);
    cancel = false;
    opens = false;
    ASSERT_EQ(0, ChartTypeMessage(&Doc(d), 10, nullptr, &accepted, column));
    EXPECT_EQ(0, accepted);
    EXPECT_EQ((std::vector<int16_t> { 5, 0, 1, 60, 75, 1 }), Options(Doc(d), column));
    opens = true;

    // The spike's shape: square unless "vOval".
    Handle spike = AddChart(Doc(d), 105);
    preset.clear();
    answers = { { "vOval", 0 } };
    ASSERT_EQ(0, ChartTypeMessage(&Doc(d), 10, nullptr, &accepted, spike));
    EXPECT_EQ("ct_3DSpikeOptions", form);
    EXPECT_EQ((std::map<std::string, int32_t> { { "vOval", 1 } }), preset);
    // The stored flag is the reverse of the variable: answering 0 for vOval stores 1, after the
    // count of 1.
    EXPECT_EQ((std::vector<int16_t> { 1, 1 }), Options(Doc(d), spike));
    // The triangle's flags and its series slot.
    Handle triangle = AddChart(Doc(d), 104);
    preset.clear();
    answers = { { "vFlip", 1 }, { "vPlot", 1 }, { "vSerGap", 0 }, { "vSerVal", 30 } };
    ASSERT_EQ(0, ChartTypeMessage(&Doc(d), 10, nullptr, &accepted, triangle));
    EXPECT_EQ("ct_3DTriangleOptions", form);
    EXPECT_EQ((std::map<std::string, int32_t> { { "vSerVal", 75 }, { "vSerGap", 1 }, { "vFlip", 0 }, { "vPlot", 0 } }),
              preset);
    // Both flags are now 1 and the gap choice 0. The 30 is within 100, so it replaces the preset
    // 75.
    EXPECT_EQ((std::vector<int16_t> { 4, 1, 1, 0, 30 }), Options(Doc(d), triangle));
}

} // namespace
