// The Explorer's previews on a structure the program opened, drawn into a recording
// port: a menu bar's menus and items (a separator, a missing menu, a bar that claims
// more menus than it holds), a filter's pattern at its offset, a style sheet's fonts by
// reference and its style names, a group's count and sections, a field's type; the
// resources that hold the comments, and a comment written and read by the next run.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/RecordingPort.h"

#include "app/ProgramMain.h"
#include "design/explorer/ExplorerItems.h"
#include "design/explorer/ExplorerPreview.h"
#include "design/explorer/GroupMgr.h"
#include "design/explorer/StructureWindow.h"
#include "forms/runtime/StyleSheets.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ListContext.h"
#include "framework/text/IndexedStrings.h"
#include "plugins/gateway/PluginLoader.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// The length goes into one byte ahead of the characters, so s must hold at most 255 of them.
// "File" becomes five bytes: 4, then F, i, l, e.
std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> out(1, uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// The resource images below are built by writing at fixed offsets. Whatever lies between two
// writes reads as zero.
void Put(std::vector<uint8_t>& b, size_t at, const void* data, size_t n)
{
    // The buffer only grows here. PutWord(bar, 24, 103) on an 18-byte buffer makes it 26 bytes,
    // while a later write at a lower offset keeps the length. Tests that need a longer tail or a
    // cut one call resize themselves afterwards.
    if (b.size() < at + n)
        b.resize(at + n, 0);
    std::memcpy(b.data() + at, data, n);
}
// The word is copied in the machine's own byte order, with no swap.
void PutWord(std::vector<uint8_t>& b, size_t at, int16_t w) { Put(b, at, &w, 2); }
void PutPascal(std::vector<uint8_t>& b, size_t at, const std::string& s)
{
    const std::vector<uint8_t> p = Pascal(s);
    Put(b, at, p.data(), p.size());
}

// ASSERT_EQ can only stand in a function that returns void, and on failure it leaves just this
// helper. The calling code goes on to its next line.
void Write(ResType type, int16_t id, const std::vector<uint8_t>& b)
{
    ASSERT_EQ(noErr, WriteResourceData(type, id, b.data(), int32_t(b.size()), true));
}

// What an item drew: one "x:text" per text call, in order, joined by "|".
std::string Drawn(const formtest::RecordingPort& port)
{
    std::string out;
    // Only text calls count, so lines, frames and icons never show up in the expected strings. The
    // number before the colon is the pen's horizontal position, which lets a test check the column
    // as well as the words.
    for (const formtest::DrawCall& c : port.Calls())
        if (c.what == "text")
            out += (out.empty() ? "" : "|") + std::to_string(c.penAt.h) + ":" + c.text;
    return out;
}

// The buffer starts with length 0, so a lookup that stores nothing gives an empty string. The
// tests use that to tell whether a shipped text exists before they build an expected value from
// it.
std::string Indexed(int16_t list, int16_t item)
{
    Str255 s = { 0 };
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// Adds no state of its own to the base fixture. Each test makes its own structure, so none depends
// on what another left behind.
class ExplorerPreviewTest : public DatabaseRunFixture {};

// The structure is made first, then the drawing happens in a child process that sends its results
// back by name through ChildReport. The expectations run in the parent, which looks the results up
// by the same names.
TEST_F(ExplorerPreviewTest, ItemsDrawTheirOwnTextPreviews)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // Menu bar 7: three menus, the second missing; then bar 8 that claims five
            // menus and holds one entry.
            std::vector<uint8_t> bar;
            // A bar starts with its menu count, and its menu ids begin at byte 12, one every 6
            // bytes: 12, 18 and 24. Id 102 at byte 18 gets no menu resource, so the drawing has to
            // step over it and still reach 103.
            PutWord(bar, 0, 3);
            PutWord(bar, 12, 101);
            PutWord(bar, 18, 102);
            PutWord(bar, 24, 103);
            Write("BA7Q"_os, 7, bar);
            std::vector<uint8_t> menu;
            // A menu holds its item count at byte 0, its title at byte 2 and its items from byte
            // 24, 86 bytes each. Within an item the text comes first and the method name 32 bytes
            // later, so item 2 (counted from 0) has its text at 196 and its method at 228.
            PutWord(menu, 0, 3);
            PutPascal(menu, 2, "File");
            // "(-" and "-" are both here because they draw differently: the first becomes a line
            // of 64 dashes, the second stays one dash. Their empty method names put no text in the
            // method column at 421.
            const char* items[][2] = { { "(-", "" }, { "-", "" }, { "Open", "M_Open" } };
            for (int i = 0; i < 3; ++i) {
                PutPascal(menu, size_t(24 + 86 * i), items[i][0]);
                PutPascal(menu, size_t(24 + 86 * i + 32), items[i][1]);
            }
            // The last write ends at byte 235, inside the third item. Growing to 282 bytes makes
            // that item whole, so it is not taken for one that is cut off.
            menu.resize(24 + 86 * 3);
            Write("MEN4"_os, 101, menu);
            // Menu 103 claims two items and holds one.
            std::vector<uint8_t> last;
            PutWord(last, 0, 2);
            PutPascal(last, 2, "Last");
            PutPascal(last, 24, "Quit");
            // 110 bytes hold the header and exactly one item, although the count says two. The
            // drawing must trust the length of the data and not the count.
            last.resize(24 + 86);
            Write("MEN4"_os, 103, last);
            std::vector<uint8_t> shortBar;
            // The count claims five menus, but the data ends at byte 14, right after the first id.
            // A second id would sit at byte 18.
            PutWord(shortBar, 0, 5);
            PutWord(shortBar, 12, 103);
            Write("BA7Q"_os, 8, shortBar);

            // RecordingPort takes width then height, while TbRect is top, left, bottom, right,
            // hence 800, 400 here and 400, 800 at the end of the rectangle. Draw is given no port,
            // so the recording port has to exist before the first call.
            formtest::RecordingPort port(800, 400);
            const TbRect rect { 0, 0, 400, 800 };
            Object7QMenuBar(7).Draw(rect);
            testsupport::ChildReport("bar", Drawn(port));
            // Drawn reads every call recorded so far, so the port is emptied before each new item.
            // Otherwise the previous item's text would lead the next result.
            port.Clear();
            Object7QMenuBar(8).Draw(rect);
            testsupport::ChildReport("short bar", Drawn(port));
            port.Clear();
            Object7QMenuBar(9).Draw(rect);
            testsupport::ChildReport("missing bar", Drawn(port));

            // Filters: filter 2's pattern 32 bytes after its name; filter 3 past the end.
            std::vector<uint8_t> filters(114 * 2 + 2, 0);
            // Records are 114 bytes after a 2-byte start, and filters count from 1. Filter 2's
            // name is at 228 - 112 = 116 and its pattern at 228 - 80 = 148.
            PutPascal(filters, 114 * 2 - 112, "Money");
            PutPascal(filters, 114 * 2 - 80, "###,##0.00");
            // The pattern takes 11 bytes, its length byte and 10 characters, so the resource now
            // ends at 159, exactly on the pattern's last byte. Filter 2 must still draw although
            // its record is not complete. Filter 3's pattern would start at 262, past the end.
            filters.resize(114 * 2 - 80 + 11);
            Write("ST7Q"_os, 0, filters);
            port.Clear();
            Object7QFormatFilter(2).Draw(rect);
            testsupport::ChildReport("filter", Drawn(port));
            port.Clear();
            Object7QFormatFilter(3).Draw(rect);
            testsupport::ChildReport("filter past", Drawn(port));

            // A group holding one sub-group.
            SetGroupMgr(std::make_unique<GroupMgr>());
            GroupMgr* groups = TheGroupMgr();
            groups->Build(true);
            Object7QGroup* outer = groups->CreateGroup(Pascal("Outer").data());
            Object7QGroup* inner = groups->CreateGroup(Pascal("Inner").data());
            groups->MoveToGroup(inner, outer, false, false);
            port.Clear();
            outer->Draw(rect);
            testsupport::ChildReport("group", Drawn(port));
            testsupport::ChildReport("group label", Indexed(437, 23));

            // The default preview: kind label and name.
            port.Clear();
            // The object takes 0 for the structure's table T, while MakeTablePreview and
            // DrawFieldPreview in the later tests take 1.
            Object7QTable(0).Draw(rect);
            testsupport::ChildReport("table", Drawn(port));

            // A recorded preview draws again into the pixels.
            Handle picture = outer->MakePreview(rect);
            testsupport::ChildReport("picture", picture != nullptr);
            formtest::RecordingPort shown(800, 400);
            if (picture) {
                TbPictureDraw(picture, rect);
                TbHandleDispose(picture);
            }
            int64_t dark = 0;
            // The count starts at x 37, the column where the preview's text begins, so marks
            // further left cannot satisfy the check. A pixel counts as dark when its low byte is
            // below 128.
            for (int16_t y = 0; y < 60; ++y)
                for (int16_t x = 37; x < 300; ++x)
                    dark += (shown.Pixel(x, y) & 0xFF) < 0x80;
            testsupport::ChildReport("picture dark", dark > 0);
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("bar"), "37:File|165:" + std::string(64, '-') + "|165:-|165:Open|421:M_Open|37:Last|165:Quit")
        << "the missing menu 102 is left out";
    EXPECT_EQ(out.Text("short bar"), "37:Last|165:Quit") << "a bar stops at its last whole entry";
    EXPECT_EQ(out.Text("missing bar"), "");
    EXPECT_EQ(out.Text("filter"), "37:###,##0.00");
    EXPECT_EQ(out.Text("filter past"), "") << "a pattern past the resource's end draws nothing";
    const std::string label = out.Text("group label");
    // Only the part before the first bar is compared, which is the heading with the group's own
    // name. The count line and the section for the sub-group are searched for separately.
    EXPECT_EQ(out.Text("group").substr(0, out.Text("group").find('|')), "37:Group : Outer");
    EXPECT_NE(out.Text("group").find(": 1 Object|"), std::string::npos) << out.Text("group");
    EXPECT_NE(out.Text("group").find("|69:Group : |229:1"), std::string::npos) << out.Text("group");
    EXPECT_EQ(out.Text("group").find("Table"), std::string::npos) << "no section for empty lists";
    EXPECT_EQ(out.Text("table"), "37:Table : T");
    EXPECT_TRUE(out.Bool("picture dark")) << "the recorded preview draws its text";
}

