// Input filters: compiled templates and their entry positions, the simple filters'
// position rules, and masked typing into a real framed edit.
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VText.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/views/VInputFilter.h"
#include "framework/windows/VWindow.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks input filters at two levels. The first tests build filters directly and probe them:
// filter texts are compiled, the resulting template and elements are compared, and single
// characters are offered at chosen positions. The last test sends key events through a composite
// filter into an edit inside a window, so the template, the entry positions and the selection have
// to work together. Apart from that test's use of the memory manager and desktop rectangle, each
// test builds its own filters.
struct Element {
    int32_t start, end;
    bool isStatic;
};

std::vector<Element> ElementsOf(const VCompositeInputFilter& f)
{
    std::vector<Element> out;
    for (const auto& e : f.Elements())
        out.push_back({ e.start, e.end, e.isStatic });
    return out;
}

bool Accepts(const VInputFilter& f, char16_t c, int32_t at)
{
    char16_t x = c;
    return f.AcceptChar(x, at);
}

} // namespace

TEST(InputFilter, FilterTextsCompileToTemplatesAndElements)
{
    const VCompositeInputFilter phone(u"###-##");
    EXPECT_EQ(u"___-__", *phone.GetTemplate());
    const auto els = ElementsOf(phone);
    // ASSERT, not EXPECT: a shorter list must end the test here, before els[2] is indexed. Element
    // ends are inclusive, so the lone '-' starts and ends at 3.
    ASSERT_EQ(3u, els.size());
    EXPECT_TRUE(els[0].start == 0 && els[0].end == 2 && !els[0].isStatic);
    EXPECT_TRUE(els[1].start == 3 && els[1].end == 3 && els[1].isStatic);
    EXPECT_TRUE(els[2].start == 4 && els[2].end == 5 && !els[2].isStatic);
    EXPECT_FALSE(Accepts(phone, u'1', 3)); // the fixed '-'
    EXPECT_TRUE(Accepts(phone, u'x', 0));  // the class is every character

    // '!' makes the next character the placeholder and "&9" limits entry to digits. Neither takes
    // up a position, so only the three '#' appear in the template.
    const VCompositeInputFilter stars(u"!*&9###");
    EXPECT_EQ(u"***", *stars.GetTemplate());
    EXPECT_TRUE(Accepts(stars, u'7', 1));
    EXPECT_FALSE(Accepts(stars, u'a', 1));
    EXPECT_EQ(u'*', stars.PlaceholderAt(2));

    // With no '#' the template is empty and positions have no upper limit, hence the accepted 'Q'
    // at 5000.
    const VCompositeInputFilter letters(u"&a");
    EXPECT_TRUE(letters.GetTemplate()->empty());
    EXPECT_TRUE(Accepts(letters, u'q', 0));
    EXPECT_TRUE(Accepts(letters, u'Q', 5000));
    EXPECT_FALSE(Accepts(letters, u'1', 3));

    // Quoted lists: ranges and single characters, a single one last.
    const VCompositeInputFilter list(u"&\"a-c;x;z\"##");
    for (char16_t c : { u'a', u'b', u'c', u'x', u'z' })
        EXPECT_TRUE(Accepts(list, c, 0)) << char(c);
    // 'd' is the first character past the range a-c, whose upper end is itself accepted.
    EXPECT_FALSE(Accepts(list, u'd', 0));

    // Trailing markers are ignored and an unclosed list closes at the end.
    struct Case {
        const char16_t* text;
        const char16_t* tmpl;
    } cases[] = { { u"##!", u"__" }, { u"##&", u"__" }, { u"##~", u"__" }, { u"&\"0-1", u"" } };
    for (const Case& c : cases) {
        const VCompositeInputFilter f(c.text);
        EXPECT_EQ(std::u16string(c.tmpl), *f.GetTemplate());
    }
    // The unclosed list must still restrict characters, not merely compile: 0-1 takes '1' and
    // refuses '2'.
    const VCompositeInputFilter open(u"&\"0-1");
    EXPECT_TRUE(Accepts(open, u'1', 9));
    EXPECT_FALSE(Accepts(open, u'2', 9));
}

