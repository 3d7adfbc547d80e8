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

// Puts references to fields and formulas into chart objects and checks what the objects show, what
// the host is asked and what is left after freezing. The fixture plays the host: Answer fills the
// parameter block for a selector, so the reference text becomes a table and field number and then
// a value. TextWithReference makes a text object by command and covers it with one reference run,
// and Shown reads its text back. The derived fixture adds table and field descriptions and the
// commands that edit a range of characters. The base answers first, and the overrides then replace
// what they need.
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
            // Two names are known, giving table 1 with field 1 or 2. Other text gets error -1 and
            // is not taken for a field, which is how Sum([T]Total) comes to be handled as a
            // formula.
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
            // The value goes back as a Pascal string, with its length byte first. An empty field
            // is thus a length of 0, not an error.
            b.bytes[kCbName] = uint8_t(value.size());
            std::memcpy(b.bytes + kCbName + 1, value.data(), value.size());
        }
        // Both formula selectors are counted and refused, so the tests can tell a formula that was
        // held back from one the host turned down.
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
        // A new object is added at the end of the document's list, and entries count from 1, so
        // the count is also its index.
        Handle list = ChartHandleOf(Doc(document).objects);
        Handle object = ChartHandleListEntry(list, ChartHandleListCount(list));
        ChartTextRun run;
        // Run positions count from 1, so a run over the whole text starts at 1 and is as long as
        // the reference.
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
    // Has to be set before the values are switched on, because that step fetches them and the
    // formula would otherwise go to the host.
    doc.formulasHeld = 1;
    ChartSetShowValues(doc, true);
    EXPECT_EQ("Nadia", Shown(name));
    EXPECT_EQ(" ", Shown(note)) << "an empty field shows a space";
    EXPECT_EQ("Sum([T]Total)", Shown(formula)) << "held: shown as its text";
    EXPECT_EQ(0, formulaCalls) << "a held formula never reaches the host";

    // Once confirmed, the formula goes to the host as tokens; one it refuses shows a space.
    doc.formulasHeld = 0;
    // Clearing the hold does not change what is shown; the objects have to be refreshed for the
    // formula to be tried.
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
    // The object gets a binding but no picture of its own, so the one found after the refresh must
    // come from the field.
    ChartSetPictureBinding(object, 1, 3);
    ASSERT_EQ(0, ChartAddObject(doc, object));
    ChartRefreshObjectValues(doc, ChartHandleOf(doc.objects));
    Handle picture = ChartHandleOf(ChartObjectAs<ChartPictureObject>(object)->picture);
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(20, TbHandleGetSize(picture)) << "without the value's trailing bytes";

    ChartFreezeReferences(doc, ChartHandleOf(doc.objects));
    // Starting at -1 makes the zeros below prove that the call wrote both numbers.
    int16_t table = -1, field = -1;
    ChartPictureBinding(object, &table, &field);
    EXPECT_EQ(0, table);
    EXPECT_EQ(0, field);
    EXPECT_EQ(picture, ChartHandleOf(ChartObjectAs<ChartPictureObject>(object)->picture)) << "the picture stays";
}

// A method edits a text object's characters: a range selected (the object edited from
// then on), a field's or an expression's reference put in its place; a field a text
// cannot show and a formula the host refuses change nothing.
class ChartTextRangeCommandsTest : public ChartReferencesTest {
protected:
    // Describes a single table T with the fields Name, Note and Photo, which is why table 2 and
    // field 4 are refused below. Photo has the picture type, which a text cannot show. The names
    // are Pascal strings with the length as a hex escape; such an escape takes in all hex digits
    // that follow, so a name starting with A to F would need its literal split.
    void Answer(int16_t selector, ChartParamBlock& b) override
    {
        ChartReferencesTest::Answer(selector, b);
        const int16_t field = b.Get16(kCbField);
        if (selector == -9)
            b.Set16(kCbValue1, 1);
        if (selector == -10)
            b.Set16(kCbValue1, 3);
        if (selector == -11)
            b.SetPString(kCbText, reinterpret_cast<const uint8_t*>("\x01T"), 255);
        if (selector == -12) {
            b.Set16(kCbValue1, field == 3 ? int16_t(kChartValuePicture) : int16_t(field == 2 ? 2 : 0));
            b.SetPString(kCbText, reinterpret_cast<const uint8_t*>(field == 1 ? "\x04Name" : field == 2 ? "\x04Note" : "\x05Photo"), 255);
        }
    }
    // Makes a text object without runs and returns its handle for reading; the id passed back is
    // what the commands take.
    Handle PlainText(const std::string& text, int32_t* id)
    {
        Handle h = TbHandleNew(int32_t(text.size()));
        std::memcpy(*h, text.data(), text.size());
        Run(58, { I32(document), Real(10), Real(10), Real(200), Real(40), I32(ChartHandleValue(h)) });
        TbHandleDispose(h);
        *id = Result32();
        Handle list = ChartHandleOf(Doc(document).objects);
        return ChartHandleListEntry(list, ChartHandleListCount(list));
    }
    // Runs the command that puts an expression in place of a range and returns its error code. An
    // empty text is passed as a handle of size 0, and the copy is skipped for it.
    int32_t Expression(int32_t object, int16_t start, int16_t end, const std::string& text)
    {
        Handle h = TbHandleNew(int32_t(text.size()));
        if (!text.empty())
            std::memcpy(*h, text.data(), text.size());
        Run(103, { I32(document), I32(object), I16(start), I16(end), I32(ChartHandleValue(h)), Str("") });
        TbHandleDispose(h);
        return LastError();
    }
};

