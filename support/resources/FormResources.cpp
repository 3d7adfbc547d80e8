// Method and form resources: reading, writing, font lists and subforms.
#include "support/resources/FormResources.h"

#include "support/services/FormEditorServices.h"
#include "support/drawing/PortDrawing.h"
#include "support/resources/ElementLists.h"
#include "framework/memory/HandleWrappers.h"
#include "framework/memory/LastError.h"
#include "framework/text/TextCompare.h"
#include "framework/services/StorageServices.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr ResType kMethodType = "CC7Q"_os;
constexpr ResType kFormType = "FO7Q"_os;
constexpr ResType kFontListType = "FON#"_os;

// LoadFormResource returns only an error code, so the record itself travels through this variable.
// LoadSubforms reads it after a nested load and then puts the parent back.
Handle gLastLoadedForm = nullptr;

// The font list read with each loaded form, until the form is disposed.
std::map<Handle, std::vector<uint8_t>>& FormFonts()
{
    // The key is the handle value itself, so an entry has to go before its handle is disposed. A
    // later form that got the same handle value would otherwise inherit the old fonts.
    static std::map<Handle, std::vector<uint8_t>> fonts;
    return fonts;
}

// The layer's memory error, or "memory full" when it reports none.
OSErr MemoryError()
{
    OSErr err = TbMemErrorGet();
    return err != noErr ? err : OSErr(memFullErr);
}
// Null until InitGlobalSearchSettings has allocated it.
Handle gSearchSettings = nullptr;

int16_t Get16(const void* p)
{
    // The copy allows any alignment: in a method resource a line of odd length puts the next
    // length word at an odd offset. No bytes are swapped.
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Put16(void* p, int16_t v) { std::memcpy(p, &v, 2); }

// Slots hold 32-bit handle values, not pointers, and i counts 4-byte units from the start of the
// block. The page table of a form is read the same way: page 1 sits at byte 168, so i is 42. The
// caller keeps i inside the block.
Handle LineAt(Handle lines, int32_t i)
{
    uint32_t slot;
    std::memcpy(&slot, *lines + i * 4, 4);
    return TbHandleFrom32(slot);
}

bool AppendBytes(Handle h, const void* bytes, int32_t count)
{
    // Resizing may move the block, so h is dereferenced only afterwards. The source bytes must
    // stay put during the resize, which is why AppendComponentData locks a line before passing it.
    int32_t size = TbHandleGetSize(h);
    if (SetHandleSizeSilent(h, size + count) != noErr)
        return false;
    std::memcpy(*h + size, bytes, size_t(count));
    return true;
}

// Locks a structure resource for a read and lets it go afterwards.
struct StructureResourceLock {
    explicit StructureResourceLock(Handle h) : h(h)
    {
        if (h) {
            TbHandleLock(h);
            // Locking keeps the address fixed, and the purge setting keeps the contents in memory
            // while the raw pointer is being read.
            TbHandleSetNotPurgeable(h);
        }
    }
    ~StructureResourceLock()
    {
        if (h) {
            TbHandleUnlock(h);
            // This call sets the storage's error word again, so PseudoResError has to be read
            // before the lock goes out of scope.
            gStorageServices.PseudoSetResourcePurgeFlag(h);
        }
    }
    Handle h;
};

int32_t FormPageCount(Handle form) { return Get16(*form + kFormPageCountOffset); }

OSErr ReadFormData(Handle resource, Handle* form)
{
    *form = nullptr;
    int32_t size = TbHandleGetSize(resource);
    // The first four bytes alone decide which reader gets the resource.
    if (IsChunkForm(*resource, size))
        return TheFormEditorServices().ReadFormFromIFF(resource, form);
    // The older stream format is read by the form editor's objects.
    return TheFormEditorServices().ReadFormFromOldStream(resource, form);
}

// Gives a freshly read form the font numbers of this system. Without a readable list the form
// keeps the numbers it was stored with, and that does not count as a load error.
void RemapFormFonts(int16_t id, Handle form)
{
    FormResourceServices& s = TheFormResourceServices();
    if (s.InternalDialogMode() || !form)
        return;
    Handle list = gStorageServices.PseudoGetResource(kFontListType, id);
    if (!list || !*list)
        return;
    // Declared outside the lock's block because the parsed entries are a copy: the resource is
    // already released when the form's pages are walked.
    std::vector<uint8_t> entries;
    {
        StructureResourceLock lock(list);
        if (ParseFontList(*list, TbHandleGetSize(list), &entries) != noErr)
            return;
    }
    RemapFontsFromList(form, entries);
}

} // namespace

