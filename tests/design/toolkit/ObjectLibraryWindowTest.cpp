// The object library's window on the program's own start: its dialog variables
// follow the selection, a paste selects the new last entry, a read-only library beeps
// at every change and disables its items but copies; and the chooser's geometry and
// drag rules: previews fitted into the thumbnail, clicks outside the cells, the drag's
// threshold and which drags the area takes.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/ProgramRunInChild.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProgramMain.h"
#include "design/explorer/DesignProcess.h"
#include "design/formeditor/FormResource.h"
#include "host/DialogProvider.h"
#include "design/formeditor/ObjectScrap.h"
#include "design/formobjects/VarObject.h"
#include "design/toolkit/ObjectLibrary.h"
#include "design/toolkit/ObjectLibraryWindow.h"
#include "app/StandardMenuBars.h"
#include "toolbox/Menus.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

// Puts one named object on the scrap the way a form editor's copy does: a local editor gets a page
// with a single selected VarObject, and CopySelection does the rest. Callers use it just before a
// paste, and each call supplies a fresh object for the next one. The assertion at the end leaves
// this helper only, so a failed copy is recorded while the calling test runs on.
void CopyRectangle(const std::string& name)
{
    LayoutEditor editor(0, 0, -1);
    InitFormLayers(&editor.fProperties);
    // Pages are indexed from 0 and the test works on page 1, so the list needs two entries. With a
    // single entry, index 1 would lie past its end, which is why the list is filled before
    // SetCurrentPage.
    editor.fPages.lastPage = 1;
    editor.fPages.pages.assign(2, { nullptr, nullptr });
    editor.SetCurrentPage(1);
    editor.loaded = editor.editable = true;
    auto* v = new VarObject(&editor);
    v->fBounds = TbRect { 10, 10, 30, 110 };
    // The copy takes the selection, so the object is marked selected by hand; no click does it
    // here.
    v->fSelected = 1;
    // A counted string: byte 0 is the length, the characters follow and the rest stays zero. The
    // name "a" becomes 1, 'a', 0, and so on. The buffer of 32 bytes therefore has room for a name
    // of at most 31.
    uint8_t n[32] = { uint8_t(name.size()) };
    std::memcpy(n + 1, name.data(), name.size());
    v->SetName(n);
    editor.InsertObjectAfter(v, kAfterLastObject);
    ASSERT_TRUE(editor.CopySelection());
}

class ObjectLibraryWindowTest : public DatabaseRunFixture {
protected:
    // The base class runs first because the library's path is derived from the structure's folder,
    // so that both lie side by side.
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        // The default for the tests of this class. A test that works on a database made beforehand
        // sets it back to false before it starts its child process.
        newDatabase = true;
        library = (fs::path(structure).parent_path() / "Parts.9IL").string();
    }
    std::string library;
};

