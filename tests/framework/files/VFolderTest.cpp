/*
 * Checks folder objects, the item iterator and path text conversion against real directories made
 * for each test. Paths travel from std::filesystem through Text into folder or file objects, and
 * come back through Utf8 or FullPath to be compared with what is on disk. Many cases act through
 * an object and then look at the disk directly, so an object's own report is not the sole
 * evidence. File types and the special folder provider are shared state outside the objects, and
 * the fixture resets them. Items handed out by an iterator belong to the caller, which the tests
 * honour with Walk or unique_ptr.
 */
#include "framework/files/VFolder.h"

#include "framework/files/FileTypeTable.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileDialogs.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

VText Text(const std::string& utf8)
{
    VText t;
    VPath::SetUtf8(t, utf8);
    return t;
}

std::string Utf8(const VString& s) { return VPath::Utf8Of(s); }

std::string FullPath(VPath& p)
{
    VText out;
    p.GetFullPath(out);
    return Utf8(out);
}

// Takes UTF-16 names as the listing calls return them. The whole range from 0 to size() is copied
// into a VText, and the VString overload above does the conversion.
std::string Utf8(const std::u16string& s)
{
    VText t;
    t.FromUniChars(s.data(), 0, int32_t(s.size()));
    return Utf8(t);
}

// Registered file types outlive a single test, so the table is reset on both sides: before, to
// start from a known state, and after, to leave nothing behind. The provider is put back only
// afterwards, which is why a test that needs a certain provider must set it itself.
class VFolderTest : public testing::Test {
protected:
    void SetUp() override { ResetFileTypes(); }
    void TearDown() override
    {
        ResetFileTypes();
        SetSpecialFolderProvider(DefaultSpecialFolder);
    }

    VFolder Folder(const std::string& name) { return VFolder(Text(dir / name)); }
    void Touch(const std::string& name) { WriteFileBytes(dir / name, {}); }

    TempDir dir;
};

// Stands in as a special folder provider: fills in the path and returns true to say it has one.
// The paths carry no trailing slash, so a slash seen in the folder's text was added by the folder.
bool FakeSpecial(int32_t kind, std::string& folder)
{
    folder = kind == kSpecialDocuments ? "/fake/documents" : "/fake/other";
    return true;
}

TEST_F(VFolderTest, TextsEndWithASeparatorAndFullPathsAreLexical)
{
    EXPECT_EQ(Utf8(VFolder().GetPathString()), "/");
    EXPECT_EQ(Utf8(VFolder(Text("a/b")).GetPathString()), "a/b/");
    // The text alone is reduced: ".." cancels "y" and the final "." drops out, leaving /x/z,
    // without any of these folders having to exist.
    VFolder dotted(Text("/x/y/../z/."));
    EXPECT_EQ(FullPath(dotted), "/x/z");
    VFolder missing(Text(dir / "never" / "there"));
    EXPECT_EQ(FullPath(missing), (dir / "never" / "there").string()); // not the current folder
    VText name;
    missing.GetName(name);
    EXPECT_EQ(Utf8(name), "there");
    // GetParentFolder hands back a new object that the caller must delete. The child and the file
    // built on it below are also pure path work, since nothing under "never" is on disk.
    std::unique_ptr<VFolder> parent(missing.GetParentFolder());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(FullPath(*parent), (dir / "never").string());
    VFolder child(*parent, Text("kid"));
    EXPECT_EQ(FullPath(child), (dir / "never" / "kid").string());
    VFile file(child, Text("f.txt"));
    EXPECT_EQ(FullPath(file), (dir / "never" / "kid" / "f.txt").string());
}

TEST_F(VFolderTest, SpecialFoldersComeFromTheProviderOrTheCurrentFolder)
{
    // With no provider set, a special folder falls back to the process's current folder.
    SetSpecialFolderProvider(nullptr);
    VFolder none(kSpecialDocuments);
    EXPECT_EQ(FullPath(none), fs::current_path().string());
    SetSpecialFolderProvider(FakeSpecial);
    VFolder documents(kSpecialDocuments);
    EXPECT_EQ(Utf8(documents.GetPathString()), "/fake/documents/");
    VFolder other(7);
    EXPECT_EQ(FullPath(other), "/fake/other");
}

