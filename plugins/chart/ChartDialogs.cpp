/*
 * Runs the chart's modal dialogs on host forms, together with the alert, error text and pop-up
 * menu helpers around them. A dialog opens a host context with Begin, presets variables in it,
 * opens the form, lets Run step the host's loop while a reaction answers clicks and entries, and
 * reads the answers back before Close gives the context up. The dialogs that change a chart begin
 * from the single selected one, gather the answers in a choice structure and pass it to
 * ChartApplyObjectChange, which stores it, recomputes the chart and redraws. Preview areas are
 * plain host callbacks, so what they draw from is reached through a file-wide pointer that the
 * dialog sets before opening and puts back afterwards. A cancelled form leaves the chart and the
 * document's settings as they were.
 */
#include "plugins/chart/ChartDialogs.h"

#include "plugins/chart/Chart3D.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEditing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ChartUtilities.h"
#include "plugins/chart/XYChart.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Events.h"
#include "toolbox/Fixed.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int16_t kMenuBarHeight = 12;
constexpr int16_t kChartMessages = 14510;
// The same number as kChartMessages; here single characters are taken from it through
// ChartListChar, and ChartPopUpBoxText uses character 2 as its ellipsis.
constexpr int16_t kFormatChars = 14510;
constexpr int16_t kNoItemText = 11;
constexpr int16_t kFormatListHeader = 16;
constexpr int16_t kTriangleIcon = 14515;
// ChartTrackPopUp starts here when it looks for an unused menu id, and counts up.
constexpr int16_t kFirstPopUpMenuId = 80;
// Every chart form accepts with this button (and cancels with "vCancel").
constexpr const char* kAcceptButton = "vOK";

// Copies the length byte and the text, so the target needs from[0] + 1 bytes, 256 for the longest
// string.
void CopyPString(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, size_t(from[0]) + 1); }

// Appends to a Pascal string in a 256-byte buffer. The length byte cannot pass 255, so digits that
// do not fit are cut: with 253 characters present, -1234 adds just "-1".
void AppendDecimal(uint8_t* text, int32_t value)
{
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", int(value));
    const int room = std::min(n, 255 - text[0]);
    std::memcpy(text + 1 + text[0], digits, size_t(room));
    text[0] = uint8_t(text[0] + room);
}

// The lengths are compared first, so memcmp looks at exactly the characters both strings have.
bool SamePString(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0; }

} // namespace

// --- Placement, alerts and error texts ---

void ChartPlaceRect(const TbRect* device, TbRect* rect)
{
    // The screen is the given device, else the bounds kept in the chart globals, else the
    // environment's main screen, else 768 by 1024. The rectangle keeps its size and is centred
    // across, with a third of the spare height above it. Without a device, a box 300 wide and 200
    // high on the fallback screen gets left (1024 - 300) / 2 = 362 and top 12 + (756 - 200) / 3 =
    // 197.
    TbRect screen {};
    if (device != nullptr) {
        screen = *device;
    } else if (ChartGlobals* g = TheChartGlobals(); g != nullptr && !TbRectIsEmpty(g->screenBounds)) {
        screen = g->screenBounds;
    } else if (TheChartEnvironment().MainScreen != nullptr) {
        TheChartEnvironment().MainScreen(&screen);
    } else {
        screen = TbRect { 0, 0, 768, 1024 };
    }
    // The menu bar strip comes off just when the caller named no device; a given device rectangle
    // is used whole.
    if (device == nullptr)
        screen.top = int16_t(screen.top + kMenuBarHeight);
    const int16_t width = int16_t(rect->right - rect->left), height = int16_t(rect->bottom - rect->top);
    const int16_t left = int16_t(screen.left + (screen.right - screen.left - width) / 2);
    // At least one pixel stays above the box. Without the lower bound a box taller than the screen
    // would get a negative offset and lose its top edge.
    const int16_t top = int16_t(screen.top + std::max(1, (screen.bottom - screen.top - height) / 3));
    *rect = TbRect { top, left, int16_t(top + height), int16_t(left + width) };
}

// Answers 1 solely when a question was confirmed; a refused question and the other alert kinds
// give 2, so callers compare with 1. The current port is put back afterwards, because the caller
// may be in the middle of drawing when the host shows its own window.
int16_t ChartAlert(ChartDocument*, int16_t kind, const uint8_t* text)
{
    TbPort* port = nullptr;
    TbPortGetCurrent(&port);
    int16_t answer = 2;
    if (kind == kChartAlertQuestion)
        answer = ChartHostConfirm(text) ? 1 : 2;
    else
        ChartHostAlert(text);
    TbPortSetCurrent(port);
    return answer;
}

int16_t ChartAlertString(ChartDocument* doc, int16_t kind, int16_t item)
{
    // Zeroed, so the text counts as an empty Pascal string until the list fills it.
    uint8_t text[256] = {};
    TbStringListGetItem(text, kChartMessages, item);
    return ChartAlert(doc, kind, text);
}

// Finds the string list and item for an error code. Codes 1 to 66 are their own item number in the
// command list. File errors go through the table, so -43 gives item 8. Another code, such as -999,
// gives item 1 of the file list and asks the caller to append the number.
void ChartErrorTextItem(int16_t code, int16_t* list, int16_t* item, bool* appendCode)
{
    static const int16_t fileErrors[][2] = { { -108, 20 }, { -102, 21 }, { -61, 17 }, { -59, 10 }, { -57, 12 },
        { -54, 13 }, { -49, 19 }, { -48, 5 }, { -47, 16 }, { -46, 15 }, { -45, 7 }, { -44, 18 }, { -43, 8 },
        { -42, 14 }, { -39, 6 }, { -38, 9 }, { -37, 2 }, { -36, 11 }, { -34, 4 }, { -33, 3 } };
    *appendCode = false;
    if (code >= 1 && code <= 66) {
        *list = kChartCommandErrorTexts;
        *item = code;
        return;
    }
    *list = kChartFileErrorTexts;
    for (const auto& e : fileErrors)
        if (e[0] == code) {
            *item = e[1];
            return;
        }
    *item = 1;
    *appendCode = true;
}

// Needs a 256-byte buffer. For a code without a text of its own the number follows item 1
// directly, with no space added here, so the separator has to be part of the stored string.
void ChartErrorAlertText(int16_t code, uint8_t* text)
{
    int16_t list = 0, item = 0;
    bool append = false;
    ChartErrorTextItem(code, &list, &item, &append);
    text[0] = 0;
    TbStringListGetItem(text, list, item);
    if (append)
        AppendDecimal(text, code);
}

void ChartErrorAlert(ChartDocument* doc, int16_t code)
{
    uint8_t text[256] = {};
    ChartErrorAlertText(code, text);
    ChartAlert(doc, kChartAlertNote, text);
}

// --- Pop-up menu controls ---

Handle ChartNewPopUp(TbMenu* menu, int16_t item, const TbRect& rect, int16_t leftMargin, bool noTitle, bool fixed)
{
    // Builds the control in a relocatable block that the caller owns and gives back with
    // ChartDisposePopUp. The title takes leftMargin pixels at the left and the box the rest. Box
    // and title end one pixel short of the rectangle at the bottom, and the box also at the right,
    // which leaves room for the shadow ChartDrawPopUp adds. The menu is only pointed to: disposing
    // of the control leaves it alone, so it has to outlive the control.
    Handle h = TbHandleNewZeroed(int32_t(sizeof(ChartPopUp)));
    if (h == nullptr)
        return nullptr;
    // Constructed in place so that the member defaults apply. ChartDisposePopUp frees the block
    // without running a destructor, so ChartPopUp must not gain a member that needs one.
    auto* c = new (*h) ChartPopUp;
    c->menu = menu;
    c->item = item;
    c->rect = rect;
    c->hasTitle = noTitle ? 0 : 1;
    c->titleWidth = noTitle ? 0 : leftMargin;
    c->titleRect = TbRect { rect.top, rect.left, int16_t(rect.bottom - 1), int16_t(rect.left + c->titleWidth) };
    c->box = TbRect { rect.top, int16_t(rect.left + c->titleWidth), int16_t(rect.bottom - 1), int16_t(rect.right - 1) };
    if (!fixed && menu != nullptr) {
        // A box as wide as the menu's widest item, within the rectangle.
        int16_t widest = 0;
        for (int16_t i = 1; i <= TbMenuItemCount(menu); ++i) {
            uint8_t t[256] = {};
            TbMenuItemGetText(menu, i, t);
            widest = std::max(widest, TbTextMeasurePascal(t));
        }
        // The 24 extra pixels are what ChartDrawPopUp takes away again: 18 for the triangle's
        // column and 6 for the text margins. With box.left 100 and a widest item of 80 the box
        // ends at 204, the triangle starts at 186, and the room for text is 186 - 100 - 6 = 80, so
        // that item just fits without being shortened.
        c->box.right = std::min<int16_t>(c->box.right, int16_t(c->box.left + widest + 24));
    }
    // 12 wide and 6 high, 6 pixels from the right edge and centred in the height: a box from 10 to
    // 28 has it from 16 to 22.
    c->triangle = TbRect { int16_t(c->box.top + (c->box.bottom - c->box.top - 6) / 2), int16_t(c->box.right - 18),
        int16_t(c->box.top + (c->box.bottom - c->box.top - 6) / 2 + 6), int16_t(c->box.right - 6) };
    return h;
}

// Gives null both for a missing handle and for one whose block is gone. The pointer leads into the
// block and holds only as long as the block stays where it is, so fetch it anew rather than keep
// it.
ChartPopUp* ChartPopUpOf(Handle control)
{
    return control != nullptr && *control != nullptr ? reinterpret_cast<ChartPopUp*>(*control) : nullptr;
}

void ChartDisposePopUp(Handle control)
{
    if (control != nullptr)
        TbHandleDispose(control);
}

// Writes what the box shows into a 256-byte buffer: the chosen item's text, or the standing text
// for no item when there is no menu, the number is out of range or the item is empty. A text wider
// than `width` is shortened.
void ChartPopUpBoxText(const ChartPopUp& control, int16_t width, uint8_t* text)
{
    text[0] = 0;
    if (control.menu != nullptr && control.item >= 1 && control.item <= TbMenuItemCount(control.menu))
        TbMenuItemGetText(control.menu, control.item, text);
    if (text[0] == 0)
        TbStringListGetItem(text, kChartDialogMessages, kNoItemText);
    if (TbTextMeasurePascal(text) <= width)
        return;
    const uint8_t ellipsis = uint8_t(ChartListChar(kFormatChars, 2));
    // Drops one character at a time from the end and measures what is left with the ellipsis
    // added: "Column" is tried as "Colum" plus the ellipsis, then "Colu" plus it, and so on. When
    // nothing but the ellipsis is left it is taken even if it is too wide, which ends the loop.
    while (text[0] > 0) {
        --text[0];
        uint8_t shortened[257];
        CopyPString(shortened, text);
        shortened[++shortened[0]] = ellipsis;
        if (TbTextMeasurePascal(shortened) <= width || text[0] == 0) {
            CopyPString(text, shortened);
            return;
        }
    }
}

void ChartDrawPopUp(Handle control)
{
    ChartPopUp* c = ChartPopUpOf(control);
    if (c == nullptr)
        return;
    TbRect box = c->box;
    // One pixel more than the box to the right and below, since the shadow lies outside the frame
    // and would otherwise stay from the previous drawing.
    TbRectErase(TbRect { box.top, box.left, int16_t(box.bottom + 1), int16_t(box.right + 1) });
    TbRectFrame(box);
    // The one-pixel shadow on the right and at the bottom.
    TbPenSetLocation(int16_t(box.left + 2), box.bottom);
    TbLineDrawToPoint(box.right, box.bottom);
    TbLineDrawToPoint(box.right, int16_t(box.top + 2));
    if (c->hasTitle && c->menu != nullptr) {
        TbPenSetLocation(c->titleRect.left, int16_t(c->titleRect.bottom - 4));
        // The menu's title is a plain run of bytes without a length byte, so it is drawn by count
        // and not as a Pascal string.
        const auto* title = reinterpret_cast<const uint8_t*>(c->menu->title.data());
        TbTextDrawBytes(title, 0, int16_t(c->menu->title.size()));
    }
    uint8_t text[256];
    const int16_t room = int16_t(c->triangle.left - box.left - 6);
    ChartPopUpBoxText(*c, room, text);
    TbPenSetLocation(int16_t(box.left + 4), int16_t(box.bottom - 4));
    TbTextDrawPascal(text);
    // The triangle: the small icon when it is there, else drawn.
    if (Handle icon = TbResourceGet(MakeOSType('S', 'I', 'C', 'N'), kTriangleIcon); icon == nullptr) {
        const TbRect& t = c->triangle;
        // Each row starts one pixel further in and ends one pixel earlier, so a 12-pixel triangle
        // narrows to 2 pixels in its sixth row.
        for (int16_t row = 0; row < 6; ++row) {
            TbPenSetLocation(int16_t(t.left + row), int16_t(t.top + row));
            TbLineDrawToPoint(int16_t(t.right - 1 - row), int16_t(t.top + row));
        }
    }
    if (c->dimmed) {
        // Dimmed: every other pixel of the control greyed out.
        static const TbPattern grey { { 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55 } };
        TbPenSetPattern(grey);
        TbPenSetMode(kTbPatBic);
        TbRectPaint(c->rect);
        // Without the reset the grey pattern and its mode would carry over into whatever is drawn
        // next in this port.
        TbPenReset();
    }
}

// Lets the user choose from the menu and returns the item the control then holds. A dimmed or
// disabled control, or one without a menu, is not tracked and answers its present item; no control
// answers 0. The caller learns of a change by comparing with the item before, as a dismissed menu
// returns the old one.
int16_t ChartTrackPopUp(Handle control)
{
    ChartPopUp* c = ChartPopUpOf(control);
    if (c == nullptr || c->menu == nullptr || c->dimmed || !c->enabled)
        return c != nullptr ? c->item : 0;
    TbMenu* menu = c->menu;
    const int16_t ownId = menu->id;
    // The menu has to be in the menu list while it is tracked. It counts as present only when its
    // id leads to this very menu; if the id is free or belongs to another menu, this one goes in
    // under a spare id. With 80 and 81 taken it becomes 82.
    const bool inserted = TbMenuFindById(ownId) != menu;
    if (inserted) {
        int16_t id = kFirstPopUpMenuId;
        while (TbMenuFindById(id) != nullptr)
            ++id;
        menu->id = id;
        TbMenuInsert(menu, -1);
    }
    if (c->item > 0)
        TbMenuItemCheck(menu, c->item, true);
    TbPoint at { int16_t(c->box.top + 1), int16_t(c->box.left + 1) };
    TbPortLocalToGlobal(&at);
    const int32_t chosen = TbMenuPopUpTrack(menu, at.v, at.h, c->item);
    // c->item still holds the old item here, so the mark comes off the line that got it. Taking
    // over the new item first would leave the old line checked.
    if (c->item > 0)
        TbMenuItemCheck(menu, c->item, false);
    if (inserted) {
        // Removal goes by the spare id, so it has to come before the menu's own id is put back;
        // the other way round, a different menu with that id could be removed.
        TbMenuRemove(menu->id);
        menu->id = ownId;
    }
    // The item is in the low half of the answer: 0x00500003 means item 3 of menu 80. An answer of
    // 0 is no choice and keeps the item.
    const int16_t item = int16_t(chosen & 0xFFFF);
    if (chosen != 0 && item > 0)
        c->item = item;
    return c->item;
}

// --- Dialogs on host forms ---

ChartFormDialog::ChartFormDialog() { TbPortGetCurrent(&port_); }

// Covers the early returns in the dialog functions: a form left without an explicit Close is
// closed here. After an explicit Close the context is 0 and this does nothing.
ChartFormDialog::~ChartFormDialog() { Close(); }

