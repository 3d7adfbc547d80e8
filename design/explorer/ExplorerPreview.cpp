/*
 * Draws an object's summary into a recorded picture that the caller then owns. The Make functions
 * check that the object exists, then run a matching Draw function inside RecordPreviewPicture,
 * which supplies the off-screen port and the clip. The Draw functions work on whatever port is
 * current: they set the preview font first, because line heights are measured from it, and then
 * place text through xPen or fixed coordinates. Stored data is checked against its handle's size
 * before it is read. The last functions map objects to their comment resources and read or write
 * the plain text.
 */
#include "design/explorer/ExplorerPreview.h"

#include "app/ToolboxStart.h"

#include "design/explorer/ExplorerGroups.h"
#include "design/explorer/ExplorerItems.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/StoredBytes.h"
#include "forms/appearance/AppearanceSupport.h"
#include "forms/lists/ListEngine.h"
#include "storage/ModuleMgr.h"
#include "forms/lists/ListLines.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/runtime/StyleSheets.h"
#include "forms/runtime/TextBox.h"
#include "framework/text/IndexedStrings.h"
#include "plugins/gateway/PluginLoader.h"
#include "storage/PseudoResources.h"
#include "support/resources/CommentRecord.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/TextEditStyled.h"

#include <algorithm>
#include <cstring>
#include <vector>

void LanguageQuote(StringPtr out);

