/*
 * Lets the user edit a tokenised formula as text in a dialog and keeps the rules for which
 * commands and methods it may use. The dialog shares named variables with its form: Check parses
 * vFormula into tokens, looks for problems and can write the rendered text back. Edits stay in a
 * working line of the dialog's own until OnEnded copies it to the caller's handle. One shared
 * enabler serves both the parser and the routine list. EditFormulaText and EditFormulaHandle wrap
 * the dialog for callers that hold plain text or tokens.
 */
#include "language/code/FormulaEditor.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/memory/LastError.h"
#include "framework/text/TextCompare.h"
#include "host/DialogProvider.h"
#include "host/Files.h"
#include "host/SafeFile.h"
#include "language/code/CodePairs.h"
#include "language/code/CommandTips.h"
#include "language/code/CodeWords.h"
#include "language/code/DialogArrays.h"
#include "language/code/FieldLists.h"
#include "language/code/MethodParser.h"
#include "language/code/StructureHelpers.h"
#include "language/code/TokensToText.h"
#include "language/runtime/DocumentSelection.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/InterpreterServices.h"
#include "language/services/ListServices.h"
#include "language/services/MethodCodeServices.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// A method record begins with its name as a length byte and up to 31 characters, which fills the
// 32 bytes before the resource number.
constexpr int32_t kMethodRecordSize = 44;
constexpr int32_t kMethodResourceAt = 32;
constexpr int32_t kMethodFlagsAt = 36;
constexpr uint8_t kMethodInvisible = 0x01;
constexpr size_t kLastFileNameMax = 63;

// Outlives the dialogs: the destructor stores the list kind here and the next editor starts from
// it, except for a one-table formula, which starts with all tables.
int32_t gRememberedListKind = kListRelatedTables;
bool gLastCancelled = false;
std::unique_ptr<AFormulaEnabler> gEnabler;

std::string Str(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

void ToPascal(const std::string& text, StringPtr out)
{
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

std::string MacOf(const std::u16string& text) { return MacTextOf(text); }
std::u16string WideOf(const std::string& mac) { return WideTextOf(mac); }

// Reads the high byte first whatever the host's byte order: bytes 1 and 2 give 258.
uint16_t Big16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// The caller owns the copy. Null comes back for a null handle and also when the allocation fails,
// while an empty handle gives an empty copy.
Handle CopyHandle(Handle h)
{
    if (h == nullptr)
        return nullptr;
    const int32_t size = TbHandleGetSize(h);
    Handle copy = TbHandleNew(size);
    if (copy != nullptr && size > 0)
        std::memcpy(*copy, *h, size_t(size));
    return copy;
}

Handle FieldsOf(int16_t table)
{
    const TableEntry* entry = TableEntryOf(table);
    return entry ? entry->fieldArray : nullptr;
}

// The text of a formula line, marker runs removed.
std::string LineText(Handle line, Handle fields)
{
    if (line == nullptr)
        return std::string();
    // The tokens are rendered with the table's fields, and the wide result is turned into the Mac
    // text that the form variables and files hold.
    CTokens2Text render(line, fields);
    return MacOf(WithoutMarkers(render.GetText()));
}

// The line is taken out of the parser before the parser goes away, so the caller must dispose of
// it. Passing the shared enabler makes the parser work with the same command and method rules as
// the routine list.
Handle ParseFormula(const std::string& text, Handle fields)
{
    CParser parser(true);
    parser.ParseLine(fields, WideOf(text), GetCommandEnabler());
    return parser.TakeLine();
}

std::string CommandNameOf(int16_t command)
{
    uint8_t name[256];
    CommandName(command, name);
    return Str(name);
}

// Gives a strict order, with equal names false both ways, as std::stable_sort requires.
bool NameBefore(const std::string& a, const std::string& b)
{
    return CompareTextIntl(reinterpret_cast<const uint8_t*>(a.data()), int32_t(a.size()),
                           reinterpret_cast<const uint8_t*>(b.data()), int32_t(b.size()), kCompareOrder) == 2;
}

std::string DescriptorName(Handle definition, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(definition, field);
    return d ? std::string(reinterpret_cast<const char*>(d + kFdName + 1), std::min<uint8_t>(d[kFdName], 31))
             : std::string();
}

// The chain of items from a root item down to `target`; empty when it is not there.
bool PathTo(void* first, void* target, std::vector<void*>& path, int depth)
{
    // Goes along a chain of siblings and into each item's sub-items. An item is taken off again
    // when the target is not below it, so on success path runs from the root item to the target.
    // The depth limit stops the descent after 32 levels.
    for (void* item = first; item != nullptr && depth < 32; item = gHierListServices.NextItem(item)) {
        path.push_back(item);
        if (item == target || PathTo(gHierListServices.SubItems(item), target, path, depth + 1))
            return true;
        path.pop_back();
    }
    return false;
}

// Takes decimal digits alone and answers -1 for anything else, an empty text included. Nine digits
// at most keep std::stoi within range, as 999999999 still fits in an int.
int32_t NumberOf(const std::string& text)
{
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoi(text);
}

} // namespace

// --- Themes and the enabler ---------------------------------------------------------------

std::vector<CommandTheme> CommandThemes()
{
    std::vector<CommandTheme> themes;
    Handle h = TbResourceGet(kCommandThemesType, 0);
    if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 2)
        return themes;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(*h);
    const int32_t size = TbHandleGetSize(h);
    const int32_t count = Big16(data);
    // The data is a 16-bit count followed by fixed-size records. The size test stops before a
    // record that would reach past the end, so a count that is too high yields just the complete
    // records.
    for (int32_t i = 0; i < count && 2 + (i + 1) * kThemeRecordSize <= size; ++i) {
        const uint8_t* r = data + 2 + i * kThemeRecordSize;
        CommandTheme t;
        t.nameItem = int16_t(Big16(r));
        // The stored number of commands is capped at what a record can hold, so the reads stay
        // inside this record.
        const int32_t n = std::min<int32_t>(Big16(r + 2), kThemeMaxCommands);
        for (int32_t k = 0; k < n; ++k)
            t.commands.push_back(int16_t(Big16(r + 4 + 2 * k)));
        themes.push_back(std::move(t));
    }
    return themes;
}

