/*
 * Changes and questions the window stack of the running process, and turns the notice dialog into
 * a modeless window. The stack functions each take a fresh ProcessWindowStack, ordered bottom to
 * top, and those asking what lies in front match it against the list walked from TbWindowGetFirst.
 * A notice goes from template to window to one drawing pass, which wraps its static texts to their
 * rectangles. The mark stored in the window's refCon is what later identifies it. Object bounds
 * and the lookup of a record buffer's table stand apart from the windows.
 */
#include "language/runtime/WindowOperations.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "engine/records/CurrentRecord.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/SelectionOperations.h"
#include "language/services/MethodCodeServices.h"
#include "toolbox/DialogResources.h"
#include "toolbox/DialogItems.h"
#include "toolbox/Ports.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int16_t kNoticeTextItem = 2;
constexpr int16_t kNoticeListItem = 67;
constexpr int16_t kNoticeListAlternative = 69;
constexpr int16_t kNoticeFontSize = 12;

// Positions count from 1 at the bottom of the stack, which leaves 0 free to mean absent.
int32_t IndexIn(const std::vector<TbWindow*>& stack, const TbWindow* window)
{
    for (size_t i = stack.size(); i-- > 0;)
        if (stack[i] == window)
            return int32_t(i + 1);
    return 0;
}

// Lines of `text` that fit `width`, broken at spaces where it can, inside a word
// where a word alone is wider.
std::vector<std::string> WrapLines(const std::string& text, int16_t width)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start, lastBreak = std::string::npos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
            const int16_t count = int16_t(std::min<size_t>(end + 1 - start, 255));
            // Measures in the current port's font, so the font and size must be set before
            // wrapping. Requiring end > start gives a line at least one character; otherwise a box
            // narrower than a letter would never advance the loop.
            if (TbTextMeasureBytes(text.data() + start, 0, count) > width && end > start)
                break;
            if (text[end] == ' ')
                lastBreak = end;
            ++end;
        }
        const bool atEnd = end >= text.size() || text[end] == '\r' || text[end] == '\n';
        // Steps back to the last space when the line overflowed. If "aa bbb" overflows at its last
        // letter, the lines are "aa" and "bbb"; with no space to go back to, the word is cut where
        // it overflowed.
        if (!atEnd && lastBreak != std::string::npos && lastBreak > start)
            end = lastBreak;
        lines.push_back(text.substr(start, end - start));
        start = end;
        // Drops only the one character that ended the line, so two returns in a row keep an empty
        // line between them.
        if (start < text.size() && (text[start] == ' ' || text[start] == '\r' || text[start] == '\n'))
            ++start;
    }
    return lines;
}

void DrawWrapped(const std::string& text, const TbRect& box)
{
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int16_t lineHeight = int16_t(info.ascent + info.descent + info.leading);
    // Text is placed by its baseline. With a box from 10 to 40, ascent 12 and line height 16,
    // baselines 22 and 38 are drawn and 54 ends the loop; descenders may reach below the box.
    int16_t baseline = int16_t(box.top + info.ascent);
    for (const std::string& line : WrapLines(text, int16_t(box.right - box.left))) {
        if (baseline > box.bottom) // a line whose baseline fits is drawn
            break;
        TbPenSetLocation(box.left, baseline);
        TbTextDrawBytes(line.data(), 0, int16_t(std::min<size_t>(line.size(), 255)));
        baseline = int16_t(baseline + lineHeight);
    }
}

// The dialog's static texts and buttons, drawn into the window's port.
void DrawNotice(TbWindow* window, const TbDialogTemplate& dialog)
{
    // The caller's port is remembered and put back at the end, since everything between draws into
    // the notice's own port.
    TbPort* previous = TbPortCurrent();
    TbPortSetCurrent(&window->port);
    const TbRect all {0, 0, int16_t(window->bounds.bottom - window->bounds.top),
                      int16_t(window->bounds.right - window->bounds.left)};
    TbRectErase(all);
    TbTextSetFont(0);
    TbTextSetSize(kNoticeFontSize);
    TbForeColorSetClassic(33); // black
    for (const TbDialogTemplateItem& item : dialog.items) {
        if (item.type == kTbItemStaticText) {
            DrawWrapped(TbDialogPlaceholdersFilled(item.text), item.rect);
        } else if (item.type == kTbItemButton) {
            TbRoundRectFrame(item.rect, 12, 12);
            TbFontInfo info {};
            TbFontGetMetrics(&info);
            const int16_t width = TbTextMeasureBytes(item.text.data(), 0, int16_t(item.text.size()));
            const int16_t h = int16_t(item.rect.left + (item.rect.right - item.rect.left - width) / 2);
            // Centres the letters' height about the baseline: for a button from 10 to 30 with
            // ascent 12 and descent 3, the baseline is 10 + (20 + 9) / 2 = 24.
            const int16_t v =
                int16_t(item.rect.top + (item.rect.bottom - item.rect.top + info.ascent - info.descent) / 2);
            TbPenSetLocation(h, v);
            TbTextDrawBytes(item.text.data(), 0, int16_t(item.text.size()));
        }
    }
    TbPortSetCurrent(previous);
}

} // namespace

