/*
 * Moves texts, variables and whole records between a language process and its channel, which is
 * either a serial port or a document. The channel lives in the process's taskuser: 77 fills it,
 * the transfer commands read it, and 103 and 104 may swap in another document for one call.
 * Records pass through SendPayload and ReceivePayload, which spell each byte as two characters on
 * the line, down to ChannelWrite and ReceiveRaw; plain texts go straight to that lower pair.
 * Failures travel back as a pending language error, as gStop, or as a false result, and OK becomes
 * 1 only when a body reaches its end without them.
 */
#include "language/commands/ChannelCommands.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "framework/windows/KeyState.h"
#include "host/Files.h"
#include "host/SafeFile.h"
#include "host/SerialPorts.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/FileCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/DocumentSelection.h"
#include "language/runtime/FieldConversion.h"
#include "language/services/InterpreterServices.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/VariableRefs.h"
#include "support/data/RealConversions.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr int32_t kCloseOnlyCode = 11;
constexpr int16_t kErrBadChannelCode = 29;
// The most a text variable takes.
constexpr uint32_t kBufferLimit = 32000;

// None of these codes is 10 to 13, so a code can't be both a serial port and a document, and the
// order in which SetChannelBody tests the kinds doesn't change its choice.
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
    // This has to follow each call into the serial layer whose result matters, because those calls
    // report failure only through this record. A true result means the language error is already
    // raised, so the caller just leaves.
    int32_t code = 0, status = 0;
    if (GetErreurPortSerieN(&code, &status, nullptr) == 0)
        return false;
    RaiseLanguageError(int16_t(code), int16_t(status));
    return true;
}


constexpr int16_t kMsgDocumentCreate = 26;
constexpr int16_t kMsgDocumentOpen = 27;
constexpr int16_t kMsgChannelRead = 41;
constexpr int16_t kMsgChannelWrite = 42;
constexpr int16_t kMsgSerialReceive = 52;
// The negative values go out as the second argument of RaiseLanguageError, beside one of the
// message numbers above. The positive kErrCannotConvert is thrown on its own, and it is also what
// AssignReceivedValue returns for a refused conversion.
constexpr int16_t kErrNoChannel = -28;
constexpr int16_t kErrTimedOut = -9990;
constexpr int16_t kErrInterrupted = -9994;
constexpr int16_t kErrTooLong = -108;
constexpr int16_t kErrCannotConvert = 54;
// More received text than this ends the reception.
constexpr int32_t kReceivedTextLimit = 31999;
// At 60 ticks a second this is one poll every sixth of a second while the line is silent.
constexpr uint32_t kPollTicks = 10;
constexpr uint32_t kTextType = 0x54455854;       // 'TEXT'
constexpr uint32_t kProgramCreator = 0x37513751; // '7Q7Q'

// Set by a transfer that met the end of a document or failed; cleared around every
// command.
bool gStop = false;
// Document read errors are not reported while a terminator is searched for.
bool gQuietReads = false;

// A serial channel holds 1 and 0 in the two fields, while a document holds its reference number in
// both. A closed channel holds 0 and 0 and so counts as a document here, which is why the bodies
// call ChannelOpen before they transfer anything.
bool IsSerialChannel(const taskuser& self) { return self.channelRef != self.channelOutRef; }

// Control, Shift and Alt held together.
bool AbortKeysDown()
{
    uint8_t map[16] = {};
    ReadKeyMap(map);
    // The map holds one bit for each key, lowest bit first: key 55 is bit 7 of byte 6, and keys 56
    // and 58 are bits 0 and 2 of byte 7.
    const auto down = [&](int k) { return ((map[k / 8] >> (k % 8)) & 1) != 0; };
    return down(55) && down(56) && down(58);
}

// Only the low bytes of v are kept, so the caller must choose a width that holds the value: 0x1234
// in two bytes gives 12 34, but 70000 in two bytes would come out as 4464.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t BigEndianAt(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The five 16-bit words of a picture's header between the memory's order and the
// line's (big-endian).
void SwapPictureHeader(uint8_t* data, size_t size)
{
    // Swapping twice restores the bytes, so the same routine serves sending and receiving. The
    // bounds leave a header shorter than ten bytes partly swapped and an odd last byte alone: with
    // 7 bytes, the pairs at 0, 2 and 4 are swapped and byte 6 stays.
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        for (size_t i = 0; i + 1 < std::min<size_t>(size, 10); i += 2)
            std::swap(data[i], data[i + 1]);
}

// Each byte becomes two characters from 0x40 to 0x4F, high half first, so the line never carries
// control characters or bytes above 127 for a payload. 0xA7 becomes 0x4A 0x47.
std::vector<uint8_t> EncodeForLine(const uint8_t* bytes, size_t count)
{
    std::vector<uint8_t> out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(uint8_t(0x40 + (bytes[i] >> 4)));
        out.push_back(uint8_t(0x40 + (bytes[i] & 0x0F)));
    }
    return out;
}

void DecodeFromLine(const uint8_t* chars, size_t count, uint8_t* out)
{
    // Shifting the first character left by four pushes its 0x40 out of the byte, so only the
    // second needs it subtracted. For 0x4A 0x47, 0x4A0 joined with 7 is 0x4A7, and the mask leaves
    // 0xA7. The characters aren't checked to lie between 0x40 and 0x4F.
    for (size_t i = 0; i + 1 < count; i += 2)
        out[i / 2] = uint8_t(((chars[i] << 4) | uint8_t(chars[i + 1] - 0x40)) & 0xFF);
}

