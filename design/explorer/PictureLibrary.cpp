/*
 * Keeps a structure's index of named pictures in one resource, with the pictures stored apart
 * under their numbers, and runs the dialog that edits it. The free functions read the whole index
 * afresh at each call, while the dialog works on its own copy of the entries and a sorted order of
 * lines, and writes that copy back as edits are made. A dialog round first takes the typed names,
 * then merges a change made elsewhere, carries out the command and publishes its variables for the
 * next round. A flag and a pointer to the running dialog link it to the adding code and to the
 * window handler. That handler is put in the window kind's row at start, and stopping puts back
 * the one found there.
 */
#include "design/explorer/PictureLibrary.h"

#include "design/toolkit/PictureLibraryEditing.h"
#include "design/toolkit/PictureLibraryNotices.h"

#include "app/DesignWindowRegistry.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/saisierec.h"
#include "forms/windows/WindowKinds.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "framework/windows/VDial7Q.h"
#include "language/code/InternalDialog.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Scrap.h"
#include "support/resources/ResourceData.h"
#include "language/code/BitMask.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr ResType kLibraryType = "PIC#"_os;
constexpr int16_t kLibraryId = 128;
constexpr ResType kPictureType = "PICT"_os;
constexpr int32_t kEntrySize = 34;
constexpr int32_t kPictureHeader = 6;
constexpr const char* kPictListForm = "Pict_List";
constexpr const char* kShownPicture = "vPict2";
constexpr OSType kPictListKind = "PIC#"_os;
constexpr int16_t kDesignEditMenu = 1500, kRuntimeEditMenu = 1701;
constexpr int16_t kUndoItem = 1, kRedoItem = 2, kCutItem = 4, kCopyItem = 5, kPasteItem = 6, kClearItem = 7;

// Raised by MarkPictureLibraryChanged and cleared when the dialog is made or reloads. A mark made
// while no dialog runs has no effect, because the next dialog reads the library anyway.
bool gLibraryChanged = false;

// False means the resource could not be fetched. One too short for an entry still answers true,
// with no entries, so a caller can tell a missing library from an empty one.
bool ReadLibrary(std::vector<LibraryPicture>* out)
{
    out->clear();
    Handle h = nullptr;
    if (GetResourceCopy(kLibraryType, kLibraryId, &h, true) != noErr || !h)
        return false;
    const int32_t size = TbHandleGetSize(h);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
    int16_t count = 0;
    if (size >= 2)
        std::memcpy(&count, b, 2);
    // Only the entries the resource holds whole.
    const int32_t n = std::clamp<int32_t>(count, 0, std::max<int32_t>(0, (size - 2) / kEntrySize));
    // A count of 5 in a 90-byte resource gives n = (90 - 2) / 34 = 2, with entries at offsets 2
    // and 36. A negative count gives none.
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* e = b + 2 + i * kEntrySize;
        LibraryPicture p;
        // The length byte and 31 characters fill the 32-byte field. The cap keeps a larger length
        // byte from drawing the number at offset 32 into the name.
        p.name.assign(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 31));
        std::memcpy(&p.number, e + 32, 2);
        out->push_back(p);
    }
    TbHandleDispose(h);
    return true;
}

} // namespace

// The whole index is rewritten in the order given, so an entry's position is kept from one read to
// the next. Two entries make 2 + 2 * 34 = 70 bytes, and none makes just the zero count. The buffer
// starts zeroed, so the unused end of a short name is stored as zeros.
bool WritePictureLibrary(const std::vector<LibraryPicture>& entries)
{
    std::vector<uint8_t> bytes(2 + entries.size() * kEntrySize, 0);
    const int16_t count = int16_t(entries.size());
    std::memcpy(bytes.data(), &count, 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* e = bytes.data() + 2 + i * kEntrySize;
        e[0] = uint8_t(std::min<size_t>(entries[i].name.size(), 31));
        std::memcpy(e + 1, entries[i].name.data(), e[0]);
        std::memcpy(e + 32, &entries[i].number, 2);
    }
    return WriteResourceData(kLibraryType, kLibraryId, bytes.data(), int32_t(bytes.size()), true) == noErr;
}

