// The form editor's program-wide tables and services over its objects: the property
// tables, unique names, the object walk, theme sets, templates and knobs.
#include "design/formeditor/FormDialogLists.h"
#include "design/formeditor/FormEditorStart.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/ObjectKnobs.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/ObjectTemplates.h"
#include "design/formobjects/PropertyTables.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "app/GlobalInit.h"
#include "app/ToolboxStart.h"
#include "framework/core/VArrayValue.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/services/FrameServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes into a new handle of the same size. The copy is left out for an empty vector,
// whose data() may be null. The tests pass the result straight to TbResourceAdd and do not dispose
// of it themselves.
Handle HandleOf(const Bytes& b)
{
    Handle h = TbHandleNew(int32_t(b.size()));
    if (!b.empty())
        std::memcpy(*h, b.data(), b.size());
    return h;
}

// Appends the low 16 bits, high byte first, whatever the byte order of the machine: 530 (0x0212)
// becomes 02 12.
void Put16(Bytes& b, int v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// Appends four bytes, high byte first: 530 becomes 00 00 02 12. The value is shifted as unsigned,
// so a negative id gives its two's complement bytes.
void Put32(Bytes& b, int32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(uint32_t(v) >> s));
}

// An 'XPRO' body: the name in 32 bytes, the count, the ids (big-endian).
Bytes PropertyList(const std::string& name, const std::vector<int32_t>& ids)
{
    // The name block is a length byte and room for 31 characters, filled up with zeros, so a
    // longer name must not be passed. "Form" with three ids makes 32 + 2 + 3 * 4 = 46 bytes.
    Bytes b(32, 0);
    b[0] = uint8_t(name.size());
    std::memcpy(b.data() + 1, name.data(), name.size());
    Put16(b, int(ids.size()));
    for (int32_t id : ids)
        Put32(b, id);
    return b;
}

// Builds a string list body: a big-endian count, then each item behind its own length byte, so an
// item can have 255 characters at most. "one", "two" and "Rectangle" take 2 + 4 + 4 + 10 = 20
// bytes.
Bytes StringList(const std::vector<std::string>& items)
{
    Bytes b;
    Put16(b, int(items.size()));
    for (const std::string& s : items) {
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    return b;
}

// The object writes its name as a length byte and up to 31 characters; only as many characters as
// the length says are taken.
std::string NameOf(const LayoutObject* o)
{
    uint8_t n[32];
    o->GetName(n);
    return std::string(reinterpret_cast<const char*>(n + 1), n[0]);
}

// Puts the length byte before the characters. Callers use Pascal(x).data() on the temporary
// vector, so the pointer is good only until the end of that full expression; whatever receives it
// has to copy the text at once.
std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> p { uint8_t(s.size()) };
    p.insert(p.end(), s.begin(), s.end());
    return p;
}

// The object is on the heap and has no parent. Whoever links it into a chain, or keeps it apart,
// is answerable for deleting it.
RectObject* Named(const std::string& name)
{
    auto* o = new RectObject(nullptr);
    o->SetName(Pascal(name).data());
    return o;
}

// Links a chain of siblings (parent null); answers the first.
LayoutObject* Chain(std::vector<LayoutObject*> objects)
{
    // The bound is written as i + 1 < size() because size() - 1 would wrap round to a huge number
    // for an empty vector. An empty vector gives null, a single object stays unlinked.
    for (size_t i = 0; i + 1 < objects.size(); ++i) {
        objects[i]->SetNext(objects[i + 1]);
        objects[i + 1]->SetPrevious(objects[i]);
    }
    return objects.empty() ? nullptr : objects[0];
}

// Deletes an object, everything below it and the siblings after it, but not those before it; null
// is accepted. To free a whole chain, pass its first object.
void DeleteTree(LayoutObject* o)
{
    while (o) {
        // The next sibling is read before the object is deleted, since the link goes with it.
        LayoutObject* next = o->GetNext();
        DeleteTree(o->GetFirstChild());
        // The children are gone by now, so the link is cleared before the object's own destructor
        // runs and could follow it.
        o->SetFirstChild(nullptr);
        delete o;
        o = next;
    }
}

// A rectangle that answers as a group, so that code asking IsGroup looks at its children. It lets
// the tests build nested trees without a real group object.
class GroupLike : public RectObject {
public:
    GroupLike() : RectObject(nullptr) {}
    bool IsGroup() const override { return true; }
};

// Gives each test a memory manager and the registered object kinds, and empties the program-wide
// tables afterwards. Property tables and templates outlive the objects that filled them, so
// without TearDown one test's tables would still answer in the next.
class FormObjectTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        RegisterLayoutObjectKinds();
    }
    void TearDown() override
    {
        ReleasePropertyTables();
        ClearObjectTemplates();
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    // Opens the shipped program resources read-only from the tests' share directory and sets the
    // byte order from that file before anything is read. The file stays open until TearDown. Tests
    // that bring their own resources do not call this.
    void OpenProgram()
    {
        const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile) << path;
        UseProgramByteOrder(fProgram);
    }
    // Stays kTbResNoFile in a test that does not call OpenProgram, which tells TearDown that there
    // is nothing to close.
    int16_t fProgram = kTbResNoFile;
};

// ---- Property tables

