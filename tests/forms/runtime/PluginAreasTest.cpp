// The host's side of plug-in areas over an in-process plug-in of the registry: the
// 54-byte area description field by field, the delivery filter of the transitions,
// the initialisation's events and answers, the rectangles an area is given, an area
// without routine, the errors of calls into plug-ins that are not there, and the
// texts of a routine that asks for the native character set.
#include "tests/forms/fixtures/FakeAreaPlugin.h"
#include "tests/forms/runtime/ControlFixture.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/PluginAreas.h"
#include "forms/runtime/VFormObject_Plugin.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/RuntimeErrors.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace formtest;
using namespace areatest;

const TbRect kAreaRect { 20, 30, 80, 130 };

// Adds running plug-in areas to the control fixture. TearDown goes in the reverse order of SetUp:
// the form first, while the plug-in areas are still started, since destroying an area also
// withdraws the ids handed out for it.
class PluginAreas : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        StartPluginAreas();
    }
    void TearDown() override
    {
        context_.reset();
        StopPluginAreas();
        ControlFixture::TearDown();
    }
    // A form of one area of subtype 11 whose title names the routine.
    Handle LoadArea(const std::string& routine, int16_t subtype = kCtlExternalArea)
    {
        Load({ Active(subtype, "area", "vArea", kAreaRect) }, [routine](Handle form) {
            Handle h = PageFirst(form, 1);
            // The routine name is stored as a Pascal string in the record: "Fake area" gives the
            // length byte 9 and nine characters, so 10 bytes are copied. An empty name copies just
            // the length byte 0.
            uint8_t title[256] = { uint8_t(routine.size()) };
            std::memcpy(title + 1, routine.data(), routine.size());
            std::memcpy(*h + kActiveControl.text, title, size_t(title[0]) + 1);
        });
        return PageFirst(context_->Form(), 1);
    }
    static void Send(Handle area, int16_t what, int16_t mode = kAreaCallAsSet)
    {
        // The event travels in the shared CurrentAreaEvent record and not as an argument. Every
        // field but what is set to 0, so nothing of an earlier event is left, and what the call
        // writes back, such as kSqAreaNoRoutine in message, can be read there afterwards.
        CurrentAreaEvent() = SqAreaEvent { what, 0, 0, 0, 0, 0 };
        CallPluginAreaEvent(area, mode);
    }
    // gtest makes a new fixture object for each test, so the recorded calls start empty. The
    // plug-in is known to the registry only while a ScopedFakePlugin for it lives.
    FakePlugin plugin;
};

