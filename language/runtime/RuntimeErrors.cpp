#include "language/runtime/RuntimeErrors.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/database/DatabaseOpen.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

bool gErrorDialogs = true;
bool gAlternativeMessage = false;
Handle gMemoryReserve = nullptr;

enum : int32_t { kMemoryReserveSize = 10000 };

// Re-entry guards, one per raising operation.
enum Guard {
    kGuardRuntime,
    kGuardLanguage,
    kGuardNegated,
    kGuardFile,
    kGuardDetail,
    kGuardXml,
    kGuardOdbc,
    kGuardXslt,
    kGuardCompiled,
    kGuardCount,
};
bool gShowing[kGuardCount] = {};
std::string gRuntimeErrorDetail;

struct GuardScope {
    explicit GuardScope(Guard g) : guard(g) { gShowing[g] = true; }
    ~GuardScope() { gShowing[guard] = false; }
    Guard guard;
};

std::string Text(ConstStringPtr s) { return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string(); }

std::string Item(int16_t list, int16_t item)
{
    uint8_t s[256];
    s[0] = 0;
    GetIndexedString(s, list, item);
    return Text(s);
}

void ToPString(const std::string& text, StringPtr out)
{
    size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

std::string TableNameOf(int16_t table)
{
    uint8_t s[256];
    s[0] = 0;
    gInterpreterServices.TableName(table, s);
    return Text(s);
}

int16_t Negative(int16_t error) { return error < 0 ? int16_t(1000 - error) : error; }

LanguageProcessState& State() { return CurrentLanguageProcess(); }

// No error dialog for this process now.
bool Silent()
{
    LanguageProcessState& s = State();
    return !gErrorDialogs || s.aborting || s.quitting;
}

// Raises with the handler rules: recorded for the handler when one is installed,
// otherwise `show` runs unless dialogs are off or the operation is already showing.
template <typename Show>
void RaiseWithRules(Guard guard, int16_t code, Show&& show, bool setLastError = true)
{
    LanguageProcessState& s = State();
    if (s.handlerInstalled) {
        s.handlerCode = code;
    } else if (!Silent() && !gShowing[guard]) {
        GuardScope scope(guard);
        show();
    }
    if (setLastError)
        SetProcessLastError(code);
}

void FreeReserve()
{
    if (gMemoryReserve)
        TbHandleDispose(gMemoryReserve);
    gMemoryReserve = nullptr;
}

void TakeReserve()
{
    if (!gMemoryReserve)
        gMemoryReserve = TbHandleNew(kMemoryReserveSize);
}

std::string Decimal(int64_t n) { return std::to_string(n); }

}  // namespace

void SetRuntimeErrorDetail(const std::string& text) { gRuntimeErrorDetail = text; }

int16_t ProcessLastError() { return CurrentLanguageProcess().stopCode; }
void SetProcessLastError(int16_t code) { CurrentLanguageProcess().stopCode = code; }
void SetErrorDialogsEnabled(bool on) { gErrorDialogs = on; }
bool ErrorDialogsEnabled() { return gErrorDialogs; }
void SetAlternativeMessageFlag(bool on) { gAlternativeMessage = on; }

namespace {

// Where the running method stands, for the line a headless dialog prints: "error 37,
// method "On Startup", line 2".
std::string RunPlace(int32_t error)
{
    std::string place = "error " + std::to_string(error);
    const RunContext* context = State().runContext;
    if (context == nullptr)
        return place;
    if (!context->name.empty())
        place += ", method \"" + context->name + "\"";
    if (context->lineNumber != nullptr && *context->lineNumber > 0)
        place += ", line " + std::to_string(*context->lineNumber);
    return place;
}

}  // namespace

std::string RunningMethodPlace()
{
    const RunContext* context = State().runContext;
    if (context == nullptr)
        return {};
    std::string place;
    if (!context->name.empty())
        place = "method \"" + context->name + "\"";
    if (context->lineNumber != nullptr && *context->lineNumber > 0)
        place += (place.empty() ? "" : ", ") + std::string("line ") + std::to_string(*context->lineNumber);
    return place;
}

