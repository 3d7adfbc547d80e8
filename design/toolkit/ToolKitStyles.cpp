/*
 * Runs the toolbox's styles and filters pages and supplies the style services behind the pane of
 * the "Styles" dialog. The styles page unpacks the loaded style sheet handle into fElements, with
 * raw copies of the entries it may not show in fSetAside; an edit changes fElements, and
 * SaveStyles packs both back into the handle, saves it and has the styles reapplied. The filters
 * page works on the file-wide gFilters, where a filter's number is simply its position, and stores
 * the whole list through Write. The pane's services reuse the same unpacking and packing, and are
 * in place from StartStylePaneServices until StopStylePaneServices.
 */
#include "design/toolkit/ToolKitStyles.h"

#include "app/DatabaseSettings.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/PropertyChoices.h"
#include "design/toolkit/ToolKitPages.h"
#include "forms/runtime/StyleSheets.h"
#include "forms/services/StyleSheetPaneServices.h"
#include "framework/core/VValue.h"
#include "framework/text/IndexedStrings.h"
#include "storage/ModuleMgr.h"
#include "support/services/ToolboxEditorServices.h"
#include "toolbox/Text.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr OSType kStylType = 0x5374796C; // 'Styl'
constexpr OSType kStlxType = 0x73746C78; // 'stlx'
constexpr OSType kFilterType = 0x53543751; // 'ST7Q'
// Byte offsets within an entry: a name of 32 bytes (length byte and up to 31 characters), a
// two-byte number, a two-byte record count, then the records themselves, kStyleSheetBlockSize
// bytes apiece.
constexpr int kNameAt = 0, kNumberAt = 32, kCountAt = 34, kRecordsAt = 36;
// The records the page edits, in the order OSX, WIN, WXP.
constexpr int kEditedRecords[3] = { 3, 2, 4 };
// kSuffix names the list's columns and kPopupSuffix the controls that edit them, so
// "_bat_styles_fontOSX" is a column and "_bat_styles_font_Mac" its pop-up. One index k means the
// same platform in these arrays, in kEditedRecords and in the fonts, sizes and faces of a
// StyleElement; reorder them together or not at all.
const char* const kSuffix[3] = { "OSX", "WIN", "WXP" };
const char* const kPopupSuffix[3] = { "Mac", "W2K", "WXP" };
const char* const kDefaultFonts[3] = { "Lucida Grande", "MS Sans Serif", "Tahoma" };
constexpr uint8_t kDefaultSizes[3] = { 13, 12, 12 };
// Either value in a font's length byte stands for a marker instead of a name. Neither can be
// mistaken for a length, since a font field of 64 bytes holds at most 63 characters.
constexpr uint8_t kMarkerFirst = 254, kMarkerSecond = 253;
// A size pop-up's value is the position here plus one, so 12 is item 5 and item 1 is 6.
// ShowElement and OnObjectEvent both count this way, and the pop-ups are filled from this table,
// so they follow a change of it. Sizes are stored in one byte.
const int kSizes[] = { 6, 8, 9, 10, 12, 13, 14, 16, 18, 20, 22, 24, 36 };

// The buffer takes a length byte followed by up to 255 characters. It starts zeroed, so when
// nothing is written into it the result is an empty string.
std::string Item(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The stored count is only a claim: it is held between 0 and the number of whole entries that fit.
// A count of 10 in a handle with room for 4 entries gives 4, and a missing handle or one shorter
// than the header gives 0.
int16_t Count(Handle sheets)
{
    if (!sheets || TbHandleGetSize(sheets) < kStyleSheetHeader)
        return 0;
    int16_t n;
    std::memcpy(&n, *sheets, 2);
    // Only the entries the handle holds.
    const int32_t held = (TbHandleGetSize(sheets) - kStyleSheetHeader) / kStyleSheetEntrySize;
    return int16_t(std::clamp<int32_t>(n, 0, held));
}

// The length byte is limited to what the field can hold, so a damaged length of 200 in a field of
// 32 bytes reads 31 characters and stays inside the entry.
std::string PText(const uint8_t* p, int room)
{
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<int>(p[0], room - 1));
}

// The field is cleared before it is filled, so no tail of a longer earlier text remains behind the
// new one. Text that does not fit is cut: 40 characters in a field of 32 bytes keep 31.
void PutPText(uint8_t* p, int room, const std::string& text)
{
    const size_t n = std::min<size_t>(text.size(), size_t(room - 1));
    std::memset(p, 0, size_t(room));
    p[0] = uint8_t(n);
    std::memcpy(p + 1, text.data(), n);
}

uint8_t* Record(uint8_t* entry, int record) { return entry + kRecordsAt + record * kStyleSheetBlockSize; }

// A style exists as two module objects of the same number. State 3 on either one is enough to keep
// its entry off the page.
bool SetAsideState(int16_t number)
{
    return ToolboxObjectState(kStylType, number) == 3 || ToolboxObjectState(kStlxType, number) == 3;
}

// The line number at the start of a text, or 0 when there is none or it is outside 1 to 32767.
// "12" gives 12, while "", "-3" and "40000" all give 0, which callers treat as no line.
int32_t LineOf(const std::string& text)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && v > 0 && v < 32768 ? int32_t(v) : 0;
}

} // namespace

// --- The set -----------------------------------------------------------------------------

