/*
 * Wraps the toolbox's styled text records for the chart, so that a record is drawn in whatever
 * port is current and can be edited without showing. Calls that work in a port borrow it through
 * OnCurrentPort for their own length. Editing calls that take a visible flag add Hidden, which
 * moves the record far off when the flag is false, and end in Redraw, which draws only when it is
 * true. Style calls may also add Whole to work on the full text. These guards undo themselves in
 * reverse order of declaration, so the selection and rectangles return while the borrowed port is
 * still set.
 */
#include "plugins/chart/ChartTextEdit.h"

#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cstring>

namespace {

// The record drawn into the port current for the length of a call.
class OnCurrentPort {
public:
    explicit OnCurrentPort(TbTextEdit* edit) : edit_(edit)
    {
        // A null record makes the guard do nothing, so callers may build it before any test of
        // their own.
        if (edit_ != nullptr) {
            own_ = edit_->port;
            edit_->port = TbPortCurrent();
        }
    }
    ~OnCurrentPort()
    {
        if (edit_ != nullptr)
            edit_->port = own_;
    }
    // A copy would put the old port back a second time, perhaps after another call had set its
    // own.
    OnCurrentPort(const OnCurrentPort&) = delete;
    OnCurrentPort& operator=(const OnCurrentPort&) = delete;

private:
    TbTextEdit* edit_;
    TbPort* own_ = nullptr;
};

// A hidden call: both rectangles far off, the same size, so that breaks stay.
class Hidden {
public:
    // For a visible call edit_ stays null, and both constructor and destructor leave the
    // rectangles alone.
    Hidden(bool visible, TbTextEdit* edit) : edit_(visible ? nullptr : edit)
    {
        if (edit_ == nullptr)
            return;
        dest_ = edit_->destRect;
        view_ = edit_->viewRect;
        TbRect d = dest_, v = view_;
        // Each rectangle is moved by its own distance, so both land with their top left at
        // kChartHiddenOrigin. A scroll offset between them is lost meanwhile, which is why both
        // originals are kept and put back.
        TbRectOffset(&d, int16_t(kChartHiddenOrigin - d.left), int16_t(kChartHiddenOrigin - d.top));
        TbRectOffset(&v, int16_t(kChartHiddenOrigin - v.left), int16_t(kChartHiddenOrigin - v.top));
        TbTextEditSetRects(edit_, d, v);
    }
    ~Hidden()
    {
        if (edit_ != nullptr)
            TbTextEditSetRects(edit_, dest_, view_);
    }
    Hidden(const Hidden&) = delete;
    Hidden& operator=(const Hidden&) = delete;

private:
    TbTextEdit* edit_;
    TbRect dest_ {}, view_ {};
};

// The whole text selected for a call, the selection given back after.
class Whole {
public:
    // When the whole text is not wanted edit_ stays null, and the caller's own selection is what
    // the call works on.
    Whole(bool whole, TbTextEdit* edit) : edit_(whole ? edit : nullptr)
    {
        if (edit_ == nullptr)
            return;
        start_ = edit_->selStart;
        end_ = edit_->selEnd;
        TbTextEditSelectRange(edit_, 0, TbTextEditLength(edit_));
    }
    ~Whole()
    {
        if (edit_ != nullptr)
            TbTextEditSelectRange(edit_, start_, end_);
    }
    Whole(const Whole&) = delete;
    Whole& operator=(const Whole&) = delete;

private:
    TbTextEdit* edit_;
    int32_t start_ = 0, end_ = 0;
};

void Redraw(bool visible, TbTextEdit* edit)
{
    // The port is null when none was current as the call began; there is then nothing to draw
    // into.
    if (visible && edit != nullptr && edit->port != nullptr)
        TbTextEditDraw(edit);
}

} // namespace

TbTextEdit* ChartTENew(const TbRect& dest, const TbRect& view)
{
    TbTextEdit* edit = TbTextEditCreateStyled(dest, view);
    // Between calls the record holds no port; OnCurrentPort lends it one and then puts this null
    // back.
    if (edit != nullptr)
        edit->port = nullptr;
    return edit;
}

