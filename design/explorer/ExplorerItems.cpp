/*
 * Reads item names out of structure resources and holds the shared helpers for labels, trash
 * names, messages and closing editors. Most GetName overrides work out a byte offset from the
 * item's number or index and hand it to ReadNameAt, which checks the bounds and copies the Pascal
 * string. A failed read leaves the caller's buffer as it was, so the buffer must hold a valid
 * string beforehand, as GetDisplayName ensures by emptying it first. Closing a method's window
 * raises a file-wide flag that other code reads through ClosingForTrash.
 */
#include "design/explorer/ExplorerItems.h"

#include "app/DesignWindowRegistry.h"
#include "design/explorer/DesignServices.h"
#include "design/explorer/GroupMgr.h"
#include "design/methodeditor/MethodEditorView.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/runtime/FormRecords.h"
#include "engine/database/StructureCreation.h"
#include "framework/core/VSystem.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "host/DialogProvider.h"
#include "language/services/MethodCodeServices.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/windows/SystemText.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

constexpr ResType kTableEntries = "PR7Q"_os;
constexpr int32_t kTableEntriesStart = 64, kTableEntrySize = 14;

bool gClosingForTrash = false;

// The length byte of `out` must already be set, since the text goes after it. What would pass 255
// characters is cut: 10 characters added to 250 keep only the first 5.
void Append(StringPtr out, ConstStringPtr more)
{
    const int n = std::min<int>(more[0], 255 - out[0]);
    std::memcpy(out + 1 + out[0], more + 1, size_t(n));
    out[0] = uint8_t(out[0] + n);
}

void AppendText(StringPtr out, const std::string& text)
{
    const int n = std::min<int>(int(text.size()), 255 - out[0]);
    std::memcpy(out + 1 + out[0], text.data(), size_t(n));
    out[0] = uint8_t(out[0] + n);
}

} // namespace

bool ReadNameAt(ResType type, int16_t id, int64_t offset, int32_t limit, StringPtr out, bool purgeable)
{
    Handle h = PseudoGet1Resource(type, id);
    if (!h || !*h)
        return false;
    const int64_t size = TbHandleGetSize(h);
    bool read = false;
    if (offset >= 0 && offset < size) {
        const uint8_t* at = reinterpret_cast<const uint8_t*>(*h) + offset;
        // A stored length above `limit` is cut, not refused, and the bounds test below uses the
        // cut length. With limit 31, a length byte of 40 reads 31 characters.
        const int32_t length = std::min<int32_t>(at[0], limit);
        if (offset + 1 + length <= size) {
            out[0] = uint8_t(length);
            std::memcpy(out + 1, at + 1, size_t(length));
            read = true;
        }
    }
    // Marked only after the copy, because a purgeable block may be discarded and `at` points into
    // it.
    if (purgeable)
        PseudoSetResourcePurgeFlag(h);
    return read;
}

void Object7Q::GetDisplayName(StringPtr out)
{
    out[0] = 0;
    if (!Trashed())
        GetName(out, false);
}

void Object7Q::GetKindLabel(StringPtr out, bool singular) { KindLabel(GetKindCode(), out, singular); }

bool Object7Q::CanAccept(Object7Q* target)
{
    // With a null target, an item that has no parent is refused here, while one that has a parent
    // goes on to the module test.
    if (target == this || target == fParent)
        return false;
    if ((target && target->IsInModule()) || IsInModule())
        return false;
    return true;
}

int16_t Object7QTable::TableCode(int32_t index)
{
    Handle h = PseudoGet1Resource(kTableEntries, 0);
    if (!h || !*h || index < 0)
        return 0;
    // Index 2 gives 64 + 28 = 92, so the resource must hold at least 106 bytes for the code to be
    // read; a shorter one answers 0.
    const int64_t at = kTableEntriesStart + int64_t(kTableEntrySize) * index;
    int16_t code = 0;
    if (at + kTableEntrySize <= TbHandleGetSize(h))
        std::memcpy(&code, *h + at, 2);
    return code;
}

Object7QTable::Object7QTable(int32_t index) : Object7Q(TableCode(index)), fIndex(index) { }

