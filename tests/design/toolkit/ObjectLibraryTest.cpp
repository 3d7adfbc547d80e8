// Object libraries on the program's own start: a new library's file read back by a new
// process, entries added from copied form objects, renamed and deleted, a library
// opened twice, by a copy or without identifier, the entries copied out of a library
// into a form of the structure that the next process reads, the resources that travel
// with the objects between two stores, the counted references of shared tips, and a
// forged source record that pastes without taking anything along.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/ProgramRunInChild.h"

#include "app/VSecurityManager.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/ObjectScrap.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/VarObject.h"
#include "design/toolkit/ObjectLibrary.h"
#include "design/toolkit/ObjectLibraryWindow.h"
#include "design/toolkit/ObjectTransfer.h"
#include "design/toolkit/PictureLibrary.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/StyleSheets.h"
#include "host/DialogProvider.h"
#include "host/Files.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

// Copies the two bytes out with memcpy, so the offset may be odd or unaligned. The value is read
// in the byte order of the machine, the same order Put16 writes.
int16_t Get16(const void* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
// The counterpart of Get16. The caller must have two bytes of room at the target, as nothing here
// checks a length.
void Put16(void* p, int16_t v) { std::memcpy(p, &v, 2); }

// Returns a copy of one resource's bytes, so the result stays valid after the store is closed. A
// missing resource comes back as three 0xEE bytes, while an empty one gives an empty vector. The
// checks rely on that difference: a size of 3 for a tip of two bytes means it is gone, and Hex
// shows it as "eeeeee".
std::vector<uint8_t> Read(int16_t store, ResType type, int16_t id)
{
    // The lookup works on the current store, so the store asked for is made current for a moment.
    // The one before is put back at the end, because the code under test also depends on which
    // store is current.
    const int16_t previous = PseudoCurResFile();
    PseudoUseResFile(store);
    Handle h = PseudoGet1Resource(type, id);
    std::vector<uint8_t> v;
    if (h && *h)
        v.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
    else
        v.push_back(0xEE), v.push_back(0xEE), v.push_back(0xEE);
    PseudoUseResFile(previous);
    return v;
}

// Puts one resource into a store, replacing one of the same type and id, and writes the store out.
// Afterwards the store that was current before is current again.
void Write(int16_t store, ResType type, int16_t id, const std::vector<uint8_t>& bytes)
{
    const int16_t previous = PseudoCurResFile();
    PseudoUseResFile(store);
    // The old resource goes first, so that the type and id name a single resource once the new one
    // is added.
    if (Handle old = PseudoGet1Resource(type, id))
        PseudoRemoveResource(old);
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    // A failure is recorded without leaving the function, so the lines below still run and the
    // previous store becomes current again.
    EXPECT_EQ(PseudoAddResource(h, type, id), noErr);
    PseudoUpdateResFile(store);
    PseudoUseResFile(previous);
}

// Two lower-case digits per byte, high half first: the bytes 5, 5, 5 give "050505" and a resource
// of two zero bytes gives "0000". Binary contents can so be reported as text and compared in the
// parent process.
std::string Hex(const std::vector<uint8_t>& v)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : v)
        s += std::string(1, digits[b >> 4]) + digits[b & 15];
    return s;
}

// A page of one editor in the structure with a variable that names a style, a tip and
// a text reference; its copy is put on the clipboard as the form editor copies.
void CopyVariable(int16_t style, int16_t tip, const std::string& format, const std::string& name = "v",
                  int16_t method = 0)
{
    // An editor built by hand instead of loaded from a stored form. It needs its form layers, its
    // page table and the loaded and editable flags set before an object is inserted and copied.
    LayoutEditor editor(0, 0, -1);
    InitFormLayers(&editor.fProperties);
    editor.fPages.lastPage = 1;
    // Two slots for a last page of 1: the table is indexed from 0, and the variable goes onto page
    // 1. Both slots start without objects.
    editor.fPages.pages.assign(2, { nullptr, nullptr });
    editor.SetCurrentPage(1);
    editor.loaded = editor.editable = true;
    auto* v = new VarObject(&editor);
    v->fBounds = TbRect { 10, 10, 30, 110 };
    // CopySelection below works on the selected objects, so the variable is marked before it is
    // inserted.
    v->fSelected = 1;
    // A Pascal string: the length byte, then the characters. The buffer has 32 bytes, so a name
    // passed to this helper may have at most 31 characters.
    uint8_t n[32] = { uint8_t(name.size()) };
    std::memcpy(n + 1, name.data(), name.size());
    v->SetName(n);
    v->fStyleSheet = style;
    v->fTipId = tip;
    v->SetDisplayFormat(format);
    v->SetMethodNumber(method);
    editor.InsertObjectAfter(v, kAfterLastObject);
    // A failed ASSERT leaves this helper but not the test body that called it. What the caller
    // does next would then work with whatever the clipboard held before.
    ASSERT_TRUE(editor.CopySelection());
}

// Builds one entry of a style list: the name as a Pascal string at 0, the id at 32, a word of 1 at
// 34, the font name as a Pascal string at 36 and a word of 12 at 100. The other bytes stay zero. A
// name over 31 characters would run into the id, a font name over 63 into the word at 100.
std::vector<uint8_t> StyleEntry(const std::string& name, int16_t id, const std::string& font)
{
    std::vector<uint8_t> e(kStyleSheetEntrySize, 0);
    e[0] = uint8_t(name.size());
    std::memcpy(&e[1], name.data(), name.size());
    Put16(&e[32], id);
    Put16(&e[34], 1);
    e[36] = uint8_t(font.size());
    std::memcpy(&e[37], font.data(), font.size());
    Put16(&e[36 + 64], 12);
    return e;
}

// Joins the entries behind a header that holds their number at 0 and the size of one entry at 2.
// The expected sizes below follow from this: four entries of 376 bytes behind a header of 4 make
// 1508.
std::vector<uint8_t> StyleList(const std::vector<std::vector<uint8_t>>& entries)
{
    std::vector<uint8_t> list(kStyleSheetHeader, 0);
    Put16(&list[0], int16_t(entries.size()));
    Put16(&list[2], int16_t(kStyleSheetEntrySize));
    for (const auto& e : entries)
        list.insert(list.end(), e.begin(), e.end());
    return list;
}

// The child processes of a test share no memory with one another. What one leaves for the next is
// on disk, and what the parent checks comes back by name through ChildReport.
class ObjectLibraryTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        newDatabase = true;
        // The libraries are made in the folder of the structure file. The base class's SetUp has
        // to run first, because the path in structure is read here.
        folder = fs::path(structure).parent_path().string();
        library = folder + "/Shapes.9IL";
    }
    std::string folder, library;
};

