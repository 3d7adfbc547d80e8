/*
 * Runs the tool bar as a form whose objects are drawn, hit-tested and typed into by this code,
 * inside a window supplied through SetWindow. Refresh picks the page from the front process and
 * the user environment and copies the menus' enabled states to the buttons. A click or the Return
 * key ends in OnObjectEvent, which turns an action number into a four-character code and posts it
 * to process 1, so the strip itself carries out no command. The search text lives in the form's
 * variable; the text edit record edit_ exists just while the field has the keys, and the variable
 * is rewritten after each edit so that either can be drawn or searched.
 */
#include "forms/windows/FormToolBar.h"

#include "app/DialogArrays.h"
#include "app/ProcessEvents.h"
#include "app/ProcessWindows.h"
#include "forms/entry/UserEnvironment.h"
#include "forms/lists/MenuCommands.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/services/RecentSearchServices.h"
#include "forms/windows/ToolBar.h"
#include "forms/windows/WindowDescriptions.h"
#include "forms/windows/WindowKinds.h"
#include "language/commands/SystemServices.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Scrap.h"
#include "toolbox/TextEdit.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Packs four characters with the first in the highest byte, so Code("OPEN") is 0x4F50454E on any
// machine. The array of 5 takes a literal of four characters and its end; the uint8_t casts keep
// characters above 127 from spreading their sign bit.
constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

constexpr uint32_t kRefreshTicks = 6;
constexpr int16_t kDesignProcess = 1;
constexpr uint16_t kDark = 16384;
// The pop-up of recent searches is the list engine's and the array pop-ups' menu.
constexpr int16_t kRecentSearchMenuId = 990;
constexpr const char* kSearchField = "SearchField";
constexpr const char* kSearchButton = "BtnTBSearch_key13";
constexpr const char* kSearchPopup = "_TB_pup_Search";
constexpr const char* kSearchPopupButton = "BtnTBsearchPopup";

// A menu command holds the menu in the upper 16 bits and the item in the lower: Command(1500, 4)
// is 98304004.
int32_t Command(int16_t menu, int16_t item) { return int32_t(menu) * 65536 + item; }

// The number a button's name ends with: the value its click puts into the page's
// action variable ("btnTBDV7" puts 7); 0 for a name without one.
int32_t ActionOfName(const std::string& name)
{
    // Walks back over all the digits at the end, so "btnTBDV10" gives 10 and not 0. The cast
    // matters because isdigit is undefined for negative characters.
    size_t at = name.size();
    while (at > 0 && std::isdigit(static_cast<unsigned char>(name[at - 1])))
        --at;
    return at < name.size() ? int32_t(std::strtol(name.c_str() + at, nullptr, 10)) : 0;
}

bool IsButton(uint8_t kind) { return kind == kCtlButton || kind == kCtlDefaultButton; }

// `out` must have room for 256 bytes: a length byte and up to 255 characters; longer text is cut.
void Pascal(const std::string& text, uint8_t* out)
{
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
}

// Sets the current port's font, so the caller must have made the right port current; a size of 0
// or less becomes 12, and the style's top bit is dropped.
void UseFontOf(const ProgramFormObject& o)
{
    TbTextSetFont(o.font);
    TbTextSetSize(o.size > 0 ? o.size : int16_t(12));
    TbTextSetStyle(uint8_t(o.style & 0x7F));
}

// The text of a field or pop-up inside its frame.
TbRect Inside(const TbRect& r) { return TbRect { int16_t(r.top + 2), int16_t(r.left + 3), int16_t(r.bottom - 2), int16_t(r.right - 3) }; }

} // namespace

// Gives back a reference, so the explorer's code can put its own function here. Until then each
// window is on page 0, for which DesignCodeFor falls to its default.
std::function<int16_t(TbWindow*)>& TheExplorerPageOfWindow()
{
    static std::function<int16_t(TbWindow*)> page = [](TbWindow*) -> int16_t { return 0; };
    return page;
}

Dial7QToolBar::Dial7QToolBar(VObject* owner) : VDial7Q(owner, kToolBarFormName)
{
    // The strip draws the form's objects into the tool bar's own window: no second one.
    KeepFormOpen(false);
}

// Goes through SetWindow so that a search field still holding the keys has its record freed,
// without drawing.
Dial7QToolBar::~Dial7QToolBar() { SetWindow(nullptr); }

