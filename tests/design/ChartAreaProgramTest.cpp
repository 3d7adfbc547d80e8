// A chart area the way a user meets it, in the program as it starts: the structure's
// input form, written by the form editor's writer, holds a plug-in area of kind 10.
// Modifying a record shows the form for entry; the chart's entry makes the area's
// document, draws its objects (a filled rectangle and a 2-pixel line, placed here
// because the chart's creation commands come later) into the window, and a click
// in the area reaches the chart's area-event handler, which saves the screen. The
// screen file is read back and the objects are found at the pixels their document
// coordinates predict.
#include "tests/design/FormListFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include "app/ProgramMain.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/VarObject.h"
#include "engine/records/CurrentRecord.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "host/Display.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/DispatcherServices.h"
#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartEditing.h"
#include "plugins/chart/ChartView.h"
#include "plugins/chart/ChartMenus.h"
#include "plugins/chart/ChartWindows.h"
#include "app/services/MenuBarServices.h"
#include "framework/windows/VMenuBar.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartFiles.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartObjectDrawing.h"
#include "host/Files.h"
#include "host/SystemColors.h"
#include "host/DialogProvider.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/VFormWindow.h"
#include "toolbox/Menus.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartPictureObjects.h"
#include "plugins/chart/ChartShapes.h"
#include "plugins/chart/ChartTextEdit.h"
#include "plugins/chart/ChartTextObjects.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// The number is used twice in both SetUp methods, for the FO7Q resource and in the call to
// StoreSingleForm, and the two uses must agree.
constexpr int16_t kFormId = 3;
// Edges are in the order top, left, bottom, right, so the field covers rows 10 to 30 and columns
// 10 to 200. The binding test clicks at row 20, column 30 to enter the field, so a moved rectangle
// moves that click as well.
const TbRect kNameRect { 10, 10, 30, 200 };
// Large enough for a full chart (300 x 150).
const TbRect kAreaRect { 40, 20, 260, 420 };

// In the area, in pixels from its top-left corner: the rectangle's box and the line's
// row and span.
constexpr int kBoxLeft = 30, kBoxTop = 40, kBoxRight = 110, kBoxBottom = 100;
// The line starts at column 150, well right of the box that ends at 110. The white probe three
// pixels beyond the box, at column 113, therefore cannot hit the line.
constexpr int kLineV = 60, kLineLeft = 150, kLineRight = 300;
// Where the click goes, from the area's corner.
constexpr int kClickH = 200, kClickV = 150;

// Builds a one-page input form in a LayoutEditor and has its Save write the form into a new
// handle. Returns null when Save fails, and the handle is already disposed then, so a caller has
// nothing to free. On success both SetUp methods pass the handle on to PseudoAddResource.
Handle StoredForm()
{
    LayoutEditor e;
    e.fProperties.fixedWidth = e.fProperties.fixedHeight = false;
    e.fPages.lastPage = 1;
    // Two entries make indexes 0 and 1 valid. Page 0 stays empty with a null pair, and the objects
    // go on page 1, which agrees with lastPage = 1 above.
    e.fPages.pages.assign(2, { nullptr, nullptr });
    auto* field = new FieldObject(&e);
    field->fTableNumber = 1;
    field->fFieldNumber = 1;
    field->fBounds = kNameRect;
    field->SetName(PString("fName").s);
    auto* area = new VarObject(&e);
    area->SetDataType(kCtlPluginArea, true);
    // The variable and the object get the same name. Other tests depend on it: the question on
    // closing quotes "Sales", and the binding fixture's picture field is called "Sales_".
    area->SetVariableName(PString("Sales").s);
    area->SetName(PString("Sales").s);
    area->fBounds = kAreaRect;
    // The two objects are chained in both directions, and the page entry below holds the chain's
    // first and last object. An object added here needs both links, and the page's second member
    // must then be the new last one.
    field->SetNext(area);
    area->SetPrevious(field);
    e.fPages.pages[1] = { field, area };
    // Save fills this handle, which starts at size zero. The failure branch disposes it, so that
    // null is the one sign of failure a caller has to check.
    Handle h = TbHandleNew(0);
    if (!e.Save(h)) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}


// Runs the texts as the lines of one method: each is tokenised into its own line, the builder
// joins the lines into a MethodCode, and CallMethod runs it with no parameters. The result is the
// language process's stop code, which the tests expect to be 0 when the lines ran through.
int16_t RunTyped(const std::vector<std::string>& texts)
{
    MethodCodeBuilder method;
    for (const std::string& text : texts) {
        Handle line = NewTokenLine();
        // The length is passed along with the bytes, so the tokeniser does not depend on a
        // terminating zero. A text is one line of the method, which is why callers pass three
        // statements as three strings.
        TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
        method.AddLine(line);
    }
    MethodCode code = method.Take(true);
    // Cleared before the call, because the stop code belongs to the language process and not to
    // this method. A code left by an earlier run would otherwise be returned as if these lines had
    // stopped.
    CurrentLanguageProcess().stopCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    DisposeMethodCode(&code);
    return CurrentLanguageProcess().stopCode;
}

// Set by the test body before RunInNewProcess and read inside the lambda and the hooks, which
// capture nothing. Results travel the other way by ChildReport under a key, and the test reads
// them from the ChildOutcome by the same key.
std::string gScreenFile;
// Counters live at file level because the hooks are plain function pointers: a lambda stored in
// one cannot capture a local. The process that runs the entry counts, then reports the totals once
// RunRecordEntry has returned.
int gDraws = 0, gClicks = 0;
// The screen position of the area's top-left corner. A TbPoint is written v first, then h, the
// reverse of the x, y order that the Inject functions take.
TbPoint gAreaOnScreen {};

// The document's objects: a black rectangle and a 2-point line, in document units
// from the area's corner (v grows upward, so the area lies below v = 0).
void PlaceObjects(ChartDocument& doc)
{
    // Both objects are created before either is filled in, and a nonzero result from either call
    // leaves the list empty. The LayOut hook's count test would then try again at the next layout.
    Handle rect = nullptr, line = nullptr;
    if (ChartNewObject(doc, kChartObjRect, &rect) != 0 || ChartNewObject(doc, kChartObjLine, &line) != 0)
        return;
    const int16_t solid = 10000;
    auto* r = ChartObjectAs<ChartRectObject>(rect);
    // One pixel is 1024 units and v is negated. The box at rows 40 to 100 and columns 30 to 110
    // becomes top -40960, left 30720, bottom -102400, right 112640, so the top is numerically
    // greater than the bottom.
    r->head.bounds = ChartDocRect { -kBoxTop * 1024, kBoxLeft * 1024, -kBoxBottom * 1024, kBoxRight * 1024 };
    r->fill.kind = 1;
    std::memcpy(r->fill.pattern, &solid, 2);
    r->line.kind = 1;
    std::memcpy(r->line.pattern, &solid, 2);
    // 1024 units give the frame a width of one pixel. The line below takes 2048, the two pixels
    // that the test later looks for on rows 59 and 60.
    r->line.width = 1024;
    auto* l = ChartObjectAs<ChartLineObject>(line);
    l->line.kind = 1;
    std::memcpy(l->line.pattern, &solid, 2);
    l->line.width = 2048;
    l->first = ChartDocPoint { -kLineV * 1024, kLineLeft * 1024 };
    l->second = ChartDocPoint { -kLineV * 1024, kLineRight * 1024 };
    // Both ends lie on v = -61440, so the bounds have no height, just the span from 153600 to
    // 307200 in h. They are derived from the end points, and must be set again if those change.
    l->head.bounds = ChartDocRect { l->first.v, l->first.h, l->second.v, l->second.h };
    // Adding comes after the members are set, so the document's list receives finished objects.
    // The list then holds two, which stops the LayOut hook from placing them a second time.
    ChartAddObject(doc, rect);
    ChartAddObject(doc, line);
}

