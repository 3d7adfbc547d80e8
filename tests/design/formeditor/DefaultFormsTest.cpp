// A table's default forms: made with the kind's sample when the table lacks an input
// or an output form, as the shared answer, the "afgenmode" setting or the designer
// decides; written to the structure at once (a new process reads them back) and made
// the table's current forms.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ApplicationStart.h"
#include "design/formeditor/FormResource.h"
#include "design/formwizard/DefaultForms.h"
#include "design/formwizard/FormSample.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"
#include "storage/PseudoResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
namespace fs = std::filesystem;

std::string FormName(Handle list, int16_t n)
{
    const uint8_t* e = FormListEntry(list, n);
    return e ? std::string(reinterpret_cast<const char*>(e + 1), e[0]) : std::string("(none)");
}

Handle ListOf(int16_t table) { return TheDatabaseContext().formLists.at(size_t(table - 1)); }

// Table 1 "T" (alpha, text, long), table 2 "U" (pictures only), table 3 "V" (a long).
class DefaultFormsTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Notes", kFieldTextValue, 0, 0 },
                        { "Count", kFieldLongValue, 0, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        int16_t table = 0, field = 0;
        const uint8_t u[] = { 1, 'U' }, v[] = { 1, 'V' }, p[] = { 5, 'P', 'h', 'o', 't', 'o' }, n[] = { 1, 'N' };
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 10, 10, &table));
        ASSERT_EQ(0, CreateField(ref, table, 0, p, kFieldPicture, 0, 0, &field));
        ASSERT_EQ(0, CreateTable(ref, v, false, true, 10, 10, &table));
        ASSERT_EQ(0, CreateField(ref, table, 0, n, kFieldLongValue, 0, 0, &field));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

TEST_F(DefaultFormsTest, ATableWithoutFormsGetsThemAndTheNextRunFindsThem)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        ASSERT_EQ(0, FormListCount(ListOf(1)));
        ASSERT_TRUE(EnsureDefaultForms(1, nullptr, nullptr, nullptr));
        EXPECT_EQ(1, TableInputForm(1).GetIndex());
        EXPECT_EQ(2, TableOutputForm(1).GetIndex());
        // Forms the table has are never made again.
        EXPECT_FALSE(EnsureDefaultForms(1, nullptr, nullptr, nullptr));
        EXPECT_EQ(2, FormListCount(ListOf(1)));
        // No such table, no forms.
        EXPECT_FALSE(EnsureDefaultForms(9, nullptr, nullptr, nullptr));
        EXPECT_FALSE(EnsureDefaultForms(0, nullptr, nullptr, nullptr));
        // A table of pictures only: an input form, no output form (no field is left).
        EXPECT_TRUE(EnsureDefaultForms(2, nullptr, nullptr, nullptr));
        EXPECT_EQ(1, FormListCount(ListOf(2)));
        EXPECT_EQ(1, FormListInputNumber(ListOf(2)));
        EXPECT_EQ(0, FormListOutputNumber(ListOf(2)));
    });
    EXPECT_EQ(0, out.Int("code"));

    testsupport::ChildOutcome again = RunInNewProcess([] {
        Handle list = ListOf(1);
        ASSERT_EQ(2, FormListCount(list));
        EXPECT_EQ("Input", FormName(list, 1));
        EXPECT_EQ("Output", FormName(list, 2));
        // The head names them, so the user environment takes these.
        EXPECT_EQ(1, FormListInputNumber(list));
        EXPECT_EQ(2, FormListOutputNumber(list));
        for (int16_t n = 1; n <= 2; ++n) {
            int16_t id = 0;
            std::memcpy(&id, FormListEntry(list, n) + kFormEntryIdOffset, 2);
            EXPECT_NE(nullptr, PseudoGetResource(kFormType, id, true)) << "form " << n << " is in the file";
        }
        EXPECT_EQ(1, FormListCount(ListOf(2)));
    });
    EXPECT_TRUE(again.Bool("open"));
}

// The decision over the shared answer and "afgenmode": whether tables 1 and 3 get
// forms when asked in turn with one shared answer, the answer left, and the dialogs
// shown.
struct Decision {
    const char* what;
    int32_t mode;                  // "afgenmode"
    int16_t answer;                // the shared answer before
    std::vector<std::string> said; // the designer's buttons, in order
    bool first, second;            // forms made for table 1, table 3
    int16_t answerAfter;
    int32_t dialogs;
};

