// The text conversions, the font, screen and clock commands and the window commands,
// typed as the user writes them and run by the interpreter; the windows are the
// toolbox layer's own.
#include "tests/language/commands/StructureFixture.h"

#include "engine/records/RecordImage.h"
#include "language/commands/ScreenCommands.h"
#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Scrap.h"
#include "toolbox/Windows.h"

#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace structtest;

// Each pair is checked from Mac to Windows and, except for the ellipsis, back again. The ellipsis
// widens to three periods, which on the way back can't be told from periods that were typed.
TEST(TextConversion, LineEndsTheEllipsisAndTheUpperHalf)
{
    struct Case {
        // Strings rather than char pointers, because one case carries a zero byte in its middle
        // and must be compared over its whole length.
        std::string mac, windows;
    };
    const std::vector<Case> cases = {
        { "a\rb", "a\r\nb" },
        { "\r\r", "\r\n\r\n" },
        { std::string(1, char(201)), "..." },
        { std::string(1, char(0x80)), std::string(1, char(196)) }, // A with dieresis
        { std::string(1, char(0x8E)), std::string(1, char(233)) }, // e acute
        { std::string(1, char(0xA5)), std::string(1, char(149)) }, // bullet
        { std::string("x\0y", 3), std::string("x\0y", 3) },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MacToWindowsText(c.mac), c.windows);
        // Both sides are char, so this holds whether char is signed or not; compared with a bare
        // 201, a signed char would never match. No case is empty, so there is always a first byte.
        if (c.mac[0] != char(201)) {
            EXPECT_EQ(WindowsToMacText(c.windows), c.mac);
        }
    }
    // Every byte of the upper half but the ellipsis comes back as it went.
    std::string all;
    // The counter is an int because a byte could not reach 256 and the loop would not end. With
    // 201 left out, 127 bytes are tried.
    for (int c = 128; c < 256; ++c)
        if (c != 201)
            all += char(c);
    // This also proves that no two of these bytes share a Windows character, or one of them would
    // come back changed.
    EXPECT_EQ(WindowsToMacText(MacToWindowsText(all)), all);
    // A lone LF is dropped on the way back.
    EXPECT_EQ(WindowsToMacText("a\nb"), "ab");
}

// T: Out text.
const std::vector<TableDesc> kTables = { { "T", true, { { "Out", kFieldTextValue } } } };

// Reads field 1 from the record image in memory, so a method's assignment shows without SAVE
// RECORD. The answer "(none)" keeps a missing record or a failed read apart from an empty text.
std::string Out()
{
    std::vector<uint8_t> bytes;
    if (TableState(1).image == nullptr || !GetRecordFieldBytes(TableState(1).image, 1, bytes))
        return "(none)";
    return std::string(bytes.begin(), bytes.end());
}

class ScreenCommandsTest : public StructureFixture {};

// Every case builds one text in [T]Out, so a single comparison covers several answers at once.
TEST_F(ScreenCommandsTest, TypedCommandsConvertTextsAndAnswerForFontsScreensAndTheClock)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            struct Case {
                const char* what;
                std::vector<std::string> lines; // after CREATE RECORD
                std::string out;
            };
            // How the less plain results come about: "32000.." is the length followed by the
            // characters from position 31999 on, which are the last two periods. "abc130" is the
            // text, OK as 1, 3 bytes under TEXT and 0 under a type the clipboard lacks. In the
            // "11" cases each digit is one comparison turned into a number, so a 0 shows which one
            // failed.
            const std::vector<Case> cases = {
                { "to the Windows set", { "[T]Out := Mac to Win(\"a\"+Char(13)+\"b\"+Char(201))" }, "a\r\nb..." },
                { "back", { "[T]Out := Win to Mac(\"a\"+Char(13)+Char(10)+\"b\")" }, "a\rb" },
                // 32,767 ellipses are 98,301 periods, cut to 32,000.
                { "cut to 32,000", { "$t := \"\"", "For ($i;1;32767)", "$t := $t+Char(201)", "End for",
                                     "$w := Mac to Win($t)", "[T]Out := String(Length($w))+Substring($w;31999)" },
                  "32000.." },
                { "the font's name and number agree",
                  { "FONT LIST($fonts)", "[T]Out := String(Num(Size of array($fonts)>0))+String(Num(Font name(Font number($fonts{1}))=$fonts{1}))" },
                  "11" },
                { "the screen", { "SCREEN DEPTH($d;$c)", "[T]Out := String($d)+\" \"+String($c)+\" \"+String(Count screens)+\" \"+String(Menu bar height)" },
                  "32 1 1 20" },
                { "the clipboard's text", { "SET TEXT TO CLIPBOARD(\"abc\")",
                                             "[T]Out := Get text from clipboard+String(OK)+String(Clipboard data size(\"TEXT\"))+String(Clipboard data size(\"TEX\"))" },
                  "abc130" },
                { "the clock runs on", { "$a := Milliseconds", "$t := Tickcount", "DELAY PROCESS(Current process;2)",
                                         "[T]Out := String(Num(Milliseconds>=$a))+String(Num(Tickcount>=$t))" },
                  "11" },
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                // The record has to exist before the case's lines assign to its field, so its
                // creation goes first in the same method.
                std::vector<std::string> lines = { "CREATE RECORD([T])" };
                lines.insert(lines.end(), c.lines.begin(), c.lines.end());
                EXPECT_EQ(0, RunTyped(lines));
                EXPECT_EQ(Out(), c.out);
                UnloadRecord(1);
            }
            // Another program's 40,000 characters are more than a text takes: none.
            const std::string big(40000, 'x');
            // The clipboard still holds the "abc" of the last case, so it is emptied before the
            // large text goes in.
            TbScrapClear();
            ASSERT_EQ(noErr, TbScrapPut(int32_t(big.size()), 0x54455854, big.data()));
            // The text is stored under the type the method asks for as TEXT. Reading it gives
            // length 0 and OK 0, while the size still answers 40000: an overlong text is refused
            // whole, not cut as Mac to Win cuts its result.
            EXPECT_EQ(0, RunTyped({ "CREATE RECORD([T])", "$r := Get text from clipboard",
                                    "[T]Out := String(Length($r))+\" \"+String(OK)+\" \"+String(Clipboard data size(\"TEXT\"))" }));
            EXPECT_EQ(Out(), "0 0 40000");
            UnloadRecord(1);
        },
        kGatewayLayers);
}

