/*
 * Fills, arranges and draws the element lists below the method pane. A ME_ListLayout is read from
 * the structure's resources, changed by adding, removing or evening out lists so that the widths
 * still add up to about 100 percent, turned into pixels by LayoutLists and written back by
 * SaveListLayout. A list frame's Fill takes its entries by kind from MethodListEntries, and its
 * Draw sets the line height that hit tests and scrolling then divide by. The frames leave the
 * layout and the method text alone: a chosen kind, an inserted or dropped entry and a splitter
 * move go out through callbacks, which may be unset.
 */
#include "design/methodeditor/MethodLists.h"

#include "design/methodeditor/ListLineDrag.h"

#include "design/methodeditor/MethodMacros.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/core/VString.h"
#include "framework/graphics/VPainter.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VClic.h"
#include "framework/core/VFramework.h"
#include "framework/windows/VCursor.h"
#include "framework/windows/VTracking.h"
#include "host/InputState.h"
#include "language/code/CodeWords.h"
#include "language/code/FieldLists.h"
#include "language/code/StructureHelpers.h"
#include "language/runtime/NamedConstants.h"
#include "language/services/InterpreterServices.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>

namespace {

// One resource id per part of the layout: 2 the version, 3 the height, 4 the kinds, 5 the
// parameters, 6 the widths, 7 whether the lists are shown.
constexpr ResType kLayoutType = MakeOSType('L', 'P', 'M', 'E');
constexpr ResType kConstantsType = MakeOSType('7', 'Q', 'K', '#');
// Bytes per method record; the name is a length-prefixed string at offset 0 and the flags are the
// two bytes at offset 34.
constexpr int32_t kMethodRecordSize = 44;

// One byte gives one UTF-16 unit, the upper half through the Mac Roman table. The loop variable
// has to be unsigned, or bytes from 0x80 up could turn negative and index before the table.
std::u16string Wide(const std::string& bytes)
{
    std::u16string out;
    for (unsigned char c : bytes)
        out += c < 0x80 ? char16_t(c) : kMacRomanHighToUnicode[c - 0x80];
    return out;
}

std::u16string Wide(const uint8_t* p) { return Wide(std::string(reinterpret_cast<const char*>(p + 1), p[0])); }

// Kinds a new list never takes (they need a choice or have no content).
bool SkippedForNewList(int32_t kind, bool haveTableName)
{
    switch (kind) {
    case 2: case 7: case 8: case 12: case 17: case 18: case 20: return true;
    // Kind 3 shows the fields of the table named by the caller, so without a name it would stay
    // empty.
    case 3: return !haveTableName;
    default: return false;
    }
}

// The count is the big-endian 16-bit number that opens the resource: bytes 1 and 4 give 260. A
// missing, unloaded or too short resource counts as 0, so callers' loops simply do not run.
int16_t StringListCount(ResType type, int16_t id)
{
    Handle h = TbResourceGet(type, id);
    if (!h || !*h || TbHandleGetSize(h) < 2)
        return 0;
    const auto* d = reinterpret_cast<const uint8_t*>(*h);
    return int16_t(d[0] << 8 | d[1]);
}

// The list shows the bare field name, but inserting gives it with its table, as in [Table]Field.
// Fields without a name are left out, and a table without an entry adds nothing.
void AddTableFields(std::vector<ME_ListEntry>& out, int16_t table, int16_t depth)
{
    const std::u16string bracketed = u"[" + Wide(TableDisplayTitle(table)) + u"]";
    const TableEntry* entry = TableEntryOf(table);
    Handle definition = entry ? entry->fieldArray : nullptr;
    for (int16_t f = 1; definition && f <= FieldArrayCount(definition); ++f) {
        const std::u16string name = Wide(FieldName(table, f));
        if (!name.empty())
            out.push_back({ name, bracketed + name, depth });
    }
}

// One byte of the structure's layout resources.
uint8_t LayoutByte(int16_t id, uint8_t missing)
{
    uint8_t value = missing;
    return ReadResourceData(kLayoutType, id, &value, 1, true) == noErr ? value : missing;
}

void WriteLayoutByte(int16_t id, uint8_t value) { WriteResourceData(kLayoutType, id, &value, 1, true); }

// The cap keeps the 16-bit result from turning negative.
int16_t TableCount() { return int16_t(std::min<size_t>(TableEntries().size(), 32767)); }

} // namespace