// An empty write succeeds without touching the channel, so an empty payload can follow its length
// like any other. On failure the language error is already raised.
bool ChannelWrite(taskuser& self, const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return true;
    if (!IsSerialChannel(self)) {
        int32_t n = int32_t(count);
        if (const OSErr err = TbFileWrite(self.channelRef, &n, bytes); err != noErr) {
            RaiseLanguageError(kMsgChannelWrite, err);
            gStop = true;
            return false;
        }
        return true;
    }
    uint32_t n = uint32_t(count);
    // The bytes go out as given; encoding is SendPayload's work. That lets the text command and a
    // record's code byte travel unencoded on the same line.
    SerWriteN(self.serialOut, &n, reinterpret_cast<const char*>(bytes));
    if (RaiseRecordedSerialError()) {
        gStop = true;
        return false;
    }
    const uint32_t start = TbTicksGet();
    YieldProcess();
    if (self.channelTimeout > 0 && TbTicksGet() - start > uint32_t(self.channelTimeout)) {
        RaiseLanguageError(kMsgSerialReceive, kErrTimedOut);
        return false;
    }
    if (AbortKeysDown()) {
        RaiseLanguageError(kMsgSerialReceive, kErrInterrupted);
        return false;
    }
    return true;
}

// One read at the document's position; false when nothing was read.
bool ChannelReadDocument(taskuser& self, uint8_t* buffer, size_t count, size_t& got)
{
    got = 0;
    if (count == 0)
        return true;
    YieldIfSliceOver();
    int32_t n = int32_t(count);
    const OSErr err = TbFileRead(self.channelRef, &n, buffer);
    got = n > 0 ? size_t(n) : 0;
    // Reaching the end of the document isn't an error in itself: the bytes read before it still
    // count as a success, with got smaller than count. Only a read that brings nothing sets gStop.
    // Callers that need every byte must compare got with count, as ReceivePayload does.
    if (err != noErr && err != eofErr) {
        if (!gQuietReads)
            RaiseLanguageError(kMsgChannelRead, err);
        gStop = true;
        return false;
    }
    if (got == 0) {
        gStop = true;
        return false;
    }
    return true;
}

// Waits for count bytes from the line without holding up the other processes: polls
// the port and gives way between polls; the time-out runs from the last bytes.
bool ChannelReadSerial(taskuser& self, uint8_t* buffer, size_t count)
{
    size_t got = 0;
    // The time-out measures silence, not the whole transfer, because since is reset after each
    // piece. With a time-out of 300 ticks, a long transfer may take minutes as long as no gap
    // between pieces lasts 300 ticks.
    uint32_t since = TbTicksGet();
    while (got < count && !CommandErrorPending()) {
        if (AbortKeysDown()) {
            RaiseLanguageError(kMsgSerialReceive, kErrInterrupted);
            break;
        }
        if (self.channelTimeout > 0 && TbTicksGet() - since >= uint32_t(self.channelTimeout)) {
            RaiseLanguageError(kMsgSerialReceive, kErrTimedOut);
            break;
        }
        uint32_t waiting = 0;
        SerGetBufN(self.serialIn, &waiting);
        if (RaiseRecordedSerialError())
            break;
        if (waiting == 0) {
            DelayProcess(CurrentProcessNumber(), kPollTicks);
            YieldProcess();
            continue;
        }
        // Never more than the caller still needs, even if more is waiting, so that buffer isn't
        // overrun and the following bytes are left for the next read.
        uint32_t n = uint32_t(std::min<size_t>(waiting, count - got));
        SerReadN(self.serialIn, &n, reinterpret_cast<char*>(buffer + got));
        if (RaiseRecordedSerialError())
            break;
        got += n;
        since = TbTicksGet();
    }
    // A shortfall of any kind, be it time-out, interruption or port error, ends the whole command
    // through gStop.
    if (got < count)
        gStop = true;
    return got == count;
}

// Raw bytes: as they are to a document, one read; from the line, every one asked for.
bool ReceiveRaw(taskuser& self, uint8_t* buffer, size_t count, size_t& got)
{
    if (!IsSerialChannel(self))
        return ChannelReadDocument(self, buffer, count, got);
    // The line is all or nothing: if it stops short, got is 0 and the bytes that did arrive are
    // not handed on, unlike a document, where a short read delivers what there was.
    got = ChannelReadSerial(self, buffer, count) ? count : 0;
    return got == count;
}

// Bytes as they travel: raw in a document, two characters each on the line.
bool SendPayload(taskuser& self, const uint8_t* bytes, size_t count)
{
    if (!IsSerialChannel(self))
        return ChannelWrite(self, bytes, count);
    const std::vector<uint8_t> encoded = EncodeForLine(bytes, count);
    return ChannelWrite(self, encoded.data(), encoded.size());
}

// Exactly count bytes (decoded from the line); false at the end of a document.
bool ReceivePayload(taskuser& self, uint8_t* bytes, size_t count)
{
    if (count == 0)
        return true;
    size_t got = 0;
    // A document may return fewer bytes than asked at its end, and a truncated number or payload
    // is useless to the callers, so a short read counts as failure here.
    if (!IsSerialChannel(self))
        return ReceiveRaw(self, bytes, count, got) && got == count;
    std::vector<uint8_t> chars(count * 2);
    if (!ReceiveRaw(self, chars.data(), chars.size(), got))
        return false;
    DecodeFromLine(chars.data(), chars.size(), bytes);
    return true;
}

bool SendNumber(taskuser& self, uint32_t v, int bytes)
{
    std::vector<uint8_t> b;
    PutBigEndian(b, v, bytes);
    return SendPayload(self, b.data(), b.size());
}

bool ReceiveNumber(taskuser& self, uint32_t& v, int bytes)
{
    // Four bytes is the widest number this holds. v is set only on success, so a failed read
    // leaves the caller's value as it was.
    uint8_t b[4] = {};
    if (!ReceivePayload(self, b, size_t(bytes)))
        return false;
    v = BigEndianAt(b, bytes);
    return true;
}

