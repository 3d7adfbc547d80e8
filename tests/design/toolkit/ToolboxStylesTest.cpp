// The styles and filters pages on the structure the program makes: a style sheet set
// read and written back unchanged keeps every byte; style 0 is listed as 32000 and
// stored as 0; font markers; a new style's number, name and fonts; and the filters
// made, renamed, edited and deleted on their page, read back by a new process.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/DatabaseSettings.h"
#include "app/ProgramMain.h"
#include "design/formeditor/PropertyChoices.h"
#include "design/formobjects/EditableObject.h"
#include "design/toolkit/ToolKitStyles.h"
#include "design/toolkit/ToolKitWindow.h"
#include "forms/runtime/StyleSheets.h"
#include "framework/core/VScalars.h"
#include "forms/services/StyleSheetPaneServices.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogArrays.h"
#include "host/DialogProvider.h"
#include "support/resources/ResourceData.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Fonts.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/resources/StructureFile.h"
#include "support/services/ToolboxEditorServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// The resource type of a stored style sheet set. The tests write one under id 128 before a page
// opens, and a second process reads the same id back to see what the page stored.
constexpr ResType kStlx = 0x53746C78; // 'Stlx'

// Gives an item of an indexed string list as a C++ string. Byte 0 of the buffer is the length and
// the text follows; the buffer starts as zeros, so a lookup that writes nothing gives an empty
// string, which the tests check for where it matters.
std::string Item(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Writes a length byte and then the text, with no check of the room at p. Bytes after the text are
// left as they were, and a text over 255 characters would not fit its length byte, so callers pass
// short names only.
void PutP(uint8_t* p, const std::string& s)
{
    p[0] = uint8_t(s.size());
    std::memcpy(p + 1, s.data(), s.size());
}

// A set of three entries in host order: style 0 whose Mac OS font is the first marker,
// style 5 with bytes of its own in the records the page does not edit, style 9 whose
// Windows XP font is the second system font by name.
std::vector<uint8_t> SampleSet()
{
    // Four header bytes, then three entries of 376: 32 bytes of name, the number at 32, the record
    // count at 34 and five records of 68 from 36, since 36 + 5 * 68 = 376. The whole set is 4 + 3
    // * 376 = 1132 bytes.
    std::vector<uint8_t> set(4 + 376 * 3, 0);
    const int16_t count = 3, size = 376;
    std::memcpy(set.data(), &count, 2);
    std::memcpy(set.data() + 2, &size, 2);
    const int16_t numbers[3] = { 0, 5, 9 };
    const char* names[3] = { "Zero", "Five", "Nine" };
    for (int i = 0; i < 3; ++i) {
        uint8_t* e = set.data() + 4 + 376 * i;
        PutP(e, names[i]);
        std::memcpy(e + 32, &numbers[i], 2);
        const int16_t records = 5;
        std::memcpy(e + 34, &records, 2);
        for (int r = 0; r < 5; ++r) {
            uint8_t* rec = e + 36 + 68 * r;
            // Each record gets a face name of its own, such as "Face 23" for entry 2, record 3, so
            // a record written back to the wrong place changes the bytes that the round trip
            // compares.
            PutP(rec, "Face " + std::to_string(i) + std::to_string(r));
            // The size is at byte 66 of a record and the face bits at byte 67. Records 0 to 4 get
            // sizes 9 to 13 and bits 0 to 4, so these differ between records too.
            rec[66] = uint8_t(9 + r);
            rec[67] = uint8_t(r & 7);
        }
    }
    // Offset 244 is the length byte of record 3 of the first entry. Only that byte changes: the
    // seven letters of "Face 03" stay behind the marker, and the round trip expects them back
    // untouched.
    set[4 + 36 + 68 * 3] = 254; // style 0, Mac OS: the first system font
    // Bytes 40 to 59 of the record lie inside its 64-byte name field but past the end of "Face
    // 10", so they survive only if the whole entry is carried over and not rebuilt from what the
    // page shows.
    std::memset(set.data() + 4 + 376 + 36 + 40, 0xAB, 20); // style 5, record 0: its own bytes
    return set;
}

// Reads a resource of the structure as plain bytes. A missing resource or an error gives an empty
// vector, so callers check the size before they index it. The handle is a copy that belongs to
// this function, and the bytes are taken out before it is disposed of.
std::vector<uint8_t> Stored(ResType type, int16_t id)
{
    Handle copy = nullptr;
    if (GetResourceCopy(type, id, &copy, true) != noErr || !copy)
        return {};
    std::vector<uint8_t> out(*copy, *copy + TbHandleGetSize(copy));
    TbHandleDispose(copy);
    return out;
}

// The face name in one record of one entry, both counted from 0. A length byte over 63 cannot be
// the length of a name in a 64-byte field; it is a font marker such as 254 and gives an empty
// string.
std::string Font(const std::vector<uint8_t>& set, int entry, int record)
{
    const uint8_t* r = set.data() + 4 + 376 * entry + 36 + 68 * record;
    return std::string(reinterpret_cast<const char*>(r + 1), r[0] > 63 ? 0 : r[0]);
}

// Reads a 16-bit word in host order. The copy avoids reading through a misaligned pointer; the
// offset is not checked, so the caller must know that two bytes are there.
int16_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    int16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

// Sets up a host whose current process, 3, is not the design process, 1, so the pages run modally
// and the scripted rounds answer them. The hooks keep the pointer to the string, so it must
// outlive every call the toolbox makes to the host. Yields are not written down, which leaves only
// beeps and alerts to compare.
void LanguageHost(std::string* asked)
{
    ToolboxHost& h = TheToolboxHost();
    h.currentProcess = [] { return int16_t(3); };
    h.designProcess = [] { return int16_t(1); };
    h.yield = [] {};
    h.beep = [asked] { *asked += "beep;"; };
    h.alert = [asked](int16_t list, int16_t item) {
        *asked += "alert " + std::to_string(list) + "/" + std::to_string(item) + ";";
    };
}

// Empties the dialog script before the new steps go in, so nothing left from an earlier script can
// answer a form. Each step answers one round: its variables are set, then its button or object is
// the one clicked.
void Script(const std::vector<DialogScriptStep>& steps)
{
    DialogScript().Reset();
    for (const DialogScriptStep& s : steps)
        DialogScript().Push(s);
}

class ToolboxStylesTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        // The first process of a test makes a new structure. Tests that read back what was stored
        // set this to false before their second process, which then opens the same structure.
        newDatabase = true;
    }
    void TearDown() override
    {
        // The host is shared by the whole process, and its hooks can point at a test's own string,
        // so they are taken off before the next test runs.
        ResetToolboxHost();
        DatabaseRunFixture::TearDown();
    }
};

