/*
 * Puts data on the scrap and reads it back as host text or as clipboard formats, then sets host
 * text and reads it back as scrap types, so both directions of the bridge are checked. The
 * ClipboardBridge cases run in this process without starting a display; the ClipboardOnX cases
 * start a child process and exchange text with xclip on an Xvfb display. Scrap and host clipboard
 * are shared by the whole process, so the fixture resets them around each test, and the bridge is
 * started before a test puts anything. The ClipboardPictureRules cases need none of that state and
 * only compare computed sizes, depths and pixel bytes.
 */
#include "app/ClipboardBridge.h"

#include "host/Clipboard.h"
#include "host/Display.h"
#include "host/Process.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/ProgramRunInChild.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbDisplay.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// In these tests 'TEXT' holds Mac Roman bytes with CR line ends, and 'utxt' holds UTF-16 units in
// the machine's own byte order, also with CR.
constexpr ResType kText = "TEXT"_os;
constexpr ResType kUnicode = "utxt"_os;
constexpr ResType kPict = "PICT"_os;

// Reads one scrap type as raw bytes. A negative length from TbScrapGet becomes "<missing>", so a
// test can tell a type that is absent from one that is present but empty.
std::string ScrapText(ResType type)
{
    Handle h = TbHandleNew(0);
    const int32_t length = TbScrapGet(h, type, nullptr);
    // The handle is dereferenced only for a positive length; a length of 0 gives an empty string.
    // The bytes are copied into the string before the handle is disposed.
    std::string s = length >= 0 ? std::string(length > 0 ? *h : "", size_t(length)) : "<missing>";
    TbHandleDispose(h);
    return s;
}

// Clears before putting, so no type from an earlier put stays beside the new 'TEXT'. A failed
// ASSERT leaves only this helper; the calling test goes on.
void PutText(const std::string& mac)
{
    TbScrapClear();
    ASSERT_EQ(noErr, TbScrapPut(int32_t(mac.size()), kText, mac.data()));
}

class ClipboardBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host side is emptied before the bridge starts, so text left by an earlier test
        // cannot be taken for another program's.
        HostClipboardResetMemory();
        StartClipboardBridge();
        TbScrapClear();
    }
    void TearDown() override
    {
        // The bridge stops first, so the two resets after it run without it.
        StopClipboardBridge();
        TbScrapClear();
        HostClipboardResetMemory();
    }
};

// Going out, a lone CR gains an LF and an existing CR LF stays one pair: "a\rb\r\nc" becomes
// "a\r\nb\r\nc", not "a\r\nb\r\n\r\nc". The Mac Roman bytes 8E and A5 become the UTF-8 sequences
// C3 A9 and E2 80 A2.
TEST_F(ClipboardBridge, LineEndsAndCharacterSetsGoingOut)
{
    struct Case {
        const char* name;
        std::string mac;
        std::string host;
    } cases[] = {
        { "a lone CR and a CR LF pair make two pairs", "a\rb\r\nc", "a\r\nb\r\nc" },
        { "a CR at the very end", "end\r", "end\r\n" },
        { "Mac Roman high characters as UTF-8", "caf\x8E \xA5", "caf\xC3\xA9 \xE2\x80\xA2" },
        { "nothing", "", "" },
    };
    for (const Case& c : cases) {
        PutText(c.mac);
        // A fresh string for each case, so text from the case before cannot satisfy the
        // comparison.
        std::string host;
        HostClipboardGetText(host);
        EXPECT_EQ(host, c.host) << c.name;
        EXPECT_EQ(ScrapText(kText), c.mac) << c.name << ": the scrap keeps what was put";
    }
    // The check mark has no Mac Roman code, so it shows which conversion ran: it survives as UTF-8
    // on the host side but turns into '?' when 'TEXT' is derived from 'utxt'.
    const std::u16string units = u"x\ry\u2713";
    TbScrapClear();
    // The scrap counts bytes, not units: four UTF-16 units are put as 8 bytes.
    TbScrapPut(int32_t(units.size() * 2), kUnicode, units.data());
    std::string host;
    HostClipboardGetText(host);
    EXPECT_EQ(host, "x\r\ny\xE2\x9C\x93");
    // Asked for 'TEXT' when only 'utxt' was put: the same text in Mac Roman.
    EXPECT_EQ(ScrapText(kText), "x\ry?");
}

