/*
 * Runs the toolbox page that lists, previews and edits the picture library. An editor object holds
 * the selection, the sort order and the loaded picture; the page turns these into a list, a
 * chooser of thumbnails, a canvas and a row of buttons. Clicks, menu items and commands change the
 * editor first, and its callbacks or the handler then refill and redraw what the page shows.
 * Positions in the library move as pictures come and go, so picture numbers are what is carried
 * across a change. The last two functions connect the page to the services other parts call, and
 * disconnect it.
 */
#include "design/toolkit/ToolKitPictLib.h"

#include "design/toolkit/PictureLibraryDialog.h"

#include "design/toolkit/IconEditorData.h"
#include "design/toolkit/IconEditorDialogs.h"
#include "design/toolkit/IconEditorWindow.h"
#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/PictureLibraryNotices.h"
#include "framework/core/VSystem.h"
#include "forms/windows/IconCaches.h"
#include "host/DialogProvider.h"
#include "framework/core/VValue.h"
#include "plugins/services/EditorLibraryServices.h"
#include "support/services/ToolboxEditorServices.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "language/services/PictureServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The page made last, or null. The service hooks at the end of the file look here on each call to
// decide whether a page takes the request.
ToolKitPictLibWindow* gPictLib = nullptr;

// Size in pixels of the preview drawn into "Variable5"; the picture is fitted into this box.
constexpr int32_t kThumbWidth = 69, kThumbHeight = 60;

// The buttons beside the canvas and the commands they run.
int32_t ButtonCommand(const std::string& object)
{
    // A name that isn't in the table gives 0, which lets OnObjectEvent go on to its other
    // branches. No entry may therefore use command 0.
    static const std::pair<const char*, int32_t> kButtons[] = {
        { "bat_bArray", 919 }, { "bat_bLeft", 915 }, { "bat_bRight", 916 }, { "bat_bUp", 917 },
        { "bat_bDown", 918 }, { "bat_bInsert", 926 }, { "bat_bRemove", 927 }, { "bat_bGrid", 2003 },
        { "bat_bRevert", 1005 }, { "bat_bPlay", 921 },
    };
    for (const auto& [name, command] : kButtons)
        if (object == name)
            return command;
    return 0;
}

// Reads a line number at the start of the text. Trailing text is ignored, so "12 abc" gives 12;
// text without a leading number, zero, negatives and values above 32767 give 0, which callers take
// as no line.
int32_t LineOf(const std::string& text)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && v > 0 && v < 32768 ? int32_t(v) : 0;
}

} // namespace

// The editor's way back to the page: its overrides are called when the library list, the loaded
// picture or a stored picture changes. The page makes and holds it, and it keeps a plain pointer
// to that page.
class ToolKitPictLibWindow::Editing : public VPictureLibraryEditor {
public:
    explicit Editing(ToolKitPictLibWindow* page) : fPage(page) { }

protected:
    void ListChanged() override { fPage->FillList(); }
    void PictureLoaded() override
    {
        // The canvas shows the whole picture as large as it fits.
        if (VIconEditorPictData* data = PictData(); data != nullptr && data->FullWidth() > 0 && data->FullHeight() > 0)
            fPage->Canvas().SetZoom(int16_t(std::clamp<int32_t>(
                std::min(fPage->Canvas().GetWidth() / data->FullWidth(), fPage->Canvas().GetHeight() / data->FullHeight()), 1, 20)));
        // Must come before ShowCanvas below, since ShowThumbnail reuses a kept thumbnail and would
        // go on showing the former picture.
        fPage->ForgetThumbnail();
        // Both numbers are noted while the indexes still match the directory.
        // PictureLibraryChanged needs them to find the same pictures again after a reload.
        fPage->fLoadedId = Loaded() >= 0 ? Library().GetItemId(Loaded()) : int16_t(-1);
        fPage->fSelectedId = fPage->GetSelectedPictureId();
        // Loading the same picture again keeps array editing on. Revert sets fLoadedShown to -1 to
        // have its reload treated as another picture.
        if (fPage->fLoadedShown != Loaded()) {
            // Another picture: array editing left, its grid forgotten.
            fPage->fLoadedShown = Loaded();
            LeaveArrayEditing();
            fPage->SetTimer(0);
        }
        // Below state 2 the form's objects are left alone here; OnOpen does its own showing after
        // its load.
        if (fPage->State() >= 2) {
            fPage->ShowCanvas();
            fPage->UpdateButtons();
            fPage->UpdateEditorCommands();
        }
    }

    // The chooser's thumbnail of the stored picture is out of date now. The index is looked up
    // among the items made by the last FillItems.
    void PictureStored(int16_t index) override
    {
        if (XPictLibChooser1* chooser = fPage->Chooser())
            chooser->ForgetThumbnail(fPage->ItemOfIndex(index));
    }

private:
    ToolKitPictLibWindow* fPage;
};

