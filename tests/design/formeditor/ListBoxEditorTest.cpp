// The list box in the form editor: its chunks in the form resource against a layout
// written here byte by byte, damaged forms, the running record, the property list's
// questions, and the editor's clicks and column commands on its sub-objects.
#include "tests/design/formeditor/FormBytes.h"

#include "app/ToolboxStart.h"
#include "design/explorer/DesignServices.h"
#include "design/formeditor/FormText.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formeditor/LayoutUndo.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/TextObject.h"
#include "forms/listbox/VFormGrid.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/files/VHandleStream.h"
#include "framework/services/StorageServices.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VCommand.h"
#include "storage/ResourceByteOrder.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "tests/forms/fixtures/MemoryResources.h"
#include "tests/support/ProgramRunInChild.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace formbytes;

namespace {

std::string Str(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// A text in a chunk: a 32-bit count, the UTF-16 units and a zero unit.
Body& Text(Body& b, const std::string& s)
{
    b.l(int32_t(s.size()));
    if (s.empty())
        return b;
    for (char c : s)
        b.w(int16_t(uint8_t(c)));
    return b.w(0);
}

// The chunks as the writer of this machine stores them, each padded to even length.
Bytes Stream(const std::vector<Chunk>& chunks)
{
    Bytes out;
    for (const Chunk& c : chunks) {
        PutId(out, c.id, false);
        Put32(out, uint32_t(c.body.size()), false);
        out.insert(out.end(), c.body.begin(), c.body.end());
        if (c.body.size() & 1)
            out.push_back(0);
    }
    return out;
}

Bytes OnePage(const std::vector<Chunk>& objects)
{
    std::vector<Chunk> chunks { { "Vers", Vers(3) }, { "PAG#", Word(1) }, { "PAGE", Word(0) } };
    chunks.insert(chunks.end(), objects.begin(), objects.end());
    chunks.push_back({ "PAGE", Word(1) });
    return FormOf(chunks);
}

Bytes Gdtl(const std::string& name, uint8_t kind, size_t cut = 99, int32_t eventLength = 8, uint8_t nameLength = 0)
{
    Body b;
    b.w(10).w(20).w(110).w(320);
    if (nameLength != 0) {
        b.c(nameLength);
        b.raw(nameLength, 'n');
    } else {
        b.p(name);
    }
    b.w(3).w(6).c(5).c(2);
    Text(b, "vPicked").c(kind).c(1).c(0);
    if (cut > 0)
        b.c(2);
    if (cut > 1) {
        b.l(eventLength).l(int32_t(0x80000010)).l(2);
        if (eventLength > 8)
            b.raw(size_t(eventLength - 8), 0xEE);
        b.w(12);
    }
    if (cut > 2)
        b.c(1);
    return b.b;
}

Bytes Grid(int32_t columns, bool tail = true)
{
    Body b;
    b.l(columns).w(18).w(20).c(1).c(1).c(1).c(0).c(1).w(1).c(1).c(0).l(-1).l(0x112233);
    if (tail) {
        b.c(0);
        Text(b, "aStyle");
        Text(b, "");
        Text(b, "");
        b.l(1);
    }
    return b.b;
}

Bytes Font(int16_t sheet, int16_t font, int16_t size, uint8_t style, uint8_t align, int32_t color)
{
    return Body {}.w(sheet).w(font).w(size).c(style).c(align).l(color).b;
}

Bytes Header(const std::string& title)
{
    Body b;
    Text(b, "");
    Text(b, "");
    b.c(1);
    Text(b, title).c(0).c(1).c(1);
    Text(b, "").c(10).w(0).w(0).w(0);
    return b.b;
}

Bytes Format(const std::string& number)
{
    Body b;
    Text(b, "");
    Text(b, number).c(1).c(1).c(1).c(1);
    Text(b, "");
    Text(b, "");
    Text(b, "");
    return b.b;
}

Bytes Binding(const std::string& name)
{
    Body b;
    Text(b, name).c(1).c(2);
    return b.b;
}

Bytes Column(const std::string& name, int16_t width, int16_t method, uint32_t low, uint32_t high, const std::string& filter)
{
    Body b;
    Text(b, name).c(1).w(width).w(10).w(360).c(1).c(0);
    Text(b, filter).w(-1).w(-1).w(-1).l(8).l(int32_t(low)).l(int32_t(high)).w(method).c(1);
    return b.b;
}

// The list box's chunks for three columns, from the layouts of the form resource.
std::vector<Chunk> ThreeColumnChunks()
{
    return {
        { "GDTL", Gdtl("lbPick", 1) },
        { "GRID", Grid(3) },
        { "GFON", Font(-1, 4, 10, 1, 3, 0) }, { "GHDR", Header("Name") }, { "GFON", Font(-1, 3, 12, 0, 1, 0x0000FF) },
        { "GFOR", Format("") }, { "GCLR", Body {}.l(0xFFFFFF).l(0xFFFFFF).b }, { "GVDT", Binding("aName") },
        { "GCLM", Column("aName", 150, 0, 0, 0, "&9") },
        { "GFON", Font(-1, 4, 10, 1, 3, 0) }, { "GHDR", Header("Age") }, { "GFON", Font(-1, 3, 12, 0, 1, 0x0000FF) },
        { "GFOR", Format("###") }, { "GCLR", Body {}.l(0xFFFFFF).l(0xFFFFFF).b }, { "GVDT", Binding("aAge") },
        { "GCLM", Column("aAge", 90, 14, 0x100000, 1, "") },
        { "GFON", Font(-1, 4, 10, 1, 3, 0) }, { "GHDR", Header("Town") }, { "GFON", Font(-1, 3, 12, 0, 1, 0x0000FF) },
        { "GFOR", Format("") }, { "GCLR", Body {}.l(0xEEEEEE).l(-2).b }, { "GVDT", Binding("aCity") },
        { "GCLM", Column("aCity", 100, 0, 0, 0, "") },
    };
}

// The same list box made through the object.
ListBoxObject* MakeThreeColumns()
{
    auto* o = new ListBoxObject(nullptr);
    o->fBounds = { 10, 20, 110, 320 };
    o->SetName(reinterpret_cast<const uint8_t*>("\006lbPick"));
    o->fLookNumber = 3;
    o->fAppearance = 6;
    o->fResizeFlags = 5;
    o->fLayer = 2;
    o->SetNameFromText(u"vPicked", 2);
    o->fOption249 = 1;
    o->fSetting466 = 2;
    o->SetScriptFlags(0x0000000280000010ull);
    o->fMethodNumber = 12;
    o->fFlag180 = 1;
    VLayoutGridView& v = o->View();
    v.SetRowHeight(18, 0, kInvalDeferred);
    v.ShowHeaders(true, false);
    v.ShowHorizontalScrollBars(true, true);
    v.ShowVerticalScrollBars(true, true);
    v.SetSortable(true);
    v.SetSelectionMode(1);
    v.SetGridLines(true, false);
    v.SetLineColors(-1, 0x112233);
    v.SetRowsMovable(false);
    VText style;
    GridUnitsToString(u"aStyle", style);
    v.SetRowStyleVariable(VGridView::kRowStyle, style);
    v.SetLockedColumns(1);
    o->AddColumn(u"aName", u"Name", 150);
    o->AddColumn(u"aAge", u"Age", 90);
    o->AddColumn(u"aCity", u"Town", 100);
    VGridFont header;
    header.fontNumber = 4, header.size = 10, header.style = 1, header.alignment = 3, header.textColor = 0;
    VGridFont column;
    column.fontNumber = 3, column.size = 12, column.alignment = 1, column.textColor = 0x0000FF;
    VGridFormat number;
    number.numberFormat = u"###";
    for (int32_t c = 1; c <= 3; ++c) {
        v.SetHeaderFontParts(c, header, kGridAllParts);
        v.SetColumnFont(c, column);
        v.SetColumnFormat(c, c == 2 ? number : VGridFormat());
        v.SetColumnMinWidth(c, 10);
        v.SetColumnMaxWidth(c, 360);
        v.GetColumn(c)->SetEnterable(false);
        if (VGridVarData* d = v.GetColumn(c)->GetVarData())
            d->SetDataType(2);
    }
    v.SetColumnEntryFilter(1, u"&9");
    o->SetColumnMethod(2, 14);
    v.SetColumnEventSet(2, 0x100000, 1);
    v.SetColumnRowColors(3, VGridColor(0xEEEEEE, -2), 3);
    return o;
}

Bytes WriteOnePage(LayoutObject* first)
{
    FormPageTable pages;
    pages.lastPage = 1;
    pages.pages.resize(2);
    pages.pages[1] = { first, first };
    LayoutEditor writer;
    Handle h = TbHandleNew(0);
    FormProperties p;
    EXPECT_TRUE(writer.WriteForm(h, pages, p, nullptr));
    Bytes out = BytesOf(h);
    TbHandleDispose(h);
    FreePageTable(&pages);
    return out;
}

size_t Find(const Bytes& in, const std::string& id)
{
    Bytes tag;
    PutId(tag, id, false);
    auto at = std::search(in.begin(), in.end(), tag.begin(), tag.end());
    return at == in.end() ? std::string::npos : size_t(at - in.begin());
}

struct ReadBack {
    explicit ReadBack(const Bytes& bytes)
    {
        Handle h = HandleOf(bytes);
        result = ReadFormPages(h, nullptr, &pages, &properties);
        TbHandleDispose(h);
    }
    ~ReadBack() { FreePageTable(&pages); }
    LayoutObject* First(size_t page = 1) const { return page < pages.pages.size() ? pages.pages[page].first : nullptr; }
    int32_t result = 0;
    FormPageTable pages;
    FormProperties properties;
};

// What a test reads back of a list box, one line.
std::string Describe(ListBoxObject* o)
{
    VLayoutGridView& v = o->View();
    std::string s = std::to_string(v.GetColumnCount()) + ":";
    for (int32_t c = 1; c <= v.GetColumnCount(); ++c) {
        VGridFont f = v.GetColumn(c)->GetFont() ? *v.GetColumn(c)->GetFont() : VGridFont();
        VGridFont hf;
        v.GetHeaderFont(c, hf);
        uint32_t low = 0, high = 0;
        v.GetColumnEventSet(c, &low, &high);
        s += " " + Str(v.GetColumnName(c)) + "/" + Str(v.GetHeaderTitle(c)) + "/" +
             std::to_string(v.GetColumnOwnWidth(c)) + "/f" + std::to_string(f.fontNumber) + "." +
             std::to_string(f.size) + "/h" + std::to_string(hf.fontNumber) + "/m" +
             std::to_string(o->GetColumnMethod(c)) + "/e" + std::to_string(low) + "." + std::to_string(high) +
             "/c" + std::to_string(v.GetColumn(c)->RowColors().evenColor) + "." +
             std::to_string(v.GetColumn(c)->RowColors().oddColor) + "/" +
             Str(v.GetColumn(c)->GetFormat() ? v.GetColumn(c)->GetFormat()->numberFormat : u"");
    }
    return s;
}

class ListBoxEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile) << path;
        UseProgramByteOrder(fProgram);
        RegisterLayoutObjectKinds();
        ResetObjectNameCounters();
        // The methods MakeThreeColumns names are stored, so their copies have code.
        fMethods = std::make_unique<formtest::MemoryResources>();
        for (int16_t id : { 12, 14 })
            fMethods->Put(kMethodType, id, std::vector<uint8_t>(8, uint8_t(id)));
    }
    void TearDown() override
    {
        fMethods.reset();
        TbMenuPopUpScriptClear();
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    int16_t fProgram = kTbResNoFile;
    std::unique_ptr<formtest::MemoryResources> fMethods;
};

} // namespace