TEST_F(FormObjectTablesTest, PropertyTablesComeFromTheFixturesPropertyLists)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Tables.RSR").string();
    TbResFileCreateByName(path);
    const int16_t file = TbResFileOpenByName(path);
    ASSERT_NE(file, kTbResNoFile);
    const uint8_t none[] = { 0 };
    // Each resource is added with an empty name (a lone zero length byte); only type and id
    // identify it.
    auto add = [&](ResType type, int16_t id, const Bytes& b) { TbResourceAdd(HandleOf(b), type, id, none); };
    // Kind 0 lists id 530: every kind's table grows to it, the sub-object tables stay.
    add(kPropertyTableType, 2000, PropertyList("Form", { 60, 162, 530 }));
    // A kind's table comes from id 2000 + kind. The name ":804,3" means item 3 of string list 804,
    // counted from 1, which is "Rectangle" below. The ids stand out of order here, so the loader
    // may not count on sorted lists.
    add(kPropertyTableType, 2001, PropertyList(":804,3", { 222, 210 }));
    add(kPropertyTableType, 2003, PropertyList(":300", { 201 }));
    add(kPropertyTableType, 2005, PropertyList(":804,9", { 201 }));
    add(kPropertyTableType, 2037, PropertyList("List box", { 434 }));
    add(kPropertyTableType, 2040, PropertyList("Area kind", { 201 }));
    // The sub-object tables start at 2201: sub-object 1 is the column, sub-object 2 the header.
    add(kPropertyTableType, 2201, PropertyList("Column", { 451, 201 }));
    add(kPropertyTableType, 2202, PropertyList("Header", { 460 }));
    add(MakeOSType('S', 'T', 'R', '#'), 804, StringList({ "one", "two", "Rectangle" }));
    add(MakeOSType('S', 'T', 'R', ' '), 300, Bytes { 4, 'O', 'v', 'a', 'l' });
    // Loading comes after the last resource has been added, as the tables and the names behind
    // ":804,3" and ":300" are looked for in the open file.
    LoadPropertyTables();

    // Id 61 lies inside the table of kind 0 but is not listed. Id 60 belongs to kind 0 alone and
    // does not carry over to kind 1. For kind 37, id 0 lies below the table and 531 just past its
    // end at 530; both must answer false and not read outside it.
    struct Case {
        int16_t kind;
        int32_t id;
        bool has;
    } cases[] = {
        { 0, 60, true }, { 0, 530, true }, { 0, 61, false }, { 1, 222, true }, { 1, 60, false },
        { 2, 201, false }, // no 'XPRO' 2002: nothing applies
        { 3, 201, true }, { 37, 434, true }, { 37, 0, false }, { 37, 531, false }, { 101, 201, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(KindHasProperty(c.kind, c.id), c.has) << c.kind << " " << c.id;
    EXPECT_EQ(PropertyTableOf(2), nullptr);
    // The count is the size of the table, not the number of ids listed: kind 37 lists the single
    // id 434 and still has 530 entries, because the highest id of one kind sizes them all.
    for (int16_t kind : { 0, 1, 3, 37 }) {
        ASSERT_NE(PropertyTableOf(kind), nullptr) << kind;
        EXPECT_EQ(PropertyTableOf(kind)->GetCount(), 530) << kind;
    }
    ASSERT_NE(SubObjectPropertyTable(1), nullptr);
    EXPECT_EQ(SubObjectPropertyTable(1)->GetCount(), kLeastPropertyId);
    EXPECT_TRUE(SubObjectHasProperty(1, 451));
    EXPECT_FALSE(SubObjectHasProperty(1, 460));
    EXPECT_TRUE(SubObjectHasProperty(2, 460));
    EXPECT_EQ(SubObjectTableNames(), (std::vector<std::string> { "Column", "Header" }));

    // Names: a list item, a string resource, a missing item, the text itself; plug-in
    // kind 100 is item 40, kind 37 item 37.
    EXPECT_EQ(ClassKindName(1), "Rectangle");
    EXPECT_EQ(ClassKindName(3), "Oval");
    // The name of kind 5 is ":804,9", but the list has three items, so the answer is empty and not
    // the reference itself.
    EXPECT_EQ(ClassKindName(5), "");
    EXPECT_EQ(ClassKindName(37), "List box");
    EXPECT_EQ(ClassKindName(100), "Area kind");
    // Kind 2 has no table at all, so it has no name either.
    EXPECT_EQ(ClassKindName(2), "");
    // Kinds 0 and 37 have names as well but are not offered: the choices stay within the family of
    // kind 2, in the order of the kinds.
    EXPECT_EQ(ConversionChoices(2), (std::vector<std::pair<int16_t, std::string>> { { 1, "Rectangle" }, { 3, "Oval" } }))
        << "the family's kinds without a name are left out";

    // The object's answer counts only where its kind's table lists the id.
    RectObject rect(nullptr);
    // The table of kind 1 lists 222 and 210. Id 201 is missing from it, so the answer is 0
    // whatever the object itself would say.
    EXPECT_EQ(ObjectPropertyApplicability(rect, 222), 1);
    EXPECT_EQ(ObjectPropertyApplicability(rect, 201), 0);

    ASSERT_EQ(DialectNames().size(), 1u);
    EXPECT_EQ(DialectNames()[0], "<None>");
    TbResFileClose(file);
}

// Reads the three forms of a name: ":list,item", ":string" and plain text. Once a name starts with
// a colon it counts as a reference, and one that leads nowhere gives an empty text, never the
// reference.
TEST_F(FormObjectTablesTest, ResolvedNamesOfPropertyResources)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Names.RSR").string();
    TbResFileCreateByName(path);
    const int16_t file = TbResFileOpenByName(path);
    ASSERT_NE(file, kTbResNoFile);
    const uint8_t none[] = { 0 };
    TbResourceAdd(HandleOf(StringList({ "a", "b", "third" })), MakeOSType('S', 'T', 'R', '#'), 804, none);
    TbResourceAdd(HandleOf(Bytes { 3, 'o', 'w', 'n' }), MakeOSType('S', 'T', 'R', ' '), 300, none);
    // ":804,4" is past the end of a list of three, ":301" has no resource, ":x" is no number, and
    // ":804," and ":" lack theirs. Only "plain" comes back unchanged.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        { ":804,3", "third" }, { ":300", "own" }, { "plain", "plain" }, { ":804,4", "" }, { ":301", "" },
        { ":x", "" }, { ":804,", "" }, { ":", "" }, { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolvePropertyName(Pascal(c.name).data()), c.text) << c.name;
    TbResFileClose(file);
}