// Reads the allowed commands as 16-bit numbers in host order, unlike the theme records, which are
// read high byte first. Without the resource the commands 8 to 25 are allowed.
AFormulaEnabler::AFormulaEnabler()
{
    fResource = TbResourceGet(kAllowedCommandsType, kAllowedCommandsId);
    if (fResource != nullptr && *fResource != nullptr) {
        const int32_t count = TbHandleGetSize(fResource) / 2;
        for (int32_t i = 0; i < count; ++i) {
            int16_t c = 0;
            std::memcpy(&c, *fResource + 2 * i, 2);
            fCommands.push_back(c);
        }
        // Purging is turned off while the enabler holds the handle and turned on again in the
        // destructor. The handle belongs to the resource, so it is not disposed of there.
        TbHandleSetState(fResource, uint8_t(TbHandleGetState(fResource) & ~kTbHandlePurgeable));
    } else {
        fResource = nullptr;
        for (int16_t c = 8; c <= 25; ++c)
            fCommands.push_back(c);
    }
}

AFormulaEnabler::~AFormulaEnabler()
{
    // The resource may have gone before the enabler, so the handle is tested before its state is
    // touched.
    if (fResource != nullptr && TbHandleIsValid(fResource))
        TbHandleSetState(fResource, uint8_t(TbHandleGetState(fResource) | kTbHandlePurgeable));
    if (fMethods)
        TbHandleDispose(fMethods);
}

bool AFormulaEnabler::IsCommandAllowed(int16_t command) const
{
    return std::find(fCommands.begin(), fCommands.end(), command) != fCommands.end();
}

// Searches the packed list, a 16-bit count followed by names that each have a length byte. Without
// a list no method is allowed. The names are compared by the international text rules, not byte by
// byte.
bool AFormulaEnabler::IsMethodAllowed(ConstStringPtr name) const
{
    if (fMethods == nullptr || name == nullptr)
        return false;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(*fMethods);
    const int32_t size = TbHandleGetSize(fMethods);
    int16_t count = 0;
    std::memcpy(&count, data, 2);
    int32_t at = 2;
    for (int16_t i = 0; i < count && at < size; ++i) {
        const uint8_t length = data[at];
        // A name that would run past the end of the handle ends the search before it is compared.
        if (at + 1 + length > size)
            return false;
        if (ComparePStringsIntlDefault(name, data + at) == 0)
            return true;
        at += 1 + length;
    }
    return false;
}

// Names are stored as Mac text, so the wide name is converted and cut to 255 bytes before it is
// looked up.
bool AFormulaEnabler::IsMethodAllowed(const std::u16string& name) const
{
    uint8_t p[256];
    ToPascal(MacOf(name), p);
    return IsMethodAllowed(p);
}

