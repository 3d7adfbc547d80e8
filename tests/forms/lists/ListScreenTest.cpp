// A two-level list with the shipped expander icons, an item icon, tree lines and one
// selected line, drawn into a window of the headless screen, saved as PNG and read
// back: the selection's fill, the expanders, the item icon, the dotted strokes and the
// text.
#include "forms/lists/ListEngine.h"
#include "forms/windows/IconCaches.h"

#include "app/ToolboxStart.h"
#include "host/Display.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include "tests/toolbox/PortTestSupport.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

ListItemHandle Append(ListContext* list, const char* text, ListItemHandle* first, ListItemHandle* last)
{
    Str255 s;
    s[0] = uint8_t(std::strlen(text));
    std::memcpy(s + 1, text, s[0]);
    return AppendListItem(list, s, 0, 0, 0, nullptr, 0, 0, 0, first, last);
}

TEST(ListOnScreen, TwoLevelsWithIconsTreeLinesAndASelectedLine)
{
    std::vector<int16_t> files;
    for (const char* file : { "Framework.RSR", "Res7Q.RSR" }) {
        files.push_back(TbResFileOpenByName((testsupport::ShareDir() / file).string(), kTbResPermRead));
        ASSERT_NE(files.back(), kTbResNoFile) << file;
        UseProgramByteOrder(files.back());
    }
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 400, 300 }, "7Q", false), 0);
    const uint8_t title[] = { 1, 'L' };
    TbWindow* window = TbWindowNew(TbRect { 40, 20, 240, 320 }, title, true, false, false, 0);
    ASSERT_NE(window, nullptr);
    TbPortSetCurrent(&window->port);
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRectErase(window->port.portRect);

    ListContext list;
    InitListContext(&list, 0, 255);
    ListItemHandle fruit = Append(&list, "Fruit", &list.firstItem, &list.lastItem);
    ListItemHandle first = nullptr, last = nullptr;
    Append(&list, "Apple", &first, &last);
    ListItemHandle pear = Append(&list, "Pear", &first, &last);
    (**fruit).sublist = first;
    (**pear).iconId = 131; // the checked box of the classic look
    ListItemHandle nuts = Append(&list, "Nuts", &list.firstItem, &list.lastItem);
    first = last = nullptr;
    Append(&list, "Almond", &first, &last);
    (**nuts).sublist = first;
    SetItemExpanded(fruit, &list, true);
    list.active = 1;
    list.boundsRect = TbRect { 10, 10, 150, 200 };
    SetupList(&list, 0, nullptr, window, 0, nullptr);
    list.selectedLine = 2; // Apple
    DrawList(&list);
    TbWindowsComposite(HostDisplayScreenSurface());

    const std::filesystem::path png =
        std::filesystem::temp_directory_path() / ("7q-list-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(testsupport::SaveScreenPng(png));
    cairo_surface_t* shown = testsupport::LoadPngArgb(png);
    std::filesystem::remove(png);
    ASSERT_NE(shown, nullptr);
    auto at = [&](int h, int v) { return testsupport::PixelAt(shown, 20 + h, 40 + v) & 0xFFFFFF; };

    ASSERT_EQ(list.lineCount, 4) << "Fruit, Apple, Pear, Nuts";
    ASSERT_EQ(list.triangleWidth, 13) << "the 9-pixel expanders and 4";
    const int lh = list.lineHeight, left = list.linesRect.left, top = list.linesRect.top;
    auto middle = [&](int line) { return top + lh * (line - 1) + lh / 2; };

    // The selected line's text area is filled in the selection colour to the right.
    EXPECT_EQ(at(list.linesRect.right - 4, middle(2)), 0x316AC5u);
    EXPECT_EQ(at(list.linesRect.right - 4, middle(3)), 0xFFFFFFu) << "other lines stay white";
    // Fruit's expander (expanded: a box with a minus) at the root column, centred.
    const int ex = left + 4, ey = middle(1) - 4;
    EXPECT_EQ(at(ex, ey), 0x808080u) << "the box's corner";
    EXPECT_EQ(at(ex + 4, ey + 4), 0x000000u) << "the minus";
    EXPECT_EQ(at(ex + 4, ey + 2), 0xFFFFFFu) << "no plus when expanded";
    // Nuts is collapsed: a plus.
    EXPECT_EQ(at(ex + 4, middle(4) - 4 + 2), 0x000000u);
    // Pear's icon: the check box's frame in the classic shadow colour.
    TbPoint text {};
    ASSERT_TRUE(GetListLineRect(&list, 3, nullptr, &text));
    int16_t ih = 0, iw = 0;
    GetItemIconSize(131, &ih, &iw);
    ASSERT_EQ(iw, 13) << "'cicn' 131 is shipped";
    const int iconLeft = text.h - iw - 4, iconTop = top + lh * 2 + (lh - ih) / 2;
    EXPECT_EQ(at(iconLeft, iconTop), 0x808080u);
    EXPECT_EQ(at(iconLeft + 6, iconTop + 6), 0x000000u) << "the check";
    // The children's dotted stroke: alternate pixels down the column.
    const int sx = left + list.triangleWidth + 4 + 5;
    int black = 0, white = 0;
    for (int v = top + lh + 1; v < top + lh + lh / 2 - 1; ++v)
        (at(sx, v) == 0 ? black : white) += 1;
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);
    EXPECT_LE(std::abs(black - white), 1) << "one dot in two";
    // Some ink of Pear's text after its icon.
    int ink = 0;
    for (int v = top + lh * 2; v < top + lh * 3; ++v)
        for (int h = text.h; h < text.h + 25; ++h)
            ink += at(h, v) != 0xFFFFFF;
    EXPECT_GT(ink, 5);
    cairo_surface_destroy(shown);

    // Inactive outside a dialog: the selection keeps its place in the face colour, its
    // text turns to the text colour, the other lines stay as they were.
    list.active = 0;
    TbPortSetCurrent(&window->port);
    DrawList(&list);
    auto now = [&](int h, int v) { return porttest::PortPixel(window->port, int16_t(h), int16_t(v)); };
    EXPECT_EQ(now(list.linesRect.right - 4, middle(2)), 0xC0C0C0u);
    EXPECT_EQ(now(list.linesRect.right - 4, middle(3)), 0xFFFFFFu);
    TbPoint appleText {};
    ASSERT_TRUE(GetListLineRect(&list, 2, nullptr, &appleText));
    int highlighted = 0, whiteInSelection = 0, appleInk = 0, tinted = 0;
    for (int v = top + lh; v < top + 2 * lh; ++v)
        for (int h = appleText.h; h < list.linesRect.right - 4 && now(list.linesRect.right - 4, v) == 0xC0C0C0u; ++h) {
            highlighted += now(h, v) == 0x316AC5u;
            whiteInSelection += now(h, v) == 0xFFFFFFu;
            appleInk += now(h, v) != 0xC0C0C0u;
            const uint32_t p = now(h, v);
            tinted += (p >> 16 & 0xFF) != (p & 0xFF) || (p >> 8 & 0xFF) != (p & 0xFF);
        }
    EXPECT_EQ(highlighted, 0) << "no highlight colour is left";
    EXPECT_EQ(whiteInSelection, 0) << "nor the highlighted text's";
    EXPECT_GT(appleInk, 5) << "Apple is still there";
    EXPECT_EQ(tinted, 0) << "its smoothed edges too are between the face and the text colour";

    DisposeList(&list);
    TbWindowDispose(window);
    HostDisplayDestroyFrame();
    HostDisplayStop();
    PurgeIconCache(0);
    for (int16_t f : files)
        TbResFileClose(f);
}

} // namespace
