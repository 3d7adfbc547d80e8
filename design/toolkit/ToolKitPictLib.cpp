#include "design/toolkit/ToolKitPictLib.h"

#include "design/toolkit/IconEditorData.h"
#include "design/toolkit/IconEditorWindow.h"
#include "design/toolkit/PictureLibrary.h"
#include "framework/core/VValue.h"
#include "plugins/services/EditorLibraryServices.h"
#include "support/services/ToolboxEditorServices.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>

namespace {

ToolKitPictLibWindow* gPictLib = nullptr;

constexpr int32_t kThumbWidth = 69, kThumbHeight = 60;

int32_t LineOf(const std::string& text)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && v > 0 && v < 32768 ? int32_t(v) : 0;
}

// A painter's pixels as a picture (the caller's), null when none can be made.
Handle PictureOf(VOffscreenPainter& painter)
{
    std::unique_ptr<VPictData> data(painter.MakePict());
    return data ? data->DetachHandle() : nullptr;
}

} // namespace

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
                std::min(fPage->fCanvasWidth / data->FullWidth(), fPage->fCanvasHeight / data->FullHeight()), 1, 20)));
        fPage->ForgetThumbnail();
        if (fPage->State() >= 2) {
            fPage->ShowCanvas();
            fPage->UpdateButtons();
        }
    }

    void PictureStored(int16_t index) override
    {
        if (XPictLibChooser1* chooser = fPage->Chooser())
            chooser->ForgetThumbnail(fPage->ItemOfIndex(index));
    }

private:
    ToolKitPictLibWindow* fPage;
};

ToolKitPictLibWindow::ToolKitPictLibWindow(int16_t newWindow) : ToolKitWindow("BAT_Dialog_4", newWindow)
{
    gPictLib = this;
    fCanvas = std::make_unique<VIconEditorView>();
    fCanvas->SetViewSize(fCanvasWidth, fCanvasHeight);
    fEditor = std::make_unique<Editing>(this);
    fEditor->SetCanvas(fCanvas.get());
    ReadPrefs();
}

ToolKitPictLibWindow::~ToolKitPictLibWindow()
{
    ForgetThumbnail();
    fEditor->SetCanvas(nullptr);
    WritePrefs();
    if (gPictLib == this)
        gPictLib = nullptr;
}

ToolKitPictLibWindow* CurrentPictureLibWindow() { return gPictLib; }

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

void ToolKitPictLibWindow::WritePrefs()
{
    fPrefs.version = kPictureLibPrefsVersion2;
    fPrefs.sortOrder = fEditor->SortOrder();
    WritePictureLibPrefs(fPrefs);
}

void ToolKitPictLibWindow::OnPreOpen()
{
    SetLong("bfake", 0);
    SetLong("bat_bDel", 0);
    SetLong("bat_bNew", 0);
    // Pop-ups count from 1: the sort order and the display mode from 0.
    SetLong("bat_pl_mode_tri", fEditor->SortOrder() + 1);
    SetLong("bat_pl_mode_affichage", fPrefs.displayMode + 1);
    FillList();
}

void ToolKitPictLibWindow::OnOpen()
{
    int16_t wanted = -1;
    // Page data: the number of the picture to show.
    if (const auto* number = dynamic_cast<const VValue*>(PageData())) {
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
    fChooser = std::make_unique<XPictLibChooser1>(nullptr, kPictCellWidth, kPictCellHeight, &fItemList, 325, 327,
        &bounds);
    fChooser->SetSize(bounds.width, bounds.height, 0);
    fChooser->SetLibrary(&fEditor->Library());
    fChooser->SetDisplayMode(fPrefs.displayMode == 1 ? 1 : 0);
    fChooser->SetDrawingEnabled(true);
    fEditor->SetSelected(wanted);
    fEditor->LoadSelectedPicture(false);
    // The paste hook's button is the program's, never the user's.
    ShowObject("bfake", false);
    FillList();
    ShowCanvas();
    UpdateButtons();
}

void ToolKitPictLibWindow::OnAccept()
{
    fEditor->StoreEditedPicture(fEditor->Selected(), true);
    WritePrefs();
    ToolKitWindow::OnAccept();
}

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
    FillItems();
    ShowChooser();
}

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
    const int32_t scroll = fChooser->GetScrollY();
    fChooser->SetItems(&fItemList);
    fChooser->SetCaptionByNumber(fEditor->SortOrder() == 1);
    fChooser->ScrollToY(scroll, false, 0);
    fChooser->Select(chosen, false);
}

