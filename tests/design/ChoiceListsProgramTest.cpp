// Choice lists the way the program goes: a database made by the program's own start
// ("--new") has an empty 50-byte directory; a list created, named and saved there from
// a list context is, in the next run (a new process), read by the open and loaded back
// with the same items, levels, styles, references and icons.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListLines.h"
#include "storage/PseudoResources.h"
#include "tests/support/ProgramRunInChild.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace dbrun;
using ChoiceListsProgramTest = DatabaseRunFixture;

// Holds text as a Pascal string: "Warm" becomes the byte 4 followed by its four characters. The
// text may have at most 255 bytes, because the length is one byte and the buffer has 256. A
// temporary P lives until the end of the full expression that makes it, so its bytes serve only
// for that one call.
struct P {
    explicit P(const std::string& s)
    {
        bytes[0] = uint8_t(s.size());
        std::memcpy(bytes + 1, s.data(), s.size());
    }
    uint8_t bytes[256] {};
};

// Appends one item to the chain whose ends are first and last, which may be the list's own top
// level or a sub-level kept in local variables. The append call takes the reference as 16 bits,
// which would turn 70000 into 4464, so the full 32-bit value is written into the item afterwards,
// together with the icon.
ListItemHandle Add(ListContext* list, const std::string& text, int32_t ref, uint8_t style, int32_t icon,
                   ListItemHandle* first, ListItemHandle* last)
{
    ListItemHandle item = AppendListItem(list, P(text).bytes, int16_t(ref), 0, 0, nullptr, 0, 0, style, first, last);
    if (item) {
        (**item).ref = ref;
        (**item).iconId = icon;
    }
    return item;
}

// "text/ref/style/icon" of every item, "(" and ")" around sub-levels.
std::string Shape(ListItemHandle first)
{
    std::string out;
    // Follows the next links on one level and recurses into each sub-level, so a parent's children
    // are printed straight after it and before its next sibling.
    for (ListItemHandle i = first; i; i = (**i).next) {
        uint8_t text[256];
        GetListItemText(i, text);
        out += std::string(reinterpret_cast<char*>(text + 1), text[0]) + "/" + std::to_string((**i).ref) + "/" +
               std::to_string((**i).style) + "/" + std::to_string((**i).iconId) + ";";
        if (ListItemHandle sub = SublistOf(i))
            out += "(" + Shape(sub) + ")";
    }
    return out;
}

// Writes the same format from the vectors of an opened list, so that one expected string can check
// both forms.
std::string Shape(const std::vector<ChoiceItem>& items)
{
    std::string out;
    for (const ChoiceItem& i : items) {
        out += i.text + "/" + std::to_string(i.ref) + "/" + std::to_string(i.style) + "/" + std::to_string(i.icon) + ";";
        if (i.hasChildren)
            out += "(" + Shape(i.children) + ")";
    }
    return out;
}

// Copies the directory's bytes out of its handle. A missing resource gives an empty vector, which
// is reported as size 0.
std::vector<uint8_t> Directory()
{
    Handle h = PseudoGetResource(kChoiceDirectoryType, 0, true);
    return h ? std::vector<uint8_t>(*h, *h + TbHandleGetSize(h)) : std::vector<uint8_t>();
}

// Reads the four bytes at offset 2 in the machine's own byte order. A directory shorter than 6
// bytes gives -1, which can't be confused with the stamp 0 of a new one.
int32_t Stamp(const std::vector<uint8_t>& d)
{
    int32_t stamp = -1;
    if (d.size() >= 6)
        std::memcpy(&stamp, d.data() + 2, 4);
    return stamp;
}

// The icons are the decimal forms of the values passed to Add: 0x10080 is 65664 and 0x20005 is
// 131077. These and the reference 70000 don't fit in 16 bits, so a value cut short on the way to
// disk or back would show.
const std::string kExpected = "Warm/1/1/0;(Red/11/0/65664;" + std::string(40, 'o') + "/70000/2/131077;)Cold/2/0/0;";

