/*
 * Runs the import and export, Base64 and array element commands, with the real work done by
 * routines of other subsystems. The bodies read their parameters from the CommandCall, hand them
 * over and store what comes back in the parameter or variable it came from. The settings BLOB and
 * the array are duplicated first and written back only after the routine succeeded, so its failure
 * leaves the caller's value as it was. Much of the code therefore settles which handle is still
 * owned here. One table ties command numbers to bodies, for registering and unregistering alike.
 */
#include "net/xml/ValueCommands.h"

#include "forms/services/FormRuntimeServices.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/VariableRefs.h"
#include "language/services/InterpreterServices.h"
#include "net/services/ImportExportServices.h"
#include "net/transport/HttpFormats.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>
#include <string>


namespace {

constexpr int32_t kMaxFileName = 255;
constexpr int16_t kErrNoDefaultTable = 5;

// A fixed string or a text as it stands (at most 255 characters); "" for any other value.
std::string FileNameParam(CommandCall& call, int16_t n)
{
    // A parameter that was not passed, or that gives no handle, counts as an empty name; no error
    // is raised here.
    if (n > call.count)
        return {};
    Handle h = GetTextParamHandle(call, n);
    if (!h)
        return {};
    // A name of 300 bytes keeps its first 255. The string takes its own copy, so the handle can be
    // disposed before returning.
    const int32_t length = std::min(TbHandleGetSize(h), kMaxFileName);
    std::string name(length > 0 ? *h : "", size_t(length));
    TbHandleDispose(h);
    return name;
}

// 665 and 666: the file name, then the settings BLOB or the star, then the star.
void EditorBody(CommandCall& call, bool import)
{
    std::string file = FileNameParam(call, 1);
    // Only the name for the export is converted here, in place and at the same length; the import
    // editor gets the bytes as they were read.
    if (!import && !file.empty())
        TbTextToNative(file.data(), int32_t(file.size()));
    bool show = false;
    bool withSettings = false;
    // (file) and (file, *) set show alone; (file, BLOB) sets withSettings alone; (file, BLOB, *)
    // sets both; (file, *, *) sets show alone. Without parameters both stay false.
    if (call.count == 1 || (call.count == 2 && IsStarParam(call, 2)))
        show = true;
    else if (call.count == 2)
        withSettings = true;
    else if (call.count == 3) {
        // A star in place of the settings passes none.
        withSettings = !IsStarParam(call, 2);
        show = IsStarParam(call, 3);
    }
    Handle settings = nullptr;
    if (withSettings) {
        // The routine works on a copy; the BLOB takes back the settings it used.
        LanguageValueRecord value = MakeUndefined();
        Handle given = GetBlobParamHandle(call, 2, value);
        // An error raised while the parameter was read is kept; the wrong-kind error is thrown
        // only when none is pending.
        if (value.type != kLvBlob || CommandErrorPending()) {
            ClearValue(value);
            if (!CommandErrorPending())
                ThrowCommandError(kErrWrongObjectKind);
            return;
        }
        // An empty BLOB gives a handle of size 0, which still differs from the null handle that
        // stands for a call without settings.
        const int32_t size = given ? TbHandleGetSize(given) : 0;
        settings = TbHandleNew(size);
        if (settings && size > 0)
            std::memcpy(*settings, *given, size_t(size));
        ClearValue(value);
        if (!settings)
            return;
    }
    ImportExportServices& s = gImportExportServices;
    const bool done = import ? s.RunImportEditor(file, settings, show) : s.RunExportEditor(file, settings, show);
    // A stored handle is not disposed here; after a run that answers false it is, so it is either
    // handed over or released, once.
    if (done && settings)
        SetBlobParamHandle(call, 2, settings);
    else if (settings)
        TbHandleDispose(settings);
}

// With a table or field as parameter 1 the file name is parameter 2; otherwise the name is
// parameter 1 and the default table is used. An operand whose table number is 0 also falls back to
// the default table, yet its name is still read from parameter 2.
void ByFormatBody(CommandCall& call, bool import, int16_t format)
{
    int16_t table = 0;
    int16_t nameParam = 1;
    if (call.count >= 1 && call.params[0] && IsFieldOperand(*call.params[0])) {
        table = OperandTable(*call.params[0]);
        nameParam = 2;
    }
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    if (table == 0) {
        ThrowCommandError(kErrNoDefaultTable);
        return;
    }
    const std::string file = FileNameParam(call, nameParam);
    TheFormRuntimeServices().CloseProcessDebugWindow();
    ImportExportServices& s = gImportExportServices;
    if (import)
        s.RunImportByFormat(file, table, format);
    else
        s.RunExportByFormat(file, table, format);
}

// 895 and 896: parameter 1, a BLOB (or a text), receives the coded or decoded bytes.
void Base64Body(CommandCall& call, bool encode)
{
    LanguageValueRecord value = MakeUndefined();
    Handle source = GetBlobParamHandle(call, 1, value);
    Handle temporary = nullptr;
    // For a BLOB, source is used through value, which is therefore cleared only after the coding.
    // For the other kinds the bytes go into temporary and value is cleared before the coding, so
    // each path clears it once.
    if (value.type != kLvBlob) {
        source = nullptr;
        if (CommandErrorPending()) {
            ClearValue(value);
            return;
        }
        // A text: its characters, from the variable's value or the operand itself.
        if (value.type == kLvText) {
            Handle text = value.TextHandle();
            // The smaller of the two lengths, so a count of 10 over a handle of 6 bytes copies 6
            // and never reads past its end.
            const int32_t length = text && *text ? std::min<int32_t>(value.TextCount(), TbHandleGetSize(text)) : 0;
            temporary = TbHandleNew(length);
            if (temporary && length > 0)
                std::memcpy(*temporary, *text, size_t(length));
        } else if (value.type == kLvFixedString || value.type == kLvAlpha) {
            // The first byte is the length, so the characters are copied from s + 1.
            uint8_t s[256] = {};
            GetValueText(value, s);
            temporary = TbHandleNew(s[0]);
            if (temporary && s[0] > 0)
                std::memcpy(*temporary, s + 1, s[0]);
        } else if (!IsVariableOperand(call.Param(1)) && !IsFieldOperand(call.Param(1))) {
            // A constant or an expression is read as text here. A variable or field of another
            // type leaves temporary null, and the command ends without changing it.
            temporary = GetTextParamHandle(call, 1);
        }
        ClearValue(value);
        if (!temporary)
            return;
        source = temporary;
    }
    Handle result = encode ? EncodeBase64Handle(source) : DecodeBase64Handle(source);
    if (!temporary)
        ClearValue(value);
    if (temporary)
        TbHandleDispose(temporary);
    // Text that does not decode leaves the parameter as it was.
    if (result)
        SetBlobParamHandle(call, 1, result);
}

// 227 and 228: the array variable, the position, the count (1 by default, never
// below 0).
void ArrayElementsBody(CommandCall& call, bool insert)
{
    const CommandOperand* op = GetVarParamRef(call, 1);
    if (!op)
        return;
    const VariableRef& ref = OperandVariable(*op);
    LanguageValueRecord& fetched = VariableCopy();
    if (!IsArrayType(fetched.type)) {
        ReleaseFetchedValue(ref, fetched);
        ThrowCommandError(kErrorNotAnArray);
        return;
    }
    // The elements are inserted or deleted in a duplicate. An error in the position, the count or
    // the routine then costs only that duplicate, and the variable keeps its old array.
    LanguageValueRecord array = MakeUndefined();
    const bool copied = DuplicateValue(fetched, array);
    ReleaseFetchedValue(ref, fetched);
    if (!copied) {
        ThrowCommandError(kErrorArrayMemory);
        return;
    }
    const int32_t position = GetLongParam(call, 2);
    const int32_t count = call.count >= 3 ? std::max<int32_t>(0, GetLongParam(call, 3)) : 1;
    if (CommandErrorPending()) {
        ClearValue(array);
        return;
    }
    const int16_t error = InsertArrayElements(count, position, array, insert);
    if (error != 0) {
        ClearValue(array);
        ThrowCommandError(error);
        return;
    }
    // Written, the variable owns the handles.
    if (SetVariableRefValue(ref, array))
        array = MakeUndefined();
    // Frees the duplicate when the variable did not take it; after a successful store this finds
    // an undefined value and the variable's handles survive.
    ClearValue(array);
}

struct Row {
    int16_t number;
    CommandBody body;
};

// Each lambda fixes the direction and, where there is one, the format, so that a plain function
// pointer can be registered. The table keeps these pointers, which lets UnregisterValueCommands
// compare them later.
const Row kRows[] = {
    { kCmdImportWithEditor, [](CommandCall& c) { EditorBody(c, true); } },
    { kCmdExportWithEditor, [](CommandCall& c) { EditorBody(c, false); } },
    { kCmdExportByFormat2, [](CommandCall& c) { ByFormatBody(c, false, 2); } },
    { kCmdExportByFormat3, [](CommandCall& c) { ByFormatBody(c, false, 3); } },
    { kCmdExportByFormat0, [](CommandCall& c) { ByFormatBody(c, false, 0); } },
    { kCmdImportByFormat2, [](CommandCall& c) { ByFormatBody(c, true, 2); } },
    { kCmdImportByFormat3, [](CommandCall& c) { ByFormatBody(c, true, 3); } },
    { kCmdImportByFormat0, [](CommandCall& c) { ByFormatBody(c, true, 0); } },
    { kCmdBlobToBase64, [](CommandCall& c) { Base64Body(c, true); } },
    { kCmdBase64ToBlob, [](CommandCall& c) { Base64Body(c, false); } },
    { kCmdInsertArrayElements, [](CommandCall& c) { ArrayElementsBody(c, true); } },
    { kCmdDeleteArrayElements, [](CommandCall& c) { ArrayElementsBody(c, false); } },
};

} // namespace

void RegisterValueCommands()
{
    for (const Row& row : kRows)
        RegisterCommandBody(row.number, row.body);
}

// A number that has been given another body since registration keeps it.
void UnregisterValueCommands()
{
    for (const Row& row : kRows)
        if (RegisteredCommandBody(row.number) == row.body)
            RegisterCommandBody(row.number, nullptr);
}
