// Three controls that show text bound to a command: the edit box (a sunken field whose
// text is typed, while it has the focus, into an embedded edit frame, and committed to
// its command when the user leaves it or presses Return), the text box (a static field
// that shows its command's text in columns at each tab) and the key listener (a panel
// that lights while Caps Lock or Num Lock is on).
//
// Descriptions (big-endian): 'XEDT' 0 command id (4), 4 x, 8 y, 12 width, 16 height
// (4 each), 20 the initial text (32, a resource text reference), 54 the input filter
// (2: -1 integer, -2 positive integer, -3 real, -4 positive real, other none). 'XTXT'
// 0 command id, 4 x, 8 y, 12 width, 16 height, 22 column width (2). 'XKLI' 0 key id
// (4: -900 Caps Lock, -899 Num Lock; also the command id unless one is given), 4 x,
// 8 y, 12 minimum width, 16 minimum height, 22 the title (32, a text reference).
#pragma once

#include "framework/windows/VControl.h"

#include <cstdint>
#include <memory>

class VFrameTextEdit;
class VInputFilter;
class VPainter;
class VResourceFile;

enum : int32_t { kKeyListenerCapsLock = -900, kKeyListenerNumLock = -899 };

// The filter a description's kind names (-1 to -4), null for any other.
VInputFilter* MakeDescriptionInputFilter(int16_t kind);

class VEditBox : public VControl {
public:
    VEditBox(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId);
    ~VEditBox() override;

    OSType GetKind() const override { return "XEDT"_os; }
    void Draw(VPainter& painter) override;
    void EnsureValue() override;
    void SetFocused() override;
    void LoseFocus(VFrame* newFocus) override;
    bool CanLoseFocus() const override;
    void SetShown(bool shown) override;
    void SetFocusable(bool on) override;
    void Close() override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Activate(bool active) override;
    bool CanPaste(OSType type) const override;
    int32_t GetEditFlags() const override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    bool MouseDown(VClic& click) override;
    int32_t KeyDown(const TbEventRecord& key) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;

    virtual VFrameTextEdit* CreateEditor();
    // Takes the filter (owned; the one before is deleted).
    void SetInputFilter(VInputFilter* filter);
    // Accepted (true) unless the parent refused the typed text, which is then put back.
    bool Commit();
    VFrameTextEdit* GetEditor() const { return fEditor; }
    VInputFilter* GetInputFilter() const { return fFilter.get(); }

private:
    explicit VEditBox(VFrame* parent);
    void DeleteEditor();
    void ShowValueInEditor();

    VFrameTextEdit* fEditor = nullptr;
    std::unique_ptr<VInputFilter> fFilter;
    int32_t fReserved = 0;
};

class VTextBox : public VControl {
public:
    VTextBox(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId);

    OSType GetKind() const override { return "XTXT"_os; }
    void Draw(VPainter& painter) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;

    int16_t GetColumnWidth() const { return fColumnWidth; }
    void SetColumnWidth(int16_t width) { fColumnWidth = width; }

private:
    int16_t fColumnWidth = 0;
};

class VKeyListener : public VControl {
public:
    VKeyListener(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId);

    OSType GetKind() const override { return "XKLI"_os; }
    void Draw(VPainter& painter) override;
    void IdleAll(int32_t arg) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;

    int32_t GetKeyId() const { return fKeyId; }
    bool GetLastState() const { return fLastState; }

private:
    // The toggle state of the key, false for an unknown id.
    bool KeyState() const;

    int32_t fKeyId = 0;
    bool fLastState = false;
};
