/*
 * Runs the engine object dialog from scripted user steps and checks the field, format list and
 * stored formats that result. A callback handed to the engine describes an invented table, and its
 * answer for a field's type decides which formats are expected. The fixture opens the resource
 * files before it creates the engine, and each test queues its dialog steps before calling
 * DoModal.
 */
#include "framework/windows/VStandardDialogs.h"

#include "framework/core/VEngine.h"
#include "framework/core/VEngineObject.h"
#include "host/DialogProvider.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The engine's side: one table of three fields whose types the test chooses.
struct FakeStructure {
    // Field numbers start at 1, so slot 0 is only padding; field 2, for example, has type 4, a
    // date.
    int16_t types[4] = {-1, 0, 4, 11}; // by field: alpha, date, time
};
FakeStructure gStructure;

// Selectors arrive negative and are negated for the switch. The table number is never read, so
// every table appears to have the same three fields.
int32_t StructureServer(int16_t selector, PluginParamBlock* b)
{
    switch (-selector) {
    case 10:
        b->SetInt32(kPbArg1, 3);
        break;
    case 12: {
        const int16_t field = b->GetInt16(kPbField);
        // The range check guards the array: field 3 gives 11, while 0 or 4 gives -1 without
        // indexing.
        b->SetInt32(kPbArg1, field >= 1 && field <= 3 ? gStructure.types[field] : -1);
        break;
    }
    default:
        b->SetInt16(kPbError, -1);
    }
    return 0;
}

// The item comes back as a Pascal string, with its length in p[0] and its text from p[1], so 256
// bytes hold the longest one.
std::string Item(int16_t list, int16_t item)
{
    uint8_t p[256] = {};
    TbStringListGetItem(p, list, item);
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

class EngineObjectDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gStructure = FakeStructure{};
        for (const char* file : {"Framework.RSR", "Res7Q.RSR"}) {
            const std::string path = (testsupport::ShareDir() / file).string();
            fFiles.push_back(TbResFileOpenByName(path, kTbResPermRead));
            ASSERT_GT(fFiles.back(), 0) << path;
        }
        // An engine that already exists is used as it is and left alive by TearDown; only one made
        // here is destroyed.
        fMade = gEngine == nullptr;
        if (fMade)
            CreateEngine(StructureServer);
        DialogScript().Reset();
    }
    void TearDown() override
    {
        // Steps a test queued but did not use are dropped here, so they cannot reach the next
        // test's dialog.
        DialogScript().Reset();
        if (fMade)
            DestroyEngine();
        for (int16_t f : fFiles)
            TbResFileClose(f);
    }
    std::vector<int16_t> fFiles;
    bool fMade = false;
};

TEST_F(EngineObjectDialogTest, TheFormatListsAndPageTitlesAreShipped)
{
    for (int16_t list : {73, 74, 148, 156, 450})
        EXPECT_GT(TbStringListCount(list), 1) << "list " << list;
    EXPECT_EQ(2, TbStringListCount(kEngineObjectPagesList));
}

TEST_F(EngineObjectDialogTest, AnObjectWithoutAFieldOpensOnTheFirstFieldOfTheFirstTable)
{
    VEngineObject object;
    VEngineObjectDialog dialog(nullptr, object);
    EXPECT_EQ(1, dialog.Table());
    EXPECT_EQ(1, dialog.Field());
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_EQ(0, dialog.DoModal());
    // Cancelling returns 0 but leaves the dialog's values readable, so the opening selection can
    // still be checked.
    EXPECT_EQ(1, dialog.GetLong("vFields")) << "the first field's row is chosen in the list";
    EXPECT_EQ(156, dialog.FormatList()) << "an alpha field shows the text formats";
}

TEST_F(EngineObjectDialogTest, ADateFormatChosenIsKeptAsItsNumberAndClearsTheTimeChoice)
{
    VEngineObject object(1, 1, false);
    // A time format is set first so that the later check for 0 proves it was cleared, not merely
    // never set.
    object.SetTimeFormat(3);
    VEngineObjectDialog dialog(nullptr, object);
    // The user picks field 2 (a date), then the second date format, then accepts.
    DialogScript().Push(DialogScriptStep::Form("EditEngineObject", {{"vFields", "2"}}, "vFields"));
    // This step relies on the one before: field 2 has type 4, which brings up list 73, and row 2
    // of that list becomes date format 2.
    DialogScript().Push(DialogScriptStep::Form("EditEngineObject", {{"vFormats", "2"}}, "vFormats"));
    DialogScript().Push(DialogScriptStep::Form("EditEngineObject", {}, "bOK"));
    ASSERT_EQ(1, dialog.DoModal());
    EXPECT_EQ(73, dialog.FormatList());
    EXPECT_EQ(2, object.GetDateFormat());
    EXPECT_EQ(0, object.GetTimeFormat());
    VStr<255> format;
    object.GetDisplayFormat(format);
    uint8_t p[256];
    format.ToPString(p, 255, kCharSetMac);
    EXPECT_EQ(Item(73, 2), std::string(reinterpret_cast<char*>(p + 1), p[0]));
    int16_t table = 0, field = 0;
    object.GetTableField(&table, &field);
    EXPECT_EQ(1, table);
    EXPECT_EQ(2, field) << "the field chosen in the list";
}

} // namespace
