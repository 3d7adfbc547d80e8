/*
 * Runs the structure diagram's window: it lays out and draws the table boxes and relation lines,
 * answers clicks, keys, menus and drops, and prints the diagram with a listing of the fields. All
 * of this works on one shared view state holding metrics, boxes, scroll, selection and table
 * order. A box's rectangle lives in its field array; LayoutAllTables reads it from there, snaps it
 * and writes it back, so a moved box must be put into the array before a layout and is stored in
 * the structure file after it. Changes to the design go through InStructureFile first and reach
 * the open tables once the file has accepted them. Metrics must be measured before a layout, and
 * InstallStructureWindow connects the window to the services that open and refresh it.
 */
#include "design/explorer/StructureWindow.h"

#include "app/ApplicationWindowLoop.h"
#include "app/DesignWindowRegistry.h"
#include "app/StandardMenuBars.h"
#include "app/services/MenuBarServices.h"
#include "app/ProcessWindows.h"
#include "app/VSecurityManager.h"
#include "app/services/ExplorerServices.h"
#include "app/services/SettingsServices.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/DesignResourceExport.h"
#include "design/explorer/DesignServices.h"
#include "design/explorer/ExplorerPreview.h"
#include "design/explorer/FieldProperties.h"
#include "design/explorer/FormCopyBack.h"
#include "design/explorer/PictureLibrary.h"
#include "design/explorer/RelationProperties.h"
#include "design/explorer/StructureXmlExport.h"
#include "design/explorer/TableProperties.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/database/StructureGrowth.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/RecordImage.h"
#include "engine/records/StoredBytes.h"
#include "engine/records/TableDesign.h"
#include "forms/lists/ListEngine.h"
#include "forms/windows/WindowKinds.h"
#include "framework/core/VFramework.h"
#include "framework/core/VSystem.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VCursor.h"
#include "host/DialogProvider.h"
#include "host/SystemColors.h"
#include "language/services/InterpreterServices.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/drawing/ObjectColors.h"
#include "support/windows/SystemText.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Clock.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The type strings without type icons, and the alerts of the new-table command.
constexpr int16_t kFieldTypeList = 21;
constexpr int16_t kStructureFont = 1; // the application font
constexpr int16_t kStructureFontSize = 12;
constexpr int16_t kArrowWidth = 12;
// The table boxes' scroll arrows, and while they are held.
constexpr int16_t kArrowUpPressed = 992, kArrowUp = 993, kArrowDownPressed = 994, kArrowDown = 995;
constexpr int16_t kScrollBarSize = 15;
// The four words there are copied as they stand into a TbRect and back, so their order is the
// rectangle's own: top, left, bottom, right.
constexpr int32_t kFieldListBoxOffset = 14; // the box rectangle in a field array's header
constexpr int16_t kWheelStep = 16;
constexpr ResType kPictType = 0x50494354; // 'PICT'
// A menu command holds the menu's number in the high word and the item in the low word. Menu 1400,
// item 9 is 1400 * 65536 + 9 = 91750409.
constexpr int32_t kPrintCommand = (int32_t(1400) << 16) | 9;
constexpr int32_t kPasteCommand = (int32_t(1500) << 16) | 6;
constexpr int32_t kClearCommand = (int32_t(1500) << 16) | 7;

// Multiplying by 257 repeats the 8-bit value in both bytes of the 16-bit component, so 0xFF
// becomes 0xFFFF and 0x80 becomes 0x8080.
RGBColor Rgb(uint32_t colorref)
{
    // COLORREF: red in the low byte.
    return RGBColor { uint16_t((colorref & 0xFF) * 257), uint16_t(((colorref >> 8) & 0xFF) * 257),
                      uint16_t(((colorref >> 16) & 0xFF) * 257) };
}

// A diagram colour as stored (0 the default, else palette entry + 256) as an
// RGB colour; the default where none is set.
RGBColor DiagramColour(int16_t stored, RGBColor fallback)
{
    if (stored < 256 || stored > 511)
        return fallback;
    // The palette's long has red in its third byte, the reverse of what Rgb expects, which is why
    // the components are taken apart here. A stored 261 means palette entry 5.
    const int32_t rgb = PaletteColorAsLong(int16_t(stored - 256)); // 0x00RRGGBB
    return RGBColor { uint16_t(((rgb >> 16) & 0xFF) * 257), uint16_t(((rgb >> 8) & 0xFF) * 257),
                      uint16_t((rgb & 0xFF) * 257) };
}

Handle FieldArrayOf(int16_t table)
{
    TableEntry* e = TableEntryOf(table);
    return e ? e->fieldArray : nullptr;
}

// The fetched string is a Pascal one: its first byte is the length and the text starts after it.
// The buffer begins with length 0, so an item that leaves it alone reads as empty.
std::string Indexed(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Capped at the number of tables a stored order block can hold, so the boxes, the order and the
// loops over tables agree on one upper bound.
int16_t TableCount() { return int16_t(std::min<size_t>(TableEntries().size(), kTableOrderMaxTables)); }

std::string TableNameText(int16_t table)
{
    Str255 name = { 0 };
    gInterpreterServices.TableName(table, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

std::string FieldNameText(Handle fa, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(fa, field);
    if (!d)
        return {};
    // The length byte is capped at 31, which bounds how much of the descriptor is read even when
    // that byte is damaged.
    return std::string(reinterpret_cast<const char*>(d + 1), std::min<uint8_t>(d[0], 31));
}

// Measures in the diagram's font and leaves the port with style 0. A caller that draws in another
// style must set it again after measuring, as the type column and the print header do.
int16_t Width(const std::string& text, uint8_t face)
{
    TbTextSetFont(kStructureFont);
    TbTextSetSize(kStructureFontSize);
    TbTextSetStyle(face);
    const int16_t w = TbTextMeasureBytes(text.data(), 0, int16_t(text.size()));
    TbTextSetStyle(0);
    return w;
}

// The 'FI7Q' number of a table ('PR7Q' 0 entry), 0 when the structure lacks it.
int16_t FieldArrayId(int16_t table)
{
    // The entries follow one another after a header, table 1 first. The size is checked for the
    // two bytes read, so a table beyond the end of the resource gives 0 and no stray read.
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    const int32_t at = kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize;
    if (!prefs || table < 1 || TbHandleGetSize(prefs) < at + 2)
        return 0;
    return storedbytes::Get<int16_t>(*prefs + at);
}

// Decides whether a table is drawn, hit or offered by name. Without a module manager there is
// nothing to ask, and a table that has a field array counts as readable.
bool TableReadable(int16_t table)
{
    if (!FieldArrayOf(table))
        return false;
    ModuleMgr* modules = TheModuleMgr();
    return !modules || modules->IsObjectReadable(kFieldArrayResType, FieldArrayId(table));
}

// The gate in front of the changes to a table: the functions that write a design ask it
// themselves, so a caller may try a change on a table that cannot be edited and simply gets a
// refusal.
bool TableEditable(int16_t table)
{
    if (!FieldArrayOf(table))
        return false;
    ModuleMgr* modules = TheModuleMgr();
    return !modules || modules->IsObjectEditable(kFieldArrayResType, FieldArrayId(table));
}

int16_t CurrentUserNumber()
{
    VSecurityManager* security = TheSecurityManager();
    // Without a security manager the number is 1, so the table order still has an owner to be
    // stored under.
    return security ? security->CurrentUserNumber() : int16_t(1);
}

TbRect Offset(TbRect r, int16_t dh, int16_t dv)
{
    TbRectOffset(&r, dh, dv);
    return r;
}

// The property dialog of a table, relation or field.
void Follow(int16_t kind, int16_t table, int16_t field)
{
    // The kind selects the dialog: 1 a table's, 2 a relation's, 3 a field's. For kind 3 a field of
    // 0 asks for a new field, and for kind 2 the pair names the field the relation starts from.
    TheDesignServices().OpenStructureProperties(kind, table, field);
}

void InvalidateView()
{
    // Asks for a redraw of the whole port, scroll bars included; the drawing itself waits for the
    // window's redraw or update.
    if (TbWindow* w = StructureWindow())
        TbWindowInvalidateRect(w, w->port.portRect);
}

} // namespace

StructureViewState& TheStructureView()
{
    // The one state of the view, created at first use and reset to its defaults by
    // RemoveStructureWindow. References to it stay valid across that reset, while pointers into
    // its vectors do not survive a layout.
    static StructureViewState view;
    return view;
}

// Measures the font and the type icons, derives the row metrics and lays everything out again. It
// has to run again when the icons are switched on or off, because row height and type column
// depend on them.
void SetUpStructureMetrics()
{
    StructureViewState& v = TheStructureView();
    TbPort* saved = TbPortCurrent();
    TbTextSetFont(kStructureFont);
    TbTextSetSize(kStructureFontSize);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int16_t line = int16_t(info.ascent + info.descent + info.leading);
    // The largest of the type icons sets the rows when the window shows them.
    int16_t iconH = 0, iconW = 0;
    for (int16_t id = kFirstTypeIcon; id <= kLastTypeIcon; ++id) {
        int16_t h = 0, w = 0;
        GetItemIconSize(id, &h, &w);
        iconH = std::max(iconH, h);
        iconW = std::max(iconW, w);
    }
    // The option alone is not enough: if no icon reports a height, the view falls back to type
    // names, and drawing and metrics both follow this one flag.
    v.typeIcons = StructureTypeIconsOn() && iconH > 0;
    const int16_t a88 = Width("A88", 1);
    // The bold width of "A88" serves twice: as the least width of the type column with icons, and
    // as its whole width without them.
    v.metrics = ComputeStructureMetrics(v.typeIcons, line, iconH, iconW, a88, a88);
    // The moving frame's patterns; a structure without them shows a still black frame.
    for (int16_t i = 0; i < 8; ++i) {
        TbPatternListGetItem(v.patterns[i], kSelectionPatternList, int16_t(i + 1));
        if (std::all_of(v.patterns[i], v.patterns[i] + 8, [](uint8_t b) { return b == 0; }))
            std::memset(v.patterns[i], 0xFF, 8);
    }
    TbPortSetCurrent(saved);
    // Comes last because the layout divides by the new row height. LayoutAllTables calls this
    // function in turn when nothing was measured, which is why it sets a provisional height of 1
    // first.
    LayoutAllTables();
}

namespace {

// The widest field name of a field array in its style.
int16_t WidestField(Handle fa)
{
    int16_t widest = 0;
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
        const uint8_t* d = FieldDescriptorAt(fa, f);
        // The face must match the one DrawBoxOf uses, or names would overrun the type column: 1
        // for indexed, 2 for invisible, 3 for both. A subtable field is measured plain.
        const uint16_t flags = storedbytes::Get<uint16_t>(d + kFdFlags);
        const uint8_t face = d[kFdType] == kFieldSubtable
            ? uint8_t(0)
            : uint8_t(((flags & kFieldFlagIndexed) ? 1 : 0) | ((flags & kFieldFlagInvisible) ? 2 : 0));
        widest = std::max(widest, Width(FieldNameText(fa, f), face));
    }
    return widest;
}

// The boxes of a field array's subtables, laid out like tables' under their fields'
// names, and their own subtables (a damaged chain stops at 5 levels).
void LayoutSubtables(int16_t table, Handle fa, int depth, const std::vector<SubtableBox>& before)
{
    StructureViewState& v = TheStructureView();
    if (depth > 5)
        return;
    // Each subtable gets a box entry of its own, then its array is searched in the same way. The
    // view's list thus runs in depth-first order, an outer subtable ahead of those inside it.
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
        const uint8_t* d = FieldDescriptorAt(fa, f);
        if (d[kFdType] != kFieldSubtable)
            continue;
        // The descriptor holds the subtable's array as a 32-bit handle value. An array smaller
        // than its header has no rectangle to read and is passed over.
        Handle sub = TbHandleFrom32(storedbytes::Get<uint32_t>(d + kFdSubtable));
        if (!sub || TbHandleGetSize(sub) < kFieldArrayHeader)
            continue;
        SubtableBox entry;
        entry.table = table;
        entry.field = f;
        entry.array = sub;
        entry.parent = fa;
        entry.name = FieldNameText(fa, f);
        std::memcpy(&entry.box.rect, *sub + kFieldListBoxOffset, sizeof entry.box.rect);
        // The scroll position of a list is not kept in the field array, so it is carried over from
        // the previous layout. The array's handle identifies the box, since its index may have
        // changed.
        for (const SubtableBox& old : before)
            if (old.array == sub)
                entry.box.first = old.box.first;
        LayoutTableBox(entry.box, v.metrics, FieldArrayCount(sub), Width(entry.name, 0), WidestField(sub), kArrowWidth);
        // The snapped rectangle goes back into the array, so the next layout starts from whole
        // rows and leaves it as it is.
        std::memcpy(*sub + kFieldListBoxOffset, &entry.box.rect, sizeof entry.box.rect);
        // The extent is the canvas size the printing divides into pages; 30 pixels beyond the
        // farthest box leave some margin.
        v.extentH = std::max<int16_t>(v.extentH, int16_t(entry.box.rect.right + 30));
        v.extentV = std::max<int16_t>(v.extentV, int16_t(entry.box.rect.bottom + 30));
        v.subtables.push_back(entry);
        LayoutSubtables(table, sub, depth + 1, before);
    }
}

} // namespace

void LayoutAllTables()
{
    // Rebuilds the boxes from the rectangles in the field arrays. A change made to a box in the
    // view alone is lost here, so the callers that move or resize one write the array first.
    StructureViewState& v = TheStructureView();
    if (v.metrics.rowHeight == 0) {
        v.metrics.rowHeight = 1; // not measured yet: SetUpStructureMetrics lays out again
        SetUpStructureMetrics();
        return;
    }
    const int16_t count = TableCount();
    // Resizing keeps the entries already there, and with them the scroll position of each list.
    // Boxes of tables beyond the new count are dropped.
    v.boxes.resize(size_t(count));
    v.extentH = v.extentV = 0;
    // The subtables' list positions stay while their boxes are laid out again.
    const std::vector<SubtableBox> before = std::move(v.subtables);
    v.subtables.clear();
    for (int16_t t = 1; t <= count; ++t) {
        Handle fa = FieldArrayOf(t);
        StructureBox& box = v.boxes[size_t(t - 1)];
        if (!fa || TbHandleGetSize(fa) < kFieldArrayHeader)
            continue;
        std::memcpy(&box.rect, *fa + kFieldListBoxOffset, sizeof box.rect);
        const int16_t fields = FieldArrayCount(fa);
        int16_t widest = 0;
        for (int16_t f = 1; f <= fields; ++f) {
            const uint8_t* d = FieldDescriptorAt(fa, f);
            const uint16_t flags = storedbytes::Get<uint16_t>(d + kFdFlags);
            const uint8_t face = uint8_t(((flags & kFieldFlagIndexed) ? 1 : 0) | ((flags & kFieldFlagInvisible) ? 2 : 0));
            widest = std::max(widest, Width(FieldNameText(fa, f), face));
        }
        LayoutTableBox(box, v.metrics, fields, Width(TableNameText(t), 0), widest, kArrowWidth);
        // The box as laid out is the one the table keeps.
        std::memcpy(*fa + kFieldListBoxOffset, &box.rect, sizeof box.rect);
        v.extentH = std::max<int16_t>(v.extentH, int16_t(box.rect.right + 30));
        v.extentV = std::max<int16_t>(v.extentV, int16_t(box.rect.bottom + 30));
        LayoutSubtables(t, fa, 1, before);
    }
    // A selection naming a table that is gone would index past the boxes, so it is dropped as soon
    // as the count is known.
    if (v.table > count)
        ClearSelection();
}

void RefreshStructureView(TbWindow* window)
{
    // The layout runs even without a window, because previews and printing use the boxes too.
    LayoutAllTables();
    if (window)
        TbWindowInvalidateRect(window, window->port.portRect);
}

// The table's box in window coordinates, that is with the scroll taken off. A number without a box
// gives an empty rectangle, in which no point lies.
TbRect TableBoxRect(int16_t table)
{
    const StructureViewState& v = TheStructureView();
    if (table < 1 || table > int16_t(v.boxes.size()))
        return TbRect {};
    return Offset(v.boxes[size_t(table - 1)].rect, int16_t(-v.scrollH), int16_t(-v.scrollV));
}

// Field 0, or a field scrolled out of the list, gives the title row. Hit tests on fields therefore
// check first that the row is shown.
TbRect StructureFieldRowRect(int16_t table, int16_t field)
{
    const StructureViewState& v = TheStructureView();
    if (table < 1 || table > int16_t(v.boxes.size()))
        return TbRect {};
    return FieldRowRect(v.boxes[size_t(table - 1)], v.metrics, field, v.scrollH, v.scrollV);
}

namespace {

// The test for whether a field has a usable relation. Both the table and the field it points to
// must exist now, so a link left over from a deleted target counts as none. The outputs are
// written on success alone.
bool RelatedFieldOf(int16_t table, int16_t field, int16_t* relatedTable, int16_t* relatedField)
{
    const uint8_t* d = FieldDescriptorAt(FieldArrayOf(table), field);
    if (!d || d[kFdType] == kFieldSubtable)
        return false;
    const int16_t t = storedbytes::Get<int16_t>(d + kFdRelatedTable);
    const int16_t f = storedbytes::Get<int16_t>(d + kFdRelatedField);
    if (t < 1 || t > TableCount() || !FieldDescriptorAt(FieldArrayOf(t), f))
        return false;
    *relatedTable = t;
    *relatedField = f;
    return true;
}

} // namespace

