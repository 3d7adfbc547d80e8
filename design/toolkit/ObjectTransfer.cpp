#include "design/toolkit/ObjectTransfer.h"

#include "design/toolkit/PictureLibraryNotices.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/EditableObject.h"
#include "engine/database/DatabaseOpen.h"
#include "design/formobjects/ImageObject.h"
#include "design/toolkit/ObjectLibrary.h"
#include "design/toolkit/PictureLibrary.h"
#include "forms/runtime/StyleSheets.h"
#include "framework/text/IndexedStrings.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class StoreScope {
public:
    explicit StoreScope(int16_t store) : fPrevious(PseudoCurResFile()) { PseudoUseResFile(store); }
    ~StoreScope() { PseudoUseResFile(fPrevious); }
    StoreScope(const StoreScope&) = delete;
    StoreScope& operator=(const StoreScope&) = delete;

private:
    int16_t fPrevious;
};

int16_t Get16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Put16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

bool IsOpenStore(int16_t store)
{
    CPseudoResManager* m = PseudoResManager();
    return store > 0 && m && m->FindFileByRefNum(store) != nullptr;
}

bool Resize(Handle h, int32_t size)
{
    TbHandleSetSize(h, size);
    return TbHandleGetSize(h) == size;
}

Handle CopyOf(Handle h)
{
    const int32_t size = TbHandleGetSize(h);
    Handle copy = TbHandleNew(size);
    if (copy && size > 0)
        std::memcpy(*copy, *h, size_t(size));
    return copy;
}

// A companion store opened for the time of one copy or removal, or the one a library
// document holds open already.
class CompanionStoreUser {
public:
    CompanionStoreUser(const std::string& path, bool forWriting)
    {
        const std::string companion = CompanionPathOf(path);
        if (CObjectLibMgr* m = TheObjectLibMgr())
            for (const auto& d : m->Documents())
                if (d->CompanionStore() > 0 && CompanionPathOf(d->Path()) == companion) {
                    fRef = d->CompanionStore();
                    fAlreadyOpen = true;
                    return;
                }
        if (companion.empty())
            return;
        fRef = TbResFileOpenByName(companion, forWriting ? kTbResPermReadWrite : kTbResPermRead);
        if (fRef < 0 && forWriting) {
            TbResFileCreateByName(companion);
            fRef = TbResFileOpenByName(companion, kTbResPermReadWrite);
        }
    }
    ~CompanionStoreUser()
    {
        if (fRef >= 0 && !fAlreadyOpen)
            TbResFileClose(fRef);
    }
    CompanionStoreUser(const CompanionStoreUser&) = delete;
    CompanionStoreUser& operator=(const CompanionStoreUser&) = delete;
    int16_t Ref() const { return fRef; }

private:
    int16_t fRef = -1;
    bool fAlreadyOpen = false;
};

class ToolboxFileScope {
public:
    explicit ToolboxFileScope(int16_t ref) : fPrevious(TbResFileGetCurrent()) { TbResFileSetCurrent(ref); }
    ~ToolboxFileScope() { TbResFileSetCurrent(fPrevious); }
    ToolboxFileScope(const ToolboxFileScope&) = delete;
    ToolboxFileScope& operator=(const ToolboxFileScope&) = delete;

private:
    int16_t fPrevious;
};

std::vector<uint8_t> Bytes(Handle h)
{
    std::vector<uint8_t> v;
    if (h && *h)
        v.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
    return v;
}

int32_t StyleCount(const std::vector<uint8_t>& list)
{
    if (list.size() < size_t(kStyleSheetHeader))
        return 0;
    const int32_t count = std::max<int32_t>(0, Get16(list.data()));
    // A list shorter than its count says holds only the entries there are.
    return std::min<int32_t>(count, int32_t((list.size() - kStyleSheetHeader) / kStyleSheetEntrySize));
}

uint8_t* StyleEntry(std::vector<uint8_t>& list, int32_t i)
{
    return list.data() + kStyleSheetHeader + kStyleSheetEntrySize * i;
}

