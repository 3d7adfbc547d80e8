/*
 * Walks, measures, builds, converts and stores lines of tokens held in relocatable handles. The
 * readers share one walk, Locate, which takes a size rule for the current or the previous format
 * and moves a caller-held position from token to token. Writers turn a memory-form token into
 * stored form first and then append it, growing the handle and its length field together. The
 * builders sit on top of this: a line builder hands finished lines to a method builder, which
 * packs them into a MethodCode that owns them. Shared state is the ring of slots for real
 * constants, and code that changes lines calls NoteMethodCodeChanged.
 */
#include "language/runtime/TokenisedCode.h"

#include "host/Extended80.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "storage/ResourceByteOrder.h"
#include "support/resources/FormResources.h"
#include "framework/memory/HandleWrappers.h"
#include "framework/memory/LastError.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr ResType kCodeResourceType = "CC7Q"_os;

// The rotating slots of real constants handed out in place by PeekLineToken.
uint8_t gRealSlots[kRealSlotCount][kTokenBufferSize];
// One counter serves every line, so peeking at reals in one line also uses up slots that pointers
// from another line may still refer to.
int32_t gNextRealSlot = 0;

// The bytes from the length byte on are rounded up to an even size. With headBytes 4, a name of 5
// gives 4 + 4 = 8, which is 3 bytes up to the first character plus 5; a name of 4 also gives 8,
// the last byte being padding.
int32_t NameTokenSize(uint8_t length, int32_t headBytes) { return headBytes + 2 * (length / 2); }

bool PayloadFreeKind(uint8_t kind)
{
    return (kind >= kTokOpenParen && kind <= kTokEnd) || kind == kTokVariableByText ||
           (kind >= kTokWhile && kind <= kTokEndCase) || kind == kTokOpenBrace || kind == kTokCloseBrace ||
           (kind >= kTokPointer && kind <= kTokCloseBracket);
}

bool NameKind(uint8_t kind)
{
    return kind == kTokProcessVariable || kind == kTokMethodCall || kind == kTokExternalCall ||
           kind == kTokLocalVariable || kind == kTokInterprocessVariable || kind == kTokNamedConstant;
}

// Turns a size that runs past the line into the -1 that Locate takes as damage.
int32_t Bounded(int32_t size, int32_t available) { return size > available ? -1 : size; }

// The token area of a line: its start and its length, cut to the handle's bytes.
int32_t TokenArea(Handle line, const uint8_t** area)
{
    *area = nullptr;
    // A missing or too short handle leaves *area null, which AppendStored uses to tell it from a
    // line that is merely empty.
    if (line == nullptr || *line == nullptr)
        return 0;
    int32_t handleSize = TbHandleGetSize(line);
    if (handleSize < kLineHeaderSize)
        return 0;
    int16_t length;
    std::memcpy(&length, *line + kLineLengthOffset, 2);
    *area = reinterpret_cast<const uint8_t*>(*line) + kLineHeaderSize;
    // A length of -1 becomes 0, so the readers see such a line as empty. A length of 100 in a
    // 24-byte handle becomes 8, which keeps the walk inside the block.
    return std::clamp<int32_t>(length, 0, handleSize - kLineHeaderSize);
}

// The kind is tested first because a two-byte token may be the last thing in the area; byte 2 is
// read only for a constant.
bool IsRealConstant(const uint8_t* token) { return token[0] == kTokConstant && token[2] == kLvReal; }

// The four head bytes stay and the 10-byte value becomes an 8-byte double, so 14 stored bytes
// become 12. The result therefore needs a buffer of its own and cannot be a pointer into the line.
void RealToMemoryForm(const uint8_t* stored, uint8_t* out)
{
    std::memcpy(out, stored, 4);
    double value = HostExtended80ToDouble(stored + 4);
    std::memcpy(out + 4, &value, sizeof value);
}

using SizeRule = int32_t (*)(const uint8_t*, int32_t);