RelationPathPoints StructureRelationPath(int16_t table, int16_t field)
{
    // Without a relation the result is a default path with empty bounds. Otherwise it is worked
    // out afresh from the present boxes and scroll, so a path must not be kept across a layout or
    // a scroll.
    const StructureViewState& v = TheStructureView();
    int16_t t = 0, f = 0;
    if (!RelatedFieldOf(table, field, &t, &f) || table > int16_t(v.boxes.size()) || t > int16_t(v.boxes.size()))
        return RelationPathPoints {};
    return RelationPath(FieldRowRectWide(v.boxes[size_t(table - 1)], v.metrics, field, v.scrollH, v.scrollV),
                        FieldRowRectWide(v.boxes[size_t(t - 1)], v.metrics, f, v.scrollH, v.scrollV), t == table,
                        t == table && f == field);
}

namespace {

// Declared ahead because a click on a subtable's box stores it, while the definition stands with
// the other writers of the structure file.
bool StoreSubtableBox(int16_t table, Handle array, const TbRect& box);

// The subtable boxes, in the view's coordinates.
TbRect SubtableBoxRect(const SubtableBox& sub)
{
    const StructureViewState& v = TheStructureView();
    return Offset(sub.box.rect, int16_t(-v.scrollH), int16_t(-v.scrollV));
}

// The subtable box whose size band (`band`) or whose box holds the point: its index in
// the layout, -1 for none. Only subtables of readable tables count.
int SubtableBoxAt(TbPoint point, bool band)
{
    const StructureViewState& v = TheStructureView();
    // Walks the list from its end: an inner subtable comes later than the one around it and is
    // drawn over it, so it must be hit first.
    for (size_t i = v.subtables.size(); i-- > 0;) {
        const SubtableBox& sub = v.subtables[i];
        if (!TableReadable(sub.table))
            continue;
        const TbRect r = SubtableBoxRect(sub);
        // The size band is the strip of 4 pixels directly below the box, outside its frame. A box
        // ending at 200 is resized from rows 200 to 203.
        const TbRect hit = band ? TbRect { r.bottom, r.left, int16_t(r.bottom + 4), r.right } : r;
        if (TbPointInRect(point, hit))
            return int(i);
    }
    return -1;
}

// The subtable fields leading from a table's own field list to a subtable's, outermost
// first; empty when the subtable is not under the table.
std::vector<int16_t> SubtablePath(int16_t table, Handle array)
{
    std::vector<int16_t> path;
    // A depth-first search that keeps the way it has come. A field number is pushed before its
    // subtable is entered and popped if nothing was found there, so on success the path is
    // complete: field 4 leading to an array whose field 2 holds the wanted one gives {4, 2}.
    std::function<bool(Handle, int)> find = [&](Handle fa, int depth) {
        if (!fa || depth > 5)
            return false;
        for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
            const uint8_t* d = FieldDescriptorAt(fa, f);
            if (d[kFdType] != kFieldSubtable)
                continue;
            Handle sub = TbHandleFrom32(storedbytes::Get<uint32_t>(d + kFdSubtable));
            path.push_back(f);
            // The array itself is compared before descending, so the field that owns it is the
            // last element of the path.
            if (sub == array || find(sub, depth + 1))
                return true;
            path.pop_back();
        }
        return false;
    };
    if (!find(FieldArrayOf(table), 1))
        path.clear();
    return path;
}

} // namespace

int16_t TopTableAtPoint(TbPoint point)
{
    const StructureViewState& v = TheStructureView();
    // The order runs back to front, so the search starts at its end and returns the frontmost
    // readable box holding the point.
    for (auto it = v.order.tables.rbegin(); it != v.order.tables.rend(); ++it)
        if (TableReadable(*it) && TbPointInRect(point, TableBoxRect(*it)))
            return *it;
    return 0;
}

bool RelationAt(TbPoint point, int16_t* table, int16_t* field)
{
    // Tables and fields are tried by number and the first path near the point wins where lines
    // cross. Relations starting in tables that cannot be edited are passed over, so they cannot be
    // selected with the mouse.
    for (int16_t t = 1; t <= TableCount(); ++t) {
        if (!TableEditable(t))
            continue;
        for (int16_t f = 1; f <= FieldArrayCount(FieldArrayOf(t)); ++f) {
            int16_t rt = 0, rf = 0;
            if (RelatedFieldOf(t, f, &rt, &rf) && RelationPathHit(StructureRelationPath(t, f), point)) {
                *table = t;
                *field = f;
                return true;
            }
        }
    }
    return false;
}

void ClearSelection()
{
    StructureViewState& v = TheStructureView();
    // Remembered so that clicking empty ground with nothing selected does not redraw the window.
    const bool had = v.kind != StructureSelection::Nothing;
    v.kind = StructureSelection::Nothing;
    v.table = v.field = 0;
    if (had)
        InvalidateView();
}

// Selects a table and makes it the current one of the order, which draws it on top without
// changing its stored place. A number outside the tables clears the selection.
void SelectTable(int16_t table)
{
    StructureViewState& v = TheStructureView();
    if (table < 1 || table > TableCount())
        return ClearSelection();
    v.kind = StructureSelection::Table;
    v.table = table;
    v.field = 0;
    const int16_t at = TableOrderPosition(v.order, table);
    if (at >= 0)
        v.order.current = at;
    InvalidateView();
}

// A field that cannot be read or does not exist leaves the present selection alone. The order's
// current table is not touched, so a click selects the table first and then the field.
void SelectField(int16_t table, int16_t field)
{
    StructureViewState& v = TheStructureView();
    if (!TableReadable(table) || !FieldDescriptorAt(FieldArrayOf(table), field))
        return;
    v.kind = StructureSelection::Field;
    v.table = table;
    v.field = field;
    InvalidateView();
}

// The pair names the field the relation starts from, not its destination; the other end is looked
// up from the descriptor when needed.
void SelectRelation(int16_t table, int16_t field)
{
    StructureViewState& v = TheStructureView();
    v.kind = StructureSelection::Relation;
    v.table = table;
    v.field = field;
    InvalidateView();
}

// Row 0 is the title, because FieldRowRect sends fields not in the shown range there.
TbRect BoxArrowRect(int16_t table, bool down) { return ArrowRectOf(StructureFieldRowRect(table, 0), down); }

TbRect ArrowRectOf(const TbRect& title, bool down)
{
    // The arrow is 8 high around the title's middle and 12 wide, 2 pixels in from the end. For a
    // title from 55 to 193 the up arrow covers 57 to 69 and the down arrow 179 to 191.
    const int16_t mid = int16_t((title.top + title.bottom) / 2);
    if (down)
        return TbRect { int16_t(mid - 4), int16_t(title.right - 2 - kArrowWidth), int16_t(mid + 4),
                        int16_t(title.right - 2) };
    return TbRect { int16_t(mid - 4), int16_t(title.left + 2), int16_t(mid + 4), int16_t(title.left + 2 + kArrowWidth) };
}

namespace {

// A table box's scroll arrow: its picture, or a frame when the picture is missing.
void DrawBoxArrow(const TbRect& where, bool down, bool pressed)
{
    TbForeColorSet(Rgb(0));
    TbBackColorSet(Rgb(0xFFFFFF));
    const int16_t id = down ? (pressed ? kArrowDownPressed : kArrowDown) : (pressed ? kArrowUpPressed : kArrowUp);
    // A picture starts with a 2-byte word and its 8-byte frame, so one of 10 bytes or less has
    // nothing to draw and the plain frame stands in.
    if (Handle picture = TbResourceGet(kPictType, id); picture && *picture && TbHandleGetSize(picture) > 10) {
        TbPictureDraw(picture, where);
        return;
    }
    TbRectFrame(where);
    if (pressed)
        TbRectPaint(where);
}

} // namespace

bool ScrollFieldList(int16_t table, int16_t lines)
{
    StructureViewState& v = TheStructureView();
    if (table < 1 || table > int16_t(v.boxes.size()))
        return false;
    StructureBox& box = v.boxes[size_t(table - 1)];
    const int16_t fields = FieldArrayCount(FieldArrayOf(table));
    // The list stops when its last field reaches the bottom row. With 20 fields and 8 rows, first
    // stays within 0 to 12; a list shorter than its box stays at 0.
    const int16_t first = int16_t(std::clamp<int32_t>(box.first + lines, 0, std::max(0, fields - box.shown)));
    // False tells the caller that the list was already at its end, and saves the redraw.
    if (first == box.first)
        return false;
    box.first = first;
    box.arrows = box.first != 0 || box.shown < fields;
    InvalidateView();
    return true;
}

namespace {

// Drawn in exclusive-or mode while a drag moves: twice at one point erases it.
using DragOutline = std::function<void(TbPoint at)>;

// The mouse followed until the button comes up (in the view's port); whether it moved
// `slop` pixels away from the press, and where it came up. Outside the view the
// canvas scrolls 16 pixels a tick toward the mouse; `scrolled` gets how far in all.
bool TrackDrag(TbPoint press, int16_t slop, TbPoint* release, const DragOutline& outline = nullptr,
               TbPoint* scrolled = nullptr)
{
    StructureViewState& v = TheStructureView();
    TbWindow* w = StructureWindow();
    TbPort* saved = TbPortCurrent();
    if (w)
        TbPortSetCurrent(&w->port);
    // The starting scroll is noted because the view may scroll under the mouse. The distance a box
    // is moved is then the mouse's own movement plus this difference.
    const int16_t startH = v.scrollH, startV = v.scrollV;
    bool moved = false, shown = false;
    TbPoint at = press, shownAt = press;
    uint32_t lastScroll = 0;
    // Draws or erases the outline: exclusive-or drawing undoes itself when repeated at the same
    // point. The clip keeps it off the scroll bars, and marking the screen shows it without an
    // update event.
    auto toggle = [&](TbPoint where) {
        if (!w)
            return;
        TbPenReset();
        TbPenSetMode(kTbPatXor);
        TbForeColorSet(Rgb(0));
        TbClipSetRect(StructureViewRect());
        outline(where);
        TbPenReset();
        TbWindowsMarkScreenChanged();
    };
    auto past = [&](TbPoint p) { return std::abs(p.h - press.h) >= slop || std::abs(p.v - press.v) >= slop; };
    while (TbButtonStillDown()) {
        // Once the mouse has passed the slop the press stays a drag, even if it returns to where
        // it began.
        TbMouseGetLocal(&at);
        if (past(at))
            moved = true;
        const TbRect view = StructureViewRect();
        // A scroll step is taken only while the mouse is outside the view, in the direction of the
        // side it left by; both directions may apply at a corner.
        const int16_t dh = at.h < view.left ? -kWheelStep : at.h >= view.right ? kWheelStep : int16_t(0);
        const int16_t dv = at.v < view.top ? -kWheelStep : at.v >= view.bottom ? kWheelStep : int16_t(0);
        // The tick comparison allows one step per tick, so the speed does not depend on how fast
        // this loop spins.
        if (moved && (dh != 0 || dv != 0) && TbTicksGet() != lastScroll) {
            lastScroll = TbTicksGet();
            // The outline has to go before the view scrolls, because scrolling moves the pixels: a
            // copy left on the screen could no longer be erased at its old point.
            if (shown) {
                toggle(shownAt);
                shown = false;
            }
            if (dh != 0)
                ScrollViewBy(true, dh);
            if (dv != 0)
                ScrollViewBy(false, dv);
        }
        // Redrawn if the mouse has moved, or if the scroll above took the outline away. A mouse at
        // rest leaves it alone, which avoids flicker.
        if (outline && moved && (!shown || at.h != shownAt.h || at.v != shownAt.v)) {
            if (shown)
                toggle(shownAt);
            toggle(at);
            shown = true;
            shownAt = at;
        }
    }
    // An odd number of drawings would leave the outline behind, so the last one is taken back
    // before the caller changes the diagram.
    if (shown)
        toggle(shownAt);
    // Read once more after the button came up, since a quick drag can end between two passes of
    // the loop or before the first.
    TbMouseGetLocal(&at);
    if (past(at))
        moved = true;
    TbPortSetCurrent(saved);
    *release = at;
    if (scrolled)
        *scrolled = TbPoint { int16_t(v.scrollV - startV), int16_t(v.scrollH - startH) };
    return moved;
}

void FrameOutline(const TbRect& r)
{
    if (r.right > r.left && r.bottom > r.top)
        TbRectFrame(r);
}

// The field whose shown row holds the point, 0 for none.
int16_t FieldAtPoint(int16_t table, TbPoint point)
{
    const StructureViewState& v = TheStructureView();
    if (table < 1 || table > int16_t(v.boxes.size()))
        return 0;
    const StructureBox& box = v.boxes[size_t(table - 1)];
    // Goes through the shown rows alone, as a field outside them would report the title's
    // rectangle. The field count is tested too because a box can show more rows than it has
    // fields.
    for (int16_t f = int16_t(box.first + 1); f <= box.first + box.shown; ++f)
        if (f <= FieldArrayCount(FieldArrayOf(table)) && TbPointInRect(point, StructureFieldRowRect(table, f)))
            return f;
    return 0;
}

} // namespace

// Gives the table whose size band holds the point, the 4 pixels below the box, and not the table
// whose box holds it; TopTableAtPoint does that. The lowest table number wins where bands overlap.
int16_t TableAt(TbPoint point)
{
    for (int16_t t = 1; t <= TableCount(); ++t) {
        if (!TableReadable(t))
            continue;
        const TbRect box = TableBoxRect(t);
        const TbRect handle { box.bottom, box.left, int16_t(box.bottom + 4), box.right };
        if (TbPointInRect(point, handle))
            return t;
    }
    return 0;
}

namespace {

// The last press: when, and what it was on (a double click is a second one on it).
struct LastPress {
    uint32_t when = 0;
    StructureSelection kind = StructureSelection::Nothing;
    int16_t table = 0, field = 0;
};
LastPress gLastPress;

bool SecondPress(uint32_t when, StructureSelection kind, int16_t table, int16_t field)
{
    // The press is recorded whether or not it completes a double click, so a press elsewhere in
    // between breaks the pair. Testing when >= before.when keeps the unsigned difference from
    // wrapping.
    const LastPress before = gLastPress;
    gLastPress = LastPress { when, kind, table, field };
    const bool twice = before.kind == kind && before.table == table && before.field == field && when >= before.when &&
                       when - before.when <= TbDoubleClickTime();
    // Without this a third quick press would pair with the second and open the dialog again.
    if (twice)
        gLastPress.when = 0; // a third press starts again
    return twice;
}

} // namespace