namespace {

bool WriteLibrary(const std::vector<LibraryPicture>& entries) { return WritePictureLibrary(entries); }

// With duplicate names the first entry in stored order is found, not the first in the dialog's
// sorted lines.
int32_t IndexOfName(const std::vector<LibraryPicture>& entries, ConstStringPtr name)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        Str255 stored = { uint8_t(entries[i].name.size()) };
        std::memcpy(stored + 1, entries[i].name.data(), stored[0]);
        if (CompareObjectNames(stored, name) == 0)
            return int32_t(i);
    }
    return -1;
}

// Entries without a picture all carry 0, so 0 does not identify one entry.
int32_t IndexOfNumber(const std::vector<LibraryPicture>& entries, int16_t number)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].number == number)
            return int32_t(i);
    return -1;
}

// A picture can be stored without being listed. The searches for a free number ask here as well as
// in the entries, since otherwise a new picture would overwrite an unlisted one.
bool PictureStored(int16_t number)
{
    Handle h = nullptr;
    const bool there = GetResourceCopy(kPictureType, number, &h, true) == noErr && h;
    if (h)
        TbHandleDispose(h);
    return there;
}

} // namespace

void MarkPictureLibraryChanged() { gLibraryChanged = true; }

// Redo is taken from the design menu alone: (1500, 2) is true and (1701, 2) is false. Items 4 to 7
// are tested as one range, so the four constants must stay consecutive.
bool PictureListTakesCommand(int16_t menu, int16_t item)
{
    if (menu == kDesignEditMenu)
        return item == kUndoItem || item == kRedoItem || (item >= kCutItem && item <= kClearItem);
    if (menu == kRuntimeEditMenu)
        return item == kUndoItem || (item >= kCutItem && item <= kClearItem);
    return false;
}

bool LoadPictureLibrary(std::vector<LibraryPicture>* entries)
{
    if (ReadLibrary(entries))
        return true;
    // The new empty library is read back, so true means that it can really be fetched and that the
    // caller's entries come from the resource.
    return WriteLibrary({}) && ReadLibrary(entries);
}

bool GetLibraryPictureName(int16_t number, std::string* name)
{
    std::vector<LibraryPicture> entries;
    if (!ReadLibrary(&entries))
        return false;
    const int32_t i = IndexOfNumber(entries, number);
    if (i < 0)
        return false;
    // A null name is allowed and merely asks whether the number is listed.
    if (name)
        *name = entries[size_t(i)].name;
    return true;
}

int32_t FindLibraryPicture(ConstStringPtr name)
{
    std::vector<LibraryPicture> entries;
    return name && ReadLibrary(&entries) ? IndexOfName(entries, name) : -1;
}

Handle GetLibraryPicture(int16_t number, ConstStringPtr name)
{
    if (number < 0) {
        Handle own = TbResourceGet(kPictureType, int16_t(-number));
        if (!own)
            return nullptr;
        const int32_t size = TbHandleGetSize(own);
        // The bytes are copied into a new handle, so the caller can change or free its picture
        // without touching the loaded resource.
        Handle copy = TbHandleNew(size);
        if (copy)
            std::memcpy(*copy, *own, size_t(size));
        return copy;
    }
    if (number == 0) {
        std::vector<LibraryPicture> entries;
        const int32_t i = name && ReadLibrary(&entries) ? IndexOfName(entries, name) : -1;
        if (i < 0)
            return nullptr;
        number = entries[size_t(i)].number;
    }
    Handle h = nullptr;
    if (GetResourceCopy(kPictureType, number, &h, true) != noErr)
        return nullptr;
    return h;
}