TEST_F(ListBoxEditorTest, AThreeColumnListBoxWritesTheHandWrittenChunksAndReadsBackInTheNextRun)
{
    ListBoxObject* o = MakeThreeColumns();
    // Widened on screen to the view's right edge, the last column keeps its own width.
    o->View().SetSize(600, 200, 0);
    o->View().UpdateLayout(false);
    ASSERT_GT(o->View().GetColumn(3)->size, 100) << "the last column is stretched";
    const Bytes form = WriteOnePage(o);

    const Bytes expected = Stream(ThreeColumnChunks());
    const size_t at = Find(form, "GDTL");
    ASSERT_NE(at, std::string::npos);
    ASSERT_GE(form.size(), at + expected.size());
    const Bytes written(form.begin() + long(at), form.begin() + long(at + expected.size()));
    EXPECT_EQ(testsupport::ByteDiff(expected, written), "") << "the list box's chunks, their order and their padding";
    EXPECT_EQ(Find(form, "PAGE") < at, true);
    EXPECT_EQ(std::string(form.begin() + long(at + expected.size()) + 4, form.begin() + long(at + expected.size()) + 8),
        std::string("\x02\0\0\0", 4))
        << "the page ends right after the last column";

    // The file the form goes to, read by a new process.
    testsupport::TempDir dir;
    const auto path = dir / "listbox.form";
    testsupport::WriteFileBytes(path, form);
    const testsupport::ChildOutcome next = testsupport::RunInChild([&] {
        CreateMemoryMgr();
        RegisterLayoutObjectKinds();
        ReadBack back(testsupport::ReadFileBytes(path));
        auto* lb = dynamic_cast<ListBoxObject*>(back.First());
        testsupport::ChildReport("result", back.result);
        testsupport::ChildReport("listbox", lb ? Describe(lb) : std::string("none"));
        int32_t sub = 0;
        std::string kinds;
        for (LayoutObject* s = lb ? lb->GetFirstChild() : nullptr; s; s = s->GetNext(), ++sub)
            kinds += std::to_string(s->GetSubObjectKind()) + std::to_string(static_cast<VGridSubObject*>(s)->GetColumnIndex());
        testsupport::ChildReport("subobjects", kinds);
        testsupport::ChildReport("frame", lb ? std::to_string(lb->fMethodNumber) + " " + std::to_string(lb->fScriptFlags[0]) +
            " " + std::to_string(lb->fOption249) + " " + std::to_string(lb->fFlag180) + " " +
            std::to_string(lb->GetNameScope()) : std::string());
    });
    EXPECT_EQ(next.Int("result"), 0);
    EXPECT_EQ(next.Text("listbox"),
        "3: aName/Name/150/f3.12/h4/m0/e0.0/c16777215.16777215/ aAge/Age/90/f3.12/h4/m14/e1048576.1/c16777215.16777215/###"
        " aCity/Town/100/f3.12/h4/m0/e0.0/c15658734.-2/");
    EXPECT_EQ(next.Text("subobjects"), "112112221323") << "a column and a header sub-object per column, in order";
    EXPECT_EQ(next.Text("frame"), "12 2147483664 1 1 1");
}