// The bytes a document still holds after its position (no limit on the line).
size_t RemainingInDocument(const taskuser& self)
{
    if (IsSerialChannel(self))
        return SIZE_MAX;
    // If the size or position can't be had, the answer is 0, which makes the readers behave as at
    // the end of the document instead of trusting a length they can't check.
    int32_t size = 0, at = 0;
    if (TbFileGetSize(self.channelRef, &size) != noErr || TbFileGetPosition(self.channelRef, &at) != noErr)
        return 0;
    return size > at ? size_t(size - at) : 0;
}

// A parameter's value, whether the call passed a value or a variable; the caller
// clears it.
bool OperandValue(CommandCall& call, int16_t n, LanguageValueRecord& out)
{
    out = MakeUndefined();
    if (n > call.count || call.params == nullptr || call.params[n - 1] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return false;
    }
    const CommandOperand& op = *call.params[n - 1];
    if (!IsVariableOperand(op))
        return DuplicateValue(op, out);
    const CommandOperand* ref = GetVarParamRef(call, n);
    if (ref == nullptr)
        return false;
    // The fetched variable sits in the shared VariableCopy, which must be released before it is
    // used again. Duplicating first gives the caller a value of its own, and the release follows
    // whether or not the duplication worked.
    const bool copied = DuplicateValue(VariableCopy(), out);
    ReleaseFetchedValue(OperandVariable(*ref), VariableCopy());
    return copied;
}

// The characters of a text, alpha or fixed-string value.
bool ValueChars(const LanguageValue& v, std::string& out)
{
    // Cleared before the type is looked at, so a false result also means an empty string.
    // ReceiveChannelTextBody relies on the result to tell a terminator from a count.
    out.clear();
    if (v.type == kLvText) {
        Handle h = v.TextHandle();
        // The smaller of the stated count and the handle's real size is taken, so a count larger
        // than the memory behind it can't cause a read past the end. A missing handle gives an
        // empty text.
        const int32_t n = h && *h ? std::min<int32_t>(v.TextCount(), TbHandleGetSize(h)) : 0;
        if (n > 0)
            out.assign(reinterpret_cast<const char*>(*h), size_t(n));
        return true;
    }
    if (v.type == kLvAlpha) {
        out.assign(reinterpret_cast<const char*>(v.Alpha() + 1), v.Alpha()[0]);
        return true;
    }
    if (v.type == kLvFixedString) {
        out.assign(reinterpret_cast<const char*>(v.FixedText() + 1), v.FixedText()[0]);
        return true;
    }
    return false;
}

bool IsNumberValue(const LanguageValue& v)
{
    return v.type == kLvReal || v.type == kLvLong || v.type == kLvInteger || v.type == kLvTime;
}

double NumberOf(const LanguageValue& v)
{
    switch (v.type) {
    case kLvReal: return v.Real();
    case kLvInteger: return v.Integer();
    case kLvLong: case kLvTime: return v.Long();
    default: return 0;
    }
}

// The channel as it was before a call switched it to a document for itself.
struct SavedChannel {
    // Restores the process's channel on every way out of the command, including early returns. The
    // serial port numbers aren't saved, because UseDocumentParam, the only code that alters the
    // channel under it, leaves them alone.
    taskuser* self;
    int16_t ref, outRef;
    uint8_t document;
    explicit SavedChannel(taskuser* t)
        : self(t), ref(t->channelRef), outRef(t->channelOutRef), document(t->channelDocument)
    {
    }
    ~SavedChannel()
    {
        self->channelRef = ref;
        self->channelOutRef = outRef;
        self->channelDocument = document;
    }
    SavedChannel(const SavedChannel&) = delete;
    SavedChannel& operator=(const SavedChannel&) = delete;
};

// A call's leading document reference: the channel is that document for this call.
bool UseDocumentParam(CommandCall& call, taskuser& self, int16_t n)
{
    LanguageValueRecord v;
    if (!OperandValue(call, n, v))
        return false;
    // A value that isn't a number becomes reference 0, which ChannelOpen then reports as a missing
    // channel. Giving both fields the same number is what makes IsSerialChannel answer false for
    // the rest of the call.
    const int32_t ref = IsNumberValue(v) ? int32_t(NumberOf(v)) : 0;
    ClearValue(v);
    self.channelRef = self.channelOutRef = int16_t(ref);
    self.channelDocument = 1;
    return true;
}

bool ChannelOpen(const taskuser& self)
{
    if (self.channelRef != 0)
        return true;
    RaiseLanguageError(kMsgSerialReceive, kErrNoChannel);
    return false;
}