// Themes are numbered from 1. The theme list is read from the resource again on each call.
bool AFormulaEnabler::ThemeHasAllowedCommand(int16_t theme) const
{
    const std::vector<CommandTheme> themes = CommandThemes();
    if (theme < 1 || theme > int16_t(themes.size()))
        return false;
    for (int16_t c : themes[size_t(theme - 1)].commands)
        if (IsCommandAllowed(c))
            return true;
    return false;
}

// Takes over the handle: it is disposed of by the next call or by the destructor, so the caller
// must not free it. Null removes the list, after which no method is allowed.
void AFormulaEnabler::SetAllowedMethods(Handle methods)
{
    if (fMethods)
        TbHandleDispose(fMethods);
    fMethods = methods;
}

void AFormulaEnabler::SetAllowedMethodNames(const std::vector<std::string>& names)
{
    if (names.empty()) {
        SetAllowedMethods(nullptr);
        return;
    }
    const int16_t count = int16_t(std::min<size_t>(names.size(), 32767));
    std::vector<uint8_t> bytes(2);
    std::memcpy(bytes.data(), &count, 2);
    for (int16_t i = 0; i < count; ++i) {
        const std::string& name = names[size_t(i)];
        // Names are cut to 31 bytes, the longest name a method record holds. The single name Ab
        // packs into 5 bytes: two for the count, the length 2 and the two letters.
        const uint8_t length = uint8_t(std::min<size_t>(name.size(), 31));
        bytes.push_back(length);
        bytes.insert(bytes.end(), name.begin(), name.begin() + length);
    }
    Handle h = TbHandleNew(int32_t(bytes.size()));
    // When memory runs out the previous list stays in force.
    if (h == nullptr)
        return;
    std::memcpy(*h, bytes.data(), bytes.size());
    SetAllowedMethods(h);
}

// Unpacks what SetAllowedMethodNames packed, so long names come back cut to 31 bytes. An
// incomplete last name is left out.
std::vector<std::string> AFormulaEnabler::AllowedMethodNames() const
{
    std::vector<std::string> out;
    if (fMethods == nullptr)
        return out;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(*fMethods);
    const int32_t size = TbHandleGetSize(fMethods);
    int16_t count = 0;
    if (size >= 2)
        std::memcpy(&count, data, 2);
    int32_t at = 2;
    for (int16_t i = 0; i < count && at < size; ++i) {
        const uint8_t length = data[at];
        if (at + 1 + length > size)
            break;
        out.emplace_back(reinterpret_cast<const char*>(data + at + 1), length);
        at += 1 + length;
    }
    return out;
}

// Made on first use. The pointer is good until ReleaseCommandEnabler; the call after that builds a
// new enabler, without the allowed methods set on the old one.
AFormulaEnabler* GetCommandEnabler()
{
    if (!gEnabler)
        gEnabler = std::make_unique<AFormulaEnabler>();
    return gEnabler.get();
}

void ReleaseCommandEnabler() { gEnabler.reset(); }

// --- The problem finder -----------------------------------------------------------------------

int16_t DescribeFormulaProblem(Handle line, bool strict, std::string* message)
{
    // Reads the whole line first and picks the problem afterwards, so the answer depends on the
    // ranking below and not on which token comes first. The result is the item number of the
    // message, 0 for none.
    CodePairs pairs;
    bool kept = false, assignment = false, keyword = false, comment = false;
    uint8_t token[kTokenBufferSize + 256];
    int16_t position = 0;
    for (int guard = 0; line != nullptr && guard < 32767; ++guard) {
        const uint8_t kind = ReadLineToken(line, token, &position);
        if (kind == kTokEnd)
            break;
        pairs.Note(kind);
        switch (kind) {
        case kTokTextLine: kept = true; break;
        case kTokAssign: assignment = true; break;
        case kTokComment: comment = true; break;
        default:
            // Two token ranges cover the block keywords, which count as a problem in a formula
            // even when they pair up correctly.
            if ((kind >= kTokWhile && kind <= kTokEndCase) || (kind >= kTokFor && kind <= kTokUntil))
                keyword = true;
            break;
        }
    }
    int16_t item = 0;
    if (kept)
        item = 8;
    else if (assignment && strict)
        item = 9;
    else if (keyword)
        item = 10;
    else if ((item = pairs.Problem()) == 0 && comment)
        item = 7;
    // The message is emptied even when there is no problem, so a caller can tell from the text
    // alone.
    if (message != nullptr) {
        message->clear();
        if (item != 0) {
            uint8_t text[256];
            TbStringListGetItem(text, 872, item);
            *message = Str(text);
        }
    }
    return item;
}