TEST_F(ListBoxEditorTest, ShortAndUnusualChunksKeepTheirDefaultsAndDamageLosesNothingBefore)
{
    auto columns = [](int n) {
        std::vector<Chunk> out;
        for (int i = 0; i < n; ++i) {
            out.push_back({ "GHDR", Header("T" + std::to_string(i)) });
            out.push_back({ "GCLM", Column("c" + std::to_string(i), 80, 0, 0, 0, "") });
        }
        return out;
    };
    auto form = [&](std::vector<Chunk> chunks) {
        // A rectangle comes first on the page: damage after it must not lose it.
        chunks.insert(chunks.begin(), { "RECT", Rect(1, 2, 3, 4, "keep") });
        return OnePage(chunks);
    };
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        bool ok;
        int32_t columns;
        std::string expect; // method, 466 byte, flag 180, kind, name, locked, movable
    };
    std::vector<Case> cases;
    auto with = [&](std::vector<Chunk> head, int n) {
        auto c = columns(n);
        head.insert(head.end(), c.begin(), c.end());
        return head;
    };
    cases.push_back({ "ends after option 250", with({ { "GDTL", Gdtl("a", 1, 0) }, { "GRID", Grid(1) } }, 1), true, 1,
        "0 0 0 1 a 1 0" });
    cases.push_back({ "ends after the 466 byte", with({ { "GDTL", Gdtl("a", 1, 1) }, { "GRID", Grid(1) } }, 1), true, 1,
        "0 2 0 1 a 1 0" });
    cases.push_back({ "grid ends after the line colours", with({ { "GDTL", Gdtl("a", 1) }, { "GRID", Grid(1, false) } }, 1),
        true, 1, "12 2 1 1 a 0 1" });
    cases.push_back({ "kind 0 reads 1", with({ { "GDTL", Gdtl("a", 0) }, { "GRID", Grid(1) } }, 1), true, 1, "12 2 1 1 a 1 0" });
    cases.push_back({ "kind 3 reads 1", with({ { "GDTL", Gdtl("a", 3) }, { "GRID", Grid(1) } }, 1), true, 1, "12 2 1 1 a 1 0" });
    cases.push_back({ "an unknown chunk among the columns", with({ { "GDTL", Gdtl("a", 2) }, { "GRID", Grid(2) },
        { "GHDR", Header("x") }, { "ZZZZ", Body {}.c(1).b }, { "GCLM", Column("z", 80, 0, 0, 0, "") } }, 1), true, 2,
        "12 2 1 2 a 1 0" });
    cases.push_back({ "an event set of 1000 bytes", with({ { "GDTL", Gdtl("a", 1, 99, 1000) }, { "GRID", Grid(1) } }, 1),
        true, 1, "12 2 1 1 a 1 0" });
    cases.push_back({ "a name length of 200", with({ { "GDTL", Gdtl("", 1, 99, 8, 200) }, { "GRID", Grid(1) } }, 1), true, 1,
        "12 2 1 1 nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn 1 0" });
    Bytes longEvents = Gdtl("a", 1);
    // The event-set length says 4000 bytes follow (before the set, method and flag).
    const int32_t big = 4000;
    std::memcpy(longEvents.data() + longEvents.size() - 1 - 2 - 8 - 4, &big, 4);
    cases.push_back({ "an event length past the chunk", with({ { "GDTL", longEvents }, { "GRID", Grid(1) } }, 1), false, 0,
        "" });
    cases.push_back({ "the chunk after it is not GRID", with({ { "GDTL", Gdtl("a", 1) }, { "GRIX", Grid(1) } }, 1), false, 0,
        "" });
    cases.push_back({ "more columns said than stored", with({ { "GDTL", Gdtl("a", 1) }, { "GRID", Grid(5) } }, 2), false, 2,
        "" });
    cases.push_back({ "a text count past the chunk", { { "GDTL", [] {
        Bytes b = Gdtl("a", 1);
        // The data-source count ("vPicked", after rect, name, two words and two bytes).
        const int32_t big = 0x40000000;
        std::memcpy(b.data() + 8 + 2 + 6, &big, 4);
        return b;
    }() } }, false, 0, "" });

    for (const Case& c : cases) {
        ReadBack back(form(c.chunks));
        LayoutObject* first = back.First();
        ASSERT_NE(first, nullptr) << c.what;
        uint8_t name[32];
        first->GetName(name);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "keep") << c.what << ": the object before is kept";
        auto* lb = dynamic_cast<ListBoxObject*>(first->GetNext());
        if (c.ok) {
            EXPECT_EQ(back.result == 0 || back.result == -2, true) << c.what << ": " << back.result;
            ASSERT_NE(lb, nullptr) << c.what;
            lb->GetName(name);
            const std::string got = std::to_string(lb->fMethodNumber) + " " + std::to_string(lb->fSetting466) + " " +
                std::to_string(lb->fFlag180) + " " + std::to_string(lb->GetNameScope()) + " " +
                std::string(reinterpret_cast<char*>(name + 1), name[0]) + " " +
                std::to_string(lb->View().GetLockedColumns()) + " " + std::to_string(lb->View().AreRowsMovable() ? 1 : 0);
            EXPECT_EQ(got, c.expect) << c.what;
            EXPECT_EQ(lb->GetColumnCount(), c.columns) << c.what;
            EXPECT_EQ(lb->fScriptFlags[1], c.expect.rfind("0 ", 0) == 0 ? 0u : 2u) << c.what;
        } else {
            EXPECT_NE(back.result, 0) << c.what << ": the damage is told";
            EXPECT_NE(lb, nullptr) << c.what << ": the list box keeps what it read";
            if (lb != nullptr) {
                EXPECT_EQ(lb->GetColumnCount(), c.columns) << c.what << ": the columns read stay, no more";
                int32_t children = 0;
                for (LayoutObject* s = lb->GetFirstChild(); s; s = s->GetNext())
                    ++children;
                EXPECT_EQ(children, 2 * lb->GetColumnCount()) << c.what;
            }
        }
    }
}

