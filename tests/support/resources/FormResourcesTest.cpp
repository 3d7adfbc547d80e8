/*
 * Checks loading and saving of methods and forms kept as resources, and the font lists, form lists
 * and object records that go with them. The fixture replaces the structure's storage with a map
 * and counts the calls made to it, so a test can see what was read, registered or written. Loaded
 * records come back as handles that the tests dispose of, while the resources in the map are
 * disposed of in TearDown. The hooks capture nothing and reach the fixture through gFake, so they
 * work only while a fixture is set up.
 */
#include "support/resources/FormResources.h"

#include "support/services/FormEditorServices.h"
#include "framework/services/StorageServices.h"
#include "support/resources/ElementLists.h"
#include "framework/memory/LastError.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// 'CC7Q' bytes in host order.
std::vector<uint8_t> Method(int16_t count, const std::vector<std::string>& lines)
{
    // The head is 10 bytes, four 16-bit frame numbers and the count. Each line after it is a
    // 16-bit length and its characters. The count is passed in and not taken from the lines, so a
    // test can make it negative or wrong.
    std::vector<uint8_t> out(10, 0);
    int16_t frame[4] = { 1, 2, 3, 4 };
    std::memcpy(out.data(), frame, 8);
    std::memcpy(out.data() + 8, &count, 2);
    for (const std::string& line : lines) {
        int16_t n = int16_t(line.size());
        out.insert(out.end(), reinterpret_cast<uint8_t*>(&n), reinterpret_cast<uint8_t*>(&n) + 2);
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

// A lines handle is an array of 4-byte slots, each holding a handle in its 32-bit form. The length
// of a line is the size of its own handle.
std::string LineText(Handle lines, int i)
{
    uint32_t slot;
    std::memcpy(&slot, *lines + i * 4, 4);
    Handle line = TbHandleFrom32(slot);
    return std::string(*line, size_t(TbHandleGetSize(line)));
}

// Holds the resources and a tally of the calls. The reads are counted to prove that a call
// returned without looking anything up.
struct FakeStructure {
    std::map<std::pair<ResType, int16_t>, Handle> resources;
    std::vector<int16_t> registered;
    int changed = 0, updates = 0, reads = 0;
};
FakeStructure* gFake = nullptr;

class FormResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The whole table is kept and put back in TearDown, so hooks that were installed before
        // the fixture survive it.
        fSaved = gStorageServices;
        gFake = &fFake;
        gStorageServices.PseudoGetResource = [](ResType type, int16_t id) -> Handle {
            ++gFake->reads;
            auto it = gFake->resources.find({ type, id });
            return it != gFake->resources.end() ? it->second : nullptr;
        };
        // An added handle goes into the map and is disposed of in TearDown, so a test must not
        // dispose of it as well.
        gStorageServices.PseudoAddResource = [](Handle h, ResType type, int16_t id) { gFake->resources[{ type, id }] = h; };
        // A fixed id, so that a test can tell a newly given id from one it passed in.
        gStorageServices.PseudoUnique1ID = [](ResType) -> int16_t { return 77; };
        gStorageServices.PseudoChangedResource = [](Handle) { ++gFake->changed; };
        gStorageServices.PseudoUpdateResFile = [](int16_t) { ++gFake->updates; };
        TheFormResourceServices().RegisterLoadedMethod = [](int16_t id, Handle) { gFake->registered.push_back(id); };
        TheFormResourceServices().RegisterLoadedForm = [](int16_t id, Handle) { gFake->registered.push_back(id); };
    }
    void TearDown() override
    {
        // Done while the map still owns the handles; the hooks that lead to it are taken out next,
        // before gFake is cleared.
        for (auto& [key, h] : fFake.resources)
            TbHandleDispose(h);
        gStorageServices = fSaved;
        TheFormResourceServices() = FormResourceServices {};
        TheFormEditorServices() = FormEditorServices {};
        gFake = nullptr;
    }
    void Add(ResType type, int16_t id, const std::vector<uint8_t>& bytes)
    {
        Handle h = TbHandleNew(int32_t(bytes.size()));
        // A resource may be empty, and then there is nothing to copy.
        if (!bytes.empty())
            std::memcpy(*h, bytes.data(), bytes.size());
        fFake.resources[{ type, id }] = h;
    }
    StorageServices fSaved;
    FakeStructure fFake;
};

