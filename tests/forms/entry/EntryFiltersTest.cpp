// Entry filters: what their texts compile to, what keys, pastes and set texts do in
// the two editors of an entry area, and the text a value shows in one.
#include "forms/entry/EntryFilters.h"

#include "forms/runtime/TextEditNavigation.h"

#include "app/DatabaseSettings.h"
#include "framework/core/VText.h"
#include "framework/formats/DateFormats.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/windows/VClic.h"
#include "storage/PseudoResources.h"
#include "support/resources/ResourceData.h"
#include "support/resources/StructureFile.h"
#include "tests/app/DatabaseFixture.h"
#include "tests/toolbox/PortTestSupport.h"
#include "support/windows/SystemText.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/TextEditStyled.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns a Pascal string, with its length in the first byte, into a std::string. The length decides
// where it ends, so a zero byte among the characters would be kept.
std::string Text(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Gives a C++ string the length-prefixed form the filter functions take. The text may have at most
// 255 bytes, which is what the length byte and the array can hold. The conversion returns a
// pointer into the object, so a temporary serves for one call but not beyond that statement.
struct PStr {
    uint8_t s[256] = {};
    explicit PStr(const std::string& t)
    {
        s[0] = uint8_t(t.size());
        std::memcpy(s + 1, t.data(), t.size());
    }
    operator ConstStringPtr() const { return s; }
};

// Compiles a filter text and keeps the filter with its mask for the length of a scope. It owns the
// handle and cannot be copied, because two destructors would dispose of the same handle twice.
struct Compiled {
    Handle filter = nullptr;
    std::string mask;
    explicit Compiled(const std::string& text)
    {
        uint8_t m[256];
        filter = CompileEntryFilterText(PStr(text), m);
        mask = Text(m);
    }
    ~Compiled() { TbHandleDispose(filter); }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
};

// Counts the groups of one kind: 0 for groups that take input, 1 for fixed characters. The
// comparison yields 0 or 1 and is added as such.
int Count(Handle filter, uint8_t kind)
{
    int n = 0;
    for (int16_t i = 0; i < FilterGroupCount(filter); ++i) {
        EntryFilterGroup g;
        GetFilterGroup(filter, i, g);
        n += g.kind == kind;
    }
    return n;
}

// The characters the first entry group (or the character-set group) takes, of `probe`.
std::string Allowed(Handle filter, const std::string& probe)
{
    // The function returns from inside the loop after the first group of kind 0, so later groups
    // have no say. A filter made of fixed characters has no such group and gives an empty string.
    std::string out;
    for (int16_t i = 0; i < FilterGroupCount(filter); ++i) {
        EntryFilterGroup g;
        GetFilterGroup(filter, i, g);
        if (g.kind != 0)
            continue;
        for (unsigned char c : probe)
            if (g.Allows(c))
                out.push_back(char(c));
        return out;
    }
    return out;
}

TEST(EntryFilters, CompiledGroupsMasksAndCharacterSets)
{
    struct Case {
        const char* text;
        int entries, literals;
        const char* mask;
        int16_t positions;
        int32_t caret; // the first entry position, -1 none
        const char* probe;
        const char* allowed;
    };
    const std::string all = "aAz09-;\xFF";
    // "(###) ###-####" has three groups of digits and three fixed pieces, "(", ") " and "-". That
    // makes 3 + 3 + 4 = 10 positions, and the first is at offset 1, behind the parenthesis. "!*"
    // changes the placeholder, so four positions show as "****". In a quoted set "a-c;x" means a
    // range and a single character, and the reversed range "z-a" takes nothing. "&9" without any #
    // has no positions, hence -1: it limits the characters but sets no mask.
    const Case cases[] = {
        { "(###) ###-####", 3, 3, "(___) ___-____", 10, 1, "a9", "a9" },
        { "!*&9####", 1, 0, "****", 4, 0, "a5Z", "5" },
        { "~A##", 1, 0, "__", 2, 0, "aAz", "A" },
        { "&\"a-c;x\"#", 1, 0, "_", 1, 0, "abcdxy", "abcx" },
        { "&\"-;a\"#", 1, 0, "_", 1, 0, "-ab;", "-a" },
        { "&\"x-\xFF\"#", 1, 0, "_", 1, 0, "wxy\xFF", "xy\xFF" },
        { "&\"z-a\"#", 1, 0, "_", 1, 0, "az", "" },
        { "&@#&a#", 2, 0, "__", 2, 0, "a9!", "a9" },
        { "&9", 1, 0, "", -1, -1, "a9", "9" },
        { "!", 1, 0, "", -1, -1, "a9", "a9" },
        { "abc", 0, 1, "abc", 0, -1, "", "" },
        { "", 0, 0, "", -1, -1, "", "" },
        { "&q#", 1, 0, "_", 1, 0, "q!", "q!" },
    };
    (void)all;
    for (const Case& c : cases) {
        // A fresh filter per case, disposed of at the end of each round, so no position stored in
        // one filter can affect another.
        Compiled f(c.text);
        ASSERT_NE(f.filter, nullptr) << c.text;
        EXPECT_EQ(Count(f.filter, 0), c.entries) << c.text;
        EXPECT_EQ(Count(f.filter, 1), c.literals) << c.text;
        EXPECT_EQ(f.mask, c.mask) << c.text;
        // The mask is available in two ways, from compiling and later from the filter itself, and
        // both must agree.
        EXPECT_EQ(FilterMask(f.filter), c.mask) << c.text;
        EXPECT_EQ(CountEntryPositions(f.filter), c.positions) << c.text;
        // The start value -2 is neither an offset nor the -1 for no position, so a merge that
        // failed to write the caret would be noticed. A filter without a mask is not merged at all
        // and counts as -1.
        int32_t caret = -2;
        if (IsMaskedFilter(f.filter))
            MergeIntoMask(f.mask, "", f.filter, &caret);
        else
            caret = -1;
        EXPECT_EQ(caret, c.caret) << c.text;
        EXPECT_EQ(Allowed(f.filter, c.probe), c.allowed) << c.text;
    }
    Compiled charset("&9");
    EXPECT_TRUE(IsCharacterSetFilter(charset.filter));
    EXPECT_FALSE(IsMaskedFilter(charset.filter));
    // Both arguments may be null: without a record the result is still a real handle that has to
    // be disposed of, and the mask is simply not wanted.
    Handle none = CompileEntryFilter(nullptr, nullptr);
    ASSERT_NE(none, nullptr) << "no record: an empty filter, never null";
    EXPECT_EQ(FilterGroupCount(none), 0);
    TbHandleDispose(none);
}

TEST(EntryFilters, AShortPropertiesBlockGivesNoFilter)
{
    // Eight zeroed bytes are too few for a properties block. The result must be a filter with no
    // groups and a mask of length 0, the same as for no record.
    Handle shortBlock = TbHandleNewZeroed(8);
    uint8_t mask[256];
    Handle f = CompileEntryFilter(shortBlock, mask);
    EXPECT_EQ(FilterGroupCount(f), 0);
    EXPECT_EQ(mask[0], 0);
    TbHandleDispose(f);
    TbHandleDispose(shortBlock);
}

// Feeds the keys in turn, with text and selection carried from one to the next in st. A key the
// filter passes on is not inserted here, so this helper suits masked filters, where ApplyFilterKey
// itself changes the text.
std::string Type(Handle filter, FilterEditState& st, const std::string& keys, std::vector<int16_t>* outcomes = nullptr)
{
    // The keys are read as unsigned characters, so codes above 127 do not turn negative on the
    // way.
    for (unsigned char k : keys) {
        uint8_t pass = 0;
        const int16_t r = ApplyFilterKey(filter, k, st, &pass);
        if (outcomes)
            outcomes->push_back(r);
    }
    return st.text;
}

TEST(EntryFilters, TypingIntoAMask)
{
    struct Case {
        const char* name;
        const char* filter;
        int32_t selStart, selEnd;
        std::string keys;
        const char* text;
        int32_t start, end;
        int16_t last; // outcome of the last key
    };
    // A selection one character wide marks the current position. Typing "555123" from 1 fills
    // offsets 1 to 3, jumps over ") " to 6, fills 6 to 8 and skips the hyphen at 9, which leaves
    // 10 to 11 selected. Codes 8 and 0x7F delete, and 0x1C to 0x1F are left, right, up and down.
    // In "12", left, left, delete, the caret returns from 3 to 1, clears the 1 and moves on to 2,
    // giving "(_2_)". For "~A##" the second letter fills the last position, so that key already
    // reports leaving.
    const Case cases[] = {
        { "digits fill the groups, fixed characters skipped", "(###) ###-####", 1, 2, "555123", "(555) 123-____", 10,
            11, kFilterKeyHandled },
        { "typing past the last position leaves the mask", "(###) ###-####", 1, 2, "55512345678", "(555) 123-4567",
            14, 14, kFilterKeyLeft },
        { "a letter is ignored, the caret stays", "&9(###) ###-####", 1, 2, "x", "(___) ___-____", 1, 2,
            kFilterKeyHandled },
        { "backspace at the first position keeps the caret", "(###) ###-####", 1, 2, "5\x08\x08", "(___) ___-____", 1,
            2, kFilterKeyHandled },
        { "left from a group's first position goes to the last of the one before", "(###) ###-####", 6, 7,
            std::string(1, '\x1C'), "(___) ___-____", 3, 4, kFilterKeyHandled },
        { "right from a group's last position goes to the next one's first", "(###) ###-####", 3, 4,
            std::string(1, '\x1D'), "(___) ___-____", 6, 7, kFilterKeyHandled },
        { "delete at the last position stays there", "(###) ###-####", 13, 14, "\x7F", "(___) ___-____", 13, 14,
            kFilterKeyHandled },
        { "delete writes the placeholder and moves on", "(###) ###-####", 1, 2, "12\x1C\x1C\x7F", "(_2_) ___-____", 2,
            3, kFilterKeyHandled },
        { "up and down are ignored", "(###) ###-####", 2, 3, "\x1E\x1F", "(___) ___-____", 2, 3, kFilterKeyHandled },
        { "upper-casing groups", "~A##", 0, 1, "ab", "AB", 2, 2, kFilterKeyLeft },
        { "the placeholder of the filter", "!*&9####", 0, 1, "12", "12**", 2, 3, kFilterKeyHandled },
        { "outside every group backspace goes to the last position", "&9##", 5, 5, "\x08", "__", 1, 2,
            kFilterKeyHandled },
        { "outside every group another key leaves", "&9##", 5, 5, "1", "__", 5, 5, kFilterKeyLeft },
        { "a caret in the fixed characters takes no key", "ab", 1, 1, "x\x08", "ab", 1, 1, kFilterKeyHandled },
    };
    for (const Case& c : cases) {
        Compiled f(c.filter);
        // The edit starts from the empty mask with the selection of the case, so a caret outside
        // the groups can be tried as well.
        FilterEditState st { f.mask, c.selStart, c.selEnd };
        std::vector<int16_t> outcomes;
        EXPECT_EQ(Type(f.filter, st, c.keys, &outcomes), c.text) << c.name;
        EXPECT_EQ(st.start, c.start) << c.name;
        EXPECT_EQ(st.end, c.end) << c.name;
        ASSERT_FALSE(outcomes.empty());
        EXPECT_EQ(outcomes.back(), c.last) << c.name;
    }
    Compiled phone("(###) ###-####");
    FilterEditState st { phone.mask, 1, 2 };
    Type(phone.filter, st, "55");
    // Starting at offset 1, two digits move the position to 2 and then to 3, the last digit of the
    // first group.
    EXPECT_EQ(FilterPosition(phone.filter), 3) << "the typing routines keep the position in the filter";
}

TEST(EntryFilters, CharacterSetFiltersPassRefuseAndDrop)
{
    // A filter without a mask edits nothing itself. It answers that the key may pass and puts the
    // character to insert in the last argument, and the editor then does the inserting.
    Compiled digits("&9");
    FilterEditState st { "12", 2, 2 };
    uint8_t pass = 0;
    EXPECT_EQ(ApplyFilterKey(digits.filter, '5', st, &pass), kFilterKeyPass);
    EXPECT_EQ(pass, '5');
    EXPECT_EQ(ApplyFilterKey(digits.filter, 'a', st, &pass), kFilterKeyHandled) << "dropped";
    // Backspace, forward delete and the four arrows are not digits, yet they must get through, or
    // the user could neither correct nor move.
    for (uint8_t k : { 8, 127, 28, 29, 30, 31 })
        EXPECT_EQ(ApplyFilterKey(digits.filter, k, st, &pass), kFilterKeyPass) << int(k);

    // For a filter without a mask the stored position serves as the maximum length: with 3 set and
    // "123" present, a fourth digit is refused with one beep.
    SetFilterPosition(digits.filter, 3);
    FilterEditState full { "123", 3, 3 };
    const uint32_t beeps = TbBeepCount();
    EXPECT_EQ(ApplyFilterKey(digits.filter, '4', full, &pass), kFilterKeyRefused) << "at the maximum length";
    EXPECT_EQ(TbBeepCount(), beeps + 1);
    EXPECT_EQ(ApplyFilterKey(digits.filter, 8, full, &pass), kFilterKeyPass) << "backspace is never refused";
    // Now 0 to 3 is selected, so the new digit replaces the old text and the length does not grow
    // past the maximum.
    full.start = 0;
    EXPECT_EQ(ApplyFilterKey(digits.filter, '4', full, &pass), kFilterKeyPass) << "a selection is replaced";

    Compiled upper("~a");
    FilterEditState u { "", 0, 0 };
    // The case change happens on the way through: the editor receives 'Q' although 'q' was typed.
    EXPECT_EQ(ApplyFilterKey(upper.filter, 'q', u, &pass), kFilterKeyPass);
    EXPECT_EQ(pass, 'Q');

    Handle none = CompileEntryFilterText(PStr(""), nullptr);
    EXPECT_EQ(ApplyFilterKey(none, 'z', u, &pass), kFilterKeyPass);
    EXPECT_EQ(pass, 'z');
    TbHandleDispose(none);
}

TEST(EntryFilters, EnteredTextAndMerging)
{
    Compiled phone("(###) ###-####");
    EXPECT_EQ(StripFilterLiterals("(555) 123-4567", phone.filter), "5551234567");
    // The result covers all ten positions, filled or not: two digits and eight placeholders.
    // Unfilled places are therefore part of the entered text.
    EXPECT_EQ(StripFilterLiterals("(55_) ___-____", phone.filter), "55________") << "placeholders included";
    EXPECT_EQ(StripFilterLiterals("(555)", phone.filter), "555") << "a short text gives what it has";
    Compiled digits9("&9(###) ###-####");
    int32_t caret = 0;
    // The hyphen, the space and the "x" fit no position and are passed over without using one up,
    // so the ten digits still land in order. The caret comes back as 1, the first entry position,
    // and not as the end of the written text.
    EXPECT_EQ(MergeIntoMask(digits9.mask, "555-123 45x67", digits9.filter, &caret), "(555) 123-4567")
        << "characters a position does not take are skipped";
    EXPECT_EQ(caret, 1);
    // Ten positions take the first ten digits, and the trailing "999" is dropped. The caret
    // argument may be null when nobody needs it.
    EXPECT_EQ(MergeIntoMask(phone.mask, "5551234567999", phone.filter, nullptr), "(555) 123-4567")
        << "writing stops when no position is left";
    Compiled code("~A##");
    EXPECT_EQ(MergeIntoMask(code.mask, "xy", code.filter, nullptr), "XY");
    Compiled digits("&9");
    // Stripping removes fixed characters; it does not check the allowed set. A filter without a
    // mask has none, so even the "a" stays.
    EXPECT_EQ(StripFilterLiterals("a1", digits.filter), "a1");
}

TEST(EntryFilters, TheToolboxRecordTypesClicksAndPastesThroughTheFilter)
{
    Compiled phone("(###) ###-####");
    TbTextEdit* edit = TbTextEditNew("", 0);
    // Puts the text through the mask and selects the first position, 1 to 2, although it already
    // holds the 5. The ten digits typed next therefore overwrite it.
    ApplyFilterToTextEdit("5", 1, edit, phone.filter, false);
    EXPECT_EQ(std::string(*edit->text, TbHandleGetSize(edit->text)), "(5__) ___-____");
    EXPECT_EQ(edit->selStart, 1);
    EXPECT_EQ(edit->selEnd, 2);
    for (char c : std::string("4445556666"))
        FilteredTextEditKey(uint8_t(c), edit, 0, phone.filter);
    EXPECT_EQ(std::string(*edit->text, TbHandleGetSize(edit->text)), "(444) 555-6666");
    EXPECT_EQ(FilteredTextEditKey('7', edit, 0, phone.filter), 1) << "the caret was at the end: outside every group";
    // Selects the last position. The 7 replaces the final 6 there, and since no position follows,
    // the call returns 1 and the caret ends at 14, behind the text.
    TbTextEditSetSelection(edit, 13, 14);
    EXPECT_EQ(FilteredTextEditKey('7', edit, 0, phone.filter), 1) << "typing past the last position";
    EXPECT_EQ(edit->selStart, 14);

    // Offset 5 is the space between the groups, so the caret has to move on to 6. From 14 there is
    // no later position, and the caret goes back to 13.
    TbTextEditSetSelection(edit, 5, 5);
    PlaceTextEditCaretInMask(edit, phone.filter);
    EXPECT_EQ(edit->selStart, 6) << "a caret on the fixed characters goes to the next entry position";
    EXPECT_EQ(edit->selEnd, 7);
    TbTextEditSetSelection(edit, 14, 14);
    PlaceTextEditCaretInMask(edit, phone.filter);
    EXPECT_EQ(edit->selStart, 13) << "past every group: the last entry position";

    TbScrapClear();
    TbScrapPut(3, "TEXT"_os, "123");
    // The refusal must also leave the text alone; the 7 at its end is the one typed above.
    EXPECT_FALSE(FilteredTextEditPaste(edit, phone.filter)) << "a masked filter takes no paste";
    EXPECT_EQ(std::string(*edit->text, TbHandleGetSize(edit->text)), "(444) 555-6667");
    TbTextEditDispose(edit);

    Compiled digits("&9");
    TbTextEdit* plain = TbTextEditNew("ab", 2);
    TbTextEditSetSelection(plain, 2, 2);
    TbScrapClear();
    // Of the seven characters 1, 2 and 3 are allowed. The existing "ab" is not filtered, so the
    // result keeps letters the filter would refuse when typed.
    TbScrapPut(7, "TEXT"_os, "1x2 y3!");
    EXPECT_TRUE(FilteredTextEditPaste(plain, digits.filter));
    EXPECT_EQ(std::string(*plain->text, TbHandleGetSize(plain->text)), "ab123") << "only the allowed characters";
    FilteredTextEditKey('z', plain, 0, digits.filter);
    FilteredTextEditKey('4', plain, 0, digits.filter);
    EXPECT_EQ(std::string(*plain->text, TbHandleGetSize(plain->text)), "ab1234");
    // The text is a single word, so one word to the left takes the caret from the end to 0. The
    // forward delete after it then removes the "a".
    FilteredTextEditKey(28, plain, 0x100, digits.filter);
    EXPECT_EQ(plain->selStart, 0) << "navigation keys move by words with command";
    FilteredTextEditKey(127, plain, 0, digits.filter);
    EXPECT_EQ(std::string(*plain->text, TbHandleGetSize(plain->text)), "b1234") << "forward delete";
    // Navigation keeps an anchor for a text record, so it is forgotten before the record itself is
    // disposed of.
    ForgetNavigationAnchor(plain);
    TbTextEditDispose(plain);
}

// The native frame edit of an entry area with the filter as its input filter.
TEST(EntryFilters, TheNativeEditorFollowsTheFilter)
{
    const VPoint origin(0, 0);
    VFrameTextEdit edit(nullptr, kFieldEditStyle, VRect(0, 0, 200, 20), &origin);
    VEntryFilter filter(PStr("&9(###) ###-####"));
    edit.SetInputFilter(&filter);
    VText value;
    const std::u16string typed = u"555";
    value.FromUniChars(typed.data(), 0, int32_t(typed.size()));
    // The 9 is neither 0 nor 1, so it shows whether the filter wrote to this byte at all. The
    // filter is given its address, and the byte must still exist when the text is set.
    uint8_t reported = 9;
    filter.ReportNextText(&reported);
    edit.SetFilteredText(&filter, value);
    EXPECT_EQ(TbUtf16ToMacRoman(edit.GetWholeText()), "(555) ___-____");
    EXPECT_EQ(reported, 1) << "the text went through the mask";
    reported = 9;
    // The same call once more, without asking for a report first. The untouched 9 shows that a
    // request holds for one text.
    edit.SetFilteredText(&filter, value);
    EXPECT_EQ(reported, 9) << "told once";
    int32_t s = 0, e = 0;
    edit.GetSelection(&s, &e);
    EXPECT_EQ(s, 1);
    TbEventRecord key {};
    key.what = kEventKeyDown;
    // Setting the text left the caret on the first position, so the seven digits overwrite "555"
    // and run on into the third group, past the fixed characters.
    for (char c : std::string("1234567")) {
        key.message = uint8_t(c);
        edit.FilteredKeyDown(&filter, key);
    }
    EXPECT_EQ(TbUtf16ToMacRoman(edit.GetWholeText()), "(123) 456-7___");
    EXPECT_TRUE(edit.IsChanged());
    key.message = 'q';
    edit.FilteredKeyDown(&filter, key);
    EXPECT_EQ(TbUtf16ToMacRoman(edit.GetWholeText()), "(123) 456-7___") << "a letter is not taken";
    VText entered;
    edit.GetFilteredText(&filter, entered);
    std::u16string got;
    // Characters of a VText are counted from 1, so the loop includes the length itself.
    for (int32_t i = 1; i <= entered.GetLength(); ++i)
        got.push_back(entered.GetUniCharAt(i));
    // Seven digits and the three places still empty: as with the toolbox record, placeholders
    // belong to the entered text.
    EXPECT_EQ(TbUtf16ToMacRoman(got), "1234567___");
    EXPECT_EQ(filter.PasteText(u"99", edit), 1) << "a masked filter refuses a paste";
    // A click on the fixed "(" puts the caret on the first entry position.
    VClic click(0, 5, 0, false, false, false, false, false, 1, 0);
    // Beyond the caret position the selection must be one character wide, 1 to 2, so that the next
    // key replaces the placeholder.
    filter.HandleClick(click, edit);
    edit.GetSelection(&s, &e);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 2);

    VEntryFilter digits(PStr("&9"));
    VFrameTextEdit plain(nullptr, kFieldEditStyle, VRect(0, 0, 200, 20), &origin);
    plain.SetInputFilter(&digits);
    // Here the paste returns 0, against 1 for the mask above, and the letters are left out of what
    // is inserted.
    EXPECT_EQ(digits.PasteText(u"a1b2", plain), 0);
    EXPECT_EQ(TbUtf16ToMacRoman(plain.GetWholeText()), "12");
    key.message = 'x';
    plain.FilteredKeyDown(&digits, key);
    key.message = '3';
    plain.FilteredKeyDown(&digits, key);
    EXPECT_EQ(TbUtf16ToMacRoman(plain.GetWholeText()), "123");
    // Inserted (dropped) text goes through the filter as pasted text does.
    VText dropped;
    const std::u16string drop = u"4z5";
    dropped.FromUniChars(drop.data(), 0, int32_t(drop.size()));
    // From "4z5" the filter keeps "45", which goes in after the first character: "1" + "45" +
    // "23".
    plain.InsertTextAt(dropped, 1);
    EXPECT_EQ(TbUtf16ToMacRoman(plain.GetWholeText()), "14523");
    const std::u16string before = edit.GetWholeText();
    edit.InsertTextAt(dropped, 1);
    EXPECT_EQ(edit.GetWholeText(), before) << "nothing is inserted into a mask";
    plain.SetInputFilter(nullptr);
    // The filter was declared after this editor and is destroyed before it. Detaching it first
    // keeps the editor from holding a pointer to a filter that no longer exists.
    edit.SetInputFilter(nullptr);
}

