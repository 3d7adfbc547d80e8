// The built 7q started on its own Xvfb display, the way a person starts it: its own
// sandbox (settings, caches, run-time folder), its window found, the menu bar's titles
// read from its pixels, and clicks and keys sent with xdotool. A test that goes the
// user's way on screen starts here.
#pragma once

#include "tests/app/ProgramRun.h"
#include "tests/app/XWindowShots.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbDisplay.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xprogram {

class XProgram {
public:
    XProgram() = default;
    // On a screen of that size ("1024x768x24"): the program's window takes the screen.
    explicit XProgram(const std::string& screen) : fDisplay(screen) { }
    XProgram(const XProgram&) = delete;
    XProgram& operator=(const XProgram&) = delete;

    // Empty when the display and its tools are there; else what is missing.
    std::string Missing() const
    {
        if (fDisplay.Display().empty())
            return "Xvfb did not start (scripts/setup installs it)";
        if (xshots::Output("command -v xdotool").empty())
            return "xdotool is missing (scripts/setup installs it)";
        if (xshots::Output("command -v import").empty())
            return "ImageMagick is missing (scripts/setup installs it)";
        return {};
    }

    // Starts the program with `arguments`; false (with the reason in Errors) when no
    // window with a full menu bar of `titles` titles came.
    bool Start(const std::vector<std::string>& arguments, size_t titles)
    {
        // xdotool and import reach the display through the test's own environment.
        if (const char* before = std::getenv("DISPLAY"))
            fDisplayBefore = before;
        fDisplaySet = setenv("DISPLAY", fDisplay.Display().c_str(), 1) == 0;
        programrun::MakeSandbox(fSandbox.path());
        programrun::Options options;
        options.env = { { "DISPLAY", fDisplay.Display() }, { "SDL_VIDEODRIVER", "x11" }, { "SEVENQ_HEADLESS", "0" } };
        fProgram = std::make_unique<programrun::Program>(fSandbox.path(), arguments, options);
        if (!programrun::WaitFor([&] { return !(fWindow = xshots::WindowOfProcess(fProgram->Pid())).empty(); }))
            return false;
        return programrun::WaitFor([&] { return (fTitles = xshots::MenuTitles(fWindow, Png())).size() == titles; });
    }

    const std::filesystem::path& Sandbox() const { return fSandbox.path(); }
    std::filesystem::path Png() const { return fSandbox.path() / "shot.png"; }
    const std::string& Window() const { return fWindow; }
    const std::string& DisplayName() const { return fDisplay.Display(); }
    programrun::Program& Process() { return *fProgram; }
    std::string Errors() { return fProgram ? fProgram->Errors() : std::string(); }
    xshots::Shot Shot() const { return xshots::Shot(fWindow, Png()); }

    // The menu bar's titles as last read; ReadTitles reads them again (a new bar).
    const std::vector<std::pair<int, int>>& Titles() const { return fTitles; }
    bool ReadTitles(size_t count)
    {
        return programrun::WaitFor([&] { return (fTitles = xshots::MenuTitles(fWindow, Png())).size() == count; }, 60);
    }

    bool Click(int x, int y) const
    {
        return std::system(("xdotool mousemove --window " + fWindow + " " + std::to_string(x) + " " + std::to_string(y)
                               + " click 1")
                               .c_str())
            == 0;
    }
    // Keys in xdotool's names, blank between them ("Down Down Return", "ctrl+q").
    bool Keys(const std::string& keys) const
    {
        return std::system(("xdotool key --window " + fWindow + " " + keys).c_str()) == 0;
    }
    // Text typed as keys.
    bool Type(const std::string& text) const
    {
        return testsupport::RunProgram({ "xdotool", "type", "--window", fWindow, text }, nullptr) == 0;
    }
    // Opens the menu of title `index` (from 0) and waits until it shows; then `keys`.
    bool ChooseFromMenu(size_t index, const std::string& keys)
    {
        if (index >= fTitles.size())
            return false;
        const int x = (fTitles[index].first + fTitles[index].second) / 2;
        auto under = [&] { return xshots::ColumnPixels(Shot(), x, kTbMenuBarHeight + 2, kTbMenuBarHeight + 40); };
        const std::vector<uint32_t> closed = under();
        if (!Click(x, 10) || !programrun::WaitFor([&] { return under() != closed; }, 60))
            return false;
        return Keys(keys);
    }

    // Control-Q, then the exit status (-1 when it did not end in time).
    int Quit()
    {
        [[maybe_unused]] const bool sent = Keys("ctrl+q");
        return fProgram->Finish(120);
    }

    ~XProgram()
    {
        fProgram.reset();
        if (fDisplaySet) {
            if (fDisplayBefore.empty())
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", fDisplayBefore.c_str(), 1);
        }
    }

private:
    testsupport::XvfbDisplay fDisplay;
    std::string fDisplayBefore;
    bool fDisplaySet = false;
    testsupport::TempDir fSandbox;
    std::unique_ptr<programrun::Program> fProgram;
    std::string fWindow;
    std::vector<std::pair<int, int>> fTitles;
};

} // namespace xprogram
