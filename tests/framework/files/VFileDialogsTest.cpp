/*
 * Runs the open, save and folder dialogs against a scripted provider and checks what they were
 * asked to show and which files they answer. A test builds a filter by hand, from arrays or from
 * resource bytes, pushes the user's answers, runs the dialog and then looks at the last request. A
 * run without a pushed answer counts as Cancel. The script and the file type table are shared by
 * the whole process, so the fixture resets both around each test.
 */
#include "framework/files/VFileDialogs.h"

#include "framework/core/VSystem.h"
#include "framework/files/FileTypeTable.h"
#include "framework/files/VFile.h"
#include "framework/files/VFolder.h"
#include "host/DialogProvider.h"

#include "tests/framework/core/ResourceFileBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using testsupport::ResourceBytes;
using testsupport::TempDir;
using testsupport::TestResourceFile;

constexpr OSType kTxt = MakeOSType('T', 'X', 'T', 0);

// The length is given because filter texts contain zero bytes, at the first of which a plain
// conversion of the literal would stop.
std::string Bytes(const char* text, size_t n) { return std::string(text, n); }

// A null path gives an empty string, so a missing file shows as a failed comparison and does not
// crash the test.
std::string NativePathOf(VPath* p) { return p != nullptr ? p->GetNativePath() : std::string(); }

// 'FGET' bytes: a header, then entries of a name, a main type and listed types.
struct GetEntry {
    std::string name;
    OSType mainType;
    std::vector<OSType> types;
};

// The header takes 42 bytes: flags at 0, two values at 2 and 4, the title field at 6, the default
// entry at 38 and the entry count at 40. In an entry the name takes 32 bytes, the main type 4, and
// the type count stands at 36. Tests that damage the bytes rely on these offsets.
std::vector<uint8_t> GetResource(const std::vector<GetEntry>& entries, uint16_t flags = 0, int16_t defaultEntry = 1,
                                 const std::string& title = "Open")
{
    ResourceBytes b;
    b.U16(flags).U16(7).U16(8).PascalField(title, 32).U16(uint16_t(defaultEntry)).U16(uint16_t(entries.size()));
    for (const GetEntry& e : entries) {
        b.PascalField(e.name, 32).U32(e.mainType).U16(uint16_t(e.types.size()));
        for (OSType t : e.types)
            b.U32(t);
    }
    return b.bytes;
}

// A main type of 0 stands for none given; the filter then uses the entry's file type as its main
// type.
struct PutEntry {
    std::string name;
    OSType mainType, type, creator;
};

// The header has the same shape as the open filter's, but an entry has a fixed size of 44 bytes:
// the name field and three codes, with no list of types.
std::vector<uint8_t> PutResource(const std::vector<PutEntry>& entries, int16_t defaultEntry = 1)
{
    ResourceBytes b;
    b.U16(0).U16(0).U16(0).PascalField("Save", 32).U16(uint16_t(defaultEntry)).U16(uint16_t(entries.size()));
    for (const PutEntry& e : entries)
        b.PascalField(e.name, 32).U32(e.mainType).U32(e.type).U32(e.creator);
    return b.bytes;
}

class FileDialogs : public ::testing::Test {
protected:
    // Two types share the alternate 'PICT', with 'JPEG' registered first, and 'NOEX' has no
    // extension. The tests on patterns and on resolving types depend on these rows and on their
    // order.
    void SetUp() override
    {
        ResetFileTypes();
        VSystem::RegisterFileType("TEXT"_os, "TXT "_os, "TEXT"_os);
        VSystem::RegisterFileType("JPEG"_os, "JPG "_os, "PICT"_os);
        VSystem::RegisterFileType("GIFf"_os, "GIF "_os, "PICT"_os);
        VSystem::RegisterFileType("NOEX"_os, 0, 0);
        DialogScript().Reset();
    }
    void TearDown() override
    {
        ResetFileTypes();
        DialogScript().Reset();
    }
    ScriptedDialogProvider& script = DialogScript();
};