// The one walk of both readers: where the token at *position lies and how long it is.
// Answers the kind to report and sets *token (null for the end token).
uint8_t Locate(Handle line, int16_t* position, SizeRule rule, const uint8_t** token, int32_t* size)
{
    *token = nullptr;
    *size = 0;
    const uint8_t* area;
    int32_t length = TokenArea(line, &area);
    int32_t at = *position;
    // Position stays as it is here, so repeated reads at the end keep giving the end kind.
    if (at < 0 || at >= length)
        return kTokEnd;
    // The rule sees only the bytes left in the area. A genuine end token also reports kTokEnd, so
    // callers have to test the token pointer, not the kind, to learn whether something was found.
    int32_t n = rule(area + at, length - at);
    if (n == 0) {
        // Not a valid kind: the end of the statement, two bytes further on.
        *position = int16_t(at + 2);
        return kTokEnd;
    }
    if (n < 0) {
        // Damaged: the statement ends here and the rest of the line is not read.
        *position = int16_t(length);
        return kTokEnd;
    }
    *token = area + at;
    *size = n;
    *position = int16_t(at + n);
    return area[at];
}

uint8_t CopyOut(const uint8_t* token, int32_t size, uint8_t* buffer)
{
    // Gives the buffer a complete two-byte end token, so a caller may look at the buffer without
    // checking the returned kind.
    if (token == nullptr) {
        buffer[0] = kTokEnd;
        buffer[1] = 0;
        return kTokEnd;
    }
    // Other tokens are cut at kTokenBufferSize bytes; PeekLineToken gives long texts whole.
    if (IsRealConstant(token))
        RealToMemoryForm(token, buffer);
    else
        std::memcpy(buffer, token, size_t(std::min<int32_t>(size, kTokenBufferSize)));
    return token[0];
}

// Appends a token in stored form of `size` bytes.
bool AppendStored(Handle line, const uint8_t* token, int32_t size)
{
    NoteMethodCodeChanged();
    const uint8_t* area;
    int32_t length = TokenArea(line, &area);
    // A stored line is its handle under a 16-bit size: the handle stays within 32,767 bytes.
    if (area == nullptr || kLineHeaderSize + length + size + kLineSpare > kLargestLine)
        return false;
    // The handle is sized exactly: a 4-byte token on an empty line gives 16 + 0 + 4 + 4 = 24. The
    // resize comes before any write, so on failure tokens and length are unchanged. The block may
    // move, hence *line is read afresh below and the token must not point into this line.
    if (SetHandleSizeChecked(line, kLineHeaderSize + length + size + kLineSpare) != noErr)
        return false;
    std::memcpy(*line + kLineHeaderSize + length, token, size_t(size));
    // The spare after the tokens is written wherever the line is stored.
    std::memset(*line + kLineHeaderSize + length + size, 0, kLineSpare);
    // The length is written last, once the bytes it covers are in place.
    int16_t newLength = int16_t(length + size);
    std::memcpy(*line + kLineLengthOffset, &newLength, 2);
    return true;
}

// A memory-form token in stored form: reals back to the 80-bit form. The size, or 0 /
// negative as TokenSize says.
int32_t ToStored(const uint8_t* token, uint8_t* stored, int32_t capacity)
{
    // Handled before TokenSize, which knows only the 14-byte stored form and would misjudge the
    // 12-byte one.
    if (IsRealConstant(token)) {
        std::memcpy(stored, token, 4);
        double value;
        std::memcpy(&value, token + 4, sizeof value);
        HostDoubleToExtended80(value, stored + 4);
        return kStoredRealSize;
    }
    // The capacity is that of the output buffer, not of the input, so the caller must pass a
    // complete token.
    int32_t size = TokenSize(token, capacity);
    if (size > 0)
        std::memcpy(stored, token, size_t(size));
    return size;
}

// Has room for the longest token, a text of 255 characters: 6 + 2 x 127 = 260 bytes.
constexpr int32_t kLargestToken = 262;

}  // namespace

