/*
 * Reads and rewrites the project method table and runs the actions built on it: making, naming,
 * opening, renaming, deleting and flagging methods. Lookups read the loaded table in place, while
 * a change edits a private copy and writes the whole table back. A method is two linked pieces, a
 * 'CC7Q' code resource and a record holding its number; a record's index is just its position and
 * shifts when an earlier record goes. NewProjectMethod writes the record before the code and
 * MakeProjectMethod the code before the record; each takes its first piece back when the second
 * cannot be made.
 */
#include "design/explorer/ProjectMethods.h"

#include "app/DesignWindowRegistry.h"
#include "app/ProcessTable.h"
#include "app/VSecurityManager.h"
#include "design/explorer/ExplorerItems.h"
#include "design/explorer/GroupMgr.h"
#include "design/explorer/MethodItems.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "forms/lists/FlowchartEditor.h"
#include "framework/core/VSystem.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "framework/core/VString.h"
#include "host/DialogArrays.h"
#include "host/DialogProvider.h"
#include "language/code/CodeDescriptors.h"
#include "language/code/StructureHelpers.h"
#include "language/commands/StructureMethods.h"
#include "language/runtime/TokenisedCode.h"
#include "net/transport/ProcInfo.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <vector>

namespace {

constexpr ResType kMethodTable = "TP7Q"_os;
constexpr int16_t kCodeTitles = 36, kMethodTitleItem = 5;

// A private copy that a caller can edit and pass to WriteTable. A table that cannot be read comes
// back empty, so appending to it starts a new table with record 0.
std::vector<uint8_t> ReadTable()
{
    std::vector<uint8_t> bytes;
    Handle copy = nullptr;
    if (GetResourceCopy(kMethodTable, 0, &copy, true) == noErr && copy) {
        const int32_t size = TbHandleGetSize(copy);
        bytes.assign(reinterpret_cast<const uint8_t*>(*copy), reinterpret_cast<const uint8_t*>(*copy) + size);
        TbHandleDispose(copy);
    }
    // A partial record at the end is no record.
    bytes.resize(bytes.size() - bytes.size() % kMethodRecordBytes);
    return bytes;
}

// The table as the structure holds it in memory (read without a copy: the lists sort
// by it); null without one. Whole records only.
const uint8_t* LoadedTable(int32_t* count)
{
    *count = 0;
    // The pointer returned goes into the resource's own block, so the functions here finish with
    // it before they return and copy out what they keep. A size of 100 bytes counts as 2 records
    // (88 bytes).
    Handle h = PseudoGetResource(kMethodTable, 0, true);
    if (!h || !*h)
        return nullptr;
    *count = TbHandleGetSize(h) / kMethodRecordBytes;
    return reinterpret_cast<const uint8_t*>(*h);
}

// The language's list of methods is dropped even when the write failed.
bool WriteTable(const std::vector<uint8_t>& bytes)
{
    const OSErr err = WriteResourceData(kMethodTable, 0, bytes.data(), int32_t(bytes.size()), true);
    ForgetStructureMethods();
    return err == noErr;
}

// The length byte comes first, so the characters start at p + 1. They are copied as they are,
// without a change of encoding; Wide is the one that converts.
std::string Text(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// `out` needs room for limit + 1 bytes and `limit` may not pass 255, the most a length byte holds.
// Longer text is cut without a word: 40 characters with limit 31 store 31.
void SetPascal(StringPtr out, const std::string& text, size_t limit)
{
    out[0] = uint8_t(std::min(text.size(), limit));
    std::memcpy(out + 1, text.data(), out[0]);
}

std::string Indexed(int16_t list, int16_t item)
{
    uint8_t text[256] = { 0 };
    GetIndexedString(text, list, item);
    return Text(text);
}

void AlertIndexed(int16_t list, int16_t item) { AlertDialogText(Indexed(list, item)); }

// The structure's flag word ('PR7Q' 0 at 2): bit 10 the flowchart editor preferred (and,
// for code that is no project method, fixed), bit 11 the listing editor fixed.
constexpr uint16_t kPreferFlowchart = 0x0400, kFixListing = 0x0800;

// Answers 0, neither editor preferred nor fixed, when the resource is absent or too short to hold
// the word.
uint16_t StructureFlags()
{
    Handle h = PseudoGet1Resource("PR7Q"_os, 0);
    uint16_t flags = 0;
    // The word takes bytes 2 and 3, so fewer than 4 bytes cannot hold it.
    if (h && *h && TbHandleGetSize(h) >= 4)
        std::memcpy(&flags, *h + 2, 2);
    return flags;
}

// Having no current file counts as changeable; the answer is no only for an open file that cannot
// be written.
bool StructureMayChange()
{
    const int16_t file = PseudoCurResFile();
    return file <= 0 || PseudoIsResFileWritable(file);
}

// The bytes are copied out instead of read through a cast pointer, so the record may start at any
// address.
uint16_t AttributesOf(const uint8_t* record)
{
    uint16_t a = 0;
    std::memcpy(&a, record + kMethodAttributesAt, 2);
    return a;
}

int16_t NumberOf(const uint8_t* record)
{
    int16_t n = 0;
    std::memcpy(&n, record + kMethodNumberAt, 2);
    return n;
}

// Returns and line feeds are taken off the end but not off the front: a name that starts with a
// return keeps it and is then refused by ValidMethodName.
std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\t'))
        ++start;
    return s.substr(start);
}

// A method name: printable characters only.
bool ValidMethodName(const std::string& name)
{
    if (name.empty())
        return false;
    // The unsigned type matters: characters of 128 and up, such as accented letters, would be
    // negative in a signed char and fail the test against 32.
    for (unsigned char c : name)
        if (c < 32 || c == 127)
            return false;
    return true;
}

// Characters below 0x80 are the same in both encodings; the others are looked up from 0x80 on, so
// 0x8E reads entry 14 of the table.
std::u16string Wide(ConstStringPtr p)
{
    std::u16string out;
    for (int i = 1; i <= p[0]; ++i)
        out += p[i] < 0x80 ? char16_t(p[i]) : kMacRomanHighToUnicode[p[i] - 0x80];
    return out;
}

// The group manager learns of a method made: its item in the list of kind 2 (the group
// chosen for new methods takes it once groups are kept).
void AddMethodItem(int32_t index, int16_t number)
{
    GroupMgr* groups = TheGroupMgr();
    if (!groups)
        return;
    groups->AddMethodItem(index, number);
}

} // namespace