TEST(EntryFilters, TheTextOfValuesInEntryAreas)
{
    Compiled none("");
    Compiled eight("##/##/####");
    // Room for three longs although the count below is 2: the slot for element 0 comes first, so
    // the current index 2 reads the 22.
    Handle longs = TbHandleNewZeroed(3 * 4);
    const int32_t elements[3] = { 0, 11, 22 };
    std::memcpy(*longs, elements, sizeof elements);
    LanguageValueRecord array;
    array.type = kLvLongArray;
    array.Set<int32_t>(kLvArrayCount, 2);
    array.SetHandle(kLvDataHandle, longs);
    array.Set<int16_t>(kLvArrayCurrent, 2);
    // The copy shares the data handle with the first record, which is why the handle is disposed
    // of once, after the cases. Index 3 lies past the count of 2 and must give an empty text, not
    // a read beyond the elements.
    LanguageValueRecord outside = array;
    outside.Set<int16_t>(kLvArrayCurrent, 3);
    uint8_t date4[256], date7[256], time1[256];
    // The expected dates and times come from the formatting functions, so the test checks which
    // format is chosen and does not depend on how a date is written.
    DateToString(DateRecord { 24, 12, 2026 }, date4, 4);
    DateToString(DateRecord { 24, 12, 2026 }, date7, 7);
    TimeToString(3725, time1, 1);
    struct Case {
        const char* name;
        LanguageValueRecord value;
        Handle filter;
        std::string text;
    };
    // 1 << 40 does not fit in 32 bits, so a shortened value would show. INT64_MIN has no positive
    // counterpart, so code that merely negates it before writing the digits would go wrong. The
    // same date uses format 4 normally and format 7 when the mask has 2 + 2 + 4 = 8 positions.
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
    const Case cases[] = {
        { "long", MakeLong(-42), none.filter, "-42" },
        { "integer", MakeInteger(7), none.filter, "7" },
        { "eight-byte integer", MakeLong8(int64_t(1) << 40), none.filter, "1099511627776" },
        { "negative eight-byte integer", MakeLong8(INT64_MIN), none.filter, "-9223372036854775808" },
        { "real", MakeReal(2.5), none.filter, "2.5" },
        { "alpha", MakeAlpha(PStr("hello")), none.filter, "hello" },
        { "date", MakeDate(24, 12, 2026), none.filter, Text(date4) },
        { "date in an eight-position mask", MakeDate(24, 12, 2026), eight.filter, Text(date7) },
        { "time", MakeTime(3725), none.filter, Text(time1) },
        { "array element at the current index", array, none.filter, "22" },
        { "array index outside the elements", outside, none.filter, "" },
        { "picture", MakeUndefined(), none.filter, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EntryAreaText(c.value, c.filter), c.text) << c.name;
    TbHandleDispose(longs);

    TbTextEdit* edit = TbTextEditNew("", 0);
    Compiled phone("(###) ###-####");
    ShowValueInEntryArea(MakeAlpha(PStr("5551234567")), phone.filter, edit);
    EXPECT_EQ(std::string(*edit->text, TbHandleGetSize(edit->text)), "(555) 123-4567");
    // Showing a second value replaces the whole former text, and without a mask the number appears
    // as it is.
    ShowValueInEntryArea(MakeLong(12345), none.filter, edit);
    EXPECT_EQ(std::string(*edit->text, TbHandleGetSize(edit->text)), "12345");
    TbTextEditDispose(edit);
}

// The classic record of an entry area, in the current port: its font, its rectangles,
// inactive; its caret moves up and down by laid-out lines.
TEST(EntryFilters, TheClassicEntryEditorOfAnArea)
{
    // The editor is made in the current port, so one has to be set up for the length of the test.
    porttest::ScopedPort port(300, 200);
    struct Case {
        bool rightToLeft;
        int16_t align;
    };
    for (const Case& c : { Case { false, 0 }, Case { true, -1 } }) {
        // The two modes are needed while the editor is created. They are put back before the first
        // assertion, because a failing ASSERT leaves the test and would otherwise leave them
        // switched on for later tests.
        SetSystemRightToLeft(c.rightToLeft);
        SetDoubleByteTextMode(c.rightToLeft);
        TbTextEdit* edit = NewClassicEntryEditor(TbRect { 20, 10, 80, 200 }, 3, 14, 1, 6);
        SetSystemRightToLeft(false);
        SetDoubleByteTextMode(false);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->viewRect.top, 20);
        // The scroll offset 6 moves the layout and not the visible area: 20 - 6 = 14 at the top
        // and 80 - 6 = 74 at the bottom, while viewRect.top stays 20.
        EXPECT_EQ(edit->destRect.top, 14) << "the text is laid out moved up by the scroll offset";
        EXPECT_EQ(edit->destRect.bottom, 74);
        EXPECT_FALSE(edit->active);
        EXPECT_EQ(TbTextEditGetAlign(edit), c.align);
        TbTextEditReplaceText(edit, "abc\rdefgh", 9);
        // The mode goes in as the styles to ask about, so it must be set before the call.
        int16_t mode = kTbStyleAll;
        TbTextStyle style;
        TbTextEditContinuousStyle(edit, &mode, &style);
        EXPECT_EQ(style.font, 3);
        EXPECT_EQ(style.size, 14);
        EXPECT_EQ(style.face, 1);
        if (!c.rightToLeft) {
            // The return character is at offset 3, so the second line begins at 4. From a caret at
            // 1, shift-down keeps the start and carries the end past 4. The later key without
            // shift ends at 9, the length of the text.
            TbTextEditSelectRange(edit, 1, 1);
            TextEditNavigationKey(31, kNavShift, edit);
            EXPECT_EQ(edit->selStart, 1);
            EXPECT_GT(edit->selEnd, 4) << "shift-down moved the end into the second line";
            TextEditNavigationKey(4, 0, edit);
            EXPECT_EQ(edit->selStart, 9) << "end of the last line";
        }
        ForgetNavigationAnchor(edit);
        TbTextEditFree(edit);
    }
}

