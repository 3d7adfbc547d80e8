// Copy and paste of form objects through the clipboard: the copies take names of their
// own and the selection, undo takes them away, a layer that cannot select asks once, a
// user form refuses objects with methods, damaged objects paste nothing; and the
// 'ObL4' source record reads back only in the run and for the file that wrote it.
#include "tests/design/formeditor/EditingPage.h"

#include "design/formeditor/ObjectScrap.h"
#include "design/formobjects/FieldObject.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"

namespace {

using namespace editingpage;

// The scrap is shared by all pages and outlives them, which is what lets one page paste what
// another copied. It is cleared before each test so that no test pastes what an earlier one left.
class ObjectScrapTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        TbScrapClear();
    }
};

TEST_F(ObjectScrapTest, PastedCopiesTakeUniqueNamesAndTheSelectionAndUndoTakesThemAway)
{
    Page source;
    source.Add("a", { 10, 10, 20, 30 }, true);
    source.Add("b", { 40, 10, 50, 30 });
    source.Add("c", { 70, 10, 80, 30 }, true);
    // The command holds 1500 in its high word and the item in its low word: 5 copies here, and 6
    // pastes and 4 cuts further down.
    ASSERT_TRUE(source.editor->DoCommand(1500 << 16 | 5));
    // Without a handle these calls are used for the length alone. One copy leaves three types on
    // the scrap: the objects, their source record and a picture.
    EXPECT_GT(TbScrapGet(nullptr, kObjectsScrapType, nullptr), 0);
    EXPECT_EQ(TbScrapGet(nullptr, kObjectSourceScrapType, nullptr), kObjectSourceRecordSize);
    EXPECT_GT(TbScrapGet(nullptr, kPictureScrapType, nullptr), 0);
    EXPECT_EQ(source.Chain(), "abc") << "copying changes nothing";
    // Into the same form: the names clash and are numbered; the positions are kept.
    ASSERT_TRUE(source.editor->DoCommand(1500 << 16 | 6));
    // b was not selected, so only a and c are copied. Both names are taken here, so the copies
    // become a1 and c1 and follow the originals in the same order.
    EXPECT_EQ(source.Chain(), "abca1c1");
    EXPECT_EQ(source.Find("c1")->fBounds.top, 70);
    EXPECT_EQ(source.Find("a1")->fSelected, 1);
    EXPECT_EQ(source.Find("a")->fSelected, 0) << "only the pasted objects are selected";
    // One undo step removes the whole paste, not one object at a time.
    source.editor->UndoRedo(true);
    EXPECT_EQ(source.Chain(), "abc");
    // Into another form: the names are free there.
    Page other;
    other.Add("z", { 0, 0, 5, 5 });
    ASSERT_TRUE(other.editor->PasteObjects(true));
    EXPECT_EQ(other.Chain(), "zac");
    EXPECT_TRUE(other.editor->modified);
    // Cut copies and clears.
    ASSERT_TRUE(other.editor->DoCommand(1500 << 16 | 4));
    // The paste left a and c selected, so the cut takes exactly those two. Their names are free
    // again afterwards, and the next paste brings back "zac" without numbers.
    EXPECT_EQ(other.Chain(), "z");
    ASSERT_TRUE(other.editor->PasteObjects(true));
    EXPECT_EQ(other.Chain(), "zac");
}