// Everything that can refuse comes first: rights, a missing record, then the question. After that
// the editor goes, then the record, then the code, so a record that cannot be removed keeps its
// code.
bool DeleteProjectMethod(int16_t number, bool noAsk)
{
    if (VSecurityManager* security = TheSecurityManager(); security && !security->IsDesignerOrAdministrator())
        return false;
    // Number 0 is shared by records whose code has not been made yet, so it identifies no method.
    const int32_t index = number != 0 ? FindMethodIndexByNumber(number) : -1;
    uint8_t record[kMethodRecordBytes] = {};
    if (index < 0 || !ReadMethodRecord(index, record))
        return false;
    if (!noAsk) {
        // The stored length is held to 31, the room the 32-byte name field has after its length
        // byte.
        uint8_t name[256] = { std::min<uint8_t>(record[0], 31) };
        std::memcpy(name + 1, record + 1, name[0]);
        uint8_t templ[256] = {}, message[256] = {};
        GetIndexedString(templ, kTrashQuestionList, 8);
        FormatCaretMessage(message, templ, name);
        if (!ConfirmDialog(nullptr, message))
            return false;
    }
    // The editor must go while the method still exists, since it is open on the code removed
    // below.
    CloseDesignWindowOf(number);
    if (!RemoveMethodRecord(index))
        return false;
    PseudoRemoveResourceByID("CC7Q"_os, number, true);
    PseudoRemoveResourceByID("CCHE"_os, number, true);
    if (const int16_t file = PseudoCurResFile(); file > 0)
        PseudoUpdateResFile(file);
    // `index` is where the record stood before its removal; by now the next record, if there is
    // one, has that position.
    if (GroupMgr* groups = TheGroupMgr())
        groups->OnMethodDeleted(number, index);
    return true;
}

int32_t ProjectMethodCount()
{
    int32_t count = 0;
    LoadedTable(&count);
    return count;
}

// `record` must have room for 44 bytes and is left untouched when the answer is false, which is
// why DeleteProjectMethod and the others test the answer before reading it.
bool ReadMethodRecord(int32_t index, uint8_t* record)
{
    int32_t count = 0;
    const uint8_t* table = LoadedTable(&count);
    if (!table || index < 0 || index >= count)
        return false;
    std::memcpy(record, table + size_t(index) * kMethodRecordBytes, kMethodRecordBytes);
    return true;
}

