/*
 * Searches a table by its indexed fields: it lists the fields that can be searched, lets the user
 * fill one text box per field in a modal window, and makes the records matching all the filled
 * boxes the table's selection. RunIndexSearchWindow drives this: IndexSearchBoxes builds the
 * boxes, the window's own event loop fills their texts, and SearchIndexBoxes runs after
 * acceptance. Index hits travel through the process-wide sets of CurrentQuerySets, so each search
 * must take them out before the sets are freed. The outcome also goes to the process's OK code,
 * where a cancelled, unattended or aborted search counts as not accepted.
 */
#include "forms/entry/IndexSearchWindow.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordImage.h"
#include "framework/text/IndexedStrings.h"
#include "app/ProcessEvents.h"
#include "app/ProcessWindows.h"
#include "framework/windows/VDial7Q.h"
#include "host/DialogProvider.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/QueryLines.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/TextEdit.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

// A field with this flag gets no box, just as an invisible one gets none.
constexpr uint16_t kFieldFlagBit9 = 0x0200;

// Table numbers start at 1. Checked before TableEntryOf, so a number outside the list never
// reaches it.
bool KnownTable(int16_t table) { return table >= 1 && table <= int16_t(TableEntries().size()); }

void Tell(int16_t item)
{
    // Pascal strings: byte 0 is the length and the text starts at byte 1. The zeroed buffers read
    // as empty if the lookup writes nothing, and the button then falls back to "OK".
    uint8_t text[256] = {}, ok[256] = {};
    GetIndexedString(text, kIndexSearchTexts, item);
    GetIndexedString(ok, kIndexSearchTexts, 5);
    AlertRequest alert;
    alert.text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
    alert.buttons = { ok[0] != 0 ? std::string(reinterpret_cast<const char*>(ok + 1), ok[0]) : std::string("OK") };
    HostRunAlert(alert);
}

} // namespace

// Boxes come in field order with empty texts. An unknown table and a table without a usable field
// both give an empty list, which callers take as "nothing to search".
std::vector<IndexSearchBox> IndexSearchBoxes(int16_t table)
{
    std::vector<IndexSearchBox> boxes;
    if (!KnownTable(table))
        return boxes;
    Handle fa = TableEntryOf(table)->fieldArray;
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
        const uint8_t* d = FieldDescriptorAt(fa, f);
        uint16_t flags = 0;
        // Copied byte by byte because the descriptor is a plain byte pointer with no promise of
        // 16-bit alignment.
        std::memcpy(&flags, d + kFdFlags, 2);
        const uint8_t type = d[kFdType];
        // The indexed flag alone is not enough: the field must also have an index number of at
        // least 1, since SearchIndexBoxes enters the index by that number.
        if (!(flags & kFieldFlagIndexed) || (flags & (kFieldFlagInvisible | kFieldFlagBit9)) ||
            FieldIndexNumber(fa, f) < 1)
            continue;
        int16_t chars = 0;
        switch (type) {
        case kFieldAlpha: {
            int16_t length = 0;
            std::memcpy(&length, d + kFdAlphaLength, 2);
            // One character more than the field's length, capped at 31: a length of 20 gives 21, a
            // length of 40 gives 31. The cap also keeps the box width measurable within
            // kBoxWidthText.
            chars = int16_t(std::min<int>(length + 1, 31));
            break;
        }
        case kFieldIntegerValue: chars = 5; break;
        case kFieldRealValue:
        case kFieldDateValue:
        case kFieldLongValue:
        case kFieldTimeValue:
        case kFieldInteger64: chars = 10; break;
        // Here continue acts on the field loop, so a type without a case gets no box; the breaks
        // above only leave the switch.
        default: continue;
        }
        boxes.push_back(IndexSearchBox { f, chars, {} });
    }
    return boxes;
}

// The 70 pixels taken off leave room for the title and the button row. The result is at least 1
// even for a zero row height, because paging divides by it.
int32_t IndexSearchBoxesPerPage(int32_t rowHeight)
{
    return rowHeight > 0 ? std::max<int32_t>((kIndexSearchWindowHeight - 70) / rowHeight, 1) : 1;
}

