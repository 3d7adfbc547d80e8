// The dialog selectors of the plug-in interface, called as a plug-in calls them:
// through the gateway's frame with a parameter block. Contexts cross the block as
// ids; a stale one does nothing and reports -109.
#include "forms/entry/DialogApi.h"

#include "app/ProcessWindows.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/saisierec.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginHostServices.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"
#include "host/DialogProvider.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every test talks to the services through GatewayDispatch with a parameter block. A test that
// needs a context stores its id in ctx_, the helpers stamp that id and a variable name into a
// fresh block, and the result is read from the same block after the call. TearDown disposes
// whatever ctx_ names.
class DialogApiTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterDialogApiServices(); }
    void TearDown() override
    {
        // The disposal is itself a gateway call, so it has to come before the services are
        // cleared. Tests that make no context leave ctx_ at 0 and skip it.
        if (ctx_) {
            PluginParamBlock b;
            b.Set<uint32_t>(kPbArg1, ctx_);
            GatewayDispatch(kApiDisposeDialog, b);
        }
        ClearApiServices();
    }

    // Returns the id that the service writes at kPbArg1. The caller keeps it in ctx_ if TearDown
    // is to dispose the context; a test that disposes its own keeps the id in a local instead.
    uint32_t NewContext(int16_t selector = kApiNewDialogContext)
    {
        PluginParamBlock b;
        EXPECT_EQ(GatewayDispatch(selector, b), 0);
        return b.Get<uint32_t>(kPbArg1);
    }
    // A block for the context and a name at 310 (zero-terminated).
    PluginParamBlock Block(const char* name = "")
    {
        PluginParamBlock b;
        b.Set<uint32_t>(kPbArg1, ctx_);
        // strncpy pads with zeros up to 80 bytes, so a name of at most 79 characters ends in a
        // zero. Longer names than the services accept still arrive whole, which lets a test see
        // the service cut them.
        std::strncpy(reinterpret_cast<char*>(b.bytes + kPbText2), name, 80);
        return b;
    }
    int32_t Call(int16_t selector, PluginParamBlock& b) { return GatewayDispatch(selector, b); }
    static void PutCText(PluginParamBlock& b, const std::string& text)
    {
        // The 248 bytes are cleared first, so a shorter text leaves no tail of an earlier one and
        // is zero-terminated. The copy has no bound of its own: the text must stay under 248
        // characters.
        std::memset(b.bytes + kPbText, 0, 248);
        std::memcpy(b.bytes + kPbText, text.data(), text.size());
    }
    // Texts come back with a length byte at the offset and the characters after it, unlike the
    // zero-terminated form that PutCText writes into the same field.
    static std::string PText(const PluginParamBlock& b, int32_t offset)
    {
        return std::string(reinterpret_cast<const char*>(b.bytes + offset + 1), b.bytes[offset]);
    }
    // Positions count from 1. An index of -1, or one past the end, appends; one within the array
    // replaces that element.
    void PutText(const char* array, int16_t index, const std::string& text)
    {
        PluginParamBlock b = Block(array);
        b.SetInt16(kPbArg2, index);
        PutCText(b, text);
        Call(kApiPutDialogArrayText, b);
    }
    // The element count comes back at kPbArg2. It is 0 for an empty array and -1 for a name that
    // is missing or is no array.
    int32_t Size(const char* name)
    {
        PluginParamBlock b = Block(name);
        Call(kApiGetDialogArraySize, b);
        return b.GetInt32(kPbArg2);
    }
    // The position goes in as 32 bits here, while PutText writes only 16 bits at the same kPbArg2.
    // A position outside the array gives an empty text.
    std::string ArrayText(const char* name, int32_t n)
    {
        PluginParamBlock b = Block(name);
        b.SetInt32(kPbArg2, n);
        Call(kApiGetDialogArrayText, b);
        return PText(b, kPbText);
    }

    // Zero stands for no context, so there is nothing to dispose.
    uint32_t ctx_ = 0;
};