TEST_F(FormResources, MethodWithNegativeCountLoadsItsLines)
{
    Add("CC7Q"_os, 5, Method(-3, { "a", "bc", "def" }));
    int16_t count = 0;
    TbRect frame {};
    Handle lines = LoadComponentResource(5, &count, &frame);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(LastError(), 0);
    // The sign of the count is kept for the caller, and its size gives the number of lines: -3
    // stands for three lines, in 3 * 4 = 12 bytes of slots.
    EXPECT_EQ(count, -3);
    EXPECT_EQ(TbHandleGetSize(lines), 12);
    EXPECT_EQ(LineText(lines, 0), "a");
    EXPECT_EQ(LineText(lines, 2), "def");
    EXPECT_EQ(frame.top, 1);
    EXPECT_EQ(frame.right, 4);
    EXPECT_EQ(fFake.registered, std::vector<int16_t> { 5 });
    // Takes the count as it was loaded, negative sign included.
    DisposeComponentLines(lines, count);

    // Nothing is read while the runtime's hook is installed.
    TheFormResourceServices().RuntimeHookInstalled = [] { return true; };
    // The count is compared before and after, because the first load has already read resources.
    int reads = fFake.reads;
    EXPECT_EQ(LoadComponentResource(5, &count, nullptr), nullptr);
    // Null with no error: the load was skipped, and callers must not take that for a damaged
    // resource.
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(fFake.reads, reads);
}

TEST_F(FormResources, BadMethodsLeaveNoHandles)
{
    struct Case {
        std::vector<uint8_t> bytes;
    };
    // Taking off the last byte leaves a line that claims 4 characters and has 3.
    std::vector<uint8_t> shortLast = Method(2, { "abc", "defg" });
    shortLast.pop_back();
    // A line of length zero is refused, even though its bytes are all present.
    std::vector<uint8_t> zeroLength = Method(1, { "" });
    // The count says two lines, but the data ends where the second length should be.
    std::vector<uint8_t> noLength = Method(2, { "abc" });
    // The last case has 9 bytes, one fewer than the head.
    const std::vector<std::vector<uint8_t>> cases = { shortLast, zeroLength, noLength, { 1, 2, 3, 4, 5, 6, 7, 8, 9 } };
    for (const auto& bytes : cases) {
        uint32_t live = TbHandleCountLive();
        // Deliberately not null, so the check below shows that a failing parse clears the result.
        // The value must not be used as a handle.
        Handle lines = reinterpret_cast<Handle>(1);
        int16_t count = 99;
        EXPECT_EQ(ParseComponentResource(bytes.data(), int32_t(bytes.size()), &lines, &count, nullptr), -1);
        EXPECT_EQ(lines, nullptr);
        // The line "abc" is complete before the error is met in the first and third cases, so this
        // also covers handles made before the failure.
        EXPECT_EQ(TbHandleCountLive(), live);
    }
    Add("CC7Q"_os, 6, shortLast);
    EXPECT_EQ(LoadComponentResource(6, nullptr, nullptr), nullptr);
    EXPECT_EQ(LastError(), -1);
    // A method that does not parse must not be registered as loaded.
    EXPECT_TRUE(fFake.registered.empty());
}

