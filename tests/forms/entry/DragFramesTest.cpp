// Drag and drop between form objects inside the program: the threshold, which object
// decides a drop, rows of lists, plug-in areas' answers, self-drops, and a drag by the
// mouse from one field to another of a shown form.
#include "tests/forms/entry/EntryFixture.h"

#include "forms/entry/DragFrames.h"
#include "forms/entry/Frame7Q.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/windows/VDragDrop.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/windows/VWindow.h"

#include "tests/forms/fixtures/ScriptedMouse.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace entrytest;
using namespace formrec;

namespace {

// What the method of each target answers for form event 21 (absent: no method).
std::map<std::string, int32_t>& Answers()
{
    static std::map<std::string, int32_t> answers;
    return answers;
}

class DropTarget : public EntryField {
public:
    using EntryField::EntryField;
    bool IsEventEnabled(int16_t event, uint8_t* byte) const override
    {
        if (byte)
            *byte = uint8_t(event);
        return event == 21 || VFormObject::IsEventEnabled(event, byte);
    }
    bool RunMethod(int16_t event, int32_t* result) override
    {
        const auto it = Answers().find(ObjectName(Record()));
        if (event != 21 || it == Answers().end())
            return false;
        Calls().push_back("21:" + ObjectName(Record()));
        *result = it->second;
        return true;
    }
};

VDragDropProperties Settings(uint8_t drag, uint8_t drop)
{
    VDragDropProperties p;
    p.SetActions(1);
    p.AddFlavor(drag, drop, kObjectDragFlavor);
    return p;
}

ObjectDesc Field(const std::string& name, TbRect rect)
{
    ObjectDesc d;
    d.kind = kKindField;
    d.name = name;
    d.rect = rect;
    return d;
}

class DragFrames : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        RegisterFormObjectClass(kKindField, -1,
            [](VFormContext* c, Handle r, int32_t p) -> VFormObject* { return new DropTarget(c, r, p); });
        Answers().clear();
        savedDrag_ = TheDragServices();
        dragger_.SetFlavors(Settings(1, 0));
    }
    void TearDown() override
    {
        TheDragServices() = savedDrag_;
        EntryFixture::TearDown();
    }
    saisierec& Open(const std::vector<ObjectDesc>& objects, const std::map<std::string, VDragDropProperties>& settings)
    {
        AddForm(3, [objects, settings] {
            Handle form = MakeForm({ {}, objects }, ~uint64_t(0));
            for (const auto& [name, p] : settings)
                SetDragSettings(FindObjectByName(form, PString(name.c_str())), p);
            return form;
        });
        saisierec& context = Show(3);
        context.SetCurrentPage(1);
        return context;
    }
    DragServices savedDrag_;
    VDragDropDragger dragger_ { nullptr, 1 };
};

TEST_F(DragFrames, TheSettingsTravelInTheRecordAndSayWhatMayBeDragged)
{
    saisierec& context = Open({ Field("both", { 10, 10, 30, 100 }), Field("dropOnly", { 40, 10, 60, 100 }),
                                  Field("none", { 70, 10, 90, 100 }) },
        { { "both", Settings(1, 1) }, { "dropOnly", Settings(0, 1) } });
    VDragDropProperties read;
    ASSERT_TRUE(GetDragSettings(Named(context, "both")->Record(), &read));
    EXPECT_EQ(read.FindFlavor(kObjectDragFlavor), 1);
    EXPECT_TRUE(IsDragSource(Named(context, "both")->Record(), false));
    EXPECT_FALSE(IsDragSource(Named(context, "dropOnly")->Record(), false));
    EXPECT_FALSE(IsDragSource(Named(context, "none")->Record(), false));
    EXPECT_FALSE(GetDragSettings(Named(context, "none")->Record(), &read));

    VDragDropProperties structure;
    MakeStructureDragProperties(&structure);
    EXPECT_TRUE(structure.HasActions(kStructureDragOption));
    EXPECT_EQ(structure.NameAt(1), std::u16string(u"__OBJECT7Q__"));
    EXPECT_EQ(structure.DragFlagsAt(1), 0);
    EXPECT_EQ(structure.DropFlagsAt(1), 1);
}

