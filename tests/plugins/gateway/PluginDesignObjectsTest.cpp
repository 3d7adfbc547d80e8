/*
 * Drives the plugin gateway's design object calls against small resource files and checks both the
 * parameter block that comes back and what the file then holds. A test stores method records, code
 * and comments in the structure file, sends a block through GatewayDispatch, and often reopens the
 * file so that the answers come from what was written. The fixture's current path and file
 * reference are shared by its helpers, so switching structures means setting the path before
 * opening again. Exports need a scripted dialog step queued before the call. The form tests build
 * on the same fixture, adding one table with a form list and swapping in services that describe
 * it.
 */
#include "plugins/gateway/PluginDesignObjects.h"

#include "host/DialogProvider.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/services/MethodEditorServices.h"
#include "language/services/InterpreterServices.h"
#include "support/resources/FormResources.h"
#include "tests/storage/PseudoResTestSupport.h"
#include "toolbox/Clock.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using pseudotest::BytesOf;
using pseudotest::HandleOf;

constexpr ResType kTable = "TP7Q"_os;
constexpr ResType kCode = "CC7Q"_os;
constexpr ResType kComment = "CCHE"_os;

// Lays out one 44-byte table record: a length byte, the name from byte 1, the number at byte 32 in
// host order, zeros elsewhere. The name must stay within 31 characters, or it would run into the
// number. "Alpha" with 12 puts 5 in byte 0, the letters in bytes 1 to 5 and 12 at 32.
std::vector<uint8_t> MethodRecord(const char* name, int16_t number)
{
    std::vector<uint8_t> r(44, 0);
    r[0] = uint8_t(std::strlen(name));
    std::memcpy(r.data() + 1, name, std::strlen(name));
    std::memcpy(r.data() + 32, &number, 2);
    return r;
}

// Copies the comment out of its handle before disposing it, so the bytes outlive the handle and
// can be cut or damaged freely.
std::vector<uint8_t> CommentBytes(const std::string& text)
{
    Handle h = MakeCommentResource(text, kMethodCommentTag);
    std::vector<uint8_t> bytes = BytesOf(h);
    TbHandleDispose(h);
    return bytes;
}

