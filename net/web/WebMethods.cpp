/*
 * Authenticates web requests and runs the structure's methods for them, whether called by URL,
 * form post, SOAP or a context start. A request is first classified, its user is checked by
 * AuthenticateWebRequest, and the token that check yields is lent to the current task by
 * AdoptedUser while the method runs. A post may be checked before its body is read; the token then
 * waits in the WebProcess with its URL until RunWebMethodFully claims it. Posted values and SOAP
 * parts are stored in variables or parameter slots before the run. InstallWebMethods connects the
 * entry points to the service hooks.
 */
#include "net/web/WebMethods.h"

#include "forms/entry/EntryProcess.h"
#include "net/web/WebContexts.h"

#include "app/PasswordHash.h"
#include "app/ProcessLaunch.h"
#include "app/Scheduler.h"
#include "app/VSecurityManager.h"
#include "app/services/DatabaseServices.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "net/services/WebHandlerServices.h"
#include "host/Base64.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/VariableRefs.h"
#include "net/transport/ProcInfo.h"
#include "net/transport/SoapMessageParser.h"
#include "net/transport/XsdText.h"
#include "net/web/FormVariables.h"
#include "net/web/VWebContext.h"
#include "net/web/WebFolder.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"
#include "net/web/WebTextConversions.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// Method records have a fixed size; the offsets below count from the start of one record.
constexpr int32_t kMethodRecordSize = 44;
constexpr int32_t kMethodResourceAt = 32;
constexpr int32_t kMethodAttributesAt = 34;
constexpr int32_t kMethodGroupAt = 40;
constexpr int16_t kListRuntimeErrors = 29;
constexpr int16_t kListErrorCodes = 90;

std::string PString(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

std::string IndexedString(int16_t list, int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, list, item);
    return PString(s);
}

// The slot's old value is cleared first, then the new record is copied over it byte for byte. The
// slot takes over what the local record holds, so the local one must not be cleared as well.
void PutText(Handle params, int16_t index, const std::string& text)
{
    LanguageValueRecord v = MakeText(text.data(), int32_t(text.size()));
    LanguageValueRecord* slot = ParameterRecord(params, index);
    ClearValue(*slot);
    std::memcpy(static_cast<void*>(slot), &v, sizeof v);
}

std::string TextOf(const LanguageValue& v)
{
    Handle h = ValueToTextHandle(v, false, nullptr);
    std::string s = HandleBytes(h);
    if (h)
        TbHandleDispose(h);
    return s;
}

// A method of the structure by name: its 1-based record index, code resource,
// attributes and group.
struct MethodEntry {
    int32_t index = 0;
    int16_t resource = 0;
    uint16_t attributes = 0;
    int16_t group = 0;
};

// A name longer than 31 bytes is looked up by its first 31; an empty one or one above 255 is
// refused. The output is filled only on success.
bool FindWebMethod(const std::string& name, MethodEntry& out)
{
    if (name.empty() || name.size() > 255)
        return false;
    Str31 pascal = {};
    pascal[0] = uint8_t(std::min<size_t>(name.size(), 31));
    std::memcpy(pascal + 1, name.data(), pascal[0]);
    BuildMethodIndexes();
    const int32_t index = FindMethodByName(pascal, true);
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    // The block must reach the end of the wanted record: index 3 needs 132 bytes, and its record
    // starts at offset 88.
    if (index < 1 || index > count || records == nullptr || TbHandleGetSize(records) < index * kMethodRecordSize)
        return false;
    const char* r = *records + (index - 1) * kMethodRecordSize;
    out.index = index;
    // The fields are copied as bytes, so their position in the block need not suit the alignment
    // of their types.
    std::memcpy(&out.resource, r + kMethodResourceAt, 2);
    std::memcpy(&out.attributes, r + kMethodAttributesAt, 2);
    std::memcpy(&out.group, r + kMethodGroupAt, 2);
    return true;
}

// Runs the method with the parameter values; the stop code it left.
int16_t RunMethod(const MethodEntry& m, const std::string& name, int16_t count, Handle params)
{
    MethodCode code;
    if (!gInterpreterServices.MethodCodeOf(m.resource, &code))
        return 0;
    LanguageProcessState& lp = CurrentLanguageProcess();
    // Cleared so that the code read after the call belongs to this run and not to an earlier one.
    lp.stopCode = 0;
    lp.nextRunName = name;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, count, params, int16_t(m.index));
    const int16_t stop = lp.stopCode;
    // This stop is cleared in the process but still returned, and callers turn it into 0
    // themselves.
    if (stop == kStopTold)
        lp.stopCode = 0;
    return stop;
}

bool ProcessAborting()
{
    const LanguageProcessState& lp = CurrentLanguageProcess();
    return lp.aborting || lp.abortRequested;
}

