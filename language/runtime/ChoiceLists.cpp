/*
 * Stores choice lists as resources, gives them names through a directory resource, and runs the
 * dialogs that pick from or edit a list. A list passes through three forms: record bytes, a
 * ChoiceList tree in memory, and a list of the engine behind gHierListServices, with a pair of
 * functions converting in both directions at either step. Adding or deleting a list changes its
 * resource and the directory together. Copies of the lists loaded at open sit in OpenLists, which
 * adding, saving and deleting keep in step. The same code also works out which tables and fields a
 * user may see.
 */
#include "language/runtime/ChoiceLists.h"

#include "app/VSecurityManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "framework/text/NameHelpers.h"
#include "host/DialogProvider.h"
#include "language/code/InternalDialog.h"
#include "language/services/ListServices.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// --- Small helpers --------------------------------------------------------------------

std::string Str(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

// Cuts the text to `most` bytes, so `out` needs room for `most` + 1: the length byte comes first
// and no terminating zero is written.
void ToPascal(const std::string& text, StringPtr out, size_t most = 255)
{
    const size_t n = std::min(text.size(), most);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

// Copies through memcpy because the values sit at unaligned offsets, such as the directory's
// 4-byte counter at offset 2. The directory is in host byte order, unlike the list records, which
// are big-endian.
template <typename T> T Host(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> void PutHost(uint8_t* p, T v) { std::memcpy(p, &v, sizeof v); }

// The structure's resource written with the structure file.
OSErr WriteStructureResource(Handle h)
{
    if (OSErr e = PseudoChangedResource(h); e != noErr)
        return e;
    int16_t file = 0, typeIndex = 0, entryIndex = 0;
    // A resource without a home file has nothing to be written to yet; it stays marked as changed
    // and that counts as success.
    if (PseudoHomeResFile(h, &file, &typeIndex, &entryIndex) != noErr)
        return noErr;
    return PseudoUpdateResFile(file);
}

// The type of the list's record: 'List', or 'EN7Q' when only that one holds it.
ResType TypeHolding(int16_t number)
{
    // When neither type holds the number the answer is kChoiceListType, so a later lookup finds
    // nothing. Once a list's resource is removed this can no longer tell its old type, so callers
    // must ask before removing.
    if (PseudoGetResource(kChoiceListType, number, true) == nullptr &&
        PseudoGetResource(kOldChoiceListType, number, true) != nullptr)
        return kOldChoiceListType;
    return kChoiceListType;
}

// --- The directory ---------------------------------------------------------------------

struct Directory {
    // Null whenever `error` is set; callers test this before using the other members.
    Handle handle = nullptr;
    int16_t count = 0;
    OSErr error = noErr;

    // The address is read from the handle at each call, because a change of the handle's size may
    // move its block. Don't keep the result across a resize.
    uint8_t* Bytes() const { return reinterpret_cast<uint8_t*>(*handle); }
    // Indexes start at 1 and aren't checked here. An entry is a 32-byte name field followed by the
    // list's 16-bit number, so entry 3 begins two entries past the header.
    uint8_t* Entry(int16_t index) const { return Bytes() + kChoiceDirectoryHeader + (index - 1) * kChoiceDirectoryEntry; }
    void Name(int16_t index, StringPtr out) const
    {
        const uint8_t* e = Entry(index);
        // The stored length is capped, so a bad length byte can't read beyond the name field or
        // overrun a 32-byte buffer of the caller.
        out[0] = std::min<uint8_t>(e[0], kChoiceShortTextMax);
        std::memcpy(out + 1, e + 1, out[0]);
    }
    int16_t Number(int16_t index) const { return Host<int16_t>(Entry(index) + 32); }
    // The entry's name field: the name cut to `most` characters, zeros after it.
    void SetName(int16_t index, ConstStringPtr name, uint8_t most) const
    {
        uint8_t* e = Entry(index);
        std::memset(e, 0, 32);
        e[0] = std::min<uint8_t>(name ? name[0] : 0, most);
        if (e[0])
            std::memcpy(e + 1, name + 1, e[0]);
    }
};

int32_t DirectorySize(int32_t count) { return kChoiceDirectoryHeader + kChoiceDirectoryEntry * count + kChoiceDirectoryTail; }

// The directory of the structure; with `create`, a new empty one when there is none.
Directory OpenDirectory(bool create)
{
    Directory d;
    d.handle = PseudoGetResource(kChoiceDirectoryType, 0, true);
    if (d.handle == nullptr) {
        if (!create) {
            d.error = kChoiceDirectoryDamaged;
            return d;
        }
        // All zeros is already a valid empty directory, with a count of 0. The 40 extra bytes are
        // spare room that CommitDirectory trims when it sets the exact size.
        Handle fresh = TbHandleNewZeroed(DirectorySize(0) + 40);
        if (fresh == nullptr || PseudoAddResource(fresh, kChoiceDirectoryType, 0) != noErr) {
            if (fresh)
                TbHandleDispose(fresh);
            d.error = -108;
            return d;
        }
        d.handle = fresh;
    }
    const int32_t size = TbHandleGetSize(d.handle);
    // A handle too short to hold the count gives -1, which the next test rejects along with
    // negative counts. The product is taken in 64 bits so that a large count can't wrap round and
    // pass the size test.
    const int16_t count = size >= 2 ? Host<int16_t>(d.Bytes()) : int16_t(-1);
    if (count < 0 || kChoiceDirectoryHeader + int64_t(count) * kChoiceDirectoryEntry > size) {
        d.handle = nullptr;
        d.error = kChoiceDirectoryDamaged;
        return d;
    }
    d.count = count;
    return d;
}

// The count stored, the counter moved on, the size made 34 x count + 10; written.
OSErr CommitDirectory(Directory& d, int16_t count)
{
    // Entries must already be in place: adding fills the new entry and deleting closes the gap
    // before coming here, since shrinking cuts off whatever lies past `count` entries. The zeroed
    // tail then covers remains of a removed entry.
    TbHandleSetSize(d.handle, DirectorySize(count));
    if (TbHandleGetSize(d.handle) != DirectorySize(count))
        return -108;
    PutHost<int16_t>(d.Bytes(), count);
    PutHost<int32_t>(d.Bytes() + 2, Host<int32_t>(d.Bytes() + 2) + 1);
    std::memset(d.Bytes() + DirectorySize(count) - kChoiceDirectoryTail, 0, kChoiceDirectoryTail);
    // Set before the write, so a failed write still leaves `d` agreeing with the directory in
    // memory.
    d.count = count;
    return WriteStructureResource(d.handle);
}

// Compares bytes, so case matters. Both names are cut to kChoiceShortTextMax first, which lets a
// longer name find the entry AddChoiceListRecord stored in cut form.
bool SameName(ConstStringPtr a, ConstStringPtr b)
{
    const uint8_t la = std::min<uint8_t>(a[0], kChoiceShortTextMax), lb = std::min<uint8_t>(b[0], kChoiceShortTextMax);
    return la == lb && std::memcmp(a + 1, b + 1, la) == 0;
}

// --- The record ----------------------------------------------------------------------------

class RecordReader {
public:
    RecordReader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    // Take moves on without checking, so a caller must ask Has for the same number of bytes first.
    // Word does both itself.
    bool Has(size_t n) const { return fAt + n <= fSize; }
    const uint8_t* Take(size_t n)
    {
        const uint8_t* p = fData + fAt;
        fAt += n;
        return p;
    }
    bool Word(int16_t* out)
    {
        if (!Has(2))
            return false;
        const uint8_t* p = Take(2);
        *out = int16_t((p[0] << 8) | p[1]);
        return true;
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fAt = 0;
};

// The bytes are widened to unsigned before shifting, so a first byte of 128 or more gives a
// negative result without shifting into a sign bit.
int32_t Big32(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); }
void PutBig16(std::vector<uint8_t>& out, int32_t v)
{
    out.push_back(uint8_t(uint32_t(v) >> 8));
    out.push_back(uint8_t(v));
}
// High half first: 0x00012345 is written as 00 01 23 45, which Big32 turns back into the same
// value.
void PutBig32(std::vector<uint8_t>& out, int32_t v)
{
    PutBig16(out, int32_t(uint32_t(v) >> 16));
    PutBig16(out, v & 0xFFFF);
}

// Reads one level of items: a marker word 1 stands before an item and 0 ends the level, so running
// out of data before the 0 is a failure. An item's children follow it directly as a level of their
// own. On failure the items read so far stay in `items`.
bool ReadLevel(RecordReader& r, std::vector<ChoiceItem>& items, int depth)
{
    // The root is depth 0. The limit keeps a damaged record from driving the recursion without
    // end.
    if (depth > kChoiceListMaxDepth)
        return false;
    for (;;) {
        int16_t marker = 0;
        if (!r.Word(&marker))
            return false;
        if (marker == 0)
            return true;
        if (marker != 1 || !r.Has(kChoiceItemRecordSize))
            return false;
        const uint8_t* rec = r.Take(kChoiceItemRecordSize);
        ChoiceItem item;
        item.icon = Big32(rec);
        item.ref = Big32(rec + 4);
        item.style = rec[8];
        item.editable = rec[9];
        const bool children = rec[46] != 0, longText = rec[47] != 0;
        // The order in the data is fixed record, long text, children, so the text must be taken
        // before going down a level.
        if (longText) {
            if (!r.Has(1))
                return false;
            const uint8_t length = *r.Take(1);
            if (!r.Has(length))
                return false;
            item.text.assign(reinterpret_cast<const char*>(r.Take(length)), length);
        } else {
            // The text has bytes 11 to 45 of the record, 35 in all, before the flags at 46 and 47;
            // a greater length would run into them.
            if (rec[10] > 35)
                return false;
            item.text.assign(reinterpret_cast<const char*>(rec + 11), rec[10]);
        }
        item.hasChildren = children;
        items.push_back(std::move(item));
        // The reference into `items` holds during the recursion because nothing is added to this
        // level until the call returns.
        if (children && !ReadLevel(r, items.back().children, depth + 1))
            return false;
    }
}

// Writes what ReadLevel reads. A lone item "Red" becomes 00 01, the fixed record with 3 at offset
// 10 and the letters from 11, then 00 00 to end the level. An empty level is just 00 00.
void WriteLevel(std::vector<uint8_t>& out, const std::vector<ChoiceItem>& items)
{
    for (const ChoiceItem& item : items) {
        PutBig16(out, 1);
        const std::string text = item.text.substr(0, 255);
        const bool longText = text.size() > size_t(kChoiceShortTextMax);
        // An item flagged as having children but holding none still gets a level, an empty one, so
        // the flag survives being read back.
        const bool children = item.hasChildren || !item.children.empty();
        // An offset rather than a pointer, since `out` may move as it grows.
        const size_t at = out.size();
        out.resize(at + kChoiceItemRecordSize, 0);
        std::vector<uint8_t> head;
        PutBig32(head, item.icon);
        PutBig32(head, item.ref);
        std::memcpy(out.data() + at, head.data(), 8);
        out[at + 8] = item.style;
        out[at + 9] = item.editable;
        if (!longText) {
            out[at + 10] = uint8_t(text.size());
            std::memcpy(out.data() + at + 11, text.data(), text.size());
        }
        out[at + 46] = children ? 1 : 0;
        out[at + 47] = longText ? 1 : 0;
        if (longText) {
            out.push_back(uint8_t(text.size()));
            out.insert(out.end(), text.begin(), text.end());
        }
        if (children)
            WriteLevel(out, item.children);
    }
    PutBig16(out, 0);
}

// --- Between the record and a list of the list engine -----------------------------

void AppendItems(void* list, void* parent, const std::vector<ChoiceItem>& items)
{
    for (const ChoiceItem& item : items) {
        uint8_t text[256];
        ToPascal(item.text, text);
        HierItemFields f;
        f.ref = item.ref;
        // The low 16 bits of the reference: 70000 gives 4464.
        f.number = int16_t(item.ref);
        f.iconId = item.icon;
        f.style = item.style;
        f.editable = item.editable;
        void* added = gHierListServices.AppendItem(list, parent, text, f);
        // Gives up on the rest of this level only; the levels above go on with their next item.
        if (added == nullptr)
            return;
        AppendItems(list, added, item.children);
    }
}

// Walks a chain of siblings and goes down into sub-items, starting at depth 0. Items deeper than
// kChoiceListMaxDepth are left out, the same limit ReadLevel applies.
void CollectItems(void* first, std::vector<ChoiceItem>& out, int depth)
{
    for (void* item = first; item != nullptr && depth <= kChoiceListMaxDepth; item = gHierListServices.NextItem(item)) {
        ChoiceItem c;
        uint8_t text[256];
        gHierListServices.ItemText(item, text);
        c.text = Str(text);
        const HierItemFields f = gHierListServices.ItemFields(item);
        c.ref = f.ref;
        c.icon = f.iconId;
        c.style = f.style;
        c.editable = f.editable;
        if (void* sub = gHierListServices.SubItems(item)) {
            c.hasChildren = true;
            CollectItems(sub, c.children, depth + 1);
        }
        out.push_back(std::move(c));
    }
}

// --- The lists loaded at open ---------------------------------------------------------

std::map<int16_t, ChoiceList>& OpenLists()
{
    // Built on first use and keyed by list number. These are separate copies, so code that changes
    // a stored list must update or erase the entry here too.
    static std::map<int16_t, ChoiceList> lists;
    return lists;
}

void TellDamaged(int16_t number)
{
    uint8_t name[256], text[256], message[256];
    ChoiceListName(number, name);
    // A list without a directory entry is named by its number in the message.
    if (name[0] == 0)
        ToPascal(std::to_string(number), name);
    TbStringListGetItem(text, kChoiceListMessages, kChoiceListDamagedItem);
    ReplacePlaceholder(message, text, name);
    AlertRequest alert;
    alert.text = Str(message);
    alert.buttons = { "OK" };
    HostRunAlert(alert);
}

bool IsDesigner()
{
    VSecurityManager* security = TheSecurityManager();
    // Without a security manager there are no restrictions to apply, so the user counts as the
    // designer.
    return security == nullptr || security->IsDesigner();
}


bool FieldInvisible(Handle fields, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(fields, field);
    // A field without a descriptor counts as invisible, so the callers leave it out.
    if (d == nullptr)
        return true;
    uint16_t flags = 0;
    std::memcpy(&flags, d + kFdFlags, 2);
    return (flags & kFieldFlagInvisible) != 0;
}

// --- The dialogs -------------------------------------------------------------------------

int32_t LineOf(const std::string& text)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && v > 0 && v <= INT32_MAX ? int32_t(v) : 0;
}

// The item of a line of the list's root chain and its sub-items, as the list engine
// numbers its lines; null beyond.
void* ItemAtLine(void* list, int32_t line) { return line > 0 ? gHierListServices.ItemAtLine(list, line) : nullptr; }

// Fetches the text into a full-size buffer first, so the engine can return up to 255 characters
// whatever the smaller limit of `out`.
void ItemTextAtLine(void* list, int32_t line, StringPtr out, size_t most)
{
    uint8_t text[256];
    gHierListServices.ItemText(ItemAtLine(list, line), text);
    ToPascal(Str(text), out, most);
}

// A dialog over one choice list of the list engine.
class ChoiceListDialog : public ADial7Q {
public:
    ChoiceListDialog(const char* form, int16_t number, const char* listObject)
        : ADial7Q(form), fNumber(number), fListObject(listObject)
    {
        fList = gHierListServices.NewList(255);
    }
    ~ChoiceListDialog() override
    {
        if (fList)
            gHierListServices.DisposeList(fList);
    }
    bool Load() { return fList != nullptr && LoadChoiceList(fNumber, fList, true) == noErr; }
    void* List() const { return fList; }
    int32_t SelectedLine() { return LineOf(Variables()[fListObject]); }
    void SelectLine(int32_t line) { Variables()[fListObject] = std::to_string(line); }
    bool Editable() const { return gHierListServices.ListFields(fList).editAllowed != 0; }

    void OnBeforeOpen() override
    {
        uint8_t name[256];
        ChoiceListName(fNumber, name);
        Variables()["mess0"] = Str(name);
        SelectLine(gHierListServices.LineCount(fList) > 0 ? 1 : 0);
    }

protected:
    int16_t fNumber;
    const char* fListObject;
    void* fList = nullptr;
};

// Picks an item. A press of bModify on an editable list is recorded in `modify`, which
// ChooseFromChoiceList reads after Run to go on to the editing dialog.
class GetEnumListDialog : public ChoiceListDialog {
public:
    explicit GetEnumListDialog(int16_t number) : ChoiceListDialog("GetEnumList", number, "MyEnumList") {}
    void OnOpened() override
    {
        EnableVariable("GetEnumList", false);
        if (!Editable())
            EnableVariable("bModify", false);
    }
    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool*) override
    {
        // Set afresh at each event, so the last one decides. Editable is tested again here and not
        // left to the disabled button alone.
        modify = !flag && object == "bModify" && Editable();
        return flag ? 0 : 1;
    }
    bool modify = false;
};

// Edits a copy, fWorking, while the engine list serves as its display and is rebuilt from the copy
// after a change. Nothing is stored until EditChoiceList writes Working().
class ModifyEnumListDialog : public ChoiceListDialog {
public:
    explicit ModifyEnumListDialog(int16_t number) : ChoiceListDialog("ModifyEnumList", number, "EnumList") {}
    void OnOpened() override
    {
        fWorking = ChoiceListFromList(fList);
        if (fWorking.items.empty()) {
            // An empty list is given one blank item so that there is a line to type into.
            fWorking.items.emplace_back();
            Show(1);
        }
        EnableVariable("bAppend", true);
        ShowSelection();
    }
    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        if (flag)
            return 0;
        // The selection's text as the user left it goes into the item it was shown for.
        if (ChoiceItem* shown = TopItem(fShownLine); shown != nullptr && Variables()["vSelection"] != fShownText)
            shown->text = Variables()["vSelection"].substr(0, 255);
        // Read after the text has been stored: when the user clicks another line, this is already
        // the new line while fShownLine is still the old one. Storing first also matters because
        // the branches below move items.
        const int32_t line = SelectedLine();
        const bool editing = object == "bInsert" || object == "bAppend" || object == "bSort" || object == "bDelete" ||
                             object == "EnumList";
        if (object == "bInsert") {
            const size_t at = line <= 1 ? 0 : size_t(line - 1);
            fWorking.items.insert(fWorking.items.begin() + std::min(at, fWorking.items.size()), ChoiceItem {});
            Show(int32_t(std::min(at, fWorking.items.size() - 1)) + 1);
        } else if (object == "bAppend") {
            const size_t at = fWorking.items.empty() || line < 1 ? 0 : std::min<size_t>(size_t(line), fWorking.items.size());
            fWorking.items.insert(fWorking.items.begin() + at, ChoiceItem {});
            Show(int32_t(at) + 1);
        } else if (object == "bSort") {
            // Sorts the top level by byte values, so capitals come before small letters; children
            // travel with their item and equal texts keep their order. The line number stays
            // selected, which may now hold another item.
            std::stable_sort(fWorking.items.begin(), fWorking.items.end(),
                             [](const ChoiceItem& a, const ChoiceItem& b) { return a.text < b.text; });
            Show(line);
        } else if (object == "bDelete") {
            if (line >= 1 && size_t(line) <= fWorking.items.size())
                fWorking.items.erase(fWorking.items.begin() + (line - 1));
            Show(std::min<int32_t>(line, int32_t(fWorking.items.size())));
        } else {
            Show(line);
        }
        EnableVariable("bAppend", true);
        if (editing) {
            *ended = false;
            return 0;
        }
        return 1;
    }
    const ChoiceList& Working() const { return fWorking; }

private:
    ChoiceItem* TopItem(int32_t line)
    {
        return line >= 1 && size_t(line) <= fWorking.items.size() ? &fWorking.items[size_t(line - 1)] : nullptr;
    }
    void Show(int32_t line)
    {
        ChoiceListToList(fWorking, fList, true);
        SelectLine(line);
        ShowSelection();
    }
    void ShowSelection()
    {
        // Remembers the line and text as shown; the next event compares vSelection with them to
        // find out whether the user typed.
        fShownLine = SelectedLine();
        const ChoiceItem* item = TopItem(fShownLine);
        fShownText = item ? item->text : std::string();
        Variables()["vSelection"] = fShownText;
    }
    ChoiceList fWorking;
    int32_t fShownLine = 0;
    std::string fShownText;
};

} // namespace