TEST_F(ToolboxStylesTest, AStyleSheetSetKeepsItsBytesAndGetsNewStylesByThePagesRules)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            // Read and written back unchanged: the same bytes, markers and the records
            // the page does not edit included (the second system font stored by name
            // becomes its marker).
            std::vector<uint8_t> set = SampleSet();
            // The font is stored by its name here, in record 4 of style 9, so that the load and
            // the store have to recognise it and put the marker in its place.
            const std::string second = Item(805, 2);
            ASSERT_FALSE(second.empty()) << "list 805 is shipped";
            PutP(set.data() + 4 + 376 * 2 + 36 + 68 * 4, second);
            Handle h = TbHandleNew(int32_t(set.size()));
            std::memcpy(*h, set.data(), set.size());
            // The load splits the set in two: the styles the page lists, and the bytes of whole
            // entries it must not show. The store needs both halves to build the set again.
            std::vector<StyleElement> elements;
            std::vector<uint8_t> aside;
            LoadStyleElements(h, elements, aside);
            ASSERT_EQ(elements.size(), 3u);
            EXPECT_EQ(elements[0].number, kShownStyleZero);
            // The page's fonts are in an order of their own: fonts[0] comes from record 3,
            // fonts[1] from record 2 and fonts[2] from record 4. Record 3 of style 0 holds the
            // marker 254, so the font's name is shown in its place.
            EXPECT_EQ(elements[0].fonts[0], Item(805, 1)) << "the marker shows the first system font";
            EXPECT_EQ(elements[2].fonts[2], second);
            // The set is written back into the same handle, so its bytes are read through the
            // handle afresh below and not through an earlier pointer.
            ASSERT_TRUE(StoreStyleElements(h, elements, aside));
            std::vector<uint8_t> expected = SampleSet();
            expected[4 + 376 * 2 + 36 + 68 * 4] = 253;
            // When a name turns into a marker, the other 63 bytes of its field are cleared. The
            // marker of style 0 was there before and keeps the old letters after it, so only this
            // field differs from the sample.
            std::memset(expected.data() + 4 + 376 * 2 + 36 + 68 * 4 + 1, 0, 63);
            const std::vector<uint8_t> back(*h, *h + TbHandleGetSize(h));
            testsupport::ChildReport("round trip", int64_t(back == expected));
            TbHandleDispose(h);

            // No style at all: the first new one is number 2 with the default name.
            const StyleElement first = NewStyleElement({}, {});
            // The numeral in the default name does not follow the style's number: with nothing in
            // the set the number is 2 and the name ends in 1, and below a style numbered 10 has a
            // name ending in 1 as well.
            testsupport::ChildReport("first", std::to_string(first.number) + " " +
                                                  std::to_string(first.name == Item(357, 6) + "1"));

            // The page over the structure's set: a new style after 0 and 5 and 9. The
            // set is stored with the default set's format word 1; the page writes 376.
            std::vector<uint8_t> stored = SampleSet();
            const int16_t defaultWord = 1;
            std::memcpy(stored.data() + 2, &defaultWord, 2);
            ASSERT_EQ(WriteResourceData(kStlx, 128, stored.data(), int32_t(stored.size()), true), noErr);
            // Drops the style sheets loaded so far, so that what follows works on the set just
            // written to the structure and not on an earlier one.
            ForgetStyleSheets();
            std::string asked;
            LanguageHost(&asked);
            Script({ DialogScriptStep::Form("BAT_Dialog_7", {}, "bat_bNew"),
                     // The new style renamed to "Five": put back and told.
                     DialogScriptStep::Form("BAT_Dialog_7", { { "bat_styles_name", "Five" } }, "bat_lh_styles"),
                     DialogScriptStep::Form("BAT_Dialog_7", {}, "bCancel") });
            RunToolboxLoop(7);
            // Round n holds what the form showed when step n answered it, so the effect of a step
            // is seen one round later. Round 0 is the list before the new style is made.
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            testsupport::ChildReport("ids", rounds.empty() ? std::string() : rounds[0].at("_bat_styles_id.items"));
            testsupport::ChildReport("asked", asked);
            testsupport::ChildReport("name base", Item(357, 6));
            // Opened with a style's number as its page data: that style is shown.
            Script({ DialogScriptStep::Form("BAT_Dialog_7", {}, "bCancel") });
            // The page data is the style's number and not its place in the list: the list has four
            // styles by now, and 9 still finds "Nine", the third.
            OpenToolboxWindow(7, std::make_unique<VWord>(9));
            testsupport::ChildReport("shown", DialogScript().LastFormVariables().at("bat_styles_name"));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    EXPECT_EQ(made.Int("round trip"), 1) << "the set written back keeps every byte";
    EXPECT_EQ(made.Text("first"), "2 1");
    EXPECT_EQ(made.Text("ids"), JoinDialogArray({ "32000", "5", "9" }));
    // One alert and nothing else: making the new style and closing the page tell the user nothing,
    // and the name already in use is refused once.
    EXPECT_EQ(made.Text("asked"), "alert 1043/34;");
    EXPECT_EQ(made.Text("shown"), "Nine");

    newDatabase = false;
    // The base name is read in the first process, where the program and its resources are running,
    // and carried here so that the stored name can be checked.
    const std::string base = made.Text("name base");
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            const std::vector<uint8_t> set = Stored(kStlx, 128);
            testsupport::ChildReport("size", int64_t(set.size()));
            // The reads below do not check their offsets, so a set without a fourth entry is left
            // alone. Its size has been reported by then, and the check on the size fails.
            if (set.size() < 4 + 376 * 4)
                return;
            testsupport::ChildReport("count", int64_t(Word(set, 0)));
            testsupport::ChildReport("format", int64_t(Word(set, 2)));
            testsupport::ChildReport("zero", int64_t(Word(set, 4 + 32)));
            testsupport::ChildReport("marker", int64_t(set[4 + 36 + 68 * 3]));
            // Byte 50 of record 0 is in the middle of the run from 40 to 59 that the sample filled
            // with 0xAB.
            testsupport::ChildReport("own bytes", int64_t(set[4 + 376 + 36 + 50]));
            // The new style is the fourth entry, at 4 + 3 * 376 = 1132: it is added after the
            // entries that were there.
            const size_t e = 4 + 376 * 3;
            testsupport::ChildReport("new number", int64_t(Word(set, e + 32)));
            testsupport::ChildReport("new name", std::string(reinterpret_cast<const char*>(set.data() + e + 1), set[e]));
            // Records 3, 2 and 4 are read in this order because that is the order of the page's
            // three fonts: Mac OS, Windows 2000 and Windows XP.
            testsupport::ChildReport("new fonts", Font(set, 3, 3) + "/" + Font(set, 3, 2) + "/" + Font(set, 3, 4));
            testsupport::ChildReport("new sizes", std::to_string(set[e + 36 + 68 * 3 + 66]) + "/" +
                                                      std::to_string(set[e + 36 + 68 * 2 + 66]) + "/" +
                                                      std::to_string(set[e + 36 + 68 * 4 + 66]));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("size"), 4 + 376 * 4);
    EXPECT_EQ(next.Int("count"), 4);
    EXPECT_EQ(next.Int("format"), 376) << "the page writes the entry size as the format word";
    EXPECT_EQ(next.Int("zero"), 0) << "style 0 is stored as 0";
    EXPECT_EQ(next.Int("marker"), 254);
    EXPECT_EQ(next.Int("own bytes"), 0xAB);
    // One more than the highest stored number, 9; the gaps between 0, 5 and 9 are not filled.
    // Style 0 is listed as 32000, but that number does not count as the highest.
    EXPECT_EQ(next.Int("new number"), 10);
    EXPECT_EQ(next.Text("new name"), base + "1");
    EXPECT_EQ(next.Text("new fonts"), "Lucida Grande/MS Sans Serif/Tahoma");
    EXPECT_EQ(next.Text("new sizes"), "13/12/12");
}