// Text from another program replaces the scrap as a whole. Its line ends all become a single CR,
// whichever of the three forms they had, and it can be read as both 'TEXT' and 'utxt'.
TEST_F(ClipboardBridge, AnotherProgramsTextReplacesTheScrapWithItsLines)
{
    PutText("mine");
    const uint8_t picture[] = { 1, 2, 3, 4 };
    TbScrapPut(4, kPict, picture);
    // Taken after both puts, so a different value later can only come from the host's text
    // arriving.
    const int16_t before = TbScrapInfo();

    // LF-only lines, a CR LF pair and a lone CR: every one a line of its own.
    ASSERT_EQ(0, HostClipboardSetText("one\ntwo\r\nthree\rfour \xE2\x9C\x93 caf\xC3\xA9"));
    EXPECT_EQ(ScrapText(kText), "one\rtwo\rthree\rfour ? caf\x8E");
    EXPECT_NE(TbScrapInfo(), before) << "the change is counted";
    EXPECT_EQ(ScrapText(kPict), "<missing>") << "this program's picture went with the rest";
    const std::string units = ScrapText(kUnicode);
    // An odd byte count would mean half a unit, so it is ruled out before the bytes are viewed as
    // UTF-16.
    ASSERT_EQ(units.size() % 2, 0u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(units.data()), units.size() / 2),
              u"one\rtwo\rthree\rfour \u2713 caf\u00E9");

    // What this program put itself is not imported again: its own bytes answer.
    PutText("a\rb\r\nc");
    EXPECT_EQ(ScrapText(kText), "a\rb\r\nc");
    // This conversion loses the difference between CR and CR LF: "a\rb\r\nc" goes out as
    // "a\r\nb\r\nc" and would come back as "a\rb\rc". That is why the program's own scrap must
    // answer with the bytes it was given, as checked just above.
    std::vector<uint8_t> back = HostTextToMac("a\r\nb\r\nc");
    EXPECT_EQ(std::string(back.begin(), back.end()), "a\rb\rc") << "reading back removes every LF";
}

// A type with no counterpart on the host is offered under a registered format named "MAC " plus
// its four characters, and the lookup works in both directions.
TEST_F(ClipboardBridge, PrivateTypesGoUnderFormatsOfTheirOwn)
{
    TbScrapClear();
    ASSERT_EQ(noErr, TbScrapPut(3, "XYZW"_os, "abc"));
    const uint32_t format = FormatForType("XYZW"_os);
    EXPECT_EQ(FormatName(format), "MAC XYZW");
    EXPECT_EQ(TypeForFormat(format), "XYZW"_os);
    EXPECT_EQ(FormatForType("XYZW"_os), format) << "registered once";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ClipboardFormatData(format, bytes));
    // The data is preceded by its length as four bytes, high byte first: 3 bytes of "abc" give 00
    // 00 00 03 and then the text.
    EXPECT_EQ(bytes, (std::vector<uint8_t> { 0, 0, 0, 3, 'a', 'b', 'c' }));
    EXPECT_EQ(ScrapText("XYZW"_os), "abc");

    // The leading space belongs to the four-character type. There is no clear before this put, so
    // it joins 'XYZW' in the same scrap; unlike that type, its data carries no length prefix.
    TbScrapPut(5, " RTF"_os, "{\\rtf");
    ASSERT_TRUE(ClipboardFormatData(FormatForType(" RTF"_os), bytes));
    EXPECT_EQ(FormatName(FormatForType(" RTF"_os)), "Rich Text Format");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "{\\rtf") << "rich text goes unchanged";
    EXPECT_EQ(FormatName(FormatForType(kPict)), "Mac-PICT");

    // A new clipboard content drops the old formats; the host's text is emptied too.
    HostClipboardSetText("old");
    ScrapText(kText); // another program's text came in
    // "old" is in the scrap by now, so this clear has to remove it there and on the host. The new
    // put holds only 'XYZW', so neither text nor rich text may be found afterwards.
    TbScrapClear();
    TbScrapPut(3, "XYZW"_os, "new");
    std::string host = "?";
    EXPECT_FALSE(HostClipboardGetText(host));
    EXPECT_EQ(ScrapText(kText), "<missing>");
    EXPECT_FALSE(ClipboardFormatData(FormatForType(" RTF"_os), bytes));
}