// The user of a request for the time of a run: the token the authentication gave,
// taken back (the one before restored) at the end on every path.
class AdoptedUser {
public:
    // Takes over the caller's reference to the token, so the caller must not release it again. A
    // null token changes nothing, and the run keeps the user the task already has.
    explicit AdoptedUser(VSecurityToken* token)
    {
        taskuser* me = CurrentTaskUser();
        if (me == nullptr || token == nullptr)
            return;
        fRecord = me;
        fSaved = me->securityToken;
        me->securityToken = static_cast<IRefCountable*>(token);
        fAdopted = true;
    }
    ~AdoptedUser()
    {
        if (!fAdopted)
            return;
        // The token released is the one the record holds at the end of the run. The saved one goes
        // back first, so the record does not point at a token that has just been given up.
        IRefCountable* lent = fRecord->securityToken;
        fRecord->securityToken = fSaved;
        if (lent)
            lent->Release();
    }
    AdoptedUser(const AdoptedUser&) = delete;
    AdoptedUser& operator=(const AdoptedUser&) = delete;

private:
    taskuser* fRecord = nullptr;
    IRefCountable* fSaved = nullptr;
    bool fAdopted = false;
};

// Authentication for a request that names a method: the path becomes the first parameter of the
// authentication method. The caller owns the token on success; on refusal it receives null.
bool AuthenticateWebMethodRequest(Handle path, VSecurityToken** token)
{
    WebProcess* web = CurrentWebProcess();
    if (web)
        web->contextStarted = 1;
    CurrentLanguageProcess().stopCode = 0;
    int16_t count = 0;
    Handle block = BuildWebMethodParameters(path, &count);
    VWebContext* cx = CurrentWebContext();
    static const uint8_t kEmpty[1] = { 0 };
    const bool accepted = AuthenticateWebRequest(cx ? cx->GetUserName() : kEmpty, cx ? cx->GetPassword() : kEmpty,
                                                 block, count, token);
    FreeWebMethodParameters(block, count);
    return accepted;
}

// The number of PrivilegeSwitcher objects now in effect; above 1 when they are nested.
int32_t gSwitchDepth = 0;

// Accepts 1 to 31 bytes that start with a letter, an underscore or a byte from 0x80 up. Digits and
// blanks may follow, but the last byte may not be a blank.
bool ValidVariableName(const std::string& name)
{
    if (name.empty() || name.size() > 31)
        return false;
    const auto first = static_cast<unsigned char>(name[0]);
    if (!(std::isalpha(first) || first == '_' || first >= 0x80))
        return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c == ' ' || c >= 0x80))
            return false;
    return name.back() != ' ';
}

// The URL need not end in a zero byte, so its length is compared before its characters.
bool PrefixAt(const uint8_t* url, int32_t length, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return size_t(length) >= n && strncasecmp(reinterpret_cast<const char*>(url), prefix, n) == 0;
}

bool ContainsNoCase(const std::string& text, const char* what)
{
    std::string a = text, b = what;
    for (char& c : a)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return a.find(b) != std::string::npos;
}

} // namespace

// The highest byte comes first: 0x7F000001 gives 127, 0, 0 and 1, joined by dots.
std::string FormatIPv4(uint32_t a)
{
    return std::to_string(a >> 24 & 0xFF) + "." + std::to_string(a >> 16 & 0xFF) + "." + std::to_string(a >> 8 & 0xFF) +
           "." + std::to_string(a & 0xFF);
}

// Fills six texts: the URL, the request text, the client and server addresses, then user name and
// password. The last two stay empty until AuthenticateWebRequest sets them. When the block cannot
// be made the count stays 0, and the authentication method is then run without parameters.
Handle BuildWebMethodParameters(Handle url, int16_t* count)
{
    *count = 0;
    Handle block = NewParameterValues(6);
    if (block == nullptr)
        return nullptr;
    WebProcess* web = CurrentWebProcess();
    VWebContext* cx = CurrentWebContext();
    PutText(block, 1, HandleBytes(url));
    PutText(block, 2, cx ? HandleBytes(cx->GetRequestText()) : std::string());
    PutText(block, 3, FormatIPv4(web ? web->clientAddress : 0));
    PutText(block, 4, FormatIPv4(web ? web->serverAddress : 0));
    PutText(block, 5, "");
    PutText(block, 6, "");
    *count = 6;
    return block;
}

void FreeWebMethodParameters(Handle block, int16_t count)
{
    if (block == nullptr || count < 0)
        return;
    DisposeParameterValues(block);
}