// Opens the context and starts the stretch in which variables can be set before the form exists.
// That stretch lasts until Open, OpenTitled or Close hands saved_ back to the host. A false return
// means there is no context and the dialog cannot be used.
bool ChartFormDialog::Begin()
{
    context_ = ChartHostNewDialogContext();
    if (context_ == 0)
        return false;
    saved_ = ChartHostBeginDialogVariables(context_);
    presetting_ = true;
    return true;
}

bool ChartFormDialog::Open(const char* form, int16_t titleItem, int32_t windowKind)
{
    if (context_ == 0)
        return false;
    // The preset stretch has to end before the form opens. OpenTitled makes the same check for
    // callers who come to it directly; clearing the flag keeps the host call from being made
    // twice.
    if (presetting_) {
        ChartHostEndDialogVariables(context_, saved_);
        presetting_ = false;
    }
    uint8_t title[256] = {};
    if (titleItem > 0)
        TbStringListGetItem(title, kChartDialogTitles, titleItem);
    return OpenTitled(form, title, windowKind);
}

// For a dialog that lives longer than one function: it is on the heap and the caller ends it with
// ChartCloseDialog. When the form does not open, the delete also gives back the context Begin
// took.
ChartFormDialog* ChartLoadDialog(ChartDocument&, const char* form, int16_t titleItem)
{
    auto* dialog = new ChartFormDialog;
    if (!dialog->Begin() || !dialog->Open(form, titleItem, 1)) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

void ChartCloseDialog(ChartFormDialog* dialog)
{
    if (dialog == nullptr)
        return;
    dialog->Close();
    delete dialog;
    // The clicks and keys given to the dialog's last moment are not the next owner's.
    TbEventsFlush(62, 0);
}

void ChartEnableControl(ChartFormDialog* dialog, const char* item, bool on)
{
    if (dialog != nullptr)
        dialog->EnableObject(item, on);
}

void ChartSetControlValue(ChartFormDialog* dialog, const char* item, int32_t value)
{
    if (dialog != nullptr)
        dialog->SetLong(item, value);
}

bool ChartFormDialog::OpenTitled(const char* form, const uint8_t* title, int32_t windowKind)
{
    if (context_ == 0)
        return false;
    if (presetting_) {
        ChartHostEndDialogVariables(context_, saved_);
        presetting_ = false;
    }
    const TbRect anywhere {};
    // When this answers 0 the context is still open, so values can be neither shown nor accepted
    // but Close has something to give back.
    dialog_ = ChartHostOpenDialog(form, title, &anywhere, 1, windowKind, false, context_);
    return dialog_ != 0;
}

namespace {

// The host's filter is a plain function, so the reaction of the form being stepped is reached
// through this pointer. It is set only for the length of one host step.
ChartFormDialog::Reaction* gStepReaction = nullptr;

// The host's filter: called with its dialog, its callback record, the current object's
// name and the event after the form's own methods ran.
void StepFilter(void*, void*, const uint8_t* object, int32_t event, bool)
{
    if (gStepReaction != nullptr && *gStepReaction && object != nullptr)
        (*gStepReaction)(object, event);
}

} // namespace

// Runs the host's loop up to its next stop and returns true while the form goes on. `event` needs
// 256 bytes and receives the name of the object that ended the step. Once the form has ended,
// further calls give an empty name and false.
bool ChartFormDialog::Step(uint8_t* event)
{
    event[0] = 0;
    if (dialog_ == 0 || ended_)
        return false;
    bool cancelled = false;
    bool done = false;
    if (reaction_) {
        // A reaction may open another form, whose steps set the pointer to their own reaction.
        // Saving the outer one here and putting it back after the call lets the first form go on
        // with its own.
        Reaction* outerReaction = gStepReaction;
        gStepReaction = &reaction_;
        done = ChartHostDialogStepFiltered(dialog_, reinterpret_cast<void*>(&StepFilter), event, &cancelled);
        gStepReaction = outerReaction;
    } else {
        done = ChartHostDialogStep(dialog_, event, &cancelled);
    }
    // The host's loop ends on every object that names itself; the form ends only by
    // its cancel and its accept button. A step that names nothing (the host could not
    // run it, or the dialog was aborted) ends it as cancelled, never loops again.
    if (event[0] == 0)
        done = cancelled = true;
    // A step that stopped on "vList" without a cancel becomes not done, so Step returns true and
    // Run goes round again. The same stop on "vOK" ends the form as accepted.
    done = done && (cancelled || Is(event, kAcceptButton));
    if (done) {
        ended_ = true;
        cancelled_ = cancelled;
    }
    return !done;
}

// Drops the names Step reports, so a dialog that uses Run has to do its work in the reaction given
// to React.
void ChartFormDialog::Run()
{
    uint8_t event[256];
    while (Step(event)) {
    }
}

// An empty name matches nothing. Patterns go to the host's matcher, which is how "type@" covers a
// whole row of numbered buttons.
bool ChartFormDialog::Is(const uint8_t* event, const char* pattern) const
{
    return event[0] != 0 && ChartHostMatchObjectName(event, pattern);
}

// Before the form is open there is no dialog and the call does nothing. A BeginUpdate needs its
// EndUpdate on each path, which is why the reactions below either return before the pair or run
// through to its end.
void ChartFormDialog::BeginUpdate() const
{
    if (dialog_ != 0)
        ChartHostBeginDialogUpdate(dialog_);
}

void ChartFormDialog::EndUpdate() const
{
    if (dialog_ != 0)
        ChartHostEndDialogUpdate(dialog_);
}

// Ends the form once; with the context at 0 a second call returns at once. Values are read through
// that context, so a dialog must fetch its answers before calling this. The port that was current
// when the object was made becomes current again at the end.
void ChartFormDialog::Close()
{
    if (context_ == 0)
        return;
    if (presetting_) {
        ChartHostEndDialogVariables(context_, saved_);
        presetting_ = false;
    }
    // A form that never opened still has its context to give back.
    ChartHostCloseDialog(dialog_ != 0 ? dialog_ : context_);
    context_ = 0;
    // The areas' routines go with the form.
    for (uint32_t id : areas_)
        SevenQRetireAddress(id);
    areas_.clear();
    TbPortSetCurrent(port_);
}

int32_t ChartFormDialog::Long(const char* name) const { return ChartHostGetDialogLong(context_, name); }

// Reads the entry as the user typed it and falls back to the variable's stored number when the
// text is empty, has 32 or more characters, or is not a whole number. "12 " gives 12, as trailing
// spaces are skipped; "12.5" stops at the point and so goes to Long. Values beyond 32 bits are
// clamped to the nearest end.
int32_t ChartFormDialog::Number(const char* name) const
{
    uint8_t t[256];
    Text(name, t);
    // At most 31 characters, which leaves the zero that ends the string for strtol.
    if (t[0] != 0 && t[0] < 32) {
        char digits[32] = {};
        std::memcpy(digits, t + 1, t[0]);
        char* end = nullptr;
        const long n = std::strtol(digits, &end, 10);
        while (end != nullptr && *end == ' ')
            ++end;
        if (end != digits && end != nullptr && *end == 0)
            return int32_t(std::clamp<long>(n, INT32_MIN, INT32_MAX));
    }
    return Long(name);
}
void ChartFormDialog::SetLong(const char* name, int32_t value) const { ChartHostSetDialogLong(context_, name, value); }
double ChartFormDialog::Real(const char* name) const { return ChartHostGetDialogReal(context_, name); }

// The same reading as Number, for fractions and up to 63 characters. strtod also accepts words
// such as "inf" and "nan", which is why the callers test the result with std::isfinite before they
// store it.
double ChartFormDialog::Decimal(const char* name) const
{
    uint8_t t[256];
    Text(name, t);
    if (t[0] != 0 && t[0] < 64) {
        char digits[64] = {};
        std::memcpy(digits, t + 1, t[0]);
        char* end = nullptr;
        const double x = std::strtod(digits, &end);
        while (end != nullptr && *end == ' ')
            ++end;
        if (end != digits && end != nullptr && *end == 0)
            return x;
    }
    return Real(name);
}
void ChartFormDialog::SetReal(const char* name, double value) const { ChartHostSetDialogReal(context_, name, value); }
int32_t ChartStoredDay(double x)
{
    // Written as a negation so that a NaN lands here as well. 0.5 gives day 1, 3.9 gives day 3,
    // and a value past the 32-bit range gives its largest number, because converting such a double
    // directly is undefined.
    if (!(x >= 1))
        return 1;
    return x >= double(INT32_MAX) ? INT32_MAX : int32_t(x);
}

// Returns the day number of a date variable, or 0 when it holds no date; callers keep their old
// value on 0. The host's six bytes are day, month and year as 16-bit numbers. They start as zeros,
// so a date that was not filled in fails the range test and the typed text is parsed instead.
int32_t ChartFormDialog::DayNumber(const char* name) const
{
    uint8_t raw[6] = {};
    ChartHostGetDialogDate(context_, name, raw);
    int16_t day = 0, month = 0, year = 0;
    std::memcpy(&day, raw, 2);
    std::memcpy(&month, raw + 2, 2);
    std::memcpy(&year, raw + 4, 2);
    if (day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 1)
        return ChartDaysFromDate(day, month, year);
    // What the user typed stays text until the form converts it; a date without a
    // day, month or year is none.
    uint8_t t[256];
    Text(name, t);
    const int32_t days = ChartParseDate(t);
    // A parsed result of 1 or less counts as no date.
    return days > 1 ? days : 0;
}
void ChartFormDialog::SetDayNumber(const char* name, int32_t days) const
{
    // Writes the same layout DayNumber reads: day, month, year, two bytes each.
    const ChartDate d = ChartDateFromDays(days);
    uint8_t raw[6];
    std::memcpy(raw, &d.day, 2);
    std::memcpy(raw + 2, &d.month, 2);
    std::memcpy(raw + 4, &d.year, 2);
    ChartHostSetDialogDate(context_, name, raw);
}
void ChartFormDialog::Text(const char* name, uint8_t* text) const
{
    text[0] = 0;
    ChartHostGetDialogText(context_, name, text);
}
void ChartFormDialog::SetText(const char* name, const uint8_t* text) const
{
    ChartHostSetDialogText(context_, name, text);
}
void ChartFormDialog::Enable(const char* name, bool on) const { ChartHostEnableDialogVariable(context_, name, on); }
void ChartFormDialog::EnableObject(const char* name, bool on) const
{
    ChartHostEnableDialogObject(context_, name, on);
}
void ChartFormDialog::Show(const char* name, bool shown) const { ChartHostShowDialogObject(context_, name, shown); }

void ChartFormDialog::SetArea(const char* name, int32_t (*routine)(uint32_t, int32_t, intptr_t))
{
    // An id of 0 means there is nothing to remember; other ids are kept so that Close can retire
    // them. The dialogs here register their areas between Begin and Open, so the routine is in
    // place when the form first draws.
    if (const uint32_t id = ChartHostSetAreaProc(context_, name, reinterpret_cast<void*>(routine)); id != 0)
        areas_.push_back(id);
}

// An item of 0 stands for a code the menu has no line for and sets nothing; a caller who wants the
// pop-up to open on no item must set 0 itself, as ChartValuesDialog does.
void ChartFormDialog::PresetPopUp(const char* name, int16_t menu, int16_t item) const
{
    ChartHostFillListFromResource(context_, name, MakeOSType('M', 'E', 'N', 'U'), menu);
    if (item > 0)
        SetLong(name, item);
}

// Looks up a table of code and item pairs in either direction; the first match wins, which matters
// when several codes share an item. 0 means not found, so a table where 0 is a real code or item
// needs Lookup and its own default instead.
int16_t ChartMapCode(const int16_t (*pairs)[2], int count, int16_t value, bool toItem)
{
    for (int i = 0; i < count; ++i)
        if (pairs[i][toItem ? 0 : 1] == value)
            return pairs[i][toItem ? 1 : 0];
    return 0;
}

// Position in a list made by ChartPresetFormatList, whose first line is a header. Stored format 3
// is therefore at position 4. An empty format and one that is not in the list both give 1.
int16_t ChartFormatListPosition(const uint8_t* format)
{
    if (format == nullptr || format[0] == 0)
        return 1;
    for (int16_t i = 1; i <= kChartNumberFormatCount; ++i) {
        uint8_t item[256] = {};
        TbStringListGetItem(item, kChartNumberFormats, i);
        if (SamePString(item, format))
            return int16_t(i + 1);
    }
    return 1;
}

// Fills the list with the header first and the formats after it, the order ChartFormatListPosition
// and ChartFormatPicked count by. The format itself is also put in the text variable, so one the
// list does not know still shows there while the list stands on its header.
void ChartPresetFormatList(const ChartFormDialog& d, const char* list, const char* text, const uint8_t* stored)
{
    ChartHostClearDialogArray(d.Context(), list);
    uint8_t entry[256] = {};
    TbStringListGetItem(entry, kChartDialogMessages, kFormatListHeader);
    ChartHostSetArrayItemText(d.Context(), list, kChartAppendIndex, entry);
    for (int16_t i = 1; i <= kChartNumberFormatCount; ++i) {
        entry[0] = 0;
        TbStringListGetItem(entry, kChartNumberFormats, i);
        ChartHostSetArrayItemText(d.Context(), list, kChartAppendIndex, entry);
    }
    d.SetLong(list, ChartFormatListPosition(stored));
    const uint8_t none[1] = { 0 };
    d.SetText(text, stored != nullptr ? stored : none);
}

void ChartFormatPicked(const ChartFormDialog& d, const char* list, const char* text)
{
    const int32_t entry = d.Long(list);
    uint8_t t[256] = {};
    if (entry >= 2 && entry <= kChartNumberFormatCount + 1)
        TbStringListGetItem(t, kChartNumberFormats, int16_t(entry - 1));
    if (entry >= 1)
        d.SetText(text, t);
}

// Derives the date and time codes from the format's place among the stored formats: items 19 to 24
// are date codes 1 to 6 and items 25 to 29 time codes 1 to 5. Item 20 gives date 2, item 27 gives
// time 3. At most one of them is nonzero, and a format outside the list gives 0 for both.
void ChartFormatCodes(const uint8_t* format, int16_t* dateCode, int16_t* timeCode)
{
    *dateCode = 0;
    *timeCode = 0;
    const int16_t position = ChartFormatListPosition(format);
    const int16_t item = int16_t(position - 1);
    if (item >= 19 && item <= 24)
        *dateCode = int16_t(item - 18);
    else if (item >= 25 && item <= 29)
        *timeCode = int16_t(item - 24);
}

namespace {

// The format a dialog's text variable holds, read before the form closes and kept with
// the record once the change is applied; an empty text keeps no format.
struct KeptFormat {
    uint8_t text[256] = {};
    void Read(const ChartFormDialog& d, const char* name) { d.Text(name, text); }
    void Store(Handle record, uint8_t kind) const
    {
        int16_t date = 0, time = 0;
        ChartFormatCodes(text, &date, &time);
        ChartStoreFormat(record, kind, date, time, text);
    }
};

void StoredFormat(Handle record, uint8_t kind, uint8_t* text)
{
    int16_t date = 0, time = 0;
    ChartGetStoredFormat(record, kind, &date, &time, text);
}

} // namespace

// Turns the one character after the prefix into a number: "type3" with prefix length 4 gives 3,
// and a letter gives its place in the alphabet, "a" and "A" both 1. 0 means no number but is also
// what "vrb0" gives, so a row that starts at 0 cannot tell the two apart.
int16_t ChartButtonNumber(const uint8_t* event, int16_t prefixLength)
{
    if (event[0] <= prefixLength)
        return 0;
    const uint8_t c = event[1 + prefixLength];
    if (c >= '0' && c <= '9')
        return int16_t(c - '0');
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return int16_t((c & 0xDF) - '@');
    return 0;
}

// --- The chart type dialog ---

namespace {

constexpr int16_t kTypeTitle = 18;
constexpr int16_t kTypeNames = 14519;
// Button n stands for entry n - 1 in the type array and in the picture array of its family. The
// arrays, ButtonCount and the pairs in ChartButtonOfType have to change together.
const int16_t k3DTypes[] = { 100, 102, 101, 103, 104, 105 };
const int16_t k2DTypes[] = { 2, 6, 4, 1, 8, 7, 3 };
const int16_t k3DPictures[] = { 14570, 14573, 14572, 14574, 14576, 14578 };
const int16_t k2DPictures[] = { 14556, 14568, 14565, 14550, 14580, 14569, 14564 };

int16_t ButtonCount(bool twoD) { return twoD ? 7 : 6; }

void ButtonName(int16_t n, char* out) { std::snprintf(out, 12, "type%d", int(n % 10)); }

// 2D types are 1 to 8 and 3D types 100 to 105; a chart does not change family through the type
// dialog or the type command. Type 5 is valid here although no button yields it.
bool ValidType(bool twoD, int16_t type) { return twoD ? (type >= 1 && type <= 8) : (type >= 100 && type <= 105); }

// The single selected object, when it is a chart with a record.
int16_t SelectedChart(ChartDocument& doc, Handle* object, Handle* record)
{
    *record = nullptr;
    // A return of 0 promises one selected object, a chart, with a record that can be read. The
    // dialogs rely on this when they use ChartRecordBytes without testing it for null.
    if (ChartSelectionCount(doc) != 1)
        return kChartErrNothingSelected;
    if (const int16_t error = ChartResolveObjectRef(doc, kChartObjChart, 0, object); error != 0)
        return error;
    *record = ChartRecordOfObject(*object);
    return ChartRecordBytes(*record) == nullptr ? int16_t(kChartErrWrongObjectType) : int16_t(0);
}

// Carries the arguments into StoreType through the untyped pointer of ChartApplyObjectChange, and
// the error back out, since that function returns nothing.
struct TypeChange {
    ChartDocument* doc;
    Handle record;
    int16_t type;
    int16_t error;
};

void StoreType(Handle, void* data)
{
    auto* change = static_cast<TypeChange*>(data);
    change->error = ChartChangeType(change->doc, change->record, change->type);
}

} // namespace

int16_t ChartTypeOfButton(bool twoD, int16_t button)
{
    if (button < 1 || button > ButtonCount(twoD))
        return 0;
    return twoD ? k2DTypes[button - 1] : k3DTypes[button - 1];
}

// The reverse of ChartTypeOfButton for both families in one table, as their codes do not overlap:
// 1 and 103 both give button 4. Type 5 shares button 3 with type 4, and ChartTypeOfButton gives 4
// for it. An unknown type gives 0.
int16_t ChartButtonOfType(int16_t type)
{
    static const int16_t pairs[][2] = { { 1, 4 }, { 103, 4 }, { 2, 1 }, { 100, 1 }, { 3, 7 }, { 4, 3 }, { 5, 3 },
        { 101, 3 }, { 6, 2 }, { 102, 2 }, { 7, 6 }, { 105, 6 }, { 8, 5 }, { 104, 5 } };
    return ChartMapCode(pairs, int(sizeof pairs / sizeof pairs[0]), type, true);
}

// Returns true and sets *type only when the user accepts a button that stands for a type. On
// cancel, on a form that does not open, or with no button set, *type stays as it was.
bool ChartTypeDialog(ChartDocument&, bool twoD, int16_t* type)
{
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    const int16_t count = ButtonCount(twoD);
    for (int16_t i = 1; i <= count; ++i) {
        char name[12];
        std::snprintf(name, sizeof name, "vPict%d", int(i));
        ChartHostSetDialogPicture(d.Context(), name, twoD ? k2DPictures[i - 1] : k3DPictures[i - 1]);
        uint8_t text[256] = {};
        // One list holds the names of both families: items 1 to 7 are the 2D names, 8 to 13 the 3D
        // ones.
        TbStringListGetItem(text, kTypeNames, int16_t(twoD ? i : i + 7));
        std::snprintf(name, sizeof name, "vName%d", int(i));
        d.SetText(name, text);
    }
    if (!d.Open("ct_ChartType", kTypeTitle))
        return false;
    // The buttons are set after the form has opened, unlike the pictures and names. `selected`
    // then follows the clicks, as the fallback for the reading below.
    int16_t selected = ChartButtonOfType(*type);
    d.BeginUpdate();
    for (int16_t i = 1; i <= count; ++i) {
        char name[12];
        ButtonName(i, name);
        d.SetLong(name, i == selected ? 1 : 0);
    }
    d.EndUpdate();
    d.React([&](const uint8_t* object, int32_t event) {
        if (event == kChartFormClick && d.Is(object, "type@"))
            selected = ChartButtonNumber(object, 4);
    });
    d.Run();
    if (!d.Accepted())
        return false;
    // The choice as the form holds it; the last click when no button says so.
    for (int16_t i = 1; i <= count; ++i) {
        char name[12];
        ButtonName(i, name);
        if (d.Long(name) == 1) {
            selected = i;
            break;
        }
    }
    d.Close();
    const int16_t chosen = ChartTypeOfButton(twoD, selected);
    if (chosen == 0)
        return false;
    *type = chosen;
    return true;
}

int16_t ChartChangeTypeByDialog(ChartDocument& doc)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = SelectedChart(doc, &object, &record); error != 0)
        return error;
    const bool twoD = ChartRecordBytes(record)[kCr2DFlag] != 0;
    const int16_t current = ChartRecordBytes(record)[kCrType];
    int16_t type = current;
    // Cancelling, keeping the same type and a type of the other family all end without an error
    // and without marking the document changed.
    if (!ChartTypeDialog(doc, twoD, &type) || type == current || !ValidType(twoD, type))
        return 0;
    TypeChange change { &doc, record, type, 0 };
    ChartApplyObjectChange(doc, object, StoreType, &change);
    return change.error;
}

