/*
 * Checks that the layer starts and stops, that the figure given to TbLayerInit does not limit
 * allocations, and that a settings file can lower the default budget. The layer is shared state,
 * so each test that starts it also shuts it down.
 */
#include "toolbox/Layer.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

TEST(Layer, StartsAndStops)
{
    EXPECT_EQ(TbLayerInit(512000), 0);
    EXPECT_TRUE(TbLayerIsRunning());
    TbLayerShutdown();
    EXPECT_FALSE(TbLayerIsRunning());
}

TEST(Layer, BudgetFigureDoesNotCapMemory)
{
    ASSERT_EQ(TbLayerInit(512000), 0);
    // Nearly four times the 512000 bytes named above.
    Handle h = TbHandleNew(2000000);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TbMemErrorGet(), noErr);
    Ptr p = TbPtrNew(1000000);
    EXPECT_NE(p, nullptr);
    TbPtrDispose(p);
    TbHandleDispose(h);
    TbLayerShutdown();
}

// The program links without PIE, so its own code lies low: a routine's address is
// stored in 32-bit fields of the plug-in interface and the print record.
TEST(Layer, CodeAddressesFitThirtyOneBits)
{
    // Below 2^31 the address also stays positive in a signed 32-bit field.
    const auto address = reinterpret_cast<uintptr_t>(&TbLayerInit);
    EXPECT_LT(address, uintptr_t(1) << 31);
}

#include "toolbox/Arena.h"

#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The budget is half of physical memory, at most what the user's "7Q.INI" allows.
TEST(Layer, TheSettingsFileCapsTheDefaultBudget)
{
    testsupport::TempDir dir;
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string previous = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    const std::filesystem::path folder = dir.path() / "7Q";
    std::filesystem::create_directories(folder);
    // Zero means no ceiling, so the figure read next is the plain default.
    TbArenaSetBudgetCeiling(0);
    const uint64_t half = TbArenaDefaultBudget();
    // Megabytes become bytes by a shift of 20, so 300 gives 314572800. Key case and spaces around
    // the equals sign do not matter; a negative number, a word or another section gives 0, no
    // ceiling.
    struct Case {
        const char* text;  // null: no file
        uint64_t ceiling;
    } cases[] = {
        {"[7Q]\nMaxMemoryMB=300\n", uint64_t(300) << 20},
        {"[7Q]\nMAXMEMORYMB = 2048\nMAXTIME=5\n", uint64_t(2048) << 20},
        {"[7Q]\nMaxMemoryMB=-4\n", 0},
        {"[7Q]\nMaxMemoryMB=lots\n", 0},
        {"[Other]\nMaxMemoryMB=300\n", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        // Removes the previous row's file, so that the null row really finds none.
        std::filesystem::remove(folder / "7Q.INI");
        // The temporary stream closes at the end of its statement, so the text is on disk before
        // TbLayerInit looks for it.
        if (c.text)
            std::ofstream(folder / "7Q.INI") << c.text;
        EXPECT_EQ(TbLayerMemoryCeiling(c.text ? (folder / "7Q.INI").string() : ""), c.ceiling) << (c.text ? c.text : "none");
        ASSERT_EQ(TbLayerInit(512000), 0);
        EXPECT_EQ(TbArenaGetBudget(), c.ceiling ? std::min(c.ceiling, half) : half) << (c.text ? c.text : "none");
        TbLayerShutdown();
    }
    EXPECT_GE(half, uint64_t(1) << 30) << "half of the machine's memory";
    TbArenaSetBudgetCeiling(0);
    // A variable that was unset is removed again, not left empty.
    if (saved)
        setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