void Dial7QToolBar::OnPreOpen() { ClearStringArray(kSearchPopup); }

void Dial7QToolBar::OnOpen()
{
    for (int n = 1; n <= 11; ++n)
        if (n != 6)
            SetLong("btnTBDV" + std::to_string(n), 0);
    for (int n = 1; n <= 13; ++n)
        SetLong("btnTBUD" + std::to_string(n), 0);
    SetText(kSearchField, "");
    // Dimmed until Refresh finds at least one recent search.
    EnableObject(kSearchPopupButton, false);
}

// Reads the form's objects into objects_ before the first Refresh, since drawing, hit testing and
// Find work from that list.
void Dial7QToolBar::OpenToolBarForm()
{
    ProgramForm form;
    ReadProgramForm(FormName(), &form);
    objects_ = std::move(form.objects);
    OpenModeless();
    // The design and the user environment share process 1 here, so the page follows
    // whether the user environment runs, not "counted as running".
    Refresh(CurrentUserModeContext() != nullptr);
}

void Dial7QToolBar::CloseToolBarForm()
{
    // Closing: the field's keys go without a redraw or a word to the menus, which may
    // be going too.
    if (edit_) {
        TbTextEdit* edit = edit_;
        edit_ = nullptr;
        TbTextEditFree(edit);
    }
    // Tested so that closing a bar already closed, or never opened, does nothing.
    if (IsOpen())
        End(0);
}

// Passing the present window again leaves the field and its keys alone; a different one, or null,
// ends the editing.
void Dial7QToolBar::SetWindow(TbWindow* window)
{
    // The window it leaves may be gone already: the field's record goes undrawn.
    if (window != window_ && edit_) {
        TbTextEdit* edit = edit_;
        edit_ = nullptr;
        TbTextEditFree(edit);
    }
    window_ = window;
}

// Leaves a screen position in `point`. With takePoint it starts from the lower left corner of the
// button; without it the caller's own point, in window coordinates, is shifted. A button with
// bottom 30 and left 10 in a window at top 40, left 100 gives v 70, h 110.
void Dial7QToolBar::GetNewObjectMenuPoint(TbPoint* point, bool takeRect, bool takePoint)
{
    TbRect r { 0, 0, 0, 0 };
    if (takeRect) {
        // The form has no object of that name: its New button stands for it.
        r = ObjectRect("BtnTBnewObject");
        if (TbRectIsEmpty(r))
            r = ObjectRect("btnTBDV1");
    }
    if (takePoint)
        *point = TbPoint { r.bottom, r.left };
    if (window_) {
        point->h = int16_t(point->h + window_->bounds.left);
        point->v = int16_t(point->v + window_->bounds.top);
    }
}

// Touches the button just when its state differs from the menu command's, and notes it in
// changed_, so that Refresh does not redraw a bar that looks the same.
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
        // The distance is taken in either direction, so a tick counter that starts over gives a
        // large difference and not a wrong small or negative one. Calls less than 6 ticks after
        // the last refresh do nothing.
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
        // page_ is 0 for the design environment, 1 for the user environment and 2 when another
        // process is in front without the user environment; in that last case the form stays on
        // the page it has.
        page_ = front <= kDesignProcess ? 0 : 2;
        if (page_ == 0 && CurrentPage() != 1)
            GotoPage(1);
    } else if (front <= kDesignProcess) {
        // The design environment and the user environment share process 1 here: while
        // the user environment runs, process 1 shows the user page.
        if (CurrentPage() != 2)
            GotoPage(2);
        // When the user environment runs but another process is in front, neither branch applies
        // and page_ keeps its value.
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
        // From here the design page's buttons follow their menu commands; nothing here touches the
        // user page's buttons.
        KeepInStep("btnTBDV10", Command(1600, 7));
        KeepInStep("btnTBDV4", Command(1500, 1));
        KeepInStep("btnTBDV5", Command(1500, 2));
        KeepInStep("btnTBDV3", kFilePrintCommand);
        // The pop-up of recent searches: enabled once there are some, refilled only
        // when the list changed.
        RecentSearchServices& searches = TheRecentSearchServices();
        const std::vector<std::string> recent = searches.List();
        if (IsEnabled(kSearchPopupButton) != !recent.empty()) {
            EnableObject(kSearchPopupButton, !recent.empty());
            changed_ = true;
        }
        // The flag is cleared just after the items are copied. As this runs for the design page
        // alone, a change made while another page shows waits until the design page is refreshed.
        if (searches.Changed()) {
            SetText(std::string(kSearchPopup) + ".items", JoinDialogArray(recent));
            searches.ClearChanged();
        }
    }
    // The search field keeps the keys only while its page shows.
    if (edit_ && !Find(kSearchField))
        LoseKeys();
    // Drawn again only when the page or a button changed.
    if ((changed_ || page_ != before) && window_)
        InvalidateWindowRect(window_, window_->port.portRect);
}

