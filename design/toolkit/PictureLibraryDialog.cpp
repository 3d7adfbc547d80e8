/*
 * Runs the picture library window, in which a user browses, renames, edits and deletes the
 * pictures of a library. An editor object holds the library, the selected index and the loaded
 * picture; the dialog shows that one selection in a name list, a thumbnail chooser, a canvas and a
 * menu bar. Bar commands, button events and editor callbacks change the editor's state, after
 * which the Update and Show methods copy it back to the form. Library indexes may shift when
 * entries change, so selections are carried across by picture number. One dialog at a time is
 * reachable through a file-wide pointer, whether opened modeless or modal.
 */
#include "design/toolkit/PictureLibraryDialog.h"

#include "design/toolkit/IconEditorData.h"
#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/PictureLibraryNotices.h"
#include "design/toolkit/PictureListLines.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/EntryResize.h"
#include "forms/entry/saisierec.h"
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"
#include "forms/lists/ListReferences.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_List.h"
#include "forms/runtime/ProgramForms.h"
#include "forms/windows/WindowKinds.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/core/VSystem.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The dialog now open, or null. OpenPictureLibDial and RunPictureLibDial set it before the dialog
// starts; KindHandler and CurrentPictureLibDial read it.
VPictureLibDial* gDial = nullptr;

constexpr int16_t kEditMenu = 1500, kReadOnlyEditMenu = 1701, kCopyItem = 5, kPasteItem = 6;
constexpr int32_t kCanvasWidth = 372, kCanvasHeight = 276;

// The form's buttons that run commands of the menu tool bar.
struct StripButton {
    const char* name;
    int32_t command;
};
// Used in both directions: UpdateMenuBarCommands copies each command's enabled state to its
// button, and OnObjectEvent turns a press into the command. bNew has its own branch there, so its
// entry serves the enabled state.
constexpr StripButton kStrip[] = {
    { "bNew", kBarNewPicture }, { "bInsert", kBarInsert }, { "bRemove", kBarRemove },
};
// The objects below the menu tool bar that follow its height, and of those the ones
// whose bottom stays (they lose what they moved down).
constexpr const char* kBelowMenuBar[] = { "r_edit", "ext_ListImage", "ext_ListImage_hit", "tList1", "oSeparator",
    "Line118", "Line119" };
// Each name here must also stand in kBelowMenuBar, because PlaceBelowMenuBar walks that list and
// looks here just to decide about the bottom edge.
constexpr const char* kShortened[] = { "r_edit", "ext_ListImage", "ext_ListImage_hit", "tList1", "oSeparator" };
// The buttons beside the canvas: the editor's commands.
constexpr StripButton kEditorButtons[] = {
    { "bLeft", 915 }, { "bRight", 916 }, { "bUp", 917 }, { "bDown", 918 }, { "bGrid", kBarGrid }, { "bPlay", 921 },
};

} // namespace

// Links the editor back to the dialog: the editor reports list changes, loads and stores through
// these overrides, and the dialog refreshes its views. It keeps a plain pointer to the dialog,
// which owns it.
class VPictureLibDial::Editing : public VPictureLibraryEditor {
public:
    explicit Editing(VPictureLibDial* dial) : fDial(dial) { }

protected:
    void ListChanged() override { fDial->FillList(); }
    void PictureLoaded() override
    {
        // The largest whole zoom at which the picture fits both ways, held between 1 and 20. On
        // the 372 by 276 canvas a 32 by 32 picture gives 11 and 8, so 8; one 400 wide gives 0,
        // raised to 1. The size test also keeps zero out of the divisions.
        if (VIconEditorPictData* data = PictData(); data != nullptr && data->FullWidth() > 0 && data->FullHeight() > 0)
            fDial->Canvas().SetZoom(int16_t(std::clamp<int32_t>(
                std::min(fDial->Canvas().GetWidth() / data->FullWidth(), fDial->Canvas().GetHeight() / data->FullHeight()), 1, 20)));
        // Compares library indexes, so loading the same picture again keeps array editing as it
        // was. Starting at -1 makes the first picture loaded count as another one.
        if (fShown != Loaded()) {
            // Another picture: array editing left, its grid forgotten.
            fShown = Loaded();
            LeaveArrayEditing();
            if (fDial->State() >= 1)
                fDial->SetTimer(0);
        }
        // While the dialog is still opening these refreshes are left out; OnOpen makes the same
        // four calls itself at its end.
        if (fDial->State() >= 2) {
            fDial->ShowCanvas();
            fDial->UpdateButtons();
            fDial->UpdateMenuBarCommands();
            fDial->UpdateEditorCommands();
        }
    }
    // Drops the thumbnail of the stored picture so the chooser won't go on showing the old image.
    // The chooser exists from OnOpen on, hence the null test.
    void PictureStored(int16_t index) override
    {
        if (fDial->fChooser != nullptr)
            for (const auto& item : fDial->fItems)
                if (item->Index() == index)
                    fDial->fChooser->ForgetThumbnail(item.get());
    }

private:
    VPictureLibDial* fDial;
    int16_t fShown = -1;
};

// Builds the parts that need no form on screen: editor, canvas, menu bar, preferences. The chooser
// waits for OnOpen, since its bounds come from the form's rectangle.
VPictureLibDial::VPictureLibDial(VObject* owner, const std::string& form, int16_t windowKind, int16_t select)
    : VDial7Q(owner, form.c_str()), fSelect(select)
{
    InitListContext(&fList, 0, 31);
    // Two kinds are accepted: 5 stays 5 and any other value becomes 6.
    SetWindowKind(windowKind == 5 ? 5 : 6);
    fEditor = std::make_unique<Editing>(this);
    fEditor->SetSortOrder(0); // always by name
    fCanvas = std::make_unique<VIconEditorView>();
    fCanvas->SetViewSize(kCanvasWidth, kCanvasHeight);
    fEditor->SetCanvas(fCanvas.get());
    fArea = std::make_unique<VIconEditorArea>(this, VStr<40>("r_edit"), fCanvas.get());
    fArea->SetSize(kCanvasWidth, kCanvasHeight, 0);
    fArea->changed = [this] {
        ShowCanvas();
        UpdateButtons();
        UpdateMenuBarCommands();
    };
    fMenuBar = std::make_unique<VIconEditorMenuBar>(this, VStr<40>("xmenu"));
    // The two display commands arrive as commands of their own, but DoCommand knows them just as
    // values of kBarDisplay. They are rewrapped here; passed on unchanged they would fall into its
    // default case and do nothing.
    fMenuBar->run = [this](int32_t command, int32_t value) {
        if (command == kBarAsList || command == kBarAsThumbnails)
            DoCommand(kBarDisplay, command);
        else
            DoCommand(command, value);
    };
    ReadProgramForm(form, &fForm);
    ReadPrefs();
}

