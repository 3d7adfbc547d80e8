// The 'FO7Q' form resource: a form written and read back (chunk order, "MROF", both
// byte orders, a hand-built big-endian form), older and damaged chunks, running
// attributes, default names, method chunks, and the reader of the form runtime.
#include "tests/design/formeditor/FormBytes.h"

#include "app/ToolboxStart.h"
#include "design/formeditor/FormEditorStart.h"
#include "design/formobjects/ImageObject.h"
#include "forms/runtime/FormRecords.h"
#include "net/web/WebContexts.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/memory/LastError.h"
#include "framework/services/StorageServices.h"
#include "framework/text/IndexedStrings.h"
#include "support/services/FormEditorServices.h"
#include "support/resources/FormResources.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace formbytes;

// The first byte of a Pascal string is its length, so the result takes exactly that many
// characters and ignores whatever follows them in the field.
std::string Text(const uint8_t* pascal) { return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]); }

// Fields are 32 bytes: a length byte and up to 31 characters. The text must fit, because nothing
// here cuts it. Clearing the field first leaves zeros behind a short text instead of stale bytes.
void SetText(uint8_t* field, const std::string& s)
{
    std::memset(field, 0, 32);
    field[0] = uint8_t(s.size());
    std::memcpy(field + 1, s.data(), s.size());
}

std::string NameOf(const LayoutObject* o)
{
    uint8_t name[32];
    o->GetName(name);
    return Text(name);
}

// The names of a page's chain, "|" between them.
std::string Names(const FormPageTable& pages, size_t page)
{
    // A page outside the table gives "?" while an existing empty page gives "", so a test that
    // expects an empty page also notices when the page is absent.
    std::string out;
    if (page >= pages.pages.size())
        return "?";
    for (LayoutObject* o = pages.pages[page].first; o; o = o->GetNext())
        out += (out.empty() ? "" : "|") + NameOf(o);
    return out;
}

// Each test gets a memory manager, the shipped resource file, the registered object kinds and
// fresh name counters. Two tests put their own functions into the global storage services, so the
// fixture keeps a copy of that table and puts it back afterwards.
class FormResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile) << path;
        UseProgramByteOrder(fProgram);
        // The maker of each object chunk must be known before a form is loaded, since the reader
        // skips chunks it does not know.
        RegisterLayoutObjectKinds();
        fStorage = gStorageServices;
        // Default names such as "Rectangle1" come from counters shared by all editors. Without the
        // reset, the expected number would depend on which tests ran before.
        ResetObjectNameCounters();
    }
    void TearDown() override
    {
        // The replacement functions use static data of their tests, so they must not stay in the
        // global table for the next test.
        gStorageServices = fStorage;
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }

    // A rectangle on a page of the editor's table.
    static RectObject* AddRect(LayoutEditor& e, size_t page, TbRect bounds, const std::string& name)
    {
        // Appends to the page's doubly linked chain. The page's entry in the table must already
        // exist, so the table is sized before this is called.
        auto* r = new RectObject(&e);
        r->fBounds = bounds;
        uint8_t n[32];
        SetText(n, name);
        r->SetName(n);
        // Bound by reference: assigning first and last below changes the page table itself. On an
        // empty page both are null and the new object becomes both ends; otherwise the old last
        // object is linked forward to it.
        auto& [first, last] = e.fPages.pages[page];
        r->SetPrevious(last);
        if (last)
            last->SetNext(r);
        else
            first = r;
        last = r;
        return r;
    }

    // Pages 0..2: the background empty, two rectangles on page 1, page 2 empty.
    static void Fill(LayoutEditor& e)
    {
        e.fPages.lastPage = 2;
        // The table has lastPage + 1 entries, because page 0 is the background: a last page of 2
        // needs three.
        e.fPages.pages.assign(3, { nullptr, nullptr });
        FormProperties& p = e.fProperties;
        p.formFlags[0] = 0x01020304;
        p.formFlags[1] = 0x05060708;
        p.minWidth = 10;
        p.maxWidth = 900;
        // A negative width checks that the sign survives the 16-bit field; the runtime test looks
        // for the same -300.
        p.width = -300;
        p.height = 200;
        p.formValueA = 7;
        p.applyFormSize = false;
        p.fixedWidth = false;
        SetText(p.sizeObjectName, "frame");
        SetText(p.windowTitle, "Customers");
        p.look = 4;
        e.fLook = 4;
        p.userEditableId = 0xCAFEF00D;
        p.printMetricA = 11;
        p.printMetricB = 12;
        p.printRect = TbRect { 1, 2, 700, 500 };
        p.inheritedTable = 3;
        SetText(p.inheritedFormName, "Base");
        SetText(p.layerNames[4], "Buttons");
        p.currentLayer = 4;
        // One flag is cleared in each array and at different indexes, 2 and 9, so a reader that
        // mixed up visible and selectable, or was off by one layer, would be noticed.
        p.layerVisible[2] = false;
        p.layerSelectable[9] = false;
        // The counters become 0, 3, 6 and so on. As no two are equal, a counter stored in the
        // wrong place shows up in the comparison.
        for (int i = 0; i < kNameCounterCount; ++i)
            e.fCounters.counts[i] = uint32_t(i * 3);
        // The first rectangle carries a distinct value in nearly every optional field, so a field
        // that is lost or exchanged with its neighbour differs after reading.
        RectObject* a = AddRect(e, 1, TbRect { 10, 20, 30, 40 }, "a");
        a->fLookNumber = 6;
        a->fAppearance = 2;
        a->fResizeFlags = 5;
        a->fLayer = 3;
        a->fSetting466 = 1;
        a->fFlag180 = 1;
        a->fThemed = 1;
        a->Themes().Add(470);
        a->Themes().Add(475);
        RectObject* b = AddRect(e, 1, TbRect { 50, 60, 70, 80 }, "b");
        // The second rectangle's fill and colour differ from those of the first, which forces the
        // writer to emit another 'DRAW' chunk between the two.
        b->fDrawing.filled = 1;
        std::memset(b->fDrawing.fillPattern, 0xAA, 8);
        // This colour has an exact place in the classic palette, index 4, which the runtime test
        // relies on when it looks for the index in the shape record.
        b->fForeColor = 0x0000D4;
    }

    static Bytes Written(LayoutEditor& e)
    {
        Handle h = TbHandleNew(0);
        // A non-fatal check, since an ASSERT cannot be used in a function that returns a value.
        // The bytes are copied out before the handle is disposed.
        EXPECT_TRUE(e.Save(h));
        Bytes out = BytesOf(h);
        TbHandleDispose(h);
        return out;
    }

    // Reads the bytes into a new editor; the result of LoadForm.
    static int32_t Load(LayoutEditor& e, const Bytes& bytes)
    {
        // The handle is gone before the caller inspects the editor, so the loaded form must hold
        // copies of everything and may not point into these bytes.
        Handle h = HandleOf(bytes);
        const int32_t r = e.LoadForm(h);
        TbHandleDispose(h);
        return r;
    }

    // An ASSERT here leaves just this function, and the calling test goes on. The page count and
    // the casts are asserted first because the later lines index the table and dereference the
    // objects. The string passed in tells the several calls of a test apart.
    static void ExpectSameForm(const LayoutEditor& want, const LayoutEditor& got, const std::string& where)
    {
        EXPECT_TRUE(got.fProperties == want.fProperties) << where;
        EXPECT_TRUE(got.fCounters == want.fCounters) << where;
        ASSERT_EQ(got.fPages.lastPage, 2) << where;
        EXPECT_EQ(Names(got.fPages, 0), "") << where;
        EXPECT_EQ(Names(got.fPages, 1), "a|b") << where;
        EXPECT_EQ(Names(got.fPages, 2), "") << where;
        auto* a = dynamic_cast<RectObject*>(got.fPages.pages[1].first);
        ASSERT_NE(a, nullptr) << where;
        auto* b = dynamic_cast<RectObject*>(a->GetNext());
        ASSERT_NE(b, nullptr) << where;
        // Names follows the forward links alone; the back link and the page's last pointer need
        // checks of their own, or a half-linked chain would pass.
        EXPECT_EQ(b->GetPrevious(), a) << where;
        EXPECT_EQ(got.fPages.pages[1].second, b) << where;
        // Compares all four 16-bit sides of the rectangle at once, 8 bytes.
        EXPECT_EQ(std::memcmp(&a->fBounds, &want.fPages.pages[1].first->fBounds, 8), 0) << where;
        EXPECT_EQ(a->fLookNumber, 6) << where;
        EXPECT_EQ(a->fAppearance, 2) << where;
        EXPECT_EQ(a->fResizeFlags, 5) << where;
        EXPECT_EQ(a->fLayer, 3) << where;
        EXPECT_EQ(a->fSetting466, 1) << where;
        EXPECT_EQ(a->fFlag180, 1) << where;
        EXPECT_EQ(a->fThemed, 1) << where;
        // The size check rules out duplicates and extra ids; the order of the ids is left open on
        // purpose, as it may change on each trip.
        EXPECT_TRUE(a->Themes().Has(470) && a->Themes().Has(475) && a->Themes().Ids().size() == 2) << where;
        EXPECT_EQ(b->fDrawing.filled, 1) << where;
        EXPECT_EQ(b->fDrawing.fillPattern[3], 0xAA) << where;
        EXPECT_EQ(b->fForeColor, 0x0000D4) << where;
        EXPECT_EQ(b->fBounds.right, 80) << where;
    }

    // Starts as "no file", which tells TearDown that there is nothing to close when opening
    // failed.
    int16_t fProgram = kTbResNoFile;
    StorageServices fStorage;
};

