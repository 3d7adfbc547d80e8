/*
 * Checks how a list box column and its parts are stored as IFF chunks and as whole streams.
 * Expected bytes are built by hand with Body, wrapped by Chunk and Form, and compared with what
 * the classes write through Written; ReadBack feeds such bytes to a reader. Chunks must be
 * readable in both byte orders but are expected to be written in little-endian order. Further
 * tests cover chunks that end early, damaged lengths, and the complete stream of a column with its
 * header, binding, font, format and colours.
 */
#include "forms/listbox/VGridColumn.h"
#include "tests/forms/listbox/GridStreams.h"

#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VIFFFile.h"
#include "framework/files/VRecordStream.h"
#include "framework/text/TextCompare.h"
#include "language/runtime/LanguageProcess.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

VText Text(const std::u16string& s)
{
    VText t;
    t.FromUniChars(s.data(), 0, int32_t(s.size()));
    return t;
}

// A chunk body in one byte order.
struct Body {
    // Byte order of every number in the body, set once when the body is made.
    bool big;
    // The bytes so far; each call appends to them, so the order of a chain of calls is the order
    // of the fields in the chunk.
    Bytes b {};

    Body& U8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    // The cast to unsigned keeps the shifts well defined for negative values. 150 is written as 00
    // 96 in big-endian order and as 96 00 otherwise.
    Body& I16(int16_t v)
    {
        const uint16_t u = uint16_t(v);
        if (big)
            b.insert(b.end(), { uint8_t(u >> 8), uint8_t(u) });
        else
            b.insert(b.end(), { uint8_t(u), uint8_t(u >> 8) });
        return *this;
    }
    // 0x123456 becomes 00 12 34 56 in big-endian order and 56 34 12 00 in little-endian order.
    Body& I32(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        if (big)
            b.insert(b.end(), { uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u) });
        else
            b.insert(b.end(), { uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24) });
        return *this;
    }
    // A text is a four-byte count of its units, the units themselves and a closing zero unit that
    // the count leaves out. "Oui" takes 4 + 6 + 2 = 12 bytes with a count of 3. An empty text is
    // the count 0 alone, with no closing unit.
    Body& Text(const std::u16string& s)
    {
        I32(int32_t(s.size()));
        if (!s.empty()) {
            for (char16_t c : s)
                I16(int16_t(c));
            I16(0);
        }
        return *this;
    }
};

// A four-character id is stored like a 32-bit number, so "GVDT" appears as "TDVG" in a
// little-endian file.
Bytes Id(bool big, const char* id)
{
    Bytes b(id, id + 4);
    if (!big)
        std::reverse(b.begin(), b.end());
    return b;
}

// An odd body gets a zero byte after it so that the next chunk starts on an even offset. The size
// does not count this byte: a body of 5 bytes says 5 and takes 8 + 6 = 14 bytes in all.
Bytes Chunk(bool big, const char* id, const Bytes& data)
{
    Bytes out = Id(big, id);
    Body size { big };
    size.I32(int32_t(data.size()));
    out.insert(out.end(), size.b.begin(), size.b.end());
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0)
        out.push_back(0);
    return out;
}

// The form's data begins with its type, "TEST", followed by the one chunk. Its size therefore
// covers those 4 bytes and the chunk with its padding.
Bytes Form(bool big, const Bytes& chunk)
{
    Bytes data = Id(big, "TEST");
    data.insert(data.end(), chunk.begin(), chunk.end());
    return Chunk(big, "FORM", data);
}

// The chunk a writer puts into a form.
Bytes Written(const std::function<int32_t(IFFContext*)>& write)
{
    // The handle starts empty and grows as the stream writes to it.
    Handle h = TbHandleNew(0);
    RTPBStream* s = RTPBStreamOpenOnHandle(h, 0);
    IFFContext top, form;
    EXPECT_EQ(IFFOpenWrite(s, &top, kIFFSizeUnknown), 0);
    EXPECT_EQ(IFFStartGroup(&top, kIFFForm, kIFFSizeUnknown, MakeOSType('T', 'E', 'S', 'T'), &form), 0);
    EXPECT_EQ(write(&form), 0);
    // Both groups were opened with an unknown size, so the form has to be ended before its bytes
    // are complete.
    EXPECT_EQ(IFFEndGroup(&form), 0);
    // The stream's end, not the size of the handle, tells how many bytes were written. They are
    // copied out before the stream is released.
    Bytes all(*s->handle, *s->handle + s->end);
    RTPBStreamRelease(s);
    // Drops the form's id, size and type, 4 bytes each, so that the result can be compared
    // directly with a Chunk.
    return Bytes(all.begin() + 12, all.end());
}