TEST_F(FileDialogs, TheFilterTextListsEachEntryWithItsPatterns)
{
    VGetFileDialogFilter filter;
    filter.AddFilter(new VFileFilter("Text", "TEXT"_os, 0));
    // An entry is its label and its patterns, each closed by a zero byte, and one more zero ends
    // the list: 12 + 1 + 5 + 1 + 1 = 20. The label shows the extension in lower case, the pattern
    // in upper case.
    EXPECT_EQ(Bytes("Text (*.txt)\0*.TXT\0\0", 20), filter.BuildFilterText(false));

    // Opening joins the patterns of the types that have an extension, while saving needs a single
    // one and takes it from the first type. "Mixed" shows the difference: opening skips 'NOEX' and
    // finds "*.TXT", but saving meets 'NOEX' first and falls back to "*.*".
    struct Case {
        const char* name;
        std::vector<OSType> types;
        const char* openPatterns;
        const char* savePatterns;
    } cases[] = {
        { "Any", { kWildcardType }, "*.*", "*.*" },
        { "Pictures", { "JPEG"_os, "GIFf"_os }, "*.JPG;*.GIF", "*.JPG" },
        { "Mixed", { "NOEX"_os, "TEXT"_os, kWildcardType }, "*.TXT", "*.*" },
        { "Bare", { "NOEX"_os }, "*.*", "*.*" },
        { "Empty", { }, "*.*", "*.*" },
    };
    for (const Case& c : cases) {
        VGetFileDialogFilter f;
        auto* entry = new VFileFilter();
        for (OSType t : c.types)
            entry->AddType(t, 0);
        f.AddFilter(entry);
        EXPECT_EQ(c.openPatterns, f.EntryPatterns(1, false)) << c.name;
        EXPECT_EQ(c.savePatterns, f.EntryPatterns(1, true)) << c.name;
    }
}

TEST_F(FileDialogs, TheOpenDialogIsHandedTheFilterAndAnEmptyScriptCancels)
{
    TestResourceFile file;
    file.Add(kGetFilterResource, 300,
             GetResource({ { "Text", "TEXT"_os, { } }, { "All", kWildcardType, { } } }, 0, 2, "Pick one"));
    VGetFileDialogFilter filter(file.file(), 300);
    ASSERT_EQ(2, filter.GetEntryCount());
    // No answer was pushed, so the dialog is cancelled; the request is recorded all the same and
    // can be examined.
    EXPECT_EQ(nullptr, RunOpenDialog(filter, nullptr));
    const FileDialogRequest& r = script.LastFileRequest();
    EXPECT_EQ(Bytes("Text (*.txt)\0*.TXT\0All (*.*)\0*.*\0\0", 34), r.filterText);
    EXPECT_EQ("Pick one", r.title);
    EXPECT_EQ(2, r.defaultEntry);
    ASSERT_FALSE(script.Log().empty());
    EXPECT_EQ("open file dialog Pick one: no scripted answer, Cancel", script.Log().back());
    EXPECT_EQ(0, r.ownerWindow);
    filter.SetOwnerWindow(42);
    RunOpenDialog(filter, nullptr);
    EXPECT_EQ(42, script.LastFileRequest().ownerWindow);
    // The save dialog always belongs to the main window.
    RunSaveDialog(VStr<255>("x"), filter);
    EXPECT_EQ(0, script.LastFileRequest().ownerWindow);
    int16_t first = 0, second = 0;
    // These are the two values that GetResource writes behind the flags.
    filter.GetValues(first, second);
    EXPECT_EQ(7, first);
    EXPECT_EQ(8, second);
}