// The base of most tests below: a database with one table and one text field, plus the stored form
// with its chart area. A test body then starts a new process with RunInNewProcess, hooks into the
// chart there, and checks reports and saved screens afterwards.
class ChartAreaProgramTest : public DatabaseRunFixture {
protected:
    // The base SetUp and MakeStructure run first, since the structure file they leave is the one
    // opened here. The memory manager is created before StoredForm needs handles, and the resource
    // manager before the file is opened. The end undoes this in reverse: the file is closed, then
    // the manager disposed.
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        // PseudoAddResource takes no file reference, so the file made current here is where the
        // form goes. Leaving this out would leave the target to whatever file was current before.
        PseudoUseResFile(ref);
        Handle form = StoredForm();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        formlist::StoreSingleForm(kFormId);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// One pass through the entry drives everything: laying out places the objects, the first drawing
// queues a click and an Escape, the click's handler saves the screen and compares the picture, and
// Escape ends the entry. The test body then checks the reports first and the PNG's pixels second.
TEST_F(ChartAreaProgramTest, TheFormsChartAreaDrawsItsObjectsAndTakesAClick)
{
    gScreenFile = (home.path() / "chart.png").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // Static because the provider is installed by address and is used long after this
            // statement, through the whole record entry.
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"",
                                                                 "SAVE RECORD([T])" })));
            // The hooks are the points where the chart calls out, held as function pointers that
            // can be null. The code below replaces members in place, so the change lasts for the
            // rest of this process and does not reach the next one.
            ChartDocumentHooks& hooks = TheChartDocumentHooks();
            // Layout can happen more than once while the form is open. Counting the objects first
            // keeps the list at two instead of adding another rectangle and line each time.
            hooks.LayOut = [](ChartDocument& doc) {
                if (ChartHandleListCount(ChartHandleOf(doc.objects)) == 0)
                    PlaceObjects(doc);
            };
            // The first drawing: the chart's own, then the click and the Escape that a
            // person at the screen gives, at the area's place on the screen.
            hooks.DrawArea = [](ChartDocument& doc) {
                // Taking the hook out before drawing makes this run once. A later redraw would
                // otherwise queue a further click and Escape and spoil the expected count of one
                // click.
                TheChartDocumentHooks().DrawArea = nullptr;
                ChartDrawArea(doc);
                ++gDraws;
                // The conversion takes no port, so it works with the current one. That is why it
                // is done here, during the area's drawing, and not before or after the entry.
                TbPoint corner { doc.areaRect.top, doc.areaRect.left };
                TbPortLocalToGlobal(&corner);
                gAreaOnScreen = corner;
                // The point 200, 150 in the area is clear of both objects: the box ends at column
                // 110 and row 100, and the line lies on row 60. The click is queued before the
                // Escape, so it is handled while the form is still open.
                testsupport::InjectClick(corner.h + kClickH, corner.v + kClickV);
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            };
            // Stands in for the chart's own click handling, so the click changes nothing in the
            // document. The event carries window coordinates, and subtracting the area's corner
            // must give back 200 and 150 as injected.
            hooks.ClickView = [](ChartDocument& doc, const SqAreaEvent& event) {
                ++gClicks;
                testsupport::ChildReport("clickH", int64_t(event.whereH - doc.areaRect.left));
                testsupport::ChildReport("clickV", int64_t(event.whereV - doc.areaRect.top));
                testsupport::ChildReport("active", int64_t(doc.active));
                // The windows are composed onto the screen surface before the PNG is written, so
                // the file shows what has been drawn up to this moment.
                TbWindowsMarkScreenChanged();
                TbWindowsComposite(HostDisplayScreenSurface());
                testsupport::ChildReport("png", testsupport::SaveScreenPng(gScreenFile));
                // The chart's picture drawn back in a world of the window's size shows
                // the same pixels as the window, and gives its comments in order.
                Handle picture = ChartMakePicture(doc, ChartHandleOf(doc.objects));
                testsupport::ChildReport("picture", picture != nullptr);
                if (picture == nullptr)
                    return;
                // The picture's frame is four 16-bit edges after the first two bytes: top at
                // offset 2, left at 4, bottom at 6, right at 8. They are copied in native byte
                // order, member by member, so the layout of TbRect does not matter.
                TbRect frame;
                std::memcpy(&frame.top, *picture + 2, 2);
                std::memcpy(&frame.left, *picture + 4, 2);
                std::memcpy(&frame.bottom, *picture + 6, 2);
                std::memcpy(&frame.right, *picture + 8, 2);
                TbPort* window = TbPortCurrent();
                TbPort* world = nullptr;
                // The world takes the window's own portRect and 32 bits a pixel. The same row and
                // column then address the same place in both bitmaps, and a pixel is four bytes in
                // each.
                if (TbOffscreenNew(&world, 32, window->portRect, 0) != noErr)
                    return;
                // Static so that the comment routine below, a lambda without captures, can append
                // to it. The trailing space after each kind is part of the text the test expects.
                static std::string comments;
                TbDrawingRoutines routines;
                TbDrawingRoutinesDefault(&routines);
                routines.comment = [](int16_t kind, int16_t, Handle) { comments += std::to_string(kind) + " "; };
                {
                    // PortSetter is confined to these braces, so the drawing into the world ends
                    // before the pixels are compared. The routines record is a local variable, so
                    // its address is taken out of the port again before the world is used further.
                    PortSetter into(world);
                    world->routines = &routines;
                    TbPictureDraw(picture, frame);
                    world->routines = nullptr;
                }
                testsupport::ChildReport("comments", comments);
                const TbBitMap fromWorld = TbPortSurfaceBits(*world);
                const TbBitMap fromWindow = TbPortSurfaceBits(*window);
                int64_t differing = 0, inked = 0;
                // The loop runs over the picture's frame alone, since the rest of the window holds
                // things the picture does not contain. Subtracting the portRect's corner turns
                // port coordinates into offsets from baseAddr.
                for (int v = frame.top; v < frame.bottom; ++v)
                    for (int h = frame.left; h < frame.right; ++h) {
                        uint32_t a, b;
                        const int x = h - window->portRect.left, y = v - window->portRect.top;
                        std::memcpy(&a, fromWorld.baseAddr + y * fromWorld.rowBytes + 4 * x, 4);
                        std::memcpy(&b, fromWindow.baseAddr + y * fromWindow.rowBytes + 4 * x, 4);
                        // The mask drops the top byte, which is not colour and may differ between
                        // the world and the window. The ink count is taken from the world's pixel
                        // alone.
                        differing += (a & 0xFFFFFF) != (b & 0xFFFFFF) ? 1 : 0;
                        inked += (a & 0xFFFFFF) == 0 ? 1 : 0;
                    }
                testsupport::ChildReport("pictureDiffers", differing);
                testsupport::ChildReport("pictureInked", inked);
                TbOffscreenDispose(world);
                TbHandleDispose(picture);
            };
            // An ASSERT inside the lambda returns from the lambda, not from the test. The reports
            // after it are then absent and the checks in the test body fail.
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            // The call returns when the entry has ended, here by the queued Escape. The counts and
            // the area's position are therefore final when they are reported below.
            testsupport::ChildReport("accepted", gDispatcherServices.RunRecordEntry(1, false));
            testsupport::ChildReport("draws", int64_t(gDraws));
            testsupport::ChildReport("clicks", int64_t(gClicks));
            testsupport::ChildReport("areaH", int64_t(gAreaOnScreen.h));
            testsupport::ChildReport("areaV", int64_t(gAreaOnScreen.v));
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(run.Int("saved"), 0);
    EXPECT_FALSE(run.Bool("accepted")) << "Escape cancels";
    ASSERT_GE(run.Int("draws"), 1) << "the area was drawn by the chart";
    ASSERT_EQ(run.Int("clicks"), 1) << "the click reached the chart's view";
    EXPECT_EQ(run.Int("clickH"), kClickH);
    EXPECT_EQ(run.Int("clickV"), kClickV);
    EXPECT_EQ(run.Int("active"), 1) << "the area was selected before the click was handled";
    ASSERT_TRUE(run.Bool("png"));
    ASSERT_TRUE(run.Bool("picture"));
    EXPECT_EQ(run.Int("pictureDiffers"), 0) << "the picture shows what the area shows";
    // The box is 80 by 60 pixels, so more than 2400 black pixels are required. Without this, two
    // blank surfaces would agree and the comparison above would pass with nothing drawn.
    EXPECT_GT(run.Int("pictureInked"), (kBoxRight - kBoxLeft) * (kBoxBottom - kBoxTop) / 2);
    EXPECT_EQ(run.Text("comments"), "182 182 182 182 ") << "the line widths of the frame and the line, each given back";

    cairo_surface_t* screen = testsupport::LoadPngArgb(gScreenFile);
    ASSERT_NE(screen, nullptr);
    const int x0 = int(run.Int("areaH")), y0 = int(run.Int("areaV"));
    // Takes pixels from the area's corner and adds the corner's screen position that the run
    // reported. Alpha is masked off, so 0 is black and 0xFFFFFF is white.
    auto at = [&](int h, int v) { return testsupport::PixelAt(screen, x0 + h, y0 + v) & 0xFFFFFF; };
    // The rectangle: filled black inside, white just outside.
    EXPECT_EQ(at((kBoxLeft + kBoxRight) / 2, (kBoxTop + kBoxBottom) / 2), 0u);
    // The inside probes stay two pixels clear of the edges and the outside ones three, so the
    // frame's one-pixel line may fall on either side of the bounds without changing the outcome.
    EXPECT_EQ(at(kBoxLeft + 2, kBoxTop + 2), 0u);
    EXPECT_EQ(at(kBoxRight - 2, kBoxBottom - 2), 0u);
    EXPECT_EQ(at(kBoxLeft - 3, (kBoxTop + kBoxBottom) / 2), 0xFFFFFFu);
    EXPECT_EQ(at(kBoxRight + 3, (kBoxTop + kBoxBottom) / 2), 0xFFFFFFu);
    EXPECT_EQ(at((kBoxLeft + kBoxRight) / 2, kBoxBottom + 3), 0xFFFFFFu);
    // The 2-pixel line centred on its row: rows v - 1 and v inked, not v - 2 or v + 1.
    const int mid = (kLineLeft + kLineRight) / 2;
    // The row of the line is 60 and its width two pixels, centred on the boundary above row 60:
    // rows 59 and 60 are black, 58 and 61 white.
    EXPECT_EQ(at(mid, kLineV - 1), 0u);
    EXPECT_EQ(at(mid, kLineV), 0u);
    EXPECT_EQ(at(mid, kLineV - 2), 0xFFFFFFu);
    EXPECT_EQ(at(mid, kLineV + 1), 0xFFFFFFu);
    EXPECT_EQ(at(kLineRight + 4, kLineV), 0xFFFFFFu);
    cairo_surface_destroy(screen);
}

// Drawn objects, in pixels from the area's corner: a picture 80 x 30 turned a quarter
// (so 30 wide and 80 high about its centre), a filled quarter wedge, and a text that
// holds a reference to the record's field shown as its value.
constexpr int kPicLeft = 40, kPicTop = 30, kPicRight = 120, kPicBottom = 60;
// The wedge's circle has its centre at column 230, row 50. The probes go ten pixels from there
// diagonally, well inside the radius of 30.
constexpr int kArcLeft = 200, kArcTop = 20, kArcRight = 260, kArcBottom = 80;
// The box is 200 pixels wide, far more than the short value needs. The right part can therefore be
// checked for being blank.
constexpr int kTextLeft = 160, kTextTop = 120, kTextRight = 360, kTextBottom = 140;
std::string gShownText;
// Kept for the DrawArea hook, which switches this text between reference and value. It is a handle
// of the process that placed the object and has no meaning in the test body.
Handle gValueText = nullptr;

// Turns pixel edges, in TbRect's order, into document units. Units(30, 40, 60, 120) gives top
// -30720, left 40960, bottom -61440 and right 122880.
ChartDocRect Units(int top, int left, int bottom, int right)
{
    return ChartDocRect { -top * 1024, left * 1024, -bottom * 1024, right * 1024 };
}

// A 20 x 10 picture whose left half is black.
Handle HalfBlackPicture()
{
    // Recording and painting name no port, so they go to the current one, which is the small world
    // while the picture is made. The former port is put back at the end, because the caller is in
    // the middle of laying out the form's window.
    TbPort* current = TbPortCurrent();
    TbPort world {};
    TbPortOpenSized(&world, 20, 10);
    TbPictureRecordBegin(TbRect { 0, 0, 10, 20 });
    TbRectPaint(TbRect { 0, 0, 10, 10 });
    // The recording is ended while its port is still open, and the port is closed after that. The
    // handle is what outlives the world, and it becomes the picture object's content.
    Handle picture = TbPictureRecordEnd();
    TbPortClose(&world);
    TbPortSetCurrent(current);
    return picture;
}

// Puts a picture, a wedge and a text into the document and stops at the first creation that fails.
// The text has no ChartAddObject here: the expected count of three rests on ChartInsertFieldValue
// putting it into the document.
void PlaceDrawnObjects(ChartDocument& doc)
{
    Handle picture = nullptr, wedge = nullptr, text = nullptr;
    if (ChartNewObject(doc, kChartObjPicture, &picture) != 0)
        return;
    auto* p = ChartObjectAs<ChartPictureObject>(picture);
    p->head.bounds = Units(kPicTop, kPicLeft, kPicBottom, kPicRight);
    // The bounds stay those of the unturned picture, 80 by 30 about the point 80, 45. Turned by 90
    // degrees the drawing covers columns 65 to 95 and rows 5 to 85, which is what the pixel checks
    // rely on.
    p->head.angle = 90;
    p->picture = ChartHandleValue(HalfBlackPicture());
    ChartAddObject(doc, picture);
    if (ChartNewArcShape(doc, Units(kArcTop, kArcLeft, kArcBottom, kArcRight), 0, 90, &wedge) != 0)
        return;
    auto* a = ChartObjectAs<ChartArcObject>(wedge);
    const int16_t solid = 10000;
    a->fill.kind = 1;
    std::memcpy(a->fill.pattern, &solid, 2);
    ChartAddObject(doc, wedge);
    // The field's value as a new text object, made the way the menu command makes it,
    // then set in bold and placed.
    doc.showValues = 1;
    if (ChartInsertFieldValue(doc, 1, 1, &text) != 0 || text == nullptr)
        return;
    // The new text is sized before it is styled and stored. Its bounds must match the constants
    // above, since the ink count looks for the text in exactly that box.
    ChartSetObjectBounds(doc, Units(kTextTop, kTextLeft, kTextBottom, kTextRight), text);
    TbTextStyle bold;
    bold.face = 1;
    bold.size = 14;
    // The two flags say which members of the style count, here face and size. The other members of
    // the TbTextStyle are left as constructed and are not meant to be applied.
    ChartTEApplyStyle(doc, false, true, ChartTextRecord(doc, text), int16_t(kTbStyleFace | kTbStyleSize), bold);
    // The style was applied to the text's edit record, and this call takes the record back to the
    // object. The shown text is read after it, so the copy reflects the stored state.
    ChartStoreTextRecord(doc, text);
    gShownText = ChartTextOf(doc, text);
    gValueText = text;
}