// A linear search in table order, so the lowest matching index wins. The default `except` of -1
// equals no index and leaves nothing out.
int32_t FindMethodIndexByName(ConstStringPtr name, int32_t except)
{
    int32_t count = 0;
    const uint8_t* table = LoadedTable(&count);
    for (int32_t i = 0; table && i < count; ++i) {
        const uint8_t* r = table + size_t(i) * kMethodRecordBytes;
        // The name is copied with its length held to 31, so that a larger length byte cannot carry
        // the comparison into the number and attributes behind the name.
        uint8_t stored[32] = { uint8_t(std::min<uint8_t>(r[0], 31)) };
        std::memcpy(stored + 1, r + 1, stored[0]);
        if (i != except && ComparePStringsIntl(stored, name, kCompareMatch) == 0)
            return i;
    }
    return -1;
}

int32_t FindMethodIndexByNumber(int16_t number)
{
    int32_t count = 0;
    const uint8_t* table = LoadedTable(&count);
    for (int32_t i = 0; table && number != 0 && i < count; ++i)
        if (NumberOf(table + size_t(i) * kMethodRecordBytes) == number)
            return i;
    return -1;
}

// Does not look for a record of the same name: callers that care search first.
int32_t AppendMethodRecord(ConstStringPtr name, int16_t number, uint16_t attributes)
{
    std::vector<uint8_t> table = ReadTable();
    const size_t at = table.size();
    table.resize(at + kMethodRecordBytes, 0);
    // Taken after the resize, which may move the bytes. The new record is zeroed, so the bytes not
    // set below stay 0.
    uint8_t* r = table.data() + at;
    r[0] = uint8_t(std::min<uint8_t>(name[0], 31));
    std::memcpy(r + 1, name + 1, r[0]);
    std::memcpy(r + kMethodNumberAt, &number, 2);
    std::memcpy(r + kMethodAttributesAt, &attributes, 2);
    VSecurityManager* security = TheSecurityManager();
    const int16_t owner = security ? int16_t(security->CurrentUserAttribute()) : int16_t(0);
    std::memcpy(r + kMethodOwnerAt, &owner, 2);
    if (!WriteTable(table))
        return -1;
    // The old size in bytes gives the new index: three records take 132 bytes, and 132 / 44 is 3,
    // the position of the fourth.
    return int32_t(at / kMethodRecordBytes);
}

// Later records move down by one, so an index held for one of them must be looked up again after
// this.
bool RemoveMethodRecord(int32_t index)
{
    std::vector<uint8_t> table = ReadTable();
    // The end of the record must lie within the table. With three records (132 bytes) index 2 ends
    // at 132 and passes, while index 3 would end at 176 and is refused.
    if (index < 0 || size_t(index + 1) * kMethodRecordBytes > table.size())
        return false;
    table.erase(table.begin() + ptrdiff_t(index) * kMethodRecordBytes,
                table.begin() + ptrdiff_t(index + 1) * kMethodRecordBytes);
    return WriteTable(table);
}

// `change` gets a pointer into the private copy, good only during the call, and may write the
// record's 44 bytes and no more.
bool ChangeMethodRecord(int32_t index, const std::function<void(uint8_t*)>& change)
{
    std::vector<uint8_t> table = ReadTable();
    if (index < 0 || size_t(index + 1) * kMethodRecordBytes > table.size())
        return false;
    change(table.data() + size_t(index) * kMethodRecordBytes);
    return WriteTable(table);
}