// The answer points into the loaded resource and is not a copy, so it is good only while that
// block stays loaded and unmoved. Copy the name before doing anything that may move memory.
const uint8_t* Object7QTable::GetStoredName()
{
    Handle h = PseudoGet1Resource(kTableNamesResType, 0);
    if (!h || !*h || fIndex < 0 || int64_t(kTableNameSize) * (fIndex + 1) > TbHandleGetSize(h))
        return nullptr;
    return reinterpret_cast<const uint8_t*>(*h) + kTableNameSize * fIndex;
}

void Object7QTable::GetName(StringPtr out, bool)
{
    // The last argument leaves the names resource's purge state alone; GetStoredName hands out
    // pointers into that same resource.
    if (fIndex >= 0)
        ReadNameAt(kTableNamesResType, 0, int64_t(kTableNameSize) * fIndex, kTableNameSize - 1, out, false);
}

void Object7QTable::GetDisplayName(StringPtr out)
{
    out[0] = 0;
    if (Trashed())
        return;
    // Built on each call: it follows a change of the delimiters.
    uint8_t name[256] = { 0 }, open[256] = { 0 }, close[256] = { 0 };
    GetName(name, false);
    TableReferenceDelimiters(open, close);
    Append(out, open);
    Append(out, name);
    Append(out, close);
}

bool Object7QTable::IsReadable()
{
    ModuleMgr* modules = TheModuleMgr();
    // The module manager numbers tables from 1, the index from 0. Without a manager, being out of
    // the trash is enough.
    return !Trashed() && (!modules || modules->IsObjectReadable("FI7Q"_os, int16_t(fIndex + 1)));
}

void Object7QListes::GetName(StringPtr out, bool)
{
    uint8_t name[256] = { 0 };
    // The upper bound keeps fIndex + 1 within 16 bits: 32766 still gives 32767.
    if (fIndex < 0 || fIndex >= INT16_MAX)
        return;
    ChoiceListName(int16_t(fIndex + 1), name, true);
    if (name[0] > 0)
        std::memcpy(out, name, size_t(name[0]) + 1);
}

void Object7QMenuBar::GetName(StringPtr out, bool)
{
    uint8_t name[256] = { 0 };
    if (PseudoGetResName("BA7Q"_os, int16_t(fNumber), name) == noErr)
        std::memcpy(out, name, size_t(name[0]) + 1);
}

void Object7QTips::GetName(StringPtr out, bool) { ReadNameAt("LiHe"_os, 0, 18 * int64_t(fNumber), 17, out); }

void Object7QFormatFilter::GetName(StringPtr out, bool)
{
    // Records are 114 bytes and numbered from 1: number 1 reads at offset 2, number 2 at 116.
    // Number 0 gives -112, which ReadNameAt refuses.
    ReadNameAt("ST7Q"_os, 0, 114 * int64_t(fNumber) - 112, 31, out);
}

void Object7QPict::GetName(StringPtr out, bool) { ReadNameAt("PIC#"_os, 128, 34 * int64_t(fNumber) + 2, 31, out); }

void Object7QPict::Draw(const TbRect&)
{
    Handle picture = PseudoGet1Resource("PICT"_os, int16_t(fNumber));
    if (!picture || !*picture)
        return;
    // The frame: four words after the size word, in host order once loaded.
    if (TbHandleGetSize(picture) >= 10) {
        int16_t frame[4];
        std::memcpy(frame, *picture + 2, sizeof frame);
        const TbRect at { int16_t(frame[0] + 5), int16_t(frame[1] + 5), int16_t(frame[2] + 5), int16_t(frame[3] + 5) };
        TbPictureDraw(picture, at);
    }
    PseudoSetResourcePurgeFlag(picture);
}

void Object7QStyleSheet::GetName(StringPtr out, bool)
{
    // The position comes from the index, not the item's number: index 0 reads at 4, index 1 at
    // 380.
    ReadNameAt("Stlx"_os, 128, 376 * int64_t(fIndex) + 4, 31, out);
}

