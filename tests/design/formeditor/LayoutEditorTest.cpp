// The form editor document over a real structure resource file: a form loaded by its
// number in each stored format (and refused, told and kept unmodifiable when damaged),
// its pages, the reading order the saves put the entry objects in, SaveForm written and
// read back after the file is closed and reopened, and the per-user window record.
#include "tests/design/formeditor/FormBytes.h"

#include "app/ToolboxStart.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/TextObject.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "framework/core/VMemoryMgr.h"
#include "language/runtime/RuntimeErrors.h"
#include "storage/PseudoResources.h"
#include "support/services/ShellServices.h"
#include "toolbox/Fonts.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace formbytes;

constexpr ResType kForm = MakeOSType('F', 'O', '7', 'Q');

// Reads the name field directly as a Pascal string, with the length in byte 0 and the characters
// from byte 1.
std::string NameOf(const LayoutObject* o) { return std::string(reinterpret_cast<const char*>(o->fName + 1), o->fName[0]); }

// The reverse of NameOf. The buffer holds the length byte and at most 31 characters, so longer
// names must not be passed.
void Name(LayoutObject* o, const std::string& name)
{
    uint8_t n[32] = { uint8_t(name.size()) };
    std::memcpy(n + 1, name.data(), name.size());
    o->SetName(n);
}

// The names of a page's chain, checking that its links hold together both ways.
std::string Chain(const FormPageTable& pages, size_t page)
{
    // Failures come back as text in brackets, which no object name used here can equal, so a
    // comparison with an expected chain fails and shows the reason.
    if (page >= pages.pages.size())
        return "(no page)";
    std::string out;
    const LayoutObject* prev = nullptr;
    for (const LayoutObject* o = pages.pages[page].first; o; o = o->GetNext()) {
        if (o->GetPrevious() != prev)
            return "(broken links)";
        out += (out.empty() ? "" : "|") + NameOf(o);
        prev = o;
    }
    // The page's tail must be the last object walked. On an empty page nothing was walked, so the
    // tail has to be null as well.
    if (pages.pages[page].second != prev)
        return "(broken tail)";
    return out;
}

// Pages 0..n as their object counts.
std::vector<int> Counts(const FormPageTable& pages)
{
    // The index is the page number. A form without pages gives an empty vector, which differs from
    // { 0, 0 }, a form with two empty pages.
    std::vector<int> out;
    for (const auto& pair : pages.pages) {
        int n = 0;
        for (LayoutObject* o = pair.first; o; o = o->GetNext())
            ++n;
        out.push_back(n);
    }
    return out;
}

// A rectangle that the writer cannot write.
class UnwritableRect : public RectObject {
public:
    using RectObject::RectObject;
    // Refuses at once, so a save fails after the form has already been loaded and changed. The
    // failing-save test expects the error to reach the message as -36.
    int32_t WriteChunks(FormChunkState*, IFFContext*) override { return kIFFBadFile; }
};

// Gives each test a resource file of its own in a temporary directory, with the program's
// resources open beside it. Tests put data in with Store, let an editor work on it, and use Reopen
// where the result must come from the file and not from memory.
class LayoutEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        const std::string program = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(program, kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile) << program;
        UseProgramByteOrder(fProgram);
        // Object kinds are registered before any form is read, and the name counters start afresh
        // so that generated names do not depend on the tests run before.
        RegisterLayoutObjectKinds();
        ResetObjectNameCounters();
        // A copy of the whole service table is kept, because a test replaces the current user's
        // number in it; TearDown puts the copy back.
        fShell = gShellServices;
        // With the dialogs off, the tests read what the editor tells the user from the error
        // stream.
        SetErrorDialogsEnabled(false);
        InitPseudoResManager();
        fPath = (fDir.path() / "Forms.7QR").string();
        fFile = PseudoCreateResFileByPath(fPath.c_str(), 0x42415335, 0x37513036);
        ASSERT_GT(fFile, 0);
        PseudoUseResFile(fFile);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion stopped SetUp halfway, so both files are closed
        // only if they were opened.
        if (fFile > 0)
            PseudoCloseResFile(fFile, false);
        DisposePseudoResManager();
        SetErrorDialogsEnabled(true);
        gShellServices = fShell;
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }

    // Replaces any resource of the same type and id, then writes the file, so a test can store the
    // same id again and again. An assertion that fails in here leaves this helper only, not the
    // test that called it.
    void Store(ResType type, int16_t id, const Bytes& bytes)
    {
        PseudoUseResFile(fFile);
        // The Get1 lookup searches just the current file, so a resource of the program's own file
        // is never taken for the old one.
        if (Handle old = PseudoGet1Resource(type, id))
            PseudoRemoveResource(old);
        ASSERT_EQ(PseudoAddResource(HandleOf(bytes), type, id), noErr);
        ASSERT_EQ(PseudoUpdateResFile(fFile), noErr);
    }
    // An absent resource and one of zero length both give empty bytes; the tests read empty as
    // "gone".
    Bytes Stored(ResType type, int16_t id)
    {
        PseudoUseResFile(fFile);
        Handle h = PseudoGet1Resource(type, id);
        return h && *h ? BytesOf(h) : Bytes {};
    }
    // Closes and opens the file again: what follows reads what the file holds.
    void Reopen()
    {
        // The file gets a new reference number on opening, so fFile is set again. An editor that
        // is to read the reopened file has to be made after this call.
        ASSERT_EQ(PseudoCloseResFile(fFile, true), noErr);
        fFile = PseudoOpenResFileByPath(fPath.c_str());
        ASSERT_GT(fFile, 0);
        PseudoUseResFile(fFile);
    }

    // A chunk form: pages 0..2, a rectangle "bg" on page 0, a field "f" and a
    // rectangle "r" on page 1, a rectangle "p2" on page 2.
    static Bytes ChunkForm(uint32_t versStamp = 0, int lastPage = 2)
    {
        // The test data is made by the editor's own writer: pages are put together in memory in an
        // editor without a file and then saved to a handle. The table gets lastPage + 1 entries,
        // so that the index is the page number; lastPage 2 gives pages 0, 1 and 2.
        LayoutEditor e;
        e.fPages.lastPage = lastPage;
        e.fPages.pages.assign(size_t(lastPage) + 1, { nullptr, nullptr });
        auto add = [&](size_t page, LayoutObject* o, TbRect bounds, const char* name) {
            o->fBounds = bounds;
            Name(o, name);
            // These are references into the page's pair. The old tail must be linked to the new
            // object before it is overwritten, or the chain would lose its connection.
            auto& [first, last] = e.fPages.pages[page];
            o->SetPrevious(last);
            if (last)
                last->SetNext(o);
            else
                first = o;
            last = o;
        };
        add(0, new RectObject(&e), TbRect { 0, 0, 5, 5 }, "bg");
        // With lastPage 0 just "bg" is written, which makes the form that has no page 1 of its
        // own.
        if (lastPage >= 1) {
            auto* field = new FieldObject(&e);
            field->fTableNumber = 1;
            field->fFieldNumber = 1;
            add(1, field, TbRect { 10, 10, 26, 100 }, "f");
            add(1, new RectObject(&e), TbRect { 40, 10, 60, 100 }, "r");
        }
        if (lastPage >= 2)
            add(2, new RectObject(&e), TbRect { 1, 1, 9, 9 }, "p2");
        // Any value other than 0 makes the form load as locked, unless the editor is in user-form
        // mode.
        e.fProperties.userEditableId = versStamp;
        Handle h = TbHandleNew(0);
        EXPECT_TRUE(e.Save(h));
        // The bytes are copied out before the handle is disposed of.
        Bytes b = BytesOf(h);
        TbHandleDispose(h);
        return b;
    }

    int16_t fProgram = kTbResNoFile;
    ShellServices fShell;
    testsupport::TempDir fDir;
    std::string fPath;
    int16_t fFile = 0;
};

