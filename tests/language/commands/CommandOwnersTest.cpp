/*
 * Checks which group of command bodies owns a command number, and which numbers still fall to the
 * default branch. The first test compares chosen numbers with their owners, then walks the whole
 * command range against the dispatcher's own list. The second registers a body and compares the
 * default branch before and after. The registered bodies are shared state, so that test clears
 * them at both ends.
 */
#include "language/commands/CommandOwners.h"

#include "language/dispatch/CommandNumbers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(CommandOwnersTest, EachNumberHasOneOwner)
{
    struct Row {
        int16_t number;
        CommandOwner owner;
    };
    const Row rows[] = {
        {267, CommandOwner::Documents},   {320, CommandOwner::Processes},    {326, CommandOwner::Processes},
        {164, CommandOwner::FormObjects}, {271, CommandOwner::FormObjects},  {628, CommandOwner::FormObjects},
        {84, CommandOwner::Elsewhere},    {168, CommandOwner::Elsewhere},    {531, CommandOwner::Elsewhere},
        {259, CommandOwner::Variables},   {363, CommandOwner::Variables},    {534, CommandOwner::BlobCompression},
        {2051, CommandOwner::Operators},  {2060, CommandOwner::Elsewhere},   {34, CommandOwner::Elsewhere},
        {0, CommandOwner::Elsewhere},     {923, CommandOwner::Elsewhere},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CommandOwnerOf(r.number), r.owner) << r.number;
    // Nothing the dispatcher computes itself belongs to a group of bodies.
    for (int16_t n = kFirstCommand; n <= kLastCommand; ++n) {
        if (CommandComputedByDispatcher(n)) {
            EXPECT_EQ(CommandOwnerOf(n), CommandOwner::Elsewhere) << n;
        }
    }
}

TEST(CommandOwnersTest, ANumberLeavesTheDefaultBranchWhenItsBodyIsRegistered)
{
    ClearCommandBodies();
    std::vector<int16_t> before = CommandsAtDefaultBranch();
    ASSERT_NE(std::find(before.begin(), before.end(), 267), before.end());
    RegisterCommandBody(267, [](CommandCall&) {});
    std::vector<int16_t> after = CommandsAtDefaultBranch();
    EXPECT_EQ(std::find(after.begin(), after.end(), 267), after.end());
    // One number fewer, and no more: registering 267 must not take another number off the default
    // branch.
    EXPECT_EQ(after.size() + 1, before.size());
    ClearCommandBodies();
}

}  // namespace