class PluginDesignObjectsTest : public pseudotest::StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        // The services must be registered before a test dispatches a call; TearDown clears them
        // again.
        RegisterPluginDesignObjectServices();
        DialogScript().Reset();
        fPath = PathOf("Base.7QR");
        OpenStructure(true);
    }
    void TearDown() override
    {
        DialogScript().Reset();
        // The structure setting is dropped before the base fixture tears its storage down, so it
        // does not go on naming this test's file.
        PseudoSetStructureResFile(nullptr);
        ClearApiServices();
        StorageFixture::TearDown();
    }
    // Creates or opens the file at fPath and makes it the structure the gateway works on. A failed
    // assertion here returns from this helper only, not from the calling test.
    void OpenStructure(bool create)
    {
        fRef = create ? PseudoCreateResFileByPath(fPath.c_str(), "BAS5"_os, "7Q06"_os)
                      : PseudoOpenResFileByPath(fPath.c_str());
        ASSERT_GT(fRef, 0);
        PseudoSetStructureResFile(PseudoResManager()->FindFileByRefNum(fRef));
    }
    // Closes the structure and opens the same path again, so later reads show what reached the
    // file rather than what was held in memory. fRef is set anew, and resource handles taken
    // before the call must not be used after it.
    void Reopen()
    {
        PseudoSetStructureResFile(nullptr);
        ASSERT_EQ(noErr, PseudoCloseResFile(fRef, false));
        OpenStructure(false);
    }
    // The structure's methods: records, code and comments, written.
    void StoreMethods(const std::vector<std::tuple<const char*, int16_t, std::vector<uint8_t>, std::string>>& methods)
    {
        // Additions go to the current resource file, so the structure is selected first.
        PseudoUseResFile(fRef);
        std::vector<uint8_t> table;
        for (const auto& [name, number, code, comment] : methods) {
            const std::vector<uint8_t> r = MethodRecord(name, number);
            table.insert(table.end(), r.begin(), r.end());
            ASSERT_EQ(noErr, PseudoAddResource(HandleOf(code), kCode, number));
            // An empty comment stores no comment resource at all, which differs from storing an
            // empty one.
            if (!comment.empty()) {
                ASSERT_EQ(noErr, PseudoAddResource(HandleOf(CommentBytes(comment)), kComment, number));
            }
        }
        // The records lie back to back in a single resource numbered 0, in the order given: two
        // methods make 88 bytes.
        ASSERT_EQ(noErr, PseudoAddResource(HandleOf(table), kTable, 0));
        ASSERT_EQ(noErr, PseudoUpdateResFile(fRef));
    }
    // Puts the name in the block as a length byte followed by the characters. File paths travel
    // the same way, so they too must fit a one-byte length.
    static PluginParamBlock Named(const char* name)
    {
        PluginParamBlock b;
        b.bytes[kPbText] = uint8_t(std::strlen(name));
        std::memcpy(b.bytes + kPbText + 1, name, std::strlen(name));
        return b;
    }
    // Takes the text out of a result block and disposes its handle, so it may be called once per
    // block. The length comes from its own field, not from the handle's size, and a null handle
    // reads as an empty string.
    static std::string TextOf(const PluginParamBlock& b)
    {
        Handle h = b.GetHandle(kPbValueHandle);
        std::string text = h ? std::string(*h, size_t(b.GetInt16(kPbValueLength))) : std::string();
        if (h)
            TbHandleDispose(h);
        return text;
    }
    // Success is expected even for an object without a comment; the answer is then an empty text,
    // not an error.
    std::string CommentOf(const char* name)
    {
        PluginParamBlock b = Named(name);
        EXPECT_EQ(0, GatewayDispatch(kApiGetDesignObjectComment, b));
        return TextOf(b);
    }
    std::vector<uint8_t> CodeOf(int16_t number)
    {
        PseudoUseResFile(fRef);
        return BytesOf(PseudoGetResource(kCode, number, true));
    }
    // Exports the method through the scripted save dialog.
    void Export(int16_t number, const std::string& file)
    {
        // The dialog step has to be waiting before the dispatch, because the export asks for its
        // file during the call.
        DialogScript().Push(DialogScriptStep::Save(file));
        // The name is fixed while the number varies, and it is the name the save dialog is
        // expected to propose.
        PluginParamBlock b = Named("Alpha");
        b.SetInt16(kPbCriteriaCount, kDesignObjectMethod);
        b.SetInt32(kPbArg1, number);
        ASSERT_EQ(0, GatewayDispatch(kApiExportDesignObject, b));
        EXPECT_EQ("Alpha", DialogScript().LastFileRequest().proposedName);
    }
    // Hands the result code back instead of asserting on it, so that callers can expect 0 or a
    // refusal of 1.
    int16_t Import(const std::string& file)
    {
        PluginParamBlock b = Named(file.c_str());
        return int16_t(GatewayDispatch(kApiImportDesignObject, b));
    }
    std::string fPath;
    int16_t fRef = -1;
};