// Sets a type given by the caller. The question comes up only when the caller asks for it, the
// chart is 2D and the document's alert setting is on. A refusal returns 0, the same as a change
// that went through, so the result tells errors only.
int16_t ChartChangeSelectedType(ChartDocument& doc, int16_t type, bool ask)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = SelectedChart(doc, &object, &record); error != 0)
        return error;
    const bool twoD = ChartRecordBytes(record)[kCr2DFlag] != 0;
    if (type == ChartRecordBytes(record)[kCrType] || !ValidType(twoD, type))
        return 0;
    if (ask && twoD && doc.alertOnTypeChange != 0) {
        uint8_t question[256] = {};
        TbStringListGetItem(question, kChartAlertQuestion, 8);
        if (ChartAlert(&doc, kChartAlertQuestion, question) != 1)
            return 0;
    }
    TypeChange change { &doc, record, type, 0 };
    ChartApplyObjectChange(doc, object, StoreType, &change);
    return change.error;
}

// The one route by which these dialogs change an object. `store` runs once, before this returns,
// so `data` may point to the caller's local variables. The old area is invalidated as well as the
// new one, because the change can move or resize the object and the old drawing would otherwise
// stay on screen.
void ChartApplyObjectChange(ChartDocument& doc, Handle object, void (*store)(Handle object, void* data), void* data)
{
    ChartMarkModified(doc);
    ChartEndPendingEdit(doc);
    ChartObject* o = ChartObjectOf(object);
    o->flags |= kChartFlagChanged;
    doc.changeMask |= 0x0001;
    // A copy taken before `store` runs, since the bounds can change under it. After `store` the
    // object is fetched again through its handle, because the call may have moved the block and
    // `o` would then point to its old place.
    ChartDocRect before = o->bounds;
    store(object, data);
    // A margin of 5 units goes round the old bounds, so that what was drawn just outside them is
    // redrawn too.
    ChartInsetDocRect(&before, -5, -5);
    ChartInvalidateDocRect(doc, before);
    // The recompute comes before the selection is redrawn and the new bounds are invalidated, as
    // both depend on what it works out.
    if (ChartObjectOf(object)->kind == kChartObjChart)
        ChartRecomputeChart(doc, object);
    if (TheChartDocumentHooks().RedrawSelection != nullptr)
        TheChartDocumentHooks().RedrawSelection(doc);
    ChartInvalidateDocRect(doc, ChartObjectOf(object)->bounds);
}

// --- Legend and grid line dialogs ---

namespace {

constexpr int16_t kLegendTitle = 26;
// An axis number the chart has not (as the axis commands answer it).
constexpr int16_t kBadAxis = 47;
// Indexed by the button's number, 0 to 8, as a pair of side and alignment: button 6 is side 3,
// alignment 4. Button 0 is the free place, and side 2 belongs to buttons 1 and 5. Both lookup
// functions use this one table, so they stay each other's reverse.
const int16_t kLegendPlaces[9][2] = { { 0, 0 }, { 2, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 }, { 2, 5 }, { 3, 4 }, { 3, 3 },
    { 3, 2 } };

void PlaceButtonName(int16_t n, char* out) { std::snprintf(out, 12, "vrb%d", int(n % 10)); }

// The record stores the names column as a 32-bit handle value, which is turned back into a pointer
// here.
Handle NamesOf(Handle record) { return ChartHandleOf(ChartRecordGet32(record, kCrNames)); }

// Entry i's text: the series name as the legend shows it.
void LegendEntryText(ChartDocument& doc, Handle record, int16_t i, uint8_t* text)
{
    text[0] = 0;
    ChartTypedValue v;
    if (ChartGetColumnValue(&doc, i, &v, NamesOf(record)))
        ChartValueAsText(v, text);
}

// Entry i takes the text: a string keeps it within its length, a text gets a handle of
// its own; names of other kinds hold no text and stay.
void SetLegendEntryText(ChartDocument& doc, Handle record, int16_t i, const uint8_t* text)
{
    Handle names = NamesOf(record);
    if (i < 1 || i > ChartColumnCount(names))
        return;
    ChartTypedValue v;
    // The value is given the column's own kind before it is copied in. What follows depends on it:
    // a string stands in the value itself, a text through a handle.
    v.kind = ChartColumnKindOf(names);
    if (v.kind == kChartValueString) {
        CopyPString(v.value, text);
    } else if (v.kind == kChartValueText) {
        Handle h = TbHandleNew(text[0]);
        if (h == nullptr)
            return;
        std::memcpy(*h, text + 1, text[0]);
        // A text value is laid out as a 16-bit form, here 0, followed at byte 2 by the 32-bit
        // handle of the characters. The length byte is not part of the block, as the handle's size
        // tells the length.
        const int16_t form = 0;
        const int32_t handle = int32_t(TbHandleTo32(h));
        std::memcpy(v.value, &form, 2);
        std::memcpy(v.value + 2, &handle, 4);
    } else {
        return;
    }
    ChartCopyTypedValue(&doc, i, v, names);
}

// After a legend or grid change: the type lays the chart out again, then the extent
// and the selection marks follow.
void LayOutAgain(ChartDocument& doc, Handle object)
{
    Handle record = ChartRecordOfObject(object);
    ChartTypeMessage(&doc, kChartMsgLegendChanged, nullptr, nullptr, record);
    ChartUpdateObjectExtent(doc, object);
    if (TheChartDocumentHooks().RedrawSelection != nullptr)
        TheChartDocumentHooks().RedrawSelection(doc);
    ChartInvalidateDocRect(doc, ChartObjectOf(object)->bounds);
}

// The accepted answers on their way to StoreLegend. Each text is kept as a Pascal string, length
// byte included, and entry i of the legend is at index i - 1.
struct LegendChoice {
    uint8_t display, order, key;
    int16_t side, alignment;
    std::vector<std::vector<uint8_t>> texts;
    ChartDocument* doc;
};

void StoreLegend(Handle object, void* data)
{
    auto* c = static_cast<LegendChoice*>(data);
    Handle record = ChartRecordOfObject(object);
    uint8_t* r = ChartRecordBytes(record);
    r[kCrLegendShown] = c->display;
    r[kCrLegendReverse] = c->order;
    r[kCrLegendSwatchAfter] = c->key;
    r[kCrLegendHPlace] = uint8_t(c->side);
    r[kCrLegendVPlace] = uint8_t(c->alignment);
    // Beside or free the entries stand one below the other; centred above or below
    // they run across.
    r[kCrLegendVertical] = c->side != 2 ? 1 : 0;
    for (size_t i = 0; i < c->texts.size(); ++i)
        SetLegendEntryText(*c->doc, record, int16_t(i + 1), c->texts[i].data());
}

struct GridChoice {
    uint8_t bits;
};

void StoreGrid(Handle object, void* data)
{
    ChartRecordBytes(ChartRecordOfObject(object))[kCrGridShown] = static_cast<GridChoice*>(data)->bits;
}

} // namespace

// Returns -1 when the record's pair matches no button; the legend dialog then falls back to button
// 0.
int16_t ChartLegendButtonOfPlace(int16_t side, int16_t alignment)
{
    for (int16_t b = 0; b < 9; ++b)
        if (kLegendPlaces[b][0] == side && kLegendPlaces[b][1] == alignment)
            return b;
    return -1;
}

void ChartLegendPlaceOfButton(int16_t button, int16_t* side, int16_t* alignment)
{
    // A number outside 0 to 8 is treated as button 0, which keeps the table access in range.
    const int16_t b = button >= 0 && button <= 8 ? button : 0;
    *side = kLegendPlaces[b][0];
    *alignment = kLegendPlaces[b][1];
}

// Edits the legend's place, options and entry texts. The names are copied into the host's list
// "vList" and edited there, so the chart's own names change only in StoreLegend after the form is
// accepted. Cancelling returns 0 just as accepting does.
int16_t ChartLegendDialog(ChartDocument& doc)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = SelectedChart(doc, &object, &record); error != 0)
        return error;
    const uint8_t* r = ChartRecordBytes(record);
    const int16_t entries = ChartSeriesCountOf(record);
    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    ChartHostClearDialogArray(d.Context(), "vList");
    for (int16_t i = 1; i <= entries; ++i) {
        uint8_t text[256];
        LegendEntryText(doc, record, i, text);
        ChartHostSetArrayItemText(d.Context(), "vList", kChartAppendIndex, text);
    }
    d.SetLong("vList", 0);
    const uint8_t empty[1] = { 0 };
    d.SetText("vTitle", empty);
    d.SetLong("vOrder", r[kCrLegendReverse]);
    d.SetLong("vKey", r[kCrLegendSwatchAfter]);
    d.SetLong("vDisplay", r[kCrLegendShown]);
    int16_t place = std::max<int16_t>(0, ChartLegendButtonOfPlace(r[kCrLegendHPlace], r[kCrLegendVPlace]));
    for (int16_t b = 0; b < 9; ++b) {
        char name[12];
        PlaceButtonName(b, name);
        d.SetLong(name, b == place ? 1 : 0);
    }
    if (!d.Open("ct_Legend", kLegendTitle))
        return 0;
    d.BeginUpdate();
    // There is nothing to change until a line is picked, so the button starts disabled and the
    // click on "vList" switches it.
    d.EnableObject("vChange", false);
    d.EndUpdate();
    d.React([&](const uint8_t* object, int32_t event) {
        if (event != kChartFormClick)
            return;
        d.BeginUpdate();
        if (d.Is(object, "vrb@")) {
            place = ChartButtonNumber(object, 3);
            // Choosing a place also turns the legend's display on.
            d.SetLong("vDisplay", 1);
        } else if (d.Is(object, "vDisplay")) {
            char name[12];
            PlaceButtonName(place, name);
            d.SetLong(name, d.Long("vDisplay") == 0 ? 1 : 0);
        } else if (d.Is(object, "vList")) {
            const int32_t selected = d.Long("vList");
            d.EnableObject("vChange", selected >= 1);
            uint8_t text[256] = {};
            if (selected >= 1)
                ChartHostGetArrayItemText(d.Context(), "vList", selected, text);
            d.SetText("vTitle", text);
        } else if (d.Is(object, "vChange")) {
            const int32_t selected = d.Long("vList");
            if (selected >= 1) {
                uint8_t text[256];
                d.Text("vTitle", text);
                // Replaces the line in the list only; the text reaches the chart when the whole
                // list is read back after the form is accepted.
                ChartHostSetArrayItemText(d.Context(), "vList", selected, text);
            }
        }
        d.EndUpdate();
    });
    d.Run();
    if (!d.Accepted())
        return 0;
    LegendChoice c {};
    c.doc = &doc;
    c.display = d.Long("vDisplay") != 0 ? 1 : 0;
    c.order = uint8_t(d.Long("vOrder"));
    c.key = uint8_t(d.Long("vKey"));
    for (int16_t b = 0; b < 9; ++b) {
        char name[12];
        PlaceButtonName(b, name);
        if (d.Long(name) == 1) {
            place = b;
            break;
        }
    }
    ChartLegendPlaceOfButton(place, &c.side, &c.alignment);
    for (int16_t i = 1; i <= entries; ++i) {
        uint8_t text[256] = {};
        ChartHostGetArrayItemText(d.Context(), "vList", i, text);
        // The range takes the length byte with the characters, so "Sales" is stored as 6 bytes and
        // data() can be used as a Pascal string.
        c.texts.emplace_back(text, text + 1 + text[0]);
    }
    d.Close();
    ChartApplyObjectChange(doc, object, StoreLegend, &c);
    // ChartApplyObjectChange has already stored the answers, and the new layout is made from them,
    // so this call cannot come first.
    LayOutAgain(doc, object);
    return 0;
}

