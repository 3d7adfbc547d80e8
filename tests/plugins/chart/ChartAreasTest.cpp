// Chart areas through the chart's entry: the life of an area's document (made,
// kept on a cancelled close, closed without Cancel on message 130), events of areas
// without a document, the design pictures, the full area's answers, the output area's
// slices, and the select and deselect that a click in a second area sends.
#include "plugins/chart/ChartAreas.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartView.h"
#include "tests/plugins/chart/FakeChartHost.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the hooks installed in SetUp note down, plus two inputs a test sets to steer them: cancel
// is the user's answer to the save question, and keyTaken is what the key hook returns. The hooks
// capture nothing, so they reach this through the global below.
struct Seen {
    std::vector<bool> offeredCancel;
    bool cancel = false;
    std::vector<std::pair<int16_t, int16_t>> menuItems;
    int layouts = 0;
    int clicks = 0;
    bool keyTaken = false;
    std::vector<int16_t> eventCodes;
};
Seen gSeen;

// The event record is packed: its fields are read by value ("+ 0") where a check
// would bind a reference to them.
class ChartAreasTest : public ::testing::Test {
protected:
    // The order matters: the resource file and the hooks are in place before the initialise call.
    // A failed ASSERT here skips the test body, but TearDown still runs, which is why it checks
    // resources_ before closing.
    void SetUp() override
    {
        // A new value drops the counts and answers of the previous test, since the global outlives
        // each fixture.
        gSeen = Seen {};
        host_.script = [](int16_t selector, ChartParamBlock& b) {
            if (selector == -56)
                charttest::AnswerVersion(b, 0xF0010801u);
        };
        resources_ = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        ASSERT_GE(resources_, 0) << "the program's resource file";
        ChartInstallAreas();
        ChartDocumentHooks& h = TheChartDocumentHooks();
        // Cancel is answered only where it was offered. A test can therefore leave gSeen.cancel
        // true and still see a close without Cancel go through.
        h.AskSaveChanges = [](ChartDocument&, bool offerCancel) {
            gSeen.offeredCancel.push_back(offerCancel);
            return gSeen.cancel && offerCancel;
        };
        // The command is noted and not carried out, so a test can check which menu item an event
        // maps to without changing the document.
        h.RunMenuCommand = [](ChartDocument&, int16_t menu, int16_t item) { gSeen.menuItems.emplace_back(menu, item); };
        h.LayOut = [](ChartDocument&) { ++gSeen.layouts; };
        h.ClickView = [](ChartDocument&, const SqAreaEvent&) { ++gSeen.clicks; };
        h.KeyDown = [](ChartDocument&, int32_t, int16_t) { return gSeen.keyTaken; };
        h.RunEventMethod = [](ChartDocument& doc) {
            gSeen.eventCodes.push_back(doc.eventCode);
            return false;
        };
        // The initialise call fills cell_, and each later call must pass the same cell. Globals()
        // reads through it, so it is usable from here until the release call.
        ASSERT_EQ(ChartPluginMain(kChartInitialise, nullptr, &cell_, nullptr), 0);
        // The program's start swaps the menu-bar style into host order; the file read
        // here directly keeps it big-endian.
        Globals().menuBarStyle[0] = 20;
    }
    // The release comes first, while the test's hooks and the resource file are still there for
    // it. The hooks are then put back to their defaults, so that no later test runs these lambdas,
    // and the file is closed last.
    void TearDown() override
    {
        ChartPluginMain(kChartRelease, nullptr, &cell_, nullptr);
        TheChartEntryHooks() = ChartEntryHooks {};
        TheChartDocumentHooks() = ChartDocumentHooks {};
        if (resources_ >= 0)
            TbResFileClose(resources_);
    }

