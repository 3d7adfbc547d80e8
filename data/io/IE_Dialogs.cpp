/*
 * Runs the import and the export dialog over one IE_Settings: what the user chooses or types is
 * written into the settings, and the dialog's objects are then shown again from them. OnPreOpen
 * fills the lists, OnOpen makes the area of column views and ends in LoadFromSettings; from then
 * on object events, drops and keys change the settings and finish with ShowColumns and
 * UpdateOKButton. The base class holds what both directions share, while the two subclasses supply
 * format changes, the choice of a file and the handling of columns. Typed delimiters and pads are
 * taken late: at another object's event, at a drop or on accept. The settings own the columns and
 * the area's views only point to them, so SyncArea must run after the columns change.
 */
#include "data/io/IE_Dialogs.h"

#include "app/DialogArrays.h"
#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_PlugIn.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/DragFrames.h"
#include "framework/core/VSystem.h"
#include "language/services/InterpreterServices.h"
#include "net/xml/XmlCommandSupport.h"
#include "framework/windows/VFrame.h"
#include "data/io/IE_Settings.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "framework/core/VText.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileDialogs.h"
#include "framework/files/VHandleStream.h"
#include "framework/services/StorageServices.h"
#include "framework/files/VPath.h"
#include "framework/files/VResourceFile.h"
#include "host/SafeFile.h"
#include "forms/runtime/FormRef.h"
#include "support/resources/FormResources.h"
#include "framework/text/IndexedStrings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <climits>
#include <cstdint>

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Types a column never stands for, as the settings skip them.
bool ColumnlessType(uint8_t type)
{
    // Only the export asks this, before Add or a drop makes a column for the field; an import
    // binds a field to a column the file already has and does not ask.
    return type == 3 || type == 7 || type == 10 || (type >= 12 && type <= 23) || type == 26 || type >= 29;
}

constexpr int16_t kFormatNames = 431;  // 'STR#': item format + 1
constexpr int16_t kPlatformNames = 438; // 'STR#': item platform
constexpr const char* kNoFieldLabel = "(none)"; // a column without a field
constexpr ResType kDelimiterLists = MakeOSType('d', 'L', 'S', 'T');
constexpr ResType kFormResourceType = MakeOSType('F', 'O', '7', 'Q');
// Counted from the start of a form's entry, as FormListEntry returns it.
constexpr int32_t kFormEntryFlagsOffset = 209;  // its flag bits (bit 0: not offered)
// The six values and their objects: the pop-up of labelled values ('dLST' 431 to
// 436) and the text of its codes. The first three are the delimiters, which the
// import reads the file again with.
struct ValuePair {
    // Also the stem of the pop-up's list of lines, which is kept under this name with ".items"
    // added.
    const char* popup;
    const char* text;
    // A pointer to the member, so that one table of pairs serves whatever settings the dialog was
    // given.
    uint8_t (IE_Settings::*value)[4];
    int16_t list;
};
// OnObjectEvent recognises the text objects by the prefixes v_End and v_Pad; a pair whose text has
// another prefix would fall through to its last branch, which returns without showing the columns
// again.
constexpr ValuePair kValuePairs[] = {
    { "a_EndField", "v_EndField", &IE_Settings::fieldDelimiter, 431 },
    { "a_EndRec", "v_EndRec", &IE_Settings::recordDelimiter, 432 },
    { "a_EndFile", "v_EndFile", &IE_Settings::endOfFile, 433 },
    { "a_PadAlpha", "v_PadAlpha", &IE_Settings::alphaPad, 434 },
    { "a_PadNum", "v_PadNum", &IE_Settings::numericPad, 435 },
    { "a_PadDate", "v_PadDate", &IE_Settings::datePad, 436 },
};
// The lists of the export's format pop-ups: text, number, date, time and boolean
// formats.
constexpr int16_t kFormatPopupLists[kIEFormPopupCount] = { 156, 74, 14911, 148, 450 };
// Stands between decimal or hexadecimal codes only; values displayed as characters are joined
// without it, since a space may itself be part of the value.
constexpr char kCodeSeparator = ' ';
constexpr int16_t kCodeDisplayNames = 434; // 'STR#': characters, decimal, hexadecimal
constexpr int16_t kEncodingNames = 436;    // 'STR#': the XML export's encodings
constexpr int16_t kPageNames = 432;        // 'STR#': the advanced tabs' labels
constexpr int16_t kModeNames = 433;        // 'STR#': the fields' and the forms' tabs
constexpr ResType kTabMaps = MakeOSType('x', 'M', 'A', 'P');
constexpr OSType kSettingsFileType = MakeOSType('7', 'Q', 'S', 'I');

// An item that is not there comes back as an empty string. Loops over a list of unknown length
// take that as its end, so an empty item in the middle would hide the ones after it.
std::string StringItem(int16_t list, int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// The entries of a labelled-values list: a count byte, then a Pascal label and 4 bytes
// each. A short resource gives the entries it holds whole.
struct DelimiterEntry {
    std::string label;
    uint8_t value[4] = {};
};

// Copies the entries out, so callers hold no pointer into the resource. A missing or empty
// resource gives an empty list.
std::vector<DelimiterEntry> DelimiterList(int16_t id)
{
    std::vector<DelimiterEntry> out;
    Handle h = TbResourceGet(kDelimiterLists, id);
    const int32_t size = h ? TbHandleGetSize(h) : 0;
    const auto* data = size > 0 ? reinterpret_cast<const uint8_t*>(*h) : nullptr;
    if (data) {
        int32_t at = 1;
        for (int n = 0; n < data[0]; ++n) {
            // The first test guards the read of the label's length, the second the label and its 4
            // bytes. With 10 bytes, a count of 2 and a first label of 3 letters, the first entry
            // ends at 1 + 1 + 3 + 4 = 9 and is taken; the second would need at least 14 bytes and
            // ends the loop.
            if (at >= size || at + 1 + data[at] + 4 > size)
                break;
            DelimiterEntry e;
            e.label.assign(reinterpret_cast<const char*>(data + at + 1), data[at]);
            at += 1 + data[at];
            std::memcpy(e.value, data + at, 4);
            at += 4;
            out.push_back(e);
        }
    }
    return out;
}

// The value of one hexadecimal digit in either case, or -1, which ParseDelimiterCodes takes as the
// end of the code.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Goes through the same GetTitle call as ColumnTitle, so a field reads alike in the field list and
// in the list of columns.
std::string FieldName(int16_t table, int16_t field)
{
    IE_Item item { table, field, {} };
    std::string text;
    item.GetTitle(text, false, false);
    return text;
}

// A table without a name is shown by its number, as in "[Table 3]", so that its line in the pop-up
// is never blank.
std::string TableName(int16_t table)
{
    Str255 name = {};
    EngineTableName(table, name);
    std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    return text.empty() ? "[Table " + std::to_string(table) + "]" : text;
}

// A column whose title is empty falls back on its own name.
std::string ColumnTitle(const IE_Field& c)
{
    std::string text;
    c.GetTitle(text, false, false);
    return text.empty() ? c.name : text;
}

std::string Utf8PathOf(VFile& file)
{
    // The buffer starts as zeros and the path is taken up to the first zero, so a call that fills
    // in nothing gives an empty path.
    std::vector<char16_t> buffer(4096);
    file.GetPathUniChars(buffer.data(), int32_t(buffer.size()));
    const std::u16string path(buffer.data());
    VText text;
    text.FromUniChars(path.data(), 0, int32_t(path.size()));
    return VPath::Utf8Of(text);
}

// The whole file, read without following a link in its last step; false when it does
// not open or reads short.
bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bytes.clear();
    char chunk[8192];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal has brought no bytes and is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // What was read before an error stays in the buffer, so callers must go by the result and
        // not by the size of what they got.
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        bytes.append(chunk, size_t(n));
    }
    ::close(fd);
    return ok;
}

} // namespace

// Writes a value's bytes up to the first zero in the chosen display: 1 characters, 2 decimal,
// otherwise hexadecimal. The bytes 13, 10, 0, 0 become the two characters themselves, "13 10" or
// "0D 0A". An empty value gives an empty text.
std::string FormatDelimiterCodes(const uint8_t value[4], int16_t display)
{
    std::string out;
    for (int i = 0; i < 4 && value[i] != 0; ++i) {
        if (display == 1) {
            out += char(value[i]);
            continue;
        }
        if (!out.empty())
            out += kCodeSeparator;
        char code[8];
        std::snprintf(code, sizeof code, display == 2 ? "%u" : "%02X", unsigned(value[i]));
        out += code;
    }
    return out;
}

