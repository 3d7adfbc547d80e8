// The Explorer's model of a structure the program opened: every table with its forms
// and every project method listed; the usable-object question by table number and by
// code number, refused for an object in the trash and for other types; a method record
// removed takes its item and moves the items after it down. The model is the one the
// open made (the next run sees only what the files hold).
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/DesignServices.h"
#include "design/explorer/FormItems.h"
#include "design/explorer/GroupMgr.h"
#include "design/explorer/MethodItems.h"
#include "design/explorer/ProjectMethods.h"
#include "design/formwizard/DefaultForms.h"
#include "storage/PseudoResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Builds a length-prefixed string: the length byte, the characters, then zeros up to 256 bytes.
// "Mid" becomes 3, 'M', 'i', 'd' and 252 zeros. The length has to fit one byte, so names must stay
// at 255 characters or fewer.
std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> out(1, uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    out.resize(256, 0);
    return out;
}

// Reads the length from byte 0 and the text from byte 1 on; a null pointer gives an empty string.
std::string P(const uint8_t* p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

// "name" of each item of a kind in list order, ";" after each.
std::string Listed(int16_t kind)
{
    std::string out;
    GroupMgr* groups = TheGroupMgr();
    // A kind without a list answers "no list", which keeps it apart from a kind whose list is
    // merely empty and answers "".
    if (!groups || !groups->ListFor(kind))
        return "no list";
    for (Object7Q* item : *groups->ListFor(kind))
        out += P(item->GetStoredName()) + ";";
    return out;
}

class GroupMgrTest : public DatabaseRunFixture {
protected:
    // Tables Zeta, Alpha and Mid, each with one field.
    void MakeTables()
    {
        // The memory and resource managers are set up before the first Pseudo resource call below.
        CreateMemoryMgr();
        InitPseudoResManager();
        { std::FILE* f = std::fopen(structure.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
        const std::string resources = (std::filesystem::path(structure).parent_path() / "Base.7QR").string();
        const int16_t ref = PseudoCreateResFileByPath(resources.c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        ASSERT_TRUE(CreateStructureResources(ref));
        // Only the horizontal position changes between tables: 10, 210, then 410.
        int16_t left = 10;
        // Creation order gives Zeta number 1, Alpha 2 and Mid 3. It is deliberately not
        // alphabetical, so that number order and list order can be told apart.
        for (const char* name : { "Zeta", "Alpha", "Mid" }) {
            int16_t table = 0, field = 0;
            ASSERT_EQ(0, CreateTable(ref, Pascal(name).data(), false, true, left, 10, &table));
            ASSERT_EQ(0, CreateField(ref, table, 0, Pascal("Name").data(), kFieldAlpha, 20, 0, &field));
            left = int16_t(left + 200);
        }
        // The file is closed while its manager still exists; the child processes open the
        // structure afterwards.
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

TEST_F(GroupMgrTest, TheOpenListsTablesFormsAndMethodsAndAnswersWhatIsUsable)
{
    MakeTables();
    // Forms and methods are made in a process of their own, so the second process builds its model
    // from what was stored.
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            testsupport::ChildReport("forms made", EnsureDefaultForms(2, nullptr, nullptr, nullptr));
            // Makes M1 to M9, whose records are then read by zero-based indexes 0 to 8.
            for (int i = 1; i <= 9; ++i) {
                int16_t number = 0;
                MakeProjectMethod(Pascal("M" + std::to_string(i)).data(), "", &number);
            }
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("forms made"));

    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            GroupMgr* groups = TheGroupMgr();
            testsupport::ChildReport("built", groups != nullptr);
            // Nothing more is reported without a model, which is why the parent asserts "built"
            // before it looks at other values.
            if (!groups)
                return;
            testsupport::ChildReport("tables", Listed(kItemTable));
            testsupport::ChildReport("forms", int64_t(groups->ListFor(kItemForm)->size()));
            testsupport::ChildReport("methods", int64_t(groups->ListFor(kItemMethod)->size()));
            testsupport::ChildReport("unfilled kind", Listed(kItemPicture));
            testsupport::ChildReport("no such kind", Listed(3));

            // Tables by their 1-based number, methods and forms by their code numbers.
            auto* alpha = groups->FindDesignObject("FI7Q"_os, 2);
            testsupport::ChildReport("table 2", alpha ? P(alpha->GetStoredName()) : "none");
            testsupport::ChildReport("table 4", groups->IsDesignObjectUsable("FI7Q"_os, 4));
            std::vector<uint8_t> record(kMethodRecordBytes);
            // Index 2 is the third record. The method's code number is read out of the record,
            // since index and number are separate things.
            ReadMethodRecord(2, record.data());
            int16_t m3 = 0;
            std::memcpy(&m3, record.data() + kMethodNumberAt, 2);
            // front() needs a non-empty list, which the forms made in the first run provide.
            Object7Q* form = groups->ListFor(kItemForm)->front();
            testsupport::ChildReport("form", groups->IsDesignObjectUsable("FO7Q"_os, form->Number()));
            // m3 is a valid method number, so the refusal has to come from the type.
            testsupport::ChildReport("other type", groups->IsDesignObjectUsable("PICT"_os, m3));
            testsupport::ChildReport("m3 before", TheDesignServices().IsDesignObjectUsable(kItemMethod, m3));
            Object7Q* m3Item = groups->FindItemById(kItemMethod, m3);
            // A null item short-circuits to false, so MoveToTrash gets a real item.
            testsupport::ChildReport("m3 trashed", m3Item && groups->MoveToTrash(m3Item, false, false));
            testsupport::ChildReport("m3 after", TheDesignServices().IsDesignObjectUsable(kItemMethod, m3));
            // Trashing changes the usable answer but leaves the item in the model, where it can
            // still be found by number.
            testsupport::ChildReport("m3 still listed", groups->FindDesignObject("CC7Q"_os, m3) != nullptr);
            testsupport::ChildReport("table by service", TheDesignServices().IsDesignObjectUsable(kItemTable, 3));

            // Method 5 of 9 (index 4) removed: the items of indexes 5 to 8 follow.
            ReadMethodRecord(4, record.data());
            // The number must be taken before the removal, after which index 4 holds the following
            // method.
            int16_t m5 = 0;
            std::memcpy(&m5, record.data() + kMethodNumberAt, 2);
            // Code numbers of the records behind the removed one, saved while their old indexes
            // still hold; they identify the same methods after the shift.
            std::vector<int16_t> after;
            for (int32_t i = 5; i < 9; ++i) {
                ReadMethodRecord(i, record.data());
                int16_t n = 0;
                std::memcpy(&n, record.data() + kMethodNumberAt, 2);
                after.push_back(n);
            }
            RemoveMethodRecord(4);
            // The model is told after the record is gone, with the method's number and the index
            // it had.
            groups->OnMethodDeleted(m5, 4);
            std::string indexes;
            // Each saved method is looked up by number and its item's index noted. An item not
            // found adds nothing, so a lost one shows as a shorter string.
            for (int16_t n : after)
                if (auto* item = static_cast<Object7QMethod*>(groups->FindItemById(kItemMethod, n)))
                    indexes += std::to_string(item->StoredIndex()) + ";";
            testsupport::ChildReport("shifted", indexes);
            testsupport::ChildReport("m5 gone", groups->FindItemById(kItemMethod, m5) == nullptr);
            testsupport::ChildReport("methods after", int64_t(groups->ListFor(kItemMethod)->size()));
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("built"));
    // Sorted by name, not in creation order.
    EXPECT_EQ(out.Text("tables"), "Alpha;Mid;Zeta;");
    EXPECT_EQ(out.Int("forms"), 2);
    EXPECT_EQ(out.Int("methods"), 9);
    EXPECT_EQ(out.Text("unfilled kind"), "");
    EXPECT_EQ(out.Text("no such kind"), "no list");
    // Number 2 is Alpha, although Alpha stands first in the list.
    EXPECT_EQ(out.Text("table 2"), "Alpha");
    EXPECT_FALSE(out.Bool("table 4"));
    EXPECT_TRUE(out.Bool("form"));
    EXPECT_FALSE(out.Bool("other type"));
    EXPECT_TRUE(out.Bool("m3 before"));
    EXPECT_TRUE(out.Bool("m3 trashed"));
    EXPECT_FALSE(out.Bool("m3 after"));
    EXPECT_TRUE(out.Bool("m3 still listed"));
    EXPECT_TRUE(out.Bool("table by service"));
    // Old indexes 5, 6, 7 and 8 each drop by one.
    EXPECT_EQ(out.Text("shifted"), "4;5;6;7;");
    EXPECT_TRUE(out.Bool("m5 gone"));
    // Nine less the removed method; the trashed one still counts.
    EXPECT_EQ(out.Int("methods after"), 8);
}

} // namespace
