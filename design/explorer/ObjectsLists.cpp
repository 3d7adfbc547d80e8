#include "design/explorer/ObjectsLists.h"

#include "design/explorer/DesignServices.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/runtime/FormRef.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "language/code/CodeWords.h"
#include "language/code/FieldReferences.h"
#include "language/code/FormulaEditor.h"
#include "language/runtime/Interpreter.h"
#include "language/services/InterpreterServices.h"
#include "language/services/ListServices.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr int32_t kTableIcon = 600;
constexpr int32_t kFieldIconBase = 1150;
constexpr int32_t kFormIcon = 601, kFormIconUnreadable = 624;
constexpr int32_t kTableIcon2 = 621, kTableIcon2Unreadable = 627;
constexpr int32_t kChoiceListIcon = 924, kMenuBarIcon = 923, kPictureIcon = 925;
constexpr int32_t kPluginIcon = 664, kThemeIcon = 608, kCommandIcon = 604;
constexpr int32_t kMethodRecordSize = 44;
constexpr int32_t kMethodNumberAt = 32, kMethodAttributesAt = 34;
constexpr uint16_t kMethodLeftOut = 0x0010;
constexpr int32_t kFormOptionsAt = 209;
constexpr int16_t kMenuBarNameList = 71;
constexpr int16_t kThemeNameList = 4;
constexpr int16_t kFormMarkList = 19;
constexpr int16_t kSharedPluginNumbersFrom = 15000;
constexpr int32_t kPictureEntrySize = 34;

struct Pending {
    std::string text;
    HierItemFields fields;
    bool mark = false;
    int16_t markChar = 0;
    std::vector<Pending> subs;
    bool hasSubs = false;
    void** index = nullptr; // receives the first sub-item
};

std::string Str(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

int16_t Word(const uint8_t* p)
{
    int16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

bool TextBefore(const Pending& a, const Pending& b)
{
    return CompareTextIntl(reinterpret_cast<const uint8_t*>(a.text.data()), int32_t(a.text.size()),
                           reinterpret_cast<const uint8_t*>(b.text.data()), int32_t(b.text.size()),
                           kCompareOrder) == 2;
}

bool Available(ResType type, int16_t id)
{
    ModuleMgr* m = TheModuleMgr();
    return m == nullptr || m->IsObjectAvailable(type, id);
}
bool Readable(ResType type, int16_t id)
{
    ModuleMgr* m = TheModuleMgr();
    return m == nullptr || m->IsObjectReadable(type, id);
}
bool Editable(ResType type, int16_t id)
{
    ModuleMgr* m = TheModuleMgr();
    return m == nullptr || m->IsObjectEditable(type, id);
}

// Appends the items (each numbered by the list's counter); false when memory ran out
// (the list stays shorter).
bool AppendAll(void* list, void* parent, std::vector<Pending>& items, int32_t& counter)
{
    for (Pending& p : items) {
        uint8_t text[256];
        text[0] = uint8_t(std::min<size_t>(p.text.size(), 255));
        std::memcpy(text + 1, p.text.data(), text[0]);
        p.fields.number = int16_t(++counter);
        p.fields.editable = p.mark ? 1 : 0;
        void* item = gHierListServices.AppendItem(list, parent, text, p.fields);
        if (item == nullptr)
            return false;
        if (p.markChar != 0)
            gHierListServices.SetItemMark(item, p.markChar);
        if (!AppendAll(list, item, p.subs, counter))
            return false;
        if (p.index != nullptr)
            *p.index = gHierListServices.SubItems(item);
    }
    return true;
}

int16_t TableCount() { return int16_t(std::min<size_t>(TableEntries().size(), 32767)); }

std::string TableName(int16_t table)
{
    uint8_t name[256] = {};
    gInterpreterServices.TableName(table, name);
    return Str(name);
}

std::vector<Pending> FieldTree(Handle definition, bool readable, int depth)
{
    std::vector<Pending> fields;
    if (definition == nullptr || depth > 16)
        return fields;
    for (int16_t f = 1; f <= FieldArrayCount(definition); ++f) {
        const uint8_t* d = FieldDescriptorAt(definition, f);
        if (d == nullptr)
            continue;
        Pending p;
        p.text = std::string(reinterpret_cast<const char*>(d + kFdName + 1), std::min<uint8_t>(d[kFdName], 31));
        p.fields.iconId = kFieldIconBase + d[kFdType];
        p.fields.ref = f;
        p.fields.data = reinterpret_cast<intptr_t>(definition);
        p.mark = readable;
        if (d[kFdType] == kFieldSubtable) {
            Handle subtable = FieldArraySubtable(definition, f);
            p.fields.ref = 0;
            p.fields.data = reinterpret_cast<intptr_t>(subtable);
            p.subs = FieldTree(subtable, readable, depth + 1);
        }
        fields.push_back(std::move(p));
    }
    return fields;
}

std::vector<Pending> FormsOf(int16_t table, Handle definition)
{
    std::vector<Pending> forms;
    Handle list = TheFormResourceServices().TableFormList(table);
    if (!list || !*list || TbHandleGetSize(list) < kTableFormListHead)
        return forms;
    const int32_t size = TbHandleGetSize(list);
    const int32_t count = std::min<int32_t>(std::max<int16_t>(0, Word(reinterpret_cast<const uint8_t*>(*list))),
                                            (size - kTableFormListHead) / kTableFormListEntrySize);
    int32_t input = 0, output = 0;
    if (table > 0)
        TableFormIds(table, &input, &output);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = reinterpret_cast<const uint8_t*>(*list) + kTableFormListHead + i * kTableFormListEntrySize;
        const int16_t id = Word(e + 32);
        if (!Available("FO7Q"_os, id) || (e[kFormOptionsAt] & 1))
            continue;
        Pending p;
        p.text = std::string(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 31));
        p.fields.ref = id;
        p.fields.data = reinterpret_cast<intptr_t>(definition);
        p.fields.iconId = Readable("FO7Q"_os, id) ? kFormIcon : kFormIconUnreadable;
        p.mark = Editable("FO7Q"_os, id);
        // The input and the output form are marked by the first character of their text.
        const int16_t markItem = id == input && id == output ? 17 : id == input ? 2 : id == output ? 1 : 0;
        if (markItem != 0) {
            Str255 mark = { 0 };
            GetIndexedString(mark, kFormMarkList, markItem);
            p.markChar = mark[0] > 0 ? mark[1] : 0;
        }
        forms.push_back(std::move(p));
    }
    return forms;
}