// --- The editor --------------------------------------------------------------------------------

ADialEditCalc::ADialEditCalc(int16_t table, Handle* formula, int32_t kind, bool loadAndSave, OSType fileType,
                             bool acceptSubfields)
    : ADial7Q("Calc Editor"), fTable(table), fCaller(formula), fKind(kind), fLoadAndSave(loadAndSave),
      fAcceptSubfields(acceptSubfields), fFileType(fileType)
{
    // Editing goes on in a copy, so cancelling leaves the caller's handle as it was. A null
    // formula, or a null handle in it, starts without a working line.
    fWorking = CopyHandle(formula ? *formula : nullptr);
    fListKind = kind == kFormulaOneTable ? kListAllTables : gRememberedListKind;
    fFieldList = gHierListServices.NewList(255);
    fRoutineList = gHierListServices.NewList(255);
}

ADialEditCalc::~ADialEditCalc()
{
    gRememberedListKind = fListKind;
    if (fFieldList)
        gHierListServices.DisposeList(fFieldList);
    if (fRoutineList)
        gHierListServices.DisposeList(fRoutineList);
    if (fWorking)
        TbHandleDispose(fWorking);
}

Handle ADialEditCalc::TableFields() const { return FieldsOf(fTable); }

bool ADialEditCalc::HandleEvent(int32_t, int32_t, int16_t code, int32_t c)
{
    // Checks without rewriting, so the text being typed is not replaced under the user; the
    // message and the OK button still follow it.
    if (code == 18 || (code == 28 && c != 0))
        Check(false);
    ADial7Q::HandleEvent(0, 0, 17, 0); // the skip flag
    return false;
}

void ADialEditCalc::FillFieldList()
{
    // The set holds item pointers from the old list, which mean nothing once the list is rebuilt.
    fOpenedTables.clear();
    // The 9 is kFieldListSorted (1) plus kFieldListVisibleOnly (8). A one-table formula is sorted
    // too but also shows invisible tables and fields.
    BuildTableFieldList(fTable, int16_t(fListKind), fKind == kFormulaOneTable ? kFieldListSorted : 9, fFieldList);
}

// Lists either the themes or the allowed commands by name, then the allowed methods in a sorted
// group of their own. An item's kind tells how InsertRoutine must read its number: a theme
// position from 1, a command number or a method record position from 1.
void ADialEditCalc::FillRoutineList()
{
    void* list = fRoutineList;
    gHierListServices.ClearList(list);
    AFormulaEnabler* enabler = GetCommandEnabler();
    auto append = [list](const std::string& text, intptr_t kind, int16_t number) {
        uint8_t p[256];
        ToPascal(text, p);
        HierItemFields f;
        f.data = kind;
        f.number = number;
        gHierListServices.AppendItem(list, nullptr, p, f);
    };
    if (fByTheme) {
        const std::vector<CommandTheme> themes = CommandThemes();
        for (size_t t = 0; t < themes.size(); ++t) {
            // A theme without an allowed command is left out, as its menu would be empty.
            if (!enabler->ThemeHasAllowedCommand(int16_t(t + 1)))
                continue;
            uint8_t name[256];
            TbStringListGetItem(name, kThemeNames, themes[t].nameItem);
            append(Str(name), kRoutineTheme, int16_t(t + 1));
        }
    } else {
        std::vector<std::pair<std::string, int16_t>> commands;
        for (int16_t c : enabler->AllowedCommands())
            if (const std::string n = CommandNameOf(c); !n.empty())
                commands.emplace_back(n, c);
        std::stable_sort(commands.begin(), commands.end(),
                         [](const auto& a, const auto& b) { return NameBefore(a.first, b.first); });
        for (const auto& [name, c] : commands)
            append(name, kRoutineCommand, c);
    }
    std::vector<std::pair<std::string, int16_t>> methods;
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    // The count is limited to the complete records in the handle: 100 bytes hold 2 records of 44,
    // whatever count was reported.
    if (records != nullptr && *records != nullptr)
        count = std::min(count, TbHandleGetSize(records) / kMethodRecordSize);
    else
        count = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The handle is dereferenced anew in each round because the calls in the loop may move its
        // block.
        const uint8_t* r = reinterpret_cast<const uint8_t*>(*records) + i * kMethodRecordSize;
        uint8_t name[32];
        name[0] = std::min<uint8_t>(r[0], 31);
        std::memcpy(name + 1, r + 1, name[0]);
        int16_t resource = 0;
        std::memcpy(&resource, r + kMethodResourceAt, 2);
        if (!gMethodCodeServices.CodeAvailable(resource))
            continue;
        // Invisible methods are listed for a one-table formula and hidden for the other kinds.
        if ((r[kMethodFlagsAt] & kMethodInvisible) && fKind != kFormulaOneTable)
            continue;
        if (!enabler->IsMethodAllowed(name))
            continue;
        methods.emplace_back(Str(name), int16_t(i + 1));
    }
    std::stable_sort(methods.begin(), methods.end(),
                     [](const auto& a, const auto& b) { return NameBefore(a.first, b.first); });
    for (const auto& [name, index] : methods)
        append(name, kRoutineMethod, index);
    gHierListServices.Refresh(list);
}

