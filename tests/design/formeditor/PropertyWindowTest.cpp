// The property window on the headless display, over a real structure resource file
// and the shipped resources: opened from the form editor's Form > Object Properties,
// it lists the selected rectangle's properties; "wi" finds the Width row, the right
// arrow enters it, a width typed and Return change the rectangle, whose redrawn screen shows it at the new width; one
// Undo puts it back, and the saved form holds the width typed.
#include "design/formobjects/PropertyEditors.h"
#include "framework/windows/VButtons.h"
#include "design/explorer/DesignServices.h"
#include "tests/design/formeditor/FormBytes.h"

#include "app/DesignWindowRegistry.h"
#include "app/ToolboxStart.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/PropsDialog.h"
#include "design/formeditor/FormEditorGlobals.h"
#include "support/resources/ResourceData.h"
#include "framework/files/VMacResFile.h"
#include "framework/windows/VMenuChooser.h"
#include "design/formeditor/EditorDialogs.h"
#include "framework/core/VArrayValue.h"
#include "framework/windows/VMenu.h"
#include "design/formobjects/VarObject.h"
#include "design/formobjects/PropertyTables.h"
#include "design/formobjects/LayoutObject.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VEditBox.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "language/runtime/RuntimeErrors.h"
#include "storage/PseudoResources.h"
#include "support/services/ShellServices.h"
#include "tests/framework/views/ViewWorld.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace formbytes;

// Each test that stores a form uses this type with id 6. The same id stands in the form list entry
// made by SetUp and in the calls OpenFormInEditor(1, 6), so the three must be changed together.
constexpr ResType kForm = MakeOSType('F', 'O', '7', 'Q');

// A form of one page: a rectangle "r" at (40, 10, 60, 100).
Bytes OneRectangleForm()
{
    LayoutEditor e;
    e.fPages.lastPage = 1;
    // The vector is indexed by page number, so a form whose last page is 1 needs two entries:
    // index 0, left empty here, and index 1, which gets the object.
    e.fPages.pages.assign(2, { nullptr, nullptr });
    auto* o = new RectObject(&e);
    // The order is top, left, bottom, right. The rectangle is therefore 100 - 10 = 90 wide and 60
    // - 40 = 20 high, and 90 is the value the width row must show first.
    o->fBounds = TbRect { 40, 10, 60, 100 };
    // Names are counted strings: the first byte is the length, the characters follow, and there is
    // no closing zero.
    const uint8_t name[] = { 1, 'r' };
    o->SetName(name);
    // A page entry is the pair of its first and last object. With a single object both are the
    // same one; a page of two also needs the objects linked to each other, as the tests with two
    // objects do.
    e.fPages.pages[1] = { o, o };
    Handle h = TbHandleNew(0);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so do
    // not compile in a function that returns Bytes.
    EXPECT_TRUE(e.Save(h));
    // The bytes are copied out before the handle is disposed of, so the result does not depend on
    // the editor or on the handle.
    Bytes b = BytesOf(h);
    TbHandleDispose(h);
    return b;
}

// A form of one page with a variable "t", 90 wide and 40 high, in font size 12. The height matters
// to the font size test, which expects a size of 36 to push the bottom down.
Bytes OneVariableForm()
{
    LayoutEditor e;
    e.fPages.lastPage = 1;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    auto* o = new VarObject(&e);
    // The defaults come first, then the size and bounds, so the values written to the form are the
    // ones given here whatever InitDefaults sets.
    o->InitDefaults();
    o->SetDataType(2, true);
    o->fSize = 12;
    o->fBounds = TbRect { 40, 10, 80, 100 };
    const uint8_t name[] = { 1, 't' };
    o->SetName(name);
    e.fPages.pages[1] = { o, o };
    Handle h = TbHandleNew(0);
    EXPECT_TRUE(e.Save(h));
    Bytes b = BytesOf(h);
    TbHandleDispose(h);
    return b;
}

// Builds a key-down event with the character as its message and the other fields zero. Callers
// convert each char to uint8_t first, so a character above 127 cannot turn into a negative number
// on the way.
TbEventRecord Key(uint8_t c, uint16_t modifiers = 0)
{
    TbEventRecord e {};
    e.what = kEventKeyDown;
    e.message = c;
    e.modifiers = modifiers;
    return e;
}