// Four lists of equal width: tables with their fields (1), tables alone (4), methods (5) and
// commands (11).
ME_ListLayout DefaultListLayout()
{
    ME_ListLayout l;
    l.count = 4;
    l.kinds = { 1, 4, 5, 11, 0, 0, 0, 0 };
    l.widths = { 25, 25, 25, 25, 0, 0, 0, 0 };
    return l;
}

// Two layouts are kept apart: l stays the plain default and is what the early returns give back,
// while stored collects what was read. Damaged data therefore yields a whole default and not a
// mixture.
ME_ListLayout ReadListLayout(bool haveTableName)
{
    ME_ListLayout l = DefaultListLayout();
    const uint8_t version = LayoutByte(2, 0);
    // Version 0 means no layout was saved, yet byte 7 may still exist because StoreListsShown
    // writes it by itself; it is then respected. With another foreign version the lists are shown.
    if (version != kListLayoutVersion) {
        l.shown = version == 0 ? LayoutByte(7, 1) != 0 : true;
        return l;
    }
    ME_ListLayout stored = l;
    int32_t height = 0;
    uint8_t kinds[kMaxMethodLists] = {};
    int32_t params[kMaxMethodLists] = {};
    float widths[kMaxMethodLists] = {};
    // A negative height becomes 0, which LayoutLists replaces by a third of the window.
    if (ReadResourceData(kLayoutType, 3, &height, 4, true) == noErr)
        stored.height = std::max(0, height);
    if (ReadResourceData(kLayoutType, 4, kinds, sizeof kinds, true) != noErr)
        return l;
    ReadResourceData(kLayoutType, 5, params, sizeof params, true);
    const bool haveWidths = ReadResourceData(kLayoutType, 6, widths, sizeof widths, true) == noErr;
    stored.shown = LayoutByte(7, 1) != 0;
    stored.count = 0;
    // The first 0 or out-of-range kind ends the lists, whatever follows: kinds 4, 5, 0, 11 give
    // two lists.
    while (stored.count < kMaxMethodLists && kinds[stored.count] != 0 && kinds[stored.count] < kListKindAdd)
        ++stored.count;
    if (stored.count == 0)
        return l;
    float sum = 0;
    for (int32_t i = 0; i < kMaxMethodLists; ++i) {
        const bool in = i < stored.count;
        uint8_t k = in ? kinds[i] : 0;
        // A table's list shows every table again (its number may name another table by
        // now); a plug-in's, whose name is not kept, all plug-ins.
        if (k == 2)
            k = 1;
        if (k == 3 && !haveTableName)
            k = 1;
        if (k == 19)
            k = 18;
        stored.kinds[size_t(i)] = k;
        stored.params[size_t(i)] = in ? params[i] : 0;
        // The comparisons also turn away a NaN, which would otherwise spoil the sum.
        const float w = in && haveWidths && widths[i] > 0 && widths[i] <= 100 ? widths[i] : 0;
        stored.widths[size_t(i)] = w;
        // Float shares rarely add up to exactly 100, hence the tolerance of 1 in the test below.
        // Of four lists at 25, one rejected width leaves 75, and all four are made equal.
        sum += w;
    }
    // Damaged widths: equal ones.
    if (sum < 99 || sum > 101)
        EqualListWidths(stored);
    return stored;
}