// The order counts: the editor and the area are given a plain pointer to the canvas, so it's made
// first, and ReadPrefs comes last because it hands the sort order to the editor.
ToolKitPictLibWindow::ToolKitPictLibWindow(int16_t newWindow) : ToolKitWindow("BAT_Dialog_4", newWindow)
{
    gPictLib = this;
    fCanvas = std::make_unique<VIconEditorView>();
    fCanvas->SetViewSize(fCanvasWidth, fCanvasHeight);
    fEditor = std::make_unique<Editing>(this);
    fEditor->SetCanvas(fCanvas.get());
    fArea = std::make_unique<VIconEditorArea>(this, VStr<40>("r_edit"), fCanvas.get());
    fArea->SetSize(fCanvasWidth, fCanvasHeight, 0);
    // Runs after a change made in the editing area. The kept thumbnail goes first so that
    // ShowCanvas draws a new one from the changed picture.
    fArea->changed = [this] {
        ForgetThumbnail();
        ShowCanvas();
        UpdateButtons();
        UpdateEditorCommands();
    };
    ReadPrefs();
}

// The area and the canvas are detached while they still exist, and WritePrefs runs here because it
// asks the editor for its sort order. The global is cleared only if it still names this page, as a
// page made later may have replaced it.
ToolKitPictLibWindow::~ToolKitPictLibWindow()
{
    AttachIconEditorArea(*this, "r_edit", nullptr);
    ForgetThumbnail();
    fEditor->SetCanvas(nullptr);
    WritePrefs();
    if (gPictLib == this)
        gPictLib = nullptr;
}

ToolKitPictLibWindow* CurrentPictureLibWindow() { return gPictLib; }

// Settings of version 1 are accepted with their sort order set to 0. Whatever was read, the
// settings held afterwards carry version 2, and the editor is given a sort order of 0 or 1 only.
void ToolKitPictLibWindow::ReadPrefs()
{
    PictureLibPrefs read;
    if (ReadPictureLibPrefs(&read)) {
        fPrefs = read;
        if (fPrefs.version == kPictureLibPrefsVersion1)
            fPrefs.sortOrder = 0;
    } else {
        // None yet (or of another version): made at once with the page's defaults.
        fPrefs = PictureLibPrefs {};
        fPrefs.version = kPictureLibPrefsVersion2;
        fPrefs.displayMode = 0;
        fPrefs.editorShown = 1;
        WritePictureLibPrefs(fPrefs);
    }
    fPrefs.version = kPictureLibPrefsVersion2;
    fEditor->SetSortOrder(fPrefs.sortOrder == 1 ? 1 : 0);
}

// The sort order in force lives in the editor, so it's copied back before writing; the display
// mode is already current because SetDisplayMode keeps it in fPrefs.
void ToolKitPictLibWindow::WritePrefs()
{
    fPrefs.version = kPictureLibPrefsVersion2;
    fPrefs.sortOrder = fEditor->SortOrder();
    WritePictureLibPrefs(fPrefs);
}

void ToolKitPictLibWindow::OnPreOpen()
{
    AttachIconEditorArea(*this, "r_edit", fArea.get());
    SetLong("bfake", 0);
    SetLong("bat_bDel", 0);
    SetLong("bat_bNew", 0);
    // Pop-ups count from 1: the sort order and the display mode from 0.
    SetLong("bat_pl_mode_tri", fEditor->SortOrder() + 1);
    SetLong("bat_pl_mode_affichage", fPrefs.displayMode + 1);
    // No chooser exists yet, so this fills only the list arrays and leaves "bat_pl_list" visible.
    // It also fills fLines, which OnOpen uses to choose the first picture.
    FillList();
}

void ToolKitPictLibWindow::OnOpen()
{
    // An index in the library, not a picture number; a negative value means nothing has been
    // chosen yet.
    int16_t wanted = -1;
    // Page data: the number of the picture to show.
    if (const auto* number = dynamic_cast<const VValue*>(PageData())) {
        // The number is taken out before DeletePageData gives the page data up. A number the
        // library doesn't have leaves the index negative, and the choice below falls to the first
        // picture in sort order.
        wanted = fEditor->Library().FindIndexOfId(number->GetWord());
        DeletePageData();
    }
    if (wanted < 0 && fEditor->Library().GetCount() > 0)
        wanted = fLines.empty() ? 0 : fLines.front();
    // The form's own place of the thumbnails while no window holds the form.
    TbRect area = GetObjectRect("ext_ListImage");
    if (area.right <= area.left || area.bottom <= area.top)
        area = TbRect { 44, 16, 250, 220 };
    const VRect bounds(0, 0, area.right - area.left, area.bottom - area.top);
    // The chooser is given the address of fItemList, so that vector has to stay in place as long
    // as the chooser lives; FillItems refills the same vector instead of making another.
    fChooser = std::make_unique<XPictLibChooser1>(nullptr, kPictCellWidth, kPictCellHeight, &fItemList, 325, 327,
        &bounds);
    fChooser->SetSize(bounds.width, bounds.height, 0);
    fChooser->SetLibrary(&fEditor->Library());
    fChooser->SetDisplayMode(fPrefs.displayMode == 1 ? 1 : 0);
    fChooser->SetDrawingEnabled(true);
    fChooserArea = std::make_unique<VIconPictChooserPlugIn1>(this, VStr<40>("ext_ListImage"), true);
    fChooserArea->SetChooser(fChooser.get());
    fChooserArea->press = [this](int32_t x, int32_t y, bool twice, TbPoint global) { PressChooser(x, y, twice, global); };
    // The item only supplies its library index. The editor is told first, then the list is rebuilt
    // around the new selection.
    fChooserArea->selectionChanged = [this] {
        if (auto* item = static_cast<XPictLibChooserItem1*>(fChooser->SelectedItem())) {
            fEditor->SetSelected(item->Index());
            fEditor->LoadSelectedPicture(false);
            FillList();
            ShowCanvas();
            UpdateButtons();
        }
    };
    fChooserArea->activated = [this] { DoCommand(327); };
    AttachPictChooserArea(*this, "ext_ListImage", fChooserArea.get());
    // Done after the chooser is attached, so that the FillList below makes its items and marks
    // this picture.
    fEditor->SetSelected(wanted);
    fEditor->LoadSelectedPicture(false);
    // The paste hook's button is the program's, never the user's.
    ShowObject("bfake", false);
    FillList();
    ShowCanvas();
    UpdateButtons();
}

