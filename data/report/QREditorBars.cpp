#include "data/report/QREditorBars.h"

#include "data/report/QRArea.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VScreenPainter.h"
#include "framework/windows/VButtons.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VControl.h"
#include "framework/windows/VDockView.h"
#include "framework/windows/VToolBar.h"
#include "toolbox/Ports.h"
#include "toolbox/System.h"

#include <algorithm>
#include <vector>

namespace {

// The builder commands of the menu bar's menus, item by item (the items' texts are
// those of 'STR#' 14913 to 14915).
const std::vector<int32_t> kMenuCommands[] = {
    { 2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008 },
    { 2500, 2501, 2502, 2503, 2504 },
    { 2608, 2600, 2603, 2601, 3002, 3003, 2609, 2611 },
};
constexpr int32_t kMenus = int32_t(sizeof kMenuCommands / sizeof kMenuCommands[0]);

bool IsBuilderCommand(int32_t id) { return id >= 1 && id < CQR_BuilderPlugin::kCommandStates; }

// Every control of the bars, menu buttons included, each with its bar.
template <typename F>
void ForEachControl(VDockView* dock, F f)
{
    if (!dock)
        return;
    for (VFrame* child : dock->Children())
        if (auto* bar = dynamic_cast<VToolBar*>(child))
            for (VFrame* item : bar->Items())
                if (item->IsControl())
                    f(*bar, *static_cast<VControl*>(item));
}

} // namespace

CQR_EditorBars::CQR_EditorBars(CQR_BuilderPlugin* area, VResourceFile* file, int16_t layout)
    : VView(nullptr, VRect(0, 0, 0, 0)), fArea(area)
{
    fDock = new VDockView(this, VRect(0, 0, 0, 0));
    VComputingPainter measure;
    if (!fDock->LoadBars(&measure, file, layout)) {
        DeleteChildren();
        fDock = nullptr;
        return;
    }
    // The editor's controls show their commands' states: pushed, checked, dimmed.
    ForEachControl(fDock, [](VToolBar&, VControl& c) { c.SetDisplayMode(0); });
    FollowCommandStates();
}

CQR_EditorBars::~CQR_EditorBars()
{
    // The controls go before the commands they show.
    DeleteChildren();
    fDock = nullptr;
    fCommands.clear();
}

bool CQR_EditorBars::HasBars() const { return fDock != nullptr && fDock->BarCount() > 0; }

void CQR_EditorBars::Place(const TbRect& area, TbPoint screen)
{
    fAreaRect = area;
    if (!fDock)
        return;
    const int32_t width = area.right - area.left, height = area.bottom - area.top;
    // The frames stand where the area is on the screen: a control's mouse is local to it.
    fDock->SetPosition(screen.h, screen.v, kInvalNone);
    if (fDock->GetWidth() != width || fDock->GetHeight() != height)
        fDock->SetSize(width, height, kInvalNone);
    fDock->LayoutBars();
}

TbRect CQR_EditorBars::BuilderRect() const
{
    if (!fDock)
        return fAreaRect;
    TbRect r = fAreaRect;
    r.left = int16_t(r.left + fDock->LeftBand());
    r.top = int16_t(r.top + fDock->TopBand());
    r.right = int16_t(std::max<int32_t>(r.left, r.right - fDock->RightBand()));
    r.bottom = int16_t(std::max<int32_t>(r.top, r.bottom - fDock->BottomBand()));
    return r;
}

namespace {

// A painter over the current port for one drawing, from a corner of the port.
template <typename F>
void DrawInPort(int32_t left, int32_t top, F f)
{
    if (!TbPortCurrent())
        return;
    gdi::HDC dc = TbPortGetDC();
    if (!dc)
        return;
    VScreenPainter painter(dc);
    painter.Begin(dc);
    painter.PushOrigin(left, top);
    f(painter);
    painter.PopOrigin();
    painter.End();
}

} // namespace

void CQR_EditorBars::DrawBackground()
{
    if (!HasBars())
        return;
    DrawInPort(fAreaRect.left, fAreaRect.top, [&](VPainter& painter) { fDock->Draw(painter); });
}

namespace {

// A frame and what it holds, each from its own corner. The frames stand at the
// area's place on the screen, not in the port: the painter's frame clipping, which
// works from a frame's place in its window, is left out (each draws inside itself).
void DrawTree(VFrame& frame, VPainter& painter)
{
    if (!frame.IsShown())
        return;
    painter.PushOrigin(frame.GetX(), frame.GetY());
    frame.Draw(painter);
    if (frame.IsView())
        for (VFrame* child : static_cast<VView&>(frame).Children())
            DrawTree(*child, painter);
    painter.PopOrigin();
}

} // namespace

void CQR_EditorBars::DrawBars()
{
    if (!HasBars())
        return;
    DrawInPort(fAreaRect.left, fAreaRect.top, [&](VPainter& painter) {
        for (VFrame* child : fDock->Children())
            DrawTree(*child, painter);
    });
}