// Reads the form's one chunk with the reader; the reader's answer.
int32_t ReadBack(const Bytes& chunk, bool big, const std::function<int32_t(IFFContext*)>& read)
{
    const Bytes file = Form(big, chunk);
    Handle h = TbHandleNew(int32_t(file.size()));
    std::memcpy(*h, file.data(), file.size());
    RTPBStream* s = RTPBStreamOpenOnHandle(h, 0);
    IFFContext top, form;
    // The reader is not told the byte order; it has to find it in the file's own first bytes.
    EXPECT_EQ(IFFOpenRead(s, &top, nullptr), 0);
    EXPECT_EQ(IFFGetChunkHeader(&top), int32_t(kIFFForm));
    EXPECT_EQ(IFFEnterGroup(&top, &form), 0);
    // A positive answer is a chunk id. The reader under test then starts at the first byte of that
    // chunk's body.
    EXPECT_GT(IFFGetChunkHeader(&form), 0);
    // The answer is passed on unchecked, because some tests expect an error here.
    const int32_t r = read(&form);
    RTPBStreamRelease(s);
    return r;
}

class GridColumnChunks : public ::testing::Test {
protected:
    // The tables have to exist before any test compares names or other text.
    void SetUp() override { BuildDefaultCompareTables(); }
    void TearDown() override
    {
        // Variables that a binding has touched are released first; the process state is reset only
        // after that, so no test inherits them.
        ReleaseLanguageGlobals();
        CurrentLanguageProcess() = LanguageProcessState {};
    }
};

// The bodies of the chunks, with every optional tail, in either order.
Bytes VarDataBody(bool big) { return Body { big }.Text(u"shared").U8(2).U8(7).b; }
// In order: style sheet 3, font number 20, size 14, style 5, alignment 2 and the text colour.
Bytes FontBody(bool big) { return Body { big }.I16(3).I16(20).I16(14).U8(5).U8(2).I32(0x123456).b; }
// The colour of the even rows comes first, then that of the odd rows.
Bytes ColorBody(bool big) { return Body { big }.I32(0x00FF00).I32(0x0000FF).b; }
// The text and number formats come first, then four single bytes for date, time, picture and
// boolean display, then the true, false and check-box texts. The last text may be absent in a
// stored chunk.
Bytes FormatBody(bool big)
{
    return Body { big }.Text(u"###").Text(u"0.00").U8(2).U8(3).U8(4).U8(2).Text(u"Oui").Text(u"Non").Text(u"Fait").b;
}
// The header variable is stored as "vSort" with scope 2, without the "<>" it was given. The
// required part ends with the picture position 2; the picture reference and the tip number 5 with
// the values after it are tails that a chunk may lack.
Bytes HeaderBody(bool big)
{
    return Body { big }
        .Text(u"Header1").Text(u"vSort").U8(2).Text(u"Name").U8(0).U8(2)
        .U8(1).Text(u"vPict").U8(1)
        .I16(5).I16(0).I16(0)
        .b;
}
// The part up to the enterable byte is required: name, visible, size 150, limits 20 and 300, not
// resizable, enterable. The tails follow: the entry filter, three list numbers, an event set
// preceded by its length of 8 bytes, method number 12 and the numeric display.
Bytes ColumnBody(bool big)
{
    return Body { big }
        .Text(u"Column1").U8(1).I16(150).I16(20).I16(300).U8(0).U8(1)
        .Text(u"&9").I16(4).I16(5).I16(6)
        .I32(8).I32(0x11).I32(int32_t(0x80000000u)).I16(12)
        .U8(2)
        .b;
}