// Checks the shipped resources themselves, where the tests before it use small ones of their own.
// A change to the property lists in the program's file shows up here.
TEST_F(FormObjectTablesTest, TheShippedPropertyListsDescribeTheKinds)
{
    OpenProgram();
    LoadPropertyTables();
    // A missing shipped table fails here, never skips.
    for (int16_t kind = 0; kind <= 38; ++kind)
        ASSERT_NE(PropertyTableOf(kind), nullptr) << "'XPRO' " << 2000 + kind;
    ASSERT_NE(SubObjectPropertyTable(1), nullptr);
    ASSERT_NE(SubObjectPropertyTable(2), nullptr);
    // The pairs set neighbouring kinds against each other: 240 belongs to kind 12 but not to 13,
    // 434 to 37 but not to 14. A table loaded one id off would fail on these.
    const struct {
        int16_t kind;
        int32_t id;
        bool has;
    } cases[] = {
        { 0, 60, true }, { 0, 201, false }, { 1, 222, true }, { 1, 60, false }, { 4, 223, false },
        { 12, 240, true }, { 13, 240, false }, { 37, 434, true }, { 14, 434, false }, { 9, 360, true },
        // Texts and group boxes carry fonts, pictures their display: each under its own kind.
        { 7, 231, true }, { 8, 231, true }, { 7, 350, false }, { 5, 350, true }, { 6, 350, true }, { 5, 231, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindHasProperty(c.kind, c.id), c.has) << c.kind << " " << c.id;
    for (auto [kind, name] : { std::pair<int16_t, const char*> { 5, "Picture" }, { 6, "Library picture" },
                               { 7, "Text" }, { 8, "Group box" }, { 12, "Field" } }) {
        EXPECT_EQ(ClassKindName(kind), name) << kind;
    }
    // The objects' own kinds find their names.
    TextObject text(nullptr);
    ImageObject picture(nullptr);
    EXPECT_EQ(ClassKindName(text.GetClassKind()), "Text");
    EXPECT_EQ(ClassKindName(picture.GetClassKind()), "Picture");
    // Column and header ids must stay apart: 451 answers for the column and 460 for the header, as
    // in the small tables of the first test.
    EXPECT_TRUE(IsListBoxColumnProperty(451));
    EXPECT_FALSE(IsListBoxColumnProperty(460));
    EXPECT_TRUE(IsListBoxHeaderProperty(460));
    EXPECT_EQ(ClassKindName(1), "Rectangle");
    EXPECT_EQ(ClassKindName(37), "List box");
}

// ---- Names

TEST_F(FormObjectTablesTest, UniqueNamesAreCutCleanedAndNumbered)
{
    const std::string long31(31, 'N');
    // For "Rect" the number 1 is taken, so 2 follows. The name with \x01 has 40 characters:
    // cutting first leaves "Ab", \x01 and 28 x, and dropping the control character then leaves 30
    // characters. Cleaning before cutting would leave 29 x.
    struct Case {
        std::string proposed;
        std::string expected;
        const char* what;
    } cases[] = {
        { "Oval", "Oval", "no clash keeps the name" },
        { "Rect", "Rect2", "Rect and Rect1 are taken" },
        { "Field3", "Field1", "trailing digits are replaced" },
        { std::string("Ab\x01") + std::string(37, 'x'), "Ab" + std::string(28, 'x'), "cut to 31, control characters out" },
        { long31, std::string(30, 'N') + "1", "31 characters that clash lose one" },
        { "Inner", "Inner1", "a group's child counts" },
        { "Apart", "Apart1", "objects held apart count" },
        { "Back", "Back1", "the background page counts" },
    };
    // The editor and its objects are built anew for each case, so a name given in one case cannot
    // be taken in the next.
    for (const Case& c : cases) {
        LayoutEditor editor;
        GroupLike* group = new GroupLike;
        group->SetName(Pascal("Group").data());
        group->SetFirstChild(Named("Inner"));
        // Page 0 is the background and page 1 the only page of the form, hence two entries for a
        // last page of 1.
        editor.fPages.lastPage = 1;
        editor.fPages.pages.assign(2, { nullptr, nullptr });
        editor.fPages.pages[0].first = Named("Back");
        editor.fPages.pages[1].first = Chain({ Named("Rect"), Named("Rect1"), Named("Field3"), Named(long31), group });
        editor.fApartObjects = Named("Apart");
        // The object to be named is in none of the editor's lists, so its own empty name takes no
        // part in the search and it has to be deleted by hand below.
        RectObject* object = Named("");
        editor.MakeUniqueObjectName(Pascal(c.proposed).data(), object);
        EXPECT_EQ(NameOf(object), c.expected) << c.what;
        delete object;
        DeleteTree(editor.fApartObjects);
        // The chain has just been deleted; the pointer is cleared so that the editor's destructor
        // does not find it.
        editor.fApartObjects = nullptr;
    }
}

// The object is on the page under the very name proposed. The search has to pass over the object
// it is naming, or setting a name again would turn "Button" into "Button1".
TEST_F(FormObjectTablesTest, AnObjectDoesNotClashWithItself)
{
    LayoutEditor editor;
    editor.fPages.lastPage = 1;
    editor.fPages.pages.assign(2, { nullptr, nullptr });
    RectObject* self = Named("Button");
    editor.fPages.pages[1].first = self;
    editor.MakeUniqueObjectName(Pascal("Button").data(), self);
    EXPECT_EQ(NameOf(self), "Button");
}

// All trailing digits go before the number is added, so "123" with 4 becomes "4" and not "1234".
// The result stays within 31 characters: 100 needs three places, so 28 of the 31 letters remain.
TEST_F(FormObjectTablesTest, NumbersReplaceTrailingDigits)
{
    const struct {
        std::string name;
        int n;
        std::string expected;
    } cases[] = {
        { "Rect3", 1, "Rect1" }, { "Rect", 12, "Rect12" }, { "123", 4, "4" },
        { std::string(31, 'a'), 100, std::string(28, 'a') + "100" },
    };
    for (const auto& c : cases) {
        // The name is changed in place, so the buffer has the full 32 bytes and the text may grow.
        // One byte more than the characters is copied, for the length byte.
        uint8_t name[32] = { 0 };
        std::memcpy(name, Pascal(c.name).data(), c.name.size() + 1);
        AppendNumberToName(name, c.n);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.expected) << c.name;
    }
}

// ---- The walk