// The whole scenario runs in a child process, and the parent compares the strings reported under
// each key. An assertion that fails inside the lambda returns from the lambda, so the steps after
// it, and their reports, are skipped. The steps build on each other: the entries pasted, deleted
// and pasted again in the writable half decide what the read-only half finds.
TEST_F(ObjectLibraryWindowTest, TheWindowFollowsTheSelectionAndAReadOnlyLibraryOnlyCopies)
{
    testsupport::ChildOutcome out = RunInNewProcess([&] {
        ASSERT_EQ(CObjectLibMgr::CreateLibraryFile(library), 0);
        // The second argument asks for a writable library; the same call with false opens it
        // read-only further down.
        ASSERT_EQ(OpenLibraryAtPath(library, true), 0);
        CObjectLibDoc* doc = TheObjectLibMgr()->FindOpenLibraryByPath(library);
        ASSERT_NE(doc, nullptr);
        CObjectLibWindow* w = doc->Window();
        ASSERT_NE(w, nullptr);
        testsupport::ChildReport("title", w->Title());
        // The scrap is refilled before each paste, so the two entries come from two different
        // copies.
        for (const char* name : { "a", "b" }) {
            CopyRectangle(name);
            w->DoCommand(kLibPasteCommand, 0);
        }
        // Cells count from 1 and Items() from 0, so the second entry is cell 2 but index 1. The
        // last figure is 1 when the window's vObjectType equals that entry's formId.
        testsupport::ChildReport("pasted", std::to_string(w->GetLong("vCount")) + "," + std::to_string(w->GetLong("vCurCell"))
                                               + "," + std::to_string(w->Selected()) + ","
                                               + std::to_string(w->GetLong("vObjectType") == doc->Items()[1].formId));
        // For this command the second argument is the cell to select, counted from 1.
        w->DoCommand(kLibSelectCommand, 1);
        // Just the first six characters of the entry's name are compared, so the test does not
        // depend on what follows "Object".
        testsupport::ChildReport("selected", w->GetText("vObjectName").substr(0, 6) + "," + std::to_string(w->GetLong("vCurCell")));
        std::string writable;
        // One digit for each item in the order listed, so "0011110" means that items 4 to 7 are
        // enabled and 1, 2 and 8 are not.
        for (int16_t item : { 1, 2, 4, 5, 6, 7, 8 })
            writable += std::to_string(w->IsEditItemEnabled(item));
        testsupport::ChildReport("writable items", writable);
        // The same on the Edit menu itself.
        w->UpdateMenus();
        // The kept menu is preferred and the standard one is the fallback. If neither exists the
        // digits all come out as 0, and the comparison fails instead of a null menu being used.
        TbMenu* edit = KeptMenu(1500) ? KeptMenu(1500) : StandardMenu(1500);
        std::string menu;
        for (int16_t item : { 1, 2, 4, 5, 6, 7, 8 })
            menu += std::to_string(edit && TbMenuItemIsEnabled(edit, item));
        testsupport::ChildReport("edit menu", menu);
        // The Edit menu's clear (item 7) deletes the selected entry; deleting the last
        // leaves nothing selected.
        w->OnMenuItem(1500, 7);
        // One entry is left after the first clear. It is selected explicitly, so the second clear
        // does not depend on what the window selects after a deletion.
        w->DoCommand(kLibSelectCommand, 1);
        w->OnMenuItem(1500, 7);
        testsupport::ChildReport("emptied", std::to_string(w->GetLong("vCount")) + "," + std::to_string(w->GetLong("vCurCell"))
                                                + "," + w->GetText("vObjectName") + "," + std::to_string(w->GetLong("vObjectType")));
        // The beep counter runs on for the whole process, so a step is measured as the difference
        // from a value taken just before it.
        const uint32_t beeps = TbBeepCount();
        testsupport::ChildReport("backspace", std::to_string(w->KeyDown(8)) + "," + std::to_string(TbBeepCount() - beeps));
        // Leaves exactly one entry in the file, which is the count of 1 expected after the refused
        // changes in the read-only half.
        CopyRectangle("c");
        w->DoCommand(kLibPasteCommand, 0);
        CloseLibraryWindowAtPath(library);
        testsupport::ChildReport("closed", int64_t(IsLibraryClosed(library)));

        // Read-only: every change beeps and leaves the entries; copy works.
        ASSERT_EQ(OpenLibraryAtPath(library, false), 0);
        // The document and window from before the close are not used again; both are looked up
        // anew once the library is reopened.
        doc = TheObjectLibMgr()->FindOpenLibraryByPath(library);
        w = doc->Window();
        ASSERT_NE(w, nullptr);
        // Cut, clear and rename need a selected entry, and paste needs an object on the scrap.
        // With both provided, each beep can only come from the library being read-only.
        w->DoCommand(kLibSelectCommand, 1);
        CopyRectangle("d");
        const uint32_t before = TbBeepCount();
        // Four commands, each expected to beep once, give the difference of 4.
        for (int16_t command : { kLibCutCommand, kLibPasteCommand, kLibClearCommand, kLibRenameCommand })
            w->DoCommand(command, 0);
        testsupport::ChildReport("read-only beeps", int64_t(TbBeepCount() - before));
        testsupport::ChildReport("read-only count", int64_t(doc->Items().size()));
        // The scrap still holds the object of "d". It is emptied first, so that anything found
        // afterwards was put there by the library's own copy.
        TbScrapClear();
        w->DoCommand(kLibCopyCommand, 0);
        testsupport::ChildReport("copied", int64_t(TbScrapGet(nullptr, kObjectsScrapType, nullptr) > 0));
        std::string items, popUp;
        // The writable half enabled all four of these items. Here only the second digit is 1 in
        // both groups, so item 5 and pop-up command 602 are what remains.
        for (int16_t item : { 4, 5, 6, 7 })
            items += std::to_string(w->IsEditItemEnabled(item));
        for (int16_t command : { 601, 602, 603, 604, 605 })
            popUp += std::to_string(w->IsPopUpCommandEnabled(command));
        testsupport::ChildReport("read-only items", items + "/" + popUp);
        DeleteObjectLibMgr();
    });
    EXPECT_EQ(out.Text("title"), "Object Library: Parts.9IL");
    EXPECT_EQ(out.Text("pasted"), "2,2,2,1") << "the paste selects the new last entry";
    EXPECT_EQ(out.Text("selected"), "Object,1");
    EXPECT_EQ(out.Text("writable items"), "0011110");
    EXPECT_EQ(out.Text("edit menu"), "0011110");
    EXPECT_EQ(out.Text("emptied"), "0,0,,0");
    EXPECT_EQ(out.Text("backspace"), "0,0") << "nothing selected: the key does nothing";
    EXPECT_TRUE(out.Bool("closed"));
    EXPECT_EQ(out.Int("read-only beeps"), 4);
    EXPECT_EQ(out.Int("read-only count"), 1);
    EXPECT_TRUE(out.Bool("copied"));
    EXPECT_EQ(out.Text("read-only items"), "0100/01000");
}