// Edits still on the canvas are stored before the window's own handling runs. The "bCancel" object
// leads here as well, so leaving the page by it keeps the edits.
void ToolKitPictLibWindow::OnAccept()
{
    fEditor->StoreEditedPicture(fEditor->Selected(), true);
    WritePrefs();
    ToolKitWindow::OnAccept();
}

// Rebuilds everything that depends on the order of the pictures. Lines count from 1: with fLines
// holding 4, 0, 2 and index 0 selected, the chosen line is 2. It stays 0 when the selected index
// isn't listed.
void ToolKitPictLibWindow::FillList()
{
    VResLib& library = fEditor->Library();
    fLines = SortedPictureIndexes(library, fEditor->SortOrder());
    std::vector<std::string> names, numbers;
    int32_t chosen = 0;
    for (size_t line = 0; line < fLines.size(); ++line) {
        names.push_back(library.GetItemName(fLines[line]));
        numbers.push_back(std::to_string(library.GetItemId(fLines[line])));
        if (fLines[line] == fEditor->Selected())
            chosen = int32_t(line + 1);
    }
    SetTextArray("_bat_pl_names", names);
    SetTextArray("_bat_pl_numbers", numbers);
    SetLong("bat_pl_list", chosen);
    SetListSelection("bat_pl_list", chosen);
    fSelectedId = GetSelectedPictureId();
    FillItems();
    ShowChooser();
}

// Matches items to pictures by number because indexes may have moved; a kept item gets its new
// index and name. Items no longer listed stay alive in "old" until the end, after the chooser has
// been given the new list.
void ToolKitPictLibWindow::FillItems()
{
    if (fChooser == nullptr)
        return;
    // Items of pictures still listed keep their thumbnails.
    std::vector<std::unique_ptr<XPictLibChooserItem1>> old = std::move(fItems);
    fItems.clear();
    fItemList.clear();
    VResLib& library = fEditor->Library();
    int32_t chosen = 0;
    for (int16_t index : fLines) {
        const int16_t id = library.GetItemId(index);
        // An item already taken over leaves a null pointer in "old", hence the test before its
        // number is read.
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
        if (index == fEditor->Selected())
            chosen = int32_t(fItems.size() + 1);
        fItemList.push_back(item.get());
        fItems.push_back(std::move(item));
    }
    // The scroll position is noted before the items are replaced and put back after, so that a
    // refill doesn't throw the view back. ShowChooser may still scroll afterwards to reach the
    // selection.
    const int32_t scroll = fChooser->GetScrollY();
    fChooser->SetItems(&fItemList);
    fChooser->SetCaptionByNumber(fEditor->SortOrder() == 1);
    fChooser->ScrollToY(scroll, false, 0);
    fChooser->Select(chosen, false);
}

// The items stand in sort order, so the library index can't be used as a position in fItems. Null
// means the index isn't listed or the chooser hasn't been filled.
XPictLibChooserItem1* ToolKitPictLibWindow::ItemOfIndex(int16_t index) const
{
    for (const auto& item : fItems)
        if (item->Index() == index)
            return item.get();
    return nullptr;
}

// Any mode but 1 counts as 0. Before the chooser exists only the setting is kept, and OnOpen
// applies it when it makes the chooser.
void ToolKitPictLibWindow::SetDisplayMode(int16_t mode)
{
    fPrefs.displayMode = int16_t(mode == 1 ? 1 : 0);
    if (fChooser != nullptr)
        fChooser->SetDisplayMode(fPrefs.displayMode);
    ShowChooser();
}

void ToolKitPictLibWindow::ShowChooser()
{
    // The chooser shows the rows as well as the thumbnails; the list stands in for it
    // only until it is made.
    const bool chooser = fChooser != nullptr;
    ShowObject("bat_pl_list", !chooser);
    ShowObject("ext_ListImage", chooser);
    if (!chooser)
        return;
    ScrollChooserToSelection(*fChooser);
    Redraw("ext_ListImage");
}

// Selects the picture under a point given relative to the visible part; the scroll offsets turn it
// into a point of the whole content. False means no chooser or no cell there, and the selection is
// then unchanged.
bool ToolKitPictLibWindow::ClickChooser(int32_t x, int32_t y)
{
    if (fChooser == nullptr)
        return false;
    const int32_t cell = fChooser->CellAt(x + fChooser->GetScrollX(), y + fChooser->GetScrollY());
    if (cell < 1)
        return false;
    // Cells count from 1 and the vector from 0: cell 3 is fItemList[2].
    auto* item = static_cast<XPictLibChooserItem1*>(fItemList[size_t(cell - 1)]);
    fChooser->Select(cell, false);
    fEditor->SetSelected(item->Index());
    fEditor->LoadSelectedPicture(false);
    FillList();
    return true;
}

