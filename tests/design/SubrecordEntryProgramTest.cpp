// A method's new subrecord entered in the program as it runs: ADD SUBRECORD opens the
// subtable's form of that name in the entry window, a click puts the focus in the
// item, the typed keys go through the program's event loop, and accepting keeps the
// subrecord in the record, which the method saves; the next run reads it back. A
// cancelled entry leaves the record without it.
#include "tests/language/commands/StructureFixture.h"
#include "tests/forms/entry/EntryFixture.h"
#include "tests/support/InjectedInput.h"

#include "app/ProgramMain.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/entry/RecordEntry.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "support/services/FormEditorServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

using namespace dbrun;
using namespace structtest;
using formtest::Events;
using formtest::MakeForm;

constexpr int16_t kFormId = 3;
const TbRect kItemRect { 10, 10, 30, 200 };
const TbRect kAcceptRect { 80, 10, 100, 100 };

// Inv: Name, Lines { Item alpha, Qty long }.
const std::vector<TableDesc> kTables = {
    { "Inv", true,
      { { "Name", kFieldAlpha, 20 }, { "Lines", kFieldSubtable, 0, 0, { { "Item", kFieldAlpha, 10 }, { "Qty" } } } } },
};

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

void Type(const std::string& text)
{
    for (char c : text) {
        const char s[2] = { c, 0 };
        const SDL_Keycode key = SDL_Keycode(std::tolower(static_cast<unsigned char>(c)));
        testsupport::InjectKey(SDL_KEYDOWN, key, s);
        testsupport::InjectKey(SDL_KEYUP, key);
    }
}

// Put in once the program has started (its design layer installs its own reader): the
// table's one form "Line", over the subtable: its item and an accept button.
void SetUpServices()
{
    TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* form) -> OSErr {
        *form = nullptr;
        if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
            return 9001;
        const uint64_t focus = Events({ 14, 15 });
        *form = MakeForm({ {},
                           { { .kind = 1, .name = "fItem", .events = focus, .rect = kItemRect },
                             { .kind = 9, .name = "bAccept", .events = Events({ 4 }), .subtype = kCtlButton,
                                 .rect = kAcceptRect, .variable = "bAccept" } } },
                         Events({ 1, 4, 14, 15 }));
        for (Handle h = formrec::PageFirst(*form, 1); h; h = formrec::Next(h)) {
            if (formrec::Byte(h, formrec::kKindOffset) != 1) {
                formrec::SetByte(h, formrec::kActiveActionOffset, kEntryAccepted);
                continue;
            }
            formrec::SetWord(h, formrec::kFieldNumberOffset, 1);
            formrec::SetByte(h, formrec::kFieldControl.focusable, 1);
            formrec::SetByte(h, formrec::kFieldControl.tabStop, 1);
        }
        return noErr;
    };
    TheFormResourceServices().TableFormList = [](int16_t table) -> Handle {
        if (table != 1)
            return nullptr;
        if (!gFormList)
            gFormList = formtest::MakeFormList({ { "Line", kFormId, 0 } });
        return gFormList;
    };
}

class SubrecordEntryProgramTest : public StructureFixture {
protected:
    void SetUp() override
    {
        StructureFixture::SetUp();
        savedEditor = TheFormEditorServices();
        savedForms = TheFormResourceServices().TableFormList;
        MakeTables(kTables);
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
    }
    void TearDown() override
    {
        TheFormEditorServices() = savedEditor;
        TheFormResourceServices().TableFormList = savedForms;
        StructureFixture::TearDown();
    }

    // One run: a record named `name` made, a subrecord added through its form with the
    // keys typed into the item, then accepted (a click) or cancelled (Escape); the
    // method saves the record whatever the entry's answer.
    testsupport::ChildOutcome AddSubrecord(const std::string& name, const std::string& keys, bool accept,
                                           const std::string& form = "Line")
    {
        static std::string sName, sKeys, sForm;
        static bool sAccept;
        sName = name;
        sKeys = keys;
        sAccept = accept;
        sForm = form;
        return RunInNewProcess(
            [] {
                static ReportingDialogs spy;
                DialogProviderInstall(&spy);
                SetUpServices();
                ClickAt(kItemRect);
                Type(sKeys);
                if (sAccept)
                    ClickAt(kAcceptRect);
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
                const int16_t error = RunTyped({ "CREATE RECORD([Inv])", "[Inv]Name := \"" + sName + "\"",
                                                 "ADD SUBRECORD([Inv]Lines;\"" + sForm + "\")", "vOK := OK",
                                                 "SAVE RECORD([Inv])" });
                testsupport::ChildReport("error", int64_t(error));
                testsupport::ChildReport("ok", int64_t(typedmethods::VariableNumber("vOK")));
                UnloadRecord(1);
            },
            ProgramLayers());
    }

    FormEditorServices savedEditor;
    std::function<Handle(int16_t)> savedForms;
};

TEST_F(SubrecordEntryProgramTest, AnAcceptedSubrecordIsSavedWithItsRecordAndACancelledOneIsNot)
{
    const testsupport::ChildOutcome accepted = AddSubrecord("kept", "pen", true);
    EXPECT_EQ(accepted.Int("error"), 0);
    EXPECT_EQ(accepted.Int("ok"), 1);
    EXPECT_FALSE(accepted.Has("asked")) << accepted.Text("asked");
    const testsupport::ChildOutcome cancelled = AddSubrecord("dropped", "ink", false);
    EXPECT_EQ(cancelled.Int("error"), 0);
    EXPECT_EQ(cancelled.Int("ok"), 0);
    // A form the subtable does not have is told, and nothing is added.
    const testsupport::ChildOutcome unknown = AddSubrecord("nowhere", "ink", true, "Nope");
    EXPECT_EQ(unknown.Int("ok"), 0);
    EXPECT_NE(unknown.Text("asked").find("no form"), std::string::npos) << "the missing form is told";

    // The next run reads each record's subrecords.
    const testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            RunTyped({ "ALL RECORDS([Inv])", "ORDER BY([Inv];[Inv]Name)", "FIRST RECORD([Inv])", "vSeen := \"\"",
                       "While (Not(End selection([Inv])))", "vSeen := vSeen+[Inv]Name+\":\"",
                       "ALL SUBRECORDS([Inv]Lines)", "FIRST SUBRECORD([Inv]Lines)",
                       "While (Not(End subselection([Inv]Lines)))", "vSeen := vSeen+[Inv]Lines'Item+\",\"",
                       "NEXT SUBRECORD([Inv]Lines)", "End while", "vSeen := vSeen+\" \"", "NEXT RECORD([Inv])",
                       "End while" });
            testsupport::ChildReport("seen", typedmethods::VariableText("vSeen"));
            UnloadRecord(1);
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("seen"), "dropped: kept:pen, nowhere: ");
}

} // namespace