TEST_F(ExplorerPreviewTest, StyleSheetLinesNameFontsByReferenceAndJoinStyles)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // Entry 1: every platform's font stored as reference -3 (the second font),
            // except Windows XP's, a zero-terminated name; styles by platform.
            std::vector<uint8_t> sheets(4 + 376 * 2, 0);
            // The count is 2, and the entries follow a 4-byte header. Each entry is 376 bytes: 36
            // bytes, then five platform blocks of 68. Entry 1, counted from 0, starts at 380 and
            // its blocks at 416.
            PutWord(sheets, 0, 2);
            const struct {
                int p;
                uint8_t size, face;
            } blocks[] = { { 0, 12, 0 }, { 3, 10, 1 | 2 }, { 2, 9, 16 }, { 4, 14, 4 } };
            // A block's first byte is the font reference, byte 66 the size and byte 67 the style
            // bits. Block 1 stays zero, and no line for it appears in the expected text.
            for (const auto& b : blocks) {
                uint8_t* block = sheets.data() + 4 + 376 + 36 + 68 * b.p;
                block[0] = uint8_t(int8_t(-3));
                block[66] = b.size;
                block[67] = b.face;
            }
            // This has to follow the loop, which has just put -3 into the same byte. 0xFF is -1 as
            // a signed byte and here announces a name stored in the block itself. The name ends at
            // byte 7, so size 14 and style 4 remain as the loop set them.
            uint8_t* xp = sheets.data() + 4 + 376 + 36 + 68 * 4;
            xp[0] = 0xFF;
            std::memcpy(xp + 1, "Tahoma\0", 7);
            Handle h = TbHandleNew(int32_t(sheets.size()));
            std::memcpy(*h, sheets.data(), sheets.size());
            testsupport::ChildReport("text", StyleSheetPreviewText(h, 1));
            // Entries count from 0 and there are two, so 2 is the first index outside and must
            // give an empty text.
            testsupport::ChildReport("outside", StyleSheetPreviewText(h, 2));
            TbHandleDispose(h);
            // Reference -3 means item 2 of the platform's font list: 805 for Windows, 808 for the
            // Mac. The expected names are read from the shipped lists, so the test does not depend
            // on their wording.
            for (int16_t list : { 805, 808 })
                testsupport::ChildReport("font " + std::to_string(list), Indexed(list, 2));
            for (int16_t i = 1; i <= 6; ++i)
                testsupport::ChildReport("style " + std::to_string(i), Indexed(51, i));
        },
        ProgramLayers());
    const std::string win = out.Text("font 805"), mac = out.Text("font 808");
    ASSERT_FALSE(win.empty()) << "the shipped 'STR#' 805 holds a second font";
    ASSERT_FALSE(mac.empty()) << "the shipped 'STR#' 808 holds a second font";
    auto s = [&](int i) { return out.Text("style " + std::to_string(i)); };
    // Style bits map to items of list 51: 1 to item 1, 2 to item 2, 4 to item 3, 16 to item 5, and
    // no bits at all to item 6. Bits 1 and 2 together are joined by a plus sign. Style 16 alone
    // also has a plus sign before its name, so its line reads "9,+" and then the name.
    EXPECT_EQ(out.Text("text"), "Mac OS9 : " + mac + " 12," + s(6) + "\r" +
                                    "Mac OSX : " + mac + " 10," + s(1) + "+" + s(2) + "\r" +
                                    "Windows 98/2000 : " + win + " 9,+" + s(5) + "\r" +
                                    "Windows XP : Tahoma 14," + s(3) + "\r");
    EXPECT_EQ(out.Text("outside"), "");
}