void SaveListLayout(const ME_ListLayout& l)
{
    // Slots past the count are written as zeros, and the zero kind is what ends the lists when
    // they are read again.
    uint8_t kinds[kMaxMethodLists] = {};
    int32_t params[kMaxMethodLists] = {};
    float widths[kMaxMethodLists] = {};
    for (int32_t i = 0; i < l.count && i < kMaxMethodLists; ++i) {
        kinds[i] = l.kinds[size_t(i)];
        params[i] = l.params[size_t(i)];
        widths[i] = l.widths[size_t(i)];
    }
    const int32_t height = l.height;
    WriteResourceData(kLayoutType, 3, &height, 4, true);
    WriteResourceData(kLayoutType, 4, kinds, sizeof kinds, true);
    WriteResourceData(kLayoutType, 5, params, sizeof params, true);
    WriteResourceData(kLayoutType, 6, widths, sizeof widths, true);
    StoreListsShown(l.shown);
    // The version last: a layout half written is not taken for a whole one.
    WriteLayoutByte(2, kListLayoutVersion);
}

void StoreListsShown(bool shown) { WriteLayoutByte(7, shown ? 1 : 0); }

bool AddList(ME_ListLayout& l, bool haveTableName)
{
    if (l.count >= kMaxMethodLists)
        return false;
    const int32_t n = l.count;
    float sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        float& w = l.widths[size_t(i)];
        // The lists present each give up one part in n + 1 and keep their proportions: 50, 25, 25
        // become 37.5, 18.75, 18.75, and the new list gets the remaining 25.
        w -= w / float(n + 1);
        sum += w;
    }
    // Looks for the lowest kind not in use. After each step the scan starts over, since a list
    // already passed may have the new candidate. For kinds 1, 4, 5, 11 without a table name: 1 is
    // taken, 2 and 3 are skipped, 4 and 5 are taken, so 6 is chosen.
    int32_t candidate = 1;
    for (int32_t i = 0; i < n && candidate < kListKindAdd;) {
        if (l.kinds[size_t(i)] == candidate) {
            do
                ++candidate;
            while (candidate < kListKindAdd && SkippedForNewList(candidate, haveTableName));
            i = 0;
            continue;
        }
        ++i;
    }
    l.kinds[size_t(n)] = uint8_t(candidate < kListKindAdd ? candidate : 0);
    l.params[size_t(n)] = 0;
    l.widths[size_t(n)] = 100 - sum;
    l.count = n + 1;
    return true;
}

// The last remaining list cannot be removed. The others move up to close the gap and share the
// freed width equally: 40, 30, 30 without the first become 50 and 50.
bool RemoveList(ME_ListLayout& l, int32_t index)
{
    if (l.count <= 1 || index < 0 || index >= l.count)
        return false;
    const float freed = l.widths[size_t(index)];
    for (int32_t i = index; i + 1 < l.count; ++i) {
        l.kinds[size_t(i)] = l.kinds[size_t(i + 1)];
        l.params[size_t(i)] = l.params[size_t(i + 1)];
        l.widths[size_t(i)] = l.widths[size_t(i + 1)];
    }
    --l.count;
    l.kinds[size_t(l.count)] = 0;
    l.params[size_t(l.count)] = 0;
    l.widths[size_t(l.count)] = 0;
    for (int32_t i = 0; i < l.count; ++i)
        l.widths[size_t(i)] += freed / float(l.count);
    return true;
}

void EqualListWidths(ME_ListLayout& l)
{
    for (int32_t i = 0; i < kMaxMethodLists; ++i)
        l.widths[size_t(i)] = i < l.count ? 100.0f / float(l.count) : 0;
}

// The inverse of LayoutLists: there a window of 600 with lists of 198 puts the splitter's bottom
// at 361, and here 600 - 361 - 41 gives 198 again. The lower bound keeps the lists from being
// dragged away.
int32_t DraggedListHeight(int32_t windowHeight, int32_t splitterBottom)
{
    return std::max(kListSmallestHeight, windowHeight - splitterBottom - 41);
}

