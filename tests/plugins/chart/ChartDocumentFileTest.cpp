// The chart document stream: the bytes of an empty document, every kind of object
// written and read back equal, the other byte order, real columns as extended, the
// versions refused, the block form's pad byte, damaged streams refused with the
// document left as it was (every truncation and random flips of a saved document),
// and a save that fails keeping the old file.
#include "tests/plugins/chart/ChartCommandFixture.h"

#include "host/Files.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartRecords.h"
#include "tests/support/ProgramRunInChild.h"

#include <random>

#include <sys/resource.h>

namespace {

using namespace charttest;

// Builds chart documents, writes them to bytes, reads those bytes into a second document and
// compares the two by writing the second one out again. Furnished and AddChart supply the content,
// partly through commands and partly by filling object records directly, and Bytes turns a
// document into its stream. The damage tests patch, cut or flip such a stream at offsets computed
// from its fixed layout, then check the error code and that the target still writes the same
// bytes. At copies a number out in machine order, so it also works at odd offsets. The last tests
// cover the block appended to a picture and the file on disk.
template <typename T> T At(const std::vector<uint8_t>& b, size_t at)
{
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

class ChartDocumentFileTest : public ChartCommandTest {
protected:
    // For commands that must succeed: both the returned code and the last error have to be 0. The
    // arguments are moved away, so a test that reads values back from them calls Run with a vector
    // of its own.
    int32_t Make(int32_t command, std::vector<Arg>&& args)
    {
        EXPECT_EQ(0, Run(command, std::move(args))) << command;
        EXPECT_EQ(0, LastError()) << command;
        return Result32();
    }

    Handle AddObject(ChartDocument& doc, int32_t kind, int32_t size = 0)
    {
        Handle o = nullptr;
        EXPECT_EQ(0, ChartNewObject(doc, kind, &o));
        if (size > 0)
            ChartSetHandleSize(o, size);
        // The bounds are set through a pointer taken after the resize, since resizing a handle may
        // move its block and leave an older pointer dangling.
        ChartObjectOf(o)->bounds = ChartDocRect { -1024, 1024, -20480, 30720 };
        EXPECT_EQ(0, ChartAddObject(doc, o));
        return o;
    }

    // A document with an object of every kind the stream knows.
    int32_t Furnished()
    {
        const int32_t d = NewDocument();
        ChartDocument& doc = Doc(d);
        Make(60, { I32(d), Real(10), Real(10), Real(100), Real(60), Real(4) });
        // Sent while the rectangle is the one object in the document. The round-trip test reads
        // pattern 3, colour 0x3366CC and width 1.5 back from object 1.
        Make(72, { I32(d), I32(-1), I16(3), I32(0x3366CC), Real(1.5) });
        Make(61, { I32(d), Real(200), Real(200), Real(260), Real(250) });
        Make(59, { I32(d), Real(1), Real(2), Real(300), Real(400), I16(2) });
        // Sent when three objects exist; the round-trip test reads -7 back from object 3.
        Make(67, { I32(d), I32(-1), I32(-7) });
        Make(107, { I32(d), Real(500), Real(640) });

        Handle polygon = AddObject(doc, kChartObjPolygon);
        // The points are (1000, -500), (2000, -1000) and (3000, -1500), so both signs pass through
        // the stream.
        Handle points = ChartNewPointList(3);
        for (int16_t i = 1; i <= 3; ++i)
            ChartSetPointHV(points, i, 1000 * i, -500 * i);
        // An object record refers to other blocks by a 32-bit handle value, not by a pointer,
        // hence ChartHandleValue here and for the picture, text, runs and members below.
        ChartObjectAs<ChartPolygonObject>(polygon)->points = ChartHandleValue(points);

        Handle picture = AddObject(doc, kChartObjPicture);
        Handle pict = ChartNewHandle(14);
        // Seven words of two bytes make the 14 bytes of the handle, and the first word repeats
        // that size.
        const int16_t words[7] = { 14, 0, 0, 20, 30, 0x11, 0x01FF };
        std::memcpy(*pict, words, 14);
        ChartObjectAs<ChartPictureObject>(picture)->picture = ChartHandleValue(pict);
        AddObject(doc, kChartObjPicture);  // one without picture

        Handle text = AddObject(doc, kChartObjText);
        // justification, line breaks, two rectangles, the text, a style scrap of one run
        std::vector<uint8_t> rec(18, 0);
        // Byte 0 is the justification and byte 1, left 0, the line breaks. The two rectangles fill
        // bytes 2 to 17, which completes the fixed 18 bytes.
        rec[0] = 1;
        const int16_t rects[8] = { 0, 0, 20, 100, 0, 0, 20, 100 };
        std::memcpy(rec.data() + 2, rects, 16);
        const std::string chars = "Sales";
        const int32_t n = int32_t(chars.size());
        // The characters and the style each follow a four-byte length. For "Sales" the whole
        // record is 18 + 4 + 5 + 4 + 22 = 53 bytes.
        rec.insert(rec.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
        rec.insert(rec.end(), chars.begin(), chars.end());
        const int32_t styleLength = 22;
        rec.insert(rec.end(), reinterpret_cast<const uint8_t*>(&styleLength),
            reinterpret_cast<const uint8_t*>(&styleLength) + 4);
        // A count of two bytes and one run of 20 make 22. Within the run the font lies at byte 8
        // and the size at byte 12, so they land at 10 and 14 of the scrap.
        std::vector<uint8_t> style(22, 0);
        const int16_t one = 1, font = 3, size = 12;
        std::memcpy(style.data(), &one, 2);
        std::memcpy(style.data() + 2 + 8, &font, 2);
        std::memcpy(style.data() + 2 + 12, &size, 2);
        rec.insert(rec.end(), style.begin(), style.end());
        Handle te = ChartNewHandle(int32_t(rec.size()));
        std::memcpy(*te, rec.data(), rec.size());
        ChartObjectAs<ChartTextObject>(text)->textEdit = ChartHandleValue(te);
        // Two words come first, the run count 1 and the run size 3, then the three bytes of that
        // run: 7 in all.
        Handle runs = ChartNewHandle(2 + 2 + 3);
        const int16_t runCount = 1, runSize = 3;
        std::memcpy(*runs, &runCount, 2);
        std::memcpy(*runs + 2, &runSize, 2);
        std::memcpy(*runs + 4, "abc", 3);
        ChartObjectAs<ChartTextObject>(text)->runs = ChartHandleValue(runs);

        Handle image = AddObject(doc, kChartObjImage);
        Handle pixels = ChartNewHandle(5);
        std::memcpy(*pixels, "\x01\x02\x03\x04\x05", 5);
        // The image's pixel handle is stored at byte 52 of the object. The cast gives the returned
        // value an address that lasts to the end of this statement, long enough for the copy.
        std::memcpy(*image + 52, &(const int32_t&)ChartHandleValue(pixels), 4);

        // A group holding a rectangle and an arc.
        Handle group = AddObject(doc, kChartObjGroup);
        Handle members = nullptr;
        ChartNewHandleList(0, &members);
        for (int32_t kind : { kChartObjRect, kChartObjArc }) {
            Handle m = nullptr;
            ChartNewObject(doc, kind, &m);
            // Members are appended to the group's list and do not pass through ChartAddObject, so
            // the test gives them ids itself. The two kinds differ, and so do the ids.
            ChartObjectOf(m)->id = 900 + kind;
            ChartAppendToHandleList(m, members);
        }
        ChartObjectAs<ChartGroupObject>(group)->members = ChartHandleValue(members);

        // The chart must stay the last object added: the round-trip test finds it as the last
        // entry of the list.
        AddChart(doc);
        return d;
    }

    // A 2D chart of two series with real and long values and text categories.
    void AddChart(ChartDocument& doc)
    {
        Handle cats = nullptr, names = nullptr, series = nullptr;
        ChartNewValueCell(&doc, kChartValueText, 0, 2, &cats);
        for (int32_t i = 1; i <= 2; ++i) {
            ChartTypedValue v {};
            v.kind = kChartValueText;
            Handle t = ChartNewHandle(3);
            std::memcpy(*t, i == 1 ? "Jan" : "Feb", 3);
            const int32_t hv = ChartHandleValue(t);
            // A text value is carried as a handle, whose 32-bit value starts two bytes into the
            // value field.
            std::memcpy(v.value + 2, &hv, 4);
            ChartCopyTypedValue(&doc, i, v, cats);
        }
        ChartNewValueCell(&doc, kChartValueString, 10, 2, &names);
        ChartNewValueArray(2, &series);
        Handle reals = nullptr, longs = nullptr;
        ChartNewValueCell(&doc, kChartValueReal, 0, 2, &reals);
        ChartNewValueCell(&doc, kChartValueLong, 0, 2, &longs);
        // These values are exact in binary, so the tests can compare them with EXPECT_EQ after the
        // trip through extended. 70000 does not fit in 16 bits and would show a long cut to a
        // word.
        const double r[2] = { 1.5, -2.25 };
        const int32_t l[2] = { 7, 70000 };
        std::memcpy(*reals + kChartColumnHeader, r, 16);
        std::memcpy(*longs + kChartColumnHeader, l, 8);
        ChartSetSeries(series, 1, { 3, 0, ChartHandleValue(reals) });
        ChartSetSeries(series, 2, { 4, 0, ChartHandleValue(longs) });
        ChartNewChartArgs args;
        args.type = 2;
        args.frame = TbRect { 0, 0, 200, 300 };
        args.series = series;
        args.categories = cats;
        args.names = names;
        Handle record = nullptr;
        // A failed ASSERT leaves AddChart alone, not the test that called it, and it needs a
        // function returning void. The caller goes on with a document that lacks the chart.
        ASSERT_EQ(0, ChartNewChartRecord(&doc, args, &record));
        const double head = 123.25;
        // A marker put into the record's head at byte 48, which the round-trip test looks for at
        // the same place.
        std::memcpy(*record + 48, &head, 8);
        Handle object = nullptr;
        ASSERT_EQ(0, ChartNewChartObject(doc, ChartDocRect { -2048, 2048, -204800, 307200 }, record, &object));
        ASSERT_EQ(0, ChartAddObject(doc, object));
        // As a read recomputes it.
        ChartRecomputeChart(doc, object);
    }

    // With other set, the stream is written in the opposite byte order. A failed write is
    // reported, but the bytes produced so far are still returned.
    std::vector<uint8_t> Bytes(int32_t d, bool other = false)
    {
        std::vector<uint8_t> out;
        EXPECT_EQ(0, ChartWriteDocumentBytes(Doc(d), out, other));
        return out;
    }
};

TEST_F(ChartDocumentFileTest, AnEmptyDocumentIsItsHeaderSettingsAndTwoEmptyCounts)
{
    const std::vector<uint8_t> b = Bytes(NewDocument());
    // The parts are the header, the settings length, the settings, and one word each for the print
    // record, objects and editions: 786 bytes.
    ASSERT_EQ(size_t(14 + 4 + 762 + 2 + 2 + 2), b.size());
    // The magic CTDC is stored as one 32-bit number, so a little-endian machine writes its letters
    // as C, D, T, C.
    EXPECT_EQ((std::vector<uint8_t> { 0x43, 0x44, 0x54, 0x43 }), std::vector<uint8_t>(b.begin(), b.begin() + 4))
        << "this machine's order";
    EXPECT_EQ(9, At<int32_t>(b, 4));
    EXPECT_EQ(1, At<int16_t>(b, 8));
    EXPECT_EQ(0, At<int16_t>(b, 10));
    EXPECT_EQ(0, At<int16_t>(b, 12));
    EXPECT_EQ(762, At<int32_t>(b, 14));
    // The settings start at 14 + 4 = 18 and end at 18 + 762 = 780. The three remaining words are
    // at 780, 782 and 784.
    EXPECT_EQ(0, At<int16_t>(b, 780)) << "no print record";
    EXPECT_EQ(0, At<int16_t>(b, 782)) << "no objects";
    EXPECT_EQ(0, At<int16_t>(b, 784)) << "no editions, and nothing after";
}

TEST_F(ChartDocumentFileTest, EveryKindOfObjectReadsBackAsItWasWritten)
{
    const int32_t d = Furnished();
    const std::vector<uint8_t> written = Bytes(d);
    const int32_t e = NewDocument();
    ASSERT_EQ(0, ChartReadDocumentBytes(Doc(e), written.data(), int32_t(written.size())));
    // Comparing streams avoids comparing records in memory, where handle values differ between two
    // documents that are otherwise equal.
    EXPECT_EQ("", testsupport::ByteDiff(written, Bytes(e))) << "the same stream again";
    Handle list = ChartHandleOf(Doc(e).objects);
    ASSERT_EQ(ChartHandleListCount(ChartHandleOf(Doc(d).objects)), ChartHandleListCount(list));
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i) {
        Handle a = ChartHandleListEntry(ChartHandleOf(Doc(d).objects), i);
        Handle b = ChartHandleListEntry(list, i);
        // The read has to make blocks of its own; a shared handle would tie the two documents
        // together.
        EXPECT_NE(a, b);
        EXPECT_EQ(ChartObjectOf(a)->kind, ChartObjectOf(b)->kind);
        EXPECT_EQ(ChartObjectOf(a)->id, ChartObjectOf(b)->id);
        // Sixteen bytes are the four 32-bit sides of the bounds.
        EXPECT_EQ(0, std::memcmp(&ChartObjectOf(a)->bounds, &ChartObjectOf(b)->bounds, 16)) << "kind " << int(ChartObjectOf(a)->kind);
    }
    // What the commands read back: the pen, the user value and the document size.
    std::vector<Arg> pen { I32(e), I32(1), I16(0), I32(0), Real(0) };
    Run(71, pen);
    EXPECT_EQ(3, Out16(pen[2]));
    EXPECT_EQ(0x3366CC, Out32(pen[3]));
    EXPECT_EQ(1.5, OutReal(pen[4]));
    Run(66, { I32(e), I32(3) });
    EXPECT_EQ(-7, Result32());
    std::vector<Arg> size { I32(e), Real(0), Real(0) };
    Run(106, size);
    EXPECT_EQ(500.0, OutReal(size[1]));
    EXPECT_EQ(640.0, OutReal(size[2]));
    // The chart's values came back with their own handles.
    Handle chart = ChartHandleListEntry(list, ChartHandleListCount(list));
    Handle record = ChartRecordOfObject(chart);
    ASSERT_NE(nullptr, record);
    double head = 0;
    std::memcpy(&head, *record + 48, 8);
    EXPECT_EQ(123.25, head);
    Handle series = ChartHandleOf(ChartRecordGet32(record, kCrSeries));
    ChartSeriesEntry s1 {}, s2 {};
    ASSERT_TRUE(ChartGetSeries(series, 1, &s1));
    ASSERT_TRUE(ChartGetSeries(series, 2, &s2));
    // Entry 2 of each column is read, so the entry size has to be right as well as the start: a
    // real of eight bytes here, a long of four in the next line.
    EXPECT_EQ(-2.25, ChartColumnNumber(nullptr, false, 2, ChartHandleOf(s1.column)));
    EXPECT_EQ(70000, ChartColumnNumber(nullptr, false, 2, ChartHandleOf(s2.column)));
    ChartTypedValue feb {};
    ASSERT_TRUE(ChartGetColumnValue(nullptr, 2, &feb, ChartHandleOf(ChartRecordGet32(record, kCrCategories))));
    Handle febText = ChartHandleOf(ChartValueHandle(feb));
    // Must hold before the handle is dereferenced for the three characters below.
    ASSERT_TRUE(ChartIsValidHandle(febText));
    EXPECT_EQ("Feb", std::string(*febText, 3));
}

TEST_F(ChartDocumentFileTest, TheOtherByteOrderReadsIntoTheSameDocument)
{
    const int32_t d = Furnished();
    const std::vector<uint8_t> mine = Bytes(d);
    const std::vector<uint8_t> other = Bytes(d, true);
    ASSERT_EQ(mine.size(), other.size());
    EXPECT_EQ((std::vector<uint8_t> { 0x43, 0x54, 0x44, 0x43 }), std::vector<uint8_t>(other.begin(), other.begin() + 4));
    // Guards the test itself: if the flag had no effect, the read below would prove nothing about
    // swapping.
    EXPECT_NE(mine, other);
    const int32_t e = NewDocument();
    ASSERT_EQ(0, ChartReadDocumentBytes(Doc(e), other.data(), int32_t(other.size())));
    // The swapped stream, once read and written in machine order, must equal the stream of the
    // original document, so a field swapped wrongly or not at all shows as a difference.
    EXPECT_EQ("", testsupport::ByteDiff(mine, Bytes(e)));
}

TEST_F(ChartDocumentFileTest, RealsAreTenByteBigEndianExtendedInBothOrders)
{
    const int32_t d = NewDocument();
    AddChart(Doc(d));
    // 1.5 as extended: exponent 0x3FFF, significand 0xC000...
    const std::vector<uint8_t> oneAndAHalf { 0x3F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0 };
    for (bool other : { false, true }) {
        SCOPED_TRACE(other);
        const std::vector<uint8_t> b = Bytes(d, other);
        // The same ten bytes are searched for in both streams, since extended values stay
        // big-endian whichever order the rest has.
        const auto found = std::search(b.begin(), b.end(), oneAndAHalf.begin(), oneAndAHalf.end());
        ASSERT_NE(b.end(), found);
        // The column header before it: real kind, entry size 10, two entries.
        const size_t at = size_t(found - b.begin()) - 8;
        // In the other order the high byte comes first, so the word is put together by hand; At
        // would read it in machine order.
        const int16_t kind = other ? int16_t(b[at] << 8 | b[at + 1]) : At<int16_t>(b, at);
        const int16_t size = other ? int16_t(b[at + 2] << 8 | b[at + 3]) : At<int16_t>(b, at + 2);
        EXPECT_EQ(kChartValueReal, kind);
        EXPECT_EQ(10, size);
        // 2.25 is 1.125 times 2, so the exponent is 0x3FFF + 1 = 0x4000, and the sign bit makes it
        // 0xC000. The significand of 1.125 starts with the bits 1001, which gives 0x90.
        const std::vector<uint8_t> minus { 0xC0, 0x00, 0x90, 0, 0, 0, 0, 0, 0, 0 };  // -2.25
        EXPECT_TRUE(std::equal(minus.begin(), minus.end(), found + 10));
    }
}

TEST_F(ChartDocumentFileTest, DamagedStreamsAreRefusedAndTheDocumentStays)
{
    const int32_t d = Furnished();
    const std::vector<uint8_t> good = Bytes(d);
    const int32_t target = NewDocument();
    // The target holds a rectangle so that a refused read which emptied or replaced its objects
    // would show up against before.
    Make(60, { I32(target), Real(1), Real(1), Real(5), Real(5), Real(0) });
    const std::vector<uint8_t> before = Bytes(target);

    // Starts from an undamaged copy each time, so a case carries one fault alone. The patch
    // overwrites bytes in place and must fit inside the stream.
    auto patched = [&](size_t at, std::vector<uint8_t> with) {
        std::vector<uint8_t> b = good;
        std::copy(with.begin(), with.end(), b.begin() + long(at));
        return b;
    };
    // Gives the number's bytes in machine order, the order in which good was written.
    auto le32 = [](int32_t v) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    auto le16 = [](int16_t v) {
        std::vector<uint8_t> b(2);
        std::memcpy(b.data(), &v, 2);
        return b;
    };
    // This is byte 784, right after the object count. It holds a four-byte record size, and the
    // record follows at 788.
    const size_t firstObject = 14 + 4 + 762 + 2 + 2;  // the first object's record size
    // The limits are tried one step outside where possible: version 10 when 9 is written, settings
    // of 761 when 762 are. The size 0x7FFFFFF0 added to an offset of 788 would exceed a 32-bit
    // integer, so it has to be refused by comparing it with the bytes left.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t code;
    } cases[] = {
        { "no magic", patched(0, { 'C', 'T', 'D', 'X' }), kChartErrNotChartDocument },
        { "version 10", patched(4, le32(10)), kChartErrVersionTooNew },
        { "version 6", patched(4, le32(6)), kChartErrVersionTooOld },
        { "settings of 761", patched(14, le32(761)), kChartErrNotChartDocument },
        { "settings of 100000", patched(14, le32(100000)), kChartErrNotChartDocument },
        { "print record of 119", patched(780, le16(119)), kChartErrNotChartDocument },
        { "negative object count", patched(782, le16(-1)), kChartErrNotChartDocument },
        { "record below its kind", patched(firstObject, le32(40)), kChartErrNotChartDocument },
        { "record past the end", patched(firstObject, le32(0x7FFFFFF0)), kChartErrReadPastEnd },
        { "cut short", std::vector<uint8_t>(good.begin(), good.end() - 3), kChartErrReadPastEnd },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.code, ChartReadDocumentBytes(Doc(target), c.bytes.data(), int32_t(c.bytes.size())));
        // Checked after each case, since all cases share one target and a change left by one would
        // blur the next.
        EXPECT_EQ("", testsupport::ByteDiff(before, Bytes(target))) << "nothing changed";
    }