// Each branch checks that the bytes it reads for the size are available before reading them.
// Locate treats -1 and -2 alike, as the end of the line, but 0 as something to step over.
int32_t TokenSize(const uint8_t* token, int32_t available)
{
    if (available < 2)
        return -1;
    const uint8_t kind = token[0];
    if (kind == kTokOperator || kind == kTokCommand || kind == kTokParameter)
        return Bounded(4, available);
    if (kind == kTokConstant) {
        if (available < 4)
            return -1;
        switch (token[2]) {
        case kLvAlpha: return available < 5 ? -1 : Bounded(NameTokenSize(token[4], 6), available);
        case kLvReal: return Bounded(kStoredRealSize, available);
        case kLvDate: return Bounded(10, available);
        case kLvLong:
        case kLvTime: return Bounded(8, available);
        case kLvLong8: return Bounded(12, available);
        default: return -2;
        }
    }
    if (kind == kTokField) {
        if (available < 8)
            return -1;
        // Copied out rather than read through a pointer, since a token has no guaranteed
        // alignment. Three steps give 8 + 6 = 14 bytes.
        int16_t steps;
        std::memcpy(&steps, token + 6, 2);
        if (steps < 0 || steps > kMaxFieldSteps)
            return -1;
        return Bounded(8 + 2 * steps, available);
    }
    if (NameKind(kind))
        return available < 3 ? -1 : Bounded(NameTokenSize(token[2], 4), available);
    if (kind == kTokComment || kind == kTokTextLine)
        return available < 5 ? -1 : Bounded(NameTokenSize(token[4], 6), available);
    // No Bounded here: the two bytes were already checked at the top.
    if (PayloadFreeKind(kind))
        return 2;
    return 0;
}

// Only names and fields have rules of their own; everything else goes to TokenSize.
int32_t OldTokenSize(const uint8_t* token, int32_t available)
{
    if (available < 2)
        return -1;
    const uint8_t kind = token[0];
    switch (kind) {
    case kTokProcessVariable:
    case kTokLocalVariable:
    case kTokInterprocessVariable:
        // Names sit in fixed slots after three bytes: 8 leaves 5 characters, 14 leaves 11. The
        // length byte may claim more than the slot holds, which the callers correct from the size.
        return available < 3 ? -1 : Bounded(token[2] <= 5 ? 8 : 14, available);
    case kTokMethodCall:
    case kTokExternalCall: return Bounded(18, available);
    case kTokNamedConstant: return 0;
    case kTokField: {
        if (available < 8)
            return -1;
        int16_t steps;
        std::memcpy(&steps, token + 6, 2);
        if (steps < 0)
            return -1;
        // A step count above the limit is cut here, where TokenSize rejects it: 9 steps are
        // measured as 5, giving 18 bytes.
        return Bounded(8 + 2 * std::min<int32_t>(steps, kMaxFieldSteps), available);
    }
    default: return TokenSize(token, available);
    }
}

// Most tokens are handed out in place, so the pointer holds only until the line is changed,
// resized or freed. A real points into a slot instead and holds until kRealSlotCount more reals
// have been peeked at.
uint8_t PeekLineToken(Handle line, const uint8_t** token, int16_t* position)
{
    const uint8_t* found;
    int32_t size;
    uint8_t kind = Locate(line, position, TokenSize, &found, &size);
    if (found == nullptr) {
        *token = CurrentLanguageProcess().endToken;
        return kind;
    }
    if (IsRealConstant(found)) {
        uint8_t* slot = gRealSlots[gNextRealSlot];
        gNextRealSlot = (gNextRealSlot + 1) % kRealSlotCount;
        RealToMemoryForm(found, slot);
        *token = slot;
    } else {
        *token = found;
    }
    return kind;
}

// The caller's buffer must have kTokenBufferSize bytes. In exchange the copy outlives changes to
// the line and uses no real slot.
uint8_t ReadLineToken(Handle line, uint8_t* buffer, int16_t* position)
{
    const uint8_t* found;
    int32_t size;
    Locate(line, position, TokenSize, &found, &size);
    return CopyOut(found, size, buffer);
}

