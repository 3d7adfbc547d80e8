/*
 * Answers the compiler's requests against the program and the open structure: resources go out
 * through the compiler's Data call, and output comes back through PutResource into the host's
 * output file. The Describe methods push external routines, constants and modules to the compiler
 * one record at a time. Phase, progress, messages and the stop question pass to the host's task
 * and error list. GenerateCompilerMethod merges the compiler's declarations into a project method
 * and saves it. A method that switches the current resource file saves the old one first and puts
 * it back before it returns.
 */
#include "language/compiler/CompilerCallbacks.h"
#include "language/services/MethodCodeServices.h"

#include "app/GlobalInit.h"
#include "engine/database/DatabaseOpen.h"
#include "language/commands/StructureMethods.h"
#include "language/compiler/CompilerHost.h"
#include "language/compiler/CompilerTask.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "storage/ModuleMgr.h"
#include "framework/memory/HandleWrappers.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr uint32_t kListBoxRequest = 0x4754444C; // 'GTDL'
constexpr ResType kMethodTableType = 0x54503751;   // 'TP7Q'
// FindProjectMethod and GenerateCompilerMethod share this layout: a Pascal name in bytes 0 to 31,
// the code id at byte 32 and another 16-bit value at byte 34.
constexpr int32_t kMethodRecordSize = 44;
constexpr int32_t kMaxCommentBytes = 82;
constexpr int32_t kRoutineDescriptorSize = 76;
constexpr ResType kCodeResourceType = 0x43433751; // 'CC7Q'
constexpr int16_t kUnreadableTypingMethod = 57;

// Passes the compiler a pointer straight into the handle's block and returns whatever Data
// answers. Without a compiler, or with a null or emptied handle, the answer is 0 and Data is not
// called.
int32_t HandOver(ICompiler7Q* compiler, Handle h)
{
    if (compiler == nullptr || h == nullptr || *h == nullptr)
        return 0;
    return compiler->Data(TbHandleGetSize(h), *h);
}

// The length byte is capped at max, so a name whose length byte says 40 is read as 31 characters
// unless the caller allows more. A null pointer gives an empty string.
std::string Pascal(const uint8_t* p, size_t max = 31)
{
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], max));
}

bool SameName(const std::string& a, const std::string& b)
{
    // The sizes must be compared first, because this form of std::equal trusts b to be as long as
    // a. The cast to uint8_t keeps tolower defined for characters above 127.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

// For a parameter, the name is that of the method it belongs to, not one of its own.
struct DefinitionRec {
    int16_t number; // -1 a variable, else the parameter number
    std::string name;
};

// The project method of that name: its index (0-based) in 'TP7Q' 0 and its code's id.
bool FindProjectMethod(const std::string& name, int32_t* index, int16_t* codeId)
{
    // The table is looked up in the current pseudo resource file, so the caller must have selected
    // the structure before.
    Handle table = PseudoGetResource(kMethodTableType, 0, true);
    if (table == nullptr || *table == nullptr)
        return false;
    // The division drops an incomplete record at the end: 100 bytes hold 2 records of 44.
    const int32_t count = TbHandleGetSize(table) / kMethodRecordSize;
    for (int32_t i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const uint8_t*>(*table) + i * kMethodRecordSize;
        if (SameName(Pascal(e), name)) {
            *index = i;
            std::memcpy(codeId, e + 32, 2);
            return true;
        }
    }
    return false;
}

// Collects what the text of a method already mentions. Any variable token counts, wherever it
// stands on the line, and not only those inside a declaration. With parameters set, a parameter
// token is credited to the last method call before it on the same line: a call of Foo followed by
// parameter 1 gives { 1, "Foo" }.
std::vector<DefinitionRec> Definitions(const MethodCode& code, bool parameters)
{
    std::vector<DefinitionRec> defs;
    uint8_t token[kTokenBufferSize];
    for (int32_t i = 0; i < MethodLineCount(code); ++i) {
        Handle line = MethodLine(code, i);
        if (line == nullptr)
            continue;
        const int16_t length = LineTokenLength(line);
        int16_t position = 0;
        // Starts empty for each line, so a parameter is not credited to a method named on an
        // earlier line.
        std::string method;
        while (position < length) {
            // ReadLineToken moves position forward and fills token, whose payload starts at byte
            // 2: a Pascal name for variables and method calls, a 16-bit number for parameters.
            const uint8_t kind = ReadLineToken(line, token, &position);
            if (kind == kTokProcessVariable || kind == kTokInterprocessVariable) {
                defs.push_back({ -1, Pascal(token + 2) });
            } else if (parameters && kind == kTokMethodCall) {
                method = Pascal(token + 2);
            } else if (parameters && kind == kTokParameter && !method.empty()) {
                int16_t n = 0;
                std::memcpy(&n, token + 2, 2);
                defs.push_back({ n, method });
            } else if (kind == kTokEnd) {
                break;
            }
        }
    }
    return defs;
}

// Offsets count bytes from the start of the compiler's name block to a Pascal string. A negative
// offset gives an empty name, which GenerateCompilerMethod takes as a reason to skip the record.
std::string NameAt(const uint8_t* names, int32_t offset)
{
    return names == nullptr || offset < 0 ? std::string() : Pascal(names + offset);
}

} // namespace