TbPort* FormResourceServices::DefaultHiddenWindowPort()
{
    // Created on the first call and kept for the life of the process. When creation fails the
    // result is null, and LoadFormResource then stays in the caller's port.
    static TbWindow* hidden = TbWindowNew(TbRect { 0, 0, 16, 16 }, nullptr, false, false, false, 0, false);
    return hidden != nullptr ? &hidden->port : nullptr;
}

FormResourceServices& TheFormResourceServices()
{
    // One shared instance: a function assigned to one of its members takes effect for all later
    // calls in this code.
    static FormResourceServices services;
    return services;
}

// ---- Methods

OSErr ParseComponentResource(const void* data, int32_t size, Handle* lines, int16_t* count, TbRect* frame)
{
    *lines = nullptr;
    if (!data || size < kComponentHeader)
        return kBadComponentResource;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (frame)
        std::memcpy(frame, bytes, 8);
    int16_t stored = Get16(bytes + 8);
    // Widened before the sign is dropped, because -32768 has no positive 16-bit counterpart. A
    // stored -3 means three lines.
    int32_t n = stored < 0 ? -int32_t(stored) : stored;
    Handle list = NewHandleSilent(n * 4);
    if (!list)
        return MemoryError();
    // Unfilled slots read as null, which LineAt's callers can test for.
    std::memset(*list, 0, size_t(n) * 4);
    int32_t at = kComponentHeader;
    OSErr err = noErr;
    int32_t made = 0;
    for (; made < n; ++made) {
        // The position never passes size, so the subtraction cannot go negative. With two lines of
        // 3 and 5 bytes the length words are at 10 and 15, and the data ends at 22.
        if (size - at < 2) {
            err = kBadComponentResource;
            break;
        }
        int16_t length = Get16(bytes + at);
        at += 2;
        // Zero and negative lengths are refused along with lines that would run past the end of
        // the data.
        if (length < 1 || length > size - at) {
            err = kBadComponentResource;
            break;
        }
        Handle line = NewHandleSilent(length);
        if (!line) {
            err = MemoryError();
            break;
        }
        std::memcpy(*line, bytes + at, size_t(length));
        at += length;
        uint32_t slot = TbHandleTo32(line);
        std::memcpy(*list + made * 4, &slot, 4);
    }
    if (err != noErr) {
        // Only the lines made so far are passed. Here made is below n, so it is at most 32767 and
        // fits the 16-bit count.
        DisposeComponentLines(list, int16_t(made));
        return err;
    }
    *lines = list;
    // The caller gets the count with its sign, so that saving the method can store the same value
    // again.
    if (count)
        *count = stored;
    return noErr;
}

void DisposeComponentLines(Handle lines, int16_t count)
{
    if (!lines)
        return;
    // Announced while the lines still exist, so a registry can drop the handle before its value
    // becomes invalid.
    TheFormResourceServices().ForgetLoadedMethod(lines);
    int32_t n = count < 0 ? -int32_t(count) : count;
    // The count comes from the caller, so it is limited to the slots the list really has.
    n = std::min<int32_t>(n, TbHandleGetSize(lines) / 4);
    for (int32_t i = 0; i < n; ++i)
        if (Handle line = LineAt(lines, i))
            TbHandleDispose(line);
    TbHandleDispose(lines);
}