int16_t ShowRuntimeError(int16_t error, int16_t table, Handle line, int16_t position, const uint8_t* expectedTypes,
                         int16_t expectedCount)
{
    LanguageProcessState& s = State();
    if (s.stopCode != 0) {
        s.stopCode = Negative(s.stopCode);
        return s.stopCode;
    }
    if (s.handlerInstalled || !s.dialogsAllowed || s.noErrorDialog || s.quitting || s.aborting || !gErrorDialogs || gShowing[kGuardRuntime]) {
        if (s.handlerInstalled)
            s.handlerCode = error;
        s.stopCode = Negative(error);
        return s.stopCode;
    }
    GuardScope scope(kGuardRuntime);
    DialogVariables vars;
    std::string message;
    if (expectedTypes && expectedCount > 0) {
        message = Item(kListExpectedTypes, 3);
        bool first = true;
        for (int16_t i = 0; i < expectedCount; ++i) {
            if (expectedTypes[i] == 0)
                continue;
            if (!first)
                message += Item(kListExpectedTypes, 5);
            message += Item(kListTypeNames, expectedTypes[i]);
            first = false;
        }
        message += Item(kListExpectedTypes, 4);
    } else if (error <= 0) {
        message = Item(kListNegativeErrors, int16_t(-error));
        size_t caret = message.find('^');
        if (table != 0 && caret != std::string::npos)
            message.replace(caret, 1, TableNameOf(table));
    } else {
        message = Item(kListRuntimeErrors, error);
        if (message.empty()) {
            // The codes outside the list of runtime errors (the system's, a plug-in's).
            uint8_t text[256];
            ErrorCodeText(error, text);
            message = Text(text);
        }
    }
    if (!gRuntimeErrorDetail.empty())
        message += (message.empty() ? "" : " ") + Item(kListConnectingTexts, 1) + gRuntimeErrorDetail;
    vars["mess0"] = message;
    vars["mess1"] = "";
    vars["context"] = RunPlace(error);
    std::string lineText;
    int32_t selStart = 0, selEnd = 0;
    if (line && gErrorDialogServices.LineText(line, position, lineText, &selStart, &selEnd)) {
        vars["mess1"] = lineText;
        vars["mess1.selStart"] = Decimal(selStart);
        vars["mess1.selEnd"] = Decimal(selEnd);
    }
    bool trace = !RunningCompiledCode() && gErrorDialogServices.HasCallChain();
    bool edit = trace && gInterpreterServices.HasDesignAccess() && !s.noUserInterface;
    vars["bTrace"] = trace ? "1" : "0";
    vars["bEdit"] = edit ? "1" : "0";
    // A trace with no debugger window to stop in would only run on: it is not offered.
    trace = trace && gErrorDialogServices.CanShowDebugger();
    EnableFormObject(vars, "bTrace", trace);
    FreeReserve();
    FormDialogAnswer answer = RunFormDialog("s_mess", vars);
    TakeReserve();
    int16_t result = error;
    if (!s.aborting) {
        if (answer.button == "bTrace" && trace) {
            result = 0;
            gErrorDialogServices.StopInCurrentProcess();
        } else if (answer.button == "bContinue") {
            result = 0;
        } else if (answer.button == "bEdit" && edit) {
            SetPendingMethodError(0, message);
            gErrorDialogServices.RequestOpenInEditor();
        }
    }
    result = Negative(result);
    s.stopCode = result;
    return result;
}

namespace {
PendingMethodError gPendingMethodError;
}

void SetPendingMethodError(int32_t line, const std::string& message)
{
    gPendingMethodError.set = true;
    gPendingMethodError.line = line;
    gPendingMethodError.message = message;
}

void SetPendingMethodErrorLine(int32_t line)
{
    if (gPendingMethodError.set)
        gPendingMethodError.line = line;
}

PendingMethodError TakePendingMethodError()
{
    PendingMethodError taken = std::move(gPendingMethodError);
    gPendingMethodError = PendingMethodError {};
    return taken;
}

void RaiseLanguageError(int16_t message, int16_t code)
{
    RaiseWithRules(kGuardLanguage, code, [&] { ShowErrorDialog(Item(kListLanguageErrors, message), "", "", code); });
}

void RaiseErrorWithText(int16_t message, int16_t code, ConstStringPtr text)
{
    RaiseWithRules(kGuardLanguage, code, [&] {
        ShowErrorDialog(Item(kListLanguageErrors, message), Item(kListConnectingTexts, 1) + Text(text), "", code);
    });
}

