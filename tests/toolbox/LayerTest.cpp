#include "toolbox/Layer.h"

#include <gtest/gtest.h>

TEST(Layer, StartsAndStops)
{
    EXPECT_EQ(TbLayerInit(512000), 0);
    EXPECT_TRUE(TbLayerIsRunning());
    TbLayerShutdown();
    EXPECT_FALSE(TbLayerIsRunning());
}