TEST_F(VFolderTest, CreateAndDelete)
{
    VFolder folder = Folder("made");
    ASSERT_EQ(folder.Create(false), kFileOK);
    EXPECT_EQ(folder.GetState(), kPathExists);
    // The flag decides what happens when the folder is already there: false refuses, true makes it
    // again, but only if it is empty, so contents are never lost through Create.
    EXPECT_EQ(folder.Create(false), kFileExists);
    EXPECT_EQ(folder.Create(true), kFileOK); // empty: made again
    EXPECT_TRUE(fs::is_directory(dir / "made"));

    Touch("made/.hidden");
    VFolder again = Folder("made");
    EXPECT_FALSE(again.IsEmpty()); // hidden items count
    EXPECT_EQ(again.Create(true), kFolderNotEmpty);
    EXPECT_EQ(again.Delete(), kFolderNotEmpty);
    EXPECT_TRUE(fs::exists(dir / "made" / ".hidden"));

    VFolder missing = Folder("missing");
    EXPECT_EQ(missing.Delete(), kFileMissing);
    // A missing folder also answers false, so a false result does not prove that there are items
    // inside.
    EXPECT_FALSE(missing.IsEmpty());
    // Create makes one level only. The parents "no" and "no/such" do not exist, so it fails,
    // whereas CreatePath would make them.
    VFolder deep = Folder("no/such/folder");
    EXPECT_EQ(deep.Create(false), kFolderNotCreated);

    fs::create_directory(dir / "gone");
    VFolder gone = Folder("gone");
    EXPECT_EQ(gone.Delete(), kFileOK);
    EXPECT_EQ(gone.GetState(), kPathMissing);
}

TEST_F(VFolderTest, TheRootIsNeverDeleted)
{
    // These calls name the machine's real root, so the refusal has to come before anything is
    // removed. A change to that check puts the files of whoever runs this test at stake.
    VFolder root;
    EXPECT_EQ(root.Delete(), kFileCannotDelete);
    EXPECT_EQ(root.DeleteContents(true), kFileCannotDelete);
    EXPECT_EQ(root.DeleteTree(false), kFileCannotDelete);
    // "/tmp/../" reduces to "/", so the check must judge the reduced path and not the text as
    // given.
    VFolder upward(Text("/tmp/../"));
    EXPECT_EQ(upward.DeleteTree(true), kFileCannotDelete);
}

TEST_F(VFolderTest, DeleteTreeRemovesNestedFoldersButNothingOutside)
{
    // The tree holds a link to this folder and another to the file in it. Deleting the tree must
    // remove the links themselves and never follow them.
    fs::create_directories(dir / "outside" / "deep");
    WriteFileBytes(dir / "outside" / "deep" / "keep", {1, 2, 3});
    fs::create_directories(dir / "tree" / "a" / "b" / "c");
    Touch("tree/top.txt");
    Touch("tree/a/b/c/leaf");
    Touch("tree/a/.dot");
    fs::create_directory_symlink(dir / "outside", dir / "tree" / "a" / "out");
    fs::create_symlink(dir / "outside" / "deep" / "keep", dir / "tree" / "keeplink");

    // With false, subfolders are not entered, so the filled folder "a" ends the work with
    // kFolderNotEmpty.
    VFolder flat = Folder("tree");
    EXPECT_EQ(flat.DeleteContents(false), kFolderNotEmpty);
    EXPECT_FALSE(fs::exists(dir / "tree" / "top.txt")); // removed before the stop stays removed

    VFolder tree = Folder("tree");
    // The flag keeps the top folder: true empties it and leaves it standing, false removes it as
    // well.
    EXPECT_EQ(tree.DeleteTree(true), kFileOK);
    EXPECT_TRUE(fs::is_directory(dir / "tree"));
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_EQ(tree.DeleteTree(false), kFileOK);
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_TRUE(fs::exists(dir / "outside" / "deep" / "keep"));
    EXPECT_EQ(tree.DeleteTree(false), kFileMissing);

    // Named through a link, the folder is not emptied.
    fs::create_directory_symlink(dir / "outside", dir / "alias");
    VFolder alias = Folder("alias");
    EXPECT_NE(alias.DeleteTree(false), kFileOK);
    EXPECT_TRUE(fs::exists(dir / "outside" / "deep" / "keep"));
}

TEST_F(VFolderTest, AnUndeletableFileStopsDeleteTree)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root, which may remove files from a folder it cannot write";
    fs::create_directories(dir / "tree" / "locked");
    Touch("tree/locked/stuck");
    // Removing a file needs write permission on the folder that holds it. Read and execute still
    // let the folder be listed and entered, so the failure comes at the deletion itself.
    fs::permissions(dir / "tree" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    VFolder tree = Folder("tree");
    EXPECT_EQ(tree.DeleteTree(false), kFileSystemError);
    EXPECT_TRUE(fs::exists(dir / "tree" / "locked" / "stuck"));
    // Write permission is given back so that the stuck file can be removed again.
    fs::permissions(dir / "tree" / "locked", fs::perms::owner_all);
}