// --- The record ---------------------------------------------------------------------------

OSErr ReadChoiceListRecord(const uint8_t* data, size_t size, ChoiceList& out)
{
    out = ChoiceList {};
    if (data == nullptr || size < size_t(kChoiceListHeaderSize))
        return kChoiceListDamaged;
    out.expanderIcon = Big32(data + 32);
    out.editable = data[37];
    out.minLineHeight = int16_t((data[38] << 8) | data[39]);
    RecordReader r(data + kChoiceListHeaderSize, size - kChoiceListHeaderSize);
    return ReadLevel(r, out.items, 0) ? OSErr(noErr) : kChoiceListDamaged;
}

std::vector<uint8_t> WriteChoiceListRecord(const ChoiceList& list)
{
    // The header comes to 32 + 4 + 1 + 1 + 2 + 4 = 44 bytes, and kChoiceListHeaderSize must match,
    // because the reader looks for the first marker there. The icon is at 32, the editable byte at
    // 37 and the line height at 38.
    std::vector<uint8_t> out(32, 0);
    PutBig32(out, list.expanderIcon);
    out.push_back(255);
    out.push_back(list.editable);
    PutBig16(out, list.minLineHeight);
    PutBig32(out, 0);
    WriteLevel(out, list.items);
    return out;
}

