// The report document: a new document, columns made from field texts through the
// gateway, deleting a sorted column, the cross-table switch, fonts, formats, the sort
// list keeping its tagged break lines, and what every change tells the owner.
#include "data/report/QRDataRef.h"
#include "data/report/QROutput.h"
#include "data/report/QRResources.h"
#include "framework/core/VString.h"
#include "tests/data/report/ReportFixture.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "host/DialogProvider.h"

#include <gtest/gtest.h>

namespace {

using reporttest::RecordingOwner;
using reporttest::ReportFixture;

class ReportDocument : public ReportFixture {
protected:
    // A list report over Customers with the columns given as field texts.
    std::unique_ptr<CQR_Document> Make(const std::vector<std::string>& fields)
    {
        // Each field is added after the last column, so the columns keep the order of the list.
        // The check is an EXPECT because an ASSERT cannot be used in a function that returns a
        // value; a test that needs the columns checks their number itself.
        auto d = std::make_unique<CQR_Document>(&owner, 1);
        for (const std::string& f : fields)
            EXPECT_EQ(d->AddFieldColumn(d->ColumnCount(), f), 1) << f;
        return d;
    }
    // Tags break line k (0-based) of every column "c<column>l<k>".
    static void Tag(CQR_Document& d)
    {
        // SetLineText counts lines from 1 while the tags count from 0, hence the l + 1. The tags
        // let a test see which line moved where.
        for (int32_t c = 0; c < d.ColumnCount(); ++c)
            for (int32_t l = 0; l < d.Column(c)->LineCount(); ++l)
                d.SetLineText(c, l + 1, "c" + std::to_string(c) + "l" + std::to_string(l));
    }
    // The documents hold a pointer to this owner. As a member of the fixture it outlives the
    // documents, which are local to the tests.
    RecordingOwner owner;
};

TEST_F(ReportDocument, ANewDocumentIsAnEmptyListReportWithAPrinterOutput)
{
    CQR_Document d(&owner, 1);
    EXPECT_EQ(d.Kind(), CQR_Document::kListReport);
    EXPECT_EQ(d.ColumnCount(), 0);
    EXPECT_EQ(d.LineCount(), 1);
    // The margins joined by OR are zero only if each of them is zero.
    EXPECT_EQ(d.leftMargin | d.rightMargin | d.topMargin | d.bottomMargin, 0);
    EXPECT_EQ(d.HeaderHeight(false), 25);
    EXPECT_EQ(d.HeaderHeight(true), 25);
    EXPECT_EQ(d.askPrintSettings, 1);
    // Telling the owner and being dirty are separate: the reset reports its changes, yet the new
    // document counts as unchanged.
    EXPECT_FALSE(d.IsDirty());
    ASSERT_NE(d.Output(), nullptr);
    EXPECT_EQ(d.Output()->Kind(), kQROutputPrinter);
    EXPECT_FALSE(static_cast<CQR_Printer_Output*>(d.Output())->IsPreview());
    EXPECT_EQ(owner.changed, 2) << "the reset tells the owner twice";
}

TEST_F(ReportDocument, ColumnsTakeTheirReferenceAndShortNameFromTheFieldText)
{
    auto d = Make({"[Customers]Name", "[Invoices]Total", "[Customers]Orders'Item"});
    ASSERT_EQ(d->ColumnCount(), 3);
    EXPECT_EQ(d->Column(0)->title, "Name");
    EXPECT_EQ(d->Column(1)->title, "Total");
    EXPECT_EQ(d->Column(2)->title, "Item");
    std::string name;
    // The name is built back from the reference, which shows that the short title "Item" did not
    // replace the full path to the subfield.
    d->Column(2)->Reference()->GetName(name, 1, false);
    EXPECT_EQ(name, "[Customers]Orders'Item");
    EXPECT_EQ(d->Column(0)->ValueType(), kQRTypeAlpha);
    EXPECT_EQ(d->Column(1)->ValueType(), kQRTypeReal);
    EXPECT_EQ(d->Column(2)->ValueType(), kQRTypeAlpha) << "the subfield's own type";
    EXPECT_EQ(d->Column(0)->LineCount(), 1);
    // Alignment: automatic resolves by the value type.
    EXPECT_EQ(d->CellAlignment(0, 1), kQRAlignLeft);
    EXPECT_EQ(d->CellAlignment(1, 1), kQRAlignRight);
}

TEST_F(ReportDocument, DeletingASortedColumnTakesItsEntryAndItsLevelsLine)
{
    auto d = Make({"[Customers]Name", "[Customers]Age", "[Invoices]Total"});
    // An entry is a column number counted from 1, with a sign. Three entries give four break
    // lines: one for each entry, the last entry's first, and the grand total at the end.
    d->SetSortList({2, -3, 1});
    ASSERT_EQ(d->LineCount(), 4);
    Tag(*d);
    // Entry 0 (column 2) is the outermost level: line index 2 of 0..3.
    EXPECT_EQ(d->DeleteColumn(1), 1);
    // Column index 1 is number 2 in the sort list. Its entry goes, -3 becomes -2 with its sign
    // kept, and 1 stays because it lies before the deleted column.
    EXPECT_EQ(d->SortList(), (std::vector<int16_t>{-2, 1}));
    EXPECT_EQ(d->LineCount(), 3);
    ASSERT_EQ(d->ColumnCount(), 2);
    EXPECT_EQ(LineTexts(*d->Column(0)), (std::vector<std::string>{"c0l0", "c0l1", "c0l3"}));
    // The old third column is now at index 1 and brings its own texts along. In every column the
    // same line, index 2, is gone, so the columns still have equal line counts.
    EXPECT_EQ(LineTexts(*d->Column(1)), (std::vector<std::string>{"c2l0", "c2l1", "c2l3"}));
    EXPECT_EQ(d->DeleteColumn(5), 0) << "out of range does nothing";
}

TEST_F(ReportDocument, AddingAColumnRenumbersTheSortEntriesAfterIt)
{
    auto d = Make({"[Customers]Name", "[Customers]Age"});
    d->SetSortList({-2, 1});
    EXPECT_EQ(d->AddFieldColumn(1, "[Invoices]Total"), 1);
    // The new column at index 1 pushes Age from number 2 to 3. Without the new number the entry
    // would sort by Invoices' Total.
    EXPECT_EQ(d->SortList(), (std::vector<int16_t>{-3, 1}));
    // A column added after sorting gets as many break lines as the others already have, here
    // three.
    EXPECT_EQ(d->Column(1)->LineCount(), d->LineCount());
    EXPECT_EQ(d->AddFieldColumn(0, "[Nowhere]Field + 1"), 0) << "a text that makes no reference adds nothing";
    EXPECT_EQ(d->ColumnCount(), 3);
}

TEST_F(ReportDocument, TheSortListMovesTaggedLinesWithTheirEntriesAndKeepsTheGrandTotalLast)
{
    auto d = Make({"[Customers]Name", "[Customers]Age"});
    d->SetSortList({1, 2});
    Tag(*d);
    // Line 0 belongs to entry 2 (innermost), line 1 to entry 1, line 2 the grand total.
    d->SetSortList({2, 1});
    EXPECT_EQ(LineTexts(*d->Column(0)), (std::vector<std::string>{"c0l1", "c0l0", "c0l2"}));
    // A new entry gets a blank line; a dropped one loses its line.
    d->SetSortList({-2});
    // Entries are matched by column number without the sign: -2 still owns the line that 2 had.
    // The line of entry 1 is dropped for good.
    EXPECT_EQ(LineTexts(*d->Column(0)), (std::vector<std::string>{"c0l0", "c0l2"}));
    EXPECT_EQ(d->LineCount(), 2);
    d->SetSortList({1, -2});
    EXPECT_EQ(LineTexts(*d->Column(1)), (std::vector<std::string>{"c1l0", "", "c1l2"}));
}

TEST_F(ReportDocument, SwitchingToACrossTableAndBack)
{
    auto d = Make({"[Customers]Name"});
    d->SetKind(CQR_Document::kCrossTable);
    // A cross table has three columns of three lines each, whatever the list report had before.
    ASSERT_EQ(d->ColumnCount(), 3);
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(d->Column(c)->LineCount(), 3);
        EXPECT_EQ(d->Column(c)->automaticWidth, 1);
    }
    EXPECT_EQ(d->LineCount(), 3);
    d->SetSortList({1, -3, -2});
    // Entry -3 names the third column and is dropped, while the others keep their order and signs.
    EXPECT_EQ(d->SortList(), (std::vector<int16_t>{1, -2})) << "a cross table keeps entries of columns 1 and 2";
    d->SetKind(CQR_Document::kListReport);
    // Switching back does not restore the old list report: the columns are gone and one line, the
    // grand total, is left.
    EXPECT_EQ(d->ColumnCount(), 0);
    EXPECT_EQ(d->LineCount(), 1);
    EXPECT_EQ(owner.kinds.back(), CQR_Document::kListReport);
}

