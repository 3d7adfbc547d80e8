// A field's colours the way a user meets them: the program's own start (the engine, the
// language, the form runtime and record entry, in a process of their own) shows table
// "T"'s input form on a record. A method's SET OBJECT RGB COLORS on the field is seen on
// the screen: the field's box is filled with the new background and its text drawn in
// the new foreground. A new run without the command shows the form's own colours.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/entry/EntryFixture.h"
#include "tests/language/commands/CommandHarness.h"

#include "engine/records/CurrentRecord.h"
#include "forms/entry/RecordEntryStart.h"
#include "forms/runtime/FormObjectCommands.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/services/FormRuntimeServices.h"
#include "host/Display.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageProcess.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "support/services/FormEditorServices.h"
#include "toolbox/Windows.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using formtest::Events;
using formtest::MakeForm;

constexpr int16_t kFormId = 3;
// The same rectangle places the field on the form and bounds the pixels counted later, so both
// stay in step when it changes.
const TbRect kFieldRect { 10, 10, 40, 240 };
// The form's own colours of the field, and the ones the method gives it.
constexpr uint32_t kStoredFore = 0x0000C0, kStoredBack = 0xFFFF00;
// The four colours differ from each other and from white, so a pixel is counted under one colour
// at most.
constexpr uint32_t kNewFore = 0xC00000, kNewBack = 0x00FF00;

// The context lives on the stack of the run, and the service lambda that returns it captures
// nothing, so it is reached through this pointer. It is set only while that context exists and is
// cleared before the context goes.
VFormContext* gShown = nullptr;