// Picks an item of the dialog titles list. Axis 0 gives 40 for type 8 and 5 otherwise; axis 1
// gives 7 when titles are asked for on a chart that is not 2D and 6 otherwise; another axis gives
// 8. A missing record counts as not 2D.
int16_t ChartAxisDialogTitle(Handle record, int16_t axis, bool titles)
{
    const uint8_t* r = ChartRecordBytes(record);
    const bool twoD = r != nullptr && r[kCr2DFlag] != 0;
    switch (axis) {
    case 0: return r != nullptr && r[kCrType] == 8 ? 40 : 5;
    case 1: return titles && !twoD ? 7 : 6;
    default: return 8;
    }
}

// Shows the two grid line switches of one axis of a 2D chart. A 3D chart or an axis other than 0
// and 1 is answered with kBadAxis before a form opens.
int16_t ChartGridLinesDialog(ChartDocument& doc, int16_t axis)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = SelectedChart(doc, &object, &record); error != 0)
        return error;
    if (ChartRecordBytes(record)[kCr2DFlag] == 0 || axis < 0 || axis > 1)
        return kBadAxis;
    // Per axis its major and minor bits: the category axis 8 and 4, the value axis 2
    // and 1.
    const uint8_t major = axis == 0 ? 8 : 2, minor = axis == 0 ? 4 : 1;
    const uint8_t grid = ChartRecordBytes(record)[kCrGridShown];
    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    const int16_t titleItem = ChartAxisDialogTitle(record, axis, false);
    uint8_t title[256] = {};
    TbStringListGetItem(title, kChartDialogTitles, titleItem);
    d.SetText("vTitle", title);
    if (!d.Open("ct_GridLines", titleItem))
        return 0;
    d.BeginUpdate();
    if ((grid & major) != 0)
        d.SetLong("vMajor", 1);
    if ((grid & minor) != 0)
        d.SetLong("vMinor", 1);
    d.EndUpdate();
    d.Run();
    if (!d.Accepted())
        return 0;
    // The other axis keeps its bits. With grid 10 (8 + 2) and axis 0, clearing both switches
    // leaves 10 & ~12 = 2, so the value axis still shows its major lines.
    GridChoice c { uint8_t(grid & ~(major | minor)) };
    if (d.Long("vMajor") != 0)
        c.bits |= major;
    if (d.Long("vMinor") != 0)
        c.bits |= minor;
    d.Close();
    ChartApplyObjectChange(doc, object, StoreGrid, &c);
    LayOutAgain(doc, object);
    return 0;
}

// --- Depth dialog ---

namespace {

constexpr int16_t kDepthTitle = 20;
// Message numbers the host passes to an area routine; the corner, alignment and preferences areas
// below use them as well.
constexpr int32_t kAreaDraw = 6;
constexpr int32_t kAreaClick = 1;

// What the dialog's filter and area routine share while it runs.
struct DepthState {
    int32_t context = 0;
    // The depth being typed, as the preview shows it. It can differ from the chart's depth until
    // the form is accepted.
    int16_t h = 0, v = 0;
};
// Null while no depth dialog is open, and then the area routine draws nothing. It points to a
// local of ChartDepthDialog, so it has to be put back before that function returns.
DepthState* gDepth = nullptr;

// Records the outline through the corners and back to the first as a polygon, paints it in the
// given colour and frames it. The frame comes second so that the paint does not cover it.
void Face(const TbPoint* corners, int n, int32_t colour)
{
    TbPenSetLocation(corners[0].h, corners[0].v);
    TbPolygonRecordBegin();
    for (int i = 1; i < n; ++i)
        TbLineDrawToPoint(corners[i].h, corners[i].v);
    TbLineDrawToPoint(corners[0].h, corners[0].v);
    TbPolygon p = TbPolygonRecordEnd();
    TbForeColorSetClassic(colour);
    TbPolygonPaint(p);
    TbForeColorSetClassic(33);
    TbPolygonFrame(p);
}

// The area's routine: draws the preview, beeps at a click.
int32_t DepthArea(uint32_t context, int32_t message, intptr_t)
{
    if (gDepth == nullptr)
        return 0;
    if (message == kAreaClick) {
        TbBeep(1);
        return 0;
    }
    if (message != kAreaDraw)
        return 0;
    TbRect area {};
    ChartHostGetDialogObjectRect(int32_t(context), "us1", &area);
    if (TbRectIsEmpty(area))
        return 0;
    ChartDrawDepthPreview(area, gDepth->h, gDepth->v);
    return 0;
}

// Index 0 is the horizontal depth and index 1 the vertical one, the order in which
// ChartDepthDialog reads them with kChartMsgDepthGet.
struct DepthChoice {
    ChartDocument* doc;
    int16_t depth[2];
};

void StoreDepth(Handle object, void* data)
{
    auto* c = static_cast<DepthChoice*>(data);
    ChartTypeMessage(c->doc, kChartMsgDepthSet, c->depth, nullptr, ChartRecordOfObject(object));
}

} // namespace

void ChartDrawDepthPreview(const TbRect& area, int16_t h, int16_t v)
{
    const int16_t l = area.left, b = area.bottom;
    const int16_t H = int16_t(area.bottom - area.top), W = int16_t(area.right - area.left);
    TbForeColorSetClassic(30);
    TbRectPaint(area);
    // Two bars, each a fifth of the width, stand a quarter of the height above the bottom. In an
    // area 100 wide and 80 high they are 20 wide, start 20 and 60 from the left, and are 40 and 26
    // high.
    const int16_t width = int16_t(W / 5), base = int16_t(b - H / 4);
    const TbRect bars[2] = { { int16_t(base - H / 2), int16_t(l + W / 5), base, int16_t(l + W / 5 + width) },
        { int16_t(base - H / 3), int16_t(l + 3 * W / 5), base, int16_t(l + 3 * W / 5 + width) } };
    const int32_t colours[2] = { 69, 273 };
    for (int i = 0; i < 2; ++i) {
        const TbRect& r = bars[i];
        if (h != 0) {
            // The top face, and the side face on the side the depth goes to.
            const TbPoint top[4] = { { r.top, r.left }, { r.top, r.right }, { int16_t(r.top + v), int16_t(r.right + h) },
                { int16_t(r.top + v), int16_t(r.left + h) } };
            Face(top, 4, colours[i]);
            // Positive h pushes the depth to the right, so the right side shows; negative h shows
            // the left one. Vertically a negative v goes up and opens the upper edge, a positive
            // one the lower edge.
            const int16_t x = h <= 0 ? r.left : r.right;
            const TbPoint side[4] = { { r.top, x }, { r.bottom, x }, { int16_t(r.bottom + v), int16_t(x + h) },
                { int16_t(r.top + v), int16_t(x + h) } };
            Face(side, 4, colours[i]);
        }
        if (v != 0) {
            // The faces of the vertical shift, from the upper edge or the lower one.
            const int16_t y = v <= 0 ? r.top : r.bottom;
            const TbPoint edge[4] = { { y, r.left }, { y, r.right }, { int16_t(y + v), int16_t(r.right + h) },
                { int16_t(y + v), int16_t(r.left + h) } };
            Face(edge, 4, colours[i]);
            const int16_t x = h <= 0 ? r.left : r.right;
            const TbPoint side[4] = { { r.top, x }, { r.bottom, x }, { int16_t(r.bottom + v), int16_t(x + h) },
                { int16_t(r.top + v), int16_t(x + h) } };
            Face(side, 4, colours[i]);
        }
    }
    // The fronts are painted last, over the faces, so that the parts of the depth lying behind a
    // bar are hidden. The extra pixel makes them cover the outline of the faces.
    for (int i = 0; i < 2; ++i) {
        const TbRect front { bars[i].top, bars[i].left, int16_t(bars[i].bottom + 1), int16_t(bars[i].right + 1) };
        TbForeColorSetClassic(colours[i]);
        TbRectPaint(front);
        TbForeColorSetClassic(33);
        TbRectFrame(front);
    }
}

// Asks a 2D chart for its depth through a type message and sends the accepted one back the same
// way, since each chart type decides where its depth is kept. Other charts get the wrong family
// error.
int16_t ChartDepthDialog(ChartDocument& doc)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = SelectedChart(doc, &object, &record); error != 0)
        return error;
    if (ChartRecordBytes(record)[kCr2DFlag] == 0)
        return kChartErrWrongFamily;
    int16_t depth[2] = {};
    ChartTypeMessage(&doc, kChartMsgDepthGet, depth, nullptr, record);
    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    DepthState state { d.Context(), depth[0], depth[1] };
    DepthState* outer = gDepth;
    // Set before the area is registered and the form opened, because the host may ask for the
    // first drawing while it opens.
    gDepth = &state;
    d.SetLong("vHoriz", depth[0]);
    d.SetLong("vVert", depth[1]);
    d.SetArea("us1", &DepthArea);
    if (!d.Open("ct_Depth", kDepthTitle)) {
        gDepth = outer;
        return 0;
    }
    d.React([&](const uint8_t* object, int32_t event) {
        if (event != kChartFormChanged || !(d.Is(object, "vHoriz") || d.Is(object, "vVert")))
            return;

        // The preview accepts the full 16-bit range, while the accepted values are held to -100 to
        // 100. Typing 250 is shown in the preview, but accepting it keeps the chart's old depth in
        // that direction and still takes the other one.
        state.h = int16_t(std::clamp<int32_t>(d.Number("vHoriz"), -32767, 32767));
        state.v = int16_t(std::clamp<int32_t>(d.Number("vVert"), -32767, 32767));
        ChartHostRedrawDialogObject(d.Dialog(), "us1");
    });
    d.Run();
    gDepth = outer;
    if (!d.Accepted())
        return 0;
    // The form's values, as the depth command takes them: one out of range keeps the
    // chart's.
    DepthChoice c { &doc, { depth[0], depth[1] } };
    const int32_t given[2] = { d.Number("vHoriz"), d.Number("vVert") };

    for (int i = 0; i < 2; ++i)
        if (given[i] >= -100 && given[i] <= 100)
            c.depth[i] = int16_t(given[i]);
    d.Close();
    ChartApplyObjectChange(doc, object, StoreDepth, &c);
    return 0;
}

// --- Font size, line width, corner and alignment dialogs ---

namespace {

constexpr int16_t kFontSizeTitle = 22, kLineWidthTitle = 28, kCornersTitle = 34, kAlignTitle = 16;
// What the forms accept: the sizes the text commands take, the pen command's widths.
constexpr int32_t kMaxFontSize = 255, kMaxLineWidth = 16, kMaxRadius = 1000;

struct CornerState {
    // In points, as typed; the caller's radius is in document units.
    int32_t radius = 0;
};
CornerState* gCorner = nullptr;

struct AlignState {
    // Codes 0 to 3 as Along reads them: 0 no alignment, 1 to the start, 2 centred, 3 to the end.
    int16_t h = 0, v = 0;
};
AlignState* gAlign = nullptr;

TbRect AreaRect(uint32_t context)
{
    TbRect area {};
    ChartHostGetDialogObjectRect(int32_t(context), "us1", &area);
    return area;
}

int32_t CornerArea(uint32_t context, int32_t message, intptr_t)
{
    if (message == kAreaDraw && gCorner != nullptr)
        if (const TbRect area = AreaRect(context); !TbRectIsEmpty(area))
            ChartDrawCornerPreview(area, gCorner->radius);
    return 0;
}

int32_t AlignArea(uint32_t context, int32_t message, intptr_t)
{
    if (message == kAreaDraw && gAlign != nullptr)
        if (const TbRect area = AreaRect(context); !TbRectIsEmpty(area))
            ChartDrawAlignPreview(area, gAlign->h, gAlign->v);
    return 0;
}

// One number asked for in a form of its own: preset, read back when accepted.
bool AskNumber(const char* form, int16_t title, const char* name, int32_t* value)
{
    // `value` is changed only on a true return, and it is not checked here: each caller tests it
    // against its own range and treats a number outside it like a cancel.
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    d.SetLong(name, *value);
    if (!d.Open(form, title))
        return false;
    d.Run();
    if (!d.Accepted())
        return false;
    *value = d.Number(name);
    return true;
}

// Where a box of `size` stands along an extent by the code (0 the first box at the start
// and the second at the end).
int16_t Along(int16_t code, bool first, int16_t start, int16_t extent, int16_t size)
{
    // Keeps 6 pixels from the edges. For a box of 25 in an extent of 100 starting at 0, code 1
    // gives 6, code 2 gives 50 - 12 = 38 and code 3 gives 69. With code 0 the two boxes go to
    // opposite ends, which shows them as not aligned.
    switch (code) {
    case 1: return int16_t(start + 6);
    case 2: return int16_t(start + extent / 2 - size / 2);
    case 3: return int16_t(start + extent - 6 - size);
    default: return first ? int16_t(start + 6) : int16_t(start + extent - 6 - size);
    }
}

} // namespace

int32_t ChartUnitsToPoints(int32_t units)
{
    // Units times 64 are the points in 16.16; beyond that range the largest whole value.
    const int64_t fixed = std::clamp<int64_t>(int64_t(units) * 64, INT32_MIN, INT32_MAX);
    return TbFixedToInt(Fixed(fixed));
}

// A point is 1024 units: 65536 / 64. The 64-bit product keeps large values from overflowing before
// the division.
int32_t ChartPointsToUnits(int32_t points) { return int32_t(int64_t(points) * 65536 / 64); }

// Returns false with *size unchanged when the user cancels or the size is outside 1 to 255; the
// caller cannot tell the two apart.
bool ChartFontSizeDialog(ChartDocument&, int16_t* size)
{
    int32_t value = *size;
    if (!AskNumber("ct_FontSize", kFontSizeTitle, "vSize", &value) || value < 1 || value > kMaxFontSize)
        return false;
    *size = int16_t(value);
    return true;
}