TEST_F(ListBoxEditorTest, TheRunningRecordCarriesTheListBoxAndARunningListBoxIsBuiltFromIt)
{
    ListBoxObject* o = MakeThreeColumns();
    o->fAppearance = -3;
    o->SetNameScope(2);
    Handle record = o->MakeRuntimeRecord();
    ASSERT_NE(record, nullptr);
    using namespace formrec;
    EXPECT_EQ(TbHandleGetSize(record), kListBoxRecordSize);
    EXPECT_EQ(Byte(record, kKindOffset), 22);
    EXPECT_EQ(Byte(record, kListBoxSettingsOffset), 5);
    EXPECT_EQ(Byte(record, kListBoxSetting466Offset), 2);
    EXPECT_EQ(Word(record, kFlagsOffset) & 2, 2) << "property 180";
    const auto* p = reinterpret_cast<const uint8_t*>(*record);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + kNameOffset + 1), p[kNameOffset]), "lbPick");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + kListBoxVariableOffset + 1), p[kListBoxVariableOffset]), "vPicked");
    EXPECT_EQ(Byte(record, kListBoxScopeOffset), 2);
    EXPECT_EQ(Word(record, kListBoxMethodOffset), 12);
    EXPECT_EQ(Long(record, kListBoxEventsOffset), int32_t(0x80000010));
    EXPECT_EQ(Long(record, kListBoxEventsOffset + 4), 2);
    EXPECT_EQ(Long(record, kListBoxAppearanceOffset), -3) << "sign-extended";
    EXPECT_EQ(Long(record, kListBoxScriptRefOffset), 0);
    TbRect r;
    std::memcpy(&r, p + kRectOffset, 8);
    EXPECT_EQ(r.right, 320);
    delete o;

    // The description handle is an id of the handle table; the running list box reads
    // its columns from it.
    VFormContext context(nullptr, false, nullptr);
    {
        VFormGrid grid(&context, record, 1);
        VFormGridView* v = grid.GetView();
        ASSERT_EQ(v->GetColumnCount(), 3);
        EXPECT_EQ(Str(v->GetHeaderTitle(3)), "Town");
        EXPECT_EQ(v->GetColumnOwnWidth(1), 150);
        EXPECT_EQ(v->GetColumnMethodNumber(2), 14);
        EXPECT_EQ(v->GetColumnEntryFilter(1), u"&9");
    }
    EXPECT_EQ(Long(record, kListBoxDescriptionOffset), 0) << "the running list box freed the description";
    TbHandleDispose(record);
}