struct Tree {
    // a (group: a1, a2 (group: a21)), b, c
    GroupLike* a = new GroupLike;
    RectObject* a1 = Named("a1");
    GroupLike* a2 = new GroupLike;
    RectObject* a21 = Named("a21");
    RectObject* b = Named("b");
    RectObject* c = Named("c");
    // The inner levels are linked first: a21 under a2, then a1 and a2 as a chain under a, and last
    // the top level a, b, c, whose objects have no parent.
    Tree()
    {
        a->SetName(Pascal("a").data());
        a2->SetName(Pascal("a2").data());
        a2->SetFirstChild(a21);
        a->SetFirstChild(Chain({ a1, a2 }));
        Chain({ a, b, c });
    }
    // Deleting from a reaches b and c as its siblings and the rest as its descendants, so nothing
    // else is freed by hand.
    ~Tree() { DeleteTree(a); }
};

// Runs the iterator to its end from wherever it stands and leaves it there, so a second walk needs
// Restart first. Each name is followed by a space, which is why the expected texts end in one.
std::string Walk(LayoutObjectIterator& it)
{
    std::string s;
    for (; it.Current(); it.Advance())
        s += NameOf(it.Current()) + " ";
    return s;
}

TEST_F(FormObjectTablesTest, TheWalkIsDepthFirstAndFiltersTheSelection)
{
    Tree t;
    // With a21 and c selected, a walk into groups finds a21 although neither a nor a2 is selected:
    // the selection filters what is yielded, not what is entered. Without entering groups only c
    // is found. A walk started at b does not go back to a.
    const struct {
        std::vector<LayoutObject*> selected;
        bool selectedOnly, intoGroups;
        LayoutObject* start;
        std::string expected;
    } cases[] = {
        { {}, false, true, t.a, "a a1 a2 a21 b c " },
        { {}, false, false, t.a, "a b c " },
        { {}, false, true, t.b, "b c " },
        { { t.a21, t.c }, true, true, t.a, "a21 c " },
        { { t.a21, t.c }, true, false, t.a, "c " },
        { { t.a }, true, false, t.a, "a " },
        { {}, true, true, t.b, "" },
    };
    for (const auto& c : cases) {
        // The cases share one tree, so the selection of the case before is wiped first.
        for (LayoutObject* o : { (LayoutObject*)t.a, (LayoutObject*)t.a1, (LayoutObject*)t.a2, (LayoutObject*)t.a21,
                                 (LayoutObject*)t.b, (LayoutObject*)t.c })
            o->fSelected = 0;
        for (LayoutObject* o : c.selected)
            o->fSelected = 1;
        LayoutObjectIterator it(c.start, c.selectedOnly, c.intoGroups, false);
        EXPECT_EQ(Walk(it), c.expected);
        // Restart goes back to the first object and keeps the filters, so the same text must come
        // out again.
        it.Restart();
        EXPECT_EQ(Walk(it), c.expected) << "again after Restart";
    }
    // Starts with the children of the group and does not yield the group itself. It stops short of
    // b, which a walk from a would go on to.
    LayoutGroupIterator children(t.a, true);
    EXPECT_EQ(Walk(children), "a1 a2 a21 ") << "the group's next sibling ends it";
    // Without entering groups a2 is still yielded, as a child of a, but its own child a21 is not.
    LayoutGroupIterator flat(t.a, false);
    EXPECT_EQ(Walk(flat), "a1 a2 ");
}

// Next begins after the object given, First with that object itself. Both enter a group only while
// it is not selected, since a selected group stands for its children.
TEST_F(FormObjectTablesTest, TheSelectionInTheTreeStopsAtASelectedGroup)
{
    Tree t;
    t.a2->fSelected = 1;
    t.a21->fSelected = 1;
    t.c->fSelected = 1;
    EXPECT_EQ(NextSelectedInTree(t.a), t.a2) << "a selected group, its children not visited";
    // The child a21 is selected too but is passed over because a2 is. From a2 the search climbs to
    // a, goes on to b, which is not selected, and stops at c.
    EXPECT_EQ(NextSelectedInTree(t.a2), t.c) << "climbing back through the parents";
    EXPECT_EQ(NextSelectedInTree(t.c), nullptr);
    EXPECT_EQ(FirstSelectedInTree(t.c), t.c);
    EXPECT_EQ(FirstSelectedInTree(t.a1), t.a2);
    // With a2 no longer selected its children count again, so the search from a1 goes down to a21.
    t.a2->fSelected = 0;
    EXPECT_EQ(NextSelectedInTree(t.a1), t.a21) << "into a group that is not selected";
}

TEST_F(FormObjectTablesTest, DeepNestingNeverYieldsAnObjectTwice)
{
    // 80 levels of groups, each with a sibling after it: the stack fills at 63.
    GroupLike* top = new GroupLike;
    GroupLike* at = top;
    // Holds the top at index 0, then the inner group and its sibling for each level. The inner
    // group of level n is at 2n - 1 and the sibling at 2n, which the check at the end relies on.
    std::vector<LayoutObject*> all { top };
    for (int level = 1; level < 80; ++level) {
        GroupLike* inner = new GroupLike;
        RectObject* after = Named("s" + std::to_string(level));
        at->SetFirstChild(Chain({ inner, after }));
        all.push_back(inner);
        all.push_back(after);
        at = inner;
    }
    std::set<LayoutObject*> seen;
    int yielded = 0;
    for (LayoutObjectIterator it(top, false, true, false); it.Current(); it.Advance()) {
        EXPECT_TRUE(seen.insert(it.Current()).second) << "yielded twice";
        // The tree has 1 + 2 * 79 = 159 objects, so 1000 is reached only by a walk that goes round
        // in circles. The test then stops at once instead of hanging.
        ASSERT_LT(++yielded, 1000) << "the walk does not end";
    }
    // Everything down to the bound is walked, every sibling that was pushed included.
    for (int level = 1; level <= LayoutObjectIterator::kMaxWalkDepth; ++level)
        EXPECT_TRUE(seen.count(all[size_t(2 * level)])) << "sibling of level " << level;
    DeleteTree(top);
}