namespace {

// The frame's width and height of the picture data (a 'PICT': size, then top, left,
// bottom, right, big-endian); 0 x 0 when too short.
void PictureDataSize(const uint8_t* data, int32_t length, int32_t* width, int32_t* height)
{
    *width = *height = 0;
    // The size word and the four frame coordinates take 2 + 4 * 2 = 10 bytes.
    if (length < 10)
        return;
    // The bytes are joined by hand so that the result does not depend on the machine's byte order,
    // and the cast keeps negative coordinates: a top of -10 and a bottom of 90 give a height of
    // 100.
    auto at = [&](int i) { return int16_t(uint16_t(data[i]) << 8 | data[i + 1]); };
    *height = at(6) - at(2);
    *width = at(8) - at(4);
}

} // namespace

// The picture is written first, its array record next and the index last, so a new entry is listed
// only once its data is stored. The handle passed in is not freed here.
int32_t AddPictureToLibrary(Handle picture, int16_t number, ConstStringPtr name, bool byName, bool stripHeader,
                            bool array, int16_t columns, int16_t rows)
{
    std::vector<LibraryPicture> entries;
    if (!picture || !LoadPictureLibrary(&entries))
        return -1;
    const int32_t size = TbHandleGetSize(picture);
    // Capped at the handle's size, so a handle shorter than the header leaves a length of 0 and
    // not a negative one.
    const int32_t skip = stripHeader ? std::min(size, kPictureHeader) : 0;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(*picture) + skip;
    const int32_t length = size - skip;
    if (byName) {
        const int32_t found = name ? IndexOfName(entries, name) : -1;
        if (found >= 0)
            return entries[size_t(found)].number;
        // The search goes upward from the number asked for, and from 1 at the lowest. With 1 and 2
        // listed and an unlisted picture stored as 3, asking for 0 gives 4.
        number = std::max<int16_t>(number, 1);
        while (number < 32767 && (IndexOfNumber(entries, number) >= 0 || PictureStored(number)))
            ++number;
        // The loop also stops on reaching 32767 without having tested it, so the number is checked
        // once more before use.
        if (IndexOfNumber(entries, number) >= 0 || PictureStored(number))
            return -1;
    } else {
        // Only the picture's data is replaced for a listed number. The entry's name and its array
        // record stay as they were.
        const int32_t listed = IndexOfNumber(entries, number);
        if (listed >= 0)
            return WriteResourceData(kPictureType, number, data, length, true) == noErr ? listed : -1;
    }
    // A new picture needs a positive number, since 0 marks an entry without a picture and negative
    // numbers select the program's own pictures.
    if (number <= 0 || WriteResourceData(kPictureType, number, data, length, true) != noErr)
        return -1;
    LibraryPicture added;
    if (name)
        added.name.assign(reinterpret_cast<const char*>(name + 1), std::min<uint8_t>(name[0], 31));
    added.number = number;
    // New entries go at the end. The dialog's Reload counts on this when it matches old and new
    // entries by position.
    entries.push_back(added);
    int32_t width = 0, height = 0;
    // The frame is read after any header has been skipped. Data too short for a frame measures 0 x
    // 0 and so falls to a single cell, as does a picture 3 pixels wide asked for 4 columns.
    PictureDataSize(data, length, &width, &height);
    // Fewer pixels than cells on an axis: no array.
    if (!array || columns < 1 || rows < 1 || width < columns || height < rows) {
        array = false;
        columns = rows = 1;
    }
    // If the record fails, the index is not written. Either failure removes the picture just
    // stored, so none is left without an entry.
    if (!WritePictureArrayRecord(number, 0, array ? 1 : 0, rows, columns) || !WriteLibrary(entries)) {
        DeleteResourceData(kPictureType, number, true);
        return -1;
    }
    MarkPictureLibraryChanged();
    NotifyPictureLibChanged(-1);
    return int32_t(entries.size() - 1);
}

namespace {

constexpr int16_t kNewEntryList = 803, kNewEntryItem = 66;

// The reverse of the joining in Publish. Empty lines are kept, because a line's position decides
// which entry it names: "a\rb\r" gives "a", "b" and an empty third line, and an empty text gives
// one empty line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t next = text.find('\r', at);
        out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos)
            break;
        at = next + 1;
    }
    return out;
}