// The first process makes the file, the second reads its resources one by one from the raw store
// and then opens it through the manager. This pins the byte layout of a new library apart from the
// code that normally reads it.
TEST_F(ObjectLibraryTest, ANewLibraryHoldsItsResourcesAndANewProcessReadsThemBack)
{
    testsupport::ChildOutcome made = RunInNewProcess([&] {
        testsupport::ChildReport("create", int64_t(CObjectLibMgr::CreateLibraryFile(library)));
    });
    ASSERT_EQ(made.Int("create"), 0);
    EXPECT_FALSE(fs::exists(CompanionPathOf(library))) << "the companion waits for the first writable opening";
    uint32_t type = 0, creator = 0;
    // The type and creator are kept beside the file's contents, so they are read through the
    // host's file layer and not from the store.
    ASSERT_EQ(HostReadAfpInfo(library, type, creator), 0);
    EXPECT_EQ(type, kLibraryFileType);
    EXPECT_EQ(creator, kLibraryCreator);

    testsupport::ChildOutcome read = RunInNewProcess([&] {
        TbFileSpec spec {};
        ASSERT_EQ(TbFileSpecFromPath(library.c_str(), &spec), noErr);
        const int16_t store = PseudoOpenResFile(spec, true);
        ASSERT_GT(store, 0);
        const std::vector<uint8_t> prefs = Read(store, kLibPrefsType, 0);
        ASSERT_EQ(prefs.size(), size_t(kLibPrefsSize));
        // Picks single fields at fixed offsets and joins them into one line. The field at 44 is
        // read as 32 bits because its 54000 does not fit a signed word. The bytes at 70, 72 and 77
        // follow one another without commas, so three ones appear as "111".
        testsupport::ChildReport("prefs", std::to_string(Get16(&prefs[0])) + "," + std::to_string(Get16(&prefs[2])) + ","
                                              + std::to_string(prefs[4]) + "," + std::to_string(prefs[5]) + ","
                                              + std::to_string(Get16(&prefs[10])) + ","
                                              + std::to_string(*reinterpret_cast<const int32_t*>(&prefs[44])) + ","
                                              + std::to_string(Get16(&prefs[68])) + "," + std::to_string(prefs[70])
                                              + std::to_string(prefs[72]) + std::to_string(prefs[77]));
        // The form list is found over two steps: the preferences hold the id of the table record,
        // and the word at offset 4 of that record holds the id of the form list. The other tests
        // follow the same path, so ids are not assumed.
        const int16_t f = Get16(&prefs[kLibTableListAt]);
        const std::vector<uint8_t> table = Read(store, kLibTableType, f);
        testsupport::ChildReport("table size", int64_t(table.size()));
        const int16_t t = Get16(&table[4]);
        testsupport::ChildReport("form list", Hex(Read(store, kLibFormListType, t)));
        const std::vector<uint8_t> names = Read(store, kLibTableNamesType, 0);
        testsupport::ChildReport("table name", std::to_string(names.size()) + ":" + std::string(names.begin() + 1, names.begin() + 1 + names[0]));
        for (const auto& [type, id, label] : std::vector<std::tuple<ResType, int16_t, std::string>> {
                 { kLibMethodsType, 0, "TP7Q" }, { kLibLibaType, 0, "LIBA" }, { kLibLe7qType, 0, "LE7Q" },
                 { kLibTipListType, 0, "LiHe" } })
            testsupport::ChildReport(label, Hex(Read(store, type, id)));
        // The expected bytes come from running the same function over four zero bytes. The check
        // therefore says that the library stores its users in that form, whatever the function's
        // output is, and that resources 0 and 1 are equal.
        uint8_t users[4] = { 0 };
        ObfuscateUsers(users, sizeof users);
        const std::string expected = Hex(std::vector<uint8_t>(users, users + 4));
        testsupport::ChildReport("users", int64_t(Hex(Read(store, kLibUsersType, 0)) == expected
                                                  && Hex(Read(store, kLibUsersType, 1)) == expected));
        const std::vector<uint8_t> uuid = Read(store, kLibUuidType, 0);
        uint16_t third = 0;
        // Bytes 6 and 7 are read as one word in machine order. On a little-endian machine the
        // version is thus the high half of byte 7: the bytes 1A 4B make 0x4B1A, and shifted right
        // by 12 that is 4. The top two bits of byte 8 are the variant, and 2 is binary 10.
        std::memcpy(&third, &uuid[6], 2);
        testsupport::ChildReport("uuid", std::to_string(uuid.size()) + "," + std::to_string(third >> 12) + ","
                                             + std::to_string(uuid[8] >> 6));
        // The store opened directly is closed before the manager opens the same file for writing.
        PseudoCloseResFile(store, false);

        // Opened for writing through the manager: the companion store is made beside it.
        ASSERT_EQ(OpenLibraryAtPath(library, true), 0);
        CObjectLibDoc* doc = TheObjectLibMgr()->FindOpenLibraryByPath(library);
        ASSERT_NE(doc, nullptr);
        testsupport::ChildReport("entries", int64_t(doc->Items().size()));
        testsupport::ChildReport("companion", int64_t(doc->CompanionStore() >= 0));
        DeleteObjectLibMgr();
    });
    EXPECT_EQ(read.Text("prefs"), "1,4366,15,15,4444,54000,80,111");
    EXPECT_EQ(read.Int("table size"), kLibTableRecordSize);
    EXPECT_EQ(read.Text("form list"), "000000000000");
    EXPECT_EQ(read.Text("table name"), "32:Table1");
    EXPECT_EQ(read.Text("TP7Q"), "0000");
    EXPECT_EQ(read.Text("LIBA"), "0000");
    // A hundred digits are fifty zero bytes.
    EXPECT_EQ(read.Text("LE7Q"), std::string(100, '0'));
    EXPECT_EQ(read.Text("LiHe"), "0000");
    EXPECT_TRUE(read.Bool("users"));
    EXPECT_EQ(read.Text("uuid"), "16,4,2") << "a version-4 identifier of the variant 10";
    EXPECT_EQ(read.Int("entries"), 0);
    EXPECT_TRUE(read.Bool("companion"));
    EXPECT_TRUE(fs::exists(CompanionPathOf(library)));
}

