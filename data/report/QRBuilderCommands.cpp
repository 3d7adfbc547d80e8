// The builder's numbered commands: translation, interception, the document commands,
// those of each view, the command states after each drawing and the context menus.
#include "data/report/QRBuilderView.h"

#include "app/DatabaseSettings.h"
#include "data/report/QRBuilderDialogs.h"
#include "data/report/QRDataRef.h"
#include "data/report/QRDocument.h"
#include "data/report/QROutput.h"
#include "data/report/QRResources.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "language/code/FormulaEditor.h"
#include "language/commands/CommandArguments.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Stride and field offset inside the block of method records. InterceptCommand reads the two-byte
// resource number of method 3 at (3 - 1) * 44 + 32 = byte 120.
constexpr int32_t kMethodRecordSize = 44;
constexpr int32_t kMethodResourceAt = 32;
// Numbers lent to the format items of a context menu while it is open: AddFormatMenu hands them
// out and RunContextMenu removes them again. Both ends are included, which leaves room for 1001
// formats.
constexpr int32_t kFormatFirstCommand = 3008;
constexpr int32_t kFormatLastCommand = 4008;
constexpr int16_t kMenuContext = 14906, kMenuSizes = 14907, kMenuStyles = 14908, kMenuJustification = 14909,
                  kMenuFormats = 14910;
constexpr int16_t kTextFormatsList = 156;
constexpr int16_t kNumberFormatsList = 74;

// The buffer holds a Pascal string, a length byte and up to 255 characters. It starts zeroed, so
// it reads as an empty string if nothing is written to it.
std::string ListItem(int16_t list, int16_t item)
{
    uint8_t p[256] = {};
    GetIndexedString(p, list, item);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
}

// The first empty string marks the end of the list, so an empty entry in the middle would cut off
// those after it. At most 999 entries are read.
std::vector<std::string> ListItems(int16_t list)
{
    std::vector<std::string> out;
    for (int16_t i = 1; i < 1000; ++i) {
        std::string s = ListItem(list, i);
        if (s.empty())
            break;
        out.push_back(std::move(s));
    }
    return out;
}

// The items of a program menu resource ('MENU', title first).
std::vector<std::string> MenuItems(int16_t id)
{
    std::vector<std::string> out;
    // A missing resource gives an empty vector, which lets the callers fall back to their own
    // texts.
    Handle h = TbResourceGet("MENU"_os, id);
    if (!h || !*h)
        return out;
    const int32_t size = TbHandleGetSize(h);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    // Menu resources: id, width, height, proc, filler, enable flags, then the title
    // and per item a Pascal string and four bytes, ended by an empty string.
    int32_t at = 14;
    // The 14 bytes are five two-byte fields and four bytes of enable flags. A resource that ends
    // there has no title and so no items.
    if (at >= size)
        return out;
    // Steps over the title, its length byte and its characters: a title of four letters moves the
    // offset from 14 to 19.
    at += 1 + p[at];
    while (at < size && p[at] != 0) {
        const uint8_t n = p[at];
        // An item whose text would run past the end of the handle ends the scan; the items read
        // before it are kept.
        if (at + 1 + n > size)
            break;
        out.emplace_back(reinterpret_cast<const char*>(p + at + 1), n);
        // One length byte, the text and the four attribute bytes: a three-letter item at 19 puts
        // the next one at 27.
        at += 1 + n + 4;
    }
    return out;
}

// The item index counts from zero, after the title. The fallback serves for a missing resource, a
// short menu and an empty text alike, so it must not be null.
std::string MenuItem(int16_t id, size_t item, const char* fallback)
{
    const std::vector<std::string> items = MenuItems(id);
    return item < items.size() && !items[item].empty() ? items[item] : std::string(fallback);
}

// The texts of the builder's own items, from the context menu resource in command order.
struct CommandTitle {
    int32_t command;
    const char* fallback;
};
// The position in this table is also the item's index in the kMenuContext menu, so rows can't be
// moved or inserted without changing the resource too. Command 2601 stands at index 3 and takes
// its text from the fourth item.
constexpr CommandTitle kTitles[] = {
    {2608, "Add Column..."}, {2600, "Insert Column..."}, {2603, "Edit Formula..."}, {2601, "Delete Column"},
    {2602, "Hide"}, {2604, "Repeated Values"}, {2605, "Automatic Width"}, {2607, "Hide Line"},
    {2610, "Break Spacing..."}, {1000, "Font"}, {1001, "Size"}, {1007, "Alignment"}, {1006, "Style"},
    {1002, "Color"}, {2609, "Borders..."}, {2606, "Format"}, {506, "Sum"}, {507, "Average"}, {508, "Min"},
    {509, "Max"}, {510, "Count"}, {513, "Std Dev"},
};

// A command missing from the table shows its number as text, so a menu line is not left blank.
std::string Title(int32_t command)
{
    for (size_t i = 0; i < std::size(kTitles); ++i)
        if (kTitles[i].command == command)
            return MenuItem(kMenuContext, i, kTitles[i].fallback);
    return std::to_string(command);
}

// The save dialog's path for a report, ".9qr" added; empty when cancelled.
std::string ChooseReportSavePath(const CQR_Document& d)
{
    FileDialogRequest request;
    request.kind = DialogKind::SaveFile;
    static const char kFilter[] = "Report documents\0*.9qr\0";
    // The filter contains null characters between its parts, so it is assigned with its full size;
    // assigning it as a plain C string would stop after "Report documents".
    request.filterText.assign(kFilter, sizeof kFilter);
    const std::string& current = d.FilePath();
    const size_t slash = current.rfind('/');
    // A report that already has a file proposes its own folder and name: "/a/b.9qr" gives "/a" and
    // "b.9qr". A path without a slash gives just the name.
    if (!current.empty()) {
        request.initialFolder = slash == std::string::npos ? std::string() : current.substr(0, slash);
        request.proposedName = slash == std::string::npos ? current : current.substr(slash + 1);
    }
    const FileDialogAnswer answer = HostRunFileDialog(request);
    if (!answer.confirmed || answer.paths.empty())
        return {};
    std::string path = answer.paths[0];
    // The size test must come first, since size() - 4 would wrap round for a shorter name. The
    // comparison is case sensitive.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".9qr") != 0)
        path += ".9qr";
    return path;
}

// Accepts names of 1 to 31 bytes. FindInterceptMethod relies on that upper limit when it stores
// the length in a single byte.
bool IsIdentifierName(const std::string& name)
{
    if (name.empty() || name.size() > 31)
        return false;
    // The character functions take values of unsigned char; a plain char above 0x7F could be
    // negative and is not allowed there.
    const unsigned char first = static_cast<unsigned char>(name[0]);
    if (std::isdigit(first) || first == ' ')
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Letters (and the high letters of the character set), digits, the
        // underscore and inner spaces: no operator, separator or parenthesis.
        if (std::isalnum(c) || c == '_' || c >= 0x80 || (c == ' ' && i + 1 < name.size()))
            continue;
        return false;
    }
    return true;
}

} // namespace

