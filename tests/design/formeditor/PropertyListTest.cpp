// The form editor's property list over a small fixture of sections: which rows the
// selection gets (the applicability merge, synonym groups, collapsed and hidden
// sections, the user-mode rule), its keys and clicks, the values the window fills in
// (mixed and common), the domains' defaults, the saved state, the drawn values and one
// undo step per edited value.
#include "design/formeditor/FormEditorStart.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/PropsDialog.h"
#include "design/formobjects/PropertyList.h"
#include "design/formobjects/PropertyTables.h"
#include "design/formobjects/VarObject.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/windows/VCommand.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the high byte first, the byte order of the counted resource bodies built below: 2000 is
// 0x07D0 and becomes 07 D0. Bits above the low sixteen are dropped.
void Put16(Bytes& b, int v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void Put32(Bytes& b, int64_t v)
{
    // The shifts 24, 16, 8 and 0 give the high byte first, so 472 becomes 00 00 01 D8. The value
    // is made unsigned before the shift, so a negative id would go out as its two's complement
    // bits; the 64-bit parameter takes both signed ids and unsigned type codes.
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(uint32_t(v) >> s));
}

// Makes a field of fixed width: a length byte, the characters, then zeros. The name must leave
// room for the length byte, so in the 32-byte fields used here it may have at most 31 characters.
void PutName(Bytes& b, const std::string& name, size_t width)
{
    Bytes field(width, 0);
    field[0] = uint8_t(name.size());
    std::memcpy(field.data() + 1, name.data(), name.size());
    b.insert(b.end(), field.begin(), field.end());
}

// One property row of a section. Section reads four characters of kind without checking, so the
// string must have at least that many.
struct Item {
    int32_t id;
    const char* kind;
};

// Builds a section's body: the 32-byte name, two zero words, the item count, then ten bytes for
// each item (id, kind, a zero word). Geometry with its two items takes 32 + 6 + 20 = 58 bytes.
Bytes Section(const std::string& name, const std::vector<Item>& items)
{
    Bytes b;
    PutName(b, name, 32);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, int(items.size()));
    for (const Item& i : items) {
        Put32(b, i.id);
        Put32(b, int64_t(MakeOSType(i.kind[0], i.kind[1], i.kind[2], i.kind[3])));
        Put16(b, 0);
    }
    return b;
}

// Longs as the resource layer hands over the all-longs types ('XTV#', 'Xsyn'): in the
// machine's order.
Bytes HostIds(const std::vector<int32_t>& ids)
{
    Bytes b(ids.size() * 4);
    std::memcpy(b.data(), ids.data(), b.size());
    return b;
}

// With counted set, the ids follow a 32-byte name and a count word: the four ids of list 2000 make
// 32 + 2 + 16 = 50 bytes. Unlike HostIds, the longs are written high byte first.
Bytes Ids(const std::vector<int32_t>& ids, bool counted)
{
    Bytes b;
    if (counted) {
        PutName(b, "Kind", 32);
        Put16(b, int(ids.size()));
    }
    for (int32_t id : ids)
        Put32(b, id);
    return b;
}

// The fixture's row names: sorted, they are Alpha, Back, Beta, Fore, Gamma, Left,
// Name, On Load, Title, Width.
const std::map<int32_t, std::string> kNames = {
    { 100, "Name" }, { 101, "Title" }, { 151, "Form Width" }, { 210, "Left" }, { 214, "Width" }, { 222, "Back" },
    { 224, "Fore" }, { 226, "Line" }, { 300, "Alpha" }, { 301, "Beta" }, { 302, "Gamma" }, { 370, "On Load" },
    { 472, "Colours" },
};

// An object of kind 50 answering for some ids; 1 for the others.
class Answering : public VarObject {
public:
    // The rectangle is top, left, bottom, right, so the default bounds have left 10 and right 110,
    // a width of 100. The width tests count on this order.
    Answering(LayoutEditor* editor, std::map<int32_t, int32_t> answers, TbRect bounds = { 10, 10, 30, 110 })
        : VarObject(editor), fAnswers(std::move(answers))
    {
        fBounds = bounds;
        // Objects start out selected, so whatever a test hands to Editor is the selection until
        // the test clears the flag.
        fSelected = 1;
    }
    int16_t GetClassKind() const override { return 50; }
    // Stands in for the real objects' rules: a test lists just the ids that should answer -1 or 0,
    // and an id left out of the map answers 1, applicable.
    int32_t IsPropertyApplicable(int32_t id) const override
    {
        const auto it = fAnswers.find(id);
        return it == fAnswers.end() ? 1 : it->second;
    }

private:
    std::map<int32_t, int32_t> fAnswers;
};

// The resource numbers of the four sections. They serve both for adding the sections in SetUp and
// for naming them in a domain.
constexpr int16_t kGeometry = 2000, kColours = 2001, kSynonyms = 2002, kFormSection = 2003;

