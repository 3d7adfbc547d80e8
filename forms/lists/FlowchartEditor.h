// The flowchart method editor: a method drawn as boxes of tokenised code joined by
// links (the next box, and for a test box the box when the test is false). The
// flowchart lives in the method's 'CC7Q' resource; its window carries the kind 'ORGA'.
//
// Stored form (memory order; the storage converts it as it converts method code):
//   8 bytes the window rectangle, 16-bit box count, then per box a 16-bit size (its
//   code length + 18) and that many bytes of the box:
//     0 2 next box (1-based, 0 none)  2 2 code length  4 2 other box  6 1 kind (0
//     action, 1 test)  7 1 reserved  8 8 rectangle (top, left, bottom, right; each pair
//     kept as one 32-bit word, top and bottom the high halves, so that the file holds
//     the four words in order)  16 the code's tokens, then 2 zero bytes.
// Scrap form 'CC7Q' (the program's own scrap only): 16-bit count n, then per box in
//   selection order: the rectangle in view coordinates (8), kind (1), a byte without
//   meaning, next and other box as positions 1..n in the copy (0 none), the text
//   length and the box's code as text.
// Stored and scrap data are outside input: a count, a size or a text that runs past the
// data, or a link outside 0..n, refuses the whole of it.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct TbWindow;

inline constexpr ResType kFlowchartType = 0x43433751; // 'CC7Q'
inline constexpr uint32_t kFlowchartWindowKind = 0x4F524741; // 'ORGA'
inline constexpr ResType kFlowchartPictureType = 0x504E4766; // 'PNGf'
inline constexpr uint8_t kActionBox = 0;
inline constexpr uint8_t kTestBox = 1;
inline constexpr OSErr kFlowchartDamaged = -1;

// Tools and palette cells.
enum : int16_t { kToolActionBox = 0, kToolTestBox = 2, kToolSelect = 4 };
inline constexpr int16_t kPaletteCellSize = 22;
inline constexpr int16_t kResizeCursor = 300;
inline constexpr int16_t kLinkCursor = 301;
inline constexpr int16_t kNewBoxCursor = 353;
// The palette's icons, a lit cell showing its icon + 3000, and the padlock's.
inline constexpr int32_t kPaletteIcons[5] = { 2010, 3001, 3002, 3003, 2501 };
inline constexpr int32_t kLitPaletteIcon = 3000;
inline constexpr int32_t kPadlockOpenIcon = 401;
inline constexpr int32_t kPadlockClosedIcon = 400;
inline constexpr int16_t kFlowchartScrollMax = 30000;
inline constexpr int16_t kScrollArrowStep = 20;
inline constexpr int16_t kScrollBarSize = 15;

// Menu commands the window answers.
inline constexpr int32_t kFlowchartUndo = (1500 << 16) | 1;
inline constexpr int32_t kFlowchartCut = (1500 << 16) | 4;
inline constexpr int32_t kFlowchartCopy = (1500 << 16) | 5;
inline constexpr int32_t kFlowchartPaste = (1500 << 16) | 6;
inline constexpr int32_t kFlowchartClear = (1500 << 16) | 7;
inline constexpr int32_t kFlowchartSelectAll = (1500 << 16) | 8;
inline constexpr int32_t kFlowchartSave = (1400 << 16) | 5;
inline constexpr int32_t kFlowchartRevert = (1400 << 16) | 6;
inline constexpr int32_t kFlowchartPrint = (1400 << 16) | 9;
// The tools menu, in the bar while a flowchart window is in front.
inline constexpr int16_t kFlowchartToolsMenu = 291;
inline constexpr int32_t kFlowchartActionTool = (291 << 16) | 1;
inline constexpr int32_t kFlowchartTestTool = (291 << 16) | 2;
inline constexpr int32_t kFlowchartMakeStart = (291 << 16) | 3;

struct FlowchartBox {
    int16_t next = 0;
    int16_t other = 0;
    uint8_t kind = kActionBox;
    uint8_t reserved = 0;
    TbRect rect {}; // diagram coordinates
    std::vector<uint8_t> code; // the tokens
    bool operator==(const FlowchartBox& o) const
    {
        return next == o.next && other == o.other && kind == o.kind && reserved == o.reserved && rect.top == o.rect.top &&
               rect.left == o.rect.left && rect.bottom == o.rect.bottom && rect.right == o.rect.right && code == o.code;
    }
};