XPictLibChooserItem1* ToolKitPictLibWindow::ItemOfIndex(int16_t index) const
{
    for (const auto& item : fItems)
        if (item->Index() == index)
            return item.get();
    return nullptr;
}

void ToolKitPictLibWindow::SetDisplayMode(int16_t mode)
{
    fPrefs.displayMode = int16_t(mode == 1 ? 1 : 0);
    if (fChooser != nullptr)
        fChooser->SetDisplayMode(fPrefs.displayMode);
    ShowChooser();
}

void ToolKitPictLibWindow::ShowChooser()
{
    const bool thumbnails = fChooser != nullptr && fPrefs.displayMode == 0;
    ShowObject("bat_pl_list", !thumbnails);
    ShowObject("ext_ListImage", thumbnails);
    ShowObject("ext_ListImage_hit", thumbnails);
    if (!thumbnails)
        return;
    // The selected cell kept in sight.
    int16_t cellWidth, cellHeight;
    fChooser->CellSize(&cellWidth, &cellHeight);
    int32_t rows, columns;
    fChooser->Grid(&rows, &columns);
    const int32_t height = fChooser->GetHeight();
    int32_t top = fChooser->GetScrollY();
    if (fChooser->Selection() > 0) {
        const int32_t cellTop = ((fChooser->Selection() - 1) / columns) * cellHeight;
        if (cellTop < top)
            top = cellTop;
        else if (cellTop + cellHeight > top + height)
            top = cellTop + cellHeight - height;
    }
    top = std::clamp<int32_t>(top, 0, std::max<int32_t>(rows * cellHeight - height, 0));
    fChooser->ScrollToY(top, false, 0);
    VOffscreenPainter painter(fChooser->GetWidth(), height, 32);
    if (painter.GetDC() == nullptr)
        return;
    painter.PushOrigin(-fChooser->GetScrollX(), -top);
    fChooser->Draw(painter);
    painter.PopOrigin();
    Handle picture = PictureOf(painter);
    SetPicture("ext_ListImage", picture);
    TbHandleDispose(picture);
}

void ToolKitPictLibWindow::ClickChooser(int32_t x, int32_t y)
{
    if (fChooser == nullptr)
        return;
    const int32_t cell = fChooser->CellAt(x + fChooser->GetScrollX(), y + fChooser->GetScrollY());
    if (cell < 1)
        return;
    auto* item = static_cast<XPictLibChooserItem1*>(fItemList[size_t(cell - 1)]);
    fChooser->Select(cell, false);
    fEditor->SetSelected(item->Index());
    fEditor->LoadSelectedPicture(false);
    FillList();
}

void ToolKitPictLibWindow::ShowCanvas()
{
    VOffscreenPainter painter(fCanvasWidth, fCanvasHeight, 32);
    if (painter.GetDC() == nullptr)
        return;
    fCanvas->Draw(painter);
    Handle picture = PictureOf(painter);
    SetPicture("r_edit", picture);
    TbHandleDispose(picture);
    SetText("Variable1673", fEditor->SizeText());
    ShowThumbnail();
}

int32_t ToolKitPictLibWindow::ForgetThumbnail()
{
    const int32_t bytes = fThumbnail != nullptr ? TbHandleGetSize(fThumbnail) : 0;
    TbHandleDispose(fThumbnail);
    fThumbnail = nullptr;
    return bytes;
}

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

void ToolKitPictLibWindow::PictureRemoved(int16_t id)
{
    VResLib& library = fEditor->Library();
    const int16_t index = library.FindIndexOfId(id);
    if (index < 0)
        return;
    const bool shown = index == fEditor->Selected();
    const int16_t selectedId = GetSelectedPictureId();
    library.RemoveEntryById(id);
    if (shown) {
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
        if (data->IsOpen())
            data->DrawWorking(whole, painter, fitted, 0);
        else
            data->DrawSourcePicture(painter, fitted);
    }
    fThumbnail = PictureOf(painter);
    SetPicture("Variable5", fThumbnail);
}

void ToolKitPictLibWindow::UpdateButtons()
{
    VIconEditorPictData* data = fEditor->PictData();
    EnableObject("bat_bNew", true);
    EnableObject("bat_bDel", fEditor->Library().GetCount() > 0 && data != nullptr && !data->IsReadOnly());
    if (fEditor->Library().GetCount() > 0)
        EnableObject("bat_bInfo", fEditor->Selected() >= 0);
}