// ---- the area

void CQR_BuilderArea::SetCommandState(int32_t command, bool enabled) { fCommands[command].enabled = enabled; }

// Looks up with find so that asking about an unknown command doesn't create it, as the setters do
// through operator[]. An unknown command counts as disabled.
bool CQR_BuilderArea::IsCommandEnabled(int32_t command) const
{
    auto it = fCommands.find(command);
    return it != fCommands.end() && it->second.enabled;
}

// Number and text are kept in step, so a command set one way can be read the other way.
void CQR_BuilderArea::SetCommandLong(int32_t command, int32_t value)
{
    Command& c = fCommands[command];
    c.value = value;
    c.text = std::to_string(value);
}

// An unknown command reads as 0, the same as one that is switched off.
int32_t CQR_BuilderArea::GetCommandLong(int32_t command) const
{
    auto it = fCommands.find(command);
    return it == fCommands.end() ? 0 : it->second.value;
}

// The number is taken from the leading digits of the text: "12" gives 12, a font name gives 0.
void CQR_BuilderArea::SetCommandString(int32_t command, const std::string& value)
{
    Command& c = fCommands[command];
    c.text = value;
    c.value = std::atoi(value.c_str());
}

std::string CQR_BuilderArea::GetCommandString(int32_t command) const
{
    auto it = fCommands.find(command);
    return it == fCommands.end() ? std::string() : it->second.text;
}

// Presence is all that counts here: an entry made by SetCommandState alone is also found.
bool CQR_BuilderArea::HasCommand(int32_t command) const { return fCommands.count(command) != 0; }

// Both ends are removed as well, since upper_bound points past the last number. first must not be
// greater than last, or the two iterators would be in the wrong order.
void CQR_BuilderArea::RemoveCommands(int32_t first, int32_t last)
{
    fCommands.erase(fCommands.lower_bound(first), fCommands.upper_bound(last));
}

// The range test comes before the array access, so a number outside 1 to 7 reads as hidden and
// doesn't touch fParts.
bool CQR_BuilderArea::IsPartVisible(int32_t part) const { return part >= 1 && part <= 7 && fParts[part]; }

void CQR_BuilderArea::SetPartVisible(int32_t part, bool on)
{
    if (part >= 1 && part <= 7)
        fParts[part] = on;
}

void CQR_BuilderArea::ToolFrameClosed(int32_t frameId, CQR_BuilderView* view)
{
    // Indexed by the frame number less 14900: frame 14900 belongs to part 3, frame 14903 to part
    // 2. The part numbers are those RefreshPartCommands pairs with its commands.
    const int32_t parts[5] = {3, 4, 5, 2, 6};
    if (frameId < 14900 || frameId > 14904)
        return;
    SetPartVisible(parts[frameId - 14900], false);
    // Without a view the part is still recorded as hidden; just the command marks are not
    // refreshed.
    if (view)
        view->RefreshPartCommands();
}

// Finds the method by name and returns its index counted from one, or 0 if there is none. A
// nonzero result also promises that the method records exist and hold the whole record, which
// InterceptCommand depends on.
int32_t FindInterceptMethod(const std::string& name)
{
    if (!IsIdentifierName(name))
        return 0;
    Str255 pascal = {};
    pascal[0] = uint8_t(name.size());
    std::memcpy(pascal + 1, name.data(), name.size());
    // The indexes are built before the lookup by name that follows.
    BuildMethodIndexes();
    const int32_t index = FindMethodByName(pascal, true);
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords ? gInterpreterServices.MethodRecords(&count) : nullptr;
    // Checks the size up to the end of the record, index * 44 bytes, so that the field read later
    // lies inside the handle. The null test must stand before the size call.
    if (index < 1 || index > count || !records || TbHandleGetSize(records) < index * kMethodRecordSize)
        return 0;
    return index;
}

// Offers a command to the developer's method. True means the command has been dealt with and the
// view must not carry it out; false, also on a missing method or failed allocation, lets the view
// go on.
bool CQR_BuilderArea::InterceptCommand(int32_t command)
{
    // The area's own method name goes before the package's; with neither, nothing is intercepted.
    std::string name = methodName.empty() ? PackageMethodName() : methodName;
    if (name.empty())
        return false;
    // The name "_" runs no method. The command is left in the state of the current process as a
    // pending action, and the view treats it as handled.
    if (name == "_") {
        LanguageProcessState& lp = CurrentLanguageProcess();
        lp.pendingCommand = command;
        lp.pendingAction = kPendingBuilderCommand;
        return true;
    }
    const int32_t index = FindInterceptMethod(name);
    if (index == 0)
        return false;
    int32_t count = 0;
    // MethodRecords is called here without a test because a nonzero index means
    // FindInterceptMethod has just called it with success.
    Handle records = gInterpreterServices.MethodRecords(&count);
    int16_t resource = 0;
    std::memcpy(&resource, *records + (index - 1) * kMethodRecordSize + kMethodResourceAt, 2);
    MethodCode code;
    if (!gInterpreterServices.MethodCodeOf || !gInterpreterServices.MethodCodeOf(resource, &code))
        return false;
    Handle params = NewParameterValues(2);
    if (!params)
        return false;
    // The method receives the area's reference as its first parameter and the command number as
    // its second.
    const int32_t values[2] = {Reference(), command};
    for (int16_t i = 0; i < 2; ++i) {
        LanguageValueRecord v = MakeLong(values[i]);
        LanguageValueRecord* slot = ParameterRecord(params, int16_t(i + 1));
        // The slot is cleared first because the memcpy overwrites its bytes without running any
        // assignment on the old value.
        ClearValue(*slot);
        std::memcpy(static_cast<void*>(slot), &v, sizeof v);
    }
    // Nothing the method returns is looked at: once it has run, the command counts as handled. The
    // parameters stay allocated until the call is over.
    RunMethodWithParams(&code, code.count, 2, params, int16_t(index));
    DisposeParameterValues(params);
    return true;
}

// The text goes to the editor in a handle and comes back from it. The caller's string changes just
// on acceptance, so a cancelled edit leaves it as it was.
bool CQR_BuilderArea::EditFormula(int16_t table, std::string& text, bool)
{
    Handle h = TbHandleNew(int32_t(text.size()));
    if (!h)
        return false;
    if (!text.empty())
        std::memcpy(*h, text.data(), text.size());
    const bool accepted = EditFormulaText(table, h);
    // Size and address are read again after the editor, which may have resized the block and so
    // moved it.
    if (accepted)
        text.assign(*h, size_t(TbHandleGetSize(h)));
    TbHandleDispose(h);
    return accepted;
}

