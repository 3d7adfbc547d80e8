/*
 * Runs language commands 807 to 810 through one registered body that switches on the command
 * number. The four bodies first let FormOfCall resolve the table and form name, which also points
 * TheUserFormFiles at the open structure and its companion; the user form functions work on those
 * two files, so they are called after it. The bodies then read their remaining parameters, return
 * at once if a command error is pending, and otherwise report their code through Finish.
 */
#include "design/formeditor/UserFormCommands.h"

#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/UserForms.h"

#include "app/VSecurityManager.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/services/InterpreterServices.h"
#include "storage/CPseudoResFile.h"
#include "support/resources/FormResources.h"
#include "storage/CPseudoResManager.h"
#include "toolbox/Text.h"

#include <cstring>
#include <string>

namespace {

enum : int16_t {
    kCmdEditUserForm = 807,
    kCmdNewUserForm = 808,
    kCmdUserFormList = 809,
    kCmdDeleteUserForm = 810,
};
enum : int16_t {
    kErrFormNotReadable = -9750,
    kErrNotInFormGroup = -9751,
    kErrNoSuchForm = -9753,
    kErrEmptyUserFormName = -9755,
};
constexpr OSType kStructureCreator = MakeOSType('7', 'Q', '0', '6');

// Null without a manager, an open database or a positive structure reference, so callers test the
// result.
CPseudoResFile* StructureFile()
{
    const DatabaseContext& c = TheDatabaseContext();
    CPseudoResManager* m = PseudoResManager();
    return m && c.open && c.structureRef > 0 ? m->FindFileByRefNum(c.structureRef) : nullptr;
}

// n counts from 1, so parameter 1 is params[0]. The count and null tests stand first, so that
// Param(n) is reached only for a parameter that was passed.
bool IsTable(const CommandCall& call, int16_t n)
{
    return n <= call.count && call.params[n - 1] != nullptr && IsFieldOperand(call.Param(n));
}

// The first parameters: the table (optional) and the form's name, checked. The form's
// resource id, 0 with the code in *code; *next is the number of the next parameter.
int16_t FormOfCall(CommandCall& call, int16_t* code, int16_t* next, int16_t* tableOut = nullptr)
{
    *code = 0;
    // With a table the form name is parameter 2 and *next is 3; without one they are 1 and 2.
    const bool tableGiven = IsTable(call, 1);
    const int16_t table = tableGiven ? OperandTable(call.Param(1)) : gInterpreterServices.DefaultTable();
    const int16_t n = tableGiven ? 2 : 1;
    *next = int16_t(n + 1);
    if (tableOut)
        *tableOut = table;
    // Zero-filled, so a missing name parameter stays an empty Pascal string and ends as
    // kErrNoSuchForm below.
    uint8_t name[256] = {};
    if (n <= call.count)
        GetStringParam(call, n, name);
    // Here 0 is returned with *code still 0, so callers must test CommandErrorPending before they
    // use either value.
    if (CommandErrorPending())
        return 0;
    const DatabaseContext& c = TheDatabaseContext();
    // Tables count from 1 and the vector from 0: table 3 reads formLists[2]. A table outside the
    // vector gives no list.
    Handle list = table > 0 && size_t(table) <= c.formLists.size() ? c.formLists[size_t(table - 1)] : nullptr;
    const int16_t index = list && name[0] != 0 ? FindFormByName(name, 0, list) : int16_t(0);
    // The call is needed for its effect as well as its result: it sets the design file that
    // DesignFormStamp reads further down.
    if (index <= 0 || !UseStructureUserFormFiles()) {
        *code = kErrNoSuchForm;
        return 0;
    }
    const uint8_t* entry = FormListEntry(list, index);
    int16_t group = 0, id = 0;
    std::memcpy(&group, entry + kFormEntryAccessOffset, 2);
    std::memcpy(&id, entry + kFormEntryIdOffset, 2);
    // Group 0 skips the membership test.
    if (group != 0 && !UserInGroup(group, nullptr)) {
        *code = kErrNotInFormGroup;
        return 0;
    }
    // A stamp of 0 means that the form's bytes could not be read; the stamp of a readable form is
    // at least 1.
    if (DesignFormStamp(id) == 0) {
        *code = kErrFormNotReadable;
        return 0;
    }
    return id;
}

// "The command could not be completed." with the code, which the method's error
// handler finds in ERROR as it is.
constexpr int16_t kMessageNotCompleted = 5;

void Finish(int16_t code)
{
    // OK is set before the error is raised. The codes of this file are negative and are handed on
    // with the sign turned: -9753 goes out as 9753.
    SetOK(code == 0);
    if (code != 0)
        ThrowCommandErrorCode(int16_t(-code), kMessageNotCompleted);
}

// Byte 0 of the Pascal string is its length. Bytes below 0x80 pass unchanged; the others index a
// table that starts at 0x80, so 0x8A reads entry 10.
std::u16string Wide(const uint8_t* p)
{
    std::u16string out;
    for (int i = 1; i <= p[0]; ++i)
        out += p[i] < 0x80 ? char16_t(p[i]) : kMacRomanHighToUnicode[p[i] - 0x80];
    return out;
}

// 807: the user-mode editor. With a user form's name it edits that user form of the
// structure's user file; with a file, the form of that id in the file named.
void EditUserFormBody(CommandCall& call)
{
    // In full the parameters are table, form, user form and file, numbers 1 to 4; without the
    // table they are 1 to 3.
    int16_t code = 0, next = 0, table = 0;
    int16_t id = FormOfCall(call, &code, &next, &table);
    uint8_t userForm[256] = {}, file[256] = {};
    if (code == 0 && next <= call.count)
        GetStringParam(call, next, userForm);
    if (code == 0 && next + 1 <= call.count)
        GetStringParam(call, int16_t(next + 1), file);
    if (CommandErrorPending())
        return;
    if (code != 0) {
        Finish(code);
        return;
    }
    std::u16string path = Wide(file);
    if (userForm[0] != 0) {
        // From here on id is that of the user form, not of its base. As create is false, a missing
        // user form, or one whose base has changed since it was copied, gives 0.
        id = FindOrCreateUserForm(id, userForm, false);
        if (id == 0) {
            Finish(kUserFormNotFound);
            return;
        }
    }
    if (path.empty()) {
        CPseudoResFile* structure = StructureFile();
        if (!structure || structure->Path().empty()) {
            Finish(kUserFormNoFile);
            return;
        }
        const std::string companion = CPseudoCustResFile::CompanionPath(structure->Path());
        // The editor opens the file on its own: what the companion holds goes to disk
        // and the companion lets it go, so no stale map of it writes over the editor's.
        if (CPseudoCustResFile* user = structure->GetCustomFile(kStructureCreator)) {
            if (user->HasMap())
                user->Close(true);
            delete user;
        }
        // The cached list and the reference number belong to the companion just released. The next
        // UseStructureUserFormFiles call sets the number again.
        DropUserFormCache();
        TheUserFormFiles().user = -1;
        for (unsigned char ch : companion)
            path += ch < 0x80 ? char16_t(ch) : kMacRomanHighToUnicode[ch - 0x80];
    }
    Finish(OpenUserFormEditor(table, id, u"", path));
}

void NewUserFormBody(CommandCall& call)
{
    int16_t code = 0, next = 0;
    const int16_t id = FormOfCall(call, &code, &next);
    uint8_t name[256] = {};
    if (code == 0 && next <= call.count)
        GetStringParam(call, next, name);
    if (CommandErrorPending())
        return;
    // An error from FormOfCall comes first. A missing name parameter leaves the name empty and
    // gives the same code as an empty one.
    if (code == 0 && name[0] == 0)
        code = kErrEmptyUserFormName;
    Finish(code != 0 ? code : NewUserFormCommand(id, name));
}

void DeleteUserFormBody(CommandCall& call)
{
    int16_t code = 0, next = 0;
    const int16_t id = FormOfCall(call, &code, &next);
    uint8_t name[256] = {};
    if (code == 0 && next <= call.count)
        GetStringParam(call, next, name);
    if (CommandErrorPending())
        return;
    Finish(code != 0 ? code : DeleteUserFormCommand(id, name));
}

// 809: the names of the form's user forms that are up to date, in the list's order.
void UserFormListBody(CommandCall& call)
{
    int16_t code = 0, next = 0;
    const int16_t id = FormOfCall(call, &code, &next);
    if (CommandErrorPending())
        return;
    // A call without the array parameter gets the same code as an unknown form.
    if (code == 0 && next > call.count)
        code = kErrNoSuchForm;
    if (code != 0) {
        Finish(code);
        return;
    }
    std::vector<std::vector<uint8_t>> names;
    // The names are copied, length byte included ("Ab" takes 3 bytes), because the pointer leads
    // into a list that is gone once ForEachUserForm returns.
    code = ForEachUserForm(id, [&](ConstStringPtr name) { names.emplace_back(name, name + 1 + name[0]); });
    // Emptied even when the listing failed, so no names from before the call remain in the array.
    ResizeTextArrayParam(call, next, 0);
    for (const auto& name : names)
        AppendTextArrayElement(name.data());
    // Stored before Finish, which may raise an error.
    StoreArrayParam(call, next);
    Finish(code);
}

// One body for the four numbers, as they share one.
void UserFormBody(CommandCall& call)
{
    switch (call.number) {
    case kCmdEditUserForm: EditUserFormBody(call); break;
    case kCmdNewUserForm: NewUserFormBody(call); break;
    case kCmdUserFormList: UserFormListBody(call); break;
    case kCmdDeleteUserForm: DeleteUserFormBody(call); break;
    default: break;
    }
}

} // namespace

