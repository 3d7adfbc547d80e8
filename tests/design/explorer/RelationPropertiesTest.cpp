// The relation dialog on a real database in the program's run, its rounds answered by
// the script: the integrity radio buttons store their bits, integrity makes the
// destination unique, not modifiable and indexed, a choice field of 0 takes the
// wildcard choice away, a destination of another type is refused, the buttons stay
// disabled without the structure's option, and a relation taken away unmarks its
// destination. What is stored is in the structure the next process opens.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/RelationProperties.h"
#include "design/explorer/StructureWindow.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/StoredBytes.h"
#include "host/DialogProvider.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;

int64_t FlagsOf(int16_t table, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, field);
    return d ? int64_t(storedbytes::Get<uint16_t>(d + kFdFlags)) : -1;
}
int64_t WordOf(int16_t table, int16_t field, int32_t at)
{
    const uint8_t* d = FieldDescriptorAt(TableEntryOf(table)->fieldArray, field);
    return d ? int64_t(storedbytes::Get<int16_t>(d + at)) : -9999;
}

void Round(const DialogVariables& values, const std::string& button)
{
    DialogScript().Push(DialogScriptStep::Form("Relation Properties", values, button));
}

class RelationPropertiesTest : public DatabaseRunFixture {
protected:
    // Table "T" (1: long "F", 2: alpha "Name"); "U" (1: long "Ref" related to T's "F"
    // and loading both ways, 2: long "Other"); the structure's integrity option on
    // unless told otherwise.
    void Make(bool integrityOption)
    {
        MakeStructure({ { "F", kFieldLongValue, 0, uint16_t(kFieldFlagEnterable | kFieldFlagModifiable) },
                        { "Name", kFieldAlpha, 20, uint16_t(kFieldFlagEnterable | kFieldFlagModifiable) } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const std::string resources = (home.path() / "Base.7QR").string();
        const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
        ASSERT_GT(ref, 0);
        const uint8_t u[] = { 1, 'U' }, refName[] = { 3, 'R', 'e', 'f' }, other[] = { 5, 'O', 't', 'h', 'e', 'r' };
        int16_t table = 0, field = 0;
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 250, 10, &table));
        ASSERT_EQ(0, CreateField(ref, 2, 0, refName, kFieldLongValue, 0, 0, &field));
        ASSERT_EQ(0, CreateField(ref, 2, 0, other, kFieldLongValue, 0, 0, &field));
        ASSERT_EQ(0, CreateRelation(ref, 2, 1, 1, 1));
        ASSERT_EQ(0, ChangeFieldDescriptor(ref, 2, 1, [](uint8_t* d) {
            storedbytes::Put<uint16_t>(d + kFdFlags, uint16_t(storedbytes::Get<uint16_t>(d + kFdFlags) | 0x0060));
        }));
        const int16_t previous = PseudoCurResFile();
        PseudoUseResFile(ref);
        Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
        ASSERT_NE(prefs, nullptr);
        uint16_t flags = storedbytes::Get<uint16_t>(*prefs + 2);
        flags = uint16_t(integrityOption ? (flags | 0x0040) : (flags & ~0x0040));
        storedbytes::Put<uint16_t>(*prefs + 2, flags);
        PseudoChangedResource(prefs);
        PseudoUseResFile(previous);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

TEST_F(RelationPropertiesTest, TheIntegrityButtonsStoreTheirBitsAndMarkTheDestination)
{
    Make(true);
    struct Case {
        const char* radio;
        int64_t bits; // 2 and 1 of the source's flags
    };
    const std::vector<Case> cases = { { "xrejectdel", 0x6 }, { "xfollowdel", 0x4 }, { "xnointegre", 0x0 } };
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            for (size_t i = 0; i < cases.size(); ++i) {
                const std::string tag = std::to_string(i);
                DialogScript().Reset();
                DialogVariables values { { "xnointegre", "0" }, { "xrejectdel", "0" }, { "xfollowdel", "0" } };
                values[cases[i].radio] = "1";
                Round(values, "oClose");
                OpenRelationProperties(2, 1);
                if (!DialogScript().FormRounds().empty()) {
                    DialogVariables shown = DialogScript().FormRounds()[0];
                    testsupport::ChildReport("shown " + tag, shown["StartName"] + ">" + shown["EndName"] + " "
                                                                 + shown["pasintegre"]);
                }
                testsupport::ChildReport("bits " + tag, FlagsOf(2, 1) & 0x6);
                testsupport::ChildReport("target " + tag, FlagsOf(1, 1));
            }
            // A choice field of 0 takes the wildcard choice away; a destination of
            // another type (alpha) is refused and the relation keeps T's "F".
            DialogScript().Reset();
            Round({ { "listfield", "0" }, { "autowild", "1" }, { "EndName", "[T]Name" } }, "oClose");
            OpenRelationProperties(2, 1);
            testsupport::ChildReport("wild", WordOf(2, 1, kFdRelationOptions) & 0x8000);
            testsupport::ChildReport("destination", WordOf(2, 1, kFdRelatedTable) * 100 + WordOf(2, 1, kFdRelatedField));
            testsupport::ChildReport("refused", DestinationAccepted(2, 1, 1, 2));
            testsupport::ChildReport("same type", DestinationAccepted(2, 1, 1, 1));
        },
        ProgramLayers());
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string tag = std::to_string(i);
        SCOPED_TRACE(cases[i].radio);
        EXPECT_EQ(run.Text("shown " + tag), "[U]Ref>[T]F 0") << "the integrity buttons may be chosen";
        EXPECT_EQ(run.Int("bits " + tag), cases[i].bits);
    }
    // After the first (integrity) apply T's "F" is the marked, unique, fixed and indexed
    // destination, and stays so.
    const int64_t target = run.Int("target 0");
    EXPECT_TRUE(target & kRelationIsTarget);
    EXPECT_TRUE(target & kFieldFlagUnique);
    EXPECT_FALSE(target & kFieldFlagModifiable);
    EXPECT_TRUE(target & kFieldFlagIndexed);
    EXPECT_EQ(run.Int("wild"), 0);
    EXPECT_EQ(run.Int("destination"), 101);
    EXPECT_FALSE(run.Bool("refused"));
    EXPECT_TRUE(run.Bool("same type"));

    // The next process: the last apply's rule (none) and the destination's marks.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("bits", FlagsOf(2, 1) & 0x6);
            testsupport::ChildReport("target", FlagsOf(1, 1));
            testsupport::ChildReport("index", WordOf(1, 1, kFdIndex));
            // The relation taken away: the destination, pointed at by nothing now, is
            // unmarked; the next process sees it so.
            SelectRelation(2, 1);
            testsupport::ChildReport("deleted", DeleteSelectedRelation());
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("bits"), 0);
    EXPECT_TRUE(next.Int("target") & kRelationIsTarget);
    EXPECT_TRUE(next.Int("deleted"));
    testsupport::ChildOutcome after = RunInNewProcess(
        [] {
            testsupport::ChildReport("target", FlagsOf(1, 1));
            testsupport::ChildReport("related", WordOf(2, 1, kFdRelatedTable));
        },
        ProgramLayers());
    EXPECT_EQ(after.Int("related"), 0);
    EXPECT_FALSE(after.Int("target") & kRelationIsTarget);
}

TEST_F(RelationPropertiesTest, WithoutTheStructuresOptionTheIntegrityButtonsStayDisabled)
{
    Make(false);
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            DialogScript().Reset();
            Round({ { "xrejectdel", "1" }, { "xnointegre", "0" } }, "oClose");
            OpenRelationProperties(2, 1);
            if (!DialogScript().FormRounds().empty()) {
                DialogVariables shown = DialogScript().FormRounds()[0];
                testsupport::ChildReport("pasintegre", shown["pasintegre"]);
                testsupport::ChildReport("radio", shown["rReject.enabled"]);
            }
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("pasintegre"), "1");
    EXPECT_EQ(run.Text("radio"), "0");
}

} // namespace
