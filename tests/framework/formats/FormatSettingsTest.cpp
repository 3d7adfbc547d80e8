/*
 * Checks that start-up fills the format settings from resources, and that number, date and time
 * texts then follow them. Most tests build a small resource file in a temporary directory, add raw
 * bytes to it and afterwards run the fill or a conversion; the last one opens the shipped file
 * instead. Adding must come after opening, and the fill after adding, since it reads what is there
 * at that moment.
 */
#include "framework/formats/FormatSettings.h"

#include "framework/formats/DateFormats.h"
#include "framework/text/IndexedStrings.h"
#include "framework/formats/NumberTexts.h"
#include "toolbox/Intl.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// A resource file of the test's own with the resources the formats read at start-up.
class FormatSettingsTest : public ::testing::Test {
protected:
    // The start-up settings are saved but not replaced here, because the tests produce them
    // through StartupSettingsFill. The preferences do start from their defaults.
    void SetUp() override
    {
        savedStartup = CurrentStartupSettings();
        savedPreferences = SetFormatPreferences(FormatPreferences {});
        TbIntlResourceReset();
    }
    // The string services go back to an empty set because StartupSettingsFill installs a
    // comparison there. The intl resource is reset at both ends, so one test's separators do not
    // reach the next.
    void TearDown() override
    {
        if (file != kTbResNoFile)
            TbResFileClose(file);
        SetStartupSettings(savedStartup);
        SetFormatPreferences(savedPreferences);
        gIndexedStringServices = IndexedStringServices {};
        TbIntlResourceReset();
    }
    void OpenFile()
    {
        const std::string path = (dir / "Formats.RSR").string();
        TbResFileCreateByName(path);
        file = TbResFileOpenByName(path);
        // An ASSERT inside a helper leaves the helper but not the test that called it. The test is
        // marked as failed and goes on.
        ASSERT_NE(kTbResNoFile, file);
    }
    static void Add(ResType type, int16_t id, const std::vector<uint8_t>& bytes)
    {
        Handle h = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        TbResourceAdd(h, type, id, nullptr);
        ASSERT_EQ(0, TbResErrorGet());
    }
    // Each name has 16 bytes, a length and up to 15 characters. Seven days and twelve months make
    // 19 names, or 304 bytes, so the abbreviation length follows at 304. Days come first, with
    // Sunday at 0, which puts January at 7 * 16 = 112.
    static std::vector<uint8_t> Itl1(const std::vector<std::string>& names, uint8_t abbreviation)
    {
        std::vector<uint8_t> bytes(306, 0);
        for (size_t i = 0; i < names.size(); ++i) {
            bytes[16 * i] = uint8_t(names[i].size());
            std::memcpy(bytes.data() + 16 * i + 1, names[i].data(), names[i].size());
        }
        bytes[304] = abbreviation;
        return bytes;
    }
    testsupport::TempDir dir;
    int16_t file = kTbResNoFile;
    StartupSettings savedStartup;
    FormatPreferences savedPreferences;
};

TEST_F(FormatSettingsTest, StartupFillReadsTheResources)
{
    OpenFile();
    // Byte 0 is the decimal separator, byte 7 the date order (2 is year-month-day) and byte 9 the
    // date separator. Together the last two lead to "2004.09.05" below.
    std::vector<uint8_t> intl(32, 0);
    intl[0] = ',';
    intl[7] = 2;
    intl[9] = '.';
    Add("itl0"_os, 0, intl);
    Add("COM#"_os, 8, { '$', '%', '!', '?', 'x', '|', '_', '~', 'y', 'z' });
    // A count of 3, two empty strings and then "*": the wildcard is the third string of the list,
    // so the empty ones are needed to reach it.
    Add("STR#"_os, 106, { 0, 3, 0, 0, 1, '*' });
    StartupSettingsFill();
    const StartupSettings& s = CurrentStartupSettings();
    EXPECT_EQ(',', s.decimalSeparator);
    // The "x" in fifth place was given on purpose: it has to come out as the "," of the intl
    // resource.
    EXPECT_EQ(0, std::memcmp(s.formatChars, "$%!?,|_~yz", 10)); // the point is the separator
    EXPECT_EQ('*', s.wildcard);
    EXPECT_EQ(0, s.systemScript);
    EXPECT_FALSE(s.doubleByte);

    // These texts show that the filled settings reach the conversions and are not merely stored.
    double half = -0.5;
    Str255 out;
    FormatNumber(&half, out, false);
    EXPECT_EQ("-0,5", Text(out));
    DateToString(DateRecord { 5, 9, 2004 }, out, 15);
    EXPECT_EQ("2004.09.05", Text(out));
    // The string lists now compare through the same rules.
    ASSERT_TRUE(gIndexedStringServices.ComparePStringsIntl);
    const unsigned char a[] = { 3, 'a', 'b', 'c' }, b[] = { 3, 'A', 'B', 'C' };
    EXPECT_EQ(0, gIndexedStringServices.ComparePStringsIntl(a, b, 1));
}