// Gives each test its own resource file and freshly loaded tables. A test then builds an editor
// with its objects, sets a domain on a list and updates the list; TearDown undoes the shared
// state, so nothing carries over to the next test.
class PropertyListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        RegisterLayoutObjectKinds();
        path = (dir.path() / "Lists.RSR").string();
        TbResFileCreateByName(path);
        file = TbResFileOpenByName(path);
        // A failure here ends SetUp and skips the test body, but TearDown still runs, which is why
        // editor starts as null.
        ASSERT_NE(file, kTbResNoFile);
        add(MakeOSType('X', 'P', 'R', 'O'), 2000, Ids({ 100, 101, 151, 370 }, true));
        // The number of this list is 2000 plus the 50 that Answering reports as its class kind.
        add(MakeOSType('X', 'P', 'R', 'O'), 2050, Ids({ 210, 214, 222, 224, 226, 300, 301, 302, 472 }, true));
        Bytes order;
        // The count is 5 although four sections exist: 2099 is listed with no section behind it,
        // so that the first test can check that the gap is skipped and the sections after it still
        // load.
        Put16(order, 5);
        for (int n : { int(kGeometry), int(kColours), 2099, int(kSynonyms), int(kFormSection) })
            Put16(order, n);
        add(kSectionOrderType, 2000, order);
        add(kSectionType, kGeometry, Section("Geometry", { { 210, "XEDT" }, { 214, "XEDT" } }));
        add(kSectionType, kColours, Section("Colours", { { 222, "XCCH" }, { 224, "XCCH" }, { 226, "XLCH" } }));
        add(kSectionType, kSynonyms, Section("Synonyms", { { 300, "XEDT" }, { 301, "XEDT" }, { 302, "XEDT" } }));
        add(kSectionType, kFormSection,
            Section("Form", { { 100, "XEDT" }, { 101, "XEDT" }, { 151, "XEDT" }, { 370, "XCHK" } }));
        // A pair of section number and section id. Colours alone gets an id, which makes it the
        // one section with a lock and a theme; Geometry, Synonyms and Form keep section id 0.
        add(kSectionIdsType, 2000, HostIds({ kColours, 472 }));
        // The resource number, 300, is the group's key and the body holds its other members, so
        // Alpha, Beta and Gamma form one synonym group.
        add(MakeOSType('X', 's', 'y', 'n'), 300, HostIds({ 301, 302 }));
        Bytes commands;
        // A count word, then an id and a 32-byte name for each entry. The map hands them out in
        // ascending order of id.
        Put16(commands, int(kNames.size()));
        for (const auto& [id, name] : kNames) {
            Put32(commands, id);
            PutName(commands, name, 32);
        }
        add(MakeOSType('X', 'C', 'O', 'M'), 2000, commands);
        Bytes automatic;
        // A string list: a count word, then each string behind its length byte. The 9 pushed next
        // is the length of "Automatic" and has to change with the text.
        Put16(automatic, 1);
        automatic.push_back(9);
        for (char c : std::string("Automatic"))
            automatic.push_back(uint8_t(c));
        add(MakeOSType('S', 'T', 'R', '#'), 402, automatic);
        // The tables are filled from resources, so both loads have to come after the last add.
        LoadPropertyTables();
        SynonymProperties().Load();
    }
    void TearDown() override
    {
        // The dialog goes first because tests leave it open with their editor set, and that editor
        // is deleted a few lines down. The resource file is closed last.
        ClosePropsDialog();
        ReleasePropertyDomains();
        ForgetPropertyListState();
        ReleasePropertyTables();
        delete editor;
        // The loops in some tests delete the editor themselves and set it to null in the same way,
        // so that the delete above finds either a live editor or null.
        editor = nullptr;
        TbResFileClose(file);
    }
    // Copies the bytes into a new handle, so the caller's vector may be reused or dropped right
    // after the call. The domain test adds the same body under three numbers that way.
    void add(ResType type, int16_t id, const Bytes& b)
    {
        Handle h = TbHandleNew(int32_t(b.size()));
        std::memcpy(*h, b.data(), b.size());
        const uint8_t none[] = { 0 };
        TbResourceAdd(h, type, id, none);
    }
    // An editor whose current page holds the objects.
    LayoutEditor* Editor(std::vector<LayoutObject*> objects)
    {
        // The pointer is overwritten without a delete. A test that builds several editors has to
        // delete the previous one before it calls this again.
        editor = new LayoutEditor();
        // Comparing i + 1 with the size keeps an empty vector out of the loop; size() - 1 would
        // wrap round to a huge unsigned number. Each pass links one neighbouring pair in both
        // directions.
        for (size_t i = 0; i + 1 < objects.size(); ++i) {
            objects[i]->SetNext(objects[i + 1]);
            objects[i + 1]->SetPrevious(objects[i]);
        }
        editor->fPages.lastPage = 1;
        // Two pages: index 0 is the background page, left empty here, and index 1 the current one.
        // A page holds its first and last object, both null when there are none.
        editor->fPages.pages.assign(2, { nullptr, nullptr });
        editor->fPages.pages[1] = { objects.empty() ? nullptr : objects.front(), objects.empty() ? nullptr : objects.back() };
        editor->currentPage = 1;
        editor->loaded = editor->editable = true;
        return editor;
    }
    // The mode decides what becomes of properties that do not fully apply, as the merge test's
    // table shows. The order of the sections is the order in which they show.
    static CCustomThemeList Domain(int32_t mode, std::vector<int32_t> sections = { kGeometry, kColours, kSynonyms, kFormSection })
    {
        return CCustomThemeList(1, "All", mode, 0, std::move(sections));
    }
    // "name:row" of every row that shows, in row order ('-' before a disabled item).
    static std::string Rows(const PropertyList& list)
    {
        std::string out;
        // Rows count from 1, and 0 means not shown. A row within the count that has no displayer
        // gives "?", so a hole in the numbering fails the comparison instead of passing unseen.
        for (int32_t r = 1; r <= list.GetRowCount(); ++r) {
            PropertyDisplayer* d = list.FindRowDisplayer(r);
            if (!d) {
                out += "? ";
                continue;
            }
            // A section name goes in brackets and every entry ends in a space, so expected strings
            // end in one too, as in "[Geometry] Left Width ".
            out += (d->IsSection() ? "[" + d->GetName() + "]" : (d->Enabled() ? "" : "-") + d->GetName()) + " ";
        }
        return out;
    }

    // Members are destroyed after TearDown, so the directory outlives the open resource file
    // inside it.
    testsupport::TempDir dir;
    std::string path;
    int16_t file = kTbResNoFile;
    LayoutEditor* editor = nullptr;
};