void ChartTEDispose(TbTextEdit** edit)
{
    if (*edit != nullptr)
        TbTextEditFree(*edit);
    *edit = nullptr;
}

void ChartTEActivate(TbTextEdit* edit)
{
    OnCurrentPort on(edit);
    TbTextEditFocusOn(edit);
}

void ChartTEDeactivate(TbTextEdit* edit)
{
    OnCurrentPort on(edit);
    TbTextEditFocusOff(edit);
}

void ChartTEIdle(TbTextEdit* edit)
{
    OnCurrentPort on(edit);
    TbTextEditBlinkCaret(edit);
}

OSErr ChartTEKey(TbTextEdit* edit, uint8_t key)
{
    OnCurrentPort on(edit);
    return TbTextEditTypeChar(edit, key);
}

void ChartTEClick(TbTextEdit* edit, TbPoint point, bool extend)
{
    OnCurrentPort on(edit);
    TbTextEditMouseDown(edit, point, extend);
}

void ChartTECalText(TbTextEdit* edit)
{
    OnCurrentPort on(edit);
    TbTextEditRecalc(edit);
}

// The rectangle does not limit the drawing; the record is drawn the same way whatever is passed.
void ChartTEUpdate(TbTextEdit* edit, const TbRect&)
{
    OnCurrentPort on(edit);
    TbTextEditDraw(edit);
}

int32_t ChartTESelectionStart(TbTextEdit* edit)
{
    if (edit == nullptr)
        return 0;
    const int32_t start = edit->selStart;
    // A stored start of -2 is answered as 0, so callers never see that value as a position.
    return start == -2 ? 0 : start;
}

OSErr ChartTESetText(TbTextEdit* edit, const void* bytes, int32_t length)
{
    OnCurrentPort on(edit);
    return TbTextEditReplaceText(edit, bytes, length);
}

// This is the record's own handle, not a copy, so the caller must not dispose of it.
Handle ChartTEGetText(TbTextEdit* edit) { return edit != nullptr ? edit->text : nullptr; }

// Unlike the text handle, the table is made for the caller, who must dispose of it.
Handle ChartTEGetStyleHandle(TbTextEdit* edit)
{
    OnCurrentPort on(edit);
    return TbTextEditGetStyleTable(edit, 0, TbTextEditLength(edit));
}

int32_t ChartTEGetHeight(TbTextEdit* edit)
{
    OnCurrentPort on(edit);
    return TbTextEditTextHeight(edit);
}

bool ChartTEGetStyle(TbTextEdit* edit, int16_t* mode, TbTextStyle* style)
{
    OnCurrentPort on(edit);
    return TbTextEditContinuousStyle(edit, mode, style);
}

void ChartTESetStyle(TbTextEdit* edit, int16_t mode, const TbTextStyle& style)
{
    OnCurrentPort on(edit);
    TbTextEditApplyStyle(edit, mode, style);
}

void ChartTESelect(ChartDocument&, bool visible, TbTextEdit* edit, int32_t start, int32_t end)
{
    OnCurrentPort on(edit);
    Hidden hidden(visible, edit);
    TbTextEditSelectRange(edit, start, end);
    Redraw(visible, edit);
}

void ChartTESetAlignment(ChartDocument&, bool visible, TbTextEdit* edit, int16_t just)
{
    OnCurrentPort on(edit);
    Hidden hidden(visible, edit);
    // An alignment of -2 is applied as 0; other values pass unchanged. The recalculation follows
    // so that the lines are laid out anew before the redraw.
    TbTextEditAlign(edit, just == -2 ? int16_t(0) : just);
    TbTextEditRecalc(edit);
    Redraw(visible, edit);
}

OSErr ChartTEInsert(ChartDocument&, bool visible, TbTextEdit* edit, const void* bytes, int32_t length)
{
    OnCurrentPort on(edit);
    Hidden hidden(visible, edit);
    const OSErr e = TbTextEditInsertAtSelection(edit, bytes, length);
    Redraw(visible, edit);
    return e;
}

