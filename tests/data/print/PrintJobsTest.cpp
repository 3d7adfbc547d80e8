// The print record, its exchange block and the page with margins; the printer's owner
// between language processes on real process switches (a manual clock); print jobs
// page by page into PDF files read back with poppler; the preview driven by a
// scripted dialog.
#include "data/print/PrintJobs.h"
#include "data/print/PrintStart.h"
#include "data/print/PrinterOwnership.h"
#include "plugins/gateway/PluginApi.h"

#include "app/EngineDispatch.h"
#include "app/ProcessGlobals.h"
#include "app/GlobalInit.h"
#include "app/ProgramEntry.h"
#include "engine/database/VDial7Q.h"
#include "framework/core/VString.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "host/Settings.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Print.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"

#include "tests/app/SchedulerFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/host/PrintingFixture.h"
#include "tests/support/ScreenSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using printtest::PdfInfo;
using printtest::PdfPageText;

// Bodies of the test's processes: each runs once, then yields for ever.
std::array<std::function<void()>, 3>& Bodies()
{
    // A process procedure is a plain function pointer and cannot carry a closure, so the bodies
    // wait here and RunBody finds its own by index.
    static std::array<std::function<void()>, 3> bodies;
    return bodies;
}
// Set by RunBody when a body returns. A test that uses an index a second time must clear it first,
// or RunUntilDone returns before the new body has run.
std::array<bool, 3> gDone {};

template <int N>
void RunBody()
{
    Bodies()[N]();
    // Also reached when an ASSERT leaves the body early, since the macro only returns from the
    // lambda.
    gDone[N] = true;
    // The process stays alive after its body, so a claim on the printer is still held by a living
    // process when the test looks at it.
    schedtest::YieldForever();
}
// Indexed by the first argument of Spawn; a fourth concurrent body would need a longer list here
// and in Bodies and gDone.
constexpr ProcessProcedure kProcedures[] = { RunBody<0>, RunBody<1>, RunBody<2> };

// Test bodies run as processes of the scheduler, and the test itself moves them on round by round.
// What a body observes goes into static variables, which the test checks once the body is done or
// has reached a known point.
class PrintJobs : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        InstallProcessGlobals();
        StartPrinting();
        DialogScript().Reset();
        // Each job is written to a file in the test's own directory, where the PDF tools can read
        // it or its absence can be checked.
        TbPrintDestinationSet(2, Out().string());
        // The print error outlives a job, and several tests read it after the last call, so each
        // one starts from 0.
        TbPrintErrorSet(0);
        gDone = {};
        for (auto& b : Bodies())
            b = nullptr;
    }
    void TearDown() override
    {
        // Process numbers start at 1. The bodies never end by themselves, so they are killed
        // before printing is stopped and none can run on without it.
        for (int16_t n = 1; n <= ProcessCount(); ++n)
            if (ProcessEntryOf(n)->alive)
                KillProcessEntry(n);
        StopPrinting();
        ClearProcessGlobalSlots();
        // Only a few tests start a display. Stopping it here also covers a test that an ASSERT
        // left early.
        if (HostDisplayIsStarted())
            HostDisplayStop();
        TbPrintDestinationSet(1, "");
        DialogScript().Reset();
        SchedulerFixture::TearDown();
    }
    std::filesystem::path Out(const char* name = "job.pdf") const { return out_ / name; }
    // A process running `body`; its number.
    int16_t Spawn(int index, std::function<void()> body)
    {
        // Stored before the process is made, so the body is in place when RunBody first runs.
        Bodies()[size_t(index)] = std::move(body);
        const int16_t n = NewProcess(kProcedures[index], 1, 0, true);
        EXPECT_GT(n, 0);
        return n;
    }
    // Rounds until the body of `index` is done (a generous bound as a backstop).
    void RunUntilDone(int index)
    {
        // The bound turns a body that waits for ever into a failed test instead of a hang.
        for (int i = 0; i < 200 && !gDone[size_t(index)]; ++i)
            Rounds(1, 1);
        // This returns from the helper only; the calling test continues with its expectations
        // after the failure is recorded.
        ASSERT_TRUE(gDone[size_t(index)]);
    }

    testsupport::TempDir out_;
};

// Draws the text as a Pascal string, with its length in the first byte, so it must be at most 255
// characters long.
void DrawPageText(const std::string& text)
{
    Str255 s = {};
    s[0] = uint8_t(text.size());
    std::memcpy(s + 1, text.data(), text.size());
    TbPenSetLocation(72, 100);
    TbTextDrawPascal(s);
}

// A whole job of `pages` pages, "Page 1" and so on.
void PrintPages(int pages)
{
    // One port variable serves all pages. BeginPrintJob and EndPrintJob enclose a single page
    // each; the document as a whole ends with ClosePrintPort, FinishPrinting and ClosePrinting,
    // called once and in this order.
    TbPort* port = nullptr;
    for (int p = 1; p <= pages; ++p) {
        BeginPrintJob(&port);
        ASSERT_NE(port, nullptr) << TbPrintErrorText();
        DrawPageText("Page " + std::to_string(p));
        EndPrintJob(&port);
    }
    ClosePrintPort(&port);
    FinishPrinting();
    ClosePrinting();
}

// ---- The record and its block

TEST_F(PrintJobs, TheCurrentRecordIsBigEndianAndItsJobPartResets)
{
    Handle record = CurrentPrintRecord();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(TbHandleGetSize(record), kPrintRecordSize);
    PrintRecordSet16(*record, kPrintFirstPage, 3);
    PrintRecordSet16(*record, kPrintCopies, 7);
    // The first page is a 16-bit word at byte 62, high byte first: 3 is stored as 0, 3 whatever
    // the machine's own order.
    EXPECT_EQ(uint8_t((*record)[62]), 0);
    EXPECT_EQ(uint8_t((*record)[63]), 3);
    ResetPrintJobPages(record);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*record);
    // Three words in a row from byte 62: first page, last page and copies. The 7 copies set above
    // have gone back to 1.
    const uint8_t expected[6] = { 0, 0, 0, 0, 0, 1 };
    EXPECT_EQ(std::memcmp(b + 62, expected, 6), 0) << "first 0, last 0, copies 1";

    uint8_t bytes[kPrintRecordSize];
    CopyPrintRecordTo(record, bytes);
    // The copies are the word at byte 66, so its low byte is the one after it, and the word then
    // reads 4.
    bytes[66 + 1] = 4;
    ASSERT_TRUE(SetCurrentPrintRecord(bytes));
    EXPECT_NE(CurrentPrintRecord(), nullptr);
    // Read through a freshly fetched handle, so the check does not depend on the record keeping
    // the handle it had before the exchange.
    EXPECT_EQ(PrintRecordGet16(*CurrentPrintRecord(), kPrintCopies), 4);
    CopyPrintRecordTo(nullptr, bytes); // nothing
}

TEST_F(PrintJobs, TheSettingsBlockHoldsTheRecordAndSwapsBothWays)
{
    Handle record = CurrentPrintRecord();
    PrintRecordSet16(*record, kPrintCopies, 2);
    PrintRecordSet16(*record, kPrintFirstPage, 1);
    PrintRecordSet16(*record, kPrintLastPage, 5);
    Handle block = MakePrintSettingsBlock(record);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(TbHandleGetSize(block), kPrintSettingsBlockSize);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*block);
    // Four bytes of offset, 66, where the record begins, then two bytes of version, 1, all high
    // byte first.
    const uint8_t head[6] = { 0, 0, 0, 66, 0, 1 };
    EXPECT_EQ(std::memcmp(b, head, 6), 0);
    EXPECT_EQ(TbReadBE32(b + 16), 2u);
    EXPECT_EQ(TbReadBE32(b + 24), 5u);
    EXPECT_EQ(std::memcmp(b + 66, *record, kPrintRecordSize), 0);
    double hres;
    // The resolution is a double stored as eight big-endian bytes: they are put in order as an
    // integer first, and the bits are then copied into the double.
    uint64_t bits = TbReadBE64(b + 40);
    std::memcpy(&hres, &bits, 8);
    EXPECT_EQ(hres, 72.0);

    // The swap works in place, so the bytes are kept here to compare with after the second swap.
    std::vector<uint8_t> stored(b, b + kPrintSettingsBlockSize);
    SwapPrintSettingsBlock(block);
    // The block is reached through its handle again after the swap, because a pointer taken
    // earlier need not stay good across a toolbox call.
    b = reinterpret_cast<const uint8_t*>(*block);
    uint32_t offset;
    int32_t copies;
    int16_t copiesInRecord;
    // Plain copies without conversion: after the swap the fields must read correctly in the
    // machine's own order.
    std::memcpy(&offset, b, 4);
    std::memcpy(&copies, b + 16, 4);
    std::memcpy(&copiesInRecord, b + 66 + kPrintCopies, 2);
    EXPECT_EQ(offset, 66u) << "native order after the swap";
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(copiesInRecord, 2);
    // A one-byte field has no order, so the swap must pass over it. Swapping a neighbouring pair
    // here would still undo itself the second time, which is why it is checked after the first.
    EXPECT_EQ(b[66 + kPrintDocumentLoop], stored[66 + kPrintDocumentLoop]) << "byte fields stay";
    SwapPrintSettingsBlock(block);
    EXPECT_EQ(std::memcmp(*block, stored.data(), stored.size()), 0) << "twice is the identity";

    // Another version: only the offset and the version are converted.
    (*block)[5] = 2;
    // Taken with version 2 already written, so every byte from 6 on can be compared with its state
    // before the swap.
    std::vector<uint8_t> other(reinterpret_cast<uint8_t*>(*block), reinterpret_cast<uint8_t*>(*block) + 186);
    SwapPrintSettingsBlock(block);
    b = reinterpret_cast<const uint8_t*>(*block);
    // The low byte now comes first in both fields, which is the native order on a little-endian
    // machine, the kind this test expects.
    EXPECT_EQ(b[0], 66);
    EXPECT_EQ(b[4], 2);
    EXPECT_EQ(std::memcmp(b + 6, other.data() + 6, 186 - 6), 0);
    TbHandleDispose(block);
}

