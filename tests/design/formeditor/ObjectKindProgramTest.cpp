// The object type chosen in the property window of the started program: the demo's
// first form opened in its editor window, an object selected, its Type drop-down lists
// the kinds it can become; the one chosen replaces it, the window saves, and a new
// process of the program reads the form with the object of the new kind under its old
// name, in its old place.
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/PropsDialog.h"

#include "tests/design/formeditor/DemoFormFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/formobjects/PropertyList.h"
#include "design/formobjects/PropertyTables.h"
#include "engine/database/DatabaseOpen.h"
#include "framework/core/VArrayValue.h"
#include "framework/windows/VCommand.h"
#include "forms/runtime/FormRef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using demoform::FirstFormId;

// Two tests follow the same shape: one process edits the form and saves it, a second one reads it
// back, and the test body compares what the two sent through ChildReport. No pointer or object
// crosses between processes, only named text, numbers and flags. A step that cannot go on returns
// early, which leaves the later keys unreported for the checks after the run to catch. Between the
// runs newDatabase is cleared, so that the second process opens the structure the first one saved.
// The first test works on an object standing directly on the page, the second on a child of a
// group.
class ObjectKindProgramTest : public demoform::DemoDatabaseFixture {};

// Positions in a VString count from 1, so the loop includes GetLength itself, and an empty text
// gives an empty string. Each character is narrowed to one char, which keeps only plain ASCII
// intact.
std::string Ascii(const VString& text)
{
    std::string out;
    for (int32_t i = 1; i <= text.GetLength(); ++i)
        out.push_back(char(text.GetUniCharAt(i)));
    return out;
}

