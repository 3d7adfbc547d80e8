// The form editor's own menus of bar 3 (line width 101, fill 103, border 104, display
// 105, text style 107, colours 108, alignment 109, font 110, object 288, form 289)
// routed to the editing operations.
#include "design/formeditor/EditorCommands.h"
#include "design/formeditor/EditorDialogs.h"
#include "design/formeditor/EditorDisplay.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/ToolsAndZoom.h"
#include "design/formeditor/PagesAndLayers.h"
#include "design/formeditor/SelectionEditing.h"
#include "design/formeditor/TextAttributes.h"

#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"

namespace {

constexpr int16_t kLineWidthMenu = 101;
constexpr int16_t kFillMenu = 103;
constexpr int16_t kBorderMenu = 104;
constexpr int16_t kDisplayMenu = 105;
constexpr int16_t kPagesMenu = 106;
constexpr int16_t kTextStyleMenu = 107;
constexpr int16_t kColorMenu = 108;
constexpr int16_t kAlignMenu = 109;
constexpr int16_t kFontMenu = 110;
constexpr int16_t kObjectMenu = 288;
constexpr int16_t kFormMenu = 289;
// The colour menu's rows: 1 to 8 the background, 10 to 17 the foreground.
constexpr int16_t kColorRows = 8;

// Commands a form that may not change still takes.
bool TakenWhileLocked(int16_t menu, int16_t item)
{
    if (menu == kDisplayMenu || menu == kPagesMenu || menu == kTextStyleMenu)
        return true;
    if (menu == kObjectMenu)
        return item >= 22 && item <= 24;
    // The numbers match the cases of the form menu in DoEditingCommand, so moving an item there
    // means changing them here too. The open range from 18 covers both zoom steps.
    if (menu == kFormMenu)
        return item == 3 || item == 4 || item == 6 || item == 9 || item == 14 || item >= 18;
    return false;
}

} // namespace

