// Fields, variables and static texts in the 'FO7Q' form resource: written and read
// back in both byte orders, their entry settings ('SATT') and default strings ('DfSt'),
// older and damaged chunks, the records the form runtime gets, the radio buttons of a
// group, the display format's items, and forms of the older stream format.
#include "tests/design/formeditor/FormBytes.h"

#include "design/formeditor/FormEditorStart.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "app/ToolboxStart.h"
#include "forms/runtime/FormRecords.h"
#include "framework/core/VByteOrder.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/services/CacheServices.h"
#include "framework/services/StorageServices.h"
#include "support/services/FormEditorServices.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace formbytes;

// Turns a length-prefixed string into a std::string: byte 0 is the count and the characters start
// at byte 1. The bytes 3 'v' 'O' 'K' give "vOK", and a count of 0 gives an empty string. Whatever
// lies behind the counted characters is ignored, so a fixed-size buffer can be passed as it is.
std::string Text(const uint8_t* pascal) { return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]); }

// The inverse of Text. The caller provides room for the characters plus the count byte, and the
// count has to fit in one byte. Bytes behind the new string keep their old values, which is why
// callers with local buffers zero them first.
void SetPascal(uint8_t* field, const std::string& s)
{
    field[0] = uint8_t(s.size());
    std::memcpy(field + 1, s.data(), s.size());
}

// Names an object and hands the same pointer back with its own type, so that creation, naming and
// assignment fit in one expression. The buffer takes a count byte and at most 31 characters.
template <class T>
T* Named(T* o, const std::string& name)
{
    uint8_t n[32] = { 0 };
    SetPascal(n, name);
    o->SetName(n);
    return o;
}

// A string-list image: the tag in host order, a count and the strings.
Handle StringList(const std::vector<std::string>& items)
{
    // Tag and count are appended as they lie in memory, so the image is in the order of the
    // machine running the test. The strings follow with one count byte each and no padding: "one"
    // and "two" make 4 + 2 + 4 + 4 = 14 bytes.
    Bytes b;
    const OSType tag = MakeOSType('S', 'T', 'R', '#');
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(&tag), reinterpret_cast<const uint8_t*>(&tag) + 4);
    const int16_t n = int16_t(items.size());
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 2);
    for (const std::string& s : items) {
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    return HandleOf(b);
}

// Opens the program's resource file for each test and keeps copies of the two global service
// tables. Tests overwrite single entries of these tables with stubs; TearDown puts the copies back
// so that no stub reaches the next test.
class EditableObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile) << path;
        // Takes the byte order from the file just opened, so it has to come after the check that
        // the open succeeded.
        UseProgramByteOrder(fProgram);
        RegisterLayoutObjectKinds();
        fCache = gCacheServices;
        fStorage = gStorageServices;
        // Default names are numbered by global counters. Without the reset the name "Field1"
        // expected for an unnamed field would depend on which tests ran before.
        ResetObjectNameCounters();
    }
    void TearDown() override
    {
        gCacheServices = fCache;
        gStorageServices = fStorage;
        // TearDown also runs when the assertion in SetUp failed; the file number is then still
        // kTbResNoFile and there is nothing to close.
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }

    // A form of table 5: a field with entry settings, a button with default strings
    // and a text, on page 1.
    static Bytes Stored()
    {
        LayoutEditor e;
        e.fTable = 5;
        // The page table is indexed by page number, so a form whose last page is 1 needs two
        // entries: page 0, left empty here, and page 1.
        e.fPages.lastPage = 1;
        e.fPages.pages.assign(2, { nullptr, nullptr });
        auto* f = Named(new FieldObject(&e), "price");
        f->fBounds = TbRect { 10, 20, 30, 120 };
        // The field's table number is left alone on purpose: the read-back test expects the form's
        // table 5 in its place.
        f->fFieldNumber = 2;
        f->fAppearance = 1;
        f->fFont = 3;
        f->fSize = 10;
        f->fEntryC = 1;
        f->fVerticalBar = 1;
        f->fTipId = 4;
        f->fDialect = 7;
        // Bits 0, 2 and 32 are set. Bit 32 lies in the upper half, so a writer or reader that kept
        // only 32 flag bits would fail the comparison after reading.
        f->SetScriptFlags(0x0000000100000005ull);
        f->SetDisplayFormat("###,##0.00");
        // Makes the entry settings record that the field does not have yet and returns it for
        // editing. Its presence is what produces a 'SATT' chunk in front of the field.
        EntryAttributes* a = f->EditAttributes();
        a->choiceList = 7;
        a->choiceListSet = 1;
        a->minimum.kind = EntryBound::kReal;
        a->minimum.SetReal(1.5);
        // The two bounds get different kinds on purpose: both hold a real number, and the kind has
        // to survive along with the value.
        a->maximum.kind = EntryBound::kTime;
        a->maximum.SetReal(3600);
        SetPascal(a->defaultValue, "abc");
        SetPascal(a->entryFilter, "&9");
        a->optionF = 1;
        auto* v = Named(new VarObject(&e), "ok");
        v->fBounds = TbRect { 40, 20, 60, 100 };
        v->SetDataType(2, true);
        // The literal carries its own count byte, octal 003, followed by the three characters.
        uint8_t var[] = "\003vOK";
        v->SetVariableName(var);
        v->SetDisplayFormat("OK");
        v->fForeColor = 0xDD0806;
        v->fMethodNumber = 0;
        v->SetDefaultStrings(StringList({ "one", "two" }));
        auto* t = Named(new TextObject(&e), "label");
        t->fBounds = TbRect { 70, 20, 90, 200 };
        t->fFont = 3;
        t->fSize = 14;
        t->fJustification = 11;
        t->SetText("Hello", 5);
        // The chain has to be linked in both directions, and the page entry below names its first
        // and last object. The button in the middle is reached through the links alone.
        f->SetNext(v);
        v->SetPrevious(f);
        v->SetNext(t);
        t->SetPrevious(v);
        e.fPages.pages[1] = { f, t };
        Handle h = TbHandleNew(0);
        // An EXPECT and not an ASSERT, because the fatal form returns without a value and cannot
        // be used in a function that returns Bytes.
        EXPECT_TRUE(e.Save(h));
        Bytes out = BytesOf(h);
        TbHandleDispose(h);
        return out;
    }

    CacheServices fCache;
    StorageServices fStorage;
    int16_t fProgram = kTbResNoFile;
};