// Three processes pass one library along: the first fills it with five entries and renames one,
// the second pastes that entry into a form of the structure, and the third reads the form and
// empties the library. No document or handle survives between them, so what is found was really
// stored.
TEST_F(ObjectLibraryTest, EntriesMadeFromCopiedObjectsAreListedByTheNextProcessAndPasteIntoAForm)
{
    testsupport::ChildOutcome made = RunInNewProcess([&] {
        ASSERT_EQ(CObjectLibMgr::CreateLibraryFile(library), 0);
        ASSERT_EQ(OpenLibraryAtPath(library, true), 0);
        CObjectLibDoc* doc = TheObjectLibMgr()->FindOpenLibraryByPath(library);
        ASSERT_NE(doc, nullptr);
        for (int i = 0; i < 5; ++i) {
            // The clipboard is filled anew before each entry. The objects are named v0 to v4,
            // which later shows which entry was pasted.
            CopyVariable(0, 0, "", "v" + std::to_string(i));
            ASSERT_TRUE(doc->AddEntryFromScrap()) << i;
        }
        const std::vector<uint8_t> prefs = Read(doc->MainStore(), kLibPrefsType, 0);
        const std::vector<uint8_t> table = Read(doc->MainStore(), kLibTableType, Get16(&prefs[kLibTableListAt]));
        const std::vector<uint8_t> list = Read(doc->MainStore(), kLibFormListType, Get16(&table[4]));
        testsupport::ChildReport("list size", int64_t(list.size()));
        // The fifth entry begins at 1086: a head of 6 bytes and four entries of 270. The form id
        // read at its offset in the stored list must agree with the one the open document holds in
        // memory.
        const int16_t fifth = Get16(&list[1086 + kLibEntrySize * 0 + kLibEntryFormIdAt]);
        testsupport::ChildReport("fifth", int64_t(fifth == doc->Items()[4].formId));
        // The entry starts with its name as a Pascal string, so the length is at 1086 and the
        // characters begin at 1087.
        testsupport::ChildReport("fifth name", std::string(list.begin() + 1087, list.begin() + 1087 + list[1086]));
        testsupport::ChildReport("fifth id", int64_t(fifth));
        testsupport::ChildReport("flags", int64_t(list[1086 + 209]));
        const uint8_t renamed[] = { 6, 'S', 'q', 'u', 'a', 'r', 'e' };
        // Entries are renamed and deleted by form id, while CopyEntryToScrap further down takes
        // the index, counted from 0. Index 1 here is the entry made from v1.
        ASSERT_TRUE(doc->RenameEntry(doc->Items()[1].formId, renamed));
        DeleteObjectLibMgr();
    });
    const int64_t fifth = made.Int("fifth id");
    EXPECT_EQ(made.Int("list size"), 6 + 5 * kLibEntrySize);
    EXPECT_TRUE(made.Bool("fifth"));
    // An entry gets its first name from its form id: with an id of 5 it would be "Object 5".
    EXPECT_EQ(made.Text("fifth name"), "Object " + std::to_string(fifth));
    EXPECT_EQ(made.Int("flags"), 0x26);

    testsupport::ChildOutcome pasted = RunInNewProcess([&] {
        ASSERT_EQ(OpenLibraryAtPath(library, false), 0);
        CObjectLibDoc* doc = TheObjectLibMgr()->FindOpenLibraryByPath(library);
        ASSERT_NE(doc, nullptr);
        std::string names;
        // Six characters drop the number behind "Object " and leave "Square" whole, so the
        // expected line does not depend on the ids given out.
        for (const auto& item : doc->Items())
            names += item.name.substr(0, 6) + ";";
        testsupport::ChildReport("names", names);
        // Read-only: nothing is added, renamed or deleted.
        CopyVariable(0, 0, "");
        // The clipboard was just filled with a valid variable, so the refusal to add comes from
        // the library being read-only and not from a lack of objects. Both calls have to refuse
        // for a 1.
        testsupport::ChildReport("refused", int64_t(!doc->AddEntryFromScrap() && !doc->DeleteEntry(doc->Items()[0].formId)));
        ASSERT_TRUE(doc->CopyEntryToScrap(1));
        ObjectSource source;
        Handle record = TbHandleNew(0);
        ASSERT_EQ(TbScrapGet(record, kObjectSourceScrapType, nullptr), kObjectSourceRecordSize);
        // Beside the objects the clipboard carries a record of where they came from. It must
        // parse, name a library and the entry index 1, and hold a value that LookUpLibraryDocument
        // turns back into this very document.
        testsupport::ChildReport("source", int64_t(ReadObjectSourceRecord(reinterpret_cast<uint8_t*>(*record), kObjectSourceRecordSize, &source)
                                                   && source.fromLibrary && source.entryIndex == 1
                                                   && LookUpLibraryDocument(source.libraryDocument) == doc));
        TbHandleDispose(record);
        // Into a new form of the structure, stored as the form editor stores it.
        LayoutEditor editor;
        InitFormLayers(&editor.fProperties);
        editor.fPages.lastPage = 1;
        editor.fPages.pages.assign(2, { nullptr, nullptr });
        editor.SetCurrentPage(1);
        editor.loaded = editor.editable = true;
        // The library is still open at this point. The source record names an open document, so
        // the manager is deleted after the paste.
        ASSERT_TRUE(editor.PasteObjects(false));
        Handle form = TbHandleNew(0);
        ASSERT_TRUE(editor.Save(form));
        // Save wrote the form into the handle. Adding it under the id 2901 and updating the
        // current store is what lets the next process load it by that number.
        ASSERT_EQ(PseudoAddResource(form, kLibFormType, 2901), noErr);
        ASSERT_EQ(PseudoUpdateResFile(PseudoCurResFile()), noErr);
        DeleteObjectLibMgr();
    });
    EXPECT_EQ(pasted.Text("names"), "Object;Square;Object;Object;Object;");
    EXPECT_TRUE(pasted.Bool("refused"));
    EXPECT_TRUE(pasted.Bool("source"));

    testsupport::ChildOutcome back = RunInNewProcess([&] {
        LayoutEditor editor(2901, 2901, -1);
        editor.LoadForm();
        ASSERT_TRUE(editor.SetCurrentPage(1));
        std::string names;
        // The page is a linked list of objects. Listing all the names also shows that nothing
        // besides the pasted object came along.
        for (LayoutObject* o = editor.PageFirst(); o; o = o->GetNext())
            names += std::string(reinterpret_cast<const char*>(o->fName + 1), o->fName[0]) + ";";
        testsupport::ChildReport("form", names);
        // Every entry deleted: the list is its 6-byte head again.
        ASSERT_EQ(OpenLibraryAtPath(library, true), 0);
        CObjectLibDoc* doc = TheObjectLibMgr()->FindOpenLibraryByPath(library);
        ASSERT_NE(doc, nullptr);
        // The first entry is taken anew each time because the list shrinks with each deletion. A
        // deletion that fails ends the process's work through the ASSERT, so the loop cannot go on
        // for ever.
        while (!doc->Items().empty())
            ASSERT_TRUE(doc->DeleteEntry(doc->Items().front().formId));
        const std::vector<uint8_t> prefs = Read(doc->MainStore(), kLibPrefsType, 0);
        const std::vector<uint8_t> table = Read(doc->MainStore(), kLibTableType, Get16(&prefs[kLibTableListAt]));
        testsupport::ChildReport("emptied", Hex(Read(doc->MainStore(), kLibFormListType, Get16(&table[4]))));
        DeleteObjectLibMgr();
    });
    // The object is still called v1 although its entry was renamed to Square: the entry's name
    // belongs to the library's list, not to the object.
    EXPECT_EQ(back.Text("form"), "v1;");
    EXPECT_EQ(back.Text("emptied"), "000000000000");
}