// Adds a column before the given position, counted from zero, and selects it. False means that no
// column was added.
bool CQR_BuilderArea::InsertColumn(CQR_BuilderView& view, int32_t position, const std::string& formula)
{
    CQR_Document* d = Document();
    if (!d)
        return false;
    auto reference = CQR_Data_Formula_Ref::FromText(formula, d->NextFormulaNumber());
    // A formula that yields no reference ends here, before the document is touched.
    if (!reference)
        return false;
    const int32_t before = d->ColumnCount();
    d->AddColumn(position, std::move(reference));
    // AddColumn's success is judged by the count: if it has not changed, no column was added and
    // the selection must stay.
    if (d->ColumnCount() == before)
        return false;
    if (auto* list = dynamic_cast<CQR_BuilderListView*>(&view)) {
        list->Refresh();
        // The grid's columns are one higher than the document's, as grid column 0 is not a report
        // column. Position 2 selects grid column 3, and a position past the end selects the last
        // column.
        const int32_t n = std::clamp(position, 0, d->ColumnCount() - 1);
        list->SelectRange(n + 1, 0, n + 1, 0);
    }
    return true;
}

// UpdateBaseCommands uses this answer as the state of command 2503, which is therefore disabled
// when it is false.
bool CQR_BuilderArea::GridbookPresent() const { return false; }

// The leading :: reaches the global function; without it the method would call itself.
void CQR_BuilderArea::SetOK(bool ok) { ::SetOK(ok); }

// RunContextMenu reads the result as a line number counted from one and takes anything lower as no
// choice.
int32_t CQR_BuilderArea::PopUpMenu(CQR_BuilderView& view, const std::vector<std::string>& items, const VPoint& at)
{
    return view.PopUpTextMenu(items, at, 0);
}

// ---- translation and the shared commands

namespace {

// The commands that go to the interception before a view performs them.
bool IsBuilderCommand(int32_t code)
{
    // Codes outside this list are swallowed by HandleCommand. 1001 is absent because it has been
    // turned into a code from 2300 to 2399 by then.
    return (code >= 500 && code <= 513) || code == 1000 || code == 1002 || code == 1003 || code == 1004
        || code == 1005 || (code >= 2000 && code <= 2008) || (code >= 2300 && code <= 2399)
        || (code >= 2500 && code <= 2504) || (code >= 2600 && code <= 2611) || code == 3002 || code == 3003
        || code == 3006;
}

} // namespace

// The common entry for menus, tools and ChooseCommand. A code is translated first, then offered to
// the interception, and performed by the view's DoCommand if nobody took it; the order decides
// which number the developer's method sees.
bool CQR_BuilderView::HandleCommand(VFrame* sender, int32_t code, intptr_t data)
{
    // Negative codes are notifications between frames, not commands, and go on to the parent.
    if (code < 0)
        return NotifyParent(sender, code, data);
    if (!fArea->Document())
        return true;  // an area without a document yet does nothing
    // A change in the cell editor is noted as pending command 3001, whose branch below commits the
    // text. Nothing is committed here.
    if (code == kQRCellEditorChanged) {
        fPendingCommand = 3001;
        return true;
    }
    if (code == 3001) {
        if (auto* list = dynamic_cast<CQR_BuilderListView*>(this))
            list->CommitEditor();
        else if (auto* cross = dynamic_cast<CQR_BuilderXView*>(this))
            cross->CommitEditor();
        return true;
    }
    // A size is turned into its own command: "12" becomes 2312 and anything from 100 up becomes
    // 2399. Text without a number becomes 2300, which DoFontCommand leaves without effect.
    if (code == 1001) {
        const int32_t n = std::atoi(fArea->GetCommandString(1001).c_str());
        code = n < 100 ? 2300 + std::max(n, 0) : 2399;
    }
    // The list's case 2607 reads its value from 2602, so a value set on 2607 has to be copied
    // there first.
    if (code == 2607)
        fArea->SetCommandLong(2602, fArea->GetCommandLong(2607));
    else if (code == 2602 && fSelection.firstColumn == 0)
        code = 2607;  // whole lines: the lines are hidden, by the value of 2602
    if (!IsBuilderCommand(code))
        return true;
    // Comes after the translation, so the method is given 2312 and not 1001, or 2607 when whole
    // lines are selected.
    if (fArea->InterceptCommand(code))
        return true;
    // 1004 can be intercepted but has no action of its own in the views.
    if (code == 1004)
        return true;
    DoCommand(code);
    return true;
}

// Goes the same way as a menu choice, so a command chosen from code is intercepted too.
bool CQR_BuilderView::ChooseCommand(int32_t command) { return HandleCommand(this, command, 0); }

// The plain view knows just the document commands; the list and cross-table views put their own in
// front and fall back to the same method.
bool CQR_BuilderView::DoCommand(int32_t command) { return DoDocumentCommand(command); }

// Commands that act on the report as a whole, the same for both views. False means the number is
// not one of them.
bool CQR_BuilderView::DoDocumentCommand(int32_t command)
{
    CQR_Document& d = Document();
    // The document takes over the new output. The commands are refreshed because the marks of 2500
    // to 2504 and several enabled states follow from the output's kind.
    auto replaceOutput = [&](std::unique_ptr<CQR_Output> output) {
        d.SetOutput(std::move(output));
        UpdateCommands();
    };
    switch (command) {
    case 2000:
        // The cell edit is closed while its column still exists, and the selection is cleared
        // afterwards because its column numbers refer to the old report.
        EndCellEdit();
        d.Reset();
        d.ForgetFile();
        fSelection.Clear();
        Redraw();
        return true;
    case 2001:
        EndCellEdit();
        d.Open(std::string());
        fSelection.Clear();
        Redraw();
        return true;
    case 2002:
        // A report without a path is saved as with command 2003, by asking for one; cancelling
        // leaves it unsaved.
        if (d.FilePath().empty()) {
            const std::string path = ChooseReportSavePath(d);
            if (!path.empty())
                d.Save(path);
        } else {
            d.Save();
        }
        return true;
    case 2003: {
        const std::string path = ChooseReportSavePath(d);
        if (!path.empty())
            d.Save(path);
        return true;
    }
    case 2004: d.Revert(); return true;
    case 2005: {
        CQR_DialHeadersFooters dialog(&d);
        dialog.DoModal();
        replaceOutput(std::make_unique<CQR_Printer_Output>(&d, false, true));
        return true;
    }
    case 2006:
        // The report is marked as changed just when the page setup reports success.
        if (d.Output() && d.Output()->SetUpPage())
            d.MarkChanged();
        return true;
    case 2007:
        EndCellEdit();
        if (d.CanRun()) {
            // The preview runs with the print settings question turned off. The old setting is put
            // back afterwards, so a later run by command 2008 asks as before.
            const uint8_t ask = d.askPrintSettings;
            d.askPrintSettings = 0;
            d.RunPreview();
            d.askPrintSettings = ask;
        }
        return true;
    case 2008:
        if (d.CanRun())
            d.Run();
        return true;
    case 2500: replaceOutput(std::make_unique<CQR_Printer_Output>(&d, false, true)); return true;
    case 2501: replaceOutput(std::make_unique<CQR_FileOutput>(&d, std::string())); return true;
    case 2502: replaceOutput(std::make_unique<CQR_Graph_Output>(&d)); return true;
    case 2503: replaceOutput(std::make_unique<CQR_GridbookOutput>(&d)); return true;
    case 2504: replaceOutput(std::make_unique<CQR_HTML_Output>(&d, std::string())); return true;
    default: return false;
    }
}

