/*
 * Serves the plug-in calls that reach into the language: running tokenised code, turning tokens
 * into text and back, reading and setting variables, and finding, calling and storing methods. A
 * service takes its arguments from fixed offsets of a PluginParamBlock and answers in the same
 * block or in a handle or value record of the caller's; errors go to kPbError. Token handles may
 * carry a header with tag and version, which CurrentTokenLine takes off while bringing the line to
 * the current layout and WithTokenHeader puts on. Evaluated results and method parameters pass
 * through LanguageRecordToGateway and GatewayRecordToLanguage, since alphas are laid out
 * differently on the plug-in's side. Handle ownership decides much of the order of steps: what is
 * handed to the plug-in must not be released here, and temporary lines and copies must be.
 */
#include "plugins/gateway/PluginLanguage.h"

#include "app/services/ExplorerServices.h"
#include "engine/records/EngineProcess.h"
#include "framework/text/TextCompare.h"
#include "engine/records/CurrentRecord.h"
#include "language/code/MethodParser.h"
#include "language/code/MethodRetokeniser.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "language/runtime/LanguageValue.h"
#include "language/services/DebuggerHookServices.h"
#include "language/services/InterpreterServices.h"
#include "language/services/MethodCodeServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginHostServices.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"
#include "toolbox/TextEditStyled.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "language/code/TokensToText.h"
#include "language/runtime/LanguageProcess.h"
#include "language/commands/StructureMethods.h"
#include "support/resources/ResourceData.h"
#include "storage/ResourceByteOrder.h"
#include "toolbox/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

// Runs the tokens for the plug-in whose block this is, in a frame of its own.
void RunForPlugin(PluginParamBlock& block, Handle tokens, int16_t mode, LanguageValueRecord& out)
{
    // The answer is kept in a local so that the frame is popped exactly when one was pushed, even
    // if the hook changes while the tokens run.
    const bool framed = gDebuggerHookServices.PushExternalCallbackFrame != nullptr;
    if (framed)
        gDebuggerHookServices.PushExternalCallbackFrame(&block);
    ExecuteTokens(nullptr, 0, tokens, mode, out, gInterpreterServices.DefaultTable(), 0, 0, 0, nullptr, nullptr);
    if (framed)
        gDebuggerHookServices.PopCallFrame();
    // The language's pending error becomes the service's answer, so this comes after the run and
    // overwrites what kPbError held before.
    block.SetInt16(kPbError, CurrentEngineProcess().pendingError);
}

}  // namespace

// Only alphas differ between the two forms. The gateway form has a 16-bit length at 2 and the
// length-prefixed text at 4, so the length appears twice: "abc" gives 3 at bytes 2 and 3, 3 again
// at byte 4, then the letters at 5 to 7. Handles in the record are copied as they are, not
// duplicated. The two records must not overlap, as the alpha is read from the source after the
// target has been written.
void LanguageRecordToGateway(const LanguageValueRecord& in, uint8_t* out)
{
    std::memcpy(out, &in, sizeof in);
    if (in.type != kLvAlpha)
        return;
    const uint8_t* alpha = in.Alpha();
    const uint8_t n = alpha[0];
    const int16_t length = n;
    // Bytes 0 and 1 keep the type; the rest is cleared first so that nothing of the language's own
    // alpha layout stays behind the shorter text.
    std::memset(out + 2, 0, sizeof in - 2);
    std::memcpy(out + 2, &length, 2);
    std::memcpy(out + 4, alpha, size_t(n) + 1);
}

// The reverse of LanguageRecordToGateway. For an alpha the length byte at 4 counts and the 16-bit
// length at 2 is not read. Handles in the result are still the ones the plug-in passed, so a
// caller that wants its own must duplicate the value.
void GatewayRecordToLanguage(const uint8_t* in, LanguageValueRecord& out)
{
    std::memcpy(static_cast<void*>(&out), in, sizeof out);
    if (out.type != kLvAlpha)
        return;
    // Large enough for a length byte and 255 characters, the most that byte can announce.
    uint8_t alpha[256];
    std::memcpy(alpha, in + 4, size_t(in[4]) + 1);
    std::memset(out.Bytes() + 2, 0, sizeof out - 2);
    std::memcpy(out.Alpha(), alpha, size_t(alpha[0]) + 1);
}

// --- Token handles ---------------------------------------------------------------------

