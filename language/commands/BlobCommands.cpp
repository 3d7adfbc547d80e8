#include "language/commands/BlobCommands.h"

#include "language/commands/CommandArguments.h"
#include "language/commands/FileCommands.h"
#include "language/commands/ListRecords.h"
#include "language/services/ListServices.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/ValueSerialiser.h"
#include "language/runtime/VariableRefs.h"
#include "support/data/BlobCompression.h"
#include "support/data/RealConversions.h"
#include "host/Files.h"
#include "host/SafeFile.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int16_t kErrBlobMemory = 105;
constexpr int16_t kErrBlobBytes = 116;
constexpr int16_t kCodeDamagedContainer = -10600;
constexpr int16_t kCodeOutOfRange = -111;
constexpr int32_t kTextReadLimit = 32000;

// The blob parameter's bytes (a copy); false, with the error raised, when the
// parameter is no blob. With `orNone`, a variable that holds nothing yet (the blob a
// writing command makes) reads as an empty blob.
bool ReadBlobParam(CommandCall& call, int16_t n, std::vector<uint8_t>& bytes, bool orNone = false)
{
    LanguageValueRecord value = MakeUndefined();
    Handle blob = GetBlobParamHandle(call, n, value);
    const bool isBlob = value.type == kLvBlob ||
        (orNone && value.type == kLvUndefined && !CommandErrorPending() && call.count >= n &&
         IsVariableOperand(call.Param(n)));
    if (isBlob && blob != nullptr && *blob != nullptr) {
        const int32_t size = TbHandleGetSize(blob);
        bytes.assign(reinterpret_cast<const uint8_t*>(*blob), reinterpret_cast<const uint8_t*>(*blob) + size);
    } else {
        bytes.clear();
    }
    ClearValue(value);
    if (!isBlob && !CommandErrorPending())
        ThrowCommandError(kErrWrongObjectKind);
    return isBlob && !CommandErrorPending();
}

// Stores the bytes back into the blob parameter; false when memory ran out.
bool StoreBlobParam(CommandCall& call, int16_t n, const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h == nullptr) {
        RaiseLanguageError(kErrBlobMemory, TbMemErrorGet() != 0 ? TbMemErrorGet() : int16_t(-108));
        return false;
    }
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    SetBlobParamHandle(call, n, h);
    return !CommandErrorPending();
}

// --- Numbers and texts at an offset ----------------------------------------------------

// The blob of parameter n, or an empty one when it holds none.
bool BlobOrEmpty(CommandCall& call, int16_t n, std::vector<uint8_t>& bytes)
{
    return ReadBlobParam(call, n, bytes, true);
}

// Writes the value's bytes into blob parameter 2: at the end when the offset parameter
// is the star, at the offset of its variable (advanced past them) when given, else as
// the whole blob.
void WriteBlobBytes(CommandCall& call, const uint8_t* value, int32_t n, int16_t offsetParam)
{
    std::vector<uint8_t> blob;
    if (!BlobOrEmpty(call, 2, blob))
        return;
    if (IsStarParam(call, offsetParam)) {
        blob.insert(blob.end(), value, value + n);
    } else if (call.count >= offsetParam) {
        int32_t offset = 0;
        if (!GetLongVarParam(call, offsetParam, &offset)) {
            if (!CommandErrorPending())
                ThrowCommandError(kErrNotAVariable);
            return;
        }
        if (offset < 0 || int64_t(offset) + n > INT32_MAX) {
            RaiseLanguageError(kErrBlobBytes, kCodeOutOfRange);
            return;
        }
        if (blob.size() < size_t(offset) + size_t(n))
            blob.resize(size_t(offset) + size_t(n), 0);
        std::copy(value, value + n, blob.begin() + offset);
        SetLongVarParam(call, offsetParam, offset + n);
    } else {
        blob.assign(value, value + n);
    }
    if (StoreBlobParam(call, 2, blob))
        SetOK(true);
}