TEST_F(PrintJobs, LoadingABlockCopiesTheRecordAndRefusesAShortOne)
{
    Handle record = CurrentPrintRecord();
    Handle block = MakePrintSettingsBlock(record);
    (*block)[66 + kPrintCopies + 1] = 9;
    // The copies word in the block was changed to 9 by its low byte, so a 9 in the record shows
    // that the block's copy was taken over.
    EXPECT_TRUE(LoadPrintSettingsBlock(record, block));
    EXPECT_EQ(PrintRecordGet16(*record, kPrintCopies), 9);
    EXPECT_FALSE(LoadPrintSettingsBlock(nullptr, block));
    // An offset that leaves no whole record in the block: refused, the record kept.
    TbWriteBE32(*block, 100);
    // With the offset at 100 a record would run past the end of the block. The 9 found afterwards
    // shows that the check comes before any copying.
    EXPECT_FALSE(LoadPrintSettingsBlock(record, block));
    EXPECT_EQ(PrintRecordGet16(*record, kPrintCopies), 9);
    TbHandleDispose(block);
    EXPECT_EQ(MakePrintSettingsBlock(nullptr), nullptr);
}

// The margins stand in the order SetPrintMargins takes them, which is also the order of the fields
// of a TbRect.
struct MarginCase {
    int16_t top, left, bottom, right;
    TbRect expected; // for paper (-20, -10, 800, 600) and page (0, 0, 780, 590)
};

TEST_F(PrintJobs, ThePageWithMarginsTakesEachEdgeFromPaperOrPage)
{
    Handle record = CurrentPrintRecord();
    PrintRecordSetRect(*record, kPrintPaperRect, TbRect { -20, -10, 800, 600 });
    PrintRecordSetRect(*record, kPrintPageRect, TbRect { 0, 0, 780, 590 });
    // A -1 takes the edge of the page; 0 or more is measured inwards from the paper. With 36 all
    // round: top -20 + 36 = 16, left -10 + 36 = 26, bottom 800 - 36 = 764, right 600 - 36 = 564.
    // The last row mixes both: top 16 and right 600 from the paper, left 0 and bottom 780 from the
    // page.
    const MarginCase cases[] = {
        { -1, -1, -1, -1, { 0, 0, 780, 590 } },
        { 0, 0, 0, 0, { -20, -10, 800, 600 } },
        { 36, 36, 36, 36, { 16, 26, 764, 564 } },
        { 36, -1, -1, 0, { 16, 0, 780, 600 } },
    };
    for (const MarginCase& c : cases) {
        SetPrintMargins(c.top, c.left, c.bottom, c.right);
        TbRect r;
        GetPageRectWithMargins(&r, record);
        EXPECT_TRUE(TbRectEqual(r, c.expected))
            << c.top << "," << c.left << "," << c.bottom << "," << c.right << " gave " << r.top << "," << r.left
            << "," << r.bottom << "," << r.right;
        // The printable rectangle is the same page moved to the origin. With margins of 36 its
        // width is 564 - 26 = 538.
        TbRect printable;
        GetPrintablePageRect(record, &printable);
        EXPECT_EQ(printable.top, 0);
        EXPECT_EQ(printable.left, 0);
        EXPECT_EQ(printable.right, c.expected.right - c.expected.left);
    }
    // With the margins reset the current page is 0, 0, 780, 590 again, the base for the cut that
    // follows.
    ResetPrintMargins();
    SetCurrentPageRect(record);
    TbRect in;
    // The arguments come as left, top, right, bottom, while a TbRect lists top first. The right
    // edge of 1000 is cut to 590; the other three lie within the page and stay.
    SetRectInPage(&in, 10, 20, 1000, 100);
    EXPECT_TRUE(TbRectEqual(in, TbRect { 20, 10, 100, 590 })) << "cut at the page's right edge";
}

TEST_F(PrintJobs, EachProcessHasItsOwnMarginsAndPreviewFlag)
{
    // Static, since the bodies capture nothing, and therefore emptied by hand before use.
    static std::vector<int16_t> seenA, seenB;
    static bool previewB;
    seenA.clear();
    seenB.clear();
    Spawn(0, [] {
        SetPrintMargins(10, 20, 30, 40);
        CurrentPrintProcess().preview = 1;
        for (int i = 0; i < 3; ++i) {
            // Yielding between the writing and each reading gives the other process its turn, so
            // margins shared by mistake would show up in one of the lists.
            YieldProcess();
            seenA.push_back(CurrentPrintProcess().margins[1]);
        }
    });
    Spawn(1, [] {
        for (int i = 0; i < 3; ++i) {
            YieldProcess();
            seenB.push_back(CurrentPrintProcess().margins[1]);
        }
        // Read after B has had several turns beside A, whose own flag is set to 1.
        previewB = CurrentPrintProcess().preview != 0;
    });
    RunUntilDone(0);
    RunUntilDone(1);
    EXPECT_EQ(seenA, (std::vector<int16_t> { 20, 20, 20 }));
    EXPECT_EQ(seenB, (std::vector<int16_t> { -1, -1, -1 })) << "a new process starts with the printer's margins";
    EXPECT_FALSE(previewB);
}

// ---- Ownership between processes