uint8_t ReadOldLineToken(Handle line, uint8_t* buffer, int16_t* position)
{
    const uint8_t* found;
    int32_t size;
    Locate(line, position, OldTokenSize, &found, &size);
    uint8_t kind = CopyOut(found, size, buffer);
    // Brings the length byte down to what the slot can hold. A claimed length of 12 in a 14-byte
    // slot becomes 11.
    if (found && NameKind(kind))
        buffer[2] = uint8_t(std::min<int32_t>(buffer[2], size - 3));
    if (found && kind == kTokField) {
        // Works the step count back from the measured size, so a count cut by OldTokenSize matches
        // the bytes: size 18 gives 5.
        int16_t steps = int16_t((size - 8) / 2);
        std::memcpy(buffer + 6, &steps, 2);
    }
    return kind;
}

// A null or empty line answers kTokEnd. A line that starts with a real uses up one of the shared
// slots.
uint8_t FirstTokenKind(Handle line)
{
    const uint8_t* token;
    int16_t position = 0;
    return PeekLineToken(line, &token, &position);
}

// Gives the usable length after TokenArea's clamping, which can differ from the raw header field.
int16_t LineTokenLength(Handle line)
{
    const uint8_t* area;
    return int16_t(TokenArea(line, &area));
}

Handle NewTokenLine()
{
    Handle line = NewHandleChecked(kLineFirstAllocation);
    if (line)
        std::memset(*line, 0, kLineFirstAllocation);
    return line;
}

// The tokens are copied without being walked, so the run must begin and end on token boundaries.
// It may be null when length is 0.
Handle NewTokenLineOfArea(const uint8_t* tokens, int32_t length)
{
    if (length < 0 || kLineHeaderSize + length + kLineSpare > kLargestLine)
        return nullptr;
    Handle line = NewHandleChecked(kLineHeaderSize + length + kLineSpare);
    if (!line)
        return nullptr;
    std::memset(*line, 0, size_t(kLineHeaderSize + length + kLineSpare));
    if (length > 0)
        std::memcpy(*line + kLineHeaderSize, tokens, size_t(length));
    const int16_t stored = int16_t(length);
    std::memcpy(*line + kLineLengthOffset, &stored, 2);
    return line;
}

// The token is built in a local buffer first, so a token that is refused never touches the line.
bool AppendLineToken(Handle line, const uint8_t* token)
{
    uint8_t stored[kLargestToken];
    int32_t size = ToStored(token, stored, kLargestToken);
    if (size <= 0)
        return false;
    return AppendStored(line, stored, size);
}

// Growing in large steps saves a resize for each token. Such a line has to go through
// FinishBufferedLine before header field 0 can serve as a break mark.
Handle NewBufferedLine()
{
    Handle line = NewHandleChecked(kBufferedLineStep);
    if (!line)
        return nullptr;
    std::memset(*line, 0, kBufferedLineStep);
    int16_t allocated = kBufferedLineStep;
    std::memcpy(*line, &allocated, 2);
    return line;
}