TEST_F(ChartTextRangeCommandsTest, ARangeIsSelectedAndReplacedByAReference)
{
    // With values off, the text shows the references themselves, so each replacement can be read
    // directly from it.
    ChartSetShowValues(Doc(document), false);
    int32_t id = 0;
    Handle text = PlainText("Hello world", &id);
    ASSERT_GT(id, 0);
    // The arguments are kept in a variable because the command writes the range back into them.
    std::vector<Arg> range { I32(document), I16(0), I16(0) };
    Run(100, range);
    EXPECT_EQ(46, LastError()) << "nothing edited yet";
    EXPECT_EQ(-32000, Out16(range[1]));

    // Range offsets count from 0 and the end is not included: 6 to 11 is the word world in Hello
    // world.
    Run(101, { I32(document), I32(id), I16(6), I16(11) });
    ASSERT_EQ(0, LastError());
    EXPECT_EQ(ChartHandleValue(text), Doc(document).editedText);
    Run(100, range);
    EXPECT_EQ(0, LastError());
    EXPECT_EQ(6, Out16(range[1]));
    EXPECT_EQ(11, Out16(range[2]));

    struct Case {
        const char* what;
        int16_t start, end, table, field;
        int32_t code;
    } refused[] = {
        { "start after end", 5, 3, 1, 1, 58 },
        { "no such table", 6, 11, 2, 1, 6 },
        { "no such field", 6, 11, 1, 4, 7 },
        { "a picture field", 6, 11, 1, 3, 54 },
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        // The object id -3 stands for the text being edited, which the selection above has set.
        // Every refused case must leave its characters alone.
        Run(102, { I32(document), I32(-3), I16(c.start), I16(c.end), I16(c.table), I16(c.field), Str("") });
        EXPECT_EQ(c.code, LastError());
        EXPECT_EQ("Hello world", Shown(text));
    }
    Run(102, { I32(document), I32(-3), I16(6), I16(11), I16(1), I16(1), Str("###") });
    ASSERT_EQ(0, LastError());
    EXPECT_EQ("Hello [T]Name", Shown(text));
    std::vector<ChartTextRun> runs = ChartTextRuns(text);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ("[T]Name", runs[0].reference);
    EXPECT_EQ("###", runs[0].format);
    // The range started at offset 6 counted from 0, and runs count from 1, so the new run begins
    // at 7.
    EXPECT_EQ(7, runs[0].first);

    // A formula the host does not take is not put in; a field's name is.
    EXPECT_EQ(-1, Expression(-3, 0, 5, "Sum([T]Total)"));
    EXPECT_EQ("Hello [T]Name", Shown(text));
    EXPECT_EQ(38, Expression(-3, 0, 5, ""));
    // Names the object by its own id instead of -3. The text is a known field, so it is taken as a
    // field reference and does not meet the refusal of formulas.
    EXPECT_EQ(0, Expression(id, 0, 5, "[T]Note"));
    EXPECT_EQ("[T]Note [T]Name", Shown(text));
    runs = ChartTextRuns(text);
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ("[T]Note", runs[0].reference);
    // Replacing Hello by [T]Note makes the text two characters longer, so the run behind it has to
    // move from 7 to 9. The shown values test that: one space for the empty note, the space
    // between the runs, then Nadia.
    ChartSetShowValues(Doc(document), true);
    EXPECT_EQ("  Nadia", Shown(text)) << "the note is empty: a space";
}

} // namespace