// Turns the layout into pixel edges for the editor, the splitter and the lists. The window height
// in the result may be larger than the one passed in, so the caller has to take it from there.
// Hidden lists leave the editor everything down to the bottom band.
ME_ListGeometry LayoutLists(ME_ListLayout& l, int32_t width, int32_t height, int32_t editorTop, bool shown,
                            bool afterDrag, int32_t bottomBand)
{
    ME_ListGeometry g;
    g.editorTop = editorTop;
    g.windowHeight = height;
    if (!shown) {
        g.editorBottom = height - bottomBand;
        return g;
    }
    // The height chosen here is stored in the layout, so a later call with another window height
    // keeps the same lists: 600 gives 198.
    if (l.height <= 0)
        l.height = height * 33 / 100;
    const int32_t d = height - l.height;
    // The editor keeps at least 50 pixels, and the splitter goes right below it. If that leaves
    // too little for the lists, the window grows, except after a drag: editorTop 40 and height 150
    // put the splitter's bottom at 95, past 85, so the height becomes 161.
    if (d - editorTop - 46 < 50) {
        g.editorBottom = editorTop + 50;
        g.splitterTop = g.editorBottom + 1;
        g.splitterBottom = g.editorBottom + 5;
        if (!afterDrag && g.splitterBottom > height - 65) {
            g.windowHeight = g.splitterBottom + 66;
            height = g.windowHeight;
        }
    } else {
        // With height 600 and lists of 198, d is 402: the editor ends at 356 and the splitter
        // covers 357 to 361.
        g.editorBottom = d - 46;
        g.splitterTop = d - 45;
        g.splitterBottom = d - 41;
    }
    g.listsTop = g.splitterBottom + 1;
    g.listsBottom = height - bottomBand;
    double running = 0;
    int32_t previous = 0;
    for (int32_t i = 0; i < l.count && i < kMaxMethodLists; ++i) {
        // Edges come from the running total and not from rounded widths, so rounding errors do not
        // add up. At width 400 with four lists of 25, the first spans 3 to 97 and the second
        // starts at 103. The last one ends at width - 3 whatever the sum.
        running += double(l.widths[size_t(i)]);
        const int32_t s = int32_t(running * width * 0.01);
        g.left[size_t(i)] = previous + 3;
        g.right[size_t(i)] = i == l.count - 1 ? width - 3 : s - 3;
        previous = s;
    }
    return g;
}

// A list of one table's fields is titled with that table. A table number out of range falls back
// to the title of the kind, and an unknown kind gives an empty title.
std::u16string MethodListTitle(int32_t kind, int32_t parameter)
{
    if (kind == 2 && parameter >= 1 && parameter <= TableCount())
        return Wide(TableDisplayTitle(int16_t(parameter)));
    uint8_t text[256] = {};
    if (kind >= 1 && kind <= kListKindCount)
        GetIndexedString(text, kListKindTitles, int16_t(kind));
    return Wide(text);
}

