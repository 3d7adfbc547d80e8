// User forms of a base form in a user resource file: the 'FO9U' list in either byte
// order, creating, finding, refreshing and deleting user forms with their stamps, and the
// language operations' codes, read back from the files written.
#include "design/formeditor/FormResource.h"
#include "design/formeditor/UserForms.h"
#include "framework/graphics/VPicture.h"
#include "tests/design/formeditor/EditingPage.h"

#include "framework/core/VMemoryMgr.h"
#include "storage/CPseudoResFile.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The list bytes are built as strings with an explicit length, because a plain literal would end
// at its first zero byte. When a literal changes, the count beside it has to change too.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The literals passed here are Pascal strings, so the leading escape is the length and must match
// the letters after it. A hex escape takes in every hex digit that follows: "\x04Mine" works
// because M is not one, but a name starting with A to F would be swallowed.
const uint8_t* P(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

std::string NameOf(const UserFormEntry& e) { return std::string(reinterpret_cast<const char*>(e.name + 1), e.name[0]); }

TEST(UserFormListTest, ListsReadInEitherOrderAndDamagedOnesGiveNone)
{
    // Two entries big-endian: id 7 "Mine", id 9 "Theirs".
    const std::string be = std::string("\0\0\0\x01\0\0\0\x02", 8) + std::string("\0\x07\0\x05\x04Mine", 9)
                           + std::string("\0\x09\0\x07\x06Theirs", 11);
    // Reversing the order swaps the version, the count and each entry's id and length field, while
    // the name bytes stay as they are. The length field counts the name's own length byte as well,
    // so "Mine" has 5 there and 4 in front of its letters.
    const std::string le = std::string("\x01\0\0\0\x02\0\0\0", 8) + std::string("\x07\0\x05\0\x04Mine", 9)
                           + std::string("\x09\0\x07\0\x06Theirs", 11);
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        size_t count;
    };
    // A damaged list is refused as a whole. Cutting three bytes spoils only the second name, yet
    // the first entry is not handed back either. Version 0 is accepted, here with no entries.
    const Case cases[] = {
        { "big-endian", be, true, 2 },
        { "written reversed (version reads 0x01000000)", le, true, 2 },
        { "version 0", std::string("\0\0\0\0\0\0\0\0", 8), true, 0 },
        { "version 2", std::string("\0\0\0\x02\0\0\0\0", 8), false, 0 },
        { "count past the end", be.substr(0, be.size() - 3), false, 0 },
        { "shorter than its head", std::string("\0\0\0\x01", 4), false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserFormList list;
        const std::vector<uint8_t> b = Bytes(c.bytes);
        EXPECT_EQ(ReadUserFormList(b.data(), int32_t(b.size()), &list), c.ok);
        // This must stop the test on a wrong size, since the checks below index the list.
        ASSERT_EQ(list.size(), c.ok ? c.count : 0);
        if (c.count == 2) {
            EXPECT_EQ(list[0].id, 7);
            EXPECT_EQ(NameOf(list[0]), "Mine");
            EXPECT_EQ(list[1].id, 9);
            EXPECT_EQ(NameOf(list[1]), "Theirs");
            // The writer does not keep the order it read: the reversed list also comes out as the
            // big-endian bytes.
            EXPECT_EQ(WriteUserFormList(list), Bytes(be)) << "written big-endian as version 1";
            EXPECT_EQ(FindUserForm(list, P("\x06theirs")), 9) << "names compare as the program compares them";
            EXPECT_EQ(FindUserForm(list, P("\x03Not")), 0);
        }
    }
    // A name whose length field is 33 or more is not taken, the entry is.
    const std::string longName = std::string("\0\0\0\x01\0\0\0\x01\0\x03\0\x21", 12) + std::string(33, 'n');
    // The length field here is 0x21, which is 33. Were the name taken, its length byte would be
    // the first 'n', 110, instead of the 0 expected below.
    UserFormList list;
    const std::vector<uint8_t> b = Bytes(longName);
    ASSERT_TRUE(ReadUserFormList(b.data(), int32_t(b.size()), &list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, 3);
    EXPECT_EQ(list[0].name[0], 0);
}

// Each test gets a design file holding base form 5 and a user file that receives the copies and
// their list. The functions tested find both through the global TheUserFormFiles(), and lists are
// cached, so whenever the files change the cache has to be dropped as well.
class UserFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        fDesign = Create("Base.7QR");
        fUser = Create("User.7QR");
        ASSERT_GT(fDesign, 0);
        ASSERT_GT(fUser, 0);
        SetBase("form five");
        TheUserFormFiles() = { fDesign, fUser };
        DropUserFormCache();
    }
    void TearDown() override
    {
        // The file numbers and the cache are global, so they are cleared before the manager goes;
        // otherwise the next test would start with numbers of files that no longer exist.
        TheUserFormFiles() = {};
        DropUserFormCache();
        DisposePseudoResManager();
    }
    int16_t Create(const char* name)
    {
        const std::string path = (fDir / name).string();
        return PseudoCreateResFileByPath(path.c_str(), MakeOSType('B', 'A', 'S', '5'), MakeOSType('7', 'Q', '0', '6'));
    }
    // Calling this a second time replaces the bytes of form 5, which is how the tests put existing
    // user forms out of date.
    void SetBase(const std::string& bytes)
    {
        CPseudoResFile* f = PseudoResManager()->FindFileByRefNum(fDesign);
        ASSERT_EQ(f->WriteResourceNow(bytes.data(), int32_t(bytes.size()), kFormType, 5, 0), noErr);
    }
    std::string UserResource(ResType type, int16_t id)
    {
        // Only the user file is searched, so the base form in the design file cannot be mistaken
        // for a copy. The handle's size sets the length, because form bytes may contain zeros.
        Handle h = PseudoResManager()->FindFileByRefNum(fUser)->GetResource(type, id, true);
        return h && *h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string("(none)");
    }
    // The user file written out, closed and opened again.
    void ReopenUser()
    {
        ASSERT_EQ(PseudoCloseResFile(fUser, true), noErr);
        const std::string path = (fDir / "User.7QR").string();
        fUser = PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(fUser, 0);
        // Opening again may give another reference number, so the global gets the new one. Without
        // dropping the cache, the following checks could be answered from memory instead of from
        // the file.
        TheUserFormFiles().user = fUser;
        DropUserFormCache();
    }
    testsupport::TempDir fDir;
    int16_t fDesign = -1, fUser = -1;
};

