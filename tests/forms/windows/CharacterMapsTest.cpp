// The character map editor through the program's dialog road (the scripted provider
// answers the forms and file dialogs): a typed code keeps its low 8 bits, a map file
// loads and saves as its 256 bytes (read back from the disk), a short file is refused
// (told as a file not read) and changes nothing, and a cancel after changes and a load leaves the
// map as it was.
#include "forms/windows/CharacterMaps.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "framework/core/VMemoryMgr.h"
#include "host/DialogProvider.h"
#include "toolbox/Resources.h"
#include "language/runtime/RuntimeErrors.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Forwards to the script, keeping the error forms' texts.
struct ErrorsSeen : ScriptedDialogProvider {
    // Error forms are recorded and then forwarded like the others, so a script that leads to one
    // still has to hold a step that answers it.
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& v) override
    {
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // prefix test: "ErrorAction" passes and "InputASCIIMap" does not.
        if (name.rfind("Error", 0) == 0)
            errors += v["Mess0"] + " " + v["Mess1"] + "\n";
        return DialogScript().RunForm(name, v);
    }
    FileDialogAnswer RunFile(const FileDialogRequest& r) override { return DialogScript().RunFile(r); }
    AlertAnswer RunAlert(const AlertRequest& r) override { return DialogScript().RunAlert(r); }
    std::string errors;
};

class CharacterMapsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Noted before CreateMemoryMgr, because TearDown may destroy the manager only when this
        // fixture brought it into being.
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        // The shipped forms and texts.
        for (const char* file : { "Framework.RSR", "Res7Q.RSR" }) {
            const std::string path = (testsupport::ShareDir() / file).string();
            const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
            // A failure here leaves SetUp at once, but TearDown still runs, so it closes just the
            // files already pushed onto files_.
            ASSERT_GT(ref, 0) << path << " is not built";
            files_.push_back(ref);
        }
        ResetCharacterMaps();
        DialogScript().Reset();
        // The provider is installed by address and seen is a member, so TearDown takes it out
        // before the fixture is destroyed.
        DialogProviderInstall(&seen);
    }
    void TearDown() override
    {
        DialogProviderInstall(nullptr);
        for (int16_t ref : files_)
            TbResFileClose(ref);
        if (madeMemory_)
            DestroyMemoryMgr();
        DialogScript().Reset();
        ResetCharacterMaps();
    }
    // Byte i holds (i + offset) mod 256. With offset 1, byte 0 is 1, byte 200 is 201 and byte 255
    // wraps to 0, so a loaded map can be told from the identity map at each index.
    std::string MapFile(const char* name, size_t size, uint8_t offset)
    {
        const std::string path = (dir.path() / name).string();
        std::string bytes(size, char(0));
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char(uint8_t(i + offset));
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the path is returned. Binary mode keeps the byte 10 from being changed into
        // a line ending.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::vector<int16_t> files_;
    ErrorsSeen seen;
    bool madeMemory_ = false;
    testsupport::TempDir dir;
};

TEST_F(CharacterMapsTest, ATypedCodeKeepsItsLowEightBits)
{
    // The list row counts from 1, so row 66 selects code 65. The typed 300 is 256 + 44, which
    // leaves 44 in the low 8 bits.
    DialogScript().Push(DialogScriptStep::Form("InputASCIIMap", { { "listeASCII", "66" }, { "Code", "300" } }, "bOK"));
    EXPECT_TRUE(EditCharacterMap(false, false));
    EXPECT_EQ(DialogScript().LastFormName(), "InputASCIIMap");
    EXPECT_EQ(CharacterMap(false, false)[65], 44);
    EXPECT_EQ(CharacterMap(false, false)[66], 66) << "only the selected code";
    EXPECT_EQ(CharacterMap(true, false)[65], 65) << "the export map is another";
    EXPECT_EQ(CharacterMap(false, true)[65], 65) << "the default map is another";
}

