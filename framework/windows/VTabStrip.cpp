/*
 * Turns the choices of the strip's command into a row of tabs, paints them and maps presses back
 * to choices. No tab positions are kept: painting and hit testing both measure the texts afresh
 * into a list of right edges, where a tab's left edge is the right edge before it. Choice numbers
 * start at 1, so tab n uses entry n - 1 of that list. The chosen tab is likewise read from the
 * command each time, which leaves nothing here to update when the choices or the value change.
 */
#include "framework/windows/VTabStrip.h"

#include "framework/core/VArrayValue.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VCommand.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kTabPadding = 8;
constexpr int32_t kMinTabWidth = 24;

void TabText(const VArrayValue* choices, int32_t index, VString& text)
{
    text.ClearText(false);
    if (choices != nullptr && index >= 1 && index <= choices->GetCount())
        choices->FormatInto(text, nullptr, index);
}

} // namespace

int32_t VTabStrip::CountTabs() const
{
    const VCommand* c = GetCommand();
    return c != nullptr && c->GetChoices() != nullptr ? c->GetChoices()->GetCount() : 0;
}

int32_t VTabStrip::ChosenTab() const
{
    const VCommand* c = GetCommand();
    return c != nullptr && c->GetChoices() != nullptr && !c->IsValueNull() ? c->FindChoice(nullptr) : 0;
}

// Text widths round up, so a text 30.2 wide takes 31 + 16 = 47, while one 5 wide would take 21 and
// is raised to 24; the edges are then 47 and 71.
void VTabStrip::Measure(VPainter& painter, std::vector<int32_t>& edges) const
{
    edges.clear();
    const int32_t count = CountTabs();
    if (count == 0)
        return;
    painter.UseSystemFont(5);
    const VArrayValue* choices = GetCommand()->GetChoices();
    int32_t x = 0;
    for (int32_t i = 1; i <= count; ++i) {
        VStr<255> text;
        TabText(choices, i, text);
        const auto width = int32_t(std::ceil(painter.GetTextWidth(text)));
        x += std::max(kMinTabWidth, width + 2 * kTabPadding);
        edges.push_back(x);
    }
}

// Measures outside of drawing with a borrowed painter, handed back afterwards. Without a painter
// the list stays empty, so TabRect gives an empty rectangle and TabAt gives 0.
void VTabStrip::Edges(std::vector<int32_t>& edges)
{
    edges.clear();
    if (CountTabs() == 0)
        return;
    VPainter* painter = GetPainter();
    if (painter == nullptr)
        return;
    Measure(*painter, edges);
    ReleasePainter();
}

VRect VTabStrip::TabRect(int32_t index)
{
    std::vector<int32_t> edges;
    Edges(edges);
    if (index < 1 || index > int32_t(edges.size()))
        return VRect();
    const int32_t left = index == 1 ? 0 : edges[size_t(index - 2)];
    return VRect(left, 0, edges[size_t(index - 1)] - left, GetHeight());
}

int32_t VTabStrip::TabAt(const VPoint& point)
{
    if (point.y < 0 || point.y >= GetHeight() || point.x < 0)
        return 0;
    std::vector<int32_t> edges;
    Edges(edges);
    // The first edge beyond the point wins, so with edges 47 and 71 an x of 47 belongs to tab 2.
    // The part of a tab past the strip's width can't be hit.
    for (size_t i = 0; i < edges.size(); ++i)
        if (point.x < edges[i])
            return point.x < GetWidth() ? int32_t(i) + 1 : 0;
    return 0;
}

void VTabStrip::Draw(VPainter& painter)
{
    std::vector<int32_t> edges;
    Measure(painter, edges);
    const int32_t height = GetHeight();
    const int32_t chosen = ChosenTab();
    const bool enabled = IsCommandEnabled();
    // The pane's top edge runs under every tab but the chosen one.
    painter.SetLineRGB(128, 128, 128);
    painter.DrawLine(0, height - 1, GetWidth() - 1, height - 1);
    const VArrayValue* choices = CountTabs() > 0 ? GetCommand()->GetChoices() : nullptr;
    for (size_t i = 0; i < edges.size(); ++i) {
        const int32_t index = int32_t(i) + 1;
        const int32_t left = i == 0 ? 0 : edges[i - 1];
        const int32_t width = edges[i] - left;
        const bool isChosen = index == chosen;
        const int32_t top = isChosen ? 0 : 2;
        if (isChosen)
            painter.SetFillRGB(255, 255, 255);
        else
            painter.SetFillRGB(214, 214, 214);
        painter.SetLineRGB(128, 128, 128);
        painter.FillAndFrameRect(left, top, width, height - top);
        if (isChosen) {
            // Paints over the bottom line just drawn by the frame, between its two sides, to open
            // the tab onto the pane.
            painter.SetLineRGB(255, 255, 255);
            painter.DrawLine(left + 1, height - 1, left + width - 2, height - 1);
        }
        VStr<255> text;
        TabText(choices, index, text);
        if (enabled)
            painter.SetTextRGB(0, 0, 0);
        else
            painter.SetTextRGB(128, 128, 128);
        painter.DrawTextInBox(text, 1, 1, left + 2, top, width - 4, height - top - 1, true);
    }
}

bool VTabStrip::MouseDown(VClic& click)
{
    VCommand* c = GetCommand();
    if (c == nullptr || !IsCommandEnabled())
        return true;
    const int32_t index = TabAt(click);
    if (index == 0 || index == ChosenTab())
        return true;
    // The choice is made before the parent is told, so a parent that asks for the chosen tab sees
    // the new one.
    c->SelectChoice(this, index, true);
    Invalidate(kInvalImmediate);
    Notify(this, GetCommandId(), 0);
    return true;
}