// Decides in two stages: the structure's own password system where it applies, then the
// authentication method if there is one. A password refused in the first stage is final. Every
// return goes through the finish lambda, so the password is wiped and the token is either handed
// over or released.
bool AuthenticateWebRequest(ConstStringPtr userName, ConstStringPtr passwordText, Handle block, int16_t count,
                            VSecurityToken** tokenOut)
{
    bool accepted = true;
    VSecurityToken* token = nullptr;
    const bool noMethod = !gDatabaseServices.DatabaseMethodExists(kWebAuthenticationMethod);
    const WebSettings& settings = TheWebSettings();
    VSecurityManager* manager = TheSecurityManager();
    // Both are cut to 31 bytes, which also makes the name fit the Str31 built below.
    std::string user = PString(userName).substr(0, 31);
    std::string password = PString(passwordText).substr(0, 31);
    auto finish = [&](bool result) {
        WipeSecret(password);
        // An aborting process turns even an accepted request into a refusal, and its token is then
        // released.
        result = result && !ProcessAborting();
        if (tokenOut && result)
            *tokenOut = token;
        else if (token)
            token->Release();
        if (tokenOut && !result)
            *tokenOut = nullptr;
        return result;
    };
    // With web passwords off, whatever the browser sent is dropped and the request gets the
    // general web token.
    if (!settings.webPasswords) {
        user.clear();
        password.clear();
        token = manager ? manager->GetWebToken() : nullptr;
    } else {
        const bool hasPasswords = settings.ownPasswords && manager && manager->HasPasswordSystem();
        // With no name and no method to ask, the request passes only if own passwords are on but
        // no password system is available. No token comes with it, so the task keeps its present
        // user.
        if (user.empty() && noMethod)
            return finish(settings.ownPasswords && !hasPasswords);
        if (hasPasswords) {
            Str31 name = {};
            name[0] = uint8_t(user.size());
            std::memcpy(name + 1, user.data(), user.size());
            int16_t number = 0;
            // An unknown name is not refused here: the token stays null, and the authentication
            // method, if there is one, judges the name and password.
            if (manager->FindUser(name, number)) {
                // The stored hash decides; the password never reaches the method.
                token = manager->GetToken(number, &password);
                if (token) {
                    password.clear();
                } else {
                    // A known user with a wrong password is refused without running the
                    // authentication method, and the failure is counted.
                    accepted = false;
                    ++TheWebServer().failedWebLogins;
                }
            }
        }
        // Nothing has vouched for the user and no method is left to ask.
        if (noMethod && token == nullptr)
            return finish(false);
        // The authentication method will judge a user the password system did not confirm; until
        // then the request stands on the web token.
        if (accepted && token == nullptr && manager)
            token = manager->GetWebToken();
    }
    if (!noMethod && accepted) {
        if (block && count >= 6) {
            // The result is preset to True, so a method that returns nothing accepts. Below, only
            // a Boolean False refuses; a result of another type leaves the request accepted.
            LanguageValueRecord yes = MakeBoolean(true);
            LanguageValueRecord* result = ParameterRecord(block, 0);
            ClearValue(*result);
            std::memcpy(static_cast<void*>(result), &yes, sizeof yes);
            PutText(block, 5, user);
            PutText(block, 6, password);
            CurrentLanguageProcess().stopCode = 0;
            gDatabaseServices.RunDatabaseMethodWith(kWebAuthenticationMethod, count, block);
            // A run that ended in an error marks the process as aborting, which the finish lambda
            // turns into a refusal.
            const int16_t stop = CurrentLanguageProcess().stopCode;
            if (stop != 0 && stop != kStopAborted)
                CurrentLanguageProcess().aborting = true;
            result = ParameterRecord(block, 0);
            if (result->type == kLvBoolean && !result->Boolean())
                accepted = false;
            // What the method saw goes with the block: the password is not kept.
            PutText(block, 6, "");
        } else {
            gDatabaseServices.RunDatabaseMethodWith(kWebAuthenticationMethod, 0, nullptr);
        }
    }
    return finish(accepted);
}

// An optional method: when it is missing, or its group does not admit the current user, the caller
// simply goes on. It runs before values are stored, so variables it declares already have their
// types.
void RunCompilerWebMethod()
{
    if (WebProcess* web = CurrentWebProcess())
        web->contextStarted = 1;
    MethodEntry m;
    if (!FindWebMethod("COMPILER_WEB", m))
        return;
    if (m.group != 0 && !UserInGroup(m.group, CurrentToken()))
        return;
    RunMethod(m, "COMPILER_WEB", 0, nullptr);
}

// Tells only whether the name is found; the method's group and attributes are not looked at.
bool WebMethodExists(Handle name)
{
    MethodEntry m;
    return name && FindWebMethod(HandleBytes(name).substr(0, 255), m);
}

// The value is converted to the type the variable has now. A name that is not valid, or a variable
// holding an array, pointer or picture, is passed over without an error.
void StorePostedVariable(const std::string& name, const std::string& value)
{
    LanguageProcessState& lp = CurrentLanguageProcess();
    // Posting to OK sets the system variable: empty text gives 0, and other text gives 1, even the
    // text "0".
    if (name == "OK") {
        lp.okCode = value.empty() ? 0 : 1;
        SetOKVariable();
        return;
    }
    uint8_t scope = kScopeProcess;
    std::string bare = name;
    // "<>Total" stores into the interprocess variable Total; without the prefix the process
    // variable is meant.
    if (bare.rfind("<>", 0) == 0) {
        scope = kScopeInterprocess;
        bare.erase(0, 2);
    }
    if (!ValidVariableName(bare))
        return;
    Str31 pascal = {};
    pascal[0] = uint8_t(bare.size());
    std::memcpy(pascal + 1, bare.data(), bare.size());
    LanguageValueRecord current;
    GetVariable(scope, pascal, current, 0);
    // Arrays and the like take no posted text.
    if (IsArrayType(current.type) || current.type == kLvPointer || current.type == kLvPicture)
        return;
    Handle text = HandleOfBytes(value);
    if (text == nullptr)
        return;
    LanguageValueRecord next;
    // The type is set before the conversion because it tells AssignValueFromText what to make of
    // the text.
    next.type = current.type;
    AssignValueFromText(text, next);
    TbHandleDispose(text);
    SetVariable(scope, next, pascal, 0);
}

