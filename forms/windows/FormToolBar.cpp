#include "forms/windows/FormToolBar.h"

#include "app/ProcessEvents.h"
#include "app/ProcessWindows.h"
#include "forms/entry/UserEnvironment.h"
#include "forms/lists/MenuCommands.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/windows/ToolBar.h"
#include "forms/windows/WindowKinds.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Scrap.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <cstring>

namespace {

constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

constexpr uint32_t kRefreshTicks = 6;
constexpr int16_t kDesignProcess = 1;
constexpr int16_t kButtonTop = 7, kButtonHeight = 40, kButtonWidth = 56, kButtonGap = 4, kFirstLeft = 6;
constexpr uint16_t kDark = 16384;

int32_t Command(int16_t menu, int16_t item) { return int32_t(menu) * 65536 + item; }

} // namespace

const std::vector<ToolBarFormButton>& ToolBarFormButtons()
{
    // The objects of the form "ToolBar" that draw as buttons, page by page, in the
    // form's order (resources/ToolBar.forms.txt).
    static const std::vector<ToolBarFormButton> buttons = {
        { "btnTBDV1", "New", 1, 1 },        { "btnTBDV2", "Open", 1, 2 },      { "btnTBDV3", "Print", 1, 3 },
        { "btnTBDV4", "Undo", 1, 4 },       { "btnTBDV5", "Redo", 1, 5 },      { "btnTBDV7", "Structure", 1, 7 },
        { "btnTBDV8", "Explorer", 1, 8 },   { "btnTBDV9", "Tools", 1, 9 },     { "btnTBDV10", "Compile", 1, 10 },
        { "btnTBDV11", "Settings", 1, 11 }, { "BtnTBsearch", "Find", 1, 0 },
        { "btnTBUD1", "New", 2, 1 },        { "btnTBUD2", "Open", 2, 2 },      { "btnTBUD3", "Print", 2, 3 },
        { "btnTBUD4", "Undo", 2, 4 },       { "btnTBUD5", "Redo", 2, 5 },      { "btnTBUD6", "Design", 2, 6 },
        { "btnTBUD7", "Query", 2, 7 },      { "btnTBUD8", "Show All", 2, 8 },  { "btnTBUD9", "Order", 2, 9 },
        { "btnTBUD10", "Labels", 2, 10 },   { "btnTBUD11", "Report", 2, 11 },  { "btnTBUD12", "Chart", 2, 12 },
        { "btnTBUD13", "Method", 2, 13 },
    };
    return buttons;
}

std::function<int16_t(TbWindow*)>& TheExplorerPageOfWindow()
{
    static std::function<int16_t(TbWindow*)> page = [](TbWindow*) -> int16_t { return 0; };
    return page;
}

Dial7QToolBar::Dial7QToolBar(VObject* owner) : VDial7Q(owner, kToolBarFormName)
{
    // The strip draws the form's buttons into the tool bar's own window: no second one.
    KeepFormOpen(false);
}

void Dial7QToolBar::OnPreOpen() { ClearStringArray("_TB_pup_Search"); }

void Dial7QToolBar::OnOpen()
{
    for (int n = 1; n <= 11; ++n)
        if (n != 6)
            SetLong("btnTBDV" + std::to_string(n), 0);
    for (int n = 1; n <= 13; ++n)
        SetLong("btnTBUD" + std::to_string(n), 0);
    SetText("SearchField", "");
    EnableObject("BtnTBsearchPopup", false);
}

void Dial7QToolBar::OpenToolBarForm()
{
    bounds_ = TbRect { 16, 0, int16_t(16 + 58), 5000 };
    OpenModeless();
    // The design and the user environment share process 1 here, so the page follows
    // whether the user environment runs, not "counted as running".
    Refresh(CurrentUserModeContext() != nullptr);
}

void Dial7QToolBar::CloseToolBarForm()
{
    if (IsOpen())
        End(0);
}

void Dial7QToolBar::GetNewObjectMenuPoint(TbPoint* point, bool takeRect, bool takePoint)
{
    TbRect r { 0, 0, 0, 0 };
    if (takeRect) {
        const auto& buttons = ToolBarFormButtons();
        for (size_t i = 0; i < buttons.size(); ++i)
            if (std::strcmp(buttons[i].name, "btnTBDV1") == 0)
                r = ButtonRect(i);
    }
    if (takePoint)
        *point = TbPoint { r.bottom, r.left };
    if (window_) {
        point->h = int16_t(point->h + window_->bounds.left);
        point->v = int16_t(point->v + window_->bounds.top);
    }
}

void Dial7QToolBar::KeepInStep(const char* object, int32_t command)
{
    const bool enabled = IsMenuCommandEnabled(command);
    if (IsEnabled(object) != enabled) {
        EnableObject(object, enabled);
        changed_ = true;
    }
}

