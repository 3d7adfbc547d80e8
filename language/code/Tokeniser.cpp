/*
 * Turns 8-bit text into one tokenised line held in a handle of the caller's. TokeniseText copies
 * the text out of its handle and passes it to TokeniseBytes, which scans it into a line builder
 * and then replaces the contents of the caller's line. ParseFieldReferenceText runs the same path
 * on a temporary line and reads back just the first token.
 */
#include "language/code/Tokeniser.h"

#include "framework/memory/HandleWrappers.h"
#include "framework/memory/LastError.h"
#include "language/code/MethodScanner.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool TokeniseBytes(Handle defaultFields, Handle line, const uint8_t* text, int32_t length, bool unboundTable)
{
    if (!line || !*line)
        return false;
    std::vector<uint8_t> chars(text, text + std::max<int32_t>(length, 0));
    // A byte 0 inside the text reads as 1.
    std::replace(chars.begin(), chars.end(), uint8_t(0), kUnmappedCharacter);
    ScanSettings settings;
    settings.defaultFields = defaultFields;
    settings.unboundTable = unboundTable;
    MethodScanner scanner(settings);
    TokenLineBuilder builder;
    scanner.Scan(chars, builder);
    // The line's first word belongs to the caller's line, not to the scan: it is kept here and put
    // back over the built line's own. A line shorter than 2 bytes gets 0.
    int16_t firstWord = 0;
    if (TbHandleGetSize(line) >= 2)
        std::memcpy(&firstWord, *line, 2);
    // A line whose tokens do not fit runs nothing: cut short it would be another
    // statement. The memory error says why.
    TokenLineBuilder empty;
    const bool fits = builder.ok();
    Handle built = fits ? builder.Line() : empty.Line();
    const int32_t size = TbHandleGetSize(built);
    if (SetHandleSizeChecked(line, size) != noErr) {
        // What fits stays: an empty line, the memory error in the last-error word.
        if (TbHandleGetSize(line) >= kLineHeaderSize) {
            // The old tokens may still be in the block; a length of 0 hides them.
            std::memset(*line + kLineLengthOffset, 0, 2);
        }
        return false;
    }
    std::memcpy(*line, *built, size_t(size));
    std::memcpy(*line, &firstWord, 2);
    NoteMethodCodeChanged();
    if (!fits)
        SetLastError(memFullErr);
    return fits;
}

bool TokeniseText(Handle defaultFields, Handle line, Handle text, int32_t length, bool unboundTable)
{
    if (!text || !*text)
        return TokeniseBytes(defaultFields, line, nullptr, 0, unboundTable);
    // A length beyond the handle's size is cut to it, and a negative one reads as 0. The bytes are
    // copied so that the scan does not depend on the handle's block staying in place.
    length = std::clamp<int32_t>(length, 0, TbHandleGetSize(text));
    std::vector<uint8_t> copy(reinterpret_cast<const uint8_t*>(*text), reinterpret_cast<const uint8_t*>(*text) + length);
    return TokeniseBytes(defaultFields, line, copy.data(), length, unboundTable);
}

void ParseFieldReferenceText(ConstStringPtr text, uint8_t* token)
{
    std::memset(token, 0, kTokenBufferSize);
    // Set before the line is allocated, so that without memory the caller finds an end token.
    token[0] = kTokEnd;
    Handle line = NewTokenLine();
    if (!line)
        return;
    TokeniseBytes(nullptr, line, text + 1, text[0], true);
    int16_t position = 0;
    uint8_t buffer[kTokenBufferSize + 256];
    const uint8_t kind = ReadLineToken(line, buffer, &position);
    std::memcpy(token, buffer, kTokenBufferSize);
    // Bytes 2 to 7 are the field, table and path-count words; another kind of token keeps its kind
    // byte and loses these.
    if (kind != kTokField)
        std::memset(token + 2, 0, 6);
    TbHandleDispose(line);
}