// This is a list of refusals, so a type stays writable until it is added here. PutResource asks it
// before it touches the output file.
bool CompilerMayWriteType(uint32_t type)
{
    switch (type) {
    case 0x50523751: // 'PR7Q'
    case 0x46493751: // 'FI7Q'
    case 0x43433751: // 'CC7Q'
    case 0x44425052: // 'DBPR'
    case 0x464F3751: // 'FO7Q'
    case 0x54503751: // 'TP7Q'
    case 0x50533751: // 'PS7Q'
    case 0x46543751: // 'FT7Q'
    case 0x574E3751: // 'WN7Q'
        return false;
    default:
        return true;
    }
}

int32_t Q7Cto7Q::GetProgramResource(uint32_t type, int16_t id)
{
    const int16_t saved = TbResFileGetCurrent();
    const int16_t program = ApplicationResFileRef();
    // A negative reference means there is no program file to select; the lookup then runs from
    // whichever file is current.
    if (program >= 0)
        TbResFileSetCurrent(program);
    int32_t answer = 0;
    if (Handle h = TbResourceGet(type, id))
        answer = HandOver(fHost->Compiler(), h);
    TbResFileSetCurrent(saved);
    return answer;
}

// Returns 0 when the resource is not found, otherwise what the compiler's Data answers. The
// previous file is selected again only after the data has been handed over.
int32_t Q7Cto7Q::GetStructureResource(uint32_t type, int16_t id)
{
    const int16_t saved = PseudoCurResFile();
    PseudoUseResFile(CompilerStructureFile());
    Handle h = PseudoGetResource(type, id, true);
    const int32_t answer = h != nullptr ? HandOver(fHost->Compiler(), h) : 0;
    PseudoUseResFile(saved);
    return answer;
}

int16_t Q7Cto7Q::PutResource(uint32_t type, int16_t id, const void* data, int32_t size)
{
    // A refused request returns 0, the same value as noErr, so the result reports only failures of
    // the write itself. Null data is accepted with size 0.
    if (!CompilerMayWriteType(type) || fHost->OutputFile() < 0 || size < 0 || (data == nullptr && size > 0))
        return 0;
    const int16_t saved = PseudoCurResFile();
    fHost->UseOutputFile();
    const OSErr err = PseudoWriteResource(data, size, type, id, 0);
    PseudoUseResFile(saved);
    return err;
}

int32_t Q7Cto7Q::GetStructurePath()
{
    const std::string& path = TheDatabaseContext().structurePath;
    if (path.empty() || fHost->Compiler() == nullptr)
        return 0;
    // The extra byte takes the terminating zero along, so the compiler receives a complete C
    // string.
    return fHost->Compiler()->Data(int32_t(path.size() + 1), path.c_str());
}

void Q7Cto7Q::SetPhase(int32_t phase, const char* text)
{
    // The host may be without a task; the phase is then dropped, as progress is in SetProgress.
    if (ACompilerTask* task = fHost->Task())
        task->SetPhase(phase, text);
}

void Q7Cto7Q::SetProgress(int32_t done, int32_t total, int32_t third, int32_t fourth, const char* text)
{
    if (ACompilerTask* task = fHost->Task())
        task->SetProgress(done, total, third, fourth, text);
}