TEST_F(FormResourceTest, AWrittenFormBeginsMrofHasItsChunksInOrderAndReadsBackTheSame)
{
    LayoutEditor e;
    Fill(e);
    const Bytes bytes = Written(e);
    // Twelve bytes are the group's head: its id, a 4-byte size and the form type. The comparisons
    // below read up to there.
    ASSERT_GE(bytes.size(), 12u);
    // Ids are stored as 32-bit numbers in host order, so on a little-endian machine 'FORM' appears
    // reversed in the bytes, and 'LAYO' likewise as "OYAL".
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MROF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "OYAL");
    std::vector<std::string> order;
    std::map<std::string, size_t> sizes;
    for (const Chunk& c : ChunksOf(bytes)) {
        order.push_back(c.id);
        // An id that occurs several times keeps the size of its last chunk, so the size of 'DRAW'
        // checked below is that of the second rectangle's.
        sizes[c.id] = c.body.size();
    }
    // Eight chunks describe the form, ending with 'PAG#'. Then each page lists its objects and is
    // closed by 'PAGE': page 0 has just its 'PAGE', page 1 has a 'DRAW' and 'RECT' per rectangle
    // with the themes after the first one, and page 2 is empty again.
    const std::vector<std::string> expected { "Vers", "KhPr", "Layr", "Nam#", "DRAW", "FONT", "FLAG", "PAG#",
                                              "PAGE", "DRAW", "RECT", "Thm#", "DRAW", "RECT", "PAGE", "PAGE" };
    EXPECT_EQ(order, expected);
    // A version word and a 4-byte id make 6. The 84 bytes of 'Nam#' are 21 counters of 4 bytes.
    // 'DRAW' is two patterns of 8, two pen words, two 4-byte colours and four single bytes, 32 in
    // all. 'FONT' is six words.
    EXPECT_EQ(sizes["Vers"], 6u);
    EXPECT_EQ(sizes["Nam#"], 84u);
    EXPECT_EQ(sizes["DRAW"], 32u);
    EXPECT_EQ(sizes["FONT"], 12u);
    EXPECT_EQ(ChunksOf(bytes)[0].body, Body {}.w(3).l(int32_t(0xCAFEF00D)).b);

    LayoutEditor read;
    ASSERT_EQ(Load(read, bytes), 0);
    ExpectSameForm(e, read, "host order");
    // What was read writes the same form again (the theme ids in reverse order: only
    // membership counts).
    LayoutEditor again;
    ASSERT_EQ(Load(again, Written(read)), 0);
    ExpectSameForm(e, again, "written again");
}

TEST_F(FormResourceTest, TheSameFormOfTheOtherByteOrderReadsTheSame)
{
    LayoutEditor e;
    Fill(e);
    // The reader is not told the byte order. It has to recognise it from the group id, which now
    // reads "FORM", and turn each number round while leaving text and patterns alone.
    const Bytes swapped = Swapped(Written(e));
    EXPECT_EQ(std::string(swapped.begin(), swapped.begin() + 4), "FORM");
    LayoutEditor read;
    ASSERT_EQ(Load(read, swapped), 0);
    ExpectSameForm(e, read, "swapped");
}

TEST_F(FormResourceTest, AHandBuiltBigEndianFormReadsItsLayersFlagsAndRectangle)
{
    const bool big = true;
    // Built without the writer, because a mistake shared by writer and reader would cancel out in
    // a round trip. The 'DRAW' stands before 'PAG#' and still applies to the rectangle, since
    // running attributes hold until the next such chunk.
    const Bytes form = FormOf({ { "Vers", Body { big }.w(3).l(0x01020304).b },
                                { "Layr", Layr(big) },
                                { "FLAG", Flag(big) },
                                { "DRAW", Body { big }.raw(8, 0x55).raw(8, 0xFF).w(2).w(3).l(0x112233).l(0x445566).c(1).c(1).c(0).c(0).b },
                                { "PAG#", Word(1, big) },
                                { "PAGE", Word(0, big) },
                                { "RECT", Rect(5, 6, 105, 206, "box", big) },
                                { "PAGE", Word(1, big) } },
                              big);
    EXPECT_EQ(std::string(form.begin(), form.begin() + 4), "FORM");
    LayoutEditor e;
    ASSERT_EQ(Load(e, form), 0);
    const FormProperties& p = e.fProperties;
    EXPECT_EQ(p.userEditableId, 0x01020304u);
    EXPECT_EQ(Text(p.layerNames[7]), "L7");
    EXPECT_EQ(p.formFlags[0], 0x12345678u);
    EXPECT_EQ(p.formFlags[1], 0x9ABCDEF0u);
    // The values from here to the inherited name are those the shared 'FLAG' builder puts in, so a
    // change there has to be repeated here.
    EXPECT_EQ(p.minWidth, 10);
    EXPECT_EQ(p.maxWidth, 500);
    EXPECT_EQ(p.width, 300);
    EXPECT_EQ(p.height, 200);
    EXPECT_TRUE(p.applyFormSize);
    EXPECT_FALSE(p.fixedWidth);
    EXPECT_TRUE(p.fixedHeight);
    EXPECT_EQ(Text(p.sizeObjectName), "size");
    EXPECT_EQ(Text(p.windowTitle), "Title");
    EXPECT_EQ(p.look, 3);
    EXPECT_EQ(p.inheritedTable, 5);
    EXPECT_EQ(Text(p.inheritedFormName), "Parent");
    // 'PAG#' holds the number of the last page, not a count: 1 means pages 0 and 1, and thus two
    // 'PAGE' chunks. The rectangle comes after the first of them and so lands on page 1.
    ASSERT_EQ(e.fPages.lastPage, 1);
    auto* r = dynamic_cast<RectObject*>(e.fPages.pages[1].first);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(NameOf(r), "box");
    // The sides are stored in the order top, left, bottom, right; four different numbers make any
    // exchange visible.
    EXPECT_EQ(r->fBounds.top, 5);
    EXPECT_EQ(r->fBounds.left, 6);
    EXPECT_EQ(r->fBounds.bottom, 105);
    EXPECT_EQ(r->fBounds.right, 206);
    // The pen, colours and pattern come from the running 'DRAW'; the 'RECT' chunk itself carries
    // none of them.
    EXPECT_EQ(r->fDrawing.penWidth, 2);
    EXPECT_EQ(r->fDrawing.penHeight, 3);
    EXPECT_EQ(r->fForeColor, 0x112233);
    EXPECT_EQ(r->fBackColor, 0x445566);
    EXPECT_EQ(r->fDrawing.fillPattern[0], 0x55);
}