TEST_F(ReportDocument, FontInfoDefaultsSentinelsAndIntersection)
{
    const CQR_FontInfo def;
    EXPECT_EQ(def.font, 1);
    EXPECT_EQ(def.size, 12);
    EXPECT_EQ(def.backColor, 0xFFFFFF);
    EXPECT_EQ(def.thirdColor, -1);
    EXPECT_FALSE(def.name.empty()) << "named from the font table";
    struct Case {
        int32_t third, stored;
    } cases[] = {{-5, -1}, {-1, -1}, {0, 0}, {0x00FF00, 0x00FF00}};
    // Every negative third colour is stored as -1, while 0 is a real colour and must stay apart
    // from it.
    for (const Case& c : cases)
        EXPECT_EQ(CQR_FontInfo(1, 10, 0, 0, 0, 0xFFFFFF, c.third).thirdColor, c.stored) << c.third;
    CQR_FontInfo a(1, 10, 0, 3, 0, 0xFFFFFF, -1), b(2, 12, 0, 1, 0xFF, 0xFFFFFF, 5);
    // What both fonts share stays and what differs gets a mark of its own: the styles 3 and 1
    // leave their common bit 1, the sizes 10 and 12 become -1, and the fonts 1 and 2 become -1000.
    // The third colour needs another mark, because -1 is already a value it can hold.
    a.Intersect(b);
    EXPECT_EQ(a.style, 1);
    EXPECT_EQ(a.size, -1);
    EXPECT_EQ(a.font, -1000);
    EXPECT_TRUE(a.name.empty());
    EXPECT_EQ(a.textColor, -1);
    EXPECT_EQ(a.backColor, 0xFFFFFF);
    EXPECT_EQ(a.thirdColor, int32_t(0x8FFFFFFF));
    // Fonts by the output numbering, header and footer included.
    auto d = Make({"[Customers]Name"});
    EXPECT_EQ(d->SetFont(0, 1001, b), 1);
    EXPECT_EQ(*d->GetFont(0, 1001), b);
    EXPECT_EQ(d->SetFont(0, 2, b), 1) << "output line 2 is break line 1";
    EXPECT_EQ(d->Column(0)->breakLines[0]->font, b);
    EXPECT_EQ(d->SetFont(0, 9, b), 0);
}

