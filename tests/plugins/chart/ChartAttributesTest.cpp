// The common value of an attribute over the selected objects: objects without the
// attribute are passed over, groups count by their members, differing values give
// the mixed marker, and with nothing selected the document's defaults show.
#include "plugins/chart/ChartAttributes.h"

#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartShapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds rectangles, lines and groups by hand and compares what the attribute queries answer for
// them, first on a bare list and then through a document's selection. The helpers create objects
// in doc_ and write style fields straight into the records; List packs handles into a list
// numbered from 1, and Group stores such a list as its members. The list test keeps its objects in
// list_, which TearDown disposes of. The selection test leaves list_ null, gives its objects to
// doc_ and takes the document's lists apart itself.
class ChartAttributesTest : public ::testing::Test {
protected:
    void TearDown() override { ChartDisposeObjectList(doc_, &list_); }
    // Widths are in 1024ths of a point, so 1024 is 1 pt and 2048 is 2 pt.
    Handle Rect(int32_t fillColour, int16_t width)
    {
        Handle o = nullptr;
        EXPECT_EQ(0, ChartNewRectShape(doc_, ChartDocRect { 0, 0, -1024, 1024 }, 0, &o));
        auto* r = ChartObjectAs<ChartRectObject>(o);
        // Giving both rectangles one kind leaves them to differ in colour, or in what a test
        // writes into fill.pattern.
        r->fill.kind = 1;
        r->fill.colour = fillColour;
        r->line.width = width;
        return o;
    }
    Handle Line(int16_t width)
    {
        Handle o = nullptr;
        EXPECT_EQ(0, ChartNewLineShape(doc_, { 0, 0 }, { 100, 100 }, &o));
        ChartObjectAs<ChartLineObject>(o)->line.width = width;
        return o;
    }
    Handle List(const std::vector<Handle>& objects)
    {
        Handle l = nullptr;
        EXPECT_EQ(0, ChartNewHandleList(int32_t(objects.size()), &l));
        for (size_t i = 0; i < objects.size(); ++i)
            ChartSetHandleListEntry(l, int16_t(i + 1), objects[i]);
        return l;
    }
    Handle Group(const std::vector<Handle>& members)
    {
        Handle g = nullptr;
        EXPECT_EQ(0, ChartNewObject(doc_, kChartObjGroup, &g));
        ChartObjectAs<ChartGroupObject>(g)->members = ChartHandleValue(List(members));
        return g;
    }
    ChartDocument doc_ {};
    Handle list_ = nullptr;
};

TEST_F(ChartAttributesTest, ObjectsWithoutTheAttributeArePassedOverAndDifferencesAreMixed)
{
    list_ = List({ Line(2048), Rect(0xFF0000, 2048) });
    int32_t v = 0;
    EXPECT_EQ(kChartCommonAgree, ChartCommonValue(list_, ChartAttribute::FillColour, &v));
    EXPECT_EQ(0xFF0000, v) << "the line has no fill";
    EXPECT_EQ(kChartCommonAgree, ChartCommonValue(list_, ChartAttribute::LineWidth, &v));
    EXPECT_EQ(2048, v);
    // Both objects have a kind, so neither is passed over, and a line and a rectangle differ in
    // it.
    EXPECT_EQ(kChartCommonMixed, ChartCommonValue(list_, ChartAttribute::Kind, &v));
    EXPECT_EQ(kChartCommonAgree, ChartCommonValue(list_, ChartAttribute::CornerRadius, &v));
    ChartDisposeObjectList(doc_, &list_);

    // A group whose members differ makes the whole mixed.
    list_ = List({ Group({ Rect(1, 1024), Rect(2, 1024) }) });
    EXPECT_EQ(kChartCommonMixed, ChartCommonValue(list_, ChartAttribute::FillColour, &v));
    EXPECT_EQ(kChartCommonAgree, ChartCommonValue(list_, ChartAttribute::LineWidth, &v));
    EXPECT_EQ(kChartCommonNone, ChartCommonValue(list_, ChartAttribute::LineEnds, &v)) << "no line in it";
    ChartFillStyle fill {};
    // The colours are 1 and 2, yet the fill agrees: colour is compared through FillColour, not
    // here.
    EXPECT_EQ(kChartCommonAgree, ChartCommonFill(list_, &fill)) << "same kind, both shade 0";
    EXPECT_EQ(11, ChartLanguageKind(*ChartObjectOf(ChartHandleListEntry(list_, 1))));
    // Kind 1 fills compare their shade.
    Handle member = ChartHandleListEntry(ChartHandleOf(ChartObjectAs<ChartGroupObject>(ChartHandleListEntry(list_, 1))->members), 2);
    const int16_t shade = 5000;
    // The shade is the first two bytes of pattern. The second member now has 5000 against 0 in the
    // first.
    std::memcpy(ChartObjectAs<ChartRectObject>(member)->fill.pattern, &shade, 2);
    EXPECT_EQ(kChartCommonMixed, ChartCommonFill(list_, &fill));
    // A mixed fill is marked in the style handed back as well as in the return code.
    EXPECT_EQ(kChartMixedKind, fill.kind);
}

TEST_F(ChartAttributesTest, TheSelectionGivesItsValueItsMarkerOrTheDocumentsDefaults)
{
    Handle a = Rect(7, 1024), b = Rect(8, 1024);
    ASSERT_EQ(0, ChartAddObject(doc_, a));
    ASSERT_EQ(0, ChartAddObject(doc_, b));
    EXPECT_EQ(1024, ChartSelectionValue(doc_, ChartAttribute::LineWidth)) << "no selection: the default of 1 pt";
    EXPECT_EQ(0, ChartSelectionValue(doc_, ChartAttribute::FillColour));
    ChartSelectObject(doc_, a, true);
    EXPECT_EQ(7, ChartSelectionValue(doc_, ChartAttribute::FillColour));
    ChartSelectObject(doc_, b, true);
    EXPECT_EQ(kChartMixedColour, ChartSelectionValue(doc_, ChartAttribute::FillColour));
    EXPECT_EQ(1024, ChartSelectionValue(doc_, ChartAttribute::LineWidth));
    // Negative angles count plus 360.
    ChartObjectOf(a)->angle = -90;
    ChartObjectOf(b)->angle = 270;
    // -90 + 360 = 270 equals the other object's angle, so the value comes back and not a marker.
    EXPECT_EQ(270, ChartSelectionValue(doc_, ChartAttribute::Angle));
    ChartSelectObject(doc_, a, false);
    ChartSelectObject(doc_, b, false);
    Handle objects = ChartHandleOf(doc_.objects);
    // The document lets go of the list before the objects in it are disposed of.
    doc_.objects = 0;
    ChartDisposeObjectList(doc_, &objects);
    Handle selection = ChartHandleOf(doc_.selection);
    if (ChartObjectOf(selection) != nullptr) {
        // The selection is itself a group object. Its member list goes first, because the handle
        // to it is read from the group's record.
        ChartDisposeHandle(ChartHandleOf(ChartObjectAs<ChartGroupObject>(selection)->members));
        ChartDisposeHandle(selection);
    }
}

} // namespace
