/*
 * Replaces the selection of a text-edit record by given bytes, with neither the size limit nor the
 * undo state that typing has. A styled record is passed on to its engine; a plain one is edited
 * directly in its handle.
 */
#include "toolbox/TextEditInsert.h"

#include "toolbox/Memory.h"
#include "toolbox/TextEditStyled.h"

#include <algorithm>
#include <cstring>
#include <vector>

OSErr TbTextEditInsert(TbTextEdit* edit, const void* bytes, int32_t length)
{
    if (edit == nullptr || length < 0 || (length > 0 && bytes == nullptr))
        return paramErr;
    if (edit->styled != nullptr)
        return TbTextEditInsertAtSelection(edit, bytes, length);
    if (edit->text == nullptr) {
        edit->text = TbHandleNew(0);
        if (edit->text == nullptr)
            return memFullErr;
    }
    int32_t old = TbHandleGetSize(edit->text);
    // The fields are clamped and ordered in local copies, so a failure below leaves the record's
    // selection as the caller set it.
    int32_t start = std::clamp(std::min(edit->selStart, edit->selEnd), int32_t(0), old);
    int32_t end = std::clamp(std::max(edit->selStart, edit->selEnd), int32_t(0), old);
    // The sum is taken in 64 bits, so it cannot overflow before it is compared with the largest
    // int32_t.
    int64_t grown = int64_t(old) - (end - start) + length;
    if (grown > INT32_MAX)
        return memFullErr;
    // The bytes may come from the text itself; keep a copy before the handle moves.
    std::vector<char> copy(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + length);
    int32_t tail = old - end;
    if (grown > old) {
        TbHandleSetSize(edit->text, int32_t(grown));
        // Failure to grow shows as an unchanged size, and it is noticed before a byte has moved.
        if (TbHandleGetSize(edit->text) != grown)
            return memFullErr;
    }
    char* text = *edit->text;
    std::memmove(text + start + length, text + end, size_t(tail));
    if (length > 0)
        std::memcpy(text + start, copy.data(), size_t(length));
    // Shrinking waits until the tail has moved down, or its last bytes would be cut off.
    if (grown < old)
        TbHandleSetSize(edit->text, int32_t(grown));
    edit->selStart = edit->selEnd = start + length;
    return noErr;
}