TEST_F(ChoiceListsProgramTest, AListSavedInOneRunLoadsInTheNext)
{
    newDatabase = true;
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            // Has to be read before the list is created, since that changes the directory.
            const std::vector<uint8_t> fresh = Directory();
            testsupport::ChildReport("fresh size", int64_t(fresh.size()));
            testsupport::ChildReport("fresh zero", int64_t(std::count(fresh.begin(), fresh.end(), 0)));

            ListContext list;
            InitListContext(&list, 0, 255);
            list.editAllowed = 1;
            list.minLineHeight = 20;
            ListItemHandle warm = Add(&list, "Warm", 1, 1, 0, &list.firstItem, &list.lastItem);
            // The sub-level is built as a chain of its own and hung under "Warm" once subFirst has
            // been set by the first append.
            ListItemHandle subFirst = nullptr, subLast = nullptr;
            Add(&list, "Red", 11, 0, 0x10080, &subFirst, &subLast);
            Add(&list, std::string(40, 'o'), 70000, 2, 0x20005, &subFirst, &subLast);
            (**warm).sublist = subFirst;
            Add(&list, "Cold", 2, 0, 0, &list.firstItem, &list.lastItem);
            RebuildListLines(&list);

            // As the List Editor makes a list: an empty record and no name, then named
            // and saved.
            int16_t number = 0, position = 0;
            testsupport::ChildReport("create", int64_t(CreateChoiceList(TbHandleNew(0), P("").bytes, &number, &position)));
            testsupport::ChildReport("position", int64_t(position));
            testsupport::ChildReport("rename", int64_t(RenameChoiceList(P("Temperatures").bytes, number)));
            testsupport::ChildReport("save", int64_t(SaveChoiceList(number, &list)));
            testsupport::ChildReport("number", int64_t(number));
            DisposeList(&list);
        },
        ProgramLayers());
    EXPECT_EQ(0, first.Int("code"));
    EXPECT_EQ(50, first.Int("fresh size")) << "the directory of a new structure";
    EXPECT_EQ(50, first.Int("fresh zero")) << "count 0, stamp 0";
    EXPECT_EQ(0, first.Int("create"));
    EXPECT_EQ(1, first.Int("position"));
    EXPECT_EQ(0, first.Int("rename"));
    EXPECT_EQ(0, first.Int("save"));
    // The number comes back through the child's report, because variables set in the child process
    // don't reach this one.
    const int16_t number = int16_t(first.Int("number"));
    ASSERT_NE(0, number);

    newDatabase = false;
    testsupport::ChildOutcome second = RunInNewProcess(
        [number] {
            const std::vector<uint8_t> d = Directory();
            testsupport::ChildReport("size", int64_t(d.size()));
            testsupport::ChildReport("stamp", int64_t(Stamp(d)));
            uint8_t name[256];
            ChoiceListName(number, name);
            testsupport::ChildReport("name", std::string(reinterpret_cast<char*>(name + 1), name[0]));
            // Read by the open.
            const ChoiceList* open = OpenChoiceList(number);
            testsupport::ChildReport("read at open", open ? Shape(open->items) : std::string("none"));

            ListContext list;
            InitListContext(&list, 0, 255);
            testsupport::ChildReport("load", int64_t(LoadChoiceList(number, &list, true)));
            testsupport::ChildReport("items", Shape(list.firstItem));
            testsupport::ChildReport("editable", int64_t(list.editAllowed));
            testsupport::ChildReport("height", int64_t(list.minLineHeight));
            testsupport::ChildReport("selected", int64_t(list.selectedLine));
            DisposeList(&list);
        },
        ProgramLayers());
    EXPECT_EQ(0, second.Int("code"));
    EXPECT_TRUE(second.Bool("open"));
    EXPECT_EQ(6 + 34 + 4, second.Int("size"));
    // The stamp started at 0, so the save in between did not raise it.
    EXPECT_EQ(2, second.Int("stamp")) << "one create and one rename";
    EXPECT_EQ("Temperatures", second.Text("name"));
    EXPECT_EQ(kExpected, second.Text("read at open"));
    EXPECT_EQ(0, second.Int("load"));
    EXPECT_EQ(kExpected, second.Text("items"));
    EXPECT_EQ(1, second.Int("editable"));
    EXPECT_EQ(20, second.Int("height"));
    EXPECT_EQ(1, second.Int("selected"));
}

} // namespace