TEST_F(LayoutEditorTest, EveryStoredFormatLoadsByItsNumberAndDamageLeavesTheFormUnmodifiable)
{
    const Bytes paged { 13, 0, 2, 0 };
    const Bytes end { 0, 0 };
    Bytes cut = ChunkForm();
    // Without its last 20 bytes the chunk form yields no pages at all, while the damaged paged
    // stream below still yields two empty ones.
    cut.resize(cut.size() - 20);
    struct Case {
        const char* what;
        Bytes data;
        std::vector<int> counts; // pages 0..n; empty: no pages
        bool modifiable;
        int32_t indicator; // "P50"
        const char* told;  // on the error stream, "" nothing
    };
    // In the streams page 0 stays empty. The two objects before the end mark go to page 1 and the
    // one after it to page 2, which gives { 0, 2, 1 }; a single-page stream puts both of its
    // objects on page 1, which gives { 0, 2 }.
    const Case cases[] = {
        { "a chunk form", ChunkForm(), { 1, 2, 1 }, true, 0, "" },
        { "the same form of the other byte order", Swapped(ChunkForm()), { 1, 2, 1 }, true, 0, "" },
        { "a chunk form of page 0 only gets its page 1", ChunkForm(0, 0), { 1, 0 }, true, 0, "" },
        { "a version stamp locks the form", ChunkForm(0x1234), { 1, 2, 1 }, false, 2, "" },
        { "a paged stream", Join({ paged, OldRect(1, 2, 30, 40), OldText("Hi"), end, OldRect(5, 5, 9, 9) }),
            { 0, 2, 1 }, true, 0, "" },
        { "a single-page stream", Join({ OldRect(1, 2, 30, 40), OldText("odd") }), { 0, 2 }, true, 0, "" },
        { "a paged stream running past its end", Join({ paged, OldRect(1, 2, 30, 40), Bytes { 2, 0, 1, 2, 3 } }),
            { 0, 0 }, false, 2, "ends early" },
        { "a chunk form cut short", cut, {}, false, 2, "is damaged" },
        { "no such form", {}, {}, true, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share id 5, so the case without a form must remove what the case before it
        // stored.
        if (c.data.empty()) {
            if (Handle old = PseudoGet1Resource(kForm, 5))
                PseudoRemoveResource(old);
        } else {
            Store(kForm, 5, c.data);
        }
        LayoutEditor e(5, 0, fFile);
        EXPECT_EQ(e.formNumber, 5) << "the resource id stands for a form number of 0";
        testing::internal::CaptureStderr();
        // The result is true for damaged and absent forms too. Damage shows in modifiable, in the
        // indicator and in the message, so a caller cannot go by the return value alone.
        EXPECT_TRUE(e.LoadForm());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Counts(e.fPages), c.counts);
        EXPECT_EQ(e.modifiable, c.modifiable);
        EXPECT_EQ(e.IsReadOnly(), !c.modifiable);
        EXPECT_EQ(e.ModifiableIndicator(), c.indicator);
        EXPECT_TRUE(e.readFromDesignFile);
        if (*c.told)
            EXPECT_NE(err.find(c.told), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        // A loaded form opens on page 1, not on the background page, even when page 1 had to be
        // added.
        if (!c.counts.empty()) {
            EXPECT_EQ(e.currentPage, 1);
            EXPECT_EQ(e.PageFirst(), e.fPages.pages[1].first);
        }
        // The streams have no events of their own: loading turns on 11 and 12; a
        // chunk form's own events hold.
        if (!c.counts.empty()) {
            // The mask 3 << 11 covers bits 11 and 12. The first byte tells the old streams, which
            // begin with 13 or 2 here, from chunk forms; reading it is in range because the one
            // case without data has no counts either.
            EXPECT_EQ(e.fProperties.formFlags[0] & (3u << 11),
                      c.data[0] == 13 || c.data[0] == 2 ? 3u << 11 : kDefaultFormFlagsLow & (3u << 11));
        }
    }
    // The page names of the chunk form, and a locked form in user-form mode.
    Store(kForm, 5, ChunkForm(0x1234));
    // The mode is set before loading, since the load decides whether the form is locked. The same
    // stamp gave an unmodifiable form in the cases above.
    LayoutEditor user(5, 0, fFile);
    user.SetUserFormMode(true);
    user.LoadForm();
    EXPECT_TRUE(user.canModify);
    EXPECT_TRUE(user.modifiable);
    EXPECT_EQ(Chain(user.fPages, 0), "bg");
    EXPECT_EQ(Chain(user.fPages, 1), "f|r");
}

TEST_F(LayoutEditorTest, APagedStreamTakesTheFormsFontTable)
{
    // Stored font 1 is named after a font this machine has under another number.
    const TbFontEntry* font = nullptr;
    // Fonts 0 and 1 are passed over because the stored number is 1 and must visibly change. The
    // limit of 60 keeps the name and its length byte inside the 64-byte buffer below.
    for (const TbFontEntry& e : TbFontTable())
        if (e.number != 0 && e.number != 1 && !e.name.empty() && e.name.size() < 60) {
            font = &e;
            break;
        }
    ASSERT_NE(font, nullptr);
    uint8_t pascal[64] = { uint8_t(font->name.size()) };
    std::memcpy(pascal + 1, font->name.data(), font->name.size());
    int16_t local = 0;
    TbFontGetNumberByName(pascal, &local);
    // If the local number were 1 as well, a load that ignored the table would pass unnoticed.
    ASSERT_NE(local, 1);
    Body table;
    table.w(1).w(1).p(font->name);
    // A Pascal string with an even number of letters takes an odd number of bytes, so the entry is
    // filled up to an even size: 6 letters take 7 bytes and become 8.
    if ((font->name.size() & 1) == 0)
        table.c(0);
    Store(MakeOSType('F', 'O', 'N', '#'), 8, table.b);
    const Bytes paged { 13, 0, 1, 0 };
    Store(kForm, 8, Join({ paged, OldText("Hi") }));
    Store(kForm, 9, Join({ OldText("Hi") }));
    for (const auto& [id, expected] : { std::pair<int16_t, int16_t> { 8, local }, { 9, 1 } }) {
        SCOPED_TRACE(id);
        // Both editors carry form number 8, so the font table stored under 8 is there for both.
        // The kind of stream is then the one thing that can make the results differ.
        LayoutEditor e(id, 8, fFile);
        e.LoadForm();
        auto* t = dynamic_cast<TextObject*>(e.GetPageFirstObject(1));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->fFont, expected) << "only the paged stream applies the table";
    }
}