TEST_F(PluginAreas, TheDescriptionHoldsEachFieldAtItsOffset)
{
    ScopedFakePlugin registered(plugin);
    Handle area = LoadArea("Fake area");
    // The numbers differ from field to field and the long has four different bytes, so a wrong
    // offset or a wrong byte order shows in the comparison below.
    SetWord(area, kAreaRoutineNumberOffset, 3);
    SetByte(area, kAreaSelectedOffset, 1);
    SetByte(area, kAreaOptionByte1Offset, 7);
    SetByte(area, kAreaOptionByte2Offset, 9);
    SetLong(area, kAreaOptionLong1Offset, 0x01020304u);
    SetLong(area, kAreaOptionLong2Offset, uint32_t(-2));
    Handle data = TbHandleNewZeroed(12);
    SetLong(area, kAreaPrivateDataOffset, TbHandleTo32(data));

    TbWindow* window = TbWindowNew(TbRect { 50, 50, 250, 350 }, reinterpret_cast<ConstStringPtr>("\001W"), true, false,
                                   false, 0);
    uint8_t bytes[kSqAreaDescriptionSize];
    {
        // The port, window and device fields are taken from the port that is current during the
        // call, so the window's port is set just around it.
        PortSetter port(&window->port);
        // The caller's values are wider than their fields on purpose: 0x1A5 must arrive as the
        // message byte 0xA5 and 0x0102 as the modifiers byte 0x02. The 3 comes back as when and
        // the 4 as where.h.
        BuildAreaDescription(area, AreaInitCaller { 0x1A5, 0x0102, 3, 4 }, bytes);
    }
    const std::vector<uint8_t> d(bytes, bytes + sizeof bytes);
    // The fixed part, byte for byte.
    const std::vector<uint8_t> head { 0x06, 0x06, 0x03, 0x00, 0x01, 0x00, 0x07, 0x09, 0x04, 0x03, 0x02, 0x01,
                                      0xFE, 0xFF, 0xFF, 0xFF };
    // The description is little-endian: routine number 3 is 03 00, the selected flag 01 00, then
    // the option bytes 7 and 9, 0x01020304 as 04 03 02 01 and -2 as FE FF FF FF.
    EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.begin() + 16), head);
    EXPECT_EQ(AreaIdLookup(Le32(d, kSqAdPrivateData), AreaIdTarget::PrivateData), data) << "an id, never an address";
    EXPECT_EQ(Le32(d, kSqAdPrivateSize), 12u);
    EXPECT_EQ(d[kSqAdInitModifiers], 0x02) << "the low bytes of the caller's values";
    EXPECT_EQ(d[kSqAdInitMessage], 0xA5);
    EXPECT_EQ(Le16(d, kSqAdInitWhereH), 4);
    EXPECT_EQ(Le16(d, kSqAdInitWhen), 3);
    EXPECT_NE(Le32(d, kSqAdLook), 0u) << "the area's look";
    EXPECT_GE(int16_t(Le16(d, kSqAdLookNumber)), 1);
    EXPECT_EQ(d[kSqAdTakesDrops], 0) << "no drag settings";
    EXPECT_EQ(AreaIdLookup(Le32(d, kSqAdWindowPort), AreaIdTarget::Port), &window->port);
    EXPECT_EQ(AreaIdLookup(Le32(d, kSqAdPort), AreaIdTarget::Port), &window->port);
    EXPECT_EQ(AreaIdLookup(Le32(d, kSqAdWindow), AreaIdTarget::Window), window);
    EXPECT_EQ(AreaIdLookup(Le32(d, kSqAdDevice), AreaIdTarget::Device), window->port.surface);
    EXPECT_EQ(AreaIdLookup(Le32(d, kSqAdWindow), AreaIdTarget::Port), nullptr) << "an id names one kind of thing";
    EXPECT_EQ(AreaIdLookup(0x12345, AreaIdTarget::Window), nullptr) << "an unknown id names nothing";

    // Drawing into a port of no window: the window fields are 0.
    TbPort offscreen {};
    TbPortOpen(&offscreen);
    {
        PortSetter port(&offscreen);
        BuildAreaDescription(area, AreaInitCaller {}, bytes);
    }
    const std::vector<uint8_t> away(bytes, bytes + sizeof bytes);
    EXPECT_EQ(Le32(away, kSqAdWindowPort), 0u);
    EXPECT_EQ(Le32(away, kSqAdWindow), 0u);
    EXPECT_EQ(AreaIdLookup(Le32(away, kSqAdPort), AreaIdTarget::Port), &offscreen);
    TbPortClose(&offscreen);

    // The area's ids go with it.
    const uint32_t windowId = Le32(d, kSqAdWindow);
    // The window is still open when its id is looked up again, so the null answer can only come
    // from the area's end and not from the window's.
    context_.reset();
    EXPECT_EQ(AreaIdLookup(windowId, AreaIdTarget::Window), nullptr);
    TbWindowDispose(window);
}