namespace {

// Looks only at arguments with direction 0 and returns the first match. The lengths are compared
// as well, since strcasecmp stops at a zero byte and a received name could contain one.
ProcInfoArgument* FindInputNoCase(ProcInfoCell& cell, const std::string& name)
{
    for (int32_t i = 0; i < cell.ArgumentCount(); ++i) {
        ProcInfoArgument* a = cell.ArgumentAt(i);
        if (a->direction != 0)
            continue;
        const auto& published = a->GetPublishedName();
        if (published && published->size() == name.size() && strcasecmp(published->c_str(), name.c_str()) == 0)
            return a;
    }
    return nullptr;
}

// A received text as a value of the declared type; a Base64 part is decoded first.
bool SoapPartValue(const std::string& text, uint8_t announced, uint8_t declared, LanguageValueRecord& out)
{
    // The type the sender announced decides whether to decode; the declared type decides how the
    // resulting text is read.
    if (announced == kLvBlob) {
        std::string bytes;
        if (!HostDecodeBase64(text, bytes))
            return false;
        return ParseXsdText(bytes, declared, out);
    }
    return ParseXsdText(text, declared, out);
}

bool AcceptsSoapItems(uint8_t type)
{
    switch (type) {
    case kLvRealArray:
    case kLvIntegerArray:
    case kLvLongArray:
    case kLvDateArray:
    case kLvTextArray:
    case kLvStringArray:
    case kLvBooleanArray: return true;
    default: return false;
    }
}

// A part bound to a process variable: a single value replaces it, an array's items
// are appended to the array it holds.
void BindSoapVariable(const SoapPart& part, const ProcInfoArgument& argument, const std::string& name)
{
    if (name.empty() || name.size() > 31)
        return;
    Str31 pascal = {};
    pascal[0] = uint8_t(name.size());
    std::memcpy(pascal + 1, name.data(), name.size());
    // Process variables only; the same reference serves for reading the old value and for storing
    // the new one.
    const VariableRef ref = MakeVariableRef(pascal, -1, kScopeProcess, 0);
    LanguageValueRecord current;
    GetVariableRefValue(ref, current);
    if (!part.isArray) {
        ReleaseFetchedValue(ref, current);
        LanguageValueRecord value;
        // The variable takes the value over; only a refused one is freed here.
        if (!SoapPartValue(part.value, part.type, argument.type, value) || !SetVariableRefValue(ref, value))
            ClearValue(value);
        return;
    }
    // Items need a variable that already holds an array of an accepted type; otherwise the part is
    // dropped. RunWebMethodFully runs COMPILER_WEB before binding, which gives the array a chance
    // to be declared.
    if (!AcceptsSoapItems(current.type)) {
        ReleaseFetchedValue(ref, current);
        return;
    }
    LanguageValueRecord work;
    // The work is done on a duplicate, so the variable keeps its old array when resizing fails.
    const bool copied = DuplicateValue(current, work);
    ReleaseFetchedValue(ref, current);
    if (!copied)
        return;
    // With two elements held and three received, the array grows to five and the items go to
    // elements 3 to 5. The items taken from one part are limited to kSoapMaxItems.
    const int32_t before = std::max(work.ArrayCount(), 0);
    const int32_t added = int32_t(std::min<size_t>(part.items.size(), size_t(kSoapMaxItems)));
    // Resized in place: the elements it holds stay.
    if (!DeclareArray(work, kLvUndefined, before + added, true, 0, false)) {
        ClearValue(work);
        return;
    }
    const uint8_t element = ArrayElementType(work.type);
    for (int32_t i = 0; i < added; ++i) {
        LanguageValueRecord item;
        // An item that cannot be parsed is not stored, but its element remains, so the items after
        // it keep their positions.
        if (ParseXsdText(part.items[size_t(i)], element, item))
            SetArrayElementAt(work, before + i + 1, -1, item);
        ClearValue(item);
    }
    // As with a single value, the array is freed here only if the variable refused it.
    if (!SetVariableRefValue(ref, work))
        ClearValue(work);
}

// Every received part bound by its name to the cell's input of that name.
void BindSoapParameters(const SOAP_Handlers& request, ProcInfoCell& cell, Handle params, int16_t count)
{
    // The smaller of the stated count and the parts actually held, so the loop cannot run past the
    // vector.
    const int32_t parts = std::min<int32_t>(request.partCount, int32_t(request.parts.size()));
    for (int32_t i = 0; i < parts; ++i) {
        const SoapPart& part = request.parts[size_t(i)];
        ProcInfoArgument* argument = FindInputNoCase(cell, part.name);
        if (argument == nullptr)
            continue;
        // An index from 1 up is a parameter slot and a negative one a process variable; an
        // argument with index 0 is passed over.
        if (argument->index >= 1) {
            // An array part cannot go into a parameter slot, and a slot beyond the block's count
            // does not exist.
            if (part.isArray || argument->index > count)
                continue;
            LanguageValueRecord value;
            if (!SoapPartValue(part.value, part.type, argument->type, value)) {
                ClearValue(value);
                continue;
            }
            LanguageValueRecord* slot = ParameterRecord(params, argument->index);
            ClearValue(*slot);
            std::memcpy(static_cast<void*>(slot), &value, sizeof value);
        } else if (argument->index < 0) {
            BindSoapVariable(part, *argument, argument->GetVariableName().value_or(""));
        }
    }
}

} // namespace