TEST_F(LayoutEditorTest, PagesAreAppendedReplacedAndAskedForInRange)
{
    // The editor starts with no pages. The first append makes page 0 and the next two make pages 1
    // and 2, and the current page follows the newest one.
    LayoutEditor e(0, 3, fFile);
    EXPECT_EQ(e.GetPageFirstObject(-1), nullptr);
    ASSERT_TRUE(e.AppendPage());
    EXPECT_EQ(e.fPages.lastPage, 0) << "the first page made is the background only";
    EXPECT_EQ(e.currentPage, 0);
    ASSERT_TRUE(e.AppendPage());
    ASSERT_TRUE(e.AppendPage());
    EXPECT_EQ(e.fPages.lastPage, 2);
    EXPECT_EQ(e.currentPage, 2);

    std::vector<LayoutObject*> made;
    for (const char* n : { "a", "b", "c" }) {
        auto* r = new RectObject(nullptr);
        Name(r, n);
        // Insertion works on the current page, which is page 2 here. kAfterLastObject appends,
        // while a null predecessor, used below, puts the object at the front.
        e.InsertObjectAfter(r, kAfterLastObject);
        made.push_back(r);
    }
    EXPECT_EQ(Chain(e.fPages, 2), "a|b|c");
    // An object is taken out of the chain before it goes in elsewhere, so its old neighbours are
    // joined: a|b|c becomes a|c and then b|a|c.
    e.UnlinkObject(made[1]);
    e.InsertObjectAfter(made[1], nullptr);
    EXPECT_EQ(Chain(e.fPages, 2), "b|a|c");

    // The list of pointers, in its order, becomes the page; every object owned by e.
    Handle list = TbHandleNew(int32_t(3 * sizeof(LayoutObject*)));
    for (size_t i = 0; i < 3; ++i)
        std::memcpy(*list + i * sizeof(LayoutObject*), &made[2 - i], sizeof(LayoutObject*));
    e.ReplacePageObjects(list, &e);
    EXPECT_EQ(Chain(e.fPages, 2), "c|b|a");
    for (LayoutObject* o : made)
        EXPECT_EQ(o->fEditor, &e);
    // A list shorter than one pointer empties the page (the objects stay the caller's).
    TbHandleSetSize(list, int32_t(sizeof(LayoutObject*) - 1));
    e.ReplacePageObjects(list, &e);
    EXPECT_EQ(Chain(e.fPages, 2), "");
    TbHandleDispose(list);
    for (LayoutObject* o : made)
        delete o;

    testing::internal::CaptureStderr();
    EXPECT_EQ(e.GetPageFirstObject(7), nullptr);
    EXPECT_EQ(e.GetPageFirstObject(-2), nullptr);
    // Two pages out of range are asked for, yet the word "page" may occur once in the output: its
    // first and last places must be the same.
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("page"), std::string::npos);
    EXPECT_EQ(told.find("page"), told.rfind("page")) << "told once per editor: " << told;
}

