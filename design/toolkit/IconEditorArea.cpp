/*
 * Puts an icon canvas and its bars inside a dialog's area object, and the picture library's menu
 * bar in another. Messages from the dialog reach a routine set for the area, which calls the
 * plug-in's press, hover or key method and repaints through an offscreen bitmap. A command from a
 * bar or the context menu ends in HandlePaneCommand, which runs it on the canvas, copies the
 * canvas's state back into the area's commands and then calls `changed`. The canvas holds the real
 * state; the commands are copies that the bars' controls display. The menu bar hands its commands
 * to `run` instead. Both plug-ins hang under a private stage view placed at the area's screen
 * position before a control tracks the mouse.
 */
#include "design/toolkit/IconEditorArea.h"

#include "design/toolkit/IconEditorData.h"
#include "design/toolkit/IconEditorDialogs.h"
#include "design/toolkit/IconSelection.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogObjects.h"
#include "framework/core/VFramework.h"
#include "framework/files/VResourceFile.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/windows/VControl.h"
#include "framework/windows/VToolBar.h"
#include "framework/views/VViewSplitter.h"
#include "framework/windows/VButtons.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VCursor.h"
#include "framework/windows/VDial7Q.h"
#include "framework/windows/VScrap.h"
#include "host/Gdi.h"
#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <array>

namespace {

// The commands the area hands to its canvas.
bool CanvasCommand(int32_t code)
{
    // A code left out of this list never reaches the canvas: HandlePaneCommand takes it without
    // effect, and Notify passes it to the base class.
    switch (code) {
    case kCmdUndo: case kCmdCut: case kCmdCopy: case kCmdPaste: case kCmdClear: case kCmdSelectAll:
    case kCmdTool: case kCmdToolButtons: case kCmdZoomIn: case kCmdZoomOut: case kCmdGrid:
    case kCmdPenColour: case kCmdFillColour: case kCmdPattern: case kCmdFillSelection: case kCmdZoom:
    case kCmdPenSize: case kCmdPenSizeValue: return true;
    default: return false;
    }
}

// The context menu's items, in order (0 for a separator).
constexpr std::array<int16_t, 11> kContextCommands { kCmdUndo, 0, kCmdCut, kCmdCopy, kCmdPaste, kCmdClear,
    kCmdSelectAll, 0, kCmdZoomIn, kCmdZoomOut, kCmdGrid };

// Translates the toolbox's modifier bits into the canvas's own set, with Option as kIconAlt. Other
// bits are dropped, so the canvas sees no more than these three.
uint16_t IconModifiers(uint16_t modifiers)
{
    uint16_t out = 0;
    if (modifiers & kModifierShift)
        out |= kIconShift;
    if (modifiers & kModifierOption)
        out |= kIconAlt;
    if (modifiers & kModifierControl)
        out |= kIconControl;
    return out;
}

// The pane's frames placed so that their screen origins are where the dialog's area
// object is on the screen: a control tracking the mouse compares it with them.
void PlaceFramesOnScreen(VPlugIn& pane, VDial7Q* host, const std::string& area)
{
    // Without a host the pane stays at (0, 0). An object at left 40, top 60 in a window whose
    // bounds start at left 100, top 200 gives (140, 260) by the window branch, which serves when
    // there is no current port to convert with.
    int32_t x = 0, y = 0;
    if (host != nullptr) {
        const TbRect r = host->GetObjectRect(area);
        TbPoint screen { r.top, r.left };
        if (TbPortCurrent() != nullptr) {
            TbPortLocalToGlobal(&screen);
        } else if (TbWindow* window = TbWindowFromId(host->GetWindow())) {
            screen.h = int16_t(screen.h + window->bounds.left);
            screen.v = int16_t(screen.v + window->bounds.top);
        }
        x = screen.h;
        y = screen.v;
    }
    pane.SetPosition(x, y, kInvalNone);
}

void LoadResources(VPlugIn& plugIn, int16_t id)
{
    // Without the application's resource file the plug-in gets no commands from here, which is why
    // users of FindCommand test its answer for null.
    if (gApplicationResFile == nullptr)
        return;
    plugIn.LoadCommands(gApplicationResFile, id);
    plugIn.LoadShortcuts(gApplicationResFile, id);
}

} // namespace

