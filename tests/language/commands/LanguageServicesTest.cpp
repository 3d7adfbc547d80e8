// The plug-in services of variables, token handles and project methods over a real
// structure, with the gateway the program installs: the token header and the older
// formats, text and the picture of no text, the clear option of a variable, and a
// method made from text, found and called with parameters.
#include "tests/language/commands/StructureFixture.h"

#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLanguage.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "storage/ResourceByteOrder.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <cstring>

namespace {

using namespace dbrun;
using namespace structtest;

const std::vector<TableDesc> kTables = { { "T", true, { { "F", kFieldLongValue } } } };

// The error travels inside the block, next to the outputs, so a caller can still read its results
// from the same block after this returns.
int16_t Dispatch(int16_t selector, PluginParamBlock& block)
{
    GatewayDispatch(selector, block);
    return block.GetError();
}

// The size of the handle is the length of the text: there is no length byte and no closing zero.
// The caller disposes the handle.
Handle TextHandle(const std::string& text)
{
    Handle h = TbHandleNew(int32_t(text.size()));
    std::memcpy(*h, text.data(), text.size());
    return h;
}

// A value record lent to the services by its id.
struct Record {
    // Declared before id because the registration below needs the block, and members are
    // initialised in the order of their declaration.
    Ptr block = TbPtrNewZeroed(kLanguageRecordSize);
    uint32_t id = SevenQRegisterAddress(block, kSqAddressData);
    ~Record()
    {
        // The id is retired before the memory goes, so it does not name a freed block at any
        // moment. The value inside is not cleared here; whoever stores something that owns a
        // handle has to clear it first, as EvaluateLong does.
        SevenQRetireAddress(id);
        TbPtrDispose(block);
    }
    LanguageValueRecord& Value() { return *reinterpret_cast<LanguageValueRecord*>(block); }
};

// Evaluates the token handle through 31 or 84: the long it answers (-1 on an error).
int32_t EvaluateLong(int16_t selector, Handle code)
{
    Record r;
    PluginParamBlock b;
    b.SetHandle(kPbHandle, code);
    b.Set<uint32_t>(kPbArg1, r.id);
    if (Dispatch(selector, b) != 0)
        return -1;
    LanguageValueRecord& v = r.Value();
    // Both kinds of number start at offset 2 of the record, so the type decides how many bytes are
    // read. Any other type gives -2, which keeps an unexpected result apart from the -1 of a
    // refused evaluation.
    const int32_t answer = v.type == kLvReal ? int32_t(v.Get<double>(2)) : v.type == kLvLong ? v.Get<int32_t>(2) : -2;
    ClearValue(v);
    return answer;
}

// Turns a formula into a token handle that the caller disposes. The service takes the text in
// kPbHandle and leaves the tokens in kPbArg1 as a 32-bit handle value; the text stays with this
// function and is disposed here.
Handle Tokenised(const std::string& formula)
{
    Handle text = TextHandle(formula);
    PluginParamBlock b;
    b.SetHandle(kPbHandle, text);
    EXPECT_EQ(Dispatch(kApiTokenizeFormula, b), 0) << formula;
    TbHandleDispose(text);
    return TbHandleFrom32(uint32_t(b.GetInt32(kPbArg1)));
}

// Reads the 32-bit word at the given index in host byte order, so a tag written in the other order
// comes out reversed. The size is not checked here; callers establish it first.
uint32_t WordAt(Handle h, int32_t index)
{
    uint32_t v;
    std::memcpy(&v, *h + 4 * index, 4);
    return v;
}

// Sets a process variable through the service, lending the value by its record id for the length
// of the call. The ASSERT leaves only this helper, so after a failure the calling test still runs
// on.
void SetProcessLong(const char* name, int32_t value)
{
    Record r;
    r.Value() = MakeLong(value);
    PluginParamBlock b;
    b.SetPString(kPbText, PString(name).s, 31);
    b.Set<uint32_t>(kPbHandle, r.id);
    ASSERT_EQ(Dispatch(kApiSetProcessVariable, b), 0);
}

class LanguageServicesTest : public StructureFixture {};

// Takes one line, vAB+1, through each form a token handle can have: this host's header, no header,
// older versions and the other byte order. With vAB at 5 an accepted form evaluates to 6, which
// shows that the conversion kept the meaning and not just the size.
TEST_F(LanguageServicesTest, TokenHandlesCarryTheHeaderAndOlderFormatsAreConverted)
{
    MakeTables(kTables);
    Run(
        [&] {
            SetProcessLong("vAB", 5);
            Handle code = Tokenised("vAB+1");
            ASSERT_NE(code, nullptr);
            ASSERT_GT(TbHandleGetSize(code), kTokenHeaderSize + 16);
            // The header is eight words: the tag, the version, a second tag and five zeros. The
            // size check above makes these reads valid.
            EXPECT_EQ(WordAt(code, 0), 0x544F4B4Eu) << "'TOKN' as a host integer";
            EXPECT_EQ(WordAt(code, 1) & 0xFFFF, uint32_t(TokenFormatVersion()));
            EXPECT_EQ(TokenFormatVersion(), 0x0801);
            EXPECT_EQ(WordAt(code, 2), 0x5854524Eu) << "'XTRN'";
            for (int32_t w = 3; w < 8; ++w)
                EXPECT_EQ(WordAt(code, w), 0u) << w;
            // Both evaluations read the header.
            EXPECT_EQ(EvaluateLong(kApiEvaluateTokens, code), 6);
            EXPECT_EQ(EvaluateLong(kApiEvaluateTokensChecked, code), 6);

            // The same line in the older layout: a variable token of 8 bytes.
            Handle current = TbHandleNew(TbHandleGetSize(code) - kTokenHeaderSize);
            // From here on, current is the bare line without its header, the model the converted
            // handles are compared with.
            std::memcpy(*current, *code + kTokenHeaderSize, size_t(TbHandleGetSize(current)));
            // The 16-bit number at offset 2 of the line is the length of its token area, which
            // starts at byte 16; bytes past 16 + area are not tokens.
            int16_t area = 0;
            std::memcpy(&area, *current + 2, 2);
            ASSERT_EQ(uint8_t((*current)[16]), 9) << "a process variable first";
            std::vector<uint8_t> old(*current, *current + 16);
            const uint8_t variable[] = { 9, 0, 3, 'v', 'A', 'B', 0, 0 };
            old.insert(old.end(), variable, variable + 8);
            // Skips the 6 bytes the variable token takes in the current layout and keeps the
            // remaining tokens as they are.
            old.insert(old.end(), *current + 16 + 6, *current + 16 + area);
            // The variable now takes 8 bytes instead of 6, so the stored length has to grow by 2
            // or the line would end inside its last tokens.
            const int16_t oldArea = int16_t(area + 2);
            std::memcpy(old.data() + 2, &oldArea, 2);
            old.insert(old.end(), 4, 0);
            struct Case {
                const char* what;
                bool header;
                uint32_t version;
                bool oldLayout;
                int32_t checked; // what 84 answers
            };
            // The version alone does not order the layouts: 1500 means the older one, while 1280
            // below it and 1616 above it both mean the current one. A line without a header is
            // taken as the older layout.
            for (Case c : { Case { "no header: the oldest format", false, 0, true, 6 },
                            Case { "version 1500: the older layout", true, 1500, true, 6 },
                            Case { "version 1280 keeps the current layout", true, 1280, false, 6 },
                            Case { "version 1616 is current", true, 1616, false, 6 } }) {
                SCOPED_TRACE(c.what);
                std::vector<uint8_t> bytes;
                if (c.header) {
                    const uint32_t head[8] = { 0x544F4B4Eu, c.version, 0x5854524Eu, 0, 0, 0, 0, 0 };
                    bytes.assign(reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + 32);
                }
                if (c.oldLayout)
                    bytes.insert(bytes.end(), old.begin(), old.end());
                else
                    bytes.insert(bytes.end(), *current, *current + TbHandleGetSize(current));
                Handle h = TbHandleNew(int32_t(bytes.size()));
                std::memcpy(*h, bytes.data(), bytes.size());
                // Has to come before the conversion, which rewrites this same handle; afterwards
                // the older form would no longer be there to test.
                EXPECT_EQ(EvaluateLong(kApiEvaluateTokensChecked, h), c.checked);
                // 162 in place: this host's header, then the current line.
                PluginParamBlock convert;
                convert.SetHandle(kPbHandle, h);
                EXPECT_EQ(Dispatch(kApiConvertTokens, convert), 0);
                EXPECT_EQ(WordAt(h, 0), 0x544F4B4Eu);
                EXPECT_EQ(WordAt(h, 1), uint32_t(TokenFormatVersion()));
                // At least this size and not exactly, since bytes may follow the token area. A
                // line that came without a header has also gained one by now.
                ASSERT_GE(TbHandleGetSize(h), kTokenHeaderSize + 16 + area);
                // Only the token area is compared; the 16 bytes ahead of it are left out.
                EXPECT_EQ(0, std::memcmp(*h + kTokenHeaderSize + 16, *current + 16, size_t(area)));
                // The unchecked evaluation now accepts the handle, whichever form it started in.
                EXPECT_EQ(EvaluateLong(kApiEvaluateTokens, h), 6);
                TbHandleDispose(h);
            }
            // Written in the other byte order: the tag reads reversed.
            std::vector<uint8_t> other(*current, *current + TbHandleGetSize(current));
            // Swaps a copy of the line, so current stays in host order for the steps that follow.
            ASSERT_TRUE(ConvertCodeLine(true, int32_t(other.size()), other.data()));
            // Only the first three words are given and swapped; the other five are zero, which
            // reads the same in either order.
            const uint32_t head[8] = { TbByteSwap32(0x544F4B4Eu), TbByteSwap32(0x0801), TbByteSwap32(0x5854524Eu) };
            other.insert(other.begin(), reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + 32);
            Handle reversed = TbHandleNew(int32_t(other.size()));
            std::memcpy(*reversed, other.data(), other.size());
            // The unchecked call comes first, so it meets the bytes exactly as built above, before
            // the checked call has had the handle.
            EXPECT_EQ(EvaluateLong(kApiEvaluateTokens, reversed), -1) << "unchecked, the other order is refused";
            EXPECT_EQ(EvaluateLong(kApiEvaluateTokensChecked, reversed), 6);
            TbHandleDispose(reversed);

            // Text of the tokens; no handle: -109, and a picture from 116 only.
            PluginParamBlock text;
            // The fields are the reverse of Tokenised: here the tokens go in through kPbArg1 and
            // the text comes back in kPbHandle.
            text.SetHandle(kPbArg1, code);
            EXPECT_EQ(Dispatch(kApiTokensToText, text), 0);
            Handle t = TbHandleFrom32(text.Get<uint32_t>(kPbHandle));
            ASSERT_TRUE(TbHandleIsValid(t));
            EXPECT_EQ(std::string(*t, size_t(TbHandleGetSize(t))), "vAB+1");
            TbHandleDispose(t);
            PluginParamBlock none;
            EXPECT_EQ(Dispatch(kApiTokensToText, none), kApiErrBadHandle);
            EXPECT_EQ(none.Get<uint32_t>(kPbHandle), 0u);
            PluginParamBlock picture;
            // This service reports the same error as the text one but still hands back a valid
            // picture, which the caller has to dispose.
            EXPECT_EQ(Dispatch(kApiTokensToTextPicture, picture), kApiErrBadHandle);
            Handle p = TbHandleFrom32(picture.Get<uint32_t>(kPbHandle));
            ASSERT_TRUE(TbHandleIsValid(p));
            // The frame is four 16-bit numbers after the two size bytes: top, left, bottom and
            // right. The last two are 40, so the picture measures 40 by 40 from a zero origin.
            int16_t frame[4];
            std::memcpy(frame, *p + 2, 8);
            EXPECT_EQ(frame[2], 40);
            EXPECT_EQ(frame[3], 40);
            // Its pixels as direct bits, then the end.
            const std::string bytes(*p, size_t(TbHandleGetSize(p)));
            // Both searched strings begin with a zero byte, so their length is given; without it
            // they would be taken as empty and the search would succeed anywhere.
            EXPECT_NE(bytes.find(std::string("\x00\x9A", 2)), std::string::npos);
            EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\x00\xFF", 2));
            TbHandleDispose(p);
            PluginParamBlock unknown;
            unknown.SetHandle(kPbHandle, current);
            // Disposed after it was put in the block, so the conversion receives a handle that is
            // no longer live and has to answer with an error.
            TbHandleDispose(current);
            EXPECT_EQ(Dispatch(kApiConvertTokens, unknown), kApiErrBadHandle);
            TbHandleDispose(code);
        },
        kGatewayLayers);
}

// Puts a long over an array with the clear option off and on, and expects the same end in both
// rounds: the variable is a long and fewer handles are live.
TEST_F(LanguageServicesTest, TheClearOptionFreesTheOldValueFirst)
{
    MakeTables(kTables);
    Run(
        [&] {
            for (uint8_t clear : { uint8_t(0), uint8_t(1) }) {
                SCOPED_TRACE(clear);
                // Made anew in each round, because the round before has turned aList into a long.
                ASSERT_EQ(0, RunTyped({ "ARRAY LONG(aList;100)" }));
                // Counted with the array already in place, so its handle is included and the count
                // has to fall when the array goes.
                const uint32_t live = TbHandleCountLive();
                Record r;
                r.Value() = MakeLong(7);
                PluginParamBlock b;
                b.SetPString(kPbText, PString("aList").s, 31);
                b.Set<uint32_t>(kPbHandle, r.id);
                b.SetByte(kPbClearOption, clear);
                EXPECT_EQ(Dispatch(kApiSetProcessVariable, b), 0);
                LanguageValueRecord now;
                ASSERT_TRUE(GetVariable(kScopeProcess, PString("aList").s, now, 0));
                EXPECT_EQ(now.type, kLvLong);
                EXPECT_LT(TbHandleCountLive(), live) << "the array's handle is gone";
            }
        },
        kGatewayLayers);
}

// Stores a method from text, looks it up by name, and calls it by the number found. Each step
// depends on the one before, and a text that is refused must leave no method behind.
TEST_F(LanguageServicesTest, AMethodMadeFromTextIsFoundAndCalled)
{
    MakeTables(kTables);
    Run(
        [&] {
            // A block without a name is no error: the answer is number 0, the same as for a name
            // that is not found, so callers have to test the number and not only the error.
            PluginParamBlock empty;
            EXPECT_EQ(Dispatch(kApiFindMethod, empty), 0);
            EXPECT_EQ(empty.GetInt32(kPbArg1), 0);
            Handle text = TextHandle("$0:=$1+$2\r");
            PluginParamBlock make;
            make.SetPString(kPbText, PString("Adder").s, 31);
            make.SetHandle(kPbHandle, text);
            make.SetInt32(kPbArg2, 1);
            EXPECT_EQ(Dispatch(kApiSetMethodText, make), 0);
            TbHandleDispose(text);
            // The first line is valid and the second names a table the structure does not have, so
            // one bad line is enough to refuse the whole text.
            Handle bad = TextHandle("$0:=1\r[Nope]X:=1");
            PluginParamBlock refused;
            refused.SetPString(kPbText, PString("Broken").s, 31);
            refused.SetHandle(kPbHandle, bad);
            EXPECT_EQ(Dispatch(kApiSetMethodText, refused), kApiErrMethodUnreadable);
            TbHandleDispose(bad);
            PluginParamBlock find;
            find.SetPString(kPbText, PString("Broken").s, 31);
            EXPECT_EQ(Dispatch(kApiFindMethod, find), 0);
            EXPECT_EQ(find.GetInt32(kPbArg1), 0) << "nothing stored for a text that does not parse";
            find.SetPString(kPbText, PString("Adder").s, 31);
            EXPECT_EQ(Dispatch(kApiFindMethod, find), 0);
            const int32_t number = find.GetInt32(kPbArg1);
            ASSERT_GT(number, 0);
            // Record 0 takes the result and the parameters follow from record 1, so two parameters
            // need three records. With $1 at 2 and $2 at 40 the method leaves 42 in record 0.
            Handle slots = TbHandleNewZeroed(3 * kLanguageRecordSize);
            const LanguageValueRecord a = MakeLong(2), c = MakeLong(40);
            std::memcpy(*slots + kLanguageRecordSize, &a, sizeof a);
            std::memcpy(*slots + 2 * kLanguageRecordSize, &c, sizeof c);
            PluginParamBlock call;
            call.SetInt32(kPbArg1, number);
            call.SetInt32(kPbArg2, 2);
            call.SetHandle(kPbHandle, slots);
            EXPECT_EQ(Dispatch(kApiCallMethod, call), 0);
            const LanguageValueRecord* result = reinterpret_cast<const LanguageValueRecord*>(*slots);
            // Either number type is accepted for the sum, and the value is then read at the width
            // that belongs to its type.
            ASSERT_TRUE(result->type == kLvReal || result->type == kLvLong) << int(result->type);
            EXPECT_EQ(result->type == kLvReal ? result->Get<double>(2) : double(result->Get<int32_t>(2)), 42.0);
            // A handle too small for its parameters, a number past the methods.
            call.SetInt32(kPbArg2, 3);
            // Three parameters need four records with the one for the result, and slots holds
            // three.
            EXPECT_EQ(Dispatch(kApiCallMethod, call), kApiErrBadParameter);
            // With the parameter count back at 0 the size of the handle is no longer the reason,
            // so this refusal comes from the method number.
            call.SetInt32(kPbArg1, number + 5);
            call.SetInt32(kPbArg2, 0);
            EXPECT_EQ(Dispatch(kApiCallMethod, call), kApiErrBadParameter);
            TbHandleDispose(slots);
        },
        kGatewayLayers);
}

} // namespace
