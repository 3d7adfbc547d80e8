// The type-ahead window: a borderless list of the candidates for the word before the
// caret, laid over the editor window below (or, near the screen's bottom, above) the
// caret's line. It follows the typing; the arrow keys move in it, other keys go on to
// the method; a candidate is taken with Return, Tab, a double click, a Ctrl key or one
// of "(", ")", ":" and ";". At most one exists.
#pragma once

#include "framework/windows/VFrame.h"
#include "language/code/CommandTips.h"

#include <cstdint>
#include <memory>
#include <vector>

class ME_EditorView;
class VPainter;

class ME_TipsWindow : public VView {
public:
    static constexpr int32_t kWidth = 250;
    static constexpr int32_t kHeight = 150;
    // More candidates than this leave room for the scroll bar.
    static constexpr int32_t kRowsWithoutScrollBar = 10;
    static constexpr int32_t kScrollBarWidth = 20;

    // Opens over the pane's window at the screen point (x, y): the candidates are
    // sorted and listed, the first one selected.
    ME_TipsWindow(ME_EditorView* pane, std::unique_ptr<CTipInfoArray> candidates, int32_t x, int32_t y, int32_t start,
                  int32_t second);
    ~ME_TipsWindow() override;

    // The window open now (null: none), and its closing (the pane's pointer cleared).
    static ME_TipsWindow* Current();
    static void CloseCurrent();
    // A pane that closes: its window is no longer the open one.
    static void ForgetPane(const ME_EditorView* pane);

    ME_EditorView* Pane() const { return fPane; }
    int32_t Start() const { return fStart; }
    // The candidate of the selected row, -1 for none; the candidate of a row.
    int32_t SelectedIndex() const;
    const CTipInfo* CandidateAt(int32_t row) const;
    int32_t RowCount() const { return int32_t(fRows.size()); }
    int32_t SelectedRow() const { return fSelected; }
    bool Tracking() const { return fTracking; }
    void SetTracking(bool on) { fTracking = on; }
    // The list's column: narrower by the scroll bar past ten candidates.
    int32_t ColumnWidth() const;
    // Up (-1) or down (+1): the selection moves and tracking stops.
    void MoveSelection(int32_t direction);
    // The selected candidate goes in for the word from the start position; the window
    // closes. False when no row was selected.
    bool Accept();
    // After each change: closes when the caret left the word's line or went before
    // its start, the pane is not active or the window moved; while tracking, selects
    // the first row that begins with what was typed since the start.
    void Follow();

    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    int32_t KeyDown(const TbEventRecord& event) override;

private:
    void Reveal();
    struct WindowPlace {
        int32_t x = 0, y = 0, width = 0, height = 0;
        bool operator==(const WindowPlace&) const = default;
    };
    WindowPlace PlaceOfWindow() const;

    ME_EditorView* fPane;
    std::unique_ptr<CTipInfoArray> fCandidates;
    int32_t fStart;
    int32_t fSecond;
    WindowPlace fWindowPlace;
    std::vector<int32_t> fRows; // the candidates' indices, hidden ones left out
    int32_t fSelected = -1;
    int32_t fTop = 0;
    int32_t fRowHeight = 16;
    bool fTracking = false;
    uint32_t fLastClick = 0;
    int32_t fLastClickRow = -1;
};

// Where the window goes for the caret's screen point (x, y): below the line when the
// whole window fits in the work area there, else above it by the method font's size in
// points; at the point itself when the point is outside the work area.
void TipsWindowPlace(int32_t x, int32_t y, int32_t fontSize, int32_t workLeft, int32_t workTop, int32_t workRight,
                     int32_t workBottom, int32_t* left, int32_t* top);

// The document's several candidates open the window over its main pane.
void InstallMethodTipsWindow();