// Decides what a press means by testing in a fixed order: size bands of tables, subtable boxes,
// then the front table with its fields, arrows and title, and where there is no table a relation
// or the background. The order matters since these areas overlap; each case returns once it has
// handled the press.
void ClickInStructure(TbPoint point, uint16_t modifiers, uint32_t when)
{
    StructureViewState& v = TheStructureView();
    v.lastClick = point;
    const bool control = (modifiers & kModifierControl) != 0;
    // The band below a box resizes it: from its top-left corner to the mouse, at
    // least 55 high, snapped to whole rows by the layout.
    if (const int16_t sized = TableAt(point)) {
        TbPoint release {};
        // The outline runs from the box's top-left corner to the mouse.
        const DragOutline outline = [&v, sized](TbPoint at) {
            const TbRect r = v.boxes[size_t(sized - 1)].rect;
            // The mouse is in window coordinates and the box in canvas ones, so the scroll is
            // added for the calculation and taken off again for drawing. It is read on each call
            // because the drag can scroll the view.
            const TbRect sizedRect = ResizedBox(r, TbPoint { int16_t(at.v + v.scrollV), int16_t(at.h + v.scrollH) });
            FrameOutline(Offset(sizedRect, int16_t(-v.scrollH), int16_t(-v.scrollV)));
        };
        if (TrackDrag(point, 5, &release, outline)) {
            StructureBox& box = v.boxes[size_t(sized - 1)];
            // The new size must be in the field array before the layout, which reads it from
            // there. The layout snaps it, and StoreTableBox then writes the snapped box to the
            // file.
            box.rect = ResizedBox(box.rect, TbPoint { int16_t(release.v + v.scrollV), int16_t(release.h + v.scrollH) });
            if (Handle fa = FieldArrayOf(sized))
                std::memcpy(*fa + kFieldListBoxOffset, &box.rect, sizeof box.rect);
            LayoutAllTables();
            StoreTableBox(sized);
        }
        SelectTable(sized);
        return;
    }
    // A subtable's box: its band resizes it, its title moves it (each stored).
    for (bool band : { true, false }) {
        // A table's box over the point takes precedence, so a subtable lying beneath it cannot be
        // grabbed through it.
        const int at = SubtableBoxAt(point, band);
        if (at < 0 || TopTableAtPoint(point) != 0)
            continue;
        // Copied, since the layout further down rebuilds the list and would leave a reference to
        // the old entry dangling.
        const SubtableBox sub = v.subtables[size_t(at)];
        const TbRect title = FieldRowRect(sub.box, v.metrics, 0, v.scrollH, v.scrollV);
        // A press in the subtable's rows is not a drag; it goes on to the tests for relations and
        // background.
        if (!band && !TbPointInRect(point, title))
            break;
        const TbRect start = sub.box.rect;
        const int16_t startH = v.scrollH, startV = v.scrollV;
        const DragOutline outline = [&v, band, start, point, startH, startV](TbPoint at) {
            const TbRect r = band ? ResizedBox(start, TbPoint { int16_t(at.v + v.scrollV), int16_t(at.h + v.scrollH) })
                                  : MovedBox(start, int16_t(at.h - point.h + v.scrollH - startH),
                                             int16_t(at.v - point.v + v.scrollV - startV));
            FrameOutline(Offset(r, int16_t(-v.scrollH), int16_t(-v.scrollV)));
        };
        TbPoint release {}, scrolled {};
        // Without the right to edit, the press ends here with no tracking. The same happens when
        // the mouse stays within 5 pixels, so nothing is stored by a mere click.
        if (!TableEditable(sub.table) || !TrackDrag(point, 5, &release, outline, &scrolled))
            return;
        // For a move the mouse's own distance and the scrolling add up: pressed at 100, released
        // at 130 with the view scrolled by 32 moves the box 62 to the right.
        const TbRect box = band ? ResizedBox(start, TbPoint { int16_t(release.v + v.scrollV), int16_t(release.h + v.scrollH) })
                                : MovedBox(start, int16_t(release.h - point.h + scrolled.h), int16_t(release.v - point.v + scrolled.v));
        // Laid out on whole rows, then stored; a box the structure refuses goes back.
        std::memcpy(*sub.array + kFieldListBoxOffset, &box, sizeof box);
        LayoutAllTables();
        // The layout may have snapped the height, so the rectangle to store is fetched from the
        // new entry of the same array.
        TbRect laidOut = box;
        for (const SubtableBox& s : v.subtables)
            if (s.array == sub.array)
                laidOut = s.box.rect;
        if (!StoreSubtableBox(sub.table, sub.array, laidOut)) {
            std::memcpy(*sub.array + kFieldListBoxOffset, &start, sizeof start);
            LayoutAllTables();
        }
        InvalidateView();
        return;
    }
    const int16_t table = TopTableAtPoint(point);
    if (table == 0) {
        int16_t t = 0, f = 0;
        if (RelationAt(point, &t, &f)) {
            // Must be read before SelectRelation sets exactly these values. The properties open on
            // a double click on a relation that was selected already.
            const bool wasSelected = v.kind == StructureSelection::Relation && v.table == t && v.field == f;
            const bool twice = SecondPress(when, StructureSelection::Relation, t, f);
            SelectRelation(t, f);
            if (control)
                RelationContextMenu(point);
            else if (wasSelected && twice)
                Follow(2, t, f);
        } else {
            // Recording a press on nothing keeps two clicks on one object, with a click on the
            // background between them, from counting as a double click.
            SecondPress(when, StructureSelection::Nothing, 0, 0);
            ClearSelection();
            if (control)
                BackgroundContextMenu(point);
        }
        return;
    }
    SelectTable(table);
    if (const int16_t field = FieldAtPoint(table, point)) {
        // Comes after the table was selected, because that moves the order's current position and
        // clears the field.
        SelectField(table, field);
        const bool twice = SecondPress(when, StructureSelection::Field, table, field);
        if (control) {
            FieldContextMenu(point);
            return;
        }
        // Dragged 5 pixels from a field of a relation type: a relation to the field
        // under the release (refused between different types). A second press that
        // stays put is a double click.
        const uint8_t* d = FieldDescriptorAt(FieldArrayOf(table), field);
        TbPoint release {};
        // A line follows the mouse from the press (which moves with the canvas).
        const int16_t pressH = int16_t(point.h + v.scrollH), pressV = int16_t(point.v + v.scrollV);
        const DragOutline line = [&v, pressH, pressV](TbPoint at) {
            TbPenSetLocation(int16_t(pressH - v.scrollH), int16_t(pressV - v.scrollV));
            TbLineDrawToPoint(at.h, at.v);
        };
        // Without a relation to draw, the drag is still tracked but has no outline, since the
        // result is needed to tell a drag from a click.
        const bool dragsRelation = d && RelationDragType(d[kFdType]) && TableEditable(table);
        const bool moved = TrackDrag(point, 5, &release, dragsRelation ? line : DragOutline());
        if (moved && d && RelationDragType(d[kFdType])) {
            const int16_t target = TopTableAtPoint(release);
            // The release is in window coordinates of the scroll now in force, the same that the
            // hit tests use. A release over a title, an arrow or empty ground gives field 0 and
            // draws nothing.
            const int16_t targetField = FieldAtPoint(target, release);
            if (targetField != 0)
                DrawRelationBetween(table, field, target, targetField);
        } else if (!moved && twice) {
            Follow(3, table, field);
        }
        return;
    }
    // The arrows at the title's ends scroll the list a line (a page with Shift) while
    // the button is held: 10 ticks between steps, after the fifth one tick less a
    // step, down to 3.
    const StructureBox& shownBox = v.boxes[size_t(table - 1)];
    for (bool down : { false, true }) {
        // Arrows that are not drawn must not catch the press, or the ends of the title could not
        // be used to move the box.
        if (!shownBox.arrows || !TbPointInRect(point, BoxArrowRect(table, down)))
            continue;
        // At least 1, so that a box too low to show a row still scrolls with Shift.
        const int16_t page = std::max<int16_t>(1, shownBox.shown);
        const int16_t lines = int16_t((down ? 1 : -1) * ((TbModifiersGet() & kModifierShift) ? page : 1));
        // The arrow drawn pressed while the button is held, on the window itself.
        TbWindow* w = StructureWindow();
        TbPort* saved = TbPortCurrent();
        auto drawArrow = [&](bool pressed) {
            if (!w)
                return;
            TbPortSetCurrent(&w->port);
            TbClipSetRect(StructureViewRect());
            DrawBoxArrow(BoxArrowRect(table, down), down, pressed);
            TbPortSetCurrent(saved);
        };
        drawArrow(true);
        // The first step is taken at once; the loop then counts from 2, the number
        // ArrowRepeatDelay expects.
        ScrollFieldList(table, lines);
        for (int32_t step = 2; TbButtonStillDown(); ++step) {
            const uint32_t until = TbTicksGet() + uint32_t(ArrowRepeatDelay(step));
            // Waits out the delay but ends as soon as the button is up, so a short click gives one
            // step and no extra one.
            while (TbTicksGet() < until && TbButtonStillDown()) {
            }
            if (TbButtonStillDown())
                ScrollFieldList(table, lines);
        }
        drawArrow(false);
        InvalidateView();
        return;
    }
    // Field 0 marks the title. Presses on fields and arrows have returned before, so two of these
    // in time on one table are a double click on its title.
    const bool twice = SecondPress(when, StructureSelection::Table, table, 0);
    if (control) {
        TableContextMenu(point);
        return;
    }
    // The title dragged more than 4 pixels moves the box, never past the canvas's
    // left and top edges; a second press that stays put is a double click.
    TbPoint release {}, scrolled {};
    const TbRect startBox = v.boxes[size_t(table - 1)].rect;
    const int16_t startH = v.scrollH, startV = v.scrollV;
    const DragOutline outline = [&v, startBox, point, startH, startV](TbPoint at) {
        const TbRect r = MovedBox(startBox, int16_t(at.h - point.h + v.scrollH - startH),
                                  int16_t(at.v - point.v + v.scrollV - startV));
        FrameOutline(Offset(r, int16_t(-v.scrollH), int16_t(-v.scrollV)));
    };
    const bool moved = TrackDrag(point, 5, &release, TableEditable(table) ? outline : DragOutline(), &scrolled);
    if (!moved && twice && TableEditable(table)) {
        // With the command key, a double click runs the Explorer's action 2 on the table, the same
        // that item 5 of the table's menu runs, in place of opening the properties.
        if (modifiers & kModifierCommand)
            TheDesignServices().ExplorerTableAction(2, table);
        else
            Follow(1, table, 0);
        return;
    }
    if (moved) {
        Handle fa = FieldArrayOf(table);
        StructureBox& box = v.boxes[size_t(table - 1)];
        // The distance scrolled during the drag is added to that of the mouse, then MovedBox stops
        // the box at the canvas's edges. Width and height stay as they are.
        box.rect = MovedBox(box.rect, int16_t(release.h - point.h + scrolled.h), int16_t(release.v - point.v + scrolled.v));
        // The layout reads the rectangle from the field array, so the move would be undone by the
        // next line but one if it were not written here first.
        if (fa)
            std::memcpy(*fa + kFieldListBoxOffset, &box.rect, sizeof box.rect);
        LayoutAllTables();
        StoreTableBox(table);
        InvalidateView();
    }
}

namespace {

// The box's list scrolled so that the field's row is shown.
void ShowFieldInBox(int16_t table, int16_t field)
{
    const StructureViewState& v = TheStructureView();
    if (table < 1 || table > int16_t(v.boxes.size()))
        return;
    const StructureBox& box = v.boxes[size_t(table - 1)];
    // Scrolls by the least that shows the field. With first 10, field 5 gives 5 - 1 - 10 = -6 and
    // becomes the top row; with first 0 and 8 rows, field 12 gives 4 and becomes the bottom row.
    if (field <= box.first)
        ScrollFieldList(table, int16_t(field - 1 - box.first));
    else if (field > box.first + box.shown)
        ScrollFieldList(table, int16_t(field - box.first - box.shown));
}

void SelectShownField(int16_t table, int16_t field)
{
    SelectField(table, field);
    ShowFieldInBox(table, field);
}

} // namespace

// Returns true for the keys it handles, even if they had no effect, so that the event goes no
// further; other keys are left to the caller.
bool StructureKey(uint8_t key)
{
    StructureViewState& v = TheStructureView();
    // Without a selected table the count is 0, which makes the field keys below do nothing.
    const int16_t fields = v.table != 0 ? FieldArrayCount(FieldArrayOf(v.table)) : int16_t(0);
    switch (key) {
    case 1: // home
    case 4: // end
        if (fields > 0 && TableReadable(v.table))
            SelectShownField(v.table, key == 1 ? int16_t(1) : fields);
        break;
    case 8:
    case 127:
        DeleteSelectedRelation();
        break;
    case 9: {
        // NextTableBehind moves the current position but leaves the order itself alone, so
        // pressing the key again walks on through the tables and comes round to the first.
        const int16_t t = NextTableBehind(v.order, TableReadable);
        if (t != 0) {
            // Kept across the selection, which sets the current position itself; the walk must go
            // on from the place just found.
            const int16_t at = v.order.current;
            SelectTable(t);
            v.order.current = at;
            CenterOnTable(t);
        }
        break;
    }
    case 11: // page up
    case 12: // page down
        if (v.table != 0 && size_t(v.table) <= v.boxes.size()) {
            const int16_t page = std::max<int16_t>(1, v.boxes[size_t(v.table - 1)].shown);
            ScrollFieldList(v.table, key == 11 ? int16_t(-page) : page);
        }
        break;
    // From a table with no field selected, 30 starts at the last field and 31 at the first. At
    // either end the next number falls outside 1 to fields and the selection stays.
    case 30:
    case 31: {
        if (v.table == 0)
            return true;
        int16_t f = v.field;
        if (key == 30)
            f = f == 0 ? fields : int16_t(f - 1);
        else
            f = f == 0 ? int16_t(1) : int16_t(f + 1);
        if (f >= 1 && f <= fields)
            SelectShownField(v.table, f);
        break;
    }
    default: return false;
    }
    OpenPropertiesForSelection();
    return true;
}

void LoadTableOrder()
{
    StructureViewState& v = TheStructureView();
    // The orders are kept per user under the negated user number: user 3 has resource -3.
    const int16_t id = int16_t(-CurrentUserNumber());
    Handle copy = nullptr;
    if (GetResourceCopy(kTableOrderResType, id, &copy, true) == noErr && copy) {
        v.order = ReadTableOrder(reinterpret_cast<const uint8_t*>(*copy), TbHandleGetSize(copy), TableCount());
        TbHandleDispose(copy);
    } else {
        v.order = TableOrder {};
    }
    // A first run, or tables added since the order was saved, leave numbers missing. They are
    // appended and the completed order is stored at once, so the next load finds it whole.
    if (CompleteTableOrder(v.order, TableCount()))
        SaveTableOrder();
}

void SaveTableOrder()
{
    // Replaces the user's stored block: the old resource is deleted first, then the current order
    // is written under the same number.
    const StructureViewState& v = TheStructureView();
    const auto bytes = TableOrderBytes(v.order);
    const int16_t id = int16_t(-CurrentUserNumber());
    DeleteResourceData(kTableOrderResType, id, true);
    WriteResourceData(kTableOrderResType, id, bytes.data(), int32_t(bytes.size()), true);
}

namespace {

// The settings record: the window's rectangle, then a word of display options (bit 0
// the type icons). A record of the rectangle alone comes from before the options.
struct StructureSettings {
    int16_t rect[4] = {};
    bool hasRect = false;
    uint16_t options = 0;
};

StructureSettings ReadStructureSettings()
{
    StructureSettings s;
    Handle h = nullptr;
    // A missing record yields the defaults: no rectangle and all options off.
    if (GetResourceCopy(kStructureSettingsType, 0, &h, true) != noErr || !h)
        return s;
    const int32_t size = TbHandleGetSize(h);
    if (size >= 8) {
        for (int i = 0; i < 4; ++i)
            s.rect[i] = storedbytes::Get<int16_t>(reinterpret_cast<const uint8_t*>(*h) + 2 * i);
        s.hasRect = true;
    }
    // The options are read on their own, so a record of 8 bytes still gives its rectangle, with
    // options 0.
    if (size >= 10)
        s.options = storedbytes::Get<uint16_t>(reinterpret_cast<const uint8_t*>(*h) + 8);
    TbHandleDispose(h);
    return s;
}

// Writes rectangle and options together in 10 bytes. A caller that changes one of them must read
// the other first, as both callers do, or it would be lost.
void WriteStructureSettings(const int16_t rect[4], uint16_t options)
{
    uint8_t bytes[10];
    for (int i = 0; i < 4; ++i)
        storedbytes::Put<int16_t>(bytes + 2 * i, rect[i]);
    storedbytes::Put<uint16_t>(bytes + 8, options);
    DeleteResourceData(kStructureSettingsType, 0, true);
    WriteResourceData(kStructureSettingsType, 0, bytes, int32_t(sizeof bytes), true);
}

} // namespace

bool StoredStructureWindowRect(TbRect* rect)
{
    const StructureSettings s = ReadStructureSettings();
    if (!s.hasRect)
        return false;
    const TbRect r { s.rect[0], s.rect[1], s.rect[2], s.rect[3] };
    // A window smaller than 100 by 250 or placed at a negative position is not restored; the
    // caller's rectangle is left as it was and the false tells it to choose a place.
    if (r.bottom - r.top < 100 || r.right - r.left < 250 || r.top < 0 || r.left < 0)
        return false;
    *rect = r;
    return true;
}


namespace {
bool StoreSubtableBox(int16_t table, Handle array, const TbRect& box);
} // namespace

bool StructureTypeIconsOn()
{
    // Reads the stored record afresh on each call. The flag in the view can differ from it, as
    // that one also needs icons with a height.
    return (ReadStructureSettings().options & kStructureTypeIconsOption) != 0;
}

void SetStructureTypeIcons(bool on)
{
    StructureSettings s = ReadStructureSettings();
    // With a window open its present place goes into the record, so switching the icons does not
    // bring back an older position.
    if (TbWindow* w = StructureWindow()) {
        const int16_t r[4] = { w->bounds.top, w->bounds.left, w->bounds.bottom, w->bounds.right };
        std::copy(r, r + 4, s.rect);
    }
    s.options = uint16_t(on ? (s.options | kStructureTypeIconsOption) : (s.options & ~kStructureTypeIconsOption));
    WriteStructureSettings(s.rect, s.options);
    // Each box keeps the rows it shows: its height follows the new row height.
    StructureViewState& v = TheStructureView();
    // Taken before the metrics change. SetUpStructureMetrics lays the boxes out at the new row
    // height within their old heights, and that changes how many rows they show.
    std::vector<std::pair<Handle, int16_t>> shown;
    for (size_t t = 0; t < v.boxes.size(); ++t)
        shown.emplace_back(FieldArrayOf(int16_t(t + 1)), v.boxes[t].shown);
    for (const SubtableBox& sub : v.subtables)
        shown.emplace_back(sub.array, sub.box.shown);
    SetUpStructureMetrics();
    for (const auto& [fa, rows] : shown) {
        if (!fa || TbHandleGetSize(fa) < kFieldArrayHeader)
            continue;
        TbRect r;
        std::memcpy(&r, *fa + kFieldListBoxOffset, sizeof r);
        // The inverse of the layout's division, so the next layout finds the same count. With top
        // 50, title 20 and 8 rows of 24 the bottom is 50 + 192 + 20 + 16 = 278, and (278 - 20 - 50
        // - 14) / 24 is 8 again.
        r.bottom = int16_t(r.top + rows * v.metrics.rowHeight + v.metrics.titleHeight + 16);
        std::memcpy(*fa + kFieldListBoxOffset, &r, sizeof r);
    }
    // Takes the corrected rectangles into the boxes, whose values the stores below write out.
    LayoutAllTables();
    // The boxes' new heights are the structure's, for the next run.
    for (int16_t t = 1; t <= int16_t(v.boxes.size()); ++t)
        StoreTableBox(t);
    for (const SubtableBox& sub : v.subtables)
        StoreSubtableBox(sub.table, sub.array, sub.box.rect);
    if (TbWindow* w = StructureWindow())
        RefreshStructureView(w);
}