TEST_F(ListBoxEditorTest, TheListBoxAnswersItsOwnPropertiesAndItsSelectedColumnsAndHeaders)
{
    LayoutEditor editor;
    ListBoxObject* o = MakeThreeColumns();
    o->fEditor = &editor;
    auto get = [&](int32_t id) {
        LayoutPropertyValue v;
        EXPECT_TRUE(o->GetProperty(id, &v)) << id;
        return v;
    };
    auto set = [&](int32_t id, int32_t number, bool toggle = false) {
        LayoutPropertyValue v;
        v.number = number;
        v.toggle = toggle;
        bool refresh = false, redraw = false;
        EXPECT_TRUE(o->SetProperty(id, v, &refresh, &redraw)) << id;
        return refresh;
    };
    auto subobjects = [&] {
        std::string s;
        for (LayoutObjectIterator it(o->GetFirstChild(), false, true, true); LayoutObject* c = it.Current(); it.Advance())
            s += std::to_string(c->GetSubObjectKind()) + std::to_string(static_cast<VGridSubObject*>(c)->GetColumnIndex());
        return s;
    };

    // Property 434: more columns appended with defaults, fewer deleted from the end.
    EXPECT_TRUE(set(434, 5)) << "the property list refreshes";
    EXPECT_EQ(o->GetColumnCount(), 5);
    EXPECT_EQ(subobjects(), "11211222132314241525");
    EXPECT_EQ(Str(o->View().GetColumnName(4)), "Column1") << "a default name";
    EXPECT_EQ(o->View().GetColumnOwnWidth(5), 120) << "the column defaults";
    set(434, 2);
    EXPECT_EQ(o->GetColumnCount(), 2);
    EXPECT_EQ(subobjects(), "11211222");
    set(434, 2);
    EXPECT_EQ(Str(o->View().GetColumnName(2)), "aAge");

    // Colours: the look's default as 0xFF000001, stored as -2; white stays white.
    struct Color {
        int32_t id;
        int32_t given;
        int32_t answer;
    } const colors[] = {
        { 438, kDefaultColorProperty, kDefaultColorProperty }, { 440, kDefaultColorProperty, kDefaultColorProperty },
        { 442, kDefaultColorProperty, kDefaultColorProperty }, { 443, kDefaultColorProperty, kDefaultColorProperty },
        { 438, 0x00FFFFFF, 0x00FFFFFF }, { 442, 0x00FFFFFF, 0x00FFFFFF },
    };
    for (const Color& c : colors) {
        set(c.id, c.given);
        EXPECT_EQ(get(c.id).number, c.answer) << c.id;
    }
    set(438, kDefaultColorProperty);
    EXPECT_EQ(o->View().GetVerticalLineColor(), -2);
    set(442, kDefaultColorProperty);
    EXPECT_EQ(o->View().GetColumn(1)->RowColors().evenColor, -2);

    // The list-row setting shows as stored + 1.
    EXPECT_EQ(get(466).number, 3);
    set(466, 1);
    EXPECT_EQ(o->fSetting466, 0);

    // The line colours apply only while their lines show.
    set(437, 0);
    EXPECT_EQ(o->IsPropertyApplicable(438), -1);
    set(437, 1);
    EXPECT_EQ(o->IsPropertyApplicable(438), 1);
    set(439, 0);
    EXPECT_EQ(o->IsPropertyApplicable(440), -1);

    // The columns' font: common, and mixed when a header differs.
    EXPECT_EQ(get(232).number, 12);
    EXPECT_TRUE(get(232).mixed) << "the headers' size differs";
    set(232, 11);
    EXPECT_FALSE(get(232).mixed);
    EXPECT_EQ(get(232).number, 11);

    // Inside the list box the selected columns answer.
    o->EnterSubObjectEditing(&editor);
    o->SelectSubObjects(1, 2, 0, 1);
    EXPECT_EQ(o->ColumnSubObject(2)->fSelected, 1);
    o->View().SetColumnDataOption(1, 3);
    o->View().SetColumnDataOption(2, 3);
    EXPECT_EQ(o->IsPropertyApplicable(171), 1) << "both numbers";
    EXPECT_EQ(o->IsPropertyApplicable(170), -1);
    EXPECT_EQ(o->IsPropertyApplicable(283), 0) << "not a column property";
    EXPECT_EQ(o->IsPropertyApplicable(201), 1);
    o->View().SetColumnDataOption(2, 4);
    for (int32_t id : { 170, 171, 172, 173, 174, 175, 176, 178, 182, 514 })
        EXPECT_EQ(o->IsPropertyApplicable(id), -1) << id << " with two display types";
    EXPECT_TRUE(get(171).mixed) << "the number formats differ";

    // Picture formats: choices 1-6 stored as codes 2, 5, 3, 1, 4, 6 and read back.
    o->SelectSubObjects(1, 1, 0, 1);
    const int32_t codes[] = { 2, 5, 3, 1, 4, 6 };
    for (int32_t choice = 1; choice <= 6; ++choice) {
        set(176, choice);
        EXPECT_EQ(o->View().GetColumn(1)->GetFormat()->pictureFormat, codes[choice - 1]) << choice;
        EXPECT_EQ(get(176).number, choice);
    }
    // Event properties: one bit, or all of them with the toggle key.
    set(371, 1);
    uint32_t low = 0, high = 0;
    o->View().GetColumnEventSet(1, &low, &high);
    EXPECT_EQ(low, 2u);
    EXPECT_TRUE(set(383, 1, true));
    o->View().GetColumnEventSet(1, &low, &high);
    EXPECT_EQ(low & high, 0xFFFFFFFFu);
    // Alignment 1-4 is stored 0, 1, 3, 2.
    set(237, 4);
    EXPECT_EQ(o->View().GetColumn(1)->GetFont()->alignment, 2);
    EXPECT_EQ(o->View().GetColumn(2)->GetFont()->alignment, 1) << "only the selected column";

    // A selected header takes over from the columns.
    o->SelectSubObjects(2, 1, 0, 2);
    LayoutPropertyValue title;
    title.text = u"Years";
    bool refresh = false, redraw = false;
    EXPECT_TRUE(o->SetProperty(242, title, &refresh, &redraw));
    EXPECT_EQ(Str(o->View().GetHeaderTitle(2)), "Years");
    EXPECT_EQ(o->IsPropertyApplicable(242), 1);
    EXPECT_EQ(o->IsPropertyApplicable(170), 0);
    o->LeaveSubObjectEditing();
    EXPECT_FALSE(o->View().AnySelected(true));
    EXPECT_EQ(o->HeaderSubObject(2)->fSelected, 0);
    delete o;
}