TEST(InputFilter, EntryPositionsSkipTheFixedCharacters)
{
    const VCompositeInputFilter f(u"##-##");
    // The position is passed in and overwritten with the result. From the '-' at 2 the neighbours
    // are 3 and 1; from 5, past the last place, there is none and the result is -1.
    int32_t p = 2;
    f.NextEntryPosition(p);
    EXPECT_EQ(3, p);
    p = 2;
    f.PreviousEntryPosition(p);
    EXPECT_EQ(1, p);
    p = 5;
    f.NextEntryPosition(p);
    EXPECT_EQ(-1, p);
    std::u16string out;
    // The '-' comes from the template and uses up no input: '1' and '2' go to 0 and 1, 'x' and '4'
    // to 3 and 4, and the rest is dropped.
    f.FormatThroughTemplate(u"12x456", out);
    EXPECT_EQ(u"12-x4", out); // five entry places take the first five characters
    f.ExtractEntryText(u"12-34", out);
    EXPECT_EQ(u"1234", out);
    const VCompositeInputFilter digits(u"&9##-##");
    // A refused character still uses up its place: 'a' leaves the placeholder at 1, and '3' stays
    // in the second group instead of moving forward.
    digits.FormatThroughTemplate(u"1a34", out);
    EXPECT_EQ(u"1_-34", out);
}

TEST(InputFilter, NumberFiltersTakeSignsAndSeparatorsOnlyWhereTheyMayStand)
{
    const VIntegerInputFilter integer;
    const VPositiveIntegerInputFilter positive;
    const VRealInputFilter real;
    const VRangeInputFilter range(u'a', u'f');
    struct Case {
        const VInputFilter* filter;
        char16_t c;
        int32_t at;
        bool ok;
    } cases[] = {
        { &integer, u'-', 0, true }, { &integer, u'-', 1, false }, { &integer, u',', 0, false },
        { &integer, u',', 2, true }, { &integer, u'.', 2, false }, { &positive, u'-', 0, false },
        { &positive, u'7', 0, true }, { &real, u'.', 3, true }, { &real, u'.', 0, false },
        { &range, u'c', 4, true }, { &range, u'g', 0, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ok, Accepts(*c.filter, c.c, c.at)) << char(c.c) << " at " << c.at;
}

TEST(InputFilter, TypingIntoAMaskFillsTheEntriesAndKeepsTheFixedCharacters)
{
    // Must be read before CreateMemoryMgr, so that the end of the test destroys the manager only
    // if there was none beforehand.
    const bool madeMemory = gMemoryMgr == nullptr;
    CreateMemoryMgr();
    TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
    {
        // The inner block destroys the window before the memory manager may go.
        VWindow window(static_cast<VObject*>(nullptr), 5, false, false, false);
        auto* edit = new VFrameTextEdit(&window, 0x40000 | 0x20000, VRect(5, 5, 150, 20));
        VCompositeInputFilter f(u"###-##");
        VText empty;
        f.SetFrameText(empty, *edit);
        EXPECT_EQ(u"___-__", edit->GetWholeText());
        auto key = [&](char c) {
            TbEventRecord r {};
            r.what = kEventKeyDown;
            // The cast keeps a char above 127 from being sign-extended into the higher bits of the
            // message.
            r.message = uint8_t(c);
            return f.HandleKey(r, *edit);
        };
        for (char c : std::string("12345"))
            key(c);
        EXPECT_EQ(u"123-45", edit->GetWholeText());
        VText entry;
        f.GetFrameText(entry, *edit);
        // Five, not six: the fixed '-' is left out of the entry.
        EXPECT_EQ(5, entry.GetLength());
        // Backspace puts the placeholder back; the fixed '-' is never typed over.
        edit->SetSelection(4, 4);
        // The place cleared is 4 itself, which held the '4'. The '5' after it doesn't move up, so
        // the text keeps its length.
        EXPECT_EQ(0, key(8));
        EXPECT_EQ(u"123-_5", edit->GetWholeText());
        edit->SetSelection(3, 3);
        // The refused key returns 1, where the handled backspace gave 0. The '9' isn't passed on
        // to the free place at 4 either.
        EXPECT_EQ(1, key('9'));
        EXPECT_EQ(u"123-_5", edit->GetWholeText());
    }
    if (madeMemory)
        DestroyMemoryMgr();
}
