// The "Styles" dialog of the style sheets: one round of the form per object that
// acted, the number at the end of its name choosing what the round does.
#include "forms/runtime/StyleSheets.h"
#include "forms/services/StyleSheetPaneServices.h"

#include "framework/text/IndexedStrings.h"
#include "framework/services/StorageServices.h"
#include "app/ProcessWindows.h"
#include "language/code/InternalDialog.h"
#include "storage/ModuleMgr.h"
#include "support/dialogs/AlertDialogs.h"
#include "host/DialogArrays.h"
#include "host/DialogProvider.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Raised by EditStyleSheets when the dialog closes, after a cancel as well as an accept, and by
// MarkStyleSheetsChanged; nothing here lowers it again.
bool gStylesChanged = false;

constexpr int16_t kStyleNameList = 163, kNewStyleNameItem = 2;
constexpr ResType kStyleSheetType = "Stlx"_os;

// The dialog's platform list in order, and the blocks they show.
const char* const kPlatformNames[4] = { "Mac OS9", "Mac OSX", "Windows 98/2000", "Windows XP" };
const int16_t kPlatformBlocks[4] = { 0, 3, 2, 4 };

// Answers at least one line: an empty text gives one empty line, and a text ending in a return
// gives an empty last line. The number of lines therefore does not tell the number of styles.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t next = text.find('\r', at);
        if (next == std::string::npos) {
            out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, next - at));
        at = next + 1;
    }
    return out;
}

// An empty list and a list of one empty string both join to an empty text, so Lines cannot give an
// empty list back.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i)
        s += (i ? "\r" : "") + lines[i];
    return s;
}

// The whole text must be a number: "12" is 12, while "12 pt" and an empty text give the fallback.
int32_t Number(const std::string& s, int32_t fallback)
{
    if (s.empty())
        return fallback;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    return end && *end == 0 ? int32_t(v) : fallback;
}

// The leading decimal digits of a size as typed ("12 pt" is 12); the fallback when
// there are none.
int32_t LeadingNumber(const std::string& s, int32_t fallback)
{
    // At most nine digits are read, so the largest result, 999999999, fits in 32 bits. A leading
    // space or sign counts as no digits.
    size_t n = 0;
    while (n < s.size() && n < 9 && s[n] >= '0' && s[n] <= '9')
        ++n;
    return n == 0 ? fallback : int32_t(std::strtol(s.substr(0, n).c_str(), nullptr, 10));
}

int16_t Count(Handle h) { return *reinterpret_cast<int16_t*>(*h); }
// The index is not checked. An index equal to the count gives the address just past the last
// entry, which Delete and StylePaneAdd rely on. The address goes stale once the handle is resized.
uint8_t* Entry(Handle h, int32_t i) { return reinterpret_cast<uint8_t*>(*h) + kStyleSheetHeader + kStyleSheetEntrySize * i; }

// The length byte is capped at max, so a wrong length cannot read past the field.
std::string PText(const uint8_t* p, uint8_t max) { return std::string(reinterpret_cast<const char*>(p + 1), std::min(p[0], max)); }
// Keeps at most room - 1 characters (31 in a name field of 32) and zeroes the rest, so no bytes of
// a longer earlier text are left behind.
void SetPText(uint8_t* p, const std::string& s, size_t room)
{
    const size_t n = std::min(s.size(), room - 1);
    std::memset(p, 0, room);
    p[0] = uint8_t(n);
    std::memcpy(p + 1, s.data(), n);
}

// A font marked 254 or 253 (in place of the name's length) is the system's font or the
// application's: shown and chosen as item 1 or 2 of the marker list of its platform.
constexpr uint8_t kFirstFontMarker = 254, kSecondFontMarker = 253;
constexpr int16_t kFontMarkerList = 805, kMacFontMarkerList = 808;
// A size is shown with the points unit of the unit texts, and read back by its digits.
constexpr int16_t kSizeUnitList = 134, kPointUnitItem = 3;

std::string MarkerName(int16_t block, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, block == 0 || block == 3 ? kMacFontMarkerList : kFontMarkerList, item);
    return PText(text, 255);
}