TEST_F(DragFrames, AnActiveObjectsDragSettingsLeaveItsOptionsAndRangeAlone)
{
    ObjectDesc popup;
    popup.kind = kKindActive;
    popup.name = "popup";
    popup.variable = "aItems";
    popup.rect = { 10, 10, 30, 100 };
    saisierec& context = Open({ popup }, {});
    Handle h = Named(context, "popup")->Record();
    if (Size(h) < kActiveRecordWithPair)
        TbHandleSetSize(h, kActiveRecordWithPair);
    SetLong(h, kActiveOptionsOffset, 0x00A5005A);
    SetWord(h, kActivePairOffset, 1234);
    SetWord(h, kActivePairOffset + 2, -77);
    ASSERT_TRUE(SetDragSettings(h, Settings(1, 1)));
    EXPECT_EQ(uint32_t(Long(h, kActiveOptionsOffset)), 0x00A5005Au) << "the options stay the options";
    EXPECT_EQ(Word(h, kActivePairOffset), 1234) << "the dialogs' range stays";
    EXPECT_EQ(Word(h, kActivePairOffset + 2), -77);
    VDragDropProperties read;
    ASSERT_TRUE(GetDragSettings(h, &read));
    EXPECT_EQ(read.FindFlavor(kObjectDragFlavor), 1);
    // and a range set afterwards leaves the settings
    SetWord(h, kActivePairOffset, 5);
    SetWord(h, kActivePairOffset + 2, 6);
    ASSERT_TRUE(GetDragSettings(h, &read));
    EXPECT_EQ(read.FindFlavor(kObjectDragFlavor), 1);
}

