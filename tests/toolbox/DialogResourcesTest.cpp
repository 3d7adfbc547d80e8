/*
 * Builds dialog and item list resources byte by byte, stores them in a file in a temporary
 * directory and loads them back as templates. The helpers produce the resource bodies, the fixture
 * adds them to the open file, then closes and reopens it so that the tests read what was really
 * written. The open files and the layer options are shared state, which is why the fixture resets
 * both after each test.
 */
#include "toolbox/DialogResources.h"

#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// High byte first. The cast to 16 bits before the shift gives negative numbers their two's
// complement form; 430 becomes 0x01, 0xAE.
void Put16(Bytes& b, int v)
{
    b.push_back(uint8_t(uint16_t(v) >> 8));
    b.push_back(uint8_t(v));
}

void PutRect(Bytes& b, int top, int left, int bottom, int right)
{
    for (int v : { top, left, bottom, right })
        Put16(b, v);
}

// The title is stored behind a single length byte, so it can have at most 255 characters.
Bytes DialogBody(int itemList, const std::string& title)
{
    Bytes b;
    PutRect(b, 40, 30, 160, 430);
    Put16(b, 1);  // window kind
    Put16(b, 256); // visible
    Put16(b, 0);  // close box
    // These four bytes put the item list number at offset 18: 8 for the rectangle, 6 for the three
    // words, 4 here.
    b.insert(b.end(), 4, 0);
    Put16(b, itemList);
    b.push_back(uint8_t(title.size()));
    b.insert(b.end(), title.begin(), title.end());
    return b;
}

struct Item {
    uint8_t type;
    std::string text;
};

Bytes ItemsBody(const std::vector<Item>& items)
{
    Bytes b;
    // The list stores its count less one, so two items are written as 1 and an empty list as -1.
    Put16(b, int(items.size()) - 1);
    int top = 10;
    for (const Item& item : items) {
        b.insert(b.end(), 4, 0);
        PutRect(b, top, 10, top + 20, 200);
        // Items are 30 apart, which gives the second one the top of 40 that the loading test
        // expects.
        top += 30;
        b.push_back(item.type);
        b.push_back(uint8_t(item.text.size()));
        b.insert(b.end(), item.text.begin(), item.text.end());
        // An odd text gets a filler byte so that the next item starts at an even offset; the
        // length byte does not count it.
        if (item.text.size() & 1)
            b.push_back(0);
    }
    return b;
}

class DialogResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = (dir / "dialogs.RSR").string();
        TbResFileCreateByName(path);
        int16_t ref = TbResFileOpenByName(path);
        ASSERT_NE(ref, kTbResNoFile);
        Add("DLOG"_os, 400, DialogBody(400, "Notice"));
        // The type byte 0x88 must come back as type 8 with the disabled mark set.
        Add("DITL"_os, 400, ItemsBody({ { 4, "OK" }, { 0x88, "Hello ^0, ^1 and ^4^" } }));
        // This dialog names item list 499, which is never added, so that loading it fails at the
        // items although the dialog itself exists.
        Add("DLOG"_os, 401, DialogBody(499, "No items"));
        TbResFileClose(ref);
        // Read back as the program finds it: from the file.
        ASSERT_NE(TbResFileOpenByName(path), kTbResNoFile);
    }
    void TearDown() override
    {
        TbResFileCloseAll();
        TbLayerOptionsReset();
    }
    void Add(ResType type, int16_t id, const Bytes& bytes)
    {
        Handle h = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        TbResourceAdd(h, type, id, nullptr);
        // A failed ASSERT leaves Add alone; SetUp would carry on with its next line.
        ASSERT_EQ(TbResErrorGet(), 0);
    }
    testsupport::TempDir dir;
};

TEST_F(DialogResources, TemplatesLoadWithTheirItemsAndTheAskedStyle)
{
    TbDialogTemplate dialog;
    ASSERT_TRUE(TbDialogLoad(400, &dialog));
    EXPECT_EQ(dialog.id, 400);
    EXPECT_EQ(dialog.title, "Notice");
    EXPECT_EQ(dialog.bounds.left, 30);
    EXPECT_EQ(dialog.bounds.bottom, 160);
    ASSERT_EQ(dialog.items.size(), 2u);
    EXPECT_EQ(dialog.items[0].type, 4);
    EXPECT_EQ(dialog.items[0].text, "OK");
    EXPECT_EQ(dialog.items[1].type, 8);
    EXPECT_TRUE(dialog.items[1].disabled);
    EXPECT_EQ(dialog.items[1].rect.top, 40);
    EXPECT_FALSE(dialog.layerStyle);

    TbLayerOption(kTbOptionDialogStyle, true, 1);
    ASSERT_TRUE(TbDialogLoad(400, &dialog));
    EXPECT_TRUE(dialog.layerStyle);
    // The load has used the option up: the style goes to one dialog and has to be asked for again
    // for the next.
    EXPECT_EQ(TbLayerOption(kTbOptionDialogStyle, false), 0);

    // Missing dialogs or item lists leave the template as it was.
    dialog.title = "kept";
    EXPECT_FALSE(TbDialogLoad(401, &dialog));
    EXPECT_FALSE(TbDialogLoad(402, &dialog));
    EXPECT_EQ(dialog.title, "kept");
    EXPECT_TRUE(TbDialogExists(400));
    EXPECT_FALSE(TbDialogExists(402));
    // 70000 does not fit a 16-bit resource number and must not be found under a shortened one.
    EXPECT_FALSE(TbDialogExists(70000));
}

TEST_F(DialogResources, PlaceholdersFillStaticTexts)
{
    const uint8_t world[] = { 5, 'w', 'o', 'r', 'l', 'd' };
    const uint8_t you[] = { 3, 'y', 'o', 'u' };
    const uint8_t empty[] = { 0 };
    TbDialogPlaceholderTextsSet(world, you, empty, empty);
    TbDialogTemplate dialog;
    ASSERT_TRUE(TbDialogLoad(400, &dialog));
    // "^4^" stays as it is, because the placeholders are numbered 0 to 3.
    EXPECT_EQ(TbDialogPlaceholdersFilled(dialog.items[1].text), "Hello world, you and ^4^");
    TbDialogPlaceholderTextsSet(nullptr, empty, nullptr, nullptr); // null keeps a text
    // The texts last from one call to the next: "^0" is still "world" because null kept it, "^1"
    // was replaced by the empty text, and "^2" was empty before.
    EXPECT_EQ(TbDialogPlaceholdersFilled("^0^1^2"), "world");
}

} // namespace