// The whole text must be a number: "12" gives 12, while "12x", "abc" and an empty text give the
// fallback.
int32_t Number(const std::string& s, int32_t fallback)
{
    char* end = nullptr;
    const long v = s.empty() ? 0 : std::strtol(s.c_str(), &end, 10);
    return !s.empty() && end && *end == 0 ? int32_t(v) : fallback;
}

class APictureList;
APictureList* gOpenList = nullptr; // the picture list dialog running now

class APictureList : public ADial7Q {
public:
    APictureList() : ADial7Q(kPictListForm)
    {
        gOpenList = this;
        // Cleared before the read, so that a mark made after it is still seen.
        gLibraryChanged = false;
        LoadPictureLibrary(&entries_);
        // The Edit menu's commands on the picture shown are the dialog's own; the rest
        // are left to the program.
        SetFormMenuProc(kPictListForm, [this](int32_t command, const std::string& focused) {
            return OnMenuCommand(command, focused);
        });
        // Its window is of the list's kind, whose handler sees its events first.
        SetFormWindowKind(kPictListForm, kPictListKind);
    }
    ~APictureList() override
    {
        // The menu routine set in the constructor captures this object, so it must be unhooked
        // before the object goes.
        SetFormWindowKind(kPictListForm, 0);
        SetFormMenuProc(kPictListForm, nullptr);
        if (gOpenList == this)
            gOpenList = nullptr;
    }
    // A library changed meanwhile read again, for the next round (true when it was).
    bool RefreshWhenChanged()
    {
        if (!gLibraryChanged)
            return false;
        Reload();
        // The text is published together with the new order, because TakeNames later matches its
        // lines to order_ by position.
        Publish();
        return true;
    }

    void OnBeforeOpen() override
    {
        Sort();
        line_ = 0;
        Publish();
    }

    int32_t OnObjectEvent(int16_t, const std::string& object, bool cancelled, bool* ended) override
    {
        *ended = false;
        // Must come before the refresh: the typed lines belong to the order in which they were
        // shown, and a reload may sort the entries differently.
        TakeNames();
        // Pictures added to the library meanwhile show in the list; the line chosen in
        // the list as it was shown is then no line of it.
        const bool reread = RefreshWhenChanged();
        if (cancelled || object == "bOK" || object == "bCancel") {
            // Cancelling stores the names too. Pictures and entries were already written as they
            // were edited, so no way of closing takes changes back.
            Store();
            *ended = true;
            return cancelled ? 0 : 1;
        }
        const int32_t chosen = Number(Variables()["vLine"], line_ + 1) - 1;
        if (!reread && chosen >= 0 && size_t(chosen) < order_.size())
            line_ = chosen;
        // The last character of the object's name selects the action: vPict2 gives '2', bDelete3
        // gives '3', bAdd4 gives '4'.
        const char last = object.empty() ? 0 : object.back();
        const int16_t edit = edit_;
        // Cleared as soon as it is taken, so a later round that ends on the picture is not
        // mistaken for the same menu command.
        edit_ = 0;
        switch (last) {
        case '2':
            if (edit != 0)
                PictureEdited(edit);
            else
                PictureChanged();
            break;
        case '3': Delete(); break;
        case '4': Add(); break;
        default: break; // 1: a line chosen
        }
        Publish();
        // The next round opens with the object that ended this one still in focus: after
        // a cut, the picture takes the next key.
        if (object == kShownPicture || object == "tList1")
            FocusFormObject(Variables(), object);
        return 0;
    }