TEST_F(DialogApiTest, VariablesGoInAndOutByNameThroughTheBlock)
{
    ctx_ = NewContext();
    ASSERT_NE(ctx_, 0u);
    ASSERT_NE(DialogOfContextId(ctx_), nullptr);

    PluginParamBlock b = Block("vCount");
    b.SetInt32(kPbLong, 42);
    EXPECT_EQ(Call(kApiSetDialogLong, b), 0);
    // The block is rebuilt before reading, so the 42 checked below has to come from the dialog's
    // variable and not from the block that carried it in. The other pairs below do the same.
    b = Block("vCount");
    Call(kApiGetDialogLong, b);
    EXPECT_EQ(b.GetInt32(kPbLong), 42);

    b = Block("vName");
    PutCText(b, "Smith");
    Call(kApiSetDialogText, b);
    b = Block("vName");
    Call(kApiGetDialogText, b);
    EXPECT_EQ(PText(b, kPbText), "Smith");

    b = Block("vWhen");
    // Day, month and year as three 16-bit values, 6 bytes in all, which is why both the copy and
    // the comparison use 6.
    const int16_t date[3] = {31, 12, 2026};
    std::memcpy(b.bytes + kPbDate, date, 6);
    Call(kApiSetDialogDate, b);
    b = Block("vWhen");
    Call(kApiGetDialogDate, b);
    EXPECT_EQ(std::memcmp(b.bytes + kPbDate, date, 6), 0);

    b = Block("vRate");
    b.SetReal(kPbReal, 2.5);
    Call(kApiSetDialogReal, b);
    b = Block("vRate");
    Call(kApiGetDialogReal, b);
    // 2.5 has an exact binary form, so comparing with == is sound here.
    EXPECT_EQ(b.GetReal(kPbReal), 2.5);

    // A name past 31 characters is cut before the lookup.
    b = Block("vAVeryLongVariableNameOfMoreThan31");
    b.SetInt32(kPbLong, 7);
    Call(kApiSetDialogLong, b);
    // The name set above has 34 characters and its first 31 end in "Tha", so this spelling has to
    // reach the same variable.
    b = Block("vAVeryLongVariableNameOfMoreTha");
    Call(kApiGetDialogLong, b);
    EXPECT_EQ(b.GetInt32(kPbLong), 7);

    b = Block("vCount");
    b.SetByte(kPbFlag1, 0);
    Call(kApiEnableDialogVariable, b);
    b = Block("vCount");
    Call(kApiIsDialogVariableEnabled, b);
    EXPECT_EQ(b.GetByte(kPbFlag1), 0);

    // A missing name reads as zero and empty.
    b = Block("vMissing");
    // The 99 is there to be overwritten: a call that left the block alone would fail the check for
    // 0.
    b.SetInt32(kPbLong, 99);
    Call(kApiGetDialogLong, b);
    EXPECT_EQ(b.GetInt32(kPbLong), 0);
}