TEST_F(VFolderTest, RenameKeepsOtherFoldersAndRefusesBadNames)
{
    fs::create_directory(dir / "one");
    fs::create_directory(dir / "two");
    VFolder one = Folder("one");
    for (const char* bad : {"x/y", ".", "..", ""})
        EXPECT_EQ(one.Rename(Text(bad)), kFileBadName) << bad;
    // A taken name is refused, with kFileMissing as the code. The check matters because a plain
    // POSIX rename would silently replace "two", which is an empty directory.
    EXPECT_EQ(one.Rename(Text("two")), kFileMissing);
    EXPECT_TRUE(fs::exists(dir / "one"));
    ASSERT_EQ(one.Rename(Text("three")), kFileOK);
    // After a successful rename the same object names the new place.
    EXPECT_EQ(Utf8(one.GetPathString()), (dir / "three").string() + "/");
    EXPECT_TRUE(fs::is_directory(dir / "three"));
    EXPECT_FALSE(fs::exists(dir / "one"));
}

TEST_F(VFolderTest, CreatePathMakesEveryMissingFolder)
{
    std::unique_ptr<VFolder> made(VFolder::CreatePath(Text(dir / "p" / "q" / "r")));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(fs::is_directory(dir / "p" / "q" / "r"));
    EXPECT_EQ(FullPath(*made), (dir / "p" / "q" / "r").string());
    // A plain file stands where a folder is needed, so the path cannot be completed and the result
    // is null.
    Touch("p/file");
    EXPECT_EQ(VFolder::CreatePath(Text(dir / "p" / "file" / "s")), nullptr);
    EXPECT_FALSE(fs::exists(dir / "p" / "file" / "s"));
}

TEST_F(VFolderTest, ItemNamesLeaveOutExtensionsAndHiddenItems)
{
    Touch("a.txt");
    Touch("b");
    Touch(".profile");
    fs::create_directory(dir / "sub");
    VFolder folder(Text(dir.path().string()));
    std::vector<std::u16string> names;
    // The number selects the kind: 1 gives files, 2 folders, 0 both. The vector is refilled on
    // each call, not appended to, as the sizes 2, 1 and 3 show.
    ASSERT_TRUE(folder.GetItemNames(nullptr, 1, names));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(Utf8(names[0]), "a");
    EXPECT_EQ(Utf8(names[1]), "b");
    ASSERT_TRUE(folder.GetItemNames(nullptr, 2, names));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(Utf8(names[0]), "sub/");
    ASSERT_TRUE(folder.GetItemNames(nullptr, 0, names));
    EXPECT_EQ(names.size(), 3u);

    // Types are found through the extension, padded to four characters as "txt ". From here a.txt
    // counts as TEXT, while "b" has no extension to match.
    RegisterFileType("TEXT"_os, "txt "_os, "TEXT"_os);
    const std::vector<OSType> textOnly {"TEXT"_os};
    ASSERT_TRUE(folder.GetItemNames(&textOnly, 1, names));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(Utf8(names[0]), "a");
    const std::vector<OSType> nothing {"PICT"_os};
    // No matching item gives false, just as a failure might; ListItems reports a missing folder
    // with an error code instead.
    EXPECT_FALSE(folder.GetItemNames(&nothing, 1, names));
    VFolder missing = Folder("none");
    std::vector<VPath*> items;
    EXPECT_EQ(missing.ListItems(nullptr, 0, items), kFileSystemError);
}

// Runs a walk from the start and returns the names in the order delivered, folders marked with
// "/". First restarts the iterator, so one iterator can be walked repeatedly. Each item is owned
// here and deleted once its name is copied.
std::vector<std::string> Walk(VFileIterator& walk)
{
    std::vector<std::string> seen;
    for (VPath* item = walk.First(); item != nullptr; item = walk.Next()) {
        VText name;
        if (item->IsFolder())
            item->GetName(name);
        else
            static_cast<VFile*>(item)->GetFileName(name);
        seen.push_back(Utf8(name) + (item->IsFolder() ? "/" : ""));
        delete item;
    }
    return seen;
}