// The method name of "/word/name/rest" (the second segment, at most 80 characters
// read and 31 kept); false when the path has none.
bool MethodNameOfPath(const std::string& full, std::string& name, std::string& rest)
{
    std::string p = full;
    // The query is cut from the working copy so that a slash inside it is not taken for the end of
    // the name.
    if (const size_t q = p.find('?'); q != std::string::npos)
        p.resize(q);
    const size_t first = p.find('/', 1);
    // "/7QACTION/" ends at its second slash and gives false. "/7QACTION/?x" passes this test with
    // an empty name, which FindWebMethod then refuses.
    if (first == std::string::npos || first + 1 >= full.size())
        return false;
    size_t end = p.find('/', first + 1);
    if (end == std::string::npos)
        end = p.size();
    // "/7QMETHOD/Show/12?a=1" gives the name "Show" and the rest "/12?a=1". For
    // "/7QMETHOD/Show?a=1" the rest is empty, because no slash ends the name.
    name = p.substr(first + 1, std::min<size_t>(end - first - 1, 80));
    if (name.size() > 31)
        name.resize(31);
    // From the "/" that ends the name, the query included; nothing without it.
    rest = end < p.size() ? full.substr(end) : std::string();
    return true;
}

// Runs the method a path names, for a URL or a SOAP request. Status 5 means the user was refused,
// 4 that no method is available under that name; the method runs only while the status is 0. With
// text wanted, a failure is described in the text as well, while an error inside the method does
// not change the result number.
WebMethodRun RunWebMethodFully(Handle path, bool wantText)
{
    WebMethodRun run;
    WebProcess* web = CurrentWebProcess();
    VWebContext* cx = CurrentWebContext();
    const std::string full = HandleBytes(path);
    VSecurityToken* token = nullptr;
    // The URL must be the same as the one checked; any other request is authenticated anew.
    if (web && web->checkedUser && web->checkedUrl == full) {
        // The check before the body authenticated this request: its user runs it.
        token = static_cast<VSecurityToken*>(web->checkedUser);
        // Cleared so the token serves one run only; its reference passes to AdoptedUser, which
        // releases it.
        web->checkedUser = nullptr;
        web->checkedUrl.clear();
        web->contextStarted = 1;
        CurrentLanguageProcess().stopCode = 0;
    } else if (!AuthenticateWebMethodRequest(path, &token)) {
        if (web)
            web->refusal = 1;
        run.status = 5;
    }
    {
        // Put in place before the group test, which asks for the current token. The enclosing
        // block ends the loan before the error text is built.
        AdoptedUser adopted(token);
        if (run.status == 0) {
            std::string name, rest;
            if (!MethodNameOfPath(full, name, rest)) {
                run.status = 4;
                run.result = -43;
            } else {
                MethodEntry m;
                const bool soap = cx && cx->soapRequest;
                SOAP_Handlers* request = soap && web ? web->pendingSoap : nullptr;
                auto* cell = request ? static_cast<ProcInfoCell*>(request->calledMethod) : nullptr;
                // A SOAP call needs the attribute that offers the method as a web service; a URL
                // call needs the one that bars URLs to be absent. Failing either gives the same
                // answer as an unknown name.
                if (!FindWebMethod(name, m) || name.empty() ||
                    (soap ? !(m.attributes & kMethodOfferedAsWebService) : (m.attributes & kMethodNotForURLs) != 0)) {
                    run.status = 4;
                    run.result = -43;
                } else if (m.group != 0 && !UserInGroup(m.group, CurrentToken())) {
                    run.status = 5;
                    run.result = -43;
                } else {
                    // A SOAP method gets slots up to the highest input index its description uses,
                    // or none without a description. A URL method gets one slot for the rest of
                    // the path.
                    const int16_t count = soap ? (cell ? cell->MaxInputIndex() : int16_t(0)) : int16_t(1);
                    // Must come before binding, which looks at the variables' present types.
                    if (soap)
                        RunCompilerWebMethod();
                    Handle params = NewParameterValues(count);
                    if (params == nullptr) {
                        run.result = -108;
                    } else {
                        if (soap) {
                            if (request && cell)
                                BindSoapParameters(*request, *cell, params, count);
                        } else {
                            // Slot 0 is the method's result; it starts as empty text, so a method
                            // that returns nothing still gives a text.
                            if (wantText)
                                PutText(params, 0, "");
                            PutText(params, 1, rest);
                        }
                        // An error inside goes into the answer, never into a dialog. In
                        // a context the method's dialogs are pages the browser answers.
                        LanguageProcessState& process = CurrentLanguageProcess();
                        // The four settings are changed only for the run and put back right after
                        // it, since the process goes on to other work with them.
                        const bool dialogs = process.dialogsAllowed;
                        const bool toErrorStream = process.dialogsToErrorStream;
                        const bool errorDialog = process.noErrorDialog;
                        // True only for a URL request whose context still exists; it decides
                        // whether the browser can answer a dialog.
                        const bool served = !soap && web && web->servedContext > 0 &&
                                            ContextNumberOf(web->servedContext) != 0;
                        EntryProcessGlobals& entry = CurrentEntryProcess();
                        const uint8_t webServed = entry.webServed;
                        process.dialogsAllowed = dialogs && served;
                        // Nobody answers a dialog of a method run by URL: it is told on
                        // the error stream, and the method goes on.
                        process.dialogsToErrorStream = !served;
                        process.noErrorDialog = true;
                        if (served)
                            entry.webServed = 1;
                        run.languageError = RunMethod(m, name, count, params);
                        // Outside a context nothing else answers for it (a context
                        // answers with its own pages).
                        if (web && !soap && !served)
                            web->methodRan = 1;
                        entry.webServed = webServed;
                        process.dialogsToErrorStream = toErrorStream;
                        process.dialogsAllowed = dialogs;
                        process.noErrorDialog = errorDialog;
                        if (run.languageError == kStopTold)
                            run.languageError = 0;
                        // The result lives in the parameter block, so type and text must be copied
                        // out before the block is disposed.
                        const LanguageValueRecord* r0 = ParameterRecord(params, 0);
                        if (wantText && run.languageError == 0) {
                            run.type = r0->type;
                            run.text = soap ? XsdTextOf(*r0) : TextOf(*r0);
                            run.hasText = true;
                            // A pointer to a variable: the variable's name stands for it.
                            Handle block = r0->type == kLvPointer ? r0->PointerBlock() : nullptr;
                            // The block holds three leading bytes and up to 31 of name, 34 in all.
                            // The second byte is the scope, the third the length of the name that
                            // follows.
                            if (block && *block && TbHandleGetSize(block) >= 34) {
                                const auto* b = reinterpret_cast<const uint8_t*>(*block);
                                if (b[0] != 0 && b[2] > 0) {
                                    run.text.assign(reinterpret_cast<const char*>(b + 3), std::min<uint8_t>(b[2], 31));
                                    run.pointerScope = b[1];
                                }
                            }
                        }
                        DisposeParameterValues(params);
                    }
                }
            }
        }
    }
    if (wantText && (run.languageError != 0 || run.status != 0)) {
        std::string message;
        if (run.languageError != 0) {
            // No detail text is kept for an error: its number says it.
            message = IndexedString(kListErrorCodes, 1) + std::to_string(run.languageError);
        } else if (run.status == 4) {
            message = IndexedString(kListRuntimeErrors, 21);
        } else {
            message = IndexedString(kListErrorCodes, 31);
        }
        run.message = message;
        // The path goes escaped: a URL can never close the comment.
        Handle escaped = EncodeHTML(full.data(), int32_t(full.size()));
        run.text = "<!--" + HandleBytes(escaped) + "--> : " + message;
        run.hasText = true;
        if (escaped)
            TbHandleDispose(escaped);
    }
    // A refusal is answered by the connection process (its 401).
    if (run.status == 5 && web && web->refusal)
        run.result = 0;
    return run;
}

