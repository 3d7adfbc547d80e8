/*
 * Checks the system object: ticks and random numbers, click counting, the file type table, display
 * formats, colours, fonts, input state and serial ports. Much of this state is shared by the whole
 * process, so a fixture resets the file types, input and dialog script around its tests.
 * Resource-based tests build a resource file in memory, make it the application's file for a
 * scope, then call the loader and query the result. Time, keys and dialog answers are likewise fed
 * in by the tests, which keeps the outcomes independent of a real user or screen.
 */
#include "framework/core/VSystem.h"

#include "framework/core/VString.h"
#include "framework/core/VTextFormSettings.h"
#include "framework/files/FileTypeTable.h"
#include "host/Clock.h"
#include "host/DialogProvider.h"
#include "host/InputState.h"
#include "host/SerialPorts.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"

#include "tests/framework/core/DisplaySettingsFixture.h"
#include "tests/framework/core/ResourceFileBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using testsupport::ResourceBytes;
using testsupport::ScopedApplicationResFile;
using testsupport::TestResourceFile;

// Nanoseconds in a millisecond, the unit the manual clock is set in.
constexpr int64_t kMs = 1000000;

// Resetting on both sides keeps rows, pressed keys and unused dialog answers from passing between
// these tests and others in the same process. Individual tests can thus leave keys down or types
// registered.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFileTypes();
        HostInputReset();
        DialogScript().Reset();
    }
    void TearDown() override
    {
        ResetFileTypes();
        HostInputReset();
        DialogScript().Reset();
    }
};

// One 'FMAP' row.
void Row(ResourceBytes& b, OSType type, OSType alternate, OSType extension, bool flag)
{
    // A row takes 14 bytes: three four-byte codes, a byte whose top bit is the flag, and a padding
    // byte. The row count ahead of the rows is written by the caller.
    b.U32(type).U32(alternate).U32(extension).U8(flag ? 0x80 : 0).U8(0);
}

TEST_F(SystemTest, TicksAreMillisecondsTimesSixOverAHundredIn64Bits)
{
    HostManualClock clock;
    // The result is rounded down: 16 ms gives 96 / 100 = 0 ticks, 17 ms gives 102 / 100 = 1. At
    // 715827883 ms the product is 4294967298, which would be 2 in 32 bits and give 0 ticks. The
    // last case gives exactly 4294967296 ticks, so the returned 32-bit count is 0.
    struct Case {
        int64_t ms;
        uint32_t ticks;
    } cases[] = {
        { 0, 0 },
        { 16, 0 },
        { 17, 1 },
        { 1000, 60 },
        // Where a 32-bit product would wrap to 0.
        { 715827882, 42949672 },
        { 715827883, 42949672 },
        { 8LL * 86400 * 1000 + 1000, 41472060 },
        // 2^32 ticks: the count wraps cleanly.
        { 71582788267LL, 0 },
    };
    for (const Case& c : cases) {
        clock.Set(c.ms * kMs);
        EXPECT_EQ(c.ticks, VSystem::GetTicks()) << c.ms;
        // The same origin as the toolbox's ticks (they round the nanoseconds alone).
        const uint32_t tb = TbTicksGet();
        // The toolbox may be one tick ahead but not behind: the difference is unsigned, so a
        // negative one would become huge and fail.
        EXPECT_LE(tb - VSystem::GetTicks(), 1u) << c.ms;
    }
}

TEST_F(SystemTest, RandomStaysInsideItsRange)
{
    // A fixed seed makes the 2000 draws the same on each run.
    TbRandomSetSeed(99);
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        // The first argument is the base and the distance between the two is the number of values,
        // whichever is larger. So (10, 5) gives 10 to 14, and (5, 10) gives 5 to 9 without the 10.
        const int32_t v = VSystem::Random(10, 5);
        ASSERT_GE(v, 10);
        ASSERT_LE(v, 14);
        seen.insert(v);
        const int32_t w = VSystem::Random(5, 10);
        ASSERT_GE(w, 5);
        ASSERT_LE(w, 9);
        // The distance here is 4294967295, which does not fit a signed 32-bit number.
        const int32_t wide = VSystem::Random(INT32_MIN, INT32_MAX);
        ASSERT_GE(int64_t(wide), int64_t(INT32_MIN));
    }
    EXPECT_EQ(5u, seen.size());
    // Equal bounds leave a distance of 0, and the base itself comes back.
    EXPECT_EQ(3, VSystem::Random(3, 3));
}