void RaiseErrorWithMessage(int16_t message, int16_t code, ConstStringPtr text)
{
    RaiseWithRules(kGuardLanguage, code, [&] { ShowErrorDialog(Item(kListLanguageErrors, message), Text(text), "", code); });
}

void RaiseNegatedErrorOptional(int16_t code, ConstStringPtr text)
{
    LanguageProcessState& s = State();
    if (s.handlerInstalled) {
        s.handlerCode = int16_t(-code);
    } else if (!Silent() && !gShowing[kGuardNegated]) {
        GuardScope scope(kGuardNegated);
        ShowErrorDialog(Text(text), "", "", code);
    }
    SetProcessLastError(code);
}

void RaiseNegatedError(int16_t code, ConstStringPtr text) { RaiseNegatedErrorOptional(code, text); }

void ShowErrorAlert(int16_t message, int16_t code)
{
    if (gErrorDialogs)
        ShowErrorDialog(Item(kListLanguageErrors, message), "", "", code);
}

void InstallOpenErrorAlert()
{
    TheDatabaseOpenServices().ShowErrorAlert = [](int16_t error, int16_t context) {
        if (!gErrorDialogs)
            return;
        std::string what = Item(kListOpenFailures, context);
        if (what.empty())
            what = Item(kListOpenFailures, 1);
        ShowErrorDialog(what, "", "", error);
    };
}

void ShowErrorWithText(int16_t message, int16_t code, ConstStringPtr text)
{
    if (gErrorDialogs)
        ShowErrorDialog(Item(kListLanguageErrors, message), Item(kListConnectingTexts, 1) + Text(text).substr(0, 80), "",
                        code);
}

void ShowErrorWithNumber(int16_t message, int16_t code, int32_t number)
{
    if (gErrorDialogs)
        ShowErrorDialog(Item(kListLanguageErrors, message), Item(kListConnectingTexts, 6) + Decimal(number), "", code);
}

void ShowErrorFixedCode(int16_t message, int16_t code)
{
    ShowErrorAlert(message, code);
    SetProcessLastError(kStopSilent);
}

namespace {

void FileErrorDialog(int16_t message, int16_t code, int16_t table, int32_t record, const std::string& extraSecond,
                     const std::string& third, bool tableOnly)
{
    int16_t item = (message == 22 && gAlternativeMessage) ? int16_t(78) : message;
    std::string second = Item(kListConnectingTexts, 7) + TableNameOf(table);
    if (record >= 0 && !tableOnly)
        second += Item(kListConnectingTexts, 8) + Decimal(record);
    second += extraSecond;
    ShowErrorDialog(Item(kListLanguageErrors, item), second, third, code);
}

void RaiseFileError(int16_t message, int16_t code, int16_t table, int32_t record, const std::string& extraSecond,
                    const std::string& third, bool tableOnly)
{
    int16_t recorded = code == 9999 ? int16_t(-9999) : code;
    RaiseWithRules(kGuardFile, recorded,
                   [&] { FileErrorDialog(message, code, table, record, extraSecond, third, tableOnly); });
}

void MarkDamaged(int16_t code, int16_t table, int32_t record)
{
    if (code == -10504 || code == -10501)
        gInterpreterServices.RecordDamagedIndex();
    else if (code == -10503 || code == -10502 || code == -10500 || code == -39)
        gInterpreterServices.RecordDamagedRecord(table, record);
}

}  // namespace

void ReportFileError(int16_t message, int16_t code, int16_t table, int32_t record)
{
    MarkDamaged(code, table, record);
    RaiseFileError(message, code, table, record, "", "", false);
}

void ReportDamagedRecord(int16_t message, int16_t code, int16_t table, int32_t record)
{
    gInterpreterServices.RecordDamagedRecord(table, record);
    RaiseFileError(message, code, table, record, "", Item(kListDataErrorLines, 6), false);
}

void ReportRecordAddressError(int16_t message, int16_t code, int16_t table, int32_t record)
{
    gInterpreterServices.RecordDamagedRecord(table, record);
    OSErr memory = TbMemErrorGet();
    RaiseFileError(message, code, table, record, "", Item(kListDataErrorLines, 5), message == 22 && gAlternativeMessage);
    (void)memory;
}

