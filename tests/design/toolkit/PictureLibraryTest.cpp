// The structure's picture library on the structure the program makes: the directory
// made on first use, ids handed out, names cut, deletion with the picture's array
// description, refused additions that leave the directory as it was, and a new process
// that finds the stored directory and draws a library picture in a form object
// through the picture cache.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/formobjects/ImageObject.h"
#include "design/toolkit/IconEditorData.h"
#include "design/toolkit/IconEditorDialogs.h"
#include "design/toolkit/PictureLibrary.h"
#include "forms/runtime/InterfaceObjects.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "framework/graphics/PictRenderer.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "tests/toolbox/PortTestSupport.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Checks stored pictures by changing the library in one child process and, in most of the tests,
// reopening the same structure in a second one. Child bodies hand their findings back as named
// values through ChildReport, and the parent compares them with Text and Int after the child has
// ended. The fixture asks for a new structure, and a test sets newDatabase to false before its
// second run so that this run opens what the first one left. Picture 12 by 8 pixels large, made by
// FixturePicture, serves as content throughout, so its pixels can be recomputed anywhere from
// FixtureRgb.
constexpr int32_t kWide = 12, kHigh = 8;

// A picture whose every pixel differs from its neighbours.
uint32_t FixtureRgb(int32_t x, int32_t y) { return uint32_t((x * 20) << 16 | (y * 30) << 8 | ((x + y) * 9)); }

// Returns a handle that the caller owns, or null when the painter makes no picture. The colours
// stay within a byte per channel only at this size: the last pixel (11, 7) gives 220, 210 and 162,
// while an x of 13 would already overflow the red byte.
Handle FixturePicture()
{
    VOffscreenPainter p(kWide, kHigh, 32);
    for (int32_t y = 0; y < kHigh; ++y)
        for (int32_t x = 0; x < kWide; ++x)
            p.SetPixel(x, y, FixtureRgb(x, y));
    VPictData* data = p.MakePict();
    // The handle has to be detached before the wrapper is deleted, since it is what the caller
    // gets. Deleting a null wrapper does nothing, so the failing case needs no branch.
    Handle picture = data ? data->DetachHandle() : nullptr;
    delete data;
    return picture;
}

// Builds a Pascal string, the length byte followed by the characters: "Logo" becomes 4, L, o, g,
// o. The length is cut to one byte, so the text must not exceed 255 characters. Callers pass
// data() of the temporary, which lives until the end of the full call expression.
std::vector<uint8_t> P(const std::string& s)
{
    std::vector<uint8_t> p(1, uint8_t(s.size()));
    p.insert(p.end(), s.begin(), s.end());
    return p;
}

// Asks the resource layer and not a library object, so the tests see the size of the directory
// resource itself instead of what an object remembers.
int32_t StoredSize(ResType type, int16_t id) { return PseudoGetResourceSize(type, id); }

// Writes each entry as id, colon, name, semicolon in index order, for example "129:Picture
// 129;130:Picture 130;", so one string comparison covers count, order, ids and names.
std::string Listing(const VResLib& library)
{
    std::string out;
    for (int16_t i = 0; i < library.GetCount(); ++i)
        out += std::to_string(library.GetItemId(i)) + ":" + library.GetItemName(i) + ";";
    return out;
}

class PictureLibraryTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the flag set after it is the one that holds when the test
        // body starts.
        DatabaseRunFixture::SetUp();
        newDatabase = true;
    }
};