// The reverse of FormatDelimiterCodes. The value is cleared first and takes at most 3 bytes, so
// its fourth byte is always 0 and ends it. In decimal "13 10" gives 13, 10, 0, 0; codes after the
// third are dropped.
void ParseDelimiterCodes(const std::string& text, int16_t display, uint8_t value[4])
{
    std::memset(value, 0, 4);
    if (display == 1) {
        // Characters stand for themselves.
        for (size_t i = 0; i < text.size() && i < 3; ++i)
            value[i] = uint8_t(text[i]);
        return;
    }
    int stored = 0;
    size_t at = 0;
    while (at <= text.size() && stored < 3) {
        size_t end = text.find(kCodeSeparator, at);
        if (end == std::string::npos)
            end = text.size();
        const std::string token = text.substr(at, end - at);
        at = end + 1;
        // Two separators in a row, or one at the start or the end, make an empty code, which is
        // passed over.
        if (token.empty()) {
            if (end >= text.size())
                break;
            continue;
        }
        unsigned v = 0;
        // A code is read up to its first character that is no digit, so "13x" counts as 13, while
        // "x" gives 0 and is dropped below. The masks keep the number small however many digits
        // are typed: in hexadecimal the last two digits count, so "10D" gives 0D.
        for (char c : token) {
            if (display == 2) {
                if (c < '0' || c > '9')
                    break;
                v = (v * 10 + unsigned(c - '0')) & 0xFFFF;
            } else {
                const int d = HexDigit(c);
                if (d < 0)
                    break;
                v = ((v << 4) | unsigned(d)) & 0xFF;
            }
        }
        // In decimal a code such as 300 is left out whole instead of being cut to a byte.
        if (v > 255 || v == 0)
            continue; // a zero byte would end the value early
        value[stored++] = uint8_t(v);
    }
}

// The line of a pop-up that stands for a value, counted from 1: the entry equal in all 4 bytes,
// else the last entry, which means "other". With 5 entries a match on the third gives 3 and no
// match gives 5; without a list the answer is 0.
int16_t DelimiterListEntry(int16_t listId, const uint8_t value[4])
{
    const std::vector<DelimiterEntry> list = DelimiterList(listId);
    if (list.empty())
        return 0;
    // The last entry is left out of the comparison because it stands for any other value. All 4
    // bytes count, so the unused ones of a value must be zero for it to be found.
    for (size_t i = 0; i + 1 < list.size(); ++i)
        if (std::memcmp(list[i].value, value, 4) == 0)
            return int16_t(i + 1);
    return int16_t(list.size());
}

// ---- the common dialog

IE_Dialog::IE_Dialog(IE_Settings* settings, const char* form) : VDial7Q(nullptr, form), settings_(settings) { }

IE_Dialog::~IE_Dialog()
{
    DiscardSavedColumns();
    // The form's area procedure captured this dialog, so it has to be taken back before the dialog
    // goes; otherwise the form could call into a deleted object. The name is empty when no area
    // was ever made.
    if (!areaName_.empty())
        SetFormAreaProc(FormName(), areaName_, nullptr);
    area_ = nullptr;
    areaHost_.reset();
}

// Answers a new area for the two names the forms use and null for others; the name alone decides
// whether it shows import or export columns. OnOpen hands the area on to its host view.
IE_PlugIn* IE_Dialog::CreatePlugIn(const std::string& areaName)
{
    if (areaName != "ImportView" && areaName != "ExportView")
        return nullptr;
    return new IE_PlugIn(this, settings_, areaName == "ImportView", 380, 72);
}

// Brings the views in line with the settings' columns. While they are the same columns in the same
// order the views stay, and with them the user's selection; otherwise all views are made anew and
// the first one is selected.
void IE_Dialog::SyncArea(const std::vector<IE_Field*>& columns)
{
    if (!area_)
        return;
    const std::vector<IE_ItemView*>& views = area_->Views();
    bool same = views.size() == columns.size();
    // Compared by address only, since a column that was deleted meanwhile must not be looked into.
    for (size_t k = 0; same && k < views.size(); ++k)
        same = views[k]->Column() == columns[k];
    if (same) {
        // The columns' fields may have changed under the views.
        for (size_t k = 0; k < views.size(); ++k)
            views[k]->SetTarget(columns[k]->item ? *columns[k]->item : IE_Item {});
        area_->LayoutViews();
        return;
    }
    // The views let go of their columns before they are removed: the columns belong to the
    // settings, and some may already be deleted while others get a new view just below.
    for (IE_ItemView* v : views)
        v->ForgetColumn();
    area_->RemoveAll();
    for (IE_Field* c : columns)
        area_->AddEntryView(c, false);
    // A selection is made at once because ShowFormatPopups, which follows in ShowColumns, shows
    // the formats of the selected columns.
    if (!area_->Views().empty())
        area_->ClickSelect(area_->Views().front(), false, false);
}

bool IE_Dialog::IsAcceptingObject(const std::string& object) const { return object == "b_OK"; }

// Fills the lists behind the pop-ups before the form opens; which line is chosen in each is set
// later by LoadFromSettings. The subclasses first fill the list of formats and then call this.
void IE_Dialog::OnPreOpen()
{
    for (const ValuePair& pair : kValuePairs) {
        std::vector<std::string> labels;
        for (const DelimiterEntry& e : DelimiterList(pair.list))
            labels.push_back(e.label);
        SetLongText(std::string(pair.popup) + ".items", JoinDialogArray(labels));
    }
    SetLongText("a_Platform.items", JoinDialogArray({ StringItem(kPlatformNames, 1), StringItem(kPlatformNames, 2) }));
    std::vector<std::string> displays;
    for (int16_t item = 1; item <= 3; ++item)
        displays.push_back(StringItem(kCodeDisplayNames, item));
    SetLongText("a_FormDel.items", JoinDialogArray(displays));
    SetLongText("a_FormPad.items", JoinDialogArray(displays));
    std::vector<std::string> encodings;
    // Without XML support the loop never starts and the pop-up of encodings stays empty; with it
    // the first empty item ends the list.
    for (int16_t item = 1; XmlSupportAvailable(); ++item) {
        std::string line = StringItem(kEncodingNames, item);
        if (line.empty())
            break;
        encodings.push_back(std::move(line));
    }
    SetLongText("a_Encode.items", JoinDialogArray(encodings));
    FillFormatPopups();
    FillTablePopup();
    FillFieldList();
}

// Makes the area and ties it to the form before the settings are shown, because ShowColumns puts
// its views into the area. A dialog without an area still shows its settings.
void IE_Dialog::OnOpen()
{
    area_ = CreatePlugIn(AreaName());
    if (area_) {
        // The form draws the area, not a window, so the area is placed under a parentless view
        // owned by the dialog. Its real size comes from the form at each message below.
        areaHost_ = std::make_unique<VView>(nullptr);
        areaHost_->SetSize(4000, 4000, 0);
        area_->SetParent(areaHost_.get());
        areaName_ = AreaName();
        // Each round of the form draws the area where the form puts it and gives it
        // the clicks made in it.
        SetFormAreaProc(FormName(), AreaName(), [this](DialogHandle dialog, int32_t message, intptr_t data) -> int32_t {
            if (!area_)
                return 0;
            // The rectangle is asked for at every message, since the form may place the area
            // differently from one to the next. An empty one means the area is not laid out now
            // and the message is left untaken.
            TbRect r {};
            GetDialogObjectRect(dialog, AreaName(), &r);
            if (r.right <= r.left || r.bottom <= r.top)
                return 0;
            // Sized before the message is handled, so that drawing and the search for a clicked
            // column use the same layout.
            area_->SetSize(r.right - r.left, r.bottom - r.top, 0);
            if (message == kDialogAreaDrawMessage) {
                area_->DrawAt(r.left, r.top);
                return 1;
            }
            if (message == kDialogAreaClickMessage && data) {
                const auto* click = reinterpret_cast<const DialogAreaClick*>(data);
                area_->ClickAt(click->where.h, click->where.v, VSystem::IsControlKeyDown(), VSystem::IsShiftKeyDown());
                return 1;
            }
            // The tips of the columns and the resize cursor over their borders.
            if (message == kDialogAreaMouseMovedMessage && data) {
                const auto* at = reinterpret_cast<const DialogAreaClick*>(data);
                area_->MouseMovedAt(at->where.h, at->where.v);
                return 1;
            }
            if (message == kDialogAreaMouseLeftMessage) {
                area_->MouseLeft();
                return 1;
            }
            // Fields are dropped anywhere on the area; the drop's place is kept for
            // the dialog, which takes the drop once the round has ended there.
            if (message == kDialogAreaMayDropMessage)
                return kAreaAnswerOK;
            if (message == kDialogAreaDropMessage && data) {
                // OnDrop uses this place and clears it. Here any drag is accepted; whether its
                // source and the current mode allow a drop is decided there.
                dropPlaced_ = true;
                dropX_ = reinterpret_cast<const DialogAreaClick*>(data)->where.h;
                return kAreaAnswerOK;
            }
            // A key no text took: the area removes its selected columns on Delete and
            // Clear; the dialog then shows what is left.
            if (message == kDialogAreaKeyMessage) {
                // Any answer but 0 means the area did not take the key, and it is passed back as
                // not handled.
                if (area_->KeyDown(DialogAreaEvent()) != 0)
                    return 0;
                ShowColumns();
                UpdateOKButton();
                return 1;
            }
            return 0;
        });
    }
    LoadFromSettings();
}

