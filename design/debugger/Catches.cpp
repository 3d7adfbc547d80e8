/*
 * Implements the catches, which ask for a stop when a line holds a given command or method or when
 * an expression holds, and the break manager's list of them. CatchFromText tokenises text and
 * chooses the class; TestCatches puts a line to each enabled catch, through Matches and then
 * Evaluate, and sends the first success to the current call chain as a stop request. The functions
 * that change the list end in CatchesChanged, which keeps gDebuggerAttention in step with it.
 * WriteCatches and ReadCatches use the same field order and must be changed together.
 */
#include "design/debugger/Catches.h"

#include "design/debugger/CallChain.h"
#include "framework/core/VStreamVIT.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "language/code/CodeWords.h"
#include "language/code/Tokeniser.h"
#include "language/code/TokensToText.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kItemCatchReason = 5;
// Names are cut to this length on both ways into a catch, the constructor and ReadName, so that a
// saved name and a typed one compare alike.
constexpr int32_t kCatchNameMax = 31;

void PutText(StringPtr out, const uint8_t* text, int32_t length, int16_t capacity)
{
    // Appends to the Pascal string already in `out`, so its length byte must be set before the
    // call. Capacity counts characters here, without the length byte: with 10 in place, a capacity
    // of 15 and 8 to add, 5 are copied. Text already past the capacity leaves no room and nothing
    // is added.
    const int32_t room = std::max<int32_t>(0, std::min<int32_t>(capacity, 255) - out[0]);
    const int32_t n = std::max(0, std::min(length, room));
    std::memcpy(out + 1 + out[0], text, size_t(n));
    out[0] = uint8_t(out[0] + n);
}

// Calls `f(kind, token)` for every token of the line until it answers true.
template <typename F>
bool AnyToken(Handle line, F f)
{
    if (!line || !*line)
        return false;
    int16_t position = 0;
    for (;;) {
        const uint8_t* token = nullptr;
        // Kept to see whether the reader moved on: a token that does not advance the position
        // would otherwise keep this loop going for ever.
        const int16_t before = position;
        const uint8_t kind = PeekLineToken(line, &token, &position);
        if (kind == kTokEnd || position == before)
            return false;
        if (f(kind, token))
            return true;
    }
}

int32_t ReadName(VStreamVIT* stream, uint8_t* name)
{
    int16_t length = 0;
    if (int32_t e = stream->GetWord(&length))
        return e;
    // The length comes from the stream, so it is checked against the bytes left before anything is
    // read. A negative count of bytes left skips that check.
    const int32_t left = stream->GetBytesLeft();
    if (length < 0 || (left >= 0 && length > left))
        return -39;
    uint8_t buffer[256] = {};
    const int32_t kept = std::min<int32_t>(length, 255);
    if (int32_t e = stream->GetBytes(buffer, kept))
        return e;
    // The whole field is consumed even when only part is kept, or the next read would start inside
    // this name. For a length of 300, 255 bytes go to the buffer, 45 are skipped one by one and
    // the first 31 become the name.
    for (int32_t skipped = kept; skipped < length; ++skipped) {
        uint8_t unused;
        if (int32_t e = stream->GetByte(&unused))
            return e;
    }
    name[0] = uint8_t(std::min<int32_t>(kept, kCatchNameMax));
    std::memcpy(name + 1, buffer, name[0]);
    return 0;
}

int32_t WriteName(VStreamVIT* stream, const uint8_t* name)
{
    if (int32_t e = stream->PutWord(name[0]))
        return e;
    return stream->PutBytes(name + 1, name[0]);
}

}  // namespace

// ---- The catches ------------------------------------------------------------------------

bool ACatchDesc::Matches(RunContext&, Handle) { return false; }