TEST_F(VFolderTest, TheIteratorFiltersByKindVisibilityAndType)
{
    Touch("a.txt");
    Touch("b.pct");
    Touch(".profile");
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / ".cache");
    fs::create_symlink(dir / "a.txt", dir / "z.lnk2");
    fs::create_directory_symlink(dir / "sub", dir / "y.dirlink");
    VFolder folder(Text(dir.path().string()));

    // Before First is called an iterator already reports done, with index 0.
    VFileIterator files(folder, kIterFiles, 0);
    EXPECT_TRUE(files.IsDone());
    EXPECT_EQ(files.GetIndex(), 0);
    EXPECT_EQ(Walk(files), (std::vector<std::string> {"a.txt", "b.pct", "z.lnk2"}));
    EXPECT_TRUE(files.IsDone());
    EXPECT_EQ(files.Next(), nullptr);

    // Unresolved links take the kind of their target: y.dirlink is listed as a folder and z.lnk2
    // as a file. The expected lists also fix the order, which is sorted by name.
    VFileIterator all(folder, kIterFolders | kIterFiles | kIterHidden, 0);
    EXPECT_EQ(Walk(all), (std::vector<std::string> {".cache/", ".profile", "a.txt", "b.pct", "sub/", "y.dirlink/", "z.lnk2"}));

    // Resolving delivers the target in place of the link: y.dirlink arrives as "sub/" and z.lnk2
    // as a second a.txt. The link to a folder comes through although only files were asked for,
    // while the real "sub" is left out.
    VFileIterator resolved(folder, kIterFiles | kIterResolve, 0);
    EXPECT_EQ(Walk(resolved), (std::vector<std::string> {"a.txt", "b.pct", "sub/", "a.txt"}));

    RegisterFileType("TEXT"_os, "txt "_os, "TEXT"_os);
    // The type narrows files only, so folders still pass. z.lnk2 drops out although it points at
    // a.txt, because its own extension is not registered.
    VFileIterator typed(folder, kIterFiles | kIterFolders, "TEXT"_os);
    EXPECT_EQ(Walk(typed), (std::vector<std::string> {"a.txt", "sub/", "y.dirlink/"}));
    RegisterFileType("PICT"_os, "pct "_os, "PICT"_os);
    // A new filter replaces the type given at construction. The filter is handed over to the
    // iterator and not deleted here.
    typed.SetFilter(new VFileFilter("", "PICT"_os, 0));
    EXPECT_EQ(Walk(typed), (std::vector<std::string> {"b.pct", "sub/", "y.dirlink/"}));
    typed.SetFilter(new VFileFilter("", kWildcardType, 0));
    EXPECT_EQ(Walk(typed).size(), 5u);

    VFileIterator counting(folder, kIterFiles, 0);
    std::unique_ptr<VPath> first(counting.First());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(counting.GetIndex(), 1);
    EXPECT_FALSE(counting.IsDone());

    VFolder missing = Folder("none");
    VFileIterator nothing(missing, kIterFiles | kIterFolders, 0);
    EXPECT_EQ(nothing.First(), nullptr);
}

TEST_F(VFolderTest, AllFilePathsWalkEachFolderOnce)
{
    fs::create_directories(dir / "top" / "sub");
    Touch("top/one");
    Touch("top/sub/two");
    // Following this link would lead from top/sub back to top without end.
    fs::create_directory_symlink(dir / "top", dir / "top" / "sub" / "back"); // a cycle
    VFolder top = Folder("top");
    std::set<std::string> paths;
    for (const std::u16string& p : top.GetAllFilePaths(true))
        paths.insert(Utf8(p));
    EXPECT_EQ(paths, (std::set<std::string> {(dir / "top" / "one").string(), (dir / "top" / "sub" / "two").string()}));
    // Without the flag only the folder's own files are listed, so "two" in "sub" is absent.
    const std::vector<std::u16string> flat = top.GetAllFilePaths(false);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(Utf8(flat[0]), (dir / "top" / "one").string());
}