// Turns a command into one change for ApplyFontChange: name, size, style bits to set, style bits
// to clear, justification and three colours. An empty name, 0 for the size and bits, -1000, -1, -2
// and -2 stand for "leave as it is". Returns true for a font command even if nothing changed;
// false lets the caller try its other commands.
bool CQR_BuilderView::DoFontCommand(int32_t command)
{
    const int32_t value = fArea->GetCommandLong(command);
    bool changed = false;
    switch (command) {
    case 500:
    case 501:
    case 502: {
        // 500, 501 and 502 become the bits 1, 2 and 4. A nonzero command value sets the bit, zero
        // clears it.
        const uint8_t bit = uint8_t(1 << (command - 500));
        changed = ApplyFontChange({}, 0, value ? bit : 0, value ? 0 : bit, -1000, -1, -2, -2);
        break;
    }
    case 503: changed = ApplyFontChange({}, 0, 0, 0, 10, -1, -2, -2); break;
    case 504: changed = ApplyFontChange({}, 0, 0, 0, 11, -1, -2, -2); break;
    case 505: changed = ApplyFontChange({}, 0, 0, 0, 9, -1, -2, -2); break;
    // Clears all eight style bits at once, which gives the plain style.
    case 511: changed = ApplyFontChange({}, 0, 0, 0xFF, -1000, -1, -2, -2); break;
    // Justification 0 is a real value here, which is why "no change" has to be -1000.
    case 512: changed = ApplyFontChange({}, 0, 0, 0, 0, -1, -2, -2); break;
    case 1000: changed = ApplyFontChange(fArea->GetCommandString(1000), 0, 0, 0, -1000, -1, -2, -2); break;
    case 1002: changed = ApplyFontChange({}, 0, 0, 0, -1000, value, -2, -2); break;
    case 1003: changed = ApplyFontChange({}, 0, 0, 0, -1000, -1, value, -2); break;
    case 1005: changed = ApplyFontChange({}, 0, 0, 0, -1000, -1, -2, value); break;
    default:
        if (command >= 2300 && command <= 2399) {
            // The size is the distance from 2300, so 2312 sets 12. 2300 itself would mean size 0
            // and is skipped.
            changed = command > 2300 && ApplyFontChange({}, command - 2300, 0, 0, -1000, -1, -2, -2);
            break;
        }
        return false;
    }
    if (changed)
        Redraw();
    return true;
}

// ---- the list builder's commands

bool CQR_BuilderListView::DoCommand(int32_t command)
{
    CQR_Document& d = Document();
    if (DoFontCommand(command))
        return true;
    const int32_t value = fArea->GetCommandLong(command);
    QRSelection& s = fSelection;
    // Grid column 0 selects whole lines and is not a report column, so the loop starts at 1 at the
    // earliest.
    const int32_t firstColumn = std::max(s.firstColumn, 1);
    // Calls f with the document's column number, one less than the grid's, for the selected
    // columns that exist. A selection ending before column 1 calls nothing.
    auto selectedColumns = [&](auto&& f) {
        for (int32_t k = firstColumn; k <= s.lastColumn && s.lastColumn >= 1; ++k)
            if (CQR_Column* c = d.Column(k - 1))
                f(k - 1, *c);
    };
    switch (command) {
    case 506:
    case 507:
    case 508:
    case 509:
    case 510:
    case 513: {
        // 506 to 510 become the bits 1, 2, 4, 8 and 16. 513 is given 32 by hand because 511 and
        // 512 are font commands in between.
        const uint8_t bit = uint8_t(command == 513 ? 32 : 1 << (command - 506));
        fGrid.ApplySubtotalBits(d, value ? bit : 0, value ? 0 : bit);
        Redraw();
        return true;
    }
    case 2600:
    case 2608: {
        std::string text;
        const bool accepted = fArea->EditFormula(d.Table(), text, FormulaEditorFlag());
        if (accepted && !text.empty()) {
            // 2608 appends at the end, 2600 inserts before the selection: grid column 3 gives
            // position 2. Without a selected column it inserts at the front.
            const int32_t position = command == 2608 ? d.ColumnCount() : std::max(s.firstColumn - 1, 0);
            fArea->InsertColumn(*this, position, text);
        }
        // OK reports whether the editor was accepted, not whether a column came of it.
        fArea->SetOK(accepted);
        Redraw();
        return true;
    }
    case 2601:
        fGrid.DeleteSelectedColumns(d);
        // The selected numbers no longer fit after the deletion, so the selection is emptied and
        // the grid laid out anew before the selection is applied to it.
        s.Clear();
        Layout();
        fGrid.ApplySelection(s);
        Redraw();
        return true;
    case 2602:
        // Stored in the columns themselves: no change count, no dirty flag.
        selectedColumns([&](int32_t, CQR_Column& c) { c.hidden = value ? 1 : 0; });
        Redraw();
        return true;
    case 2607: {
        // Read from 2602 for both ways into this case: HandleCommand either copied the value of
        // 2607 there or came from 2602 itself.
        const bool hide = fArea->GetCommandLong(2602) != 0;
        const int32_t rows = fGrid.RowCount();
        for (int32_t r = std::max(s.firstRow, 1); r <= s.lastRow && r < rows; ++r) {
            // The row is translated to a line: -1 is the title, -2 the detail, others are looked
            // up as break lines. A line that has no break line in a column is passed over.
            const int32_t line = BuilderRowLine(d, r);
            // The hidden flag is stored per column, so hiding a line means setting it in all of
            // them. ContextMenuItems relies on this when it reads the flag from column 0 alone.
            for (int32_t n = 0; n < d.ColumnCount(); ++n) {
                CQR_Column& c = *d.Column(n);
                if (line == -1)
                    c.titleHidden = hide;
                else if (line == -2)
                    c.detailHidden = hide;
                else if (CQR_BreakLine* b = c.Line(line))
                    b->hidden = hide;
            }
        }
        Redraw();
        return true;
    }
    case 2603:
        EditColumnFormula(s.firstColumn - 1);
        return true;
    case 2604:
        selectedColumns([&](int32_t, CQR_Column& c) { c.repeatValues = value ? 1 : 0; });
        Redraw();
        return true;
    case 2605:
    case 3006: {
        // The two commands are opposites: a nonzero 2605 means automatic width, a nonzero 3006
        // means a fixed one.
        const bool automatic = command == 2605 ? value != 0 : value == 0;
        selectedColumns([&](int32_t n, CQR_Column& c) {
            // A width of -1 stands for automatic. A fixed width takes over the current effective
            // one, made positive and at least 1: -80 becomes 80 and 0 becomes 1.
            d.SetColumnWidth(n, automatic ? int16_t(-1) : int16_t(std::max(std::abs(int32_t(c.effectiveWidth)), 1)));
        });
        Redraw();
        return true;
    }
    case 2606: {
        const std::string format = fArea->GetCommandString(2606);
        selectedColumns([&](int32_t n, CQR_Column&) { d.SetColumnFormat(n, format); });
        Redraw();
        return true;
    }
    case 2609: EditBorders(); return true;
    case 2610: {
        const int32_t line = s.firstRow - 2;
        CQR_Column* c = d.Column(0);
        // The dialog starts from the spacing found in column 0, or 0 if the line is missing; the
        // new spacing is set for the line without naming a column.
        CQR_BreakLine* b = c ? c->Line(line) : nullptr;
        CQRBreakSpacingDialog dialog(b ? b->spacing : 0);
        const bool accepted = dialog.DoModal() == 1;
        if (accepted)
            d.SetLineSpacing(line, dialog.ResultSpacing());
        fArea->SetOK(accepted);
        Redraw();
        return true;
    }
    case 2611: fArea->SetOK(fArea->RunAutoFormat() != 0); return true;
    case 3002:
    case 3003: {
        const int32_t k = s.firstColumn;
        const bool right = command == 3003;
        // Moves a single column, not the first one to the left nor the last one to the right. The
        // grid's count includes column 0, so with a count of 4 column 3 is the last and can't go
        // right.
        if (k < 1 || s.lastColumn != k || (!right && k == 1) || (right && k >= fGrid.ColumnCount() - 1))
            return true;
        d.MoveColumn(k - 1, right);
        Layout();
        // The selection follows the moved column, so repeating the command moves the same column
        // again.
        const int32_t moved = right ? k + 1 : k - 1;
        s = QRSelection{moved, moved, 0, 0};
        fGrid.ApplySelection(s);
        Redraw();
        return true;
    }
    default: return DoDocumentCommand(command);
    }
}