OSErr ChartTEInsertStyled(ChartDocument&, bool visible, TbTextEdit* edit, const void* bytes, int32_t length, Handle styles)
{
    OnCurrentPort on(edit);
    Hidden hidden(visible, edit);
    // Taken before the insertion, which replaces the selection and moves it. With 4 to 9 selected
    // and 3 bytes inserted, the styles go over 4 to 7.
    const int32_t at = std::min(edit->selStart, edit->selEnd);
    OSErr e = TbTextEditInsertAtSelection(edit, bytes, length);
    // Styles are applied only once the text is in. If they fail, their error is answered but the
    // inserted text stays.
    if (e == 0 && styles != nullptr && *styles != nullptr)
        e = TbTextEditApplyStyleTable(edit, at, at + length, *styles, TbHandleGetSize(styles));
    Redraw(visible, edit);
    return e;
}

void ChartTEDelete(ChartDocument&, bool visible, TbTextEdit* edit)
{
    OnCurrentPort on(edit);
    Hidden hidden(visible, edit);
    TbTextEditDeleteSelection(edit);
    Redraw(visible, edit);
}

OSErr ChartTECut(ChartDocument&, bool visible, TbTextEdit* edit)
{
    OnCurrentPort on(edit);
    Hidden hidden(visible, edit);
    const OSErr e = TbTextEditCutToClipboard(edit);
    Redraw(visible, edit);
    return e;
}

// Copying changes neither text nor layout, so it needs no visible flag, no hiding and no redraw.
OSErr ChartTECopy(ChartDocument&, TbTextEdit* edit)
{
    OnCurrentPort on(edit);
    return TbTextEditCopyToClipboard(edit);
}

OSErr ChartTEPaste(ChartDocument&, bool visible, TbTextEdit* edit)
{
    OnCurrentPort on(edit);
    Hidden hidden(visible, edit);
    const OSErr e = TbTextEditStyledPaste(edit);
    Redraw(visible, edit);
    return e;
}

Handle ChartTEStyleScrap(TbTextEdit* edit, bool whole)
{
    OnCurrentPort on(edit);
    if (whole)
        return TbTextEditGetStyleTable(edit, 0, TbTextEditLength(edit));
    return TbTextEditGetStyleTable(edit, std::min(edit->selStart, edit->selEnd), std::max(edit->selStart, edit->selEnd));
}

void ChartTEApplyStyle(ChartDocument&, bool visible, bool whole, TbTextEdit* edit, int16_t mode, const TbTextStyle& style)
{
    if (edit == nullptr)
        return;
    OnCurrentPort on(edit);
    Hidden hidden(visible, edit);
    Whole all(whole, edit);
    if ((mode & kTbStyleFace) != 0 && (mode & kTbStyleToggle) == 0) {
        // The face is set: each run's bits that must go are toggled off first, then
        // the wanted bits applied over the range.
        const int32_t start = std::min(edit->selStart, edit->selEnd), end = std::max(edit->selStart, edit->selEnd);
        // The table is a snapshot of the range before any change: a 2-byte count, then runs of
        // kTbStyleRunBytes, each starting with its 4-byte offset from `start` and holding its face
        // at byte 10.
        Handle table = TbTextEditGetStyleTable(edit, start, end);
        if (table != nullptr) {
            int16_t count = 0;
            std::memcpy(&count, *table, 2);
            for (int16_t i = 0; i < count; ++i) {
                // The address is worked out from the handle on every pass, since the style calls
                // below may move memory.
                const uint8_t* run = reinterpret_cast<const uint8_t*>(*table) + 2 + i * kTbStyleRunBytes;
                int32_t from = 0, to = end - start;
                std::memcpy(&from, run, 4);
                // A run ends where the next begins, and the last ends with the range. For a range
                // of 5 to 12 with runs at offsets 0 and 3, the pieces are 5 to 8 and 8 to 12.
                if (i + 1 < count)
                    std::memcpy(&to, run + kTbStyleRunBytes, 4);
                // Bits the run has but the new face lacks. A run of 0x03 with 0x01 wanted gives
                // 0x02 to toggle off; a run of 0x01 gives 0 and is skipped, as toggling would not
                // change it.
                const uint8_t gone = uint8_t(run[10] & ~style.face);
                if (gone == 0)
                    continue;
                TbTextEditSelectRange(edit, start + from, start + to);
                TbTextStyle off;
                off.face = gone;
                // The mode names only the face, so the font, size and colour of the run are left
                // as they are.
                TbTextEditApplyStyle(edit, int16_t(kTbStyleFace | kTbStyleToggle), off);
            }
            TbHandleDispose(table);
            // The loop leaves the last changed run selected, so the full range is selected again
            // before the new style is applied to it.
            TbTextEditSelectRange(edit, start, end);
        }
        TbTextEditApplyStyle(edit, mode, style);
    } else {
        TbTextEditApplyStyle(edit, mode, style);
    }
    TbTextEditRecalc(edit);
    Redraw(visible, edit);
}