TEST_F(SystemTest, ClicksCountByDistanceAndTime)
{
    VSystem system;
    const uint32_t t = 1000;
    // One tick inside the limit. The limit itself is already too late, as the later step with
    // exactly GetDoubleClickTime between the clicks shows.
    const uint32_t soon = VSystem::GetDoubleClickTime() - 1;
    EXPECT_EQ(1, system.GetClickCount({ false, 100, 100, t }));
    // 3 pixels apart: a new single click.
    EXPECT_EQ(1, system.GetClickCount({ false, 103, 100, t + 1 }));
    // 2 pixels and within the double-click time: the second of a double click.
    EXPECT_EQ(2, system.GetClickCount({ false, 105, 98, t + 2 }));
    // The same click asked again keeps its count.
    EXPECT_EQ(2, system.GetClickCount({ false, 105, 98, t + 2 }));
    // Time is measured from the previous click and not from the first of the series, so a third
    // click can still count although more time has passed since the start.
    EXPECT_EQ(3, system.GetClickCount({ false, 105, 98, t + 2 + soon }));
    // Too late: a single click again.
    EXPECT_EQ(1, system.GetClickCount({ false, 105, 98, t + 2 + soon + VSystem::GetDoubleClickTime() }));
    // With the first field true the event counts as no click and gives 0, wherever and whenever it
    // happens.
    EXPECT_EQ(0, system.GetClickCount({ true, 105, 98, t + 9999 }));
    int32_t x = 0, y = 0;
    system.GetLastClickPosition(x, y);
    EXPECT_EQ(105, x);
    EXPECT_EQ(98, y);
}

TEST_F(SystemTest, AClickAcrossTheTickWrapStillCounts)
{
    VSystem system;
    EXPECT_EQ(1, system.GetClickCount({ false, 10, 10, 0xFFFFFFF0u }));
    // The unsigned difference 0x00000002 - 0xFFFFFFF0 is 18 ticks, so the second click still falls
    // within the double-click time. Comparing the two times directly would make it look earlier
    // than the first.
    EXPECT_EQ(2, system.GetClickCount({ false, 10, 10, 0x00000002u }));
}

TEST_F(SystemTest, TheFirstClickIsASingleOne)
{
    VSystem system;
    int32_t x = 0, y = 0;
    system.GetLastClickPosition(x, y);
    // The starting position lies far from any point on the screen, so the first click cannot be
    // taken for the second of a pair, even at (0, 0).
    EXPECT_EQ(-32000, x);
    EXPECT_EQ(-32000, y);
    EXPECT_EQ(1, system.GetClickCount({ false, 0, 0, VSystem::GetTicks() }));
}