TEST_F(EditableObjectsTest, AFormOfAFieldAVariableAndATextReadsBackInBothByteOrders)
{
    const Bytes written = Stored();
    std::vector<std::string> ids;
    for (const Chunk& c : ChunksOf(written))
        ids.push_back(c.id);
    // The first nine chunks come before the first object of page 1 and are not compared here. The
    // 'PAGE' chunk stands behind the objects of its page, so it closes the list of page 1 and only
    // 'FON#' follows.
    const std::vector<std::string> page1(ids.begin() + 9, ids.end());
    EXPECT_EQ(page1, (std::vector<std::string> { "DRAW", "FONT", "SATT", "FILD", "DRAW", "FONT", "VAR ", "DfSt",
                         "FONT", "TEXT", "PAGE", "FON#" }))
        << "running attributes only where they change; 'SATT' before its field, 'DfSt' after its variable";

    // One set of expectations serves both passes: the second pass reads the same form with its
    // numbers swapped, and nothing of that may show in the loaded objects.
    for (bool big : { false, true }) {
        SCOPED_TRACE(big ? "the other byte order" : "this byte order");
        const Bytes bytes = big ? Swapped(written) : written;
        Handle h = HandleOf(bytes);
        LayoutEditor e;
        ASSERT_EQ(e.LoadForm(h), 0);
        // The image is released before the first check, so the objects have to hold their own
        // copies of strings, settings and lists.
        TbHandleDispose(h);
        // The cast yields null when the first object was read as another kind, and the assertion
        // then stops the test before the pointer is used.
        auto* f = dynamic_cast<FieldObject*>(e.fPages.pages[1].first);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->fFieldNumber, 2);
        EXPECT_EQ(f->fTableNumber, 5) << "table 0 is written as the form's table";
        EXPECT_EQ(f->fBounds.right, 120);
        EXPECT_EQ(f->fAppearance, 1);
        EXPECT_EQ(f->fSize, 10);
        EXPECT_EQ(f->fEntryC, 1);
        EXPECT_EQ(f->fVerticalBar, 1);
        EXPECT_EQ(f->fTipId, 4);
        EXPECT_EQ(f->fDialect, 7);
        EXPECT_EQ(f->ScriptFlags(), 0x0000000100000005ull);
        EXPECT_EQ(f->DisplayFormat(), "###,##0.00");
        const EntryAttributes* a = AttributesOf(f->Attributes());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->choiceList, 7);
        EXPECT_EQ(a->minimum.kind, EntryBound::kReal);
        EXPECT_EQ(a->minimum.Real(), 1.5);
        EXPECT_EQ(a->maximum.kind, EntryBound::kTime);
        EXPECT_EQ(a->maximum.Real(), 3600);
        EXPECT_EQ(Text(a->defaultValue), "abc");
        EXPECT_EQ(Text(a->entryFilter), "&9");
        EXPECT_EQ(a->optionF, 1);

        auto* v = dynamic_cast<VarObject*>(f->GetNext());
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->fSubKind, 2);
        // Sub-kind, class kind and data kind are three separate numberings: the button made with
        // SetDataType(2, true) has sub-kind 2, class kind 14 and data kind 9.
        EXPECT_EQ(v->GetClassKind(), 14);
        EXPECT_EQ(v->fDataKind, 9) << "a button's data kind";
        uint8_t name[32];
        v->GetVariableName(name);
        EXPECT_EQ(Text(name), "vOK");
        EXPECT_EQ(v->DisplayFormat(), "OK");
        EXPECT_EQ(v->ForeColor(), 0xDD0806);
        ASSERT_NE(v->DefaultStrings(), nullptr);
        // The list is compared in host order in the swapped pass too, so the reader has to convert
        // tag and count while loading and may not keep the chunk's bytes as they are.
        const OSType tag = MakeOSType('S', 'T', 'R', '#');
        EXPECT_EQ(std::memcmp(*v->DefaultStrings(), &tag, 4), 0) << "the tag in host order";
        int16_t count;
        // The count is behind the four tag bytes; it is copied out because the address need not be
        // aligned for a 16-bit read.
        std::memcpy(&count, *v->DefaultStrings() + 4, 2);
        EXPECT_EQ(count, 2);

        auto* t = dynamic_cast<TextObject*>(v->GetNext());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Text(), "Hello");
        EXPECT_EQ(t->fSize, 14);
        EXPECT_EQ(t->fJustification, 11);
        EXPECT_EQ(t->GetNext(), nullptr);
    }
}

TEST_F(EditableObjectsTest, TheRuntimeRecordsCarryWhatTheFormRuntimeReads)
{
    const Bytes bytes = Stored();
    Handle h = HandleOf(bytes);
    // Starts as a value other than success, so that the number printed on failure is not mistaken
    // for a good result.
    int32_t result = 1;
    Handle form = ReadFormForRuntime(h, false, &result);
    TbHandleDispose(h);
    ASSERT_NE(form, nullptr) << result;
    ASSERT_TRUE(formrec::IsSoundForm(form));
    using namespace formrec;
    // The records form a chain in the order of the objects on the page: field, button, text. Each
    // step checks the kind first, since the offsets used afterwards are valid for that kind of
    // record alone.
    Handle field = PageFirst(form, 1);
    ASSERT_EQ(Kind(field), kKindField);
    EXPECT_EQ(Word(field, kFieldTableOffset), 5);
    EXPECT_EQ(Word(field, kFieldNumberOffset), 2);
    EXPECT_EQ(Word(field, kFieldControl.fontSize), 10);
    EXPECT_EQ(Byte(field, kFieldFrameFlagOffset), 1) << "an appearance frames the field";
    EXPECT_EQ(Events(field, kFieldEventsOffset), 0x0000000100000005ull);
    uint8_t format[32];
    Name(field, kFieldControl.text, format);
    EXPECT_EQ(Text(format), "###,##0.00");
    // The entry settings are not part of the field's record; it refers to them by a handle stored
    // at this offset.
    Handle props = HandleInRecord(field, kFieldControl.entryProperties, kEntryPropertiesSize);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(Word(props, kEntryChoiceListOffset), 7);
    EXPECT_EQ(Byte(props, kEntryVerticalBarOffset), 1) << "the scroll bar goes to the copied settings";
    // The filter is stored with a count byte, so its characters begin one byte past the offset.
    EXPECT_EQ(std::string(*props + kEntryFilterOffset + 1, 2), "&9");

    Handle button = Next(field);
    ASSERT_EQ(Kind(button), kKindActive);
    EXPECT_EQ(Byte(button, kActiveSubtypeOffset), 2);
    uint8_t var[32];
    Name(button, kActiveVariableOffset, var);
    EXPECT_EQ(Text(var), "vOK");
    EXPECT_EQ(std::string(*button + kActiveControl.text + 1, size_t(Byte(button, kActiveControl.text))), "OK");
    EXPECT_EQ(Long(button, kActiveControl.fore), 0xDD0806u);
    // A string list begins with a 4-byte tag and a 2-byte count, which gives the 6 bytes asked for
    // here.
    EXPECT_NE(HandleInRecord(button, kActiveDefaultStringsOffset, 6), nullptr);

    Handle text = Next(button);
    ASSERT_EQ(Kind(text), kKindStaticText);
    EXPECT_EQ(Word(text, kTextSizeOffset), 14);
    EXPECT_EQ(Word(text, kTextJustOffset), 11);
    Handle characters = HandleInRecord(text, kTextHandleOffset, 1);
    ASSERT_NE(characters, nullptr);
    // Unlike the names and formats above, the text has no count byte: its length is the size of
    // the handle.
    EXPECT_EQ(std::string(*characters, size_t(TbHandleGetSize(characters))), "Hello");
    EXPECT_EQ(Next(text), nullptr);
    // The record owns the handles it was given: freed with it under the sanitizers.
    FreeForm(form, nullptr);
}

