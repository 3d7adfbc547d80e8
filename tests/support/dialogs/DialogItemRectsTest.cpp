/*
 * Checks the helpers that read, set, move and invalidate a dialog item's rectangle, and the test
 * for an active control. They work on a TbDialog built in memory, which records erased and invalid
 * areas, so redrawing is checked without a screen. Items are numbered from 1, while the items
 * vector is indexed from 0.
 */
#include "support/dialogs/DialogItemRects.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool SameRect(const TbRect& a, const TbRect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

TEST(DialogItemRectTest, SetGetAndMissingItems)
{
    TbDialog dialog;
    int marker = 0;
    // The handle is compared but never followed, so any distinct address will do.
    Handle handle = reinterpret_cast<Handle>(&marker);
    TbDialogItemAppend(&dialog, kTbItemStaticText, handle, {0, 0, 10, 10});
    ASSERT_TRUE(SetDialogItemRect(&dialog, 1, {20, 30, 40, 90}));
    TbRect rect{};
    ASSERT_TRUE(GetDialogItemRect(&dialog, 1, &rect));
    EXPECT_TRUE(SameRect(rect, {20, 30, 40, 90}));
    int16_t kind = 0;
    Handle got = nullptr;
    TbDialogItemGet(&dialog, 1, &kind, &got, nullptr);
    EXPECT_EQ(kind, kTbItemStaticText); // kind and handle survive
    EXPECT_EQ(got, handle);
    EXPECT_FALSE(SetDialogItemRect(&dialog, 2, {}));
    EXPECT_FALSE(GetDialogItemRect(&dialog, 2, &rect));
    EXPECT_FALSE(GetDialogItemRect(&dialog, 1, nullptr));
    EXPECT_FALSE(MoveDialogItem(&dialog, 0, {}));
    EXPECT_FALSE(InvalidateDialogItem(nullptr, 1));
    // Neither setting a rectangle nor the refused calls ask for a redraw.
    EXPECT_TRUE(dialog.invalidAreas.empty());
}

TEST(DialogItemRectTest, MoveErasesOldAndInvalidatesBoth)
{
    struct Case {
        int16_t kind;
        bool controlFollows;
    };
    const TbRect from{10, 10, 30, 80};
    const TbRect to{50, 20, 70, 120};
    // The disabled flag is added to the radio button's kind and must not stop it from being
    // treated as a control. Edit text has no control, so its controlRect stays behind.
    for (const Case& c : std::vector<Case>{{kTbItemButton, true},
                                           {int16_t(kTbItemRadioButton + kTbItemDisabled), true},
                                           {kTbItemEditText, false}}) {
        TbDialog dialog;
        TbDialogItemAppend(&dialog, c.kind, nullptr, from);
        ASSERT_TRUE(MoveDialogItem(&dialog, 1, to));
        ASSERT_EQ(dialog.erasedAreas.size(), 1u);
        EXPECT_TRUE(SameRect(dialog.erasedAreas[0], from));
        ASSERT_EQ(dialog.invalidAreas.size(), 2u);
        // The old area comes first, then the new one; both need redrawing because the item leaves
        // one and appears in the other.
        EXPECT_TRUE(SameRect(dialog.invalidAreas[0], from));
        EXPECT_TRUE(SameRect(dialog.invalidAreas[1], to));
        TbRect rect{};
        GetDialogItemRect(&dialog, 1, &rect);
        EXPECT_TRUE(SameRect(rect, to));
        EXPECT_EQ(SameRect(dialog.items[0].controlRect, to), c.controlFollows) << c.kind;
        EXPECT_TRUE(InvalidateDialogItem(&dialog, 1));
        // Two areas came from the move, and the explicit call adds the third.
        EXPECT_EQ(dialog.invalidAreas.size(), 3u);
    }
}

TEST(DialogItemRectTest, ControlActiveOnlyForControlsWithHiliteZero)
{
    struct Case {
        int16_t kind;
        int16_t hilite;
        bool active;
    };
    for (const Case& c : std::vector<Case>{{kTbItemButton, 0, true},
                                           {kTbItemCheckBox, 255, false},
                                           {kTbItemResourceControl, 1, false},
                                           {kTbItemStaticText, 0, false},
                                           {kTbItemUser, 0, false}}) {
        TbDialog dialog;
        TbDialogItemAppend(&dialog, c.kind, nullptr, {0, 0, 20, 20});
        TbControl control;
        control.hilite = c.hilite;
        // Static text and user items get a control too, so their false result comes from the kind
        // and not from a missing control.
        dialog.items[0].control = &control;
        EXPECT_EQ(DialogControlActive(&dialog, 1), c.active) << c.kind << "/" << int(c.hilite);
    }
    TbDialog dialog;
    TbDialogItemAppend(&dialog, kTbItemButton, nullptr, {0, 0, 20, 20});
    EXPECT_FALSE(DialogControlActive(&dialog, 1)); // no control attached
    // Item 2 does not exist, which counts as inactive.
    EXPECT_FALSE(DialogControlActive(&dialog, 2));
}

} // namespace
