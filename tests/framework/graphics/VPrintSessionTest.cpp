// Print sessions: paper codes, margins and scale with a fake printer; the print
// settings stream with its chunk order, its other byte order and its refusals; the
// dialogs' page ranges; printer ownership refused; and jobs printed to real PDF files
// read back with pdfinfo, pdftotext and pdftoppm.
#include "framework/core/VEngine.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/files/PosixFileAccess.h"
#include "framework/files/VFileStream.h"
#include "framework/graphics/PaperSizes.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPrintSession.h"
#include "host/DialogProvider.h"
#include "tests/host/PrintingFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The gateway of these tests: it records the selectors asked and refuses the
// printer when told to.
struct Gateway {
    std::vector<std::pair<int16_t, int32_t>> calls; // selector, kPbArg1
    bool refuse = false;
};
// The engine takes a plain function, which cannot carry a fixture pointer, so the gateway finds
// its record through this global. It is only set between SetUp and TearDown.
Gateway* gGateway = nullptr;

int32_t ServeGateway(int16_t selector, PluginParamBlock* block)
{
    // Recorded before the switch for two reasons: selectors that are not served are listed too,
    // and kPbArg1 is noted before the answer to kEngineSelectorAskPrinter overwrites it.
    gGateway->calls.emplace_back(selector, block->GetInt32(kPbArg1));
    switch (selector) {
    case kEngineSelectorAcquirePrinter:
        block->SetInt16(kPbError, gGateway->refuse ? 1 : 0);
        return 0;
    // Asking itself always succeeds. A refusal shows in kPbArg1, which is then 7 instead of 0,
    // whereas acquiring reports it through kPbError.
    case kEngineSelectorAskPrinter:
        block->SetInt16(kPbError, 0);
        block->SetInt32(kPbArg1, gGateway->refuse ? 7 : 0);
        return 0;
    case kEngineSelectorReleasePrinter:
    case kEngineSelectorPrintDialog:
        block->SetInt16(kPbError, 0);
        return 0;
    default:
        block->SetInt16(kPbError, kEngineNotServed);
        return -1;
    }
}