// Rounded rectangles, ovals, lines and button grids: each kind's chunk read back, and
// the record the runtime draws (a line's rect normalised with its direction).
TEST_F(EditableObjectsTest, TheDrawnShapesReadBackAndBecomeTheirRecords)
{
    LayoutEditor e;
    e.fPages.lastPage = 1;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    // The vector holds base pointers so that the shapes can be placed and linked in one way. Their
    // order matters: the class kinds expected below and the order of the runtime records follow
    // it.
    std::vector<DrawingObject*> shapes { Named(new RoundRectObject(&e), "round"), Named(new OvalObject(&e), "oval"),
        Named(new LineObject(&e), "rising"), Named(new LineObject(&e), "flat"), Named(new MatrixObject(&e), "grid") };
    shapes[0]->fBounds = TbRect { 0, 0, 20, 30 };
    shapes[1]->fBounds = TbRect { 0, 40, 20, 70 };
    // Rectangles are given as top, left, bottom, right. Top 60 is larger than bottom 40, and this
    // is how a line keeps its direction; the other shapes have top above bottom.
    shapes[2]->fBounds = TbRect { 60, 10, 40, 50 }; // from bottom-left up to the right
    // Top and bottom are equal, so the line has no height of its own. With a pen height of 3 its
    // runtime rectangle ends at 80 + 3 = 83.
    shapes[3]->fBounds = TbRect { 80, 10, 80, 50 };
    shapes[3]->fDrawing.penHeight = 3;
    // A static cast is enough: the fifth element was created as a MatrixObject a few lines above.
    auto* grid = static_cast<MatrixObject*>(shapes[4]);
    grid->fBounds = TbRect { 90, 0, 130, 90 };
    grid->fRows = 3;
    grid->fColumns = 4;
    grid->fLayer = 2;
    for (size_t i = 1; i < shapes.size(); ++i) {
        shapes[i - 1]->SetNext(shapes[i]);
        shapes[i]->SetPrevious(shapes[i - 1]);
    }
    e.fPages.pages[1] = { shapes.front(), shapes.back() };
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(e.Save(h));
    LayoutEditor read;
    ASSERT_EQ(read.LoadForm(h), 0);
    LayoutObject* o = read.fPages.pages[1].first;
    const std::vector<int16_t> classKinds { 2, 3, 4, 4, 9 };
    for (size_t i = 0; i < classKinds.size(); ++i, o = o->GetNext()) {
        ASSERT_NE(o, nullptr) << i;
        EXPECT_EQ(o->GetClassKind(), classKinds[i]) << i;
        // The original shapes still exist in the first editor and serve as the expected values.
        // The rising line keeps top 60 here, while its runtime record below has top 40.
        EXPECT_EQ(o->Bounds().top, shapes[i]->Bounds().top) << "a line's points as stored";
    }
    // The second pointer of a page entry is the last object of the chain, here the grid. This also
    // checks that the reader sets the end of the page and not just its start.
    auto* g = dynamic_cast<MatrixObject*>(read.fPages.pages[1].second);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->fRows, 3);
    EXPECT_EQ(g->fColumns, 4);
    EXPECT_EQ(g->fLayer, 2);

    int32_t r = 0;
    Handle form = ReadFormForRuntime(h, false, &r);
    TbHandleDispose(h);
    ASSERT_NE(form, nullptr) << r;
    using namespace formrec;
    Handle round = PageFirst(form, 1), oval = Next(round), rising = Next(oval), flat = Next(rising), matrix = Next(flat);
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(Kind(round), kKindRoundRect);
    EXPECT_EQ(Kind(oval), kKindOval);
    EXPECT_EQ(Kind(rising), kKindLine);
    // The points 60 and 40 are exchanged so that top is the smaller one. That would lose the
    // slope, so the record keeps it in a separate direction byte.
    EXPECT_EQ(Rect(rising).top, 40) << "normalised";
    EXPECT_EQ(Byte(rising, kLineDirectionOffset), 1) << "bottom-left to top-right";
    EXPECT_EQ(Byte(flat, kLineDirectionOffset), 0);
    EXPECT_EQ(Rect(flat).bottom, 83) << "a line without height takes the pen's";
    EXPECT_EQ(Kind(matrix), kKindMatrix);
    EXPECT_EQ(Word(matrix, kMatrixRowsOffset), 3);
    EXPECT_EQ(Word(matrix, kMatrixColumnsOffset), 4);
    EXPECT_TRUE(IsSoundForm(form));
    FreeForm(form, nullptr);
}

TEST_F(EditableObjectsTest, GroupBoxesAndStringReferencesOfTexts)
{
    LayoutEditor e;
    e.fPages.lastPage = 1;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    auto* box = Named(new GroupBoxObj(&e), "box");
    box->fBounds = TbRect { 0, 0, 50, 100 };
    box->SetText("Options", 7);
    auto* reference = Named(new TextObject(&e), "ref");
    // A text of the form colon, list number, comma, item number stands for a string from a string
    // list. It is stored as written and replaced only in the runtime record.
    reference->SetText(":803,33", 7);
    auto* notReference = Named(new TextObject(&e), "plain");
    // The length passed is 5, so the text ends with the comma and names no item. It has to reach
    // the runtime record unchanged.
    notReference->SetText(":803,", 5);
    box->SetNext(reference);
    reference->SetPrevious(box);
    reference->SetNext(notReference);
    notReference->SetPrevious(reference);
    e.fPages.pages[1] = { box, notReference };
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(e.Save(h));
    LayoutEditor read;
    ASSERT_EQ(read.LoadForm(h), 0);
    auto* b = dynamic_cast<GroupBoxObj*>(read.fPages.pages[1].first);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Text(), "Options");
    EXPECT_EQ(b->GetClassKind(), 8);
    auto* t = dynamic_cast<TextObject*>(b->GetNext());
    ASSERT_NE(t, nullptr);
    // Were the looked-up string kept in the editor instead, the next save would write "Field" and
    // the reference would be gone.
    EXPECT_EQ(t->Text(), ":803,33") << "the stored text stays the reference";
    int32_t r = 0;
    Handle form = ReadFormForRuntime(h, false, &r);
    TbHandleDispose(h);
    ASSERT_NE(form, nullptr) << r;
    using namespace formrec;
    // Returns "?" for a record without a text handle, so that a missing text cannot be confused
    // with an empty one in the comparisons.
    auto text = [](Handle record) {
        Handle t = HandleInRecord(record, kTextHandleOffset, 0);
        return t ? std::string(*t, size_t(TbHandleGetSize(t))) : std::string("?");
    };
    Handle first = PageFirst(form, 1);
    EXPECT_EQ(Kind(first), kKindGroupBox);
    EXPECT_EQ(text(first), "Options");
    EXPECT_EQ(text(Next(first)), "Field") << "item 33 of list 803 in the record";
    EXPECT_EQ(text(Next(Next(first))), ":803,") << "no item number: not a reference";
    FreeForm(form, nullptr);
}

// The chunks of a one-page form around `objects`.
Bytes OnePage(const std::vector<Chunk>& objects, bool big = false)
{
    // A 'PAGE' chunk ends the page whose number it carries. Page 0 is closed before any object and
    // stays empty; the objects then belong to page 1, closed by the last chunk. The order flag
    // goes to the chunk bodies and to the enclosing form alike, since both have to agree.
    std::vector<Chunk> chunks { { "Vers", Vers(3, big) }, { "PAG#", Word(1, big) }, { "PAGE", Word(0, big) } };
    chunks.insert(chunks.end(), objects.begin(), objects.end());
    chunks.push_back({ "PAGE", Word(1, big) });
    return FormOf(chunks, big);
}

// A 'FILD' body; `cut` ends it after that many of its optional fields.
Bytes FieldChunk(int16_t field, int16_t table, const std::string& name, size_t cut = 99, bool big = false)
{
    // The fixed part that even the shortest chunk has: bounds, appearance bytes, an empty display
    // format with its padding byte, then the field and table numbers. The format's count byte is
    // at offset 16: four words, two bytes and three more words come before it.
    Body b { big };
    b.w(1).w(2).w(21).w(102).c(0).c(1).w(0).w(0).w(0).p("").c(0);
    b.w(field).w(table).c(0).c(0);
    // Each entry appends one optional group when called, in the order in which the chunk holds
    // them. The entries refer to the local body and to the parameters, so they may be called only
    // inside this function.
    std::vector<std::function<void()>> rest {
        [&] { b.l(0).w(0); }, [&] { b.p(name); }, [&] { b.l(0x00FF); }, [&] { b.c(3).c(0); },
        [&] { b.c(0).l(0); }, [&] { b.c(0); }, [&] { b.l(0); }, [&] { b.c(0).c(4); }, [&] { b.l(8).l(0x00FF).l(1); },
        [&] { b.c(0).c(0).c(0).c(0).c(0); },
    };
    // A cut of 0 leaves the fixed part alone, 2 ends the chunk right after the name, and the
    // default 99 is beyond the list and writes everything.
    for (size_t i = 0; i < rest.size() && i < cut; ++i)
        rest[i]();
    return b.b;
}