// The steps build on each other: ids, indexes and sizes expected later depend on each earlier
// addition and deletion, so a step put in between shifts the numbers checked below and in the
// second process.
TEST_F(PictureLibraryTest, TheDirectoryListsAddsNamesAndDeletesAndTheNextRunFindsIt)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            // No directory yet: made with count 0 and stored at once.
            ASSERT_EQ(PseudoGetResource(kPictureDirectoryType, kPictureDirectoryId, false), nullptr);
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            // Registers the type whose record under the same id is to go when a picture is
            // deleted. Without it the "wizard gone" check after DeleteItem would have no reason to
            // hold.
            library.AddCompanionType(kPictureArrayType);
            testsupport::ChildReport("empty", int64_t(library.GetCount()));
            testsupport::ChildReport("empty size", int64_t(StoredSize(kPictureDirectoryType, kPictureDirectoryId)));
            // The file's unique id is not counted from the last id (-1): never 0.
            const int16_t first = library.NextFreeId();
            // Reports a truth value, not the id: the file chooses the number for an empty library,
            // so the test asks only that it is positive and free.
            testsupport::ChildReport("first id", int64_t(first > 0 && library.IsIdFree(first)));

            // Indexes without entry.
            uint8_t name[256] = { 5, 'x', 'x', 'x', 'x', 'x' };
            // The buffer starts with length 5, so the 0 expected in name[0] proves that a missing
            // entry empties the name instead of leaving the buffer untouched.
            library.GetItemName(0, name);
            testsupport::ChildReport("no entry", std::to_string(library.GetItemId(-1)) + "/" +
                                                     std::to_string(library.GetItemId(0)) + "/" +
                                                     std::to_string(name[0]) + "/" +
                                                     std::to_string(library.GetEntry(0) == nullptr));

            for (int16_t id : { 128, 129, 130 }) {
                const std::vector<uint8_t> n = P("Picture " + std::to_string(id));
                ASSERT_TRUE(library.AddItem(n.data(), id, FixturePicture()));
            }
            // Each picture's array description, as the library's editor stores it.
            Handle wizard = TbHandleNewZeroed(20);
            ASSERT_EQ(PseudoAddResource(wizard, kPictureArrayType, 128), noErr);
            testsupport::ChildReport("after 130", int64_t(library.NextFreeId()));
            Handle companion = library.LoadItemOfType(0, kPictureArrayType);
            // A missing record is reported as -1, which cannot be confused with an empty one. The
            // expected 20 is the size of the zeroed handle stored under id 128, the id at index 0.
            testsupport::ChildReport("companion", int64_t(companion != nullptr ? TbHandleGetSize(companion) : -1));
            // Expected as "0/1/1/11": entry 0 is not hidden, index -1 counts as hidden, index 3
            // lies past the three entries and loads nothing, and the last two digits are the
            // results of locking and unlocking entry 0, written without a separator.
            testsupport::ChildReport("hidden", std::to_string(library.IsItemHidden(0)) + "/" +
                                                   std::to_string(library.IsItemHidden(-1, true)) + "/" +
                                                   std::to_string(library.LoadItem(3) == nullptr) + "/" +
                                                   std::to_string(library.LockItem(0)) +
                                                   std::to_string(library.UnlockItem(0)));

            // Index 0 of three deleted with its array description.
            library.DeleteItem(0);
            // The entries behind the deleted one move up, so 129 is now at index 0 and 130 at
            // index 1.
            testsupport::ChildReport("after delete", Listing(library));
            testsupport::ChildReport("delete size", int64_t(StoredSize(kPictureDirectoryType, kPictureDirectoryId)));
            testsupport::ChildReport("picture gone", int64_t(PseudoGetResource(kPictureType, 128, false) == nullptr));
            testsupport::ChildReport("wizard gone", int64_t(PseudoGetResource(kPictureArrayType, 128, false) == nullptr));

            // The next id counts from the last one added, not the largest; a picture the
            // directory does not list still holds its id.
            ASSERT_TRUE(library.AddItem(P("Three hundred").data(), 300, FixturePicture()));
            Handle unlisted = FixturePicture();
            ASSERT_EQ(PseudoAddResource(unlisted, kPictureType, 301), noErr);
            testsupport::ChildReport("free 301", int64_t(library.IsIdFree(301)));
            testsupport::ChildReport("free 305", int64_t(library.IsIdFree(305)));
            // The last id added is 300, and 301 is held by the unlisted picture, so the count goes
            // on to 302. The directory now lists 129, 130 and 300, which puts 300 at index 2 and
            // gives -1 for the deleted 128.
            testsupport::ChildReport("after 300", int64_t(library.NextFreeId()));
            testsupport::ChildReport("index of 300", int64_t(library.FindIndexOfId(300)));
            testsupport::ChildReport("index of 128", int64_t(library.FindIndexOfId(128)));

            // Names keep 31 characters.
            library.SetItemName(P(std::string(40, 'n')).data(), 1);
            testsupport::ChildReport("long name", library.GetItemName(1));
            // A picture under the last id there is: the file chooses the next one.
            ASSERT_TRUE(library.AddItem(P("Last").data(), 32767, FixturePicture()));
            // One more than 32767 does not fit in an int16_t. As the file picks the number here,
            // only positive and free is checked, not an exact value.
            const int16_t afterLast = library.NextFreeId();
            testsupport::ChildReport("after 32767", int64_t(afterLast > 0 && library.IsIdFree(afterLast)));
            // Takes the entry out again so that 300 is once more the last id; the second process
            // relies on this for its last id, its next id and its three entries.
            library.DeleteItem(library.FindIndexOfId(32767));

            // Another library object sees what this one wrote: 3 entries, one more than
            // the one it remembers once an entry is added behind its back.
            VResLib other(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            ASSERT_TRUE(other.AddItem(P("By another").data(), 310, FixturePicture()));
            // The directory holds four entries at this point, so the value returned is not their
            // count. The object behind whose back the entry was added gets 3, while the one that
            // added it gets 1, and gets 1 again after its own deletion below.
            testsupport::ChildReport("reload", std::to_string(library.ReloadDirectory()) + "/" +
                                                   std::to_string(other.ReloadDirectory()));
            other.DeleteItem(other.FindIndexOfId(310));
            testsupport::ChildReport("reload fewer", int64_t(other.ReloadDirectory() == 1 &&
                                                             VResLib(kPictureDirectoryType, kPictureDirectoryId,
                                                                 kPictureType).GetCount() == 3));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    EXPECT_EQ(made.Int("empty"), 0);
    EXPECT_EQ(made.Int("empty size"), 2) << "the directory is stored as it is made";
    EXPECT_EQ(made.Int("first id"), 1) << "an empty library asks the file";
    EXPECT_EQ(made.Text("no entry"), "-1/-1/0/1");
    EXPECT_EQ(made.Int("after 130"), 131);
    EXPECT_EQ(made.Int("companion"), 20) << "the array description under the picture's id";
    EXPECT_EQ(made.Text("hidden"), "0/1/1/11");
    EXPECT_EQ(made.Text("after delete"), "129:Picture 129;130:Picture 130;");
    // A directory takes 2 bytes plus 34 for each entry: 2 when empty, 36 with one entry, 70 with
    // the two left here.
    EXPECT_EQ(made.Int("delete size"), 70);
    EXPECT_EQ(made.Int("picture gone"), 1);
    EXPECT_EQ(made.Int("wizard gone"), 1) << "the companion goes with the picture";
    EXPECT_EQ(made.Int("free 301"), 0) << "an unlisted picture holds its id";
    EXPECT_EQ(made.Int("free 305"), 1);
    EXPECT_EQ(made.Int("after 300"), 302);
    EXPECT_EQ(made.Int("index of 300"), 2);
    EXPECT_EQ(made.Int("index of 128"), -1);
    EXPECT_EQ(made.Text("long name"), std::string(31, 'n'));
    EXPECT_EQ(made.Int("after 32767"), 1);
    EXPECT_EQ(made.Text("reload"), "3/1");
    EXPECT_EQ(made.Int("reload fewer"), 1);

    // From here on the structure must be kept; a new one would hold neither the directory nor the
    // pictures.
    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            Handle stored = PseudoGetResource(kPictureDirectoryType, kPictureDirectoryId, false);
            ASSERT_NE(stored, nullptr);
            testsupport::ChildReport("size", int64_t(TbHandleGetSize(stored)));
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            testsupport::ChildReport("listing", Listing(library));
            testsupport::ChildReport("last", int64_t(library.LastId()));
            testsupport::ChildReport("next", int64_t(library.NextFreeId()));
            // Index 2 is picture 300. Its size is compared with that of a freshly made fixture
            // picture, and a picture that fails to load reports 0, which cannot match.
            Handle picture = library.LoadItem(2);
            testsupport::ChildReport("picture", int64_t(picture != nullptr ? TbHandleGetSize(picture) : 0));
            Handle expected = FixturePicture();
            testsupport::ChildReport("expected", int64_t(TbHandleGetSize(expected)));
            // This picture was made only for its size and never given to a library, so it is
            // disposed here.
            TbHandleDispose(expected);
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("size"), 2 + 34 * 3);
    EXPECT_EQ(next.Text("listing"), "129:Picture 129;130:" + std::string(31, 'n') + ";300:Three hundred;");
    EXPECT_EQ(next.Int("last"), 300);
    EXPECT_EQ(next.Int("next"), 302);
    EXPECT_EQ(next.Int("picture"), next.Int("expected"));
}