NewMethodAnswer RunNewMethodDialog(StringPtr nameBuffer, bool naming, StringPtr title)
{
    NewMethodAnswer answer;
    // The proposed name may already be in the table, as it is for NewProjectMethod; that record is
    // left out of the search for a taken name, so the proposal can be accepted as it stands.
    const int32_t self = naming ? FindMethodIndexByName(nameBuffer) : -1;
    const bool flowchart = (StructureFlags() & kPreferFlowchart) != 0;
    DialogVariables vars { { "rListing", flowchart ? "0" : "1" }, { "rFlowchart", flowchart ? "1" : "0" } };
    // The groups, the one new methods go to chosen.
    GroupMgr* groups = TheGroupMgr();
    std::vector<Object7QGroup*> pickable;
    if (naming) {
        vars["NameProc"] = Text(nameBuffer);
        // Without the Explorer's model only "out of any group".
        std::vector<std::string> names { Indexed(447, 4) };
        const int16_t chosen = groups ? groups->FillGroupPopup(names, pickable, kItemMethod) : int16_t(1);
        vars["tObjGroups.items"] = JoinDialogArray(names);
        vars["tObjGroups"] = std::to_string(chosen);
    }
    for (;;) {
        // The same variables go into each round, so after a refused name the dialog comes back
        // with the trimmed name and the other choices as they were left.
        const FormDialogAnswer shown = RunFormDialog(naming ? "ProcType" : "ProcType2", vars);
        if (!shown.accepted)
            return answer;
        answer.editorKind = vars["rFlowchart"] == "1" ? kFlowchartEditor : kListingEditor;
        if (!naming)
            break;
        const std::string name = Trimmed(vars["NameProc"]).substr(0, 31);
        vars["NameProc"] = name;
        if (!ValidMethodName(name)) {
            VSystem::Beep();
            continue;
        }
        uint8_t pascal[32];
        SetPascal(pascal, name, 31);
        if (FindMethodIndexByName(pascal, self) >= 0) {
            AlertIndexed(kMethodNameAlerts, 1);
            continue;
        }
        // The caller's buffer, which needs 32 bytes, is written only once the name has passed; a
        // cancel leaves the proposal in it.
        std::memcpy(nameBuffer, pascal, size_t(pascal[0]) + 1);
        break;
    }
    answer.accepted = true;
    answer.cancelled = false;
    if (naming && title) {
        SetPascal(title, Indexed(kCodeTitles, kMethodTitleItem) + Text(nameBuffer), 255);
    }
    if (naming && groups) {
        // Pop-up elements count from 1 and `pickable` from 0, so element 3 takes pickable[2]. A
        // number outside the list gives no group, answered as 0.
        const int32_t element = std::atoi(vars["tObjGroups"].c_str());
        Object7QGroup* group = element >= 1 && size_t(element) <= pickable.size() ? pickable[size_t(element - 1)] : nullptr;
        groups->SetTargetGroup(group, kItemMethod);
        answer.group = group ? group->Number() : 0;
    }
    return answer;
}

bool OpenCodeEditor(int16_t group, int32_t owner, int16_t number, ConstStringPtr title, StringPtr nameBuffer,
                    bool* changed, ACodeDesc* code)
{
    // Ownership is taken before the first test, so `code` is deleted on every way out, the
    // refusals included.
    std::unique_ptr<ACodeDesc> held(code);
    if (changed)
        *changed = false;
    if (group > 0 && !ProcessUserInGroup(group, CurrentProcessNumber())) {
        AlertIndexed(kDesignRightsList, 1);
        return false;
    }
    if (number != 0) {
        ModuleMgr* modules = TheModuleMgr();
        if (modules && !modules->IsObjectReadable("CC7Q"_os, number)) {
            AlertIndexed(444, 1);
            return false;
        }
        // Looked for before anything is built, so that a second request does not put another
        // editor on the same code.
        if (MethodEditor* open = FindMethodEditor(number)) {
            if (TbWindow* w = open->GetToolboxWindow())
                TbWindowSelect(w);
            return true;
        }
    }
    uint8_t shownTitle[256] = { 0 };
    if (title)
        std::memcpy(shownTitle, title, size_t(title[0]) + 1);
    if (number == 0) {
        if (!StructureMayChange()) {
            AlertIndexed(92, 4);
            return false;
        }
        const bool project = owner == kNewProjectMethodOwner;
        // Must come before the dialog, which overwrites `nameBuffer` with the chosen name; the
        // record still carries the proposed one.
        const int32_t self = project && nameBuffer ? FindMethodIndexByName(nameBuffer) : -1;
        NewMethodAnswer answer;
        const uint16_t flags = StructureFlags();
        if (!project && (flags & (kFixListing | kPreferFlowchart)) != 0) {
            // The structure fixes the editor of code that is no project method.
            answer.accepted = true;
            // The listing editor wins when both bits are set: flags of 0x0C00 open a listing.
            answer.editorKind = (flags & kFixListing) != 0 ? kListingEditor : kFlowchartEditor;
        } else {
            answer = RunNewMethodDialog(nameBuffer, project && nameBuffer, shownTitle);
        }
        if (!answer.accepted)
            return false;
        if (answer.editorKind == kFlowchartEditor) {
            number = NewFlowchartMethodCode();
        } else {
            MethodCode empty;
            // `number` goes in as 0 and comes back as the number of the new code; a failure puts
            // it back to 0 for the test below.
            if (SaveMethodCode(&number, empty) != noErr)
                number = 0;
        }
        if (number == 0) {
            AlertDialogText("The method's code could not be made.");
            return false;
        }
        // Set as soon as the code exists, before the opening steps that can still fail.
        // NewProjectMethod reads it to tell a cancel from a failed open.
        if (changed)
            *changed = true;
        if (project && self >= 0)
            ChangeMethodRecord(self, [&](uint8_t* r) {
                // The whole name field is cleared first, so that a shorter name leaves no letters
                // of the longer one behind it.
                std::memset(r, 0, 32);
                r[0] = nameBuffer[0];
                std::memcpy(r + 1, nameBuffer + 1, nameBuffer[0]);
                std::memcpy(r + kMethodNumberAt, &number, 2);
            });
    }
    // A number given by the caller may have no code behind it, so this is tested before either
    // kind of editor is opened.
    if (PseudoGetResourceSize("CC7Q"_os, number) <= 0) {
        AlertDialogText(Indexed(90, 1) + std::to_string(PseudoResError()));
        return false;
    }
    // The flowchart window takes the method's name when there is no title to show.
    if (IsFlowchartMethod(number))
        return OpenFlowchartWindow(number, 0, shownTitle[0] ? shownTitle : nameBuffer) != nullptr;
    // A project method's editor is found again by its name.
    const bool project = owner == kNewProjectMethodOwner || (held && held->Kind() == kCodeProject);
    if (project && nameBuffer && nameBuffer[0])
        return EditMethodNamed(Wide(nameBuffer), false) != nullptr;
    Handle record = NewDesignWindowRecord(kMethodEditorRecordKind);
    if (!record)
        return false;
    // A failed open takes the record with the editor.
    return OpenMethodEditor(record, 0, shownTitle, number, nullptr) != 0;
}