// The n bytes of blob parameter 1 at the offset of variable parameter `offsetParam`
// (0 without one), which is advanced past them; false, with error 116 raised, when
// they lie outside the blob.
bool ReadBlobBytes(CommandCall& call, int32_t n, int16_t offsetParam, uint8_t* out)
{
    std::vector<uint8_t> blob;
    if (!ReadBlobParam(call, 1, blob))
        return false;
    int32_t offset = 0;
    const bool withOffset = call.count >= offsetParam && GetLongVarParam(call, offsetParam, &offset);
    if (CommandErrorPending())
        return false;
    if (offset < 0 || int64_t(offset) + n > int64_t(blob.size())) {
        RaiseLanguageError(kErrBlobBytes, kCodeOutOfRange);
        return false;
    }
    std::copy(blob.begin() + offset, blob.begin() + offset + n, out);
    if (withOffset)
        SetLongVarParam(call, offsetParam, offset + n);
    return true;
}

// Byte order 1 is the Macintosh order (most significant byte first); 0 and 2 the
// native order of this machine, least significant first.
void PutNumber(uint8_t* out, uint32_t v, int32_t n, int32_t order)
{
    for (int32_t i = 0; i < n; ++i)
        out[order == 1 ? n - 1 - i : i] = uint8_t(v >> (8 * i));
}

uint32_t GetNumber(const uint8_t* in, int32_t n, int32_t order)
{
    uint32_t v = 0;
    for (int32_t i = 0; i < n; ++i)
        v |= uint32_t(in[order == 1 ? n - 1 - i : i]) << (8 * i);
    return v;
}

// 548 and 550.
void NumberToBlobBody(CommandCall& call, int32_t n)
{
    SetOK(false);
    const int32_t value = GetLongParam(call, 1);
    const int32_t order = call.count >= 3 ? GetLongParam(call, 3) : 0;
    if (CommandErrorPending())
        return;
    uint8_t bytes[4];
    PutNumber(bytes, uint32_t(value), n, order);
    WriteBlobBytes(call, bytes, n, 4);
}

// 549 and 551.
void BlobToNumberBody(CommandCall& call, int32_t n)
{
    const int32_t order = call.count >= 2 ? GetLongParam(call, 2) : 0;
    uint8_t bytes[4] = {};
    int32_t value = 0;
    if (!CommandErrorPending() && ReadBlobBytes(call, n, 3, bytes)) {
        const uint32_t v = GetNumber(bytes, n, order);
        value = n == 2 ? int32_t(int16_t(uint16_t(v))) : int32_t(v);
    }
    SetLongResult(call, value);
}

// Real formats: 0 the native double, 1 the 10-byte extended format most significant
// byte first, 2 a double most significant byte first.
int32_t RealSize(int32_t format) { return format == 1 ? 10 : 8; }

// 552.
void RealToBlobBody(CommandCall& call)
{
    SetOK(false);
    const double value = GetRealParam(call, 1);
    const int32_t format = call.count >= 3 ? GetLongParam(call, 3) : 0;
    if (CommandErrorPending())
        return;
    uint8_t bytes[10];
    if (format == 1) {
        DoubleToExtended(value, bytes);
    } else {
        std::memcpy(bytes, &value, 8);
        if (format == 2)
            std::reverse(bytes, bytes + 8);
    }
    WriteBlobBytes(call, bytes, RealSize(format), 4);
}

// 553.
void BlobToRealBody(CommandCall& call)
{
    const int32_t format = call.count >= 2 ? GetLongParam(call, 2) : 0;
    uint8_t bytes[10] = {};
    double value = 0;
    if (!CommandErrorPending() && ReadBlobBytes(call, RealSize(format), 3, bytes)) {
        if (format == 1) {
            ExtendedToDouble(bytes, &value);
        } else {
            if (format == 2)
                std::reverse(bytes, bytes + 8);
            std::memcpy(&value, bytes, 8);
        }
    }
    SetRealResult(call, value);
}