// Each test runs with its own engine, whose calls end in gateway_, on top of the printer settings
// that PrinterHome prepares. Dialogs are answered from DialogScript, which TearDown resets so that
// unused answers do not reach the next test.
class PrintSession : public printtest::PrinterHome {
protected:
    void SetUp() override
    {
        PrinterHome::SetUp();
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        // The engine that was there before is kept and put back in TearDown, so the tests do not
        // depend on whether one existed.
        savedEngine_ = std::exchange(gEngine, new VEngine(ServeGateway));
        gGateway = &gateway_;
        DialogSetEcho(false);
    }
    void TearDown() override
    {
        DialogSetEcho(true);
        DialogScript().Reset();
        // The test engine is deleted before the pointer is overwritten, and gGateway is cleared
        // only afterwards, so a call made during the deletion would still find its record.
        delete gEngine;
        gEngine = savedEngine_;
        gGateway = nullptr;
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    int CountOf(int16_t selector) const
    {
        int n = 0;
        for (auto [s, arg] : gateway_.calls)
            n += s == selector;
        return n;
    }
    // Writes the settings in the given byte order and returns the bytes of the file. They are read
    // back only after CloseWriting, when the stream has handed everything over.
    Bytes WriteSettings(VPrintSession_Root& session, const fs::path& file, int16_t order)
    {
        // Creates the file empty, so that nothing from an earlier use of the same name can follow
        // the new settings.
        testsupport::WriteFileBytes(file, {});
        PosixFileAccess access(file.string());
        VFileStream stream(&access);
        EXPECT_EQ(stream.OpenWriting(), 0);
        stream.SetByteOrders(order, kStreamKeep);
        EXPECT_EQ(session.WriteToStream(&stream, 0), 0);
        EXPECT_EQ(stream.CloseWriting(true), 0);
        return testsupport::ReadFileBytes(file);
    }
    // Returns the result of the session instead of checking it, because several tests expect a
    // refusal. orderAfter receives the stream's byte order as the session left it, which shows
    // whether a temporary change was undone.
    int32_t ReadSettings(VPrintSession_Root& session, const fs::path& file, int16_t order, int16_t* orderAfter)
    {
        PosixFileAccess access(file.string());
        VFileStream stream(&access);
        EXPECT_EQ(stream.OpenReading(), 0);
        stream.SetByteOrders(order, kStreamKeep);
        const int32_t result = session.ReadFromStream(&stream, 0);
        int16_t host = 0;
        stream.GetByteOrders(orderAfter, &host);
        stream.CloseReading();
        return result;
    }

    Gateway gateway_;
    VEngine* savedEngine_ = nullptr;
    bool madeMemory_ = false;
};

// A printer whose unprintable border the test chooses.
class FakePrinter : public VPrintSession_Root {
public:
    // The reset is done in this body because border_ is set by then and a virtual call reaches the
    // Synchronise of this class. From the base constructor it would not.
    FakePrinter(int32_t left, int32_t top, int32_t right, int32_t bottom) : border_ { left, top, right, bottom }
    {
        ResetToDefaults();
    }
    void Synchronise() override
    {
        // The paper is always A4 in hundredths of a millimetre, worked out from the full size each
        // time: at a scale of 50 the width is 21000 * 100 / 50 = 42000.
        fPaperCode = 9;
        fPaperWidth = 21000 * 100 / fScale;
        fPaperHeight = 29700 * 100 / fScale;
        // The border is set only once. Later calls must leave it alone, or a border of 600 that
        // SetScale has turned into 1200 would fall back to 600.
        if (!placed_) {
            fHardwareLeft = border_[0];
            fHardwareTop = border_[1];
            fHardwareRight = border_[2];
            fHardwareBottom = border_[3];
            placed_ = true;
        }
        SynchroniseRoot();
    }

private:
    int32_t border_[4];
    bool placed_ = false;
};

TEST(PaperSizes, CodesGiveTheirPortraitSize)
{
    // Sizes are in hundredths of a millimetre, so code 1 is 8.5 by 11 inches: 8.5 * 2540 = 21590.
    // Codes without a size, whether inside the range, just past it or negative, give 0 by 0.
    struct Case {
        int32_t code, width, height;
    } cases[] = {
        { 1, 21590, 27940 }, { 9, 21000, 29700 }, { 55, 21000, 29700 }, { 11, 14800, 21000 },
        { 35, 17600, 12500 }, { 68, 32200, 44500 }, { 24, 0, 0 }, { 48, 0, 0 }, { 0, 0, 0 }, { 69, 0, 0 },
        { 100, 0, 0 }, { -1, 0, 0 },
    };
    for (const Case& c : cases) {
        // Starting at -1 shows up a call that leaves its outputs untouched, since 0 is a valid
        // answer here.
        int32_t w = -1, h = -1;
        PaperSizeOfCode(c.code, &w, &h);
        EXPECT_EQ(w, c.width) << c.code;
        EXPECT_EQ(h, c.height) << c.code;
    }
}

TEST_F(PrintSession, DefaultMarginsLieOnWholeFiveMillimetresAboveThePrintersBorder)
{
    // A default margin is the next multiple of 500 strictly above the border: 423 and 0 both give
    // 500, 4999 gives 5000, and 500, already a multiple, moves on to 1000.
    FakePrinter printer(423, 0, 500, 4999);
    int32_t l, t, r, b;
    printer.GetMargins(&l, &t, &r, &b);
    EXPECT_EQ(l, 500);
    EXPECT_EQ(t, 500);
    EXPECT_EQ(r, 1000);
    EXPECT_EQ(b, 5000);
    // SetMargins takes the values as they are, even the bottom margin of 2500 below the border of
    // 4999. Only ClampMargins raises it.
    printer.SetMargins(1000, 1500, 2000, 2500);
    printer.GetMargins(&l, &t, &r, &b);
    EXPECT_EQ(std::vector<int32_t>({ l, t, r, b }), std::vector<int32_t>({ 1000, 1500, 2000, 2500 }));
    printer.ClampMargins();
    printer.GetMargins(&l, &t, &r, &b);
    EXPECT_EQ(b, 4999) << "a margin is never inside the border";
}

TEST_F(PrintSession, AScaleMultipliesEverySizeByOldOverNew)
{
    // Each size becomes size * old scale / new scale. At 150 that is 21000 * 100 / 150 = 14000 for
    // the width and 1500 * 100 / 150 = 1000 for the margin. A scale of 0 or less changes nothing,
    // which also keeps the division valid.
    struct Case {
        int16_t scale;
        int32_t width, margin, border; // from 21000, 1500 and 600 at 100 %
    } cases[] = {
        { 50, 42000, 3000, 1200 },
        { 150, 14000, 1000, 400 },
        { 0, 21000, 1500, 600 },  // ignored
        { -20, 21000, 1500, 600 }, // ignored
    };
    for (const Case& c : cases) {
        FakePrinter printer(600, 600, 600, 600);
        printer.SetMargins(1500, 1500, 1500, 1500);
        printer.SetScale(c.scale);
        int32_t w, h, l, hl;
        printer.GetPaperSize(&w, &h);
        // Outputs that are not wanted may be null.
        printer.GetMargins(&l, nullptr, nullptr, nullptr);
        printer.GetHardwareMargins(&hl, nullptr, nullptr, nullptr);
        EXPECT_EQ(w, c.width) << c.scale;
        EXPECT_EQ(l, c.margin) << c.scale;
        EXPECT_EQ(hl, c.border) << c.scale;
        // The scaled size undoes the division, for example 14000 * 150 / 100 = 21000. The
        // tolerance of 1 allows for integer rounding.
        printer.GetPaperSizeScaled(&w, nullptr);
        EXPECT_NEAR(w, 21000, 1) << "the physical paper stays";
    }
}

TEST_F(PrintSession, TheDefaultPrinterComesFromTheSettings)
{
    // The border of 424 is kept in whole printer dots: 424 * 600 / 2540 is 100 dots, and these
    // convert back to 423. That is why 423 is expected below.
    Describe("Letters", { { "PaperSize", 1 }, { "MarginLeft", 424 } });
    // The default printer is given as name, driver and port with commas between them. The session
    // keeps just the part before the first comma.
    SetDefaultPrinter("Letters,winspool,FILE:");
    VPrintSession session;
    VStr<255> name;
    session.GetPrinterName(name);
    EXPECT_TRUE(name.EqualsCString("Letters"));
    EXPECT_EQ(session.GetPaperCode(), 1);
    int32_t w, h, l, r;
    session.GetPaperSize(&w, &h);
    EXPECT_EQ(w, 21590);
    EXPECT_EQ(h, 27940);
    session.GetHardwareMargins(&l, nullptr, &r, nullptr);
    EXPECT_EQ(l, 423) << "100 dots of 600 per inch";
    EXPECT_LT(r, 10) << "only the dots' rounding";
    // Both margins are 500, the first multiple of 500 above a border of 423 on the left and of
    // nearly 0 on the right.
    session.GetMargins(&l, nullptr, &r, nullptr);
    EXPECT_EQ(l, 500);
    EXPECT_EQ(r, 500);
    EXPECT_EQ(session.GetHorizontalResolution(), 600);

    SetDefaultPrinter("");
    VPrintSession none;
    EXPECT_EQ(none.GetDevMode(), nullptr);
    EXPECT_EQ(none.StartJob(VStr<255>("x")), nullptr) << "no printer, no job";
}

TEST_F(PrintSession, SettingsGoToAStreamInTheirOrderAndComeBack)
{
    VPrintSession session;
    session.SetLandscape(true);
    session.SetScale(80);
    session.SetMargins(1100, 1200, 1300, 1400);
    session.AcceptDriverSettings();
    const fs::path file = Path("settings");
    const Bytes b = WriteSettings(session, file, kStreamBigEndian);
    // These two decode the bytes by position, so the expectations hold whatever the byte order of
    // the host.
    auto be32 = [&](size_t at) { return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]; };
    auto be16 = [&](size_t at) { return int16_t(b[at] << 8 | b[at + 1]); };
    // The parts are a tag and a word (8), the tag 'UPRI' (4), its fields (34), the tag 'WPRI' with
    // a length (8) and the driver block (156). The fields start at 12 and end at 46, and the
    // driver block starts at 54.
    ASSERT_EQ(b.size(), 8 + 4 + 34 + 8 + 156u);
    EXPECT_EQ(be32(0), "XPRI"_os);
    EXPECT_EQ(be32(4), 3u);
    EXPECT_EQ(be32(8), "UPRI"_os);
    int32_t w, h;
    session.GetPaperSize(&w, &h);
    EXPECT_EQ(be16(12), 9) << "paper code";
    EXPECT_EQ(be16(14), 1) << "landscape";
    // Compared with the session's own size, which is already turned for landscape: the stream
    // holds the turned width and height.
    EXPECT_EQ(int32_t(be32(16)), w);
    EXPECT_EQ(int32_t(be32(20)), h);
    // The margins as left, right, top, bottom.
    EXPECT_EQ(std::vector<uint32_t>({ be32(24), be32(28), be32(32), be32(36) }),
        std::vector<uint32_t>({ 1100, 1300, 1200, 1400 }));
    EXPECT_EQ(be16(40), 80) << "scale";
    EXPECT_EQ(be16(42), 600);
    EXPECT_EQ(be16(44), 600);
    EXPECT_EQ(be32(46), "WPRI"_os);
    EXPECT_EQ(be32(50), 156u);
    gdi::DEVMODEA stored;
    // Copied out because offset 54 need not be aligned for the structure. Its fields are then read
    // without swapping, although the rest of the stream is big-endian.
    std::memcpy(&stored, b.data() + 54, 156);
    EXPECT_STREQ(stored.dmDeviceName, gdi::kBuiltInPrinter);
    EXPECT_EQ(stored.dmOrientation, gdi::DMORIENT_LANDSCAPE) << "the block as Win32 lays it out";
    EXPECT_EQ(stored.dmScale, 80);