// Entry objects ("f..." fields) and other objects ("r..." rectangles) at (top, left).
struct Placed {
    const char* name;
    int16_t top, left;
    bool selected = false;
};

// Two appends make page 0 and page 1 and leave page 1 current, so the objects land there in the
// order given. Each is 10 high and 20 wide; the position given is its top left corner.
void Lay(LayoutEditor& e, const std::vector<Placed>& objects)
{
    e.AppendPage();
    e.AppendPage();
    for (const Placed& p : objects) {
        LayoutObject* o = p.name[0] == 'f' ? static_cast<LayoutObject*>(new FieldObject(&e))
                                           : static_cast<LayoutObject*>(new RectObject(&e));
        o->fBounds = TbRect { p.top, p.left, int16_t(p.top + 10), int16_t(p.left + 20) };
        o->fSelected = p.selected;
        Name(o, p.name);
        e.InsertObjectAfter(o, kAfterLastObject);
    }
}

TEST_F(LayoutEditorTest, SavingPutsTheEntryObjectsInReadingOrder)
{
    struct Case {
        const char* what;
        std::vector<Placed> objects;
        const char* saved;
    };
    // Tops at most 4 apart make one row, which goes by the left edge; otherwise the smaller top
    // comes first. In "three rows" fD (52) and fB (50) share a row, so fD at left 10 precedes fB
    // at left 30, with fA (0) before them and fC (100) behind. Rectangles are never compared, but
    // can end up further back when a field is moved in front of them.
    const Case cases[] = {
        { "3 pixels apart is one row, left to right", { { "fA", 10, 100 }, { "fB", 13, 10 } }, "fB|fA" },
        { "3 pixels apart upwards too", { { "fA", 13, 100 }, { "fB", 10, 10 } }, "fB|fA" },
        { "4 pixels apart is still one row", { { "fA", 10, 100 }, { "fB", 14, 10 } }, "fB|fA" },
        { "5 pixels apart goes by top", { { "fA", 10, 100 }, { "fB", 15, 10 } }, "fA|fB" },
        { "5 pixels above comes first", { { "fA", 15, 10 }, { "fB", 10, 100 } }, "fB|fA" },
        { "the same place keeps the order", { { "fB", 10, 10 }, { "fA", 10, 10 } }, "fB|fA" },
        { "an exchange, then the one in order comes right behind",
            { { "fA", 50, 0 }, { "r1", 0, 0 }, { "fB", 10, 0 } }, "fB|fA|r1" },
        { "objects before the first entry object stay first",
            { { "r1", 0, 0 }, { "fA", 50, 0 }, { "fB", 10, 0 }, { "r2", 0, 0 } }, "r1|fB|fA|r2" },
        { "an entry object in order comes right behind the one before",
            { { "fA", 10, 0 }, { "r1", 0, 0 }, { "r2", 0, 0 }, { "fB", 50, 0 } }, "fA|fB|r1|r2" },
        { "three rows", { { "fC", 100, 0 }, { "fB", 50, 30 }, { "fD", 52, 10 }, { "fA", 0, 0 } }, "fA|fD|fB|fC" },
        { "other objects alone are left as they are", { { "r2", 50, 0 }, { "r1", 0, 0 } }, "r2|r1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutEditor e(0, 4, fFile);
        Lay(e, c.objects);
        Handle h = TbHandleNew(0);
        // Saving reorders the editor's own page as well as the bytes written, so both are checked.
        ASSERT_TRUE(e.Save(h));
        EXPECT_EQ(Chain(e.fPages, 1), c.saved);
        // What was written is that order.
        LayoutEditor read;
        // A result of 0 means that the form was read; this LoadForm takes the handle and needs no
        // resource file.
        ASSERT_EQ(read.LoadForm(h), 0);
        EXPECT_EQ(Chain(read.fPages, 1), c.saved);
        TbHandleDispose(h);
    }
}

TEST_F(LayoutEditorTest, ACustomOrderIsKeptButTheSelectionCanStillBeSorted)
{
    // The first value is the top, so by position the selected fields go fA (10), fB (20), fC (30).
    // fX also has top 20 but is not selected.
    LayoutEditor e(0, 4, fFile);
    Lay(e, { { "fC", 30, 0, true }, { "fX", 20, 0 }, { "fA", 10, 0, true }, { "fB", 20, 0, true } });
    e.customOrder = true;
    EXPECT_EQ(e.CountSelectedObjects(), 3);
    Handle h = TbHandleNew(0);
    ASSERT_TRUE(e.Save(h));
    TbHandleDispose(h);
    EXPECT_EQ(Chain(e.fPages, 1), "fC|fX|fA|fB");
    e.SortReadingOrder(false);
    EXPECT_EQ(Chain(e.fPages, 1), "fC|fX|fA|fB") << "the whole-form sort keeps a custom order";
    // The request for the selection overrides the custom order. Each sorted field is put right
    // behind the one before it, which leaves fX at the end although its top is less than that of
    // fC.
    e.SortReadingOrder(true);
    EXPECT_EQ(Chain(e.fPages, 1), "fA|fB|fC|fX") << "the selected ones are sorted; fX is never compared";
}

TEST_F(LayoutEditorTest, RowsChainedByFourPixelsStillEndTheSort)
{
    // Each field is one row with its neighbours but not with the next but one: a
    // staircase of tops 4 apart whose lefts run against them, then back up again.
    std::vector<Placed> objects;
    std::vector<std::string> names;
    // Tops run 0, 4, ... 36 and start again, so the comparison can go in a circle. f12 (top 8,
    // left 280) precedes f11 (top 4, left 364), f11 precedes f0 (top 0, left 400), and f0 precedes
    // f12 because their tops are 8 apart. A sort that ran until nothing was out of order might
    // never finish.
    for (int i = 0; i < 40; ++i) {
        names.push_back("f" + std::to_string(i));
        const int16_t top = int16_t(4 * (i % 10));
        const int16_t left = int16_t(400 - 10 * i + (i % 3) * 37);
        // The name is left null for now. The vector of names still grows, and moving its strings
        // would leave pointers taken at this stage dangling.
        objects.push_back({ nullptr, top, left });
        if (i % 5 == 0)
            objects.push_back({ "r", int16_t(i), 0 });
    }
    size_t n = 0;
    // All names exist now, so their text stays where it is. Only the fields were left null; the
    // rectangles have their literal name already.
    for (Placed& p : objects)
        if (!p.name)
            p.name = names[n++].c_str();
    LayoutEditor e(0, 4, fFile);
    Lay(e, objects);
    const int32_t passes = e.SortPageReadingOrder(1, false);
    // The limit is one pass for each of the 40 fields and one more.
    EXPECT_LE(passes, 41);
    // Nothing lost, the chain whole, and one more sort is as bounded.
    const std::string chain = Chain(e.fPages, 1);
    ASSERT_NE(chain[0], '(') << chain;
    EXPECT_EQ(e.CountPageObjects(1), int32_t(objects.size()));
    // The second sort may still move fields, since no order satisfies a circle of comparisons;
    // what counts is that it stays within the limit and loses no object.
    EXPECT_LE(e.SortPageReadingOrder(1, false), 41);
    EXPECT_EQ(e.CountPageObjects(1), int32_t(objects.size()));
}

TEST_F(LayoutEditorTest, SaveFormWritesTheFormAndANewFileReadsIt)
{
    Store(kForm, 6, ChunkForm());
    Store(MakeOSType('L', 'A', 'Y', 'c'), 6, Bytes(12, 1));
    Store(MakeOSType('P', 'O', 'S', 'W'), 6, Bytes(8, 2));
    // A resource of the same type under id 7 serves as the control: the save of form 6 must not
    // touch it.
    Store(MakeOSType('L', 'A', 'Y', 'c'), 7, Bytes(12, 1));
    // Table 1's form list: form 6, its method 77.
    DatabaseContext& c = TheDatabaseContext();
    // The form lists belong to the program's global context, so they are copied here and put back
    // before the test's own list is disposed of.
    const std::vector<Handle> lists = c.formLists;
    // The zeroed handle has room for the head and one entry. The automatic-order byte therefore
    // starts as 0, and the 1 found later must come from the save.
    Handle list = TbHandleNewZeroed(kFormListHead + kFormListEntrySize);
    const int16_t one = 1, id = 6, method = 77;
    std::memcpy(*list, &one, 2);
    std::memcpy(*list + kFormListHead + kFormEntryIdOffset, &id, 2);
    std::memcpy(*list + kFormListHead + kFormEntryMethodOffset, &method, 2);
    (*list)[kFormListHead] = 4;
    std::memcpy(*list + kFormListHead + 1, "Edit", 4);
    c.formLists = { list };
    {
        LayoutEditor e(6, 6, fFile);
        // Table 1 stands for the first list, formLists[0], so the save finds the entry of form 6
        // there.
        e.SetTable(1);
        ASSERT_TRUE(e.LoadForm());
        LayoutObject* r = e.GetPageFirstObject(1)->GetNext();
        ASSERT_EQ(NameOf(r), "r");
        // The horizontal distance comes first: "r" goes from left 10 to 40 and from top 40 to 45,
        // the values read back below.
        r->Offset(30, 5);
        e.modified = true;
        // An open undo group moves the history away from its starting state, so the check after
        // the save shows that saving marks the present state as the saved one.
        e.Undo().BeginGroupNamed(u"Move");
        ASSERT_TRUE(e.SaveForm());
        EXPECT_FALSE(e.modified);
        EXPECT_TRUE(e.Undo().IsAtSavedState());
        EXPECT_EQ(e.formNumber, 6);
    }
    // The entry is looked up again after the save, so no pointer into the handle is held while the
    // save may change it.
    const uint8_t* entry = FormListEntry(list, 1);
    int16_t keptMethod;
    std::memcpy(&keptMethod, entry + kFormEntryMethodOffset, 2);
    EXPECT_EQ(keptMethod, 77) << "the entry keeps its method";
    EXPECT_EQ(entry[kFormEntryAutoOrderOffset], 1) << "automatic order";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry + 1), entry[0]), "Edit");
    c.formLists = lists;
    TbHandleDispose(list);

    Reopen();
    EXPECT_TRUE(Stored(MakeOSType('L', 'A', 'Y', 'c'), 6).empty()) << "the compiled layout goes";
    EXPECT_TRUE(Stored(MakeOSType('P', 'O', 'S', 'W'), 6).empty()) << "the saved position goes";
    EXPECT_FALSE(Stored(MakeOSType('L', 'A', 'Y', 'c'), 7).empty()) << "another form's stays";
    LayoutEditor again(6, 6, fFile);
    again.LoadForm();
    EXPECT_EQ(Chain(again.fPages, 0), "bg");
    EXPECT_EQ(Chain(again.fPages, 1), "f|r");
    EXPECT_EQ(Chain(again.fPages, 2), "p2");
    const TbRect moved = again.GetPageFirstObject(1)->GetNext()->fBounds;
    EXPECT_EQ(moved.top, 45);
    EXPECT_EQ(moved.left, 40);
    // Reloading from the structure goes by the form number, and keeps the editor's id.
    LayoutEditor reloaded(99, 6, fFile);
    reloaded.ReloadFromStructure();
    EXPECT_EQ(Chain(reloaded.fPages, 1), "f|r");
    EXPECT_EQ(reloaded.resourceId, 99);
    // The runtime's reader sees the change too.
    Handle stored = PseudoGet1Resource(kForm, 6);
    ASSERT_NE(stored, nullptr);
    Handle form = ReadFormForRuntime(stored);
    ASSERT_NE(form, nullptr);
    // On page 1 "f" comes first and "r" second, so the record after the first one is the rectangle
    // that was moved.
    Handle box = formrec::Next(formrec::PageFirst(form, 1));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(formrec::Rect(box).top, 45);
    formrec::FreeForm(form, nullptr);
}