TEST_F(ListBoxEditorTest, TheEditorsClicksSelectColumnsAndHeadersAndTheContextMenuChangesTheColumns)
{
    uint8_t undo[256] = {};
    GetIndexedString(undo, 672, 163);
    ASSERT_GT(undo[0], 0) << "the shipped undo title";
    TbMenu* shipped = TbMenuGetResource(100);
    ASSERT_NE(shipped, nullptr) << "the shipped context menu";
    EXPECT_EQ(TbMenuItemCount(shipped), 5);
    TbMenuDispose(shipped);

    LayoutEditor editor;
    ListBoxObject* o = MakeThreeColumns();
    o->fEditor = &editor;
    o->EnterSubObjectEditing(&editor);
    VLayoutGridView& v = o->View();
    auto click = [](uint16_t modifiers, bool isDouble = false) {
        GridClick c;
        c.modifiers = modifiers;
        c.isDouble = isDouble;
        return c;
    };
    auto selected = [&](bool headers) {
        std::string s;
        for (int32_t c = 1; c <= v.GetColumnCount(); ++c)
            s += (headers ? v.IsHeaderSelected(c) : v.IsColumnSelected(c)) ? '1' : '0';
        return s;
    };

    v.CellClick(2, click(0));
    EXPECT_EQ(selected(false), "010");
    EXPECT_EQ(v.GetAnchorColumn(), 2);
    v.CellClick(3, click(kModifierShift));
    EXPECT_EQ(selected(false), "011");
    v.CellClick(1, click(kModifierShift));
    EXPECT_EQ(selected(false), "110") << "from the anchor, the others deselected";
    EXPECT_EQ(v.GetAnchorColumn(), 2) << "a shift click leaves the anchor";
    v.CellClick(3, click(kModifierCommand));
    EXPECT_EQ(selected(false), "111");
    v.CellClick(3, click(kModifierCommand));
    EXPECT_EQ(selected(false), "110");
    EXPECT_EQ(o->ColumnSubObject(1)->fSelected, 1) << "the sub-objects follow the view";
    EXPECT_EQ(o->ColumnSubObject(3)->fSelected, 0);

    // A header: the columns go and the anchor starts again at 1.
    v.HeaderClick(3, click(kModifierShift));
    EXPECT_EQ(selected(false), "000");
    EXPECT_EQ(selected(true), "111") << "from column 1";
    v.HeaderClick(2, click(0, true));
    EXPECT_EQ(selected(true), "010");
    EXPECT_EQ(editor.Log().propertyListOpens, 1) << "a double click opens the property list";
    v.CellClick(1, click(0));
    EXPECT_EQ(selected(true), "000") << "a column deselects the headers";

    // Option-click opens the column's method, made when missing: empty code under a
    // new number, shown in the code editor under the column's variable name, one undo
    // step.
    static std::vector<int16_t> added;
    added.clear();
    gStorageServices.PseudoUnique1ID = [](ResType) -> int16_t { return int16_t(300 + added.size()); };
    gStorageServices.PseudoAddResource = [](Handle h, ResType, int16_t id) {
        added.push_back(id);
        TbHandleDispose(h);
    };
    const auto keptOpen = TheDesignServices().OpenCodeEditor;
    std::vector<std::pair<int16_t, std::string>> opened;
    TheDesignServices().OpenCodeEditor = [&](DesignCodeKind kind, int16_t number, const std::string& name,
                                             const std::string&) {
        EXPECT_EQ(kind, DesignCodeKind::ObjectMethod);
        opened.emplace_back(number, name);
        return true;
    };
    editor.editable = true;
    v.CellClick(3, click(kModifierOption));
    EXPECT_EQ(added, std::vector<int16_t> { 300 });
    EXPECT_EQ(opened, (std::vector<std::pair<int16_t, std::string>> { { 300, Str(v.GetColumnName(3)) } }));
    EXPECT_EQ(o->GetColumnMethod(3), 300);
    EXPECT_EQ(v.GetColumnMethodNumber(3), o->GetColumnMethod(3));
    ASSERT_NE(editor.Undo().UndoTop(), nullptr);
    EXPECT_NE(dynamic_cast<UndoCreateScripts*>(editor.Undo().UndoTop()->commands), nullptr);
    editor.Undo().Clear();
    TheDesignServices().OpenCodeEditor = keptOpen;

    // Control-click outside the columns: the menu without the column commands.
    TbMenuPopUpScriptItem(3); // "Duplicate Column": disabled, so nothing is chosen
    v.CellClick(0, click(kModifierControl));
    ASSERT_NE(v.GetCommand(102), nullptr);
    EXPECT_FALSE(v.GetCommand(102)->IsEnabled());
    EXPECT_FALSE(v.GetCommand(103)->IsEnabled());
    EXPECT_TRUE(v.GetCommand(101)->IsEnabled());
    EXPECT_EQ(v.GetColumnCount(), 3);

    // Duplicating a column with a method gives the copy a method of its own.
    const int16_t method = o->GetColumnMethod(2);
    ASSERT_NE(method, 0);
    const int32_t changes = editor.Log().objectChanges;
    TbMenuPopUpScriptItem(3);
    v.CellClick(2, click(kModifierControl));
    EXPECT_TRUE(v.GetCommand(102)->IsEnabled());
    ASSERT_EQ(v.GetColumnCount(), 4);
    EXPECT_EQ(Str(v.GetColumnName(2)), "Column1") << "the copy's own name";
    EXPECT_EQ(Str(v.GetColumnName(3)), "aAge") << "the source moved right";
    EXPECT_EQ(Str(v.GetHeaderTitle(2)), "Age");
    EXPECT_EQ(o->GetColumnMethod(3), method);
    EXPECT_NE(o->GetColumnMethod(2), 0);
    EXPECT_NE(o->GetColumnMethod(2), method);
    EXPECT_EQ(v.GetColumnMethodNumber(2), o->GetColumnMethod(2));
    EXPECT_EQ(editor.Log().objectChanges, changes + 1);
    const UndoCmdContainer* group = editor.Undo().UndoTop();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->next, nullptr);
    EXPECT_EQ(Str(group->label), std::string(reinterpret_cast<char*>(undo + 1), undo[0]));
    ASSERT_EQ(group->CountCommands(), 1);

    // Undo puts the three columns back.
    auto* cmd = dynamic_cast<UndoListBoxColumnsCountCmd*>(group->commands);
    ASSERT_NE(cmd, nullptr);
    EXPECT_TRUE(cmd->Undo());
    EXPECT_EQ(o->GetColumnCount(), 3);
    EXPECT_EQ(o->GetColumnMethod(2), method);

    // Command 104: hidden columns shown or not, the form unchanged.
    v.SetColumnVisible(2, false);
    EXPECT_FALSE(v.IsColumnVisible(2));
    EXPECT_TRUE(v.GetColumn(2)->visible) << "shown in the editor";
    const int32_t before = editor.Log().objectChanges;
    TbMenuPopUpScriptItem(5);
    v.HeaderClick(1, click(kModifierControl));
    EXPECT_FALSE(v.ShowsHiddenColumns());
    EXPECT_FALSE(v.GetColumn(2)->visible);
    EXPECT_EQ(editor.Log().objectChanges, before) << "the form is not changed";
    o->PageEntered(0);
    EXPECT_TRUE(v.GetColumn(2)->visible) << "entering the page shows hidden columns";
    EXPECT_FALSE(v.IsColumnVisible(2));

    // Deleting the last column with command 103 leaves no columns.
    o->DeleteColumns(2, 2);
    TbMenuPopUpScriptItem(4);
    v.CellClick(1, click(kModifierControl));
    EXPECT_EQ(o->GetColumnCount(), 0);
    EXPECT_EQ(o->GetFirstChild(), nullptr);
    delete o;
}