void ACatchDesc::GetStopReasonText(StringPtr out, int16_t capacity)
{
    uint8_t name[256];
    GetName(name, 255);
    GetIndexedString(out, kListStopReasons, kItemCatchReason);
    if (out[0] > capacity)
        out[0] = uint8_t(std::max<int16_t>(capacity, 0));
    // The name takes whatever room the reason leaves: with a reason of 20 characters, a name of 10
    // and a capacity of 25, the first 5 characters of the name are shown.
    PutText(out, name + 1, name[0], capacity);
}

bool ACatchCommand::Matches(RunContext&, Handle line)
{
    return AnyToken(line, [this](uint8_t kind, const uint8_t* token) {
        int16_t number;
        // The command number lies in bytes 2 and 3 of the token. It is copied out because a token
        // can start at any address in the line.
        std::memcpy(&number, token + 2, 2);
        return kind == kTokCommand && number == fCommand;
    });
}

void ACatchCommand::GetName(StringPtr out, int16_t capacity)
{
    out[0] = 0;
    if (fCommand < 1)
        return;
    uint8_t name[256];
    CommandName(fCommand, name);
    PutText(out, name + 1, name[0], capacity);
}

int32_t ACatchCommand::ReadOwn(VStreamVIT* stream) { return stream->GetWord(&fCommand); }
int32_t ACatchCommand::WriteOwn(VStreamVIT* stream) { return stream->PutWord(fCommand); }

ACatchMethod::ACatchMethod(ConstStringPtr name)
{
    if (name) {
        fName[0] = uint8_t(std::min<int32_t>(name[0], kCatchNameMax));
        std::memcpy(fName + 1, name + 1, fName[0]);
    }
}

bool ACatchMethod::Matches(RunContext&, Handle line)
{
    return AnyToken(line, [this](uint8_t kind, const uint8_t* token) {
        // A method token has its name's length in byte 2 and the characters from byte 3, so token
        // + 2 can be read as a Pascal string. The names are compared as text by CompareTextIntl,
        // not byte by byte.
        return kind == kTokMethodCall && CompareTextIntl(token + 3, token[2], fName + 1, fName[0], kCompareMatch) == 0;
    });
}

void ACatchMethod::GetName(StringPtr out, int16_t capacity)
{
    out[0] = 0;
    PutText(out, fName + 1, fName[0], capacity);
}

int32_t ACatchMethod::ReadOwn(VStreamVIT* stream) { return ReadName(stream, fName); }
int32_t ACatchMethod::WriteOwn(VStreamVIT* stream) { return WriteName(stream, fName); }

void ACatchVariable::GetName(StringPtr out, int16_t capacity)
{
    out[0] = 0;
    if (fInterprocess) {
        uint8_t marker[256];
        PunctuationText(kPunctInterprocess, marker);
        PutText(out, marker + 1, marker[0], capacity);
    }
    PutText(out, fName + 1, fName[0], capacity);
}

int32_t ACatchVariable::ReadOwn(VStreamVIT* stream)
{
    // The flag byte comes before the name, as WriteOwn puts it, and any value but 0 counts as
    // interprocess.
    uint8_t flag = 0;
    if (int32_t e = stream->GetByte(&flag))
        return e;
    fInterprocess = flag != 0;
    return ACatchMethod::ReadOwn(stream);
}

int32_t ACatchVariable::WriteOwn(VStreamVIT* stream)
{
    if (int32_t e = stream->PutByte(fInterprocess ? 1 : 0))
        return e;
    return ACatchMethod::WriteOwn(stream);
}

// Takes over the handle, which the destructor disposes of. The text is made at once because
// GetName only copies it.
ACatchExpression::ACatchExpression(Handle tokens) : fTokens(tokens) { MakeText(); }

ACatchExpression::~ACatchExpression()
{
    if (fTokens)
        TbHandleDispose(fTokens);
}

void ACatchExpression::MakeText()
{
    fText.clear();
    if (!fTokens)
        return;
    int32_t start = 0, length = 0;
    // The text is rebuilt from the tokens, so it may differ from what was typed. The handle
    // answered belongs to this function and is freed after the copy.
    if (Handle text = LineTextWithToken(nullptr, fTokens, -1, &start, &length)) {
        fText.assign(*text, size_t(TbHandleGetSize(text)));
        TbHandleDispose(text);
    }
}

