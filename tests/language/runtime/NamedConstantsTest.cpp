// The table of named constants built from the '7QK#' lists of the open resource
// files, in the program's byte order: the kinds of items, the numbers read once, the
// coded references and the damaged lists.
#include "language/runtime/NamedConstants.h"

#include "app/ToolboxStart.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/Variables.h"
#include "tests/support/ProgramRunInChild.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr ResType kConstants = MakeOSType('7', 'Q', 'K', '#');

// A list in host order, as the toolbox layer hands it out; `count` may lie.
Handle List(const std::vector<std::string>& items, int count = -1)
{
    // The layout is a 16-bit count followed by items, one length byte and then the characters. The
    // count is stored apart from the items, so List({}, 3) yields two bytes that promise three
    // items. An item must stay below 256 characters, or its length byte wraps.
    std::vector<uint8_t> bytes(2);
    uint16_t n = uint16_t(count < 0 ? items.size() : size_t(count));
    std::memcpy(bytes.data(), &n, 2);
    for (const std::string& s : items) {
        bytes.push_back(uint8_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

class NamedConstantsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The constants table is shared by the whole process, so it is dropped here and the next
        // test starts without one.
        ReleaseSharedVariables();
        for (int16_t ref : fRefs)
            TbResFileClose(ref);
    }
    // A resource file of the given lists, opened in the program's byte order.
    void OpenFile(const std::string& name, const std::vector<std::pair<int16_t, Handle>>& lists)
    {
        // The file is written through one reference, closed, and opened again read-only, so the
        // lists are read back from disk and not from the handles just added. The new reference
        // needs the byte order set again. A file opened later stands nearer in the resource chain
        // than the earlier ones. A failed ASSERT leaves this helper but not the calling test.
        std::string path = (fDir.path() / name).string();
        TbResFileCreateByName(path);
        int16_t ref = TbResFileOpenByName(path);
        ASSERT_GE(ref, 0);
        UseProgramByteOrder(ref);
        for (const auto& [id, h] : lists)
            TbResourceAdd(h, kConstants, id, reinterpret_cast<const uint8_t*>("\x01k"));
        TbResFileClose(ref);
        ref = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_GE(ref, 0);
        UseProgramByteOrder(ref);
        fRefs.push_back(ref);
    }
    // The caller owns what comes back: a text constant carries a handle and has to be given to
    // ClearValue.
    static LanguageValueRecord Value(const std::string& name)
    {
        LanguageValueRecord v;
        LookUpNamedConstant(PString(name), v);
        return v;
    }
    static LanguageValueRecord Coded(int16_t id, int16_t item)
    {
        // A coded reference has the shape of a Pascal string of length 5: a marker byte 2, then
        // the list number and the item number, two bytes each in host order. Coded(20, 2) asks for
        // the second item of list 20.
        uint8_t name[6] = {5, 2};
        std::memcpy(name + 2, &id, 2);
        std::memcpy(name + 4, &item, 2);
        LanguageValueRecord v;
        LookUpNamedConstant(name, v);
        return v;
    }
    testsupport::TempDir fDir;
    std::vector<int16_t> fRefs;
};

TEST_F(NamedConstantsTest, ItemsBecomeConstantsOfTheirKind)
{
    // Nine items give seven constants, because "NoColon" has no value and ":9" has no name.
    // Without a type letter the value is a long. The 40-letter name is cut to 31 characters and
    // must be looked up in that form.
    OpenFile("A.RSR", {{20, List({"Seven:7", "Half:0,5:r", "Third:0.25:R", "Word:hello:s", "Words:some text:t",
                                  "Big:99999999999:l", "NoColon", ":9", std::string(40, 'n') + ":4:i"})}});
    ASSERT_NE(BuildConstantsTable(), nullptr);
    EXPECT_EQ(NamedConstantsTable()->Count(), 7);

    // The list spells it "Seven", so this lookup also shows that case does not matter.
    LanguageValueRecord v = Value("seven");
    EXPECT_EQ(v.type, kLvLong);
    EXPECT_EQ(v.Long(), 7);
    EXPECT_EQ(Value("Half").Real(), 0.5) << "a comma separates the decimals too";
    EXPECT_EQ(Value("Third").type, kLvReal) << "the type letter in upper case";
    v = Value("Word");
    EXPECT_EQ(v.type, kLvAlpha);
    v = Value("Words");
    ASSERT_EQ(v.type, kLvText);
    EXPECT_EQ(std::string(*v.TextHandle(), size_t(v.TextCount())), "some text");
    ClearValue(v);
    EXPECT_EQ(Value("Big").Long(), INT32_MAX) << "out of range is clamped";
    EXPECT_EQ(Value(std::string(31, 'n')).Long(), 4) << "a long name is kept to the table's 31";
    EXPECT_EQ(Value("NoColon").type, kLvUndefined);
    EXPECT_EQ(Value("Missing").type, kLvUndefined);

    int16_t id = 0, item = 0;
    // Gives back where a constant came from. Items count from 1, so "Half", the second entry of
    // list 20, answers 20 and 2.
    ASSERT_TRUE(ConstantSource(PString("Half"), &id, &item));
    EXPECT_EQ(id, 20);
    EXPECT_EQ(item, 2);
}

// Under a locale whose decimal separator is the comma, a real still reads with either
// separator (the locale is compiled for the child that uses it).
TEST_F(NamedConstantsTest, RealsReadTheSameUnderAnyLocale)
{
    const std::string folder = (fDir.path() / "locales").string();
    std::filesystem::create_directories(folder);
    const std::string command = "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << "localedef could not make de_DE.UTF-8";
    OpenFile("A.RSR", {{20, List({"Pi:3,14:r", "E:2.5:r", "N:5", "Odd:1.5.5:r", "Junk:x:r"})}});
    // The locale and LOCPATH belong to the whole process, so the change is made in a child and the
    // other tests keep their own locale.
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        // Must come before setlocale, which looks in this folder for the compiled locale.
        setenv("LOCPATH", folder.c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        ASSERT_NE(BuildConstantsTable(), nullptr);
        EXPECT_EQ(Value("Pi").Real(), 3.14);
        EXPECT_EQ(Value("E").Real(), 2.5);
        EXPECT_EQ(Value("N").type, kLvLong);
        EXPECT_EQ(Value("N").Long(), 5);
        EXPECT_EQ(Value("Odd").Real(), 1.5) << "the number ends at the second separator";
        EXPECT_EQ(Value("Junk").Real(), 0.0);
        // A failed ASSERT returns from the lambda before this line, so a missing "ran" tells the
        // parent that the set-up did not get through.
        testsupport::ChildReport("ran", true);
    });
    EXPECT_TRUE(out.Bool("ran"));
}