// Asked before a typed value is read. Without it an object the form never filled could be parsed
// as an empty text and clear a delimiter.
bool IE_Dialog::HoldsVariable(const char* name) const { return Variables().count(name) != 0; }

// The pop-ups start disabled, and ShowFormatPopups enables those that suit the selected columns.
void IE_Dialog::FillFormatPopups()
{
    // The formats offered for each kind: the lists' items up to the first empty one.
    for (int16_t p = 0; p < kIEFormPopupCount; ++p) {
        formatLines_[p].clear();
        // An import offers only the boolean formats. The lines of the other kinds stay empty, and
        // ShowFormatPopups passes over kinds without lines.
        if (Importing() && p != kIEFormBool)
            continue;
        for (int16_t item = 1;; ++item) {
            std::string line = StringItem(kFormatPopupLists[p], item);
            if (line.empty())
                break;
            formatLines_[p].push_back(std::move(line));
        }
        SetLongText(std::string(kIEFormatPopupNames[p]) + ".items", JoinDialogArray(formatLines_[p]));
        EnableObject(kIEFormatPopupNames[p], false);
    }
}

void IE_Dialog::ShowFormatPopups()
{
    const IE_FormatPopups shown = area_ ? area_->SelectedFormats() : IE_FormatPopups {};
    for (int16_t p = 0; p < kIEFormPopupCount; ++p) {
        const auto& lines = formatLines_[p];
        if (lines.empty())
            continue;
        int32_t element = 0;
        if (shown.enabled[p] && !shown.mixed[p]) {
            if (p == kIEFormDate || p == kIEFormTime) {
                element = shown.number[p] >= 1 && size_t(shown.number[p]) <= lines.size() ? shown.number[p] : 0;
            } else {
                const auto at = std::find(lines.begin(), lines.end(), shown.text[p]);
                element = at == lines.end() ? 0 : int32_t(at - lines.begin()) + 1;
            }
        }
        SetLong(kIEFormatPopupNames[p], element);
        EnableObject(kIEFormatPopupNames[p], shown.enabled[p]);
    }
}

// Answers true for the format pop-ups whether or not something was applied, so the caller stops
// there. A line outside the list changes nothing, and the pop-up is then set back to the format
// the columns have.
bool IE_Dialog::OnFormatPopup(const std::string& object)
{
    for (int16_t p = 0; p < kIEFormPopupCount; ++p)
        if (object == kIEFormatPopupNames[p]) {
            const int32_t element = GetLong(object);
            const auto& lines = formatLines_[p];
            if (area_ && element >= 1 && size_t(element) <= lines.size())
                area_->ApplyFormat(object, lines[size_t(element - 1)], int16_t(element));
            ShowFormatPopups();
            return true;
        }
    return false;
}

void IE_Dialog::FillTablePopup()
{
    std::vector<std::string> names;
    // One line for each table in order, so the line chosen in a_Table is the table's number.
    for (size_t t = 1; t <= TableEntries().size(); ++t)
        names.push_back(TableName(int16_t(t)));
    SetLongText("a_Table.items", JoinDialogArray(names));
}

// Does nothing for the current table or a number outside the structure, which covers a pop-up with
// no line chosen. After a change an import binds the new table's fields again, while an export in
// field mode starts without columns.
void IE_Dialog::ChangeTable(int16_t table)
{
    if (table == settings_->table || table < 1 || size_t(table) > TableEntries().size())
        return;
    settings_->SetTable(table);
    // The columns kept from field mode name fields of the old table and must not come back under
    // the new one.
    DiscardSavedColumns();
    RemoveAllColumns();
    if (Importing())
        settings_->ImportColumnsFromTable();
    FillFieldList();
    // The form is set before the list is filled because FillFormList chooses the settings' form.
    // If form 1 is not offered the first line is chosen instead, and ColumnsForFormMode writes the
    // form really used back into the settings.
    if (settings_->formMode) {
        // The new table's first form.
        settings_->form = 1;
        FillFormList();
        ColumnsForFormMode();
    }
    ShowRecordCount();
}

// The first line is the table's own name, so field f stands on line f + 1: a table of 3 fields
// gives 4 lines. SelectedField and the code that moves on to the next field rely on this shift.
void IE_Dialog::FillFieldList()
{
    std::vector<std::string> lines { TableName(settings_->table) };
    TableEntry* t = TableEntryOf(settings_->table);
    const int16_t count = t && t->fieldArray ? FieldArrayCount(t->fieldArray) : 0;
    for (int16_t f = 1; f <= count; ++f)
        lines.push_back(FieldName(settings_->table, f));
    SetLongText("l_Fields.items", JoinDialogArray(lines));
    SetLong("l_Fields", count > 0 ? 2 : 0);
}

int16_t IE_Dialog::SelectedField() const
{
    const int32_t line = GetLong("l_Fields");
    TableEntry* t = TableEntryOf(settings_->table);
    const int16_t count = t && t->fieldArray ? FieldArrayCount(t->fieldArray) : 0;
    return line >= 2 && line - 1 <= count ? int16_t(line - 1) : int16_t(0);
}

// For display only: the path is converted to the Mac character set and cut to 255 bytes, while the
// settings keep it whole.
void IE_Dialog::ShowPath()
{
    std::string path;
    VText text;
    text.FromUniChars(settings_->filePath.data(), 0, int32_t(settings_->filePath.size()));
    uint8_t p[256] = {};
    text.ToPString(p, 255, kCharSetMac);
    path.assign(reinterpret_cast<const char*>(p + 1), p[0]);
    SetText("v_FileName", path);
}

// Shows each value twice, as a line of its pop-up and as text in the current display, so the two
// agree after a change made through either.
void IE_Dialog::ShowDelimiters()
{
    for (const ValuePair& pair : kValuePairs) {
        const uint8_t* value = settings_->*pair.value;
        SetLong(pair.popup, DelimiterListEntry(pair.list, value));
        SetText(pair.text, FormatDelimiterCodes(value, CodeDisplay()));
    }
}

bool IE_Dialog::OnDelimiterText(const std::string& text, uint8_t value[4], int16_t listId)
{
    (void)listId;
    // A text that already reads as the value is not parsed. This spares a value of 4 bytes, which
    // would be shown whole but come back with only 3.
    if (text == FormatDelimiterCodes(value, CodeDisplay()))
        return false;
    ParseDelimiterCodes(text, CodeDisplay(), value);
    // The text is written back in its regular form: "9" typed in hexadecimal becomes "09", and the
    // pop-up moves to the entry of the new value.
    ShowDelimiters();
    return true;
}

// Choosing "other" leaves the value alone. ShowDelimiters then sets the pop-up by the value, so it
// goes back to the entry that still matches.
void IE_Dialog::OnDelimiterPopup(const std::string& popup, uint8_t value[4], int16_t listId)
{
    const std::vector<DelimiterEntry> list = DelimiterList(listId);
    const int32_t chosen = GetLong(popup);
    // The last entry is "other": the text is typed.
    if (chosen >= 1 && chosen < int32_t(list.size()))
        std::memcpy(value, list[size_t(chosen - 1)].value, 4);
    ShowDelimiters();
}

bool IE_Dialog::CanCreateTable() const
{
    // Asked when the settings are shown and again on accept, where the choice is finally taken.
    return gInterpreterServices.HasDesignAccess() && TableEntries().size() <= size_t(kIEMostTablesForNew);
}