// The line itself is not looked at: the expression is evaluated again for each line tested, in the
// context of the run. An expression that fails to evaluate counts as not holding, and the value is
// cleared on that path too.
bool ACatchExpression::Matches(RunContext& run, Handle)
{
    if (!fTokens)
        return false;
    LanguageValueRecord out;
    if (!EvaluateInRun(fTokens, &run, out)) {
        ClearValue(out);
        return false;
    }
    bool holds = false;
    // A number or time holds when it is not zero, a string when it is not empty, a Boolean when
    // true; other types never hold. So 0.5 holds, and so does the alpha "0", whose length byte is
    // 1.
    switch (out.type) {
    case kLvReal: holds = out.Real() != 0; break;
    case kLvAlpha: holds = out.Alpha()[0] != 0; break;
    case kLvText: holds = out.TextCount() > 0; break;
    case kLvBoolean: holds = out.Boolean(); break;
    case kLvLong:
    case kLvTime: holds = out.Long() != 0; break;
    case kLvFixedString: holds = out.FixedText()[0] != 0; break;
    default: break;
    }
    ClearValue(out);
    return holds;
}

void ACatchExpression::GetName(StringPtr out, int16_t capacity)
{
    out[0] = 0;
    PutText(out, reinterpret_cast<const uint8_t*>(fText.data()), int32_t(fText.size()), capacity);
}

void ACatchExpression::GetStopReasonText(StringPtr out, int16_t capacity)
{
    // Unlike the base class, this gives the reason alone, without the expression's text.
    GetIndexedString(out, kListStopReasons, kItemCatchReason);
    if (out[0] > capacity)
        out[0] = uint8_t(std::max<int16_t>(capacity, 0));
}

int32_t ACatchExpression::ReadOwn(VStreamVIT* stream)
{
    int32_t length = 0;
    if (int32_t e = stream->GetLong(&length))
        return e;
    const int32_t left = stream->GetBytesLeft();
    if (length < 0 || (left >= 0 && length > left))
        return -39;
    if (fTokens)
        TbHandleDispose(fTokens);
    // Set to null before the new handle is made, so that an early return leaves no pointer to the
    // disposed one for the destructor to free again. A length of 0 ends with no tokens, and
    // ReadCatches drops such a catch.
    fTokens = nullptr;
    if (length > 0) {
        fTokens = TbHandleNew(length);
        if (!fTokens)
            return -108;
        if (int32_t e = stream->GetBytes(*fTokens, length))
            return e;
    }
    MakeText();
    return 0;
}

int32_t ACatchExpression::WriteOwn(VStreamVIT* stream)
{
    // A catch without tokens is written as length 0 with no bytes after it, which ReadOwn accepts.
    const int32_t length = fTokens && *fTokens ? TbHandleGetSize(fTokens) : 0;
    if (int32_t e = stream->PutLong(length))
        return e;
    return length > 0 ? stream->PutBytes(*fTokens, length) : 0;
}

ACatchDesc* NewCatchOfTag(uint32_t tag)
{
    // The tags are those KindTag writes. An unknown one answers null, and ReadCatches then gives
    // up, since it cannot tell how many bytes to skip.
    switch (tag) {
    case kCatchTagCommand: return new ACatchCommand;
    case kCatchTagMethod: return new ACatchMethod;
    case kCatchTagVariable: return new ACatchVariable;
    case kCatchTagExpression: return new ACatchExpression;
    default: return nullptr;
    }
}

// ---- The manager's catch list ----------------------------------------------------------------

void ABreakManager::CatchesChanged()
{
    fCatchesChanged = true;
    UpdateCatchAttention();
}