bool AppendLineTokenBuffered(Handle line, const uint8_t* token)
{
    NoteMethodCodeChanged();
    uint8_t stored[kLargestToken];
    int32_t size = ToStored(token, stored, kLargestToken);
    if (size <= 0 || line == nullptr || *line == nullptr)
        return false;
    int16_t allocated;
    std::memcpy(&allocated, *line, 2);
    int16_t length;
    std::memcpy(&length, *line + kLineLengthOffset, 2);
    // With 980 token bytes, an 8-byte token needs 16 + 980 + 8 + 20 = 1024 and fits the first
    // block; a 10-byte one needs 1026 and grows it to 2048.
    int32_t needed = kLineHeaderSize + length + size + kBufferedLineMargin;
    if (needed > kLargestLine)
        return false;
    int32_t grown = std::max<int32_t>(allocated, TbHandleGetSize(line));
    while (grown < needed)
        grown += kBufferedLineStep;
    // Thirty-two steps would make 32768, one more than a signed 16-bit field can hold.
    grown = std::min<int32_t>(grown, kLargestLine);
    if (const int32_t before = TbHandleGetSize(line); grown != before) {
        if (SetHandleSizeChecked(line, grown) != noErr) {
            std::memcpy(*line, &allocated, 2);
            return false;
        }
        // Only the added bytes are cleared. This keeps everything behind the tokens zero, which
        // FinishBufferedLine relies on for the spare.
        if (grown > before)
            std::memset(*line + before, 0, size_t(grown - before));
        int16_t field = int16_t(grown);
        std::memcpy(*line, &field, 2);
    }
    std::memcpy(*line + kLineHeaderSize + length, stored, size_t(size));
    length = int16_t(length + size);
    std::memcpy(*line + kLineLengthOffset, &length, 2);
    return true;
}

// Must come after the last append: a further buffered append would put an allocated size into
// field 0 again.
void FinishBufferedLine(Handle line, int16_t firstField)
{
    NoteMethodCodeChanged();
    if (line == nullptr || *line == nullptr)
        return;
    int16_t length;
    std::memcpy(&length, *line + kLineLengthOffset, 2);
    // The 20 bytes are the 16 of the header plus the 4 spare ones, so the result has the same
    // layout as a line made by AppendStored.
    SetHandleSizeChecked(line, length + kBufferedLineMargin);
    std::memcpy(*line, &firstField, 2);
}

// Builds a new line and leaves the old one to the caller. Damage does not make it fail: the tokens
// before the damaged one are kept and the rest is dropped.
Handle ConvertOldLine(Handle oldLine)
{
    NoteMethodCodeChanged();
    if (oldLine == nullptr || *oldLine == nullptr || TbHandleGetSize(oldLine) < kLineHeaderSize)
        return nullptr;
    Handle line = NewTokenLine();
    if (!line)
        return nullptr;
    // The length at offset 2 is not copied, because AppendStored counts it up from 0 as the
    // converted tokens arrive.
    std::memcpy(*line, *oldLine, 2);
    std::memcpy(*line + 4, *oldLine + 4, 3);
    std::memcpy(*line + 8, *oldLine + 8, 8);
    const uint8_t* area;
    int32_t length = TokenArea(oldLine, &area);
    int16_t position = 0;
    // Locate moves the position on whenever it starts inside the area, also when it finds nothing,
    // so the loop ends.
    while (position < length) {
        const uint8_t* found;
        int32_t size;
        Locate(oldLine, &position, OldTokenSize, &found, &size);
        if (found == nullptr)
            continue;  // an invalid kind was stepped over, or a damaged token ended the walk
        // Reals are copied in stored form and go straight to AppendStored, without a detour
        // through double.
        uint8_t token[kLargestToken] = {};
        std::memcpy(token, found, size_t(size));
        int32_t newSize = size;
        if (NameKind(token[0])) {
            // The name moves from its fixed slot to a size of its own: length 3 in an 8-byte slot
            // becomes 4 + 2 = 6 bytes. A length beyond the slot is cut first, so no bytes of the
            // next token are taken in.
            token[2] = uint8_t(std::min<int32_t>(token[2], size - 3));
            newSize = NameTokenSize(token[2], 4);
        } else if (token[0] == kTokField) {
            int16_t steps = int16_t((size - 8) / 2);
            std::memcpy(token + 6, &steps, 2);
        }
        if (!AppendStored(line, token, newSize)) {
            TbHandleDispose(line);
            return nullptr;
        }
    }
    return line;
}

// --- A method's code ----------------------------------------------------------------------