TEST_F(DragFrames, OfOverlappingObjectsTheLaterDecidesEvenWhenItRefuses)
{
    saisierec& context = Open({ Field("under", { 10, 10, 60, 200 }), Field("over", { 20, 20, 50, 150 }),
                                  Field("plain", { 100, 10, 130, 100 }), Field("deaf", { 140, 10, 170, 100 }) },
        { { "under", Settings(0, 1) }, { "over", Settings(0, 1) }, { "plain", Settings(0, 1) },
            { "deaf", Settings(0, 2) } });
    struct Case {
        std::map<std::string, int32_t> answers;
        TbPoint point;
        const char* decides;
        bool accepts;
    };
    const Case cases[] = {
        { { { "under", 0 }, { "over", 1 } }, { 30, 30 }, "over", false },  // the later refuses
        { { { "under", 1 }, { "over", 0 } }, { 30, 30 }, "over", true },
        { { { "under", 0 }, { "over", 1 } }, { 55, 30 }, "under", true },  // only the first there
        { {}, { 110, 20 }, "plain", true },                                // no method: the settings decide
        { {}, { 150, 20 }, "deaf", true },                                 // drop flags of another bit still take it
        { {}, { 250, 250 }, nullptr, false },
    };
    for (const Case& c : cases) {
        Answers() = c.answers;
        bool accepts = !c.accepts;
        VFormObject* o = FindDropObject(context, c.point, dragger_, &accepts);
        EXPECT_EQ(o ? ObjectName(o->Record()) : std::string("none"), c.decides ? c.decides : "none");
        EXPECT_EQ(accepts, c.accepts) << c.point.v << "," << c.point.h;
    }
    // A drag offering a flavour nobody takes is refused by the settings before any method.
    VDragDropDragger other(nullptr, 1);
    VDragDropProperties foreign;
    foreign.SetActions(1);
    foreign.AddFlavor(1, 0, u"other");
    other.SetFlavors(foreign);
    Calls().clear();
    bool accepts = true;
    EXPECT_NE(FindDropObject(context, { 110, 20 }, other, &accepts), nullptr);
    EXPECT_FALSE(accepts);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(DragFrames, APluginAreaThatAnswersNoRefusesAndOneThatDoesNotAnswerAccepts)
{
    struct Case {
        uint16_t to84, to80;
        bool objectAccepts, accepts, answered;
    };
    const Case cases[] = {
        { 0, 0, true, true, false },
        { 0, kAreaAnswerNO, true, false, true },
        { 0, kAreaAnswerOK, true, true, true },
        { 0, 0x1234, true, false, false },
        { 0, kAreaAnswerOK, false, false, false },     // the object test comes first
        { kAreaAnswerOK, kAreaAnswerNO, true, true, true }, // 'OK' to 84: the object test decides
        { kAreaAnswerOK, 0, false, false, true },
    };
    for (const Case& c : cases) {
        TheDragServices().AskArea = [&](Handle, int16_t what, TbPoint) { return what == 84 ? c.to84 : c.to80; };
        bool answered = !c.answered;
        EXPECT_EQ(PluginAreaAccepts(nullptr, { 0, 0 }, c.objectAccepts, &answered), c.accepts)
            << std::hex << c.to84 << " " << c.to80 << " " << c.objectAccepts;
        EXPECT_EQ(answered, c.answered);
    }
}

TEST_F(DragFrames, ARowOfAListIsTheElementAndBelowTheLastRowIsNone)
{
    ObjectDesc list;
    list.kind = kKindActive;
    list.name = "list";
    list.subtype = kCtlHierList;
    list.rect = { 100, 10, 200, 150 };
    list.variable = "vList";
    saisierec& context = Open({ list }, {});
    Handle h = Named(context, "list")->Record();
    int32_t height = 10;
    TheDragServices().ListGeometry = [&](Handle, int32_t* first, int32_t* count, int32_t* rowHeight) {
        *first = 0;
        *count = 4;
        *rowHeight = height;
        return true;
    };
    struct Case {
        int16_t v;
        int32_t row;
    };
    for (const Case& c : { Case { 100, 1 }, Case { 125, 3 }, Case { 139, 4 }, Case { 140, -1 }, Case { 199, -1 },
             Case { 99, -1 } }) {
        TbRect r;
        EXPECT_EQ(RowAtPoint(h, { c.v, 20 }, &r), c.row) << c.v;
        if (c.row == 3) {
            EXPECT_EQ(r.top, 120);
        }
    }
    height = 0;
    EXPECT_EQ(RowAtPoint(h, { 125, 20 }, nullptr), -1) << "rows without height: none";
    EXPECT_EQ(RowAtPoint(nullptr, { 125, 20 }, nullptr), -1);
}

TEST_F(DragFrames, ADropIsRecordedUnlessARowGoesBackOntoItself)
{
    saisierec& context = Open({ Field("a", { 10, 10, 30, 100 }), Field("b", { 40, 10, 60, 100 }) }, {});
    Handle a = Named(context, "a")->Record(), b = Named(context, "b")->Record();
    DragSource source { a, 3, &context, 2 };
    EXPECT_FALSE(RecordDrop(context, a, 3, { 15, 15 }, source)) << "the same row of the same list";
    EXPECT_EQ(context.drop_.dropPending, 0);
    EXPECT_TRUE(RecordDrop(context, a, 4, { 15, 15 }, source)) << "another row of it";
    EXPECT_TRUE(RecordDrop(context, b, 3, { 45, 20 }, source));
    EXPECT_EQ(context.drop_.dropPending, 1);
    EXPECT_EQ(context.drop_.droppedOn, b);
    EXPECT_EQ(context.drop_.element, 3);
    EXPECT_EQ(context.drop_.sourceObject, a);
    EXPECT_EQ(context.drop_.sourceElement, 3);
    EXPECT_EQ(context.drop_.mouse.v, 45);
}

TEST_F(DragFrames, TheMouseDragsFromOneFieldToAnotherOnceItMovedFourPixels)
{
    saisierec& context = Open({ Field("src", { 10, 10, 30, 100 }), Field("dst", { 100, 10, 130, 100 }) },
        { { "src", Settings(1, 0) }, { "dst", Settings(0, 1) } });
    TbWindow* window = context.GetToolboxWindow();
    ASSERT_NE(window, nullptr);
    TbWindowSelect(window);
    TbPoint origin { 0, 0 };
    {
        PortSetter port(&window->port);
        TbPortLocalToGlobal(&origin);
    }
    auto global = [&](int16_t v, int16_t h) { return MouseStep { int16_t(origin.h + h), int16_t(origin.v + v) }; };
    TbEventRecord down {};
    down.what = kEventMouseDown;
    down.where = TbPoint { int16_t(origin.v + 20), int16_t(origin.h + 20) };
    {
        // Three pixels, then up: no drag.
        ScriptedMouse mouse({ global(20, 23), global(22, 22), MouseStep { global(22, 22).h, global(22, 22).v, false } });
        ScriptedMouse::MoveTo(global(20, 20).h, global(20, 20).v);
        EXPECT_EQ(BeginObjectDrag(Named(context, "src")->Record(), context, down, kObjectDragKind), nullptr);
        EXPECT_EQ(context.drop_.dropPending, 0);
    }
    {
        MouseStep up = global(110, 40);
        up.down = false;
        ScriptedMouse mouse({ global(20, 24), global(60, 30), global(110, 40), up });
        ScriptedMouse::MoveTo(global(20, 20).h, global(20, 20).v);
        EXPECT_EQ(BeginObjectDrag(Named(context, "src")->Record(), context, down, kObjectDragKind), &context);
        EXPECT_EQ(context.drop_.dropPending, 1);
        EXPECT_EQ(context.drop_.droppedOn, Named(context, "dst")->Record());
        EXPECT_EQ(context.drop_.sourceObject, Named(context, "src")->Record());
    }
    {
        // Released over nothing that takes it.
        context.drop_ = EntryDropRecord {};
        MouseStep up = global(200, 200);
        up.down = false;
        ScriptedMouse mouse({ global(30, 30), up });
        ScriptedMouse::MoveTo(global(20, 20).h, global(20, 20).v);
        EXPECT_EQ(BeginObjectDrag(Named(context, "src")->Record(), context, down, kObjectDragKind), nullptr);
        EXPECT_EQ(context.drop_.dropPending, 0);
    }
    EXPECT_EQ(BeginObjectDrag(Named(context, "dst")->Record(), context, down, kObjectDragKind), nullptr)
        << "a field whose settings drag nothing starts no drag";
}

// The pixels of a window rectangle (local coordinates), row by row.
std::vector<uint32_t> WindowPixels(TbWindow* window, const TbRect& r)
{
    cairo_surface_t* surface = window->port.surface;
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            out.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
    return out;
}

TEST_F(DragFrames, TheFeedbackOutlinesTheTargetAndLeavesNoTraceAfterTheDrop)
{
    saisierec& context = Open({ Field("src", { 10, 10, 30, 100 }), Field("dst", { 100, 10, 130, 100 }) },
        { { "src", Settings(1, 0) }, { "dst", Settings(0, 1) } });
    TbWindow* window = context.GetToolboxWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->port.surface, nullptr);
    TbWindowSelect(window);
    context.DrawNow();
    const TbRect around { 90, 0, 140, 110 };
    const std::vector<uint32_t> before = WindowPixels(window, around);
    Handle dst = Named(context, "dst")->Record();
    {
        PortSetter port(&window->port);
        DrawDropFeedback(dst, TbPoint { 110, 40 }, TbPoint { 0, 0 });
    }
    // Shown: the 2-pixel band just outside the object changed, nothing further out.
    const std::vector<uint32_t> shown = WindowPixels(window, around);
    auto changed = [&](const TbRect& r) {
        const std::vector<uint32_t> a = WindowPixels(window, r);
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const int x = r.left + int(i) % (r.right - r.left), y = r.top + int(i) / (r.right - r.left);
            n += a[i] != before[size_t((y - around.top) * (around.right - around.left) + (x - around.left))] ? 1 : 0;
        }
        return n;
    };
    EXPECT_GT(changed(TbRect { 97, 7, 99, 103 }), 20) << "the frame's top edge";
    EXPECT_EQ(changed(TbRect { 90, 0, 96, 110 }), 0) << "nothing above the grown rectangle";
    EXPECT_EQ(changed(TbRect { 102, 12, 128, 98 }), 0) << "the object itself is left";
    {
        PortSetter port(&window->port);
        DrawDropFeedback(dst, TbPoint { 110, 40 }, TbPoint { 0, 0 });
    }
    EXPECT_NE(shown, before);
    EXPECT_EQ(WindowPixels(window, around), before) << "drawn again it is taken away";

    // A drag over the target and back out, over it again and dropped: the drop is
    // recorded and no outline is left.
    TbPoint origin { 0, 0 };
    {
        PortSetter port(&window->port);
        TbPortLocalToGlobal(&origin);
    }
    auto global = [&](int16_t v, int16_t h, bool down = true) {
        return MouseStep { int16_t(origin.h + h), int16_t(origin.v + v), down };
    };
    TbEventRecord down {};
    down.what = kEventMouseDown;
    down.where = TbPoint { int16_t(origin.v + 20), int16_t(origin.h + 20) };
    // The target is asked each time the mouse comes onto it, and once more at the drop.
    Answers() = { { "dst", 0 } }; // 0 takes it
    Calls().clear();
    ScriptedMouse mouse({ global(20, 24), global(110, 40), global(115, 50), global(60, 40), global(112, 40),
        global(112, 40, false) });
    ScriptedMouse::MoveTo(global(20, 20).h, global(20, 20).v);
    EXPECT_EQ(BeginObjectDrag(Named(context, "src")->Record(), context, down, kObjectDragKind), &context);
    Answers().clear();
    EXPECT_EQ(context.drop_.droppedOn, dst);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "21:dst"), 3);
    EXPECT_EQ(WindowPixels(window, around), before) << "the outline is gone after the drop";
}