// Stores a style list of `count` entries: 4 + 376 × count bytes, 376 at offset 2.
void StoreStyleList(std::vector<uint8_t> list, int32_t count)
{
    list.resize(size_t(kStyleSheetHeader + kStyleSheetEntrySize * count));
    Put16(list.data(), int16_t(count));
    Put16(list.data() + 2, int16_t(kStyleSheetEntrySize));
    Handle h = PseudoGet1Resource(kLibStyleListType, kStyleSheetResource);
    if (!h) {
        h = TbHandleNew(int32_t(list.size()));
        if (!h)
            return;
        std::memcpy(*h, list.data(), list.size());
        if (PseudoAddResource(h, kLibStyleListType, kStyleSheetResource) != noErr)
            TbHandleDispose(h);
        return;
    }
    if (!Resize(h, int32_t(list.size())))
        return;
    std::memcpy(*h, list.data(), list.size());
    PseudoChangedResource(h);
}

bool PrefixOf(const uint8_t* shorter, const uint8_t* longer, int32_t max)
{
    const int32_t n = std::min<int32_t>(shorter[0], max);
    return longer[0] >= n && std::memcmp(shorter + 1, longer + 1, size_t(n)) == 0;
}

// A name not beginning any other name in the list: the name, a blank and the id (cut to
// 31 characters), numbered further while it still clashes.
void MakeStyleNameUnique(std::vector<uint8_t>& list, int32_t count, uint8_t* name, int16_t id)
{
    auto clashes = [&](const uint8_t* candidate) {
        for (int32_t i = 0; i < count; ++i)
            if (PrefixOf(candidate, StyleEntry(list, i), 31))
                return true;
        return false;
    };
    if (!clashes(name))
        return;
    const std::string base(reinterpret_cast<const char*>(name + 1), std::min<int>(name[0], 31));
    for (int n = 0; n < 1000; ++n) {
        const std::string suffix = " " + std::to_string(id) + (n > 0 ? "-" + std::to_string(n) : "");
        std::string s = base.substr(0, size_t(std::max<int>(0, 31 - int(suffix.size())))) + suffix;
        uint8_t candidate[32] = { uint8_t(s.size()) };
        std::memcpy(candidate + 1, s.data(), s.size());
        if (!clashes(candidate)) {
            std::memcpy(name, candidate, sizeof candidate);
            return;
        }
    }
}

// The style with id `s` of the source brought into the destination; the id it has there.
int16_t CopyStyle(int16_t source, int16_t destination, int16_t s)
{
    std::vector<uint8_t> from;
    {
        StoreScope scope(source);
        from = Bytes(PseudoGet1Resource(kLibStyleListType, kStyleSheetResource));
    }
    const int32_t fromCount = StyleCount(from);
    const uint8_t* entry = nullptr;
    for (int32_t i = 0; i < fromCount && !entry; ++i)
        if (Get16(StyleEntry(from, i) + 32) == s)
            entry = StyleEntry(from, i);
    if (!entry)
        return s;
    StoreScope scope(destination);
    std::vector<uint8_t> to = Bytes(PseudoGet1Resource(kLibStyleListType, kStyleSheetResource));
    const int32_t count = StyleCount(to);
    for (int32_t i = 0; i < count; ++i)
        if (SameStyle(StyleEntry(to, i), entry))
            return Get16(StyleEntry(to, i) + 32);
    const int16_t id = FreeStyleId(s, to.data(), int32_t(to.size()));
    to.resize(size_t(kStyleSheetHeader + kStyleSheetEntrySize * (count + 1)), 0);
    uint8_t* added = StyleEntry(to, count);
    std::memcpy(added, entry, size_t(kStyleSheetEntrySize));
    Put16(added + 32, id);
    MakeStyleNameUnique(to, count, added, id);
    StoreStyleList(std::move(to), count + 1);
    PseudoUpdateResFile(destination);
    // The design environment takes the styles again.
    MarkStyleSheetsChanged();
    return id;
}

