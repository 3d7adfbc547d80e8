// The structure window the way a designer reaches it: the program started on a
// structure of two related tables, Design > Structure chosen with clicks, the screen
// saved and the box frames, the title bar, a field row and the relation line found at
// the pixels the geometry predicts. A table made and a relation drawn in the window
// are in the structure when the next process opens it, with the window's rectangle
// ('stru') and the table order ('fbo_'); a refused relation leaves the file's bytes.
#include "tests/design/explorer/ExplorerRoadFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/design/MenuClicks.h"
#include "tests/framework/graphics/PictTestSupport.h"
#include "tests/host/PrintingFixture.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProgramMain.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/DesignResourceExport.h"
#include "design/explorer/RelationProperties.h"
#include "design/explorer/StructureWindow.h"
#include "design/formeditor/DragIn.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/SubformObject.h"
#include "design/formwizard/DefaultForms.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodEditorView.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/windows/ItemViews.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/saisierec.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListLines.h"
#include "design/explorer/ExplorerWindow.h"
#include "forms/lists/ListEngine.h"
#include "forms/services/EntryServices.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CurrentRecord.h"
#include "forms/runtime/FormRef.h"
#include "engine/records/RecordImage.h"
#include "engine/records/StoredBytes.h"
#include "framework/text/IndexedStrings.h"
#include "app/StandardMenuBars.h"
#include "host/DialogProvider.h"
#include "host/SystemColors.h"
#include "language/runtime/FieldConversion.h"
#include "language/code/MethodParser.h"
#include "language/services/InterpreterServices.h"
#include "storage/PseudoResources.h"
#include "support/drawing/ObjectColors.h"
#include "support/resources/ResourceData.h"
#include "support/windows/SystemText.h"
#include "toolbox/Controls.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Print.h"
#include "toolbox/Scrap.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using steprun::gSteps;

// The first step of the window tests waits on this. It wants both a menu with the given id and
// something at index 2, so menuclicks::ChooseMenuItem is not called while the menu bar is still
// being filled.
bool BarShown(int16_t menu) { return TbMenuFindById(menu) != nullptr && TbMenuAtIndex(2) != nullptr; }

// Reads the whole file by stream iterators. A path that cannot be opened gives an empty vector and
// no error, so a comparison of two results says something only when the file exists.
std::vector<char> FileBytes(const std::string& path)
{
    // Binary mode keeps each byte as it is stored; the tests compare these vectors to prove that a
    // refused or cancelled action wrote nothing.
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Turns a point of the window's own coordinates into a screen point, which is what the injected
// mouse events and the saved screen's pixels are addressed by.
TbPoint Global(TbWindow* w, TbPoint p)
{
    // TbPortLocalToGlobal takes only a point and works on the current port, so w's port is made
    // current for the call. The port found on entry is put back at the end; otherwise a step that
    // only computes a point would change where the program draws next.
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&w->port);
    TbPortLocalToGlobal(&p);
    TbPortSetCurrent(saved);
    return p;
}

// The system colours hold red in the lowest byte, while the pixels read from a saved screen hold
// it in the third one. Swapping the outer bytes makes the two comparable: 0x123456 becomes
// 0x560000 | 0x3400 | 0x12, that is 0x563412. The bits above the lowest 24 are dropped.
uint32_t Rgb(uint32_t colorref)
{
    return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

// The table a field's relation points to, read from the live structure. A missing field gives -1,
// which stays apart from the 0 of a field without a relation. The tests join this with
// RelatedField as table * 100 + field, so 201 means table 2, field 1, and a missing field would
// give -101.
int16_t RelatedTable(int16_t table, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, field);
    return d ? storedbytes::Get<int16_t>(d + kFdRelatedTable) : int16_t(-1);
}
// The other half of the pair read by RelatedTable, from the same descriptor and with the same -1
// for a missing field, so both halves tell a missing field from an unrelated one.
int16_t RelatedField(int16_t table, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, field);
    return d ? storedbytes::Get<int16_t>(d + kFdRelatedField) : int16_t(-1);
}

// A missing field reads as no flags at all. A step that waits for a flag to appear therefore goes
// on waiting, while a check that a flag is clear also holds for a field that does not exist.
uint16_t FlagsOf(int16_t table, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, field);
    return d ? storedbytes::Get<uint16_t>(d + kFdFlags) : uint16_t(0);
}

// Sends the press and the release together, so that no key is left held for the input that
// follows. CommandNineExportsTheDesignResourcesIntoTheirFolder puts it between a Control press and
// release to make a shortcut.
void Key(SDL_Keycode sym)
{
    testsupport::InjectKey(SDL_KEYDOWN, sym);
    testsupport::InjectKey(SDL_KEYUP, sym);
}

// A click with Control held (the context menus).
void ControlClick(TbPoint at)
{
    // Control goes down before the pointer moves and comes up after the click, so the whole click
    // falls while it is held. Released earlier, the click would be a plain one that selects
    // instead of opening a menu.
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    testsupport::InjectMotion(at.h, at.v);
    testsupport::InjectClick(at.h, at.v);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

// A local point of a scroll bar that is on the given part.
TbPoint PartPoint(TbControl* bar, int16_t part)
{
    // Asks the control itself which part each point belongs to, row by row from the top left, so
    // the test needs no knowledge of how large the arrows are. The first hit is moved 2 pixels
    // down and right to leave the part's edge: a hit at v 100, h 50 gives v 102, h 52.
    for (int16_t v = bar->rect.top; v < bar->rect.bottom; ++v)
        for (int16_t h = bar->rect.left; h < bar->rect.right; ++h)
            if (TbControlTestPart(bar, TbPoint { v, h }) == part)
                return TbPoint { int16_t(v + 2), int16_t(h + 2) };
    // No point of the bar lies on the part. Coordinates of a real hit are tested by the caller
    // with h >= 0, so a failed search shows as its own report rather than as a click that goes
    // nowhere.
    return TbPoint { -1, -1 };
}

// A press, a move past the drag distance, the release.
void DragTo(TbPoint from, TbPoint to)
{
    // Both points are screen points. The pointer is put on the start first, so the press happens
    // where the drag is meant to begin.
    testsupport::InjectMotion(from.h, from.v);
    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, from.h, from.v);
    // The move of 8 pixels each way makes the gesture a drag before the pointer goes to its end.
    // The button mask says the left button is held during the move; without it the motion would
    // read as the pointer passing with no button down.
    testsupport::InjectMotion(from.h + 8, from.v + 8, SDL_BUTTON_LMASK);
    testsupport::InjectMotion(to.h, to.v, SDL_BUTTON_LMASK);
    testsupport::InjectButton(SDL_MOUSEBUTTONUP, to.h, to.v);
}

// The relation dialog while its loop runs (the window holding "endname"); null while
// none is open.
DialogHandle RelationDialog()
{
    // Walks the windows from the front and takes the first whose dialog has an object "endname"
    // with a width. The relation dialog is recognised by what it holds, so other dialogs in the
    // window list are passed over.
    for (TbWindow* w = TbWindowGetFront(); w; w = w->next) {
        DialogHandle d = DialogOfWindow(w);
        TbRect r {};
        if (d)
            GetDialogObjectRect(d, "endname", &r);
        // The rectangle starts out all zero, so right > left holds only when one was filled in.
        // RelationDialogOpen is asked as well, so the steps do not work on a window whose dialog
        // loop is not running.
        if (RelationDialogOpen() && r.right > r.left)
            return d;
    }
    // The steps use this null as "not yet": they wait until the function gives a dialog, and only
    // then read its objects.
    return nullptr;
}