// Opening a library that is open already answers 0 and adds no document. The test counts the
// documents after each group of openings, which tells a library found again from one opened twice.
TEST_F(ObjectLibraryTest, ALibraryOpenAlreadyIsFoundByItsIdentifierOrItsPathAndOpeningErrorsAreTold)
{
    testsupport::ChildOutcome out = RunInNewProcess([&] {
        ASSERT_EQ(CObjectLibMgr::CreateLibraryFile(library), 0);
        const std::string copy = folder + "/Copy.9IL", bare = folder + "/Bare.9IL";
        // The copy is made from the finished file, so it carries the same identifier under another
        // path.
        fs::copy_file(library, copy);
        ASSERT_EQ(CObjectLibMgr::CreateLibraryFile(bare), 0);
        {
            const int16_t store = PseudoOpenResFileByPath(bare.c_str());
            const int16_t previous = PseudoCurResFile();
            PseudoUseResFile(store);
            // Without its identifier this library can be recognised by its path alone, which the
            // two openings of it below rely on. The previous store is made current again before
            // this one is closed.
            PseudoRemoveResource(PseudoGet1Resource(kLibUuidType, 0));
            PseudoUseResFile(previous);
            PseudoCloseResFile(store, true);
        }
        CObjectLibMgr* m = CreateObjectLibMgr();
        // The same path twice and then the copy: three successes and one document. The bare
        // library adds the second, however often it is opened.
        ASSERT_EQ(m->OpenLibrary(library, true), 0);
        ASSERT_EQ(m->OpenLibrary(library, true), 0);
        ASSERT_EQ(m->OpenLibrary(copy, true), 0);
        testsupport::ChildReport("same uuid", int64_t(m->Documents().size()));
        ASSERT_EQ(m->OpenLibrary(bare, true), 0);
        ASSERT_EQ(m->OpenLibrary(bare, true), 0);
        testsupport::ChildReport("by path", int64_t(m->Documents().size()));
        // The answers are joined as digits. The first is 0 because the library is open, the last
        // is 1 because no library is open at that path.
        testsupport::ChildReport("closed", std::to_string(IsLibraryClosed(library)) + std::to_string(IsLibraryClosed(""))
                                               + std::to_string(IsLibraryClosed(folder + "/None.9IL")));
        // Not there; the structure's own file (open already, or not a library's store).
        testsupport::ChildReport("missing", int64_t(m->OpenLibrary(folder + "/None.9IL", true)));
        testsupport::ChildReport("structure", int64_t(m->OpenLibrary(structure, false)));
        testsupport::ChildReport("listed", int64_t(m->Documents().size()));
        // Opened without writing: its entries cannot change.
        const std::string locked = folder + "/Locked.9IL";
        ASSERT_EQ(CObjectLibMgr::CreateLibraryFile(locked), 0);
        const int16_t opened = m->OpenLibrary(locked, false);
        CObjectLibDoc* readOnly = m->FindOpenLibraryByPath(locked);
        // A missing document gives 0 here instead of a crash in the child, so the parent sees
        // "0,0" and the failure can be read.
        testsupport::ChildReport("read only", std::to_string(opened) + "," + std::to_string(readOnly && !readOnly->IsWritable()));
        CloseLibraryWindowAtPath(library);
        testsupport::ChildReport("after close", int64_t(m->Documents().size()));
        DeleteObjectLibMgr();
    });
    EXPECT_EQ(out.Int("same uuid"), 1);
    EXPECT_EQ(out.Int("by path"), 2);
    EXPECT_EQ(out.Text("closed"), "001");
    EXPECT_EQ(out.Int("missing"), -38);
    EXPECT_NE(out.Int("structure"), 0);
    EXPECT_EQ(out.Int("listed"), 2) << "nothing failed is listed";
    EXPECT_EQ(out.Text("read only"), "0,1");
    // Three documents were open before the closing, the library, the bare one and the locked one,
    // and closing the first leaves two.
    EXPECT_EQ(out.Int("after close"), 2);
}