    // Sends one event through the plug-in's entry and returns the event record as the plug-in left
    // it, so answers are read from its fields. The variable behind data is the area's own storage:
    // an init puts the document there and a completed close sets it to 0. The default modifiers of
    // 1 matter for an init, because 0 there asks for an output area.
    SqAreaEvent Send(int16_t what, TbRect rect, const std::string& name, int32_t& data, int32_t message = 0,
        int32_t when = 0, int16_t modifiers = 1, TbPoint where = { 0, 0 })
    {
        SqAreaEvent e {};
        e.what = what;
        e.message = message;
        e.when = when;
        e.modifiers = modifiers;
        e.whereV = where.v;
        e.whereH = where.h;
        // A Pascal string: the length byte, then the characters. The 32 bytes leave room for a
        // name of at most 31.
        uint8_t pname[32] = {};
        pname[0] = uint8_t(name.size());
        std::memcpy(pname + 1, name.data(), name.size());
        // The entry takes its arguments by position: event, rectangle, name, data. The rectangle
        // is this function's copy, so a change to it does not reach the caller.
        void* slots[4] = { &e, &rect, pname, &data };
        ChartPluginMain(kChartAreaEvent, slots, &cell_, nullptr);
        return e;
    }
    // Gives null for a value that is not a listed document, so a test can ask again after a close
    // instead of keeping a pointer.
    ChartDocument* Doc(int32_t data) { return ChartIsDocument(data) ? ChartDocumentOf(data) : nullptr; }
    ChartGlobals& Globals() { return *reinterpret_cast<ChartGlobals*>(*ChartHandleOf(cell_)); }

    charttest::FakeChartHost host_;
    int16_t resources_ = -1;
    int32_t cell_ = 0;
    // Top, left, bottom, right: 200 high and 400 wide, large enough for a full area.
    const TbRect big_ { 10, 10, 210, 410 };
};

TEST_F(ChartAreasTest, TheLifeOfAnAreasDocument)
{
    formtest::RecordingPort port(500, 300);
    // No name outside a window of its own: no document.
    int32_t none = 0;
    // Here when is 0 and the name is empty, so the data must stay 0.
    Send(kSqAreaInit, big_, "", none);
    EXPECT_EQ(none, 0);

    // A window's area (when -1): grown by a pixel on every side.
    int32_t framed = 0;
    // The rectangle 10, 10, 210, 410 becomes 9, 9, 211, 411. The -1 also ends up as the document's
    // table number.
    Send(kSqAreaInit, big_, "", framed, 0, -1);
    ASSERT_NE(Doc(framed), nullptr);
    EXPECT_EQ(Doc(framed)->inWindow, 1);
    EXPECT_EQ(Doc(framed)->areaRect.top, 9);
    EXPECT_EQ(Doc(framed)->areaRect.right, 411);
    EXPECT_EQ(Doc(framed)->kind, kChartDocFull);
    EXPECT_EQ(Doc(framed)->tableNumber, -1);

    // Closing it with Cancel keeps the area and its document.
    gSeen.cancel = true;
    // The hook is offered Cancel and takes it, and the answer in message tells the host to keep
    // the area.
    EXPECT_EQ(Send(kSqAreaDeinit, big_, "", framed).message + 0, kChartAnswerKeepArea);
    EXPECT_NE(Doc(framed), nullptr);
    // Message 130: no Cancel is offered, and the document goes.
    EXPECT_NE(Send(kSqAreaDeinit, big_, "", framed, kChartCloseNoCancel).message + 0, kChartAnswerKeepArea);
    // gSeen.cancel was still true for the second close. It went through because no Cancel was
    // offered, so the hook returned false.
    EXPECT_EQ(gSeen.offeredCancel, (std::vector<bool> { true, false }));
    EXPECT_EQ(framed, 0);
    EXPECT_EQ(Globals().documents, 0);

    // Kinds: output only when the init's modifiers are 0; reduced when small.
    int32_t output = 0, small = 0, table = 0;
    // The trailing 0 is the modifiers, which makes this an output area although its rectangle is
    // the same as that of the full one below.
    Send(kSqAreaInit, big_, "Printed", output, 0, 3, 0);
    Send(kSqAreaInit, TbRect { 0, 0, 200, 299 }, "Small", small);
    Send(kSqAreaInit, big_, "Sales", table, 0, 7);
    EXPECT_EQ(Doc(output)->kind, kChartDocOutput);
    EXPECT_EQ(Doc(small)->kind, kChartDocReduced);
    EXPECT_EQ(Doc(table)->kind, kChartDocFull);
    EXPECT_EQ(Doc(table)->tableNumber, 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Doc(table)->areaName + 1), 5), "Sales");
    // The first code noted in the whole test, so no other event method ran before an
    // initialisation.
    EXPECT_EQ(gSeen.eventCodes.front(), kChartEventInitialised);
}