TEST_F(PrintJobs, ASecondProcessWaitsInRoundsUntilTheOwnerReleases)
{
    static bool releaseA;
    static int16_t ownerSeenByB, ownerAfterBClose;
    releaseA = false;
    ownerSeenByB = ownerAfterBClose = 99;
    // The wait opens a window, so there must be a frame to place it in. A headless display gives
    // one without a screen.
    HostDisplayOptions headless;
    headless.headless = true;
    ASSERT_EQ(HostDisplayStart(headless), 0);
    ASSERT_EQ(HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", false), 0);
    const int16_t a = Spawn(0, [] {
        OpenPrinting();
        OpenPrinting(); // a second claim of its own does not wait
        while (!releaseA)
            YieldProcess();
        ClosePrinting();
    });
    Rounds(2);
    // Opening alone stores the negative process number. A running job stores the positive one.
    EXPECT_EQ(PrinterOwner(), -a);
    const int16_t b = Spawn(1, [] {
        // A process that does not hold the printer may call this without harm to the claim: the
        // owner read next is still A.
        ClosePrinting(); // not its printer: nothing changes
        ownerAfterBClose = PrinterOwner();
        OpenPrinting();
        ownerSeenByB = PrinterOwner();
    });
    Rounds(3);
    EXPECT_EQ(ownerAfterBClose, -a);
    EXPECT_FALSE(gDone[1]) << "B waits";
    const TbWindow* window = TbWindowGetFirst();
    ASSERT_NE(window, nullptr) << "the wait is shown";
    // The window is 300 wide in a frame of 800: (800 - 300) / 2 = 250 on each side.
    EXPECT_EQ(window->bounds.left, 250) << "centred";
    EXPECT_EQ(window->bounds.right, 550);
    EXPECT_EQ(window->bounds.bottom, 590);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(ProcessEntryOf(b)->delayTicks, 300u) << "in rounds of 300 ticks";
    releaseA = true;
    Rounds(2);
    EXPECT_TRUE(gDone[0]);
    EXPECT_EQ(PrinterOwner(), 0);
    // B sleeps 300 ticks between its looks at the owner, so the clock has to pass that span before
    // it can notice that the printer is free.
    Rounds(2, 300);
    ASSERT_TRUE(gDone[1]);
    EXPECT_EQ(ownerSeenByB, -b);
    EXPECT_EQ(TbWindowGetFirst(), nullptr) << "the wait's window goes with it";
}

TEST_F(PrintJobs, AnOwnerWhoseProcessIsGoneIsClearedByTheWait)
{
    static int16_t ownerSeenByB;
    ownerSeenByB = 99;
    const int16_t a = Spawn(0, [] { OpenPrinting(); });
    RunUntilDone(0);
    EXPECT_EQ(PrinterOwner(), -a);
    // Only the process entry goes. The owner word still names the dead process, and OpenPrinting
    // in B has to find that out for itself or wait for ever.
    KillProcessEntry(a); // gone without its end's services
    const int16_t b = Spawn(1, [] {
        OpenPrinting();
        ownerSeenByB = PrinterOwner();
    });
    RunUntilDone(1);
    EXPECT_EQ(ownerSeenByB, -b);
}

TEST_F(PrintJobs, TheEndOfAProcessReleasesItsClaimAndAbortsItsJob)
{
    const int16_t a = Spawn(0, [] { OpenPrinting(); });
    RunUntilDone(0);
    ASSERT_EQ(PrinterOwner(), -a);
    // The number is compared with the owner, so the end of any other process must leave the claim
    // alone.
    ReleasePrinterAtProcessEnd(int16_t(a + 1)); // another process: nothing
    EXPECT_EQ(PrinterOwner(), -a);
    ReleasePrinterAtProcessEnd(a);
    EXPECT_EQ(PrinterOwner(), 0) << "a mere claim would block everybody else";

    // Static because the body returns with its page still open, and the port variable has to
    // outlast it.
    static TbPort* port;
    const int16_t b = Spawn(1, [] {
        port = nullptr;
        BeginPrintJob(&port);
        DrawPageText("never printed");
    });
    RunUntilDone(1);
    // Positive now, unlike the mere claim before it: the release has to recognise the owner by
    // either sign.
    ASSERT_EQ(PrinterOwner(), b) << "a running job";
    EXPECT_FALSE(ThePrintJob().noPageOpen);
    // For a running job, giving up the printer includes breaking the job off: the page is closed,
    // the document is dropped and no file is left.
    ReleasePrinterAtProcessEnd(b);
    EXPECT_EQ(PrinterOwner(), 0);
    EXPECT_TRUE(ThePrintJob().noPageOpen);
    EXPECT_FALSE(TbPrintDocIsOpen());
    EXPECT_FALSE(std::filesystem::exists(Out())) << "no half-written document";
}

TEST_F(PrintJobs, TheFrameworksPrinterRequestsShareTheOwnerWord)
{
    static int16_t ownerAfterAcquire, flagAgain;
    const int16_t a = Spawn(0, [] {
        PluginParamBlock block;
        HostPluginDispatcher(kEngineSelectorAcquirePrinter, &block);
        ownerAfterAcquire = PrinterOwner();
        // The second request by the same process finds its own claim and says so in the flag,
        // instead of waiting for itself.
        HostPluginDispatcher(kEngineSelectorAcquirePrinter, &block);
        flagAgain = block.GetByte(kPbFlag1);
    });
    RunUntilDone(0);
    EXPECT_EQ(ownerAfterAcquire, -a);
    EXPECT_EQ(flagAgain, 1) << "it already was the owner";
    static int32_t askedOwner;
    static int16_t askError;
    Spawn(1, [] {
        PluginParamBlock block;
        HostPluginDispatcher(kEngineSelectorAskPrinter, &block);
        // The answer is the plain process number, although the owner word holds it negated.
        askedOwner = block.GetInt32(kPbArg1);
        askError = block.GetError();
        HostPluginDispatcher(kEngineSelectorReleasePrinter, &block); // not its printer
    });
    RunUntilDone(1);
    EXPECT_EQ(askedOwner, a);
    EXPECT_EQ(askError, 0);
    EXPECT_EQ(PrinterOwner(), -a);
}

// Runs a selector and returns the block's first argument. The dispatch's own result is dropped,
// and a block used again still holds earlier answers, so the value means something only for
// selectors that write it.
int32_t call(int16_t selector, PluginParamBlock& b)
{
    GatewayDispatch(selector, b);
    return b.GetInt32(kPbArg1);
}

// A plug-in's claims: trying twice answers nobody, then the process itself; another
// process's try answers the owner; 130 hands out a copy of the record.
TEST_F(PrintJobs, APluginTriesAcquiresAndReleasesThePrinter)
{
    static int32_t firstTry, secondTry, afterRelease, acquiredFrom, otherTry;
    static bool releaseA;
    releaseA = false;
    const int16_t a = Spawn(0, [] {
        PluginParamBlock b;
        // The number answered is the holder at the time of the try: 0 when the printer was free
        // and is now taken, otherwise the process that has it.
        firstTry = call(kApiTryAcquirePrinter, b);
        secondTry = call(kApiTryAcquirePrinter, b);
        call(kApiReleasePrinter, b);
        afterRelease = PrinterOwner();
        acquiredFrom = call(kApiAcquirePrinter, b);
        while (!releaseA)
            YieldProcess();
        call(kApiReleasePrinter, b);
    });
    // A holds the printer in a loop here and its body is not done, so the test moves a fixed
    // number of rounds instead of using RunUntilDone.
    Rounds(2);
    EXPECT_EQ(firstTry, 0);
    EXPECT_EQ(secondTry, a);
    EXPECT_EQ(afterRelease, 0);
    EXPECT_EQ(acquiredFrom, 0);
    // A plug-in's claim is stored as the positive number, where OpenPrinting stores the negative
    // one.
    EXPECT_EQ(PrinterOwner(), a);
    Spawn(1, [] {
        PluginParamBlock b;
        otherTry = call(kApiTryAcquirePrinter, b);
        // The release by a process that is not the owner must change nothing, as the owner read
        // after it shows.
        call(kApiReleasePrinter, b); // not its printer
    });
    RunUntilDone(1);
    EXPECT_EQ(otherTry, a);
    EXPECT_EQ(PrinterOwner(), a);
    releaseA = true;
    RunUntilDone(0);
    EXPECT_EQ(PrinterOwner(), 0);
    PluginParamBlock record;
    GatewayDispatch(kApiGetPrintRecord, record);
    // Handles cross the parameter block as 32-bit values. What arrives is a separate handle with
    // equal bytes, and the caller has to dispose of it.
    Handle copy = TbHandleFrom32(record.Get<uint32_t>(kPbHandle));
    ASSERT_TRUE(TbHandleIsValid(copy));
    EXPECT_NE(copy, CurrentPrintRecord());
    EXPECT_EQ(TbHandleGetSize(copy), TbHandleGetSize(CurrentPrintRecord()));
    EXPECT_EQ(0, std::memcmp(*copy, *CurrentPrintRecord(), size_t(TbHandleGetSize(copy))));
    TbHandleDispose(copy);
}

// 558, 556 and 557 are 120, 104 and 105 under their second numbers: tried, taken and
// given back by the same process.
TEST_F(PrintJobs, ThePrintersSecondNumbersTakeAndGiveItBack)
{
    static int32_t tried, owner, acquired, released;
    const int16_t a = Spawn(0, [] {
        PluginParamBlock b;
        tried = call(kApiTryAcquirePrinter2, b);
        owner = PrinterOwner();
        call(kApiReleasePrinter2, b);
        // The printer was given back just before, so the acquire finds it free and answers 0
        // without waiting.
        acquired = call(kApiAcquirePrinter2, b);
        call(kApiReleasePrinter2, b);
        released = PrinterOwner();
    });
    RunUntilDone(0);
    EXPECT_EQ(tried, 0) << "free";
    EXPECT_EQ(owner, a);
    EXPECT_EQ(acquired, 0);
    EXPECT_EQ(released, 0);
}

// 581, 582 and 584 over the current print record; 550 and 426 while a job of the
// process prints.
TEST_F(PrintJobs, APluginReadsAndSetsThePrintSettingsAndSeesItsPrintingPort)
{
    PluginParamBlock get;
    EXPECT_EQ(1, GatewayDispatch(kApiGetPrintSettings, get));
    Handle settings = TbHandleFrom32(get.Get<uint32_t>(kPbHandle));
    ASSERT_TRUE(TbHandleIsValid(settings));
    ASSERT_EQ(kApiPrintSettingsSize, TbHandleGetSize(settings));
    // In this block the record lies at the very start, unlike the exchange block of the earlier
    // tests, where it begins at byte 66.
    const int32_t size = TbHandleGetSize(CurrentPrintRecord());
    EXPECT_EQ(0, std::memcmp(*settings, *CurrentPrintRecord(), size_t(size)));
    const std::vector<uint8_t> before(*settings, *settings + kApiPrintSettingsSize);
    PluginParamBlock swap;
    swap.Set<uint32_t>(kPbHandle, TbHandleTo32(settings));
    EXPECT_EQ(1, GatewayDispatch(kApiSwapPrintSettings, swap));
    EXPECT_EQ(before, std::vector<uint8_t>(*settings, *settings + kApiPrintSettingsSize)) << "one byte order";

    struct Case {
        const char* what;
        int32_t resetRange;
        int16_t first, last;
    };
    // The flag affects the page range only. With 0 the pages 2 to 3 arrive as set, with 1 they
    // become 1 to 9999; the 3 copies are taken over both times.
    for (const Case& c : { Case { "the range kept", 0, 2, 3 }, Case { "the range reset", 1, 1, 9999 } }) {
        SCOPED_TRACE(c.what);
        PrintRecordSet16(*settings, kPrintCopies, 3);
        PrintRecordSet16(*settings, kPrintFirstPage, 2);
        PrintRecordSet16(*settings, kPrintLastPage, 3);
        PluginParamBlock set;
        set.Set<uint32_t>(kPbHandle, TbHandleTo32(settings));
        set.SetInt32(kPbArg1, c.resetRange);
        EXPECT_EQ(1, GatewayDispatch(kApiSetPrintSettings, set));
        EXPECT_EQ(3, PrintRecordGet16(*CurrentPrintRecord(), kPrintCopies));
        EXPECT_EQ(c.first, PrintRecordGet16(*CurrentPrintRecord(), kPrintFirstPage));
        EXPECT_EQ(c.last, PrintRecordGet16(*CurrentPrintRecord(), kPrintLastPage));
    }
    TbHandleDispose(settings);
    // Too short, or no handle: refused, the record left.
    const std::vector<uint8_t> kept(*CurrentPrintRecord(), *CurrentPrintRecord() + size);
    Handle shortOne = TbHandleNewZeroed(10);
    // Two kinds of bad input for the setter: a real handle of just 10 bytes, too small for a
    // record, and no handle at all.
    for (uint32_t raw : { TbHandleTo32(shortOne), 0u }) {
        PluginParamBlock set;
        set.Set<uint32_t>(kPbHandle, raw);
        EXPECT_EQ(-1, GatewayDispatch(kApiSetPrintSettings, set));
        PluginParamBlock noSwap;
        noSwap.Set<uint32_t>(kPbHandle, raw == 0 ? 0 : 0x7FFF0);
        EXPECT_EQ(-1, GatewayDispatch(kApiSwapPrintSettings, noSwap));
    }
    TbHandleDispose(shortOne);
    // Compared once after all the refusals, so a partial write by any of them would be seen.
    EXPECT_EQ(kept, std::vector<uint8_t>(*CurrentPrintRecord(), *CurrentPrintRecord() + size));

    static int32_t printingDuring, printingAfter, resFile, currentResFile;
    Spawn(0, [] {
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        PluginParamBlock b;
        GatewayDispatch(kApiIsPrinting, b);
        printingDuring = b.GetInt32(kPbArg1);
        PluginParamBlock r;
        GatewayDispatch(kApiPrintResourceFile, r);
        resFile = r.GetInt32(kPbArg4);
        currentResFile = TbResFileGetCurrent();
        DrawPageText("Page 1");
        EndPrintJob(&port);
        ClosePrintPort(&port);
        FinishPrinting();
        ClosePrinting();
        PluginParamBlock after;
        // Set to 7 beforehand, so the 0 expected below must have been written by the call and
        // cannot be left over.
        after.SetInt32(kPbArg1, 7);
        GatewayDispatch(kApiIsPrinting, after);
        printingAfter = after.GetInt32(kPbArg1);
    });
    RunUntilDone(0);
    EXPECT_EQ(1, printingDuring);
    EXPECT_EQ(0, printingAfter);
    EXPECT_NE(0, resFile);
    EXPECT_EQ(currentResFile, resFile);
}

// ---- Jobs

TEST_F(PrintJobs, AThreePageJobWritesThreePagesWithTheirTexts)
{
    static int16_t ownerDuring;
    static bool portDuring;
    Spawn(0, [] {
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        // Read inside the body, because the owner is back at 0 by the time the test can look.
        ownerDuring = PrinterOwner();
        portDuring = IsPrintingPort();
        DrawPageText("Page 1");
        EndPrintJob(&port);
        for (int p = 2; p <= 3; ++p) {
            // The same port goes into each further page; all three pages belong to one document
            // because nothing between them finishes the printing.
            BeginPrintJob(&port);
            DrawPageText("Page " + std::to_string(p));
            EndPrintJob(&port);
        }
        ClosePrintPort(&port);
        FinishPrinting();
        ClosePrinting();
    });
    RunUntilDone(0);
    EXPECT_GT(ownerDuring, 0) << "plus the process number while the job runs";
    EXPECT_TRUE(portDuring);
    EXPECT_EQ(PrinterOwner(), 0);
    EXPECT_EQ(ThePrintJob().dialog, nullptr);
    EXPECT_EQ(ThePrintJob().progress, nullptr) << "the progress window is closed";
    auto info = PdfInfo(Out());
    EXPECT_EQ(info["Pages"], "3");
    EXPECT_EQ(info["Page size"], "595.2 x 841.8 pts (A4)");
    for (int p = 1; p <= 3; ++p) {
        const std::string text = PdfPageText(Out(), p);
        EXPECT_NE(text.find("Page " + std::to_string(p)), std::string::npos) << text;
        // Each page must hold its own text and none of the others, which would reveal pages drawn
        // on top of each other or text carried over.
        for (int q = 1; q <= 3; ++q)
            if (q != p) {
                EXPECT_EQ(text.find("Page " + std::to_string(q)), std::string::npos);
            }
    }
}

// The first line of `pdftotext -bbox` that holds `word`, or empty.
std::string WordBox(const std::filesystem::path& pdf, const std::string& word)
{
    std::string out;
    // With -bbox the tool writes one element per word, with the coordinates as attributes.
    EXPECT_EQ(testsupport::RunProgram({ "pdftotext", "-bbox", pdf.string(), "-" }, &out), 0);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.find(">" + word + "<") != std::string::npos)
            return line.substr(0, line.find('>'));
    return {};
}

