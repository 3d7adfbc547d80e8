// Copying form resources back into the structure of the started program: the forms,
// code and method records of a resource file opened beside it reach the structure and
// the first table's form list, numbers from 24000 on stay out, and the next process
// finds them in the structure's file. Without a form open only code and methods go.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/FormCopyBack.h"
#include "design/explorer/ProjectMethods.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// The test bodies run in the child processes capture nothing, so the side file's path reaches them
// through this global. SetUp fills it before a test starts its first process.
std::string sSide;

// The resource goes into whichever file is current, so the caller selects the side file first. A
// failed ASSERT_EQ leaves only this function, which is why it returns void; the caller carries on
// with its next resource.
void AddBytes(ResType type, int16_t id, const std::vector<uint8_t>& bytes, const char* name)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    ASSERT_EQ(PseudoAddResource(h, type, id), noErr);
    if (name) {
        // A Pascal string: the length byte first, then the characters without a terminator.
        // "Edited" becomes 6 followed by its six letters. The length has to fit one byte, so a
        // name may have at most 255 characters.
        Str255 p = { uint8_t(std::strlen(name)) };
        std::memcpy(p + 1, name, p[0]);
        PseudoSetResName(type, id, p);
    }
}

// A resource file beside the structure with the given forms, code 5 and a method
// record "Side"; it stays open.
int16_t OpenSideFile(bool withForms)
{
    // Remembered so that the structure can be made current again once the side file is filled.
    const int16_t structure = PseudoCurResFile();
    const int16_t ref = PseudoCreateResFileByPath(sSide.c_str(), "rsrc"_os, "RSED"_os);
    EXPECT_GT(ref, 0);
    PseudoUseResFile(ref);
    if (withForms) {
        AddBytes("FO7Q"_os, 5, std::vector<uint8_t>(30, 5), "Edited");
        // 24000 is the first number that stays out, so this form tests the limit itself. Its fill
        // byte differs from that of form 5.
        AddBytes("FO7Q"_os, 24000, std::vector<uint8_t>(30, 6), "Too far");
    }
    AddBytes("CC7Q"_os, 5, std::vector<uint8_t>(12, 7), nullptr);
    // One 44-byte method record: the name as a Pascal string at offset 0 (length 4, then "Side")
    // and, at offset 32, the number of its code as a 16-bit value in the machine's byte order. The
    // 5 there matches the CC7Q resource added above.
    std::vector<uint8_t> record(44, 0);
    record[0] = 4;
    std::memcpy(record.data() + 1, "Side", 4);
    const int16_t code = 5;
    std::memcpy(record.data() + 32, &code, 2);
    AddBytes("TP7Q"_os, 0, record, nullptr);
    PseudoUpdateResFile(ref);
    // The side file stays open but is no longer current. PseudoGet1Resource looks in the current
    // file alone, so without this the "no form" check would find the side file's own form 5.
    PseudoUseResFile(structure);
    return ref;
}

// Position of the form with this number in the first table's list, counted from 1; 0 means it has
// no entry. The number is copied out with memcpy because an entry need not be aligned for a 16-bit
// read.
int16_t FormEntryIndex(int16_t id)
{
    Handle list = TheDatabaseContext().formLists.empty() ? nullptr : TheDatabaseContext().formLists[0];
    for (int16_t i = 1; i <= FormListCount(list); ++i) {
        int16_t at = 0;
        std::memcpy(&at, FormListEntry(list, i) + kFormEntryIdOffset, 2);
        if (at == id)
            return i;
    }
    return 0;
}

class FormCopyBackProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        // The base class goes first, since the path below is built from its home directory.
        DatabaseRunFixture::SetUp();
        MakeStructure();
        sSide = (home.path() / "Side.rsrc").string();
    }
};