TEST_F(PropertyListTest, TheSectionsComeFromTheResourcesAndAMissingSectionIsSkipped)
{
    PropertyList list(nullptr);
    ASSERT_EQ(list.AllSections().size(), 4u) << "'XTHM' 2099 is missing";
    EXPECT_EQ(list.AllSections()[1]->GetName(), "Colours");
    EXPECT_EQ(list.AllSections()[1]->SectionId(), 472);
    EXPECT_EQ(list.AllSections()[1]->Lock(), 0);
    EXPECT_EQ(list.AllSections()[0]->SectionId(), 0);
    EXPECT_EQ(list.AllSections()[0]->Lock(), 2) << "no section id: no lock";
    // 472 is larger and has a name, but it is a section's id and not an item of any section; the
    // largest item is On Load.
    EXPECT_EQ(list.LargestId(), 370);
    std::vector<std::string> names;
    for (TruePropertyDisplayer* d : list.AllItems())
        names.push_back(d->GetName());
    EXPECT_EQ(names, (std::vector<std::string> { "Alpha", "Back", "Beta", "Fore", "Form Width", "Gamma", "Left",
                         "Line", "Name", "On Load", "Title", "Width" }));
    EXPECT_EQ(list.GetRowCount(), 0) << "no domain yet: nothing shows";
}

TEST_F(PropertyListTest, TheSelectionsAnswersMergeIntoWhatShowsAndWhatIsEnabled)
{
    // Each case gives the answers of two selected objects and what should become of property 214,
    // Width. An empty map means that the object answers 1 for everything.
    struct Case {
        const char* what;
        std::map<int32_t, int32_t> first, second;
        int32_t mode;
        bool widthShown, widthEnabled;
    } cases[] = {
        { "both answer 1", {}, {}, 0, true, true },
        { "1 and -1, mode 1: shown disabled", {}, { { 214, -1 } }, 1, true, false },
        { "1 and -1, mode 0: hidden", {}, { { 214, -1 } }, 0, false, false },
        { "1 and 0, mode 1: hidden", {}, { { 214, 0 } }, 1, false, false },
        { "-1 then 0, mode 1: the first other answer wins", { { 214, -1 } }, { { 214, 0 } }, 1, true, false },
        { "0 then -1, mode 1", { { 214, 0 } }, { { 214, -1 } }, 1, false, false },
        { "0, mode 2: every property of the section", { { 214, 0 } }, {}, 2, true, false },
    };
    for (const Case& c : cases) {
        LayoutEditor* e = Editor({ new Answering(nullptr, c.first), new Answering(nullptr, c.second) });
        PropertyList list(nullptr);
        const CCustomThemeList domain = Domain(c.mode, { kGeometry });
        list.SetDomain(&domain);
        list.Update(e, true);
        // The displayer is found whether or not it shows; Row() above 0 is what tells that it
        // does.
        TruePropertyDisplayer* width = list.FindDisplayerById(214);
        ASSERT_NE(width, nullptr);
        EXPECT_EQ(width->Row() > 0, c.widthShown) << c.what << ": " << Rows(list);
        // The enabled state counts for a row that shows, so widthEnabled is not looked at in the
        // cases that hide the row.
        if (c.widthShown) {
            EXPECT_EQ(width->Enabled(), c.widthEnabled) << c.what;
        }
        delete editor;
        editor = nullptr;
    }
}

TEST_F(PropertyListTest, MinusOneThenZeroKeepsTheEntryAt255AndTheThemeFlagsNeedEveryObject)
{
    auto* themed = new Answering(nullptr, { { 222, -1 } });
    // The first object follows the theme of Colours and the second does not yet, which the
    // user-mode half of the test needs.
    themed->Themes().Add(472);
    LayoutEditor* e = Editor({ themed, new Answering(nullptr, { { 222, 0 } }) });
    PropertyList list(nullptr);
    // The colours are not in the domain: their entries stay as the merge left them.
    const CCustomThemeList domain = Domain(1, { kGeometry });
    list.SetDomain(&domain);
    list.Update(e, true);
    // 255 is what -1 becomes in an unsigned byte. The second object's 0 does not replace it: the
    // first answer other than 1 stays.
    EXPECT_EQ(list.Applicability()[222], 255);
    EXPECT_EQ(list.Applicability()[224], 1);
    EXPECT_EQ(list.Applicability()[100], 0) << "form ids go with a selection";

    // In the user-mode editor a section shows only when every object follows its
    // theme, and a section without a section id never.
    const CCustomThemeList both = Domain(1, { kGeometry, kColours });
    list.SetDomain(&both);
    e->userFormMode = true;
    list.Update(e, true);
    EXPECT_EQ(Rows(list), "") << "the second object does not follow the colours' theme";
    // The second object on the page gets the theme as well. Now the whole selection follows it and
    // the section may show.
    e->PageFirst()->GetNext()->Themes().Add(472);
    list.Update(e, true);
    // Geometry is in the domain too but has section id 0, so it stays out in this mode.
    EXPECT_EQ(Rows(list), "[Colours] -Back Fore Line ") << "-1 then 0: shown disabled in mode 1";
    EXPECT_EQ(list.AllSections()[1]->Lock(), 2) << "no lock in the user-mode editor";
}

