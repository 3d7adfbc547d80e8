// Label layouts and their files: the chunks a label file holds and their sizes, the
// round trip of version 67, files of versions 6 and 65 and of the other byte order
// made by hand, damaged and refused files that leave the layout as it was, the older
// label setup, units, the label size, the placement of labels on the pages, and the
// editor's undo, arrow moves, element limit, and loading and saving through its file
// dialogs.
#include "data/print/LabelEditor.h"
#include "data/print/LabelLayout.h"
#include "data/print/LabelPrinting.h"

#include "framework/files/VIFFFile.h"
#include "host/DialogProvider.h"
#include "storage/ByteSwapTemplates.h"
#include "tests/framework/files/StreamTestSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- files made by hand, in either byte order

struct Writer {
    // Byte order of the values W, L and Id append: true puts the high byte first. The bytes come
    // from shifts, so the output is the same on any host.
    bool big = false;
    // The bytes written so far. Helpers append to it directly when the data, such as text or a
    // print record, needs no reordering.
    Bytes b;
    // Casting to unsigned first keeps the bit pattern of negative values, so -4 goes out as 0xFFFC
    // and the right shift brings in zeros.
    void W(int16_t v)
    {
        const uint16_t u = uint16_t(v);
        if (big) {
            b.push_back(uint8_t(u >> 8));
            b.push_back(uint8_t(u));
        } else {
            b.push_back(uint8_t(u));
            b.push_back(uint8_t(u >> 8));
        }
    }
    void L(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        // With big set the shifts run 24, 16, 8, 0, otherwise 0, 8, 16, 24; the cast to uint8_t
        // keeps the lowest byte of each result.
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(big ? u >> (24 - 8 * i) : u >> (8 * i)));
    }
    void Id(const char* id)
    {
        // Ids are written as 32-bit values in the writer's order.
        const uint32_t v = uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 | uint32_t(uint8_t(id[2])) << 8 |
            uint8_t(id[3]);
        // Going through L means that an id is reversed in a little-endian file: "FORM" lies there
        // as the bytes M, R, O, F. IdAt undoes this when it reads the value in host order.
        L(int32_t(v));
    }
    // Writes a length byte, the characters and zeros up to a field of exactly `size` bytes. The
    // string may have at most size - 1 characters, since the unsigned padding count would wrap
    // round otherwise; "Before" in a field of 42 gets 35 zeros.
    void P(const std::string& s, size_t size)
    {
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        b.insert(b.end(), size - 1 - s.size(), 0);
    }
    void Fill(size_t n, uint8_t v = 0) { b.insert(b.end(), n, v); }
};

// A chunk: id, size, data, pad.
void Chunk(Writer& out, const char* id, const Bytes& data)
{
    out.Id(id);
    // The size written is that of the data alone, without the pad byte. A reader has to add the
    // pad itself: 151 bytes of data are stored as 151 but take up 152.
    out.L(int32_t(data.size()));
    out.b.insert(out.b.end(), data.begin(), data.end());
    if (data.size() & 1)
        out.b.push_back(0);
}

// Builds a whole label file in memory. The body starts with the type "ETI9" and is then wrapped as
// the data of one outer "FORM" chunk, so the outer size counts the type and the inner chunks with
// their headers and pads.
Bytes Form(bool big, const std::vector<std::pair<std::string, Bytes>>& chunks)
{
    Writer body { big, {} };
    body.Id("ETI9");
    for (const auto& [id, data] : chunks)
        Chunk(body, id.c_str(), data);
    Writer file { big, {} };
    Chunk(file, "FORM", body.b);
    return file.b;
}

// The four bytes of a 'Desc': version, then element count. The count is free of what the file
// really holds, which lets the tests claim more elements than there are.
Bytes Desc(bool big, int16_t version, int16_t count)
{
    Writer w { big, {} };
    w.W(version);
    w.W(count);
    return w.b;
}

// A valid print record of the default printer with `copies` copies.
Bytes ValidRecord(int16_t copies)
{
    Handle h = TbHandleNewZeroed(kPrintRecordSize);
    // EXPECT is used because an ASSERT can't leave a function that returns a value.
    EXPECT_TRUE(TbPrintRecordReset(h));
    PrintRecordSet16(*h, kPrintCopies, copies);
    // The bytes are copied out before the handle is disposed of, as they belong to the handle's
    // block.
    Bytes b(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + kPrintRecordSize);
    TbHandleDispose(h);
    return b;
}

// A 'Bloc' of 490 bytes (610 with the print record of the older versions): rows 5,
// columns 3, start 2, the method "Before".
Bytes Bloc(bool big, bool withPrintRecord)
{
    Writer w { big, {} };
    // Seven rectangles, 56 bytes, with different numbers in each: 1 to 4 in the first, 11 to 14 in
    // the second, 61 to 64 in the last. With the four option bytes behind them the words start at
    // offset 60.
    for (int r = 0; r < 7; ++r)
        for (int16_t v : { 1, 2, 3, 4 })
            w.W(int16_t(v + r * 10));
    w.Fill(1, 0);  // size mode
    w.Fill(1, 0);  // orientation
    w.Fill(1, 1);  // down first
    w.Fill(1, 0);
    // Sixteen words from offset 60 to 92. The seventh, at 72, is the 5 read as rows, and the
    // eighth the 3 read as columns. The three names of 42 bytes follow, which puts "Before" at 92
    // + 84 = 176.
    for (int16_t v : { 4, 7, 8, 200, 100, 2, 5, 3, 10, 11, 12, 13, 4, 6, 2, -1 })
        w.W(v);
    w.P("", 42);
    w.P("", 42);
    w.P("Before", 42);
    // The older form has the 120-byte record between the names and the four long values, so
    // everything behind it moves from offset 218 to 338. Seven copies serve as the mark that the
    // test looks for after reading.
    if (withPrintRecord) {
        const Bytes record = ValidRecord(7);
        w.b.insert(w.b.end(), record.begin(), record.end());
    }
    for (int32_t v : { 11, 12, 13, 14 })
        w.L(v);
    // A file name in a field of 256 bytes closes the block: 218 + 16 + 256 = 490 bytes without the
    // print record.
    w.P("Old.7QET", 256);
    return w.b;
}