    // A chart head longer than a record's head and a text above 32,760 characters.
    const std::vector<uint8_t> textDoc = [&] {
        const int32_t t = NewDocument();
        // The object gets no text record, yet the stream still has a length field for its
        // characters, and that is what is patched below.
        Handle text = AddObject(Doc(t), kChartObjText);
        (void)text;
        return Bytes(t);
    }();
    std::vector<uint8_t> longText = textDoc;
    // Past the four-byte size come 76 bytes of object record and the 18 fixed bytes of the text,
    // so the length is at 784 + 4 + 76 + 18 = 882.
    const size_t textLength = firstObject + 4 + 76 + 18;
    std::memcpy(longText.data() + textLength, &(const int32_t&)int32_t(32761), 4);
    EXPECT_EQ(kChartErrNotChartDocument, ChartReadDocumentBytes(Doc(target), longText.data(), int32_t(longText.size())));
    const std::vector<uint8_t> chartDoc = [&] {
        const int32_t c = NewDocument();
        AddChart(Doc(c));
        return Bytes(c);
    }();
    std::vector<uint8_t> longHead = chartDoc;
    const size_t headSize = firstObject + 4 + 34 + 1;
    // Confirms that offset 823 really holds the head size before it is patched to 227, one more
    // than the 226 written. Without this a layout change could make the test damage some other
    // field.
    ASSERT_EQ(226, At<int16_t>(longHead, headSize));
    std::memcpy(longHead.data() + headSize, &(const int16_t&)int16_t(227), 2);
    EXPECT_EQ(kChartErrNotChartDocument, ChartReadDocumentBytes(Doc(target), longHead.data(), int32_t(longHead.size())));
    EXPECT_EQ("", testsupport::ByteDiff(before, Bytes(target)));
}