void Dial7QToolBar::Refresh(bool userEnvironmentRunning)
{
    const uint32_t now = TbTicksGet();
    if (refreshed_) {
        const uint32_t since = now >= lastRefresh_ ? now - lastRefresh_ : lastRefresh_ - now;
        if (since < kRefreshTicks)
            return;
    }
    refreshed_ = true;
    lastRefresh_ = now;
    changed_ = false;
    const int16_t front = ProcessOfWindow(FrontActiveWindow());
    const bool design = front <= kDesignProcess && !userEnvironmentRunning;
    const int16_t before = page_;
    if (!userEnvironmentRunning) {
        page_ = front <= kDesignProcess ? 0 : 2;
        if (page_ == 0 && CurrentPage() != 1)
            GotoPage(1);
    } else if (front <= kDesignProcess) {
        // The design environment and the user environment share process 1 here: while
        // the user environment runs, process 1 shows the user page.
        if (CurrentPage() != 2)
            GotoPage(2);
        page_ = 1;
    }
    if (!design) {
        if (userEnvironmentRunning) {
            KeepInStep("btnTBUD4", Command(1701, 1));
            KeepInStep("btnTBUD5", Command(1701, 2));
            KeepInStep("btnTBUD9", Command(1800, 9));
            KeepInStep("btnTBUD11", Command(1801, 1));
            KeepInStep("btnTBUD10", Command(1801, 2));
            KeepInStep("btnTBUD12", Command(1801, 3));
            KeepInStep("btnTBUD13", Command(1703, 3));
        }
    } else {
        KeepInStep("btnTBDV10", Command(1600, 7));
        KeepInStep("btnTBDV4", Command(1500, 1));
        KeepInStep("btnTBDV5", Command(1500, 2));
        KeepInStep("btnTBDV3", kFilePrintCommand);
    }
    // Drawn again only when the page or a button changed.
    if ((changed_ || page_ != before) && window_)
        InvalidateWindowRect(window_, window_->port.portRect);
}

bool Dial7QToolBar::UpdateEditMenu()
{
    if (!IsOpen() || !window_ || TbWindowGetFront() != window_)
        return false;
    EnableMenuCommand(Command(1500, 4), true);
    EnableMenuCommand(Command(1500, 5), true);
    int32_t offset = 0;
    if (TbScrapGet(nullptr, 0x54455854 /* 'TEXT' */, &offset) > 0)
        EnableMenuCommand(Command(1500, 6), true);
    return true;
}

void Dial7QToolBar::Post(uint32_t code, int32_t argument, bool toDesign)
{
    PostApplicationEvent(toDesign ? kDesignProcess : int16_t(1), code, uint32_t(argument));
}

uint32_t Dial7QToolBar::DesignCodeFor(int32_t action) const
{
    switch (action) {
    case 1: {
        TbWindow* front = FrontActiveWindow();
        if (!front || front == window_)
            return 0;
        const OSType kind = WindowKindOf(front);
        if (kind == Code("EXPL")) {
            switch (TheExplorerPageOfWindow()(front)) {
            case 1: return Code("NWTA");
            case 2: return Code("NWFM");
            case 3: return Code("NWMT");
            default: return Code("NWDB");
            }
        }
        if (kind == Code("PROC"))
            return Code("NWMT");
        if (kind == Code("FORM"))
            return Code("NWFM");
        if (kind == Code("STRU"))
            return Code("NWTA");
        return Code("NWDB");
    }
    case 2: return Code("OPEN");
    case 3: return Code("PRNT");
    case 4: return Code("UNDO");
    case 5: return Code("REDO");
    case 6: return Code("USMD");
    case 7: return Code("STRC");
    case 8: return Code("EXPL");
    case 9: return Code("TOOL");
    case 10: return Code("COMP");
    case 11: return Code("PREF");
    case 101: return Code("NWDB");
    case 104: return Code("NWTA");
    case 105: return Code("NWFM");
    case 106: return Code("NWMT");
    case 601: return Code("DSMD");
    case 602: return Code("USMD");
    case 603: return Code("MCMD");
    default: return 0; // 102 opens the object library (not here yet); others post nothing
    }
}

namespace {

uint32_t UserCodeFor(int32_t action)
{
    switch (action) {
    case 1:
    case 101: return Code("NWDB");
    case 2: return Code("OPEN");
    case 3: return Code("PRNT");
    case 4: return Code("UNDO");
    case 5: return Code("REDO");
    case 6:
    case 601: return Code("DSMD");
    case 7:
    case 701: return Code("QURY");
    case 8:
    case 801: return Code("SALL");
    case 9: return Code("ORDR");
    case 10: return Code("LBLS");
    case 11: return Code("RPRT");
    case 12: return Code("CHRT");
    case 13: return Code("EXEM");
    case 103: return Code("NREC");
    case 602: return Code("USMD");
    case 603: return Code("MCMD");
    case 702: return Code("QYBE");
    case 703: return Code("QYMD");
    case 704: return Code("QYBF");
    case 802: return Code("SUBT");
    default: return 0;
    }
}

} // namespace

