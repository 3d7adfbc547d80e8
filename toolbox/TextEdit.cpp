#include "toolbox/TextEdit.h"

#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr ResType kTextType = "TEXT"_os;

int32_t TextLength(const TbTextEdit* edit)
{
    return edit->text != nullptr ? TbHandleGetSize(edit->text) : 0;
}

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
    if (edit->privateScrap != nullptr)
        TbHandleDispose(edit->privateScrap);
    edit->privateScrap = copy;
    return noErr;
}

} // namespace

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
    return CopySelection(edit);
}

OSErr TbTextEditCutToClipboard(TbTextEdit* edit)
{
    if (edit == nullptr)
        return paramErr;
    OSErr err = CopySelection(edit);
    if (err != noErr)
        return err;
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