TEST_F(VFolderTest, CurrentFolderAndFolderIds)
{
    // The current folder belongs to the whole process, so the test must return to it before it
    // ends.
    const fs::path before = fs::current_path();
    VFolder folder(Text(dir.path().string()));
    ASSERT_EQ(folder.EnterFolderRemembering(), kFileOK);
    EXPECT_EQ(fs::current_path(), dir.path());
    VFolder current;
    current.SetToCurrentFolder();
    EXPECT_EQ(FullPath(current), dir.path().string());
    EXPECT_EQ(folder.ReturnToRememberedFolder(), kFileOK);
    EXPECT_EQ(fs::current_path(), before);
    // This folder object never entered anything, so it has no remembered folder to go back to.
    EXPECT_EQ(VFolder().ReturnToRememberedFolder(), kFileSystemError);
    EXPECT_EQ(Folder("none").EnterFolder(), kFileSystemError);

    int32_t id = 0;
    int16_t volume = 0;
    ASSERT_EQ(folder.GetDirectoryID(id, volume), kFileOK);
    EXPECT_EQ(volume, kTbVolumeRoot);
    // The spec of an item inside the folder carries the folder's ID as its parent, which gives an
    // independent value to compare with. "x" itself is never created.
    TbFileSpec spec {};
    TbFileSpecFromPath((dir / "x").c_str(), &spec);
    EXPECT_EQ(id, int32_t(spec.parentId));
    VFolder missing = Folder("none/deeper");
    EXPECT_EQ(missing.GetDirectoryID(id, volume), 401);
}

} // namespace

namespace {

// Names on disk that are not UTF-8 come back as items that name exactly them: opened
// and deleted through the item, nothing else is touched.
TEST_F(VFolderTest, NamesThatAreNotUtf8RoundTrip)
{
    struct Case {
        std::string name;
        bool folder;
    };
    // The first name would decode to 0x110000, one past the Unicode limit. E2 82 is the start of a
    // three-byte sequence whose last byte is absent.
    const Case cases[] = {
        { "\xF4\x90\x80\x80", true },   // above U+10FFFF
        { "\xF4\x90\x80\x80x", false },
        { "ab\xE2\x82", false },        // a cut tail, beside its prefix "ab"
        { "caf\xE9", false },           // Latin-1
        { "caf\xE9.txt", false },
    };
    // A decoy: if the broken tail of "ab\xE2\x82" were dropped, the item would name this file. Its
    // one byte is checked at the end.
    WriteFileBytes(dir / "ab", { 'p' });
    for (const Case& c : cases) {
        // Each file holds its own name as contents, so reading it back proves which file was
        // opened.
        if (c.folder)
            fs::create_directory(dir / c.name);
        else
            WriteFileBytes(dir / c.name, std::vector<uint8_t>(c.name.begin(), c.name.end()));
    }
    std::set<std::string> left { "ab" };
    for (const Case& c : cases)
        left.insert(c.name);

    for (const Case& c : cases) {
        VFolder here(Text(dir.path().string()));
        VFileIterator walk(here, kIterFolders | kIterFiles, 0);
        std::unique_ptr<VPath> found;
        for (VPath* item = walk.First(); item != nullptr; item = walk.Next()) {
            std::unique_ptr<VPath> owned(item);
            // Compared as raw bytes, since converting to text is the very step in question. Items
            // that do not match are freed at the end of each round.
            if (owned->GetNativePath() == (dir / c.name).string())
                found = std::move(owned);
        }
        ASSERT_NE(found, nullptr) << "not delivered: " << testing::PrintToString(c.name);
        EXPECT_EQ(found->IsFolder(), c.folder);
        if (c.folder) {
            auto* folder = static_cast<VFolder*>(found.get());
            // A name lost in conversion must not leave the path at the root, as the listing and
            // deletion below would then act there.
            EXPECT_NE(FullPath(*folder), "/");
            EXPECT_TRUE(folder->GetAllFilePaths(true, nullptr).empty());
            EXPECT_EQ(folder->Delete(), kFileOK);
        } else {
            auto* file = static_cast<VFile*>(found.get());
            ASSERT_EQ(file->Open(kFilePermissionRead), kFileOK);
            // The buffer is four bytes longer than expected, so extra contents would show. The
            // count goes in as the room available and comes back as the bytes read: 5 for the
            // five-byte name, out of 9.
            std::string back(c.name.size() + 4, '\0');
            int32_t count = int32_t(back.size());
            file->ReadBytes(back.data(), &count);
            back.resize(size_t(count));
            EXPECT_EQ(back, c.name);
            EXPECT_EQ(file->Close(), kFileOK);
            EXPECT_EQ(file->Delete(), kFileOK);
        }
        // The full listing is compared after every deletion, so removing the wrong neighbour is
        // caught at the case that did it.
        left.erase(c.name);
        std::set<std::string> now;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            now.insert(entry.path().filename().string());
        EXPECT_EQ(now, left) << "after deleting " << testing::PrintToString(c.name);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "ab"), std::vector<uint8_t> { 'p' });
}

} // namespace
