/*
 * Calls EnsurePrintSettings twice against a fake store of one handle: the first call must add a
 * one-byte resource, the second must keep it.
 */
#include "support/resources/StructureFile.h"

#include "framework/services/StorageServices.h"
#include "tests/support/services/RemainingHelperServicesFixture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

namespace {

TEST_F(Helpers, PrintSettingsAreMadeOnce)
{
    // Static, so the lambdas can use them without captures, and reset below in case the test runs
    // again in the same process.
    static Handle added = nullptr;
    static int changes = 0;
    added = nullptr;
    changes = 0;
    StorageServices saved = gStorageServices;
    gStorageServices.PseudoGetResource = [](ResType type, int16_t id) -> Handle {
        return type == "PR7Q"_os && id == 1 ? added : nullptr;
    };
    gStorageServices.PseudoAddResource = [](Handle h, ResType, int16_t) { added = h; };
    gStorageServices.PseudoChangedResource = [](Handle) { ++changes; };
    EXPECT_EQ(EnsurePrintSettings(), noErr);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(TbHandleGetSize(added), 1);
    Handle first = added;
    EXPECT_EQ(EnsurePrintSettings(), noErr);
    EXPECT_EQ(added, first);
    EXPECT_EQ(changes, 2);
    TbHandleDispose(added);
    gStorageServices = saved;
}

} // namespace