// Builds the entries of one kind; parameter matters to kind 2 and tableName to kind 3. An entry
// with an empty insert text is a heading, which can be selected but neither inserted nor dragged.
std::vector<ME_ListEntry> MethodListEntries(int32_t kind, int32_t parameter, const std::u16string& tableName)
{
    std::vector<ME_ListEntry> out;
    switch (kind) {
    case 1:
        for (int16_t t = 1; t <= TableCount(); ++t) {
            const std::u16string bracketed = u"[" + Wide(TableDisplayTitle(t)) + u"]";
            out.push_back({ bracketed, bracketed, 0 });
            AddTableFields(out, t, 1);
        }
        break;
    case 2:
        if (parameter >= 1 && parameter <= TableCount())
            AddTableFields(out, int16_t(parameter), 0);
        break;
    case 3:
        for (int16_t t = 1; t <= TableCount(); ++t)
            if (Wide(TableDisplayTitle(t)) == tableName) {
                AddTableFields(out, t, 0);
                break;
            }
        break;
    case 4:
        for (int16_t t = 1; t <= TableCount(); ++t) {
            const std::u16string bracketed = u"[" + Wide(TableDisplayTitle(t)) + u"]";
            out.push_back({ bracketed, bracketed, 0 });
        }
        break;
    case 5: {
        int32_t count = 0;
        if (Handle records = gInterpreterServices.MethodRecords(&count))
            for (int32_t i = 0; i < count; ++i) {
                const auto* r = reinterpret_cast<const uint8_t*>(*records) + kMethodRecordSize * i;
                uint16_t flags = 0;
                std::memcpy(&flags, r + 34, 2);
                // Records with flag bit 0 set are left out, as are those whose length byte is 0 or
                // above 31.
                if ((flags & 1) == 0 && r[0] > 0 && r[0] < 32)
                    out.push_back({ Wide(r), Wide(r), 0 });
            }
        // The order is by code unit, so Zoo comes before apple; equal names keep their record
        // order.
        std::stable_sort(out.begin(), out.end(),
                         [](const ME_ListEntry& a, const ME_ListEntry& b) { return a.shown < b.shown; });
        break;
    }
    case 9: {
        // A double click runs the macro: "Macro:" and its place among those shown.
        int32_t shown = 0;
        // Hidden macros do not advance the number: with the second of three hidden, the others
        // insert Macro:1 and Macro:2.
        for (const ME_Macro& m : TheMacros())
            if (!m.hidden)
                out.push_back({ m.name, u"Macro:" + Wide(std::to_string(++shown)), 0 });
        break;
    }
    case 10: {
        uint8_t text[256];
        for (int16_t item = 1; item <= 12; ++item) {
            KeywordText(KeywordKind(item), text);
            if (text[0])
                out.push_back({ Wide(text), Wide(text), 0 });
        }
        break;
    }
    case 11: {
        const int16_t list = CommandLanguageList();
        const int16_t count = StringListCount("STR#"_os, list);
        uint8_t text[256];
        for (int16_t item = 1; item <= count; ++item) {
            GetIndexedString(text, list, item);
            // Unused numbers are empty or start with an underscore.
            if (text[0] && text[1] != '_')
                out.push_back({ Wide(text), Wide(text), 0 });
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const ME_ListEntry& a, const ME_ListEntry& b) { return a.shown < b.shown; });
        break;
    }
    case 14: {
        const int16_t resources = TbResourceCount(kConstantsType);
        uint8_t name[256];
        for (int16_t index = 1; index <= resources; ++index) {
            Handle h = TbResourceGetIndexed(kConstantsType, index);
            if (!h)
                continue;
            int16_t id = 0;
            ResType type = 0;
            uint8_t resourceName[256] = {};
            TbResourceGetInfo(h, &id, &type, resourceName);
            // A named resource becomes a heading with its constants one level below; without a
            // name there is no heading and they stay at level 0.
            if (resourceName[0])
                out.push_back({ Wide(resourceName), std::u16string(), 0 });
            const int16_t items = StringListCount(kConstantsType, id);
            for (int16_t item = 1; item <= items; ++item)
                if (ConstantItemName(id, item, name) && name[0])
                    out.push_back({ Wide(name), Wide(name), int16_t(resourceName[0] ? 1 : 0) });
        }
        break;
    }
    default: break; // no content
    }
    return out;
}

// x and y are relative to the frame and are moved to screen coordinates here. The answer carries
// the menu's id in its high 16 bits and the item in its low 16 bits.
int32_t PopUpMethodMenu(VFrame& frame, TbMenu* menu, int32_t x, int32_t y)
{
    int32_t sx = 0, sy = 0;
    frame.GetScreenOrigin(&sx, &sy);
    // On a screen the pop-up is tracked there; a test's script answers it otherwise.
    return TbMenuPopUpTrack(menu, int16_t(sy + y), int16_t(sx + x), 1);
}

