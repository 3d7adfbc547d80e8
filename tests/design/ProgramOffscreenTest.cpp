// The structure's offscreen setting ('offs' 0) after the program's real start: the
// open hands it to the offscreen brackets, so that -3 turns them off in the running
// program; a value that is no mode leaves them on.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "forms/windows/OffscreenDrawing.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <cstring>

namespace {

using namespace dbrun;

class ProgramOffscreenTest : public DatabaseRunFixture {
protected:
    // 'offs' 0 holding the value, written as the structure's files write it.
    void PutSetting(int32_t value)
    {
        MakeStructure();
        CreateMemoryMgr();
        InitPseudoResManager();
        const std::string resources = (fs::path(structure).parent_path() / "Base.7QR").string();
        const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle h = TbHandleNew(4);
        std::memcpy(*h, &value, 4);
        ASSERT_EQ(noErr, PseudoAddResource(h, "offs"_os, 0));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

TEST_F(ProgramOffscreenTest, TheStructuresSettingReachesTheBrackets)
{
    struct Case {
        int32_t setting;
        int16_t requested;
        bool world;
    } const cases[] = {
        { kOffscreenOff, kOffscreenOff, false },
        { kOffscreenFast, kOffscreenPerBracket, true },
        { 263, kOffscreenPerBracket, true }, // no mode
    };
    for (const Case& c : cases) {
        PutSetting(c.setting);
        int16_t requested = 99;
        bool world = false;
        Run(
            [&] {
                requested = GetRequestedOffscreenMode();
                TbPort port;
                if (TbPortOpenSized(&port, 40, 40) == noErr) {
                    BeginOffscreenDrawing(TbRect { 0, 0, 20, 20 });
                    world = CurrentOffscreenWorld() != nullptr;
                    EndOffscreenDrawing();
                }
                TbPortClose(&port);
            },
            ProgramLayers());
        ASSERT_TRUE(gOpenSeen);
        EXPECT_EQ(requested, c.requested) << c.setting;
        EXPECT_EQ(world, c.world) << c.setting;
        EXPECT_EQ(GetRequestedOffscreenMode(), kOffscreenPerBracket) << "the layer's release resets the brackets";
    }
}

} // namespace