int32_t MethodLineCount(const MethodCode& code)
{
    if (code.lines == nullptr)
        return 0;
    // Widened to 32 bits before use, so that even -32768 has a positive counterpart.
    int32_t n = code.count < 0 ? -int32_t(code.count) : code.count;
    // The handle has the last word: a count of -3 over an 8-byte handle gives 2, and MethodLine
    // cannot index past the block.
    return std::min(n, TbHandleGetSize(code.lines) / 4);
}

// The line still belongs to the method's code; the caller must not free it. An index out of range
// gives null.
Handle MethodLine(const MethodCode& code, int32_t index)
{
    if (index < 0 || index >= MethodLineCount(code))
        return nullptr;
    uint32_t slot;
    std::memcpy(&slot, *code.lines + index * 4, 4);
    return TbHandleFrom32(slot);
}

// Overwrites *code without freeing it, so lines it already owns have to be disposed of first.
// After an error it is empty.
OSErr ParseMethodCode(const void* data, int32_t size, MethodCode* code)
{
    NoteMethodCodeChanged();
    *code = MethodCode{};
    OSErr err = ParseComponentResource(data, size, &code->lines, &code->count, &code->head);
    if (err != noErr)
        *code = MethodCode{};
    SetLastError(err);
    return err;
}

OSErr LoadMethodCode(int16_t id, MethodCode* code)
{
    NoteMethodCodeChanged();
    *code = MethodCode{};
    code->lines = LoadComponentResource(id, &code->count, &code->head);
    OSErr err = LastError();
    if (code->lines == nullptr) {
        *code = MethodCode{};
        // Null lines without a recorded error still give -1, so noErr always comes with lines.
        return err != noErr ? err : OSErr(-1);
    }
    return err;
}

// The count goes along with its sign, which carries the structured mark.
OSErr SaveMethodCode(int16_t* id, const MethodCode& code)
{
    return SaveComponentResource(id, code.lines, code.count, &code.head);
}

// Puts the whole image together in memory order and only then converts it. The caller owns the
// handle; null means a line was too large, memory ran out or the conversion failed.
Handle StoredMethodCode(const MethodCode& code, bool fileOrder)
{
    // Each line as its header, its tokens and two more bytes (size = tokens + 18); a
    // line translated to native code (length -1) as the whole handle.
    std::vector<uint8_t> bytes(10, 0);
    std::memcpy(bytes.data(), &code.head, 8);
    const int32_t n = MethodLineCount(code);
    // Written from the lines that can really be reached, with the sign restored, so count and
    // contents agree.
    int16_t count = code.count < 0 ? int16_t(-n) : int16_t(n);
    std::memcpy(bytes.data() + 8, &count, 2);
    for (int32_t i = 0; i < n; ++i) {
        Handle line = MethodLine(code, i);
        int32_t handleSize = line && *line ? TbHandleGetSize(line) : 0;
        int16_t lengthField = 0;
        if (handleSize >= kLineHeaderSize)
            std::memcpy(&lengthField, *line + kLineLengthOffset, 2);
        // Spare bytes are left out. With 6 token bytes in a 26-byte handle, 22 are kept and the
        // size written is 24.
        int32_t kept = lengthField >= 0 ? std::min(handleSize, kLineHeaderSize + lengthField) : handleSize;
        int32_t size = lengthField >= 0 ? kept + 2 : kept;
        // The size goes into a signed 16-bit field; one line beyond that gives up the whole
        // result.
        if (size < 1 || size > 32767)
            return nullptr;
        int16_t stored = int16_t(size);
        size_t at = bytes.size();
        // New bytes start as 0, which supplies the two extra bytes behind the tokens.
        bytes.resize(at + 2 + size_t(size), 0);
        std::memcpy(bytes.data() + at, &stored, 2);
        std::memcpy(bytes.data() + at + 2, *line, size_t(kept));
    }
    Handle h = NewHandleChecked(int32_t(bytes.size()));
    if (!h)
        return nullptr;
    std::memcpy(*h, bytes.data(), bytes.size());
    if (fileOrder && !ConvertResourceToFileOrder(true, kCodeResourceType, TbHandleGetSize(h), *h)) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}