int32_t IndexSearchPageCount(int32_t boxes, int32_t rowHeight)
{
    const int32_t perPage = IndexSearchBoxesPerPage(rowHeight);
    // Division rounded up: 9 boxes at 4 per page give (9 + 3) / 4 = 3 pages. No boxes still give
    // one page, so the clamp in ShowPage has a valid range.
    return std::max<int32_t>((boxes + perPage - 1) / perPage, 1);
}

bool CheckIndexSearchFields(int16_t table)
{
    if (!IndexSearchBoxes(table).empty())
        return true;
    Tell(kIndexSearchNoFieldItem);
    return false;
}

// Returns false only when no box led to an index search, and the selection is then left as it was.
// A search that finds nothing still returns true, after replacing the selection with an empty one.
bool SearchIndexBoxes(int16_t table, const std::vector<IndexSearchBox>& boxes)
{
    if (!KnownTable(table))
        return false;
    Handle fa = TableEntryOf(table)->fieldArray;
    // Running intersection of the hits so far, held apart for the main and the transaction
    // records, because the query delivers them as two sets.
    RecordSet result, made;
    bool searched = false;
    for (const IndexSearchBox& box : boxes) {
        if (box.text.empty())
            continue;
        const uint8_t type = FieldArrayType(fa, box.field);
        QueryLine line;
        uint8_t text[256] = {};
        // The length must fit in one byte and in the query limit, so longer text is cut and not
        // refused.
        text[0] = uint8_t(std::min<size_t>(box.text.size(), size_t(kQueryTextLimit)));
        std::memcpy(text + 1, box.text.data(), text[0]);
        TextToQueryValue(text, type, line);
        LanguageValueRecord value = QueryLineValue(line);
        QueryBounds bounds;
        const bool key = KeyForValue(value, type, bounds.low);
        // Cleared before the test below, so a text that makes no key does not leave its value
        // behind.
        ClearValue(value);
        const int16_t index = FieldIndexNumber(fa, box.field);
        // A box that gives no key or has no index to enter is skipped: it does not narrow the
        // result. EnterIndexAccess stands last so that it is tried only when a search can follow,
        // and LeaveIndexAccess pairs with its success.
        if (!key || index < 1 || !EnterIndexAccess(index))
            continue;
        // Equal bounds narrow the range to the single key made from the text.
        bounds.high = bounds.low;
        QueryIndex(table, bounds);
        LeaveIndexAccess();
        QuerySets& found = CurrentQuerySets();
        // The first search supplies the starting sets; later ones can only remove records.
        // Starting from empty sets and intersecting would always give nothing.
        if (!searched) {
            result = std::move(found.main);
            made = std::move(found.transaction);
        } else {
            // Drops what this box did not find: {2, 5, 9} against hits {5, 9, 12} loses 2 and
            // leaves {5, 9}.
            for (int32_t n : result.Records())
                if (!found.main.Has(n))
                    result.Set(n, false);
            for (int32_t n : made.Records())
                if (!found.transaction.Has(n))
                    made.Set(n, false);
        }
        FreeQuerySets();
        searched = true;
    }
    if (!searched)
        return false;
    // Counted before the moves below, after which the local sets no longer hold the result.
    const bool empty = result.Count() == 0 && made.Count() == 0;
    QuerySets& sets = CurrentQuerySets();
    // SelectionFromQuerySets is given only the table, so the intersection goes back into the
    // shared sets first and is freed from them afterwards.
    sets.main = std::move(result);
    sets.transaction = std::move(made);
    SelectionFromQuerySets(table);
    FreeQuerySets();
    if (empty)
        Tell(kIndexSearchNothingFoundItem);
    return true;
}

// --- The window -------------------------------------------------------------------------