TEST_F(DialogApiTest, ArraysArePutFilledFoundAndSizedByName)
{
    ctx_ = NewContext();
    PluginParamBlock b = Block("aNames");
    Call(kApiNewDialogTextArray, b);
    EXPECT_EQ(Size("aNames"), 0);
    PutText("aNames", -1, "alpha");
    PutText("aNames", -1, "beta");
    PutText("aNames", -1, "gamma");
    PutText("aNames", 0x7FFF, "delta"); // past the end: appended
    PutText("aNames", 2, "BETA");       // in range: replaced
    // Three appends and the one past the end make four; the replacement at 2 adds none.
    EXPECT_EQ(Size("aNames"), 4);
    EXPECT_EQ(ArrayText("aNames", 2), "BETA");
    EXPECT_EQ(ArrayText("aNames", 4), "delta");
    EXPECT_EQ(ArrayText("aNames", 9), "") << "outside the array";

    // The array is alpha, BETA, gamma, delta. A start of 0 works like 1, the start element itself
    // is searched, and case is ignored. "gamma" sits at 3, so a search from 4 misses it and does
    // not wrap round; a start of 9, beyond the end, also gives -1.
    struct {
        const char* text;
        int32_t start;
        int32_t found;
    } const finds[] = {{"gamma", 0, 3}, {"GAMMA", 1, 3}, {"gamma", 4, -1}, {"nothing", 1, -1}, {"alpha", 9, -1}};
    for (const auto& f : finds) {
        b = Block("aNames");
        // The text to find goes in with a length byte, whereas the text to put was
        // zero-terminated.
        b.bytes[kPbText] = uint8_t(std::strlen(f.text));
        std::memcpy(b.bytes + kPbText + 1, f.text, std::strlen(f.text));
        b.SetInt32(kPbArg2, f.start);
        Call(kApiFindInDialogArrayText, b);
        EXPECT_EQ(b.GetInt32(kPbArg2), f.found) << f.text << " from " << f.start;
    }

    b = Block("aNumbers");
    Call(kApiNewDialogLongArray, b);
    for (int32_t x : {10, 20, 30}) {
        b = Block("aNumbers");
        // As with texts, -1 appends; the number itself travels at kPbArg3 because kPbArg2 holds
        // the position.
        b.SetInt16(kPbArg2, -1);
        b.SetInt32(kPbArg3, x);
        Call(kApiPutDialogArrayLong, b);
    }
    // In 10, 20, 30 the value 10 is at 1, so starting at 2 misses it. 30 is found from 3, its own
    // position, but not from 4, past the end.
    struct {
        int32_t value;
        int32_t start;
        int32_t found;
    } const longs[] = {{20, 0, 2}, {10, 2, -1}, {30, 3, 3}, {30, 4, -1}};
    for (const auto& f : longs) {
        b = Block("aNumbers");
        b.SetInt32(kPbLong, f.value);
        b.SetInt32(kPbArg2, f.start);
        Call(kApiFindInDialogArrayLong, b);
        EXPECT_EQ(b.GetInt32(kPbArg2), f.found) << f.value << " from " << f.start;
    }
    b = Block("aNumbers");
    b.SetInt32(kPbArg2, 3);
    Call(kApiGetDialogArrayNumber, b);
    EXPECT_EQ(b.GetInt32(kPbArg3), 30);

    // Read as a long, an array gives its selected element.
    b = Block("aNumbers");
    b.SetInt32(kPbLong, 2);
    Call(kApiSetDialogLong, b);
    b = Block("aNumbers");
    Call(kApiGetDialogLong, b);
    // The answer is 2, the position selected, and not 20, the element at that position.
    EXPECT_EQ(b.GetInt32(kPbLong), 2);
    EXPECT_EQ(Size("aNumbers"), 3) << "selecting keeps the elements";

    b = Block("vPlain");
    b.SetInt32(kPbLong, 5);
    Call(kApiSetDialogLong, b);
    EXPECT_EQ(Size("vPlain"), -1) << "a long is no array";
    EXPECT_EQ(Size("vNone"), -1);

    // Filled from a text: two one-letter lines with two carriage returns between.
    const char text[] = "a\r\rb";
    // The handle holds exactly the four characters with no closing zero, so the length of the text
    // can only come from the handle's size.
    Handle h = TbHandleNew(4);
    std::memcpy(*h, text, 4);
    b = Block("aLines");
    b.SetHandle(kPbHandle, h);
    b.SetInt32(kPbArg2, 0);
    EXPECT_EQ(Call(kApiFillDialogArrayFromText, b), 0);
    // The caller's handle is disposed before the array is read, so the elements have to be copies
    // that do not point into it.
    TbHandleDispose(h);
    // The run of two carriage returns yields no empty element between "a" and "b": the size is 2,
    // not 3.
    EXPECT_EQ(Size("aLines"), 2);
    EXPECT_EQ(ArrayText("aLines", 2), "b");

    b = Block("aNames");
    // Two elements are deleted from position 1, so alpha and BETA go, and gamma moves from 3 to 1
    // with delta behind it.
    b.SetInt32(kPbArg2, 1);
    b.SetInt32(kPbArg3, 2);
    Call(kApiDeleteDialogArrayElements, b);
    EXPECT_EQ(Size("aNames"), 2);
    EXPECT_EQ(ArrayText("aNames", 1), "gamma");

    // Into a handle of the caller's: resized to the element, emptied outside the array.
    struct {
        const char* array;
        int32_t n;
        const char* text;
    } const handles[] = {{"aNames", 1, "gamma"}, {"aNames", 3, ""}, {"aNumbers", 1, ""}, {"vNone", 1, ""}};
    for (const auto& c : handles) {
        // Starting at 3 bytes shows both directions: the handle grows to 5 for "gamma" and shrinks
        // to 0 in the other cases. Those are a position past the two elements left, an array of
        // longs and a missing name, and each still returns 0, so the empty handle is the only sign
        // of failure.
        Handle out = TbHandleNew(3);
        b = Block(c.array);
        b.SetInt32(kPbArg2, c.n);
        b.SetHandle(kPbHandle, out);
        EXPECT_EQ(Call(kApiGetDialogArrayTextHandle, b), 0);
        EXPECT_EQ(std::string(*out, size_t(TbHandleGetSize(out))), c.text) << c.array << " " << c.n;
        TbHandleDispose(out);
    }
}

TEST_F(DialogApiTest, OwnerTimerPageAndScopeLiveInTheContext)
{
    ctx_ = NewContext();
    PluginParamBlock b = Block();
    b.SetInt32(kPbArg2, 0x1234);
    Call(kApiSetDialogOwner, b);
    b = Block();
    Call(kApiGetDialogOwner, b);
    EXPECT_EQ(b.GetInt32(kPbArg2), 0x1234);

    // Before opening the page is only recorded.
    b = Block();
    b.SetInt32(kPbArg2, 3);
    Call(kApiGotoDialogPage, b);
    b = Block();
    Call(kApiGetDialogPage, b);
    EXPECT_EQ(b.GetInt32(kPbArg2), 3);

    DialogHandle dialog = DialogOfContextId(ctx_);
    b = Block();
    b.SetInt32(kPbArg2, 30);
    b.SetInt32(kPbArg3, 1000);
    Call(kApiSetDialogTimer, b);
    // The period goes in at kPbArg2 and the start tick at kPbArg3; the context's fields are read
    // directly to see where they land.
    EXPECT_EQ(dialog->context->timerPeriod_, 30);
    EXPECT_EQ(dialog->context->lastTimerTick_, 1000u);
    b = Block();
    b.SetInt32(kPbArg2, 0);
    // The 5 differs from the 1000 already stored, so the check below can tell a start that was
    // kept from one that was overwritten.
    b.SetInt32(kPbArg3, 5);
    Call(kApiSetDialogTimer, b);
    EXPECT_EQ(dialog->context->timerPeriod_, 0) << "period 0 stops the timer";
    EXPECT_EQ(dialog->context->lastTimerTick_, 1000u) << "and leaves the start";

    b = Block();
    Call(kApiEnterDialogScope, b);
    // Entering hands out an id for the scope record at kPbArg2, and leaving must be given that
    // same id along with the context.
    const uint32_t scope = b.Get<uint32_t>(kPbArg2);
    ASSERT_NE(scope, 0u);
    b = Block();
    b.Set<uint32_t>(kPbArg2, scope);
    EXPECT_EQ(Call(kApiLeaveDialogScope, b), 0);
    b = Block();
    b.Set<uint32_t>(kPbArg2, scope);
    EXPECT_EQ(Call(kApiLeaveDialogScope, b), kApiErrBadHandle) << "a scope record is left once";
}

