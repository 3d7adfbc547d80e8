// References in a chart document's objects: a field's run shows the field's value of
// the current record (a single space when it is empty), a formula held back since it
// came from outside shows its text and is never handed to the host, freezing keeps
// what is shown as plain text, bound pictures take the field's picture, and the
// sources the objects read are collected.
#include "plugins/chart/ChartTextObjects.h"

#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartPictureObjects.h"
#include "tests/plugins/chart/ChartCommandFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace charttest;

class ChartReferencesTest : public ChartCommandTest {
protected:
    void SetUp() override
    {
        ChartCommandTest::SetUp();
        document = NewDocument();
    }
    void Answer(int16_t selector, ChartParamBlock& b) override
    {
        ChartCommandTest::Answer(selector, b);
        if (selector == -50) {
            uint8_t name[256] = {};
            b.GetPString(kCbText, name, 255);
            const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
            const bool field = text == "[T]Name" || text == "[T]Note";
            b.Set16(kCbError, field ? 0 : -1);
            b.Set16(kCbTable, field ? 1 : 0);
            b.Set16(kCbField, text == "[T]Name" ? 1 : text == "[T]Note" ? 2 : 0);
        }
        if (selector == -17) {
            const int16_t field = b.Get16(kCbField);
            if (field == 3) {
                // A picture field: 20 bytes of picture and the value's 6 trailing bytes.
                Handle h = TbHandleNewZeroed(26);
                b.Set32(kCbValue1, kChartValuePicture);
                b.Set32(kCbValueHandle, ChartHandleValue(h));
                return;
            }
            const std::string value = field == 1 ? "Nadia" : "";
            b.Set32(kCbValue1, kChartValueString);
            b.bytes[kCbName] = uint8_t(value.size());
            std::memcpy(b.bytes + kCbName + 1, value.data(), value.size());
        }
        if (selector == -82 || selector == -84) {
            ++formulaCalls;
            b.Set16(kCbError, -1);
        }
    }
    // A text object of one reference run covering its whole text.
    Handle TextWithReference(const std::string& reference)
    {
        Handle h = TbHandleNew(int32_t(reference.size()));
        std::memcpy(*h, reference.data(), reference.size());
        Run(58, { I32(document), Real(10), Real(10), Real(200), Real(40), I32(ChartHandleValue(h)) });
        TbHandleDispose(h);
        Handle list = ChartHandleOf(Doc(document).objects);
        Handle object = ChartHandleListEntry(list, ChartHandleListCount(list));
        ChartTextRun run;
        run.first = 1;
        run.length = int16_t(reference.size());
        run.reference = reference;
        EXPECT_EQ(0, ChartSetTextRuns(object, { run }));
        return object;
    }
    std::string Shown(Handle object) { return ChartTextOf(Doc(document), object); }

    int32_t document = 0;
    int formulaCalls = 0;
};

TEST_F(ChartReferencesTest, RunsShowTheirValuesAndFreezingKeepsThemAsText)
{
    ChartDocument& doc = Doc(document);
    Handle name = TextWithReference("[T]Name");
    Handle note = TextWithReference("[T]Note");
    Handle formula = TextWithReference("Sum([T]Total)");
    doc.formulasHeld = 1;
    ChartSetShowValues(doc, true);
    EXPECT_EQ("Nadia", Shown(name));
    EXPECT_EQ(" ", Shown(note)) << "an empty field shows a space";
    EXPECT_EQ("Sum([T]Total)", Shown(formula)) << "held: shown as its text";
    EXPECT_EQ(0, formulaCalls) << "a held formula never reaches the host";

    // Once confirmed, the formula goes to the host as tokens; one it refuses shows a space.
    doc.formulasHeld = 0;
    ChartRefreshObjectValues(doc, ChartHandleOf(doc.objects));
    EXPECT_EQ(" ", Shown(formula));
    EXPECT_EQ(1, formulaCalls) << "tokenised, and refused there";

    std::vector<std::pair<int16_t, int16_t>> sources;
    ChartCollectSources(ChartHandleOf(doc.objects), &sources);
    const std::vector<std::pair<int16_t, int16_t>> expected { { 1, 1 }, { 1, 2 }, { -3, 0 }, { -2, 0 } };
    EXPECT_EQ(expected, sources);

    // Frozen in the values' state: the values stay, as text without references.
    ChartFreezeReferences(doc, ChartHandleOf(doc.objects));
    EXPECT_TRUE(ChartTextRuns(name).empty());
    EXPECT_EQ("Nadia", Shown(name));
    ChartSetShowValues(doc, false);
    EXPECT_EQ("Nadia", Shown(name)) << "no reference left to show";
    sources.clear();
    ChartCollectSources(ChartHandleOf(doc.objects), &sources);
    EXPECT_TRUE(sources.empty());
}

TEST_F(ChartReferencesTest, ABoundPictureTakesTheFieldsPictureUntilFrozen)
{
    ChartDocument& doc = Doc(document);
    Handle object = nullptr;
    ASSERT_EQ(0, ChartNewObject(doc, kChartObjPicture, &object));
    ChartObjectOf(object)->bounds = ChartDocRect { 0, 0, -72 * 1024, 72 * 1024 };
    ChartSetPictureBinding(object, 1, 3);
    ASSERT_EQ(0, ChartAddObject(doc, object));
    ChartRefreshObjectValues(doc, ChartHandleOf(doc.objects));
    Handle picture = ChartHandleOf(ChartObjectAs<ChartPictureObject>(object)->picture);
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(20, TbHandleGetSize(picture)) << "without the value's trailing bytes";

    ChartFreezeReferences(doc, ChartHandleOf(doc.objects));
    int16_t table = -1, field = -1;
    ChartPictureBinding(object, &table, &field);
    EXPECT_EQ(0, table);
    EXPECT_EQ(0, field);
    EXPECT_EQ(picture, ChartHandleOf(ChartObjectAs<ChartPictureObject>(object)->picture)) << "the picture stays";
}

} // namespace