// Run under the sanitizers this finds any read past a stored length and any object
// that a failed read leaves behind.
TEST_F(ChartDocumentFileTest, EveryTruncationAndRandomFlipsReadWithoutHarm)
{
    const std::vector<uint8_t> good = Bytes(Furnished());
    const int32_t target = NewDocument();
    // Covers cuts from no bytes at all to one byte short. None may be accepted, and the failing
    // length is printed.
    for (size_t n = 0; n < good.size(); ++n)
        ASSERT_NE(0, ChartReadDocumentBytes(Doc(target), good.data(), int32_t(n))) << n;
    EXPECT_EQ(0, ChartHandleListCount(ChartHandleOf(Doc(target).objects)));
    // The fixed seed gives the same flips in each run, so a failure can be repeated.
    std::mt19937 random(207);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> b = good;
        // One to four bytes are changed. The XOR value runs from 1 to 255 and is never 0, so a
        // flip does alter its byte, though a second flip may hit the same byte and undo it.
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f)
            b[random() % b.size()] ^= uint8_t(1 + random() % 255);
        // The result is not checked, because a flip in a plain value such as a colour can leave a
        // stream that still reads.
        ChartReadDocumentBytes(Doc(target), b.data(), int32_t(b.size()));
    }
    // The block form is read by the same reader.
    Handle picture = ChartNewHandle(10);
    ASSERT_EQ(0, ChartAppendDocumentBlock(Doc(target), true, nullptr, picture));
    const std::vector<uint8_t> block(*picture, *picture + TbHandleGetSize(picture));
    for (size_t n = 0; n < block.size(); n += 3) {
        Handle h = ChartNewHandle(int32_t(n));
        // At length 0 there is nothing to copy, so the data pointer of an empty handle is not
        // used.
        if (n > 0)
            std::memcpy(*h, block.data(), n);
        const int32_t at = ChartFindDocumentBlock(h);
        // A negative position means that no block was found, as may happen when the cut falls
        // inside it; there is then nothing to hand to the reader.
        if (at >= 0)
            ChartReadDocumentBlock(h, at, Doc(target), true);
        ChartDisposeHandle(h);
    }
    ChartDisposeHandle(picture);
}