// The help tip t of the source brought into the destination with its 'LiHe' record.
int16_t CopyTip(int16_t source, int16_t destination, int16_t t)
{
    std::vector<uint8_t> record(kLibTipRecordSize, 0);
    {
        StoreScope scope(source);
        const std::vector<uint8_t> list = Bytes(PseudoGet1Resource(kLibTipListType, 0));
        if (list.empty())
            return t;
        bool found = false;
        for (size_t at = 0; at + kLibTipRecordSize <= list.size() && !found; at += kLibTipRecordSize)
            if (Get16(list.data() + at + 16) == t) {
                std::copy(list.begin() + long(at), list.begin() + long(at + kLibTipRecordSize), record.begin());
                found = true;
            }
    }
    const int16_t q = CopyMainResource(source, destination, kLibTipType, t, -1);
    Put16(record.data() + 16, q);
    StoreScope scope(destination);
    Handle list = PseudoGet1Resource(kLibTipListType, 0);
    if (!list) {
        list = TbHandleNew(kLibTipRecordSize);
        if (!list)
            return q;
        std::memcpy(*list, record.data(), record.size());
        if (PseudoAddResource(list, kLibTipListType, 0) != noErr)
            TbHandleDispose(list);
    } else {
        // Whole records only: a list made with two zero bytes holds none.
        const int32_t size = TbHandleGetSize(list) / kLibTipRecordSize * kLibTipRecordSize;
        if (Resize(list, size + kLibTipRecordSize)) {
            std::memcpy(*list + size, record.data(), record.size());
            PseudoChangedResource(list);
        }
    }
    PseudoUpdateResFile(destination);
    return q;
}

std::string Item(const EditableObject* o, int n)
{
    uint8_t text[256] = { 0 };
    o->GetPropertyItem(text, n);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

} // namespace

std::string StorePath(int16_t store)
{
    CPseudoResManager* m = PseudoResManager();
    CPseudoResFile* f = m && store > 0 ? m->FindFileByRefNum(store) : nullptr;
    return f ? f->Path() : std::string();
}

int16_t CopyMainResource(int16_t source, int16_t destination, ResType type, int16_t id, int16_t newId)
{
    Handle copy = nullptr;
    {
        StoreScope scope(source);
        Handle h = PseudoGet1Resource(type, id);
        if (!h || !*h)
            return newId != -1 ? newId : id;
        copy = CopyOf(h);
    }
    if (!copy)
        return id;
    StoreScope scope(destination);
    int16_t used = newId != -1 ? newId : id;
    if (newId == -1 && PseudoGet1Resource(type, id))
        used = PseudoUnique1ID(type);
    if (PseudoAddResource(copy, type, used) != noErr) {
        TbHandleDispose(copy);
        return id;
    }
    PseudoUpdateResFile(destination);
    return used;
}

int16_t CopyCompanionResource(const std::string& sourcePath, const std::string& destinationPath, ResType type,
                              int16_t id, int16_t newId)
{
    CompanionStoreUser from(sourcePath, false);
    if (from.Ref() < 0)
        return id;
    Handle copy = nullptr;
    uint8_t name[256] = { 0 };
    {
        ToolboxFileScope scope(from.Ref());
        Handle h = TbResourceGetFromCurrentFile(type, id);
        if (!h || !*h)
            return id;
        int16_t ignoredId = 0;
        ResType ignoredType = 0;
        TbResourceGetInfo(h, &ignoredId, &ignoredType, name);
        copy = CopyOf(h);
    }
    if (!copy)
        return id;
    CompanionStoreUser to(destinationPath, true);
    if (to.Ref() < 0 || to.Ref() == from.Ref()) {
        TbHandleDispose(copy);
        return id;
    }
    ToolboxFileScope scope(to.Ref());
    int16_t used = id;
    if (TbResourceGetFromCurrentFile(type, id)) {
        used = newId;
        if (used == -1)
            do
                used = TbResourceUniqueIdInCurrentFile(type);
            while (used == 0);
    }
    TbResourceAdd(copy, type, used, name);
    if (TbResErrorGet() != noErr) {
        TbHandleDispose(copy);
        return id;
    }
    TbResourceWrite(copy);
    TbResFileUpdate(to.Ref());
    return used;
}