// Shows the tokens as text again, so what the user typed takes on the form the tokens render to.
void ADialEditCalc::ShowFormula() { Variables()["vFormula"] = LineText(fWorking, TableFields()); }

// The lines the field and routine lists show, for the form's list boxes: a row each,
// between returns.
void ADialEditCalc::PublishListLines()
{
    // Row n of the text is line n of the list, so a row number from the form can be used directly
    // as a line in InsertField and InsertRoutine.
    auto lines = [](void* list) {
        std::string rows;
        const int32_t count = list ? gHierListServices.LineCount(list) : 0;
        for (int32_t line = 1; line <= count; ++line) {
            uint8_t text[256] = {};
            gHierListServices.ItemText(gHierListServices.ItemAtLine(list, line), text);
            rows += (line > 1 ? "\r" : "") + Str(text);
        }
        return rows;
    };
    Variables()["tFieldNames"] = lines(fFieldList);
    Variables()["tRoutineNames"] = lines(fRoutineList);
}

void ADialEditCalc::OnBeforeOpen()
{
    // A Pascal string: the length 9, then the nine letters of tListKind.
    uint8_t name[] = {9, 't', 'L', 'i', 's', 't', 'K', 'i', 'n', 'd'};
    FillListKindArray(nullptr, name, int16_t(fListKind));
    Variables()["tListKind"] = std::to_string(fListKind);
    FillFieldList();
    Variables()["tFields"] = "0";
    Variables()["bRoutines"] = fByTheme ? "2" : "1";
    FillRoutineList();
    Variables()["tRoutines"] = "0";
    Variables()["ope_type"] = std::to_string(fKind);
    Variables()["acceptSubfields"] = fAcceptSubfields ? "1" : "0";
    Variables()["nfe_table"] = std::to_string(fTable);
    ShowFormula();
    // Comes after both lists are filled, because it copies the lines they show at this moment.
    PublishListLines();
    FocusFormObject(Variables(), "vFormula");
}

void ADialEditCalc::OnOpened()
{
    if (!fLoadAndSave) {
        EnableVariable("bLoad", false);
        EnableVariable("bSave", false);
    }
    // Gives the message and the OK button their first state without changing the text the dialog
    // opened with.
    Check(false);
}

// With rewrite the parsed line replaces the working line, which then owns it, and the text is
// rendered from it. Without rewrite the line serves for the message alone and is disposed of here.
// What OnEnded hands back is therefore the result of the last rewriting check.
void ADialEditCalc::Check(bool rewrite)
{
    Handle line = ParseFormula(Variables()["vFormula"], TableFields());
    std::string message;
    // An assignment is reported as a problem just for the plain kind of formula.
    DescribeFormulaProblem(line, fKind == kFormulaPlain, &message);
    if (rewrite) {
        if (fWorking)
            TbHandleDispose(fWorking);
        fWorking = line;
        ShowFormula();
    } else if (line) {
        TbHandleDispose(line);
    }
    Variables()["vMessage"] = message;
    fHasMessage = !message.empty();
    EnableVariable("bOK", !fHasMessage);
}

// Adds at the end of the text. The added name becomes tokens at the Check(true) that closes the
// event.
void ADialEditCalc::InsertText(const std::string& text) { Variables()["vFormula"] += text; }