namespace {

// Compared as a 32-bit number in this machine's order, so a handle written in the other order
// shows the tag as 0x4E4B4F54.
constexpr uint32_t kTagTokens = 0x544F4B4E;   // 'TOKN'
constexpr uint32_t kTagExternal = 0x5854524E; // 'XTRN'
constexpr uint32_t kHostVersionCode = kApiHostVersionCode;
constexpr int32_t kTokenHeaderWords = 8;

// The index counts 32-bit words, not bytes. Copying the bytes out avoids any demand on the
// alignment of the handle's data; the caller must have checked the size.
uint32_t Word(Handle h, int32_t index)
{
    uint32_t v;
    std::memcpy(&v, *h + 4 * index, 4);
    return v;
}

// True for a header in either byte order. A handle too short for a header leaves *reversed
// untouched, which is why callers set it to false beforehand.
bool HasHeader(Handle code, bool* reversed)
{
    if (TbHandleGetSize(code) < kTokenHeaderSize)
        return false;
    const uint32_t tag = Word(code, 0);
    *reversed = tag == TbByteSwap32(kTagTokens);
    return tag == kTagTokens || *reversed;
}

// A copy of the line after the header (the whole handle without one); null when
// memory ran out.
Handle LineOf(Handle code, int32_t skip)
{
    // The caller has to make sure that the handle holds at least skip bytes, or the size becomes
    // negative.
    const int32_t size = TbHandleGetSize(code) - skip;
    // The line is allocated with spare bytes, which are zeroed, and then cut back to its real
    // size, so TbHandleGetSize never counts the spare.
    Handle line = TbHandleNew(size + kLineSpare);
    if (line == nullptr)
        return nullptr;
    std::memcpy(*line, *code + skip, size_t(size));
    std::memset(*line + size, 0, kLineSpare);
    TbHandleSetSize(line, size);
    return line;
}

} // namespace

// The low 16 bits of the host's version code, the same number WithTokenHeader writes into word 1.
int32_t TokenFormatVersion() { return int32_t(kHostVersionCode & 0xFFFF); }

// Makes a new handle and leaves the given line to the caller, who still has to dispose of it.
// Words 0 to 2 are the tag, the version and the external tag; the rest of the header stays zero
// from the allocation. An empty line gives a handle of the header alone.
Handle WithTokenHeader(Handle line)
{
    const int32_t size = TbHandleGetSize(line);
    Handle out = TbHandleNewZeroed(kTokenHeaderSize + size);
    if (out == nullptr)
        return nullptr;
    const uint32_t head[3] = { kTagTokens, kHostVersionCode & 0xFFFF, kTagExternal };
    std::memcpy(*out, head, sizeof head);
    if (size > 0)
        std::memcpy(*out + kTokenHeaderSize, *line, size_t(size));
    return out;
}

// The answer is a new handle that the caller disposes of, and the given handle is left unchanged.
// Null comes with *error set: a bad parameter for a line that cannot be used, or no memory.
Handle CurrentTokenLine(Handle code, int16_t* error)
{
    *error = 0;
    bool reversed = false;
    if (!HasHeader(code, &reversed)) {
        // Code without the header is of the oldest format.
        Handle line = ConvertOldLine(code);
        // ConvertOldLine answers null without a reason, so the size decides: a handle shorter than
        // a line header was a bad argument, anything else counts as lack of memory.
        if (line == nullptr)
            *error = TbHandleGetSize(code) < kLineHeaderSize ? int16_t(kApiErrBadParameter) : int16_t(kApiErrNoMemory);
        return line;
    }
    Handle line = LineOf(code, kTokenHeaderSize);
    if (line == nullptr) {
        *error = kApiErrNoMemory;
        return nullptr;
    }
    // The version is read from the original handle, as the copied line no longer has its header.
    // Written in the other order, version 1616 (0x0650) reads as 0x50060000 and must be swapped
    // before the mask; masking first would leave 0.
    uint32_t version = Word(code, 1);
    if (reversed)
        version = TbByteSwap32(version);
    version &= 0xFFFF;
    // Versions below 1616 have the old layout, with 1280 as the one exception: 1615 is converted
    // further down, while 1280 and 1616 are returned in the layout they came in.
    const bool oldLayout = version < 1616 && version != 1280;
    const int32_t size = TbHandleGetSize(line);
    if (reversed) {
        // The header through the line template; the tokens by their kinds, which only
        // the current layout can be walked by.
        bool swapped = false;
        // A reversed line of the old layout is not swapped at all, so it falls into the refusal
        // below.
        if (!oldLayout)
            swapped = ConvertCodeLine(false, size, *line);
        if (!swapped) {
            TbHandleDispose(line);
            *error = kApiErrBadParameter;
            return nullptr;
        }
    }
    // Checked before ConvertOldLine, so that a null from it can be reported as lack of memory.
    if (size < kLineHeaderSize) {
        TbHandleDispose(line);
        *error = kApiErrBadParameter;
        return nullptr;
    }
    if (oldLayout) {
        Handle current = ConvertOldLine(line);
        TbHandleDispose(line);
        if (current == nullptr)
            *error = kApiErrNoMemory;
        return current;
    }
    return line;
}

