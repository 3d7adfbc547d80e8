// Tokenised method code: the one format that the tokeniser writes, the interpreter
// walks and the detokeniser reads back.
//
// A method's code (MethodCode) is a handle of 32-bit line handles and a signed line
// count, negative for a structured method. Stored, it is the 'CC7Q' resource
// (support/FormResources.h reads and writes it; storage converts its byte order token
// by token): two 32-bit words kept as they are, the line count, then per line a 16-bit
// size and the line's bytes. Stored code is big-endian; in memory every 16- and 32-bit
// field is in the machine's order. Reals stay 80-bit big-endian extended in both.
//
// A line: a 16-byte header, then its tokens.
//   0  2  break mark (structured) / next line (linked)
//   2  2  length of the token area (-1: a formula translated to native code)
//   4  2, 6 1, 7 1, 8 4, 12 4  linked-method fields, kept unchanged otherwise
//   16 .  tokens
// A line handle has at least 4 spare bytes behind its tokens.
//
// A token starts with its kind byte; sizes are even. Names and texts are Pascal
// strings padded to 2 x floor(length / 2) + 2 bytes.
//   0 operator (byte at 2) 4          1 command (s16 at 2) 4
//   2 constant: value type at 2, payload from 4:
//       0 alpha: Pascal, 6 + 2 x floor(L / 2)    1 real: 10-byte extended, 14
//       4 date: 3 x s16, 10     9 long, 11 time: s32, 8     25 eight-byte: 8 bytes, 12
//   3 field: s16 field, s16 table, s16 n <= 5 steps, n x s16 steps; 8 + 2n
//   9 process, 26 local, 35 interprocess variable; 11 method call; 22 external call;
//   36 named constant: Pascal name at 2 (a coded reference: length 5 or 7, byte 2,
//      two s16), 4 + 2 x floor(L / 2)
//   13 parameter (s16 at 2) 4
//   23 comment, 27 line kept as text: s16 at 2, Pascal text at 4, 6 + 2 x floor(L / 2)
//   4-8, 12, 14-21, 24, 25, 28-34: no payload, 2
//   10 and 37-255 are not valid kinds.
// The previous format version differs in variables (8 bytes up to 5 characters, else
// 14), calls of methods and external routines (18) and kind 36 (invalid).
//
// The readers' tokens in memory: a real constant carries its value as a double at 4
// (12 bytes); every other token is the stored form.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string_view>
#include <vector>

enum : uint8_t {
    kTokOperator = 0,
    kTokCommand = 1,
    kTokConstant = 2,
    kTokField = 3,
    kTokOpenParen = 4,
    kTokCloseParen = 5,
    kTokSeparator = 6,
    kTokAssign = 7,
    kTokEnd = 8,
    kTokProcessVariable = 9,
    kTokMethodCall = 11,
    kTokVariableByText = 12,
    kTokParameter = 13,
    kTokWhile = 14,
    kTokEndWhile = 15,
    kTokIf = 16,
    kTokElse = 17,
    kTokEndIf = 18,
    kTokCase = 19,
    kTokCaseBranch = 20,
    kTokEndCase = 21,
    kTokExternalCall = 22,
    kTokComment = 23,
    kTokOpenBrace = 24,
    kTokCloseBrace = 25,
    kTokLocalVariable = 26,
    kTokTextLine = 27,
    kTokPointer = 28,
    kTokFor = 29,
    kTokEndFor = 30,
    kTokRepeat = 31,
    kTokUntil = 32,
    kTokOpenBracket = 33,
    kTokCloseBracket = 34,
    kTokInterprocessVariable = 35,
    kTokNamedConstant = 36,
    kTokLastKind = 36,
};

enum : int32_t {
    kLineHeaderSize = 16,
    kLineLengthOffset = 2,
    kLineSpare = 4,
    kLineFirstAllocation = 24,
    kTokenBufferSize = 88,
    kRealSlotCount = 16,
    kBufferedLineStep = 1024,
    kBufferedLineMargin = 20,
    kMaxFieldSteps = 5,
    kStoredRealSize = 14,
    kMemoryRealSize = 12,
    // The largest line handle: stored code gives each line a signed 16-bit size.
    kLargestLine = 32767,
};

// Size of the stored token at `token` with `available` bytes left in its line: the
// size (> 0), 0 for an invalid kind, -1 when the token runs past what is available or
// is damaged, -2 for a constant of a type that does not occur in code.
int32_t TokenSize(const uint8_t* token, int32_t available);
int32_t OldTokenSize(const uint8_t* token, int32_t available);