void DisposeMethodCode(MethodCode* code)
{
    NoteMethodCodeChanged();
    DisposeComponentLines(code->lines, code->count);
    *code = MethodCode{};
}

// --- Building code -----------------------------------------------------------------------

TokenLineBuilder::TokenLineBuilder() : fLine(NewTokenLine()) { fOk = fLine != nullptr; }

// Frees only the line still held; lines given out by Take belong to whoever took them.
TokenLineBuilder::~TokenLineBuilder()
{
    if (fLine)
        TbHandleDispose(fLine);
}

// A failure is remembered but does not stop the chain: later tokens are still appended, so a line
// may lack one in the middle. Check ok() before using it.
void TokenLineBuilder::Append(const uint8_t* token)
{
    if (!fLine || !AppendLineToken(fLine, token))
        fOk = false;
}

TokenLineBuilder& TokenLineBuilder::Kind(uint8_t kind)
{
    uint8_t t[2] = {kind, 0};
    Append(t);
    return *this;
}

// The number is a single byte at 2 with a zero behind it, not a 16-bit word as in a command.
TokenLineBuilder& TokenLineBuilder::Operator(uint8_t number)
{
    uint8_t t[4] = {kTokOperator, 0, number, 0};
    Append(t);
    return *this;
}

namespace {
void PutWordToken(uint8_t* t, uint8_t kind, int16_t value)
{
    t[0] = kind;
    t[1] = 0;
    std::memcpy(t + 2, &value, 2);
}

// Longer text is cut to 255 characters. No padding is written, so the callers start from zeroed
// arrays.
void PutPString(uint8_t* at, std::string_view text)
{
    size_t n = std::min<size_t>(text.size(), 255);
    at[0] = uint8_t(n);
    std::memcpy(at + 1, text.data(), n);
}
}  // namespace

TokenLineBuilder& TokenLineBuilder::Command(int16_t number)
{
    uint8_t t[4];
    PutWordToken(t, kTokCommand, number);
    Append(t);
    return *this;
}

TokenLineBuilder& TokenLineBuilder::Parameter(int16_t number)
{
    uint8_t t[4];
    PutWordToken(t, kTokParameter, number);
    Append(t);
    return *this;
}

// Built in the 12-byte memory form; AppendLineToken makes the 14-byte stored form of it.
TokenLineBuilder& TokenLineBuilder::Real(double value)
{
    uint8_t t[kMemoryRealSize] = {kTokConstant, 0, kLvReal, 0};
    std::memcpy(t + 4, &value, sizeof value);
    Append(t);
    return *this;
}

TokenLineBuilder& TokenLineBuilder::Long(int32_t value)
{
    uint8_t t[8] = {kTokConstant, 0, kLvLong, 0};
    std::memcpy(t + 4, &value, 4);
    Append(t);
    return *this;
}

TokenLineBuilder& TokenLineBuilder::Time(int32_t seconds)
{
    uint8_t t[8] = {kTokConstant, 0, kLvTime, 0};
    std::memcpy(t + 4, &seconds, 4);
    Append(t);
    return *this;
}

TokenLineBuilder& TokenLineBuilder::Long8(int64_t value)
{
    uint8_t t[12] = {kTokConstant, 0, kLvLong8, 0};
    std::memcpy(t + 4, &value, 8);
    Append(t);
    return *this;
}

TokenLineBuilder& TokenLineBuilder::Date(int16_t day, int16_t month, int16_t year)
{
    uint8_t t[10] = {kTokConstant, 0, kLvDate, 0};
    int16_t d[3] = {day, month, year};
    std::memcpy(t + 4, d, 6);
    Append(t);
    return *this;
}

// "abc" puts length 3 at byte 4 and the characters at 5 to 7, 8 bytes in all.
TokenLineBuilder& TokenLineBuilder::Alpha(std::string_view text)
{
    uint8_t t[kLargestToken] = {kTokConstant, 0, kLvAlpha, 0};
    PutPString(t + 4, text);
    Append(t);
    return *this;
}