TEST_F(ToolboxStylesTest, TheFiltersPageMakesRenamesEditsAndDeletesFilters)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            std::string asked;
            LanguageHost(&asked);
            const std::string base = Item(358, 8);
            // Longer than a filter's record can hold, so the test sees the contents cut, both on
            // the page and in the stored set.
            const std::string longText(100, 'y');
            // The three new filters are named with the base and 0, 1 and 2. Each new one becomes
            // the one shown, so the rename and the new contents go to the third until the second
            // is chosen.
            Script({ DialogScriptStep::Form("BAT_Dialog_8", {}, "bat_bNew"),
                     DialogScriptStep::Form("BAT_Dialog_8", {}, "bat_bNew"),
                     DialogScriptStep::Form("BAT_Dialog_8", {}, "bat_bNew"),
                     // The third renamed to the first's name: put back, told once.
                     DialogScriptStep::Form("BAT_Dialog_8", { { "bat_filters_name", base + "0" } }, "bat_filters_name"),
                     DialogScriptStep::Form("BAT_Dialog_8", { { "bat_filters_contents", longText } }, "bat_filters_contents"),
                     // The second chosen and deleted.
                     DialogScriptStep::Form("BAT_Dialog_8", { { "bat_lh_filters", "2" } }, "bat_lh_filters"),
                     DialogScriptStep::Form("BAT_Dialog_8", { { "bat_filters_del", "1" } }, "bat_bDel"),
                     DialogScriptStep::Form("BAT_Dialog_8", {}, "bCancel") });
            RunToolboxLoop(8);
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            // Step 3 is the refused rename, so round 4 is the first that shows the name put back.
            testsupport::ChildReport("put back", rounds.size() > 4 ? rounds[4].at("bat_filters_name") : std::string());
            testsupport::ChildReport("shown contents",
                                     int64_t(rounds.size() > 5 ? rounds[5].at("bat_filters_contents").size() : 0));
            testsupport::ChildReport("asked", asked);
            testsupport::ChildReport("base", base);
            testsupport::ChildReport("contents", Item(358, 9));
            testsupport::ChildReport("size", int64_t(Stored(0x53543751, 0).size()));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    const std::string base = made.Text("base");
    ASSERT_FALSE(base.empty()) << "item 8 of list 358 is shipped";
    EXPECT_EQ(made.Text("put back"), base + "2");
    EXPECT_EQ(made.Text("asked"), "alert 1043/34;");
    EXPECT_EQ(made.Int("shown contents"), 79) << "the page shows the contents as stored";
    // Two bytes come before the entries, so two filters take 2 + 228 = 230 bytes. The deleted one
    // leaves no gap.
    EXPECT_EQ(made.Int("size"), 2 + 2 * 114) << "two filters of 114 bytes after a deletion";

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            std::string all;
            for (const StyleEntry& e : ReadStyleEntries(false))
                all += e.name + "=" + std::to_string(e.text.size()) + ";";
            testsupport::ChildReport("filters", all);
        },
        ProgramLayers());
    // The first filter still has the default contents, whose length is taken from the resources.
    // The second is gone and the third is not renumbered.
    EXPECT_EQ(next.Text("filters"),
              base + "0=" + std::to_string(made.Text("contents").size()) + ";" + base + "2=79;")
        << "the third kept its name, its contents cut to what the record holds";
}