bool TableUsable(int16_t table) { return TheDesignServices().IsDesignObjectUsable(1, table); }

void ForEachIndexedItem(Handle h, const std::function<void(int16_t, const std::string&)>& f)
{
    const int32_t size = h && *h ? TbHandleGetSize(h) : 0;
    if (size < 2)
        return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    uint16_t count = 0;
    std::memcpy(&count, p, 2);
    int32_t at = 2;
    for (int32_t item = 1; item <= int32_t(count) && at < size; ++item) {
        const uint8_t length = p[at];
        if (at + 1 + length > size)
            return;
        f(int16_t(item), std::string(reinterpret_cast<const char*>(p + at + 1), length));
        at += 1 + length;
    }
}

} // namespace

int32_t ObjectListKindCode(ObjectList list)
{
    static constexpr int32_t kCodes[kObjectListCount] = { 1, 2, 3, 7, 9, 4, 5, 6, 8, 0, 0, 0, 0 };
    return kCodes[size_t(list)];
}

int32_t MethodListIcon(uint16_t attributes, bool readable)
{
    const bool b0 = attributes & 1, b1 = attributes & 2, b2 = attributes & 4, b3 = attributes & 8;
    if (b1)
        return b2 ? (readable ? 613 : 616) : (readable ? 611 : 614);
    if (b3)
        return b0 ? (readable ? 618 : 619) : (readable ? 602 : 625);
    return readable ? 612 : 615;
}

std::string PluginCommandText(const std::string& command) { return command.substr(0, command.find(':')); }

int32_t PluginCommandIcon(const std::string& command)
{
    const size_t first = command.find(':');
    const size_t second = first == std::string::npos ? first : command.find(':', first + 1);
    if (second == std::string::npos || second + 1 >= command.size())
        return 159;
    switch (std::tolower(static_cast<unsigned char>(command[second + 1]))) {
    case 'r': return 151;
    case 's': return 150;
    case 't': return 152;
    default: return 159;
    }
}

VObjectsLists::~VObjectsLists() { ReleaseAll(); }

void* VObjectsLists::Acquire(ObjectList list)
{
    Cached& c = Slot(list);
    if (c.uses == 0) {
        c.list = gHierListServices.NewList(255);
        if (c.list == nullptr)
            return nullptr;
        Build(list);
    }
    ++c.uses;
    return c.list;
}

void VObjectsLists::Release(ObjectList list)
{
    Cached& c = Slot(list);
    if (c.uses <= 0)
        return;
    if (--c.uses == 0) {
        ClearIndex(list);
        gHierListServices.DisposeList(c.list);
        c = Cached {};
    }
}

void* VObjectsLists::AcquireTableFields(int16_t table)
{
    if (Acquire(ObjectList::TableFields) == nullptr)
        return nullptr;
    return table >= 1 && table <= kObjectIndexSize ? fTableFields[size_t(table)] : nullptr;
}