// --- Stored and scrap forms ---
std::vector<uint8_t> StoredFlowchart(const TbRect& windowRect, const std::vector<FlowchartBox>& boxes);
OSErr ParseStoredFlowchart(const uint8_t* data, size_t size, TbRect* windowRect, std::vector<FlowchartBox>* boxes);
// The method's 'CC7Q' resource: read (the resource layer's error when it is missing,
// kFlowchartDamaged when it does not hold a sound flowchart; nothing changes then), and
// replaced and written out with the structure.
OSErr LoadFlowchart(int16_t method, std::vector<FlowchartBox>* boxes, TbRect* windowRect);
OSErr StoreFlowchart(int16_t method, const std::vector<FlowchartBox>& boxes, const TbRect& windowRect);
// Whether the method's stored code is a flowchart. The 'CC7Q' of both kinds has the
// same outer layout; a line-code method is always stored structured (a negative line
// count, or 0 when empty) and a flowchart with its positive box count, so the sign tells
// them apart and nothing else is read.
bool IsFlowchartMethod(int16_t method);
// The code of a new flowchart method under a new 'CC7Q' number: one action box at 50,
// 50, 150, 150. The number, 0 when it could not be stored.
int16_t NewFlowchartMethodCode();

// A box's code as text, and text tokenised into code.
std::string BoxCodeText(const std::vector<uint8_t>& code);
std::vector<uint8_t> BoxCodeOfText(const std::string& text);

// --- The window's record ---
class FlowchartWindow {
public:
    explicit FlowchartWindow(int16_t method = 0) : fMethod(method) {}

    // The boxes and rectangle of the method; false (nothing changed) when they could
    // not be read.
    bool Load();
    // Only when editable and modified (a flowchart without boxes gets one action box at
    // 50, 50, 150, 150); `always` stores whatever the state, as a close does.
    OSErr Save(bool always = false);

    int16_t Method() const { return fMethod; }
    std::vector<FlowchartBox>& Boxes() { return fBoxes; }
    const std::vector<FlowchartBox>& Boxes() const { return fBoxes; }
    // Box numbers from 1, in selection order.
    const std::vector<int16_t>& Selection() const { return fSelection; }
    void Select(int16_t box, bool add);
    void Toggle(int16_t box);
    void SelectAll();
    void ClearSelection() { fSelection.clear(); }
    bool IsSelected(int16_t box) const;

    bool editable = true;
    bool modified = false;
    int16_t tool = kToolSelect;
    int16_t scrollH = 0, scrollV = 0;
    TbRect windowRect {};
    int16_t viewWidth = 335, viewHeight = 205;

    // --- Editing: each keeps an undo copy first; false when nothing was done ---
    int16_t NewBox(uint8_t kind, int16_t viewH, int16_t viewV);
    bool DeleteBox(int16_t box);
    bool ClearSelected();
    bool Duplicate();
    bool MakeStart();
    bool SetLink(int16_t box, bool otherExit, int16_t target);
    bool MoveSelected(int16_t dh, int16_t dv);
    bool ResizeBox(int16_t box, const TbRect& rect);
    // Every box meeting the band (diagram coordinates) is selected; with `toggle` each
    // changes its state, else the old selection goes first.
    void SelectInBand(const TbRect& band, bool toggle);
    // The box's code edited in the formula editor; true when accepted (the box then
    // holds the new code).
    bool EditBoxCode(int16_t box);
    bool Undo();
    // The selected box is the only one and the view centres its top-left corner; a
    // number outside 1..count selects nothing.
    bool ShowBox(int16_t box);
    // The view moved by that many pixels, kept within 0 .. 30,000 minus the view's
    // size; false when it did not move. An arrow of a scroll bar moves 20 pixels, a
    // page the view's size rounded down to a multiple of 20.
    bool ScrollBy(int32_t dh, int32_t dv);
    int16_t PageStep(bool horizontal) const;
    // The window was resized or zoomed: its rectangle, stored with the flowchart, and the
    // view follow it, and the flowchart counts as modified.
    void WindowSized();
    // The box under a diagram point: the last one whose rectangle holds it; 0 none.
    int16_t BoxAt(int16_t h, int16_t v) const;
    // What a press at a diagram point does to the box under it: kZoneLink for a link
    // exit (the next box's, or for a test box within 15 pixels of a side the other
    // box's, *otherExit set), kZoneResize on a selected box's handle, else kZoneBox or
    // kZoneNone.
    enum Zone : uint8_t { kZoneNone, kZoneBox, kZoneLink, kZoneResize };
    Zone ZoneAt(int16_t h, int16_t v, int16_t* box = nullptr, bool* otherExit = nullptr) const;
    // The cursor for the pointer at a diagram point: 352 with a box tool, 301 over a
    // link exit, 300 over a resize handle, 0 the arrow (also when not editable).
    int16_t CursorAt(int16_t h, int16_t v) const;

