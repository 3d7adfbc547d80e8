// Event masks, the iterator's Take, the translation of host messages, click counts,
// key switches and shortcut names.
#include "framework/core/VSystem.h"
#include "framework/windows/EventServices.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VKeySwitch.h"
#include "framework/windows/VNativeEvent.h"
#include "host/InputState.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The caller owns the reference that comes with the new event and must release it, even after
// posting the event to a queue.
V7QEvent* Event(uint16_t what, uint32_t message = 0)
{
    TbEventRecord r {};
    r.what = what;
    r.message = message;
    return new V7QEvent(r);
}

// Walks the queue without taking anything, so the same queue can be read again with another mask.
std::vector<uint16_t> Kinds(V7QEventQueue& q, uint16_t mask)
{
    std::vector<uint16_t> kinds;
    for (V7QEventIterator it(q, mask); it.Current(); it.Next())
        kinds.push_back(it.Current()->What());
    return kinds;
}

} // namespace

TEST(Events, MasksSelectKinds)
{
    V7QEventQueue q;
    for (uint16_t k : { 1, 2, 3, 10, 23, 38, 40 }) {
        V7QEvent* e = Event(k);
        q.Post(e);
        // Gives up the creator's reference; the queue holds its own from Post, so the event stays
        // alive.
        e->Release();
    }
    EXPECT_EQ((std::vector<uint16_t> { 1 }), Kinds(q, 0x0002));
    // Bit n selects kind n for low numbers, but kinds share bits higher up: bit 10 picks both 10
    // and 23.
    EXPECT_EQ((std::vector<uint16_t> { 10, 23 }), Kinds(q, 1u << 10));
    EXPECT_EQ((std::vector<uint16_t> { 1, 2, 3, 10, 23, 38, 40 }), Kinds(q, 0xFFFF));
    // 0x7FFF lacks only bit 15, and kinds 38 and 40 disappear with it, so that bit is the one that
    // selects them.
    EXPECT_EQ((std::vector<uint16_t> { 1, 2, 3, 10, 23 }), Kinds(q, 0x7FFF));
}

TEST(Events, TakeAtTheFrontRestartsAtTheNewFirst)
{
    V7QEventQueue q;
    for (uint16_t k : { 1, 3, 1, 2 }) {
        V7QEvent* e = Event(k, k * 100);
        q.Post(e);
        e->Release();
    }
    V7QEventIterator it(q, 0xFFFF);
    V7QEvent* first = it.Take();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, first->RefCount()); // the queue's reference is the caller's now
    first->Release();
    ASSERT_NE(nullptr, it.Current());
    EXPECT_EQ(3, it.Current()->What());
    // Steps from kind 3 to the second kind 1. Taking that one moves the iterator on to its
    // successor, kind 2, so no further Next is needed.
    it.Next();
    V7QEvent* middle = it.Take(); // the second mouse down
    EXPECT_EQ(1, middle->What());
    middle->Release();
    EXPECT_EQ(2, it.Current()->What());
    EXPECT_EQ((std::vector<uint16_t> { 3, 2 }), Kinds(q, 0xFFFF));
}

TEST(Events, RetainAndReleaseIgnoreNullAndSerialsCount)
{
    EXPECT_EQ(0, V7QEvent::Retain(nullptr));
    V7QEvent::Release(nullptr);
    V7QEvent* a = Event(1);
    V7QEvent* b = new V7QEvent(a);
    EXPECT_EQ(a->Serial() + 1, b->Serial());
    // The second reference is balanced by the two releases of a below; b is a separate event with
    // its own count and needs just one.
    EXPECT_EQ(2, V7QEvent::Retain(a));
    EXPECT_FALSE(a->IsHandled());
    // Returns the state from before the call, so the first caller sees false while the event is
    // already marked as handled.
    EXPECT_FALSE(a->HandleOnce());
    EXPECT_TRUE(a->IsHandled());
    V7QEvent::Release(a);
    V7QEvent::Release(a);
    V7QEvent::Release(b);
}

namespace {

// The default lParam of 1 has no flag bits; cases that need the extended or was-down flag combine
// it with the 1.
HostMessage Key(uint32_t message, uint32_t vk, int64_t lParam = 1)
{
    HostMessage m;
    m.message = message;
    m.wParam = vk;
    m.lParam = lParam;
    return m;
}

HostMessage Char(uint32_t c)
{
    HostMessage m;
    m.message = kHostMsgChar;
    m.wParam = c;
    return m;
}

} // namespace