// 553 sorts as 518 does, the arrays named being the dialog's own: the key array
// orders, the other moves along; outside the dialog the names are unknown (52).
TEST_F(DialogApiTest, TheDialogsArraysAreSortedInStepInsideItsScope)
{
    // SetUp has already registered the dialog services; the host services are added to them for
    // this test.
    RegisterPluginHostServices();
    ctx_ = NewContext();
    // Each key has its partner at the same position: c with z, a with x, b with y. If the pairs
    // stay together, keys that read abc go with moved texts that read xyz.
    const std::pair<const char*, std::vector<std::string>> arrays[] = { { "aKeys", { "c", "a", "b" } },
                                                                        { "aMoved", { "z", "x", "y" } } };
    for (const auto& [array, texts] : arrays) {
        PluginParamBlock b = Block(array);
        Call(kApiNewDialogTextArray, b);
        for (const std::string& t : texts)
            PutText(array, -1, t);
    }
    const auto request = [&](int16_t selector, uint8_t keyOrder) {
        PluginParamBlock b = Block();
        b.SetInt16(kPbCriteriaCount, 2);
        const std::pair<const char*, uint8_t> entries[] = { { "aKeys", keyOrder }, { "aMoved", 0 } };
        for (size_t i = 0; i < 2; ++i) {
            // Entries are 50 bytes apart, here at 404 and 454. Within one, the kind takes 2 bytes
            // at 0, the order is at 4, the name's length at 6 and its characters from 7. An order
            // of 0 marks an array that only moves along.
            uint8_t* e = b.bytes + 404 + 50 * i;
            const int16_t kind = 1; // the process's (here the dialog's) variables
            std::memcpy(e, &kind, 2);
            e[4] = entries[i].second;
            e[6] = uint8_t(std::strlen(entries[i].first));
            std::memcpy(e + 7, entries[i].first, e[6]);
        }
        return Call(selector, b);
    };
    const auto texts = [&](const char* array) {
        std::string out;
        for (int32_t n = 1; n <= Size(array); ++n)
            out += ArrayText(array, n);
        return out;
    };
    struct Case {
        int16_t selector;
        uint8_t order;
        int32_t error;
        const char* keys;
        const char* moved;
    };
    // The cases run in turn on the same arrays, so their order matters. Order 1 sorts upwards and
    // 5 downwards; the third fails with 52 and has to leave the cba and zyx of the second case
    // untouched.
    const Case cases[] = {
        { kApiSortDialogArrays, 1, 0, "abc", "xyz" },
        { kApiSortDialogArrays, 5, 0, "cba", "zyx" },
        { kApiSortArrays, 1, 52, "cba", "zyx" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(c.error, request(c.selector, c.order));
        EXPECT_EQ(c.keys, texts("aKeys"));
        EXPECT_EQ(c.moved, texts("aMoved"));
    }
    PluginParamBlock stale;
    stale.Set<uint32_t>(kPbArg1, 0x12345);
    EXPECT_EQ(kApiErrBadHandle, Call(kApiSortDialogArrays, stale));
}

// AreaRoutine is registered as a plain function address and cannot capture anything, so it leaves
// its arguments in these globals for the test to inspect.
uint32_t gAreaContext = 0;
int32_t gAreaMessage = 0;
intptr_t gAreaData = 0;
int32_t AreaRoutine(uint32_t context, int32_t message, intptr_t data)
{
    gAreaContext = context;
    gAreaMessage = message;
    gAreaData = data;
    return 5;
}

TEST_F(DialogApiTest, AnAreaRoutineIsARegisteredRoutineCalledWithTheContext)
{
    ctx_ = NewContext();
    DialogHandle dialog = DialogOfContextId(ctx_);
    // A plug-in's routine crosses the block as a 32-bit id, not as an address, so the function is
    // registered first and the id is what goes to kPbLong.
    const uint32_t routine = GatewayIds().Register(GatewayIdKind(kSqAddressRoutine), reinterpret_cast<void*>(AreaRoutine));
    PluginParamBlock b = Block("aChart");
    b.Set<uint32_t>(kPbLong, routine);
    b.SetInt32(kPbArg2, kAreaProcDataMarker);
    b.Set<uint32_t>(kPbHandle, 77);
    EXPECT_EQ(Call(kApiSetDialogAreaProc, b), 0);
    EXPECT_EQ(GetDialogLong(dialog, "aChart#"), 1) << "the marker that the area has its routine";
    DialogAreaRoutine set = DialogAreaProc(dialog, "aChart");
    ASSERT_TRUE(bool(set));
    // The host side calls with the dialog handle, but AreaRoutine receives the context's id in its
    // place. Message 6 and data 9 pass through unchanged, and the 5 it returns comes back to the
    // caller.
    EXPECT_EQ(set(dialog, 6, 9), 5);
    EXPECT_EQ(gAreaContext, ctx_);
    EXPECT_EQ(gAreaMessage, 6);
    EXPECT_EQ(gAreaData, 9);

    // A forged routine id sets nothing; no routine removes it.
    b = Block("aOther");
    b.Set<uint32_t>(kPbLong, 0x5555);
    EXPECT_EQ(Call(kApiSetDialogAreaProc, b), kApiErrBadHandle);
    EXPECT_FALSE(bool(DialogAreaProc(dialog, "aOther")));
    b = Block("aChart");
    EXPECT_EQ(Call(kApiSetDialogAreaProc, b), 0);
    EXPECT_FALSE(bool(DialogAreaProc(dialog, "aChart")));
    EXPECT_EQ(GetDialogLong(dialog, "aChart#"), 0);
    GatewayIds().Retire(routine);
}

// Builds a handle with a length byte followed by the characters. The length has to fit one byte,
// so texts must not exceed 255 characters. The caller disposes the handle.
Handle PascalHandle(const std::string& text)
{
    Handle h = TbHandleNew(int32_t(text.size()) + 1);
    (*h)[0] = char(text.size());
    std::memcpy(*h + 1, text.data(), text.size());
    return h;
}

TEST_F(DialogApiTest, AlertsConfirmsAndRequestsTakeTheirTextsFromHandles)
{
    DialogScript().Reset();
    // The scripted answers are queued before the calls and used up in order: the first serves the
    // confirm, the second the request.
    DialogScript().Push(DialogScriptStep::Form("daccord", {}, "OK"));
    DialogScript().Push(DialogScriptStep::Form("Ask2", {{"Ent0", "typed answer"}}, "OK"));
    Handle message = PascalHandle("Go on?");
    Handle answer = PascalHandle("default");
    PluginParamBlock b;
    b.Set<uint32_t>(kPbArg1, TbHandleTo32(message));
    EXPECT_EQ(Call(kApiConfirm, b), 0);
    EXPECT_EQ(b.GetInt32(kPbArg2), 1);
    EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"), "Go on?");
    b = PluginParamBlock {};
    b.Set<uint32_t>(kPbArg1, TbHandleTo32(message));
    b.Set<uint32_t>(kPbArg2, TbHandleTo32(answer));
    EXPECT_EQ(Call(kApiRequest, b), 0);
    EXPECT_EQ(b.GetByte(kPbFlag1), 1);
    // These are the variables as the form was shown, so Ent0 is still the default here although
    // the script typed something else; the typed text arrives in the answer handle.
    EXPECT_EQ(DialogScript().LastFormVariables().at("Ent0"), "default") << "the default answer is shown";
    // The caller's own handle is resized in place, from 8 bytes for "default" to 13: one length
    // byte and the 12 characters of "typed answer".
    ASSERT_EQ(TbHandleGetSize(answer), 13);
    EXPECT_EQ(std::string(*answer + 1, 12), "typed answer");
    // A length byte past the handle's end reads only what the handle holds.
    (*message)[0] = char(200);
    DialogScript().Push(DialogScriptStep::Form("", {}, "OK"));
    b = PluginParamBlock {};
    b.Set<uint32_t>(kPbArg1, TbHandleTo32(message));
    EXPECT_EQ(Call(kApiAlert, b), 0);
    EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"), "Go on?");
    // A forged handle shows nothing.
    const size_t run = size_t(DialogScript().DialogsRun());
    b = PluginParamBlock {};
    b.Set<uint32_t>(kPbArg1, 0x4444);
    EXPECT_EQ(Call(kApiAlert, b), kApiErrBadHandle);
    EXPECT_EQ(size_t(DialogScript().DialogsRun()), run);
    TbHandleDispose(message);
    TbHandleDispose(answer);
    DialogScript().Reset();
}

TEST_F(DialogApiTest, APlugInsWindowIsMadeFlaggedAndDisposedByItsId)
{
    Handle bounds = TbHandleNew(int32_t(sizeof(TbRect)));
    const TbRect r {40, 50, 140, 250};
    std::memcpy(*bounds, &r, sizeof r);
    PluginParamBlock b;
    b.Set<uint32_t>(kPbArg1, TbHandleTo32(bounds));
    b.bytes[kPbText] = 4;
    std::memcpy(b.bytes + kPbText + 1, "Mine", 4);
    Call(kApiNewWindow, b);
    // The bounds are needed only during the call; the window is checked after their handle is
    // gone.
    TbHandleDispose(bounds);
    const uint32_t id = b.Get<uint32_t>(kPbHandle);
    TbWindow* w = TbWindowFromId(id);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->visible);
    EXPECT_EQ(w->title[0], 4);

    // Without an entry in the process's windows the flags are refused.
    b = PluginParamBlock {};
    b.Set<uint32_t>(kPbHandle, id);
    EXPECT_EQ(Call(kApiWindowEntryFlagA, b), -1);
    RegisterProcessWindow(1, w, 1, 0);
    b = PluginParamBlock {};
    b.Set<uint32_t>(kPbHandle, id);
    b.SetByte(kPbFlag1, 1);
    // The flag set here is the one that kApiWindowEntryFlagA reads back, and it is also what makes
    // kApiFrontModalWindow report this window.
    Call(kApiSetWindowModal, b);
    b = PluginParamBlock {};
    b.Set<uint32_t>(kPbHandle, id);
    EXPECT_EQ(Call(kApiWindowEntryFlagA, b), 0);
    EXPECT_EQ(b.GetByte(kPbFlag1), 1);
    b = PluginParamBlock {};
    Call(kApiFrontModalWindow, b);
    EXPECT_EQ(b.Get<uint32_t>(kPbHandle), id);
    // Clearing the flag lets the front window be the active one again.
    const uint8_t backTitle[] = "\4Back";
    TbWindow* back = TbWindowNew(TbRect {60, 60, 90, 90}, backTitle, true, false, false, 0, false);
    RegisterProcessWindow(1, back, 1, 0);
    ASSERT_TRUE(ActivateProcessWindow(back, true, true));
    ASSERT_EQ(ActiveProcessWindow(), back);
    b = PluginParamBlock {};
    b.Set<uint32_t>(kPbHandle, id);
    b.SetByte(kPbFlag1, 0);
    Call(kApiSetWindowModal, b);
    // Clearing the flag is the only step since back was seen to be active, so the change of active
    // window and of highlight comes from that call.
    EXPECT_EQ(ActiveProcessWindow(), w);
    EXPECT_TRUE(w->hilited);
    EXPECT_FALSE(back->hilited);
    // The window leaves the process's list before it is disposed, so that the list holds no
    // pointer to a window that is gone. The plug-in's window is only unregistered here, because
    // its disposal by id is tested below.
    UnregisterWindow(back);
    TbWindowDispose(back);
    UnregisterWindow(w);

    // 380 disposes the windows 379 made, and no other.
    const uint8_t title[] = "\5Other";
    // This window comes straight from TbWindowNew, not from kApiNewWindow, so the selector has to
    // refuse its id and leave it alive; the test then disposes it directly.
    TbWindow* other = TbWindowNew(TbRect {10, 10, 20, 20}, title, false, false, false, 0, false);
    b = PluginParamBlock {};
    b.Set<uint32_t>(kPbHandle, other->id);
    EXPECT_EQ(Call(kApiDisposeWindow, b), kApiErrBadHandle);
    EXPECT_EQ(TbWindowFromId(other->id), other);
    TbWindowDispose(other);
    b = PluginParamBlock {};
    b.Set<uint32_t>(kPbHandle, id);
    EXPECT_EQ(Call(kApiDisposeWindow, b), 0);
    EXPECT_EQ(TbWindowFromId(id), nullptr);
    b = PluginParamBlock {};
    b.Set<uint32_t>(kPbHandle, id);
    EXPECT_EQ(Call(kApiDisposeWindow, b), kApiErrBadHandle) << "once";
}

