/*
 * Checks that string lists, single strings and texts kept as resources behave alike in a resource
 * file on disk and in one held in a memory handle. Each parameterized test runs once per store,
 * through the common base class, on a fresh store that already holds 'STR#' 1000 with five items
 * and 'STR ' 1000. A wrapper around the store counts list fetches, which shows when the list kept
 * from the last lookup is used again and when it has been dropped. The lookups go by id, by name
 * and by text reference, and missing items must give empty strings or null. A last test outside
 * the parameterized set covers who owns a handle once it is added.
 */
#include "framework/files/VResourceFile.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VText.h"
#include "framework/files/VMacResFile.h"
#include "framework/files/VMemResFile.h"

#include "tests/framework/files/ResourceTestSupport.h"

#include <memory>
#include <utility>

namespace {

// Counts the fetches of 'STR#' resources that the string helpers make.
template <class Base>
class Counting : public Base {
public:
    template <class... Args>
    explicit Counting(int* fetches, Args&&... args) : Base(std::forward<Args>(args)...), fFetches(fetches)
    {
    }
    // Overrides the virtual fetch, so calls that the base class makes from inside its own string
    // helpers are counted too. The request itself goes on unchanged.
    Handle GetResource(ResType type, int16_t id, uint8_t* isRecord = nullptr) override
    {
        if (type == kStringListResType)
            ++*fFetches;
        return Base::GetResource(type, id, isRecord);
    }

private:
    // Points to the fixture's counter and does not own it.
    int* fFetches;
};

enum class Kind { Toolbox, Memory };

// The string helpers and string resources behave the same over every store.
class ResourceFileInterface : public ResourceTest, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        // Both stores start empty: one in a file under the test's folder, the other in a handle of
        // size 0.
        if (GetParam() == Kind::Toolbox)
            fFile.reset(new Counting<VMacResFile>(&fFetches, VAnsiStr<255>(PathOf("strings.dat").c_str()), true));
        else
            fFile.reset(new Counting<VMemResFile>(&fFetches, Track(gMemoryMgr->NewHandle(0, 0)), true));
        ASSERT_TRUE(fFile->IsOpen());
        // The list and the single string share the id 1000 on purpose, so a lookup that picks the
        // wrong type gives a wrong text and not just an empty one.
        Add("STR#"_os, 1000, StringListBody({"one", "two", "three", "four", "five"}), "Numbers");
        Add("STR "_os, 1000, PStringBody("single"), "Single");
    }
    void TearDown() override
    {
        // The store has to go before the base class tears down the surroundings it was built in.
        fFile.reset();
        ResourceTest::TearDown();
    }
    int16_t Add(ResType type, int16_t id, const std::vector<uint8_t>& body, const char* name = nullptr)
    {
        VAnsiStr<255> text(name != nullptr ? name : "");
        // A null name is passed on as null, not as an empty string, so the resource is added
        // without a name. Answers the id given.
        return fFile->AddResource(type, id, name != nullptr ? &text : nullptr, body.data(), int32_t(body.size()));
    }
    std::string ListString(int16_t id, int32_t item)
    {
        VStr<255> out;
        fFile->GetListString(out, id, item);
        return TextOf(out);
    }

    std::unique_ptr<VResourceFile> fFile;
    int fFetches = 0;
};