// The markers must be tested first: as a plain length, 254 would be cut to 63 and the bytes after
// it shown as a name.
std::string ShownFontName(const uint8_t* b, int16_t block)
{
    if (b[0] == kFirstFontMarker || b[0] == kSecondFontMarker)
        return MarkerName(block, b[0] == kFirstFontMarker ? 1 : 2);
    return PText(b, 63);
}

// The inverse of ShownFontName: a name equal to a marker text is stored as the marker byte
// followed by 63 zeros. Only the 64 name bytes are written; the font number after them stays the
// old one until ResolveStyleSheetFonts runs.
void StoreFontName(uint8_t* b, const std::string& name, int16_t block)
{
    for (int16_t item : { 1, 2 }) {
        const std::string marker = MarkerName(block, item);
        if (!marker.empty() && name == marker) {
            std::memset(b, 0, 64);
            b[0] = item == 1 ? kFirstFontMarker : kSecondFontMarker;
            return;
        }
    }
    SetPText(b, name, 64);
}

int16_t EntryId(Handle h, int32_t i)
{
    int16_t id = 0;
    std::memcpy(&id, Entry(h, i) + 32, 2);
    return id;
}

// Edits the set directly in the handle it is given, with no working copy of its own;
// EditStyleSheets keeps the copy that undoes the changes. The set counts styles from 0 in
// current_, the form from 1 in "vCurStyle".
class ADialStyles : public ADial7Q {
public:
    ADialStyles(Handle sheets) : ADial7Q("Styles"), sheets_(sheets) { }

    void OnBeforeOpen() override
    {
        DialogVariables& v = Variables();
        v["vCurStyle"] = "1";
        v["tPreview8"] = "";
        v["tPlatform17"] = Joined({ kPlatformNames[0], kPlatformNames[1], kPlatformNames[2], kPlatformNames[3] });
        v["vCurPlatform"] = StyleSheetPlatformBlock() == 4 ? "4" : "3";
        std::vector<std::string> faces;
        // Item 6 of the list is put first, then items 1 to 5, so a line of "tFaceName" is not the
        // item number of its text.
        for (int16_t item : { 6, 1, 2, 3, 4, 5 }) {
            uint8_t text[256] = {};
            GetIndexedString(text, 51, item);
            faces.push_back(PText(text, 255));
        }
        v["tFaceName"] = Joined(faces);
        v["vCurFace"] = "0";
        Publish();
    }

    int32_t OnObjectEvent(int16_t, const std::string& object, bool cancelled, bool* ended) override
    {
        if (cancelled)
            return 0;
        uint8_t name[256] = {};
        SetPText(name, object, 256);
        int32_t power = 1;
        // "bDup7" gives action 7 and power 10, "tPlatform17" gives 17 and 100. A power of 1 means
        // no digits at the end, as in "bOK"; the switch below takes that as 0 and goes to its
        // default case.
        const int32_t action = TrailingNumber(name, &power);
        StyleSheetPaneServices& pane = TheStyleSheetPaneServices();
        // Publish rebuilds "tStyles4" from the entries at the end of the round, so names changed
        // in the list have to reach the entries before that.
        if (power == 1 || action != 4)
            pane.RefreshFromList(sheets_, Lines(Variables()["tStyles4"]));
        DialogVariables& v = Variables();
        // "3" selects entry 2. A text that is no number falls back to current_ + 1, which after
        // the subtraction asks for the entry already selected.
        current_ = pane.Select(sheets_, Number(v["vCurStyle"], current_ + 1) - 1);
        *ended = false;
        switch (power == 1 ? 0 : action) {
        case 1: TakeFonts(); break;
        case 3:
            // A confirmed revert ends the dialog with result 0 and leaves the set as edited;
            // EditStyleSheets then puts the kept bytes back. When the question is declined the
            // round goes on to Publish.
            if (AreYouSureDialog(nullptr)) {
                revert_ = true;
                *ended = true;
                return 0;
            }
            break;
        case 4: break;
        case 5:
        case 7: {
            // Duplicate needs a style to copy; Add does not, so it also works on an empty set.
            if (action == 7 && AvailableStyleSheets(sheets_) < 1)
                break;
            // A negative answer means that nothing was added, and the selection stays where it
            // was.
            const int32_t added = action == 5 ? pane.Add(sheets_, current_) : pane.Duplicate(sheets_, current_);
            if (added >= 0)
                current_ = added;
            break;
        }
        case 6:
            // The same conditions under which EnableButtons enables "bDel6", tested again here
            // before the entry is removed.
            if (AvailableStyleSheets(sheets_) > 1 && StyleSheetReadable(sheets_, current_))
                Delete();
            break;
        case 9:
            // The font pop-up sets the shown platform's font.
            if (Count(sheets_) > 0 && StyleSheetReadable(sheets_, current_) && !v["tFont9"].empty())
                StoreFontName(Entry(sheets_, current_) + 36 + kStyleSheetBlockSize * kPlatformBlocks[ShownPlatform()],
                              v["tFont9"], kPlatformBlocks[ShownPlatform()]);
            break;
        case 17:
            // The four platforms' values are all in the dialog: the block is only named.
            pane.ChangePlatform(Number(v["vCurPlatform"], 1));
            break;
        default:
            // The form was accepted.
            if (object == "bOK") {
                // The fields are taken once more before the end, so values typed without an event
                // of their own are kept too.
                TakeFonts();
                *ended = true;
                return 1;
            }
            break;
        }
        Publish();
        return 0;
    }