void* VObjectsLists::AcquireGroupMembers(int16_t group)
{
    if (Acquire(ObjectList::Groups) == nullptr)
        return nullptr;
    return group >= 1 && group <= kObjectIndexSize ? fGroupMembers[size_t(group)] : nullptr;
}

void VObjectsLists::Rebuild(ObjectList list)
{
    Cached& c = Slot(list);
    if (c.uses <= 0 || c.list == nullptr)
        return;
    ClearIndex(list);
    gHierListServices.ClearList(c.list);
    Build(list);
    gHierListServices.Refresh(c.list);
}

void VObjectsLists::TableChanged(int16_t, int16_t)
{
    for (ObjectList l : { ObjectList::TableFields, ObjectList::TableForms, ObjectList::TableForms2, ObjectList::Groups })
        Rebuild(l);
}

void VObjectsLists::FormChanged(int16_t)
{
    for (ObjectList l : { ObjectList::TableForms, ObjectList::TableForms2, ObjectList::Groups })
        Rebuild(l);
}

void VObjectsLists::MethodChanged(int32_t)
{
    Rebuild(ObjectList::Methods);
    Rebuild(ObjectList::Groups);
    BuildMethodIndexes();
}

void VObjectsLists::ReleaseAll()
{
    for (int16_t i = 0; i < kObjectListCount; ++i) {
        Cached& c = fLists[size_t(i)];
        if (c.list != nullptr)
            gHierListServices.DisposeList(c.list);
        c = Cached {};
        ClearIndex(ObjectList(i));
    }
}

void VObjectsLists::ClearIndex(ObjectList list)
{
    if (list == ObjectList::TableFields)
        fTableFields.fill(nullptr);
    if (list == ObjectList::Groups)
        fGroupMembers.fill(nullptr);
}