TEST_F(FileDialogs, SavingProposesTheDefaultTypesExtensionAndTypesTheResult)
{
    VPutFileDialogFilter filter;
    filter.AddFilter(new VFileFilter("Text", "TEXT"_os, "7QAP"_os));
    TempDir dir;
    // The scripted user types another extension than the entry's. The result must come back as
    // "report.TXT", with the extension of the chosen entry in place of ".doc".
    script.Push(DialogScriptStep::Save((dir / "report.doc").string()));
    std::unique_ptr<VFile> result(RunSaveDialog(VStr<255>("report"), filter));
    EXPECT_EQ("report.TXT", script.LastFileRequest().proposedName);
    EXPECT_EQ(Bytes("Text (*.txt)\0*.TXT\0\0", 20), script.LastFileRequest().filterText);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ("TEXT"_os, result->GetType());
    EXPECT_EQ((dir / "report.TXT").string(), result->GetNativePath());
    EXPECT_EQ(1, filter.GetSelectedIndex());

    // A name that already ends with the extension is kept as it is.
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
    EXPECT_EQ(nullptr, RunSaveDialog(VStr<255>("notes.TXT"), filter));
    EXPECT_EQ("notes.TXT", script.LastFileRequest().proposedName);
    // The script is empty again, so this run cancels as well; only the proposed name matters. An
    // empty name leaves just the pattern.
    EXPECT_EQ(nullptr, RunSaveDialog(VStr<255>(""), filter));
    EXPECT_EQ("*.TXT", script.LastFileRequest().proposedName);
}

TEST_F(FileDialogs, TheSaveResultTakesTheTypeOfTheEntryChosen)
{
    TestResourceFile file;
    file.Add(kPutFilterResource, 400,
             PutResource({ { "Text", 0, "TEXT"_os, "7QAP"_os }, { "Picture", "PICT"_os, "JPEG"_os, 0 } }));
    VPutFileDialogFilter filter(file.file(), 400);
    ASSERT_EQ(2, filter.GetEntryCount());
    // The resource gives 0 as the main type here, so the entry's own type takes its place.
    EXPECT_EQ("TEXT"_os, filter.GetEntry(1)->GetMainType());
    EXPECT_EQ("7QAP"_os, filter.GetEntry(1)->GetCreator(1));
    EXPECT_EQ("PICT"_os, filter.GetEntry(2)->GetMainType());
    TempDir dir;
    // The answer picks entry 2 although the default is 1. The file gets that entry's type 'JPEG',
    // not its main type 'PICT', and "photo.TXT" becomes "photo.JPG".
    script.Push(DialogScriptStep::Save((dir / "photo.TXT").string(), 2));
    std::unique_ptr<VFile> result(RunSaveDialog(VStr<255>("photo"), filter));
    ASSERT_NE(nullptr, result);
    EXPECT_EQ("JPEG"_os, result->GetType());
    EXPECT_EQ((dir / "photo.JPG").string(), result->GetNativePath());
    EXPECT_EQ(2, filter.GetSelectedIndex());
}

TEST_F(FileDialogs, AMissingSaveFilterGivesNoFileEvenWhenConfirmed)
{
    TestResourceFile file;
    VPutFileDialogFilter filter(file.file(), 401);
    EXPECT_EQ(0, filter.GetEntryCount());
    EXPECT_TRUE(filter.GetFlag(2));
    // The user confirms, so the null result below comes from the filter without entries and not
    // from a cancel. That the script is empty at the end shows the answer was really used.
    script.Push(DialogScriptStep::Save("/tmp/anything.txt"));
    EXPECT_EQ(nullptr, RunSaveDialog(VStr<255>("report"), filter));
    EXPECT_EQ("report.*", script.LastFileRequest().proposedName);
    EXPECT_EQ(0u, script.Pending());
}