// Gives each test a display of its own, an empty resource file in a temporary directory and a form
// list with one entry. Much of what it sets up is process-wide state, so SetUp keeps the shell
// services and form lists it replaces and TearDown puts them back. The tests then store a form,
// open it by its id, select an object by setting fSelected and open the property window through
// the menu.
class PropertyWindowTest : public ::testing::Test {
protected:
    // An ASSERT that fails here skips the test's body, but GoogleTest still runs TearDown. That is
    // why TearDown checks both file numbers before it closes anything.
    void SetUp() override
    {
        world_.Make();
        const std::string program = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(program, kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile) << program;
        UseProgramByteOrder(fProgram);
        RegisterLayoutObjectKinds();
        ResetObjectNameCounters();
        // The whole table of services is copied before one entry is replaced, so TearDown restores
        // it with a single assignment.
        fShell = gShellServices;
        gShellServices.CurrentUserNumber = [] { return int16_t(1); };
        // A headless run has nobody to answer an error box, so these dialogs stay off until
        // TearDown turns them on again.
        SetErrorDialogsEnabled(false);
        DialogSetEcho(false);
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 1024, 768 }, "7Q", false), 0);
        // The same screen as the frame above, 1024 wide and 768 high, but in the order top, left,
        // bottom, right. The first test's checks of where the property window is placed rest on
        // these two numbers.
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
        InitPseudoResManager();
        // The file lies in the fixture's temporary directory, so each test starts with no forms
        // stored and leaves nothing for the next.
        fPath = (fDir.path() / "Forms.7QR").string();
        fFile = PseudoCreateResFileByPath(fPath.c_str(), 0x42415335, 0x37513036);
        ASSERT_GT(fFile, 0);
        PseudoUseResFile(fFile);
        StartDesignWindowRegistry();
        InstallFormEditorWindows();
        fLists = TheDatabaseContext().formLists;
        // Room for the list's head and exactly one entry. The handle is zeroed, so each field not
        // written below reads as 0.
        fList = TbHandleNewZeroed(kFormListHead + kFormListEntrySize);
        // The count goes into the first two bytes and the id into its place in the entry. Both are
        // copied as bytes in the machine's own order, which works at an odd address too.
        const int16_t one = 1, id = 6;
        std::memcpy(*fList, &one, 2);
        std::memcpy(*fList + kFormListHead + kFormEntryIdOffset, &id, 2);
        (*fList)[kFormListHead] = 5;
        // The entry begins with its name as a counted string: the length 5 written just above,
        // then the five letters without a closing zero. A longer name needs both numbers changed.
        std::memcpy(*fList + kFormListHead + 1, "Entry", 5);
        (*fList)[kFormListHead + kFormEntryAutoOrderOffset] = 1;
        // The context now holds one list, the one for table 1, which is the table the tests name
        // when they open form 6.
        TheDatabaseContext().formLists = { fList };
    }
    // Takes things down roughly in reverse: the property window before the editor windows it looks
    // at, the windows before the resource files, and the display after both kinds of window are
    // gone.
    void TearDown() override
    {
        ClosePropsDialog();
        ReleasePropertyDomains();
        ForgetPropertyListState();
        StopFormEditorWindows();
        ClearDesignWindowRegistry();
        // The old lists go back before the handle is disposed of, so the shared context does not
        // hold a disposed handle even for a moment.
        TheDatabaseContext().formLists = fLists;
        TbHandleDispose(fList);
        if (fFile > 0)
            PseudoCloseResFile(fFile, false);
        DisposePseudoResManager();
        HostDisplayDestroyFrame();
        HostDisplayStop();
        DialogSetEcho(true);
        SetErrorDialogsEnabled(true);
        gShellServices = fShell;
        ReleasePropertyTables();
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
        world_.End();
    }
    // Puts a resource into the test's file, replacing one of the same type and id so that a lookup
    // cannot find the older bytes. The file is made current first because the lookup works on the
    // current file. A failing ASSERT leaves just this helper, not the test that called it.
    void Store(ResType type, int16_t id, const Bytes& bytes)
    {
        PseudoUseResFile(fFile);
        if (Handle old = PseudoGet1Resource(type, id))
            PseudoRemoveResource(old);
        ASSERT_EQ(PseudoAddResource(HandleOf(bytes), type, id), noErr);
        ASSERT_EQ(PseudoUpdateResFile(fFile), noErr);
    }
    // Both windows drawn and the screen saved.
    cairo_surface_t* Screen(CFormEditorDlog* window)
    {
        // Each window is drawn through its own painter, and the composite below puts the windows
        // on the screen surface, so both must be drawn before it. The property window must be
        // open, since ThePropsDialog() is used without a check. The caller owns the returned
        // surface and destroys it.
        for (VWindow* w : { static_cast<VWindow*>(window), static_cast<VWindow*>(ThePropsDialog()->Window()) })
            if (VPainter* painter = w->GetPainter()) {
                w->DrawAll(*painter);
                // Paired with the GetPainter above and reached just when that returned a painter;
                // a window without one is passed over.
                w->ReleasePainter();
            }
        TbWindowsComposite(HostDisplayScreenSurface());
        const std::filesystem::path png = fDir.path() / "screen.png";
        EXPECT_TRUE(testsupport::SaveScreenPng(png));
        return testsupport::LoadPngArgb(png);
    }

    ViewWorld world_;
    // Starts as "no file", so TearDown can tell a file that was opened from one that was not.
    // fFile does the same with 0.
    int16_t fProgram = kTbResNoFile;
    ShellServices fShell;
    testsupport::TempDir fDir;
    std::string fPath;
    int16_t fFile = 0;
    std::vector<Handle> fLists;
    // Owned by the fixture: the database context merely refers to it during a test, and TearDown
    // disposes of it.
    Handle fList = nullptr;
};