// The screen is saved from the first drawing, then the text is switched to its reference and back.
// A click is not needed, so the hook queues just the Escape that ends the entry.
TEST_F(ChartAreaProgramTest, ATurnedPictureAWedgeAndAFieldsValueAreDrawnWhereTheyBelong)
{
    gScreenFile = (home.path() / "objects.png").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"",
                                                                 "SAVE RECORD([T])" })));
            ChartDocumentHooks& hooks = TheChartDocumentHooks();
            hooks.LayOut = [](ChartDocument& doc) {
                // What this chart shows is looked at, not kept: closing asks nothing.
                doc.settings.askSaveOnClose = 0;
                if (ChartHandleListCount(ChartHandleOf(doc.objects)) == 0)
                    PlaceDrawnObjects(doc);
            };
            hooks.DrawArea = [](ChartDocument& doc) {
                TheChartDocumentHooks().DrawArea = nullptr;
                ChartDrawArea(doc);
                ++gDraws;
                TbPoint corner { doc.areaRect.top, doc.areaRect.left };
                TbPortLocalToGlobal(&corner);
                gAreaOnScreen = corner;
                testsupport::ChildReport("objects", int64_t(ChartHandleListCount(ChartHandleOf(doc.objects))));
                testsupport::ChildReport("shown", gShownText);
                TbWindowsMarkScreenChanged();
                TbWindowsComposite(HostDisplayScreenSurface());
                testsupport::ChildReport("png", testsupport::SaveScreenPng(gScreenFile));
                // The display switch flipped: the reference text, then the value again.
                ChartSetShowValues(doc, false);
                // The order matters: the PNG above already holds the value "Nadia", so this switch
                // does not affect the pixel checks. The run count is taken while the reference is
                // shown, and one run means the single style survived the exchange of text.
                testsupport::ChildReport("reference", ChartTextOf(doc, gValueText));
                testsupport::ChildReport("runs", int64_t(ChartTextRuns(gValueText).size()));
                ChartSetShowValues(doc, true);
                testsupport::ChildReport("value", ChartTextOf(doc, gValueText));
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            };
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            gDraws = 0;
            testsupport::ChildReport("accepted", gDispatcherServices.RunRecordEntry(1, false));
            testsupport::ChildReport("draws", int64_t(gDraws));
            testsupport::ChildReport("areaH", int64_t(gAreaOnScreen.h));
            testsupport::ChildReport("areaV", int64_t(gAreaOnScreen.v));
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(run.Int("saved"), 0);
    ASSERT_GE(run.Int("draws"), 1);
    EXPECT_EQ(run.Int("objects"), 3);
    EXPECT_EQ(run.Text("shown"), "Nadia") << "the reference shows the field's value";
    EXPECT_EQ(run.Text("reference"), "[T]Name");
    EXPECT_EQ(run.Int("runs"), 1);
    EXPECT_EQ(run.Text("value"), "Nadia");
    ASSERT_TRUE(run.Bool("png"));

    cairo_surface_t* screen = testsupport::LoadPngArgb(gScreenFile);
    ASSERT_NE(screen, nullptr);
    const int x0 = int(run.Int("areaH")), y0 = int(run.Int("areaV"));
    auto at = [&](int h, int v) { return testsupport::PixelAt(screen, x0 + h, y0 + v) & 0xFFFFFF; };
    // The turned picture: 30 wide and 80 high about the frame's centre (80, 45); the
    // picture's black left half turned to the bottom.
    const int ch = (kPicLeft + kPicRight) / 2, cv = (kPicTop + kPicBottom) / 2;
    // With the centre at column 80, row 45, this looks at row 65, in the black lower half. The
    // matching point above, at row 25, must be white, so a picture turned the other way would fail
    // both.
    EXPECT_EQ(at(ch, cv + 20), 0u);
    EXPECT_EQ(at(ch - 12, cv + 38), 0u) << "near the turned bottom-left corner";
    EXPECT_EQ(at(ch, cv + 42), 0xFFFFFFu) << "below the turned height";
    EXPECT_EQ(at(ch, cv - 20), 0xFFFFFFu) << "the picture's white half, above";
    // Column 55, row 50 lies inside the unturned frame, which spans columns 40 to 120, but left of
    // the turned width that begins at 65. A picture drawn without its turn would put black there.
    EXPECT_EQ(at(ch - 25, cv + 5), 0xFFFFFFu) << "inside the frame unturned, outside the turned width";
    // The wedge fills its upper-right quarter only.
    const int ah = (kArcLeft + kArcRight) / 2, av = (kArcTop + kArcBottom) / 2;
    // Column 240, row 40 is up and right of the centre at 230, 50 and must be filled. The two
    // white probes lie left of the centre, one below and one above.
    EXPECT_EQ(at(ah + 10, av - 10), 0u);
    EXPECT_EQ(at(ah - 10, av + 10), 0xFFFFFFu);
    EXPECT_EQ(at(ah - 10, av - 10), 0xFFFFFFu);
    // The value's text is inked inside its box, nothing right of it.
    int inked = 0, beyond = 0;
    // Ink is counted in columns 160 to 239 and must be absent from columns 280 to 359. The 40
    // columns between are left unchecked, so the exact width of the letters does not matter.
    for (int v = kTextTop; v < kTextBottom; ++v) {
        for (int h = kTextLeft; h < kTextLeft + 80; ++h)
            inked += at(h, v) != 0xFFFFFFu;
        for (int h = kTextLeft + 120; h < kTextRight; ++h)
            beyond += at(h, v) != 0xFFFFFFu;
    }
    EXPECT_GT(inked, 30);
    EXPECT_EQ(beyond, 0);
    cairo_surface_destroy(screen);
}

// Editing in the area as a person does it: the tool bar's rectangle button is
// clicked, a drag draws a rectangle, a drag from inside it moves it, and undo puts it
// back. Each gesture is given as SDL input once the one before was handled; the
// screen is saved after each step and read back.
std::vector<std::string> gShots;
// Tells the hooks how far the gestures have come. It moves on as a gesture is handled, so a redraw
// in between does not queue input twice. Two tests use it, with their own meanings for the
// numbers.
int gStep = 0;
// The screen position of the window's own point 0, 0. Gestures are computed in window coordinates
// and moved by this offset when they are injected.
TbPoint gWindowOnScreen {};
// The chart's own drawing and click functions, saved before the hooks are replaced. The
// replacements call them first or pass on to them, so the chart really edits while the test
// watches.
void (*gChartDraw)(ChartDocument&) = nullptr;
void (*gChartClick)(ChartDocument&, const SqAreaEvent&) = nullptr;

// Sends a drag as a move, a press, a halfway move, the final move and a release, with the left
// button reported as held in between. With the same point given twice it is a plain click, which
// is how the tool button and the scroll arrow are pressed.
void InjectDrag(TbPoint from, TbPoint to)
{
    const int x0 = gWindowOnScreen.h + from.h, y0 = gWindowOnScreen.v + from.v;
    const int x1 = gWindowOnScreen.h + to.h, y1 = gWindowOnScreen.v + to.v;
    testsupport::InjectMotion(x0, y0);
    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, x0, y0);
    testsupport::InjectMotion((x0 + x1) / 2, (y0 + y1) / 2, SDL_BUTTON_LMASK);
    testsupport::InjectMotion(x1, y1, SDL_BUTTON_LMASK);
    testsupport::InjectButton(SDL_MOUSEBUTTONUP, x1, y1);
}

// Redraws the area first, so that the saved screen shows the document as it stands after an edit.
// The report key takes the index before the file is added: the first shot is "png0", the second
// "png1".
void Shoot(ChartDocument& doc, const std::string& file)
{
    ChartDrawArea(doc);
    TbWindowsMarkScreenChanged();
    TbWindowsComposite(HostDisplayScreenSurface());
    testsupport::ChildReport("png" + std::to_string(gShots.size()), testsupport::SaveScreenPng(file));
    gShots.push_back(file);
}

// In pixels from the area's corner: the drag that draws, and the drag that moves.
constexpr int kDrawFromH = 60, kDrawFromV = 70, kDrawToH = 160, kDrawToV = 130;
// Applied to both directions, so a single offset describes the move in the drag and in the pixel
// checks.
constexpr int kMoveBy = 40;

// The hooks form a chain: the first drawing clicks the tool button, and each handled click then
// checks its result and queues the next gesture. Nothing is queued ahead, so a gesture cannot
// arrive before the document is ready for it.
TEST_F(ChartAreaProgramTest, AToolDrawsARectangleADragMovesItAndUndoPutsItBack)
{
    gScreenFile = (home.path() / "edit").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"", "SAVE RECORD([T])" });
            ChartDocumentHooks& hooks = TheChartDocumentHooks();
            // Reported before the hooks are touched, because it asks what the program's start
            // installed. After the assignments below the answer would be true in any case.
            testsupport::ChildReport("editingInstalled", hooks.ClickView != nullptr && hooks.DrawArea != nullptr);
            gChartDraw = hooks.DrawArea;
            gChartClick = hooks.ClickView;
            hooks.LayOut = [](ChartDocument& doc) {
                // The edits are looked at, not kept: closing asks nothing.
                doc.settings.askSaveOnClose = 0;
                // The setting comes before ChartLayoutDocument, so the layout already leaves room
                // for the tool bar. The button's place is asked for after that, at the first
                // drawing.
                doc.settings.showToolButtons = 1;
                ChartLayoutDocument(doc);
            };
            hooks.DrawArea = [](ChartDocument& doc) {
                gChartDraw(doc);
                if (gStep != 0)
                    return;
                gStep = 1;
                TbPoint corner { 0, 0 };
                TbPortLocalToGlobal(&corner);
                gWindowOnScreen = corner;
                // The area's corner is the window's corner plus the area's place inside the
                // window, v with v and h with h. It is reported later as the base for reading the
                // saved screens.
                gAreaOnScreen = TbPoint { int16_t(corner.v + doc.areaRect.top), int16_t(corner.h + doc.areaRect.left) };
                // Index 3 is the rectangle tool's button, and the same number is expected as the
                // document's tool after the click.
                const TbRect b = ChartComputeViewGeometry(doc).buttons[3];
                const TbPoint button { int16_t((b.top + b.bottom) / 2), int16_t((b.left + b.right) / 2) };
                InjectDrag(button, button);
            };
            hooks.ClickView = [](ChartDocument& doc, const SqAreaEvent& event) {
                // The chart handles the click first, a drag included, so the switch below sees the
                // finished result. Were it called last, the reports would describe the state
                // before the gesture.
                gChartClick(doc, event);
                const TbPoint area { doc.areaRect.top, doc.areaRect.left };
                auto at = [&](int h, int v) { return TbPoint { int16_t(area.v + v), int16_t(area.h + h) }; };
                Handle list = ChartHandleOf(doc.objects);
                // The value before the increment selects the case: 1 after the tool's click, 2
                // after the drawing, 3 after the move. With the 1 set by the first drawing, three
                // handled clicks leave the step at 4.
                switch (gStep++) {
                case 1:
                    testsupport::ChildReport("tool", int64_t(doc.tool));
                    InjectDrag(at(kDrawFromH, kDrawFromV), at(kDrawToH, kDrawToV));
                    break;
                case 2: {
                    testsupport::ChildReport("objects", int64_t(ChartHandleListCount(list)));
                    testsupport::ChildReport("toolAfter", int64_t(doc.tool));
                    Shoot(doc, gScreenFile + "-drawn.png");
                    // The press is at 80, 90, twenty pixels inside the new rectangle, and the
                    // release at 120, 130. Starting inside makes the select tool move the object
                    // rather than begin something new.
                    InjectDrag(at(kDrawFromH + 20, kDrawFromV + 20), at(kDrawFromH + 20 + kMoveBy, kDrawFromV + 20 + kMoveBy));
                    break;
                }
                case 3: {
                    // The pending edit is read before the undo, which is expected to find it
                    // there. The moved state is saved first and the restored one after it, so both
                    // can be compared later.
                    testsupport::ChildReport("pending", int64_t(doc.pendingKind));
                    Shoot(doc, gScreenFile + "-moved.png");
                    ChartUndoPendingEdit(doc);
                    Shoot(doc, gScreenFile + "-undone.png");
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
                    break;
                }
                default: break;
                }
            };
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            gDispatcherServices.RunRecordEntry(1, false);
            testsupport::ChildReport("areaH", int64_t(gAreaOnScreen.h));
            testsupport::ChildReport("areaV", int64_t(gAreaOnScreen.v));
            testsupport::ChildReport("steps", int64_t(gStep));
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    ASSERT_TRUE(run.Bool("editingInstalled")) << "the program's start fills the chart's editing";
    ASSERT_EQ(run.Int("steps"), 4) << "every gesture reached the chart";
    EXPECT_EQ(run.Int("tool"), 3);
    EXPECT_EQ(run.Int("objects"), 1);
    EXPECT_EQ(run.Int("toolAfter"), 0) << "the select tool again";
    EXPECT_EQ(run.Int("pending"), kChartPendingMoved);
    const int x0 = int(run.Int("areaH")), y0 = int(run.Int("areaV"));
    // A saved screen and the offset at which the rectangle should stand in it, the same in both
    // directions: 0 as drawn, 40 moved, 0 again after undo.
    struct Shot {
        std::string file;
        int dx;
    };
    // The rectangle's frame: top edge at its top row, left edge at its left column,
    // away from the selection marks; and nothing where it is not.
    for (const Shot& shot : { Shot { "-drawn.png", 0 }, Shot { "-moved.png", kMoveBy }, Shot { "-undone.png", 0 } }) {
        cairo_surface_t* screen = testsupport::LoadPngArgb(gScreenFile + shot.file);
        ASSERT_NE(screen, nullptr) << shot.file;
        auto at = [&](int h, int v) { return testsupport::PixelAt(screen, x0 + h + shot.dx, y0 + v + shot.dx) & 0xFFFFFF; };
        // The place where the rectangle must not be: 40 away when it stands at its first place,
        // and the first place when it has moved. This shows that the old drawing was cleared and
        // not just a second one added.
        const int other = kMoveBy - shot.dx;
        auto atOther = [&](int h, int v) { return testsupport::PixelAt(screen, x0 + h + other, y0 + v + other) & 0xFFFFFF; };
        // The probe is 25 pixels from the left corner, at column 85. The frame's middle would be
        // column 110, so it keeps clear of marks at the corners and middles of the frame.
        EXPECT_EQ(at(kDrawFromH + 25, kDrawFromV), 0u) << shot.file << ": the top edge";
        EXPECT_EQ(at(kDrawFromH, kDrawFromV + 15), 0u) << shot.file << ": the left edge";
        EXPECT_EQ(at(kDrawFromH + 25, kDrawFromV + 15), 0xFFFFFFu) << shot.file << ": inside";
        EXPECT_EQ(atOther(kDrawFromH + 25, kDrawFromV), 0xFFFFFFu) << shot.file << ": not at the other place";
        // The corner handle: a 5 by 5 mark.
        EXPECT_EQ(at(kDrawToH + 2, kDrawToV + 2), 0u) << shot.file << ": the bottom-right mark";
        cairo_surface_destroy(screen);
    }
}