TEST_F(ChartAreasTest, AnEventForAHandleNotListedIsIgnoredButTheDesignPictureDraws)
{
    formtest::RecordingPort port(500, 300);
    int32_t stranger = 12345;
    // The message goes in as 77, so getting 77 back shows that the event was not answered.
    EXPECT_EQ(Send(kSqAreaUpdate, big_, "Sales", stranger, 77).message + 0, 77);
    EXPECT_EQ(Send(kSqAreaCanFocus, big_, "Sales", stranger, 77).message + 0, 77);
    EXPECT_EQ(port.Count("rect"), 0u);
    // Code 26 asks for the design picture. It needs no document, and when carries the table
    // number, here 3.
    EXPECT_EQ(Send(26, big_, "Sales", stranger, 0, 0, 3).message + 0, kChartAnswerDesignDrawn);
    EXPECT_GT(port.Calls().size(), 0u);
    EXPECT_EQ(stranger, 12345);
}

TEST_F(ChartAreasTest, DesignPictures)
{
    // The first case below expects the rounded rectangle, which depends on this bit.
    ASSERT_NE(Globals().prefs[0] & 0x10, 0) << "the shipped preferences show small areas reduced";
    struct Case {
        const char* what;
        TbRect rect;
        const char* name;
        int16_t table;
        const char* text;   // a part of the text drawn
        int32_t classic;    // its colour
        bool rounded;
    };
    uint8_t item[256];
    // The buffer is reused by each call, so the text is copied out by its length byte before the
    // next one overwrites it.
    auto text = [&](int16_t n) {
        TbStringListGetItem(item, kChartDesignTexts, n);
        return std::string(reinterpret_cast<const char*>(item + 1), item[0]);
    };
    // These strings must live as long as the table below, which keeps pointers into them.
    const std::string noField = text(3), noTable = text(4), noName = text(5);
    // An empty text would be found in any drawing, and the case using it would then prove nothing.
    ASSERT_FALSE(noField.empty()) << "'STR#' 14522 is shipped";
    const Case cases[] = {
        { "299 wide: the name in a rounded rectangle", TbRect { 0, 0, 200, 299 }, "Sales", 3, "Sales", 33, true },
        { "no field named like the area", big_, "Sales", 3, noField.c_str(), 205, false },
        { "no table", big_, "Sales", 0, noTable.c_str(), 33, false },
        { "no name", big_, "", 3, noName.c_str(), 33, false },
    };
    // A new port for each case keeps the calls apart, and data of 0 means that no document is
    // involved.
    for (const Case& c : cases) {
        formtest::RecordingPort port(500, 300);
        int32_t data = 0;
        EXPECT_EQ(Send(26, c.rect, c.name, data, 0, 0, c.table).message + 0, kChartAnswerDesignDrawn) << c.what;
        EXPECT_EQ(port.Count("roundRect") > 0, c.rounded) << c.what;
        std::string drawn;
        RGBColor colour {};
        for (const formtest::DrawCall& call : port.Calls())
            if (call.what == "text") {
                // The colour follows each text call until the wanted text is complete in what was
                // drawn so far, then stays. For "Sales" drawn in one call, that call's colour is
                // kept and later texts do not change it.
                if (drawn.find(c.text) == std::string::npos)
                    colour = call.fore;
                // The space joins words that were drawn in separate calls, so a text broken
                // between words can still be found.
                drawn += call.text + " ";
            }
        const std::string words(c.text);
        // At most the first 12 characters are compared, so a long text may be broken or cut
        // further on.
        EXPECT_NE(drawn.find(words.substr(0, std::min<size_t>(words.size(), 12))), std::string::npos)
            << c.what << ": " << drawn;
        const RGBColor want = TbClassicColor(c.classic, false);
        EXPECT_EQ(colour.red, want.red) << c.what;
        EXPECT_EQ(colour.green, want.green) << c.what;
    }
}