TEST_F(ExplorerPreviewTest, FieldsShowTheirTypeLabel)
{
    // Name has type 0 and length 20, Born type 4 and no length. The labels in list 1101 do not
    // follow the type number in step: type 0 shows item 1 followed by the length, type 4 shows
    // item 6.
    MakeStructure({ { "Name", 0, 20, 0 }, { "Born", 4, 0, 0 } });
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            formtest::RecordingPort port(400, 100);
            DrawFieldPreview(1, 1);
            testsupport::ChildReport("alpha", Drawn(port));
            port.Clear();
            DrawFieldPreview(1, 2);
            testsupport::ChildReport("date", Drawn(port));
            port.Clear();
            // The table has two fields, so field 9 does not exist and nothing may be drawn, not
            // even a label.
            DrawFieldPreview(1, 9);
            testsupport::ChildReport("missing", Drawn(port));
            for (int16_t type : { 5, 10 })
                testsupport::ChildReport("type " + std::to_string(type), FieldTypeLabel(type, 0));
            testsupport::ChildReport("label 1", Indexed(1101, 1));
            testsupport::ChildReport("label 6", Indexed(1101, 6));
            port.Clear();
            // Both constants go into the same recording without a clear between them, and the
            // checks search it for each value. The last argument says whether the value is a text,
            // which is then shown in quotes.
            DrawConstantPreview("Pi", "3.14", false);
            DrawConstantPreview("Hello", "World", true);
            testsupport::ChildReport("constants", Drawn(port));
        },
        ProgramLayers());
    ASSERT_FALSE(out.Text("label 1").empty());
    // Seven characters cover "5:Name|", bar included, so this also proves that the name is a text
    // call of its own.
    EXPECT_EQ(out.Text("alpha").substr(0, 7), "5:Name|") << "the name first, at the left margin";
    EXPECT_NE(out.Text("alpha").find(" : " + out.Text("label 1") + " 20"), std::string::npos) << out.Text("alpha");
    EXPECT_NE(out.Text("date").find(" : " + out.Text("label 6")), std::string::npos) << out.Text("date");
    EXPECT_EQ(out.Text("missing"), "");
    EXPECT_EQ(out.Text("type 5"), "");
    EXPECT_EQ(out.Text("type 10"), "");
    EXPECT_NE(out.Text("constants").find(" : 3.14"), std::string::npos);
    EXPECT_NE(out.Text("constants").find(" : \"World\""), std::string::npos) << out.Text("constants");
}