TEST_P(ResourceFileInterface, StringByReference)
{
    const struct {
        const char* reference;
        const char* text;
    } cases[] = {
        {":1000,5", "five"},   // item 5 of 'STR#' 1000
        {":1000,1", "one"},
        {":1000", "single"},   // the 'STR ' resource
        {"Hello", "Hello"},    // the text itself
        {":1000,6", ""},       // one past the count
        {":999", ""},          // missing
        {":999,1", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        VStr<255> out;
        // Old text in the result proves that a failed lookup clears it and does not merely leave
        // it alone.
        out.FromAnsiCString("junk");
        fFile->GetStringByRef(out, PStr(c.reference));
        EXPECT_EQ(TextOf(out), c.text) << c.reference;
    }
}

TEST_P(ResourceFileInterface, ListIsFetchedOnceWhileAskedAgain)
{
    EXPECT_EQ(ListString(1000, 2), "two");
    EXPECT_EQ(ListString(1000, 4), "four");
    // The second item comes from the list kept by the first lookup, without another fetch.
    EXPECT_EQ(fFetches, 1);
    Add("STR#"_os, 1001, StringListBody({"other"}));
    EXPECT_EQ(ListString(1001, 1), "other");
    EXPECT_EQ(ListString(1000, 1), "one");
    // One fetch for 1001 and one more for 1000, since the list first kept for 1000 is gone by
    // then.
    EXPECT_EQ(fFetches, 3);
}

TEST_P(ResourceFileInterface, ItemsOutsideTheListAreEmpty)
{
    EXPECT_EQ(ListString(1000, 0), "single"); // item 0 is the 'STR ' resource
    EXPECT_EQ(ListString(1000, 6), "");
    EXPECT_EQ(ListString(1000, 32000), "");
    // A count larger than the strings it holds: the body is never read past its end.
    Add("STR#"_os, 2000, StringListBody({"a", "b"}, 3));
    EXPECT_EQ(ListString(2000, 2), "b");
    EXPECT_EQ(ListString(2000, 3), "");
    // A 'STR ' whose length byte claims more than the body holds gives what it holds.
    Add("STR "_os, 2001, {10, 'a', 'b'});
    EXPECT_EQ(ListString(2001, 0), "ab");
}

// The kept list must never outlive its resource.
TEST_P(ResourceFileInterface, KeptListIsForgottenWhenTheListChanges)
{
    // This lookup makes the file keep the list. Each block below then changes or releases the
    // resource in a different way and asks again, so a stale list would show as an old text.
    EXPECT_EQ(ListString(1000, 1), "one");
    VArrayString items;
    VStr<255> a("new first");
    VStr<255> b("new second");
    items.AppendString(a);
    items.AppendString(b);
    // Adding under an id in use replaces the old list and answers the same id.
    EXPECT_EQ(fFile->AddStringList(items, 1000, nullptr), 1000);
    EXPECT_EQ(ListString(1000, 1), "new first");
    // The new list has two items; the old third one, "three", must not show through.
    EXPECT_EQ(ListString(1000, 3), "");

    // A release drops only the copy in memory. The resource stays in the store, and the next
    // lookup has to load it again.
    fFile->ReleaseResource("STR#"_os, 1000);
    EXPECT_EQ(ListString(1000, 2), "new second");

    Handle h = fFile->GetResource("STR#"_os, 1000);
    ASSERT_NE(h, nullptr);
    // The same by handle: the lookup after it must not use a list whose handle was given back.
    fFile->ReleaseHandle(h);
    EXPECT_EQ(ListString(1000, 2), "new second");

    EXPECT_TRUE(fFile->RemoveResource("STR#"_os, 1000));
    EXPECT_EQ(ListString(1000, 1), "");

    Add("STR#"_os, 1000, StringListBody({"back"}));
    EXPECT_EQ(ListString(1000, 1), "back");
    EXPECT_TRUE(fFile->RemoveAllOfType("STR#"_os));
    EXPECT_EQ(ListString(1000, 1), "");

    Add("STR#"_os, 1000, StringListBody({"again"}));
    EXPECT_EQ(ListString(1000, 1), "again");
    h = fFile->GetResource("STR#"_os, 1000);
    // Removing by handle takes the resource out of the store, so the handle is not released
    // afterwards.
    EXPECT_TRUE(fFile->RemoveResourceHandle(h));
    EXPECT_EQ(ListString(1000, 1), "");
}

TEST_P(ResourceFileInterface, StringListsAsArrays)
{
    // The caller owns the new array. Its items count from 1, so StringAt(5) is the last of five.
    std::unique_ptr<VArrayString> list(fFile->NewStringList(1000));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 5);
    EXPECT_EQ(TextOf(*list->StringAt(5)), "five");
    EXPECT_EQ(fFile->NewStringList(999), nullptr);

    VAnsiStr<255> known("Numbers");
    VAnsiStr<255> unknown("Nothing");
    std::unique_ptr<VArrayString> named(fFile->NewNamedStringList(known));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->GetCount(), 5);
    EXPECT_EQ(fFile->NewNamedStringList(unknown), nullptr);

    VArrayString array;
    VStr<255> stale("stale");
    array.AppendString(stale);
    fFile->GetNamedStringList(unknown, array);
    // A name that is not found still empties the array, so "stale" must be gone.
    EXPECT_EQ(array.GetCount(), 0);
    // Getting replaces what the array holds and appending adds to it: 5 + 5 = 10.
    fFile->GetStringList(1000, array);
    fFile->AppendStringList(1000, array);
    EXPECT_EQ(array.GetCount(), 10);

    // A new list under a new id, read back item by item and by name.
    VAnsiStr<255> name("Colours");
    VArrayString colours;
    for (const char* c : {"red", "green"}) {
        VStr<255> item(c);
        colours.AppendString(item);
    }
    // An id of -1 asks the file to choose a free one. As a result, -1 means that nothing was
    // added.
    const int16_t id = fFile->AddStringList(colours, -1, &name);
    ASSERT_NE(id, -1);
    EXPECT_EQ(ListString(id, 2), "green");
    VStr<255> out;
    fFile->GetNamedListString(out, name, 1);
    EXPECT_EQ(TextOf(out), "red");
    // `out` still holds "red" here, so the unknown name has to clear it.
    fFile->GetNamedListString(out, unknown, 1);
    EXPECT_EQ(TextOf(out), "");
}