TEST(Events, KeyTranslationFollowsTheTable)
{
    // Each row gives the keys held, the host message and an optional typed character, then the
    // expected record. Bits in modifiersSet must all be on and those in modifiersClear all off;
    // other modifiers are not checked. Virtual key 13 shows why flags matter: with the extended
    // flag it gives character 3 and code 76, without it 13 and 36. The AltGr row holds Control and
    // Alt yet must report Option without Command.
    struct Case {
        const char* name;
        std::vector<uint8_t> keysDown;
        HostMessage message;
        bool withChar;
        uint32_t typed;
        uint8_t character, code;
        uint16_t what, modifiersSet, modifiersClear;
    } cases[] = {
        { "keypad Enter", {}, Key(kHostMsgKeyDown, 13, 1 | kHostKeyExtended), true, 13, 3, 76, kEventKeyDown, 0, 0 },
        { "Return", {}, Key(kHostMsgKeyDown, 13), true, 13, 13, 36, kEventKeyDown, 0, 0 },
        { "AltGr", { kHostKeyControl, kHostKeyAlt }, Key(kHostMsgKeyDown, 81), true, '@', '@', 12, kEventKeyDown,
            kModifierOption, kModifierCommand },
        { "left arrow", {}, Key(kHostMsgKeyDown, 37), false, 0, 28, 123, kEventKeyDown, 0, 0 },
        { "shifted A", { kHostKeyShift }, Key(kHostMsgKeyDown, 65), false, 0, 'A', 0, kEventKeyDown, kModifierShift,
            0 },
        { "Ctrl+A", { kHostKeyControl }, Key(kHostMsgKeyDown, 65), true, 1, 'A', 0, kEventKeyDown, kModifierCommand,
            0 },
        { "repeat", {}, Key(kHostMsgKeyDown, 65, 1 | kHostKeyWasDown), true, 'a', 'a', 0, kEventAutoKey, 0, 0 },
        { "key up", {}, Key(kHostMsgKeyUp, 40), false, 0, 31, 125, kEventKeyUp, 0, 0 },
        { "e acute", {}, Key(kHostMsgKeyDown, 69), true, 0xE9, 0x8E, 14, kEventKeyDown, kModifierOption, 0 },
    };
    for (const Case& c : cases) {
        // Held keys are shared state, so without this reset the Control key of one row would
        // change the modifiers of the next.
        HostInputReset();
        for (uint8_t k : c.keysDown)
            HostInputSetKey(k, true);
        const HostMessage next = Char(c.typed);
        VNativeEvent e(c.message, c.withChar ? &next : nullptr);
        EXPECT_EQ(c.what, e.What()) << c.name;
        // The record's message packs the character in its low byte and the key code in the byte
        // above it.
        EXPECT_EQ(c.character, e.Message() & 0xFF) << c.name;
        EXPECT_EQ(c.code, (e.Message() >> 8) & 0xFF) << c.name;
        EXPECT_EQ(c.modifiersSet, e.Modifiers() & c.modifiersSet) << c.name;
        EXPECT_EQ(0, e.Modifiers() & c.modifiersClear) << c.name;
        // With no character message passed in, the event must report message 0 here.
        EXPECT_EQ(c.withChar ? kHostMsgChar : 0u, e.CharMessage().message) << c.name;
    }
    // The keys a message carries from its moment count, not the keys down now.
    HostInputReset();
    HostMessage chord = Key(kHostMsgKeyDown, 81);
    chord.keys = kHostMsgKeyControl;
    // 17 is the control character for Q, whose virtual key is 81: 81 - 64 = 17.
    const HostMessage control = Char(17);
    EXPECT_EQ(kModifierCommand, VNativeEvent(chord, &control).Modifiers() & kModifierCommand);
    HostInputSetKey(kHostKeyControl, true);
    chord.keys = 0;
    const HostMessage q = Char('q');
    EXPECT_EQ(0, VNativeEvent(chord, &q).Modifiers() & kModifierCommand);
    HostInputReset();
    EXPECT_EQ(127, VirtualKeyCode(200));
    // An entry has the same layout as an event message: for the left arrow, 28 + 123 * 256 =
    // 31516.
    EXPECT_EQ(uint16_t(28 | (123 << 8)), VirtualKeyEntry(37));
    EXPECT_EQ(uint16_t('A' | (0 << 8)), VirtualKeyEntry(65));
}

