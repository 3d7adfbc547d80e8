// The runs' progress through the common progress window of a launched process: its
// title and kind, and a click on its Stop button taken once as the run's stop.
#include "data/io/IE.h"

#include "engine/records/EngineProcess.h"

#include "tests/forms/windows/ProgramWindowsFixture.h"

#include <string>

namespace {

// The first byte of the string is its length and the text starts right after it, with no reliance
// on a closing zero.
std::string Text(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class IEProgressWindowTest : public progwin::ProgramWindowsFixture {
protected:
    // The hooks are saved before the installation replaces them; in the other order, TearDown
    // would put the installed ones back.
    void SetUp() override
    {
        ProgramWindowsFixture::SetUp();
        saved = gIEProgress;
        InstallImportExportProgress();
    }
    void TearDown() override
    {
        gIEProgress = saved;
        ProgramWindowsFixture::TearDown();
    }
    IEProgressHooks saved;
};

TEST_F(IEProgressWindowTest, TheRunsWindowShowsItsTitleAndItsStopIsTakenOnce)
{
    struct Case {
        const char* what;
        // A negative value moves the click up: -40 keeps it in the same column as the button but
        // above its centre.
        int16_t dv; // from the Stop button's centre
        bool stopped;
    } const cases[] = {
        { "a click on Stop", 0, true },
        { "a click elsewhere in the window", -40, false },
    };
    const int16_t a = Launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These start at the values that fail the checks below, so a body that ends early at its
        // ASSERT cannot pass unnoticed.
        bool stopped = false, again = true, interrupted = true, open = false;
        std::string title;
        uint8_t kind = 0;
        In(a, [&] {
            gIEProgress.Open("Export: SYLK", kIEProgressExport);
            ACadran_Ecran* w = CurrentProgressWindow();
            ASSERT_TRUE(w && w->window);
            title = Text(w->title);
            kind = w->kind;
            // Moves the clock just past the progress interval, so that the Update that follows is
            // due.
            m_clock.AdvanceTicks(kProgressInterval + 1);
            gIEProgress.Update(1, 10);
            EXPECT_FALSE(gIEProgress.Stopped()) << "nothing pressed yet";
            const TbRect s = w->StopRect();
            TbEventRecord click {};
            // StopRect counts from the window's corner, while the event needs a screen position,
            // so the window's bounds are added to the middle of the button.
            click.what = kEventMouseDown;
            click.where = TbPoint { int16_t(w->window->bounds.top + (s.top + s.bottom) / 2 + c.dv),
                                    int16_t(w->window->bounds.left + (s.left + s.right) / 2) };
            PostProcessEvent(click, a);
            m_clock.AdvanceTicks(kProgressInterval + 1);
            gIEProgress.Update(2, 10); // the window takes its events when it redraws
            // The first call takes the stop and the second must find none. The interrupt flag is
            // read as well, because a stop of the run must not interrupt the process.
            stopped = gIEProgress.Stopped();
            again = gIEProgress.Stopped();
            interrupted = CurrentEngineProcess().interruptFlag;
            gIEProgress.Close();
            // Read after Close: neither a current window nor any nesting depth may remain.
            open = CurrentProgressWindow() != nullptr || CurrentProgressDepth() != 0;
        });
        EXPECT_EQ("Export: SYLK", title);
        EXPECT_EQ(kIEProgressExport, kind);
        EXPECT_EQ(c.stopped, stopped);
        EXPECT_FALSE(again) << "a stop is taken once";
        EXPECT_FALSE(interrupted) << "the run took the process's interrupt";
        EXPECT_FALSE(open);
    }
}

} // namespace