// ---- the cross-table builder's commands

bool CQR_BuilderXView::DoCommand(int32_t command)
{
    CQR_Document& d = Document();
    if (DoFontCommand(command))
        return true;
    const int32_t value = fArea->GetCommandLong(command);
    switch (command) {
    case 506:
    case 507:
    case 508:
    case 509:
    case 510:
    case 513: {
        const uint8_t bit = uint8_t(command == 513 ? 32 : 1 << (command - 506));
        const struct {
            int cell, column, line;
        } cells[] = {{4, 1, 2}, {5, 2, 2}, {7, 1, 3}};
        for (const auto& c : cells) {
            if (!fCells[c.cell]->selected)
                continue;
            CQR_Column* column = d.Column(c.column);
            CQR_BreakLine* b = column ? column->Line(c.line) : nullptr;
            // Changes one bit and keeps the others: subtotals of 5 with bit 1 cleared become 4.
            if (b)
                d.SetLineSubtotals(c.column, c.line, uint8_t(value ? b->subtotals | bit : b->subtotals & ~bit));
        }
        Redraw();
        return true;
    }
    case 2603:
        // Cells 1, 3 and 4 stand for the formulas of columns 0, 1 and 2. If several are selected,
        // the first in this order is edited.
        EditColumnFormula(fCells[1]->selected ? 0 : fCells[3]->selected ? 1 : fCells[4]->selected ? 2 : -1);
        return true;
    case 2605:
    case 3006: {
        const bool automatic = command == 2605 ? value != 0 : value == 0;
        bool done[3] = {};
        for (int n = 0; n <= 6; ++n) {
            // Cells one above the other share a column, such as 1 and 4, so done keeps a width
            // from being set twice.
            if (!fCells[n]->selected || done[n % 3])
                continue;
            done[n % 3] = true;
            CQR_Column* c = d.Column(n % 3);
            if (c)
                d.SetColumnWidth(n % 3, automatic ? int16_t(-1) : int16_t(std::max(std::abs(int32_t(c->effectiveWidth)), 1)));
        }
        Redraw();
        return true;
    }
    case 2606: {
        const std::string format = fArea->GetCommandString(2606);
        // Formats are assigned differently from widths: cell 1 belongs to column 0, cell 3 to
        // column 1 and the remaining ones to column 2, whatever their place in the row.
        for (int n = 1; n < 9; ++n)
            if (fCells[n]->selected)
                d.SetColumnFormat(n == 1 ? 0 : n == 3 ? 1 : 2, format);
        Redraw();
        return true;
    }
    case 2609: EditBorders(); return true;
    case 2611: fArea->SetOK(fArea->RunAutoFormat() != 0); return true;
    // These list commands are accepted without effect, so they don't fall through to
    // DoDocumentCommand. UpdateCommands disables most of them for this view.
    case 2600:
    case 2601:
    case 2602:
    case 2604:
    case 2607:
    case 2608:
    case 3002:
    case 3003: return true;
    default: return DoDocumentCommand(command);
    }
}

// ---- formulas and borders

void CQR_BuilderView::EditColumnFormula(int32_t n)
{
    // n counts the document's columns from zero. If there is no such column, the method returns
    // without a dialog and leaves OK alone.
    CQR_Document& d = Document();
    CQR_Column* c = d.Column(n);
    if (!c)
        return;
    // The editor opens on the column's present formula, or on an empty text if it has no reference
    // yet.
    std::string text;
    if (c->Reference())
        c->Reference()->GetName(text, d.Table(), false);
    const bool accepted = fArea->EditFormula(d.Table(), text, FormulaEditorFlag());
    if (accepted)
        d.SetColumnReference(n, text);
    fArea->SetOK(accepted);
    Redraw();
}

void CQR_BuilderListView::EditBorders()
{
    CQR_Document& d = Document();
    // A copy, so that raising the bounds to 1 below doesn't alter the selection on screen.
    QRSelection s = fSelection;
    if (!s.Exists())
        return;
    s.firstColumn = std::max(s.firstColumn, 1);
    s.firstRow = std::max(s.firstRow, 1);
    auto outputLine = [&](int32_t r) {
        const int32_t line = BuilderRowLine(d, r);
        return line == -1 ? 0 : line == -2 ? 1 : line == -3 ? d.LineCount() + 1 : line + 1;
    };
    // The first border found is copied and the others merged into it, so the dialog opens on the
    // whole selection. If no cell has a border, there is no dialog.
    CQR_CellBorder merged;
    bool first = true;
    for (int32_t k = s.firstColumn; k <= s.lastColumn; ++k)
        for (int32_t r = s.firstRow; r <= s.lastRow; ++r)
            if (const CQR_CellBorder* b = d.GetBorder(k - 1, outputLine(r))) {
                if (first)
                    merged = *b;
                else
                    merged.Merge(*b);
                first = false;
            }
    if (first)
        return;
    CQRCellBorderDialog dialog(this, merged);
    const bool accepted = dialog.DoModal() == 1;
    if (accepted)
        for (int32_t k = s.firstColumn; k <= s.lastColumn; ++k)
            for (int32_t r = s.firstRow; r <= s.lastRow; ++r)
                if (const CQR_CellBorder* b = d.GetBorder(k - 1, outputLine(r))) {
                    // The dialog's result is applied to a copy of each cell's own border, not
                    // written over all cells as one merged border.
                    CQR_CellBorder border = *b;
                    border.Apply(dialog.ResultBorder());
                    d.SetColumnBorder(k - 1, outputLine(r), border);
                }
    fArea->SetOK(accepted);
    Redraw();
}