bool Dial7QToolBar::UpdateEditMenu()
{
    // The strip in front, or its search field holding the keys (the strip floats and
    // is seldom the front window).
    if (!IsOpen() || !window_ || (TbWindowGetFront() != window_ && !edit_))
        return false;
    // Items 4 and 5, cut and copy, are enabled whenever the strip answers for the Edit menu;
    // EditCommand serves the same items 4 to 6.
    EnableMenuCommand(Command(1500, 4), true);
    EnableMenuCommand(Command(1500, 5), true);
    int32_t offset = 0;
    // Without a destination the call just reports the size of the text on the clipboard; paste is
    // enabled when that is above 0.
    if (TbScrapGet(nullptr, 0x54455854 /* 'TEXT' */, &offset) > 0)
        EnableMenuCommand(Command(1500, 6), true);
    return true;
}

void Dial7QToolBar::Post(uint32_t code, int32_t argument, bool toDesign)
{
    PostApplicationEvent(toDesign ? kDesignProcess : int16_t(1), code, uint32_t(argument));
}

// Turns a design action into the code to post, 0 for nothing. Numbers up to 11 match the endings
// of button names; action 1 makes whatever suits the front window, while 101 and 104 to 106 name
// the new object directly.
uint32_t Dial7QToolBar::DesignCodeFor(int32_t action) const
{
    switch (action) {
    case 1: {
        TbWindow* front = FrontActiveWindow();
        // Without a window in front, or with the strip itself there, nothing tells what kind of
        // object to make, so nothing is posted.
        if (!front || front == window_)
            return 0;
        const OSType kind = WindowKindOf(front);
        if (kind == Code("EXPL")) {
            // In the explorer the page shown decides: page 1 gives NWTA, 2 gives NWFM, 3 gives
            // NWMT, and any other NWDB.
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

// The same number can mean something else than on the design page: 7 is QURY here and STRC there,
// and 6 is DSMD here and USMD there. The two tables must therefore not be merged.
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

// The one place where clicks, Return and the pop-up's choice become posted events. The caller sets
// the page's action variable beforehand; it is put back to 0 at the end, so an object without an
// action does not repeat the previous one.
void Dial7QToolBar::OnObjectEvent(const std::string& object, int16_t)
{
    // Read and cleared at once, so the mark set by PopUpRecentSearches covers that single event
    // and a later search works again.
    const bool second = secondEntry_;
    secondEntry_ = false;
    // A page_ of -1 says nothing about the environment, so the form's own page decides then.
    if (page_ == 0 || (page_ == -1 && CurrentPage() <= 1)) {
        if (object == "BtnTBsearch") {
            Post(Code("GBSR"), 0, true);
        } else if (!second && (object == kSearchButton || object == kSearchField || object == kSearchPopup)) {
            // The text searched for becomes a recent search and the global search text;
            // an empty field posts nothing.
            const std::string text = GetText(kSearchField);
            if (!text.empty()) {
                // The posted event carries no text, so the text is stored before SRCH is posted.
                TheRecentSearchServices().Add(text);
                Post(Code("SRCH"), 0, true);
            }
        } else if (object == kSearchPopupButton) {
            // its own click posts nothing
        } else {
            const int32_t action = GetLong("vActionDV");
            // Action 10 is posted with argument 1, the other design actions with 0.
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

// --- drawing, clicks and keys in the tool bar window ------------------------------------------------

const ProgramFormObject* Dial7QToolBar::Find(const std::string& name) const
{
    for (const ProgramFormObject& o : objects_)
        if (o.name == name && OnShownPage(o))
            return &o;
    return nullptr;
}

// Objects of page 0 belong to every page.
bool Dial7QToolBar::OnShownPage(const ProgramFormObject& object) const
{
    return object.page == 0 || object.page == CurrentPage();
}

TbRect Dial7QToolBar::ObjectRect(const std::string& name) const
{
    const ProgramFormObject* o = Find(name);
    return o ? o->rect : TbRect { 0, 0, 0, 0 };
}

// Draws into the current port, so callers set it first. Buttons, fields and pop-up lists are
// drawn, other kinds skipped; the colours changed here are restored on return.
void Dial7QToolBar::DrawObject(const ProgramFormObject& o, bool pressed)
{
    RGBSaver colours;
    UseFontOf(o);
    const bool enabled = IsEnabled(o.name);
    if (IsButton(o.kind)) {
        IObjDrawRequest io;
        io.kind = kIObjButton;
        io.SetRect(o.rect);
        uint8_t title[256] = {};
        Pascal(o.title, title);
        io.SetTitle(title);
        if (!enabled)
            io.stateBits &= ~kIObjStateEnabled;
        if (pressed)
            io.stateBits |= kIObjStatePushed;
        DrawIObj(io);
        return;
    }
    if (o.kind != kCtlEnterable && o.kind != kCtlPopupList)
        return;
    // A field or a pop-up: its box, its frame, then its text (a pop-up's: the chosen
    // element's).
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRectErase(o.rect);
    // A pop-up list gets a frame of style 1 even when the form gives it none; a field without a
    // frame stays without.
    if (o.frame != 0 || o.kind == kCtlPopupList) {
        IObjDrawRequest io;
        io.kind = kIObjFrame;
        io.SetRect(o.rect);
        io.style = int32_t(o.frame != 0 ? o.frame : 1);
        DrawIObj(io);
    }
    if (o.kind == kCtlEnterable && edit_ && o.name == kSearchField) {
        // The record draws into the port it holds, so it is lent the current one and given its own
        // back afterwards.
        TbPort* own = edit_->port;
        edit_->port = TbPortCurrent();
        TbTextEditDraw(edit_);
        edit_->port = own;
        return;
    }
    std::string text = GetText(o.name);
    if (o.kind == kCtlPopupList) {
        const std::vector<std::string> items = SplitDialogArray(GetText(o.name + ".items"));
        const int32_t chosen = GetLong(o.name);
        // The chosen element counts from 1; 0 or a number past the items, as after the list became
        // shorter, shows an empty box.
        text = chosen >= 1 && size_t(chosen) <= items.size() ? items[size_t(chosen - 1)] : std::string();
    }
    if (text.empty())
        return;
    uint8_t line[256] = {};
    Pascal(text, line);
    const TbRect inside = Inside(o.rect);
    // The old clip is saved and put back, so a long text is cut at the box's inner edge without
    // narrowing what is drawn next.
    TbRgnHandle clip = TbRegionNew();
    TbClipGetRegion(clip);
    TbClipSetRect(inside);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const uint16_t ink = enabled ? 0 : 0x8000;
    TbForeColorSet(RGBColor { ink, ink, ink });
    // The pen sits on the baseline, hence the font's ascent below the inner top edge.
    TbPenSetLocation(inside.left, int16_t(inside.top + info.ascent));
    TbTextDrawPascal(line);
    TbClipSetRegion(clip);
    TbRegionDispose(clip);
}

// Paints the whole strip afresh: background, a dark line over a white one at the top, a dark line
// at the bottom, then the objects.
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
    // The shown page's objects in the form's order, later ones over earlier ones.
    for (const ProgramFormObject& o : objects_)
        if (OnShownPage(o) && IsShown(o.name))
            DrawObject(o, false);
    TbWindowsMarkScreenChanged();
}

// Redraws the field alone after a key or a change of text, sparing the rest of the strip; does
// nothing when the shown page has no search field.
void Dial7QToolBar::DrawSearchField()
{
    const ProgramFormObject* field = Find(kSearchField);
    if (!window_ || !field)
        return;
    PortSetter keep(&window_->port);
    DrawObject(*field, false);
    TbWindowsMarkScreenChanged();
}

// Gives the field the keys at the clicked place. The record is made on the first click and filled
// from the form's variable; later clicks move the caret or, with `extend`, stretch the selection.
// The window must be set.
void Dial7QToolBar::TakeKeys(const ProgramFormObject& field, TbPoint local, bool extend)
{
    PortSetter keep(&window_->port);
    UseFontOf(field);
    if (!edit_) {
        // A new record has no earlier selection to extend, so a first click with Shift acts as a
        // plain one.
        extend = false;
        const TbRect inside = Inside(field.rect);
        edit_ = TbTextEditCreateStyled(inside, inside);
        if (!edit_)
            return;
        const std::string text = GetText(kSearchField);
        TbTextEditReplaceText(edit_, text.data(), int32_t(text.size()));
    }
    TbTextEditFocusOn(edit_);
    TbTextEditMouseDown(edit_, local, extend);
    DrawSearchField();
    // The Edit menu depends on edit_ (see UpdateEditMenu), so the menus are refreshed here and
    // again in LoseKeys.
    UpdateMenuItemStates();
}

void Dial7QToolBar::LoseKeys()
{
    if (!edit_)
        return;
    TbTextEdit* edit = edit_;
    // Cleared before the record is freed and the field redrawn, so that DrawObject takes the text
    // from the variable and not from the freed record. The text typed so far is kept there.
    edit_ = nullptr;
    TbTextEditFree(edit);
    DrawSearchField();
    UpdateMenuItemStates();
}

// Choosing a recent search just fills the field; the search itself still takes Return or the
// search button.
void Dial7QToolBar::PopUpRecentSearches(const ProgramFormObject& button)
{
    const std::vector<std::string> items = SplitDialogArray(GetText(std::string(kSearchPopup) + ".items"));
    if (items.empty() || !window_)
        return;
    TbMenu* menu = TbMenuNew(kRecentSearchMenuId, nullptr);
    if (!menu)
        return;
    // Each text set after a placeholder, so that no character of it is a menu command.
    static const uint8_t kPlaceholder[] = { 1, 'x' };
    for (const std::string& item : items) {
        TbMenuAppend(menu, kPlaceholder);
        uint8_t text[256] = {};
        Pascal(item, text);
        TbMenuItemSetText(menu, TbMenuItemCount(menu), text);
    }
    const int32_t current = GetLong(kSearchPopup);
    // The menu opens below the button; the button's place in the window is shifted by the window's
    // corner to get screen coordinates.
    const int32_t choice = TbMenuPopUpTrack(menu, int16_t(window_->bounds.top + button.rect.bottom),
                                            int16_t(window_->bounds.left + button.rect.left), int16_t(current));
    TbMenuDispose(menu);
    // The lower 16 bits hold the item, counted from 1; a choice of 0 means the menu was left
    // without one.
    const int16_t item = int16_t(choice & 0xFFFF);
    if (choice == 0 || item < 1 || size_t(item) > items.size())
        return;
    SetLong(kSearchPopup, item);
    SetText(kSearchField, items[size_t(item - 1)]);
    // When the field is being edited its record must get the new text too, or the next key would
    // write the old text back over the variable.
    if (edit_)
        TbTextEditReplaceText(edit_, items[size_t(item - 1)].data(), int32_t(items[size_t(item - 1)].size()));
    DrawSearchField();
    // The pop-up's own event: through the form's routing, which searches nothing.
    SetSecondEntry(true);
    OnObjectEvent(kSearchPopup, 1);
}

// True means the click was used up. A mouse-down with a window set gives true even on the
// background or a dimmed button, so callers must pass only clicks that fell in the strip.
bool Dial7QToolBar::Click(const TbEventRecord& event)
{
    if (!window_ || event.what != kEventMouseDown)
        return false;
    const TbPoint local { int16_t(event.where.v - window_->bounds.top), int16_t(event.where.h - window_->bounds.left) };
    // The object under the point: the last of the page's objects drawn there.
    const ProgramFormObject* hit = nullptr;
    // The loop runs to the end and keeps the last match, as Draw paints later objects over earlier
    // ones: the object seen on top gets the click.
    for (const ProgramFormObject& o : objects_)
        if (OnShownPage(o) && IsShown(o.name) && TbPointInRect(local, o.rect) &&
            (IsButton(o.kind) || o.kind == kCtlEnterable))
            hit = &o;
    // A click anywhere but in the search field ends its editing, also one on the search button;
    // the text is in the variable by then, so the search finds it.
    if (!hit || hit->name != kSearchField)
        LoseKeys();
    if (!hit || !IsEnabled(hit->name))
        return true;
    if (hit->kind == kCtlEnterable) {
        if (hit->name == kSearchField)
            TakeKeys(*hit, local, (event.modifiers & kModifierShift) != 0);
        return true;
    }
    PortSetter keep(&window_->port);
    if (!TrackInvertedRect(local, hit->rect))
        return true;
    if (hit->name == kSearchPopupButton) {
        PopUpRecentSearches(*hit);
        return true;
    }
    // The button's page picks the variable and its name the number: "btnTBDV7" on the design page
    // puts 7 into "vActionDV". The search button's name gives 13 as well, but OnObjectEvent knows
    // that object by name before it looks at the number.
    SetLong(hit->page == 2 ? "vActionUD" : "vActionDV", ActionOfName(hit->name));
    OnObjectEvent(hit->name, 1);
    return true;
}

// Takes keys just while the search field is being edited. Keys with Command are refused so that
// they can still reach the menus.
bool Dial7QToolBar::Key(const TbEventRecord& event)
{
    if (!edit_ || !window_ || (event.what != kEventKeyDown && event.what != kEventAutoKey) ||
        (event.modifiers & kModifierCommand))
        return false;
    const uint8_t character = uint8_t(event.message & 0xFF);
    PortSetter keep(&window_->port);
    if (const ProgramFormObject* field = Find(kSearchField))
        UseFontOf(*field);
    const int32_t start = edit_->selStart, end = edit_->selEnd, length = TbTextEditLength(edit_);
    switch (character) {
    case kKeyReturn:
    case kKeyEnter:
        // The object named after key 13 runs the search.
        OnObjectEvent(kSearchButton, 1);
        return true;
    case kKeyEscape:
    // Leaves the field without searching; the text stays in it.
    case kKeyTab:
        LoseKeys();
        return true;
    // A caret steps one character back but not below 0; a selection collapses to its start. With 2
    // to 5 selected the caret goes to 2, and with the next case's key to 5.
    case 28: TbTextEditSelectRange(edit_, start == end ? std::max(start - 1, 0) : start, start == end ? std::max(start - 1, 0) : start); break;
    case 29: TbTextEditSelectRange(edit_, start == end ? std::min(end + 1, length) : end, start == end ? std::min(end + 1, length) : end); break;
    case 30:
    case 1: TbTextEditSelectRange(edit_, 0, 0); break;
    case 31:
    case 4: TbTextEditSelectRange(edit_, length, length); break;
    default:
        // The field holds what the dialog's texts hold (255 characters).
        if (character != 8 && start == end && length >= 255)
            break;
        TbTextEditTypeChar(edit_, character);
        break;
    }
    // The record's text is taken with its length, and the variable is brought up to date before
    // the redraw, so a search or LoseKeys right after this key sees it.
    SetText(kSearchField, std::string(*edit_->text, size_t(TbTextEditLength(edit_))));
    DrawSearchField();
    return true;
}

// Cut, copy and paste (items 4 to 6) for the search field; false leaves the command to others when
// the field is not being edited.
bool Dial7QToolBar::EditCommand(int16_t item)
{
    if (!edit_ || !window_ || item < 4 || item > 6)
        return false;
    PortSetter keep(&window_->port);
    if (const ProgramFormObject* field = Find(kSearchField))
        UseFontOf(*field);
    if (item == 4)
        TbTextEditCutToClipboard(edit_);
    else if (item == 5)
        TbTextEditCopyToClipboard(edit_);
    else {
        // The field holds what the dialog's texts hold.
        int32_t offset = 0;
        const int32_t pasted = TbScrapGet(nullptr, 0x54455854 /* 'TEXT' */, &offset);
        // The selection is replaced by the paste, so it does not count. With 250 characters and 10
        // of them selected, 15 more fit (240 + 15 = 255), while 16 are refused as a whole and the
        // text stays as it was.
        const int32_t kept = TbTextEditLength(edit_) - (edit_->selEnd - edit_->selStart);
        if (pasted <= 0 || kept + pasted > 255)
            return true;
        TbTextEditPaste(edit_);
    }
    SetText(kSearchField, std::string(*edit_->text, size_t(TbTextEditLength(edit_))));
    DrawSearchField();
    return true;
}

// To be called regularly while the program waits, so the caret blinks; the screen is marked
// changed just when the caret went on or off, not on each call.
void Dial7QToolBar::Idle()
{
    if (!edit_ || !window_)
        return;
    PortSetter keep(&window_->port);
    const bool shown = TbTextEditCaretShown(edit_);
    TbTextEditBlinkCaret(edit_);
    if (TbTextEditCaretShown(edit_) != shown)
        TbWindowsMarkScreenChanged();
}