TEST_F(PictureLibraryTest, ARefusedAdditionDisposesThePictureAndLeavesTheDirectoryAsItWas)
{
    // Not added, one entry, 36 bytes stored, no picture 201, the caller's picture
    // disposed, the next id still after the last one kept.
    auto tryAdding = [](VResLib& library, const std::function<bool(Handle)>& add) {
        Handle picture = FixturePicture();
        // Counted after the picture is made, so the later difference is exactly 1 when the picture
        // was disposed and no other handle was left over or lost.
        const uint32_t withPicture = TbHandleCountLive();
        const bool added = add(picture);
        return std::to_string(added) + "," + std::to_string(library.GetCount()) + "," +
               std::to_string(StoredSize(kPictureDirectoryType, kPictureDirectoryId)) + "," +
               std::to_string(PseudoGetResource(kPictureType, 201, false) == nullptr) + "," +
               std::to_string(int64_t(withPicture) - int64_t(TbHandleCountLive())) + "," +
               std::to_string(library.NextFreeId());
    };
    testsupport::ChildOutcome made = RunInNewProcess(
        [&] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            ASSERT_TRUE(library.AddItem(P("Kept").data(), 200, FixturePicture()));
            // The resource cannot be stored: no file to store it in.
            testsupport::ChildReport("store fails", tryAdding(library, [&](Handle picture) {
                CPseudoResManager* manager = PseudoResManager();
                CPseudoResFile* current = manager->fCurrent;
                // The current file must be put back before this function returns, because
                // tryAdding then reads the directory's size and looks for picture 201 through the
                // same manager.
                manager->fCurrent = nullptr;
                const bool added = library.AddItem(P("Lost").data(), 201, picture);
                manager->fCurrent = current;
                return added;
            }));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    EXPECT_EQ(made.Text("store fails"), "0,1,36,1,1,201");

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            // The directory as read from the file cannot grow: no memory left.
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            Handle directory = PseudoGetResource(kPictureDirectoryType, kPictureDirectoryId, false);
            // A second entry takes the directory from 36 to 70 bytes. Only with a capacity below
            // 70 does the addition need more memory, so the parent checks this precondition;
            // otherwise the case would not reach the growth it is about.
            testsupport::ChildReport("room", int64_t(TbHandleGetCapacity(directory)));
            testsupport::ChildReport("memory fails", tryAdding(library, [&](Handle picture) {
                TbHandleLock(directory);
                // The budget is set to exactly what is in use, so nothing more can be allocated.
                // The picture already exists by then, as tryAdding makes it before calling this
                // function, so only the addition itself meets the limit. Budget and lock are
                // undone before the results are collected.
                TbArenaSetBudget(TbArenaBytesInUse());
                const bool added = library.AddItem(P("Lost").data(), 201, picture);
                TbArenaSetBudget(0);
                TbHandleUnlock(directory);
                return added;
            }));
        },
        ProgramLayers());
    EXPECT_LT(next.Int("room"), 70) << "the fixture needs a directory without room for one more entry";
    EXPECT_EQ(next.Text("memory fails"), "0,1,36,1,1,201");
}