TEST_F(FormResources, SavedMethodsReadBack)
{
    Add("CC7Q"_os, 9, Method(2, { "xy", "zzz" }));
    int16_t count = 0;
    Handle lines = LoadComponentResource(9, &count, nullptr);
    ASSERT_NE(lines, nullptr);

    // Gives the cursor a known number, so the check after saving shows that it is put back.
    TbCursorSetNumbered(0);
    // An id of 0 asks for a new resource; the hook supplies 77, which is written back to the
    // variable.
    int16_t id = 0;
    TbRect frame { 10, 20, 30, 40 };
    ASSERT_EQ(SaveComponentResource(&id, lines, count, &frame), noErr);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(fFake.changed, 1);
    EXPECT_EQ(fFake.updates, 1);
    EXPECT_EQ(TbCursorGetNumbered(), 0);
    // The saved resource does not depend on these handles: they are disposed of here, and the text
    // is read back below.
    DisposeComponentLines(lines, count);

    TbRect back {};
    lines = LoadComponentResource(77, &count, &back);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(LineText(lines, 1), "zzz");
    // The frame is stored as top, left, bottom, right, so 10, 20, 30, 40 comes back with left 20
    // and bottom 30.
    EXPECT_EQ(back.left, 20);
    EXPECT_EQ(back.bottom, 30);

    // Saving over an existing id reuses its resource; no frame stores an empty one.
    ASSERT_EQ(SaveComponentResource(&id, lines, count, nullptr), noErr);
    EXPECT_EQ(id, 77);
    // Still the original 9 and the saved 77; the second save added nothing.
    EXPECT_EQ(fFake.resources.size(), 2u);
    DisposeComponentLines(lines, count);
    lines = LoadComponentResource(77, &count, &back);
    // The frame of the first save had left 20, so 0 shows that it was overwritten and not kept.
    EXPECT_EQ(back.left, 0);
    DisposeComponentLines(lines, count);
}

// Global so that the hooks, which capture nothing, can count in it; tests that use it set it to 0
// first.
int gIffReads = 0;

TEST_F(FormResources, FormFormatsAreRecognised)
{
    gIffReads = 0;
    TheFormEditorServices().ReadFormFromIFF = [](Handle, Handle* form) -> OSErr {
        ++gIffReads;
        *form = NewFormRecord();
        return noErr;
    };
    // The tag is accepted in both byte orders, so forms 1 and 2 both go to the IFF reader.
    Add("FO7Q"_os, 1, { 'M', 'R', 'O', 'F', 0, 0, 0, 0 });
    Add("FO7Q"_os, 2, { 'F', 'O', 'R', 'M', 0, 0, 0, 0 });
    // The words 13 and 1 take the place of the tag, and such a form is refused.
    int16_t thirteen = 13, one = 1;
    std::vector<uint8_t> old(4);
    std::memcpy(old.data(), &thirteen, 2);
    std::memcpy(old.data() + 2, &one, 2);
    Add("FO7Q"_os, 3, old);
    // Two bytes are too few even for the tag.
    Add("FO7Q"_os, 4, { 0, 0 });

    EXPECT_EQ(LoadFormResource(1, nullptr, false, nullptr), noErr);
    EXPECT_EQ(gIffReads, 1);
    // Kept now because LastLoadedForm moves on to the next form, and both have to be disposed of
    // at the end.
    Handle first = LastLoadedForm();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(uint8_t((*first)[8]), 17);
    EXPECT_EQ(LoadFormResource(2, nullptr, false, nullptr), noErr);
    EXPECT_EQ(gIffReads, 2);
    EXPECT_EQ(LoadFormResource(3, nullptr, false, nullptr), kBadFormResource);
    EXPECT_EQ(LoadFormResource(4, nullptr, false, nullptr), kBadFormResource);
    EXPECT_EQ(LastError(), kBadFormResource);
    // The two refused forms are not registered.
    EXPECT_EQ(fFake.registered, (std::vector<int16_t> { 1, 2 }));
    DisposeFormRecord(first);
    DisposeFormRecord(LastLoadedForm());
}