TEST_F(SystemTest, NormalizedExtensions)
{
    // The normal form drops a leading dot, turns letters to upper case and fills the end with
    // zeros in place of spaces. All spellings of an extension thus compare as one code, and blanks
    // alone become 0.
    struct Case {
        OSType code, normal;
    } cases[] = {
        { ".txt"_os, MakeOSType('T', 'X', 'T', 0) },
        { "TXT "_os, MakeOSType('T', 'X', 'T', 0) },
        { "txt "_os, MakeOSType('T', 'X', 'T', 0) },
        { "    "_os, 0 },
        { "JPEG"_os, "JPEG"_os },
        { "7z  "_os, MakeOSType('7', 'Z', 0, 0) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.normal, VSystem::NormalizeExtension(c.code)) << std::hex << c.code;
    EXPECT_EQ(VSystem::NormalizeExtension(".txt"_os), VSystem::NormalizeExtension("TXT "_os));

    // The extension is what follows the last dot. One that does not fit four characters, such as
    // "markdown", gives 0 just like a name without a dot.
    struct NameCase {
        const char* name;
        OSType extension;
    } names[] = {
        { "report.txt", MakeOSType('T', 'X', 'T', 0) },
        { "a.b.html", "HTML"_os },
        { "archive.tar.gz", MakeOSType('G', 'Z', 0, 0) },
        { "notes.markdown", 0 },
        { "report", 0 },
    };
    for (const NameCase& n : names)
        EXPECT_EQ(n.extension, VSystem::GetExtensionOfName(VStr<255>(n.name))) << n.name;
}

TEST_F(SystemTest, TextByNameFollowsTheExtensionRowAndItsFlag)
{
    // The arguments are type, extension and alternate code. A row registered this way has its flag
    // off, which the lookups below depend on.
    VSystem::RegisterFileType("HTML"_os, "HTM "_os, "TEXT"_os);
    const VStr<255> plain("report");
    const VStr<255> page("index.htm");
    const VStr<255> unknown("index.xyz");
    EXPECT_EQ("TEXT"_os, VSystem::GetTypeForAlternate("TEXT"_os, false, &plain));
    EXPECT_EQ("TEXT"_os, VSystem::GetTypeForAlternate("TEXT"_os, true, &plain));
    // The name's extension leads to the HTML row, and the requested flag agrees with the row's, so
    // the row's type wins. When true is asked for instead, or the extension is unknown, the answer
    // stays TEXT.
    EXPECT_EQ("HTML"_os, VSystem::GetTypeForAlternate("TEXT"_os, false, &page));
    EXPECT_EQ("TEXT"_os, VSystem::GetTypeForAlternate("TEXT"_os, true, &page));
    EXPECT_EQ("TEXT"_os, VSystem::GetTypeForAlternate("TEXT"_os, false, &unknown));
    // The wildcard stands for itself and needs neither a row with that alternate code nor a name.
    EXPECT_EQ(kFileTypeWildcard, VSystem::GetTypeForAlternate(kFileTypeWildcard, true, nullptr));
}

TEST_F(SystemTest, AlternatesLookAtTheFirstRowAndOnceMore)
{
    TestResourceFile file;
    ResourceBytes b;
    // The resource opens with a 16-bit row count, and the five rows follow directly.
    b.U16(5);
    Row(b, "AAA1"_os, "ALTX"_os, "AA1 "_os, true);
    Row(b, "AAA2"_os, "ALTX"_os, "AA2 "_os, false);
    Row(b, "BBB1"_os, "ALTY"_os, "BB1 "_os, true);
    Row(b, "BBB2"_os, "ALTY"_os, "BB2 "_os, true);
    Row(b, "BBB3"_os, "ALTY"_os, "BB3 "_os, false);
    file.Add(kFileTypeMapResource, 128, b.bytes);
    ScopedApplicationResFile app(file.file());
    VSystem system;
    system.LoadFileTypeMaps();
    EXPECT_EQ("AAA1"_os, VSystem::GetTypeForAlternate("ALTX"_os, true, nullptr));
    // The first ALTX row has its flag on, so a request for false moves to the second row.
    EXPECT_EQ("AAA2"_os, VSystem::GetTypeForAlternate("ALTX"_os, false, nullptr));
    EXPECT_EQ("BBB1"_os, VSystem::GetTypeForAlternate("ALTY"_os, true, nullptr));
    // The second look takes the next row whatever its flag; the third is never seen.
    EXPECT_EQ("BBB2"_os, VSystem::GetTypeForAlternate("ALTY"_os, false, nullptr));
    EXPECT_EQ(0u, VSystem::GetTypeForAlternate("NONE"_os, false, nullptr));
    // A removed row is not found any more.
    VSystem::RemoveFileType("AAA1"_os);
    // Only AAA2 is left for this code. Its flag is off and there is no further row to fall back
    // on, so a request for true finds nothing.
    EXPECT_EQ(0u, VSystem::GetTypeForAlternate("ALTX"_os, true, nullptr));
    EXPECT_EQ("AAA2"_os, VSystem::GetTypeForAlternate("ALTX"_os, false, nullptr));
}

TEST_F(SystemTest, ATypeRegisteredTwiceKeepsItsFirstRow)
{
    VSystem::RegisterFileType("TEXT"_os, "TXT "_os, "TEXT"_os);
    // The whole second registration is ignored, which is why its DOC extension leads to no type
    // afterwards.
    VSystem::RegisterFileType("TEXT"_os, "DOC "_os, "WORD"_os);
    EXPECT_EQ(MakeOSType('T', 'X', 'T', 0), VSystem::GetExtensionForType("TEXT"_os));
    EXPECT_EQ("TEXT"_os, VSystem::GetAlternateForType("TEXT"_os));
    EXPECT_EQ(0u, VSystem::GetTypeForExtension(MakeOSType('D', 'O', 'C', 0)));
}

TEST_F(SystemTest, FileTypeMapsLoadEveryResourceAndRefuseBadCounts)
{
    TestResourceFile file;
    ResourceBytes good;
    good.U16(2);
    Row(good, "TEXT"_os, "TEXT"_os, "txt "_os, false);
    Row(good, "JPEG"_os, "PICT"_os, "JPG "_os, true);
    file.Add(kFileTypeMapResource, 128, good.bytes);
    ResourceBytes tooMany; // claims three rows, holds one
    // Three rows need 2 + 3 * 14 = 44 bytes but only 16 are there. The resource is refused as a
    // whole, so its one complete row is not taken either.
    tooMany.U16(3);
    Row(tooMany, "BAD1"_os, "BAD1"_os, "BD1 "_os, false);
    file.Add(kFileTypeMapResource, 129, tooMany.bytes);
    ResourceBytes negative;
    // Read as a signed number this count is -1. The row behind it would show up as BAD2 if the
    // count were accepted.
    negative.U16(0xFFFF);
    Row(negative, "BAD2"_os, "BAD2"_os, "BD2 "_os, false);
    file.Add(kFileTypeMapResource, 130, negative.bytes);
    // A single byte is too short even for the count.
    file.Add(kFileTypeMapResource, 131, { 0 });
    ResourceBytes more;
    more.U16(1);
    // This resource follows the refused ones, so finding HTML shows that a bad map does not end
    // the loading.
    Row(more, "HTML"_os, "TEXT"_os, ".htm"_os, false);
    file.Add(kFileTypeMapResource, 132, more.bytes);

    ScopedApplicationResFile app(file.file());
    VSystem system;
    system.LoadFileTypeMaps();
    EXPECT_EQ(MakeOSType('T', 'X', 'T', 0), VSystem::GetExtensionForType("TEXT"_os));
    EXPECT_EQ("JPEG"_os, VSystem::GetTypeForExtension(MakeOSType('J', 'P', 'G', 0)));
    EXPECT_TRUE(VSystem::GetFlagForType("JPEG"_os));
    EXPECT_EQ("PICT"_os, VSystem::GetAlternateForType("JPEG"_os));
    EXPECT_EQ(MakeOSType('H', 'T', 'M', 0), VSystem::GetExtensionForType("HTML"_os));
    EXPECT_FALSE(VSystem::IsKnownFileType("BAD1"_os));
    EXPECT_FALSE(VSystem::IsKnownFileType("BAD2"_os));
    EXPECT_TRUE(VSystem::IsKnownFileType(kFileTypeWildcard));
}

TEST_F(SystemTest, EveryMapEntryIsARowAndTheWildcardRowComesAfterThem)
{
    TestResourceFile file;
    ResourceBytes first;
    first.U16(2);
    Row(first, "TEXT"_os, "TEXT"_os, "txt "_os, false);
    // The same type twice, with another extension and flag. Loading keeps both rows, whereas
    // registering a type that is already known adds none.
    Row(first, "TEXT"_os, "TEXT"_os, "asc "_os, true);
    file.Add(kFileTypeMapResource, 128, first.bytes);
    ResourceBytes second;
    second.U16(1);
    Row(second, "JPEG"_os, "PICT"_os, "jpg "_os, false);
    file.Add(kFileTypeMapResource, 129, second.bytes);
    ScopedApplicationResFile app(file.file());
    VSystem system;
    system.LoadFileTypeMaps();

    const OSType expected[] = { "TEXT"_os, "TEXT"_os, "JPEG"_os, kFileTypeWildcard };
    // Rows keep the order of the resources and of the entries inside each; the index runs from 0.
    ASSERT_EQ(CountFileTypeRows(), int32_t(std::size(expected)));
    for (int32_t i = 0; i < CountFileTypeRows(); ++i) {
        FileTypeRow row{};
        ASSERT_TRUE(GetFileTypeRow(i, row));
        EXPECT_EQ(row.type, expected[i]) << i;
    }
    // The type answers from its first row; its second extension still leads to it.
    EXPECT_EQ(MakeOSType('T', 'X', 'T', 0), VSystem::GetExtensionForType("TEXT"_os));
    // The second TEXT row has its flag on, so false shows that the flag, too, is read from the
    // first row.
    EXPECT_FALSE(VSystem::GetFlagForType("TEXT"_os));
    EXPECT_EQ("TEXT"_os, VSystem::GetTypeForExtension(MakeOSType('A', 'S', 'C', 0)));
    // The second row is the "once more" of a search by alternate code.
    EXPECT_EQ("TEXT"_os, VSystem::GetTypeForAlternate("TEXT"_os, true, nullptr));
    EXPECT_EQ("JPEG"_os, VSystem::GetTypeForAlternate("PICT"_os, false, nullptr));
    // An alternate code of 0 finds no row, the wildcard's included.
    EXPECT_EQ(0u, VSystem::GetTypeForAlternate(0, false, nullptr));

    // Registering keeps a type's first row and appends after the wildcard row.
    VSystem::RegisterFileType("TEXT"_os, "DOC "_os, "WORD"_os);
    VSystem::RegisterFileType("HTML"_os, "HTM "_os, "TEXT"_os);
    // Four loaded rows plus HTML make five; the repeated TEXT adds nothing.
    ASSERT_EQ(CountFileTypeRows(), 5);
    FileTypeRow last{};
    ASSERT_TRUE(GetFileTypeRow(4, last));
    EXPECT_EQ(last.type, "HTML"_os);
    EXPECT_EQ(0u, VSystem::GetTypeForExtension(MakeOSType('D', 'O', 'C', 0)));

    // Loading again starts afresh.
    system.LoadFileTypeMaps();
    EXPECT_EQ(CountFileTypeRows(), 4);
    EXPECT_FALSE(VSystem::IsKnownFileType("HTML"_os));
}

TEST_F(SystemTest, AMissingFileTypeMapLeavesOnlyTheWildcardRow)
{
    // This row is here to show that loading clears the table even when there is no map to fill it
    // from.
    VSystem::RegisterFileType("TEXT"_os, "TXT "_os, "TEXT"_os);
    VSystem system;
    system.LoadFileTypeMaps();
    EXPECT_FALSE(VSystem::IsKnownFileType("TEXT"_os));
    EXPECT_EQ(1, CountFileTypeRows());
    EXPECT_TRUE(VSystem::IsKnownFileType(kFileTypeWildcard));
    EXPECT_EQ(kFileTypeWildcard, VSystem::GetExtensionForType(kFileTypeWildcard));
    // A resource file without 'FMAP' gives the same.
    TestResourceFile file;
    ScopedApplicationResFile app(file.file());
    system.LoadFileTypeMaps();
    EXPECT_TRUE(VSystem::IsKnownFileType(kFileTypeWildcard));
    EXPECT_FALSE(VSystem::IsKnownFileType("TEXT"_os));
}

TEST_F(SystemTest, GeneratedTypesNeverMeetARegisteredOne)
{
    const OSType first = VSystem::RegisterGeneratedType("ALT1"_os);
    const OSType second = VSystem::RegisterGeneratedType("ALT2"_os);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, VSystem::GetTypeForAlternate("ALT1"_os, false, nullptr));
    // Removing a row must not make codes repeat. A code derived from the number of rows would do
    // so here: after the removal there is one row again, as there was when the second type was
    // made.
    VSystem::RemoveFileType(first);
    const OSType third = VSystem::RegisterGeneratedType("ALT3"_os);
    EXPECT_NE(second, third);
    EXPECT_EQ("ALT3"_os, VSystem::GetAlternateForType(third));
    // The extension is stored in its normal form, so ".xyz" is found and returned as XYZ.
    const OSType forExtension = VSystem::RegisterGeneratedExtension(".xyz"_os);
    EXPECT_EQ(forExtension, VSystem::GetTypeForExtension(MakeOSType('X', 'Y', 'Z', 0)));
    EXPECT_EQ(MakeOSType('X', 'Y', 'Z', 0), VSystem::GetExtensionForType(forExtension));
}