// Fills each field that HeaderBody spells out. The prefix of "<>vSort" has to turn into scope 2,
// as no scope is given. The column passed in has to be the one that later receives the header
// through SetHeader.
VGridHeader* MakeHeader(VGridColumn* column)
{
    auto* h = new VGridHeader(column, u"Name");
    h->SetName(u"Header1");
    h->SetHeaderVariableName(Text(u"<>vSort"), kGridScopeNotGiven);
    h->SetPicturePosition(2);
    h->SetPictureReference(Text(u"vPict"));
    h->SetTipId(5);
    return h;
}

// Sets what ColumnBody lists, except the size, which the tests give separately.
void FillColumn(VGridColumn& c)
{
    c.SetName(u"Column1");
    c.minSize = 20;
    c.maxSize = 300;
    c.SetResizable(false);
    c.SetEntryFilter(u"&9");
    c.SetChoiceList(4);
    c.SetRequiredList(5);
    c.SetExcludedList(6);
    // The event set is two 32-bit words, one bit for each event: 0x11 holds bits 0 and 4, and the
    // top bit of the second word is event 32 + 31 = 63.
    c.SetEventSet(0x11, 0x80000000u);
    c.SetMethodNumber(12);
    c.SetNumericDisplay(2);
}

TEST_F(GridColumnChunks, EachChunkIsWrittenInTheWritersOrderAndReadFromEitherOrder)
{
    // Each case holds the same content three times: as hand-built bytes, as an object filled
    // through its own setters, and as an object filled by the reader. All of them have to end in
    // the same bytes.
    struct Case {
        const char* id;
        std::function<Bytes(bool)> body;
        std::function<int32_t(IFFContext*)> writeFilled;
        // Reads into a fresh object and writes that one again.
        std::function<int32_t(IFFContext*, Bytes*)> readThenWrite;
    } cases[] = {
        { "GVDT", VarDataBody,
          [](IFFContext* c) {
              // The name is given with its mark, while the expected body holds "shared" and scope
              // 2 apart.
              VGridVarData d(Text(u"<>shared"), kGridScopeNotGiven);
              d.SetDataType(7);
              return d.WriteChunk(c);
          },
          [](IFFContext* c, Bytes* again) {
              VGridVarData d;
              const int32_t r = d.ReadChunk(c);
              EXPECT_EQ(d.GetScope(), 2);
              *again = Written([&](IFFContext* w) { return d.WriteChunk(w); });
              return r;
          } },
        { "GFON", FontBody,
          [](IFFContext* c) {
              VGridFont f;
              f.styleSheet = 3, f.fontNumber = 20, f.size = 14, f.style = 5, f.alignment = 2, f.textColor = 0x123456;
              return f.WriteChunk(c);
          },
          [](IFFContext* c, Bytes* again) {
              VGridFont f;
              const int32_t r = f.ReadChunk(c);
              *again = Written([&](IFFContext* w) { return f.WriteChunk(w); });
              return r;
          } },
        { "GCLR", ColorBody, [](IFFContext* c) { return VGridColor(0x00FF00, 0x0000FF).WriteChunk(c); },
          [](IFFContext* c, Bytes* again) {
              VGridColor k;
              const int32_t r = k.ReadChunk(c);
              EXPECT_EQ(k.ColorOfRow(1), 0x0000FF) << "row 1 is odd";
              *again = Written([&](IFFContext* w) { return k.WriteChunk(w); });
              return r;
          } },
        { "GFOR", FormatBody,
          [](IFFContext* c) {
              VGridFormat f;
              f.textFormat = u"###", f.numberFormat = u"0.00";
              f.dateFormat = 2, f.timeFormat = 3, f.pictureFormat = 4, f.booleanDisplay = 2;
              f.trueText = u"Oui", f.falseText = u"Non", f.checkBoxTitle = u"Fait";
              return f.WriteChunk(c);
          },
          [](IFFContext* c, Bytes* again) {
              VGridFormat f;
              const int32_t r = f.ReadChunk(c);
              *again = Written([&](IFFContext* w) { return f.WriteChunk(w); });
              return r;
          } },
        { "GHDR", HeaderBody,
          [](IFFContext* c) {
              VGridColumn column;
              column.SetHeader(MakeHeader(&column));
              return column.GetHeader()->WriteChunk(c);
          },
          [](IFFContext* c, Bytes* again) {
              VGridColumn column;
              VGridHeader h(&column);
              // Reading replaces the header's contents, so its change count has to rise for anyone
              // who watches it.
              const int32_t before = h.GetChangeCount();
              const int32_t r = h.ReadChunk(c);
              EXPECT_GT(h.GetChangeCount(), before);
              *again = Written([&](IFFContext* w) { return h.WriteChunk(w); });
              return r;
          } },
        { "GCLM", ColumnBody,
          [](IFFContext* c) {
              VGridColumn column;
              FillColumn(column);
              // The size to store is an argument, not taken from the column, so 150 is written
              // although FillColumn sets no size.
              return column.WriteChunk(c, 150);
          },
          [](IFFContext* c, Bytes* again) {
              VGridColumn column;
              const int32_t r = column.ReadChunk(c);
              EXPECT_EQ(column.size, 150);
              // Bit 4 of the first word and bit 31 of the second: the two checks show that both
              // words arrived in their places.
              EXPECT_TRUE(column.IsEventEnabled(4));
              EXPECT_TRUE(column.IsEventEnabled(63));
              *again = Written([&](IFFContext* w) { return column.WriteChunk(w, column.size); });
              return r;
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The little-endian form is the reference for both orders. A big-endian chunk that is read
        // and written again also has to come out like this.
        const Bytes little = Chunk(false, c.id, c.body(false));
        // ByteDiff answers an empty text when the two sequences are equal.
        EXPECT_EQ(testsupport::ByteDiff(little, Written(c.writeFilled)), "");
        for (bool big : { false, true }) {
            Bytes again;
            // The object that was read is written again before it goes away, and those bytes are
            // compared below. A field that the reader drops or swaps shows up there even if no
            // check names it.
            EXPECT_EQ(ReadBack(Chunk(big, c.id, c.body(big)), big, [&](IFFContext* r) {
                return c.readThenWrite(r, &again);
            }), 0) << big;
            EXPECT_EQ(testsupport::ByteDiff(little, again), "") << big;
        }
    }
}

TEST_F(GridColumnChunks, ShortChunksKeepTheDefaultsOfTheirMissingTails)
{
    struct Case {
        const char* what;
        Bytes chunk;
        std::function<void(IFFContext*)> check;
    } cases[] = {
        { "GFOR without the check-box title",
          Chunk(false, "GFOR", Body { false }.Text(u"a").Text(u"").U8(1).U8(1).U8(1).U8(2).Text(u"T").Text(u"F").b),
          [](IFFContext* c) {
              // A missing tail is no error: the reader answers 0 and the field keeps the value it
              // had in a new object.
              VGridFormat f;
              EXPECT_EQ(f.ReadChunk(c), 0);
              EXPECT_EQ(f.booleanDisplay, 2);
              EXPECT_EQ(f.falseText, u"F");
              EXPECT_TRUE(f.checkBoxTitle.empty());
          } },
        { "GHDR with scope 0 and no tails",
          Chunk(false, "GHDR", Body { false }.Text(u"h").Text(u"v").U8(0).Text(u"t").U8(0).U8(2).b),
          [](IFFContext* c) {
              // A header can be read without a column to belong to.
              VGridHeader h(nullptr);
              EXPECT_EQ(h.ReadChunk(c), 0);
              // Neither 0 nor, in the next case, 10 is kept as a scope. Both become 1, the process
              // scope.
              EXPECT_EQ(h.GetHeaderVariableScope(), 1);
              EXPECT_EQ(h.GetPicturePosition(), 2);
              EXPECT_EQ(h.GetPictureSource(), 1);
              EXPECT_EQ(h.GetTipId(), 0);
          } },
        { "GHDR with scope 10",
          Chunk(false, "GHDR", Body { false }.Text(u"h").Text(u"v").U8(10).Text(u"t").U8(0).U8(1).b),
          [](IFFContext* c) {
              VGridHeader h(nullptr);
              EXPECT_EQ(h.ReadChunk(c), 0);
              EXPECT_EQ(h.GetHeaderVariableScope(), 1);
          } },
        { "GCLM ending after the enterable byte",
          Chunk(false, "GCLM", Body { false }.Text(u"c").U8(1).I16(90).I16(-1).I16(-1).U8(1).U8(0).b),
          [](IFFContext* c) {
              VGridColumn k;
              EXPECT_EQ(k.ReadChunk(c), 0);
              EXPECT_EQ(k.size, 90);
              EXPECT_FALSE(k.GetEnterable());
              EXPECT_TRUE(k.GetEntryFilter().empty());
              // -1 stands for a list that is not set, and is what the three list numbers hold when
              // the chunk ends before them.
              EXPECT_EQ(k.GetChoiceList(), -1);
              EXPECT_EQ(k.GetRequiredList(), -1);
              EXPECT_EQ(k.GetExcludedList(), -1);
              EXPECT_EQ(k.GetNumericDisplay(), 1);
          } },
        { "GCLM with a longer event set takes its first 8 bytes",
          Chunk(false, "GCLM", Body { false }.Text(u"c").U8(1).I16(90).I16(-1).I16(-1).U8(1).U8(1)
                                   .Text(u"").I16(-1).I16(-1).I16(-1)
                                   .I32(12).I32(0x10).I32(0).I32(-1).I16(77).b),
          [](IFFContext* c) {
              VGridColumn k;
              // The stored length is 12, of which the first 8 bytes fill the two words. The last 4
              // have to be skipped as well, otherwise the method number would be read from the -1
              // and not be 77.
              EXPECT_EQ(k.ReadChunk(c), 0);
              EXPECT_EQ(k.GetEventWord(0), 0x10u);
              EXPECT_EQ(k.GetEventWord(1), 0u);
              EXPECT_EQ(k.GetMethodNumber(), 77);
          } },
        { "GVDT with scope 0 and data type 9",
          Chunk(false, "GVDT", Body { false }.Text(u"$x").U8(0).U8(9).b),
          [](IFFContext* c) {
              VGridVarData d;
              EXPECT_EQ(d.ReadChunk(c), 0);
              // The stored scope decides and the "$" in the name is not looked at, so 0 becomes 1
              // and not the local scope.
              EXPECT_EQ(d.GetScope(), 1);
              // A data type above the known ones becomes 0, whereas a missing one, in the next
              // case, keeps the default 1.
              EXPECT_EQ(d.GetDataType(), 0);
          } },
        { "GVDT without a data type",
          Chunk(false, "GVDT", Body { false }.Text(u"x").U8(2).b),
          [](IFFContext* c) {
              VGridVarData d;
              EXPECT_EQ(d.ReadChunk(c), 0);
              EXPECT_EQ(d.GetScope(), 2);
              EXPECT_EQ(d.GetDataType(), 1);
          } },
        { "a GVDT name that starts with byte 3 is a plain name",
          Chunk(false, "GVDT", Body { false }.Text(u"\003\u0001\u0002\u0003\u0004z").U8(1).b),
          [](IFFContext* c) {
              VGridVarData d;
              EXPECT_EQ(d.ReadChunk(c), 0);
              // The stored name is its length and then its characters: 3, 1, 2, 3, 4 and 'z' make
              // 6, with character 3 kept as the first of them.
              EXPECT_EQ(d.GetStoredName()[0], 6);
              EXPECT_EQ(d.GetStoredName()[1], 3);
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The check does the reading and its own assertions, so the wrapper just answers 0 and the
        // result of ReadBack is not needed.
        ReadBack(c.chunk, false, [&](IFFContext* r) {
            c.check(r);
            return 0;
        });
    }
}

TEST_F(GridColumnChunks, DamagedChunksAnswerTheReadersErrorAndKeepWhatWasRead)
{
    struct Case {
        const char* what;
        Bytes chunk;
        std::function<void(IFFContext*)> check;
    } cases[] = {
        { "GFON cut inside the style",
          Chunk(false, "GFON", Body { false }.I16(3).I16(20).I16(14).b),
          [](IFFContext* c) {
              VGridFont f;
              // The 6 bytes hold three numbers and nothing of the style. Those three are kept,
              // while the style and the colour stay at their defaults, 0 and -1.
              EXPECT_EQ(f.ReadChunk(c), kIFFShortChunk);
              EXPECT_EQ(f.styleSheet, 3);
              EXPECT_EQ(f.size, 14);
              EXPECT_EQ(f.style, 0);
              EXPECT_EQ(f.textColor, -1);
          } },
        { "a text count far past the chunk",
          Chunk(false, "GFOR", Body { false }.Text(u"ok").I32(0x7FFFFFF0).I16('x').b),
          [](IFFContext* c) {
              VGridFormat f;
              // The count is in units of two bytes, and twice 0x7FFFFFF0 does not fit into a
              // signed 32-bit number. The reader has to turn it down without multiplying into a
              // small or negative length.
              EXPECT_EQ(f.ReadChunk(c), kIFFShortChunk);
              EXPECT_EQ(f.textFormat, u"ok");
              EXPECT_TRUE(f.numberFormat.empty());
              EXPECT_EQ(f.dateFormat, 1);
          } },
        { "a negative text count",
          Chunk(false, "GVDT", Body { false }.I32(-4).U8(1).U8(1).b),
          [](IFFContext* c) {
              VGridVarData d;
              // A count below zero is treated like one past the end, and the name stays empty.
              EXPECT_EQ(d.ReadChunk(c), kIFFShortChunk);
              EXPECT_EQ(d.GetStoredName()[0], 0);
          } },
        { "an event-set length past the chunk",
          Chunk(false, "GCLM", Body { false }.Text(u"kept").U8(1).I16(90).I16(-1).I16(-1).U8(1).U8(1)
                                   .Text(u"").I16(3).I16(-1).I16(-1).I32(100000).I32(0).b),
          [](IFFContext* c) {
              VGridColumn k;
              // The set claims 100000 bytes where 4 remain. What came before it, the name and the
              // choice list, is kept; the event words stay 0.
              EXPECT_NE(k.ReadChunk(c), 0);
              EXPECT_EQ(k.GetName(), u"kept");
              EXPECT_EQ(k.GetChoiceList(), 3);
              EXPECT_EQ(k.GetEventWord(0), 0u);
          } },
        { "a name longer than its field is cut to it",
          Chunk(false, "GCLM", Body { false }.Text(std::u16string(70, u'n')).U8(0).I16(9).I16(-1).I16(-1).U8(1).U8(1).b),
          [](IFFContext* c) {
              VGridColumn k;
              EXPECT_EQ(k.ReadChunk(c), 0);
              // The field holds 63 characters, so 70 are cut. The reader still has to pass over
              // the other 7, or the visible byte after the name would be read from the wrong
              // place.
              EXPECT_EQ(k.GetName(), std::u16string(63, u'n'));
              EXPECT_FALSE(k.GetStoredVisible());
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadBack(c.chunk, false, [&](IFFContext* r) {
            c.check(r);
            return 0;
        });
    }
}

using gridtest::Streamed;
using gridtest::Unstream;

TEST_F(GridColumnChunks, AColumnStreamsWithItsHeaderBindingFontFormatAndColours)
{
    // The size comes from the constructor here, since FillColumn leaves it alone.
    VGridColumn column(140);
    FillColumn(column);
    column.SetHeader(MakeHeader(&column));
    VGridFont headerFont;
    headerFont.fontNumber = 22;
    // The mask names the parts of the font to take over; with all of them, the header gets a font
    // different from the column's own.
    column.GetHeader()->SetFont(headerFont, kGridAllParts);
    column.SetData(new VGridVarData(Text(u"<>list"), kGridScopeNotGiven), true);
    VGridFont font;
    font.size = 11;
    font.style = 2;
    column.SetFont(font, kGridAllParts);
    VGridFormat format;
    format.trueText = u"vrai";
    // Only the text for true is named in the mask, and it is the one looked at after reading.
    column.SetFormat(format, kGridFormatTrue);
    column.RowColors() = VGridColor(0x101010, 0x202020);

    // The stream is read into an empty column and written once more. Equal bytes show that nothing
    // was lost on the way, and the single checks below show that the content was really there.
    const Bytes first = Streamed(column);
    VGridColumn back;
    ASSERT_EQ(Unstream(back, first), 0);
    EXPECT_EQ(testsupport::ByteDiff(first, Streamed(back)), "");
    EXPECT_EQ(back.size, 140);
    EXPECT_EQ(back.GetName(), u"Column1");
    ASSERT_NE(back.GetVarData(), nullptr);
    EXPECT_EQ(back.GetVarData()->GetScope(), 2);
    ASSERT_NE(back.GetHeader(), nullptr);
    EXPECT_EQ(back.GetHeader()->GetTitle(), u"Name");
    EXPECT_EQ(back.GetHeader()->GetFont()->fontNumber, 22);
    EXPECT_EQ(back.GetFormat()->trueText, u"vrai");
    EXPECT_EQ(back.RowColors().evenColor, 0x101010);
    EXPECT_EQ(back.GetNumericDisplay(), 2);

    // Each cut of the stream is an error, never a crash, and a re-read starts clean.
    for (size_t cut : { size_t(3), first.size() / 3, first.size() / 2, first.size() - 1 }) {
        // A new column for each cut. The cuts range from 3 bytes, less than one tag, to a stream
        // that lacks just its last byte.
        VGridColumn part;
        EXPECT_NE(Unstream(part, Bytes(first.begin(), first.begin() + long(cut))), 0) << cut;
    }
}

TEST_F(GridColumnChunks, AFontReadFromAStreamTakesItsStyleSheetAndAnUnknownOneGivesFontOneSizeZero)
{
    VGridFont stored;
    // A style sheet number that is not known. The font number and size below differ from the
    // values expected after reading, so a merge that was left out would be noticed.
    stored.styleSheet = 999;
    stored.fontNumber = 20;
    stored.size = 14;
    stored.style = 4;
    VGridHeader header(nullptr);
    header.SetFont(stored, kGridAllParts);
    const Bytes bytes = Streamed(header);
    VGridHeader back(nullptr);
    ASSERT_EQ(Unstream(back, bytes), 0);
    // Reading looks up the style sheet, and an unknown one gives number 1 and size 0 in place of
    // 20 and 14. The style does not come from the sheet and stays 4.
    EXPECT_EQ(back.GetFont()->fontNumber, 1);
    EXPECT_EQ(back.GetFont()->size, 0);
    EXPECT_EQ(back.GetFont()->style, 4);

    VGridFont direct = stored;
    // The answer is a mask of the parts that the merge replaced, here the number and the size. A
    // font without a style sheet, checked next, answers 0 and stays as it is.
    EXPECT_EQ(direct.MergeStyleSheet(), kGridFontNumber | kGridFontSize);
    VGridFont none;
    EXPECT_EQ(none.MergeStyleSheet(), 0);
    EXPECT_EQ(none.fontNumber, 1);
}

TEST_F(GridColumnChunks, ABindingStreamWithAnotherTagIsIgnored)
{
    VGridColumn column;
    column.SetData(new VGridVarData(Text(u"a"), kGridScopeNotGiven), true);
    Bytes bytes = Streamed(column);
    // The binding's tag follows its presence byte: make it another one.
    auto at = bytes.end();
    // The tag is looked for in both byte orders, and the second search runs only when the first
    // found nothing.
    for (const char* tag : { "GVDT", "TDVG" })
        if (at == bytes.end())
            at = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
    // Has to stop the test, because the next step writes through the iterator.
    ASSERT_NE(at, bytes.end());
    // Flips the case of one letter, which makes the tag unknown while every length and offset
    // stays the same.
    at[0] ^= 0x20;
    VGridColumn back;
    Unstream(back, bytes);
    // The content after an unknown tag must not be taken for a binding, so the column ends up with
    // none. The answer of Unstream is left open.
    EXPECT_EQ(back.GetData(), nullptr);
}

} // namespace