TEST_F(ReportDocument, PredefinedFormatsOfDateTimeAndTextColumns)
{
    CQR_Document d(&owner, 3);
    ASSERT_EQ(d.AddFieldColumn(0, "[Events]When"), 1);
    ASSERT_EQ(d.AddFieldColumn(1, "[Events]At"), 1);
    ASSERT_EQ(d.AddFieldColumn(2, "[Events]Note"), 1);
    ASSERT_EQ(d.Column(0)->ValueType(), kQRTypeDate);
    ASSERT_EQ(d.Column(1)->ValueType(), kQRTypeTime);
    // In a date or time column a format of one byte is a number into the list of predefined
    // formats, not a text to show. In a text column the format is taken as written.
    struct Case {
        int32_t column;
        std::string format;
        bool taken;
        std::string resolved;
    } cases[] = {
        {0, std::string(1, '\x03'), true, "Long"},
        {0, "\x03\x01", false, "Long"},         // longer: ignored, the old one stays
        {0, std::string(1, '\x7F'), false, "Long"}, // beyond the list
        {1, std::string(1, '\x02'), true, "HH:MM"},
        {2, "###,##0.00", true, "###,##0.00"},
    };
    // The cases share one document and depend on their order: the second and third expect the
    // "Long" that the first one set.
    for (const Case& c : cases) {
        EXPECT_EQ(d.SetColumnFormat(c.column, c.format) == 1, c.taken) << c.column << " " << c.format;
        EXPECT_EQ(d.Column(c.column)->FormatValue(true), c.resolved);
    }
    EXPECT_EQ(d.Column(0)->FormatValue(false), "3") << "an unresolved reference is its code";
}

