// The help tips managers on the structure the program makes: the index made at the
// first load, new tips' default names, texts written only while edited, names that
// refer to string lists, deletion moving the later entries down, a bounded number of
// tries for a new text number, the order GetHelpTipText asks in; the help tips page
// cutting a long text; and the tips read back by the next process.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/FieldProperties.h"
#include "design/explorer/HelpTips.h"
#include "design/toolkit/ToolKitPages.h"
#include "design/toolkit/ToolKitWindow.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogArrays.h"
#include "host/DialogProvider.h"
#include "support/resources/ResourceData.h"
#include "framework/files/VMacResFile.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

constexpr ResType kIndex = 0x4C694865; // 'LiHe'
// Index entries and texts are kept apart: the checks below look for the index under id 0 of the
// first type, and for each text under the tip's own number in this one.
constexpr ResType kText = 0x48453751;  // 'HE7Q'

// Returns -1 for a resource that is absent, so a missing resource and an empty one (size 0) stay
// distinct; the deletion check relies on this. The handle received belongs to the caller and is
// disposed of once its size is read.
int32_t StoredSize(ResType type, int16_t id)
{
    Handle copy = nullptr;
    if (GetResourceCopy(type, id, &copy, true) != noErr || !copy)
        return -1;
    const int32_t size = TbHandleGetSize(copy);
    TbHandleDispose(copy);
    return size;
}