TEST_F(PropertyWindowTest, AWidthTypedInTheWindowRedrawsTheObjectAndOneUndoPutsItBack)
{
    Store(kForm, 6, OneRectangleForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    ASSERT_EQ(FormEditorWindows().size(), 1u);
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    ASSERT_NE(e, nullptr);
    LayoutObject* r = e->PageFirst();
    ASSERT_NE(r, nullptr);
    // The object is selected by setting its field, with no click. This comes before the menu
    // command so that the property list is built for this selection.
    r->fSelected = 1;

    // Form > Object Properties.
    ASSERT_TRUE(window->DoMenuCommand(kFormMenu, kObjectPropertiesItem));
    PropsDialog* dialog = ThePropsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Editor(), e);
    ASSERT_NE(dialog->Window(), nullptr);
    EXPECT_TRUE(dialog->Window()->IsShown());
    // The desktop is 1024 wide, so a gap of 4 pixels at the right puts the window's right edge at
    // 1020. Top and bottom are checked merely to lie within the 768 rows.
    const TbRect placed = dialog->Window()->GetToolboxWindow()->bounds;
    EXPECT_EQ(placed.right, 1024 - 4) << "at the screen's right edge";
    EXPECT_GE(placed.top, 0);
    EXPECT_LE(placed.bottom, 768);
    PropertyList* list = dialog->List();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->GetRowCount(), 0) << "the shipped sections list the rectangle's properties";
    // 214 is the id of the width property. The same id finds the row's displayer and the command
    // that carries the value.
    TruePropertyDisplayer* width = list->FindDisplayerById(214);
    ASSERT_NE(width, nullptr);
    // A displayer can exist without being listed. A row number above 0 is what tells that the
    // property is shown for the current selection, and the other tests rely on the same sign.
    ASSERT_GT(width->Row(), 0) << "the rectangle's width is listed";
    ASSERT_NE(list->PropertyCommand(214), nullptr);
    EXPECT_EQ(list->PropertyCommand(214)->GetLong(), 90);

    // The keys reach the window as the program's event loop hands them over: "wi"
    // finds the Width row, whose edit box takes the typed width and Return.
    VWindow* props = dialog->Window();
    // Sends each character as a key event of its own to the window, not to the edit box, so the
    // window's own choice between type-ahead and editing is part of what is tested.
    auto type = [&](const std::string& keys) {
        for (char c : keys)
            props->KeyDown(Key(uint8_t(c)));
    };
    type("wi");
    ASSERT_EQ(list->Current(), width);
    auto* box = dynamic_cast<VEditBox*>(width->GetControl());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->IsShown()) << "the current row's editor is in its cell";
    // The right arrow gives the row's box the keyboard: the digits are no type-ahead.
    type("\x1D" "150\r");
    // The left edge stays at 10, so a width of 150 puts the right edge at 10 + 150 = 160.
    EXPECT_EQ(r->Bounds().right, 160);
    EXPECT_EQ(r->Bounds().left, 10);
    EXPECT_TRUE(e->modified);

    // The screen: the rectangle's top edge reaches its new right.
    ASSERT_NE(e->layoutWindow, nullptr);
    // The screen position of the form's point (0, 0): the window's corner, plus the layout view's
    // place in it, plus the origin of the drawing. A form point is then found by adding its own
    // coordinates, so the rectangle's top edge lies at y0 + 40.
    const int x0 = window->GetToolboxWindow()->bounds.left + e->layoutWindow->GetX() + e->hOrigin;
    const int y0 = window->GetToolboxWindow()->bounds.top + e->layoutWindow->GetY() + e->vOrigin;
    // The mask drops the alpha byte, so a pixel counts as inked when its red, green and blue are
    // all 0. A grey or softened line would not count.
    auto inked = [&](cairo_surface_t* s, int x, int y) { return (testsupport::ColorAt(s, x, y) & 0xFFFFFF) == 0; };
    cairo_surface_t* after = Screen(window);
    ASSERT_NE(after, nullptr);
    // Column 130 lies between the old right edge at 100 and the new one at 160, so ink on the top
    // edge there can come just from the wider rectangle.
    EXPECT_TRUE(inked(after, x0 + 130, y0 + 40)) << "the top edge at the new width";
    // A right side of 160 has its last column at 159, as the old side of 100 had at 99. Row 50 is
    // halfway between top 40 and bottom 60, so neither horizontal edge can be mistaken for the
    // vertical one.
    EXPECT_TRUE(inked(after, x0 + 159, y0 + 50)) << "the new right edge";
    EXPECT_FALSE(inked(after, x0 + 99, y0 + 50)) << "the old right edge is gone";
    cairo_surface_destroy(after);

    // Edit > Undo: one step puts the width back, on screen too.
    ASSERT_TRUE(window->DoMenuCommand(1500, 1));
    EXPECT_EQ(r->Bounds().right, 100);
    // With nothing left to undo, the typed change made exactly one step, and neither opening the
    // window nor moving to the row added one.
    EXPECT_FALSE(e->Undo().CanUndo()) << "the change was one step";
    cairo_surface_t* undone = Screen(window);
    ASSERT_NE(undone, nullptr);
    EXPECT_FALSE(inked(undone, x0 + 130, y0 + 40));
    EXPECT_TRUE(inked(undone, x0 + 99, y0 + 50));
    cairo_surface_destroy(undone);
    EXPECT_EQ(list->PropertyCommand(214)->GetLong(), 90) << "the list follows the undo";

    // Typed again and saved: the stored form holds the width.
    ASSERT_TRUE(box->IsShown());
    type("\x1D" "120\r");
    EXPECT_EQ(r->Bounds().right, 130);
    ASSERT_TRUE(window->DoMenuCommand(1400, 5));
    // A second editor loads form 6 from the stored resource, so the check reads what was saved and
    // not the object still held by the open window.
    LayoutEditor reread(6, 0, -1);
    reread.LoadForm();
    ASSERT_NE(reread.GetPageFirstObject(1), nullptr);
    // The last width typed was 120, which gives 10 + 120 = 130 on the right; the difference read
    // back is 120 again.
    EXPECT_EQ(reread.GetPageFirstObject(1)->Bounds().right - reread.GetPageFirstObject(1)->Bounds().left, 120);
}

TEST_F(PropertyWindowTest, AFontSizeTypedInTheWindowIsUndoneWithTheVariablesHeight)
{
    Store(kForm, 6, OneVariableForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    ASSERT_EQ(FormEditorWindows().size(), 1u);
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    ASSERT_NE(e, nullptr);
    auto* t = dynamic_cast<VarObject*>(e->PageFirst());
    ASSERT_NE(t, nullptr);
    t->fSelected = 1;
    // Both values are read after the form is opened, not taken from the numbers it was built with,
    // so the comparison after Undo holds even if loading adjusts them.
    const int16_t size = t->fSize;
    const int16_t bottom = t->fBounds.bottom;
    ASSERT_TRUE(window->DoMenuCommand(kFormMenu, kObjectPropertiesItem));
    PropsDialog* dialog = ThePropsDialog();
    ASSERT_NE(dialog, nullptr);
    PropertyList* list = dialog->List();
    ASSERT_NE(list, nullptr);
    TruePropertyDisplayer* fontSize = list->FindDisplayerById(232);
    ASSERT_NE(fontSize, nullptr);
    ASSERT_GT(fontSize->Row(), 0) << "the text's font size is listed";
    // The row is chosen by its number here, without type-ahead. The right arrow sent next still
    // has to give the row's box the keyboard before the digits arrive.
    list->SelectRow(fontSize->Row(), true, 0);
    ASSERT_EQ(list->Current(), fontSize);
    for (char c : std::string("\x1D" "36\r"))
        dialog->Window()->KeyDown(Key(uint8_t(c)));
    ASSERT_EQ(t->fSize, 36);
    // The height must really have grown, or the later check that Undo brings the bottom back would
    // pass without showing anything.
    ASSERT_GT(t->fBounds.bottom, bottom) << "the height follows the size";
    // Edit > Undo.
    ASSERT_TRUE(window->DoMenuCommand(1500, 1));
    EXPECT_EQ(t->fSize, size);
    EXPECT_EQ(t->fBounds.bottom, bottom) << "the height comes back with the size";
    EXPECT_FALSE(e->Undo().CanUndo()) << "the change was one step";
}

TEST_F(PropertyWindowTest, AColourAskedForComesFromTheColourDialogAndACancelChangesNothing)
{
    // This test needs no window. ChooseAskedColor gets the editor and a property id but no object,
    // so the rectangle must be on the current page and selected for its colours to serve as the
    // starting point.
    LayoutEditor e;
    e.fPages.lastPage = 1;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    e.SetCurrentPage(1);
    auto* r = new RectObject(&e);
    r->fForeColor = 0x112233;
    r->fBackColor = 0x445566;
    r->fSelected = 1;
    e.InsertObjectAfter(r, kAfterLastObject);
    // The script of dialog answers is shared by the tests, so it is cleared before the first
    // answer is pushed.
    DialogScript().Reset();
    // Each case gives a property, the value handed in and the value expected back. The dialog
    // holds its bytes the other way round from the property: the fore colour 0x112233 is shown as
    // 0x00332211, and the answer 0x00998877 comes back as 0x778899.
    struct Case {
        int32_t id, value;
        bool asks;
        uint32_t shown, answer; // the dialog's 0x00BBGGRR
        int32_t result;
    } const cases[] = {
        { 224, 0x01000002, true, 0x00332211, 0x00998877, 0x778899 }, // from the fore colour
        { 222, 0x01000002, true, 0x00665544, 0x00000000, 0x000000 }, // from the back colour
        { 224, 0x00123456, false, 0, 0, 0x123456 },  // a colour given: no dialog
        { 214, 0x01000002, false, 0, 0, 0x01000002 }, // no colour property
    };
    for (const Case& c : cases) {
        // An answer is queued only for a case that should open the dialog, so none is left over
        // for the next case to take.
        if (c.asks)
            DialogScript().Push(DialogScriptStep::Color(c.answer));
        int32_t value = c.value;
        // The number of dialogs run keeps counting over the cases, so the check compares with the
        // count before the call: one more if the case asks, otherwise the same.
        const int32_t run = DialogScript().DialogsRun();
        // The result is true also when no dialog was needed, as for 0x00123456, which passes
        // through unchanged. In this test false stands for a cancelled dialog.
        EXPECT_TRUE(ChooseAskedColor(e, c.id, &value)) << c.id;
        EXPECT_EQ(value, c.result) << c.id;
        EXPECT_EQ(DialogScript().DialogsRun(), run + (c.asks ? 1 : 0)) << c.id;
        if (c.asks) {
            EXPECT_EQ(DialogScript().LastColorRequest().color, c.shown) << c.id;
        }
    }
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Color));
    int32_t value = 0x01000002;
    EXPECT_FALSE(ChooseAskedColor(e, 224, &value)) << "cancelled";
    // After a cancel the value still holds the request itself, so a caller has to look at the
    // returned flag before using the number as a colour.
    EXPECT_EQ(value, 0x01000002);
}