// Writes the full name of the chosen field from the items above it. With table T, subtable field S
// and subfield F the path is three items and the text becomes [T]S'F.
void ADialEditCalc::InsertField(int32_t line)
{
    void* item = gHierListServices.ItemAtLine(fFieldList, line);
    std::vector<void*> path;
    if (item == nullptr || !PathTo(gHierListServices.FirstItem(fFieldList), item, path, 0))
        return;
    // Skip the table item of a list of tables.
    size_t first = 0;
    // Table items carry 500, below the field base of 1150. A list of one table has no such item
    // and starts with the field at once.
    while (first < path.size() && gHierListServices.ItemFields(path[first]).data < kFieldItemKindBase)
        ++first;
    if (first >= path.size()) {
        // A table chosen opens to show its fields, or closes again.
        const bool open = fOpenedTables.insert(item).second;
        if (!open)
            fOpenedTables.erase(item);
        // The row was a table: insert answers true the first time, which opens it, and false when
        // it was open already, which closes it and takes it out of the set.
        gHierListServices.SetItemExpanded(fFieldList, item, open);
        gHierListServices.Refresh(fFieldList);
        return;
    }
    const HierItemFields top = gHierListServices.ItemFields(path[first]);
    const int16_t table = top.ref != 0 ? int16_t(top.ref) : fTable;
    Handle definition = FieldsOf(table);
    std::string text;
    if (const std::string title = TableDisplayTitle(table); !title.empty())
        text = "[" + title + "]";
    uint8_t custom[256];
    if (gMethodCodeServices.CustomFieldTitle(table, top.number, custom))
        text += Str(custom);
    else
        text += DescriptorName(definition, top.number);
    // The field list is built without following relations, so an item below a field is a
    // subtable's field, and its name is looked up in that subtable's definition.
    Handle level = FieldArraySubtable(definition, top.number);
    for (size_t i = first + 1; i < path.size(); ++i) {
        const int16_t sub = gHierListServices.ItemFields(path[i]).number;
        text += "'" + DescriptorName(level, sub);
        level = FieldArraySubtable(level, sub);
    }
    InsertText(text);
}

void ADialEditCalc::InsertRoutine(int32_t line)
{
    void* item = gHierListServices.ItemAtLine(fRoutineList, line);
    if (item == nullptr)
        return;
    const HierItemFields f = gHierListServices.ItemFields(item);
    if (f.data == kRoutineTheme) {
        const std::vector<CommandTheme> themes = CommandThemes();
        // Themes are read anew here, so the number stored in the item is tested against the
        // current list.
        if (f.number < 1 || f.number > int16_t(themes.size()))
            return;
        TbMenu menu;
        menu.id = kThemeMenuId;
        // Runs in step with the menu's items: commands that are not allowed are left out of both,
        // so item n of the menu is commands[n - 1].
        std::vector<int16_t> commands;
        for (int16_t c : themes[size_t(f.number - 1)].commands)
            if (GetCommandEnabler()->IsCommandAllowed(c)) {
                TbMenuItem mi;
                mi.text = CommandNameOf(c);
                menu.items.push_back(mi);
                commands.push_back(c);
            }
        TbPoint mouse {};
        TbMouseGetGlobal(&mouse);
        // The low 16 bits are the item chosen, counted from 1. A 0 means that nothing was chosen
        // and inserts nothing.
        const int32_t chosen = TbMenuPopUpTrack(&menu, mouse.v, mouse.h, 0) & 0xFFFF;
        if (chosen >= 1 && size_t(chosen) <= commands.size())
            InsertText(CommandNameOf(commands[size_t(chosen - 1)]));
    } else if (f.data == kRoutineCommand) {
        InsertText(CommandNameOf(f.number));
    } else if (f.data == kRoutineMethod) {
        uint8_t text[256];
        gHierListServices.ItemText(item, text);
        InsertText(Str(text));
    }
}