// ---- The list frame

ME_ElementList::ME_ElementList(VFrame* parent, int32_t index) : VFrame(parent), fIndex(index) { }

// The scroll position and the selection are indexes into the old entries, so both are reset with
// them.
void ME_ElementList::Fill(int32_t kind, int32_t parameter, const std::u16string& tableName)
{
    fKind = kind;
    fParameter = parameter;
    fEntries = MethodListEntries(kind, parameter, tableName);
    fTop = 0;
    fSelected = -1;
    Invalidate(kInvalDeferred);
}

// Index of the entry at a height in the frame, or -1 on the title and below the last entry. With
// fTop 10 and lines of 14 pixels, 30 pixels below the title area gives 10 + 2 = 12.
int32_t ME_ElementList::EntryAt(int32_t y) const
{
    const int32_t top = kListTitleHeight + 1;
    if (y < top)
        return -1;
    const int32_t i = fTop + (y - top) / fLineHeight;
    return i < int32_t(fEntries.size()) ? i : -1;
}

void ME_ElementList::Draw(VPainter& painter)
{
    const int32_t w = GetWidth(), h = GetHeight();
    painter.SetFillRGB(220, 220, 226);
    painter.PaintRect(0, 0, w, kListTitleHeight);
    painter.SetLineRGB(150, 150, 160);
    painter.FrameRect(0, 0, w, kListTitleHeight);
    VStr<255> text;
    std::u16string title = MethodListTitle(fKind, fParameter);
    title += u" \u25BE";
    text.FromUniChars(title.data(), 0, int32_t(std::min<size_t>(title.size(), 255)));
    painter.SetTextRGB(0, 0, 0);
    painter.DrawTextInBox(text, 0, 1, 4, 0, w - 8, kListTitleHeight, true);

    const int32_t top = kListTitleHeight + 1;
    painter.SetFillRGB(255, 255, 255);
    painter.PaintRect(0, top, w, h - top);
    painter.FrameRect(0, top, w, h - top);
    // EntryAt and MouseWheel divide by this height, so the minimum of 12 also keeps it from being
    // zero.
    fLineHeight = std::max(12, painter.GetLineHeight() + 1);
    int32_t y = top + 1;
    for (int32_t i = fTop; i < int32_t(fEntries.size()) && y < h - 1; ++i, y += fLineHeight) {
        const ME_ListEntry& e = fEntries[size_t(i)];
        if (i == fSelected) {
            painter.SetFillRGB(180, 205, 240);
            painter.PaintRect(1, y, w - 2, fLineHeight);
        }
        text.FromUniChars(e.shown.data(), 0, int32_t(std::min<size_t>(e.shown.size(), 255)));
        painter.SetTextRGB(e.insert.empty() ? 110 : 0, e.insert.empty() ? 110 : 0, e.insert.empty() ? 110 : 0);
        // Each level indents by 12 pixels, so an entry at level 1 starts at 16. In a very narrow
        // list the remaining width is held at 0.
        const int32_t x = 4 + 12 * e.depth;
        painter.DrawTextInBox(text, 0, 1, x, y, std::max(0, w - x - 2), fLineHeight, true);
    }
}