// The view's bars as a person meets them: the tool bar shows the current tool
// pressed, View item 4 puts the scroll bars in, and a click on the vertical bar's
// down arrow scrolls the drawing up by 32 pixels.
void (*gChartIdle)(ChartDocument&) = nullptr;
constexpr int kBarBoxTop = 100, kBarBoxLeft = 60, kBarBoxBottom = 160, kBarBoxRight = 200;

// Reports the four edges under the key with T, L, B or R added. The rect helper in the test body
// below reads the same four names, so the suffixes must stay in step.
void ReportRect(const std::string& key, const TbRect& r)
{
    testsupport::ChildReport(key + "T", int64_t(r.top));
    testsupport::ChildReport(key + "L", int64_t(r.left));
    testsupport::ChildReport(key + "B", int64_t(r.bottom));
    testsupport::ChildReport(key + "R", int64_t(r.right));
}

// Three stages follow one another: the first drawing builds the scene and clicks the scroll arrow,
// the click's handler saves the scrolled view and moves the mouse to a button, and the idle hook
// waits for the hover before it saves and leaves.
TEST_F(ChartAreaProgramTest, TheToolBarShowsTheCurrentToolAndTheScrollBarsArrowScrollsTheDrawing)
{
    gScreenFile = (home.path() / "bars").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"", "SAVE RECORD([T])" });
            ChartDocumentHooks& hooks = TheChartDocumentHooks();
            gChartDraw = hooks.DrawArea;
            gChartClick = hooks.ClickView;
            gStep = 0;
            hooks.LayOut = [](ChartDocument& doc) {
                doc.settings.showToolButtons = doc.settings.showToolBox = 1;
                // What this chart shows is looked at, not kept: closing asks nothing.
                doc.settings.askSaveOnClose = 0;
                ChartLayoutDocument(doc);
            };
            hooks.DrawArea = [](ChartDocument& doc) {
                // After the first drawing this hook just passes on to the chart. The step is set
                // before Shoot redraws the area, so that redraw cannot set up the scene a second
                // time.
                if (gStep != 0) {
                    gChartDraw(doc);
                    return;
                }
                gStep = 1;
                TbPoint corner { 0, 0 };
                TbPortLocalToGlobal(&corner);
                gWindowOnScreen = corner;
                testsupport::ChildReport("winH", int64_t(corner.h));
                testsupport::ChildReport("winV", int64_t(corner.v));
                Handle box = nullptr;
                if (ChartNewRectShape(doc, Units(kBarBoxTop, kBarBoxLeft, kBarBoxBottom, kBarBoxRight), 0, &box) == 0) {
                    auto* shape = ChartObjectAs<ChartShapeObject>(box);
                    shape->line.kind = 1;
                    const int16_t solid = 10000;
                    std::memcpy(shape->line.pattern, &solid, 2);
                    shape->line.width = 1024;
                    ChartAddObject(doc, box);
                }
                // The scroll bars are turned on before the geometry is asked for, so the reported
                // places describe the view as it is then drawn.
                ChartViewMenu(doc, 4);
                const ChartViewGeometry g = ChartComputeViewGeometry(doc);
                const ChartScrollBarPlaces bars = ChartPlaceScrollBars(doc);
                testsupport::ChildReport("scrollBars", doc.settings.showScrollH && doc.settings.showScrollV);
                ReportRect("area", doc.areaRect);
                ReportRect("bar", g.toolBar);
                ReportRect("b0", g.buttons[0]);
                ReportRect("b3", g.buttons[3]);
                ReportRect("v", bars.v);
                ReportRect("zoom", ChartMenuBarZoomBox(doc));
                testsupport::ChildReport("zoomShown", doc.hasZoomBox && doc.settings.showMenuBar);
                const RGBColor face = ChartSystemColour(gdi::COLOR_BTNFACE);
                // The components are 16 bits wide, and their upper bytes are packed as red, green,
                // blue. A component of 0xDDDD gives 0xDD, so the number can be compared directly
                // with a masked pixel.
                testsupport::ChildReport("face", int64_t(((face.red >> 8) << 16) | ((face.green >> 8) << 8) | (face.blue >> 8)));
                int32_t h = 0, v = 0;
                ChartGetOrigin(doc, &h, &v);
                testsupport::ChildReport("v0", int64_t(v));
                // The step is measured in document units at the current view, through the chart's
                // own conversion of 32 pixels. Since v grows upward, scrolling down lowers the
                // origin, and v0 - v1 must equal this number.
                testsupport::ChildReport("step", int64_t(ChartPixelsToDocLarge(doc, 32)));
                Shoot(doc, gScreenFile + "-before.png");
                // Six pixels above the bar's lower end and halfway across it lies the down arrow.
                const TbPoint arrow { int16_t(bars.v.bottom - 6), int16_t((bars.v.left + bars.v.right) / 2) };
                InjectDrag(arrow, arrow);
            };
            hooks.ClickView = [](ChartDocument& doc, const SqAreaEvent& event) {
                gChartClick(doc, event);
                if (gStep != 1)
                    return;
                gStep = 2;
                int32_t h = 0, v = 0;
                ChartGetOrigin(doc, &h, &v);
                testsupport::ChildReport("v1", int64_t(v));
                Shoot(doc, gScreenFile + "-after.png");
                // The mouse moves over the rectangle tool's button and rests there.
                const TbRect b = ChartComputeViewGeometry(doc).buttons[3];
                // A move without a button: the pointer is left on the tool's button, and what
                // follows is up to the chart's idle work, not to a click.
                testsupport::InjectMotion(gWindowOnScreen.h + (b.left + b.right) / 2, gWindowOnScreen.v + (b.top + b.bottom) / 2);
            };
            gChartIdle = hooks.Idle;
            hooks.Idle = [](ChartDocument& doc) {
                // The chart's own idle work comes first, so hoverPart is up to date when it is
                // examined. Until the pointer is recognised on part 3 this returns without doing
                // anything, and the step set below makes the rest run once.
                gChartIdle(doc);
                if (gStep != 2 || doc.hoverPart != 3)
                    return;
                gStep = 3;
                Shoot(doc, gScreenFile + "-hover.png");
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            };
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            gDispatcherServices.RunRecordEntry(1, false);
            testsupport::ChildReport("steps", int64_t(gStep));
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    ASSERT_EQ(run.Int("steps"), 3) << "the area was drawn, the bar's click reached the chart and the mouse rested on a button";
    EXPECT_TRUE(run.Bool("scrollBars")) << "View item 4 shows both bars";
    EXPECT_EQ(run.Int("v0") - run.Int("v1"), run.Int("step")) << "one arrow step down";
    auto rect = [&](const std::string& key) {
        return TbRect { int16_t(run.Int(key + "T")), int16_t(run.Int(key + "L")), int16_t(run.Int(key + "B")), int16_t(run.Int(key + "R")) };
    };
    const TbRect area = rect("area"), bar = rect("bar"), b0 = rect("b0"), b3 = rect("b3"), vBar = rect("v");
    const uint32_t face = uint32_t(run.Int("face"));
    cairo_surface_t* before = testsupport::LoadPngArgb(gScreenFile + "-before.png");
    cairo_surface_t* after = testsupport::LoadPngArgb(gScreenFile + "-after.png");
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    // Window pixels on the saved screen.
    const int ox = int(run.Int("winH")), oy = int(run.Int("winV"));
    // Works from the window's corner, not the area's, because the bar and button rectangles were
    // reported in window coordinates.
    auto at = [&](cairo_surface_t* s, int h, int v) { return testsupport::PixelAt(s, ox + h, oy + v) & 0xFFFFFF; };
    // The bar's face between the palette box and the first button.
    EXPECT_EQ(at(before, b0.left - 2, (bar.top + bar.bottom) / 2), face);
    // The current tool (select) pressed: its icon's corner is black; the rectangle
    // tool's corner shows the face and its glyph's top edge is black.
    const int i0h = (b0.left + b0.right - 16) / 2, i0v = (b0.top + b0.bottom - 16) / 2;
    // The icon is taken as 16 by 16 pixels centred in its button. For a button from 10 to 34 the
    // left side is (44 - 16) / 2 = 14, with four pixels free on both sides.
    const int i3h = (b3.left + b3.right - 16) / 2, i3v = (b3.top + b3.bottom - 16) / 2;
    EXPECT_EQ(at(before, i0h, i0v), 0u) << "the chosen tool is pressed";
    EXPECT_EQ(at(before, i3h, i3v), face) << "another tool lies on the face";
    EXPECT_EQ(at(before, i3h + 6, i3v + 3), 0u) << "the rectangle tool's glyph";
    // The vertical bar: dimmed while the area is not yet active, its frame in ink once
    // the click made it active; its face inside.
    EXPECT_NE(at(before, vBar.left, (vBar.top + vBar.bottom) / 2), 0u) << "dimmed";
    // The same pixel is read in both screens, so the difference comes from the area having become
    // active through the click, not from another place on the bar.
    EXPECT_EQ(at(after, vBar.left, (vBar.top + vBar.bottom) / 2), 0u);
    EXPECT_EQ(at(before, (vBar.left + vBar.right) / 2, (vBar.top + vBar.bottom) / 2), 0xDDDDDDu);
    // The in-area menu bar's zoom box: its icon's black lens on white.
    ASSERT_TRUE(run.Bool("zoomShown"));
    const TbRect zoom = rect("zoom");
    int black = 0, white = 0;
    // Counting both colours shows an icon rather than a solid box: one filled with black or left
    // white fails one of the two limits.
    for (int v = zoom.top; v < zoom.bottom; ++v)
        for (int h = zoom.left; h < zoom.right; ++h) {
            const uint32_t p = at(before, h, v);
            black += p == 0u ? 1 : 0;
            white += p == 0xFFFFFFu ? 1 : 0;
        }
    EXPECT_GT(black, 20) << "the zoom box's icon";
    EXPECT_GT(white, 20);
    // The box's top edge, found down its middle column below the tool bar, is 32 pixels
    // higher after the click.
    auto topEdge = [&](cairo_surface_t* s) {
        // The column runs through the middle of the box, 130 pixels from the area's left. The
        // search starts two pixels under the tool bar to skip its lower edge, and gives the first
        // black row, or -1 when there is none.
        const int column = area.left + (kBarBoxLeft + kBarBoxRight) / 2;
        for (int v = bar.bottom + 2; v < vBar.bottom; ++v)
            if (at(s, column, v) == 0u)
                return v;
        return -1;
    };
    const int edgeBefore = topEdge(before), edgeAfter = topEdge(after);
    ASSERT_GT(edgeBefore, 0) << "the box is drawn";
    EXPECT_EQ(edgeAfter, edgeBefore - 32);
    // Under the mouse the rectangle tool's icon is framed.
    cairo_surface_t* hover = testsupport::LoadPngArgb(gScreenFile + "-hover.png");
    ASSERT_NE(hover, nullptr);
    // In the first screen this same corner showed the bar's face, so black here comes from the
    // pointer resting on the button.
    EXPECT_EQ(at(hover, i3h, i3v), 0u) << "the hover icon's frame";
    EXPECT_EQ(at(hover, i0h, i0v), 0u) << "the current tool still pressed";
    cairo_surface_destroy(hover);
    cairo_surface_destroy(before);
    cairo_surface_destroy(after);
}

} // namespace