TEST_F(DragFrames, ObjectsAreDescribedByTheirFieldOrTheirVariable)
{
    ObjectDesc process, inter;
    process.kind = inter.kind = kKindActive;
    process.name = "p";
    process.variable = "vCity";
    process.rect = { 10, 10, 30, 100 };
    inter.name = "i";
    inter.variable = "vShared";
    inter.rect = { 40, 10, 60, 100 };
    saisierec& context = Open({ Field("f", { 70, 10, 90, 100 }), process, inter }, {});
    Handle f = Named(context, "f")->Record(), p = Named(context, "p")->Record(), i = Named(context, "i")->Record();
    SetWord(f, kFieldTableOffset, 2);
    SetWord(f, kFieldNumberOffset, 5);
    formrec::SetByte(i, kActiveScopeOffset, 1);
    struct Case {
        Handle record;
        int16_t kind, number, table;
        std::string name;
        int32_t element;
    };
    const Case cases[] = {
        { f, 0, 5, 2, "", 0 },
        { p, 1, 1, 0, "vCity", -1 },
        { i, 1, 2, 0, "vShared", -1 },
        { nullptr, 0, 0, 0, "", 0 },
    };
    for (const Case& c : cases) {
        DragObjectDescription d;
        d.kind = 9;
        DescribeDragObject(c.record, &d);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.number, c.number);
        EXPECT_EQ(d.table, c.table);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.name + 1), d.name[0]), c.name);
        EXPECT_EQ(d.element, c.element);
    }
}