// The live rectangle wins if it has an area, otherwise the one stored in the form is used. A name
// the form does not have gives an empty rectangle.
TbRect VPictureLibDial::ObjectRect(const std::string& name) const
{
    const TbRect r = GetObjectRect(name);
    if (r.right > r.left && r.bottom > r.top)
        return r;
    // While no window holds the form: the form's own place.
    const ProgramFormObject* object = fForm.Find(name);
    return object != nullptr ? object->rect : TbRect {};
}

// The area and the bar are detached from the form, and the canvas from the editor, before the
// members themselves are destroyed, so none of them is left pointing at a dead object. The
// preferences are written while the fields they come from still exist.
VPictureLibDial::~VPictureLibDial()
{
    AttachIconEditorArea(*this, "r_edit", nullptr);
    AttachIconEditorMenuBar(*this, "xmenu", nullptr);
    fEditor->SetCanvas(nullptr);
    DisposeList(&fList);
    WritePrefs();
    if (gDial == this)
        gDial = nullptr;
}

// Brings the stored preferences into the fields. A display mode other than 2 is read as 1, and a
// stored width or height of 0 later means the form's own size.
void VPictureLibDial::ReadPrefs()
{
    PictureLibPrefs read;
    if (ReadPictureLibPrefs(&read)) {
        fPrefs = read;
        fDisplayMode = read.displayMode == 2 ? 2 : 1;
        fEditorShown = read.editorShown != 0;
        fExpandedWidth = read.width;
        fExpandedHeight = read.height;
    } else {
        // None yet: made at once; one of another size stays as it is.
        fPrefs = PictureLibPrefs {};
        fPrefs.version = kPictureLibPrefsVersion1;
        fPrefs.displayMode = 1;
        fPrefs.editorShown = 1;
        // Whether this first write succeeds decides if WritePrefs writes anything later.
        fPrefsKept = WritePictureLibPrefs(fPrefs);
    }
}

// Runs from OnAccept and again from the destructor. The size saved is the expanded one, as read at
// the start or last recorded when SetEditorShown narrowed the window, never the narrowed width
// itself.
void VPictureLibDial::WritePrefs()
{
    if (!fPrefsKept)
        return;
    fPrefs.version = kPictureLibPrefsVersion1;
    fPrefs.displayMode = fDisplayMode;
    fPrefs.editorShown = fEditorShown ? 1 : 0;
    fPrefs.width = fExpandedWidth;
    fPrefs.height = fExpandedHeight;
    fPrefs.sortOrder = 0;
    WritePictureLibPrefs(fPrefs);
}

// Attaches the editor area and the bar under the names of their form objects before the form
// opens, and resets the variables that later events read.
void VPictureLibDial::OnPreOpen()
{
    AttachIconEditorArea(*this, "r_edit", fArea.get());
    AttachIconEditorMenuBar(*this, "xmenu", fMenuBar.get());
    SetLong("gopage2", 0);
    for (const char* name : { "tList1", "doubleclicklist", "bfake", "l1", "bDelete", "bNew" })
        SetLong(name, 0);
    SetLong("bok", 1);
}

// Order matters throughout: the chooser exists before FillList hands it items, the bar is laid out
// before the objects below it move, and the picture is loaded after the page is chosen.
void VPictureLibDial::OnOpen()
{
    VResLib& library = fEditor->Library();
    // A negative fSelect asks for no particular picture. That case and a number the library lacks
    // both end as -1, and the first line in name order is taken instead; with an empty library it
    // stays -1.
    int16_t wanted = fSelect >= 0 ? library.FindIndexOfId(fSelect) : int16_t(-1);
    fLines = SortedPictureIndexes(library, 0);
    if (wanted < 0 && !fLines.empty())
        wanted = fLines.front();
    const TbRect area = ObjectRect("ext_ListImage");
    const VRect bounds(0, 0, area.right - area.left, area.bottom - area.top);
    fChooser = std::make_unique<XPictLibChooser1>(nullptr, kPictCellWidth, kPictCellHeight, &fItemList, 325, 327,
        &bounds);
    fChooserArea = std::make_unique<VIconPictChooserPlugIn>(this, VStr<40>("ext_ListImage"), true);
    fChooserArea->SetChooser(fChooser.get());
    // The click selects first, so a drag that starts from it carries the picture under the mouse
    // and not the one chosen before.
    fChooserArea->press = [this](int32_t x, int32_t y, bool, TbPoint global) {
        ClickChooser(x, y);
        if (fChooser->Selection() > 0 && fChooserArea->MouseDragStarts(global))
            DragLibraryPictureOut(*fEditor, fChooser->Selection(), TbWindowFromId(GetWindow()));
    };
    // Brings the editor, the loaded picture and the name list into line with a selection made
    // inside the chooser.
    fChooserArea->selectionChanged = [this] {
        if (auto* item = static_cast<XPictLibChooserItem1*>(fChooser->SelectedItem())) {
            fEditor->SetSelected(item->Index());
            fEditor->LoadSelectedPicture(false);
            SelectByIndex(item->Index());
        }
    };
    AttachPictChooserArea(*this, "ext_ListImage", fChooserArea.get());
    fChooser->SetSize(bounds.width, bounds.height, 0);
    fChooser->SetLibrary(&library);
    fChooser->SetDisplayMode(0);
    // The bar laid out along the strip it is drawn in.
    const TbRect strip = ObjectRect("xmenu");
    // The size must be set before LayoutBars, and the layout made before PlaceBelowMenuBar, which
    // asks the bar for its height.
    fMenuBar->SetSize(strip.right - strip.left, strip.bottom - strip.top, 0);
    fMenuBar->LayoutBars();
    PlaceBelowMenuBar();
    // Set before FillList, which compares every index with the editor's selection to mark the line
    // and the cell.
    fEditor->SetSelected(wanted);
    FillList();
    // The paste hook's button is the program's, never the user's.
    ShowObject("bfake", false);
    EnableObject("oSeparator", false);
    SetLong("plus", fEditorShown ? 1 : 0);
    if (!fEditorShown) {
        // SetEditorShown returns at once when the state asked for is already the current one. The
        // flag is therefore turned to shown first, so that the call really hides the objects and
        // narrows the window.
        fEditorShown = true;
        SetEditorShown(false);
    } else if (fExpandedWidth > 0 && fExpandedHeight > 0) {
        ResizeOwnWindow(fExpandedWidth, fExpandedHeight);
        fWindowWidth = fExpandedWidth;
    } else {
        fWindowWidth = fForm.width;
    }
    SetDisplayMode(fDisplayMode);
    fEditor->LoadSelectedPicture(false);
    ShowCanvas();
    UpdateButtons();
    UpdateMenuBarCommands();
    UpdateEditorCommands();
}