void Q7Cto7Q::AddError(int32_t method, int32_t line, const uint8_t* methodName, const char* message, int32_t length,
                       uint8_t isError)
{
    std::string text;
    if (message != nullptr && length > 0)
        text.assign(message, size_t(length));
    // The list takes ownership of the new error and deletes it if it already holds the same one.
    // The method name may use all 255 characters here, not the usual 31.
    fHost->Errors().Add(new ACompilerError(method, line, std::move(text), Pascal(methodName, 255), isError != 0));
}

uint8_t Q7Cto7Q::ShouldContinue()
{
    ACompilerTask* task = fHost->Task();
    // With no task there is nobody to ask for a stop, so the compiler is told to go on.
    return task == nullptr || task->ShouldContinue() ? 1 : 0;
}

// Every routine of the loaded plug-ins, in table order; a descriptor without a name
// is one removed. The plug-ins' own records are the registry's, which is not here:
// the compiler gets the owning entry's index and no record.
void Q7Cto7Q::DescribeExternalRoutines()
{
    ICompiler7Q* compiler = fHost != nullptr ? fHost->Compiler() : nullptr;
    int32_t count = 0;
    Handle routines = gInterpreterServices.ExternalRoutines(&count);
    if (compiler == nullptr || routines == nullptr || *routines == nullptr)
        return;
    // The count is limited to the whole descriptors that fit in the block: with 200 bytes, a
    // reported count of 5 becomes 2.
    count = std::min(count, TbHandleGetSize(routines) / kRoutineDescriptorSize);
    for (int32_t i = 0; i < count; ++i) {
        // The handle is dereferenced anew in each round, so the address stays right if the block
        // moved during the previous call to the compiler.
        const uint8_t* d = reinterpret_cast<const uint8_t*>(*routines) + i * kRoutineDescriptorSize;
        if (d[0] == 0)
            continue;
        int16_t owner = 0;
        std::memcpy(&owner, d + 38, 2);
        compiler->ExternalRoutine(d, d, 0, int16_t(d[47]), 0, owner, nullptr);
    }
}

// The named constants whose value is a real (3), a long integer (4) or a fixed
// string (12), with the resource and item they came from.
void Q7Cto7Q::DescribeConstants()
{
    ICompiler7Q* compiler = fHost != nullptr ? fHost->Compiler() : nullptr;
    V7QVariables* constants = NamedConstantsTable();
    if (compiler == nullptr || constants == nullptr)
        return;
    // Entries are numbered from 1, so the loop includes Count itself.
    for (int32_t i = 1; i <= constants->Count(); ++i) {
        Handle entry = constants->EntryAt(i);
        if (entry == nullptr || *entry == nullptr)
            continue;
        const uint8_t* e = reinterpret_cast<const uint8_t*>(*entry);
        const uint8_t type = e[kEntryValue];
        // A constant of another type gets kind 0 and is passed over.
        const int32_t kind = type == kLvReal ? 3 : type == kLvLong ? 4 : type == kLvAlpha ? 12 : 0;
        if (kind == 0)
            continue;
        // Two 16-bit numbers share one value, the resource in the high half and the item in the
        // low: 0x00800003 gives resource 128 and item 3.
        const uint32_t source = EntryCounter(entry);
        compiler->Constant(e, int16_t(source >> 16), int16_t(source & 0xFFFF), kind, e + kEntryValue);
    }
}

// Each module with its methods and forms (id, state, value: 8 bytes each).
void Q7Cto7Q::DescribeModules()
{
    ICompiler7Q* compiler = fHost != nullptr ? fHost->Compiler() : nullptr;
    ModuleMgr* modules = TheModuleMgr();
    if (compiler == nullptr || modules == nullptr)
        return;
    // The object lists are handed over as raw arrays, so the size of Objet7Q is part of the
    // interface with the compiler.
    static_assert(sizeof(Objet7Q) == 8, "the compiler reads 8-byte module objects");
    for (int32_t i = 0; i < modules->ModuleCount(); ++i) {
        const Module* m = modules->ModuleAt(i);
        // Builds a Pascal string: the length goes in byte 0 and is capped at 255, the most that
        // one byte and this buffer can hold.
        uint8_t name[256] = { uint8_t(std::min<size_t>(m->name.size(), 255)) };
        std::memcpy(name + 1, m->name.data(), name[0]);
        const std::vector<Objet7Q>& methods = m->lists[0];
        const std::vector<Objet7Q>& forms = m->lists[1];
        // An empty list is passed as a null pointer with count 0, since data() of an empty vector
        // need not be null.
        compiler->Module(name, int32_t(methods.size()), methods.empty() ? nullptr : methods.data(),
                         int32_t(forms.size()), forms.empty() ? nullptr : forms.data());
    }
}