    VPrintSession back;
    int16_t order = 0;
    EXPECT_EQ(ReadSettings(back, file, kStreamBigEndian, &order), 0);
    VPrintSettingsRecord a, c;
    session.GetSettings(a);
    back.GetSettings(c);
    // Comparing whole records also covers settings that are not picked out one by one above.
    EXPECT_EQ(a, c);
}

TEST_F(PrintSession, AStreamOfTheOtherByteOrderIsReadInItAndTheOrderGivenBack)
{
    FakePrinter written(100, 100, 100, 100);
    written.SetMargins(2000, 2100, 2200, 2300);
    const fs::path file = Path("little");
    WriteSettings(written, file, kStreamLittleEndian);
    FakePrinter read(100, 100, 100, 100);
    int16_t order = 0;
    // The file is little-endian but the stream is opened as big-endian, so the session has to find
    // the order out for itself. The result is no failure to read, as the margins below do arrive.
    // The caller's order must be back afterwards, or whatever it read next from the stream would
    // be swapped.
    EXPECT_EQ(ReadSettings(read, file, kStreamBigEndian, &order), kPrintNotConfirmed) << "no driver confirmed them";
    EXPECT_EQ(order, kStreamBigEndian);
    int32_t l, t, r, b;
    read.GetMargins(&l, &t, &r, &b);
    EXPECT_EQ(std::vector<int32_t>({ l, t, r, b }), std::vector<int32_t>({ 2000, 2100, 2200, 2300 }));
}

