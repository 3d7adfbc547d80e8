// Drop-downs: a control that shows one value in a sunken field with a drop-arrow
// button at its right end and, on demand, opens a list of choices in a borderless
// window (kind 7) under or over itself. The text drop-down takes its choices from its
// command's choice array, may be editable (an embedded edit frame with an optional
// input filter), and is chosen with the mouse, the arrow and page keys or by typing
// the start of a choice.
//
// While the list is open the drop-down runs its own loop: each pass lets the engine
// dispatch the process's events (gateway selectors -144, -93 and -143 through
// TheListLoopEngineServices) and reads the toolbox event queue through the entry
// table: keys go to the drop-down, a press inside the list to the drop window, a press
// outside cancels, and the application's deactivation closes the list as Escape does.
// A loop with nothing that could ever bring input (no engine service, no event
// source, an empty queue) closes as cancelled.
//
// 'XDRP' (big-endian): 0 command id (4), 4 x, 8 y, 12 width, 16 height (4 each),
// 20 the initial text (32, a resource text reference), 56 input filter (2), 58 the
// source of the choices (OSType: 'TEXT', 'LONG', 'REAL', 'STR#', 'RES#', 'FNTT',
// 'FONT'), 62 maximum rows (1; 0: 5), 63 flags (bit 7 editable, bit 4 sorted), 64
// number of strings (2), from 68 that many 66-byte Pascal strings. A count that runs
// past the resource makes it taken as missing.
#pragma once

#include "framework/views/VScroller.h"
#include "framework/windows/VControl.h"
#include "framework/windows/VWindow.h"

#include <cstdint>
#include <memory>
#include <string>

class VArrayValue;
class VDropDown;
class VFrameTextEdit;
class VInputFilter;
class VPainter;
class VResourceFile;
class VViewScroller;

enum : int32_t {
    kNotifyListChoiceChanged = -1000,
    kNotifyListChoiceMade = -994,
};

// The engine gateway's selectors around the list loop.
enum : int16_t { kEngineSelectorListPass = -143, kEngineSelectorListEnter = -144, kEngineSelectorListDispatch = -93 };

// What the list loop asks of the engine; null does nothing.
struct ListLoopEngineServices {
    void (*select)(int16_t selector, VDropDown* dropDown) = nullptr;
};
ListLoopEngineServices& TheListLoopEngineServices();

// Rows of text drop-downs and their lists: 4 + the integer part of 10 x dpi / 72.
int32_t DropDownRowHeight(int32_t pixelsPerInch);
// At the screen's horizontal pixels per inch.
int32_t DropDownRowHeight();

// The typed-prefix interval, in ticks.
inline constexpr uint32_t kTypeAheadTicks = 14;

class VListControl : public VControl {
public:
    VListControl(VFrame* parent, int32_t commandId) : VControl(parent, commandId, nullptr) { }
};

// The drop window: a kind-7 window over its drop-down, never focused.
class VDropWindow : public VWindow {
public:
    explicit VDropWindow(VDropDown* owner);
    void LoseFocus(VFrame* newFocus) override;
    void SetFocused() override;
    void Close() override;
    VDropDown* GetOwner() const { return fOwner; }

private:
    VDropDown* fOwner;
};

class VDropDown : public VListControl {
public:
    VDropDown(VFrame* parent, int32_t commandId);
    ~VDropDown() override;

    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    void SetFocused() override;
    void LoseFocus(VFrame* newFocus) override;
    void Activate(bool active) override;
    void Close() override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    bool CanPaste(OSType type) const override;
    int32_t GetEditFlags() const override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;

    virtual bool HasChoices() const { return false; }
    virtual bool IsEditable() const { return fEditable; }
    virtual int32_t GetListHeight(int32_t maximum) { return maximum >= 0 ? 70 : 0; }
    virtual int32_t GetListWidth(int32_t /*available*/) { return GetWidth() - 4; }
    virtual void DrawContent(VPainter&, const VRect&) { }
    virtual void GetButtonRect(VRect& rect) const;
    virtual void GetContentRect(VRect& rect) const;
    virtual void OpenList(const VPoint& click);
    virtual void FillList(VDropWindow& window) = 0;
    virtual void CloseList() = 0;
    virtual void ButtonClicked(const VPoint& point) = 0;
    virtual VFrameTextEdit* CreateEditor() = 0;
    virtual void ApplyChoiceToEditor() = 0;

    // The list key handler's and the deactivation handler's messages (Win32 numbers:
    // 6 activate, 28 application activation, 256 key down with a virtual key, 258 a
    // character); answers whether the message was taken.
    static bool HandleListMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    static VDropDown* GetOpenDropDown() { return gOpen; }