// Goes back to the start and reads the first window, so a file that fits into one shows its exact
// count. A longer one shows its estimate without the sign: a count of -1200 appears as 1200.
// Without an engine 0 is shown.
void IE_Dialog::ShowRecordCount()
{
    IE* engine = settings_->Engine();
    if (engine) {
        engine->Reset();
        engine->ReadFirstWindow();
    }
    SetLong("v_SelRec", engine ? engine->RecordCountMagnitude() : 0);
}

void IE_Dialog::ShowFormat()
{
    // The lines of the format pop-up are the format codes plus one, as in the list of names;
    // OnObjectEvent takes the one off again.
    SetLong("a_Format", settings_->format + 1);
    ShowObject("a_Platform", settings_->format != kIEFormatDBF);
}

// Shows the whole state of the settings, at opening and after settings were loaded. The table is
// put right first, since the columns and counts depend on it; the OK button comes last, since it
// looks at the columns and at the record count just read.
void IE_Dialog::LoadFromSettings()
{
    // A table the structure does not have is replaced by the first one.
    if (settings_->table < 1 || size_t(settings_->table) > TableEntries().size()) {
        if (!TableEntries().empty())
            ChangeTable(1);
    }
    SetLong("a_Table", settings_->table);
    ShowFormat();
    ShowAdvancedTabs();
    ShowDelimiters();
    ShowOptions();
    ShowMode();
    SetLong("a_Platform", settings_->platform);
    SetLong("rb_Create", settings_->mode == kIEModeCreate);
    SetLong("rb_Replace", settings_->mode == kIEModeReplace);
    SetLong("rb_Update", settings_->mode == kIEModeUpdate);
    SetLong("r_All", settings_->allRecords != 0);
    if (Importing()) {
        // A new table needs design access and room for one more table.
        const bool canCreate = CanCreateTable();
        // Settings may ask for a new table where this user or this structure does not allow one;
        // the wish is dropped and its objects are hidden.
        if (!canCreate)
            settings_->createTable = 0;
        ShowObject("ck_Create", canCreate);
        ShowObject("v_TableName", canCreate);
        SetLong("ck_Create", settings_->createTable);
        SetText("v_TableName", settings_->newTableName);
    }
    SetLong("r_Select", settings_->allRecords == 0);
    ShowPath();
    ShowRecordCount();
    ShowColumns();
    UpdateOKButton();
}

// Takes pending typed values first, then handles the object that acted, then shows the columns and
// the OK button again. The subclasses deal with objects of their own before they call this.
void IE_Dialog::OnObjectEvent(const std::string& object, int16_t event)
{
    (void)event;
    // A value typed is taken when the user goes on to another object; a pop-up chosen
    // gives its own.
    const ValuePair* chosenPair = nullptr;
    for (const ValuePair& pair : kValuePairs) {
        // The text beside the acting pop-up is not parsed, so the choice made in the pop-up counts
        // and not what was left in the text.
        if (object == pair.popup) {
            chosenPair = &pair;
            continue;
        }
        if (HoldsVariable(pair.text))
            OnDelimiterText(GetText(pair.text), settings_->*pair.value, pair.list);
    }
    if (chosenPair) {
        OnDelimiterPopup(chosenPair->popup, settings_->*chosenPair->value, chosenPair->list);
    } else if (OnOptionObject(object)) {
        // An object of the advanced pages.
    } else if (object == "a_Format") {
        // Columns kept from field mode are given up when the format changes in form mode, so
        // leaving form mode will not bring them back.
        if (settings_->formMode)
            DiscardSavedColumns();
        const int32_t chosen = GetLong("a_Format");
        if (chosen >= 1)
            ChangeFormat(settings_->format, uint8_t(chosen - 1));
    } else if (object.rfind("v_End", 0) == 0 || object.rfind("v_Pad", 0) == 0) {
        // Taken above.
    } else if (object == "a_Platform") {
        // A new platform also resets the delimiters to their defaults, which replaces values the
        // user typed.
        settings_->platform = uint8_t(std::clamp<int32_t>(GetLong("a_Platform"), 1, 2));
        settings_->DefaultDelimiters();
        ShowDelimiters();
    } else if (object == "b_DefaultDel") {
        settings_->DefaultDelimiters();
        ShowDelimiters();
    } else if (object == "a_Table") {
        ChangeTable(int16_t(GetLong("a_Table")));
    } else if (object == "b_Save") {
        // Saving changes no column, so nothing needs to be shown again.
        SaveSettings();
        return;
    } else if (object == "b_Load") {
        LoadSettings();
    } else if (object == "b_Browse") {
        BrowseFile();
    } else if (object == "b_AddField" || object == "l_Fields") {
        AddSelectedField();
    } else if (object == "b_AddAll") {
        AddAllFields();
    } else if (object == "b_DelAll") {
        RemoveAllColumns();
    } else if (object == "b_DelField") {
        if (area_)
            area_->RemoveSelected();
    } else if (object == AreaName()) {
        // The area changed its columns itself.
    } else {
        // An object unknown here leaves the columns alone; the typed values taken above have
        // already been shown by OnDelimiterText.
        return;
    }
    ShowColumns();
    UpdateOKButton();
}

// Runs after the form's round in which the area noted the drop's place. Only the field list is
// accepted as a source, and only in field mode, since a form decides its own columns.
void IE_Dialog::OnDrop(const std::string& target, const std::string& source)
{
    // The place is used up before any test, so one noted for a refused drop cannot serve a later
    // one.
    const bool placed = dropPlaced_;
    dropPlaced_ = false;
    if (target != AreaName() || source != "l_Fields" || settings_->formMode)
        return;
    for (const ValuePair& pair : kValuePairs)
        if (HoldsVariable(pair.text))
            OnDelimiterText(GetText(pair.text), settings_->*pair.value, pair.list);
    const int16_t field = SelectedField();
    TableEntry* t = TableEntryOf(settings_->table);
    if (field == 0 || !t)
        return;
    // DropField stands last because it makes the change itself. When there is no place, no area,
    // an unsuitable field or a refusal by the area, the drop counts as Add, which tests the
    // field's type again for an export.
    if (!placed || !area_ || (!Importing() && ColumnlessType(FieldArrayType(t->fieldArray, field)))
        || !area_->DropField(settings_->table, field, dropX_)) {
        AddSelectedField();
    } else {
        // The next field is shown, as Add shows it.
        const int16_t count = FieldArrayCount(t->fieldArray);
        SetLong("l_Fields", field + 1 <= count ? field + 2 : 0);
    }
    ShowColumns();
    UpdateOKButton();
}

// Takes what is still only in the dialog's objects into the settings and ends the dialog with 1.
// Each early return leaves it open, with the values taken so far already in the settings.
void IE_Dialog::OnAccept()
{
    // What was typed last is taken even when its object never acted.
    for (const ValuePair& pair : kValuePairs)
        if (HoldsVariable(pair.text))
            OnDelimiterText(GetText(pair.text), settings_->*pair.value, pair.list);
    if (settings_->title)
        settings_->titleText = GetText("v_Title");
    if (Importing()) {
        // A new table's name is checked before anything runs; a refused one keeps the
        // dialog open (the check tells why).
        settings_->createTable = CanCreateTable() && GetLong("ck_Create") != 0 ? 1 : 0;
        // Cut to 31 bytes, which also lets the length fit the first byte of the Pascal string
        // below.
        settings_->newTableName = GetText("v_TableName").substr(0, 31);
        // A name that was typed is checked even when no new table is asked for; an empty one is
        // refused only when a table is to be made.
        if (!settings_->newTableName.empty()) {
            Str255 name = { uint8_t(settings_->newTableName.size()) };
            std::memcpy(name + 1, settings_->newTableName.data(), name[0]);
            if (!ValidateTableName(name, 0))
                return;
        } else if (settings_->createTable) {
            return;
        }
        // Create is the mode when neither of the other two buttons is on.
        if (GetLong("rb_Replace"))
            settings_->mode = kIEModeReplace;
        else if (GetLong("rb_Update"))
            settings_->mode = kIEModeUpdate;
        else
            settings_->mode = kIEModeCreate;
    } else {
        settings_->allRecords = GetLong("r_All") != 0 ? 1 : 0;
    }
    // Worked out again from the settings just taken, because whether a new table is made decides
    // if an import needs a bound column.
    UpdateOKButton();
    if (!IsEnabled("b_OK"))
        return; // the dialog stays open
    End(1);
}