// GetName fills a length-prefixed string: name[0] is the count and the characters start at name +
// 1. The bytes 3, 'b', 'O', 'k' come back as "bOk". An object without a name gives an empty
// string, which the tests use to pass over it.
std::string NameOf(const LayoutObject* o)
{
    uint8_t name[32];
    o->GetName(name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// The stored form's first page as "name:kind" items, in the chain's order.
std::string StoredPage()
{
    LayoutEditor e(FirstFormId(), 0, -1);
    e.SetTable(1);
    e.LoadForm();
    std::string page;
    // Only the page's own chain is walked, so a group counts as one item and its children do not
    // appear. Each item ends in a blank, as in "bOk:7 ", which keeps a search for kind 7 from
    // matching kind 70.
    for (LayoutObject* o = e.GetPageFirstObject(1); o; o = o->GetNext())
        page += NameOf(o) + ":" + std::to_string(o->GetClassKind()) + " ";
    return page;
}

TEST_F(ObjectKindProgramTest, TheTypeChosenInThePropertyWindowReplacesTheObjectAndTheSavedFormHoldsIt)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            // The page is read before the editor window opens; this text is the base from which
            // the expected result is built.
            testsupport::ChildReport("before", StoredPage());
            if (!OpenFormInEditor(1, FirstFormId()) || FormEditorWindows().empty())
                return;
            CFormEditorDlog* window = FormEditorWindows()[0];
            LayoutEditor* e = window->Editor();
            // The first named object of the page that can become another kind.
            LayoutObject* chosen = nullptr;
            // The walk stops at the first match. More than one choice is asked for because a
            // single one would leave nothing different to change to.
            for (LayoutObject* o = e->PageFirst(); o && !chosen; o = o->GetNext())
                if (!o->IsGroup() && !NameOf(o).empty() && ConversionChoices(o->GetClassKind()).size() > 1)
                    chosen = o;
            if (!chosen)
                return;
            // Name and kind are reported now because the object behind the pointer is about to be
            // replaced.
            testsupport::ChildReport("name", NameOf(chosen));
            testsupport::ChildReport("kind", int64_t(chosen->GetClassKind()));
            std::string family;
            // Built in the same "name|name|" form as the listed text below, so that one string
            // comparison covers both the kinds and their order.
            for (const auto& k : ConversionChoices(chosen->GetClassKind()))
                family += k.second + "|";
            testsupport::ChildReport("family", family);
            // The selection is cleared first so that the property window opens for this one object
            // alone.
            e->SelectAllSelectable(false);
            chosen->fSelected = 1;
            if (!window->DoMenuCommand(kFormMenu, kObjectPropertiesItem) || !ThePropsDialog())
                return;
            // 200 is the number of the type property; the same number goes back with the changed
            // value in PropertyChanged.
            VCommand* type = ThePropsDialog()->List()->PropertyCommand(200);
            VArrayValue* choices = type ? type->GetChoices() : nullptr;
            if (!choices)
                return;
            // The listed kinds; the first that is not the object's own is chosen.
            std::string listed;
            // Choices count from 1, so 0 can stand for nothing picked.
            int32_t pick = 0;
            for (int32_t i = 1; i <= choices->GetCount(); ++i) {
                // A choice's text is read through the command's current value, so each one has to
                // be selected in turn to learn its name.
                type->SelectChoice(nullptr, i, false);
                VStr<255> text;
                type->GetValueText(text);
                const std::string name = Ascii(text);
                listed += name + "|";
                if (pick == 0 && name != ClassKindName(chosen->GetClassKind()))
                    pick = i;
            }
            testsupport::ChildReport("listed", listed);
            if (pick == 0)
                return;
            // The loop ran to the end and left the last choice selected, so the picked one must be
            // selected again before the value is handed over.
            type->SelectChoice(nullptr, pick, false);
            VStr<255> text;
            type->GetValueText(text);
            testsupport::ChildReport("picked", Ascii(text));
            // This is where the replacement happens. The chosen pointer must not be used after it,
            // and the lines below ask only the editor and the window.
            ThePropsDialog()->PropertyChanged(200, *type);
            // Read before the save, since the save is expected to clear the flag.
            testsupport::ChildReport("modified", e->modified);
            testsupport::ChildReport("saved", window->SaveIfModified() && !e->modified);
        },
        ProgramLayers());
    const std::string name = made.Text("name");
    ASSERT_FALSE(name.empty()) << "no object of the demo's form can change its kind: " << made.Text("before");
    EXPECT_EQ(made.Text("listed"), made.Text("family")) << "the drop-down lists the object's family";
    ASSERT_FALSE(made.Text("picked").empty());
    EXPECT_TRUE(made.Bool("modified"));
    EXPECT_TRUE(made.Bool("saved"));
    // Without this the second run would start from a new database and not see the saved form.
    newDatabase = false;

    // A new process reads the saved form: the object under its name, of the kind picked,
    // where it stood in the chain.
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            testsupport::ChildReport("after", StoredPage());
            int16_t picked = 0;
            const std::vector<std::string>& names = ClassKindNames();
            // Turns the picked name back into its kind number. The first 39 names are numbered
            // from 1 and the rest from 100: index 6 gives 7, index 38 gives 39, index 39 gives
            // 100. A name that is not found leaves 0, which cannot match the stored page.
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == made.Text("picked"))
                    picked = int16_t(i + 1 >= 40 ? i + 61 : i + 1);
            testsupport::ChildReport("picked kind", int64_t(picked));
        },
        ProgramLayers());
    const std::string before = made.Text("before"), after = next.Text("after");
    const std::string was = name + ":" + std::to_string(made.Int("kind")) + " ";
    const std::string now = name + ":" + std::to_string(next.Int("picked kind")) + " ";
    // Only this item is exchanged in the earlier page text. Comparing the whole text then also
    // proves that the other objects kept their names, kinds and order.
    const size_t at = before.find(was);
    ASSERT_NE(at, std::string::npos) << before;
    std::string expected = before;
    expected.replace(at, was.size(), now);
    EXPECT_EQ(after, expected);
}