void LoadStyleElements(Handle sheets, std::vector<StyleElement>& elements, std::vector<uint8_t>& setAside)
{
    // Splits the handle's entries in two: those the page shows become StyleElements, the others
    // are appended to setAside as raw bytes. StoreStyleElements rebuilds the whole set from both,
    // so a caller that stores has to pass on both.
    elements.clear();
    setAside.clear();
    // The first two texts of list 805 stand for the two markers. OnOpen fills the font pop-ups
    // from the same list, so a marker is chosen there like any other font.
    const std::string markers[2] = { Item(805, 1), Item(805, 2) };
    for (int16_t i = 0; i < Count(sheets); ++i) {
        uint8_t* entry = reinterpret_cast<uint8_t*>(*sheets) + kStyleSheetHeader + i * kStyleSheetEntrySize;
        int16_t number;
        std::memcpy(&number, entry + kNumberAt, 2);
        if (SetAsideState(number)) {
            setAside.insert(setAside.end(), entry, entry + kStyleSheetEntrySize);
            continue;
        }
        StyleElement e;
        // Style number 0 goes by kShownStyleZero outside the handle; StoreStyleElements and
        // ModuleStyle turn it back into 0.
        e.number = number == 0 ? kShownStyleZero : number;
        e.name = PText(entry + kNameAt, 32);
        // The entry's bytes are kept whole, so that what has no field in StyleElement survives a
        // load and store.
        e.stored.assign(entry, entry + kStyleSheetEntrySize);
        for (int k = 0; k < 3; ++k) {
            // Column k is read from record kEditedRecords[k]: OSX from record 3, WIN from 2, WXP
            // from 4. Within a record the font field takes the first 64 bytes, the size is byte 66
            // and the face byte 67.
            const uint8_t* r = Record(entry, kEditedRecords[k]);
            e.fonts[size_t(k)] = r[0] == kMarkerFirst ? markers[0] : r[0] == kMarkerSecond ? markers[1] : PText(r, 64);
            e.sizes[size_t(k)] = r[66];
            e.faces[size_t(k)] = r[67];
        }
        elements.push_back(std::move(e));
    }
}

// Rewrites the handle as header, shown elements, then the entries set aside. An entry set aside
// that stood between the others therefore ends up behind them. False means that no count or entry
// was written: no handle, too many entries, or a resize that did not take.
bool StoreStyleElements(Handle sheets, const std::vector<StyleElement>& elements, const std::vector<uint8_t>& setAside)
{
    if (!sheets)
        return false;
    const size_t asideCount = setAside.size() / size_t(kStyleSheetEntrySize);
    const size_t count = elements.size() + asideCount;
    // The count is stored as a signed 16-bit number, so 32767 entries are the most it can express,
    // those set aside included.
    if (count > 32767)
        return false;
    const int32_t size = int32_t(kStyleSheetHeader + kStyleSheetEntrySize * count);
    TbHandleSetSize(sheets, size);
    // Success of the resize is judged by reading the size back. This has to come before the first
    // write, which would otherwise run past a block that did not grow.
    if (TbHandleGetSize(sheets) != size)
        return false;
    // The pointer is taken only after the resize, because growing a handle may move its block.
    uint8_t* p = reinterpret_cast<uint8_t*>(*sheets);
    const int16_t n = int16_t(count), entrySize = int16_t(kStyleSheetEntrySize);
    std::memcpy(p, &n, 2);
    std::memcpy(p + 2, &entrySize, 2);
    const std::string markers[2] = { Item(805, 1), Item(805, 2) };
    // A record is rewritten only when its font changed, so that what it holds beyond
    // the name stays as stored.
    auto shown = [&](const uint8_t* r) {
        return r[0] == kMarkerFirst ? markers[0] : r[0] == kMarkerSecond ? markers[1] : PText(r, 64);
    };
    auto putFont = [&](uint8_t* r, const std::string& font) {
        const bool marked = r[0] == kMarkerFirst || r[0] == kMarkerSecond;
        // An unchanged font leaves the record alone, with one exception: a record that spells out
        // a marker's text without being marked goes on and gets the marker byte.
        if (shown(r) == font && (marked || (font != markers[0] && font != markers[1])))
            return;
        // The test for an empty marker text matters when list 805 lacks that item: without it, an
        // empty font name would match and the record would be marked.
        if (!markers[0].empty() && font == markers[0]) {
            std::memset(r, 0, 64);
            r[0] = kMarkerFirst;
        } else if (!markers[1].empty() && font == markers[1]) {
            std::memset(r, 0, 64);
            r[0] = kMarkerSecond;
        } else {
            PutPText(r, 64, font);
        }
    };
    for (size_t k = 0; k < elements.size(); ++k) {
        const StyleElement& e = elements[k];
        uint8_t* entry = p + kStyleSheetHeader + k * kStyleSheetEntrySize;
        // An element that came from the handle starts from its own old bytes, a new one from
        // zeros; name, number, fonts, sizes and faces are then laid over that.
        if (e.stored.size() == size_t(kStyleSheetEntrySize))
            std::memcpy(entry, e.stored.data(), size_t(kStyleSheetEntrySize));
        else
            std::memset(entry, 0, size_t(kStyleSheetEntrySize));
        // Writing the name clears its whole field, so it is done only for a changed name and the
        // bytes behind an unchanged one stay.
        if (PText(entry + kNameAt, 32) != e.name)
            PutPText(entry + kNameAt, 32, e.name);
        const int16_t number = e.number == kShownStyleZero ? int16_t(0) : e.number;
        // Five records: the three the page edits (2, 3 and 4) and the two it does not (0 and 1).
        const int16_t records = 5;
        std::memcpy(entry + kNumberAt, &number, 2);
        std::memcpy(entry + kCountAt, &records, 2);
        for (int k3 = 0; k3 < 3; ++k3) {
            uint8_t* r = Record(entry, kEditedRecords[k3]);
            putFont(r, e.fonts[size_t(k3)]);
            r[66] = e.sizes[size_t(k3)];
            r[67] = e.faces[size_t(k3)];
        }
        // The records the page does not edit keep their markers.
        for (int other : { 0, 1 }) {
            uint8_t* r = Record(entry, other);
            // Handing a record its own shown text changes nothing unless that text spells a
            // marker, in which case putFont puts the marker byte in its place.
            putFont(r, shown(r));
        }
    }
    if (!setAside.empty())
        std::memcpy(p + kStyleSheetHeader + elements.size() * kStyleSheetEntrySize, setAside.data(), setAside.size());
    return true;
}

