// Typing through an entry filter in the program as it starts: the add-record entry
// opens the table's input form in its window, a click puts the focus in the phone
// field whose entry properties hold a mask, the typed keys go through the program's
// event loop and the filter (letters are refused, the digits fill the mask's
// positions), and accepting saves the digits alone. The next run shows the stored
// digits through the mask: the field's pixels are those of the same text typed
// into the field without a filter, and differ from the bare digits.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/entry/EntryFixture.h"
#include "tests/support/InjectedInput.h"

#include "app/ProgramMain.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "forms/entry/RecordEntry.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "host/Display.h"
#include "language/runtime/FieldConversion.h"
#include "language/services/DispatcherServices.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "support/services/FormEditorServices.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include "framework/windows/WindowsStart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace dbrun;
using formtest::Events;
using formtest::MakeForm;

constexpr int16_t kFormId = 3;
const TbRect kPhoneRect { 10, 10, 30, 200 };
const TbRect kNoteRect { 40, 10, 60, 200 };
const TbRect kAcceptRect { 80, 10, 100, 100 };
const char kMask[] = "&9(###) ###-####";

// Whether the stand-in reader gives the phone field its filter.
bool gFiltered = true;
Handle gFormList = nullptr;

void ClickAt(const TbRect& r)
{
    VFormWindow* window = NewEntryWindow();
    TbPoint p { int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2) };
    {
        PortSetter port(&window->GetToolboxWindow()->port);
        TbPortLocalToGlobal(&p);
    }
    delete window;
    testsupport::InjectClick(p.h, p.v);
}

// At the left edge, where the text begins.
void ClickAtLeft(const TbRect& r)
{
    ClickAt(TbRect { r.top, r.left, r.bottom, int16_t(r.left + 6) });
}

void Type(const std::string& text)
{
    for (char c : text) {
        const char s[2] = { c, 0 };
        const SDL_Keycode key = SDL_Keycode(std::tolower(static_cast<unsigned char>(c)));
        testsupport::InjectKey(SDL_KEYDOWN, key, s);
        testsupport::InjectKey(SDL_KEYUP, key);
    }
}


// The phone field's pixels when the form shows `record` in a window of its own.
std::string PhonePixels(int32_t record)
{
    if (!GotoRecord(record, 1))
        return "(no record)";
    auto* window = new VFormWindow(nullptr, 5, false, false, false);
    // Below the tool bar's strip, which stays in front.
    window->SetPosition(40, 60 + ClientAreaShift(), 0);
    window->SetSize(300, 200, 0);
    window->SetShown(true);
    std::string pixels;
    {
        // The table's entry context, as the add-record and modify-record entries make it.
        auto context = std::make_unique<saisierec>(Handle(nullptr), true);
        context->SetWindow(window);
        FormRef ref;
        ref.Init(formtest::MakeFormList({ { "Input", kFormId, 0 } }));
        ref.SetByIndex(1, reinterpret_cast<ConstStringPtr>("\005Input"));
        if (!context->LoadForm(ref, true))
            return "(not loaded)";
        context->SetCurrentPage(1);
        context->SetWindowContentOrigin(0, 0);
        context->SetWindowContentWidth(300);
        context->SetWindowContentHeight(200);
        context->UpdateExtent(true);
        InvalidateWindowRect(context->GetToolboxWindow(), TbRect { 0, 0, 200, 300 });
        context->DrawNow();
        TbWindowsMarkScreenChanged();
        cairo_surface_t* screen = HostDisplayScreenSurface();
        TbWindowsComposite(screen);
        TbPoint origin { 0, 0 };
        {
            PortSetter port(&window->GetToolboxWindow()->port);
            TbPortLocalToGlobal(&origin);
        }
        // Inside the frame; one character in hex per pixel's darkness.
        for (int y = kPhoneRect.top + 2; y < kPhoneRect.bottom - 2; ++y)
            for (int x = kPhoneRect.left + 2; x < kPhoneRect.right - 2; ++x) {
                const uint32_t p = testsupport::PixelAt(screen, origin.h + x, origin.v + y);
                pixels.push_back("0123456789abcdef"[((p >> 8) & 0xFF) >> 4]);
            }
    }
    UnloadRecord(1);
    return pixels;
}

class EntryFilterProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        savedEditor = TheFormEditorServices();
        savedForms = TheFormResourceServices().TableFormList;
        MakeStructure({ { "Phone", kFieldAlpha, 20, 0 }, { "Note", kFieldAlpha, 20, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        const uint8_t chunk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'A', 'Y', 'O' };
        Handle form = TbHandleNew(sizeof chunk);
        std::memcpy(*form, chunk, sizeof chunk);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
        gFiltered = true;
    }
    void TearDown() override
    {
        TheFormEditorServices() = savedEditor;
        TheFormResourceServices().TableFormList = savedForms;
        DatabaseRunFixture::TearDown();
    }

    // Put in once the program has started (its design layer installs its own reader):
    // two fields and an accept button; the phone field's entry properties hold the mask
    // while gFiltered.
    static void SetUpServices()
    {
        TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* form) -> OSErr {
            *form = nullptr;
            if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
                return 9001;
            const uint64_t focus = Events({ 14, 15 });
            *form = MakeForm({ {},
                               { { .kind = 1, .name = "fPhone", .events = focus, .rect = kPhoneRect },
                                 { .kind = 1, .name = "fNote", .events = focus, .rect = kNoteRect },
                                 { .kind = 9, .name = "bAccept", .events = Events({ 4 }), .subtype = kCtlButton,
                                     .rect = kAcceptRect, .variable = "bAccept" } } },
                             Events({ 1, 4, 14, 15 }));
            int16_t number = 1;
            for (Handle h = formrec::PageFirst(*form, 1); h; h = formrec::Next(h)) {
                if (formrec::Byte(h, formrec::kKindOffset) != 1) {
                    formrec::SetByte(h, formrec::kActiveActionOffset, kEntryAccepted);
                    continue;
                }
                formrec::SetWord(h, formrec::kFieldNumberOffset, number++);
                formrec::SetByte(h, formrec::kFieldControl.focusable, 1);
                formrec::SetByte(h, formrec::kFieldControl.tabStop, 1);
                if (number == 2 && gFiltered) {
                    Handle props = TbHandleNewZeroed(formrec::kEntryPropertiesSize);
                    const int16_t none = -1;
                    std::memcpy(*props + formrec::kEntryChoiceListOffset, &none, 2);
                    (*props)[formrec::kEntryEnabledOffset] = 1;
                    (*props)[formrec::kEntryFilterOffset] = char(std::strlen(kMask));
                    std::memcpy(*props + formrec::kEntryFilterOffset + 1, kMask, std::strlen(kMask));
                    formrec::SetLong(h, formrec::kFieldControl.entryProperties, int32_t(TbHandleTo32(props)));
                }
            }
            return noErr;
        };
        TheFormResourceServices().TableFormList = [](int16_t table) -> Handle {
            if (table != 1)
                return nullptr;
            if (!gFormList)
                gFormList = formtest::MakeFormList({ { "Input", kFormId, 0 } });
            return gFormList;
        };
    }

    testsupport::ChildOutcome InProgram(std::function<void()> body) { return RunInNewProcess(body, ProgramLayers()); }

    // One run: the keys typed into the phone field, "x" into the note (clicked into
    // unless told), then accept.
    testsupport::ChildOutcome AddRecord(const std::string& keys, bool clickTheNote = true)
    {
        static std::string sTyped;
        static bool sClickNote;
        sTyped = keys;
        sClickNote = clickTheNote;
        return InProgram([] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            SetUpServices();
            ClickAtLeft(kPhoneRect);
            Type(sTyped);
            if (sClickNote)
                ClickAt(kNoteRect);
            Type("x");
            ClickAt(kAcceptRect);
            testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
            testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            testsupport::ChildReport("accepted", gDispatcherServices.RunRecordEntry(1, true));
            testsupport::ChildReport("record", int64_t(TableState(1).currentRecord));
            UnloadRecord(1);
        });
    }

    FormEditorServices savedEditor;
    std::function<Handle(int16_t)> savedForms;
};