TEST_F(ChartDocumentFileTest, TheBlockFormIsEvenAndCountsItsPadByte)
{
    const int32_t d = NewDocument();
    Make(60, { I32(d), Real(10), Real(10), Real(100), Real(60), Real(0) });
    // One even and one odd picture size, so the evenness checked below belongs to the block and
    // not to picture and block together.
    for (int32_t pictureSize : { 10, 11 }) {
        SCOPED_TRACE(pictureSize);
        Handle picture = ChartNewHandle(pictureSize);
        ASSERT_EQ(0, ChartAppendDocumentBlock(Doc(d), true, nullptr, picture));
        const int32_t at = ChartFindDocumentBlock(picture);
        // The block begins right behind the picture, at byte 11 for the odd one, without a gap.
        ASSERT_EQ(pictureSize, at);
        const std::vector<uint8_t> b(*picture + at, *picture + TbHandleGetSize(picture));
        EXPECT_EQ(0u, b.size() % 2);
        EXPECT_EQ(int32_t(b.size()), At<int32_t>(b, 8)) << "the length counts the pad byte";
        EXPECT_EQ(9, At<int32_t>(b, 4));
        EXPECT_EQ(64, At<int32_t>(b, 12)) << "the settings follow the header";
        // A new document each time, so the count of 1 below comes from this block alone.
        const int32_t e = NewDocument();
        ASSERT_EQ(0, ChartReadDocumentBlock(picture, at, Doc(e), true));
        EXPECT_EQ(1, ChartHandleListCount(ChartHandleOf(Doc(e).objects)));
        ChartStripDocumentBlock(picture);
        EXPECT_EQ(pictureSize, TbHandleGetSize(picture)) << "only the picture is left";
        ChartDisposeHandle(picture);
    }
    // A block with a version of 10 or 6 is refused.
    Handle picture = ChartNewHandle(0);
    // The picture is empty, so the block starts at byte 0 and its version is at byte 4, which the
    // loop overwrites in place.
    ASSERT_EQ(0, ChartAppendDocumentBlock(Doc(d), true, nullptr, picture));
    for (const auto& [version, code] : { std::pair { 10, kChartErrVersionTooNew }, std::pair { 6, kChartErrVersionTooOld } }) {
        std::memcpy(*picture + 4, &version, 4);
        EXPECT_EQ(code, ChartReadDocumentBlock(picture, 0, Doc(d), true));
    }
    ChartDisposeHandle(picture);
}