// The class of a picture decides which formats are offered beside "Mac-PICT". The test varies only
// what follows the picture's first 40 bytes, where the first comment stands.
TEST_F(ClipboardBridge, PicturesAreClassifiedByTheirFirstComment)
{
    const int16_t frame[4] = { 0, 0, 48, 96 };
    // 70,000 bytes do not fit in two comments of 32,000, so wrapping has to split them into
    // 32,000, 32,000 and 6,000 and extraction has to join them again in order.
    std::vector<uint8_t> metafile(70000);
    for (size_t i = 0; i < metafile.size(); ++i)
        metafile[i] = uint8_t(i * 7);
    const std::vector<uint8_t> enhanced = WrapMetafileInPicture(frame, kEnhancedMetafilePicture, metafile);
    const std::vector<uint8_t> plainMeta = WrapMetafileInPicture(frame, kMetafilePicture, { 1, 2, 3 });
    // Keeps the 40 bytes before the first comment and closes the picture with the end opcode 00FF,
    // which leaves a valid picture without comments.
    std::vector<uint8_t> plain(enhanced.begin(), enhanced.begin() + 40);
    plain.insert(plain.end(), { 0x00, 0xFF });
    // A first comment of another kind makes a plain picture even with ours after it.
    std::vector<uint8_t> foreignFirst(enhanced.begin(), enhanced.begin() + 40);
    // A long comment: opcode 00A1, kind 0064, size 0002, then the two data bytes. The metafile
    // comments follow unchanged, so only their position differs from the enhanced picture.
    foreignFirst.insert(foreignFirst.end(), { 0x00, 0xA1, 0x00, 0x64, 0x00, 0x02, 'x', 'y' });
    foreignFirst.insert(foreignFirst.end(), enhanced.begin() + 40, enhanced.end());
    std::vector<uint8_t> wrongTag = plainMeta;
    // 40 bytes come before the comment, 6 hold its opcode, kind and size, and the tag starts 4
    // bytes into the data, which makes index 50.
    wrongTag[40 + 6 + 4] = 'X'; // "St" -> "Xt"

    struct Case {
        const char* name;
        const std::vector<uint8_t>* picture;
        PictureClass expected;
        std::vector<uint32_t> formats; // after the first, "Mac-PICT"
    } cases[] = {
        { "enhanced metafile", &enhanced, kEnhancedMetafilePicture, { kFormatEnhMetafile } },
        { "metafile", &plainMeta, kMetafilePicture, { kFormatMetafilePict } },
        { "no comment", &plain, kPlainPicture, { kFormatPalette, kFormatBitmap } },
        { "a foreign first comment", &foreignFirst, kPlainPicture, { kFormatPalette, kFormatBitmap } },
        { "a tag other than St", &wrongTag, kPlainPicture, { kFormatPalette, kFormatBitmap } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyPicture(c.picture->data(), c.picture->size()), c.expected) << c.name;
        // Without the clear, formats of the previous picture could still be listed.
        TbScrapClear();
        TbScrapPut(int32_t(c.picture->size()), kPict, c.picture->data());
        // The vectors are compared element by element, so the order of the formats counts as well
        // as their presence.
        std::vector<uint32_t> formats = { FormatForType(kPict) };
        formats.insert(formats.end(), c.formats.begin(), c.formats.end());
        EXPECT_EQ(ClipboardPictureFormats(), formats) << c.name;
    }

    int16_t kind = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(ExtractMetafile(enhanced.data(), enhanced.size(), kind, data));
    EXPECT_EQ(kind, kEnhancedMetafilePicture);
    EXPECT_EQ(data, metafile) << "three data comments of at most 32,000 bytes";
    // Cut inside a data comment, or a data comment missing: no metafile, nothing read past.
    std::vector<uint8_t> cut(enhanced.begin(), enhanced.begin() + 40000);
    // 40,000 bytes hold the first data comment and only part of the second. The data vector still
    // holds the whole metafile from the call above, so finding it empty shows that a failed
    // extraction clears its output.
    EXPECT_FALSE(ExtractMetafile(cut.data(), cut.size(), kind, data));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(ClassifyPicture(cut.data(), 30), kPlainPicture) << "too short for a picture";
    EXPECT_FALSE(ExtractMetafile(plain.data(), plain.size(), kind, data));
}

