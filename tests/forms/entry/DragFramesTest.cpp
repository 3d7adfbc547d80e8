// Drag and drop between form objects inside the program: the threshold, which object
// decides a drop, rows of lists, plug-in areas' answers, self-drops, and a drag by the
// mouse from one field to another of a shown form.
#include "tests/forms/entry/EntryFixture.h"

#include "forms/entry/DragFrames.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/windows/VDragDrop.h"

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