namespace {

// The chart placed below the area's menu bar, in pixels from the area's corner.
const TbRect kMenuChart { 40, 40, 200, 340 };
std::string gBeforeFile, gAfterFile;

// Adds a sample chart of type 2 and selects it, so that commands on the selection have a target.
// The record is attached to the chart object before it is added and before its bounds are set. A
// failed creation leaves the document without a chart.
void PlaceSelectedColumns(ChartDocument& doc)
{
    Handle record = nullptr, chart = nullptr;
    if (ChartNewSampleChart(&doc, 2, kMenuChart, &record) != 0 || ChartNewObject(doc, kChartObjChart, &chart) != 0)
        return;
    ChartObjectAs<ChartChartObject>(chart)->record = ChartHandleValue(record);
    ChartAddObject(doc, chart);
    ChartSetChartBounds(doc,
        ChartDocRect { -kMenuChart.top * 1024, kMenuChart.left * 1024, -kMenuChart.bottom * 1024,
            kMenuChart.right * 1024 },
        chart);
    ChartSelectObject(doc, chart, true);
    // The flag set on the object changes the selection, and the document's view of it is rebuilt
    // afterwards. Keep the two together, also where a test clears the flag.
    ChartRebuildSelection(doc);
    // A question about the change of type would open a further window. The scripted clicks answer
    // just the type dialog, so the question is turned off.
    doc.alertOnTypeChange = 0;
}

// Saves what is on the screen without redrawing the area, unlike Shoot. Callers draw first and
// choose the key under which the result is reported.
void SaveScreen(const std::string& file, const char* key)
{
    TbWindowsMarkScreenChanged();
    TbWindowsComposite(HostDisplayScreenSurface());
    testsupport::ChildReport(key, testsupport::SaveScreenPng(file));
}

} // namespace

// The form's chart area shows its menu bar; the user presses on "Chart", chooses its
// first item, the type dialog comes up on the screen, the pie's button and OK are
// clicked, and the area shows the chart as a pie.
TEST_F(ChartAreaProgramTest, TheAreasChartMenuOpensTheTypeDialogAndTheNewTypeIsDrawn)
{
    gBeforeFile = (home.path() / "before.png").string();
    gAfterFile = (home.path() / "after.png").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            // Lets form dialogs really run in this process, and is switched back after the entry
            // together with the window maker.
            RunFormDialogsOnHeadlessScreen(true);
            testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"",
                                                                 "SAVE RECORD([T])" })));
            ChartDocumentHooks& hooks = TheChartDocumentHooks();
            hooks.LayOut = [](ChartDocument& doc) {
                if (ChartHandleListCount(ChartHandleOf(doc.objects)) == 0)
                    PlaceSelectedColumns(doc);
            };
            hooks.DrawArea = [](ChartDocument& doc) {
                TheChartDocumentHooks().DrawArea = nullptr;
                ChartDrawArea(doc);
                TbPoint corner { doc.areaRect.top, doc.areaRect.left };
                TbPortLocalToGlobal(&corner);
                gAreaOnScreen = corner;
                SaveScreen(gBeforeFile, "before");
                const TbRect bar = ChartMenuBarRect(doc);
                testsupport::ChildReport("barTop", int64_t(bar.top - doc.areaRect.top));
                testsupport::ChildReport("barBottom", int64_t(bar.bottom - doc.areaRect.top));
                // The title's edges are measured from the bar's left, so their middle is moved
                // into area coordinates before the area's screen corner is added. Index 5 is
                // "Chart", the same number the chosen command reports.
                const int16_t h = int16_t((doc.menuTitles[5][0] + doc.menuTitles[5][1]) / 2 + bar.left - doc.areaRect.left);
                testsupport::ChildReport("titleLeft", int64_t(doc.menuTitles[5][0] + bar.left - doc.areaRect.left));
                testsupport::ChildReport("titleRight", int64_t(doc.menuTitles[5][1] + bar.left - doc.areaRect.left));
                // The menu answers its first item when it pops up.
                TbMenuPopUpScriptItem(1);
                // The pop-up's answer is scripted before this click is queued. The press then
                // opens the menu and takes item 1 without further input.
                testsupport::InjectClick(corner.h + h, corner.v + (bar.top + bar.bottom) / 2 - doc.areaRect.top);
            };
            static int64_t sWindows = 0;
            // Called when a dialog needs its window. It makes the standard one, then queues clicks
            // on the pie's button and on OK in that order, so they are waiting when the dialog
            // starts to run. Without a window there is nothing to click.
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                ++sWindows;
                VFormWindow* window = MakeStandardDialogWindow(request);
                TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                if (w == nullptr)
                    return window;
                for (const char* name : { "type2", "vOK" }) {
                    TbRect r {};
                    GetDialogObjectRect(request.dialog, name, &r);
                    testsupport::InjectClick(w->bounds.left + (r.left + r.right) / 2, w->bounds.top + (r.top + r.bottom) / 2);
                }
                return window;
            });
            // Wraps the command to look at it from both sides: the choice is reported before it
            // runs, and the chart's type and the screen after it. The type dialog has been
            // answered by then, because it runs inside ChartRunMenuCommand.
            hooks.RunMenuCommand = [](ChartDocument& doc, int16_t menu, int16_t item) {
                testsupport::ChildReport("chosen", int64_t(menu * 100 + item));
                testsupport::ChildReport("origin", int64_t(TheChartGlobals()->commandOrigin));
                ChartRunMenuCommand(doc, menu, item);
                testsupport::ChildReport("windows", sWindows);
                Handle chart = nullptr;
                ChartResolveObjectRef(doc, kChartObjChart, -1, &chart);
                testsupport::ChildReport("type", int64_t(chart ? ChartRecordBytes(ChartRecordOfObject(chart))[kCrType] : 0));
                ChartDrawArea(doc);
                SaveScreen(gAfterFile, "after");
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            };
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            gDispatcherServices.RunRecordEntry(1, false);
            testsupport::ChildReport("areaH", int64_t(gAreaOnScreen.h));
            testsupport::ChildReport("areaV", int64_t(gAreaOnScreen.v));
            // Both dialog settings are undone once the entry has ended, so that nothing later in
            // this process runs with the scripted clicks.
            SetDialogWindowMaker(nullptr);
            RunFormDialogsOnHeadlessScreen(false);
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    ASSERT_TRUE(run.Bool("before"));
    // Menu and item are packed as menu * 100 + item, so menu 5, item 1 reads 501.
    EXPECT_EQ(501, run.Int("chosen")) << "Chart > Chart Type...";
    EXPECT_EQ(3, run.Int("origin")) << "chosen in the menu bar";
    EXPECT_EQ(1, run.Int("windows")) << "the type dialog was shown";
    EXPECT_EQ(6, run.Int("type")) << "a pie";
    ASSERT_TRUE(run.Bool("after"));

    cairo_surface_t* before = testsupport::LoadPngArgb(gBeforeFile);
    cairo_surface_t* after = testsupport::LoadPngArgb(gAfterFile);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    const int x0 = int(run.Int("areaH")), y0 = int(run.Int("areaV"));
    auto at = [&](cairo_surface_t* s, int h, int v) { return testsupport::PixelAt(s, x0 + h, y0 + v) & 0xFFFFFF; };
    // The bar: its colour beside the titles, dark text inside the Chart title.
    const int barMiddle = int(run.Int("barTop") + run.Int("barBottom")) / 2;
    EXPECT_EQ(0xEEEEEEu, at(before, int(run.Int("titleLeft")) + 1, int(run.Int("barTop")) + 1));
    int dark = 0;
    // Searches the title's rectangle for pixels whose lowest colour byte is below 0x60, dark
    // enough for text but not for the bar's 0xEE.
    for (int v = int(run.Int("barTop")); v < int(run.Int("barBottom")); ++v)
        for (int h = int(run.Int("titleLeft")); h < int(run.Int("titleRight")); ++h)
            dark += (at(before, h, v) & 0xFF) < 0x60 ? 1 : 0;
    EXPECT_GT(dark, 10) << "the title \"Chart\" is written";
    EXPECT_EQ(0xEEEEEEu, at(after, int(run.Int("titleLeft")) + 1, barMiddle - 5)) << "drawn normal again";
    // The chart's place shows another drawing: the pie instead of the columns.
    int differing = 0;
    // The chart's place has 300 by 160 pixels, 48000 in total. The limit of 2000 is far above what
    // a moved selection mark would change.
    for (int v = kMenuChart.top; v < kMenuChart.bottom; ++v)
        for (int h = kMenuChart.left; h < kMenuChart.right; ++h)
            differing += at(before, h, v) != at(after, h, v) ? 1 : 0;
    EXPECT_GT(differing, 2000);
    cairo_surface_destroy(before);
    cairo_surface_destroy(after);
}