// The toolbox texts carry their length in byte 0 and the characters from byte 1, hence 256 bytes
// for at most 255 characters. The buffer starts zeroed, so a call that writes nothing gives an
// empty string.
std::string Item(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Calls GetHelpTipText with defaults that switch the other sources off, so that a case names just
// the arguments it tests: no list item, no object, kind 0. The default maximum of 256 leaves room
// for a full 255-character text.
std::string Tip(int16_t number, int16_t list = 0, int16_t item = 0, void* object = nullptr, int16_t kind = 0,
                int16_t maximum = 256)
{
    uint8_t text[256] = {};
    GetHelpTipText(number, list, item, object, kind, text, maximum);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// A file that never gives a text number.
class FullTips : public DesignTipsManager {
public:
    // Counts the requests for a number, so the test can compare them with the manager's limit on
    // tries.
    int asked = 0;

protected:
    // Refuses each time, which drives CreateTip through all its tries and into its failure path
    // without filling a real file.
    int16_t NewTextNumber() override
    {
        ++asked;
        return -1;
    }
};

class HelpTipsTest : public DatabaseRunFixture {
protected:
    // The first process of each test makes a new database. A test that goes on with a second
    // process clears the flag itself, after the base class has done its setup.
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        newDatabase = true;
    }
    // The hooks and the toolbox host are shared state reached through functions, so both go back
    // to their defaults before the database fixture is taken down; otherwise one test's lambdas
    // could answer in the next.
    void TearDown() override
    {
        TheHelpTipHooks() = HelpTipHooks {};
        ResetToolboxHost();
        DatabaseRunFixture::TearDown();
    }
};

// Two processes are used: the first creates, edits and deletes tips, the second opens the same
// database and reads what was left. Just the values passed to ChildReport cross from one to the
// other.
TEST_F(HelpTipsTest, TheDesignManagerKeepsItsIndexAndTextsInTheStructure)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            SetDesignTipsManager(std::make_unique<DesignTipsManager>());
            DesignTipsManager* tips = TheDesignTipsManager();
            ASSERT_TRUE(tips->Open());
            EXPECT_FALSE(tips->Open()) << "open already";
            EXPECT_EQ(tips->Count(), 0);
            // StoredSize gives -1 when there is no index, so 0 or more proves that it exists even
            // though the manager has no tips yet.
            EXPECT_GE(StoredSize(kIndex, 0), 0) << "the first load leaves an index";
            // Read from the same list that the default names come from, so the expectation holds
            // whatever the text is. Were it empty, the check on the first name would come down to
            // "1".
            const std::string base = Item(176, 5);
            ASSERT_FALSE(base.empty()) << "item 5 of list 176 is shipped";

            int16_t first = -1, second = -1, third = -1;
            // An empty name asks for a default one: the base text followed by a number. The tip's
            // number comes back through the pointer.
            ASSERT_TRUE(tips->CreateTip(&first, "", ""));
            ASSERT_TRUE(tips->CreateTip(&second, "Second", "two"));
            ASSERT_TRUE(tips->CreateTip(&third, "A name of more than fifteen", "three"));
            std::vector<std::string> names;
            std::vector<int16_t> numbers;
            tips->GetAllTips(names, numbers);
            ASSERT_EQ(names.size(), 3u);
            // The default name is under the same 15-character limit as a typed one, so the
            // expected value is cut too, digit included when the base text is long.
            EXPECT_EQ(names[0], (base + "1").substr(0, 15));
            EXPECT_EQ(names[2], "A name of more ") << "cut to 15 characters";
            EXPECT_EQ(numbers, (std::vector<int16_t> { first, second, third }));
            EXPECT_EQ(StoredSize(kText, first), 1) << "an empty text is one zero byte";

            // A text is written only between BeginEdit and EndEdit.
            EXPECT_FALSE(tips->SetTipText(second, "changed"));
            std::string text;
            // Reading back shows that the refused call above left the stored text alone, which its
            // return value by itself would not prove.
            tips->GetTipText(second, 0, 0, text, false);
            EXPECT_EQ(text, "two");
            ASSERT_TRUE(tips->BeginEdit(second));
            // An edit already begun is not granted a second time, even to the same caller; EndEdit
            // is what makes the tip free again.
            EXPECT_FALSE(tips->BeginEdit(second));
            EXPECT_TRUE(tips->SetTipText(second, "changed"));
            tips->EndEdit(second);
            EXPECT_FALSE(tips->IsBeingEdited(second));
            EXPECT_TRUE(tips->RenameTip(second, "Renamed"));
            EXPECT_FALSE(tips->RenameTip(999, "None"));

            // Deleting the first moves the later entries down by one entry.
            const int32_t before = StoredSize(kIndex, 0);
            EXPECT_TRUE(tips->DeleteTip(first));
            EXPECT_EQ(StoredSize(kIndex, 0), before - kTipEntrySize);
            // The text goes together with its entry: -1 means that no resource is left under that
            // number, not that it was emptied.
            EXPECT_EQ(StoredSize(kText, first), -1);
            // The vectors still hold the three tips of the first call. The comparison with exactly
            // two numbers also shows that GetAllTips replaces their contents instead of adding to
            // them.
            tips->GetAllTips(names, numbers);
            EXPECT_EQ(numbers, (std::vector<int16_t> { second, third }));
            // The number no longer has an entry, so a second deletion fails and does not touch the
            // tip that moved into its place.
            EXPECT_FALSE(tips->DeleteTip(first));
            tips->Close();
            EXPECT_FALSE(tips->RenameTip(second, "Closed")) << "changes need the manager open";
            // The next process cannot see this variable, so the number of the tip to look up
            // travels as a report.
            testsupport::ChildReport("second", int64_t(second));

            // A full file: the number is asked for a bounded number of times.
            FullTips full;
            full.Open();
            // Starts at 0 so that the -1 checked below can come only from CreateTip writing its
            // failure value.
            int16_t none = 0;
            EXPECT_FALSE(full.CreateTip(&none, "x", "y"));
            EXPECT_EQ(none, -1);
            EXPECT_EQ(full.asked, TipsManager::kNumberTries);
            full.Close();
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("open"));
    ASSERT_TRUE(made.Bool("ran"));

    // From here the fixture opens the database just made instead of making another, which would
    // leave nothing to read back.
    newDatabase = false;
    const int16_t second = int16_t(made.Int("second"));
    testsupport::ChildOutcome next = RunInNewProcess(
        [second] {
            std::string name, text;
            // Name and text are read before Open is called: reading does not need an open manager,
            // while the changes above do. Open comes last, for the count.
            TheDesignTipsManager()->NameOf(second, name);
            TheDesignTipsManager()->GetTipText(second, 0, 0, text, false);
            testsupport::ChildReport("tip", name + "=" + text);
            // A failed Open reports -1, which cannot be taken for a count.
            testsupport::ChildReport("count", int64_t(TheDesignTipsManager()->Open() ? TheDesignTipsManager()->Count() : -1));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("tip"), "Renamed=changed");
    // Three tips were made and one deleted, so two remain.
    EXPECT_EQ(next.Int("count"), 2);
}