Handle LoadComponentFromApplication(int16_t id, int16_t* count, TbRect* frame)
{
    Handle resource = TbResourceGet(kMethodType, id);
    OSErr err = TbResErrorGet();
    Handle lines = nullptr;
    if (resource && *resource) {
        // The previous state is saved and restored, rather than simply unlocking, because the
        // resource may already have been locked by someone else.
        uint8_t state = TbHandleGetState(resource);
        TbHandleLock(resource);
        err = ParseComponentResource(*resource, TbHandleGetSize(resource), &lines, count, frame);
        TbHandleSetState(resource, state);
    } else if (err == noErr) {
        // A null resource without an error code would look like success to the caller, so it is
        // turned into "not found".
        err = kResErrNotFound;
    }
    SetLastError(err);
    // Registered only after a full parse. DisposeComponentLines makes the matching
    // ForgetLoadedMethod call.
    if (err == noErr)
        TheFormResourceServices().RegisterLoadedMethod(id, lines);
    return lines;
}

Handle LoadComponentResource(int16_t id, int16_t* count, TbRect* frame)
{
    FormResourceServices& s = TheFormResourceServices();
    if (s.InternalDialogMode())
        return LoadComponentFromApplication(id, count, frame);
    // Null together with noErr is a deliberate answer here: callers cannot tell from the error
    // word alone whether a method was loaded.
    if (s.RuntimeHookInstalled()) {
        SetLastError(noErr);
        return nullptr;
    }
    Handle lines = nullptr;
    OSErr err = noErr;
    // Id 0 stands for no method. It gives null with noErr, and nothing is registered.
    if (id != 0) {
        Handle resource = gStorageServices.PseudoGetResource(kMethodType, id);
        // Read before the lock below, whose release changes the error word.
        err = gStorageServices.PseudoResError();
        if (resource && *resource) {
            StructureResourceLock lock(resource);
            err = ParseComponentResource(*resource, TbHandleGetSize(resource), &lines, count, frame);
        } else if (err == noErr) {
            err = kResErrNotFound;
        }
    }
    SetLastError(err);
    if (err == noErr && lines)
        s.RegisterLoadedMethod(id, lines);
    return lines;
}

bool AppendComponentData(Handle h, const TbRect& frame, int16_t count, Handle lines)
{
    if (!AppendBytes(h, &frame, 8) || !AppendBytes(h, &count, 2))
        return false;
    int32_t n = count < 0 ? -int32_t(count) : count;
    for (int32_t i = 0; i < n; ++i) {
        Handle line = lines ? LineAt(lines, i) : nullptr;
        int32_t size = line ? TbHandleGetSize(line) : 0;
        // The length field is a signed 16-bit number, so a longer line cannot be represented and
        // the whole append fails.
        if (size > 32767)
            return false;
        int16_t length = int16_t(size);
        if (!AppendBytes(h, &length, 2))
            return false;
        if (size > 0) {
            uint8_t state = TbHandleGetState(line);
            // Growing h can move other blocks, and the line is the source of the copy.
            TbHandleLock(line);
            bool ok = AppendBytes(h, *line, size);
            TbHandleSetState(line, state);
            if (!ok)
                return false;
        }
    }
    return true;
}