TEST_F(SystemTest, CustomColoursStartWithTheSixteenDefaults)
{
    VSystem system;
    // Red is in the lowest byte and blue in the third, so 0x0000FF is red and 0xFF0000 is blue.
    const std::array<uint32_t, 16> expected = {
        0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF,
        0x888888, 0x000088, 0x008800, 0x880000, 0x008888, 0x888800, 0x880088, 0xCCCCCC,
    };
    EXPECT_EQ(expected, system.GetCustomColors());
}

TEST_F(SystemTest, AskColorIsTrueOnlyForAConfirmedChange)
{
    VSystem system;
    // The components have 16 bits each, while the dialog works with 8. This red is passed to it as
    // 0x0000FF.
    RGBColor c { 0xFFFF, 0, 0 };
    // Cancel (an empty script).
    EXPECT_FALSE(system.AskColor(c));
    // The same colour confirmed.
    DialogScript().Push(DialogScriptStep::Color(0x0000FF));
    EXPECT_FALSE(system.AskColor(c));
    EXPECT_EQ(0x0000FFu, DialogScript().LastColorRequest().color);
    // The dialog is opened with the system's own custom colours.
    EXPECT_EQ(system.GetCustomColors(), DialogScript().LastColorRequest().customColors);
    // Blue 0x80, green 0xFF, red 0. On the way back each byte is repeated to fill 16 bits, so 0x80
    // becomes 0x8080 and 0xFF becomes 0xFFFF.
    DialogScript().Push(DialogScriptStep::Color(0x80FF00));
    EXPECT_TRUE(system.AskColor(c));
    EXPECT_EQ(0x0000, c.red);
    EXPECT_EQ(0xFFFF, c.green);
    EXPECT_EQ(0x8080, c.blue);
}