TEST_F(FileDialogs, BadFilterDataIsRefusedWhole)
{
    std::vector<uint8_t> truncated = GetResource({ { "Text", "TEXT"_os, { "JPEG"_os, "GIFf"_os } } });
    // Two bytes less cut the last of the two listed types in half.
    truncated.resize(truncated.size() - 2); // the last listed type runs past the end
    std::vector<uint8_t> overCounted = GetResource({ { "Text", "TEXT"_os, { } } });
    overCounted[41] = 2; // two entries claimed, one there
    std::vector<uint8_t> negative = GetResource({ { "Text", "TEXT"_os, { } } });
    // A count of 0xFFFF is -1 as a signed number and must not pass for an empty or a huge list.
    negative[40] = 0xFF;
    negative[41] = 0xFF;
    std::vector<uint8_t> badTypeCount = GetResource({ { "Text", "TEXT"_os, { "ZZZ1"_os } } });
    // Sets the count to 0x4001. That many types need 65,540 bytes, which cut to 16 bits would be
    // 4, just the size of the one type that is there. The length check must therefore work in a
    // wider type.
    badTypeCount[42 + 36] = 0x40; // 16,385 listed types
    const std::vector<uint8_t> shortHeader(20, 0);
    // Damaged data must not leave half a filter: no entry remains, and the default index is 1.
    for (const std::vector<uint8_t>* bytes : std::initializer_list<const std::vector<uint8_t>*> { &truncated, &overCounted, &negative, &badTypeCount, &shortHeader }) {
        VGetFileDialogFilter f;
        f.ReadResourceData(bytes->data(), int32_t(bytes->size()));
        EXPECT_EQ(0, f.GetEntryCount());
        EXPECT_EQ(1, f.GetDefaultIndex());
    }
    // The entry with the bad count lists this unknown type. Refused data must not have registered
    // anything for it.
    EXPECT_FALSE(VSystem::IsKnownFileType("ZZZ1"_os));

    std::vector<uint8_t> put = PutResource({ { "Text", 0, "TEXT"_os, 0 }, { "Two", 0, "JPEG"_os, 0 } });
    // Only the last byte of the second entry is missing, yet the intact first entry is dropped
    // too.
    put.resize(put.size() - 1);
    VPutFileDialogFilter p;
    p.ReadResourceData(put.data(), int32_t(put.size()));
    EXPECT_EQ(0, p.GetEntryCount());
    // A title whose length byte claims more than its field is cut to the field.
    std::vector<uint8_t> longTitle = GetResource({ }, 0, 0, std::string(31, 'T'));
    // The length byte at offset 6 claims 200 characters where the 32-byte field has room for 31;
    // reading on would run into the fields behind it.
    longTitle[6] = 200;
    VGetFileDialogFilter t;
    t.ReadResourceData(longTitle.data(), int32_t(longTitle.size()));
    VStr<255> title;
    t.GetTitle(title);
    EXPECT_EQ(31, title.GetLength());
}

TEST_F(FileDialogs, UnknownListedTypesAreResolvedForTheFiltersLifeOnly)
{
    const std::vector<uint8_t> bytes =
        GetResource({ { "Pictures", "PICT"_os, { "PICT"_os, "QQQQ"_os } }, { "Graphics", kPictureFilterType, { "TEXT"_os } } },
                    0x0080 | 0x0010 | 0x0002, 9);
    // Declared outside the block so that the generated type can still be asked for once the filter
    // is gone.
    OSType generated = 0;
    {
        VGetFileDialogFilter filter;
        filter.ReadResourceData(bytes.data(), int32_t(bytes.size()));
        ASSERT_EQ(2, filter.GetEntryCount());
        const VFileFilter* pictures = filter.GetEntry(1);
        EXPECT_EQ("PICT"_os, pictures->GetMainType());
        // 'PICT' is no type but the alternate of 'JPEG'; 'QQQQ' is nothing: generated.
        ASSERT_EQ(2u, pictures->GetTypes().size());
        EXPECT_EQ("JPEG"_os, pictures->GetTypes()[0]);
        generated = pictures->GetTypes()[1];
        EXPECT_TRUE(VSystem::IsKnownFileType(generated));
        // The unknown code is kept as the alternate of the generated type, which ties the new type
        // back to what the resource listed.
        EXPECT_EQ("QQQQ"_os, VSystem::GetAlternateForType(generated));
        // The picture entry takes none of its listed types.
        EXPECT_TRUE(filter.GetEntry(2)->GetTypes().empty());
        EXPECT_EQ(nullptr, filter.GetEntryTypes(2));
        EXPECT_TRUE(filter.GetMultipleSelection());
        EXPECT_TRUE(filter.GetNoShortcutResolution());
        EXPECT_TRUE(filter.AcceptsType("ANYT"_os));
        // A default entry outside 0..count becomes 1.
        EXPECT_EQ(1, filter.GetDefaultIndex());
    }
    // The filter takes back the type it generated; 'JPEG' was registered by the fixture and stays.
    EXPECT_FALSE(VSystem::IsKnownFileType(generated));
    EXPECT_TRUE(VSystem::IsKnownFileType("JPEG"_os));
}