// 77 with a document code: the document named by the second parameter, or chosen.
bool OpenChannelDocument(CommandCall& call, int32_t code)
{
    // The old channel is already closed when this runs, so any failure leaves the process with no
    // channel at all. With no name given and dialogs not allowed, it gives up without raising an
    // error and OK stays 0.
    taskuser* self = CurrentTaskUser();
    if (self == nullptr)
        return false;
    std::string native;
    if (call.count >= 2 && !PathParam(call, 2, native, kMsgDocumentOpen))
        return false;
    if (native.empty()) {
        if (!CurrentLanguageProcess().dialogsAllowed)
            return false;
        uint8_t chosen[256] = {};
        int16_t answer = 0;
        if (code == 12) {
            OSErr resolved = kDocumentNotResolved;
            answer = SelectDocumentToCreate(chosen, nullptr, true, kTextType, false, nullptr, false, &resolved);
        } else {
            answer = SelectDocumentToOpen(chosen, code == 13 ? OSType(kTextType) : kSelectorAnyFile, false, nullptr,
                                          nullptr, false);
        }
        if (answer != 0 || !ChosenPathToNative(chosen, native))
            return false;
    }
    struct stat info {};
    const bool exists = stat(native.c_str(), &info) == 0;
    // Code 12 starts with an empty document even when one of that name exists. Codes 10 and 13
    // keep an existing document's contents and create an empty one only when there is none.
    if (code == 12 || !exists) {
        // A new document replaces the old one only once it is there.
        static const uint8_t kNothing = 0;
        if (const int err = ReplaceFileSafely(native, &kNothing, 0)) {
            RaiseDocumentError(kMsgDocumentCreate, ErrorOfErrno(err), native);
            return false;
        }
        HostWriteAfpInfo(native, kTextType, kProgramCreator);
    }
    int16_t ref = 0;
    if (const OSErr err = TbFileOpenByName(native.c_str(), kTbPermReadWrite, &ref); err != noErr) {
        RaiseDocumentError(kMsgDocumentOpen, err, native);
        return false;
    }
    // Equal references mark the channel as a document for IsSerialChannel, and channelDocument
    // tells CloseProcessChannel that there is a file to close.
    self->channelRef = self->channelOutRef = ref;
    self->channelDocument = 1;
    self->serialIn = self->serialOut = 0;
    return true;
}

// 77: closes the channel, then opens a serial port by its two words or a document.
void SetChannelBody(CommandCall& call)
{
    SetOK(false);
    const int32_t code = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    gAlertDialogServices.ClosePendingDebuggerWindow();
    // Closing comes before the code is checked, so even an unknown code or a failed open ends the
    // earlier channel. It must also precede SerOpenN, since a process's port is kept under its
    // process number and the old and new port would share that key.
    CloseProcessChannel();
    if (code == kCloseOnlyCode) {
        SetOK(true);
        return;
    }
    if (IsDocumentCode(code)) {
        if (OpenChannelDocument(call, code))
            SetOK(true);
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
    // The port is keyed by the process number, not by the code. CloseProcessChannel and the
    // process-end hook find it again by that same number.
    SerOpenN(key, code, lineWord);
    if (RaiseRecordedSerialError())
        return;
    // 1 and 0 are the marks of a serial channel, not file references. IsSerialChannel needs the
    // two to differ, and CloseProcessChannel looks for exactly this pair.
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
    // Without an open port no error is raised and the variable simply receives an empty text. This
    // body never waits for bytes and doesn't touch OK.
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
        // The read may deliver fewer bytes than were counted, so the string is cut to what really
        // came before the map is applied.
        bytes.resize(count);
    }
    if (const taskuser* self = CurrentTaskUser())
        for (char& c : bytes)
            c = char(self->charTable1[uint8_t(c)]);
    SetTextVarParamFromBytes(call, 1, bytes.data(), int32_t(bytes.size()));
}


// Clears the stop flag around a command.
struct StopFlagScope {
    // A flag left by an earlier command would make this one report failure, because
    // ReceiveChannelTextBody sets OK to 1 only while gStop is false.
    StopFlagScope() { gStop = false; }
    ~StopFlagScope() { gStop = false; }
};

// 268: the time-out in seconds; a negative one is none.
void SetChannelTimeoutBody(CommandCall& call)
{
    const double seconds = GetRealParam(call, 1);
    taskuser* self = CurrentTaskUser();
    if (CommandErrorPending() || self == nullptr)
        return;
    const double ticks = std::floor(seconds * 60.0);
    // 2.5 seconds gives 150 ticks. 0.01 seconds gives 0.6, floored to 0, which means no time-out
    // at all. A value that isn't a number also becomes 0, and 40,000,000 seconds would be
    // 2,400,000,000 ticks, so it is held at INT32_MAX; converting either directly to int32_t would
    // be undefined.
    self->channelTimeout = ticks <= 0 || std::isnan(ticks) ? 0 : ticks >= 2147483647.0 ? INT32_MAX : int32_t(ticks);
}

// 103: the text through the output map to the channel, or to the document given.
void SendChannelTextBody(CommandCall& call)
{
    SetOK(false);
    StopFlagScope stop;
    taskuser* self = CurrentTaskUser();
    if (self == nullptr)
        return;
    // The channel must be saved before UseDocumentParam overwrites it. With one parameter nothing
    // is overwritten and the restore changes nothing.
    SavedChannel saved(self);
    int16_t textParam = 1;
    if (call.count >= 2) {
        if (!UseDocumentParam(call, *self, 1))
            return;
        textParam = 2;
    }
    LanguageValueRecord v;
    if (!OperandValue(call, textParam, v))
        return;
    std::string text;
    const bool isText = ValueChars(v, text);
    ClearValue(v);
    if (!isText) {
        ThrowCommandError(kErrCannotConvert);
        return;
    }
    if (!ChannelOpen(*self))
        return;
    std::vector<uint8_t> bytes(text.size());
    // The mapping goes into a separate buffer, one byte for each character, so the length on the
    // channel equals the length of the text. No length or terminator is added; the receiver must
    // know where the text ends.
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = self->charTable2[uint8_t(text[i])];
    if (ChannelWrite(*self, bytes.data(), bytes.size()) && !CommandErrorPending())
        SetOK(true);
}

// An empty tail matches anything, so the caller must exclude an empty terminator before it asks.
bool EndsWith(const std::vector<uint8_t>& bytes, const std::string& tail)
{
    return bytes.size() >= tail.size() &&
           std::memcmp(bytes.data() + bytes.size() - tail.size(), tail.data(), tail.size()) == 0;
}