OSErr SaveComponentResource(int16_t* id, Handle lines, int16_t count, const TbRect* frame)
{
    // Each way out of this function has to put this cursor back.
    int16_t cursor = TbCursorGetNumbered();
    TbCursorSetNumbered(4);
    // The data is built first: a method that cannot be written leaves the stored one
    // as it was.
    Handle data = NewHandleSilent(0);
    TbRect empty { 0, 0, 0, 0 };
    if (!data || !AppendComponentData(data, frame ? *frame : empty, count, lines)) {
        // Fetched before data is disposed, since that call may overwrite the memory error.
        const OSErr err = MemoryError();
        if (data)
            TbHandleDispose(data);
        TbCursorSetNumbered(cursor);
        return err;
    }
    FormResourceServices& s = TheFormResourceServices();
    Handle resource = nullptr;
    if (*id != 0) {
        // Tables still pointing to the old code of this method are detached before its resource is
        // overwritten.
        s.ReleaseMethodReferences(*id);
        resource = gStorageServices.PseudoGetResource(kMethodType, *id);
    }
    OSErr err = noErr;
    // This branch also serves a nonzero id whose resource is not found: the method is then stored
    // under a new number, and *id changes for the caller.
    if (!resource) {
        resource = NewHandleSilent(kComponentHeader);
        if (!resource) {
            TbHandleDispose(data);
            TbCursorSetNumbered(cursor);
            return memFullErr;
        }
        *id = gStorageServices.PseudoUnique1ID(kMethodType);
        gStorageServices.PseudoAddResource(resource, kMethodType, *id);
        err = gStorageServices.PseudoResError();
    }
    if (err == noErr) {
        const int32_t size = TbHandleGetSize(data);
        SetHandleSizeSilent(resource, size);
        // The resulting size, not a return code, tells whether the resize worked. The copy runs
        // only when the resource has exactly the size of the data.
        if (TbHandleGetSize(resource) == size)
            std::memcpy(*resource, *data, size_t(size));
        else
            err = MemoryError();
    }
    TbHandleDispose(data);
    if (err == noErr) {
        gStorageServices.PseudoChangedResource(resource);
        // The structure's file is written at once: a failed update is the save's answer
        // (read before the purge flag sets the error word again). Any other current
        // file keeps the change until it is closed.
        const int16_t structure = gStorageServices.StructureResFile();
        gStorageServices.PseudoUpdateResFile(structure);
        if (structure != -1)
            err = gStorageServices.PseudoResError();
        gStorageServices.PseudoSetResourcePurgeFlag(resource);
    }
    TbCursorSetNumbered(cursor);
    return err;
}

// ---- Forms

int32_t FormObjectSize(uint8_t kind)
{
    // Sizes are in bytes. The answer 0 marks an unknown kind, which NewFormObject turns into null.
    switch (kind) {
    case 1: return 392;
    case 3: case 4: case 6: return 98;
    case 5: return 100;
    case 9: return 468;
    case 10: return 106;
    case 11: return 142;
    case 17: return kFormRecordSize;
    case 18: return 72;
    case 19: return 102;
    case 20: return 100;
    default: return 0;
    }
}

Handle NewFormObject(uint8_t kind)
{
    int32_t size = FormObjectSize(kind);
    if (size == 0)
        return nullptr;
    Handle h = TbHandleNewZeroed(size);
    // All other fields start at zero; the kind byte is what later checks such as the one in
    // DisposeFormRecord rely on.
    if (h)
        (*h)[kObjectKindOffset] = char(kind);
    return h;
}

Handle NewFormRecord() { return NewFormObject(kFormKind); }

bool IsChunkForm(const void* data, int32_t size)
{
    if (!data || size < 4)
        return false;
    // The second spelling is the same four-byte tag stored as a number in the opposite byte order.
    return std::memcmp(data, "FORM", 4) == 0 || std::memcmp(data, "MROF", 4) == 0;
}

void DisposeFormRecord(Handle form)
{
    if (!form)
        return;
    TheFormResourceServices().ForgetLoadedForm(form);
    // Only a full-size record of the form kind has a page table. Anything else is disposed as a
    // plain handle.
    if (*form && TbHandleGetSize(form) >= kFormRecordSize && uint8_t((*form)[kObjectKindOffset]) == kFormKind) {
        int32_t pages = FormPageCount(form);
        // The page count is not trusted beyond the block: a record of 170 bytes has room for (170
        // - 160) / 8 = 1 page, whatever its count says.
        int32_t room = (TbHandleGetSize(form) - kFormPageTableOffset) / 8;
        for (int32_t i = 0; i < std::min(pages, room); ++i)
            if (Handle page = LineAt(form, (kFormPageTableOffset + i * 8) / 4))
                TbHandleDispose(page);
    }
    if (gLastLoadedForm == form)
        gLastLoadedForm = nullptr;
    FormFonts().erase(form);
    TbHandleDispose(form);
}