TEST_F(FormResources, AFormThatContainsItselfLoadsOnce)
{
    gIffReads = 0;
    TheFormEditorServices().ReadFormFromIFF = [](Handle, Handle* form) -> OSErr {
        ++gIffReads;
        *form = NewFormRecord();
        // Marks the form as having a subform. Its name, stored as a Pascal string, leads back to
        // the form being loaded through SubformIdByName.
        int16_t subform = 1;
        std::memcpy(**form + kFormSubformOffset, &subform, 2);
        std::memcpy(**form + kFormSubformNameOffset, "\4Self", 5);
        return noErr;
    };
    TheFormResourceServices().SubformIdByName = [](int16_t, ConstStringPtr name) -> int16_t {
        return name[0] == 4 && std::memcmp(name + 1, "Self", 4) == 0 ? 8 : 0;
    };
    Add("FO7Q"_os, 8, { 'F', 'O', 'R', 'M' });
    std::vector<int16_t> loaded;
    // With subforms followed, a load that did not notice the repeated id would go round without
    // end. Form 8 is read once and listed once.
    EXPECT_EQ(LoadFormResource(8, &loaded, true, nullptr), noErr);
    EXPECT_EQ(gIffReads, 1);
    EXPECT_EQ(loaded, std::vector<int16_t> { 8 });
    DisposeFormRecord(LastLoadedForm());
}

// Objects of the fake chain: a 16-bit font number, then the next object's handle.
Handle FakeObject(int16_t font, Handle next)
{
    // Bytes 0 and 1 hold the font number and bytes 2 to 5 the next handle in its 32-bit form.
    // Since an object needs the handle of its successor, a chain is built from its last object
    // backwards.
    Handle h = TbHandleNew(6);
    std::memcpy(*h, &font, 2);
    uint32_t slot = TbHandleTo32(next);
    std::memcpy(*h + 2, &slot, 4);
    return h;
}
// Gives null at the end of a chain, which is what ends the loops below.
Handle FakeNext(Handle object)
{
    uint32_t slot;
    std::memcpy(&slot, *object + 2, 4);
    return TbHandleFrom32(slot);
}

TEST_F(FormResources, FontListRenumbersTheTextObjectsOfEveryPage)
{
    TheFormEditorServices().ReadFormFromIFF = [](Handle, Handle* form) -> OSErr {
        *form = NewFormRecord();
        // The page table has 8 bytes per page, so two pages need 16 beyond its start. The record
        // must be enlarged before the entries are written.
        TbHandleSetSize(*form, kFormPageTableOffset + 2 * 8);
        int16_t pages = 2;
        std::memcpy(**form + kFormPageCountOffset, &pages, 2);
        // The first page has two objects and the second has one, so both the walk along a chain
        // and the step to the next page are covered.
        Handle page1 = FakeObject(3, FakeObject(99, nullptr));
        Handle page2 = FakeObject(99, nullptr);
        for (int i = 0; i < 2; ++i) {
            uint32_t slot = TbHandleTo32(i == 0 ? page1 : page2);
            std::memcpy(**form + kFormPageTableOffset + i * 8, &slot, 4);
            std::memset(**form + kFormPageTableOffset + i * 8 + 4, 0, 4);
        }
        return noErr;
    };
    std::vector<Handle> walked;
    // The hook captures nothing, so it reaches the local vector through this static pointer.
    static std::vector<Handle>* sWalked;
    sWalked = &walked;
    // Walks a chain as the real service would: each object's font goes through renumber and the
    // result is written back. The first object is noted, so the test can count the chains and look
    // at them later.
    TheFormResourceServices().RenumberChainFonts = [](Handle first, const std::function<int16_t(int16_t)>& renumber) {
        sWalked->push_back(first);
        for (Handle object = first; object; object = FakeNext(object)) {
            int16_t font;
            std::memcpy(&font, *object, 2);
            font = renumber(font);
            std::memcpy(*object, &font, 2);
        }
    };
    Add("FO7Q"_os, 5, { 'F', 'O', 'R', 'M' });
    // 3 "Geneva" and 99 "Courier".
    // As the manager delivers it: in host order.
    Add("FON#"_os, 5, { 2, 0, 3, 0, 6, 'G', 'e', 'n', 'e', 'v', 'a', 0, 99, 0, 7, 'C', 'o', 'u', 'r', 'i', 'e', 'r' });
    ASSERT_EQ(LoadFormResource(5, nullptr, false, nullptr), noErr);
    Handle form = LastLoadedForm();
    ASSERT_NE(form, nullptr);
    // The numbers that the font manager gives these names are asked for and not assumed.
    int16_t courier = 0, geneva = 0;
    TbFontGetNumberByName(reinterpret_cast<const unsigned char*>("\7Courier"), &courier);
    TbFontGetNumberByName(reinterpret_cast<const unsigned char*>("\6Geneva"), &geneva);
    // One call for each page.
    ASSERT_EQ(walked.size(), 2u);
    std::vector<int16_t> fonts;
    for (Handle first : walked)
        for (Handle object = first; object; object = FakeNext(object)) {
            int16_t font;
            std::memcpy(&font, *object, 2);
            fonts.push_back(font);
        }
    // In page order: 3 became Geneva's number, and both objects with 99 became Courier's.
    EXPECT_EQ(fonts, (std::vector<int16_t> { geneva, courier, courier }));
    // The font entries stay available for the loaded form, and are dropped when the form is
    // disposed of.
    const std::vector<uint8_t>* kept = FormFontEntries(form);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(FoundFontNumber(*kept, 99), courier);
    // The second objects are found through the first ones, so this is done before the form is
    // disposed of.
    for (Handle first : walked)
        if (Handle next = FakeNext(first))
            TbHandleDispose(next);
    DisposeFormRecord(form);
    EXPECT_EQ(FormFontEntries(form), nullptr);
}