// The width is stored in units but asked for in points. The upper limit of 16 points gives 16384
// units, which still fits the 16-bit result.
bool ChartLineWidthDialog(ChartDocument&, int16_t* width)
{
    int32_t value = ChartUnitsToPoints(*width);
    if (!AskNumber("ct_LineWidth", kLineWidthTitle, "vWidth", &value) || value < 0 || value > kMaxLineWidth)
        return false;
    *width = int16_t(ChartPointsToUnits(value));
    return true;
}

bool ChartRoundCornersDialog(ChartDocument&, int32_t* radius)
{
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    CornerState state { ChartUnitsToPoints(*radius) };
    CornerState* outer = gCorner;
    gCorner = &state;
    d.SetLong("vRound", state.radius);
    d.SetArea("us1", &CornerArea);
    bool accepted = false;
    if (d.Open("ct_RoundCorners", kCornersTitle)) {
        d.React([&](const uint8_t* object, int32_t event) {
            if (event != kChartFormChanged || !d.Is(object, "vRound"))
                return;
            state.radius = std::clamp<int32_t>(d.Number("vRound"), 0, kMaxRadius);
            ChartHostRedrawDialogObject(d.Dialog(), "us1");
        });
        d.Run();
        // A cancel is turned into -1, so one range test covers both a cancel and a number the form
        // does not take. The preview clamps instead: 1500 is drawn as 1000, but accepting it
        // returns false and leaves the radius.
        const int32_t typed = d.Accepted() ? d.Number("vRound") : -1;
        accepted = typed >= 0 && typed <= kMaxRadius;
        if (accepted)
            *radius = ChartPointsToUnits(typed);
    }
    d.Close();
    gCorner = outer;
    return accepted;
}

bool ChartAlignObjectsDialog(ChartDocument&, int16_t* horizontal, int16_t* vertical)
{
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    // Every opening starts from no change.
    AlignState state;
    AlignState* outer = gAlign;
    gAlign = &state;
    // All six buttons are cleared at each opening, to agree with the zero state. The answer is
    // later taken from the clicks kept in `state`, not from the button variables.
    for (const char* name : { "h1", "h2", "h3", "v1", "v2", "v3" })
        d.SetLong(name, 0);
    d.SetArea("us1", &AlignArea);
    bool accepted = false;
    if (d.Open("ct_AlignObjects", kAlignTitle)) {
        d.React([&](const uint8_t* object, int32_t event) {
            if (event != kChartFormClick)
                return;
            if (d.Is(object, "h@"))
                state.h = std::clamp<int16_t>(ChartButtonNumber(object, 1), 0, 3);
            else if (d.Is(object, "v@") && object[0] == 2)
                state.v = std::clamp<int16_t>(ChartButtonNumber(object, 1), 0, 3);
            ChartHostRedrawDialogObject(d.Dialog(), "us1");
        });
        d.Run();
        accepted = d.Accepted();
        if (accepted) {
            *horizontal = state.h;
            *vertical = state.v;
        }
    }
    d.Close();
    gAlign = outer;
    return accepted;
}

void ChartDrawCornerPreview(const TbRect& area, int32_t radiusPoints)
{
    TbPenReset();
    TbForeColorSetClassic(30);
    TbRectPaint(area);
    TbForeColorSetClassic(33);
    TbRect r = area;
    TbRectInset(&r, 3, 3);
    // The frame call takes the width and height of the corner's oval, which are twice the radius:
    // a radius of 8 points passes 16. Radius 0 is drawn as a plain rectangle.
    const int16_t corner = int16_t(std::clamp<int32_t>(radiusPoints * 2, 0, 32767));
    if (corner == 0)
        TbRectFrame(r);
    else
        TbRoundRectFrame(r, corner, corner);
}

void ChartDrawAlignPreview(const TbRect& area, int16_t horizontal, int16_t vertical)
{
    const int16_t W = int16_t(area.right - area.left), H = int16_t(area.bottom - area.top);
    TbPenReset();
    TbForeColorSetClassic(30);
    TbRectPaint(area);
    // The boxes differ in shape so that each alignment can be seen: in an area 100 by 80 the red
    // one is 25 by 40 and the yellow one 50 by 20. The yellow box is painted second and lies on
    // top where they meet.
    const int16_t redW = int16_t(W / 4), redH = int16_t(H / 2), yellowW = int16_t(W / 2), yellowH = int16_t(H / 4);
    const int16_t redL = Along(horizontal, true, area.left, W, redW), yellowL = Along(horizontal, false, area.left, W, yellowW);
    const int16_t redT = Along(vertical, true, area.top, H, redH), yellowT = Along(vertical, false, area.top, H, yellowH);
    const TbRect red { redT, redL, int16_t(redT + redH), int16_t(redL + redW) };
    const TbRect yellow { yellowT, yellowL, int16_t(yellowT + yellowH), int16_t(yellowL + yellowW) };
    TbForeColorSetClassic(205);
    TbRectPaint(red);
    TbForeColorSetClassic(69);
    TbRectPaint(yellow);
    TbForeColorSetClassic(33);
    TbRectFrame(red);
    TbRectFrame(yellow);
}

// --- Document preferences dialog ---

namespace {

constexpr int16_t kPreferencesTitle = 33;
constexpr int16_t kChartTypeMenu = 14555;
// The same scale as ChartPointsToUnits; sizes in this dialog are kept in units and shown in
// points.
constexpr int32_t kUnitsPerPoint = 1024;
constexpr int32_t kLeastSize = 72 * kUnitsPerPoint;
// The largest drawing area the document commands accept.
constexpr int32_t kLargestSize = 32767 * kUnitsPerPoint;

struct PreferenceState {
    int32_t pageWidth = 0, pageHeight = 0;  // document units
    int32_t width = 0, height = 0;
    int32_t maximum = kLargestSize;
    // The size in pixels of one page in the grid.
    TbPoint cell {};
    int32_t context = 0;
    int32_t dialog = 0;
};
// Set for the life of the preferences form, as gDepth is for its own. PreferenceArea writes
// through it as well, so a drag over the grid reaches the dialog function.
PreferenceState* gPreferences = nullptr;

// The grid block's extent along one axis: whole pages of a cell each, a part page its
// share of a cell (at least 2 pixels).
int16_t GridExtent(int32_t size, int32_t page, int16_t cell)
{
    // Without a page size the extent is one cell, which also avoids dividing by 0. For a cell of 9
    // and a page of 1000, a size of 2500 gives 2 * 9 + 500 * 9 / 1000 = 22; a size of 2050 has a
    // share of 0 and shows the least 2 pixels, giving 20. The cap keeps the result within 16 bits.
    if (page <= 0)
        return cell;
    const int32_t whole = size / page;
    const int32_t rest = size % page;
    int32_t extent = whole * cell;
    if (rest > 0)
        extent += std::max<int32_t>(2, int32_t(int64_t(rest) * cell / page));
    return int16_t(std::min<int32_t>(extent, 32000));
}

void DrawPageGrid(const TbRect& area, const PreferenceState& p)
{
    const RGBColor grey { 0x8000, 0x8000, 0x8000 };
    TbForeColorSet(grey);
    TbRectPaint(area);
    const int16_t w = GridExtent(p.width, p.pageWidth, p.cell.h), h = GridExtent(p.height, p.pageHeight, p.cell.v);
    const TbRect block { area.top, area.left, int16_t(std::min<int32_t>(area.top + h, area.bottom)),
        int16_t(std::min<int32_t>(area.left + w, area.right)) };
    TbForeColorSetClassic(30);
    TbRectPaint(block);
    TbForeColorSetClassic(33);
    TbPenSetLocation(int16_t(block.right - 1), block.top);
    TbLineDrawToPoint(int16_t(block.right - 1), int16_t(block.bottom - 1));
    TbLineDrawToPoint(block.left, int16_t(block.bottom - 1));
    // The steps are whole cells, so the cell must be larger than 0 or the loop would not end;
    // ChartPageGridCell gives 7 or 9. Stopping before the last pixel leaves the block's own edge
    // alone.
    for (int16_t x = int16_t(block.left + p.cell.h); x < block.right - 1; x = int16_t(x + p.cell.h)) {
        TbPenSetLocation(x, block.top);
        TbLineDrawToPoint(x, int16_t(block.bottom - 1));
    }
    for (int16_t y = int16_t(block.top + p.cell.v); y < block.bottom - 1; y = int16_t(y + p.cell.v)) {
        TbPenSetLocation(block.left, y);
        TbLineDrawToPoint(int16_t(block.right - 1), y);
    }
}

// The grid's routine: drawn at 6; at 1 the user drags over it and the cell under the
// pointer sets the size, told to the entries when the button is let go.
int32_t PreferenceArea(uint32_t context, int32_t message, intptr_t)
{
    PreferenceState* p = gPreferences;
    if (p == nullptr)
        return 0;
    TbRect area {};
    ChartHostGetDialogObjectRect(int32_t(context), "us1", &area);
    if (TbRectIsEmpty(area))
        return 0;
    if (message == kAreaDraw) {
        DrawPageGrid(area, *p);
        return 0;
    }
    if (message != kAreaClick)
        return 0;
    int16_t column = -1, row = -1;
    // Runs inside one click message until the button is released. The pointer's place gives a
    // count of pages: 20 pixels from the left with 9-pixel cells is column 20 / 9 + 1 = 3, so
    // three pages wide. Starting from -1 makes the first cell count as a change, and outside the
    // area the last size stays.
    do {
        TbPoint at {};
        TbMouseGetLocal(&at);
        if (TbPointInRect(at, area) && p->cell.h > 0 && p->cell.v > 0) {
            const int16_t c = int16_t((at.h - area.left) / p->cell.h + 1), r = int16_t((at.v - area.top) / p->cell.v + 1);
            if (c != column || r != row) {
                column = c;
                row = r;
                // The product is made in 64 bits and cut to the maximum, since pages times a page
                // size can pass 32 bits.
                p->width = int32_t(std::min<int64_t>(int64_t(column) * p->pageWidth, p->maximum));
                p->height = int32_t(std::min<int64_t>(int64_t(row) * p->pageHeight, p->maximum));
                DrawPageGrid(area, *p);
            }
        }
    } while (TbButtonStillDown());
    ChartHostSetDialogLong(int32_t(context), "vWidth", p->width / kUnitsPerPoint);
    ChartHostSetDialogLong(int32_t(context), "vHeight", p->height / kUnitsPerPoint);
    return 0;
}

struct SizeChoice {
    int32_t width, height;
};

} // namespace

// The menu lists types 1 to 8 first and 100 to 105 right after them as items 9 to 14, so 103 is
// item 12. ChartPreferenceTypeOfItem is the reverse, 12 + 91 = 103, and both answer 0 for what
// they do not know.
int16_t ChartPreferenceItemOfType(int16_t type)
{
    if (type >= 1 && type <= 8)
        return type;
    if (type >= 100 && type <= 105)
        return int16_t(type - 91);
    return 0;
}

int16_t ChartPreferenceTypeOfItem(int16_t item)
{
    if (item >= 1 && item <= 8)
        return item;
    if (item >= 9 && item <= 14)
        return int16_t(item + 91);
    return 0;
}

// Turns points into a size the document can take, in units and whole points: at least 72 points,
// at most `maximum`. 50 and 71 both become 72 * 1024 = 73728. The final division rounds down, so a
// maximum that is not a whole number of points is not exceeded.
int32_t ChartPreferenceSize(int32_t points, int32_t maximum)
{
    const int64_t units = int64_t(points) * kUnitsPerPoint;
    int64_t size = units > 71 * kUnitsPerPoint ? units : kLeastSize;
    size = std::min<int64_t>(size, maximum);
    return int32_t(size / kUnitsPerPoint * kUnitsPerPoint);
}

// The cell follows the page's shape, 9 on the longer side and 7 on the shorter. TbPoint has its
// vertical part first, so a wide page gets { 7, 9 }.
TbPoint ChartPageGridCell(int32_t pageWidth, int32_t pageHeight)
{
    if (pageWidth == pageHeight)
        return TbPoint { 9, 9 };
    return pageWidth > pageHeight ? TbPoint { 7, 9 } : TbPoint { 9, 7 };
}

int16_t ChartPreferencesDialog(ChartDocument& doc)
{
    const ChartDocRect r = ChartDocumentRect(doc);
    // Document coordinates grow upwards, so the height is top minus bottom.
    const int32_t width0 = r.right - r.left, height0 = r.top - r.bottom;
    const ChartPageSize page = ChartGetPageSize(ChartHandleOf(doc.settings.printRecord));
    PreferenceState state;
    // The page size is in 16.16 points: 612 points arrive as 612 * 65536 and become 612 * 1024
    // units.
    state.pageWidth = int32_t(int64_t(page.width) * kUnitsPerPoint / 65536);
    state.pageHeight = int32_t(int64_t(page.height) * kUnitsPerPoint / 65536);
    state.width = width0;
    state.height = height0;
    state.cell = ChartPageGridCell(state.pageWidth, state.pageHeight);
    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    state.context = d.Context();
    PreferenceState* outer = gPreferences;
    gPreferences = &state;
    d.SetLong("vAlert", doc.alertOnTypeChange != 0 ? 1 : 0);
    // Half a point is added so the entry shows the nearest whole point. The comparison after the
    // form closes uses the same rounding to see whether the entry was left alone.
    d.SetLong("vWidth", (width0 + kUnitsPerPoint / 2) / kUnitsPerPoint);
    d.SetLong("vHeight", (height0 + kUnitsPerPoint / 2) / kUnitsPerPoint);
    d.PresetPopUp("vList", kChartTypeMenu, ChartPreferenceItemOfType(doc.defaultChartType));
    d.SetArea("us1", &PreferenceArea);
    bool accepted = false;
    int32_t alert = 0, across = 0, item = 0;
    if (d.Open("ct_Preferences", kPreferencesTitle)) {
        state.dialog = d.Dialog();
        d.BeginUpdate();
        d.SetLong("vPrintV", doc.printAcross != 0 ? 0 : 1);
        d.SetLong("vPrintH", doc.printAcross != 0 ? 1 : 0);
        d.EndUpdate();
        d.React([&](const uint8_t* object, int32_t event) {
            if (event != kChartFormChanged)
                return;
            const bool isWidth = d.Is(object, "vWidth");
            if (!isWidth && !d.Is(object, "vHeight"))
                return;
            const char* name = isWidth ? "vWidth" : "vHeight";
            // The preview and the entry both get the corrected size: typing 50 redraws the grid
            // for 72 points and writes 72 back.
            const int32_t size = ChartPreferenceSize(d.Number(name), state.maximum);
            (isWidth ? state.width : state.height) = size;
            // The entry shows what the size became.
            if (size / kUnitsPerPoint != d.Number(name))
                d.SetLong(name, size / kUnitsPerPoint);
            ChartHostRedrawDialogObject(d.Dialog(), "us1");
        });
        d.Run();
        accepted = d.Accepted();
        if (accepted) {
            alert = d.Long("vAlert");
            across = d.Long("vPrintH");
            item = d.Long("vList");
            state.width = ChartPreferenceSize(d.Number("vWidth"), state.maximum);
            state.height = ChartPreferenceSize(d.Number("vHeight"), state.maximum);
        }
    }
    d.Close();
    gPreferences = outer;
    if (!accepted)
        return 0;
    const uint8_t newAlert = alert != 0 ? 1 : 0, newAcross = across != 0 ? 1 : 0;
    const int16_t newType = ChartPreferenceTypeOfItem(int16_t(item));
    // What the user left as it was changes nothing and marks nothing; a size typed the
    // way it shows keeps the area's own units.
    const bool sameWidth = state.width == width0 / kUnitsPerPoint * kUnitsPerPoint ||
                           state.width / kUnitsPerPoint == (width0 + kUnitsPerPoint / 2) / kUnitsPerPoint;
    const bool sameHeight = state.height == height0 / kUnitsPerPoint * kUnitsPerPoint ||
                            state.height / kUnitsPerPoint == (height0 + kUnitsPerPoint / 2) / kUnitsPerPoint;
    // An area of 600000 units is 585.9 points and shows as 586. Accepted untouched, it comes back
    // as 586 * 1024 = 600064, which differs from the original but rounds to the same 586, so it
    // counts as the same. Without this, opening and accepting the form would resize the area by a
    // few units.
    const bool sized = !(sameWidth && sameHeight);
    if (newAlert == doc.alertOnTypeChange && newAcross == doc.printAcross && newType == doc.defaultChartType && !sized)
        return 0;
    ChartMarkModified(doc);
    doc.alertOnTypeChange = newAlert;
    doc.printAcross = newAcross;
    doc.defaultChartType = newType;
    if (sized) {
        // The top-left corner stays, and the objects with it.
        ChartDocRect area = r;
        // A side that counts as the same keeps its exact units, even when the other one changes.
        // The bottom is the top minus the height, as the vertical axis points up.
        area.right = r.left + (sameWidth ? width0 : state.width);
        area.bottom = r.top - (sameHeight ? height0 : state.height);
        doc.settings.pageRect = area;
        ChartInvalidateDocRect(doc, area);
    }
    return 0;
}