// 554: text formats 0 a C string, 1 a Pascal string (cut to 255), 2 a 16-bit
// big-endian length and the text, 3 the text alone.
void TextToBlobBody(CommandCall& call)
{
    SetOK(false);
    Handle text = GetTextParamHandle(call, 1);
    int32_t format = 0;
    if (call.count >= 3 && !IsStarParam(call, 3))
        format = GetLongParam(call, 3);
    if (CommandErrorPending()) {
        if (text)
            TbHandleDispose(text);
        return;
    }
    std::vector<uint8_t> chars;
    if (text != nullptr && *text != nullptr)
        chars.assign(reinterpret_cast<const uint8_t*>(*text),
                     reinterpret_cast<const uint8_t*>(*text) + TbHandleGetSize(text));
    if (text)
        TbHandleDispose(text);
    std::vector<uint8_t> bytes;
    switch (format) {
    case 0:
        bytes = chars;
        bytes.push_back(0);
        break;
    case 1:
        chars.resize(std::min<size_t>(chars.size(), 255));
        bytes.push_back(uint8_t(chars.size()));
        bytes.insert(bytes.end(), chars.begin(), chars.end());
        break;
    case 2:
        chars.resize(std::min<size_t>(chars.size(), 65535));
        bytes.push_back(uint8_t(chars.size() >> 8));
        bytes.push_back(uint8_t(chars.size()));
        bytes.insert(bytes.end(), chars.begin(), chars.end());
        break;
    default:
        bytes = chars;
        break;
    }
    // "TEXT TO BLOB(text; blob; *)" appends as the star in place of the format does.
    WriteBlobBytes(call, bytes.data(), int32_t(bytes.size()), IsStarParam(call, 3) ? 3 : 4);
}

// 555: the text at the offset in the format; outside the blob only the empty text.
void BlobToTextBody(CommandCall& call)
{
    std::vector<uint8_t> blob;
    if (!ReadBlobParam(call, 1, blob)) {
        SetTextResultFromHandle(call, nullptr);
        return;
    }
    const int32_t format = call.count >= 2 ? GetLongParam(call, 2) : 0;
    int32_t offset = 0;
    const bool withOffset = call.count >= 3 && GetLongVarParam(call, 3, &offset);
    int32_t wanted = -1;
    if (call.count >= 4)
        wanted = GetLongParam(call, 4);
    const int32_t size = int32_t(blob.size());
    int32_t start = offset, length = 0, end = offset;
    if (!CommandErrorPending() && offset >= 0 && offset < size) {
        switch (format) {
        case 0: {
            const auto zero = std::find(blob.begin() + offset, blob.end(), uint8_t(0));
            length = int32_t(zero - (blob.begin() + offset));
            end = offset + length + (zero != blob.end() ? 1 : 0);
            break;
        }
        case 1:
            start = offset + 1;
            length = blob[size_t(offset)];
            break;
        case 2:
            start = offset + 2;
            length = offset + 1 < size ? (int32_t(blob[size_t(offset)]) << 8) | blob[size_t(offset) + 1] : 0;
            break;
        case 3:
            length = wanted >= 0 ? wanted : size - offset;
            break;
        default:
            start = offset;
            length = 0;
            break;
        }
        length = std::clamp(std::min(length, size - std::min(start, size)), 0, kTextReadLimit);
        if (format != 0)
            end = start + length;
    } else {
        length = 0;
    }
    Handle text = TbHandleNew(length);
    if (text != nullptr && length > 0)
        std::memcpy(*text, blob.data() + start, size_t(length));
    SetTextResultFromHandle(call, text);
    if (text)
        TbHandleDispose(text);
    if (withOffset && !CommandErrorPending() && offset >= 0 && offset < size)
        SetLongVarParam(call, 3, end);
    if (!CommandErrorPending())
        SetOK(true);
}