// Makes an unsaved element with a free number, a free name and the default fonts; the caller
// appends and stores it. Its stored bytes stay empty, which StoreStyleElements takes as a blank
// entry.
StyleElement NewStyleElement(const std::vector<StyleElement>& elements, const std::vector<uint8_t>& setAside)
{
    int16_t highest = 0;
    for (const StyleElement& e : elements)
        if (e.number != kShownStyleZero)
            highest = std::max(highest, e.number);
    // Entries set aside count too, or a new style could take the number of one the page does not
    // show.
    for (size_t at = 0; at + kStyleSheetEntrySize <= setAside.size(); at += kStyleSheetEntrySize) {
        int16_t number;
        std::memcpy(&number, setAside.data() + at + kNumberAt, 2);
        highest = std::max(highest, number);
    }
    StyleElement e;
    // New numbers start at 2, even in an empty set. With 3 and 7 in use the next is 8; the gaps
    // are not filled.
    e.number = int16_t(std::max<int16_t>(highest, 1) + 1);
    const std::string base = Item(357, 6);
    for (int n = 1; n < 32767; ++n) {
        // The name is cut to 31 characters before the comparison, because the cut form is what
        // gets stored.
        e.name = (base + std::to_string(n)).substr(0, 31);
        bool taken = false;
        for (const StyleElement& other : elements)
            taken = taken || other.name == e.name;
        if (!taken)
            break;
    }
    for (int k = 0; k < 3; ++k) {
        e.fonts[size_t(k)] = kDefaultFonts[k];
        e.sizes[size_t(k)] = kDefaultSizes[k];
        e.faces[size_t(k)] = 0;
    }
    return e;
}

// --- The styles page ---------------------------------------------------------------------

ToolKitStylesWindow::ToolKitStylesWindow(int16_t newWindow) : ToolKitWindow("BAT_Dialog_7", newWindow)
{
    fPlatform = StyleSheetPlatformBlock() == 4 ? 4 : 2;
}

// Closing the page stores the set whether or not anything was edited. Both lists must still be
// filled at this point, since the store rebuilds the handle from them.
ToolKitStylesWindow::~ToolKitStylesWindow()
{
    SaveStyles();
    fSetAside.clear();
}

void ToolKitStylesWindow::OnPreOpen()
{
    for (const char* array : { "_bat_styles_id", "_bat_styles_name", "_bat_styles_fontOSX", "_bat_styles_fontWIN",
                               "_bat_styles_fontWXP", "_bat_styles_sizeOSX", "_bat_styles_sizeWIN",
                               "_bat_styles_sizeWXP", "_bat_styles_faceOSX", "_bat_styles_faceWIN",
                               "_bat_styles_faceWXP" })
        ClearStringArray(array);
    SetText("bat_styles_name", "");
    // OnOpen takes its elements from LoadedStyleSheets, so the set has to be loaded by then.
    LoadStyleSheets();
    SetLong("bat_styles_lock", 0);
}

void ToolKitStylesWindow::OnOpen()
{
    LoadStyles();
    std::vector<std::string> fonts;
    // The pop-up's fonts end at the first empty item of the list, or after 64.
    for (int16_t i = 1; i <= 64; ++i) {
        const std::string f = Item(805, i);
        if (f.empty())
            break;
        fonts.push_back(f);
    }
    std::vector<std::string> sizes;
    for (int s : kSizes)
        sizes.push_back(std::to_string(s));
    for (int k = 0; k < 3; ++k) {
        SetTextArray(std::string("_bat_styles_font_") + kPopupSuffix[k], fonts);
        SetTextArray(std::string("_bat_styles_size_") + kPopupSuffix[k], sizes);
    }
    // Lines count from 1, and -1 stands for no selection. The first style is shown unless the page
    // data asks for another.
    int32_t show = fElements.empty() ? -1 : 1;
    // Page data: the number of the style to show.
    if (const auto* word = dynamic_cast<const VValue*>(PageData())) {
        const int16_t wanted = word->GetWord();
        // The search runs to the end, so of several styles with the wanted number the last is
        // shown. A number that is not found leaves the first one selected.
        for (size_t i = 0; i < fElements.size(); ++i)
            if (fElements[i].number == wanted)
                show = int32_t(i + 1);
        DeletePageData();
    }
    ShowElement(show);
    RedrawDialog();
    // Comes after ShowElement, because the controls are enabled for the style in fSelected.
    EnableStyleControls();
}