TEST_F(ChartAreasTest, AnswersOfAFullArea)
{
    formtest::RecordingPort port(500, 300);
    int32_t data = 0;
    Send(kSqAreaInit, big_, "Sales", data);
    ASSERT_NE(Doc(data), nullptr);

    SqAreaEvent e = Send(50, big_, "Sales", data);
    int16_t words[2];
    // The answer packs two 16-bit words into the 32-bit message, so they are copied out as bytes:
    // 150, then 300.
    std::memcpy(words, &e.message, 4);
    EXPECT_EQ(words[0], 150);
    EXPECT_EQ(words[1], 300);
    EXPECT_EQ(e.modifiers + 0, 121);
    EXPECT_EQ(Send(128, big_, "Sales", data).modifiers + 0, 3);
    EXPECT_EQ(Send(kSqAreaCanFocus, big_, "Sales", data).message + 0, kChartAnswerCapabilities);

    // A picture request on an empty chart: the 14 bytes are cleared.
    e = Send(129, big_, "Sales", data, 99, 98, 97, TbPoint { 96, 95 });
    // The request went in with 99, 98, 97, 96 and 95 in these fields, so the zeros were written by
    // the answer. Message and when take 4 bytes each, the point 4 and the modifiers 2, which makes
    // 14.
    EXPECT_EQ(e.message + 0, 0);
    EXPECT_EQ(e.when + 0, 0);
    EXPECT_EQ(e.whereV + 0, 0);
    EXPECT_EQ(e.whereH + 0, 0);
    EXPECT_EQ(e.modifiers + 0, 0);

    // Keys: taken by an editable area, else answered 112 for the host.
    gSeen.keyTaken = true;
    // A key that was taken leaves the message as it was sent.
    EXPECT_EQ(Send(kSqAreaKey, big_, "Sales", data, 'a').message + 0, 'a');
    // From here the area is not editable. keyTaken is still true, yet the key must go back to the
    // host.
    Doc(data)->interaction = 0;
    EXPECT_EQ(Send(kSqAreaKey, big_, "Sales", data, 'a').message + 0, kChartAnswerHostKey);
    // Copy works on an area that is not editable; cut, paste, clear, undo and select all
    // do not.
    for (int16_t what : { 30, 31, 32, 33, 34, 35 })
        Send(what, big_, "Sales", data);
    EXPECT_EQ(gSeen.menuItems, (std::vector<std::pair<int16_t, int16_t>> { { 3, 4 } }));
    Doc(data)->interaction = 1;
    // Drops the copy noted above, so the second run is compared alone.
    gSeen.menuItems.clear();
    for (int16_t what : { 30, 31, 32, 33, 34, 35 })
        Send(what, big_, "Sales", data);
    // The commands come in the order of the codes 30 to 35, so code 30 gives item 1 of menu 3,
    // code 31 item 3, and code 35 item 9.
    EXPECT_EQ(gSeen.menuItems,
        (std::vector<std::pair<int16_t, int16_t>> { { 3, 1 }, { 3, 3 }, { 3, 4 }, { 3, 5 }, { 3, 6 }, { 3, 9 } }));
}

TEST_F(ChartAreasTest, AnOutputAreaPrintsInSlicesUntilNothingIsLeft)
{
    formtest::RecordingPort port(500, 300);
    int32_t data = 0;
    Send(kSqAreaInit, TbRect { 0, 0, 200, 400 }, "Printed", data, 0, 3, 0);
    ChartDocument& doc = *Doc(data);
    ASSERT_EQ(doc.kind, kChartDocOutput);
    Handle rect = nullptr;
    ASSERT_EQ(ChartNewObject(doc, kChartObjRect, &rect), 0);
    // Document coordinates have 1024 units to the point and grow upwards, so -500 * 1024 lies 500
    // below the top. That makes the chart two and a half slices of 200 high.
    ChartObjectOf(rect)->bounds = ChartDocRect { 0, 0, -500 * 1024, 100 * 1024 };
    ASSERT_EQ(ChartAddObject(doc, rect), 0);

    EXPECT_EQ(Send(27, TbRect { 0, 0, 200, 400 }, "Printed", data, 5).message + 0, 0);
    std::vector<int32_t> remaining;
    // Code 28 asks how much is left and code 29 prints the next slice. Each slice takes the
    // rectangle's height of 200: 500, 300, 100, and then 0 instead of a negative rest. The limit
    // of six rounds stops the test if the rest never reaches 0.
    for (int i = 0; i < 6; ++i) {
        const int32_t left = Send(28, TbRect { 0, 0, 200, 400 }, "Printed", data).message;
        remaining.push_back(left);
        if (left == 0)
            break;
        Send(29, TbRect { 0, 0, 200, 400 }, "Printed", data);
    }
    EXPECT_EQ(remaining, (std::vector<int32_t> { 500, 300, 100, 0 }));
}