// 605.
void BlobSizeBody(CommandCall& call)
{
    std::vector<uint8_t> blob;
    SetLongResult(call, ReadBlobParam(call, 1, blob) ? int32_t(blob.size()) : 0);
}

// 606: a filler, when given, fills what the blob grows by.
void SetBlobSizeBody(CommandCall& call)
{
    SetOK(false);
    std::vector<uint8_t> blob;
    if (!ReadBlobParam(call, 1, blob, true))
        return;
    const int32_t size = GetLongParam(call, 2);
    int32_t filler = 0;
    if (call.count >= 3)
        filler = GetLongParam(call, 3);
    if (CommandErrorPending())
        return;
    try {
        blob.resize(size_t(std::max(size, 0)), uint8_t(filler));
    } catch (const std::bad_alloc&) {
        RaiseLanguageError(kErrBlobMemory, -108);
        return;
    }
    if (StoreBlobParam(call, 1, blob))
        SetOK(true);
}

// 558: length bytes from the source offset to the destination offset, the destination
// grown (and a gap zero-filled) when shorter.
void CopyBlobBody(CommandCall& call)
{
    SetOK(false);
    std::vector<uint8_t> source, destination;
    if (!ReadBlobParam(call, 1, source) || !ReadBlobParam(call, 2, destination))
        return;
    const int32_t from = GetLongParam(call, 3);
    const int32_t to = GetLongParam(call, 4);
    const int32_t length = GetLongParam(call, 5);
    if (CommandErrorPending() || length <= 0 || from < 0 || to < 0 || int64_t(from) + length > int64_t(source.size()) ||
        int64_t(to) + length > INT32_MAX)
        return;
    if (destination.size() < size_t(to) + size_t(length))
        destination.resize(size_t(to) + size_t(length), 0);
    std::copy(source.begin() + from, source.begin() + from + length, destination.begin() + to);
    if (StoreBlobParam(call, 2, destination))
        SetOK(true);
}

// 559: length filler bytes at the offset; past the end the blob grows to offset +
// length, the gap filled too.
void InsertInBlobBody(CommandCall& call)
{
    SetOK(false);
    std::vector<uint8_t> blob;
    if (!ReadBlobParam(call, 1, blob))
        return;
    const int32_t offset = GetLongParam(call, 2);
    const int32_t length = GetLongParam(call, 3);
    const int32_t filler = call.count >= 4 ? GetLongParam(call, 4) : 0;
    if (CommandErrorPending() || length <= 0 || offset < 0 || int64_t(offset) + length > INT32_MAX)
        return;
    if (size_t(offset) > blob.size())
        blob.resize(size_t(offset), uint8_t(filler));
    blob.insert(blob.begin() + offset, size_t(length), uint8_t(filler));
    if (StoreBlobParam(call, 1, blob))
        SetOK(true);
}

// 560: at most to the end.
void DeleteFromBlobBody(CommandCall& call)
{
    SetOK(false);
    std::vector<uint8_t> blob;
    if (!ReadBlobParam(call, 1, blob))
        return;
    const int32_t offset = GetLongParam(call, 2);
    const int32_t length = GetLongParam(call, 3);
    if (CommandErrorPending() || length <= 0 || offset < 0 || size_t(offset) > blob.size())
        return;
    const size_t n = std::min(size_t(length), blob.size() - size_t(offset));
    blob.erase(blob.begin() + offset, blob.begin() + offset + long(n));
    if (StoreBlobParam(call, 1, blob))
        SetOK(true);
}

// --- Documents -------------------------------------------------------------------------

constexpr int16_t kErrReadDocument = 75;
constexpr int16_t kErrWriteDocument = 76;
// Documents written from blobs: type 'BLOB', the program's creator.
constexpr uint32_t kBlobDocumentType = 0x424C4F42;
constexpr uint32_t kProgramCreator = 0x37513751; // '7Q7Q'


