// The templates of shapes, button grids, texts, pictures and subforms: a stored template
// gives a newly created object its size at the object's own corner, its pens, patterns
// and resizing, a grid's rows and columns, a text's attributes and characters, a
// picture's copy and a subform's settings without its table; the template keeps its own.
#include "app/ToolboxStart.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/LayoutObject.h"
#include "design/formobjects/ObjectTemplates.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/TextObject.h"
#include "framework/core/VMemoryMgr.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks that an object stored as a template passes its look to a later object of the same kind. A
// model is filled with telltale values and handed to StoreAsTemplate, then a second object
// receives them, either through LayoutEditor::CreateObject or by a direct ApplyTemplate. The
// stored templates live outside the fixture, so SetUp and TearDown both clear them and no test
// sees those of another. Objects are built with a null editor except where the editor itself
// creates one.
class ShapeTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        fProgram = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile);
        UseProgramByteOrder(fProgram);
        RegisterLayoutObjectKinds();
        ClearObjectTemplates();
    }
    void TearDown() override
    {
        ClearObjectTemplates();
        // TearDown also runs when the assertion in SetUp fails, and then there is no open file to
        // close.
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    int16_t fProgram = kTbResNoFile;
};

TEST_F(ShapeTemplatesTest, ANewShapeTakesItsTemplatesSizePensAndResizing)
{
    RectObject model(nullptr);
    // Rectangles are top, left, bottom, right, so this model is 30 high and 50 wide.
    model.fBounds = TbRect { 100, 100, 130, 150 };
    model.SetPenSize(3, 2);
    std::memset(model.fDrawing.fillPattern, 0xAA, 8);
    model.fDrawing.filled = 1;
    model.fResizeFlags = 5;
    model.fForeColor = 0xFF0000;
    StoreAsTemplate(model);

    LayoutEditor e;
    e.fPages.lastPage = 1;
    // Slot 0 is the background page and slot 1 the only page, hence two entries for a lastPage of
    // 1.
    e.fPages.pages.assign(2, { nullptr, nullptr });
    // A click of the rectangle tool makes one with the template's look.
    LayoutObject* made = e.CreateObject(170, TbPoint { 40, 20 }, true, true);
    // The point is given as vertical 40, horizontal 20, so the object's top must be 40 and its
    // left 20, not the model's 100 and 100.
    ASSERT_NE(made, nullptr);
    auto* rect = dynamic_cast<RectObject*>(made);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->fBounds.left, 20);
    EXPECT_EQ(rect->fBounds.top, 40);
    int16_t h = 0, v = 0;
    bool hairline = true;
    rect->GetPenSize(&h, &v, &hairline);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(rect->fDrawing.fillPattern[0], 0xAA);
    EXPECT_EQ(rect->fResizeFlags, 5);
    EXPECT_EQ(rect->ForeColor(), 0xFF0000);
    // The same template applied without the editor: a 1 by 1 rectangle at top 40, left 20 keeps
    // that corner and grows to bottom 40 + 30 = 70 and right 20 + 50 = 70.
    RectObject placed(nullptr);
    placed.fBounds = TbRect { 40, 20, 41, 21 };
    ASSERT_TRUE(ApplyTemplate(placed));
    EXPECT_EQ(placed.fBounds.left, 20) << "at its own corner";
    EXPECT_EQ(placed.fBounds.top, 40);
    EXPECT_EQ(placed.fBounds.right - placed.fBounds.left, 50) << "the template's width";
    EXPECT_EQ(placed.fBounds.bottom - placed.fBounds.top, 30);

    MatrixObject grid(nullptr);
    grid.fRows = 4;
    grid.fColumns = 3;
    grid.fBounds = TbRect { 0, 0, 80, 60 };
    StoreAsTemplate(grid);
    MatrixObject fresh(nullptr);
    // An empty rectangle still has a corner to grow from: the grid template is 80 high, so the
    // bottom becomes 10 + 80 = 90.
    fresh.fBounds = TbRect { 10, 10, 10, 10 };
    ASSERT_TRUE(ApplyTemplate(fresh));
    EXPECT_EQ(fresh.fRows, 4);
    EXPECT_EQ(fresh.fColumns, 3);
    EXPECT_EQ(fresh.fBounds.bottom, 90);
}

TEST_F(ShapeTemplatesTest, TextsPicturesAndSubformsTakeWhatTheirTemplatesGive)
{
    GroupBoxObj box(nullptr);
    box.SetText("Totals", 6);
    box.fDefaultTitle = 0;
    box.fSize = 14;
    box.fJustification = 11;
    box.fBounds = TbRect { 0, 0, 40, 120 };
    StoreAsTemplate(box);
    GroupBoxObj made(nullptr);
    // Defaults are set first, as the template has to replace the title, size and justification
    // they leave.
    made.InitDefaults();
    ASSERT_TRUE(ApplyTemplate(made));
    EXPECT_EQ(made.Text(), "Totals");
    EXPECT_EQ(made.fDefaultTitle, 0);
    EXPECT_EQ(made.fSize, 14);
    EXPECT_EQ(made.fJustification, 11);
    EXPECT_EQ(made.fBounds.right, 120);

    ImageObject picture(nullptr);
    // The bytes need not form a real picture, since nothing is drawn here; their count of 16 is
    // what the copy is checked by.
    Handle bytes = TbHandleNew(16);
    std::memset(*bytes, 7, 16);
    picture.SetPicture(bytes);
    picture.fDisplayMode = 2;
    StoreAsTemplate(picture);
    ImageObject drawn(nullptr);
    ASSERT_TRUE(ApplyTemplate(drawn));
    ASSERT_NE(drawn.Picture(), nullptr);
    EXPECT_EQ(TbHandleGetSize(drawn.Picture()), 16);
    EXPECT_EQ(drawn.fDisplayMode, 2);
    SubFormObject list(nullptr);
    list.InitDefaults();
    list.fFlags = 0x1234;
    list.fActionA = 30;
    list.fSelectionValue = 1;
    // A nonzero table in the model makes the check below meaningful: had it been copied, newer
    // would hold -3.
    list.fTable = -3;
    StoreAsTemplate(list);
    SubFormObject newer(nullptr);
    newer.InitDefaults();
    ASSERT_TRUE(ApplyTemplate(newer));
    EXPECT_EQ(newer.fFlags, 0x1234);
    EXPECT_EQ(newer.fActionA, 30);
    EXPECT_EQ(newer.fSelectionValue, 1);
    EXPECT_EQ(newer.fTable, 0) << "a subform's table is never the template's";

    // The lookup goes by the kind of the object passed, so drawn finds the template that was
    // stored from picture. Differing handles then show that changing one picture's bytes leaves
    // the other's alone.
    const ImageObject* kept = dynamic_cast<const ImageObject*>(TemplateFor(drawn));
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept->Picture(), drawn.Picture()) << "a copy, the template keeps its own";
}

} // namespace