// Older and damaged chunks, each in an otherwise plain form of one page.
TEST_F(FormResourceTest, OlderAndDamagedChunksReadAsTheirVersionsWrote)
{
    // One row of the table: the chunks that matter, the version to claim in 'Vers', and the checks
    // to run on the loaded editor.
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;  // between 'Vers' and 'PAG#'
        int16_t version;
        std::function<void(const LayoutEditor&)> check;
    };
    // With all bits set, masking leaves exactly the mask, so the result can be compared with the
    // default flags directly.
    const uint32_t lowFlags = 0xFFFFFFFF;
    auto rect = [] { return Chunk { "RECT", Rect(1, 2, 3, 4, "r") }; };
    const std::vector<Case> cases {
        { "a 5-byte FLAG", { { "FLAG", Body {}.c(0).l(-1).b } }, 3,
          [](const LayoutEditor& e) {
              // Five bytes end after the first flag long, before any size. The form then gets open
              // limits, 0 to 32767, and neither fixed sides nor names.
              const FormProperties& p = e.fProperties;
              EXPECT_EQ(p.minWidth, 0);
              EXPECT_EQ(p.maxWidth, 32767);
              EXPECT_EQ(p.minHeight, 0);
              EXPECT_EQ(p.maxHeight, 32767);
              EXPECT_EQ(p.width, 0);
              EXPECT_EQ(p.height, 0);
              EXPECT_FALSE(p.applyFormSize || p.fixedWidth || p.fixedHeight);
              // Both length bytes are unsigned, so their sum is 0 just when both strings are
              // empty.
              EXPECT_EQ(p.sizeObjectName[0] + p.windowTitle[0], 0);
          } },
        { "version 1 masks the flags", { { "FLAG", FlagStart().p("s").p("t").l(3).w(5).p("P").b } }, 1,
          [](const LayoutEditor& e) {
              // In version 1 the bits outside the default set are dropped from the stored flags,
              // and the second flag long stays 0.
              EXPECT_EQ(e.fProperties.formFlags[0], 0x12345678u & kDefaultFormFlagsLow);
              EXPECT_EQ(e.fProperties.formFlags[1], 0u);
          } },
        { "version 1 masks a 5-byte FLAG", { { "FLAG", Body {}.c(0).l(int32_t(lowFlags)).b } }, 1,
          [](const LayoutEditor& e) {
              EXPECT_EQ(e.fProperties.formFlags[0], kDefaultFormFlagsLow);
              EXPECT_EQ(e.fProperties.formFlags[1], 0u);
          } },
        { "version 3 keeps the flags", { { "FLAG", Flag() } }, 3,
          [](const LayoutEditor& e) { EXPECT_EQ(e.fProperties.formFlags[1], 0x9ABCDEF0u); } },
        { "an encoded size byte 0",
          { { "FLAG", Body {}.c(0).l(1).w(0).w(9).w(0).w(9).w(5).w(5).c(0).c(0).c(0).p("").b } }, 3,
          [](const LayoutEditor& e) {
              // The bytes after the six sizes are all 0, yet the two fixed flags come out true
              // while applying the size comes out false. A zero byte there must not be taken as
              // three times false.
              EXPECT_FALSE(e.fProperties.applyFormSize);
              EXPECT_TRUE(e.fProperties.fixedWidth && e.fProperties.fixedHeight);
          } },
        { "a size object name of 32", { { "FLAG", FlagStart().c(32).raw(32, 'x').p("Title").l(3).b } }, 3,
          [](const LayoutEditor& e) {
              // A length of 32 would need 33 bytes in a 32-byte field. Here the reader gives the
              // chunk up instead of cutting the name, so the title and look behind it keep their
              // defaults.
              EXPECT_EQ(e.fProperties.sizeObjectName[0], 0);
              EXPECT_EQ(e.fProperties.windowTitle[0], 0) << "the rest of the chunk is not read";
              EXPECT_EQ(e.fProperties.look, 0);
          } },
        { "a window title of 40 is cut to 31", { { "FLAG", FlagStart().p("s").p(std::string(40, 't')).l(2).b } }, 3,
          [](const LayoutEditor& e) {
              // Unlike the size object name, a long title is cut and not refused. All 40
              // characters still have to be passed over, or the look would be read from the middle
              // of the text.
              EXPECT_EQ(Text(e.fProperties.windowTitle), std::string(31, 't'));
              EXPECT_EQ(e.fProperties.look, 2) << "the fields after it are read";
          } },
        { "a flag count above 8", { { "FLAG", FlagStart().p("").p("").l(1).w(0).p("").l(12).l(5).l(6).l(7).b } }, 3,
          [](const LayoutEditor& e) {
              // The count claims 12 flag longs while three follow. The first two are taken, 5 and
              // 6, and 5 replaces the flags given at the start of the chunk.
              EXPECT_EQ(e.fProperties.formFlags[0], 5u);
              EXPECT_EQ(e.fProperties.formFlags[1], 6u);
          } },
        { "Layr of 4 layers still reads 10, current layer 12 is 0",
          { { "Layr", [] {
                 // The head says 4 layers but ten entries follow, each with a visible byte, a
                 // selectable byte and a name. Reading "last" into layer 9 shows that the count
                 // does not limit the loop. The current layer 12 lies outside 0 to 9 and becomes
                 // 0.
                 Body b;
                 b.w(4).c(12);
                 for (int i = 0; i < 10; ++i)
                     b.c(i == 2 ? 0 : 1).c(1).p(i == 9 ? "last" : "");
                 return b.b;
             }() } },
          3,
          [](const LayoutEditor& e) {
              EXPECT_EQ(e.fProperties.currentLayer, 0);
              EXPECT_FALSE(e.fProperties.layerVisible[2]);
              EXPECT_EQ(Text(e.fProperties.layerNames[9]), "last");
          } },
        { "a layer name of 40 is cut to 31",
          { { "Layr", [] {
                 // The name of layer 1 is the real check: it reads as "x" only if the whole 40
                 // characters of layer 0 were consumed, not just the 31 that are kept.
                 Body b;
                 b.w(10).c(1);
                 for (int i = 0; i < 10; ++i)
                     b.c(1).c(1).p(i == 0 ? std::string(40, 'n') : "x");
                 return b.b;
             }() } },
          3,
          [](const LayoutEditor& e) {
              EXPECT_EQ(Text(e.fProperties.layerNames[0]), std::string(31, 'n'));
              EXPECT_EQ(Text(e.fProperties.layerNames[1]), "x");
              EXPECT_EQ(e.fProperties.currentLayer, 1);
          } },
        { "a 28-byte DRAW holds colour indexes",
          { { "DRAW", Body {}.raw(16, 0).w(1).w(1).w(4).w(1).c(1).c(1).c(0).c(0).b }, rect() }, 3,
          [](const LayoutEditor& e) {
              // The older layout stores each colour as a word instead of a long, which makes the
              // chunk 4 bytes shorter than the usual 32. The reader goes by that size: foreground
              // index 4 becomes the blue 0x0000D4.
              auto* r = static_cast<RectObject*>(e.fPages.pages[0].first);
              EXPECT_EQ(r->fForeColor, 0x0000D4) << "index 4";
              EXPECT_EQ(r->fBackColor, 0x000000) << "back index 1 is black";
          } },
        { "a colour -65281 reads as white",
          { { "DRAW", Body {}.raw(16, 0).w(1).w(1).l(-65281).l(-65281).c(1).c(1).c(0).c(0).b }, rect() }, 3,
          [](const LayoutEditor& e) {
              // As a 32-bit pattern -65281 is 0xFFFF00FF, which is no plain red-green-blue value;
              // it has to be caught as a special case before the colour is used.
              auto* r = static_cast<RectObject*>(e.fPages.pages[0].first);
              EXPECT_EQ(r->fForeColor, 0xFFFFFF);
              EXPECT_EQ(r->fBackColor, 0xFFFFFF);
          } },
        { "a RECT of only the bounds", { { "RECT", Body {}.w(1).w(2).w(3).w(4).b } }, 3,
          [](const LayoutEditor& e) {
              // Eight bytes hold just the bounds. An object without a name takes the default one,
              // numbered 1 because the counters are reset before every case.
              auto* r = static_cast<RectObject*>(e.fPages.pages[0].first);
              ASSERT_NE(r, nullptr);
              EXPECT_EQ(r->fLookNumber, 0);
              EXPECT_EQ(r->fAppearance, 0);
              EXPECT_EQ(NameOf(r), "Rectangle1") << "the default name";
          } },
        { "a RECT that stops after the appearance",
          { { "RECT", Body {}.w(1).w(2).w(3).w(4).p("r").l(0x70006).w(3).b } }, 3,
          [](const LayoutEditor& e) {
              // The look is stored in a long of which the low word counts: 0x70006 gives 6. The
              // fields after the appearance are absent and must read as 0, not as leftovers of an
              // earlier object.
              auto* r = static_cast<RectObject*>(e.fPages.pages[0].first);
              EXPECT_EQ(r->fLookNumber, 6) << "the low 16 bits";
              EXPECT_EQ(r->fAppearance, 3);
              EXPECT_EQ(r->fResizeFlags + r->fLayer + r->fSetting466 + r->fFlag180 + r->fThemed, 0);
          } },
        { "unknown chunks and groups are skipped",
          { { "ZZZZ", Body {}.raw(5, 1).b }, { "FORM", Body {}.c('X').c('X').c('X').c('X').b }, rect() }, 3,
          [](const LayoutEditor& e) { EXPECT_EQ(Names(e.fPages, 0), "r"); } },
    };
    // Each case becomes a complete form around its own chunks. The loop stops at a case that does
    // not load at all, as its checks would have no objects to look at.
    for (const Case& c : cases) {
        std::vector<Chunk> chunks { { "Vers", Vers(c.version) } };
        chunks.insert(chunks.end(), c.chunks.begin(), c.chunks.end());
        // The objects of a case are on page 0, which 'PAG#' must precede.
        std::vector<Chunk> ordered;
        // Two passes split the chunks without changing their order within each half: settings and
        // attributes go before 'PAG#', rectangles behind it.
        for (const Chunk& k : chunks)
            if (k.id != "RECT")
                ordered.push_back(k);
        ordered.push_back({ "PAG#", Word(0) });
        for (const Chunk& k : chunks)
            if (k.id == "RECT")
                ordered.push_back(k);
        ordered.push_back({ "PAGE", Word(0) });
        // Without this the expected "Rectangle1" would depend on how many unnamed objects the
        // earlier cases had made.
        ResetObjectNameCounters();
        LayoutEditor e;
        ASSERT_EQ(Load(e, FormOf(ordered)), 0) << c.what;
        // The checks do not print the case themselves; the trace adds its name to each failure
        // inside them.
        SCOPED_TRACE(c.what);
        c.check(e);
    }
}

