/*
 * Choice lists are moved between three forms: the big-endian record kept as a resource of the
 * structure, a ChoiceList tree in memory, and the ListContext that the list engine displays. A
 * directory resource pairs each list's number with its name, and adding, renaming or deleting a
 * list rewrites it. Reading goes from resource to tree to list context, and saving takes the same
 * way back. Lists loaded at open are kept in one shared map, which pop-ups and tabs read, while
 * the dialogs load the resource themselves. Code that stores or deletes a list therefore also
 * updates or drops its entry in that map.
 */
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ListEditor.h"

#include "app/DialogArrays.h"
#include "app/services/ExplorerServices.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"
#include "framework/text/NameHelpers.h"
#include "framework/text/TextCompare.h"
#include "host/DialogProvider.h"
#include "language/code/InternalDialog.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

namespace {

// --- Small helpers --------------------------------------------------------------------

std::string Str(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

// The buffer needs most + 1 bytes, and most may not exceed 255, the largest length byte. Longer
// text is cut: 300 characters with most 80 give a length of 80.
void ToPascal(const std::string& text, StringPtr out, size_t most = 255)
{
    const size_t n = std::min(text.size(), most);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

// Copying lets the field sit at an unaligned address. No bytes are swapped, so they must already
// be in the machine's order.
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
    // A resource with no home file to be found is only marked as changed, and that counts as
    // success.
    if (PseudoHomeResFile(h, &file, &typeIndex, &entryIndex) != noErr)
        return noErr;
    return PseudoUpdateResFile(file);
}

// The type of the list's record: 'List', or 'EN7Q' when only that one holds it.
ResType TypeHolding(int16_t number)
{
    // When both types or neither hold the number the answer is 'List', so looking up a missing
    // list fails under that type.
    if (PseudoGetResource(kChoiceListType, number, true) == nullptr &&
        PseudoGetResource(kOldChoiceListType, number, true) != nullptr)
        return kOldChoiceListType;
    return kChoiceListType;
}

// --- The directory ---------------------------------------------------------------------

struct Directory {
    // A null handle means there is no usable directory, and the error says why. The structure does
    // not own the handle, so copies may be dropped freely.
    Handle handle = nullptr;
    int16_t count = 0;
    OSErr error = noErr;

    // The handle is dereferenced anew on each call because resizing may move the block. A pointer
    // from Entry must not be kept across a resize.
    uint8_t* Bytes() const { return reinterpret_cast<uint8_t*>(*handle); }
    uint8_t* Entry(int16_t index) const { return ChoiceDirectoryEntry(Bytes(), index); }
    void Name(int16_t index, StringPtr out) const
    {
        const uint8_t* e = Entry(index);
        // The length byte is capped, so a larger stored value cannot make the copy run past the
        // name.
        out[0] = std::min<uint8_t>(e[0], kChoiceShortTextMax);
        std::memcpy(out + 1, e + 1, out[0]);
    }
    int16_t Number(int16_t index) const { return ChoiceDirectoryNumber(Bytes(), index); }
    // The entry's name field: the name cut to `most` characters, zeros after it.
    void SetName(int16_t index, ConstStringPtr name, uint8_t most) const
    {
        uint8_t* e = Entry(index);
        // The field is zeroed first so that no end of a longer old name stays behind. A null name
        // gives an empty one.
        std::memset(e, 0, kListEntryNameSize);
        e[0] = std::min<uint8_t>(name ? name[0] : 0, most);
        if (e[0])
            std::memcpy(e + 1, name + 1, e[0]);
    }
};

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
        Handle fresh = TbHandleNewZeroed(kListsNew);
        if (fresh == nullptr || PseudoAddResource(fresh, kChoiceDirectoryType, 0) != noErr) {
            // The new handle is disposed of only on failure; once added, it belongs to the
            // resource layer.
            if (fresh)
                TbHandleDispose(fresh);
            d.error = -108;
            return d;
        }
        d.handle = fresh;
    }
    const int16_t count = ChoiceDirectoryCount(d.Bytes(), TbHandleGetSize(d.handle));
    if (count < 0) {
        // Callers test the handle, so it is nulled to make a damaged directory look unusable to
        // them.
        d.handle = nullptr;
        d.error = kChoiceDirectoryDamaged;
        return d;
    }
    d.count = count;
    return d;
}

