// Shortcut names behind menu items.
#include "support/menus/ShortcutNames.h"

#include "framework/core/VString.h"
#include "toolbox/Debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies by length and not up to a terminator, so the comparison covers every byte of the string.
std::string Bytes(const VString& s)
{
    return std::string(static_cast<const char*>(s.LockChars()), size_t(s.GetLength()));
}

struct Modifiers {
    bool ctrl = false, alt = false, shift = false;
};

std::string Appended(int32_t code, Modifiers m, const char* before = "")
{
    // The three modifier words get different non-zero values, 1, -1 and 256, because any non-zero
    // word counts as pressed. The low byte of 256 is zero, so testing only that byte would miss
    // Ctrl.
    int16_t words[kShortcutModifierWords] = {7, 0, 7, 0, 0}; // the unread words are noise
    words[kShortcutShiftWord] = m.shift ? 1 : 0;
    words[kShortcutAltWord] = m.alt ? -1 : 0;
    words[kShortcutCtrlWord] = m.ctrl ? 256 : 0;
    VAnsiStr<255> text(before);
    AppendShortcutName(text, code, words);
    return Bytes(text);
}

TEST(ShortcutNamesTest, KeyNamesAndPrefixes)
{
    struct Case {
        int32_t code;
        Modifiers modifiers;
        const char* expected;
    };
    // The tab comes first, then the modifiers in the order Ctrl, Alt, Shift, then the key. Ranges
    // are counted from their first code: 130 - 128 = 2 gives NumPad2 and 169 - 158 = 11 gives F12.
    // A code without a name, such as 91 or 147, still gets the tab and any modifier prefix.
    const std::vector<Case> cases = {
        {65, {true, false, true}, "\tCtrl+Shift+A"},
        {65, {true, true, true}, "\tCtrl+Alt+Shift+A"},
        {'0', {}, "\t0"},
        {90, {}, "\tZ"},
        {91, {}, "\t"},
        {9, {}, "\tTab"},
        {13, {false, true, false}, "\tAlt+Return"},
        {32, {}, "\tSpace"},
        {128, {}, "\tNumPad0"},
        {130, {}, "\tNumPad2"},
        {137, {}, "\tNumPad9"},
        {138, {}, "\tHome"},
        {141, {}, "\tPage Down"},
        {145, {}, "\tDown Arrow"},
        {147, {false, true, false}, "\tAlt+"},
        {149, {}, "\tBack Space"},
        {154, {}, "\t?"},
        {156, {}, "\tBreak"},
        {158, {}, "\tF1"},
        {169, {}, "\tF12"},
        {170, {}, "\t"},
        {-2, {}, "\t"},
        {-1, {}, "\t\xFF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Appended(c.code, c.modifiers), c.expected) << c.code;
}

TEST(ShortcutNamesTest, KeepsTheItemTextAndAcceptsNoModifierRecord)
{
    EXPECT_EQ(Appended(83, {true, false, false}, "Save"), "Save\tCtrl+S");
    VAnsiStr<255> text("Quit");
    // A null record counts as no modifiers pressed.
    AppendShortcutName(text, 81, nullptr);
    EXPECT_EQ(Bytes(text), "Quit\tQ");
}

TEST(ShortcutNamesTest, UnimplementedKeysAreReported)
{
    // The sink is a plain function, so it is static and reaches its message list through the
    // context pointer.
    struct Sink {
        std::vector<std::string> messages;
        static void Receive(const unsigned char* bytes, int32_t length, void* context)
        {
            static_cast<Sink*>(context)->messages.emplace_back(reinterpret_cast<const char*>(bytes), size_t(length));
        }
    } sink;
    void* oldContext = nullptr;
    TbDebugSink old = TbDebugMessageGetSink(&oldContext);
    TbDebugMessageSetSink(&Sink::Receive, &sink);
    const std::string a = Appended(155, {true, false, false});
    const std::string b = Appended(157, {});
    const std::string c = Appended(156, {});
    // The old sink goes back before the checks, since the local one must not stay registered once
    // this test returns.
    TbDebugMessageSetSink(old, oldContext);

    EXPECT_EQ(a, "\tCtrl+");
    EXPECT_EQ(b, "\t");
    EXPECT_EQ(c, "\tBreak");
    // One message each for 155 and 157; the named key 156 adds none.
    EXPECT_EQ(sink.messages, (std::vector<std::string>{"Shortcut not implemented", "Shortcut not implemented"}));
}

} // namespace