// A press on the title opens the menu of kinds; anywhere else it selects an entry, and then a
// double click inserts it or a held press drags it. The press counts as handled in all cases.
bool ME_ElementList::MouseDown(VClic& click)
{
    if (click.y < kListTitleHeight) {
        // Menu 230: the 22 kinds, those that cannot be chosen greyed, the shown one checked.
        const std::vector<bool> enabled = kindMenuStates ? kindMenuStates(*this) : std::vector<bool>();
        TbMenu* menu = TbMenuNew(kListKindMenu, nullptr);
        if (!menu)
            return true;
        static const uint8_t kPlaceholder[2] = { 1, 'x' };
        for (int32_t k = 1; k <= kListKindCount; ++k) {
            // Items are appended with a neutral text and named afterwards, because appending in
            // the Menu Manager's manner gives characters such as ; and ( a meaning, while setting
            // the text takes them literally.
            TbMenuAppend(menu, kPlaceholder);
            uint8_t text[256] = {};
            GetIndexedString(text, kListKindTitles, int16_t(k));
            // A kind without a title becomes a disabled dash instead of being dropped, so that
            // item numbers stay equal to kinds.
            if (text[0] == 0) {
                text[0] = 1;
                text[1] = '-';
            }
            TbMenuItemSetText(menu, int16_t(k), text);
            if ((size_t(k - 1) < enabled.size() && !enabled[size_t(k - 1)]) || (text[0] == 1 && text[1] == '-'))
                TbMenuItemDisable(menu, int16_t(k));
            if (k == fKind && k != 2 && k != 7 && k != 19)
                TbMenuItemCheck(menu, int16_t(k), true);
        }
        // Item 2 opens menu 235: the tables, in the structure's order.
        TbMenu* tables = TableCount() > 0 ? TbMenuNew(kListTablesMenu, reinterpret_cast<const uint8_t*>("\006Tables"))
                                          : nullptr;
        for (int16_t t = 1; tables && t <= TableCount(); ++t) {
            const std::string title = TableDisplayTitle(t);
            uint8_t text[256] = { uint8_t(std::min<size_t>(title.size(), 255)) };
            std::memcpy(text + 1, title.data(), text[0]);
            TbMenuAppend(tables, kPlaceholder);
            TbMenuItemSetText(tables, t, text);
        }
        if (tables) {
            // An item with a submenu carries that menu's id in its mark byte, which is why kind 2
            // gets no check mark above. It is enabled last, overriding what the states said, since
            // there are tables to choose from.
            TbMenuItemSetKey(menu, 2, kTbMenuKeySubmenu);
            TbMenuItemSetMark(menu, 2, uint8_t(kListTablesMenu));
            TbMenuItemEnable(menu, 2);
            TbMenuInsertSubmenu(tables);
        }
        const int32_t chosen = PopUpMethodMenu(*this, menu, 0, kListTitleHeight);
        const int16_t from = int16_t(chosen >> 16), item = int16_t(chosen & 0xFFFF);
        if (tables) {
            // Taken out of the menu list before it is disposed of, so the list does not keep a
            // dead menu.
            TbMenuRemove(kListTablesMenu);
            TbMenuDispose(tables);
        }
        // Asked while the menu still exists; it is disposed of on the next line.
        const bool allowed =
            from != kListTablesMenu && item >= 1 && item <= kListKindCount && TbMenuItemIsEnabled(menu, item);
        TbMenuDispose(menu);
        // An item of the tables menu is a table number and travels as the parameter: menu 235,
        // item 3 gives kind 2 with parameter 3.
        if (from == kListTablesMenu && item >= 1 && item <= TableCount() && kindChosen)
            kindChosen(*this, 2, item);
        else if (allowed && kindChosen)
            kindChosen(*this, item, 0);
        return true;
    }
    const int32_t i = EntryAt(click.y);
    if (i != fSelected) {
        fSelected = i;
        Invalidate(kInvalImmediate);
    }
    if (i >= 0 && click.IsDoubleClick() && insert && !fEntries[size_t(i)].insert.empty()) {
        insert(fEntries[size_t(i)].insert);
        return true;
    }
    // A press held on an entry drags it; let go over the method pane, it goes in there.
    if (i >= 0 && !fEntries[size_t(i)].insert.empty() && MouseStillDown()) {
        int32_t x = 0, y = 0, sx = 0, sy = 0;
        GetScreenOrigin(&sx, &sy);
        bool moved = false;
        do {
            int32_t nx, ny;
            HostInputGetPointer(nx, ny);
            // Once the pointer has left the list, moved stays true. A press and release within the
            // list is therefore a plain selection and drops nothing.
            moved = moved || nx < sx || ny < sy || nx >= sx + GetWidth() || ny >= sy + GetHeight();
            x = nx;
            y = ny;
            if (moved && gCursor != nullptr)
                gCursor->SetCursor(601); // the move cursor of a dragged selection
        } while (MouseStillDown());
        // The release is where its queued event says (the last moves come with it).
        TbEventRecord up {};
        if (TbEventAvailable(uint16_t(1u << kEventMouseUp), &up)) {
            x = up.where.h;
            y = up.where.v;
        } else {
            HostInputGetPointer(x, y);
        }
        // Tested again with the release point, since a quick move may leave the list after the
        // loop's last look at the pointer.
        moved = moved || x < sx || y < sy || x >= sx + GetWidth() || y >= sy + GetHeight();
        if (gCursor != nullptr)
            gCursor->SetCursor(0);
        if (moved)
            DropEntryAt(i, x, y);
    }
    return true;
}