// A static picture keeps its picture in its chunk: read back in the editor with its
// settings, in the running form as a record that owns a copy; a big-endian file's
// picture has its size word and frame in host order; a size past the chunk is refused.
TEST_F(FormResourceTest, APictureObjectCarriesItsPictureIntoTheEditorAndTheRunningForm)
{
    // A picture's head: size word, then the frame top, left, bottom, right (host order).
    const int16_t head[5] = { 14, 0, 0, 8, 12 };
    Bytes picture(14, 0x5A);
    std::memcpy(picture.data(), head, 10);
    LayoutEditor e;
    e.fPages.lastPage = 1;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    auto* image = new ImageObject(&e);
    image->fBounds = TbRect { 5, 6, 45, 66 };
    uint8_t name[32];
    SetText(name, "logo");
    image->SetName(name);
    image->fTransparent = 1;
    image->fDisplayMode = 2;
    image->fLayer = 4;
    // The handle is passed to the object and not disposed here.
    image->SetPicture(HandleOf(picture));
    // A chain of one object: it is the first and the last of its page.
    e.fPages.pages[1] = { image, image };
    const Bytes written = Written(e);

    LayoutEditor read;
    ASSERT_EQ(Load(read, written), 0);
    auto* back = dynamic_cast<ImageObject*>(read.fPages.pages[1].first);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(NameOf(back), "logo");
    EXPECT_EQ(back->fBounds.right, 66);
    EXPECT_EQ(back->fTransparent, 1);
    EXPECT_EQ(back->fDisplayMode, 2);
    EXPECT_EQ(back->fLayer, 4);
    ASSERT_NE(back->Picture(), nullptr);
    // The bytes must match completely, head included: in a file of the host's own order nothing is
    // to be turned round.
    EXPECT_EQ(BytesOf(back->Picture()), picture);

    Handle stored = HandleOf(written);
    // The stored form is disposed right after reading, so the picture found in the record further
    // down must be a separate copy.
    Handle form = ReadFormForRuntime(stored);
    TbHandleDispose(stored);
    ASSERT_NE(form, nullptr);
    Handle record = formrec::PageFirst(form, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(formrec::Kind(record), formrec::kKindPicture);
    EXPECT_EQ(formrec::Byte(record, formrec::kPictureTransparentOffset), 1);
    // The runtime keeps as the placement word what the editor calls the display mode, here 2.
    EXPECT_EQ(formrec::Word(record, formrec::kPicturePlacementOffset), 2);
    EXPECT_EQ(formrec::Rect(record).bottom, 45);
    Handle held = formrec::HandleInRecord(record, formrec::kPictureHandleOffset, 10);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(BytesOf(held), picture);
    // Every record made gets a number of its own, positive, one more each time.
    SetUniqueIDCounter(41);
    Handle again = HandleOf(written);
    Handle second = ReadFormForRuntime(again);
    TbHandleDispose(again);
    ASSERT_NE(second, nullptr);
    const int32_t first = int32_t(formrec::Long(formrec::PageFirst(second, 1), formrec::kPictureUniqueIdOffset));
    EXPECT_GT(first, 0);
    // The earlier handle in this variable is already disposed, so it can be used again for the new
    // copy of the bytes.
    Handle third = ReadFormForRuntime(stored = HandleOf(written));
    TbHandleDispose(stored);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(int32_t(formrec::Long(formrec::PageFirst(third, 1), formrec::kPictureUniqueIdOffset)), first + 1);
    formrec::FreeForm(second, nullptr);
    formrec::FreeForm(third, nullptr);
    formrec::FreeForm(form, nullptr); // the record's picture goes with it

    // The same object written big-endian, and one whose size runs past its chunk.
    const bool big = true;
    // The head is written word by word so that each of its five words is big-endian; the 4 content
    // bytes are the same in both orders.
    Body bigPicture { big };
    for (int16_t v : head)
        bigPicture.w(v);
    bigPicture.raw(4, 0x5A);
    auto formWith = [&](const Bytes& chunk) {
        return FormOf({ { "Vers", Body { big }.w(3).l(0).b },
                        { "Layr", Layr(big) },
                        { "FLAG", Flag(big) },
                        { "PAG#", Word(1, big) },
                        { "PAGE", Word(0, big) },
                        { "PICT", chunk },
                        { "PAGE", Word(1, big) } },
                      big);
    };
    Body chunk { big };
    // The chunk is the bounds, a 4-byte picture size, the picture itself, the name and the
    // settings. The size must equal the 14 bytes that follow, for the name is looked for right
    // behind them.
    chunk.w(5).w(6).w(45).w(66).l(14);
    chunk.b.insert(chunk.b.end(), bigPicture.b.begin(), bigPicture.b.end());
    chunk.p("logo").c(0).c(0).c(1);
    LayoutEditor swapped;
    ASSERT_EQ(Load(swapped, formWith(chunk.b)), 0);
    auto* fromBig = dynamic_cast<ImageObject*>(swapped.fPages.pages[1].first);
    ASSERT_NE(fromBig, nullptr);
    ASSERT_NE(fromBig->Picture(), nullptr);
    // Equal to the host-order picture byte for byte: the five head words were turned round and the
    // content was left alone.
    EXPECT_EQ(BytesOf(fromBig->Picture()), picture);
    EXPECT_EQ(fromBig->fDisplayMode, 1);

    Body damaged { big };
    // The size claims 1000 bytes while 14 follow. The form must be refused before that many bytes
    // are taken; the test asks for an error, whichever it is.
    damaged.w(5).w(6).w(45).w(66).l(1000).raw(14, 0);
    LayoutEditor refused;
    EXPECT_NE(Load(refused, formWith(damaged.b)), 0);
}

TEST_F(FormResourceTest, TwoRectanglesOfEqualAttributesShareOneDrawChunk)
{
    LayoutEditor e;
    e.fPages.lastPage = 0;
    e.fPages.pages.assign(1, { nullptr, nullptr });
    for (const char* name : { "one", "two" }) {
        RectObject* r = AddRect(e, 0, TbRect { 1, 1, 20, 20 }, name);
        // Both get the same fill, one that differs from the attributes in force at the start, so
        // exactly one 'DRAW' is due, before the first of them.
        r->fDrawing.filled = 1;
        std::memset(r->fDrawing.fillPattern, 0x81, 8);
    }
    const Bytes bytes = Written(e);
    std::vector<std::string> order;
    for (const Chunk& c : ChunksOf(bytes))
        order.push_back(c.id);
    // Skips the eight chunks that describe the form, 'Vers' to 'PAG#', to leave those of page 0.
    const std::vector<std::string> objects(order.begin() + 8, order.end());
    EXPECT_EQ(objects, (std::vector<std::string> { "DRAW", "RECT", "RECT", "PAGE" }));
    LayoutEditor read;
    ASSERT_EQ(Load(read, bytes), 0);
    // The second rectangle has no 'DRAW' of its own, so its pattern can come only from the running
    // attributes that the first one used.
    for (LayoutObject* o = read.fPages.pages[0].first; o; o = o->GetNext()) {
        auto* r = static_cast<RectObject*>(o);
        EXPECT_EQ(r->fDrawing.filled, 1) << NameOf(r);
        EXPECT_EQ(r->fDrawing.fillPattern[7], 0x81) << NameOf(r);
    }
}

TEST_F(FormResourceTest, ObjectsWithoutNamesTakeTheNextNumberOfTheirKind)
{
    uint8_t base[256];
    GetIndexedString(base, 803, 34);
    // The names expected below are built on this string of the shipped file, so the test ends here
    // if it differs.
    ASSERT_EQ(Text(base), "Rectangle") << "the shipped base name of rectangles";
    Body counters;
    // The counter at index 1 belongs to rectangles. Starting at 4, it gives the next unnamed one
    // the number 5.
    for (int i = 0; i < kNameCounterCount; ++i)
        counters.l(i == 1 ? 4 : 0);
    const Bytes form = FormOf({ { "Vers", Vers(3) }, { "Nam#", counters.b }, { "PAG#", Word(0) },
                                { "RECT", Body {}.w(1).w(2).w(3).w(4).b }, { "RECT", Rect(1, 2, 3, 4, "kept") },
                                { "RECT", Rect(1, 2, 3, 4, "") }, { "PAGE", Word(0) } });
    LayoutEditor e;
    ASSERT_EQ(Load(e, form), 0);
    // The first rectangle has no name in its chunk and takes 5. "kept" leaves the counter at 5.
    // The third has an empty name, which counts as none, and takes 6.
    EXPECT_EQ(Names(e.fPages, 0), "Rectangle5|kept|Rectangle6");
    EXPECT_EQ(e.fCounters.counts[1], 6u) << "a named object moves no counter";
    // Without counters the writer writes the shared table as the last read left it.
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(e.WriteForm(h, e.fPages, e.fProperties, nullptr));
    const Bytes written = BytesOf(h);
    TbHandleDispose(h);
    for (const Chunk& c : ChunksOf(written))
        if (c.id == "Nam#") {
            uint32_t second;
            // The counter of index 1 starts 4 bytes into the chunk. Copying it avoids reading a
            // number through a byte pointer that may not be aligned.
            std::memcpy(&second, c.body.data() + 4, 4);
            EXPECT_EQ(second, 6u);
        }
}

// Pages out of place keep the caller's form; objects after the last page are dropped.
TEST_F(FormResourceTest, PagesOutOfPlaceFailTheReadAndKeepTheOldForm)
{
    // Chunks in the wrong place or impossible page numbers are a bad file; a chunk that ends
    // before its contents do is a short chunk. The theme case claims 1000 ids of 4 bytes but
    // brings one.
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        int32_t result;
    } const cases[] = {
        { "a PAGE before PAG#", { { "PAGE", Word(0) }, { "PAG#", Word(0) } }, kIFFBadFile },
        { "a PAGE beyond the count", { { "PAG#", Word(0) }, { "PAGE", Word(0) }, { "PAGE", Word(1) } }, kIFFBadFile },
        { "a second PAG#", { { "PAG#", Word(0) }, { "PAG#", Word(0) } }, kIFFBadFile },
        { "a negative page count", { { "PAG#", Word(-1) } }, kIFFBadFile },
        { "a short PAG#", { { "PAG#", Body {}.c(1).b } }, kIFFShortChunk },
        { "a name longer than its chunk", { { "PAG#", Word(0) }, { "RECT", Body {}.w(1).w(2).w(3).w(4).c(9).c('a').b } },
          kIFFShortChunk },
        { "a theme count beyond its chunk",
          { { "PAG#", Word(0) }, { "RECT", Rect(1, 2, 3, 4, "r") }, { "Thm#", Body {}.l(1000).l(470).b } },
          kIFFShortChunk },
    };
    for (const Case& c : cases) {
        LayoutEditor e;
        // The editor holds a form beforehand, so the test can tell a read that fails cleanly from
        // one that has already replaced pages or properties before it met the error.
        Fill(e);
        std::vector<Chunk> chunks { { "Vers", Vers(3) } };
        chunks.insert(chunks.end(), c.chunks.begin(), c.chunks.end());
        EXPECT_EQ(Load(e, FormOf(chunks)), c.result) << c.what;
        EXPECT_EQ(Names(e.fPages, 1), "a|b") << c.what << ": the old form stays";
        EXPECT_EQ(Text(e.fProperties.windowTitle), "Customers") << c.what;
    }
    LayoutEditor e;
    // In contrast to the cases above this is no error: the load succeeds and the late rectangle is
    // dropped.
    ASSERT_EQ(Load(e, FormOf({ { "Vers", Vers(3) }, { "PAG#", Word(0) }, { "RECT", Rect(1, 2, 3, 4, "in") },
                               { "PAGE", Word(0) }, { "RECT", Rect(1, 2, 3, 4, "after") } })),
              0);
    EXPECT_EQ(Names(e.fPages, 0), "in") << "what follows the last page belongs to none";
}