TEST_F(FileDialogs, FiltersFromArraysByMode)
{
    const VStr<255> a("By alternate"), b("By extension"), c("By type"), d("Anything");
    std::vector<const VString*> names { &a, &b, &c, &d };
    OSType fromExtension = 0;
    {
        // In mode 0 a code may be an alternate, an extension or a type, and the filter works out
        // which. 'PICT' is the alternate of two rows, and the first of them, 'JPEG', answers. Mode
        // 1 reads the codes as extensions and mode 2 as types.
        VGetFileDialogFilter filter({ "PICT"_os, ".csv"_os, "TEXT"_os, kWildcardType }, names, 0);
        EXPECT_EQ("JPEG"_os, filter.GetEntry(1)->GetMainType());
        EXPECT_EQ(kWildcardType, filter.GetEntry(4)->GetMainType());
        // The filter above already holds a generated type for ".csv" and is still alive, so two
        // filters need this extension at once. After the block both are gone, and so must be the
        // type.
        VGetFileDialogFilter byExtension({ ".csv"_os }, { &b }, 1);
        fromExtension = byExtension.GetEntry(1)->GetMainType();
        EXPECT_EQ(MakeOSType('C', 'S', 'V', 0), VSystem::GetExtensionForType(fromExtension));
        // An extension that is already registered leads to its existing type and none is
        // generated.
        VGetFileDialogFilter known({ "TXT "_os }, { &b }, 1);
        EXPECT_EQ("TEXT"_os, known.GetEntry(1)->GetMainType());
        VPutFileDialogFilter put({ "TEXT"_os }, { &c }, 2, "7QAP"_os);
        EXPECT_EQ("7QAP"_os, put.GetEntry(1)->GetCreator(1));
    }
    EXPECT_FALSE(VSystem::IsKnownFileType(fromExtension));
}

TEST_F(FileDialogs, OpeningSeveralFilesFillsTheListAndAnswersTheFirst)
{
    TempDir dir;
    for (const char* name : { "a.txt", "b.xyz", "c" })
        testsupport::WriteFileBytes(dir / name, { 1 });
    VGetFileDialogFilter filter;
    filter.AddFilter(new VFileFilter("Text", "TEXT"_os, 0));
    filter.SetFlag(kFilterFlagMultiple, true);
    script.Push(DialogScriptStep::Open({ (dir / "a.txt").string(), (dir / "b.xyz").string(), (dir / "c").string() }, 1));
    std::vector<VFile*> list;
    std::unique_ptr<VFile> first(RunOpenDialog(filter, &list));
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(script.LastFileRequest().multipleSelection);
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ((dir / "a.txt").string(), first->GetNativePath());
    EXPECT_EQ("TEXT"_os, first->GetType());
    EXPECT_EQ((dir / "b.xyz").string(), NativePathOf(list[1]));
    EXPECT_EQ((dir / "c").string(), NativePathOf(list[2]));
    // The files in the list are the caller's to delete. The answer is an object of its own, not
    // one of the list's, so the unique_ptr does not delete anything twice.
    for (VFile* f : list)
        delete f;
    EXPECT_EQ(1, filter.GetSelectedIndex());

    // An extension nobody registered gets a generated type; the name keeps it.
    script.Push(DialogScriptStep::Open({ (dir / "b.xyz").string() }));
    std::unique_ptr<VFile> other(RunOpenDialog(filter, nullptr));
    ASSERT_NE(nullptr, other);
    // The generated type is registered under the normal form of the extension, so "xyz" on disk is
    // found as 'XYZ' with a zero byte.
    EXPECT_EQ(other->GetType(), VSystem::GetTypeForExtension(MakeOSType('X', 'Y', 'Z', 0)));
    EXPECT_EQ((dir / "b.xyz").string(), other->GetNativePath());
}