void ToolKitStylesWindow::LoadStyles()
{
    LoadStyleElements(LoadedStyleSheets(), fElements, fSetAside);
    ShowArrays();
    if (!fElements.empty())
        SetLong("bat_styles_id", fElements.front().number);
}

// Runs after each edit: packs the elements into the loaded handle, resolves the fonts there, then
// saves. When packing fails nothing is saved and nobody is told.
bool ToolKitStylesWindow::SaveStyles()
{
    Handle sheets = LoadedStyleSheets();
    if (!sheets || !StoreStyleElements(sheets, fElements, fSetAside))
        return false;
    ResolveStyleSheetFonts(sheets);
    // The page writes count, entry size and entries, whatever word the set was read with.
    UseEntrySizeFormatWord();
    const bool saved = SaveStyleSheets(kStyleSheetResource);
    // Done even when saving failed, because the loaded set has already changed in memory. The
    // result reports the saving alone.
    MarkStyleSheetListChanged();
    ReapplyStyleSheetsEverywhere();
    return saved;
}

// Refills the eleven parallel columns from fElements; line n of each belongs to element n - 1. It
// has to follow every change of fElements, as AddStyle hands the name column to MakeCopyName.
void ToolKitStylesWindow::ShowArrays()
{
    std::vector<std::string> ids, names;
    std::array<std::vector<std::string>, 3> fonts, sizes, faces;
    for (const StyleElement& e : fElements) {
        ids.push_back(std::to_string(e.number));
        names.push_back(e.name);
        for (size_t k = 0; k < 3; ++k) {
            fonts[k].push_back(e.fonts[k]);
            sizes[k].push_back(std::to_string(e.sizes[k]));
            faces[k].push_back(std::to_string(e.faces[k]));
        }
    }
    SetTextArray("_bat_styles_id", ids);
    SetTextArray("_bat_styles_name", names);
    for (size_t k = 0; k < 3; ++k) {
        SetTextArray(std::string("_bat_styles_font") + kSuffix[k], fonts[k]);
        SetTextArray(std::string("_bat_styles_size") + kSuffix[k], sizes[k]);
        SetTextArray(std::string("_bat_styles_face") + kSuffix[k], faces[k]);
    }
}

// Selects a line counted from 1 and copies its style into the controls. A number outside the list
// makes fSelected -1, shows 0 in the list object and leaves the controls as they were.
void ToolKitStylesWindow::ShowElement(int32_t element)
{
    fSelected = element >= 1 && size_t(element) <= fElements.size() ? element : -1;
    SetText("bat_lh_styles", std::to_string(std::max(fSelected, int32_t(0))));
    if (fSelected < 1)
        return;
    const StyleElement& e = fElements[size_t(fSelected - 1)];
    SetLong("bat_styles_id", e.number);
    SetText("bat_styles_name", e.name);
    for (size_t k = 0; k < 3; ++k) {
        const std::string p = kPopupSuffix[k];
        // The pop-up shows the font's item (none for a font it does not offer).
        const std::vector<std::string> offered = GetTextArray("_bat_styles_font_" + p);
        const auto at = std::find(offered.begin(), offered.end(), e.fonts[k]);
        // The pop-up's value counts from 1, and 0 selects nothing. The stored font is not touched
        // by this, so a font outside the list stays until another is chosen.
        SetLong("_bat_styles_font_" + p, at == offered.end() ? 0 : int32_t(at - offered.begin() + 1));
        SetLong("_bat_styles_size_" + p, [&] {
            for (size_t s = 0; s < std::size(kSizes); ++s)
                if (kSizes[s] == e.sizes[k])
                    return int32_t(s + 1);
            // A size missing from kSizes, such as 11, shows as no item and stays stored.
            return int32_t(0);
        }());
        // The face is a set of bits: 1 bold, 2 italic, 4 underline. A face of 5 ticks Bold and
        // Underline.
        SetLong("bat_styles_cb" + p + "Bold", e.faces[k] & 1);
        SetLong("bat_styles_cb" + p + "Italic", e.faces[k] >> 1 & 1);
        SetLong("bat_styles_cb" + p + "Underline", e.faces[k] >> 2 & 1);
    }
}

// Asks whether the style may be read, or changed when edit is true; both of its module objects
// must agree. A line outside the list gives false, while without a module manager each listed
// style is allowed.
bool ToolKitStylesWindow::ModuleStyle(int32_t element, bool edit) const
{
    if (element < 1 || size_t(element) > fElements.size())
        return false;
    const int16_t number = fElements[size_t(element - 1)].number == kShownStyleZero
                               ? int16_t(0)
                               : fElements[size_t(element - 1)].number;
    ModuleMgr* m = TheModuleMgr();
    if (!m)
        return true;
    return edit ? m->IsObjectEditable(kStylType, number) && m->IsObjectEditable(kStlxType, number)
                : m->IsObjectReadable(kStylType, number) && m->IsObjectReadable(kStlxType, number);
}