void ChoiceListToList(const ChoiceList& in, void* list, bool withProperties)
{
    if (list == nullptr)
        return;
    gHierListServices.ClearList(list);
    // Starts from the list's present fields, so those not set here keep their values; without
    // `withProperties` that includes editAllowed.
    HierListFields fields = gHierListServices.ListFields(list);
    fields.expanderIconId = in.expanderIcon;
    fields.minLineHeight = in.minLineHeight;
    if (withProperties)
        fields.editAllowed = in.editable;
    gHierListServices.SetListFields(list, fields);
    AppendItems(list, nullptr, in.items);
    gHierListServices.Refresh(list);
    gHierListServices.SetCurrentLine(list, gHierListServices.LineCount(list) > 0 ? 1 : 0);
}

ChoiceList ChoiceListFromList(void* list)
{
    ChoiceList out;
    if (list == nullptr)
        return out;
    const HierListFields fields = gHierListServices.ListFields(list);
    out.expanderIcon = fields.expanderIconId;
    out.minLineHeight = fields.minLineHeight;
    out.editable = fields.editAllowed;
    CollectItems(gHierListServices.FirstItem(list), out.items, 0);
    return out;
}

// --- The directory -------------------------------------------------------------------------

int16_t ChoiceListCount()
{
    const Directory d = OpenDirectory(false);
    return d.handle ? d.count : int16_t(0);
}