void ReportFieldError(int16_t message, int16_t code, int16_t table, int32_t record, ConstStringPtr fieldName)
{
    RaiseFileError(message, code, table, record, Item(kListConnectingTexts, 9) + Text(fieldName), "", false);
}

void RaiseErrorWithDetail(int16_t message, int16_t code, ConstStringPtr detail, ConstStringPtr heading,
                          Handle messageHandle)
{
    std::string text = Item(kListDetailErrors, message);
    if (messageHandle) {
        std::string full = text + " : " + Text(detail);
        TbHandleSetSize(messageHandle, int32_t(full.size()));
        if (TbHandleGetSize(messageHandle) == int32_t(full.size()) && !full.empty())
            std::memcpy(*messageHandle, full.data(), full.size());
    }
    RaiseWithRules(kGuardDetail, code, [&] {
        if (heading && detail)
            ShowErrorDialog(Text(heading), Text(detail), "", code);
        else
            ShowErrorDialog(text, Text(detail), "", code);
    });
}

void RaiseXmlError(int16_t message, int16_t code, ConstStringPtr text)
{
    RaiseWithRules(
        kGuardXml, code, [&] { ShowErrorDialog(Item(kListXmlErrors, message), Text(text), "", code); }, false);
}

namespace {
std::string HandleText(Handle h, size_t limit)
{
    if (!h || !*h)
        return {};
    size_t n = std::min<size_t>(size_t(TbHandleGetSize(h)), limit);
    return std::string(reinterpret_cast<const char*>(*h), n);
}
}  // namespace

void RaiseOdbcError(int16_t code, Handle message, ConstStringPtr state, int32_t nativeError)
{
    RaiseWithRules(kGuardOdbc, code, [&] {
        if (code == 9900) {
            ShowErrorDialog("ODBC error", HandleText(message, 255),
                            "SQLState : " + Text(state) + "\r\nNative Error : " + Decimal(nativeError), code);
        } else {
            // 9910 to 9914 are also the web service client's codes: their standard texts are
            // not the ODBC meaning, which list 49 gives.
            const std::string meaning =
                code >= 9902 && code <= 9913 ? Item(kListOdbcMessages, int16_t(code - 9901)) : std::string();
            const std::string first = code >= 9902 && code <= 9911 ? meaning + HandleText(message, 255) : std::string();
            ShowErrorDialog("7Q ODBC error", first, "", code, code >= 9910 ? &meaning : nullptr);
        }
    });
}

void RaiseXsltError(bool raise, Handle message, int32_t line, int32_t column)
{
    if (!raise)
        return;
    RaiseWithRules(kGuardXslt, 9980, [&] {
        std::string third;
        if (line) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "Line : %d, Column : %d", int(line), int(column));
            third = buffer;
        }
        ShowErrorDialog("XSLT Error", HandleText(message, 80), third, 9980);
    });
}

namespace {

// The process's current records stay as they were while its error dialog runs: the
// dialog (and whatever runs in it) sees tables of its own, and what it loaded there
// is unloaded before the process gets its own back.
class DetachedTables {
public:
    DetachedTables() { fSaved.swap(CurrentEngineProcess().tables); }
    ~DetachedTables()
    {
        EngineProcess& p = CurrentEngineProcess();
        for (size_t i = 0; i < p.tables.size(); ++i)
            if (p.tables[i].loaded)
                UnloadRecord(int16_t(i + 1));
        p.tables.swap(fSaved);
    }
    DetachedTables(const DetachedTables&) = delete;
    DetachedTables& operator=(const DetachedTables&) = delete;

private:
    std::vector<ProcessTableState> fSaved;
};

}  // namespace

bool ShowErrorDialog(const std::string& first, const std::string& second, const std::string& third, int16_t code,
                     const std::string* codeText)
{
    LanguageProcessState& s = State();
    if ((s.noUserInterface && !s.noUserInterfaceOverride) || s.aborting || s.quitting)
        return false;
    FreeReserve();
    uint8_t standard[256];
    ErrorCodeText(code, standard);
    DialogVariables vars;
    vars["Mess0"] = first;
    vars["Mess1"] = second;
    vars["Mess2"] = codeText != nullptr ? *codeText : Text(standard);
    vars["Mess3"] = third;
    if (State().runContext != nullptr)
        vars["context"] = RunPlace(code);
    std::string form = third.empty() ? "ErrorAction" : "ErrorRuntime";
    if (code == 9999 || code == -9999)
        form += "1";
    FormDialogAnswer answer;
    {
        DetachedTables detached;
        answer = RunFormDialog(form, vars);
    }
    TakeReserve();
    if (answer.button == "bAdd")
        return false;
    return !answer.accepted;
}