// An 'Elem' of version 65 or 67 (151 bytes) or 6 (423, with its text and up to five
// pairs inline).
Bytes Elem(bool big, int16_t version, int16_t kind, TbRect r, const std::string& inlineText = "",
    std::vector<std::pair<int16_t, int16_t>> pairs = {})
{
    // Sizes add up to 8 for the rectangle, 16 filler, 1 style byte, then 2 for a text length or
    // 256 for the text itself, 84 for two names, 22 for eleven words, 2 or 20 for the fields and
    // 16 for the long values: 151 or 423.
    Writer w { big, {} };
    for (int16_t v : { r.top, r.left, r.bottom, r.right })
        w.W(v);
    w.Fill(16, 0xFF);
    w.Fill(1, 1);  // bold
    // Version 6 carries the text in the element. The later versions keep just its length here, and
    // the characters stand in a 'TEXT' chunk ahead of the element, so caller and length must
    // agree.
    if (version == 6)
        w.P(inlineText, 256);
    else
        w.W(int16_t(inlineText.size()));
    w.P("", 42);
    w.P("Helvetica", 42);
    // The sixth word is the font size, 12, and the eighth the kind. In the later versions these
    // words start at offset 111, so the kind is at 111 + 14 = 125.
    for (int16_t v : { int16_t(1), int16_t(1), int16_t(0), int16_t(0), int16_t(0), int16_t(12), int16_t(0), kind, int16_t(271), int16_t(-1), int16_t(0) })
        w.W(v);
    if (version == 6) {
        // Version 6 has five fixed places of four bytes each. Places without a pair are written as
        // 0, 0, and the reading test expects them to be left out of the element's fields; pairs
        // beyond the fifth are not written.
        for (int i = 0; i < 5; ++i) {
            w.W(i < int(pairs.size()) ? pairs[size_t(i)].first : int16_t(0));
            w.W(i < int(pairs.size()) ? pairs[size_t(i)].second : int16_t(0));
        }
    } else {
        // Just the number of pairs, at offset 133; the pairs themselves belong in an 'FFTS' chunk
        // before the element, made by Pairs.
        w.W(int16_t(pairs.size()));
    }
    for (int32_t v : { 1, 2, 3, 4 })
        w.L(v);
    return w.b;
}

// The data of an 'FFTS' chunk, four bytes a pair with no count in front. The number of pairs is in
// the element that follows.
Bytes Pairs(bool big, std::vector<std::pair<int16_t, int16_t>> pairs)
{
    Writer w { big, {} };
    for (auto [t, f] : pairs) {
        w.W(t);
        w.W(f);
    }
    return w.b;
}

// The characters alone, with neither a length byte nor an ending zero, as a 'TEXT' chunk holds
// them. It also serves to make files that are no label files.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Fixture for the tests here. It sets up the memory manager that handles need, the byte-order
// templates, and an empty dialog script.
class Labels : public WithMemoryMgr {
protected:
    void SetUp() override
    {
        // The base comes first here and last in TearDown, so the memory manager is there for as
        // long as the templates and the layouts are in use.
        WithMemoryMgr::SetUp();
        // A failed ASSERT in SetUp makes the framework skip the test body, so a missing template
        // file is reported once here and not as a string of read errors.
        ASSERT_EQ(LoadByteSwapTemplatesFrom((testsupport::ShareDir() / "7Q Extensions" / "ByteSwap.txt").string()), noErr)
            << "the shipped byte-order templates";
        DialogScript().Reset();
    }
    void TearDown() override
    {
        DialogScript().Reset();
        // Clears the current layout, which is held outside the fixture, so that the next test
        // doesn't start with one from this test.
        SetCurrentLabelLayout(nullptr);
        UnloadByteSwapTemplates();
        WithMemoryMgr::TearDown();
    }
    // The bytes of a layout's label file.
    Bytes Written(const LabelLayout& l)
    {
        // Writes the layout through LabelLayoutToHandle and copies the result. A null handle is
        // recorded as a failure and gives empty bytes, so callers that look at offsets check the
        // size first.
        Handle h = Track(LabelLayoutToHandle(l));
        EXPECT_NE(h, nullptr);
        return h ? Bytes(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h)) : Bytes();
    }
    // Passes on the reader's error code: 0 means the layout was read, anything else that the bytes
    // were refused.
    int32_t Read(const Bytes& bytes, LabelLayout& l) { return LabelLayoutFromHandle(HandleOf(bytes), l); }

    // A layout with a text element and a two-field line.
    static LabelLayout Sample()
    {
        // Starts from a new layout and then changes what the tests compare. Its 4 rows, 3 columns
        // and two elements differ from the defaults of 7, 2 and none, so a value that was lost in
        // the file or reset by a failed read shows up.
        LabelLayout l = *NewLabelLayout();
        l.rows = 4;
        l.columns = 3;
        l.fillOrder = 1;
        l.labelMethod = "Each label";
        l.outputFormName = "";
        l.reserved = { 5, 6, 7, 8 };
        std::memset(l.printRecord.bytes, 0x33, kPrintRecordSize);
        // Copied from the template element, which supplies the font and the other settings not
        // given here. Rectangles list top, left, bottom, right, so this one has its left edge at
        // 100 and its top at 90.
        LabelElement text = l.templ;
        text.kind = kLabelText;
        text.rect = TbRect { 90, 100, 110, 300 };
        text.text = "Dear reader";
        LabelElement line = l.templ;
        line.kind = kLabelFieldLine;
        line.rect = TbRect { 120, 80, 140, 200 };
        // Two pairs give an 'FFTS' chunk of 8 bytes. The negative second number starts a new line
        // and has to come back with its sign.
        line.fields = { { 1, 2 }, { 1, -3 } };
        line.displayFormat = "###";
        l.elements = { text, line };
        return l;
    }

    // Holds the files that the tests for the load and save dialogs write and read.
    testsupport::TempDir dir_;
};