OSErr LoadFormResource(int16_t id, std::vector<int16_t>* loadedIds, bool loadSubforms, ConstStringPtr name)
{
    FormResourceServices& s = TheFormResourceServices();
    // Forms are read in the hidden window's port; the caller's comes back at the end.
    PortSetter port;
    if (TbPort* hidden = s.HiddenWindowPort())
        TbPortSetCurrent(hidden);
    bool internal = s.InternalDialogMode();
    Handle resource = nullptr;
    OSErr err = noErr;
    int16_t resourceId = id;
    if (internal) {
        resource = TbResourceGet(kFormType, id);
        err = TbResErrorGet();
        // Detaching takes the handle out of the resource chain, so it belongs to this function and
        // is disposed below. A structure resource stays with the storage and only becomes
        // purgeable again.
        if (resource)
            TbResourceDetach(resource);
    } else {
        int16_t number = 0;
        if (name && name[0])
            number = TheFormEditorServices().FormNumberByName(id, name);
        // Zero means the name gave no number, and the id passed in is used instead.
        if (number != 0)
            resourceId = number;
        resource = gStorageServices.PseudoGetResource(kFormType, resourceId);
        err = gStorageServices.PseudoResError();
    }
    if (!resource && err == noErr)
        err = kResErrNotFound;
    Handle form = nullptr;
    if (resource && *resource) {
        TbHandleLock(resource);
        if (!internal)
            TbHandleSetNotPurgeable(resource);
        err = ReadFormData(resource, &form);
        if (err == noErr && form)
            RemapFormFonts(id, form);
        TbHandleUnlock(resource);
        if (internal)
            TbHandleDispose(resource);
        else
            gStorageServices.PseudoSetResourcePurgeFlag(resource);
    }
    // A reader may fail after it has created the record, so a partial form is freed here and does
    // not reach the caller.
    if (err != noErr && form) {
        DisposeFormRecord(form);
        form = nullptr;
    }
    SetLastError(err);
    if (err == noErr && form) {
        if (loadSubforms) {
            std::vector<int16_t> temporary;
            std::vector<int16_t>* ids = loadedIds ? loadedIds : &temporary;
            // The form enters the list before its subforms load, which ends cycles. If form 5
            // contains 7 and 7 contains 5, the list grows to 5, 7, and the second visit to 5 stops
            // in LoadSubforms.
            if (std::find(ids->begin(), ids->end(), id) == ids->end())
                ids->push_back(id);
            gLastLoadedForm = form;
            // A subform error becomes the return value, but the form itself stays loaded and
            // registered.
            err = LoadSubforms(form, ids);
        }
        s.FormPostLoad(form);
        s.RegisterLoadedForm(resourceId, form);
        // Set once more after the nested loads and the two callbacks, so that the outer form is
        // the one LastLoadedForm returns.
        gLastLoadedForm = form;
    }
    return err;
}

Handle LastLoadedForm() { return gLastLoadedForm; }