void StoreStructureWindowSettings()
{
    TbWindow* w = StructureWindow();
    if (!w)
        return;
    const int16_t words[4] = { w->bounds.top, w->bounds.left, w->bounds.bottom, w->bounds.right };
    // The options are read back and passed through, because the record is replaced as a whole.
    WriteStructureSettings(words, ReadStructureSettings().options);
}

// --- Drawing ---------------------------------------------------------------------------------

namespace {

// A box of the diagram: a table's, or a subtable's under the name of its field.
void DrawBoxOf(Handle fa, const StructureBox& box, const std::string& name)
{
    const StructureViewState& v = TheStructureView();
    if (!fa)
        return;
    const TbRect r = Offset(box.rect, int16_t(-v.scrollH), int16_t(-v.scrollV));
    // Rows come from the box handed in, not from the table number, so that subtable boxes, which
    // have none, are drawn by the same code.
    auto rowRect = [&](int16_t f) { return FieldRowRect(box, v.metrics, f, v.scrollH, v.scrollV); };
    TbForeColorSet(Rgb(0));
    TbBackColorSet(Rgb(0xFFFFFF));
    // Erasing first makes the box opaque: lines and boxes drawn earlier disappear behind it.
    TbRectErase(r);
    TbPenReset();
    // The frame in the table's colour.
    TbForeColorSet(DiagramColour(storedbytes::Get<int16_t>(*fa + kFaColour), Rgb(0)));
    TbRectFrame(r);
    // The title bar in the inactive caption colours.
    TbRect title = rowRect(0);
    TbForeColorSet(Rgb(gdi::GetSysColor(gdi::COLOR_INACTIVECAPTION)));
    TbRectPaint(title);
    TbForeColorSet(Rgb(gdi::GetSysColor(gdi::COLOR_INACTIVECAPTIONTEXT)));
    TbTextSetFont(kStructureFont);
    TbTextSetSize(kStructureFontSize);
    TbTextSetStyle(0);
    TbTextSetMode(1); // or: the title bar shows through
    const int16_t w = Width(name, 0);
    TbFontInfo info {};
    // Measured after Width, which leaves the plain style set; the ascent is used for the title and
    // for the rows below.
    TbFontGetMetrics(&info);
    TbPenSetLocation(int16_t((title.left + title.right - w) / 2), int16_t(title.top + 2 + info.ascent));
    TbTextDrawBytes(name.data(), 0, int16_t(name.size()));
    if (box.arrows) {
        // The scroll arrows at the title's ends.
        DrawBoxArrow(ArrowRectOf(title, false), false, false);
        DrawBoxArrow(ArrowRectOf(title, true), true, false);
    }
    // Ends at the last shown row or the last field, whichever comes first, as a box may be taller
    // than its list.
    for (int16_t f = int16_t(box.first + 1); f <= std::min<int16_t>(int16_t(box.first + box.shown), FieldArrayCount(fa)); ++f) {
        const TbRect row = rowRect(f);
        const uint8_t* d = FieldDescriptorAt(fa, f);
        const uint16_t flags = storedbytes::Get<uint16_t>(d + kFdFlags);
        const uint8_t face = uint8_t(((flags & kFieldFlagIndexed) ? 1 : 0) | ((flags & kFieldFlagInvisible) ? 2 : 0));
        TbForeColorSet(DiagramColour(storedbytes::Get<int16_t>(d + kFdColour), Rgb(0)));
        TbTextSetStyle(face);
        const std::string field = FieldNameText(fa, f);
        TbPenSetLocation(int16_t(row.left + 2), int16_t(row.top + v.metrics.textOffset + info.ascent));
        TbTextDrawBytes(field.data(), 0, int16_t(field.size()));
        // The type's number is its distance from the first icon. A type beyond the icons' range,
        // or an icon without a height, falls through to the name in text.
        if (v.typeIcons && d[kFdType] <= kLastTypeIcon - kFirstTypeIcon) {
            // The type's icon in the type column, centred on the row.
            const int16_t id = int16_t(kFirstTypeIcon + d[kFdType]);
            int16_t ih = 0, iw = 0;
            GetItemIconSize(id, &ih, &iw);
            if (ih > 0) {
                const int16_t top = int16_t(row.top + (row.bottom - row.top - ih) / 2);
                const TbRect icon { top, int16_t(row.right - 2 - iw), int16_t(top + ih), int16_t(row.right - 2) };
                DrawItemIcon(id, icon, true, false);
                continue;
            }
        }
        std::string type = Indexed(kFieldTypeList, FieldTypeStringItem(d[kFdType]));
        if (d[kFdType] == kFieldAlpha)
            type += std::to_string(storedbytes::Get<int16_t>(d + kFdAlphaLength));
        TbForeColorSet(Rgb(0));
        TbTextSetStyle(1);
        // Width resets the style to plain, which is why it is set once more before the text is
        // drawn.
        const int16_t tw = Width(type, 1);
        TbTextSetStyle(1);
        TbPenSetLocation(int16_t(row.right - 2 - tw), int16_t(row.top + v.metrics.textOffset + info.ascent));
        TbTextDrawBytes(type.data(), 0, int16_t(type.size()));
        TbTextSetStyle(0);
    }
}

void DrawBox(int16_t table)
{
    const StructureViewState& v = TheStructureView();
    if (table < 1 || table > int16_t(v.boxes.size()))
        return;
    DrawBoxOf(FieldArrayOf(table), v.boxes[size_t(table - 1)], TableNameText(table));
}

// A table's box and the boxes of its subtables.
void DrawTableTree(int16_t table)
{
    DrawBox(table);
    // Subtables follow their table at once, so they lie above it and still go behind a table drawn
    // later.
    for (const SubtableBox& sub : TheStructureView().subtables)
        if (sub.table == table)
            DrawBoxOf(sub.array, sub.box, sub.name);
}

} // namespace

Handle MakeTablePreview(int16_t table)
{
    StructureViewState& v = TheStructureView();
    if (v.boxes.empty())
        LayoutAllTables();
    if (table < 1 || table > int16_t(v.boxes.size()) || !FieldArrayOf(table))
        return nullptr;
    TbRect frame = v.boxes[size_t(table - 1)].rect;
    // The negative inset widens the picture by 5 pixels on each side, so the frame is not cut off.
    TbRectInset(&frame, -5, -5);
    const int16_t scrollH = v.scrollH, scrollV = v.scrollV;
    // The boxes are drawn at their canvas positions while the picture is recorded, so that they
    // fall inside the frame, which is in canvas coordinates. The view's own scroll is put back
    // afterwards.
    v.scrollH = v.scrollV = 0;
    Handle picture = RecordPreviewPicture(frame, [&] {
        TbPenReset();
        DrawTableTree(table);
    });
    v.scrollH = scrollH;
    v.scrollV = scrollV;
    return picture;
}

namespace {

// The shadows under relation lines: darker under a line of its own colour.
constexpr uint32_t kRelationShadow = 0xD0D0D0, kColouredRelationShadow = 0xA0A0A0;

void DrawRelationPath(const RelationPathPoints& p, int16_t dh, int16_t dv)
{
    TbPenReset();
    TbPenSetSize(2, 2);
    // A field related to itself is shown as an oval beside its row instead of three segments; it
    // has no arrowhead.
    if (p.loop) {
        TbRect oval = p.bounds;
        TbRectOffset(&oval, dh, dv);
        TbOvalFrame(oval);
        TbPenReset();
        return;
    }
    TbPenSetLocation(int16_t(p.a.h + dh), int16_t(p.a.v + dv));
    TbLineDrawToPoint(int16_t(p.b.h + dh), int16_t(p.b.v + dv));
    TbLineDrawToPoint(int16_t(p.c.h + dh), int16_t(p.c.v + dv));
    TbLineDrawToPoint(int16_t(p.d.h + dh), int16_t(p.d.v + dv));
    // The arrowhead at D, along the last segment.
    const int16_t dir = p.d.h > p.c.h ? int16_t(-4) : int16_t(4);
    TbPenSetLocation(int16_t(p.d.h + dh), int16_t(p.d.v + dv));
    TbLineDrawToPoint(int16_t(p.d.h + dh + dir), int16_t(p.d.v + dv - 4));
    TbPenSetLocation(int16_t(p.d.h + dh), int16_t(p.d.v + dv));
    TbLineDrawToPoint(int16_t(p.d.h + dh + dir), int16_t(p.d.v + dv + 4));
    TbPenReset();
}

void DrawRelationLine(int16_t table, int16_t field, bool printing)
{
    const RelationPathPoints p = StructureRelationPath(table, field);
    const uint8_t* d = FieldDescriptorAt(FieldArrayOf(table), field);
    const int16_t colour = d ? storedbytes::Get<int16_t>(d + kFdRelationColour) : int16_t(0);
    // The shadow is drawn 2 pixels down and right before the line, so that the line covers it. On
    // paper it is left out.
    if (!printing) {
        TbForeColorSet(Rgb(colour != 0 ? kColouredRelationShadow : kRelationShadow));
        DrawRelationPath(p, 2, 2);
    }
    TbForeColorSet(DiagramColour(colour, Rgb(0)));
    DrawRelationPath(p, 0, 0);
    TbForeColorSet(Rgb(0));
}

void DrawSelection()
{
    // Draws in exclusive-or mode, so a second call with the same selection, phase and scroll
    // removes the frame. The idle handler depends on this to animate it, and nothing may change
    // these values between the two calls.
    const StructureViewState& v = TheStructureView();
    TbPattern pattern;
    std::memcpy(pattern.rows, v.patterns[v.phase & 7], 8);
    TbPenReset();
    TbPenSetMode(10); // exclusive or
    TbPenSetPattern(pattern);
    if (v.kind == StructureSelection::Table) {
        TbRect r = TableBoxRect(v.table);
        // A pen of 3 on a rectangle widened by 3 puts the moving frame just outside the box, where
        // it does not touch its contents.
        TbRectInset(&r, -3, -3);
        TbPenSetSize(3, 3);
        TbRectFrame(r);
    } else if (v.kind == StructureSelection::Field) {
        TbRectFrame(StructureFieldRowRect(v.table, v.field));
    } else if (v.kind == StructureSelection::Relation) {
        const RelationPathPoints p = StructureRelationPath(v.table, v.field);
        TbPenSetSize(2, 2);
        TbPenSetLocation(p.a.h, p.a.v);
        TbLineDrawToPoint(p.b.h, p.b.v);
        TbLineDrawToPoint(p.c.h, p.c.v);
        TbLineDrawToPoint(p.d.h, p.d.v);
    }
    TbPenReset();
}

// The part of the window the diagram may use: the port without the 15 pixels for the scroll bars
// at the right and bottom. Clicks, clipping and centring all refer to this area.
TbRect ViewRect(TbWindow* w)
{
    TbRect r = w->port.portRect;
    r.bottom = int16_t(r.bottom - kScrollBarSize);
    r.right = int16_t(r.right - kScrollBarSize);
    return r;
}

} // namespace

namespace {

// The background picture's frame: its bytes 2 to 9 (top, left, bottom, right), in
// the host order of a loaded picture's header.
TbRect PictureFrame(Handle picture)
{
    int16_t words[4] = {};
    // The first word is skipped; the next four are copied in the order TbRect expects.
    std::memcpy(words, *picture + 2, sizeof words);
    return TbRect { words[0], words[1], words[2], words[3] };
}

} // namespace

void DrawStructureContent(const TbRect& view, bool printing)
{
    StructureViewState& v = TheStructureView();
    // Guards against tables added or removed since the last layout, as the loops below take the
    // boxes by table number.
    if (v.boxes.size() != size_t(TableCount()))
        LayoutAllTables();
    TbClipSetRect(view);
    TbBackColorSet(Rgb(printing ? 0xFFFFFF : gdi::GetSysColor(gdi::COLOR_BTNFACE)));
    TbRectErase(view);
    // The structure's background picture lies on the canvas under everything.
    Handle picture = nullptr;
    if (GetResourceCopy(kPictType, kBackgroundPicture, &picture, true) == noErr && picture) {
        if (TbHandleGetSize(picture) > 10) {
            TbRect frame = PictureFrame(picture);
            // Moves the picture's top-left corner to the canvas origin, whatever its frame says,
            // and then by the scroll. A frame starting at 20 with a scroll of 100 is shifted by
            // -120 and starts at -100.
            TbRectOffset(&frame, int16_t(-frame.left - v.scrollH), int16_t(-frame.top - v.scrollV));
            TbForeColorSet(Rgb(0));
            TbBackColorSet(Rgb(0xFFFFFF));
            TbPictureDraw(picture, frame);
        }
        TbHandleDispose(picture);
    }
    for (int16_t t = 1; t <= TableCount(); ++t) {
        if (!TableReadable(t))
            continue;
        for (int16_t f = 1; f <= FieldArrayCount(FieldArrayOf(t)); ++f) {
            int16_t rt = 0, rf = 0;
            // Both ends must be readable, so the line gives no hint of a table the user may not
            // see.
            if (!RelatedFieldOf(t, f, &rt, &rf) || !TableReadable(rt))
                continue;
            TbRect bounds = StructureRelationPath(t, f).bounds, meet {};
            // Widened by 6 since the shadow, the pen and the arrowhead reach beyond the bare
            // points; without it, a line at the edge of the area to draw would lose them.
            TbRectInset(&bounds, -6, -6);
            if (TbRectIntersect(bounds, view, &meet))
                DrawRelationLine(t, f, printing);
        }
    }
    // Back to front; hidden invisible tables skipped; the current one on top.
    const int16_t current = v.order.current >= 0 && size_t(v.order.current) < v.order.tables.size()
        ? v.order.tables[size_t(v.order.current)] : int16_t(0);
    auto shown = [&v](int16_t t) { return TableReadable(t) && !(v.order.hideInvisible && TableInvisible(t)); };
    for (int16_t t : v.order.tables)
        if (t != current && shown(t))
            DrawTableTree(t);
    // The current table is passed over in the loop and drawn here, which lifts it above the others
    // without changing the stored order.
    if (current != 0 && shown(current))
        DrawTableTree(current);
    if (!printing)
        DrawSelection();
    // White and black are put back because the pictures and controls drawn next take the port's
    // colours.
    TbBackColorSet(Rgb(0xFFFFFF));
    TbForeColorSet(Rgb(0));
}

void DrawStructureView(TbWindow* window)
{
    if (!window)
        return;
    StructureViewState& v = TheStructureView();
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&window->port);
    DrawStructureContent(ViewRect(window), false);
    ++v.draws;
    // The content was clipped to the view, which excludes the scroll bars, so the clip is opened
    // to the whole port before they are placed and drawn.
    TbClipSetRect(window->port.portRect);
    PlaceStructureScrollBars(window);
    TbControlDraw(v.vBar);
    TbControlDraw(v.hBar);
    TbPortSetCurrent(saved);
}

// --- Changes through the engine ------------------------------------------------------------

int16_t NewStructureTable(const std::string& name, TbPoint where)
{
    // Refused before the engine is asked, since a table beyond the limit could not be held in a
    // stored order.
    if (TableEntries().size() >= size_t(kMaxStructureTables)) {
        AlertDialogText("The structure holds 255 tables already: no table is created.");
        return 0;
    }
    int16_t table = 0;
    if (int16_t e = AddTableToOpenDatabase(name, {}, &table); e != noErr) {
        AlertDialogText("The table \"" + name + "\" could not be created (error " + std::to_string(e) + ").");
        return 0;
    }
    StructureViewState& v = TheStructureView();
    // A negative point means that the caller has no place in mind, and the box stays where the
    // engine put it.
    if (Handle fa = FieldArrayOf(table); fa && where.h >= 0 && where.v >= 0) {
        TbRect box {};
        std::memcpy(&box, *fa + kFieldListBoxOffset, sizeof box);
        // The box is first brought to the origin with its size kept, then moved to the click,
        // which becomes a canvas position by adding the scroll.
        box = MovedBox(Offset(box, int16_t(-box.left), int16_t(-box.top)), int16_t(where.h + v.scrollH),
                       int16_t(where.v + v.scrollV));
        std::memcpy(*fa + kFieldListBoxOffset, &box, sizeof box);
    }
    // The order must know the table before SelectTable looks it up, and the layout must give it a
    // box before StoreTableBox reads one.
    BringToFrontOfOrder(v.order, table);
    LayoutAllTables();
    StoreTableBox(table);
    SelectTable(table);
    return table;
}