    bool Reverted() const { return revert_; }

private:
    // Line k of "tFont", "tSize" and "tFace" belongs to platform line k, so all four platforms of
    // the current style are stored, not just the one shown. A missing line leaves its value alone,
    // and so does an empty font name.
    void TakeFonts()
    {
        if (Count(sheets_) == 0)
            return;
        DialogVariables& v = Variables();
        const std::vector<std::string> fonts = Lines(v["tFont"]), sizes = Lines(v["tSize"]), faces = Lines(v["tFace"]);
        for (int k = 0; k < 4; ++k) {
            // Block 4 starts at 36 + 68 * 4 = 308 and ends at 376, exactly the end of the entry.
            uint8_t* b = Entry(sheets_, current_) + 36 + kStyleSheetBlockSize * kPlatformBlocks[k];
            if (size_t(k) < fonts.size() && !fonts[size_t(k)].empty())
                StoreFontName(b, fonts[size_t(k)], kPlatformBlocks[k]);
            // The size is one byte: "300 pt" is stored as 255, and a text without leading digits
            // keeps the old size.
            if (size_t(k) < sizes.size())
                b[66] = uint8_t(std::clamp(LeadingNumber(sizes[size_t(k)], b[66]), 0, 255));
            if (size_t(k) < faces.size())
                b[67] = uint8_t(std::clamp(Number(faces[size_t(k)], b[67]), 0, 255));
        }
    }
    void Delete()
    {
        const int16_t n = Count(sheets_);
        if (n == 0)
            return;
        // With 5 entries and entry 1 deleted, 5 - 1 - 1 = 3 entries move down. For the last entry
        // the length is 0. The move has to come before the handle shrinks, which cuts off the last
        // entry's place.
        std::memmove(Entry(sheets_, current_), Entry(sheets_, current_ + 1),
            size_t(kStyleSheetEntrySize) * size_t(n - current_ - 1));
        const int16_t count = int16_t(n - 1);
        std::memcpy(*sheets_, &count, 2);
        TbHandleSetSize(sheets_, kStyleSheetHeader + kStyleSheetEntrySize * count);
        // The entry that followed takes over the selection. When the last of 3 is deleted, index 2
        // becomes 1.
        current_ = std::clamp(current_, 0, std::max(count - 1, 0));
    }
    // Writes the dialog's variables anew from the entries, so whatever was typed and not yet
    // stored in the set is replaced by the stored values.
    void Publish()
    {
        DialogVariables& v = Variables();
        std::vector<std::string> names, fonts, sizes, faces;
        for (int32_t i = 0; i < Count(sheets_); ++i)
            names.push_back(PText(Entry(sheets_, i), 31));
        v["tStyles4"] = Joined(names);
        v["vCurStyle"] = std::to_string(current_ + 1);
        Str255 unit = {};
        GetIndexedString(unit, kSizeUnitList, kPointUnitItem);
        const std::string unitText(reinterpret_cast<const char*>(unit + 1), unit[0]);
        // An empty set has no entry to read; the font, size and face texts then stay empty.
        if (Count(sheets_) > 0)
            for (int k = 0; k < 4; ++k) {
                const uint8_t* b = Entry(sheets_, current_) + 36 + kStyleSheetBlockSize * kPlatformBlocks[k];
                fonts.push_back(ShownFontName(b, kPlatformBlocks[k]));
                // The unit is added for display only; LeadingNumber drops it again when TakeFonts
                // reads the size back.
                sizes.push_back(std::to_string(b[66]) + unitText);
                faces.push_back(std::to_string(b[67]));
            }
        v["tFont"] = Joined(fonts);
        const int k = ShownPlatform();
        v["tFont9"] = size_t(k) < fonts.size() ? fonts[size_t(k)] : std::string();
        // The pop-up's choices travel in a second variable, named after the first with the suffix
        // added. They depend on the platform shown, so they are rebuilt at each round.
        v[std::string("tFont9") + kFormChoicesSuffix] = JoinDialogArray(FillStyleFontMenu(kPlatformBlocks[k]));
        v["tSize"] = Joined(sizes);
        v["tFace"] = Joined(faces);
        EnableButtons();
    }
    // The line of "tPlatform17" shown (0 to 3).
    int ShownPlatform() { return std::clamp(Number(Variables()["vCurPlatform"], 1), 1, 4) - 1; }
    // Delete needs another style to remain, Duplicate one to copy; the current style's
    // values can be edited when it can be read.
    void EnableButtons()
    {
        const int32_t available = AvailableStyleSheets(sheets_);
        const bool readable = Count(sheets_) > 0 && StyleSheetReadable(sheets_, current_);
        EnableVariable("bDel6", available > 1 && readable);
        EnableVariable("bDup7", available >= 1);
        for (const char* name : { "tPlatform17", "tFont", "tFont9", "tSize", "tFace", "vCurFace" })
            EnableVariable(name, readable);
    }