    // --- Scrap ---
    std::vector<uint8_t> ScrapOfSelection() const;
    // False, with a beep and nothing changed, for a damaged record.
    bool Paste(const uint8_t* data, size_t size);
    // The picture of the copy: the selected boxes and the links among them drawn with
    // the selection's top-left at (10, 10) (0 where it starts closer than 11 pixels to
    // the diagram's edge), the selection's size plus 20 pixels, as PNG bytes. The
    // toolbox records no pictures, so the scrap carries these pixels as 'PNGf' in
    // place of a 'PICT'. Empty without a selection.
    std::vector<uint8_t> PictureOfSelection() const;
    // Copy: 'CC7Q' and 'PNGf' into the program's scrap; Cut: copy then clear.
    bool Copy();
    bool Cut();
    bool PasteFromScrap();

    // --- Commands ---
    bool RunCommand(int32_t command);
    bool CommandEnabled(int32_t command) const;

    // --- Drawing and printing ---
    // The largest right and bottom edges plus 30.
    void Extent(int16_t* width, int16_t* height) const;
    // Boxes and links drawn into the current port, moved by the scroll offsets.
    void Draw() const;
    // What follows the mouse during a drag, drawn in exclusive-or into the current port
    // (view coordinates) so that drawing it again takes it away: the outlines of the
    // selected boxes moved by (dh, dv) on the 10-pixel grid and stopped at the diagram's
    // left and top edges, in the gray pattern; a dotted rubber band; a rubber line.
    void DrawMoveOutlines(int16_t dh, int16_t dv) const;
    static void DrawRubberBand(const TbRect& band);
    static void DrawRubberLine(const TbPoint& from, const TbPoint& to);
    // The pages of a printable page of that size: (extent / page + 1) each way.
    int32_t PageCount(int16_t pageWidth, int16_t pageHeight) const;
    // The pages printed through the print job, column by column; the offsets come back.
    void Print();

    TbWindow* window = nullptr;
    uint32_t lastClick = 0;
    int16_t lastClickedBox = 0;

private:
    void KeepUndo();
    int16_t fMethod = 0;
    std::vector<FlowchartBox> fBoxes;
    std::vector<int16_t> fSelection;
    std::vector<FlowchartBox> fUndoBoxes;
    std::vector<int16_t> fUndoSelection;
    bool fHasUndo = false;
};

// The window of a method's flowchart (brought to the front when open); a box number
// asks for that box to be shown (negative: the process's pending message first).
// `title` (a Pascal string, the method's name) names a new window.
FlowchartWindow* OpenFlowchartWindow(int16_t method, int16_t box = 0, ConstStringPtr title = nullptr);
FlowchartWindow* FrontFlowchartWindow();
// The application event by which another process has the design process open a
// flowchart: its value holds the method in the low word, the box to show in the high.
inline constexpr uint32_t kFlowchartOpenEvent = kFlowchartWindowKind;
// Closes it, saving first unless `withoutSaving`; false when a save failed and the
// close was not forced.
bool CloseFlowchartWindow(FlowchartWindow* flowchart, bool withoutSaving = false, bool force = false);

void StartFlowchartEditor();
void StopFlowchartEditor();
// The front flowchart window's commands; false when there is none or it is not one of
// its commands.
bool RunFlowchartCommand(int32_t command);