TEST_F(PrintSession, DamagedSettingsAreRefusedAndResetToTheDefaults)
{
    VPrintSession good;
    const Bytes whole = WriteSettings(good, Path("good"), kStreamBigEndian);
    // Returns a changed copy, so each damaged case starts from the same intact bytes.
    auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = whole;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    // A kept 'MPRI' record after 'UPRI' whose length runs far past the end.
    Bytes overlong(whole.begin(), whole.begin() + 46);
    // The first 46 bytes end exactly after the 'UPRI' fields. The record that follows claims
    // 0x7F000000 bytes, but only three are there.
    for (uint8_t x : std::initializer_list<uint8_t> { 'M', 'P', 'R', 'I', 0x7F, 0, 0, 0, 1, 2, 3 })
        overlong.push_back(x);
    // Here 50 bytes keep the 'WPRI' tag but not its length. A length of 20 and 20 filler bytes
    // follow, so the chunk is whole but far smaller than the 156 bytes of a driver block.
    Bytes shortDevMode(whole.begin(), whole.begin() + 50);
    for (uint8_t x : { 0, 0, 0, 20 })
        shortDevMode.push_back(x);
    shortDevMode.resize(shortDevMode.size() + 20, 0x55);
    // Cutting at 30 bytes ends in the middle of the second margin, which lies at 28 to 31. The
    // short driver block is the one case that returns 0, and even then the session ends up with
    // the defaults.
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t result;
    } cases[] = {
        { "another tag", with(0, { 'X', 'P', 'R', 'J' }), kPrintNotSettings },
        { "empty", {}, kPrintNotSettings },
        { "a chunk running past the end", overlong, kPrintNotSettings },
        { "fields cut short", Bytes(whole.begin(), whole.begin() + 30), kPrintNotSettings },
        { "a driver block of 20 bytes", shortDevMode, 0 },
    };
    for (const Case& c : cases) {
        const fs::path file = Path("damaged");
        testsupport::WriteFileBytes(file, c.bytes);
        VPrintSession session;
        // The session is first moved away from its defaults. Without this, a refusal that forgot
        // to reset would look the same as one that did.
        session.SetMargins(9000, 9000, 9000, 9000);
        session.SetLandscape(true);
        int16_t order = 0;
        EXPECT_EQ(ReadSettings(session, file, kStreamBigEndian, &order), c.result) << c.what;
        int32_t l;
        session.GetMargins(&l, nullptr, nullptr, nullptr);
        EXPECT_EQ(l, 500) << c.what << ": the defaults";
        EXPECT_FALSE(session.IsLandscape()) << c.what;
        EXPECT_TRUE(session.GetPlatformRecord(kPrintMacChunk).empty()) << c.what;
    }
}