int16_t FindChoiceListByName(ConstStringPtr name)
{
    const Directory d = OpenDirectory(false);
    if (d.handle == nullptr || name == nullptr)
        return 0;
    // The first match wins. The index is good only until a deletion, which moves the later entries
    // down by one.
    for (int16_t i = 1; i <= d.count; ++i) {
        uint8_t entry[32];
        d.Name(i, entry);
        if (SameName(entry, name))
            return i;
    }
    return 0;
}

int16_t ChoiceListIdByName(ConstStringPtr name)
{
    const int16_t index = FindChoiceListByName(name);
    // -1 marks a missing name because GetChoiceListResource accepts numbers from 0 up. The second
    // opening sees the same directory, as nothing changes it in between.
    return index > 0 ? OpenDirectory(false).Number(index) : int16_t(-1);
}

int16_t FindChoiceListById(int16_t number)
{
    const Directory d = OpenDirectory(false);
    if (d.handle == nullptr)
        return 0;
    for (int16_t i = 1; i <= d.count; ++i)
        if (d.Number(i) == number)
            return i;
    return 0;
}

// Leaves `out` empty when there is no such entry or directory, which callers use as their test for
// a nameless list. `out` must hold kChoiceShortTextMax + 1 bytes.
void ChoiceListName(int16_t numberOrIndex, StringPtr out, bool isIndex)
{
    out[0] = 0;
    const Directory d = OpenDirectory(false);
    if (d.handle == nullptr)
        return;
    const int16_t index = isIndex ? numberOrIndex : FindChoiceListById(numberOrIndex);
    if (index >= 1 && index <= d.count)
        d.Name(index, out);
}