// The user selects the text in the form's chart area and chooses Text > Style > Bold
// in the area's bar with a real press on the "Text" title (the pop-up's answer
// scripted): the text is bold, and more of its place is inked on the screen.
TEST_F(ChartAreaProgramTest, TextStyleBoldFromTheAreasBarInksTheTextHeavier)
{
    gBeforeFile = (home.path() / "plain.png").string();
    gAfterFile = (home.path() / "bold.png").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"",
                                                                 "SAVE RECORD([T])" })));
            // Static because two hooks share it: the layout creates the text and the menu command
            // examines it, and neither can capture.
            static Handle sText = nullptr;
            ChartDocumentHooks& hooks = TheChartDocumentHooks();
            hooks.LayOut = [](ChartDocument& doc) {
                // The style is looked at, not kept: closing asks nothing.
                doc.settings.askSaveOnClose = 0;
                if (ChartHandleListCount(ChartHandleOf(doc.objects)) != 0)
                    return;
                // Set before the reference is inserted, so that the text appears as the field's
                // value and the ink being compared is that of "Nadia".
                doc.showValues = 1;
                if (ChartInsertFieldValue(doc, 1, 1, &sText) != 0 || sText == nullptr)
                    return;
                ChartSetObjectBounds(doc, Units(kMenuChart.top, kMenuChart.left, kMenuChart.top + 40, kMenuChart.right), sText);
                ChartSelectObject(doc, sText, true);
                ChartRebuildSelection(doc);
            };
            hooks.DrawArea = [](ChartDocument& doc) {
                TheChartDocumentHooks().DrawArea = nullptr;
                ChartDrawArea(doc);
                TbPoint corner { doc.areaRect.top, doc.areaRect.left };
                TbPortLocalToGlobal(&corner);
                gAreaOnScreen = corner;
                SaveScreen(gBeforeFile, "before");
                const TbRect bar = ChartMenuBarRect(doc);
                const int16_t h = int16_t((doc.menuTitles[4][0] + doc.menuTitles[4][1]) / 2 + bar.left - doc.areaRect.left);
                // Text's third item opens the style menu, shown under the third id from 80.
                TbMenuPopUpScriptSubmenuItem(82, 2);
                testsupport::InjectClick(corner.h + h, corner.v + (bar.top + bar.bottom) / 2 - doc.areaRect.top);
            };
            hooks.RunMenuCommand = [](ChartDocument& doc, int16_t menu, int16_t item) {
                testsupport::ChildReport("chosen", int64_t(menu * 100 + item));
                ChartRunMenuCommand(doc, menu, item);
                testsupport::ChildReport("error", int64_t(ChartLastMenuError()));
                TbTextEdit* edit = sText != nullptr ? ChartTextRecord(doc, sText) : nullptr;
                // The bit is taken from the faces common to the text, so a partly bold text does
                // not count. A null edit record reports false instead of being read.
                testsupport::ChildReport("bold", edit != nullptr && (ChartTEStyleOf(edit, true).facesCommon & 1) != 0);
                ChartDrawArea(doc);
                SaveScreen(gAfterFile, "after");
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            };
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            gDispatcherServices.RunRecordEntry(1, false);
            testsupport::ChildReport("areaH", int64_t(gAreaOnScreen.h));
            testsupport::ChildReport("areaV", int64_t(gAreaOnScreen.v));
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    ASSERT_TRUE(run.Bool("before"));
    EXPECT_EQ(1002, run.Int("chosen")) << "Text > Style > Bold answers the style menu's item";
    EXPECT_EQ(0, run.Int("error"));
    EXPECT_TRUE(run.Bool("bold"));
    ASSERT_TRUE(run.Bool("after"));
    cairo_surface_t* before = testsupport::LoadPngArgb(gBeforeFile);
    cairo_surface_t* after = testsupport::LoadPngArgb(gAfterFile);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    const int x0 = int(run.Int("areaH")), y0 = int(run.Int("areaV"));
    // Counts dark pixels in the text's box, drawn in 2 pixels on every side: rows 42 to 77,
    // columns 42 to 337. The same area is used for both screens, so the selection's share of ink
    // does not decide the outcome.
    auto inked = [&](cairo_surface_t* shot) {
        int n = 0;
        for (int v = kMenuChart.top + 2; v < kMenuChart.top + 38; ++v)
            for (int h = kMenuChart.left + 2; h < kMenuChart.right - 2; ++h)
                n += (testsupport::PixelAt(shot, x0 + h, y0 + v) & 0xFF) < 0x80 ? 1 : 0;
        return n;
    };
    const int plain = inked(before), heavy = inked(after);
    EXPECT_GT(plain, 20) << "the text is drawn";
    EXPECT_GT(heavy, plain) << "bold takes more ink";
    cairo_surface_destroy(before);
    cairo_surface_destroy(after);
}

// The form's chart area draws a column chart; File > Save As writes it as a chart
// document. A new run of the program shows the form again with an empty area, File >
// Open reads the file into it, and the area shows the same pixels.
TEST_F(ChartAreaProgramTest, AChartSavedFromTheAreaIsOpenedByTheNextRunAndDrawnTheSame)
{
    static std::string sDocument;
    sDocument = (home.path() / "Columns.ctdc").string();
    gBeforeFile = (home.path() / "saved.png").string();
    gAfterFile = (home.path() / "opened.png").string();
    // What both runs share: the record, the area drawn once, the File menu's item run
    // with the file dialog answered, the screen saved and the entry left.
    static int16_t sItem = 0;
    static std::string* sShot = nullptr;
    // Runs the program with one File menu item: 5 saves, 2 opens. The item and the screen's path
    // go through statics, since the DrawArea hook cannot capture, while the outer lambda takes
    // place by value.
    auto run = [&](int16_t item, std::string* shot, bool place) {
        sItem = item;
        sShot = shot;
        return RunInNewProcess(
            [place] {
                static ReportingDialogs spy;
                DialogProviderInstall(&spy);
                testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"",
                                                                     "SAVE RECORD([T])" })));
                ChartDocumentHooks& hooks = TheChartDocumentHooks();
                if (place)
                    hooks.LayOut = [](ChartDocument& doc) {
                        if (ChartHandleListCount(ChartHandleOf(doc.objects)) != 0)
                            return;
                        PlaceSelectedColumns(doc);
                        // The chart is deselected before it is drawn and saved. Selection marks in
                        // the first screen would otherwise count as differences from the opened
                        // document.
                        ChartSetSelectedFlag(doc, false, ChartHandleOf(doc.objects));
                        ChartRebuildSelection(doc);
                    };
                hooks.DrawArea = [](ChartDocument& doc) {
                    TheChartDocumentHooks().DrawArea = nullptr;
                    // Taking out the layout hook as well means that from here on a chart in the
                    // area comes from the menu command, not from another placement.
                    TheChartDocumentHooks().LayOut = nullptr;
                    TbPoint corner { doc.areaRect.top, doc.areaRect.left };
                    TbPortLocalToGlobal(&corner);
                    gAreaOnScreen = corner;
                    testsupport::ChildReport("objectsBefore", int64_t(ChartHandleListCount(ChartHandleOf(doc.objects))));
                    // The install call returns the provider that was active. It is put back right
                    // after the command, so the script answers this one file dialog and nothing
                    // later.
                    DialogProvider* spyProvider = DialogProviderInstall(&DialogScript());
                    DialogScript().Reset();
                    if (sItem == 5)
                        DialogScript().Push(DialogScriptStep::Save(sDocument));
                    else
                        DialogScript().Push(DialogScriptStep::Open({ sDocument }));
                    ChartRunMenuCommand(doc, 2, sItem);
                    DialogProviderInstall(spyProvider);
                    testsupport::ChildReport("error", int64_t(ChartLastMenuError()));
                    testsupport::ChildReport("objects", int64_t(ChartHandleListCount(ChartHandleOf(doc.objects))));
                    testsupport::ChildReport("file", ChartDocumentFilePath(doc));
                    ChartDrawArea(doc);
                    SaveScreen(*sShot, "shot");
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
                };
                ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
                gDispatcherServices.RunRecordEntry(1, false);
                testsupport::ChildReport("areaH", int64_t(gAreaOnScreen.h));
                testsupport::ChildReport("areaV", int64_t(gAreaOnScreen.v));
                UnloadRecord(1);
            },
            ProgramLayers());
    };
    testsupport::ChildOutcome saved = run(5, &gBeforeFile, true);
    ASSERT_TRUE(saved.Bool("open"));
    EXPECT_EQ(0, saved.Int("error"));
    EXPECT_EQ(1, saved.Int("objects"));
    EXPECT_EQ(sDocument, saved.Text("file"));
    ASSERT_TRUE(saved.Bool("shot"));
    uint32_t type = 0, creator = 0;
    // The file's type is read from its AFP information, not from its contents, and must be the
    // chart's document type.
    ASSERT_EQ(0, HostReadAfpInfo(sDocument, type, creator));
    EXPECT_EQ(kChartDocMagic, type);

    testsupport::ChildOutcome opened = run(2, &gAfterFile, false);
    ASSERT_TRUE(opened.Bool("open"));
    EXPECT_EQ(0, opened.Int("objectsBefore")) << "the new run's area starts empty";
    EXPECT_EQ(0, opened.Int("error"));
    EXPECT_EQ(1, opened.Int("objects"));
    ASSERT_TRUE(opened.Bool("shot"));
    // The comparison below uses the first run's corner for both screens, so it would be
    // meaningless if the form had opened elsewhere.
    ASSERT_EQ(saved.Int("areaH"), opened.Int("areaH"));
    ASSERT_EQ(saved.Int("areaV"), opened.Int("areaV"));

    cairo_surface_t* before = testsupport::LoadPngArgb(gBeforeFile);
    cairo_surface_t* after = testsupport::LoadPngArgb(gAfterFile);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    const int x0 = int(saved.Int("areaH")), y0 = int(saved.Int("areaV"));
    // The whole area is compared, 400 by 220 pixels, including its margins.
    const int width = kAreaRect.right - kAreaRect.left, height = kAreaRect.bottom - kAreaRect.top;
    int differing = 0, inked = 0;
    for (int v = 0; v < height; ++v)
        for (int h = 0; h < width; ++h) {
            const uint32_t a = testsupport::PixelAt(before, x0 + h, y0 + v) & 0xFFFFFF;
            const uint32_t b = testsupport::PixelAt(after, x0 + h, y0 + v) & 0xFFFFFF;
            differing += a != b ? 1 : 0;
            inked += a != 0xFFFFFF ? 1 : 0;
        }
    // Guards the equality below: two empty areas would also agree in all 88000 pixels.
    EXPECT_GT(inked, 2000) << "the chart was drawn";
    EXPECT_EQ(0, differing) << "the opened document draws as the saved one did";
    cairo_surface_destroy(before);
    cairo_surface_destroy(after);
}

