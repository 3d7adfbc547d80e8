// One pane of a method's text: a scrolled view over an ME_Document that measures and
// draws the lines (gutter with line numbers, fold markers and guides, the colour and
// face of each style run, the selection and the caret) and turns keys, clicks, the
// wheel and menu commands into document operations. The caret and the selection are
// drawn by repainting the pane.
#pragma once

#include "design/methodeditor/ListLineDrag.h"

#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodSelection.h"
#include "framework/views/VScroller.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VPainter;

// Menu commands (menu × 65536 + item) of the menus as they stand in the program's
// resources.
inline constexpr int32_t MenuCommand(int16_t menu, int16_t item) { return int32_t(menu) << 16 | item; }
inline constexpr int32_t kMethodCloseCommand = MenuCommand(1400, 3);
inline constexpr int32_t kMethodSaveCommand = MenuCommand(1400, 5);
inline constexpr int32_t kMethodRevertCommand = MenuCommand(1400, 6);
inline constexpr int32_t kMethodPrintCommand = MenuCommand(1400, 9);
inline constexpr int32_t kMethodUndoCommand = MenuCommand(1500, 1);
inline constexpr int32_t kMethodRedoCommand = MenuCommand(1500, 2);
inline constexpr int32_t kMethodCutCommand = MenuCommand(1500, 4);
inline constexpr int32_t kMethodCopyCommand = MenuCommand(1500, 5);
inline constexpr int32_t kMethodPasteCommand = MenuCommand(1500, 6);
inline constexpr int32_t kMethodClearCommand = MenuCommand(1500, 7);
inline constexpr int32_t kMethodSelectAllCommand = MenuCommand(1500, 8);
inline constexpr int32_t kMethodSyntaxCheckCommand = MenuCommand(300, 2);
// Go to line and expand selection have no item in the shipped Method menu (its third
// item is a separator, its tenth "Macros"): Ctrl+L goes to a line; expanding is
// reached by its number alone, kept off the menu's items.
inline constexpr int32_t kMethodGoToLineCommand = MenuCommand(300, 3);
inline constexpr int32_t kMethodExpandCommand = MenuCommand(300, 1010);
inline constexpr int32_t kMethodFindCommand = MenuCommand(300, 4);
inline constexpr int32_t kMethodFindNextCommand = MenuCommand(300, 5);
inline constexpr int32_t kMethodReplaceCommand = MenuCommand(300, 6);
inline constexpr int32_t kMethodCommentCommand = MenuCommand(300, 8);
inline constexpr int32_t kMethodUncommentCommand = MenuCommand(300, 9);
// Commands without an item of their own in the shipped menus (the context menu and
// keys reach them).
inline constexpr int32_t kMethodCollapseAllCommand = MenuCommand(300, 1008);
inline constexpr int32_t kMethodExpandAllCommand = MenuCommand(300, 1009);
inline constexpr int32_t kMethodToggleCommentCommand = MenuCommand(300, 1014);
inline constexpr int32_t kMethodSwapLinesCommand = MenuCommand(300, 1015);
// The window's lists: shown or hidden, their layout kept for the structure.
inline constexpr int32_t kMethodToggleListsCommand = MenuCommand(300, 1502);
inline constexpr int32_t kMethodSaveLayoutCommand = MenuCommand(300, 1021);
// The method's properties dialog (the tool bar's "me_tb_19", the context menu's first item).
inline constexpr int32_t kMethodPropertiesCommand = MenuCommand(300, 1025);
inline constexpr int32_t kMethodBracketModeCommand = MenuCommand(300, 1017); // + mode 0, 1, 2
inline constexpr int32_t kMethodFindPreviousCommand = MenuCommand(300, 1103);
inline constexpr int32_t kMethodFindSelectionCommand = MenuCommand(300, 1104);
inline constexpr int32_t kMethodReplaceNextCommand = MenuCommand(300, 1107);
inline constexpr int32_t kMethodReplacePreviousCommand = MenuCommand(300, 1108);
// The pane's context menu: item n of menu 1312 is command 1312 + n.
inline constexpr int16_t kMethodContextMenu = 1312;
// Its "Clipboards" item opens the list of the copied and the numbered texts.
inline constexpr int16_t kMethodClipboardsSubmenu = 237;
// The context menu's command (1313 .. 1332) as a command of the pane, 0 for none.
int32_t ContextMenuCommand(int32_t number);
// The cursors over a selection that can be dragged: moving it, copying it (Ctrl).
inline constexpr int32_t kMethodDragMoveCursor = 601;
inline constexpr int32_t kMethodDragCopyCursor = 602;