// The settings are first written to memory, and the chosen file is replaced only when all of them
// were written; a failure before that leaves an existing file as it was. A failed write and a
// failed replacement are both reported.
void IE_Dialog::SaveSettings()
{
    if (settings_->title)
        settings_->titleText = GetText("v_Title");
    VStr<255> name;
    name.FromAnsiCString("Export Settings");
    VPutFileDialogFilter filter(gApplicationResFile, name);
    VStr<255> proposed;
    std::unique_ptr<VFile> chosen(RunSaveDialog(proposed, filter));
    if (!chosen)
        return;
    Handle bytes = TbHandleNew(0);
    if (!bytes)
        return;
    bool written = false;
    {
        // The inner block ends the stream before the handle's bytes are used and disposed of.
        VHandleStream stream(bytes);
        if (stream.OpenWriting() == 0) {
            written = settings_->WriteSettings(stream);
            stream.CloseWriting(true);
        }
    }
    int error = written ? 0 : -1;
    if (written)
        error = ReplaceFileSafely(Utf8PathOf(*chosen), *bytes, size_t(TbHandleGetSize(bytes)));
    TbHandleDispose(bytes);
    if (error != 0)
        ReportImportExportError(kIEErrorDamaged, int16_t(error));
}

// Reads a settings file into memory and lets the subclass take it from a stream. A file of another
// type, one that cannot be read or a cancelled dialog changes nothing.
void IE_Dialog::LoadSettings()
{
    VStr<255> name;
    name.FromAnsiCString("Import Settings");
    VGetFileDialogFilter filter(gApplicationResFile, name);
    std::unique_ptr<VFile> chosen(RunOpenDialog(filter, nullptr));
    if (!chosen || chosen->GetType() != kSettingsFileType)
        return;
    std::string bytes;
    // A handle's size is a signed 32-bit number, so a longer file is refused before its size is
    // converted.
    if (!ReadWholeFile(Utf8PathOf(*chosen), bytes) || bytes.size() > size_t(INT32_MAX))
        return;
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (!h)
        return;
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    {
        VHandleStream stream(h);
        if (stream.OpenReading() == 0) {
            TakeLoadedSettings(stream);
            stream.CloseReading();
        }
    }
    TbHandleDispose(h);
    // Shown again whatever the subclass made of the stream, since it may have changed part of the
    // settings or closed the import file.
    LoadFromSettings();
}

// ---- the advanced pages

