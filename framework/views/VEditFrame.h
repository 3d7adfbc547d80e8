// The in-place editor of edit boxes and drop-downs: a plain frame holding one styled
// text-edit record of the toolbox, edited in place while its control is focused. An
// input filter, when given, takes over its clicks, keys and text transfer.
#pragma once

#include "framework/views/VInputFilter.h"
#include "framework/windows/VFrame.h"
#include "toolbox/TextEditStyled.h"

#include <cstdint>
#include <string>

class VEditFrame : public VFrame, public VInputFilterFrame {
public:
    VEditFrame(VFrame* parent, const VRect& rect);
    ~VEditFrame() override;

    int32_t SetPosition(int32_t x, int32_t y, int16_t redraw = 1) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    int32_t KeyDown(const TbEventRecord& event) override;
    void LoseFocus(VFrame* newFocus) override;
    void SetFocused() override;
    void SetActive(bool active) override;
    void IdleAll(int32_t arg) override;
    // 1 revert, 3 cut, 4 copy, 5 paste, 6 clear, 7 select all; others to the parent.
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    bool CanPaste(OSType kind) const override { return kind == "TEXT"_os; }
    int32_t GetEditFlags() const override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;

    using VFrame::GetText;
    using VFrame::SetText;
    void SetText(const VString& value) override;
    void GetText(VString& value);
    // 0 left, 1 centre, 2 right.
    void SetAlignment(int32_t alignment);
    void Select(int32_t start, int32_t end);
    void SelectAll() { Select(0, 32767); }

    // The filter; an owned one is deleted with the frame or when replaced.
    void SetFilter(VInputFilter* filter, bool owned);
    VInputFilter* GetFilter() const { return fFilter; }
    void SetEditable(bool on) { fEditable = on; }
    bool IsEditable() const { return fEditable; }
    void SetWantsReturn(bool on) { fWantsReturn = on; }
    bool IsChanged() const { return fChanged; }
    void SetChanged(bool on) { fChanged = on; }
    bool IsUndoable() const { return fUndoable; }
    TbTextEdit* GetRecord() const { return fRecord; }

    // The frame as a filter serves it.
    void FilterGetSelection(int32_t* start, int32_t* end) const override;
    void FilterSetSelection(int32_t start, int32_t end) override { Select(start, end); }
    void FilterGetText(VString& value) override;
    std::u16string FilterWholeText() const override;
    void FilterSetText(const VString& value, bool replaceSelection) override;
    int32_t FilterKeyDown(const TbEventRecord& key) override { return OwnKeyDown(key); }
    void FilterMouseDown(VClic& click) override { OwnMouseDown(click); }
    void FilterSetChanged(bool on) override { fChanged = on; }

private:
    int32_t OwnKeyDown(const TbEventRecord& event);
    void OwnMouseDown(VClic& click);
    void SyncRects();
    void TypeMac(const std::string& bytes);

    TbTextEdit* fRecord = nullptr;
    VInputFilter* fFilter = nullptr;
    bool fOwnsFilter = false;
    bool fChanged = false;
    bool fUndoable = false;
    bool fWantsReturn = false;
    bool fFocusedRecord = false;
    bool fEditable = true;
    std::string fRevertText; // the text as last set, for the revert command
};