// File > New > Object Library... and File > Open > Object Library... of the design
// environment: a cancelled dialog does nothing and says nothing; the chosen file is
// made, opened for writing and shown; opened again, the same library comes forward.
TEST_F(ObjectLibraryWindowTest, TheDesignMenusNewAndOpenItemsMakeAndOpenALibrary)
{
    // SetUp asked for a new database; this test makes the structure itself and lets the child
    // process open that one.
    newDatabase = false;
    MakeStructure();
    // The name is given without an extension. The library is then looked up under the name with
    // ".9IL" added, which shows that the program appends it.
    const std::string chosen = (fs::path(structure).parent_path() / "Made").string();
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        Run(
            [&] {
                EnterDesignProcess();
                // Answers are queued before the command that opens the dialog, since the command
                // runs it to its end before returning.
                DialogScript().Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
                // A menu command packs the menu number into the high 16 bits and the item into the
                // low ones: 141 and 5 give 141 * 65536 + 5 = 9240581. The shift binds tighter than
                // the "|", so no further parentheses are needed.
                RunMenuCommand(int32_t(141) << 16 | 5);
                // The first figure proves that the dialog really ran, so that the count of 0
                // libraries is due to the cancel and not to a command that did nothing.
                testsupport::ChildReport("cancelled", std::to_string(DialogScript().DialogsRun()) + ","
                                                          + std::to_string(TheObjectLibMgr()->Documents().size()));
                DialogScript().Reset();
                DialogScript().Push(DialogScriptStep::Save(chosen));
                RunMenuCommand(int32_t(141) << 16 | 5);
                CObjectLibDoc* made = TheObjectLibMgr()->FindOpenLibraryByPath(chosen + ".9IL");
                // The null test comes first in the chain, so a library that was not made reports
                // "0,0" instead of crashing the child.
                testsupport::ChildReport("made", std::to_string(made != nullptr) + ","
                                                     + std::to_string(made && made->IsWritable() && made->Window()));
                // The open library's file cannot be replaced.
                DialogScript().Reset();
                DialogScript().Push(DialogScriptStep::Save(chosen + ".9IL"));
                // Called directly rather than through the menu, because the result code is what is
                // checked here.
                testsupport::ChildReport("replace", int64_t(TheObjectLibMgr()->NewLibrary()));
                DialogScript().Reset();
                DialogScript().Push(DialogScriptStep::Open({ chosen + ".9IL" }));
                RunMenuCommand(int32_t(142) << 16 | 5);
                testsupport::ChildReport("opened", int64_t(TheObjectLibMgr()->Documents().size()));
                // With the library closed, the next open has to read the file again; the open
                // before it found the library already in the list. Both must end with one
                // document.
                CloseLibraryWindowAtPath(chosen + ".9IL");
                DialogScript().Reset();
                DialogScript().Push(DialogScriptStep::Open({ chosen + ".9IL" }));
                RunMenuCommand(int32_t(142) << 16 | 5);
                testsupport::ChildReport("reopened", int64_t(TheObjectLibMgr()->Documents().size()));
                LeaveDesignProcess();
            },
            ProgramLayers());
    });
    EXPECT_EQ(out.Text("cancelled"), "1,0");
    EXPECT_EQ(out.Text("made"), "1,1");
    EXPECT_EQ(out.Int("replace"), -54);
    EXPECT_EQ(out.Int("opened"), 1) << "the same library comes forward";
    EXPECT_EQ(out.Int("reopened"), 1);
    EXPECT_TRUE(fs::exists(chosen + ".9IL"));
    EXPECT_TRUE(fs::exists(chosen + ".RSR"));
}