// Copies the resources an object names from store s to store d and follows what becomes of the
// ids. Ids taken in the destination by something else must be replaced, in the object as well. The
// outcomes are gathered in one string, with a semicolon after each group, and the parent looks for
// the groups in it.
TEST_F(ObjectLibraryTest, ResourcesTravelWithTheObjectBetweenTwoStores)
{
    testsupport::ChildOutcome out = RunInNewProcess([&] {
        const std::string a = folder + "/A.9IL", b = folder + "/B.9IL";
        ASSERT_EQ(CObjectLibMgr::CreateLibraryFile(a), 0);
        ASSERT_EQ(CObjectLibMgr::CreateLibraryFile(b), 0);
        // The two stores are opened directly, without the manager, so their companions do not come
        // into being by themselves and are made by hand below.
        const int16_t s = PseudoOpenResFileByPath(a.c_str()), d = PseudoOpenResFileByPath(b.c_str());
        ASSERT_GT(s, 0);
        ASSERT_GT(d, 0);
        // Styles: 5 in both under other names, 7 the same in both.
        Write(s, kLibStyleListType, kStyleSheetResource,
              StyleList({ StyleEntry("Title", 5, "Arial"), StyleEntry("Body", 7, "Times") }));
        Write(d, kLibStyleListType, kStyleSheetResource,
              StyleList({ StyleEntry("Heading", 5, "Arial"), StyleEntry("Body", 7, "Times"), StyleEntry("Note", 9, "Arial") }));
        // A string list 300 in both companions, the source's with a name.
        for (const std::string& path : { a, b }) {
            const std::string c = CompanionPathOf(path);
            TbResFileCreateByName(c);
            const int16_t r = TbResFileOpenByName(c, kTbResPermReadWrite);
            ASSERT_GE(r, 0);
            const int16_t previous = TbResFileGetCurrent();
            TbResFileSetCurrent(r);
            Handle h = TbHandleNew(4);
            // Both lists get the id 300 and the name "list" and differ in their four bytes. The
            // text later tells the destination's own list from the copy.
            std::memcpy(*h, path == a ? "AAAA" : "BBBB", 4);
            const uint8_t name[] = { 4, 'l', 'i', 's', 't' };
            TbResourceAdd(h, kLibStringListType, 300, name);
            TbResFileSetCurrent(previous);
            TbResFileClose(r);
        }
        // A tip with its record, a choice list.
        Write(s, kLibTipType, 40, { 1, 2, 3 });
        std::vector<uint8_t> record(kLibTipRecordSize, 7);
        // The word at 16 of a tip record names its tip. The destination has a tip 40 with other
        // contents, so this id cannot be kept.
        Put16(&record[16], 40);
        Write(s, kLibTipListType, 0, record);
        Write(d, kLibTipType, 40, { 9 });
        // The object belongs to no editor, so the caller owns it and holds it in a unique_ptr.
        auto variable = [](int16_t style, int16_t tip, const std::string& format) {
            auto* v = new VarObject(nullptr);
            v->fStyleSheet = style;
            v->fTipId = tip;
            v->SetDisplayFormat(format);
            return v;
        };
        std::string results;
        // The picture library hears of every picture that came or went.
        std::string told;
        // The hook keeps a reference to the local string told, so it is taken off again before the
        // process's work ends.
        PictureLibChangedHook() = [&](int16_t picture) { told += std::to_string(picture) + ","; };
        // A style found the same there marks nothing; one appended marks the styles changed.
        {
            // This case runs before a style is appended, so a mark seen here could not come from
            // the next case.
            std::unique_ptr<VarObject> same(variable(7, 0, ""));
            CopyObjectResources(s, same.get(), d, false);
            testsupport::ChildReport("marked by the same style", StyleSheetsChanged());
        }
        {
            std::unique_ptr<VarObject> o(variable(5, 40, ":300,2"));
            // Copying changes the object itself: its style, tip and text reference are set to the
            // destination's ids. The 1 expected from the call goes with these changes, and the
            // call with nothing to bring answers 0.
            results += std::to_string(CopyObjectResources(s, o.get(), d, false)) + ":";
            int16_t list = 0, item = 0;
            const std::string f = o->DisplayFormat();
            // The text reference has the form ":list,item". The list's new id is not known
            // beforehand, so it is parsed out of the format and reported for the process that
            // reads the companion.
            if (ParseTextReference(reinterpret_cast<const uint8_t*>(f.data()), int32_t(f.size()), &list, &item))
                testsupport::ChildReport("new list", int64_t(list));
            results += std::to_string(o->fStyleSheet) + "," + o->DisplayFormat() + "," + std::to_string(o->fTipId != 40) + ";";
            const std::vector<uint8_t> styles = Read(d, kLibStyleListType, kStyleSheetResource);
            results += std::to_string(Get16(&styles[0])) + "," + std::to_string(styles.size()) + ","
                       + std::to_string(Get16(&styles[2])) + ";";
            testsupport::ChildReport("marked by an appended style", StyleSheetsChanged());
            const std::vector<uint8_t> tips = Read(d, kLibTipListType, 0);
            // The last two bytes of the tip list are the tip id of its last record. They must
            // equal the id the object now names, or the copied tip would have no record.
            results += std::to_string(tips.size()) + "," + std::to_string(Get16(&tips[tips.size() - 2]) == o->fTipId) + ";";
        }
        {
            std::unique_ptr<VarObject> o(variable(7, 0, ""));
            results += std::to_string(CopyObjectResources(s, o.get(), d, false)) + ":" + std::to_string(o->fStyleSheet) + ","
                       + std::to_string(Get16(&Read(d, kLibStyleListType, kStyleSheetResource)[0])) + ";";
            // The store number 32000 stands for one that is not open.
            results += std::to_string(CopyObjectResources(s, o.get(), s, false)) + ","
                       + std::to_string(CopyObjectResources(s, o.get(), 32000, false)) + ";";
        }
        // A question-mark picture 12 into a store without it keeps 12; the same picture
        // (id and name) there already copies nothing.
        {
            Write(s, kPictureType, 12, std::vector<uint8_t>(20, 1));
            Write(s, kPictureArrayType, 12, std::vector<uint8_t>(8, 2));
            // A picture directory is a count followed by entries of 34 bytes, each with its name
            // as a Pascal string at 0 and the picture's id at 32. One entry makes 36 bytes, two
            // make 70 and three 104, the sizes expected below.
            std::vector<uint8_t> dir(2 + kPictureEntrySize, 0);
            Put16(&dir[0], 1);
            dir[2] = 3, dir[3] = 'S', dir[4] = 'u', dir[5] = 'n';
            Put16(&dir[2 + 32], 12);
            Write(s, kPictureDirectoryType, kPictureDirectoryId, dir);
            results += std::to_string(CopyLibraryPicture(s, d, 12)) + ",";
            results += std::to_string(Read(d, kPictureType, 12).size()) + "," + std::to_string(Read(d, kPictureArrayType, 12).size()) + ","
                       + std::to_string(Read(d, kPictureDirectoryType, kPictureDirectoryId).size()) + ",";
            // Into another library the same picture comes again under a fresh id.
            const int16_t again = CopyLibraryPicture(s, d, 12);
            results += std::to_string(again != 12) + "," + std::to_string(Read(d, kPictureDirectoryType, kPictureDirectoryId).size()) + ";";
            // Into the open structure once: listed there, the second paste copies nothing.
            const int16_t structure = TheDatabaseContext().structureRef;
            const int16_t first = CopyLibraryPicture(s, structure, 12);
            // The directory's size after the first paste is the measure: a second copy would make
            // it one entry longer.
            const size_t listed = Read(structure, kPictureDirectoryType, kPictureDirectoryId).size();
            testsupport::ChildReport("structure", std::to_string(first == CopyLibraryPicture(s, structure, 12)) + ","
                                                      + std::to_string(Read(structure, kPictureDirectoryType, kPictureDirectoryId).size() == listed)
                                                      + "," + std::to_string(listed > 0 && structure > 0));
            // A picture its library does not list is named with the library's text; one
            // the library does not hold copies nothing.
            Write(s, kPictureType, 13, std::vector<uint8_t>(20, 3));
            const int16_t unlisted = CopyLibraryPicture(s, d, 13);
            uint8_t entry[34] = { 0 };
            FindPictureDirectoryEntry(d, unlisted, entry);
            // Asked for picture 77, which the source lacks, the call hands back the same number.
            // The directory then has three entries, 2 + 3 * 34 = 104 bytes, for the two copies of
            // picture 12 and the unlisted one.
            testsupport::ChildReport("unlisted", std::string(reinterpret_cast<const char*>(entry + 1), entry[0]) + ","
                                                     + std::to_string(CopyLibraryPicture(s, d, 77)) + ","
                                                     + std::to_string(Read(d, kPictureDirectoryType, kPictureDirectoryId).size()));
        }
        testsupport::ChildReport("told after copies", told);
        RemoveLibraryPicture(d, 12);
        // The second removal is meant to find nothing, which the count of calls to the hook shows.
        RemoveLibraryPicture(d, 12);
        testsupport::ChildReport("told after removals", told);
        PictureLibChangedHook() = nullptr;
        PseudoCloseResFile(s, true);
        PseudoCloseResFile(d, true);
        testsupport::ChildReport("results", results);
    });
    EXPECT_EQ(out.Text("results").substr(0, 2), "1:");
    const std::string r = out.Text("results");
    // Style 5 under another name: appended as 10 (the highest is 9); the list 300 taken
    // in the destination: a fresh id; the tip 40 taken there: a fresh id, its record
    // appended after the destination's two bytes.
    EXPECT_EQ(r.substr(0, r.find(';') + 1).substr(0, 5), "1:10,");
    EXPECT_EQ(r.find(":300,2,"), std::string::npos) << r;
    // The ",1;" in front says the tip got a new id. Then come four styles, the three of the
    // destination and the appended one, in 4 + 4 * 376 = 1508 bytes.
    EXPECT_NE(r.find(",1;4,1508,376;"), std::string::npos) << r;
    // The tip list is 18 bytes long, and its last word, at offset 16, is the object's new tip id.
    EXPECT_NE(r.find(";18,1;"), std::string::npos) << r;
    EXPECT_NE(r.find(";0:7,4;0,0;"), std::string::npos) << "the same style adds nothing; S = D or a store not open does nothing: " << r;
    // The picture keeps its id 12 with its 20 and 8 bytes and a directory of one entry. The second
    // copy has another id and makes the directory 70 bytes.
    EXPECT_NE(r.find(";12,20,8,36,1,70;"), std::string::npos) << r;
    EXPECT_EQ(out.Text("structure"), "1,1,1") << "the structure's own picture of that id and name is used as it is";
    EXPECT_EQ(out.Text("unlisted"), "Picture,77,104");
    EXPECT_FALSE(out.Bool("marked by the same style"));
    EXPECT_TRUE(out.Bool("marked by an appended style"));
    // One call for each of four copies: twice picture 12 into the other library, once into the
    // structure, and picture 13. The hook is given -1 and not the picture's id.
    EXPECT_EQ(out.Text("told after copies"), "-1,-1,-1,-1,") << "each picture copied is told, the one the structure had already is not";
    EXPECT_EQ(out.Text("told after removals"), "-1,-1,-1,-1,-1,") << "a removal that found nothing tells nothing";

    // The destination's companion, read by a new process: its own list and the copy
    // under the fresh id, with its name.
    const int64_t fresh = out.Int("new list");
    ASSERT_GT(fresh, 0);
    ASSERT_NE(fresh, 300);
    // This process reads the companion through the plain resource calls and needs none of the
    // program's layers.
    testsupport::ChildOutcome companion = testsupport::RunInChild([&] {
        const int16_t r = TbResFileOpenByName(CompanionPathOf(folder + "/B.9IL"), kTbResPermRead);
        ASSERT_GE(r, 0);
        TbResFileSetCurrent(r);
        auto text = [](Handle h) { return h && *h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string("none"); };
        Handle copy = TbResourceGetFromCurrentFile(kLibStringListType, int16_t(fresh));
        uint8_t name[256] = { 0 };
        int16_t id = 0;
        ResType type = 0;
        // The name is asked for when the copy was found. Otherwise it stays empty and the list
        // reads "none", which shows up in the comparison.
        if (copy)
            TbResourceGetInfo(copy, &id, &type, name);
        testsupport::ChildReport("lists", text(TbResourceGetFromCurrentFile(kLibStringListType, 300)) + "," + text(copy) + ","
                                              + std::string(reinterpret_cast<const char*>(name + 1), name[0]));
        TbResFileClose(r);
    });
    EXPECT_EQ(companion.Text("lists"), "BBBB,AAAA,list");
}