int16_t ToolKitPictLibWindow::GetSelectedPictureId() const
{
    const int16_t index = fEditor->Selected();
    return index >= 0 ? fEditor->Library().GetItemId(index) : int16_t(-1);
}

int16_t ToolKitPictLibWindow::FindItemIndex(int16_t index) const
{
    if (index == -1)
        index = fEditor->Selected();
    return index >= 0 && index < fEditor->Library().GetCount() ? index : int16_t(-1);
}

void ToolKitPictLibWindow::SelectPictureById(int16_t id)
{
    const int16_t index = fEditor->Library().FindIndexOfId(id);
    if (index < 0)
        return;
    fEditor->SetSelected(index);
    fEditor->LoadSelectedPicture(false);
    FillList();
}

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
    fCanvas->MouseDown(x, y, modifiers);
    fCanvas->MouseUp(x, y, modifiers);
    ForgetThumbnail();
    ShowCanvas();
    UpdateButtons();
}

void ToolKitPictLibWindow::OnObjectEvent(const std::string& object, int16_t event)
{
    if (object == "bCancel") {
        OnAccept();
    } else if (object == "bat_pl_list") {
        SelectFromList();
    } else if (object == "bat_bMode") {
        const int32_t mode = GetLong("bat_pl_mode_affichage") - 1;
        fEditor->SetSortOrder(GetLong("bat_pl_mode_tri") == 2 ? 1 : 0);
        SetDisplayMode(int16_t(mode == 1 ? 1 : 0));
        FillList();
    } else if (object == "ext_ListImage_hit") {
        TbWindow* window = TbWindowFromId(GetWindow());
        const TbRect area = GetObjectRect("ext_ListImage");
        if (window != nullptr && area.right > area.left) {
            TbPoint mouse {};
            TbMouseGetGlobal(&mouse);
            ClickChooser(mouse.h - window->bounds.left - area.left, mouse.v - window->bounds.top - area.top);
        }
    } else if (object == "bat_bOpen") {
        fEditor->ImportFromFile();
    } else if (object == "bat_bNew") {
        PictureDescription d;
        if (fEditor->askDescription(d, false)) {
            fEditor->StoreEditedPicture(fEditor->Selected(), true);
            fEditor->NewPictureFromDescription(d, true);
        }
    } else if (object == "bat_bInfo") {
        fEditor->ShowProperties();
        FillList();
    } else if (object == "bat_bDel") {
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
    } else if (object == "bat_bSave") {
        fEditor->StoreEditedPicture(fEditor->Selected(), false);
    } else if (object == "r_edit_hit") {
        // Where the click fell, from the mouse and the window's place on the screen.
        TbWindow* window = TbWindowFromId(GetWindow());
        const TbRect area = GetObjectRect("r_edit");
        if (window != nullptr && area.right > area.left) {
            TbPoint mouse {};
            TbMouseGetGlobal(&mouse);
            ClickCanvas(mouse.h - window->bounds.left - area.left, mouse.v - window->bounds.top - area.top);
        }
    } else {
        ToolKitWindow::OnObjectEvent(object, event);
        return;
    }
    ShowCanvas();
    UpdateButtons();
}

void StartPictureLibraryPage()
{
    gToolboxEditorServices.ReleasePictureCache = [](int32_t) -> int32_t {
        return gPictLib != nullptr ? gPictLib->ForgetThumbnail() : 0;
    };
    // The picture the pictures page shows, for the form editor's picture objects.
    gToolboxEditorServices.CurrentLibraryPicture = []() -> int16_t {
        return gPictLib != nullptr ? gPictLib->GetSelectedPictureId() : int16_t(-1);
    };
    EditorLibraryServices& services = TheEditorLibraryServices();
    services.StorePictureInLibrary = [](int16_t id, const std::string& name, Handle picture) {
        if (gPictLib != nullptr)
            return gPictLib->StoreNamedPicture(id, name, picture);
        VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
        uint8_t pascal[256];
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
        return RunIconEditorDialog(picture, name);
    };
}

void StopPictureLibraryPage()
{
    gToolboxEditorServices.ReleasePictureCache = [](int32_t) -> int32_t { return 0; };
    gToolboxEditorServices.CurrentLibraryPicture = ToolboxEditorServices {}.CurrentLibraryPicture;
    EditorLibraryServices& services = TheEditorLibraryServices();
    services.StorePictureInLibrary = [](int16_t, const std::string&, Handle) { return false; };
    services.NotifyPictureRemoved = [](int16_t) {};
    services.PictureEditorDialog = [](Handle, const std::string&) { return Handle(nullptr); };
}