// The pressed picture is selected and loaded before a drag can start, so the drag takes this
// picture and not the former one. The drag test is made only for a single press, after a double
// one has been ruled out.
void ToolKitPictLibWindow::PressChooser(int32_t x, int32_t y, bool twice, TbPoint global)
{
    if (!ClickChooser(x, y)) {
        ShowCanvas();
        return;
    }
    ShowCanvas();
    UpdateButtons();
    if (twice)
        DoCommand(327);
    else if (fChooserArea->MouseDragStarts(global))
        DragSelectedPicture();
}

bool ToolKitPictLibWindow::DragSelectedPicture()
{
    return fChooser != nullptr &&
           DragLibraryPictureOut(*fEditor, fChooser->Selection(), GetWindow() != 0 ? TbWindowFromId(GetWindow()) : nullptr);
}

// Brings the canvas, the size text and the preview up to date. If the picture's content has
// changed, ForgetThumbnail has to be called before this, or the old preview is shown again.
void ToolKitPictLibWindow::ShowCanvas()
{
    Redraw("r_edit");
    SetText("Variable1673", fEditor->SizeText());
    ShowThumbnail();
}

// Returns the size freed, 0 if there was no thumbnail, which lets the cache release hook add it to
// its total. The pointer is cleared at once so that ShowThumbnail draws anew.
int32_t ToolKitPictLibWindow::ForgetThumbnail()
{
    const int32_t bytes = fThumbnail != nullptr ? TbHandleGetSize(fThumbnail) : 0;
    TbHandleDispose(fThumbnail);
    fThumbnail = nullptr;
    return bytes;
}

// Each size is read before SetThumbnail(nullptr) lets the picture go. The items themselves stay in
// the list.
int32_t ToolKitPictLibWindow::ReleaseChooserThumbnails()
{
    int32_t bytes = 0;
    for (const auto& item : fItems)
        if (VPicture* thumbnail = item->Thumbnail()) {
            if (const VImageData* data = thumbnail->GetImageData(); data != nullptr && data->GetHandle() != nullptr)
                bytes += TbHandleGetSize(data->GetHandle());
            item->SetThumbnail(nullptr);
        }
    return bytes;
}

// The page's own edits are stored first, because selecting the added picture loads it in place of
// the one being edited. If the picture can't be added, the selection stays where it was.
bool ToolKitPictLibWindow::StoreNamedPicture(int16_t id, const std::string& name, Handle picture)
{
    fEditor->StoreEditedPicture(fEditor->Selected(), true);
    const bool added = fEditor->AddNamedPicture(name, id, picture, false);
    if (added)
        SelectPictureById(id);
    ForgetThumbnail();
    if (State() >= 2) {
        ShowCanvas();
        UpdateButtons();
    }
    return added;
}

// Takes the picture out of the library and mends the selection. An unknown number changes nothing.
void ToolKitPictLibWindow::PictureRemoved(int16_t id)
{
    VResLib& library = fEditor->Library();
    const int16_t index = library.FindIndexOfId(id);
    if (index < 0)
        return;
    const bool shown = index == fEditor->Selected();
    // Noted before the removal because the selected index may name another picture after it. The
    // number finds the place again.
    const int16_t selectedId = GetSelectedPictureId();
    library.RemoveEntryById(id);
    if (shown) {
        // When the picture shown is the one removed, the first in sort order takes its place, or
        // -1 if the library is now empty.
        fEditor->SetSelected(library.GetCount() > 0 ? SortedPictureIndexes(library, fEditor->SortOrder()).front()
                                                    : int16_t(-1));
        fEditor->LoadSelectedPicture(true);
    } else {
        fEditor->SetSelected(library.FindIndexOfId(selectedId));
    }
    ForgetThumbnail();
    FillList();
    if (State() >= 2) {
        ShowCanvas();
        UpdateButtons();
    }
}