TEST_P(ResourceFileInterface, NumericNamesAreIds)
{
    VAnsiStr<255> number("1000");
    VAnsiStr<255> name("Single");
    Handle byNumber = fFile->GetNamedResource("STR "_os, number, nullptr);
    Handle byName = fFile->GetNamedResource("STR "_os, name, nullptr);
    ASSERT_NE(byNumber, nullptr);
    // No resource is named "1000", so the digits are taken as the id. Both ways lead to one
    // resource and so to the same handle, which is released once for each fetch.
    EXPECT_EQ(byNumber, byName);
    EXPECT_EQ(fFile->GetResourceID(byNumber), 1000);
    fFile->ReleaseHandle(byNumber);
    fFile->ReleaseHandle(byName);
    int16_t id = 0;
    // In turn: no digits, a sign alone, a letter after the digits, a value above the 16-bit limit
    // of 32,767, and a trailing space.
    for (const char* bad : {"", "-", "12a", "40000", "1 "})
        EXPECT_FALSE(VResourceFile::NameAsNumber(VAnsiStr<255>(bad), id)) << bad;
    EXPECT_TRUE(VResourceFile::NameAsNumber(VAnsiStr<255>("-12"), id));
    EXPECT_EQ(id, -12);
}

TEST_P(ResourceFileInterface, StringResourcesOfStrings)
{
    VStr<255> s("Stored text");
    const int32_t id = s.SaveAsStringResource(fFile.get(), -1, nullptr);
    ASSERT_NE(id, -1);
    VStr<255> back;
    back.FromResourceString(fFile.get(), int16_t(id), nullptr);
    EXPECT_EQ(TextOf(back), "Stored text");

    // Over an existing resource: resized in place, same id.
    VStr<255> longer("A longer text than before");
    EXPECT_EQ(longer.SaveAsStringResource(fFile.get(), 1000, nullptr), 1000);
    back.FromResourceString(fFile.get(), 1000, nullptr);
    EXPECT_EQ(TextOf(back), "A longer text than before");
    // 25 characters and the length byte in front of them.
    EXPECT_EQ(fFile->GetResourceSize("STR "_os, 1000), 26);

    // By name.
    VAnsiStr<255> name("Single");
    VStr<255> renamed("by name");
    // With an id of -1 the name decides. It belongs to resource 1000, which is overwritten in
    // place of a new one being added.
    EXPECT_EQ(renamed.SaveAsStringResource(fFile.get(), -1, &name), 1000);
    back.FromResourceString(fFile.get(), -1, &name);
    EXPECT_EQ(TextOf(back), "by name");

    back.FromResourceListString(fFile.get(), 1000, 3, nullptr);
    EXPECT_EQ(TextOf(back), "three");
    back.AppendResourceListString(fFile.get(), 1000, 4, nullptr);
    // The single string 1000 now holds "by name" from the step above, which explains the end of
    // the joined text.
    back.AppendResourceString(fFile.get(), 1000, nullptr);
    EXPECT_EQ(TextOf(back), "threefourby name");
    // Without a file the string becomes empty and does not keep its old text.
    back.FromResourceString(nullptr, 1000, nullptr);
    EXPECT_EQ(TextOf(back), "");
}

TEST_P(ResourceFileInterface, TextResourcesHoldLongTexts)
{
    VText text;
    std::string expected;
    // 10 lines of 7 characters and 90 of 8 make 790, far more than a length byte can express.
    for (int i = 0; i < 100; ++i)
        expected += "line " + std::to_string(i) + "\r";
    text.FromAnsiCString(expected.c_str());
    const int32_t id = text.SaveAsTextResource(fFile.get(), 128, nullptr);
    ASSERT_EQ(id, 128);
    // A 'TEXT' resource is the bare characters, with no length in front, so its size equals the
    // length of the text.
    EXPECT_EQ(fFile->GetResourceSize("TEXT"_os, 128), int32_t(expected.size()));
    VText back;
    back.FromTextResource(fFile.get(), 128, nullptr);
    EXPECT_EQ(back.GetLength(), int32_t(expected.size()));
    VText shorter;
    shorter.FromAnsiCString("short");
    // Writing a shorter text must shrink the resource, or the tail of the old one would be read
    // back.
    EXPECT_EQ(shorter.SaveAsTextResource(fFile.get(), 128, nullptr), 128);
    back.FromTextResource(fFile.get(), 128, nullptr);
    EXPECT_EQ(back.GetLength(), 5);
    back.FromTextResource(fFile.get(), 129, nullptr);
    EXPECT_EQ(back.GetLength(), 0);
}

// The second argument names the runs after their store, so a failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(Stores, ResourceFileInterface, ::testing::Values(Kind::Toolbox, Kind::Memory),
                         [](const auto& info) { return info.param == Kind::Toolbox ? "Toolbox" : "Memory"; });

TEST_F(ResourceTest, AddingAHandleConsumesIt)
{
    VMemResFile file(Track(gMemoryMgr->NewHandle(0, 0)), true);
    Handle h = gMemoryMgr->NewHandleFromBytes("abc", 3);
    // The handle goes in by address: the file takes it over and sets the caller's variable to
    // null, so it cannot be released twice. For that reason it is not tracked here.
    const int16_t id = file.AddResourceHandle(&h, "DATA"_os, 5, nullptr);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(file.GetResourceSize("DATA"_os, 5), 3);
}

} // namespace