void CloseWindowsDownTo(int32_t level)
{
    const int16_t me = CurrentProcessNumber();
    const ProcessEntry* self = ProcessEntryOf(me);
    if (self && self->modalCount > 0)
        return;
    std::vector<TbWindow*> stack = ProcessWindowStack(me);
    level = std::max<int32_t>(level, 1);
    // The stack shrinks by one each pass, so level - 1 windows remain: with three windows and
    // level 2, the third and second close and the first stays.
    while (!stack.empty() && int32_t(stack.size()) >= level) {
        TbWindow* top = stack.back();
        stack.pop_back();
        // The window beneath takes over, or the main window once the stack is empty; that one may
        // be null, which the port call below allows for.
        TbWindow* current = stack.empty() ? ProcessMainWindow(me) : stack.back();
        if (!stack.empty())
            SetWindowStackModal(current, false);
        // Moved to the successor before the old window is disposed, so the process's current
        // window never refers to a disposed one.
        Switched().currentWindow = current;
        HideAndDisposeWindow(top);
        TbPortSetCurrent(current ? &current->port : nullptr);
    }
}

int32_t WindowStackIndex(TbWindow* window)
{
    return window ? IndexIn(ProcessWindowStack(CurrentProcessNumber()), window) : 0;
}

bool IsFrontProcessWindow(TbWindow* window)
{
    if (!window)
        return false;
    const std::vector<TbWindow*> stack = ProcessWindowStack(CurrentProcessNumber());
    // The first listed window that belongs to the stack decides the answer; windows outside the
    // stack are passed over, even when they lie further forward.
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (IndexIn(stack, w) > 0)
            return w == window;
    return false;
}

bool ProcessWindowsInFront()
{
    if (CurrentLanguageProcess().noUserInterface)
        return false;
    const int16_t me = CurrentProcessNumber();
    const std::vector<TbWindow*> stack = ProcessWindowStack(me);
    TbWindow* main = ProcessMainWindow(me);
    TbWindow* active = ActiveProcessWindow();
    // Stops before the active window, which is therefore not counted itself. With no active window
    // the whole list is searched.
    for (TbWindow* w = TbWindowGetFirst(); w && w != active; w = w->next)
        if ((main && w == main) || IndexIn(stack, w) > 0)
            return true;
    return false;
}

TbWindow* ShowNoticeWindow(ConstStringPtr text, bool beep)
{
    static const uint8_t kEmpty[1] = {0};
    TbDialogPlaceholderTextsSet(kEmpty, kEmpty, kEmpty, kEmpty);
    TbDialogTemplate dialog;
    if (!TbDialogLoad(kNoticeDialogId, &dialog))
        return nullptr;
    if (dialog.items.size() >= size_t(kNoticeTextItem)) {
        // The text is a Pascal string, its length in byte 0. Item numbers count from 1, hence the
        // index one lower.
        const std::string message = text ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : std::string();
        dialog.items[kNoticeTextItem - 1].text = message;
    }
    // Centred on the desktop, a third of the way down, as the program's alerts.
    const TbRect desk = TbDesktopRect();
    const int32_t width = int32_t(dialog.bounds.right) - dialog.bounds.left;
    const int32_t height = int32_t(dialog.bounds.bottom) - dialog.bounds.top;
    const int32_t left = desk.left + (int32_t(desk.right) - desk.left - width) / 2;
    // The spare height is clamped at 0, so a dialog taller than the desktop still starts below the
    // menu bar and title bar. With 600 to spare, 200 go above it.
    const int32_t top = desk.top + kTbMenuBarHeight + kTbTitleBarHeight +
                        std::max<int32_t>(0, (int32_t(desk.bottom) - desk.top - kTbMenuBarHeight - height) / 3);
    const TbRect bounds {int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
    // A plain window: it stays in front of documents and out of the process's stack.
    SetNextWindowKind(kWindowKindPlain);
    TbWindow* window = TbWindowNew(bounds, nullptr, false, false, false, kNoticeWindowMark, true);
    // Reset before the null check, so a failed creation does not pass the plain kind on to the
    // next window.
    SetNextWindowKind(0);
    if (!window)
        return nullptr;
    DrawNotice(window, dialog);
    ShowProcessWindow(window);
    TbWindowSelect(window);
    if (beep)
        TbBeep(0);
    return window;
}

// A null result can go straight to CloseNoticeWindow, which ignores it.
TbWindow* ShowNoticeFromList(int16_t list, bool show, bool alternative)
{
    if (!show)
        return nullptr;
    Str255 text {};
    GetIndexedString(text, list, alternative ? kNoticeListAlternative : kNoticeListItem);
    return text[0] != 0 ? ShowNoticeWindow(text, false) : nullptr;
}

bool CloseNoticeWindow(TbWindow* window)
{
    if (window)
        TbWindowDispose(window);
    return true;
}

bool IsNoticeWindow(const TbWindow* window)
{
    // List membership is tested before refCon is read, so a pointer to a window no longer listed
    // is not followed.
    return window && TbWindowIsListed(window) && window->refCon == kNoticeWindowMark;
}

void ObjectBounds(const void* object, TbRect* bounds)
{
    *bounds = TbRect {0, 0, 0, 0};
    // Cleared again on failure, because the call may already have written part of the rectangle.
    if (object && !gMethodCodeServices.ObjectRect(object, bounds))
        *bounds = TbRect {0, 0, 0, 0};
}

ProcessTableState* TableStateOfBuffer(Handle buffer)
{
    const int16_t tables = int16_t(std::min<size_t>(TableEntries().size(), 32767));
    // The buffer itself, or the record whose subrecords hold it, climbing owner by owner.
    for (int depth = 0; buffer && depth < 10; ++depth) {
        for (int16_t t = 1; t <= tables; ++t)
            if (TableState(t).image == buffer)
                return &TableState(t);
        int16_t field = 0;
        // For a subrecord's buffer the first pass finds no table, then its owner is tried. A null
        // owner ends the climb, and ten handles at most are tested; the field number is not used.
        buffer = SubtableOwnerOf(buffer, &field);
    }
    return nullptr;
}