// Fits the form to the real height of the bar. A second call changes nothing, since the strip then
// has the bar's height and the difference is 0.
void VPictureLibDial::PlaceBelowMenuBar()
{
    // "xmenu" keeps its top and width and takes the bar's own height; what lies below
    // moves by the difference.
    const int32_t bar = fMenuBar->BarHeight();
    DialogHandle handle = DialogOfContextId(Context());
    const TbRect strip = GetObjectRect("xmenu");
    if (bar <= 0 || handle == nullptr || handle->context == nullptr || strip.bottom <= strip.top)
        return;
    // Positive when the bar is taller than its strip. With a strip of 40 and a bar of 52, d is 12:
    // an object from 100 to 300 becomes 112 to 300 if it is in kShortened, and 112 to 312 if it is
    // not.
    const int16_t d = int16_t(bar - (strip.bottom - strip.top));
    if (d == 0)
        return;
    SetDialogObjectRect(handle->context, "xmenu", TbRect { strip.top, strip.left, int16_t(strip.top + bar), strip.right });
    for (const char* name : kBelowMenuBar) {
        TbRect r = GetObjectRect(name);
        // An object without height, such as a name for which no rectangle was found, is left
        // alone.
        if (r.bottom <= r.top)
            continue;
        r.top = int16_t(r.top + d);
        const bool shortened = std::find_if(std::begin(kShortened), std::end(kShortened), [name](const char* n) {
            return std::string(n) == name;
        }) != std::end(kShortened);
        if (!shortened)
            r.bottom = int16_t(r.bottom + d);
        SetDialogObjectRect(handle->context, name, r);
    }
    // The chooser keeps a size of its own, which must follow the area that has just been made
    // shorter or taller.
    if (fChooser != nullptr) {
        const TbRect area = GetObjectRect("ext_ListImage");
        fChooser->SetSize(area.right - area.left, area.bottom - area.top, 0);
    }
}

// The number of the selected picture, or -1 when the index is outside the library. Callers keep it
// across a change of the library, after which the same picture may stand at another index.
int16_t VPictureLibDial::SelectedId() const
{
    const int16_t index = fEditor->Selected();
    return index >= 0 && index < fEditor->Library().GetCount() ? fEditor->Library().GetItemId(index) : int16_t(-1);
}

// Rebuilds the line order, the name list and the chooser's items from the library and marks the
// editor's selection in both views. It loads no picture. The lines are made from stored names, so
// typed names must have gone through TakeRenames first or they are lost.
void VPictureLibDial::FillList()
{
    VResLib& library = fEditor->Library();
    fLines = SortedPictureIndexes(library, 0);
    ClearList(&fList);
    ListItemHandle chosen = nullptr;
    for (int16_t index : fLines) {
        Str255 name = {};
        // The list takes Pascal strings: a length byte, then the characters. The cut at 31 matches
        // the limit given to InitListContext, and TakeRenames must cut the same way when it
        // compares.
        const std::string text = library.GetItemName(index).substr(0, 31);
        name[0] = uint8_t(text.size());
        std::copy(text.begin(), text.end(), name + 1);
        const int16_t id = library.GetItemId(index);
        const bool hidden = library.IsItemHidden(index, true);
        // The line carries the picture's number as its id and the library index as its ref. The
        // ref is what ChosenLine's caller, SelectByIndex and TakeRenames use to get back to the
        // picture.
        ListItemHandle item = AppendListItem(&fList, name, id, int16_t(hidden ? 1 : 0), id, DrawListItemWithIcon, 0,
                                             0, 0, &fList.firstItem, &fList.lastItem);
        // If a line can't be made the list ends early, yet the chooser below is still filled from
        // all of fLines.
        if (item == nullptr)
            break;
        (**item).ref = index;
        // A picture a module hides is read-only to the editor: its name too.
        (**item).editable = hidden ? 0 : 1;
        if (index == fEditor->Selected())
            chosen = item;
    }
    fList.dirty = 1;
    UpdateListIfNeeded(&fList);
    if (chosen == nullptr || !SelectListItem(&fList, chosen, false, -1))
        fList.selectedLine = fList.firstItem != nullptr ? 1 : 0;
    ShowList();
    // The chooser's items follow the lines; kept items keep their thumbnails.
    std::vector<std::unique_ptr<XPictLibChooserItem1>> old = std::move(fItems);
    // fItemList holds bare pointers to the objects fItems owns, so both are emptied and refilled
    // together. The old items live on in a local vector until this method ends, which keeps the
    // chooser's earlier pointers valid until SetItems replaces them.
    fItems.clear();
    fItemList.clear();
    int32_t cell = 0;
    for (int16_t index : fLines) {
        const int16_t id = library.GetItemId(index);
        // Items are matched by number because the index may have changed. An entry already moved
        // out is null and is skipped by the first half of the test.
        auto kept = std::find_if(old.begin(), old.end(), [id](const auto& item) { return item && item->Id() == id; });
        std::unique_ptr<XPictLibChooserItem1> item;
        if (kept != old.end()) {
            item = std::move(*kept);
            item->SetIndex(index);
            item->SetName(library.GetItemName(index));
        } else {
            item = std::make_unique<XPictLibChooserItem1>(id, index, library.GetItemName(index),
                library.IsItemHidden(index));
        }
        // Cells count from 1 and the item is not yet added, so the present size plus 1 is its
        // cell: with two items in, this one is cell 3. Cell 0 means nothing is selected.
        if (index == fEditor->Selected())
            cell = int32_t(fItems.size() + 1);
        fItemList.push_back(item.get());
        fItems.push_back(std::move(item));
    }
    if (fChooser != nullptr) {
        // The new items go in before the selection, since the cell number refers to the new order.
        fChooser->SetItems(&fItemList);
        fChooser->Select(cell, false);
    }
    ShowChooser();
}