// A form is read in the hidden window's port; the caller's port comes back after.
TEST_F(FormResources, FormsAreReadInTheHiddenWindowsPort)
{
    // Static so that the hook can store the port that was current while it ran.
    static TbPort* sReadIn;
    sReadIn = nullptr;
    TheFormEditorServices().ReadFormFromIFF = [](Handle, Handle* form) -> OSErr {
        sReadIn = TbPortCurrent();
        *form = NewFormRecord();
        return noErr;
    };
    Add("FO7Q"_os, 6, { 'F', 'O', 'R', 'M' });
    TbPort mine;
    // Opening a port makes it the current one, so this is the port that must come back after the
    // load.
    TbPortOpen(&mine);
    ASSERT_EQ(LoadFormResource(6, nullptr, false, nullptr), noErr);
    EXPECT_EQ(TbPortCurrent(), &mine);
    TbPort* hidden = TheFormResourceServices().HiddenWindowPort();
    ASSERT_NE(hidden, nullptr);
    // Proves that the switch took place; the check of the current port alone would also pass if
    // the port had never changed.
    EXPECT_EQ(sReadIn, hidden);
    EXPECT_NE(sReadIn, &mine);
    DisposeFormRecord(LastLoadedForm());
    TbPortClose(&mine);
}

// A form list as a table stores it: the count, then one 270-byte entry per name.
Handle StoredFormList(const std::vector<std::string>& names)
{
    // The zeroed memory ends each name cleanly. A name may have up to 31 characters, in bytes 1 to
    // 31 of its entry, before it meets the marker at 32.
    Handle list = TbHandleNewZeroed(kTableFormListHead + kTableFormListEntrySize * int32_t(names.size()));
    const int16_t count = int16_t(names.size());
    std::memcpy(*list, &count, 2);
    for (size_t i = 0; i < names.size(); ++i) {
        uint8_t* entry = reinterpret_cast<uint8_t*>(*list) + kTableFormListHead + kTableFormListEntrySize * int32_t(i);
        entry[0] = uint8_t(names[i].size());
        std::memcpy(entry + 1, names[i].data(), names[i].size());
        entry[32] = 0x7F; // the form id after the name is not part of it
    }
    return list;
}