// Each group of checks removes the source that won before: first a tip with a text, then a tip
// whose name is a reference, then only a list item, and last only the field's own message.
TEST_F(HelpTipsTest, TheTextOfAnObjectComesFromTheTipThenTheListThenTheFieldsHelp)
{
    Run(
        [] {
            DesignTipsManager* tips = TheDesignTipsManager();
            tips->Open();
            int16_t stored = 0, reference = 0, zero = 0, missing = 0;
            tips->CreateTip(&stored, "Plain", "Stored text");
            // The names have the form ":list,item" and the texts are empty, so what is shown has
            // to come from the name. The three differ only in the item part: 3, 0 and none.
            tips->CreateTip(&reference, ":805,3", "");
            tips->CreateTip(&zero, ":805,0", "");
            tips->CreateTip(&missing, ":805", "");
            const std::string third = Item(805, 3);
            ASSERT_FALSE(third.empty()) << "list 805 is shipped";
            struct Case {
                const char* what;
                int16_t number, list, item;
                std::string shown;
            };
            // The first row also passes item 1 of list 805, which shows that a stored text wins
            // over a list item. The last row passes the same item as the one before it, so an
            // unknown tip number has to behave like number 0.
            const Case cases[] = {
                { "the stored text", stored, 805, 1, "Stored text" },
                { "a name naming a list item", reference, 0, 0, third },
                { "an item number of 0 shows the name", zero, 0, 0, ":805,0" },
                { "no item number shows the name", missing, 0, 0, ":805" },
                { "no tip: the list item", 0, 805, 2, Item(805, 2) },
                { "a tip that does not exist: the list item", 999, 805, 2, Item(805, 2) },
            };
            for (const Case& c : cases)
                EXPECT_EQ(Tip(c.number, c.list, c.item), c.shown) << c.what;

            // The field's help message, gated by the process's two tip flags.
            ASSERT_TRUE(SetFieldHelpMessage(1, 1, "Help of the field"));
            int object = 0;
            HelpTipHooks& hooks = TheHelpTipHooks();
            // Answers table 1 for whatever pointer it gets, so the address of a plain int can
            // serve as the object. It is the table given to SetFieldHelpMessage above.
            hooks.objectTable = [](void*) { return int16_t(1); };
            // Traced through the three calls: with neither flag set the message shows, with the
            // first alone it is withheld, with both it shows again. The second flag matters only
            // once the first is on.
            EXPECT_EQ(Tip(0, 0, 0, &object, 1), "Help of the field");
            hooks.firstTipFlag = [] { return true; };
            EXPECT_EQ(Tip(0, 0, 0, &object, 1), "") << "the first flag on, the second off";
            hooks.secondTipFlag = [] { return true; };
            EXPECT_EQ(Tip(0, 0, 0, &object, 1), "Help of the field");
            // Both flags are still on here, so the empty result is due to the null object alone.
            EXPECT_EQ(Tip(0, 0, 0, nullptr, 1), "") << "no object";
            // Expanded for the object, then cut to maximum - 1.
            hooks.expandFormText = [](void*, const std::string& text) { return "[" + text + "]"; };
            EXPECT_EQ(Tip(stored), "[Stored text]");
            // A maximum of 5 leaves 4 characters. The bracket added by the hook is one of them, so
            // the cut comes after the expansion; cutting first would have given a longer text.
            EXPECT_EQ(Tip(stored, 0, 0, nullptr, 0, 5), "[Sto");
            tips->Close();
        },
        ProgramLayers());
    EXPECT_TRUE(gOpenSeen);
}

