// Form references: re-pointing by position and by id, copies with fresh stamps; page
// chains with the background page in front; lookups by name.
#include "tests/forms/runtime/FormFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace formtest;

// Checks how a form reference moves through a form list and how the objects of a form's pages are
// chained and found. Names are written as literals whose first byte is the length, and P casts
// them to the string type that the calls take. The reference tests share a three-entry list in
// which the id is the position plus 10, and a stamp that goes up by one with each re-pointing. The
// page tests build a form with MakeForm and compare the names along its chains, where asking for a
// page re-links the end of the background chain.
ConstStringPtr P(const char* s) { return reinterpret_cast<ConstStringPtr>(s); }

class FormRefTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Runs after the test body, so the references pointing into the lists are no longer used.
        for (Handle h : lists)
            TbHandleDispose(h);
    }
    // Each call makes a new list, owned by the fixture: position 1 is id 11, position 3 is id 13.
    Handle ThreeForms()
    {
        lists.push_back(MakeFormList({ { "A", 11, 0 }, { "B", 12, 0 }, { "C", 13, 0 } }));
        return lists.back();
    }
    std::vector<Handle> lists;
};

TEST_F(FormRefTest, SetByIndexPointsIntoTheListAndAdvancesTheStamp)
{
    struct Case {
        int16_t index;
        int16_t id;
        const char* name;
    } cases[] = {
        { 2, 12, "\002Bb" },
        { 99, 13, "\002Cc" },  // past the end: the last form
        { -4, 13, nullptr },   // below 1: the last form, no name
        { 0, 0, "\002Xx" },    // none
    };
    for (const Case& c : cases) {
        // A fresh reference for each case, so one move brings the stamp to 1.
        FormRef ref;
        ref.Init(ThreeForms());
        ref.SetByIndex(c.index, c.name ? P(c.name) : nullptr);
        EXPECT_EQ(ref.FormId(), c.id) << c.index;
        EXPECT_EQ(ref.GetStamp(), 1) << c.index;
        // Index 0 clears the name even though one was passed.
        const bool named = c.name && c.index != 0;
        EXPECT_EQ(ref.Name()[0], named ? 2 : 0) << c.index;
        // The position follows from the id: 13 is at 3. An index of 99 or -4 therefore reads back
        // as 3, not as the number passed.
        EXPECT_EQ(ref.GetIndex(), c.id ? c.id - 10 : 0) << c.index;
    }

    FormRef bare;
    bare.Init(nullptr);
    // Works without a list and brings the stamp to 1; the index call below brings it to 2 and
    // leaves id and name as they are.
    bare.SetById(5, P("\001Q"));
    bare.SetByIndex(2, P("\001Z"));
    EXPECT_EQ(bare.FormId(), 5) << "without a list only the stamp moves";
    EXPECT_EQ(bare.Name()[1], 'Q');
    EXPECT_EQ(bare.GetStamp(), 2);

    FormRef empty;
    lists.push_back(MakeFormList({}));
    empty.Init(lists.back());
    empty.SetById(7, P("\001Q"));
    // A list with no entries differs from no list: the move clears id and name instead of keeping
    // them.
    empty.SetByIndex(1, P("\001Z"));
    EXPECT_EQ(empty.FormId(), 0);
    EXPECT_EQ(empty.Name()[0], 0);
}

TEST_F(FormRefTest, SetByIdAndIndexOfAnAbsentId)
{
    FormRef ref;
    ref.Init(ThreeForms());
    // The return value is the new stamp, hence 1, 2 and 3 over the three calls.
    EXPECT_EQ(ref.SetById(12, P("\001B")), 1);
    EXPECT_EQ(ref.GetIndex(), 2);
    // An id that the list lacks still advances the stamp, but has no position.
    EXPECT_EQ(ref.SetById(40, nullptr), 2);
    EXPECT_EQ(ref.GetIndex(), 0);
    EXPECT_EQ(ref.SetById(0, P("\001B")), 3);
    EXPECT_EQ(ref.Name()[0], 0);
    EXPECT_EQ(ref.GetIndex(), 0);
    // A count that claims more entries than the handle holds reads what is there.
    Handle list = ThreeForms();
    // Overwrites the stored count while the handle keeps room for three entries, so the count has
    // to come from the handle's size, and index 500 lands on the third entry, id 13.
    int16_t claimed = 900;
    std::memcpy(*list, &claimed, 2);
    EXPECT_EQ(FormListCount(list), 3);
    ref.Init(list);
    ref.SetByIndex(500, nullptr);
    EXPECT_EQ(ref.FormId(), 13);
}

