/*
 * Checks font lookups from number to name and back, the faces used for drawing, and which sizes
 * count as real. NameOf and NumberOf convert between std::string and the length-prefixed Str255
 * that the calls take. The DejaVu families must be installed for these tests to pass.
 */
#include "toolbox/Fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// An unknown number must leave a length byte of zero, which comes out here as an empty string.
std::string NameOf(int16_t number)
{
    Str255 name;
    TbFontGetName(number, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// The text may have at most 255 bytes, the most a Str255 can hold. A lookup that wrote nothing
// would show as -1.
int16_t NumberOf(const std::string& text)
{
    Str255 name;
    name[0] = uint8_t(text.size());
    std::memcpy(name + 1, text.data(), text.size());
    int16_t number = -1;
    TbFontGetNumberByName(name, &number);
    return number;
}

TEST(TbFonts, TheFixedNumbersAnswerBothWays)
{
    const std::pair<int16_t, const char*> fixed[] = {
        { kTbFontSystem, "System" }, { kTbFontGeneva, "Geneva" }, { kTbFontMonaco, "Monaco" },
        { kTbFontTimes, "Times" },   { kTbFontHelvetica, "Helvetica" }, { kTbFontCourier, "Courier" },
    };
    for (const auto& [number, name] : fixed) {
        EXPECT_EQ(name, NameOf(number));
        EXPECT_EQ(number, NumberOf(name));
    }
    // Names match whatever their case.
    EXPECT_EQ(kTbFontMonaco, NumberOf("MONACO"));
}

TEST(TbFonts, FixedFontsAreDrawnWithDejaVuFaces)
{
    EXPECT_EQ("DejaVu Sans", TbFontGetFace(kTbFontGeneva));
    EXPECT_EQ("DejaVu Sans Mono", TbFontGetFace(kTbFontCourier));
    EXPECT_EQ("DejaVu Serif", TbFontGetFace(kTbFontTimes));
    // A number without a font is drawn with the system font's face, although its name is empty.
    EXPECT_EQ(TbFontGetFace(kTbFontSystem), TbFontGetFace(999));
}

TEST(TbFonts, InstalledFamiliesGetNumbersThatRoundTrip)
{
    const int16_t sans = NumberOf("DejaVu Sans");
    EXPECT_GE(sans, kTbFontFirstFamily);
    EXPECT_EQ("DejaVu Sans", NameOf(sans));
    std::set<int16_t> numbers;
    for (const TbFontEntry& e : TbFontTable()) {
        // insert reports false for a number already seen. Together with the lookup by name, this
        // proves that no two entries share a number or answer to the same name.
        EXPECT_TRUE(numbers.insert(e.number).second) << e.name;
        EXPECT_EQ(e.number, NumberOf(e.name)) << e.name;
    }
}

TEST(TbFonts, UnknownNamesAndNumbersAnswerTheSystemFontAndNothing)
{
    EXPECT_EQ(kTbFontSystem, NumberOf("No Such Family 7q"));
    EXPECT_EQ(kTbFontSystem, NumberOf(""));
    EXPECT_EQ("", NameOf(999));
    EXPECT_EQ("", NameOf(-3));
}

} // namespace

namespace {

TEST(TbFonts, AnOutlineFamilyHasEverySizeAsDrawnAndNoFontNone)
{
    // An outline family can be drawn at any size, so 36 is real; size 0 is not, even for a known
    // font.
    const struct {
        const char* what;
        int16_t number, size;
        bool real;
    } rows[] = {
        { "a fixed number", kTbFontGeneva, 12, true },
        { "an installed outline family", NumberOf("DejaVu Sans"), 36, true },
        { "a number no font has", 999, 12, false },
        { "no size", kTbFontGeneva, 0, false },
    };
    for (const auto& r : rows)
        EXPECT_EQ(TbFontIsRealSize(r.number, r.size), r.real) << r.what;
}

} // namespace