// The form the maintenance puts in the place of a damaged one: a group without pages.
TEST_F(FormResourceTest, TheShippedSafeFormReadsAsAnEmptyFormInTheEditorAndNoneAtRun)
{
    Handle safe = TbResourceGet(kFormType, 8000);
    ASSERT_NE(safe, nullptr) << "the shipped 'FO7Q' 8000";
    // Detaching makes the handle the test's own. It can then be read twice and disposed at the end
    // without the resource file still holding it.
    TbResourceDetach(safe);
    LayoutEditor e;
    // Starting from a filled editor shows that a group without pages counts as a successful read:
    // it replaces the two rectangles by two empty pages instead of keeping them.
    Fill(e);
    ASSERT_EQ(e.LoadForm(safe), 0);
    EXPECT_EQ(e.fPages.lastPage, 1);
    // A missing page would add "?" here, so the comparison also proves that both pages exist.
    EXPECT_EQ(Names(e.fPages, 0) + Names(e.fPages, 1), "");
    // The same bytes have two outcomes: the editor accepts them, while the runtime reader needs
    // pages and reports a bad file.
    EXPECT_EQ(ReadFormForRuntime(safe), nullptr);
    EXPECT_EQ(LastError(), kIFFBadFile);
    TbHandleDispose(safe);
}

TEST_F(FormResourceTest, AMethodChunkBecomesANewMethodAttachedOnlyToAnEditableObject)
{
    // The service table takes plain functions, and a lambda that captures anything cannot become
    // one. A static list needs no capture; it is cleared because it outlives a single run of the
    // test.
    static std::vector<std::pair<int16_t, int32_t>> added;
    added.clear();
    // The number depends on how many methods are stored already: 100 for the first, 101 for the
    // second. This works because the number is asked for before the resource is added.
    gStorageServices.PseudoUnique1ID = [](ResType) -> int16_t { return int16_t(100 + added.size()); };
    gStorageServices.PseudoAddResource = [](Handle h, ResType type, int16_t id) {
        EXPECT_EQ(type, kMethodType);
        // The size is taken while the handle is valid. This function then disposes the handle, as
        // the one who adds a resource hands it over.
        added.push_back({ id, TbHandleGetSize(h) });
        TbHandleDispose(h);
    };
    const Bytes code = Body {}.w(0).w(0).w(10).w(10).w(1).w(2).c(5).c(6).b;
    const Bytes form = FormOf({ { "Vers", Vers(3) }, { "PAG#", Word(0) }, { "CC7Q", code },
                                { "RECT", Rect(1, 2, 3, 4, "r") }, { "CC7Q", code }, { "PAGE", Word(0) } });
    LayoutEditor e;
    ASSERT_EQ(Load(e, form), 0);
    // Storing and attaching are separate steps: both methods are added, though the first follows
    // no object and the second follows a rectangle, which cannot hold one.
    ASSERT_EQ(added.size(), 2u) << "first on the page and after a rectangle: both stored";
    EXPECT_EQ(added[0].first, 100);
    EXPECT_EQ(added[1].first, 101);
    EXPECT_EQ(added[1].second, int32_t(code.size()));
    EXPECT_EQ(e.fPages.pages[0].first->GetMethodNumber(), 0) << "a rectangle takes no method";
}