// List 175 is the backup progress of the shipped resources: the prompts take 1312.
inline constexpr int16_t kListMethodEditorPrompts = 1312;

// A text drag near a pane's edge (within 10 pixels of a side that can still scroll, the
// pane larger than 30 pixels each way) scrolls it by the overshoot; the first step
// waits 10 ticks, each next one a tick less, down to 2.
inline constexpr int32_t kTextDragScrollMargin = 10;
inline constexpr int32_t kTextDragFirstScrollDelay = 10;
inline constexpr int32_t kTextDragLeastScrollDelay = 2;
// The scroll of a drag at (x, y) of the visible area; false when it does not scroll.
bool TextDragScrollAmount(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scrollX, int32_t scrollY,
                          int32_t extentWidth, int32_t extentHeight, int32_t* dx, int32_t* dy);

// A line of the Explorer let go at a point of the screen: its name goes in at the text
// position under the point of the method pane there, as one undoable step. False when
// no pane that may change lies there.
bool DropExplorerNameAtScreen(int32_t screenX, int32_t screenY, const std::u16string& name);

class ME_EditorView : public VScrolledView {
public:
    ME_EditorView(VFrame* parent, ME_Document* document);
    ~ME_EditorView() override;

    ME_Document* Document() const { return fDocument; }
    // A split pane's view: another pane on the same document, scrolled alike.
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;

    // ---- Drawing
    void Draw(VPainter& painter) override;
    // Line height, ascent and the widths of "9" and "W" in the method font.
    void Measure(VPainter& painter);
    int32_t LineHeight() const { return fLineHeight; }
    int32_t NumberWidth() const;
    int32_t GutterWidth() const;
    int32_t TextLeft(int32_t level) const;
    // The top of a shown line in content coordinates (hidden lines take no space).
    int32_t LineTop(int32_t line) const;
    // The shown line at a content y (the last one below the text).
    int32_t LineAtY(int32_t y) const;
    // The text offset nearest to a content point, and the point of an offset.
    int32_t OffsetAt(int32_t x, int32_t y);
    void PointOf(int32_t offset, int32_t* x, int32_t* y);
    // The extent follows the shown lines; the caret is scrolled into view.
    void Changed(bool reveal = true);
    const ME_Caret& Caret() const { return fCaret; }
    // The pixel width of a line: its text without runs and its indentation; -1 while
    // no painter can be had.
    int32_t MeasureLine(int32_t line);
    // The scroll extent: the shown lines' height, and the widest line + 100 when it
    // is wider than the pane.
    void ApplyExtent(int32_t widestLine);
    // The document went first: the pane no longer reaches it.
    void ForgetDocument() { fDocumentGone = true; }

    // ---- Dragging the selection
    // A press strictly inside the selection (by characters, allow drag on, no Shift)
    // starts a drag of it; each move finds the pane and the text position under the
    // mouse (-2 inside the dragged selection itself), the release drops it there:
    // moved, or copied with Ctrl or into another method. Not dropped, the caret goes
    // to the press.
    bool IsDraggingText() const;
    // The pane whose selection is being dragged (null: none), and the end of its drag
    // at a point of the screen (a release the window saw outside its panes).
    static ME_EditorView* TextDragSource();
    static void EndTextDrag(int32_t screenX, int32_t screenY, bool copy);
    // The insertion mark a drag over this pane shows, -1 for none.
    int32_t DropMark() const { return fDropMark; }
    // The drag's step at a point of the screen; the release there.
    void TrackTextDrag(int32_t screenX, int32_t screenY, bool copy);
    void FinishTextDrag(int32_t screenX, int32_t screenY, bool copy);
    // The pane under a point of the screen (in the window in front there), and the
    // text position under it.
    static ME_EditorView* PaneAtScreen(int32_t screenX, int32_t screenY);
    int32_t OffsetAtScreen(int32_t screenX, int32_t screenY);
    // A point of this pane's content on the screen.
    void ContentToScreen(int32_t x, int32_t y, int32_t* screenX, int32_t* screenY) const;