// Holding an id and being themed are two things: the set keeps any id it is given, but only ids of
// the theme sections count as themed. Here 300 is contained without being themed.
TEST_F(FormObjectTablesTest, ThemeSetsAddRemoveAndThemeEverySection)
{
    RectObject o(nullptr);
    o.Themes().Set(475, true);
    o.Themes().Set(475, true);
    EXPECT_EQ(o.Themes().Ids().size(), 1u) << "a present id is not added twice";
    o.Themes().Set(300, true);
    EXPECT_TRUE(o.Themes().Contains(300));
    EXPECT_FALSE(o.Themes().IsThemed(300)) << "outside the sections";
    EXPECT_TRUE(o.Themes().IsThemed(475));
    o.Themes().Set(475, false);
    EXPECT_FALSE(o.Themes().Contains(475));
    // Sets the object's flag and puts in every id from 470 to 481. The next one, 482, is checked
    // to lie outside.
    o.ThemeAll();
    EXPECT_EQ(o.fThemed, 1);
    for (int32_t id = 470; id <= 481; ++id)
        EXPECT_TRUE(o.Themes().IsThemed(id)) << id;
    EXPECT_FALSE(o.Themes().IsThemed(482));
    RectObject copy(nullptr);
    copy.Themes().CopyFrom(o.Themes());
    EXPECT_EQ(copy.Themes().Ids(), o.Themes().Ids());
}

// ---- Templates

TEST_F(FormObjectTablesTest, TemplatesWriteTheirChunksAndReadBack)
{
    RectObject rect(nullptr);
    // The values differ from each other and are read back below, partly from the stored template
    // and partly from an object it is applied to, so a field dropped or swapped on the way shows.
    rect.fForeColor = 0x123456;
    rect.fDrawing.penWidth = 3;
    rect.fLookNumber = 4;
    rect.Themes().Set(472, true);
    StoreAsTemplate(rect);
    GroupLike group;
    // Storing a group is accepted but leaves no template, so neither the written bytes nor any
    // slot shows it.
    StoreAsTemplate(group);
    Handle h = WriteObjectTemplates();
    ASSERT_NE(h, nullptr);
    const std::string bytes(*h, size_t(TbHandleGetSize(h)));
    // Finds the first place of a chunk id by its four bytes as an OSType lies in memory on this
    // machine, not by its letters as text. An id that is not there gives npos.
    auto at = [&](const char* id) {
        OSType t = MakeOSType(id[0], id[1], id[2], id[3]);
        return bytes.find(std::string(reinterpret_cast<const char*>(&t), 4));
    };
    ASSERT_NE(at("Tmpl"), std::string::npos);
    ASSERT_NE(at("Vers"), std::string::npos);
    ASSERT_NE(at("DRAW"), std::string::npos);
    ASSERT_NE(at("RECT"), std::string::npos);
    // The header and version come before the drawing values, and those before the chunk of the
    // kind. A kind with nothing stored, such as the oval, writes no chunk.
    EXPECT_LT(at("Tmpl"), at("Vers"));
    EXPECT_LT(at("Vers"), at("DRAW"));
    EXPECT_LT(at("DRAW"), at("RECT"));
    EXPECT_EQ(at("OVAL"), std::string::npos);
    EXPECT_EQ(at("GRUP"), std::string::npos) << "groups have no template";

    // The templates are emptied first, so whatever is found afterwards can only have come out of
    // the handle. A result of 0 means that reading succeeded.
    ClearObjectTemplates();
    EXPECT_EQ(ReadObjectTemplates(h), 0);
    // The handle goes before the templates are looked at, so they may not point into it.
    TbHandleDispose(h);
    const LayoutObject* back = TemplateAt(TemplateSlotOf(rect));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->fForeColor, 0x123456);
    EXPECT_EQ(back->fLookNumber, 4);
    EXPECT_TRUE(back->Themes().Contains(472));
    // Only the slot of the rectangle may be filled; the group must not have landed in another one.
    for (int slot = 0; slot < kTemplateSlotCount; ++slot) {
        if (slot != TemplateSlotOf(rect)) {
            EXPECT_EQ(TemplateAt(slot), nullptr) << slot;
        }
    }

    // Applying copies the template of the object's own kind into it and answers true. A kind
    // without a template answers false, as the oval does, even though the rectangle has one.
    RectObject drawn(nullptr);
    EXPECT_TRUE(ApplyTemplate(drawn));
    EXPECT_EQ(drawn.fDrawing.penWidth, 3);
    OvalObject oval(nullptr);
    EXPECT_FALSE(ApplyTemplate(oval)) << "no oval template";
}

TEST_F(FormObjectTablesTest, SavedTemplatesAreInTheOverlayAndAMissingResourceLeavesNone)
{
    testsupport::TempDir dir;
    const std::string overlay = (dir.path() / "Res7Q.RSR").string();
    // From here on saving goes to a file in the temporary directory and not to the user's own.
    SetProgramOverlayPath(overlay);
    RectObject rect(nullptr);
    rect.fBackColor = 0x00AA00;
    StoreAsTemplate(rect);
    ASSERT_TRUE(SaveObjectTemplates());
    // Memory is emptied and the files are closed, so the template now exists only in the overlay
    // file.
    ClearObjectTemplates();
    CloseProgramResourceFiles();

    // A missing 'FOpt' 1001 leaves every template empty.
    StoreAsTemplate(rect);
    // A missing resource is no error: the result is still 0, yet the template stored just before
    // is gone. Loading replaces what is in memory and does not add to it.
    EXPECT_EQ(LoadObjectTemplates(), 0);
    for (int slot = 0; slot < kTemplateSlotCount; ++slot)
        EXPECT_EQ(TemplateAt(slot), nullptr) << slot;

    // The overlay file reopened holds the template.
    const int16_t file = TbResFileOpenByName(overlay, kTbResPermRead);
    ASSERT_NE(file, kTbResNoFile);
    EXPECT_EQ(LoadObjectTemplates(), 0);
    const LayoutObject* back = TemplateAt(TemplateSlotOf(rect));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->fBackColor, 0x00AA00);
    TbResFileClose(file);
    // The overlay path is program-wide. It is put back so that a later test does not write into a
    // directory that has been removed.
    SetProgramOverlayPath("");
}

// ---- Knobs