TEST(CommentResourceTest, OnlyAWholeCommentIsReadAsOne)
{
    const std::vector<uint8_t> odd = CommentBytes("abc");
    // For "abc" the three characters take four bytes, so the sum is 20.
    ASSERT_EQ(4u + 4 + 4 + 4 + 4, odd.size()) << "tag, length, text padded to 4, style and scrap lengths";
    // The scrap length may be missing, but the style length may not: in the row with a
    // one-character text only three bytes follow the 'x', too few for a four-byte length. The huge
    // length 0xfffffff0 is -16 when read as signed, so a plain "not longer than the data"
    // comparison would let it through.
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        bool whole;
        std::string text;
    } rows[] = {
        {"made here", odd, true, "abc"},
        {"no scrap length", std::vector<uint8_t>(odd.begin(), odd.end() - 4), true, "abc"},
        {"text longer than the data", {0, 1, 0, 2, 0, 0, 0, 99, 'x'}, false, ""},
        {"a huge length", {0, 1, 0, 2, 0xff, 0xff, 0xff, 0xf0, 'x', 0}, false, ""},
        {"another tag", {0, 9, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, false, ""},
        {"style cut off", {0, 1, 0, 2, 0, 0, 0, 1, 'x', 0, 0, 0}, false, ""},
        {"too short", {0, 1}, false, ""},
    };
    for (const Row& row : rows) {
        std::string text = "left";
        EXPECT_EQ(row.whole, ReadCommentResource(row.bytes.data(), int32_t(row.bytes.size()), text)) << row.what;
        // The text is compared only after a successful read; what a refused read leaves in the
        // string is not laid down here.
        if (row.whole) {
            EXPECT_EQ(row.text, text) << row.what;
        }
    }
}

TEST_F(PluginDesignObjectsTest, MethodsAreFoundByNameAndFormNamesNeedTheirTable)
{
    StoreMethods({{"Alpha", 12, {1, 2}, ""}, {"Beta", 30, {3}, ""}});
    struct Row {
        const char* name;
        int16_t error;
        int16_t kind;
        int32_t number;
    } rows[] = {
        {"Beta", 0, kDesignObjectMethod, 30},
        {"aLPHA", 0, kDesignObjectMethod, 12},
        {"Gamma", 1, 0, 0},
        {"Alpha.Beta", 1, 0, 0},  // a form of a table "Alpha": none here
        {"", 1, 0, 0},
    };
    for (const Row& row : rows) {
        PluginParamBlock b = Named(row.name);
        EXPECT_EQ(row.error, GatewayDispatch(kApiFindDesignObject, b)) << row.name;
        // Kind and number count only when the name was found. "Beta" is the second record, so the
        // search has to go past the first, and "aLPHA" shows that case is ignored.
        if (row.error == 0) {
            EXPECT_EQ(row.kind, b.GetInt16(kPbCriteriaCount)) << row.name;
            EXPECT_EQ(row.number, b.GetInt32(kPbArg1)) << row.name;
        }
    }
}

TEST_F(PluginDesignObjectsTest, ACommentIsWrittenAndReadBackAfterTheFileIsReopened)
{
    StoreMethods({{"Alpha", 12, {1, 2}, ""}});
    EXPECT_EQ("", CommentOf("Alpha")) << "no comment yet";
    const std::string text = "Adds the totals.";
    Handle h = HandleOf(std::vector<uint8_t>(text.begin(), text.end()));
    // The object to change is named by kind and number; the block carries no name.
    PluginParamBlock set;
    set.SetInt16(kPbCriteriaCount, kDesignObjectMethod);
    set.SetInt32(kPbArg1, 12);
    set.SetHandle(kPbValueHandle, h);
    set.SetInt16(kPbValueLength, int16_t(text.size()));
    ASSERT_EQ(0, GatewayDispatch(kApiSetDesignObjectComment, set));
    // The caller still owns the handle after the call. Disposing it before reading back shows that
    // the stored comment does not depend on it.
    TbHandleDispose(h);
    Reopen();
    EXPECT_EQ(text, CommentOf("Alpha"));
    PseudoUseResFile(fRef);
    std::vector<uint8_t> stored = BytesOf(PseudoGetResource(kComment, 12, true));
    // Guards the slice below, which needs four bytes.
    ASSERT_GE(stored.size(), 4u);
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 0, 2}), std::vector<uint8_t>(stored.begin(), stored.begin() + 4));
}