TEST_F(ExplorerPreviewTest, ATableIsDrawnAsItsBoxInTheStructure)
{
    MakeStructure({ { "Name", 0, 20, 0 } });
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            Handle picture = MakeTablePreview(1);
            testsupport::ChildReport("picture", picture != nullptr);
            testsupport::ChildReport("missing", MakeTablePreview(7) == nullptr);
            // Nothing below can run without a picture. The parent still gets "picture" as false
            // and fails on that.
            if (!picture)
                return;
            // The picture's frame is read straight from its data: four 16-bit values from byte 2,
            // in the order top, left, bottom, right.
            int16_t frame[4] = {};
            std::memcpy(frame, *picture + 2, sizeof frame);
            const TbRect box = TableBoxRect(1);
            testsupport::ChildReport("grown by 5", frame[0] == box.top - 5 && frame[1] == box.left - 5 &&
                                                       frame[2] == box.bottom + 5 && frame[3] == box.right + 5);
            // The port is made exactly as large as the frame, and the picture is then drawn from
            // 0, 0. Wherever the box stands in the structure window, it fills the port.
            const int16_t w = int16_t(frame[3] - frame[1]), h = int16_t(frame[2] - frame[0]);
            formtest::RecordingPort port(w, h);
            TbPictureDraw(picture, TbRect { 0, 0, h, w });
            TbHandleDispose(picture);
            testsupport::ChildReport("drawn", Drawn(port));
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("picture"));
    EXPECT_TRUE(out.Bool("missing"));
    EXPECT_TRUE(out.Bool("grown by 5"));
    EXPECT_NE(out.Text("drawn").find("T"), std::string::npos) << out.Text("drawn");
    EXPECT_NE(out.Text("drawn").find("Name"), std::string::npos) << "the table's field in its box: " << out.Text("drawn");
}