TEST_F(SystemTest, AMPMWordsComeFromList9003)
{
    VStr<255> word;
    {
        VSystem system;
        // Without a resource file the word is empty; GetAMPMWord itself puts no default in its
        // place.
        system.GetAMPMWord(word, false);
        EXPECT_EQ(0, word.GetLength());
    }
    TestResourceFile file;
    ResourceBytes list;
    // The list is a 16-bit count followed by strings that each start with a length byte. Item 1 is
    // the morning word and item 2 the afternoon one; the argument true selects the second.
    list.U16(2).Pascal("AM").Pascal("PM");
    file.Add("STR#"_os, kAMPMListId, list.bytes);
    ScopedApplicationResFile app(file.file());
    VSystem system;
    system.GetAMPMWord(word, true);
    EXPECT_TRUE(word.EqualsCString("PM"));
    system.GetAMPMWord(word, false);
    EXPECT_TRUE(word.EqualsCString("AM"));
}

TEST_F(SystemTest, ABrokenAMPMListIsReadNoFurtherThanItsData)
{
    TestResourceFile file;
    ResourceBytes list;
    list.U16(2).Pascal("AM").U8(200).U8('P'); // the second item claims 200 bytes
    file.Add("STR#"_os, kAMPMListId, list.bytes);
    ScopedApplicationResFile app(file.file());
    VSystem system;
    VStr<255> word;
    system.GetAMPMWord(word, true);
    // The damaged item gives an empty word and not the one character that is present. The item
    // before it is still readable.
    EXPECT_EQ(0, word.GetLength());
    system.GetAMPMWord(word, false);
    EXPECT_TRUE(word.EqualsCString("AM"));
}