TEST_F(ChartDocumentFileTest, TheFileIsReplacedWholeOrNotAtAll)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "Chart.ctdc").string();
    const int32_t d = Furnished();
    ASSERT_EQ(0, ChartWriteDocumentFile(Doc(d), path));
    const std::vector<uint8_t> saved = testsupport::ReadFileBytes(path);
    EXPECT_EQ("", testsupport::ByteDiff(Bytes(d), saved));
    uint32_t type = 0, creator = 0;
    ASSERT_EQ(0, HostReadAfpInfo(path, type, creator));
    EXPECT_EQ(kChartDocMagic, type);
    EXPECT_EQ(kChartDocCreator, creator);

    // A save that cannot be written whole (the file size is limited) fails and leaves
    // the old file as it was.
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        // Added in the child process, so the parent's document keeps the object count that is
        // compared at the end. It also makes the failed save differ from the saved file.
        Make(60, { I32(d), Real(300), Real(300), Real(400), Real(400), Real(0) });
        // By default this signal ends the process. Ignored, it lets the write past the limit fail
        // with an error that the save can return.
        signal(SIGXFSZ, SIG_IGN);
        // 512 bytes is less than even an empty document's 786, so the save is certain to hit the
        // limit.
        const rlimit limit { 512, 512 };
        setrlimit(RLIMIT_FSIZE, &limit);
        // The code travels back as a report because the parent cannot see the child's variables.
        testsupport::ChildReport("code", int64_t(ChartWriteDocumentFile(Doc(d), path)));
    });
    EXPECT_NE(0, out.Int("code"));
    EXPECT_EQ(saved, testsupport::ReadFileBytes(path));
    const int32_t e = NewDocument();
    // The old file must also still read, with as many objects as the document it was saved from.
    EXPECT_EQ(0, ChartReadDocumentFile(Doc(e), path));
    EXPECT_EQ(ChartHandleListCount(ChartHandleOf(Doc(d).objects)), ChartHandleListCount(ChartHandleOf(Doc(e).objects)));
}

} // namespace