// A non-empty name is looked up and *number is filled in; otherwise *number is looked up and a
// non-null `name` is filled in, so `name` must then be a full-size buffer. When a name isn't found
// the result is null and *number is untouched.
Handle GetChoiceListResource(StringPtr name, int16_t* number)
{
    if (name != nullptr && name[0] != 0) {
        const int16_t id = ChoiceListIdByName(name);
        if (id >= 0) {
            *number = id;
            return PseudoGetResource(kChoiceListType, id, true);
        }
        // Not in the directory: the resource's own name is tried, and `name` is replaced by the
        // name as the resource stores it.
        const int16_t named = PseudoGetIDByName(kChoiceListType, name, true);
        if (named == 0 || PseudoGetResource(kChoiceListType, named, true) == nullptr)
            return nullptr;
        *number = named;
        PseudoGetResName(kChoiceListType, named, name);
        return PseudoGetResource(kChoiceListType, named, true);
    }
    Handle h = PseudoGetResource(kChoiceListType, *number, true);
    if (h == nullptr || name == nullptr)
        return h;
    ChoiceListName(*number, name);
    if (name[0] == 0)
        PseudoGetResName(kChoiceListType, *number, name);
    return h;
}

namespace {

// The directory and the index of the list's entry (0 when it has none); the
// directory's error when it is damaged.
OSErr OpenEntry(int16_t number, Directory& d, int16_t& index)
{
    d = OpenDirectory(false);
    index = d.handle ? FindChoiceListById(number) : int16_t(0);
    return d.handle ? OSErr(noErr) : d.error;
}

} // namespace