// The pixels of a word drawn in the current port's font, in a port of its own.
std::vector<uint32_t> Drawn(const std::function<void()>& setFont)
{
    TbPort port;
    std::vector<uint32_t> pixels;
    PortSetter keep;
    // A port that cannot be opened gives no pixels. Three empty drawings would still pass as inked
    // and the same, but not as different from the other face, so the test does not pass by drawing
    // nothing.
    if (TbPortOpenSized(&port, 200, 40) != noErr)
        return pixels;
    TbPortSetCurrent(&port);
    // The font goes to the current port, so it is set after the new port has been made current and
    // before the word is drawn.
    setFont();
    TbPenSetLocation(4, 28);
    // The first byte is the length: 0x0F is 15, the number of letters in the word.
    TbTextDrawPascal(reinterpret_cast<ConstStringPtr>("\x0F" "Hamburgefonstiv"));
    // Cairo may still hold drawing back, so the surface is flushed before its pixels are read
    // directly.
    cairo_surface_flush(port.surface);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            pixels.push_back(testsupport::PixelAt(port.surface, x, y) & 0xFFFFFF);
    TbPortClose(&port);
    return pixels;
}

// Looks a font up by its name and gives -1 if the lookup leaves the number alone. The buffer has
// room for a name of at most 63 characters.
int16_t FontNumber(const char* name)
{
    uint8_t p[64] = {};
    PutP(p, name);
    int16_t n = -1;
    TbFontGetNumberByName(p, &n);
    return n;
}

