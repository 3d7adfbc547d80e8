// What the Explorer's road tests share: the program run on a structure of one table T,
// the keys a user presses, the Explorer opened from Design > Explorer, the methods made
// and a page's lines read back in a new process.
#pragma once

#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/design/MenuClicks.h"
#include "tests/support/InjectedInput.h"

#include "app/ProgramMain.h"
#include "design/explorer/ExplorerItems.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/explorer/ProjectMethods.h"
#include "forms/lists/ListContext.h"
#include "forms/windows/ItemViews.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace explorerroad {

// A name as a Pascal string in a buffer of 256 bytes.
inline std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> out(1, uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    out.resize(256, 0);
    return out;
}

inline bool BarShown(int16_t menu) { return TbMenuFindById(menu) != nullptr && TbMenuAtIndex(2) != nullptr; }

// The Explorer's window is open and in front.
inline bool ExplorerInFront()
{
    return TheExplorer() && TheExplorer()->Window() && TbWindowGetFront() == TheExplorer()->Window();
}

// Ctrl-Q: the program quits.
inline void Quit() { testsupport::InjectControlKey(SDLK_q); }

// The first step of a run: once the design bar shows, Design > Explorer.
inline steprun::Step OpenExplorer()
{
    return { [] { return BarShown(1501); }, [] { menuclicks::ChooseMenuItem(1501, 1); } };
}

// The list of the tables page.
inline AItemListView* TablesList()
{
    return TheExplorer() ? dynamic_cast<AItemListView*>(TheExplorer()->PageList(kExplorerTablesPage)) : nullptr;
}

// The line of a table's name (`field` false), or of one of its fields, on the tables page;
// 0 where none shows.
inline int16_t TablesLine(const std::string& text, bool field)
{
    AItemListView* l = TablesList();
    for (int16_t line = 1; l && line <= l->List()->lineCount; ++line) {
        ListItemHandle h = l->GetListItem(line);
        uint8_t name[256] = {};
        GetListItemText(h, name);
        if (h && ((*h)->parent != nullptr) == field && std::string(reinterpret_cast<char*>(name + 1), name[0]) == text)
            return line;
    }
    return 0;
}

// The methods of these names made in the running program: how many were.
inline int64_t MakeMethods(const std::vector<std::string>& names)
{
    int64_t made = 0;
    for (const std::string& name : names) {
        int16_t number = 0;
        made += MakeProjectMethod(Pascal(name).data(), "", &number) >= 0 ? 1 : 0;
    }
    return made;
}

// The texts of a page's lines as the Explorer lists them, ";" after each.
inline std::string PageLinesText(int16_t page)
{
    std::string out;
    for (const ExplorerLine& line : ExplorerPageLines(page))
        out += line.text + ";";
    return out;
}

class ExplorerRoadFixture : public dbrun::DatabaseRunFixture {
protected:
    // The program run with the steps of gSteps; its exit code comes back as "code", the
    // steps given as "steps".
    void RunTheSteps()
    {
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    }

    // The program run stepped in a new process: `run` fills gSteps (and gives the run
    // whatever else it needs) and ends with RunTheSteps. The runs after it quit once
    // their work in the main process is done again.
    testsupport::ChildOutcome RunWithSteps(const std::function<void()>& run)
    {
        quitAfterMain = false;
        eventWait = steprun::SteppingWait;
        testsupport::ChildOutcome out = testsupport::RunInChild(run);
        quitAfterMain = true;
        eventWait = nullptr;
        return out;
    }

    // The methods of these names made by a run in a new process: how many were.
    int64_t MethodsMadeInNewProcess(const std::vector<std::string>& names)
    {
        testsupport::ChildOutcome made =
            RunInNewProcess([names] { testsupport::ChildReport("made", MakeMethods(names)); }, ProgramLayers());
        return made.Int("made");
    }

    // A page's lines read by a new process, from what the files hold.
    std::string PageLinesInNewProcess(int16_t page)
    {
        testsupport::ChildOutcome next =
            RunInNewProcess([page] { testsupport::ChildReport("lines", PageLinesText(page)); }, ProgramLayers());
        return next.Text("lines");
    }
};

} // namespace explorerroad