// Checks where a post goes and whom it comes from before its body is handled. 0 lets it continue,
// -43 means no target takes it, and 1 means the user was refused.
int32_t CheckPostTarget(Handle url)
{
    WebProcess* web = CurrentWebProcess();
    const std::string full = HandleBytes(url);
    // Outside "/7QACTION/" a post needs only the connection method to exist; its user is not
    // checked here.
    if (full.size() < 10 || strncasecmp(full.c_str(), "/7QACTION/", 10) != 0)
        return gDatabaseServices.DatabaseMethodExists(kWebConnectionMethod) ? 0 : -43;
    std::string name, rest;
    MethodEntry m;
    if (!MethodNameOfPath(full, name, rest) || name.empty() || !FindWebMethod(name, m) ||
        (m.attributes & kMethodNotForURLs) != 0)
        return -43;
    VSecurityToken* token = nullptr;
    if (!AuthenticateWebMethodRequest(url, &token)) {
        if (token)
            token->Release();
        if (web)
            web->refusal = 1;
        return 1;
    }
    if (web == nullptr) {
        if (token)
            token->Release();
        return 0;
    }
    // A token from an earlier check that was never claimed is released before it is replaced.
    if (web->checkedUser)
        web->checkedUser->Release();
    // The WebProcess now owns the token. The URL is kept with it because RunWebMethodFully accepts
    // the token only for that same URL.
    web->checkedUser = token;
    web->checkedUrl = full;
    return 0;
}

// The number returned covers a missing method or failed allocation. An error inside the method
// shows only in the text, which is produced when the caller passes a place for it; the caller then
// owns that handle.
int32_t RunWebMethod(Handle path, Handle* resultText, uint8_t* resultType)
{
    WebMethodRun run = RunWebMethodFully(path, resultText != nullptr);
    if (resultType)
        *resultType = run.type;
    if (resultText)
        *resultText = HandleOfBytes(run.text);
    return run.result;
}

// Calls a method with a running number: 1 means call again, 0 that the method is done. 4 means it
// is not available, 5 that the user was refused, and 6 that it failed or no parameters could be
// made.
int16_t CallLoopMethod(const std::string& name, int32_t n)
{
    WebProcess* web = CurrentWebProcess();
    MethodEntry m;
    std::string shortName = name.substr(0, 31);
    if (!FindWebMethod(shortName, m) || (m.attributes & kMethodNotForURLs) != 0)
        return 4;
    VSecurityToken* token = nullptr;
    // Authentication takes place only for number 0; later calls pass a null token and keep the
    // user of the process.
    if (n == 0) {
        // The request's own URL is what the authentication method judges.
        VWebContext* cx = CurrentWebContext();
        Handle url = cx ? cx->GetFullURL() : nullptr;
        Handle path = url ? url : HandleOfBytes("/" + shortName);
        const bool accepted = AuthenticateWebMethodRequest(path, &token);
        // Only the handle made here is disposed; the context's own URL is left alone.
        if (path != url && path)
            TbHandleDispose(path);
        if (!accepted) {
            if (web)
                web->refusal = 1;
            return 5;
        }
    }
    AdoptedUser adopted(token);
    if (m.group != 0 && !UserInGroup(m.group, CurrentToken()))
        return 5;
    Handle params = NewParameterValues(1);
    if (params == nullptr)
        return 6;
    LanguageValueRecord number = MakeLong(n);
    std::memcpy(static_cast<void*>(ParameterRecord(params, 1)), &number, sizeof number);
    int16_t stop = RunMethod(m, shortName, 1, params);
    if (stop == kStopTold)
        stop = 0;
    const LanguageValueRecord* r0 = ParameterRecord(params, 0);
    // The loop goes on only for a Boolean True; no result, or one of another type, ends it.
    const bool goOn = stop == 0 && r0->type == kLvBoolean && r0->Boolean();
    DisposeParameterValues(params);
    if (stop != 0)
        return 6;
    return goOn ? 1 : 0;
}