// A dialog that is not a VDial7Q leaves fHost null; the area's rectangle is then empty and the
// pane is placed at (0, 0). The canvas may be null too, and the methods that use it test for that.
VIconEditorArea::VIconEditorArea(VObject* dialog, const VString& name, VIconEditorView* canvas)
    : VPlugIn(dialog, name), fStage(new VView(nullptr, VRect(0, 0, 0, 0))), fHost(dynamic_cast<VDial7Q*>(dialog)),
      fCanvas(canvas)
{
    // The stage becomes the parent before anything is built below the pane; the destructor undoes
    // this link.
    SetParentQuietly(fStage.get());
    char buffer[64];
    name.ToCString(buffer, sizeof buffer, kCharSetAnsi);
    // Kept as a plain string because the host's GetObjectRect looks the area's object up by this
    // name.
    fArea = buffer;
    LoadResources(*this, kIconEditorAreaResources);
    if (VCommand* c = FindCommand(kStatusReadOnly))
        c->SetLong(nullptr, 1, false);
    if (VCommand* c = FindCommand(kCmdPenSizeValue)) {
        c->SetEnabled(true, false);
        c->SetLong(nullptr, 1, false);
    }
    // The bars round the content: the tools, the zoom and the status texts; their
    // controls show the commands' states.
    if (gApplicationResFile != nullptr) {
        VComputingPainter measure;
        LoadBars(&measure, gApplicationResFile, kIconEditorAreaLayout);
        for (VFrame* child : Children()) {
            if (!child->IsView())
                continue;
            // The controls sit one level down, inside the bars. IsView and IsControl are what make
            // the two static_casts valid, so the tests have to stay ahead of them.
            for (VFrame* item : static_cast<VView*>(child)->Children())
                if (item->IsControl())
                    static_cast<VControl*>(item)->SetDisplayMode(0);
        }
    }
    // The content: a splitter showing the canvas with its scroll bars.
    fSplitter = new VViewSplitter(this, true, true, false, false);
    SetContentFrame(fSplitter);
    if (canvas != nullptr)
        fSplitter->SetScrolledView(canvas, true);
    // Goes through this class's own Notify, which records a non-null canvas and passes the notice
    // on to the base class. The sender is the area itself, so it is not mistaken for a control of
    // the bars.
    Notify(this, kNotifyCanvasAnnounced, reinterpret_cast<intptr_t>(canvas));
    // A notice handler the holder has already set is kept. Otherwise `editText` is looked up when
    // the notice arrives, so a holder can replace it after construction.
    if (canvas != nullptr && !canvas->notify)
        canvas->notify = [this](int16_t notice) -> int32_t {
            if (notice == kNoticeEditText && editText)
                editText();
            return 1;
        };
    // A double click in a text box edits its text and style.
    editText = [this] {
        // No canvas, no picture, no selection or a selection of another kind all end with a null
        // box, and nothing opens.
        VIconEditorPictData* data = fCanvas != nullptr ? fCanvas->PictData() : nullptr;
        auto* box = data != nullptr ? dynamic_cast<VIconTexteSelection*>(data->Selection()) : nullptr;
        if (box == nullptr)
            return;
        // The dialog is given the address of the box's own text. `changed` is called only when it
        // ends with 1.
        VDU_EnterText dialog(fHost, &box->Text());
        if (dialog.DoModal() == 1 && changed)
            changed();
    };
    FollowCanvas();
}