// The expected places follow one pattern: the offset is half of (box - 1 - size), rounded down.
// For 300 x 150 in 118 x 98 the width becomes 94 and the height 150 * 94 / 300 = 47, so left is
// (117 - 94) / 2 = 11 and top is (97 - 47) / 2 = 25. A preview of 40 x 60 is not enlarged, and one
// without a size gets a place of 32 x 32.
TEST(ObjectLibraryChooserTest, PreviewsFitTheThumbnailAndClicksOutsideTheCellsSelectNothing)
{
    struct Fit {
        int32_t w, h, left, top, width, height;
    };
    for (const Fit& c : { Fit { 300, 150, 11, 25, 94, 47 }, Fit { 40, 60, 38, 18, 40, 60 }, Fit { 0, 0, 42, 32, 32, 32 },
                          Fit { 100, 400, 47, 1, 23, 94 } }) {
        const LibraryPreviewPlace p = FitLibraryPreview(c.w, c.h, 118, 98);
        // Joined into one string, the four numbers show up together in a failure's message.
        EXPECT_EQ(std::to_string(p.left) + "," + std::to_string(p.top) + "," + std::to_string(p.width) + "," + std::to_string(p.height),
                  std::to_string(c.left) + "," + std::to_string(c.top) + "," + std::to_string(c.width) + "," + std::to_string(c.height))
            << c.w << "x" << c.h;
    }
    struct Click {
        int32_t x, y, viewWidth, items, cell;
    };
    // Cells are 120 pixels each way and as many columns are used as fit whole: 250 / 120 gives 2.
    // So (10, 130) is cell 3, (130, 130) would be cell 4 of only 3 entries, and x = 245 lies right
    // of the last column at 240. A view 60 wide still has one column, which makes (10, 130) cell 2
    // there.
    for (const Click& c : { Click { 10, 10, 250, 3, 1 }, Click { 130, 10, 250, 3, 2 }, Click { 10, 130, 250, 3, 3 },
                            Click { 130, 130, 250, 3, 0 }, Click { 245, 10, 250, 3, 0 }, Click { 10, 250, 250, 3, 0 },
                            Click { 10, 10, 60, 1, 1 }, Click { 10, 130, 60, 2, 2 } })
        EXPECT_EQ(LibraryCellAt(c.x, c.y, c.viewWidth, c.items), c.cell) << c.x << "," << c.y << " in " << c.viewWidth;
    // Each axis is tested by itself: 3 across and 3 up is more than 4 pixels on the diagonal and
    // still starts no drag.
    EXPECT_FALSE(LibraryDragStarts(50, 50, 53, 47)) << "3 pixels start no drag";
    EXPECT_TRUE(LibraryDragStarts(50, 50, 50, 54));
    EXPECT_TRUE(LibraryDragStarts(50, 50, 46, 50));
}