TEST_F(PropertyListTest, NothingSelectedListsOnlyTheFormsIdsAndTheEvents)
{
    // An empty page, hence nothing selected, and the list turns to the form itself.
    LayoutEditor* e = Editor({});
    PropertyList list(nullptr);
    const CCustomThemeList domain = Domain(0);
    list.SetDomain(&domain);
    list.Update(e, true);
    // 370, the form's event, is set from the list; the width given is of no use while
    // the window takes the objects' size (a new form's), dimmed.
    EXPECT_EQ(Rows(list), "[Form] Name Title On Load ");
    // The largest id is itself an index into the applicability table, so the loop includes it and
    // the table holds one entry more than that number.
    for (int32_t id = 0; id <= list.LargestId(); ++id)
        if (list.Applicability()[size_t(id)] != 0) {
            EXPECT_TRUE((id >= 60 && id <= 162) || (id >= 370 && id <= 414)) << id;
        }
    const CCustomThemeList disabledToo = Domain(1);
    list.SetDomain(&disabledToo);
    list.Update(e, true);
    EXPECT_EQ(Rows(list), "[Form] Name Title -Form Width On Load ");
    // With a width of its own the form's row becomes enabled; compare "-Form Width" just before
    // with "Form Width" after the update.
    e->fProperties.width = 300;
    list.Update(e, true);
    EXPECT_EQ(Rows(list), "[Form] Name Title Form Width On Load ") << "a width given";
}

TEST_F(PropertyListTest, SynonymsShowTheOneThatAppliesAndOnlyTheKeyWhenNoneDoes)
{
    // In the first case 300 and 302 answer 0 and 301, not listed, answers 1, so Beta stands for
    // the group. In the others none applies: mode 2 shows the key, 300, disabled, while modes 3, 0
    // and 1 leave nothing, and the section row goes as well.
    struct Case {
        std::map<int32_t, int32_t> answers;
        int32_t mode;
        const char* rows;
    } cases[] = {
        { { { 300, 0 }, { 302, 0 } }, 2, "[Synonyms] Beta " },
        { { { 300, 0 }, { 301, 0 }, { 302, 0 } }, 2, "[Synonyms] -Alpha " },
        { { { 300, 0 }, { 301, 0 }, { 302, 0 } }, 3, "" },
        { { { 300, 0 }, { 301, 0 }, { 302, 0 } }, 0, "" },
        { { { 300, 0 }, { 301, 0 }, { 302, 0 } }, 1, "" },
    };
    for (const Case& c : cases) {
        LayoutEditor* e = Editor({ new Answering(nullptr, c.answers) });
        PropertyList list(nullptr);
        const CCustomThemeList domain = Domain(c.mode, { kSynonyms });
        list.SetDomain(&domain);
        list.Update(e, true);
        EXPECT_EQ(Rows(list), c.rows) << "mode " << c.mode;
        delete editor;
        editor = nullptr;
    }
}

TEST_F(PropertyListTest, ACollapsedSectionHasOneRowAndAnEmptyOneNone)
{
    LayoutEditor* e = Editor({ new Answering(nullptr, { { 300, 0 }, { 301, 0 }, { 302, 0 } }) });
    PropertyList list(nullptr);
    const CCustomThemeList domain = Domain(0);
    list.SetDomain(&domain);
    list.Update(e, true);
    EXPECT_EQ(Rows(list), "[Geometry] Left Width [Colours] Back Fore Line ") << "the synonyms have nothing to show";
    // Two section rows, two items in Geometry and three in Colours. The Form section is in the
    // domain too, but its ids drop out while an object is selected.
    EXPECT_EQ(list.GetRowCount(), 7);
    list.AllSections()[0]->SetExpanded(false);
    // A null editor does not mean an empty selection: the rows are laid out again from what the
    // list already knows, so Back, Fore and Line stay.
    list.Update(nullptr, true);
    EXPECT_EQ(Rows(list), "[Geometry] [Colours] Back Fore Line ");
    EXPECT_EQ(list.FindDisplayerById(214)->Row(), 0);
    EXPECT_EQ(list.FindRowDisplayer(0), nullptr);
    const CCustomThemeList empty = Domain(0, {});
    list.SetDomain(&empty);
    list.Update(nullptr, true);
    EXPECT_EQ(list.GetRowCount(), 0) << "an empty domain shows no sections";
}

TEST_F(PropertyListTest, KeysMoveTheCurrentRowAndTwoLettersWithin14TicksFindThePrefix)
{
    LayoutEditor* e = Editor({ new Answering(nullptr, {}) });
    PropertyList list(nullptr);
    const CCustomThemeList domain = Domain(0, { kGeometry, kColours });
    list.SetDomain(&domain);
    list.Update(e, true);
    // [Geometry] Left Width [Colours] Back Fore Line
    ASSERT_EQ(list.GetRowCount(), 7);
    EXPECT_EQ(list.CurrentRow(), 1);
    uint32_t now = 1000;
    // The list reads the time through this function. As it returns the local variable, the pauses
    // between keys are exact and the test does not depend on the real clock.
    list.SetTickSource([&] { return now; });
    auto key = [&](uint8_t c, uint16_t modifiers = 0) {
        TbEventRecord ev {};
        ev.what = kEventKeyDown;
        ev.message = c;
        ev.modifiers = modifiers;
        return list.KeyDown(ev);
    };
    // Ticks is the pause before the key and row the current row after it. The steps build on each
    // other, so changing or moving one shifts the expectations after it.
    struct Step {
        uint8_t c;
        uint16_t modifiers;
        uint32_t ticks;
        int32_t row;
    } steps[] = {
        { 4, 0, 0, 7 },                 // End
        { 9, 0, 0, 7 },                 // Tab on the last row does nothing
        { 1, 0, 0, 1 },                 // Home
        { 9, kModifierShift, 0, 1 },    // shifted Tab on the first row
        { 31, 0, 0, 2 },                // down
        { 'w', 0, 0, 3 },               // "w": none equals it, the first at or after: Width
        { 'l', 0, 30, 2 },              // a pause: "l" alone, Left
        { 'i', 0, 5, 3 },               // within 14 ticks: "li", after Left: Width
        { 'l', 0, 30, 2 },              // "l" again
        { 'i', 0, 20, 2 },              // after 20 ticks "i" alone: Left stays
        { 30, 0, 0, 1 },                // up
    };
    // For "li" the search stops at Width in row 3, before it gets to Line in row 7, although Line
    // begins with those letters: rows are taken in their order on screen.
    for (const Step& s : steps) {
        now += s.ticks;
        key(s.c, s.modifiers);
        EXPECT_EQ(list.CurrentRow(), s.row) << "after " << int(s.c) << " prefix '" << list.TypedPrefix() << "'";
    }
    // A result of 1 means that the key was not used and 0 that it was, as the space key shows in
    // the next test.
    EXPECT_EQ(key('x', kModifierCommand), 1) << "a command key is not the list's";
}