void ShowCompiledModeError(int16_t number, ConstStringPtr text, int32_t value)
{
    LanguageProcessState& s = State();
    if (number < 0)
        number = int16_t(-number);
    else
        SetProcessLastError(int16_t(-number - 20000));
    if (s.aborting || gShowing[kGuardCompiled])
        return;
    GuardScope scope(kGuardCompiled);
    DialogVariables vars;
    if (text) {
        vars["mess0"] = Text(text);
        vars["mess1"] = Item(kListCompiledMessages, number);
        vars["mess2"] = Decimal(value);
    } else {
        vars["mess0"] = Item(kListCompiledHeading, 1);
        vars["mess1"] = Item(kListCompiledMessages, number);
    }
    FreeReserve();
    RunFormDialog("MessageComp", vars);
    TakeReserve();
}

namespace {

struct CodeItem {
    int16_t code;
    int16_t item;
    int16_t list;
};

const CodeItem kCodeItems[] = {
    {33, 2, 90},     {34, 3, 90},     {36, 4, 90},     {37, 5, 90},     {39, 6, 90},     {40, 7, 90},
    {17, 21, 90},    {27, 22, 90},    {35, 49, 90},    {38, 50, 90},    {42, 8, 90},     {43, 9, 90},
    {44, 10, 90},    {46, 10, 90},    {45, 11, 90},    {47, 12, 90},    {49, 12, 90},    {48, 13, 90},
    {51, 51, 90},    {54, 52, 90},    {108, 23, 90},   {120, 53, 90},   {124, 54, 90},   {128, 24, 90},
    {200, 47, 90},   {201, 48, 90},   {4100, 25, 90},  {4101, 26, 90},  {8150, 27, 90},  {8151, 28, 90},
    {9759, 10, 600}, {9760, 12, 196}, {9850, 2, 14903}, {9922, 109, 90}, {9923, 110, 90}, {9924, 114, 90},
    {9938, 59, 90},  {9948, 58, 90},  {9949, 57, 90},  {9950, 56, 90},  {9955, 55, 90},  {9956, 46, 90},
    {9958, 45, 90},  {9976, 44, 90},  {9977, 43, 90},  {9983, 42, 90},  {9984, 41, 90},  {9985, 40, 90},
    {9987, 39, 90},  {9989, 33, 90},  {9990, 32, 90},  {9991, 31, 90},  {9992, 30, 90},  {9993, 29, 90},
    {9994, 19, 90},  {9995, 18, 90},  {9996, 17, 90},  {9997, 16, 90},  {9998, 14, 90},  {9999, 15, 90},
};

struct CodeRange {
    int16_t first, last, item, list;
};

const CodeRange kCodeRanges[] = {
    {9750, 9758, 1, 196}, {9910, 9914, 94, 90},   {9915, 9921, 101, 90},
    {9925, 9935, 83, 90}, {10500, 10504, 34, 90}, {10505, 10507, 111, 90},
};

}  // namespace

void ErrorCodeText(int16_t code, StringPtr out)
{
    int32_t a = code < 0 ? -int32_t(code) : code;
    out[0] = 0;
    for (const CodeItem& c : kCodeItems) {
        if (c.code == a) {
            GetIndexedString(out, c.list, c.item);
            return;
        }
    }
    for (const CodeRange& r : kCodeRanges) {
        if (a >= r.first && a <= r.last) {
            GetIndexedString(out, r.list, int16_t(r.item + (a - r.first)));
            return;
        }
    }
    if (a >= 9851 && a <= 9869) {
        std::string text = Item(kListSystemErrors3, 3);
        uint8_t system[256];
        system[0] = 0;
        gErrorDialogServices.SystemErrorText(a - 9850, system);
        for (const char* mark : {"%i", "%S"}) {
            size_t at = text.find(mark);
            if (at != std::string::npos) {
                text.replace(at, 2, Text(system));
                break;
            }
        }
        ToPString(text, out);
        return;
    }
    ToPString(Item(kListErrorCodes, 1) + Decimal(code), out);
}