// Connects the form's list object with fList and redraws it. It has to run again whenever the
// page's objects are made anew, as SetDisplayMode does for page 1.
void VPictureLibDial::ShowList()
{
    // The open form's object shows the list its variable names; a round answered
    // without the form gives back the line chosen instead.
    SetListReference("tList1", FormIsOpen() ? ListReference(&fList) : 0);
    // The list object takes the lines at once, and in place editing with them: a list
    // object's entry settings leave its lines read-only.
    DialogHandle dialog = FormIsOpen() ? DialogOfContextId(Context()) : nullptr;
    if (dialog != nullptr && dialog->context != nullptr) {
        DialogScope scope(dialog);
        for (VFormObject* o : dialog->context->Objects())
            if (auto* object = dynamic_cast<VFormObject_List*>(o)) {
                uint8_t name[256] = {};
                object->GetVariableName(name);
                // The variable name also comes back as a Pascal string, so byte 0 is its length
                // and the text begins at byte 1.
                if (std::string(reinterpret_cast<const char*>(name + 1), name[0]) == "tList1")
                    object->Attach(&fList);
            }
    }
    fList.editAllowed = 1;
    // A name typed over leaves the number column in sight.
    fList.editIndent = ListItemWithIconNameIndent(&fList);
    if (State() >= 1)
        Redraw("tList1");
}

// Returns the selected line, or null if there is none. With the form open the list itself knows
// the selection; without it the variable holds a line number that is applied to the list first.
ListItemHandle VPictureLibDial::ChosenLine()
{
    UpdateListIfNeeded(&fList);
    if (!FormIsOpen()) {
        const int32_t line = GetLong("tList1");
        if (line >= 1 && line <= fList.lineCount) {
            SelectListItem(&fList, ItemAtLine(&fList, int16_t(line)), false, -1);
            // Cleared once used, so that a later call does not apply the same line again.
            SetLong("tList1", 0);
        }
    }
    return GetSelectedListItem(&fList);
}

// Scrolls to the selected cell and redraws, but just while thumbnails are displayed; in list mode
// the call costs nothing, so callers need not ask for the mode.
void VPictureLibDial::ShowChooser()
{
    if (fChooser == nullptr || fDisplayMode != 2 || State() < 1)
        return;
    ScrollChooserToSelection(*fChooser);
    Redraw("ext_ListImage");
}

// Refreshes everything that mirrors the picture being edited: the canvas, the size text and the
// small preview.
void VPictureLibDial::ShowCanvas()
{
    Redraw("r_edit");
    SetText("Variable1673", fEditor->SizeText());
    // The selected picture's thumbnail, from the picture being edited.
    VOffscreenPainter painter(kPictThumbBoxWidth, kPictThumbBoxHeight, 32);
    Handle thumbnail = nullptr;
    // Without a drawing context the handle stays null and the preview is set from that. The white
    // fill comes first, so the part of the box the fitted picture leaves free is white, and no
    // picture at all gives a white box.
    if (painter.GetDC() != nullptr) {
        painter.SetFillRGBColor(gdi::RGB(255, 255, 255));
        painter.SetFillPattern(6);
        painter.PaintRect(0, 0, kPictThumbBoxWidth, kPictThumbBoxHeight);
        VIconEditorPictData* data = fEditor->PictData();
        if (data != nullptr && data->FullWidth() > 0 && data->FullHeight() > 0) {
            const VRect fitted = FitPictureInBox(data->FullWidth(), data->FullHeight(),
                                                 VRect(0, 0, kPictThumbBoxWidth, kPictThumbBoxHeight));
            const VRect whole(0, 0, data->Width(), data->Height());
            // An open picture is drawn from its working data, so the preview shows edits that have
            // not been stored yet; otherwise the source picture is drawn.
            if (data->IsOpen())
                data->DrawWorking(whole, painter, fitted, 0);
            else
                data->DrawSourcePicture(painter, fitted);
        }
        thumbnail = painter.MakePictHandle();
    }
    SetPicture("Variable5", thumbnail);
    // The handle belongs to this method and is released here, after SetPicture has been given it.
    TbHandleDispose(thumbnail);
}

// Moves the selection in the editor, the list and the chooser, but loads nothing: callers pair it
// with LoadSelectedPicture.
void VPictureLibDial::SelectByIndex(int16_t index)
{
    fEditor->SetSelected(index);
    int32_t line = 0;
    for (size_t i = 0; i < fLines.size(); ++i)
        if (fLines[i] == index)
            line = int32_t(i + 1);
    UpdateListIfNeeded(&fList);
    if (ListItemHandle item = FindListItemByRef(&fList, index, 1);
        item != nullptr && GetSelectedListItem(&fList) != item) {
        SelectListItem(&fList, item, false, -1);
        if (State() >= 1)
            Redraw("tList1");
    }
    if (fChooser != nullptr) {
        fChooser->Select(line, false);
        ShowChooser();
    }
}

// Takes a point relative to the chooser's area, adds the scroll offset to reach the cell contents,
// then selects and loads the picture found. A point outside the cells leaves the selection as it
// is.
void VPictureLibDial::ClickChooser(int32_t x, int32_t y)
{
    if (fChooser == nullptr)
        return;
    const int32_t cell = fChooser->CellAt(x + fChooser->GetScrollX(), y + fChooser->GetScrollY());
    if (cell < 1 || size_t(cell) > fItemList.size())
        return;
    auto* item = static_cast<XPictLibChooserItem1*>(fItemList[size_t(cell - 1)]);
    fEditor->SetSelected(item->Index());
    fEditor->LoadSelectedPicture(false);
    SelectByIndex(item->Index());
}