// Puts a saved text into vFormula and leaves the parsing to the Check(true) in OnObjectEvent. The
// file is a 16-bit length, high byte first, followed by the text.
void ADialEditCalc::LoadFormula()
{
    uint8_t path[256] = {0};
    DocumentReply reply;
    if (SelectDocumentToOpen(path, fFileType, false, &reply, nullptr, true) != 0 || path[0] == 0)
        return;
    const std::string native = TbMacRomanToUtf8(path + 1, path[0]);
    // Takes what follows the last slash. Without a slash rfind gives npos, and npos + 1 is 0, so
    // the whole path is kept.
    const std::string shown = Str(path).substr(Str(path).rfind('/') + 1);
    fLastFileName = shown.substr(0, kLastFileNameMax);
    std::ifstream in(native, std::ios::binary);
    if (!in) {
        // A missing file is recorded as -43, other failures to open as -36.
        SetLastError(errno == ENOENT ? OSErr(-43) : OSErr(-36));
        return;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint8_t name[256];
    ToPascal(fLastFileName, name);
    if (bytes.size() < 2) {
        ShowErrorWithText(kFormulaReadError, -39, name);
        return;
    }
    const size_t length = Big16(bytes.data());
    // The length must fit in the bytes read: the length 5 needs a file of at least 7 bytes. Bytes
    // after the text are ignored.
    if (2 + length > bytes.size()) {
        ShowErrorWithText(kFormulaReadError, -39, name);
        return;
    }
    Variables()["vFormula"] = std::string(reinterpret_cast<const char*>(bytes.data() + 2), length);
}

// Saves the text as shown, not the tokens, in the layout LoadFormula reads. An empty formula asks
// for no file.
void ADialEditCalc::SaveFormula()
{
    const std::string text = Variables()["vFormula"];
    if (text.empty())
        return;
    uint8_t path[256] = {0}, prompt[256], defaultName[256];
    TbStringListGetItem(prompt, kFormulaSavePromptList, 1);
    ToPascal(fLastFileName, defaultName);
    DocumentReply reply;
    OSErr error = 0;
    if (SelectDocumentToCreate(path, defaultName, true, fFileType, false, &reply, false, &error, prompt) != 0 ||
        path[0] == 0)
        return;
    const std::string native = TbMacRomanToUtf8(path + 1, path[0]);
    const std::string shown = Str(path).substr(Str(path).rfind('/') + 1);
    fLastFileName = shown.substr(0, kLastFileNameMax);
    uint8_t name[256];
    ToPascal(fLastFileName, name);
    // The length field has 16 bits, so text beyond 65535 bytes is cut. A text of 300 bytes starts
    // with the bytes 1 and 44.
    const size_t length = std::min<size_t>(text.size(), 0xFFFF);
    std::vector<uint8_t> bytes { uint8_t(length >> 8), uint8_t(length) };
    bytes.insert(bytes.end(), text.begin(), text.begin() + std::ptrdiff_t(length));
    if (const int e = ReplaceFileSafely(native, bytes.data(), bytes.size()); e != 0) {
        // A full disk is reported as -34, any other failure as -36. Returning here keeps the file
        // type and creator from being written for a file that was not saved.
        ShowErrorWithText(kFormulaWriteError, int16_t(e == ENOSPC ? -34 : -36), name);
        return;
    }
    HostWriteAfpInfo(native, fFileType, kProgramCreator);
}

// Answers 1 to end the dialog and 0 to go on. Actions other than OK change the text or the lists
// and then share the check and the publishing at the end.
int32_t ADialEditCalc::OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended)
{
    if (flag)
        return 0;
    if (object == "bOK" || object.empty()) {
        // The text is parsed into the working line once more, so the result matches what is on
        // screen. A remaining problem keeps the dialog open.
        Check(true);
        if (fHasMessage) {
            *ended = false;
            return 0;
        }
        return 1;
    }
    // Buttons named a or d plus a number insert a token's text: a12 makes a token of kind 12, d5
    // an operator token with 5 in its third byte. TokenToText spells it, so the button gives the
    // same text as a rendered formula.
    if (object.size() > 1 && (object[0] == 'a' || object[0] == 'd') && NumberOf(object.substr(1)) >= 0) {
        const int32_t number = NumberOf(object.substr(1));
        uint8_t token[kTokenBufferSize + 256] = {};
        if (object[0] == 'a') {
            token[0] = uint8_t(number);
        } else {
            token[0] = kTokOperator;
            token[2] = uint8_t(number);
        }
        uint8_t text[256];
        int16_t routine = 0, style = 0;
        TokenToText(fTable, token, text, 255, &routine, &style);
        InsertText(Str(text));
    } else if (object == "bGuillemet") {
        uint8_t quote[256];
        PunctuationText(kPunctQuote, quote);
        InsertText(Str(quote));
    } else if (object == "tListKind") {
        // A one-table formula keeps its list kind, so a choice made there does not change it.
        if (fKind != kFormulaOneTable) {
            const int32_t chosen = NumberOf(Variables()["tListKind"]);
            if (chosen >= kListOneTable && chosen <= kListAllTables)
                fListKind = chosen;
        }
        FillFieldList();
    } else if (object == "bRoutines") {
        // An unreadable value comes back as -1 and is raised to 1, the list by command name.
        const int32_t chosen = std::max<int32_t>(1, NumberOf(Variables()["bRoutines"]));
        const bool byTheme = chosen != 1;
        if (byTheme != fByTheme) {
            fByTheme = byTheme;
            FillRoutineList();
        }
    } else if (object == "tRoutines") {
        InsertRoutine(NumberOf(Variables()["tRoutines"]));
    } else if (object == "tFields") {
        InsertField(NumberOf(Variables()["tFields"]));
    } else if (object == "bLoad") {
        if (fLoadAndSave)
            LoadFormula();
    } else if (object == "bSave") {
        if (fLoadAndSave)
            SaveFormula();
    }
    // Turns the text just inserted, loaded or chosen into tokens and shows it as rendered.
    // PublishListLines follows because the lists may have been refilled, opened or closed.
    Check(true);
    PublishListLines();
    // The caret was put in the formula when the editor opened; later rounds leave the
    // formula's selection to the user.
    Variables().erase(kFormFocusObject);
    // A row chosen is taken: the next choice of the same row inserts again.
    Variables()["tFields"] = "0";
    Variables()["tRoutines"] = "0";
    *ended = false;
    return 0;
}

