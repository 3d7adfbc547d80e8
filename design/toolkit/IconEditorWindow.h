// The icon editor on its own, over one picture: the dialog a plug-in asks for to edit
// a picture of its own ("ice_EditorAlone"). The canvas is the form's plug-in area
// "ext"; the tool buttons, zoom and resize run the area's commands. Closing it by its
// close box asks whether to keep the changes; accepted, the edited picture comes back.
#pragma once

#include "design/toolkit/IconEditorArea.h"
#include "design/toolkit/IconEditorData.h"
#include "design/toolkit/IconEditorView.h"
#include "framework/windows/VDial7Q.h"

#include <memory>
#include <string>

class VDU_NewPictureEditor : public VDial7Q {
public:
    // The picture stays the caller's; a kind other than 'PICT' gives no picture data.
    VDU_NewPictureEditor(VObject* owner, OSType kind, Handle picture, const std::string& title);
    ~VDU_NewPictureEditor() override;

    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    // The edits taken as the dialog is accepted, whichever loop runs it.
    void OnAccept() override;
    // The close box: asked whether to keep the changes.
    bool OnCancel(const std::string& object, int16_t page) override;
    void OnTimer() override;

    VIconEditorView& Canvas() { return *fCanvas; }
    VIconEditorArea& Area() { return *fArea; }
    VIconEditorPictData* PictData() const { return fData.get(); }
    // A click at a point of the canvas (its own coordinates).
    void ClickCanvas(int32_t x, int32_t y, uint16_t modifiers = 0);
    // Command 2001: the picture's size asked and changed; false when nothing changed.
    bool ResizePicture();
    // After the dialog ended: the picture to return (the caller's from then on), else
    // null.
    Handle TakeEdited();

private:
    void TakeResult(bool save);

    std::unique_ptr<VIconEditorPictData> fData;
    std::unique_ptr<VIconEditorView> fCanvas;
    std::unique_ptr<VIconEditorArea> fArea;
    OSType fKind;
    Handle fGiven;
    Handle fEdited = nullptr;
    bool fDecided = false;
    bool fCloseAsked = false;
};

// The editor run modally over the picture: the picture to return, null when the user
// closed it without keeping the changes.
Handle RunStandalonePictureEditor(Handle picture, const std::string& title);