TEST_F(PropertyListTest, SectionRowsToggleByKeysAndClicksAndCtrlClickCollapsesEverySection)
{
    LayoutEditor* e = Editor({ new Answering(nullptr, {}) });
    PropertyList list(nullptr);
    const CCustomThemeList domain = Domain(0, { kGeometry, kColours });
    list.SetDomain(&domain);
    list.Update(e, true);
    ThemePropertyDisplayer* geometry = list.AllSections()[0].get();
    ThemePropertyDisplayer* colours = list.AllSections()[1].get();
    auto key = [&](uint8_t c) {
        TbEventRecord ev {};
        ev.what = kEventKeyDown;
        ev.message = c;
        return list.KeyDown(ev);
    };
    ASSERT_EQ(list.Current(), geometry);
    EXPECT_EQ(key(' '), 0);
    EXPECT_FALSE(geometry->Expanded());
    EXPECT_EQ(Rows(list), "[Geometry] [Colours] Back Fore Line ");
    // 29 opens the current section and 28 closes it, while the space key toggles. The current row
    // stays on Geometry throughout.
    key(29);
    EXPECT_TRUE(geometry->Expanded());
    key(28);
    EXPECT_FALSE(geometry->Expanded());
    // Opens Geometry again so that the clicks start with both sections open.
    key(29);
    // A click at the toggle (23 pixels or less) opens or closes one section; with Ctrl
    // every shown section takes the opposite of the one clicked.
    list.ClickRow(1, 1, 10, 0, nullptr);
    EXPECT_FALSE(geometry->Expanded());
    EXPECT_TRUE(colours->Expanded());
    list.ClickRow(1, 1, 10, 0, nullptr);
    // Row 4 is Colours because the click before has opened Geometry again. Colours was open, so
    // with Ctrl both sections close, although x is 100 and far from the toggle.
    list.ClickRow(4, 1, 100, kModifierControl, nullptr);
    EXPECT_FALSE(geometry->Expanded());
    EXPECT_FALSE(colours->Expanded());
    EXPECT_EQ(Rows(list), "[Geometry] [Colours] ");
}

TEST_F(PropertyListTest, TheLockOfASectionSetsTheThemeOfTheSelectionAndBeepsOnAFormThatMayNotChange)
{
    auto* a = new Answering(nullptr, {});
    LayoutEditor* e = Editor({ a });
    e->fProperties.userEditableId = 7;
    PropsDialog* dialog = OpenPropsDialog(nullptr);
    ASSERT_NE(dialog, nullptr);
    PropertyList& list = *dialog->List();
    const CCustomThemeList domain = Domain(0, { kGeometry, kColours });
    list.SetDomain(&domain);
    dialog->SetEditor(e);
    // The list needs a size before the clicks: x = 300 - 10 has to land on the lock at the right
    // end of the row.
    list.SetSize(300, 400, 0);
    ThemePropertyDisplayer* colours = list.AllSections()[1].get();
    EXPECT_EQ(colours->Lock(), 0);
    // The row can be kept for the later click because no section opens or closes in between.
    const int32_t row = colours->Row();
    list.ClickRow(row, 1, 300 - 10, 0, nullptr);
    EXPECT_EQ(colours->Lock(), 1);
    EXPECT_TRUE(a->Themes().Has(472));
    EXPECT_TRUE(e->Undo().CanUndo()) << "one undo step";
    list.ClickRow(list.AllSections()[0]->Row(), 1, 300 - 10, 0, nullptr);
    EXPECT_TRUE(list.AllSections()[0]->Expanded()) << "no section id: the click does nothing";
    // On a form that may not change, the same click would otherwise turn the lock back; the beep
    // count goes up by one and lock and theme keep their state.
    e->editable = false;
    const int32_t beeps = list.Beeps();
    list.ClickRow(row, 1, 300 - 10, 0, nullptr);
    EXPECT_EQ(list.Beeps(), beeps + 1);
    EXPECT_EQ(colours->Lock(), 1);
    EXPECT_TRUE(a->Themes().Has(472));
}

TEST_F(PropertyListTest, SeveralObjectsShowMixedValuesWhereTheyDifferAndTheCommonOneElse)
{
    auto* a = new Answering(nullptr, {}, { 10, 10, 30, 110 });
    // Left is 10 in both objects, but the widths are 110 - 10 = 100 and 150 - 10 = 140, so one
    // property is common and the other mixed.
    auto* b = new Answering(nullptr, {}, { 40, 10, 60, 150 });
    LayoutEditor* e = Editor({ a, b });
    PropsDialog* dialog = OpenPropsDialog(nullptr);
    ASSERT_NE(dialog, nullptr);
    const CCustomThemeList domain = Domain(0, { kGeometry });
    dialog->List()->SetDomain(&domain);
    dialog->SetEditor(e);
    VCommand* left = dialog->List()->PropertyCommand(210);
    VCommand* width = dialog->List()->PropertyCommand(214);
    ASSERT_TRUE(left && width);
    EXPECT_FALSE(left->IsValueNull());
    EXPECT_EQ(left->GetLong(), 10) << "the same left: the common value";
    EXPECT_TRUE(width->IsValueNull()) << "widths 100 and 140: mixed";
    // Clearing the flag does not reach the dialog by itself; Refresh reads the selection again,
    // and with one object left the width is no longer mixed.
    b->fSelected = 0;
    dialog->Refresh(false);
    ASSERT_FALSE(width->IsValueNull());
    EXPECT_EQ(width->GetLong(), 100);
}