TEST_F(ListBoxEditorTest, APastedOrDuplicatedListBoxHasMethodsOfItsOwn)
{
    LayoutEditor editor;
    ListBoxObject* o = MakeThreeColumns();
    o->fEditor = &editor;
    std::unique_ptr<ListBoxObject> copy(static_cast<ListBoxObject*>(o->Clone()));
    EXPECT_EQ(copy->GetColumnCount(), 3);
    EXPECT_NE(copy->GetColumnMethod(2), 0);
    EXPECT_NE(copy->GetColumnMethod(2), 14);
    EXPECT_EQ(copy->GetColumnMethod(1), 0) << "no method, no copy";
    o->DuplicateMethodsAfterPaste(&editor);
    EXPECT_NE(o->fMethodNumber, 12);
    EXPECT_NE(o->GetColumnMethod(2), 14);
    EXPECT_NE(o->GetColumnMethod(2), copy->GetColumnMethod(2));
    EXPECT_EQ(o->View().GetColumnMethodNumber(2), o->GetColumnMethod(2)) << "the column keeps the sub-object's id";

    // The markers over the columns: a method first, else an entry filter.
    FormObjectServices().markers.clear();
    o->DrawMarkers(0x01 | 0x80);
    const auto& markers = FormObjectServices().markers;
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].first, o->ColumnSubObject(1));
    EXPECT_EQ(markers[0].second, 442);
    EXPECT_EQ(markers[1].first, o->ColumnSubObject(2));
    EXPECT_EQ(markers[1].second, 440);
    delete o;
}