int32_t NewProjectMethod()
{
    if (!StructureMayChange()) {
        AlertIndexed(92, 4);
        return -1;
    }
    const int32_t count = ProjectMethodCount();
    uint8_t name[256];
    SetPascal(name, Indexed(kProposedNameList, kProposedNameItem) + std::to_string(count + 1), 31);
    // The record is added with number 0 first because OpenCodeEditor finds it by its proposed name
    // and fills in the chosen name and the code's number.
    const int32_t index = AppendMethodRecord(name, 0);
    if (index < 0)
        return -1;
    bool changed = false;
    // A cancel (or code that could not be made) takes the record back; code made before
    // a failed open stays with its record.
    if (!OpenCodeEditor(0, kNewProjectMethodOwner, 0, nullptr, name, &changed, new AProcDesc()) && !changed) {
        RemoveMethodRecord(index);
        return -1;
    }
    uint8_t record[kMethodRecordBytes];
    int16_t number = 0;
    // OpenCodeEditor does not hand the new number back, so it is read from the record.
    if (ReadMethodRecord(index, record))
        std::memcpy(&number, record + kMethodNumberAt, 2);
    AddMethodItem(index, number);
    RefreshMethodEditorLists();
    return index;
}

// The code is saved first because the record needs its number. `number` is 0 whenever the answer
// is -1. The name is not checked here; CreateProjectMethod does that before it calls.
int32_t MakeProjectMethod(ConstStringPtr name, const char* text, int16_t* number)
{
    *number = 0;
    MethodCodeBuilder builder;
    bool built = true;
    // Lines end with a return, a line feed or both.
    std::string lines;
    // A line feed right after a return is skipped and any other becomes a return: "a\r\nb\nc"
    // turns into "a\rb\rc".
    for (const char* c = text; c && *c; ++c)
        if (*c != '\n' || c == text || c[-1] != '\r')
            lines += *c == '\n' ? '\r' : *c;
    // Text without a character adds no line, and the method is made with empty code. AddLine comes
    // first in the test, so the remaining lines are still handed to the builder after one has
    // failed.
    if (!lines.empty())
        for (Handle line : TokeniseLines(0, reinterpret_cast<const uint8_t*>(lines.data()), int32_t(lines.size())))
            built = builder.AddLine(line) && built;
    MethodCode code = builder.Take();
    const OSErr err = built ? SaveMethodCode(number, code) : OSErr(memFullErr);
    DisposeMethodCode(&code);
    if (err != noErr || *number == 0) {
        AlertDialogText("The method's code could not be written (error " + std::to_string(err) + ").");
        *number = 0;
        return -1;
    }
    const int32_t index = AppendMethodRecord(name, *number);
    if (index < 0) {
        // Without a record the code could not be reached as a project method, so it is taken out
        // again.
        PseudoRemoveResourceByID("CC7Q"_os, *number, true);
        AlertDialogText("The method table could not be written.");
        *number = 0;
    }
    return index;
}