// Judges name and group for the current user, and is what decides whether a menu item is linked.
bool WebUserMayRunMethod(const std::string& name)
{
    MethodEntry m;
    return FindWebMethod(name, m) && (m.group == 0 || UserInGroup(m.group, CurrentToken()));
}

bool WebFileExists(const std::string& path)
{
    return !path.empty() &&
           ResolveWebFilePath(reinterpret_cast<const uint8_t*>(path.data()), int32_t(path.size()), nullptr, nullptr) ==
               noErr;
}

// Runs the connection method for a request after authenticating it. A refusal still returns 0 and
// shows only in the process's refusal flag; -1 is returned when the process is aborting.
int32_t StartContextForRequest(Handle url)
{
    WebProcess* web = CurrentWebProcess();
    int16_t count = 0;
    Handle block = BuildWebMethodParameters(url, &count);
    // Counted before authentication, so refused requests are included.
    ++TheWebServer().contextsStarted;
    VWebContext* cx = CurrentWebContext();
    static const uint8_t kEmpty[1] = { 0 };
    VSecurityToken* token = nullptr;
    const bool accepted = AuthenticateWebRequest(cx ? cx->GetUserName() : kEmpty, cx ? cx->GetPassword() : kEmpty,
                                                 block, count, &token);
    if (!accepted) {
        if (web)
            web->refusal = 1;
    } else if (gDatabaseServices.DatabaseMethodExists(kWebConnectionMethod)) {
        AdoptedUser adopted(token);
        // AdoptedUser owns the reference now; without this the release below would give it up
        // twice. That release serves the case where no connection method exists.
        token = nullptr;
        CurrentLanguageProcess().stopCode = 0;
        gDatabaseServices.RunDatabaseMethodWith(kWebConnectionMethod, count, block);
        if (CurrentLanguageProcess().stopCode == kStopTold)
            CurrentLanguageProcess().stopCode = 0;
    }
    if (token)
        token->Release();
    FreeWebMethodParameters(block, count);
    if (web)
        web->contextStarted = 0;
    if (taskuser* me = CurrentTaskUser())
        me->processType = kProcessTypeWeb;
    return ProcessAborting() ? -1 : 0;
}

// Stores the posted values, then runs by mode: 1 runs the method the URL names, 0 the connection
// method, and another mode only stores. Returns -109 without a URL.
int32_t PostValuesAndRun(Handle url, Handle body, Handle boundary, int16_t mode)
{
    LanguageProcessState& lp = CurrentLanguageProcess();
    lp.okCode = 0;
    if (url == nullptr)
        return -109;
    // Runs before the values are stored, because StorePostedVariable converts each one to the type
    // it finds.
    RunCompilerWebMethod();
    ForEachFormVariable(body, boundary, [](const std::string& n, const std::string& v, bool) {
        StorePostedVariable(n, v);
    });
    // Publishes OK even when the form posted none; it is then the 0 set at the start.
    SetOKVariable();
    if (mode == 1)
        return RunWebMethod(url);
    if (mode == 0)
        return StartContextForRequest(url);
    return 0;
}