namespace {

std::string Text(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The buffer starts as an empty string, so a lookup that writes nothing gives an empty result,
// which some callers replace with a fixed word.
std::string Indexed(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    return Text(text);
}

// Measured from the port's current font, so the preview font must be set first. Ascent 9, descent
// 2, leading 1 and an extra of 1 give 13.
int16_t LineAdvance(int16_t extra)
{
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    return int16_t(info.ascent + info.descent + info.leading + extra);
}

// The application's font while a preview draws; the port's font, size and style back after.
class PreviewFont {
public:
    PreviewFont()
    {
        TbTextSetFont(kPreviewFont);
        TbTextSetSize(kPreviewFontSize);
    }

private:
    // As a member it is built before the constructor's body runs, so it captures the old settings
    // before they are changed.
    appearance::FontSaver fSaver;
};

// A resource's bytes, locked while the scope lives; null data when it is missing.
class LockedResource {
public:
    LockedResource(ResType type, int16_t id) : fHandle(PseudoGet1Resource(type, id))
    {
        // A handle whose data is gone counts as missing. The lock keeps the block in place,
        // because Bytes gives out a raw pointer into it.
        if (fHandle && *fHandle) {
            fSize = TbHandleGetSize(fHandle);
            TbHandleLock(fHandle);
        } else {
            fHandle = nullptr;
        }
    }
    ~LockedResource()
    {
        if (fHandle) {
            TbHandleUnlock(fHandle);
            PseudoSetResourcePurgeFlag(fHandle);
        }
    }
    // A copy would unlock the same handle a second time, perhaps while the other object still
    // reads from it.
    LockedResource(const LockedResource&) = delete;
    LockedResource& operator=(const LockedResource&) = delete;
    Handle Get() const { return fHandle; }
    const uint8_t* Bytes() const { return fHandle ? reinterpret_cast<const uint8_t*>(*fHandle) : nullptr; }
    // Whether `count` bytes from `offset` lie inside it.
    bool Holds(int64_t offset, int64_t count) const { return fHandle && offset >= 0 && count >= 0 && offset + count <= fSize; }
    // A word outside the resource reads as 0, so a count taken from a short resource ends its loop
    // at once. The copy by memcpy allows odd offsets.
    int16_t Word(int64_t offset) const
    {
        int16_t w = 0;
        if (Holds(offset, 2))
            std::memcpy(&w, Bytes() + offset, 2);
        return w;
    }
    // The Pascal string at `offset` when its length byte and text lie inside.
    bool PascalAt(int64_t offset, StringPtr out) const
    {
        // The length byte is checked before it is used to check the text. A length of 5 at offset
        // 10 needs bytes 10 to 15. On failure the output is left as it was, so callers start with
        // an empty string, and it needs room for 256 bytes.
        if (!Holds(offset, 1) || !Holds(offset, 1 + int64_t(Bytes()[offset])))
            return false;
        std::memcpy(out, Bytes() + offset, size_t(Bytes()[offset]) + 1);
        return true;
    }

private:
    Handle fHandle = nullptr;
    int32_t fSize = 0;
};

} // namespace

// --- The pen ------------------------------------------------------------------------------------

xPen::xPen()
{
    // The first baseline depends on the font, so a PreviewFont must come before the pen. Ascent 9
    // and leading 1 put it at 18. The 37 pixels on the left leave room for an icon.
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    h = 37;
    v = int16_t(info.ascent + info.leading + 8);
    TbPenSetLocation(h, v);
}

void xPen::NextLine(int16_t left)
{
    v = int16_t(v + LineAdvance(1));
    h = left;
    TbPenSetLocation(h, v);
}

void xPen::NextSection(int16_t left)
{
    // Four pixels more than NextLine, which sets a section apart from the line above.
    v = int16_t(v + LineAdvance(5));
    h = left;
    TbPenSetLocation(h, v);
}

// Changes the column and stays on the line. Drawing text moves the port's pen but not h and v, so
// each column is set through here.
void xPen::At(int16_t x)
{
    h = x;
    TbPenSetLocation(h, v);
}

// The style stays set afterwards. The port's pen moves along with the text, so calls in a row
// continue on one line. Text beyond 32767 bytes is cut, as the count has 16 bits.
void DrawPreviewText(const std::string& text, uint8_t style)
{
    TbTextSetStyle(style);
    TbTextDrawBytes(text.data(), 0, int16_t(std::min<size_t>(text.size(), 32767)));
}

// Runs draw at once, before returning, so lambdas may capture the caller's locals by reference. It
// returns null when the off-screen port can't be opened; otherwise the caller owns the picture.
Handle RecordPreviewPicture(const TbRect& rect, const std::function<void()>& draw)
{
    TbPort* saved = nullptr;
    TbPortGetCurrent(&saved);
    TbPort port;
    // An empty or reversed rectangle still gets a port of at least one pixel each way.
    const int16_t w = int16_t(std::max(1, rect.right - rect.left)), hgt = int16_t(std::max(1, rect.bottom - rect.top));
    if (TbPortOpenSized(&port, w, hgt) != noErr) {
        TbPortSetCurrent(saved);
        return nullptr;
    }
    TbPortSetCurrent(&port);
    TbPictureRecordBegin(rect);
    // Set after recording has begun, so the clip goes into the picture along with the drawing.
    TbClipSetRect(rect);
    draw();
    Handle picture = TbPictureRecordEnd();
    // The earlier port is made current before the local one closes, so the current port is never a
    // closed one. It is set again afterwards in case closing changes it.
    TbPortSetCurrent(saved);
    TbPortClose(&port);
    TbPortSetCurrent(saved);
    return picture;
}

// --- The items' own drawings -------------------------------------------------------------------

void DrawDefaultPreview(Object7Q* item)
{
    PreviewFont font;
    xPen pen;
    Str255 label = { 0 }, name = { 0 };
    item->GetKindLabel(label, true);
    item->GetName(name, false);
    // Style 5 combines bits 1 and 4, bold and underline.
    DrawPreviewText(Text(label) + " : " + Text(name), 5);
}

// Kinds without a drawing of their own end up here and show their kind and name.
void Object7Q::Draw(const TbRect&) { DrawDefaultPreview(this); }

// A kind changes its preview by overriding Draw, or this method when it needs something ready
// before recording starts, as the choice lists do.
Handle Object7Q::MakePreview(const TbRect& rect)
{
    return RecordPreviewPicture(rect, [&] { Draw(rect); });
}

// Lists each menu's title at 37, with its items below at 165 and their method names at 421. The
// bar names its menus by id and each menu is a resource of its own; a missing menu is skipped
// without leaving a gap.
void Object7QMenuBar::Draw(const TbRect&)
{
    PreviewFont font;
    xPen pen;
    TbTextSetStyle(1);
    LockedResource bar("BA7Q"_os, int16_t(fNumber));
    if (!bar.Get())
        return;
    const int16_t menus = bar.Word(0);
    for (int16_t m = 0; m < menus; ++m) {
        // Entries of 6 bytes from byte 12, the menu's id first.
        const int64_t entry = 12 + 6 * int64_t(m);
        // The stored count may be larger than the resource, so the loop ends at the first entry
        // that lies outside. The third menu, m = 2, is at byte 24.
        if (!bar.Holds(entry, 2))
            break;
        LockedResource menu("MEN4"_os, bar.Word(entry));
        if (!menu.Get())
            continue;
        Str255 title = { 0 };
        if (menu.PascalAt(2, title)) {
            Str255 resolved = { 0 };
            std::memcpy(resolved, title, size_t(title[0]) + 1);
            // Only a copy is resolved, so comparing it with the stored title tells whether it was
            // a reference. The comparison includes the length byte. References are drawn in
            // italic, literal titles in bold.
            ResolveListReference(resolved);
            const bool reference = std::memcmp(resolved, title, size_t(title[0]) + 1) != 0;
            pen.At(37);
            DrawPreviewText(Text(resolved), reference ? 2 : 1);
        }
        pen.NextLine();
        const int16_t items = menu.Word(0);
        for (int16_t i = 0; i < items; ++i) {
            const int64_t at = 24 + int64_t(kStoredMenuItemSize) * i;
            // Only whole item records are read. The item's text starts the record and its method
            // name follows 32 bytes later.
            if (!menu.Holds(at, kStoredMenuItemSize))
                break;
            Str255 text = { 0 }, method = { 0 };
            menu.PascalAt(at, text);
            menu.PascalAt(at + 32, method);
            std::string shown;
            uint8_t style = 0;
            // This text marks a separator line, which is drawn as 64 dashes.
            if (Text(text) == "(-") {
                shown.assign(64, '-');
            } else {
                Str255 resolved = { 0 };
                std::memcpy(resolved, text, size_t(text[0]) + 1);
                ResolveListReference(resolved);
                if (std::memcmp(resolved, text, size_t(text[0]) + 1) != 0)
                    style = 2;
                shown = Text(resolved);
            }
            pen.At(165);
            DrawPreviewText(shown, style);
            pen.At(421);
            DrawPreviewText(Text(method), 0);
            pen.NextLine();
        }
    }
}

void Object7QTips::Draw(const TbRect&)
{
    PreviewFont font;
    xPen pen;
    LockedResource tips("HE7Q"_os, int16_t(fNumber));
    Str255 text = { 0 };
    // A missing or cut-off resource draws nothing, and the picture is then blank.
    if (tips.PascalAt(0, text))
        DrawPreviewText(Text(text), 1);
}

void Object7QFormatFilter::Draw(const TbRect& rect)
{
    Str255 pattern = { 0 };
    bool found = false;
    {
        // The pattern: 32 bytes after the filter's name in its 114-byte entry.
        LockedResource filters("ST7Q"_os, 0);
        // Without the resource the default name drawing takes over. With it, an entry that lies
        // outside leaves the picture empty instead.
        if (!filters.Get()) {
            Object7Q::Draw(rect);
            return;
        }
        // Entries are counted from 1: filter 1 has its pattern at byte 34 and filter 2 at byte
        // 148. The pattern is copied out, so the resource can be unlocked before drawing starts.
        found = fNumber >= 1 && filters.PascalAt(114 * int64_t(fNumber) - 80, pattern);
    }
    PreviewFont font;
    xPen pen;
    if (found)
        DrawPreviewText(Text(pattern), 1);
}

// Builds one line per platform, each ended by a return. The index counts from 0; a missing table,
// a negative index or a record not wholly inside the handle gives an empty text.
std::string StyleSheetPreviewText(Handle sheets, int32_t index)
{
    if (!sheets || !*sheets || index < 0)
        return {};
    const int32_t size = TbHandleGetSize(sheets);
    // Worked out in 64 bits, so a large index can't overflow and slip past the size check below.
    const int64_t record = kStyleSheetHeader + int64_t(kStyleSheetEntrySize) * index;
    if (record + kStyleSheetEntrySize > size)
        return {};
    const auto* r = reinterpret_cast<const uint8_t*>(*sheets) + record;
    // The platform number is the block's position in the record, not its place in the text, so
    // block 3 is shown second. The mac flag selects the font list.
    static const struct {
        int16_t platform;
        const char* name;
        bool mac;
    } kPlatforms[] = { { 0, "Mac OS9", true }, { 3, "Mac OSX", true }, { 2, "Windows 98/2000", false }, { 4, "Windows XP", false } };
    std::string out;
    for (const auto& p : kPlatforms) {
        const uint8_t* block = r + 36 + kStyleSheetBlockSize * p.platform;
        std::string font;
        // Read as a signed byte, the first byte has three meanings: -1 means a zero-ended name
        // follows, lower values name an entry of the font list, and others are the length of the
        // name. For example -3 gives list item 2. Names stop at 63 bytes, before the size byte at
        // 66.
        const int8_t first = int8_t(block[0]);
        if (first == -1) {
            const char* text = reinterpret_cast<const char*>(block + 1);
            font.assign(text, strnlen(text, 63));
        } else if (first < -1) {
            font = Indexed(p.mac ? kMacFontList : kWindowsFontList, int16_t(-first - 1));
        } else {
            font.assign(reinterpret_cast<const char*>(block + 1), std::min<size_t>(block[0], 63));
        }
        const uint8_t fontSize = block[66], face = block[67];
        std::string style;
        // Bits 0 to 3 stand for items 1 to 4 of the style list, so a face of 3 gives items 1 and 2
        // joined by a plus sign.
        for (int bit = 0; bit < 4; ++bit)
            if (face & (1 << bit))
                style += (style.empty() ? "" : "+") + Indexed(kStyleNameList, int16_t(bit + 1));
        if (face & 16)
            style += "+" + Indexed(kStyleNameList, 5);
        // Item 6 stands for a face with none of the five bits set.
        if ((face & 31) == 0)
            style = Indexed(kStyleNameList, 6);
        out += std::string(p.name) + " : " + font + " " + std::to_string(fontSize) + "," + style + "\r";
    }
    return out;
}

void Object7QStyleSheet::Draw(const TbRect& rect)
{
    Handle sheets = PseudoGet1Resource("Stlx"_os, kStyleSheetResource);
    Handle converted = nullptr;
    // The newer table is preferred. An older one is converted into a temporary handle, which is
    // this method's to free; the resource handles are not. The text is built before that handle
    // goes.
    if (!sheets || !*sheets) {
        Handle older = PseudoGet1Resource("Styl"_os, kStyleSheetResource);
        if (older && *older)
            sheets = converted = ConvertOlderStyleSheets(older);
    }
    const std::string text = StyleSheetPreviewText(sheets, fIndex);
    if (converted)
        TbHandleDispose(converted);
    PreviewFont font;
    TbTextSetStyle(0);
    TbRect box = rect;
    TbRectOffset(&box, 5, 5);
    DrawTextBox(text.data(), int32_t(text.size()), box, 0);
}

namespace {

// An icon in the 28 pixels before `margin`, 16 high, centred on the text line at `v`.
void DrawLineIcon(int32_t icon, int16_t margin, int16_t v)
{
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    // The text's middle lies above its baseline by half of ascent less descent. With v at 50,
    // ascent 9 and descent 3 it is 47, and the icon runs from 39 to 55.
    const int16_t middle = int16_t(v - (info.ascent - info.descent) / 2);
    DrawItemIcon(icon, TbRect { int16_t(middle - 8), int16_t(margin - 28), int16_t(middle + 8), margin }, true, false);
}

} // namespace

// The heading gives the icon, kind, name and number of objects, if there are any. Below it comes a
// line for each kind of which the group holds at least one.
void Object7QGroup::Draw(const TbRect&)
{
    PreviewFont font;
    xPen pen;
    DrawLineIcon(GetIconId(), pen.h, pen.v);
    // The column doesn't change; this puts the port's pen back on the text line after the icon was
    // drawn.
    pen.At(pen.h);
    Str255 label = { 0 }, name = { 0 };
    GetKindLabel(label, true);
    GetName(name, false);
    DrawPreviewText(Text(label) + " : " + Text(name), 5);
    if (const int32_t count = CountObjects(); count > 0) {
        Str255 objects = { 0 };
        // The last argument asks for the singular, used when there is exactly one.
        KindLabel(31, objects, count == 1);
        DrawPreviewText(" : " + std::to_string(count) + " " + Text(objects), 0);
    }
    static const struct {
        int16_t kind;
        int32_t icon;
    } kSections[] = { { kItemTable, 600 }, { kItemForm, 601 }, { kItemMethod, 602 }, { kItemGroup, 620 } };
    for (const auto& s : kSections) {
        // The list is used without a null test, so ListFor has to return one for all four kinds in
        // the table above.
        const size_t count = ListFor(s.kind)->size();
        if (count == 0)
            continue;
        pen.NextSection(69);
        DrawLineIcon(s.icon, 69, pen.v);
        pen.At(69);
        Str255 kind = { 0 };
        KindLabel(s.kind, kind, count == 1);
        DrawPreviewText(Text(kind) + " : ", 1);
        pen.At(229);
        DrawPreviewText(std::to_string(count), 0);
    }
}

// --- Fields and constants ---------------------------------------------------------------------

std::string FieldTypeLabel(int16_t type, int32_t length)
{
    // Pairs a stored field type with its item in the label list. The two are numbered differently,
    // and types that are not listed, such as 5 or 10, get an empty label.
    static const struct {
        int16_t type, item;
    } kLabels[] = { { 0, 1 }, { 1, 3 }, { 2, 2 }, { 3, 9 }, { 4, 6 }, { 6, 8 }, { 7, 10 }, { 8, 4 }, { 9, 5 }, { 11, 7 }, { 30, 11 } };
    for (const auto& l : kLabels)
        if (l.type == type) {
            std::string label = Indexed(kFieldTypeLabelList, l.item);
            // Only type 0 shows a length: 20 adds " 20" to the label.
            if (type == 0)
                label += " " + std::to_string(length);
            return label;
        }
    return {};
}

// The length byte is capped at 31, so a damaged one can't carry the read past the name. The
// descriptor must not be null.
std::string FieldNameOf(const uint8_t* d)
{
    return std::string(reinterpret_cast<const char*>(d + kFdName + 1), std::min<uint8_t>(d[kFdName], 31));
}

// Draws the name in bold with its type, then a subtable's fields indented to 17, one level deep: a
// subtable inside a subtable appears only as a line. An unknown field draws nothing.
void DrawFieldArrayPreview(Handle fields, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(fields, field);
    if (!d)
        return;
    PreviewFont font;
    int16_t v = LineAdvance(1);
    TbPenSetLocation(5, v);
    const std::string name = FieldNameOf(d);
    const std::string label = FieldTypeLabel(d[kFdType], storedbytes::Get<int16_t>(d + kFdAlphaLength));
    const bool subtable = d[kFdType] == kFieldSubtable;
    DrawPreviewText(name, 1);
    DrawPreviewText(" : " + label, 0);
    // A subtable shows its own fields below it, as its table's box would.
    Handle sub = subtable ? FieldArraySubtable(fields, field) : nullptr;
    // Fields are counted from 1. One without a descriptor is passed over before v moves, so it
    // leaves no gap.
    for (int16_t f = 1; sub && f <= FieldArrayCount(sub); ++f) {
        const uint8_t* s = FieldDescriptorAt(sub, f);
        if (!s)
            continue;
        const std::string subName = FieldNameOf(s);
        const std::string subLabel = FieldTypeLabel(s[kFdType], storedbytes::Get<int16_t>(s + kFdAlphaLength));
        v = int16_t(v + LineAdvance(1));
        TbPenSetLocation(17, v);
        DrawPreviewText(subName + " : " + subLabel, 0);
    }
}

void DrawFieldPreview(int16_t table, int16_t field)
{
    TableEntry* entry = TableEntryOf(table);
    if (entry)
        DrawFieldArrayPreview(entry->fieldArray, field);
}

Handle MakeFieldPreview(int16_t table, int16_t field, const TbRect& rect)
{
    TableEntry* entry = TableEntryOf(table);
    // Checked before recording, so an unknown field gives null and not a blank picture.
    if (!entry || !FieldDescriptorAt(entry->fieldArray, field))
        return nullptr;
    return RecordPreviewPicture(rect, [&] { DrawFieldPreview(table, field); });
}

// The array is used only during the call and stays the caller's. It may be a table's own array or
// a subtable's.
Handle MakeFieldArrayPreview(Handle fields, int16_t field, const TbRect& rect)
{
    if (!FieldDescriptorAt(fields, field))
        return nullptr;
    return RecordPreviewPicture(rect, [&] { DrawFieldArrayPreview(fields, field); });
}

void DrawConstantPreview(const std::string& name, const std::string& value, bool isText)
{
    PreviewFont font;
    TbPenSetLocation(5, LineAdvance(1));
    DrawPreviewText(name, 1);
    std::string shown = value;
    // Only text values get the language's quote sign, on both sides; others are drawn as stored.
    if (isText) {
        Str255 quote = { 0 };
        LanguageQuote(quote);
        shown = Text(quote) + value + Text(quote);
    }
    DrawPreviewText(" : " + shown, 0);
}

// The resource is a 2-byte count followed by Pascal strings of the form name:value:type.
// "Pi:3.14:r" gives the name Pi, the value 3.14 and isText false. The three outputs are written
// only when the item is found.
bool ReadConstantItem(int16_t resource, int16_t item, std::string* name, std::string* value, bool* isText)
{
    Handle h = TbResourceGet("7QK#"_os, resource);
    const int32_t size = h && *h ? TbHandleGetSize(h) : 0;
    bool found = false;
    if (size >= 2 && item >= 1) {
        const auto* p = reinterpret_cast<const uint8_t*>(*h);
        uint16_t count = 0;
        std::memcpy(&count, p, 2);
        int32_t at = 2;
        // Each item checked against the handle: a short resource answers nothing.
        for (int32_t n = 1; n <= int32_t(count) && at < size && !found; ++n) {
            const uint8_t length = p[at];
            // A string that runs past the end stops the walk, and the items behind it count as not
            // found.
            if (at + 1 + length > size)
                break;
            if (n == item) {
                const std::string text(reinterpret_cast<const char*>(p + at + 1), length);
                const size_t first = text.find(':');
                // Parts may be absent: without a first colon the whole text is the name and the
                // value is empty; without a second, the rest is the value and the type is empty,
                // which is not text.
                const size_t second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
                *name = text.substr(0, first);
                *value = first == std::string::npos ? std::string() : text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
                const std::string type = second == std::string::npos ? std::string() : text.substr(second + 1);
                *isText = type == "s" || type == "t";
                found = true;
            }
            at += 1 + length;
        }
    }
    return found;
}

Handle MakeConstantPreview(int16_t resource, int16_t item, const TbRect& rect)
{
    std::string name, value;
    bool isText = false;
    if (!ReadConstantItem(resource, item, &name, &value, &isText))
        return nullptr;
    return RecordPreviewPicture(rect, [&] { DrawConstantPreview(name, value, isText); });
}

// --- Components and commands ---------------------------------------------------------------

void DrawComponentPreview(const LoadedPlugin& plugin)
{
    PreviewFont font;
    DrawItemIcon(2131, TbRect { 5, 5, 37, 37 }, true, false);
    int16_t y = 47;
    // Measured with the preview font already set. The first baseline is one line below 47, which
    // clears the icon that ends at 37.
    const int16_t line = LineAdvance(0);
    y = int16_t(y + line);
    TbPenSetLocation(5, y);
    DrawPreviewText(plugin.name, 1);
    if (!plugin.active) {
        // Note for an inactive component, with a fixed word if the string list has none.
        std::string disabled = Indexed(kComponentNoteList, 7);
        if (disabled.empty())
            disabled = "Disabled";
        // The colour is not covered by PreviewFont, so it is saved and put back by hand; otherwise
        // the location below would be red as well.
        RGBColor saved {};
        TbForeColorGet(&saved);
        TbForeColorSet(RGBColor { 0xFFFF, 0, 0 });
        DrawPreviewText(" " + disabled, 1);
        TbForeColorSet(saved);
    }
    if (!plugin.path.empty()) {
        std::string location = Indexed(kComponentNoteList, 8);
        if (location.empty())
            location = "Location: ";
        y = int16_t(y + line);
        TbPenSetLocation(5, y);
        DrawPreviewText(location, 0);
        y = int16_t(y + line);
        TbPenSetLocation(5, y);
        DrawPreviewText(plugin.path, 0);
    }
}

// n counts from 1. A number outside the list gives null.
Handle MakeComponentPreview(const TbRect& rect, int32_t n)
{
    const std::vector<LoadedPlugin>& plugins = LoadedPlugins();
    if (n < 1 || size_t(n) > plugins.size())
        return nullptr;
    const LoadedPlugin& plugin = plugins[size_t(n - 1)];
    return RecordPreviewPicture(rect, [&] { DrawComponentPreview(plugin); });
}

Handle MakeChoiceListPreview(int16_t listId, const TbRect& rect)
{
    // As in the pane, no module manager means the list may be read.
    if (ModuleMgr* modules = TheModuleMgr(); modules && !modules->IsObjectReadable(kChoiceListType, listId))
        return nullptr;
    ListContext list;
    InitListContext(&list, 0, 255);
    if (LoadChoiceList(listId, &list, false) != noErr) {
        // The context is disposed of even when loading failed, to free whatever it holds by then.
        DisposeList(&list);
        return nullptr;
    }
    Handle picture = RecordPreviewPicture(rect, [&] {
        list.boundsRect = TbRect { 0, 0, int16_t(rect.bottom - rect.top), int16_t(rect.right - rect.left) };
        SetupList(&list, 0, nullptr, nullptr, -1, nullptr);
        // Opening a line shows the ones below it, which may hold others in turn; the
        // depth bound keeps a damaged tree from going on.
        for (int32_t pass = 0; pass < 64; ++pass) {
            // The lines are rebuilt at the start of each pass, because those shown by the last
            // pass may hold closed sublists themselves. In a tree with two closed levels, the
            // first two passes open one each and the third finds nothing and stops.
            RebuildListLines(&list);
            bool opened = false;
            for (int16_t line = 1; line <= list.lineCount; ++line)
                if (ListItemHandle h = ItemAtLine(&list, line); h && SublistOf(h) && !IsItemExpanded(h, &list)) {
                    SetItemExpanded(h, &list, true);
                    opened = true;
                }
            if (!opened)
                break;
        }
        // Setup runs once more now that all levels are open, and the selection is cleared so that
        // no line is drawn as selected.
        SetupList(&list, 0, nullptr, nullptr, -1, nullptr);
        list.selectedLine = 0;
        DrawList(&list);
    });
    DisposeList(&list);
    return picture;
}

// Skips the usual recording around Draw, because the list has to be loaded before recording and
// freed after it.
Handle Object7QListes::MakePreview(const TbRect& rect) { return MakeChoiceListPreview(int16_t(Number()), rect); }

// The file is opened on the first call and stays open. A failure is remembered as -1, so a missing
// file is not looked for at each selection.
int16_t CommandDocFile()
{
    static bool tried = false;
    static int16_t file = -1;
    if (!tried) {
        tried = true;
        // Opening a resource file makes it the current one, which would redirect later resource
        // lookups, so the earlier file is made current again.
        const int16_t saved = TbResFileGetCurrent();
        file = TbResFileOpenByName(ProgramShareFolder() + "/" + kCommandDocFileName, kTbResPermRead);
        if (file == 0)
            file = -1;
        if (saved >= 0)
            TbResFileSetCurrent(saved);
    }
    return file;
}

namespace {

// The style resource keeps its numbers high byte first, whatever the processor's order: bytes 01
// 02 give 258.
uint16_t BigWord(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

} // namespace

// Returns each run's start offset and face. A missing or cut-off resource gives no runs, and the
// text is then drawn plain.
std::vector<std::pair<int32_t, uint8_t>> CommandDocStyleRuns(Handle styl)
{
    const int32_t size = styl && *styl ? TbHandleGetSize(styl) : 0;
    if (size < 2)
        return {};
    const auto* p = reinterpret_cast<const uint8_t*>(*styl);
    const int32_t count = BigWord(p);
    if (2 + count * kTbStyleRunBytes > size)
        return {};
    std::vector<std::pair<int32_t, uint8_t>> runs;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = p + 2 + i * kTbStyleRunBytes;
        // The start takes the record's first four bytes, so 00 00 01 2C is offset 300; the face is
        // the byte at 10.
        runs.emplace_back(int32_t(uint32_t(BigWord(r)) << 16 | BigWord(r + 2)), r[10]);
    }
    return runs;
}

namespace {

// The text in the rectangle, a word at a time: each in the face of the run it starts
// in, a word that passes the right edge on the next line, a return starting one.
void DrawDocumentText(const std::string& text, const std::vector<std::pair<int32_t, uint8_t>>& runs, const TbRect& r)
{
    const int16_t line = LineAdvance(0);
    int16_t h = r.left, v = int16_t(r.top + line);
    // The last run in the list that starts at or before the offset wins, so runs must be in rising
    // order. Text before the first run is plain.
    const auto faceAt = [&runs](int32_t at) {
        uint8_t face = 0;
        for (const auto& [start, f] : runs)
            if (start <= at)
                face = f;
        return face;
    };
    size_t at = 0;
    // Drawing stops at the first baseline below the rectangle, so a long text costs no more than
    // what shows.
    while (at < text.size() && v <= r.bottom) {
        if (text[at] == '\r') {
            h = r.left;
            v = int16_t(v + line);
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\r')
            ++end;
        // A word takes one following space with it; further spaces become words of their own. This
        // also moves end past at when the text starts with a space, without which the loop would
        // not advance.
        if (end < text.size() && text[end] == ' ')
            ++end;
        // Set before measuring, because the face changes the width: bold text is wider.
        TbTextSetStyle(faceAt(int32_t(at)));
        const int16_t count = int16_t(std::min<size_t>(end - at, 32767));
        const int16_t width = TbTextMeasureBytes(text.data() + at, 0, count);
        // A word at the left edge is never moved down, so one wider than the rectangle is drawn
        // there and runs over instead of leaving an empty line.
        if (h > r.left && h + width > r.right) {
            h = r.left;
            v = int16_t(v + line);
        }
        TbPenSetLocation(h, v);
        TbTextDrawBytes(text.data() + at, 0, count);
        h = int16_t(h + width);
        at = end;
    }
    TbTextSetStyle(0);
}

} // namespace

void DrawCommandPreview(int32_t number, const TbRect& rect, int16_t docFile)
{
    PreviewFont font;
    Handle text = nullptr, styl = nullptr;
    // Both 0 and -1 mean no file, and the number has to fit a 16-bit resource id. If the test
    // fails, text stays null and the short form below is drawn.
    if (docFile != 0 && docFile != -1 && number >= 1 && number <= 32767) {
        // The document file is current only for these two lookups, then the earlier file is set
        // back.
        const int16_t saved = TbResFileGetCurrent();
        TbResFileSetCurrent(docFile);
        text = TbResourceGetFromCurrentFile("TEXT"_os, int16_t(number));
        styl = text ? TbResourceGetFromCurrentFile("styl"_os, int16_t(number)) : nullptr;
        TbResFileSetCurrent(saved);
    }
    const int16_t line = LineAdvance(1);
    TbPenSetLocation(5, line);
    // Without a document text, the preview is the entry from string list 8 in bold, followed by
    // the number.
    if (!text || !*text) {
        DrawPreviewText(Indexed(8, int16_t(number)), 1);
        DrawPreviewText(" : " + std::to_string(number), 0);
        return;
    }
    DrawPreviewText(std::to_string(number), 0);
    // The bytes are copied, so the text stays put even if the handle's block moves while drawing.
    const std::string doc(*text, size_t(TbHandleGetSize(text)));
    // The text starts 10 pixels below the number's line with 5 free on each side. A line of 13 in
    // a pane 200 high and 300 wide gives top 23, left 5, bottom 200 and right 295.
    DrawDocumentText(doc, CommandDocStyleRuns(styl),
        TbRect { int16_t(rect.top + line + 10), int16_t(rect.left + 5), rect.bottom, int16_t(rect.right - 5) });
}

Handle MakeCommandPreview(int32_t number, const TbRect& rect)
{
    // Numbers that can't be resource ids give null, and the pane stays blank.
    if (number < 1 || number > 32767)
        return nullptr;
    const TbRect at { 0, 0, int16_t(rect.bottom - rect.top), int16_t(rect.right - rect.left) };
    return RecordPreviewPicture(rect, [&] { DrawCommandPreview(number, at, CommandDocFile()); });
}

// --- Comments ---------------------------------------------------------------------------------

CommentResource CommentResourceOf(int16_t kind, int16_t tableCode, int32_t number)
{
    switch (kind) {
    case kCommentTableOrField:
        // Number 0 is the table's own comment, with the table code as its id.
        if (number == 0)
            return { "FIHE"_os, tableCode };
        // A negative number is a field. The table code fills the type's low word and the field
        // becomes the id: code 7 with -3 gives type 0x48450007, id 3. The cast to 16 bits keeps a
        // negative code from spilling into the high word. Positive numbers match nothing.
        if (number < 0)
            return { ResType(0x48450000u | uint16_t(tableCode)), int16_t(-number) };
        return {};
    case kCommentForm: return { kFormCommentType, int16_t(number) };
    case kCommentMethod: return { kMethodCommentType, int16_t(number) };
    // Modules and groups share one type, so their numbers share one range of ids.
    case kCommentModule:
    case kCommentGroup: return { "GRHE"_os, int16_t(number) };
    default: return {};
    }
}

// An object without a comment, a failed read and an empty comment all give the same empty text, so
// callers can't tell them apart.
std::string ReadObjectComment(const CommentResource& where)
{
    CommentRecord record;
    if (where.type == 0 || !ReadComment(where.type, where.id, record))
        return {};
    return record.text;
}

// Stores plain text: the record carries no style table and puts the insertion point after the last
// character. Returns false when the object has no place for a comment or the write fails.
bool WriteObjectComment(const CommentResource& where, const std::string& text)
{
    if (where.type == 0)
        return false;
    CommentRecord record;
    record.text = text;
    record.selectionStart = record.selectionEnd = int32_t(text.size());
    return WriteComment(where.type, where.id, record);
}