// Copies state one way, from the canvas to the commands. It has to run after whatever may alter
// the canvas, or the bars go on showing the former tool, zoom or grid.
void VIconEditorArea::FollowCanvas()
{
    if (fCanvas == nullptr)
        return;
    const bool tools = fCanvas->IsCommandEnabled(kCmdToolButtons);
    // A tool's command code is kCmdToolButtons plus the tool's number, so the tool numbers from
    // pencil to zoom must stay consecutive. The chosen tool's command gets 1 and the others 0,
    // which leaves one button on.
    for (int32_t code = int32_t(kCmdToolButtons) + int32_t(kToolPencil); code <= int32_t(kCmdToolButtons) + int32_t(kToolZoom); ++code)
        if (VCommand* c = FindCommand(code)) {
            c->SetEnabled(tools, false);
            c->SetLong(nullptr, fCanvas->Tool() == code - kCmdToolButtons ? 1 : 0, false);
        }
    // The group's own command holds the full code of the chosen button, not the bare tool number.
    if (VCommand* c = FindCommand(kCmdToolButtons)) {
        c->SetEnabled(tools, false);
        c->SetLong(nullptr, kCmdToolButtons + fCanvas->Tool(), false);
    }
    for (int32_t code : { kCmdZoomIn, kCmdZoomOut })
        if (VCommand* c = FindCommand(code))
            c->SetEnabled(fCanvas->IsCommandEnabled(int16_t(code)), false);
    // The grid depends on there being a picture, the same test the context menu makes for its grid
    // item.
    if (VCommand* c = FindCommand(kCmdGrid)) {
        c->SetEnabled(fCanvas->PictData() != nullptr, false);
        c->SetLong(nullptr, fCanvas->Grid() ? 1 : 0, false);
    }
    for (int16_t code : { kStatusMouse, kStatusShape, kStatusSize })
        if (VCommand* c = FindCommand(code)) {
            const std::string text = fCanvas->Status(code);
            c->SetString(nullptr, VStr<64>(text.c_str()), false);
        }
}

VIconEditorArea::~VIconEditorArea()
{
    // A tool's cursor set by Hover must not outlast the area.
    if (fCursor != 0)
        SetCursorId(0);
    // The canvas is its holder's: it leaves the splitter before the frames go.
    if (fSplitter != nullptr)
        fSplitter->DetachScrolledView();
    // fStage is a member, so it is destroyed before the base class part runs its destructor.
    // Without this step the base would still have a parent that no longer exists.
    SetParentQuietly(nullptr);
}

VRect VIconEditorArea::CanvasRect() const
{
    if (fCanvas == nullptr)
        return VRect(0, 0, GetWidth(), GetHeight());
    // Adds up the corners of the frames between the canvas and the area. A canvas at (0, 0) in a
    // frame at (2, 2) of a splitter at (40, 30) comes out at (42, 32). Presses and drawing both
    // rely on this origin.
    int32_t x = fCanvas->GetX(), y = fCanvas->GetY();
    for (const VFrame* p = fCanvas->GetParent(); p != nullptr && p != this; p = p->GetParent()) {
        x += p->GetX();
        y += p->GetY();
    }
    return VRect(x, y, fCanvas->GetWidth(), fCanvas->GetHeight());
}

bool VIconEditorArea::HandlePaneCommand(VFrame*, int32_t code, intptr_t data)
{
    // Answers true for ignored codes as well: true means the command was taken, not that the
    // canvas did something.
    if (fCanvas == nullptr || !CanvasCommand(code))
        return true;
    int32_t value = int32_t(data);
    // For these four the value stored in the area's command replaces the data passed in; the data
    // stands only when the command was not loaded.
    if (code == kCmdPenColour || code == kCmdFillColour || code == kCmdPattern || code == kCmdZoom)
        if (VCommand* c = FindCommand(code))
            value = c->GetLong();
    fCanvas->DoCommand(int16_t(code), value);
    // The commands are brought up to date before `changed`, so a holder that reads them there
    // finds the new state. `changed` is called whatever the canvas made of the command.
    FollowCanvas();
    if (changed)
        changed();
    return true;
}

void VIconEditorArea::RunCommand(int32_t code, int32_t value)
{
    // The store has to come first: for the colours, the pattern and the zoom, HandlePaneCommand
    // reads the value back from the command. With a zoom value of 4, skipping the store would run
    // the command with the former zoom.
    if (VCommand* c = FindCommand(code))
        c->SetLong(nullptr, value, false);
    HandlePaneCommand(this, code, value);
}