void ToolKitStylesWindow::EnableStyleControls()
{
    const bool readable = ModuleStyle(fSelected, false);
    const bool editable = ModuleStyle(fSelected, true);
    for (size_t k = 0; k < 3; ++k) {
        const std::string p = kPopupSuffix[k];
        for (const std::string& object : { "_bat_styles_font_" + p, "_bat_styles_size_" + p, "bat_styles_cb" + p + "Bold",
                                           "bat_styles_cb" + p + "Italic", "bat_styles_cb" + p + "Underline" })
            EnableObject(object, readable);
    }
    EnableObject("bat_styles_name", editable);
    // Deleting needs a second style, so the page cannot remove the last one it shows. The delete
    // branches of OnObjectEvent repeat the test instead of relying on the disabled button.
    EnableObject("bat_bDel", fElements.size() >= 2 && fSelected >= 1 && editable);
}

// Appends a style, selects it and stores the set at once; returns its line, counted from 1. A
// duplicate keeps the new number but takes the selected style's fonts, sizes and faces and a copy
// name. With nothing selected, a duplicate is an ordinary new style.
int32_t ToolKitStylesWindow::AddStyle(bool duplicate)
{
    StyleElement e = NewStyleElement(fElements, fSetAside);
    if (duplicate && fSelected >= 1) {
        const StyleElement& from = fElements[size_t(fSelected - 1)];
        e.name = MakeCopyName(from.name, "_bat_styles_name").substr(0, 31);
        e.fonts = from.fonts;
        e.sizes = from.sizes;
        e.faces = from.faces;
    }
    fElements.push_back(std::move(e));
    ShowArrays();
    const int32_t at = int32_t(fElements.size());
    ShowElement(at);
    EnableObjects("bat_styles_name", true);
    SaveStyles();
    return at;
}

void ToolKitStylesWindow::OnObjectEvent(const std::string& object, int16_t event)
{
    fAlertShown = false;
    // One object carries several requests, told apart by flag variables, and the first match wins:
    // add, duplicate, delete, a changed name, and last a move to another line. Each flag is reset
    // before its work is done, so the next event does not repeat it.
    if (object == "bat_lh_styles") {
        const int32_t line = LineOf(GetText("bat_lh_styles"));
        if (GetLong("bat_styles_add") != 0) {
            SetLong("bat_styles_add", 0);
            AddStyle(false);
        } else if (GetLong("bat_styles_duplicate") != 0) {
            SetLong("bat_styles_duplicate", 0);
            AddStyle(true);
        } else if (GetLong("bat_styles_del") != 0) {
            SetLong("bat_styles_del", 0);
            if (!ModuleStyle(fSelected, true))
                AlertCannotDelete();
            else if (fSelected >= 1 && fElements.size() >= 2) {
                fElements.erase(fElements.begin() + (fSelected - 1));
                ShowArrays();
                ShowElement(std::min<int32_t>(fSelected, int32_t(fElements.size())));
                SaveStyles();
            }
        } else if (fSelected >= 1 && GetText("bat_styles_name") != fElements[size_t(fSelected - 1)].name) {
            StyleElement& e = fElements[size_t(fSelected - 1)];
            const std::string wanted = GetText("bat_styles_name").substr(0, 31);
            // An empty name is refused like one already in use. The style's own entry is skipped
            // in the search, since it may keep its name.
            bool taken = wanted.empty();
            for (size_t i = 0; i < fElements.size(); ++i)
                taken = taken || (i != size_t(fSelected - 1) && fElements[i].name == wanted);
            if (!ModuleStyle(fSelected, true)) {
                // A refused name is replaced by the stored one; otherwise the field would still
                // differ and the next event would raise the alert again.
                SetText("bat_styles_name", e.name);
                if (!fAlertShown)
                    AlertCannotModify();
                fAlertShown = true;
            } else if (taken) {
                SetText("bat_styles_name", e.name);
                if (!fAlertShown)
                    AlertNameInUse();
                fAlertShown = true;
            } else {
                e.name = wanted;
                ShowArrays();
                SaveStyles();
            }
        } else if (line >= 1) {
            ShowElement(line);
        }
        EnableStyleControls();
        RedrawDialog();
        return;
    }
    if (object == "bat_bNew") {
        AddStyle(false);
        EnableStyleControls();
        RedrawDialog();
        return;
    }
    if (object == "bat_bDel") {
        // The button deletes only when "bat_styles_del" is set as well; a press without it just
        // refreshes the controls.
        if (GetLong("bat_styles_del") != 0 && ModuleStyle(fSelected, true) && fSelected >= 1 && fElements.size() >= 2) {
            fElements.erase(fElements.begin() + (fSelected - 1));
            ShowArrays();
            ShowElement(std::min<int32_t>(fSelected, int32_t(fElements.size())));
            SaveStyles();
        }
        SetLong("bat_styles_del", 0);
        EnableStyleControls();
        RedrawDialog();
        return;
    }
    // Finds the platform whose control raised the event. Without a selection the loop is not
    // entered, and the event goes on to the base class.
    for (size_t k = 0; k < 3 && fSelected >= 1; ++k) {
        const std::string p = kPopupSuffix[k];
        StyleElement& e = fElements[size_t(fSelected - 1)];
        bool edited = false;
        if (object == "_bat_styles_font_" + p) {
            const std::vector<std::string> fonts = GetTextArray(object);
            const int32_t chosen = int32_t(GetLong(object));
            // Value 0, no item chosen, leaves the font as it is.
            if (chosen >= 1 && size_t(chosen) <= fonts.size() && !fonts[size_t(chosen - 1)].empty()) {
                e.fonts[k] = fonts[size_t(chosen - 1)];
                edited = true;
            }
        } else if (object == "_bat_styles_size_" + p) {
            const int32_t chosen = int32_t(GetLong(object));
            if (chosen >= 1 && size_t(chosen) <= std::size(kSizes)) {
                e.sizes[k] = uint8_t(kSizes[chosen - 1]);
                edited = true;
            }
        } else if (object.rfind("bat_styles_cb" + p, 0) == 0) {
            // One branch serves the platform's three boxes: whichever was pressed, the face is put
            // together from all of them. Bold and Underline ticked give 1 | 4 = 5.
            e.faces[k] = uint8_t((GetLong("bat_styles_cb" + p + "Bold") != 0 ? 1 : 0) |
                                 (GetLong("bat_styles_cb" + p + "Italic") != 0 ? 2 : 0) |
                                 (GetLong("bat_styles_cb" + p + "Underline") != 0 ? 4 : 0));
            edited = true;
        }
        if (edited) {
            ShowArrays();
            SaveStyles();
            RedrawDialog();
            return;
        }
    }
    if (object == "bCancel") {
        // Cancelling undoes nothing here, as each edit above went through SaveStyles when it was
        // made.
        Accept();
        return;
    }
    ToolKitWindow::OnObjectEvent(object, event);
}