// A typed character the Mac set lacks reaches the record as "?" with its own UTF-16
// unit beside it; one beyond U+FFFF is two records, one per unit of its pair. Every
// other key keeps the high half of its message 0.
TEST(Events, ATypedCharacterTheMacSetLacksKeepsItsUnits)
{
    // The size of units is also the expected number of records. For 0x1F600, subtracting 0x10000
    // leaves 0xF600; its top bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00, so two
    // records are due. A unit of 0 means the Mac character alone says everything, which is how a
    // typed question mark differs from a replaced character.
    struct Case {
        const char* name;
        HostMessage message;
        bool withChar;
        uint32_t typed;
        uint8_t character;
        std::vector<char16_t> units; // one per record made
    } const cases[] = {
        { "a CJK character typed alone", Char(0x4E2D), false, 0, '?', { 0x4E2D } },
        { "a CJK character after its key", Key(kHostMsgKeyDown, 65), true, 0x4E2D, '?', { 0x4E2D } },
        { "a character beyond U+FFFF", Char(0x1F600), false, 0, '?', { 0xD83D, 0xDE00 } },
        { "e acute, in the Mac set", Char(0xE9), false, 0, 0x8E, { 0 } },
        { "a plain letter", Key(kHostMsgKeyDown, 65), true, 'a', 'a', { 0 } },
        { "a question mark typed", Char('?'), false, 0, '?', { 0 } },
        { "a control character", Key(kHostMsgKeyDown, 65), true, 1, 1, { 0 } },
    };
    for (const Case& c : cases) {
        HostInputReset();
        const HostMessage next = Char(c.typed);
        // Two records are enough, since one code point takes at most two UTF-16 units.
        TbEventRecord records[2] {};
        const int made = TranslateHostMessageUnits(c.message, c.withChar ? &next : nullptr, records);
        // Must stop the test on a mismatch, because the loop below uses the count to index units.
        ASSERT_EQ(size_t(made), c.units.size()) << c.name;
        for (int i = 0; i < made; ++i) {
            EXPECT_EQ(records[i].what, kEventKeyDown) << c.name;
            EXPECT_EQ(records[i].message & 0xFF, c.character) << c.name;
            EXPECT_EQ(TbEventWideUnit(records[i]), c.units[size_t(i)]) << c.name << " record " << i;
        }
        // The one-record translation is the first of them.
        TbEventRecord one {};
        ASSERT_TRUE(TranslateHostMessage(c.message, c.withChar ? &next : nullptr, one)) << c.name;
        EXPECT_EQ(uint32_t(one.message), uint32_t(records[0].message)) << c.name; // copies: the record is packed
    }
    HostInputReset();
}

TEST(Events, ButtonMessagesBecomeMouseEvents)
{
    HostInputReset();
    // A double-click message is expected as an ordinary mouse down, and a right press has the same
    // kind as a left one; only IsRight tells them apart.
    struct Case {
        uint32_t message;
        uint16_t what;
        bool right;
    } cases[] = { { kHostMsgLButtonDown, kEventMouseDown, false }, { kHostMsgLButtonUp, kEventMouseUp, false },
        { kHostMsgLButtonDblClk, kEventMouseDown, false }, { kHostMsgRButtonDown, kEventMouseDown, true } };
    for (const Case& c : cases) {
        HostMessage m;
        m.message = c.message;
        m.wParam = kHostMkShift | kHostMkControl;
        // Different values for the two coordinates make a swap of h and v show up.
        m.lParam = HostMakeLParam(30, 40);
        VNativeEvent e(m, nullptr);
        EXPECT_EQ(c.what, e.What());
        EXPECT_EQ(30, e.Where().h);
        EXPECT_EQ(40, e.Where().v);
        // Control on the host side arrives as Command in the event, as it does for keys.
        EXPECT_EQ(kModifierShift | kModifierCommand, e.Modifiers() & (kModifierShift | kModifierCommand));
        VClic click(e.Record(), nullptr);
        EXPECT_EQ(c.right, click.IsRight());
        EXPECT_EQ(c.what == kEventMouseUp, click.IsUp());
    }
    // The kind alone no longer shows that this press was a double click, so the event has to hand
    // back the host message itself.
    EXPECT_EQ(kHostMsgLButtonDblClk, VNativeEvent([] {
        HostMessage m;
        m.message = kHostMsgLButtonDblClk;
        return m;
    }(), nullptr).DoubleClickMessage().message);
}