TEST_F(FormRefTest, ACopyNamesTheSameFormUnderAFreshStamp)
{
    // A fixed seed makes the 50 stamps the same in each run.
    TbRandomSetSeed(4711);
    FormRef ref;
    ref.Init(ThreeForms());
    ref.SetByIndex(3, P("\001C"));
    std::set<int32_t> stamps;
    for (int i = 0; i < 50; ++i) {
        FormRef copy(ref);
        EXPECT_EQ(copy.FormId(), 13);
        EXPECT_EQ(copy.FormList(), ref.FormList());
        EXPECT_EQ(copy.Name()[1], 'C');
        EXPECT_GE(copy.GetStamp(), 0);
        EXPECT_LE(copy.GetStamp(), 0x3FFFFFFF);
        stamps.insert(copy.GetStamp());
    }
    // Allows at most four repeats among the 50.
    EXPECT_GT(stamps.size(), 45u);
    // The stamp is the product of two successive values of the program's sequence.
    TbRandomSetSeed(99);
    // Draws the two values the copy will use; seeding with 99 again makes the copy draw the same
    // pair. The mask keeps the low 30 bits, so a stamp is never negative.
    const int32_t a = TbRandomNext(), b = TbRandomNext();
    TbRandomSetSeed(99);
    FormRef copy(ref);
    EXPECT_EQ(copy.GetStamp(), int32_t(uint32_t(a * b) & 0x3FFFFFFF));
}

class PageChainTest : public ::testing::Test {
protected:
    // Each test leaves its form here to be freed.
    void TearDown() override { formrec::FreeForm(form, nullptr); }
    Handle form = nullptr;
};

TEST_F(PageChainTest, TheBackgroundChainLeadsIntoThePageAskedForLast)
{
    form = MakeForm({ { { 2, "bg1" }, { 2, "bg2" } }, { { 2, "p1a" }, { 2, "p1b" } }, { { 2, "p2a" } } }, 0);
    // The last background object is linked to the first object of the page asked for. Asking for
    // pages 1, 2 and 0 in turn shows that link set, moved and cut.
    EXPECT_EQ(ChainNames(GetFormPage(form, 1)), "bg1|bg2|p1a|p1b");
    EXPECT_EQ(ChainNames(GetFormPage(form, 2)), "bg1|bg2|p2a");
    EXPECT_EQ(ChainNames(GetFormPage(form, 0)), "bg1|bg2");
    EXPECT_EQ(ChainNames(formrec::PageFirst(form, 1)), "p1a|p1b") << "a page's own chain is never changed";
    // After a re-link, a walk of every object still meets each one once, by page.
    GetFormPage(form, 2);
    std::string all;
    formrec::ForEachObject(form, [&](Handle h, int32_t page) {
        all += NameOf(h) + ":" + std::to_string(page) + " ";
        return true;
    });
    EXPECT_EQ(all, "bg1:0 bg2:0 p1a:1 p1b:1 p2a:2 ");
    EXPECT_TRUE(formrec::IsSoundForm(form));
    // A chain that is no form comes back as it is.
    Handle chain = formrec::PageFirst(form, 1);
    // The page number is ignored when the handle is not a form record.
    EXPECT_EQ(GetFormPage(chain, 2), chain);
}

TEST_F(PageChainTest, WithoutBackgroundObjectsThePageStandsAlone)
{
    // With no background object there is nothing to link from, so page 2 starts at its own first
    // object and page 0 has no chain.
    form = MakeForm({ {}, { { 2, "p1" } }, { { 2, "p2a" }, { 2, "p2b" } } }, 0);
    EXPECT_EQ(ChainNames(GetFormPage(form, 2)), "p2a|p2b");
    EXPECT_EQ(GetFormPage(form, 0), nullptr);
    EXPECT_EQ(GetFormPage(form, 3), nullptr) << "a page past the count has no chain";
}

TEST_F(PageChainTest, LookupsByNameAndVariable)
{
    ObjectDesc button { 9, "Button" };
    // Name and variable differ, so each lookup shows which of the two it compares.
    button.variable = "vOK";
    form = MakeForm({ { { 2, "Frame" } }, { { 5, "Title" }, button }, { { 9, "Other" } } }, 0);
    EXPECT_EQ(NameOf(FindObjectByName(form, P("\005title"))), "Title") << "names compare without case";
    // This object is on page 2, so a lookup from the form goes through all its pages.
    EXPECT_EQ(NameOf(FindObjectByName(form, P("\005Other"))), "Other");
    EXPECT_EQ(FindObjectByName(form, P("\004None")), nullptr);
    EXPECT_EQ(NameOf(FindActiveObjectByVariable(form, P("\003vOK"))), "Button");
    // "Title" is an object's name and no active object's variable.
    EXPECT_EQ(FindActiveObjectByVariable(form, P("\005Title")), nullptr);
    // On a chain: the chain's own records only.
    EXPECT_EQ(FindObjectByName(formrec::PageFirst(form, 1), P("\005Other")), nullptr);
}

} // namespace