TEST_F(ReportDocument, EveryChangeCountsSetsDirtyAndTellsTheOwner)
{
    auto d = Make({"[Customers]Name", "[Customers]Age"});
    // Adding the columns has already made the document dirty and raised the counts, so the flag is
    // cleared and the counts are noted before the changes under test.
    d->ClearDirty();
    const int before = owner.changed, count = d->ChangeCount(), structure = d->StructureChangeCount();
    EXPECT_EQ(d->SetColumnTitle(0, "Who"), 1);
    EXPECT_TRUE(d->IsDirty());
    EXPECT_EQ(d->ChangeCount(), count + 1);
    // A title changes what is shown but not the structure; only the move below raises this second
    // count.
    EXPECT_EQ(d->StructureChangeCount(), structure);
    EXPECT_EQ(d->MoveColumn(0, true), 1);
    EXPECT_EQ(d->StructureChangeCount(), structure + 1);
    EXPECT_EQ(d->Column(1)->title, "Who");
    EXPECT_EQ(d->MoveColumn(1, true), 0) << "nothing at the end";
    EXPECT_EQ(d->SetColumnTitle(7, "x"), 0);
    // Two changes were made and two were refused; the refused ones tell the owner nothing.
    EXPECT_EQ(owner.changed, before + 2);
    // A width below 1 turns automatic width on; a width is stored as both widths.
    EXPECT_EQ(d->SetColumnWidth(0, 80), 1);
    EXPECT_EQ(d->Column(0)->automaticWidth, 0);
    EXPECT_EQ(d->Column(0)->effectiveWidth, 80);
    EXPECT_EQ(d->SetColumnWidth(0, 0), 1);
    EXPECT_EQ(d->Column(0)->automaticWidth, 1);
    EXPECT_GT(d->Column(0)->effectiveWidth, 0) << "measured with the printer output's measuring painter";
    // An output that measures nothing leaves an automatic width unknown; a fixed one stays.
    d->SetOutput(std::make_unique<CQR_FileOutput>(d.get(), std::string()));
    // The output was replaced by one for a text file, so the same call that measured a width above
    // now finds no painter to measure with.
    EXPECT_EQ(d->SetColumnWidth(0, 0), 1);
    EXPECT_EQ(d->Column(0)->effectiveWidth, -1) << "no measuring painter in a text file";
    EXPECT_EQ(d->SetColumnWidth(1, 50), 1);
    EXPECT_EQ(d->Column(1)->effectiveWidth, 50);
    // A document without an owner tells nobody.
    CQR_Document alone(nullptr, 1);
    // With a null owner the change is still made and still sets the dirty flag; only the report to
    // the owner is left out.
    EXPECT_EQ(alone.AddFieldColumn(0, "[Customers]Name"), 1);
    EXPECT_TRUE(alone.IsDirty());
}