    Handle sheets_;
    int32_t current_ = 0;
    bool revert_ = false;
};

} // namespace

// Without a module manager every entry counts as available; a set that is not sound counts as
// having none.
int32_t AvailableStyleSheets(Handle sheets)
{
    if (!IsSoundStyleSheets(sheets))
        return 0;
    ModuleMgr* modules = TheModuleMgr();
    int32_t n = 0;
    for (int32_t i = 0; i < Count(sheets); ++i)
        n += !modules || modules->IsObjectAvailable(kStyleSheetType, EntryId(sheets, i)) ? 1 : 0;
    return n;
}

// The index is checked before the id is read, so callers may pass a selection left over from a
// longer set.
bool StyleSheetReadable(Handle sheets, int32_t index)
{
    if (!IsSoundStyleSheets(sheets) || index < 0 || index >= Count(sheets))
        return false;
    ModuleMgr* modules = TheModuleMgr();
    return !modules || modules->IsObjectReadable(kStyleSheetType, EntryId(sheets, index));
}

void StylePaneRefreshFromList(Handle sheets, const std::vector<std::string>& names)
{
    if (!IsSoundStyleSheets(sheets))
        return;
    for (int32_t i = 0; i < Count(sheets) && size_t(i) < names.size(); ++i)
        StylePaneRename(sheets, i, names[size_t(i)]);
}

// Clamps the index to the set. An empty set also answers 0, so callers must check the count before
// they use the entry.
int32_t StylePaneSelect(Handle sheets, int32_t index)
{
    const int32_t n = IsSoundStyleSheets(sheets) ? Count(sheets) : 0;
    return std::clamp(index, 0, std::max(n - 1, 0));
}