OSErr ChartTEPasteStyles(ChartDocument&, bool visible, TbTextEdit* edit, int32_t start, int32_t end, Handle styles)
{
    if (edit == nullptr || styles == nullptr || *styles == nullptr)
        return paramErr;
    OnCurrentPort on(edit);
    Hidden hidden(visible, edit);
    const int32_t keepStart = edit->selStart, keepEnd = edit->selEnd;
    // The end is cut to the text: 50 becomes 20 in a text of 20 bytes.
    end = std::min(end, TbTextEditLength(edit));
    TbTextEditSelectRange(edit, start, end);
    const OSErr e = TbTextEditApplyStyleTable(edit, start, end, *styles, TbHandleGetSize(styles));
    // The caller's selection comes back whether or not the styles were applied.
    TbTextEditSelectRange(edit, keepStart, keepEnd);
    Redraw(visible, edit);
    return e;
}

ChartTextStyleSummary ChartTEStyleOf(TbTextEdit* edit, bool whole)
{
    // Starting values that stand for "not uniform" until a field is filled; a null record answers
    // them unchanged. The union starts empty and the common bits full, so that OR and AND can
    // gather the runs.
    ChartTextStyleSummary out { -1, -1, int16_t(0x8000), -3, 0, 0xFF };
    if (edit == nullptr)
        return out;
    OnCurrentPort on(edit);
    Whole all(whole, edit);
    int16_t mode = kTbStyleAll;
    TbTextStyle style;
    // The mode goes in asking for every attribute and comes back with those that hold across the
    // selection; only these are copied out.
    TbTextEditContinuousStyle(edit, &mode, &style);
    if (mode & kTbStyleFont)
        out.font = style.font;
    if (mode & kTbStyleSize)
        out.size = style.size;
    if (mode & kTbStyleFace)
        out.face = style.face;
    // The high byte of each component is packed from the top down, leaving the low byte 0: red
    // 0xFFFF, green 0x8000 and blue 0 give 0xFF800000. A real colour therefore never equals -3,
    // whose low byte is 0xFD.
    if (mode & kTbStyleColor)
        out.colour = int32_t((uint32_t(style.red >> 8) << 24) | (uint32_t(style.green >> 8) << 16) | (uint32_t(style.blue >> 8) << 8));
    const int32_t start = std::min(edit->selStart, edit->selEnd), end = std::max(edit->selStart, edit->selEnd);
    Handle table = TbTextEditGetStyleTable(edit, start, end);
    if (table != nullptr) {
        int16_t count = 0;
        std::memcpy(&count, *table, 2);
        for (int16_t i = 0; i < count; ++i) {
            const uint8_t face = reinterpret_cast<const uint8_t*>(*table)[2 + i * kTbStyleRunBytes + 10];
            // Runs with faces 0x01 and 0x03 give a union of 0x03 and common bits of 0x01.
            out.facesUnion = uint8_t(out.facesUnion | face);
            out.facesCommon = uint8_t(out.facesCommon & face);
        }
        // With no runs the AND never ran, and 0xFF would claim that every face bit is shared.
        if (count == 0)
            out.facesCommon = 0;
        TbHandleDispose(table);
    }
    return out;
}