TEST_F(PrintSession, ThePrintDialogShowsAllPagesAndKeepsTheRangeTheUserTakes)
{
    VPrintSession session;
    // The answer is queued before the dialog opens, as PrintDialog returns only once it has been
    // answered. An empty set of values accepts the form as it is offered.
    DialogScript().Push(DialogScriptStep::Form(gdi::kPrintForm, {}));
    ASSERT_TRUE(session.PrintDialog(nullptr));
    EXPECT_EQ(DialogScript().LastFormVariables().at("allPages"), "1") << "no page numbers for 1 to the end";
    EXPECT_EQ(session.GetFirstPage(), 1);
    // -1 stands for printing to the end, the state in which the form offers all pages.
    EXPECT_EQ(session.GetLastPage(), -1);
    EXPECT_EQ(CountOf(kEngineSelectorPrintDialog), 1);
    for (auto [selector, argument] : gateway_.calls) {
        if (selector == kEngineSelectorPrintDialog) {
            EXPECT_EQ(argument, kPrintDialogNotice);
        }
    }

    session.SetMaxPage(9);
    session.SetLastPage(4);
    DialogScript().Push(DialogScriptStep::Form(gdi::kPrintForm, { { "fromPage", "2" }, { "toPage", "3" } }));
    ASSERT_TRUE(session.PrintDialog(nullptr));
    EXPECT_EQ(DialogScript().LastFormVariables().at("allPages"), "0");
    // These are the values the form was opened with, not the answer. It offers the 4 set above,
    // while the user's 3 arrives in the session afterwards.
    EXPECT_EQ(DialogScript().LastFormVariables().at("toPage"), "4");
    EXPECT_EQ(session.GetFirstPage(), 2);
    EXPECT_EQ(session.GetLastPage(), 3);

    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(session.PrintDialog(nullptr));
    EXPECT_EQ(session.GetLastPage(), 3) << "a cancelled dialog changes nothing";
    EXPECT_EQ(session.GetPrinterOwnership(), 0) << "every dialog gives the printer back";
}