// 525: the document's bytes, whole, into the blob.
void DocumentToBlobBody(CommandCall& call)
{
    SetOK(false);
    std::string path;
    if (!PathParam(call, 1, path, kErrReadDocument))
        return;
    if (path.empty()) {
        RaiseDocumentError(kErrReadDocument, fnfErr, path);
        return;
    }
    int fd = -1;
    if (const int err = HostOpenRegularFile(path, O_RDONLY, fd)) {
        RaiseDocumentError(kErrReadDocument, ErrorOfErrno(err), path);
        return;
    }
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> piece(65536);
    for (;;) {
        const ssize_t n = read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            close(fd);
            RaiseDocumentError(kErrReadDocument, ErrorOfErrno(err), path);
            return;
        }
        if (n == 0)
            break;
        if (bytes.size() + size_t(n) > size_t(INT32_MAX)) {
            close(fd);
            RaiseDocumentError(kErrReadDocument, kTbIOErr, path);
            return;
        }
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + n);
    }
    close(fd);
    std::vector<uint8_t> unused;
    if (ReadBlobParam(call, 2, unused, true) && StoreBlobParam(call, 2, bytes))
        SetOK(true);
}

// 526: the blob becomes the document; the old document is replaced only once the new
// one is whole, so a failed write leaves it as it was.
void BlobToDocumentBody(CommandCall& call)
{
    SetOK(false);
    std::string path;
    std::vector<uint8_t> bytes;
    if (!PathParam(call, 1, path, kErrWriteDocument) || !ReadBlobParam(call, 2, bytes))
        return;
    if (path.empty()) {
        RaiseDocumentError(kErrWriteDocument, fnfErr, path);
        return;
    }
    if (const int err = ReplaceFileSafely(path, bytes.data(), bytes.size())) {
        RaiseDocumentError(kErrWriteDocument, ErrorOfErrno(err), path);
        return;
    }
    HostWriteAfpInfo(path, kBlobDocumentType, kProgramCreator);
    SetOK(true);
}

// 534: compresses the blob in place; a blob that is already a container, or of 254
// bytes or less, stays as it is with OK 0.
void CompressBlobBody(CommandCall& call)
{
    SetOK(false);
    std::vector<uint8_t> bytes;
    if (!ReadBlobParam(call, 1, bytes))
        return;
    int32_t method = kBlobMethodLzss;
    if (call.count >= 2) {
        method = GetLongParam(call, 2);
        if (CommandErrorPending())
            return;
    }
    std::vector<uint8_t> out;
    const int32_t r = CompressBlobBytes(method, bytes.data(), int32_t(bytes.size()), out);
    if (r == -108)
        RaiseLanguageError(kErrBlobMemory, int16_t(r));
    if (r <= 0)
        return;
    if (StoreBlobParam(call, 1, out))
        SetOK(true);
}

// 535: expands a container in place; a damaged one is an error and the blob is left
// as it was.
void ExpandBlobBody(CommandCall& call)
{
    SetOK(false);
    std::vector<uint8_t> bytes;
    if (!ReadBlobParam(call, 1, bytes))
        return;
    std::vector<uint8_t> out;
    const int32_t r = ExpandBlobBytes(bytes.data(), int32_t(bytes.size()), out);
    if (r >= kBlobErrExpandedBlock && r <= kBlobErrNotContainer) {
        RaiseLanguageError(kErrBlobBytes, kCodeDamagedContainer);
        return;
    }
    if (r < 0) {
        if (r == -108)
            RaiseLanguageError(kErrBlobMemory, int16_t(r));
        return;
    }
    if (StoreBlobParam(call, 1, out))
        SetOK(true);
}

