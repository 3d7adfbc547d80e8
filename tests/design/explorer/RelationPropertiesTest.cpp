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

// A field of a subtable typed as the destination ("[T]Lines'Qty") is stored as T's
// subtable field and one step, shown so when the dialog is filled again, marked and
// indexed in the subtable; a subfield of another type, the subtable field itself and
// a name not found are refused. The next process finds the relation; taken away, its
// path goes and the subfield is unmarked.
TEST_F(RelationPropertiesTest, AFieldOfASubtableBecomesTheDestinationThroughItsSubtableField)
{
    Make(true);
    CreateMemoryMgr();
    InitPseudoResManager();
    {
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").string().c_str());
        ASSERT_GT(ref, 0);
        const uint8_t lines[] = { 5, 'L', 'i', 'n', 'e', 's' }, qty[] = { 3, 'Q', 't', 'y' },
                      code[] = { 4, 'C', 'o', 'd', 'e' };
        int16_t field = 0, sub = 0;
        ASSERT_EQ(0, CreateField(ref, 1, 0, lines, kFieldSubtable, 0, 0, &field));
        ASSERT_EQ(3, field);
        ASSERT_EQ(0, CreateField(ref, 1, field, qty, kFieldLongValue, 0, 0, &sub));
        ASSERT_EQ(0, CreateField(ref, 1, field, code, kFieldAlpha, 10, 0, &sub));
        PseudoCloseResFile(ref, true);
    }
    DisposePseudoResManager();
    struct Case {
        const char* typed;
        const char* stored; // related table, field, path steps and step
    };
    const std::vector<Case> refused = { { "[T]Lines'Code", "another type" },
                                        { "[T]Lines", "the subtable field itself" },
                                        { "[T]Lines'Nope", "no such subfield" } };
    auto subfield = [](int16_t field) -> const uint8_t* {
        return FieldDescriptorAt(FieldArraySubtable(TableEntryOf(1)->fieldArray, 3), field);
    };
    auto path = [] {
        return std::to_string(WordOf(2, 1, kFdRelatedTable)) + "." + std::to_string(WordOf(2, 1, kFdRelatedField)) + "/"
            + std::to_string(WordOf(2, 1, kFdRelationPath)) + "." + std::to_string(WordOf(2, 1, kFdRelationPathSteps));
    };
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            for (size_t i = 0; i < refused.size(); ++i) {
                DialogScript().Reset();
                Round({ { "EndName", refused[i].typed } }, "oClose");
                OpenRelationProperties(2, 1);
                testsupport::ChildReport("refused " + std::to_string(i), path());
            }
            DialogScript().Reset();
            Round({ { "EndName", "[T]Lines'Qty" } }, "Apply");
            Round({}, "oClose");
            OpenRelationProperties(2, 1);
            if (DialogScript().FormRounds().size() == 2)
                testsupport::ChildReport("refilled", DialogScript().FormRounds()[1].at("EndName") + " "
                                                         + DialogScript().FormRounds()[1].at("listfield.items"));
            testsupport::ChildReport("path", path());
            testsupport::ChildReport("qty", int64_t(storedbytes::Get<uint16_t>(subfield(1) + kFdFlags)));
            testsupport::ChildReport("check", CheckFieldRelation(2, 1));
        },
        ProgramLayers());
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(run.Text("refused " + std::to_string(i)), "1.1/0.0") << refused[i].typed << ": " << refused[i].stored;
    EXPECT_EQ(run.Text("refilled"), "[T]Lines'Qty Qty\rCode") << "the choice pop-up lists the subtable's fields";
    EXPECT_EQ(run.Text("path"), "1.3/1.1");
    EXPECT_TRUE(run.Int("qty") & kRelationIsTarget);
    EXPECT_TRUE(run.Int("qty") & kFieldFlagIndexed);
    EXPECT_TRUE(run.Bool("check"));

    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            testsupport::ChildReport("path", path());
            testsupport::ChildReport("qty", int64_t(storedbytes::Get<uint16_t>(subfield(1) + kFdFlags)));
            int16_t t = 0, f = 0, s = 0;
            testsupport::ChildReport("resolved", RelationDestination(2, 1, &t, &f, &s) ? t * 100 + f * 10 + s : -1);
            testsupport::ChildReport("old target", FlagsOf(1, 1) & kRelationIsTarget);
            SelectRelation(2, 1);
            testsupport::ChildReport("deleted", DeleteSelectedRelation());
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("path"), "1.3/1.1");
    EXPECT_TRUE(next.Int("qty") & kRelationIsTarget);
    EXPECT_TRUE(next.Int("qty") & kFieldFlagIndexed);
    EXPECT_EQ(next.Int("resolved"), 131);
    EXPECT_EQ(next.Int("old target"), 0) << "T's F is pointed at by nothing now";
    EXPECT_TRUE(next.Bool("deleted"));

    testsupport::ChildOutcome after = RunInNewProcess(
        [&] {
            testsupport::ChildReport("path", path());
            testsupport::ChildReport("qty", int64_t(storedbytes::Get<uint16_t>(subfield(1) + kFdFlags)));
        },
        ProgramLayers());
    EXPECT_EQ(after.Text("path"), "0.0/0.0");
    EXPECT_FALSE(after.Int("qty") & kRelationIsTarget);
}

} // namespace