// The stored form's object of that name, inside groups too, as "kind" or "kind in group".
std::string StoredObject(const std::string& name)
{
    LayoutEditor e(FirstFormId(), 0, -1);
    e.SetTable(1);
    e.LoadForm();
    std::string found;
    // A std::function held by reference lets the lambda call itself for the children. A null first
    // child ends the inner loop at once, so objects without children need no test. The walk does
    // not stop at a match: if two objects shared the name, the later one visited would be
    // returned.
    std::function<void(LayoutObject*)> walk = [&](LayoutObject* first) {
        for (LayoutObject* o = first; o; o = o->GetNext()) {
            if (NameOf(o) == name)
                found = std::to_string(o->GetClassKind()) + (o->GetParent() ? " in group" : "");
            walk(o->GetFirstChild());
        }
    };
    walk(e.GetPageFirstObject(1));
    return found;
}

TEST_F(ObjectKindProgramTest, AnObjectSelectedInsideItsGroupChangesItsKindThereAndTheSavedFormHoldsIt)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            if (!OpenFormInEditor(1, FirstFormId()) || FormEditorWindows().empty())
                return;
            CFormEditorDlog* window = FormEditorWindows()[0];
            LayoutEditor* e = window->Editor();
            LayoutObject *chosen = nullptr, *other = nullptr;
            // The first convertible object becomes the chosen one; the first remaining named
            // object, convertible or not, becomes its partner. Groups are passed over so that the
            // new group holds plain objects only.
            for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext()) {
                if (o->IsGroup() || NameOf(o).empty())
                    continue;
                if (!chosen && ConversionChoices(o->GetClassKind()).size() > 1)
                    chosen = o;
                else if (!other)
                    other = o;
            }
            if (!chosen || !other)
                return;
            e->SelectAllSelectable(false);
            // Both flags are set for the grouping, and the chosen pointer is used again afterwards
            // as a child of the new group.
            chosen->fSelected = other->fSelected = 1;
            if (!e->GroupSelection())
                return;
            // The child alone selected, as a Command-click inside the group leaves it.
            e->SelectAllSelectable(false);
            chosen->fSelected = 1;
            testsupport::ChildReport("name", NameOf(chosen));
            if (!window->DoMenuCommand(kFormMenu, kObjectPropertiesItem) || !ThePropsDialog())
                return;
            testsupport::ChildReport("opened", true);
            VCommand* type = ThePropsDialog()->List()->PropertyCommand(200);
            // Reported ahead of the return below, so that a missing type row shows up as its own
            // failure.
            testsupport::ChildReport("typed", type != nullptr);
            VArrayValue* choices = type ? type->GetChoices() : nullptr;
            if (!choices)
                return;
            // Unlike the first test, this loop breaks at the first different kind and so leaves it
            // selected, ready for PropertyChanged. If none differs, "picked" stays unreported and
            // the check on it fails.
            for (int32_t i = 1; i <= choices->GetCount(); ++i) {
                type->SelectChoice(nullptr, i, false);
                VStr<255> text;
                type->GetValueText(text);
                if (Ascii(text) != ClassKindName(chosen->GetClassKind())) {
                    testsupport::ChildReport("picked", Ascii(text));
                    break;
                }
            }
            ThePropsDialog()->PropertyChanged(200, *type);
            testsupport::ChildReport("saved", window->SaveIfModified() && !e->modified);
        },
        ProgramLayers());
    const std::string name = made.Text("name");
    ASSERT_FALSE(name.empty()) << "the demo's form has no two objects to group";
    ASSERT_TRUE(made.Bool("opened"));
    ASSERT_TRUE(made.Bool("typed")) << "the child's type is listed";
    ASSERT_FALSE(made.Text("picked").empty());
    EXPECT_TRUE(made.Bool("saved"));
    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            int16_t picked = 0;
            const std::vector<std::string>& names = ClassKindNames();
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == made.Text("picked"))
                    picked = int16_t(i + 1 >= 40 ? i + 61 : i + 1);
            // The suffix has to match the text StoredObject builds for an object with a parent, so
            // the comparison also fails if the object left its group.
            testsupport::ChildReport("expected", std::to_string(picked) + " in group");
            testsupport::ChildReport("stored", StoredObject(name));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("stored"), next.Text("expected"));
}

} // namespace
