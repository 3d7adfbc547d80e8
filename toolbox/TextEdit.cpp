/*
 * Edits a text held in a handle: typing, pasting, cutting, copying and a one-step undo. Typing,
 * backspace and pasting in a plain record end in Replace, which checks the size limit, saves the
 * undo state and then moves the bytes. A record whose `styled` engine is set is handed to the
 * TbStyled functions or to the styled paste instead, after the checks both kinds share. Entry
 * points that use the selection clamp it first, since callers can write the fields directly.
 */
#include "toolbox/TextEdit.h"

#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/TextEditStyledRecord.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr ResType kTextType = "TEXT"_os;

// A record without a text handle counts as empty.
int32_t TextLength(const TbTextEdit* edit)
{
    return edit->text != nullptr ? TbHandleGetSize(edit->text) : 0;
}

// Brings both ends into 0..length and then orders them. With 5 bytes of text, a selection of 9 to
// 2 becomes 5 to 2 and then 2 to 5.
void Clamp(TbTextEdit* edit)
{
    int32_t length = TextLength(edit);
    edit->selStart = std::clamp(edit->selStart, int32_t(0), length);
    edit->selEnd = std::clamp(edit->selEnd, int32_t(0), length);
    if (edit->selStart > edit->selEnd)
        std::swap(edit->selStart, edit->selEnd);
}

// Puts the selected bytes on the clipboard and into the record's own scrap.
OSErr CopySelection(TbTextEdit* edit)
{
    Clamp(edit);
    int32_t count = edit->selEnd - edit->selStart;
    if (count == 0)
        return noErr;
    // The copy is allocated before the clipboard is cleared, so running out of memory here leaves
    // both the clipboard and the private scrap as they were.
    Handle copy = TbHandleNew(count);
    if (copy == nullptr)
        return memFullErr;
    std::memcpy(*copy, *edit->text + edit->selStart, size_t(count));
    TbScrapClear();
    OSErr err = TbScrapPut(count, kTextType, *copy);
    if (err != noErr) {
        TbHandleDispose(copy);
        return err;
    }
    // The old private scrap is released only once the clipboard has taken the new bytes; from then
    // on the record owns `copy`.
    if (edit->privateScrap != nullptr)
        TbHandleDispose(edit->privateScrap);
    edit->privateScrap = copy;
    return noErr;
}

// Keeps the present state as the one undo restores.
OSErr SaveUndo(TbTextEdit* edit)
{
    const int32_t length = TextLength(edit);
    Handle copy = TbHandleNew(length);
    if (copy == nullptr)
        return memFullErr;
    if (length > 0)
        std::memcpy(*copy, *edit->text, size_t(length));
    // The earlier undo state is given up only after the new copy exists, so a failed allocation
    // keeps it.
    if (edit->undoText != nullptr)
        TbHandleDispose(edit->undoText);
    edit->undoText = copy;
    edit->undoSelStart = edit->selStart;
    edit->undoSelEnd = edit->selEnd;
    return noErr;
}

// Replaces bytes [start, end) by `count` new ones and puts the caret after them. In a text of 10
// bytes, replacing 2..5 by one byte gives a length of 8: the 5 bytes from 5 on move to 3, and the
// caret lands at 3. The caller passes a range already clamped to the text.
OSErr Replace(TbTextEdit* edit, int32_t start, int32_t end, const void* bytes, int32_t count)
{
    const int32_t length = TextLength(edit);
    const int32_t newLength = length - (end - start) + count;
    // The limit is tested before SaveUndo, so a refused edit does not overwrite the state that
    // undo would bring back.
    if (newLength > edit->maxBytes) {
        TbBeep(1);
        return -1;
    }
    // The bytes may be the record's own: they are taken before the text moves.
    const std::string taken(static_cast<const char*>(bytes ? bytes : ""), size_t(count));
    OSErr err = SaveUndo(edit);
    if (err != noErr)
        return err;
    // A growing text is enlarged before its tail moves up, and a shrinking one is cut only after
    // its tail has moved down; the other order would write past the end or lose the tail.
    // `*edit->text` is read again after the resize because the block may have moved.
    if (newLength > length) {
        TbHandleSetSize(edit->text, newLength);
        if (TbMemErrorGet() != noErr)
            return memFullErr;
    }
    std::memmove(*edit->text + start + count, *edit->text + end, size_t(length - end));
    if (count > 0)
        std::memcpy(*edit->text + start, taken.data(), size_t(count));
    if (newLength < length)
        TbHandleSetSize(edit->text, newLength);
    edit->selStart = edit->selEnd = start + count;
    return noErr;
}

} // namespace

// A length of 0 is accepted, with or without a pointer, and simply deletes the selection.
OSErr TbTextEditTypeBytes(TbTextEdit* edit, const void* bytes, int32_t length)
{
    if (edit == nullptr || length < 0 || (length > 0 && bytes == nullptr))
        return paramErr;
    Clamp(edit);
    if (edit->styled != nullptr)
        return TbStyledTypeBytes(edit, bytes, length);
    return Replace(edit, edit->selStart, edit->selEnd, bytes, length);
}

OSErr TbTextEditKey(TbTextEdit* edit, uint8_t character)
{
    if (edit == nullptr)
        return paramErr;
    Clamp(edit);
    if (edit->styled != nullptr) {
        // TbTextEditTypeChar handles backspace for a styled record itself and calls back here only
        // for a plain one, so the two do not loop.
        if (character == 8)
            return TbTextEditTypeChar(edit, 8);
        if (character < 32 && character != 13 && character != 9)
            return noErr;
        return TbStyledTypeBytes(edit, &character, 1);
    }
    if (character == 8) {
        if (edit->selStart < edit->selEnd)
            return Replace(edit, edit->selStart, edit->selEnd, nullptr, 0);
        if (edit->selStart == 0)
            return noErr;
        // Backspace at a caret is a replacement of the one byte before it by nothing, so it gets
        // its undo state like other edits.
        return Replace(edit, edit->selStart - 1, edit->selStart, nullptr, 0);
    }
    if (character < 32 && character != 13 && character != 9)
        return noErr;
    return Replace(edit, edit->selStart, edit->selEnd, &character, 1);
}