TEST_F(FormResources, IdsAreRemappedAndTableFormsFoundByName)
{
    // Maps the number by its type, so form 4 and method 5 change while form 5 and method 4 do not.
    TheFormResourceServices().ResourceNumberMap = [](ResType type, int16_t number) -> int16_t {
        if (type == "FO7Q"_os && number == 4)
            return 40;
        if (type == "CC7Q"_os && number == 5)
            return 50;
        return number;
    };
    struct Case {
        bool form;
        int16_t id, expected;
    } const cases[] = { { true, 4, 40 }, { true, 5, 5 }, { false, 5, 50 }, { false, 4, 4 } };
    for (const Case& c : cases) {
        int16_t id = c.id;
        // The result tells whether the id changed, and the new id is written through the pointer.
        EXPECT_EQ(c.form ? RemapFormId(&id) : RemapMethodId(&id), c.expected != c.id);
        EXPECT_EQ(id, c.expected);
    }
    EXPECT_FALSE(RemapFormId(nullptr));

    // Static so that the hook, which captures nothing, can return it.
    static Handle sList;
    sList = StoredFormList({ "Order" });
    TheFormResourceServices().TableFormList = [](int16_t table) -> Handle { return table == 3 ? sList : nullptr; };
    // Positions count from 1, so 0 can mean that there is no such name, or no list for the table.
    EXPECT_EQ(FindTableFormByName(3, reinterpret_cast<const unsigned char*>("\5Order")), 1);
    EXPECT_EQ(FindTableFormByName(3, reinterpret_cast<const unsigned char*>("\4List")), 0);
    EXPECT_EQ(FindTableFormByName(3, reinterpret_cast<const unsigned char*>("")), 0);
    EXPECT_EQ(FindTableFormByName(2, reinterpret_cast<const unsigned char*>("\5Order")), 0);
    TbHandleDispose(sList);
}

TEST_F(FormResources, ObjectRecordsBySize)
{
    // Pairs of an object kind and the exact size of its record. The size cannot be worked out from
    // the kind: 3, 4 and 6 share 98 bytes, while 5 has 100.
    const std::pair<uint8_t, int32_t> sizes[] = { { 1, 392 }, { 3, 98 }, { 4, 98 }, { 5, 100 }, { 6, 98 }, { 9, 468 },
        { 10, 106 }, { 11, 142 }, { 17, 170 }, { 18, 72 }, { 19, 102 }, { 20, 100 } };
    for (auto [kind, size] : sizes) {
        Handle h = NewFormObject(kind);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(TbHandleGetSize(h), size);
        EXPECT_EQ(uint8_t((*h)[kObjectKindOffset]), kind);
        TbHandleDispose(h);
    }
    // Kinds without a record size give null.
    EXPECT_EQ(NewFormObject(2), nullptr);
    EXPECT_EQ(NewFormObject(7), nullptr);
}

TEST(FontLists, EntriesAreCheckedAndRemapped)
{
    // Two entries: 3 "Geneva" (padded to 10 bytes) and 99 "Courier", numbers in host
    // order as the structure's manager delivers them.
    std::vector<uint8_t> bytes = { 2, 0, 3, 0, 6, 'G', 'e', 'n', 'e', 'v', 'a', 0, 99, 0, 7, 'C', 'o', 'u', 'r', 'i', 'e', 'r' };
    std::vector<uint8_t> entries;
    ASSERT_EQ(ParseFontList(bytes.data(), int32_t(bytes.size()), &entries), noErr);
    // Stored entries vary in length, but parsed ones take 64 bytes each. The number is at 0 and
    // the name's length at 2, so the second entry has its length at 66.
    ASSERT_EQ(entries.size(), 128u);
    EXPECT_EQ(entries[2], 6);
    EXPECT_EQ(entries[64 + 2], 7);
    RemapFontsFromList(entries);
    int16_t courier = 0;
    TbFontGetNumberByName(reinterpret_cast<const unsigned char*>("\7Courier"), &courier);
    // The entry keeps its stored number, 99, as the key, and remapping adds the number found for
    // its name.
    EXPECT_EQ(FoundFontNumber(entries, 99), courier);
    // A number that is not in the list comes back unchanged.
    EXPECT_EQ(FoundFontNumber(entries, 12), 12);

    // "Courier" still claims 7 characters, but only 6 are left.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 1);
    EXPECT_NE(ParseFontList(truncated.data(), int32_t(truncated.size()), &entries), noErr);
    std::vector<uint8_t> tooMany = bytes;
    // The count says three entries while the data ends after two.
    tooMany[0] = 3;
    EXPECT_NE(ParseFontList(tooMany.data(), int32_t(tooMany.size()), &entries), noErr);

    // A 70-character name is cut to 59, clear of the found number at byte 62.
    std::vector<uint8_t> longName = { 1, 0, 5, 0, 70 };
    longName.insert(longName.end(), 70, 'x');
    // The number, length byte and 70 characters make 73 bytes, so one more is needed to end the
    // entry on an even boundary.
    longName.push_back(0);
    ASSERT_EQ(ParseFontList(longName.data(), int32_t(longName.size()), &entries), noErr);
    // The name starts at byte 3, so 59 characters end at byte 61. One more would run into the
    // found number.
    EXPECT_EQ(entries[2], 59);
    EXPECT_EQ(entries[62], 0);
}