void CQR_BuilderXView::EditBorders()
{
    CQR_Document& d = Document();
    // The limits start the wrong way round, so the first selected cell sets all four. maxC staying
    // at -1 shows that nothing is selected.
    int32_t minC = 3, maxC = -1, minR = 3, maxR = -1;
    for (int n = 1; n < 9; ++n)
        if (fCells[n]->selected) {
            // Cell 5 is column 2 and row 1. The limits span a rectangle: with cells 4 and 8
            // selected, 5 and 7 lie inside it and get the border as well.
            minC = std::min(minC, n % 3);
            maxC = std::max(maxC, n % 3);
            minR = std::min(minR, n / 3);
            maxR = std::max(maxR, n / 3);
        }
    if (maxC < 0)
        return;
    CQR_CellBorder merged;
    bool first = true;
    for (int32_t k = minC; k <= maxC; ++k)
        for (int32_t r = minR; r <= maxR; ++r)
            if (const CQR_CellBorder* b = d.GetBorder(k, r + 1)) {
                if (first)
                    merged = *b;
                else
                    merged.Merge(*b);
                first = false;
            }
    if (first)
        return;
    CQRCellBorderDialog dialog(this, merged);
    const bool accepted = dialog.DoModal() == 1;
    if (accepted)
        for (int32_t k = minC; k <= maxC; ++k)
            for (int32_t r = minR; r <= maxR; ++r)
                if (const CQR_CellBorder* b = d.GetBorder(k, r + 1)) {
                    CQR_CellBorder border = *b;
                    border.Apply(dialog.ResultBorder());
                    d.SetColumnBorder(k, r + 1, border);
                }
    fArea->SetOK(accepted);
    Redraw();
}

// ---- command states

void CQR_BuilderView::UpdateBaseCommands()
{
    CQR_BuilderArea& a = *fArea;
    CQR_Document& d = Document();
    CQR_Output* output = d.Output();
    a.SetCommandState(2503, a.GridbookPresent());
    a.SetCommandState(2002, d.IsDirty());
    // Reverting needs both changes to drop and a file to go back to.
    a.SetCommandState(2004, d.IsDirty() && !d.FilePath().empty());
    // The kind of an output is also the number of its command, so comparing them marks one of 2500
    // to 2504. Without an output the kind is 0 and none is marked.
    const int32_t kind = output ? output->Kind() : 0;
    for (int32_t c = 2500; c <= 2504; ++c)
        a.SetCommandLong(c, c == kind ? 1 : 0);
    a.SetCommandState(2006, output && output->CanSetUpPage());
    a.SetCommandState(2005, output && output->HasHeadersFooters());
    const bool canRun = d.CanRun();
    a.SetCommandState(2008, canRun);
    // The preview is offered just for a printer output, while 2008 runs with any kind.
    a.SetCommandState(2007, canRun && kind == kQROutputPrinter);
}

void CQR_BuilderView::RefreshPartCommands()
{
    // Each pair is a command and the part whose visibility it shows as its mark.
    const int32_t parts[5][2] = {{2050, 3}, {2051, 4}, {2052, 5}, {2053, 2}, {2054, 6}};
    for (const auto& p : parts)
        fArea->SetCommandLong(p[0], fArea->IsPartVisible(p[1]) ? 1 : 0);
}

void CQR_BuilderView::UpdateFontCommands(bool selection)
{
    CQR_BuilderArea& a = *fArea;
    // Clears old size marks first. HasCommand keeps the loop from creating a hundred entries that
    // nobody has asked for.
    for (int32_t c = 2300; c <= 2399; ++c)
        if (a.HasCommand(c))
            a.SetCommandLong(c, 0);
    CQR_FontInfo f;
    // Without a selection or a combined font, the method stops after clearing the sizes and the
    // other font commands keep their last values.
    if (!selection || !CombineFonts(f))
        return;
    a.SetCommandString(1000, f.name);
    // A combined size below 1 shows as empty text. Sizes above 99 still appear as text but have no
    // command of their own to mark.
    a.SetCommandString(1001, f.size >= 1 ? std::to_string(f.size) : std::string());
    if (f.size >= 1 && f.size <= 99)
        a.SetCommandLong(2300 + f.size, 1);
    a.SetCommandLong(511, f.style == 0 ? 1 : 0);
    a.SetCommandLong(500, f.style & 1 ? 1 : 0);
    a.SetCommandLong(501, f.style & 2 ? 1 : 0);
    a.SetCommandLong(502, f.style & 4 ? 1 : 0);
    a.SetCommandLong(1002, f.textColor);
    a.SetCommandLong(503, f.justification == 10 ? 1 : 0);
    a.SetCommandLong(504, f.justification == 11 ? 1 : 0);
    a.SetCommandLong(505, f.justification == 9 ? 1 : 0);
    a.SetCommandLong(512, f.justification == 0 ? 1 : 0);
    a.SetCommandLong(1003, f.backColor);
    // Any negative value is stored as the same fixed number, so 1005 doesn't tell one negative
    // value from another.
    a.SetCommandLong(1005, f.thirdColor < 0 ? int32_t(0xFF000001) : f.thirdColor);
}

void CQR_BuilderView::UpdateCommands()
{
    if (fArea->Document())
        UpdateBaseCommands();
}

void CQR_BuilderXView::UpdateCommands()
{
    if (!fArea->Document())
        return;
    Relayout();
    UpdateBaseCommands();
    RefreshPartCommands();
    CQR_BuilderArea& a = *fArea;
    // Commands with no effect in the cross-table, switched off here so they are not offered.
    for (int32_t c : {2610, 2600, 2601, 2602, 2604, 3002, 3003})
        a.SetCommandState(c, false);
    a.SetCommandLong(2602, 0);
    a.SetCommandLong(2604, 0);
    a.SetCommandState(2611, true);
    for (int32_t c = 100; c <= 103; ++c)
        a.SetCommandState(c, true);
    // The highest selected cell, counted from 1. It decides below which column's width mark is
    // shown and whether a formula can be edited; cell 0 doesn't count.
    int32_t last = -1;
    for (int n = 1; n < 9; ++n)
        if (fCells[n]->selected)
            last = n;
    const bool any = last > 0;
    for (int32_t c : {1000, 1001, 1002, 1003, 1005, 500, 501, 502, 503, 504, 505, 511, 512, 2609})
        a.SetCommandState(c, any);
    UpdateFontCommands(any);
    // Starts with all bits set and is narrowed by each selected subtotal cell, so a mark shows
    // what all of them share: 3 and 1 leave 1, which marks 506 alone. A missing break line counts
    // as 0.
    uint8_t bits = 0xFF;
    bool subtotalCell = false;
    const struct {
        int cell, column, line;
    } cells[] = {{4, 1, 2}, {5, 2, 2}, {7, 1, 3}};
    for (const auto& c : cells) {
        if (!fCells[c.cell]->selected)
            continue;
        subtotalCell = true;
        CQR_Column* column = Document().Column(c.column);
        CQR_BreakLine* b = column ? column->Line(c.line) : nullptr;
        bits &= b ? b->subtotals : 0;
    }
    // The order is that of the bits: entry i shows bit i, so 513 must come last, at bit 5.
    const int32_t subtotalCommands[6] = {506, 507, 508, 509, 510, 513};
    for (int i = 0; i < 6; ++i) {
        a.SetCommandState(subtotalCommands[i], subtotalCell);
        if (subtotalCell)
            a.SetCommandLong(subtotalCommands[i], (bits >> i) & 1);
    }
    a.SetCommandState(2605, any);
    if (any)
        if (CQR_Column* c = Document().Column(last % 3))
            a.SetCommandLong(2605, c->automaticWidth ? 1 : 0);
    // These are the cells that DoCommand can map to a formula for 2603.
    a.SetCommandState(2603, last == 1 || last == 3 || last == 4);
}