TEST_F(FileDialogs, AShortcutOpensItsTargetUnlessTheFilterSaysNo)
{
    TempDir dir;
    testsupport::WriteFileBytes(dir / "target.txt", { 1 });
    std::filesystem::create_symlink(dir / "target.txt", dir / "link.txt");
    VGetFileDialogFilter filter;
    script.Push(DialogScriptStep::Open({ (dir / "link.txt").string() }));
    std::unique_ptr<VFile> resolved(RunOpenDialog(filter, nullptr));
    ASSERT_NE(nullptr, resolved);
    // Compared in canonical form, because the temporary folder may itself lie behind a link, which
    // resolving the shortcut follows too.
    EXPECT_EQ(std::filesystem::canonical(dir / "target.txt").string(), resolved->GetNativePath());

    filter.SetFlag(kFilterFlagNoShortcuts, true);
    script.Push(DialogScriptStep::Open({ (dir / "link.txt").string() }));
    std::unique_ptr<VFile> kept(RunOpenDialog(filter, nullptr));
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ((dir / "link.txt").string(), kept->GetNativePath());
    // The choice is also handed to the dialog, so that it does not resolve the link on its own.
    EXPECT_FALSE(script.LastFileRequest().resolveShortcuts);
}

TEST_F(FileDialogs, TheExtraButtonClosesTheDialogAndIsRemembered)
{
    VGetFileDialogFilter filter;
    const VStr<80> text("New");
    filter.SetButtonTexts(&text, nullptr);
    VStr<80> out;
    EXPECT_TRUE(filter.GetButtonText(1, out));
    EXPECT_FALSE(filter.GetButtonText(2, out));
    script.Push(DialogScriptStep::PressButton(DialogKind::OpenFile));
    // The button gives no file, just as a cancel does; WasButtonPressed is what tells the two
    // apart.
    EXPECT_EQ(nullptr, RunOpenDialog(filter, nullptr));
    EXPECT_EQ("New", script.LastFileRequest().buttonText);
    EXPECT_TRUE(filter.WasButtonPressed());
    const VStr<80> empty;
    // An empty text counts like a null one: there is no button.
    filter.SetButtonTexts(&empty, &empty);
    EXPECT_FALSE(filter.GetButtonText(1, out));
}