bool DrawRelationBetween(int16_t table, int16_t field, int16_t relatedTable, int16_t relatedField)
{
    const uint8_t* from = FieldDescriptorAt(FieldArrayOf(table), field);
    const uint8_t* to = FieldDescriptorAt(FieldArrayOf(relatedTable), relatedField);
    // Refused unless both fields exist, are of the same type, that type may carry a relation, and
    // both tables can be edited. Callers can therefore pass field 0 and rely on the false.
    if (!from || !to || !RelationDragType(from[kFdType]) || from[kFdType] != to[kFdType] ||
        !TableEditable(table) || !TableEditable(relatedTable))
        return false;
    DatabaseContext& c = TheDatabaseContext();
    if (!c.open || c.structureRef <= 0)
        return false;
    {
        // The inner block bounds the life of the batch, so it has ended before the open tables are
        // changed and refreshed below.
        StructureEditBatch batch;
        const int16_t previous = PseudoCurResFile();
        int16_t e = CreateRelation(c.structureRef, table, field, relatedTable, relatedField);
        PseudoUseResFile(c.structureRef);
        // The file is written out when the relation was created; on an error this is skipped.
        // Either way the file that was current before is selected again.
        if (e == noErr)
            e = PseudoUpdateResFile(c.structureRef);
        PseudoUseResFile(previous);
        if (e != noErr) {
            AlertDialogText("The relation could not be stored (error " + std::to_string(e) + ").");
            return false;
        }
    }
    // The engine's own field array follows the file; a relation within one table
    // loads nothing automatically.
    uint8_t* d = FieldDescriptorAt(FieldArrayOf(table), field);
    storedbytes::Put<int16_t>(d + kFdRelatedTable, relatedTable);
    storedbytes::Put<int16_t>(d + kFdRelatedField, relatedField);
    // 0x0060 is the two automatic loading bits, 0x0020 one-to-many and 0x0040 many-to-one; both
    // are cleared and the other flags stay.
    if (relatedTable == table)
        storedbytes::Put<uint16_t>(d + kFdFlags, uint16_t(storedbytes::Get<uint16_t>(d + kFdFlags) & ~0x0060u));
    // Comes before the selection, since a refresh lays out the view again and the selected path
    // should be that of the new relation.
    RefreshAllTables(true);
    SelectRelation(table, field);
    return true;
}

PictureCompression StoredPictureCompression(int16_t table, int16_t field)
{
    Handle copy = nullptr;
    PictureCompression s;
    // The settings lie under a type made from the table's field array number, with the field as
    // the resource number. Where there are none, the defaults of the structure are returned.
    if (GetResourceCopy(PictureCompressionType(FieldArrayId(table)), field, &copy, true) == noErr && copy) {
        s = ReadPictureCompression(reinterpret_cast<const uint8_t*>(*copy), TbHandleGetSize(copy));
        TbHandleDispose(copy);
    }
    return s;
}

bool StorePictureCompression(int16_t table, int16_t field, const PictureCompression& settings)
{
    // The settings belong to picture fields; other types are refused before anything stored is
    // deleted.
    const uint8_t* d = FieldDescriptorAt(FieldArrayOf(table), field);
    if (!d || d[kFdType] != kFieldPicture)
        return false;
    const ResType type = PictureCompressionType(FieldArrayId(table));
    const auto bytes = PictureCompressionBytes(settings);
    DeleteResourceData(type, field, true);
    return WriteResourceData(type, field, bytes.data(), int32_t(bytes.size()), true) == noErr;
}

namespace {
void ScrollBarAction(TbControl* control, int16_t part);
}

// --- The window --------------------------------------------------------------------------------

bool StructureWindowProc(TbWindow* window, int32_t, int32_t message, const uint8_t*, void* data)
{
    // A handler for this kind may be called for a window that is not the present structure window,
    // and then declines. True means that the message was dealt with here.
    if (!window || window != StructureWindow())
        return false;
    switch (message) {
    case kWindowMessageClose:
        // The order is saved and missing indexes are made while the view is still complete. The
        // window is then hidden rather than disposed of.
        CloseStructureView();
        TbWindowHide(window);
        return true;
    case kWindowMessageRedraw: DrawStructureView(window); return true;
    // Returns false so that the idle message goes on to others as well.
    case kWindowMessageIdle: StructureIdle(window); return false;
    case kWindowMessageEvent: {
        const auto* event = static_cast<const TbEventRecord*>(data);
        if (!event)
            return false;
        if (event->what == kEventMouseDown) {
            TbWindow* hit = nullptr;
            const int16_t part = TbWindowFindAtPoint(event->where, &hit);
            if (part != kTbInContent)
                return false;
            // The first click brings the window to the front and is acted on too; it is not
            // swallowed.
            if (TbWindowGetFront() != window)
                TbWindowSelect(window);
            TbPort* saved = TbPortCurrent();
            TbPortSetCurrent(&window->port);
            TbPoint local = event->where;
            // Converts in the window's own port, because the conversion refers to the current one,
            // and restores the caller's port at once.
            TbPortGlobalToLocal(&local);
            TbPortSetCurrent(saved);
            // The scroll bars: arrows and page parts scroll while held, the thumb when let go.
            TbControl* bar = nullptr;
            StructureViewState& v = TheStructureView();
            if (TbControlFindAtPoint(window, local, &bar) != 0 && bar && (bar == v.vBar || bar == v.hBar)) {
                // Arrows and page parts scroll during the tracking through the action set when the
                // bar was made. The thumb has no effect until it is let go, and its new value is
                // applied here.
                if (TbControlTrack(bar, local, nullptr) == kTbPartThumb)
                    ScrollBarAction(bar, kTbPartThumb);
                return true;
            }
            if (TbPointInRect(local, ViewRect(window)))
                ClickInStructure(local, event->modifiers, event->when);
            return true;
        }
        if (event->what == kEventKeyDown && (event->modifiers & 0x0100) != 0 && (event->message & 0xFF) == '9') {
            // The design resources copied out for translation.
            ExportDesignResources(kDesignExportBase);
            return true;
        }
        // Keys with the modifier 0x0100 are not taken, so menu shortcuts are not read as editing
        // keys.
        if ((event->what == kEventKeyDown || event->what == kEventAutoKey) && (event->modifiers & 0x0100) == 0)
            return StructureKey(uint8_t(event->message & 0xFF));
        return false;
    }
    default: return false;
    }
}

// The one place that scrolls by a distance. It clamps the position, sets the scroll bar and shifts
// the pixels, so callers need neither know the limits nor ask for a redraw.
void ScrollViewBy(bool horizontal, int32_t delta)
{
    StructureViewState& v = TheStructureView();
    TbWindow* w = StructureWindow();
    int16_t& position = horizontal ? v.scrollH : v.scrollV;
    // Held within 0 and the canvas margin. At position 10 a step of -16 therefore moves by 10, and
    // at 0 it does nothing.
    const int16_t now = int16_t(std::clamp<int32_t>(position + delta, 0, kStructureCanvasMargin));
    const int16_t moved = int16_t(now - position);
    if (moved == 0)
        return;
    // Stored before the pixels move, as the drawing of the uncovered strip uses the new position.
    // Scrolling right by 16 shifts the pixels 16 to the left.
    position = now;
    TbControlSetValue(horizontal ? v.hBar : v.vBar, now);
    // The pixels move; only what they uncovered is drawn again.
    if (w)
        TbWindowScrollRect(w, ViewRect(w), horizontal ? int16_t(-moved) : int16_t(0),
                           horizontal ? int16_t(0) : int16_t(-moved), nullptr);
}

bool ServeStructureWindowEvent(const TbEventRecord& event)
{
    TbWindow* w = StructureWindow();
    if (!w)
        return false;
    switch (event.what) {
    case kEventOperatingSystem: {
        // The wheel arrives as an operating system event told apart by the top byte of its
        // message; other events of that class are left alone.
        if ((event.message >> 24) != (kOsWheelMessage >> 24))
            return false;
        TbWindow* hit = nullptr;
        if (TbWindowFindAtPoint(event.where, &hit) != kTbInContent || hit != w)
            return false;
        // Notches away from the user scroll up; with Shift the view scrolls sideways.
        const int16_t notches = int16_t(uint16_t(event.message & 0xFFFF));
        // The low word is signed. Three notches away from the user give -3 * 16 = -48, which moves
        // the view up.
        ScrollViewBy((event.modifiers & kModifierShift) != 0, -int32_t(notches) * kWheelStep);
        return true;
    }
    case kEventUpdate:
        if (TbWindowFromId(event.message) != w)
            return false;
        // The update region must be opened before drawing and closed after it, or the same update
        // would be reported again.
        BeginWindowUpdate(w);
        DrawStructureView(w);
        EndWindowUpdate(w);
        return true;
    case kEventMouseDown: {
        TbWindow* hit = nullptr;
        if (TbWindowFindAtPoint(event.where, &hit) != kTbInContent || hit != w)
            return false;
        // The handler takes its data as a pointer to non-const, so it gets a copy and the caller's
        // event stays as it is.
        TbEventRecord copy = event;
        return StructureWindowProc(w, 0, kWindowMessageEvent, nullptr, &copy);
    }
    case kEventKeyDown:
    case kEventAutoKey: {
        // Keys belong to the front window; a click, in contrast, is accepted behind others because
        // it brings the window forward.
        if (TbWindowGetFront() != w)
            return false;
        TbEventRecord copy = event;
        return StructureWindowProc(w, 0, kWindowMessageEvent, nullptr, &copy);
    }
    default: return false;
    }
}

// Puts the window's functions into the service tables through which the Explorer, the settings and
// the engine reach it. RemoveStructureWindow takes them out again, and the two lists have to be
// kept in step.
void InstallStructureWindow()
{
    SetWindowKindHandler(kStructureWindowKind, StructureWindowProc);
    DesignServices& d = TheDesignServices();
    d.SetUpStructureMetrics = [] {
        // The table order is loaded along with the metrics, so a view set up through this service
        // has both before it is drawn.
        SetUpStructureMetrics();
        LoadTableOrder();
    };
    d.RefreshStructureWindow = [] { RefreshStructureView(StructureWindow()); };
    // The field dialog (field 0 asks for a new field of the table), the table's and the
    // relation's.
    d.OpenStructureProperties = [](int16_t kind, int16_t table, int16_t field) {
        // Turns the field 0 of the callers into the -1 the field dialog takes for a new field, and
        // offers the type used last.
        if (kind == 3)
            return OpenFieldProperties(table, field == 0 ? int16_t(-1) : field, TheFieldDialog().lastType);
        if (kind == 1)
            return OpenTableProperties(table);
        if (kind == 2)
            return OpenRelationProperties(table, field);
        AlertDialogText("The property dialogs are not available yet.");
        return false;
    };
    ExplorerServices& e = TheExplorerServices();
    e.StoreStructureWindowSettings = [] {
        StoreStructureWindowSettings();
        // Without a window the order may not have been loaded, and saving it then could replace
        // the user's order with an empty one.
        if (StructureWindow())
            SaveTableOrder();
    };
    // The structure calls' refusals (a name taken, a character refused) are told.
    StructureCreationServices& creation = TheStructureCreationServices();
    // An alert set by someone else is kept.
    if (!creation.alert)
        creation.alert = [](int16_t item) { AlertDialogText(Indexed(550, item)); };
    e.CheckFieldRelation = CheckFieldRelation;
    e.RelationIntegrityChanged = [] {
        RecomputeRelationTargets();
        RefreshStructureView(StructureWindow());
    };
    // Looks the service up at the time of the call, so that it reaches whichever function is
    // installed then.
    gSettingsServices.RelationIntegrityChanged = [](bool) { TheExplorerServices().RelationIntegrityChanged(); };
    e.TablesRefreshed = [] {
        if (!DesignProcessRunning())
            return;
        // A differing number of tables means that some were added or removed. The order is then
        // read anew, which drops the numbers that no longer exist and appends new ones.
        if (TheStructureView().order.tables.size() != size_t(TableCount()))
            LoadTableOrder();
        RefreshStructureView(StructureWindow());
    };
}

void RemoveStructureWindow()
{
    SetWindowKindHandler(kStructureWindowKind, nullptr);
    // A fresh object supplies the services' built-in defaults, so that after removal the callers
    // still find what they would have had without this window.
    const ExplorerServices least;
    TheExplorerServices().StoreStructureWindowSettings = least.StoreStructureWindowSettings;
    TheExplorerServices().TablesRefreshed = least.TablesRefreshed;
    TheExplorerServices().CheckFieldRelation = least.CheckFieldRelation;
    TheExplorerServices().RelationIntegrityChanged = least.RelationIntegrityChanged;
    gSettingsServices.RelationIntegrityChanged = SettingsServices {}.RelationIntegrityChanged;
    TheDesignServices().OpenStructureProperties = [](int16_t, int16_t, int16_t) {
        AlertDialogText("The property dialogs are not available yet.");
        return false;
    };
    // Forgets boxes, order, selection and scroll bars. The next use starts with a row height to be
    // measured.
    TheStructureView() = StructureViewState {};
}

// --- Scrolling and centring ------------------------------------------------------------------

namespace {

void ScrollBarAction(TbControl* control, int16_t part)
{
    StructureViewState& v = TheStructureView();
    const bool horizontal = control == v.hBar;
    const TbRect view = StructureViewRect();
    // A page is the length of the view in the bar's direction, the same value that the bar is
    // given as its view size.
    const int32_t page = horizontal ? view.right - view.left : view.bottom - view.top;
    switch (part) {
    case kTbPartUpArrow: ScrollViewBy(horizontal, -kWheelStep); break;
    case kTbPartDownArrow: ScrollViewBy(horizontal, kWheelStep); break;
    case kTbPartPageUp: ScrollViewBy(horizontal, -page); break;
    case kTbPartPageDown: ScrollViewBy(horizontal, page); break;
    case kTbPartThumb:
        // ScrollViewBy takes a distance, so the bar's new value is compared with the position. The
        // position must still be the old one here, or the distance would come out as 0.
        ScrollViewBy(horizontal, TbControlGetValue(control) - (horizontal ? v.scrollH : v.scrollV));
        break;
    default: break;
    }
}

} // namespace

TbRect StructureViewRect()
{
    TbWindow* w = StructureWindow();
    // An empty rectangle without a window, in which no point lies.
    return w ? ViewRect(w) : TbRect {};
}

void PlaceStructureScrollBars(TbWindow* window)
{
    if (!window)
        return;
    StructureViewState& v = TheStructureView();
    const TbRect port = window->port.portRect;
    // The vertical bar comes first, then the horizontal one. Each overlaps the port's edge by a
    // pixel so that the outer border falls outside, and both leave the corner between them free.
    const TbRect places[2] = {
        { int16_t(port.top - 1), int16_t(port.right - kScrollBarSize), int16_t(port.bottom - kScrollBarSize + 1),
          int16_t(port.right + 1) },
        { int16_t(port.bottom - kScrollBarSize), int16_t(port.left - 1), int16_t(port.bottom + 1),
          int16_t(port.right - kScrollBarSize + 1) },
    };
    for (int i = 0; i < 2; ++i) {
        // A reference to the state's own pointer, so that setting it below changes the view.
        TbControl*& bar = i == 0 ? v.vBar : v.hBar;
        const TbRect& r = places[i];
        // A bar left from another window is not moved over; the pointer is dropped and a new bar
        // is made for this one.
        if (bar && bar->window != window)
            bar = nullptr;
        if (!bar) {
            bar = TbControlNew(window, r, nullptr, true, i == 0 ? v.scrollV : v.scrollH, 0, kStructureCanvasMargin,
                               kTbScrollBar, 0);
            if (!bar)
                continue;
            // Gives the control the address of the pointer kept in the view. That address is
            // lasting because the view is one static object.
            bar->holder = &bar;
            TbControlSetAction(bar, ScrollBarAction);
        } else if (std::memcmp(&bar->rect, &r, sizeof r) != 0) {
            TbControlMove(bar, r.left, r.top);
            TbControlResize(bar, int16_t(r.right - r.left), int16_t(r.bottom - r.top));
        }
        const TbRect view = ViewRect(window);
        TbControlSetViewSize(bar, i == 0 ? view.bottom - view.top : view.right - view.left);
    }
}

bool CenterOnTable(int16_t table)
{
    StructureViewState& v = TheStructureView();
    TbWindow* w = StructureWindow();
    if (!w || table < 1 || table > int16_t(v.boxes.size()))
        return false;
    int16_t h = v.scrollH, vv = v.scrollV;
    // False when part of the box is in the inset view already, so following a relation or the Tab
    // key does not make the view jump.
    if (!CenteredScroll(v.boxes[size_t(table - 1)].rect, ViewRect(w), kStructureCanvasMargin, &h, &vv))
        return false;
    // Both directions change at once, so the values are set directly and the window is redrawn as
    // a whole instead of shifting pixels twice.
    v.scrollH = h;
    v.scrollV = vv;
    TbControlSetValue(v.hBar, h);
    TbControlSetValue(v.vBar, vv);
    InvalidateView();
    return true;
}

// --- Changes of fields, relations and tables ---------------------------------------------