TEST_F(DragFrames, TheDragRecordOfTheSourceTravelsIntoTheDropRecord)
{
    saisierec& context = Open({ Field("src", { 10, 10, 30, 100 }), Field("dst", { 100, 10, 130, 100 }) },
        { { "src", Settings(1, 0) }, { "dst", Settings(0, 1) } });
    Handle src = Named(context, "src")->Record(), dst = Named(context, "dst")->Record();
    SetWord(src, kFieldNumberOffset, 3);
    SetWord(dst, kFieldNumberOffset, 4);
    TbWindow* window = context.GetToolboxWindow();
    TbWindowSelect(window);
    TbPoint origin { 0, 0 };
    {
        PortSetter port(&window->port);
        TbPortLocalToGlobal(&origin);
    }
    auto global = [&](int16_t v, int16_t h, bool down = true) {
        return MouseStep { int16_t(origin.h + h), int16_t(origin.v + v), down };
    };
    TbEventRecord down {};
    down.what = kEventMouseDown;
    down.where = TbPoint { int16_t(origin.v + 20), int16_t(origin.h + 20) };
    ScriptedMouse mouse({ global(20, 24), global(110, 40), global(110, 40, false) });
    ScriptedMouse::MoveTo(global(20, 20).h, global(20, 20).v);
    ASSERT_EQ(BeginObjectDrag(src, context, down, kObjectDragKind), &context);
    const ProcessDragRecord& r = DragRecordOfProcess(CurrentProcessNumber());
    EXPECT_EQ(r.sourceObject, src);
    EXPECT_EQ(r.sourceContext, static_cast<void*>(&context));
    EXPECT_EQ(r.dragKind, kObjectDragKind);
    EXPECT_EQ(r.firstValue, 1u);
    EXPECT_EQ(r.source.kind, 0);
    EXPECT_EQ(r.source.number, 3);
    const EntryDropRecord& drop = context.drop_;
    EXPECT_EQ(drop.source.sourceObject, src);
    EXPECT_EQ(drop.source.source.number, 3);
    EXPECT_EQ(drop.target.number, 4);
    EXPECT_EQ(drop.firstValue, 1u);
    EXPECT_EQ(drop.mouse.v, 110);
    EXPECT_EQ(drop.mouse.h, 40);
    EXPECT_EQ(drop.dragPosition.v, 100) << "the dropped-on region lies where the target is";
}