// ---- context menus

std::vector<CQR_MenuItem> CQR_BuilderView::AddFormatMenu(uint8_t type)
{
    // Builds the formats that suit a value type. The visible text and the value that goes into the
    // column are separate, because some lists store a code in place of the text.
    std::vector<CQR_MenuItem> items;
    // Named styles carry a leading "|" in both text and value, which sets them apart from the
    // plain formats.
    auto named = [&] {
        for (const StyleEntry& e : ReadStyleEntries(false))
            items.push_back({0, "|" + e.name, false, 0, "|" + e.name, {}});
    };
    auto texts = [&](int16_t list) {
        for (const std::string& s : ListItems(list))
            items.push_back({0, s, false, 0, s, {}});
    };
    // Here the value is a single character holding the place in the list, counted from one: the
    // third entry is stored as the character with code 3.
    auto coded = [&](int16_t list) {
        int code = 1;
        for (const std::string& s : ListItems(list))
            items.push_back({0, s, false, 0, std::string(1, char(code++)), {}});
    };
    switch (type) {
    case 0: case 2: case 18: case 21: case 24: named(); texts(kTextFormatsList); break;
    case 1: case 8: case 9: case 14: case 15: case 16: case 25: case 26: case 27: case 28: case 29:
        named();
        texts(kNumberFormatsList);
        break;
    case 3: case 10: case 19: coded(kQRPictureFormatsList); break;
    case 4: case 17: coded(kQRDateFormatsList); break;
    case 11: coded(kQRTimeFormatsList); break;
    // A type without formats gives an empty list, without named styles, and the callers then leave
    // out the whole item. Type 5, which they pass for a column without a reference, ends here.
    default: return {};
    }
    int32_t command = kFormatFirstCommand;
    // Items beyond the last number get command 0, which HandleCommand swallows.
    for (CQR_MenuItem& item : items)
        item.command = command <= kFormatLastCommand ? command++ : 0;
    return items;
}