namespace {

// A change of the structure file, written once when it went well.
int16_t InStructureFile(const std::function<int16_t(int16_t file)>& change)
{
    // Without an open structure file the result is -1, which the callers report like another
    // error.
    DatabaseContext& c = TheDatabaseContext();
    if (!c.open || c.structureRef <= 0)
        return -1;
    // Lives until the function returns, so the change and the update below fall in one batch.
    StructureEditBatch batch;
    const int16_t previous = PseudoCurResFile();
    int16_t e = change(c.structureRef);
    // The change may have made another file current, hence the selection before the update. The
    // file that was current at the start is put back on success and failure alike.
    PseudoUseResFile(c.structureRef);
    if (e == noErr)
        e = PseudoUpdateResFile(c.structureRef);
    PseudoUseResFile(previous);
    return e;
}

uint16_t FieldFlags(int16_t table, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(FieldArrayOf(table), field);
    return d ? storedbytes::Get<uint16_t>(d + kFdFlags) : uint16_t(0);
}

// Setters, so that the file's descriptor and the open table's take the same values
// whether or not they are one block.
std::function<void(uint8_t*)> SetFlags(uint16_t mask, bool on)
{
    // Mask and direction are captured by value and the setter works on whatever the descriptor
    // holds. Applying it twice to one block gives the same as once.
    return [mask, on](uint8_t* d) {
        const uint16_t f = storedbytes::Get<uint16_t>(d + kFdFlags);
        storedbytes::Put<uint16_t>(d + kFdFlags, uint16_t(on ? (f | mask) : (f & ~mask)));
    };
}

constexpr uint16_t kLoadOneToMany = 0x0020;
constexpr uint16_t kLoadManyToOne = 0x0040;
constexpr int16_t kConfirmList = 852;
constexpr int16_t kRemoveIndexItem = 54;
constexpr int32_t kPrefsInvisibleAt = 12;

bool LockedByAnotherDesigner(int16_t) { return false; }

} // namespace

void StoreTableBox(int16_t table)
{
    // Stores the box as the last layout left it, so the layout must have run. A table that cannot
    // be edited is passed over without a message.
    const StructureViewState& v = TheStructureView();
    if (table < 1 || table > int16_t(v.boxes.size()) || !TableEditable(table))
        return;
    const TbRect box = v.boxes[size_t(table - 1)].rect;
    if (const int16_t e = InStructureFile([&](int16_t file) { return SetTableBox(file, table, box); }); e != noErr)
        AlertDialogText("The table's place could not be stored in the structure (error " + std::to_string(e) + ").");
}

namespace {

bool StoreSubtableBox(int16_t table, Handle array, const TbRect& box)
{
    if (!array || TbHandleGetSize(array) < kFieldArrayHeader || !TableEditable(table) || LockedByAnotherDesigner(table))
        return false;
    // The file is addressed by the chain of subtable fields and not by the handle, which has a
    // meaning in memory alone. An empty chain means that the array is no longer under this table.
    const std::vector<int16_t> path = SubtablePath(table, array);
    if (path.empty())
        return false;
    if (const int16_t e = InStructureFile([&](int16_t file) { return SetSubtableBox(file, table, path, box); }); e != noErr) {
        AlertDialogText("The subtable's place could not be stored in the structure (error " + std::to_string(e) + ").");
        return false;
    }
    // The open array follows once the file has taken the box; on failure the caller puts the old
    // rectangle back.
    std::memcpy(*array + kFieldListBoxOffset, &box, sizeof box);
    return true;
}

} // namespace

// The way most single field changes go: first the descriptor in the structure file, then the one
// in the open table. If the file refuses, the open table is not touched. The setter runs on both,
// so it must depend on nothing but the descriptor and set values rather than toggle them.
bool ChangeStructureField(int16_t table, int16_t field, const std::function<void(uint8_t*)>& change)
{
    uint8_t* open = FieldDescriptorAt(FieldArrayOf(table), field);
    if (!open || !TableEditable(table) || LockedByAnotherDesigner(table))
        return false;
    const int16_t e = InStructureFile(
        [&](int16_t file) { return ChangeFieldDescriptor(file, table, field, change); });
    if (e != noErr) {
        AlertDialogText("The field could not be changed in the structure (error " + std::to_string(e) + ").");
        return false;
    }
    change(open);
    return true;
}

bool ChangeStructureSubfield(int16_t table, int16_t subtableField, int16_t field,
                             const std::function<void(uint8_t*)>& change)
{
    // Reaches one level down: the path given to the file holds just the one subtable field.
    // Otherwise it works like ChangeStructureField.
    uint8_t* open = FieldDescriptorAt(FieldArraySubtable(FieldArrayOf(table), subtableField), field);
    if (!open || !TableEditable(table) || LockedByAnotherDesigner(table))
        return false;
    const int16_t e = InStructureFile(
        [&](int16_t file) { return ChangeSubfieldDescriptor(file, table, { subtableField }, field, change); });
    if (e != noErr) {
        AlertDialogText("The field could not be changed in the structure (error " + std::to_string(e) + ").");
        return false;
    }
    change(open);
    return true;
}

bool DeleteSelectedRelation()
{
    StructureViewState& v = TheStructureView();
    if (v.kind != StructureSelection::Relation)
        return false;
    // Copied first, because clearing the selection sets both to 0.
    const int16_t table = v.table, field = v.field;
    if (!TableEditable(table) || LockedByAnotherDesigner(table))
        return false;
    ClearSelection();
    if (!CommitRelation(false, table, field))
        return false;
    LayoutAllTables();
    InvalidateView();
    return true;
}

namespace {

void MakeIndex(int16_t table, int16_t field)
{
    // The index is queued after the flag has been stored, so a refused change does not leave a
    // build without a field that asks for it.
    if (ChangeStructureField(table, field, SetFlags(kFieldFlagIndexed, true)))
        QueueIndexBuild(FieldArrayOf(table), field);
}

} // namespace

bool ToggleRelationLoading(int16_t table, int16_t field, bool oneToMany)
{
    int16_t rt = 0, rf = 0;
    if (!RelatedFieldOf(table, field, &rt, &rf))
        return false;
    const uint16_t bit = oneToMany ? kLoadOneToMany : kLoadManyToOne;
    // Reads the present state to turn it over; the setter itself gets a fixed direction.
    const bool on = (FieldFlags(table, field) & bit) == 0;
    if (!ChangeStructureField(table, field, SetFlags(bit, on)))
        return false;
    // Loading from one to many looks for the records by the value of this field, so switching it
    // on gives the field an index if it has none. Switching it off leaves the index in place.
    if (on && oneToMany && (FieldFlags(table, field) & kFieldFlagIndexed) == 0)
        MakeIndex(table, field);
    RefreshAllTables(true);
    return true;
}

bool ToggleFieldInvisible(int16_t table, int16_t field)
{
    const bool on = (FieldFlags(table, field) & kFieldFlagInvisible) == 0;
    if (!ChangeStructureField(table, field, SetFlags(kFieldFlagInvisible, on)))
        return false;
    // Laid out again because invisible fields are drawn in another style, which can change the
    // widest name and so the box's width.
    LayoutAllTables();
    InvalidateView();
    return true;
}

bool ToggleFieldIndex(int16_t table, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(FieldArrayOf(table), field);
    // The types that may carry a relation are also the ones that may be indexed.
    if (!d || !RelationDragType(d[kFdType]))
        return false;
    if ((FieldFlags(table, field) & kFieldFlagIndexed) == 0) {
        MakeIndex(table, field);
    } else {
        if (!ConfirmIndexedDialog(nullptr, kConfirmList, kRemoveIndexItem, nullptr, 0))
            return false;
        // The number of the index is read before the descriptor is changed, as it is needed to
        // queue the deletion afterwards.
        const int16_t index = storedbytes::Get<int16_t>(d + kFdIndex);
        if (!ChangeStructureField(table, field, SetFlags(kFieldFlagIndexed, false)))
            return false;
        // A field can be flagged while its index has no number yet; then there is nothing to
        // delete.
        if (index > 0)
            QueueIndexDeletion(index);
    }
    LayoutAllTables();
    InvalidateView();
    return true;
}

bool TableInvisible(int16_t table)
{
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    // One byte within the table's entry of the preferences. A missing or shorter resource makes
    // the table visible.
    const int32_t at = kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize + kPrefsInvisibleAt;
    return prefs && table >= 1 && TbHandleGetSize(prefs) > at && reinterpret_cast<const uint8_t*>(*prefs)[at] != 0;
}

bool ToggleTableInvisible(int16_t table)
{
    if (!TableEditable(table) || LockedByAnotherDesigner(table))
        return false;
    const bool on = !TableInvisible(table);
    const int16_t e = InStructureFile([&](int16_t file) { return SetTableInvisible(file, table, on); });
    if (e != noErr) {
        AlertDialogText("The table could not be changed in the structure (error " + std::to_string(e) + ").");
        return false;
    }
    LayoutAllTables();
    InvalidateView();
    return true;
}

bool SetFieldColour(int16_t table, int16_t field, int16_t colour)
{
    // The colour is the stored form, 0 for the default or the palette entry plus 256, which
    // DiagramColour turns back when drawing.
    if (!ChangeStructureField(table, field, [colour](uint8_t* d) { storedbytes::Put<int16_t>(d + kFdColour, colour); }))
        return false;
    InvalidateView();
    return true;
}

bool SetRelationColour(int16_t table, int16_t field, int16_t colour)
{
    if (!ChangeStructureField(table, field,
                              [colour](uint8_t* d) { storedbytes::Put<int16_t>(d + kFdRelationColour, colour); }))
        return false;
    InvalidateView();
    return true;
}

bool SetTableColour(int16_t table, int16_t colour)
{
    Handle fa = FieldArrayOf(table);
    if (!fa || TbHandleGetSize(fa) < kFieldArrayHeader || !TableEditable(table) || LockedByAnotherDesigner(table))
        return false;
    const int16_t e = InStructureFile([&](int16_t file) {
        // The properties are read, altered in one field and written back, so that the table's
        // other properties keep their values.
        TableProperties p;
        if (!ReadTableProperties(file, table, &p))
            return int16_t(-1);
        p.colour = colour;
        return SetTableProperties(file, table, p);
    });
    if (e != noErr) {
        AlertDialogText("The table could not be changed in the structure (error " + std::to_string(e) + ").");
        return false;
    }
    // Drawing takes the colour from the open field array, so it has to be set there as well as in
    // the file.
    storedbytes::Put<int16_t>(*fa + kFaColour, colour);
    InvalidateView();
    return true;
}

// Makes up for fields that load one-to-many but have no index, for instance because the flag was
// set elsewhere. Fields already indexed are passed over, so running it again queues nothing more
// for them.
void FinishTableDesign()
{
    for (int16_t t = 1; t <= TableCount(); ++t) {
        if (!TableEditable(t))
            continue;
        for (int16_t f = 1; f <= FieldArrayCount(FieldArrayOf(t)); ++f) {
            int16_t rt = 0, rf = 0;
            const uint16_t flags = FieldFlags(t, f);
            if (RelatedFieldOf(t, f, &rt, &rf) && (flags & kLoadOneToMany) && !(flags & kFieldFlagIndexed))
                MakeIndex(t, f);
        }
    }
}

void CloseStructureView()
{
    SaveTableOrder();
    FinishTableDesign();
}

// --- Context menus -------------------------------------------------------------------------

namespace {

constexpr int16_t kNameList = 550;      // 1 the name's title, 2 the dialog's message, 3 on the alerts
constexpr int16_t kValueTypeList = 22;  // 15 "Table"
constexpr int16_t kTableWordItem = 15;
constexpr int32_t kDatabasePropertiesCommand = (int32_t(1500) << 16) | 15;

TbPoint GlobalPoint(TbPoint local)
{
    TbWindow* w = StructureWindow();
    if (!w)
        return local;
    // The conversion depends on the current port, so the window's is selected for it and the
    // former one put back.
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&w->port);
    TbPortLocalToGlobal(&local);
    TbPortSetCurrent(saved);
    return local;
}

void Enable(TbMenu* menu, int16_t item, bool on)
{
    // Items beyond the end of a menu are passed over, so a shorter menu resource does no harm to
    // the callers that name items by number.
    if (!menu || item > TbMenuItemCount(menu))
        return;
    if (on)
        TbMenuItemEnable(menu, item);
    else
        TbMenuItemDisable(menu, item);
}

// The menu popped up at a point of the view; id * 65536 + item, 0 for nothing.
int32_t PopUp(TbMenu* menu, TbPoint where, TbMenu* submenu = nullptr)
{
    if (!menu)
        return 0;
    // The submenu has to be in the menu list while the menu is tracked, since the parent finds it
    // by number. It is taken out and disposed of directly afterwards.
    if (submenu)
        TbMenuInsertSubmenu(submenu);
    const TbPoint g = GlobalPoint(where);
    const int32_t chosen = TbMenuPopUpTrack(menu, g.v, g.h, 1);
    if (submenu) {
        TbMenuRemove(submenu->id);
        TbMenuDispose(submenu);
    }
    // The menu is used up by this call; callers may not touch it or its submenu again and must
    // decode the choice by numbers kept apart.
    TbMenuDispose(menu);
    return chosen;
}

TbMenu* LoadMenu(int16_t id)
{
    TbMenu* menu = TbMenuGetResource(id);
    if (!menu)
        AlertDialogText("The structure's menu " + std::to_string(id) + " is missing.");
    return menu;
}

// A submenu's id is an item's mark: one byte.
int16_t FreeMenuId()
{
    int16_t id = kTablesSubmenu;
    // Stops at 255, the highest number that fits in the one-byte mark.
    while (id < 255 && TbMenuFindById(id))
        ++id;
    return id;
}

// The colours the context menus offer, named by items 7 on of 'STR#' 550 (item 6
// the default): each the palette's entry of that value, left out when the palette
// has none.
constexpr int32_t kOfferedColours[] = { 0x000000, 0x666666, 0x999999, 0xFF0000, 0x990000, 0xFF9900, 0xFFFF00,
                                        0x009900, 0x66FF66, 0x00FFFF, 0x0000FF, 0x000099, 0x990099, 0xFF00FF,
                                        0x996633, 0xFF99CC };
constexpr int16_t kColourNamesList = 550, kDefaultColourItem = 6;

// The colour submenu of a context menu's item and the stored value of each of its
// items (0 the default, else the palette's entry + 256); the stored colour checked.
// The pop-up disposes of the menu: its id is kept apart.
struct ColourMenu {
    TbMenu* menu = nullptr;
    int16_t id = 0;
    std::vector<int16_t> stored;
    int16_t Chosen(int32_t chosen) const
    {
        // The high word of the choice must be this submenu's number; the low word counts its items
        // from 1. The answer for a choice from elsewhere is -1, because 0 is a valid value, the
        // default colour.
        const int16_t item = int16_t(chosen & 0xFFFF);
        return id != 0 && (chosen >> 16) == id && item >= 1 && size_t(item) <= stored.size() ? stored[size_t(item - 1)]
                                                                                              : int16_t(-1);
    }
};

// Builds the submenu and hooks it to the given item. Where the item does not exist the result has
// no menu, and Chosen then answers -1 to whatever is passed.
ColourMenu AttachColourMenu(TbMenu* menu, int16_t item, int16_t current)
{
    ColourMenu colours;
    if (!menu || item > TbMenuItemCount(menu))
        return colours;
    Str255 title = { 0 };
    colours.menu = TbMenuNew(FreeMenuId(), title);
    if (!colours.menu)
        return colours;
    auto add = [&](int16_t nameItem, int16_t stored) {
        Str255 text = { 0 };
        GetIndexedString(text, kColourNamesList, nameItem);
        // A colour without a name in the string list is left out together with its value, so the
        // items and the stored values stay in step: item n belongs to stored[n - 1].
        if (text[0] == 0)
            return;
        // Appended as a placeholder and named afterwards, so that characters in the name are not
        // read as menu markup.
        TbMenuAppend(colours.menu, reinterpret_cast<const uint8_t*>("\1x"));
        TbMenuItemSetText(colours.menu, TbMenuItemCount(colours.menu), text);
        TbMenuItemCheck(colours.menu, TbMenuItemCount(colours.menu), stored == current);
        colours.stored.push_back(stored);
    };
    add(kDefaultColourItem, 0);
    for (size_t i = 0; i < std::size(kOfferedColours); ++i)
        if (const int16_t entry = FindPaletteIndex(kOfferedColours[i]); entry >= 0 && entry <= 255)
            add(int16_t(kDefaultColourItem + 1 + i), int16_t(entry + 256));
    colours.id = colours.menu->id;
    TbMenuItemSetKey(menu, item, kTbMenuKeySubmenu);
    // The special key marks the item as having a submenu, and its mark then holds that submenu's
    // number.
    TbMenuItemSetMark(menu, item, uint8_t(colours.id));
    return colours;
}

} // namespace

std::vector<int16_t> TablesByName()
{
    std::vector<int16_t> tables;
    for (int16_t t = 1; t <= TableCount(); ++t)
        if (TableReadable(t))
            tables.push_back(t);
    // Names are compared in lower case, and the stable sort leaves tables whose names differ in
    // case alone in the order of their numbers. The cast is needed because tolower takes no
    // negative values.
    std::stable_sort(tables.begin(), tables.end(), [](int16_t a, int16_t b) {
        std::string x = TableNameText(a), y = TableNameText(b);
        for (char& c : x)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : y)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return x < y;
    });
    return tables;
}

