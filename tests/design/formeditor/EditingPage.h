// A form editor of one page (and the background page 0) whose layers all show and
// select, with named rectangles added in chain order, over the program's shipped
// resources (string lists, menus) and the scripted dialogs.
#pragma once

#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/SelectionEditing.h"

#include "app/ToolboxStart.h"
#include "framework/core/VMemoryMgr.h"
#include "host/DialogProvider.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace editingpage {

// The name is length-prefixed: byte 0 holds the count and the characters start at byte 1, so it is
// read by length and not up to a terminator.
inline std::string NameOf(const LayoutObject* o) { return std::string(reinterpret_cast<const char*>(o->fName + 1), o->fName[0]); }

inline void Name(LayoutObject* o, const std::string& name)
{
    // The length byte leaves room for 31 characters; "ab" becomes 2, 'a', 'b' and then zeros.
    uint8_t n[32] = { uint8_t(name.size()) };
    std::memcpy(n + 1, name.data(), name.size());
    o->SetName(n);
}

struct Page {
    LayoutEditor* editor = new LayoutEditor();
    Page()
    {
        InitFormLayers(&editor->fProperties);
        editor->fPages.lastPage = 1;
        // Pages are indexed from 0, the background, so a lastPage of 1 needs two entries, in place
        // before page 1 is made current.
        editor->fPages.pages.assign(2, { nullptr, nullptr });
        editor->SetCurrentPage(1);
        editor->loaded = editor->editable = true;
    }
    ~Page() { delete editor; }
    // The destructor deletes the editor, so a copied Page would delete it twice.
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    template <typename T = RectObject>
    T* Add(const std::string& name, TbRect bounds, bool selected = false)
    {
        auto* o = new T(editor);
        o->fBounds = bounds;
        o->fSelected = selected ? 1 : 0;
        Name(o, name);
        // Appending makes chain order the order of the Add calls: "a" then "b" gives Chain() "ab".
        editor->InsertObjectAfter(o, kAfterLastObject);
        return o;
    }
    LayoutObject* Find(const std::string& name) const
    {
        for (LayoutObject* o = editor->PageFirst(); o; o = o->GetNext())
            if (NameOf(o) == name)
                return o;
        return nullptr;
    }
    // The chain's names, its links checked both ways.
    std::string Chain() const
    {
        std::string out;
        const LayoutObject* previous = nullptr;
        for (const LayoutObject* o = editor->PageFirst(); o; o = o->GetNext()) {
            // The first object must have no previous one, and each later one must point back to
            // the object just visited.
            if (o->GetPrevious() != previous)
                return "(broken links)";
            out += NameOf(o);
            previous = o;
        }
        // The last object visited must also be the page's tail. On an empty page both are null and
        // the result is an empty string.
        return editor->PageLast() == previous ? out : "(broken tail)";
    }
    void Select(const std::string& names)
    {
        // Each object is selected if its name occurs anywhere in the argument, so "ab" selects
        // "a", "b" and "ab", while "" deselects every named object.
        for (LayoutObject* o = editor->PageFirst(); o; o = o->GetNext())
            o->fSelected = names.find(NameOf(o)) != std::string::npos ? 1 : 0;
    }
};

class EditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        const std::string program = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(program, kTbResPermRead);
        // A failure here skips the test body but TearDown still runs, which is why it checks
        // fProgram before closing.
        ASSERT_NE(fProgram, kTbResNoFile) << program;
        UseProgramByteOrder(fProgram);
        DialogScript().Reset();
    }
    void TearDown() override
    {
        DialogScript().Reset();
        // The hooks and the parameters are shared by the whole process, so they go back to their
        // defaults lest the next test inherit them.
        TheSelectionEditingHooks() = SelectionEditingHooks {};
        TheDuplicateManyParams() = DuplicateManyParams {};
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    int16_t fProgram = kTbResNoFile;
};

} // namespace editingpage
