// References in a form's texts the way a user meets them: the program's own start (the
// engine, the language, the form runtime and record entry, in a process of their own)
// shows table "T"'s input form on a record in a window. The form's static text "Name:
// <[T]Name>" is drawn with the record's name, and after the entry moves to the next
// record the redraw that follows shows that record's name; the stored text keeps its
// reference. What the window shows is read back from the screen's pixels: the text is
// drawn exactly as a static text that says "Name: Ann" (or "Name: Bob") in its words.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/entry/EntryFixture.h"

#include "engine/records/CurrentRecord.h"
#include "forms/entry/RecordEntryStart.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormWindow.h"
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
// The text with its reference, and two texts in words, one above the other.
const TbRect kReferenceRect { 10, 10, 30, 240 };
const TbRect kAnnRect { 40, 10, 60, 240 };
const TbRect kBobRect { 70, 10, 90, 240 };
const char kReferenceText[] = "Name: <[T]Name>";

class StaticTextReferencesProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        savedEditor = TheFormEditorServices();
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        const uint8_t chunk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'A', 'Y', 'I' };
        Handle form = TbHandleNew(sizeof chunk);
        std::memcpy(*form, chunk, sizeof chunk);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
        // The editor's reader stands in for the form the editor would have written.
        TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* out) -> OSErr {
            *out = nullptr;
            if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
                return 9001;
            *out = MakeForm({ {},
                              { { .kind = formrec::kKindStaticText, .name = "reference", .rect = kReferenceRect },
                                { .kind = formrec::kKindStaticText, .name = "ann", .rect = kAnnRect },
                                { .kind = formrec::kKindStaticText, .name = "bob", .rect = kBobRect } } },
                            Events({ 1 }));
            const char* const texts[] = { kReferenceText, "Name: Ann", "Name: Bob" };
            Handle object = formrec::PageFirst(*out, 1);
            for (const char* text : texts) {
                Handle h = TbHandleNew(int32_t(std::strlen(text)));
                std::memcpy(*h, text, std::strlen(text));
                formrec::SetLong(object, formrec::kTextHandleOffset, TbHandleTo32(h));
                object = formrec::Next(object);
            }
            return noErr;
        };
    }
    void TearDown() override
    {
        TheFormEditorServices() = savedEditor;
        DatabaseRunFixture::TearDown();
    }
    FormEditorServices savedEditor;
};

// The screen's pixels of a rectangle of the window's form (form coordinates).
std::vector<uint32_t> Pixels(saisierec& context, const TbRect& r)
{
    TbWindow* w = context.GetToolboxWindow();
    TbWindowsMarkScreenChanged();
    TbWindowsComposite(HostDisplayScreenSurface());
    cairo_surface_t* screen = HostDisplayScreenSurface();
    cairo_surface_flush(screen);
    const uint8_t* data = cairo_image_surface_get_data(screen);
    const int stride = cairo_image_surface_get_stride(screen);
    const int16_t formLeft = context.ContentRectInWindow(false).left;
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint32_t p;
            std::memcpy(&p, data + (w->bounds.top + y) * stride + (w->bounds.left + formLeft + x) * 4, 4);
            out.push_back(p & 0xFFFFFF);
        }
    return out;
}

int Ink(const std::vector<uint32_t>& pixels)
{
    int n = 0;
    for (uint32_t p : pixels)
        n += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    return n;
}

int32_t MakeRecord(const char* name)
{
    GotoRecord(kRecordNew, 1);
    uint8_t text[32] = { uint8_t(std::strlen(name)) };
    std::memcpy(text + 1, name, text[0]);
    AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(text));
    SaveRecord(1, nullptr, false);
    const int32_t number = TableState(1).currentRecord;
    UnloadRecord(1);
    return number;
}

TEST_F(StaticTextReferencesProgramTest, AStaticTextShowsTheFieldOfTheRecordShownAndOfTheNextOne)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            entrytest::RegisterEntryClasses();
            const int32_t ann = MakeRecord("Ann");
            const int32_t bob = MakeRecord("Bob");
            Handle list = formtest::MakeFormList({ { "Input", kFormId, 0 } });
            FormRef ref;
            ref.Init(list);
            ref.SetByIndex(1, reinterpret_cast<ConstStringPtr>("\005Input"));
            GotoRecord(ann, 1);
            {
                saisierec context(Handle(nullptr), true);
                auto* window = new VFormWindow(nullptr, 5, false, false, false);
                window->SetPosition(40, 60, 0);
                window->SetSize(400, 300, 0);
                window->SetShown(true);
                context.SetWindow(window);
                testsupport::ChildReport("loaded", context.LoadForm(ref, true));
                TbEventRecord load = entrytest::KindEvent(kEntryLoad);
                DispatchEntryEvent(context, load);
                TbWindow* w = context.GetToolboxWindow();
                InvalidateWindowRect(w, w->port.portRect);
                context.DrawNow();
                const std::vector<uint32_t> shown = Pixels(context, kReferenceRect);
                testsupport::ChildReport("ink", int64_t(Ink(shown)));
                testsupport::ChildReport("asAnn", shown == Pixels(context, kAnnRect));
                testsupport::ChildReport("asBob", shown == Pixels(context, kBobRect));

                // The entry moves to the next record; only what the move marked for
                // redrawing is drawn again.
                GotoRecord(bob, 1);
                TbEventRecord next = entrytest::KindEvent(kEntryNextRecord);
                DispatchEntryEvent(context, next);
                context.DrawNow();
                const std::vector<uint32_t> moved = Pixels(context, kReferenceRect);
                testsupport::ChildReport("movedAsAnn", moved == Pixels(context, kAnnRect));
                testsupport::ChildReport("movedAsBob", moved == Pixels(context, kBobRect));

                Handle stored = formrec::HandleInRecord(
                    FindObjectByName(context.Form(), reinterpret_cast<ConstStringPtr>("\011reference")),
                    formrec::kTextHandleOffset, 1);
                testsupport::ChildReport("stored", stored ? std::string(*stored, size_t(TbHandleGetSize(stored)))
                                                          : std::string("<none>"));
                TbEventRecord close = entrytest::KindEvent(kEntryClose);
                DispatchEntryEvent(context, close);
            }
            UnloadRecord(1);
            TbHandleDispose(list);
        },
        { { StartEngineCore, StopEngineCore },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { StartFormRuntime, StopFormRuntime },
          { StartRecordEntry, StopRecordEntry } });
    ASSERT_TRUE(run.Bool("loaded"));
    EXPECT_GT(run.Int("ink"), 0) << "the text is drawn";
    EXPECT_TRUE(run.Bool("asAnn")) << "the reference shows the name of the record shown";
    EXPECT_FALSE(run.Bool("asBob"));
    EXPECT_TRUE(run.Bool("movedAsBob")) << "after the move, the next record's name";
    EXPECT_FALSE(run.Bool("movedAsAnn"));
    EXPECT_EQ(run.Text("stored"), kReferenceText) << "the stored text keeps its reference";
}

} // namespace