void RemoveMainResource(int16_t store, ResType type, int16_t id)
{
    StoreScope scope(store);
    if (Handle h = PseudoGet1Resource(type, id)) {
        PseudoRemoveResource(h);
        PseudoUpdateResFile(store);
    }
}

void RemoveCompanionResource(const std::string& path, ResType type, int16_t id)
{
    CompanionStoreUser store(path, false);
    if (store.Ref() < 0)
        return;
    ToolboxFileScope scope(store.Ref());
    if (Handle h = TbResourceGetFromCurrentFile(type, id)) {
        TbResourceRemove(h);
        TbResFileUpdate(store.Ref());
    }
}

bool FindPictureDirectoryEntry(int16_t store, int16_t id, uint8_t entry[34])
{
    StoreScope scope(store);
    const std::vector<uint8_t> dir = Bytes(PseudoGet1Resource(kPictureDirectoryType, kPictureDirectoryId));
    if (dir.size() < 2)
        return false;
    const int32_t count = std::min<int32_t>(Get16(dir.data()), int32_t((dir.size() - 2) / kPictureEntrySize));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = dir.data() + 2 + kPictureEntrySize * i;
        if (Get16(e + 32) == id) {
            std::memcpy(entry, e, size_t(kPictureEntrySize));
            return true;
        }
    }
    return false;
}

std::function<void(int16_t)>& PictureLibChangedHook()
{
    static std::function<void(int16_t)> hook;
    return hook;
}

namespace {

void TellPicturesChanged(int16_t picture)
{
    NotifyPictureLibChanged(picture);
    if (PictureLibChangedHook())
        PictureLibChangedHook()(picture);
}

} // namespace

bool IsSamePictureInStructure(int16_t source, int16_t destination, int16_t id)
{
    uint8_t from[34] = { 0 }, there[34] = { 0 };
    const DatabaseContext& c = TheDatabaseContext();
    const bool structure = c.open && destination == c.structureRef;
    if (!structure || !FindPictureDirectoryEntry(source, id, from) || !FindPictureDirectoryEntry(destination, id, there))
        return true;
    // The source's name compared over its own length.
    return std::memcmp(there + 1, from + 1, std::min<size_t>(from[0], 31)) != 0;
}

int16_t CopyLibraryPicture(int16_t source, int16_t destination, int16_t id)
{
    {
        // Nothing to copy when the source has no such picture.
        StoreScope scope(source);
        if (!PseudoGet1Resource(kPictureType, id))
            return id;
    }
    if (!IsSamePictureInStructure(source, destination, id))
        return id;
    uint8_t entry[34] = { 0 };
    if (!FindPictureDirectoryEntry(source, id, entry)) {
        // A picture the source does not list takes the library's default name.
        uint8_t name[256] = { 0 };
        GetIndexedString(name, kLibraryTexts, kLibraryPictureName);
        entry[0] = std::min<uint8_t>(name[0], 31);
        std::memcpy(entry + 1, name + 1, entry[0]);
    }
    int16_t q = id;
    {
        StoreScope scope(destination);
        if (PseudoGet1Resource(kPictureType, id))
            q = PseudoUnique1ID(kPictureType);
    }
    CopyMainResource(source, destination, kPictureType, id, q);
    CopyMainResource(source, destination, kPictureArrayType, id, q);
    Put16(entry + 32, q);
    StoreScope scope(destination);
    Handle dir = PseudoGet1Resource(kPictureDirectoryType, kPictureDirectoryId);
    if (!dir) {
        dir = TbHandleNewZeroed(2 + kPictureEntrySize);
        if (!dir)
            return q;
        std::memcpy(*dir + 2, entry, sizeof entry);
        Put16(reinterpret_cast<uint8_t*>(*dir), 1);
        if (PseudoAddResource(dir, kPictureDirectoryType, kPictureDirectoryId) != noErr)
            TbHandleDispose(dir);
    } else {
        const int16_t count = std::max<int16_t>(0, Get16(reinterpret_cast<uint8_t*>(*dir)));
        if (Resize(dir, 2 + kPictureEntrySize * (count + 1))) {
            std::memcpy(*dir + 2 + kPictureEntrySize * count, entry, sizeof entry);
            Put16(reinterpret_cast<uint8_t*>(*dir), int16_t(count + 1));
            PseudoChangedResource(dir);
        }
    }
    PseudoUpdateResFile(destination);
    TellPicturesChanged(-1);
    return q;
}