// --- Field choice and field format dialogs ---

namespace {

constexpr int16_t kChooseFieldTitle = 36, kFieldFormatTitle = 21;

// The table's fields as the chooser lists them: the invisible ones only when the host
// lists them, none of the excluded types.
void FillFieldList(const ChartFormDialog& d, int16_t table, const char* excluded)
{
    ChartHostClearDialogArray(d.Context(), "vListFields");
    int16_t count = 0;
    if (table < 1 || ChartHostCountFields(table, &count) != 0)
        return;
    const bool invisibleListed = ChartHostListsInvisible();
    for (int16_t f = 1; f <= count; ++f) {
        int16_t type = -1, attributes = 0;
        uint8_t name[256] = {};
        if (ChartHostGetFieldInfo(table, f, &type, &attributes, name, true) != 0)
            continue;
        // The same rule as the shown positions: type 0 ends the list, never in it.
        const bool left = type != 0 && std::strchr(excluded, char(type)) != nullptr;
        // A line's place in this list is later turned back into a field by
        // ChartFieldAtShownPosition, so both have to leave out the same fields. The separate test
        // for type 0 is needed because strchr finds the terminating zero when it is asked for 0.
        if ((!invisibleListed && (attributes & 0x0100) != 0) || left)
            continue;
        ChartHostSetArrayItemText(d.Context(), "vListFields", kChartAppendIndex, name);
    }
}

} // namespace

// Lets the user pick a table and then one of its fields. The result is written only on a true
// return; "vOK" stays disabled until a field is chosen, and the final test on `chosen` repeats
// that rule for a form that ends in another way.
bool ChartChooseFieldDialog(ChartDocument&, bool picturesAllowed, int16_t* table, int16_t* field)
{
    // Zero-terminated lists of type codes (a type 0 would end them: no field type is 0
    // among those left out).
    const char withPictures[] = { 7, 30, 0 }, withoutPictures[] = { 3, 7, 30, 0 };
    const char* excluded = picturesAllowed ? withPictures : withoutPictures;
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    // The form opens on the first listed table, so `current` has to start as that table's number
    // to match position 1 of the list.
    int16_t current = ChartTableAtShownPosition(1), chosen = 0;
    ChartHostFillListWithTables(d.Context(), "vListTables", 0, false);
    d.SetLong("vListTables", 1);
    FillFieldList(d, current, excluded);
    d.SetLong("vListFields", 0);
    if (!d.Open("ct_ChooseField", kChooseFieldTitle))
        return false;
    d.BeginUpdate();
    d.EnableObject("vOK", false);
    d.EndUpdate();
    d.React([&](const uint8_t* object, int32_t event) {
        if (event != kChartFormClick)
            return;
        d.BeginUpdate();
        if (d.Is(object, "vListTables")) {
            const int32_t position = d.Long("vListTables");
            if (position >= 1) {
                current = ChartTableAtShownPosition(int16_t(position));
                FillFieldList(d, current, excluded);
            }
            // A field belongs to its table, so changing the table drops the choice and the button
            // goes off again. Keeping it would pair the old field's number with the new table.
            chosen = 0;
            d.SetLong("vListFields", 0);
        } else if (d.Is(object, "vListFields")) {
            const int32_t position = d.Long("vListFields");
            chosen = position >= 1 ? ChartFieldAtShownPosition(current, int16_t(position), excluded) : int16_t(0);
            if (chosen < 0)
                chosen = 0;
        }
        d.EnableObject("vOK", chosen > 0);
        d.EndUpdate();
    });
    d.Run();
    if (!d.Accepted() || chosen <= 0)
        return false;
    *table = current;
    *field = chosen;
    return true;
}

bool ChartFieldFormatDialog(ChartDocument&, int16_t* dateCode, int16_t* timeCode, uint8_t* format)
{
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    ChartHostFillListFromResource(d.Context(), "vList", MakeOSType('S', 'T', 'R', '#'), kChartNumberFormats);
    // Preset with the format `format` holds on entry (the list shows it when it is one of its own).
    int32_t shown = 0;
    for (int16_t i = 1; i <= kChartNumberFormatCount && shown == 0 && format[0] != 0; ++i) {
        uint8_t text[256] = {};
        TbStringListGetItem(text, kChartNumberFormats, i);
        // The length byte is compared along with the text, so a format that merely begins like a
        // listed one does not match.
        if (std::memcmp(text, format, size_t(format[0]) + 1) == 0)
            shown = i;
    }
    // This list comes straight from the resource and has no header line, so its positions are the
    // format numbers themselves, one less than in a list from ChartPresetFormatList.
    d.SetLong("vList", shown);
    d.SetText("vFormat", format);
    if (!d.Open("ct_FieldFormat", kFieldFormatTitle))
        return false;
    int32_t last = shown;
    d.React([&](const uint8_t* object, int32_t event) {
        if (event != kChartFormClick || !d.Is(object, "vList"))
            return;
        last = d.Long("vList");
        uint8_t text[256] = {};
        if (last >= 1 && last <= kChartNumberFormatCount)
            TbStringListGetItem(text, kChartNumberFormats, int16_t(last));
        d.BeginUpdate();
        d.SetText("vFormat", text);
        d.EndUpdate();
    });
    d.Run();
    if (!d.Accepted())
        return false;
    d.Text("vFormat", format);
    *dateCode = last >= 19 && last <= 24 ? int16_t(last - 18) : int16_t(0);
    *timeCode = last >= 25 && last <= 29 ? int16_t(last - 24) : int16_t(0);
    return true;
}

// --- Data values dialog ---

namespace {

constexpr int16_t kValuesTitle = 35;
constexpr int16_t kOrientationMenu = 14549;

// For pies and XY charts the stored codes do not run in step with the menu lines. The Places
// tables lead from code to item and the Codes tables from item to code; each pair must stay the
// other's reverse. Code 7 on a pie is item 3, and item 3 is code 7 again.
const int16_t kPiePlaces[][2] = { { 1, 4 }, { 4, 2 }, { 7, 3 } };
const int16_t kPieCodes[][2] = { { 1, 0 }, { 2, 4 }, { 3, 7 }, { 4, 1 } };
const int16_t kXYPlaces[][2] = { { 1, 2 }, { 4, 3 }, { 8, 6 }, { 9, 5 }, { 10, 4 } };
const int16_t kXYCodes[][2] = { { 1, 0 }, { 2, 1 }, { 3, 4 }, { 4, 10 }, { 5, 9 }, { 6, 8 } };
const int16_t kOrientItems[][2] = { { 0, 1 }, { 1, 2 }, { 2, 4 }, { 3, 3 } };

// Unlike ChartMapCode this takes its own answer for a key that is not listed, which is needed
// where 0 is a real code.
int16_t Lookup(const int16_t (*pairs)[2], int count, int16_t key, int16_t otherwise)
{
    for (int i = 0; i < count; ++i)
        if (pairs[i][0] == key)
            return pairs[i][1];
    return otherwise;
}

struct ValuesChoice {
    uint8_t place, content, orientation;
};

void StoreValues(Handle object, void* data)
{
    const auto* c = static_cast<ValuesChoice*>(data);
    uint8_t* r = ChartRecordBytes(ChartRecordOfObject(object));
    r[kCrDataLabelPlace] = c->place;
    r[kCrDataLabelContent] = c->content;
    r[kCrDataLabelOrientation] = c->orientation;
}

} // namespace

int16_t ChartValuesPlaceItem(int16_t type, int16_t code)
{
    if (type == 6)
        return Lookup(kPiePlaces, 3, code, 1);
    if (type == 8)
        return Lookup(kXYPlaces, 5, code, 1);
    // Code 7 has no item for the other types: the popup opens on none.
    return code >= 0 && code <= 6 ? int16_t(code + 1) : int16_t(0);
}

// Returns -1 for an item without a code, since 0 is a real place. The dialog keeps the chart's old
// place in that case.
int16_t ChartValuesPlaceCode(int16_t type, int16_t item)
{
    if (type == 6)
        return Lookup(kPieCodes, 4, item, -1);
    if (type == 8)
        return Lookup(kXYCodes, 6, item, -1);
    return item >= 1 && item <= 7 ? int16_t(item - 1) : int16_t(-1);
}

// Edits where the data values stand, what they show, how they are turned, and their format. The
// choices offered depend on the chart's type: pies, XY charts and the rest have position menus of
// their own, and XY charts a shorter display menu.
int16_t ChartValuesDialog(ChartDocument& doc)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = SelectedChart(doc, &object, &record); error != 0)
        return error;
    const uint8_t* r = ChartRecordBytes(record);
    const int16_t type = r[kCrType];
    const bool xy = type == 8;
    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    d.PresetPopUp("vPosition", type == 6 ? 14553 : xy ? 14563 : 14552, ChartValuesPlaceItem(type, r[kCrDataLabelPlace]));
    if (!ChartValuesPlaceItem(type, r[kCrDataLabelPlace]))
        d.SetLong("vPosition", 0);
    const int16_t content = r[kCrDataLabelContent];
    d.PresetPopUp("vDisplay", xy ? 14564 : 14551,
                  xy ? (content == 2 ? 2 : 1) : (content >= 0 && content <= 4 ? int16_t(content + 1) : int16_t(1)));
    d.PresetPopUp("vOrient", kOrientationMenu, Lookup(kOrientItems, 4, r[kCrDataLabelOrientation], 1));
    uint8_t stored[256];
    StoredFormat(record, kChartSettingValuesFormat, stored);
    ChartPresetFormatList(d, "vFormat", "vName", stored);
    if (!d.Open("ct_Values", kValuesTitle))
        return 0;
    d.React([&](const uint8_t* name, int32_t event) {
        if (event != kChartFormClick || !d.Is(name, "vFormat"))
            return;
        d.BeginUpdate();
        ChartFormatPicked(d, "vFormat", "vName");
        d.EndUpdate();
    });
    d.Run();
    if (!d.Accepted())
        return 0;
    // Starts from the chart's present values, so an answer outside the menus changes nothing.
    ValuesChoice c { r[kCrDataLabelPlace], r[kCrDataLabelContent], r[kCrDataLabelOrientation] };
    // An item without a code leaves the chart's value as it was.
    if (const int16_t place = ChartValuesPlaceCode(type, int16_t(d.Long("vPosition"))); place >= 0)
        c.place = uint8_t(place);
    const int32_t shown = d.Long("vDisplay");
    if (xy && (shown == 1 || shown == 2))
        c.content = shown == 1 ? 0 : 2;
    else if (!xy && shown >= 1 && shown <= 5)
        c.content = uint8_t(shown - 1);
    // The reverse of kOrientItems: items 3 and 4 stand for codes 3 and 2, so subtracting one from
    // the item would not do.
    const int16_t orientations[] = { 0, 1, 3, 2 };
    if (const int32_t item = d.Long("vOrient"); item >= 1 && item <= 4)
        c.orientation = uint8_t(orientations[item - 1]);
    KeptFormat format;
    format.Read(d, "vName");
    d.Close();
    ChartApplyObjectChange(doc, object, StoreValues, &c);
    format.Store(record, kChartSettingValuesFormat);
    return 0;
}

// --- Category axis dialog ---

namespace {

constexpr int16_t kTickMenu = 14543, kLabelOrientationMenu = 14546, kPositionMenu = 14556, kSwappedPositionMenu = 14557;
// Label orientation codes and their popup items.
const int16_t kLabelOrientations[][2] = { { 0, 1 }, { 1, 2 }, { 2, 4 }, { 3, 3 }, { 4, 5 }, { 5, 6 } };

struct CategoryChoice {
    uint8_t interval, automatic, tick, place, orientation, reversed;
    double cross;
};

void StoreCategoryAxis(Handle object, void* data)
{
    const auto* c = static_cast<CategoryChoice*>(data);
    Handle record = ChartRecordOfObject(object);
    uint8_t* r = ChartRecordBytes(record);
    r[kCrLabelInterval] = c->interval;
    r[kCrAutoInterval] = c->automatic;
    r[kCrCategoryTick] = c->tick;
    r[kCrCategoryLabelPlace] = c->place;
    r[kCrCategoryLabelOrientation] = c->orientation;
    r[kCrCategoryReversed] = c->reversed;
    // Copied byte by byte because the field sits at a byte offset in the record, which need not be
    // aligned for a double.
    std::memcpy(r + kCrCrossingValue, &c->cross, 8);
}

// The 2D and 3D category axis dialogs: a frequency typed into "vFreq" is the user's,
// no longer the automatic one (an entry tells no click, only what was typed); a
// format picked in "vFormat" shows in `formatText`.
void ReactToCategoryLabels(ChartFormDialog& d, const char* formatText)
{
    // The lambda keeps a reference to the dialog and the bare pointer `formatText`, so both have
    // to last until Run returns; the callers pass string literals.
    d.React([&d, formatText](const uint8_t* name, int32_t event) {
        const bool frequency = d.Is(name, "vFreq") && (event == kChartFormClick || event == kChartFormChanged);
        const bool format = event == kChartFormClick && d.Is(name, "vFormat");
        if (!frequency && !format)
            return;
        d.BeginUpdate();
        if (frequency)
            d.SetLong("vChFreq", 0);
        else
            ChartFormatPicked(d, "vFormat", formatText);
        d.EndUpdate();
    });
}

} // namespace