TEST_F(ExplorerPreviewTest, ComponentsShowTheirIconNameStateAndPlaceAndCommandsTheirName)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            formtest::RecordingPort port(500, 200);
            // Only the name is set, so the preview has no state or place to show. The second
            // component is switched off and has a path, which adds both lines.
            LoadedPlugin plain;
            plain.name = "Charts";
            DrawComponentPreview(plain);
            testsupport::ChildReport("plain", Drawn(port));
            port.Clear();
            LoadedPlugin placed;
            placed.name = "Tools";
            placed.active = false;
            placed.path = "/opt/7q/Plugins/Tools.so";
            DrawComponentPreview(placed);
            testsupport::ChildReport("placed", Drawn(port));
            testsupport::ChildReport("disabled text", Indexed(445, 7));
            testsupport::ChildReport("location text", Indexed(445, 8));
            // One more than the number of loaded components is out of range however many the
            // program loaded, so the check needs no fixed number.
            testsupport::ChildReport("out of range", MakeComponentPreview(TbRect { 0, 0, 100, 100 }, int32_t(LoadedPlugins().size() + 1)) == nullptr);
            // Without the documentation file, documented or not: the name and the number;
            // with it, a documented command's number and its text below, an undocumented
            // one's name and number.
            const TbRect rect { 0, 0, 200, 500 };
            const struct {
                const char* name;
                int32_t number;
                int16_t file;
            } commands[] = {
                { "command, no file", 3, -1 },
                { "command, documented", 3, CommandDocFile() },
                { "command, not documented", 5, CommandDocFile() },
            };
            for (const auto& c : commands) {
                port.Clear();
                // The file is passed in, so the same command 3 can be drawn with and without its
                // documentation. With -1 the preview falls back to the name followed by " : 3".
                DrawCommandPreview(c.number, rect, c.file);
                testsupport::ChildReport(c.name, Drawn(port));
            }
            testsupport::ChildReport("file", CommandDocFile() != -1);
            // The style runs: the shipped ones of command 3, a run cut short, none.
            const auto runsText = [](Handle h) {
                // The helper takes over the handle and disposes it, so callers must pass one they
                // own or null. Each run is written as its start, a colon, its style and a
                // semicolon.
                std::string out;
                for (const auto& [start, face] : CommandDocStyleRuns(h))
                    out += std::to_string(start) + ":" + std::to_string(int(face)) + ";";
                TbHandleDispose(h);
                return out;
            };
            Handle shipped = nullptr;
            if (CommandDocFile() != -1) {
                // The lookup searches only the current resource file, so the documentation file is
                // made current for it and the earlier one is put back afterwards. The calls that
                // follow would otherwise run against the wrong file.
                const int16_t saved = TbResFileGetCurrent();
                TbResFileSetCurrent(CommandDocFile());
                if (Handle h = TbResourceGetFromCurrentFile("styl"_os, 3)) {
                    // runsText disposes what it is given, so it gets a copy. The handle found in
                    // the resource file is left alone.
                    shipped = TbHandleNew(TbHandleGetSize(h));
                    std::memcpy(*shipped, *h, size_t(TbHandleGetSize(h)));
                }
                TbResFileSetCurrent(saved);
            }
            testsupport::ChildReport("runs shipped", runsText(shipped));
            // This data claims more runs than it holds. The expected answer is no runs at all, not
            // the ones that would fit.
            const uint8_t cut[] = { 0, 2, 0, 0, 0, 0, 0, 12, 0, 9, 0, 0, 1, 0, 0, 12, 0, 0, 0, 0, 0, 0 };
            Handle shortRuns = TbHandleNew(int32_t(sizeof cut));
            std::memcpy(*shortRuns, cut, sizeof cut);
            testsupport::ChildReport("runs cut short", runsText(shortRuns));
            testsupport::ChildReport("runs none", runsText(nullptr));
            testsupport::ChildReport("command 3", Indexed(8, 3));
            testsupport::ChildReport("command 5", Indexed(8, 5));
            // The recorded picture draws the documentation's text again below the first
            // line, for a documented command only.
            for (int32_t number : { 3, 5 }) {
                // Unlike DrawCommandPreview, this call takes no file. Each number gets a fresh
                // port, so the ink of command 3 cannot be counted for command 5.
                Handle picture = MakeCommandPreview(number, rect);
                formtest::RecordingPort shown(500, 200);
                if (picture) {
                    TbPictureDraw(picture, rect);
                    TbHandleDispose(picture);
                }
                int64_t dark = 0;
                // The band starts at y 30, below the first line. Only the documentation's text can
                // put ink there, so command 5 must count exactly zero.
                for (int16_t y = 30; y < 120; ++y)
                    for (int16_t x = 0; x < 480; ++x)
                        dark += (shown.Pixel(x, y) & 0xFF) < 0x80;
                testsupport::ChildReport("ink below " + std::to_string(number), dark);
            }
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("plain"), "5:Charts") << "no version information: the icon and the name only";
    const std::string disabled = out.Text("disabled text"), location = out.Text("location text");
    // An empty text would turn the searches below into a search for ": " alone, which could
    // succeed without the state being shown.
    ASSERT_FALSE(disabled.empty()) << "the shipped 'STR#' 445 holds item 7";
    ASSERT_FALSE(location.empty()) << "the shipped 'STR#' 445 holds item 8";
    const std::string placed = out.Text("placed");
    EXPECT_EQ(placed.substr(0, 8), "5:Tools|");
    EXPECT_NE(placed.find(": " + disabled), std::string::npos) << placed;
    EXPECT_NE(placed.find("|5:" + location + "|5:/opt/7q/Plugins/Tools.so"), std::string::npos) << placed;
    EXPECT_TRUE(out.Bool("out of range"));
    EXPECT_EQ(out.Text("command, no file").substr(0, 2 + out.Text("command 3").size()), "5:" + out.Text("command 3"));
    EXPECT_NE(out.Text("command, no file").find(" : 3"), std::string::npos);
    // The documented cases rest on this file, so the test stops here if it did not open and does
    // not go on to report each of them.
    ASSERT_TRUE(out.Bool("file")) << "the shipped documentation file opens";
    const std::string documented = out.Text("command, documented");
    EXPECT_EQ(documented.substr(0, 4), "5:3|") << "the number first: " << documented;
    EXPECT_NE(documented.find("|5:Max(field) "), std::string::npos) << "the text below, from its left: " << documented;
    EXPECT_NE(documented.find("selection."), std::string::npos) << "wrapped to its end: " << documented;
    // Command 3's text is bold from character 0 up to character 17 and plain from 18 on.
    EXPECT_EQ(out.Text("runs shipped"), "0:1;18:0;") << "command 3's syntax bold, the rest plain";
    EXPECT_EQ(out.Text("runs cut short"), "") << "a count past the data reads as no runs";
    EXPECT_EQ(out.Text("runs none"), "");
    EXPECT_EQ(documented.find(" : 3"), std::string::npos) << documented;
    EXPECT_EQ(out.Text("command, not documented").substr(0, 2 + out.Text("command 5").size()), "5:" + out.Text("command 5"));
    EXPECT_GT(out.Int("ink below 3"), 50) << "the documentation's text is drawn below the number";
    EXPECT_EQ(out.Int("ink below 5"), 0) << "no documentation, nothing below the name";
}