// The steps share one window and build on each other: the place set first decides which point is
// found later, and the title "Two" must last to the end. Results are read both through commands
// and directly from the window.
TEST_F(ScreenCommandsTest, WindowCommandsActOnTheWindowTheyName)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            // A Pascal string: the first byte is the length, 3. The hex escape ends before the O,
            // since O is no hex digit.
            const uint8_t title[] = "\x03One";
            // The rectangle runs top, left, bottom, right, so this window is 200 wide and 100
            // high.
            TbWindow* w = TbWindowNew(TbRect { 100, 100, 200, 300 }, title, true, true, false, 0);
            ASSERT_NE(w, nullptr);
            const std::string ref = std::to_string(w->id);
            // The window's id is written into the lines as a literal number. The method moves the
            // window by 10 across and 20 down from what it has just read, so left goes from 100 to
            // 110 and top from 100 to 120.
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])", "SET WINDOW TITLE(\"Two\";" + ref + ")",
                                    "GET WINDOW RECT($l;$t;$r;$b;" + ref + ")",
                                    "SET WINDOW RECT($l+10;$t+20;$r+10;$b+20;" + ref + ")",
                                    "[T]Out := Get window title(" + ref + ")+\" \"+String($l)+\",\"+String($t)" }));
            EXPECT_EQ(Out(), "Two 100,100");
            EXPECT_EQ(w->bounds.left, 110);
            EXPECT_EQ(w->bounds.top, 120);
            EXPECT_EQ(w->bounds.right - w->bounds.left, 200) << "the size is kept when only the place changes";
            ASSERT_EQ(0, RunTyped({ "WINDOW LIST($all)", "[T]Out := String(Num(Find in array($all;" + ref +
                                        ")>0))+String(Num(Frontmost window=$all{1}))" }));
            EXPECT_EQ(Out(), "11");
            ASSERT_EQ(0, RunTyped({ "HIDE WINDOW(" + ref + ")", "WINDOW LIST($all)",
                                    "[T]Out := String(Size of array($all))+String(Find in array($all;" + ref + "))" }));
            // The text is the list's size, 0, followed by -1 from Find in array for a value that
            // isn't there.
            EXPECT_EQ(Out(), "0-1") << "a hidden window is not listed";
            EXPECT_FALSE(w->visible);
            ASSERT_EQ(0, RunTyped({ "SHOW WINDOW(" + ref + ")" }));
            EXPECT_TRUE(w->visible);
            // The window under a point of its content, and the part hit there.
            ASSERT_EQ(0, RunTyped({ "$w := Find window(150;150;$part)", "$none := Find window(5000;5000;$p2)",
                                    "[T]Out := String(Num($w=" + ref + "))+\" \"+String($part)+\" \"+String($none)+\" \"+String(Window kind(" + ref + "))" }));
            // After the move the window covers 110 to 310 across and 120 to 220 down, so the point
            // 150,150 lies inside it, while 5000,5000 meets no window and gives 0.
            EXPECT_EQ(Out(), "1 3 0 8") << "found in its content (part 3); a plain window is a document (8)";
            ASSERT_EQ(0, RunTyped({ "ERASE WINDOW(" + ref + ")" }));
            // A reference no window has changes nothing and raises nothing.
            EXPECT_EQ(0, RunTyped({ "SET WINDOW TITLE(\"Three\";123456789)" }));
            // Room for the length byte and the 255 characters a Pascal string can hold at most.
            uint8_t now[256] = {};
            TbWindowGetTitle(w, now);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(now + 1), now[0]), "Two");
            UnloadRecord(1);
            TbWindowDispose(w);
        },
        kGatewayLayers);
}