TEST_F(LayoutEditorTest, SaveFormWithoutANumberOrResourceTakesAFreshOne)
{
    Store(kForm, 1, ChunkForm());
    // With neither an id nor a form number there is nothing to read, and the editor stays
    // unmodifiable. Saving still succeeds, but it only reserves an unused id, which can be neither
    // 0 nor the 1 taken above, and leaves the form number at 0.
    LayoutEditor unnumbered(0, 0, fFile);
    unnumbered.LoadForm();
    EXPECT_FALSE(unnumbered.modifiable) << "read from nowhere";
    unnumbered.AppendPage();
    unnumbered.AppendPage();
    ASSERT_TRUE(unnumbered.SaveForm());
    EXPECT_NE(unnumbered.resourceId, 0);
    EXPECT_NE(unnumbered.resourceId, 1);
    EXPECT_EQ(unnumbered.formNumber, 0);
    EXPECT_EQ(Stored(kForm, unnumbered.resourceId), Bytes(10, 0)) << "a placeholder, nothing written";

    // A form whose resource vanished is written under a fresh number.
    LayoutEditor vanished(9, 9, fFile);
    vanished.LoadForm();
    ASSERT_TRUE(vanished.modifiable);
    vanished.AppendPage();
    vanished.AppendPage();
    auto* r = new RectObject(&vanished);
    Name(r, "new");
    vanished.InsertObjectAfter(r, kAfterLastObject);
    ASSERT_TRUE(vanished.SaveForm());
    EXPECT_NE(vanished.formNumber, 9);
    EXPECT_EQ(vanished.resourceId, int16_t(vanished.formNumber));
    Reopen();
    LayoutEditor read(vanished.resourceId, 0, fFile);
    read.LoadForm();
    EXPECT_EQ(Chain(read.fPages, 1), "new");
}