void RunStructureMenuItem(int16_t menu, int16_t item, TbPoint where)
{
    StructureViewState& v = TheStructureView();
    // Copied at the start, since the commands below can change the selection while the item is
    // still being carried out.
    const int16_t table = v.table, field = v.field;
    switch (menu) {
    case kBackgroundMenu:
        if (item == 1)
            RunMenuCommand(kDatabasePropertiesCommand);
        else if (item == 3)
            NewTable(where, true);
        else if (item == 4)
            RunMenuCommand(kPrintCommand);
        else if (item == 6)
            ExportStructureToXml();
        else if (item == 7)
            CopyFormsBackFromFile();
        else if (item == 8)
            RunPictureListDialog();
        else if (item == kTypeIconsItem)
            SetStructureTypeIcons(!TheStructureView().typeIcons);
        return;
    case kRelationMenu: {
        int16_t rt = 0, rf = 0;
        // A relation deleted in the meantime ends the command; its destination is needed for item
        // 8.
        if (!RelatedFieldOf(table, field, &rt, &rf))
            return;
        if (item == 1)
            Follow(2, table, field);
        else if (item == 3 || item == 4)
            ToggleRelationLoading(table, field, item == 4);
        else if (item == 7)
            CenterOnTable(table);
        else if (item == 8)
            CenterOnTable(rt);
        return;
    }
    case kTableMenu:
        if (item == 1)
            Follow(1, table, 0);
        else if (item == 3)
            Follow(3, table, 0);
        else if (item == 5 || item == 6)
            TheDesignServices().ExplorerTableAction(int16_t(item - 3), table);
        else if (item == 7)
            ToggleTableInvisible(table);
        return;
    case kFieldMenu:
        if (item == 1)
            Follow(3, table, field);
        else if (item == 4)
            ToggleFieldInvisible(table, field);
        else if (item == 5)
            ToggleFieldIndex(table, field);
        else if (item == 6 && (FieldFlags(table, field) & kFieldFlagIndexed))
            QueueIndexBuild(FieldArrayOf(table), field); // with the default index options
        return;
    default: return;
    }
}

void BackgroundContextMenu(TbPoint where)
{
    TbMenu* menu = LoadMenu(kBackgroundMenu);
    if (!menu)
        return;
    // Item 5 opens the readable tables by name.
    const std::vector<int16_t> tables = TablesByName();
    // Taken before the menu is built and used again to tell a choice in the submenu from one in
    // the main menu.
    const int16_t subId = FreeMenuId();
    Str255 title = { 0 };
    TbMenu* sub = TbMenuNew(subId, title);
    for (int16_t t : tables) {
        const std::string name = TableNameText(t);
        // The first byte is the length, capped at 255 as that is the longest a Pascal string can
        // be.
        Str255 text = { uint8_t(std::min<size_t>(name.size(), 255)) };
        std::memcpy(text + 1, name.data(), text[0]);
        // Set after the append: a name is no menu text with its marks.
        TbMenuAppend(sub, reinterpret_cast<const uint8_t*>("\1x"));
        TbMenuItemSetText(sub, TbMenuItemCount(sub), text);
    }
    TbMenuItemSetKey(menu, 5, kTbMenuKeySubmenu);
    TbMenuItemSetMark(menu, 5, uint8_t(subId));
    Enable(menu, 5, !tables.empty());
    Enable(menu, 3, TableEntries().size() < size_t(kMaxStructureTables));
    TbMenuItemCheck(menu, kTypeIconsItem, TheStructureView().typeIcons);
    const int32_t chosen = PopUp(menu, where, sub);
    const int16_t from = int16_t(chosen >> 16), item = int16_t(chosen & 0xFFFF);
    // The view is centred before the table is selected, so the redraw shows it in its new place.
    if (from == subId && item >= 1 && size_t(item) <= tables.size()) {
        const int16_t t = tables[size_t(item - 1)];
        CenterOnTable(t);
        SelectTable(t);
        OpenPropertiesForSelection();
    } else if (from == kBackgroundMenu) {
        RunStructureMenuItem(kBackgroundMenu, item, where);
    }
}

void RelationContextMenu(TbPoint where)
{
    const StructureViewState& v = TheStructureView();
    TbMenu* menu = LoadMenu(kRelationMenu);
    if (!menu)
        return;
    const uint16_t flags = FieldFlags(v.table, v.field);
    TbMenuItemCheck(menu, 3, (flags & kLoadManyToOne) != 0);
    TbMenuItemCheck(menu, 4, (flags & kLoadOneToMany) != 0);
    const uint8_t* d = FieldDescriptorAt(FieldArrayOf(v.table), v.field);
    // Item 5 gets the colours with the relation's present one checked; a field without a
    // descriptor counts as having the default.
    const ColourMenu colours = AttachColourMenu(menu, 5, d ? storedbytes::Get<int16_t>(d + kFdRelationColour) : int16_t(0));
    // The test of the menu pointer must come before PopUp, which disposes of what it points to.
    Enable(menu, 5, colours.menu != nullptr && TableEditable(v.table));
    const int32_t chosen = PopUp(menu, where, colours.menu);
    // The colour submenu is asked first. Its -1 means that the choice came from the main menu or
    // that nothing was chosen, which the high word then tells.
    if (const int16_t colour = colours.Chosen(chosen); colour >= 0)
        SetRelationColour(v.table, v.field, colour);
    else if ((chosen >> 16) == kRelationMenu)
        RunStructureMenuItem(kRelationMenu, int16_t(chosen & 0xFFFF), where);
}

void TableContextMenu(TbPoint where)
{
    const StructureViewState& v = TheStructureView();
    TbMenu* menu = LoadMenu(kTableMenu);
    if (!menu)
        return;
    TbMenuItemCheck(menu, 7, TableInvisible(v.table));
    Handle fa = FieldArrayOf(v.table);
    const ColourMenu colours = AttachColourMenu(menu, 4, fa ? storedbytes::Get<int16_t>(*fa + kFaColour) : int16_t(0));
    // A table that cannot be edited keeps its menu, with the items that would change its colour,
    // fields or visibility turned off.
    const bool editable = TableEditable(v.table);
    Enable(menu, 4, colours.menu != nullptr && editable);
    for (int16_t item : { 3, 7 })
        Enable(menu, item, editable);
    const int32_t chosen = PopUp(menu, where, colours.menu);
    if (const int16_t colour = colours.Chosen(chosen); colour >= 0)
        SetTableColour(v.table, colour);
    else if ((chosen >> 16) == kTableMenu)
        RunStructureMenuItem(kTableMenu, int16_t(chosen & 0xFFFF), where);
}

void FieldContextMenu(TbPoint where)
{
    const StructureViewState& v = TheStructureView();
    TbMenu* menu = LoadMenu(kFieldMenu);
    if (!menu)
        return;
    const uint8_t* d = FieldDescriptorAt(FieldArrayOf(v.table), v.field);
    const uint16_t flags = FieldFlags(v.table, v.field);
    const bool editable = TableEditable(v.table);
    TbMenuItemCheck(menu, 4, (flags & kFieldFlagInvisible) != 0);
    TbMenuItemCheck(menu, 5, (flags & kFieldFlagIndexed) != 0);
    const ColourMenu colours = AttachColourMenu(menu, 3, d ? storedbytes::Get<int16_t>(d + kFdColour) : int16_t(0));
    Enable(menu, 3, colours.menu != nullptr && editable);
    Enable(menu, 4, editable);
    // Indexing is offered for the types ToggleFieldIndex accepts; item 6 needs an index to exist
    // already, as it builds that one again.
    Enable(menu, 5, editable && d && RelationDragType(d[kFdType]));
    Enable(menu, 6, editable && (flags & kFieldFlagIndexed) != 0);
    const int32_t chosen = PopUp(menu, where, colours.menu);
    if (const int16_t colour = colours.Chosen(chosen); colour >= 0)
        SetFieldColour(v.table, v.field, colour);
    else if ((chosen >> 16) == kFieldMenu)
        RunStructureMenuItem(kFieldMenu, int16_t(chosen & 0xFFFF), where);
}

void OpenPropertiesForSelection()
{
    // Only an open property dialog follows the selection; none opens here.
}

void UpdateStructureMenus()
{
    TbWindow* w = StructureWindow();
    // Menus are shared with the other windows, so they are left alone unless this window is in
    // front.
    if (!w || TbWindowGetFront() != w)
        return;
    const StructureViewState& v = TheStructureView();
    // File: Close, Page Setup and Print on; Save and Revert off.
    TbMenu* file = StandardMenu(1400);
    for (int16_t item : { 3, 8, 9 })
        Enable(file, item, true);
    for (int16_t item : { 5, 6 })
        Enable(file, item, false);
    TbMenu* edit = StandardMenu(1500);
    for (int16_t item : { 1, 2, 4, 5, 8 })
        Enable(edit, item, false);
    Enable(edit, 6, TbScrapGet(nullptr, kPictType, nullptr) > 0);
    // Matches what StructureCommand does with Clear: a selected relation is deleted, and with
    // nothing selected the background is removed if there is one. A selected table or field offers
    // nothing to clear.
    Enable(edit, 7, (v.kind == StructureSelection::Nothing && StructureBackgroundOn()) ||
                        v.kind == StructureSelection::Relation);
    Enable(edit, 13, true);
    TbMenu* special = StandardMenu(151);
    for (int16_t item : { 1, 2, 3, 4, 6, 7, 8 })
        Enable(special, item, false);
    VSecurityManager* security = TheSecurityManager();
    Enable(StandardMenu(1501), 2, security == nullptr || security->IsDesigner());
}

bool StructureBackgroundOn()
{
    Handle copy = nullptr;
    if (GetResourceCopy(kPictType, kBackgroundPicture, &copy, true) != noErr || !copy)
        return false;
    // A picture of 10 bytes or less is just its header and counts as no background, the same limit
    // as in drawing and pasting.
    const bool on = TbHandleGetSize(copy) > 10;
    TbHandleDispose(copy);
    return on;
}

// --- New tables --------------------------------------------------------------------------

bool AskNewTableName(std::string* name, int16_t* group)
{
    DialogVariables vars { { "Ent0", Indexed(kValueTypeList, kTableWordItem) + std::to_string(TableCount() + 1) },
                           { "tEnt0", Indexed(kNameList, 1) },
                           { "mess0", Indexed(kNameList, 2) },
                           { "tObjGroups", "" } };
    // Asks again until the name is accepted or the dialog is cancelled; the outputs are written on
    // acceptance only. The variables persist between rounds, so the user sees what was typed.
    for (;;) {
        if (!RunFormDialog("GetTableName", vars).accepted)
            return false;
        std::string typed = vars["Ent0"];
        const size_t first = typed.find_first_not_of(" \t");
        const size_t last = typed.find_last_not_of(" \t");
        // A name of blanks alone has no first character to start from and becomes empty, which is
        // refused below.
        typed = first == std::string::npos ? std::string() : typed.substr(first, last - first + 1);
        // Cut to the 31 characters that a name may have before it is checked, so that the name
        // checked is the name created.
        if (typed.size() > 31)
            typed.resize(31);
        Str255 pascal = { uint8_t(typed.size()) };
        std::memcpy(pascal + 1, typed.data(), typed.size());
        if (typed.empty() || !ValidateTableName(pascal, 0)) {
            vars["Ent0"] = typed;
            continue;
        }
        *name = typed;
        // The groups' pop-up has no groups until the groups manager lists them.
        *group = int16_t(std::atoi(vars["tObjGroups"].c_str()) - 1);
        return true;
    }
}

int16_t NewTable(TbPoint where, bool askName)
{
    if (TableEntries().size() >= size_t(kMaxStructureTables)) {
        AlertDialogText("The structure holds 255 tables already: no table is created.");
        return 0;
    }
    if (TbWindow* w = StructureWindow())
        TbWindowSelect(w);
    // The name proposed when none is asked for: the word for a table and the next number, such as
    // 8 with seven tables.
    std::string name = Indexed(kValueTypeList, kTableWordItem) + std::to_string(TableCount() + 1);
    int16_t group = -1;
    if (askName && !AskNewTableName(&name, &group))
        return 0;
    const int16_t table = NewStructureTable(name, where);
    // The new table has no fields, so the dialog opens at once for its first one.
    if (table != 0)
        Follow(3, table, 0);
    return table;
}

// --- Cursor and idle -------------------------------------------------------------------------

int16_t StructureCursorAt(TbPoint point)
{
    // Tests in the same order as a click does, so that the cursor announces what a press would do:
    // the size band first, then a relation where no table lies over it.
    if (TableAt(point) != 0)
        return 351;
    int16_t t = 0, f = 0;
    if (TopTableAtPoint(point) == 0 && RelationAt(point, &t, &f))
        return 600;
    return 0;
}

void StructureIdle(TbWindow* window)
{
    // Idle messages can come while the window is hidden; drawing or changing the cursor then would
    // affect other windows.
    if (!window || window != StructureWindow() || !window->visible)
        return;
    // A field dragged from the Explorer: the field under the mouse is framed.
    if (ExplorerFieldDragActive() && TbButtonStillDown()) {
        TbPoint global {};
        TbMouseGetGlobal(&global);
        StructureDragOver(global);
    }
    StructureViewState& v = TheStructureView();
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&window->port);
    TbPoint mouse {};
    TbMouseGetLocal(&mouse);
    const TbRect view = ViewRect(window);
    if (gCursor && TbPointInRect(mouse, view)) {
        const int16_t cursor = StructureCursorAt(mouse);
        // The cursor is set when it differs, not on each idle message.
        if (gCursor->GetCursor() != cursor)
            gCursor->SetCursor(cursor);
    }
    // The selection's frame moves: drawn again (exclusive or) in the next pattern.
    if (v.kind != StructureSelection::Nothing && TbWindowGetFront() == window &&
        TbTicksGet() - v.phaseTicks >= 16) {
        v.phaseTicks = TbTicksGet();
        TbClipSetRect(view);
        // Drawn with the old pattern to erase, then with the next one to show. The phase runs from
        // 0 to 7 and back to 0, and a redraw in between uses the same phase, so the pairs still
        // cancel.
        DrawSelection();
        v.phase = int16_t((v.phase + 1) & 7);
        DrawSelection();
        TbClipSetRect(window->port.portRect);
        TbWindowsMarkScreenChanged();
    }
    TbPortSetCurrent(saved);
}

// --- Printing and the background -------------------------------------------------------------

void DrawPrintHeader(int16_t page, const TbRect& pageRect, int16_t headerHeight)
{
    // No header height means no header at all.
    if (headerHeight <= 0)
        return;
    TbTextSetFont(kStructureFont);
    TbTextSetSize(kStructureFontSize);
    TbForeColorSet(Rgb(0));
    TbWindow* w = StructureWindow();
    const std::string title = w ? std::string(reinterpret_cast<const char*>(w->title + 1), w->title[0]) : std::string();
    const int16_t titleWidth = Width(title, 1);
    // Font and size are set again after measuring, and the style too, since Width leaves it plain.
    TbTextSetFont(kStructureFont);
    TbTextSetSize(kStructureFontSize);
    TbTextSetStyle(1);
    TbPenSetLocation(int16_t((pageRect.left + pageRect.right - titleWidth) / 2), int16_t(pageRect.top + 25));
    TbTextDrawBytes(title.data(), 0, int16_t(title.size()));
    TbTextSetStyle(0);
    const std::string number = std::to_string(page);
    // The number is placed by its width so that it ends 30 pixels before the page's right edge.
    TbPenSetLocation(int16_t(pageRect.right - 30 - Width(number, 0)), int16_t(pageRect.top + 25));
    TbTextSetFont(kStructureFont);
    TbTextSetSize(kStructureFontSize);
    TbTextDrawBytes(number.data(), 0, int16_t(number.size()));
    TbDateTimeRecord now {};
    TbClockToDateRecord(TbClockGet(), &now);
    char time[24];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    TbPenSetLocation(int16_t(pageRect.left + 10), int16_t(pageRect.top + 25));
    TbTextDrawBytes(time, 0, int16_t(std::strlen(time)));
    TbPenReset();
    TbPenSetLocation(pageRect.left, int16_t(pageRect.top + headerHeight - 5));
    TbLineDrawToPoint(pageRect.right, int16_t(pageRect.top + headerHeight - 5));
}

