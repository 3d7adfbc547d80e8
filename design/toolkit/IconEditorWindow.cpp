/*
 * Runs a modal editor over one 'PICT' handle and gives back a new handle, or null when nothing was
 * kept. The constructor builds the picture data from the handle's bytes, and opening the form ties
 * that data to the canvas, which the area drives with its tools. Button events become area
 * commands through a table. Both ways out, accepting and the question put off to a timer, meet in
 * TakeResult, which leaves its outcome in fEdited. TakeEdited has to be called after the modal
 * loop and before destruction, as the destructor disposes whatever is still there.
 */
#include "design/toolkit/IconEditorWindow.h"

#include "design/toolkit/IconEditorDialogs.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"

#include <algorithm>

namespace {

constexpr int32_t kCanvasWidth = 372, kCanvasHeight = 276;
constexpr int16_t kSaveOnClosingItem = 1;

// The form's buttons and the area's commands they run.
struct ButtonCommand {
    const char* name;
    int32_t command;
    int32_t value;
};
// The tool buttons share one command and differ in the value, 900 plus the tool's number. The zoom
// buttons have a command each and pass 0.
constexpr ButtonCommand kButtons[] = {
    { "bat_tPencil", kCmdToolButtons, 900 + kToolPencil },
    { "bat_tLine", kCmdToolButtons, 900 + kToolLine },
    { "bat_tRect", kCmdToolButtons, 900 + kToolRect },
    { "bat_tText", kCmdToolButtons, 900 + kToolText },
    { "bat_tFill", kCmdToolButtons, 900 + kToolFill },
    { "bat_tEraser", kCmdToolButtons, 900 + kToolEraser },
    { "bat_tSelect", kCmdToolButtons, 900 + kToolRectSelection },
    { "bat_tZoom", kCmdToolButtons, 900 + kToolZoom },
    { "bZoomIn", kCmdZoomIn, 0 },
    { "bZoomOut", kCmdZoomOut, 0 },
};

} // namespace

VDU_NewPictureEditor::VDU_NewPictureEditor(VObject* owner, OSType kind, Handle picture, const std::string& title)
    : VDial7Q(owner, "ice_EditorAlone"), fKind(kind), fGiven(picture)
{
    SetWindowKind(5);
    SetTitle(title);
    if (kind == "PICT"_os && picture != nullptr && *picture != nullptr) {
        // The data is built through the bare pointer *picture, so the block is locked meanwhile.
        // Putting the old state back keeps a handle locked if the caller had it so.
        const uint8_t state = TbHandleGetState(picture);
        TbHandleLock(picture);
        // A plug-in's own picture: edited without a question.
        fData = std::make_unique<VIconEditorPictData>(*picture, TbHandleGetSize(picture), 1, true);
        TbHandleSetState(picture, state);
    }
    fCanvas = std::make_unique<VIconEditorView>();
    fCanvas->SetViewSize(kCanvasWidth, kCanvasHeight);
    fArea = std::make_unique<VIconEditorArea>(this, VStr<40>("ext"), fCanvas.get());
    fArea->SetSize(kCanvasWidth, kCanvasHeight, 0);
    fArea->changed = [this] { Redraw("ext"); };
}

VDU_NewPictureEditor::~VDU_NewPictureEditor()
{
    // The form and the canvas hold plain pointers to members that are about to go, so both are cut
    // loose first.
    AttachIconEditorArea(*this, "ext", nullptr);
    fCanvas->SetPictData(nullptr);
    TbHandleDispose(fEdited);
}

void VDU_NewPictureEditor::OnPreOpen() { AttachIconEditorArea(*this, "ext", fArea.get()); }

void VDU_NewPictureEditor::OnOpen()
{
    SetText("vPictName", Title());
    fCanvas->SetPictData(fData.get());
    // The largest whole zoom that shows the entire picture, held to 1 to 20. On a canvas of 372 by
    // 276, a 32 by 32 picture gives min(11, 8) = 8. The size test keeps the divisions from
    // dividing by zero.
    if (fData != nullptr && fData->FullWidth() > 0 && fData->FullHeight() > 0)
        fCanvas->SetZoom(int16_t(std::clamp<int32_t>(
            std::min(fCanvas->GetWidth() / fData->FullWidth(), fCanvas->GetHeight() / fData->FullHeight()), 1, 20)));
    fCanvas->BeginEditing();
    Redraw("ext");
}

void VDU_NewPictureEditor::ClickCanvas(int32_t x, int32_t y, uint16_t modifiers)
{
    // The canvas's points, from its place between the area's bars.
    const VRect c = fArea->CanvasRect();
    fArea->Press(c.x + x, c.y + y, modifiers, false);
}

bool VDU_NewPictureEditor::ResizePicture()
{
    if (fData == nullptr || fCanvas->BeginEditing() == 0)
        return false;
    VDU_ResizePict dialog(this, int16_t(fData->FullWidth()), int16_t(fData->FullHeight()));
    if (dialog.DoModal() != 1)
        return false;
    if (!fData->Resize(dialog.fWidth, dialog.fHeight, dialog.fScale ? 1 : 0))
        return false;
    fCanvas->UpdatePictureSize();
    Redraw("ext");
    return true;
}

void VDU_NewPictureEditor::OnObjectEvent(const std::string& object, int16_t)
{
    for (const ButtonCommand& b : kButtons)
        if (object == b.name) {
            fArea->RunCommand(b.command, b.value);
            return;
        }
    if (object == "bResize") {
        ResizePicture();
    } else if (object == "bCancel") {
        OnCancel(object, 1);
    }
}

void VDU_NewPictureEditor::OnTimer()
{
    if (!fCloseAsked)
        return;
    // Cleared before the question, which runs a loop of its own: a timer call arriving there stops
    // at the test above and doesn't ask twice.
    fCloseAsked = false;
    SetTimer(0);
    TakeResult(ConfirmIndexedDialog(nullptr, kIconEditorStrings, kSaveOnClosingItem, {}));
    End(0);
}

void VDU_NewPictureEditor::TakeResult(bool save)
{
    TbHandleDispose(fEdited);
    fEdited = nullptr;
    fDecided = true;
    if (fData != nullptr && fData->IsOpen()) {
        fData->Close(save, true);
        if (save)
            fEdited = fData->TakeResult().pict;
    }
    // Kept without a change: the picture as it was.
    if (save && fEdited == nullptr && fGiven != nullptr && fKind == "PICT"_os) {
        fEdited = fGiven;
        if (TbHandleDuplicate(&fEdited) != 0)
            fEdited = nullptr;
    }
}

void VDU_NewPictureEditor::OnAccept()
{
    TakeResult(true);
    End(1);
}

bool VDU_NewPictureEditor::OnCancel(const std::string&, int16_t)
{
    // Asked on the next turn of the loop: a form run while the cancelled round is
    // being answered would be cancelled with it.
    fCloseAsked = true;
    SetTimer(1);
    return false;
}

Handle VDU_NewPictureEditor::TakeEdited()
{
    Handle edited = fEdited;
    fEdited = nullptr;
    return edited;
}

Handle RunStandalonePictureEditor(Handle picture, const std::string& title)
{
    VDU_NewPictureEditor dialog(nullptr, picture != nullptr ? "PICT"_os : OSType(0), picture, title);
    // The modal result is not looked at: closing through the question ends with 0 even when the
    // changes are kept, so fEdited alone tells.
    dialog.DoModal();
    return dialog.TakeEdited();
}