TEST_F(LayoutEditorTest, AFailingSaveIsToldAndChangesNothing)
{
    Store(kForm, 5, ChunkForm());
    const Bytes before = Stored(kForm, 5);
    {
        LayoutEditor e(5, 5, fFile);
        e.LoadForm();
        // The load left page 1 current, so the object that cannot be written joins the valid ones
        // there and makes the whole save fail.
        e.InsertObjectAfter(new UnwritableRect(&e), kAfterLastObject);
        e.modified = true;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(e.SaveForm());
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("form 5 could not be saved (error -36)"), std::string::npos) << told;
        // The mark must survive the failure, so that the editor still knows about changes that are
        // not in the file.
        EXPECT_TRUE(e.modified);
    }
    // A paged stream cut short loaded as the empty fallback: saving is refused, so the
    // stored bytes are never replaced by it.
    const Bytes damaged = Join({ Bytes { 13, 0, 2, 0 }, OldRect(1, 2, 30, 40), Bytes { 2, 0, 1, 2, 3 } });
    Store(kForm, 7, damaged);
    {
        LayoutEditor e(7, 7, fFile);
        testing::internal::CaptureStderr();
        e.LoadForm();
        e.modified = true;
        EXPECT_FALSE(e.SaveForm());
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("form 7 could not be saved"), std::string::npos) << told;
        EXPECT_TRUE(e.modified);
    }
    // A locked form (a version stamp) is not written either.
    Store(kForm, 8, ChunkForm(0x55));
    const Bytes locked = Stored(kForm, 8);
    {
        LayoutEditor e(8, 8, fFile);
        e.LoadForm();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(e.SaveForm());
        // Ending the capture gives the error stream back; the text itself is not checked here.
        testing::internal::GetCapturedStderr();
    }
    // The three forms are compared after reopening, so bytes that were changed in the file would
    // be noticed too.
    Reopen();
    EXPECT_EQ(Stored(kForm, 5), before);
    EXPECT_EQ(Stored(kForm, 7), damaged);
    EXPECT_EQ(Stored(kForm, 8), locked);
}

