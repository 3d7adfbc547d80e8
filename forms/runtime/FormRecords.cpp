// Reads of loaded form and object records, and the walks over their page chains.
#include "forms/runtime/FormRecords.h"

#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <set>

namespace formrec {

namespace {

// What a kind's fields need; kinds the loader does not size need the header.
int32_t NeededSize(uint8_t kind)
{
    // Each size is the end of the last field a kind must have: a field record needs 92 + 2 = 94
    // bytes, a list box 94 + 8 = 102. Fields beyond that may be absent and then read as 0.
    switch (kind) {
    case kKindField: return kFieldFontOffset + 2;
    case kKindActive: return kActiveFontOffset + 2;
    case kKindListBox: return kListBoxEventsOffset + 8;
    case kKindSubform: return kSubformNameOffset + 32;
    case 5: case 20: return kTextFontOffset + 8;
    default: return kObjectHeaderSize;
    }
}

bool Fits(Handle h, int32_t offset, int32_t bytes)
{
    // The whole field must lie inside the block: a 4-byte read at offset 56 of a 58-byte record
    // fails, although its first two bytes exist.
    return h && *h && offset >= 0 && offset + bytes <= TbHandleGetSize(h);
}

// The kinds of record a loaded form's chains hold.
bool IsObjectKind(uint8_t kind)
{
    switch (kind) {
    case kKindField: case kKindRect: case kKindRoundRect: case kKindOval: case kKindStaticText: case kKindLine:
    case kKindActive: case kKindPicture: case kKindSubform: case kKindGroup: case kKindMatrix: case kKindGroupBox:
    case kKindLibraryPicture: case kKindListBox:
        return true;
    default:
        return false;
    }
}

// A record the form may own on its chains: a live handle that is not the form record
// itself and holds an object's kind. A chain ends before anything else.
bool IsOwnRecord(Handle form, Handle h)
{
    // The validity test comes before *h, because h was read from a 32-bit slot and may name no
    // live block.
    return h != form && TbHandleIsValid(h) && *h && Size(h) > kKindOffset && IsObjectKind(Kind(h));
}

bool IsFirstOfOtherPage(Handle form, int32_t page, Handle h)
{
    const int32_t n = PageCount(form);
    // Page 0 counts as well. The null test keeps an empty page, whose first record is null, from
    // matching.
    for (int32_t p = 0; p <= n; ++p)
        if (p != page && h != nullptr && PageFirst(form, p) == h)
            return true;
    return false;
}

// Page p's own chain, bounded: a record seen twice, or one the form cannot own, ends it.
template <typename F>
void WalkPage(Handle form, int32_t page, F&& visit)
{
    std::set<Handle> seen;
    for (Handle h = PageFirst(form, page); h != nullptr;) {
        if (!IsOwnRecord(form, h) || !seen.insert(h).second)
            return;
        // The link is read before the visit, so a visitor may change it without diverting the
        // walk.
        Handle next = Next(h);
        if (!visit(h))
            return;
        // The background page's last link may lead to another page's first record. With page 0
        // holding A and B, and B linked to C, the first of page 2, the walk visits A and B only;
        // going on would count C for both pages.
        if (next != nullptr && IsFirstOfOtherPage(form, page, next))
            return;
        h = next;
    }
}

} // namespace

int32_t Size(Handle h) { return (h && *h) ? TbHandleGetSize(h) : 0; }

uint8_t Byte(Handle h, int32_t offset) { return Fits(h, offset, 1) ? uint8_t((*h)[offset]) : 0; }

int16_t Word(Handle h, int32_t offset)
{
    int16_t v = 0;
    if (Fits(h, offset, 2))
        std::memcpy(&v, *h + offset, 2);
    return v;
}

uint32_t Long(Handle h, int32_t offset)
{
    uint32_t v = 0;
    if (Fits(h, offset, 4))
        std::memcpy(&v, *h + offset, 4);
    return v;
}

uint64_t Events(Handle h, int32_t offset)
{
    uint64_t v = 0;
    // Copied bytewise because fields need not be aligned: a field object's event set starts at
    // offset 82, which is no multiple of 8.
    if (Fits(h, offset, 8))
        std::memcpy(&v, *h + offset, 8);
    return v;
}

void SetLong(Handle h, int32_t offset, uint32_t value)
{
    // A write that does not fit is dropped without notice, so a caller setting a slot that a
    // shorter record lacks has to call GrowRecord first.
    if (Fits(h, offset, 4))
        std::memcpy(*h + offset, &value, 4);
}

void SetWord(Handle h, int32_t offset, int16_t value)
{
    if (Fits(h, offset, 2))
        std::memcpy(*h + offset, &value, 2);
}

void SetByte(Handle h, int32_t offset, uint8_t value)
{
    if (Fits(h, offset, 1))
        (*h)[offset] = char(value);
}

Handle HandleInRecord(Handle record, int32_t offset, int32_t minimumSize)
{
    const uint32_t slot = Long(record, offset);
    Handle h = slot ? TbHandleFrom32(slot) : nullptr;
    if (!h || !TbHandleIsValid(h) || h == record)
        return nullptr;
    // A minimum of 0 skips the look at the block's size, so DisposeObjectRecord can free a handle
    // however small its block is.
    if (minimumSize > 0 && (!*h || TbHandleGetSize(h) < minimumSize))
        return nullptr;
    return h;
}

void SetEvents(Handle h, int32_t offset, uint64_t value)
{
    if (Fits(h, offset, 8))
        std::memcpy(*h + offset, &value, 8);
}

void Name(Handle h, int32_t offset, StringPtr out)
{
    out[0] = 0;
    if (!Fits(h, offset, 32))
        return;
    std::memcpy(out, *h + offset, 32);
    // The length byte comes from the record and could exceed the slot: a stored 200 becomes 31,
    // which with the length byte fills the 32 bytes.
    if (out[0] > 31)
        out[0] = 31;
}

void SetName(Handle h, int32_t offset, ConstStringPtr name)
{
    if (!Fits(h, offset, 32))
        return;
    uint8_t n = name ? (name[0] > 31 ? 31 : name[0]) : 0;
    // Clearing the whole slot first leaves no tail of a longer old name behind the new one.
    std::memset(*h + offset, 0, 32);
    (*h)[offset] = char(n);
    if (n)
        std::memcpy(*h + offset + 1, name + 1, n);
}

uint8_t Kind(Handle h) { return Byte(h, kKindOffset); }
Handle Next(Handle object) { return TbHandleFrom32(Long(object, kNextOffset)); }
void SetNext(Handle object, Handle next) { SetLong(object, kNextOffset, next ? TbHandleTo32(next) : 0); }

TbRect Rect(Handle object)
{
    TbRect r {};
    if (Fits(object, kRectOffset, 8))
        std::memcpy(&r, *object + kRectOffset, 8);
    return r;
}

bool GetEditorFields(Handle form, EditorFields* out)
{
    std::memset(out, 0, sizeof *out);
    if (!IsForm(form))
        return false;
    // The fields follow the page table, so their place depends on the page count: with 2 pages it
    // is 160 + 8 * 3 = 184. A count of -2 would give 152, ahead of the table, hence the test for
    // negative counts.
    const int32_t at = EditorFieldsOffset(PageCount(form));
    if (PageCount(form) < 0 || !Fits(form, at, kEditorFieldsSize))
        return false;
    std::memcpy(out, *form + at, sizeof *out);
    return true;
}

void SetEditorFields(Handle form, const EditorFields& fields)
{
    if (!IsForm(form) || PageCount(form) < 0)
        return;
    const int32_t at = EditorFieldsOffset(PageCount(form));
    if (Fits(form, at, kEditorFieldsSize))
        std::memcpy(*form + at, &fields, sizeof fields);
}

bool IsForm(Handle h) { return Size(h) >= kFormRecordSize && Kind(h) == kKindForm; }

// The stored word is returned unchecked and may be negative; loops from page 0 up to the count
// then do nothing. The 0 for a record that is no form looks like a form with only a background
// page, so callers that care test IsForm too.
int16_t PageCount(Handle form) { return IsForm(form) ? Word(form, kFormPageCountOffset) : 0; }

Handle PageFirst(Handle form, int32_t page)
{
    if (!IsForm(form) || page < 0 || page > PageCount(form))
        return nullptr;
    // Each page has 8 bytes and its first record sits in the first 4: page 2 is read at 160 + 16 =
    // 176.
    return TbHandleFrom32(Long(form, kFormPageTableOffset + page * 8));
}

void SetPageFirst(Handle form, int32_t page, Handle first)
{
    if (IsForm(form) && page >= 0 && page <= PageCount(form))
        SetLong(form, kFormPageTableOffset + page * 8, first ? TbHandleTo32(first) : 0);
}

Handle PageLast(Handle form, int32_t page)
{
    Handle last = nullptr;
    WalkPage(form, page, [&](Handle h) {
        last = h;
        return true;
    });
    return last;
}

void ForEachObject(Handle form, const std::function<bool(Handle object, int32_t page)>& visit)
{
    const int32_t n = PageCount(form);
    bool go = true;
    // A false answer ends only the current WalkPage; go carries it to this loop so that later
    // pages are skipped too.
    for (int32_t p = 0; p <= n && go; ++p)
        WalkPage(form, p, [&](Handle h) { return go = visit(h, p); });
}

int32_t FontOffset(uint8_t kind)
{
    switch (kind) {
    case kKindField: return kFieldFontOffset;
    case kKindActive: return kActiveFontOffset;
    case 5: case 20: return kTextFontOffset;
    // 0 can stand for no font because offset 0 holds the chain link in every object record.
    default: return 0;
    }
}

bool IsSoundForm(Handle form)
{
    if (!IsForm(form))
        return false;
    const int32_t n = PageCount(form);
    if (n < 0 || kFormPageTableOffset + (n + 1) * 8 > Size(form))
        return false;
    // One set serves all pages, so a record on two chains is caught. WalkPage keeps a set per page
    // and just stops at a repeat, where this check refuses the form.
    std::set<Handle> seen;
    for (int32_t p = 0; p <= n; ++p) {
        for (Handle h = PageFirst(form, p); h != nullptr;) {
            if (!IsOwnRecord(form, h) || Size(h) < kObjectHeaderSize || Size(h) < NeededSize(Kind(h)))
                return false;
            if (!seen.insert(h).second)
                return false;
            Handle next = Next(h);
            if (next != nullptr && IsFirstOfOtherPage(form, p, next)) {
                // Only the background page's last record may lead on (to the page
                // shown last).
                if (p != 0)
                    return false;
                // Following this link would enter the other page's records in the set, and that
                // page would then fail as a duplicate.
                break;
            }
            h = next;
        }
    }
    return true;
}

bool GrowRecord(Handle h, int32_t size)
{
    if (!h || !*h || !TbHandleIsValid(h))
        return false;
    const int32_t old = TbHandleGetSize(h);
    if (old >= size)
        return true;
    TbHandleSetSize(h, size);
    if (TbMemErrorGet() != noErr || TbHandleGetSize(h) < size)
        return false;
    // *h is read again here because resizing may move the block; pointers into the record taken
    // before the call are stale.
    std::memset(*h + old, 0, size_t(size - old));
    return true;
}

void DisposeObjectRecord(Handle record)
{
    if (!record)
        return;
    auto release = [&](int32_t offset) {
        // A slot past the end of a shorter record reads as 0 and releases nothing: a 420-byte
        // active object has no drag slot at 428. The slot is cleared before the disposal so that
        // the record never names a freed handle.
        if (Handle h = HandleInRecord(record, offset, 0)) {
            SetLong(record, offset, 0);
            TbHandleDispose(h);
        }
    };
    switch (Kind(record)) {
    case kKindField:
        release(kFieldControl.entryProperties);
        release(kFieldDragSlot);
        break;
    case kKindActive:
        release(kActiveControl.entryProperties);
        release(kActiveDefaultStringsOffset);
        release(kActiveDragSlot);
        if (const uint8_t subtype = Byte(record, kActiveSubtypeOffset); subtype == 10 || subtype == 11)
            release(kAreaPrivateDataOffset);
        break;
    case kKindStaticText:
    case kKindGroupBox: release(kTextHandleOffset); break;
    // A static picture owns its picture; a library picture's is the cache's.
    case kKindPicture: release(kPictureHandleOffset); break;
    default: break;
    }
    TbHandleDispose(record);
}

void FreeForm(Handle form, const std::function<void(Handle object)>& releaseObject)
{
    if (!form)
        return;
    if (IsForm(form)) {
        const int32_t n = PageCount(form);
        const int32_t room = (Size(form) - kFormPageTableOffset) / 8;
        // A damaged count can claim more pages than the table has room for: with a count of 9 and
        // 40 bytes from the table's start, ten pages are claimed and five are walked.
        const int32_t pages = n + 1 < room ? n + 1 : room;
        std::set<Handle> all;
        for (int32_t p = 0; p < pages; ++p)
            WalkPage(form, p, [&](Handle h) {
                // Records are collected first because the walk reads links that freeing would
                // destroy. The set also frees a record found on two chains once, but its order is
                // that of the handles, not of the pages.
                all.insert(h);
                return true;
            });
        // Every record is freed here; the page slots are cleared so that the form
        // record's own disposal frees nothing twice.
        for (int32_t p = 0; p < pages; ++p)
            SetLong(form, kFormPageTableOffset + p * 8, 0);
        // This pass ends before the first record is freed, so releaseObject can still read the
        // other records.
        for (Handle h : all)
            if (releaseObject)
                releaseObject(h);
        for (Handle h : all)
            DisposeObjectRecord(h);
    }
    // A handle that is not a form record skips the chains but is still passed on here.
    DisposeFormRecord(form);
}

} // namespace formrec