namespace {

// The line to run: after a header written in this order; converted from any older
// format or the other order when `checked`. *owned when the answer is a new handle.
Handle RunnableLine(PluginParamBlock& block, bool checked, bool* owned)
{
    *owned = false;
    Handle code = ApiHandleArgument(block, kPbHandle);
    if (!code)
        return nullptr;
    // The checked services accept every form CurrentTokenLine can convert. The answer is then
    // always a new handle, even when nothing needed converting.
    if (checked) {
        int16_t error = 0;
        Handle line = CurrentTokenLine(code, &error);
        if (line == nullptr) {
            block.SetInt16(kPbError, error);
            return nullptr;
        }
        *owned = true;
        return line;
    }
    bool reversed = false;
    // Without a header the caller's own handle is run. *owned stays false, which keeps Execute and
    // Evaluate from disposing of it.
    if (!HasHeader(code, &reversed))
        return code;
    // A reversed header is refused here rather than converted; only the checked services swap the
    // byte order.
    Handle line = reversed ? nullptr : LineOf(code, kTokenHeaderSize);
    if (line == nullptr) {
        block.SetInt16(kPbError, reversed ? int16_t(kApiErrBadParameter) : int16_t(kApiErrNoMemory));
        return nullptr;
    }
    *owned = true;
    return line;
}

void Execute(PluginParamBlock& block, bool checked)
{
    bool owned = false;
    Handle tokens = RunnableLine(block, checked, &owned);
    if (!tokens)
        return;
    LanguageValueRecord unused;
    RunForPlugin(block, tokens, kStatementMode, unused);
    // A statement's value is of no use to the plug-in, so whatever the run left in the record is
    // released here.
    ClearValue(unused);
    if (owned)
        TbHandleDispose(tokens);
}

void Evaluate(PluginParamBlock& block, bool checked)
{
    // Both arguments are resolved and the target's size is checked before anything runs, so code
    // with side effects is not executed when its result has nowhere to go.
    Handle code = ApiHandleArgument(block, kPbHandle);
    void* target = code ? ApiAddressArgument(block, kPbArg1, kSqAddressData) : nullptr;
    if (!target)
        return;
    // The whole record is written: it must be a block of the host's that holds it.
    if (TbPtrGetSize(static_cast<Ptr>(target)) < int32_t(sizeof(LanguageValueRecord))) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    bool owned = false;
    Handle tokens = RunnableLine(block, checked, &owned);
    if (!tokens)
        return;
    LanguageValueRecord out;
    RunForPlugin(block, tokens, kExpressionMode, out);
    if (owned)
        TbHandleDispose(tokens);
    // The record's handles go to the plug-in with it.
    LanguageRecordToGateway(out, static_cast<uint8_t*>(target));
}

} // namespace

void ServeApiExecuteTokens(PluginParamBlock& block) { Execute(block, false); }
void ServeApiExecuteTokensChecked(PluginParamBlock& block) { Execute(block, true); }
void ServeApiEvaluateTokens(PluginParamBlock& block) { Evaluate(block, false); }
void ServeApiEvaluateTokensChecked(PluginParamBlock& block) { Evaluate(block, true); }