TEST_F(ListBoxEditorTest, AnObjectTurnedIntoAListBoxKeepsItsPlaceNameAndMethod)
{
    LayoutEditor editor;
    ListBoxObject* source = MakeThreeColumns();
    ListBoxObject turned(*static_cast<LayoutObject*>(source), 0);
    uint8_t name[32];
    turned.GetName(name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "lbPick");
    EXPECT_EQ(turned.Bounds().right, 320);
    EXPECT_EQ(turned.fMethodNumber, 12);
    EXPECT_EQ(turned.GetListName(), u"vPicked");
    EXPECT_TRUE(turned.GetFlagProperty(238)) << "the vertical scroll bar shows";
    EXPECT_EQ(turned.GetColumnCount(), 0);
    delete source;

    // A list box drawn in the editor: its variable from its name, one column.
    ListBoxObject drawn(&editor);
    drawn.SetName(reinterpret_cast<const uint8_t*>("lbUs"));
    drawn.InitDefaults();
    EXPECT_EQ(drawn.GetListName(), u"lbUs");
    EXPECT_EQ(drawn.fAppearance, 6);
    ASSERT_EQ(drawn.GetColumnCount(), 1);
    EXPECT_EQ(Str(drawn.View().GetColumnName(1)), "Column1");
    EXPECT_EQ(Str(drawn.View().GetHeaderTitle(1)), "Header1");
    EXPECT_EQ(drawn.View().GetHorizontalLineColor(), 0xAAAAAA);
    EXPECT_TRUE(drawn.View().ColumnHeadersVisible());
}

TEST_F(ListBoxEditorTest, TheDemosContactsListBoxReadsAndWritesBackTheSameChunks)
{
    const auto path = testsupport::ShareDir() / "demo" / "Contacts.forms.txt";
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << "the shipped demo forms: " << path;
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<CompiledForm> forms;
    std::string error;
    ASSERT_TRUE(CompileFormText(source, path.string(), &forms, &error)) << error;
    const CompiledForm* entry = nullptr;
    for (const CompiledForm& f : forms)
        if (Find(f.bytes, "GDTL") != std::string::npos)
            entry = &f;
    ASSERT_NE(entry, nullptr) << "the form of lbReach";

    ReadBack back(entry->bytes);
    ASSERT_EQ(back.result, 0);
    ListBoxObject* lb = nullptr;
    for (LayoutObject* o = back.First(); o; o = o->GetNext())
        if (auto* l = dynamic_cast<ListBoxObject*>(o))
            lb = l;
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->GetColumnCount(), 3);
    const Bytes again = WriteOnePage(lb->Clone());
    // The list box's chunks, from "GDTL" to the last column's.
    auto listBoxChunks = [](const Bytes& form) {
        std::vector<Chunk> out;
        bool in = false;
        for (const Chunk& c : ChunksOf(form)) {
            in = in || c.id == "GDTL";
            if (in && c.id[0] != 'G')
                break;
            if (in)
                out.push_back(c);
        }
        return out;
    };
    const auto before = listBoxChunks(entry->bytes), after = listBoxChunks(again);
    ASSERT_EQ(before.size(), 2u + 7u * 3u) << "GDTL, GRID and seven chunks per column";
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id) << i;
        EXPECT_EQ(testsupport::ByteDiff(before[i].body, after[i].body), "") << before[i].id << " " << i;
    }
}