TEST_F(ToolboxStylesTest, AStyleSavedOnThePageDrawsInTheFaceItNames)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            std::string asked;
            LanguageHost(&asked);
            // The face of the look in use: item 6 of the fonts, chosen in its pop-up.
            const char* popup = StyleSheetPlatformBlock() == 4 ? "_bat_styles_font_WXP" : "_bat_styles_font_W2K";
            // The script picks the font by its place in the pop-up, so the test first makes sure
            // that place 6 is the face it later compares with.
            ASSERT_EQ(Item(805, 6), "DejaVu Serif");
            // The pop-up is both the variable that changes and the object clicked, which is how
            // the form tells the page that a choice was made.
            Script({ DialogScriptStep::Form("BAT_Dialog_7", {}, "bat_bNew"),
                     DialogScriptStep::Form("BAT_Dialog_7", { { popup, "6" } }, popup),
                     DialogScriptStep::Form("BAT_Dialog_7", {}, "bCancel") });
            RunToolboxLoop(7);
            const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
            ASSERT_GE(rounds.size(), 2u);
            // Round 1 comes after the click on the new button, so it shows the number of the style
            // just made. The second process looks the style up by it.
            testsupport::ChildReport("id", int64_t(std::stol(rounds[1].at("bat_styles_id"))));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    const int16_t id = int16_t(made.Int("id"));

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [id] {
            // This process has only what was saved in the structure, so finding the style here
            // proves that the page stored it.
            LoadStyleSheets();
            int16_t font = 0, size = 0;
            uint8_t face = 0;
            testsupport::ChildReport("found", int64_t(GetStyleSheetFont(id, &font, &size, &face) != nullptr));
            const int16_t serif = FontNumber("DejaVu Serif"), sans = FontNumber("DejaVu Sans");
            testsupport::ChildReport("font", int64_t(font == serif));
            const std::vector<uint32_t> styled = Drawn([id] { SetPortStyleSheet(id, 0); });
            // The same word with the font and size set by hand. No face bits are set, so the two
            // drawings agree only if the new style is plain as well.
            const std::vector<uint32_t> direct = Drawn([serif, size] {
                TbTextSetFont(serif);
                TbTextSetSize(size);
            });
            // A drawing in another face at the same size. Without it, a font setting with no
            // effect at all would still make the first two drawings equal.
            const std::vector<uint32_t> other = Drawn([sans, size] {
                TbTextSetFont(sans);
                TbTextSetSize(size);
            });
            // The port has 200 * 40 = 8000 pixels, so fewer than 8000 white ones means that
            // something was drawn.
            testsupport::ChildReport("inked", int64_t(std::count(styled.begin(), styled.end(), 0xFFFFFFu) < 8000));
            testsupport::ChildReport("same", int64_t(styled == direct));
            testsupport::ChildReport("differs", int64_t(styled != other));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("found"), 1) << "the style the page made is in the loaded set";
    EXPECT_EQ(next.Int("font"), 1) << "its font is the face it names";
    EXPECT_EQ(next.Int("inked"), 1);
    EXPECT_EQ(next.Int("same"), 1) << "drawn with the style, the word is drawn in DejaVu Serif";
    EXPECT_EQ(next.Int("differs"), 1);
}