int16_t CreateProjectMethod(const char* name, const char* text, bool openEditor)
{
    if (name == nullptr || text == nullptr || name[0] == 0)
        return 1;
    uint8_t pascal[32];
    // Cut before the search, so it is the name as it will be stored that is compared with the
    // others.
    SetPascal(pascal, std::string(name), 30);
    if (FindMethodIndexByName(pascal) >= 0) {
        AlertIndexed(kMethodNameAlerts, 1);
        return 1;
    }
    int16_t number = 0;
    const int32_t index = MakeProjectMethod(pascal, text, &number);
    if (index < 0)
        return 1;
    if (openEditor) {
        // The group manager and the lists hear of the method only after this, so undoing it takes
        // no more than removing the record and the code.
        if (EditMethodNamed(Wide(pascal), false) == nullptr) {
            RemoveMethodRecord(index);
            PseudoRemoveResourceByID("CC7Q"_os, number, true);
            return 2;
        }
    }
    AddMethodItem(index, number);
    RefreshMethodEditorLists();
    return 0;
}

// `name` needs room for 32 bytes, because a refusal writes the current name back into it, and that
// may be longer than the one given.
bool RenameMethod(int16_t number, StringPtr name)
{
    const int32_t index = FindMethodIndexByNumber(number);
    uint8_t record[kMethodRecordBytes];
    if (index < 0 || !ReadMethodRecord(index, record))
        return false;
    uint8_t current[32] = { uint8_t(std::min<uint8_t>(record[0], 31)) };
    std::memcpy(current + 1, record + 1, current[0]);
    auto refuse = [&](int16_t list, int16_t item) {
        AlertIndexed(list, item);
        std::memcpy(name, current, size_t(current[0]) + 1);
        return false;
    };
    // The one refusal after the method is found that restores the name without an alert.
    if (!StructureMayChange()) {
        std::memcpy(name, current, size_t(current[0]) + 1);
        return false;
    }
    if (name[0] > 31)
        name[0] = 31;
    if (name[0] == 0)
        return refuse(kMethodNameAlerts, 3);
    // The method's own record is left out, so giving it the name it already has is not refused as
    // taken.
    if (FindMethodIndexByName(name, index) >= 0)
        return refuse(kMethodNameAlerts, 1);
    // A method offered as a web service, or listed in the WSDL, must keep a name that is valid in
    // XML; other methods are spared the test.
    if ((AttributesOf(record) & (kMethodWebService | kMethodInWsdl)) != 0 && !IsValidXmlName(Text(name)))
        return refuse(kWebNameList, kWebNameItem);
    if (GroupMgr* groups = TheGroupMgr())
        if (Object7Q* item = groups->FindDesignObject("CC7Q"_os, number)) {
            item->Rename(name);
            groups->methodsChanged = true;
        }
    // The item writes the record when there is one; the table is written in any case.
    ChangeMethodRecord(index, [&](uint8_t* r) {
        std::memset(r, 0, 32);
        r[0] = name[0];
        std::memcpy(r + 1, name + 1, name[0]);
    });
    if (ProcInfoManager* registry = TheProcInfoManager())
        registry->RefreshMethodAt(index, true);
    // Must follow the table write, since the title is built from the name in the record.
    UpdateMethodWindowTitles(number);
    RefreshMethodEditorLists();
    return true;
}