// Each mapping mode has its own unit, scaled to 96 pixels per inch. In MM_TWIPS 1440 units are an
// inch, so 720 give 720 * 96 / 1440 = 48 pixels; in MM_LOMETRIC 254 units of 0.1 mm are an inch,
// so 508 give 192.
TEST(ClipboardPictureRules, MetafileSizeAt96PixelsPerInch)
{
    struct Case {
        int32_t mode, x, y;
        bool ok;
        int32_t width, height;
    } cases[] = {
        { 6, 1440, 720, true, 96, 48 },   // MM_TWIPS
        { 1, 50, 70, true, 50, 70 },      // MM_TEXT: as is
        { 2, 254, 508, true, 96, 192 },   // MM_LOMETRIC
        { 4, 100, 50, true, 96, 48 },     // MM_LOENGLISH
        { 5, 1000, 2000, true, 96, 192 }, // MM_HIENGLISH
        { 3, 2540, 5080, true, 96, 192 }, // MM_HIMETRIC
        { 8, 2540, 2540, true, 96, 96 },  // MM_ANISOTROPIC
        { 8, -10, 2540, false, 0, 0 },    // needs positive extents
        { 7, 2540, 0, false, 0, 0 },
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that a refused size is written as 0 by 0 and not left as it was.
        int32_t w = -1, h = -1;
        EXPECT_EQ(MetafilePictureSize(c.mode, c.x, c.y, w, h), c.ok) << c.mode;
        EXPECT_EQ(w, c.width) << c.mode;
        EXPECT_EQ(h, c.height) << c.mode;
    }
}

// Width, height and row bytes may each be 15,000 but not 15,001, and a depth of 12 bits is
// refused. Depths of 1, 4 and 8 are kept; 16 and 24 bits are stored as 32 and read as 24. The
// 1-bit row of 100 pixels takes 13 bytes, since 12 hold only 96.
TEST(ClipboardPictureRules, BitmapsBecomePixelMapsWithinTheLimits)
{
    struct Case {
        int32_t width, height, rowBytes, bits;
        bool ok;
        int32_t stored, read;
    } cases[] = {
        { 100, 100, 400, 32, true, 32, 32 }, { 100, 100, 300, 24, true, 32, 24 }, { 100, 100, 200, 16, true, 32, 24 },
        { 100, 100, 100, 8, true, 8, 8 },    { 100, 100, 50, 4, true, 4, 4 },     { 100, 100, 13, 1, true, 1, 1 },
        { 15000, 15000, 15000, 8, true, 8, 8 }, { 15001, 10, 15000, 1, false, 0, 0 },
        { 10, 15001, 100, 8, false, 0, 0 },  { 5000, 10, 15001, 24, false, 0, 0 }, { 10, 10, 40, 12, false, 0, 0 },
    };
    for (const Case& c : cases) {
        int32_t stored = -1, read = -1;
        EXPECT_EQ(BitmapPictureDepth(c.width, c.height, c.rowBytes, c.bits, stored, read), c.ok)
            << c.width << "x" << c.height << " " << c.bits;
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(read, c.read);
    }
    // An 8-bit component is widened by repeating the byte, 0x80 to 0x8080, so that 255 reaches the
    // full 65535 instead of 0xFF00.
    EXPECT_EQ(ColourComponent(255), 65535);
    EXPECT_EQ(ColourComponent(0x80), 0x8080);
    uint8_t row[] = { 0x00, 0xF0, 0xFF };
    // The row is changed in place, each bit flipped: F0 becomes 0F.
    InvertMonochromeRow(row, 3);
    EXPECT_EQ(row[0], 0xFF);
    EXPECT_EQ(row[1], 0x0F);
    EXPECT_EQ(row[2], 0x00);
}