TEST_F(FormCopyBackProgramTest, FormsCodeAndMethodsOfAFileBesideReachTheStructure)
{
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            const int16_t side = OpenSideFile(true);
            // "No" changes nothing.
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            const FormCopyBackOutcome no = CopyFormsBackIntoStructure();
            testsupport::ChildReport("no", no.asked && !no.confirmed && no.forms == 0);
            testsupport::ChildReport("no form", PseudoGet1Resource("FO7Q"_os, 5) != nullptr);
            DialogScript().Push(DialogScriptStep::Form("daccord", {}));
            const FormCopyBackOutcome yes = CopyFormsBackIntoStructure();
            PseudoCloseResFile(side, false);
            // Read before the second copy asks its own question, as the script keeps the variables
            // of the last form only. Without a "mess0" an empty text is reported, so the
            // comparison fails instead of at() throwing.
            testsupport::ChildReport("question", DialogScript().LastFormVariables().count("mess0")
                                                     ? DialogScript().LastFormVariables().at("mess0")
                                                     : std::string());
            testsupport::ChildReport("forms", int64_t(yes.forms));
            testsupport::ChildReport("codes", int64_t(yes.codes));
            testsupport::ChildReport("methods", int64_t(yes.methods));
            testsupport::ChildReport("skipped", int64_t(yes.skipped));
            // Run again: the form keeps one entry, the method is not listed twice.
            const int16_t again = OpenSideFile(true);
            DialogScript().Push(DialogScriptStep::Form("daccord", {}));
            const FormCopyBackOutcome twice = CopyFormsBackIntoStructure();
            PseudoCloseResFile(again, false);
            // The whole list is counted: 1 after two copies shows that form 5 was not appended
            // again and that 24000 got no entry either.
            testsupport::ChildReport("entries", int64_t(FormListCount(TheDatabaseContext().formLists[0])));
            testsupport::ChildReport("twice methods", int64_t(twice.methods));
        },
        ProgramLayers());
    EXPECT_TRUE(first.Bool("no"));
    EXPECT_FALSE(first.Bool("no form"));
    EXPECT_EQ(first.Text("question"), "Copy FO7Q/CC7Q ressources back into database?\r\rDo Backup!");
    EXPECT_EQ(first.Int("forms"), 1) << "24000 is left out";
    EXPECT_EQ(first.Int("codes"), 1);
    EXPECT_EQ(first.Int("methods"), 1);
    EXPECT_EQ(first.Int("skipped"), 1);
    EXPECT_EQ(first.Int("entries"), 1);
    EXPECT_EQ(first.Int("twice methods"), 0);

    // A fresh process has nothing in memory from the copies, so what it reports was read from the
    // structure's file.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("form size", int64_t(PseudoGetResourceSize("FO7Q"_os, 5)));
            testsupport::ChildReport("far", PseudoGet1Resource("FO7Q"_os, 24000) != nullptr);
            testsupport::ChildReport("code size", int64_t(PseudoGetResourceSize("CC7Q"_os, 5)));
            const int16_t at = FormEntryIndex(5);
            testsupport::ChildReport("entry", int64_t(at));
            // Without an entry, name and method go unreported; index 0 must not be used, as
            // entries count from 1.
            if (at > 0) {
                const uint8_t* e = FormListEntry(TheDatabaseContext().formLists[0], at);
                testsupport::ChildReport("name", std::string(reinterpret_cast<const char*>(e + 1), e[0]));
                int16_t method = 0;
                std::memcpy(&method, e + kFormEntryMethodOffset, 2);
                testsupport::ChildReport("method", int64_t(method));
            }
            const uint8_t side[] = { 4, 'S', 'i', 'd', 'e' };
            // Method indexes start at 0, so the first method counts as found too.
            testsupport::ChildReport("listed", FindMethodIndexByName(side) >= 0);
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("form size"), 30);
    EXPECT_FALSE(next.Bool("far"));
    EXPECT_EQ(next.Int("code size"), 12);
    EXPECT_GT(next.Int("entry"), 0);
    EXPECT_EQ(next.Text("name"), "Edited");
    EXPECT_EQ(next.Int("method"), 5) << "the form's code of the same number";
    EXPECT_TRUE(next.Bool("listed"));
}

TEST_F(FormCopyBackProgramTest, WithoutAFormOpenOnlyCodeAndMethodsGo)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // Taken before the copy, so the comparison holds whatever number of forms the table
            // starts with.
            const int16_t before = FormListCount(TheDatabaseContext().formLists[0]);
            const int16_t side = OpenSideFile(false);
            // The question is asked without forms as well, so an answer has to be waiting.
            DialogScript().Push(DialogScriptStep::Form("daccord", {}));
            const FormCopyBackOutcome o = CopyFormsBackIntoStructure();
            PseudoCloseResFile(side, false);
            testsupport::ChildReport("forms", int64_t(o.forms));
            testsupport::ChildReport("codes", int64_t(o.codes));
            testsupport::ChildReport("methods", int64_t(o.methods));
            testsupport::ChildReport("list grew", FormListCount(TheDatabaseContext().formLists[0]) != before);
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("forms"), 0);
    EXPECT_EQ(out.Int("codes"), 1);
    EXPECT_EQ(out.Int("methods"), 1);
    EXPECT_FALSE(out.Bool("list grew"));
}

} // namespace