TEST_F(FileDialogs, SelectingTheEntryForAType)
{
    VGetFileDialogFilter filter;
    auto* both = new VFileFilter("Both", "JPEG"_os, 0);
    both->AddType("TEXT"_os, 0);
    filter.AddFilter(both);                                    // 1: JPEG, TEXT
    filter.AddFilter(new VFileFilter("Creator", "TEXT"_os, "ABCD"_os)); // 2: TEXT with creator
    auto* gif = new VFileFilter("Gif", "GIFf"_os, 0);
    gif->AddType("JPEG"_os, 0);
    filter.AddFilter(gif);                                     // 3: GIFf, JPEG
    filter.AddFilter(new VFileFilter("Only gif", "GIFf"_os, 0)); // 4: GIFf alone
    filter.SetDefaultIndex(1);

    filter.SelectFilterForType("TEXT"_os); // the default entry lists it: kept
    // Index 0 means that nothing is selected and the default entry stands.
    EXPECT_EQ(0, filter.GetSelectedIndex());
    // Entry 3 comes earlier and lists the type first, but entry 4 has it as its only type and is
    // the closer match.
    filter.SelectFilterForType("GIFf"_os); // its only type
    EXPECT_EQ(4, filter.GetSelectedIndex());
    // The same type as in the first call now gives another answer: entry 4 is selected by now and
    // does not list it, so the entries are searched. Entry 2, with a creator, goes before entry 1,
    // which merely lists the type.
    filter.SelectFilterForType("TEXT"_os); // first type of an entry with creators
    EXPECT_EQ(2, filter.GetSelectedIndex());
    filter.SelectFilterForType("JPEG"_os); // listed by 1
    EXPECT_EQ(1, filter.GetSelectedIndex());
    // No entry has this type, so the selection is dropped, and the main type asked for below is
    // that of default entry 1.
    filter.SelectFilterForType("NONE"_os);
    EXPECT_EQ(0, filter.GetSelectedIndex());
    EXPECT_EQ("JPEG"_os, filter.GetChosenMainType());
}

TEST_F(FileDialogs, TheFolderDialogAnswersAFolderOrNull)
{
    // A folder dialog needs no filter. With nothing scripted, both runs here are cancels and
    // answer null.
    EXPECT_EQ(nullptr, RunFolderDialog(nullptr));
    VFileDialogFilter filter;
    EXPECT_EQ(nullptr, RunFolderDialog(&filter));
    TempDir dir;
    script.Push(DialogScriptStep::Folder(dir.path().string()));
    std::unique_ptr<VFolder> folder(RunFolderDialog(&filter));
    ASSERT_NE(nullptr, folder);
    EXPECT_EQ(dir.path().string(), folder->GetNativePath());
    EXPECT_TRUE(folder->Exists());
}

TEST_F(FileDialogs, AFolderChoiceShowsItsPrompt)
{
    VStr<80> prompt("Choose the backup folder");
    VGetFolderDialogFilter filter(prompt);
    TempDir dir;
    script.Push(DialogScriptStep::Folder(dir.path().string()));
    std::unique_ptr<VFolder> folder(RunFolderDialog(&filter));
    ASSERT_NE(nullptr, folder);
    EXPECT_EQ(script.LastFolderRequest().title, "Choose the backup folder");
}

TEST_F(FileDialogs, TheSystemAsksThroughNamedResourceFilters)
{
    TestResourceFile file;
    // The calls below find the filter by its name "Export"; the id 500 plays no part in them.
    file.Add(kPutFilterResource, 500, PutResource({ { "Text", 0, "TEXT"_os, 0 } }), "Export");
    TempDir dir;
    script.Push(DialogScriptStep::Save((dir / "out.txt").string()));
    VSystem system;
    // Starts at a value that is no entry number, so the 1 below must have been written by the
    // call.
    int16_t chosen = -1;
    std::unique_ptr<VFile> f(
        system.AskSaveFileWithNamedFilter(VStr<255>("out"), file.file(), VStr<255>("Export"), &chosen, nullptr));
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(1, chosen);
    EXPECT_EQ("TEXT"_os, f->GetType());
    // An unknown name gives a filter without types: no file.
    script.Push(DialogScriptStep::Save((dir / "out.txt").string()));
    EXPECT_EQ(nullptr, system.AskSaveFileWithNamedFilter(VStr<255>("out"), file.file(), VStr<255>("Nothing"),
                                                         &chosen, nullptr));
    std::unique_ptr<VFile> app(VSystem::GetApplicationFile());
    ASSERT_NE(nullptr, app);
    EXPECT_TRUE(app->Exists());
}

} // namespace