TEST_F(PropertyWindowTest, TheColourMenusNamedEntriesAreTheAutomaticColourAndOneAskedFor)
{
    Store(kForm, 6, OneVariableForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    ASSERT_EQ(FormEditorWindows().size(), 1u);
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    ASSERT_NE(e, nullptr);
    LayoutObject* t = e->PageFirst();
    ASSERT_NE(t, nullptr);
    t->fSelected = 1;
    ASSERT_TRUE(window->DoMenuCommand(kFormMenu, kObjectPropertiesItem));
    PropertyList* list = ThePropsDialog() ? ThePropsDialog()->List() : nullptr;
    ASSERT_NE(list, nullptr);
    TruePropertyDisplayer* fore = list->FindDisplayerById(224);
    ASSERT_NE(fore, nullptr);
    ASSERT_GT(fore->Row(), 0) << "the variable's fore colour is listed";
    VCommand* c = list->PropertyCommand(224);
    ASSERT_NE(c, nullptr);
    auto* choices = dynamic_cast<VArrayString*>(c->GetChoices());
    ASSERT_NE(choices, nullptr);
    ASSERT_EQ(choices->GetCount(), 2);
    std::vector<std::string> names;
    // Both the list and its strings count from 1, so the loops run up to and including the count.
    for (int32_t i = 1; i <= 2; ++i)
        if (const VString* name = choices->StringAt(i)) {
            std::string text;
            for (int32_t k = 1; k <= name->GetLength(); ++k)
                text.push_back(char(name->GetUniCharAt(k)));
            names.push_back(text);
        }
    EXPECT_EQ(names, (std::vector<std::string> { "Automatic", "Other..." }));
    // "Other..." chosen in the menu (its palette is the framework's, open in the
    // program): the colour dialog's answer becomes the fore colour.
    struct FrameworkFile {
        // The file closes in the destructor, so it is closed as well when a failing ASSERT returns
        // from the middle of the test.
        int16_t ref = TbResFileOpenByName((testsupport::ShareDir() / "Framework.RSR").string(), kTbResPermRead);
        ~FrameworkFile()
        {
            if (ref != kTbResNoFile)
                TbResFileClose(ref);
        }
    } framework;
    ASSERT_NE(framework.ref, kTbResNoFile);
    // In the dialog's order the low byte is red: 0x12, then 0x34, then 0x56. The property must
    // therefore read 0x123456.
    DialogScript().Push(DialogScriptStep::Color(0x00563412));
    {
        VColorMenu menu(fore->GetControl(), 224, true);
        ASSERT_TRUE(menu.OpenData());
        // The named entries are numbered after 256 in the order just checked: 256 + 1 is
        // "Automatic" and 256 + 2 is "Other...". The menu's data must be open while an entry is
        // chosen.
        menu.Choose(256 + 2);
        menu.CloseData();
    }
    EXPECT_EQ(DialogScript().LastColorRequest().color, 0u) << "asked from the black the variable had";
    LayoutPropertyValue now;
    ASSERT_TRUE(e->ReadPropertyValue(t, 224, &now));
    EXPECT_EQ(now.number, 0x123456);
    EXPECT_EQ(t->fForeColor, 0x123456);
    // "Automatic": the fore colour is the automatic one, and reads as such.
    {
        VColorMenu menu(fore->GetControl(), 224, true);
        ASSERT_TRUE(menu.OpenData());
        menu.Choose(256 + 1);
        menu.CloseData();
    }
    // The automatic colour has two forms: -1 in the object's field and 0xFF000001 when read as a
    // property. The cast below makes the comparison unsigned, since that number is too large for a
    // positive int32_t.
    EXPECT_EQ(t->fForeColor, -1);
    ASSERT_TRUE(e->ReadPropertyValue(t, 224, &now));
    EXPECT_EQ(uint32_t(now.number), 0xFF000001u);
    // Each choice was one step.
    ASSERT_TRUE(window->DoMenuCommand(1500, 1));
    // One Undo takes back "Automatic" alone and returns to the colour chosen before it, not to the
    // black the variable began with.
    EXPECT_EQ(t->fForeColor, 0x123456);
}

// A button's Automatic Action row lists the shipped actions; the one chosen becomes the
// button's action, one Undo puts the old one back, and the saved form holds the choice.
TEST_F(PropertyWindowTest, TheAutomaticActionChosenInTheWindowIsTheButtonsAndTheSavedFormHoldsIt)
{
    LayoutEditor made;
    made.fPages.lastPage = 1;
    made.fPages.pages.assign(2, { nullptr, nullptr });
    auto* o = new VarObject(&made);
    o->SetDataType(2, true);
    o->InitDefaults();
    o->fBounds = TbRect { 40, 10, 60, 100 };
    const uint8_t name[] = { 1, 'b' };
    o->SetName(name);
    made.fPages.pages[1] = { o, o };
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(made.Save(h));
    Store(kForm, 6, BytesOf(h));
    TbHandleDispose(h);
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    ASSERT_EQ(FormEditorWindows().size(), 1u);
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    auto* button = dynamic_cast<VarObject*>(e->PageFirst());
    ASSERT_NE(button, nullptr);
    button->fSelected = 1;
    ASSERT_TRUE(window->DoMenuCommand(kFormMenu, kObjectPropertiesItem));
    PropertyList* list = ThePropsDialog() ? ThePropsDialog()->List() : nullptr;
    ASSERT_NE(list, nullptr);
    TruePropertyDisplayer* row = list->FindDisplayerById(243);
    ASSERT_NE(row, nullptr);
    EXPECT_GT(row->Row(), 0) << "the button's automatic action is listed";
    VCommand* c = list->PropertyCommand(243);
    ASSERT_NE(c, nullptr);
    VArrayValue* choices = c->GetChoices();
    ASSERT_NE(choices, nullptr);
    ASSERT_EQ(choices->GetCount(), int32_t(SubSubtypeNames().size()));
    // Reads the text of the command's present choice. The command is captured by reference, so
    // each call shows the choice made last.
    auto shown = [&] {
        VStr<255> text;
        c->GetValueText(text);
        std::string out;
        for (int32_t k = 1; k <= text.GetLength(); ++k)
            out.push_back(char(text.GetUniCharAt(k)));
        return out;
    };
    EXPECT_EQ(shown(), "None") << "a new button has no action";
    // Cancel is looked for by its text, so the test does not depend on its place in the list.
    // Trying the choices changes the command alone; the button takes the value when
    // PropertyChanged is called, and so one Undo still leads straight back to 0.
    int32_t cancel = 0;
    for (int32_t i = 1; i <= choices->GetCount() && cancel == 0; ++i) {
        c->SelectChoice(nullptr, i, false);
        if (shown() == "Cancel")
            cancel = i;
    }
    ASSERT_GT(cancel, 0) << "Cancel is offered";
    c->SelectChoice(nullptr, cancel, false);
    ThePropsDialog()->PropertyChanged(243, *c);
    EXPECT_EQ(button->fSubSubtype, 1);
    ASSERT_TRUE(window->DoMenuCommand(1500, 1));
    EXPECT_EQ(button->fSubSubtype, 0) << "one Undo";
    // Item 2 of the same menu redoes the step. Without it the button would be saved with action 0
    // and the stored form could not show the choice.
    ASSERT_TRUE(window->DoMenuCommand(1500, 2));
    EXPECT_EQ(button->fSubSubtype, 1) << "and Redo";
    ASSERT_TRUE(window->SaveIfModified());
    LayoutEditor stored(6, 0, -1);
    // The table is set before loading, because the form is looked up under table 1, where the
    // fixture listed it.
    stored.SetTable(1);
    ASSERT_TRUE(stored.LoadForm());
    auto* read = dynamic_cast<VarObject*>(stored.GetPageFirstObject(1));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->fSubSubtype, 1) << "the saved form's button cancels";
}