TEST_F(DragFrames, AFrameSitsHiddenInItsWindowAndAWindowMadeForItGoesWithIt)
{
    saisierec& context = Open({ Field("dst", { 100, 10, 130, 100 }) }, { { "dst", Settings(0, 1) } });
    VWindow* formWindow = VWindow::FindWindowOfHWND(reinterpret_cast<intptr_t>(context.GetToolboxWindow()));
    ASSERT_NE(formWindow, nullptr);
    const int32_t children = formWindow->CountChildren();
    {
        Frame7QObject frame(Named(context, "dst"));
        EXPECT_EQ(frame.GetKind(), kFrame7QKind);
        EXPECT_EQ(frame.GetWindowFrame(), formWindow);
        EXPECT_EQ(formWindow->CountChildren(), children + 1);
        EXPECT_FALSE(frame.IsShown()) << "a stand-in draws nothing and is never hit";
        EXPECT_EQ(frame.GetY(), 100);
        EXPECT_EQ(frame.GetHeight(), 30);
        EXPECT_EQ(frame.FeedbackElement(), kElementUnknown);
    }
    EXPECT_EQ(formWindow->CountChildren(), children);

    const uint8_t title[] = { 1, 'X' };
    TbWindow* bare = TbWindowNew(TbRect { 300, 300, 400, 420 }, title, true, false, false, 0);
    ASSERT_NE(bare, nullptr);
    const intptr_t hwnd = reinterpret_cast<intptr_t>(bare);
    {
        auto first = std::make_unique<Frame7QStruct>(bare, nullptr);
        auto second = std::make_unique<Frame7QStruct>(bare, nullptr);
        EXPECT_TRUE(first->OwnsWindowFrame());
        EXPECT_FALSE(second->OwnsWindowFrame());
        EXPECT_NE(VWindow::FindWindowOfHWND(hwnd), nullptr);
        EXPECT_EQ(first->GetWidth(), 120) << "the window's port rectangle";
        // The one that made the window goes first: the window stays for the other.
        first.reset();
        EXPECT_NE(VWindow::FindWindowOfHWND(hwnd), nullptr);
    }
    EXPECT_EQ(VWindow::FindWindowOfHWND(hwnd), nullptr);
    TbWindowDispose(bare);
}

TEST_F(DragFrames, AnExternalWindowIsAskedAndItsAnswerDecides)
{
    saisierec& context = Open({ Field("dst", { 100, 10, 130, 100 }) }, {});
    const uint8_t title[] = { 1, 'E' };
    TbWindow* external = TbWindowNew(TbRect { 300, 300, 400, 420 }, title, true, false, false, 0);
    ASSERT_NE(external, nullptr);
    uint16_t answer = 0;
    std::vector<int16_t> asked;
    TheDragServices().ExternalWindow = [&](TbWindow* w, int32_t* reference, VDragDropProperties* p) {
        if (w != external)
            return 0;
        *reference = 77;
        *p = Settings(0, 1);
        return 1;
    };
    TheDragServices().AskExternalWindow = [&](TbWindow*, int16_t what, TbPoint) {
        asked.push_back(what);
        return what == 80 ? answer : uint16_t(0);
    };
    struct Case {
        uint16_t answer;
        bool accepts;
    };
    for (const Case& c : { Case { 0, true }, Case { kAreaAnswerOK, true }, Case { kAreaAnswerNO, false },
             Case { 0x1234, false } }) {
        answer = c.answer;
        CurrentEntryProcess().currentEntryContext = &context;
        DropFrameLocator7Q locator(&dragger_);
        Frame7Q* frame = locator.FindDropFrame(dragger_, external, VPoint(10, 10));
        EXPECT_EQ(frame != nullptr, c.accepts) << std::hex << c.answer;
        EXPECT_EQ(locator.CountFrames(), 1);
        if (frame) {
            EXPECT_EQ(frame->GetAreaReference(), 77);
            // Dropped: the current entry takes it with no object.
            context.drop_ = EntryDropRecord {};
            ASSERT_TRUE(frame->DropReceived(dragger_, VPoint(12, 14)));
            EXPECT_EQ(context.drop_.dropPending, 1);
            EXPECT_EQ(context.drop_.droppedOn, nullptr);
            EXPECT_EQ(context.drop_.areaReference, 77);
        }
    }
    CurrentEntryProcess().currentEntryContext = nullptr;
    // A drag the window's properties do not take never reaches its routine.
    asked.clear();
    VDragDropDragger foreign(nullptr, 2);
    DropFrameLocator7Q locator(&foreign);
    EXPECT_EQ(locator.FindDropFrame(foreign, external, VPoint(10, 10)), nullptr);
    EXPECT_TRUE(asked.empty());
    TbWindowDispose(external);
}