// A 'VAR ' body of sub-kind `subKind`; `cut` as for fields (7: ends after the
// hide-scroll-bar byte).
Bytes VarChunk(int32_t subKind, const std::string& variable, const std::string& format, size_t cut = 99,
               bool big = false)
{
    Body b { big };
    b.w(5).w(6).w(25).w(106).c(0).c(1).w(0).w(0).w(0).p(format);
    // The count byte and the characters together have to take an even number of bytes. "OK" takes
    // 1 + 2 = 3 and gets a zero behind it; "One" takes 1 + 3 = 4 and gets none.
    if ((format.size() & 1) == 0)
        b.c(0);
    // The variable's name starts in a field of eight bytes: its count and up to seven characters,
    // with zeros behind a shorter name. The count byte gives the whole length even when the name
    // does not fit.
    Bytes name(8, 0);
    name[0] = uint8_t(variable.size());
    std::memcpy(name.data() + 1, variable.data(), std::min<size_t>(variable.size(), 7));
    // The size of the name's field stands before it and is never below 8. The name "v" gives 8; a
    // name of nine characters gives 10.
    b.c(uint8_t(std::max<size_t>(8, variable.size() + 1)));
    b.b.insert(b.b.end(), name.begin(), name.end());
    // Characters beyond the seventh follow the fixed field. With nine characters the loop runs for
    // i = 8 and 9 and writes characters 8 and 9, which are at indexes 7 and 8.
    for (size_t i = 8; i < variable.size() + 1; ++i)
        b.c(uint8_t(variable[i - 1]));
    b.l(subKind).l(0).c(0).c(0).c(0).c(0).c(0).c(0).c(0).c(0).w(0);
    // The last entry is what separates a whole chunk from an older one cut at 7. The test of older
    // chunks reads the horizontal bar, the layer and the data kind of an enterable variable from
    // it.
    std::vector<std::function<void()>> rest {
        [&] { b.l(0).w(0); }, [&] { b.p(variable); }, [&] { b.l(0x0F); }, [&] { b.c(3).c(0); },
        [&] { b.c(0).l(0); }, [&] { b.c(0).l(0); }, [&] { b.c(0); },
        [&] { b.c(1).c(1).c(2).l(8).l(0x0F).l(0).c(0).c(0).c(0).c(0).c(0).c(0).c(2); },
    };
    for (size_t i = 0; i < rest.size() && i < cut; ++i)
        rest[i]();
    return b.b;
}

Bytes Satt(const std::string& filter, bool withOptionF, bool big = false)
{
    Body b { big };
    // The first word is the choice list, which the tests expect as 3. This line writes 10 bytes,
    // so the first bound starts at offset 10.
    b.w(3).c(1).c(0).w(-1).c(0).c(0).w(-1);
    // Each bound takes 12 bytes: a kind byte, a zero byte and ten bytes of value. The two bounds
    // therefore cover offsets 10 to 33, and the first value starts at 12.
    b.c(5).c(0).raw(10, 0).c(5).c(0).raw(10, 0);
    b.c(1).c(0).p("").p(filter);
    // An older record ends with the filter. The reader has to accept that and leave option F at 0.
    if (withOptionF)
        b.c(1).c(uint8_t(filter.size()));
    return b.b;
}

// The settings stand in a chunk of their own before the object they belong to. The reader has to
// hold them until an object comes that can take them, give them to that one, and pass over objects
// that cannot.
TEST_F(EditableObjectsTest, EntrySettingsWaitForTheNextEditableObject)
{
    struct Case {
        const char* what;
        std::vector<Chunk> objects;
        int attributed;  // index in the chain of the object that holds settings, -1 none
        uint8_t optionF;
    };
    const Case cases[] = {
        { "before its field", { { "SATT", Satt("&9", true) }, { "FILD", FieldChunk(1, 1, "a") } }, 0, 1 },
        { "an older record without option F", { { "SATT", Satt("&9", false) }, { "FILD", FieldChunk(1, 1, "a") } },
            0, 0 },
        { "past a rectangle to the next field",
            { { "SATT", Satt("&9", true) }, { "RECT", Rect(0, 0, 5, 5, "r") }, { "FILD", FieldChunk(1, 1, "a") } },
            1, 1 },
        { "to a variable", { { "SATT", Satt("x", true) }, { "VAR ", VarChunk(0, "v", "") } }, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle h = HandleOf(OnePage(c.objects));
        LayoutEditor e;
        ASSERT_EQ(e.LoadForm(h), 0);
        TbHandleDispose(h);
        int i = 0;
        for (LayoutObject* o = e.fPages.pages[1].first; o; o = o->GetNext(), ++i) {
            // A rectangle is not an EditableObject, so the cast gives null and the object counts
            // as one without settings.
            auto* editable = dynamic_cast<EditableObject*>(o);
            const EntryAttributes* a = editable ? AttributesOf(editable->Attributes()) : nullptr;
            // Checks both sides: the expected object has the settings, and the others in the chain
            // have none. Settings handed out twice would fail in the other branch.
            if (i == c.attributed) {
                ASSERT_NE(a, nullptr);
                EXPECT_EQ(a->choiceList, 3);
                EXPECT_EQ(a->optionF, c.optionF);
            } else {
                EXPECT_EQ(a, nullptr) << i;
            }
        }
    }
    // A record of defaults is dropped: nothing to write next time.
    FieldObject f(nullptr);
    f.EditAttributes()->optionA = 1;
    // Hands the field its own record back, which makes it decide again whether the record is worth
    // keeping. Option A is set but does not count, so the record goes. A pointer taken from
    // EditAttributes before this call must not be used after it.
    f.SetAttributes(f.Attributes());
    EXPECT_EQ(f.Attributes(), nullptr) << "option A alone does not keep the record";
}

// The rule is the reverse of that for entry settings: default strings come after their object and
// belong to the object read immediately before. Anything in between, even a chunk whose kind is
// not read, breaks the connection and the strings are dropped.
TEST_F(EditableObjectsTest, DefaultStringsGoOnlyToTheVariableReadJustBefore)
{
    // A list image as a writer of the other order stores it.
    Bytes other { 'S', 'T', 'R', '#', 0, 2, 1, 'a', 1, 'b' };
    // The same list as the reader should leave it: the tag as this machine holds it and the count
    // 2 with its low byte first. The strings are single bytes with count bytes and look the same
    // in either order.
    Bytes ours = other;
    const OSType tag = MakeOSType('S', 'T', 'R', '#');
    std::memcpy(ours.data(), &tag, 4);
    ours[4] = 2;
    ours[5] = 0;
    struct Case {
        const char* what;
        std::vector<Chunk> objects;
        bool variableHasStrings;
    };
    const Case cases[] = {
        { "after its variable", { { "VAR ", VarChunk(5, "v", "") }, { "DfSt", ours } }, true },
        { "after a field", { { "VAR ", VarChunk(5, "v", "") }, { "FILD", FieldChunk(1, 1, "a") }, { "DfSt", ours } },
            false },
        { "after an object of a kind not read",
            { { "VAR ", VarChunk(5, "v", "") }, { "SPIC", Rect(0, 0, 5, 5, "p") }, { "DfSt", ours } }, false },
        { "of the other order", { { "VAR ", VarChunk(5, "v", "") }, { "DfSt", other } }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle h = HandleOf(OnePage(c.objects));
        LayoutEditor e;
        ASSERT_EQ(e.LoadForm(h), 0);
        // In each case the variable is the first object, so the same pointer shows whether it
        // received the strings or was passed by.
        auto* v = dynamic_cast<VarObject*>(e.fPages.pages[1].first);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->DefaultStrings() != nullptr, c.variableHasStrings);
        if (v->DefaultStrings()) {
            // Comparing the whole image shows that the strings came through as well, not just the
            // converted head. The case of the other order has to end with the same bytes as the
            // first case.
            EXPECT_EQ(BytesOf(v->DefaultStrings()), ours) << "the tag and count in host order";
        }
        // The runtime reader hands them to the last record the same way.
        int32_t r = 0;
        Handle form = ReadFormForRuntime(h, false, &r);
        TbHandleDispose(h);
        ASSERT_NE(form, nullptr) << r;
        Handle record = formrec::PageFirst(form, 1);
        EXPECT_EQ(formrec::HandleInRecord(record, formrec::kActiveDefaultStringsOffset, 6) != nullptr,
                  c.variableHasStrings);
        formrec::FreeForm(form, nullptr);
    }
}

TEST_F(EditableObjectsTest, OlderAndDamagedChunksOfFieldsAndVariables)
{
    // Fields: a chunk of the reference only, one that ends after the name.
    {
        // The first chunk ends after the field and table numbers. The second has the next two
        // optional groups too, the second of which is the name.
        Handle h = HandleOf(OnePage({ { "FILD", FieldChunk(3, 1, "short", 0) }, { "FILD", FieldChunk(3, 1, "n", 2) } }));
        LayoutEditor e;
        ASSERT_EQ(e.LoadForm(h), 0);
        TbHandleDispose(h);
        auto* a = dynamic_cast<FieldObject*>(e.fPages.pages[1].first);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->fLookNumber, 0);
        EXPECT_EQ(a->ScriptFlags(), DefaultObjectFlags64(0, false)) << "flags not stored are the defaults";
        uint8_t name[32];
        a->GetName(name);
        // The chunk ended before its name. The number 1 relies on the counters having been reset
        // in SetUp.
        EXPECT_EQ(Text(name), "Field1") << "read without a name, named by its kind";
        auto* b = dynamic_cast<FieldObject*>(a->GetNext());
        ASSERT_NE(b, nullptr);
        b->GetName(name);
        EXPECT_EQ(Text(name), "n");
        EXPECT_EQ(b->fLayer, 0);
    }
    // A table beyond the structure's is the form's; a field beyond that table's is 1.
    gCacheServices.TableCount = [] { return int16_t(3); };
    gCacheServices.FieldCount = [](int16_t) { return int16_t(4); };
    {
        // Field 9 of table 8 is out of range twice. The table is settled first: 8 is above 3, so
        // the form's table 2 takes its place; 9 is above that table's 4 fields, so field 1 does.
        Handle h = HandleOf(OnePage({ { "FILD", FieldChunk(9, 8, "far") } }));
        LayoutEditor e;
        e.fTable = 2;
        ASSERT_EQ(e.LoadForm(h), 0);
        TbHandleDispose(h);
        auto* f = dynamic_cast<FieldObject*>(e.fPages.pages[1].first);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->fTableNumber, 2);
        EXPECT_EQ(f->fFieldNumber, 1);
    }
    // Variables: an older chunk that ends after the hide-scroll-bar byte, a whole one, a
    // bevel button whose list is only its title.
    {
        Bytes bevel = VarChunk(18, "b", "Title");
        // The first two variables differ in their names and in the last optional group alone, so
        // differences in the values below come from that group.
        Handle h = HandleOf(OnePage({ { "VAR ", VarChunk(0, "old", "", 7) }, { "VAR ", VarChunk(0, "new", "") },
            { "VAR ", bevel } }));
        LayoutEditor e;
        ASSERT_EQ(e.LoadForm(h), 0);
        TbHandleDispose(h);
        auto* old = dynamic_cast<VarObject*>(e.fPages.pages[1].first);
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(old->fHorizontalBar, 0);
        EXPECT_EQ(old->fLayer, 0);
        EXPECT_EQ(old->ScriptFlags(), 0x0Fu) << "bits 0-31 from the chunk, the rest cleared";
        EXPECT_EQ(old->fDataKind, 0);
        auto* whole = dynamic_cast<VarObject*>(old->GetNext());
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(whole->fHorizontalBar, 1);
        EXPECT_EQ(whole->fLayer, 2);
        EXPECT_EQ(whole->fDataKind, 2) << "the stored data kind of an enterable variable";
        auto* b = dynamic_cast<VarObject*>(whole->GetNext());
        ASSERT_NE(b, nullptr);
        // The stored format has one item. The reader completes it to seven, the title followed by
        // numbers, since a bevel button's settings are kept in the items of its format.
        EXPECT_EQ(b->DisplayFormat(), "Title;0;0;0;0;0;1") << "a bevel list of its title only";
        EXPECT_EQ(b->fDataKind, 9);
    }
    // Lengths beyond the chunk fail the read: the form is refused as a whole.
    {
        Bytes cutFormat = FieldChunk(1, 1, "a");
        // Offset 16 is the count byte of the format in the chunk built by FieldChunk. The body has
        // far fewer than 200 bytes behind it, so reading the format has to stop with an error.
        cutFormat[16] = 200; // the display format's length
        Handle h = HandleOf(OnePage({ { "FILD", cutFormat } }));
        LayoutEditor e;
        EXPECT_EQ(e.LoadForm(h), kIFFShortChunk);
        TbHandleDispose(h);
        // The same for a text whose length is a 32-bit number: 1000 characters are announced and
        // none follow.
        Bytes cutText = Body {}.w(0).w(0).w(10).w(10).raw(8, 0).c(0).l(1000).b;
        h = HandleOf(OnePage({ { "TEXT", cutText } }));
        // The editor that refused the form before is used again, so a failed load has to leave it
        // able to load.
        EXPECT_EQ(e.LoadForm(h), kIFFShortChunk);
        TbHandleDispose(h);
    }
}