TEST_F(DefaultFormsTest, TheAnswerTheSettingAndTheDialogDecide)
{
    const Decision cases[] = {
        { "setting 1 answers no for all", 1, kDefaultFormsAsk, {}, false, false, kDefaultFormsSkip, 0 },
        { "setting 3 answers yes for all", 3, kDefaultFormsAsk, {}, true, true, kDefaultFormsCreate, 0 },
        { "yes for all asks once", 2, kDefaultFormsAsk, { "bYesForAll" }, true, true, kDefaultFormsCreate, 1 },
        { "no for all asks once", 2, kDefaultFormsAsk, { "bNoForAll" }, false, false, kDefaultFormsSkip, 1 },
        { "OK asks again", 2, kDefaultFormsAsk, { "bOK", "bOK" }, true, true, kDefaultFormsAsk, 2 },
        { "cancel skips one table", 2, kDefaultFormsAsk, { "", "bOK" }, false, true, kDefaultFormsAsk, 2 },
        { "a shared create", 2, kDefaultFormsCreate, {}, true, true, kDefaultFormsCreate, 0 },
        { "a shared skip", 3, kDefaultFormsSkip, {}, false, false, kDefaultFormsSkip, 0 },
    };
    // Each case on the structure as it was made, without forms.
    const fs::path folder = fs::path(structure).parent_path(), kept = home.path() / "kept";
    fs::create_directories(kept);
    for (const auto& file : fs::directory_iterator(folder))
        if (file.is_regular_file())
            fs::copy_file(file.path(), kept / file.path().filename());
    for (const Decision& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& file : fs::directory_iterator(folder))
            if (file.is_regular_file() && !fs::exists(kept / file.path().filename()))
                fs::remove(file.path());
        for (const auto& file : fs::directory_iterator(kept))
            fs::copy_file(file.path(), folder / file.path().filename(), fs::copy_options::overwrite_existing);
        testsupport::ChildOutcome out = RunInNewProcess([&c] {
            TheDatabaseContext().formGeneration = c.mode;
            DialogScript().Reset();
            for (const std::string& button : c.said)
                DialogScript().Push(button.empty() ? DialogScriptStep::Cancel(DialogKind::Form)
                                                   : DialogScriptStep::Form("Create Default Forms", {}, button));
            int16_t answer = c.answer;
            EnsureDefaultForms(1, &answer, nullptr, nullptr);
            EnsureDefaultForms(3, &answer, nullptr, nullptr);
            testsupport::ChildReport("first", int64_t(FormListCount(ListOf(1))));
            testsupport::ChildReport("second", int64_t(FormListCount(ListOf(3))));
            testsupport::ChildReport("answer", int64_t(answer));
            testsupport::ChildReport("dialogs", int64_t(DialogScript().DialogsRun()));
            if (!DialogScript().FormRounds().empty()) {
                const DialogVariables& shown = DialogScript().FormRounds().front();
                testsupport::ChildReport("message", shown.count("vMessage") ? shown.at("vMessage") : "(none)");
            }
        });
        EXPECT_EQ(c.first ? 2 : 0, out.Int("first"));
        EXPECT_EQ(c.second ? 1 : 0, out.Int("second") > 0 ? 1 : 0);
        EXPECT_EQ(c.answerAfter, out.Int("answer"));
        EXPECT_EQ(c.dialogs, out.Int("dialogs"));
        if (!c.said.empty()) {
            EXPECT_EQ("Create the default forms of the table [T]?", out.Text("message"));
        }
    }
}

TEST_F(DefaultFormsTest, NothingIsMadeWhileQuittingOrSuppressed)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        {
            SuppressDefaultForms suppressed;
            EXPECT_FALSE(EnsureDefaultForms(1, nullptr, nullptr, nullptr));
        }
        AppFlags().quitRequested = true;
        EXPECT_FALSE(EnsureDefaultForms(1, nullptr, nullptr, nullptr));
        AppFlags().quitRequested = false;
        EXPECT_EQ(0, FormListCount(ListOf(1)));
        // Once neither holds, they are made.
        EXPECT_TRUE(EnsureDefaultForms(1, nullptr, nullptr, nullptr));
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(DefaultFormsTest, ASampleIsTakenByItsExactNameElseTheLastUsedOne)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // No sample of that name: the kind's last used sample makes the form.
        const std::string none = "No Such Sample", page = "page form";
        EXPECT_EQ(1, CreateDefaultForm(1, false, &none));
        EXPECT_EQ(2, CreateDefaultForm(1, true, nullptr));
        // A sample that does not open makes nothing.
        const int16_t fields[] = { 1 };
        EXPECT_EQ(-1, CreateAndSaveForm(1, 1, nullptr, fields, 1, 7777, "X", false));
        EXPECT_EQ(2, FormListCount(ListOf(1)));
        // The name is matched byte for byte: a name in other case is no match.
        std::string name;
        int16_t number = 0;
        ASSERT_TRUE(GetSampleManager().GetSampleInfo(1, 1, &number, &name));
        EXPECT_NE(name, page);
        EXPECT_EQ(3, CreateDefaultForm(1, false, &name));
        EXPECT_EQ(3, FormListCount(ListOf(1)));
    });
    EXPECT_EQ(0, out.Int("code"));
}

} // namespace