TEST_F(FormResourceTest, AUnicodeStringIsACountThenItsUnitsAndAZero)
{
    Handle h = TbHandleNew(0);
    RTPBStream* out = RTPBStreamOpenOnHandle(h, 0);
    IFFContext top, form;
    // The sizes are not known when the group and the chunk are opened. Ending them in reverse
    // order, chunk before group, lets each size be settled once its contents are written.
    ASSERT_EQ(IFFOpenWrite(out, &top, kIFFSizeUnknown), 0);
    ASSERT_EQ(IFFStartGroup(&top, kIFFForm, kIFFSizeUnknown, MakeOSType('T', 'E', 'S', 'T'), &form), 0);
    ASSERT_EQ(IFFBeginChunk(&form, MakeOSType('U', 'N', 'I', 'S'), kIFFSizeUnknown), 0);
    ASSERT_EQ(IFFWriteUniString(&form, u"Zo\u00eb"), 0);
    ASSERT_EQ(IFFWriteUniString(&form, u""), 0);
    ASSERT_EQ(IFFEndChunk(&form), 0);
    ASSERT_EQ(IFFEndGroup(&form), 0);
    RTPBStreamClose(out);
    const Bytes bytes = BytesOf(h);
    // The sum is the group head, the chunk head, a 4-byte count with three units and a zero of 2
    // bytes each, then the count of the empty string alone: 36 bytes. An empty string has no
    // terminating zero.
    ASSERT_EQ(bytes.size(), 12u + 8 + 4 + 8 + 4);
    // The contents start at 12 + 8 = 20. The low byte of the count comes first, and the units
    // begin at 24, so the third unit, 0xEB, is at 28 and the zero at 30.
    EXPECT_EQ(bytes[20], 3);
    EXPECT_EQ(bytes[24 + 4], 0xEB);
    EXPECT_EQ(bytes[24 + 6] + bytes[24 + 7], 0) << "the terminating zero";

    RTPBStream* in = RTPBStreamOpenOnHandle(h, 0);
    IFFContext rtop, rform;
    ASSERT_EQ(IFFOpenRead(in, &rtop, nullptr), 0);
    ASSERT_EQ(IFFGetChunkHeader(&rtop), int32_t(kIFFForm));
    ASSERT_EQ(IFFEnterGroup(&rtop, &rform), 0);
    ASSERT_GT(IFFGetChunkHeader(&rform), 0);
    // The string starts with text in it, and still holds the first result when the empty string is
    // read, which checks that a read replaces the text and does not append.
    std::u16string s = u"old";
    ASSERT_EQ(IFFReadUniString(&rform, &s), 0);
    EXPECT_EQ(s, u"Zo\u00eb");
    ASSERT_EQ(IFFReadUniString(&rform, &s), 0);
    EXPECT_TRUE(s.empty());
    // Both strings are used up, so a third read finds no count in the chunk and must report that
    // instead of running into what follows.
    EXPECT_EQ(IFFReadUniString(&rform, &s), kIFFShortChunk);
    RTPBStreamRelease(in);
    TbHandleDispose(h);
}