// Appends one entry and answers its index, or -1 when the set is not sound, is full or cannot
// grow. The count in the header is raised last, once the entry is filled.
int32_t StylePaneAdd(Handle sheets, int32_t current, bool duplicate)
{
    if (!IsSoundStyleSheets(sheets))
        return -1;
    const int16_t n = Count(sheets);
    if (n >= INT16_MAX)
        return -1;
    TbHandleSetSize(sheets, kStyleSheetHeader + kStyleSheetEntrySize * (n + 1));
    // The size is read back to learn whether the handle grew; nothing has been written yet, so the
    // set is still whole when it did not.
    if (TbHandleGetSize(sheets) != kStyleSheetHeader + kStyleSheetEntrySize * (n + 1))
        return -1;
    uint8_t* added = Entry(sheets, n);
    Handle model = duplicate ? nullptr : TbResourceGet("Styl"_os, 803);
    // A duplicate copies the current entry with its name. A new style starts from the first 376
    // bytes of 'Styl' 803 when that resource is long enough, otherwise from zeros.
    if (duplicate && n > 0 && current >= 0 && current < n)
        std::memcpy(added, Entry(sheets, current), kStyleSheetEntrySize);
    else if (model && TbHandleGetSize(model) >= kStyleSheetEntrySize)
        std::memcpy(added, *model, kStyleSheetEntrySize);
    else
        std::memset(added, 0, kStyleSheetEntrySize);
    if (!duplicate) {
        uint8_t name[256] = {};
        GetIndexedString(name, kStyleNameList, kNewStyleNameItem);
        SetPText(added, name[0] ? PText(name, 31) : std::string("New style"), 32);
    }
    // One more than the highest id given, and 0 at least: the markers below 0 (-2, -3)
    // are no ids.
    int16_t id = 0;
    // Ids 1, 7 and -2 propose 2, 8 and -1, so the new entry gets 8. A duplicate gets a new id as
    // well.
    for (int32_t i = 0; i < n; ++i) {
        int16_t other;
        std::memcpy(&other, Entry(sheets, i) + 32, 2);
        id = std::max<int16_t>(id, int16_t(other + 1));
    }
    std::memcpy(added + 32, &id, 2);
    const int16_t count = int16_t(n + 1);
    std::memcpy(*sheets, &count, 2);
    ResolveStyleSheetFonts(sheets);
    return n;
}

void StylePaneRename(Handle sheets, int32_t index, const std::string& name)
{
    if (IsSoundStyleSheets(sheets) && index >= 0 && index < Count(sheets))
        SetPText(Entry(sheets, index), name, 32);
}

int16_t StylePanePlatformBlock(int32_t listItem)
{
    return listItem >= 1 && listItem <= 4 ? kPlatformBlocks[listItem - 1] : StyleSheetPlatformBlock();
}

void EditStyleSheets()
{
    LoadStyleSheets();
    Handle sheets = LoadedStyleSheets();
    if (!IsSoundStyleSheets(sheets))
        return;
    // The set as it was, for Cancel and Revert.
    const int32_t size = TbHandleGetSize(sheets);
    // Must be copied before the dialog runs, since the dialog changes the handle's own bytes. The
    // size is kept as well because Add and Delete change it.
    std::vector<uint8_t> kept(*sheets, *sheets + size);
    ADialStyles dialog(sheets);
    const int32_t accepted = dialog.Run();
    if (accepted && !dialog.Reverted()) {
        const int16_t n = *reinterpret_cast<int16_t*>(*sheets);
        for (int32_t i = 0; i < n; ++i) {
            const int16_t state = 5;
            std::memcpy(*sheets + kStyleSheetHeader + kStyleSheetEntrySize * i + 34, &state, 2);
        }
        SaveStyleSheets(kStyleSheetResource);
        // The dialog stores font names only, so the font numbers are looked up again before the
        // windows are redrawn with them.
        ResolveStyleSheetFonts(sheets);
        for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
            InvalidateWindowRect(w, w->port.portRect);
    } else {
        TbHandleSetSize(sheets, size);
        // The bytes are copied back only when the handle really has its old size again, as a
        // shorter block would be overrun.
        if (TbHandleGetSize(sheets) == size)
            std::memcpy(*sheets, kept.data(), size_t(size));
    }
    gStylesChanged = true;
}

bool StyleSheetsChanged() { return gStylesChanged; }

void MarkStyleSheetsChanged() { gStylesChanged = true; }

std::vector<std::string> FillStyleFontMenu(int16_t block)
{
    std::vector<std::string> items;
    const bool mac = block == 0 || block == 3;
    for (int16_t item = 1;; ++item) {
        Str255 text = {};
        GetIndexedString(text, mac ? kMacFontMarkerList : kFontMarkerList, item);
        // The list's first empty string ends the loop; on the Mac blocks it also ends after item
        // 2, since the installed fonts take over from there.
        if (text[0] == 0 || (mac && item > 2))
            break;
        items.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    if (mac)
        for (const TbFontEntry& font : TbFontTable())
            if (!font.name.empty() && std::find(items.begin(), items.end(), font.name) == items.end())
                items.push_back(font.name);
    return items;
}