// The user changes the form's chart and leaves the record with Escape: the area asks
// whether to save the changes before it closes. "Don't Save" lets it close as it is;
// "Save" asks for a file and writes the chart there, and a new process reads it back.
TEST_F(ChartAreaProgramTest, ClosingTheFormAfterTheChartChangedAsksToSaveIt)
{
    static std::string sDocument;
    sDocument = (home.path() / "Asked.ctdc").string();
    static const char* sButton = nullptr;
    // The button's object name is the one difference between the two runs. It travels in a static,
    // because the window maker that clicks it cannot capture.
    auto run = [&](const char* button) {
        sButton = button;
        return RunInNewProcess(
            [] {
                static ReportingDialogs spy;
                DialogProviderInstall(&spy);
                RunFormDialogsOnHeadlessScreen(true);
                testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"",
                                                                     "SAVE RECORD([T])" })));
                ChartDocumentHooks& hooks = TheChartDocumentHooks();
                hooks.DrawArea = [](ChartDocument& doc) {
                    TheChartDocumentHooks().DrawArea = nullptr;
                    ChartDrawArea(doc);
                    // The change: the chart's columns put into the area.
                    PlaceSelectedColumns(doc);
                    // Placing the objects alone is not relied on to count as a change. The mark is
                    // what makes the area ask when the queued Escape closes the form.
                    ChartMarkModified(doc);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
                };
                static int64_t sAsked = 0;
                SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                    VFormWindow* window = MakeStandardDialogWindow(request);
                    TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                    if (w == nullptr)
                        return window;
                    ++sAsked;
                    Str255 text = {};
                    GetDialogText(request.dialog, "vMessage", text);
                    // The text has its length in the first byte and its characters after it, so
                    // the string is built from text + 1 with text[0] characters.
                    testsupport::ChildReport("question", std::string(reinterpret_cast<const char*>(text + 1), text[0]));
                    TbRect r {};
                    GetDialogObjectRect(request.dialog, sButton, &r);
                    // The rectangle starts as zeros, so a button that was not found stays empty
                    // and reports false.
                    testsupport::ChildReport("button", r.right > r.left);
                    DialogScript().Reset();
                    DialogScript().Push(DialogScriptStep::Save(sDocument));
                    // The file dialog's answer is ready before the button is clicked. With "vOk"
                    // the save uses it; with "vDiscard" it stays unused, and no file may appear.
                    DialogProviderInstall(&DialogScript());
                    testsupport::InjectClick(w->bounds.left + (r.left + r.right) / 2, w->bounds.top + (r.top + r.bottom) / 2);
                    return window;
                });
                ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
                gDispatcherServices.RunRecordEntry(1, false);
                testsupport::ChildReport("asked", sAsked);
                testsupport::ChildReport("left", FirstOpenDialog() == nullptr);
                SetDialogWindowMaker(nullptr);
                RunFormDialogsOnHeadlessScreen(false);
                UnloadRecord(1);
            },
            ProgramLayers());
    };
    // The discarding run must come first: both runs use the same path, and the check that no file
    // exists holds only before the saving run writes one.
    testsupport::ChildOutcome discarded = run("vDiscard");
    ASSERT_TRUE(discarded.Bool("open"));
    EXPECT_EQ(1, discarded.Int("asked"));
    EXPECT_EQ("Save the changes to \"Sales\"?", discarded.Text("question"));
    EXPECT_TRUE(discarded.Bool("button"));
    EXPECT_TRUE(discarded.Bool("left")) << "the question closed and the entry ended";
    EXPECT_FALSE(std::filesystem::exists(sDocument)) << "nothing saved";

    testsupport::ChildOutcome saved = run("vOk");
    ASSERT_TRUE(saved.Bool("open"));
    EXPECT_EQ(1, saved.Int("asked"));
    EXPECT_TRUE(saved.Bool("left"));
    ASSERT_TRUE(std::filesystem::exists(sDocument)) << "Save asked for a file and wrote it";
    // Reads the file without a form, through the plug-in's own entry: initialise, command 10 for a
    // document, open the file into it, release. An early return leaves "error" and "chart"
    // unreported, and the check on the chart then fails.
    testsupport::ChildOutcome reread = RunInNewProcess(
        [] {
            std::vector<std::vector<uint8_t>> none;
            int32_t cell = 0;
            if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                return;
            uint8_t result[kLanguageRecordSize] = {};
            void* args[] = { nullptr };
            ChartPluginMain(10, args, &cell, result);
            int32_t handle = 0;
            // The command's result begins with the document's 32-bit handle, which ChartDocumentOf
            // turns into the document, or null.
            std::memcpy(&handle, result, 4);
            ChartDocument* doc = ChartDocumentOf(handle);
            if (doc == nullptr)
                return;
            testsupport::ChildReport("error", int64_t(ChartOpenDocumentFile(*doc, sDocument, false)));
            Handle chart = nullptr;
            ChartResolveObjectRef(*doc, kChartObjChart, -1, &chart);
            testsupport::ChildReport("chart", chart != nullptr);
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(0, reread.Int("error"));
    EXPECT_TRUE(reread.Bool("chart")) << "the saved file holds the chart";
}

namespace {

// Follows the window through its life: 1 after the click on the zoom box, 2 when the window has
// drawn and its menu was pressed, 3 after the command, 4 when the close box was clicked, 5 when
// the form's area draws again.
int gWindowStage = 0;
std::string gWindowBefore, gWindowAfter;

// The chart's own drawing, whatever the test's hook is.
void DrawForReal(ChartDocument& doc)
{
    // The hook is put aside for one drawing and then restored, unlike in the tests that drop it
    // for good. The stages need it again at later drawings, both in the form and in the window.
    ChartDocumentHooks& hooks = TheChartDocumentHooks();
    const auto hook = hooks.DrawArea;
    hooks.DrawArea = nullptr;
    ChartDrawArea(doc);
    hooks.DrawArea = hook;
}

// Reports the window's place and size with values no real window gives, -1 and 0, when the
// document has none. The place later serves as the base for reading the two screens.
void ReportWindow(ChartDocument& doc)
{
    TbWindow* w = ChartWindowOf(doc);
    testsupport::ChildReport("windowH", int64_t(w ? w->bounds.left : -1));
    testsupport::ChildReport("windowV", int64_t(w ? w->bounds.top : -1));
    testsupport::ChildReport("windowKind", int64_t(w ? w->kind : 0));
    testsupport::ChildReport("windowWidth", int64_t(w ? w->bounds.right - w->bounds.left : 0));
}

} // namespace

// The zoom box at the end of the area's menu bar opens the chart in a window of its
// own with the chart's menus in the program's menu bar; Chart > Chart Type... chosen
// there with the mouse turns the columns into a pie on the window's screen; the close
// box ends the window and the program's menu bar is the one it was.
TEST_F(ChartAreaProgramTest, TheZoomBoxEditsTheChartInAWindowWhoseMenuChangesItAndWhichCloses)
{
    gWindowBefore = (home.path() / "window-before.png").string();
    gWindowAfter = (home.path() / "window-after.png").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            RunFormDialogsOnHeadlessScreen(true);
            testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"",
                                                                 "SAVE RECORD([T])" })));
            ChartDocumentHooks& hooks = TheChartDocumentHooks();
            static auto sLayOut = hooks.LayOut;
            hooks.LayOut = [](ChartDocument& doc) {
                if (sLayOut != nullptr)
                    sLayOut(doc);
                if (ChartHandleListCount(ChartHandleOf(doc.objects)) == 0)
                    PlaceSelectedColumns(doc);
            };
            static TbMenuList* sBarBefore = nullptr;
            // The window is remembered by number and not by pointer, so that after closing it can
            // be looked up again and found gone.
            static uint32_t sWindowId = 0;
            hooks.DrawArea = [](ChartDocument& doc) {
                DrawForReal(doc);
                // The stage together with the document's kind picks the branch: the form's area
                // and the window draw through the same hook. A drawing that fits no branch is
                // drawn and otherwise ignored.
                if (gWindowStage == 0 && doc.kind == kChartDocFull) {
                    // In the form: a press on the zoom box at the bar's right end.
                    gWindowStage = 1;
                    sBarBefore = TbMenuBarGetCurrent();
                    const TbRect bar = ChartMenuBarRect(doc);
                    TbPoint box { int16_t((bar.top + bar.bottom) / 2), int16_t(doc.areaRect.right - 8) };
                    TbPortLocalToGlobal(&box);
                    testsupport::InjectClick(box.h, box.v);
                } else if (gWindowStage == 1 && doc.kind == kChartDocWindowMenuBar) {
                    gWindowStage = 2;
                    ReportWindow(doc);
                    sWindowId = uint32_t(doc.chartWindow);
                    testsupport::ChildReport("chartMenusShown", TbMenuFindById(kChartFirstMenu + 4) != nullptr);
                    // Its title can be opened: the menu is enabled in the bar.
                    testsupport::ChildReport("chartMenuEnabled",
                        TbMenuFindById(kChartFirstMenu + 4) != nullptr && TbMenuFindById(kChartFirstMenu + 4)->enabled);
                    testsupport::ChildReport("hostBarKept", sBarBefore != nullptr && TbMenuBarGetCurrent() != sBarBefore);
                    SaveScreen(gWindowBefore, "before");
                    // A real press on the bar's "Chart" title; its pop-up answers the first
                    // item (a pop-up cannot be played headless inside a process's loop).
                    int32_t index = -1;
                    // TbMenuAtIndex counts from 1, while the title's rectangle is asked for with
                    // an index from 0, hence i - 1. If the menu is not in the bar, index stays -1
                    // and "menuClicked" is false.
                    for (int16_t i = 1; TbMenuAtIndex(i) != nullptr; ++i)
                        if (TbMenuAtIndex(i)->id == kChartFirstMenu + 4)
                            index = i - 1;
                    TbRect title {};
                    testsupport::ChildReport("menuClicked", index >= 0 && MainMenuBarTitleRect(index, &title));
                    static int32_t (*sHostChoice)(const TbEventRecord&) = TheMenuBarServices().menuChoiceOfEvent;
                    static TbRect sTitle;
                    sTitle = title;
                    // Replaces the program's menu choice for one press and restores it first. It
                    // answers only if the press lies in the title's rectangle, with the menu's
                    // number in the upper 16 bits and item 1 in the lower; 0 means nothing was
                    // chosen.
                    TheMenuBarServices().menuChoiceOfEvent = [](const TbEventRecord& press) {
                        TheMenuBarServices().menuChoiceOfEvent = sHostChoice;
                        const bool onTitle = TbPointInRect(press.where, sTitle);
                        testsupport::ChildReport("pressOnTitle", onTitle);
                        return onTitle ? int32_t(kChartFirstMenu + 4) * 65536 + 1 : 0;
                    };
                    testsupport::InjectClick((title.left + title.right) / 2, (title.top + title.bottom) / 2);
                } else if (gWindowStage == 3 && doc.kind == kChartDocWindowMenuBar) {
                    gWindowStage = 4;
                    testsupport::ChildReport("chartMenuStillEnabled",
                        TbMenuFindById(kChartFirstMenu + 4) != nullptr && TbMenuFindById(kChartFirstMenu + 4)->enabled);
                    SaveScreen(gWindowAfter, "after");
                    // The close box at the left of the title bar.
                    TbWindow* w = ChartWindowOf(doc);
                    // The bounds begin below the title bar, so half its height above the top, and
                    // 6 pixels in from the left, hits the close box.
                    if (w != nullptr)
                        testsupport::InjectClick(w->bounds.left + 6, w->bounds.top - kTbTitleBarHeight / 2);
                } else if (gWindowStage == 4 && doc.kind == kChartDocFull) {
                    gWindowStage = 5;
                    testsupport::ChildReport("windowGone", TbWindowFromId(sWindowId) == nullptr);
                    testsupport::ChildReport("hostBarBack", TbMenuBarGetCurrent() == sBarBefore);
                    testsupport::ChildReport("chartMenusGone", TbMenuFindById(kChartFirstMenu + 4) == nullptr);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
                }
            };
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                if (w == nullptr)
                    return window;
                for (const char* name : { "type2", "vOK" }) {
                    TbRect r {};
                    GetDialogObjectRect(request.dialog, name, &r);
                    testsupport::InjectClick(w->bounds.left + (r.left + r.right) / 2, w->bounds.top + (r.top + r.bottom) / 2);
                }
                return window;
            });
            hooks.RunMenuCommand = [](ChartDocument& doc, int16_t menu, int16_t item) {
                testsupport::ChildReport("chosen", int64_t(menu * 100 + item));
                testsupport::ChildReport("origin", int64_t(TheChartGlobals()->commandOrigin));
                ChartRunMenuCommand(doc, menu, item);
                Handle chart = nullptr;
                ChartResolveObjectRef(doc, kChartObjChart, -1, &chart);
                testsupport::ChildReport("type", int64_t(chart ? ChartRecordBytes(ChartRecordOfObject(chart))[kCrType] : 0));
                // Set after the command has finished. Drawings during the command still see stage
                // 2, which fits no branch, so the second screen shows the changed chart.
                gWindowStage = 3;
            };
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            gDispatcherServices.RunRecordEntry(1, false);
            testsupport::ChildReport("stage", int64_t(gWindowStage));
            SetDialogWindowMaker(nullptr);
            RunFormDialogsOnHeadlessScreen(false);
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    ASSERT_EQ(5, run.Int("stage")) << "the window opened, took the menu choice, closed and the area drew again";
    EXPECT_EQ(kChartWindowKind, run.Int("windowKind"));
    EXPECT_GE(run.Int("windowWidth"), kChartWindowMinWidth);
    EXPECT_TRUE(run.Bool("chartMenusShown")) << "the chart's menus are in the program's bar";
    EXPECT_TRUE(run.Bool("chartMenuEnabled")) << "the Chart menu opens for the selected chart";
    EXPECT_TRUE(run.Bool("chartMenuStillEnabled")) << "and again after the choice";
    EXPECT_TRUE(run.Bool("hostBarKept")) << "the program's own bar is put aside, not changed";
    EXPECT_TRUE(run.Bool("menuClicked"));
    EXPECT_TRUE(run.Bool("pressOnTitle")) << "the press landed on the bar's Chart title";
    EXPECT_EQ(501, run.Int("chosen")) << "Chart > Chart Type...";
    EXPECT_EQ(3, run.Int("origin")) << "chosen in the menu bar";
    EXPECT_EQ(6, run.Int("type")) << "a pie";
    EXPECT_TRUE(run.Bool("windowGone"));
    EXPECT_TRUE(run.Bool("hostBarBack"));
    EXPECT_TRUE(run.Bool("chartMenusGone"));
    ASSERT_TRUE(run.Bool("before"));
    ASSERT_TRUE(run.Bool("after"));

    cairo_surface_t* before = testsupport::LoadPngArgb(gWindowBefore);
    cairo_surface_t* after = testsupport::LoadPngArgb(gWindowAfter);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    const int x0 = int(run.Int("windowH")), y0 = int(run.Int("windowV"));
    auto at = [&](cairo_surface_t* s, int h, int v) { return testsupport::PixelAt(s, x0 + h, y0 + v) & 0xFFFFFF; };
    // The columns are drawn in the window, and the pie takes their place.
    int inked = 0, differing = 0;
    // The chart keeps its offsets in the window, so the same rectangle is read, now measured from
    // the window's corner instead of the area's.
    for (int v = kMenuChart.top; v < kMenuChart.bottom; ++v)
        for (int h = kMenuChart.left; h < kMenuChart.right; ++h) {
            inked += at(before, h, v) != 0xFFFFFFu ? 1 : 0;
            differing += at(before, h, v) != at(after, h, v) ? 1 : 0;
        }
    EXPECT_GT(inked, 2000) << "the chart is drawn in its window";
    EXPECT_GT(differing, 2000) << "the window shows the new type";
    cairo_surface_destroy(before);
    cairo_surface_destroy(after);
}