TEST_F(ReportDocument, ARunMeasuresTheBreakTextsWhereTheBuilderMeasuresTheLabels)
{
    auto d = Make({"[Customers]Age"});
    VPainter* measurer = d->Output()->GetMeasuringPainter();
    ASSERT_NE(measurer, nullptr);
    CQR_Column& c = *d->Column(0);
    c.title = "N";
    const std::string wide = "Every customer of the region together: ##S";
    ASSERT_EQ(d->SetLineText(0, 1, wide), 1);
    // The width is set to unknown, so that what is read after ResetValues was computed by it and
    // is not left over.
    c.effectiveWidth = -1;
    // ComputeWidth returns the width it measures from the labels; ResetValues measures the texts
    // and stores its result in effectiveWidth.
    const int16_t labels = c.ComputeWidth(measurer);
    c.ResetValues(measurer);
    const int16_t texts = c.effectiveWidth;
    EXPECT_GT(texts, labels) << "the run measures the line's text, longer than every label";
    // With a short text the labels no longer count.
    ASSERT_EQ(d->SetLineText(0, 1, ""), 1);
    c.ResetValues(measurer);
    // The empty text no longer widens the column, and the labels are not used in its place, so the
    // result falls below the width measured for them.
    EXPECT_LT(c.effectiveWidth, labels);
    EXPECT_GT(c.effectiveWidth, 0);
    // The held values go; a fixed width is kept; no painter leaves an automatic width unknown.
    c.currentValue.reset(new VStr<255>("x"));
    c.ResetValues(nullptr);
    EXPECT_EQ(c.effectiveWidth, -1);
    EXPECT_EQ(c.currentValue, nullptr);
    // The fields are written directly, past SetColumnWidth, so the fixed 33 reaches effectiveWidth
    // only through ResetValues.
    c.automaticWidth = 0;
    c.width = 33;
    c.ResetValues(measurer);
    EXPECT_EQ(c.effectiveWidth, 33);
}

TEST_F(ReportDocument, BreakLineHeights)
{
    CQR_BreakLine l;
    // The height is one line of 10 and 3 pixels added once for the whole break line, not for each
    // text line.
    EXPECT_EQ(l.Height(10), 13);
    l.subtotals = kQRSum | kQRCount;
    EXPECT_EQ(l.Height(10), 2 * kQRSubtotalIconHeight + 3);
    // Each subtotal takes the larger of its icon and the line height: at 20 the text decides, and
    // 2 * 20 + 3 = 43.
    EXPECT_EQ(l.Height(20), 43);
    l.text = "a\rb\rc";
    // Three text lines need 3 * 10 + 3 = 33. The two subtotals stand beside the text, so their
    // height is not added to it.
    EXPECT_EQ(l.Height(10), 33);
}

// A fixed width wraps the title at its word breaks; an automatic width breaks it at
// its returns only.
TEST_F(ReportDocument, AFixedWidthWrapsTheTitle)
{
    auto d = Make({"[Customers]Name"});
    CQR_Column* c = d->Column(0);
    c->title = "Name of the customer";
    // The line height is read from the font instead of being written as a number, as it depends on
    // the fonts present where the test runs.
    const int32_t line = ReportFontLineHeight(c->titleFont);
    ASSERT_GT(line, 0);
    EXPECT_EQ(c->TitleHeight(), line + 3) << "automatic width";
    c->title = "Name\rof";
    EXPECT_EQ(c->TitleHeight(), 2 * line + 3);
    c->title = "Name of the customer";
    // Setting a width also turns the automatic width off, and only then is the title wrapped at
    // its words.
    d->SetColumnWidth(0, 1000);
    EXPECT_EQ(c->TitleHeight(), line + 3) << "wide enough for one line";
    d->SetColumnWidth(0, 30);
    // How many words fit into 30 pixels depends on the font, so only a lower limit is checked.
    EXPECT_GE(c->TitleHeight(), 3 * line + 3) << "a word or two a line";
}

} // namespace