TEST_F(PropertyListTest, ATypedWidthIsOneUndoStepOnEverySelectedObject)
{
    auto* a = new Answering(nullptr, {}, { 10, 10, 30, 110 });
    auto* b = new Answering(nullptr, {}, { 40, 20, 60, 150 });
    LayoutEditor* e = Editor({ a, b });
    PropsDialog* dialog = OpenPropsDialog(nullptr);
    ASSERT_NE(dialog, nullptr);
    const CCustomThemeList domain = Domain(0, { kGeometry });
    dialog->List()->SetDomain(&domain);
    dialog->SetEditor(e);
    VCommand* width = dialog->List()->PropertyCommand(214);
    VStr<255> text;
    text.FromCString("75", kCharSetAnsi);
    // This puts the text into the command alone; CommandChanged is what carries it to the objects,
    // as an edit in the window would.
    width->SetString(nullptr, text, false);
    dialog->List()->CommandChanged(214);
    // The left edge stays and the right one moves: 10 + 75 = 85 here and 20 + 75 = 95 for the
    // second object.
    EXPECT_EQ(a->Bounds().right, 85);
    EXPECT_EQ(b->Bounds().right, 95);
    EXPECT_TRUE(e->modified);
    ASSERT_NE(e->Undo().UndoTop(), nullptr);
    EXPECT_EQ(e->Undo().UndoTop()->label, u"Width");
    EXPECT_EQ(width->GetLong(), 75) << "the common value filled in again";
    // A single undo has to bring back both objects, so the change to the whole selection was
    // recorded as one step.
    e->Undo().Undo(*e, true);
    EXPECT_EQ(a->Bounds().right, 110);
    EXPECT_EQ(b->Bounds().right, 150);
    EXPECT_FALSE(e->Undo().CanUndo()) << "one step undid it";

    // A width below 1 is refused: nothing changes and nothing is left to undo.
    text.FromCString("0", kCharSetAnsi);
    width->SetString(nullptr, text, false);
    dialog->List()->CommandChanged(214);
    EXPECT_EQ(a->Bounds().right, 110);
    EXPECT_FALSE(e->Undo().CanUndo());
}

TEST_F(PropertyListTest, WithoutDomainResourcesTheTwoDefaultsAndNoMore)
{
    const auto& domains = PropertyDomains();
    ASSERT_EQ(domains.size(), 2u);
    EXPECT_EQ(domains[0]->Number(), 807);
    EXPECT_EQ(domains[0]->Name(), "Test");
    EXPECT_EQ(domains[0]->First(), 0);
    EXPECT_EQ(domains[0]->Second(), 1);
    // The default covers the numbers 2000 to 2030 without a gap, which makes 31, whether or not
    // such a section exists in the resources.
    ASSERT_EQ(domains[0]->Sections().size(), 31u);
    EXPECT_EQ(domains[0]->Sections().front(), 2000);
    EXPECT_EQ(domains[0]->Sections().back(), 2030);
    EXPECT_EQ(domains[1]->Number(), 808);
    EXPECT_EQ(domains[1]->Name(), "Xbcd");
    EXPECT_EQ(domains[1]->First(), 2);

    // A stored 1000, 1001 missing (its default), 1002 stored, 1003 missing ends them.
    ReleasePropertyDomains();
    // The domains were released just above so that the next call reads again and finds the
    // resources added here. The body is a number, a name behind its length byte, two longs and
    // then section numbers without a count.
    Bytes body;
    Put32(body, 5);
    body.push_back(3);
    for (char c : std::string("Own"))
        body.push_back(uint8_t(c));
    Put32(body, 1);
    Put32(body, 0);
    Put32(body, kGeometry);
    add(kDomainType, 1000, body);
    add(kDomainType, 1002, body);
    // 1004 lies behind the gap at 1003, so it must not be read: three domains come back, not four.
    add(kDomainType, 1004, body);
    const auto& read = PropertyDomains();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0]->Name(), "Own");
    EXPECT_EQ(read[0]->Sections(), (std::vector<int32_t> { kGeometry }));
    EXPECT_EQ(read[1]->Name(), "Xbcd");
    EXPECT_EQ(read[2]->Number(), 5);
}