TEST_F(PictureLibraryTest, ALibraryPictureIsDrawnByAFormObjectThroughThePictureCache)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            ASSERT_TRUE(library.AddItem(P("Logo").data(), 400, FixturePicture()));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            std::string wrong;
            // By its number, and by its name under a number the library does not hold.
            for (int16_t id : { 400, 999 }) {
                // The count is compared again while the object still exists, so drawing itself
                // must give the cached picture back, not the object's destructor.
                const int32_t before = CachedPictCount();
                LibraryImageObject object(nullptr);
                // The rectangle is top, left, bottom, right: 10, 20, 18, 32. Picture pixel (0, 0)
                // therefore lies at canvas point (20, 10), and the bounds match the picture's
                // size, so nothing is scaled.
                object.fBounds = TbRect { 10, 20, int16_t(10 + kHigh), int16_t(20 + kWide) };
                object.SetLibraryId(id);
                const std::vector<uint8_t> name = P("Logo");
                object.SetLibraryName(name.data());
                VOffscreenPainter canvas(60, 40, 32);
                object.Draw(canvas, 0, 0);
                for (int32_t y = 0; y < kHigh; ++y)
                    for (int32_t x = 0; x < kWide; ++x) {
                        // The expected colour goes through a painter of the same depth, so both
                        // sides of the comparison come from GetPixel and have the same form.
                        VOffscreenPainter reference(1, 1, 32);
                        reference.SetPixel(0, 0, FixtureRgb(x, y));
                        if (canvas.GetPixel(20 + x, 10 + y) != reference.GetPixel(0, 0))
                            wrong += std::to_string(id) + "@" + std::to_string(x) + "," + std::to_string(y) + " ";
                    }
                if (CachedPictCount() != before)
                    wrong += "cache kept " + std::to_string(id) + " ";
            }
            // Cut to 200 characters; an empty text means that no pixel differed and the cache
            // count came back for both ids.
            testsupport::ChildReport("wrong", wrong.substr(0, 200));
            const uint8_t none[] = { 7, 'N', 'o', 'w', 'h', 'e', 'r', 'e' };
            // Neither the number 998 nor the name is in the library, so both ways of finding a
            // picture fail and the result must be null.
            testsupport::ChildReport("missing", int64_t(LoadLibraryPicture(998, none) == nullptr));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("wrong"), "") << "the form object draws the stored pixels";
    EXPECT_EQ(next.Int("missing"), 1);
}