// The callback answers 1 for a format it handles itself, 0 for another one, and paramErr for a
// selector it does not know.
TEST_F(ClipboardBridge, AnnouncedFormatsAndTheDelaySelectors)
{
    for (uint32_t format : { kFormatText, kFormatOemText, kFormatDspText, kFormatBitmap, kFormatMetafilePict,
                             kFormatEnhMetafile }) {
        // The callback takes the format through a pointer to a signed 32-bit value, hence the
        // copy.
        int32_t f = int32_t(format);
        EXPECT_EQ(ClipboardCallback(kClipboardFormatAnnounced, 0, nullptr, &f), 1) << format;
    }
    int32_t other = 0xC123;
    EXPECT_EQ(ClipboardCallback(kClipboardFormatAnnounced, 0, nullptr, &other), 0);
    EXPECT_EQ(ClipboardCallback(99, 0, nullptr, nullptr), paramErr);
    // PutText makes two scrap calls, a clear and a put, yet the change count must rise by exactly
    // one for the pair.
    const uint32_t before = ClipboardChangeCount();
    PutText("x");
    EXPECT_EQ(ClipboardChangeCount(), before + 1);
}

// Two real peers on a real X display: text this program puts is what xclip reads,
// and what xclip puts reads back here with its lines.
class ClipboardOnX : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no child is started without
    // a display.
    void SetUp() override
    {
        ASSERT_FALSE(m_x.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
    }
    // The environment of a run on the display.
    void UseDisplay(ScopedEnv& env)
    {
        // DISPLAY alone is not enough: the variables unset below could still select a headless
        // run, another SDL driver or a Wayland session. Children inherit this environment, so it
        // has to be set before they start.
        env.Set("DISPLAY", m_x.Display());
        env.Unset("SEVENQ_HEADLESS");
        env.Unset("SDL_VIDEODRIVER");
        env.Unset("WAYLAND_DISPLAY");
    }
    // Runs the command to its end and returns its exit code, or -1 when it could not start. Output
    // is appended to the caller's string, so a caller that repeats the call has to clear it first.
    int RunXclip(const std::vector<std::string>& arguments, const std::string& input, std::string& output)
    {
        HostProcessOptions options;
        options.arguments = arguments;
        options.captureOutput = true;
        options.feedInput = !input.empty();
        HostProcess process;
        std::string reason;
        if (process.Start(options, reason) != 0) {
            ADD_FAILURE() << "xclip: " << reason << " (scripts/setup installs it)";
            return -1;
        }
        if (!input.empty()) {
            process.QueueInput(input.data(), input.size());
            // The reader needs the end of its input to finish, and closing only after the queue is
            // written keeps the text whole.
            process.CloseInputWhenWritten();
        }
        const int code = process.Wait();
        char buffer[4096];
        size_t n;
        // Output is taken in pieces of up to 4096 bytes until none is left, so its length is not
        // limited by the buffer.
        while ((n = process.TakeOutput(buffer, sizeof buffer)) > 0)
            output.append(buffer, n);
        return code;
    }
    testsupport::XvfbDisplay m_x;
    testsupport::TempDir m_dir;
};