// Compares each list line with the library and stores the names that differ. It is called before
// steps that rebuild or leave the list, and costs nothing but the walk when no name was typed.
void VPictureLibDial::TakeRenames()
{
    VResLib& library = fEditor->Library();
    bool restore = false;
    for (ListItemHandle item = fList.firstItem; item != nullptr; item = (**item).next) {
        const int32_t index = (**item).ref;
        if (index < 0 || index >= library.GetCount())
            continue;
        Str255 text = {};
        GetListItemText(item, text);
        const std::string name(reinterpret_cast<const char*>(text + 1), text[0]);
        // The stored name is cut like the one shown. Without this a name of 40 characters would
        // seem renamed to its first 31 and lose the rest; with it the two are equal and the full
        // name stays.
        const std::string stored = library.GetItemName(int16_t(index)).substr(0, 31);
        if (name == stored)
            continue;
        if (name.empty()) {
            // An emptied name puts the old one back.
            Str255 old = {};
            old[0] = uint8_t(stored.size());
            std::copy(stored.begin(), stored.end(), old + 1);
            SetListItemText(&fList, item, old);
            restore = true;
            continue;
        }
        // The list keeps its order; names are not checked for doubles.
        library.SetItemName(text, int16_t(index));
        // The chooser item is renamed too, since FillList is not run here.
        for (const auto& chooserItem : fItems)
            if (chooserItem->Index() == index)
                chooserItem->SetName(name);
    }
    if (restore && State() >= 1)
        Redraw("tList1");
}

void VPictureLibDial::OnEvent20(const std::string& object, int16_t page)
{
    if (object == "tList1" && page == 1)
        TakeRenames();
}

// Deletes the selected picture after a question and selects its neighbour. Numbers are read before
// the deletion and turned back into indexes after it, because the indexes may no longer fit.
void VPictureLibDial::DeleteSelected()
{
    VResLib& library = fEditor->Library();
    const int16_t index = fEditor->Selected();
    if (index < 0 || index >= library.GetCount())
        return;
    // A hidden picture is not deleted. Its data is marked read-only instead, and the updates that
    // follow turn bDelete and the editing commands off.
    if (library.IsItemHidden(index)) {
        if (VIconEditorPictData* data = fEditor->PictData())
            data->SetReadOnly(kIconKindPict, true);
        ShowCanvas();
        UpdateButtons();
        UpdateMenuBarCommands();
        return;
    }
    if (!AreYouSureDialog(nullptr))
        return;
    fEditor->LoadSelectedPicture(true);
    // The line above the deleted one is selected, the new first line for the first.
    size_t position = 0;
    // Looks for the line of the picture in the displayed order. With fLines holding 4, 0, 2 and
    // index 0 selected, position is 1 and the line above holds index 4.
    while (position < fLines.size() && fLines[position] != index)
        ++position;
    const int16_t above = position > 0 && position - 1 < fLines.size() ? fLines[position - 1] : int16_t(-1);
    const int16_t aboveId = above >= 0 ? library.GetItemId(above) : int16_t(-1);
    const int16_t deletedId = library.GetItemId(index);
    fEditor->DeleteSelected(false);
    const int16_t again = aboveId >= 0 ? library.FindIndexOfId(aboveId) : int16_t(-1);
    fLines = SortedPictureIndexes(library, 0);
    fEditor->SetSelected(again >= 0 ? again : (fLines.empty() ? int16_t(-1) : fLines.front()));
    // The loaded picture is forgotten before the next load, as its index may now belong to a
    // different picture.
    fEditor->ForgetLoaded();
    FillList();
    fEditor->LoadSelectedPicture(false);
    UpdateButtons();
    UpdateMenuBarCommands();
    // Sent last, with the number read before the deletion, when list, selection and loaded picture
    // agree again.
    NotifyPictureLibDeleted(deletedId);
}

void VPictureLibDial::ResizeOwnWindow(int32_t width, int32_t height)
{
    // The window alone changes size and the form is told it has that size already: the
    // dialog places its own objects, and the form's push would move everything right of
    // the narrowed edge out of the window when it grows again.
    TbWindow* window = GetWindow() != 0 ? TbWindowFromId(GetWindow()) : nullptr;
    if (window == nullptr)
        return;
    // The window call takes 16-bit sizes, so both are held between 1 and 32767 before the
    // conversion.
    const int16_t w = int16_t(std::clamp<int32_t>(width, 1, 32767));
    const int16_t h = int16_t(std::clamp<int32_t>(height, 1, 32767));
    TbWindowResize(window, w, h, true);
    if (saisierec* context = EntryContextOfWindow(window)) {
        // The point is filled with the vertical value first, hence h before w; content.h is then
        // the width and content.v the height.
        const TbPoint content = ContentSizeFromWindow(*context, TbPoint { h, w });
        context->SetWindowContentWidth(content.h);
        context->SetWindowContentHeight(content.v);
    }
    TbWindowInvalidateRect(window, window->port.portRect);
}

// Shows or hides the part of the window right of the separator and sets the window's width to
// suit. Returns at once if nothing would change, which also keeps a narrowed width from being
// recorded as the expanded one.
void VPictureLibDial::SetEditorShown(bool shown)
{
    if (shown == fEditorShown)
        return;
    // The objects right of the separator: hidden while the window is narrowed, as the
    // form's resize pushes them over the list.
    const int32_t edge = ObjectRect("oSeparator").right;
    // Positions come from the stored form, so what belongs to the editor side does not depend on
    // where the live objects are at the moment.
    for (const ProgramFormObject& object : fForm.objects)
        if (object.rect.left > edge)
            ShowObject(object.name, shown);
    if (shown) {
        const int32_t width = fExpandedWidth > 0 ? fExpandedWidth : fForm.width;
        ResizeOwnWindow(width, fExpandedHeight > 0 ? fExpandedHeight : fForm.height);
        fWindowWidth = width;
        fEditorShown = true;
        ShowCanvas();
    } else {
        // The expanded size is kept for showing it again and for the next opening.
        TbWindow* window = GetWindow() != 0 ? TbWindowFromId(GetWindow()) : nullptr;
        // Must be read before ResizeOwnWindow narrows the window. Without a window the last width
        // set here is used, with the form's height.
        if (window != nullptr) {
            fExpandedWidth = window->port.portRect.right - window->port.portRect.left;
            fExpandedHeight = window->port.portRect.bottom - window->port.portRect.top;
        } else if (fWindowWidth > 0) {
            fExpandedWidth = fWindowWidth;
            fExpandedHeight = fForm.height;
        }
        // One pixel beyond the separator stays visible: a right edge at 210 gives a width of 211.
        const int32_t width = ObjectRect("oSeparator").right + 1;
        ResizeOwnWindow(width, fExpandedHeight > 0 ? fExpandedHeight : fForm.height);
        fWindowWidth = width;
        fEditorShown = false;
    }
    // The variable is written from the state itself, so the button agrees with the window whoever
    // asked for the change.
    SetLong("plus", fEditorShown ? 1 : 0);
}