TEST_F(EditableObjectsTest, TheRadioButtonsOfAGroupAreOneGroupAtRunTime)
{
    const Bytes group = FormOf({ { "VAR ", VarChunk(3, "r1", "One") }, { "VAR ", VarChunk(3, "r2", "Two") },
                                   { "VAR ", VarChunk(2, "b", "OK") } },
        false, "OBJG");
    // Drops the first 8 bytes, the 'FORM' tag and the length. OnePage writes that head again when
    // it wraps the body as a chunk, and with both present the nested form would begin with a
    // second head.
    const Bytes body(group.begin() + 8, group.end());
    // One radio button is placed outside the group to show that membership comes from the group
    // and not from the kind of button.
    Handle h = HandleOf(OnePage({ { "VAR ", VarChunk(3, "alone", "Three") }, { "GRUP", Rect(0, 0, 50, 50, "g") },
        { "FORM", body } }));
    int32_t r = 0;
    Handle form = ReadFormForRuntime(h, false, &r);
    TbHandleDispose(h);
    ASSERT_NE(form, nullptr) << r;
    using namespace formrec;
    Handle alone = PageFirst(form, 1);
    Handle groupRecord = Next(alone);
    ASSERT_NE(groupRecord, nullptr);
    EXPECT_EQ(Kind(groupRecord), kKindGroup) << "the group's own record comes before its children";
    Handle r1 = Next(groupRecord);
    ASSERT_NE(r1, nullptr);
    Handle r2 = Next(r1);
    ASSERT_NE(r2, nullptr);
    Handle button = Next(r2);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Long(alone, kActiveGroupOffset), 0u);
    // A radio group is identified by the 32-bit form of the handle of its first radio record. The
    // first one therefore refers to itself and the second to the first; 0 means no group.
    EXPECT_EQ(Long(r1, kActiveGroupOffset), TbHandleTo32(r1)) << "the group's first record";
    EXPECT_EQ(Long(r2, kActiveGroupOffset), TbHandleTo32(r1));
    EXPECT_EQ(Long(button, kActiveGroupOffset), 0u) << "a button is in no radio group";
    EXPECT_TRUE(IsSoundForm(form));
    FreeForm(form, nullptr);
}

