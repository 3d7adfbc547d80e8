// Pages inserted and deleted with their undo steps (the page table's entries moved,
// the current page kept valid, page 0 and pages beyond the last left alone), and the
// layers: the palette's values into the editor (an invisible layer cannot select, a
// current layer shows and selects), the selection moved to a layer, a layer selected.
#include "tests/design/formeditor/EditingPage.h"

#include "design/formeditor/PagesAndLayers.h"
#include "forms/runtime/ProgramForms.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"

namespace {

using namespace editingpage;

class PagesAndLayersTest : public EditingTest {};

// Pages 0 to 3, each with one rectangle named after its page.
struct FourPages : Page {
    FourPages()
    {
        editor->fPages.lastPage = 3;
        editor->fPages.pages.assign(4, { nullptr, nullptr });
        for (int16_t p = 0; p <= 3; ++p) {
            editor->SetCurrentPage(p);
            Add(std::to_string(p), { 0, 0, 10, 10 });
        }
    }
    std::string Pages() const
    {
        std::string out;
        for (const auto& [first, last] : editor->fPages.pages)
            out += first ? NameOf(first) : "-";
        return out;
    }
};

TEST_F(PagesAndLayersTest, InsertingAndDeletingPagesMoveTheEntriesAndUndoPutsThemBack)
{
    {
        FourPages f;
        f.editor->SetCurrentPage(3);
        ASSERT_EQ(f.editor->InsertPage(2, true), 0);
        EXPECT_EQ(f.Pages(), "01-23");
        EXPECT_EQ(f.editor->fPages.lastPage, 4);
        EXPECT_EQ(f.editor->currentPage, 2) << "the new page is current";
        EXPECT_EQ(UndoMenuText(f.editor->Undo(), false), u"Undo Insert Page");
        f.editor->UndoRedo(true);
        EXPECT_EQ(f.Pages(), "0123");
        EXPECT_EQ(f.editor->currentPage, 3);
        f.editor->UndoRedo(false);
        EXPECT_EQ(f.Pages(), "01-23");
    }
    {
        FourPages f;
        f.editor->SetCurrentPage(3);
        f.editor->DeletePage(3, true);
        EXPECT_EQ(f.Pages(), "012");
        EXPECT_EQ(f.editor->currentPage, 2);
        EXPECT_EQ(UndoMenuText(f.editor->Undo(), false), u"Undo Delete Page");
        f.editor->UndoRedo(true);
        EXPECT_EQ(f.Pages(), "0123") << "the page and its object back";
        EXPECT_EQ(f.editor->fPages.lastPage, 3);
    }
    {
        // A page before the current one: the current page keeps its objects.
        FourPages f;
        f.editor->SetCurrentPage(3);
        f.editor->DeletePage(1, true);
        EXPECT_EQ(f.Pages(), "023");
        EXPECT_EQ(NameOf(f.editor->PageFirst()), "3");
        f.editor->UndoRedo(true);
        EXPECT_EQ(f.Pages(), "0123");
    }
    {
        FourPages f;
        f.editor->SetCurrentPage(2);
        for (int16_t page : { 0, 4, -1 })
            f.editor->DeletePage(page, true);
        EXPECT_EQ(f.Pages(), "0123") << "page 0 and pages outside stay";
        EXPECT_FALSE(f.editor->Undo().CanUndo());
        EXPECT_FALSE(f.editor->modified);
    }
    {
        // The Form menu inserts before the current page after the question; on page 0
        // it does nothing.
        FourPages f;
        f.editor->SetCurrentPage(0);
        ASSERT_TRUE(f.editor->DoCommand(289 << 16 | 12));
        EXPECT_EQ(f.Pages(), "0123");
        EXPECT_EQ(DialogScript().DialogsRun(), 0);
        f.editor->SetCurrentPage(1);
        DialogScript().Push(DialogScriptStep::Form("", {}));
        ASSERT_TRUE(f.editor->DoCommand(289 << 16 | 12));
        EXPECT_EQ(f.Pages(), "0-123");
        DialogScript().Push(DialogScriptStep::Form("", {}));
        ASSERT_TRUE(f.editor->DoCommand(289 << 16 | 13));
        EXPECT_EQ(f.Pages(), "0123") << "the current (new) page deleted";
    }
}

TEST_F(PagesAndLayersTest, ThePaletteMakesHiddenLayersUnselectableAndTheCurrentOneShown)
{
    Page page;
    LayoutObject* a = page.Add("a", { 0, 0, 10, 10 }, true);
    LayoutObject* b = page.Add("b", { 0, 20, 10, 30 }, true);
    b->fLayer = 4;
    LayerPaletteValues values;
    LayerPaletteOnPreOpen(values);
    LayerPaletteOnOpen(*page.editor, values);
    EXPECT_TRUE(values.holdsSelection[0]);
    EXPECT_TRUE(values.holdsSelection[4]);
    EXPECT_FALSE(values.holdsSelection[1]);
    EXPECT_TRUE(values.current[0]);
    // Layer 4 turned invisible: not selectable either, its object deselected.
    values.visible[4] = false;
    EXPECT_TRUE(ApplyLayerPalette(*page.editor, values));
    EXPECT_FALSE(page.editor->fProperties.layerVisible[4]);
    EXPECT_FALSE(page.editor->fProperties.layerSelectable[4]);
    EXPECT_EQ(b->fSelected, 0);
    EXPECT_EQ(a->fSelected, 1);
    // Selecting the invisible layer does nothing.
    page.editor->SelectLayer(4);
    EXPECT_EQ(a->fSelected, 1);
    EXPECT_EQ(b->fSelected, 0);
    // Layer 4 chosen as current: shown and selectable again.
    values.current[0] = false;
    values.current[4] = true;
    EXPECT_TRUE(ApplyLayerPalette(*page.editor, values));
    EXPECT_TRUE(page.editor->fProperties.layerVisible[4]);
    EXPECT_TRUE(page.editor->fProperties.layerSelectable[4]);
    EXPECT_EQ(page.editor->fProperties.currentLayer, 4);
    EXPECT_EQ(page.editor->fCurrentLayer, 4);
    LayerPaletteOnOpen(*page.editor, values);
    EXPECT_TRUE(values.visible[4] && values.selectable[4]) << "the palette shows it again";
    EXPECT_FALSE(ApplyLayerPalette(*page.editor, values)) << "the palette as shown changes nothing";
    // Now it selects only its own objects.
    page.editor->SelectLayer(4);
    EXPECT_EQ(a->fSelected, 0);
    EXPECT_EQ(b->fSelected, 1);
    // The selection moved to layer 2; layers above 9 are ignored.
    page.editor->modified = false;
    page.editor->MoveSelectionToLayer(10);
    EXPECT_FALSE(page.editor->modified);
    page.editor->MoveSelectionToLayer(2);
    EXPECT_EQ(b->fLayer, 2);
    EXPECT_EQ(a->fLayer, 0);
    EXPECT_TRUE(page.editor->modified);
}

TEST_F(PagesAndLayersTest, FormLayerPaletteShowsTheLayersAndTakesWhatIsChosen)
{
    Page page;
    LayoutObject* a = page.Add("a", { 0, 0, 10, 10 }, true);
    a->fLayer = 4;
    // Layer 5 (index 4) hidden, layer 3 (index 2) chosen as current.
    DialogScript().Push(DialogScriptStep::Form(kLayerPaletteForm, { { "fe_calquev5", "0" }, { "fe_calquen3", "1" } }));
    ASSERT_TRUE(page.editor->DoCommand(289 << 16 | 4));
    const DialogVariables& shown = DialogScript().LastFormVariables();
    EXPECT_EQ(shown.at("fe_calques5"), "1") << "layer 5 held the selection";
    EXPECT_EQ(shown.at("fe_calquen1"), "1") << "layer 1 was current";
    EXPECT_EQ(shown.at("fe_calquev5"), "1");
    EXPECT_FALSE(page.editor->fProperties.layerVisible[4]);
    EXPECT_FALSE(page.editor->fProperties.layerSelectable[4]);
    EXPECT_EQ(a->fSelected, 0);
    EXPECT_EQ(page.editor->fCurrentLayer, 2) << "the newly chosen layer, not the one still marked";
    // Cancelled: nothing changes.
    ASSERT_TRUE(page.editor->DoCommand(289 << 16 | 4));
    EXPECT_EQ(page.editor->fCurrentLayer, 2);
    EXPECT_FALSE(page.editor->fProperties.layerVisible[4]);
    // The current layer's name typed is kept; another layer's is not.
    auto name = [&](int layer) {
        const uint8_t* n = page.editor->fProperties.layerNames[layer];
        return std::string(reinterpret_cast<const char*>(n + 1), n[0]);
    };
    const std::string second = name(1);
    DialogScript().Push(DialogScriptStep::Form(kLayerPaletteForm, { { "fe_calque3", "Buttons" }, { "fe_calque2", "Other" } }));
    ASSERT_TRUE(page.editor->DoCommand(289 << 16 | 4));
    EXPECT_EQ(name(2), "Buttons");
    EXPECT_EQ(name(1), second);
    // "Move Here" moves the selection to the current layer (3) and the palette stays,
    // showing it; "Select" then selects that layer's objects.
    LayoutObject* b = page.Add("b", { 0, 20, 10, 30 }, true);
    a->fSelected = 0;
    DialogScript().Push(DialogScriptStep::Form(kLayerPaletteForm, {}, kMoveToLayerButton));
    DialogScript().Push(DialogScriptStep::Form(kLayerPaletteForm, {}));
    ASSERT_TRUE(page.editor->DoCommand(289 << 16 | 4));
    EXPECT_EQ(b->fLayer, 2);
    EXPECT_EQ(DialogScript().LastFormVariables().at("fe_calques3"), "1") << "shown again with the move";
    b->fSelected = 0;
    DialogScript().Push(DialogScriptStep::Form(kLayerPaletteForm, {}, kSelectLayerButton));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    ASSERT_TRUE(page.editor->DoCommand(289 << 16 | 4));
    EXPECT_EQ(b->fSelected, 1);
    // A form that may not change keeps it and beeps.
    page.editor->modifiable = false;
    const int32_t beeps = page.editor->beeps;
    DialogScript().Push(DialogScriptStep::Form(kLayerPaletteForm, { { "fe_calque3", "Again" } }));
    ASSERT_TRUE(page.editor->DoCommand(289 << 16 | 4));
    EXPECT_EQ(name(2), "Buttons");
    EXPECT_EQ(page.editor->beeps, beeps + 1);
}

class LayerPaletteRunTest : public dbrun::DatabaseRunFixture {};

TEST_F(LayerPaletteRunTest, TheShippedPaletteHoldsEveryVariableTheEditorFillsAndReads)
{
    newDatabase = true;
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ProgramForm palette;
            testsupport::ChildReport("read", ReadProgramForm(kLayerPaletteForm, &palette));
            std::string missing;
            for (const auto& [name, value] : LayerPaletteVariables(LayerPaletteValues {}))
                if (name != "p50" && !palette.Find(name))
                    missing += " " + name;
            testsupport::ChildReport("missing", missing);
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("read")) << "the shipped \"layer_palette\" is missing";
    EXPECT_EQ(out.Text("missing"), "");
}

} // namespace