// The runtime reader: a form record with its pages, settings and shape records.
TEST_F(FormResourceTest, TheRuntimeReaderBuildsTheFormRecordAndItsPages)
{
    LayoutEditor e;
    Fill(e);
    Handle stored = HandleOf(Written(e));
    // The id can be read from the stored form alone, before any record is made.
    EXPECT_EQ(ReadFormUserEditableId(stored), 0xCAFEF00Du);
    // Set to an error first, so that the 0 below shows a successful read clearing it and not a
    // value left from before.
    SetLastError(-1);
    Handle form = ReadFormForRuntime(stored);
    TbHandleDispose(stored);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(LastError(), 0);
    EXPECT_TRUE(formrec::IsSoundForm(form));
    // As in 'PAG#', this is the number of the last page: the form has pages 0 to 2.
    EXPECT_EQ(formrec::PageCount(form), 2);
    EXPECT_EQ(formrec::PageFirst(form, 0), nullptr) << "an empty page has no first record";
    EXPECT_EQ(formrec::PageFirst(form, 2), nullptr);
    Handle a = formrec::PageFirst(form, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(formrec::Kind(a), formrec::kKindRect);
    uint8_t name[32];
    formrec::Name(a, formrec::kNameOffset, name);
    EXPECT_EQ(Text(name), "a");
    EXPECT_EQ(formrec::Rect(a).bottom, 30);
    Handle b = formrec::Next(a);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(formrec::Byte(b, formrec::kShapeFilledOffset), 1);
    EXPECT_EQ(formrec::Byte(b, formrec::kShapeFillPatternOffset + 2), 0xAA);
    // The shape record holds a palette index where the editor holds a full colour: 0x0000D4 became
    // index 4, in the upper half of the long.
    EXPECT_EQ(formrec::Long(b, formrec::kShapeColorsOffset) >> 16, 4u) << "classic blue";
    EXPECT_EQ(formrec::Next(b), nullptr);
    // The two 32-bit flag words form one 64-bit number with formFlags[1] as the upper half.
    EXPECT_EQ(formrec::Events(form, formrec::kFormEventsOffset), 0x0506070801020304ull);
    formrec::EditorFields f;
    ASSERT_TRUE(formrec::GetEditorFields(form, &f));
    EXPECT_EQ(f.fixedWidth, 0);
    // Fill leaves the fixed height at its default, which is on, and turns the fixed width and the
    // applying of the size off.
    EXPECT_EQ(f.fixedHeight, 1);
    EXPECT_EQ(f.applyFormSize, 0);
    EXPECT_EQ(Text(f.windowTitle), "Customers");
    EXPECT_EQ(Text(f.sizeObjectName), "frame");
    EXPECT_EQ(f.sizes[4], -300);
    EXPECT_EQ(f.look, 4);
    EXPECT_EQ(f.inheritedTable, 3);
    EXPECT_EQ(Text(f.inheritedFormName), "Base");
    formrec::FreeForm(form, nullptr);

    // A truncated chunk: -8 and no record.
    Bytes cut = FormOf({ { "Vers", Vers(3) }, { "FLAG", Flag() }, { "PAG#", Body {}.c(1).b } });
    Handle damaged = HandleOf(cut);
    EXPECT_EQ(ReadFormForRuntime(damaged), nullptr);
    EXPECT_EQ(LastError(), kIFFShortChunk);
    TbHandleDispose(damaged);
    // A short 'FLAG' for the runtime: open sizes.
    Handle short5 = HandleOf(FormOf({ { "Vers", Vers(3) }, { "FLAG", Body {}.c(0).l(1).b }, { "PAG#", Word(0) },
                                      { "PAGE", Word(0) } }));
    form = ReadFormForRuntime(short5);
    TbHandleDispose(short5);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(formrec::GetEditorFields(form, &f));
    // Where the editor shows 0 for the sizes a short 'FLAG' lacks, the runtime record holds -5;
    // the maximum is 32767 in both.
    EXPECT_EQ(f.sizes[0], -5);
    EXPECT_EQ(f.sizes[1], 32767);
    EXPECT_EQ(f.sizes[4], -5);
    formrec::FreeForm(form, nullptr);
    // A form of the program's own files takes look 6; an object of look 0 the form's.
    Handle internal = HandleOf(FormOf({ { "Vers", Vers(3) }, { "FLAG", Flag() }, { "PAG#", Word(0) },
                                        { "RECT", Rect(1, 2, 3, 4, "r") }, { "PAGE", Word(0) } }));
    // Preset to a value other than 0, so that the check proves the reader stored its result here.
    int32_t result = 1;
    form = ReadFormForRuntime(internal, true, &result);
    TbHandleDispose(internal);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(formrec::GetEditorFields(form, &f));
    EXPECT_EQ(f.look, 6);
    formrec::FreeForm(form, nullptr);
}

// A group kind of the test's own: its chunk holds the bounds, its children follow in
// an "OBJG" group.
class TestGroup : public LayoutObject {
public:
    explicit TestGroup(LayoutEditor* e) : LayoutObject(e) {}
    int16_t GetClassKind() const override { return 10; }
    uint8_t GetKind() const override { return kLayoutKindGroup; }
    bool IsGroup() const override { return true; }
    // Reading the bounds as words lets the context turn them round if the file has the other byte
    // order; a plain byte read would not.
    int32_t ReadChunk(FormChunkState*, IFFContext* c) override { return IFFReadWords(c, &fBounds, 8); }
    int32_t WriteChunks(FormChunkState*, IFFContext*) override { return 0; }
    Handle MakeRuntimeRecord() override { return nullptr; }
    LayoutObject* Clone() const override { return new TestGroup(*this); }
};

// A 'GRUP' chunk and its "OBJG" group of children, nested `depth` deep.
Bytes NestedGroup(int depth)
{
    // Each level names its rectangle after its depth, "in2" outside and "in1" inside, so the test
    // can tell the levels apart.
    Bytes children = FormOf({ { "RECT", Rect(1, 1, 2, 2, "in" + std::to_string(depth)) } }, false, "OBJG");
    if (depth > 1) {
        const Bytes inner = NestedGroup(depth - 1);
        // Appended to the children's group: the inner group after the rectangle.
        children.insert(children.end(), inner.begin(), inner.end());
        // The size at offset 4 counts what follows the first 8 bytes. It was written for the
        // rectangle alone and must be renewed after the inner group is appended, or the reader
        // would end the group too early.
        const uint32_t size = uint32_t(children.size() - 8);
        std::memcpy(children.data() + 4, &size, 4);
    }
    Bytes out;
    PutId(out, "GRUP", false);
    Put32(out, 8, false);
    const Bytes bounds = Body {}.w(0).w(0).w(9).w(9).b;
    out.insert(out.end(), bounds.begin(), bounds.end());
    // The children stand behind the 'GRUP' chunk and not inside its 8 bytes; the reader joins them
    // to the group it has just read.
    out.insert(out.end(), children.begin(), children.end());
    return out;
}

// The form of one page holding the nested groups, then a rectangle after them.
Bytes FormWithGroups(int depth)
{
    Bytes form = FormOf({ { "Vers", Vers(3) }, { "PAG#", Word(0) } });
    const Bytes groups = NestedGroup(depth);
    form.insert(form.end(), groups.begin(), groups.end());
    const Bytes tail = FormOf({ { "RECT", Rect(1, 1, 2, 2, "after") }, { "PAGE", Word(0) } });
    // The tail is built as a whole form to reuse the chunk builder; its first 12 bytes, id, size
    // and type, are cut off so that the chunks alone join the page.
    form.insert(form.end(), tail.begin() + 12, tail.end());
    const uint32_t size = uint32_t(form.size() - 8);
    std::memcpy(form.data() + 4, &size, 4);
    return form;
}

TEST_F(FormResourceTest, GroupsTakeTheirChildrenAndTooDeepANestingIsRefused)
{
    RegisterObjectChunk(MakeOSType('G', 'R', 'U', 'P'), [](LayoutEditor* e) -> LayoutObject* { return new TestGroup(e); });
    LayoutEditor e;
    ASSERT_EQ(Load(e, FormWithGroups(2)), 0);
    // The 'GRUP' chunk has no name, so the outer group takes a default one. The inner group and
    // both inner rectangles must not appear in the page's own chain.
    EXPECT_EQ(Names(e.fPages, 0), "Group1|after") << "the group, then what follows it";
    LayoutObject* outer = e.fPages.pages[0].first;
    ASSERT_TRUE(outer->IsGroup());
    LayoutObject* child = outer->GetFirstChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(NameOf(child), "in2");
    EXPECT_EQ(child->GetParent(), outer);
    LayoutObject* inner = child->GetNext();
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->IsGroup());
    EXPECT_EQ(outer->GetLastChild(), inner);
    ASSERT_NE(inner->GetFirstChild(), nullptr);
    EXPECT_EQ(NameOf(inner->GetFirstChild()), "in1");
    EXPECT_EQ(inner->GetFirstChild()->GetParent(), inner);

    // The limit itself is still allowed; one level more is refused.
    EXPECT_EQ(Load(e, FormWithGroups(kMaxGroupDepth)), 0);
    LayoutEditor deep;
    Fill(deep);
    EXPECT_EQ(Load(deep, FormWithGroups(kMaxGroupDepth + 1)), kIFFBadFile);
    EXPECT_EQ(Names(deep.fPages, 1), "a|b") << "the old form stays";
    // Children of an object that is no group are dropped with their group.
    const Bytes orphans = FormOf({ { "Vers", Vers(3) }, { "PAG#", Word(0) }, { "RECT", Rect(1, 1, 2, 2, "r") } });
    // Pieces are joined by hand because the child group has to stand between the 'RECT' and the
    // 'PAGE'. The form's size is corrected last, when all of them are in.
    Bytes form = orphans;
    const Bytes children = FormOf({ { "RECT", Rect(1, 1, 2, 2, "lost") } }, false, "OBJG");
    form.insert(form.end(), children.begin(), children.end());
    Bytes close;
    PutId(close, "PAGE", false);
    Put32(close, 2, false);
    close.push_back(0);
    close.push_back(0);
    form.insert(form.end(), close.begin(), close.end());
    const uint32_t size = uint32_t(form.size() - 8);
    std::memcpy(form.data() + 4, &size, 4);
    LayoutEditor plain;
    ASSERT_EQ(Load(plain, form), 0);
    EXPECT_EQ(Names(plain.fPages, 0), "r");
    EXPECT_EQ(plain.fPages.pages[0].first->GetFirstChild(), nullptr);
}

// A kind of the test's own that keeps the running text attributes it was read with.
class TestText : public LayoutObject {
public:
    explicit TestText(LayoutEditor* e) : LayoutObject(e) {}
    int16_t GetClassKind() const override { return 7; }
    uint8_t GetKind() const override { return kLayoutKindText; }
    int32_t ReadChunk(FormChunkState* s, IFFContext* c) override
    {
        // Copied when the object is read, because the next 'FONT' chunk changes the running
        // attributes.
        fText = s->text;
        return IFFReadWords(c, &fBounds, 8);
    }
    int32_t WriteChunks(FormChunkState*, IFFContext*) override { return 0; }
    Handle MakeRuntimeRecord() override { return nullptr; }
    LayoutObject* Clone() const override { return new TestText(*this); }
    TextAttributes fText {};
};

TEST_F(FormResourceTest, RunningTextAttributesOfBothLayoutsApplyToTheFollowingObjects)
{
    RegisterObjectChunk(MakeOSType('T', 'X', 'T', 'T'), [](LayoutEditor* e) -> LayoutObject* { return new TestText(e); });
    const Bytes bounds = Body {}.w(1).w(1).w(5).w(5).b;
    // The first 'FONT' is the six-word layout with style sheet 7 and serves two objects. The
    // second is the older four-word layout and serves the third.
    const Bytes form = FormOf({ { "Vers", Vers(3) }, { "PAG#", Word(0) },
                                { "FONT", Body {}.w(3).w(10).w(1).w(2).w(7).w(14).b }, { "TXTT", bounds },
                                { "TXTT", bounds }, { "FONT", Body {}.w(4).w(9).w(0).w(1).b }, { "TXTT", bounds },
                                { "PAGE", Word(0) } });
    LayoutEditor e;
    ASSERT_EQ(Load(e, form), 0);
    std::vector<TextAttributes> seen;
    for (LayoutObject* o = e.fPages.pages[0].first; o; o = o->GetNext())
        seen.push_back(static_cast<TestText*>(o)->fText);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].font, 3);
    EXPECT_EQ(seen[0].styleSheet, 7);
    EXPECT_EQ(seen[1].styleSheet, 7) << "the running attributes hold for the next object";
    EXPECT_EQ(seen[2].font, 4);
    EXPECT_EQ(seen[2].size, 9);
    // The missing fields get defaults. Keeping the 7 of the chunk before would give the object a
    // style sheet that its own 'FONT' never named.
    EXPECT_EQ(seen[2].styleSheet, -1) << "an 8-byte FONT has no style sheet";
    EXPECT_EQ(seen[2].lineHeight, 0);
}