// Items are numbered from 1 and separated by semicolons. Setting one rewrites the format up to the
// given number of items.
TEST_F(EditableObjectsTest, TheItemsOfTheDisplayFormat)
{
    struct Case {
        const char* format;
        const char* text;
        int n, count;
        const char* result;
    };
    // The first case fills the missing items 1 and 2 with 0 but adds nothing behind item 3,
    // although 12 are allowed. The third allows two items, so "c" is dropped. The last shows that
    // an empty item before the one being set turns into 0 as well.
    const Case cases[] = {
        { "", "5", 3, 12, "0;0;5" },
        { "1;2;3;4", "5", 3, 12, "1;2;5;4" },
        { "a;b;c", "x", 1, 2, "x;b" },
        { "a;;c", "x", 3, 3, "a;0;x" },
    };
    for (const Case& c : cases) {
        VarObject v(nullptr);
        v.SetDisplayFormat(c.format);
        uint8_t text[32] = { 0 };
        SetPascal(text, c.text);
        v.SetPropertyItem(text, c.n, c.count);
        EXPECT_EQ(v.DisplayFormat(), c.result) << c.format;
    }
    VarObject v(nullptr);
    v.SetDisplayFormat("0;100;;x");
    // The empty third item counts, as it stands between two separators.
    EXPECT_EQ(v.CountPropertyItems(), 4);
    EXPECT_EQ(v.GetPropertyItemNumber(2), 100);
    // The result -1 covers an empty item, a text that is not a number and an index past the end;
    // the caller cannot tell them apart. The number 0 is a proper value and stays distinct.
    EXPECT_EQ(v.GetPropertyItemNumber(3), -1) << "an empty item";
    EXPECT_EQ(v.GetPropertyItemNumber(4), -1) << "not a number";
    EXPECT_EQ(v.GetPropertyItemNumber(5), -1) << "past the last";
}

TEST_F(EditableObjectsTest, BuiltInFormatsOfVariablesAndFields)
{
    VarObject v(nullptr);
    FieldObject f(nullptr);
    v.SetTimeFormatNumber(3);
    // Format 3 becomes the single character 8 + 3 = 11. Because the code contains the family, the
    // same string can say that it is a time and neither a date nor a picture.
    EXPECT_EQ(v.DisplayFormat(), std::string(1, char(11))) << "times are codes 8 to 15";
    EXPECT_EQ(v.GetTimeFormatNumber(), 3);
    EXPECT_EQ(v.GetDateFormatNumber(), -1);
    // The answer for no match differs: -1 for times and dates, but 0 for pictures.
    EXPECT_EQ(v.GetPictureFormatNumber(), 0);
    v.SetPictureFormatNumber(2);
    EXPECT_EQ(v.GetPictureFormatNumber(), 2);
    EXPECT_EQ(v.GetTimeFormatNumber(), -1);
    v.SetDateFormatNumber(5);
    EXPECT_EQ(v.GetDateFormatNumber(), 5);
    v.SetDisplayFormat("###");
    EXPECT_EQ(v.GetDateFormatNumber(), -1) << "a custom format";
    f.SetTimeFormatNumber(3);
    EXPECT_EQ(f.DisplayFormat(), std::string(1, char(3))) << "a field stores the number itself";
    // The string holds just the number 3, with nothing in it to say which family was meant. What
    // was set as a time therefore also answers as date format 3; telling them apart needs the
    // field's type.
    EXPECT_EQ(f.GetDateFormatNumber(), 3);
    f.SetDisplayFormat("##");
    EXPECT_EQ(f.GetPictureFormatNumber(), 0);
    EXPECT_EQ(f.GetTimeFormatNumber(), -1);
    // A forced data type takes the family from a built-in format.
    v.SetTimeFormatNumber(1);
    v.SetDataType(0, true);
    EXPECT_EQ(v.fDataKind, 11);
    v.SetDataType(4, false);
    EXPECT_EQ(v.fDataKind, 9) << "a check box holds a long integer";
    uint8_t name[32];
    VarObject fresh(nullptr);
    fresh.GetVariableName(name);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // beginning of the name and leaves open what follows it.
    EXPECT_EQ(Text(name).rfind("Variable", 0), 0u) << "a new variable's name from item 67 of list 803";
}

TEST_F(EditableObjectsTest, NewObjectsTakeTheDefaultsOfTheirKind)
{
    struct Case {
        int32_t subKind;
        int16_t classKind;
        const char* format;
        int16_t appearance;
        uint8_t transparent;
    };
    // Sub-kinds that hold settings in their format start with a list of items and not with a plain
    // title, such as the one of sub-kind 12. Sub-kinds 2 and 28 share class kind 14 and the same
    // defaults.
    const Case cases[] = {
        { 0, 13, "", 6, 0 },
        { 2, 14, "Button", 0, 0 },
        { 28, 14, "Button", 0, 0 },
        { 3, 22, "Radio Button", 0, 0 },
        { 4, 20, "Check Box", 0, 0 },
        { 18, 15, "Button;;;;1;1;8;;;;", 0, 0 },
        { 12, 33, "0;100;10;10;18;### ##0", 0, 0 },
        { 16, 31, "", 0, 1 },
        { 10, 35, "", 4, 0 },
        { 29, 36, "", 5, 0 },
    };
    LayoutEditor e;
    // The second value is the text size. It differs from the 9 that a text without an editor gets,
    // so the checks show which source was used.
    e.fDefaultText = TextAttributes { 4, 11, 8, 1, -1, 0 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subKind);
        VarObject v(&e);
        // The name and the sub-kind have to be set before InitDefaults: the variable's name is
        // taken from the object's name, and format, appearance and flags depend on the sub-kind.
        Named(&v, "obj");
        v.SetDataType(c.subKind, true);
        v.InitDefaults();
        EXPECT_EQ(v.GetClassKind(), c.classKind);
        EXPECT_EQ(v.DisplayFormat(), c.format);
        EXPECT_EQ(v.fAppearance, c.appearance);
        EXPECT_EQ(v.fTransparent, c.transparent);
        EXPECT_EQ(v.fSize, 11) << "the editor's text defaults";
        EXPECT_EQ(v.ScriptFlags(), DefaultObjectFlags64(c.subKind, true));
        uint8_t name[32];
        v.GetVariableName(name);
        EXPECT_EQ(Text(name), "obj") << "the object's name";
    }
    // Without an editor there are no text defaults to copy, and the object falls back to font 1
    // and size 9. The group box below has an editor and takes size 11 from it.
    TextObject t(nullptr);
    t.InitDefaults();
    EXPECT_EQ(t.Text(), "Text");
    EXPECT_EQ(t.fFont, 1);
    EXPECT_EQ(t.fSize, 9);
    GroupBoxObj g(&e);
    g.InitDefaults();
    EXPECT_EQ(g.fDefaultTitle, 1);
    EXPECT_EQ(g.fSize, 11);
}

// The bounds of kinds 1 and 11 are stored as big-endian 80-bit extended reals, read back
// exactly, including the boundary values of a double.
TEST_F(EditableObjectsTest, ExtendedRealsOfTheEntryBounds)
{
    // The list covers both signs, a very small number, the largest and smallest normal doubles,
    // the smallest denormal and infinity. A double fits exactly into the 80-bit form, so the
    // checks compare for equality and allow no tolerance.
    const double values[] = { 0.0, 1.5, -2.25, 3600.0, 1e-300, 123456789.125, std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity() };
    for (double d : values) {
        SCOPED_TRACE(d);
        LayoutEditor w;
        w.fPages.lastPage = 1;
        w.fPages.pages.assign(2, { nullptr, nullptr });
        auto* v = Named(new VarObject(&w), "v");
        EntryAttributes* a = v->EditAttributes();
        ASSERT_NE(a, nullptr);
        a->maximum.kind = EntryBound::kReal;
        a->maximum.SetReal(d);
        a->minimum.kind = EntryBound::kTime;
        // The minimum gets the negated value, so each number is tried with both signs. For 0.0
        // this writes -0.0, which compares equal to 0.0; the sign of zero is therefore not
        // checked.
        a->minimum.SetReal(-d);
        // With a single object on the page it is both the first and the last of the chain.
        w.fPages.pages[1] = { v, v };
        Handle h = TbHandleNew(0);
        ASSERT_TRUE(w.Save(h));
        const Bytes written = BytesOf(h);
        TbHandleDispose(h);
        for (bool other : { false, true }) {
            SCOPED_TRACE(other ? "the other byte order" : "this byte order");
            const Bytes bytes = other ? Swapped(written) : written;
            for (const Chunk& c : ChunksOf(bytes))
                if (c.id == "SATT") {
                    // Both bounds have to be present in full: 10 bytes of settings before them and
                    // 12 for each make 34. The maximum comes first, with its kind at offset 10 and
                    // its value at 12.
                    ASSERT_GE(c.body.size(), 34u);
                    double back = 0;
                    // Decodes the raw bytes the same way in both passes. The swap may change the
                    // other numbers of the chunk but has to leave these ten bytes alone.
                    Extended80ToDouble(c.body.data() + 12, &back);
                    EXPECT_EQ(back, d) << "the maximum is big-endian in either file order";
                }
            Handle in = HandleOf(bytes);
            LayoutEditor e;
            ASSERT_EQ(e.LoadForm(in), 0);
            TbHandleDispose(in);
            auto* r = dynamic_cast<VarObject*>(e.fPages.pages[1].first);
            ASSERT_NE(r, nullptr);
            const EntryAttributes* ra = AttributesOf(r->Attributes());
            ASSERT_NE(ra, nullptr);
            EXPECT_EQ(ra->maximum.kind, EntryBound::kReal);
            EXPECT_EQ(ra->maximum.Real(), d);
            EXPECT_EQ(ra->minimum.kind, EntryBound::kTime);
            EXPECT_EQ(ra->minimum.Real(), -d);
        }
    }
}