TEST_F(DragFrames, AnExternalWindowsOwnDragIsDroppedOnAField)
{
    saisierec& context = Open({ Field("dst", { 100, 10, 130, 100 }) }, { { "dst", Settings(0, 1) } });
    TbWindow* form = context.GetToolboxWindow();
    const uint8_t title[] = { 1, 'E' };
    TbWindow* external = TbWindowNew(TbRect { 300, 300, 400, 420 }, title, true, false, false, 0);
    ASSERT_NE(external, nullptr);
    TheDragServices().ExternalWindow = [&](TbWindow* w, int32_t* reference, VDragDropProperties* p) {
        if (w != external)
            return 0;
        *reference = 55;
        *p = Settings(1, 0);
        return 1;
    };
    TbPoint origin { 0, 0 };
    {
        PortSetter port(&form->port);
        TbPortLocalToGlobal(&origin);
    }
    TbEventRecord down {};
    down.what = kEventMouseDown;
    down.where = TbPoint { 320, 320 };
    const MouseStep over { int16_t(origin.h + 40), int16_t(origin.v + 110), true };
    const MouseStep up { over.h, over.v, false };
    ScriptedMouse mouse({ over, up });
    ScriptedMouse::MoveTo(320, 320);
    EXPECT_EQ(BeginExternalAreaDrag(external, 55, down, kObjectDragKind), &context);
    EXPECT_EQ(context.drop_.droppedOn, Named(context, "dst")->Record());
    EXPECT_EQ(context.drop_.sourceObject, nullptr) << "no object: the window dragged";
    EXPECT_EQ(context.drop_.source.areaReference, 55);
    TbWindowDispose(external);
}

TEST_F(DragFrames, AStructureWindowAcceptsWithTheElementItNamesAndTakesTheDrop)
{
    Open({ Field("f", { 10, 10, 30, 100 }) }, {});
    const uint8_t title[] = { 1, 'S' };
    TbWindow* editor = TbWindowNew(TbRect { 300, 300, 400, 420 }, title, true, false, false, 0);
    ASSERT_NE(editor, nullptr);
    int designRecord = 0;
    int32_t element = 0;
    std::vector<std::string> log;
    TheDragServices().StructureWindow = [&](TbWindow* w) -> void* { return w == editor ? &designRecord : nullptr; };
    TheDragServices().AskStructureWindow = [&](void* r, int16_t message, TbPoint, int16_t type) {
        log.push_back(std::to_string(message) + "/" + std::to_string(type) + (r == &designRecord ? "" : "?"));
        return message == 11 ? element : 0;
    };
    TheDragServices().RecordStructureDrop = [&](void* r, int16_t, uint32_t first, int32_t) {
        log.push_back("drop " + std::to_string(first) + (r == &designRecord ? "" : "?"));
    };
    DropFrameLocator7Q locator(&dragger_);
    EXPECT_EQ(locator.FindDropFrame(dragger_, editor, VPoint(5, 5)), nullptr) << "element 0 refuses";
    element = 3;
    Frame7Q* frame = locator.FindDropFrame(dragger_, editor, VPoint(5, 5));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->TestElement(), 3);
    EXPECT_TRUE(frame->GetDragProperties()->HasActions(kStructureDragOption));
    frame->DrawDragFeedback(dragger_, VPoint(5, 5), kFeedbackShow);
    EXPECT_TRUE(frame->DropReceived(dragger_, VPoint(5, 5)));
    const std::vector<std::string> expected = { "11/0", "11/0", "12/0", "drop 1024" };
    EXPECT_EQ(log, expected);
    TbWindowDispose(editor);
}

TEST_F(DragFrames, DroppedTextGoesIntoTheObjectItWasDroppedOn)
{
    RegisterControlObjectClass();
    ObjectDesc area;
    area.kind = kKindActive;
    area.name = "b";
    area.variable = "vDropped";
    area.rect = { 100, 10, 130, 200 };
    {
        TokenLineBuilder line;
        line.Named(kTokProcessVariable, "vDropped").Kind(kTokAssign).Alpha("");
        Exec(line);
    }
    saisierec& context = Open({ Field("a", { 10, 10, 30, 200 }), area }, {});
    auto* b = dynamic_cast<VFormObject_Control*>(Named(context, "b"));
    ASSERT_NE(b, nullptr);
    FrameTextEditDropEvent* drop = new FrameTextEditDropEvent(b, u"Paris", VPoint(20, 110));
    EXPECT_TRUE(drop->Execute());
    V7QEvent::Release(drop);
    EXPECT_EQ(context.CurrentEntryObject(), b) << "the object took the entry focus";
    ASSERT_NE(b->NativeEditor(), nullptr);
    EXPECT_EQ(b->NativeEditor()->GetWholeText(), u"Paris");
    // An object of no entry context takes nothing.
    FrameTextEditDropEvent none(nullptr, u"x", VPoint(0, 0));
    EXPECT_FALSE(none.Execute());
}