TEST_F(ScreenCommandsTest, MaximisedWindowsFillTheDesktopAndComeBackAndTheFrontWindowFollowsADrag)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            const uint8_t title[] = "\x03One";
            const TbRect normal { 100, 100, 200, 300 };
            // The two windows differ in the fifth argument: false here gives a window without a
            // maximise box, true below gives one with it.
            TbWindow* plain = TbWindowNew(TbRect { 300, 400, 350, 500 }, title, true, true, false, 0);
            TbWindow* w = TbWindowNew(normal, title, true, true, true, 0);
            ASSERT_NE(w, nullptr);
            ASSERT_NE(plain, nullptr);
            const std::string ref = std::to_string(w->id), other = std::to_string(plain->id);
            const TbRect desk = TbDesktopRect();
            struct Step {
                const char* line;
                TbRect bounds;
                bool zoomed;
            };
            // The bounds are those of the content, so the top leaves room for the title bar above
            // it. The sum is an int, and the braces would refuse to narrow it without the cast.
            const TbRect full { int16_t(desk.top + kTbTitleBarHeight), desk.left, desk.bottom, desk.right };
            // The order matters, as every step starts from the bounds the one before left. If the
            // second MAXIMIZE WINDOW stored the full size as the place to return to, the last step
            // would not get back to the normal bounds.
            const Step steps[] = {
                { "RESTORE WINDOW", normal, false },  // not maximised: nothing
                { "MAXIMIZE WINDOW", full, true },
                { "MAXIMIZE WINDOW", full, true },    // twice: the first place is kept
                { "RESTORE WINDOW", normal, false },
            };
            for (const Step& step : steps) {
                ASSERT_EQ(0, RunTyped({ std::string(step.line) + "(" + ref + ")" })) << step.line;
                EXPECT_EQ(w->bounds.left, step.bounds.left) << step.line;
                EXPECT_EQ(w->bounds.top, step.bounds.top) << step.line;
                EXPECT_EQ(w->bounds.right, step.bounds.right) << step.line;
                EXPECT_EQ(w->bounds.bottom, step.bounds.bottom) << step.line;
                EXPECT_EQ(w->zoomed, step.zoomed) << step.line;
            }
            // A window without a maximise box keeps its place.
            ASSERT_EQ(0, RunTyped({ "MAXIMIZE WINDOW(" + other + ")" }));
            EXPECT_EQ(plain->bounds.left, 400);
            EXPECT_EQ(plain->bounds.right, 500);
            EXPECT_FALSE(plain->zoomed);

            // The front window follows the mouse from the cursor to its release, and
            // stays where it is when released outside the screen.
            TbWindowSelect(w);
            // DRAG WINDOW is given no reference and takes the front window, so the checks below
            // mean something only if w is in front.
            ASSERT_EQ(TbWindowGetFront(), w);
            // The pointer is given across first, then down, while TbPoint holds down first. From
            // 150,90 to the release at 170 across and 130 down is 20 right and 40 down, which
            // takes left from 100 to 120 and top from 100 to 140.
            HostInputSetPointer(150, 90);
            TbEventRecord up {};
            up.what = kEventMouseUp;
            up.where = TbPoint { 130, 170 }; // 40 lower, 20 to the right
            // The release is queued before the command runs, so the drag finds its end waiting and
            // needs no real mouse.
            ASSERT_TRUE(TbEventPostRecord(up));
            ASSERT_EQ(0, RunTyped({ "DRAG WINDOW" }));
            EXPECT_EQ(w->bounds.left, 120);
            EXPECT_EQ(w->bounds.top, 140);
            EXPECT_EQ(w->bounds.right - w->bounds.left, 200) << "a drag keeps the size";
            // Only the place of the release changes, to 500 below the desktop. The window must
            // then keep 120,140 from the first drag.
            up.where = TbPoint { int16_t(desk.bottom + 500), 170 };
            ASSERT_TRUE(TbEventPostRecord(up));
            ASSERT_EQ(0, RunTyped({ "DRAG WINDOW" }));
            EXPECT_EQ(w->bounds.left, 120);
            EXPECT_EQ(w->bounds.top, 140);
            HostInputReset();
            TbWindowDispose(w);
            TbWindowDispose(plain);
        },
        kGatewayLayers);
}

} // namespace