// Reads in the host's byte order, so it suits files from LabelLayoutToHandle and not those made
// with big set. The memcpy allows odd offsets, which do occur: the text length lies 25 bytes into
// an element.
int32_t Int32(const Bytes& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
int16_t Int16(const Bytes& b, size_t at)
{
    int16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
std::string IdAt(const Bytes& b, size_t at)
{
    // Takes the id apart from the high byte down, the reverse of how Writer::Id packs it, so the
    // letters come out in reading order.
    const uint32_t v = uint32_t(Int32(b, at));
    return { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
}

// ---- the file

TEST_F(Labels, TheFileHoldsItsChunksInOrderWithTheirSizesAndStoredOffsets)
{
    const Bytes file = Written(Sample());
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(IdAt(file, 0), "FORM");
    // The outer size leaves out the eight bytes of its own header.
    EXPECT_EQ(size_t(Int32(file, 4)), file.size() - 8);
    EXPECT_EQ(IdAt(file, 8), "ETI9");
    std::vector<std::pair<std::string, int32_t>> chunks;
    std::vector<size_t> at;
    // Walks the chunks from behind the type at 8. Each step is header, data and a pad byte for an
    // odd size: the 'TEXT' of 11 bytes moves p by 8 + 11 + 1 = 20. `at` gets the start of each
    // chunk's data, in the same order as `chunks`.
    for (size_t p = 12; p + 8 <= file.size();) {
        chunks.emplace_back(IdAt(file, p), Int32(file, p + 4));
        at.push_back(p + 8);
        p += 8 + size_t(Int32(file, p + 4)) + (Int32(file, p + 4) & 1);
    }
    // The text comes right before the element that owns it, and so do the field pairs. The text
    // element has no 'FFTS' and the field line no 'TEXT'. The comparison is an ASSERT because the
    // offsets below index `at` by this order.
    const std::vector<std::pair<std::string, int32_t>> expected {
        { "Desc", 4 }, { "Bloc", 490 }, { "PRNT", 120 }, { "TEXT", 11 }, { "Elem", 151 }, { "FFTS", 8 }, { "Elem", 151 },
    };
    ASSERT_EQ(chunks, expected);
    EXPECT_EQ(Int16(file, at[0]), 67) << "the version";
    EXPECT_EQ(Int16(file, at[0] + 2), 2) << "the element count";
    EXPECT_EQ(Int16(file, at[1] + 60 + 12), 4) << "rows, the seventh word after the options";
    EXPECT_EQ(file[at[1] + 176], 10) << "the method's name at 176";
    // The rectangle is stored moved by -70 across and -18 down.
    EXPECT_EQ(Int16(file, at[4]), 90 - 18);
    // Left 100 is stored as 30 and right 300 as 230, so the width of 200 is unchanged by the move.
    EXPECT_EQ(Int16(file, at[4] + 2), 100 - 70);
    EXPECT_EQ(Int16(file, at[4] + 6), 300 - 70);
    EXPECT_EQ(Int16(file, at[4] + 25), 11) << "the text length";
    EXPECT_EQ(Int16(file, at[5] + 6), -3) << "a field that starts a line keeps its negative number";
    EXPECT_EQ(Int16(file, at[6] + 111 + 7 * 2), kLabelFieldLine) << "the kind";
    EXPECT_EQ(Int16(file, at[6] + 111 + 11 * 2), 2) << "the field count";
}

TEST_F(Labels, AVersion67FileReadsBackAsItWasWritten)
{
    const LabelLayout sample = Sample();
    LabelLayout read = *NewLabelLayout();
    ASSERT_EQ(Read(Written(sample), read), 0);
    ASSERT_EQ(read.ElementCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // The sides must match the unmoved sample, so the reader has to add back the 70 and 18
        // that the writer took off. Comparing vectors makes a failure print all four numbers.
        const TbRect a = sample.elements[size_t(i)].rect, b = read.elements[size_t(i)].rect;
        EXPECT_EQ(std::vector<int16_t>({ a.top, a.left, a.bottom, a.right }), std::vector<int16_t>({ b.top, b.left, b.bottom, b.right }));
    }
    EXPECT_EQ(read.elements[0].text, "Dear reader");
    EXPECT_EQ(read.elements[1].fields, sample.elements[1].fields);
    EXPECT_EQ(read.elements[1].displayFormat, "###");
    EXPECT_EQ(read.rows, 4);
    EXPECT_EQ(read.columns, 3);
    EXPECT_EQ(read.fillOrder, 1);
    EXPECT_EQ(read.labelMethod, "Each label");
    EXPECT_EQ(read.reserved, sample.reserved);
    EXPECT_EQ(read.tool, 1);
    EXPECT_EQ(read.editorA, -1);
}

// Files of the three versions made by hand, in both byte orders.
TEST_F(Labels, OlderVersionsAndTheOtherByteOrderAreRead)
{
    struct Case {
        const char* what;
        bool big;
        int16_t version;
        int16_t left, top;  // where an element stored at (50, 20) lands
    } cases[] = {
        { "version 67", false, 67, 50 + 70, 20 + 18 },
        { "version 67, big-endian", true, 67, 50 + 70, 20 + 18 },
        { "version 65 keeps the place", true, 65, 50, 20 },
        { "version 6 moves by 45 across", true, 6, 50 + 45, 20 },
    };
    // Each case holds the same two elements, a text and a field line, laid out in the way of its
    // version, so the checks at the end are common to all of them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TbRect stored { 20, 50, 40, 150 };
        // Versions below 67 have their print record inside the 'Bloc', so that block is 610 bytes
        // long for them and 490 for version 67.
        std::vector<std::pair<std::string, Bytes>> chunks { { "Desc", Desc(c.big, c.version, 2) },
            { "Bloc", Bloc(c.big, c.version < 67) } };
        if (c.version == 6) {
            chunks.push_back({ "Elem", Elem(c.big, 6, kLabelText, stored, "Inline text") });
            chunks.push_back({ "Elem", Elem(c.big, 6, kLabelFieldLine, stored, "", { { 1, 2 }, { 1, -4 } }) });
        } else {
            // The order matters: 'TEXT' and 'FFTS' each stand directly before the element they
            // belong to, as in the files the layout writes itself.
            chunks.push_back({ "TEXT", Text("Inline text") });
            chunks.push_back({ "Elem", Elem(c.big, c.version, kLabelText, stored, "Inline text") });
            chunks.push_back({ "FFTS", Pairs(c.big, { { 1, 2 }, { 1, -4 } }) });
            chunks.push_back({ "Elem", Elem(c.big, c.version, kLabelFieldLine, stored, "", { { 1, 2 }, { 1, -4 } }) });
        }
        LabelLayout l = *NewLabelLayout();
        ASSERT_EQ(Read(Form(c.big, chunks), l), 0);
        ASSERT_EQ(l.ElementCount(), 2);
        EXPECT_EQ(l.elements[0].rect.left, c.left);
        EXPECT_EQ(l.elements[0].rect.top, c.top);
        // The stored right edge is 150, 100 past the left, so this checks that both edges move by
        // the same amount.
        EXPECT_EQ(l.elements[0].rect.right, c.left + 100);
        EXPECT_EQ(l.elements[0].text, "Inline text");
        EXPECT_EQ(l.elements[0].fontSize, 12);
        EXPECT_EQ(l.elements[1].fields, (std::vector<std::pair<int16_t, int16_t>> { { 1, 2 }, { 1, -4 } }));
        EXPECT_EQ(l.rows, 5);
        EXPECT_EQ(l.columns, 3);
        EXPECT_EQ(l.startPosition, 2);
        EXPECT_EQ(l.labelMethod, "Before");
        EXPECT_EQ(l.reserved, (std::array<int32_t, 4> { 11, 12, 13, 14 }));
        if (c.version < 67) {
            EXPECT_EQ(PrintRecordGet16(l.printRecord.bytes, kPrintCopies), 7) << "the print record kept in the older 'Bloc'";
        }
    }
}

// Damaged and refused files: an error, and the layout as it was.
TEST_F(Labels, ADamagedOrRefusedFileLeavesTheLayoutAsItWas)
{
    const TbRect r { 20, 50, 40, 150 };
    // Makes n rectangle elements, which need neither 'TEXT' nor 'FFTS', so nothing but the fault
    // under test can make the file fail.
    auto elements = [&](int n) {
        std::vector<std::pair<std::string, Bytes>> out;
        for (int i = 0; i < n; ++i)
            out.push_back({ "Elem", Elem(false, 67, kLabelRectangle, r) });
        return out;
    };
    // Builds a little-endian file from its parts. `count` is passed apart from the elements so
    // that the two can disagree.
    auto file = [&](int16_t version, int16_t count, Bytes bloc, std::vector<std::pair<std::string, Bytes>> rest) {
        std::vector<std::pair<std::string, Bytes>> chunks { { "Desc", Desc(false, version, count) }, { "Bloc", bloc } };
        chunks.insert(chunks.end(), rest.begin(), rest.end());
        return Form(false, chunks);
    };
    Bytes shortBloc = Bloc(false, false);
    // The chunk made from this gives its size correctly as 489, and has a pad. The chunks can be
    // walked without trouble, and it's the length of the block that must be refused.
    shortBloc.pop_back();
    Bytes truncated = file(67, 2, Bloc(false, false), elements(2));
    // The last element takes up 160 bytes with header and pad. Losing 40 leaves its header whole
    // but ends the bytes inside its data, while its size and the outer size still claim the full
    // length.
    truncated.resize(truncated.size() - 40);
    Bytes shortElem = Elem(false, 67, kLabelRectangle, r);
    shortElem.pop_back();
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        { "a count of 500", file(67, 500, Bloc(false, false), elements(2)) },
        { "an unknown version", file(66, 2, Bloc(false, false), elements(2)) },
        { "a 'Bloc' one byte short", file(67, 2, shortBloc, elements(2)) },
        { "an 'Elem' one byte short", file(67, 1, Bloc(false, false), { { "Elem", shortElem } }) },
        { "fewer elements than the count", file(67, 3, Bloc(false, false), elements(2)) },
        { "a file cut short", truncated },
        { "no 'Desc'", Form(false, { { "Bloc", Bloc(false, false) } }) },
        { "not a chunk file", Text("Hello, this is not a label file at all.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh sample for each case. Its 4 rows and "Each label" differ from the 5 rows and
        // "Before" of the 'Bloc' in most of these files, so a reader that changed the layout
        // before finding the error would be caught.
        LabelLayout l = Sample();
        EXPECT_NE(Read(c.bytes, l), 0);
        EXPECT_EQ(l.ElementCount(), 2);
        EXPECT_EQ(l.rows, 4);
        EXPECT_EQ(l.labelMethod, "Each label");
    }
}

TEST_F(Labels, OnlyAWholePrintRecordOfAFileWithElementsIsTaken)
{
    const TbRect r { 20, 50, 40, 150 };
    // One byte short of the 120 of a whole record. Unlike a short 'Bloc' or 'Elem' this doesn't
    // make the read fail; the record is passed over.
    Bytes cut = ValidRecord(3);
    cut.pop_back();
    struct Case {
        const char* what;
        int16_t count;
        Bytes prnt;  // empty: no 'PRNT'
        int16_t copies;
    } cases[] = {
        { "a whole print record", 1, ValidRecord(3), 3 },
        { "none: the previous stays", 1, {}, 5 },
        { "119 bytes: the previous stays", 1, cut, 5 },
        { "no elements: read up to 'Bloc' only", 0, ValidRecord(3), 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, Bytes>> chunks { { "Desc", Desc(false, 67, c.count) },
            { "Bloc", Bloc(false, false) } };
        // The record stands between 'Bloc' and the first element, the place the writer gives it.
        if (!c.prnt.empty())
            chunks.push_back({ "PRNT", c.prnt });
        for (int i = 0; i < c.count; ++i)
            chunks.push_back({ "Elem", Elem(false, 67, kLabelOval, r) });
        LabelLayout l = Sample();
        // Five copies mark the record that was in the layout before, against three in the file, so
        // the number of copies tells which of the two is there after the read.
        const Bytes previous = ValidRecord(5);
        std::memcpy(l.printRecord.bytes, previous.data(), kPrintRecordSize);
        ASSERT_EQ(Read(Form(false, chunks), l), 0);
        // With a count of 0 the read succeeds as well and the sample's two elements are gone,
        // although the file's print record is not taken.
        EXPECT_EQ(l.ElementCount(), c.count);
        EXPECT_EQ(PrintRecordGet16(l.printRecord.bytes, kPrintCopies), c.copies);
        EXPECT_EQ(l.rows, 5) << "the 'Bloc' is read";
    }
}

// ---- the model

TEST_F(Labels, ANewLayoutHasTheDefaultGrid)
{
    // These numbers are the base for the other tests: ones that set just a few members rely on the
    // rest being as here.
    const std::unique_ptr<LabelLayout> l = NewLabelLayout();
    EXPECT_EQ(l->rows, 7);
    EXPECT_EQ(l->columns, 2);
    EXPECT_EQ(l->labelWidth, 255);
    EXPECT_EQ(l->labelHeight, 113);
    EXPECT_EQ(l->startPosition, 1);
    EXPECT_EQ(l->labelsPerRecord, 1);
    EXPECT_EQ(l->outputForm, -1);
    EXPECT_EQ(l->reserved, (std::array<int32_t, 4> { 1, 2, 3, 4 }));
    EXPECT_EQ(l->templ.fontSize, 9);
    EXPECT_EQ(l->templ.justification, 2);
    EXPECT_EQ(l->ElementCount(), 0);
}

TEST_F(Labels, UnitsConvertBothWays)
{
    struct Case {
        double points;
        int16_t unit;
        // One of unit 4 and 2.54 of unit 3 both make 72 points. By that measure 100 points would
        // be 3.5278 of unit 3, yet 3.52 is expected within 1e-9, so a conversion by the exact
        // factor would fail.
        double inUnit;
    } from[] = { { 10, 2, 3.5 }, { 72, 4, 1.0 }, { 100, 3, 3.52 }, { 36, 1, 36 } };
    for (const Case& c : from)
        EXPECT_NEAR(PointsToUnit(c.points, c.unit), c.inUnit, 1e-9) << c.points << " in unit " << c.unit;
    EXPECT_EQ(UnitToPoints(1, 4), 72);
    EXPECT_EQ(UnitToPoints(10, 2), 28);
    EXPECT_EQ(UnitToPoints(2.54, 3), 72);
    EXPECT_EQ(UnitToPoints(12.6, 1), 13) << "points are rounded";
    // The editor's unit is kept outside the layout and outlives the test, which is why it is set
    // back to 1 at the end.
    LabelEditorUnit() = 2;
    EXPECT_NEAR(PointsToUnit(10, -1), 3.5, 1e-9) << "-1: the editor's unit";
    LabelEditorUnit() = 1;
}

// The size is the page less margins and gaps, divided by the grid and cut to whole points. With
// gaps, the width is (600 - 10) / 2 = 295 and the height (840 - 6 * 12) / 7 = 109.7, so 109: there
// is one gap fewer than there are labels.
TEST_F(Labels, TheLabelSizeFollowsThePageMarginsGapsAndOrientation)
{
    struct Case {
        const char* what;
        uint8_t orientation;
        int16_t rows, columns, gapH, gapV, top, bottom, start;
        int16_t width, height, startAfter;
    } cases[] = {
        { "upright", 0, 7, 2, 0, 0, 0, 0, 1, 300, 120, 1 },
        { "gaps", 0, 7, 2, 10, 12, 0, 0, 1, 295, 109, 1 },
        { "margins", 0, 4, 3, 0, 0, 20, 20, 1, 200, 200, 1 },
        { "turned", 1, 5, 4, 0, 0, 0, 0, 1, 210, 120, 1 },
        { "start beyond the grid", 0, 2, 2, 0, 0, 0, 0, 9, 300, 420, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabelLayout l = *NewLabelLayout();
        // Top, left, bottom, right: 840 points high and 600 wide.
        l.paper = TbRect { 0, 0, 840, 600 };
        l.left = l.right = 0;
        l.top = c.top;
        l.bottom = c.bottom;
        l.orientation = c.orientation;
        l.rows = c.rows;
        l.columns = c.columns;
        l.gapH = c.gapH;
        l.gapV = c.gapV;
        l.startPosition = c.start;
        ComputeLabelSize(l);
        EXPECT_EQ(l.labelWidth, c.width);
        EXPECT_EQ(l.labelHeight, c.height);
        EXPECT_EQ(l.startPosition, c.startAfter);
    }
}

// The older setup as it lies in a file: big-endian, its print record first, then rows,
// columns, margins top, left, right, bottom and labels per record.
Bytes OldSetup(size_t size)
{
    Writer w { true, {} };
    w.Fill(kPrintRecordSize, 0x44);
    for (int16_t v : { 6, 3, 30, 20, 25, 35, 2 })
        w.W(v);
    // Pads to the length of the smaller form. The record and the seven words come to 134 bytes,
    // and the constant must not be below that, as the subtraction is unsigned.
    w.Fill(size_t(kOldestLabelSetupSize) - w.b.size(), 0);
    // The larger form is the smaller one with four more words, eight bytes, at its end.
    if (size == size_t(kOldLabelSetupSize))
        for (int16_t v : { 1, 9, 0, 1 })
            w.W(v);
    return w.b;
}

TEST_F(Labels, AnOlderSetupOfEitherSizeIsConverted)
{
    for (const size_t size : { size_t(kOldLabelSetupSize), size_t(kOldestLabelSetupSize) }) {
        SCOPED_TRACE(size);
        // Starting from the filled sample shows that a conversion replaces the whole layout: its
        // elements and its label method must be gone afterwards.
        LabelLayout l = Sample();
        ASSERT_TRUE(ReadOldLabelSetup(l, OldSetup(size)));
        EXPECT_EQ(l.rows, 6);
        EXPECT_EQ(l.columns, 3);
        EXPECT_EQ(l.top, 30);
        EXPECT_EQ(l.left, 20);
        EXPECT_EQ(l.right, 25);
        EXPECT_EQ(l.bottom, 35);
        EXPECT_EQ(l.labelsPerRecord, 2);
        EXPECT_EQ(l.printRecord.bytes[0], 0x44);
        EXPECT_EQ(l.ElementCount(), 0) << "the rest as a new layout";
        EXPECT_EQ(l.labelMethod, "");
    }
    LabelLayout l = Sample();
    Bytes odd = OldSetup(size_t(kOldLabelSetupSize));
    // One byte less than the larger form matches neither size. It is refused, and the sample's two
    // elements stay.
    odd.pop_back();
    EXPECT_FALSE(ReadOldLabelSetup(l, odd));
    EXPECT_EQ(l.ElementCount(), 2);
}

// ---- placement

TEST_F(Labels, TheStartPositionNamesTheFirstPlaceInTheFillOrder)
{
    // Start numbers, columns and rows count from 1. Across first with 2 columns, start 5 has 4
    // labels before it: column 4 % 2 + 1 = 1, row 4 / 2 + 1 = 3. Down first with 7 rows, start 9
    // gives column 8 / 7 + 1 = 2 and row 8 % 7 + 1 = 2. A start of 0 counts as 1.
    struct Case {
        uint8_t fillOrder;
        int16_t rows, columns, start, column, row;
    } cases[] = {
        { 0, 7, 2, 5, 1, 3 },
        { 1, 7, 2, 5, 1, 5 },
        { 1, 7, 2, 9, 2, 2 },
        { 0, 7, 2, 1, 1, 1 },
        { 0, 7, 2, 0, 1, 1 },
        { 0, 4, 3, 12, 3, 4 },
    };
    for (const Case& c : cases) {
        LabelLayout l = *NewLabelLayout();
        l.fillOrder = c.fillOrder;
        l.rows = c.rows;
        l.columns = c.columns;
        l.startPosition = c.start;
        const LabelSlot s = FirstLabelSlot(l);
        EXPECT_EQ(s.column, c.column) << "start " << c.start << " order " << int(c.fillOrder);
        EXPECT_EQ(s.row, c.row) << "start " << c.start << " order " << int(c.fillOrder);
    }
}

TEST_F(Labels, LabelsFillThePagesInOrderAndNoEmptyPageFollows)
{
    LabelLayout l = *NewLabelLayout();
    l.rows = 2;
    l.columns = 2;
    l.labelsPerRecord = 3;
    // Three labels per record with 2 columns, across first: the first record fills
    // row 1 and the first label of row 2.
    std::vector<PlacedLabel> plan = PlanLabels(l, 2, 0);
    ASSERT_EQ(plan.size(), 6u);
    // Takes `plan` by reference, so it describes the newest plan after each later assignment.
    // Records count from 0; pages, rows and columns from 1.
    auto at = [&](size_t i) { return std::vector<int32_t> { plan[i].record, plan[i].page, plan[i].slot.row, plan[i].slot.column }; };
    EXPECT_EQ(at(0), (std::vector<int32_t> { 0, 1, 1, 1 }));
    EXPECT_EQ(at(1), (std::vector<int32_t> { 0, 1, 1, 2 }));
    EXPECT_EQ(at(2), (std::vector<int32_t> { 0, 1, 2, 1 }));
    EXPECT_EQ(at(3), (std::vector<int32_t> { 1, 1, 2, 2 }));
    EXPECT_EQ(at(4), (std::vector<int32_t> { 1, 2, 1, 1 }));
    // Four records of one label end exactly at the end of the page: one page.
    l.labelsPerRecord = 1;
    // The four places of the page are used up exactly; counting on to the next page before another
    // label is due would give 2 here.
    plan = PlanLabels(l, 4, 0);
    EXPECT_EQ(plan.back().page, 1);
    // Down first from start 2: the second row of the first column, then column 2.
    l.fillOrder = 1;
    l.startPosition = 2;
    plan = PlanLabels(l, 3, 0);
    EXPECT_EQ(at(0), (std::vector<int32_t> { 0, 1, 2, 1 }));
    EXPECT_EQ(at(1), (std::vector<int32_t> { 1, 1, 1, 2 }));
    EXPECT_EQ(at(2), (std::vector<int32_t> { 2, 1, 2, 2 }));
    // Across first, the print record's last page ends the run at a full page unless
    // copies of the record remain.
    l.fillOrder = 0;
    l.startPosition = 1;
    // Nine records are on offer, but the last argument ends the run with page 1, which has four
    // places. The calls above pass 0 and are not cut off.
    EXPECT_EQ(PlanLabels(l, 9, 1).size(), 4u);
    // Page 1 ends with the first copy of the second record, page 2 with the second copy of the
    // third, and page 3 with the third copy of the fourth. That is the first page end that splits
    // no record, so 3 * 4 = 12 labels are placed.
    l.labelsPerRecord = 3;
    // With three copies the pages end inside a record until the third page ends
    // with the fourth record's last copy.
    EXPECT_EQ(PlanLabels(l, 9, 1).size(), 12u) << "the copies of a record go on past the last page";
}

TEST_F(Labels, RowsAreFittedAndElementsOutsideTheLabelAskForClipping)
{
    // The leftover after the fit is taken up a point per step: the last row's top.
    struct Fit {
        // The error is the area less rows times fitted height. At 707 the 7 points left over are
        // accepted and the height stays 100. At 750 the 50 left over are too many: the height
        // becomes 750 / 7, rounded to 107, with 750 - 749 = 1 over. At 650 it is rounded up to 93,
        // which is 1 too much.
        int16_t height, rows;
        int32_t area;
        int16_t fitted;
        int32_t error, lastTop;
    } fits[] = { { 100, 7, 700, 100, 0, 600 },  { 100, 7, 707, 100, 7, 606 }, { 100, 7, 750, 107, 1, 643 },
                 { 100, 7, 650, 93, -1, 557 }, { 50, 3, 151, 50, 1, 101 },   { 100, 7, 695, 100, -5, 595 } };
    for (const Fit& f : fits) {
        LabelLayout l = *NewLabelLayout();
        l.labelHeight = f.height;
        l.rows = f.rows;
        EXPECT_EQ(FitLabelRows(l, f.area), f.error) << f.area;
        EXPECT_EQ(l.labelHeight, f.fitted) << f.area;
        // A row's top is the heights above it plus one point of the error per row until the error
        // is used up: 6 * 100 + 6 = 606 for an error of 7, but 6 * 107 + 1 = 643 for an error of
        // 1. A negative error is taken off likewise, 600 - 5 = 595.
        EXPECT_EQ(LabelRowOffset(f.rows, l.labelHeight, f.error), f.lastTop) << f.area;
        EXPECT_EQ(LabelRowOffset(1, l.labelHeight, f.error), 0) << "the first row at the top";
    }
    LabelLayout l = *NewLabelLayout();
    // With the size below, the label reaches from 10 to 60 down and from 20 to 120 across, which
    // is just the rectangle of the first element.
    l.labelOrigin = TbRect { 10, 20, 10, 20 };
    l.labelWidth = 100;
    l.labelHeight = 50;
    LabelElement e = l.templ;
    e.rect = TbRect { 10, 20, 60, 120 };
    l.elements = { e };
    EXPECT_FALSE(MarkElementsInside(l)) << "touching the edges is inside";
    EXPECT_EQ(l.elements[0].inside, 1);
    // One point past the right edge. The layout holds its own copy of the first element, so that
    // one stays inside, and the result is true as soon as one element isn't.
    e.rect.right = 121;
    l.elements.push_back(e);
    EXPECT_TRUE(MarkElementsInside(l));
    EXPECT_EQ(l.elements[1].inside, 0);
}

// ---- the editor, driven by its events

class LabelEditorTest : public Labels {
protected:
    // The layout handed to the editor. The editor works on its own, reached through Layout(), so
    // tests can also check that this one is untouched.
    LabelLayout caller_ = *NewLabelLayout();
};

TEST_F(LabelEditorTest, UndoReturnsToTheStateBeforeAndASecondUndoComesBack)
{
    CLabelEditor editor(1, caller_);
    // The text is put into the object first, since DropText makes the new element from what stands
    // there. The point is given as v, h, so the element's left edge lands at 30.
    editor.SetText("v_Static_Text", "Hello");
    editor.DropText(TbPoint { 20, 30 });
    ASSERT_EQ(editor.Layout().ElementCount(), 1);
    editor.Select(0);
    ASSERT_TRUE(editor.Key(29, 0));  // right
    EXPECT_EQ(editor.Layout().elements[0].rect.left, 31);
    // Takes back the move alone; the element that was dropped before it stays.
    editor.Undo();
    ASSERT_EQ(editor.Layout().ElementCount(), 1);
    EXPECT_EQ(editor.Layout().elements[0].rect.left, 30) << "back before the move";
    // Undo exchanges the layout with the saved state, so calling it twice brings the change back
    // and doesn't step further into the past.
    editor.Undo();
    EXPECT_EQ(editor.Layout().elements[0].rect.left, 31) << "the second undo returns to the moved state";
    EXPECT_EQ(editor.Layout().elements[0].text, "Hello");
    EXPECT_EQ(caller_.ElementCount(), 0) << "the caller's layout changes only on acceptance";
}

TEST_F(LabelEditorTest, ArrowKeysMoveByOneOrTenPointsAndAMoveOutOfTheAreaBeeps)
{
    CLabelEditor editor(1, caller_);
    editor.SetAreaSize(200, 100);
    LabelElement e = caller_.templ;
    e.rect = TbRect { 5, 5, 25, 45 };
    // The element is put straight into the editor's layout and then selected, as the arrow keys
    // act on the selection.
    editor.Layout().elements = { e };
    editor.Select(0);
    struct Step {
        uint8_t key;
        uint16_t modifiers;
        int16_t top, left;
        // Whether this step should beep. The steps build on one another, so each position is the
        // one before plus its own move.
        bool beeps;
    } steps[] = {
        { 31, 0, 6, 5, false },
        { 29, kModifierShift, 6, 15, false },
        { 28, kModifierOption, 6, 5, false },
        { 30, 0, 5, 5, false },
        { 28, kModifierShift, 5, 5, true },   // 10 to the left would leave the area
        { 31, kModifierShift, 15, 5, false },
    };
    for (const Step& s : steps) {
        const uint32_t beeps = TbBeepCount();
        // The key counts as handled even when the move is refused; the refusal shows in the
        // unchanged position and the beep.
        EXPECT_TRUE(editor.Key(s.key, s.modifiers));
        EXPECT_EQ(editor.Layout().elements[0].rect.top, s.top) << int(s.key);
        EXPECT_EQ(editor.Layout().elements[0].rect.left, s.left) << int(s.key);
        EXPECT_EQ(TbBeepCount() != beeps, s.beeps) << int(s.key);
    }
}

TEST_F(LabelEditorTest, DuplicatingStopsWhereTheFileCanStillHoldTheLayout)
{
    CLabelEditor editor(1, caller_);
    LabelElement e = caller_.templ;
    e.rect = TbRect { 5, 5, 25, 45 };
    // Duplicating all 300 would make 600, more than the limit allows, so the copying has to stop
    // partway.
    editor.Layout().elements.assign(300, e);
    editor.Command(35);  // select all
    const uint32_t beeps = TbBeepCount();
    editor.Tool(16, 0);
    // The last count allowed is one below the limit. The round trip further down shows that a file
    // with this many elements is still accepted by the reader.
    EXPECT_EQ(editor.Layout().ElementCount(), kLabelElementLimit - 1);
    EXPECT_GT(TbBeepCount(), beeps);
    EXPECT_EQ(editor.Layout().elements.back().rect.left, 15) << "copies move by 10";
    LabelLayout read = *NewLabelLayout();
    EXPECT_EQ(Read(Written(editor.Layout()), read), 0) << "what the editor makes, the file keeps";
    EXPECT_EQ(read.ElementCount(), kLabelElementLimit - 1);
    // Holds if the key isn't handled or if the count stays below the limit, so a further duplicate
    // from the keyboard may not push the layout over it.
    EXPECT_FALSE(editor.Key('d', kModifierCommand) && editor.Layout().ElementCount() >= kLabelElementLimit);
}

TEST_F(LabelEditorTest, LoadingAnOlderSetupConvertsItAndSavingWritesVersion67)
{
    const std::string old = (dir_.path() / "Old setup").string();
    testsupport::WriteFileBytes(old, OldSetup(size_t(kOldLabelSetupSize)));
    const std::string saved = (dir_.path() / "New.7QET").string();
    // The target exists already with other contents, so the checks after saving also show that
    // they were replaced.
    testsupport::WriteFileBytes(saved, Text("the old contents"));
    CLabelEditor editor(1, caller_);
    // The answer is queued before the event because the dialog is asked for while the event is
    // handled.
    DialogScript().Push(DialogScriptStep::Open({ old }));
    editor.OnObjectEvent("b_LabelsLoad", 0);
    EXPECT_EQ(editor.Layout().rows, 6);
    EXPECT_EQ(editor.Layout().columns, 3);
    EXPECT_EQ(editor.GetText("v_Lab_Down"), "6") << "the objects are filled again";
    DialogScript().Push(DialogScriptStep::Save(saved));
    editor.OnObjectEvent("b_LabelsSave", 0);
    // Both queued answers were used, so the load and the save each went through a dialog.
    EXPECT_EQ(DialogScript().Pending(), 0u);
    const Bytes file = testsupport::ReadFileBytes(saved);
    ASSERT_GE(file.size(), 24u);
    EXPECT_EQ(IdAt(file, 8), "ETI9");
    // The outer header takes 8 bytes, the type 4 and the header of 'Desc' another 8, so the
    // version is the word at 20.
    EXPECT_EQ(Int16(file, 20), 67);
    LabelLayout read = *NewLabelLayout();
    ASSERT_EQ(ReadLabelFileFromPath(saved, read), 0);
    EXPECT_EQ(read.rows, 6);
    EXPECT_EQ(read.fileName, "New.7QET");
    // A damaged file is refused and the layout stays.
    testsupport::WriteFileBytes(old, Text("FORM but not really a label file"));
    DialogScript().Push(DialogScriptStep::Open({ old }));
    editor.OnObjectEvent("b_LabelsLoad", 0);
    EXPECT_EQ(editor.Layout().rows, 6);
}

TEST_F(LabelEditorTest, SteppersStayWithinOneToTwentyFiveAndRecomputeTheLabel)
{
    CLabelEditor editor(1, caller_);
    editor.Layout().paper = TbRect { 0, 0, 840, 600 };
    editor.Layout().top = editor.Layout().left = editor.Layout().bottom = editor.Layout().right = 0;
    // Setting the object's value changes nothing in the layout by itself; the event that follows
    // makes the editor take it over.
    editor.SetLong("b_AutoResize", 1);
    editor.OnObjectEvent("b_AutoResize", 0);
    // The layout was changed directly, so the objects are filled from it before a stepper is used.
    editor.FillObjects();
    editor.OnObjectEvent("b_Accross_Up", 0);
    EXPECT_EQ(editor.Layout().columns, 3);
    // Three columns on a page 600 wide, without margins, give 200. The label follows the stepper
    // because automatic sizing is on.
    EXPECT_EQ(editor.Layout().labelWidth, 200);
    editor.Layout().rows = 1;
    editor.FillObjects();
    const uint32_t beeps = TbBeepCount();
    // At one row the step down is refused with a beep and the layout keeps its row.
    editor.OnObjectEvent("b_Down_Down", 0);
    EXPECT_EQ(editor.Layout().rows, 1);
    EXPECT_GT(TbBeepCount(), beeps);
}

TEST_F(LabelEditorTest, APressInThePagePreviewChoosesTheStartPositionInTheFillOrder)
{
    CLabelEditor editor(1, caller_);
    LabelLayout& l = editor.Layout();
    l.paper = TbRect { 0, 0, 800, 600 };
    l.top = l.left = 0;
    l.columns = 3;
    l.rows = 4;
    l.labelWidth = 200;
    l.labelHeight = 200;
    l.gapH = l.gapV = 0;
    // The page drawn at half its size: the second label of the first row.
    const TbRect page { 10, 10, 410, 310 };
    struct Case {
        uint8_t fillOrder;
        // Points are v, h. { 20, 160 } lies 10 down and 150 across on the drawn page, so 20 and
        // 300 on the paper: row 1, column 2. { 260, 260 } becomes 500 and 500: row 3, column 3,
        // which is 2 * 3 + 3 = 9 across first and 2 * 4 + 3 = 11 down first.
        TbPoint at;
        int16_t start;
    } cases[] = {
        { 1, { 20, 160 }, 5 },   // down first: rows + 1
        { 0, { 20, 160 }, 2 },
        { 0, { 260, 260 }, 9 },  // row 3, column 3
        { 1, { 260, 260 }, 11 },
    };
    for (const Case& c : cases) {
        l.fillOrder = c.fillOrder;
        // Set back before each press, so that a press without effect can't pass on the result of
        // the case before.
        l.startPosition = 1;
        EXPECT_TRUE(editor.PreviewPress(c.at, page));
        EXPECT_EQ(l.startPosition, c.start) << int(c.fillOrder) << " " << c.at.h << "," << c.at.v;
    }
    l.startPosition = 3;
    EXPECT_FALSE(editor.PreviewPress(TbPoint { 420, 20 }, page)) << "below the page";
    EXPECT_EQ(l.startPosition, 3);
}

TEST_F(LabelEditorTest, ChoosingNoOutputFormShowsTheElementsAgain)
{
    CLabelEditor editor(1, caller_);
    editor.Layout().outputForm = 2;
    editor.Layout().outputFormName = "Form";
    editor.Layout().formPicture = { 0, 10, 0, 0, 0, 0, 0, 20, 0, 20 };
    // The choice is put into the object and then applied by the event. Choice 1 stands for no
    // form, and the number, the name and the picture of the form must all be cleared together.
    editor.SetLong("dd_LayoutLab", 1);
    editor.OnObjectEvent("dd_LayoutLab", 0);
    EXPECT_EQ(editor.Layout().outputForm, -1);
    EXPECT_EQ(editor.Layout().outputFormName, "");
    EXPECT_TRUE(editor.Layout().formPicture.empty()) << "the label shows its elements again";
}

} // namespace