// Returns whether the callback took the text; a heading, a bad index or an unset callback gives
// false. The drag record exists just for the length of that call, so the receiver has to read it
// there. List index 0 is recorded as me_lh_liste1.
bool ME_ElementList::DropEntryAt(int32_t i, int32_t screenX, int32_t screenY)
{
    if (i < 0 || size_t(i) >= fEntries.size() || fEntries[size_t(i)].insert.empty() || !dropped)
        return false;
    // The pane that takes it knows the line came from this window's list.
    const std::string list = "me_lh_liste" + std::to_string(fIndex + 1);
    RecordListLineDrag(list.c_str(), GetWindow());
    const bool taken = dropped(fEntries[size_t(i)].insert, screenX, screenY);
    ForgetListLineDrag();
    return taken;
}

// Three lines per wheel step, a positive count going up. The top stops where the last page is
// full: with 50 entries and 10 rows, one step down from 39 ends at 40.
void ME_ElementList::MouseWheel(const VWheelEvent& event)
{
    const int32_t rows = std::max(1, (GetHeight() - kListTitleHeight - 2) / fLineHeight);
    const int32_t last = std::max(0, int32_t(fEntries.size()) - rows);
    const int32_t top = std::clamp(fTop - 3 * event.click.GetWheelCount(), 0, last);
    if (top != fTop) {
        fTop = top;
        Invalidate(kInvalImmediate);
    }
}

// ---- The splitter

void ME_ListSplitter::Draw(VPainter& painter)
{
    painter.SetFillRGB(200, 200, 206);
    painter.PaintRect(0, 0, GetWidth(), GetHeight());
}

// Remembers where in the splitter it was grabbed, for MouseDragged to measure from. A double click
// sends -1, which is a signal and not a position.
bool ME_ListSplitter::MouseDown(VClic& click)
{
    fGrab = click.y;
    if (click.IsDoubleClick() && moved)
        moved(-1);
    return true;
}

void ME_ListSplitter::MouseDragged(const VClic& click)
{
    // Sends the splitter's new bottom edge, the value DraggedListHeight expects. At y 357 with
    // height 5, grabbed at 2 and now at 12, it is 371, and in a window of 600 the lists shrink
    // from 198 to 188.
    if (moved)
        moved(GetY() + GetHeight() - 1 + click.y - fGrab);
}

void ME_ListSeparator::Draw(VPainter& painter)
{
    painter.SetFillRGB(236, 236, 236);
    painter.PaintRect(0, 0, GetWidth(), GetHeight());
}

bool ME_ListSeparator::MouseDown(VClic& click)
{
    if (click.IsDoubleClick() && doubleClicked)
        doubleClicked();
    return true;
}