// The count stored, the stamp moved on, the size made 34 x count + 10; written.
OSErr CommitDirectory(Directory& d, int16_t count)
{
    TbHandleSetSize(d.handle, ChoiceDirectorySize(count));
    // The size is read back to learn whether the resize worked. Nothing in the directory's header
    // has been changed yet at this point.
    if (TbHandleGetSize(d.handle) != ChoiceDirectorySize(count))
        return -108;
    PutHost<int16_t>(d.Bytes(), count);
    // The addition is done unsigned so that the largest stamp wraps around instead of overflowing
    // a signed integer.
    PutHost<int32_t>(d.Bytes() + 2, int32_t(uint32_t(Host<int32_t>(d.Bytes() + 2)) + 1));
    // After a deletion the tail lands on bytes that belonged to an entry, for example when 3
    // entries shrink to 2 and the size drops from 112 to 78, so it is cleared on each commit.
    std::memset(d.Bytes() + ChoiceDirectorySize(count) - kListsTail, 0, kListsTail);
    d.count = count;
    return WriteStructureResource(d.handle);
}

// Both names are cut to the same length before the comparison, so a name too long for an entry
// still matches the cut form stored there.
bool SameName(ConstStringPtr entry, ConstStringPtr name)
{
    uint8_t a[32], b[32];
    a[0] = std::min<uint8_t>(entry[0], kChoiceShortTextMax);
    std::memcpy(a + 1, entry + 1, a[0]);
    b[0] = std::min<uint8_t>(name[0], kChoiceShortTextMax);
    std::memcpy(b + 1, name + 1, b[0]);
    return CompareObjectNames(a, b) == 0;
}

// --- The record ----------------------------------------------------------------------------

// The record is big-endian: on a little-endian machine it is "the other order".
constexpr int32_t kRecordDirection = std::endian::native == std::endian::big ? kSwapNative : kSwapOther;

// Checked once before a record is read or written, so that the block helpers can rely on both
// templates.
bool HaveTemplates()
{
    return GetByteSwapTemplate(kChoiceItemTemplate) != nullptr && GetByteSwapTemplate(kChoiceHeaderTemplate) != nullptr;
}

// A block of the record copied out and turned into the machine's order.
template <size_t N> struct Block {
    // The swap works on this copy; the resource's own bytes stay in the record's order.
    uint8_t bytes[N];
    explicit Block(const uint8_t* from, int16_t templateNumber)
    {
        std::memcpy(bytes, from, N);
        SwapByTemplate(templateNumber, bytes, kRecordDirection, nullptr, int32_t(N));
    }
};