// Adds two builders to the fixture, both of which write the structure's resource file on disk in
// the test's own process, before any program is started on it. MakeTwoTables has to come first;
// AllowIntegrity changes the relation and the preferences of the structure it made.
class StructureWindowProgramTest : public explorerroad::ExplorerRoadFixture {
protected:
    // Table "T" (1: long "F", 2: alpha "Name") at 10,10; table "U" (1: long "Ref"
    // related to T's "F", 2: long "Other") at 10,250.
    void MakeTwoTables(bool withPicture = false)
    {
        // The fixture makes the structure with T alone. Everything below opens the resource file
        // again and adds to it, so T is table 1 and the numbers used from here on follow from the
        // order of the calls.
        MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "Name", kFieldAlpha, 20, 0 } });
        // The calls below run outside the program, so the memory and resource managers they need
        // are started by hand. The resource manager is disposed of again at the end, once the file
        // is closed.
        CreateMemoryMgr();
        InitPseudoResManager();
        const std::string resources = (home.path() / "Base.7QR").string();
        const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
        // An open that fails gives a reference that is not above 0. The builder stops here,
        // because each call below writes through this reference.
        ASSERT_GT(ref, 0);
        // Names are stored with their length in the first byte, so 3, 'R', 'e', 'f' is "Ref". The
        // count has to match the letters that follow, as there is no closing zero.
        const uint8_t u[] = { 1, 'U' }, refName[] = { 3, 'R', 'e', 'f' }, other[] = { 5, 'O', 't', 'h', 'e', 'r' };
        int16_t table = 0, field = 0;
        // The position is given horizontal first: 250, 10 puts the box's left edge at 250 and its
        // top at 10. A later test counts on the 250 when it drags the box to the left.
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 250, 10, &table));
        // Each later call and check names U as table 2, so its number is confirmed before the
        // fields and the relation are added to it.
        ASSERT_EQ(2, table);
        ASSERT_EQ(0, CreateField(ref, 2, 0, refName, kFieldLongValue, 0, 0, &field));
        ASSERT_EQ(0, CreateField(ref, 2, 0, other, kFieldLongValue, 0, 0, &field));
        // From table 2, field 1 to table 1, field 1: U's "Ref" points at T's "F". Read back as
        // table * 100 + field this is 101, the value checked after the first test's second
        // process.
        ASSERT_EQ(0, CreateRelation(ref, 2, 1, 1, 1));
        // The extra fields come after "F" and "Name", so "Photo" is field 3 of T and "Lines" field
        // 4. The compression test and the subtable test use these numbers directly.
        if (withPicture) {
            const uint8_t photo[] = { 5, 'P', 'h', 'o', 't', 'o' };
            ASSERT_EQ(0, CreateField(ref, 1, 0, photo, kFieldPicture, 0, 0, &field));
            // And a subtable "Lines" holding "Qty".
            const uint8_t lines[] = { 5, 'L', 'i', 'n', 'e', 's' }, qty[] = { 3, 'Q', 't', 'y' };
            // The third argument is the field whose list is added to, with 0 for the table's own
            // list. This call leaves the number of "Lines" in field, and the next one passes it
            // on, so "Qty" goes into the subtable. Field is read for the call before the new
            // number is written into it, so one variable can serve both.
            ASSERT_EQ(0, CreateField(ref, 1, 0, lines, kFieldSubtable, 0, 0, &field));
            ASSERT_EQ(0, CreateField(ref, 1, field, qty, kFieldLongValue, 0, 0, &field));
        }
        // The close is given true after these additions, where ReadExported, which only reads,
        // gives false. The file must be closed before the program under test opens it.
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // U's Ref loads T's records one to many and the structure lets relations have
    // integrity rules.
    void AllowIntegrity()
    {
        // The same start, change, close and dispose sequence as in MakeTwoTables, on the file that
        // one left behind. The relation of U's first field must exist already, as only its flags
        // are changed here.
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").string().c_str());
        ASSERT_GT(ref, 0);
        // The change is made by a function that gets the descriptor's bytes. It adds the
        // one-to-many flag to what is there, so the flags that CreateRelation set on the field
        // stay.
        ASSERT_EQ(0, ChangeFieldDescriptor(ref, 2, 1, [](uint8_t* d) {
            storedbytes::Put<uint16_t>(d + kFdFlags, uint16_t(storedbytes::Get<uint16_t>(d + kFdFlags) | kRelationOneToMany));
        }));
        // The current resource file is remembered and set back after the preferences are changed,
        // because PseudoGetResource looks from the file made current here.
        const int16_t previous = PseudoCurResFile();
        PseudoUseResFile(ref);
        Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
        ASSERT_NE(prefs, nullptr);
        // The bit is added to the word at byte 2 of the preferences and the other bits are kept.
        // Assigning the value alone would clear every other option held in that word.
        storedbytes::Put<uint16_t>(*prefs + 2, uint16_t(storedbytes::Get<uint16_t>(*prefs + 2) | 0x0040));
        // Writing through the handle changes only the bytes in memory. The resource has to be
        // marked as changed before the file is closed, or the new bit would not reach the disk.
        PseudoChangedResource(prefs);
        PseudoUseResFile(previous);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// One run of the program is driven by pairs of a condition and an action. Each action sends input
// whose effect is the condition of the next pair, so the test waits for results and not for time.
// A second process then opens the same files and shows what was stored, apart from anything the
// first kept in memory.
TEST_F(StructureWindowProgramTest, TheWindowDrawsTheStructureAndItsChangesReachTheNextRun)
{
    MakeTwoTables();
    const std::string resources = (home.path() / "Base.7QR").string();
    // With STRUCTURE_PNG set the screen is kept at that path for a person to look at. Without it
    // the picture goes into the test's home folder.
    const std::string png = std::getenv("STRUCTURE_PNG") ? std::getenv("STRUCTURE_PNG") : (home.path() / "structure.png").string();
    // The steps run in a child process, so what they find comes back by name through ChildReport
    // and is checked afterwards with out.Int, out.Text and out.Bool. Variables changed inside the
    // steps do not carry those results back.
    testsupport::ChildOutcome out = RunWithSteps([&] {
        // The pairs are served in order, one at a time. A condition that does not come true holds
        // up all that follow, which is why the number of steps served is checked first: it tells
        // how far the run got.
        gSteps = {
            { [] { return BarShown(1501); },
                [] { testsupport::ChildReport("structure item", menuclicks::ChooseMenuItem(1501, 2)); } },
            // Drawn once the loop waits again with the window shown.
            { [] { return StructureWindow() != nullptr; }, [] {} },
            { [] { return true; },
                [&] {
                    // The step before this one does nothing but let the loop wait once more, so
                    // that the window has reached the screen by the time it is saved here.
                    TbWindow* w = StructureWindow();
                    // The shipped selection patterns and type marks.
                    testsupport::ChildReport("pattern", int64_t(TheStructureView().patterns[1][0]));
                    // GetIndexedString fills a string with a leading length byte, so mark[0] is
                    // the number of characters and the text starts at mark + 1. The same unpacking
                    // is used for each table name and title in these tests.
                    Str255 mark = { 0 };
                    GetIndexedString(mark, 21, 5);
                    testsupport::ChildReport("mark", std::string(reinterpret_cast<const char*>(mark + 1), mark[0]));
                    // The screen is written to a file and read back as pixels. The checks below
                    // therefore see what the program showed, not what its drawing calls were
                    // given.
                    testsupport::ChildReport("saved", testsupport::SaveScreenPng(png));
                    cairo_surface_t* screen = testsupport::LoadPngArgb(png);
                    // Takes a point of the window, turns it into a screen point and drops the
                    // alpha byte, so an opaque 0xFFCC0000 compares equal to 0xCC0000.
                    auto pixel = [&](TbPoint local) {
                        const TbPoint g = Global(w, local);
                        return testsupport::PixelAt(screen, g.h, g.v) & 0xFFFFFF;
                    };
                    // T's box: its left frame edge, its title bar, and its field row's name.
                    const TbRect box = TableBoxRect(1);
                    // Half way down the left edge keeps clear of the title bar and the corners, so
                    // the pixel belongs to the frame's line alone.
                    testsupport::ChildReport("frame", int64_t(pixel(TbPoint { int16_t((box.top + box.bottom) / 2), box.left })));
                    // Row 0 of a box is its title bar; the fields follow from row 1.
                    const TbRect title = StructureFieldRowRect(1, 0);
                    // One pixel in from the corner lies on the bar's ground, before the letters of
                    // the title begin.
                    testsupport::ChildReport("title", int64_t(pixel(TbPoint { int16_t(title.top + 1), int16_t(title.left + 1) })));
                    const TbRect row = StructureFieldRowRect(1, 1);
                    // Counts the pixels of pure black in the first 30 columns of the row. Lighter
                    // pixels on the edges of letters do not count, so the check below asks for
                    // more than 3 and not for an exact number.
                    int64_t dark = 0;
                    for (int16_t h = row.left; h < row.left + 30; ++h)
                        for (int16_t v = row.top; v < row.bottom; ++v)
                            dark += pixel(TbPoint { v, h }) == 0 ? 1 : 0;
                    testsupport::ChildReport("row ink", dark);
                    // The relation's line at its bend, halfway between the boxes (the rows
                    // lie at one height: the line is straight); the view's ground beside it.
                    const RelationPathPoints path = StructureRelationPath(2, 1);
                    // Reported so that the message of a failed line check can tell where the line
                    // was looked for.
                    testsupport::ChildReport("bend", int64_t(path.b.h));
                    // The line is sampled at the horizontal position of the bend, midway between
                    // the path points b and c. A second pixel 6 lower must not be black, which
                    // shows that the first one found a line and not a black area.
                    testsupport::ChildReport("line", int64_t(pixel(TbPoint { int16_t((path.b.v + path.c.v) / 2), path.b.h })));
                    testsupport::ChildReport("off line", int64_t(pixel(TbPoint { int16_t((path.b.v + path.c.v) / 2 + 6), path.b.h })));
                    cairo_surface_destroy(screen);
                    // A click on U's title selects the table.
                    const TbRect uTitle = StructureFieldRowRect(2, 0);
                    // Three pixels down and 20 to the right lies inside the title bar, clear of
                    // the box's border and its corner. The same offset is used wherever a title is
                    // clicked.
                    const TbPoint at = Global(w, TbPoint { int16_t(uTitle.top + 3), int16_t(uTitle.left + 20) });
                    testsupport::InjectClick(at.h, at.v);
                } },
            { [] { return TheStructureView().kind == StructureSelection::Table; },
                [] {
                    testsupport::ChildReport("clicked", int64_t(TheStructureView().table));
                    // U is table 2 and selected at this point, so the next step can wait for any
                    // other table number to see that the Tab key was served.
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_TAB);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_TAB);
                } },
            { [] { return TheStructureView().table != 2; },
                [] {
                    testsupport::ChildReport("tab", int64_t(TheStructureView().table));
                    TbWindow* w = StructureWindow();
                    const TbRect row = StructureFieldRowRect(1, 1);
                    const TbPoint at = Global(w, TbPoint { int16_t(row.top + 3), int16_t(row.left + 3) });
                    testsupport::InjectClick(at.h, at.v);
                } },
            { [] { return TheStructureView().kind == StructureSelection::Field; },
                [&] {
                    TbWindow* w = StructureWindow();
                    // Table and field are joined into one number, so 101 stands for T's "F". Both
                    // halves are then checked by a single comparison.
                    testsupport::ChildReport("field", int64_t(TheStructureView().table * 100 + TheStructureView().field));
                    // T's "F" dragged onto U's "Ref": a relation drawn.
                    const TbRect from = StructureFieldRowRect(1, 1), to = StructureFieldRowRect(2, 1);
                    // The start is in field row 1 of T and the end in field row 1 of U. The
                    // relation is expected on the field the drag began at, which is why the next
                    // step waits for T's "F" to point at table 2.
                    DragTo(Global(w, TbPoint { int16_t(from.top + 3), int16_t(from.left + 3) }),
                           Global(w, TbPoint { int16_t(to.top + 3), int16_t(to.left + 3) }));
                } },
            { [] { return RelatedTable(1, 1) == 2; },
                [] {
                    TbWindow* w = StructureWindow();
                    // 201 is table 2, field 1. The opposite relation, from "Ref" to "F", existed
                    // before, and the second process checks that it is still there.
                    testsupport::ChildReport("drawn", int64_t(RelatedTable(1, 1) * 100 + RelatedField(1, 1)));
                    // U shows one of its two rows: its down arrow brings the second.
                    const TbRect arrow = BoxArrowRect(2, true);
                    // The arrow's rectangle is in the window's coordinates like the rows, so it
                    // goes through Global before the click. The box list is counted from 0 while
                    // tables are counted from 1: U is boxes[1].
                    const TbPoint at = Global(w, TbPoint { int16_t(arrow.top + 3), int16_t(arrow.left + 3) });
                    testsupport::InjectClick(at.h, at.v);
                } },
            { [] { return TheStructureView().boxes[1].first == 1; },
                [] {
                    TbWindow* w = StructureWindow();
                    testsupport::ChildReport("scrolled", int64_t(TheStructureView().boxes[1].first));
                    // U's title dragged far to the left stops at the canvas's edge.
                    const TbRect title = StructureFieldRowRect(2, 0);
                    const TbPoint from = Global(w, TbPoint { int16_t(title.top + 3), int16_t(title.left + 20) });
                    // The end keeps the height of the start, so the box moves sideways only. With
                    // its left edge at 250, a move of 400 would put it at -150; the check below
                    // wants 0 instead. The next step waits for any edge under 250.
                    DragTo(from, TbPoint { from.v, int16_t(from.h - 400) });
                } },
            { [] { return TableBoxRect(2).left < 250; },
                [&] {
                    TbWindow* w = StructureWindow();
                    testsupport::ChildReport("left", int64_t(TableBoxRect(2).left));
                    // The wheel toward the user over the view: 16 pixels a notch.
                    const TbPoint over = Global(w, TbPoint { 100, 100 });
                    // The wheel event below carries no position, so the pointer is first put over
                    // the view, which is what should scroll.
                    testsupport::InjectMotion(over.h, over.v);
                    SDL_Event wheel {};
                    wheel.wheel.type = SDL_MOUSEWHEEL;
                    // Two notches toward the user, at 16 pixels each, give a scroll of 32. T's top
                    // at 10 is then at 10 - 32 = -22, which is checked too.
                    wheel.wheel.y = -2;
                    InjectEvent(wheel);
                } },
            { [] { return TheStructureView().scrollV != 0; },
                [&] {
                    TbWindow* w = StructureWindow();
                    testsupport::ChildReport("wheel", int64_t(TheStructureView().scrollV));
                    testsupport::ChildReport("box after wheel", int64_t(TableBoxRect(1).top));
                    // Taken before the size handle is dragged, to compare with the number of rows
                    // afterwards.
                    testsupport::ChildReport("rows before", int64_t(TheStructureView().boxes[0].shown));
                    // T's size handle dragged 60 pixels down: more rows shown.
                    const TbRect box = TableBoxRect(1);
                    // The grip lies just under the box, so the point is 1 pixel below its bottom
                    // edge and 3 pixels in from the right. TableBoxRect already takes the scroll
                    // into account, as the check of the box's top after the wheel shows.
                    const TbPoint from = Global(w, TbPoint { int16_t(box.bottom + 1), int16_t(box.right - 3) });
                    DragTo(from, TbPoint { int16_t(from.v + 60), from.h });
                } },
            { [] { return TheStructureView().boxes[0].shown > 1; },
                [&] {
                    TbWindow* w = StructureWindow();
                    testsupport::ChildReport("rows after", int64_t(TheStructureView().boxes[0].shown));
                    // The height is not compared with a fixed number. It is reported here and
                    // compared with what the next process reads from the file, so the test does
                    // not depend on the height of a row.
                    testsupport::ChildReport("t height", int64_t(TableBoxRect(1).bottom - TableBoxRect(1).top));
                    testsupport::ChildReport("arrows after", TheStructureView().boxes[0].arrows);

                    // Changes through the window: a refused relation (long to alpha)
                    // leaves the file; a drawn one and a new table are stored.
                    const std::vector<char> before = FileBytes(resources);
                    // The file was read just before this. U's "Other" is a long and T's "Name" an
                    // alpha, so the relation must be refused and the bytes must stay the same. The
                    // new table is made only after the comparison, since it changes the file.
                    testsupport::ChildReport("refused", DrawRelationBetween(2, 2, 1, 2));
                    testsupport::ChildReport("unchanged", FileBytes(resources) == before);
                    // The call gives the number of the new table, 3 after T and U. The order of
                    // the tables must then hold three entries as well.
                    testsupport::ChildReport("new table", int64_t(NewStructureTable("Made", TbPoint { 20, 400 })));
                    testsupport::ChildReport("order", int64_t(TheStructureView().order.tables.size()));
                    // The window's position is sent back as text, so that it can be compared with
                    // the rectangle the next process reads from the structure.
                    testsupport::ChildReport("rect", std::to_string(w->bounds.top) + "," + std::to_string(w->bounds.left));
                    // Asks the program to end by its normal way out. The tests that follow in a
                    // new process look for what is stored by then, the window's rectangle and the
                    // table order among it.
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
    });
    // One for each pair in the list. A smaller number names the first step whose condition did not
    // come true, and the checks that follow then fail only as a result of it.
    EXPECT_EQ(out.Int("steps"), 11);
    EXPECT_EQ(out.Int("scrolled"), 1) << "the down arrow shows U's second field";
    EXPECT_EQ(out.Int("rows before"), 1);
    EXPECT_GE(out.Int("rows after"), 2) << "both of T's fields shown";
    EXPECT_FALSE(out.Bool("arrows after")) << "the rows fit: no scroll arrows";
    EXPECT_EQ(out.Int("wheel"), 32) << "two notches";
    // T's box starts at 10, and the scroll of 32 takes it 22 pixels above the view's top edge.
    EXPECT_EQ(out.Int("box after wheel"), 10 - 32);
    EXPECT_EQ(out.Int("clicked"), 2);
    EXPECT_EQ(out.Int("tab"), 1) << "Tab at the first position of the order wraps to the last";
    EXPECT_EQ(out.Int("field"), 101);
    EXPECT_TRUE(out.Bool("structure item"));
    EXPECT_TRUE(out.Bool("saved"));
    EXPECT_EQ(out.Int("pattern"), 0x1E) << "'PAT#' 258's second pattern";
    EXPECT_EQ(out.Text("mark"), "P") << "'STR#' 21 names a picture field";
    EXPECT_EQ(out.Int("frame"), 0) << "black frame";
    // The expected colour is asked from the same system colour table the program uses and brought
    // into the byte order of the pixels, so the check does not fix a colour of its own.
    EXPECT_EQ(out.Int("title"), int64_t(Rgb(gdi::GetSysColor(gdi::COLOR_INACTIVECAPTION))));
    EXPECT_GT(out.Int("row ink"), 3) << "the field name drawn in its row";
    EXPECT_EQ(out.Int("line"), 0) << "the relation's line at bend " << out.Int("bend");
    EXPECT_NE(out.Int("off line"), 0);
    EXPECT_FALSE(out.Bool("refused"));
    EXPECT_TRUE(out.Bool("unchanged"));
    EXPECT_EQ(out.Int("drawn"), 201) << "T's F now points at U's Ref";
    EXPECT_EQ(out.Int("left"), 0) << "a box dragged past the left edge stops there";
    EXPECT_EQ(out.Int("new table"), 3);
    EXPECT_EQ(out.Int("order"), 3);
    EXPECT_EQ(out.Int("code"), 0);

    // The next process finds the table, the relation, the rectangle and the order.
    steprun::gNext = 0;
    // The steps and their index are shared by all runs of this process. Both are reset here, so
    // that the run below does not begin with the steps of the one before.
    gSteps.clear();
    // Nothing of the first run's memory is left in this process, so each value below can only come
    // from the files.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("tables", int64_t(TableEntries().size()));
            Str255 name = { 0 };
            gInterpreterServices.TableName(3, name);
            testsupport::ChildReport("name", std::string(reinterpret_cast<const char*>(name + 1), name[0]));
            testsupport::ChildReport("related", int64_t(RelatedTable(1, 1) * 100 + RelatedField(1, 1)));
            testsupport::ChildReport("kept", int64_t(RelatedTable(2, 1) * 100 + RelatedField(2, 1)));
            // The boxes where the window left them: U moved to the left edge, T resized.
            TbRect u {}, t {};
            // A table's box is stored as a rectangle 14 bytes into its field array. It is copied
            // out byte by byte, the same way other tests here write it.
            std::memcpy(&u, *TableEntryOf(2)->fieldArray + 14, sizeof u);
            std::memcpy(&t, *TableEntryOf(1)->fieldArray + 14, sizeof t);
            testsupport::ChildReport("u left", int64_t(u.left));
            testsupport::ChildReport("t height", int64_t(t.bottom - t.top));
            TbRect r {};
            // The call tells whether a rectangle is stored and fills r with it. Its top and left
            // are compared with those the first process reported for the open window.
            testsupport::ChildReport("stru", StoredStructureWindowRect(&r));
            testsupport::ChildReport("rect", std::to_string(r.top) + "," + std::to_string(r.left));
            // 'fbo_' -1 as the window wrote it: 518 bytes, three tables, "Made" on top.
            Handle stored = nullptr;
            if (GetResourceCopy(kTableOrderResType, -1, &stored, true) == noErr && stored) {
                // The stored order is read together with the number of tables there are, 3. The
                // last entry is the table drawn last, so back() gives the one on top, and an order
                // without entries is reported as 0.
                const TableOrder order = ReadTableOrder(reinterpret_cast<const uint8_t*>(*stored), TbHandleGetSize(stored), 3);
                testsupport::ChildReport("fbo size", int64_t(TbHandleGetSize(stored)));
                testsupport::ChildReport("order", int64_t(order.tables.size()));
                testsupport::ChildReport("top", int64_t(order.tables.empty() ? 0 : order.tables.back()));
                // GetResourceCopy gives a copy that belongs to the caller, so it is disposed of
                // here.
                TbHandleDispose(stored);
            }
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("tables"), 3);
    EXPECT_EQ(next.Text("name"), "Made");
    EXPECT_EQ(next.Int("related"), 201) << "the relation drawn in the window";
    EXPECT_EQ(next.Int("kept"), 101) << "the relation the structure had";
    EXPECT_EQ(next.Int("u left"), 0) << "the moved box is stored";
    EXPECT_EQ(next.Int("t height"), out.Int("t height")) << "the resized box is stored";
    EXPECT_TRUE(next.Bool("stru"));
    EXPECT_EQ(next.Text("rect"), out.Text("rect"));
    EXPECT_EQ(next.Int("fbo size"), 518);
    EXPECT_EQ(next.Int("order"), 3);
    EXPECT_EQ(next.Int("top"), 3) << "the new table is drawn on top";
}

// The colour items of the field, relation and table menus open the named colours as
// their submenu; the chosen colour is drawn (the field's name, the relation's line,
// the table's frame) and stored in the structure for the next process. The boxes'
// scroll arrows are the shipped pictures.
TEST_F(StructureWindowProgramTest, TheContextMenusColourFieldsRelationsAndTables)
{
    // The colours are checked in two ways: as pixels while the window is up, and as stored numbers
    // in the next process. The numbers are the palette's index plus 256, and are reported by the
    // first run so that no index is fixed here.
    MakeTwoTables();
    const std::string png = (home.path() / "colours.png").string();
    // The first free menu id is the colour submenu's; its items: "Default", "Black",
    // "Dark grey", "Grey", "Red", ... "Green" 9th, ... "Blue" 12th.
    constexpr int16_t kColourSubmenu = kTablesSubmenu;
    testsupport::ChildOutcome out = RunWithSteps([&] {
        auto local = [](TbPoint p) { return Global(StructureWindow(), p); };
        gSteps = {
            { [] { return BarShown(1501); }, [] { menuclicks::ChooseMenuItem(1501, 2); } },
            { [] { return StructureWindow() != nullptr && TheStructureView().vBar != nullptr; }, [] {} },
            { [] { return true; },
                [&] {
                    const TbRect row = StructureFieldRowRect(1, 1);
                    // The menu's choice is scripted before the click. The menu opens while the
                    // click is being served, and the answer has to be waiting by then. Here the
                    // fifth item, "Red", is for the field's name.
                    TbMenuPopUpScriptSubmenuItem(kColourSubmenu, 5);
                    ControlClick(local(TbPoint { int16_t(row.top + 3), int16_t(row.left + 3) }));
                } },
            { [] { return storedbytes::Get<int16_t>(FieldDescriptorAt(TableEntryOf(1)->fieldArray, 1) + kFdColour) != 0; },
                [&] {
                    // The relation starts at U's first field, so its line is the path of table 2,
                    // field 1, and the colour is later read from that field's descriptor and not
                    // from T's.
                    const RelationPathPoints path = StructureRelationPath(2, 1);
                    TbMenuPopUpScriptSubmenuItem(kColourSubmenu, 12);
                    ControlClick(local(TbPoint { int16_t((path.b.v + path.c.v) / 2), path.b.h }));
                } },
            { [] { return storedbytes::Get<int16_t>(FieldDescriptorAt(TableEntryOf(2)->fieldArray, 1) + kFdRelationColour) != 0; },
                [&] {
                    const TbRect title = StructureFieldRowRect(1, 0);
                    // The ninth item, "Green", for the table itself. The colour of a table is kept
                    // in the head of its field array, which the next step waits on.
                    TbMenuPopUpScriptSubmenuItem(kColourSubmenu, 9);
                    ControlClick(local(TbPoint { int16_t(title.top + 3), int16_t(title.left + 20) }));
                } },
            { [] { return storedbytes::Get<int16_t>(*TableEntryOf(1)->fieldArray + kFaColour) != 0; },
                [] {} }, // drawn once the loop waits again
            { [] { return true; },
                [&] {
                    TbWindow* w = StructureWindow();
                    // The stored form of a colour is its palette index plus 256. The asserts below
                    // want more than 256, so an index of 0 or less stops the test before it is
                    // used as an expected value.
                    testsupport::ChildReport("red", int64_t(FindPaletteIndex(0xFF0000) + 256));
                    testsupport::ChildReport("green", int64_t(FindPaletteIndex(0x009900) + 256));
                    testsupport::ChildReport("blue", int64_t(FindPaletteIndex(0x0000FF) + 256));
                    testsupport::ChildReport("saved", testsupport::SaveScreenPng(png));
                    cairo_surface_t* screen = testsupport::LoadPngArgb(png);
                    auto pixel = [&](TbPoint p) {
                        const TbPoint g = Global(w, p);
                        return int64_t(testsupport::PixelAt(screen, g.h, g.v) & 0xFFFFFF);
                    };
                    const TbRect box = TableBoxRect(1);
                    testsupport::ChildReport("frame", pixel(TbPoint { int16_t((box.top + box.bottom) / 2), box.left }));
                    const RelationPathPoints path = StructureRelationPath(2, 1);
                    testsupport::ChildReport("line", pixel(TbPoint { int16_t((path.b.v + path.c.v) / 2), path.b.h }));
                    const TbRect row = StructureFieldRowRect(1, 1);
                    // Counts the pixels of pure red in the first 30 columns of the field's row, as
                    // the black ones are counted in the first test. The field's name is expected
                    // there in its new colour.
                    int64_t coloured = 0;
                    for (int16_t h = row.left; h < row.left + 30; ++h)
                        for (int16_t v = row.top; v < row.bottom; ++v)
                            coloured += pixel(TbPoint { v, h }) == 0xFF0000 ? 1 : 0;
                    testsupport::ChildReport("name ink", coloured);
                    // U shows one of its two rows: the up arrow's picture, a triangle in a frame.
                    const TbRect arrow = BoxArrowRect(2, false);
                    // Three pixels of one arrow tell its picture: the triangle's tip is black, the
                    // ground just inside the corner is white and the top edge is black. A filled
                    // or an empty square would fail one of them.
                    testsupport::ChildReport("arrow tip", pixel(TbPoint { int16_t(arrow.top + 4), int16_t(arrow.left + 6) }));
                    testsupport::ChildReport("arrow inside", pixel(TbPoint { int16_t(arrow.top + 1), int16_t(arrow.left + 1) }));
                    testsupport::ChildReport("arrow frame", pixel(TbPoint { arrow.top, int16_t(arrow.left + 6) }));
                    cairo_surface_destroy(screen);
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
    });
    // An assert and not an expectation: without all seven steps some of the reports read below
    // would not have been made.
    ASSERT_EQ(out.Int("steps"), 7);
    const int64_t red = out.Int("red"), green = out.Int("green"), blue = out.Int("blue");
    ASSERT_GT(red, 256);
    ASSERT_GT(green, 256);
    ASSERT_GT(blue, 256);
    EXPECT_TRUE(out.Bool("saved"));
    EXPECT_EQ(out.Int("frame"), 0x009900);
    EXPECT_EQ(out.Int("line"), 0x0000FF);
    EXPECT_GT(out.Int("name ink"), 3) << "the field's name in its colour";
    EXPECT_EQ(out.Int("arrow tip"), 0);
    EXPECT_EQ(out.Int("arrow inside"), 0xFFFFFF);
    EXPECT_EQ(out.Int("arrow frame"), 0);

    steprun::gNext = 0;
    gSteps.clear();
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("field", int64_t(storedbytes::Get<int16_t>(FieldDescriptorAt(TableEntryOf(1)->fieldArray, 1) + kFdColour)));
            testsupport::ChildReport("relation", int64_t(storedbytes::Get<int16_t>(FieldDescriptorAt(TableEntryOf(2)->fieldArray, 1) + kFdRelationColour)));
            TableProperties p;
            // The table's colour is read twice, through the table's properties and from the head
            // of the field array below, and both must give the same number. A table whose
            // properties cannot be read is reported as -1.
            testsupport::ChildReport("table", ReadTableProperties(TheDatabaseContext().structureRef, 1, &p) ? int64_t(p.colour) : int64_t(-1));
            testsupport::ChildReport("header", int64_t(storedbytes::Get<int16_t>(*TableEntryOf(1)->fieldArray + kFaColour)));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("field"), red) << "the palette's red + 256";
    EXPECT_EQ(next.Int("relation"), blue);
    EXPECT_EQ(next.Int("table"), green);
    EXPECT_EQ(next.Int("header"), green);
}

// The background menu's "Field Types as Icons" draws each field's type as its icon
// (framed in grey where its type's name was) with the rows made as tall as the icons
// need and the boxes keeping the rows they show; the next process opens the window
// the same way, and the switch turned off again brings the names back.
TEST_F(StructureWindowProgramTest, TheTypeIconOptionDrawsIconsAndIsKept)
{
    // Three runs of the program work on one structure: the option turned on, then found on without
    // a click, then turned off. Each run depends on what the one before stored, so they cannot
    // change places.
    MakeTwoTables();
    // STRUCTURE_PNG keeps the screens (with "icons", "next" and "off" in their names).
    const char* keep = std::getenv("STRUCTURE_PNG");
    // The three runs are made here by hand, so the fixture is told not to quit as soon as the
    // program is up, and the wait for events is given to the function that serves the steps.
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    // One script for all three runs. toggle says whether the menu item is chosen, shown is the
    // state to wait for, and prefix keeps the reports of the runs apart, as in "rows", "next rows"
    // and "off rows".
    auto openAndReport = [&](bool toggle, bool shown, const char* prefix) {
        auto local = [](TbPoint p) { return Global(StructureWindow(), p); };
        gSteps = {
            { [] { return BarShown(1501); }, [] { menuclicks::ChooseMenuItem(1501, 2); } },
            { [] { return StructureWindow() != nullptr && TheStructureView().vBar != nullptr; },
                [&, toggle, prefix] {
                    // Read before the option changes, since the rows become taller with icons and
                    // the box is expected to go on showing as many of them.
                    testsupport::ChildReport(std::string(prefix) + "rows before", int64_t(TheStructureView().boxes[0].shown));
                    // The second run only looks: the option must be on because it was stored, not
                    // because this run chose it.
                    if (!toggle)
                        return;
                    // The ground is clicked 40 pixels below U's box, where neither a box nor the
                    // relation's line would bring up its own menu.
                    const TbRect box = TableBoxRect(2);
                    TbMenuPopUpScriptItem(kTypeIconsItem);
                    ControlClick(local(TbPoint { int16_t(box.bottom + 40), int16_t(box.left + 10) }));
                } },
            { [shown] { return TheStructureView().typeIcons == shown; }, [] {} },
            { [] { return true; },
                [&, prefix] {
                    const std::string p(prefix);
                    // The prefix without its last space becomes part of the file name: an empty
                    // one gives "structure.png.icons.png" and "next " gives
                    // "structure.png.next.png". Each run therefore keeps a screen of its own.
                    const std::string png = (keep ? std::string(keep) : (home.path() / "structure.png").string()) + "." +
                                            (p.empty() ? std::string("icons") : p.substr(0, p.size() - 1)) + ".png";
                    testsupport::ChildReport(p + "saved", testsupport::SaveScreenPng(png));
                    cairo_surface_t* screen = testsupport::LoadPngArgb(png);
                    // The longest upright run of the icons' grey in field 1's type column.
                    const TbRect row = StructureFieldRowRect(1, 1);
                    // An icon's frame shows as an unbroken upright line of grey. The letters of a
                    // type's name may hold grey pixels too, but not 14 of them in one column, so
                    // the longest run tells the two apart.
                    int64_t longest = 0;
                    // Only the last 24 columns of the row are searched, where the type stands. The
                    // run starts again from 0 in each column.
                    for (int16_t h = int16_t(row.right - 24); h < row.right; ++h) {
                        int64_t run = 0;
                        for (int16_t v = row.top; v < row.bottom; ++v) {
                            const TbPoint g = Global(StructureWindow(), TbPoint { v, h });
                            // Any other colour sets the run back to 0. In a column with 5 grey
                            // pixels, a gap and 15 more, the run goes to 5, falls to 0 and ends at
                            // 15, and 15 is what longest keeps.
                            run = (testsupport::PixelAt(screen, g.h, g.v) & 0xFFFFFF) == 0x808080 ? run + 1 : 0;
                            longest = std::max(longest, run);
                        }
                    }
                    cairo_surface_destroy(screen);
                    testsupport::ChildReport(p + "grey run", longest);
                    testsupport::ChildReport(p + "row", int64_t(TheStructureView().metrics.rowHeight));
                    testsupport::ChildReport(p + "rows", int64_t(TheStructureView().boxes[0].shown));
                    testsupport::ChildReport(p + "on", StructureTypeIconsOn());
                    PostQuitRequest();
                } },
        };
        // Run does not return until the program has ended, so the number of steps reported on the
        // next line is the final one.
        testsupport::ChildReport(std::string(prefix) + "code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport(std::string(prefix) + "steps", int64_t(steprun::gNext));
    };
    // Each run has its own child process. The option's state in memory ends with it, and only what
    // was stored is left for the next run.
    testsupport::ChildOutcome on = testsupport::RunInChild([&] { openAndReport(true, true, ""); });
    ASSERT_EQ(on.Int("steps"), 4);
    EXPECT_TRUE(on.Bool("saved"));
    EXPECT_TRUE(on.Bool("on"));
    EXPECT_GE(on.Int("grey run"), 14) << "the icon's grey frame";
    EXPECT_GE(on.Int("row"), 16) << "rows as tall as the 16-pixel icons";
    EXPECT_GE(on.Int("rows before"), 1);
    EXPECT_EQ(on.Int("rows"), on.Int("rows before")) << "the box keeps the rows it shows";

    // The index of the steps starts over for each run. The list itself is filled afresh inside
    // openAndReport.
    steprun::gNext = 0;
    testsupport::ChildOutcome next = testsupport::RunInChild([&] { openAndReport(false, true, "next "); });
    ASSERT_EQ(next.Int("next steps"), 4);
    EXPECT_TRUE(next.Bool("next on"));
    EXPECT_GE(next.Int("next grey run"), 14);
    EXPECT_EQ(next.Int("next rows"), on.Int("rows"));

    steprun::gNext = 0;
    testsupport::ChildOutcome off = testsupport::RunInChild([&] { openAndReport(true, false, "off "); });
    ASSERT_EQ(off.Int("off steps"), 4);
    EXPECT_FALSE(off.Bool("off on"));
    EXPECT_LT(off.Int("off grey run"), 14) << "the type's name again";
    EXPECT_LT(off.Int("off row"), on.Int("row") + 7);
    EXPECT_EQ(off.Int("off rows"), on.Int("rows"));
}

// A field dragged from another window over the view frames the field under the
// pointer (the last frame erased when it moves on), and its drop there relates the
// box's field to it; nothing is framed outside the view.
TEST_F(StructureWindowProgramTest, ADragFromAnotherWindowFramesTheFieldUnderItAndDropsOnIt)
{
    // The drag is not made with the mouse here. StructureDragOver and DropOnStructureWindow are
    // called directly, as a drag from another window would reach the view, and the frame is looked
    // for on the screen.
    MakeTwoTables();
    const std::string png = (home.path() / "drag.png").string();
    testsupport::ChildOutcome out = RunWithSteps([&] {
        // The pixel on the frame's line: 1 pixel inside the row's top, as on the screen.
        auto frameAt = [&](int16_t table, int16_t field) {
            const TbRect row = StructureFieldRowRect(table, field);
            testsupport::SaveScreenPng(png);
            cairo_surface_t* screen = testsupport::LoadPngArgb(png);
            const TbPoint g = Global(StructureWindow(), TbPoint { int16_t(row.top + 1), int16_t((row.left + row.right) / 2) });
            const int64_t px = int64_t(testsupport::PixelAt(screen, g.h, g.v) & 0xFFFFFF);
            cairo_surface_destroy(screen);
            return px;
        };
        // The middle of a field's row as a screen point, which is the form the drag and drop calls
        // take.
        auto middle = [](int16_t table, int16_t field) {
            const TbRect row = StructureFieldRowRect(table, field);
            return Global(StructureWindow(), TbPoint { int16_t((row.top + row.bottom) / 2), int16_t((row.left + row.right) / 2) });
        };
        // These steps have nothing to wait for but the loop's next wait. That is enough of a
        // reason to split them: a frame drawn in one step is looked for on the screen in the step
        // after it.
        auto always = [] { return true; };
        gSteps = {
            { [] { return BarShown(1501); }, [] { menuclicks::ChooseMenuItem(1501, 2); } },
            { [] { return StructureWindow() != nullptr && TheStructureView().vBar != nullptr; }, [] {} },
            { always,
                [&] {
                    testsupport::ChildReport("before", frameAt(1, 1));
                    // The call gives the number of the table under the point: 1 over T, 2 over U
                    // and 0 outside the view.
                    testsupport::ChildReport("over T", int64_t(StructureDragOver(middle(1, 1))));
                } },
            { always,
                [&] {
                    testsupport::ChildReport("framed T", frameAt(1, 1));
                    // Moving on to U has to take back the frame on T. The next step finds T's
                    // pixel white again and U's black.
                    testsupport::ChildReport("over U", int64_t(StructureDragOver(middle(2, 1))));
                } },
            { always,
                [&] {
                    testsupport::ChildReport("T again", frameAt(1, 1));
                    testsupport::ChildReport("framed U", frameAt(2, 1));
                    // A point above and to the left of the view must frame nothing and also erase
                    // the frame on U, which the next step looks at.
                    testsupport::ChildReport("outside", int64_t(StructureDragOver(Global(StructureWindow(), TbPoint { -5, -5 }))));
                } },
            { always,
                [&] {
                    testsupport::ChildReport("U again", frameAt(2, 1));
                    // U's "Other" let go over T's "F".
                    testsupport::ChildReport("drop", DropOnStructureWindow(middle(1, 1), 2, 2, false));
                    testsupport::ChildReport("dropped", int64_t(RelatedTable(1, 1) * 100 + RelatedField(1, 1)));
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
    });
    ASSERT_EQ(out.Int("steps"), 6);
    EXPECT_EQ(out.Int("before"), 0xFFFFFF);
    EXPECT_EQ(out.Int("over T"), 1);
    EXPECT_EQ(out.Int("framed T"), 0) << "inverted white";
    EXPECT_EQ(out.Int("over U"), 2);
    EXPECT_EQ(out.Int("T again"), 0xFFFFFF) << "the last frame erased";
    EXPECT_EQ(out.Int("framed U"), 0);
    EXPECT_EQ(out.Int("outside"), 0);
    EXPECT_EQ(out.Int("U again"), 0xFFFFFF);
    EXPECT_TRUE(out.Bool("drop"));
    EXPECT_EQ(out.Int("dropped"), 202);

    steprun::gNext = 0;
    gSteps.clear();
    // The relation is read again in a new process, which knows only the files, to show that the
    // drop stored it and did not just change the view.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] { testsupport::ChildReport("related", int64_t(RelatedTable(1, 1) * 100 + RelatedField(1, 1))); }, ProgramLayers());
    EXPECT_EQ(next.Int("related"), 202) << "the relation the drop drew is the structure's";
}

// The way a designer relates two fields: Design > Structure and Design > Explorer side
// by side, U's line opened on the tables page, its field "Other" pressed and dragged
// onto T's "F" in the structure window (framed there while the button is down) and let
// go: "F" is related to "Other", which the next process finds.
TEST_F(StructureWindowProgramTest, AFieldDraggedFromTheExplorersTablesPageIsDroppedOnAField)
{
    // The whole gesture is made with injected mouse input, in contrast to the direct calls of the
    // test before. It is spread over several steps so that each phase of the drag is seen to have
    // begun before the next input is sent.
    MakeTwoTables();
    const std::string png = (home.path() / "explorer-drag.png").string();
    testsupport::ChildOutcome out = RunWithSteps([&] {
        // The helpers of the Explorer fixture are shared by the drag tests. TablesLine finds the
        // line of a name on the tables page; its second argument is true for a field and false for
        // a table.
        const auto list = explorerroad::TablesList;
        const auto lineOf = explorerroad::TablesLine;
        // The line's rectangle is relative to the Explorer's window, so the window's top left
        // corner is added to get a screen point. It lies half way down the line and 40 pixels in
        // from its left edge.
        auto linePoint = [list](int16_t line) {
            TbRect r {};
            GetListLineRect(list()->List(), line, &r, nullptr);
            const TbRect& w = TheExplorer()->Window()->bounds;
            return TbPoint { int16_t(w.top + (r.top + r.bottom) / 2), int16_t(w.left + r.left + 40) };
        };
        auto fieldPoint = [] {
            const TbRect row = StructureFieldRowRect(1, 1);
            return Global(StructureWindow(), TbPoint { int16_t((row.top + row.bottom) / 2), int16_t((row.left + row.right) / 2) });
        };
        // The pixel the drag's frame is drawn over on T's "F". It takes a new picture of the
        // screen at each call, so it can serve both as a report and as a condition that is asked
        // again and again.
        auto framePixel = [&] {
            const TbRect row = StructureFieldRowRect(1, 1);
            testsupport::SaveScreenPng(png);
            cairo_surface_t* screen = testsupport::LoadPngArgb(png);
            const TbPoint g = Global(StructureWindow(), TbPoint { int16_t(row.top + 1), int16_t((row.left + row.right) / 2) });
            const int64_t px = int64_t(testsupport::PixelAt(screen, g.h, g.v) & 0xFFFFFF);
            cairo_surface_destroy(screen);
            return px;
        };
        // The steps are copied into the list and hold their captures by value. A shared pointer
        // gives them one common point that an action can still fill in.
        auto start = std::make_shared<TbPoint>();
        gSteps = {
            { [] { return BarShown(1501); }, [] { menuclicks::ChooseMenuItem(1501, 2); } },
            { [] { return StructureWindow() != nullptr && TheStructureView().vBar != nullptr; },
                [] { menuclicks::ChooseMenuItem(1501, 1); } },
            { [] { return TheExplorer() && TheExplorer()->Window() && TheExplorer()->Window()->visible; },
                [] {
                    // Side by side: the Explorer right of the structure window.
                    TbWindowMove(TheExplorer()->Window(), int16_t(StructureWindow()->bounds.right + 20), 90, true);
                    TheExplorer()->SelectPage(kExplorerTablesPage);
                } },
            { [=] { return TheExplorer()->Page() == kExplorerTablesPage && lineOf("U", false) > 0; },
                [=] {
                    // The fields of a table have no lines until its item is expanded. The lines
                    // are rebuilt after the change, then the list is refreshed and redrawn; the
                    // next step waits for a line "Other" to be there.
                    ListContext* ctx = list()->List();
                    SetItemExpanded(list()->GetListItem(lineOf("U", false)), ctx, true);
                    RebuildListLines(ctx);
                    list()->RefreshList();
                    list()->Invalidate();
                } },
            { [=] { return lineOf("Other", true) > 0; },
                [=] {
                    *start = linePoint(lineOf("Other", true));
                    // Taken before the button goes down, as the white to compare the framed pixel
                    // with.
                    testsupport::ChildReport("before", framePixel());
                    // A press and a move of 6 pixels each way start the drag. Nothing more is sent
                    // until ExplorerFieldDragActive tells that it is running.
                    testsupport::InjectMotion(start->h, start->v);
                    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, start->h, start->v);
                    testsupport::InjectMotion(start->h + 6, start->v + 6, SDL_BUTTON_LMASK);
                } },
            { [] { return ExplorerFieldDragActive(); },
                [=] {
                    const TbPoint to = fieldPoint();
                    // Only the move is sent here, with the button still held. The release waits
                    // for the next step, because the frame is shown only while the field is
                    // carried over the row.
                    testsupport::InjectMotion(to.h, to.v, SDL_BUTTON_LMASK);
                } },
            { [=] { return framePixel() == 0; },
                [=] {
                    testsupport::ChildReport("framed", true);
                    const TbPoint to = fieldPoint();
                    // Sent once the frame has been seen on the screen, so the drop is known to
                    // happen on a row the view had recognised.
                    testsupport::InjectButton(SDL_MOUSEBUTTONUP, to.h, to.v);
                } },
            { [] { return !ExplorerFieldDragActive(); },
                [=] {
                    // Once the drag is over the relation is in the structure: T's "F" points at
                    // table 2, field 2.
                    testsupport::ChildReport("related", int64_t(RelatedTable(1, 1) * 100 + RelatedField(1, 1)));
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
    });
    ASSERT_EQ(out.Int("steps"), 8);
    EXPECT_EQ(out.Int("before"), 0xFFFFFF);
    EXPECT_TRUE(out.Bool("framed"));
    EXPECT_EQ(out.Int("related"), 202) << "T's F related to U's Other";

    steprun::gNext = 0;
    gSteps.clear();
    testsupport::ChildOutcome next = RunInNewProcess(
        [] { testsupport::ChildReport("related", int64_t(RelatedTable(1, 1) * 100 + RelatedField(1, 1))); }, ProgramLayers());
    EXPECT_EQ(next.Int("related"), 202);
}

// The same drag ending over a form editor: T's form opened in the editor, U's field
// "Other" pressed on the Explorer's tables page, carried over the editor's content and
// let go there: the form gains a field object of U's "Other" where it was let go.
TEST_F(StructureWindowProgramTest, AFieldDraggedFromTheExplorerOntoAFormEditorBecomesAFieldOfTheForm)
{
    // The Explorer and the form editor are both opened by the steps. The objects of the form's
    // page are counted before and after the drag, so the check holds whatever objects the default
    // form came with.
    MakeTwoTables();
    testsupport::ChildOutcome out = RunWithSteps([&] {
        const auto list = explorerroad::TablesList;
        const auto lineOf = explorerroad::TablesLine;
        auto linePoint = [list](int16_t line) {
            TbRect r {};
            GetListLineRect(list()->List(), line, &r, nullptr);
            const TbRect& w = TheExplorer()->Window()->bounds;
            return TbPoint { int16_t(w.top + (r.top + r.bottom) / 2), int16_t(w.left + r.left + 40) };
        };
        // Null until a form editor window is open, so it serves as the condition for that step.
        // The later steps rely on the first window in the list being the one opened here.
        auto editor = [] { return FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0]->Editor(); };
        // The editor's content rectangle is relative to its window, so the window's screen origin
        // is added. 40 down and 60 to the right keeps the point inside the content and away from
        // the part the Explorer covers.
        auto contentPoint = [editor] {
            LayoutEditor* e = editor();
            int32_t ox = 0, oy = 0;
            e->layoutWindow->GetScreenOrigin(&ox, &oy);
            return TbPoint { int16_t(oy + e->contentRect.top + 40), int16_t(ox + e->contentRect.left + 60) };
        };
        // Filled in one step and read in another; the shared pointer makes both work on the same
        // number.
        auto count = std::make_shared<int64_t>(0);
        gSteps = {
            { [] { return BarShown(1501); }, [] { menuclicks::ChooseMenuItem(1501, 1); } },
            { [] { return TheExplorer() && TheExplorer()->Window() && TheExplorer()->Window()->visible; },
                [] {
                    // The call gives the place of the new form in T's list, counted from 1, and
                    // not the form's id. The id is looked up in that list's entry below, as the
                    // editor is opened by id.
                    const int16_t number = CreateDefaultForm(1, false, nullptr);
                    const DatabaseContext& c = TheDatabaseContext();
                    int16_t id = 0;
                    // The entry is read only when the number lies within the list. Otherwise id
                    // stays 0, and the assert on "form" below stops the test.
                    if (number > 0 && !c.formLists.empty() && number <= FormListCount(c.formLists[0]))
                        std::memcpy(&id, FormListEntry(c.formLists[0], number) + kFormEntryIdOffset, 2);
                    testsupport::ChildReport("form", int64_t(id));
                    OpenFormInEditor(1, id);
                } },
            { [=] { return editor() != nullptr; },
                [=] {
                    // Counts the objects that are on the page before anything is dropped. The page
                    // is a linked list that ends with null.
                    for (LayoutObject* o = editor()->PageFirst(); o; o = o->GetNext())
                        ++*count;
                    // Beside the editor, clear of its content's top left corner.
                    const TbRect& e = FormEditorWindows()[0]->GetToolboxWindow()->bounds;
                    // The Explorer is put 300 right and 200 down from the editor's corner. Its
                    // list can still be pressed, while the place for the drop stays uncovered.
                    TbWindowMove(TheExplorer()->Window(), int16_t(e.left + 300), int16_t(e.top + 200), true);
                    TheExplorer()->SelectPage(kExplorerTablesPage);
                } },
            { [=] { return TheExplorer()->Page() == kExplorerTablesPage && lineOf("U", false) > 0; },
                [=] {
                    ListContext* ctx = list()->List();
                    SetItemExpanded(list()->GetListItem(lineOf("U", false)), ctx, true);
                    RebuildListLines(ctx);
                    list()->RefreshList();
                    list()->Invalidate();
                } },
            { [=] { return lineOf("Other", true) > 0; },
                [=] {
                    const TbPoint start = linePoint(lineOf("Other", true));
                    // The same start of a drag as over the structure window. What differs is the
                    // state waited for next: FormDragInActive tells that a form editor may take
                    // the field.
                    testsupport::InjectMotion(start.h, start.v);
                    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, start.h, start.v);
                    testsupport::InjectMotion(start.h + 6, start.v + 6, SDL_BUTTON_LMASK);
                } },
            { [] { return FormDragInActive(); },
                [=] {
                    const TbPoint to = contentPoint();
                    // The field is carried over the editor and held there. The next step waits
                    // until the editor has built the object ahead in its drop chain, and only then
                    // lets the button go.
                    testsupport::InjectMotion(to.h, to.v, SDL_BUTTON_LMASK);
                } },
            { [=] { return !editor()->dropChain.empty(); },
                [=] {
                    testsupport::ChildReport("followed", true);
                    const TbPoint to = contentPoint();
                    testsupport::InjectButton(SDL_MOUSEBUTTONUP, to.h, to.v);
                } },
            { [] { return !FormDragInActive(); },
                [=] {
                    LayoutEditor* e = editor();
                    int64_t now = 0;
                    // The page is counted again after the drop. The difference from the first
                    // count must be 1, one new object and none lost.
                    for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext())
                        ++now;
                    testsupport::ChildReport("added", now - *count);
                    // A new object is expected at the end of the page. Something other than a
                    // field object gives a null from the cast and is reported as 0, which cannot
                    // be taken for 202.
                    const auto* f = dynamic_cast<const FieldObject*>(e->PageLast());
                    testsupport::ChildReport("field", int64_t(f ? f->fTableNumber * 100 + f->fFieldNumber : 0));
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
    });
    ASSERT_GT(out.Int("form"), 0);
    ASSERT_EQ(out.Int("steps"), 8);
    EXPECT_TRUE(out.Bool("followed")) << "the editor built the field ahead while the drag was over it";
    EXPECT_EQ(out.Int("added"), 1);
    EXPECT_EQ(out.Int("field"), 202) << "U's second field, Other";
}

// The same drag ending over a method: a project method open in its editor, U's field
// "Other" pressed on the Explorer's tables page, carried over the method's pane and let
// go there: the method reads "[U]Other" where it was let go, one step that undo takes
// back.
TEST_F(StructureWindowProgramTest, AFieldDraggedFromTheExplorerOntoAMethodPaneIsTypedThereAsItsName)
{
    // The text of the method is set by the test, so the expected result is known to the letter.
    // Undo is called once, and one call must bring the old text back in full.
    MakeTwoTables();
    testsupport::ChildOutcome out = RunWithSteps([&] {
        const auto list = explorerroad::TablesList;
        const auto lineOf = explorerroad::TablesLine;
        auto linePoint = [list](int16_t line) {
            TbRect r {};
            GetListLineRect(list()->List(), line, &r, nullptr);
            const TbRect& w = TheExplorer()->Window()->bounds;
            return TbPoint { int16_t(w.top + (r.top + r.bottom) / 2), int16_t(w.left + r.left + 40) };
        };
        // The editor does not exist yet when the steps are made. They share a place for its
        // pointer, which the second step fills, and method() reads it at the time of the call.
        auto opened = std::make_shared<MethodEditor*>(nullptr);
        auto method = [opened] { return *opened; };
        // The start of the method's second line, on the screen.
        auto panePoint = [method] {
            ME_EditorView* v = method()->View();
            int32_t x = 0, y = 0, sx = 0, sy = 0, start = 0, end = 0;
            v->Document()->LineRange(1, &start, &end);
            v->PointOf(start, &x, &y);
            // One pixel right of the first letter's edge and half a line down, so that the point
            // falls on that line and nearest to its start. The result is turned around for the
            // return, as TbPoint holds the vertical part first.
            v->ContentToScreen(x + 1, y + v->LineHeight() / 2, &sx, &sy);
            return TbPoint { int16_t(sy), int16_t(sx) };
        };
        gSteps = {
            { [] { return BarShown(1501); }, [] { menuclicks::ChooseMenuItem(1501, 1); } },
            { [] { return TheExplorer() && TheExplorer()->Window() && TheExplorer()->Window()->visible; },
                [opened] {
                    // The result is kept before it is tested. If no editor opens, the step after
                    // this does not come true and "opened" tells why.
                    MethodEditor* m = *opened = EditMethodNamed(u"Dropped", true);
                    testsupport::ChildReport("opened", m != nullptr);
                    if (m) {
                        m->Document().SetText(u"vA:=1\rvB:=2");
                        m->View()->Changed(false);
                    }
                } },
            { [=] { return method() != nullptr && method()->View() != nullptr; },
                [=] {
                    // The Explorer beside the method, clear of its pane's first lines.
                    int32_t ox = 0, oy = 0;
                    method()->GetScreenOrigin(&ox, &oy);
                    // The Explorer is moved 420 right and 160 down from the method's window, which
                    // leaves the second line of the text uncovered for the drop.
                    TbWindowMove(TheExplorer()->Window(), int16_t(ox + 420), int16_t(oy + 160), true);
                    TheExplorer()->SelectPage(kExplorerTablesPage);
                } },
            { [=] { return TheExplorer()->Page() == kExplorerTablesPage && lineOf("U", false) > 0; },
                [=] {
                    ListContext* ctx = list()->List();
                    SetItemExpanded(list()->GetListItem(lineOf("U", false)), ctx, true);
                    RebuildListLines(ctx);
                    list()->RefreshList();
                    list()->Invalidate();
                } },
            { [=] { return lineOf("Other", true) > 0; },
                [=] {
                    const TbPoint start = linePoint(lineOf("Other", true));
                    // The same press and short move as in the other drags. Here the drag is
                    // followed as a name, so the next step waits for ExplorerNameDragActive.
                    testsupport::InjectMotion(start.h, start.v);
                    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, start.h, start.v);
                    testsupport::InjectMotion(start.h + 6, start.v + 6, SDL_BUTTON_LMASK);
                } },
            { [] { return ExplorerNameDragActive(); },
                [=] {
                    const TbPoint to = panePoint();
                    // Move and release are sent together, since nothing has to be seen while the
                    // name hangs over the pane.
                    testsupport::InjectMotion(to.h, to.v, SDL_BUTTON_LMASK);
                    testsupport::InjectButton(SDL_MOUSEBUTTONUP, to.h, to.v);
                } },
            { [] { return !ExplorerNameDragActive(); },
                [=] {
                    ME_Document& d = method()->Document();
                    // Takes the document's markers out and writes each line end as '|', so that
                    // the text can be reported as one line. The plain cast to char is enough for
                    // the ASCII text used here.
                    auto plain = [&d] {
                        std::string text;
                        for (char16_t c : WithoutMarkers(d.Text()))
                            text.push_back(c == u'\r' ? '|' : char(c));
                        return text;
                    };
                    // The text has to be reported before the undo, as both reports read the same
                    // document.
                    testsupport::ChildReport("text", plain());
                    d.Undo();
                    testsupport::ChildReport("undone", plain());
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
    });
    ASSERT_TRUE(out.Bool("opened"));
    ASSERT_EQ(out.Int("steps"), 7);
    // The name goes in at the start of the second line with nothing added around it, so "vB:=2"
    // follows it directly. The literal is split in two only to show where the dropped name ends.
    EXPECT_EQ(out.Text("text"), "vA:=1|[U]Other" "vB:=2") << "the field's name where it was let go";
    EXPECT_EQ(out.Text("undone"), "vA:=1|vB:=2");
}

// A form dragged onto T's form editor becomes a subform only from a table related to T
// (U, whose "Ref" points at T), never from T itself, unless Alt is held.
TEST_F(StructureWindowProgramTest, AFormDroppedIntoAFormEditorMakesASubformOnlyOfARelatedTable)
{
    // The drop is made by calling the editor's area callback with a prepared drag, without windows
    // being dragged over or the mouse. The four cases run one after the other on the same open
    // form, and their order matters for the places they use.
    MakeTwoTables();
    // One dropped form: the table it belongs to, whether Alt is held, and the number of objects
    // the page must gain. The name is also the name of the report, so it has to be different for
    // each case.
    struct Case {
        const char* name;
        int16_t table;
        bool alt;
        int64_t added;
    };
    const std::vector<Case> cases = {
        { "U, related", 2, false, 1 },
        { "T itself", 1, false, 0 },
        { "T itself with Alt", 1, true, 1 },
        { "a table that is none", 7, false, 0 },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            // The same way from the form's place in the list to its id as in the drag onto the
            // editor: the entry is read only when the number is inside the list.
            const int16_t number = CreateDefaultForm(1, false, nullptr);
            const DatabaseContext& c = TheDatabaseContext();
            int16_t id = 0;
            if (number > 0 && !c.formLists.empty() && number <= FormListCount(c.formLists[0]))
                std::memcpy(&id, FormListEntry(c.formLists[0], number) + kFormEntryIdOffset, 2);
            // Leaves without the "ready" report when no editor came up, so the assert on it fails
            // instead of the cases being checked on nothing.
            if (!OpenFormInEditor(1, id) || FormEditorWindows().empty())
                return;
            LayoutEditor* e = FormEditorWindows()[0]->Editor();
            testsupport::ChildReport("ready", true);
            // Counts the objects added so far and spaces the drops by it. The first two cases drop
            // 30 pixels below the content's top with 110 more for the second, the third stays at
            // 140 because T alone added nothing, and the fourth is at 250.
            int64_t placed = 0;
            for (const Case& k : cases) {
                int64_t before = 0, after = 0;
                for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext())
                    ++before;
                FormDrag drag;
                // Describes a line of the Explorer's forms page as the source of the drag. The
                // form's name follows as a length byte of 5 and the letters of "Input".
                drag.source.window = FormDropSource::kExplorer;
                drag.source.list = "fl";
                drag.source.item = 1;
                drag.source.explorerPage = kExplorerFormsPage;
                drag.formTable = k.table;
                drag.formName[0] = 5;
                std::memcpy(drag.formName + 1, "Input", 5);
                // Alt on the keyboard is the option modifier in the event, and it is what lets T's
                // own form in.
                drag.modifiers = k.alt ? kModifierOption : 0;
                // Below the subforms dropped before, which would take the drop themselves.
                drag.where = TbPoint { int16_t(e->contentRect.top + 30 + 110 * placed), int16_t(e->contentRect.left + 30) };
                // The editor gets the tracking event first and then the drop, as in a real drag
                // where the pointer passes over the content before the button is let go. Both
                // events refer to the same drag, whose phase is set again for each.
                for (const int16_t code : { int16_t(kAreaTrackDrag), int16_t(kAreaDrop) }) {
                    drag.phase = 2;
                    FormAreaEvent event;
                    event.code = code;
                    event.drag = &drag;
                    EditorAreaCallback(&e, event);
                }
                // Walks to the end of the page to count it and to keep its last object, where a
                // new one is placed.
                LayoutObject* last = nullptr;
                for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext()) {
                    ++after;
                    last = o;
                }
                testsupport::ChildReport(k.name, after - before);
                // The last object is looked at only when the page has grown. Otherwise it would be
                // a subform of an earlier case, and its table would be reported for this one.
                auto* sub = after > before ? dynamic_cast<SubFormObject*>(last) : nullptr;
                if (sub)
                    testsupport::ChildReport(std::string(k.name) + " table", int64_t(sub->fTable));
                // Adds what this case really placed, so a refused drop does not use up a position.
                placed += after - before;
            }
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ready"));
    for (const Case& k : cases) {
        EXPECT_EQ(out.Int(k.name), k.added) << k.name;
        // The subform names its table as a related one (negated), never as a subtable field.
        if (k.added) {
            // The expected value is the negative of the table's number: -2 for U and -1 for T with
            // Alt held. The report exists only for cases that added an object, so the others are
            // not asked for it.
            EXPECT_EQ(out.Int(std::string(k.name) + " table"), -k.table) << k.name;
        }
    }
}

// The relation dialog open over the structure window (the relation's menu, its first
// item) takes a field line of the Explorer's tables page dragged onto its "To:" entry:
// a table's line opened meanwhile (its double click) brings nothing forward (its
// structure window would cover the dialog); T's alpha "Name" is no destination for U's long "Ref" (the entry
// keeps "[T]F"), U's long "Other" is; the choice pop-up then lists U's fields, its
// second row is chosen, OK stores both, and T's "F" loses its target mark. The next
// process finds all of it.
TEST_F(StructureWindowProgramTest, AFieldDraggedFromTheExplorerOntoTheRelationDialogBecomesItsDestination)
{
    // The longest of the window scripts. From the sixth step on it is served by the loop of the
    // relation dialog, which runs inside the handling of the click that opened it.
    MakeTwoTables();
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        // Lets form dialogs run with their own window and loop here, where other tests answer them
        // from the script. It is switched off again after the steps.
        RunFormDialogsOnHeadlessScreen(true);
        const auto list = explorerroad::TablesList;
        const auto lineOf = explorerroad::TablesLine;
        auto linePoint = [list](int16_t line) {
            TbRect r {};
            GetListLineRect(list()->List(), line, &r, nullptr);
            const TbRect& w = TheExplorer()->Window()->bounds;
            return TbPoint { int16_t(w.top + (r.top + r.bottom) / 2), int16_t(w.left + r.left + 40) };
        };
        const auto dialog = RelationDialog;
        // Finds the middle of an object of the open dialog as a screen point. It needs the dialog
        // to be there, so it is used only in steps that come after the wait for it.
        auto objectPoint = [dialog](const char* object) {
            TbRect r {};
            GetDialogObjectRect(dialog(), object, &r);
            return Global(dialog()->context->GetToolboxWindow(),
                          TbPoint { int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2) });
        };
        // The text the "To:" entry's variable holds, unpacked from its length byte and letters. It
        // is read three times: as first shown, after the refused field and after the accepted one.
        auto endName = [dialog] {
            uint8_t text[256] = {};
            GetDialogText(dialog(), "EndName", text);
            return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
        };
        // A field line pressed and moved past the drag distance (the names are unique).
        auto press = [=](const std::string& fieldName) {
            // The line is found by its field's name alone. That works because no two fields of T
            // and U share a name.
            const TbPoint at = linePoint(lineOf(fieldName, true));
            testsupport::InjectMotion(at.h, at.v);
            testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, at.h, at.v);
            testsupport::InjectMotion(at.h + 6, at.v + 6, SDL_BUTTON_LMASK);
        };
        auto release = [=] {
            // The pointer goes to the entry with the button still held and lets go there. This is
            // sent only after the drag is known to be running.
            const TbPoint to = objectPoint("endname");
            testsupport::InjectMotion(to.h, to.v, SDL_BUTTON_LMASK);
            testsupport::InjectButton(SDL_MOUSEBUTTONUP, to.h, to.v);
        };
        gSteps = {
            { [] { return BarShown(1501); }, [] { menuclicks::ChooseMenuItem(1501, 2); } },
            { [] { return StructureWindow() != nullptr && TheStructureView().vBar != nullptr; },
                [] { menuclicks::ChooseMenuItem(1501, 1); } },
            { [] { return TheExplorer() && TheExplorer()->Window() && TheExplorer()->Window()->visible; },
                [] {
                    // The Explorer stands beside the structure window for now. It is moved again
                    // when the dialog is up, because that one needs room as well.
                    TbWindowMove(TheExplorer()->Window(), int16_t(StructureWindow()->bounds.right + 20), 90, true);
                    TheExplorer()->SelectPage(kExplorerTablesPage);
                } },
            { [=] { return TheExplorer()->Page() == kExplorerTablesPage && lineOf("U", false) > 0 && lineOf("T", false) > 0; },
                [=] {
                    ListContext* ctx = list()->List();
                    // Both tables are expanded, as the test drags a field from each: "Name" from T
                    // and "Other" from U.
                    SetItemExpanded(list()->GetListItem(lineOf("U", false)), ctx, true);
                    SetItemExpanded(list()->GetListItem(lineOf("T", false)), ctx, true);
                    RebuildListLines(ctx);
                    list()->RefreshList();
                    list()->Invalidate();
                    // Selecting a page brought the work to the Explorer. The structure window has
                    // to be in front again before the relation's line is clicked, and the next
                    // step waits for exactly that.
                    TbWindowSelect(StructureWindow());
                } },
            { [=] { return lineOf("Other", true) > 0 && lineOf("Name", true) > 0 && TbWindowGetFront() == StructureWindow(); },
                [] {
                    // The relation line's menu, its first item; the dialog's loop runs
                    // the steps that follow.
                    const RelationPathPoints path = StructureRelationPath(2, 1);
                    // The first item of the relation's menu opens the dialog. The choice is set
                    // before the click, since the menu asks for it while the click is served.
                    TbMenuPopUpScriptItem(1);
                    ControlClick(Global(StructureWindow(), TbPoint { int16_t((path.b.v + path.c.v) / 2), path.b.h }));
                } },
            { [=] { return dialog() != nullptr; },
                [=] {
                    testsupport::ChildReport("shown", endName());
                    // The dialog below the structure window, the Explorer right of it.
                    TbWindow* w = dialog()->context->GetToolboxWindow();
                    // Places the three windows so that none covers another: the dialog 30 pixels
                    // under the structure window and the Explorer 20 to the right of the dialog.
                    // The next step checks the result before anything is pressed.
                    TbWindowMove(w, 10, int16_t(StructureWindow()->bounds.bottom + 30), true);
                    TbWindowMove(TheExplorer()->Window(), int16_t(w->bounds.right + 20), 60, true);
                    TbWindowSelect(w);
                } },
            { [=] { return TheExplorer()->Window()->bounds.left > dialog()->context->GetToolboxWindow()->bounds.right; },
                [=] {
                    // U's line opened (its double click) brings nothing forward while
                    // the dialog runs: its structure window would cover the dialog.
                    SelectListItem(list()->List(), list()->GetListItem(lineOf("U", false)), false, 0);
                    // Kept to show that opening U's line changes nothing in the structure window:
                    // neither is a table selected there nor does the call report success.
                    const StructureSelection before = TheStructureView().kind;
                    testsupport::ChildReport("opened", TheExplorer()->OpenSelection());
                    testsupport::ChildReport("selection kept", TheStructureView().kind == before);
                    // A press beside the list (the Explorer's buttons and panes) is the
                    // dialog's, not the Explorer's.
                    TbRect frame {};
                    // The list's frame gives a point that is surely not on the list: 6 pixels
                    // below its bottom edge, and 6 in from its left.
                    list()->GetFrameRect(&frame);
                    const TbRect& w = TheExplorer()->Window()->bounds;
                    TbEventRecord beside {};
                    beside.what = kEventMouseDown;
                    beside.where = TbPoint { int16_t(w.top + frame.bottom + 6), int16_t(w.left + frame.left + 6) };
                    TbWindow* at = nullptr;
                    // Asks which window lies under that point. Only because it is the Explorer
                    // does the refusal below mean something; a point outside it would be refused
                    // anyway.
                    TbWindowFindAtPoint(beside.where, &at);
                    testsupport::ChildReport("beside in explorer", at == TheExplorer()->Window());
                    // While the dialog runs, the Explorer may take only presses on its list, where
                    // a drag can start. A press beside it has to be left to the dialog, so false
                    // is expected.
                    testsupport::ChildReport("beside taken", TheEntryServices().DragSourceWindowEvent(beside));
                    // T's "Name" is an alpha field and "Ref" is a long. The drop is made in the
                    // next step, and the entry must then read as it did before.
                    press("Name");
                } },
            { [] { return ExplorerFieldDragActive(); }, [=] { release(); } },
            { [] { return !ExplorerFieldDragActive(); },
                [=] {
                    testsupport::ChildReport("refused", endName());
                    // The second drag begins only after the refused one has been reported, as both
                    // end on the same entry.
                    press("Other");
                } },
            { [] { return ExplorerFieldDragActive(); }, [=] { release(); } },
            { [] { return !ExplorerFieldDragActive(); }, [] {} },
            { [] { return true; }, [] {} },
            { [] { return true; },
                [=] {
                    // Reported two waits after the drop, to give the dialog time to take the new
                    // field and to draw.
                    testsupport::ChildReport("taken", endName());
                    // What the entry being edited shows.
                    Handle edited = CopyCurrentObjectText(dialog()->context);
                    testsupport::ChildReport("editor", edited ? std::string(*edited, size_t(TbHandleGetSize(edited))) : std::string());
                    if (edited)
                        TbHandleDispose(edited);
                    // The choice pop-up's second row: U's "Other" once it lists U's fields.
                    TbMenuPopUpScriptItem(2);
                    const TbPoint choice = objectPoint("pChoice");
                    testsupport::InjectMotion(choice.h, choice.v);
                    testsupport::InjectClick(choice.h, choice.v);
                } },
            { [] { return true; }, [] {} },
            { [=] { return true; },
                [=] {
                    const TbPoint ok = objectPoint("oClose");
                    testsupport::InjectMotion(ok.h, ok.v);
                    testsupport::InjectClick(ok.h, ok.v);
                } },
            { [] { return !RelationDialogOpen(); }, [] { PostQuitRequest(); } },
        };
        RunTheSteps();
        // The switch is put back in the same process that set it, after the program has ended.
        RunFormDialogsOnHeadlessScreen(false);
    });
    ASSERT_EQ(out.Int("steps"), 16);
    EXPECT_EQ(out.Text("shown"), "[T]F");
    EXPECT_FALSE(out.Bool("opened"));
    EXPECT_TRUE(out.Bool("beside in explorer"));
    EXPECT_FALSE(out.Bool("beside taken"));
    EXPECT_TRUE(out.Bool("selection kept")) << "opening a table's line neither selected it nor brought its window forward";
    EXPECT_EQ(out.Text("refused"), "[T]F") << "an alpha field is no destination of a long one";
    EXPECT_EQ(out.Text("taken"), "[U]Other");
    EXPECT_EQ(out.Text("editor"), "[U]Other") << "the entry being edited shows the dropped field";

    steprun::gNext = 0;
    gSteps.clear();
    // The hook for the steps and the quitting rule were changed at the top of the test. Both go
    // back to what the fixture starts with, since the process below runs without any steps.
    eventWait = nullptr;
    quitAfterMain = true;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("related", int64_t(RelatedTable(2, 1) * 100 + RelatedField(2, 1)));
            const uint8_t* d = FieldDescriptorAt(TableEntryOf(2)->fieldArray, 1);
            testsupport::ChildReport("choice", int64_t(storedbytes::Get<int16_t>(d + kFdRelationDisplayField)));
            // The mark of being a relation's target moves with the relation: it must be gone from
            // T's "F" and be found on U's "Other", field 2.
            testsupport::ChildReport("old target", int64_t(FlagsOf(1, 1) & kRelationIsTarget));
            testsupport::ChildReport("new target", int64_t(FlagsOf(2, 2) & kRelationIsTarget));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("related"), 202) << "U's Ref now points at U's Other";
    EXPECT_EQ(next.Int("choice"), 2) << "the pop-up listed U's fields after the drop: its second is U's Other";
    EXPECT_EQ(next.Int("old target"), 0);
    EXPECT_NE(next.Int("new target"), 0);
}

// In the open relation dialog "Auto One to Many" decides at once whether an integrity
// rule may be chosen: cleared, a click on a rule does nothing while the dialog stays
// up; checked again, the rules answer clicks, and OK stores the one chosen.
TEST_F(StructureWindowProgramTest, AutoOneToManyDecidesAtOnceWhetherAnIntegrityRuleMayBeChosen)
{
    // The three controls work on each other, so the test goes through them in one open dialog:
    // choose a rule, clear the box, try another rule, check the box and choose again.
    MakeTwoTables();
    AllowIntegrity();
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        RunFormDialogsOnHeadlessScreen(true);
        const auto dialog = RelationDialog;
        // Clicks an object of the open dialog half way down and 8 pixels in from its left edge, so
        // the point does not depend on the object's width.
        auto click = [dialog](const char* object) {
            TbRect r {};
            GetDialogObjectRect(dialog(), object, &r);
            const TbPoint at = Global(dialog()->context->GetToolboxWindow(),
                                      TbPoint { int16_t((r.top + r.bottom) / 2), int16_t(r.left + 8) });
            testsupport::InjectMotion(at.h, at.v);
            testsupport::InjectClick(at.h, at.v);
        };
        // A value of the open dialog, or -1 when there is none. The conditions below wait for 0 or
        // 1, so a dialog that has closed does not make one of them come true.
        auto value = [dialog](const char* variable) { return dialog() ? GetDialogLong(dialog(), variable) : -1; };
        gSteps = {
            { [] { return BarShown(1501); }, [] { menuclicks::ChooseMenuItem(1501, 2); } },
            { [] { return StructureWindow() != nullptr && TheStructureView().vBar != nullptr; },
                [] {
                    const RelationPathPoints path = StructureRelationPath(2, 1);
                    TbMenuPopUpScriptItem(1);
                    ControlClick(Global(StructureWindow(), TbPoint { int16_t((path.b.v + path.c.v) / 2), path.b.h }));
                } },
            { [=] { return dialog() != nullptr; }, [=] { click("rReject"); } },
            { [=] { return value("xrejectdel") == 1; },
                [=] {
                    // The rule to reject a deletion was taken, which shows that rules can be
                    // chosen at the start. It is also the value that the refused click must leave
                    // alone.
                    testsupport::ChildReport("chosen", true);
                    click("cBack");
                } },
            // The box checked again after the click: the click is served first.
            { [=] { return value("autoretour") == 0; },
                [=] {
                    // Two clicks are sent while the box is clear: one on another rule and one that
                    // checks the box again. They are served in order, so once the box is seen
                    // checked the first click has been dealt with, and no waiting for nothing is
                    // needed.
                    click("rNone");
                    click("cBack");
                } },
            { [=] { return value("autoretour") == 1; },
                [=] {
                    // Joins both rules in one number. The old rule kept gives 0 * 10 + 1 = 1; had
                    // the click on "rNone" been taken, it would be 10.
                    testsupport::ChildReport("refused", int64_t(value("xnointegre") * 10 + value("xrejectdel")));
                    click("rFollow");
                } },
            { [=] { return value("xfollowdel") == 1; }, [=] { click("oClose"); } },
            { [] { return !RelationDialogOpen(); },
                [] {
                    // The mask also holds the flag of the rule chosen first. The value below is
                    // without it, so the test shows that the last choice has replaced the first
                    // and was not added to it.
                    testsupport::ChildReport("stored", int64_t(FlagsOf(2, 1) & (kRelationOneToMany | kRelationIntegrity
                                                                                 | kRelationRejectDeletion)));
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
        RunFormDialogsOnHeadlessScreen(false);
    });
    ASSERT_EQ(out.Int("steps"), 8);
    EXPECT_TRUE(out.Bool("chosen")) << "a rule may be chosen while the relation loads one to many";
    EXPECT_EQ(out.Int("refused"), 1) << "without loading one to many the rule stays as it was";
    EXPECT_EQ(out.Int("stored"), int64_t(kRelationOneToMany | kRelationIntegrity)) << "related records follow";
}

// A subtable's box moves by its title and is resized by the band below it, as a
// table's does; the next process finds both in the subtable's field list.
TEST_F(StructureWindowProgramTest, ASubtablesBoxIsMovedAndResizedAndKept)
{
    // Made with the extra fields, so that T's fourth field is the subtable "Lines" with one field
    // of its own.
    MakeTwoTables(true);
    // Reads the box from the stored structure and not from the view. The subtable's field list is
    // found through the 32-bit handle kept in the field's descriptor, and its rectangle lies 14
    // bytes in, as in a table's. Without a subtable the rectangle stays empty.
    auto subRect = [] {
        const uint8_t* d = FieldDescriptorAt(TableEntryOf(1)->fieldArray, 4);
        Handle sub = d ? TbHandleFrom32(storedbytes::Get<uint32_t>(d + kFdSubtable)) : nullptr;
        TbRect r {};
        if (sub)
            std::memcpy(&r, *sub + 14, sizeof r);
        return r;
    };
    testsupport::ChildOutcome out = RunWithSteps([&] {
        auto local = [](TbPoint p) { return Global(StructureWindow(), p); };
        // The box as it was before each gesture. It is written in one step and compared in the
        // next, so both share it.
        auto before = std::make_shared<TbRect>();
        gSteps = {
            { [] { return BarShown(1501); }, [] { menuclicks::ChooseMenuItem(1501, 2); } },
            { [] { return StructureWindow() != nullptr && !TheStructureView().subtables.empty(); },
                [&] {
                    // Out of T's way first, where the view shows it whole, showing no row.
                    StructureViewState& v = TheStructureView();
                    // Top 80, left 100, bottom 90, right 200: a box only 10 pixels high, too low
                    // to show its one field. The resize later on then has a row to bring into
                    // view.
                    const TbRect there { 80, 100, 90, 200 };
                    std::memcpy(*v.subtables[0].array + 14, &there, sizeof there);
                    // The view keeps boxes of its own, made from the stored rectangles. They have
                    // to be laid out again after the bytes were changed, and only then is the
                    // starting position read.
                    LayoutAllTables();
                    *before = v.subtables[0].box.rect;
                    testsupport::ChildReport("before", int64_t(before->left));
                    const TbRect title = FieldRowRect(v.subtables[0].box, v.metrics, 0, v.scrollH, v.scrollV);
                    const TbPoint from = local(TbPoint { int16_t(title.top + 3), int16_t(title.left + 20) });
                    // 30 pixels down and 40 to the right. The two differ so that an exchange of
                    // the directions would show in the reports.
                    DragTo(from, TbPoint { int16_t(from.v + 30), int16_t(from.h + 40) });
                } },
            { [&] { return TheStructureView().subtables[0].box.rect.left != before->left; },
                [&] {
                    StructureViewState& v = TheStructureView();
                    testsupport::ChildReport("moved h", int64_t(v.subtables[0].box.rect.left - before->left));
                    testsupport::ChildReport("moved v", int64_t(v.subtables[0].box.rect.top - before->top));
                    *before = v.subtables[0].box.rect;
                    TbRect r = v.subtables[0].box.rect;
                    // The box is kept in the canvas's coordinates. The scroll is taken off to get
                    // the place in the window where it is drawn, since the mouse has to go there.
                    TbRectOffset(&r, int16_t(-v.scrollH), int16_t(-v.scrollV));
                    const TbPoint from = local(TbPoint { int16_t(r.bottom + 1), int16_t(r.right - 3) });
                    // The grip under the box is pulled down by 50 and not sideways, so only the
                    // height changes. The bottom edge need not follow by the full 50, which is why
                    // the check asks for more than 10.
                    DragTo(from, TbPoint { int16_t(from.v + 50), from.h });
                } },
            { [&] { return TheStructureView().subtables[0].box.rect.bottom > before->bottom; },
                [&] {
                    const TbRect r = TheStructureView().subtables[0].box.rect;
                    testsupport::ChildReport("top", int64_t(r.top));
                    testsupport::ChildReport("left", int64_t(r.left));
                    testsupport::ChildReport("height", int64_t(r.bottom - r.top));
                    testsupport::ChildReport("grown", int64_t(r.bottom - before->bottom));
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
    });
    ASSERT_EQ(out.Int("steps"), 4);
    EXPECT_EQ(out.Int("moved h"), 40);
    EXPECT_EQ(out.Int("moved v"), 30);
    EXPECT_GT(out.Int("grown"), 10) << "the band dragged 50 pixels down shows the row";

    steprun::gNext = 0;
    gSteps.clear();
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            // The three numbers are compared with those of the first process and not with
            // constants, so the test stays true when the height of a row changes.
            const TbRect r = subRect();
            testsupport::ChildReport("top", int64_t(r.top));
            testsupport::ChildReport("left", int64_t(r.left));
            testsupport::ChildReport("height", int64_t(r.bottom - r.top));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("top"), out.Int("top"));
    EXPECT_EQ(next.Int("left"), out.Int("left"));
    EXPECT_EQ(next.Int("height"), out.Int("height"));
}

// The window's scroll bars, its keys and its context menus the way a designer uses
// them; what they change is in the structure the next process opens.
TEST_F(StructureWindowProgramTest, BarsKeysAndContextMenusChangeTheStructure)
{
    // One long run for everything that is not a drag: scroll bars, keys, cursors, menus and what
    // happens at the close. Later steps build on the selection and the tables left by earlier
    // ones, so the order cannot be changed freely.
    MakeTwoTables();
    const std::string resources = (home.path() / "Base.7QR").string();
    testsupport::ChildOutcome out = RunWithSteps([&] {
        auto local = [](TbPoint p) { return Global(StructureWindow(), p); };
        // The file's bytes from before the first change, kept for the step after it to compare
        // with.
        auto fileBefore = std::make_shared<std::vector<char>>();
        gSteps = {
            { [] { return BarShown(1501); },
                [] { testsupport::ChildReport("structure item", menuclicks::ChooseMenuItem(1501, 2)); } },
            { [] { return StructureWindow() != nullptr && TheStructureView().vBar != nullptr; }, [] {} },
            { [] { return true; },
                [&] {
                    StructureViewState& v = TheStructureView();
                    TbWindow* w = StructureWindow();
                    // The range of the bar and its distance from the window's right edge are taken
                    // first, while nothing has been scrolled.
                    testsupport::ChildReport("bar max", int64_t(TbControlGetMaximum(v.vBar)));
                    testsupport::ChildReport("bar at edge", int64_t(w->port.portRect.right - v.vBar->rect.right));
                    // The vertical bar's lower arrow: one step of 16 pixels.
                    const TbPoint arrow = PartPoint(v.vBar, kTbPartDownArrow);
                    testsupport::ChildReport("arrow found", arrow.h >= 0);
                    const TbPoint at = local(arrow);
                    testsupport::InjectClick(at.h, at.v);
                } },
            { [] { return TheStructureView().scrollV != 0; },
                [&] {
                    StructureViewState& v = TheStructureView();
                    // The view's scroll and the bar's value must move together: one click on the
                    // arrow makes both 16.
                    testsupport::ChildReport("arrow scroll", int64_t(v.scrollV));
                    testsupport::ChildReport("bar value", int64_t(TbControlGetValue(v.vBar)));
                    // The opposite arrow brings the view back to 0. The clicks that follow use row
                    // positions, and this puts them where they were at the start.
                    const TbPoint at = local(PartPoint(v.vBar, kTbPartUpArrow));
                    testsupport::InjectClick(at.h, at.v);
                } },
            { [] { return TheStructureView().scrollV == 0; },
                [&] {
                    const TbRect title = StructureFieldRowRect(1, 0);
                    const TbPoint at = local(TbPoint { int16_t(title.top + 3), int16_t(title.left + 20) });
                    // Selects T, which both the moving frame and the End and Home keys in the next
                    // steps need.
                    testsupport::InjectClick(at.h, at.v);
                } },
            // The selected table's frame moves on: the next of the eight patterns while idle.
            { [] { return TheStructureView().kind == StructureSelection::Table && TheStructureView().phase != 0; },
                [] { Key(SDLK_END); } },
            { [] { return TheStructureView().field == 2; },
                [] {
                    // The last field is shown: T's box has one row.
                    testsupport::ChildReport("end first", int64_t(TheStructureView().boxes[0].first));
                    Key(SDLK_HOME);
                } },
            { [] { return TheStructureView().field == 1; },
                [&] {
                    StructureViewState& v = TheStructureView();
                    testsupport::ChildReport("home first", int64_t(v.boxes[0].first));
                    // The cursors over a size handle, a relation and the ground.
                    const TbRect box = TableBoxRect(1);
                    // StructureCursorAt takes a point of the window. Three kinds of places are
                    // asked: just under a box, on the relation's line and on empty ground.
                    testsupport::ChildReport("handle cursor",
                                             int64_t(StructureCursorAt(TbPoint { int16_t(box.bottom + 1), int16_t(box.left + 5) })));
                    const RelationPathPoints path = StructureRelationPath(2, 1);
                    const TbPoint onLine { int16_t((path.b.v + path.c.v) / 2), path.b.h };
                    testsupport::ChildReport("line cursor", int64_t(StructureCursorAt(onLine)));
                    testsupport::ChildReport("ground cursor", int64_t(StructureCursorAt(TbPoint { 170, 180 })));
                    // The menus while the window is in front.
                    UpdateStructureMenus();
                    // The enabled items are read after the menus were brought up to date for this
                    // window, as their state depends on what is in front.
                    testsupport::ChildReport("print on", TbMenuItemIsEnabled(StandardMenu(1400), 9));
                    testsupport::ChildReport("save off", !TbMenuItemIsEnabled(StandardMenu(1400), 5));
                    // T's "F" made invisible from the field menu.
                    *fileBefore = FileBytes(resources);
                    const TbRect row = StructureFieldRowRect(1, 1);
                    // The fourth item of the field's menu. The file was read just before, so the
                    // next step can tell that the change was written at once and not only when the
                    // program ends.
                    TbMenuPopUpScriptItem(4);
                    ControlClick(local(TbPoint { int16_t(row.top + 3), int16_t(row.left + 3) }));
                } },
            { [] { return (FlagsOf(1, 1) & kFieldFlagInvisible) != 0; },
                [&] {
                    // Compared while the program is still running, which shows that a change made
                    // from a menu does not wait for the window's close.
                    testsupport::ChildReport("invisible written", FileBytes(resources) != *fileBefore);
                    // The relation menu on U's line: automatic one-to-many.
                    const RelationPathPoints path = StructureRelationPath(2, 1);
                    // The menus differ by what is clicked, so the same item number means something
                    // else here: the fourth one on the line switches the relation's automatic
                    // loading.
                    TbMenuPopUpScriptItem(4);
                    ControlClick(local(TbPoint { int16_t((path.b.v + path.c.v) / 2), path.b.h }));
                } },
            { [] { return (FlagsOf(2, 1) & 0x0020) != 0; },
                [&] {
                    testsupport::ChildReport("selected relation", int64_t(TheStructureView().kind));
                    // The background menu's new table, named in "GetTableName".
                    // A name taken ("t" is T's) is told and the dialog comes back.
                    DialogScript().Push(DialogScriptStep::Form("GetTableName", { { "Ent0", "t" } }));
                    DialogScript().Push(DialogScriptStep::Form("attention", {}));
                    DialogScript().Push(DialogScriptStep::Form("GetTableName", { { "Ent0", "  Orders  " } }));
                    TbMenuPopUpScriptItem(3);
                    ControlClick(local(TbPoint { 170, 180 }));
                } },
            { [] { return TableEntries().size() == 3; },
                [&] {
                    // The name dialog as it was shown: its title and the name it proposed.
                    int64_t asked = 0;
                    std::string told;
                    for (const DialogVariables& round : DialogScript().FormRounds()) {
                        // A round with "tEnt0" is one of the name dialog's. The first raises asked
                        // to 1 and gives the title and the proposed name, the alert after it is
                        // caught by the other branch while asked is still 1, and the second raises
                        // asked to 2.
                        if (round.count("tEnt0") && asked++ == 0) {
                            testsupport::ChildReport("title", round.at("tEnt0"));
                            testsupport::ChildReport("proposed", round.at("Ent0"));
                        } else if (asked == 1 && round.count("mess0")) {
                            told = round.at("mess0");
                        }
                    }
                    testsupport::ChildReport("asked", asked);
                    testsupport::ChildReport("told", told);
                    // The table just made is selected in the window, so its number, 3, is found as
                    // the view's current table.
                    testsupport::ChildReport("new selected", int64_t(TheStructureView().table));
                    // U's relation selected again and deleted with the Delete key.
                    const RelationPathPoints path = StructureRelationPath(2, 1);
                    // Making the table moved the selection, so the relation's line has to be
                    // clicked again before the Delete key can act on it.
                    const TbPoint at = local(TbPoint { int16_t((path.b.v + path.c.v) / 2), path.b.h });
                    testsupport::InjectClick(at.h, at.v);
                } },
            { [] { return TheStructureView().kind == StructureSelection::Relation; }, [] { Key(SDLK_DELETE); } },
            { [] { return RelatedTable(2, 1) == 0; },
                [&] {
                    // With the relation gone there is nothing left for the selection to stand on,
                    // so it must be empty and not still point at U's field.
                    testsupport::ChildReport("deleted", TheStructureView().kind == StructureSelection::Nothing);
                    // U made invisible from the table menu on its title.
                    const TbRect uTitle = StructureFieldRowRect(2, 0);
                    // The seventh item of the table's menu, opened by a Control click on the title
                    // row.
                    TbMenuPopUpScriptItem(7);
                    ControlClick(local(TbPoint { int16_t(uTitle.top + 3), int16_t(uTitle.left + 20) }));
                } },
            { [] { return TableInvisible(2); },
                [] {
                    // A relation that loads automatically one to many but has no index:
                    // the window's close gives the field one.
                    DrawRelationBetween(1, 1, 2, 1);
                    // The descriptor is changed directly to reach a state the window is expected
                    // to mend: the index flag is taken out and the loading flag put in, both in
                    // one write.
                    ChangeStructureField(1, 1, [](uint8_t* d) {
                        const uint16_t f = storedbytes::Get<uint16_t>(d + kFdFlags);
                        storedbytes::Put<uint16_t>(d + kFdFlags, uint16_t((f & ~kFieldFlagIndexed) | 0x0020));
                    });
                    // Confirms the starting point. If the field had an index already, finding one
                    // in the next process would prove nothing.
                    testsupport::ChildReport("unindexed", (FlagsOf(1, 1) & kFieldFlagIndexed) == 0);
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
    });
    // One for each of the fourteen pairs. In a script this long it is the first number to look at
    // when other checks fail.
    EXPECT_EQ(out.Int("steps"), 14);
    EXPECT_TRUE(out.Bool("structure item"));
    EXPECT_EQ(out.Int("bar max"), 5000);
    EXPECT_EQ(out.Int("bar at edge"), -1) << "the bar overlaps the window's right edge";
    EXPECT_TRUE(out.Bool("arrow found"));
    EXPECT_EQ(out.Int("arrow scroll"), 16);
    EXPECT_EQ(out.Int("bar value"), 16);
    EXPECT_EQ(out.Int("end first"), 1) << "End shows the last field";
    EXPECT_EQ(out.Int("home first"), 0) << "Home shows the first field";
    EXPECT_EQ(out.Int("handle cursor"), 351);
    EXPECT_EQ(out.Int("line cursor"), 600);
    EXPECT_EQ(out.Int("ground cursor"), 0);
    EXPECT_TRUE(out.Bool("print on"));
    EXPECT_TRUE(out.Bool("save off"));
    EXPECT_TRUE(out.Bool("invisible written"));
    EXPECT_EQ(out.Int("selected relation"), int64_t(StructureSelection::Relation));
    EXPECT_EQ(out.Text("title"), "Table name:");
    EXPECT_EQ(out.Text("proposed"), "Table3");
    EXPECT_EQ(out.Int("new selected"), 3);
    EXPECT_TRUE(out.Bool("deleted"));
    EXPECT_TRUE(out.Bool("unindexed"));
    EXPECT_EQ(out.Int("asked"), 2) << "a refused name keeps the dialog open";
    EXPECT_EQ(out.Text("told"), "Another table already has this name.");
    EXPECT_EQ(out.Int("code"), 0);

    // The next process: the invisible field, the new table's trimmed name, the relation
    // gone with its automatic loading.
    steprun::gNext = 0;
    gSteps.clear();
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("tables", int64_t(TableEntries().size()));
            Str255 name = { 0 };
            gInterpreterServices.TableName(3, name);
            testsupport::ChildReport("name", std::string(reinterpret_cast<const char*>(name + 1), name[0]));
            testsupport::ChildReport("invisible", (FlagsOf(1, 1) & kFieldFlagInvisible) != 0);
            // The field next to the changed one is looked at as well, to show that the menu
            // changed "F" alone. The same is done below with the other table.
            testsupport::ChildReport("other visible", (FlagsOf(1, 2) & kFieldFlagInvisible) == 0);
            testsupport::ChildReport("related", int64_t(RelatedTable(2, 1)));
            testsupport::ChildReport("loading", int64_t(FlagsOf(2, 1) & 0x0060));
            // Joins the related table and the index in one number: table 2 and an index found give
            // 2 * 100 + 1 = 201, and without the index it would be 200.
            testsupport::ChildReport("finished", int64_t(RelatedTable(1, 1) * 100 + ((FlagsOf(1, 1) & kFieldFlagIndexed) ? 1 : 0)));
            testsupport::ChildReport("table invisible", TableInvisible(2));
            testsupport::ChildReport("other table", TableInvisible(1));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("tables"), 3);
    EXPECT_EQ(next.Text("name"), "Orders");
    EXPECT_TRUE(next.Bool("invisible"));
    EXPECT_TRUE(next.Bool("other visible"));
    EXPECT_EQ(next.Int("related"), 0);
    EXPECT_EQ(next.Int("loading"), 0);
    EXPECT_EQ(next.Int("finished"), 201) << "T's F, related to U, indexed at the window's close";
    EXPECT_TRUE(next.Bool("table invisible"));
    EXPECT_FALSE(next.Bool("other table"));
}

// The printed listing's columns where its text runs right to left: each field's name
// ends 4 points inside the band's right edge (it starts 4 points inside its left edge
// otherwise) and its type stands to the name's left. Positions read back from the PDF.
TEST_F(StructureWindowProgramTest, TheListingIsMirroredWhenTextRunsRightToLeft)
{
    // The same structure is printed twice, left to right and right to left, and the places of two
    // words are compared. Distances are measured between the two listings, so the page's margins
    // need not be known.
    MakeTwoTables();
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    // The left and right edge of a word on the page. A pair of -1 means that no such word was
    // found.
    struct Box {
        double left = -1, right = -1;
    };
    // Runs pdftotext on a single page and gathers the box of each word it prints, keyed by the
    // word's text.
    auto words = [](const std::string& pdf, int page) {
        std::string out;
        // An expectation and not an assert, because an assert returns without a value and cannot
        // stand in a function that gives a map back.
        EXPECT_EQ(testsupport::RunProgram({ "pdftotext", "-bbox", "-f", std::to_string(page), "-l",
                                            std::to_string(page), pdf, "-" },
                                          &out),
                  0);
        std::map<std::string, Box> boxes;
        const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
        // emplace leaves an entry that is there already, so a word that occurs more than once
        // keeps the box of its first appearance on the page.
        for (auto it = std::sregex_iterator(out.begin(), out.end(), word); it != std::sregex_iterator(); ++it)
            boxes.emplace((*it)[3], Box { std::stod((*it)[1]), std::stod((*it)[2]) });
        return boxes;
    };
    std::map<bool, std::map<std::string, Box>> listing;
    for (const bool rtl : { false, true }) {
        const std::string pdf = (home.path() / (rtl ? "rtl.pdf" : "ltr.pdf")).string();
        // Both passes run their steps from the start; without the reset the second would begin
        // behind the end of the list.
        steprun::gNext = 0;
        testsupport::ChildOutcome out = testsupport::RunInChild([&] {
            gSteps = {
                { [] { return BarShown(1501); }, [] { menuclicks::ChooseMenuItem(1501, 2); } },
                { [] { return StructureWindow() != nullptr; },
                    [&] {
                        // Switched inside the child process, so the direction ends with it and the
                        // other pass is not affected.
                        SetSystemRightToLeft(rtl);
                        // The destination and the answer to the print dialog have to be in place
                        // before the command, which prints before it returns.
                        TbPrintDestinationSet(2, pdf);
                        DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "0" } }));
                        // A menu command is one number with the menu's id in the upper 16 bits and
                        // the item in the lower ones: here item 9 of menu 1400.
                        RunMenuCommand((int32_t(1400) << 16) | 9);
                        PostQuitRequest();
                    } },
            };
            RunTheSteps();
        });
        EXPECT_EQ(out.Int("steps"), 2) << rtl;
        EXPECT_EQ(out.Int("code"), 0) << rtl;
        ASSERT_TRUE(std::filesystem::exists(pdf)) << rtl;
        // The listing is printed after the pages of the diagram, so the number of pages is also
        // the number of its page here.
        listing[rtl] = words(pdf, std::stoi(printtest::PdfInfo(pdf)["Pages"]));
        // Stops before the words are used. Reading a missing word from the map would make an entry
        // of -1 and -1 and lead to a comparison of nothing.
        ASSERT_EQ(listing[rtl].count("Name"), 1u) << rtl;
        ASSERT_EQ(listing[rtl].count("String"), 1u) << rtl;
    }
    const Box ltrName = listing[false]["Name"], rtlName = listing[true]["Name"];
    EXPECT_NEAR(listing[false]["String"].left - ltrName.left, 320, 2) << "the type's column";
    // Left to right, the name starts 4 points inside the band's left edge; right to left, it ends
    // 4 points inside the right one. A distance of 542 between the two therefore stands for a band
    // of 542 + 4 + 4 = 550 points.
    EXPECT_NEAR(rtlName.right - ltrName.left, 542, 3) << "the name ends where the band's right edge less 4 is";
    EXPECT_LT(listing[true]["String"].right, rtlName.left) << "the type left of the name";
    // Puts back the hook, the quitting rule and the steps that the test changed for its own runs.
    steprun::gNext = 0;
    gSteps.clear();
    eventWait = nullptr;
    quitAfterMain = true;
}

// A picture pasted in the window becomes the structure's background, drawn under the
// boxes and kept for the next run; File > Print prints the diagram page by page, each
// page under its header.
TEST_F(StructureWindowProgramTest, PastedBackgroundAndPrintedPages)
{
    // Two things that use the whole canvas are tested in one run: the background picture and the
    // printed diagram. The screen is read before U's box is moved away for the printing.
    MakeTwoTables();
    const std::string png = std::getenv("STRUCTURE_PNG") ? std::getenv("STRUCTURE_PNG") : (home.path() / "background.png").string();
    const std::string pdf = (home.path() / "structure.pdf").string();
    picttest::Pict pict(12, 12);
    // 144 is 12 times 12, one value for each pixel of the picture. A single plain colour makes any
    // point of it good for the check.
    std::vector<uint32_t> pixels(144, 0xCC0000);
    pict.DirectBits(12, 12, pixels.data());
    const std::vector<uint8_t> picture = picttest::HostForm(pict.End());
    // The number of times the view had been drawn when the picture was pasted. The next step waits
    // for a higher one, so it does not go on with a screen drawn before.
    auto drawsAtPaste = std::make_shared<uint32_t>(0);
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            { [] { return BarShown(1501); },
                [] { testsupport::ChildReport("structure item", menuclicks::ChooseMenuItem(1501, 2)); } },
            { [] { return StructureWindow() != nullptr; },
                [&] {
                    // Nothing on the clipboard: Paste leaves the background.
                    TbScrapClear();
                    // Item 6 of menu 1500, Paste, while the clipboard is empty. It must do
                    // nothing, and the report after it shows that no background was switched on.
                    RunMenuCommand((int32_t(1500) << 16) | 6);
                    testsupport::ChildReport("empty paste", StructureBackgroundOn());
                    // From here the clipboard holds the picture, and the same command must now
                    // take it.
                    TbScrapPut(int32_t(picture.size()), "PICT"_os, picture.data());
                    RunMenuCommand((int32_t(1500) << 16) | 6);
                    *drawsAtPaste = TheStructureView().draws;
                } },
            // Drawn with the picture, then shown on the screen once the loop waits again.
            { [&] { return StructureBackgroundOn() && TheStructureView().draws > *drawsAtPaste; }, [] {} },
            { [] { return true; },
                [&] {
                    TbWindow* w = StructureWindow();
                    testsupport::ChildReport("red", int64_t(FindPaletteIndex(0xFF0000) + 256));
                    testsupport::ChildReport("green", int64_t(FindPaletteIndex(0x009900) + 256));
                    testsupport::ChildReport("blue", int64_t(FindPaletteIndex(0x0000FF) + 256));
                    testsupport::ChildReport("saved", testsupport::SaveScreenPng(png));
                    cairo_surface_t* screen = testsupport::LoadPngArgb(png);
                    // Both points are 5 pixels down. The one 5 to the right lies inside the 12
                    // pixel picture, the one 20 to the right beyond it, so the pair shows the
                    // picture and also where it ends.
                    const TbPoint in = Global(w, TbPoint { 5, 5 }), out = Global(w, TbPoint { 5, 20 });
                    testsupport::ChildReport("picture", int64_t(testsupport::PixelAt(screen, in.h, in.v) & 0xFFFFFF));
                    testsupport::ChildReport("ground", int64_t(testsupport::PixelAt(screen, out.h, out.v) & 0xFFFFFF));
                    cairo_surface_destroy(screen);
                    // U to the right: the diagram is two pages wide.
                    const TbRect far { 10, 700, 70, 800 };
                    std::memcpy(*TableEntryOf(2)->fieldArray + 14, &far, sizeof far);
                    LayoutAllTables();
                    TbPrintDestinationSet(2, pdf);
                    DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "0" } }));
                    RunMenuCommand((int32_t(1400) << 16) | 9);
                    // Read directly after the command, when the view must again be where it was
                    // before its parts were drawn for the pages.
                    testsupport::ChildReport("scroll after", int64_t(TheStructureView().scrollH));
                    testsupport::ChildReport("title", std::string(reinterpret_cast<const char*>(w->title + 1), w->title[0]));
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 4);
    EXPECT_FALSE(out.Bool("empty paste"));
    EXPECT_TRUE(out.Bool("saved"));
    EXPECT_EQ(out.Int("picture"), 0xCC0000) << "the background picture at the canvas's corner";
    EXPECT_EQ(out.Int("ground"), int64_t(Rgb(gdi::GetSysColor(gdi::COLOR_BTNFACE))));
    EXPECT_EQ(out.Int("scroll after"), 0) << "the view's position comes back after printing";
    EXPECT_EQ(out.Int("code"), 0);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // U at the right side takes a second page for the diagram, and the listing adds a third.
    EXPECT_EQ(printtest::PdfInfo(pdf)["Pages"], "3") << "two pages of the diagram, one of the listing";
    const std::string one = printtest::PdfPageText(pdf, 1), two = printtest::PdfPageText(pdf, 2);
    // The listing: a title band per table, a line per field with its type and marks.
    const std::string three = printtest::PdfPageText(pdf, 3);
    for (const char* text : { "Table: T", "Table: U", "Long integer", "String 20", "Ref", "Other" })
        EXPECT_NE(three.find(text), std::string::npos) << text << " in " << three;
    // The order in the page's text tells the order on the paper: T's title, then its field "Name",
    // and after that the title of U.
    EXPECT_LT(three.find("Table: T"), three.find("Name")) << three;
    EXPECT_LT(three.find("Name"), three.find("Table: U")) << "T's fields come before U's block: " << three;
    EXPECT_NE(three.find(out.Text("title")), std::string::npos) << "the listing's page has its header";
    EXPECT_NE(one.find(out.Text("title")), std::string::npos) << one;
    EXPECT_NE(one.find("T\n"), std::string::npos) << "T on the first page: " << one;
    // U stands on the second page only. Its field "Ref" must be missing from the first one and be
    // found on the second.
    EXPECT_EQ(one.find("Ref"), std::string::npos) << one;
    EXPECT_NE(two.find("Ref"), std::string::npos) << "U on the second page: " << two;
    EXPECT_NE(two.find(out.Text("title")), std::string::npos) << "every page has its header";

    steprun::gNext = 0;
    gSteps.clear();
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            Handle stored = nullptr;
            // The pasted picture is looked for as a resource of the structure. Its size is
            // compared with that of the picture put on the clipboard, which shows that it was
            // stored whole.
            testsupport::ChildReport("kept", GetResourceCopy("PICT"_os, 997, &stored, true) == noErr && stored);
            if (stored) {
                testsupport::ChildReport("size", int64_t(TbHandleGetSize(stored)));
                TbHandleDispose(stored);
            }
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("kept"));
    EXPECT_EQ(next.Int("size"), int64_t(picture.size()));
}

// A picture field's compression form keeps its defaults until it is accepted with
// good values (bad ones are told and the form comes back); a cancelled form changes
// nothing. A field dropped from another window on a box's field relates the two.
TEST_F(StructureWindowProgramTest, CompressionFormAndDroppedFields)
{
    // Several calls of the window are made directly here and not by clicks. The structure has T's
    // picture field "Photo" as field 3 and the subtable "Lines" as field 4.
    MakeTwoTables(true);
    const std::string resources = (home.path() / "Base.7QR").string();
    const std::string png = std::getenv("STRUCTURE_PNG") ? std::getenv("STRUCTURE_PNG") : (home.path() / "subtable.png").string();
    // The view's count of drawings at the time the subtable's box was moved. The step after it
    // waits for a later drawing before the screen is read.
    auto draws = std::make_shared<uint32_t>(0);
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            { [] { return BarShown(1501); },
                [] { testsupport::ChildReport("structure item", menuclicks::ChooseMenuItem(1501, 2)); } },
            { [] { return StructureWindow() != nullptr; },
                [&] {
                    // The subtable's box moved below T's and drawn there.
                    StructureViewState& v = TheStructureView();
                    testsupport::ChildReport("subtables", int64_t(v.subtables.size()));
                    // With no subtable there is no box to move. Leaving here keeps the step from
                    // reading an empty list.
                    if (v.subtables.empty())
                        return;
                    testsupport::ChildReport("subtable", v.subtables[0].name);
                    const TbRect below { 120, 40, 200, 140 };
                    // The new place is written into the subtable's own field list, which the
                    // view's entry refers to as array. RefreshStructureView then lets the window
                    // show it.
                    std::memcpy(*v.subtables[0].array + 14, &below, sizeof below);
                    RefreshStructureView(StructureWindow());
                    *draws = v.draws;
                } },
            { [&] { return TheStructureView().draws > *draws; }, [] {} },
            { [] { return true; },
                [&] {
                    TbWindow* w = StructureWindow();
                    const StructureViewState& v = TheStructureView();
                    testsupport::ChildReport("saved", testsupport::SaveScreenPng(png));
                    cairo_surface_t* screen = testsupport::LoadPngArgb(png);
                    auto pixel = [&](TbPoint local) {
                        const TbPoint g = Global(w, local);
                        return testsupport::PixelAt(screen, g.h, g.v) & 0xFFFFFF;
                    };
                    const TbRect box = v.subtables[0].box.rect;
                    testsupport::ChildReport("sub top", int64_t(box.top));
                    testsupport::ChildReport("sub frame", int64_t(pixel(TbPoint { int16_t((box.top + box.bottom) / 2), box.left })));
                    // A subtable's box has its rows laid out like a table's. They are worked out
                    // from the box, the row sizes and the scroll, since the functions that take a
                    // table's number do not reach it.
                    const TbRect title = FieldRowRect(v.subtables[0].box, v.metrics, 0, v.scrollH, v.scrollV);
                    testsupport::ChildReport("sub title", int64_t(pixel(TbPoint { int16_t(title.top + 1), int16_t(title.left + 1) })));
                    const TbRect subRow = FieldRowRect(v.subtables[0].box, v.metrics, 1, v.scrollH, v.scrollV);
                    // Black pixels in the first 30 columns of row 1, where "Qty" is written,
                    // counted as in the row of a table.
                    int64_t ink = 0;
                    for (int16_t h = subRow.left; h < subRow.left + 30; ++h)
                        for (int16_t y = subRow.top; y < subRow.bottom; ++y)
                            ink += pixel(TbPoint { y, h }) == 0 ? 1 : 0;
                    testsupport::ChildReport("sub row ink", ink);
                    cairo_surface_destroy(screen);

                    // Three answers in order: a quality of 2000, the alert that refuses it, and
                    // the form again with 700 and another type. The form is only left with success
                    // after the third.
                    DialogScript().Push(DialogScriptStep::Form("PictureCompression", { { "vQuality", "2000" } }));
                    DialogScript().Push(DialogScriptStep::Form("attention", {}));
                    DialogScript().Push(
                        DialogScriptStep::Form("PictureCompression", { { "vType", "png" }, { "vQuality", "700" } }));
                    testsupport::ChildReport("accepted", EditPictureCompression(1, 3));
                    int64_t rounds = 0;
                    // Alerts have no "vType" and are passed over. The first round of the form
                    // tells its defaults, and the count of them, 2, tells that it came back once.
                    for (const DialogVariables& round : DialogScript().FormRounds())
                        if (round.count("vType") && rounds++ == 0)
                            testsupport::ChildReport("shown", round.at("vType") + "/" + round.at("vCompressor") + "/" +
                                                                  round.at("vQuality") + "/" + round.at("vDepth"));
                    testsupport::ChildReport("rounds", rounds);
                    // Field 1 is a long. The call must end with false before any form is asked
                    // for, as the script has no answer left.
                    testsupport::ChildReport("not a picture", EditPictureCompression(1, 1));
                    const std::vector<char> before = FileBytes(resources);
                    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
                    // The form is called on the same picture field again and cancelled. The file
                    // was read just before, so equal bytes show that a cancelled form writes
                    // nothing.
                    testsupport::ChildReport("cancelled", EditPictureCompression(1, 3));
                    testsupport::ChildReport("unchanged", FileBytes(resources) == before);

                    // U's "Other" dropped on T's "F"; T's "Name" (alpha) refused there.
                    const TbRect row = StructureFieldRowRect(1, 1);
                    const TbPoint on { int16_t(row.top + 3), int16_t(row.left + 3) };
                    // "Name" is an alpha and cannot be related to the long "F". The refused drop
                    // comes first, so that the accepted one after it starts from a field without a
                    // relation.
                    testsupport::ChildReport("refused drop", DropFieldOnStructure(on, 1, 2, false));
                    testsupport::ChildReport("drop", DropFieldOnStructure(on, 2, 2, false));
                    testsupport::ChildReport("dropped", int64_t(RelatedTable(1, 1) * 100 + RelatedField(1, 1)));
                    // U far away, chosen from the ground menu's tables: centred and selected.
                    const TbRect far { 2000, 3000, 2060, 3100 };
                    std::memcpy(*TableEntryOf(2)->fieldArray + 14, &far, sizeof far);
                    LayoutAllTables();
                    // The second line of the submenu with the tables. The menu is opened by a
                    // direct call, with the choice scripted before it.
                    TbMenuPopUpScriptSubmenuItem(kTablesSubmenu, 2);
                    BackgroundContextMenu(TbPoint { 170, 180 });
                    testsupport::ChildReport("chosen", int64_t(TheStructureView().table));
                    const TbRect shown = TableBoxRect(2), view = StructureViewRect();
                    // All four edges must lie inside the view. The box is then shown whole, and
                    // not just scrolled in by a corner.
                    testsupport::ChildReport("centred", shown.left > view.left && shown.right < view.right &&
                                                            shown.top > view.top && shown.bottom < view.bottom);
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 4);
    EXPECT_EQ(out.Int("subtables"), 1);
    EXPECT_EQ(out.Text("subtable"), "Lines") << "a subtable's box is titled by its field";
    EXPECT_EQ(out.Int("sub top"), 120);
    EXPECT_EQ(out.Int("sub frame"), 0) << "black frame";
    EXPECT_EQ(out.Int("sub title"), int64_t(Rgb(gdi::GetSysColor(gdi::COLOR_INACTIVECAPTION))));
    EXPECT_GT(out.Int("sub row ink"), 3) << "\"Qty\" drawn in its row";
    EXPECT_TRUE(out.Bool("accepted"));
    EXPECT_EQ(out.Text("shown"), "jpeg/0/512/0") << "the defaults";
    EXPECT_EQ(out.Int("rounds"), 2) << "a quality of 2000 is refused and the form comes back";
    EXPECT_FALSE(out.Bool("not a picture"));
    EXPECT_FALSE(out.Bool("cancelled"));
    EXPECT_TRUE(out.Bool("unchanged"));
    EXPECT_FALSE(out.Bool("refused drop"));
    EXPECT_TRUE(out.Bool("drop"));
    EXPECT_EQ(out.Int("dropped"), 202) << "T's F now points at U's Other";
    EXPECT_EQ(out.Int("chosen"), 2) << "the second table by name";
    EXPECT_TRUE(out.Bool("centred"));
    EXPECT_EQ(out.Int("code"), 0);

    steprun::gNext = 0;
    gSteps.clear();
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            // Read through the same function the program uses, in a new process, so the accepted
            // values are known to have reached the file.
            const PictureCompression s = StoredPictureCompression(1, 3);
            testsupport::ChildReport("type", int64_t(s.type));
            testsupport::ChildReport("quality", int64_t(s.quality));
            testsupport::ChildReport("dropped", int64_t(RelatedTable(1, 1) * 100 + RelatedField(1, 1)));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("type"), int64_t(0x706E6720)) << "'png ' padded";
    EXPECT_EQ(next.Int("quality"), 700);
    EXPECT_EQ(next.Int("dropped"), 202);
}

} // namespace

namespace {

using namespace dbrun;
using steprun::gSteps;

// The field dialog the way a designer reaches it: a double click on a field row of the
// structure window opens it on that field (its rounds answered by the script, as a
// headless run's dialogs are); the type, an attribute and the index are changed and
// OK'd, a field is added through the table's menu, the table is renamed in the dialog
// a double click on its title opens, and the next process finds all of it with the
// records stored before keeping their values.
TEST_F(StructureWindowProgramTest, ADoubleClickedFieldsDialogChangesReachTheNextProcess)
{
    // This structure has one table only, with fields that can be entered and modified. It is made
    // without MakeTwoTables, as the test is about a field's dialog and stored records and needs no
    // relation.
    MakeStructure({ { "F", kFieldLongValue, 0, uint16_t(kFieldFlagEnterable | kFieldFlagModifiable) },
                    { "Name", kFieldAlpha, 20, uint16_t(kFieldFlagEnterable | kFieldFlagModifiable) } });
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            { [] { return BarShown(1501); },
                [] {
                    // Two records are stored before any field is changed. Their values, 7 and 9,
                    // must still be read in the next process, after the field has become a real.
                    SaveStoredLong(-1, 7);
                    SaveStoredLong(-1, 9);
                    testsupport::ChildReport("structure item", menuclicks::ChooseMenuItem(1501, 2));
                } },
            { [] { return StructureWindow() != nullptr && TheStructureView().draws > 0; },
                [] {
                    // F becomes a real, mandatory and indexed; OK closes the dialog.
                    DialogScript().Reset();
                    // The answers set the type, the mandatory mark and the index; the last
                    // argument names the button that ends the dialog.
                    DialogScript().Push(DialogScriptStep::Form(
                        "Field Properties", { { "ListType", "3" }, { "mandatory", "1" }, { "indexed", "1" } }, "oClose"));
                    const TbRect row = StructureFieldRowRect(1, 1);
                    const TbPoint at = Global(StructureWindow(), TbPoint { int16_t(row.top + 3), int16_t(row.left + 3) });
                    // Two clicks at one point, one directly after the other, make the double
                    // click. The first alone would only select the field.
                    testsupport::InjectClick(at.h, at.v);
                    testsupport::InjectClick(at.h, at.v);
                } },
            { [] { return DialogScript().Pending() == 0 && !DialogScript().FormRounds().empty(); },
                [] {
                    // The first round holds what the dialog showed when it came up and not what
                    // the script answered. That is why the type is expected as 5, although 3 was
                    // chosen.
                    const DialogVariables shown = DialogScript().FormRounds().front();
                    testsupport::ChildReport("form", DialogScript().LastFormName());
                    testsupport::ChildReport("shown", shown.at("fieldname") + "/" + shown.at("ListType"));
                    testsupport::ChildReport("type", int64_t(FieldDescriptorAt(TableEntryOf(1)->fieldArray, 1)[kFdType]));
                    // The table's menu: New Field..., a long "Count" made, the close box.
                    DialogScript().Reset();
                    // The new field is made with "apply", which leaves the dialog open for another
                    // one. The cancel that follows is what closes it.
                    DialogScript().Push(DialogScriptStep::Form(
                        "Field Properties", { { "fieldname", "Count" }, { "ListType", "5" } }, "apply"));
                    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
                    // The menu's command works on the selected table, so T is selected before the
                    // item is run.
                    SelectTable(1);
                    // The item is run directly, without opening the menu. The number of fields
                    // reported after it, 3, counts the new "Count".
                    RunStructureMenuItem(kTableMenu, 3, TbPoint { 20, 20 });
                    testsupport::ChildReport("fields", int64_t(FieldArrayCount(TableEntryOf(1)->fieldArray)));
                    // A double click on the table's title: its dialog, the table renamed.
                    DialogScript().Reset();
                    DialogScript().Push(DialogScriptStep::Form("File Properties", { { "filename", "Items" } }, "oClose"));
                    const TbRect title = StructureFieldRowRect(1, 0);
                    const TbPoint at = Global(StructureWindow(), TbPoint { int16_t(title.top + 3), int16_t(title.left + 20) });
                    testsupport::InjectClick(at.h, at.v);
                    testsupport::InjectClick(at.h, at.v);
                } },
            { [] { return DialogScript().Pending() == 0 && !DialogScript().FormRounds().empty(); },
                [] {
                    // The form's name tells that the double click on the title opened the table's
                    // dialog, and not that of a field.
                    testsupport::ChildReport("table form", DialogScript().LastFormName());
                    // The alpha field's context menu, Field Properties...: it becomes the
                    // subtable "Lines".
                    DialogScript().Reset();
                    DialogScript().Push(DialogScriptStep::Form(
                        "Field Properties", { { "fieldname", "Lines" }, { "ListType", "10" } }, "oClose"));
                    // As with the table's menu, the command acts on what is selected: T's second
                    // field, "Name".
                    SelectField(1, 2);
                    RunStructureMenuItem(kFieldMenu, 1, TbPoint { 20, 20 });
                    const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
                    // The dialog must have come up showing "Name" before the script renames it. A
                    // round that is missing is reported as "?", so the step does not fail inside
                    // the child.
                    testsupport::ChildReport("subtable shown", rounds.empty() || !rounds.front().count("fieldname")
                                                                   ? std::string("?")
                                                                   : rounds.front().at("fieldname"));
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 4);
    EXPECT_TRUE(out.Bool("structure item"));
    EXPECT_EQ(out.Text("table form"), "File Properties");
    EXPECT_EQ(out.Text("subtable shown"), "Name");
    EXPECT_EQ(out.Text("form"), "Field Properties");
    // The field's name and its row in the list of types, joined by a slash. 5 is also the row
    // chosen for the long field "Count" further up.
    EXPECT_EQ(out.Text("shown"), "F/5") << "the double-clicked field, a long integer";
    EXPECT_EQ(out.Int("type"), kFieldRealValue);
    EXPECT_EQ(out.Int("fields"), 3);
    EXPECT_EQ(out.Int("code"), 0);

    steprun::gNext = 0;
    gSteps.clear();
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            Handle fa = TableEntryOf(1)->fieldArray;
            const uint8_t* f = FieldDescriptorAt(fa, 1);
            const uint8_t* count = FieldDescriptorAt(fa, 3);
            testsupport::ChildReport("fields", int64_t(FieldArrayCount(fa)));
            Str255 name = { 0 };
            gInterpreterServices.TableName(1, name);
            testsupport::ChildReport("table", std::string(reinterpret_cast<const char*>(name + 1), name[0]));
            testsupport::ChildReport("type", int64_t(f[kFdType]));
            testsupport::ChildReport("flags", int64_t(storedbytes::Get<uint16_t>(f + kFdFlags)));
            // A descriptor begins with the name's length and letters and has the type as one byte
            // at kFdType. The two are joined as name/type for one comparison.
            testsupport::ChildReport("count", std::string(reinterpret_cast<const char*>(count + 1), count[0]) + "/"
                                                  + std::to_string(count[kFdType]));
            const uint8_t* lines = FieldDescriptorAt(fa, 2);
            // The handle of the subtable's own field list, or null when the field has none. The
            // number of its fields is reported, with -1 for a missing list, so an empty list and
            // no list stay apart.
            Handle sub = FieldArraySubtable(fa, 2);
            testsupport::ChildReport("lines", std::string(reinterpret_cast<const char*>(lines + 1), lines[0]) + "/"
                                                  + std::to_string(lines[kFdType]) + "/"
                                                  + std::to_string(sub ? FieldArrayCount(sub) : -1));
            // Records are counted from 0, so 0 and 1 are the two stored by the first process.
            // Field 1 is read as the real it has become, and field 3 as the long that was added
            // after the records were stored.
            for (int32_t r = 0; r < 2; ++r) {
                FieldValue value, added;
                if (GotoRecord(r, 1)) {
                    ConvertFieldValue(1, TableState(1).image, 1, value);
                    ConvertFieldValue(1, TableState(1).image, 3, added);
                }
                // Lets go of the record after its values have been copied out, before the next one
                // is loaded.
                UnloadRecord(1);
                testsupport::ChildReport("value " + std::to_string(r), std::to_string(value.real));
                testsupport::ChildReport("added " + std::to_string(r), int64_t(added.longValue));
            }
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("fields"), 3);
    EXPECT_EQ(next.Text("table"), "Items") << "renamed in the table's dialog";
    EXPECT_EQ(next.Int("type"), kFieldRealValue);
    EXPECT_TRUE(next.Int("flags") & kFieldFlagIndexed);
    EXPECT_TRUE(next.Int("flags") & kFieldFlagMandatoryEntry);
    EXPECT_EQ(next.Text("count"), "Count/9");
    EXPECT_EQ(next.Text("lines"), "Lines/7/0") << "the alpha field made a subtable with its own empty list";
    // The stored record was written as a long and the field is a real now, so 7.0 shows that the
    // value was converted and its bytes were not read as they stood.
    EXPECT_EQ(next.Text("value 0"), std::to_string(7.0)) << "the stored long read as the real it became";
    EXPECT_EQ(next.Text("value 1"), std::to_string(9.0));
    EXPECT_EQ(next.Int("added 0"), 0) << "the new field reads empty";
    EXPECT_EQ(next.Int("added 1"), 0);
}

} // namespace

// The structure exported from the window's background menu in the started program:
// the file a new process reads (xmllint) holds the tables and their fields; an export
// refused (a symbolic link as the file) is told and leaves the file as it was.
TEST_F(StructureWindowProgramTest, TheBackgroundMenuExportsTheStructureToXml)
{
    // The export runs twice from the same menu item: once to a new file, and once to a link that
    // points at that file.
    MakeTwoTables();
    const std::string xml = (home.path() / "Base.xml").string();
    const std::string link = (home.path() / "link.xml").string();
    testsupport::ChildOutcome out = RunWithSteps([&] {
        auto local = [](TbPoint p) { return Global(StructureWindow(), p); };
        gSteps = {
            { [] { return BarShown(1501); },
                [] { testsupport::ChildReport("structure item", menuclicks::ChooseMenuItem(1501, 2)); } },
            { [] { return StructureWindow() != nullptr; },
                [&] {
                    // The answer to the file dialog is given before the menu is opened, since the
                    // dialog comes up while the click is served.
                    DialogScript().Push(DialogScriptStep::Save(xml));
                    TbMenuPopUpScriptItem(6);
                    ControlClick(local(TbPoint { 170, 180 }));
                } },
            { [&] { return std::filesystem::exists(xml); },
                [&] {
                    testsupport::ChildReport("proposed", DialogScript().LastFileRequest().proposedName);
                    // The link leads to the file just exported. If the export wrote through it the
                    // first file would be changed, and if it replaced it the link would be gone;
                    // the checks below look at both.
                    std::filesystem::create_symlink(xml, link);
                    DialogScript().Push(DialogScriptStep::Save(link));
                    // The alert needs an answer of its own, after that of the file dialog. The
                    // next step waits until no answer is pending, which means that both dialogs
                    // have been shown.
                    DialogScript().Push(DialogScriptStep::Form("attention", {}));
                    TbMenuPopUpScriptItem(6);
                    ControlClick(local(TbPoint { 170, 180 }));
                } },
            { [] { return DialogScript().Pending() == 0; },
                [] {
                    testsupport::ChildReport("told", DialogScript().LastFormVariables().count("Mess0") ||
                                                         DialogScript().LastFormName() == "attention");
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 4);
    EXPECT_EQ(out.Int("code"), 0);
    EXPECT_EQ(out.Text("proposed"), "Base.7QB.xml");
    EXPECT_TRUE(out.Bool("told"));
    // is_symlink looks at the link itself and does not follow it, so it still tells a link from a
    // file that took its place.
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link was not replaced";
    std::string tables, fields, relations;
    // The file is read by a program of its own, which also shows that it is well-formed XML:
    // xmllint would fail on anything else, and its exit code must be 0.
    ASSERT_EQ(testsupport::RunProgram({ "xmllint", "--xpath", "//table/@name", xml }, &tables), 0);
    // One attribute a line or all on one, as xmllint's version writes them.
    auto words = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        return text;
    };
    EXPECT_EQ(words(tables), " name=\"T\" name=\"U\"");
    ASSERT_EQ(testsupport::RunProgram({ "xmllint", "--xpath", "//table[@name='U']/field/@name", xml }, &fields), 0);
    EXPECT_EQ(words(fields), " name=\"Ref\" name=\"Other\"");
    ASSERT_EQ(testsupport::RunProgram({ "xmllint", "--xpath", "count(//relation)", xml }, &relations), 0);
    // One relation counts as two elements, one at each of its ends.
    EXPECT_EQ(relations, "2\n") << "U's Ref to T's F, written both ways";
}

namespace {

// Copies the bytes into a new handle, the form in which resources are added. Each handle made here
// is handed on to PseudoAddResource, and the test does not dispose of it.
Handle BytesHandle(const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// A menu bar record: a word, then its name.
std::vector<uint8_t> MenuBar(const std::string& name)
{
    // The two bytes of the word, the name's length, the name and then 8 zero bytes. "Main" gives a
    // record of 3 + 4 + 8 = 15 bytes.
    std::vector<uint8_t> b = { 0, 1, uint8_t(name.size()) };
    b.insert(b.end(), name.begin(), name.end());
    b.resize(b.size() + 8, 0);
    return b;
}

// One entry of the list of methods. The list is made by putting such entries one after the other
// without a head, so each must have the same length of 44 bytes.
std::vector<uint8_t> MethodRecord(const std::string& name, int16_t code, uint16_t attributes)
{
    // The name starts at byte 0 with its length, the code follows at byte 32 and the attributes at
    // byte 34. A name may have up to 31 letters, or it would run into the code.
    std::vector<uint8_t> r(44, 0);
    r[0] = uint8_t(name.size());
    std::memcpy(r.data() + 1, name.data(), name.size());
    std::memcpy(r.data() + 32, &code, 2);
    std::memcpy(r.data() + 34, &attributes, 2);
    return r;
}

// What the tests ask about an exported resource. It is filled only when the resource is found, so
// a missing one has no name and a size of 0.
struct ExportedResource {
    bool found = false;
    std::string name;
    int32_t size = 0;
};

// A resource of an export file, read in this process.
ExportedResource ReadExported(const std::string& path, ResType type, int16_t id)
{
    ExportedResource r;
    // A file that cannot be opened gives the same result as one without the resource: found stays
    // false. The callers that expect something present check its name or size.
    const int16_t ref = PseudoOpenResFileByPath(path.c_str());
    if (ref <= 0)
        return r;
    // PseudoGet1Resource looks in the current file only, so the export file is made current first.
    // The structure that is open in the same process holds resources of the same types, and they
    // must not be taken for exported ones.
    PseudoUseResFile(ref);
    if (Handle h = PseudoGet1Resource(type, id)) {
        r.found = true;
        r.size = TbHandleGetSize(h);
        Str255 name = { 0 };
        // The name is fetched by type and id. When that fails it stays empty, while found and size
        // are kept.
        if (PseudoGetResName(type, id, name) == noErr)
            r.name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    // Closed with false, as nothing was changed. The handle belongs to the file, so everything
    // needed from it is copied out before this.
    PseudoCloseResFile(ref, false);
    return r;
}

} // namespace

// Command-9 in the structure window of the started program copies the design
// resources out: the menu bars renumbered, each table's style sheet and forms from
// 27000, the methods after them with their list 'TP7Q' 9. "unused@" objects and a
// method marked 1 stay out; a table named "../x" stays inside the folder and one named
// like the structure file writes nothing. A second run replaces what the first made
// and nothing else.
TEST_F(StructureWindowProgramTest, CommandNineExportsTheDesignResourcesIntoTheirFolder)
{
    MakeTwoTables();
    {
        // The resources are added in the test's own process, in a scope of their own, and the file
        // is closed again before the program opens it.
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        // Two table names that would be trouble as file names: the first would lead out of the
        // folder, the second is the name of the structure file itself. Each starts with its
        // length, 4 and 8.
        const uint8_t up[] = { 4, '.', '.', '/', 'x' }, like[] = { 8, 'B', 'a', 's', 'e', '.', '7', 'Q', 'B' };
        int16_t table = 0;
        ASSERT_EQ(0, CreateTable(ref, up, false, true, 10, 500, &table));
        ASSERT_EQ(0, CreateTable(ref, like, false, true, 250, 500, &table));
        // "Main" is added first although its id, 5, is higher than the 2 of "Second". The export
        // must number them by their place in the file, 128 and 129, and not by their ids.
        ASSERT_EQ(noErr, PseudoAddResource(BytesHandle(MenuBar("Main")), "BA7Q"_os, 5));
        ASSERT_EQ(noErr, PseudoAddResource(BytesHandle(MenuBar("Second")), "BA7Q"_os, 2));
        ASSERT_EQ(noErr, PseudoAddResource(BytesHandle(std::vector<uint8_t>(4 + 376, 7)), "Stlx"_os, 128));
        // Table T's forms: "Entry" (3) and "unused@" (4).
        ASSERT_EQ(noErr, PseudoAddResource(BytesHandle(std::vector<uint8_t>(40, 1)), "FO7Q"_os, 3));
        ASSERT_EQ(noErr, PseudoAddResource(BytesHandle(std::vector<uint8_t>(40, 2)), "FO7Q"_os, 4));
        // The first list of forms in the file is taken as T's, as T is the first table.
        Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
        ASSERT_NE(list, nullptr);
        // Makes room for the head and two entries. All bytes are cleared after that, so nothing of
        // the old list is left between the fields written below.
        TbHandleSetSize(list, kFormListHead + 2 * kFormListEntrySize);
        std::memset(*list, 0, size_t(TbHandleGetSize(list)));
        const int16_t two = 2;
        // The list begins with the number of its entries, in two bytes.
        std::memcpy(*list, &two, 2);
        const std::pair<const char*, int16_t> forms[] = { { "Entry", 3 }, { "unused@", 4 } };
        for (int i = 0; i < 2; ++i) {
            // The handle is dereferenced here, after the size was changed, because growing a
            // handle may move its bytes. Each entry holds the name with its length in front and
            // the form's id at a fixed offset.
            uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kFormListHead + i * kFormListEntrySize;
            e[0] = uint8_t(std::strlen(forms[i].first));
            std::memcpy(e + 1, forms[i].first, e[0]);
            std::memcpy(e + kFormEntryIdOffset, &forms[i].second, 2);
        }
        ASSERT_EQ(noErr, PseudoChangedResource(list));
        std::vector<uint8_t> methods;
        // Three methods: "M1" is to be exported, "unused@" is left out by its name and "Hidden" by
        // its attribute of 1.
        for (const auto& r : { MethodRecord("M1", 10, 0), MethodRecord("unused@", 11, 0), MethodRecord("Hidden", 12, 1) })
            methods.insert(methods.end(), r.begin(), r.end());
        // The structure has a list of methods already. It is removed first, so that the one added
        // next is the only one with this type and id.
        PseudoRemoveResourceByID("TP7Q"_os, 0, true);
        ASSERT_EQ(noErr, PseudoAddResource(BytesHandle(methods), "TP7Q"_os, 0));
        // Each method has its text as a resource under the code named in its entry, so the ones
        // that stay out do so although their texts exist.
        for (int16_t code : { 10, 11, 12 })
            ASSERT_EQ(noErr, PseudoAddResource(BytesHandle(std::vector<uint8_t>(20, uint8_t(code))), "CC7Q"_os, code));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    const std::filesystem::path folder = home.path() / "Design resources";
    const std::string structure = (home.path() / "Base.7QB").string();
    // The whole structure file is remembered. One table has its name, so an export that used the
    // name as it is would write over it.
    const auto structureBytes = FileBytes(structure);
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            { [] { return BarShown(1501); },
                [] { testsupport::ChildReport("structure item", menuclicks::ChooseMenuItem(1501, 2)); } },
            { [] { return StructureWindow() != nullptr && TbWindowGetFront() == StructureWindow(); },
                [] {
                    // The answer for the message at the end of the export is set before the keys
                    // are sent, as the export runs while the key is served.
                    DialogScript().Push(DialogScriptStep::Form("attention", {}));
                    // Control stands for the Command key here. It is held around the press and
                    // release of the 9 and let go after them.
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    Key(SDLK_9);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                } },
            { [&] { return std::filesystem::exists(folder / "ProjectMethods") && DialogScript().Pending() == 0; },
                [] {
                    // Asked only when the methods' file is there and the message has been
                    // answered; the methods are written last, so the export is complete by then.
                    testsupport::ChildReport("told", DialogScript().LastFormVariables().size() > 0);
                    PostQuitRequest();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 3);
    EXPECT_EQ(out.Int("code"), 0);
    EXPECT_EQ(FileBytes(structure), structureBytes) << "the structure file is untouched";
    EXPECT_FALSE(std::filesystem::exists(home.path() / "x"));
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "x"));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    // A folder is listed in no fixed order, so the names are sorted before they are compared with
    // the sorted list below.
    std::sort(files.begin(), files.end());
    // "../x" is a file of the folder like any other.
    EXPECT_EQ(files, (std::vector<std::string> { ".._x", "MENU7Q", "ProjectMethods", "T", "U" }));

    // Read back in a new process, then exported again over what is there.
    steprun::gNext = 0;
    gSteps.clear();
    // The file of table U is the one the next process replaces with a file of its own, to see
    // whether a second export leaves it alone.
    std::filesystem::path foreign = folder / "U";
    testsupport::ChildOutcome back = RunInNewProcess(
        [&] {
            const std::string menus = (folder / "MENU7Q").string(), t = (folder / "T").string(),
                              methods = (folder / "ProjectMethods").string();
            // In structure order: 'BA7Q' 5 "Main" came first.
            testsupport::ChildReport("bar 128", ReadExported(menus, "BA7Q"_os, 128).name);
            testsupport::ChildReport("bar 129", ReadExported(menus, "BA7Q"_os, 129).name);
            testsupport::ChildReport("style", int64_t(ReadExported(t, "Stlx"_os, 27000).size));
            testsupport::ChildReport("form 27000", ReadExported(t, "FO7Q"_os, 27000).name);
            testsupport::ChildReport("form 27001", ReadExported(t, "FO7Q"_os, 27001).found);
            // The methods go on with the numbers where the forms ended: "Entry" has 27000, so "M1"
            // has 27001. Nothing may be found at 27002.
            testsupport::ChildReport("method", ReadExported(methods, "CC7Q"_os, 27001).name);
            testsupport::ChildReport("second method", ReadExported(methods, "CC7Q"_os, 27002).found);
            // The size tells how many methods are listed: one entry of 44 bytes.
            testsupport::ChildReport("list", int64_t(ReadExported(methods, "TP7Q"_os, 9).size));
            // A file of the folder that this export did not make is never replaced.
            std::filesystem::remove(foreign);
            FILE* f = std::fopen(foreign.c_str(), "wb");
            std::fputs("mine", f);
            std::fclose(f);
            DialogScript().Push(DialogScriptStep::Form("attention", {}));
            // The export is called directly this time, so that its result can be read: the files
            // written, those refused and the next free number.
            const DesignExportOutcome again = ExportDesignResources(kDesignExportBase);
            std::string written, refused;
            // The names are joined with a semicolon after each, which turns both lists into one
            // text each and also keeps their order for the check.
            for (const std::string& w : again.written)
                written += w + ";";
            for (const std::string& r : again.refused)
                refused += r + ";";
            testsupport::ChildReport("written", written);
            testsupport::ChildReport("refused", refused);
            testsupport::ChildReport("next", int64_t(again.nextNumber));
            // Numbers from 33000 do not fit: nothing is numbered past 32767, and it is told.
            DialogScript().Push(DialogScriptStep::Form("attention", {}));
            // Numbers that would start at 33000 lie above the largest a 16-bit id can hold, 32767.
            // Kept in 16 bits, 33000 would become 33000 - 65536 = -32536, and a resource of just
            // that id is looked for two lines below.
            const DesignExportOutcome high = ExportDesignResources(11);
            testsupport::ChildReport("ran out", high.numbersRanOut);
            testsupport::ChildReport("wrapped form", ReadExported(t, "FO7Q"_os, int16_t(-32536)).found);
            // The answer laid out for the message has been used, so the user was told that the
            // numbers ran out.
            testsupport::ChildReport("high told", DialogScript().Pending() == 0);
        },
        ProgramLayers());
    EXPECT_EQ(back.Text("bar 128"), "Main");
    EXPECT_EQ(back.Text("bar 129"), "Second");
    EXPECT_EQ(back.Int("style"), 4 + 376);
    EXPECT_EQ(back.Text("form 27000"), "Entry");
    EXPECT_FALSE(back.Bool("form 27001")) << "the unused@ form stays out";
    EXPECT_EQ(back.Text("method"), "M1") << "numbered after the last form text";
    EXPECT_FALSE(back.Bool("second method")) << "unused@ and the method marked 1 stay out";
    EXPECT_EQ(back.Int("list"), 44);
    EXPECT_EQ(back.Text("written"), "MENU7Q;T;.._x;ProjectMethods;");
    // U is refused because its file is not one the export made, and "Base.7QB" because of its
    // name. All other files are written again, over those of the first run.
    EXPECT_EQ(back.Text("refused"), "U;Base.7QB;");
    // 27000 went to the form and 27001 to the method, so 27002 is the next one free.
    EXPECT_EQ(back.Int("next"), 27002);
    EXPECT_TRUE(back.Bool("ran out"));
    EXPECT_TRUE(back.Bool("high told"));
    EXPECT_FALSE(back.Bool("wrapped form")) << "no number past 32767 wraps to a negative one";
    // The four letters are read back in the test's process, after both exports of the child, so
    // neither of them touched the file.
    EXPECT_EQ(FileBytes(foreign.string()), std::vector<char>({ 'm', 'i', 'n', 'e' }));
}

// File > Print of the structure when the printer cannot make its document: the user is
// told once, no page is made, and the view is where it was.
TEST_F(StructureWindowProgramTest, APrintErrorIsToldOnceAndTheViewStaysWhereItWas)
{
    MakeTwoTables();
    // The folder in this path does not exist, so the document cannot be made there. That is how
    // the test brings about a printer error.
    const std::string pdf = (home.path() / "no-such-folder" / "structure.pdf").string();
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        gSteps = {
            { [] { return BarShown(1501); },
                [] { testsupport::ChildReport("structure item", menuclicks::ChooseMenuItem(1501, 2)); } },
            { [] { return StructureWindow() != nullptr; },
                [&] {
                    // A position other than 0, so that a view which is put back can be told from
                    // one that is simply set to its start.
                    TheStructureView().scrollV = 16;
                    TbPrintDestinationSet(2, pdf);
                    DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "0" } }));
                    // Two alerts are laid out although one is expected. The second is there to be
                    // left over: an error told twice would use it up and be seen in the counts.
                    DialogScript().Push(DialogScriptStep::Form("attention", {}));
                    DialogScript().Push(DialogScriptStep::Form("attention", {}));
                    // The number of dialogs run so far, so that only those of the print command
                    // are counted by the difference below.
                    const int32_t before = DialogScript().DialogsRun();
                    RunMenuCommand((int32_t(1400) << 16) | 9);
                    testsupport::ChildReport("dialogs", int64_t(DialogScript().DialogsRun() - before));
                    // What is left of the script: one alert, if the error was told once. It is
                    // read before the script is cleared.
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                    testsupport::ChildReport("scroll", int64_t(TheStructureView().scrollV));
                    // Clears the unused answer, so it cannot be taken by a dialog that the program
                    // may show while it ends.
                    DialogScript().Reset();
                    PostQuitRequest();
                } },
        };
        // Run returns when the program has ended, and its exit code must be 0: a failed print is
        // told to the user and does not count as a failure of the program.
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
    });
    EXPECT_EQ(out.Int("code"), 0);
    EXPECT_EQ(out.Int("dialogs"), 2) << "the print dialog, then one alert";
    EXPECT_EQ(out.Int("pending"), 1) << "the second alert was never asked";
    EXPECT_EQ(out.Int("scroll"), 16);
    EXPECT_FALSE(std::filesystem::exists(pdf));
}