// The limits of the entry settings reach the running object's entry properties, in the
// longer block the value checks read: a number, a date, or none.
TEST_F(EditableObjectsTest, TheEntryLimitsGoToTheRunningObject)
{
    using namespace formrec;
    // The settings are made without an object, so the test owns this handle and disposes of it at
    // the end.
    Handle attributes = NewEntryAttributes();
    ASSERT_NE(attributes, nullptr);
    EntryAttributes* a = AttributesOf(attributes);
    Handle plain = MakeRuntimeEntryProperties(attributes, false, false);
    ASSERT_NE(plain, nullptr);
    // The short block is the normal case. The longer one is made when there is a limit, so code
    // that reads the bounds has to look at the size of the block first.
    EXPECT_EQ(TbHandleGetSize(plain), kEntryPropertiesSize) << "no limits: the short block";
    TbHandleDispose(plain);

    a->minimum.kind = EntryBound::kReal;
    a->minimum.SetReal(-2.5);
    a->maximum.kind = EntryBound::kDate;
    // A date bound holds three 16-bit numbers in the order day, month, year and uses the first 6
    // bytes of the value.
    const int16_t date[3] = { 31, 12, 2030 };
    std::memcpy(a->maximum.value, date, 6);
    Handle limited = MakeRuntimeEntryProperties(attributes, false, false);
    ASSERT_NE(limited, nullptr);
    ASSERT_EQ(TbHandleGetSize(limited), kEntryPropertiesWithBounds);
    int16_t kind = 0;
    double least = 0;
    // In the runtime block a bound is a 16-bit kind followed by its value. The real is an ordinary
    // 8-byte double there, not the 80-bit form of the file, so it can be copied straight into a
    // variable.
    std::memcpy(&kind, *limited + kEntryLowerBoundOffset, 2);
    std::memcpy(&least, *limited + kEntryLowerBoundOffset + 2, 8);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(least, -2.5);
    int16_t most[3] = {};
    std::memcpy(&kind, *limited + kEntryUpperBoundOffset, 2);
    std::memcpy(most, *limited + kEntryUpperBoundOffset + 2, 6);
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(most[0], 31);
    EXPECT_EQ(most[1], 12);
    EXPECT_EQ(most[2], 2030);
    TbHandleDispose(limited);
    TbHandleDispose(attributes);
}

// A method chunk after a variable becomes its method; copying the form into another
// file copies the method with it under the next number and the object's name.
TEST_F(EditableObjectsTest, AVariablesMethodIsReadFromItsChunkAndCopiedWithTheForm)
{
    // Static, because the stubs below capture nothing and could not reach a local variable. It
    // outlives the test, so it is cleared before use.
    static std::vector<int16_t> added;
    added.clear();
    // Hands out 100 as long as nothing has been added and 101 after the first addition, so the
    // numbers in the list show how many methods were stored.
    gStorageServices.PseudoUnique1ID = [](ResType) -> int16_t { return int16_t(100 + added.size()); };
    gStorageServices.PseudoAddResource = [](Handle h, ResType, int16_t id) {
        added.push_back(id);
        // The stub takes over the handle, so the reader may not touch the method after adding it.
        TbHandleDispose(h);
    };
    const Bytes code = Body {}.w(0).w(0).w(10).w(10).w(1).w(2).c(5).c(6).b;
    {
        Handle h = HandleOf(OnePage({ { "VAR ", VarChunk(2, "v", "OK") }, { "CC7Q", code } }));
        LayoutEditor e;
        ASSERT_EQ(e.LoadForm(h), 0);
        TbHandleDispose(h);
        // Exactly one method was added, under the number asked for, and the variable before the
        // chunk has to carry that number.
        ASSERT_EQ(added, std::vector<int16_t> { 100 });
        EXPECT_EQ(e.fPages.pages[1].first->GetMethodNumber(), 100);
    }

    static Handle sForm = nullptr, sMethod = nullptr;
    {
        LayoutEditor e;
        e.fPages.lastPage = 1;
        e.fPages.pages.assign(2, { nullptr, nullptr });
        auto* v = Named(new VarObject(&e), "ok");
        v->fMethodNumber = 100;
        e.fPages.pages[1] = { v, v };
        sForm = TbHandleNew(0);
        ASSERT_TRUE(e.Save(sForm));
    }
    sMethod = HandleOf(code);
    // Serves form 4 and method 100 from memory and answers null for everything else. The handles
    // remain the test's property and are disposed of after the copy.
    gStorageServices.PseudoGetResource = [](ResType type, int16_t id) -> Handle {
        if (type == kFormType && id == 4)
            return sForm;
        return type == kMethodType && id == 100 ? sMethod : nullptr;
    };
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Copy.RSR").string();
    TbResFileCreateByName(path);
    // Opening a file makes it the current one. The previous file is made current again, so the
    // copy has to find its target through the file number passed to it.
    const int16_t saved = TbResFileGetCurrent();
    const int16_t file = TbResFileOpenByName(path);
    ASSERT_NE(file, kTbResNoFile);
    TbResFileSetCurrent(saved);
    const uint8_t name[] = "\004Copy";
    // Form 4 is copied as form 20. The object's method 100 takes the number after that, 21, so
    // that it does not depend on numbers used in the source.
    EXPECT_EQ(CopyFormWithMethods(4, 0, 20, file, name), 0);
    TbResFileClose(file);
    TbHandleDispose(sForm);
    TbHandleDispose(sMethod);

    // The file is closed and opened again, so what follows is read from what was really written.
    // This open leaves the file current, which the two lookups below rely on.
    const int16_t again = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(again, kTbResNoFile);
    Handle method = TbResourceGetFromCurrentFile(kMethodType, 21);
    ASSERT_NE(method, nullptr) << "the object's method under the next number";
    EXPECT_EQ(BytesOf(method), code);
    // A count byte and up to 255 characters, the longest name such a string can hold.
    uint8_t stored[256];
    TbResourceGetInfo(method, nullptr, nullptr, stored);
    EXPECT_EQ(Text(stored), "ok");
    Handle copy = TbResourceGetFromCurrentFile(kFormType, 20);
    ASSERT_NE(copy, nullptr);
    LayoutEditor read;
    // The copied form is loaded while its file is still open, because the handle was obtained from
    // that file.
    ASSERT_EQ(read.LoadForm(copy), 0);
    EXPECT_EQ(read.fPages.pages[1].first->GetMethodNumber(), 21) << "the copy's object names its copied method";
    TbResFileClose(again);
}

// ---- The older stream format

Bytes OldShape(uint8_t kind, const Bytes& more = {})
{
    // The drawn kinds share the layout of the rectangle's record. Only the kind in the first byte
    // is exchanged, and what a kind has beyond that is appended, such as the four bytes of kind
    // 19.
    Bytes b = OldRect(1, 2, 30, 40);
    b[0] = kind;
    b.insert(b.end(), more.begin(), more.end());
    return b;
}