// The process's maps are its process record's: what the editor stores there is what
// the channel commands map text through, the input map the first table.
TEST_F(CharacterMapsTest, TheProcessMapsAreThoseOfTheProcessRecord)
{
    taskuser self;
    for (int i = 0; i < kCharacterMapSize; ++i)
        self.charTable1[i] = self.charTable2[i] = uint8_t(i);
    // The record is a local, so the old pointer must be back before the test returns. The last
    // expectation also depends on it, since it reads the map while this record is no longer in
    // place.
    void* saved = Switched().taskUser;
    Switched().taskUser = &self;
    // Row 98 is code 97, which becomes 122 ('z'); the export step's row 99 is code 98, which
    // becomes 90 ('Z').
    DialogScript().Push(DialogScriptStep::Form("InputASCIIMap", { { "listeASCII", "98" }, { "Code", "122" } }, "bOK"));
    DialogScript().Push(DialogScriptStep::Form("ExportASCIIMap", { { "listeASCII", "99" }, { "Code", "90" } }, "bOK"));
    const bool input = EditCharacterMap(false, false), output = EditCharacterMap(true, false);
    Switched().taskUser = saved;
    EXPECT_TRUE(input && output);
    EXPECT_EQ(self.charTable1[97], 'z');
    EXPECT_EQ(self.charTable2[98], 'Z');
    EXPECT_EQ(self.charTable1[98], 98) << "the export map is the second table";
    EXPECT_EQ(CharacterMap(false, false)[97], 97) << "no process record: a pair of the caller's own";
}

TEST_F(CharacterMapsTest, MapFilesLoadAndSaveAsTheirBytesAndAShortFileIsRefused)
{
    // The short file starts at 9, so if any of it were taken, entry 0 would no longer be 1.
    const std::string whole = MapFile("whole.map", 256, 1), shorter = MapFile("short.map", 255, 9);
    const std::string saved = (dir.path() / "saved.map").string();
    // A load or a save returns to the form, so each is followed by another form step. The refused
    // file puts an error form in between, and Pending() at 0 confirms that the whole script was
    // used.
    DialogScript().Push(DialogScriptStep::Form("ExportASCIIMap", { { "listeASCII", "1" } }, "bLoad"));
    DialogScript().Push(DialogScriptStep::Open({ whole }));
    DialogScript().Push(DialogScriptStep::Form("ExportASCIIMap", {}, "bLoad"));
    DialogScript().Push(DialogScriptStep::Open({ shorter }));
    DialogScript().Push(DialogScriptStep::Form("ErrorAction", {}, "bOK"));
    DialogScript().Push(DialogScriptStep::Form("ExportASCIIMap", {}, "bSave"));
    DialogScript().Push(DialogScriptStep::Save(saved));
    DialogScript().Push(DialogScriptStep::Form("ExportASCIIMap", {}, "bOK"));
    EXPECT_TRUE(EditCharacterMap(true, true));
    EXPECT_EQ(DialogScript().Pending(), 0u);
    EXPECT_EQ(CharacterMap(true, true)[0], 1) << "the whole file's bytes, the short one's refused";
    EXPECT_EQ(CharacterMap(true, true)[255], 0);
    EXPECT_NE(seen.errors.find("short.map"), std::string::npos) << seen.errors;
    EXPECT_NE(seen.errors.find("could not be read"), std::string::npos) << seen.errors;
    std::ifstream in(saved, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(back.size(), 256u);
    EXPECT_EQ(uint8_t(back[0]), 1);
    EXPECT_EQ(uint8_t(back[200]), 201);
}

TEST_F(CharacterMapsTest, ACancelAfterChangesAndALoadLeavesTheMapAsItWas)
{
    const std::string whole = MapFile("whole.map", 256, 7);
    // Row 3 is code 2. Typed, it becomes 9, and the file also holds 2 + 7 = 9 there, so index 2
    // covers both changes, while indexes 0 and 255 would show 7 and 6 if the load survived the
    // cancel.
    DialogScript().Push(DialogScriptStep::Form("InputASCIIMap", { { "listeASCII", "3" }, { "Code", "9" } }, "bLoad"));
    DialogScript().Push(DialogScriptStep::Open({ whole }));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(EditCharacterMap(false, true));
    EXPECT_EQ(DialogScript().Pending(), 0u);
    for (int i : { 0, 2, 255 })
        EXPECT_EQ(CharacterMap(false, true)[i], i);
}

} // namespace