// On X the owner of a selection has to answer each request itself, so the child keeps pumping
// events while the parent runs xclip. Two marker files order the processes: "ready" says the text
// is put, "done" lets the child stop.
TEST_F(ClipboardOnX, TextPutHereIsReadByXclip)
{
    ScopedEnv env;
    UseDisplay(env);
    const std::filesystem::path ready = m_dir / "ready", done = m_dir / "done";
    testsupport::ChildProcess child = testsupport::StartChild([&] {
        ASSERT_EQ(0, HostDisplayStart());
        ASSERT_FALSE(HostDisplayIsHeadless());
        ASSERT_TRUE(HostClipboardIsSystem());
        StartClipboardBridge();
        TbScrapClear();
        const std::string text = "first\rsecond\r\nthird caf\x8E";
        TbScrapPut(int32_t(text.size()), kText, text.data());
        // Written only after the put; any earlier and xclip could ask before there is an owner.
        std::ofstream(ready.string()) << "1";
        // The owner of the selection answers while its events are pumped.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The time limit ends the child even if the parent gives up before writing "done".
        while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < until)
            HostDisplayPump(25);
        HostDisplayStop();
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(std::filesystem::exists(ready));
    std::string output;
    EXPECT_EQ(0, RunXclip({ "xclip", "-o", "-selection", "clipboard" }, "", output));
    // The check above is an EXPECT, so this line is reached and the child released even when xclip
    // failed.
    std::ofstream(done.string()) << "1";
    EXPECT_EQ(output, "first\r\nsecond\r\nthird caf\xC3\xA9");
    testsupport::ChildOutcome out = child.Wait(std::chrono::seconds(60));
    out.ReportFailures();
    EXPECT_TRUE(out.exited && out.status == 0);
}

TEST_F(ClipboardOnX, XclipsTextReadsBackWithItsLines)
{
    ScopedEnv env;
    UseDisplay(env);
    // xclip owns the selection in the foreground until the display goes.
    HostProcessOptions options;
    options.arguments = { "xclip", "-quiet", "-selection", "clipboard", "-i" };
    options.feedInput = true;
    // The empty line in the middle has to survive: two LF in a row come back as two CR.
    const std::string lines = "alpha\nbeta\n\ngamma caf\xC3\xA9";
    std::unique_ptr<HostProcess> xclip;
    int owners = 0;
    // Each start needs a new process object and the whole text queued again, as an owner that has
    // ended took its input with it.
    auto startOwner = [&] {
        xclip = std::make_unique<HostProcess>();
        std::string reason;
        ++owners;
        if (xclip->Start(options, reason) != 0)
            return false;
        xclip->QueueInput(lines.data(), lines.size());
        xclip->CloseInputWhenWritten();
        return true;
    };
    ASSERT_TRUE(startOwner()) << "xclip could not start (scripts/setup installs it)";
    std::string seen;
    // Bounded by time, not tries: a loaded machine starts xclip late. An owner that
    // ended before it took the selection is started again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen != lines && std::chrono::steady_clock::now() < deadline) {
        // Gives the queued text a chance to reach xclip before it is asked for the selection.
        xclip->Pump(10);
        if (xclip->HasExited()) {
            ASSERT_TRUE(startOwner());
        }
        // RunXclip appends, so without this a second try would hold both outputs and never equal
        // the text.
        seen.clear();
        RunXclip({ "xclip", "-o", "-selection", "clipboard" }, "", seen);
    }
    ASSERT_EQ(seen, lines) << "xclip did not take the clipboard (owners started: " << owners << ")";
    // The child only reads; the xclip started by the parent stays alive as the owner meanwhile.
    // The text returns to the parent through ChildReport for comparison.
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        ASSERT_EQ(0, HostDisplayStart());
        StartClipboardBridge();
        testsupport::ChildReport("text", ScrapText(kText));
        HostDisplayStop();
    });
    EXPECT_EQ(out.Text("text"), "alpha\rbeta\r\rgamma caf\x8E");
}

} // namespace