void RemoveLibraryPicture(int16_t store, int16_t id)
{
    RemoveMainResource(store, kPictureType, id);
    RemoveMainResource(store, kPictureArrayType, id);
    StoreScope scope(store);
    Handle dir = PseudoGet1Resource(kPictureDirectoryType, kPictureDirectoryId);
    if (!dir || TbHandleGetSize(dir) < 2)
        return;
    auto* p = reinterpret_cast<uint8_t*>(*dir);
    int32_t count = std::min<int32_t>(Get16(p), (TbHandleGetSize(dir) - 2) / kPictureEntrySize);
    bool removed = false;
    for (int32_t i = 0; i < count;)
        if (Get16(p + 2 + kPictureEntrySize * i + 32) == id) {
            std::memmove(p + 2 + kPictureEntrySize * i, p + 2 + kPictureEntrySize * (i + 1),
                         size_t(kPictureEntrySize * (count - i - 1)));
            --count;
            removed = true;
        } else {
            ++i;
        }
    if (!removed)
        return;
    Put16(p, int16_t(count));
    TbHandleSetSize(dir, 2 + kPictureEntrySize * count);
    PseudoChangedResource(dir);
    PseudoUpdateResFile(store);
    TellPicturesChanged(-1);
}

bool SameStyle(const uint8_t* existing, const uint8_t* added)
{
    if (!PrefixOf(existing, added, 31))
        return false;
    const int16_t fonts = Get16(existing + 34);
    if (fonts != Get16(added + 34))
        return false;
    for (int16_t i = 0; i < std::min<int16_t>(fonts, 5); ++i) {
        const uint8_t* e = existing + 36 + kStyleSheetBlockSize * i;
        const uint8_t* n = added + 36 + kStyleSheetBlockSize * i;
        if (e[67] != n[67] || e[66] != n[66] || Get16(e + 64) != Get16(n + 64) || !PrefixOf(e, n, 63))
            return false;
    }
    return true;
}

int16_t FreeStyleId(int16_t id, const uint8_t* list, int32_t size)
{
    if (!list || size < kStyleSheetHeader)
        return id;
    const int32_t count =
        std::min<int32_t>(std::max<int16_t>(0, Get16(list)), (size - kStyleSheetHeader) / kStyleSheetEntrySize);
    bool taken = false;
    int16_t highest = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int16_t s = Get16(list + kStyleSheetHeader + kStyleSheetEntrySize * i + 32);
        taken = taken || s == id;
        highest = std::max(highest, s);
    }
    return taken ? int16_t(highest + 1) : id;
}

bool ParseTextReference(const uint8_t* text, int32_t length, int16_t* list, int16_t* item)
{
    if (length < 4 || text[0] != ':')
        return false;
    int32_t i = 1;
    auto number = [&](int16_t* out) {
        int32_t v = 0, digits = 0;
        while (i < length && text[i] >= '0' && text[i] <= '9' && digits < 6) {
            v = v * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || v > 32767)
            return false;
        *out = int16_t(v);
        return true;
    };
    if (!number(list) || i >= length || text[i] != ',')
        return false;
    ++i;
    return number(item) && i == length;
}

