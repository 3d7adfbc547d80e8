// A list bound to the form object that shows it: one object at a time, taken back by
// its own form context or by anyone with the wildcard key, and nothing for a list
// that is gone.
#include "tests/forms/runtime/ControlFixture.h"

#include "forms/lists/ListContext.h"

#include <gtest/gtest.h>

namespace {

using namespace formtest;

using ListOwner = ControlFixture;

TEST_F(ListOwner, OneFormObjectAtATimeTakenBackByItsOwner)
{
    Load({ Active(kCtlHierPopup, "a", "vA"), Active(kCtlHierPopup, "b", "vB", TbRect { 40, 10, 60, 110 }) });
    VFormObject_Control* a = Control("a");
    VFormObject_Control* b = Control("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ListContext list;
    InitListContext(&list, 0, 255);
    const int otherOwner = 0;
    struct Step {
        const char* what;
        std::function<bool()> call;
        bool answer;
        VFormObject_Control* after;
    };
    VFormObject_Control* taken = nullptr;
    const Step steps[] = {
        { "bound to a", [&] { return SetListFormObject(&list, a); }, true, a },
        { "a again", [&] { return SetListFormObject(&list, a); }, true, a },
        { "b while a holds it", [&] { return SetListFormObject(&list, b); }, false, a },
        { "taken with another owner's key", [&] { return (taken = TakeListFormObject(&list, &otherOwner)) == a; }, true, a },
        { "taken by a's form context", [&] { return (taken = TakeListFormObject(&list, context_.get())) == a; }, true,
            nullptr },
        { "bound to b", [&] { return SetListFormObject(&list, b); }, true, b },
        { "taken with the wildcard", [&] { return TakeListFormObject(&list, kAnyListOwner) == b; }, true, nullptr },
        { "bound to a, then cleared", [&] { return SetListFormObject(&list, a) && SetListFormObject(&list, nullptr); },
            true, nullptr },
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.call(), s.answer) << s.what;
        EXPECT_EQ(list.formObject, s.after) << s.what;
    }
    ASSERT_TRUE(DisposeList(&list));
    EXPECT_FALSE(SetListFormObject(&list, a));
    EXPECT_EQ(TakeListFormObject(&list, kAnyListOwner), nullptr);
}

} // namespace