// 104: a count of bytes, or the bytes up to a terminator, through the input map.
void ReceiveChannelTextBody(CommandCall& call)
{
    SetOK(false);
    StopFlagScope stop;
    taskuser* self = CurrentTaskUser();
    if (self == nullptr)
        return;
    SavedChannel saved(self);
    int16_t varParam = 1;
    if (call.count >= 3) {
        if (!UseDocumentParam(call, *self, 1))
            return;
        varParam = 2;
    }
    LanguageValueRecord how;
    if (!OperandValue(call, int16_t(varParam + 1), how))
        return;
    std::string terminator;
    const bool byTerminator = ValueChars(how, terminator);
    const bool byCount = IsNumberValue(how);
    const double wanted = NumberOf(how);
    ClearValue(how);
    if (!byTerminator && !byCount) {
        ThrowCommandError(kErrCannotConvert);
        return;
    }
    if (!ChannelOpen(*self))
        return;
    std::vector<uint8_t> bytes;
    bool tooLong = false;
    if (byCount) {
        if (wanted < 0)
            return;
        // One byte more than the limit is allowed so that both modes stop at the same size: a
        // request for 50000 reads up to 32000 bytes, stores them, and then raises the too-long
        // error. A negative count returns earlier, with OK at 0 and the variable unchanged.
        size_t count = size_t(std::min(wanted, double(kReceivedTextLimit) + 1));
        tooLong = wanted > kReceivedTextLimit;
        const size_t remaining = RemainingInDocument(*self);
        if (count > 0 && remaining == 0)
            gStop = true;   // the end of the document: nothing more to read
        // With 10 bytes left and 25 asked for, the 10 are delivered and OK is 1. The next call
        // finds nothing left, so gStop is set, the text is empty and OK is 0; that is how a
        // reading loop learns it is done.
        count = std::min(count, remaining);
        bytes.resize(count);
        size_t got = 0;
        if (count > 0)
            ReceiveRaw(*self, bytes.data(), count, got);
        bytes.resize(got);
    } else if (!terminator.empty()) {
        // Searching for a terminator normally may run into the document's end or a read failure,
        // and neither is raised as an error in this mode. gStop still keeps OK at 0, and the text
        // gathered so far is stored.
        gQuietReads = true;
        for (;;) {
            uint8_t b = 0;
            size_t got = 0;
            if (!ReceiveRaw(*self, &b, 1, got) || CommandErrorPending())
                break;
            // Each byte is mapped before the comparison, so the terminator is matched in the
            // characters the variable will hold, not in those that travelled. The count mode maps
            // only after reading, further down.
            bytes.push_back(self->charTable1[b]);
            if (EndsWith(bytes, terminator)) {
                bytes.resize(bytes.size() - terminator.size());
                break;
            }
            if (bytes.size() > size_t(kReceivedTextLimit)) {
                tooLong = true;
                break;
            }
        }
        gQuietReads = false;
    }
    if (byCount)
        for (uint8_t& b : bytes)
            b = self->charTable1[b];
    // The text is stored before the too-long error is raised, so the variable keeps what was
    // received even when the command fails.
    SetTextVarParamFromBytes(call, varParam, bytes.data(), int32_t(bytes.size()));
    if (tooLong)
        RaiseLanguageError(kMsgSerialReceive, kErrTooLong);
    if (!gStop && !CommandErrorPending())
        SetOK(true);
}

// The record a variable travels as: its code and its payload; code 0 (which the
// receiver passes over) for a kind that has none.
uint8_t VariableRecord(const LanguageValue& v, std::vector<uint8_t>& payload)
{
    payload.clear();
    switch (v.type) {
    case kLvReal: {
        uint8_t ext[10] = {};
        DoubleToExtended(v.Real(), ext);
        payload.assign(ext, ext + 10);
        return 2;
    }
    case kLvDate:
        // Three 16-bit numbers, two bytes each, make a payload of exactly 6 bytes, the only size
        // ReceivedValue accepts for a date.
        for (int i = 0; i < 3; ++i)
            PutBigEndian(payload, uint16_t(v.Get<int16_t>(kLvPayload + 2 * i)), 2);
        return 3;
    case kLvText:
    case kLvAlpha: {
        std::string chars;
        ValueChars(v, chars);
        payload.assign(chars.begin(), chars.end());
        return 4;
    }
    case kLvBoolean:
        payload.push_back(v.Boolean() ? 1 : 0);
        return 5;
    case kLvPicture:
    case kLvBlob: {
        Handle h = v.DataHandle();
        const int32_t n = h && *h ? std::min<int32_t>(v.DataSize(), TbHandleGetSize(h)) : 0;
        if (n > 0)
            payload.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + n);
        if (v.type == kLvPicture) {
            SwapPictureHeader(payload.data(), payload.size());
            return 6;
        }
        return 16;
    }
    case kLvLong:
    case kLvInteger:
        // An integer is widened to 32 bits with its sign and shares the long's code, so the
        // receiver always sees a long: -2 travels as FF FF FF FE.
        PutBigEndian(payload, uint32_t(v.type == kLvLong ? v.Long() : int32_t(v.Integer())), 4);
        return 7;
    case kLvTime:
        PutBigEndian(payload, uint32_t(v.Long()), 4);
        return 8;
    case kLvFixedString:
        // The capacity, then the length byte, then the characters in use. "abc" in a string of
        // capacity 10 gives 00 0A 03 61 62 63, so the receiver can rebuild the capacity as well as
        // the contents.
        PutBigEndian(payload, v.FixedCapacity(), 2);
        payload.insert(payload.end(), v.FixedText(), v.FixedText() + 1 + v.FixedText()[0]);
        return 9;
    default:
        return 0;
    }
}

bool IsRecordCode(uint8_t code) { return (code >= 2 && code <= 9) || code == 16; }
// Pictures and blobs have a four-byte length; the other record codes have two. Sender and receiver
// both ask here, and they must agree or everything after the length is read out of step.
bool HasLongLength(uint8_t code) { return code == 6 || code == 16; }