TEST(ObjectLibraryChooserTest, TheAreaTakesObjectsAndOtherLibrariesEntriesButNotItsOwn)
{
    struct Case {
        bool writable;
        LibraryDragSource source;
        bool accepted;
    };
    // In these rows a drag is taken only if the library is writable, objects are offered and the
    // drag does not come from this very window. Each refused row breaks at least one of the three.
    const Case cases[] = {
        { true, { true, true, false, true }, true },   // another library's entry
        { true, { true, true, true, true }, false },   // back onto its own window
        { true, { true, false, false, false }, false }, // a library's drag without objects
        { true, { false, true, false, false }, true },  // objects from a form editor
        { false, { false, true, false, true }, false }, // onto a read-only library
        { false, { true, true, false, true }, false },
        { true, { false, false, false, true }, false }, // neither flavour
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryCanAcceptDrag(c.writable, c.source), c.accepted)
            << c.writable << c.source.offersLibrary << c.source.offersObjects << c.source.fromThisWindow;
}

// The cells drawn: the selected entry's band in the selection colour, another's in
// the plain one; an entry with object methods writes its name in red.
TEST_F(ObjectLibraryWindowTest, TheCellsShowTheSelectionAndTheEntriesWithMethods)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // Only the first entry gets a preview size, and it has no picture data, so what is drawn
        // at its fitted place is a plain grey area. The wide letters give the pixel counts below
        // enough text to find.
        std::vector<CObjectLibChooserItem> items(3);
        items[0].name = items[1].name = items[2].name = "WWWWWWWW";
        items[1].hasMethods = true;
        items[0].previewWidth = 300;
        items[0].previewHeight = 150;
        VOffscreenPainter p(360, 120, 32);
        // The selected cell counts from 1, while the cell handed to the count lambda below counts
        // from 0. At a width of 360 the three cells stand in one row.
        DrawLibraryCells(p, items, 1, 360);
        auto pixel = [&](int x, int y) { return p.GetPixel(x, y) & 0xFFFFFF; };
        // The pixels of a band's text line, without its first and last columns.
        auto count = [&](int cell, const std::function<bool(uint32_t)>& test) {
            int n = 0;
            for (int x = cell * 120 + 8; x < cell * 120 + 112; ++x)
                for (int y = 103; y < 116; ++y)
                    n += test(pixel(x, y)) ? 1 : 0;
            return n;
        };
        // Red is accepted in the low or the high byte, so the test holds for either byte order.
        // The limits leave room for strokes blended with the background.
        auto red = [](uint32_t c) {
            const uint32_t a = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            return (a > 0xA0 && g < 0x60 && b < 0x60) || (b > 0xA0 && g < 0x60 && a < 0x60);
        };
        testsupport::ChildReport("fills", std::to_string(pixel(4, 117) != pixel(124, 117)) + ","
                                              + std::to_string(pixel(124, 117) == pixel(244, 117)));
        testsupport::ChildReport("white text", int64_t(count(0, [](uint32_t c) { return c == 0xFFFFFF; }) > 0));
        // Columns 12 and 105 are the first and last of the 94 that the preview covers, taken 20
        // rows below its top.
        testsupport::ChildReport("reds", std::to_string(count(1, red) > 0) + "," + std::to_string(count(2, red)));
        // The 300 x 150 preview's place: 94 x 47 at (11, 25) of the picture area.
        testsupport::ChildReport("preview", std::to_string(pixel(1 + 11, 1 + 25 + 20) == 0xC0C0C0) + ","
                                                + std::to_string(pixel(1 + 11 + 93, 1 + 25 + 20) == 0xC0C0C0));
    });
    EXPECT_EQ(out.Text("fills"), "1,1") << "the selected band has a colour of its own";
    EXPECT_TRUE(out.Bool("white text"));
    EXPECT_EQ(out.Text("reds"), "1,0") << "red only for the entry with methods";
    EXPECT_EQ(out.Text("preview"), "1,1");
}

} // namespace

