// Object methods in a real structure: copies the designer makes (duplicate, the members
// of a duplicated group) get methods of their own with the same code, which the next
// process finds in the structure's resource file; a method's open window follows its
// variable's new name and its field's new binding.
#include "tests/design/formeditor/EditingPage.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/DesignServices.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/VarObject.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "engine/database/DatabaseOpen.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;

// The tests store small methods in a structure with two fields, attach them to form objects and
// check what the editor does with the method numbers. Method resources are written to and read
// from the current resource file, so each process first makes the structure's file current and
// later puts the previous one back. The first test duplicates objects in one process and compares
// the stored bytes in another, using Bytes and Hex to carry them over as text. The second stays in
// one process and watches the titles of open method windows.
class ObjectMethodCopiesTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        // Amount is field 1 and Total is field 2; the window title test relies on this order when
        // it binds its field to number 2. The base class is set up before the structure is made.
        MakeStructure({ { "Amount", kFieldLongValue, 0, 0 }, { "Total", kFieldLongValue, 0, 0 } });
    }
};

// A stored method of one line (its bytes differ by the line count); its number.
int16_t StoredMethod(int lines)
{
    // The lines are empty, so StoredMethod(1) and StoredMethod(2) differ only in how many they
    // have. That is enough to tell which source a copy came from.
    MethodCodeBuilder method;
    for (int i = 0; i < lines; ++i) {
        TokenLineBuilder line;
        method.AddLine(line);
    }
    MethodCode code = method.Take(true);
    // SaveMethodCode writes the new number here. The code is disposed of before the result is
    // looked at, so it is released after a failed save too, and a failure is returned as 0.
    int16_t id = 0;
    const OSErr saved = SaveMethodCode(&id, code);
    DisposeMethodCode(&code);
    return saved == 0 ? id : int16_t(0);
}

// Reads from whichever resource file is current, so callers select the structure's file first. The
// length comes from the handle, so zero bytes inside the code are kept. A method that is not found
// gives an empty string.
std::string Bytes(int16_t id)
{
    Handle h = PseudoGetResource(kMethodType, id, true);
    return h && *h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
}

std::string Hex(const std::string& s)
{
    std::string out;
    // Room for two digits and the closing zero. Looping with unsigned char matters: a signed 0x80
    // would be widened to ffffff80 and cut to "ff".
    char b[3];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

TEST_F(ObjectMethodCopiesTest, DuplicatesGetTheirOwnCopiesOfTheMethodsTheNextProcessReads)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [&] {
            const int16_t previous = PseudoCurResFile();
            PseudoUseResFile(TheDatabaseContext().structureRef);
            const int16_t single = StoredMethod(1), member = StoredMethod(2);
            editingpage::Page page;
            auto* button = page.Add<VarObject>("bOk", { 10, 10, 30, 80 }, true);
            button->SetMethodNumber(single);
            // A group of a variable with a method and one whose method is gone.
            auto* group = new GroupObject(page.editor);
            auto* inGroup = new VarObject(page.editor);
            auto* lost = new VarObject(page.editor);
            inGroup->SetMethodNumber(member);
            lost->SetMethodNumber(30000);
            group->AppendChild(inGroup);
            group->AppendChild(lost);
            group->SetBounds({ 50, 10, 90, 90 });
            // Only the group itself is marked; its two children must be copied as part of it.
            group->fSelected = 1;
            page.editor->InsertObjectAfter(group, kAfterLastObject);
            const bool duplicated = page.editor->DuplicateSelection();
            // The copies are expected at the end of the chain in the order of their sources, the
            // button's first and the group's last. Each step checks the one before it, so a
            // missing copy gives null and not a crash.
            LayoutObject* groupCopy = page.editor->PageLast();
            LayoutObject* buttonCopy = groupCopy ? groupCopy->GetPrevious() : nullptr;
            LayoutObject* memberCopy = groupCopy ? groupCopy->GetFirstChild() : nullptr;
            LayoutObject* lostCopy = memberCopy ? memberCopy->GetNext() : nullptr;
            testsupport::ChildReport("duplicated", duplicated);
            testsupport::ChildReport("single", int64_t(single));
            testsupport::ChildReport("member", int64_t(member));
            // -1 means that there is no copy at all, while 0 means a copy without a method. The
            // check on the lost method depends on that difference.
            testsupport::ChildReport("button copy", int64_t(buttonCopy ? buttonCopy->GetMethodNumber() : -1));
            testsupport::ChildReport("member copy", int64_t(memberCopy ? memberCopy->GetMethodNumber() : -1));
            testsupport::ChildReport("lost copy", int64_t(lostCopy ? lostCopy->GetMethodNumber() : -1));
            testsupport::ChildReport("kept", int64_t(button->GetMethodNumber()));
            // Writes the changed resources out before this process ends; the next one can only
            // find what is in the file.
            PseudoUpdateResFile(TheDatabaseContext().structureRef);
            PseudoUseResFile(previous);
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("duplicated"));
    const int64_t single = made.Int("single"), member = made.Int("member");
    ASSERT_NE(single, 0);
    ASSERT_NE(member, 0);
    EXPECT_EQ(made.Int("kept"), single) << "the source keeps its own method";
    const int64_t buttonCopy = made.Int("button copy"), memberCopy = made.Int("member copy");
    EXPECT_NE(buttonCopy, 0);
    EXPECT_NE(memberCopy, 0);
    // Each copy is compared with both sources, because taking over the other object's number would
    // be as wrong as keeping its own.
    for (int64_t copy : { buttonCopy, memberCopy })
        EXPECT_TRUE(copy != single && copy != member) << copy << " is a number of its own";
    EXPECT_NE(buttonCopy, memberCopy);
    EXPECT_EQ(made.Int("lost copy"), 0) << "a method that is not there leaves the copy without one";

    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            const int16_t previous = PseudoCurResFile();
            PseudoUseResFile(TheDatabaseContext().structureRef);
            for (const char* key : { "single", "member" })
                testsupport::ChildReport(key, Hex(Bytes(int16_t(made.Int(key)))));
            testsupport::ChildReport("button copy", Hex(Bytes(int16_t(buttonCopy))));
            testsupport::ChildReport("member copy", Hex(Bytes(int16_t(memberCopy))));
            PseudoUseResFile(previous);
        },
        ProgramLayers());
    // Two missing methods would compare equal as empty strings, and two identical sources could
    // not show which was copied. These two checks give the comparisons after them their meaning.
    EXPECT_FALSE(next.Text("single").empty());
    EXPECT_NE(next.Text("single"), next.Text("member"));
    EXPECT_EQ(next.Text("button copy"), next.Text("single"));
    EXPECT_EQ(next.Text("member copy"), next.Text("member"));
}