// Records a new canvas from either notice, then lets the base class see the notice too. Only
// controls of the bars with codes above kCmdSelectAll are run here; the edit commands up to that
// code go to the base class.
bool VIconEditorArea::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // A canvas that became active is the one commands go to.
    if (code == kNoticeActive && sender != nullptr && data != 0)
        fCanvas = reinterpret_cast<VIconEditorView*>(data);
    if (code == kNotifyCanvasAnnounced && data != 0)
        fCanvas = reinterpret_cast<VIconEditorView*>(data);
    // A control of the bars: the tools' choice (its value the button on), the zoom
    // buttons and the grid switch (its value the command's) run here, not in the
    // hosting dialog.
    if (sender != nullptr && sender != this && sender->IsControl() && code > kCmdSelectAll && CanvasCommand(code)) {
        intptr_t value = data;
        if (code == kCmdGrid)
            if (VCommand* c = FindCommand(code))
                value = c->GetLong();
        return HandlePaneCommand(sender, code, value);
    }
    return VPlugIn::Notify(sender, code, data);
}

void VIconEditorArea::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    // The bars take their bands, the splitter the rest, the canvas the splitter's
    // inside less its bars: the zoomed layout follows.
    VPlugIn::SetSize(width, height, redraw);
    LayoutBars();
    if (fSplitter != nullptr)
        fSplitter->Layout(0);
}

namespace {

// A frame and what it holds, each from its own corner.
void DrawTree(VFrame& frame, VPainter& painter, const VFrame* skip)
{
    // A hidden or skipped frame takes everything it holds with it. Returning before PushOrigin
    // keeps the pushes and pops paired; the nested pushes are what place a child relative to its
    // parent.
    if (!frame.IsShown() || &frame == skip)
        return;
    painter.PushOrigin(frame.GetX(), frame.GetY());
    frame.Draw(painter);
    if (frame.IsView())
        for (VFrame* child : static_cast<VView&>(frame).Children())
            DrawTree(*child, painter, skip);
    painter.PopOrigin();
}

} // namespace

void VIconEditorArea::Draw(VPainter& painter)
{
    // Key and Hover do not refresh the commands themselves, so this call is what brings their
    // effect to the bars.
    FollowCanvas();
    VDockView::Draw(painter);
    for (VFrame* child : Children())
        DrawTree(*child, painter, fCanvas);
    // The canvas was left out of the tree above and is drawn last, by DrawVisible, with its own
    // corner as the origin.
    if (fCanvas != nullptr) {
        const VRect r = CanvasRect();
        painter.PushOrigin(r.x, r.y);
        fCanvas->DrawVisible(painter);
        painter.PopOrigin();
    }
}

TbRect VIconEditorArea::AreaRect() const { return fHost != nullptr ? fHost->GetObjectRect(fArea) : TbRect {}; }

void VIconEditorArea::PlaceOnScreen()
{
    PlaceFramesOnScreen(*this, fHost, fArea);
}

void VIconEditorArea::SetCursorId(int32_t id)
{
    // The id is kept even when there is no cursor object, so CursorShown still answers what was
    // asked for.
    fCursor = id;
    if (gCursor != nullptr)
        gCursor->SetCursor(id);
}