// 536: the compression state: 0 not compressed, 1 LZSS, 2 LZ3a; the size expanded and
// the size now.
void BlobPropertiesBody(CommandCall& call)
{
    std::vector<uint8_t> bytes;
    if (!ReadBlobParam(call, 1, bytes))
        return;
    const BlobCompressionHeader h = ReadCompressionHeader(bytes.data(), int32_t(bytes.size()));
    SetLongOutParam(call, 2, h.method);
    if (call.count >= 3)
        SetLongOutParam(call, 3, h.expandedSize);
    if (call.count >= 4)
        SetLongOutParam(call, 4, h.currentSize);
}

// --- Variables in blobs ----------------------------------------------------------------

// A record's tag is written as a number in this machine's order: a reader that finds
// it reversed knows the record's numbers are too.
constexpr uint32_t kVariableTag = "BLVR"_os;
constexpr uint32_t kVariableTagReversed = "RVLB"_os;

void PutTag(std::vector<uint8_t>& out, uint32_t tag)
{
    uint8_t b[4];
    std::memcpy(b, &tag, 4);
    out.insert(out.end(), b, b + 4);
}

// The tag at the offset: 1 native, -1 reversed, 0 another one.
int TagOrder(const std::vector<uint8_t>& blob, size_t offset, uint32_t tag, uint32_t reversed)
{
    uint32_t found = 0;
    std::memcpy(&found, blob.data() + offset, 4);
    return found == tag ? 1 : found == reversed ? -1 : 0;
}

// 532: the variable's record at the offset, at the end with the star, or as the blob.
void VariableToBlobBody(CommandCall& call)
{
    SetOK(false);
    const CommandOperand* op = GetVarParamRef(call, 1);
    if (op == nullptr)
        return;
    std::vector<uint8_t> record;
    PutTag(record, kVariableTag);
    const bool written = WriteValueRecord(VariableCopy(), record);
    ReleaseFetchedValue(OperandVariable(*op), VariableCopy());
    if (!written) {
        // Nothing of the blob was touched yet.
        ThrowCommandError(kErrWrongObjectKind);
        return;
    }
    WriteBlobBytes(call, record.data(), int32_t(record.size()), 3);
}

// 533: the record at the offset becomes the variable's value; another tag changes
// nothing, a cut or damaged record is a read out of range.
void BlobToVariableBody(CommandCall& call)
{
    SetOK(false);
    std::vector<uint8_t> blob;
    if (!ReadBlobParam(call, 1, blob))
        return;
    int32_t offset = 0;
    const bool withOffset = call.count >= 3 && GetLongVarParam(call, 3, &offset);
    if (CommandErrorPending())
        return;
    if (offset < 0 || int64_t(offset) + 4 > int64_t(blob.size())) {
        RaiseLanguageError(kErrBlobBytes, kCodeOutOfRange);
        return;
    }
    const int order = TagOrder(blob, size_t(offset), kVariableTag, kVariableTagReversed);
    if (order == 0)
        return;
    size_t pos = size_t(offset) + 4;
    LanguageValueRecord value;
    if (!ReadValueRecord(blob.data(), blob.size(), &pos, order < 0, value)) {
        RaiseLanguageError(kErrBlobBytes, kCodeOutOfRange);
        return;
    }
    const CommandOperand* op = GetVarParamRef(call, 2);
    if (op == nullptr) {
        ClearValue(value);
        return;
    }
    const VariableRef& ref = OperandVariable(*op);
    // A declared variable keeps its kind: the value converted, or refused.
    const bool declared = ref.elementIndex == -1 && CurrentLanguageProcess().lastReadFixedType;
    ReleaseFetchedValue(ref, VariableCopy());
    bool stored = false;
    if (declared) {
        stored = SetVariableRefConverted(ref, value, false);
        ClearValue(value);
    } else {
        stored = SetVariableRefValue(ref, value);
    }
    if (!stored) {
        if (!CommandErrorPending())
            ThrowCommandError(kErrArrayOfOtherKind);
        return;
    }
    if (withOffset)
        SetLongVarParam(call, 3, int32_t(pos));
    if (!CommandErrorPending())
        SetOK(true);
}