// 80: one record per variable.
void SendChannelVariablesBody(CommandCall& call)
{
    SetOK(false);
    StopFlagScope stop;
    taskuser* self = CurrentTaskUser();
    if (self == nullptr || !ChannelOpen(*self))
        return;
    bool sent = true;
    for (int16_t n = 1; n <= call.count && !CommandErrorPending(); ++n) {
        const CommandOperand* op = GetVarParamRef(call, n);
        if (op == nullptr)
            break;
        std::vector<uint8_t> payload;
        const uint8_t code = VariableRecord(VariableCopy(), payload);
        ReleaseFetchedValue(OperandVariable(*op), VariableCopy());
        // The two-byte length can count to 65535, and on the line it counts characters, two for
        // each byte, so there a text must stay within 32767 bytes to fit.
        if (code == 4 && payload.size() > size_t(kTextVariableLimit))
            payload.resize(size_t(kTextVariableLimit));
        const uint32_t travels = uint32_t(payload.size() * (IsSerialChannel(*self) ? 2 : 1));
        // The code goes out raw, while the length and payload are encoded on the line. "Hi" in a
        // document is 04, 00 02, 48 69. On the line the length is 4 characters: 04, then 40 40 40
        // 44, then 44 48 46 49. A code that isn't a record's travels alone, with no length after
        // it.
        sent = ChannelWrite(*self, &code, 1) &&
               (!IsRecordCode(code) || (SendNumber(*self, travels, HasLongLength(code) ? 4 : 2) &&
                                        SendPayload(*self, payload.data(), payload.size())));
        if (!sent)
            break;
    }
    if (sent && !CommandErrorPending())
        SetOK(true);
}

// The value returned owns the new handle. If the memory can't be had, it stays undefined and the
// receiving command passes over the variable as it does for a payload that doesn't fit.
LanguageValueRecord DataValue(uint8_t kind, const std::vector<uint8_t>& bytes)
{
    LanguageValueRecord v = MakeUndefined();
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h == nullptr)
        return v;
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    v.type = kind;
    v.Set<int32_t>(kLvDataSize, int32_t(bytes.size()));
    v.SetHandle(kLvDataHandle, h);
    return v;
}

// The value a record's payload holds; undefined when the payload does not fit its code.
LanguageValueRecord ReceivedValue(uint8_t code, std::vector<uint8_t>& p)
{
    switch (code) {
    case 2:
        if (p.size() == 10) {
            double d = 0;
            ExtendedToDouble(p.data(), &d);
            return MakeReal(d);
        }
        break;
    case 3:
        if (p.size() == 6)
            return MakeDate(int16_t(BigEndianAt(&p[0], 2)), int16_t(BigEndianAt(&p[2], 2)),
                            int16_t(BigEndianAt(&p[4], 2)));
        break;
    case 4:
        return MakeText(p.data(), int32_t(std::min<size_t>(p.size(), size_t(kTextVariableLimit))));
    case 5:
        if (!p.empty())
            return MakeBoolean(p[0] != 0);
        break;
    case 6:
        SwapPictureHeader(p.data(), p.size());
        return DataValue(kLvPicture, p);
    case 7:
    case 8:
        if (p.size() == 4) {
            const int32_t n = int32_t(BigEndianAt(p.data(), 4));
            return code == 7 ? MakeLong(n) : MakeTime(n);
        }
        break;
    case 9:
        if (p.size() >= 3) {
            const uint16_t capacity = uint16_t(BigEndianAt(p.data(), 2));
            const size_t length = p[2];
            // The capacity limit keeps the copy inside the 256-byte buffer, and the last test
            // keeps it inside the payload: a stated length of 4 in a payload of 6 bytes is refused
            // because 3 + 4 is 7.
            if (capacity <= 255 && length <= capacity && 3 + length <= p.size()) {
                uint8_t s[256] = {};
                s[0] = uint8_t(length);
                std::memcpy(s + 1, &p[3], length);
                return MakeFixedString(capacity, s);
            }
        }
        break;
    case 16:
        return DataValue(kLvBlob, p);
    default:
        break;
    }
    return MakeUndefined();
}

// Reads the payload of a record whose length came from outside: never more than the
// document holds, and from the line only as the bytes arrive.
bool ReceiveRecordPayload(taskuser& self, uint32_t travels, std::vector<uint8_t>& p)
{
    // The length on the line counts characters, so half of it is the number of bytes to decode; in
    // a document the two are equal.
    const size_t count = IsSerialChannel(self) ? travels / 2 : travels;
    if (count > RemainingInDocument(self)) {
        gStop = true;
        return false;
    }
    constexpr size_t kPiece = 65536;
    p.clear();
    while (p.size() < count) {
        // The buffer grows by at most 64 KB before the matching bytes must arrive, so a huge
        // stated length on the line can't claim its memory at once. 200000 bytes come as three
        // pieces of 65536 and one of 3392.
        const size_t piece = std::min(kPiece, count - p.size());
        const size_t at = p.size();
        p.resize(at + piece);
        if (!ReceivePayload(self, p.data() + at, piece))
            return false;
    }
    return true;
}