TEST_F(EntryFilterProgramTest, TypedDigitsFillTheMaskAndAreShownThroughItInTheNextRun)
{
    // Letters are refused by the filter; the fixed characters are the mask's.
    testsupport::ChildOutcome masked = AddRecord("555ab1234567");
    ASSERT_TRUE(masked.Bool("accepted"));
    EXPECT_FALSE(masked.Has("asked")) << masked.Text("asked");
    const int64_t maskedRecord = masked.Int("record");
    ASSERT_GE(maskedRecord, 0);

    // The same text typed into the field without a filter.
    gFiltered = false;
    testsupport::ChildOutcome plain = AddRecord("(555) 123-4567");
    ASSERT_TRUE(plain.Bool("accepted"));
    const int64_t plainRecord = plain.Int("record");
    ASSERT_GE(plainRecord, 0);

    std::string maskedShown, plainShown, digitsShown;
    static int32_t sMasked, sPlain;
    sMasked = int32_t(maskedRecord);
    sPlain = int32_t(plainRecord);
    for (bool filtered : { true, false }) {
        gFiltered = filtered;
        testsupport::ChildOutcome next = InProgram([] {
            SetUpServices();
            for (int32_t record : { sMasked, sPlain }) {
                const std::string tag = std::to_string(record);
                ASSERT_TRUE(GotoRecord(record, 1));
                LanguageValueRecord v;
                ReadFieldOperand(FieldOperand { 1, 1 }, v);
                uint8_t text[256];
                GetValueText(v, text);
                testsupport::ChildReport("phone" + tag, std::string(reinterpret_cast<const char*>(text + 1), text[0]));
                ClearValue(v);
                UnloadRecord(1);
                testsupport::ChildReport("pixels" + tag, PhonePixels(record));
            }
        });
        const std::string m = std::to_string(sMasked), p = std::to_string(sPlain);
        EXPECT_EQ(next.Text("phone" + m), "5551234567") << "the digits alone are stored";
        EXPECT_EQ(next.Text("phone" + p), "(555) 123-4567");
        if (filtered) {
            maskedShown = next.Text("pixels" + m);
        } else {
            plainShown = next.Text("pixels" + p);
            digitsShown = next.Text("pixels" + m);
        }
    }
    auto dark = [](const std::string& pixels) { return std::count_if(pixels.begin(), pixels.end(), [](char c) { return c < '8'; }); };
    ASSERT_FALSE(plainShown.empty());
    EXPECT_GT(dark(plainShown), 0) << "the field shows its text";
    EXPECT_TRUE(maskedShown == plainShown) << "the stored digits are shown through the mask: dark pixels "
                                           << dark(maskedShown) << " and " << dark(plainShown);
    EXPECT_FALSE(digitsShown == plainShown) << "without the filter the bare digits show";
}

// The last digit fills the mask: the entry goes on to the next field by itself, so the
// digits typed after it and the "x" are the note's (read back by the next run).
TEST_F(EntryFilterProgramTest, FillingTheMasksLastPositionGoesOnToTheNextField)
{
    testsupport::ChildOutcome run = AddRecord("555123456789", false);
    ASSERT_TRUE(run.Bool("accepted"));
    static int32_t sRecord;
    sRecord = int32_t(run.Int("record"));
    ASSERT_GE(sRecord, 0);
    testsupport::ChildOutcome next = InProgram([] {
        SetUpServices();
        ASSERT_TRUE(GotoRecord(sRecord, 1));
        for (int16_t field : { 1, 2 }) {
            LanguageValueRecord v;
            ReadFieldOperand(FieldOperand { 1, field }, v);
            uint8_t text[256];
            GetValueText(v, text);
            testsupport::ChildReport("field" + std::to_string(field), std::string(reinterpret_cast<const char*>(text + 1), text[0]));
            ClearValue(v);
        }
        UnloadRecord(1);
    });
    EXPECT_EQ(next.Text("field1"), "5551234567");
    EXPECT_EQ(next.Text("field2"), "89x") << "typing went on in the note";
}

} // namespace