TEST_F(UserFormsTest, UserFormsAreMadeOnceFoundByNameAndTheLastDeletedTakesItsList)
{
    ASSERT_EQ(NewUserFormCommand(5, P("\x04Mine")), 0);
    EXPECT_EQ(NewUserFormCommand(5, P("\x04mine")), kUserFormNameTaken) << "the name is taken";
    ASSERT_EQ(NewUserFormCommand(5, P("\x06Theirs")), 0);
    ReopenUser();
    UserFormList list;
    ASSERT_TRUE(CachedUserFormList(5, &list));
    ASSERT_EQ(list.size(), 2u) << "the taken name changed nothing";
    const int16_t mine = FindUserForm(list, P("\x04Mine"));
    ASSERT_NE(mine, 0);
    EXPECT_NE(mine, 5);
    EXPECT_EQ(UserResource(kFormType, mine), "form five") << "a copy of the base form";
    // With false as the last argument the call only looks the form up; 0 would mean none was
    // found.
    EXPECT_EQ(FindOrCreateUserForm(5, P("\x04Mine"), false), mine);
    std::vector<std::string> names;
    EXPECT_EQ(ForEachUserForm(5, [&](ConstStringPtr n) { names.emplace_back(reinterpret_cast<const char*>(n + 1), n[0]); }), 0);
    EXPECT_EQ(names, (std::vector<std::string> { "Mine", "Theirs" }));

    EXPECT_EQ(DeleteUserFormCommand(5, P("\x05Other")), kUserFormNotFound);
    ASSERT_EQ(DeleteUserFormCommand(5, P("\x04Mine")), 0);
    EXPECT_EQ(UserResource(kFormType, mine), "(none)");
    ASSERT_EQ(DeleteUserFormCommand(5, P("\x06Theirs")), 0);
    ReopenUser();
    // The list is stored in the user file under the base form's id, 5.
    EXPECT_EQ(UserResource(kUserFormListType, 5), "(none)") << "the last one takes the list with it";
    // No list resource still counts as a successful read. The variable held two entries before, so
    // the call must also have emptied it.
    ASSERT_TRUE(CachedUserFormList(5, &list));
    EXPECT_TRUE(list.empty());
}