namespace {

// The same form over a table whose picture field is named after the area.
class ChartBindingProgramTest : public DatabaseRunFixture {
protected:
    // The same steps as the other fixture's SetUp with a second field. "Sales_" is field 2 of the
    // table, the number the document must report as its binding.
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Sales_", kFieldPicture, 0, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle form = StoredForm();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        formlist::StoreSingleForm(kFormId);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// Takes the point by value, so the caller's local coordinates stay as they are. Like the
// conversion it wraps, it depends on the current port.
TbPoint GlobalOf(TbPoint local)
{
    TbPortLocalToGlobal(&local);
    return local;
}

} // namespace

// The user changes the area's chart, leaves the area for the name field (the chart goes
// into the field Sales_) and accepts the record; the next run of the program opens the
// record and the area shows the same chart, read from the field.
TEST_F(ChartBindingProgramTest, TheAreasChartIsKeptInItsFieldAndComesBackInTheNextRun)
{
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"",
                                                                 "SAVE RECORD([T])" })));
            ChartDocumentHooks& hooks = TheChartDocumentHooks();
            static auto sLayOut = hooks.LayOut;
            hooks.LayOut = [](ChartDocument& doc) {
                if (sLayOut != nullptr)
                    sLayOut(doc);
                if (ChartHandleListCount(ChartHandleOf(doc.objects)) == 0)
                    PlaceSelectedColumns(doc);
            };
            static auto sStore = hooks.StoreToFieldIfPending;
            // Looks at the flag before and after the chart's own storing. Calls with nothing
            // pending still pass through but report nothing, so "stored" speaks of a real store.
            hooks.StoreToFieldIfPending = [](ChartDocument& doc) {
                const bool pending = doc.saveToFieldPending != 0;
                sStore(doc);
                if (pending)
                    testsupport::ChildReport("stored", doc.saveToFieldPending == 0);
            };
            hooks.DrawArea = [](ChartDocument& doc) {
                TheChartDocumentHooks().DrawArea = nullptr;
                ChartDrawArea(doc);
                testsupport::ChildReport("field", int64_t(doc.fieldNumber));
                // Comes before the clicks, since the chart was placed by the layout and not by an
                // edit. The change is what leaves something to store when the area is left.
                ChartMarkModified(doc);
                // Into the area (a blank place), then out of it into the name field.
                const TbPoint inArea = GlobalOf({ int16_t(doc.areaRect.bottom - 10), int16_t(doc.areaRect.left + 10) });
                // Ten pixels above the area's lower edge is row 210, below the chart that ends at
                // row 200. The order of input counts: into the area, out to the name field, then
                // Enter to accept the record.
                testsupport::InjectClick(inArea.h, inArea.v);
                TbPoint name = GlobalOf({ int16_t((kNameRect.top + kNameRect.bottom) / 2), int16_t(kNameRect.left + 20) });
                testsupport::InjectClick(name.h, name.v);
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_KP_ENTER);
                testsupport::InjectKey(SDL_KEYUP, SDLK_KP_ENTER);
            };
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            testsupport::ChildReport("accepted", gDispatcherServices.RunRecordEntry(1, false));
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(first.Bool("open"));
    EXPECT_EQ(first.Int("field"), 2) << "bound to Sales_";
    EXPECT_TRUE(first.Bool("stored")) << "leaving the area stored its chart";
    EXPECT_TRUE(first.Bool("accepted"));

    // No layout hook is set in this run, so the test places no chart itself. The one object found
    // in the area has to come from the record's field.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ChartDocumentHooks& hooks = TheChartDocumentHooks();
            hooks.DrawArea = [](ChartDocument& doc) {
                TheChartDocumentHooks().DrawArea = nullptr;
                ChartDrawArea(doc);
                Handle chart = nullptr;
                ChartResolveObjectRef(doc, kChartObjChart, -1, &chart);
                testsupport::ChildReport("objects", int64_t(ChartHandleListCount(ChartHandleOf(doc.objects))));
                testsupport::ChildReport("type", int64_t(chart ? ChartRecordBytes(ChartRecordOfObject(chart))[kCrType] : 0));
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            };
            // The new process has no current record yet, so it is fetched before the entry is run
            // on it.
            ASSERT_TRUE(GotoRecord(0, 1));
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            gDispatcherServices.RunRecordEntry(1, false);
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(next.Bool("open"));
    EXPECT_EQ(next.Int("objects"), 1) << "the chart read back from the field";
    EXPECT_EQ(next.Int("type"), 2) << "the same columns";
}

// A method run while the form's chart area is shown sets the chart's axis title,
// legend, ticks and labels by command on the area's document and saves it; a new
// process reads the file and finds each of them in the chart.
TEST_F(ChartAreaProgramTest, ChartCommandsOfAMethodOnTheFormsAreaAreInTheSavedDocument)
{
    static std::string sDocument;
    sDocument = (home.path() / "Commands.ctdc").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"",
                                                                 "SAVE RECORD([T])" })));
            ChartDocumentHooks& hooks = TheChartDocumentHooks();
            hooks.LayOut = [](ChartDocument& doc) {
                if (ChartHandleListCount(ChartHandleOf(doc.objects)) == 0)
                    PlaceSelectedColumns(doc);
            };
            hooks.DrawArea = [](ChartDocument& doc) {
                TheChartDocumentHooks().DrawArea = nullptr;
                TheChartDocumentHooks().LayOut = nullptr;
                // The area's reference, as the area's variable holds it.
                int32_t area = 0;
                // Walks the linked list of document handles until 0 and compares addresses,
                // because the hook receives the document itself while the commands need its
                // number.
                for (int32_t h = TheChartGlobals()->documents; h != 0; h = ChartDocumentOf(h)->next)
                    if (ChartDocumentOf(h) == &doc)
                        area = h;
                testsupport::ChildReport("area", int64_t(area));
                const std::string d = std::to_string(area);
                // The lines run as one method in this order, with the save last, so the file
                // contains what the four commands before it set. A stop in an earlier line would
                // give a nonzero code.
                testsupport::ChildReport("stop", int64_t(RunTyped({
                    "CT SET AXIS TITLE(" + d + ";0;2;4;2;\"Sales\")",
                    "CT SET LEGEND(" + d + ";0;1;1;0;1;0;12;34)",
                    "CT SET TICKS(" + d + ";0;2;1;3;2;1)",
                    "CT SET LABEL ATTRIBUTES(" + d + ";0;0;3;2;\"0.0\";2)",
                    "CT SAVE DOCUMENT(" + d + ";\"" + sDocument + "\";\"\";0)",
                })));
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            };
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            gDispatcherServices.RunRecordEntry(1, false);
            UnloadRecord(1);
        },
        ProgramLayers());
    EXPECT_NE(0, run.Int("area"));
    EXPECT_EQ(0, run.Int("stop"));

    testsupport::ChildOutcome read = RunInNewProcess(
        [] {
            int16_t error = 0;
            // The file is read into a document without a form or window. What is found afterwards
            // comes from the file alone.
            ChartDocument& doc = *ChartDocumentOf(ChartNewOffscreenDocument(&error));
            testsupport::ChildReport("read", int64_t(ChartReadDocumentFile(doc, sDocument)));
            Handle chart = nullptr;
            testsupport::ChildReport("found", int64_t(ChartResolveObjectRef(doc, kChartObjChart, -1, &chart)));
            Handle r = ChartRecordOfObject(chart);
            const uint8_t* b = ChartRecordBytes(r);
            // Without a chart the remaining keys stay unreported, and the comparisons of title,
            // legend, ticks and labels fail.
            if (b == nullptr)
                return;
            Handle title = ChartHandleOf(ChartRecordGet32(r, ChartAxisTitleSlot(r, 1)));
            // The title is held as bare characters, so its length comes from the handle's size. A
            // slot without a title reports an empty string.
            testsupport::ChildReport("title", title != nullptr && *title != nullptr
                                                   ? std::string(*title, size_t(TbHandleGetSize(title)))
                                                   : std::string());
            const TbRect legend = ChartLegendRect(r);
            // Several settings are joined into one text, so a single comparison shows which
            // differs. "0 12 34" is the horizontal place followed by the legend's left and top,
            // the last two numbers given to CT SET LEGEND.
            testsupport::ChildReport("legend", std::to_string(b[kCrLegendHPlace]) + " " + std::to_string(legend.left) +
                                                   " " + std::to_string(legend.top));
            testsupport::ChildReport("ticks", std::to_string(b[kCrMinorTick]) + " " + std::to_string(b[kCrMajorTick]) +
                                                  " " + std::to_string(b[kCrValueReversed]));
            testsupport::ChildReport("labels", std::to_string(b[kCrCategoryLabelPlace]) + " " +
                                                   std::to_string(b[kCrCategoryLabelOrientation]) + " " +
                                                   std::to_string(b[kCrLabelInterval]));
        },
        ProgramLayers());
    EXPECT_EQ(0, read.Int("read"));
    EXPECT_EQ(0, read.Int("found"));
    EXPECT_EQ("Sales", read.Text("title"));
    EXPECT_EQ("0 12 34", read.Text("legend")) << "a free legend where the method put it";
    EXPECT_EQ("1 3 1", read.Text("ticks"));
    EXPECT_EQ("1 2 2", read.Text("labels")) << "above the axis, turned, every second label";
}