// Switches between the name list (1) and the thumbnails (2). Typed names are taken first, while
// the list page is still the current one; any mode but 2 counts as 1.
void VPictureLibDial::SetDisplayMode(int16_t mode)
{
    TakeRenames();
    fDisplayMode = mode == 2 ? 2 : 1;
    fMenuBar->SetCommandValue(kBarDisplay, fDisplayMode == 2 ? kBarAsThumbnails : kBarAsList);
    if (fChooser != nullptr)
        fChooser->SetDrawingEnabled(fDisplayMode == 2);
    SetLong("gopage2", fDisplayMode == 2 ? 1 : 0);
    // The page number equals the display mode, which is also how OnObjectEvent reads the mode back
    // from the current page.
    GotoPage(fDisplayMode);
    // The page's objects are made anew.
    if (fDisplayMode == 1)
        ShowList();
    ShowChooser();
    GotoObject(fDisplayMode == 2 ? "ext_ListImage" : "tList1");
}

// bDelete needs a loaded picture that may be changed, so it goes off with an empty library, with
// nothing loaded and after DeleteSelected has marked a hidden picture read-only.
void VPictureLibDial::UpdateButtons()
{
    VIconEditorPictData* data = fEditor->PictData();
    EnableObject("bNew", true);
    EnableObject("bDelete", fEditor->Library().GetCount() > 0 && data != nullptr && !data->IsReadOnly());
}

// Lets the bar update its own menus first and then sets the states this dialog decides, so these
// have the last word.
void VPictureLibDial::UpdateMenuBarCommands()
{
    VIconEditorPictData* data = fEditor->PictData();
    fMenuBar->UpdateMenus();
    fMenuBar->EnableCommand(kBarNewPicture, true);
    fMenuBar->EnableCommand(kBarOpen, false);
    const bool editable = data != nullptr && !data->IsReadOnly();
    fMenuBar->EnableCommand(kBarRevert, data != nullptr && data->IsOpen());
    fMenuBar->EnableCommand(kBarProperties, editable);
    // HasGrid is reached just when editable is true, which implies that data is not null. The
    // order of the two tests must stay.
    fMenuBar->EnableCommand(kBarInsert, editable && data->HasGrid());
    fMenuBar->EnableCommand(kBarRemove, editable && data->HasGrid());
    fMenuBar->EnableCommand(kBarArrayEditing, editable && data->HasGrid());
    fMenuBar->SetCommandValue(kBarArrayEditing, fEditor->ArrayEditing() ? 1 : 0);
    for (int32_t code : { kBarSortByName, kBarAsList, kBarAsThumbnails })
        fMenuBar->EnableCommand(code, true);
    fMenuBar->SetCommandValue(kBarAsList, fDisplayMode == 1 ? 1 : 0);
    fMenuBar->SetCommandValue(kBarAsThumbnails, fDisplayMode == 2 ? 1 : 0);
    // Comes after the commands are set, because the buttons copy the state the bar now reports.
    for (const StripButton& b : kStrip)
        EnableObject(b.name, fMenuBar->IsCommandEnabled(b.command));
    if (State() >= 2)
        Redraw("xmenu");
}

// The single entry for bar, button and menu commands. value carries the new state of a switch or
// the chosen display. Returns false for an unknown command; the cases that break refresh canvas,
// buttons and bar on the way out.
bool VPictureLibDial::DoCommand(int32_t command, int32_t value)
{
    switch (command) {
    case kBarNewPicture: {
        PictureDescription d;
        // Nothing happens if the description is declined. Otherwise the picture being edited is
        // stored before the new one takes its place.
        if (fEditor->askDescription(d, false)) {
            fEditor->StoreEditedPicture(fEditor->Selected(), true);
            fEditor->NewPictureFromDescription(d, true);
        }
        break;
    }
    case kBarNewFromClipboard:
        // The dialog takes no picture-array record from the clipboard.
        fEditor->NewFromClipboard(false);
        break;
    case kBarRevert:
        // Revert applies to an open picture alone. The working data is closed, the library item
        // unlocked and the loaded state forgotten before the load, which then starts again from
        // the library's picture.
        if (VIconEditorPictData* data = fEditor->PictData(); data != nullptr && data->IsOpen()) {
            data->Close(false, false);
            fEditor->Library().UnlockItem(fEditor->Selected());
            fEditor->ForgetLoaded();
            fEditor->LoadSelectedPicture(true);
        }
        break;
    case kBarProperties:
        fEditor->ShowProperties();
        FillList();
        break;
    case kBarDisplay:
        if (value == kBarAsList || value == kBarAsThumbnails)
            SetDisplayMode(value == kBarAsList ? 1 : 2);
        break;
    case kBarSortByName:
        FillList();
        break;
    case 915: case 916: case 917: case 918:
        fEditor->MoveCell(command);
        break;
    case 919: case kBarArrayEditing:
        fEditor->SwitchArrayEditing(value != 0);
        // The timer drives playing, so it is stopped here unless the canvas still plays.
        if (!fCanvas->IsPlaying() && State() >= 1)
            SetTimer(0);
        fMenuBar->SetCommandValue(kBarArrayEditing, fEditor->ArrayEditing() ? 1 : 0);
        break;
    case 921:
        // Playing needs array editing. The canvas may decline to start, so the timer is set from
        // IsPlaying and not from the request: 10 while it plays, 0 to stop.
        if (value != 0 && fEditor->ArrayEditing()) {
            fCanvas->StartPlaying();
            SetTimer(fCanvas->IsPlaying() ? 10 : 0);
        } else {
            fCanvas->StopPlaying();
            SetTimer(0);
        }
        break;
    // Nothing to do but the refresh below, which among other things enables Revert now that the
    // picture is open.
    case kNoticeEditingStarted:
        break;
    case 925:
        // Releases the selected item's lock and returns directly, without the refresh.
        if (fEditor->Selected() >= 0)
            fEditor->Library().UnlockItem(fEditor->Selected());
        return true;
    case kBarGrid:
        fEditor->GridSettings();
        break;
    case kBarInsert: case kBarRemove:
        fEditor->InsertOrRemoveCells(command == kBarInsert);
        break;
    default:
        return false;
    }
    if (State() >= 2) {
        ShowCanvas();
        UpdateButtons();
        UpdateMenuBarCommands();
        UpdateEditorCommands();
    }
    return true;
}