OSErr LoadSubforms(Handle form, std::vector<int16_t>* loadedIds)
{
    if (!form || !*form || TbHandleGetSize(form) < kFormRecordSize || uint8_t((*form)[kObjectKindOffset]) != kFormKind)
        return noErr;
    // The number only tells whether there is a subform. Which form to load is worked out from the
    // name below.
    if (Get16(*form + kFormSubformOffset) <= 0)
        return noErr;
    Str31 name;
    std::memcpy(name, *form + kFormSubformNameOffset, 32);
    // The copy holds 31 characters at most, so a larger length byte would make readers of the name
    // run past it.
    if (name[0] > 31)
        name[0] = 31;
    int16_t subId = 0;
    if (TheFormResourceServices().InternalDialogMode()) {
        if (Handle h = TbResourceGetByName(kFormType, name)) {
            ResType type;
            Str255 ignored;
            TbResourceGetInfo(h, &subId, &type, ignored);
        }
    } else {
        subId = TheFormResourceServices().SubformIdByName(Get16(*form + kFormSubformTableOffset), name);
    }
    // An unknown name and a form already in the list both end quietly, leaving the parent without
    // that subform.
    if (subId == 0 || std::find(loadedIds->begin(), loadedIds->end(), subId) != loadedIds->end())
        return noErr;
    Handle parent = form;
    OSErr err = LoadFormResource(subId, loadedIds, true, nullptr);
    Handle sub = LastLoadedForm();
    // Restored before the error check, so the parent is the last loaded form on both ways out.
    gLastLoadedForm = parent;
    if (err != noErr || !sub)
        return err;
    // The subform's pages are the parent's now: they move into its chain of subform
    // pages (the second handle of the parent's first page slot).
    uint32_t slot = TbHandleTo32(sub);
    // The parent is dereferenced only now, because loading the subform may have moved its block.
    // The target is byte 164.
    std::memcpy(*parent + kFormPageTableOffset + 4, &slot, 4);
    return noErr;
}

// ---- Font lists

OSErr ParseFontList(const void* data, int32_t size, std::vector<uint8_t>* entries)
{
    entries->clear();
    if (!data || size < 2)
        return kBadComponentResource;
    // The structure's manager delivers the list in host order (count and numbers).
    const uint8_t* p = static_cast<const uint8_t*>(data);
    int16_t stored;
    std::memcpy(&stored, p, 2);
    int32_t count = stored;
    if (count < 0)
        return kBadComponentResource;
    int32_t at = 2;
    for (int32_t i = 0; i < count; ++i) {
        if (size - at < 3)
            return kBadComponentResource;
        int16_t number;
        std::memcpy(&number, p + at, 2);
        uint8_t length = p[at + 2];
        // Number, length byte and name, rounded up to an even size: a name of 5 characters takes 8
        // bytes, one of 6 takes 10.
        int32_t span = (length + 4) & ~1;
        // The pad byte is not required here, so a list may end right after the last name.
        if (size - at < 3 + length)
            return kBadComponentResource;
        uint8_t entry[kFontEntrySize] = {};
        Put16(entry, number);
        // The text starts at byte 3 of the entry and the found number at byte 62, which leaves 59
        // characters. A longer name is cut, and the cut name is the one looked up later.
        uint8_t kept = length > 59 ? 59 : length;
        entry[2] = kept;
        std::memcpy(entry + 3, p + at + 3, kept);
        entries->insert(entries->end(), entry, entry + kFontEntrySize);
        at += span;
    }
    return noErr;
}

void RemapFontsFromList(std::vector<uint8_t>& entries)
{
    for (size_t at = 0; at + kFontEntrySize <= entries.size(); at += kFontEntrySize) {
        // Starts at 0 for each entry, so a lookup that sets nothing cannot leave the previous
        // entry's number behind.
        int16_t found = 0;
        TbFontGetNumberByName(&entries[at + 2], &found);
        Put16(&entries[at + kFontEntryFoundOffset], found);
    }
}

void RemapFontsFromList(Handle form, std::vector<uint8_t>& entries)
{
    RemapFontsFromList(entries);
    if (!form || !*form || TbHandleGetSize(form) < kFormRecordSize)
        return;
    // The entries are kept with the form even if none of its pages uses them. References into a
    // map stay valid while other forms are added, so the lambda below can hold this one.
    std::vector<uint8_t>& kept = FormFonts()[form];
    kept = entries;
    const int32_t pages = std::min(FormPageCount(form), (TbHandleGetSize(form) - kFormPageTableOffset) / 8);
    const auto renumber = [&kept](int16_t stored) { return FoundFontNumber(kept, stored); };
    // Each page must be renumbered only once per load. With entries 3 to 21 and 21 to 4, a text
    // stored with 3 becomes 21, and a second pass would make it 4.
    for (int32_t i = 0; i < pages; ++i)
        if (Handle page = LineAt(form, (kFormPageTableOffset + i * 8) / 4))
            TheFormResourceServices().RenumberChainFonts(page, renumber);
}