bool UseStructureUserFormFiles()
{
    UserFormFiles& files = TheUserFormFiles();
    CPseudoResFile* structure = StructureFile();
    // A structure without a path gets no companion: design is then set, user becomes -1 and the
    // result is false.
    CPseudoCustResFile* user = structure && !structure->Path().empty() ? structure->GetCustomFile(kStructureCreator)
                                                                       : nullptr;
    const int16_t design = structure ? structure->RefNum() : int16_t(-1);
    const int16_t userRef = user ? user->RefNum() : int16_t(-1);
    // Compared before the new numbers are stored, since a cached list belongs to the file it was
    // read from.
    if (files.design != design || files.user != userRef)
        DropUserFormCache();
    files.design = design;
    files.user = userRef;
    return user != nullptr;
}

void RegisterUserFormCommands()
{
    // Counts from the first number to the last, so the four command numbers must stay consecutive.
    for (int16_t number = kCmdEditUserForm; number <= kCmdDeleteUserForm; ++number)
        RegisterCommandBody(number, UserFormBody);
}

void UnregisterUserFormCommands()
{
    // A number that has meanwhile been given another body is left alone.
    for (int16_t number = kCmdEditUserForm; number <= kCmdDeleteUserForm; ++number)
        if (RegisteredCommandBody(number) == UserFormBody)
            RegisterCommandBody(number, nullptr);
    TheUserFormFiles() = UserFormFiles {};
    DropUserFormCache();
}