// Builds a small resource file by hand and lets a module manager read it beside the structure's
// manager. First the page lists both, then the hook decides which of the two answers for a form.
TEST_F(HelpTipsTest, AModulesTipsAreListedAfterTheStructuresAndReadFromItsLists)
{
    Run(
        [] {
            DesignTipsManager* tips = TheDesignTipsManager();
            tips->Open();
            int16_t own = 0;
            ASSERT_TRUE(tips->CreateTip(&own, "Own", "own text"));
            tips->Close();
            // A module's resource file: one tip numbered 40, its texts in 'STR#' 700.
            testsupport::TempDir dir;
            const std::string path = (dir.path() / "Module.RSR").string();
            TbResFileCreateByName(path);
            const int16_t ref = TbResFileOpenByName(path);
            ASSERT_GT(ref, 0);
            {
                VMacResFile file(ref);
                // One index entry: the name's length in byte 0, the name from byte 1, and the
                // tip's number at byte 16, just after room for 15 characters. The number is copied
                // in the machine's own byte order.
                uint8_t entry[kTipEntrySize] = {};
                entry[0] = 7;
                std::memcpy(entry + 1, "Mod tip", 7);
                const int16_t number = 40;
                std::memcpy(entry + 16, &number, 2);
                ASSERT_EQ(file.AddResource(0x4C694865, 0, nullptr, entry, kTipEntrySize), 0);
                // A 'STR#' list: a big-endian count of 2, then each string behind its length byte,
                // 5 for "first" and 6 for "second". Unlike the tip's number above, the count has
                // its high byte first.
                const uint8_t list[] = { 0, 2, 5, 'f', 'i', 'r', 's', 't', 6, 's', 'e', 'c', 'o', 'n', 'd' };
                ASSERT_EQ(file.AddResource(0x53545223, 700, nullptr, list, int32_t(sizeof list)), 700);
                // The resources are written out before the manager is made on the same file
                // reference.
                file.Save();
            }
            SetModuleTipsManager(std::make_unique<ModuleTipsManager>(ref));

            ToolboxHost& h = TheToolboxHost();
            h.currentProcess = [] { return int16_t(3); };
            h.designProcess = [] { return int16_t(1); };
            DialogScript().Reset();
            // The answer has to be queued before the window opens, because the page's form takes
            // its reply from the script. Cancel ends the page at once, leaving the variables it
            // was shown with to be examined.
            DialogScript().Push(DialogScriptStep::Form("BAT_Dialog_5", {}, "bCancel"));
            OpenToolboxWindow(5);
            EXPECT_EQ(DialogScript().LastFormVariables().at("_bat_tips_id.items"),
                      JoinDialogArray({ std::to_string(own), "40" }))
                << "the module's tips after the structure's, with their own numbers";

            // A form of the module: its manager answers from the module's list.
            TheHelpTipHooks().formFromModule = [ref](int16_t* file) {
                *file = ref;
                return true;
            };
            // Tip 40 exists only in the module's index and list 700 only in its file, so this text
            // shows that the module's side was asked.
            EXPECT_EQ(Tip(40, 700, 2), "second");
            TheHelpTipHooks().formFromModule = [](int16_t*) { return false; };
            EXPECT_EQ(Tip(own), "own text");
            // The manager reads through the file reference, so it is removed before the file is
            // closed.
            SetModuleTipsManager(nullptr);
            TbResFileClose(ref);
        },
        ProgramLayers());
    EXPECT_TRUE(gOpenSeen);
}