void Dial7QToolBar::OnObjectEvent(const std::string& object, int16_t)
{
    const bool second = secondEntry_;
    secondEntry_ = false;
    if (page_ == 0 || (page_ == -1 && CurrentPage() <= 1)) {
        if (object == "BtnTBsearch") {
            Post(Code("GBSR"), 0, true);
        } else if (!second && (object == "BtnTBSearch_key13" || object == "SearchField" || object == "_TB_pup_Search")) {
            // The recent searches and the global search text come later: the field keeps
            // its own text, and an empty one posts nothing.
            if (!GetText("SearchField").empty())
                Post(Code("SRCH"), 0, true);
        } else if (object == "BtnTBsearchPopup") {
            // its own click posts nothing
        } else {
            const int32_t action = GetLong("vActionDV");
            if (const uint32_t code = DesignCodeFor(action))
                Post(code, action == 10 ? 1 : 0, true);
        }
        SetLong("vActionDV", 0);
    } else {
        if (const uint32_t code = UserCodeFor(GetLong("vActionUD")))
            Post(code, 0, false);
    }
    SetLong("vActionUD", 0);
}

// --- drawing and clicks in the tool bar window ------------------------------------------------------

TbRect Dial7QToolBar::ButtonRect(size_t index) const
{
    const auto& buttons = ToolBarFormButtons();
    const int16_t page = page_ == 1 ? 2 : 1;
    if (index >= buttons.size() || buttons[index].page != page)
        return TbRect { 0, 0, 0, 0 };
    int16_t position = 0;
    for (size_t i = 0; i < index; ++i)
        if (buttons[i].page == page)
            ++position;
    const int16_t left = int16_t(kFirstLeft + position * (kButtonWidth + kButtonGap));
    return TbRect { kButtonTop, left, int16_t(kButtonTop + kButtonHeight), int16_t(left + kButtonWidth) };
}

void Dial7QToolBar::Draw()
{
    if (!window_)
        return;
    PortSetter keep(&window_->port);
    const TbRect all = window_->port.portRect;
    RGBSaver colours;
    UseButtonColors();
    TbRectErase(all);
    auto line = [](int16_t h1, int16_t v1, int16_t h2, int16_t v2, uint16_t grey) {
        TbForeColorSet(RGBColor { grey, grey, grey });
        TbPenSetLocation(h1, v1);
        TbLineDrawToPoint(h2, v2);
    };
    line(all.left, all.top, int16_t(all.right - 1), all.top, kDark);
    line(all.left, int16_t(all.top + 1), int16_t(all.right - 1), int16_t(all.top + 1), 0xFFFF);
    line(all.left, int16_t(all.bottom - 1), int16_t(all.right - 1), int16_t(all.bottom - 1), kDark);
    const auto& buttons = ToolBarFormButtons();
    TbTextSetFont(0);
    TbTextSetSize(10);
    for (size_t i = 0; i < buttons.size(); ++i) {
        const TbRect r = ButtonRect(i);
        if (r.right <= r.left)
            continue;
        const bool enabled = IsEnabled(buttons[i].name);
        line(r.left, int16_t(r.bottom - 1), r.left, r.top, 0xFFFF);
        line(r.left, r.top, int16_t(r.right - 1), r.top, 0xFFFF);
        line(int16_t(r.right - 1), r.top, int16_t(r.right - 1), int16_t(r.bottom - 1), kDark);
        line(int16_t(r.right - 1), int16_t(r.bottom - 1), r.left, int16_t(r.bottom - 1), kDark);
        uint8_t title[64] = {};
        title[0] = uint8_t(std::min<size_t>(std::strlen(buttons[i].title), 63));
        std::memcpy(title + 1, buttons[i].title, title[0]);
        const int16_t width = TbTextMeasurePascal(title);
        const uint16_t ink = enabled ? 0 : 0x8000;
        TbForeColorSet(RGBColor { ink, ink, ink });
        TbPenSetLocation(int16_t(r.left + (r.right - r.left - width) / 2), int16_t(r.bottom - 14));
        TbTextDrawPascal(title);
    }
    TbWindowsMarkScreenChanged();
}

bool Dial7QToolBar::Click(const TbEventRecord& event)
{
    if (!window_ || event.what != kEventMouseDown)
        return false;
    const TbPoint local { int16_t(event.where.v - window_->bounds.top), int16_t(event.where.h - window_->bounds.left) };
    const auto& buttons = ToolBarFormButtons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        const TbRect r = ButtonRect(i);
        if (r.right <= r.left || !TbPointInRect(local, r))
            continue;
        if (!IsEnabled(buttons[i].name))
            return true;
        PortSetter keep(&window_->port);
        if (!TrackInvertedRect(local, r))
            return true;
        SetLong(buttons[i].page == 1 ? "vActionDV" : "vActionUD", buttons[i].action);
        OnObjectEvent(buttons[i].name, 1);
        return true;
    }
    return true;
}