TEST_F(PropertyListTest, TheSavedFlagsApplyOnceTheDomainIsKnown)
{
    LayoutEditor* e = Editor({ new Answering(nullptr, {}) });
    PropertyList list(nullptr);
    const CCustomThemeList domain = Domain(0, { kColours, kGeometry });
    list.SetDomain(&domain);
    // The saved state is a header followed by one flag byte for each section of the domain, in the
    // domain's order. Colours comes first in this domain, so the first flag is its own.
    Bytes state(kListStateHeader, 0);
    state.push_back(0);  // Colours collapsed
    state.push_back(1);
    list.ApplySavedState(state);
    list.Update(e, true);
    EXPECT_EQ(Rows(list), "[Colours] [Geometry] Left Width ");
    list.AllSections()[0]->SetExpanded(false);
    const uint8_t header[6] = { 1, 0, 1, 1, 0, 0 };
    // Fourteen bytes: the six given, six zeros that fill up the header, and the flags of the two
    // sections, both collapsed by now.
    EXPECT_EQ(list.SavedState(header), (Bytes { 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // A state that ends with the header carries no flags, so Colours, collapsed earlier, has to
    // stay so.
    Bytes shortState(kListStateHeader, 0);
    list.ApplySavedState(shortState);
    EXPECT_FALSE(list.AllSections()[1]->Expanded()) << "no flags: nothing changes";
}

// ---- Displayers

class DisplayerDrawing : public PropertyListTest {
protected:
    // The value cell of the item drawn at (0, 0, 120, 20) on white.
    void Draw(int32_t id, bool mixed, int32_t value, bool enabled = true)
    {
        // Each call builds a new editor, so a test that draws more than once deletes the old one
        // in between.
        LayoutEditor* e = Editor({ new Answering(nullptr, {}) });
        list = std::make_unique<PropertyList>(nullptr);
        const CCustomThemeList domain = Domain(1);
        list->SetDomain(&domain);
        list->Update(e, true);
        TruePropertyDisplayer* d = list->FindDisplayerById(id);
        ASSERT_NE(d, nullptr);
        VCommand* c = list->PropertyCommand(id);
        ASSERT_NE(c, nullptr);
        if (mixed)
            c->ClearValue(nullptr, false);
        else
            c->SetLong(nullptr, value, false);
        // Set after Update, because Update works out the enabled state from the selection and
        // would overwrite it.
        d->SetEnabled(enabled);
        painter = std::make_unique<VOffscreenPainter>(120, 20, 32);
        painter->Begin();
        // Starts from white, so a pixel in the row's background colour proves that the displayer
        // painted its own background.
        painter->SetFillRGB(255, 255, 255);
        painter->PaintRect(0, 0, 120, 20);
        d->DrawValue(*painter, VRect(0, 0, 120, 20));
    }
    int CountColour(uint32_t colour, int x0, int y0, int x1, int y1)
    {
        // The right and bottom limits are not included, and a pixel counts when it matches the
        // colour exactly.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += painter->GetPixel(x, y) == colour;
        return n;
    }
    std::unique_ptr<PropertyList> list;
    // A member because the tests read the pixels after Draw has returned.
    std::unique_ptr<VOffscreenPainter> painter;
};

TEST_F(DisplayerDrawing, LineWidthsAreDrawnAtMostTenThick)
{
    struct Case {
        int32_t value;
        int rows;
    } cases[] = { { 1, 1 }, { 3, 3 }, { 12, 10 } };
    for (const Case& c : cases) {
        Draw(226, false, c.value);
        // Counts the black pixels down the column at x = 60, which is the thickness of the line: a
        // value of 12 gives 10.
        int black = 0;
        for (int y = 0; y < 20; ++y)
            black += painter->GetPixel(60, y) == gdi::RGB(0, 0, 0);
        EXPECT_EQ(black, c.rows) << "width " << c.value;
        EXPECT_EQ(painter->GetPixel(2, 9), PropertyListColor(kRowBackColor)) << "3 pixels inside the left edge";
        EXPECT_EQ(painter->GetPixel(3, 9), gdi::RGB(0, 0, 0));
        // The line runs from x = 3 to 113 in a cell 120 wide, as 120 - 6 = 114 is the first pixel
        // past it. Row 9 lies on the line at all three thicknesses.
        EXPECT_EQ(painter->GetPixel(113, 9), gdi::RGB(0, 0, 0));
        EXPECT_NE(painter->GetPixel(114, 9), gdi::RGB(0, 0, 0)) << "6 pixels before the right edge";
        delete editor;
        editor = nullptr;
    }
}

TEST_F(DisplayerDrawing, ColoursAMixedValueAndADisabledRow)
{
    Draw(222, false, 0x00FF0000);
    EXPECT_EQ(painter->GetPixel(60, 10), gdi::RGB(255, 0, 0));
    EXPECT_EQ(painter->GetPixel(2, 2), PropertyListColor(kRowBackColor));
    delete editor;
    editor = nullptr;

    // Automatic: the text of 'STR#' 402 item 1, no colour box.
    Draw(222, false, int32_t(0xFF000001u));
    const uint32_t back = PropertyListColor(kRowBackColor);
    // 120 * 19 is 2280 pixels; what is left after taking off the background ones is the text. The
    // cell's last row is left out of the count.
    EXPECT_GT(120 * 19 - CountColour(back, 0, 0, 120, 19), 10) << "text drawn";
    EXPECT_EQ(CountColour(gdi::RGB(255, 0, 0), 0, 0, 120, 20), 0);
    delete editor;
    editor = nullptr;

    Draw(222, true, 0);
    EXPECT_EQ(painter->GetPixel(60, 10), gdi::RGB(128, 128, 128)) << "mixed: a grey box";
    EXPECT_EQ(painter->GetPixel(2, 10), back);
    delete editor;
    editor = nullptr;

    Draw(222, false, 0x00FF0000, false);
    // Here all 20 rows count: each of the 2400 pixels must have the row's colour, so not even the
    // edge of a colour box may remain.
    EXPECT_EQ(CountColour(back, 0, 0, 120, 20), 120 * 20) << "disabled: the row's colour, no value";
}

TEST_F(PropertyListTest, ShortcutTexts)
{
    // The value holds the key code in its top byte, then the character, then the modifiers: 1 for
    // Ctrl, 2 for Shift and 8 for Alt. So 0x00410B00 is character 0x41, "A", with 1 + 2 + 8. In
    // 0x7A000100 the character is zero and the key code gives F1.
    struct Case {
        int32_t value;
        const char* text;
    } cases[] = {
        { 0, "" },
        { 0x00410100, "Ctrl+A" },
        { 0x00410900, "Ctrl+Alt+A" },
        { 0x00410B00, "Ctrl+Alt+Shift+A" },
        { 0x00410200, "ShiftA" },
        { int32_t(0x7A000100), "Ctrl+F1" },
        { 0x00050100, "Ctrl+\\5" },
        { 0x00610100, "Ctrl+A" },
        // 16 for the character: the key code through the keyboard layout.
        { 0x0B100100, "Ctrl+B" },
        { 0x12100100, "Ctrl+1" },
        { 0x12100300, "Ctrl+Shift+!" },
    };
    // The shipped names: the program's resource file.
    const int16_t program = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
    ASSERT_NE(program, kTbResNoFile);
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutText(c.value), c.text) << std::hex << c.value;
    TbResFileClose(program);
}

TEST_F(PropertyListTest, NumbersAsTextAndBack)
{
    // Kind 5 stands both for empty text and for text that cannot be read, such as "1e999", beyond
    // the range of a double, or day 32; both give empty text back. The way back uses one fixed
    // form, so "7:15" returns as "07:15:00".
    struct Case {
        const char* text;
        uint8_t kind;
        const char* back;
    } cases[] = {
        { "", 5, "" }, { "12.5", 1, "12.5" }, { "-3", 1, "-3" }, { "10:30:05", 11, "10:30:05" }, { "7:15", 11, "07:15:00" },
        { "24/12/2026", 4, "24/12/2026" }, { "abc", 5, "" }, { "1e999", 5, "" }, { "32/1/2000", 5, "" },
    };
    for (const Case& c : cases) {
        const PropertyNumber n = ParsePropertyNumber(c.text);
        EXPECT_EQ(n.kind, c.kind) << c.text;
        EXPECT_EQ(PropertyNumberText(n), c.back) << c.text;
    }
}

TEST_F(PropertyListTest, TheObjectChooserStepsOverSeparatorsAndBeepsAtItsEnds)
{
    auto* a = new Answering(nullptr, {});
    auto* b = new Answering(nullptr, {});
    // Names are length-prefixed: a length of 1, then the letter.
    uint8_t na[] = { 1, 'a' }, nb[] = { 1, 'b' };
    a->SetName(na);
    b->SetName(nb);
    // With nothing selected the chooser starts at item 1, the form, which the first step backwards
    // relies on.
    a->fSelected = b->fSelected = 0;
    LayoutEditor* e = Editor({ a, b });
    PropsDialog::displayOption = 2;
    PropsDialog* dialog = OpenPropsDialog(nullptr);
    ASSERT_NE(dialog, nullptr);
    dialog->SetEditor(e);
    // The option is static and would reach the tests that follow, so it is put back as soon as the
    // dialog has built its list.
    PropsDialog::displayOption = 1;
    // Only editable objects: item 1, one "-", the objects.
    ASSERT_EQ(dialog->ObjectNames().size(), 4u);
    EXPECT_EQ(dialog->ObjectNames()[1], "-");
    // Choices count from 1 and the vector from 0, so the separator at index 1 is choice 2.
    EXPECT_EQ(dialog->ObjectChoice(), 1);
    const uint32_t beeps = TbBeepCount();
    EXPECT_FALSE(dialog->StepObject(-1));
    EXPECT_EQ(TbBeepCount(), beeps + 1);
    // From choice 1 the next is 2, the separator, so the step goes on to 3, the first object. The
    // step after that selects b and drops a.
    ASSERT_TRUE(dialog->StepObject(1)) << "over the separator";
    EXPECT_EQ(dialog->ObjectChoice(), 3);
    EXPECT_TRUE(a->fSelected);
    ASSERT_TRUE(dialog->StepObject(1));
    EXPECT_TRUE(b->fSelected);
    EXPECT_FALSE(a->fSelected);
    EXPECT_FALSE(dialog->StepObject(1));
    // Choosing the form clears the selection, so no object may remain selected.
    dialog->ChooseObject(1);
    EXPECT_EQ(e->CountSelected(), 0) << "item 1: the form";
}

TEST_F(PropertyListTest, TheObjectChooserNamesTheFormAndShowsWhatEachEditableObjectHolds)
{
    auto named = [](LayoutObject* o, const char* name) {
        // Room for the length byte and at most 31 characters. The lambda returns the base type,
        // hence the cast back to VarObject for the one object that needs a variable name.
        uint8_t n[32] = { uint8_t(std::strlen(name)) };
        std::memcpy(n + 1, name, n[0]);
        o->SetName(n);
        return o;
    };
    auto* total = static_cast<VarObject*>(named(new VarObject(nullptr), "Total"));
    const uint8_t variable[] = "\006vTotal";
    total->SetVariableName(variable);
    LayoutObject* box = named(new RectObject(nullptr), "Box");
    LayoutObject* locked = named(new RectObject(nullptr), "Locked");
    locked->fLayer = 2;
    // Total is the one object with a variable, so it heads its own group as "Total (vTotal)". Box
    // comes in the group after it, and Locked drops out because the loop below makes layer 2
    // unselectable.
    LayoutEditor* e = Editor({ box, total, locked });
    for (int layer = 0; layer < kLayerCount; ++layer)
        e->fProperties.layerSelectable[layer] = layer != 2;
    // The background page's objects are listed too.
    LayoutObject* back = named(new RectObject(e), "Back");
    // The sole object of page 0 is both its first and its last.
    e->fPages.pages[0] = { back, back };
    const char entryName[] = "\005Entry";
    // Copies the length byte and the five letters but not the terminating zero of the literal.
    std::memcpy(e->entry, entryName, sizeof entryName - 1);
    // The first item's text is the program's.
    const int16_t program = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
    ASSERT_NE(program, kTbResNoFile);
    PropsDialog::displayOption = 2;
    PropsDialog* dialog = OpenPropsDialog(nullptr);
    ASSERT_NE(dialog, nullptr);
    dialog->SetEditor(e);
    // Takes a copy of the names while the program's resource file is still open.
    const std::vector<std::string> names = dialog->ObjectNames();
    PropsDialog::displayOption = 1;
    TbResFileClose(program);
    // The form, the editable objects with their variables, then the others; the
    // object of a layer that takes no selection is left out.
    EXPECT_EQ(names, (std::vector<std::string> { "Form: Entry", "-", "Total (vTotal)", "-", "Back", "Box" }));
}

} // namespace