void ToolKitStylesWindow::OnDesignChange(uint8_t dataKind)
{
    if (dataKind == kToolboxStylesData) {
        LoadStyles();
        RedrawDialog();
    }
}

// --- The filters page --------------------------------------------------------------------

namespace {

// Shared by the functions of the filters page and emptied when the page closes. A filter's number
// is its index plus one, so removing one renumbers those behind it.
std::vector<StyleEntry> gFilters;

// What the filter record holds (app/DatabaseSettings.cpp): the page shows what is stored.
constexpr size_t kFilterNameMost = 29, kFilterTextMost = 79;
std::string NameCut(const std::string& s) { return s.substr(0, kFilterNameMost); }
std::string TextCut(const std::string& s) { return s.substr(0, kFilterTextMost); }

} // namespace

// Catches up on a duplicate that was only noted in fPendingWrite and not followed by another
// Write.
ToolKitFiltersWindow::~ToolKitFiltersWindow()
{
    if (fPendingWrite)
        Write();
    gFilters.clear();
}

// Stores all filters, which also covers a pending duplicate, so the note is cleared first. The
// filter lists are marked as changed even when saving fails; only the result tells the difference.
bool ToolKitFiltersWindow::Write()
{
    fPendingWrite = false;
    ClearAllLocks();
    const bool saved = SaveStyleEntries(gFilters) == noErr;
    MarkFilterListsChanged();
    return saved;
}

bool ToolKitFiltersWindow::Editable() const { return ToolboxObjectState(kFilterType, int16_t(fSelected)) <= 0; }

void ToolKitFiltersWindow::OnPreOpen()
{
    ClearLongArray("_bat_filters_id");
    ClearStringArray("_bat_filters_name");
    ClearTextArray("_bat_filters_contents");
    SetText("bat_filters_name", "");
    SetText("bat_filters_contents", "");
    SetLong("bat_filters_lock", 0);
}

void ToolKitFiltersWindow::OnOpen()
{
    FillFilters(true, true);
    ClearAllLocks();
    RedrawDialog();
    // Set to 1 even when there are no filters, so fSelected alone does not prove that an entry
    // exists; OnObjectEvent tests inRange before it indexes the list.
    fSelected = 1;
    SetLong("bat_filters_id", 1);
    if (!gFilters.empty())
        SetText("bat_filters_contents", gFilters.front().text);
}

// Rebuilds the page's arrays from gFilters. With reload the list is first read from storage, which
// would drop changes not yet written, so callers that have just edited gFilters pass false.
void ToolKitFiltersWindow::FillFilters(bool reload, bool showFirstName)
{
    if (reload) {
        ClearAllLocks();
        gFilters = ReadStyleEntries(true);
    }
    std::vector<std::string> ids, names, contents;
    for (size_t i = 0; i < gFilters.size(); ++i) {
        ids.push_back(std::to_string(i + 1));
        names.push_back(gFilters[i].name);
        contents.push_back(gFilters[i].text);
    }
    SetTextArray("_bat_filters_id", ids);
    SetTextArray("_bat_filters_name", names);
    SetTextArray("_bat_filters_contents", contents);
    if (showFirstName && !gFilters.empty())
        SetText("bat_filters_name", gFilters.front().name);
}

// Appends a filter with default name and text and selects it, but does not store it: the caller
// either calls Write or sets fPendingWrite.
int32_t ToolKitFiltersWindow::AddFilter()
{
    const std::string base = Item(358, 8);
    std::string name;
    for (int n = 0; n < 32767; ++n) {
        name = base + std::to_string(n);
        bool begins = false;
        // A candidate is taken when an existing name merely begins with it. If names ending in 0
        // and 10 exist, 0 is taken, 1 is too because the name with 10 starts with it, and 2 is
        // used.
        for (const StyleEntry& f : gFilters)
            begins = begins || f.name.compare(0, name.size(), name) == 0;
        if (!begins)
            break;
    }
    gFilters.push_back(StyleEntry { NameCut(name), TextCut(Item(358, 9)) });
    FillFilters(false, false);
    fSelected = int32_t(gFilters.size());
    SetLong("bat_filters_id", fSelected);
    SetText("bat_filters_name", gFilters.back().name);
    SetText("bat_filters_contents", gFilters.back().text);
    return fSelected;
}