void ABreakManager::UpdateCatchAttention()
{
    // A catch must see every line: the loop looks at each while one is set.
    const bool want = !fCatches.empty();
    // The counter is shared with the stop requests of the processes, so the list adds at most 1 to
    // it, however long it is: the first catch adds 1, a second adds nothing, and removing the last
    // takes the 1 away. A disabled catch still counts.
    if (want != fCatchAttention) {
        fCatchAttention = want;
        gDebuggerAttention += want ? 1 : -1;
    }
}

ACatchDesc* ABreakManager::CatchFromText(const uint8_t* text, int32_t length)
{
    if (!text || length <= 0)
        return nullptr;
    Handle line = NewTokenLine();
    if (!line)
        return nullptr;
    TokeniseBytes(nullptr, line, text, length, false);
    int16_t position = 0;
    const uint8_t* first = nullptr;
    const uint8_t kind = PeekLineToken(line, &first, &position);
    if (kind == kTokEnd) {
        TbHandleDispose(line);
        return nullptr;
    }
    // Only a command, method or variable token is kept (a real constant is handed out
    // in a slot of its own, not in the line).
    uint8_t token[kTokenBufferSize + 256] = {};
    const bool named = kind == kTokMethodCall || kind == kTokProcessVariable || kind == kTokInterprocessVariable;
    // `first` points into the line, which is disposed of before a named catch is made, so the
    // token is copied out. A command takes 4 bytes; the others take two bytes, the length byte and
    // the name, 8 bytes for a name of 5.
    if (kind == kTokCommand)
        std::memcpy(token, first, 4);
    else if (named)
        std::memcpy(token, first, size_t(2 + 1 + std::min<int32_t>(first[2], 255)));
    const uint8_t* next = nullptr;
    // Anything after the first token makes the text an expression, and the new catch takes over
    // the line, so it is not disposed of on this path. A single token becomes a command, method or
    // variable catch; a lone token of another kind, such as a constant, makes none.
    if (PeekLineToken(line, &next, &position) != kTokEnd)
        return new ACatchExpression(line);
    TbHandleDispose(line);
    switch (kind) {
    case kTokCommand: {
        int16_t number;
        std::memcpy(&number, token + 2, 2);
        return new ACatchCommand(number);
    }
    case kTokMethodCall: return new ACatchMethod(token + 2);
    case kTokProcessVariable: return new ACatchVariable(token + 2, false);
    case kTokInterprocessVariable: return new ACatchVariable(token + 2, true);
    default: return nullptr;
    }
}

void ABreakManager::AddCatch(ACatchDesc* c)
{
    if (!c)
        return;
    // From here on the list owns the catch, and the functions that remove or replace it delete it.
    fCatches.push_back(c);
    CatchesChanged();
}

ACatchDesc* ABreakManager::AddCatchCommand(int16_t command)
{
    auto* c = new ACatchCommand(command);
    AddCatch(c);
    return c;
}

ACatchDesc* ABreakManager::FindCatch(int32_t id)
{
    for (size_t i = fCatches.size(); i-- > 0;)
        if (fCatches[i]->Id() == id)
            return fCatches[i];
    return nullptr;
}

void ABreakManager::ReplaceCatch(int32_t id, ACatchDesc* c)
{
    for (size_t i = fCatches.size(); i-- > 0;) {
        if (fCatches[i]->Id() == id) {
            // The new catch takes over the id and the place of the old one, so ids held elsewhere
            // still work and the order of testing stays the same. `c` must not be null, and it is
            // taken over in any case: when no catch has the id, it is deleted below.
            c->SetId(id);
            delete fCatches[i];
            fCatches[i] = c;
            CatchesChanged();
            return;
        }
    }
    delete c;
}

void ABreakManager::RemoveCatchById(int32_t id)
{
    for (size_t i = fCatches.size(); i-- > 0;) {
        if (fCatches[i]->Id() == id) {
            delete fCatches[i];
            fCatches.erase(fCatches.begin() + std::ptrdiff_t(i));
            CatchesChanged();
            return;
        }
    }
}

