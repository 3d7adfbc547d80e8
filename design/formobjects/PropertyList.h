// The form editor's property list: a cell view of two columns, one row per visible
// line, listing the properties of what the editor has selected (or of the form when
// nothing is), grouped in collapsible sections. Sections, items and displayer kinds
// come from 'XTH#' 2000, 'XTHM', 'XTV#' 2000 and 'XCOM' 2000; which rows show is
// worked out anew for every selection from the property tables, the objects' answers
// and the synonym groups. An edited value changes the value of the property's
// command; the list tells its owner (the property window), which hands it to the
// editor.
#pragma once

#include "design/formobjects/PropertyEditors.h"
#include "framework/views/VCellView.h"
#include "framework/windows/VCommandMgr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LayoutEditor;

inline constexpr ResType kSectionOrderType = MakeOSType('X', 'T', 'H', '#');
inline constexpr ResType kSectionType = MakeOSType('X', 'T', 'H', 'M');
inline constexpr ResType kSectionIdsType = MakeOSType('X', 'T', 'V', '#');
inline constexpr ResType kListStateType = MakeOSType('P', 'R', 'L', 'A');
inline constexpr int16_t kPropertyListResources = 2000;
// The saved state: 12 bytes of the window's, then one expanded flag per shown section.
inline constexpr int32_t kListStateHeader = 12;
// The notification that leaves no row current.
inline constexpr int32_t kNoCurrentRowNotice = -972;

// One domain of the list: a number, a name, two values (the first the display mode)
// and the section numbers it shows. Read from an 'XDOM' body: u32 number, Pascal
// name, u32, u32, then u32 section numbers to the end.
class CCustomThemeList : public VObject {
public:
    CCustomThemeList() = default;
    CCustomThemeList(int32_t number, const std::string& name, int32_t first, int32_t second,
        std::vector<int32_t> sections)
        : fNumber(number), fName(name), fFirst(first), fSecond(second), fSections(std::move(sections))
    {
    }
    // False (nothing changed) when the body is shorter than its fixed part.
    bool Read(const uint8_t* bytes, int32_t size);
    int32_t Number() const { return fNumber; }
    const std::string& Name() const { return fName; }
    int32_t First() const { return fFirst; }
    int32_t Second() const { return fSecond; }
    const std::vector<int32_t>& Sections() const { return fSections; }

private:
    int32_t fNumber = 0;
    std::string fName;
    int32_t fFirst = 0, fSecond = 0;
    std::vector<int32_t> fSections;
};

// The change the list reports when a line width is asked for (the chooser's Other...),
// with the command of the chooser's property.
inline constexpr int32_t kAskLineWidthProperty = 999;
// The command of the line-width chooser's menu ('XMNU' 9017 of the list's resources).
inline constexpr int32_t kLineWidthMenuCommand = 9016;

class PropertyList : public VCellView {
public:
    explicit PropertyList(VFrame* parent);
    ~PropertyList() override;

    // Builds the sections and items; the widest item name in pixels.
    int32_t BuildFromResources();
    void SetDomain(const CCustomThemeList* domain);
    // The saved expanded flags (from byte 12 of the state) onto the shown sections.
    void ApplySavedState(const std::vector<uint8_t>& state);
    // The 12 bytes of the window's settings, then the shown sections' flags.
    std::vector<uint8_t> SavedState(const uint8_t header[6]) const;
    // With an editor the list switches to it; refresh rebuilds the rows.
    void Update(LayoutEditor* editor, bool refresh);
    void SelectRow(int32_t row, bool scroll, int32_t direction);
    PropertyDisplayer* FindRowDisplayer(int32_t row) const;
    TruePropertyDisplayer* FindDisplayerById(int32_t id) const;
    // A click on a row (from 1) at x pixels from the row's left, with the modifiers.
    void ClickRow(int32_t row, int32_t column, int32_t x, uint16_t modifiers, const VClic* click);
    // The window's show-themes choice: kept, it changes nothing shown.
    void SetShowThemes(bool on) { fShowThemes = on; }
    // Told when the value of a property's command changed through the list.
    void SetChangeHandler(std::function<void(int32_t id, VCommand& command)> handler)
    {
        fChanged = std::move(handler);
    }
    // The list's command of a property id (from 'XCOM' 2000), null when none.
    VCommand* PropertyCommand(int32_t id) const;
    // The current row's control shown and focused again (while the list has the focus),
    // its whole value offered to the typing: after the values were filled in.
    void ReactivateCurrent();
    // The command changed through a control of the list: the owner is told.
    void CommandChanged(int32_t id);

    // ---- View operations
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    int32_t KeyDown(const TbEventRecord& event) override;
    void LoseFocus(VFrame* newFocus) override;
    void SetFocused() override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    void Close() override;
    VCommand* FindCommand(int32_t id) override;
    void DrawCell(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t column, int32_t row, int32_t x,
        int32_t y, int32_t width, int32_t height, bool currentPane, int16_t layer, intptr_t arg) override;
    bool PassCellClick(VCellScrolledView* pane, VClic& click) override;

    // ---- State
    LayoutEditor* Editor() const { return fEditor; }
    void ForgetEditor(const LayoutEditor* editor)
    {
        if (fEditor == editor)
            fEditor = nullptr;
    }
    const std::vector<std::unique_ptr<ThemePropertyDisplayer>>& AllSections() const { return fSections; }
    const std::vector<ThemePropertyDisplayer*>& ShownSections() const { return fShown; }
    const std::vector<TruePropertyDisplayer*>& AllItems() const { return fItems; }
    PropertyDisplayer* Current() const { return fCurrent; }
    int32_t CurrentRow() const { return fCurrent ? fCurrent->Row() : 0; }
    int32_t LargestId() const { return fLargestId; }
    int32_t WidestName() const { return fWidest; }
    int32_t DisplayMode() const { return fMode; }
    bool ShowThemes() const { return fShowThemes; }
    // The applicability of the last update (index: the property id).
    const std::vector<uint8_t>& Applicability() const { return fBuffer; }
    // The clock of the type-ahead (ticks); tests give their own.
    void SetTickSource(std::function<uint32_t()> ticks) { fTicks = std::move(ticks); }
    const std::string& TypedPrefix() const { return fPrefix; }
    int32_t Beeps() const { return fBeeps; }

private:
    void SplitColumns();
    void ReleaseControls();
    bool EditorAllowsChanges() const;
    bool IsUserModeEditor() const;
    void Beep();
    bool HasFocus() const;
    void TypeAhead(uint8_t c);

    std::vector<std::unique_ptr<ThemePropertyDisplayer>> fSections;
    std::vector<ThemePropertyDisplayer*> fShown;
    std::vector<TruePropertyDisplayer*> fItems;  // sorted by name
    std::vector<std::string> fNames;
    VCommandMgr fCommands;
    std::string fPrefix;
    uint32_t fLastKey = 0;
    LayoutEditor* fEditor = nullptr;
    PropertyDisplayer* fCurrent = nullptr;
    PropertyDisplayer* fPrevious = nullptr;
    int32_t fLargestId = 0;
    int32_t fWidest = 0;
    int32_t fMode = 0;
    bool fSelecting = false;
    bool fShowThemes = false;
    bool fHasFocus = false;
    int32_t fBeeps = 0;
    std::vector<uint8_t> fBuffer;
    std::function<void(int32_t, VCommand&)> fChanged;
    std::function<uint32_t()> fTicks;
};