// The readers. `position` is an offset into the token area, advanced past the token.
// Past the end (and for a damaged token, which ends the statement) they give kind 8.
uint8_t PeekLineToken(Handle line, const uint8_t** token, int16_t* position);
uint8_t ReadLineToken(Handle line, uint8_t* buffer, int16_t* position);
uint8_t ReadOldLineToken(Handle line, uint8_t* buffer, int16_t* position);
uint8_t FirstTokenKind(Handle line);

// A new empty line (24 bytes, all header fields 0).
Handle NewTokenLine();
// A new line holding tokens already in the line form (a run of another line's area);
// null when memory ran out or the run is longer than a line holds.
Handle NewTokenLineOfArea(const uint8_t* tokens, int32_t length);
// Appends a token in memory form; false (line unchanged) for an invalid kind or when
// the line cannot grow (memory, or past kLargestLine).
bool AppendLineToken(Handle line, const uint8_t* token);
// The tokenisers' working line: header field 0 holds the allocated size while it is
// written; FinishBufferedLine shrinks it to its tokens + 20 bytes and puts the field
// back.
Handle NewBufferedLine();
bool AppendLineTokenBuffered(Handle line, const uint8_t* token);
void FinishBufferedLine(Handle line, int16_t firstField = 0);
// A line of the previous format version in the current form; null when memory ran out.
Handle ConvertOldLine(Handle oldLine);

int16_t LineTokenLength(Handle line);

// --- A method's code -------------------------------------------------------------------

struct MethodCode {
    Handle lines = nullptr;  // |count| 32-bit line handles
    int16_t count = 0;       // negative: structured
    TbRect head{};           // the two words kept with the code
};

int32_t MethodLineCount(const MethodCode& code);
// Called by whatever writes, reads in or frees lines: the lines a run prepared are
// checked again before they are used.
void NoteMethodCodeChanged();
Handle MethodLine(const MethodCode& code, int32_t index);  // 0-based
// The stored resource in memory order: on damage every line read is freed and
// LastError is -1.
OSErr ParseMethodCode(const void* data, int32_t size, MethodCode* code);
OSErr LoadMethodCode(int16_t id, MethodCode* code);
OSErr SaveMethodCode(int16_t* id, const MethodCode& code);
// The resource's bytes, in the stored byte order when `fileOrder` is set.
Handle StoredMethodCode(const MethodCode& code, bool fileOrder);
void DisposeMethodCode(MethodCode* code);

// --- Building code ----------------------------------------------------------------------

// Builds one line token by token; the line stays valid when an append failed (ok()
// then answers false).
class TokenLineBuilder {
public:
    TokenLineBuilder();
    ~TokenLineBuilder();
    TokenLineBuilder(const TokenLineBuilder&) = delete;
    TokenLineBuilder& operator=(const TokenLineBuilder&) = delete;

    TokenLineBuilder& Kind(uint8_t kind);  // a token without payload
    TokenLineBuilder& Operator(uint8_t number);
    TokenLineBuilder& Command(int16_t number);
    TokenLineBuilder& Parameter(int16_t number);
    TokenLineBuilder& Real(double value);
    TokenLineBuilder& Long(int32_t value);
    TokenLineBuilder& Time(int32_t seconds);
    TokenLineBuilder& Long8(int64_t value);
    TokenLineBuilder& Date(int16_t day, int16_t month, int16_t year);
    TokenLineBuilder& Alpha(std::string_view text);
    TokenLineBuilder& Field(int16_t field, int16_t table, const std::vector<int16_t>& steps = {});
    // Kinds 9, 11, 22, 26, 35, 36.
    TokenLineBuilder& Named(uint8_t kind, std::string_view name);
    // Kinds 23 and 27.
    TokenLineBuilder& Text(uint8_t kind, std::string_view text);
    TokenLineBuilder& BreakMark(int16_t mark);

    bool ok() const { return fOk; }
    // The line being built (still the builder's).
    Handle Line() const { return fLine; }
    // The line; the builder starts a new one.
    Handle Take();

private:
    void Append(const uint8_t* token);
    Handle fLine;
    bool fOk = true;
};

// Collects lines into a method's code.
class MethodCodeBuilder {
public:
    ~MethodCodeBuilder();
    // Takes the line over.
    bool AddLine(Handle line);
    bool AddLine(TokenLineBuilder& line) { return AddLine(line.Take()); }
    // The code (count negative when structured); the builder is emptied.
    MethodCode Take(bool structured = true);

private:
    std::vector<Handle> fLines;
};
