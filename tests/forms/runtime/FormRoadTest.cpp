// The road of a form: the program opens a structure holding table "T" with a
// three-page form ('FO7Q' in the editor's chunk format, read by a stand-in for the
// editor's reader) and the method of one of its fields ('CC7Q'). The main process
// loads the form by its reference, shows page 2 behind the background page, makes a
// record and saves it through the form: the save runs the form's event 3 methods, the
// field's method sets [T]F := 5 through the method executor, and the next run, in a
// new process, finds 5 in the data file.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/runtime/FormFixture.h"

#include "language/code/FieldReferences.h"
#include "language/runtime/LanguageProcess.h"
#include "storage/PseudoResources.h"

#include <gtest/gtest.h>

namespace {

using namespace dbrun;
using formtest::MakeForm;
using formtest::ObjectDesc;

constexpr int16_t kFormId = 3;

class FormRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        savedEditor = TheFormEditorServices();
    }
    void TearDown() override
    {
        TheFormEditorServices() = savedEditor;
        DatabaseRunFixture::TearDown();
    }

    // The form and the field's method, written into the structure's resource file.
    void AddFormResources()
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder method;
        method.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Long(5).Take());
        MethodCode code = method.Take(true);
        ASSERT_EQ(noErr, SaveMethodCode(&methodId, code));
        DisposeMethodCode(&code);
        // A chunk form: FORM, its size, LAYO (the editor's reader builds the record).
        const uint8_t chunk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'A', 'Y', 'O' };
        Handle form = TbHandleNew(sizeof chunk);
        std::memcpy(*form, chunk, sizeof chunk);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // The editor's reader, standing in until the editor is built: the three pages.
    void InstallReader()
    {
        static int16_t sMethod = 0;
        sMethod = methodId;
        TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* form) -> OSErr {
            *form = nullptr;
            if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
                return 9001;
            ObjectDesc setter { 1, "setter", sMethod, formtest::Events({ 3 }) };
            ObjectDesc stray { 1, "stray" };
            *form = MakeForm({ { { 2, "bg" } }, { { 5, "p1" }, stray }, { setter, { 2, "p2" } }, { { 5, "p3" } } },
                             formtest::Events({ 3 }));
            // The setter shows field 1 of the form's table (table 0: the context's own);
            // the stray field names a field the table does not have.
            Handle shown = formrec::PageFirst(*form, 2);
            formrec::SetWord(shown, formrec::kFieldNumberOffset, 1);
            formrec::SetWord(formrec::Next(formrec::PageFirst(*form, 1)), formrec::kFieldNumberOffset, 7);
            return noErr;
        };
    }

    int16_t methodId = 0;
    FormEditorServices savedEditor;
};

TEST_F(FormRoadTest, AFieldMethodRunsWhenTheFormSavesItsRecord)
{
    MakeStructure();
    AddFormResources();
    InstallReader();
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            Handle list = formtest::MakeFormList({ { "Input", kFormId, 0 } });
            FormRef ref;
            ref.Init(list);
            ref.SetByIndex(1, reinterpret_cast<ConstStringPtr>("\005Input"));
            {
                VFormContext context(nullptr, false);
                testsupport::ChildReport("table", context.Table() == TableFieldArrayOf(1));
                testsupport::ChildReport("loaded", context.LoadForm(ref, true));
                context.SetCurrentPage(2);
                testsupport::ChildReport("page2", formtest::ChainNames(context.CurrentPageChain()));
                GotoRecord(kRecordNew, 1);
                VFormObject* setter = RuntimeObjectOf(FindObjectByName(context.Form(), reinterpret_cast<ConstStringPtr>("\006setter")));
                VFormObject* stray = RuntimeObjectOf(FindObjectByName(context.Form(), reinterpret_cast<ConstStringPtr>("\005stray")));
                testsupport::ChildReport("set", setter && setter->SetLong(9));
                testsupport::ChildReport("shown", setter ? setter->GetValueAsLong() : -1);
                LanguageValueRecord none;
                testsupport::ChildReport("stray", stray && stray->GetValue(none, nullptr, false));
                SaveRecord(1, &context, false);
                testsupport::ChildReport("stop", CurrentLanguageProcess().stopCode);
                UnloadRecord(1);
                RequestCacheFlush(false);
            }
            TbHandleDispose(list);
        },
        { { StartEngineCore, StopEngineCore },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { StartFormRuntime, StopFormRuntime } });
    EXPECT_TRUE(run.Bool("table")) << "a context without a table takes the structure's first";
    EXPECT_TRUE(run.Bool("loaded"));
    EXPECT_EQ(run.Text("page2"), "bg|setter|p2");
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_TRUE(run.Bool("set"));
    EXPECT_EQ(run.Int("shown"), 9) << "the field object reads the record's field";
    EXPECT_FALSE(run.Bool("stray")) << "a field number past the table's fields reads nothing";

    testsupport::ChildOutcome next = RunInNewProcess([&] {
        testsupport::ChildReport("count", CountTableRecords(1));
        testsupport::ChildReport("f", StoredLong(0, -1));
    });
    EXPECT_EQ(next.Int("count"), 1);
    EXPECT_EQ(next.Int("f"), 5) << "the field's method set F before the record was written";
}

} // namespace
