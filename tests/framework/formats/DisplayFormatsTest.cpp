/*
 * Checks how a format string shapes a number's text or a plain text: digit pictures, sections by
 * sign, "&" commands and formats stored under a name. Numbers first become plain text and are then
 * reshaped in the same buffer, while plain texts go straight to the shaping step. Named formats
 * are looked up in a block of bytes that a test lays out by hand, which lets it describe damaged
 * data as well. The fixture routes that lookup to its own handle and restores the former sources
 * afterwards.
 */
#include "framework/formats/DisplayFormats.h"

#include "framework/formats/DateFormats.h"
#include "framework/formats/FormatSettings.h"
#include "framework/formats/NumberTexts.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

struct PStr {
    unsigned char bytes[256];
    PStr(const std::string& s)
    {
        bytes[0] = uint8_t(s.size());
        std::memcpy(bytes + 1, s.data(), s.size());
    }
    operator ConstStringPtr() const { return bytes; }
};

// Answers a single item, the ":" that the time commands need between their groups. Other requests
// get an empty string.
void TimeSeparatorOnly(StringPtr out, int16_t list, int16_t item)
{
    out[0] = 0;
    if (list == 149 && item == 7) {
        out[0] = 1;
        out[1] = ':';
    }
}

// Formats of the default characters: "#" "^" "0" "*" placeholders, "." point, ";"
// sections, blank fill, "&" command. The stored formats come from a handle the test
// builds.
class DisplayFormatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedStartup = SetStartupSettings(StartupSettings {});
        savedSource = SetIndexedTextSource(TimeSeparatorOnly);
        // The lambda reads the member at the time of the call, so a handle that Store makes later
        // in the test is found. It captures the fixture itself, so the source must be replaced
        // before the fixture goes away.
        savedFormats = SetStoredFormatsSource([this] { return stored; });
    }
    // The former source is put back before the handle is disposed, so that the lookup no longer
    // leads to it.
    void TearDown() override
    {
        SetStartupSettings(savedStartup);
        SetIndexedTextSource(savedSource);
        SetStoredFormatsSource(savedFormats);
        if (stored != nullptr)
            TbHandleDispose(stored);
    }
    // Stored formats: a count, then name and text in 34 + 80 bytes each.
    void Store(const std::vector<std::pair<std::string, std::string>>& formats, int16_t count)
    {
        // Entry i starts at 2 + i * kStoredFormatEntrySize. Within an entry, byte 0 is the length
        // of the name and byte 34 that of the text, which leaves room for 33 and 79 characters.
        std::vector<uint8_t> bytes(2 + formats.size() * kStoredFormatEntrySize, 0);
        // The count goes in high byte first and comes from the argument, not from the list, so
        // that a test can claim more entries than it stores. A count of -1 becomes two bytes of
        // 0xFF.
        bytes[0] = uint8_t(uint16_t(count) >> 8);
        bytes[1] = uint8_t(count);
        for (size_t i = 0; i < formats.size(); ++i) {
            uint8_t* entry = bytes.data() + 2 + i * kStoredFormatEntrySize;
            entry[0] = uint8_t(formats[i].first.size());
            std::memcpy(entry + 1, formats[i].first.data(), entry[0]);
            entry[34] = uint8_t(formats[i].second.size());
            std::memcpy(entry + 35, formats[i].second.data(), entry[34]);
        }
        // The former handle is simply overwritten, so a test that calls Store again has to dispose
        // the old one first.
        stored = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*stored, bytes.data(), bytes.size());
    }
    // One buffer goes through both steps, so the eight value bytes that FormatNumber leaves behind
    // the text are still in place when the format is applied.
    static std::string Number(double value, const std::string& format)
    {
        Str255 text;
        FormatNumber(&value, text, false);
        ApplyNumberFormat(text, PStr(format));
        return Text(text);
    }
    // The format changes the text in place and can lengthen it, as when ten digits grow to the 14
    // characters of a phone number. The full 256 bytes of PStr give it that room.
    static std::string Shaped(const std::string& value, const std::string& format)
    {
        PStr text(value);
        ApplyTextFormat(text.bytes, PStr(format));
        return Text(text);
    }
    Handle stored = nullptr;
    StartupSettings savedStartup;
    IndexedTextSource savedSource;
    StoredFormatsSource savedFormats;
};