// Two entries share one tip of the library. The test follows its count from 2 down to 0 and looks
// at the stored tip at each stage, then pastes objects whose source record was altered.
TEST_F(ObjectLibraryTest, ASharedTipStaysUntilItsLastEntryGoesAndAForgedSourcePastesWithoutIt)
{
    testsupport::ChildOutcome out = RunInNewProcess([&] {
        // The structure holds tip 31 with its record.
        const int16_t structure = TheDatabaseContext().structureRef;
        Write(structure, kLibTipType, 31, { 5, 5 });
        std::vector<uint8_t> record(kLibTipRecordSize, 1);
        Put16(&record[16], 31);
        Write(structure, kLibTipListType, 0, record);
        ASSERT_EQ(CObjectLibMgr::CreateLibraryFile(library), 0);
        ASSERT_EQ(OpenLibraryAtPath(library, true), 0);
        CObjectLibDoc* doc = TheObjectLibMgr()->FindOpenLibraryByPath(library);
        ASSERT_NE(doc, nullptr);
        CopyVariable(0, 31, "", "a");
        ASSERT_TRUE(doc->AddEntryFromScrap());
        const std::vector<uint8_t> records = Read(doc->MainStore(), kLibTipListType, 0);
        testsupport::ChildReport("records", int64_t(records.size()));
        // The tip got an id of the library's own, which is read from its record. If the list is
        // not exactly one record long, -1 stands in, and the reads below then show the
        // placeholder's size 3.
        const int16_t tip = records.size() == size_t(kLibTipRecordSize) ? Get16(&records[16]) : int16_t(-1);
        testsupport::ChildReport("tip in library", int64_t(Read(doc->MainStore(), kLibTipType, tip).size()));
        // The second entry of the same objects uses the library's tip: copied from the
        // library itself, nothing travels.
        ASSERT_TRUE(doc->CopyEntryToScrap(0));
        ASSERT_TRUE(doc->AddEntryFromScrap());
        // A choice list that no entry names. It is there to show that deleting entries leaves it
        // alone.
        Write(doc->MainStore(), kLibChoiceListType, 3, { 1 });
        // Counted again as the next opening counts them.
        const int16_t first = doc->Items()[0].formId, second = doc->Items()[1].formId;
        DeleteObjectLibMgr();
        ASSERT_EQ(OpenLibraryAtPath(library, true), 0);
        doc = TheObjectLibMgr()->FindOpenLibraryByPath(library);
        const CResEntry* ref = doc->FindResourceRef(kLibTipType, tip);
        testsupport::ChildReport("count", int64_t(ref ? ref->count : 0));
        ASSERT_TRUE(doc->DeleteEntry(first));
        // The reference is looked up again after the deletion instead of using the earlier
        // pointer, since deleting an entry changes the counted references.
        ref = doc->FindResourceRef(kLibTipType, tip);
        testsupport::ChildReport("after first", std::to_string(ref ? ref->count : 0) + ","
                                                    + std::to_string(Read(doc->MainStore(), kLibTipType, tip).size()) + ","
                                                    + std::to_string(Read(doc->MainStore(), kLibTipListType, 0).size()));
        ASSERT_TRUE(doc->DeleteEntry(second));
        testsupport::ChildReport("after second", std::to_string(doc->FindResourceRef(kLibTipType, tip) != nullptr) + ","
                                                     + std::to_string(Read(doc->MainStore(), kLibTipType, tip).size()) + ","
                                                     + std::to_string(Read(doc->MainStore(), kLibChoiceListType, 3).size()));

        // A forged record: another run's token. The objects paste, nothing travels.
        CopyVariable(0, 31, "", "f");
        Handle h = TbHandleNew(0);
        ASSERT_EQ(TbScrapGet(h, kObjectSourceScrapType, nullptr), kObjectSourceRecordSize);
        // XOR with a value other than zero is sure to change the byte, so the record keeps its
        // size but no longer matches what this run wrote.
        reinterpret_cast<uint8_t*>(*h)[7] ^= 0x5A;
        ObjectSource ignored;
        testsupport::ChildReport("forged read", int64_t(ReadObjectSourceRecord(reinterpret_cast<uint8_t*>(*h), kObjectSourceRecordSize, &ignored)));
        ASSERT_EQ(TbScrapPut(kObjectSourceRecordSize, kObjectSourceScrapType, *h), noErr);
        TbHandleDispose(h);
        // The variable names tip 31 of the structure, which would travel with a valid record, as
        // it did for the first entry. An unchanged size of the tip list shows that it stayed
        // behind.
        const size_t tipsBefore = Read(doc->MainStore(), kLibTipListType, 0).size();
        ASSERT_TRUE(doc->AddEntryFromScrap());
        testsupport::ChildReport("forged", std::to_string(doc->Items().size()) + ","
                                               + std::to_string(Read(doc->MainStore(), kLibTipListType, 0).size() == tipsBefore));
        DeleteObjectLibMgr();
    });
    EXPECT_EQ(out.Int("tip in library"), 2);
    EXPECT_EQ(out.Int("count"), 2);
    EXPECT_EQ(out.Int("records"), kLibTipRecordSize);
    EXPECT_EQ(out.Text("after first"), "1,2,0") << "the tip stays; its records go with the first entry";
    EXPECT_EQ(out.Text("after second"), "0,3,1") << "the tip goes with the last; a choice list stays";
    EXPECT_EQ(out.Int("forged read"), 0);
    // Both earlier entries were deleted, so the one entry counted here is the altered paste, and
    // the tip list kept its size.
    EXPECT_EQ(out.Text("forged"), "1,1");
}

