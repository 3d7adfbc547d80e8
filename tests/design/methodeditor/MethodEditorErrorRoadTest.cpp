// The runtime error dialog's "Edit" in the running program: a start-up method stops
// with an error, the scripted press of "bEdit" opens it in the method editor window at
// the failing line; a keyword line typed there is drawn in its colour on the screen
// (saved as PNG and read back); saved, it is the method the next run starts with.
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/methodeditor/MethodStyles.h"

#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "framework/windows/VNativeEvent.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "language/code/MethodParser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

using namespace dbrun;

// Gives the reports plain ASCII: no markers, '|' for a line end and '?' for a character of 128 or
// above.
std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(c < 128 ? c : '?');
    return out;
}

class MethodEditorErrorRoadTest : public DatabaseRunFixture {};

// Three processes work on one structure in turn: the first stores a failing start-up method, the
// second meets its error and edits it, the third starts with the edited text. Each needs what the
// one before it saved.
TEST_F(MethodEditorErrorRoadTest, EditInTheErrorDialogOpensTheFailingMethodAndItsSavedTextRunsNextTime)
{
    MakeStructure();
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            ME_Document doc;
            doc.SetName(u"On Startup");
            // The second line fails when run: vA holds the number 1, while Substring takes a text.
            doc.SetText(u"vA:=1\rvB:=Substring(vA;1;2)");
            const bool saved = doc.SaveMethod();
            // The table record carries the method's number, so the method has to be saved first.
            Handle record = OneProjectMethodRecord("On Startup", doc.MethodId());
            const OSErr table = WriteResourceHandle(kProjectMethodTableType, 0, record, true);
            // The handle is still owned here after the write, and is disposed only once the write
            // is done.
            TbHandleDispose(record);
            ME_SyntaxStyles styles = DefaultSyntaxStyles();
            // Entries 5 and 6 colour commands and keywords. The blue of 0xC8 is read from the
            // screen as 0xC80000, since the shots hold blue in the third byte.
            styles.entries[5] = styles.entries[6] = { 0, 0, 0xC8, 1 };
            const auto bytes = EncodeSyntaxStyles(styles);
            const OSErr colours = WriteResourceData(kSyntaxStylesType, kSyntaxStylesId, bytes.data(), kSyntaxStylesSize, true);
            testsupport::ChildReport("saved", saved && table == noErr && colours == noErr);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    // Without the failing method, its table and the colours, the later runs would prove nothing.
    ASSERT_TRUE(first.Bool("saved"));

    testsupport::ChildOutcome edited = testsupport::RunInChild([&] {
        // The step is queued before Run because the start-up method stops while the program
        // starts, before the function given to Run is called. It presses "bEdit" in the form
        // "s_mess".
        DialogScript().Push(DialogScriptStep::Form("s_mess", {}, "bEdit"));
        const int code = Run(
            [] {
                testsupport::ChildReport("editors", int64_t(CountMethodEditors()));
                MethodEditor* editor = FrontMethodEditor();
                // The count is already reported, so a missing editor shows there as 0.
                if (!editor)
                    return;
                ME_Document& doc = editor->Document();
                testsupport::ChildReport("name", Plain(doc.Name()));
                testsupport::ChildReport("line", int64_t(doc.LineOfOffset(doc.Selection().start) + 1));
                testsupport::ChildReport("selected", Plain(doc.SelectionWideText()));
                testsupport::ChildReport("error", Plain(doc.ErrorText()));
                ME_EditorView* view = editor->View();
                TbEventRecord all {};
                // Command-A selects the whole text, so the first character typed below replaces
                // the failing method.
                all.what = kEventKeyDown;
                all.message = 'a';
                all.modifiers = kModifierCommand;
                view->KeyDown(all);
                // The keyword opens the text so that the first row has coloured pixels to find.
                // The field gets 2+3, the 5 that the next run looks for.
                for (char c : std::string("If (True)\rCREATE RECORD\r[T]F:=2+3\rSAVE RECORD\rEnd if\r")) {
                    TbEventRecord e {};
                    e.what = kEventKeyDown;
                    // Return carries its virtual key code in the second byte and character 13 in
                    // the lowest. Other characters go through uint8_t, so that none is
                    // sign-extended into the upper bytes.
                    e.message = c == '\r' ? (uint32_t(VirtualKeyCode(0x0D)) << 8) | 13 : uint8_t(c);
                    view->KeyDown(e);
                }
                // The keyword of the first line in its colour, where the margins put it.
                int blue = 0, leftMost = 1 << 30;
                if (cairo_surface_t* screen = HostDisplayScreenSurface()) {
                    if (VPainter* painter = editor->GetPainter()) {
                        // The window is drawn and its painter released before the windows are
                        // composited to the screen surface, from which the picture is saved.
                        editor->DrawAll(*painter);
                        editor->ReleasePainter();
                    }
                    TbWindowsComposite(screen);
                    // The process number in the name keeps test runs at the same time from
                    // overwriting each other's picture.
                    const std::filesystem::path png = std::filesystem::temp_directory_path()
                                                    / ("method-editor-" + std::to_string(::getpid()) + ".png");
                    if (testsupport::SaveScreenPng(png))
                        if (cairo_surface_t* shot = testsupport::LoadPngArgb(png)) {
                            const TbRect b = editor->GetToolboxWindow()->bounds;
                            const int paneTop = b.top + view->GetParent()->GetY(); // below the tool bar
                            // Only the first text row and the window's first 200 columns are
                            // searched, and only exact matches count; leftMost is kept relative to
                            // the window's left edge.
                            for (int y = paneTop; y < paneTop + view->LineHeight(); ++y)
                                for (int x = b.left; x < b.left + 200; ++x)
                                    if (testsupport::ColorAt(shot, x, y) == 0xC80000) {
                                        ++blue;
                                        leftMost = std::min(leftMost, x - b.left);
                                    }
                            cairo_surface_destroy(shot);
                        }
                    std::filesystem::remove(png);
                }
                testsupport::ChildReport("blue", int64_t(blue));
                // The distance from where the text should begin: a first coloured column of 52
                // with a text left of 50 would give 2. With no coloured pixel leftMost stays at 1
                // << 30, and the upper bound of 3 fails.
                testsupport::ChildReport("left", int64_t(leftMost - view->TextLeft(0)));
                testsupport::ChildReport("saved", editor->Save());
            },
            ProgramLayers());
        testsupport::ChildReport("code", int64_t(code));
    });
    EXPECT_EQ(edited.Int("editors"), 1) << "the error dialog's Edit opened the method";
    EXPECT_EQ(edited.Text("name"), "On Startup");
    EXPECT_EQ(edited.Int("line"), 2) << "at the failing line";
    EXPECT_EQ(edited.Text("selected"), "vB:=Substring(vA;1;2)");
    EXPECT_FALSE(edited.Text("error").empty()) << "the dialog's message shown with the method";
    EXPECT_GT(edited.Int("blue"), 10) << "the keyword drawn in its colour";
    EXPECT_GE(edited.Int("left"), 0);
    EXPECT_LE(edited.Int("left"), 3);
    EXPECT_TRUE(edited.Bool("saved"));

    // The start-up method has already run when this function is called, so its record can be
    // counted at once.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("count", CountTableRecords(1));
            int32_t f = 0;
            if (CountTableRecords(1) > 0 && LoadRecordImage(0, 1, false, false, nullptr)) {
                std::vector<uint8_t> value;
                GetRecordFieldBytes(TableState(1).image, 1, value);
                // Only a value of exactly four bytes fits f; with another size f stays 0 and the
                // check for 5 fails.
                if (value.size() == 4)
                    std::memcpy(&f, value.data(), 4);
                // Unloaded only where the load succeeded, and after the field's bytes were copied
                // out of the image.
                UnloadRecord(1);
            }
            testsupport::ChildReport("f", f);
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("count"), 1) << "the edited start-up method made its record";
    EXPECT_EQ(next.Int("f"), 5);
}

} // namespace