OSErr RenameChoiceList(ConstStringPtr name, int16_t number)
{
    Directory d;
    int16_t index = 0;
    // A number without an entry is no error: noErr comes back and nothing is changed.
    // DeleteChoiceList does the same.
    if (const OSErr e = OpenEntry(number, d, index); e != noErr || index == 0)
        return e;
    // Changes the directory entry alone; the list's resource keeps its own name. The count is
    // passed on unchanged, so the commit just moves the counter and writes.
    d.SetName(index, name, 30);
    return CommitDirectory(d, d.count);
}

OSErr DeleteChoiceList(int16_t number)
{
    Directory d;
    int16_t index = 0;
    if (const OSErr e = OpenEntry(number, d, index); e != noErr || index == 0)
        return e;
    PseudoRemoveResourceByID(TypeHolding(number), number, true);
    uint8_t* e = d.Entry(index);
    // Closes the gap: deleting entry 2 of 5 moves the 3 entries after it. Source and target
    // overlap, hence memmove.
    std::memmove(e, e + kChoiceDirectoryEntry, size_t(d.count - index) * kChoiceDirectoryEntry);
    OpenLists().erase(number);
    return CommitDirectory(d, int16_t(d.count - 1));
}

// Returns the index of the new entry, or 0 when the directory can't be opened or enlarged or the
// resource can't be made. An error of the final write is reported through `error` with the index
// still returned.
int16_t AddChoiceListRecord(const ChoiceList& list, ConstStringPtr name, int16_t* number, ResType type, OSErr* error)
{
    OSErr ignored = noErr;
    OSErr& e = error ? *error : ignored;
    e = noErr;
    Directory d = OpenDirectory(true);
    if (d.handle == nullptr) {
        e = d.error;
        return 0;
    }
    // Count and index are 16-bit, so 32767 is the last value that fits.
    if (d.count >= 32767 || TbHandleGetSize(d.handle) < 0) {
        e = -108;
        return 0;
    }
    // The directory grows first: when it cannot, nothing changes.
    const int32_t oldSize = TbHandleGetSize(d.handle);
    // max keeps any spare room a new directory has, so this step never shrinks it. The failures
    // below put oldSize back.
    TbHandleSetSize(d.handle, std::max(oldSize, DirectorySize(d.count + 1)));
    if (TbHandleGetSize(d.handle) < DirectorySize(d.count + 1)) {
        e = -108;
        return 0;
    }
    int16_t id = *number;
    // 0 and -1 ask for a new number, and so does a number this type already uses; the caller
    // learns the final one through *number.
    if (id == 0 || id == -1 || PseudoGetResource(type, id, true) != nullptr)
        id = PseudoUnique1ID(type);
    const std::vector<uint8_t> bytes = WriteChoiceListRecord(list);
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h == nullptr) {
        TbHandleSetSize(d.handle, oldSize);
        e = -108;
        return 0;
    }
    std::memcpy(*h, bytes.data(), bytes.size());
    // Disposed here only because adding failed; after a success the block serves as the resource
    // and must stay.
    if ((e = PseudoAddResource(h, type, id)) != noErr) {
        TbHandleDispose(h);
        TbHandleSetSize(d.handle, oldSize);
        return 0;
    }
    WriteStructureResource(h);
    d.SetName(int16_t(d.count + 1), name, kChoiceShortTextMax);
    PutHost<int16_t>(d.Entry(int16_t(d.count + 1)) + 32, id);
    *number = id;
    // A new list counts as open at once, without waiting for the next LoadOpenChoiceLists.
    OpenLists()[id] = list;
    e = CommitDirectory(d, int16_t(d.count + 1));
    return d.count;
}