// A press has one of three outcomes: the context menu, a click handed to the frame under the
// point, or a stroke on the canvas that this method follows to its end.
void VIconEditorArea::Press(int32_t x, int32_t y, uint16_t modifiers, bool doubleClick, bool rightButton)
{
    if (fCanvas == nullptr)
        return;
    if (rightButton || (modifiers & kModifierControl) != 0) {
        // With the zoom tool a Control press goes on to the canvas, which receives Control as a
        // modifier. The right button opens the menu with any tool.
        if (fCanvas->Tool() != kToolZoom || rightButton) {
            ContextMenu(x, y);
            return;
        }
    }
    const VRect c = CanvasRect();
    // The right and bottom edges are outside: a canvas at x 42 and 200 wide takes 42 to 241, and
    // 242 belongs to the bars.
    if (x < c.x || y < c.y || x >= c.x + c.width || y >= c.y + c.height) {
        // A bar's control or a scroll bar: the frame under the point takes the press.
        // The frames stand where the area is on the screen, as a control follows the
        // mouse from there.
        PlaceOnScreen();
        FollowCanvas();
        VClic click(x, y, 0, false, false, (modifiers & kModifierControl) != 0, (modifiers & kModifierOption) != 0,
            (modifiers & kModifierShift) != 0, doubleClick ? 2 : 1, 0);
        DispatchClick(click);
        if (changed)
            changed();
        return;
    }
    // From here on the point is in the canvas's coordinates.
    x -= c.x;
    y -= c.y;
    const uint16_t m = IconModifiers(modifiers);
    fCanvas->MouseDown(x, y, m, doubleClick);
    if (show)
        show();
    // The drag follows the mouse while the button stays down.
    TbPoint at { int16_t(y), int16_t(x) };
    // MouseDown decides whether there is a drag. Without one the loop is skipped, and MouseUp
    // still follows at the pressed point.
    if (fCanvas->Dragging()) {
        const TbRect area = AreaRect();
        TbPoint mouse {};
        while (ReadMouseAndButtonAt(nullptr, &mouse)) {
            // Takes off both the area's corner and the canvas's corner inside it: mouse 300, area
            // left 40 and canvas x 42 give 218. TbPoint lists the vertical value first.
            const TbPoint now { int16_t(mouse.v - area.top - c.y), int16_t(mouse.h - area.left - c.x) };
            // The loop polls, so a mouse at rest would otherwise cause a move and a redraw on each
            // turn.
            if (now.h == at.h && now.v == at.v)
                continue;
            at = now;
            // Modifiers are read afresh at each step, so a key pressed or released during the drag
            // counts. MouseUp gets those of the original press.
            fCanvas->MouseMove(at.h, at.v, IconModifiers(TbModifiersGet()));
            // No draw message is handled while this loop runs, so each step has to draw itself.
            if (show)
                show();
        }
    }
    // Nothing returns between MouseDown and this call; a new early exit there would leave the
    // canvas's stroke unfinished.
    fCanvas->MouseUp(at.h, at.v, m);
    FollowCanvas();
    if (changed)
        changed();
}

void VIconEditorArea::Hover(int32_t x, int32_t y, uint16_t modifiers)
{
    if (fCanvas == nullptr)
        return;
    const VRect c = CanvasRect();
    const uint16_t m = IconModifiers(modifiers);
    if (x < c.x || y < c.y || x >= c.x + c.width || y >= c.y + c.height) {
        // Points on the canvas start at 0, so (-1, -1) cannot be one of them and stands for a
        // mouse that is elsewhere.
        fCanvas->MouseMove(-1, -1, m);
        SetCursorId(0);
        return;
    }
    fCanvas->MouseMove(x - c.x, y - c.y, m);
    SetCursorId(fCanvas->CursorAt(x - c.x, y - c.y, m));
}

void VIconEditorArea::Left()
{
    if (fCanvas != nullptr)
        fCanvas->MouseMove(-1, -1, 0);
    SetCursorId(0);
}

bool VIconEditorArea::Key(char16_t key, uint16_t modifiers)
{
    // False means the canvas did not use the key; the area's routine then answers 0 and does not
    // repaint.
    if (fCanvas == nullptr || !fCanvas->Key(key, IconModifiers(modifiers)))
        return false;
    if (changed)
        changed();
    return true;
}