TEST(Clicks, CountsFollowDistanceAndTime)
{
    VSystem* saved = gSystem;
    VSystem system;
    gSystem = &system;
    const uint32_t t0 = 5000;
    // Every call builds a new VClic, so the memory of the previous click has to live outside the
    // click object.
    auto count = [](int32_t x, int32_t y, uint32_t t, bool up) {
        VClic c(x, y, t, up, false, false, false, false, 0, 0);
        c.UpdateClickCount();
        return c.GetClickCount();
    };
    EXPECT_EQ(1, count(100, 100, t0, false));
    EXPECT_EQ(1, count(103, 100, t0 + 5, false)); // 3 pixels: a new run
    // Measured from the click at 103, which began a new run: 2 across and 1 down is still close
    // enough, whereas 3 across was not.
    EXPECT_EQ(2, count(105, 101, t0 + 10, false)); // 2 pixels: a double click
    EXPECT_EQ(3, count(105, 101, t0 + 15, false));
    EXPECT_EQ(0, count(105, 101, t0 + 16, true)); // a button up never counts
    // This is one past the limit counted from the button up and two past it counted from the last
    // press, so it is late by either measure.
    EXPECT_EQ(1, count(105, 101, t0 + 16 + VSystem::GetDoubleClickTime() + 1, false)); // too late
    // The local system is destroyed when the test ends, so the global pointer must be put back
    // before that.
    gSystem = saved;
}

TEST(KeySwitches, MatchByKeyUnlessAModifierIsSignificant)
{
    // The two share key code 12 but differ in letter case and in their modifier arguments, and
    // they still match while no modifier counts.
    VKeySwitch a('a', 12, true, false, false), b('A', 12, false, false, true);
    EXPECT_TRUE(a.Matches(b));
    a.SetFlags(a.GetFlags() | VKeySwitch::kCommandSignificant);
    EXPECT_FALSE(a.Matches(b));
    // Only a was given the flag, yet the comparison made from b's side also reports a difference.
    EXPECT_TRUE(b.Differs(a));
    // 28 is the character the left arrow produces in the key table above; 13 is Return.
    EXPECT_TRUE(VKeySwitch::IsNavigationKey(28));
    EXPECT_FALSE(VKeySwitch::IsNavigationKey(13));
}

TEST(KeySwitches, SetFromEventAndTheFullBufferStartsAgain)
{
    TbEventRecord r {};
    r.what = kEventKeyDown;
    r.message = 0x7F | (0x33 << 8); // delete on the backspace key
    VKeySwitch k;
    // The same switch takes all six presses, so passing the limit of 4 must neither fail nor let
    // the count grow beyond it.
    for (int i = 0; i < 6; ++i) { // more presses than the buffer holds
        EXPECT_TRUE(k.SetFromKeyEvent(r, false));
        EXPECT_LE(k.BufferCount(), 4);
    }
    EXPECT_TRUE(k.IsComplete());
    EXPECT_EQ(0, k.GetCharacter()); // a control character
    // The record was zeroed and has no modifier bits set, so Command here does not come from the
    // event's modifiers.
    EXPECT_TRUE(k.HasCommand());
}

TEST(ShortcutNames, DescribeThemselvesFromTheShippedKeyNames)
{
    const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
    const int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    // The names are read while this file is open, so the test stops if it cannot be opened, and
    // closes it only after the last description.
    ASSERT_NE(kTbResNoFile, file) << path;
    VShortcut both(nullptr, 'K', true, false, true, 0);
    EXPECT_EQ("Ctrl+Shift+K", both.GetDescription());
    VShortcut plain(nullptr, 'K', false, false, false, 0);
    EXPECT_EQ("K", plain.GetDescription());
    // Ids 128 to 137 name the digits in order: 131 gives '0' + 3, which is "3".
    for (uint16_t id = 128; id <= 137; ++id)
        EXPECT_EQ(std::string(1, char('0' + id - 128)), VShortcut(nullptr, id, false, false, false, 0).GetKeyName());
    VShortcut other(nullptr, 'K', false, true, false, 0);
    // Both have a null target and the key K; their differing modifiers do not prevent the match.
    EXPECT_TRUE(both.SameTargetAs(other));
    EXPECT_EQ("Alt+K", other.GetDescription());
    TbResFileClose(file);
}
