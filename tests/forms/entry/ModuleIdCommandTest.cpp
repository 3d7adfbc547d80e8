// The command that maps a resource id through a module's id map: the map of the module
// of that name (read from a structure file as the database opening reads it) gives the
// new id; another module's name, another type or no module manager gives the id back.
#include "tests/storage/PseudoResTestSupport.h"
#include "tests/language/commands/CommandHarness.h"

#include "forms/entry/EntryCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"

#include <gtest/gtest.h>

namespace {

constexpr ResType kMethod = kModuleTypes[0]; // 'CC7Q'

class ModuleIdCommandTest : public pseudotest::StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        RegisterEntryCommands();
        const std::string path = PathOf("s.7QR");
        int16_t ref = PseudoCreateResFileByPath(path.c_str(), 0x42415335, 0x37513036);
        ASSERT_NE(ref, 0);
        Module m;
        m.number = 600;
        m.name = "Sales";
        ASSERT_EQ(PseudoAddResource(pseudotest::HandleOf(EncodeModule(m, false)), kModuleResType, 1), noErr);
        ASSERT_EQ(PseudoAddResource(pseudotest::HandleOf(EncodeModuleMap({ { kMethod, 5, 905 } }, false)),
                      kModuleMapResType, 1),
            noErr);
        ASSERT_EQ(PseudoAddResource(pseudotest::HandleOf({ 0 }), kModuleMarkResType, 1), noErr);
        ASSERT_EQ(PseudoCloseResFile(ref, true), noErr);
        ref_ = PseudoOpenResFileByPath(path.c_str());
        ASSERT_NE(ref_, 0);
    }
    void TearDown() override
    {
        SetModuleMgr(nullptr);
        if (ref_)
            PseudoCloseResFile(ref_, false);
        UnregisterEntryCommands();
        StorageFixture::TearDown();
    }
    static int32_t Mapped(const std::string& module, const std::string& type, int32_t id)
    {
        cmdtest::CallBuilder b(kCmdMapModuleId);
        b.Result(MakeLong(-1)).Text(module).Text(type).Long(id);
        RegisteredCommandBody(kCmdMapModuleId)(b.Call());
        return b.ResultValue().Long();
    }
    int16_t ref_ = 0;
};

TEST_F(ModuleIdCommandTest, TheNamedModulesMapGivesTheIdAndAnythingElseKeepsIt)
{
    EXPECT_EQ(Mapped("Sales", "CC7Q", 5), 5) << "no module manager yet";
    ModuleMgr manager;
    ASSERT_EQ(manager.LoadModules(false), kModulesLoaded);
    SetModuleMgr(&manager);
    struct Case {
        const char* module;
        const char* type;
        int32_t id, expected;
    } cases[] = {
        { "Sales", "CC7Q", 5, 905 },
        { "Sales", "CC7Q", 6, 6 },
        { "Sales", "FO7Q", 5, 5 },
        { "Other", "CC7Q", 5, 5 },
        { "sales", "CC7Q", 5, 5 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mapped(c.module, c.type, c.id), c.expected) << c.module << " " << c.type << " " << c.id;
}

} // namespace