int32_t VIconEditorArea::ContextMenu(int32_t x, int32_t y)
{
    // The menu is disposed of on every path once it is loaded, including when there is no canvas
    // to ask for states.
    TbMenu* menu = TbMenuGetResource(kIconEditorContextMenu);
    if (menu == nullptr || fCanvas == nullptr) {
        if (menu != nullptr)
            TbMenuDispose(menu);
        return 0;
    }
    const uint32_t bits = fCanvas->EditCommandBits();
    // Menu items count from 1, so entry i of kContextCommands is item i + 1. The table and the
    // menu resource must therefore keep the same order, separators included.
    for (size_t i = 0; i < kContextCommands.size(); ++i) {
        const int16_t code = kContextCommands[i];
        // Edit commands have one bit each, at position code - 1: code 3 is bit 2, mask 4. This
        // holds only while those codes run from 1 to kCmdSelectAll. A separator is disabled.
        const bool on = code == 0 ? false
                        : code <= kCmdSelectAll ? (bits & (1u << (code - 1))) != 0
                        : code == kCmdGrid ? fCanvas->PictData() != nullptr
                                           : fCanvas->IsCommandEnabled(code);
        if (on)
            TbMenuItemEnable(menu, int16_t(i + 1));
        else
            TbMenuItemDisable(menu, int16_t(i + 1));
    }
    TbPoint where { int16_t(y), int16_t(x) };
    // Goes from the area to the window and then to the screen. A press at (10, 20) in an area at
    // left 40, top 60 of a window at left 100, top 200 opens the menu at (150, 280).
    if (fHost != nullptr) {
        const TbRect area = AreaRect();
        where.h = int16_t(where.h + area.left);
        where.v = int16_t(where.v + area.top);
        if (TbWindow* window = TbWindowFromId(fHost->GetWindow())) {
            where.h = int16_t(where.h + window->bounds.left);
            where.v = int16_t(where.v + window->bounds.top);
        }
    }
    const int32_t choice = TbMenuPopUpTrack(menu, where.v, where.h, 1);
    TbMenuDispose(menu);
    // The low 16 bits are the item number. Item 1 is kCmdUndo, item 2 is a separator and gives 0,
    // item 3 is kCmdCut; a number outside the table also gives 0.
    const int16_t item = int16_t(choice & 0xFFFF);
    if (item < 1 || size_t(item) > kContextCommands.size() || kContextCommands[size_t(item - 1)] == 0)
        return 0;
    const int16_t code = kContextCommands[size_t(item - 1)];
    // The grid is sent the opposite of its present state, because RunCommand sets a value and does
    // not toggle. The other commands are run with 0.
    RunCommand(code, code == kCmdGrid ? (fCanvas->Grid() ? 0 : 1) : 0);
    return code;
}

namespace {

// The bars' controls show their commands' states (pushed, checked, dimmed).
void ShowCommandStates(VDockView& dock)
{
    // Only controls directly inside a bar are reached; deeper ones would need a recursive walk.
    for (VFrame* child : dock.Children()) {
        if (!child->IsView())
            continue;
        for (VFrame* item : static_cast<VView*>(child)->Children())
            if (item->IsControl())
                static_cast<VControl*>(item)->SetDisplayMode(0);
    }
}

} // namespace

// Follows the same steps as the icon area, without a canvas or splitter. The commands are loaded
// before the bars, so that they exist when the controls are told to show their states.
VIconEditorMenuBar::VIconEditorMenuBar(VObject* dialog, const VString& name)
    : VPlugIn(dialog, name), fStage(new VView(nullptr, VRect(0, 0, 0, 0))), fHost(dynamic_cast<VDial7Q*>(dialog))
{
    SetParentQuietly(fStage.get());
    char buffer[64];
    name.ToCString(buffer, sizeof buffer, kCharSetAnsi);
    fArea = buffer;
    LoadResources(*this, kIconEditorMenuBarResources);
    if (gApplicationResFile != nullptr) {
        VComputingPainter measure;
        LoadBars(&measure, gApplicationResFile, kIconEditorMenuBarLayout);
        ShowCommandStates(*this);
    }
}

// Unlinks the pane while fStage still exists, since the member goes before the base class part.
VIconEditorMenuBar::~VIconEditorMenuBar() { SetParentQuietly(nullptr); }

int32_t VIconEditorMenuBar::BarHeight() const
{
    VToolBar* bar = MenuToolBar();
    // A hidden bar asks for no height, just like a missing one.
    return bar != nullptr && bar->IsShown() ? bar->GetHeight() : 0;
}

void VIconEditorMenuBar::Draw(VPainter& painter)
{
    VDockView::Draw(painter);
    for (VFrame* child : Children())
        DrawTree(*child, painter, nullptr);
}

bool VIconEditorMenuBar::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // A control of the bar: its command runs in the library's editor, a toggle with
    // the state it was switched to.
    if (sender != nullptr && sender != this && sender->IsControl() && code > 7) {
        // A disabled or unknown command still counts as taken: `run` is not called and the base
        // class does not see the notice.
        if (!IsCommandEnabled(code))
            return true;
        int32_t value = int32_t(data);
        // For a toggle the new state is read from the command; another control's own data is
        // passed on as it came.
        if (auto* button = dynamic_cast<VPushButton*>(sender); button != nullptr && button->IsToggle())
            value = CommandValue(code);
        if (run)
            run(code, value);
        return true;
    }
    return VPlugIn::Notify(sender, code, data);
}