TEST_F(PluginDesignObjectsTest, AnExportedMethodImportsWithItsCommentOverTheMethodOfItsName)
{
    StoreMethods({{"Alpha", 12, {1, 2, 3}, "The new one."}});
    const std::string file = PathOf("Alpha.7QTR");
    Export(12, file);
    ASSERT_TRUE(std::filesystem::exists(file));

    // The file's comment, read without a structure's help.
    PluginParamBlock c = Named(file.c_str());
    ASSERT_EQ(0, GatewayDispatch(kApiGetFileComment, c));
    // This call returns the kind in kPbWord, whereas the find call returns it in kPbCriteriaCount.
    EXPECT_EQ(kDesignObjectMethod, c.GetInt16(kPbWord));
    EXPECT_EQ(12, c.GetInt32(kPbArg1));
    EXPECT_EQ("The new one.", TextOf(c));

    // Another structure whose "Alpha" is older and numbered otherwise.
    PseudoSetStructureResFile(nullptr);
    PseudoCloseResFile(fRef, true);
    fPath = PathOf("Other.7QR");
    OpenStructure(true);
    // "Alpha" is placed second and numbered 7, while the exported file says 12, so matching by
    // position or by number would pick the wrong method.
    StoreMethods({{"Zeta", 5, {9}, ""}, {"Alpha", 7, {7, 7}, "The old one."}});
    ASSERT_EQ(0, Import(file));

    Reopen();
    PluginParamBlock find = Named("Alpha");
    ASSERT_EQ(0, GatewayDispatch(kApiFindDesignObject, find));
    EXPECT_EQ(7, find.GetInt32(kPbArg1)) << "the new method takes the old one's number";
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), CodeOf(7));
    EXPECT_EQ("The new one.", CommentOf("Alpha"));
    EXPECT_EQ((std::vector<uint8_t>{9}), CodeOf(5)) << "other methods stay";
    PseudoUseResFile(fRef);
    // Two records of 44 bytes make 88; an appended method would make 132.
    EXPECT_EQ(2 * 44, TbHandleGetSize(PseudoGetResource(kTable, 0, true))) << "replaced, not appended";
    // The two that remain are 5 and 7.
    EXPECT_EQ(2, PseudoCount1Resources(kCode, true)) << "no code is left under the fresh number";

    // Into a structure without it the method is appended.
    PseudoSetStructureResFile(nullptr);
    PseudoCloseResFile(fRef, true);
    fPath = PathOf("Third.7QR");
    OpenStructure(true);
    StoreMethods({{"Zeta", 5, {9}, ""}});
    ASSERT_EQ(0, Import(file));
    Reopen();
    PluginParamBlock appended = Named("Alpha");
    ASSERT_EQ(0, GatewayDispatch(kApiFindDesignObject, appended));
    // The number an appended method gets is not fixed, so it is taken from the find result.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), CodeOf(int16_t(appended.GetInt32(kPbArg1))));
    EXPECT_EQ("The new one.", CommentOf("Alpha"));
}

TEST_F(PluginDesignObjectsTest, AnImportWhoseStoreFailsLeavesTheOldMethodAndItsComment)
{
    StoreMethods({{"Alpha", 12, {1, 2, 3}, "The new one."}});
    const std::string file = PathOf("Alpha.7QTR");
    Export(12, file);
    PseudoUseResFile(fRef);
    // Adding under a type and number already in use replaces that resource, as the count of one at
    // the end confirms. The structure now differs from the exported file, so a partial import
    // would show.
    ASSERT_EQ(noErr, PseudoAddResource(HandleOf({4, 4}), kCode, 12));
    ASSERT_EQ(noErr, PseudoAddResource(HandleOf(CommentBytes("The old one.")), kComment, 12));
    ASSERT_EQ(noErr, PseudoUpdateResFile(fRef));

    // The fault is set only after the setup has been written, and makes writes fail from here on.
    SetPseudoWriteFault([](int64_t, int32_t) -> OSErr { return -34; });
    EXPECT_EQ(1, Import(file));
    // Writing must work again before the file is closed and reopened below.
    SetPseudoWriteFault({});
    // Checked twice: here on the open file, where a half-done import would show in memory, and
    // after Reopen on what the file holds.
    EXPECT_EQ((std::vector<uint8_t>{4, 4}), CodeOf(12));
    EXPECT_EQ("The old one.", CommentOf("Alpha"));
    Reopen();
    EXPECT_EQ((std::vector<uint8_t>{4, 4}), CodeOf(12));
    EXPECT_EQ("The old one.", CommentOf("Alpha"));
    EXPECT_EQ(1, PseudoCount1Resources(kCode, true));
}

