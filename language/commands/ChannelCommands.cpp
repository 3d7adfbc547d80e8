#include "language/commands/ChannelCommands.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "host/SerialPorts.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/RuntimeErrors.h"
#include "support/dialogs/AlertDialogs.h"

#include <string>

namespace {

constexpr int32_t kCloseOnlyCode = 11;
constexpr int16_t kErrBadChannelCode = 29;
// The most a text variable takes.
constexpr uint32_t kBufferLimit = 32000;

bool IsSerialCode(int32_t code)
{
    switch (code) {
    case 0: case 1: case 20: case 21: case 30: case 31: case 40: case 41: return true;
    default: return code >= 101 && code <= 499;
    }
}

bool IsDocumentCode(int32_t code) { return code == 10 || code == 12 || code == 13; }

// A failure the serial layer recorded becomes the language error it names.
bool RaiseRecordedSerialError()
{
    int32_t code = 0, status = 0;
    if (GetErreurPortSerieN(&code, &status, nullptr) == 0)
        return false;
    RaiseLanguageError(int16_t(code), int16_t(status));
    return true;
}

// 77: closes the channel, then opens a serial port by its two words. Documents as
// channels are not built: those codes raise "command not available".
void SetChannelBody(CommandCall& call)
{
    SetOK(false);
    const int32_t code = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    gAlertDialogServices.ClosePendingDebuggerWindow();
    CloseProcessChannel();
    if (code == kCloseOnlyCode) {
        SetOK(true);
        return;
    }
    if (IsDocumentCode(code)) {
        RaiseLanguageError(kMessageCommandNotAvailable, kCodeCommandNotAvailable);
        return;
    }
    if (!IsSerialCode(code)) {
        ThrowCommandError(kErrBadChannelCode);
        return;
    }
    if (call.count != 2)
        return;
    const int32_t lineWord = GetLongParam(call, 2);
    taskuser* self = CurrentTaskUser();
    if (CommandErrorPending() || self == nullptr)
        return;
    const int16_t key = CurrentProcessNumber();
    SerOpenN(key, code, lineWord);
    if (RaiseRecordedSerialError())
        return;
    self->channelRef = 1;
    self->channelOutRef = 0;
    self->channelDocument = 0;
    self->serialIn = self->serialOut = key;
    SetOK(true);
}

// 172: every byte waiting at this moment, through the input map, into the variable.
void ReceiveSerialBufferBody(CommandCall& call)
{
    std::string bytes;
    const int16_t port = ProcessSerialPort();
    if (port > 0 && SerialPortIsOpen(port)) {
        uint32_t waiting = 0;
        SerGetBufN(port, &waiting);
        if (RaiseRecordedSerialError())
            return;
        if (waiting > kBufferLimit)
            waiting = kBufferLimit;
        bytes.resize(waiting);
        uint32_t count = waiting;
        if (waiting > 0)
            SerReadN(port, &count, bytes.data());
        if (RaiseRecordedSerialError())
            return;
        bytes.resize(count);
    }
    if (const taskuser* self = CurrentTaskUser())
        for (char& c : bytes)
            c = char(self->charTable1[uint8_t(c)]);
    SetTextVarParamFromBytes(call, 1, bytes.data(), int32_t(bytes.size()));
}

} // namespace

int16_t ProcessSerialPort()
{
    const taskuser* self = CurrentTaskUser();
    return self != nullptr && self->serialIn > 0 ? self->serialIn : int16_t(0);
}

void CloseProcessChannel()
{
    taskuser* self = CurrentTaskUser();
    if (self == nullptr)
        return;
    if (self->channelRef == 1 && self->channelOutRef == 0)
        SerCloseN(CurrentProcessNumber());
    self->channelRef = self->channelOutRef = 0;
    self->channelDocument = 0;
    self->serialIn = self->serialOut = 0;
}

void InstallChannelCommands()
{
    RegisterCommandBody(77, SetChannelBody);
    RegisterCommandBody(172, ReceiveSerialBufferBody);
    // A process's own port goes with it.
    RegisterProcessEndSlot("serial channel", [](int16_t process) {
        if (SerialPortIsOpen(process))
            SerCloseN(process);
    });
}