TEST_F(UserFormsTest, AChangedBaseFormMakesItsUserFormsOutOfDateUntilMadeAgain)
{
    ASSERT_EQ(NewUserFormCommand(5, P("\x04Mine")), 0);
    const int16_t mine = FindOrCreateUserForm(5, P("\x04Mine"), false);
    ASSERT_NE(mine, 0);
    SetBase("form five, changed");
    // The entry and its copy are still in the user file, but the base has changed since they were
    // made, so the lookup gives 0 as if there were none.
    EXPECT_EQ(FindOrCreateUserForm(5, P("\x04Mine"), false), 0);
    int seen = 0;
    ForEachUserForm(5, [&](ConstStringPtr) { ++seen; });
    EXPECT_EQ(seen, 0) << "an out-of-date user form is not listed";
    EXPECT_EQ(DeleteUserFormCommand(5, P("\x04Mine")), kUserFormNotFound);
    // Made again under its name: refreshed from the base, same id.
    ASSERT_EQ(NewUserFormCommand(5, P("\x04Mine")), 0);
    // The out-of-date form does not block its name: the command above succeeds instead of
    // reporting it taken, and the copy is rewritten under the id it had.
    EXPECT_EQ(FindOrCreateUserForm(5, P("\x04Mine"), false), mine);
    EXPECT_EQ(UserResource(kFormType, mine), "form five, changed");
}

// The picture of a user form: only an existing, up-to-date user form is drawn, at its
// own size; one that cannot be read as a form gives -9750.
TEST_F(UserFormsTest, AUserFormsPictureIsDrawnAtItsSizeWhileItIsUpToDate)
{
    VPictData* picture = nullptr;
    EXPECT_EQ(GetUserFormPicture(1, 5, P("\x04Mine"), &picture), kUserFormNotFound) << "none made yet";
    ASSERT_EQ(NewUserFormCommand(5, P("\x04Mine")), 0);
    // The copy holds the text "form five", so it is found and up to date but cannot be loaded.
    EXPECT_EQ(GetUserFormPicture(1, 5, P("\x04Mine"), &picture), kUserFormUnreadable) << "its bytes are no form";
    EXPECT_EQ(picture, nullptr);

    // A real form: one rectangle on page 1.
    {
        editingpage::Page page;
        page.Add("r", { 20, 30, 120, 230 });
        // The handle starts empty and WriteForm fills it. SetBase gets a string copy, so the
        // handle can be disposed of straight afterwards.
        Handle h = TbHandleNew(0);
        ASSERT_TRUE(page.editor->WriteForm(h, page.editor->fPages, page.editor->fProperties, nullptr));
        SetBase(std::string(*h, size_t(TbHandleGetSize(h))));
        TbHandleDispose(h);
    }
    // The stored copy is still the unreadable text, yet the answer is not found: being out of date
    // is reported ahead of being unreadable.
    EXPECT_EQ(GetUserFormPicture(1, 5, P("\x04Mine"), &picture), kUserFormNotFound) << "out of date";
    ASSERT_EQ(NewUserFormCommand(5, P("\x04Mine")), 0);
    ReopenUser();
    ASSERT_EQ(GetUserFormPicture(1, 5, P("\x04Mine"), &picture), 0);
    ASSERT_NE(picture, nullptr);
    // A second editor loads the same stored form from the user file, giving a size to compare that
    // does not come from the picture itself.
    LayoutEditor stored(FindOrCreateUserForm(5, P("\x04Mine"), false), 0, fUser);
    stored.LoadForm();
    const TbPoint size = stored.ComputeFormSize();
    // The rectangle's right edge is at 230, so a narrower form would cut it off.
    EXPECT_GE(size.h, 230);
    EXPECT_EQ(picture->GetWidth(), size.h);
    EXPECT_EQ(picture->GetHeight(), size.v);
    // The picture belongs to the caller once the call has succeeded.
    delete picture;
    EXPECT_EQ(GetUserFormPicture(1, 5, P("\x06Theirs"), &picture), kUserFormNotFound);
}

TEST_F(UserFormsTest, WithoutAUserFileOrABaseFormNothingIsMade)
{
    EXPECT_EQ(NewUserFormCommand(6, P("\x04Mine")), kUserFormNotWritten) << "no base form 6";
    UserFormList list;
    // The failed command left no entry behind for a form that was not written.
    ASSERT_TRUE(CachedUserFormList(6, &list));
    EXPECT_TRUE(list.empty());
    // A user file number of -1 stands for no user file.
    TheUserFormFiles().user = -1;
    DropUserFormCache();
    EXPECT_EQ(NewUserFormCommand(5, P("\x04Mine")), kUserFormNoFile);
    EXPECT_EQ(ForEachUserForm(5, [](ConstStringPtr) {}), kUserFormNoFile);
    // Without a file, deleting reports that the form is not found, while creating and listing
    // report the missing file.
    EXPECT_EQ(DeleteUserFormCommand(5, P("\x04Mine")), kUserFormNotFound);
    // Even when allowed to create, the lookup gives 0 here.
    EXPECT_EQ(FindOrCreateUserForm(5, P("\x04Mine"), true), 0);
}

} // namespace