// Answers a notice that a library resource was changed elsewhere. 0 means it was handled here.
// Other kinds come back reduced by the number this level covers, 1 for the directory and 3 for a
// picture, so directory kind 4 returns 3; other resource types return the kind unchanged.
int16_t ToolKitPictLibWindow::PictureLibraryChanged(ResType type, int16_t number, int16_t kind)
{
    VResLib& library = fEditor->Library();
    if (type == kPictureDirectoryType) {
        if (kind != 1)
            return int16_t(kind - 1);
        // The numbers, not the indexes, survive the other writer's change.
        const int16_t selectedId = fSelectedId, loadedId = fLoadedId;
        library.ReloadDirectory();
        library.AdoptDirectory();
        const int16_t loaded = library.FindIndexOfId(loadedId);
        int16_t selected = library.FindIndexOfId(selectedId);
        // The selected picture may be gone from the reloaded directory; the first one in sort
        // order then replaces it, and an empty library leaves a negative index.
        if (selected < 0 && library.GetCount() > 0)
            selected = SortedPictureIndexes(library, fEditor->SortOrder()).front();
        fEditor->SetSelected(selected);
        // The loaded picture still exists, so its data and any open edits are kept and only its
        // index is moved.
        if (loaded >= 0 && fEditor->PictData() != nullptr) {
            fEditor->MoveLoaded(loaded);
        } else {
            // Its edits have no picture left to go to.
            fEditor->ForgetLoaded();
            fEditor->LoadSelectedPicture(true);
        }
    } else if (type == kPictureType) {
        // For a picture, kind 3 is handled as a change of the directory, since the list itself has
        // to be read again.
        if (kind == 3) {
            return PictureLibraryChanged(kPictureDirectoryType, number, 1);
        } else if (kind != 1) {
            return int16_t(kind - 3);
        }
        const int16_t index = library.FindIndexOfId(number);
        // The chooser's thumbnail is dropped even when the picture isn't the selected one, because
        // its cell would still show the old content.
        if (fChooser != nullptr)
            fChooser->ForgetThumbnail(ItemOfIndex(index));
        VIconEditorPictData* data = fEditor->PictData();
        // The picture is read again only if it's selected and has no open edits; reloading over
        // open edits would lose them.
        if (index >= 0 && index == fEditor->Selected() && (data == nullptr || !data->IsOpen())) {
            fEditor->ForgetLoaded();
            fEditor->LoadSelectedPicture(true);
        }
    } else {
        return kind;
    }
    // Common to all handled changes: the thumbnail first, then the list, and the rest only once
    // the page is in state 2 or above.
    ForgetThumbnail();
    FillList();
    if (State() >= 2) {
        ShowCanvas();
        UpdateButtons();
        UpdateEditorCommands();
    }
    return 0;
}

// Draws the preview once and keeps it in fThumbnail until ForgetThumbnail is called. Without a
// loaded picture the result is a plain white box. If the offscreen painter has no device context,
// the form keeps what it showed.
void ToolKitPictLibWindow::ShowThumbnail()
{
    if (fThumbnail != nullptr) {
        SetPicture("Variable5", fThumbnail);
        return;
    }
    VIconEditorPictData* data = fEditor->PictData();
    VOffscreenPainter painter(kThumbWidth, kThumbHeight, 32);
    if (painter.GetDC() == nullptr)
        return;
    painter.SetFillRGBColor(gdi::RGB(255, 255, 255));
    painter.SetFillPattern(6);
    painter.PaintRect(0, 0, kThumbWidth, kThumbHeight);
    if (data != nullptr && data->FullWidth() > 0 && data->FullHeight() > 0) {
        const VRect fitted = FitPictureInBox(data->FullWidth(), data->FullHeight(), VRect(0, 0, kThumbWidth, kThumbHeight));
        const VRect whole(0, 0, data->Width(), data->Height());
        // While the picture is open for editing the working copy is drawn, so that edits not yet
        // stored appear in the preview; otherwise the source picture is used.
        if (data->IsOpen())
            data->DrawWorking(whole, painter, fitted, 0);
        else
            data->DrawSourcePicture(painter, fitted);
    }
    fThumbnail = painter.MakePictHandle();
    SetPicture("Variable5", fThumbnail);
}

void ToolKitPictLibWindow::UpdateButtons()
{
    VIconEditorPictData* data = fEditor->PictData();
    EnableObject("bat_bNew", true);
    // Deleting needs a picture in the library, a loaded one, and one that isn't read-only.
    EnableObject("bat_bDel", fEditor->Library().GetCount() > 0 && data != nullptr && !data->IsReadOnly());
    if (fEditor->Library().GetCount() > 0)
        EnableObject("bat_bInfo", fEditor->Selected() >= 0);
}

int16_t ToolKitPictLibWindow::GetSelectedPictureId() const
{
    const int16_t index = fEditor->Selected();
    return index >= 0 ? fEditor->Library().GetItemId(index) : int16_t(-1);
}

// -1 stands for the selected picture. With three pictures, 2 returns 2, 3 returns -1, and -1
// returns the selected index if that is in range.
int16_t ToolKitPictLibWindow::FindItemIndex(int16_t index) const
{
    if (index == -1)
        index = fEditor->Selected();
    return index >= 0 && index < fEditor->Library().GetCount() ? index : int16_t(-1);
}

// An unknown number leaves selection and canvas as they are.
void ToolKitPictLibWindow::SelectPictureById(int16_t id)
{
    const int16_t index = fEditor->Library().FindIndexOfId(id);
    if (index < 0)
        return;
    fEditor->SetSelected(index);
    fEditor->LoadSelectedPicture(false);
    FillList();
}

// The list gives its chosen line as text, counted from 1: "3" selects fLines[2]. Text that is no
// line number, or a line past the end, is ignored.
void ToolKitPictLibWindow::SelectFromList()
{
    const int32_t line = LineOf(GetText("bat_pl_list"));
    if (line < 1 || size_t(line) > fLines.size())
        return;
    fEditor->SetSelected(fLines[size_t(line - 1)]);
    fEditor->LoadSelectedPicture(false);
}

void ToolKitPictLibWindow::ClickCanvas(int32_t x, int32_t y, uint16_t modifiers)
{
    // The canvas's points, from its place between the area's bars.
    const VRect c = fArea->CanvasRect();
    fArea->Press(c.x + x, c.y + y, modifiers, false);
}