TEST_F(PrintJobs, RecordedPrintingMethodsPrintTheSamePagesInTheSamePlaces)
{
    // Methods 2 and 3 of the debug settings record each page, then draw it when the
    // page closes: the document is the one drawn straight onto the pages.
    std::map<int16_t, std::string> boxes;
    // Method 0 draws straight onto the page and comes first; its box is the reference for the two
    // recorded ones.
    for (const int16_t method : { 0, 2, 3 }) {
        ProgramEntry().debug.printingMethod = method;
        static bool recording, printingPort;
        Spawn(0, [] {
            TbPort* port = nullptr;
            for (int p = 1; p <= 3; ++p) {
                BeginPrintJob(&port);
                if (p == 1) {
                    recording = ThePrintJob().pageRecorder != nullptr;
                    printingPort = IsPrintingPort();
                }
                DrawPageText("Page " + std::to_string(p));
                EndPrintJob(&port);
            }
            ClosePrintPort(&port);
            FinishPrinting();
            ClosePrinting();
        });
        // Index 0 is used again in each pass. The new body runs only once the rounds begin, so
        // clearing the flag after Spawn is early enough.
        gDone = {};
        RunUntilDone(0);
        EXPECT_EQ(recording, method != 0) << method;
        EXPECT_TRUE(printingPort) << method;
        EXPECT_EQ(ThePrintJob().pageRecorder, nullptr);
        EXPECT_EQ(PdfInfo(Out())["Pages"], "3") << method;
        for (int p = 1; p <= 3; ++p) {
            const std::string text = PdfPageText(Out(), p);
            EXPECT_NE(text.find("Page " + std::to_string(p)), std::string::npos) << method << ": " << text;
        }
        // The first match lies on page 1, so one box for each method is compared as text,
        // coordinates included.
        boxes[method] = WordBox(Out(), "Page");
        EXPECT_FALSE(boxes[method].empty()) << method;
        // Removed so that the next pass cannot read the previous method's document if it fails to
        // write its own.
        std::filesystem::remove(Out());
        // Ends the process just used, the last in the table, before the next pass makes a new one.
        KillProcessEntry(ProcessCount());
    }
    EXPECT_EQ(boxes[2], boxes[0]);
    EXPECT_EQ(boxes[3], boxes[0]);

    // Broken off mid-page, a recording goes with the job and nothing is written.
    ProgramEntry().debug.printingMethod = 2;
    static bool recordingBefore;
    Spawn(1, [] {
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        recordingBefore = ThePrintJob().pageRecorder != nullptr;
        DrawPageText("lost");
        // Called with the page still open: the recorder has not yet become a page, so the abort
        // has to dispose of it.
        AbortPrintJob();
    });
    RunUntilDone(1);
    // The debug settings belong to the whole program, so the method goes back to 0 or later tests
    // would record their pages too.
    ProgramEntry().debug.printingMethod = 0;
    EXPECT_TRUE(recordingBefore);
    EXPECT_EQ(ThePrintJob().pageRecorder, nullptr);
    EXPECT_EQ(PrinterOwner(), 0);
    EXPECT_FALSE(std::filesystem::exists(Out()));
}

TEST_F(PrintJobs, TheClippingModeIsPutBackAfterEveryJob)
{
    // The layer's option 155 starts from the debug settings and each job ends with the
    // mode it began with, finished or broken off.
    EXPECT_EQ(PrintClippingMode(), ProgramEntry().debug.clippingMode);
    // 3 differs from both modes set inside the jobs, so reading 3 at the end proves that it was
    // restored and not just left alone.
    SetPrintClippingMode(3);
    static int16_t during[2];
    Spawn(0, [] {
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        SetPrintClippingMode(1);
        during[0] = PrintClippingMode();
        EndPrintJob(&port);
        ClosePrintPort(&port);
        FinishPrinting();
        ClosePrinting();
        BeginPrintJob(&port);
        // The second job changes the mode as well but is broken off, which covers the restoring on
        // the abort's path.
        SetPrintClippingMode(2);
        during[1] = PrintClippingMode();
        AbortPrintJob();
    });
    RunUntilDone(0);
    EXPECT_EQ(during[0], 1);
    EXPECT_EQ(during[1], 2);
    EXPECT_EQ(PrintClippingMode(), 3);
    // The mode is read a second time from the layer itself, so a value remembered only on the
    // printing side would not be enough.
    EXPECT_EQ(TbLayerOption(155, false), 3);
}