void ABreakManager::ToggleCatchDisabled(int32_t id)
{
    if (ACatchDesc* c = FindCatch(id)) {
        c->SetDisabled(!c->Disabled());
        CatchesChanged();
    }
}

bool ABreakManager::SetCatchCondition(int32_t id, uint8_t* text, int32_t* length, int32_t capacity)
{
    ACatchDesc* c = FindCatch(id);
    if (!c)
        return false;
    const bool set = c->SetCondition(text, length, capacity);
    CatchesChanged();
    return set;
}

void ABreakManager::RemoveAllCatches()
{
    if (fCatches.empty())
        return;
    for (ACatchDesc* c : fCatches)
        delete c;
    fCatches.clear();
    CatchesChanged();
}

void ABreakManager::TestCatches(RunContext& run, Handle line)
{
    // The later catch in the list wins; one stop request per line.
    for (size_t i = fCatches.size(); i-- > 0;) {
        ACatchDesc* c = fCatches[i];
        // The order matters for cost and effect: a disabled catch is not matched at all, so its
        // expression is not evaluated, and the catch's own condition is evaluated only once the
        // line has matched.
        if (c->Disabled() || !c->Matches(run, line) || !c->Evaluate(&run))
            continue;
        CurrentCallChain()->RequestStop(kStopReasonCatch, c);
        return;
    }
}

int32_t ABreakManager::WriteCatches(VStreamVIT* stream)
{
    if (int32_t e = stream->PutLong(-kCatchStreamVersion))
        return e;
    if (int32_t e = stream->PutLong(int32_t(fCatches.size())))
        return e;
    for (ACatchDesc* c : fCatches) {
        if (int32_t e = stream->PutLong(int32_t(c->KindTag())))
            return e;
        if (int32_t e = c->WriteTo(stream))
            return e;
        if (int32_t e = c->WriteOwn(stream))
            return e;
    }
    return 0;
}

int32_t ABreakManager::ReadCatches(VStreamVIT* stream)
{
    // The old list goes before the first read, so any failure below leaves the manager with no
    // catches.
    RemoveAllCatches();
    int32_t word = 0, count = 0;
    if (int32_t e = stream->GetLong(&word))
        return e;
    // The version is stored negated, so a first word of 0 or more is refused, and so is a version
    // below the current one; a higher one passes.
    if (word >= 0 || -word < kCatchStreamVersion)
        return -1;
    if (int32_t e = stream->GetLong(&count))
        return e;
    if (count < 0)
        return -1;
    // The catches are gathered here and join the list only when all were read, so a stream that
    // breaks off half way adds none of them. The one being read when the error comes is not yet in
    // this vector and is deleted on its own.
    std::vector<ACatchDesc*> read;
    int32_t error = 0;
    for (int32_t i = 0; i < count && error == 0; ++i) {
        int32_t tag = 0;
        if ((error = stream->GetLong(&tag)) != 0)
            break;
        ACatchDesc* c = NewCatchOfTag(uint32_t(tag));
        if (!c) {
            error = -1;
            break;
        }
        // Tag, common part, then the class's own part, the order in which WriteCatches puts them.
        error = c->ReadFrom(stream);
        if (error == 0)
            error = c->ReadOwn(stream);
        if (error)
            delete c;
        else
            read.push_back(c);
    }
    if (error) {
        for (ACatchDesc* c : read)
            delete c;
        return error;
    }
    for (ACatchDesc* c : read) {
        // An expression catch without tokens catches nothing: it goes.
        const bool empty = c->KindTag() == kCatchTagExpression &&
                           (!static_cast<ACatchExpression*>(c)->Tokens() ||
                            TbHandleGetSize(static_cast<ACatchExpression*>(c)->Tokens()) == 0);
        if (empty)
            delete c;
        else
            fCatches.push_back(c);
    }
    CatchesChanged();
    // The call above is needed for the attention count, but it also marks the list as changed. A
    // list just read matches its stream, so the mark is taken back.
    fCatchesChanged = false;
    return 0;
}