TEST_F(ObjectScrapTest, ALayerThatCannotSelectAsksOnceAndRefusedLeavesItsObjectsUnselected)
{
    for (const bool answer : { false, true }) {
        Page source;
        source.Add("a", { 10, 10, 20, 30 }, true)->fLayer = 3;
        source.Add("b", { 40, 10, 50, 30 }, true)->fLayer = 3;
        ASSERT_TRUE(source.editor->CopySelection());
        Page other;
        other.editor->fProperties.layerSelectable[3] = false;
        // The answer has to be queued before the paste, because the dialog runs inside
        // PasteObjects.
        DialogScript().Push(answer ? DialogScriptStep::Form("daccord", {}) : DialogScriptStep::Cancel(DialogKind::Form));
        ASSERT_TRUE(other.editor->PasteObjects(true));
        EXPECT_EQ(DialogScript().DialogsRun(), 1) << "asked once for both objects";
        // The answer decides only about the selection and the layer: the objects are pasted either
        // way. Agreeing also makes layer 3 selectable in the target form.
        EXPECT_EQ(other.Chain(), "ab");
        EXPECT_EQ(other.Find("a")->fSelected, answer ? 1 : 0);
        EXPECT_EQ(other.Find("b")->fSelected, answer ? 1 : 0);
        EXPECT_EQ(other.editor->fProperties.layerSelectable[3], answer);
        // Clears the dialog count, so the second pass can expect exactly one dialog again.
        DialogScript().Reset();
    }
}

TEST_F(ObjectScrapTest, AUserFormRefusesObjectsWithMethodsAndDamagedObjectsPasteNothing)
{
    Page source;
    auto* field = source.Add<FieldObject>("f", { 10, 10, 20, 60 }, true);
    field->SetMethodNumber(30002);
    ASSERT_TRUE(source.editor->CopySelection());
    Page user;
    user.editor->userFormMode = true;
    user.Add("z", { 0, 0, 5, 5 });
    // The refusal covers the whole paste and leaves no undo step. The scrap keeps its contents,
    // which the design form pastes next.
    EXPECT_FALSE(user.editor->PasteObjects(true));
    EXPECT_EQ(user.Chain(), "z");
    EXPECT_FALSE(user.editor->Undo().CanUndo());
    // In the design editor the copy pastes without the method of the other form.
    Page design;
    ASSERT_TRUE(design.editor->PasteObjects(true));
    ASSERT_NE(design.Find("f"), nullptr);
    EXPECT_EQ(design.Find("f")->GetMethodNumber(), 0);
    // Damaged bytes: nothing pasted, nothing recorded.
    const uint8_t junk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 40, 'L', 'A', 'Y', 'O', 1, 2, 3 };
    // The length after FORM says 40, but only 7 of the 15 bytes follow it, so a reader that
    // trusted it would run past the end.
    ASSERT_EQ(TbScrapPut(sizeof junk, kObjectsScrapType, junk), noErr);
    Page damaged;
    damaged.Add("z", { 0, 0, 5, 5 });
    EXPECT_FALSE(damaged.editor->PasteObjects(true));
    EXPECT_EQ(damaged.Chain(), "z");
    EXPECT_FALSE(damaged.editor->Undo().CanUndo());
}

TEST_F(ObjectScrapTest, APictureAloneBecomesAPictureObjectCentredInTheContent)
{
    Page source;
    source.Add("a", { 10, 10, 30, 50 }, true);
    ASSERT_TRUE(source.editor->CopySelection());
    Handle picture = TbHandleNew(0);
    // More than 10 bytes are needed because the frame is read from bytes 2 to 9: four 16-bit
    // values in the order top, left, bottom, right.
    ASSERT_GT(TbScrapGet(picture, kPictureScrapType, nullptr), 10);
    // With the objects still on the scrap the paste could use those, so the picture is put back
    // alone.
    TbScrapClear();
    ASSERT_EQ(TbScrapPut(TbHandleGetSize(picture), kPictureScrapType, *picture), noErr);
    int16_t frame[4];
    std::memcpy(frame, *picture + 2, sizeof frame);
    TbHandleDispose(picture);
    Page target;
    target.editor->contentRect = TbRect { 0, 0, 300, 400 };
    ASSERT_TRUE(target.editor->PasteObjects(true));
    LayoutObject* image = target.editor->PageFirst();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsPicture());
    EXPECT_EQ(image->fSelected, 1);
    const int16_t width = int16_t(frame[3] - frame[1]), height = int16_t(frame[2] - frame[0]);
    EXPECT_EQ(image->fBounds.right - image->fBounds.left, width);
    // The content is 400 wide and 300 high. A picture of 40 by 20, for example, would land at left
    // (400 - 40) / 2 = 180 and top (300 - 20) / 2 = 140.
    EXPECT_EQ(image->fBounds.left, (400 - width) / 2);
    EXPECT_EQ(image->fBounds.top, (300 - height) / 2);
    target.editor->UndoRedo(true);
    EXPECT_EQ(target.editor->PageFirst(), nullptr);
}