// Plug-ins describe their variables in resource files of their own, which the
// registry of plug-ins opens; none is open here, so there is nothing to describe.
void Q7Cto7Q::DescribePluginVariables() {}

int16_t Q7Cto7Q::GetProgramResourceFile()
{
    const std::vector<int16_t>& refs = ProgramResourceFileRefs();
    // The last reference in the list is the one given; -1 stands for no file.
    return refs.empty() ? int16_t(-1) : refs.back();
}

int32_t Q7Cto7Q::DescribeListBox(const void* description, uint32_t request, void* receiver)
{
    (void)receiver;
    if (request != kListBoxRequest || description == nullptr)
        return 0;
    // List-box layouts are read by the list boxes, not built yet: the grid cannot load.
    return -1;
}

// Rebuilds the typing method of one slot: the old lines are copied in order, then a line is
// appended for each declaration the old text does not mention. What a user wrote there is
// therefore kept, and a second run with the same records adds no declarations. Slot 4 takes the
// parameters of methods, slots 0 to 3 the variables.
void Q7Cto7Q::GenerateCompilerMethod(const CompilerDeclaration* records, int32_t count, const uint8_t* names,
                                     int32_t slot)
{
    if (count <= 0 || records == nullptr || slot < 0 || slot > 4)
        return;
    const std::string methodName = TheCompiledCodeGlobals().methodNames[slot];
    const bool parameters = slot == 4;
    const int16_t saved = PseudoCurResFile();
    // Must come before FindProjectMethod, which reads the method table of the current file.
    PseudoUseResFile(CompilerStructureFile());

    int32_t index = -1;
    int16_t codeId = 0;
    const bool existed = FindProjectMethod(methodName, &index, &codeId);
    // A typing method that its module keeps from being read is left as it is.
    if (existed && codeId != 0 && TheModuleMgr() != nullptr && !TheModuleMgr()->IsObjectReadable(kCodeResourceType, codeId)) {
        TheDatabaseOpenServices().ShowMessage(kCompilerMessages, kUnreadableTypingMethod);
        PseudoUseResFile(saved);
        return;
    }
    MethodCode old;
    if (existed && codeId != 0 && LoadMethodCode(codeId, &old) != noErr)
        old = MethodCode {};
    std::vector<DefinitionRec> defs = existed ? Definitions(old, parameters) : std::vector<DefinitionRec> {};

    MethodCodeBuilder code;
    bool ok = true;
    for (int32_t i = 0; i < MethodLineCount(old) && ok; ++i) {
        Handle line = MethodLine(old, i);
        const int32_t size = line && *line ? TbHandleGetSize(line) : 0;
        // Each line is copied because old and result are disposed of separately at the end and
        // must not share a handle.
        Handle copy = size > 0 ? NewHandleChecked(size) : nullptr;
        if (copy == nullptr)
            ok = false;
        else {
            std::memcpy(*copy, *line, size_t(size));
            ok = code.AddLine(copy);
        }
    }
    // No usable offset is negative, so the first parameter record written gets a heading.
    int32_t lastMethod = -1;
    for (int32_t r = 0; r < count && ok; ++r) {
        const CompilerDeclaration& d = records[r];
        // Kind 1 is a process variable, 2 an interprocess variable and 3 a parameter; other
        // records are ignored.
        if (d.kind < 1 || d.kind > 3)
            continue;
        const bool isParameter = d.kind == 3;
        const std::string name = NameAt(names, isParameter ? d.methodOffset : d.nameOffset);
        if (name.empty())
            continue;
        // For a parameter, nameOffset holds the parameter's number and methodOffset leads to the
        // name: nameOffset 2 with methodOffset 40 means parameter 2 of the method named at byte
        // 40.
        const int16_t number = isParameter ? int16_t(d.nameOffset) : int16_t(-1);
        // Records are compared with the old text only, not with the lines added in this run. For
        // parameters the number must match as well as the method's name.
        if (existed) {
            bool present = false;
            for (const DefinitionRec& def : defs)
                if (SameName(def.name, name) && (!parameters || def.number == number))
                    present = true;
            if (present)
                continue;
        }
        // A blank line and a comment with the method's name open each run of records with the same
        // methodOffset, so the records of one method need to arrive together to share one heading.
        if (parameters && d.methodOffset != lastMethod) {
            TokenLineBuilder empty;
            TokenLineBuilder comment;
            comment.Text(kTokComment, name.substr(0, kMaxCommentBytes));
            ok = code.AddLine(empty) && code.AddLine(comment);
            lastMethod = d.methodOffset;
        }
        // These two commands also take a string length. For a variable it comes first, before the
        // name; for a parameter it follows the method's name.
        const bool fixedString = d.command == 293 || d.command == 218;
        TokenLineBuilder line;
        line.Command(d.command).Kind(kTokOpenParen);
        if (!isParameter) {
            if (fixedString)
                line.Real(d.stringLength).Kind(kTokSeparator);
            line.Named(d.kind == 1 ? kTokProcessVariable : kTokInterprocessVariable, name);
            // One zero size is written per dimension: an array of two dimensions ends in two
            // zeros, a plain variable in none.
            for (int k = 0; k < d.dimensions; ++k)
                line.Kind(kTokSeparator).Real(0);
        } else {
            line.Named(kTokMethodCall, name);
            if (fixedString)
                line.Kind(kTokSeparator).Real(d.stringLength);
            line.Kind(kTokSeparator);
            // Number -1 is written with braces that hold the value of dimensions; other numbers
            // stand alone.
            if (number == -1)
                line.Parameter(-1).Kind(kTokOpenBrace).Real(d.dimensions).Kind(kTokCloseBrace);
            else
                line.Parameter(number);
        }
        line.Kind(kTokCloseParen);
        ok = line.ok() && code.AddLine(line);
    }
    MethodCode result = code.Take(true);
    // A new method goes in with id 0. SaveMethodCode may change the id through the pointer, so the
    // method record below must be made after the save.
    int16_t id = existed ? codeId : int16_t(0);
    const bool written = SaveMethodCode(&id, result) == noErr;
    if (written && !existed && gMethodCodeServices.AppendMethodRecord) {
        uint8_t name[32] = { uint8_t(std::min<size_t>(methodName.size(), 31)) };
        std::memcpy(name + 1, methodName.data(), name[0]);
        gMethodCodeServices.AppendMethodRecord(name, id, 9);
    } else if (written && !existed) {
        // Without the service, the record is added here: the whole table is copied, extended by
        // one entry and written back. Three records of 132 bytes become 176; a missing table
        // becomes one of a single record.
        Handle table = PseudoGetResource(kMethodTableType, 0, true);
        std::vector<uint8_t> bytes;
        if (table != nullptr && *table != nullptr)
            bytes.assign(reinterpret_cast<uint8_t*>(*table), reinterpret_cast<uint8_t*>(*table) + TbHandleGetSize(table));
        std::vector<uint8_t> entry(kMethodRecordSize, 0);
        // The cap of 31 keeps the length byte and name within the first 32 bytes, clear of the id
        // that follows.
        entry[0] = uint8_t(std::min<size_t>(methodName.size(), 31));
        std::memcpy(&entry[1], methodName.data(), entry[0]);
        const int16_t nine = 9;
        std::memcpy(&entry[32], &id, 2);
        std::memcpy(&entry[34], &nine, 2);
        bytes.insert(bytes.end(), entry.begin(), entry.end());
        PseudoWriteResource(bytes.data(), int32_t(bytes.size()), kMethodTableType, 0, 0);
    }
    DisposeMethodCode(&result);
    DisposeMethodCode(&old);
    // Reached whether or not the save succeeded. The early exits above skip these notices because
    // they have changed nothing.
    ForgetStructureMethods();
    NoteMethodCodeChanged();
    PseudoUseResFile(saved);
    IncrementStructureStamp();
}