// Replaces the contents of the plug-in's own handle, which keeps its identity. The new contents
// are complete in a second handle before the first is touched, so a line that does not convert
// leaves the caller's tokens as they were.
void ServeApiConvertTokens(PluginParamBlock& block)
{
    Handle code = ApiHandleArgument(block, kPbHandle);
    if (!code)
        return;
    int16_t error = 0;
    Handle line = CurrentTokenLine(code, &error);
    Handle headed = line ? WithTokenHeader(line) : nullptr;
    if (line)
        TbHandleDispose(line);
    if (headed == nullptr) {
        block.SetInt16(kPbError, error != 0 ? error : int16_t(kApiErrNoMemory));
        return;
    }
    const int32_t size = TbHandleGetSize(headed);
    TbHandleSetSize(code, size);
    // The resize is judged by reading the size back; the copy below would run past the block if
    // the handle had not grown.
    if (TbHandleGetSize(code) != size) {
        TbHandleDispose(headed);
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    std::memcpy(*code, *headed, size_t(size));
    TbHandleDispose(headed);
}

namespace {

// A line of the current form: a headed handle converted, a bare one as it is.
Handle CurrentTokenLineOrSame(Handle code, int16_t* error)
{
    bool reversed = false;
    if (!HasHeader(code, &reversed))
        return code;
    return CurrentTokenLine(code, error);
}

// The picture of a line that has no text: an empty 40 x 40 frame.
Handle EmptyFramePicture()
{
    // The framework's painters keep their state in its memory: before it is up there
    // is no picture to give.
    if (gMemoryMgr == nullptr)
        return nullptr;
    // The drawing is recorded by an offscreen painter, and the picture's handle is detached before
    // the picture object is deleted, so the handle outlives it and belongs to the caller.
    VOffscreenPainter painter(40, 40, 32);
    painter.EraseRect(0, 0, 40, 40);
    painter.FrameRect(0, 0, 40, 40);
    VPictData* pict = painter.MakePict();
    if (pict == nullptr)
        return nullptr;
    Handle h = pict->DetachHandle();
    delete pict;
    return h;
}

// The offsets are the other way round from the neighbouring services: the tokens come in at
// kPbArg1 and the text or picture goes out at kPbHandle. The new handle is the plug-in's to
// release.
void TokensToText(PluginParamBlock& block, bool pictureOnFailure)
{
    const uint32_t given = block.Get<uint32_t>(kPbArg1);
    // The handle is validated here instead of through ApiHandleArgument, because a bad one must
    // still reach the end, where the picture variant supplies its empty frame.
    Handle code = given != 0 && TbHandleIsValid(TbHandleFrom32(given)) ? TbHandleFrom32(given) : nullptr;
    Handle text = nullptr;
    int16_t error = code ? int16_t(0) : int16_t(kApiErrBadHandle);
    if (code) {
        Handle line = CurrentTokenLineOrSame(code, &error);
        if (line) {
            int32_t start = 0, length = 0;
            // Fields are named through the default table; without one the field array is null.
            const TableEntry* table = TableEntryOf(gInterpreterServices.DefaultTable());
            text = LineTextWithToken(table ? table->fieldArray : nullptr, line, -1, &start, &length);
            if (line != code)
                TbHandleDispose(line);
            if (text == nullptr)
                error = kApiErrNoMemory;
        }
    }
    // The frame does not hide the failure: the error set above is still answered along with the
    // picture.
    if (text == nullptr && pictureOnFailure)
        text = EmptyFramePicture();
    block.SetInt32(kPbHandle, text ? int32_t(TbHandleTo32(text)) : 0);
    block.SetInt16(kPbError, error);
}

} // namespace

void ServeApiTokensToTextPicture(PluginParamBlock& block) { TokensToText(block, true); }
void ServeApiTokensToText(PluginParamBlock& block) { TokensToText(block, false); }

void ServeApiTokenizeFormula(PluginParamBlock& block)
{
    // Cleared first, so that every early return answers 0 instead of what the plug-in left there.
    block.SetInt32(kPbArg1, 0);
    Handle text = ApiHandleArgument(block, kPbHandle);
    if (!text)
        return;
    Handle line = NewTokenLine();
    if (!line) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    // Tokenising alone is not enough: a line that came out empty or that does not validate is
    // refused too, and all three cases answer a bad parameter.
    if (!TokeniseText(nullptr, line, text, TbHandleGetSize(text), false) || TbHandleGetSize(line) == 0
        || ValidateTokenisedLine(nullptr, line) != 0) {
        TbHandleDispose(line);
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    Handle headed = WithTokenHeader(line);
    TbHandleDispose(line);
    if (headed == nullptr) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    // The headed handle now belongs to the plug-in, while the bare line it was copied from has
    // already been released.
    block.SetInt32(kPbArg1, int32_t(TbHandleTo32(headed)));
}

// Parses the text line by line and renders it again from its tokens, in place in the plug-in's
// handle. The long at kPbArg1 answers 1 only when the whole text was rewritten. Lines are
// collected apart, so a failure in the last one still leaves the text unchanged, with 0 as the
// answer and no error set.
void ServeApiNormalizeMethodText(PluginParamBlock& block)
{
    block.SetInt32(kPbArg1, 0);
    Handle text = ApiHandleArgument(block, kPbHandle);
    if (!text)
        return;
    const TableEntry* table = TableEntryOf(block.GetInt16(kPbTable));
    Handle fields = table ? table->fieldArray : nullptr;
    const std::u16string source = TbMacRomanToUtf16(*text, TbHandleGetSize(text));
    std::u16string lines;
    size_t start = 0;
    for (;;) {
        // Lines end at a carriage return. "a" plus a return makes two passes, the second with an
        // empty line, and so the closing return is kept.
        const size_t end = source.find(u'\r', start);
        const std::u16string line = source.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        CParser parser;
        if (parser.ParseLine(fields, line, nullptr) != kParseAccepted)
            return; // the text stays as it was
        std::u16string rendered;
        parser.TokensToText(rendered, nullptr, true);
        lines += WithoutMarkers(rendered);
        if (end == std::u16string::npos)
            break;
        lines += u'\r';
        start = end + 1;
    }
    const std::string bytes = TbUtf16ToMacRoman(lines);
    TbHandleSetSize(text, int32_t(bytes.size()));
    // A size that did not take is answered as lack of memory, with kPbArg1 still 0.
    if (TbHandleGetSize(text) != int32_t(bytes.size())) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    if (!bytes.empty())
        std::memcpy(*text, bytes.data(), bytes.size());
    block.SetInt32(kPbArg1, 1);
}

namespace {

// The value record a variable service reads or fills; null (the error set) when the
// id is no block of the host's that can hold one.
LanguageValueRecord* VariableRecord(PluginParamBlock& block)
{
    void* target = ApiAddressArgument(block, kPbHandle, kSqAddressData);
    if (!target)
        return nullptr;
    // The whole record gets copied, so a block that is valid but too small is refused as well.
    if (TbPtrGetSize(static_cast<Ptr>(target)) < int32_t(sizeof(LanguageValueRecord))) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return nullptr;
    }
    return static_cast<LanguageValueRecord*>(target);
}

void GetNamedVariable(PluginParamBlock& block, uint8_t scope)
{
    LanguageValueRecord* record = VariableRecord(block);
    if (!record)
        return;
    uint8_t name[32];
    std::memcpy(name, block.bytes + kPbText, 32);
    // The length byte comes from the plug-in; held to 31 it stays within the 32 bytes copied.
    name[0] = std::min<uint8_t>(name[0], 31);
    LanguageValueRecord value;
    LanguageValueRecord copy;
    // The record's handles go to the caller: a copy of the variable's.
    if (!GetVariable(scope, name, value, 0) || !DuplicateValue(value, copy)) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    // A plain byte copy hands over the duplicate, so it must not be cleared here. The record's
    // earlier contents are overwritten without being released.
    std::memcpy(record, &copy, sizeof copy);
}

void SetNamedVariable(PluginParamBlock& block, uint8_t scope)
{
    LanguageValueRecord* record = VariableRecord(block);
    if (!record)
        return;
    uint8_t name[32];
    std::memcpy(name, block.bytes + kPbText, 32);
    name[0] = std::min<uint8_t>(name[0], 31);
    // A whole variable only. The variable takes a copy: the record's handles stay the
    // caller's.
    LanguageValueRecord copy;
    // The value is duplicated before the old variable is removed, so a value that cannot be copied
    // leaves the variable in place. An element number other than 0 and an empty name are refused
    // here as well.
    if (block.GetInt32(kPbArg1) != 0 || name[0] == 0 || !DuplicateValue(*record, copy)) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    // With the clear option the old value goes first, whatever its type was.
    if (block.GetByte(kPbClearOption) != 0)
        if (V7QVariables* table = VariableTable(nullptr, scope); table != nullptr && table->FindEntry(name) != nullptr)
            table->Remove(name);
    if (!SetVariable(scope, copy, name, 0)) {
        // Only a refused copy is released here; after success its handles belong to the variable.
        ClearValue(copy);
        block.SetInt16(kPbError, kApiErrBadParameter);
    }
}

}  // namespace

void ServeApiGetProcessVariable(PluginParamBlock& block) { GetNamedVariable(block, kScopeProcess); }
void ServeApiSetProcessVariable(PluginParamBlock& block) { SetNamedVariable(block, kScopeProcess); }
void ServeApiGetSharedVariable(PluginParamBlock& block) { GetNamedVariable(block, kScopeInterprocess); }
void ServeApiSetSharedVariable(PluginParamBlock& block) { SetNamedVariable(block, kScopeInterprocess); }

// Two variable names of pointers: the same variable when their scopes are the same and
// the names match as the variable tables match them (case and accents aside).
void ServeApiCompareVariableNames(PluginParamBlock& block)
{
    const uint8_t* a = block.bytes + kPbText;
    const uint8_t* b = block.bytes + kPbText2;
    const int32_t aLength = std::min<int32_t>(a[0], 31), bLength = std::min<int32_t>(b[0], 31);
    // An empty first name never matches, so two empty names answer 0.
    const bool same = block.GetByte(kPbFlag1) == block.GetByte(kPbFlag2) && aLength > 0 &&
                      CompareTextIntl(a + 1, aLength, b + 1, bLength, kCompareMatch) == 0;
    block.SetInt32(kPbArg1, same ? 1 : 0);
}

// --- Project methods ----------------------------------------------------------------------

namespace {

constexpr ResType kMethodTableType = 0x54503751; // 'TP7Q'
// One record of the method table: the length-prefixed name from 0 (at most 31 characters), the
// 16-bit resource number of the code at 32 and four attribute bytes at 34 to 37.
constexpr int32_t kMethodRecordSize = 44;
constexpr int32_t kMethodResourceAt = 32;
constexpr int32_t kMethodAttributesAt = 34;

// Copies a length-prefixed name out of the block and cuts it to 31 characters; the buffer must
// have 32 bytes, and those behind the name are left unset.
void NameAt(const PluginParamBlock& block, int32_t offset, uint8_t* name)
{
    name[0] = std::min<uint8_t>(block.bytes[offset], 31);
    std::memcpy(name + 1, block.bytes + offset + 1, name[0]);
}

} // namespace

void ServeApiFindMethod(PluginParamBlock& block)
{
    uint8_t name[32];
    NameAt(block, kPbText, name);
    // An empty name answers 0 without a lookup, the same number ServeApiCallMethod rejects as
    // being below 1.
    if (name[0] == 0) {
        block.SetInt32(kPbArg1, 0);
        return;
    }
    BuildMethodIndexes();
    block.SetInt32(kPbArg1, FindMethodByName(name, false));
}

// Runs a method by its number with parameters from an array of gateway records. All checks and
// copies come before the call, so an error up to that point means that the method did not run and
// slot 0 is untouched.
void ServeApiCallMethod(PluginParamBlock& block)
{
    if (InPluginEventFilter()) {
        block.SetInt16(kPbError, kApiErrNotServed);
        return;
    }
    const int32_t number = block.GetInt32(kPbArg1);
    const int32_t count = block.GetInt32(kPbArg2);
    int32_t methods = 0;
    Handle records = gInterpreterServices.MethodRecords(&methods);
    if (records == nullptr || number < 1 || number > methods || count < 0 || count > 32767) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    Handle slots = ApiHandleArgument(block, kPbHandle);
    if (slots == nullptr)
        return;
    // Slot 0 takes the result, slots 1 ... count hold the parameters.
    if (TbHandleGetSize(slots) < (count + 1) * kLanguageRecordSize) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    int16_t resource = 0;
    // Method numbers start at 1 and records at 0: method 3 has its record at 88 and its resource
    // number at 120.
    std::memcpy(&resource, *records + (number - 1) * kMethodRecordSize + kMethodResourceAt, 2);
    MethodCode code;
    if (!gInterpreterServices.MethodCodeOf(resource, &code)) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    Handle params = NewParameterValues(int16_t(count));
    if (params == nullptr) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    // The method works on copies: the plug-in's values stay its own.
    for (int16_t i = 1; i <= count; ++i) {
        LanguageValueRecord given;
        // The handle is dereferenced again on each pass, so nothing here depends on its block
        // staying in place while values are duplicated.
        GatewayRecordToLanguage(reinterpret_cast<const uint8_t*>(*slots) + i * kLanguageRecordSize, given);
        LanguageValueRecord copy;
        if (!DuplicateValue(given, copy)) {
            DisposeParameterValues(params);
            block.SetInt16(kPbError, kApiErrNoMemory);
            return;
        }
        // The bytes move the duplicate into the parameter array, which owns it from here on;
        // DisposeParameterValues releases it, so the local copy must not be cleared.
        std::memcpy(static_cast<void*>(ParameterRecord(params, i)), &copy, sizeof copy);
    }
    const bool framed = gDebuggerHookServices.PushExternalCallbackFrame != nullptr;
    if (framed)
        gDebuggerHookServices.PushExternalCallbackFrame(&block);
    CallMethod(&code, code.count, nullptr, 0, gInterpreterServices.DefaultTable(), 0, 0, int16_t(count), params,
               resource);
    if (framed)
        gDebuggerHookServices.PopCallFrame();
    LanguageValueRecord* result = ParameterRecord(params, 0);
    LanguageValueRecord answer = *result;
    // Marked undefined before the array is disposed of, otherwise the handles just given to the
    // plug-in would be released with it.
    result->type = kLvUndefined;
    // The result's handles go to the plug-in.
    LanguageRecordToGateway(answer, reinterpret_cast<uint8_t*>(*slots));
    DisposeParameterValues(params);
    block.SetInt16(kPbError, CurrentEngineProcess().pendingError);
}

// Stores a whole method from its text, replacing the code of an existing name or adding a new
// record. The code is saved first and the table afterwards, so a record is written only once its
// resource number is known.
void ServeApiSetMethodText(PluginParamBlock& block)
{
    uint8_t name[32];
    NameAt(block, kPbText, name);
    Handle text = ApiHandleArgument(block, kPbHandle);
    if (text == nullptr)
        return;
    if (name[0] == 0) {
        block.SetInt16(kPbError, kApiErrMethodNotStored);
        return;
    }
    // Every line tokenised before anything is stored.
    MethodCodeBuilder method;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*text);
    const int32_t size = TbHandleGetSize(text);
    int32_t start = 0;
    // The condition includes start equal to size, so that the last line counts even when it is
    // empty: "a" plus a return gives two lines, and an empty text gives one.
    while (start <= size) {
        int32_t end = start;
        while (end < size && bytes[end] != '\r')
            ++end;
        const int32_t length = end - start;
        Handle line = nullptr;
        if (length == 0) {
            line = NewTokenLine();
        } else {
            CParser parser;
            if (parser.ParseLine(nullptr, TbMacRomanToUtf16(bytes + start, length), nullptr) != kParseAccepted) {
                block.SetInt16(kPbError, kApiErrMethodUnreadable);
                return;
            }
            line = parser.TakeLine();
            // A line the parser could only keep as its text did not parse.
            if (line != nullptr && (FirstTokenKind(line) == kTokTextLine || ValidateTokenisedLine(nullptr, line) != 0)) {
                TbHandleDispose(line);
                block.SetInt16(kPbError, kApiErrMethodUnreadable);
                return;
            }
        }
        if (line == nullptr) {
            block.SetInt16(kPbError, kApiErrNoMemory);
            return;
        }
        method.AddLine(line);
        // Fetched anew after each line, so the loop does not rely on a pointer taken before the
        // parser ran.
        bytes = reinterpret_cast<const uint8_t*>(*text);
        start = end + 1;
    }
    Handle table = nullptr;
    // When there is no method table yet, an empty handle stands in for it: the count of records is
    // then 0 and the method is added as the first one.
    if (GetResourceCopy(kMethodTableType, 0, &table, true) != noErr || table == nullptr)
        table = TbHandleNew(0);
    if (table == nullptr) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    BuildMethodIndexes();
    int32_t index = FindMethodByName(name, false);
    const int32_t records = TbHandleGetSize(table) / kMethodRecordSize;
    int16_t resource = 0;
    // An existing method passes its own resource number to SaveMethodCode; a new one passes 0. The
    // number is handed over by address, and its value after the call is what goes into a new
    // record.
    if (index >= 1 && index <= records)
        std::memcpy(&resource, *table + (index - 1) * kMethodRecordSize + kMethodResourceAt, 2);
    MethodCode code = method.Take(true);
    OSErr err = SaveMethodCode(&resource, code);
    DisposeMethodCode(&code);
    if (err == noErr && (index < 1 || index > records) && gMethodCodeServices.AppendMethodRecord) {
        // The design environment's one writer appends the record; its attributes follow.
        TbHandleDispose(table);
        table = nullptr;
        if (!gMethodCodeServices.AppendMethodRecord(name, resource, 0)
            || GetResourceCopy(kMethodTableType, 0, &table, true) != noErr || table == nullptr
            || TbHandleGetSize(table) < (records + 1) * kMethodRecordSize) {
            if (table)
                TbHandleDispose(table);
            ForgetStructureMethods();
            block.SetInt16(kPbError, kApiErrMethodNotStored);
            return;
        }
        // The appended record is taken to be the last one of the table just read, and the size
        // check above makes sure that there is one.
        index = TbHandleGetSize(table) / kMethodRecordSize;
    } else if (err == noErr && (index < 1 || index > records)) {
        // Without the design environment's hook the table copy is enlarged by one record here; it
        // reaches the resource only with the write below.
        TbHandleSetSize(table, (records + 1) * kMethodRecordSize);
        if (TbHandleGetSize(table) != (records + 1) * kMethodRecordSize) {
            err = memFullErr;
        } else {
            index = records + 1;
            uint8_t* r = reinterpret_cast<uint8_t*>(*table) + records * kMethodRecordSize;
            std::memset(r, 0, kMethodRecordSize);
            std::memcpy(r, name, size_t(name[0]) + 1);
            std::memcpy(r + kMethodResourceAt, &resource, 2);
        }
    }
    if (err == noErr) {
        uint8_t* r = reinterpret_cast<uint8_t*>(*table) + (index - 1) * kMethodRecordSize;
        // Four longs in a row from kPbArg1 become bytes of 0 or 1. A nonzero long at kPbArg1 + 8,
        // for example, sets byte 36 of the record. This applies to existing methods too, so a
        // replaced text also replaces the attributes.
        for (int32_t k = 0; k < 4; ++k)
            r[kMethodAttributesAt + k] = block.GetInt32(kPbArg1 + 4 * k) != 0 ? 1 : 0;
        err = WriteResourceHandle(kMethodTableType, 0, table, true);
    }
    TbHandleDispose(table);
    // Done after a failure as well, so later lookups do not go on with what was known before this
    // attempt.
    ForgetStructureMethods();
    if (err != noErr) {
        block.SetInt16(kPbError, err == memFullErr ? int16_t(kApiErrNoMemory) : int16_t(kApiErrMethodNotStored));
        return;
    }
    // A name at 310 is selected in the design environment's method list.
    uint8_t shown[32];
    // Reached only when the method was stored; an empty name leaves the list's selection alone.
    NameAt(block, kPbText2, shown);
    if (shown[0] > 0)
        TheExplorerServices().SelectProjectMethod(shown);
}