// Decides which context serves a URL, or that none does, from the request method and the start of
// the URL. The first matching rule wins: SOAP posts, then other request methods, then the prefix
// table, then the default.
WebURLClass ClassifyWebURL(const uint8_t* url, int32_t length)
{
    WebURLClass c;
    VWebContext* cx = CurrentWebContext();
    taskuser* me = CurrentTaskUser();
    const std::string text = url && length > 0 ? std::string(reinterpret_cast<const char*>(url), size_t(length))
                                               : std::string();
    const int16_t method = cx ? cx->method : int16_t(kWebMethodNone);
    // -2 stands for a request that names no context; otherwise this is the process number of the
    // one named, which may be 0.
    int32_t served = cx ? (cx->contextNamed ? cx->contextProcess : -2) : -2;
    // Each decision leaves through here, so the task record always agrees with the result about
    // running without a context.
    auto done = [&](int32_t context, bool without) {
        c.servedContext = context;
        c.withoutContext = without ? 1 : 0;
        if (me)
            me->webOption = c.withoutContext;
        return c;
    };
    // Searched for anywhere in the URL and tested before the prefixes, so it takes precedence over
    // them.
    if (method == kWebMethodPost && ContainsNoCase(text, "/7QSOAP")) {
        c.soap = 1;
        if (cx)
            cx->soapRequest = 1;
        return done(0, true);
    }
    if (method != kWebMethodGet && method != kWebMethodPost)
        return done(0, true);
    static const struct {
        int code;
        const char* prefix;
    } kPrefixes[] = {
        { 0, "/7QBin" }, { 0, "/7QImg/7Qstatic" }, { 0, "/7QImg/7Qmbarpict" }, { 0, "/7QImg/7Qtrueres/996" },
        { 0, "/7QImg/7Qtrueres/550" }, { 0, "/7QImg/7Qres" }, { 1, "/7QMethod" }, { 2, "/7QHome" },
        { 2, "/7QResync" }, { 2, "/7QMenu" }, { 2, "/7QDataentry" }, { 2, "/7QLayout" }, { 2, "/7QDisprec" },
        { 2, "/7QDisplaySel" }, { 2, "/7QImg/7QVar" }, { 2, "/7QImg/7QField" }, { 2, "/7QImg/7QLayout" },
        { 2, "/7QMap" }, { 2, "/7QFile" }, { 2, "/7QFrame" }, { 2, "/7QTab" }, { 2, "/7QProcess" }, { 3, "/7QCgi" },
        { 3, "/cgi-bin" }, { 3, "/7QStats" }, { 3, "/7QHtmlstats" }, { 3, "/7QCacheclear" }, { 3, "/7QBlank" },
        { 3, "/7QWebTest" }, { 3, "/7QImgField" }, { 3, "/7QSSI" }, { 5, "/7QRefresh" }, { 6, "/7QAction" },
        { 6, "/7QWsdl" },
    };
    int code = -1;
    for (const auto& p : kPrefixes)
        if (PrefixAt(url, length, p.prefix)) {
            code = p.code;
            break;
        }
    // Finds the folder deeper in a path too. Unlike the prefix test, this search depends on upper
    // and lower case.
    if (code == -1 && text.find("/cgi-bin/") != std::string::npos)
        code = 3;
    switch (code) {
    case 0:
        // Served with no context at all: a POST there is answered as a GET. (Only
        // here: a POST to a method without a context keeps its body.)
        if (method == kWebMethodPost && cx)
            cx->method = kWebMethodGet;
        return done(-2, false);
    case 2: return done(served, false);
    case 1:
        // A method URL that names a context with no process behind it asks for a new one.
        if (served == 0) {
            c.newContext = 1;
            return done(0, false);
        }
        return done(served, false);
    case 3: return done(0, true);
    case 5:
        return done(served, false);
    // Goes to the named context if it has a process, and runs without one when that number is 0.
    case 6: return done(served, served == 0);
    default:
        // Java class files are served without a context whatever the setting; other unmatched URLs
        // follow it.
        if (text.size() >= 6 && strcasecmp(text.c_str() + text.size() - 6, ".class") == 0)
            return done(0, true);
        return done(0, TheWebSettings().withoutContexts != 0);
    }
}

// Draws until the number is neither 0 nor in use, so it returns only with a usable one. A failed
// draw is simply repeated.
int32_t NewContextNumber()
{
    for (;;) {
        uint32_t n = 0;
        if (!RandomBytes(&n, sizeof n))
            continue;
        // Dropping the top bit keeps the number positive as an int32_t: 0x80000005 becomes 5.
        const int32_t number = int32_t(n & 0x7FFFFFFF);
        if (number != 0 && TheWebContextHooks().ContextProcessOf(uint32_t(number)) == 0)
            return number;
    }
}

// Lends the current task the token of another process for the object's lifetime. A process number
// out of range or without a live task leaves everything unchanged, and the destructor then does
// nothing.
PrivilegeSwitcher::PrivilegeSwitcher(int16_t process)
{
    taskuser* me = CurrentTaskUser();
    taskuser* lender = process >= 1 && process <= TaskUserCount() ? LiveTaskUser(process) : nullptr;
    if (me == nullptr || lender == nullptr)
        return;
    fSwitched = true;
    fSaved = me->securityToken;
    // A reference of its own keeps the token alive even if the lender drops it; the destructor
    // gives it back. The saved token keeps the reference it had.
    if (lender->securityToken)
        lender->securityToken->Retain();
    me->securityToken = lender->securityToken;
    fSavedNoYield = Sched().noYield;
    Sched().noYield = true;
    ++gSwitchDepth;
}

PrivilegeSwitcher::~PrivilegeSwitcher()
{
    if (!fSwitched)
        return;
    if (taskuser* me = CurrentTaskUser()) {
        if (me->securityToken)
            me->securityToken->Release();
        me->securityToken = fSaved;
    }
    --gSwitchDepth;
    // Restores the earlier value instead of clearing it, so the end of an inner switch leaves the
    // outer one's setting in force.
    Sched().noYield = fSavedNoYield;
}

int32_t PrivilegeSwitchDepth() { return gSwitchDepth; }

// The hooks must be set before a request can reach these functions through them. RunWebMethod is
// wrapped because it also takes two result pointers, which the hook does not pass.
void InstallWebMethods()
{
    gWebHandlerServices.RunWebMethod = [](Handle url) { return RunWebMethod(url); };
    gWebHandlerServices.CheckPostTarget = CheckPostTarget;
    gWebHandlerServices.RunURLMethodWithForm = PostValuesAndRun;
    gWebHandlerServices.RunConnectionMethod = StartContextForRequest;
    gWebServerServices.ClassifyWebURL = ClassifyWebURL;
}