// 81: one record into each variable.
void ReceiveChannelVariablesBody(CommandCall& call)
{
    SetOK(false);
    StopFlagScope stop;
    taskuser* self = CurrentTaskUser();
    if (self == nullptr || !ChannelOpen(*self))
        return;
    bool early = false;
    for (int16_t n = 1; n <= call.count && !CommandErrorPending(); ++n) {
        uint8_t code = 0;
        size_t got = 0;
        if (!ReceiveRaw(*self, &code, 1, got)) {
            early = true;
            break;
        }
        // The sender wrote only the code for a kind it couldn't carry, so there is nothing more to
        // read. The variable in this place keeps its value and the next record goes to the next
        // variable, which keeps the two lists in step.
        if (!IsRecordCode(code))
            continue;
        uint32_t travels = 0;
        std::vector<uint8_t> payload;
        // The whole record is read before the variable is fetched, so a record cut short leaves
        // its variable untouched. The variables filled before it keep their new values, and OK
        // stays 0.
        if (!ReceiveNumber(*self, travels, HasLongLength(code) ? 4 : 2) ||
            !ReceiveRecordPayload(*self, travels, payload)) {
            early = true;
            break;
        }
        LanguageValueRecord received = ReceivedValue(code, payload);
        if (received.type == kLvUndefined)
            continue;
        const CommandOperand* op = GetVarParamRef(call, n);
        if (op == nullptr) {
            ClearValue(received);
            break;
        }
        LanguageValueRecord& current = VariableCopy();
        // A variable that already has a type keeps it, and the value is converted to suit. An
        // undefined variable, or one whose elementIndex isn't negative, is handed the received
        // value with its own type.
        const bool existing =
            VariableFound() && OperandVariable(*op).elementIndex < 0 && current.type != kLvUndefined;
        if (existing) {
            LanguageValueRecord converted;
            if (AssignReceivedValue(current, received, converted) != 0) {
                ReleaseFetchedValue(OperandVariable(*op), current);
                // A refused conversion leaves the received value with this code, so it has to be
                // cleared here. After a success it belongs to the converted value and must not be
                // cleared.
                ClearValue(received);
                ThrowCommandError(kErrCannotConvert);
                break;
            }
            ProcessWorkValue() = converted;
        } else {
            ProcessWorkValue() = received;
        }
        StoreVarParam(*op);
    }
    if (!early && !CommandErrorPending())
        SetOK(true);
}

constexpr int16_t kErrNoTable = 5;

// The table a record command names, else the default table; error 5 without one.
int16_t RecordCommandTable(const CommandCall& call)
{
    // A return of 0 means the error has already been thrown. Callers must test for it before
    // TableState or TableEntryOf, since valid table numbers start at 1.
    int16_t table = 0;
    if (call.count >= 1 && call.params[0] != nullptr && IsFieldOperand(*call.params[0]))
        table = OperandTable(*call.params[0]);
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    if (table < 1 || table > int16_t(TableEntries().size())) {
        ThrowCommandError(kErrNoTable);
        return 0;
    }
    return table;
}

// 78: the table's current record in its stored form, after its 32-bit length.
void SendChannelRecordBody(CommandCall& call)
{
    SetOK(false);
    StopFlagScope stop;
    const int16_t table = RecordCommandTable(call);
    taskuser* self = CurrentTaskUser();
    if (table == 0 || self == nullptr || !ChannelOpen(*self))
        return;
    ProcessTableState& state = TableState(table);
    // With no current record nothing is sent, not even a zero length, and the command still counts
    // as successful.
    if (state.image == nullptr || state.currentRecord == kRecordNone) {
        SetOK(true);
        return;
    }
    Handle fieldArray = TableEntryOf(table)->fieldArray;
    OSErr err = PrepareRecordStream(ComputeRecordSize(fieldArray, state.image, table, -2));
    if (err == noErr)
        err = EncodeRecord(fieldArray, state.image, table, false, state.currentRecord);
    RecordStream& stream = CurrentEngineProcess().stream;
    // The encoded record is copied out and the stream released before anything is sent, because a
    // send on the line gives way to other processes. The stream's first 6 bytes are left out, so
    // the length sent covers only what follows them.
    std::vector<uint8_t> flat;
    if (err == noErr && stream.data != nullptr && stream.write > 6)
        flat.assign(reinterpret_cast<const uint8_t*>(*stream.data) + 6,
                    reinterpret_cast<const uint8_t*>(*stream.data) + stream.write);
    ReleaseRecordStream();
    if (err != noErr) {
        RaiseLanguageError(kMsgChannelWrite, err);
        return;
    }
    if (flat.empty())
        return;
    const uint32_t travels = uint32_t(flat.size() * (IsSerialChannel(*self) ? 2 : 1));
    if (SendNumber(*self, travels, 4) && SendPayload(*self, flat.data(), flat.size()) && !CommandErrorPending())
        SetOK(true);
}

// 79: a stored record replaces the current record's contents (a new record when the
// table has none), every field marked changed; the record is not saved. A record
// that does not decode leaves the contents as they were.
void ReceiveChannelRecordBody(CommandCall& call)
{
    SetOK(false);
    StopFlagScope stop;
    const int16_t table = RecordCommandTable(call);
    taskuser* self = CurrentTaskUser();
    if (table == 0 || self == nullptr || !ChannelOpen(*self))
        return;
    uint32_t travels = 0;
    std::vector<uint8_t> flat;
    if (!ReceiveNumber(*self, travels, 4) || !ReceiveRecordPayload(*self, travels, flat) || flat.size() < 8)
        return;
    // A record beginning with 00 01 has its numbers in the other byte order and is swapped in
    // place before decoding. The length check above guarantees that these bytes exist.
    if (flat[0] == 0 && flat[1] == 1 && !SwapStoredRecord(flat.data(), int32_t(flat.size())))
        return;
    if (TableState(table).image == nullptr || TableState(table).currentRecord == kRecordNone) {
        if (!GotoRecord(kRecordNew, table))
            return;
    }
    Handle fieldArray = TableEntryOf(table)->fieldArray;
    Handle image = nullptr;
    // Decoding fills a separate image, and the table's own is disposed of only after that
    // succeeds. From then on the table state owns the new image.
    OSErr err = LoadRecordStream(flat.data(), int32_t(flat.size()), 0);
    if (err == noErr)
        err = DecodeRecord(fieldArray, &image, TableState(table).currentRecord, table, 0);
    ReleaseRecordStream();
    if (err != noErr || image == nullptr) {
        if (image != nullptr)
            DisposeRecordBuffer(image);
        return;
    }
    ProcessTableState& state = TableState(table);
    DisposeRecordBuffer(state.image);
    state.image = image;
    state.loaded = 1;
    state.modified = 1;
    state.stateCounter += 1;
    MarkAllFieldsChanged(image);
    SetOK(true);
}