    void SetEditable(bool on) { fEditable = on; }
    void SetFramed(bool on) { fFramed = on; }
    bool IsFramed() const { return fFramed; }
    bool IsOpen() const { return fOpen; }
    bool WasCancelled() const { return fCancelled; }
    bool IsCommitting() const { return fCommitting; }
    uint8_t GetLoopDepth() const { return fLoopDepth; }
    VDropWindow* GetDropWindow() const { return fDropWindow; }
    VFrameTextEdit* GetEditor() const { return fEditor; }
    // Ends the loop: cancelled (Escape, a click outside) or not.
    void CloseListLoop(bool cancelled)
    {
        fOpen = false;
        if (cancelled)
            fCancelled = true;
    }

protected:
    void DeleteEditor();
    void SetEditor(VFrameTextEdit* editor) { fEditor = editor; }
    void SetCommitting(bool on) { fCommitting = on; }
    void SetCancelled(bool on) { fCancelled = on; }
    VPainter* GetHeldPainter() const { return fPainter; }
    bool fButtonPushed = false;

private:
    // One pass over the queued events; false when nothing can ever arrive.
    bool ServeEvents();
    void DispatchToDropWindow(const TbEventRecord& event);

    static inline VDropDown* gOpen = nullptr;
    VPainter* fPainter = nullptr;
    VDropWindow* fDropWindow = nullptr;
    VFrameTextEdit* fEditor = nullptr;
    bool fEditable = false;
    bool fOpen = false;
    bool fCancelled = false;
    bool fCommitting = false;
    bool fFramed = true;
    uint8_t fLoopDepth = 0;
};

// The list of a text drop-down: one row per choice, the current choice pushed.
class VTextDropDownList : public VScrolledView {
public:
    VTextDropDownList(VFrame* parent, VArrayValue* choices, int32_t rowHeight, bool fontList);

    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    bool MouseUp(VClic& click) override;
    void MouseMovedInside(const VPoint& point) override;
    int32_t KeyDown(const TbEventRecord& key) override;
    int32_t GetVerticalLineStep(bool) override { return fRowHeight; }
    int32_t AdjustVerticalDelta(int32_t dy) override;

    void SelectRow(int32_t row);
    int32_t GetCurrentRow() const;
    int32_t GetRowHeight() const { return fRowHeight; }
    const std::u16string& GetTypedPrefix() const { return fPrefix; }

private:
    void SelectAndNotify(int32_t row);
    void RedrawNow();

    VArrayValue* fChoices;
    int32_t fRowHeight;
    std::u16string fPrefix;
    uint32_t fLastKeyTime = 0;
    bool fFontList;
};

// Declared for icon lists; no behaviour of its own.
class VIconDropDownList : public VScrolledView {
public:
    using VScrolledView::VScrolledView;
};

class VTextDropDown : public VDropDown {
public:
    explicit VTextDropDown(VFrame* parent);
    VTextDropDown(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId);
    ~VTextDropDown() override;

    OSType GetKind() const override { return "XDRP"_os; }
    int32_t KeyDown(const TbEventRecord& key) override;
    bool CanLoseFocus() const override;
    void EnsureValue() override;
    int32_t GetCursorAt(const VPoint& point) const override;
    void MouseWheel(const VWheelEvent& event) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;

    bool HasChoices() const override;
    int32_t GetListHeight(int32_t maximum) override;
    void DrawContent(VPainter& painter, const VRect& rect) override;
    void FillList(VDropWindow& window) override;
    void CloseList() override;
    void ButtonClicked(const VPoint& point) override;
    VFrameTextEdit* CreateEditor() override;
    void ApplyChoiceToEditor() override;

    // Takes the filter (owned; the one before is deleted).
    void SetInputFilter(VInputFilter* filter);
    // Accepted unless the parent refused the typed value, which is then put back.
    bool Commit();
    void SetMaximumRows(int16_t rows) { fMaxRows = rows > 0 ? rows : 5; }
    int16_t GetMaximumRows() const { return fMaxRows; }
    int16_t GetRowHeight() const { return fRowHeight; }
    bool IsFontList() const { return fFontList; }
    VTextDropDownList* GetListView() const { return fList; }
    VViewScroller* GetListScroller() const { return fScroller; }
    VInputFilter* GetInputFilter() const { return fFilter.get(); }

private:
    VArrayValue* Choices() const;
    void BuildChoices(VResourceFile* file, const std::vector<uint8_t>& d);

    std::unique_ptr<VInputFilter> fFilter;
    VViewScroller* fScroller = nullptr;
    VTextDropDownList* fList = nullptr;
    int16_t fMaxRows = 5;
    int16_t fRowHeight;
    bool fFontList = false;
    bool fCommitAfterClose = false;
};