void VIconEditorMenuBar::Press(int32_t x, int32_t y, uint16_t modifiers)
{
    // Placing the frames and checking the clipboard both come before the click is dispatched, so
    // the control tracks from the right screen position and New from Clipboard is enabled by what
    // the clipboard holds now.
    PlaceFramesOnScreen(*this, fHost, fArea);
    UpdateMenus();
    VClic click(x, y, 0, false, false, (modifiers & kModifierControl) != 0, (modifiers & kModifierOption) != 0,
        (modifiers & kModifierShift) != 0, 1, 0);
    DispatchClick(click);
}

VPoint VIconEditorMenuBar::ControlCentre(int32_t code) const
{
    // The first matching control in a tool bar wins. An item at x 30 and 25 wide in a bar at x 0
    // has its centre at 30 + 12 = 42, the half being rounded down.
    for (VFrame* child : Children())
        if (auto* bar = dynamic_cast<VToolBar*>(child))
            for (VFrame* item : bar->Items())
                if (item->IsControl() && static_cast<VControl*>(item)->GetCommandId() == code)
                    return VPoint(bar->GetX() + item->GetX() + item->GetWidth() / 2,
                                  bar->GetY() + item->GetY() + item->GetHeight() / 2);
    return VPoint(-1, -1);
}

bool AttachIconEditorMenuBar(VDial7Q& dialog, const std::string& area, VIconEditorMenuBar* bar)
{
    DialogHandle handle = DialogOfContextId(dialog.Context());
    if (handle == nullptr)
        return false;
    // The routine set below keeps `bar` as a bare pointer, so the bar has to be detached with null
    // before it is destroyed.
    if (bar == nullptr) {
        SetDialogAreaProc(handle, area.c_str(), nullptr, 0);
        return true;
    }
    // The closures outlive this call and `area` is a reference, so they carry their own copy of
    // the name.
    const std::string name = area;
    auto paint = [handle, name, bar]() {
        // The rectangle is asked for at each paint, so a moved or resized object is followed.
        TbRect r {};
        GetDialogObjectRect(handle, name.c_str(), &r);
        const int32_t width = r.right - r.left, height = r.bottom - r.top;
        gdi::HDC dc = TbPortCurrent() != nullptr ? TbPortGetDC() : nullptr;
        if (width <= 0 || height <= 0 || dc == nullptr)
            return;
        // This class does not override SetSize, so the bars are laid out by a separate call, and
        // only when the size differs.
        if (bar->GetWidth() != width || bar->GetHeight() != height) {
            bar->SetSize(width, height, 0);
            bar->LayoutBars();
        }
        VOffscreenPainter painter(width, height, 32);
        if (painter.GetDC() == nullptr)
            return;
        bar->Draw(painter);
        gdi::BitBlt(dc, r.left, r.top, width, height, painter.GetDC(), 0, 0, gdi::SRCCOPY);
        TbOrd4403();
        TbWindowsMarkScreenChanged();
    };
    SetDialogAreaProc(handle, area.c_str(), [bar, paint](DialogHandle, int32_t message, intptr_t data) -> int32_t {
        const TbEventRecord& event = DialogAreaEvent();
        switch (message) {
        case kDialogAreaDrawMessage: paint(); return 1;
        case kDialogAreaClickMessage: {
            const auto* click = reinterpret_cast<const DialogAreaClick*>(data);
            // A click message without its record is left alone.
            if (click == nullptr)
                return 0;
            // The repaint after the press shows the control as the press left it.
            bar->Press(click->where.h, click->where.v, event.modifiers);
            paint();
            return 0;
        }
        default: return 0;
        }
    }, 0);
    return true;
}

void VIconEditorMenuBar::UpdateMenus()
{
    VClipScrap scrap;
    EnableCommand(kBarNewFromClipboard, scrap.HasKind(0x50494354 /* 'PICT' */));
}

