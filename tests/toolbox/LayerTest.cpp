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
    const auto address = reinterpret_cast<uintptr_t>(&TbLayerInit);
    EXPECT_LT(address, uintptr_t(1) << 31);
}