TEST_F(PluginAreas, EachTransitionIsDeliveredOnceAndAnInitialisationStartsThemAgain)
{
    ScopedFakePlugin registered(plugin);
    Handle area = LoadArea("Fake area");
    // Select passes only while the area is not selected and deselect only while it is, and
    // activate and deactivate follow the same rule with a flag of their own. An initialisation
    // clears both flags, so the select and activate after the second one are delivered although no
    // deselect came between.
    struct Step {
        int16_t what;
        int16_t mode;
        bool delivered;
    } const steps[] = {
        { 0, kAreaCallInit, true },                          // 16: both flags cleared
        { kSqAreaSelect, kAreaCallAsSet, true },    { kSqAreaSelect, kAreaCallAsSet, false },
        { kSqAreaActivate, kAreaCallAsSet, true },  { kSqAreaActivate, kAreaCallAsSet, false },
        { kSqAreaDeselect, kAreaCallAsSet, true },  { kSqAreaDeselect, kAreaCallAsSet, false },
        { kSqAreaDeactivate, kAreaCallAsSet, true }, { kSqAreaDeactivate, kAreaCallAsSet, false },
        { kSqAreaSelect, kAreaCallAsSet, true },    { kSqAreaActivate, kAreaCallAsSet, true },
        { 0, kAreaCallInit, true },
        { kSqAreaSelect, kAreaCallAsSet, true },    { kSqAreaActivate, kAreaCallAsSet, true },
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        const size_t before = plugin.calls.size();
        // The kept result is read before the event, because a delivered call may change it and a
        // filtered one must not.
        const int32_t kept = int32_t(Long(area, kAreaResultOffset));
        Send(area, s.what, s.mode);
        EXPECT_EQ(plugin.calls.size() - before, s.delivered ? 1u : 0u) << "step " << i << " what " << s.what;
        if (!s.delivered) {
            EXPECT_EQ(int32_t(Long(area, kAreaResultOffset)), kept) << "a filtered event leaves the kept result";
        }
    }
    // Each delivered call is given the kept result, an initialisation 0.
    ASSERT_GE(plugin.calls.size(), 3u);
    EXPECT_EQ(int32_t(plugin.calls[0].event.what), kSqAreaInit);
    EXPECT_EQ(plugin.calls[0].result, 0);
    // calls[1] is the first select. The 1 it is given is the result the initialisation before it
    // left in the area.
    EXPECT_EQ(plugin.calls[1].result, 1);
    // The area's variable follows the result.
    EXPECT_EQ(VarLong("vArea"), int32_t(Long(area, kAreaResultOffset)));
}