namespace {

// The area's tool part a bar is: 1 the menu bar, 2 bar 14903, 3 bar 14905, 4 bar
// 14901, 5 bar 14902, 6 bar 14904; 0 another bar.
int32_t PartOfBar(const VToolBar& bar)
{
    if (bar.IsMenuToolBar())
        return 1;
    switch (bar.ResourceNumber()) {
    case 14903: return 2;
    case 14905: return 3;
    case 14901: return 4;
    case 14902: return 5;
    case 14904: return 6;
    default: return 0;
    }
}

} // namespace

void CQR_EditorBars::FollowCommandStates()
{
    if (!fArea)
        return;
    // The parts the area shows (commands 2050 to 2054, the language's part settings).
    bool moved = false;
    if (fDock)
        for (VFrame* child : fDock->Children())
            if (auto* bar = dynamic_cast<VToolBar*>(child))
                if (const int32_t part = PartOfBar(*bar); part != 0 && bar->IsShown() != fArea->GetPartVisible(part)) {
                    bar->SetShown(fArea->GetPartVisible(part));
                    moved = true;
                }
    if (moved)
        fDock->LayoutBars();
    for (auto& [id, command] : fCommands) {
        if (!IsBuilderCommand(id))
            continue;
        command->SetEnabled(fArea->GetCommandState(id) != 0, true);
        command->SetLong(nullptr, fArea->GetCommandLong(id), true);
    }
}

bool CQR_EditorBars::PressAt(TbPoint where, bool control, bool shift)
{
    if (!HasBars())
        return false;
    const TbRect builder = BuilderRect();
    const int32_t x = where.h, y = where.v;
    const int32_t bx = builder.left - fAreaRect.left, by = builder.top - fAreaRect.top;
    if (x >= bx && x < bx + builder.right - builder.left && y >= by && y < by + builder.bottom - builder.top)
        return false;
    VClic click(x, y, 0, false, false, control, false, shift, 1, 0);
    fDock->DispatchClick(click);
    return true;
}

VFrame* CQR_EditorBars::ControlOf(int32_t command) const
{
    VFrame* found = nullptr;
    ForEachControl(fDock, [&](VToolBar&, VControl& c) {
        if (!found && c.GetCommandId() == command)
            found = &c;
    });
    return found;
}

TbRect CQR_EditorBars::ControlRect(int32_t command) const
{
    VFrame* c = ControlOf(command);
    if (!c)
        return TbRect {};
    int32_t x = c->GetX(), y = c->GetY();
    for (VFrame* p = c->GetParent(); p != nullptr && p != fDock; p = p->GetParent()) {
        x += p->GetX();
        y += p->GetY();
    }
    x += fAreaRect.left;
    y += fAreaRect.top;
    return TbRect { int16_t(y), int16_t(x), int16_t(y + c->GetHeight()), int16_t(x + c->GetWidth()) };
}

VCommand* CQR_EditorBars::FindCommand(int32_t id)
{
    if (id <= 0)
        return nullptr;
    auto it = fCommands.find(id);
    if (it == fCommands.end()) {
        it = fCommands.emplace(id, std::make_unique<VCommand>(id)).first;
        it->second->SetLong(nullptr, 0, false);
        if (fArea && IsBuilderCommand(id))
            it->second->SetEnabled(fArea->GetCommandState(id) != 0, false);
    }
    return it->second.get();
}

int32_t CQR_EditorBars::MenuItemCommand(int32_t menu, int32_t item)
{
    const int32_t k = menu - kReportMenuCommand;
    if (k < 0 || k >= kMenus || item < 1 || size_t(item) > kMenuCommands[k].size())
        return 0;
    return kMenuCommands[k][size_t(item - 1)];
}

bool CQR_EditorBars::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    if (code >= kReportMenuCommand && code < kReportMenuCommand + kMenus) {
        if (const int32_t command = MenuItemCommand(code, int32_t(data)))
            Perform(command, false, 0);
        return true;
    }
    if (IsBuilderCommand(code)) {
        auto* button = dynamic_cast<VPushButton*>(sender);
        const bool toggle = button != nullptr && button->IsToggle();
        auto it = fCommands.find(code);
        Perform(code, toggle, it != fCommands.end() ? it->second->GetLong() : 0);
        return true;
    }
    return VView::Notify(sender, code, data);
}

void CQR_EditorBars::Perform(int32_t command, bool toggle, int32_t value)
{
    if (!fArea)
        return;
    // What the selection disables stays undone, as from the context menu.
    if (!fArea->GetCommandState(command)) {
        TbBeep(1);
        FollowCommandStates();
        return;
    }
    // A toggle's new value is the one the command is performed with (0 included).
    if (toggle)
        fArea->SetCommandLong(command, value);
    fArea->HandleCommand(command, 0);
    fArea->Refresh();
    FollowCommandStates();
}
