/*
 * Checks two questions about windows through replaced service hooks: whether a window belongs to
 * the front process, and whether it is like a dialog. The variables the hooks use are static, so
 * lambdas without captures can reach them.
 */
#include "support/process/ProcessWindows.h"

#include "tests/support/services/RemainingHelperServicesFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST_F(Helpers, FrontProcessWindow)
{
    static int a, b, c;
    RemainingHelperServices& s = TheRemainingHelperServices();
    s.VisibleWindows = [] { return std::vector<void*> { &a, &b, &c }; };
    s.WindowProcess = [](void* w) -> int16_t { return w == &a ? 0 : (w == &b ? 1 : 2); };
    // Null asks about the frontmost window, here a, whose process is 0.
    EXPECT_FALSE(IsFrontProcessWindow(nullptr)); // the front window has no process
    EXPECT_TRUE(IsFrontProcessWindow(&b));      // the first with a process
    EXPECT_FALSE(IsFrontProcessWindow(&c));
    s.WindowProcess = [](void*) -> int16_t { return 1; };
    EXPECT_TRUE(IsFrontProcessWindow(nullptr));
    s.Quitting = [] { return true; };
    // While quitting, the answer is false even for the window that was accepted just before.
    EXPECT_FALSE(IsFrontProcessWindow(nullptr));
}

TEST_F(Helpers, DialogLikeWindowsByTheirEntry)
{
    static ProcessWindowInfo entry;
    static bool hasEntry = true;
    TheRemainingHelperServices().ProcessWindowEntry = [](void*, ProcessWindowInfo* info) {
        *info = entry;
        return hasEntry;
    };
    struct Case {
        int16_t kind;
        bool flagged, hasForm, formFlagged, expected;
    } const cases[] = {
        { 1, true, false, false, true },  { 1, false, false, false, false }, { 1, false, true, true, true },
        { 1, true, true, false, false },  { 2, true, false, false, false },  { 3, true, true, true, false },
        { 8, true, false, false, false }, { 9, true, false, false, true },
    };
    int window = 0;
    for (const Case& c : cases) {
        entry = ProcessWindowInfo { c.kind, c.flagged, c.hasForm, c.formFlagged };
        EXPECT_EQ(IsDialogLikeWindow(&window), c.expected) << c.kind << c.flagged << c.hasForm << c.formFlagged;
    }
    EXPECT_FALSE(IsDialogLikeWindow(nullptr));
    entry = ProcessWindowInfo { 1, true, false, false };
    // The entry would qualify, but a hook that reports no entry makes the answer false.
    hasEntry = false;
    EXPECT_FALSE(IsDialogLikeWindow(&window));
    hasEntry = true;
}

} // namespace