// A 'STR#' list whose item n is words[n - 1], or empty where words has no entry.
std::vector<uint8_t> StringList(const std::vector<std::pair<int, std::string>>& items, int count)
{
    ResourceBytes list;
    list.U16(uint16_t(count));
    // Gaps have to be written as empty strings, because an item is found by walking over those
    // before it. Leaving one out would shift the later numbers.
    for (int n = 1; n <= count; ++n) {
        std::string text;
        for (const auto& [item, word] : items)
            if (item == n)
                text = word;
        list.Pascal(text);
    }
    return list.bytes;
}

TEST_F(SystemTest, OneSourceFeedsTheDisplaysAndTheReadings)
{
    // Everything the fill writes is put back afterwards; it starts from settings that
    // differ from any locale's, so that each value seen was written by the fill.
    testsupport::ScopedDisplaySettings display(5, '-', ',');
    {
        TextFormSettings odd = CurrentTextFormSettings();
        odd.amWord = odd.pmWord = u"?";
        SetTextFormSettings(odd);
    }
    TestResourceFile file;
    file.Add("STR#"_os, kAMPMListId, StringList({ { 1, "vorm." }, { 2, "nachm." } }, 2));
    // The false word's number also serves as the list's length, so the list ends with that item.
    file.Add("STR#"_os, kCommandListDefault,
             StringList({ { kTrueWordItem, "Wahr" }, { kFalseWordItem, "Falsch" } }, kFalseWordItem));
    ScopedApplicationResFile app(file.file());
    VSystem system;
    system.FillFormatSettings();

    const TextFormSettings& text = CurrentTextFormSettings();
    // The pointer leads straight into the resource's data, where the separators are single bytes
    // at fixed offsets. They are widened below to compare with the 16-bit settings.
    const uint8_t* intl = reinterpret_cast<const uint8_t*>(*TbIntlResourceGet(0));
    EXPECT_EQ(text.decimalSeparator, system.GetDecimalSeparator());
    EXPECT_EQ(text.dateSeparator, system.GetDateSeparator());
    EXPECT_EQ(text.timeSeparator, system.GetTimeSeparator());
    EXPECT_EQ(text.dateOrder, system.GetLongDateOrder());
    EXPECT_EQ(char16_t(intl[kTbIntlDecimalSeparator]), text.decimalSeparator);
    EXPECT_EQ(char16_t(intl[kTbIntlDateSeparator]), text.dateSeparator);
    EXPECT_EQ(int32_t(intl[kTbIntlDateOrder]), text.dateOrder);
    EXPECT_EQ(char16_t(CurrentStartupSettings().decimalSeparator), text.decimalSeparator);
    // The decimal separator is held twice in the startup settings, and the two have to agree.
    EXPECT_EQ(CurrentStartupSettings().formatChars[4], CurrentStartupSettings().decimalSeparator);
    EXPECT_EQ(text.amWord, u"vorm.");
    EXPECT_EQ(text.pmWord, u"nachm.");
    EXPECT_EQ(text.trueWord, u"Wahr");
    EXPECT_EQ(text.falseWord, u"Falsch");

    // What the displays write, the readings read back.
    VStr<80> s;
    // Writing and reading share one date order, so the result does not depend on the locale. Day
    // 31 cannot be taken for a month, so a mix-up of the two would show.
    s.FromDate(DateRecord{ 31, 12, 1999 });
    DateRecord back;
    EXPECT_EQ(s.GetDate(back), (DateRecord{ 31, 12, 1999 })) << s.GetLength();
    s.FromReal(2.5);
    EXPECT_DOUBLE_EQ(s.GetReal(), 2.5);
    s.FromBoolean(true);
    EXPECT_TRUE(s.EqualsCString("Wahr"));
    EXPECT_TRUE(s.GetBoolean());
    s.FromUniCString(u"10 nachm.");
    // The afternoon word just loaded adds twelve hours: 10 becomes 22, given as 79200 seconds.
    EXPECT_EQ(s.GetHour(), 22 * 3600);
}