TEST_F(PluginDesignObjectsTest, ADamagedDesignObjectFileChangesNothing)
{
    StoreMethods({{"Alpha", 12, {1, 2, 3}, "Kept."}});
    // Each row spoils one thing: a record of 40 bytes instead of 44, a name of length 0, a missing
    // code resource, or a comment that claims 50 characters and holds one.
    struct Row {
        const char* what;
        std::vector<uint8_t> record;
        bool code;
        std::vector<uint8_t> comment;
    } rows[] = {
        {"a short record", std::vector<uint8_t>(40, 1), true, {}},
        {"an empty name", MethodRecord("", 12), true, {}},
        {"no code", MethodRecord("Alpha", 12), false, {}},
        {"a comment cut short", MethodRecord("Alpha", 12), true, {0, 1, 0, 2, 0, 0, 0, 50, 'a'}},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string file = PathOf("bad" + std::to_string(++n) + ".7QTR");
        // The file is built by hand, since an export would not produce these defects. Code and
        // comment are stored under 12, the number in the well-formed records.
        TbResFileCreateByName(file);
        const int16_t ref = TbResFileOpenByName(file);
        ASSERT_GT(ref, 0);
        TbResourceAdd(HandleOf(row.record), kTable, 128, nullptr);
        if (row.code)
            TbResourceAdd(HandleOf({8, 8}), kCode, 12, nullptr);
        if (!row.comment.empty())
            TbResourceAdd(HandleOf(row.comment), kComment, 12, nullptr);
        // Closed before the import, which opens the file by its path.
        TbResFileClose(ref);
        EXPECT_EQ(1, Import(file)) << row.what;
        // The structure is shared by the rows, so it is checked after each one to tie a change to
        // the row that caused it.
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), CodeOf(12)) << row.what;
        EXPECT_EQ("Kept.", CommentOf("Alpha")) << row.what;
    }
    EXPECT_EQ(1, Import(PathOf("missing.7QTR")));
}

TEST_F(PluginDesignObjectsTest, ARefusedSaveDialogExportsNothing)
{
    StoreMethods({{"Alpha", 12, {1}, ""}});
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
    PluginParamBlock b = Named("Alpha");
    b.SetInt16(kPbCriteriaCount, kDesignObjectMethod);
    b.SetInt32(kPbArg1, 12);
    EXPECT_EQ(1, GatewayDispatch(kApiExportDesignObject, b));
    // The same block is reused with a number no method has; the only queued dialog step was meant
    // for the call above.
    b.SetInt32(kPbArg1, 99);
    EXPECT_EQ(1, GatewayDispatch(kApiExportDesignObject, b)) << "no such method";
}

} // namespace

