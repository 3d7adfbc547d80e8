/*
 * Tests the column side of a list box: what a column or header derives from the variable it is
 * bound to, and how its fonts, formats, choice lists and stored chunks behave. A typical test
 * declares a process variable, binds a column or header to it by name, changes settings and then
 * checks both the object and the variable. The name is the link between the two, so the variable
 * is normally declared before the column is asked about it. Default fonts and language variables
 * are shared state, which the fixture restores or releases after each test. A second fixture adds
 * a resource file on disk for the tests that need choice lists or stored columns.
 */
#include "forms/listbox/VGridColumn.h"
#include "forms/listbox/VGridControls.h"

#include "forms/lists/ChoiceLists.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/files/VIFFFile.h"
#include "framework/files/VRecordStream.h"
#include "framework/core/VText.h"
#include "framework/text/TextCompare.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "storage/PseudoResources.h"
#include "tests/forms/lists/ChoiceListTemplates.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Fonts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The length is passed in UTF-16 units from the string itself, so no terminating zero is needed
// and an empty string gives length 0.
VText Text(const std::u16string& s)
{
    VText t;
    t.FromUniChars(s.data(), 0, int32_t(s.size()));
    return t;
}

// The variable calls take names with a length byte in front: "vSort" becomes 5 followed by its
// five characters. The length is cut to one byte, so a name must stay within 255 bytes. Callers
// pass data() of the temporary, which lives until the end of the full call expression and must not
// be kept longer.
std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> p(1, uint8_t(s.size()));
    p.insert(p.end(), s.begin(), s.end());
    return p;
}

// Tests that override SetUp or TearDown have to call these versions too, or the shared defaults
// and variables leak into the next test.
class GridColumnModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildDefaultCompareTables();
        // Both functions return references to the shared defaults, so copies are taken here.
        // ReplaceGridDefaultFonts changes the originals, and TearDown assigns the copies back.
        fColumnFont = GridDefaultColumnFont();
        fHeaderFont = GridDefaultHeaderFont();
    }
    void TearDown() override
    {
        GridDefaultColumnFont() = fColumnFont;
        GridDefaultHeaderFont() = fHeaderFont;
        // The variables the tests declare have process scope and reuse names such as "col" and
        // "vSort". They are released and the process state is reset, so that no test finds the
        // variables of an earlier one.
        ReleaseLanguageGlobals();
        CurrentLanguageProcess() = LanguageProcessState {};
    }
    // A failed ASSERT in this helper leaves the helper and not the calling test, which then goes
    // on without the variable. Declaring a name again puts a new array in place of the old one,
    // which several tests use to change type or length.
    static void Declare(const std::string& name, uint8_t elementType, int32_t count)
    {
        LanguageValueRecord v;
        ASSERT_TRUE(DeclareArray(v, elementType, count, true, 0, false));
        ASSERT_TRUE(SetVariableByName(nullptr, kScopeProcess, Pascal(name).data(), v));
    }
    static void SetScalar(const std::string& name, LanguageValueRecord v)
    {
        SetVariableByName(nullptr, kScopeProcess, Pascal(name).data(), v);
    }
    // The lookup's result is not passed on. A test that has to know whether the variable exists
    // checks the type of the returned record.
    static LanguageValueRecord Get(const std::string& name)
    {
        LanguageValueRecord v;
        GetVariableByName(nullptr, kScopeProcess, Pascal(name).data(), v);
        return v;
    }
    // The scope is left open, so the name's own prefix decides it: "<>shared" ends up with scope
    // 2. The data type defaults to string even when the array holds something else.
    static void Bind(VGridColumn& c, const std::u16string& name, uint8_t dataType = kGridDataString)
    {
        // The object is handed over to the column here; the tests keep no pointer to it and never
        // delete it.
        auto* d = new VGridVarData(Text(name), kGridScopeNotGiven);
        d->SetDataType(dataType);
        c.SetData(d, true);
    }

    VGridFont fColumnFont, fHeaderFont;
};