// Plays six rounds of the page's form in one process and checks in a second one what was stored.
// The rounds make a tip, give it a long text, make another, give that one a name in use, give it a
// free name, and leave.
TEST_F(HelpTipsTest, TheTipsPageMakesNamesAndCutsLongTexts)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            // Beeps and alerts are added to one string in the order they happen, so a single
            // comparison checks their order, their number and the absence of others.
            std::string asked;
            ToolboxHost& h = TheToolboxHost();
            h.currentProcess = [] { return int16_t(3); };
            h.designProcess = [] { return int16_t(1); };
            h.beep = [&asked] { asked += "beep;"; };
            h.alert = [&asked](int16_t list, int16_t item) {
                asked += "alert " + std::to_string(list) + "/" + std::to_string(item) + ";";
            };
            h.yield = [] {};
            const std::string long300(300, 'x');
            DialogScript().Reset();
            for (const DialogScriptStep& s :
                 { DialogScriptStep::Form("BAT_Dialog_5", {}, "bat_bNew"),
                   DialogScriptStep::Form("BAT_Dialog_5", { { "bat_tips_text", long300 } }, "bat_tips_text"),
                   DialogScriptStep::Form("BAT_Dialog_5", {}, "bat_bNew"),
                   // The second renamed to the first's name: put back and told.
                   DialogScriptStep::Form("BAT_Dialog_5", { { "bat_tips_name", Item(176, 5) + "1" } }, "bat_tips_name"),
                   DialogScriptStep::Form("BAT_Dialog_5", { { "bat_tips_name", "Road" } }, "bat_tips_name"),
                   DialogScriptStep::Form("BAT_Dialog_5", {}, "bCancel") })
                DialogScript().Push(s);
            RunToolboxLoop(5);
            testsupport::ChildReport("asked", asked);
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            // A round holds the variables as the form was shown, before that step's own values go
            // in. Round 1 thus shows the tip made by step 0, and round 4 the name after step 3 was
            // refused. The size checks turn a page that ended early into an empty report.
            testsupport::ChildReport("new text", rounds.size() > 1 ? rounds[1].at("bat_tips_text") : std::string());
            testsupport::ChildReport("put back", rounds.size() > 4 ? rounds[4].at("bat_tips_name") : std::string());
            testsupport::ChildReport("open after", int64_t(TheDesignTipsManager()->IsOpen()));
            testsupport::ChildReport("note", Item(355, 7));
            testsupport::ChildReport("base", Item(176, 5));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("open"));
    // One beep and one alert in six rounds: the name in use causes them, while the text of 300
    // characters is cut without a word.
    EXPECT_EQ(made.Text("asked"), "beep;alert 1043/34;");
    EXPECT_FALSE(made.Text("note").empty());
    EXPECT_EQ(made.Text("new text"), made.Text("note")) << "a new tip shows item 7 of list 355";
    EXPECT_EQ(made.Text("put back"), made.Text("base") + "2") << "the name in use is put back";
    EXPECT_EQ(made.Int("open after"), 0) << "the page closes the manager";

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            std::vector<std::string> names;
            std::vector<int16_t> numbers;
            TheDesignTipsManager()->GetAllTips(names, numbers);
            std::string text;
            // With no tip stored the text stays empty and the length is reported as 0, instead of
            // reading past the end of the vector.
            if (!numbers.empty())
                TheDesignTipsManager()->GetTipText(numbers[0], 0, 0, text, false);
            testsupport::ChildReport("length", int64_t(text.size()));
            testsupport::ChildReport("names", names.size() == 2 ? names[0] + "|" + names[1] : std::string());
        },
        ProgramLayers());
    // 255 is the most that a text with a one-byte length can hold.
    EXPECT_EQ(next.Int("length"), 255) << "a 300-character text is stored cut to 255";
    // Takes what follows the bar, the second name. If the report is empty, find gives npos, adding
    // 1 wraps to 0, and the empty string fails the comparison without an exception.
    EXPECT_EQ(next.Text("names").substr(next.Text("names").find('|') + 1), "Road");
}

} // namespace