namespace {

// 386 asked about a moment: the date at 298 and the seconds of the day at 272.
PluginParamBlock ChangedSince(uint32_t clock)
{
    TbDateTimeRecord d {};
    TbClockToDateRecord(clock, &d);
    PluginParamBlock b;
    // Day, month and year are three 16-bit values, two bytes apart.
    b.SetInt16(kPbDate, d.day);
    b.SetInt16(kPbDate + 2, d.month);
    b.SetInt16(kPbDate + 4, d.year);
    // The time goes in as one number: 01:02:03 becomes 3600 + 120 + 3 = 3723.
    b.SetInt32(kPbArg1, d.hour * 3600 + d.minute * 60 + d.second);
    return b;
}

TEST_F(PluginDesignObjectsTest, MethodsChangedAfterAMomentAreListedWithTheirComments)
{
    StoreMethods({{"Alpha", 12, {1}, "Sums."}, {"Beta", 30, {2}, ""}});
    // The middle row rounds the clock down to its minute, as 605 would become 600. Nothing is
    // listed for it, so a change later in the same minute does not count as being after the
    // moment.
    struct Row {
        const char* what;
        uint32_t since;
        int32_t count;
    } rows[] = {
        {"an hour before", pseudotest::kFixedClock - 3600, 2},
        {"in the same minute", pseudotest::kFixedClock - pseudotest::kFixedClock % 60, 0},
        {"after", pseudotest::kFixedClock + 120, 0},
    };
    for (const Row& row : rows) {
        PluginParamBlock b = ChangedSince(row.since);
        ASSERT_EQ(0, GatewayDispatch(kApiListChangedDesignObjects, b)) << row.what;
        EXPECT_EQ(row.count, b.GetInt32(kPbArg2)) << row.what;
        EXPECT_EQ(0, b.GetInt16(kPbCriteriaCount)) << "no tables, no forms";
        Handle entries = b.GetHandle(kPbArg1);
        Handle numbers = b.GetHandle(kPbArg4);
        // An entry takes 40 bytes and a number 2, so two methods give 80 and 4, and no methods
        // give 0 for both.
        ASSERT_EQ(row.count * 40, TbHandleGetSize(entries)) << row.what;
        ASSERT_EQ(row.count * 2, TbHandleGetSize(numbers)) << row.what;
        if (row.count == 2) {
            EXPECT_EQ(0, std::memcmp(*entries, "\x05" "Alpha", 6));
            // An entry has the name at its start, the comment's handle as a 32-bit value at byte
            // 32 and the text length at 36. TbHandleFrom32 turns the stored value back into a
            // usable handle.
            uint32_t text = 0;
            int32_t size = 0;
            std::memcpy(&text, *entries + 32, 4);
            std::memcpy(&size, *entries + 36, 4);
            Handle h = TbHandleFrom32(text);
            EXPECT_EQ("Sums.", std::string(*h, size_t(size)));
            int16_t first = 0;
            std::memcpy(&first, *numbers, 2);
            EXPECT_EQ(12, first);
        }
        // The comment handles belong to the caller and are reachable only through the entries, so
        // they are released before the entries handle itself.
        for (int32_t i = 0; i < row.count; ++i) {
            uint32_t text = 0;
            std::memcpy(&text, *entries + i * 40 + 32, 4);
            TbHandleDispose(TbHandleFrom32(text));
        }
        TbHandleDispose(entries);
        TbHandleDispose(numbers);
        TbHandleDispose(b.GetHandle(kPbArg3));
    }
}

} // namespace