// Too many steps refuse the whole token rather than cutting the list, as a shorter path would name
// something else. Two steps give 12 bytes.
TokenLineBuilder& TokenLineBuilder::Field(int16_t field, int16_t table, const std::vector<int16_t>& steps)
{
    if (steps.size() > size_t(kMaxFieldSteps)) {
        fOk = false;
        return *this;
    }
    uint8_t t[8 + 2 * kMaxFieldSteps] = {kTokField, 0};
    int16_t n = int16_t(steps.size());
    std::memcpy(t + 2, &field, 2);
    std::memcpy(t + 4, &table, 2);
    std::memcpy(t + 6, &n, 2);
    if (n > 0)
        std::memcpy(t + 8, steps.data(), size_t(n) * 2);
    Append(t);
    return *this;
}

TokenLineBuilder& TokenLineBuilder::Named(uint8_t kind, std::string_view name)
{
    if (!NameKind(kind)) {
        fOk = false;
        return *this;
    }
    uint8_t t[kLargestToken] = {kind, 0};
    // Variables and method calls keep at most 31 characters, so a 40-character local name is
    // stored with 31 and takes 4 + 30 = 34 bytes.
    PutPString(t + 2, name.substr(0, kind == kTokNamedConstant || kind == kTokExternalCall ? 255 : 31));
    Append(t);
    return *this;
}

TokenLineBuilder& TokenLineBuilder::Text(uint8_t kind, std::string_view text)
{
    if (kind != kTokComment && kind != kTokTextLine) {
        fOk = false;
        return *this;
    }
    uint8_t t[kLargestToken] = {kind, 0, 0, 0};
    PutPString(t + 4, text);
    Append(t);
    return *this;
}

// Writes header field 0, which appending leaves alone, so it may come before or after the tokens
// of the line.
TokenLineBuilder& TokenLineBuilder::BreakMark(int16_t mark)
{
    NoteMethodCodeChanged();
    if (fLine)
        std::memcpy(*fLine, &mark, 2);
    return *this;
}

// Ownership passes to the caller, also when an append has failed. The flag starts afresh with the
// new line, so ok() must be asked before this call, including when the builder is passed to
// AddLine.
Handle TokenLineBuilder::Take()
{
    NoteMethodCodeChanged();
    Handle line = fLine;
    fLine = NewTokenLine();
    fOk = fLine != nullptr;
    return line;
}

// Frees the lines that Take has not passed on.
MethodCodeBuilder::~MethodCodeBuilder()
{
    for (Handle line : fLines)
        if (line)
            TbHandleDispose(line);
}

// Lines keep the order in which they are added. Null, as from a builder that got no memory, is
// refused.
bool MethodCodeBuilder::AddLine(Handle line)
{
    if (!line)
        return false;
    fLines.push_back(line);
    return true;
}

MethodCode MethodCodeBuilder::Take(bool structured)
{
    NoteMethodCodeChanged();
    MethodCode code;
    // The count is a signed 16-bit field, so 32767 lines are the limit; any beyond it are freed
    // below.
    int32_t n = int32_t(std::min<size_t>(fLines.size(), 32767));
    code.lines = NewHandleChecked(n * 4);
    // The lines stay with the builder here, so the destructor still frees them.
    if (!code.lines)
        return MethodCode{};
    for (int32_t i = 0; i < n; ++i) {
        uint32_t slot = TbHandleTo32(fLines[size_t(i)]);
        std::memcpy(*code.lines + i * 4, &slot, 4);
    }
    for (size_t i = size_t(n); i < fLines.size(); ++i)
        TbHandleDispose(fLines[i]);
    // The code now owns these handles; without this the destructor would free them a second time.
    fLines.clear();
    // Three structured lines give -3. With no lines the count is 0 and the structured mark is
    // lost.
    code.count = int16_t(structured ? -n : n);
    return code;
}