TEST_F(ObjectScrapTest, ObjectsDroppedAtZoomTwoLandWithTheirCornerUnderThePoint)
{
    Page library;
    library.Add("a", { 10, 30, 20, 50 }, true);
    library.Add("b", { 25, 10, 40, 20 }, true);
    ASSERT_TRUE(library.editor->CopySelection());
    Page target;
    target.editor->zoom = 2.0;
    target.editor->hOrigin = target.editor->vOrigin = 0;
    ASSERT_TRUE(target.editor->DropPastedObjects(TbPoint { 100, 200 }));
    const TbRect a = target.Find("a")->fBounds, b = target.Find("b")->fBounds;
    // The point is 100 down and 200 across, which at zoom 2 is 50 down and 100 across in the form.
    // The corner placed there is that of both objects together, top from a and left from b, so a
    // lands at left 120, top 50 and b at left 100, top 65.
    EXPECT_EQ(std::min(a.left, b.left), 100);
    EXPECT_EQ(std::min(a.top, b.top), 50);
    EXPECT_EQ(a.left - b.left, 20) << "the objects keep their places to each other";
    EXPECT_EQ(b.top - a.top, 15);
    // A form that may not change takes no drop.
    Page locked;
    locked.editor->editable = false;
    EXPECT_FALSE(locked.editor->DropPastedObjects(TbPoint { 100, 200 }));
    EXPECT_EQ(locked.editor->PageFirst(), nullptr);
}

TEST_F(ObjectScrapTest, TheSourceRecordNamesItsFileOnlyInThisRunAndWhileTheFileIsOpen)
{
    // The checks below show the layout: the version 1 in bytes 0 and 1, and form 12 in the last
    // two, high byte first.
    const auto record = WriteObjectSourceRecord(7, 12);
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(record[14], 0);
    EXPECT_EQ(record[15], 12);
    ObjectSource s;
    ASSERT_TRUE(ReadObjectSourceRecord(record.data(), int32_t(record.size()), &s));
    EXPECT_EQ(s.resourceFile, 7);
    EXPECT_EQ(s.formNumber, 12);
    // Flips bits in a copy of the record. A nonzero mask changes the byte whatever it held, which
    // matters for the token, whose value the test does not know.
    auto changed = [&](size_t at, uint8_t value) {
        auto r = record;
        r[at] = uint8_t(r[at] ^ value);
        return r;
    };
    struct Case {
        std::array<uint8_t, kObjectSourceRecordSize> bytes;
        const char* what;
    } const cases[] = {
        { changed(1, 3), "another version" },
        { changed(9, 1), "another run's token" },
        { changed(4, 0x40), "an id the table never gave" },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ReadObjectSourceRecord(c.bytes.data(), kObjectSourceRecordSize, &s)) << c.what;
    EXPECT_FALSE(ReadObjectSourceRecord(record.data(), 15, &s)) << "a short record";
    ForgetObjectSourceFile(7);
    // The bytes are the same ones that were read above; forgetting file 7 is what makes them fail.
    // Writing a new record for the file makes it readable again.
    EXPECT_FALSE(ReadObjectSourceRecord(record.data(), kObjectSourceRecordSize, &s)) << "the file was closed";
    const auto again = WriteObjectSourceRecord(7, 12);
    EXPECT_TRUE(ReadObjectSourceRecord(again.data(), kObjectSourceRecordSize, &s));
}

} // namespace