namespace {

constexpr ResType kFormListType = "TF7Q"_os;

// A structure of one table "Invoices" whose form list ('TF7Q' 5) holds the form
// "Input" (its form 'FO7Q' 40, its method's code 'CC7Q' 41), as the open gives it.
class FormObjectsTest : public PluginDesignObjectsTest {
protected:
    void SetUp() override
    {
        // The base setup comes first: it opens the file that fRef refers to and registers the
        // services saved and replaced below.
        PluginDesignObjectsTest::SetUp();
        fSavedTableName = gInterpreterServices.TableName;
        fSavedLists = TheFormResourceServices().TableFormList;
        fSavedGateway = TheGatewayServices();
        // Fills in a name for table 1 only and leaves the buffer untouched for other numbers. The
        // nine bytes are the length 8 and the eight letters.
        gInterpreterServices.TableName = [](int16_t table, StringPtr out) {
            if (table == 1)
                std::memcpy(out, "\x08" "Invoices", 9);
        };
        TheGatewayServices().TableCount = []() -> int16_t { return 1; };
        TheFormResourceServices().TableFormList = [](int16_t table) -> Handle {
            return table == 1 ? PseudoGetResource(kFormListType, 5, true) : nullptr;
        };
        PseudoUseResFile(fRef);
        // A form list is a 6-byte header followed by entries of 270 bytes, so one form makes 276.
        std::vector<uint8_t> list(6 + 270, 0);
        list[0] = 1; // the count, host order
        const std::vector<uint8_t> entry = Entry("Input", 40, 41);
        std::copy(entry.begin(), entry.end(), list.begin() + 6);
        ASSERT_EQ(noErr, PseudoAddResource(HandleOf(list), kFormListType, 5));
        ASSERT_EQ(noErr, PseudoAddResource(HandleOf({1, 2, 3}), "FO7Q"_os, 40));
        Handle comment = MakeCommentResource("The input form.", kFormCommentTag);
        // Here the comment's own handle is added, not a copy, so it is not disposed afterwards.
        ASSERT_EQ(noErr, PseudoAddResource(comment, "FOHE"_os, 40));
        ASSERT_EQ(noErr, PseudoAddResource(HandleOf({9, 9}), kCode, 41));
        ASSERT_EQ(noErr, PseudoUpdateResFile(fRef));
    }
    void TearDown() override
    {
        // The replaced services are put back before the base teardown clears its own; otherwise
        // these lambdas would stay in place for later tests.
        gInterpreterServices.TableName = fSavedTableName;
        TheFormResourceServices().TableFormList = fSavedLists;
        TheGatewayServices() = fSavedGateway;
        PluginDesignObjectsTest::TearDown();
    }
    // Builds one form list entry: the name with its length byte in front, the form's number at
    // byte 32 and its method's number at byte 40, both in host order.
    static std::vector<uint8_t> Entry(const char* name, int16_t form, int16_t method)
    {
        std::vector<uint8_t> e(270, 0);
        e[0] = uint8_t(std::strlen(name));
        std::memcpy(e.data() + 1, name, std::strlen(name));
        std::memcpy(e.data() + 32, &form, 2);
        std::memcpy(e.data() + 40, &method, 2);
        return e;
    }
    std::vector<uint8_t> List()
    {
        PseudoUseResFile(fRef);
        return BytesOf(PseudoGetResource(kFormListType, 5, true));
    }
    // Reads a host-order 16-bit value by copying, so the offset need not be aligned. There is no
    // bounds check; callers assert the list's size first.
    static int16_t At16(const std::vector<uint8_t>& b, size_t at)
    {
        int16_t v;
        std::memcpy(&v, b.data() + at, 2);
        return v;
    }
    void ExportInput(const std::string& file)
    {
        DialogScript().Push(DialogScriptStep::Save(file));
        PluginParamBlock b = Named("Invoices.Input");
        b.SetInt16(kPbCriteriaCount, kDesignObjectForm);
        b.SetInt32(kPbArg1, 40);
        ASSERT_EQ(0, GatewayDispatch(kApiExportDesignObject, b));
    }
    decltype(gInterpreterServices.TableName) fSavedTableName;
    decltype(TheFormResourceServices().TableFormList) fSavedLists;
    GatewayServices fSavedGateway;
};

TEST_F(FormObjectsTest, AFormIsFoundByItsTableAndCommented)
{
    // A form is addressed as table name, dot, form name, and case is ignored in both parts.
    PluginParamBlock find = Named("invoices.INPUT");
    ASSERT_EQ(0, GatewayDispatch(kApiFindDesignObject, find));
    EXPECT_EQ(kDesignObjectForm, find.GetInt16(kPbCriteriaCount));
    EXPECT_EQ(40, find.GetInt32(kPbArg1));
    EXPECT_EQ("The input form.", CommentOf("Invoices.Input"));
    PluginParamBlock other = Named("Invoices.Output");
    EXPECT_EQ(1, GatewayDispatch(kApiFindDesignObject, other));
}

TEST_F(FormObjectsTest, AnExportedFormReplacesTheFormOfItsNameAndTakesItsMethodAlong)
{
    const std::string file = PathOf("Input.7QTR");
    ExportInput(file);
    PluginParamBlock c = Named(file.c_str());
    ASSERT_EQ(0, GatewayDispatch(kApiGetFileComment, c));
    EXPECT_EQ(kDesignObjectForm, c.GetInt16(kPbWord));
    EXPECT_EQ(40, c.GetInt32(kPbArg1));
    EXPECT_EQ("The input form.", TextOf(c));

    // The structure's form changes; the import brings the exported one back.
    PseudoUseResFile(fRef);
    // Overwrites form 40 with other content, so finding {1, 2, 3} later proves that it came from
    // the file.
    ASSERT_EQ(noErr, PseudoAddResource(HandleOf({7}), "FO7Q"_os, 40));
    ASSERT_EQ(noErr, PseudoUpdateResFile(fRef));
    ASSERT_EQ(0, Import(file));
    Reopen();
    std::vector<uint8_t> list = List();
    ASSERT_EQ(6u + 270, list.size()) << "replaced, not appended";
    EXPECT_EQ(1, At16(list, 0));
    // The first entry starts at byte 6, which puts the form number at 38 and the method number at
    // 46.
    const int16_t form = At16(list, 6 + 32), method = At16(list, 6 + 40);
    // Unlike an imported method, which takes over the old number, a form gets a new one and its
    // list entry points there.
    EXPECT_NE(40, form) << "a fresh number";
    PseudoUseResFile(fRef);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), BytesOf(PseudoGetResource("FO7Q"_os, form, true)));
    EXPECT_EQ(nullptr, PseudoGetResource("FO7Q"_os, 40, true)) << "the old form is gone";
    EXPECT_EQ((std::vector<uint8_t>{9, 9}), CodeOf(method));
    EXPECT_EQ("The input form.", CommentOf("Invoices.Input"));

    // Under another name in the list the form is appended.
    PseudoUseResFile(fRef);
    Handle h = PseudoGetResource(kFormListType, 5, true);
    // Renames the entry in place. "Other" is as long as "Input", so the six bytes cover the old
    // name exactly.
    std::memcpy(*h + 6, "\x05" "Other", 6);
    // The bytes were edited directly through the handle, so the resource has to be marked as
    // changed for the update to write it.
    PseudoChangedResource(h);
    ASSERT_EQ(noErr, PseudoUpdateResFile(fRef));
    ASSERT_EQ(0, Import(file));
    list = List();
    // The header and two entries make 546 bytes, with the new entry beginning at 276.
    ASSERT_EQ(6u + 2 * 270, list.size());
    EXPECT_EQ(2, At16(list, 0));
    EXPECT_EQ(0, std::memcmp(list.data() + 6 + 270, "\x05" "Input", 6));
}

TEST_F(FormObjectsTest, AFormImportWhoseStoreFailsLeavesTheListAndForm)
{
    const std::string file = PathOf("Input.7QTR");
    ExportInput(file);
    const std::vector<uint8_t> before = List();
    SetPseudoWriteFault([](int64_t, int32_t) -> OSErr { return -34; });
    EXPECT_EQ(1, Import(file));
    SetPseudoWriteFault({});
    // The whole list is compared, so a changed count, name or number would show, first on the open
    // file and then after reopening.
    EXPECT_EQ(before, List());
    Reopen();
    EXPECT_EQ(before, List());
    PseudoUseResFile(fRef);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), BytesOf(PseudoGetResource("FO7Q"_os, 40, true)));
    // A count of one shows that no copy of the imported form stayed behind under another number.
    EXPECT_EQ(1, PseudoCount1Resources("FO7Q"_os, true));
}

} // namespace
