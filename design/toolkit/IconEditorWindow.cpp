#include "design/toolkit/IconEditorWindow.h"

#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <algorithm>

namespace {

constexpr int32_t kCanvasWidth = 372, kCanvasHeight = 276;

} // namespace

VIconEditorDialog::VIconEditorDialog(Handle picture, const std::string& name)
    : VDial7Q(nullptr, "ice_Editor"), fName(name)
{
    if (picture != nullptr && *picture != nullptr) {
        const uint8_t state = TbHandleGetState(picture);
        TbHandleLock(picture);
        // A plug-in's own picture: edited without a question.
        fData = std::make_unique<VIconEditorPictData>(*picture, TbHandleGetSize(picture), 1, true);
        TbHandleSetState(picture, state);
    }
    fCanvas = std::make_unique<VIconEditorView>();
    fCanvas->SetViewSize(kCanvasWidth, kCanvasHeight);
    fCanvas->SetPictData(fData.get());
    if (fData != nullptr && fData->FullWidth() > 0 && fData->FullHeight() > 0)
        fCanvas->SetZoom(int16_t(std::clamp<int32_t>(
            std::min(kCanvasWidth / fData->FullWidth(), kCanvasHeight / fData->FullHeight()), 1, 20)));
}

VIconEditorDialog::~VIconEditorDialog()
{
    fCanvas->SetPictData(nullptr);
    TbHandleDispose(fEdited);
}

void VIconEditorDialog::OnOpen()
{
    SetText("vPictName", fName);
    ShowCanvas();
}

void VIconEditorDialog::ShowCanvas()
{
    VOffscreenPainter painter(kCanvasWidth, kCanvasHeight, 32);
    if (painter.GetDC() == nullptr)
        return;
    fCanvas->Draw(painter);
    std::unique_ptr<VPictData> data(painter.MakePict());
    Handle picture = data ? data->DetachHandle() : nullptr;
    SetPicture("r_edit", picture);
    TbHandleDispose(picture);
}

void VIconEditorDialog::ClickCanvas(int32_t x, int32_t y, uint16_t modifiers)
{
    fCanvas->MouseDown(x, y, modifiers);
    fCanvas->MouseUp(x, y, modifiers);
    ShowCanvas();
}

void VIconEditorDialog::OnObjectEvent(const std::string& object, int16_t)
{
    if (object == "bat_tPencil" || object == "bat_tFill" || object == "bat_tEraser") {
        fCanvas->SelectTool(object == "bat_tPencil" ? kToolPencil : (object == "bat_tFill" ? kToolFill : kToolEraser),
                            true);
    } else if (object == "r_edit_hit") {
        TbWindow* window = TbWindowFromId(GetWindow());
        const TbRect area = GetObjectRect("r_edit");
        if (window != nullptr && area.right > area.left) {
            TbPoint mouse {};
            TbMouseGetGlobal(&mouse);
            ClickCanvas(mouse.h - window->bounds.left - area.left, mouse.v - window->bounds.top - area.top);
        }
    } else if (object == "bCancel") {
        Cancel();
    }
}

void VIconEditorDialog::OnAccept()
{
    TbHandleDispose(fEdited);
    fEdited = nullptr;
    if (fData != nullptr && fData->IsOpen()) {
        fData->Close(true, true);
        fEdited = fData->TakeResult().pict;
    }
    End(1);
}

Handle VIconEditorDialog::TakeEdited()
{
    Handle edited = fEdited;
    fEdited = nullptr;
    return edited;
}

Handle RunIconEditorDialog(Handle picture, const std::string& name)
{
    VIconEditorDialog dialog(picture, name);
    if (dialog.DoModal() != 1)
        return nullptr;
    Handle edited = dialog.TakeEdited();
    // Accepted without a change: the picture as it was.
    if (edited == nullptr && picture != nullptr) {
        edited = picture;
        if (TbHandleDuplicate(&edited) != 0)
            edited = nullptr;
    }
    return edited;
}