    // ---- Drops of the framework's drags
    // The pane takes "__METHOD_EDITOR__" (another pane's selection: moved, or copied
    // with Ctrl or into another method), "__OBJECT7Q__" (an object's name from a list,
    // the drag's text, inserted at the drop) and "__SCRAP__" (a drag whose scrap holds
    // text, inserted at the selection at the pane's next idle as one paste); none on a
    // method that is not editable.
    const VDragDropProperties* GetDragProperties() const override;
    bool AcceptsDrop(const VDragDropDragger& dragger, const VPoint& point) override;
    void Drop(const VDragDropDragger& dragger, const VPoint& point, intptr_t state) override;
    const std::u16string& PendingDroppedText() const { return fPendingDrop; }

    // ---- Keys, mouse and commands
    int32_t KeyDown(const TbEventRecord& event) override;
    bool MouseDown(VClic& click) override;
    // The context menu (1312) at the click; its choice runs as a pane command.
    bool RightMouseDown(VClic& click) override;
    bool MouseUp(VClic& click) override;
    void MouseDragged(const VClic& click) override;
    // The window hands the pane the mouse while its button is held (selection and
    // text drags).
    bool TracksWhilePressed() const override { return true; }
    void MouseWheel(const VWheelEvent& event) override;
    void Idle(int32_t arg) override;
    void SetFocused() override;
    void LoseFocus(VFrame* newFocus) override;
    int32_t GetCursorAt(const VPoint& point) const override;
    int32_t GetVerticalLineStep(bool) override { return fLineHeight; }
    int32_t GetHorizontalLineStep(bool) override { return 30; }
    int32_t GetVerticalPageStep(bool) override { return std::max<int32_t>(fLineHeight, GetHeight() - fLineHeight); }
    int32_t GetHorizontalPageStep(bool) override { return std::max<int32_t>(30, GetWidth() - 30); }
    // True when the pane took the command.
    bool HandleMenuCommand(int32_t command, bool shift = false);
    // Enabled state of a command (the menu's state while the pane is active).
    bool IsCommandEnabled(int32_t command) const;
    // The menu items of the pane's commands enabled or greyed (UpdateCommandStates);
    // with `all` every one of them enabled again (the pane leaves the front).
    void UpdateCommandStates(bool all = false) const;
    // The opener a typed closer is flashing (from, to), shown in the phases left.
    int32_t FlashPhase() const { return fFlashPhase; }
    int32_t FlashFrom() const { return fFlashFrom; }
    int32_t FlashTo() const { return fFlashTo; }
    // Commands the pane leaves to its window (save, close, print).
    std::function<bool(int32_t command)> windowCommand;

private:
    struct Segment {
        int32_t from, to; // text offsets of the characters drawn
        double x, width;
        int entry;        // style entry, -1 plain
        bool tab;
    };
    std::vector<Segment> LayOut(VPainter& painter, int32_t line, double left);
    void UseEntry(VPainter& painter, int entry, bool colour);
    void DrawGutter(VPainter& painter, int32_t firstY, int32_t lastY);
    void DrawLine(VPainter& painter, int32_t line, int32_t y);
    void DrawSelection(VPainter& painter);
    void RevealSelection();
    void MoveVertically(int direction, bool extend);
    void Typed(const std::u16string& text);
    VPainter* Painter();
    void DonePainter();

    ME_Document* fDocument;
    bool fDocumentGone = false;
    int32_t fDropMark = -1;
    bool fTextWasDropped = false;
    std::u16string fPendingDrop;
    bool fHasPendingDrop = false;
    int32_t fLineHeight = 14, fAscent = 11, fWidth9 = 7, fWidthW = 9;
    bool fMeasured = false;
    ME_Caret fCaret;
    int32_t fDragMode = 0; // 0 characters, 1 words, 2 lines
    int32_t fRememberedX = -1;
    uint32_t fNextDragStep = 0;
    int32_t fSeenChange = -1;
    int32_t fFlashPhase = 0, fFlashFrom = 0, fFlashTo = 0;
    uint32_t fFlashNext = 0;
    // Ticks after a change before the suggestion shows; the time it is due (0: none).
    static constexpr uint32_t kSuggestionDelay = 90;
    uint32_t fSuggestAt = 0;
    void ShowSuggestion();
    void StartFlash(char16_t typed);
    void StopFlash();
};