// Objects handled here end in the common ShowCanvas and UpdateButtons at the bottom; those passed
// on to ToolKitWindow return without them.
void ToolKitPictLibWindow::OnObjectEvent(const std::string& object, int16_t event)
{
    if (object == "bCancel") {
        OnAccept();
    } else if (object == "bat_pl_list") {
        SelectFromList();
        if (DoubleClicked())
            DoCommand(327);
    } else if (object == "bat_bMode") {
        const int32_t mode = GetLong("bat_pl_mode_affichage") - 1;
        // The pop-ups count from 1, so 2 means sort order 1 and anything else 0. The order is set
        // before FillList, which sorts by it.
        fEditor->SetSortOrder(GetLong("bat_pl_mode_tri") == 2 ? 1 : 0);
        SetDisplayMode(int16_t(mode == 1 ? 1 : 0));
        FillList();
    } else if (const int32_t command = ButtonCommand(object); command != 0) {
        // Only "bat_bArray" and "bat_bPlay" are switches whose own value tells on from off; the
        // other commands get 0.
        DoCommand(command, command == 919 || command == 921 ? GetLong(object) : 0);
    } else if (object == "bat_bOpen") {
        fEditor->ImportFromFile();
    } else if (object == "bat_bNew") {
        NewPicture();
    } else if (object == "bat_bInfo") {
        DoCommand(2001);
    } else if (object == "bat_bDel") {
        // A hidden picture isn't deleted. Its loaded data is made read-only instead, and
        // UpdateButtons below then sees that state.
        if (fEditor->Selected() >= 0 && fEditor->Library().IsItemHidden(fEditor->Selected())) {
            if (VIconEditorPictData* data = fEditor->PictData())
                data->SetReadOnly(kIconKindPict, true);
        } else if (fEditor->Selected() >= 0 && AreYouSureDialog(nullptr)) {
            // The page keeps the item below the deleted one, else the one above.
            fEditor->DeleteSelected(true);
        }
    } else if (object == "bat_tPencil" || object == "bat_tFill" || object == "bat_tEraser") {
        fCanvas->SelectTool(object == "bat_tPencil" ? kToolPencil : (object == "bat_tFill" ? kToolFill : kToolEraser),
                            true);
    } else if (object == "bat_bWindow") {
        // The window edits the same library: the page's edits go first.
        fEditor->StoreEditedPicture(fEditor->Selected(), false);
        // The window may reorder the library, so the selection is remembered by number. After the
        // reload the same picture is selected again, or the first in sort order if it's gone, or
        // -1 if none is left.
        const int16_t id = GetSelectedPictureId();
        RunPictureLibDial(nullptr, kPictureLibraryDialogForm, id);
        // What the window changed is shown here too; the selection by its number.
        VResLib& library = fEditor->Library();
        library.ReloadDirectory();
        library.AdoptDirectory();
        const int16_t again = id >= 0 ? library.FindIndexOfId(id) : int16_t(-1);
        fLines = SortedPictureIndexes(library, fEditor->SortOrder());
        fEditor->SetSelected(again >= 0 ? again : (fLines.empty() ? int16_t(-1) : fLines.front()));
        // What was loaded before the window ran may be out of date, so it's dropped and read again
        // from the library. The page's edits were already stored above.
        fEditor->ForgetLoaded();
        FillList();
        fEditor->LoadSelectedPicture(true);
    } else if (object == "bat_bSave") {
        fEditor->StoreEditedPicture(fEditor->Selected(), false);
    } else {
        ToolKitWindow::OnObjectEvent(object, event);
        return;
    }
    ShowCanvas();
    UpdateButtons();
}

// Reads and uses up the form's double-click mark. Without the erase, the next single click would
// count as double too. The answer is worked out before the erase, which makes the iterator
// invalid.
bool ToolKitPictLibWindow::DoubleClicked()
{
    auto& variables = Variables();
    const auto at = variables.find(kFormDoubleClicked);
    const bool twice = at != variables.end() && at->second == "1";
    if (at != variables.end())
        variables.erase(at);
    return twice;
}

// The description is asked for first, so that cancelling leaves the page untouched. Only then are
// the current edits stored, before the new picture replaces them on the canvas.
void ToolKitPictLibWindow::NewPicture()
{
    PictureDescription d;
    if (fEditor->askDescription(d, false)) {
        fEditor->StoreEditedPicture(fEditor->Selected(), true);
        fEditor->NewPictureFromDescription(d, true);
    }
}