class RecordReader {
public:
    RecordReader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    // Written as a subtraction so that a large n cannot overflow a sum. It holds because fAt never
    // passes fSize as long as Has is asked before Take.
    bool Has(size_t n) const { return n <= fSize - fAt; }
    // No check is made here: the caller must have asked Has for the same number of bytes.
    const uint8_t* Take(size_t n)
    {
        const uint8_t* p = fData + fAt;
        fAt += n;
        return p;
    }
    // Markers lie between the blocks that the templates swap, so their two bytes are put together
    // by hand, high byte first: 00 01 gives 1.
    bool Marker(int16_t* out)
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

void PutMarker(std::vector<uint8_t>& out, int16_t v)
{
    out.push_back(uint8_t(uint16_t(v) >> 8));
    out.push_back(uint8_t(v));
}

// A block in the machine's order appended in the record's.
void PutBlock(std::vector<uint8_t>& out, uint8_t* block, int32_t size, int16_t templateNumber)
{
    // The caller's block is swapped in place and must not be read as machine-order values
    // afterwards.
    SwapBackByTemplate(templateNumber, block, kRecordDirection, nullptr, size);
    out.insert(out.end(), block, block + size);
}

bool ReadLevel(RecordReader& r, std::vector<ChoiceItem>& items, int depth)
{
    // The depth limit keeps a deeply nested record from driving the recursion without bound.
    if (depth > kChoiceListMaxDepth)
        return false;
    // A level is a run of items, each after a marker 1, closed by a marker 0, and an item's
    // children follow it directly. A with child B, then C, is stored as 1 A 1 B 0 1 C 0.
    for (;;) {
        int16_t marker = 0;
        if (!r.Marker(&marker))
            return false;
        if (marker == 0)
            return true;
        // Any other marker, or too few bytes for an item, fails the whole record.
        if (marker != 1 || !r.Has(kChoiceItemRecordSize))
            return false;
        const Block<kChoiceItemRecordSize> rec(r.Take(kChoiceItemRecordSize), kChoiceItemTemplate);
        ChoiceItem item;
        item.icon = Host<int32_t>(rec.bytes);
        item.ref = Host<int32_t>(rec.bytes + 4);
        item.style = rec.bytes[8];
        item.editable = rec.bytes[9];
        const bool children = rec.bytes[46] != 0, longText = rec.bytes[47] != 0;
        // Long text follows the item block as a length byte and its characters; short text lies
        // inside the block from byte 10 on.
        if (longText) {
            if (!r.Has(1))
                return false;
            const uint8_t length = *r.Take(1);
            if (!r.Has(length))
                return false;
            item.text.assign(reinterpret_cast<const char*>(r.Take(length)), length);
        } else {
            // The characters start at byte 11 and the flags at byte 46, which leaves room for 35.
            // A greater length would read into the flags.
            if (rec.bytes[10] > 35)
                return false;
            item.text.assign(reinterpret_cast<const char*>(rec.bytes + 11), rec.bytes[10]);
        }
        item.hasChildren = children;
        // The item is stored before its children are read so that they are filled in at their
        // final place. Items read before a failure stay in the vector.
        items.push_back(std::move(item));
        if (children && !ReadLevel(r, items.back().children, depth + 1))
            return false;
    }
}

void WriteLevel(std::vector<uint8_t>& out, const std::vector<ChoiceItem>& items, int depth)
{
    for (const ChoiceItem& item : items) {
        PutMarker(out, 1);
        // The length is written as one byte, so text beyond 255 characters is cut.
        const std::string text = item.text.substr(0, 255);
        const bool longText = text.size() > size_t(kChoiceShortTextMax);
        // Deeper levels than a record may hold are not written: the item stands alone.
        const bool children = (item.hasChildren || !item.children.empty()) && depth < kChoiceListMaxDepth;
        // Starting from zeros leaves the short text field empty when the text goes behind the
        // block.
        uint8_t rec[kChoiceItemRecordSize] = {};
        PutHost<int32_t>(rec, item.icon);
        PutHost<int32_t>(rec + 4, item.ref);
        rec[8] = item.style;
        rec[9] = item.editable;
        if (!longText) {
            rec[10] = uint8_t(text.size());
            std::memcpy(rec + 11, text.data(), text.size());
        }
        // The flag has to agree with what follows, because ReadLevel expects a child level exactly
        // when it is set.
        rec[46] = children ? 1 : 0;
        rec[47] = longText ? 1 : 0;
        PutBlock(out, rec, kChoiceItemRecordSize, kChoiceItemTemplate);
        if (longText) {
            out.push_back(uint8_t(text.size()));
            out.insert(out.end(), text.begin(), text.end());
        }
        if (children)
            WriteLevel(out, item.children, depth + 1);
    }
    // The end marker is written for an empty level too: an item marked as having children but
    // holding none is followed by a lone 0.
    PutMarker(out, 0);
}

// --- Between the record and a list context ------------------------------------------

void AppendItems(ListContext* list, ListItemHandle* first, ListItemHandle* last, const std::vector<ChoiceItem>& items)
{
    for (const ChoiceItem& item : items) {
        uint8_t text[256];
        ToPascal(item.text, text);
        // The call takes the reference as 16 bits, so 70000 would arrive as 4464. The full value
        // is stored in the item right after.
        ListItemHandle added =
            AppendListItem(list, text, int16_t(item.ref), 0, 0, nullptr, 0, 0, item.style, first, last);
        // When an item cannot be added, the rest of this level is left out and nothing is
        // reported.
        if (added == nullptr)
            return;
        (**added).ref = item.ref;
        (**added).iconId = item.icon;
        (**added).editable = item.editable;
        if (!item.children.empty()) {
            // The children form a chain of their own, with its own first and last item, which is
            // then hung under the item. No chain is made for an item without children.
            ListItemHandle subFirst = nullptr, subLast = nullptr;
            AppendItems(list, &subFirst, &subLast, item.children);
            (**added).sublist = subFirst;
        }
    }
}

void CollectItems(ListItemHandle first, std::vector<ChoiceItem>& out, int depth)
{
    // The limit matches the one in WriteLevel: items nested deeper are not collected.
    for (ListItemHandle item = first; item != nullptr && depth <= kChoiceListMaxDepth; item = (**item).next) {
        ChoiceItem c;
        uint8_t text[256];
        GetListItemText(item, text);
        c.text = Str(text);
        const ListItem& it = **item;
        c.ref = it.ref;
        c.icon = it.iconId;
        c.style = it.style;
        c.editable = it.editable;
        if (ListItemHandle sub = SublistOf(item)) {
            c.hasChildren = true;
            CollectItems(sub, c.children, depth + 1);
        }
        out.push_back(std::move(c));
    }
}

// --- The lists loaded at open ---------------------------------------------------------

std::map<int16_t, ChoiceList>& OpenLists()
{
    // Created on first use and keyed by list number. A number absent here is simply not loaded,
    // whatever the resources hold.
    static std::map<int16_t, ChoiceList> lists;
    return lists;
}

void TellDamaged(int16_t number)
{
    uint8_t name[256], text[256], message[256];
    ChoiceListName(number, name);
    // A list without a name is reported by its number.
    if (name[0] == 0)
        ToPascal(std::to_string(number), name);
    TbStringListGetItem(text, kChoiceListMessages, kChoiceListDamagedItem);
    ReplacePlaceholder(message, text, name);
    AlertRequest alert;
    alert.text = Str(message);
    alert.buttons = { "OK" };
    HostRunAlert(alert);
}

// --- The dialogs -------------------------------------------------------------------------

int32_t LineOf(const std::string& text)
{
    // Leading digits are enough: "12abc" gives 12. Text without a number, zero and negative values
    // give 0, which stands for no line.
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && v > 0 && v <= INT32_MAX ? int32_t(v) : 0;
}

int32_t LineCount(ListContext* list)
{
    if (!IsLiveList(list))
        return 0;
    // The lines are brought up to date first, otherwise the count could date from before the last
    // change.
    UpdateListIfNeeded(list);
    return list->lineCount;
}

// The text of the item on a line of the list (its root chain and open sub-items);
// empty beyond the lines.
void ItemTextAtLine(ListContext* list, int32_t line, StringPtr out, size_t most)
{
    uint8_t text[256] = {};
    // LineCount runs before ItemAtLine and so also refreshes the lines that ItemAtLine looks
    // through.
    if (line > 0 && line <= LineCount(list))
        GetListItemText(ItemAtLine(list, int16_t(line)), text);
    ToPascal(Str(text), out, most);
}

// A dialog over one choice list of the list engine.
class ChoiceListDialog : public ADial7Q {
public:
    ChoiceListDialog(const char* form, int16_t number, const char* listObject)
        : ADial7Q(form), fNumber(number), fListObject(listObject)
    {
        // The dialog owns this record and the destructor gives it back. It may be null, which Load
        // reports as failure, so methods that read the list directly, such as Editable, are for
        // use after Load succeeded.
        fList = NewListRecord();
        if (fList != nullptr)
            InitListContext(fList, 0, 255);
    }
    ~ChoiceListDialog() override
    {
        if (fList != nullptr) {
            DisposeList(fList);
            FreeListRecord(fList);
        }
    }
    bool Load() { return fList != nullptr && LoadChoiceList(fNumber, fList, true) == noErr; }
    ListContext* List() const { return fList; }
    // The chosen line is kept as text in the form variable named after the list object, where the
    // form and this code both find it.
    int32_t SelectedLine() { return LineOf(Variables()[fListObject]); }
    void SelectLine(int32_t line) { Variables()[fListObject] = std::to_string(line); }
    bool Editable() const { return fList->editAllowed != 0; }