// A choice list whose lines nest three levels deep is drawn with every level open;
// its item's preview is the same picture; a list that is not stored draws nothing.
TEST_F(ExplorerPreviewTest, AChoiceListIsDrawnWithEveryLevelOpen)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ListContext made;
            InitListContext(&made, 0, 255);
            // Builds the length-prefixed name that AppendListItem expects and adds it to the chain
            // given by first and last. The same helper therefore fills the top level and each
            // sublist.
            const auto add = [&made](const char* text, ListItemHandle* first, ListItemHandle* last) {
                Str255 p = { uint8_t(std::strlen(text)) };
                std::memcpy(p + 1, text, p[0]);
                return AppendListItem(&made, p, 0, 0, 0, nullptr, 1, 0, 0, first, last);
            };
            ListItemHandle top = add("Europe", &made.firstItem, &made.lastItem);
            add("Asia", &made.firstItem, &made.lastItem);
            // Each sublist is a chain of its own, with its own first and last item. It is hung
            // into the tree afterwards by links in both directions: the parent item points to the
            // chain's first item, and that item points back.
            ListItemHandle f1 = nullptr, l1 = nullptr, f2 = nullptr, l2 = nullptr;
            ListItemHandle country = add("France", &f1, &l1);
            add("Lyon", &f2, &l2);
            (*country)->sublist = f2;
            (*f2)->parent = country;
            (*top)->sublist = f1;
            (*f1)->parent = top;
            int16_t number = 0;
            const uint8_t name[] = "\006Places";
            // AddChoiceList stores the list and puts its number into number, which the previews
            // below use to find it. The list built here is disposed right after, so they have to
            // work from the stored one.
            testsupport::ChildReport("made", AddChoiceList(&made, name, &number) > 0);
            DisposeList(&made);

            const TbRect rect { 0, 0, 200, 300 };
            // A null picture becomes "none", which keeps it apart from a picture that holds no
            // text and gives an empty string. The picture is disposed here, so each call must pass
            // a new one.
            const auto drawn = [&rect](Handle picture) {
                formtest::RecordingPort port(300, 200);
                if (!picture)
                    return std::string("none");
                TbPictureDraw(picture, rect);
                TbHandleDispose(picture);
                std::string out;
                for (const formtest::DrawCall& c : port.Calls())
                    if (c.what == "text")
                        out += c.text + ";";
                return out;
            };
            testsupport::ChildReport("list", drawn(MakeChoiceListPreview(number, rect)));
            Object7QListes item(number, 0);
            testsupport::ChildReport("item", drawn(item.MakePreview(rect)));
            // Only one list was added, and 50 above its number is taken as one that is not stored.
            testsupport::ChildReport("missing", drawn(MakeChoiceListPreview(int16_t(number + 50), rect)));
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("made"));
    // An item's sublist comes directly after the item and before its next sibling, so Asia is last
    // although it was added before France.
    EXPECT_EQ(out.Text("list"), "Europe;France;Lyon;Asia;") << "every level drawn, in tree order";
    EXPECT_EQ(out.Text("item"), out.Text("list"));
    EXPECT_EQ(out.Text("missing"), "none");
}