// Objects with object methods: a library opened without writing does not list them,
// and pasting them out of a library asks first; refused, nothing is pasted.
TEST_F(ObjectLibraryTest, EntriesWithMethodsAreHiddenReadOnlyAndAskBeforeTheyArePasted)
{
    testsupport::ChildOutcome made = RunInNewProcess([&] {
        const std::string code(10, '\0');
        // A free id is asked for in the current store and handed on to CopyVariable, so the second
        // variable names a method that exists.
        const int16_t method = PseudoUnique1ID(kLibMethodType);
        PseudoWriteResource(code.data(), int32_t(code.size()), kLibMethodType, method, 0);
        ASSERT_EQ(CObjectLibMgr::CreateLibraryFile(library), 0);
        ASSERT_EQ(OpenLibraryAtPath(library, true), 0);
        CObjectLibDoc* doc = TheObjectLibMgr()->FindOpenLibraryByPath(library);
        CopyVariable(0, 0, "", "plain");
        ASSERT_TRUE(doc->AddEntryFromScrap());
        CopyVariable(0, 0, "", "coded", method);
        ASSERT_TRUE(doc->AddEntryFromScrap());
        testsupport::ChildReport("marks", std::to_string(doc->Items()[0].hasMethods) + std::to_string(doc->Items()[1].hasMethods));
        DeleteObjectLibMgr();
    });
    EXPECT_EQ(made.Text("marks"), "01");

    testsupport::ChildOutcome out = RunInNewProcess([&] {
        ASSERT_EQ(OpenLibraryAtPath(library, false), 0);
        testsupport::ChildReport("read-only", int64_t(TheObjectLibMgr()->FindOpenLibraryByPath(library)->Items().size()));
        // The library is closed before it is opened for writing. Opening one that is open already
        // leads to the document there is, and that one is read-only.
        CloseLibraryWindowAtPath(library);
        ASSERT_EQ(OpenLibraryAtPath(library, true), 0);
        CObjectLibDoc* doc = TheObjectLibMgr()->FindOpenLibraryByPath(library);
        testsupport::ChildReport("writable", int64_t(doc->Items().size()));
        ASSERT_TRUE(doc->CopyEntryToScrap(1));
        std::string answers;
        // The refusal comes first and the consent second, both from the same clipboard contents,
        // so the second round also shows that a refused paste leaves the clipboard usable.
        for (const bool yes : { false, true }) {
            // The script is emptied in each round, so the number of dialogs counts this paste
            // alone, and one answer is laid ready for the question it asks.
            DialogScript().Reset();
            DialogScript().Push(yes ? DialogScriptStep::Form("daccord", {}) : DialogScriptStep::Cancel(DialogKind::Form));
            LayoutEditor editor(0, 0, -1);
            InitFormLayers(&editor.fProperties);
            editor.fPages.lastPage = 1;
            editor.fPages.pages.assign(2, { nullptr, nullptr });
            editor.SetCurrentPage(1);
            editor.loaded = editor.editable = true;
            const bool pasted = editor.PasteObjects(false);
            const LayoutObject* o = editor.PageFirst();
            // Four digits per round: pasted, dialogs run, an object on the page, and an object
            // that has a method. Refused gives "0,1,0,0", accepted "1,1,1,1": one question either
            // way, and the method comes along.
            answers += std::to_string(pasted) + "," + std::to_string(DialogScript().DialogsRun()) + ","
                       + std::to_string(o != nullptr) + "," + std::to_string(o && o->GetMethodNumber() > 0) + ";";
        }
        testsupport::ChildReport("answers", answers);
        DeleteObjectLibMgr();
    });
    EXPECT_EQ(out.Int("read-only"), 1);
    EXPECT_EQ(out.Int("writable"), 2);
    EXPECT_EQ(out.Text("answers"), "0,1,0,0;1,1,1,1;");
}

