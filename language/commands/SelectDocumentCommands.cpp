/*
 * Gives the bodies of five language commands: the sort of the current selection, whole or over a
 * range of positions, the making and resolving of shortcuts, and the open-document dialog.
 * InstallSelectDocumentCommands ties each body to its command number, and a CommandCall carries
 * the parameters in and the result out. The dialog and shortcut bodies clear OK first and set it
 * at the end, so an early return reads as failure. Both sorts go through SortPairs, which borrows
 * the table's stored sort criteria while it sorts and then puts them back.
 */
#include "language/commands/SelectDocumentCommands.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/SelectionSort.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/files/VFile.h"
#include "framework/files/VFolder.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/commands/FileCommands.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/FieldArrayTransfers.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/VariableRefs.h"
#include "support/dialogs/DocumentFolders.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

enum : int16_t {
    kCmdSortSelection = 260,
    kCmdSortSelectionRange = 368,
    kCmdCreateShortcut = 694,
    kCmdResolveShortcut = 695,
    kCmdSelectDocument = 905,
};
// The language's message for a document that cannot be reached.
constexpr int16_t kMsgDocument = 40;
// Stands for a last position past the end; SortPairs cuts it down to the last record of the
// selection.
constexpr int32_t kWholeSelection = 2000000000;

// Reads parameter n from its text handle when there is one, else as a Pascal string of up to 255
// characters. A parameter past the count, or one that yields neither, gives an empty string.
std::string MacText(CommandCall& call, int16_t n)
{
    if (n > call.count)
        return {};
    if (Handle h = GetTextParamHandle(call, n)) {
        // The handle is this function's to dispose of, so its bytes are copied first.
        std::string s(*h ? *h : "", size_t(TbHandleGetSize(h)));
        TbHandleDispose(h);
        return s;
    }
    uint8_t s[256] = {};
    if (!GetOptionalStringParam(call, n, s))
        return {};
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// A native path as a language string (cut to 255 characters).
void LanguagePath(const std::string& native, uint8_t out[256])
{
    // A name that cannot be converted comes out as the empty string, not as a partial path.
    if (TbFileNameFromUtf8(native.c_str(), out) != noErr)
        out[0] = 0;
}

// The characters of s are lowered but those of tail are not, so tail must be given in lower case.
bool EndsWithNoCase(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

// --- The open-document dialog -----------------------------------------------------

bool NumericKind(uint8_t type) { return type == kLvReal || type == kLvInteger || type == kLvLong || type == 25 || type == 27 || type == 28; }

// Answers in up to four places: the array of parameter 5, the document variable, the result and
// OK. A cancelled dialog still writes them, with an empty array and empty strings, while a bad
// parameter returns earlier and leaves the array and the variable untouched.
void SelectDocumentBody(CommandCall& call)
{
    SetOK(false);
    bool numbered = false;
    int32_t dialog = -1;
    std::string folder;
    if (call.count >= 1) {
        // A number selects the dialog that remembers its folder; a text is the folder to open. If
        // no number can be read, numbered stays false and the plain dialog opens with an empty
        // folder.
        if (NumericKind(call.Param(1).type)) {
            numbered = GetOptionalLongParam(call, 1, &dialog);
        } else if (!PathParam(call, 1, folder, kMsgDocument)) {
            return;
        }
    }
    const std::string typesMac = MacText(call, 2), titleMac = MacText(call, 3);
    const std::string types = TbMacRomanToUtf8(typesMac.data(), typesMac.size());
    const std::string title = TbMacRomanToUtf8(titleMac.data(), titleMac.size());
    int32_t options = 0;
    if (call.count >= 4)
        GetOptionalLongParam(call, 4, &options);
    // Errors raised while the parameters were read stop the command here, before a dialog appears.
    if (CommandErrorPending())
        return;
    std::vector<std::string> files;
    const std::string filter = DocumentFilterFromTypes(types);
    const bool chosen = numbered ? SelectDocumentsRememberingFolder(dialog, title, filter, options, files)
                                 : SelectDocuments(folder, title, filter, options, files);
    // Dropping the paths of an unconfirmed dialog is what makes the array and the first path below
    // come out empty.
    if (!chosen)
        files.clear();
    if (call.count >= 5) {
        // AppendTextArrayElement is not told which array it adds to, so the order matters: empty
        // the array, append the paths, then store it in parameter 5.
        ResizeTextArrayParam(call, 5, 0);
        for (const std::string& f : files) {
            uint8_t s[256] = {};
            LanguagePath(f, s);
            AppendTextArrayElement(s);
        }
        StoreArrayParam(call, 5);
    }
    uint8_t first[256] = {};
    if (!files.empty())
        LanguagePath(files[0], first);
    SetDocumentVariable(first);
    SetStringResult(call, first);
    SetOK(chosen);
}

// --- Shortcuts ----------------------------------------------------------------------

VText Utf8Text(const std::string& s)
{
    VText t;
    t.FromBytes(s.data(), 0, int32_t(s.size()), kCharSetUtf8);
    return t;
}

void CreateShortcutBody(CommandCall& call)
{
    SetOK(false);
    std::string target, shortcut;
    if (!PathParam(call, 1, target, kMsgDocument) || !PathParam(call, 2, shortcut, kMsgDocument))
        return;
    shortcut = ShortcutPathOf(shortcut);
    if (shortcut.size() <= 3 || target.empty())
        return;
    VFile link(Utf8Text(shortcut));
    struct stat st {};
    std::unique_ptr<VPath> to;
    // A directory needs a folder object; any other target, including one that does not exist, is
    // handled as a file.
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        to = std::make_unique<VFolder>(Utf8Text(target));
    else
        to = std::make_unique<VFile>(Utf8Text(target));
    // MakeShortcutTo answers 0 for success, hence the comparison.
    SetOK(link.MakeShortcutTo(*to) == 0);
}

void ResolveShortcutBody(CommandCall& call)
{
    SetOK(false);
    // The variable is emptied before anything can fail, so each early return below leaves it empty
    // beside a false OK, not holding a path from an earlier call.
    uint8_t empty[1] = { 0 };
    SetTextVarParamFromBytes(call, 2, empty, 0);
    std::string shortcut;
    if (!PathParam(call, 1, shortcut, kMsgDocument))
        return;
    shortcut = ShortcutPathOf(shortcut);
    VFile link(Utf8Text(shortcut));
    // Only a symbolic link resolves: a ".lnk" file of another system is never read.
    if (!link.IsShortcut())
        return;
    std::unique_ptr<VPath> target(link.ResolveShortcut());
    if (!target)
        return;
    uint8_t path[256] = {};
    LanguagePath(target->GetNativePath(), path);
    SetTextVarParamFromBytes(call, 2, path + 1, path[0]);
    SetOK(true);
}

// --- Sorting the selection ------------------------------------------------------------

// ">" or a positive number ascending; "<", 0 or a negative number descending.
uint8_t AscendingOf(CommandCall& call, int16_t n)
{
    const LanguageValue& p = call.Param(n);
    if (IsOperatorOperand(p, kOperatorLess))
        return 0;
    if (IsOperatorOperand(p, kOperatorGreater))
        return 1;
    // Starting from 1 keeps the order ascending when the call stores no number.
    int32_t v = 1;
    GetOptionalLongParam(call, n, &v);
    return v > 0 ? 1 : 0;
}

// Sorts the positions first to last, counted from 0 and both included. All the pairs are checked
// before the selection or its criteria are touched, so a wrong parameter changes neither.
void SortPairs(CommandCall& call, int16_t firstPair, int32_t first, int32_t last)
{
    int16_t table = 0;
    std::vector<SortCriterion> criteria;
    // Pairs start at parameter 1 for the whole selection and at 3 for a range. A last field with
    // no order after it is not read.
    for (int16_t n = firstPair; n + 1 <= call.count; n += 2) {
        const LanguageValue& p = call.Param(n);
        if (!IsFieldOperand(p) || p.Get<int16_t>(6) != 0) {
            ThrowCommandError(kErrorFieldParameter);
            return;
        }
        const int16_t t = OperandTable(p), field = OperandField(p);
        if (DeclaredFieldType(t, field) == kFieldSubtable) {
            ThrowCommandError(kErrorFieldParameter);
            return;
        }
        if (table == 0)
            table = t;
        SortCriterion c;
        c.field = field;
        // The first field settles which table is sorted. Its own fields carry 0 here and fields of
        // another table carry that table's number: fields of tables 2, 2 and 5 give 0, 0 and 5.
        c.table = t == table ? 0 : t;
        c.ascending = AscendingOf(call, int16_t(n + 1));
        if (CommandErrorPending())
            return;
        criteria.push_back(c);
    }
    if (table == 0 || criteria.empty())
        return;
    const TableSelection* selection = SelectionOf(table);
    if (selection == nullptr)
        return;
    // Cuts the range to the selection: with 10 records, a last of 2000000000 becomes 9. An empty
    // selection gives a last of -1 and stops at the test below.
    first = std::max<int32_t>(first, 0);
    last = std::min<int32_t>(last, selection->count - 1);
    if (last < first)
        return;
    std::vector<int32_t> all = SelectionRecords(table);
    const bool whole = first == 0 && last == int32_t(all.size()) - 1;
    const std::vector<SortCriterion> kept = TableSortCriteria(table);
    // SortSelection is given no criteria, so they are placed in the table's own list; the former
    // list returns right after the sort, whether it succeeded or not.
    TableSortCriteria(table) = criteria;
    // For a range, the selection holds just those records during the sort. Positions 3 to 5 arrive
    // as first 2 and last 4, and the + 1 makes the end iterator take in all[4].
    if (!whole)
        SetSelectionRecords(table, std::vector<int32_t>(all.begin() + first, all.begin() + last + 1));
    const bool sorted = SortSelection(table, false);
    TableSortCriteria(table) = kept;
    if (!whole) {
        // The sorted range goes back in its place; a sort that stopped leaves the
        // selection as it was.
        if (sorted) {
            const std::vector<int32_t> range = SelectionRecords(table);
            std::copy(range.begin(), range.end(), all.begin() + first);
        }
        SetSelectionRecords(table, all);
    }
}

void SortSelectionBody(CommandCall& call) { SortPairs(call, 1, 0, kWholeSelection); }

void SortSelectionRangeBody(CommandCall& call)
{
    const int32_t first = GetLongParam(call, 1), last = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    // The command counts positions from 1, SortPairs from 0.
    SortPairs(call, 3, first - 1, last - 1);
}

} // namespace

std::string DocumentFilterFromTypes(const std::string& types)
{
    if (types.empty())
        return {};
    std::string out;
    if (types.find('|') != std::string::npos) {
        out = types;
        // "Text|*.txt" becomes "Text" and "*.txt", each ended by a zero byte. The last zero is
        // added below unless a closing "|" already gave it.
        std::replace(out.begin(), out.end(), '|', '\0');
        if (out.back() != '\0')
            out.push_back('\0');
        return out;
    }
    std::string patterns;
    size_t at = 0;
    // With <=, the item after the last ";" is still read; at then becomes size + 1 and the loop
    // ends. In "txt;" that last item is empty and is skipped.
    while (at <= types.size()) {
        size_t end = types.find(';', at);
        if (end == std::string::npos)
            end = types.size();
        std::string item = types.substr(at, end - at);
        // For an item made of spaces alone the search gives npos, and the erase empties it.
        item.erase(0, item.find_first_not_of(' '));
        while (!item.empty() && item.back() == ' ')
            item.pop_back();
        if (!item.empty()) {
            // "txt" and ".txt" both become "*.txt"; an item that already holds a star is kept as
            // written.
            if (item.find('*') == std::string::npos)
                item = (item[0] == '.' ? "*" : "*.") + item;
            patterns += (patterns.empty() ? "" : ";") + item;
        }
        at = end + 1;
    }
    if (patterns.empty())
        return {};
    // The joined patterns serve as both the description and the pattern of the single entry.
    return patterns + '\0' + patterns + '\0';
}

std::string ShortcutPathOf(const std::string& path) { return EndsWithNoCase(path, ".lnk") ? path : path + ".lnk"; }

void InstallSelectDocumentCommands()
{
    RegisterCommandBody(kCmdSortSelection, SortSelectionBody);
    RegisterCommandBody(kCmdSortSelectionRange, SortSelectionRangeBody);
    RegisterCommandBody(kCmdCreateShortcut, CreateShortcutBody);
    RegisterCommandBody(kCmdResolveShortcut, ResolveShortcutBody);
    RegisterCommandBody(kCmdSelectDocument, SelectDocumentBody);
}