TEST_F(SystemTest, WithoutTheListsTheLocaleDesignatorsAndTheDefaultWordsServe)
{
    // The fill overwrites shared settings, so this guard is declared first and puts them back when
    // the test ends.
    testsupport::ScopedDisplaySettings display;
    VSystem system;
    system.FillFormatSettings();
    const TextFormSettings& text = CurrentTextFormSettings();
    const std::u16string am = system.GetAMDesignator();
    // A locale may have no designator, in which case AM is used, or one that starts with a space,
    // which is dropped.
    EXPECT_EQ(text.amWord, am.empty() ? u"AM" : am.substr(am[0] == u' ' ? 1 : 0));
    EXPECT_EQ(text.trueWord, u"True");
    EXPECT_EQ(text.falseWord, u"False");
}

TEST_F(SystemTest, CharacterClasses)
{
    // The six columns are kinds 0 to 5. Among these samples kind 5 accepts only the digit, and the
    // underscore goes with the letters. A tab passes kind 0 but a line feed passes none, and 174
    // and 175 stand on either side of a boundary. A kind outside the table gives false.
    struct Case {
        uint8_t c;
        bool kinds[6];
    } cases[] = {
        { 'a', { true, true, true, true, true, false } },
        { '7', { true, true, false, true, false, true } },
        { '_', { true, true, true, true, true, false } },
        { ' ', { true, false, false, false, false, false } },
        { 9, { true, false, false, false, false, false } },
        { 10, { false, false, false, false, false, false } },
        { 130, { true, true, true, false, false, false } },
        { 174, { true, true, true, false, false, false } },
        { 175, { true, false, false, false, false, false } },
    };
    for (const Case& c : cases)
        for (int kind = 0; kind < 6; ++kind)
            EXPECT_EQ(c.kinds[kind], VSystem::IsCharOfClass(c.c, kind)) << int(c.c) << " kind " << kind;
    EXPECT_FALSE(VSystem::IsCharOfClass('a', 6));
}

TEST_F(SystemTest, KeysComeFromTheInputTable)
{
    EXPECT_FALSE(VSystem::IsAnyKeyDown(false));
    // Keys stay down until they are released or reset, so the later checks build on this one.
    HostInputSetKey(kHostKeyLeftShift, true);
    EXPECT_TRUE(VSystem::IsShiftKeyDown());
    EXPECT_TRUE(VSystem::IsAnyKeyDown(false));
    // With true, Shift alone does not count as a key; with false it does. Adding Q then satisfies
    // both.
    EXPECT_FALSE(VSystem::IsAnyKeyDown(true));
    HostInputSetKey('Q', true);
    EXPECT_TRUE(VSystem::IsAnyKeyDown(true));
    HostInputSetKey(kHostKeyRightButton, true);
    // The right button is enough for the general question, while the left one is reported
    // separately.
    EXPECT_TRUE(VSystem::IsMouseButtonDown());
    EXPECT_FALSE(VSystem::IsLeftButtonDown());
    HostInputSetPointer(40, 50);
    int32_t x = 0, y = 0;
    VSystem::GetCursorPosition(x, y);
    EXPECT_EQ(40, x);
    EXPECT_EQ(50, y);
}

TEST_F(SystemTest, HeadlessScreenAndDocumentArea)
{
    ScreenArea screen;
    EXPECT_TRUE(VSystem::GetScreenRect(screen));
    // The width is one less than the headless screen's full width.
    EXPECT_EQ(kHeadlessScreenWidth - 1, screen.width);
    ScreenArea area;
    // The margins are left, top, right and bottom, with 5 more on each side. The width thus loses
    // 4 + 4 + 10 = 18 and the height 30 + 4 + 10 = 44. The menu bar moves the top edge down but
    // does not enter the height difference.
    VSystem::GetDocumentAreaRect({ 4, 30, 4, 4 }, area);
    EXPECT_EQ(9, area.x);
    EXPECT_EQ(30 + kHeadlessMenuBarHeight + 5, area.y);
    EXPECT_EQ(screen.width - 18, area.width);
    EXPECT_EQ(screen.height - 44, area.height);
    EXPECT_EQ(0, VSystem::GetMainWindow());
}