// --- Lists in blobs -------------------------------------------------------------------

constexpr uint32_t kListTag = "BLLS"_os;
constexpr uint32_t kListTagReversed = "SLLB"_os;

// 556: the list's record at the end with the star, else as the whole blob.
void ListToBlobBody(CommandCall& call)
{
    SetOK(false);
    const int32_t reference = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    void* list = gHierListServices.ListOfReference(reference);
    if (list == nullptr)
        return;
    std::vector<uint8_t> record;
    PutTag(record, kListTag);
    if (!WriteListRecord(list, record)) {
        ThrowCommandError(kErrWrongObjectKind);
        return;
    }
    WriteBlobBytes(call, record.data(), int32_t(record.size()), 3);
}

// 557: a new list from the record at the offset; its reference, 0 when none was made.
void BlobToListBody(CommandCall& call)
{
    SetOK(false);
    std::vector<uint8_t> blob;
    if (!ReadBlobParam(call, 1, blob)) {
        SetLongResult(call, 0);
        return;
    }
    int32_t offset = 0;
    const bool withOffset = call.count >= 2 && GetLongVarParam(call, 2, &offset);
    if (CommandErrorPending()) {
        SetLongResult(call, 0);
        return;
    }
    // An offset a little past the end is tried too: it fails as a cut record does.
    if (offset < 0 || int64_t(offset) + 4 > int64_t(blob.size())) {
        RaiseLanguageError(kErrBlobBytes, kCodeOutOfRange);
        SetLongResult(call, 0);
        return;
    }
    const int order = TagOrder(blob, size_t(offset), kListTag, kListTagReversed);
    if (order == 0) {
        SetLongResult(call, 0);
        return;
    }
    size_t pos = size_t(offset) + 4;
    void* list = ReadListRecord(blob.data(), blob.size(), &pos, order < 0);
    if (list == nullptr) {
        RaiseLanguageError(kErrBlobBytes, kCodeOutOfRange);
        SetLongResult(call, 0);
        return;
    }
    const int32_t reference = gHierListServices.ListReference(list);
    SetLongResult(call, reference);
    if (withOffset)
        SetLongVarParam(call, 2, int32_t(pos));
    if (!CommandErrorPending())
        SetOK(true);
}

} // namespace

void InstallBlobCommands()
{
    RegisterCommandBody(525, DocumentToBlobBody);
    RegisterCommandBody(526, BlobToDocumentBody);
    RegisterCommandBody(548, [](CommandCall& call) { NumberToBlobBody(call, 2); });
    RegisterCommandBody(549, [](CommandCall& call) { BlobToNumberBody(call, 2); });
    RegisterCommandBody(550, [](CommandCall& call) { NumberToBlobBody(call, 4); });
    RegisterCommandBody(551, [](CommandCall& call) { BlobToNumberBody(call, 4); });
    RegisterCommandBody(552, RealToBlobBody);
    RegisterCommandBody(553, BlobToRealBody);
    RegisterCommandBody(554, TextToBlobBody);
    RegisterCommandBody(555, BlobToTextBody);
    RegisterCommandBody(558, CopyBlobBody);
    RegisterCommandBody(559, InsertInBlobBody);
    RegisterCommandBody(560, DeleteFromBlobBody);
    RegisterCommandBody(605, BlobSizeBody);
    RegisterCommandBody(606, SetBlobSizeBody);
    RegisterCommandBody(534, CompressBlobBody);
    RegisterCommandBody(535, ExpandBlobBody);
    RegisterCommandBody(536, BlobPropertiesBody);
    RegisterCommandBody(532, VariableToBlobBody);
    RegisterCommandBody(533, BlobToVariableBody);
    RegisterCommandBody(556, ListToBlobBody);
    RegisterCommandBody(557, BlobToListBody);
}