// Named filters of the structure's list: entries of 114 bytes in 'ST7Q' 0.
class NamedFilters : public dbtest::DatabaseFixture {
protected:
    // The database fixture is set up first, since the structure is created on top of it.
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        path_ = MakeStructure("Filters.7QB");
    }
    std::string path_;
};

TEST_F(NamedFilters, AreFoundByNameAndNeverWritten)
{
    ASSERT_EQ(SaveStyleEntries({ { "Phone", "(###) ###-####" }, { "Code", "~A##" } }), noErr);
    struct Case {
        const char* reference;
        const char* mask;
        int16_t groups;
    };
    // A stored text compiles like one written out: the phone filter has three entry groups and
    // three fixed pieces, hence 6. An unknown name, or the bar with no name, gives an empty filter
    // instead of an error.
    const Case cases[] = {
        { "|Phone", "(___) ___-____", 6 },
        { "|Code", "__", 1 },
        { "|Missing", "", 0 },
        { "|", "", 0 },
    };
    for (const Case& c : cases) {
        Compiled f(c.reference);
        EXPECT_EQ(f.mask, c.mask) << c.reference;
        EXPECT_EQ(FilterGroupCount(f.filter), c.groups) << c.reference;
    }

    // Two entries counted, one and a half stored: the cut one is not read.
    std::vector<uint8_t> bytes(2 + 114 + 60, 0);
    const int16_t count = 2;
    std::memcpy(bytes.data(), &count, 2);
    const char* names[] = { "\003One", "\003Two" };
    const char* texts[] = { "\003&9#", "\003&9#" };
    // An entry has its name at the start and its text 32 bytes in. For the second entry the text
    // ends at 2 + 114 + 36 = 152, which fits in the 176 bytes, so name and text are both present.
    // The whole entry would need 230 bytes, so it has to be refused for its length, not for
    // missing content.
    for (int i = 0; i < 2; ++i) {
        std::memcpy(bytes.data() + 2 + i * 114, names[i], 4);
        if (2 + i * 114 + 36 <= int(bytes.size()))
            std::memcpy(bytes.data() + 2 + i * 114 + 32, texts[i], 4);
    }
    CallWithStructureResFile([&] { WriteResourceData("ST7Q"_os, 0, bytes.data(), int32_t(bytes.size()), true); });
    {
        Compiled one("|One");
        EXPECT_EQ(one.mask, "_");
        // The count in the data says 2, so the reader must also compare each entry with the real
        // size of the resource.
        Compiled two("|Two");
        EXPECT_EQ(FilterGroupCount(two.filter), 0) << "an entry cut by the end is not read";
    }

    // Takes the list away altogether, so that the next lookup has no resource to read.
    CallWithStructureResFile([&] { PseudoRemoveResourceByID("ST7Q"_os, 0, true); });
    {
        Compiled missing("|Phone");
        EXPECT_EQ(FilterGroupCount(missing.filter), 0);
    }
    CallWithStructureResFile([&] {
        Handle h = nullptr;
        // Looking up a name in a missing list must not create that list as a side effect, so
        // fetching the resource still has to fail. The handle starts as null, which lets the
        // cleanup tell whether a copy was made.
        EXPECT_NE(GetResourceCopy("ST7Q"_os, 0, &h, true), noErr) << "the lookup wrote nothing";
        if (h)
            TbHandleDispose(h);
    });
}

} // namespace