TEST_F(ExplorerPreviewTest, CommentsLiveInTheResourceOfTheirObjectAndReachTheNextRun)
{
    struct Case {
        int16_t kind, code;
        int32_t number;
        ResType type;
        int16_t id;
    };
    // A negative number names a field, and then the table code moves into the resource type:
    // 0x0102 with -3 gives type 0x48450102 and id 3. Number 0 is the table itself, with the code
    // as its id. Modules and groups share one type, and kind 4, which has no comment resource,
    // gives zero for both.
    const std::vector<Case> cases = {
        { kCommentTableOrField, 0x0102, 0, "FIHE"_os, 0x0102 },
        { kCommentTableOrField, 0x0102, -3, ResType(0x48450102), 3 },
        { kCommentForm, 0, 12, "FOHE"_os, 12 },
        { kCommentMethod, 0, 40, "CCHE"_os, 40 },
        { kCommentModule, 0, 5, "GRHE"_os, 5 },
        { kCommentGroup, 0, 6, "GRHE"_os, 6 },
        { 4, 0, 1, 0, 0 },
    };
    // The mapping needs no open structure, so it is checked here in the test's own process before
    // one is made.
    for (const Case& c : cases) {
        const CommentResource r = CommentResourceOf(c.kind, c.code, c.number);
        EXPECT_EQ(r.type, c.type) << c.kind << "/" << c.number;
        EXPECT_EQ(r.id, c.id) << c.kind << "/" << c.number;
    }
    MakeStructure();
    // The writing process has ended before the next one starts, so the comment can only be found
    // again if it reached the structure on disk.
    RunInNewProcess([] {
        testsupport::ChildReport("written", WriteObjectComment(CommentResourceOf(kCommentTableOrField, 0x0102, -3), "Born where"));
    }, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess([] {
        testsupport::ChildReport("field", ReadObjectComment(CommentResourceOf(kCommentTableOrField, 0x0102, -3)));
        testsupport::ChildReport("table", ReadObjectComment(CommentResourceOf(kCommentTableOrField, 0x0102, 0)));
    }, ProgramLayers());
    EXPECT_EQ(out.Text("field"), "Born where");
    EXPECT_EQ(out.Text("table"), "") << "the table's comment is another resource";
}

// A constant line's preview reads its item of the shipped constants resources: the
// name, the value, and whether it is a text; a missing item or resource gives none.
TEST_F(ExplorerPreviewTest, AConstantShowsItsNameAndValueFromItsResourceItem)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // Items count from 1, so both 0 and 999 lie outside a resource that exists, while
            // 30999 stands for a resource that does not.
            const struct {
                const char* label;
                int16_t resource, item;
            } cases[] = { { "long", 1, 2 }, { "real", 2, 1 }, { "past the items", 1, 999 }, { "no resource", 30999, 1 },
                          { "item 0", 1, 0 } };
            for (const auto& c : cases) {
                // The three results are declared inside the loop, so a failed read cannot show the
                // name or value of the case before it.
                std::string name, value;
                bool isText = false;
                const bool read = ReadConstantItem(c.resource, c.item, &name, &value, &isText);
                // The suffix " text" appears only when the item is marked as a text. The expected
                // strings for Type Text and Number Pi have none, so this also checks that both
                // read as numbers.
                testsupport::ChildReport(c.label, read ? name + "=" + value + (isText ? " text" : "") : std::string("none"));
            }
            formtest::RecordingPort port(500, 200);
            DrawConstantPreview("Greeting", "Hello", true);
            testsupport::ChildReport("drawn", Drawn(port));
            testsupport::ChildReport("picture", MakeConstantPreview(2, 1, TbRect { 0, 0, 100, 300 }) != nullptr);
            // The same resource as the line above with an item past its end: the picture is
            // refused and not returned empty.
            testsupport::ChildReport("no picture", MakeConstantPreview(2, 999, TbRect { 0, 0, 100, 300 }) == nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("long"), "Type Text=2");
    EXPECT_EQ(out.Text("real"), "Number Pi=3.14159265358979");
    EXPECT_EQ(out.Text("past the items"), "none");
    EXPECT_EQ(out.Text("no resource"), "none");
    EXPECT_EQ(out.Text("item 0"), "none");
    EXPECT_EQ(out.Text("drawn").substr(0, 10), "5:Greeting") << out.Text("drawn");
    EXPECT_NE(out.Text("drawn").find("Hello"), std::string::npos) << out.Text("drawn");
    EXPECT_TRUE(out.Bool("picture"));
    EXPECT_TRUE(out.Bool("no picture"));
}

} // namespace