// The started program gives the form editor's property list the structure's style
// sheets in the order the objects number them, after the choice of none.
TEST_F(ToolboxStylesTest, ThePropertyListGetsTheStyleSheetsInTheObjectsOrder)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            LoadStyleSheets();
            std::vector<std::u16string> names;
            std::vector<int16_t> numbers;
            gToolboxEditorServices.StyleSheetList(names, numbers);
            testsupport::ChildReport("count", int64_t(numbers.size()));
            bool ordered = names.size() == numbers.size();
            // The sizes are compared first: if they differ, the condition stops before names[i] is
            // read, so a shorter list of names is not read past its end.
            for (size_t i = 0; i < numbers.size(); ++i)
                ordered = ordered && numbers[i] == StyleSheetIdAt(int32_t(i)) && !names[i].empty();
            // The number after the last sheet has to be 0, which shows that the list leaves out no
            // sheet at its end.
            testsupport::ChildReport("ordered", ordered && StyleSheetIdAt(int32_t(numbers.size())) == 0);
            LayoutPropertyValue v;
            // The value goes in as a sheet's number and comes back as its place in the choice
            // list, counted from 1. With three sheets the list has four items, and the last sheet
            // is item 4.
            v.number = numbers.empty() ? 0 : numbers.back();
            const std::vector<std::u16string>* list = GetPropertyChoiceList(230, &v);
            testsupport::ChildReport("listed", int64_t(list ? list->size() : 0));
            testsupport::ChildReport("position", int64_t(v.number));
        },
        ProgramLayers());
    ASSERT_GE(made.Int("count"), 1) << "the structure has its default style";
    EXPECT_TRUE(made.Bool("ordered"));
    EXPECT_EQ(made.Int("listed"), made.Int("count") + 1) << "the choice of none first";
    EXPECT_EQ(made.Int("position"), made.Int("count") + 1) << "the last sheet is the last item";
}