namespace {

// A previewed entry's thumbnail is recorded the first time its cell is drawn and kept
// for the next draws; the recording shows the preview where it is fitted.
TEST_F(ObjectLibraryWindowTest, AThumbnailIsRecordedOnceWithThePreviewFittedInIt)
{
    struct Case {
        int32_t w, h;                            // the preview's size
        int32_t left, top, width, height;        // its place in the 118 × 98 picture area
    };
    // Kept outside the lambda because the child draws these cases and the parent checks them; both
    // build the same report keys from the sizes.
    const std::vector<Case> cases = { { 300, 150, 11, 25, 94, 47 }, { 40, 60, 38, 18, 40, 60 } };
    testsupport::ChildOutcome out = RunInNewProcess([&] {
        for (const Case& c : cases) {
            const std::string key = std::to_string(c.w) + "x" + std::to_string(c.h);
            VOffscreenPainter source(c.w, c.h, 32);
            source.SetFillRGBColor(0x0000FF);
            source.PaintRect(0, 0, c.w, c.h);
            Handle pict = source.MakePictHandle();
            std::vector<CObjectLibChooserItem> items(1);
            items[0].name = "Part";
            items[0].previewWidth = int16_t(c.w);
            items[0].previewHeight = int16_t(c.h);
            if (pict) {
                // The bytes are copied out before the handle is disposed of. Without a handle the
                // preview stays empty.
                items[0].preview.assign(reinterpret_cast<uint8_t*>(*pict), reinterpret_cast<uint8_t*>(*pict) + TbHandleGetSize(pict));
                TbHandleDispose(pict);
            }
            VOffscreenPainter cells(120, 120, 32);
            DrawLibraryCells(cells, items, 0, 120);
            // The address is remembered and compared after a second draw. The null test in the
            // "kept" report keeps two missing thumbnails from passing as one that was kept.
            const VPicture* first = items[0].thumbnail.get();
            DrawLibraryCells(cells, items, 0, 120);
            testsupport::ChildReport(key + " recorded", first != nullptr);
            testsupport::ChildReport(key + " kept", first != nullptr && items[0].thumbnail.get() == first);
            // The cell's picture area starts at (1, 1).
            auto pixel = [&](int32_t x, int32_t y) { return int64_t(cells.GetPixel(1 + x, 1 + y) & 0xFFFFFF); };
            // For the 300 x 150 preview the three points are (58, 48) in the middle, (8, 48) three
            // pixels left of the edge and (58, 22) three above it. The outer two catch a preview
            // drawn too large or not moved to its place.
            testsupport::ChildReport(key + " inside", pixel(c.left + c.width / 2, c.top + c.height / 2));
            testsupport::ChildReport(key + " left of it", pixel(c.left - 3, c.top + c.height / 2));
            testsupport::ChildReport(key + " above it", pixel(c.left + c.width / 2, c.top - 3));
        }
    });
    for (const Case& c : cases) {
        const std::string key = std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_TRUE(out.Bool(key + " recorded")) << key;
        EXPECT_TRUE(out.Bool(key + " kept")) << key << ": the same recording draws the cell again";
        // Colours are COLORREF values: red in the low byte.
        EXPECT_EQ(out.Int(key + " inside"), 0x0000FF) << key;
        EXPECT_NE(out.Int(key + " left of it"), 0x0000FF) << key;
        EXPECT_NE(out.Int(key + " above it"), 0x0000FF) << key;
    }
}

} // namespace