// True means the command was dealt with, which includes one refused with a beep on a locked form.
// False is for a menu or an item this switch does not know, and then the edit menu items are not
// refreshed either.
bool LayoutEditor::DoEditingCommand(int16_t menu, int16_t item)
{
    const bool ours = (menu >= kLineWidthMenu && menu <= kFontMenu) || menu == kObjectMenu || menu == kFormMenu;
    if (!ours)
        return false;
    if (!editable && !TakenWhileLocked(menu, item)) {
        Beep();
        return true;
    }
    switch (menu) {
    case kLineWidthMenu: SetLineWidth(item); break;
    case kFillMenu: SetFillPattern(item); break;
    case kBorderMenu: SetBorderPattern(item); break;
    case kDisplayMenu: ToggleDisplayItem(item); break;
    case kPagesMenu:
        // Menu rows count from 1 and pages from 0, so row 3 goes to page 2. Choosing the page
        // already shown does nothing, and the property list is refreshed only after GoToPage
        // reports success.
        if (item - 1 != currentPage && GoToPage(int16_t(item - 1), true))
            RefreshPropertyList(0);
        break;
    case kTextStyleMenu:
        // Row 1 passes 0, the plain style, and rows 2 to 6 pass one style bit each: row 2 gives 1,
        // row 4 gives 4, row 6 gives 16. Rows 7 and 12 match no range and change nothing.
        if (item >= 1 && item <= 6)
            SetTextStyle(item == 1 ? int16_t(0) : int16_t(1 << (item - 2)));
        else if (item >= 8 && item <= 11)
            SetJustification(item);
        else if (item >= 13 && item <= 20)
            ApplySizeMenuItem(item);
        break;
    case kColorMenu:
        // Background rows go through unchanged as 1 to 8. Foreground rows are shifted to start at
        // 257, so row 10 gives 257 and row 17 gives 264. Row 9 between the two blocks does
        // nothing.
        if (item >= 1 && item <= kColorRows)
            SetColors(item);
        else if (item > kColorRows + 1 && item <= 2 * kColorRows + 1)
            SetColors(int16_t(257 + item - (kColorRows + 2)));
        break;
    case kAlignMenu: {
        struct Row {
            int16_t h;
            bool hd;
            int16_t v;
            bool vd;
        };
        // Indexed by the menu row minus 1. Each usable row sets one axis and leaves the other at
        // 0. The seventh entry is all zeros and is never applied; it keeps the later rows at their
        // index.
        static const Row rows[] = { { 1, false, 0, false }, { 3, false, 0, false }, { 0, false, 1, false },
                                    { 0, false, 3, false }, { 2, false, 0, false }, { 0, false, 2, false },
                                    { 0, false, 0, false }, { 0, false, 2, true },  { 2, true, 0, false } };
        if (item >= 1 && item <= 9 && item != 7) {
            const Row& r = rows[item - 1];
            AlignSelection(r.h, r.hd, nullptr, r.v, r.vd, nullptr);
        } else if (item == 11) {
            RunAlignDialog(*this);
        }
        break;
    }
    case kFontMenu: SetFont(item); break;
    case kObjectMenu:
        switch (item) {
        case 8: BringToFront(); break;
        case 9: SendToBack(); break;
        case 10: BringForward(); break;
        case 11: SendBackward(); break;
        case 13: GroupSelection(); break;
        case 14: UngroupSelection(); break;
        case 16:
            if (!DuplicateSelection())
                Beep();
            break;
        case 19: DuplicateByMatrix((TbModifiersGet() & kModifierShift) != 0); break;
        case 20: DuplicateMany(false); break;
        case 22:
        case 23:
        case 24:
            // Names, values or references, in every form editor.
            for (CFormEditorDlog* w : FormEditorWindows())
                if (LayoutEditor* e = w->Editor())
                    e->SetDisplayItemMode(item - 22);
            SetDisplayItemMode(item - 22);
            break;
        case 26: EditSelectionMethods(); break;
        case 27:
            if (!DeleteSelectionMethods())
                Beep();
            break;
        case 29: {
            LayoutObject* first = nullptr;
            // The loop stops at the first selected object in page order, and that one is the model
            // SelectSameKind is given. With nothing selected the command beeps.
            for (LayoutObject* o = PageFirst(); o && !first; o = o->GetNext())
                if (o->fSelected)
                    first = o;
            if (!first || !SelectSameKind(first))
                Beep();
            break;
        }
        case 30: EditButtonGrid(); break;
        case 31:
            if (!FillMatrix((TbModifiersGet() & kModifierOption) != 0))
                Beep();
            break;
        case 32: InsertOleArea(); break;
        case 33: EditObjectProperties(); break;
        default: return false;
        }
        break;
    case kFormMenu:
        switch (item) {
        case 1:
            // The menu frees the palette's locked button as a click on the palette does.
            toolLockButton = 0;
            // Works as a switch: chosen while the entry order tool is active, the item goes back
            // to the arrow.
            SelectTool(currentTool == kEntryOrderTool ? kArrowTool : kEntryOrderTool);
            break;
        case 3: EditFormMethod(); break;
        case 4: RunLayerPalette(*this); break;
        case 6: FormPropertiesDialog(); break;
        case 7: RulerUnitsDialog(); break;
        case 9: break; // the Display submenu's title
        case 12: InsertPageHere(); break;
        case 13: DeleteCurrentPageChecked(); break;
        case 14: GoToPage(-1, true); break;
        case 15: GoToRelativePage(kAppendPageDelta); break;
        case 16: ScaleDialog(); break;
        case 17: ToggleOption1000(); break;
        case 18: StepZoom(false); break;
        case 19: StepZoom(true); break;
        default: return false;
        }
        break;
    default: return false;
    }
    // Commands that fall out of the switch all meet here, even those that found nothing to do.
    UpdateEditMenuItems();
    return true;
}