TEST_F(SystemTest, VersionLocaleAndDates)
{
    VSystem system;
    EXPECT_EQ(kOSVersionCurrent, VSystem::GetOSVersion());
    EXPECT_NE(0, system.GetDecimalSeparator());
    EXPECT_GE(system.GetFirstDayOfWeek(), 0);
    EXPECT_LE(system.GetFirstDayOfWeek(), 6);

    DateRecord date { 31, 12, 1999 };
    int32_t seconds = 23 * 3600 + 30 * 60;
    // 23:30 plus one hour passes midnight, so day, month and year all roll over and 1800 seconds
    // remain. Both the date and the seconds are changed in place.
    VSystem::AddTimeToDateTime(3600, date, seconds, false);
    EXPECT_EQ(1, date.day);
    EXPECT_EQ(1, date.month);
    EXPECT_EQ(2000, date.year);
    EXPECT_EQ(30 * 60, seconds);
    // With true the time is subtracted: 1800 - 3661 = -1861. A day of 86400 seconds is borrowed,
    // which leaves 84539, or 23:28:59 on the day before.
    VSystem::AddTimeToDateTime(3600 + 61, date, seconds, true);
    EXPECT_EQ(31, date.day);
    EXPECT_EQ(1999, date.year);
    EXPECT_EQ(23 * 3600 + 28 * 60 + 59, seconds);
}

TEST_F(SystemTest, SerialPortsHaveOneFixedNumbering)
{
    // Numbers start at 1 and each kind of port has its own block: ttyS from 1, ttyUSB from 33,
    // ttyACM from 65. Outside 1 to 96 the name is empty. A stored number therefore means the same
    // device name whatever is plugged in.
    EXPECT_EQ("/dev/ttyS0", SerialPortName(1));
    EXPECT_EQ("/dev/ttyS31", SerialPortName(32));
    EXPECT_EQ("/dev/ttyUSB0", SerialPortName(33));
    EXPECT_EQ("/dev/ttyACM0", SerialPortName(65));
    EXPECT_EQ("", SerialPortName(97));
    EXPECT_EQ("", SerialPortName(0));
    // The lists start with a pair that does not belong together, since 5 would be /dev/ttyS4. If
    // the call appended instead of replacing, the loop below would fail. A machine without ports
    // gives two empty lists.
    std::vector<int32_t> numbers { 5 };
    std::vector<std::string> names { "x" };
    EXPECT_TRUE(VSystem::ListSerialPorts(numbers, names));
    ASSERT_EQ(numbers.size(), names.size());
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(SerialPortName(numbers[i]), names[i]);
}

TEST_F(SystemTest, FontListsAndNumbers)
{
    VSystem system;
    // The lists have to be loaded before names or descriptions are asked for. The DejaVu fonts
    // must be installed on the machine that runs this test.
    system.LoadFontLists();
    const auto& all = system.GetFontNames(true);
    EXPECT_NE(all.end(), std::find(all.begin(), all.end(), "DejaVu Sans"));
    const auto& scalable = system.GetFontNames(false);
    EXPECT_NE(scalable.end(), std::find(scalable.begin(), scalable.end(), "DejaVu Sans Mono"));
    // Case is ignored in the search, and the description holds the face name in the font's own
    // spelling.
    FontDescription* d = system.FindFontDescription("dejavu sans", false);
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("DejaVu Sans", d->faceName);
    EXPECT_GT(d->outPrecision, 1);
    EXPECT_EQ(nullptr, system.FindFontDescription("No Such Face", false));
    // With true an unknown face gets a new description, which later searches find again under any
    // case.
    FontDescription* made = system.FindFontDescription("No Such Face", true);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, system.FindFontDescription("NO SUCH FACE", false));
    // Comparing the pointers shows that an entry stays where it is when another is added, so
    // callers can go on holding d.
    EXPECT_EQ(d, system.FindFontDescription("DejaVu Sans", false));

    VStr<255> name("DejaVu Serif");
    // The number is good for the way back: asking for its name gives the same face again.
    const int16_t number = VSystem::GetFontNumber(name);
    VStr<255> back;
    VSystem::GetFontName(number, back);
    EXPECT_TRUE(back.EqualsCString("DejaVu Serif"));
}

TEST(SystemLifecycle, CreateAndDeleteSetTheGlobal)
{
    // Creating the system fills the shared display settings, so they are saved before anything
    // else happens.
    testsupport::ScopedDisplaySettings display(4, '-');
    // An earlier test may have left a global system behind, so the test starts by removing it.
    // Deleting when there is none does no harm, as the last call also shows.
    DeleteSystem();
    EXPECT_EQ(nullptr, gSystem);
    CreateSystem();
    ASSERT_NE(nullptr, gSystem);
    // Creation fills the settings.
    EXPECT_EQ(CurrentTextFormSettings().dateOrder, gSystem->GetLongDateOrder());
    EXPECT_EQ(CurrentTextFormSettings().dateSeparator, gSystem->GetDateSeparator());
    VSystem* made = gSystem;
    // A second creation keeps the existing object, so pointers to it remain valid.
    CreateSystem();
    EXPECT_EQ(made, gSystem);
    LoadSystemFileTypeMaps();
    EXPECT_TRUE(VSystem::IsKnownFileType(kFileTypeWildcard));
    DeleteSystem();
    EXPECT_EQ(nullptr, gSystem);
    DeleteSystem();
}

} // namespace