TEST_F(DialogApiTest, TheNextEventOfTheProcessGoesIntoAHandleLongEnoughForIt)
{
    TbEventPost(kEventKeyDown, 'q');
    Handle record = TbHandleNewZeroed(16);
    PluginParamBlock b;
    // A mask of 0xFFFF has all 16 bits set, so no kind of event is filtered out.
    b.SetInt32(kPbArg1, 0xFFFF);
    b.Set<uint32_t>(kPbHandle, TbHandleTo32(record));
    EXPECT_EQ(Call(kApiNextProcessEvent, b), 0);
    EXPECT_EQ(b.GetInt32(kPbArg4), 1);
    TbEventRecord got;
    std::memcpy(&got, *record, sizeof got);
    EXPECT_EQ(got.what, kEventKeyDown);
    // The character is in the low byte of the message, hence the mask before comparing.
    EXPECT_EQ(got.message & 0xFF, uint32_t('q'));
    Handle shorter = TbHandleNewZeroed(8);
    // The rest of the block is kept from the call that succeeded, so the 8-byte handle alone
    // causes the refusals.
    b.Set<uint32_t>(kPbHandle, TbHandleTo32(shorter));
    EXPECT_EQ(Call(kApiNextProcessEvent, b), kApiErrBadHandle) << "no record of 16 bytes";
    EXPECT_EQ(Call(kApiTakeQueuedEvent, b), kApiErrBadHandle);

    // A queued event is taken; none queued answers 0 without waiting.
    TbEventPost(kEventKeyDown, 'z');
    PluginParamBlock q;
    // The mask has one bit for each kind of event, so this one lets only key-down events through.
    q.SetInt32(kPbArg1, 1 << kEventKeyDown);
    q.Set<uint32_t>(kPbHandle, TbHandleTo32(record));
    EXPECT_EQ(Call(kApiTakeQueuedEvent, q), 0);
    EXPECT_EQ(q.GetByte(kPbFlag1), 1);
    std::memcpy(&got, *record, sizeof got);
    EXPECT_EQ(got.message & 0xFF, uint32_t('z'));
    // A zero handle is not an error here as the short one was: with nothing queued the call
    // returns 0 and the flag says that no event was taken.
    q.Set<uint32_t>(kPbHandle, 0);
    EXPECT_EQ(Call(kApiTakeQueuedEvent, q), 0);
    EXPECT_EQ(q.GetByte(kPbFlag1), 0);
    TbHandleDispose(record);
    TbHandleDispose(shorter);
}

