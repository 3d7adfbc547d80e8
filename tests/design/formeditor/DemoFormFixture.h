// What the form editor's program tests on the demo database share: the run makes the
// demo database in the test's home, the id of its first table's first form, and a form
// loaded in an editor emptied down to one page, and the settled steps that open it
// in the running program.
#pragma once

#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/ScreenSupport.h"

#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormResource.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

namespace demoform {

// The id of the first form of the first table's list; 0 where there is none.
inline int16_t FirstFormId()
{
    const DatabaseContext& c = TheDatabaseContext();
    if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
        return 0;
    int16_t id = 0;
    std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
    return id;
}

// A settled step: Design > Forms, the chooser answered with the first table's first
// form ("forms": whether the menu item was chosen).
inline void OpenTheFirstForm()
{
    DialogScript().Push(DialogScriptStep::Form(kFormChooserForm, { { "xTable", "1" }, { "xForm", "1" } }, "bOK"));
    testsupport::ChildReport("forms", menuclicks::ChooseMenuItem(1501, 3));
}

// The settled steps of settled::sPhases given from here, the screens shown counted.
inline void BeginSettledSteps()
{
    static testsupport::PresentedScreens screens;
    settled::Begin(screens);
}

// Every object of the editor's form deleted and the form left one empty page, the
// current one.
inline void EmptyToOnePage(LayoutEditor& e)
{
    for (auto& page : e.fPages.pages) {
        for (LayoutObject* o = page.first; o;) {
            LayoutObject* next = o->GetNext();
            delete o;
            o = next;
        }
        page = { nullptr, nullptr };
    }
    e.fPages.lastPage = 1;
    e.fPages.pages.resize(2);
    e.SetCurrentPage(1);
}

// The runs make the demo database, "examples/Demo.7QB" in the test's home.
class DemoDatabaseFixture : public dbrun::DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        std::filesystem::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
};

} // namespace demoform