// A filter, a style sheet or a choice list made on its page reaches the form
// editor's property list, which had built its list before: the page marks it changed.
TEST_F(ToolboxStylesTest, WhatAPageMakesReachesThePropertyListsBuiltBefore)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            std::string asked;
            LanguageHost(&asked);
            LoadStyleSheets();
            struct Case {
                const char* name;
                int16_t page;
                std::vector<int32_t> properties;
            };
            // One page can feed more than one list: a new filter has to show up in three
            // properties, a style or a choice list in one.
            const Case cases[] = { { "filters", 8, { 273, 170, 171 } }, { "styles", 7, { 230 } }, { "choice lists", 6, { 277 } } };
            for (const Case& c : cases) {
                std::string grown;
                std::vector<size_t> before;
                for (int32_t id : c.properties) {
                    // This first call builds the list, so the growth measured later can only come
                    // from the page marking it changed. The size is kept and not the pointer, as
                    // the list is built again.
                    const std::vector<std::u16string>* list = GetPropertyChoiceList(id, nullptr);
                    before.push_back(list ? list->size() : 0);
                }
                const std::string form = "BAT_Dialog_" + std::to_string(c.page);
                Script({ DialogScriptStep::Form(form, {}, "bat_bNew"), DialogScriptStep::Form(form, {}, "bCancel") });
                RunToolboxLoop(c.page);
                for (size_t i = 0; i < c.properties.size(); ++i) {
                    const std::vector<std::u16string>* list = GetPropertyChoiceList(c.properties[i], nullptr);
                    // The sizes are subtracted as signed numbers, so a list that shrank is
                    // reported as a negative number.
                    grown += std::to_string(int64_t(list ? list->size() : 0) - int64_t(before[i])) + ";";
                }
                testsupport::ChildReport(c.name, grown);
            }
            testsupport::ChildReport("asked", asked);
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    EXPECT_EQ(made.Text("filters"), "1;1;1;") << "the entry filters and both display format lists";
    EXPECT_EQ(made.Text("styles"), "1;");
    EXPECT_EQ(made.Text("choice lists"), "1;");
    EXPECT_EQ(made.Text("asked"), "");
}