TEST_F(PrintJobs, APrinterPainterDrawsTextOnTheOpenPage)
{
    static bool printer, noneAfter;
    Spawn(0, [] {
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        VPrinterPainter* painter = NewPrintPagePainter();
        ASSERT_NE(painter, nullptr);
        printer = painter->IsPrinter() == 1;
        painter->SetFontSize(12, false);
        painter->SetTextPosition(72, 200, true);
        painter->DrawText(VStr<255>("Painted line"));
        // Deleted while its page is still open, since it draws on that page.
        delete painter;
        EndPrintJob(&port);
        // Between pages there is nothing to paint on, and the answer is null. A caller has to ask
        // anew for each page.
        noneAfter = NewPrintPagePainter() == nullptr;
        ClosePrintPort(&port);
        FinishPrinting();
        ClosePrinting();
    });
    RunUntilDone(0);
    EXPECT_TRUE(printer);
    EXPECT_TRUE(noneAfter);
    EXPECT_NE(PdfPageText(Out(), 1).find("Painted line"), std::string::npos);
}

TEST_F(PrintJobs, ADocumentThatCannotBeWrittenIsReportedAndLeavesNothingOpen)
{
    // The directory does not exist, so the file cannot be created.
    TbPrintDestinationSet(2, (out_.path() / "missing" / "job.pdf").string());
    static int16_t lastError;
    Spawn(0, [] {
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        // The failure may show at the opening, with no port given, or only when the document is
        // closed. The body allows for both.
        if (port != nullptr)
            EndPrintJob(&port);
        ClosePrintPort(&port);
        lastError = PrintLastError();
        FinishPrinting();
        ClosePrinting();
    });
    RunUntilDone(0);
    EXPECT_NE(lastError, 0) << "at the open or at the close";
    EXPECT_FALSE(TbPrintErrorText().empty());
    EXPECT_FALSE(TbPrintDocIsOpen());
    EXPECT_EQ(PrinterOwner(), 0);
    EXPECT_FALSE(std::filesystem::exists(out_.path() / "missing"));
}

TEST_F(PrintJobs, ThePendingDocumentNameTitlesTheDocumentOnce)
{
    // The first byte is the length, here 8. A \x escape swallows all hex digits after it, so a
    // name that begins with a digit or with A to F could not be written directly behind it.
    SetPrintDocumentName(reinterpret_cast<const unsigned char*>("\x08Invoices"));
    EXPECT_EQ(PendingPrintDocumentName(), "Invoices");
    Spawn(0, [] { PrintPages(1); });
    RunUntilDone(0);
    EXPECT_EQ(PdfInfo(Out())["Title"], "Invoices");
    EXPECT_EQ(PendingPrintDocumentName(), "") << "emptied when the document opened";

    // An override wins over the pending name.
    SetPrintDocumentName(reinterpret_cast<const unsigned char*>("\x07Pending"));
    // Both names are set, so the title shows which one wins, and the length byte 5 matches
    // "Wins!".
    SetPrintDocumentNameOverride(reinterpret_cast<const unsigned char*>("\x05Wins!"));
    TbPrintDestinationSet(2, Out("second.pdf").string());
    gDone = {};
    Spawn(1, [] { PrintPages(1); });
    RunUntilDone(1);
    EXPECT_EQ(PdfInfo(Out("second.pdf"))["Title"], "Wins!");
    // Withdrawn by hand, so that it does not title the documents of later tests.
    SetPrintDocumentNameOverride(nullptr);
}

TEST_F(PrintJobs, WithoutAPrinterAJobIsRefusedWithAClearError)
{
    {
        SettingsStore store(SettingsStore::UserFilePath());
        // The entry reads printer, driver, port, as Windows keeps its default printer; here it
        // names a printer that is not there.
        ASSERT_EQ(store.SetString("SOFTWARE\\7Q\\Printing", "device", "Ghost,winspool,FILE:"), SettingsStatus::Ok);
    }
    static TbPort* port;
    static int16_t lastError;
    Spawn(0, [] {
        port = nullptr;
        BeginPrintJob(&port);
        lastError = PrintLastError();
    });
    RunUntilDone(0);
    EXPECT_EQ(port, nullptr);
    // The refusal has to show in three ways: no port, the device error and a text for the user.
    // The claim taken at the start must not remain either.
    EXPECT_EQ(lastError, kTbPrintDeviceError);
    EXPECT_EQ(TbPrintErrorText(), "No printer is set up.");
    EXPECT_EQ(PrinterOwner(), 0) << "the claim is given back";
    EXPECT_FALSE(std::filesystem::exists(Out()));
}

TEST_F(PrintJobs, EndingAPageTwiceClosesOnePage)
{
    Spawn(0, [] {
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        DrawPageText("one");
        EndPrintJob(&port);
        // No page is open any more at this point. The second call must neither add a page nor
        // upset the count for the next one, so the document ends with 2.
        EndPrintJob(&port);
        BeginPrintJob(&port);
        DrawPageText("two");
        EndPrintJob(&port);
        ClosePrintPort(&port);
        FinishPrinting();
        ClosePrinting();
    });
    RunUntilDone(0);
    EXPECT_EQ(PdfInfo(Out())["Pages"], "2");
}

TEST_F(PrintJobs, AbortingMidPageLeavesNoPageNoOwnerAndNoFile)
{
    static int16_t nesting;
    Spawn(0, [] {
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        DrawPageText("lost");
        EndPrintJob(&port);
        BeginPrintJob(&port);
        // A language error is already waiting when the job is broken off; the print error must
        // still come out as the abort.
        Switched().languageError = -7;
        AbortPrintJob();
        // Read in the process right after the abort: a count left above 0 would make the next job
        // look like a nested one.
        nesting = ThePrintJob().nesting;
    });
    RunUntilDone(0);
    EXPECT_TRUE(ThePrintJob().noPageOpen);
    EXPECT_EQ(PrinterOwner(), 0);
    EXPECT_EQ(nesting, 0);
    EXPECT_FALSE(TbPrintDocIsOpen());
    // Page 1 was complete, yet it is not written: an abort drops the whole document, not just the
    // open page.
    EXPECT_FALSE(std::filesystem::exists(Out()));
    EXPECT_EQ(TbPrintErrorGet(), kTbPrintAbort);
}

TEST_F(PrintJobs, AStopRequestStopsTheJobWithTheAbortError)
{
    static bool aborted;
    Spawn(0, [] {
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        EndPrintJob(&port);
        // Set between two pages. The job notices it when the next page begins and raises its abort
        // flag.
        CurrentPrintProcess().stopRequest = 1;
        BeginPrintJob(&port);
        aborted = ThePrintJob().abort;
        // The flag only asks for the end. The body still breaks the job off itself, and that gives
        // the printer back.
        AbortPrintJob();
    });
    RunUntilDone(0);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(TbPrintErrorGet(), kTbPrintAbort);
    EXPECT_EQ(PrinterOwner(), 0);
}

// ---- The preview

TEST_F(PrintJobs, ThePreviewGoesOnPrintsTheShownPageAndStops)
{
    // Every showing of the preview takes one step from the script. The call that ends page 1 uses
    // b5 and b4, page 2 uses b3, b1, b4 and b4, page 3 uses b2: seven steps for three pages.
    auto step = [](const char* button) { return DialogScriptStep::Form("Print_Preview", {}, button); };
    DialogScript().Push(step("b5"));  // page 1: zoom in
    DialogScript().Push(step("b4"));  // next, back to the producer
    DialogScript().Push(step("b3"));  // page 2: back to page 1
    DialogScript().Push(step("b1"));  // print page 1
    DialogScript().Push(step("b4"));  // page 2
    DialogScript().Push(step("b4"));  // past the last one: the producer makes page 3
    DialogScript().Push(step("b2"));  // page 3: stop
    static size_t recorded;
    static bool abort, zoomed;
    static int16_t ok;
    static std::string zoomVariable;
    Spawn(0, [] {
        CurrentPrintProcess().preview = 1;
        TbPort* port = nullptr;
        // The abort flag is checked before each page, as a producer of pages has to do once the
        // preview can stop the job.
        for (int p = 1; p <= 3 && !ThePrintJob().abort; ++p) {
            BeginPrintJob(&port);
            DrawPageText("Page " + std::to_string(p));
            EndPrintJob(&port);
        }
        // Copied before FinishPrinting, which takes the recorded pages and the window away.
        recorded = ThePrintJob().pages.size();
        abort = ThePrintJob().abort;
        zoomed = ThePrintJob().zoomed;
        // Without a window the answer is "?", so the test fails with a message and not on a null
        // pointer.
        zoomVariable = ThePrintJob().dialog ? ThePrintJob().dialog->Variables()["b5"] : "?";
        ok = CurrentPrintProcess().ok;
        ClosePrintPort(&port);
        FinishPrinting();
        ClosePrinting();
    });
    RunUntilDone(0);
    EXPECT_EQ(DialogScript().Pending(), 0u);
    EXPECT_EQ(recorded, 3u);
    EXPECT_TRUE(abort);
    // Zoomed on page 1 and still zoomed on page 3: the setting belongs to the job, not to the
    // page.
    EXPECT_TRUE(zoomed);
    EXPECT_EQ(zoomVariable, "1");
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(DialogScript().LastFormName(), "Print_Preview");
    // Exactly the shown page was printed.
    auto info = PdfInfo(Out());
    // Stopping the job does not take back the page already sent to the printer with b1.
    EXPECT_EQ(info["Pages"], "1");
    const std::string text = PdfPageText(Out(), 1);
    EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("Page 2"), std::string::npos);
    EXPECT_TRUE(ThePrintJob().pages.empty()) << "the pages go with the window";
    EXPECT_EQ(PrinterOwner(), 0);
}

