// The form chooser of printing through the program's dialog road: each form of the
// table after its mark (the first form reference, the second, or both), the chosen row
// made the table's first form reference, a cancel or no row changing nothing.
#include "forms/windows/FormChoosers.h"

#include "forms/runtime/FormRef.h"
#include "forms/services/FormRuntimeServices.h"
#include "language/code/InternalDialog.h"
#include "framework/core/VMemoryMgr.h"
#include "host/DialogProvider.h"
#include "host/InputState.h"
#include "support/resources/FormResources.h"
#include "tests/forms/runtime/FormFixture.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the rows, the choice and the preview of the form chooser for printing. The fixture puts a
// service in place that gives table 1 the three forms in sList and every other table none.
// DialogScript plays the user: its steps are pushed first, the chooser then uses them in order,
// and the tests read the outcome from the table's form references and the script's records. The
// handle is at file level because the service function captures nothing.
Handle sList = nullptr;

class FormChoosersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Noted before the manager is created, so TearDown destroys only one that was made here.
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        for (const char* file : { "Framework.RSR", "Res7Q.RSR" }) {
            const std::string path = (testsupport::ShareDir() / file).string();
            const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
            ASSERT_GT(ref, 0) << path << " is not built";
            files_.push_back(ref);
        }
        sList = formtest::MakeFormList({ { "Input", 11, 0 }, { "Output", 12, 0 }, { "Extra", 13, 0 } });
        saved_ = TheFormResourceServices();
        TheFormResourceServices().TableFormList = [](int16_t table) { return table == 1 ? sList : nullptr; };
        // Drops references made from an earlier list, now that the service gives the new one.
        ForgetTableForms();
        DialogScript().Reset();
    }
    // Order matters: the form references were set up on sList, so they are forgotten before it is
    // disposed, and the saved services return first so that none can hand out the dead handle.
    void TearDown() override
    {
        ForgetTableForms();
        TheFormResourceServices() = saved_;
        TbHandleDispose(sList);
        for (int16_t ref : files_)
            TbResFileClose(ref);
        if (madeMemory_)
            DestroyMemoryMgr();
        DialogScript().Reset();
    }
    // Points a reference at a form of sList. Init ties it to the list before an entry is picked;
    // the index counts from 1, so 3 is "Extra".
    static void Refer(FormRef& ref, int16_t index)
    {
        ref.Init(sList);
        ref.SetByIndex(index, FormListEntry(sList, index));
    }
    FormResourceServices saved_;
    std::vector<int16_t> files_;
    bool madeMemory_ = false;
};

TEST_F(FormChoosersTest, RowsCarryTheMarksOfTheTwoFormReferences)
{
    // With neither reference set, the mark is a blank, which keeps the names aligned.
    EXPECT_EQ(FormChooserRows(1), (std::vector<std::string> { "  Input", "  Output", "  Extra" }));
    Refer(TableInputForm(1), 1);
    Refer(TableOutputForm(1), 2);
    // The form in TableInputForm is marked O and the one in TableOutputForm I.
    EXPECT_EQ(FormChooserRows(1), (std::vector<std::string> { "O Input", "I Output", "  Extra" }));
    Refer(TableInputForm(1), 2);
    EXPECT_EQ(FormChooserRows(1), (std::vector<std::string> { "  Input", "B Output", "  Extra" }))
        << "a form that is both takes item 17";
    // Table 2 has a null list, which gives no rows.
    EXPECT_TRUE(FormChooserRows(2).empty());
}

TEST_F(FormChoosersTest, TheChosenFormBecomesTheFirstFormReference)
{
    struct Case {
        const char* what;
        DialogScriptStep step;
        bool chosen;
        int16_t input;
    };
    const Case cases[] = {
        { "chosen", DialogScriptStep::Form("ChooseFormatPrint", { { "lfield", "3" } }, "bOK"), true, 3 },
        { "cancelled", DialogScriptStep::Cancel(DialogKind::Form), false, 0 },
    };
    for (const Case& c : cases) {
        // Each case starts without a reference, so index 0 after a cancel shows that nothing was
        // set.
        ForgetTableForms();
        DialogScript().Reset();
        DialogScript().Push(c.step);
        EXPECT_EQ(ChooseFormForPrinting(1), c.chosen) << c.what;
        EXPECT_EQ(TableInputForm(1).GetIndex(), c.input) << c.what;
    }
    // No row selected: the accept does not end it; the user then cancels.
    ForgetTableForms();
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("ChooseFormatPrint", { { "lfield", "0" } }, "bOK"));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(ChooseFormForPrinting(1));
    // Had the accept with row 0 closed the dialog, the cancel step would still be waiting.
    EXPECT_EQ(DialogScript().Pending(), 0u);
    EXPECT_EQ(DialogScript().LastFormName(), "ChooseFormatPrint");
}

// The selected row's form is drawn in "preview" at the area's size; no row, or the
// Option key held, shows none.
TEST_F(FormChoosersTest, ThePreviewShowsTheSelectedForm)
{
    // Static so that the captureless service function can reach it; it is cleared because it
    // outlives a run of the test.
    static std::vector<std::string> asked;
    asked.clear();
    // The fixture does not save these services, so the test keeps a copy and puts it back at its
    // end.
    const FormRuntimeServices saved = TheFormRuntimeServices();
    // Notes each request as table/form and size, and returns 12 bytes so that the preview variable
    // is not empty.
    TheFormRuntimeServices().FormPreviewPicture = [](int16_t table, int16_t form, int16_t width, int16_t height) {
        asked.push_back(std::to_string(table) + "/" + std::to_string(form) + " " + std::to_string(width) + "x" +
                        std::to_string(height));
        Handle h = TbHandleNew(12);
        std::memset(*h, form, 12);
        return h;
    };
    const std::string preview = std::string("preview") + kFormPictureSuffix;
    struct Case {
        const char* what;
        const char* row;
        bool option;
        bool shown;
    };
    for (const Case& c : { Case { "a form", "3", false, true }, Case { "no row", "0", false, false },
                           Case { "Option held", "3", true, false } }) {
        asked.clear();
        HostInputReset();
        HostInputSetKey(kHostKeyAlt, c.option);
        DialogScript().Reset();
        // The step acts on the row list and not on bOK, so the dialog stays open until the cancel.
        // The chooser therefore returns false in every case.
        DialogScript().Push(DialogScriptStep::Form("ChooseFormatPrint", { { "lfield", c.row } }, "lfield"));
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        EXPECT_FALSE(ChooseFormForPrinting(1)) << c.what;
        // A missing variable and an empty one both count as no preview; the count comes first
        // because at() throws on a missing key.
        EXPECT_EQ(DialogScript().LastFormVariables().count(preview) && !DialogScript().LastFormVariables().at(preview).empty(),
                  c.shown)
            << c.what;
        // The picture is asked for exactly once for row 3 and not at all in the other two cases.
        EXPECT_EQ(asked, c.shown ? std::vector<std::string> { "1/3 194x218" } : std::vector<std::string> {}) << c.what;
    }
    // Lets go of the Option key for the tests that follow.
    HostInputReset();
    TheFormRuntimeServices() = saved;
}

} // namespace