// Runs a command by number; false means the number isn't known here. Cases that break go through
// the common refresh at the end, while those that return directly skip it.
bool ToolKitPictLibWindow::DoCommand(int32_t command, int32_t value)
{
    VIconEditorPictData* data = fEditor->PictData();
    VResLib& library = fEditor->Library();
    const int16_t selected = fEditor->Selected();
    switch (command) {
    case 327:
        // Opening a hidden picture only beeps. Otherwise command 2001 is run through this same
        // method, which does the refresh.
        if (selected >= 0 && library.IsItemHidden(selected))
            VSystem::Beep();
        else
            DoCommand(2001);
        return true;
    case 915: case 916: case 917: case 918:
        if (data == nullptr)
            return true;
        fEditor->MoveCell(command);
        break;
    case 919:
        fEditor->SwitchArrayEditing(value != 0);
        // Unless the canvas is still playing, no timer is needed after the switch.
        if (!fCanvas->IsPlaying())
            SetTimer(0);
        break;
    case 921:
        // Playing needs array editing. The timer is started only if the canvas really began to
        // play, so a refused start leaves it off.
        if (value != 0 && fEditor->ArrayEditing()) {
            fCanvas->StartPlaying();
            SetTimer(fCanvas->IsPlaying() ? 10 : 0);
        } else {
            fCanvas->StopPlaying();
            SetTimer(0);
        }
        break;
    case 925:
        if (selected >= 0)
            library.UnlockItem(selected);
        return true;
    case 926: case 927:
        fEditor->InsertOrRemoveCells(command == 926);
        break;
    case 1001:
        NewPicture();
        break;
    case 1002:
        fEditor->ImportFromFile();
        break;
    case 1004:
        fEditor->NewFromClipboard(true);
        break;
    case 1005:
        Revert();
        break;
    case 2001:
        fEditor->ShowProperties();
        FillList();
        break;
    case 2003:
        fEditor->GridSettings();
        break;
    case 4000:
        if (value == 4002 || value == 4003)
            SetDisplayMode(value == 4002 ? 1 : 0);
        break;
    case 4004:
        FillList();
        break;
    case 4010:
        // The value counts from 1 like the pop-up: 2 asks for sort order 1. Asking for the order
        // already in force does nothing, and any value but 1 and 2 is ignored.
        if ((value == 1 && fEditor->SortOrder() != 0) || (value == 2 && fEditor->SortOrder() != 1)) {
            fEditor->SetSortOrder(value - 1);
            SetLong("bat_pl_mode_tri", value);
            FillList();
        }
        break;
    default:
        return false;
    }
    // Each command that reaches this point may have changed the picture, so the thumbnail is
    // dropped before ShowCanvas.
    if (State() >= 2) {
        ForgetThumbnail();
        ShowCanvas();
        UpdateButtons();
        UpdateEditorCommands();
    }
    return true;
}

// Sets the array buttons from the picture's state. Without a grid, on a read-only picture or
// during playing they're off, and the four moves also need array editing, where the data tells
// which directions are open.
void ToolKitPictLibWindow::UpdateEditorCommands()
{
    VIconEditorPictData* data = fEditor->PictData();
    const bool playing = fCanvas->IsPlaying();
    const bool grid = data != nullptr && data->HasGrid() && !data->IsReadOnly() && !playing;
    bool left = false, right = false, up = false, down = false;
    const bool array = fEditor->ArrayEditing();
    if (grid && array)
        data->GetCellMoves(&left, &right, &up, &down);
    EnableObject("bat_bArray", grid);
    EnableObject("bat_bInsert", grid);
    EnableObject("bat_bRemove", grid);
    EnableObject("bat_bGrid", grid && array);
    // Left alone during playing, when "grid" is false: disabling the button then would take away
    // the means to stop.
    if (!playing)
        EnableObject("bat_bPlay", grid && array);
    SetLong("bat_bPlay", playing ? 1 : 0);
    EnableObject("bat_bLeft", left);
    EnableObject("bat_bRight", right);
    EnableObject("bat_bUp", up);
    EnableObject("bat_bDown", down);
    EnableObject("bat_bRevert", data != nullptr && data->IsOpen());
    SetLong("bat_bArray", array ? 1 : 0);
}

// Gives the grid and the cell size of a picture. The outputs are filled first with one cell of
// full size, so they can be used even when false is returned. The sizes come from the loaded
// picture and the record from "index", so "index" has to name the loaded picture.
bool ToolKitPictLibWindow::GetPictureCellSize(int16_t index, int16_t* rows, int16_t* columns, int16_t* width,
    int16_t* height) const
{
    VIconEditorPictData* data = fEditor->PictData();
    const int16_t w = data != nullptr ? data->FullWidth() : 0, h = data != nullptr ? data->FullHeight() : 0;
    *rows = *columns = 1;
    *width = w;
    *height = h;
    Handle record = fEditor->Library().LoadItemOfType(index, kPictureArrayType);
    if (data == nullptr || record == nullptr)
        return false;
    const PictureArrayFields fields = EnsurePictureArrayRecord(record);
    // Rejects a record that has no array, has no rows or columns, or divides the picture into
    // cells smaller than one pixel. The counts are tested first because they're the divisors.
    if (fields.array == 0 || fields.columns < 1 || fields.rows < 1 || w / fields.columns < 1 || h / fields.rows < 1)
        return false;
    *rows = fields.rows;
    *columns = fields.columns;
    // A picture of 96 by 64 with 4 columns and 2 rows gives cells of 24 by 32. While array editing
    // is on, the full size is returned with the row and column counts.
    if (!fEditor->ArrayEditing()) {
        *width = int16_t(w / fields.columns);
        *height = int16_t(h / fields.rows);
    }
    return true;
}

// Drops the open edits and loads the picture from the library again; a picture with no open edits
// is left alone. ForgetLoaded comes before the load, and fLoadedShown becomes -1 so that
// PictureLoaded also leaves array editing and stops the timer.
void ToolKitPictLibWindow::Revert()
{
    VIconEditorPictData* data = fEditor->PictData();
    if (data == nullptr || !data->IsOpen())
        return;
    data->Close(false, false);
    fEditor->Library().UnlockItem(fEditor->Selected());
    fEditor->ForgetLoaded();
    fLoadedShown = -1;
    fEditor->LoadSelectedPicture(true);
}