TEST_F(PropertyWindowTest, TheLineWidthsOtherAsksForAWidthFromTheObjectsOwn)
{
    // The program's file as the start makes it: the lists' controls load their menus
    // from it.
    struct ProgramFile {
        VMacResFile file;
        // A member's initialiser runs before the constructor's body, so this keeps the earlier
        // application file before the body replaces it. The destructor puts it back when the
        // test's body ends, while the wrapped file still exists.
        VResourceFile* saved = gApplicationResFile;
        explicit ProgramFile(int16_t ref) : file(ref)
        {
            file.SetSearchChain(true);
            gApplicationResFile = &file;
        }
        ~ProgramFile() { gApplicationResFile = saved; }
    } program(fProgram);
    Store(kForm, 6, OneRectangleForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    ASSERT_EQ(FormEditorWindows().size(), 1u);
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    ASSERT_NE(e, nullptr);
    LayoutObject* r = e->PageFirst();
    ASSERT_NE(r, nullptr);
    r->fSelected = 1;
    ASSERT_TRUE(window->DoMenuCommand(kFormMenu, kObjectPropertiesItem));
    PropertyList* list = ThePropsDialog() ? ThePropsDialog()->List() : nullptr;
    ASSERT_NE(list, nullptr);
    TruePropertyDisplayer* line = list->FindDisplayerById(226);
    ASSERT_NE(line, nullptr);
    ASSERT_GT(line->Row(), 0) << "the rectangle's line width is listed";
    auto* chooser = dynamic_cast<VLineWidthChooser*>(line->GetControl());
    ASSERT_NE(chooser, nullptr);
    VMenu* menu = chooser->GetMenu();
    ASSERT_NE(menu, nullptr) << "the shipped menu of the property list's line widths";
    // The item is recognised by the data it carries, not by its title or position. The last match
    // wins, and 0 means that none was found.
    int32_t other = 0;
    for (int32_t i = 1; i <= menu->CountItems(); ++i)
        if (menu->GetItem(i) && menu->GetItem(i)->GetData() == kAskLineWidthData)
            other = i;
    ASSERT_GT(other, 0) << "an Other... item";
    // Other... asks from the width the rectangle has; the answer becomes its width.
    DialogScript().Reset();
    // The scripted answer fills the form's variable "Size" with 7 and closes it with the button
    // bOK, so the rectangle's width must read 7 afterwards.
    DialogScript().Push(DialogScriptStep::Form(kLineSizeForm, { { "Size", "7" } }, "bOK"));
    LayoutPropertyValue before;
    ASSERT_TRUE(e->ReadPropertyValue(r, 226, &before));
    menu->Choose(other);
    EXPECT_EQ(DialogScript().LastFormName(), kLineSizeForm);
    const DialogVariables shown = DialogScript().LastFormVariables();
    // The own width is expected in the dialog when it lies from 1 to 33; for a width outside that
    // range the test asks for nothing. A missing "Size" is compared as an empty string, so it
    // fails the check where at() alone would throw.
    if (before.number >= 1 && before.number <= 33) {
        EXPECT_EQ(shown.count("Size") ? shown.at("Size") : std::string(), std::to_string(before.number));
    }
    LayoutPropertyValue now;
    ASSERT_TRUE(e->ReadPropertyValue(r, 226, &now));
    EXPECT_EQ(now.number, 7);
    // Cancelled: the width stays.
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    menu->Choose(other);
    ASSERT_TRUE(e->ReadPropertyValue(r, 226, &now));
    EXPECT_EQ(now.number, 7);
    // A width of the menu is taken as it stands.
    for (int32_t i = 1; i <= menu->CountItems(); ++i)
        if (menu->GetItem(i) && menu->GetItem(i)->GetData() == 2)
            menu->Choose(i);
    // No answer is queued for this choice, since a width found in the menu needs no dialog. If the
    // menu had no item with data 2, the width would still be 7 and the check would fail.
    ASSERT_TRUE(e->ReadPropertyValue(r, 226, &now));
    EXPECT_EQ(now.number, 2);
}

TEST_F(PropertyWindowTest, AFormThatMayNotChangeTakesNoValueFromTheWindow)
{
    Store(kForm, 6, OneRectangleForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    LayoutObject* r = e->PageFirst();
    r->fSelected = 1;
    ASSERT_TRUE(window->DoMenuCommand(kFormMenu, kObjectPropertiesItem));
    PropertyList* list = ThePropsDialog()->List();
    TruePropertyDisplayer* width = list->FindDisplayerById(214);
    ASSERT_NE(width, nullptr);
    // The form is locked after the window has opened, so the list must be refreshed before its
    // rows can show as disabled.
    e->editable = false;
    ThePropsDialog()->Refresh(false);
    EXPECT_FALSE(width->Enabled()) << "rows of a form that may not change are disabled";
    VCommand* command = list->PropertyCommand(214);
    // The value is put into the command directly, past the disabled row, and the list is told of
    // the change. The refusal must therefore come from behind the row: the right side stays 100
    // and no undo step appears.
    command->SetLong(nullptr, 150, false);
    list->CommandChanged(214);
    EXPECT_EQ(r->Bounds().right, 100);
    EXPECT_FALSE(e->Undo().CanUndo());
    // The window goes with the editor's window: nothing of the editor is touched after.
    window->Close(2);
    // The property window outlives the editor's window but lets go of its editor. The Refresh that
    // follows must cope with having none.
    ASSERT_NE(ThePropsDialog(), nullptr);
    EXPECT_EQ(ThePropsDialog()->Editor(), nullptr);
    ThePropsDialog()->Refresh(false);
}

// The shortcut's "..." button of the window opens the key dialog on the variable and
// the row shows what was chosen.
TEST_F(PropertyWindowTest, TheShortcutButtonOpensTheKeyDialogOnTheVariable)
{
    LayoutEditor made;
    made.fPages.lastPage = 1;
    made.fPages.pages.assign(2, { nullptr, nullptr });
    auto* v = new VarObject(&made);
    v->fBounds = TbRect { 40, 10, 60, 100 };
    const uint8_t name[] = { 1, 'v' };
    v->SetName(name);
    made.fPages.pages[1] = { v, v };
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(made.Save(h));
    const Bytes bytes = BytesOf(h);
    TbHandleDispose(h);
    Store(kForm, 6, bytes);
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    ASSERT_NE(e->PageFirst(), nullptr);
    e->PageFirst()->fSelected = 1;
    ASSERT_TRUE(window->DoMenuCommand(kFormMenu, kObjectPropertiesItem));
    PropsDialog* dialog = ThePropsDialog();
    ASSERT_NE(dialog, nullptr);
    DialogScript().Reset();
    // The script types "k" and ticks the first modifier. The checks below expect the character in
    // the upper half of the number and 256 for that modifier.
    DialogScript().Push(DialogScriptStep::Form("GetKeys", { { "vKey", "k" }, { "mod1", "1" } }));
    VCommand button(kShortcutButtonCommand);
    // Calls what a click on the row's button leads to, with a command that carries nothing but its
    // id.
    dialog->PropertyChanged(kShortcutButtonCommand, button);
    EXPECT_EQ(DialogScript().LastFormName(), "GetKeys");
    LayoutPropertyValue value;
    ASSERT_TRUE(e->ReadPropertyValue(e->PageFirst(), 253, &value));
    // The shift binds tighter than the bar: 'k' is 107, 107 * 65536 = 7012352, and with 256 the
    // value is 7012608.
    EXPECT_EQ(value.number, 'k' << 16 | 256);
    EXPECT_TRUE(e->modified);
    if (VCommand* shortcut = dialog->List()->PropertyCommand(253)) {
        EXPECT_EQ(shortcut->GetLong(), 'k' << 16 | 256) << "the row shows the new shortcut";
    }
}

// A tab control's set-up row: its button opens the default values' dialog on the
// variable, the way the context menu's own item does; a plain variable has no such row.
TEST_F(PropertyWindowTest, TheSetUpButtonOpensTheDefaultValuesOfATabControl)
{
    LayoutEditor made;
    made.fPages.lastPage = 1;
    made.fPages.pages.assign(2, { nullptr, nullptr });
    auto* tabs = new VarObject(&made);
    tabs->fBounds = TbRect { 40, 10, 60, 200 };
    tabs->fSubKind = 16;
    const uint8_t name[] = { 1, 't' };
    tabs->SetName(name);
    auto* plain = new VarObject(&made);
    plain->fBounds = TbRect { 80, 10, 100, 200 };
    const uint8_t other[] = { 1, 'p' };
    plain->SetName(other);
    // Objects of a page are linked both ways, and the page entry names the first and the last. All
    // four pointers must agree, since a later step reaches the plain variable through GetNext().
    tabs->SetNext(plain);
    plain->SetPrevious(tabs);
    made.fPages.pages[1] = { tabs, plain };
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(made.Save(h));
    const Bytes bytes = BytesOf(h);
    TbHandleDispose(h);
    Store(kForm, 6, bytes);
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    ASSERT_NE(e->PageFirst(), nullptr);
    e->PageFirst()->fSelected = 1;
    ASSERT_TRUE(window->DoMenuCommand(kFormMenu, kObjectPropertiesItem));
    PropsDialog* dialog = ThePropsDialog();
    ASSERT_NE(dialog, nullptr);
    // Goes through all the displayers and counts the property as shown only if one of them has a
    // row, because an item that does not apply stays in the list without one.
    auto shown = [&] {
        for (TruePropertyDisplayer* item : dialog->List()->AllItems())
            if (item->GetPropertyId() == kVariableSetUpProperty && item->Row() > 0)
                return true;
        return false;
    };
    EXPECT_TRUE(shown()) << "the set-up row of the shipped tables";
    DialogScript().Reset();
    // A carriage return separates the values, so this text stands for two of them, "One" and
    // "Two".
    DialogScript().Push(DialogScriptStep::Form("Dflt Strings", { { "vTexte", "One\rTwo" } }));
    VCommand button(kVariableSetUpProperty);
    dialog->PropertyChanged(kVariableSetUpProperty, button);
    EXPECT_EQ(e->pendingAction, kPendingVariableSetUp) << "left to the editor's next idle moment";
    // The test plays the idle moment itself. Until this call the dialog has not run, and its
    // scripted answer is still waiting.
    e->RunPendingAction();
    EXPECT_EQ(DialogScript().LastFormName(), "Dflt Strings");
    auto* v = dynamic_cast<VarObject*>(e->PageFirst());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(DefaultStringsText(v->DefaultStrings()), "One\rTwo");
    EXPECT_TRUE(e->modified);

    e->PageFirst()->fSelected = 0;
    e->PageFirst()->GetNext()->fSelected = 1;
    // Changing fSelected does not tell the window anything, so the list is refreshed before it is
    // asked about the new selection.
    dialog->Refresh(false);
    EXPECT_FALSE(shown()) << "an enterable variable has none";
}

// The style sheet and choice list rows are drop-downs with a "..." button: the buttons
// open the toolbox window at the style sheets' and the choice lists' pages, at the
// editor's next idle moment; the rows that only open a page do the same.
TEST_F(PropertyWindowTest, TheEditorButtonsOfTheRowsOpenTheToolboxAtTheirPages)
{
    std::vector<int16_t> pages;
    const auto kept = TheDesignServices().OpenToolbox;
    TheDesignServices().OpenToolbox = [&](int16_t page) { pages.push_back(page); };
    LayoutEditor made;
    made.fPages.lastPage = 1;
    made.fPages.pages.assign(2, { nullptr, nullptr });
    auto* v = new VarObject(&made);
    v->fBounds = TbRect { 40, 10, 60, 100 };
    const uint8_t name[] = { 1, 'v' };
    v->SetName(name);
    made.fPages.pages[1] = { v, v };
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(made.Save(h));
    const Bytes bytes = BytesOf(h);
    TbHandleDispose(h);
    Store(kForm, 6, bytes);
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    e->PageFirst()->fSelected = 1;
    ASSERT_TRUE(window->DoMenuCommand(kFormMenu, kObjectPropertiesItem));
    PropsDialog* dialog = ThePropsDialog();
    ASSERT_NE(dialog, nullptr);
    // Each pair is a row's property id and the command id its "..." button must carry.
    const std::pair<int32_t, int32_t> rows[] = { { 230, 239 }, { 277, 521 } };
    for (const auto& [row, button] : rows) {
        // The start value 0 means that no such drop-down was found, and -1 that it was found
        // without a button, so a failure tells the two apart.
        int32_t bound = 0;
        for (TruePropertyDisplayer* item : dialog->List()->AllItems())
            if (item->GetPropertyId() == row && dynamic_cast<DropDownEditorPropertyDisplayer*>(item))
                if (auto* editor = dynamic_cast<DropDownEditor*>(item->GetControl()))
                    bound = editor->Button() ? editor->Button()->GetCommandId() : -1;
        EXPECT_EQ(bound, button) << row << " is a drop-down with its editor's button in the shipped sections";
    }
    struct Case {
        int32_t command;
        int16_t page;
    };
    const Case cases[] = { { 239, 7 }, { 521, 6 }, { 497, 5 }, { 518, 8 }, { 519, 3 }, { 520, 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Emptied for each case, so the comparison with a list of one page also proves that the
        // toolbox was opened once and not twice.
        pages.clear();
        if (c.command == 239 || c.command == 521) {
            EXPECT_NE(dialog->List()->PropertyCommand(c.command), nullptr) << "the button's command is the list's";
        }
        VCommand button(c.command);
        dialog->PropertyChanged(c.command, button);
        // The change merely leaves a pending action with the editor. The page is recorded when
        // RunPendingAction is called on the next line.
        EXPECT_TRUE(pages.empty()) << "nothing opened inside the list";
        e->RunPendingAction();
        EXPECT_EQ(pages, std::vector<int16_t> { c.page });
    }
    TheDesignServices().OpenToolbox = kept;
}

// The appearance is one row for a selection: a static object's own (221, six
// appearances), an object drawn by its look its look's (517, the look's own as well);
// the synonym group of the shipped sections shows the one that applies.
TEST_F(PropertyWindowTest, TheAppearanceRowIsTheOneThatAppliesWithItsAppearances)
{
    LayoutEditor made;
    made.fPages.lastPage = 1;
    made.fPages.pages.assign(2, { nullptr, nullptr });
    auto* rect = new RectObject(&made);
    rect->fBounds = TbRect { 10, 10, 30, 100 };
    const uint8_t rectName[] = { 1, 'r' };
    rect->SetName(rectName);
    auto* v = new VarObject(&made);
    v->fBounds = TbRect { 40, 10, 60, 100 };
    const uint8_t name[] = { 1, 'v' };
    v->SetName(name);
    rect->SetNext(v);
    v->SetPrevious(rect);
    made.fPages.pages[1] = { rect, v };
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(made.Save(h));
    const Bytes bytes = BytesOf(h);
    TbHandleDispose(h);
    Store(kForm, 6, bytes);
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    ASSERT_TRUE(window->DoMenuCommand(kFormMenu, kObjectPropertiesItem));
    PropsDialog* dialog = ThePropsDialog();
    ASSERT_NE(dialog, nullptr);
    // A property without a displayer counts as not shown, so the check needs no separate test for
    // null.
    auto shown = [&](int32_t id) {
        TruePropertyDisplayer* item = dialog->List()->FindDisplayerById(id);
        return item && item->Row() > 0;
    };
    // Gives the names offered for a property, or an empty list if it has no command or its choices
    // are not strings. A missing row then fails the comparison with the expected names and does
    // not end in a null access.
    auto choices = [&](int32_t id) {
        std::vector<std::string> out;
        VCommand* c = dialog->List()->PropertyCommand(id);
        auto* names = c ? dynamic_cast<VArrayString*>(c->GetChoices()) : nullptr;
        for (int32_t i = 1; names && i <= names->GetCount(); ++i)
            if (const VString* name = names->StringAt(i)) {
                std::string text;
                for (int32_t k = 1; k <= name->GetLength(); ++k)
                    text.push_back(char(name->GetUniCharAt(k)));
                out.push_back(text);
            }
        return out;
    };
    SynonymProperties().Load();
    EXPECT_EQ(SynonymProperties().GroupOf(517), 221) << "the shipped synonym group of the appearances";
    // The shipped section ids: the appearance section is locked by theme id 470.
    int32_t appearanceSection = 0;
    // The section is found by its number 2002 and then asked for its id. If no section has that
    // number, the 0 set above remains and the check against 470 fails.
    for (const auto& section : dialog->List()->AllSections())
        if (section->Number() == 2002)
            appearanceSection = section->SectionId();
    EXPECT_EQ(appearanceSection, 470);
    const std::vector<std::string> six = { "None", "Plain", "Shadow", "Raised", "Sunken", "Etched" };
    std::vector<std::string> seven = six;
    seven.push_back("Look's Own");
    struct Case {
        const char* what;
        bool rectangle;
        int32_t row, hidden;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { "a rectangle", true, 221, 517, six },
        { "a variable", false, 517, 221, seven },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutObject* first = e->PageFirst();
        // Exactly one of the two objects is selected in each case: the rectangle is first on the
        // page and the variable follows it.
        first->fSelected = c.rectangle ? 1 : 0;
        first->GetNext()->fSelected = c.rectangle ? 0 : 1;
        dialog->Refresh(false);
        EXPECT_TRUE(shown(c.row));
        EXPECT_FALSE(shown(c.hidden));
        EXPECT_EQ(choices(c.row), c.names);
    }
}

} // namespace

// Form > Property List opens the list and closes it again; the end of the editors'
// run writes 'PRLA' 0 of the settings file: byte 0 whether the list was open then,
// byte 2 whether it ever opened (it follows the selection), bytes 4 and 5 as they were
// read. The file is opened again and read back.
TEST_F(PropertyWindowTest, TheEndOfTheRunKeepsWhetherThePropertyListWasOpenInTheSettingsFile)
{
    constexpr ResType kState = MakeOSType('P', 'R', 'L', 'A');
    Store(kForm, 6, OneRectangleForm());
    const struct {
        const char* what;
        int toggles;
        uint8_t open, follows;
    } cases[] = {
        { "never opened", 0, 0, 0 },
        { "opened and left open", 1, 1, 1 },
        { "opened and closed by the menu", 2, 0, 1 },
    };
    // The settings file is shared and counted by its users. The path is changed only while the
    // count is 0, here and again at the end of each case.
    ASSERT_EQ(SharedResourceFileUsers(), 0);
    const std::string settings = (fDir.path() / "Settings.rsrc").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the file, so the bytes read back come from this case's own run.
        std::filesystem::remove(settings);
        SetSharedResourceFilePath(settings);
        // What an earlier run left: bytes 4 and 5 are not the editor's to change.
        uint8_t before[kListStateHeader] = { 0 };
        // Two different non-zero marks, so bytes that were cleared or swapped would be noticed.
        before[4] = 7;
        before[5] = 9;
        ASSERT_EQ(WriteResourceData(kState, 0, before, sizeof before, false), noErr);
        // Any state remembered from the case before is dropped after the new bytes are written, so
        // the editor has to read them from the file.
        ForgetPropertyListState();
        ASSERT_TRUE(OpenFormInEditor(1, 6));
        CFormEditorDlog* window = FormEditorWindows()[0];
        window->Editor()->PageFirst()->fSelected = 1;
        for (int i = 0; i < c.toggles; ++i)
            ASSERT_TRUE(window->DoMenuCommand(kFormMenu, kObjectPropertiesItem));
        // The menu item switches the window on and off, so it is open after one use and closed
        // after none or two. The byte at index 2 still tells none from two.
        EXPECT_EQ(ThePropsDialog() != nullptr, c.open != 0);
        EXPECT_TRUE(EndFormEditorGlobals());
        EXPECT_EQ(ThePropsDialog(), nullptr) << "the end closes the list";
        // With the mark cleared, the window closes with no change left to save.
        window->Editor()->modified = false;
        window->Close(2);
        ASSERT_EQ(SharedResourceFileUsers(), 0);
        SetSharedResourceFilePath("");

        const int16_t ref = TbResFileOpenByName(settings, kTbResPermRead);
        ASSERT_NE(ref, kTbResNoFile);
        // The lookup below searches the current file only, so the settings file is made current
        // for it and the earlier one is put back before the file closes.
        const int16_t was = TbResFileGetCurrent();
        TbResFileSetCurrent(ref);
        Handle h = TbResourceGetFromCurrentFile(kState, 0);
        ASSERT_NE(h, nullptr);
        // The size is checked before the bytes are read, because indexes up to 5 are used below.
        ASSERT_GE(TbResourceGetSize(h), kListStateHeader);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
        EXPECT_EQ(b[0], c.open);
        EXPECT_EQ(b[2], c.follows);
        EXPECT_EQ(b[4], 7);
        EXPECT_EQ(b[5], 9);
        TbResourceRelease(h);
        TbResFileSetCurrent(was);
        TbResFileClose(ref);
    }
    // The remembered list state outlives the loop, so it is dropped once more to keep the last
    // case from reaching a later test.
    ForgetPropertyListState();
}