TEST_F(EditableObjectsTest, FormsOfTheOlderStreamFormat)
{
    // Two zero bytes end the chain of a page. The last page needs none, since the end of the
    // stream closes it.
    const Bytes end { 0, 0 };
    // The header that announces the number of pages, here 2. A stream without it is read as one
    // page.
    const Bytes paged { 13, 0, 2, 0 };
    struct Case {
        const char* what;
        Bytes data;
        int32_t result;
        std::vector<size_t> objectsPerPage; // pages 0..n
    };
    // With a result of 0 the counts are compared, page 0 first, and it is always empty. The record
    // cut short shows that its page loses even the rectangle read completely before it, that no
    // further page follows, and that this still counts as success. A text length that cannot be
    // met is an error.
    const Case cases[] = {
        { "two pages", Join({ paged, OldRect(1, 2, 30, 40), OldText("Hi"), end, OldRect(5, 5, 9, 9) }), 0, { 0, 2, 1 } },
        { "every drawn kind", Join({ OldShape(3), OldShape(4), OldShape(6), OldShape(19, { 3, 0, 4, 0 }) }), 0,
            { 0, 4 } },
        { "one page without header", Join({ OldRect(1, 2, 30, 40), OldText("odd") }), 0, { 0, 2 } },
        { "a kind without an older reader ends the chain: what follows is damage",
            Join({ OldRect(1, 2, 30, 40), Bytes { 10, 0 }, OldRect(1, 2, 30, 40) }), kIFFBadFile, { 0, 1 } },
        { "a record cut short gives an empty page", Join({ paged, OldRect(1, 2, 30, 40), Bytes { 2, 0, 1, 2, 3 } }), 0,
            { 0, 0 } },
        { "a text longer than the stream", Join({ Bytes { 5, 0 }, Bytes(28, 0), Bytes { 100, 0 } }), kIFFBadFile,
            { 0, 0 } },
        { "a field of a table the structure lacks is left out", Join({ OldField(9, 1), OldField(1, 2) }), 0, { 0, 1 } },
        { "the start of a chunk form cut short", Bytes { 'M', 'R', 'O' }, kIFFNotIFF, {} },
    };
    // Two tables of three fields, so the field of table 9 is left out without spoiling the rest,
    // and the valid field behind it is still read.
    gCacheServices.TableCount = [] { return int16_t(2); };
    gCacheServices.FieldCount = [](int16_t) { return int16_t(3); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormPageTable pages;
        EXPECT_EQ(ReadOldFormPages(c.data.data(), int32_t(c.data.size()), nullptr, &pages, false), c.result);
        // After an error the page table is not examined, so the counts given in failing cases have
        // no effect. It is freed in either case.
        if (c.result == 0) {
            ASSERT_EQ(pages.pages.size(), c.objectsPerPage.size());
            for (size_t p = 0; p < pages.pages.size(); ++p) {
                size_t n = 0;
                for (LayoutObject* o = pages.pages[p].first; o; o = o->GetNext())
                    ++n;
                EXPECT_EQ(n, c.objectsPerPage[p]) << "page " << p;
            }
        }
        FreePageTable(&pages);
    }
    // The objects read are whole: a rectangle's frame and colours, a text's characters.
    const Bytes data = Join({ OldRect(1, 2, 30, 40), OldText("odd") });
    FormPageTable pages;
    ASSERT_EQ(ReadOldFormPages(data.data(), int32_t(data.size()), nullptr, &pages, false), 0);
    auto* r = dynamic_cast<RectObject*>(pages.pages[1].first);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Bounds().bottom, 30);
    EXPECT_EQ(r->fDrawing.framed, 1);
    EXPECT_EQ(r->BackColor(), 0xFFFFFF) << "back colour index 0 is white";
    auto* t = dynamic_cast<TextObject*>(r->GetNext());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Text(), "odd");
    EXPECT_EQ(t->fSize, 12);
    FreePageTable(&pages);
}

// Damage may lead to one of two outcomes: an error without a form, or a form that passes the
// soundness check. Which one it is for a given position is left open.
TEST_F(EditableObjectsTest, AnOlderStreamCutOrChangedAnywhereReadsAsAnErrorOrASoundForm)
{
    // The stream has a header, two pages and three kinds of object, so cuts and changes fall on
    // lengths, kinds, separators and coordinates alike.
    const Bytes data = Join({ Bytes { 13, 0, 2, 0 }, OldRect(1, 2, 30, 40), OldText("Hi"), OldField(1, 1),
        Bytes { 0, 0 }, OldText("odd"), OldRect(5, 5, 9, 9) });
    auto read = [](const Bytes& b) {
        Handle h = HandleOf(b);
        int32_t r = 0;
        Handle form = ReadOldFormForRuntime(h, &r);
        TbHandleDispose(h);
        // Form and result have to agree: a form with an error code, or no form with a result of 0,
        // would mislead the caller.
        EXPECT_EQ(form == nullptr, r != 0);
        if (form) {
            EXPECT_TRUE(formrec::IsSoundForm(form));
            formrec::FreeForm(form, nullptr);
        }
    };
    // Runs from the empty stream up to and including the whole one.
    for (size_t n = 0; n <= data.size(); ++n)
        read(Bytes(data.begin(), data.begin() + long(n)));
    // One byte at a time is set to 0, to the largest value and to its own value plus one, which
    // wraps from 255 to 0. Each variant starts again from the undamaged stream.
    for (size_t i = 0; i < data.size(); ++i)
        for (uint8_t v : { uint8_t(0), uint8_t(0xFF), uint8_t(data[i] + 1) }) {
            Bytes changed = data;
            changed[i] = v;
            read(changed);
        }
}

TEST_F(EditableObjectsTest, TheLoaderReadsAnOlderStreamThroughTheDesignStart)
{
    // Installs the editor's entries in the service table. The calls through TheFormEditorServices
    // below need this, and the matching stop comes last.
    StartFormEditor();
    const Bytes data = Join({ Bytes { 13, 0, 1, 0 }, OldRect(1, 2, 30, 40), OldText("Hi") });
    Handle h = HandleOf(data);
    Handle form = nullptr;
    EXPECT_EQ(TheFormEditorServices().ReadFormFromOldStream(h, &form), noErr);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(formrec::IsSoundForm(form));
    Handle rect = formrec::PageFirst(form, 1);
    EXPECT_EQ(formrec::Kind(rect), formrec::kKindRect);
    EXPECT_EQ(formrec::Kind(formrec::Next(rect)), formrec::kKindStaticText);
    // The variable still holds the old handle value afterwards. The next call has to overwrite it
    // with null when it fails, and the check below would notice if it did not.
    formrec::FreeForm(form, nullptr);
    // Kind 10 has no older reader and ends the chain, so the remaining byte 9 makes the stream
    // damaged.
    const Bytes damaged = Join({ OldRect(1, 2, 30, 40), Bytes { 10, 0, 9 } });
    Handle bad = HandleOf(damaged);
    EXPECT_EQ(TheFormEditorServices().ReadFormFromOldStream(bad, &form), kIFFBadFile);
    EXPECT_EQ(form, nullptr);
    // The editor reads the same stream.
    LayoutEditor e;
    // The handle was already read through the service and is read again here, so a reader may
    // neither change nor release it; the test disposes of both streams itself.
    EXPECT_EQ(e.LoadForm(h), 0);
    EXPECT_EQ(e.fPages.lastPage, 1);
    EXPECT_NE(e.fPages.pages[1].first, nullptr);
    // The damaged stream is loaded into an editor that already has a form. Pages may be replaced
    // only after the whole stream has been read with success, or the user's form would be lost.
    EXPECT_EQ(e.LoadForm(bad), kIFFBadFile);
    EXPECT_NE(e.fPages.pages[1].first, nullptr) << "a damaged stream keeps the old form";
    TbHandleDispose(h);
    TbHandleDispose(bad);
    StopFormEditor();
}

} // namespace