int16_t AddChoiceList(void* list, ConstStringPtr name, int16_t* number)
{
    return AddChoiceListRecord(ChoiceListFromList(list), name, number, kChoiceListType);
}

int16_t AddOldChoiceList(void* list, ConstStringPtr name, int16_t* number)
{
    return AddChoiceListRecord(ChoiceListFromList(list), name, number, kOldChoiceListType);
}

// --- Lists and records -----------------------------------------------------------------------

OSErr ReadChoiceList(int16_t number, ChoiceList& out)
{
    out = ChoiceList {};
    Handle h = PseudoGetResource(TypeHolding(number), number, true);
    if (h == nullptr)
        return kChoiceDirectoryDamaged;
    // A negative size is raised to 0, since as size_t it would turn into a huge length.
    return ReadChoiceListRecord(reinterpret_cast<const uint8_t*>(*h), size_t(std::max(TbHandleGetSize(h), 0)), out);
}

// With a null `list` this just checks that the record can be read. Otherwise the list is filled
// even after an error, with whatever was read, so callers must look at the result.
OSErr LoadChoiceList(int16_t number, void* list, bool withProperties)
{
    ChoiceList read;
    const OSErr e = ReadChoiceList(number, read);
    if (list == nullptr)
        return e;
    ChoiceListToList(read, list, withProperties);
    return e;
}

OSErr WriteChoiceList(int16_t number, const ChoiceList& list)
{
    const std::vector<uint8_t> bytes = WriteChoiceListRecord(list);
    // The new block is made and filled before the old resource is removed, so running out of
    // memory here leaves the stored list as it was.
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h == nullptr)
        return -108;
    std::memcpy(*h, bytes.data(), bytes.size());
    // Taken before the removal: afterwards an 'EN7Q' list would be reported as 'List' and saved
    // under the wrong type.
    const ResType type = TypeHolding(number);
    PseudoRemoveResourceByID(type, number, true);
    if (OSErr e = PseudoAddResource(h, type, number); e != noErr) {
        TbHandleDispose(h);
        return e;
    }
    // Updates the copy in place if the list is open; a list that isn't open doesn't become so by
    // being saved.
    if (auto it = OpenLists().find(number); it != OpenLists().end())
        it->second = list;
    return WriteStructureResource(h);
}

OSErr SaveChoiceList(int16_t number, void* list) { return WriteChoiceList(number, ChoiceListFromList(list)); }

// --- The lists loaded at open -------------------------------------------------------------

int16_t LoadOpenChoiceLists(const std::vector<int16_t>& numbers)
{
    ReleaseOpenChoiceLists();
    for (int16_t number : numbers) {
        ChoiceList read;
        if (ReadChoiceList(number, read) != noErr) {
            TellDamaged(number);
            continue;
        }
        OpenLists()[number] = std::move(read);
    }
    return noErr;
}

// The pointer is into the map: it lasts until that list is deleted or the open lists are released
// or reloaded. Adding others doesn't move it, but saving this list replaces what it points to.
const ChoiceList* OpenChoiceList(int16_t number)
{
    auto it = OpenLists().find(number);
    return it != OpenLists().end() ? &it->second : nullptr;
}

void ReleaseOpenChoiceLists() { OpenLists().clear(); }

// --- Fields offered -----------------------------------------------------------------------------