TEST_F(LayoutEditorTest, TheWindowRecordIsTheUsersOwnAndKeepsTheSmallestWindow)
{
    // The resource type is made of the letter 'f' in the top byte and a user number at the bottom,
    // which gives each user a record of their own for the same form. A current user of 0 reads
    // under number 1, and user 5 below uses 5.
    constexpr ResType kUserOne = (uint32_t('f') << 24) | 1u;
    struct Case {
        const char* what;
        Bytes record; // empty: none
        bool userForm;
        TbRect expected;
    };
    Body big;
    big.w(50).w(60).w(700).w(900).raw(40, 0);
    Body small;
    small.w(50).w(60).w(100).w(100).raw(40, 0);
    Body shortRecord;
    shortRecord.w(50).w(60).w(700).w(900);
    // The smallest window is 400 high and 666 wide, and a user form without a record gets a height
    // of 366. The small record asks for 50 by 40 at (50, 60), so it keeps its corner and grows to
    // bottom 50 + 400 = 450 and right 60 + 666 = 726. The last record has 8 of the 48 bytes
    // needed, so the default corner (20, 20) is used.
    const Case cases[] = {
        { "no record", {}, false, { 20, 20, 420, 686 } },
        { "no record, a user form", {}, true, { 20, 20, 386, 686 } },
        { "a record larger than the smallest window", big.b, false, { 50, 60, 700, 900 } },
        { "a record too small", small.b, false, { 50, 60, 450, 726 } },
        { "a record cut short counts as none", shortRecord.b, false, { 20, 20, 420, 686 } },
    };
    gShellServices.CurrentUserNumber = [] { return int16_t(0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.record.empty()) {
            if (Handle old = PseudoGet1Resource(kUserOne, 3))
                PseudoRemoveResource(old);
        } else {
            Store(kUserOne, 3, c.record);
        }
        LayoutEditor e(3, 3, fFile);
        e.SetUserFormMode(c.userForm);
        TbRect rect {};
        // The rectangle is filled in either way; the result only tells whether it came from a
        // stored record.
        EXPECT_EQ(e.LoadWindowRecord(&rect), !c.record.empty() && c.record.size() >= 48);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
        EXPECT_EQ(rect.right, c.expected.right);
    }
    // Written under user 5's type, 48 bytes with 2004 at 30, read back from the file.
    gShellServices.CurrentUserNumber = [] { return int16_t(5); };
    {
        LayoutEditor e(3, 3, fFile);
        ASSERT_TRUE(e.SaveWindowRecord(TbRect { 11, 12, 613, 814 }));
    }
    Reopen();
    const Bytes record = Stored((uint32_t('f') << 24) | 5u, 3);
    ASSERT_EQ(record.size(), 48u);
    // The record begins with four 16-bit words in the order top, left, bottom, right, so word 0 is
    // 11 and word 3 is 814.
    int16_t words[4], mark;
    std::memcpy(words, record.data(), 8);
    std::memcpy(&mark, record.data() + 30, 2);
    EXPECT_EQ(mark, 2004);
    EXPECT_EQ(words[0], 11);
    EXPECT_EQ(words[3], 814);
    LayoutEditor e(3, 3, fFile);
    TbRect rect {};
    ASSERT_TRUE(e.LoadWindowRecord(&rect));
    EXPECT_EQ(rect.bottom, 613);
}

TEST_F(LayoutEditorTest, QueuedMethodDeletionsHappenWhenTheEditorEnds)
{
    // Id 6 is stored like id 5 but never queued, to show that nothing beyond the queued method
    // goes.
    for (int16_t id : { 5, 6 }) {
        Store(kMethodType, id, Bytes(8, 1));
        Store(MakeOSType('C', 'C', 'H', 'E'), id, Bytes(8, 1));
    }
    {
        // The inner block ends the editor's life before the checks that follow, because the queue
        // is worked off at that moment.
        LayoutEditor e(0, 3, fFile);
        e.QueueMethodDeletion(5);
        EXPECT_FALSE(Stored(kMethodType, 5).empty()) << "not before the editor ends";
    }
    EXPECT_TRUE(Stored(kMethodType, 5).empty());
    EXPECT_TRUE(Stored(MakeOSType('C', 'C', 'H', 'E'), 5).empty());
    EXPECT_FALSE(Stored(kMethodType, 6).empty());
    EXPECT_FALSE(Stored(MakeOSType('C', 'C', 'H', 'E'), 6).empty());
}