void ToolKitFiltersWindow::OnObjectEvent(const std::string& object, int16_t event)
{
    const int32_t line = LineOf(GetText("bat_lh_filters"));
    // A press on another line only moves the selection. An event for the line already selected
    // goes on to the flags and edits below.
    if (object == "bat_lh_filters" && line >= 1 && size_t(line) <= gFilters.size() && line != fSelected) {
        fSelected = line;
        SetLong("bat_filters_id", fSelected);
        SetText("bat_filters_name", gFilters[size_t(line - 1)].name);
        SetText("bat_filters_contents", gFilters[size_t(line - 1)].text);
        fNameAlert = false;
        return;
    }
    const bool inRange = fSelected >= 1 && size_t(fSelected) <= gFilters.size();
    if (object == "bCancel") {
        Accept();
    } else if (object == "bat_bNew" || ((object == "bat_lh_filters" || object == "bat_filters_name") &&
                                        GetLong("bat_filters_add") != 0)) {
        SetLong("bat_filters_add", 0);
        AddFilter();
        Write();
        RedrawDialog();
    } else if ((object == "bat_lh_filters" || object == "bat_filters_name") && GetLong("bat_filters_duplicate") != 0) {
        SetLong("bat_filters_duplicate", 0);
        if (inRange) {
            // A copy, not a reference: AddFilter appends to gFilters, which may move its elements.
            const StyleEntry from = gFilters[size_t(fSelected - 1)];
            AddFilter();
            gFilters.back().name = NameCut(MakeCopyName(from.name, "_bat_filters_name"));
            gFilters.back().text = from.text;
            FillFilters(false, false);
            SetText("bat_filters_name", gFilters.back().name);
            SetText("bat_filters_contents", gFilters.back().text);
            // The duplicate is not stored yet; the next Write does it, or the destructor if none
            // comes.
            fPendingWrite = true;
        }
        RedrawDialog();
    } else if ((object == "bat_bDel" || object == "bat_lh_filters" || object == "bat_filters_name") &&
               GetLong("bat_filters_del") != 0) {
        SetLong("bat_filters_del", 0);
        if (!Editable()) {
            AlertCannotDelete();
        } else if (inRange) {
            gFilters.erase(gFilters.begin() + (fSelected - 1));
            // Keeps the position or falls back to the new last filter: 3 of 3 deleted gives 2.
            // With none left it is 1, as after opening.
            fSelected = std::max<int32_t>(1, std::min<int32_t>(fSelected, int32_t(gFilters.size())));
            FillFilters(false, true);
            Write();
        }
        RedrawDialog();
    } else if (object == "bat_filters_contents" || object == "bat_HL_Ref" || object == "bat_HL_Ref_display") {
        if (inRange && gFilters[size_t(fSelected - 1)].text != GetText("bat_filters_contents")) {
            if (!Editable()) {
                AlertCannotModify();
            } else {
                gFilters[size_t(fSelected - 1)].text = TextCut(GetText("bat_filters_contents"));
                // Puts the cut text back into the field. Otherwise a text of 100 characters would
                // differ from the stored 79 at each event and be written again.
                SetText("bat_filters_contents", gFilters[size_t(fSelected - 1)].text);
                FillFilters(false, false);
                Write();
            }
        }
    } else if ((object == "bat_lh_filters" || object == "bat_filters_name") && inRange) {
        StyleEntry& f = gFilters[size_t(fSelected - 1)];
        // Both fields are cut before the comparison, so that text beyond the limits does not count
        // as an edit.
        const std::string name = NameCut(GetText("bat_filters_name"));
        const std::string contents = TextCut(GetText("bat_filters_contents"));
        if (name != f.name || contents != f.text) {
            std::vector<std::string> others = GetTextArray("_bat_filters_name");
            // The filter's own name is taken out so that it is not compared with itself. The index
            // fits because FillFilters keeps this array in step with gFilters.
            others.erase(others.begin() + (fSelected - 1));
            SetTextArray("_other_filters", others);
            if (!Editable()) {
                AlertCannotModify();
            } else if (name != f.name && (name.empty() || !FindNameInArray("_other_filters", name))) {
                SetText("bat_filters_name", f.name);
                if (!fNameAlert)
                    AlertNameInUse();
                fNameAlert = true;
            } else {
                f.name = name;
                f.text = contents;
                FillFilters(false, false);
                Write();
                fNameAlert = false;
            }
        }
    } else {
        ToolKitWindow::OnObjectEvent(object, event);
    }
    // The objects of the filter follow its module state.
    ModuleMgr* m = TheModuleMgr();
    // Asked after the branches above, so an added or removed filter is already reflected in
    // fSelected. Without a module manager everything is enabled.
    const bool readable = !m || m->IsObjectReadable(kFilterType, int16_t(fSelected));
    for (const char* o : { "bat_filters_name", "bat_filters_contents", "_bat_fsf_var_type", "bat_filters_test_3_edit",
                           "_bat_fsf_theme", "bat_HL_Ref", "_bat_fsf_theme_display", "bat_HL_Ref_display" })
        EnableObject(o, readable);
    EnableObject("bat_bDel", !m || m->IsObjectEditable(kFilterType, int16_t(fSelected)));
}

void ToolKitFiltersWindow::OnDesignChange(uint8_t dataKind)
{
    if (dataKind == kToolboxFiltersData) {
        FillFilters(false, false);
        RedrawDialog();
    }
}