// 909: the ports whose devices open now, by number and by name.
void ListSerialPortsBody(CommandCall& call)
{
    SetOK(false);
    if (call.count != 2)
        return;
    // The first parameter is checked before the ports are tried, so a wrong call fails without
    // opening any device.
    const CommandOperand* numbers = call.params[0];
    if (numbers == nullptr || !IsVariableOperand(*numbers)) {
        ThrowCommandError(kErrNotAVariable);
        return;
    }
    std::vector<int32_t> found;
    for (int32_t n = 1; n <= 99; ++n)
        if (SerialPortAvailable(n))
            found.push_back(n);
    ResizeTextArrayParam(call, 2, 0);
    // Names are appended in the order of found, and the numbers come from the same list, so equal
    // positions in the two arrays describe the same port. Each name is stored with its length
    // first: COM3 is 04 followed by its four characters.
    for (const int32_t n : found) {
        const std::string name = "COM" + std::to_string(n);
        uint8_t s[256] = { uint8_t(name.size()) };
        std::memcpy(s + 1, name.data(), name.size());
        AppendTextArrayElement(s);
    }
    StoreArrayParam(call, 2);
    if (CommandErrorPending())
        return;
    StoreLongsIntoArrayParameter(call, 1, found);
    if (!CommandErrorPending())
        SetOK(true);
}

} // namespace

// Converts a received value to the type the target already has. On success out takes over whatever
// received held, so the caller must not clear received; on a nonzero result received is unchanged
// and still the caller's to clear.
int16_t AssignReceivedValue(const LanguageValue& target, LanguageValueRecord& received, LanguageValueRecord& out)
{
    const uint8_t from = received.type;
    const bool number = from == kLvReal || from == kLvLong || from == kLvTime;
    std::string chars;
    switch (target.type) {
    case kLvReal:
        if (!number)
            return kErrCannotConvert;
        out = from == kLvReal ? received : MakeReal(received.Long());
        break;
    case kLvText:
        if (from == kLvText) {
            out = received;
        } else if (from == kLvFixedString || from == kLvAlpha) {
            ValueChars(received, chars);
            out = MakeText(chars.data(), int32_t(chars.size()));
        } else {
            return kErrCannotConvert;
        }
        break;
    case kLvLong:
    case kLvTime: {
        if (!number)
            return kErrCannotConvert;
        int32_t n = received.Long();
        if (from == kLvReal) {
            // Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3. The limits are
            // applied before the cast because a real outside the 32-bit range can't be converted
            // validly: 3,000,000,000 becomes 2147483647, and a value that isn't a number becomes
            // 0.
            const double r = std::round(received.Real());
            n = std::isnan(r) ? 0 : int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
        }
        out = target.type == kLvLong ? MakeLong(n) : MakeTime(n);
        break;
    }
    case kLvFixedString: {
        if (!ValueChars(received, chars))
            return kErrCannotConvert;
        uint8_t s[256] = {};
        // The target's capacity wins over the received length: "Hello world" into a capacity of 5
        // stores "Hello". The limit of 255 keeps the length within its one byte and the copy
        // within the buffer.
        s[0] = uint8_t(std::min<size_t>(chars.size(), std::min<size_t>(target.FixedCapacity(), 255)));
        std::memcpy(s + 1, chars.data(), s[0]);
        out = MakeFixedString(target.FixedCapacity(), s);
        // The characters were copied, so unlike the cases that hand received on, this one must
        // release it.
        ClearValue(received);
        break;
    }
    default:
        // The remaining types aren't converted: a date goes only into a date and a blob only into
        // a blob.
        if (from != target.type)
            return kErrCannotConvert;
        out = received;
        break;
    }
    return 0;
}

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
    // The pair 1 and 0 can't be mistaken for a document whose reference happens to be 1, because a
    // document has the same number in both fields.
    if (self->channelRef == 1 && self->channelOutRef == 0)
        SerCloseN(CurrentProcessNumber());
    else if (self->channelDocument != 0 && self->channelRef != 0)
        (void)TbFileClose(self->channelRef);
    // Clearing the fields whatever was open makes a second call close nothing, and keeps a
    // reference number that the system may give to another file from being used again.
    self->channelRef = self->channelOutRef = 0;
    self->channelDocument = 0;
    self->serialIn = self->serialOut = 0;
}

void InstallChannelCommands()
{
    RegisterCommandBody(77, SetChannelBody);
    RegisterCommandBody(172, ReceiveSerialBufferBody);
    RegisterCommandBody(78, SendChannelRecordBody);
    RegisterCommandBody(79, ReceiveChannelRecordBody);
    RegisterCommandBody(80, SendChannelVariablesBody);
    RegisterCommandBody(81, ReceiveChannelVariablesBody);
    RegisterCommandBody(103, SendChannelTextBody);
    RegisterCommandBody(104, ReceiveChannelTextBody);
    RegisterCommandBody(268, SetChannelTimeoutBody);
    RegisterCommandBody(909, ListSerialPortsBody);
    // A process's own port goes with it.
    RegisterProcessEndSlot("serial channel", [](int16_t process) {
        // The process number serves as the port number because SetChannelBody opened the port
        // under it. The test skips processes that never opened a port or have already closed it.
        if (SerialPortIsOpen(process))
            SerCloseN(process);
    });
}