TEST_F(ChartAreasTest, AClickInASecondAreaDeselectsTheFirstAndSelectsTheSecond)
{
    formtest::RecordingPort port(900, 300);
    int32_t first = 0, second = 0;
    const TbRect left { 10, 10, 210, 410 }, right { 10, 450, 210, 850 };
    Send(kSqAreaInit, left, "First", first);
    Send(kSqAreaInit, right, "Second", second);
    Send(kSqAreaSelect, left, "First", first);
    EXPECT_EQ(Doc(first)->active, 1);
    // The host deselects the first when its focus leaves it.
    Send(kSqAreaDeselect, left, "First", first);
    // The plug-in remembers the area that lost the focus, and the click below must clear this
    // again.
    EXPECT_EQ(Globals().lastDeselected, first);
    // Drops the codes of the two inits and of the first select, so the check below sees what the
    // click caused.
    gSeen.eventCodes.clear();
    // No select is sent for the second area: the click alone must activate it. The point 150, 600
    // lies inside the right rectangle.
    Send(kSqAreaClick, right, "Second", second, 0, 0, 1, TbPoint { 150, 600 });
    EXPECT_EQ(Doc(first)->active, 0);
    EXPECT_EQ(Doc(second)->active, 1);
    EXPECT_EQ(Globals().lastDeselected, 0);
    EXPECT_EQ(gSeen.clicks, 1) << "the click reaches the view after the select";
    EXPECT_EQ(gSeen.eventCodes.back(), kChartEventSelected);
    EXPECT_EQ(Globals().currentDocument, second);
}

TEST_F(ChartAreasTest, MovingAnAreaDoesNotLayItOutAgainButResizingDoes)
{
    formtest::RecordingPort port(900, 400);
    int32_t data = 0;
    Send(kSqAreaInit, big_, "Sales", data);
    const int before = gSeen.layouts;
    const int16_t offset = Doc(data)->settings.windowOffsetH;
    // The size stays 200 by 400 while the area goes 20 down and 50 to the right, so the horizontal
    // window offset must grow by 50.
    Send(kSqAreaUpdate, TbRect { 30, 60, 230, 460 }, "Sales", data);
    EXPECT_EQ(gSeen.layouts, before);
    EXPECT_EQ(Doc(data)->settings.windowOffsetH + 0, offset + 50);
    EXPECT_EQ(Doc(data)->areaRect.left, 60);
    // A move keeps the positions kept per scale; a resize empties their list.
    ASSERT_TRUE(ChartKeepScalePosition(*Doc(data), 0x8000, 10, -10));
    // This repeats the rectangle the area already has, so its size is unchanged and the kept
    // position must survive.
    Send(kSqAreaUpdate, TbRect { 30, 60, 230, 460 }, "Sales", data);
    EXPECT_EQ(1, ChartScalePositionCount(*Doc(data)));
    // Only the bottom changes, from 230 to 330. A new height alone counts as a resize.
    Send(kSqAreaUpdate, TbRect { 30, 60, 330, 460 }, "Sales", data);
    EXPECT_EQ(gSeen.layouts, before + 1);
    EXPECT_EQ(0, ChartScalePositionCount(*Doc(data)));
}

} // namespace

namespace {

TEST_F(ChartAreasTest, APressOnTheZoomBoxOrOnAReducedAreaAsksToEditTheChartInAWindow)
{
    formtest::RecordingPort port(900, 400);
    int32_t full = 0, small = 0;
    Send(kSqAreaInit, big_, "Sales", full);
    Send(kSqAreaInit, TbRect { 250, 10, 350, 200 }, "Small", small);
    ASSERT_EQ(Doc(small)->kind, kChartDocReduced);
    // The zoom box: the right end of the in-area menu bar.
    Send(kSqAreaClick, big_, "Sales", full, 0, 0, 1, TbPoint { 15, 400 });
    // The press was 5 below the area's top and 10 left of its right edge at 410.
    EXPECT_EQ(Doc(full)->editLoop, 1);
    EXPECT_EQ(gSeen.clicks, 0) << "the box takes the click, not the view";
    // A reduced area: a press let go inside it, highlighted meanwhile and restored.
    port.Clear();
    Send(kSqAreaClick, TbRect { 250, 10, 350, 200 }, "Small", small, 0, 0, 1, TbPoint { 300, 100 });
    EXPECT_EQ(Doc(small)->editLoop, 1);
    EXPECT_EQ(Doc(small)->active, 1);
    // Inverting the same pixels twice restores them, so two calls mean one highlight and its
    // removal.
    size_t inverts = 0;
    for (const formtest::DrawCall& c : port.Calls())
        inverts += c.what == "rect" && c.verb == kTbVerbInvert ? 1 : 0;
    EXPECT_EQ(inverts, 2u);
    // Keys go to the host; the update draws the name in a rounded rectangle.
    EXPECT_EQ(Send(kSqAreaKey, TbRect { 250, 10, 350, 200 }, "Small", small, 'x').message + 0, kChartAnswerHostKey);
    port.Clear();
    Send(kSqAreaUpdate, TbRect { 250, 10, 350, 200 }, "Small", small);
    EXPECT_EQ(port.Count("roundRect"), 1u);
}

} // namespace