namespace {

constexpr int16_t kListingWidth = 550, kListingTitleHeight = 20, kListingLineHeight = 16;
constexpr int16_t kAttributeColumn = 224, kTypeColumn = 324;

// One line of the listing: a table's (or subtable's) title band, or one field.
struct ListingLine {
    bool title = false;
    int16_t fieldsAfter = 0; // a title: the lines of its block
    std::string name, type, attributes;
};

std::string TypeNameText(const uint8_t* d)
{
    static const std::pair<uint8_t, int16_t> kItems[] = { { kFieldAlpha, 19 }, { kFieldRealValue, 20 },
        { kFieldDateValue, 21 }, { kFieldTextValue, 22 }, { kFieldPicture, 23 }, { kFieldSubtable, 24 },
        { kFieldIntegerValue, 33 }, { kFieldLongValue, 34 }, { kFieldTimeValue, 37 }, { kFieldBooleanValue, 38 },
        { 25, 40 }, { 30, 41 } };
    // Looks the type up in the table above; a type that is not in it leaves the column empty. For
    // an alpha field the length follows the word.
    for (const auto& [type, item] : kItems)
        if (d[kFdType] == type) {
            std::string text = Indexed(22, item);
            if (type == kFieldAlpha)
                text += " " + std::to_string(storedbytes::Get<int16_t>(d + kFdAlphaLength));
            return text;
        }
    return {};
}

std::string AttributesText(const uint8_t* d)
{
    const uint16_t flags = storedbytes::Get<uint16_t>(d + kFdFlags);
    std::string out;
    auto add = [&out](const std::string& word) {
        // Words missing from the string list are left out, with their comma.
        if (word.empty())
            return;
        if (!out.empty())
            out += ", ";
        out += word;
    };
    if (flags & kFieldFlagInvisible)
        add(Indexed(179, 2));
    const std::pair<uint16_t, int16_t> kWords[] = { { kFieldFlagChoiceList, 25 }, { kFieldFlagIndexed, 26 },
        { kFieldFlagUnique, 27 }, { kFieldFlagMandatoryEntry, 28 }, { kFieldFlagEnterable, 29 },
        { kFieldFlagModifiable, 30 } };
    for (const auto& [bit, item] : kWords)
        if (flags & bit)
            add(Indexed(22, item));
    return out;
}

// A table's block, its subtables' blocks following each subtable field.
void AppendListing(Handle fa, const std::string& name, std::vector<ListingLine>& lines, int depth)
{
    ListingLine title;
    title.title = true;
    title.name = Indexed(20, 1) + Indexed(103, 3) + name;
    // Counts the table's own fields. The lines of nested subtables are added between them with
    // titles of their own and are not included here.
    title.fieldsAfter = FieldArrayCount(fa);
    lines.push_back(title);
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
        const uint8_t* d = FieldDescriptorAt(fa, f);
        ListingLine line;
        line.name = FieldNameText(fa, f);
        line.type = TypeNameText(d);
        line.attributes = AttributesText(d);
        lines.push_back(line);
        // The nested block is named by its path, so field Items of Orders appears as Orders/Items.
        // The depth limit ends the recursion if a damaged structure refers to itself.
        if (d[kFdType] == kFieldSubtable && depth < 8)
            if (Handle sub = FieldArraySubtable(fa, f))
                AppendListing(sub, name + "/" + line.name, lines, depth + 1);
    }
}

void DrawListingText(const std::string& text, int16_t x, int16_t y)
{
    TbTextSetFont(kStructureFont);
    TbTextSetSize(kStructureFontSize);
    TbPenSetLocation(x, y);
    TbTextDrawBytes(text.data(), 0, int16_t(text.size()));
}

struct StructurePrint {
    int32_t page = 0;          // pages printed so far
    int32_t diagramPages = -1; // known on the first page
    std::vector<ListingLine> listing;
    size_t nextLine = 0;
};

// One page of the listing from the next line on; true while lines remain.
bool DrawListingPage(StructurePrint& print, const TbRect& page)
{
    // The caller has counted this page already, so the number printed starts at 1.
    DrawPrintHeader(int16_t(print.page), page, kStructurePrintHeader);
    const int16_t left = page.left;
    int32_t y = page.top + kStructurePrintHeader;
    bool drawn = false;
    // The position is kept in the print's data and not here, so the next page goes on where this
    // one stopped.
    while (print.nextLine < print.listing.size()) {
        const ListingLine& line = print.listing[print.nextLine];
        if (line.title) {
            // A block that does not fit in the rest of the page begins on the next.
            const int32_t needed = line.fieldsAfter * kListingLineHeight + kListingTitleHeight;
            // A title with 10 fields needs 10 * 16 + 20 = 180 pixels. The test applies after
            // something was drawn on the page; a block longer than a whole page would otherwise be
            // put off forever.
            if (drawn && page.bottom - y < needed)
                return true;
            const TbRect band { int16_t(y), left, int16_t(y + kListingTitleHeight), int16_t(left + kListingWidth) };
            TbRectFrame(band);
            TbTextSetFont(kStructureFont);
            TbTextSetSize(kStructureFontSize);
            const int16_t w = Width(line.name, 1);
            TbTextSetStyle(1);
            TbPenSetLocation(int16_t(left + (kListingWidth - w) / 2), int16_t(y + 15));
            TbTextDrawBytes(line.name.data(), 0, int16_t(line.name.size()));
            TbTextSetStyle(0);
            y += kListingTitleHeight;
        } else {
            // The same rule for a single field: it moves to the next page unless it is the first
            // thing on this one.
            if (drawn && y + kListingLineHeight > page.bottom)
                return true;
            const int16_t base = int16_t(y + 12);
            // Text that runs right to left mirrors the columns: the name ends 4 pixels
            // inside the band's right edge, each other column 4 pixels before its rule.
            const bool rtl = SystemIsRightToLeft();
            auto at = [&](const std::string& text, int16_t x) {
                // Mirrored, a text is placed by its right end. A name 100 wide with x 4 starts at
                // 550 - 4 - 100 = 446 and ends 4 pixels inside the band.
                return rtl ? int16_t(left + kListingWidth - x - Width(text, 0)) : int16_t(left + x);
            };
            DrawListingText(line.name, at(line.name, 4), base);
            DrawListingText(line.attributes, at(line.attributes, kAttributeColumn), base);
            DrawListingText(line.type, at(line.type, kTypeColumn), base);
            // The rules mirror as well: 550 - 220 = 330 and 550 - 320 = 230.
            const int16_t first = rtl ? 330 : 220, second = rtl ? 230 : 320;
            for (int16_t x : { left, int16_t(left + first), int16_t(left + second), int16_t(left + kListingWidth - 1) }) {
                TbPenSetLocation(x, int16_t(y));
                TbLineDrawToPoint(x, int16_t(y + kListingLineHeight - 1));
            }
            y += kListingLineHeight;
            TbPenSetLocation(left, int16_t(y - 1));
            TbLineDrawToPoint(int16_t(left + kListingWidth - 1), int16_t(y - 1));
        }
        // Set after each line, so the page is sure to make progress before a break is allowed.
        drawn = true;
        ++print.nextLine;
    }
    return false;
}

// One page: first the diagram, column by column from the left, each from the top,
// below the header; then the listing of every table.
bool DrawStructurePage(void* data, const TbRect& page)
{
    auto* print = static_cast<StructurePrint*>(data);
    StructureViewState& v = TheStructureView();
    const int16_t width = int16_t(page.right - page.left);
    // The header's space is taken off each page; a page too small for it ends the printing, as no
    // diagram row would fit.
    const int16_t height = int16_t(page.bottom - page.top - kStructurePrintHeader);
    if (width <= 0 || height <= 0)
        return false;
    // The added 1 covers the remainder: an extent of 1200 on pages 550 wide gives 2 + 1 = 3
    // columns.
    const int32_t columns = v.extentH / width + 1, rows = v.extentV / height + 1;
    // Fixed on the first page, so the change from diagram to listing stays at the same page
    // throughout the job.
    if (print->diagramPages < 0)
        print->diagramPages = columns * rows;
    if (print->page >= print->diagramPages) {
        ++print->page;
        return DrawListingPage(*print, page);
    }
    // Counts down a column before going to the next. With 2 rows, page 0 is the top left, page 1
    // the one below it, and page 2 the top of the second column.
    const int32_t column = print->page / rows, row = print->page % rows;
    ++print->page;
    DrawPrintHeader(int16_t(print->page), page, kStructurePrintHeader);
    const TbRect below { int16_t(page.top + kStructurePrintHeader), page.left, page.bottom, page.right };
    // Chosen so that the canvas point column * width falls on the page's left edge once the scroll
    // is taken off, and likewise for the rows below the header.
    v.scrollH = int16_t(column * width - page.left);
    v.scrollV = int16_t(row * height - below.top);
    DrawStructureContent(below, true);
    // The content was clipped to the area below the header; the whole page is opened again for
    // whatever is drawn next.
    TbClipSetRect(page);
    // More pages follow while diagram pages remain; after the last of them the listing decides, if
    // it has lines.
    return print->page < print->diagramPages || !print->listing.empty();
}

} // namespace

bool PrintStructure()
{
    if (!TheMenuBarServices().runPagedPrint) {
        AlertDialogText("Printing is not available.");
        return false;
    }
    StructureViewState& v = TheStructureView();
    // Brings the extent up to date, from which the number of pages is worked out.
    LayoutAllTables();
    // The page drawing uses the view's scroll to choose its part of the canvas, so the user's
    // position is kept aside and restored afterwards.
    const int16_t savedH = v.scrollH, savedV = v.scrollV;
    Str255 title = { 0 };
    // Copies the length byte along with the text, hence the 1 added.
    if (TbWindow* w = StructureWindow())
        std::memcpy(title, w->title, size_t(w->title[0]) + 1);
    StructurePrint print;
    // The listing is gathered in full before the first page, since the pages need to know whether
    // lines remain.
    for (int16_t t = 1; t <= TableCount(); ++t)
        AppendListing(FieldArrayOf(t), TableNameText(t), print.listing, 0);
    TheMenuBarServices().runPagedPrint(title, DrawStructurePage, &print);
    v.scrollH = savedH;
    v.scrollV = savedV;
    InvalidateView();
    return print.page > 0;
}

bool SetStructureBackground()
{
    Handle picture = TbHandleNew(0);
    if (!picture)
        return false;
    // The handle receives the picture and the return value is its length; the length covers
    // failures too, as it then does not exceed 10.
    const int32_t length = TbScrapGet(picture, kPictType, nullptr);
    // A missing picture leaves the background as it was.
    if (length <= 10) {
        TbHandleDispose(picture);
        return false;
    }
    DeleteResourceData(kPictType, kBackgroundPicture, true);
    const bool stored = WriteResourceHandle(kPictType, kBackgroundPicture, picture, true) == noErr;
    TbHandleDispose(picture);
    if (!stored) {
        AlertDialogText("The background picture could not be stored in the structure.");
        return false;
    }
    InvalidateView();
    return true;
}

bool ClearStructureBackground()
{
    // False where there is no background, so that the command can be reported as having done
    // nothing.
    if (!StructureBackgroundOn())
        return false;
    DeleteResourceData(kPictType, kBackgroundPicture, true);
    InvalidateView();
    return true;
}

bool StructureCommand(int32_t command)
{
    TbWindow* w = StructureWindow();
    // The command is declined unless this window is in front, and can then go to another one.
    if (!w || TbWindowGetFront() != w)
        return false;
    const StructureViewState& v = TheStructureView();
    switch (command) {
    case kPrintCommand: PrintStructure(); return true;
    case kPasteCommand:
        // Without a picture on the clipboard nothing changes.
        if (!SetStructureBackground())
            VSystem::Beep();
        // True even after a beep: the command belonged to this window, and passing it on would let
        // another part paste.
        return true;
    case kClearCommand:
        if (v.kind == StructureSelection::Relation)
            return DeleteSelectedRelation();
        // With a table or field selected the background is not cleared, so Clear cannot remove
        // something other than what the user has marked.
        return v.kind == StructureSelection::Nothing && ClearStructureBackground();
    default: return false;
    }
}

// --- Picture compression and drops -----------------------------------------------------------

bool EditPictureCompression(int16_t table, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(FieldArrayOf(table), field);
    if (!d || d[kFdType] != kFieldPicture)
        return false;
    const PictureCompressionTexts shown = PictureCompressionToTexts(StoredPictureCompression(table, field));
    DialogVariables vars { { "vType", shown.type },
                           { "vCompressor", shown.compressor },
                           { "vQuality", shown.quality },
                           { "vDepth", shown.depth } };
    // A refused entry is shown again as it was typed, because the dialog works on the same
    // variables. Cancelling leaves the stored settings alone.
    for (;;) {
        if (!RunFormDialog("PictureCompression", vars).accepted)
            return false;
        PictureCompression settings;
        if (!PictureCompressionFromTexts({ vars["vType"], vars["vCompressor"], vars["vQuality"], vars["vDepth"] },
                                         &settings)) {
            AlertDialogText("The compression type takes 1 to 4 characters, the quality 0 to 1024 and the depth 0 to 40.");
            continue;
        }
        // A failure to store ends the dialog, since other values would not help there.
        if (!StorePictureCompression(table, field, settings)) {
            AlertDialogText("The compression settings could not be stored in the structure.");
            return false;
        }
        return true;
    }
}

namespace {

// The field framed under a drag from another window (0 none).
struct DragOverFrame {
    int16_t table = 0, field = 0;
};
DragOverFrame gDragFrame;

TbPoint LocalOf(TbWindow* w, TbPoint global)
{
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&w->port);
    TbPortGlobalToLocal(&global);
    TbPortSetCurrent(saved);
    return global;
}

// Draws or removes the frame by exclusive-or, so each frame drawn needs one more call with the
// same field and scroll. Table or field 0 stands for no frame and draws nothing.
void ToggleDragFrame(const DragOverFrame& f)
{
    TbWindow* w = StructureWindow();
    if (!w || f.table == 0 || f.field == 0)
        return;
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&w->port);
    TbPenReset();
    TbPenSetMode(kTbPatXor);
    TbPenSetSize(2, 2);
    TbForeColorSet(Rgb(0));
    TbClipSetRect(StructureViewRect());
    TbRectFrame(StructureFieldRowRect(f.table, f.field));
    // Drawn outside an update: the screen shows it at the next composite.
    TbWindowsMarkScreenChanged();
    TbPenReset();
    TbClipSetRect(w->port.portRect);
    TbPortSetCurrent(saved);
}

} // namespace

int16_t StructureDragOver(TbPoint global)
{
    TbWindow* w = StructureWindow();
    DragOverFrame now;
    // Outside the view the target stays empty, which takes away a frame left from the previous
    // position.
    if (w && w->visible) {
        const TbPoint local = LocalOf(w, global);
        if (TbPointInRect(local, StructureViewRect())) {
            now.table = TopTableAtPoint(local);
            now.field = now.table ? FieldAtPoint(now.table, local) : int16_t(0);
            if (now.field <= 0)
                now.field = 0;
        }
    }
    // Nothing is drawn while the mouse stays on one field; the repeated calls of the idle handler
    // would otherwise make the frame flash.
    if (now.table != gDragFrame.table || now.field != gDragFrame.field) {
        // The old frame goes before the new one is drawn.
        ToggleDragFrame(gDragFrame);
        gDragFrame = now;
        ToggleDragFrame(gDragFrame);
    }
    // The table counts as a target just when a field of it is under the mouse.
    return gDragFrame.field ? gDragFrame.table : int16_t(0);
}

void StructureDragEnded()
{
    // Harmless without a frame, so the ways a drag can end may call it without checking.
    ToggleDragFrame(gDragFrame);
    gDragFrame = {};
}

namespace {
struct ExplorerFieldDrag {
    int16_t table = 0, field = 0;
} gExplorerDrag;
} // namespace

void BeginExplorerFieldDrag(int16_t table, int16_t field) { gExplorerDrag = { table, field }; }

// A table number of 0 stands for no drag, and table numbers start at 1.
bool ExplorerFieldDragActive() { return gExplorerDrag.table != 0; }

bool EndExplorerFieldDrag(TbPoint global, bool shift)
{
    const ExplorerFieldDrag drag = gExplorerDrag;
    // Cleared before anything else, so the drag is over on each way out and the idle handler draws
    // no further frame.
    gExplorerDrag = {};
    TbWindow* over = nullptr;
    TbWindowFindAtPoint(global, &over);
    // The open relation dialog's destination takes a field let go over it.
    if (drag.table != 0 && DropFieldOnRelationDialog(over, global, drag.table, drag.field)) {
        StructureDragEnded();
        return true;
    }
    // A drop on another window is declined after the frame has been removed; the caller may then
    // handle it.
    if (drag.table == 0 || !over || over != StructureWindow()) {
        StructureDragEnded();
        return false;
    }
    return DropOnStructureWindow(global, drag.table, drag.field, shift);
}

bool DropOnStructureWindow(TbPoint global, int16_t table, int16_t field, bool shift)
{
    // The frame goes while the boxes are still where they were when it was drawn; after a refresh
    // the same call could leave marks.
    StructureDragEnded();
    TbWindow* w = StructureWindow();
    if (!w || !w->visible) {
        VSystem::Beep();
        return false;
    }
    return DropFieldOnStructure(LocalOf(w, global), table, field, shift);
}

bool DropFieldOnStructure(TbPoint where, int16_t table, int16_t field, bool shift)
{
    const int16_t boxTable = TopTableAtPoint(where);
    const int16_t boxField = FieldAtPoint(boxTable, where);
    const uint8_t* dropped = FieldDescriptorAt(FieldArrayOf(table), field);
    const uint8_t* onto = FieldDescriptorAt(FieldArrayOf(boxTable), boxField);
    // Text, picture, subtable and blob fields take no relation. The check is made before the
    // direction is chosen, and DrawRelationBetween tests the type again.
    const auto refused = [](uint8_t type) { return type == 2 || type == 3 || type == 7 || type == 30; };
    bool stored = false;
    if (dropped && onto && !refused(onto[kFdType]) && dropped[kFdType] == onto[kFdType]) {
        // A plain drop makes the field under the mouse the source and the dropped one its
        // destination. With Shift the relation runs the other way, from the dropped field.
        stored = shift ? DrawRelationBetween(table, field, boxTable, boxField)
                       : DrawRelationBetween(boxTable, boxField, table, field);
    }
    if (!stored) {
        VSystem::Beep();
        return false;
    }
    // Opens the properties of the relation just drawn, which belongs to whichever field became its
    // source.
    if (shift)
        Follow(2, table, field);
    else
        Follow(2, boxTable, boxField);
    return true;
}
