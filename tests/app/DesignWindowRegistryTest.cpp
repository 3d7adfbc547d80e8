// The design-window registry's order and lookups, the own-window registries, and the
// event handler of an own window.
#include "app/ApplicationWindowLoop.h"
#include "app/DesignWindowRegistry.h"

#include "app/OwnWindows.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> Types()
{
    std::vector<int> types;
    for (Handle h : DesignWindowRecords())
        types.push_back(DesignWindowType(h));
    return types;
}

class DesignWindowRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { StartDesignWindowRegistry(); }
    void TearDown() override
    {
        ClearDesignWindowRegistry();
        DisposeOwnWindowRegistries();
    }
};

TEST_F(DesignWindowRegistryTest, TrailingRecordsStayLastAndLookupsFindTheLast)
{
    Handle seven = NewDesignWindowRecord(7);
    NewDesignWindowRecord(4);
    NewDesignWindowRecord(6);
    Handle one = NewDesignWindowRecord(1);
    // Every new record goes before up to three trailing records of types 4, 6 and 7.
    EXPECT_EQ(Types(), (std::vector<int> { 1, 6, 4, 7 })) << "a new type-1 record goes before the trailing ones";
    Handle zero = NewDesignWindowRecord(0);
    NewDesignWindowRecord(7);
    EXPECT_EQ(Types(), (std::vector<int> { 1, 0, 7, 6, 4, 7 })) << "only three trailing records are passed";

    EXPECT_EQ(TbHandleGetSize(seven), 270);
    EXPECT_EQ(TbHandleGetSize(one), 240);
    EXPECT_EQ(TbHandleGetSize(zero), 300);
    Handle other = NewDesignWindowRecord(3);
    EXPECT_EQ(TbHandleGetSize(other), 4) << "a type without a size still holds its type and number";
    EXPECT_EQ(DesignWindowType(other), 3);

    SetDesignWindowObject(one, 12);
    SetDesignWindowObject(zero, 12);
    SetDesignWindowObject(seven, 12);
    // Several types in the mask: the last matching record.
    EXPECT_EQ(Types(), (std::vector<int> { 1, 0, 7, 3, 6, 4, 7 }));
    EXPECT_EQ(FindDesignWindow(12, 1u << 0 | 1u << 1 | 1u << 7), 7);
    EXPECT_EQ(FindDesignWindow(12, 1u << 0 | 1u << 1), 2);
    EXPECT_EQ(FindDesignWindow(12, 1u << 1), 1);
    EXPECT_EQ(FindDesignWindow(12, 1u << 4), 0);
    EXPECT_EQ(FindDesignWindow(13, ~0u), 0);

    const uint8_t title[] = { 1, 'W' };
    TbWindow* window = TbWindowNew(TbRect { 40, 40, 100, 200 }, title, true, true, false, 0);
    ASSERT_NE(window, nullptr);
    AttachDesignWindow(window, one);
    EXPECT_EQ(FindDesignWindowRecord(window), one);
    EXPECT_TRUE(UnregisterDesignWindow(one));
    EXPECT_EQ(FindDesignWindowRecord(window), nullptr);
    EXPECT_FALSE(UnregisterDesignWindow(one)) << "not registered any more";
    EXPECT_EQ(FindDesignWindow(12, 1u << 1), 0);
    TbWindowDispose(window);
}