TEST_F(LayoutEditorTest, ADeletedObjectsMethodGoesOnlyWithASaveThatNoLongerHoldsTheObject)
{
    const ResType comment = MakeOSType('C', 'C', 'H', 'E');
    // Form 3 whose field "f" has method 7, stored with its code and comment.
    auto prepare = [&] {
        Store(kForm, 3, ChunkForm());
        Store(kMethodType, 7, Bytes(8, 1));
        Store(comment, 7, Bytes(8, 2));
        LayoutEditor e(3, 3, fFile);
        ASSERT_TRUE(e.LoadForm());
        LayoutObject* f = e.GetPageFirstObject(1);
        ASSERT_EQ(NameOf(f), "f");
        f->SetMethodNumber(7);
        e.modified = true;
        ASSERT_TRUE(e.SaveForm());
    };
    struct Case {
        const char* what;
        bool undo;  // Edit > Undo after the deletion
        bool save;  // saved before the editor goes
        bool methodKept;
        const char* page1;
    };
    // What decides is whether the form as stored still names the method. After the undo the saved
    // form holds "f" again, and without a save the stored form never lost it.
    const Case cases[] = {
        { "deleted and saved: the method goes", false, true, false, "r" },
        { "deleted, undone and saved: the method stays", true, true, true, "f|r" },
        { "deleted and not saved: the method stays", false, false, true, "f|r" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        {
            LayoutEditor e(3, 3, fFile);
            ASSERT_TRUE(e.LoadForm());
            // The deletion needs an editable editor with page 1 current and the field selected;
            // ClearSelection then removes just that object.
            e.editable = true;
            e.SetCurrentPage(1);
            e.GetPageFirstObject(1)->fSelected = 1;
            ASSERT_TRUE(e.ClearSelection());
            EXPECT_FALSE(Stored(kMethodType, 7).empty()) << "not while the deletion can be undone";
            if (c.undo)
                e.UndoRedo(true);
            if (c.save) {
                ASSERT_TRUE(e.SaveForm());
            }
        }
        // The editor has ended by now, so anything it puts off until its end has happened before
        // the file is read again.
        Reopen();
        EXPECT_EQ(Stored(kMethodType, 7).empty(), !c.methodKept);
        EXPECT_EQ(Stored(comment, 7).empty(), !c.methodKept);
        LayoutEditor again(3, 3, fFile);
        ASSERT_TRUE(again.LoadForm());
        EXPECT_EQ(Chain(again.fPages, 1), c.page1);
        if (c.methodKept) {
            EXPECT_EQ(again.GetPageFirstObject(1)->GetMethodNumber(), 7);
        }
    }
    // A method another object of the form still names is kept.
    prepare();
    {
        LayoutEditor e(3, 3, fFile);
        ASSERT_TRUE(e.LoadForm());
        e.editable = true;
        e.SetCurrentPage(1);
        LayoutObject* f = e.GetPageFirstObject(1);
        // The twin names method 7 as well. Deleting "f" therefore leaves one reference in the
        // saved form, and the method has to outlive both the save and the editor.
        auto* twin = new FieldObject(&e);
        twin->fTableNumber = 1;
        twin->fFieldNumber = 1;
        twin->SetMethodNumber(7);
        e.InsertObjectAfter(twin, kAfterLastObject);
        f->fSelected = 1;
        ASSERT_TRUE(e.ClearSelection());
        ASSERT_TRUE(e.SaveForm());
    }
    Reopen();
    EXPECT_FALSE(Stored(kMethodType, 7).empty()) << "still named by another object";
    // Saved without the object, then undone: the object comes back without the
    // method that went with the save.
    prepare();
    // This editor stays alive across the save, so its undo history can still bring the deleted
    // field back.
    LayoutEditor e(3, 3, fFile);
    ASSERT_TRUE(e.LoadForm());
    e.editable = true;
    e.SetCurrentPage(1);
    e.GetPageFirstObject(1)->fSelected = 1;
    ASSERT_TRUE(e.ClearSelection());
    ASSERT_TRUE(e.SaveForm());
    e.UndoRedo(true);
    EXPECT_EQ(Chain(e.fPages, 1), "f|r");
    // The restored field has to give up its number; otherwise it would refer to a method that is
    // no longer stored.
    EXPECT_EQ(e.GetPageFirstObject(1)->GetMethodNumber(), 0);
}

} // namespace

namespace {

// Puts an object's bounds back.
class BoundsCmd : public UndoCmd {
public:
    // The bounds are taken when the command is made, so it must be made before the object is
    // changed. The object is not owned and has to live as long as the command.
    BoundsCmd(LayoutObject* object) : fObject(object), fBounds(object->fBounds) { }
    UndoCmd* Apply(LayoutEditor&, bool makeInverse) override
    {
        // The inverse is made before the old bounds go back. Made afterwards it would record the
        // restored bounds, and a redo would change nothing.
        UndoCmd* inverse = makeInverse ? new BoundsCmd(fObject) : nullptr;
        fObject->fBounds = fBounds;
        return inverse;
    }

private:
    LayoutObject* fObject;
    TbRect fBounds;
};

} // namespace

TEST_F(LayoutEditorTest, RevertingWhenTheSavedStateCannotBeUndoneToReadsTheStoredForm)
{
    Store(kForm, 6, ChunkForm());
    LayoutEditor e(6, 6, fFile);
    ASSERT_TRUE(e.LoadForm());
    // Opens a group, records the present bounds and only then moves the object, so undoing the
    // group returns it to where it was.
    auto move = [&](int16_t action, int16_t dh) {
        LayoutObject* r = e.GetPageFirstObject(1)->GetNext();
        e.Undo().BeginGroup(action);
        e.Undo().AddCommand(new BoundsCmd(r));
        r->Offset(dh, 0);
    };
    // The left edge goes from 10 to 40 and is saved there. Undoing returns it to 10, and the
    // second move takes it to 17 and drops the redo step that led to 40. No step reaches the saved
    // state any more, so reverting has to read the file, which gives 40 and neither 10 nor 17.
    move(1, 30);
    ASSERT_TRUE(e.SaveForm());
    // The saved move undone, then another action: the saved state's step is gone.
    e.Undo().Undo(e, true);
    move(2, 7);
    ASSERT_TRUE(e.Undo().SavedPointLost());
    e.Undo().RevertToSaved(e);
    ASSERT_EQ(Chain(e.fPages, 1), "f|r");
    EXPECT_EQ(e.GetPageFirstObject(1)->GetNext()->fBounds.left, 40) << "the stored move, not the opened state";
    // The stored form replaces the objects that the old steps pointed to, so the history must be
    // empty afterwards.
    EXPECT_FALSE(e.Undo().CanUndo());
    EXPECT_TRUE(e.Undo().IsAtSavedState());
}

TEST_F(LayoutEditorTest, TheUndoAndRedoItemsNameTheNewestActionsFromTheShippedList)
{
    LayoutEditor e;
    UndoLayout& undo = e.Undo();
    EXPECT_EQ(UndoMenuText(undo, false), u"Undo");
    EXPECT_EQ(UndoMenuText(undo, true), u"Redo");
    // A group without commands is enough to name the menu item. A number is looked up in the list,
    // while BeginGroupNamed brings its own text; each new group is the newest and takes over the
    // name.
    undo.BeginGroup(4);
    EXPECT_EQ(UndoMenuText(undo, false), u"Undo Paste");
    undo.BeginGroup(31);
    EXPECT_EQ(UndoMenuText(undo, false), u"Undo Ungroup");
    undo.BeginGroupNamed(u"Width");
    EXPECT_EQ(UndoMenuText(undo, false), u"Undo Width");
    // An action number the list does not name: the word alone.
    undo.BeginGroup(900);
    EXPECT_EQ(UndoMenuText(undo, false), u"Undo");
}