TEST_F(PluginAreas, TheInitialisationSendsTheDescriptionFirstAndAnswersDecideWhatFollows)
{
    struct Case {
        const char* what;
        bool describes; // the plug-in's API version takes descriptions
        int16_t answer; // to 602
        std::vector<int16_t> events;
    } const cases[] = {
        { "no answer", true, 0, { kSqAreaDescribe, kSqAreaInit } },
        { "0x900 asks for the description again", true, int16_t(kSqAreaAnswerAgain),
          { kSqAreaDescribe, kSqAreaDescribeAgain, kSqAreaInit } },
        { "0x600 leaves the initialisation out", true, int16_t(kSqAreaAnswerNoInit), { kSqAreaDescribe } },
        { "an older plug-in gets no description", false, 0, { kSqAreaInit } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlugin p;
        const int16_t answer = c.answer;
        // The plug-in answers through the modifiers of the describing event. The repeated
        // description has another event number, so this answer is not given a second time.
        p.answer = [answer](SqAreaEvent& event, int32_t&) {
            if (event.what == kSqAreaDescribe)
                event.modifiers = answer;
        };
        ScopedFakePlugin registered(p, c.describes);
        Handle area = LoadArea("Fake area");
        // Both flags are set beforehand, since a clear flag after the initialisation would
        // otherwise prove nothing.
        SetByte(area, kAreaSelectedOffset, 1);
        SetByte(area, kAreaActiveOffset, 1);
        SetByte(area, kAreaWhereVOptionOffset, 5);
        // Of these values 0x33 reaches the plug-in as the message and 2 as the modifiers of the
        // initialisation, and 0x33 also stands in the description.
        InitPluginAreaObject(area, 0x33, 2, 1, 1);
        EXPECT_EQ(p.Whats(), c.events);
        for (const AreaCall& call : p.calls) {
            // An initialisation carries the caller's value in message, a describing event the id
            // of the description, so the two kinds are checked apart.
            if (call.event.what == kSqAreaInit) {
                EXPECT_EQ(int32_t(call.event.message), 0x33);
                EXPECT_EQ(int32_t(call.event.modifiers), 2);
                EXPECT_EQ(int32_t(call.event.whereV), 5) << "the where.v option";
                EXPECT_TRUE(call.description.empty());
            } else {
                ASSERT_EQ(call.description.size(), size_t(kSqAreaDescriptionSize));
                EXPECT_EQ(Le16(call.description, kSqAdVersion), kSqAreaVersion);
                EXPECT_EQ(Le16(call.description, kSqAdSelected), 1) << "read before the initialisation clears it";
                EXPECT_EQ(call.description[kSqAdInitMessage], 0x33);
                EXPECT_NE(int32_t(call.event.message), 0) << "message names the description";
                EXPECT_EQ(AreaIdLookup(uint32_t(call.event.message), AreaIdTarget::Description), nullptr)
                    << "and names nothing after the call";
            }
        }
        // When the answer leaves the initialisation out, nothing is checked about the flags, as
        // clearing them is part of the initialisation.
        if (!c.events.empty() && c.events.back() == kSqAreaInit) {
            EXPECT_EQ(Byte(area, kAreaSelectedOffset), 0) << "the initialisation clears the selected flag";
            EXPECT_EQ(Byte(area, kAreaActiveOffset), 0);
        }
        // The form has to go before the end of this pass, when the plug-in it was loaded with is
        // unregistered and destroyed.
        context_.reset();
    }
}

TEST_F(PluginAreas, AnAreaIsGivenItsRectanglePrintingThePrintingOneAndWithoutRoutineNothing)
{
    ScopedFakePlugin registered(plugin);
    Handle area = LoadArea("Fake area");
    // The printing rectangle is set before both events, so the update event also proves that it
    // does not pick it up.
    SetAreaPrintingRect(TbRect { 1, 2, 300, 400 });
    Send(area, kSqAreaUpdate);
    Send(area, kSqAreaPrint);
    ASSERT_EQ(plugin.calls.size(), 2u);
    const TbRect inWindow = RuntimeObjectOf(area)->GetRectInWindow();
    EXPECT_EQ(std::memcmp(&plugin.calls[0].rect, &inWindow, 8), 0) << "the object's rectangle";
    const TbRect printing { 1, 2, 300, 400 };
    EXPECT_EQ(std::memcmp(&plugin.calls[1].rect, &printing, 8), 0) << "the printing rectangle";
    EXPECT_EQ(plugin.calls[0].name, "vArea") << "the area's variable name";

    // A routine of no plug-in: 4444 in message, nothing called, the result as it was.
    context_.reset();
    Handle orphan = LoadArea("No such routine");
    // 77 is a value no call has produced, so finding it again shows that the missing routine left
    // the result alone.
    SetLong(orphan, kAreaResultOffset, 77);
    const size_t before = plugin.calls.size();
    Send(orphan, kSqAreaUpdate);
    EXPECT_EQ(int32_t(CurrentAreaEvent().message), kSqAreaNoRoutine);
    EXPECT_EQ(plugin.calls.size(), before);
    EXPECT_EQ(int32_t(Long(orphan, kAreaResultOffset)), 77);
    // The chart area is served by the first plug-in's first routine (here the fake's).
    context_.reset();
    // The title is empty, so no routine can be found by name for this subtype.
    Handle chart = LoadArea("", kCtlPluginArea);
    Send(chart, kSqAreaUpdate);
    EXPECT_EQ(plugin.calls.size(), before + 1);
    EXPECT_NE(int32_t(CurrentAreaEvent().message), kSqAreaNoRoutine);
}

TEST_F(PluginAreas, TheChartAreaHasNoRoutineWhileTheChartIsTheRegistrysStandIn)
{
    // The only plug-in this test registers has builtInKind set. It lists a command, yet the chart
    // area must not take that as its routine, unlike the fake plug-in of the test before.
    LoadedPlugin standIn;
    standIn.name = "Plotwise";
    standIn.id = 14500;
    standIn.builtInKind = 1;
    standIn.commands = { "Chart" };
    RegisterPlugin(standIn);
    Handle chart = LoadArea("", kCtlPluginArea);
    Send(chart, kSqAreaUpdate);
    EXPECT_EQ(int32_t(CurrentAreaEvent().message), kSqAreaNoRoutine);
    // No scoped registration is used here, so the test empties the registry itself, after the form
    // has gone.
    context_.reset();
    UnloadAllPlugins();
}

TEST_F(PluginAreas, ACallIntoAPluginThatIsNotThereIsToldUnlessQuiet)
{
    FakePlugin p;
    ScopedFakePlugin registered(p);
    // Both entries are registered with a command but have no code to call. They differ in
    // loadFailed, which decides between the errors -15507 and -9949.
    LoadedPlugin failed;
    failed.name = "Broken";
    failed.id = 7101;
    failed.commands = { "Broken call" };
    failed.loadFailed = true;
    RegisterPlugin(failed);
    LoadedPlugin absent;
    absent.name = "Absent";
    absent.id = 7102;
    absent.commands = { "Absent call" };
    RegisterPlugin(absent);
    struct Case {
        const char* name;
        bool quiet;
        int16_t error;
    } const cases[] = {
        { "Broken call", false, -15507 },
        { "Absent call", false, -9949 },
        { "Broken call", true, 0 },
        { "Absent call", true, 0 },
    };
    for (const Case& c : cases) {
        // The error is cleared for each case, so the 0 expected of a quiet call is not hidden by
        // the error of the case before.
        SetProcessLastError(0);
        SqRoutineCall call { 0, nullptr, nullptr };
        int32_t answer = -1;
        // The call returns true in all four cases, because the routine is known to the registry.
        // That it could not run is told only by the error. An unknown name or number, tried below,
        // returns false.
        EXPECT_TRUE(CallExternalRoutineByIndex(FindAreaRoutine(PString(c.name)), &call, &answer, c.quiet));
        EXPECT_EQ(ProcessLastError(), c.error) << c.name << (c.quiet ? " (quiet)" : "");
    }
    SetProcessLastError(0);
    SqRoutineCall call { 0, nullptr, nullptr };
    int32_t answer = -1;
    EXPECT_FALSE(CallExternalRoutineByName(PString("Nobody's routine"), &call, &answer));
    EXPECT_EQ(ProcessLastError(), -9939) << "an unknown routine";
    SetProcessLastError(0);
    EXPECT_FALSE(CallExternalRoutineByNumber(7100, 9, &call, &answer));
    EXPECT_EQ(ProcessLastError(), -9939) << "a number past the plug-in's routines";
}

TEST_F(PluginAreas, ARoutineAskingForNativeTextsSeesThemConvertedAndItsAnswersComeBack)
{
    ScopedFakePlugin registered(plugin);
    // Mac Roman 0x8E is e-acute, 0xE9 in Windows-1252; the routine answers 0xE8, e-grave,
    // which is 0x8F in Mac Roman.
    plugin.replacement = 0xE8;
    uint8_t pascal[256] = { 2, 0x8E, 'a' };
    Handle text = TbHandleNew(3);
    // The literal is split because a hex escape takes every hex digit that follows, and b is one:
    // "\x8Eb" would not be two characters.
    std::memcpy(*text, "\x8E" "b\x8E", 3);
    uint32_t textId = TbHandleTo32(text);
    LanguageValueRecord array;
    ASSERT_TRUE(DeclareArray(array, kLvText, 2, true, 0, false));
    for (int32_t i = 1; i <= 2; ++i) {
        Handle element = TbHandleNew(1);
        **element = char(0x8E);
        // An element takes 6 bytes, a 2-byte length and the 4-byte id of its text handle. Elements
        // 1 and 2 therefore start at bytes 6 and 12, after the place of element 0.
        uint8_t* e = reinterpret_cast<uint8_t*>(*array.DataHandle()) + 6 * i;
        const int16_t n = 1;
        const uint32_t id = TbHandleTo32(element);
        std::memcpy(e, &n, 2);
        std::memcpy(e + 2, &id, 4);
    }
    // The Pascal string is passed by its bytes, the text by the address of its handle id and the
    // array by its value record. The text is read back through textId, so it is found even if the
    // call stored another id there.
    void* slots[3] = { pascal, &textId, &array };
    SqRoutineCall call { 3, slots, nullptr };
    int32_t answer = -1;
    ASSERT_TRUE(CallExternalRoutineByIndex(FindAreaRoutine(PString("Fake texts")), &call, &answer, false));
    // Four texts are seen from three parameters, because each array element is converted and
    // recorded on its own.
    EXPECT_EQ(plugin.seen, (std::vector<std::string> { "\xE9" "a", "\xE9" "b\xE9", "\xE9", "\xE9" }))
        << "every text in the native set";
    EXPECT_EQ(pascal[1], 0x8F);
    EXPECT_EQ(pascal[0], 2) << "the same length";
    Handle back = TbHandleFrom32(textId);
    // The routine overwrites every character, the plain b included, so all three bytes come back
    // as 0x8F.
    EXPECT_EQ(std::string(*back, 3), "\x8F\x8F\x8F");
    for (int32_t i = 1; i <= 2; ++i) {
        uint32_t id = 0;
        std::memcpy(&id, reinterpret_cast<uint8_t*>(*array.DataHandle()) + 6 * i + 2, 4);
        EXPECT_EQ(uint8_t(*TbHandleFrom32(id)[0]), 0x8F) << "element " << i;
    }
    // A routine that does not ask sees the program's bytes.
    plugin.seen.clear();
    uint8_t plain[256] = { 1, 0x8E };
    void* one[1] = { plain };
    SqRoutineCall plainCall { 1, one, nullptr };
    ASSERT_TRUE(CallExternalRoutineByIndex(FindAreaRoutine(PString("Fake plain")), &plainCall, &answer, false));
    EXPECT_EQ(plugin.seen, (std::vector<std::string> { "\x8E" }));
    TbHandleDispose(back);
    ClearValue(array);
}

TEST(TextConversions, APascalStringIsCutToItsLimitAndAHandleKeepsItsLength)
{
    // 0x8E and 0x8A are e-acute and a-umlaut in Mac Roman, 0xE9 and 0xE4 in Windows-1252. Each
    // character is one byte in both sets, so only the maximum can shorten a string: six letters
    // with a limit of 4 leave "abcd".
    struct Case {
        std::string text;
        int16_t maximum;
        bool toNative;
        std::string expected;
    } const cases[] = {
        { "\x8E" "t\x8A", 255, true, "\xE9" "t\xE4" },
        { "\xE9" "t\xE4", 255, false, "\x8E" "t\x8A" },
        { "abcdef", 4, true, "abcd" },
        { "", 10, true, "" },
    };
    for (const Case& c : cases) {
        uint8_t s[256] = { uint8_t(c.text.size()) };
        std::memcpy(s + 1, c.text.data(), c.text.size());
        ConvertPStringCharset(c.toNative, c.maximum, s);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), c.expected) << c.text;
    }
    Handle h = TbHandleNew(4);
    std::memcpy(*h, "\x8E\x8E\x8Ez", 4);
    Handle kept = h;
    int32_t length = 4;
    ASSERT_TRUE(ConvertTextHandleCharset(&h, &length, true));
    EXPECT_EQ(h, kept) << "the converted text fits the handle it came in";
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(*h, 4), "\xE9\xE9\xE9z");
    TbHandleDispose(h);
    Handle none = nullptr;
    EXPECT_FALSE(ConvertTextHandleCharset(&none, &length, true));
}

} // namespace