TEST_F(DesignWindowRegistryTest, ItemTypesMakeTheirViews)
{
    struct Case {
        const char* type;
        const char* view;
    } cases[] = {
        { "chck", "ACheckBoxView" }, { "rdio", "ARadioButtonView" }, { "push", "APushButtonView" },
        { "sTxt", "AStaticTextView" }, { "Edit", "ATextEditView" }, { "PICT", "APictureView" },
        { "ICON", "AIconView" }, { "Line", "ALineView" }, { "Rect", "AFrameView" }, { "PopM", "APopUpMenuView" },
        { "uItm", "AUserItemView" }, { "vScr", "AScrollerView" }, { "hScr", "AScrollerView" },
        { "List", "AListView" }, { "LsTV", "ATreeListView" }, { "eSEP", "ASliderView" }, { "Pixb", "APixButtonView" },
    };
    for (const Case& c : cases) {
        const OSType type = MakeOSType(c.type[0], c.type[1], c.type[2], c.type[3]);
        AItemDescription description;
        description.type = type;
        AItemView* view = NewItemView(type, description);
        ASSERT_NE(view, nullptr) << c.type;
        EXPECT_EQ(view->ClassName(), c.view) << c.type;
        EXPECT_EQ(view->Description().type, type);
        delete view;
    }
    EXPECT_EQ(NewItemView("zzzz"_os, {}), nullptr) << "an unregistered type";
    AWindowDesc* standard = NewWindowDescription("stdw"_os);
    EXPECT_NE(standard, nullptr);
    delete standard;
    EXPECT_EQ(NewWindowDescription("xxxx"_os), nullptr);
    ASSERT_NE(TheWindowManager(), nullptr);
    EXPECT_EQ(TheWindowManager()->settings[0], 10);
    EXPECT_EQ(TheWindowManager()->settings[2], 90);

    // A view that refuses its description is deleted and none comes back.
    static int refused = 0;
    OwnWindowServices saved = TheOwnWindowServices();
    struct Refusing : AItemView {
        Refusing() : AItemView("Refusing") {}
        ~Refusing() override { ++refused; }
        bool SetUp(const AItemDescription&) override { return false; }
    };
    TheOwnWindowServices().MakeItemView = [](const std::string&) -> AItemView* { return new Refusing; };
    EXPECT_EQ(NewItemView("push"_os, {}), nullptr);
    EXPECT_EQ(refused, 1);
    TheOwnWindowServices() = saved;
}

// A description that records what the handler calls.
struct RecordingDesc : AWindowDesc {
    std::vector<std::string> calls;
    int turns = 0;
    std::function<void(int)> onTurn;
    void Idle() override { calls.push_back("idle"); }
    void Periodic() override
    {
        ++turns;
        if (onTurn)
            onTurn(turns);
    }
    bool Key(const TbEventRecord& e) override
    {
        calls.push_back("key " + std::string(1, char(e.message & 0xFF)));
        return true;
    }
    void MenuCommand(int32_t command) override { calls.push_back("menu " + std::to_string(command)); }
    void Activate(bool active) override { calls.push_back(active ? "activate" : "deactivate"); }
    void Update() override { calls.push_back("update"); }
};

TEST_F(DesignWindowRegistryTest, ACommandKeyIsOfferedAsAMenuCommandFirst)
{
    const uint8_t items[] = { 11, 'S', 't', 'e', 'p', '/', 'S', ';', 'G', 'o', '/', 'G' };
    TbMenu* menu = TbMenuNew(331, nullptr);
    TbMenuAppend(menu, items);
    TbMenuInsert(menu, 0);
    RecordingDesc desc;
    AEventHandler handler(&desc);
    TbEventRecord key {};
    key.what = kEventKeyDown;
    key.modifiers = kModifierCommand;
    key.message = 'g';
    handler.DispatchEvent(&key, nullptr);
    key.message = 'q'; // no item has it
    handler.DispatchEvent(&key, nullptr);
    key.modifiers = 0;
    key.message = 's'; // without the command key
    handler.DispatchEvent(&key, nullptr);
    handler.commandKeysAsMenus = false;
    key.modifiers = kModifierCommand;
    handler.DispatchEvent(&key, nullptr);
    TbEventRecord activate {};
    activate.what = kEventActivate;
    activate.modifiers = kModifierActive;
    handler.DispatchEvent(&activate, nullptr);
    EXPECT_EQ(desc.calls, (std::vector<std::string> { "menu " + std::to_string(331 << 16 | 2), "key q", "key s",
                                                      "key s", "activate" }));
    TbMenuBarClear();
    TbMenuDispose(menu);

    // A deferred call runs once, when its event comes.
    int ran = 0;
    const uint32_t number = PostDeferredCall([&] { ++ran; }, 0);
    TbEventRecord deferred {};
    deferred.what = kEventDeferredCall;
    deferred.message = number;
    handler.DispatchEvent(&deferred, nullptr);
    handler.DispatchEvent(&deferred, nullptr);
    EXPECT_EQ(ran, 1);
}