TEST_F(ToolboxStylesTest, AStyleAComponentHidesIsKeptAsideAndWrittenAfterTheListedOnes)
{
    Run(
        [] {
            // A module of the structure hides style 5.
            std::unique_ptr<ModuleMgr> modules;
            // The module's resources belong in the structure's resource file, so they are added,
            // and the manager reads them, while that file is the one in use.
            CallWithStructureResFile([&] {
                Module module;
                module.name = "Styles";
                module.lists[9] = { { 5, kObjectHidden, 0 } };
                auto add = [](const std::vector<uint8_t>& bytes, ResType type, int16_t id) {
                    Handle h = TbHandleNew(int32_t(bytes.size()));
                    std::memcpy(*h, bytes.data(), bytes.size());
                    return PseudoAddResource(h, type, id);
                };
                add(EncodeModule(module, false), kModuleResType, 1);
                add(EncodeModuleMap({}, false), kModuleMapResType, 1);
                add({ 0 }, kModuleMarkResType, 1);
                modules = std::make_unique<ModuleMgr>();
                modules->LoadModules(false);
            });
            // The manager made here goes away at the end of this function, so the one before it is
            // put back as soon as the set is loaded, ahead of the assertions that can leave early.
            ModuleMgr* before = TheModuleMgr();
            SetModuleMgr(modules.get());
            const std::vector<uint8_t> set = SampleSet();
            Handle h = TbHandleNew(int32_t(set.size()));
            std::memcpy(*h, set.data(), set.size());
            std::vector<StyleElement> elements;
            std::vector<uint8_t> aside;
            LoadStyleElements(h, elements, aside);
            SetModuleMgr(before);
            ASSERT_EQ(elements.size(), 2u) << "the hidden style is not listed";
            EXPECT_EQ(aside.size(), 376u);
            EXPECT_EQ(NewStyleElement(elements, aside).number, 10) << "numbers set aside count";
            ASSERT_TRUE(StoreStyleElements(h, elements, aside));
            const std::vector<uint8_t> back(*h, *h + TbHandleGetSize(h));
            // The checks below read at fixed offsets, so the size has to be the full three entries
            // first.
            ASSERT_EQ(back.size(), set.size());
            EXPECT_EQ(Word(back, 4 + 32), 0);
            EXPECT_EQ(Word(back, 4 + 376 + 32), 9);
            // The order is now 0, 9, 5. The hidden style was the second entry and is the third one
            // now, with all of its 376 bytes as they were.
            EXPECT_TRUE(std::equal(back.begin() + 4 + 376 * 2, back.end(), set.begin() + 4 + 376))
                << "the hidden style's entry, whole, after the listed ones";
            TbHandleDispose(h);
        },
        ProgramLayers());
    EXPECT_TRUE(gOpenSeen);
}

TEST_F(ToolboxStylesTest, TheStylesDialogsPaneAddsStylesByThePagesRules)
{
    Run(
        [] {
            std::vector<uint8_t> set = SampleSet();
            Handle h = TbHandleNew(int32_t(set.size()));
            std::memcpy(*h, set.data(), set.size());
            StyleSheetPaneServices& pane = TheStyleSheetPaneServices();
            // The pane's calls work on the set in the handle and answer the index of the new
            // style, counted from 0: 3 after three styles, then 4 for the copy of index 1, which
            // is "Five".
            EXPECT_EQ(pane.Add(h, 0), 3);
            EXPECT_EQ(pane.Duplicate(h, 1), 4);
            std::vector<StyleElement> elements;
            std::vector<uint8_t> aside;
            // The pane changes the handle and not these vectors, so the set is loaded again after
            // the calls before anything is compared.
            LoadStyleElements(h, elements, aside);
            ASSERT_EQ(elements.size(), 5u);
            EXPECT_EQ(elements[3].number, 10);
            EXPECT_EQ(elements[3].fonts[0], "Lucida Grande");
            EXPECT_EQ(elements[4].number, 11);
            EXPECT_EQ(elements[4].fonts[1], elements[1].fonts[1]) << "a duplicate keeps the fonts";
            pane.Rename(h, 4, "Five");
            LoadStyleElements(h, elements, aside);
            EXPECT_NE(elements[4].name, "Five") << "a name in use is refused";
            pane.Rename(h, 4, "Eleven");
            LoadStyleElements(h, elements, aside);
            EXPECT_EQ(elements[4].name, "Eleven");
            const int16_t themed = StyleSheetPlatformBlock() == 4 ? 4 : 2;
            // Platform 0 does not stay 0: it is answered as the block of the look in use, 4 or 2.
            EXPECT_EQ(pane.ChangePlatform(0), themed);
            TbHandleDispose(h);
        },
        ProgramLayers());
    EXPECT_TRUE(gOpenSeen);
}

} // namespace