// Edits the category axis of a 2D chart. Presets go in before the form opens, the automatic
// frequency and the reverse switch are set again after it, and each answer is checked against its
// range before it replaces the record's value.
int16_t ChartCategoryAxisDialog(ChartDocument& doc)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = SelectedChart(doc, &object, &record); error != 0)
        return error;
    const uint8_t* r = ChartRecordBytes(record);
    if (r[kCr2DFlag] == 0)
        return kChartErrWrongFamily;
    const bool swapped = ChartTypeAxesSwapped(&doc, record);
    double cross = 0;
    std::memcpy(&cross, r + kCrCrossingValue, 8);
    const int16_t titleItem = ChartAxisDialogTitle(record, 0, false);
    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    uint8_t title[256] = {};
    TbStringListGetItem(title, kChartDialogTitles, titleItem);
    d.SetText("vTitle", title);
    d.SetLong("vFreq", r[kCrLabelInterval]);
    d.PresetPopUp("vMarks", kTickMenu, r[kCrCategoryTick] <= 3 ? int16_t(r[kCrCategoryTick] + 1) : int16_t(0));
    // When the type draws its axes swapped, the category axis takes the other position menu. The
    // codes are the same in both, place plus 1, so the reading below needs no distinction.
    d.PresetPopUp("vPosition", swapped ? kSwappedPositionMenu : kPositionMenu,
                  r[kCrCategoryLabelPlace] <= 2 ? int16_t(r[kCrCategoryLabelPlace] + 1) : int16_t(0));
    d.PresetPopUp("vOrientation", kLabelOrientationMenu, Lookup(kLabelOrientations, 6, r[kCrCategoryLabelOrientation], 0));
    uint8_t stored[256];
    // The label formats have one setting for each axis, counted from this constant: 0 category, 1
    // value, 2 series.
    StoredFormat(record, kChartSettingLabelFormat + 0, stored);
    ChartPresetFormatList(d, "vFormat", "vMessage", stored);
    d.SetLong("vReverse", r[kCrCategoryReversed] != 0 ? 1 : 0);
    // On a date value axis the crossing is a date.
    const bool dateCross = r[kCrAxisKind] == kChartAxisDate;
    if (dateCross)
        d.SetDayNumber("vCross", ChartStoredDay(cross));
    else
        d.SetReal("vCross", cross);
    if (!d.Open("ct_2DAxisCategory", titleItem))
        return 0;
    // What the form's own opening would set again.
    d.BeginUpdate();
    d.SetLong("vChFreq", r[kCrAutoInterval] != 0 ? 1 : 0);
    d.SetLong("vReverse", r[kCrCategoryReversed] != 0 ? 1 : 0);
    d.EndUpdate();
    ReactToCategoryLabels(d, "vMessage");
    d.Run();
    if (!d.Accepted())
        return 0;
    CategoryChoice c { r[kCrLabelInterval], r[kCrAutoInterval], r[kCrCategoryTick], r[kCrCategoryLabelPlace],
        r[kCrCategoryLabelOrientation], r[kCrCategoryReversed], cross };
    // A frequency the axis cannot have keeps the old one, as the label command does.
    if (const int32_t frequency = d.Number("vFreq"); frequency >= 1 && frequency <= 255)
        c.interval = uint8_t(frequency);
    c.automatic = d.Long("vChFreq") != 0 ? 1 : 0;
    if (const int32_t tick = d.Long("vMarks"); tick >= 1 && tick <= 4)
        c.tick = uint8_t(tick - 1);
    if (const int32_t place = d.Long("vPosition"); place >= 1 && place <= 3)
        c.place = uint8_t(place - 1);
    // Searches the pairs from item to code; an item that is not among them leaves the old
    // orientation.
    for (const auto& pair : kLabelOrientations)
        if (pair[1] == d.Long("vOrientation"))
            c.orientation = uint8_t(pair[0]);
    c.reversed = d.Long("vReverse") != 0 ? 1 : 0;
    if (dateCross) {
        // A date that cannot be read gives 0 and keeps the old crossing; on the other axes a
        // number that is not finite does the same.
        if (const int32_t days = d.DayNumber("vCross"); days > 0)
            c.cross = days;
    } else if (const double x = d.Decimal("vCross"); std::isfinite(x)) {
        c.cross = x;
    }
    KeptFormat format;
    format.Read(d, "vMessage");
    d.Close();
    ChartApplyObjectChange(doc, object, StoreCategoryAxis, &c);
    format.Store(record, kChartSettingLabelFormat + 0);
    return 0;
}

// --- Value axis dialog ---

namespace {

constexpr double kLeastLogBound = 0.0001;

double RecordDouble(const uint8_t* r, int32_t at)
{
    double v = 0;
    std::memcpy(&v, r + at, 8);
    return v;
}

// The answers of both the value axis and an XY chart's X axis. The two store functions decide
// which fields are kept, and ReadValueScale fills the scale part by member name.
struct ValueAxisChoice {
    uint8_t kind, autoMin, autoMax, autoMinor, autoMajor, majorTick, minorTick, place, orientation, reversed;
    double min, max, minor, major;
    int16_t minorUnit, majorUnit, cross;
};

void StoreValueAxis(Handle object, void* data)
{
    const auto* c = static_cast<ValueAxisChoice*>(data);
    uint8_t* r = ChartRecordBytes(ChartRecordOfObject(object));
    r[kCrAxisKind] = c->kind;
    r[kCrAutoMin] = c->autoMin;
    r[kCrAutoMax] = c->autoMax;
    r[kCrAutoMinor] = c->autoMinor;
    r[kCrAutoMajor] = c->autoMajor;
    r[kCrMajorTick] = c->majorTick;
    r[kCrMinorTick] = c->minorTick;
    r[kCrValueLabelPlace] = c->place;
    r[kCrValueLabelOrientation] = c->orientation;
    r[kCrValueReversed] = c->reversed;
    std::memcpy(r + kCrAxisMin, &c->min, 8);
    std::memcpy(r + kCrAxisMax, &c->max, 8);
    std::memcpy(r + kCrMinorStep, &c->minor, 8);
    std::memcpy(r + kCrMajorStep, &c->major, 8);
    std::memcpy(r + kCrMinorUnit, &c->minorUnit, 2);
    std::memcpy(r + kCrMajorUnit, &c->majorUnit, 2);
    std::memcpy(r + kCrCrossCategory, &c->cross, 2);
}

// An XY chart's X axis keeps its scale in the type block and its direction and label
// orientation in the category fields, which its drawing reads.
void StoreXAxis(Handle object, void* data)
{
    const auto* c = static_cast<ValueAxisChoice*>(data);
    Handle record = ChartRecordOfObject(object);
    uint8_t* r = ChartRecordBytes(record);
    uint8_t* b = ChartXYBlock(record);
    if (r == nullptr || b == nullptr)
        return;
    b[kXYKind] = c->kind;
    b[kXYAutoMin] = c->autoMin;
    b[kXYAutoMax] = c->autoMax;
    b[kXYAutoMinor] = c->autoMinor;
    b[kXYAutoMajor] = c->autoMajor;
    // The scale is read, changed and written back as a whole, so parts of it that the dialog does
    // not ask for keep their values.
    ChartScale s = ChartXYScale(record);
    s.minimum = c->min;
    s.maximum = c->max;
    s.minorStep = c->minor;
    s.majorStep = c->major;
    s.minorUnit = c->minorUnit;
    s.majorUnit = c->majorUnit;
    ChartXYSetScale(record, s);
    r[kCrCategoryReversed] = c->reversed;
    r[kCrCategoryLabelOrientation] = c->orientation;
}

// The logarithmic mode's states: the steps automatic and their entries off, the bounds
// at least 0.0001; off, every limit goes.
void LogMode(const ChartFormDialog& d, bool on)
{
    // Called when the box is clicked and once at opening on a logarithmic axis. Zero and negative
    // bounds have no logarithm, so they are replaced at once by 0.0001. Switching the mode off
    // frees the step controls but leaves the automatic boxes ticked until the user enters a step.
    if (on) {
        d.SetLong("vChMajor", 1);
        d.SetLong("vChMinor", 1);
        for (const char* bound : { "vEdMin", "vEdMax" }) {
            ChartHostSetEntryMinimum(d.Context(), bound, kLeastLogBound);
            if (d.Decimal(bound) <= 0)
                d.SetReal(bound, kLeastLogBound);
        }
    } else {
        ChartHostSetEntryMinimum(d.Context(), "vEdMin");
        ChartHostSetEntryMinimum(d.Context(), "vEdMax");
    }
    d.Enable("vChMajor", !on);
    d.Enable("vChMinor", !on);
    d.EnableObject("vEdMajor", !on);
    d.EnableObject("vEdMinor", !on);
}

// A step accepts no value below 0.0001 unless it is automatic.
void StepLimits(const ChartFormDialog& d)
{
    // The limit depends on the automatic boxes, which a click or a typed entry can switch, so
    // ReactToScale calls this at its end, and the dialogs once more when they open.
    for (const auto& pair : { std::pair<const char*, const char*> { "vEdMinor", "vChMinor" }, { "vEdMajor", "vChMajor" } }) {
        if (d.Long(pair.second) != 0)
            ChartHostSetEntryMinimum(d.Context(), pair.first);
        else
            ChartHostSetEntryMinimum(d.Context(), pair.first, kLeastLogBound);
    }
}


// The value axis dialogs' reaction to the scale's objects: the log box, the format
// list (its text into `formatText`), and a bound or step typed, no longer automatic.
void ReactToScale(const ChartFormDialog& d, const uint8_t* name, int32_t event, const char* formatText)
{
    const bool typed = event == kChartFormClick || event == kChartFormChanged;
    if (event == kChartFormClick && d.Is(name, "vLog")) {
        LogMode(d, d.Long("vLog") != 0);
    } else if (event == kChartFormClick && d.Is(name, "vLiFormat")) {
        ChartFormatPicked(d, "vLiFormat", formatText);
    } else if (typed) {
        static const char* const pairs[][2] = { { "vEdMin", "vChMin" }, { "vEdMax", "vChMax" },
            { "vEdMajor", "vChMajor" }, { "vEdMinor", "vChMinor" } };
        // Typing into an entry clears its automatic box; otherwise ReadValueScale would skip the
        // typed value, as it reads an entry only when its box is off.
        for (const auto& pair : pairs)
            if (d.Is(name, pair[0]))
                d.SetLong(pair[1], 0);
    }
    StepLimits(d);
}

// The scale as the accepted dialog leaves it: linear or logarithmic (not on a date
// axis), the automatic boxes, the bounds as stored (log10 on a logarithmic axis, where
// a bound not above 0 becomes the least one), steps of at least 0.0001 and, on a date
// axis, the units of the two pop-ups named.
template <typename Choice>
void ReadValueScale(const ChartFormDialog& d, Choice& c, bool date, const char* minorUnit, const char* majorUnit)
{
    // Works for both choice structures as long as they share these member names. A bound or step
    // left automatic keeps the stored number. On a logarithmic axis a typed 1000 is stored as 3,
    // and -5 is first raised to 0.0001 and stored as -4.
    const bool logOn = !date && d.Long("vLog") != 0;
    // A date axis stays a date axis: its kind comes from the data and the dialogs disable the log
    // box for it.
    if (!date)
        c.kind = logOn ? 1 : 0;
    c.autoMin = d.Long("vChMin") != 0 ? 1 : 0;
    c.autoMax = d.Long("vChMax") != 0 ? 1 : 0;
    c.autoMajor = d.Long("vChMajor") != 0 ? 1 : 0;
    c.autoMinor = d.Long("vChMinor") != 0 ? 1 : 0;
    auto bound = [&](const char* name, double* stored) {
        if (date) {
            if (const int32_t days = d.DayNumber(name); days > 0)
                *stored = days;
            return;
        }
        double x = d.Decimal(name);
        if (!std::isfinite(x))
            return;
        if (logOn) {
            if (x <= 0)
                x = kLeastLogBound;
            x = ChartAxisLog10(x);
        }
        *stored = x;
    };
    if (!c.autoMin)
        bound("vEdMin", &c.min);
    if (!c.autoMax)
        bound("vEdMax", &c.max);
    if (!c.autoMinor) {
        if (const double x = d.Decimal("vEdMinor"); std::isfinite(x) && x >= kLeastLogBound)
            c.minor = x;
        if (date)
            if (const int32_t u = d.Long(minorUnit); u >= 1 && u <= 4)
                c.minorUnit = int16_t(u + 1);
    }
    if (!c.autoMajor) {
        if (const double x = d.Decimal("vEdMajor"); std::isfinite(x) && x >= kLeastLogBound)
            c.major = x;
        if (date)
            if (const int32_t u = d.Long(majorUnit); u >= 1 && u <= 4)
                c.majorUnit = int16_t(u + 1);
    }
}

} // namespace

// The constant is log10 of 2, so this is the base 10 logarithm made from the base 2 one; x must be
// above 0. PresetBound undoes it with a power of 10.
double ChartAxisLog10(double x) { return std::log2(x) * 0.30102999566398119523; }

namespace {

// A bound as the form shows it: a date on a date axis, 10 to the power of the stored
// exponent on a logarithmic one.
void PresetBound(const ChartFormDialog& d, const char* name, uint8_t kind, double stored)
{
    if (kind == kChartAxisDate)
        d.SetDayNumber(name, ChartStoredDay(stored));
    else
        d.SetReal(name, kind == kChartAxisLog ? std::pow(10.0, stored) : stored);
}

// One form for two axes: a 2D chart's value axis, or with `xAxis` the X axis of an XY chart, whose
// scale lies in the type block. The X axis needs chart type 8 and that block, and is refused
// otherwise.
int16_t ValueAxisDialog(ChartDocument& doc, bool xAxis)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = SelectedChart(doc, &object, &record); error != 0)
        return error;
    const uint8_t* r = ChartRecordBytes(record);
    if (r[kCr2DFlag] == 0)
        return kChartErrWrongFamily;
    const uint8_t* xy = xAxis ? ChartXYBlock(record) : nullptr;
    if (xAxis && (r[kCrType] != 8 || xy == nullptr))
        return kChartErrBadChartType;
    const bool swapped = ChartTypeAxesSwapped(&doc, record);
    ValueAxisChoice c { r[kCrAxisKind], r[kCrAutoMin], r[kCrAutoMax], r[kCrAutoMinor], r[kCrAutoMajor],
        r[kCrMajorTick], r[kCrMinorTick], r[kCrValueLabelPlace], r[kCrValueLabelOrientation], r[kCrValueReversed],
        RecordDouble(r, kCrAxisMin), RecordDouble(r, kCrAxisMax), RecordDouble(r, kCrMinorStep),
        RecordDouble(r, kCrMajorStep), ChartRecordGet16(record, kCrMinorUnit), ChartRecordGet16(record, kCrMajorUnit),
        ChartRecordGet16(record, kCrCrossCategory) };
    // Replaces the scale, orientation and direction taken from the value axis above. The tick
    // marks, label place and crossing still hold the value axis's numbers, but StoreXAxis does not
    // write them.
    if (xAxis) {
        const ChartScale s = ChartXYScale(record);
        c.kind = xy[kXYKind];
        c.autoMin = xy[kXYAutoMin];
        c.autoMax = xy[kXYAutoMax];
        c.autoMinor = xy[kXYAutoMinor];
        c.autoMajor = xy[kXYAutoMajor];
        c.min = s.minimum;
        c.max = s.maximum;
        c.minor = s.minorStep;
        c.major = s.majorStep;
        c.minorUnit = s.minorUnit;
        c.majorUnit = s.majorUnit;
        c.orientation = r[kCrCategoryLabelOrientation];
        c.reversed = r[kCrCategoryReversed];
    }
    const uint8_t kind = c.kind;
    // Taken once, at opening. The user can switch the logarithmic mode but not turn an axis into a
    // date axis or back, so `date` can be used again when the answers are read.
    const bool log = kind == 1, date = kind == 2;
    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    const int16_t titleItem = ChartAxisDialogTitle(record, xAxis ? 0 : 1, false);
    uint8_t title[256] = {};
    TbStringListGetItem(title, kChartDialogTitles, titleItem);
    d.SetText("vTitle", title);
    d.PresetPopUp("vLiMajor", kTickMenu, c.majorTick <= 3 ? int16_t(c.majorTick + 1) : int16_t(0));
    d.PresetPopUp("vLiMinor", kTickMenu, c.minorTick <= 3 ? int16_t(c.minorTick + 1) : int16_t(0));
    // The value axis runs across the category axis, so it uses the opposite position menu from the
    // one ChartCategoryAxisDialog picks; an XY chart's X axis lies like a plain category axis.
    d.PresetPopUp("vLiPos", swapped || xAxis ? kPositionMenu : kSwappedPositionMenu,
        c.place <= 2 ? int16_t(c.place + 1) : int16_t(0));
    d.PresetPopUp("vLiOrient", kLabelOrientationMenu, Lookup(kLabelOrientations, 6, c.orientation, 0));
    uint8_t stored[256];
    StoredFormat(record, kChartSettingLabelFormat + 1, stored);
    ChartPresetFormatList(d, "vLiFormat", "vMessage", stored);
    if (!xAxis)
        d.SetReal("vCross", c.cross);
    PresetBound(d, "vEdMin", kind, c.min);
    PresetBound(d, "vEdMax", kind, c.max);
    d.SetReal("vEdMinor", c.minor);
    d.SetReal("vEdMajor", c.major);
    const int16_t units[][2] = { { 2, 1 }, { 3, 2 }, { 4, 3 }, { 5, 4 } };
    d.PresetPopUp("vLiMajU", 14545, Lookup(units, 4, c.majorUnit, 0));
    d.PresetPopUp("vLiMinU", 14545, Lookup(units, 4, c.minorUnit, 0));
    d.SetLong("vReverse", c.reversed != 0 ? 1 : 0);
    d.SetLong("vLog", log ? 1 : 0);
    d.SetLong("vChMin", c.autoMin);
    d.SetLong("vChMax", c.autoMax);
    d.SetLong("vChMajor", c.autoMajor);
    d.SetLong("vChMinor", c.autoMinor);
    if (!d.Open("ct_2DAxisValues", titleItem))
        return 0;
    d.BeginUpdate();
    d.EnableObject("vLog", !date);
    if (xAxis) {
        // The X axis crosses nowhere; its ticks, place and label format are drawn as
        // the chart's type fixes them, so nothing here would be kept.
        for (const char* fixed : { "vCross", "vLiMajor", "vLiMinor", "vLiPos", "vLiFormat", "vMessage" })
            d.EnableObject(fixed, false);
    }
    // Units such as those of a date step mean nothing on a number axis, so their pop-ups show on a
    // date axis only.
    d.Show("vLiMajU", date);
    d.Show("vLiMinU", date);
    if (log)
        LogMode(d, true);
    StepLimits(d);
    d.EndUpdate();
    d.React([&](const uint8_t* name, int32_t event) {
        d.BeginUpdate();
        ReactToScale(d, name, event, "vMessage");
        d.EndUpdate();
    });
    d.Run();
    if (!d.Accepted())
        return 0;
    if (const int32_t t = d.Long("vLiMajor"); t >= 1 && t <= 4)
        c.majorTick = uint8_t(t - 1);
    if (const int32_t t = d.Long("vLiMinor"); t >= 1 && t <= 4)
        c.minorTick = uint8_t(t - 1);
    if (const int32_t p = d.Long("vLiPos"); p >= 1 && p <= 3)
        c.place = uint8_t(p - 1);
    for (const auto& pair : kLabelOrientations)
        if (pair[1] == d.Long("vLiOrient"))
            c.orientation = uint8_t(pair[0]);
    // The crossing is a category number in 16 bits. Fractions are cut towards zero, 2.9 to 2 and
    // -2.9 to -2, and a number outside the range keeps the old one.
    if (const double x = d.Decimal("vCross"); std::isfinite(x) && x >= -32768 && x <= 32767)
        c.cross = int16_t(std::trunc(x));
    c.reversed = d.Long("vReverse") != 0 ? 1 : 0;
    ReadValueScale(d, c, date, "vLiMinU", "vLiMajU");
    KeptFormat format;
    format.Read(d, "vMessage");
    d.Close();
    if (xAxis) {
        ChartApplyObjectChange(doc, object, StoreXAxis, &c);
        // The X axis returns before the label format is stored. The record has one value label
        // format, shown here but belonging to the other axis.
        return 0;
    }
    ChartApplyObjectChange(doc, object, StoreValueAxis, &c);
    format.Store(record, kChartSettingLabelFormat + 1);
    return 0;
}

} // namespace