// The functions above are tied to their service numbers here. Plain and checked variants have
// numbers of their own, although they share one worker.
void RegisterPluginLanguageServices()
{
    RegisterApiService(kApiFindMethod, ServeApiFindMethod);
    RegisterApiService(kApiCallMethod, ServeApiCallMethod);
    RegisterApiService(kApiSetMethodText, ServeApiSetMethodText);
    RegisterApiService(kApiCompareVariableNames, ServeApiCompareVariableNames);
    RegisterApiService(kApiExecuteTokens, ServeApiExecuteTokens);
    RegisterApiService(kApiEvaluateTokens, ServeApiEvaluateTokens);
    RegisterApiService(kApiTokenizeFormula, ServeApiTokenizeFormula);
    RegisterApiService(kApiExecuteTokensChecked, ServeApiExecuteTokensChecked);
    RegisterApiService(kApiEvaluateTokensChecked, ServeApiEvaluateTokensChecked);
    RegisterApiService(kApiConvertTokens, ServeApiConvertTokens);
    RegisterApiService(kApiTokensToTextPicture, ServeApiTokensToTextPicture);
    RegisterApiService(kApiTokensToText, ServeApiTokensToText);
    RegisterApiService(kApiNormalizeMethodText, ServeApiNormalizeMethodText);
    RegisterApiService(kApiGetProcessVariable, ServeApiGetProcessVariable);
    RegisterApiService(kApiSetProcessVariable, ServeApiSetProcessVariable);
    RegisterApiService(kApiGetSharedVariable, ServeApiGetSharedVariable);
    RegisterApiService(kApiSetSharedVariable, ServeApiSetSharedVariable);
}