TEST_F(PictureLibraryTest, APictureEditedAndStoredIsDrawnByThePictureParserToTheEditorsPixels)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            ASSERT_TRUE(library.AddItem(P("Original").data(), 500, FixturePicture()));
            Handle stored = library.LoadItem(0);
            ASSERT_NE(stored, nullptr);
            VIconEditorPictData data(*stored, TbHandleGetSize(stored), kImagePict, false);
            ASSERT_TRUE(data.OpenForEditing());
            // A stroke and a pasted-over corner, as the tools leave them.
            VOffscreenPainter* working = data.GetWorkingPainter();
            for (int32_t x = 1; x < 11; ++x)
                working->SetPixel(x, 4, gdi::RGB(250, 10, 20));
            working->SetFillRGB(0, 128, 255);
            working->SetFillPattern(6);
            // Covers x 8 to 11 and y 5 to 7, the lower right corner of the 12 by 8 picture. The
            // stroke on row 4 ends at x 10 and stays whole, as the rectangle begins one row below
            // it.
            working->PaintRect(8, 5, 4, 3);
            ASSERT_TRUE(data.Close(true, true));
            std::string pixels;
            // Read after Close from the committed painter, so the text holds the pixels the edit
            // ended with, row by row in the order the second process uses.
            for (int32_t y = 0; y < kHigh; ++y)
                for (int32_t x = 0; x < kWide; ++x)
                    pixels += std::to_string(data.GetCommittedPainter()->GetPixel(x, y)) + " ";
            testsupport::ChildReport("editor", pixels);
            IconEditorResult result = data.TakeResult();
            ASSERT_NE(result.pict, nullptr) << "a 'PICT' comes back as a handle";
            // The handle passes to the library with this call. The only entry so far has id 500,
            // so the edited picture gets 501 and stands at index 1, where the next run loads it.
            ASSERT_TRUE(library.AddItem(P("Edited").data(), library.NextFreeId(), result.pict));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            testsupport::ChildReport("listing", Listing(library));
            Handle stored = library.LoadItem(1);
            ASSERT_NE(stored, nullptr);
            porttest::ScopedPort port(kWide, kHigh);
            // Top, left, bottom, right, so the height comes before the width. The frame has the
            // picture's own size, which keeps one picture pixel on one port pixel.
            const TbRect frame { 0, 0, int16_t(kHigh), int16_t(kWide) };
            testsupport::ChildReport("render", int64_t(PictRender(reinterpret_cast<const uint8_t*>(*stored),
                                                   TbHandleGetSize(stored), frame)));
            std::string pixels;
            for (int32_t y = 0; y < kHigh; ++y)
                for (int32_t x = 0; x < kWide; ++x) {
                    const uint32_t rgb = port.at(x, y);
                    // The port gives red in the high byte of its 24 bits. The channels are taken
                    // apart and packed again with gdi::RGB, so that the numbers written here can
                    // equal those the editor's painter wrote.
                    pixels += std::to_string(gdi::RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb))) + " ";
                }
            testsupport::ChildReport("parser", pixels);
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("listing"), "500:Original;501:Edited;");
    EXPECT_EQ(next.Int("render"), int64_t(kPictRendered));
    EXPECT_EQ(next.Text("parser"), made.Text("editor")) << "the stored picture holds the editor's pixels";
    // Equal texts alone would also come from an edit that changed nothing; finding the stroke's
    // colour proves that the edit reached the pixels compared.
    EXPECT_NE(made.Text("editor").find(std::to_string(gdi::RGB(250, 10, 20))), std::string::npos);
}