void CQR_BuilderView::AddFontPart(std::vector<CQR_MenuItem>& items)
{
    // An item without contents becomes a separating line.
    items.push_back({});
    CQR_MenuItem fonts{1000, Title(1000) + ": " + fArea->GetCommandString(1000), false, 0, {}, {}};
    // The font's name is the value as well as the text. Being checkable, the item has its value
    // stored by RunContextMenu before the command runs.
    for (const TbFontEntry& e : TbFontTable())
        fonts.submenu.push_back({1000, e.name, true, e.name == fArea->GetCommandString(1000) ? 1 : 0, e.name, {}});
    items.push_back(std::move(fonts));
    CQR_MenuItem sizes{1001, Title(1001), false, 0, {}, {}};
    for (const std::string& s : MenuItems(kMenuSizes))
        sizes.submenu.push_back({1001, s, true, s == fArea->GetCommandString(1001) ? 1 : 0, s, {}});
    items.push_back(std::move(sizes));
    CQR_MenuItem justification{1007, Title(1007), false, 0, {}, {}};
    // The order must be that of the kMenuJustification items, whose texts are matched by position.
    // Where the menu is too short, the command number appears.
    const int32_t justify[4] = {512, 503, 504, 505};
    const std::vector<std::string> justifyTexts = MenuItems(kMenuJustification);
    for (int i = 0; i < 4; ++i)
        justification.submenu.push_back({justify[i], size_t(i) < justifyTexts.size() ? justifyTexts[size_t(i)]
                                                                                   : std::to_string(justify[i]),
            true, fArea->GetCommandLong(justify[i]), {}, {}});
    items.push_back(std::move(justification));
    CQR_MenuItem styles{1006, Title(1006), false, 0, {}, {}};
    const int32_t style[4] = {511, 500, 501, 502};
    const std::vector<std::string> styleTexts = MenuItems(kMenuStyles);
    for (int i = 0; i < 4; ++i)
        styles.submenu.push_back({style[i], size_t(i) < styleTexts.size() ? styleTexts[size_t(i)]
                                                                        : std::to_string(style[i]),
            true, fArea->GetCommandLong(style[i]), {}, {}});
    items.push_back(std::move(styles));
    CQR_MenuItem colors{1002, Title(1002), false, 0, {}, {}};
    // The order must match the names in the colour list. The value travels as decimal text:
    // 0xFF0000 is sent as "16711680", which SetCommandString turns back into the number
    // DoFontCommand reads.
    const uint32_t palette[8] = {0x000000, 0xFF0000, 0x008000, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    const std::vector<std::string> colorNames = ListItems(kQRBorderColorsList);
    for (int i = 0; i < 8; ++i)
        colors.submenu.push_back({1002, size_t(i) < colorNames.size() ? colorNames[size_t(i)] : std::to_string(i),
            true, fArea->GetCommandLong(1002) == int32_t(palette[i]) ? 1 : 0, std::to_string(palette[i]), {}});
    items.push_back(std::move(colors));
    items.push_back({2609, Title(2609), false, 0, {}, {}});
}

namespace {

// The mark is the value the command has at this moment, so the states must be up to date before
// the menu is built.
CQR_MenuItem Checkable(CQR_BuilderArea& a, int32_t command)
{
    return {command, Title(command), true, a.GetCommandLong(command), {}, {}};
}

void AddSubtotals(CQR_BuilderArea& a, std::vector<CQR_MenuItem>& items)
{
    // This order is just for display; the bits follow from the command numbers.
    for (int32_t c : {506, 507, 509, 508, 510, 513})
        items.push_back(Checkable(a, c));
}

} // namespace

// Chooses the items by where the click fell: outside the grid, on a cell, on a row's heading, on a
// column's heading or on the corner. c and r are grid numbers, negative when outside.
std::vector<CQR_MenuItem> CQR_BuilderListView::ContextMenuItems(int32_t c, int32_t r)
{
    CQR_Document& d = Document();
    CQR_BuilderArea& a = *fArea;
    std::vector<CQR_MenuItem> items;
    auto format = [&](int32_t k) {
        CQR_Column* column = d.Column(k - 1);
        std::vector<CQR_MenuItem> sub = AddFormatMenu(column && column->Reference() ? column->ValueType() : 5);
        if (!sub.empty())
            items.push_back({2606, MenuItem(kMenuFormats, 0, Title(2606).c_str()), false, 0, {}, std::move(sub)});
    };
    // Column 0 is included in the count, so 2 or more means the report has at least one column.
    const int32_t columns = fGrid.ColumnCount();
    if (c < 0 || r < 0) {
        items.push_back({2608, Title(2608), false, 0, {}, {}});
    } else if (c >= 1 && r >= 1) {
        AddSubtotals(a, items);
        AddFontPart(items);
        format(c);
    } else if (c == 0 && r >= 1) {
        items.push_back({2608, Title(2608), false, 0, {}, {}});
        if (columns >= 2) {
            // Column 0 speaks for the whole line, since command 2607 sets the flag in all columns
            // alike.
            CQR_Column* first = d.Column(0);
            const int32_t line = BuilderRowLine(d, r);
            bool hidden = false;
            if (first && line == -1)
                hidden = first->titleHidden;
            else if (first && line == -2)
                hidden = first->detailHidden;
            else if (first)
                if (CQR_BreakLine* b = first->Line(line))
                    hidden = b->hidden;
            // Both values are set because hiding lines reads 2602 while the menu item shows 2607.
            a.SetCommandLong(2607, hidden ? 1 : 0);
            a.SetCommandLong(2602, hidden ? 1 : 0);
            items.push_back(Checkable(a, 2607));
            // Break spacing is for the rows between the detail and the last one: with 6 rows, that
            // is 3 and 4.
            if (r >= 3 && r < fGrid.RowCount() - 1)
                items.push_back({2610, Title(2610), false, 0, {}, {}});
            AddFontPart(items);
        }
    } else if (c >= 1 && r == 0) {
        items.push_back({2600, Title(2600), false, 0, {}, {}});
        items.push_back({2603, Title(2603), false, 0, {}, {}});
        items.push_back({2601, Title(2601), false, 0, {}, {}});
        items.push_back(Checkable(a, 2602));
        items.push_back({});
        items.push_back(Checkable(a, 2604));
        items.push_back(Checkable(a, 2605));
        AddFontPart(items);
        format(c);
    } else {
        items.push_back({2608, Title(2608), false, 0, {}, {}});
        if (columns >= 2)
            AddFontPart(items);
    }
    return items;
}

std::vector<CQR_MenuItem> CQR_BuilderXView::ContextMenuItems(int32_t cell)
{
    CQR_BuilderArea& a = *fArea;
    std::vector<CQR_MenuItem> items;
    // Cell 0 and numbers outside the grid have no menu.
    if (cell <= 0 || cell > 8)
        return items;
    items.push_back(Checkable(a, 2605));
    // The cells with a formula of their own, the same three as in DoCommand's case 2603; they also
    // get the formats.
    const bool reference = cell == 1 || cell == 3 || cell == 4;
    if (reference)
        items.push_back({2603, Title(2603), false, 0, {}, {}});
    items.push_back({});
    // The same cells as in the subtotal tables of DoCommand and UpdateCommands; the three places
    // must agree.
    if (cell == 4 || cell == 5 || cell == 7) {
        AddSubtotals(a, items);
        items.push_back({});
    }
    AddFontPart(items);
    if (reference) {
        const int32_t k = cell == 1 ? 0 : cell == 3 ? 1 : 2;
        CQR_Column* column = Document().Column(k);
        std::vector<CQR_MenuItem> sub = AddFormatMenu(column && column->Reference() ? column->ValueType() : 5);
        if (!sub.empty())
            items.push_back({2606, MenuItem(kMenuFormats, 0, Title(2606).c_str()), false, 0, {}, std::move(sub)});
    }
    return items;
}

void CQR_BuilderView::RunContextMenu(const std::vector<CQR_MenuItem>& items, const VPoint& at)
{
    // One pop-up: a submenu's items follow its title, indented.
    std::vector<std::string> texts;
    // Runs parallel to texts, one entry per line. Null stands for a line that can't be chosen, a
    // separator or a submenu's title. The pointers lead into items, which has to stay unchanged
    // until the end.
    std::vector<const CQR_MenuItem*> chosen;
    for (const CQR_MenuItem& item : items) {
        if (item.IsLine()) {
            texts.push_back("-");
            chosen.push_back(nullptr);
            continue;
        }
        texts.push_back((item.checkable && item.value ? "\xA5 " : "") + item.text);
        chosen.push_back(item.submenu.empty() ? &item : nullptr);
        for (const CQR_MenuItem& sub : item.submenu) {
            texts.push_back(std::string("    ") + (sub.value == 1 ? "\xA5 " : "") + sub.text);
            chosen.push_back(&sub);
        }
    }
    // The format commands exist while the menu is open, each with its format as text; both ways
    // out of this method remove them.
    for (const CQR_MenuItem& item : items)
        for (const CQR_MenuItem& sub : item.submenu)
            if (sub.command >= kFormatFirstCommand && sub.command <= kFormatLastCommand)
                fArea->SetCommandString(sub.command, sub.commandValue);
    // The point is given in the view's contents, so the scroll position is subtracted: 300 down
    // with 200 scrolled off is 100 in the visible part.
    const int32_t pick = fArea->PopUpMenu(*this, texts, VPoint(at.x - GetScrollX(), at.y - GetScrollY()));
    const CQR_MenuItem* item = pick >= 1 && size_t(pick) <= chosen.size() ? chosen[size_t(pick - 1)] : nullptr;
    if (item) {
        int32_t command = item->command;
        // The borrowed number means nothing to HandleCommand, so the choice becomes command 2606
        // with the format as its text.
        if (command >= kFormatFirstCommand && command <= kFormatLastCommand) {
            fArea->SetCommandString(2606, item->commandValue);
            command = 2606;
        } else if (item->checkable) {
            // Font, size and colour take the value chosen. Other checkable items are toggled, so a
            // marked one is sent with 0 and an unmarked one with 1.
            if (command == 1000 || command == 1001 || command == 1002)
                fArea->SetCommandString(command, item->commandValue);
            else
                fArea->SetCommandLong(command, item->value ? 0 : 1);
        }
        // Removed before the command runs, so that neither the developer's method nor the view
        // finds the borrowed numbers. item stays valid, as it points into the menu's items and not
        // into the commands.
        fArea->RemoveCommands(kFormatFirstCommand, kFormatLastCommand);
        HandleCommand(this, command, 0);
        return;
    }
    fArea->RemoveCommands(kFormatFirstCommand, kFormatLastCommand);
}
