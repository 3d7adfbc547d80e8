// The framework's resource-file interface over a file of the system's own format: the
// bars of a dock view loaded from it, their settings written back through it, and the
// file read again after it was closed, by the next run in a new process.
#include "storage/VPseudoResourceFile.h"

#include "framework/graphics/VLookHandler.h"
#include "framework/windows/VDockView.h"
#include "framework/windows/VToolBar.h"
#include "framework/windows/VWindow.h"
#include "host/InputState.h"
#include "storage/CPseudoResFile.h"
#include "storage/CPseudoResManager.h"
#include "tests/storage/PseudoResTestSupport.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using namespace pseudotest;

namespace {

// Shifts by 24, 16, 8 and 0 put the high byte first whatever the host's order: 200 becomes 00 00
// 00 C8.
void BigLong(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
void BigWord(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// Builds a 56-byte bar: side at 0, flags at 1, x at 2, y at 6, an empty 32-byte title at 10, then
// the count 2 at 42 and two six-byte references to XBUT 101.
std::vector<uint8_t> Bar(uint8_t side, uint8_t flags, int32_t x, int32_t y)
{
    std::vector<uint8_t> b { side, flags };
    BigLong(b, uint32_t(x));
    BigLong(b, uint32_t(y));
    std::vector<uint8_t> title(32, 0);
    b.insert(b.end(), title.begin(), title.end());
    BigWord(b, 2);
    for (int i = 0; i < 2; ++i) {
        BigLong(b, "XBUT"_os);
        BigWord(b, 101);
    }
    return b;
}

std::vector<uint8_t> Button()
{
    std::vector<uint8_t> b;
    for (uint32_t v : { 0u, 0u, 0u, 24u, 22u })
        BigLong(b, v);
    b.resize(57, 0);
    return b;
}

class PseudoResourceFileTest : public StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        // Must be asked before InitLookHandlers, so that TearDown releases the handlers only if
        // this fixture made them.
        madeLooks_ = !LookHandlersAreMade();
        InitLookHandlers();
        FrameServicesInstall();
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
    }
    void TearDown() override
    {
        HostInputReset();
        if (madeLooks_)
            ReleaseLookHandlers();
        StorageFixture::TearDown();
    }
    bool madeLooks_ = false;
};

} // namespace

TEST_F(PseudoResourceFileTest, BarSettingsWrittenThroughItAreThereForTheNextRun)
{
    const std::string path = PathOf("bars.7QR");
    const int16_t ref = PseudoCreateResFileByPath(path.c_str(), "BAS5"_os, "7Q06"_os);
    ASSERT_NE(0, ref);
    CPseudoResFile* raw = PseudoResManager()->FindFileByRefNum(ref);
    ASSERT_NE(nullptr, raw);
    VPseudoResourceFile file(raw);
    const std::vector<uint8_t> button = Button();
    ASSERT_EQ(101, file.AddResource("XBUT"_os, 101, nullptr, button.data(), int32_t(button.size())));
    for (int16_t id : { 10, 11 }) {
        const std::vector<uint8_t> bar = Bar(kSideTop, 0x80 | 0x20, id == 10 ? 0 : 200, 0);
        ASSERT_EQ(id, file.AddResource("XBAR"_os, id, nullptr, bar.data(), int32_t(bar.size())));
    }
    // After two zeros come the count 2 and the bar ids 10 and 11 that LoadBars is to bring in.
    std::vector<uint8_t> dok;
    for (uint16_t v : { 0, 0, 2, 10, 11 })
        BigWord(dok, v);
    VStr<255> name;
    name.FromAnsiCString("Layout");
    ASSERT_EQ(500, file.AddResource("XDOK"_os, 500, &name, dok.data(), int32_t(dok.size())));
    EXPECT_EQ(500, file.GetIDByName("XDOK"_os, name));
    EXPECT_TRUE(file.HasResource("XDOK"_os, 500));
    EXPECT_FALSE(file.HasResource("XDOK"_os, 501));
    ASSERT_EQ(0, file.Save());

    int32_t leftY = 0;
    {
        auto* window = new VWindow(nullptr, 5, false, false, false);
        window->SetSize(500, 400, 0);
        window->SetShown(true);
        auto* dock = new VDockView(window, VRect(0, 0, 500, 400));
        ASSERT_TRUE(dock->LoadBars(nullptr, &file, 500));
        VToolBar* b = dock->FindBar(11);
        ASSERT_NE(nullptr, b);
        dock->DropBar(b, kSideLeft, VPoint(-2, 90));
        // Taken while the bar is still docked: Float moves it next, and the child expects the
        // saved y to be this docked one.
        leftY = b->GetY();
        dock->Float(b, 300, 300);
        dock->FindBar(10)->SetShown(false);
        dock->SaveSettings(&file);
        delete window;
    }
    // Saved and closed in the parent first, so the child, which inherits a copy of the manager by
    // fork, has to open the file afresh.
    ASSERT_EQ(0, file.Save());
    ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));

    // Flushes pending output before the fork, or the child would hold a copy of it that could be
    // printed twice.
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    // The child reports by exit code: 2 when the file does not open, 3 when bar 11 is missing or
    // too short, 4 for wrong values. _exit leaves without running TearDown or destructors.
    if (child == 0) {
        const int16_t again = PseudoOpenResFileByPath(path.c_str());
        CPseudoResFile* f = again > 0 ? PseudoResManager()->FindFileByRefNum(again) : nullptr;
        if (f == nullptr)
            _exit(2);
        VPseudoResourceFile back(f);
        Handle h = back.GetResource("XBAR"_os, 11);
        if (h == nullptr || back.GetHandleSize(h) < 10)
            _exit(3);
        const auto* p = reinterpret_cast<const uint8_t*>(*h);
        // Bytes 6 to 9 are y, high byte first. The first is widened to unsigned before the shift
        // by 24, which could overflow an int.
        const int32_t y = int32_t(uint32_t(p[6]) << 24 | p[7] << 16 | p[8] << 8 | p[9]);
        Handle a = back.GetResource("XBAR"_os, 10);
        // Bar 11 keeps both flags although it was floating when saved; bar 10 has lost 0x80, the
        // bit that hiding clears.
        const bool ok = p[0] == kSideLeft && p[1] == (0x80 | 0x20) && p[2] == 0 && p[5] == 0 && y == leftY &&
            a != nullptr && reinterpret_cast<const uint8_t*>(*a)[1] == 0x20;
        _exit(ok ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // A child killed by a signal has no exit code, so this is checked before WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}