// The writer's 'FONT' only when the attributes differ from the running ones; with a
// style sheet, font and size do not count.
TEST_F(FormResourceTest, TheTextWriterWritesAFontChunkOnlyWhenTheAttributesChange)
{
    // Each row is compared with what the rows before it left running. The second repeats the first
    // and writes nothing; the next ones change one attribute at a time. With sheet 5 in force,
    // another font and size write nothing until the last row forces it.
    struct Step {
        int16_t font, size, style, justification, sheet;
        bool force, written;
    } const steps[] = {
        { 3, 10, 0, 0, -1, false, true },
        { 3, 10, 0, 0, -1, false, false },
        { 4, 10, 0, 0, -1, false, true },
        { 4, 12, 0, 0, -1, false, true },
        { 4, 12, 1, 0, -1, false, true },
        { 4, 12, 1, 2, -1, false, true },
        { 4, 12, 1, 2, 5, false, true },
        { 9, 20, 1, 2, 5, false, false },
        { 9, 20, 1, 2, 5, true, true },
    };
    Handle h = TbHandleNew(0);
    RTPBStream* out = RTPBStreamOpenOnHandle(h, 0);
    FormChunkState state;
    IFFContext top, form;
    ASSERT_EQ(IFFOpenWrite(out, &top, kIFFSizeUnknown), 0);
    // The write function gets a context and no state, so the running attributes reach it through
    // this frame. It is set before the group is started, whose context is made from this one.
    top.frame = &state.frame;
    ASSERT_EQ(IFFStartGroup(&top, kIFFForm, kIFFSizeUnknown, MakeOSType('L', 'A', 'Y', 'O'), &form), 0);
    for (const Step& st : steps) {
        // A chunk moves the position on, so an unchanged position means that nothing was written.
        const int32_t before = form.position;
        ASSERT_EQ(WriteTextAttributes(st.force, st.font, st.size, st.style, st.justification, st.sheet, &form), 0);
        EXPECT_EQ(form.position != before, st.written) << st.font << " " << st.size << " " << st.sheet;
    }
    ASSERT_EQ(IFFEndGroup(&form), 0);
    RTPBStreamClose(out);
    TbHandleDispose(h);
}

// What the loader refuses of a form record: a chain that reaches the form record, a
// record of a kind this reader never makes, a record on two chains.
TEST_F(FormResourceTest, TheLoaderRefusesChainsThatDoNotHoldTogether)
{
    struct Case {
        const char* what;
        // Receives the form and the two records of page 1 in chain order, changes one link or
        // kind, and must touch nothing that the lines after the check do not put back.
        std::function<void(Handle form, Handle a, Handle b)> damage;
    } const cases[] = {
        { "sound", [](Handle, Handle, Handle) {} },
        { "a chain that reaches the form record", [](Handle form, Handle, Handle b) { formrec::SetNext(b, form); } },
        { "a record of kind 7", [](Handle, Handle a, Handle) { formrec::SetByte(a, formrec::kKindOffset, 7); } },
        { "a record of the form's kind", [](Handle, Handle, Handle b) { formrec::SetByte(b, formrec::kKindOffset, 17); } },
        { "a record on two pages", [](Handle form, Handle, Handle b) { formrec::SetPageFirst(form, 2, b); } },
        { "a chain that runs in a circle", [](Handle, Handle a, Handle b) { formrec::SetNext(b, a); } },
    };
    for (const Case& c : cases) {
        LayoutEditor e;
        Fill(e);
        Handle stored = HandleOf(Written(e));
        Handle form = ReadFormForRuntime(stored);
        TbHandleDispose(stored);
        ASSERT_NE(form, nullptr);
        Handle a = formrec::PageFirst(form, 1);
        Handle b = formrec::Next(a);
        c.damage(form, a, b);
        // All rows but the first must be refused; the first shows that the untouched form passes,
        // so a refusal comes from the damage.
        EXPECT_EQ(formrec::IsSoundForm(form), std::string(c.what) == "sound") << c.what;
        // Undone before freeing: the damaged links lead to what the form owns.
        formrec::SetByte(a, formrec::kKindOffset, formrec::kKindRect);
        formrec::SetByte(b, formrec::kKindOffset, formrec::kKindRect);
        // The second record was the last of its chain and page 2 was empty, so null in both places
        // restores the form whichever case was run.
        formrec::SetNext(b, nullptr);
        formrec::SetPageFirst(form, 2, nullptr);
        formrec::FreeForm(form, nullptr);
    }
}

// A form copied into another resource file with its form method: the file reopened
// holds both under the new number.
TEST_F(FormResourceTest, AFormIsCopiedWithItsMethodIntoAnotherFile)
{
    // Static for the same reason as in the method test: the service function may not capture
    // anything.
    static Handle sForm = nullptr;
    static Handle sMethod = nullptr;
    LayoutEditor e;
    Fill(e);
    sForm = HandleOf(Written(e));
    sMethod = HandleOf(Body {}.w(0).w(0).w(5).w(5).w(1).w(1).c(9).b);
    gStorageServices.PseudoGetResource = [](ResType type, int16_t id) -> Handle {
        if (type == kFormType && id == 4)
            return sForm;
        return type == kMethodType && id == 9 ? sMethod : nullptr;
    };
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Copy.RSR").string();
    TbResFileCreateByName(path);
    const int16_t saved = TbResFileGetCurrent();
    const int16_t file = TbResFileOpenByName(path);
    ASSERT_NE(file, kTbResNoFile);
    // The newly opened file becomes the current one. Going back to the saved file shows that the
    // copy goes to the file named by its number and not to whichever is current.
    TbResFileSetCurrent(saved);
    // The length is given in octal, which ends after three digits. In a hexadecimal escape the C
    // of the name would be taken as another digit.
    const uint8_t name[] = "\006Copied";
    EXPECT_EQ(CopyFormWithMethods(4, 9, 0, file, name), 0);
    EXPECT_EQ(CopyFormWithMethods(5, 9, 3, file, name), kResErrNotFound) << "a form the structure lacks";
    // Closed before it is opened again for reading, so the checks see what reached the file. The
    // two source handles are still the test's to dispose, as copying does not consume them.
    TbResFileClose(file);
    TbHandleDispose(sForm);
    TbHandleDispose(sMethod);

    const int16_t again = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(again, kTbResNoFile);
    Handle copy = TbResourceGetFromCurrentFile(kFormType, 1);
    ASSERT_NE(copy, nullptr) << "the new number 0 counts as 1";
    uint8_t stored[256];
    TbResourceGetInfo(copy, nullptr, nullptr, stored);
    EXPECT_EQ(Text(stored), "Copied");
    LayoutEditor read;
    ASSERT_EQ(read.LoadForm(copy), 0);
    EXPECT_EQ(Names(read.fPages, 1), "a|b");
    EXPECT_EQ(Text(read.fProperties.windowTitle), "Customers");
    Handle method = TbResourceGetFromCurrentFile(kMethodType, 1);
    ASSERT_NE(method, nullptr);
    // Six words and one byte, the whole method as it was given.
    EXPECT_EQ(TbHandleGetSize(method), 13);
    // The form and the method came from this file and are released with it, so neither is disposed
    // separately.
    TbResFileClose(again);
}

TEST_F(FormResourceTest, TheDesignStartFillsTheFormReaderOfTheLowerLayers)
{
    StartFormEditor();
    LayoutEditor e;
    Fill(e);
    Handle stored = HandleOf(Written(e));
    Handle form = nullptr;
    EXPECT_EQ(TheFormEditorServices().ReadFormFromIFF(stored, &form), noErr);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(formrec::PageCount(form), 2);
    formrec::FreeForm(form, nullptr);
    TbHandleDispose(stored);
    Handle damaged = HandleOf(FormOf({ { "Vers", Vers(3) }, { "PAGE", Word(0) } }));
    // The variable still holds the form freed above; a failed read has to set it to null so that a
    // caller cannot use the old value.
    EXPECT_EQ(TheFormEditorServices().ReadFormFromIFF(damaged, &form), kIFFBadFile);
    EXPECT_EQ(form, nullptr);
    TbHandleDispose(damaged);
    StopFormEditor();
    // After the stop the service is still callable but answers with an error of its own, which
    // shows that the reader was taken out again.
    EXPECT_EQ(TheFormEditorServices().ReadFormFromIFF(nullptr, &form), 9001);
}

} // namespace