TEST_F(DialogApiTest, TheSharedContextLeavesTheProcessVariablesInPlace)
{
    // The id stays out of ctx_ because this test disposes the context itself; TearDown would
    // otherwise dispose it a second time.
    const uint32_t shared = NewContext(kApiNewSharedDialogContext);
    ASSERT_NE(shared, 0u);
    PluginParamBlock b;
    b.Set<uint32_t>(kPbArg1, shared);
    std::strcpy(reinterpret_cast<char*>(b.bytes + kPbText2), "vShared");
    b.SetInt32(kPbLong, 11);
    Call(kApiSetDialogLong, b);
    Call(kApiDisposeDialog2, b);
    EXPECT_EQ(DialogOfContextId(shared), nullptr);

    // A new shared context is made after the first is gone, so the 11 it finds can only have been
    // kept in the process's variables.
    ctx_ = NewContext(kApiNewSharedDialogContext);
    b = Block("vShared");
    Call(kApiGetDialogLong, b);
    EXPECT_EQ(b.GetInt32(kPbLong), 11) << "the process's set outlives a shared dialog";
}

// Every selector family given a context that was disposed, or one never made.
TEST_F(DialogApiTest, AStaleContextDoesNothingAndReportsBadHandle)
{
    // Kept in a local and not in ctx_, since it is disposed at once and TearDown must not try
    // again.
    const uint32_t stale = NewContext();
    PluginParamBlock d;
    d.Set<uint32_t>(kPbArg1, stale);
    ASSERT_EQ(GatewayDispatch(kApiDisposeDialog, d), 0);

    const int16_t selectors[] = {kApiOpenDialog,        kApiRunDialogLoop,       kApiDisposeDialog,
                                 kApiDialogHandleEvent, kApiCloseModelessDialog, kApiBeginDialogUpdate,
                                 kApiEnterDialogScope,  kApiGotoDialogPage,      kApiGetDialogPage,
                                 kApiSetDialogTimer,    kApiSetDialogOwner,      kApiEndDialog,
                                 kApiSetDialogLong,     kApiGetDialogText,       kApiNewDialogTextArray,
                                 kApiPutDialogArrayText, kApiGetDialogArraySize, kApiFindInDialogArrayLong,
                                 kApiEnableDialogObject, kApiSetDialogObjectTitle, kApiSetDialogObjectPair,
                                 kApiSetDialogEntryFilter, kApiSetDialogUpperBound, kApiFillDialogTableFieldList,
                                 kApiGetDialogListCount,  kApiSelectDialogListField, kApiSetDialogListSelection,
                                 kApiRunDialogObjectMethod, kApiSetTextSelection,  kApiWindowOfDialog,
                                 kApiGetFocusObjectName,  kApiSetDialogAreaProc,   kApiSetDialogPicture,
                                 kApiSetFormResizableH,   kApiSetFormResizableV};
    // The three ids are one that was valid and is disposed, one never given out, and zero.
    for (uint32_t id : {stale, 0x12345u, 0u}) {
        for (int16_t s : selectors) {
            PluginParamBlock b;
            // The context's id does not sit at the same place for every selector: kApiEndDialog
            // reads it at kPbHandle, kApiOpenDialog at kPbArg4 and the others listed at kPbArg1.
            const int32_t at = s == kApiEndDialog ? kPbHandle : s == kApiOpenDialog ? kPbArg4 : kPbArg1;
            b.Set<uint32_t>(at, id);
            std::strcpy(reinterpret_cast<char*>(b.bytes + kPbText2), "vAny");
            std::strcpy(reinterpret_cast<char*>(b.bytes + kPbText), "NoSuchForm");
            if (s != kApiOpenDialog)
                b.SetInt32(kPbArg2, 77);
            const int32_t error = GatewayDispatch(s, b);
            // For opening, an id of zero means that no context is given, so it is not refused. The
            // call goes on to look for the form, finds no "NoSuchForm" and answers with a null
            // context.
            if (s == kApiOpenDialog && id == 0) {
                EXPECT_EQ(error, 0) << "no context given: a missing form gives null and no error";
                EXPECT_EQ(b.Get<uint32_t>(kPbArg1), 0u);
                continue;
            }
            EXPECT_EQ(error, kApiErrBadHandle) << "selector " << s << " id " << id;
            // These four selectors return their result at kPbArg2, so the 77 put there still
            // standing shows that the refusal came before anything was written.
            if (s == kApiGetDialogPage || s == kApiGetDialogArraySize || s == kApiFindInDialogArrayLong ||
                s == kApiGetDialogListCount) {
                EXPECT_EQ(b.GetInt32(kPbArg2), 77) << "selector " << s << " wrote nothing";
            }
        }
    }
}