TEST_F(ObjectMethodCopiesTest, AnOpenMethodWindowFollowsItsVariablesNameAndItsFieldsBinding)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            const int16_t previous = PseudoCurResFile();
            PseudoUseResFile(TheDatabaseContext().structureRef);
            const int16_t forVariable = StoredMethod(1), forField = StoredMethod(2);
            PseudoUseResFile(previous);
            auto& open = TheDesignServices().OpenCodeEditor;
            // The service may be unset, so it is tested before it is called. Each method opens
            // under the name its object has at first, which is the title expected to change later.
            const bool opened = open && open(DesignCodeKind::ObjectMethod, forVariable, "vOld", "vOld") &&
                                open(DesignCodeKind::ObjectMethod, forField, "Amount", "Amount");
            testsupport::ChildReport("opened", opened);
            // The window is looked up by method number each time. Without an editor or a window
            // the length byte stays 0 and the title is empty.
            auto title = [](int16_t id) {
                MethodEditor* editor = FindMethodEditor(id);
                Str255 text = { 0 };
                if (editor && editor->GetToolboxWindow())
                    TbWindowGetTitle(editor->GetToolboxWindow(), text);
                return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
            };
            LayoutEditor editor;
            // The table gives the field number set further down its meaning: field 2 of table 1 is
            // Total.
            editor.fTable = 1;
            VarObject variable(&editor);
            variable.SetMethodNumber(forVariable);
            // The octal escape is the length byte of the name: \004 stands before the four
            // characters of vNew, and \006 before the six of vOther. It has to change with the
            // text.
            const uint8_t renamed[] = "\004vNew";
            variable.SetVariableName(renamed);
            testsupport::ChildReport("variable", title(forVariable));
            // Without a method nothing is retitled.
            VarObject other(&editor);
            const uint8_t elsewhere[] = "\006vOther";
            other.SetVariableName(elsewhere);
            // No object carries this method yet, so its window must still show the title it was
            // opened with.
            testsupport::ChildReport("untouched", title(forField));
            FieldObject field(&editor);
            field.SetMethodNumber(forField);
            // The method number is set before the binding changes, since the window to retitle is
            // found through it.
            field.SetFieldNumber(2);
            testsupport::ChildReport("field", title(forField));
            CloseAllMethodEditors();
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_EQ(run.Text("variable"), "vNew");
    EXPECT_EQ(run.Text("untouched"), "Amount");
    EXPECT_EQ(run.Text("field"), "Total");
}

} // namespace