TEST_F(PrintSession, APrinterOwnedByAnotherProcessRefusesDialogsAndJobs)
{
    VPrintSession session;
    VPrintSettingsRecord before, after;
    session.GetSettings(before);
    // Switched on only after the session has been set up and its settings noted, so the refusal
    // affects just the calls below.
    gateway_.refuse = true;
    DialogScript().Push(DialogScriptStep::Form(gdi::kPageSetupForm, { { "paperCode", "11" } }));
    EXPECT_FALSE(session.PageSetupDialog(nullptr));
    EXPECT_FALSE(session.PrintDialog(nullptr));
    EXPECT_EQ(session.StartJob(VStr<255>("Refused")), nullptr);
    // The answer queued above is still waiting, so no dialog has taken it. Paper 11 would
    // otherwise have changed the settings.
    EXPECT_EQ(DialogScript().Pending(), 1u) << "no dialog was shown";
    session.GetSettings(after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(session.GetPrinterOwnership(), 0);
    // A printer that was never acquired must not be released, as that could end the hold of its
    // real owner.
    EXPECT_EQ(CountOf(kEngineSelectorReleasePrinter), 0) << "nothing to give back";
}

TEST_F(PrintSession, ThePageSetupDialogTurnsThePaper)
{
    VPrintSession session;
    // The form passes its values as text, and orientation 2 means landscape. Paper 11 is 14800 by
    // 21000 upright, so the session must report 21000 by 14800.
    DialogScript().Push(DialogScriptStep::Form(gdi::kPageSetupForm,
        { { "paperCode", "11" }, { "orientation", "2" }, { "marginLeft", "2000" }, { "marginTop", "1000" },
            { "marginRight", "1000" }, { "marginBottom", "1000" } }));
    ASSERT_TRUE(session.PageSetupDialog(nullptr));
    EXPECT_EQ(session.GetPaperCode(), 11);
    EXPECT_TRUE(session.IsLandscape());
    int32_t w, h, l;
    session.GetPaperSize(&w, &h);
    EXPECT_EQ(w, 21000);
    EXPECT_EQ(h, 14800);
    session.GetMargins(&l, nullptr, nullptr, nullptr);
    EXPECT_EQ(l, 2000);
    EXPECT_TRUE(session.HasDriverSettingsNewer());
    // Every acquire needs its release, or the printer would stay held after the dialog.
    EXPECT_EQ(CountOf(kEngineSelectorAcquirePrinter), CountOf(kEngineSelectorReleasePrinter));
}

// Four pages, each a line of text and a rectangle at the margins, printed to a file.
TEST_F(PrintSession, AJobOfFourPagesIsAPdfWithTheirTextAndRectangles)
{
    // 635 hundredths of a millimetre are exactly 150 dots at 600 per inch, so no rounding comes
    // in, and the next multiple of 500 above it is 1000.
    Describe("Bordered", { { "PaperSize", 9 }, { "MarginLeft", 635 }, { "MarginTop", 635 }, { "MarginRight", 635 },
                             { "MarginBottom", 635 } });
    SetDefaultPrinter("Bordered,winspool,FILE:");
    VPrintSession session;
    const fs::path pdf = Path("job.pdf");
    VStr<255> path;
    path.FromCString(pdf.string().c_str(), kCharSetUtf8);
    session.SetDestination(kPrintToFile, path);
    int32_t ml, mt, mr, mb;
    session.GetMargins(&ml, &mt, &mr, &mb);
    ASSERT_EQ(ml, 1000) << "6.35 mm of border: 10 mm of margin";

    VPrinterPainter* painter = session.StartJob(VStr<255>("Four pages"));
    ASSERT_NE(painter, nullptr) << session.GetJobError();
    // Screen units of the page: 96 per inch from the paper's corner.
    const int32_t left = ml * 96 / 2540, top = mt * 96 / 2540;
    for (int page = 1; page <= 4; ++page) {
        // Line, font and colours are set again on each page, so no page relies on what the painter
        // kept from the one before.
        painter->SetLineRGB(0, 0, 0);
        painter->SetLineSize(2);
        painter->FrameRect(left, top, 200, 100);
        painter->SetFontNameAnsi("Arial");
        painter->SetFontSize(12, false);
        painter->SetTextRGB(0, 0, 0);
        painter->SetTextPosition(left + 10, top + 150, true);
        VStr<255> line;
        line.FromAnsiCString(("Page number " + std::to_string(page)).c_str());
        painter->DrawText(line);
        // StartJob has opened the first page, so four pages need only three calls. EndJob finishes
        // the last page.
        if (page < 4) {
            ASSERT_TRUE(session.NextPage());
        }
        // Checked after the move to the next page: 2, 3 and 4, then 4 again because the last round
        // does not move on.
        EXPECT_EQ(session.GetCurrentPage(), std::min(page + 1, 4));
    }
    ASSERT_TRUE(session.EndJob()) << session.GetJobError();
    EXPECT_EQ(session.GetLastOutputFile(), pdf.string());
    EXPECT_EQ(session.GetPrinterOwnership(), 0);

    const auto info = printtest::PdfInfo(pdf);
    EXPECT_EQ(info.at("Pages"), "4");
    EXPECT_NE(info.at("Page size").find("A4"), std::string::npos) << info.at("Page size");
    EXPECT_EQ(info.at("Title"), "Four pages");
    for (int page = 1; page <= 4; ++page) {
        const std::string text = printtest::PdfPageText(pdf, page);
        EXPECT_NE(text.find("Page number " + std::to_string(page)), std::string::npos) << page << ": " << text;
        // At 96 dpi the rectangle's corner is at the margin, one pixel of line wide.
        const printtest::Raster r = printtest::PdfPageRaster(pdf, page, 96, home_.path());
        ASSERT_GT(r.width, 700) << page;
        // Either of two neighbouring pixels may be dark, because the margin was cut to a whole
        // unit and the line can fall on one side or the other.
        EXPECT_TRUE(r.Dark(left + 100, top) || r.Dark(left + 100, top + 1)) << page << ": the top edge";
        EXPECT_TRUE(r.Dark(left, top + 50) || r.Dark(left + 1, top + 50)) << page << ": the left edge";
        EXPECT_FALSE(r.Dark(left - 4, top + 50)) << page << ": nothing in the margin";
        EXPECT_FALSE(r.Dark(left + 100, top + 50)) << page << ": the rectangle is framed, not filled";
        // The rectangle runs from 37 to 237, so its right edge is looked for at pixels 235 and
        // 236.
        EXPECT_TRUE(r.Dark(left + 199, top + 50) || r.Dark(left + 198, top + 50)) << page << ": the right edge";
    }
}

TEST_F(PrintSession, APageRangeEndsTheJobAfterItsLastPage)
{
    VPrintSession session;
    const fs::path pdf = Path("range.pdf");
    VStr<255> path;
    path.FromCString(pdf.string().c_str(), kCharSetUtf8);
    session.SetDestination(kPrintToFile, path);
    session.SetFirstPage(2);
    session.SetLastPage(3);
    ASSERT_NE(session.StartJob(VStr<255>("Range")), nullptr);
    // Both ends of the range count: 3 - 2 + 1 = 2 pages.
    EXPECT_EQ(session.GetPagesToPrint(), 2);
    EXPECT_TRUE(session.NextPage()) << "page 2 of 2 starts";
    // With a range set, the call that ends its last page still returns true. Only the call after
    // it returns false, so a loop on NextPage must count its pages and not take true to mean that
    // another page has begun.
    EXPECT_TRUE(session.NextPage()) << "the last page ended well";
    EXPECT_FALSE(session.NextPage()) << "no page after the range";
    EXPECT_TRUE(session.EndJob());
    EXPECT_EQ(printtest::PdfInfo(pdf).at("Pages"), "2");
}

TEST_F(PrintSession, AJobThatCannotBeWrittenIsToldAndLeavesNothingHeld)
{
    VPrintSession session;
    VStr<255> path;
    path.FromCString((Path("missing folder") / "out.pdf").string().c_str(), kCharSetUtf8);
    session.SetDestination(kPrintToFile, path);
    // The count is taken before the call and compared as a difference, since earlier dialogs may
    // already have raised it.
    const int32_t told = DialogEchoCount();
    // SetUp turned the echo off, so it is switched on just for the call whose message is to be
    // counted, then off again.
    DialogSetEcho(true);
    EXPECT_EQ(session.StartJob(VStr<255>("Lost")), nullptr);
    DialogSetEcho(false);
    EXPECT_NE(session.GetJobError().find("does not exist"), std::string::npos) << session.GetJobError();
    EXPECT_EQ(DialogEchoCount(), told + 1) << "the user is told";
    EXPECT_FALSE(session.IsPrinting());
    EXPECT_EQ(session.GetJobDevice(), nullptr);
    EXPECT_EQ(session.GetPrinterOwnership(), 0);
    // After a failed start, both calls must report false instead of working on a device that is
    // not there.
    EXPECT_FALSE(session.NextPage());
    EXPECT_FALSE(session.EndJob());
}

} // namespace