TEST_F(DialogApiTest, AnEventOfNoDialogIsNotConsumedAndAnUnknownRecordIsRefused)
{
    TbEventRecord event {};
    // The event record crosses as an id too. It is a local of this test, so the id has to be
    // retired before the function ends.
    const uint32_t id = GatewayIds().Register(GatewayIdKind(kSqAddressData), &event);
    PluginParamBlock b;
    b.Set<uint32_t>(kPbHandle, id);
    // The 9 tells the two outcomes apart: a handled call writes 0 over it, and the refused one
    // further down leaves it.
    b.SetInt32(kPbArg2, 9);
    EXPECT_EQ(GatewayDispatch(kApiHandleEventOutsideDialog, b), 0);
    EXPECT_EQ(b.GetInt32(kPbArg2), 0) << "an idle event with no dialog open";
    GatewayIds().Retire(id);
    b.SetInt32(kPbArg2, 9);
    EXPECT_EQ(GatewayDispatch(kApiHandleEventOutsideDialog, b), kApiErrBadHandle);
    EXPECT_EQ(b.GetInt32(kPbArg2), 9);
}

TEST_F(DialogApiTest, TheNextWindowKindFollowsTheCodeAndOtherCodesLeaveIt)
{
    // Codes 3, 4 and 5 share kind 4, and the kinds do not otherwise follow the codes in order: 7
    // gives 3 and 10 gives 6. Only code 2 raises the first flag alone, and only code 8 raises
    // both, so the following rows also show that the flags are cleared again.
    struct {
        int32_t code;
        int32_t kind;
        bool first;
        bool second;
    } const cases[] = {{0, 0, false, false}, {1, 1, false, false}, {2, 2, true, false}, {3, 4, false, false},
                       {4, 4, false, false}, {5, 4, false, false}, {6, 5, false, false}, {7, 3, false, false},
                       {8, 7, true, true},   {9, 8, false, false}, {10, 6, false, false}, {11, 9, false, false}};
    // The kind is state that outlasts the test, so it is saved here and put back at the end.
    const int32_t saved = GetNextWindowKind();
    for (const auto& c : cases) {
        PluginParamBlock b;
        b.SetInt32(kPbArg1, c.code);
        EXPECT_EQ(GatewayDispatch(kApiSetNextWindowKind, b), 0);
        EXPECT_EQ(GetNextWindowKind(), c.kind) << "code " << c.code;
        EXPECT_EQ(NextWindowFlag(0), c.first) << "code " << c.code;
        EXPECT_EQ(NextWindowFlag(1), c.second) << "code " << c.code;
    }
    for (int32_t code : {-1, 12, 700}) {
        PluginParamBlock b;
        b.SetInt32(kPbArg1, code);
        GatewayDispatch(kApiSetNextWindowKind, b);
        // The last valid code above was 11, which set kind 9; codes below 0 or above 11 have to
        // leave that value standing.
        EXPECT_EQ(GetNextWindowKind(), 9) << "code " << code << " leaves the kind";
    }
    SetNextWindowKind(saved);
}

} // namespace