TEST_F(NamedConstantsTest, NumbersBelowTheSharedRangeAreReadOnce)
{
    // Both files hold a list 30 and a list 15001. Upper.RSR is opened last and is met first, so
    // its list 30 is taken and the one in Lower.RSR is passed over as a whole: "Lower" is lost
    // although no other list defines it. The lists numbered 15001 are both read.
    OpenFile("Lower.RSR", {{30, List({"Kept:1", "Lower:3"})}, {15001, List({"Shared:1"})}});
    OpenFile("Upper.RSR", {{30, List({"Kept:2", "Upper:4"})}, {15001, List({"Second:2"})}});
    BuildConstantsTable();
    EXPECT_EQ(Value("Kept").Long(), 2) << "the list nearest in the chain wins";
    EXPECT_EQ(Value("Upper").Long(), 4);
    EXPECT_EQ(Value("Lower").type, kLvUndefined) << "a second list 30 is not read";
    EXPECT_EQ(Value("Shared").Long(), 1);
    EXPECT_EQ(Value("Second").Long(), 2);
}

// The reference carries numbers and no name, so the item's name is first fetched from the list and
// then looked up in the table. An unknown list or item ends as undefined.
TEST_F(NamedConstantsTest, CodedReferencesReadTheNameFromTheChain)
{
    OpenFile("A.RSR", {{20, List({"First:11", "Second:12"})}});
    BuildConstantsTable();
    EXPECT_EQ(Coded(20, 2).Long(), 12);
    EXPECT_EQ(Coded(20, 3).type, kLvUndefined) << "no such item";
    EXPECT_EQ(Coded(21, 1).type, kLvUndefined) << "no such list";
    uint8_t name[256];
    ASSERT_TRUE(ConstantItemName(20, 1, name));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "First");
}

TEST_F(NamedConstantsTest, ADamagedListGivesWhatItHoldsAndNoMore)
{
    // The count claims more items than the data holds, and the last one is cut.
    Handle h = List({"One:1", "Two:2"}, 40);
    // The list is 2 + 6 + 6 = 14 bytes and shrinks to 12. The second item still claims 5
    // characters but has 3 left, so it must be dropped rather than read past the end. List 21 has
    // a count and nothing behind it.
    TbHandleSetSize(h, TbHandleGetSize(h) - 2);
    OpenFile("A.RSR", {{20, h}, {21, List({}, 3)}});
    BuildConstantsTable();
    EXPECT_EQ(Value("One").Long(), 1);
    EXPECT_EQ(Value("Two").type, kLvUndefined);
    EXPECT_EQ(NamedConstantsTable()->Count(), 1);
}

TEST_F(NamedConstantsTest, AfterTheReleaseConstantsReadUndefined)
{
    OpenFile("A.RSR", {{20, List({"One:1"})}});
    BuildConstantsTable();
    // The table pointer becomes null, and a lookup must cope with that and answer undefined.
    ReleaseSharedVariables();
    EXPECT_EQ(NamedConstantsTable(), nullptr);
    EXPECT_EQ(Value("One").type, kLvUndefined);
}

}  // namespace