// The canvas decides from the tick count whether a step is due, and the page is redrawn only when
// it took one.
void ToolKitPictLibWindow::OnTimer()
{
    if (fCanvas->PlayStep(VSystem::GetTicks()))
        ShowCanvas();
}

void ToolKitPictLibWindow::OnEvent27(int16_t) { OnTimer(); }

void ToolKitPictLibWindow::OnMenuItem(int16_t menu, int16_t item)
{
    // The revert item of the editing menu.
    if (menu == 1400 && item == 8) {
        DoCommand(1005);
        return;
    }
    ToolKitWindow::OnMenuItem(menu, item);
}

// The focus decides what is copied: the preview and the size text call the copy with false, the
// list and the chooser with true. Any other focus copies nothing.
void ToolKitPictLibWindow::OnCommand4()
{
    const std::string focus = GetFocusObjectName();
    if (focus == "Variable5" || focus == "Variable1673")
        fEditor->CopyToClipboard(false);
    else if (focus == "ext_ListImage" || focus == "bat_pl_list")
        fEditor->CopyToClipboard(true);
}

// On the canvas, pasting changes the loaded picture and needs one that accepts it; the preview is
// then redrawn. With the focus in the list or chooser, command 1004 makes a new picture from the
// clipboard instead.
void ToolKitPictLibWindow::OnCommand5()
{
    const std::string focus = GetFocusObjectName();
    if (focus == "r_edit") {
        if (fEditor->PictData() != nullptr && fCanvas->IsCommandEnabled(kCmdPaste)) {
            fCanvas->DoCommand(kCmdPaste, 0);
            ForgetThumbnail();
            ShowCanvas();
        }
    } else if (focus == "ext_ListImage" || focus == "bat_pl_list") {
        DoCommand(1004);
    }
}

// Installs the hooks by which other parts reach the library. They look up the page when called,
// not now, so pages may open and close freely afterwards.
void StartPictureLibraryPage()
{
    // A shortage frees the cached pictures no one holds first, then the page's thumbnails.
    gToolboxEditorServices.ReleasePictureCache = [](int32_t wanted) -> int32_t {
        const int32_t pictures = PurgePictCache(wanted);
        // The page's thumbnails are given up whenever a page exists, however much the cache has
        // already freed, and their sizes are added to the result.
        return pictures + (gPictLib != nullptr ? gPictLib->ForgetThumbnail() + gPictLib->ReleaseChooserThumbnails() : 0);
    };
    // The picture a library editor shows (the page's, else the library window's): the
    // form editor takes pictures dragged from either.
    gToolboxEditorServices.CurrentLibraryPicture = []() -> int16_t {
        if (gPictLib != nullptr)
            return gPictLib->GetSelectedPictureId();
        const VPictureLibDial* dial = CurrentPictureLibDial();
        return dial != nullptr ? dial->SelectedId() : int16_t(-1);
    };
    EditorLibraryServices& services = TheEditorLibraryServices();
    services.StorePictureInLibrary = [](int16_t id, const std::string& name, Handle picture) {
        // With a page open the picture has to go through it, so that its list and selection
        // follow. Otherwise the library is opened just for this call.
        if (gPictLib != nullptr)
            return gPictLib->StoreNamedPicture(id, name, picture);
        VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
        uint8_t pascal[256];
        // Builds a Pascal string, a length byte followed by the characters. A name of 300 bytes is
        // cut to 255, which just fills the 256-byte buffer.
        pascal[0] = uint8_t(std::min<size_t>(name.size(), 255));
        std::copy_n(name.data(), pascal[0], pascal + 1);
        if (!library.AddItem(pascal, id, picture))
            return false;
        WritePictureArrayRecord(id, 0, 0, 1, 1);
        return true;
    };
    services.NotifyPictureRemoved = [](int16_t id) {
        if (gPictLib != nullptr)
            gPictLib->PictureRemoved(id);
    };
    services.PictureEditorDialog = [](Handle picture, const std::string& name) {
        return RunStandalonePictureEditor(picture, name);
    };
    gPictureCommandServices.PictureLibraryChanged = NotifyPictureLibChanged;
    gPictureCommandServices.PictureLibraryDeleted = NotifyPictureLibDeleted;
    StartPictureLibraryDialog();
}

void StopPictureLibraryPage()
{
    StopPictureLibraryDialog();
    gToolboxEditorServices.ReleasePictureCache = [](int32_t) -> int32_t { return 0; };
    gToolboxEditorServices.CurrentLibraryPicture = ToolboxEditorServices {}.CurrentLibraryPicture;
    EditorLibraryServices& services = TheEditorLibraryServices();
    services.StorePictureInLibrary = [](int16_t, const std::string&, Handle) { return false; };
    services.NotifyPictureRemoved = [](int16_t) {};
    services.PictureEditorDialog = [](Handle, const std::string&) { return Handle(nullptr); };
    gPictureCommandServices.PictureLibraryChanged = nullptr;
    gPictureCommandServices.PictureLibraryDeleted = nullptr;
}