// Copies the working line into the caller's handle, making one if there is none. An existing
// handle is resized rather than replaced, so other holders of it see the new formula.
void ADialEditCalc::OnEnded(bool flag)
{
    if (flag || fCaller == nullptr)
        return;
    const int32_t size = fWorking ? TbHandleGetSize(fWorking) : 0;
    if (*fCaller == nullptr)
        *fCaller = TbHandleNew(size);
    else
        TbHandleSetSize(*fCaller, size);
    // The size is compared again because the allocation or resize may have failed; the bytes are
    // copied only when they fit exactly.
    if (*fCaller != nullptr && TbHandleGetSize(*fCaller) == size && size > 0)
        std::memcpy(**fCaller, *fWorking, size_t(size));
}

// --- Entry points -----------------------------------------------------------------------------------

bool RunFormulaEditor(int16_t table, Handle* formula, int32_t kind, bool loadAndSave, OSType fileType,
                      bool acceptSubfields)
{
    bool accepted = false;
    {
        // The inner block destroys the editor before the result is recorded, so by the time this
        // returns its lists are freed and its list kind is remembered.
        ADialEditCalc editor(table, formula, kind, loadAndSave, fileType, acceptSubfields);
        accepted = editor.Run() != 0;
    }
    gLastCancelled = !accepted;
    return accepted;
}

bool LastFormulaDialogCancelled() { return gLastCancelled; }
int32_t RememberedFieldListKind() { return gRememberedListKind; }

// Parses the text to tokens, edits those and writes the rendered result back into the same handle.
// Table 0 means the default table. On cancel the text is left untouched.
bool EditFormulaText(int16_t table, Handle text)
{
    if (text == nullptr)
        return false;
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    const std::string before(*text, size_t(std::max(TbHandleGetSize(text), 0)));
    Handle line = ParseFormula(before, FieldsOf(table));
    const bool accepted = RunFormulaEditor(table, &line, kFormulaCommand, true, kFormulaFileType, true);
    if (accepted) {
        const std::string after = LineText(line, FieldsOf(table));
        TbHandleSetSize(text, int32_t(after.size()));
        if (TbHandleGetSize(text) == int32_t(after.size()) && !after.empty())
            std::memcpy(*text, after.data(), after.size());
    }
    // The line is freed on both ways out; it may also be one that OnEnded created when parsing
    // gave none.
    if (line)
        TbHandleDispose(line);
    return accepted;
}

// Edits tokens in place. A null handle gets a new line first, which is disposed of and set back to
// null on cancel, so the caller finds the same state as before.
bool EditFormulaHandle(int16_t table, Handle* formula, int32_t kind, bool acceptSubfields)
{
    if (formula == nullptr)
        return false;
    const bool made = *formula == nullptr;
    if (made)
        *formula = NewTokenLine();
    // Taken before the dialog runs, so that a cancelled edit can put back the former size and
    // bytes.
    Handle kept = CopyHandle(*formula);
    const bool accepted = RunFormulaEditor(table, formula, kind, true, kFormulaFileType, acceptSubfields);
    if (!accepted) {
        if (made) {
            TbHandleDispose(*formula);
            *formula = nullptr;
        } else if (kept) {
            TbHandleSetSize(*formula, TbHandleGetSize(kept));
            std::memcpy(**formula, *kept, size_t(TbHandleGetSize(kept)));
        }
    }
    if (kept)
        TbHandleDispose(kept);
    return accepted;
}

bool EditFormulaTextHandle(int16_t table, Handle text) { return EditFormulaText(table, text); }