// A knob set of fixed sizes whose pictures never load: it inverts squares.
class PlainKnobs : public CObjectResizeKnob_Base {
public:
    // The reload is called in this constructor and not left to the base class: while a base
    // constructor runs, the virtual LoadKnobPictures below would not yet be the one called.
    explicit PlainKnobs(int16_t size) : fSize(size) { ReloadKnobPictures(); }
    VCachedBitmap* GetKnobBitmap(int32_t) const override { return nullptr; }
    int16_t GetKnobWidth(int32_t) const override { return fSize; }
    int16_t GetKnobHeight(int32_t) const override { return fSize; }
    int16_t GetMaxKnobWidth() const override { return fSize; }
    int16_t GetMaxKnobHeight() const override { return fSize; }
    bool LoadKnobPictures() override { return false; }

private:
    int16_t fSize;
};

TEST_F(FormObjectTablesTest, KnobsAreHitInTheirOrderAndOnlyWherePresent)
{
    // Rectangles are top, left, bottom, right and points are vertical, horizontal. Knobs 1 to 4
    // are the corners (top-left, top-right, bottom-left, bottom-right), 5 and 6 the left and right
    // middle, 7 and 8 the top and bottom middle.
    PlainKnobs knobs(6);
    // A middle knob needs a side longer than four knobs: with size 6 a width of 24 has none and 25
    // has one. In the 4 by 4 rectangle the corners overlap, and the lowest number wins: {12, 12}
    // lies in all four and gives 1, {15, 12} lies in both bottom ones and gives 3.
    const struct {
        TbRect rect;
        TbPoint point;
        int16_t knob;
        const char* what;
    } cases[] = {
        { { 10, 10, 10, 10 }, { 10, 10 }, 1, "zero size: the top-left knob" },
        { { 10, 10, 10, 10 }, { 12, 12 }, 1, "zero size: no other knob" },
        { { 10, 10, 10, 34 }, { 10, 22 }, 0, "4 knob widths: no top-middle knob" },
        { { 10, 10, 10, 35 }, { 10, 22 }, 7, "one pixel wider: a top-middle knob" },
        { { 10, 10, 10, 35 }, { 10, 35 }, 2, "top-right" },
        { { 10, 10, 10, 35 }, { 12, 35 }, 2, "a line's second end is top-right" },
        { { 10, 10, 40, 40 }, { 25, 10 }, 5, "left-middle" },
        { { 10, 10, 40, 40 }, { 25, 40 }, 6, "right-middle" },
        { { 10, 10, 40, 40 }, { 40, 10 }, 3, "bottom-left" },
        { { 10, 10, 40, 40 }, { 40, 40 }, 4, "bottom-right" },
        { { 10, 10, 40, 40 }, { 40, 25 }, 8, "bottom-middle" },
        { { 10, 10, 40, 40 }, { 25, 25 }, 0, "inside: no knob" },
        { { 10, 10, 14, 14 }, { 12, 12 }, 1, "overlapping: top-left first" },
        { { 10, 10, 14, 14 }, { 12, 15 }, 2, "overlapping: then top-right" },
        { { 10, 10, 14, 14 }, { 15, 12 }, 3, "overlapping: bottom-left before bottom-right" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(knobs.HitTestKnobs(c.rect, c.point), c.knob) << c.what;
}

TEST_F(FormObjectTablesTest, KnobSizesComeFromTheShippedPicturesOrAreZero)
{
    {
        // Without the program's pictures: no sizes, no knob is hit.
        CObjectResizeKnob resize(kResizeKnobPicture);
        // Made before the program's file is open, so no picture can be found. With a size of 0
        // even a point exactly on the corner hits nothing.
        CObjectBuildingKnob building(kBuildingKnobPictures);
        EXPECT_FALSE(resize.PicturesLoaded());
        EXPECT_FALSE(building.PicturesLoaded());
        EXPECT_EQ(resize.GetKnobWidth(1), 0);
        EXPECT_EQ(building.GetMaxKnobWidth(), 0);
        EXPECT_EQ(resize.HitTestKnobs({ 0, 0, 20, 20 }, { 0, 0 }), 0);
    }
    OpenProgram();
    // New sets are made once the file is open; the ones above are not used again.
    CObjectResizeKnob resize(kResizeKnobPicture);
    CObjectBuildingKnob building(kBuildingKnobPictures);
    ASSERT_TRUE(resize.PicturesLoaded()) << "'PICT' 812";
    ASSERT_TRUE(building.PicturesLoaded()) << "'PICT' 813 to 820";
    EXPECT_EQ(resize.GetKnobWidth(16), 7);
    EXPECT_EQ(resize.GetKnobHeight(128), 7);
    // Each knob has a mask of one bit, from 1 to 128 for the eight knobs.
    for (int32_t mask : { 1, 2, 4, 8, 16, 32, 64, 128 })
        EXPECT_EQ(building.GetKnobWidth(mask), 7) << mask;
    // A mask must name exactly one knob. None (0), two at once (3), a bit beyond the eighth (256)
    // and all bits (-1) give no size and no picture.
    for (int32_t mask : { 0, 3, 256, -1 }) {
        EXPECT_EQ(building.GetKnobWidth(mask), 0) << mask;
        EXPECT_EQ(building.GetKnobBitmap(mask), nullptr) << mask;
    }
    // The middle of the bottom side is (20 + 60) / 2 = 40 across, which is knob 8.
    EXPECT_EQ(resize.HitTestKnobs({ 20, 20, 60, 60 }, { 60, 40 }), 8);
}

// The eight knobs of a selected rectangle drawn onto a white surface, saved and read
// back: each sits where HitTestKnobs finds it.
TEST_F(FormObjectTablesTest, KnobPixelsTakeTheHighlightsHueAndSaturationAndKeepTheirValue)
{
    // The expected colours hold for a highlight of 0x3366CC, the one the last case names.
    const RGBColor highlight = TbOrd6510();
    // The largest channel of the pixel is its value; the highlight gives the proportions, here
    // 0x33 : 0x66 : 0xCC or 1/4 : 1/2 : 1. Grey 0x80 therefore becomes 0x20, 0x40, 0x80. Pure red
    // has the value 0xFF just as white has, so both give 0x4080FF.
    struct Case {
        uint32_t pixel, tinted;
    } cases[] = {
        { 0x000000, 0x000000 }, // black stays black
        { 0x808080, 0x204080 }, // grey: half the value
        { 0xFFFFFF, 0x4080FF }, // white: the highlight's hue at full value
        { 0xFF0000, 0x4080FF }, // the hue of the picture does not count
        { 0x3366CC, 0x3366CC }, // the highlight itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(KnobTint(c.pixel, highlight), c.tinted) << std::hex << c.pixel;
}

TEST_F(FormObjectTablesTest, DrawnKnobsSitWhereTheyAreHit)
{
    OpenProgram();
    // Notes whether the look handlers were there already, so that the end of the test releases
    // them only if this test made them.
    const bool madeLooks = !LookHandlersAreMade();
    InitLookHandlers();
    testsupport::TempDir dir;
    const TbRect rect { 20, 20, 60, 70 };
    // Paints one knob set on a white 100 by 100 surface and reads it back through a PNG file in
    // the temporary directory. The caller has to destroy the surface it gets. A failed save is
    // only reported, which is why the caller checks the result for null.
    auto draw = [&](const CObjectResizeKnob_Base& knobs, const char* file) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        gdi::HDC dc = gdi::CreateSurfaceDC(surface);
        {
            // The painter lives in a block of its own so that it is finished before its device
            // context is deleted.
            VPainter painter(dc, true);
            knobs.DrawKnobs(painter, rect, 0);
        }
        gdi::DeleteDC(dc);
        // Drawing still pending is written out before the pixels are saved.
        cairo_surface_flush(surface);
        EXPECT_TRUE(testsupport::SaveSurfacePng(surface, dir.path() / file));
        cairo_surface_destroy(surface);
        return testsupport::LoadPngArgb(dir.path() / file);
    };
    // The centres are vertical, horizontal: the middle of the sides is (20 + 60) / 2 = 40 down and
    // (20 + 70) / 2 = 45 across. The numbers below follow the same order, entry by entry.
    const TbPoint centres[8] = { { 20, 20 }, { 20, 70 }, { 20, 45 }, { 40, 20 }, { 40, 70 }, { 60, 20 }, { 60, 70 }, { 60, 45 } };
    const int16_t numbers[8] = { 1, 2, 7, 5, 6, 3, 4, 8 };

    CObjectResizeKnob pictures(kResizeKnobPicture);
    ASSERT_TRUE(pictures.PicturesLoaded());
    // Size 7 is that of the shipped pictures too, so one set of pixel offsets serves both. A knob
    // reaches 3 pixels to each side of its centre: 3 up and left is its corner, 5 is outside.
    PlainKnobs plain(7);
    for (const CObjectResizeKnob_Base* knobs : { (const CObjectResizeKnob_Base*)&pictures, (const CObjectResizeKnob_Base*)&plain }) {
        cairo_surface_t* image = draw(*knobs, knobs == &plain ? "plain.png" : "pictures.png");
        ASSERT_NE(image, nullptr);
        for (int i = 0; i < 8; ++i) {
            const TbPoint p = centres[i];
            EXPECT_EQ(knobs->HitTestKnobs(rect, p), numbers[i]);
            // The knob's frame corner is black in both sets (a picture's frame, an
            // inverted white square).
            EXPECT_EQ(testsupport::PixelAt(image, p.h - 3, p.v - 3), 0xFF000000u) << "knob " << numbers[i];
            EXPECT_EQ(testsupport::PixelAt(image, p.h - 5, p.v - 5), 0xFFFFFFFFu) << "outside knob " << numbers[i];
        }
        // PixelAt takes the horizontal place first, so this is the centre of the rectangle, 45
        // across and 40 down.
        EXPECT_EQ(testsupport::PixelAt(image, 45, 40), 0xFFFFFFFFu) << "the rectangle's inside is untouched";
        if (knobs == &pictures) {
            // The mask leaves the inside half see-through: the picture's grey in the
            // highlight's hue (0x204080) over the white shows lighter, its hue kept.
            const uint32_t c = testsupport::PixelAt(image, 20, 20);
            // Half of 0x204080 and half of white come to about 0x8F, 0x9F, 0xBF. The check asks
            // only for the bounds and the order red, green, blue, so rounding in the blend does
            // not matter.
            const uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            EXPECT_TRUE(r > 0x20 && r < 0xFF && g > 0x40 && b > 0x80 && b < 0xFF && r < g && g < b)
                << std::hex << c << ": the tinted grey blended half with the white";
        }
        cairo_surface_destroy(image);
    }
    if (madeLooks)
        ReleaseLookHandlers();
}

// ---- The choice-list pop-ups

TEST_F(FormObjectTablesTest, ChoiceListItemsAndTheirNumbers)
{
    DialogVariables dialog;
    // The variable lists the ids separated by \r, and items are counted from 1: item 1 is -1, item
    // 2 is 7, item 3 is 3. Items 0 and 4 are outside and give 0.
    dialog["tList800Ref"] = "-1\r7\r3";
    EXPECT_EQ(ChoiceListIdAt(dialog, 1), -1);
    EXPECT_EQ(ChoiceListIdAt(dialog, 3), 3);
    EXPECT_EQ(ChoiceListIdAt(dialog, 0), 0);
    EXPECT_EQ(ChoiceListIdAt(dialog, 4), 0);
    // Goes the other way, from an id to its item: 7 is the second, so 2 is returned and also
    // written as text into the pop-up's variable. An id that is not in the list returns 0.
    EXPECT_EQ(SelectChoiceList(dialog, "tChList801", 7), 2);
    EXPECT_EQ(dialog["tChList801"], "2");
    EXPECT_EQ(SelectChoiceList(dialog, "tChList801", 99), 0);
}

// A rectangle sorts the coordinates, a line does not: its first point stays in top and left, its
// second in bottom and right. From {10, 20} to {30, 5} the box is {10, 5, 30, 20}, but the line
// keeps {10, 20, 30, 5} with right less than left, which is how its slope is kept.
TEST_F(FormObjectTablesTest, TwoPointsMakeTheEnclosingBoxAndALineKeepsItsDirection)
{
    struct Case {
        TbPoint a, b;
        TbRect box, line;
    } cases[] = {
        { { 10, 20 }, { 30, 5 }, { 10, 5, 30, 20 }, { 10, 20, 30, 5 } },
        { { 50, 60 }, { 5, 70 }, { 5, 60, 50, 70 }, { 50, 60, 5, 70 } },
        { { 30, 40 }, { 30, 40 }, { 30, 40, 30, 40 }, { 30, 40, 30, 40 } },
    };
    RectObject rect(nullptr);
    LineObject line(nullptr);
    auto same = [](const TbRect& x, const TbRect& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (const Case& c : cases) {
        EXPECT_TRUE(same(rect.RectFromPoints(c.a, c.b), c.box)) << c.a.v << "," << c.a.h;
        EXPECT_TRUE(same(rect.RectFromPoints(c.b, c.a), c.box)) << "either order";
        EXPECT_TRUE(same(line.RectFromPoints(c.a, c.b), c.line)) << c.a.v << "," << c.a.h;
    }
}

TEST_F(FormObjectTablesTest, FormatNamesShowBuiltInFormatsByTheirShippedNames)
{
    OpenProgram();
    // The offset is added to the first character, and the sum picks the format: 1 + 8 = 9 is the
    // same time format as \x09, and 2 + 16 = 18 the same picture format as \x12. From 32 on the
    // text is shown as stored, without the offset: '#' is 35, and 1 + 40 = 41. The literal "\x01"
    // "abc" is split because a to c would be read as hex digits.
    struct Case {
        std::string stored;
        int32_t offset;
        std::string shown;
    } cases[] = {
        { "", 0, "" },
        { "\x11", 0, "Truncated (centered)" },  // 16-31: picture formats
        { "\x12", 0, "Scaled to fit" },
        { "\x09", 0, "HH:MM:SS" },              // 8-15: time formats
        { "\x01", 8, "HH:MM:SS" },              // a time field's first format
        { "\x02", 16, "Scaled to fit" },        // a picture field's second
        { "###,##0", 0, "###,##0" },            // a format of its own
        { "\x01" "abc", 40, "\x01" "abc" },     // the offset lifts it to 32 or more
    };
    for (const Case& c : cases) {
        uint8_t stored[256] = { uint8_t(c.stored.size()) };
        std::memcpy(stored + 1, c.stored.data(), c.stored.size());
        // The length starts at 255, so a call that left the buffer untouched would not pass for
        // the empty result the first case expects.
        uint8_t shown[256] = { 0xFF };
        FormatNameText(stored, shown, c.offset);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(shown + 1), shown[0]), c.shown) << int(c.stored.empty() ? 0 : c.stored[0]);
    }
    // A variable shows its built-in format by name in the property list, a format of
    // its own as it is.
    VarObject variable(nullptr);
    // Property 170 gives the display format as the property list shows it. No offset is involved
    // here: the stored byte 9 already lies among the time formats.
    LayoutPropertyValue value;
    variable.SetDisplayFormat(std::string("\x09"));
    ASSERT_TRUE(variable.GetProperty(170, &value));
    EXPECT_EQ(value.text, u"HH:MM:SS");
    variable.SetDisplayFormat("0.00");
    ASSERT_TRUE(variable.GetProperty(170, &value));
    EXPECT_EQ(value.text, u"0.00");
}

} // namespace