namespace {

// Used only to place the window vertically: on a desktop from 0 to 1010 the top is (1010 - 310) /
// 2 + 20 = 370, whatever the window's own height.
constexpr int16_t kBandHeight = 310;
constexpr int16_t kTitleSize = 18;
constexpr int16_t kRowsTop = 48;
constexpr int16_t kNameLeft = 16;
constexpr int16_t kBoxLeft = 180;
constexpr int16_t kBoxCorner = 15;
// A box is as wide as the first maxChars characters of this text, so a five-character box is
// measured on "9WWWW". Wide letters leave room for most input.
constexpr char kBoxWidthText[] = "9WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
// Enter accepts the search, while Return only moves to the next box, as Tab does.
constexpr uint8_t kEnterKey = 3, kTabKey = 9, kReturnKey = 13;

std::string ItemText(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Fills the caller's buffer and returns it, so the call can stand inside an argument list. Text
// beyond 255 bytes is cut, since the length has to fit in byte 0.
uint8_t* Pascal(const std::string& text, uint8_t out[256])
{
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
    return out;
}

// Owns the toolbox window and one text edit per box, hence no copying. Use it in the order Open,
// Run, Boxes: Run needs the edits Open made, and Boxes has the typed texts only after Run.
class IndexSearchWindow {
public:
    IndexSearchWindow(int16_t table, std::vector<IndexSearchBox> boxes) : fTable(table), fBoxes(std::move(boxes)) { }
    ~IndexSearchWindow()
    {
        for (TbTextEdit* edit : fEdits)
            TbTextEditDispose(edit);
        if (fWindow != nullptr)
            TbWindowDispose(fWindow);
    }
    IndexSearchWindow(const IndexSearchWindow&) = delete;
    IndexSearchWindow& operator=(const IndexSearchWindow&) = delete;

    // On failure the caller's port is current again and Run must not be called, since drawing and
    // clicks use fWindow unchecked.
    bool Open()
    {
        const TbRect desk = TbDesktopRect();
        const int16_t left = int16_t(desk.left + (desk.right - desk.left - kIndexSearchWindowWidth) / 2);
        const int16_t top = int16_t(desk.top + (desk.bottom - desk.top - kBandHeight) / 2 + 20);
        const TbRect bounds { top, left, int16_t(top + kIndexSearchWindowHeight),
                              int16_t(left + kIndexSearchWindowWidth) };
        TbPort* caller = TbPortCurrent();
        uint8_t title[256];
        fWindow = TbWindowNew(bounds, Pascal(TableName(), title), false, false, false, 0, true);
        if (fWindow == nullptr) {
            TbPortSetCurrent(caller);
            return false;
        }
        fWindow->definition = 1; // a modal box
        // The font settings and measurements below apply to the current port, so the window's port
        // must be current until the boxes are measured and the buttons made.
        TbPortSetCurrent(&fWindow->port);
        TbTextSetFont(kTbFontApplication);
        TbTextSetSize(12);
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        // The extra 15 pixels hold the box's frame and the gap between rows: ascent 11, descent 3
        // and leading 1 give rows of 30.
        fRowHeight = int16_t(info.ascent + info.descent + info.leading + 15);
        fAscent = info.ascent;
        fPerPage = IndexSearchBoxesPerPage(fRowHeight);
        fPages = IndexSearchPageCount(int32_t(fBoxes.size()), fRowHeight);
        // fEdits and fBoxWidths run parallel to fBoxes: the same index means the same box in all
        // three.
        for (const IndexSearchBox& box : fBoxes) {
            fEdits.push_back(TbTextEditNew(nullptr, 0));
            fBoxWidths.push_back(int16_t(TbTextMeasureBytes(kBoxWidthText, 0, box.maxChars) + 8));
        }
        MakeButtons();
        TbPortSetCurrent(caller);
        // The first box is active before the first drawing, and the window is shown only once its
        // contents are complete.
        ActivateBox(0);
        ShowPage(0);
        TbWindowShow(fWindow);
        TbWindowSelect(fWindow);
        return true;
    }

    // The loop: true when accepted.
    bool Run()
    {
        while (!fEnded) {
            TbEventRecord event {};
            // Without an event the loop still looks at the abort request, so an aborted process
            // leaves the window without waiting for a key or click.
            if (NextProcessEvent(0xFFFF, &event, 10) != 257 && !CurrentLanguageProcess().abortRequested)
                continue;
            if (CurrentLanguageProcess().abortRequested) {
                fEnded = true;
                break;
            }
            HandleEvent(event);
        }
        // Texts are copied back on Cancel and abort too; the return value tells whether they
        // count. After an abort it stays false, because only End sets fAccepted.
        for (size_t i = 0; i < fBoxes.size(); ++i)
            fBoxes[i].text = TextOf(fEdits[i]);
        return fAccepted;
    }

    const std::vector<IndexSearchBox>& Boxes() const { return fBoxes; }

private:
    std::string TableName() const
    {
        uint8_t name[256] = {};
        gInterpreterServices.TableName(fTable, name);
        return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    static std::string TextOf(const TbTextEdit* edit)
    {
        if (edit == nullptr || edit->text == nullptr || *edit->text == nullptr)
            return {};
        // The handle holds bare bytes without a terminator, so its size is the text's length.
        return std::string(*edit->text, size_t(TbHandleGetSize(edit->text)));
    }
    TbRect BoxRect(size_t box) const
    {
        // The row is counted within the page: with 6 per page and rows of 30, box 8 is in row 2,
        // from 48 + 60 = 108 to 132. Boxes of different pages therefore share rectangles, and
        // callers check OnPage first.
        const int32_t row = int32_t(box) % fPerPage;
        const int16_t top = int16_t(kRowsTop + row * fRowHeight);
        return TbRect { top, kBoxLeft, int16_t(top + fRowHeight - 6), int16_t(kBoxLeft + fBoxWidths[box]) };
    }
    bool OnPage(size_t box) const { return int32_t(box) / fPerPage == fPage; }

    // Laid out from right to left, each button placed from the one before it. The page buttons are
    // as wide as their texts plus 15, so the window's port must be current for the measuring.
    void MakeButtons()
    {
        const int16_t w = kIndexSearchWindowWidth, h = kIndexSearchWindowHeight;
        uint8_t text[256];
        const TbRect ok { int16_t(h - 35), int16_t(w - 85), int16_t(h - 15), int16_t(w - 15) };
        fOk = TbControlNew(fWindow, ok, Pascal(ItemText(kIndexSearchTexts, 5), text), true, 0, 0, 1, kTbPushButton, 0);
        const TbRect cancel { ok.top, int16_t(ok.left - 80), ok.bottom, int16_t(ok.right - 80) };
        fCancel =
            TbControlNew(fWindow, cancel, Pascal(ItemText(kIndexSearchTexts, 6), text), true, 0, 0, 1, kTbPushButton, 0);
        const std::string next = ItemText(kIndexSearchPageTexts, 4), previous = ItemText(kIndexSearchPageTexts, 5);
        const int16_t nextWidth = int16_t(TbTextMeasureBytes(next.data(), 0, int16_t(next.size())) + 15);
        const int16_t previousWidth = int16_t(TbTextMeasureBytes(previous.data(), 0, int16_t(previous.size())) + 15);
        const TbRect nextRect { ok.top, int16_t(cancel.left - 10 - nextWidth), ok.bottom, int16_t(cancel.left - 10) };
        fNext = TbControlNew(fWindow, nextRect, Pascal(next, text), true, 0, 0, 1, kTbPushButton, 0);
        const TbRect previousRect { ok.top, int16_t(nextRect.left - 10 - previousWidth), ok.bottom,
                                    int16_t(nextRect.left - 10) };
        fPrevious = TbControlNew(fWindow, previousRect, Pascal(previous, text), true, 0, 0, 1, kTbPushButton, 0);
    }

    void ShowPage(int32_t page)
    {
        fPage = std::clamp<int32_t>(page, 0, fPages - 1);
        // Hilite 255 shows a control as inactive. Next is dimmed on the last page and Previous on
        // the first, so with a single page both are.
        if (fNext)
            TbControlSetHilite(fNext, fPage + 1 >= fPages ? 255 : 0);
        if (fPrevious)
            TbControlSetHilite(fPrevious, fPage == 0 ? 255 : 0);
        // Keys go to the active box, so it has to be on the visible page; otherwise typing would
        // change a box nobody sees.
        if (!OnPage(fActive)) {
            const size_t first = size_t(fPage * fPerPage);
            if (first < fBoxes.size())
                ActivateBox(first);
        }
        Draw();
    }

    // Selects the box's whole text, so the next character typed replaces it. Nothing is drawn
    // here; callers redraw afterwards.
    void ActivateBox(size_t box)
    {
        if (box >= fEdits.size())
            return;
        if (fActive < fEdits.size())
            fEdits[fActive]->active = false;
        fActive = box;
        fEdits[box]->active = true;
        const int32_t end = TbHandleGetSize(fEdits[box]->text);
        TbTextEditSetSelection(fEdits[box], 0, end);
    }

    // Tab and Return: the next box of the page, the first after its last.
    void NextBox()
    {
        // Stays on the page: with 8 boxes, 6 per page and page 1 shown, the range is 6 to 7, and
        // box 7 is followed by 6.
        const size_t first = size_t(fPage * fPerPage);
        const size_t last = std::min(fBoxes.size(), first + size_t(fPerPage));
        size_t next = fActive + 1;
        if (next >= last)
            next = first;
        ActivateBox(next);
        Draw();
    }

    void Type(uint8_t character)
    {
        if (fActive >= fEdits.size())
            return;
        TbTextEdit* edit = fEdits[fActive];
        const int32_t length = TbHandleGetSize(edit->text);
        const bool grows = character >= 32 && character != 127;
        // The selected text counts as gone, since typing replaces it: a full box of 5 with all 5
        // selected takes a character, but with no selection it beeps. Backspace and other control
        // characters pass even when the box is full.
        if (grows && length - (edit->selEnd - edit->selStart) >= fBoxes[fActive].maxChars) {
            TbBeep(1);
            return;
        }
        TbTextEditKey(edit, character);
        Draw();
    }

    void EditCommand(uint8_t key)
    {
        if (fActive >= fEdits.size())
            return;
        TbTextEdit* edit = fEdits[fActive];
        // Setting bit 0x20 turns a capital letter into its small one, so the commands work with
        // Shift or Caps Lock too.
        switch (key | 0x20) {
        case 'x': TbTextEditCutToClipboard(edit); break;
        case 'c': TbTextEditCopyToClipboard(edit); break;
        case 'v': {
            // Only text, and only what the box takes.
            Handle text = TbHandleNew(0);
            int32_t offset = 0;
            const int32_t size = text != nullptr ? TbScrapGet(text, "TEXT"_os, &offset) : -1;
            // Room after the selection is replaced: a limit of 10, 8 characters and 3 selected
            // leave 10 - (8 - 3) = 5. A longer paste is cut to that, unlike typing, which is
            // refused.
            const int32_t room = fBoxes[fActive].maxChars - (TbHandleGetSize(edit->text) - (edit->selEnd - edit->selStart));
            if (size > 0 && room > 0)
                TbTextEditTypeBytes(edit, *text, std::min(size, room));
            if (text != nullptr)
                TbHandleDispose(text);
            break;
        }
        default: return;
        }
        Draw();
    }

    void Click(const TbEventRecord& event)
    {
        TbWindow* hit = nullptr;
        const int16_t part = TbWindowFindAtPoint(event.where, &hit);
        if (hit != fWindow) {
            // Other windows come to the front; the search stays modal over its own.
            if (hit != nullptr && part == kTbInContent)
                TbWindowSelect(hit);
            return;
        }
        // The conversion to local coordinates depends on the current port, so the window's port is
        // set for it and the former one restored on each way out.
        TbPort* saved = TbPortCurrent();
        TbPortSetCurrent(&fWindow->port);
        TbPoint local = event.where;
        TbPortGlobalToLocal(&local);
        TbControl* control = nullptr;
        if (TbControlFindAtPoint(fWindow, local, &control) != 0 && control != nullptr) {
            // Tracking gives zero when the mouse is released outside the control, and the click
            // then does nothing.
            const bool pressed = TbControlTrack(control, local, kTbNoAction) != 0;
            TbPortSetCurrent(saved);
            if (!pressed)
                return;
            if (control == fOk)
                End(true);
            else if (control == fCancel)
                End(false);
            else if (control == fNext)
                ShowPage(fPage + 1);
            else if (control == fPrevious)
                ShowPage(fPage - 1);
            return;
        }
        TbPortSetCurrent(saved);
        for (size_t i = 0; i < fBoxes.size(); ++i) {
            if (!OnPage(i) || !TbPointInRect(local, BoxRect(i)))
                continue;
            // The first click in another box only activates it and selects its text; a click in
            // the active box sets the insertion point.
            if (i != fActive) {
                ActivateBox(i);
            } else {
                // The insertion point where the click fell, extended with Shift.
                TbTextEdit* edit = fEdits[i];
                const std::string text = TextOf(edit);
                int32_t at = 0;
                TbPortSetCurrent(&fWindow->port);
                // Advances past each character that ends at or before the click. With characters
                // 10 wide and text starting at 184, a click at 207 passes the ends 194 and 204 but
                // not 214, so the point is 2.
                while (at < int32_t(text.size()) &&
                       BoxRect(i).left + 4 + TbTextMeasureBytes(text.data(), 0, int16_t(at + 1)) <= local.h)
                    ++at;
                TbPortSetCurrent(saved);
                // Shift only widens the selection: 2 to 5 becomes 2 to 7 for a click at 7, and
                // stays as it is for a click at 3.
                if (event.modifiers & kModifierShift)
                    TbTextEditSetSelection(edit, std::min(edit->selStart, at), std::max(edit->selEnd, at));
                else
                    TbTextEditSetSelection(edit, at, at);
            }
            Draw();
            return;
        }
    }

    void HandleEvent(const TbEventRecord& event)
    {
        switch (event.what) {
        case kEventMouseDown: Click(event); break;
        case kEventKeyDown:
        case kEventAutoKey: {
            const uint8_t character = uint8_t(event.message & 0xFF);
            // Tested before the other keys, so a letter with Command is never typed into the box.
            if (event.modifiers & kModifierCommand)
                EditCommand(character);
            else if (character == kEnterKey)
                End(true);
            else if (character == kTabKey || character == kReturnKey)
                NextBox();
            else
                Type(character);
            break;
        }
        case kEventUpdate:
            if (event.message == fWindow->id)
                Draw(true);
            break;
        default: break;
        }
    }

    void End(bool accepted)
    {
        fAccepted = accepted;
        fEnded = true;
    }

    // Repaints the whole window each time, for an update event or directly after a change, and
    // leaves the caller's port current.
    void Draw(bool update = false)
    {
        TbPort* saved = TbPortCurrent();
        TbPortSetCurrent(&fWindow->port);
        if (update)
            TbWindowUpdateBegin(fWindow);
        TbPenReset();
        const TbRect whole { 0, 0, kIndexSearchWindowHeight, kIndexSearchWindowWidth };
        TbRectErase(whole);
        TbRectFrame(whole);
        // The table's name, centred, and a line under it.
        uint8_t text[256];
        TbTextSetFont(kTbFontApplication);
        TbTextSetSize(kTitleSize);
        TbTextSetStyle(0);
        Pascal(TableName(), text);
        TbFontInfo title {};
        TbFontGetMetrics(&title);
        TbPenSetLocation(int16_t((kIndexSearchWindowWidth - TbTextMeasurePascal(text)) / 2), int16_t(8 + title.ascent));
        TbTextDrawPascal(text);
        const int16_t line = int16_t(14 + title.ascent + title.descent);
        TbPenSetLocation(10, line);
        TbLineDrawToPoint(kIndexSearchWindowWidth - 10, line);
        TbTextSetSize(12);
        // Without a known table the boxes are still drawn, only with empty names.
        Handle fa = KnownTable(fTable) ? TableEntryOf(fTable)->fieldArray : nullptr;
        for (size_t i = 0; i < fBoxes.size(); ++i) {
            if (!OnPage(i))
                continue;
            const TbRect box = BoxRect(i);
            uint8_t name[256] = {};
            if (fa != nullptr) {
                const uint8_t* d = FieldDescriptorAt(fa, fBoxes[i].field);
                // The descriptor begins with the field's name as a Pascal string, shown up to 31
                // characters.
                name[0] = std::min<uint8_t>(d[0], 31);
                std::memcpy(name + 1, d + 1, name[0]);
            }
            TbPenSetLocation(kNameLeft, int16_t(box.top + 4 + fAscent));
            TbTextDrawPascal(name);
            TbRoundRectFrame(box, kBoxCorner, kBoxCorner);
            const std::string value = TextOf(fEdits[i]);
            TbPenSetLocation(int16_t(box.left + 4), int16_t(box.top + 4 + fAscent));
            TbTextDrawBytes(value.data(), 0, int16_t(value.size()));
            if (i == fActive) {
                // The caret at the end of the selection.
                const TbTextEdit* edit = fEdits[i];
                const int16_t x = int16_t(box.left + 4 + TbTextMeasureBytes(value.data(), 0, int16_t(edit->selEnd)));
                TbPenSetLocation(x, int16_t(box.top + 3));
                TbLineDrawToPoint(x, int16_t(box.bottom - 3));
            }
        }
        for (TbControl* control : { fOk, fCancel, fNext, fPrevious })
            if (control != nullptr)
                TbControlDraw(control);
        // Ends the bracket opened for an update event. Otherwise the area just painted is marked
        // valid, so that it does not ask for another update.
        if (update)
            TbWindowUpdateEnd(fWindow);
        else
            TbWindowValidateRect(fWindow, whole);
        TbPortSetCurrent(saved);
        TbWindowsMarkScreenChanged();
    }

    int16_t fTable;
    std::vector<IndexSearchBox> fBoxes;
    std::vector<TbTextEdit*> fEdits;
    std::vector<int16_t> fBoxWidths;
    TbWindow* fWindow = nullptr;
    TbControl* fOk = nullptr;
    TbControl* fCancel = nullptr;
    TbControl* fNext = nullptr;
    TbControl* fPrevious = nullptr;
    int16_t fRowHeight = 20, fAscent = 12;
    // Open replaces the page figures. fPerPage starts at 1 because BoxRect and OnPage divide by
    // it.
    int32_t fPerPage = 1, fPages = 1, fPage = 0;
    size_t fActive = 0;
    bool fEnded = false, fAccepted = false;
};

void SetProcessOK(bool ok)
{
    CurrentLanguageProcess().okCode = ok ? 1 : 0;
    SetOKVariable();
}

} // namespace

// Returns whether the user accepted, not whether anything was found. Accepting with all boxes
// empty gives true and leaves the selection alone.
bool RunIndexSearchWindow(int16_t table)
{
    std::vector<IndexSearchBox> boxes = IndexSearchBoxes(table);
    if (boxes.empty()) {
        Tell(kIndexSearchNoFieldItem);
        SetProcessOK(false);
        return false;
    }
    // Nobody at the screen answers it: as Cancel.
    if (DialogsUnattended()) {
        SetProcessOK(false);
        return false;
    }
    bool accepted = false;
    {
        IndexSearchWindow window(table, std::move(boxes));
        if (window.Open())
            accepted = window.Run();
        // Runs inside the block because the texts belong to the window object, which is destroyed
        // at its end, before the OK code is set.
        if (accepted)
            SearchIndexBoxes(table, window.Boxes());
    }
    SetProcessOK(accepted);
    return accepted;
}