void VObjectsLists::Build(ObjectList which)
{
    Cached& c = Slot(which);
    c.counter = 0;
    std::vector<Pending> items;
    bool sorted = true;
    switch (which) {
    case ObjectList::TableFields:
        for (int16_t t = 1; t <= TableCount(); ++t) {
            Handle definition = TableEntryOf(t)->fieldArray;
            if (!TableUsable(t) || definition == nullptr)
                continue;
            Pending p;
            p.text = TableName(t);
            p.fields.iconId = kTableIcon;
            p.fields.data = reinterpret_cast<intptr_t>(definition);
            p.mark = Readable("FI7Q"_os, t);
            p.subs = FieldTree(definition, p.mark, 0);
            // A table past the index array gets no cached sublist.
            if (t <= kObjectIndexSize)
                p.index = &fTableFields[size_t(t)];
            items.push_back(std::move(p));
        }
        break;
    case ObjectList::TableForms:
    case ObjectList::TableForms2:
        for (int16_t t = 1; t <= TableCount(); ++t) {
            Handle definition = TableEntryOf(t)->fieldArray;
            if (!TableUsable(t) || definition == nullptr)
                continue;
            Pending p;
            p.text = TableName(t);
            const bool readable = Readable("FI7Q"_os, t);
            p.fields.iconId = which == ObjectList::TableForms ? kTableIcon
                                                              : (readable ? kTableIcon2 : kTableIcon2Unreadable);
            p.fields.data = reinterpret_cast<intptr_t>(definition);
            p.subs = FormsOf(t, definition);
            std::stable_sort(p.subs.begin(), p.subs.end(), TextBefore);
            items.push_back(std::move(p));
        }
        break;
    case ObjectList::Methods: {
        int32_t count = 0;
        Handle records = gInterpreterServices.MethodRecords ? gInterpreterServices.MethodRecords(&count) : nullptr;
        if (records && *records)
            count = std::min(count, TbHandleGetSize(records) / kMethodRecordSize);
        else
            count = 0;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* r = reinterpret_cast<const uint8_t*>(*records) + i * kMethodRecordSize;
            const int16_t number = Word(r + kMethodNumberAt);
            uint16_t attributes = 0;
            std::memcpy(&attributes, r + kMethodAttributesAt, 2);
            if ((attributes & kMethodLeftOut) || !Available("CC7Q"_os, number))
                continue;
            Pending p;
            p.text = std::string(reinterpret_cast<const char*>(r + 1), std::min<uint8_t>(r[0], 31));
            p.fields.ref = number;
            p.fields.iconId = MethodListIcon(attributes, Readable("CC7Q"_os, number));
            items.push_back(std::move(p));
        }
        break;
    }
    case ObjectList::ChoiceLists:
        for (int16_t i = 1; i <= ChoiceListCount(); ++i) {
            uint8_t name[256] = {};
            ChoiceListName(i, name, true);
            const int16_t number = ChoiceListIdByName(name);
            if (number < 0 || !Available("LIST"_os, number))
                continue;
            Pending p;
            p.text = Str(name);
            p.fields.ref = number;
            p.fields.iconId = kChoiceListIcon;
            p.mark = true;
            items.push_back(std::move(p));
        }
        break;
    case ObjectList::MenuBars:
        for (int16_t bar = 1; bar <= StructureMenuBarCount(); ++bar) {
            const int16_t resource = StructureMenuBarResource(bar);
            if (resource < 0 || !Available("BA7Q"_os, resource) || PseudoGetResource("BA7Q"_os, resource, true) == nullptr)
                continue;
            uint8_t name[256] = {};
            PseudoGetResName("BA7Q"_os, resource, name);
            if (name[0] == 0) {
                // An unnamed bar is named after its number, and keeps that name.
                Str255 prefix = { 0 };
                GetIndexedString(prefix, kMenuBarNameList, 1);
                const std::string text = Str(prefix) + std::to_string(bar);
                name[0] = uint8_t(std::min<size_t>(text.size(), 31));
                std::memcpy(name + 1, text.data(), name[0]);
                PseudoSetResName("BA7Q"_os, resource, name);
            }
            Pending p;
            p.text = Str(name);
            p.fields.ref = bar;
            p.fields.data = bar;
            p.fields.iconId = kMenuBarIcon;
            p.mark = Editable("BA7Q"_os, resource);
            items.push_back(std::move(p));
        }
        break;
    case ObjectList::Pictures: {
        Handle index = PseudoGetResource("PIC#"_os, 128, true);
        const int32_t size = index && *index ? TbHandleGetSize(index) : 0;
        if (size >= 2) {
            const uint8_t* b = reinterpret_cast<const uint8_t*>(*index);
            const int32_t count = std::min<int32_t>(std::max<int16_t>(0, Word(b)), (size - 2) / kPictureEntrySize);
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* e = b + 2 + i * kPictureEntrySize;
                Pending p;
                p.text = std::string(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 31));
                p.fields.ref = i;
                p.fields.data = Word(e + 32);
                p.fields.iconId = kPictureIcon;
                p.mark = true;
                items.push_back(std::move(p));
            }
        }
        break;
    }
    case ObjectList::Plugins: {
        std::set<int16_t> met;
        const int16_t resources = TbResourceCount("7QK#"_os);
        int32_t position = 0;
        for (int16_t index = 1; index <= resources; ++index) {
            Handle h = TbResourceGetIndexed("7QK#"_os, index);
            if (!h)
                continue;
            int16_t id = 0;
            ResType type = 0;
            uint8_t name[256] = {};
            TbResourceGetInfo(h, &id, &type, name);
            if (id < kSharedPluginNumbersFrom && !met.insert(id).second)
                continue;
            Pending p;
            p.text = Str(name);
            p.fields.iconId = kPluginIcon;
            p.fields.data = ++position;
            ForEachIndexedItem(h, [&](int16_t item, const std::string& command) {
                Pending c;
                c.text = PluginCommandText(command);
                c.fields.ref = item;
                c.fields.data = position;
                c.fields.iconId = PluginCommandIcon(command);
                p.subs.push_back(std::move(c));
            });
            items.push_back(std::move(p));
        }
        break;
    }
    case ObjectList::CommandThemes:
    case ObjectList::Commands: {
        std::vector<Pending> commands;
        for (const CommandTheme& theme : CommandThemes()) {
            Pending t;
            Str255 name = { 0 };
            GetIndexedString(name, kThemeNameList, theme.nameItem);
            t.text = Str(name);
            t.fields.ref = -theme.nameItem;
            t.fields.iconId = kThemeIcon;
            for (int16_t command : theme.commands) {
                uint8_t text[256] = {};
                CommandName(command, text);
                Pending c;
                c.text = Str(text);
                c.fields.ref = command;
                c.fields.iconId = kCommandIcon;
                t.subs.push_back(c);
                commands.push_back(std::move(c));
            }
            items.push_back(std::move(t));
        }
        if (which == ObjectList::Commands)
            items = std::move(commands);
        break;
    }
    case ObjectList::Groups:
        // The group manager sets its items itself.
        TheDesignServices().FillGroupList(c.list);
        return;
    case ObjectList::Macros:
        TheDesignServices().FillMacroList(c.list);
        return;
    case ObjectList::Constants:
        // The constant groups are not kept by this program yet: an empty list.
        sorted = false;
        break;
    }
    if (sorted)
        std::stable_sort(items.begin(), items.end(), TextBefore);
    // A failed allocation leaves the list shorter; nothing is reported.
    AppendAll(c.list, nullptr, items, c.counter);
}

VObjectsLists& TheObjectsLists()
{
    static std::unique_ptr<VObjectsLists> lists;
    if (!lists)
        lists = std::make_unique<VObjectsLists>();
    return *lists;
}

void ResetObjectsLists() { TheObjectsLists().ReleaseAll(); }