TEST_F(PrintJobs, APurgedPageIsNeitherShownNorPrinted)
{
    // Page 1 takes the first step. Page 2 takes the other two: b3 is refused because page 1 has
    // been purged, then b2 stops the job.
    DialogScript().Push(DialogScriptStep::Form("Print_Preview", {}, "b4"));
    DialogScript().Push(DialogScriptStep::Form("Print_Preview", {}, "b3"));
    DialogScript().Push(DialogScriptStep::Form("Print_Preview", {}, "b2"));
    static int16_t shownAfterBack;
    static std::string previousEnabled;
    Spawn(0, [] {
        CurrentPrintProcess().preview = 1;
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        DrawPageText("Page 1");
        EndPrintJob(&port);
        // Memory runs short while page 2 is made: the shown-before page goes.
        BeginPrintJob(&port);
        DrawPageText("Page 2");
        // The list counts from 0 and the shown number from 1, so entry 0 is page 1. Marked
        // purgeable, its contents go with the purge while the entry stays in the list.
        TbHandleSetPurgeable(ThePrintJob().pages[0]);
        TbHandlePurgeAll();
        EndPrintJob(&port);
        shownAfterBack = ThePrintJob().pageNumber;
        previousEnabled = ThePrintJob().dialog ? ThePrintJob().dialog->Variables()["b3.enabled"] : "?";
        FinishPrinting();
        ClosePrinting();
    });
    RunUntilDone(0);
    // The number stays at 2, so the step back did not move to a page without contents.
    EXPECT_EQ(shownAfterBack, 2) << "the purged page is refused";
    EXPECT_EQ(previousEnabled, "0");
    EXPECT_FALSE(std::filesystem::exists(Out()));
}

TEST_F(PrintJobs, ClosingThePreviewWindowStopsTheJob)
{
    // Nobody answers: the window is closed.
    static bool abort;
    Spawn(0, [] {
        CurrentPrintProcess().preview = 1;
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        // The script is empty, so the preview opened by this call is closed unanswered, and that
        // counts as a stop.
        EndPrintJob(&port);
        abort = ThePrintJob().abort;
        FinishPrinting();
        ClosePrinting();
    });
    RunUntilDone(0);
    EXPECT_TRUE(abort);
}

TEST_F(PrintJobs, WithoutProgressPagesAreCountedByTheJobAndNoWindowOpens)
{
    ThePrintApplicationSettings().noProgress = true;
    static int16_t pages;
    static bool window;
    Spawn(0, [] {
        TbPort* port = nullptr;
        for (int p = 1; p <= 2; ++p) {
            BeginPrintJob(&port);
            // Gathered over both pages with ||, so a window that opens only on the second page is
            // noticed too.
            window = window || ThePrintJob().dialog != nullptr || ThePrintJob().progress != nullptr;
            EndPrintJob(&port);
        }
        // Read before the port is closed, while the job still holds its count.
        pages = ThePrintJob().pageNumber;
        ClosePrintPort(&port);
        FinishPrinting();
        ClosePrinting();
    });
    RunUntilDone(0);
    EXPECT_EQ(pages, 2);
    EXPECT_FALSE(window);
    EXPECT_EQ(PdfInfo(Out())["Pages"], "2");
}

TEST_F(PrintJobs, TheUserEnvironmentRecordGivesTheOffsetsAndTheNoProgressFlag)
{
    // The record the database's settings fill ('PRPG' -1 into word 35): each job takes
    // the offsets of words 1 and 2 and the flag of word 35 as it starts.
    Handle record = EnsurePreferencesBlock();
    ASSERT_NE(record, nullptr);
    // A word is 16 bits in the machine's own order, so word 35 begins at byte 70.
    auto setWord = [&record](int index, int16_t value) { std::memcpy(*record + 2 * index, &value, 2); };
    static bool window;
    // Prints a page into a file of its own and notes whether a progress window was open. It uses
    // process index 0 each time, so it clears the flag and kills the finished process itself.
    auto onePage = [this](const char* name) {
        TbPrintDestinationSet(2, Out(name).string());
        window = false;
        Spawn(0, [] {
            TbPort* port = nullptr;
            BeginPrintJob(&port);
            window = ThePrintJob().progress != nullptr;
            DrawPageText("Offset");
            EndPrintJob(&port);
            ClosePrintPort(&port);
            FinishPrinting();
            ClosePrinting();
        });
        gDone = {};
        RunUntilDone(0);
        KillProcessEntry(ProcessCount());
    };
    // Printed before any word is set: its window and the place of its text are what the second job
    // is compared with.
    onePage("plain.pdf");
    const bool windowPlain = window;
    setWord(1, 36);
    setWord(2, 72);
    setWord(35, 1);
    onePage("moved.pdf");
    const bool windowMoved = window;
    // Copied first, then everything is put back before the checks, so an ASSERT that ends the test
    // cannot leave the offsets to later jobs.
    const PrintApplicationSettings taken = ThePrintApplicationSettings();
    ThePrintApplicationSettings() = PrintApplicationSettings {};
    DisposePreferencesBlock();
    EXPECT_TRUE(windowPlain);
    EXPECT_FALSE(windowMoved) << "word 35 keeps the progress window away";
    EXPECT_EQ(taken.horizontalOffset, 36);
    EXPECT_EQ(taken.verticalOffset, 72);
    // The offsets move the page's origin: what is drawn moves up and left by them (72
    // units an inch, as the PDF's points).
    auto corner = [](const std::string& box) {
        // Skips the six characters of the attribute's name, equals sign and quote and reads the
        // number behind them. The attribute has to be there, so it is called only after both boxes
        // are known not to be empty.
        double x = 0, y = 0;
        std::sscanf(box.c_str() + box.find("xMin=\"") + 6, "%lf", &x);
        std::sscanf(box.c_str() + box.find("yMin=\"") + 6, "%lf", &y);
        return std::pair<double, double>(x, y);
    };
    const std::string plain = WordBox(Out("plain.pdf"), "Offset"), moved = WordBox(Out("moved.pdf"), "Offset");
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(moved.empty());
    // Plain minus moved is positive when the text has moved left, here by 36 points, with one
    // point of tolerance.
    EXPECT_NEAR(corner(plain).first - corner(moved).first, 36, 1) << plain << " / " << moved;
    EXPECT_NEAR(corner(plain).second - corner(moved).second, 72, 1) << plain << " / " << moved;
}

TEST_F(PrintJobs, AHookResourceOfTheProgramKeepsTheProgressWindowAway)
{
    // A 'HOOK' 2 in the program's own files (the user's overlay of them here) shows
    // the job in place of the progress window.
    testsupport::TempDir settings;
    SetProgramOverlayPath((settings / "Res7Q.RSR").string());
    const int16_t saved = TbResFileGetCurrent();
    OpenProgramResourceFiles();
    static bool window;
    auto onePage = [this] {
        window = false;
        Spawn(0, [] {
            TbPort* port = nullptr;
            BeginPrintJob(&port);
            window = ThePrintJob().progress != nullptr;
            DrawPageText("Hooked");
            EndPrintJob(&port);
            ClosePrintPort(&port);
            FinishPrinting();
            ClosePrinting();
        });
        gDone = {};
        RunUntilDone(0);
        KillProcessEntry(ProcessCount());
    };
    // A first job without the resource shows that the window would open here; otherwise its
    // absence later would prove nothing.
    onePage();
    const bool before = window;
    const int16_t overlay = ProgramOverlayFileForWrite();
    ASSERT_GE(overlay, 0);
    // A resource is added to the current resource file, so the overlay is made current for this
    // one step and the former file is put back right after it.
    TbResFileSetCurrent(overlay);
    Handle hook = TbHandleNew(4);
    TbResourceAdd(hook, MakeOSType('H', 'O', 'O', 'K'), 2, reinterpret_cast<const uint8_t*>("\0"));
    TbResFileSetCurrent(saved);
    onePage();
    const bool after = window;
    // The files, the path and the current file are put back before the checks, so a failure does
    // not carry the overlay into other tests.
    CloseProgramResourceFiles();
    SetProgramOverlayPath("");
    TbResFileSetCurrent(saved);
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_NE(PdfPageText(Out(), 1).find("Hooked"), std::string::npos) << "the job printed all the same";
}