TEST_F(DisplayFormatsTest, NumberPictures)
{
    struct Case {
        double value;
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        { 12.5, "###.##", "12.5" },
        { 12.5, "###.00", "12.50" },
        { 12, "###.00", "12.00" },
        { 0.5, "###.##", ".5" },
        { 0.5, "##0.00", "0.50" },
        { 1234.5, "###,###.00", "1,234.50" },
        { 5, "###,###.00", "5.00" },         // the separator inside the removed run goes
        { 5, "$###,##0.00", "$5.00" },
        { 0, "$###,##0.00", "$0.00" },
        { 12.5, "^^^^.00", "  12.50" },      // fill characters in front
        { 12.5, "000.00", "012.50" },
        { 7, "**#", "**7" },                 // the fourth kind keeps its character
        { 1234.5, "###.##", "<<<<<" },       // more digits than places
        { 123456, "###,###", "123,456" },
        { 1234567, "###,###", "<<<<<<<" },
        { 3, "#", "3" },
        { 1e20, "###.##", "1.00000e+20" },   // a scientific text passes unchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Number(c.value, c.format)) << c.value << " in " << c.format;
}

// Sections serve positive, negative and zero values in that order. A negative section receives the
// number without its sign, so the brackets can stand for it. When there is no such section, "-"
// goes right before the first digit and takes over a fill character if one stands there: "0012.50"
// becomes "0-12.50". With nothing to take over, the text grows by one.
TEST_F(DisplayFormatsTest, SectionsForNegativeNumbersAndZero)
{
    const struct {
        double value;
        const char* format;
        const char* expected;
    } cases[] = {
        { -12.5, "###.00;(###.00)", "(12.50)" },
        { 12.5, "###.00;(###.00)", "12.50" },
        { -12.5, "###.00", "-12.50" },
        { -12.5, "^^^^.00", " -12.50" },   // the fill right before the digits becomes "-"
        { -12.5, "0000.00", "0-12.50" },
        { -5, "$###", "$-5" },
        { -0.5, "###.##", "-.5" },         // no integer digit: in front of the point
        { -0.5, "##0.00", "-0.50" },
        { -0.5, "^^^.##", "  -.5" },
        { -7, "#", "-7" },
        { -0.5, "0000.00", "-0000.50" },
        { 0, "###.00;-###.00;zero", "zero" },
        { 3, "###.00;-###.00;zero", "3.00" },
        { -3, "###.00;-###.00;zero", "-3.00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Number(c.value, c.format)) << c.value << " in " << c.format;
}

// An empty format and one holding a control character change nothing, and an empty text stays
// empty under a real picture.
TEST_F(DisplayFormatsTest, EmptyAndControlFormatsLeaveTheText)
{
    EXPECT_EQ("12.5", Number(12.5, ""));
    EXPECT_EQ("12.5", Number(12.5, "\x01"));
    PStr empty("");
    ApplyNumberFormat(empty.bytes, PStr("###"));
    EXPECT_EQ("", Text(empty));
}

// "&$" and "&X" write hexadecimal, the latter with four digits and with eight above 0xFFFF. The
// number after "&/" is the time kind, and 0 is used when it is absent. A bare number sets the
// digits of the scientific form: 5 gives 1.2346e+3, and 99 and 20 both end up as 18.
TEST_F(DisplayFormatsTest, SpecialFormats)
{
    const struct {
        double value;
        const char* format;
        const char* expected;
    } cases[] = {
        { 255, "&$", "$FF" },
        { 255, "&$0000", "$00FF" },
        { 255, "&X", "0x00FF" },
        { 65536, "&x", "0x00010000" },
        { 3661, "&/2", "01:01" },
        { 3661.6, "&/", "01:01:02" },     // a real is rounded
        { 3661, "&/7", "1:1:1" },
        { 1234.5678, "&5", "1.2346e+3" },
        { 1234.5678, "&abc", "1.23e+3" },  // not a number: 3 digits
        { 1234.5678, "&99", "1.23456780000000003e+3" }, // at most 18
        { 0.1, "&20", "1.00000000000000006e-1" },        // the exact value, not its text
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Number(c.value, c.format)) << c.value << " in " << c.format;
}

// A leading "|" marks a name, which matches whatever its case. An unknown name leaves the number
// as it was. The second format has 61 characters, of which the lookup returns 40.
TEST_F(DisplayFormatsTest, StoredFormatsByName)
{
    Store({ { "Money", "###.00" }, { "Path", ":" + std::string(60, 'a') } }, 2);
    EXPECT_EQ("12.50", Number(12.5, "|money"));
    EXPECT_EQ("12.5", Number(12.5, "|unknown"));
    Str255 out;
    LookUpStoredFormat(out, PStr("|MONEY"));
    EXPECT_EQ("###.00", Text(out));
    LookUpStoredFormat(out, PStr("|Path"));
    EXPECT_EQ(40, out[0]);
}

// Damage anywhere turns the lookup down: with a count of 2 and data for one entry, even the intact
// first entry is not used. Byte 2 is the length of the first name, right behind the count, and 40
// exceeds the 33 characters it can have.
TEST_F(DisplayFormatsTest, StoredFormatsThatBreakTheirRoomAreNotRead)
{
    // A count beyond the data.
    Store({ { "Money", "###.00" } }, 2);
    EXPECT_EQ("12.5", Number(12.5, "|Money"));
    TbHandleDispose(stored);
    Store({ { "Money", "###.00" } }, -1);
    EXPECT_EQ("12.5", Number(12.5, "|Money"));
    TbHandleDispose(stored);
    // A name longer than its 34 bytes can hold.
    Store({ { "Money", "###.00" } }, 1);
    (*stored)[2] = char(40);
    EXPECT_EQ("12.5", Number(12.5, "|Money"));
    TbHandleDispose(stored);
    // One byte cannot even hold the count. TearDown disposes this last handle.
    stored = TbHandleNew(1);
    EXPECT_EQ("12.5", Number(12.5, "|Money"));
}

// Filling runs from right to left. In "#-#-#" the text "12" puts 2 in the last place and 1 in the
// middle one, and the first place is removed while its dash stays. A text with too many characters
// loses its front, so "abcdef" becomes "cd-ef".
TEST_F(DisplayFormatsTest, TextPictures)
{
    const struct {
        const char* text;
        const char* format;
        const char* expected;
    } cases[] = {
        { "5551234567", "(###) ###-####", "(555) 123-4567" },
        { "1234567", "(###) ###-####", "() 123-4567" },   // the unfilled leading run goes
        { "12", "#-#-#", "-1-2" },                        // one left over: only it goes
        { "12", "^^^-##", "^^^-12" },                     // other kinds stay
        { "abcdef", "##-##", "cd-ef" },                   // the text fills from the right
        { "abc", "#", "abc" },                            // one character: no format
        { "", "###", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Shaped(c.text, c.format)) << c.text << " in " << c.format;
    // On a double-byte system the second byte of a two-byte character is no placeholder.
    EXPECT_EQ("\x82" "abc", Shaped("abc", "\x82^##"));
    // With double bytes on, 0x82 and the "^" after it form one character, so just the two "#"
    // remain and take "bc". Before the switch, "^" was a third place and took the "a".
    StartupSettings s;
    s.systemScript = 1;
    s.doubleByte = true;
    SetStartupSettings(s);
    // No split literal is needed here, since "^" ends the hex escape. A letter from a to f
    // directly behind it would be read as part of the number.
    EXPECT_EQ("\x82^bc", Shaped("abc", "\x82^##"));
    Store({ { "Phone", "(###) ###-####" } }, 1);
    EXPECT_EQ("(555) 123-4567", Shaped("5551234567", "|phone"));
}

} // namespace