namespace {

TEST_F(ChartAreasTest, TheHostsEditMenuAndTheChartsPicture)
{
    formtest::RecordingPort port(500, 300);
    int32_t data = 0;
    Send(kSqAreaInit, big_, "Sales", data);
    ChartDocument& doc = *Doc(data);
    // The host's edit menu follows the chart's Edit menu (menu 3): undo and copy here.
    TbMenu* edit = TbMenuNew(210, reinterpret_cast<ConstStringPtr>("\004Edit"));
    // Nine items, so that the highest one checked below, item 9, exists.
    for (int i = 0; i < 9; ++i)
        TbMenuAppend(edit, reinterpret_cast<ConstStringPtr>("\001x"));
    // The menu must be in the menu list, because the event names it by its number, 210.
    TbMenuInsert(edit, 0);
    // Bit n stands for item n, so this enables items 1 and 4 and leaves the others off.
    doc.menuState[3].enableFlags = (1 << 1) | (1 << 4);
    Send(43, big_, "Sales", data, 210);
    EXPECT_TRUE(TbMenuItemIsEnabled(edit, 1)) << "not active yet: left alone";
    EXPECT_TRUE(TbMenuItemIsEnabled(edit, 3));
    Send(kSqAreaSelect, big_, "Sales", data);
    Send(43, big_, "Sales", data, 210);
    // Indexed by item number, with entry 0 unused. Items 2, 7 and 8 are not among those the loop
    // checks.
    const bool want[10] = { false, true, true, false, true, false, false, true, true, false };
    for (int16_t item : { 1, 3, 4, 5, 6, 9 })
        EXPECT_EQ(TbMenuItemIsEnabled(edit, item), want[item]) << item;
    // Taken out of the menu list before it is disposed of, so the list never holds a dead menu.
    TbMenuRemove(210);
    TbMenuDispose(edit);

    // A picture of a chart with objects: its handle, its size with the six zero bytes.
    Handle rect = nullptr;
    ASSERT_EQ(ChartNewObject(doc, kChartObjRect, &rect), 0);
    ChartObjectOf(rect)->bounds = ChartDocRect { -10 * 1024, 10 * 1024, -40 * 1024, 60 * 1024 };
    ChartObjectAs<ChartRectObject>(rect)->line.kind = 1;
    ChartAddObject(doc, rect);
    SqAreaEvent e = Send(129, big_, "Sales", data);
    // The message carries the picture's handle as a 32-bit value, which is turned back into a
    // Handle before use.
    Handle picture = TbHandleFrom32(uint32_t(e.message));
    ASSERT_TRUE(ChartIsValidHandle(picture));
    EXPECT_EQ(e.when + 0, TbHandleGetSize(picture));
    const uint8_t* end = reinterpret_cast<const uint8_t*>(*picture) + e.when;
    EXPECT_EQ(std::vector<uint8_t>(end - 8, end), (std::vector<uint8_t> { 0x00, 0xFF, 0, 0, 0, 0, 0, 0 }))
        << "the end opcode, then the six zero bytes";
    int32_t where = 0;
    // The same handle is also given in the point: the four bytes from whereV on cover whereV and
    // whereH, so they are read as one value.
    std::memcpy(&where, reinterpret_cast<uint8_t*>(&e) + offsetof(SqAreaEvent, whereV), 4);
    EXPECT_EQ(where, e.message + 0);
    // Given back: released (the sanitizer run sees a leak otherwise).
    SqAreaEvent back {};
    // Here 130 is the event code, not the message value that closes an area without Cancel. The
    // handle goes back in the point's four bytes, and message stays 0.
    back.what = 130;
    std::memcpy(reinterpret_cast<uint8_t*>(&back) + offsetof(SqAreaEvent, whereV), &where, 4);
    TbRect rect2 = big_;
    uint8_t name[] = "\005Sales";
    void* slots[4] = { &back, &rect2, name, &data };
    ChartPluginMain(kChartAreaEvent, slots, &cell_, nullptr);
    // The chart disposed of the picture itself, so the host must not use or release the handle
    // after sending this event.
    EXPECT_FALSE(ChartIsValidHandle(picture));
}

} // namespace