int16_t ChartValueAxisDialog(ChartDocument& doc) { return ValueAxisDialog(doc, false); }

int16_t ChartXAxisDialog(ChartDocument& doc) { return ValueAxisDialog(doc, true); }

// --- 3D axis dialogs ---

namespace {

// A 3D chart's label block of an axis (0 category, 1 value, 2 series): its first byte
// the place (0: no labels), the next its orientation.
uint8_t* Label3D(uint8_t* r, int16_t axis) { return r + kCr3DLabels + axis * kChart3DLabelSize; }

// `axis` is 0 for the category axis or 2 for the series axis and decides which frequency fields
// and which label block StoreCatSeries writes.
struct CatSeriesChoice {
    int16_t axis;
    uint8_t frequency, automatic, place, orientation;
};

void StoreCatSeries(Handle object, void* data)
{
    const auto* c = static_cast<CatSeriesChoice*>(data);
    uint8_t* r = ChartRecordBytes(ChartRecordOfObject(object));
    r[c->axis == 0 ? kCr3DCategoryFrequency : kCr3DSeriesFrequency] = c->frequency;
    r[c->axis == 0 ? kCr3DCategoryAutoFrequency : kCr3DSeriesAutoFrequency] = c->automatic;
    Label3D(r, c->axis)[0] = c->place;
    Label3D(r, c->axis)[1] = c->orientation;
}

// The scale members have the same names as in ValueAxisChoice, so ReadValueScale can fill either.
// The 3D form asks for no ticks, crossing or direction, so they are missing here.
struct Value3DChoice {
    uint8_t kind, autoMin, autoMax, autoMinor, autoMajor, place, orientation;
    double min, max, minor, major;
    int16_t minorUnit, majorUnit;
};

void StoreValue3D(Handle object, void* data)
{
    const auto* c = static_cast<Value3DChoice*>(data);
    uint8_t* r = ChartRecordBytes(ChartRecordOfObject(object));
    r[kCrAxisKind] = c->kind;
    r[kCrAutoMin] = c->autoMin;
    r[kCrAutoMax] = c->autoMax;
    r[kCrAutoMinor] = c->autoMinor;
    r[kCrAutoMajor] = c->autoMajor;
    Label3D(r, 1)[0] = c->place;
    Label3D(r, 1)[1] = c->orientation;
    std::memcpy(r + kCrAxisMin, &c->min, 8);
    std::memcpy(r + kCrAxisMax, &c->max, 8);
    std::memcpy(r + kCrMinorStep, &c->minor, 8);
    std::memcpy(r + kCrMajorStep, &c->major, 8);
    std::memcpy(r + kCrMinorUnit, &c->minorUnit, 2);
    std::memcpy(r + kCrMajorUnit, &c->majorUnit, 2);
}

// SelectedChart narrowed to 3D charts. A 2D chart gives the wrong family error, although the two
// outputs are set by then.
int16_t Selected3DChart(ChartDocument& doc, Handle* object, Handle* record)
{
    if (const int16_t error = SelectedChart(doc, object, record); error != 0)
        return error;
    return ChartRecordBytes(*record)[kCr2DFlag] != 0 ? int16_t(kChartErrWrongFamily) : int16_t(0);
}

} // namespace

// One form serves the category axis (0) and the series axis (2) of a 3D chart; the value axis has
// a dialog of its own, so 1 is refused here.
int16_t Chart3DCategorySeriesAxisDialog(ChartDocument& doc, int16_t axis)
{
    if (axis != 0 && axis != 2)
        return kBadAxis;
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = Selected3DChart(doc, &object, &record); error != 0)
        return error;
    uint8_t* r = ChartRecordBytes(record);
    CatSeriesChoice c { axis, r[axis == 0 ? kCr3DCategoryFrequency : kCr3DSeriesFrequency],
        r[axis == 0 ? kCr3DCategoryAutoFrequency : kCr3DSeriesAutoFrequency], Label3D(r, axis)[0],
        Label3D(r, axis)[1] };
    const int16_t titleItem = ChartAxisDialogTitle(record, axis, false);
    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    uint8_t title[256] = {};
    TbStringListGetItem(title, kChartDialogTitles, titleItem);
    d.SetText("vTitle", title);
    d.SetLong("vFreq", c.frequency);
    // These menus have two lines, for place 0, which hides the labels, and place 1. Another stored
    // code opens the pop-up without a preset item and is kept unless the user picks one.
    d.PresetPopUp("vPosition", axis == 0 ? 14558 : 14560, c.place <= 1 ? int16_t(c.place + 1) : int16_t(0));
    d.PresetPopUp("vOrient", kLabelOrientationMenu, Lookup(kLabelOrientations, 6, c.orientation, 0));
    uint8_t stored[256];
    StoredFormat(record, uint8_t(kChartSettingLabelFormat + axis), stored);
    ChartPresetFormatList(d, "vFormat", "vName", stored);
    if (!d.Open("ct_3DAxisCatSeries", titleItem))
        return 0;
    d.BeginUpdate();
    d.SetLong("vChFreq", c.automatic != 0 ? 1 : 0);
    d.EndUpdate();
    ReactToCategoryLabels(d, "vName");
    d.Run();
    if (!d.Accepted())
        return 0;
    if (const int32_t frequency = d.Number("vFreq"); frequency >= 1 && frequency <= 255)
        c.frequency = uint8_t(frequency);
    c.automatic = d.Long("vChFreq") != 0 ? 1 : 0;
    if (const int32_t place = d.Long("vPosition"); place >= 1 && place <= 2)
        c.place = uint8_t(place - 1);
    for (const auto& pair : kLabelOrientations)
        if (pair[1] == d.Long("vOrient"))
            c.orientation = uint8_t(pair[0]);
    KeptFormat format;
    format.Read(d, "vName");
    d.Close();
    ChartApplyObjectChange(doc, object, StoreCatSeries, &c);
    format.Store(record, uint8_t(kChartSettingLabelFormat + axis));
    return 0;
}

// Edits the value axis of a 3D chart with the same scale helpers as the 2D dialog. The scale
// fields are the ones a 2D chart's value axis uses too, while the label place and orientation come
// from the 3D label block.
int16_t Chart3DValueAxisDialog(ChartDocument& doc)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = Selected3DChart(doc, &object, &record); error != 0)
        return error;
    const uint8_t* r = ChartRecordBytes(record);
    const bool swapped = ChartTypeAxesSwapped(&doc, record);
    const uint8_t kind = r[kCrAxisKind];
    const bool log = kind == 1, date = kind == 2;
    uint8_t* label = Label3D(ChartRecordBytes(record), 1);
    Value3DChoice c { kind, r[kCrAutoMin], r[kCrAutoMax], r[kCrAutoMinor], r[kCrAutoMajor], label[0], label[1],
        RecordDouble(r, kCrAxisMin), RecordDouble(r, kCrAxisMax), RecordDouble(r, kCrMinorStep),
        RecordDouble(r, kCrMajorStep), ChartRecordGet16(record, kCrMinorUnit), ChartRecordGet16(record, kCrMajorUnit) };
    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    const int16_t titleItem = 7;
    uint8_t title[256] = {};
    TbStringListGetItem(title, kChartDialogTitles, titleItem);
    d.SetText("vTitle", title);
    d.PresetPopUp("vLiPos", swapped ? kSwappedPositionMenu : kPositionMenu, c.place <= 2 ? int16_t(c.place + 1) : int16_t(0));
    d.PresetPopUp("vLiOrient", kLabelOrientationMenu, Lookup(kLabelOrientations, 6, c.orientation, 0));
    uint8_t stored[256];
    StoredFormat(record, kChartSettingLabelFormat + 1, stored);
    ChartPresetFormatList(d, "vLiFormat", "vEdLabels", stored);
    PresetBound(d, "vEdMin", kind, c.min);
    PresetBound(d, "vEdMax", kind, c.max);
    d.SetReal("vEdMinor", c.minor);
    d.SetReal("vEdMajor", c.major);
    const int16_t units[][2] = { { 2, 1 }, { 3, 2 }, { 4, 3 }, { 5, 4 } };
    // In this form "vLiMajor" and "vLiMinor" are the date units of the steps; in the 2D form the
    // same names are the tick mark menus. That is why ReadValueScale is told the names of the unit
    // pop-ups by its callers.
    d.PresetPopUp("vLiMajor", 14545, Lookup(units, 4, c.majorUnit, 0));
    d.PresetPopUp("vLiMinor", 14545, Lookup(units, 4, c.minorUnit, 0));
    d.SetLong("vLog", log ? 1 : 0);
    d.SetLong("vChMin", c.autoMin);
    d.SetLong("vChMax", c.autoMax);
    d.SetLong("vChMajor", c.autoMajor);
    d.SetLong("vChMinor", c.autoMinor);
    if (!d.Open("ct_3DAxisValues", titleItem))
        return 0;
    d.BeginUpdate();
    d.EnableObject("vLog", !date);
    for (const char* units : { "vLiMajor", "vLiMinor" }) {
        d.EnableObject(units, date);
        d.Show(units, date);
    }
    if (log)
        LogMode(d, true);
    StepLimits(d);
    d.EndUpdate();
    d.React([&](const uint8_t* name, int32_t event) {
        d.BeginUpdate();
        ReactToScale(d, name, event, "vEdLabels");
        d.EndUpdate();
    });
    d.Run();
    if (!d.Accepted())
        return 0;
    if (const int32_t p = d.Long("vLiPos"); p >= 1 && p <= 3)
        c.place = uint8_t(p - 1);
    for (const auto& pair : kLabelOrientations)
        if (pair[1] == d.Long("vLiOrient"))
            c.orientation = uint8_t(pair[0]);
    // The minor unit's pop-up is passed before the major one, and swapping them would compile
    // without complaint.
    ReadValueScale(d, c, date, "vLiMinor", "vLiMajor");
    KeptFormat format;
    format.Read(d, "vEdLabels");
    d.Close();
    ChartApplyObjectChange(doc, object, StoreValue3D, &c);
    format.Store(record, kChartSettingLabelFormat + 1);
    return 0;
}

// --- XY chart options dialog ---

namespace {

constexpr int16_t kXYOptionsTitle = 41;

} // namespace

bool ChartXYOptionsDialog(ChartDocument*, int16_t* fields)
{
    // fields[1] is the mark's shape (0 to 3), fields[2] the line (0 to 2) and fields[3] the switch
    // for showing a line; fields[0] is not touched. Values out of range are clamped so that
    // exactly one button of each row is set.
    int16_t shape = std::clamp<int16_t>(fields[1], 0, 3), line = std::clamp<int16_t>(fields[2], 0, 2);
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    d.SetLong("vShowLine", fields[3] != 0 ? 1 : 0);
    for (int16_t i = 1; i <= 4; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "pRB%d", int(i));
        d.SetLong(name, i == shape + 1 ? 1 : 0);
    }
    for (int16_t i = 1; i <= 3; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "lRB%d", int(i));
        d.SetLong(name, i == line + 1 ? 1 : 0);
    }
    if (!d.Open("CT_XYOptions", kXYOptionsTitle))
        return false;
    // Points with neither a mark nor a line would leave nothing to see.
    d.BeginUpdate();
    d.EnableObject("vOK", shape != 0 || line != 0);
    d.EndUpdate();
    d.React([&](const uint8_t* object, int32_t event) {
        // The buttons of both rows have names of four characters, such as "pRB3", so other lengths
        // are passed over early. The last digit less one is the code: "pRB3" is shape 2.
        if (event != kChartFormClick || object[0] != 4)
            return;
        const int16_t chosen = int16_t(ChartButtonNumber(object, 3) - 1);
        if (d.Is(object, "pRB@") && chosen >= 0 && chosen <= 3)
            shape = chosen;
        else if (d.Is(object, "lRB@") && chosen >= 0 && chosen <= 2)
            line = chosen;
        else
            return;
        d.BeginUpdate();
        d.EnableObject("vOK", shape != 0 || line != 0);
        d.EndUpdate();
    });
    d.Run();
    // Repeats the rule behind the disabled button, so a form accepted by another route still
    // cannot return neither mark nor line. The caller's fields are written only after this test.
    if (!d.Accepted() || (shape == 0 && line == 0))
        return false;
    fields[1] = shape;
    fields[2] = line;
    fields[3] = d.Long("vShowLine") != 0 ? 1 : 0;
    return true;
}
