// The modules of a structure as the program meets them: a structure made by "--new",
// given a module, closed and opened again at start; the states of the module's objects
// read back; modules that cannot be loaded stop the open with their message.
#include "app/ProgramEntry.h"
#include "app/StartupDatabase.h"
#include "app/services/DatabaseServices.h"
#include "app/services/SettingsServices.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include "tests/app/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dbtest::DatabaseFixture;

// The index into kModuleTypes is also the index into Module::lists: lists[0] holds methods,
// lists[1] forms and lists[8] styles.
constexpr ResType kMethods = kModuleTypes[0];
constexpr ResType kForms = kModuleTypes[1];
constexpr ResType kStyles = kModuleTypes[8];

// Copies the bytes into a new handle. The result is null when no memory is given; an empty vector
// gives a handle of size zero and skips the copy.
Handle HandleOf(const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h && !bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// Lets tests build a structure with a module through the normal start, then open it again. The
// settings services are emptied before they are installed, so the answers checked are those of
// InstallSettingsServices.
class StructureModulesTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_arguments = ProgramEntry().arguments;
        gSettingsServices = SettingsServices {};
        // As the shell's start does.
        InstallSettingsServices();
    }
    void TearDown() override
    {
        ProgramEntry().arguments = m_arguments;
        gSettingsServices = SettingsServices {};
        DatabaseFixture::TearDown();
    }

    // The program's start with these arguments: the start-up database is chosen.
    void Start(std::vector<std::string> arguments)
    {
        // Closing and resetting come before the new arguments, so nothing of an earlier start
        // takes part in the choice. The result of the choice is not returned; callers ask
        // LeastDatabaseIsOpen.
        LeastCloseStructure();
        ResetStartupState();
        ProgramEntry().arguments = std::move(arguments);
        ChooseStartupDatabase();
    }

    // A structure made by "--new", given one module of that number (and what else the
    // case adds), written and closed.
    std::string MadeWithModule(const std::string& name, int16_t number, bool blocked = false)
    {
        const std::string path = (m_dir / name).string();
        Start({ "--new", path });
        EXPECT_TRUE(LeastDatabaseIsOpen());
        EXPECT_NE(TheModuleMgr(), nullptr) << "a new structure has its (empty) module manager";
        Module m;
        m.number = number;
        m.name = "Sales";
        m.texts = { "two", "three", "four", "five", "six" };
        // An entry begins with the object's id and its state, so { 7, kObjectHidden, 0 } hides
        // form 7. Ids left out of the lists belong to no module.
        m.lists[0] = { { 3, kObjectReadOnly, 0 } };
        m.lists[1] = { { 7, kObjectHidden, 0 }, { 8, kObjectEditable, 0 } };
        m.lists[8] = { { 0, kObjectReadOnly, 0 } };
        // The resource id stays 600 whatever number the module has, so a test that passes 511
        // changes only the number inside the encoded data. Resources have to be added while the
        // structure is open.
        EXPECT_EQ(PseudoAddResource(HandleOf(EncodeModule(m, false)), kModuleResType, 600), noErr);
        EXPECT_EQ(PseudoAddResource(HandleOf({ 0 }), kModuleMarkResType, 600), noErr);
        // Gives method 3, listed above as read-only, a resource of its own.
        EXPECT_EQ(PseudoAddResource(HandleOf({ 1, 2, 3 }), kMethods, 3), noErr);
        // One extra resource is enough to make the next open refuse the modules.
        if (blocked) {
            EXPECT_EQ(PseudoAddResource(HandleOf({ 0 }), kModuleBlockResType, 1), noErr);
        }
        LeastCloseStructure();
        EXPECT_EQ(TheModuleMgr(), nullptr) << "closing the structure releases its modules";
        return path;
    }

    std::vector<std::string> m_arguments;
};

TEST_F(StructureModulesTest, AReopenedStructureAnswersItsModuleStates)
{
    const std::string path = MadeWithModule("Sales.7QB", 600);
    Start({ path });
    ASSERT_TRUE(LeastDatabaseIsOpen());
    ModuleMgr* modules = TheModuleMgr();
    ASSERT_NE(modules, nullptr);
    // One module was added, and GetModuleNumber counts from 1, so place 1 answers 600.
    EXPECT_EQ(modules->ModuleCount(), 1);
    EXPECT_EQ(modules->GetModuleNumber(1), 600);
    // Hidden is the one state that makes an object unavailable, and only the editable state allows
    // changes: a read-only method 3 is available but not editable. Form 9 is in no list and counts
    // as editable.
    struct Case {
        ResType type;
        int16_t id;
        int16_t state;
        bool available, editable;
    } cases[] = {
        { kMethods, 3, kObjectReadOnly, true, false },
        { kForms, 7, kObjectHidden, false, false },
        { kForms, 8, kObjectEditable, true, true },
        { kForms, 9, kObjectEditable, true, true }, // in no module
        { kStyles, 0, kObjectReadOnly, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id));
        EXPECT_EQ(modules->GetObjectState(c.type, c.id), c.state);
        EXPECT_EQ(modules->IsObjectAvailable(c.type, c.id), c.available);
        EXPECT_EQ(modules->IsObjectEditable(c.type, c.id), c.editable);
        // The database settings ask the same states.
        EXPECT_EQ(gSettingsServices.ObjectState(c.type, c.id), c.state);
    }
    // The manager is released here, so the pointer in modules must not be used after this line.
    LeastCloseStructure();
    EXPECT_EQ(TheModuleMgr(), nullptr);
    // Method 3 was read-only a moment ago. With no structure open there are no modules to ask, and
    // the answer falls back to editable.
    EXPECT_EQ(gSettingsServices.ObjectState(kMethods, 3), kObjectEditable);
}

TEST_F(StructureModulesTest, ModulesThatCannotBeLoadedStopTheOpenWithTheirMessage)
{
    // 511 is refused as too low and 1024 as too high, while 600 loads in the test above.
    // Blocked.7QB uses 600 again, so its failure comes from the block resource and not from the
    // number.
    struct Case {
        const char* name;
        int16_t number;
        bool blocked;
        const char* message;
    } cases[] = {
        { "Low.7QB", 511, false, "This structure holds a module made for an older version." },
        { "High.7QB", 1024, false, "This structure holds a module made for a newer version." },
        { "Blocked.7QB", 600, true, "The modules of this structure are damaged or do not agree with its resources." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MadeWithModule(c.name, c.number, c.blocked);
        // Making the structure runs a start of its own, so the script is reset here and the form
        // checked below belongs to the second open.
        DialogScript().Reset();
        Start({ path });
        EXPECT_FALSE(LeastDatabaseIsOpen());
        EXPECT_EQ(TheModuleMgr(), nullptr);
        // The refusal is shown in the "attention" form, whose variable mess0 carries the text.
        EXPECT_EQ(DialogScript().LastFormName(), "attention");
        EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"), c.message);
    }
}

} // namespace
