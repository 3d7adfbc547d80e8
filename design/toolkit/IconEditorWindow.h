// The icon editor on its own, over one picture: the dialog a plug-in asks for to edit
// a picture of its own. The canvas is drawn into the form's picture variable "r_edit"
// and clicked through "r_edit_hit"; accepted, the edited picture comes back.
#pragma once

#include "design/toolkit/IconEditorData.h"
#include "design/toolkit/IconEditorView.h"
#include "framework/windows/VDial7Q.h"

#include <memory>
#include <string>

class VIconEditorDialog : public VDial7Q {
public:
    // The picture stays the caller's.
    VIconEditorDialog(Handle picture, const std::string& name);
    ~VIconEditorDialog() override;

    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    // The edits taken as the dialog is accepted, whichever loop runs it.
    void OnAccept() override;

    VIconEditorView& Canvas() { return *fCanvas; }
    // A click at a point of the canvas (its own coordinates).
    void ClickCanvas(int32_t x, int32_t y, uint16_t modifiers = 0);
    void ShowCanvas();
    // After acceptance: the edited picture (the caller's from then on), else null.
    Handle TakeEdited();

private:
    std::unique_ptr<VIconEditorPictData> fData;
    std::unique_ptr<VIconEditorView> fCanvas;
    std::string fName;
    Handle fEdited = nullptr;
};

// The editor run modally over the picture: the edited picture, null when cancelled.
Handle RunIconEditorDialog(Handle picture, const std::string& name);