TEST_F(PictureLibraryTest, ANewPictureUnderANumberAnotherPictureHoldsIsRefusedWithItsNumber)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            ASSERT_TRUE(library.AddItem(P("Listed").data(), 300, FixturePicture()));
            // Held by a picture the directory does not list. It leaves 301 as the only free number
            // between 300 and 303, so the proposal is 301 and the second answer has to be 303.
            ASSERT_EQ(PseudoAddResource(FixturePicture(), kPictureType, 302), noErr);
            VDU_NewPicture dialog(nullptr, nullptr, &library);
            testsupport::ChildReport("proposed", int64_t(dialog.fId));
            uint8_t name[256] = {};
            GetIndexedString(name, kIconEditorStrings, 9);
            testsupport::ChildReport("name", std::string(reinterpret_cast<char*>(name + 1), name[0]) + "|" +
                                                 dialog.fName);
            // 301 is free until an unlisted picture takes it while the dialog is open.
            ASSERT_EQ(PseudoAddResource(FixturePicture(), kPictureType, 301), noErr);
            DialogScript().Reset();
            // The steps answer the windows in the order they open: OK with the proposed 301, which
            // is taken by now, OK in the alert, then the same dialog again with 303 typed in.
            DialogScript().Push(DialogScriptStep::Form("ice_NewPicture", {}, "bOK"));
            DialogScript().Push(DialogScriptStep::Form("attention", {}, "OK"));
            DialogScript().Push(DialogScriptStep::Form("ice_NewPicture", { { "vPictID", "303" } }, "bOK"));
            testsupport::ChildReport("result", int64_t(dialog.DoModal()));
            std::string forms, message;
            for (const DialogVariables& round : DialogScript().FormRounds()) {
                // A round that carries the variable vPictID is the picture dialog, and one without
                // it is the alert, whose text is in mess0.
                forms += (round.count("vPictID") ? "dialog" : "alert") + std::string(";");
                if (round.count("mess0"))
                    message = round.at("mess0");
            }
            testsupport::ChildReport("forms", forms);
            testsupport::ChildReport("message", message);
            testsupport::ChildReport("id", int64_t(dialog.fId));
            DialogScript().Reset();
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    EXPECT_EQ(made.Int("proposed"), 301) << "the first free number after the last added";
    const std::string name = made.Text("name");
    // The text before the bar is the string from the resources, the one after it the dialog's
    // proposed name. They must agree, and the check that follows rules out that they agree by both
    // being empty.
    EXPECT_EQ(name.substr(0, name.find('|')), name.substr(name.find('|') + 1));
    EXPECT_FALSE(name.substr(0, name.find('|')).empty());
    EXPECT_EQ(made.Int("result"), 1);
    EXPECT_EQ(made.Text("forms"), "dialog;alert;dialog;") << "the dialog stays open after the alert";
    EXPECT_NE(made.Text("message").find("301"), std::string::npos) << made.Text("message");
    // A caret still in the text would be a parameter mark that was not replaced by its value.
    EXPECT_EQ(made.Text("message").find('^'), std::string::npos);
    EXPECT_EQ(made.Int("id"), 303);
}

} // namespace