void VisibleFieldNumbers(int16_t table, Handle* out, int16_t* count, bool /*tableOrder*/)
{
    *out = nullptr;
    *count = 0;
    const TableEntry* entry = TableEntryOf(table);
    if (entry == nullptr)
        return;
    const bool designer = IsDesigner();
    std::vector<int16_t> numbers;
    for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f)
        if (designer || !FieldInvisible(entry->fieldArray, f))
            numbers.push_back(f);
    *out = TbHandleNew(int32_t(numbers.size() * 2));
    if (*out == nullptr)
        return;
    if (!numbers.empty())
        std::memcpy(**out, numbers.data(), numbers.size() * 2);
    *count = int16_t(numbers.size());
}

// True as well for an unknown table or one without fields. Who the user is isn't considered here;
// the caller makes the exception for the designer.
bool AllFieldsHiddenOrSubtables(int16_t table)
{
    const TableEntry* entry = TableEntryOf(table);
    if (entry == nullptr)
        return true;
    for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f)
        if (FieldArrayType(entry->fieldArray, f) != kFieldSubtable && !FieldInvisible(entry->fieldArray, f))
            return false;
    return true;
}

void VisibleTablesAndFields(Handle* out, int16_t* count, bool userOrder)
{
    *count = 0;
    *out = TbHandleNew(0);
    if (*out == nullptr)
        return;
    const bool designer = IsDesigner();
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t) {
        if (!designer && TablePropertiesOf(t).invisible)
            continue;
        Handle fields = nullptr;
        int16_t n = 0;
        VisibleFieldNumbers(t, &fields, &n, userOrder);
        // In user order a table is dropped when a non-designer would see nothing but subtables in
        // it, and the designer keeps even a table without fields. Otherwise it is dropped when no
        // field number was collected, so a table whose one visible field is a subtable stays.
        const bool leaveOut = userOrder ? (!designer && AllFieldsHiddenOrSubtables(t)) : n == 0;
        if (leaveOut) {
            if (fields)
                TbHandleDispose(fields);
            continue;
        }
        const int32_t at = TbHandleGetSize(*out);
        TbHandleSetSize(*out, at + 8);
        // The entries stored so far stay in *out and *count matches them; the field handle just
        // made has no entry to own it and is disposed.
        if (TbHandleGetSize(*out) != at + 8) {
            if (fields)
                TbHandleDispose(fields);
            return;
        }
        // Computed after the resize, which may have moved the block. An entry is 8 bytes: table
        // number at 0, field count at 2, field handle at 4.
        uint8_t* e = reinterpret_cast<uint8_t*>(**out) + at;
        PutHost<int16_t>(e, t);
        PutHost<int16_t>(e + 2, n);
        PutHost<uint32_t>(e + 4, uint32_t(reinterpret_cast<uintptr_t>(fields)));
        ++*count;
    }
}

void DisposeTablesAndFields(Handle entries)
{
    if (entries == nullptr)
        return;
    // The number of entries comes from the handle's size, so no count is needed. The field handles
    // go first, as they can be found only through the entries.
    const int32_t n = TbHandleGetSize(entries) / 8;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t h = Host<uint32_t>(reinterpret_cast<uint8_t*>(*entries) + i * 8 + 4);
        // 0 is possible: an entry may have been kept although VisibleFieldNumbers returned no
        // handle.
        if (h != 0)
            TbHandleDispose(reinterpret_cast<Handle>(uintptr_t(h)));
    }
    TbHandleDispose(entries);
}

// --- The dialogs ---------------------------------------------------------------------------

bool ChooseFromChoiceList(int16_t number, StringPtr itemText)
{
    itemText[0] = 0;
    GetEnumListDialog dialog(number);
    if (!dialog.Load())
        return false;
    const int32_t answer = dialog.Run();
    // Tested before the answer, so a press of bModify opens the editor instead of returning the
    // selection. The editor gets a copy of the number, because it sets it to -1 when the list is
    // gone.
    if (dialog.modify) {
        int16_t n = number;
        return EditChoiceList(&n, itemText);
    }
    if (answer == 0)
        return false;
    ItemTextAtLine(dialog.List(), dialog.SelectedLine(), itemText, 80);
    return true;
}

bool EditChoiceList(int16_t* number, StringPtr itemText)
{
    itemText[0] = 0;
    uint8_t name[256];
    ChoiceListName(*number, name);
    // *number becomes -1 only when neither type holds the list; after a cancelled dialog or a
    // failed write it keeps its value.
    if (PseudoGetResource(kChoiceListType, *number, true) == nullptr &&
        PseudoGetResource(kOldChoiceListType, *number, true) == nullptr) {
        *number = -1;
        return false;
    }
    ModifyEnumListDialog dialog(*number);
    if (!dialog.Load())
        return false;
    if (dialog.Run() == 0)
        return false;
    // Written before the text is handed back, so a true result means the selection comes from a
    // list that was stored.
    if (WriteChoiceList(*number, dialog.Working()) != noErr)
        return false;
    ItemTextAtLine(dialog.List(), dialog.SelectedLine(), itemText, 80);
    return true;
}