// A resource that is too short is passed over as a whole: the two characters given do not replace
// the first two defaults. The string list claims one string, so there is no third and the wildcard
// remains "@". With no intl resource added, the point stays too.
TEST_F(FormatSettingsTest, StartupFillKeepsDefaultsForMissingOrShortResources)
{
    OpenFile();
    Add("COM#"_os, 8, { '$', '%' });
    Add("STR#"_os, 106, { 0, 1, 0 });
    StartupSettingsFill();
    const StartupSettings& s = CurrentStartupSettings();
    EXPECT_EQ('.', s.decimalSeparator);
    EXPECT_EQ(0, std::memcmp(s.formatChars, StartupSettings {}.formatChars, 10));
    EXPECT_EQ('@', s.wildcard);
}

// The abbreviation length of 4 cuts "dimanche" to "dima" and "septembre" to "sept" in the short
// form, while kind 5 uses the names in full. The fill is not called here, so the names are found
// without it.
TEST_F(FormatSettingsTest, OtherDateKindsUseTheApplicationNames)
{
    OpenFile();
    Add("itl1"_os, 2000,
        Itl1({ "dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "janvier", "fevrier", "mars",
               "avril", "mai", "juin", "juillet", "aout", "septembre", "octobre", "novembre", "decembre" },
             4));
    Str255 out;
    DateToString(DateRecord { 5, 9, 2004 }, out, 5);
    EXPECT_EQ("dimanche, septembre 5, 2004", Text(out));
    DateToString(DateRecord { 5, 9, 2004 }, out, 9);
    EXPECT_EQ("dima, sept 5, 2004", Text(out));
    // The system's kinds keep the layer's own names.
    DateToString(DateRecord { 5, 9, 2004 }, out, 3);
    EXPECT_EQ("Sunday, September 5, 2004", Text(out));
}

// The resources the program ships: its list 149 makes readable times.
TEST_F(FormatSettingsTest, ShippedTimeWords)
{
    // The shipped file is opened for reading alone, so the test cannot alter it.
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, file) << path;
    Str255 out;
    GetIndexedString(out, 149, 7);
    // Tested before the texts, so that a file built without the list fails with that reason and
    // not with a puzzling mismatch.
    if (out[0] == 0)
        FAIL() << "list 149 is not compiled into Framework.RSR";
    TimeToString(3661, out, 3);
    EXPECT_EQ("1 hour 1 minute 1 second", Text(out));
    // 46800 is 13 hours and 300 is 5 minutes, so the 12-hour form shows 1:05. The lower-case "pm"
    // below has to lead back to the same number.
    TimeToString(46800 + 300, out, 5);
    EXPECT_EQ("1:05 PM", Text(out));
    int32_t seconds = 0;
    // The length byte stands in a literal of its own, because the "1" that follows would otherwise
    // be taken into the hex escape.
    StringToTime(reinterpret_cast<ConstStringPtr>("\x07" "1:05 pm"), &seconds);
    EXPECT_EQ(46800 + 300, seconds);
    if (TbResourceGet("COM#"_os, 8) == nullptr)
        FAIL() << "the format resources are not compiled into Framework.RSR";
    StartupSettingsFill();
    EXPECT_EQ(0, std::memcmp(CurrentStartupSettings().formatChars, "#^0*.; &,%", 10));
    // The weekday and the three-letter month show that the filled script is not 1, which would
    // give "Sept 5, 2004".
    DateToString(DateRecord { 5, 9, 2004 }, out, 6);
    EXPECT_EQ("Sun, Sep 5, 2004", Text(out));
}

} // namespace