// --- The pane of the "Styles" dialog -----------------------------------------------------

namespace {

// The style sheets the structure lets be seen, in the order the objects number them
// (as StyleSheetIdAt counts them), each by its entry's name.
void ListedStyleSheets(std::vector<std::u16string>& names, std::vector<int16_t>& numbers)
{
    // Fills two lists in step, one name and one number for each available style, reading the
    // entries straight from the handle. A missing or too short handle leaves both empty.
    names.clear();
    numbers.clear();
    LoadStyleSheets();
    Handle sheets = LoadedStyleSheets();
    const int32_t size = sheets && *sheets ? TbHandleGetSize(sheets) : 0;
    if (size < kStyleSheetHeader)
        return;
    const auto* p = reinterpret_cast<const uint8_t*>(*sheets);
    int16_t count = 0;
    std::memcpy(&count, p, 2);
    // The stored count is limited to the whole entries the handle holds, as in Count, so the loop
    // cannot read past its end.
    count = int16_t(std::clamp<int32_t>(count, 0, (size - kStyleSheetHeader) / kStyleSheetEntrySize));
    for (int16_t i = 0; i < count; ++i) {
        const uint8_t* e = p + kStyleSheetHeader + kStyleSheetEntrySize * i;
        int16_t id = 0;
        std::memcpy(&id, e + 32, 2);
        if (!IsStyleSheetAvailable(id))
            continue;
        std::u16string name;
        // Names are stored in Mac Roman. Bytes below 0x80 equal their Unicode value, the others go
        // through the table that starts at 0x80, so 0x8A is its entry 10.
        for (int c = 1; c <= std::min<int>(e[0], 31); ++c)
            name += e[c] < 0x80 ? char16_t(e[c]) : kMacRomanHighToUnicode[e[c] - 0x80];
        names.push_back(std::move(name));
        numbers.push_back(id);
    }
}

} // namespace

void StartStylePaneServices()
{
    gToolboxEditorServices.StyleSheetList = ListedStyleSheets;
    StyleSheetPaneServices& s = TheStyleSheetPaneServices();
    // names[i] belongs to entry i. Rename is looked up when this runs, so the version assigned
    // further down applies, with its refusal of names in use.
    s.RefreshFromList = [](Handle sheets, const std::vector<std::string>& names) {
        for (size_t i = 0; i < names.size(); ++i)
            TheStyleSheetPaneServices().Rename(sheets, int32_t(i), names[i]);
    };
    s.Select = [](Handle sheets, int32_t index) { return StylePaneSelect(sheets, index); };
    // New styles follow the page's rules: the next number, the default name and fonts.
    auto add = [](Handle sheets, int32_t current, bool duplicate) -> int32_t {
        // Indexes count from 0 here, unlike the page's lines. The result is the new style's index,
        // or -1 when storing failed.
        std::vector<StyleElement> elements;
        std::vector<uint8_t> aside;
        LoadStyleElements(sheets, elements, aside);
        // Positions in elements equal those in the handle only when nothing was set aside, so
        // otherwise the pane's own routine does the work.
        if (!aside.empty())
            return StylePaneAdd(sheets, current, duplicate);
        StyleElement e = NewStyleElement(elements, aside);
        if (duplicate && current >= 0 && size_t(current) < elements.size()) {
            // Copying the raw entry brings along the bytes that have no field of their own. The
            // new name and number still win, as StoreStyleElements writes them over it.
            e.stored = elements[size_t(current)].stored;
            e.fonts = elements[size_t(current)].fonts;
            e.sizes = elements[size_t(current)].sizes;
            e.faces = elements[size_t(current)].faces;
        }
        elements.push_back(std::move(e));
        if (!StoreStyleElements(sheets, elements, aside))
            return -1;
        ResolveStyleSheetFonts(sheets);
        return int32_t(elements.size()) - 1;
    };
    // The lambda is captured by value: add is a local of this function, and the services are
    // called after it has returned.
    s.Add = [add](Handle sheets, int32_t current) { return add(sheets, current, false); };
    s.Duplicate = [add](Handle sheets, int32_t current) { return add(sheets, current, true); };
    // A name another style has is refused, as on the styles page.
    s.Rename = [](Handle sheets, int32_t index, const std::string& name) {
        std::vector<StyleElement> elements;
        std::vector<uint8_t> aside;
        LoadStyleElements(sheets, elements, aside);
        // Cut before the comparison, so that two long names differing only after 31 characters
        // count as the same. A refused name is dropped without an alert or result.
        const std::string cut = name.substr(0, 31);
        for (size_t i = 0; i < elements.size(); ++i)
            if (int32_t(i) != index && elements[i].name == cut)
                return;
        StylePaneRename(sheets, index, cut);
    };
    // Outside the list's items: the block of the current look (4 themed, else 2).
    s.ChangePlatform = [](int32_t listItem) {
        return listItem >= 1 && listItem <= 4 ? StylePanePlatformBlock(listItem)
                                              : int16_t(StyleSheetPlatformBlock() == 4 ? 4 : 2);
    };
}

void StopStylePaneServices()
{
    // Assigning a fresh object removes all the pane's handlers at once.
    TheStyleSheetPaneServices() = StyleSheetPaneServices {};
    // Only this member goes back to its default; the other toolbox services stay as they are.
    gToolboxEditorServices.StyleSheetList = ToolboxEditorServices {}.StyleSheetList;
}