bool VIconEditorMenuBar::IsCommandEnabled(int32_t code)
{
    // A command that was not loaded counts as disabled; likewise its value reads as 0 and setting
    // it does nothing.
    VCommand* c = FindCommand(code);
    return c != nullptr && c->IsEnabled();
}

void VIconEditorMenuBar::EnableCommand(int32_t code, bool on)
{
    if (VCommand* c = FindCommand(code))
        c->SetEnabled(on, false);
}

int32_t VIconEditorMenuBar::CommandValue(int32_t code)
{
    VCommand* c = FindCommand(code);
    return c != nullptr ? c->GetLong() : 0;
}

void VIconEditorMenuBar::SetCommandValue(int32_t code, int32_t value)
{
    if (VCommand* c = FindCommand(code))
        c->SetLong(nullptr, value, false);
}

void DrawIconEditorArea(VIconEditorArea& plugIn, VPainter& painter) { plugIn.Draw(painter); }

bool AttachIconEditorArea(VDial7Q& dialog, const std::string& area, VIconEditorArea* plugIn)
{
    DialogHandle handle = DialogOfContextId(dialog.Context());
    if (handle == nullptr)
        return false;
    // As with the menu bar, the routine holds a bare pointer: detach with null while the plug-in
    // still exists.
    if (plugIn == nullptr) {
        SetDialogAreaProc(handle, area.c_str(), nullptr, 0);
        return true;
    }
    const std::string name = area;
    // Drawn through a bitmap of the area's size: the canvas paints every pixel of it.
    auto paint = [handle, name, plugIn]() {
        TbRect r {};
        GetDialogObjectRect(handle, name.c_str(), &r);
        const int32_t width = r.right - r.left, height = r.bottom - r.top;
        gdi::HDC dc = TbPortCurrent() != nullptr ? TbPortGetDC() : nullptr;
        if (width <= 0 || height <= 0 || dc == nullptr)
            return;
        // The area's own SetSize also lays out the bars and the splitter, so no further call is
        // needed here.
        if (plugIn->GetWidth() != width || plugIn->GetHeight() != height)
            plugIn->SetSize(width, height, 0);
        VOffscreenPainter painter(width, height, 32);
        if (painter.GetDC() == nullptr)
            return;
        DrawIconEditorArea(*plugIn, painter);
        gdi::BitBlt(dc, r.left, r.top, width, height, painter.GetDC(), 0, 0, gdi::SRCCOPY);
        TbOrd4403();
        TbWindowsMarkScreenChanged();
    };
    // Press draws the steps of a drag through this same closure, without waiting for a draw
    // message. It replaces any `show` set earlier.
    plugIn->show = paint;
    SetDialogAreaProc(handle, area.c_str(), [plugIn, paint](DialogHandle, int32_t message, intptr_t data) -> int32_t {
        const TbEventRecord& event = DialogAreaEvent();
        switch (message) {
        case kDialogAreaDrawMessage: paint(); return 1;
        case kDialogAreaClickMessage: {
            const auto* click = reinterpret_cast<const DialogAreaClick*>(data);
            if (click == nullptr)
                return 0;
            // The right button is read from the host's present key state, while the double click
            // comes from the click record.
            plugIn->Press(click->where.h, click->where.v, event.modifiers, click->doubleClick,
                          HostInputIsKeyDown(kHostKeyRightButton));
            paint();
            return 0;
        }
        case kDialogAreaMouseMovedMessage: {
            const auto* at = reinterpret_cast<const DialogAreaClick*>(data);
            // Hover updates the cursor and the canvas's status but paints nothing here; the status
            // text reaches the bar at the next draw.
            if (at != nullptr)
                plugIn->Hover(at->where.h, at->where.v, TbModifiersGet());
            return 1;
        }
        case kDialogAreaMouseLeftMessage: plugIn->Left(); return 1;
        case kDialogAreaKeyMessage: {
            // The character is the low byte of the event's message; the higher bits are masked
            // off. Only a key the canvas used causes a repaint and the answer 1.
            if (!plugIn->Key(char16_t(event.message & 0xFF), event.modifiers))
                return 0;
            paint();
            return 1;
        }
        default: return 0;
        }
    }, 0);
    return true;
}