// Sets the buttons beside the canvas. The conditions build on each other: a grid on a changeable
// picture that is not playing, then array editing, then the directions the selected cell can move.
void VPictureLibDial::UpdateEditorCommands()
{
    VIconEditorPictData* data = fEditor->PictData();
    const bool playing = fCanvas->IsPlaying();
    const bool grid = data != nullptr && data->HasGrid() && !data->IsReadOnly() && !playing;
    const bool array = fEditor->ArrayEditing();
    bool left = false, right = false, up = false, down = false;
    if (grid && array)
        data->GetCellMoves(&left, &right, &up, &down);
    EnableObject("bArray", grid);
    EnableObject("bGrid", grid && array);
    // While playing, grid is false and would disable bPlay. It is left untouched then, because the
    // same button stops the playing.
    if (!playing)
        EnableObject("bPlay", grid && array);
    SetLong("bPlay", playing ? 1 : 0);
    EnableObject("bLeft", left);
    EnableObject("bRight", right);
    EnableObject("bUp", up);
    EnableObject("bDown", down);
    SetLong("bArray", array ? 1 : 0);
}

// Redraws just when PlayStep reports a change for the current tick count, so timer calls between
// two steps draw nothing.
void VPictureLibDial::OnTimer()
{
    if (fCanvas->PlayStep(VSystem::GetTicks()))
        ShowCanvas();
}

// Handles a press or change in the form. The list reference, the display mode and typed names are
// brought up to date before the branches, since several of them rebuild the list or use the
// selection.
void VPictureLibDial::OnObjectEvent(const std::string& object, int16_t)
{
    // The round read back no reference for the list: the form is given it again.
    if (FormIsOpen())
        SetListReference("tList1", ListReference(&fList));
    // The page shown is the display mode.
    if (const int16_t page = CurrentPage(); page == 1 || page == 2)
        fDisplayMode = page;
    TakeRenames();
    if (object == "plus") {
        SetEditorShown(GetLong("plus") != 0);
    } else if (object == "bNew") {
        DoCommand(kBarNewPicture);
    } else if (object == "bDelete") {
        DeleteSelected();
    } else if (object == "tList1") {
        // ChosenLine may give null, for instance with an empty list; the selection then stays and
        // just the buttons are refreshed.
        if (ListItemHandle item = ChosenLine()) {
            const int16_t index = int16_t((**item).ref);
            fEditor->SetSelected(index);
            fEditor->LoadSelectedPicture(false);
            if (fChooser != nullptr)
                fChooser->Select(LineOfItem(&fList, item), false);
        }
        UpdateButtons();
    } else if (object == "bArray") {
        DoCommand(kBarArrayEditing, GetLong("bArray"));
    } else if (object == "bPlay") {
        DoCommand(921, GetLong("bPlay"));
    } else if (object == "ext_ListImage_hit") {
        TbWindow* window = TbWindowFromId(GetWindow());
        const TbRect area = GetObjectRect("ext_ListImage");
        if (window != nullptr && area.right > area.left) {
            TbPoint mouse {};
            TbMouseGetGlobal(&mouse);
            // Turns the global mouse position into one inside the chooser: with the mouse at 500,
            // the window's left edge at 300 and the area's at 20, x is 180. ClickChooser adds the
            // scrolling itself.
            ClickChooser(mouse.h - window->bounds.left - area.left, mouse.v - window->bounds.top - area.top);
        }
    } else if (object == "bfake") {
        OnMenuItem(kEditMenu, kPasteItem);
    } else {
        for (const StripButton& b : kStrip)
            if (object == b.name)
                DoCommand(b.command);
        // bPlay is answered by its own branch above, where its value can be passed along, and so
        // does not reach this loop.
        for (const StripButton& b : kEditorButtons)
            if (object == b.name)
                DoCommand(b.command);
    }
}

// Copy and paste act on the object that has the focus: the preview and the size text stand for the
// whole picture, the canvas for its contents. Choices from other menus are handed on as pending.
// The bfake button comes here as a paste.
void VPictureLibDial::OnMenuItem(int16_t menu, int16_t item)
{
    if (menu != kEditMenu && menu != kReadOnlyEditMenu) {
        SetPendingMenuChoice(menu, item);
        return;
    }
    const std::string focus = GetFocusObjectName();
    if (item == kCopyItem && (focus == "Variable5" || focus == "Variable1673")) {
        fEditor->CopyToClipboard(false);
    } else if (item == kPasteItem) {
        if (focus == "Variable5" || focus == "Variable1673") {
            // The enabled state is asked for right after this, so the bar must bring its menus up
            // to date first.
            fMenuBar->UpdateMenus();
            if (fMenuBar->IsCommandEnabled(kBarNewFromClipboard))
                DoCommand(kBarNewFromClipboard);
        } else if (focus == "r_edit" && fCanvas->IsCommandEnabled(kCmdPaste)) {
            // With a picture loaded the paste goes into it; with none, the clipboard becomes a new
            // picture.
            if (fEditor->PictData() != nullptr)
                fArea->RunCommand(kCmdPaste, 0);
            else
                DoCommand(kBarNewFromClipboard);
        }
    }
}

// Typed names and the edited picture are stored before End closes the dialog with 1. KindHandler
// calls this for the close box as well.
void VPictureLibDial::OnAccept()
{
    TakeRenames();
    fEditor->StoreEditedPicture(fEditor->Selected(), true);
    WritePrefs();
    End(1);
}