TEST_F(DragFrames, SelectedTextIsDraggedByTheMouseIntoAnotherObject)
{
    RegisterControlObjectClass();
    for (const char* name : { "vFrom", "vTo" }) {
        TokenLineBuilder line;
        line.Named(kTokProcessVariable, name).Kind(kTokAssign).Alpha(std::string(name) == "vFrom" ? "Hello world" : "");
        Exec(line);
    }
    ObjectDesc from, to;
    from.kind = to.kind = kKindActive;
    from.name = "from";
    from.variable = "vFrom";
    from.rect = { 10, 10, 30, 200 };
    to.name = "to";
    to.variable = "vTo";
    to.rect = { 100, 10, 130, 200 };
    saisierec& context = Open({ from, to }, { { "from", Settings(1, 0) } });
    auto* source = dynamic_cast<VFormObject_Control*>(Named(context, "from"));
    auto* target = dynamic_cast<VFormObject_Control*>(Named(context, "to"));
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(SetEntryFocus(context, source, 3));
    ASSERT_NE(source->NativeEditor(), nullptr);
    VFrameTextEdit* editor = source->NativeEditor();
    editor->SetSelection(0, 5);
    TbWindow* window = context.GetToolboxWindow();
    TbWindowSelect(window);
    TbPoint origin { 0, 0 };
    {
        PortSetter port(&window->port);
        TbPortLocalToGlobal(&origin);
    }
    auto global = [&](int16_t v, int16_t h, bool down = true) {
        return MouseStep { int16_t(origin.h + h), int16_t(origin.v + v), down };
    };
    // A point on the second character of the selection, in window coordinates.
    int32_t ex = 0, ey = 0;
    editor->GetWindowOrigin(&ex, &ey);
    const VPoint inside = editor->PointFromChar(1);
    const int16_t v = int16_t(ey + inside.y + 2), h = int16_t(ex + inside.x + 1);
    TbEventRecord down {};
    down.what = kEventMouseDown;
    down.where = TbPoint { int16_t(origin.v + v), int16_t(origin.h + h) };
    ScriptedMouse mouse({ global(v, int16_t(h + 6)), global(110, 40), global(110, 40, false) });
    ScriptedMouse::MoveTo(global(v, h).h, global(v, h).v);
    EXPECT_EQ(BeginObjectDrag(source->Record(), context, down, kObjectDragKind), &context);
    EXPECT_EQ(context.CurrentEntryObject(), target);
    ASSERT_NE(target->NativeEditor(), nullptr);
    EXPECT_EQ(target->NativeEditor()->GetWholeText(), u"Hello");
    EXPECT_EQ(context.drop_.dropPending, 0) << "text goes in as text: no object drop";
}

TEST_F(DragFrames, AClickOnAFieldThatMayBeDraggedDragsItWhereTheEntryStarted)
{
    RegisterControlObjectClass();
    const ControlServices saved = TheControlServices();
    StartObjectDrags();
    saisierec& context = Open({ Field("src", { 10, 10, 30, 100 }), Field("dst", { 100, 10, 130, 100 }),
                                  Field("still", { 200, 10, 230, 100 }) },
        { { "src", Settings(1, 0) }, { "dst", Settings(0, 1) } });
    auto* src = dynamic_cast<VFormObject_Control*>(Named(context, "src"));
    auto* still = dynamic_cast<VFormObject_Control*>(Named(context, "still"));
    ASSERT_NE(src, nullptr);
    TbWindow* window = context.GetToolboxWindow();
    TbWindowSelect(window);
    TbPoint origin { 0, 0 };
    {
        PortSetter port(&window->port);
        TbPortLocalToGlobal(&origin);
    }
    auto at = [&](int16_t v, int16_t h, bool down = true) {
        return MouseStep { int16_t(origin.h + h), int16_t(origin.v + v), down };
    };
    {
        ScriptedMouse mouse({ at(20, 30), at(115, 40), at(115, 40, false) });
        ScriptedMouse::MoveTo(at(20, 20).h, at(20, 20).v);
        src->Click(TbPoint { 20, 20 }, false);
    }
    EXPECT_EQ(context.drop_.dropPending, 1);
    EXPECT_EQ(context.drop_.droppedOn, Named(context, "dst")->Record());
    // A field without drag settings is clicked as before.
    context.drop_ = EntryDropRecord {};
    {
        ScriptedMouse mouse({ at(210, 30), at(115, 40, false) });
        ScriptedMouse::MoveTo(at(210, 20).h, at(210, 20).v);
        still->Click(TbPoint { 210, 20 }, false);
    }
    EXPECT_EQ(context.drop_.dropPending, 0);
    TheControlServices() = saved;
}

} // namespace