TEST(FormLists, FindByNameOrTheDefault)
{
    Handle list = StoredFormList({ "Input", "Output" });
    EXPECT_EQ(FindFormByName(reinterpret_cast<const unsigned char*>("\6Output"), 9, list), 2);
    // Upper and lower case are treated alike, so "input" finds "Input".
    EXPECT_EQ(FindFormByName(reinterpret_cast<const unsigned char*>("\5input"), 9, list), 1);
    // An unknown name gives the default passed in, here 9, and so does a null list.
    EXPECT_EQ(FindFormByName(reinterpret_cast<const unsigned char*>("\4List"), 9, list), 9);
    EXPECT_EQ(FindFormByName(reinterpret_cast<const unsigned char*>("\4List"), 9, nullptr), 9);

    // A stored count beyond the block is cut to the entries it holds; a negative or
    // zero one holds none; a block shorter than the head is no list.
    struct Case {
        int16_t count;
        int16_t found;
    } const counts[] = { { 1, 9 }, { 2, 2 }, { 3, 2 }, { 32767, 2 }, { 0, 9 }, { -1, 9 } };
    // With a count of 1 the second entry does not take part, so "Output" is not found although its
    // bytes are there. Counts of 3 and 32767 find it at 2, without reading past the handle.
    for (const Case& c : counts) {
        std::memcpy(*list, &c.count, 2);
        EXPECT_EQ(FindFormByName(reinterpret_cast<const unsigned char*>("\6Output"), 9, list), c.found) << c.count;
    }
    TbHandleSetSize(list, kTableFormListHead + kTableFormListEntrySize + 100);
    EXPECT_EQ(FindFormByName(reinterpret_cast<const unsigned char*>("\6Output"), 9, list), 9) << "a part entry";
    TbHandleSetSize(list, 4);
    EXPECT_EQ(FindFormByName(reinterpret_cast<const unsigned char*>("\5Input"), 9, list), 9);
    TbHandleDispose(list);

    InitGlobalSearchSettings();
    Handle settings = GlobalSearchSettings();
    ASSERT_NE(settings, nullptr);
    // Eight bytes come first, then fourteen one-byte flags from 8 to 21. The numbered flags start
    // at 10, so flag 10 is at byte 20.
    EXPECT_EQ(TbHandleGetSize(settings), 22);
    int16_t kind;
    std::memcpy(&kind, *settings + 4, 2);
    EXPECT_EQ(kind, 6);
    // Forms and methods searched; flags 0 to 9 and 11 set, 10 (token matching) clear.
    for (int at = 8; at < 22; ++at)
        EXPECT_EQ((*settings)[at], at == 20 ? 0 : 1) << at;
    InitGlobalSearchSettings();
    // A second call keeps the existing settings, so handles given out earlier stay valid.
    EXPECT_EQ(GlobalSearchSettings(), settings);
}

} // namespace
