// Raising errors while a method runs, and the error dialogs: the runtime error
// dialog of the interpreter (form "s_mess"), the error dialog of the database and the
// commands ("ErrorAction", "ErrorRuntime", and "ErrorAction1", "ErrorRuntime1" for
// the code 9999), and the message of compiled code ("MessageComp").
//
// Every raise leaves its code as the process's last error (the stop code), which
// stops the running method unless the user continues from the runtime dialog. With an
// error-handler method installed nothing is shown: the code waits for the handler.
// An error raised while its own operation's dialog shows records its code without a
// second dialog. The texts are items of the program's string lists.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

enum : int16_t {
    kListRuntimeErrors = 29,
    kListNegativeErrors = 35,
    kListErrorCodes = 90,
    kListLanguageErrors = 91,
    kListConnectingTexts = 92,
    kListOpenFailures = 407,
    kListXmlErrors = 93,
    kListDetailErrors = 94,
    kListExpectedTypes = 142,
    kListTypeNames = 143,
    kListDataErrorLines = 144,
    kListCompiledHeading = 158,
    kListCompiledMessages = 159,
    kListOdbcMessages = 49,
    kListSystemErrors = 196,
    kListSystemErrors2 = 600,
    kListSystemErrors3 = 14903,
};

struct LanguageProcessState;

// The process's last error (the stop code) and what the handler will read.
int16_t ProcessLastError();
void SetProcessLastError(int16_t code);

// The program-wide switch of the error dialogs (on by default).
void SetErrorDialogsEnabled(bool on);
bool ErrorDialogsEnabled();
// Swaps message 22 for 78 in the data-error dialogs.
void SetAlternativeMessageFlag(bool on);

// The interpreter's error: the result code (0 when the user continued).
int16_t ShowRuntimeError(int16_t error, int16_t table, Handle line, int16_t position, const uint8_t* expectedTypes,
                         int16_t expectedCount);

// A text the runtime dialog shows after the error's message (the name of the command
// that raised it) while it is set; empty: none.
void SetRuntimeErrorDetail(const std::string& text);

void RaiseLanguageError(int16_t message, int16_t code);
void RaiseErrorWithText(int16_t message, int16_t code, ConstStringPtr text);
void RaiseErrorWithMessage(int16_t message, int16_t code, ConstStringPtr text);
void RaiseNegatedError(int16_t code, ConstStringPtr text);
void RaiseNegatedErrorOptional(int16_t code, ConstStringPtr textOrNull);
void ShowErrorAlert(int16_t message, int16_t code);
// Fills the database open's error alert: what it was reading (its context), with
// the error's code, in the error dialog.
void InstallOpenErrorAlert();
void ShowErrorWithText(int16_t message, int16_t code, ConstStringPtr text);
void ShowErrorWithNumber(int16_t message, int16_t code, int32_t number);
void ShowErrorFixedCode(int16_t message, int16_t code);
void ReportFileError(int16_t message, int16_t code, int16_t table, int32_t record);
void ReportDamagedRecord(int16_t message, int16_t code, int16_t table, int32_t record);
void ReportRecordAddressError(int16_t message, int16_t code, int16_t table, int32_t record);
void ReportFieldError(int16_t message, int16_t code, int16_t table, int32_t record, ConstStringPtr fieldName);
// `messageHandle`, when given, receives the message, " : " and the detail.
void RaiseErrorWithDetail(int16_t message, int16_t code, ConstStringPtr detail, ConstStringPtr heading,
                          Handle messageHandle);
void RaiseXmlError(int16_t message, int16_t code, ConstStringPtr text);
void RaiseOdbcError(int16_t code, Handle message, ConstStringPtr state, int32_t nativeError);
// Where the running method stands: `method "Name", line N` (empty outside a method).
std::string RunningMethodPlace();
void RaiseXsltError(bool raise, Handle message, int32_t line, int32_t column);
// The database error dialog; true when the caller should stop. `codeText`, when given, stands
// for the code's standard text (a subsystem whose codes share numbers with another's).
bool ShowErrorDialog(const std::string& first, const std::string& second, const std::string& third, int16_t code,
                     const std::string* codeText = nullptr);
void ShowCompiledModeError(int16_t number, ConstStringPtr text, int32_t value);
// `out`: 256 bytes.
void ErrorCodeText(int16_t code, StringPtr out);

// The error a failed run leaves for the method editor to show: the message of the
// runtime error dialog and the failing line (from 1; 0 until the caller that knows
// the call chain notes it). Taking it clears it.
struct PendingMethodError {
    bool set = false;
    int32_t line = 0;
    std::string message;
};
void SetPendingMethodError(int32_t line, const std::string& message);
void SetPendingMethodErrorLine(int32_t line);
PendingMethodError TakePendingMethodError();

// What the error dialogs ask of the debugger; no-ops until it starts.
struct ErrorDialogServices {
    bool (*HasCallChain)() = [] { return false; };
    void (*StopInCurrentProcess)() = [] {};
    // Whether a stop can show the debugger's window: without one, Trace is dimmed.
    bool (*CanShowDebugger)() = [] { return false; };
    void (*RequestOpenInEditor)() = [] {};
    // The line drawn as text with the selection of the token at `position`; false
    // leaves the line out of the dialog.
    bool (*LineText)(Handle line, int16_t position, std::string& text, int32_t* selStart, int32_t* selEnd) =
        [](Handle, int16_t, std::string&, int32_t*, int32_t*) { return false; };
    // The system's text for an error (the codes 9851 to 9869).
    void (*SystemErrorText)(int32_t error, StringPtr out) = [](int32_t, StringPtr out) { out[0] = 0; };
};
inline ErrorDialogServices gErrorDialogServices;