// A tool bar button's choice is a mouse-down whose time field holds the command: the
// description gets it as a menu command, the menu bar is not tracked at its point.
TEST_F(DesignWindowRegistryTest, AToolBarChoiceIsAMenuCommand)
{
    RecordingDesc desc;
    AEventHandler handler(&desc);
    TbEventRecord tool {};
    tool.what = kEventMouseDown;
    tool.message = kToolBarChoiceMessage;
    tool.when = uint32_t(331) << 16 | 2;
    tool.where = TbPoint { -1, -1 };
    handler.DispatchEvent(&tool, nullptr);
    tool.when = 0;
    handler.DispatchEvent(&tool, nullptr);
    EXPECT_EQ(desc.calls, (std::vector<std::string> { "menu " + std::to_string(331 << 16 | 2) }));
}

TEST_F(DesignWindowRegistryTest, AnAbortRequestEndsTheLoopWithNoEventPending)
{
    taskuser record;
    void* saved = Switched().taskUser;
    Switched().taskUser = &record;
    RecordingDesc desc;
    desc.onTurn = [&](int turn) {
        if (turn == 3)
            record.abortRequested = 1;
    };
    AEventHandler handler(&desc);
    handler.RunModal();
    EXPECT_EQ(desc.turns, 3);
    EXPECT_FALSE(desc.Done());

    // A description that is done ends it too, before any turn.
    record.abortRequested = 0;
    RecordingDesc done;
    done.SetDone(true);
    AEventHandler second(&done);
    second.RunModal();
    EXPECT_EQ(done.turns, 0);
    Switched().taskUser = saved;
}

// Views that accept some kinds of dragged data.
struct Target : AItemView {
    explicit Target(ResType accepts) : AItemView("Target"), accepts(accepts) {}
    ResType accepts;
    int highlights = 0;
    std::vector<ResType> dropped;
    ResType AcceptsDrop(const std::vector<ResType>& kinds) override
    {
        for (ResType k : kinds)
            if (k == accepts)
                return k;
        return 0;
    }
    void Highlight(bool on) override { highlights += on ? 1 : -1; }
    void Drop(ResType kind, intptr_t, TbPoint) override { dropped.push_back(kind); }
};

struct TwoViews : AWindowDesc {
    Target left { "TEXT"_os };
    Target right { "PICT"_os };
    int ended = 0;
    AItemView* ViewAt(TbPoint p) override { return p.h < 100 ? static_cast<AItemView*>(&left) : &right; }
    void DragEnded() override { ++ended; }
};

TEST_F(DesignWindowRegistryTest, DraggingDeliversOnlyToAViewThatAccepts)
{
    TwoViews desc;
    AEventHandler handler(&desc);
    handler.BeginDrag({ "TEXT"_os, "utxt"_os }, 7);
    EXPECT_TRUE(desc.dragging);
    EXPECT_EQ(handler.BusyCount(), 1);
    handler.TrackDrag(TbPoint { 10, 50 });
    ASSERT_NE(handler.DragData(), nullptr);
    EXPECT_EQ(handler.DragData()->chosen, "TEXT"_os);
    EXPECT_EQ(desc.left.highlights, 1);
    handler.TrackDrag(TbPoint { 10, 150 }); // over the view that takes pictures only
    EXPECT_EQ(handler.DragData()->chosen, "Rjct"_os);
    EXPECT_EQ(desc.left.highlights, 0) << "the previous target is unhighlighted";
    handler.Drop(TbPoint { 10, 150 });
    EXPECT_TRUE(desc.right.dropped.empty()) << "a view that accepts none of the kinds gets nothing";
    EXPECT_FALSE(desc.dragging);
    EXPECT_EQ(desc.ended, 1);
    EXPECT_EQ(handler.DragData(), nullptr);
    EXPECT_EQ(handler.BusyCount(), 0);

    handler.BeginDrag({ "TEXT"_os }, 8);
    handler.Drop(TbPoint { 10, 20 });
    EXPECT_EQ(desc.left.dropped, (std::vector<ResType> { "TEXT"_os }));
    EXPECT_EQ(desc.left.highlights, 0);
}

} // namespace
