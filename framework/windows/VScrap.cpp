/*
 * Moves text and pictures between framework objects and the toolbox scrap, and keeps a counted
 * list of the kinds of interest. The Tb calls do the transfer and do not consult that list: it
 * matters only to Refresh, which marks each entry present or absent, and to GetAvailableKind,
 * which reads those marks. Reads go through GetData, whose handle the text and picture getters
 * use. None of the Put methods empties the scrap, so a copy starts with Clear.
 */
#include "framework/windows/VScrap.h"

#include "framework/core/VFramework.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"

#include <algorithm>

VClipScrap::VClipScrap()
{
    RegisterKind("TEXT"_os);
    RegisterKind("PICT"_os);
}

void VClipScrap::RegisterKind(OSType kind)
{
    // A kind already listed gains one more count, so each RegisterKind needs its own
    // UnregisterKind before the entry goes.
    for (Entry& e : fKinds)
        if (e.kind == kind) {
            ++e.count;
            return;
        }
    fKinds.push_back(Entry { kind, 1, false });
}

void VClipScrap::UnregisterKind(OSType kind)
{
    for (auto it = fKinds.begin(); it != fKinds.end(); ++it)
        if (it->kind == kind) {
            // Erasing invalidates the iterator, so the loop is left at once.
            if (--it->count <= 0)
                fKinds.erase(it);
            return;
        }
}

bool VClipScrap::IsRegistered(OSType kind) const
{
    return std::any_of(fKinds.begin(), fKinds.end(), [kind](const Entry& e) { return e.kind == kind; });
}

int32_t VClipScrap::Refresh()
{
    int32_t n = 0;
    for (Entry& e : fKinds) {
        e.available = HasKind(e.kind);
        n += e.available ? 1 : 0;
    }
    return n;
}

OSType VClipScrap::GetAvailableKind(int32_t n) const
{
    // The count n drops only at available entries: with 'TEXT' absent and 'PICT' present, n = 1
    // gives 'PICT' and n = 2 gives 0. An n of 0 or less never reaches zero and gives 0 too.
    for (const Entry& e : fKinds)
        if (e.available && --n == 0)
            return e.kind;
    return 0;
}

bool VClipScrap::HasKind(OSType kind) { return TbScrapGet(nullptr, kind, nullptr) > 0; }

int32_t VClipScrap::GetSize(OSType kind) { return TbScrapGet(nullptr, kind, nullptr); }

Handle VClipScrap::GetData(OSType kind)
{
    const int32_t size = TbScrapGet(nullptr, kind, nullptr);
    // Empty data counts as absent, as in HasKind.
    if (size <= 0)
        return nullptr;
    Handle h = TbHandleNew(size);
    if (h == nullptr)
        return nullptr;
    if (TbScrapGet(h, kind, nullptr) <= 0) {
        TbHandleDispose(h);
        return nullptr;
    }
    return gMemoryMgr != nullptr ? gMemoryMgr->AdoptHandle(h, 0) : h;
}

bool VClipScrap::PutData(OSType kind, const void* bytes, int32_t size)
{
    return TbScrapPut(size, kind, bytes) == noErr;
}

void VClipScrap::Clear() { TbScrapClear(); }

bool VClipScrap::PutText(const VString& text)
{
    Handle h = TbHandleNew(0);
    if (h == nullptr)
        return false;
    // One handle serves both encodings in turn, so its size and pointer are read again after each
    // conversion.
    text.ToHandle(h, kCharSetUni, false);
    bool ok = TbScrapPut(TbHandleGetSize(h), "utxt"_os, *h) == noErr;
    text.ToHandle(h, kCharSetMac, false);
    // The test of ok comes last so that 'TEXT' is put even when 'utxt' failed.
    ok = TbScrapPut(TbHandleGetSize(h), "TEXT"_os, *h) == noErr && ok;
    TbHandleDispose(h);
    return ok;
}

bool VClipScrap::GetTextInto(VString& text)
{
    if (Handle h = GetData("utxt"_os)) {
        // Bytes to UTF-16 units; an odd last byte is dropped, so 7 bytes give 3 units.
        const int32_t units = TbHandleGetSize(h) / 2;
        text.ClearText(false);
        text.FromUniChars(reinterpret_cast<const char16_t*>(*h), 0, units);
        // Goes back the way GetData made it: through the manager if there is one, else straight to
        // the toolbox.
        gMemoryMgr != nullptr ? gMemoryMgr->DisposeHandle(h) : TbHandleDispose(h);
        return true;
    }
    if (Handle h = GetData("TEXT"_os)) {
        text.ClearText(false);
        text.FromBytes(*h, 0, TbHandleGetSize(h), kCharSetMac);
        gMemoryMgr != nullptr ? gMemoryMgr->DisposeHandle(h) : TbHandleDispose(h);
        return true;
    }
    return false;
}

VString* VClipScrap::GetText()
{
    VString* text = nullptr;
    if (HasKind("utxt"_os))
        text = new VText();
    else if (HasKind("TEXT"_os))
        text = new VMacText();
    else
        return nullptr;
    if (!GetTextInto(*text)) {
        delete text;
        return nullptr;
    }
    return text;
}

bool VClipScrap::PutPicture(const VImageData& picture)
{
    if (picture.GetImageKind() == kImagePict && picture.GetHandle() != nullptr) {
        Handle h = picture.GetHandle();
        const uint8_t state = TbHandleGetState(h);
        // The scrap call gets a bare pointer into the picture's own handle, so the block is locked
        // for the call and its earlier state restored after.
        TbHandleLock(h);
        const bool ok = TbScrapPut(TbHandleGetSize(h), "PICT"_os, *h) == noErr;
        TbHandleSetState(h, state);
        return ok;
    }
    VPictData converted(picture);
    Handle h = converted.GetHandle();
    return h != nullptr && TbScrapPut(TbHandleGetSize(h), "PICT"_os, *h) == noErr;
}

VPictData* VClipScrap::GetPicture()
{
    Handle h = GetData("PICT"_os);
    return h != nullptr ? new VPictData(h, true) : nullptr;
}

void CreateClipScrap()
{
    if (gClipScrap == nullptr)
        gClipScrap = new VClipScrap();
}

void DeleteClipScrap()
{
    delete gClipScrap;
    gClipScrap = nullptr;
}