TEST_F(PrintJobs, StopIsSeenBehindPressesElsewhere)
{
    // Presses beside the progress window wait in the queue before the one on Stop: the
    // job takes them on its way to Stop, and stops.
    HostDisplayOptions headless;
    headless.headless = true;
    ASSERT_EQ(HostDisplayStart(headless), 0);
    ASSERT_EQ(HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", false), 0);
    static bool aborted;
    static int32_t pendingAfter;
    Spawn(0, [] {
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        const TbRect w = ThePrintJob().windowRect;
        // The control's rectangle is relative to the window, so the window's corner is added when
        // its centre is clicked below.
        const TbRect stop = (*ThePrintJob().stop).rect;
        // Posted to the layer's queue as the display posts them (the fixture's clock
        // stamps them; a second test clock is not allowed).
        auto click = [](int h, int v) {
            formtest::ScriptedMouse::MoveTo(int16_t(h), int16_t(v));
            for (uint16_t what : { uint16_t(kEventMouseDown), uint16_t(kEventMouseUp) }) {
                TbEventRecord e {};
                e.what = what;
                e.when = TbTicksGet();
                e.where = TbPoint { int16_t(v), int16_t(h) };
                TbEventPostRecord(e);
            }
        };
        // Both presses lie to the right of the window, so they cannot hit Stop, and they are
        // queued ahead of the one that does.
        click(w.right + 40, w.bottom + 40);
        click(w.right + 60, w.top + 5);
        click(w.left + (stop.left + stop.right) / 2, w.top + (stop.top + stop.bottom) / 2);
        DrawPageText("Page 1");
        EndPrintJob(&port);
        aborted = ThePrintJob().abort;
        TbEventRecord left {};
        // Looks for a press still waiting; one stuck before Stop would have hidden the click on
        // it.
        pendingAfter = TbEventFetch(1u << kEventMouseDown, &left, false) ? 1 : 0;
        BeginPrintJob(&port);
        AbortPrintJob();
    });
    RunUntilDone(0);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(pendingAfter, 0) << "the presses before Stop were taken";
    EXPECT_EQ(PrinterOwner(), 0);
    EXPECT_FALSE(std::filesystem::exists(Out()));
}

// ---- The plug-in print hook

std::vector<std::pair<uint16_t, int16_t>> gHookCalls; // what, page + 1
// The number of events of kind 18 until the hook stops the job. Starting at 0 the count goes
// straight below zero, so such a hook does not stop the short jobs here.
int gStopAtIdle = 0;

void RecordingHook(TbEventRecord* event, PrintHookRecord*, PluginParamBlock*, Handle record, int16_t page, int16_t,
    uint8_t, int32_t, int32_t data)
{
    EXPECT_EQ(record, CurrentPrintRecord());
    EXPECT_EQ(data, 77);
    // Noted before the event may be cleared, so the list keeps the 18 to which the hook answered
    // with a stop.
    gHookCalls.emplace_back(event->what, page);
    // The counter goes down for kind 18 only. Setting the event's kind to 0 is how a hook tells
    // the job to stop.
    if (event->what == 18 && --gStopAtIdle == 0)
        event->what = 0;
}

TEST_F(PrintJobs, APluginHookTakesThePlaceOfTheProgressWindow)
{
    gHookCalls.clear();
    gStopAtIdle = 0;
    // The 77 comes back as the data of each call, and the hook checks it there.
    ASSERT_EQ(InstallPrintHook(RecordingHook, 0, 77), 0);
    static int16_t refused;
    static bool window;
    Spawn(0, [] {
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        // Tried in the middle of the job: replacing the hook then is refused with -3, so the hook
        // that was told of the start is also told of the end.
        refused = InstallPrintHook(RecordingHook, 0, 77);
        window = ThePrintJob().dialog != nullptr || ThePrintJob().progress != nullptr;
        EndPrintJob(&port);
        BeginPrintJob(&port);
        EndPrintJob(&port);
        ClosePrintPort(&port);
        FinishPrinting();
        ClosePrinting();
    });
    RunUntilDone(0);
    EXPECT_EQ(refused, -3) << "refused while a job shows its progress";
    EXPECT_FALSE(window);
    // Kind 16 opens the job and 17 ends it, both with page 1 in this argument. Kind 18 comes once
    // for each page, with 2 for page 1 and 3 for page 2.
    const std::vector<std::pair<uint16_t, int16_t>> expected = { { 16, 1 }, { 18, 2 }, { 18, 3 }, { 17, 1 } };
    EXPECT_EQ(gHookCalls, expected);
    EXPECT_EQ(PdfInfo(Out())["Pages"], "2");

    // A hook that clears the event stops the job.
    gHookCalls.clear();
    gStopAtIdle = 1;
    static bool aborted;
    gDone = {};
    Spawn(1, [] {
        TbPort* port = nullptr;
        BeginPrintJob(&port);
        aborted = ThePrintJob().abort;
        AbortPrintJob();
    });
    RunUntilDone(1);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(TbPrintErrorGet(), kTbPrintAbort);
    ASSERT_FALSE(gHookCalls.empty());
    // A stopped job reports its end as well, so a hook can rely on a closing call for its own
    // tidying up.
    EXPECT_EQ(gHookCalls.back().first, 17) << "the end is told";
    // A null hook takes the recording one out again; left in place it would keep the progress
    // window away from later tests.
    EXPECT_EQ(InstallPrintHook(nullptr, 0, 0), 0);
}

// ---- The dialogs

TEST_F(PrintJobs, TheJobDialogWritesTheRangeCopiesAndPreviewChoiceBack)
{
    Handle record = CurrentPrintRecord();
    // The form's values are text. The range 2 to 4, the 3 copies and the preview choice must all
    // arrive in their places: the first three in the record, the last in the process.
    DialogScript().Push(DialogScriptStep::Form(
        "Print", { { "allPages", "0" }, { "fromPage", "2" }, { "toPage", "4" }, { "copies", "3" }, { "preview", "1" } }));
    ASSERT_TRUE(RunPrintJobDialog(record, true));
    EXPECT_EQ(PrintRecordGet16(*record, kPrintFirstPage), 2);
    EXPECT_EQ(PrintRecordGet16(*record, kPrintLastPage), 4);
    EXPECT_EQ(PrintRecordGet16(*record, kPrintCopies), 3);
    EXPECT_EQ(CurrentPrintProcess().preview, 1);
    EXPECT_EQ(DialogScript().LastFormVariables().at("preview"), "0") << "it starts at the process's flag";
    // Not offered: the flag is cleared first, and a cancel changes nothing else.
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    // The preview flag was 1 from the run before. It is cleared although the dialog is cancelled,
    // because a dialog that does not offer the choice must not leave an old one in force.
    EXPECT_FALSE(RunPrintJobDialog(record, false));
    EXPECT_EQ(CurrentPrintProcess().preview, 0);
    EXPECT_EQ(DialogScript().LastFormVariables().count("preview"), 0u);
    EXPECT_EQ(PrintDialogOwner(), 0);
    // Nobody to ask: the dialog takes what it shows.
    ASSERT_EQ(DialogScript().Pending(), 0u);
    // With the script used up the dialog confirms itself, so the values of the first run remain.
    EXPECT_TRUE(RunPrintJobDialog(record, true));
    EXPECT_EQ(PrintRecordGet16(*record, kPrintFirstPage), 2);
    EXPECT_EQ(PrintRecordGet16(*record, kPrintCopies), 3);
}

TEST_F(PrintJobs, PageSetupChangesThePaperAndWaitsForAnotherProcesssDialog)
{
    Handle record = CurrentPrintRecord();
    DialogScript().Push(DialogScriptStep::Form("PageSetup", { { "paperCode", "5" }, { "orientation", "1" } }));
    ASSERT_TRUE(RunPageSetupDialog(record));
    EXPECT_EQ(TbPrintRecordPaperCode(record), 5);
    // Legal paper is 14 inches long: 14 * 72 = 1008 units.
    EXPECT_EQ(PrintRecordGetRect(*record, kPrintPaperRect).bottom, 1008);
    EXPECT_TRUE(TbDrawingReplacementsInstalled());

    // Another process holds the dialogs and is asked to stop waiting: not confirmed.
    static bool confirmed;
    // Starts as true, so the false expected below can come only from the call.
    confirmed = true;
    const int16_t holder = Spawn(0, [] { schedtest::YieldForever(); });
    Rounds(1);
    // The holder is entered by hand and never lets go, so nothing but the stop request can end the
    // second process's wait.
    PrintDialogOwner() = holder;
    Spawn(1, [] {
        CurrentPrintProcess().stopRequest = 1;
        confirmed = RunPageSetupDialog(CurrentPrintRecord());
    });
    RunUntilDone(1);
    EXPECT_FALSE(confirmed);
    // Giving up the wait must not take the dialogs away from the process that holds them.
    EXPECT_EQ(PrintDialogOwner(), holder);
    EXPECT_EQ(DialogScript().Pending(), 0u);
}

// ---- Windows

TEST_F(PrintJobs, ThePreviewAreaDrawsTheShownPageFittedOnGrey)
{
    // A page with a black band across its top.
    TbPageRecorder* recorder = TbPageRecordBegin(TbRect { 0, 0, 842, 595 });
    TbRectPaint(TbRect { 0, 0, 100, 595 });
    Handle page = TbPageRecordEnd(recorder);
    ASSERT_NE(page, nullptr);
    // The job's state is filled in by hand, without a job running. Page number 1 stands for the
    // first entry of the list.
    PrintJobState& job = ThePrintJob();
    job.pages.push_back(page);
    job.pageNumber = 1;
    job.area = TbRect { 0, 0, 300, 400 };
    job.zoomed = false;
    // The page's place follows from the area, the zoom and the scroll offsets, so it has to be
    // computed again after each change and before drawing.
    ComputePreviewRect();
    TbPort* world = nullptr;
    ASSERT_EQ(TbOffscreenNew(&world, 32, job.area, 0), noErr);
    TbPortSetCurrent(world);
    EXPECT_EQ(PreviewAreaProc(6), 0);
    const TbRect r = job.pageRect;
    // The page must leave some room at the left, or the two pixels tested next would not be
    // background.
    ASSERT_GT(r.left, 4);
    // The top byte is masked off and the colour compared as one number. This is enough to tell
    // black from white and light grey.
    auto dark = [&](int x, int y) { return (testsupport::PixelAt(world->surface, x, y) & 0xFFFFFF) < 0x404040; };
    // Grey around the page: neighbouring pixels differ.
    EXPECT_NE(dark(1, 150), dark(2, 150));
    // The page: its band black, below it white.
    const int mid = (r.left + r.right) / 2;
    EXPECT_TRUE(dark(mid, r.top + 2));
    EXPECT_FALSE(dark(mid, (r.top + r.bottom) / 2));
    // Zoomed: the page at full size from the area's corner.
    job.zoomed = true;
    ComputePreviewRect();
    EXPECT_EQ(PreviewAreaProc(6), 0);
    // At full size one unit is one pixel, so row 90 falls into the band of 100 and row 150 below
    // it.
    EXPECT_TRUE(dark(200, 90));
    EXPECT_FALSE(dark(200, 150));
    // The answer to 18 depends on the zoom: 803 for the zoomed page here, 805 for the fitted one
    // in a later test.
    EXPECT_EQ(PreviewAreaProc(18), 803);
    TbOffscreenDispose(world);
}

TEST_F(PrintJobs, TheWindowsFitThePage)
{
    const TbRect main { 0, 0, 600, 800 };
    // The preview is the page plus 41 across and 20 down, starting at 5, 45 and cut at 790 and
    // 595. The page of 300 x 200 ends at 5 + 300 + 41 = 346 and 45 + 200 + 20 = 265; 842 x 595
    // reaches both limits. The progress window keeps its longer side at 200 in all three rows.
    struct Case {
        int16_t width, height;
        TbRect progress, preview;
    } cases[] = {
        { 595, 842, { 45, 5, 245, 194 }, { 45, 5, 595, 641 } },
        { 842, 595, { 45, 5, 157, 205 }, { 45, 5, 595, 790 } },
        { 300, 200, { 45, 5, 151, 205 }, { 45, 5, 265, 346 } },
    };
    for (const Case& c : cases) {
        const TbRect p = ProgressWindowRect(main, c.width, c.height), v = PreviewWindowRect(main, c.width, c.height);
        EXPECT_TRUE(TbRectEqual(p, c.progress)) << c.width << "x" << c.height << ": " << p.top << "," << p.left << ","
                                                << p.bottom << "," << p.right;
        EXPECT_TRUE(TbRectEqual(v, c.preview)) << c.width << "x" << c.height << ": " << v.top << "," << v.left << ","
                                               << v.bottom << "," << v.right;
    }
}

TEST_F(PrintJobs, APageSmallerThanTheAreaIsShownAtFullSizeAndZoomChangesNothing)
{
    Handle record = CurrentPrintRecord();
    PrintRecordSetRect(*record, kPrintPageRect, TbRect { 0, 0, 100, 80 });
    PrintRecordSetRect(*record, kPrintPaperRect, TbRect { 0, 0, 100, 80 });
    ThePrintJob().area = TbRect { 0, 41, 400, 560 };
    ThePrintJob().zoomed = false;
    ComputePreviewRect();
    // A page that fits at full size is marked as zoomed by the computation itself, so asking for
    // the fitted view below has no effect.
    EXPECT_TRUE(ThePrintJob().zoomed);
    // It stands in the corner of the area: left 41, right 41 + 80 = 121.
    EXPECT_TRUE(TbRectEqual(ThePrintJob().pageRect, TbRect { 0, 41, 100, 121 }));
    ThePrintJob().zoomed = false;
    ComputePreviewRect();
    EXPECT_TRUE(ThePrintJob().zoomed);
    // A page larger than the area is fitted, its sides kept in proportion.
    PrintRecordSetRect(*record, kPrintPageRect, TbRect { 0, 0, 842, 595 });
    PrintRecordSetRect(*record, kPrintPaperRect, TbRect { 0, 0, 842, 595 });
    ThePrintJob().zoomed = false;
    ComputePreviewRect();
    EXPECT_FALSE(ThePrintJob().zoomed);
    const TbRect r = ThePrintJob().pageRect;
    // 392 of the area's 400 are used, and the width follows from the proportion: 392 * 595 / 842
    // is about 277.
    EXPECT_EQ(r.bottom - r.top, 392);
    EXPECT_NEAR(double(r.right - r.left) / (r.bottom - r.top), 595.0 / 842.0, 0.01);
    EXPECT_EQ(PreviewAreaProc(20), 101);
    EXPECT_EQ(PreviewAreaProc(18), 805);
}

// The zoomed page's keys and wheel: each step moves the offsets, kept between the page
// less its view (the area less the bars) and 0; other keys, and a page not zoomed, are
// left to the dialog.
TEST_F(PrintJobs, TheZoomedPageScrollsByKeysAndWheelWithinThePage)
{
    Handle record = CurrentPrintRecord();
    PrintRecordSetRect(*record, kPrintPageRect, TbRect { 0, 0, 842, 595 });
    PrintRecordSetRect(*record, kPrintPaperRect, TbRect { 0, 0, 842, 595 });
    PrintJobState& job = ThePrintJob();
    // The area is 519 x 400 and each bar takes 16 of it. What can be scrolled is 595 - 503 = 92
    // and 842 - 384 = 458.
    job.area = TbRect { 0, 41, 400, 560 }; // a view of 503 x 384: 92 across and 458 down to go
    auto key = [](uint8_t c) {
        TbEventRecord e {};
        e.what = kEventKeyDown;
        e.message = c;
        return e;
    };
    auto wheel = [](int16_t notches, uint16_t modifiers) {
        TbEventRecord e {};
        e.what = kEventOperatingSystem;
        // The low 16 bits carry the signed count. Without the cast a negative count would be
        // widened with ones and overwrite the part that marks the message as a wheel's.
        e.message = kOsWheelMessage | uint16_t(notches);
        e.modifiers = modifiers;
        return e;
    };
    // An answer of 1 means the area has used the event, even if the page was already at its edge;
    // 0 leaves it to the dialog.
    struct Case {
        const char* what;
        std::vector<std::pair<int16_t, TbEventRecord>> steps;
        int32_t answer; // of the last step
        int16_t h, v;
    };
    // An arrow moves by 16, a wheel notch by 48, and a page by the view less one arrow step: 384 -
    // 16 = 368, so from the end -458 + 368 = -90. Seven steps to the right would make -112 and
    // stop at -92. With shift the wheel moves the page sideways.
    const Case cases[] = {
        { "down arrow", { { 3, key(0x1F) } }, 1, 0, -16 },
        { "end", { { 3, key(0x04) } }, 1, 0, -458 },
        { "end, page up", { { 3, key(0x04) }, { 3, key(0x0B) } }, 1, 0, -90 },
        { "page down, home", { { 3, key(0x0C) }, { 3, key(0x01) } }, 1, 0, 0 },
        { "left at the edge", { { 3, key(0x1C) } }, 1, 0, 0 },
        { "right past the edge", std::vector<std::pair<int16_t, TbEventRecord>>(7, { 5, key(0x1D) }), 1, -92, 0 },
        { "a letter", { { 3, key('a') } }, 0, 0, 0 },
        { "two notches towards the user", { { 50, wheel(-2, 0) } }, 1, 0, -96 },
        { "a notch away at the top", { { 50, wheel(1, 0) } }, 1, 0, 0 },
        { "shift and a notch", { { 50, wheel(-1, 0x0200) } }, 1, -48, 0 },
    };
    for (const Case& c : cases) {
        job.zoomed = true;
        // Each row starts from the top left corner, so the rows do not depend on one another.
        job.scrollH = job.scrollV = 0;
        ComputePreviewRect();
        int32_t answer = -1;
        for (const auto& [message, event] : c.steps)
            answer = PreviewAreaEvent(message, event);
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(job.scrollH, c.h) << c.what;
        EXPECT_EQ(job.scrollV, c.v) << c.what;
    }
    // This page is larger than the area, so the computation leaves it fitted, and the same key and
    // notch that scrolled before are now left alone.
    job.zoomed = false;
    job.scrollH = job.scrollV = 0;
    ComputePreviewRect();
    EXPECT_EQ(PreviewAreaEvent(3, key(0x1F)), 0) << "a fitted page does not scroll";
    EXPECT_EQ(PreviewAreaEvent(50, wheel(-1, 0)), 0);
    EXPECT_EQ(job.scrollV, 0);
}

} // namespace