// Does nothing for a method without an open editor or without a record. The document's name and
// the window's title are set apart, as the title carries a prefix.
void UpdateMethodWindowTitles(int16_t number)
{
    MethodEditor* editor = FindMethodEditor(number);
    const int32_t index = FindMethodIndexByNumber(number);
    uint8_t record[kMethodRecordBytes];
    if (!editor || index < 0 || !ReadMethodRecord(index, record))
        return;
    uint8_t name[32] = { uint8_t(std::min<uint8_t>(record[0], 31)) };
    std::memcpy(name + 1, record + 1, name[0]);
    editor->Document().SetName(Wide(name));
    uint8_t title[256];
    SetPascal(title, Indexed(kCodeTitles, kMethodTitleItem) + Text(name), 255);
    const std::u16string wide = Wide(title);
    VStr<255> shown;
    shown.FromUniChars(wide.data(), 0, int32_t(wide.size()));
    editor->SetText(shown);
}

// Changes go into one copy of the table, written once at the end, however many methods match.
void SetMethodAttribute(int16_t type, bool value, ConstStringPtr pattern)
{
    if (type < 1 || type > 4)
        return;
    std::vector<uint8_t> table = ReadTable();
    std::vector<int32_t> offered;
    bool matched = false;
    for (size_t i = 0; i < table.size() / kMethodRecordBytes; ++i) {
        uint8_t* r = table.data() + i * kMethodRecordBytes;
        uint8_t stored[32] = { uint8_t(std::min<uint8_t>(r[0], 31)) };
        std::memcpy(stored + 1, r + 1, stored[0]);
        if (pattern && pattern[0] > 0 && ComparePStringsIntl(stored, pattern, kCompareMatch) != 0)
            continue;
        uint16_t a = AttributesOf(r);
        const uint16_t before = a;
        auto set = [&](uint16_t bit, bool on) { a = on ? uint16_t(a | bit) : uint16_t(a & ~bit); };
        switch (type) {
        case 1: set(kMethodInvisible, value); break;
        // Stored the other way round: the bit says the method is not offered, so true clears it. A
        // new method's attributes of 8 become 0.
        case 2: set(kMethodNotForActions, !value); break;
        case 3: set(kMethodWebService, value); break;
        case 4:
            // This goes on to the next record, so a method that is no web service is neither
            // changed nor counted as matched.
            if ((a & kMethodWebService) == 0)
                continue;
            set(kMethodInWsdl, value);
            break;
        default: break;
        }
        matched = true;
        std::memcpy(r + kMethodAttributesAt, &a, 2);
        if (type == 3 && a != before)
            offered.push_back(int32_t(i));
    }
    if (matched)
        WriteTable(table);
    // Told after the write, and only about methods whose web-service bit really changed.
    if (ProcInfoManager* registry = TheProcInfoManager())
        for (int32_t i : offered)
            registry->RefreshMethodAt(i, true);
    if (GroupMgr* groups = TheGroupMgr())
        groups->methodsChanged = true;
    RefreshMethodEditorLists();
}

void RunMethodPropertiesForAll()
{
    // Lives across calls, so a second request while the dialog is up returns at once.
    static bool open = false;
    if (open)
        return;
    VSecurityManager* security = TheSecurityManager();
    if (security && !security->IsDesignerOrAdministrator()) {
        AlertIndexed(kDesignRightsList, 1);
        return;
    }
    open = true;
    std::vector<std::string> names;
    // The order fixes the property numbers: the first name is type 1 of SetMethodAttribute and the
    // fourth type 4.
    for (int16_t item : { 8, 7, 9, 6 })
        names.push_back(Indexed(kMethodPropertyList, item));
    DialogVariables vars { { "vProperty", JoinDialogArray(names) }, { "xProperty", "1" }, { "rbTrue", "0" },
                           { "rbFalse", "1" }, { "vMethNameMatch", "@" } };
    for (;;) {
        const FormDialogAnswer answer = RunFormDialog("Proc_Info_All", vars);
        if (!answer.accepted || answer.button != "bApplyAll")
            break;
        // The pop-up answers the element chosen: its text, or its number.
        const std::string chosen = vars["vProperty"];
        // A name that does not start with a number gives 0 here; the loop below then replaces it
        // by the position of the matching text.
        int property = std::atoi(chosen.c_str());
        for (size_t k = 0; k < names.size(); ++k)
            if (!names[k].empty() && chosen == names[k])
                property = int(k + 1);
        // The answer has overwritten the list in this variable, so the list is put back before the
        // next round.
        vars["vProperty"] = JoinDialogArray(names);
        if (property < 1 || property > 4)
            continue;
        uint8_t pattern[256];
        SetPascal(pattern, vars["vMethNameMatch"], 255);
        SetMethodAttribute(int16_t(property), vars["rbTrue"] == "1", pattern);
    }
    open = false;
}