namespace {

// The next run: the form editor's stop saves a changed template into the user's
// overlay, and a new process of the program's test binary reads it back at its start.
TEST_F(FormObjectTablesTest, TemplatesChangedInOneRunAreTheNextRunsDefaults)
{
    OpenProgram();
    testsupport::TempDir dir;
    // The "settings" directory is not made by the test, so saving has to create it along with the
    // file.
    const std::string overlay = (dir.path() / "settings" / "Res7Q.RSR").string();
    SetProgramOverlayPath(overlay);
    // Starting reads the saved templates, as the second run relies on, so the new template is
    // stored only after it. StopFormEditor then writes it without a save call in the test.
    StartFormEditor();
    OvalObject oval(nullptr);
    oval.fForeColor = 0x336699;
    StoreAsTemplate(oval);
    StopFormEditor();
    CloseProgramResourceFiles();
    SetProgramOverlayPath("");
    ASSERT_TRUE(std::filesystem::exists(overlay));

    // The path goes to the second process through the environment, which it inherits.
    setenv("SEVENQ_TEMPLATE_OVERLAY", overlay.c_str(), 1);
    std::string output;
    // /proc/self/exe is Linux's link to the running binary, so the same program is started again
    // with a filter that picks the one test below.
    const int status = testsupport::RunProgram(
        { std::filesystem::read_symlink("/proc/self/exe").string(),
          "--gtest_filter=FormObjectTablesTest.NextRunReadsTheSavedTemplates" },
        &output);
    // Without this, the test below would also do its work when it is reached in this process,
    // instead of returning at once.
    unsetenv("SEVENQ_TEMPLATE_OVERLAY");
    EXPECT_EQ(status, 0) << output;
    // A status of 0 alone is not enough, since a filter that matches no test can also end with 0.
    // The output has to say that one test ran and passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Run by the test above in its own process.
TEST_F(FormObjectTablesTest, NextRunReadsTheSavedTemplates)
{
    const char* overlay = getenv("SEVENQ_TEMPLATE_OVERLAY");
    if (!overlay)
        return; // only as the second run of the test above
    OpenProgram();
    // The overlay is opened beside the program's file before the form editor starts, as
    // StartFormEditor looks for the templates in the files open at that moment.
    const int16_t file = TbResFileOpenByName(overlay, kTbResPermRead);
    ASSERT_NE(file, kTbResNoFile);
    StartFormEditor();
    OvalObject drawn(nullptr);
    // Nothing in this process has stored an oval template, so one that applies, with the colour
    // set in the first run, must have come from the file.
    ASSERT_TRUE(ApplyTemplate(drawn)) << "the oval template of the run before";
    EXPECT_EQ(drawn.fForeColor, 0x336699);
    StopFormEditor();
    TbResFileClose(file);
}

} // namespace