OSErr TbTextEditPaste(TbTextEdit* edit)
{
    if (edit == nullptr)
        return paramErr;
    // Without a handle the call is used just to learn the size; zero or a negative answer means
    // there is no text to paste.
    const int32_t size = TbScrapGet(nullptr, kTextType, nullptr);
    if (size <= 0)
        return noErr;
    if (edit->styled != nullptr) {
        Clamp(edit);
        // The limit has to be tested here because the styled paste inserts through
        // TbTextEditInsertAtSelection, which has none. With 32690 bytes, 5 of them selected, and
        // 20 to paste, the result would be 32705, which is over 32700 and refused.
        if (TextLength(edit) - (edit->selEnd - edit->selStart) + size > edit->maxBytes) {
            TbBeep(1);
            return -1;
        }
        return TbTextEditStyledPaste(edit);
    }
    Handle h = TbHandleNew(0);
    if (h == nullptr)
        return memFullErr;
    OSErr err = noErr;
    // The bytes are pasted only if this second call delivers the size the first one announced.
    if (TbScrapGet(h, kTextType, nullptr) == size)
        err = TbTextEditTypeBytes(edit, *h, size);
    TbHandleDispose(h);
    return err;
}

bool TbTextEditUndo(TbTextEdit* edit)
{
    if (edit == nullptr)
        return false;
    if (edit->styled != nullptr)
        return TbStyledUndo(edit);
    if (edit->undoText == nullptr)
        return false;
    // Exchanging the handles needs no new memory, and it leaves the changed state in the undo
    // fields for the next call to bring back.
    std::swap(edit->text, edit->undoText);
    std::swap(edit->selStart, edit->undoSelStart);
    std::swap(edit->selEnd, edit->undoSelEnd);
    Clamp(edit);
    return true;
}

// Answers null for a negative length, for null bytes with a length, and when memory runs out. The
// caller owns the record and ends it with TbTextEditDispose, which also releases its handles and
// its engine.
TbTextEdit* TbTextEditNew(const void* bytes, int32_t length)
{
    if (length < 0 || (length > 0 && bytes == nullptr))
        return nullptr;
    Handle text = TbHandleNew(length);
    if (text == nullptr)
        return nullptr;
    if (length > 0)
        std::memcpy(*text, bytes, size_t(length));
    auto* edit = new (std::nothrow) TbTextEdit;
    if (edit == nullptr) {
        TbHandleDispose(text);
        return nullptr;
    }
    edit->text = text;
    return edit;
}

void TbTextEditDispose(TbTextEdit* edit)
{
    if (edit == nullptr)
        return;
    if (edit->text != nullptr)
        TbHandleDispose(edit->text);
    if (edit->privateScrap != nullptr)
        TbHandleDispose(edit->privateScrap);
    if (edit->undoText != nullptr)
        TbHandleDispose(edit->undoText);
    if (edit->styled != nullptr)
        TbStyledDispose(edit);
    delete edit;
}

void TbTextEditSetSelection(TbTextEdit* edit, int32_t start, int32_t end)
{
    if (edit == nullptr)
        return;
    edit->selStart = start;
    edit->selEnd = end;
    Clamp(edit);
}

OSErr TbTextEditCopyToClipboard(TbTextEdit* edit)
{
    if (edit == nullptr)
        return paramErr;
    OSErr err = CopySelection(edit);
    // CopySelection also answers noErr for an empty selection, hence the test of the range. The
    // styles must come second, because CopySelection clears the clipboard.
    if (err == noErr && edit->styled != nullptr && edit->selStart < edit->selEnd)
        err = TbStyledCopy(edit);
    return err;
}

OSErr TbTextEditCutToClipboard(TbTextEdit* edit)
{
    if (edit == nullptr)
        return paramErr;
    OSErr err = CopySelection(edit);
    // Nothing is removed from the text until the copy has succeeded.
    if (err != noErr)
        return err;
    if (edit->styled != nullptr) {
        if (edit->selStart == edit->selEnd)
            return noErr;
        err = TbStyledCopy(edit);
        return err != noErr ? err : TbStyledCut(edit);
    }
    int32_t length = TextLength(edit);
    int32_t count = edit->selEnd - edit->selStart;
    if (count == 0)
        return noErr;
    // Shrinking never fails, so the text is never left half cut.
    std::memmove(*edit->text + edit->selStart, *edit->text + edit->selEnd, size_t(length - edit->selEnd));
    TbHandleSetSize(edit->text, length - count);
    edit->selEnd = edit->selStart;
    return noErr;
}

// Only 'TEXT' is handed over, also for a styled record. The private scrap stays with the record,
// so it can be exported again.
OSErr TbTextEditScrapExport(TbTextEdit* edit)
{
    if (edit == nullptr)
        return paramErr;
    if (edit->privateScrap == nullptr)
        return noErr;
    TbScrapClear();
    return TbScrapPut(TbHandleGetSize(edit->privateScrap), kTextType, *edit->privateScrap);
}

void TbTextEditSetAutoScroll(TbTextEdit* edit, bool on)
{
    if (edit != nullptr)
        edit->autoScroll = on;
}