    void OnBeforeOpen() override
    {
        uint8_t name[256];
        ChoiceListName(fNumber, name);
        Variables()["mess0"] = Str(name);
        // The first line starts out selected, or 0 when the list is empty.
        SelectLine(LineCount(fList) > 0 ? 1 : 0);
        ShowLines();
    }
    // The list's lines as the form's list shows them: the rows of its column
    // "<list object>Lines", the list object's value the line chosen.
    void ShowLines()
    {
        std::vector<std::string> lines;
        for (int32_t line = 1; line <= LineCount(fList); ++line) {
            uint8_t text[256];
            ItemTextAtLine(fList, line, text, 255);
            lines.push_back(Str(text));
        }
        Variables()[std::string(fListObject) + "Lines"] = JoinDialogArray(lines);
    }

protected:
    int16_t fNumber;
    const char* fListObject;
    ListContext* fList = nullptr;
};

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
        // Set anew by each event, and true only for the modify button of an editable list.
        // ChooseFromChoiceList reads it once the dialog has run.
        modify = !flag && object == "bModify" && Editable();
        return flag ? 0 : 1;
    }
    bool modify = false;
};

// Changes are made to fWorking, a copy, while fList merely displays it and is rebuilt after each
// one. The stored record stays as it was until EditChoiceList writes Working().
class ModifyEnumListDialog : public ChoiceListDialog {
public:
    explicit ModifyEnumListDialog(int16_t number) : ChoiceListDialog("ModifyEnumList", number, "EnumList") {}
    void OnOpened() override
    {
        fWorking = ChoiceListFromList(fList);
        // An empty list gets one empty item so that there is a line to type into.
        if (fWorking.items.empty()) {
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
        const int32_t line = SelectedLine();
        const bool editing = object == "bInsert" || object == "bAppend" || object == "bSort" || object == "bDelete" ||
                             object == "EnumList";
        if (object == "bInsert") {
            const size_t at = line <= 1 ? 0 : size_t(line - 1);
            fWorking.items.insert(fWorking.items.begin() + std::min(at, fWorking.items.size()), ChoiceItem {});
            // The vector has grown by one, so size - 1 is the old size and the limit is the same
            // as for the insertion.
            Show(int32_t(std::min(at, fWorking.items.size() - 1)) + 1);
        } else if (object == "bAppend") {
            const size_t at = fWorking.items.empty() || line < 1 ? 0 : std::min<size_t>(size_t(line), fWorking.items.size());
            fWorking.items.insert(fWorking.items.begin() + at, ChoiceItem {});
            Show(int32_t(at) + 1);
        } else if (object == "bSort") {
            // Only the top level is sorted, by plain byte order, with children moving along with
            // their items. Equal texts keep their order.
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
        // After an editing action or a click in the list the dialog stays open; other objects go
        // on to end it.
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
        // The pointer is good until items are inserted, erased or sorted.
        return line >= 1 && size_t(line) <= fWorking.items.size() ? &fWorking.items[size_t(line - 1)] : nullptr;
    }
    void Show(int32_t line)
    {
        // The order matters: ShowLines reads the rebuilt list, and ShowSelection reads the line
        // that SelectLine has just stored.
        ChoiceListToList(fWorking, fList, true);
        SelectLine(line);
        ShowLines();
        ShowSelection();
    }
    void ShowSelection()
    {
        // The line and its text are remembered so that the next event can tell whether the user
        // changed the text, and for which item.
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
    // Cleared first, so a failure before the items leaves an empty list. A failure among the items
    // leaves those already read.
    out = ChoiceList {};
    if (!HaveTemplates())
        return kChoiceDirectoryDamaged;
    if (data == nullptr || size < size_t(kChoiceListHeaderSize))
        return kChoiceListDamaged;
    const Block<kChoiceListHeaderSize> header(data, kChoiceHeaderTemplate);
    out.expanderIcon = Host<int32_t>(header.bytes + 32);
    out.editable = header.bytes[37];
    out.minLineHeight = Host<int16_t>(header.bytes + 38);
    // The items begin right behind the header; the size check above keeps this subtraction from
    // wrapping.
    RecordReader r(data + kChoiceListHeaderSize, size - kChoiceListHeaderSize);
    return ReadLevel(r, out.items, 0) ? OSErr(noErr) : kChoiceListDamaged;
}

OSErr WriteChoiceListRecord(const ChoiceList& list, std::vector<uint8_t>& out)
{
    out.clear();
    if (!HaveTemplates())
        return kChoiceDirectoryDamaged;
    out.reserve(4096);
    // Header bytes not set below are stored as zero.
    uint8_t header[kChoiceListHeaderSize] = {};
    PutHost<int32_t>(header + 32, list.expanderIcon);
    header[36] = 255;
    header[37] = list.editable;
    PutHost<int16_t>(header + 38, list.minLineHeight);
    PutBlock(out, header, kChoiceListHeaderSize, kChoiceHeaderTemplate);
    WriteLevel(out, list.items, 0);
    return noErr;
}

void ChoiceListToList(const ChoiceList& in, ListContext* list, bool withProperties)
{
    if (!IsLiveList(list))
        return;
    // The old items are released before the list gets its new chain.
    ClearList(list);
    list->triangleIconId = in.expanderIcon;
    list->minLineHeight = in.minLineHeight;
    // This switch decides only about the edit permission; the icon and line height are taken over
    // either way.
    if (withProperties)
        list->editAllowed = in.editable;
    list->disclosureStyle = kListTreeLines;
    ListItemHandle first = nullptr, last = nullptr;
    AppendItems(list, &first, &last, in.items);
    list->firstItem = first;
    list->lastItem = last;
    // The lines have to be rebuilt from the new chain before lineCount can decide the selection.
    list->dirty = 1;
    RebuildListLines(list);
    list->selectedLine = list->lineCount > 0 ? 1 : 0;
}

// A list that is not live gives an empty ChoiceList with default properties.
ChoiceList ChoiceListFromList(ListContext* list)
{
    ChoiceList out;
    if (!IsLiveList(list))
        return out;
    out.expanderIcon = list->triangleIconId;
    out.minLineHeight = list->minLineHeight;
    out.editable = list->editAllowed;
    CollectItems(list->firstItem, out.items, 0);
    return out;
}

// --- The directory -------------------------------------------------------------------------

int16_t ChoiceListCount()
{
    const Directory d = OpenDirectory(false);
    return d.handle ? d.count : int16_t(0);
}

// The answer is the 1-based place in the directory, not the list's number; 0 means not found.
int16_t FindChoiceListByName(ConstStringPtr name)
{
    const Directory d = OpenDirectory(false);
    if (d.handle == nullptr || name == nullptr)
        return 0;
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
    // No match gives -1 rather than 0, and GetChoiceListResource accepts any number from 0 up.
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

void ChoiceListName(int16_t numberOrIndex, StringPtr out, bool isIndex)
{
    // The name is emptied first, so a missing directory or entry leaves an empty string, which
    // callers test for.
    out[0] = 0;
    const Directory d = OpenDirectory(false);
    if (d.handle == nullptr)
        return;
    const int16_t index = isIndex ? numberOrIndex : FindChoiceListById(numberOrIndex);
    if (index >= 1 && index <= d.count)
        d.Name(index, out);
}

Handle GetChoiceListResource(StringPtr name, int16_t* number)
{
    // A given name takes precedence over the number. It is looked up in the directory first and
    // then among the resources' own names.
    if (name != nullptr && name[0] != 0) {
        const int16_t id = ChoiceListIdByName(name);
        if (id >= 0) {
            *number = id;
            return PseudoGetResource(kChoiceListType, id, true);
        }
        const int16_t named = PseudoGetIDByName(kChoiceListType, name, true);
        if (named == 0 || PseudoGetResource(kChoiceListType, named, true) == nullptr)
            return nullptr;
        *number = named;
        // The caller's text is replaced by the name as the resource has it.
        PseudoGetResName(kChoiceListType, named, name);
        return PseudoGetResource(kChoiceListType, named, true);
    }
    Handle h = PseudoGetResource(kChoiceListType, *number, true);
    if (h == nullptr || name == nullptr)
        return h;
    // When the lookup went by number, the name is an output: the directory's name, or the
    // resource's own if the directory has none.
    ChoiceListName(*number, name);
    if (name[0] == 0)
        PseudoGetResName(kChoiceListType, *number, name);
    return h;
}

Handle FindChoiceList(StringPtr name, int16_t* number, bool* locked)
{
    if (locked != nullptr)
        *locked = false;
    return GetChoiceListResource(name, number);
}

namespace {

// The directory and the index of the list's entry (0 when it has none); the
// directory's error when it is damaged.
OSErr OpenEntry(int16_t number, Directory& d, int16_t& index)
{
    // A number without an entry is no error: the index is then 0, and renaming or deleting such a
    // list ends with noErr and changes nothing.
    d = OpenDirectory(false);
    index = d.handle ? FindChoiceListById(number) : int16_t(0);
    return d.handle ? OSErr(noErr) : d.error;
}

// The record stored as a new resource of `type` and a new entry; the handle is the
// resource layer's on success, the caller's otherwise.
OSErr AddEntry(Handle h, ConstStringPtr name, int16_t* number, ResType type, int16_t* position)
{
    Directory d = OpenDirectory(true);
    if (d.handle == nullptr)
        return d.error;
    // The count is a 16-bit field, and this is its largest value.
    if (d.count >= 32767)
        return -108;
    // The directory grows first: when it cannot, nothing changes.
    const int32_t oldSize = TbHandleGetSize(d.handle);
    TbHandleSetSize(d.handle, std::max(oldSize, ChoiceDirectorySize(d.count + 1)));
    if (TbHandleGetSize(d.handle) < ChoiceDirectorySize(d.count + 1))
        return -108;
    int16_t id = *number;
    // A number of 0 or -1, or one already taken, is replaced by a free one; otherwise the caller's
    // number is kept.
    if (id == 0 || id == -1 || PseudoGetResource(type, id, true) != nullptr)
        id = PseudoUnique1ID(type);
    if (OSErr e = PseudoAddResource(h, type, id); e != noErr) {
        // The room made for the entry is given back, since the count still describes the old
        // entries.
        TbHandleSetSize(d.handle, oldSize);
        return e;
    }
    WriteStructureResource(h);
    // The entry is filled in before CommitDirectory, which counts it and trims the directory to
    // its exact size.
    d.SetName(int16_t(d.count + 1), name, kChoiceShortTextMax);
    PutHost<int16_t>(d.Entry(int16_t(d.count + 1)) + kListEntryNumberAt, id);
    *number = id;
    const OSErr e = CommitDirectory(d, int16_t(d.count + 1));
    if (position != nullptr)
        *position = d.count;
    return e;
}

} // namespace

OSErr RenameChoiceList(ConstStringPtr name, int16_t number)
{
    Directory d;
    int16_t index = 0;
    if (const OSErr e = OpenEntry(number, d, index); e != noErr || index == 0)
        return e;
    d.SetName(index, name, 30);
    // The count stays the same; the commit moves the stamp on and writes the directory.
    return CommitDirectory(d, d.count);
}

OSErr DeleteChoiceList(int16_t number)
{
    Directory d;
    int16_t index = 0;
    if (const OSErr e = OpenEntry(number, d, index); e != noErr || index == 0)
        return e;
    // TypeHolding has to look while the resource is still there to find out under which type it is
    // stored.
    PseudoRemoveResourceByID(TypeHolding(number), number, true);
    uint8_t* e = d.Entry(index);
    // The later entries slide down over the deleted one: deleting entry 2 of 5 moves 3 entries of
    // 34 bytes, 102 in all.
    std::memmove(e, e + kListEntrySize, size_t(d.count - index) * kListEntrySize);
    OpenLists().erase(number);
    return CommitDirectory(d, int16_t(d.count - 1));
}

OSErr CreateChoiceList(Handle data, ConstStringPtr name, int16_t* number, int16_t* position)
{
    if (position != nullptr)
        *position = 0;
    if (data == nullptr)
        return -109;
    const OSErr e = AddEntry(data, name, number, kChoiceListType, position);
    // The data is not parsed here, so a loaded list under this number is dropped rather than left
    // outdated.
    if (e == noErr)
        OpenLists().erase(*number);
    return e;
}

// Answers the new entry's place in the directory, or 0 when nothing was added. The error pointer
// may be null.
int16_t AddChoiceListRecord(const ChoiceList& list, ConstStringPtr name, int16_t* number, ResType type, OSErr* error)
{
    OSErr ignored = noErr;
    OSErr& e = error ? *error : ignored;
    std::vector<uint8_t> bytes;
    if ((e = WriteChoiceListRecord(list, bytes)) != noErr)
        return 0;
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h == nullptr) {
        e = -108;
        return 0;
    }
    std::memcpy(*h, bytes.data(), bytes.size());
    int16_t position = 0;
    // The position is still 0 if the failure came before the entry was made. A later one, such as
    // a failed write of the file, is passed on in the error while the list counts as added.
    if ((e = AddEntry(h, name, number, type, &position)) != noErr && position == 0) {
        // The handle is freed only if the resource layer has not taken it over.
        if (PseudoGetResource(type, *number, true) != h)
            TbHandleDispose(h);
        return 0;
    }
    OpenLists()[*number] = list;
    return position;
}

int16_t AddChoiceList(ListContext* list, ConstStringPtr name, int16_t* number)
{
    return AddChoiceListRecord(ChoiceListFromList(list), name, number, kChoiceListType);
}

int16_t AddOldChoiceList(ListContext* list, ConstStringPtr name, int16_t* number)
{
    return AddChoiceListRecord(ChoiceListFromList(list), name, number, kOldChoiceListType);
}

// --- Lists and records -----------------------------------------------------------------------

OSErr ReadChoiceList(int16_t number, ChoiceList& out)
{
    out = ChoiceList {};
    Handle h = PseudoGetResource(TypeHolding(number), number, true);
    if (h == nullptr) {
        // If the resource layer gives no error for a missing resource, one is supplied here so
        // that the caller never sees noErr.
        const OSErr e = PseudoResError();
        return e != noErr ? e : kChoiceDirectoryDamaged;
    }
    // A negative size becomes 0; converted directly to size_t it would turn into a huge one.
    return ReadChoiceListRecord(reinterpret_cast<const uint8_t*>(*h), size_t(std::max(TbHandleGetSize(h), 0)), out);
}

OSErr LoadChoiceList(int16_t number, ListContext* list, bool withProperties)
{
    ChoiceList read;
    const OSErr e = ReadChoiceList(number, read);
    // The list is replaced even after an error, by an empty one or by the items read before the
    // damage.
    ChoiceListToList(read, list, withProperties);
    return e;
}

OSErr WriteChoiceList(int16_t number, const ChoiceList& list)
{
    std::vector<uint8_t> bytes;
    // The new bytes and their handle are made ready before the old resource is removed, so a
    // failure in either leaves the stored list as it was.
    if (OSErr e = WriteChoiceListRecord(list, bytes); e != noErr)
        return e;
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h == nullptr)
        return -108;
    std::memcpy(*h, bytes.data(), bytes.size());
    // Found out before the removal: afterwards the answer would be 'List' even for a record of the
    // older type.
    const ResType type = TypeHolding(number);
    PseudoRemoveResourceByID(type, number, true);
    if (OSErr e = PseudoAddResource(h, type, number); e != noErr) {
        TbHandleDispose(h);
        return e;
    }
    // A loaded copy is renewed, but a list that was not loaded is not added.
    if (auto it = OpenLists().find(number); it != OpenLists().end())
        it->second = list;
    return WriteStructureResource(h);
}

OSErr SaveChoiceList(int16_t number, ListContext* list) { return WriteChoiceList(number, ChoiceListFromList(list)); }

// --- The lists loaded at open -------------------------------------------------------------

int16_t LoadOpenChoiceLists(const std::vector<int16_t>& numbers)
{
    ReleaseOpenChoiceLists();
    for (int16_t number : numbers) {
        ChoiceList read;
        // A list that cannot be read is reported to the user and left out, and the remaining ones
        // still load.
        if (ReadChoiceList(number, read) != noErr) {
            TellDamaged(number);
            continue;
        }
        OpenLists()[number] = std::move(read);
    }
    return noErr;
}

const ChoiceList* OpenChoiceList(int16_t number)
{
    auto it = OpenLists().find(number);
    // The pointer leads into the shared map and lasts until the list is erased or all lists are
    // released or reloaded.
    return it != OpenLists().end() ? &it->second : nullptr;
}

void ReleaseOpenChoiceLists() { OpenLists().clear(); }

int16_t ChoiceListNumberAt(int16_t index)
{
    const Directory d = OpenDirectory(false);
    return d.handle && index >= 1 && index <= d.count ? d.Number(index) : int16_t(0);
}

void RefreshChoiceLists(int16_t number)
{
    (void)number;
    // All lists of the directory are loaded again, whatever the number given. The explorer and the
    // list editor are refreshed after that, when the new lists are in place.
    std::vector<int16_t> numbers;
    for (int16_t i = 1; i <= ChoiceListCount(); ++i)
        numbers.push_back(ChoiceListNumberAt(i));
    LoadOpenChoiceLists(numbers);
    TheExplorerServices().RefreshExplorer();
    ReloadListEditor();
}

// --- Pop-ups of forms over a list ----------------------------------------------------------

namespace {

// The list of that number set up as a pop-up list for the time of `use`; false when no
// list has that number.
template <class Use>
bool WithChoiceListPopUp(int32_t number, int16_t line, const TbRect& box, TbWindow* window, int16_t font,
                         int16_t size, Use use)
{
    // The range is checked before narrowing to 16 bits; 65537 would otherwise be taken for list 1.
    const ChoiceList* open = number > 0 && number <= INT16_MAX ? OpenChoiceList(int16_t(number)) : nullptr;
    if (!open)
        return false;
    ListContext ctx;
    InitListContext(&ctx, 0, 255);
    ChoiceListToList(*open, &ctx, false);
    // With both values 0 the font set by InitListContext stays. A font given without a size gets
    // size 12.
    if (font != 0 || size != 0) {
        ctx.fontNumber = font;
        ctx.fontSize = size > 0 ? size : int16_t(12);
    }
    ctx.boundsRect = box;
    ctx.window = window;
    ctx.selectedLine = line;
    SetupPopUpList(&ctx);
    use(ctx);
    // The context lives on the stack and its items are released here, so `use` must not keep a
    // pointer to it.
    DisposeList(&ctx);
    return true;
}

} // namespace

bool DrawChoiceListPopUp(int32_t number, int16_t line, const TbRect& box, int16_t font, int16_t size)
{
    return WithChoiceListPopUp(number, line, box, nullptr, font, size, [](ListContext& ctx) { DrawPopUpBox(&ctx); });
}

int TrackChoiceListPopUp(int32_t number, int16_t* line, const TbRect& box, TbWindow* window, int16_t font,
                         int16_t size)
{
    // The answer is 1 when a line was chosen and stored in *line, 0 when the selection did not
    // change, and -1 when no such list is loaded.
    int chosen = 0;
    if (!WithChoiceListPopUp(number, *line, box, window, font, size, [&](ListContext& ctx) {
            PopUpListTrack(&ctx);
            if (ctx.selectionChanged && ctx.selectedLine >= 1) {
                *line = ctx.selectedLine;
                chosen = 1;
            }
        }))
        return -1;
    return chosen;
}

// --- The dialogs ---------------------------------------------------------------------------

bool ChooseFromChoiceList(int16_t number, StringPtr itemText)
{
    itemText[0] = 0;
    GetEnumListDialog dialog(number);
    if (!dialog.Load())
        return false;
    const int32_t answer = dialog.Run();
    // The modify request is tested before the answer. The editor gets a copy of the number because
    // it may set it to -1.
    if (dialog.modify) {
        int16_t n = number;
        return EditChoiceList(&n, itemText);
    }
    if (answer == 0)
        return false;
    // The text is taken while the dialog still holds the list. It is cut to 80 characters, so the
    // buffer needs 81 bytes.
    ItemTextAtLine(dialog.List(), dialog.SelectedLine(), itemText, 80);
    return true;
}

bool EditChoiceList(int16_t* number, StringPtr itemText)
{
    itemText[0] = 0;
    uint8_t name[256];
    ChoiceListName(*number, name);
    // A number with no record of either type comes back as -1, which sets a missing list apart
    // from a cancelled dialog.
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
    // The record is written only after the dialog was accepted; cancelling leaves it as it was.
    if (WriteChoiceList(*number, dialog.Working()) != noErr)
        return false;
    // The displayed list was rebuilt from the working copy at the last event, so the line number
    // fits what was written.
    ItemTextAtLine(dialog.List(), dialog.SelectedLine(), itemText, 80);
    return true;
}

bool ChoiceListTabItems(int32_t number, std::vector<ListTabItem>* items)
{
    const ChoiceList* list = number > 0 && number <= INT16_MAX ? OpenChoiceList(int16_t(number)) : nullptr;
    if (!list)
        return false;
    // The caller's tabs are cleared only once the list is found. Only its top-level items become
    // tabs.
    items->clear();
    // A choice item has no enabled byte of its own: every tab takes a click.
    for (const ChoiceItem& item : list->items)
        items->push_back(ListTabItem { item.text, true, item.icon });
    return true;
}