namespace {

// Field f of table t relates to field g of table u; `automatic` sets both automatic
// flags on the relation field.
void RelateFields(int16_t t, int16_t f, int16_t u, int16_t g, bool automatic)
{
    // The relation is written straight into the field's descriptor in memory. The values are
    // copied as bytes, which needs no alignment at their offsets.
    uint8_t* d = FieldDescriptorAt(TableEntryOf(t)->fieldArray, f);
    std::memcpy(d + kFdRelatedTable, &u, 2);
    std::memcpy(d + kFdRelatedField, &g, 2);
    uint16_t flags;
    std::memcpy(&flags, d + kFdFlags, 2);
    // Only the two automatic flags are set or cleared; the field's other flags must come through
    // unchanged.
    flags = automatic ? uint16_t(flags | kFieldFlagAutoOne | kFieldFlagAutoMany)
                      : uint16_t(flags & ~(kFieldFlagAutoOne | kFieldFlagAutoMany));
    std::memcpy(d + kFdFlags, &flags, 2);
}

void Unrelate(int16_t t, int16_t f)
{
    // Zero as table and field means no relation. The automatic flags are left alone, since
    // RelateFields sets or clears both each time it is called.
    uint8_t* d = FieldDescriptorAt(TableEntryOf(t)->fieldArray, f);
    std::memset(d + kFdRelatedTable, 0, 2);
    std::memset(d + kFdRelatedField, 0, 2);
}

} // namespace

TEST_F(ReportDocument, TheRunWalksTheReportTableUnlessAUsableRelationPathLeadsToAnother)
{
    // Invoices' Total and Events' When both relate to the report table's fields, by
    // different paths.
    struct Case {
        const char* what;
        std::vector<std::string> columns;
        bool invoicesAutomatic, eventsRelated;
        int16_t expected;
        bool alert;
    };
    const Case cases[] = {
        {"the report table's fields only", {"[Customers]Name", "[Customers]Age"}, true, true, 1, false},
        {"a relation that is not automatic gives no usable path", {"[Customers]Name", "[Invoices]Total"}, false,
            false, 1, false},
        {"two tables whose paths disagree", {"[Invoices]Total", "[Events]When"}, true, true, -1, true},
        {"a path that is not usable is not compared", {"[Invoices]Total", "[Customers]Name"}, false, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both relations lead to the report table 1 but to different fields: Invoices to field 2,
        // Events to field 1. That is why the paths of the third case disagree although each is
        // usable.
        RelateFields(2, 1, 1, 2, c.invoicesAutomatic);
        if (c.eventsRelated)
            RelateFields(3, 1, 1, 1, true);
        // The last form's name would otherwise stay from the case before and look like an alert of
        // this one.
        DialogScript().Reset();
        auto d = Make(c.columns);
        // With paths that disagree no table can be chosen, so the result is -1 and the user is
        // told; a path that is not usable falls back to the report table without a word.
        EXPECT_EQ(d->ChooseRunTable(), c.expected);
        EXPECT_EQ(DialogScript().LastFormName() == "attention", c.alert) << DialogScript().LastFormName();
        if (c.alert) {
            const auto& v = DialogScript().LastFormVariables();
            ASSERT_EQ(v.count("mess0"), 1u);
            EXPECT_NE(v.at("mess0").find("not related to the report table along one path"), std::string::npos)
                << v.at("mess0");
        }
        // The descriptors belong to the tables, not to the document, so a relation left in place
        // would reach into the next case. Clearing one that was never made does no harm.
        Unrelate(2, 1);
        Unrelate(3, 1);
    }
}