// Each pass rebuilds the whole string and, if it is too long, drops one character of the base. A
// 31-character name with n 0 makes 33, then 32, then 31 characters: its first 28, a "_" and the
// parentheses. Working from a copy of the name lets `out` be the same buffer.
void MakeTrashedName(ConstStringPtr name, StringPtr out, int32_t n)
{
    uint8_t base[256];
    std::memcpy(base, name, size_t(name[0]) + 1);
    const std::string suffix = n == 0 ? std::string() : "_" + std::to_string(n);
    for (;;) {
        out[0] = 0;
        AppendText(out, "(");
        Append(out, base);
        AppendText(out, suffix + ")");
        // An empty base also ends the loop, as nothing is left to shorten.
        if (out[0] < 32 || base[0] == 0)
            return;
        base[0] = uint8_t(base[0] - 1);
        if (base[0] > 0)
            base[base[0]] = '_';
    }
}

void MakeSuffixedName(ConstStringPtr base, StringPtr out, int32_t n)
{
    const std::string suffix = "_" + std::to_string(n);
    // For n 12 the suffix takes 3 characters, so at most 28 of the base are kept.
    const int kept = std::max(0, std::min<int>(base[0], 31 - int(suffix.size())));
    out[0] = uint8_t(kept);
    std::memcpy(out + 1, base + 1, size_t(kept));
    AppendText(out, suffix);
}

void KindLabel(int16_t kind, StringPtr out, bool singular) { ListLabel(kKindLabelList, kind, out, singular); }

// An entry "Table(s)" gives "Table" in the singular and "Tables" in the plural. Text after the
// closing parenthesis is kept in both.
void ListLabel(int16_t list, int16_t item, StringPtr out, bool singular)
{
    uint8_t entry[256] = { 0 };
    GetIndexedString(entry, list, item);
    if (DoubleByteTextMode()) {
        std::memcpy(out, entry, size_t(entry[0]) + 1);
        return;
    }
    out[0] = 0;
    bool inRun = false;
    for (int i = 1; i <= entry[0]; ++i) {
        const uint8_t c = entry[i];
        if (c == '(') {
            inRun = true;
            continue;
        }
        if (c == ')') {
            inRun = false;
            continue;
        }
        if (singular && inRun)
            continue;
        out[++out[0]] = c;
    }
}

int16_t AskYesForAll(ConstStringPtr message)
{
    DialogVariables vars { { "mess0", std::string(reinterpret_cast<const char*>(message + 1), message[0]) } };
    const FormDialogAnswer answer = RunFormDialog("DaccordTous", vars);
    // A dialog not accepted counts as cancel whatever button it reports, and so does an accepted
    // one with an unlisted button.
    if (!answer.accepted)
        return 3;
    if (answer.button == "bOK")
        return 1;
    if (answer.button == "bNoForAll")
        return 2;
    if (answer.button == "bYesForAll")
        return 4;
    return 3;
}

void FormatCaretMessage(StringPtr out, ConstStringPtr templ, ConstStringPtr a, ConstStringPtr b, ConstStringPtr c)
{
    ConstStringPtr args[3] = { a, b, c };
    int next = 0;
    out[0] = 0;
    for (int i = 1; i <= templ[0]; ++i) {
        const uint8_t ch = templ[i];
        // A caret without an argument stays in the text. A null argument is not stepped over, so
        // it also holds back those after it: "^ in ^" with only `a` = "X" gives "X in ^".
        if (ch == '^' && TbTextByteKind(templ + 1, i - 1) == 0 && next < 3 && args[next]) {
            Append(out, args[next++]);
            continue;
        }
        if (out[0] < 255)
            out[++out[0]] = ch;
    }
}

void ResolveListReference(StringPtr text)
{
    // The shortest reference has four characters, such as ":1,2". Text that fails this or a later
    // test is left unchanged.
    if (text[0] < 4 || text[1] != ':')
        return;
    const std::string s(reinterpret_cast<const char*>(text + 2), size_t(text[0] - 1));
    const size_t comma = s.find(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 >= s.size())
        return;
    // ":437,33" gives list "437" and item "33".
    const std::string list = s.substr(0, comma), item = s.substr(comma + 1);
    if (list.find_first_not_of("0123456789") != std::string::npos
        || item.find_first_not_of("0123456789") != std::string::npos || list.size() > 5 || item.size() > 5)
        return;
    TbStringListGetItem(text, int16_t(std::stoi(list)), int16_t(std::stoi(item)));
}