    const std::vector<LibraryPicture>& Entries() const { return entries_; }

private:
    // The menu is in the high word and the item in the low one: 0x05DC0005 is menu 1500, item 5,
    // Copy in the design menu. A command on the picture is only noted in edit_ here, and
    // OnObjectEvent carries it out once the round has ended.
    FormMenuAnswer OnMenuCommand(int32_t command, const std::string& focused)
    {
        const int16_t menu = int16_t(uint32_t(command) >> 16), item = int16_t(command & 0xFFFF);
        FormMenuAnswer answer;
        if (!PictureListTakesCommand(menu, item)) {
            VDial7Q::SetPendingMenuChoice(menu, item);
            answer.toForm = false;
            return answer;
        }
        // On the picture the dialog acts itself (the form would take the picture's text
        // to the clipboard): the round ends there and the picture is stored back.
        if (focused == kShownPicture) {
            edit_ = item;
            answer.toForm = false;
            answer.endAt = kShownPicture;
        }
        return answer;
    }
    void Reload()
    {
        gLibraryChanged = false;
        const LibraryPicture* e = Current();
        // Number and name are copied before the read replaces entries_, which would leave the
        // pointer stale. Both are needed to find the line again, since several entries may carry
        // 0.
        const int16_t shown = e ? e->number : 0;
        const std::string name = e ? e->name : std::string();
        // The names typed here stay for the entries the library still holds in place
        // (pictures are added at its end).
        const std::vector<LibraryPicture> before = entries_;
        LoadPictureLibrary(&entries_);
        for (size_t i = 0; i < before.size() && i < entries_.size(); ++i)
            if (before[i].number == entries_[i].number)
                entries_[i].name = before[i].name;
        Sort();
        // The first line is chosen when the former entry is no longer found.
        line_ = 0;
        for (size_t l = 0; l < order_.size(); ++l)
            if (entries_[order_[l]].number == shown && entries_[order_[l]].name == name)
                line_ = int32_t(l);
    }
    // An Edit menu command on the picture shown: copied, cut, pasted or cleared; undo
    // and redo leave the stored picture as it is.
    void PictureEdited(int16_t item)
    {
        LibraryPicture* e = Current();
        if (!e)
            return;
        // Copying comes before the removal below, because a cut needs the stored data. An entry
        // without a picture leaves the clipboard as it is.
        if ((item == kCopyItem || item == kCutItem) && e->number != 0) {
            Handle h = nullptr;
            if (GetResourceCopy(kPictureType, e->number, &h, true) == noErr && h) {
                TbScrapClear();
                TbScrapPut(TbHandleGetSize(h), kPictureType, *h);
            }
            if (h)
                TbHandleDispose(h);
        }
        if (item == kCutItem || item == kClearItem) {
            if (e->number != 0)
                DeleteResourceData(kPictureType, e->number, true);
            e->number = 0;
        } else if (item == kPasteItem) {
            StorePasted(e);
        }
        WriteLibrary(entries_);
    }
    // The picture on the clipboard becomes the entry's (a free number for an entry
    // that had none).
    void StorePasted(LibraryPicture* e)
    {
        Handle pasted = TbHandleNew(0);
        if (!pasted)
            return;
        // Ten bytes hold just the size word and the frame, so anything up to that length, or a
        // negative answer, is not taken as a picture.
        if (TbScrapGet(pasted, kPictureType, nullptr) > 10) {
            // An entry that has a picture keeps its number and gets new data under it. Only an
            // entry at 0 searches for a number that is neither listed nor stored.
            int16_t number = e->number;
            if (number == 0)
                for (number = 1; number < 32767 && (IndexOfNumber(entries_, number) >= 0 || PictureStored(number));)
                    ++number;
            const int32_t size = TbHandleGetSize(pasted);
            if (WriteResourceData(kPictureType, number, *pasted, size, true) == noErr)
                e->number = number;
        }
        TbHandleDispose(pasted);
    }
    // The lines in name order; order_[line] is the entry shown there.
    void Sort()
    {
        // Only the indices are sorted. The entries stay in place, so the order written to the
        // resource does not follow the display.
        order_.resize(entries_.size());
        for (size_t i = 0; i < order_.size(); ++i)
            order_[i] = i;
        std::stable_sort(order_.begin(), order_.end(), [this](size_t a, size_t b) {
            Str255 x = { uint8_t(entries_[a].name.size()) }, y = { uint8_t(entries_[b].name.size()) };
            std::memcpy(x + 1, entries_[a].name.data(), x[0]);
            std::memcpy(y + 1, entries_[b].name.data(), y[0]);
            // An answer of 2 is taken to mean that x goes before y. Other answers give false, so
            // equal names keep their stored order through the stable sort.
            return ComparePStringsIntl(x, y, kCompareOrder) == 2;
        });
    }
    // Changes the entries in memory only, and does not sort them again, so a renamed entry keeps
    // its line until the next Sort. Entries beyond the last line of the text keep their names.
    void TakeNames()
    {
        const std::vector<std::string> names = SplitLines(Variables()["tList1"]);
        for (size_t l = 0; l < order_.size() && l < names.size(); ++l)
            entries_[order_[l]].name = names[l].substr(0, 31);
    }
    // Null when the library is empty. The pointer is good only until entries_ is added to, erased
    // from or read again.
    LibraryPicture* Current() { return size_t(line_) < order_.size() ? &entries_[order_[size_t(line_)]] : nullptr; }
    void PictureChanged()
    {
        LibraryPicture* e = Current();
        if (!e)
            return;
        // The variable holds a mark such as "PICT 12" and not the picture's bytes, so new content
        // has to be fetched from the clipboard.
        const std::string shown = Variables()["vPict2"];
        if (shown.empty()) {
            if (e->number != 0)
                DeleteResourceData(kPictureType, e->number, true);
            e->number = 0;
        } else {
            StorePasted(e);
        }
        WriteLibrary(entries_);
    }
    void Delete()
    {
        LibraryPicture* e = Current();
        if (!e || !AreYouSureDialog(nullptr))
            return;
        if (e->number != 0)
            DeleteResourceData(kPictureType, e->number, true);
        // Erasing shifts the index of each later entry, so order_ is wrong until Sort has rebuilt
        // it.
        entries_.erase(entries_.begin() + std::ptrdiff_t(order_[size_t(line_)]));
        Sort();
        // The choice stays on the same line, which now shows the next entry. Deleting the last of
        // three lines gives min(2, 1) = 1, and deleting the only entry gives 0.
        line_ = std::min<int32_t>(line_, std::max<int32_t>(int32_t(order_.size()) - 1, 0));
        WriteLibrary(entries_);
    }
    void Add()
    {
        Str255 text = { 0 };
        GetIndexedString(text, kNewEntryList, kNewEntryItem);
        LibraryPicture added;
        added.name.assign(reinterpret_cast<const char*>(text + 1), text[0]);
        entries_.push_back(added);
        Sort();
        // The new entry is found by its index, the last one, and not by its name, which another
        // entry may share.
        for (size_t l = 0; l < order_.size(); ++l)
            if (order_[l] == entries_.size() - 1)
                line_ = int32_t(l);
        WriteLibrary(entries_);
    }
    void Store()
    {
        TakeNames();
        WriteLibrary(entries_);
    }
    void Publish()
    {
        DialogVariables& v = Variables();
        std::string lines;
        // Lines are joined in order_, the order in which TakeNames reads them back.
        for (size_t l = 0; l < order_.size(); ++l)
            lines += (l ? "\r" : "") + entries_[order_[l]].name;
        v["tList1"] = lines;
        v["vLine"] = order_.empty() ? std::string() : std::to_string(line_ + 1);
        const LibraryPicture* e = Current();
        v["vIndex"] = e ? std::to_string(e->number) : std::string();
        // An entry whose picture is no longer stored is shown as empty, though its number still
        // appears in vIndex.
        v["vPict2"] = e && e->number != 0 && PictureStored(e->number) ? "PICT " + std::to_string(e->number) : std::string();
        // Nothing to delete or show in an empty library.
        EnableVariable("bDelete3", !order_.empty());
        EnableVariable("vPict2", !order_.empty());
    }