// SetUp writes a structure with one field and a form resource, and replaces the editor's form
// reader so that loading the resource yields a form built in memory. Show then runs the program in
// a new process and reports pixel counts, which the test compares.
class FieldColorsProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        // The copy is taken before the reader is replaced below, so that TearDown can put the
        // original services back for later tests.
        savedEditor = TheFormEditorServices();
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        // This is an empty chunk form: the tag FORM, a big-endian length of 4 and the four bytes
        // of LAYI that the length counts, 12 bytes in all. It only has to be recognised, as the
        // form's content comes from the reader below.
        const uint8_t chunk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'A', 'Y', 'I' };
        Handle form = TbHandleNew(sizeof chunk);
        std::memcpy(*form, chunk, sizeof chunk);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        // The file is closed and the resource manager disposed before Show starts the engine on
        // the same structure.
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
        // The editor's reader stands in for the form the editor would have written.
        TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* out) -> OSErr {
            *out = nullptr;
            // The output is already null at this point, so a resource that is no chunk form leaves
            // the caller with an error and no handle.
            if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
                return 9001;
            *out = MakeForm({ {}, { { .kind = formrec::kKindField, .name = "fName", .rect = kFieldRect } } },
                            Events({ 1 }));
            // The form has a single object, so the first one on page 1 is the field. Binding it to
            // field 1 of table 1 makes it show the record's Name.
            Handle field = formrec::PageFirst(*out, 1);
            formrec::SetWord(field, formrec::kFieldTableOffset, 1);
            formrec::SetWord(field, formrec::kFieldNumberOffset, 1);
            formrec::SetLong(field, formrec::kFieldControl.fore, kStoredFore);
            formrec::SetLong(field, formrec::kFieldControl.back, kStoredBack);
            return noErr;
        };
    }
    void TearDown() override
    {
        TheFormEditorServices() = savedEditor;
        DatabaseRunFixture::TearDown();
    }

    // Shows the form on a record named "Ann" in a new process; with `recolour` a method
    // line recolours the field first. Reports how many of the field's pixels are of
    // each colour.
    testsupport::ChildOutcome Show(bool recolour)
    {
        // What the lambda changes in the new process does not reach the test, so results come back
        // through ChildReport under the names the test later asks for.
        return RunInNewProcess(
            [&] {
                GotoRecord(kRecordNew, 1);
                // The text carries its length in front: the octal escape \003 is one byte with the
                // value 3, followed by the three letters.
                AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(reinterpret_cast<const uint8_t*>("\003Ann")));
                SaveRecord(1, nullptr, false);
                // The record's number is read while the record is still loaded, since the next
                // lines unload it and load it again by that number.
                const int32_t ann = TableState(1).currentRecord;
                UnloadRecord(1);
                GotoRecord(ann, 1);
                Handle list = formtest::MakeFormList({ { "Input", kFormId, 0 } });
                FormRef ref;
                ref.Init(list);
                ref.SetByIndex(1, reinterpret_cast<ConstStringPtr>("\005Input"));
                {
                    // The inner block ends the context's life before the record is unloaded and
                    // the form list disposed, both of which the form was opened with.
                    saisierec context(Handle(nullptr), true);
                    auto* window = new VFormWindow(nullptr, 5, false, false, false);
                    window->SetPosition(40, 60, 0);
                    window->SetSize(400, 300, 0);
                    window->SetShown(true);
                    context.SetWindow(window);
                    testsupport::ChildReport("loaded", context.LoadForm(ref, true));
                    // The load event goes out before the command runs, so the colours are changed
                    // on a form that is already open, as a method would do it.
                    TbEventRecord load = entrytest::KindEvent(kEntryLoad);
                    DispatchEntryEvent(context, load);
                    if (recolour) {
                        gShown = &context;
                        TheFormRuntimeServices().CurrentEntryForm = [] { return gShown; };
                        // The command takes the star, the object's name as given to the form's
                        // field, then the foreground and the background. Swapping the last two
                        // would swap the counts the test expects.
                        cmdtest::CallBuilder rgb(kCmdSetObjectRgbColors);
                        rgb.Star().Text("fName").Long(int32_t(kNewFore)).Long(int32_t(kNewBack));
                        RegisteredCommandBody(rgb.Call().number)(rgb.Call());
                    }
                    TbWindow* w = context.GetToolboxWindow();
                    // The whole window is marked for drawing, so that DrawNow paints the field
                    // again with the colours now in force.
                    InvalidateWindowRect(w, w->port.portRect);
                    context.DrawNow();
                    TbWindowsMarkScreenChanged();
                    // Drawing reaches the window first; only this step brings it to the screen
                    // surface, where the pixels are read.
                    TbWindowsComposite(HostDisplayScreenSurface());
                    cairo_surface_t* screen = HostDisplayScreenSurface();
                    // Cairo requires a flush before the surface's memory is read directly, or
                    // pending drawing could be missing from it.
                    cairo_surface_flush(screen);
                    const uint8_t* data = cairo_image_surface_get_data(screen);
                    const int stride = cairo_image_surface_get_stride(screen);
                    const int16_t formLeft = context.ContentRectInWindow(false).left;
                    int64_t storedFore = 0, storedBack = 0, newFore = 0, newBack = 0, white = 0;
                    for (int y = kFieldRect.top; y < kFieldRect.bottom; ++y)
                        for (int x = kFieldRect.left; x < kFieldRect.right; ++x) {
                            uint32_t p;
                            // Field coordinates become screen coordinates by adding the window's
                            // position and, across, the left edge of the form's content. The
                            // stride is in bytes and a pixel takes four, so the field's top left
                            // pixel is at row bounds.top + 10 and column bounds.left + formLeft +
                            // 10.
                            std::memcpy(&p, data + (w->bounds.top + y) * stride + (w->bounds.left + formLeft + x) * 4, 4);
                            // The top byte holds no colour, so it is dropped and the rest compares
                            // directly with the 0xRRGGBB constants.
                            p &= 0xFFFFFF;
                            // Only exact matches count. Smoothed edges of letters have mixed
                            // colours and fall under none of the counters, so the counts need not
                            // add up to the whole area.
                            storedFore += p == kStoredFore;
                            storedBack += p == kStoredBack;
                            newFore += p == kNewFore;
                            newBack += p == kNewBack;
                            white += p == 0xFFFFFF;
                        }
                    testsupport::ChildReport("storedFore", storedFore);
                    testsupport::ChildReport("storedBack", storedBack);
                    testsupport::ChildReport("newFore", newFore);
                    testsupport::ChildReport("newBack", newBack);
                    testsupport::ChildReport("white", white);
                    // The form is closed by its event while the context still exists, and the
                    // pointer is cleared only after that.
                    TbEventRecord close = entrytest::KindEvent(kEntryClose);
                    DispatchEntryEvent(context, close);
                    gShown = nullptr;
                }
                UnloadRecord(1);
                TbHandleDispose(list);
            },
            { { StartEngineCore, StopEngineCore },
              { StartLanguageRuntime, ReleaseLanguageGlobals },
              { StartFormRuntime, StopFormRuntime },
              { StartRecordEntry, StopRecordEntry } });
    }
    FormEditorServices savedEditor;
};

TEST_F(FieldColorsProgramTest, AMethodsColoursAreSeenAndANewRunShowsTheFormsOwn)
{
    // The field is 30 by 230 pixels, 6900 in all, so the background must fill more than 3450; the
    // rest leaves room for the text and its smoothed edges.
    const int64_t area = int64_t(kFieldRect.bottom - kFieldRect.top) * (kFieldRect.right - kFieldRect.left);
    testsupport::ChildOutcome recoloured = Show(true);
    ASSERT_TRUE(recoloured.Bool("loaded"));
    EXPECT_GT(recoloured.Int("newBack"), area / 2) << "the box is filled with the method's background";
    EXPECT_GT(recoloured.Int("newFore"), 0) << "the text is drawn in the method's foreground";
    // Not one pixel may keep a stored colour, which also rules out a box painted over only in
    // part.
    EXPECT_EQ(recoloured.Int("storedBack"), 0);
    EXPECT_EQ(recoloured.Int("storedFore"), 0);

    // The second process opens the same structure without the command, so zero pixels in the
    // method's colours show that the first run left nothing behind in the form.
    testsupport::ChildOutcome own = Show(false);
    ASSERT_TRUE(own.Bool("loaded"));
    EXPECT_GT(own.Int("storedBack"), area / 2) << "the form's own background";
    EXPECT_GT(own.Int("storedFore"), 0) << "the form's own foreground";
    EXPECT_EQ(own.Int("newBack"), 0);
    EXPECT_EQ(own.Int("newFore"), 0);
}

} // namespace