// "[A]B" splits into "[A]" and "B"; without a bracket everything goes to `head` and `tail` is
// empty. `head` must not be the buffer of `text`, whose length is read again after `head` is
// written.
void SplitAfterBracket(ConstStringPtr text, StringPtr head, StringPtr tail)
{
    int split = text[0];
    for (int i = 1; i <= text[0]; ++i)
        if (text[i] == ']') {
            split = i;
            break;
        }
    head[0] = uint8_t(split);
    std::memcpy(head + 1, text + 1, size_t(split));
    tail[0] = uint8_t(text[0] - split);
    std::memcpy(tail + 1, text + 1 + split, tail[0]);
}

int16_t CompareItemsByName(Object7Q* a, Object7Q* b)
{
    static const uint8_t kEmpty[1] = { 0 };
    const uint8_t* na = a->GetStoredName();
    const uint8_t* nb = b->GetStoredName();
    // An item without a stored name compares as an empty one, so two such items are equal.
    const int16_t r = CompareObjectNames(na ? na : kEmpty, nb ? nb : kEmpty);
    return r == 1 ? int16_t(1) : r == 2 ? int16_t(-1) : int16_t(0);
}

bool ClosingForTrash() { return gClosingForTrash; }

void CloseDesignWindowOf(int32_t number)
{
    if (number <= 0 || number > INT16_MAX)
        return;
    // The earlier value is put back rather than false, so a nested call does not lower the flag
    // for the outer one.
    const bool before = gClosingForTrash;
    gClosingForTrash = true;
    // A method editor closes through its own close command (it saves, asks nothing).
    if (MethodEditor* editor = FindMethodEditor(int16_t(number)))
        editor->RunCommand(kMethodCloseCommand);
    gClosingForTrash = before;
    // What is still registered for the object (a list window) goes from the registry.
    constexpr uint32_t kObjectWindows = (1u << kMethodEditorRecordKind) | (1u << 3);
    // The search starts afresh after each removal, since the position found earlier may no longer
    // fit the changed registry. Positions count from 1, hence the `- 1` below.
    for (int16_t at = FindDesignWindow(int16_t(number), kObjectWindows); at > 0;
         at = FindDesignWindow(int16_t(number), kObjectWindows)) {
        const std::vector<Handle>& records = DesignWindowRecords();
        // A failed removal must end the loop, or the same record could be found again forever.
        if (size_t(at) > records.size() || !UnregisterDesignWindow(records[size_t(at) - 1]))
            break;
    }
}

std::vector<int16_t> FormObjectMethodNumbers(Handle form)
{
    std::vector<int16_t> methods;
    MethodCodeServices& forms = gMethodCodeServices;
    const int32_t count = form ? forms.FormObjectCount(form) : 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* object = forms.FormObjectAt(form, i);
        if (!object)
            continue;
        // The method number lies at a different offset in each of the two kinds, so the kind must
        // be tested before it is read.
        int32_t at = 0;
        if (object[formrec::kKindOffset] == formrec::kKindField)
            at = formrec::kFieldMethodOffset;
        else if (object[formrec::kKindOffset] == formrec::kKindActive)
            at = formrec::kActiveMethodOffset;
        else
            continue;
        int16_t method = 0;
        std::memcpy(&method, object + at, 2);
        // Zero or less counts as no method. A number used by several objects is listed once for
        // each.
        if (method > 0)
            methods.push_back(method);
    }
    return methods;
}

void CloseFormObjectMethods(Handle form)
{
    // The numbers are all gathered before the first editor closes, so no pointer into the form is
    // in use while the close commands run.
    for (int16_t method : FormObjectMethodNumbers(form))
        CloseDesignWindowOf(method);
}