    std::vector<LibraryPicture> entries_;
    std::vector<size_t> order_;
    int32_t line_ = 0;
    int16_t edit_ = 0; // the Edit menu item that ended the round on the picture
};

} // namespace

void RunPictureListDialog()
{
    // The object lives just for the run, and leaving this function unhooks its form routines.
    APictureList dialog;
    dialog.Run();
}

namespace {

// The kind's row is shared with the tool box's picture library window: the handler the
// row held before serves the windows that are not the list's.
WindowKindHandlerProc gOtherPictureWindows = nullptr;

bool IsListWindow(TbWindow* window)
{
    const DialogHandle dialog = DialogOfWindow(window);
    return dialog && dialog->runName == kPictListForm;
}

} // namespace

bool PictureListCallback(TbWindow* window, int32_t reference, int32_t message, const uint8_t* text, void* data)
{
    // Windows of the same kind that are not the list's go to the handler saved at start. A null
    // window is treated as meant for the list.
    if (window && !IsListWindow(window))
        return gOtherPictureWindows && gOtherPictureWindows(window, reference, message, text, data);
    if (!gOpenList)
        return false;
    // Done before the event is passed on, so that it meets the current lines.
    gOpenList->RefreshWhenChanged();
    TbEventRecord* event = static_cast<TbEventRecord*>(data);
    // A dialog run by name is known by its window's entry context.
    DialogHandle dialog = window ? DialogOfWindow(window) : nullptr;
    switch (message) {
    case kWindowMessageEvent: {
        if (!event)
            return false;
        // A menu chosen in the bar, or a command key, goes through the dialog's own
        // filter (its form's menu routine); every other event to the dialog.
        int32_t command = 0;
        // Kept apart from command, which is also 0 for a menu event without a choice: a press in
        // the menu bar then counts as handled, and a key that matches no item does not.
        bool menuEvent = false;
        TbWindow* hit = nullptr;
        if (event->what == kEventMouseDown && TbWindowFindAtPoint(event->where, &hit) == kTbInMenuBar) {
            menuEvent = true;
            command = MenuChoiceOfEvent(*event);
        } else if ((event->what == kEventKeyDown || event->what == kEventAutoKey)
                   && (event->modifiers & kModifierCommand)) {
            menuEvent = true;
            // A letter typed with Control may arrive as its control character.
            const uint8_t c = uint8_t(event->message & 0xFF);
            // Control characters 1 to 26 become letters: 3 gives 'A' + 3 - 1 = 'C'.
            command = TbMenuKey(c >= 1 && c <= 26 ? uint8_t('A' + c - 1) : c);
        }
        if (!menuEvent)
            return HandleEventOutsideDialog(event);
        // A menu tracked and left without a choice is done with too.
        if (command == 0)
            return event->what == kEventMouseDown;
        // With a dialog, its form's filter decides about the command. Without one, only commands
        // that the list does not take are left pending.
        if (dialog)
            SendDialogMenuCommand(dialog, command);
        else if (!PictureListTakesCommand(int16_t(uint32_t(command) >> 16), int16_t(command & 0xFFFF)))
            VDial7Q::SetPendingMenuChoice(int16_t(uint32_t(command) >> 16), int16_t(command & 0xFFFF));
        return true;
    }
    case kWindowMessageClose:
    case kWindowMessageCloseAll:
        // Ends the dialog as its close box does: the names are stored as it ends.
        if (!dialog || !dialog->context)
            return false;
        // Only flags are set here. The dialog leaves from its own loop, so it is not destroyed
        // while one of its events is being handled.
        dialog->context->leaveRequested_ = 1;
        dialog->context->cancelled_ = 1;
        return true;
    case kWindowMessageActivate:
        RefreshWindowsMenu();
        return event && HandleEventOutsideDialog(event);
    case kWindowMessageRedraw:
    case kWindowMessageDeactivate:
        return event && HandleEventOutsideDialog(event);
    default:
        return false;
    }
}

void StartPictureListDialog()
{
    const WindowKindHandlerProc before = WindowKindTableRow(WindowKindRowOf(kPictListKind)).handler;
    // A second start finds this handler already in the row. Saving it as the other one would make
    // the callback call itself without end for windows that are not the list's.
    if (before != PictureListCallback)
        gOtherPictureWindows = before;
    SetWindowKindHandler(kPictListKind, PictureListCallback);
}

void StopPictureListDialog()
{
    // The saved handler goes back into the row before it is forgotten, so this must follow a
    // start.
    SetWindowKindHandler(kPictListKind, gOtherPictureWindows);
    gOtherPictureWindows = nullptr;
}