bool CopyObjectResources(int16_t source, LayoutObject* object, int16_t destination, bool copyMethods)
{
    if (!object || source == destination || !IsOpenStore(source) || !IsOpenStore(destination))
        return false;
    const std::string sourcePath = StorePath(source), destinationPath = StorePath(destination);
    bool changed = false;
    if (auto* o = dynamic_cast<EditableObject*>(object)) {
        // Text reference.
        const std::string format = o->DisplayFormat().substr(0, 32);
        int16_t list = 0, item = 0;
        if (ParseTextReference(reinterpret_cast<const uint8_t*>(format.data()), int32_t(format.size()), &list,
                               &item)) {
            const int16_t used = CopyCompanionResource(sourcePath, destinationPath, kLibStringListType, list, -1);
            if (used != list) {
                o->SetDisplayFormat(":" + std::to_string(used) + "," + std::to_string(item));
                changed = true;
            }
        }
        // Style.
        if (o->fStyleSheet > 0) {
            const int16_t used = CopyStyle(source, destination, o->fStyleSheet);
            if (used != o->fStyleSheet) {
                o->fStyleSheet = used;
                changed = true;
            }
        }
        // Picture references.
        const int16_t kind = o->GetClassKind();
        if (kind == 15 || kind == 18 || kind == 21 || kind == 23 || kind == 29) {
            const int count = o->CountPropertyItems();
            for (int n : { 3, 2 }) {
                if (n == 2 && kind != 15 && kind != 21 && kind != 23)
                    continue;
                const std::string it = Item(o, n);
                if (it.size() < 2 || (it[0] != ':' && it[0] != '?'))
                    continue;
                const int p = std::atoi(it.c_str() + 1);
                if (p <= 0 || p > 32767)
                    continue;
                const int16_t used = it[0] == ':'
                                         ? CopyCompanionResource(sourcePath, destinationPath, kPictureType, int16_t(p), -1)
                                         : CopyLibraryPicture(source, destination, int16_t(p));
                if (used != p) {
                    const std::string s = std::string(1, it[0]) + std::to_string(used);
                    uint8_t text[32] = { uint8_t(s.size()) };
                    std::memcpy(text + 1, s.data(), s.size());
                    o->SetPropertyItem(text, n, count);
                    changed = true;
                }
            }
        }
        // Help tip.
        if (o->fTipId > 0) {
            const int16_t used = CopyTip(source, destination, o->fTipId);
            if (used != o->fTipId) {
                o->fTipId = used;
                changed = true;
            }
        }
        // Object method.
        if (copyMethods && o->GetMethodNumber() > 0) {
            const int16_t used = CopyMainResource(source, destination, kLibMethodType, o->GetMethodNumber(), -1);
            if (used != o->GetMethodNumber()) {
                o->SetMethodNumber(used);
                changed = true;
            }
        }
        // Choice list.
        if (o->GetChoiceList() > 0) {
            const int16_t l = o->GetChoiceList();
            const int16_t used = CopyMainResource(source, destination, kLibChoiceListType, l, -1);
            if (used != l) {
                o->SetChoiceList(used);
                changed = true;
            }
        }
    }
    if (auto* image = dynamic_cast<LibraryImageObject*>(object); image && image->fLibraryId > 0) {
        const int16_t used = CopyLibraryPicture(source, destination, image->fLibraryId);
        if (used != image->fLibraryId) {
            image->SetLibraryId(used);
            changed = true;
        }
    }
    return changed;
}

bool CopyFormResourcesToFile(LayoutEditor& editor)
{
    const DatabaseContext& c = TheDatabaseContext();
    const int16_t structure = c.open ? c.structureRef : int16_t(0);
    const int16_t store = editor.fResourceFile;
    bool changed = false;
    for (int32_t page = 0; page <= editor.fPages.lastPage; ++page)
        for (LayoutObject* o = editor.GetPageFirstObject(int16_t(page)); o; o = o->GetNext())
            changed = CopyObjectResources(structure, o, store, false) || changed;
    if (!changed)
        return false;
    StoreScope scope(store);
    Handle form = PseudoGet1Resource(kLibFormType, editor.resourceId);
    Handle written = form ? TbHandleNew(0) : nullptr;
    if (!written || !editor.Save(written)) {
        if (written)
            TbHandleDispose(written);
        return false;
    }
    const int32_t size = TbHandleGetSize(written);
    const bool resized = Resize(form, size);
    if (resized && size > 0)
        std::memcpy(*form, *written, size_t(size));
    TbHandleDispose(written);
    return resized && PseudoChangedResource(form) == noErr && PseudoUpdateResFile(store) == noErr;
}