std::string StripEncodingLabel(const std::string& text)
{
    // Cuts off the remark in brackets and the spaces before it: "UTF-8 (Unicode)" gives "UTF-8". A
    // label without a bracket is kept whole but for spaces at its end.
    std::string name = text.substr(0, text.find('('));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

// Finds the advanced tabs of a format for one direction; each entry pairs a label with the page it
// opens. An empty result, from an unknown format or a missing resource, makes the dialog hide the
// tabs.
std::vector<IE_TabEntry> IE_TabMap(bool importing, uint8_t format)
{
    int16_t id = 0;
    switch (format) {
    case kIEFormatText: id = importing ? 431 : 434; break;
    case kIEFormatFixed: id = importing ? 432 : 435; break;
    case kIEFormatDIF: case kIEFormatSYLK: case kIEFormatDBF: id = importing ? 433 : 436; break;
    case kIEFormat7Q: id = 431; break;
    case kIEFormatXML: id = importing ? 439 : 438; break;
    default: return {};
    }
    std::vector<IE_TabEntry> out;
    Handle h = TbResourceGet(kTabMaps, id);
    const int32_t size = h ? TbHandleGetSize(h) : 0;
    const auto* data = size > 0 ? reinterpret_cast<const uint8_t*>(*h) : nullptr;
    // A short resource gives the entries it holds whole.
    for (int32_t n = 0; data && n < data[0] && 1 + 3 * (n + 1) <= size; ++n)
        out.push_back(IE_TabEntry { data[1 + 3 * n], data[2 + 3 * n], data[3 + 3 * n] });
    if (format == kIEFormat7Q && out.size() > 1)
        out.resize(1);
    return out;
}

// Keeps a stored value within the three displays, so 0 is read as characters and anything above 3
// as hexadecimal.
int16_t IE_Dialog::CodeDisplay() const { return int16_t(std::clamp<int>(settings_->codeDisplay, 1, 3)); }

void IE_Dialog::ShowAdvancedTabs()
{
    // Back to the first page before the tabs change, since the page now open may not belong to the
    // new format.
    GotoPage(1);
    const std::vector<IE_TabEntry> tabs = settings_->advancedOptions ? IE_TabMap(Importing(), settings_->format)
                                                                     : std::vector<IE_TabEntry> {};
    if (!settings_->advancedOptions || tabs.empty()) {
        EnableObject("t_Page", false);
        ShowObject("t_Page", false);
        SetLong("ck_Advanced", settings_->advancedOptions ? 1 : 0);
        return;
    }
    std::vector<std::string> labels;
    for (const IE_TabEntry& t : tabs)
        labels.push_back(StringItem(kPageNames, t.label));
    SetLongText("t_Page.items", JoinDialogArray(labels));
    SetLong("t_Page", 1);
    SetLong("ck_Advanced", 1);
    EnableObject("t_Page", true);
    ShowObject("t_Page", true);
}

// Turns a tab's number into the page it opens. A number outside the tabs is moved to the nearest
// one, and page 1 answers when the advanced options are off, there are no tabs or the entry names
// no page.
int16_t IE_Dialog::PageForTab(int32_t tab) const
{
    if (!settings_->advancedOptions)
        return 1;
    const std::vector<IE_TabEntry> tabs = IE_TabMap(Importing(), settings_->format);
    if (tabs.empty())
        return 1;
    const size_t k = size_t(std::clamp<int32_t>(tab, 1, int32_t(tabs.size())) - 1);
    return tabs[k].page > 0 ? tabs[k].page : int16_t(1);
}

// The text object is emptied while the title is off; the text itself stays in the settings and
// returns when the title is switched on again.
void IE_Dialog::ShowTitle()
{
    const bool on = settings_->title != 0;
    SetLong("ck_Title", on);
    EnableObject("v_Title", on);
    ShowObject("v_Title", on);
    SetText("v_Title", on ? settings_->titleText : std::string());
    if (settings_->format == kIEFormatXML)
        EnableObject("ck_ColumnTitle", on);
}

void IE_Dialog::ShowDtdChoices()
{
    // By index: 0 no DTD, 1 the ck_ReplaceSP box, 2 a generated DTD, 3 that DTD inside the file, 4
    // a reference to an external one. Index 3 counts only while 2 is set.
    uint8_t* x = settings_->xmlOptions;
    SetLong("r_NoDTD", x[0] != 0);
    SetLong("r_GenerateDTD", x[2] != 0);
    SetLong("r_InsideDTD", x[2] != 0 && x[3] != 0);
    SetLong("r_OutsideDTD", x[2] != 0 && x[3] == 0);
    EnableObject("r_InsideDTD", x[2] != 0);
    EnableObject("r_OutsideDTD", x[2] != 0);
    SetLong("r_ReferExternalDTD", x[4] != 0);
    EnableObject("b_BrowseExternalDTD", x[4] != 0);
    SetText("v_ReferExternalDTD", x[4] != 0 ? settings_->xmlText : std::string());
}

// Shows the objects of the advanced pages from the settings. It also writes to them once, to
// settle on applying the stylesheet when neither choice was made, so the choices are shown only
// after that.
void IE_Dialog::ShowOptions()
{
    const int16_t display = CodeDisplay();
    SetLong("a_FormDel", display);
    SetLong("a_FormPad", display);
    ShowTitle();
    SetLong("ck_ColumnTitle", settings_->columnTitles != 0);
    SetLong("ck_LineNumber", settings_->lineNumbers != 0);
    SetLong("v_FirstLine", settings_->firstLine);
    // The encoding: the first element naming it.
    const std::vector<std::string> encodings = SplitDialogArray(GetText("a_Encode.items"));
    int32_t chosen = 0;
    // Compared in capitals and by containment, because the list's labels carry a remark that the
    // stored name lacks. The first label that holds the name wins, so the order of the list
    // matters.
    for (size_t i = 0; i < encodings.size() && chosen == 0; ++i) {
        std::string a = encodings[i], b = settings_->encoding;
        for (std::string* t : { &a, &b })
            std::transform(t->begin(), t->end(), t->begin(), [](unsigned char c) { return char(std::toupper(c)); });
        // An empty name is contained in every label and would choose the first line.
        if (!b.empty() && a.find(b) != std::string::npos)
            chosen = int32_t(i + 1);
    }
    SetLong("a_Encode", chosen);
    SetLong("ck_ReplaceSP", settings_->xmlOptions[1] != 0);
    ShowDtdChoices();
    // The stylesheet: applied when neither choice was made.
    if (!settings_->insertReference && !settings_->applyStylesheet)
        settings_->applyStylesheet = 1;
    const bool refer = settings_->referStylesheet != 0;
    SetLong("ck_ReferExternalXSL", refer);
    SetLong("r_Insert_XSLT", settings_->insertReference != 0);
    SetLong("r_Apply_XSLT", settings_->applyStylesheet != 0);
    // Applying shows the full path, a reference only the file's name; browsing stores both.
    SetText("v_ReferExternalXSL", settings_->applyStylesheet ? settings_->applyPath : settings_->referencePath);
    for (const char* name : { "b_BrowseExternalXSL", "r_Insert_XSLT", "r_Apply_XSLT" })
        EnableObject(name, refer);
    // An import's validation, with another DTD when asked.
    const bool validate = settings_->validation != 0;
    SetLong("ck_Validation", validate);
    EnableObject("ck_ReferAlternalDTD", validate);
    SetLong("ck_ReferAlternalDTD", validate && settings_->referDTD);
    EnableObject("b_BrowseAlternalDTD", validate && settings_->referDTD);
    SetText("v_ReferAlternalDTD", validate && settings_->referDTD ? settings_->dtdPath : std::string());
    // For an import the column titles only matter when a new table is made, so the box is hidden
    // otherwise.
    if (Importing())
        ShowObject("ck_ColumnTitle", settings_->createTable != 0);
}

// Answers both the full path and the file's name, since callers differ in which they keep. A
// cancelled dialog leaves both untouched.
bool IE_Dialog::ChooseFile(const char* filterName, std::string& fullPath, std::string& name)
{
    VStr<255> filterText;
    filterText.FromAnsiCString(filterName);
    VGetFileDialogFilter filter(gApplicationResFile, filterText);
    std::unique_ptr<VFile> chosen(RunOpenDialog(filter, nullptr));
    if (!chosen)
        return false;
    fullPath = Utf8PathOf(*chosen);
    name = std::filesystem::path(fullPath).filename().string();
    return true;
}

// Used when the first line changes: the file is analysed again, its columns are bound afresh to
// the table's fields and the count is taken anew. The columns are shown only when OnObjectEvent
// comes to its end.
void IE_Dialog::ReadFileAgain()
{
    // Only delimited and fixed-width files are read by these settings; the other formats are left
    // as they were analysed.
    if (!Importing() || !settings_->Engine() || settings_->format > kIEFormatFixed)
        return;
    settings_->ReanalyseImportFile();
    settings_->ImportColumnsFromTable();
    ShowRecordCount();
}

// Handles the objects of the advanced pages and of form mode, and answers false for others so that
// OnObjectEvent goes on looking. The first line is taken whichever object acted.
bool IE_Dialog::OnOptionObject(const std::string& object)
{
    // The first line typed is taken when the user goes on to another object.
    if (HoldsVariable("v_FirstLine")) {
        // Lines count from 1, so an empty or negative entry becomes 1.
        const int32_t line = std::max<int32_t>(GetLong("v_FirstLine"), 1);
        if (line != settings_->firstLine) {
            settings_->firstLine = line;
            SetLong("v_FirstLine", line);
            ReadFileAgain();
        }
    }
    uint8_t* x = settings_->xmlOptions;
    const bool on = GetLong(object) != 0;
    std::string full, name;
    if (object == "t_Mode") {
        // A new table takes its columns from the file alone.
        if (!settings_->createTable)
            ChangeMode(GetLong("t_Mode") == 2);
        ShowMode();
    } else if (object == "l_Form") {
        if (settings_->formMode)
            ColumnsForFormMode();
    } else if (object == "t_Page") {
        GotoPage(PageForTab(GetLong("t_Page")));
    } else if (object == "ck_Advanced") {
        settings_->advancedOptions = on ? 1 : 0;
        ShowAdvancedTabs();
    } else if (object == "a_FormDel" || object == "a_FormPad") {
        // Delimiters and pads share one display setting, so both pop-ups are set to it whichever
        // was used.
        const int32_t chosen = GetLong(object);
        if (chosen >= 1 && chosen <= 3)
            settings_->codeDisplay = uint8_t(chosen);
        SetLong("a_FormDel", CodeDisplay());
        SetLong("a_FormPad", CodeDisplay());
        ShowDelimiters();
    } else if (object == "ck_Title") {
        if (!on)
            settings_->titleText = GetText("v_Title"); // kept for when it comes back
        settings_->title = on ? 1 : 0;
        ShowTitle();
    } else if (object == "ck_ColumnTitle") {
        settings_->columnTitles = on ? 1 : 0;
        if (Importing()) {
            settings_->firstLine = std::max<int32_t>(settings_->firstLine + (on ? 1 : -1), 1);
            SetLong("v_FirstLine", settings_->firstLine);
            ReadFileAgain();
        }
    } else if (object == "v_FirstLine") {
        // Taken above.
    } else if (object == "ck_LineNumber") {
        settings_->lineNumbers = on ? 1 : 0;
    } else if (object == "a_Encode") {
        const std::vector<std::string> encodings = SplitDialogArray(GetText("a_Encode.items"));
        const int32_t chosen = GetLong("a_Encode");
        if (chosen >= 1 && size_t(chosen) <= encodings.size())
            settings_->encoding = StripEncodingLabel(encodings[size_t(chosen - 1)]);
    } else if (object == "ck_ReplaceSP") {
        x[1] = on ? 1 : 0;
    } else if (object == "r_NoDTD" || object == "r_GenerateDTD" || object == "r_ReferExternalDTD") {
        // One of the three.
        const int k = object == "r_NoDTD" ? 0 : object == "r_GenerateDTD" ? 2 : 4;
        x[k] = on ? 1 : 0;
        if (on)
            for (int other : { 0, 2, 4 })
                if (other != k)
                    x[other] = 0;
        ShowDtdChoices();
    } else if (object == "r_InsideDTD" || object == "r_OutsideDTD") {
        // Choosing where the DTD goes implies generating one, so the two rival choices are cleared
        // as well.
        x[0] = x[4] = 0;
        x[2] = 1;
        x[3] = object == "r_InsideDTD" ? 1 : 0;
        ShowDtdChoices();
    } else if (object == "b_BrowseExternalDTD") {
        // Only the file's name is kept, whereas the import's alternative DTD below keeps its full
        // path.
        if (ChooseFile("ChooseDTD", full, name))
            settings_->xmlText = name;
        ShowDtdChoices();
    } else if (object == "v_ReferExternalDTD" || object == "v_ReferExternalXSL" || object == "v_ReferAlternalDTD") {
        // Set by their browse buttons only.
    } else if (object == "ck_ReferExternalXSL") {
        settings_->referStylesheet = on ? 1 : 0;
        ShowOptions();
        // ShowOptions has just written the path into the text, so it is emptied afterwards; the
        // paths in the settings stay.
        if (!on)
            SetText("v_ReferExternalXSL", {});
    } else if (object == "r_Insert_XSLT" || object == "r_Apply_XSLT") {
        const bool insert = object == "r_Insert_XSLT";
        settings_->insertReference = insert ? 1 : 0;
        settings_->applyStylesheet = insert ? 0 : 1;
        ShowOptions();
    } else if (object == "b_BrowseExternalXSL") {
        if (ChooseFile("ChooseXSL", full, name)) {
            // Both forms are kept, so changing between applying and referring needs no new choice
            // of a file.
            settings_->applyPath = full;
            settings_->referencePath = name;
        }
        SetText("v_ReferExternalXSL", settings_->insertReference ? settings_->referencePath : settings_->applyPath);
    } else if (object == "ck_Validation") {
        settings_->validation = on ? 1 : 0;
        ShowOptions();
    } else if (object == "ck_ReferAlternalDTD") {
        settings_->referDTD = on ? 1 : 0;
        ShowOptions();
    } else if (object == "b_BrowseAlternalDTD") {
        if (ChooseFile("ChooseDTD", full, name))
            settings_->dtdPath = full;
        ShowOptions();
    } else {
        return false;
    }
    return true;
}

// ---- form mode

void IE_Dialog::ShowMode()
{
    // Swaps the list of fields for the list of forms. While a new table is to be made the fields
    // are shown and the tab is disabled, even if form mode is set.
    SetLongText("t_Mode.items", JoinDialogArray({ StringItem(kModeNames, 1), StringItem(kModeNames, 2) }));
    const bool forms = settings_->formMode != 0 && !settings_->createTable;
    SetLong("t_Mode", forms ? 2 : 1);
    EnableObject("t_Mode", !settings_->createTable);
    ShowObject("l_Fields", !forms);
    ShowObject("l_Form", forms);
    if (forms)
        FillFormList();
}

void IE_Dialog::FillFormList()
{
    if (settings_->table < 1)
        return;
    formLines_.clear();
    std::vector<std::string> names;
    Handle list = TheFormResourceServices().TableFormList(settings_->table);
    for (int16_t n = 1; list && n <= FormListCount(list); ++n) {
        const uint8_t* entry = FormListEntry(list, n);
        int16_t id = 0, group = 0;
        // Copied byte by byte because the two numbers lie inside a packed entry and need not be
        // aligned.
        std::memcpy(&id, entry + kFormEntryIdOffset, 2);
        std::memcpy(&group, entry + kFormEntryAccessOffset, 2);
        if ((entry[kFormEntryFlagsOffset] & 1) != 0)
            continue;
        // Group 0 leaves the form open to everyone; otherwise the user has to be a member.
        if (group != 0 && !gInterpreterServices.UserInGroup(group, nullptr))
            continue;
        const int16_t number = TheFormResourceServices().ResourceNumberMap(kFormResourceType, id);
        // A form whose resource cannot be found is not offered. Only its presence matters here, so
        // it is marked as purgeable right away.
        Handle resource = number != 0 ? gStorageServices.PseudoGetResource(kFormResourceType, number) : nullptr;
        if (!resource)
            continue;
        gStorageServices.PseudoSetResourcePurgeFlag(resource);
        formLines_.push_back(n);
        names.emplace_back(reinterpret_cast<const char*>(entry + 1), std::min<uint8_t>(entry[0], 31));
    }
    SetLongText("l_Form.items", JoinDialogArray(names));
    // The settings' form is chosen again where it is listed, else the first line.
    const auto at = std::find(formLines_.begin(), formLines_.end(), settings_->form);
    const int16_t line = formLines_.empty() ? int16_t(0)
                       : at == formLines_.end() ? int16_t(1)
                                                : int16_t(at - formLines_.begin() + 1);
    SetLong("l_Form", line);
}

// Replaces the columns by those of the form chosen in the list. FillFormList must have run first,
// as the line is translated through formLines_. Without a valid line the present columns and the
// settings' form stay.
void IE_Dialog::ColumnsForFormMode()
{
    Handle list = TheFormResourceServices().TableFormList(settings_->table);
    const int32_t line = GetLong("l_Form");
    if (!list || line < 1 || size_t(line) > formLines_.size())
        return;
    const int16_t chosen = formLines_[size_t(line - 1)];
    // The list of forms is fetched anew here and may be shorter than when the lines were made.
    if (chosen > FormListCount(list))
        return;
    FormRef form;
    form.Init(list);
    form.SetByIndex(chosen, nullptr);
    RemoveAllColumns();
    if (Importing())
        settings_->ImportColumnsFromForm(form);
    else
        settings_->ExportColumnsFromForm(form);
    settings_->form = chosen;
}

// Entering form mode puts the present columns aside before the form's replace them; leaving it
// brings them back. When they cannot be restored, an import binds the table's fields by itself and
// an export is left without columns.
void IE_Dialog::ChangeMode(bool formMode)
{
    if (formMode == (settings_->formMode != 0))
        return;
    if (formMode) {
        SaveColumns();
        settings_->formMode = 1;
        FillFormList();
        ColumnsForFormMode();
        return;
    }
    settings_->formMode = 0;
    RemoveAllColumns();
    if (!RestoreColumns() && Importing())
        settings_->ImportColumnsFromTable();
    ShowRecordCount();
}

void IE_Dialog::SaveColumns()
{
    DiscardSavedColumns();
    savedColumns_ = TbHandleNew(0);
    if (!savedColumns_)
        return;
    VHandleStream stream(savedColumns_);
    if (stream.OpenWriting() != 0)
        return;
    // The table's number goes ahead of the columns, so RestoreColumns can refuse them for another
    // table.
    stream.PutWord(settings_->table);
    const bool written = settings_->WriteColumns(stream);
    stream.CloseWriting(true);
    // Columns written only in part are thrown away, so that they are never read back.
    if (!written)
        DiscardSavedColumns();
}

// Answers true only when the columns were read back. What was saved is given up either way, so it
// can be restored once.
bool IE_Dialog::RestoreColumns()
{
    if (!savedColumns_)
        return false;
    bool restored = false;
    {
        VHandleStream stream(savedColumns_);
        int16_t table = 0;
        if (stream.OpenReading() == 0) {
            if (stream.ReadWord(table) == 0 && table == settings_->table) {
                if (Importing()) {
                    settings_->DeleteImportColumns();
                    // The file is analysed again before the columns are read, the same order as
                    // when settings are loaded.
                    settings_->ReanalyseImportFile();
                    restored = settings_->ReadImportColumns(stream);
                } else {
                    settings_->DeleteExportColumns();
                    restored = settings_->ReadExportColumns(stream);
                }
            }
            stream.CloseReading();
        }
    }
    DiscardSavedColumns();
    return restored;
}

void IE_Dialog::DiscardSavedColumns()
{
    // The handle is set to null afterwards, so calling this again, as the destructor may, does
    // nothing.
    if (savedColumns_)
        TbHandleDispose(savedColumns_);
    savedColumns_ = nullptr;
}

// ---- import

IE_ImportDialog::IE_ImportDialog(IE_Settings* settings) : IE_Dialog(settings, "Import") { }

void IE_ImportDialog::OnPreOpen()
{
    // Only the choice between delimited and fixed-width reading; the file's own
    // format decides the rest.
    SetLongText("a_Format.items", JoinDialogArray({ StringItem(kFormatNames, 1), StringItem(kFormatNames, 2) }));
    IE_Dialog::OnPreOpen();
}

// The pop-up offers only the two formats that can be exchanged; a file recognised as another
// format shows its name as plain text instead.
void IE_ImportDialog::ShowFormat()
{
    const uint8_t format = settings_->format;
    if (format > kIEFormatFixed) {
        SetText("v_Format", StringItem(kFormatNames, int16_t(format + 1)));
        ShowObject("v_Format", true);
        ShowObject("a_Format", false);
        ShowObject("a_Platform", format != kIEFormatDBF && format != kIEFormatXML);
    } else {
        SetLong("a_Format", format + 1);
        ShowObject("a_Format", true);
        ShowObject("v_Format", false);
        ShowObject("a_Platform", true);
    }
}

// Wraps the common handling to notice a change of the field or record delimiter, however it came
// about: typed, chosen, or reset with the platform or the defaults.
void IE_ImportDialog::OnObjectEvent(const std::string& object, int16_t event)
{
    if (OnFormatPopup(object))
        return;
    if (object == "rb_Create" || object == "rb_Replace" || object == "rb_Update") {
        settings_->mode = object == "rb_Create" ? kIEModeCreate : object == "rb_Replace" ? kIEModeReplace : kIEModeUpdate;
        return;
    }
    // A delimiter changed: the file is read again with it.
    const uint8_t before[8] = { settings_->fieldDelimiter[0], settings_->fieldDelimiter[1],
                                settings_->fieldDelimiter[2], settings_->fieldDelimiter[3],
                                settings_->recordDelimiter[0], settings_->recordDelimiter[1],
                                settings_->recordDelimiter[2], settings_->recordDelimiter[3] };
    IE_Dialog::OnObjectEvent(object, event);
    if (std::memcmp(before, settings_->fieldDelimiter, 4) != 0 || std::memcmp(before + 4, settings_->recordDelimiter, 4) != 0) {
        if (settings_->Engine() && settings_->format <= kIEFormatFixed) {
            // The common handling has already shown the old columns; after a new analysis the
            // columns, the count and the OK button must be shown once more.
            settings_->ReanalyseImportFile();
            settings_->ImportColumnsFromTable();
            ShowRecordCount();
            ShowColumns();
            UpdateOKButton();
        }
    }
}

// Besides the area, a text lists one column a line as "name -> field", with "?" for a column
// without a name.
void IE_ImportDialog::ShowColumns()
{
    SyncArea(settings_->ImportColumns());
    std::string text;
    for (IE_Field* c : settings_->ImportColumns()) {
        if (!text.empty())
            text += "\r";
        text += c->name.empty() ? std::string("?") : c->name;
        text += " -> ";
        std::string field;
        if (c->item && c->item->IsField())
            c->item->GetTitle(field, false, false);
        text += field.empty() ? std::string(kNoFieldLabel) : field;
    }
    SetLongText("v_Columns", text);
    ShowFormatPopups();
}

void IE_ImportDialog::UpdateOKButton()
{
    bool bound = false;
    for (IE_Field* c : settings_->ImportColumns())
        bound = bound || (c->item && c->item->IsField());
    IE* engine = settings_->Engine();
    // An estimated count is negative and therefore passes; only 0 records hold the button back. A
    // bound column is not asked for when a new table is made or a form gives the columns.
    const bool on = (settings_->table > 0 || settings_->createTable) && engine && engine->recordCount != 0
        && (settings_->createTable || settings_->formMode || bound);
    EnableObject("b_OK", on);
}

// Changes only between delimited and fixed-width reading. The field delimiter becomes a tab for
// the first; for the second its first byte is cleared, which empties it.
void IE_ImportDialog::ChangeFormat(uint8_t oldFormat, uint8_t newFormat)
{
    if (oldFormat == newFormat || newFormat > kIEFormatFixed || oldFormat > kIEFormatFixed)
        return;
    const uint8_t platform = settings_->platform;
    if (newFormat == kIEFormatText) {
        std::memset(settings_->fieldDelimiter, 0, 4);
        settings_->fieldDelimiter[0] = '\t';
    } else {
        settings_->fieldDelimiter[0] = 0;
    }
    settings_->SetImportFormat(newFormat);
    // The platform the user chose is put back after the change of format.
    settings_->platform = platform;
    settings_->ImportColumnsFromTable();
    ShowDelimiters();
    ShowFormat();
    ShowAdvancedTabs();
    ShowRecordCount();
}

void IE_ImportDialog::BrowseFile()
{
    if (settings_->AskImportFile()) {
        // Without a table the first one is taken before the columns are bound, since they need its
        // fields.
        if (settings_->table == 0)
            settings_->SetTable(1);
        settings_->ImportColumnsFromTable();
        ShowFormat();
        ShowAdvancedTabs();
        ShowDelimiters();
        ShowRecordCount();
    }
    ShowPath();
}

void IE_ImportDialog::AddSelectedField()
{
    // The selected field goes to the first column without one (a column that held it
    // loses it), and the next field line is selected.
    const int16_t field = SelectedField();
    if (field == 0)
        return;
    std::vector<IE_Field*> columns = settings_->ImportColumns();
    // Done before the search for a free column, so a field occurs once at most. With field 2 on
    // the second column and the first one free, it moves to the first; if none before it is free
    // it returns to its own.
    for (IE_Field* c : columns)
        if (c->item && c->item->IsField() && c->item->field == field)
            c->item.reset();
    for (IE_Field* c : columns)
        if (!c->item || !c->item->IsField()) {
            IE_Item item { settings_->table, field, {} };
            c->BindItem(&item, false);
            break;
        }
    TableEntry* t = TableEntryOf(settings_->table);
    const int16_t count = t && t->fieldArray ? FieldArrayCount(t->fieldArray) : 0;
    SetLong("l_Fields", field + 1 <= count ? field + 2 : 0);
}

// ReadSettings has to come first because the columns follow in the same stream, and they are read
// only once the file is open and analysed.
void IE_ImportDialog::TakeLoadedSettings(VStream& stream)
{
    // The file the settings name is opened and read as they say, with their columns;
    // one that does not open is told and leaves the dialog without a file.
    const std::u16string before = settings_->filePath;
    if (!settings_->ReadSettings(stream))
        return;
    const std::u16string path = settings_->filePath;
    // The old path is back in place while the new file is opened, so the settings do not name a
    // file that is not open yet.
    settings_->filePath = before;
    if (path.empty() || !settings_->OpenImportFile(std::make_unique<VFile>(path.c_str()), true)) {
        settings_->CloseImportFile();
        settings_->filePath.clear();
        return;
    }
    settings_->ReanalyseImportFile();
    settings_->ReadImportColumns(stream);
    settings_->loadedFromProject = 1;
}

void IE_ImportDialog::AddAllFields() { settings_->ImportColumnsFromTable(); }

void IE_ImportDialog::RemoveAllColumns()
{
    // The columns stand for what the file holds and stay; only their fields are taken away. The
    // export deletes its columns instead.
    for (IE_Field* c : settings_->ImportColumns())
        c->item.reset();
}

// ---- export

IE_ExportDialog::IE_ExportDialog(IE_Settings* settings) : IE_Dialog(settings, "Export") { }

void IE_ExportDialog::OnPreOpen()
{
    std::vector<std::string> formats;
    // One line for each format up to XML, so that line and format code differ by one, as the
    // common code expects.
    for (int16_t item = 1; item <= kIEFormatXML + 1; ++item)
        formats.push_back(StringItem(kFormatNames, item));
    SetLongText("a_Format.items", JoinDialogArray(formats));
    IE_Dialog::OnPreOpen();
}


void IE_ExportDialog::OnObjectEvent(const std::string& object, int16_t event)
{
    if (OnFormatPopup(object))
        return;
    if (object == "r_All" || object == "r_Select") {
        // The choice changes which records count, so the count and the OK button follow it at
        // once.
        settings_->allRecords = object == "r_All" ? 1 : 0;
        ShowRecordCount();
        UpdateOKButton();
        return;
    }
    IE_Dialog::OnObjectEvent(object, event);
}

// The text lists the titles, one column a line, in the order of the export.
void IE_ExportDialog::ShowColumns()
{
    SyncArea(settings_->ExportColumns());
    std::string text;
    for (IE_Field* c : settings_->ExportColumns()) {
        if (!text.empty())
            text += "\r";
        text += ColumnTitle(*c);
    }
    SetLongText("v_Columns", text);
    ShowFormatPopups();
}

void IE_ExportDialog::UpdateOKButton()
{
    IE* engine = settings_->Engine();
    // Nothing can be exported without a column or with 0 records; an estimated, negative count is
    // enough.
    EnableObject("b_OK", !settings_->ExportColumns().empty() && engine && engine->recordCount != 0);
}

// A delimited text starts with a tab between fields and a fixed-width one with nothing; the other
// formats keep the delimiters as they are. All 4 bytes are cleared, because the pop-up's entry is
// found by comparing all of them.
void IE_ExportDialog::ChangeFormat(uint8_t oldFormat, uint8_t newFormat)
{
    if (oldFormat == newFormat || newFormat > kIEFormatXML)
        return;
    settings_->format = newFormat;
    if (newFormat == kIEFormatText) {
        std::memset(settings_->fieldDelimiter, 0, 4);
        settings_->fieldDelimiter[0] = '\t';
    } else if (newFormat == kIEFormatFixed) {
        std::memset(settings_->fieldDelimiter, 0, 4);
    }
    // A file chosen for another format keeps its name; the writer follows the format.
    ShowDelimiters();
    ShowFormat();
    ShowAdvancedTabs();
    ShowTitle();
}

void IE_ExportDialog::BrowseFile()
{
    if (settings_->AskExportFile())
        ShowPath();
}

void IE_ExportDialog::AddSelectedField()
{
    const int16_t field = SelectedField();
    TableEntry* t = TableEntryOf(settings_->table);
    // The type is asked for last, as it needs a table and a field that exist.
    if (field == 0 || !t || ColumnlessType(FieldArrayType(t->fieldArray, field)))
        return;
    // After the selected column.
    if (area_)
        area_->AddField(settings_->table, field, {}, false);
    else
        settings_->AppendExportColumn(std::make_unique<IE_CritField>(
            std::make_unique<IE_Item>(IE_Item { settings_->table, field, {} }), settings_->Engine()));
    const int16_t count = FieldArrayCount(t->fieldArray);
    SetLong("l_Fields", field + 1 <= count ? field + 2 : 0);
}

// The old columns go before the loaded settings are read. The path is copied first, since it is
// cleared here, and is then given back through SetExportFile after the old file was released.
void IE_ExportDialog::TakeLoadedSettings(VStream& stream)
{
    settings_->DeleteExportColumns();
    settings_->ReadSettings(stream);
    const std::u16string path = settings_->filePath;
    settings_->ReleaseFile();
    settings_->filePath.clear();
    settings_->SetExportFile(path);
    settings_->loadedFromProject = 1;
}

void IE_ExportDialog::AddAllFields()
{
    // The present columns go first, so pressing the button twice does not list the fields twice.
    settings_->DeleteExportColumns();
    settings_->ExportColumnsFromTable();
}

void IE_ExportDialog::RemoveAllColumns()
{
    // The views go before the columns they point to are deleted.
    if (area_)
        area_->RemoveAll();
    settings_->DeleteExportColumns();
}