const std::vector<uint8_t>* FormFontEntries(Handle form)
{
    // Uses find rather than indexing, which would create an empty list for a form that has none.
    // The pointer returned is valid until DisposeFormRecord erases the entry.
    auto it = FormFonts().find(form);
    return it != FormFonts().end() ? &it->second : nullptr;
}

int16_t FoundFontNumber(const std::vector<uint8_t>& entries, int16_t stored)
{
    // The first entry with the stored number wins. A number missing from the list is returned
    // unchanged.
    for (size_t at = 0; at + kFontEntrySize <= entries.size(); at += kFontEntrySize)
        if (Get16(&entries[at]) == stored)
            return Get16(&entries[at + kFontEntryFoundOffset]);
    return stored;
}

int16_t FindTableFormByName(int16_t table, ConstStringPtr name)
{
    if (!name || name[0] == 0)
        return 0;
    // Indexes found are 1 or more, so the default of 0 cannot be mistaken for a match.
    return FindFormByName(name, 0, TheFormResourceServices().TableFormList(table));
}

namespace {

bool RemapId(ResType type, int16_t* id)
{
    if (!id)
        return false;
    const int16_t current = TheFormResourceServices().ResourceNumberMap(type, *id);
    // False covers both a null pointer and an id that is already current, so true means the
    // caller's value was really rewritten.
    if (current == *id)
        return false;
    *id = current;
    return true;
}

} // namespace

bool RemapFormId(int16_t* id) { return RemapId(kFormType, id); }
bool RemapMethodId(int16_t* id) { return RemapId(kMethodType, id); }

int16_t FindFormByName(ConstStringPtr name, int16_t defaultIndex, Handle formList)
{
    if (!name || !formList || !*formList || TbHandleGetSize(formList) < kTableFormListHead)
        return defaultIndex;
    const int32_t room = (TbHandleGetSize(formList) - kTableFormListHead) / kTableFormListEntrySize;
    // A handle of 546 bytes has room for (546 - 6) / 270 = 2 entries, so a stored count of 5 is
    // cut to 2. A negative count skips the loop and gives the default.
    const int32_t count = std::min<int32_t>(Get16(reinterpret_cast<const uint8_t*>(*formList)), room);
    for (int32_t i = 0; i < count; ++i) {
        Str31 entry;
        std::memcpy(entry, *formList + kTableFormListHead + i * kTableFormListEntrySize, 32);
        if (entry[0] > 31)
            entry[0] = 31;
        if (CompareObjectNames(name, entry) == 0)
            return int16_t(i + 1);
    }
    return defaultIndex;
}

void InitGlobalSearchSettings()
{
    // Later calls keep the existing record along with any changes made to it. After a failed
    // allocation the pointer is still null, and the next call tries again.
    if (gSearchSettings)
        return;
    gSearchSettings = TbHandleNewZeroed(22);
    if (!gSearchSettings)
        return;
    // 0: text handle (none), 4: search kind 6, 6: whole word and case off, 8: forms and
    // methods searched, 10: the twelve category flags, all but 10 (token matching) set.
    Put16(*gSearchSettings + 4, 6);
    // Covers bytes 8 to 21: the two search switches and the twelve flags from byte 10. Flag 10 is
    // therefore byte 20, which is cleared next.
    std::memset(*gSearchSettings + 8, 1, 14);
    (*gSearchSettings)[20] = 0;
}

// Callers share this one handle and must not dispose it. It is null before a successful
// InitGlobalSearchSettings.
Handle GlobalSearchSettings() { return gSearchSettings; }