// Brings the dialog up to date after a change made elsewhere. It returns 0 for a change it
// handles; other kinds return a difference: kind 2 gives 1 for the directory and -1 for a picture.
// An unknown type is returned itself.
int32_t VPictureLibDial::PictureLibraryChanged(OSType type, int16_t number, int16_t kind)
{
    VResLib& library = fEditor->Library();
    if (type == kPictureDirectoryType) {
        if (kind != 1)
            return kind - 1;
        // Read before the directory is reloaded, while the selected index still belongs to the old
        // entries.
        const int16_t selectedId = SelectedId();
        library.ReloadDirectory();
        library.AdoptDirectory();
        // The selection and the loaded picture follow their numbers.
        const int16_t again = selectedId >= 0 ? library.FindIndexOfId(selectedId) : int16_t(-1);
        if (again >= 0) {
            // The test needs the old selection, so the loaded index is moved before SetSelected
            // changes it. Just the index moves; the picture is not loaded again.
            if (fEditor->Loaded() == fEditor->Selected())
                fEditor->MoveLoaded(again);
            fEditor->SetSelected(again);
        }
        FillList();
        return 0;
    }
    if (type != kPictureType)
        return int32_t(type);
    if (kind == 3) {
        RemoveEntryByNumber(number);
        return 0;
    }
    if (kind != 1)
        return kind - 3;
    const int16_t index = library.FindIndexOfId(number);
    for (const auto& item : fItems)
        if (item->Id() == number && fChooser != nullptr)
            fChooser->ForgetThumbnail(item.get());
    // The selected picture changed behind the editor: shown again unless it is being
    // edited.
    if (index >= 0 && index == fEditor->Selected()) {
        VIconEditorPictData* data = fEditor->PictData();
        // A picture open for editing is kept as it is, so that edits not yet stored survive the
        // change.
        if (data == nullptr || !data->IsOpen()) {
            fEditor->ForgetLoaded();
            fEditor->LoadSelectedPicture(true);
        }
    }
    ShowChooser();
    return 0;
}

// Takes out an entry by its number, asking nothing and sending no notice, unlike DeleteSelected.
// The selection moves to a neighbour if the removed picture was selected; otherwise it stays on
// the same picture.
void VPictureLibDial::RemoveEntryByNumber(int16_t number)
{
    VResLib& library = fEditor->Library();
    const int16_t index = library.FindIndexOfId(number);
    if (index < 0)
        return;
    const bool wasSelected = index == fEditor->Selected();
    const int16_t selectedId = SelectedId();
    size_t position = 0;
    while (position < fLines.size() && fLines[position] != index)
        ++position;
    // Read before the removal: the line above gives the number to look for afterwards, and -1
    // leads to the first remaining line.
    const int16_t aboveId =
        position > 0 && position - 1 < fLines.size() ? library.GetItemId(fLines[position - 1]) : int16_t(-1);
    if (wasSelected)
        fEditor->ForgetLoaded();
    library.RemoveEntryById(number);
    if (wasSelected) {
        const int16_t again = aboveId >= 0 ? library.FindIndexOfId(aboveId) : int16_t(-1);
        const std::vector<int16_t> lines = SortedPictureIndexes(library, 0);
        fEditor->SetSelected(again >= 0 ? again : (lines.empty() ? int16_t(-1) : lines.front()));
        FillList();
        fEditor->LoadSelectedPicture(false);
        UpdateButtons();
    } else {
        // The selected picture is still there but may have a new index. As the loaded picture is
        // the same one, its index is moved before the selection changes, because the test compares
        // with the old value.
        const int16_t again = library.FindIndexOfId(selectedId);
        if (fEditor->Loaded() == fEditor->Selected())
            fEditor->MoveLoaded(again);
        fEditor->SetSelected(again);
        FillList();
    }
}

VPictureLibDial* CurrentPictureLibDial() { return gDial; }

// Opens the modeless dialog, or brings the one already open to the front and selects the picture
// asked for. Returns the form's context, or 0 if it could not be opened. The dialog lives until
// ClosePictureLibDial deletes it.
uint32_t OpenPictureLibDial(VObject* owner, const std::string& form, int16_t select)
{
    if (gDial != nullptr) {
        if (select >= 0) {
            const int16_t index = gDial->Editor().Library().FindIndexOfId(select);
            if (index >= 0) {
                // Edits are stored under the old selection before it moves; a number the library
                // does not have leaves everything as it is.
                gDial->Editor().StoreEditedPicture(gDial->SelectedIndex(), true);
                gDial->SelectByIndex(index);
                gDial->Editor().LoadSelectedPicture(false);
            }
        }
        if (TbWindow* window = gDial->GetWindow() != 0 ? TbWindowFromId(gDial->GetWindow()) : nullptr)
            TbWindowSelect(window);
        return gDial->Context();
    }
    const bool shift = TbModifierIsDown(kModifierShift);
    auto* dial = new VPictureLibDial(owner, form, shift ? 5 : 6, select);
    // Set before opening, so that code reached while the form opens finds the dialog. If opening
    // fails, the destructor clears it again.
    gDial = dial;
    if (!dial->OpenModeless()) {
        delete dial;
        return 0;
    }
    if (TbWindow* window = dial->GetWindow() != 0 ? TbWindowFromId(dial->GetWindow()) : nullptr)
        AttachWindowKind(window, kPictureLibraryWindowKind);
    return dial->Context();
}

void ClosePictureLibDial()
{
    VPictureLibDial* dial = gDial;
    if (dial == nullptr)
        return;
    // Cleared first, so that a window message arriving during the closing finds no dialog in
    // KindHandler and cannot close it twice.
    gDial = nullptr;
    dial->CloseModeless();
    delete dial;
}

// Runs the dialog modally on the stack and does nothing if one is already open. The pointer is
// cleared before the object goes out of scope.
void RunPictureLibDial(VObject* owner, const std::string& form, int16_t select)
{
    if (gDial != nullptr)
        return;
    const bool shift = TbModifierIsDown(kModifierShift);
    VPictureLibDial dial(owner, form, shift ? 5 : 6, select);
    gDial = &dial;
    dial.DoModal();
    gDial = nullptr;
}

namespace {

// The 'PIC#' kind: its close box closes it (the edits stored first).
bool KindHandler(TbWindow* window, int32_t, int32_t message, const uint8_t*, void*)
{
    VPictureLibDial* dial = gDial;
    if (dial == nullptr || dial->GetWindow() == 0 || TbWindowFromId(dial->GetWindow()) != window)
        return false;
    if (message == kWindowMessageClose || message == kWindowMessageCloseAll) {
        dial->OnAccept();
        ClosePictureLibDial();
        return true;
    }
    return false;
}

} // namespace

void StartPictureLibraryDialog() { SetWindowKindHandler(kPictureLibraryWindowKind, KindHandler); }

// The dialog is closed while its handler is still registered; the kind is given up after that.
void StopPictureLibraryDialog()
{
    ClosePictureLibDial();
    SetWindowKindHandler(kPictureLibraryWindowKind, nullptr);
}