// An entry whose object names a style of the structure: the style is brought into
// the library and the form stored again; a second time nothing changes.
TEST_F(ObjectLibraryTest, AFormsObjectsTakeTheStructuresResourcesIntoTheirOwnFile)
{
    testsupport::ChildOutcome out = RunInNewProcess([&] {
        // The structure's style 5 is Caption, the library's own style 5 below is Other. The same
        // number with different names forces a new id.
        Write(TheDatabaseContext().structureRef, kLibStyleListType, kStyleSheetResource,
              StyleList({ StyleEntry("Caption", 5, "Arial") }));
        ASSERT_EQ(CObjectLibMgr::CreateLibraryFile(library), 0);
        ASSERT_EQ(OpenLibraryAtPath(library, true), 0);
        CObjectLibDoc* doc = TheObjectLibMgr()->FindOpenLibraryByPath(library);
        CopyVariable(0, 0, "", "v");
        ASSERT_TRUE(doc->AddEntryFromScrap());
        const int16_t formId = doc->Items()[0].formId;
        // The library has a style 5 of its own.
        Write(doc->MainStore(), kLibStyleListType, kStyleSheetResource, StyleList({ StyleEntry("Other", 5, "Courier") }));
        {
            LayoutEditor editor(formId, uint16_t(formId), doc->MainStore());
            editor.LoadForm();
            ASSERT_TRUE(editor.SetCurrentPage(1));
            auto* v = dynamic_cast<EditableObject*>(editor.PageFirst());
            ASSERT_NE(v, nullptr);
            // The 5 is meant in the structure's numbering, as if the object had just come from
            // there. The entry itself was added without a style.
            v->fStyleSheet = 5;
            testsupport::ChildReport("first", int64_t(CopyFormResourcesToFile(editor)));
            testsupport::ChildReport("second", int64_t(CopyFormResourcesToFile(editor)));
        }
        const std::vector<uint8_t> styles = Read(doc->MainStore(), kLibStyleListType, kStyleSheetResource);
        // The id of the second style is at 412: the header of 4, the first entry of 376 and 32
        // within the entry. It is 6, one more than the highest id the library had.
        testsupport::ChildReport("styles", std::to_string(Get16(&styles[0])) + "," + std::to_string(Get16(&styles[4 + 376 + 32])));
        // A second editor loads the form from the store, so the style it shows was written there
        // and not merely changed in the first editor. A missing object is reported as -1.
        LayoutEditor again(formId, uint16_t(formId), doc->MainStore());
        again.LoadForm();
        again.SetCurrentPage(1);
        auto* stored = dynamic_cast<EditableObject*>(again.PageFirst());
        testsupport::ChildReport("stored", int64_t(stored ? stored->fStyleSheet : -1));
        DeleteObjectLibMgr();
    });
    EXPECT_EQ(out.Int("first"), 1);
    EXPECT_EQ(out.Int("second"), 0) << "nothing more to bring";
    EXPECT_EQ(out.Text("styles"), "2,6");
    EXPECT_EQ(out.Int("stored"), 6) << "the form was stored again with the new id";
}

// An entry dragged from one library onto another: a copy there with its tip; back
// onto its own library the drop is declined.
TEST_F(ObjectLibraryTest, AnEntryDroppedOnAnotherLibraryIsCopiedThereWithItsResources)
{
    testsupport::ChildOutcome out = RunInNewProcess([&] {
        const int16_t structure = TheDatabaseContext().structureRef;
        Write(structure, kLibTipType, 31, { 5, 5, 5 });
        std::vector<uint8_t> record(kLibTipRecordSize, 1);
        Put16(&record[16], 31);
        Write(structure, kLibTipListType, 0, record);
        const std::string other = folder + "/Other.9IL";
        ASSERT_EQ(CObjectLibMgr::CreateLibraryFile(library), 0);
        ASSERT_EQ(CObjectLibMgr::CreateLibraryFile(other), 0);
        ASSERT_EQ(OpenLibraryAtPath(library, true), 0);
        ASSERT_EQ(OpenLibraryAtPath(other, true), 0);
        CObjectLibDoc* a = TheObjectLibMgr()->FindOpenLibraryByPath(library);
        CObjectLibDoc* b = TheObjectLibMgr()->FindOpenLibraryByPath(other);
        ASSERT_TRUE(a->Window() && b->Window());
        CopyVariable(0, 31, "", "tipped");
        ASSERT_TRUE(a->AddEntryFromScrap());
        // The window counts its entries from 1, unlike the document's CopyEntryToScrap, so this is
        // the entry just added.
        a->Window()->SelectEntry(1);
        ASSERT_TRUE(a->Window()->CopyEntry());
        LibraryDragSource drag;
        drag.offersLibrary = drag.offersObjects = true;
        // The drag differs between the two drops in this flag alone. Declining the first drop
        // therefore depends on the window the drag came from, not on what it offers.
        drag.fromThisWindow = true;
        testsupport::ChildReport("own", int64_t(a->Window()->Drop(drag)));
        drag.fromThisWindow = false;
        testsupport::ChildReport("other", int64_t(b->Window()->Drop(drag)));
        const std::vector<uint8_t> tips = Read(b->MainStore(), kLibTipListType, 0);
        // The tip has an id of the other library's own, so it is taken from the record there.
        // Without a single record the id is -1, and the report would end in "eeeeee".
        const int16_t tip = tips.size() == size_t(kLibTipRecordSize) ? Get16(&tips[16]) : int16_t(-1);
        testsupport::ChildReport("copied", std::to_string(a->Items().size()) + "," + std::to_string(b->Items().size()) + ","
                                               + Hex(Read(b->MainStore(), kLibTipType, tip)));
        DeleteObjectLibMgr();
    });
    EXPECT_EQ(out.Int("own"), 0);
    EXPECT_EQ(out.Int("other"), 1);
    // Each library has one entry: the declined drop added none to the first, and the accepted one
    // left the original where it was. The three bytes are the structure's tip, passed on through
    // the first library.
    EXPECT_EQ(out.Text("copied"), "1,1,050505");
}

} // namespace