// The mask selects what is copied, and a style bit is merged into the target's style instead of
// replacing it. The source has style 7 and each target starts with 2, so copying bold gives 1 | 2
// = 3, and copying underline gives 2 | 4 = 6.
TEST_F(GridColumnModel, FontPartsAreCopiedOneByOneAndAStyleBitAlone)
{
    VGridFont source;
    source.styleSheet = 4, source.fontNumber = 22, source.size = 18, source.style = 1 | 2 | 4;
    source.alignment = 3, source.textColor = 0xABCDEF;
    struct Case {
        int32_t mask;
        std::function<void(const VGridFont&)> check;
    } cases[] = {
        { kGridFontBold, [](const VGridFont& f) { EXPECT_EQ(f.style, 1 | 2); } },
        { kGridFontItalic, [](const VGridFont& f) { EXPECT_EQ(f.style, 2); } },
        { kGridFontUnderline | kGridFontSize,
          [](const VGridFont& f) {
              EXPECT_EQ(f.style, 2 | 4);
              EXPECT_EQ(f.size, 18);
              // The font number was not in the mask, so it keeps the default 1 although the source
              // has 22.
              EXPECT_EQ(f.fontNumber, 1);
          } },
        { kGridFontColor | kGridFontAlignment | kGridFontStyleSheet,
          [](const VGridFont& f) {
              EXPECT_EQ(f.textColor, 0xABCDEF);
              EXPECT_EQ(f.alignment, 3);
              EXPECT_EQ(f.styleSheet, 4);
              EXPECT_EQ(f.style, 2);
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // Each case needs a fresh font, as parts copied by an earlier mask would otherwise still
        // be there. The trace names the mask when a check fails.
        VGridFont f;
        f.style = 2;
        f.CopyParts(source, c.mask);
        c.check(f);
    }
    VGridFont all;
    all.CopyParts(source, kGridAllParts);
    EXPECT_TRUE(all == source);
    // One differing field must be enough for inequality; the colour is changed because no style or
    // size check would notice it.
    all.textColor = 0;
    EXPECT_TRUE(all != source);
}

TEST_F(GridColumnModel, AFontIsNamedThroughTheFontTable)
{
    VGridFont f;
    f.fontNumber = kTbFontTimes;
    VText name;
    f.GetFontName(name);
    // An empty name would make the way back to a number prove nothing, so the test stops here in
    // that case.
    ASSERT_GT(name.GetLength(), 0);
    VGridFont g;
    g.SetFontName(name);
    EXPECT_EQ(g.fontNumber, kTbFontTimes);
}

// Each case sets up a column and states which control it should get. Bind leaves the data type at
// string throughout, so the check boxes for boolean arrays show that the array's element type
// decides and not the binding's data type.
TEST_F(GridColumnModel, TheControlFollowsTheValueKindAndTheDisplayChoices)
{
    enum { kBooleanBox = 1, kThreeStateBox, kDropDown };
    struct Case {
        const char* what;
        uint8_t elementType;
        std::function<void(VGridColumn&)> setUp;
        int kind;  // 0 none
        std::vector<std::u16string> items;
    } cases[] = {
        { "boolean shown as a check box", kLvBoolean,
          [](VGridColumn& c) {
              VGridFormat f;
              f.booleanDisplay = 2;
              f.checkBoxTitle = u"Done";
              c.SetFormat(f, kGridFormatBoolean | kGridFormatCheckTitle);
          },
          kBooleanBox, {} },
        { "boolean shown as text", kLvBoolean,
          [](VGridColumn& c) {
              VGridFormat f;
              f.trueText = u"Yes";
              f.falseText = u"No";
              c.SetFormat(f, kGridFormatTrue | kGridFormatFalse);
          },
          kDropDown, { u"Yes", u"No" } },
        { "a number with numeric display 2", kLvLong, [](VGridColumn& c) { c.SetNumericDisplay(2); },
          kThreeStateBox, {} },
        { "text without a list", kLvText, [](VGridColumn&) { }, 0, {} },
        { "text with a choice array", kLvText,
          [](VGridColumn& c) {
              // This vector is gone when the lambda returns, yet its texts are expected in the
              // control that is made afterwards. The column therefore cannot work with the pointer
              // alone.
              std::vector<std::u16string> items { u"a", u"b" };
              c.SetChoiceArray(&items, false);
          },
          kDropDown, { u"a", u"b" } },
        { "a picture without a list", kLvPicture, [](VGridColumn&) { }, 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same name is declared again with the case's element type, before the column is bound
        // and asked for its control.
        Declare("col", c.elementType, 2);
        VGridColumn column;
        Bind(column, u"col");
        c.setUp(column);
        column.SetShowControls(true);
        VGridControlView* control = column.GetControlView();
        if (c.kind == 0) {
            EXPECT_EQ(control, nullptr);
            // There is no control to look at, and the checks below would go through a null
            // pointer.
            continue;
        }
        ASSERT_NE(control, nullptr);
        // The drop-down question has to come first: the cast to the check box class is valid only
        // for a control that is not a drop-down.
        const int kind = control->IsDropDown() ? kDropDown
            : static_cast<VGridCheckBoxView*>(control)->IsThreeState() ? kThreeStateBox : kBooleanBox;
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(control->GetItems(), c.items);
        if (c.kind == kBooleanBox) {
            EXPECT_EQ(control->GetControl()->GetTitle(), u"Done");
        }
        EXPECT_TRUE(control->IsEnabled()) << "an enterable column's control takes clicks";
        column.SetEnterable(false);
        // The control is fetched again instead of using the earlier pointer, so the check does not
        // depend on whether the column keeps or rebuilds it.
        EXPECT_FALSE(column.GetControlView()->IsEnabled());
    }
    // Without a binding no control is made; switching off removes it.
    VGridColumn unbound;
    unbound.SetShowControls(true);
    EXPECT_EQ(unbound.GetControlView(), nullptr);
}

// IsTextEditable looks at the value kind and the lists, while IsEnterableText also needs the
// column to be enterable. Both agree until SetEnterable(false). The required list 3 is never
// loaded, as this fixture opens no resource file; having a list number is enough to rule out
// typing.
TEST_F(GridColumnModel, TextEditingNeedsATextKindAndNoListOfAllowedEntries)
{
    struct Case {
        const char* what;
        uint8_t elementType;
        std::function<void(VGridColumn&)> setUp;
        bool editable;
    } cases[] = {
        { "text", kLvText, [](VGridColumn&) { }, true },
        { "real", kLvReal, [](VGridColumn&) { }, true },
        { "boolean", kLvBoolean, [](VGridColumn&) { }, false },
        { "picture", kLvPicture, [](VGridColumn&) { }, false },
        { "a required list", kLvText, [](VGridColumn& c) { c.SetRequiredList(3); }, false },
        { "numeric display 2", kLvLong, [](VGridColumn& c) { c.SetNumericDisplay(2); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Declare("col", c.elementType, 1);
        VGridColumn column;
        Bind(column, u"col");
        c.setUp(column);
        EXPECT_EQ(column.IsTextEditable(), c.editable);
        EXPECT_EQ(column.IsEnterableText(), c.editable);
        column.SetEnterable(false);
        EXPECT_FALSE(column.IsEnterableText());
    }
    // With no variable bound there is nothing to enter into, so an otherwise default column
    // refuses entry as well.
    VGridColumn unbound;
    EXPECT_FALSE(unbound.IsTextEditable());
    EXPECT_FALSE(unbound.IsEnterableColumn());
}

TEST_F(GridColumnModel, CopyingLeavesTheNameAndTheMethodAndBindsTheSourcesHeaderVariable)
{
    VGridColumn source(150);
    source.SetName(u"Original");
    source.SetMethodNumber(44);
    source.SetEntryFilter(u"&A");
    // The two arguments are the low and the high word of the event set. 0x30 sets bits 4 and 5 of
    // the low word, and 1 sets bit 0 of the high word, which is event 32. The copy is asked about
    // one event from each word.
    source.SetEventSet(0x30, 1);
    Bind(source, u"<>shared", kGridDataBoolean);
    auto* header = new VGridHeader(&source, u"Title");
    header->SetName(u"HeaderName");
    header->SetHeaderVariableName(Text(u"<>vSort"), kGridScopeNotGiven);
    source.SetHeader(header);
    VGridFont font;
    font.size = 17;
    source.SetFont(font, kGridFontSize);

    VGridColumn copy(10);
    copy.SetName(u"Mine");
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetName(), u"Mine");
    // The method number is not taken over: the copy keeps its own 0 and not the source's 44, just
    // as it keeps its own name.
    EXPECT_EQ(copy.GetMethodNumber(), 0);
    EXPECT_EQ(copy.size, 150);
    EXPECT_EQ(copy.GetEntryFilter(), u"&A");
    EXPECT_TRUE(copy.IsEventEnabled(4));
    EXPECT_TRUE(copy.IsEventEnabled(32));
    ASSERT_NE(copy.GetVarData(), nullptr);
    // The copy needs a data object of its own, because both columns are destroyed separately at
    // the end of the test.
    EXPECT_NE(copy.GetVarData(), source.GetVarData());
    EXPECT_EQ(copy.GetVarData()->GetScope(), 2);
    EXPECT_EQ(copy.GetVarData()->GetDataType(), kGridDataBoolean);
    EXPECT_EQ(copy.GetFont()->size, 17);
    // The source was never given a format, yet the copy ends up with a format record.
    ASSERT_NE(copy.GetFormat(), nullptr);
    ASSERT_NE(copy.GetHeader(), nullptr);
    // A header's name stays behind like the column's, but its title and its variable come along,
    // so both headers refer to the same sort variable.
    EXPECT_TRUE(copy.GetHeader()->GetName().empty());
    EXPECT_EQ(copy.GetHeader()->GetTitle(), u"Title");
    VText shown;
    copy.GetHeader()->GetHeaderVariableName(shown);
    VText expected = Text(u"<>vSort");
    // The shown name includes the prefix, so "<>vSort" counts seven characters although the scope
    // is held separately as 2.
    EXPECT_EQ(shown.GetLength(), expected.GetLength());
    EXPECT_EQ(copy.GetHeader()->GetHeaderVariableScope(), 2);

    // The copy constructor follows the same rule as CopyFrom. A new column has no name to keep, so
    // its name is empty.
    VGridColumn made(source);
    EXPECT_EQ(made.GetMethodNumber(), 0);
    EXPECT_TRUE(made.GetName().empty());
}

TEST_F(GridColumnModel, AColumnWithoutItsOwnRecordsFollowsTheApplicationsDefaults)
{
    // The column and the header are made before the defaults are replaced. They must therefore
    // look the defaults up when asked and not copy them on construction.
    VGridColumn column;
    VGridHeader header(&column);
    VGridFont replaced;
    replaced.fontNumber = 22;
    replaced.size = 13;
    ReplaceGridDefaultFonts(replaced);
    VGridFont f;
    column.GetEffectiveFont(f);
    EXPECT_EQ(f.fontNumber, 22);
    header.GetEffectiveFont(f);
    EXPECT_EQ(f.size, 13);
    // Setting one part gives the column a font record of its own. Its other parts come from a
    // fresh VGridFont, so the font number is 1 and no longer the replaced default 22.
    VGridFont own;
    own.size = 30;
    column.SetFont(own, kGridFontSize);
    column.GetEffectiveFont(f);
    EXPECT_EQ(f.size, 30);
    EXPECT_EQ(f.fontNumber, 1) << "an own font starts from the record defaults";
    VGridFormat format;
    column.GetEffectiveFormat(format);
    EXPECT_TRUE(format == GridDefaultColumnFormat());
    EXPECT_FALSE(column.IsDefault());
    EXPECT_EQ(column.RowColors().evenColor, 0xFFFFFF);
    // A bare colour record starts at -2, whereas the column above reports white for its even rows.
    // The two starting values must not be mixed up.
    EXPECT_EQ(VGridColor().evenColor, -2);
}

// The header writes its sort value in whatever numeric type the variable already has, so the type
// is set first and the value is read back through the matching accessor.
TEST_F(GridColumnModel, TheSortValueGoesIntoANumericHeaderVariableOnly)
{
    struct Case {
        const char* what;
        uint8_t type;
        std::function<double(const LanguageValueRecord&)> read;
        double expected;
    } cases[] = {
        { "long", kLvLong, [](const LanguageValueRecord& v) { return double(v.Long()); }, 2 },
        { "integer", kLvInteger, [](const LanguageValueRecord& v) { return double(v.Integer()); }, 2 },
        { "real", kLvReal, [](const LanguageValueRecord& v) { return v.Real(); }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanguageValueRecord v;
        v.type = c.type;
        SetScalar("vSort", v);
        VGridHeader h(nullptr);
        h.SetHeaderVariableName(Text(u"vSort"), kGridScopeNotGiven);
        // After this call the header's own value and the variable agree. RefreshSortValue compares
        // the two and reports true only for a change made from outside.
        h.SetSortValue(2, true);
        EXPECT_EQ(c.read(Get("vSort")), c.expected);
        EXPECT_FALSE(h.RefreshSortValue()) << "its own write is not a change";
    }
    // A text variable is left alone.
    LanguageValueRecord text;
    text.type = kLvText;
    SetScalar("vText", text);
    VGridHeader t(nullptr);
    t.SetHeaderVariableName(Text(u"vText"), kGridScopeNotGiven);
    t.SetSortValue(1, true);
    EXPECT_EQ(Get("vText").type, kLvText);
    // The header still remembers the value even though it could not be written to the variable.
    EXPECT_EQ(t.GetSortValue(), 1);
}

TEST_F(GridColumnModel, RefreshingAMissingHeaderVariableMakesItALongZero)
{
    VGridHeader h(nullptr);
    h.SetHeaderVariableName(Text(u"vNew"), kGridScopeNotGiven);
    // The first refresh creates the variable and reports no change. The zero it holds is taken up
    // by the next refresh, which does report one.
    EXPECT_FALSE(h.RefreshSortValue());
    LanguageValueRecord made = Get("vNew");
    EXPECT_EQ(made.type, kLvLong);
    EXPECT_EQ(made.Long(), 0);
    EXPECT_TRUE(h.RefreshSortValue());
    LanguageValueRecord real;
    real.type = kLvReal;
    // A real is rounded and not cut off: 1.6 gives sort value 2. The refresh after that finds the
    // same 2 and reports nothing.
    real.Set<double>(kLvPayload, 1.6);
    SetScalar("vNew", real);
    EXPECT_TRUE(h.RefreshSortValue());
    EXPECT_EQ(h.GetSortValue(), 2);
    EXPECT_FALSE(h.RefreshSortValue());

    // A header without a variable name has nothing to read and reports no change.
    VGridHeader empty(nullptr);
    EXPECT_FALSE(empty.RefreshSortValue());
}

// EnsureVariables derives each type from its use: the column's real data type gives a real array,
// the header's sort variable becomes a long, and the picture reference becomes a picture.
TEST_F(GridColumnModel, EnsuringVariablesMakesTheHeaderAndColumnVariables)
{
    VGridColumn column;
    Bind(column, u"vMade", kGridDataReal);
    auto* header = new VGridHeader(&column);
    header->SetHeaderVariableName(Text(u"vHead"), kGridScopeNotGiven);
    header->SetPictureReference(Text(u"<>vPicture"));
    column.SetHeader(header);
    column.EnsureVariables();
    EXPECT_EQ(Get("vMade").type, kLvRealArray);
    EXPECT_EQ(Get("vHead").type, kLvLong);
    LanguageValueRecord picture;
    // Get searches the process scope, but "<>" puts this variable in the interprocess scope. The
    // lookup therefore names that scope and leaves the prefix out.
    GetVariableByName(nullptr, kScopeInterprocess, Pascal("vPicture").data(), picture);
    EXPECT_EQ(picture.type, kLvPicture);
}

// With source 1 the reference is split into name and scope, so "<>pic" becomes "pic" with scope 2.
// With source 2 the text is kept whole and the scope is 10. Switching the source converts between
// the two forms.
TEST_F(GridColumnModel, ThePictureReferenceIsAVariableNameOnlyForSourceOne)
{
    VGridHeader h(nullptr);
    h.SetPictureReference(Text(u"<>pic"));
    EXPECT_EQ(h.GetPictureReference(), u"pic");
    EXPECT_EQ(h.GetPictureScope(), 2);
    const int32_t changes = h.GetChangeCount();
    h.SetPictureSource(2);
    EXPECT_EQ(h.GetPictureReference(), u"<>pic") << "the variable's display name comes back";
    EXPECT_EQ(h.GetPictureScope(), 10);
    EXPECT_GT(h.GetChangeCount(), changes);
    h.SetPictureReference(Text(u"<>128"));
    EXPECT_EQ(h.GetPictureReference(), u"<>128");
    // Setting the source it already has must leave the text alone. The switch to 1 after it then
    // splits "<>128" into "128" and scope 2.
    h.SetPictureSource(2);
    h.SetPictureSource(1);
    EXPECT_EQ(h.GetPictureReference(), u"128");
    EXPECT_EQ(h.GetPictureScope(), 2);
}

// The count is the length of the shortest array among the bound columns, and the flag tells
// whether it differs from the count before.
TEST_F(GridColumnModel, AListBoxShowsTheRowsOfItsShortestBoundArray)
{
    Declare("five", kLvLong, 5);
    Declare("eight", kLvText, 8);
    VGridColumn a, b, unbound;
    Bind(a, u"five");
    Bind(b, u"eight");
    bool changed = false;
    // The unbound column comes first on purpose: it must be skipped and not counted as an array of
    // length 0. Of 8 and 5 rows, 5 remain.
    EXPECT_EQ(RefreshGridRowCount({ &unbound, &b, &a }, &changed), 5);
    EXPECT_TRUE(changed);
    EXPECT_EQ(RefreshGridRowCount({ &a, &b }, &changed), 5);
    EXPECT_FALSE(changed);
    // The shorter array grows past the other one, so the limit moves to the second column: the
    // smaller of 12 and 8 is 8.
    Declare("five", kLvLong, 12);
    EXPECT_EQ(RefreshGridRowCount({ &a, &b }, &changed), 8);
    EXPECT_TRUE(changed);
    // The flag may be left out. With no bound column, or no column at all, the count is 0.
    EXPECT_EQ(RefreshGridRowCount({ &unbound }), 0);
    EXPECT_EQ(RefreshGridRowCount({}), 0);
}

// A structure's resource file with a choice list, reopened before it is read.
class GridColumnChoices : public GridColumnModel {
protected:
    void SetUp() override
    {
        GridColumnModel::SetUp();
        LoadChoiceListTemplates();
        fPath = (fDir.path() / "Base.7QR").string();
        // The resource calls below need the memory manager and the resource manager, so both are
        // set up before the file is created.
        CreateMemoryMgr();
        InitPseudoResManager();
        fRef = PseudoCreateResFileByPath(fPath.c_str(), MakeOSType('B', 'A', 'S', '5'), MakeOSType('7', 'Q', '0', '6'));
        ASSERT_GT(fRef, 0);
        PseudoUseResFile(fRef);
        ChoiceList list;
        // "Green" and "green" differ only in case, which shows how texts are compared. "Navy" is
        // added below "Blue" to show that children are not searched.
        const struct {
            const char* text;
            int32_t ref;
        } items[] = { { "Red", 10 }, { "Green", 20 }, { "green", 30 } };
        for (const auto& i : items) {
            ChoiceItem item;
            item.text = i.text;
            item.ref = i.ref;
            list.items.push_back(item);
        }
        ChoiceItem parent;
        parent.text = "Blue";
        parent.ref = 40;
        ChoiceItem child;
        child.text = "Navy";
        child.ref = 41;
        parent.children.push_back(child);
        list.items.push_back(parent);
        // Starting from a value other than noErr proves that the call really sets the error code.
        OSErr e = 1;
        ASSERT_EQ(AddChoiceListRecord(list, Pascal("Colours").data(), &fList, kChoiceListType, &e), 1);
        ASSERT_EQ(e, noErr);
        // Closing with true saves the file. Opening it again makes the tests read the list from
        // disk and not from what is still in memory.
        ASSERT_EQ(PseudoCloseResFile(fRef, true), noErr);
        fRef = PseudoOpenResFileByPath(fPath.c_str());
        ASSERT_GT(fRef, 0);
        PseudoUseResFile(fRef);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT in SetUp, when no file may be open. The file is
        // closed before its manager is disposed of.
        if (fRef > 0)
            PseudoCloseResFile(fRef, false);
        DisposePseudoResManager();
        GridColumnModel::TearDown();
    }

    // The directory is a member, so it outlives TearDown and the file inside it is closed by then.
    testsupport::TempDir fDir;
    std::string fPath;
    int16_t fRef = 0;
    int16_t fList = 0;
};

TEST_F(GridColumnChoices, ListsGiveTheTextsOfTheirTopLevelItems)
{
    // The old entry shows that loading replaces the contents. It must also be gone when the list
    // cannot be loaded, as with -1 or an id that does not exist.
    std::vector<std::u16string> items { u"old" };
    LoadChoiceListItems(fList, items);
    EXPECT_EQ(items, (std::vector<std::u16string> { u"Red", u"Green", u"green", u"Blue" }));
    LoadChoiceListItems(-1, items);
    EXPECT_TRUE(items.empty());
    LoadChoiceListItems(int16_t(fList + 50), items);
    EXPECT_TRUE(items.empty());

    int32_t ref = 0;
    // Case is ignored in the comparison, so "Green" with reference 20 is found before the exact
    // "green" with 30.
    EXPECT_TRUE(FindChoiceItemRef(fList, u"green", &ref));
    EXPECT_EQ(ref, 20) << "the first item whose text compares equal";
    EXPECT_FALSE(FindChoiceItemRef(fList, u"Navy", &ref)) << "only the top level";
    EXPECT_FALSE(FindChoiceItemRef(-1, u"Red", &ref));
    std::u16string text;
    EXPECT_TRUE(GetChoiceItemText(fList, 40, text));
    EXPECT_EQ(text, u"Blue");
    // Reference 41 belongs to the child "Navy". The lookup fails and also clears the text left
    // over from "Blue".
    EXPECT_FALSE(GetChoiceItemText(fList, 41, text));
    EXPECT_TRUE(text.empty());

    // The drop-down of a column with controls takes the required list before the
    // choice list, and a choice array before both.
    Declare("col", kLvText, 1);
    VGridColumn column;
    Bind(column, u"col");
    column.SetShowControls(true);
    EXPECT_EQ(column.GetControlView(), nullptr);
    // The controls were switched on earlier, so setting a list must make the control afterwards,
    // without a second call to SetShowControls.
    column.SetChoiceList(fList);
    ASSERT_NE(column.GetControlView(), nullptr);
    EXPECT_EQ(column.GetControlView()->GetItems().size(), 4u);
    std::vector<std::u16string> mine { u"x" };
    column.SetChoiceArray(&mine, false);
    EXPECT_EQ(column.GetControlView()->GetItems(), mine);
    column.SetRequiredList(int16_t(fList + 50));
    EXPECT_EQ(column.GetChoiceArray(), nullptr) << "a required list replaces the choice array";
    ASSERT_NE(column.GetControlView(), nullptr);
    EXPECT_TRUE(column.GetControlView()->GetItems().empty()) << "a list that does not load leaves the drop-down empty";
    // The array is empty this time and a required list is already set. The column keeps the
    // earlier list number.
    std::vector<std::u16string> none;
    column.SetChoiceArray(&none, false);
    column.SetRequiredList(fList);
    EXPECT_EQ(column.GetRequiredList(), int16_t(fList + 50)) << "kept while a choice array is set";
}

// Writes a column as a row of chunks into a memory handle, stores that as a resource, reopens the
// file and rebuilds the column from it. The euro sign lies outside Latin-1, so the title also
// checks that such characters survive.
TEST_F(GridColumnChoices, AColumnStoredInAFormResourceReadsBackAfterTheFileIsReopened)
{
    VGridColumn column(133);
    column.SetName(u"Prices");
    column.SetChoiceList(fList);
    column.SetData(new VGridVarData(Text(u"<>aPrices"), kGridScopeNotGiven), true);
    auto* header = new VGridHeader(&column, u"Price \u20ac");
    header->SetHeaderVariableName(Text(u"vSortPrice"), kGridScopeNotGiven);
    column.SetHeader(header);
    VGridFont font;
    font.fontNumber = 22;
    font.style = 1;
    column.SetFont(font, kGridAllParts);
    VGridFormat format;
    format.numberFormat = u"###,##0.00";
    column.SetFormat(format, kGridFormatNumber);
    // The even colour comes first and the odd one second, which is why oddColor is expected to be
    // 0xDDDDDD at the end.
    column.RowColors() = VGridColor(0xEEEEEE, 0xDDDDDD);

    // The handle starts empty and the stream fills it. Sizes are given as unknown because they are
    // settled only when the group is ended.
    Handle h = TbHandleNew(0);
    RTPBStream* out = RTPBStreamOpenOnHandle(h, 0);
    IFFContext top, form;
    ASSERT_EQ(IFFOpenWrite(out, &top, kIFFSizeUnknown), 0);
    ASSERT_EQ(IFFStartGroup(&top, kIFFForm, kIFFSizeUnknown, MakeOSType('L', 'A', 'Y', 'O'), &form), 0);
    ASSERT_EQ(column.WriteChunk(&form, column.size), 0);
    ASSERT_EQ(column.GetHeader()->WriteChunk(&form), 0);
    ASSERT_EQ(column.GetFont()->WriteChunk(&form), 0);
    ASSERT_EQ(column.GetFormat()->WriteChunk(&form), 0);
    ASSERT_EQ(column.RowColors().WriteChunk(&form), 0);
    ASSERT_EQ(column.GetData()->WriteChunk(&form), 0);
    ASSERT_EQ(IFFEndGroup(&form), 0);
    RTPBStreamClose(out);
    // The group id is stored with its low byte first, so FORM appears as MROF in the bytes.
    ASSERT_EQ(std::string(*h, *h + 4), "MROF");
    const ResType kForm = MakeOSType('F', 'O', '7', 'Q');
    ASSERT_EQ(PseudoAddResource(h, kForm, 1001), noErr);
    ASSERT_EQ(PseudoCloseResFile(fRef, true), noErr);
    fRef = PseudoOpenResFileByPath(fPath.c_str());
    ASSERT_GT(fRef, 0);
    PseudoUseResFile(fRef);

    Handle stored = PseudoGetResource(kForm, 1001, true);
    ASSERT_NE(stored, nullptr);
    RTPBStream* in = RTPBStreamOpenOnHandle(stored, 0);
    IFFContext rtop, rform;
    ASSERT_EQ(IFFOpenRead(in, &rtop, nullptr), 0);
    ASSERT_EQ(IFFGetChunkHeader(&rtop), int32_t(kIFFForm));
    ASSERT_EQ(IFFEnterGroup(&rtop, &rform), 0);
    VGridColumn back;
    int32_t id = 0;
    // Chunks are recognised by their tag, so the reader does not depend on the order in which they
    // were written. Zero or a negative id ends the loop.
    while ((id = IFFGetChunkHeader(&rform)) > 0) {
        if (uint32_t(id) == kGridColumnTag) {
            ASSERT_EQ(back.ReadChunk(&rform), 0);
        } else if (uint32_t(id) == kGridHeaderTag) {
            auto* hdr = new VGridHeader(&back);
            // The header is given to the column before it is read, so a failing ASSERT, which
            // leaves the test at once, does not lose it.
            back.SetHeader(hdr);
            ASSERT_EQ(hdr->ReadChunk(&rform), 0);
        } else if (uint32_t(id) == kGridFontTag) {
            VGridFont f;
            ASSERT_EQ(f.ReadChunk(&rform), 0);
            back.SetFont(f, kGridAllParts);
        } else if (uint32_t(id) == kGridFormatTag) {
            VGridFormat f;
            ASSERT_EQ(f.ReadChunk(&rform), 0);
            // The mask -1 has all bits set and takes over every part of the format.
            back.SetFormat(f, -1);
        } else if (uint32_t(id) == kGridColorTag) {
            ASSERT_EQ(back.RowColors().ReadChunk(&rform), 0);
        } else if (uint32_t(id) == kGridVarDataTag) {
            auto* d = new VGridVarData();
            ASSERT_EQ(d->ReadChunk(&rform), 0);
            back.SetData(d, true);
        }
    }
    // An error would end the loop as well, so the last id has to be the regular end mark.
    EXPECT_EQ(id, kIFFEndMark);
    RTPBStreamRelease(in);

    EXPECT_EQ(back.GetName(), u"Prices");
    EXPECT_EQ(back.size, 133);
    EXPECT_EQ(back.GetChoiceList(), fList);
    ASSERT_NE(back.GetHeader(), nullptr);
    EXPECT_EQ(back.GetHeader()->GetTitle(), u"Price \u20ac");
    EXPECT_EQ(back.GetFont()->fontNumber, 22);
    EXPECT_EQ(back.GetFont()->style, 1);
    EXPECT_EQ(back.GetFormat()->numberFormat, u"###,##0.00");
    EXPECT_EQ(back.RowColors().oddColor, 0xDDDDDD);
    ASSERT_NE(back.GetVarData(), nullptr);
    EXPECT_EQ(back.GetVarData()->GetScope(), 2);
    VText shown;
    back.GetVarData()->GetVariableName(shown);
    // Two characters for the prefix and seven for "aPrices".
    EXPECT_EQ(shown.GetLength(), 9);
}

} // namespace
