// The wizard's field groups, style sets and button families over data made here.
#include "design/formwizard/WizardData.h"

#include "design/formobjects/TextObject.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Put(std::vector<uint8_t>& out, int16_t v)
{
    const size_t at = out.size();
    out.resize(at + 2);
    std::memcpy(out.data() + at, &v, 2);
}

Handle HandleOf(const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// A style set of these styles (font 1, size 9 + its index, back colour `back`).
std::unique_ptr<AStyleSet> Styles(const std::vector<int16_t>& numbers, int16_t back = -10)
{
    std::vector<uint8_t> b;
    Put(b, 1);
    Put(b, 1);
    Put(b, int16_t(numbers.size()));
    for (size_t i = 0; i < numbers.size(); ++i) {
        for (int16_t v : { numbers[i], int16_t(0), int16_t(1), int16_t(0), int16_t(9 + i), int16_t(0), int16_t(0),
                           int16_t(0), int16_t(0), back })
            Put(b, v);
        b.push_back(0); // no font name
        b.push_back(0); // to even
    }
    return std::make_unique<AStyleSet>(HandleOf(b), 1);
}

int16_t Found(const AStyleSet& set, int16_t style)
{
    const uint8_t* e = set.FindStyle(style);
    return e ? Read16(e) : int16_t(0);
}

TEST(FieldGroupsTest, LooseFieldsShareAGroupAndEachNamedGroupIsItsOwn)
{
    GroupsListLine named { true, "Address", 0, 0, { { false, {}, 1, 4, {} }, { false, {}, 2, 1, {} } } };
    const std::vector<GroupsListLine> list = { { false, {}, 1, 1, {} }, { false, {}, 1, 2, {} },
                                               { false, {}, 3, 7, {} }, named, { false, {}, 1, 3, {} } };
    AFieldGroupArray groups;
    RebuildFieldGroups(list, 1, &groups);
    ASSERT_EQ(3u, groups.size());
    EXPECT_TRUE(groups[0]->Unnamed());
    EXPECT_EQ(3, groups[0]->Count());
    EXPECT_EQ("Address", groups[1]->Name());
    EXPECT_EQ(2, groups[1]->Count());
    EXPECT_TRUE(groups[2]->Unnamed());
    EXPECT_EQ(1, groups[2]->Count());
    // The form's table is 0, another table keeps its number.
    EXPECT_EQ(0, groups[0]->At(0).table);
    EXPECT_EQ(3, groups[0]->At(2).table);
    EXPECT_EQ(7, groups[0]->At(2).field);
    EXPECT_EQ(2, groups[1]->At(1).table);
    // Rebuilding starts from nothing.
    RebuildFieldGroups({ { false, {}, 1, 5, {} } }, 1, &groups);
    EXPECT_EQ(1u, groups.size());
}

TEST(StyleSetTest, AMissingStyleFallsBackToTheSamplesDefaultFieldOrLabelStyle)
{
    auto set = Styles({ 3, 4, 13 });
    set->SetDefaultBase(3);
    const struct {
        int16_t asked, found;
    } cases[] = {
        { 13, 13 },  // present
        { 26, 4 },   // an even (label) style: base + 1
        { 1013, 4 }, // 1000 and up count as labels
        { 15, 3 },   // an odd (field) style: the base
        { 3, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found, Found(*set, c.asked)) << c.asked;
    EXPECT_FALSE(set->HasStyle(26));
    // A set of one style finds nothing, not even by fall-back.
    auto single = Styles({ 1 });
    EXPECT_EQ(0, Found(*single, 1));
}

TEST(StyleSetTest, AnAddedStyleCopiesItsFallBackAndAnEditCanBeUndone)
{
    auto set = Styles({ 1, 2 });
    uint8_t* added = set->AddStyle(7);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(7, Read16(added));
    EXPECT_EQ(9, Read16(added + 8)) << "the size of style 1, its fall-back";
    EXPECT_EQ(3, set->Count());
    set->EndEdit(false);
    EXPECT_EQ(2, set->Count());
    EXPECT_FALSE(set->Changed());
    set->AddStyle(8);
    set->EndEdit(true);
    EXPECT_TRUE(set->HasStyle(8));
    EXPECT_TRUE(set->Changed());
}

TEST(StyleSetTest, AStyleWithoutBackColourLeavesTheObjectsAndMakesItsFillClear)
{
    auto set = Styles({ 1, 2 });
    TextObject text(nullptr);
    text.fBackColor = 0x123456;
    text.fFilled = 1;
    set->ApplyToObject(&text, 2);
    EXPECT_EQ(0x123456, text.fBackColor);
    EXPECT_EQ(0, text.fFilled);
    EXPECT_EQ(10, text.fSize);
    auto opaque = Styles({ 1, 2 }, 1);
    opaque->ApplyToObject(&text, 2);
    EXPECT_EQ(1, text.fFilled);
}

TEST(StyleSetTest, ADamagedSetIsReadOnlyAsFarAsItsBytesGo)
{
    auto set = Styles({ 1, 2 });
    // The count claims more styles than the bytes hold, and the last entry's name runs
    // past the end.
    Write16(reinterpret_cast<uint8_t*>(*set->Data()) + 4, 40);
    reinterpret_cast<uint8_t*>(*set->Data())[6 + 22 + kStyleEntryHead] = 200;
    EXPECT_EQ(1, Found(*set, 1));
    EXPECT_EQ(1, Found(*set, 7)) << "an odd style falls back to 1";
    EXPECT_EQ(0, Found(*set, 8)) << "the fall-back 2 lies beyond the set's bytes";
    EXPECT_EQ(nullptr, set->AddStyle(9)) << "nothing is appended after damaged bytes";
}

// A family of buttons with these actions.
AButtonFamily Family(const std::vector<int16_t>& actions)
{
    std::vector<uint8_t> b(kFamilyHead + kFamilyButtonSize * actions.size(), 0);
    int16_t v = 1;
    std::memcpy(b.data(), &v, 2);
    v = int16_t(actions.size());
    std::memcpy(b.data() + 88, &v, 2);
    for (size_t i = 0; i < actions.size(); ++i)
        std::memcpy(b.data() + kFamilyHead + kFamilyButtonSize * i + 64, &actions[i], 2);
    return AButtonFamily(HandleOf(b), "F");
}

TEST(ButtonFamilyTest, ActionsStepAndClampOverTheFamilysButtons)
{
    const AButtonFamily family = Family({ 2, 5, 9 });
    const struct {
        int16_t given, clamped, next, previous;
    } cases[] = {
        { 7, 5, 7, 9 },  // not a button: the greatest smaller one; no step
        { 1, 0, 1, 9 },  // nothing smaller
        { 5, 5, 9, 2 },
        { 2, 2, 5, 2 },  // the first has no previous
        { 9, 9, 9, 5 },  // the last has no next
        { 12, 9, 12, 9 },
    };
    for (const auto& c : cases) {
        int16_t a = c.given;
        family.ClampAction(&a);
        EXPECT_EQ(c.clamped, a) << c.given;
        EXPECT_EQ(c.next, family.NextAction(c.given)) << c.given;
        EXPECT_EQ(c.previous, family.PreviousAction(c.given)) << c.given;
    }
}

TEST(ButtonFamilyTest, AFamilyCountsOnlyTheButtonsItsBytesHold)
{
    const AButtonFamily family = Family({ 4, 6 });
    Write16(reinterpret_cast<uint8_t*>(*family.Data()) + 88, 300);
    EXPECT_EQ(2, family.Count());
    EXPECT_EQ(nullptr, family.EntryOf(7));
    EXPECT_NE(nullptr, family.EntryOf(6));
}

TEST(ButtonFamilyTest, AButtonRecordIsCopiedOnlyWhole)
{
    std::vector<uint8_t> record;
    for (int16_t v : { 1, 8, 2 })
        Put(record, v);
    record.resize(kButtonRecordHead + 2 * kButtonEntrySize, 0);
    Handle copy = CopyButtonRecord(record.data(), int32_t(record.size()));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(kButtonRecordHead + 2 * kButtonEntrySize, TbHandleGetSize(copy));
    TbHandleDispose(copy);
    // A count beyond the bytes there is refused rather than read past.
    EXPECT_EQ(nullptr, CopyButtonRecord(record.data(), kButtonRecordHead + kButtonEntrySize));
}

} // namespace
