/*
 * Shows a stopped language process in a window with its code, call chain, watches and step
 * buttons, and answers how the process is to go on. RunDebugWindowStop reuses, unhides or creates
 * the process's window, ShowRun points the panes at one run context, and a modal loop follows;
 * DoCommand or Key leaves the answer in fCommand and sets fDone. The stack pane acts on the rest
 * through the window's DoCommand, while the code pane writes break marks and edited lines straight
 * into the loaded code. The DebugProcess record holds the shown or hidden window and the layout
 * and watch handles, which carry over from one window of the process to its next.
 * InstallDebugWindow hooks all this into the debugger, the form services and the scheduler, and
 * RemoveDebugWindow takes it out again.
 */
#include "design/debugger/DebugWindow.h"

#include "app/OwnWindows.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/ProcessWindows.h"
#include "design/debugger/BreakLists.h"
#include "design/debugger/CallChain.h"
#include "design/debugger/LanguageWatches.h"
#include "design/debugger/WatchView.h"
#include "app/ApplicationStart.h"
#include "app/DesignWindowRegistry.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/methodeditor/MethodStyles.h"
#include "forms/services/FormRuntimeServices.h"
#include "forms/windows/ColorIcons.h"
#include "forms/windows/TreeViews.h"
#include "forms/windows/WindowKinds.h"
#include "framework/core/VFramework.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VScrap.h"
#include "host/Display.h"
#include "language/code/CodeDescriptors.h"
#include "language/code/CommandTips.h"
#include "language/code/StructureHelpers.h"
#include "language/code/TokensToText.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/DebuggerHookServices.h"
#include "language/services/PrintServices.h"
#include "storage/PseudoResources.h"
#include "support/services/ShellServices.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/TextEdit.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// The framework's key codes (framework/windows/VKeyCodes.h, whose names the method
// editor's headers also use).
int32_t EventKeyCode(const TbEventRecord& event);
char ShortcutLetter(const TbEventRecord& event);

namespace {

// Compared with EventKeyCode. The function keys are taken as consecutive from F1, so Key turns 162
// into 162 - 158 + 1 = 5, which is F5.
constexpr int32_t kFrameworkReturn = 13, kFrameworkEnter = 152, kFrameworkF1 = 158;
// While this is false a stop on a headless display is answered with kDebugRun and no window is
// made.
bool gOnHeadlessScreen = false;
// Called with the window shown and fDone just cleared, before the modal loop starts, so a command
// given from the hook is not wiped out by the clearing.
std::function<void(ADebugWindow*)> gShownHook;
// The rectangle the next window takes: the last one closed.
TbRect gStandardRect { 0, 0, 0, 0 };

// The code pane starts at kButtonRow + 30 = 65 pixels. The strip above it holds the buttons and
// then two lines of text with baselines at 47 and 61, so these numbers have to move together.
constexpr int16_t kButtonRow = 35;
constexpr int16_t kButtonSize = 24;
constexpr int16_t kSplitter = 5;
constexpr int16_t kScrollWidth = 16;
constexpr int16_t kPlaceCount = 9;

// Places are counted from 1 everywhere outside this table: place 4 is kButtons[3], kDebugRun. The
// letter is drawn when the icon cannot be loaded.
struct ButtonPlace {
    int16_t icon;
    int16_t command;
    char letter; // what the face shows
};
// The order here is the order on the screen, and ButtonRect puts its extra gap before place 6.
// fButtonIcons is indexed by the same place - 1, so a new entry also needs room there.
constexpr ButtonPlace kButtons[kPlaceCount] = {
    { 853, kDebugAbort, 'X' },     { 862, kDebugEdit, 'E' },         { 857, kDebugAbortAndEdit, 'A' },
    { 856, kDebugRun, 'R' },       { 854, kDebugStepInto, 'I' },     { 876, kDebugStepIntoProcess, 'P' },
    { 855, kDebugStepOver, 'O' },  { 863, kDebugStepOut, 'U' },      { 850, kDebugSaveLayout, 'S' },
};

// Makes a window's port current for one block and puts the former port back on every way out,
// early returns included. With a null window the port stays as it is. The saved pointer is not
// owned, so that port has to outlive the scope.
class PortScope {
public:
    explicit PortScope(TbWindow* window) : fSaved(TbPortCurrent())
    {
        if (window)
            TbPortSetCurrent(&window->port);
    }
    ~PortScope() { TbPortSetCurrent(fSaved); }
    PortScope(const PortScope&) = delete;
    PortScope& operator=(const PortScope&) = delete;

private:
    TbPort* fSaved;
};

// Written byte by byte with shifts, so the stream is the same on hosts of either byte order:
// 0x1234 goes out as 34 12, and -1 as FF FF.
void PutLE16(std::vector<uint8_t>& out, int16_t v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((uint16_t(v) >> 8) & 0xFF));
}
void PutLE32(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t((uint32_t(v) >> (8 * i)) & 0xFF));
}
// Puts the bytes together unsigned and converts at the end, so FF FF comes back as -1. The length
// is not tested here; ReadDebugLayout tests it before its first read.
int16_t GetLE16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
int32_t GetLE32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// Loaded code is an array of 4-byte slots, one for each line, so a block of 40 bytes has 10 lines.
// A null or emptied handle counts as none.
int32_t LinesOf(Handle code) { return code && *code ? TbHandleGetSize(code) / 4 : 0; }
// Lines are counted from 1, and a number outside the code gives null. The handle returned still
// belongs to the code block, so a caller that only reads the line must not dispose it.
Handle LineOf(Handle code, int32_t line)
{
    if (line < 1 || line > LinesOf(code))
        return nullptr;
    // A slot holds the 32-bit form of a handle, not a pointer. Copying it out as bytes makes no
    // demand on the alignment of the block.
    uint32_t slot;
    std::memcpy(&slot, *code + (line - 1) * 4, 4);
    return TbHandleFrom32(slot);
}

// A copy of a frame's descriptor for the break manager.
class FrameCodeSource : public ACodeSource {
public:
    explicit FrameCodeSource(ACodeDesc* descriptor) : fDescriptor(descriptor) {}
    // A fresh clone each time, so what the caller keeps does not depend on the frame. fDescriptor
    // itself is only borrowed, and has to stay valid as long as this source is in use.
    ACodeDesc* CopyCodeDesc() override { return fDescriptor ? fDescriptor->Clone() : nullptr; }

private:
    ACodeDesc* fDescriptor;
};

// 0 stands for no run or a run without a line number. Lines start at 1, so callers can test for a
// real line with > 0.
int16_t CurrentLineOf(const RunContext* run) { return run && run->lineNumber ? int16_t(*run->lineNumber) : 0; }


}  // namespace

// kDebugStepIntoProcess sets the request and ShowRun clears it, so it lasts at most until this
// window next shows a run.
bool TraceNextProcessRequested() { return gTraceNextProcess; }
void SetTraceNextProcess(bool on) { gTraceNextProcess = on; }

// ---- The layout stream --------------------------------------------------------------

Handle WriteDebugLayout(const DebugLayout& layout)
{
    // The stream has 24 bytes: version at 0, rectangle at 2, three percentages at 10 and two
    // 32-bit column positions at 16. ReadDebugLayout reads at these fixed offsets, so a change of
    // order or size has to be made in both, with a new version number to keep older streams from
    // being misread.
    std::vector<uint8_t> out;
    PutLE16(out, kDebugLayoutVersion);
    PutLE16(out, layout.rect.top);
    PutLE16(out, layout.rect.left);
    PutLE16(out, layout.rect.bottom);
    PutLE16(out, layout.rect.right);
    for (int16_t p : layout.percents)
        PutLE16(out, p);
    for (int32_t c : layout.columns)
        PutLE32(out, c);
    // Null when there is no memory for it; SaveState then writes neither the layout nor the watch
    // list to the user's resources.
    Handle h = TbHandleNew(int32_t(out.size()));
    if (h)
        std::memcpy(*h, out.data(), out.size());
    return h;
}

// Reads into a local layout and copies it out only after all tests have passed, so a refused
// stream leaves the caller's defaults untouched. Bytes beyond the 24 known ones are ignored.
bool ReadDebugLayout(const uint8_t* bytes, int32_t size, DebugLayout& layout)
{
    constexpr int32_t kSize = 2 + 8 + 6 + 8;
    if (!bytes || size < kSize || GetLE16(bytes) != kDebugLayoutVersion)
        return false;
    DebugLayout read;
    read.rect = TbRect { GetLE16(bytes + 2), GetLE16(bytes + 4), GetLE16(bytes + 6), GetLE16(bytes + 8) };
    for (int i = 0; i < 3; ++i)
        read.percents[i] = GetLE16(bytes + 10 + 2 * i);
    for (int i = 0; i < 2; ++i)
        read.columns[i] = GetLE32(bytes + 16 + 4 * i);
    // Tells CreateDebugWindow that the column positions come from a stream; otherwise it leaves
    // the trees at their own widths.
    read.columnsRead = true;
    // A rectangle that cannot hold the window, or splits outside 0..100, is no layout.
    if (read.rect.bottom - read.rect.top < 200 || read.rect.right - read.rect.left < 200)
        return false;
    for (int16_t p : read.percents)
        if (p < 0 || p > 100)
            return false;
    layout = read;
    return true;
}

// User 3 gets resource -3. Numbers of 0 and below share -1 with user 1.
int16_t DebugLayoutResourceId(int16_t user) { return user > 0 ? int16_t(-user) : int16_t(-1); }

// ---- Indentation --------------------------------------------------------------------

int16_t CodeLineIndent(const std::vector<uint8_t>& kinds, int32_t line)
{
    int32_t level = 0;
    for (int32_t i = 1; i < line && i <= int32_t(kinds.size()); ++i) {
        switch (kinds[size_t(i - 1)]) {
        case kTokWhile: case kTokIf: case kTokFor: case kTokRepeat: ++level; break;
        case kTokCase: level += 2; break;
        case kTokEndWhile: case kTokEndIf: case kTokEndFor: case kTokUntil: --level; break;
        case kTokEndCase: level -= 2; break;
        default: break;
        }
    }
    // A line that closes or divides a block moves back itself. For If, a statement, Else, a
    // statement, End if the results are 0, 1, 0, 1, 0; for Case, branch, body, End case they are
    // 0, 1, 2, 0. The row after the last line has no kind and keeps the running level.
    if (line >= 1 && line <= int32_t(kinds.size())) {
        switch (kinds[size_t(line - 1)]) {
        case kTokEndWhile: case kTokEndIf: case kTokEndFor: case kTokUntil: case kTokElse: case kTokCaseBranch:
            --level;
            break;
        case kTokEndCase: level -= 2; break;
        default: break;
        }
    }
    // Code with more closing lines than opening ones would go below zero, so it is held at the
    // left edge.
    return int16_t(std::max<int32_t>(level, 0));
}

// ---- ACodeView ----------------------------------------------------------------------

ACodeView::ACodeView() : AView("ACodeView", 0x636F6465 /* 'code' */) {}
ACodeView::~ACodeView()
{
    // The view owns both; each is made on first need and may still be null.
    if (fEdit)
        TbTextEditDispose(fEdit);
    if (fArrowIcon)
        TbIconDisposeColor(fArrowIcon);
}

// Text metrics belong to the current port, so the view's port is focused for the measuring and the
// former one put back. The ascent has a fallback, and the height is held at 8 or more because rows
// are found by dividing by it. It has to run before anything that uses VisibleCount or RowRect.
void ACodeView::Measure()
{
    const MethodEditorFont font = GetMethodEditorFont();
    Str255 name = {};
    name[0] = uint8_t(std::min<size_t>(font.name.size(), 255));
    std::memcpy(name + 1, font.name.data(), name[0]);
    // Starts as the number from the font setting, which is what remains if the lookup by name
    // stores nothing.
    int16_t number = font.font;
    TbFontGetNumberByName(name, &number);
    fFontNumber = number;
    fFontSize = font.size > 0 ? font.size : 12;
    TbPort* saved = FocusPort();
    TbTextSetFont(fFontNumber);
    TbTextSetSize(fFontSize);
    TbTextSetStyle(0);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    if (saved)
        TbPortSetCurrent(saved);
    fAscent = info.ascent > 0 ? info.ascent : fFontSize;
    fLineHeight = int16_t(std::max(8, info.ascent + info.descent + info.leading));
}

int16_t ACodeView::VisibleCount() const
{
    // Whole rows only: 205 pixels at a line height of 16 give 12. The answer is at least 1, and 10
    // stands in while nothing has been measured.
    const int16_t h = int16_t(fBounds.bottom - fBounds.top);
    return fLineHeight > 0 ? int16_t(std::max(1, h / fLineHeight)) : 10;
}

void ACodeView::ShowRun(RunContext* run, Handle code, int16_t codeNumber, bool top)
{
    // The line edit goes first, since it refers to the code shown until now. Run and code are
    // borrowed pointers, so a new call is needed whenever either is replaced.
    CancelLineEdit();
    fAnchor = fCaret = TextSpot {};
    fDraggingArrow = false;
    fSelecting = false;
    // Ahead of the scrolling below, which needs the line height.
    Measure();
    fRun = run;
    fCode = code;
    fCodeNumber = codeNumber;
    fTopFrame = top;
    // The first token of each line is kept, so that drawing the indentation need not look into the
    // tokens again. CommitLineEdit has to renew the entry of the line it replaces.
    fKinds.clear();
    const int32_t lines = LinesOf(code);
    for (int32_t i = 1; i <= lines; ++i)
        fKinds.push_back(FirstTokenKind(LineOf(code, i)));
    // One row more than there are lines: the last row stands for the end of the code. It can carry
    // a break mark and the arrow but has no text, so for 10 lines fLineCount is 11.
    fLineCount = int16_t(lines + 1);
    fShownLine = CurrentLineOf(run);
    fOffset = 0;
    ScrollTo(fShownLine - 1 - VisibleCount() / 2);
    SyncScrollers();
    Invalidate();
}

void ACodeView::ScrollTo(int32_t first)
{
    // fFirst is the number of rows hidden above the view. With 30 rows and 12 visible it can reach
    // 18; with fewer rows than fit it stays 0.
    const int32_t last = std::max<int32_t>(0, fLineCount - VisibleCount());
    fFirst = int16_t(std::clamp<int32_t>(first, 0, last));
}

TbRect ACodeView::RowRect(int16_t line) const
{
    // The row may lie above or below the view, as nothing is clipped here. LineAtPoint is the
    // reverse and has to use the same arithmetic.
    const int16_t top = int16_t(fBounds.top + (line - 1 - fFirst) * fLineHeight);
    return TbRect { top, fBounds.left, int16_t(top + fLineHeight), fBounds.right };
}

int16_t ACodeView::LineAtPoint(TbPoint point) const
{
    if (!TbPointInRect(point, fBounds) || fLineHeight <= 0)
        return 0;
    // With 5 rows hidden and a line height of 16, a point 40 pixels below the top gives 5 + 2 + 1
    // = 8. Points outside the view or below the last row give 0.
    const int32_t line = fFirst + (point.v - fBounds.top) / fLineHeight + 1;
    return line >= 1 && line <= fLineCount ? int16_t(line) : 0;
}

// Drawing, hit testing, the selection and the line edit all take the start of the text from here,
// so the caret and the highlight stay over the characters. One indent level is as wide as two
// spaces in the code font, or the font size when there is no port to measure in.
int16_t ACodeView::TextLeft(int16_t line) const
{
    int16_t twoSpaces = int16_t(fFontSize);
    TbPort* saved = FocusPort();
    if (saved) {
        TbTextSetFont(fFontNumber);
        TbTextSetSize(fFontSize);
        twoSpaces = TbTextMeasureBytes("  ", 0, 2);
        TbPortSetCurrent(saved);
    }
    return int16_t(fBounds.left + kMargin - fOffset + CodeLineIndent(fKinds, line) * twoSpaces);
}

int16_t ACodeView::MarkerOf(int16_t line) const
{
    // The first two bytes of a token line are its break mark. The row for the end has no token
    // line, so its mark is kept in the run.
    if (line == fLineCount)
        return fRun ? fRun->endMarker : 0;
    Handle h = LineOf(fCode, line);
    int16_t v = 0;
    if (h && *h && TbHandleGetSize(h) >= 2)
        std::memcpy(&v, *h, 2);
    return v;
}

void ACodeView::WriteMarkerOf(int16_t line, int16_t value)
{
    // Writes into the loaded code itself, not a copy, so the interpreter's lines and the view
    // agree at once. A row without a block to hold the mark is passed over.
    if (line == fLineCount) {
        if (fRun)
            fRun->endMarker = value;
        return;
    }
    Handle h = LineOf(fCode, line);
    if (h && *h && TbHandleGetSize(h) >= 2)
        std::memcpy(*h, &value, 2);
}

void ACodeView::DrawContent()
{
    if (fBounds.bottom - fBounds.top < 20 || fBounds.right - fBounds.left < 20)
        return;
    TbForeColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRectPaint(fBounds);
    TbForeColorSet(RGBColor { 0xE000, 0xE000, 0xE000 });
    TbRectPaint(TbRect { fBounds.top, fBounds.left, fBounds.bottom, int16_t(fBounds.left + kMargin) });
    TbTextSetFont(fFontNumber);
    TbTextSetSize(fFontSize);
    TbTextSetStyle(0);
    ABreakManager* manager = TheBreakManager();
    // One row more than fits whole, so that a partly visible row at the bottom is drawn too.
    const int16_t last = int16_t(std::min<int32_t>(fLineCount, fFirst + VisibleCount() + 1));
    for (int16_t line = int16_t(fFirst + 1); line <= last; ++line) {
        const TbRect row = RowRect(line);
        if (row.top >= fBounds.bottom)
            break;
        const int16_t marker = MarkerOf(line);
        // A mark alone does not draw a dot: the break manager has to name an icon for it, and 0
        // means nothing to show.
        if (marker != 0 && manager && manager->BreakIcon(marker) != 0) {
            TbForeColorSet(RGBColor { 0xD000, 0, 0 });
            const int16_t d = int16_t(std::min<int16_t>(10, int16_t(fLineHeight - 2)));
            const int16_t top = int16_t(row.top + (fLineHeight - d) / 2);
            TbOvalPaint(TbRect { top, int16_t(row.left + 1), int16_t(top + d), int16_t(row.left + 1 + d) });
        }
        // Tried once only, so that a missing picture is not looked for at every redraw; the wedge
        // below is used from then on.
        if (line == fShownLine && !fArrowIconTried) {
            fArrowIconTried = true;
            fArrowIcon = TbIconLoadColor(kCurrentLineIcon);
        }
        if (line == fShownLine && fArrowIcon) {
            // The current line's arrow in the margin's second half.
            const int16_t size = int16_t(std::min<int16_t>(12, fLineHeight));
            const int16_t top = int16_t(row.top + (fLineHeight - size) / 2);
            TbIconPlotColor(TbRect { top, int16_t(row.left + 12), int16_t(top + size), int16_t(row.left + 12 + size) },
                            fArrowIcon);
        } else if (line == fShownLine) {
            // Without its picture: a green wedge in the margin's second half.
            TbForeColorSet(RGBColor { 0, 0xA000, 0 });
            const int16_t mid = int16_t(row.top + fLineHeight / 2);
            for (int16_t dx = 0; dx < 10; ++dx) {
                // The wedge narrows to the right. At a line height of 16 the first stroke reaches
                // 6 pixels up and down from the middle and the last one 0.
                const int16_t half = int16_t(std::max(0, (10 - dx) * (fLineHeight - 4) / 20));
                TbPenSetLocation(int16_t(row.left + 13 + dx), int16_t(mid - half));
                TbLineDrawToPoint(int16_t(row.left + 13 + dx), int16_t(mid + half));
            }
        }
        // The row for the end has its mark and arrow by now and no text to follow.
        if (line >= fLineCount)
            continue;
        if (fEdit && line == fEditLine) {
            DrawLineEdit(row);
            continue;
        }
        Handle text = LineText(line);
        if (!text)
            continue;
        // The same limit of 255 bytes as in OffsetAt and the line edit, so no offset can be picked
        // beyond what is drawn.
        const int32_t length = std::min<int32_t>(TbHandleGetSize(text), 255);
        DrawSelection(line, row, reinterpret_cast<const uint8_t*>(*text), length);
        TbForeColorSet(RGBColor { 0, 0, 0 });
        TbPenSetLocation(TextLeft(line), int16_t(row.top + fAscent));
        TbTextDrawBytes(*text, 0, int16_t(length));
        // LineText makes a new handle on each call, so each user of it disposes its own.
        TbHandleDispose(text);
    }
    TbForeColorSet(RGBColor { 0, 0, 0 });
}

void ACodeView::Click(TbPoint point, int16_t modifiers, bool mouseUp)
{
    if (mouseUp) {
        // The release point is handled as one last move, so that the arrow ends under the pointer
        // even when no move was reported there.
        if (fDraggingArrow) {
            MouseMoved(point);
            ReleaseArrow();
        }
        fSelecting = false;
        if (fOwner)
            fOwner->SetMouseTracking(false);
        return;
    }
    // The whole margin is dealt with here, ahead of the text. PressArrow takes only a press on the
    // current line's arrow, and everything else in the margin toggles a break point.
    if (point.h < fBounds.left + kMargin) {
        if (!PressArrow(point))
            MarginClick(point, modifiers);
        return;
    }
    const TextSpot spot = SpotAt(point);
    if (spot.line == 0)
        return;
    if (fEdit) {
        // A click on the line being edited moves its caret; a click elsewhere accepts the edit and
        // then goes on as an ordinary click on the new line.
        if (spot.line == fEditLine) {
            TbTextEditSetSelection(fEdit, spot.offset, spot.offset);
            Invalidate();
            return;
        }
        CommitLineEdit();
    }
    // A press in the selection drags its text out.
    if (HasSelection() && InsideSelection(point) && fOwner && fOwner->EventHandler()) {
        // BeginDrag fills the list with the types on offer before the event handler gets it.
        std::vector<ResType> kinds;
        BeginDrag(point, &kinds);
        fOwner->EventHandler()->BeginDrag(kinds, intptr_t(this));
        return;
    }
    // A second press on the same line soon after the first edits that line.
    const uint32_t now = TbTicksGet();
    // Only the code of the innermost frame can be edited. The subtraction is unsigned, so it still
    // gives the right distance when the tick counter has wrapped around.
    if (fTopFrame && spot.line == fLastClickLine && now - fLastClick <= TbDoubleClickTime() &&
        spot.line < fLineCount && !(modifiers & kModifierShift)) {
        // Forgetting the line keeps a third quick press from counting as another double click.
        fLastClickLine = 0;
        StartLineEdit(spot.line);
        return;
    }
    fLastClick = now;
    fLastClickLine = spot.line;
    // With Shift the anchor stays and only the caret moves, which stretches the selection to the
    // click.
    if (modifiers & kModifierShift)
        fCaret = spot;
    else
        fAnchor = fCaret = spot;
    fSelecting = true;
    if (fOwner)
        fOwner->SetMouseTracking(true);
    Invalidate();
}

// ---- Text, selection and the clipboard ---------------------------------------------------

Handle ACodeView::LineText(int16_t line) const
{
    // The row for the end is refused as well, since it has no tokens. The text is made from the
    // tokens on each call, and the caller disposes it.
    if (line < 1 || line >= fLineCount)
        return nullptr;
    int32_t start = 0, length = 0;
    return LineTextWithToken(nullptr, LineOf(fCode, line), -1, &start, &length);
}

void ACodeView::UseFont() const
{
    TbTextSetFont(fFontNumber);
    TbTextSetSize(fFontSize);
    TbTextSetStyle(0);
}

int32_t ACodeView::OffsetAt(int16_t line, int16_t h) const
{
    Handle text = LineText(line);
    if (!text)
        return 0;
    const int32_t length = std::min<int32_t>(TbHandleGetSize(text), 255);
    TbPort* saved = FocusPort();
    UseFont();
    const int16_t left = TextLeft(line);
    // Finds the gap between characters nearest to h. A character drawn from 10 to 18 pixels counts
    // as before the caret from 14 on; past the last middle the answer is the line's length.
    int32_t best = length;
    for (int32_t i = 0; i < length; ++i) {
        const int16_t before = TbTextMeasureBytes(*text, 0, int16_t(i));
        const int16_t after = TbTextMeasureBytes(*text, 0, int16_t(i + 1));
        if (h < left + (before + after) / 2) {
            best = i;
            break;
        }
    }
    if (saved)
        TbPortSetCurrent(saved);
    TbHandleDispose(text);
    return best;
}

// Unlike LineAtPoint, a point above or below the text gives the nearest line, which lets a
// selection drag run outside the view. The row for the end is not given, and a view without code
// answers with an empty spot.
ACodeView::TextSpot ACodeView::SpotAt(TbPoint point) const
{
    TextSpot spot;
    if (fLineHeight <= 0)
        return spot;
    // Integer division rounds towards zero, hence the 1 added only inside the view. With 5 rows
    // hidden and a height of 16, a point 3 pixels above the top gives 5, the row just out of
    // sight, and one 20 above gives 4.
    int32_t line = fFirst + (point.v - fBounds.top) / fLineHeight + (point.v >= fBounds.top ? 1 : 0);
    line = std::clamp<int32_t>(line, 1, std::max<int32_t>(1, fLineCount - 1));
    if (fLineCount <= 1)
        return spot;
    spot.line = int16_t(line);
    spot.offset = OffsetAt(spot.line, point.h);
    return spot;
}

void ACodeView::OrderedSelection(TextSpot& from, TextSpot& to) const
{
    // The anchor stays where the press was while the caret follows the mouse, so the caret may
    // come first. The halves are put in order here, and the members stay as they are.
    from = fAnchor;
    to = fCaret;
    if (to.line < from.line || (to.line == from.line && to.offset < from.offset))
        std::swap(from, to);
}

void ACodeView::SetSelection(int16_t fromLine, int32_t fromOffset, int16_t toLine, int32_t toOffset)
{
    // Offsets are only held above zero. Where the text is read or drawn they are cut to the line's
    // length, so a value past the end means the end of the line.
    fAnchor = TextSpot { fromLine, std::max<int32_t>(0, fromOffset) };
    fCaret = TextSpot { toLine, std::max<int32_t>(0, toOffset) };
    Invalidate();
}

bool ACodeView::HasSelection() const
{
    return fAnchor.line > 0 && fCaret.line > 0 && (fAnchor.line != fCaret.line || fAnchor.offset != fCaret.offset);
}

std::string ACodeView::SelectedText() const
{
    std::string out;
    if (!HasSelection())
        return out;
    TextSpot from, to;
    OrderedSelection(from, to);
    for (int16_t line = from.line; line <= to.line; ++line) {
        Handle text = LineText(line);
        const int32_t length = text ? TbHandleGetSize(text) : 0;
        const int32_t a = line == from.line ? std::min(from.offset, length) : 0;
        const int32_t b = line == to.line ? std::min(to.offset, length) : length;
        if (text && b > a)
            out.append(*text + a, size_t(b - a));
        if (text)
            TbHandleDispose(text);
        if (line != to.line)
            out += '\r';
    }
    return out;
}

bool ACodeView::InsideSelection(TbPoint point) const
{
    if (!HasSelection())
        return false;
    const TextSpot spot = SpotAt(point);
    TextSpot from, to;
    OrderedSelection(from, to);
    auto before = [](const TextSpot& a, const TextSpot& b) { return a.line < b.line || (a.line == b.line && a.offset < b.offset); };
    // The start counts as inside and the end does not, so a press right after the last selected
    // character begins a new selection instead of a drag.
    return spot.line > 0 && !before(spot, from) && before(spot, to);
}

bool ACodeView::Copy()
{
    const std::string text = SelectedText();
    // Tested before the scrap is cleared, so copying without a selection keeps what was there.
    if (text.empty() || !gClipScrap)
        return false;
    gClipScrap->Clear();
    return gClipScrap->PutData("TEXT"_os, text.data(), int32_t(text.size()));
}

bool ACodeView::SelectAll()
{
    if (fLineCount <= 1)
        return false;
    Handle last = LineText(int16_t(fLineCount - 1));
    const int32_t length = last ? TbHandleGetSize(last) : 0;
    if (last)
        TbHandleDispose(last);
    // Ends on the last line of code, not on the textless row behind it.
    SetSelection(1, 0, int16_t(fLineCount - 1), length);
    return true;
}

void ACodeView::BeginDrag(TbPoint point, void* drag)
{
    (void)point;
    // The untyped argument is the list of types that Click made; any other pointer passed here
    // would be misread.
    if (drag && HasSelection())
        static_cast<std::vector<ResType>*>(drag)->push_back("text"_os);
}

bool ACodeView::GetDragData(OSType type, void** buffer, int32_t* length)
{
    if (type != "text"_os || !buffer || !length)
        return false;
    const std::string text = SelectedText();
    *buffer = nullptr;
    *length = 0;
    // An empty selection is no failure: the answer is true with a null buffer and length 0.
    // Otherwise the block belongs to the receiver until it is handed back to ReleaseDragData.
    if (text.empty())
        return true;
    Ptr block = TbPtrNew(int32_t(text.size()));
    if (!block)
        return false;
    std::memcpy(block, text.data(), text.size());
    *buffer = block;
    *length = int32_t(text.size());
    return true;
}

void ACodeView::ReleaseDragData(OSType type, void* data)
{
    if (type == "text"_os && data)
        TbPtrDispose(static_cast<Ptr>(data));
}

// Drawn before the text of the row, so that the characters lie on top of the highlight. The
// measuring relies on the code font that DrawContent has set.
void ACodeView::DrawSelection(int16_t line, const TbRect& row, const uint8_t* text, int32_t length)
{
    if (!HasSelection())
        return;
    TextSpot from, to;
    OrderedSelection(from, to);
    if (line < from.line || line > to.line)
        return;
    const int32_t a = line == from.line ? std::min(from.offset, length) : 0;
    const int32_t b = line == to.line ? std::min(to.offset, length) : length;
    const int16_t left = TextLeft(line);
    const char* bytes = reinterpret_cast<const char*>(text);
    int16_t x1 = int16_t(left + TbTextMeasureBytes(bytes, 0, int16_t(a)));
    int16_t x2 = int16_t(left + TbTextMeasureBytes(bytes, 0, int16_t(b)));
    // The extra width also makes an empty line within a selection of several lines visible, as its
    // two ends would otherwise coincide.
    if (line != to.line)
        x2 = int16_t(x2 + 4); // the return at the line's end
    if (x2 <= x1)
        return;
    // With the view scrolled sideways the text may start under the margin, and the highlight must
    // not paint over the marks there.
    x1 = std::max<int16_t>(x1, int16_t(fBounds.left + kMargin));
    TbForeColorSet(RGBColor { 0xB000, 0xD000, 0xFFFF });
    TbRectPaint(TbRect { row.top, x1, row.bottom, x2 });
}

// ---- The current-line arrow ------------------------------------------------------------

bool ACodeView::PressArrow(TbPoint point)
{
    // Only the innermost frame has a line it can go on from, so the arrow of an outer frame cannot
    // be moved. An arrow on the row for the end cannot be picked up either, though one can be
    // dropped there.
    if (!fTopFrame || !fRun || fShownLine < 1 || fShownLine >= fLineCount)
        return false;
    // The arrow takes the right half of the margin; the left half is left to break points.
    if (point.h < fBounds.left + kMargin / 2 || point.h >= fBounds.left + kMargin || LineAtPoint(point) != fShownLine)
        return false;
    fDraggingArrow = true;
    if (fOwner)
        fOwner->SetMouseTracking(true);
    return true;
}

void ACodeView::MouseMoved(TbPoint point)
{
    if (fDraggingArrow) {
        // Above or below the view the rows scroll by one.
        if (point.v < fBounds.top && fFirst > 0)
            ScrollTo(fFirst - 1);
        else if (point.v >= fBounds.bottom)
            ScrollTo(fFirst + 1);
        TbPoint inside = point;
        // The point is brought into the view before the lookup, so a pointer beside or beyond it
        // still finds a row. A 0 after that means the space below the last row, which counts as
        // the end of the code.
        inside.v = std::clamp<int16_t>(point.v, fBounds.top, int16_t(fBounds.bottom - 1));
        inside.h = int16_t(fBounds.left + 1);
        int16_t line = LineAtPoint(inside);
        if (line == 0)
            line = int16_t(fLineCount);
        if (line != fShownLine) {
            fShownLine = line;
            SyncScrollers();
            Invalidate();
        }
        return;
    }
    if (fSelecting) {
        const TextSpot spot = SpotAt(point);
        if (spot.line > 0 && (spot.line != fCaret.line || spot.offset != fCaret.offset)) {
            fCaret = spot;
            Invalidate();
        }
    }
}

void ACodeView::ReleaseArrow()
{
    if (!fDraggingArrow)
        return;
    fDraggingArrow = false;
    if (fOwner)
        fOwner->SetMouseTracking(false);
    // The drag changes nothing in the run until here, and then only asks for another line through
    // resumeLine; the run's own line number is not touched.
    if (fRun && fTopFrame && fShownLine != CurrentLineOf(fRun))
        fRun->resumeLine = fShownLine;
}

// ---- The wheel -------------------------------------------------------------------------

void ACodeView::Wheel(int16_t notches, bool horizontal)
{
    if (notches == 0)
        return;
    // One notch is 3 rows or 10 pixels, and a positive one goes back: from row 12 two notches lead
    // to 6. The target is passed on as a thumb position, so ScrollRequest does the limiting.
    int32_t value = horizontal ? fOffset - notches * 10 : fFirst - notches * 3;
    ScrollRequest(kTbPartThumb, horizontal ? fOffset : fFirst, &value, horizontal);
    SyncScrollers();
}

void ACodeView::ExtraMouseEvent(int32_t message, int16_t modifiers)
{
    // The top byte of the message marks a wheel event and the low 16 bits are the signed notches,
    // so FFFF there is -1. Shift turns the wheel sideways.
    if ((uint32_t(message) >> 24) == (kOsWheelMessage >> 24))
        Wheel(int16_t(uint32_t(message) & 0xFFFF), (modifiers & kModifierShift) != 0);
}

// ---- Editing a line in place ------------------------------------------------------------

bool ACodeView::StartLineEdit(int16_t line)
{
    if (!fTopFrame || !fRun || line < 1 || line >= fLineCount)
        return false;
    // An edit that is still open is dropped, not accepted; a caller that wants to keep it has to
    // commit it first.
    CancelLineEdit();
    Handle text = LineText(line);
    const int32_t length = text ? std::min<int32_t>(TbHandleGetSize(text), 255) : 0;
    fEdit = TbTextEditNew(text ? *text : nullptr, length);
    if (text)
        TbHandleDispose(text);
    if (!fEdit)
        return false;
    // The same limit as for drawing. All the text starts out selected, so typing replaces the
    // line.
    fEdit->maxBytes = 255;
    TbTextEditSetSelection(fEdit, 0, length);
    fEditLine = line;
    fAnchor = fCaret = TextSpot {};
    Invalidate();
    return true;
}

void ACodeView::CancelLineEdit()
{
    // Does nothing without an edit, so callers need not ask first.
    if (!fEdit)
        return;
    TbTextEditDispose(fEdit);
    fEdit = nullptr;
    fEditLine = -1;
    Invalidate();
}

bool ACodeView::CommitLineEdit()
{
    if (!fEdit || !fRun || !fCode)
        return false;
    // Taken now because CancelLineEdit resets fEditLine to -1.
    const int16_t line = fEditLine;
    Handle old = LineOf(fCode, line);
    const int32_t length = fEdit->text ? TbHandleGetSize(fEdit->text) : 0;
    // The typed text is owned by fEdit, so it has to be turned into tokens before the edit is
    // thrown away.
    Handle tokens = TokeniseTextForTable(fRun->table, fEdit->text ? reinterpret_cast<const uint8_t*>(*fEdit->text) : nullptr, length);
    CancelLineEdit();
    // When no tokens come back the code keeps its old line, and the typed text is gone. Two bytes
    // are the least a line can have, as the break mark is copied into them next.
    if (!tokens || !old || TbHandleGetSize(tokens) < 2) {
        if (tokens)
            TbHandleDispose(tokens);
        return false;
    }
    // The line keeps its break mark; the old tokens stay with the code while a run
    // further down the chain may be on them.
    std::memcpy(*tokens, *old, 2);
    const uint32_t slot = TbHandleTo32(tokens);
    // The slot points to the new line before the old one is given up, so the code block does not
    // refer to a disposed handle in between.
    std::memcpy(*fCode + (line - 1) * 4, &slot, 4);
    // The manager takes the old line over. Without one nobody else is there to keep it, and it is
    // disposed at once.
    if (ABreakManager* manager = TheBreakManager())
        manager->RetireLine(fCode, old);
    else
        TbHandleDispose(old);
    NoteMethodCodeChanged();
    fRun->codeEdited = true;
    // The indentation of this line and of those below depends on the kind: turning a statement
    // into an If moves the lines after it one level to the right.
    if (line >= 1 && size_t(line) <= fKinds.size())
        fKinds[size_t(line - 1)] = FirstTokenKind(tokens);
    Invalidate();
    return true;
}

void ACodeView::DrawLineEdit(const TbRect& row)
{
    TbForeColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xD000 });
    TbRectPaint(TbRect { row.top, int16_t(fBounds.left + kMargin), row.bottom, fBounds.right });
    const char* bytes = fEdit->text && *fEdit->text ? *fEdit->text : "";
    const int32_t length = fEdit->text ? TbHandleGetSize(fEdit->text) : 0;
    const int16_t left = TextLeft(fEditLine);
    // The highlight has to be painted before the text, which is drawn over it; the caret is drawn
    // last, at the start of the selection.
    if (fEdit->selEnd > fEdit->selStart) {
        TbForeColorSet(RGBColor { 0xB000, 0xD000, 0xFFFF });
        TbRectPaint(TbRect { row.top, int16_t(left + TbTextMeasureBytes(bytes, 0, int16_t(fEdit->selStart))), row.bottom,
                             int16_t(left + TbTextMeasureBytes(bytes, 0, int16_t(fEdit->selEnd))) });
    }
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbPenSetLocation(left, int16_t(row.top + fAscent));
    TbTextDrawBytes(bytes, 0, int16_t(std::min<int32_t>(length, 255)));
    const int16_t caret = int16_t(left + TbTextMeasureBytes(bytes, 0, int16_t(fEdit->selStart)));
    TbPenSetLocation(caret, row.top);
    TbLineDrawToPoint(caret, int16_t(row.bottom - 1));
    TbRectFrame(TbRect { row.top, int16_t(fBounds.left + kMargin), row.bottom, fBounds.right });
}

// ---- Tips and the cursor ----------------------------------------------------------------

bool ACodeView::TipTextAt(TbPoint point, StringPtr out) const
{
    // Takes the selection or the word under the pointer, makes a watch of it in the shown run and
    // joins its label and value. False, with an empty text, means there is no tip.
    out[0] = 0;
    if (!fRun || point.h < fBounds.left + kMargin || !TbPointInRect(point, fBounds))
        return false;
    std::string item;
    if (InsideSelection(point)) {
        item = SelectedText();
    } else {
        const TextSpot spot = SpotAt(point);
        Handle text = LineText(spot.line);
        if (!text)
            return false;
        const std::string line(*text, size_t(TbHandleGetSize(text)));
        TbHandleDispose(text);
        // Besides letters and digits a word may hold what the language's names use: $ for
        // parameters, <> for interprocess names, brackets for tables, the dot, and bytes from 0x80
        // up for accented letters.
        auto inWord = [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '<' || c == '>' ||
                   c == '[' || c == ']' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
        };
        // Spreads from the pointer to both sides. In "$1+vTotal" offset 4 goes back to 3, where
        // the + stops it, and on to 9, which gives "vTotal". An offset at the very end of the line
        // is allowed and takes the word before it.
        size_t a = std::min<size_t>(size_t(spot.offset), line.size());
        if (a < line.size() && !inWord(line[a]))
            return false;
        size_t b = a;
        while (a > 0 && inWord(line[a - 1]))
            --a;
        while (b < line.size() && inWord(line[b]))
            ++b;
        item = line.substr(a, b - a);
        // "<>" is the start of an interprocess name, not a comparison.
        while (!item.empty() && item.back() == '<')
            item.pop_back();
    }
    // The text has to fit a Pascal string, whose length is a single byte.
    if (item.empty() || item.size() > 255)
        return false;
    uint8_t source[256] = { uint8_t(item.size()) };
    std::memcpy(source + 1, item.data(), item.size());
    AWatch* watch = WatchFromText(source, fRun);
    if (!watch)
        return false;
    // A constant that is not a number shows nothing.
    if (watch->Kind() == kWatchConstant) {
        const uint8_t type = watch->GetValueType(fRun, nullptr);
        if (type != kLvReal && type != kLvLong && type != kLvInteger) {
            watch->ReleaseWatch();
            return false;
        }
    }
    // The label can have 255 bytes and the value 64, so the joined text may be too long and is cut
    // to 255 at the end. Both are read before the watch is released.
    uint8_t label[257] = {}, value[65] = {}, separator[256] = {};
    watch->GetLabel(label, 255, fRun, 0);
    watch->GetValueText(value, 64, fRun, 0);
    watch->ReleaseWatch();
    GetIndexedString(separator, kListWatchNames, 3);
    std::string joined(reinterpret_cast<const char*>(label + 1), label[0]);
    joined.append(reinterpret_cast<const char*>(separator + 1), separator[0]);
    joined.append(reinterpret_cast<const char*>(value + 1), value[0]);
    out[0] = uint8_t(std::min<size_t>(joined.size(), 255));
    std::memcpy(out + 1, joined.data(), out[0]);
    return out[0] > 0;
}

void ACodeView::AdjustCursor(TbPoint point, int16_t modifiers)
{
    (void)modifiers;
    if (!TbPointInRect(point, fBounds))
        return;
    if (point.h < fBounds.left + kMargin) {
        TbCursorSetNumbered(kCodeMarginCursor);
        // The shape is used only if the resource is there and large enough for a whole cursor, as
        // the cast would otherwise read past its end. The arrow stands in for it.
        Handle shape = TbResourceGet(0x43555253 /* 'CURS' */, kCodeMarginCursor);
        if (shape && TbHandleGetSize(shape) >= int32_t(sizeof(TbCursor)))
            TbCursorSet(reinterpret_cast<const TbCursor*>(*shape));
        else
            TbCursorSet(&TbCursorArrow());
        return;
    }
    if (InsideSelection(point)) {
        TbCursorSetNumbered(0);
        TbCursorSet(&TbCursorArrow());
    } else if (const TbCursor* text = TbCursorGet(1)) {
        TbCursorSetNumbered(1);
        TbCursorSet(text);
    }
    uint8_t tip[256];
    // The tip is tied to the rectangle of the whole row, not to the single word.
    if (TipTextAt(point, tip)) {
        const TbRect anchor = RowRect(LineAtPoint(point));
        ShowCommandTip(tip, anchor, nullptr);
    }
}

// The scroll bars, the wheel and the keys all come through here. Arrow and page parts move
// relative to the present position, and any other part takes *newValue as the target. The position
// really reached is written back, so the caller sees the limits applied.
bool ACodeView::ScrollRequest(int16_t part, int32_t oldValue, int32_t* newValue, bool horizontal)
{
    (void)oldValue;
    if (!newValue)
        return false;
    if (horizontal) {
        const int32_t page = std::max(10, fBounds.right - fBounds.left - kMargin);
        int32_t to = fOffset;
        switch (part) {
        case kTbPartUpArrow: to -= 10; break;
        case kTbPartDownArrow: to += 10; break;
        case kTbPartPageUp: to -= page; break;
        case kTbPartPageDown: to += page; break;
        default: to = *newValue; break;
        }
        fOffset = int16_t(std::clamp<int32_t>(to, 0, fMaxOffset));
        *newValue = fOffset;
    } else {
        int32_t to = fFirst;
        switch (part) {
        case kTbPartUpArrow: --to; break;
        case kTbPartDownArrow: ++to; break;
        case kTbPartPageUp: to -= VisibleCount(); break;
        case kTbPartPageDown: to += VisibleCount(); break;
        default: to = *newValue; break;
        }
        ScrollTo(to);
        *newValue = fFirst;
    }
    Invalidate();
    return true;
}

bool ACodeView::KeyDown(int16_t character, int16_t modifiers)
{
    // While a line is edited each key is used up here, so none scrolls the view. Combinations with
    // Control or Command are swallowed without typing anything.
    if (fEdit) {
        switch (character) {
        case 0x0D: case 0x03: CommitLineEdit(); return true;  // Return, Enter
        case 0x1B: CancelLineEdit(); return true;             // Escape
        case 0x1C: // left and right arrows move the caret
        case 0x1D: {
            const int32_t length = fEdit->text ? TbHandleGetSize(fEdit->text) : 0;
            const int32_t at = std::clamp<int32_t>(fEdit->selStart + (character == 0x1C ? -1 : 1), 0, length);
            TbTextEditSetSelection(fEdit, at, at);
            Invalidate();
            return true;
        }
        default:
            if (!(modifiers & (kModifierControl | kModifierCommand)))
                TbTextEditKey(fEdit, uint8_t(character));
            Invalidate();
            return true;
        }
    }
    // Line and page keys move the rows as the vertical bar would.
    int16_t part = 0;
    switch (character) {
    case 0x1E: part = kTbPartUpArrow; break;   // up arrow
    case 0x1F: part = kTbPartDownArrow; break; // down arrow
    case 0x0B: part = kTbPartPageUp; break;
    case 0x0C: part = kTbPartPageDown; break;
    // Keys with no meaning here are handed back to the caller.
    default: return false;
    }
    int32_t value = fFirst;
    ScrollRequest(part, fFirst, &value, false);
    SyncScrollers();
    return true;
}

void ACodeView::SyncScrollers()
{
    if (AScrollerView* v = VerticalScroller()) {
        // The upper limit is the same as in ScrollTo, so the thumb reaches its end just when the
        // last row is in view. It has to be called again after a change of size, code or position.
        v->SetRangeAndView(0, std::max<int32_t>(0, fLineCount - VisibleCount()), VisibleCount());
        v->SetValue(fFirst);
    }
    if (AScrollerView* h = HorizontalScroller()) {
        h->SetRangeAndView(0, fMaxOffset, std::max(10, fBounds.right - fBounds.left - kMargin));
        h->SetValue(fOffset);
    }
}

void ACodeView::MarginClick(TbPoint point, int16_t modifiers)
{
    const int16_t line = LineAtPoint(point);
    ABreakManager* manager = TheBreakManager();
    if (line == 0 || !manager || !fSource)
        return;
    const bool alt = (modifiers & kModifierOption) != 0;
    const bool shift = (modifiers & kModifierShift) != 0;
    const int16_t marker = MarkerOf(line);
    // The change is written into the shown code here; the manager's message would
    // only redraw what is drawn below.
    int16_t now = 0;
    // A mark the manager does not know counts as no break point, so a leftover number is replaced
    // by a new one. A plain click adds a break; Alt adds one and opens its editor, and leaving
    // that without accepting removes the break again.
    if (marker <= 0 || !manager->FindTrace(marker)) {
        const int32_t id = manager->AddBreak(*fSource, line, !(shift && alt));
        now = int16_t(id);
        if (id > 0 && alt && !shift && !EditBreakpoint(id, true)) {
            manager->RemoveBreakById(id);
            now = 0;
        }
    } else if (alt) {
        EditBreakpoint(marker, true);
        // Asked for again because the editor may have removed the break; the mark is then cleared.
        now = manager->FindTrace(marker) ? marker : 0;
    } else {
        manager->RemoveBreakAt(*fSource, line);
        now = 0;
    }
    // Must come after the manager's work, since only then is the number known that this line is to
    // carry.
    WriteMarkerOf(line, now);
    Invalidate();
}

// ---- AStackView ---------------------------------------------------------------------

AStackView::AStackView(AStack* chain) : ATreeListView(true), fChain(chain) { callback = ItemCallback; }

void AStackView::GetHeaderTitles(StringPtr first, StringPtr second)
{
    GetIndexedString(first, kListDebuggerNames, 23);
    if (first[0] > 63)
        first[0] = 63;
    second[0] = 0;
}

RunContext* AStackView::RunOfFrame(int32_t frame) const
{
    // Null both for a frame number that is no longer there and for a frame without a run, so each
    // caller has to be ready for it.
    CallFrame f;
    return fChain && fChain->GetFrame(frame, f) ? f.run : nullptr;
}

void AStackView::Fill()
{
    ATreeView* tree = ListObject();
    if (!fChain)
        return;
    // Noted even when there is no tree to fill. RefreshIfStale and ParameterValueText compare it
    // with the chain's present stamp to see whether the rows still match.
    fStamp = fChain->Stamp();
    if (!tree)
        return;
    tree->SetUpdating(false);
    tree->DeleteChildren(-1);
    int32_t after = -1;
    int32_t innermost = -1;
    // The innermost frame has the highest number and is inserted first, so it stands at the top.
    for (int32_t i = fChain->Count() - 1; i >= 0; --i) {
        CallFrame f;
        if (!fChain->GetFrame(i, f))
            continue;
        uint8_t name[256] = {};
        if (f.descriptor)
            f.descriptor->GetName(name, 255, true);
        TreeItemDesc d;
        d.label = name + 1;
        d.labelLength = name[0];
        // The reference is read back as the frame number in the upper 16 bits and the parameter in
        // the lower ones: 0x20003 is parameter 3 of frame 2. Parameter 0 means the row of the
        // frame itself.
        d.userValue = RowReference(i, 0);
        d.icon = f.descriptor ? f.descriptor->GetIconId() : 0;
        const int32_t row = tree->InsertItem(-1, after, &d);
        after = row;
        if (innermost < 0)
            innermost = row;
        if (!f.run)
            continue;
        int32_t child = -1;
        // Only the labels $1, $2 and so on are put in. The values are asked for later through
        // kTreeNeedText, so filling the tree reads no parameter.
        for (int16_t p = 1; p <= f.run->paramCount && p <= 255; ++p) {
            uint8_t label[16];
            label[0] = uint8_t(std::snprintf(reinterpret_cast<char*>(label + 1), 14, "$%d", int(p)));
            TreeItemDesc c;
            c.label = label + 1;
            c.labelLength = label[0];
            c.userValue = RowReference(i, p);
            child = tree->InsertItem(row, child, &c);
        }
    }
    // The stopped method's parameters in view.
    if (innermost >= 0)
        tree->Expand(innermost, 1);
    tree->SetUpdating(true);
    InvalidateRect(ListRect());
}

bool AStackView::RefreshIfStale()
{
    if (!fChain || fChain->Stamp() == fStamp)
        return false;
    Fill();
    return true;
}

bool AStackView::MayEditRow(int32_t reference) const
{
    const int32_t frame = reference >> 16;
    const int32_t parameter = reference & 0xFFFF;
    return !(parameter != 0 && fChain && frame == fChain->Count() - 1);
}

void AStackView::ParameterValueText(int32_t reference, StringPtr out, int16_t capacity) const
{
    out[0] = 0;
    const int16_t parameter = int16_t(reference & 0xFFFF);
    RunContext* run = RunOfFrame(reference >> 16);
    // If the chain has changed since Fill, the frame number in the reference may mean another
    // call, so the value stays blank until the rows are made again.
    if (!fChain || fChain->Stamp() != fStamp || parameter == 0 || !run)
        return;
    AWatchParameter watch(parameter);
    watch.GetValueText(out, std::min<int16_t>(capacity, 255), run, 0);
}

bool AStackView::SetParameterFromText(int32_t reference, ConstStringPtr text)
{
    const int16_t parameter = int16_t(reference & 0xFFFF);
    RunContext* run = RunOfFrame(reference >> 16);
    if (parameter == 0 || !run || !text)
        return false;
    AWatchParameter watch(parameter);
    return watch.SetValueFromText(text, run);
}

bool AStackView::ItemCallback(ATreeView* view, int16_t message, TreeItemNotice* notice)
{
    // The tree's questions answer true to refuse.
    auto* self = dynamic_cast<AStackView*>(ATreeListView::OfListObject(view));
    if (!self || !notice)
        return true;
    const int32_t reference = notice->desc.userValue;
    switch (message) {
    case kTreeWillEditLabel: return false;
    case kTreeWillEditSecond: return !self->MayEditRow(reference);
    case kTreeNeedText: {
        // The tree works with plain bytes and a separate length, so the length byte of the Pascal
        // string is dropped. The buffer it supplies has to take up to 255 bytes.
        if (notice->desc.second) {
            uint8_t text[256];
            self->ParameterValueText(reference, text, 255);
            std::memcpy(notice->desc.second, text + 1, text[0]);
            notice->desc.secondLength = text[0];
        }
        return true;
    }
    case kTreeEditEnded: {
        if (!notice->desc.second)
            return true;
        uint8_t text[256];
        text[0] = uint8_t(std::clamp<int16_t>(notice->desc.secondLength, 0, 255));
        std::memcpy(text + 1, notice->desc.second, text[0]);
        // True refuses the new text, so a value that could not be set does not stay in the row.
        return !self->SetParameterFromText(reference, text);
    }
    default: return false;
    }
}

bool AStackView::DoubleClick(TbPoint point, int16_t modifiers)
{
    (void)modifiers;
    ATreeView* tree = ListObject();
    auto* window = dynamic_cast<ADebugWindow*>(fOwner);
    if (!tree || !window)
        return false;
    int16_t part = 0;
    const int32_t row = tree->HitTest(point, &part);
    TreeItemDesc d;
    if (row < 0 || !tree->GetItem(row, &d))
        return false;
    const int32_t frame = d.userValue >> 16;
    const int16_t parameter = int16_t(d.userValue & 0xFFFF);
    if (parameter == 0) {
        // A frame may have no run, and then a double click on it does nothing.
        if (RunContext* run = RunOfFrame(frame))
            window->DoCommand(kDebugShowFrame, reinterpret_cast<intptr_t>(run), 0);
    } else {
        // The new watch is handed over with the command: DoCommand gives up this reference once it
        // has been added, so it must not be released here.
        auto* watch = new AWatchParameter(parameter);
        window->DoCommand(kDebugAddWatch, reinterpret_cast<intptr_t>(watch), 0);
    }
    return true;
}

int32_t AStackView::SelectedReference() const
{
    // -1 means no usable row. A real reference is not negative, so callers test for < 0.
    ATreeView* tree = const_cast<AStackView*>(this)->ListObject();
    const int32_t row = const_cast<AStackView*>(this)->GetSelectedLine();
    TreeItemDesc d;
    if (!tree || row < 0 || !tree->GetItem(row, &d))
        return -1;
    return d.userValue;
}

void AStackView::BeginDrag(TbPoint point, void* drag)
{
    const int32_t reference = SelectedReference();
    if (reference < 0 || (reference & 0xFFFF) == 0)
        return; // a frame row drags nothing
    if (drag) {
        static_cast<std::vector<ResType>*>(drag)->push_back(kWatchDragType);
        static_cast<std::vector<ResType>*>(drag)->push_back(kWatchTextType);
    }
    if (ATreeView* tree = ListObject())
        tree->BeginDragOutline(point);
}

bool AStackView::GetDragData(OSType type, void** buffer, int32_t* length)
{
    // Only the watch type is made here; text and the rest are left to the base class. A selected
    // frame row answers true with an empty buffer.
    if (type != kWatchDragType)
        return ATreeListView::GetDragData(type, buffer, length);
    if (!buffer || !length)
        return false;
    *buffer = nullptr;
    *length = 0;
    const int32_t reference = SelectedReference();
    if (reference < 0 || (reference & 0xFFFF) == 0)
        return true;
    AWatchParameter watch(int16_t(reference & 0xFFFF));
    const uint32_t token = watch.MakeCountedReference();
    return GiveWatchToken(token, buffer, length);
}

void AStackView::ReleaseDragData(OSType type, void* data)
{
    // A block has to go back the way it was made, so the watch token is tried first and the base
    // class gets what is not one.
    if (ReleaseWatchTokenData(type, data))
        return;
    ATreeListView::ReleaseDragData(type, data);
}

bool AStackView::DoRowCommand(int32_t reference, int16_t item)
{
    auto* window = dynamic_cast<ADebugWindow*>(fOwner);
    if (!window || reference < 0)
        return false;
    const int32_t frame = reference >> 16;
    const int16_t parameter = int16_t(reference & 0xFFFF);
    // Item 1 shows the frame and item 2 adds the parameter as a watch. The numbers follow the
    // order in which ContextClick appends its two texts.
    if (item == 1) {
        RunContext* run = RunOfFrame(frame);
        if (!run)
            return false;
        window->DoCommand(kDebugShowFrame, reinterpret_cast<intptr_t>(run), 0);
        return true;
    }
    if (item == 2 && parameter != 0) {
        window->DoCommand(kDebugAddWatch, reinterpret_cast<intptr_t>(new AWatchParameter(parameter)), 0);
        return true;
    }
    return false;
}

void AStackView::ContextClick(TbPoint point)
{
    ATreeView* tree = ListObject();
    if (!tree)
        return;
    int16_t part = 0;
    const int32_t row = tree->HitTest(point, &part);
    TreeItemDesc d;
    if (row < 0 || !tree->GetItem(row, &d))
        return;
    const int32_t reference = d.userValue;
    uint8_t title[2] = { 0 };
    TbMenu* menu = TbMenuNew(kListDebuggerNames, title);
    if (!menu)
        return;
    for (int16_t item : { int16_t(58), int16_t(59) }) {
        uint8_t text[256];
        GetIndexedString(text, kListDebuggerNames, item);
        TbMenuAppend(menu, text);
    }
    // Both items stay in the menu and the one that cannot work is disabled, so the item numbers do
    // not shift.
    if ((reference & 0xFFFF) == 0)
        TbMenuItemDisable(menu, 2);
    if (!RunOfFrame(reference >> 16))
        TbMenuItemDisable(menu, 1);
    // The menu is tracked in screen coordinates, and the conversion uses the current port, which
    // therefore has to be this window's.
    TbPoint global = point;
    TbPortLocalToGlobal(&global);
    const int32_t chosen = TbMenuPopUpTrack(menu, global.v, global.h, 1);
    TbMenuDispose(menu);
    // The upper half of the result is the menu and the lower half the item, so a menu closed
    // without a choice does nothing.
    if (chosen >> 16 == kListDebuggerNames)
        DoRowCommand(reference, int16_t(chosen & 0xFFFF));
}

// ---- ADebugWindow -------------------------------------------------------------------

ADebugWindow::ADebugWindow(const DebugLayout& layout, int16_t process) : fLayout(layout), fProcess(process)
{
    // Without a manager there is nobody to listen to. fListening notes which case it was, so the
    // destructor only takes back what was really added.
    if (ABreakManager* m = TheBreakManager()) {
        m->AddListener(this);
        fListening = true;
    }
}

ADebugWindow::~ADebugWindow()
{
    for (TbColorIcon*& icon : fButtonIcons)
        if (icon) {
            TbIconDisposeColor(icon);
            icon = nullptr;
        }
    if (fListening)
        if (ABreakManager* m = TheBreakManager())
            m->RemoveListener(this);
}

void ADebugWindow::Message(int32_t message)
{
    // The marks are read from the code whenever the view is drawn, so a redraw is all that a
    // changed break needs.
    if (message == kBreakChangedMessage && fCode)
        fCode->Invalidate();
}

int16_t ADebugWindow::ButtonCommand(int16_t place)
{
    // A place outside the row gives 0, which Key also uses for no command.
    return place >= 1 && place <= kPlaceCount ? kButtons[place - 1].command : 0;
}

TbRect ADebugWindow::ButtonRect(int16_t place) const
{
    TbWindow* w = const_cast<ADebugWindow*>(this)->Window();
    const int16_t width = w ? int16_t(w->port.portRect.right - w->port.portRect.left) : 550;
    // Nine buttons of 24 with 2 between them and the gap of 5 make 239. In a window 550 wide they
    // start at 155, and place 6 is at 155 + 130 + 5 = 290. The sum has to follow any change to the
    // gap below, or the row is no longer centred.
    const int16_t row = int16_t(kPlaceCount * (kButtonSize + 2) + 5);
    const int16_t left0 = int16_t(std::max(4, (width - row) / 2));
    int16_t left = int16_t(left0 + (place - 1) * (kButtonSize + 2) + (place >= 6 ? 5 : 0));
    return TbRect { 2, left, int16_t(2 + kButtonSize), int16_t(left + kButtonSize) };
}

// Turns the kept percentages into pixels. The first is of the height less 30, the second of the
// width, the third of the space below the first bar. At a height of 600 with 50 percent each, the
// first bar is at 30 + 285 = 315 and the third at 320 + 140 = 460.
void ADebugWindow::LayoutItems()
{
    TbWindow* w = Window();
    if (!w)
        return;
    const TbRect port = w->port.portRect;
    const int16_t height = int16_t(port.bottom - port.top);
    const int16_t width = int16_t(port.right - port.left);
    const int16_t below = int16_t(kButtonRow + 30);
    const int16_t rest = int16_t(std::max(40, height - 30));
    int16_t split1 = int16_t(30 + rest * fLayout.percents[0] / 100);
    // The upper limit is raised to the lower one where the window is too small, because std::clamp
    // needs its limits in order.
    split1 = std::clamp<int16_t>(split1, int16_t(below + 20), int16_t(std::max(below + 20, height - 20)));
    int16_t split2 = int16_t(width * fLayout.percents[1] / 100);
    split2 = std::clamp<int16_t>(split2, 10, int16_t(std::max(10, width - 10)));
    int16_t split3 = int16_t(split1 + kSplitter + (height - split1 - kSplitter) * fLayout.percents[2] / 100);
    split3 = std::clamp<int16_t>(split3, int16_t(split1 + 10), int16_t(std::max(split1 + 10, height - 10)));
    PlaceItems(split1, split2, split3);
}

// The one place that sets the bounds of the panes, for both the percentages and a moved bar. The
// first bar crosses the whole window, the second runs below it, and the third lies to the left of
// the second. An item that failed to install is null and is passed over.
void ADebugWindow::PlaceItems(int16_t split1, int16_t split2, int16_t split3)
{
    TbWindow* w = Window();
    if (!w)
        return;
    const int16_t height = int16_t(w->port.portRect.bottom - w->port.portRect.top);
    const int16_t width = int16_t(w->port.portRect.right - w->port.portRect.left);
    const int16_t below = int16_t(kButtonRow + 30);
    if (fSplitters[0])
        fSplitters[0]->SetBounds(TbRect { split1, 0, int16_t(split1 + kSplitter), width }, false);
    if (fSplitters[1])
        fSplitters[1]->SetBounds(TbRect { int16_t(split1 + kSplitter), split2, height, int16_t(split2 + kSplitter) }, false);
    if (fSplitters[2])
        fSplitters[2]->SetBounds(TbRect { split3, 0, int16_t(split3 + kSplitter), split2 }, false);
    // The code pane with its bars along its right and bottom edges.
    const int16_t codeRight = int16_t(std::max(20, width - kScrollWidth));
    const int16_t codeBottom = int16_t(std::max<int32_t>(below + 10, split1 - kScrollWidth));
    if (fCode)
        fCode->SetBounds(TbRect { below, 0, codeBottom, codeRight }, false);
    if (fBars[0])
        fBars[0]->SetBounds(TbRect { below, codeRight, codeBottom, width }, false);
    if (fBars[1])
        fBars[1]->SetBounds(TbRect { codeBottom, 0, split1, codeRight }, false);
    // After the bounds are set, as the range of the bars depends on how many rows now fit.
    if (fCode)
        fCode->SyncScrollers();
    if (fStack)
        fStack->SetBounds(TbRect { int16_t(split1 + kSplitter), 0, split3, split2 }, false);
    if (fWatch2)
        fWatch2->SetBounds(TbRect { int16_t(split3 + kSplitter), 0, height, split2 }, false);
    if (fWatch1)
        fWatch1->SetBounds(TbRect { int16_t(split1 + kSplitter), int16_t(split2 + kSplitter), height, width }, false);
}

// The reverse of LayoutItems: takes the bars where they stand and turns them into percentages. A
// first bar at 315 in a height of 600 gives 285 * 100 / 570 = 50. It does nothing until all three
// bars exist.
void ADebugWindow::Layout()
{
    TbWindow* w = Window();
    if (!w || !fSplitters[0] || !fSplitters[1] || !fSplitters[2])
        return;
    const TbRect port = w->port.portRect;
    const int32_t height = port.bottom - port.top, width = port.right - port.left;
    const TbRect s1 = fSplitters[0]->GetBounds(), s2 = fSplitters[1]->GetBounds(), s3 = fSplitters[2]->GetBounds();
    const int32_t rest = std::max(40, int(height - 30));
    const int32_t lower = std::max(1, int(height - s1.bottom));
    fLayout.percents[0] = int16_t(std::clamp<int32_t>((s1.top - 30) * 100 / rest, 0, 100));
    fLayout.percents[1] = int16_t(std::clamp<int32_t>(width > 0 ? s2.left * 100 / width : 50, 0, 100));
    fLayout.percents[2] = int16_t(std::clamp<int32_t>((s3.top - s1.bottom) * 100 / lower, 0, 100));
    // The panes go where the bars are (the percentages round), the bars kept inside.
    const int32_t below = kButtonRow + 30;
    const int16_t split1 = int16_t(std::clamp<int32_t>(s1.top, below + 20, std::max<int32_t>(below + 20, height - 20)));
    const int16_t split2 = int16_t(std::clamp<int32_t>(s2.left, 10, std::max<int32_t>(10, width - 10)));
    const int16_t split3 = int16_t(std::clamp<int32_t>(s3.top, split1 + 10, std::max<int32_t>(split1 + 10, height - 10)));
    PlaceItems(split1, split2, split3);
    TbWindowInvalidateRect(w, port);
}

void ADebugWindow::BuildDebugItems()
{
    // Only a placeholder; LayoutItems gives the real bounds at the end. The toolbox window has to
    // be attached before this runs.
    const TbRect none { 0, 0, 40, 40 };
    fCode = new ACodeView();
    // A negative answer means that the item is not in the window, and its pointer is cleared.
    // Later code therefore tests each pane before using it.
    if (fCode->Install(this, none, true, nullptr, nullptr, -1) < 0)
        fCode = nullptr;
    for (AScrollerView*& bar : fBars) {
        bar = new AScrollerView();
        if (bar->Install(this, TbRect { 0, 0, 40, kScrollWidth }, true, nullptr, nullptr, -1) < 0)
            bar = nullptr;
    }
    if (fCode) {
        fCode->SetFocusable(true);
        fCode->AttachVerticalScroller(fBars[0]);
        fCode->AttachHorizontalScroller(fBars[1]);
    }
    DebugProcess* record = DebugProcessOf(fProcess);
    // The process may not have a chain yet. ShowRun hands over the present one at each stop.
    fStack = new AStackView(record ? record->chain : nullptr);
    if (fStack->Install(this, none, true, nullptr, nullptr, -1) < 0)
        fStack = nullptr;
    for (ASliderView*& splitter : fSplitters) {
        splitter = new ASliderView();
        if (splitter->Install(this, TbRect { 0, 0, 5, 40 }, true, nullptr, nullptr, -1) < 0)
            splitter = nullptr;
    }
    fWatch2 = new AWatchView(false, true);
    if (fWatch2->Install(this, none, true, nullptr, nullptr, -1) < 0)
        fWatch2 = nullptr;
    fWatch1 = new AWatchView(true, true);
    if (fWatch1->Install(this, none, true, nullptr, nullptr, -1) < 0)
        fWatch1 = nullptr;
    // fWatch2 shows fixed categories and fWatch1 the user's own list. Each is told its process
    // first, before the categories are built.
    if (fWatch2) {
        fWatch2->SetShownProcess(fProcess);
        fWatch2->BuildRootCategories();
    }
    if (fWatch1)
        fWatch1->SetShownProcess(fProcess);
    LayoutItems();
}

void ADebugWindow::Resized(const TbEventRecord& event)
{
    AStdWindowDesc::Resized(event);
    // The percentages stay as they were, so the panes grow and shrink in proportion to the window.
    LayoutItems();
    if (TbWindow* w = Window())
        TbWindowInvalidateRect(w, w->port.portRect);
}

void ADebugWindow::ShowRun(RunContext* run)
{
    DebugProcess* record = DebugProcessOf(fProcess);
    AStack* chain = record ? record->chain : nullptr;
    // Leaves the window as it was, including fDone and the run shown before.
    if (!run || !chain)
        return;
    CallFrame frame;
    const bool found = chain->FindFrameOfRun(run, frame);
    bool changed = false;
    // The same run and frame as before means that the code only went on to another line, and the
    // watches are then refreshed without the changed flag. The frame's id is compared too, since a
    // later call could have its run at the same address.
    if (!fHasFrame || !found || frame.id != fFrameId || run != fRun) {
        fRun = run;
        fFrameId = found ? frame.id : 0;
        fCodeNumber = frame.descriptor ? frame.descriptor->Number() : 0;
        fHasFrame = true;
        changed = true;
    }
    fDone = false;
    SetTraceNextProcess(false);
    CallFrame top;
    // Moving the arrow and editing lines are allowed only if the shown run is that of the highest
    // frame.
    const bool isTop = chain->GetFrame(chain->Count() - 1, top) && top.run == run;
    // This destroys the former source, which the code view still points to, so SetCodeSource has
    // to follow before the view is used.
    fSource = std::make_unique<FrameCodeSource>(frame.descriptor);
    if (fCode) {
        ABreakManager* manager = TheBreakManager();
        fCode->SetCodeSource(fSource.get());
        fCode->ShowRun(run, manager ? manager->LoadedCodeOf(fCodeNumber, run->line) : nullptr, fCodeNumber, isTop);
    }
    for (AWatchView* pane : { fWatch1, fWatch2 })
        if (pane) {
            pane->SetShownFrame(run);
            pane->RefreshAllWatchItems(changed);
        }
    if (fStack) {
        fStack->SetChain(chain);
        fStack->RefreshIfStale();
    }
    // The name is read again only for another frame, while the reason for the stop is read every
    // time.
    if (changed || fName[0] == 0) {
        fName[0] = 0;
        if (frame.descriptor)
            frame.descriptor->GetName(fName, 255, true);
    }
    chain->GetStopReason(fReason, 255);
    if (TbWindow* w = Window())
        TbWindowInvalidateRect(w, w->port.portRect);
}

void ADebugWindow::DrawItems()
{
    // The items first: the description paints the window's background under them.
    AStdWindowDesc::DrawItems();
    TbWindow* w = Window();
    if (!w)
        return;
    PortScope port(w);
    TbForeColorSet(RGBColor { 0xD800, 0xD800, 0xD800 });
    // The buttons are painted, not items of the window, so this strip is drawn anew each time
    // after the items.
    TbRectPaint(TbRect { 0, 0, int16_t(kButtonRow + 30), w->port.portRect.right });
    // One attempt for all icons; a place whose icon did not load keeps its letter.
    if (!fButtonIconsTried) {
        fButtonIconsTried = true;
        for (int16_t place = 1; place <= kPlaceCount; ++place)
            fButtonIcons[place - 1] = TbIconLoadColor(kButtons[place - 1].icon);
    }
    for (int16_t place = 1; place <= kPlaceCount; ++place) {
        const TbRect r = ButtonRect(place);
        TbForeColorSet(RGBColor { 0xF000, 0xF000, 0xF000 });
        TbRectPaint(r);
        TbForeColorSet(RGBColor { 0, 0, 0 });
        TbRectFrame(r);
        if (TbColorIcon* icon = fButtonIcons[place - 1]) {
            const int16_t left = int16_t(r.left + (kButtonSize - 16) / 2), top = int16_t(r.top + (kButtonSize - 16) / 2);
            TbIconPlotColor(TbRect { top, left, int16_t(top + 16), int16_t(left + 16) }, icon);
            continue;
        }
        // Without its picture the face shows a letter.
        const char letter = kButtons[place - 1].letter;
        TbTextSetFont(0);
        TbTextSetSize(12);
        TbPenSetLocation(int16_t(r.left + 8), int16_t(r.bottom - 7));
        TbTextDrawBytes(&letter, 0, 1);
    }
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbPenSetLocation(6, int16_t(kButtonRow + 12));
    TbTextDrawPascal(fName);
    TbPenSetLocation(6, int16_t(kButtonRow + 26));
    TbTextDrawPascal(fReason);
}

void ADebugWindow::MouseDown(const TbEventRecord& event)
{
    const TbPoint local = LocalPoint(event.where);
    // The painted buttons get no clicks of their own, so they are tested before anything else. The
    // modifiers go along because Shift changes what kDebugRun answers.
    for (int16_t place = 1; place <= kPlaceCount; ++place)
        if (TbPointInRect(local, ButtonRect(place))) {
            DoCommand(ButtonCommand(place), 0, int16_t(event.modifiers));
            return;
        }
    // The left half of the margin goes straight to the break points. The right half passes through
    // the base class, so that the view can see a press on the arrow.
    if (fCode && TbPointInRect(local, fCode->GetBounds()) && local.h < fCode->GetBounds().left + ACodeView::kMargin / 2) {
        PortScope port(Window());
        fCode->MarginClick(local, int16_t(event.modifiers));
        return;
    }
    AStdWindowDesc::MouseDown(event);
}

bool ADebugWindow::Key(const TbEventRecord& event)
{
    // A key while another window is in front only brings this one forward.
    if (TbWindow* w = Window(); w && TbWindowGetFront() != w) {
        TbWindowSelect(w);
        return true;
    }
    const int32_t key = EventKeyCode(event);
    const char letter = ShortcutLetter(event);
    const uint8_t character = uint8_t(event.message & 0xFF);
    const bool ctrl = (event.modifiers & (kModifierControl | kModifierCommand)) != 0;
    int16_t command = 0;
    switch (letter) {
    case 'k': command = kDebugAbort; break;
    case 'r': command = kDebugRun; break;
    case 't': command = kDebugStepInto; break;
    case 's': command = kDebugStepOver; break;
    case 'u': command = kDebugStepOut; break;
    case 'e': command = kDebugEdit; break;
    case 'd': command = kDebugAddSelectionWatch; break;
    default: break;
    }
    // The code view's own line edit takes the keys first.
    if (fCode && fCode->Editing() && !command) {
        if (ctrl && letter == 'v' && fCode->LineEdit()) {
            TbTextEditPaste(fCode->LineEdit());
            fCode->Invalidate();
            return true;
        }
        PortScope port(Window());
        return fCode->KeyDown(int16_t(character), int16_t(event.modifiers));
    }
    if (ctrl && (letter == 'c' || letter == 'x' || letter == 'a')) {
        AView* focus = GetFocusItem();
        if (!focus)
            focus = fCode;
        PortScope port(Window());
        // A pane that cannot cut copies instead, so the letter x still puts the text on the
        // clipboard.
        if (focus)
            letter == 'a' ? focus->SelectAll() : letter == 'x' ? focus->Cut() || focus->Copy() : focus->Copy();
        return true;
    }
    if (ctrl && character == '*')
        command = kDebugRefreshWatches;
    // Looked at only when no letter has given a command; F4 and F10 both step over.
    if (!command && key >= kFrameworkF1 && key < kFrameworkF1 + 12) {
        switch (key - kFrameworkF1 + 1) {
        case 6: command = kDebugAbort; break;
        case 5: command = kDebugRun; break;
        case 8: command = kDebugStepInto; break;
        case 10: case 4: command = kDebugStepOver; break;
        case 7: command = kDebugStepOut; break;
        case 2: command = kDebugEdit; break;
        case 9: command = kDebugRefreshWatches; break;
        case 3: command = kDebugSaveLayout; break;
        default: break;
        }
    }
    // Answered here directly, as DoCommand has no case for kDebugRepeat.
    if (!command && !ctrl && (key == kFrameworkReturn || key == kFrameworkEnter)) {
        fCommand = kDebugRepeat;
        fDone = true;
        return true;
    }
    if (command) {
        DoCommand(command, 0, int16_t(event.modifiers));
        return true;
    }
    return AStdWindowDesc::Key(event);
}

bool ADebugWindow::DoMenuCommand(int16_t menu, int16_t item, int16_t modifiers)
{
    // Items 4 to 8 act as cut, copy, paste, clear and select all on the pane with the focus, or on
    // the code when none has it. Everything else goes to the base class.
    if (menu != 1701 || item < 4 || item > 8)
        return AStdWindowDesc::DoMenuCommand(menu, item, modifiers);
    AView* focus = GetFocusItem();
    if (!focus)
        focus = fCode;
    if (!focus)
        return true;
    PortScope port(Window());
    if (fCode && focus == fCode && fCode->Editing() && fCode->LineEdit()) {
        TbTextEdit* edit = fCode->LineEdit();
        switch (item) {
        case 4: TbTextEditCutToClipboard(edit); break;
        case 5: TbTextEditCopyToClipboard(edit); break;
        case 6: TbTextEditPaste(edit); break;
        case 7:
            // Clearing is done as a backspace, which without a selection would delete the
            // character before the caret.
            if (edit->selEnd > edit->selStart)
                TbTextEditKey(edit, 8);
            break;
        default: TbTextEditSetSelection(edit, 0, kTbTextEditMaxBytes); break;
        }
        fCode->Invalidate();
        return true;
    }
    switch (item) {
    case 4: focus->Cut() || focus->Copy(); break;
    case 5: focus->Copy(); break;
    case 6: focus->Paste(); break;
    case 7: focus->Clear(); break;
    default: focus->SelectAll(); break;
    }
    return true;
}

namespace {

// The method editor on the shown code, its current line selected (project methods: the
// code's number is the method's).
void EditShownCode(RunContext* run, int16_t codeNumber, ACodeDesc* descriptor)
{
    // Only for a project method does the code's number name the method to open.
    if (!descriptor || descriptor->Kind() != kCodeProject || codeNumber <= 0)
        return;
    // An editor already open on the method is brought forward, so no second one is made for it.
    MethodEditor* editor = FindMethodEditor(codeNumber);
    if (!editor) {
        Handle record = NewDesignWindowRecord(kMethodEditorRecordKind);
        if (!record)
            return;
        uint8_t name[256] = {};
        descriptor->GetName(name, 255, true);
        if (OpenMethodEditor(record, 0, name, codeNumber, nullptr) == 0)
            return;
        editor = FindMethodEditor(codeNumber);
    }
    if (!editor)
        return;
    if (TbWindow* w = editor->GetToolboxWindow())
        TbWindowSelect(w);
    // 0 means that the run has no line, and the editor's position is then left alone.
    if (const int16_t line = CurrentLineOf(run); line > 0)
        editor->Document().GoToLine(line);
}

}  // namespace

ACodeDesc* ADebugWindow::ShownDescriptor()
{
    DebugProcess* record = DebugProcessOf(fProcess);
    CallFrame frame;
    // Looked up in the chain on each call and not kept, as the frame may have ended since it was
    // shown. Null if it has.
    if (record && record->chain && fRun && record->chain->FindFrameOfRun(fRun, frame))
        return frame.descriptor;
    return nullptr;
}

void ADebugWindow::DoCommand(int16_t command, intptr_t argument, int16_t modifiers)
{
    DebugProcess* record = DebugProcessOf(fProcess);
    AStack* chain = record ? record->chain : nullptr;
    // Stores the answer and marks the stop as settled; RunDebugWindowStop reads both after the
    // modal loop. Commands that do not come through here leave the process stopped.
    auto endWith = [&](int16_t answer) {
        fCommand = answer;
        fDone = true;
    };
    switch (command) {
    case kDebugAbort:
        endWith(kDebugAbort);
        break;
    case kDebugAbortAndEdit:
        // No editor is opened while the session or the application is closing, but the abort is
        // still answered.
        if (!(AppFlags().sessionEnding || AppFlags().closingStage))
            EditShownCode(fRun, fCodeNumber, ShownDescriptor());
        endWith(kDebugAbortAndEdit);
        break;
    case kDebugEdit:
        // The stop goes on.
        if (!(AppFlags().sessionEnding || AppFlags().closingStage))
            EditShownCode(fRun, fCodeNumber, ShownDescriptor());
        break;
    case kDebugRun:
        // Running and stepping clear the stop code so that the process can go on; aborting leaves
        // it as it is.
        CurrentLanguageProcess().stopCode = 0;
        endWith((modifiers & kModifierShift) ? kDebugRunIgnoringTrace : kDebugRun);
        break;
    case kDebugStepInto:
        CurrentLanguageProcess().stopCode = 0;
        endWith(kDebugStepInto);
        break;
    case kDebugStepIntoProcess:
        CurrentLanguageProcess().stopCode = 0;
        // Set just before the answer: for the caller this is an ordinary step into, and the
        // difference lies only in this request.
        SetTraceNextProcess(true);
        endWith(kDebugStepInto);
        break;
    case kDebugAddSelectionWatch:
        if (fCode && fWatch1 && fCode->HasSelection()) {
            const std::string text = fCode->SelectedText();
            // A selection longer than 255 bytes is cut to what a Pascal string can hold.
            uint8_t pascal[256] = { uint8_t(std::min<size_t>(text.size(), 255)) };
            std::memcpy(pascal + 1, text.data(), pascal[0]);
            fWatch1->AddWatchesFromText(pascal);
        }
        break;
    case kDebugStartLineEdit:
        // Without an argument the edit opens on the line where the arrow stands.
        if (fCode)
            fCode->StartLineEdit(argument > 0 ? int16_t(argument) : fCode->ShownLine());
        break;
    case kDebugCommitLineEdit:
        if (fCode)
            fCode->CommitLineEdit();
        break;
    case kDebugCancelLineEdit:
        if (fCode)
            fCode->CancelLineEdit();
        break;
    case kDebugStepOver:
        CurrentLanguageProcess().stopCode = 0;
        endWith(kDebugStepOver);
        break;
    case kDebugStepOut:
        CurrentLanguageProcess().stopCode = 0;
        endWith(kDebugStepOut);
        break;
    case kDebugSaveLayout:
        SaveState(true);
        break;
    case kDebugShowFrame:
        ShowRun(reinterpret_cast<RunContext*>(argument));
        break;
    case kDebugAddWatch:
        if (auto* watch = reinterpret_cast<AWatch*>(argument)) {
            if (fWatch1)
                fWatch1->AddRootWatch(*watch);
            // The sender passed its reference along, so it is given up even when there is no pane
            // to add the watch to.
            watch->ReleaseWatch();
        }
        break;
    case kDebugAddWatchText:
        if (fWatch1 && argument)
            fWatch1->AddWatchesFromText(reinterpret_cast<ConstStringPtr>(argument));
        break;
    case kDebugRefreshWatches:
        for (AWatchView* pane : { fWatch1, fWatch2 })
            if (pane)
                pane->RefreshAllWatchItems(false);
        break;
    default: break;
    }
    (void)chain;
}

// Collects the layout and the watch list into two handles. They go into the process's record in
// any case, and with `write` also into the user's resources. Needs the panes alive, so it has to
// run before the window is deleted.
void ADebugWindow::SaveState(bool write)
{
    DebugLayout layout = fLayout;
    if (TbWindow* w = Window())
        layout.rect = w->bounds;
    AWatchView* panes[2] = { fWatch1, fWatch2 };
    // The divider is kept relative to the left edge of its pane, so it stays right when the pane
    // lies elsewhere next time.
    for (int i = 0; i < 2; ++i)
        if (auto* tree = panes[i] ? dynamic_cast<ATreeView_Mac*>(panes[i]->ListObject()) : nullptr)
            layout.columns[i] = tree->Divider() - panes[i]->GetBounds().left;
    Handle stream = WriteDebugLayout(layout);
    Handle watches = fWatch1 ? fWatch1->SerializeWatchItems(false) : nullptr;
    if (write && stream) {
        const int16_t id = DebugLayoutResourceId(gShellServices.CurrentUserNumber());
        auto store = [id](ResType type, Handle data) {
            if (!data)
                return;
            const int32_t size = TbHandleGetSize(data);
            if (Handle existing = PseudoGetResource(type, id, true)) {
                // The size is read back because the block may not have grown; copying without that
                // test could write past its end.
                TbHandleSetSize(existing, size);
                if (TbHandleGetSize(existing) == size) {
                    std::memcpy(*existing, *data, size_t(size));
                    PseudoChangedResource(existing);
                }
                return;
            }
            // A copy is added, since the original handle goes on to belong to the process's
            // record. It is disposed here only if the adding failed.
            Handle copy = TbHandleNew(size);
            if (!copy)
                return;
            std::memcpy(*copy, *data, size_t(size));
            if (PseudoAddResource(copy, type, id) != noErr)
                TbHandleDispose(copy);
        };
        store(kDebugLayoutType, stream);
        store(kDebugWatchListType, watches);
    }
    // The record takes over both new handles and disposes the old ones. Without a record there is
    // no owner, and they are freed at once.
    if (DebugProcess* record = DebugProcessOf(fProcess)) {
        if (record->layoutState)
            TbHandleDispose(record->layoutState);
        if (record->watchState)
            TbHandleDispose(record->watchState);
        record->layoutState = stream;
        record->watchState = watches;
    } else {
        if (stream)
            TbHandleDispose(stream);
        if (watches)
            TbHandleDispose(watches);
    }
}

// ---- Showing and closing --------------------------------------------------------------

ADebugWindow* CurrentDebugWindow()
{
    DebugProcess* record = DebugProcessOf(CurrentProcessNumber());
    return record ? record->debugWindow : nullptr;
}

ADebugWindow* CreateDebugWindow(RunContext* run)
{
    DebugProcess& process = CurrentDebugProcess();
    Str255 title = {};
    GetIndexedString(title, kDebugTitleList, 1);
    uint8_t name[256] = {};
    CallFrame frame;
    if (process.chain && process.chain->FindFrameOfRun(run, frame) && frame.descriptor &&
        frame.descriptor->Kind() == kCodeDatabase)
        frame.descriptor->GetName(name, 255, true);
    else
        name[0] = uint8_t(std::snprintf(reinterpret_cast<char*>(name + 1), 250, "Process %d", int(process.number)));
    // The name is cut to what the title has left: after a title text of 10 bytes at most 245
    // follow.
    const int n = std::min<int>(name[0], 255 - title[0]);
    std::memcpy(title + 1 + title[0], name + 1, size_t(n));
    title[0] = uint8_t(title[0] + n);

    DebugLayout layout;
    // With Shift held down the window opens with the default layout and without the saved watches.
    const bool shift = TbModifierIsDown(kModifierShift);
    if (!shift) {
        // What this process's last window left behind comes before what the user has stored. If
        // the stream is refused, the defaults in `layout` remain.
        Handle saved = process.layoutState;
        if (!saved)
            saved = PseudoGetResource(kDebugLayoutType, DebugLayoutResourceId(gShellServices.CurrentUserNumber()), true);
        if (saved && *saved)
            ReadDebugLayout(reinterpret_cast<const uint8_t*>(*saved), TbHandleGetSize(saved), layout);
    }
    // The window's title bar below the tool bar, where it can be grabbed.
    TbRect place = layout.rect;
    const TbRect usable = GetMainWindowContentRect();
    // A usable area starting at 40 and a window at 30 move it down by 60 - 30 = 30. Only the top
    // edge is looked at.
    if (!TbRectIsEmpty(usable) && place.top < usable.top + 20)
        TbRectOffset(&place, 0, int16_t(usable.top + 20 - place.top));
    TbWindow* window = TbWindowNew(place, title, true, true, true, 0);
    if (!window)
        return nullptr;
    auto* desc = new ADebugWindow(layout, process.number);
    // The order matters: the items are installed into an attached window, and the columns and
    // watches below need the panes that BuildDebugItems makes.
    desc->AttachWindow(window);
    desc->BuildDebugItems();
    process.debugWindow = desc;
    if (layout.columnsRead) {
        AWatchView* panes[2] = { desc->WatchList(), desc->Categories() };
        for (int i = 0; i < 2; ++i)
            if (auto* tree = panes[i] ? dynamic_cast<ATreeView_Mac*>(panes[i]->ListObject()) : nullptr;
                tree && layout.columns[i] > 0)
                tree->SetFirstColumnWidth(int16_t(layout.columns[i]));
    }
    if (!shift && desc->WatchList()) {
        Handle watches = process.watchState;
        if (!watches)
            watches = PseudoGetResource(kDebugWatchListType, DebugLayoutResourceId(gShellServices.CurrentUserNumber()), true);
        if (watches && *watches)
            desc->WatchList()->LoadWatchItems(watches);
    }
    // DropProcessDebugWindow takes this back for the same process number.
    if (process.number == 1)
        SetProcessOneWindows(window, nullptr);
    return desc;
}

ADebugWindow* ShowDebugWindow(RunContext* run, const DebuggerStop& stop)
{
    DebugProcess& process = CurrentDebugProcess();
    // A window hidden by CloseProcessDebugWindow is used again, with its watches and layout,
    // before a new one is thought of.
    if (!process.debugWindow && process.hiddenDebugWindow) {
        process.debugWindow = process.hiddenDebugWindow;
        process.hiddenDebugWindow = nullptr;
    }
    ADebugWindow* desc = process.debugWindow;
    if (!desc)
        desc = CreateDebugWindow(run);
    if (!desc)
        return nullptr;
    desc->SetStop(stop);
    TbWindow* window = desc->Window();
    {
        // In a block of its own, so the former port is back before the window is shown and
        // selected.
        PortScope port(window);
        desc->ShowRun(run);
    }
    if (window) {
        // Noted before TbWindowShow changes it. A window already visible and in front is not
        // selected again.
        const bool wasHidden = !window->visible;
        TbWindowShow(window);
        SetHiddenByProgram(window, false);
        if (wasHidden || TbWindowGetFront() != window)
            TbWindowSelect(window);
        TbWindowInvalidateRect(window, window->port.portRect);
    }
    return desc;
}

int16_t RunDebugWindowStop(const DebuggerStop& stop)
{
    // With nobody to answer, the modal loop would hold the process for good, so the stop is
    // reported and the process runs on. The same answer is given when no window could be made.
    if (!HostDisplayIsStarted() || (HostDisplayIsHeadless() && !gOnHeadlessScreen)) {
        std::fprintf(stderr, "7q: process %d stopped at line %d (%.*s): nobody at the screen, it runs on\n",
                     int(stop.process), int(stop.line), int(stop.reason[0]), reinterpret_cast<const char*>(stop.reason + 1));
        return kDebugRun;
    }
    ADebugWindow* desc = ShowDebugWindow(stop.run, stop);
    if (!desc)
        return kDebugRun;
    desc->SetDone(false);
    if (gShownHook)
        gShownHook(desc);
    if (AEventHandler* handler = desc->EventHandler())
        handler->RunModal();
    // The run belongs to the interpreter and may be gone once the process goes on, so the window
    // lets go of it before the answer is returned.
    desc->ReleaseRun();
    if (!desc->Done())
        return kDebugAbort;  // the process was told to stop meanwhile
    return desc->Command();
}

namespace {

// The process's end may have freed its windows before its record goes.
bool WindowLives(TbWindow* window)
{
    // Looks for the pointer in the window list and does not follow it, so it can be asked about a
    // window that has already been freed.
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (w == window)
            return true;
    return false;
}

void DisposeDebugWindow(ADebugWindow* desc)
{
    if (!desc)
        return;
    TbWindow* window = desc->Window();
    // The link is cut before SaveState and the destructor run, as both could otherwise reach into
    // the freed window.
    if (window && !WindowLives(window)) {
        window = nullptr;
        desc->SetWindow(nullptr);
    }
    if (window)
        gStandardRect = window->bounds;
    // Has to come before the delete, because it reads the panes. The description goes before its
    // toolbox window, which is disposed last.
    desc->SaveState(false);
    if (window) {
        TbWindowHide(window);
    }
    delete desc;
    if (window)
        TbWindowDispose(window);
}

}  // namespace

void CloseProcessDebugWindow()
{
    // A process without a record has no window (and none is made for it here).
    DebugProcess* record = DebugProcessOf(CurrentProcessNumber());
    // A window in the middle of a stop is left alone, since its modal loop is still using it.
    if (!record || !record->debugWindow || record->inDebugger)
        return;
    ADebugWindow* desc = record->debugWindow;
    record->debugWindow = nullptr;
    TbWindow* window = desc->Window();
    if (window) {
        gStandardRect = window->bounds;
        TbWindowHide(window);
        SetHiddenByProgram(window, true);
    }
    // Hidden, not destroyed: ShowDebugWindow takes it from here at the next stop, and
    // DropProcessDebugWindow disposes it when the process ends first.
    record->hiddenDebugWindow = desc;
}

void DropProcessDebugWindow(DebugProcess& process)
{
    ADebugWindow* shown = process.debugWindow;
    ADebugWindow* hidden = process.hiddenDebugWindow;
    // Cleared before the disposal, so that nothing can find a half destroyed window through the
    // record.
    process.debugWindow = nullptr;
    process.hiddenDebugWindow = nullptr;
    if (process.number == 1 && (shown || hidden))
        SetProcessOneWindows(nullptr, nullptr);
    DisposeDebugWindow(shown);
    if (hidden != shown)
        DisposeDebugWindow(hidden);
    // These come after the windows, because disposing a window runs SaveState, which puts new
    // handles into this same record. Freed earlier, those would be left behind.
    if (process.layoutState)
        TbHandleDispose(process.layoutState);
    if (process.watchState)
        TbHandleDispose(process.watchState);
    process.layoutState = nullptr;
    process.watchState = nullptr;
}

namespace {

// The hook found at installation. ReleaseWithDebugWindow calls it after its own work, so the
// scheduler's earlier clean-up still happens.
void (*gReleaseBeforeDebugger)(int16_t n) = nullptr;

// An ended process's windows are freed with its entry: its debugger window goes first,
// while its window is still there to be disposed.
void ReleaseWithDebugWindow(int16_t n)
{
    if (DebugProcess* record = DebugProcessOf(n))
        DropProcessDebugWindow(*record);
    if (gReleaseBeforeDebugger)
        gReleaseBeforeDebugger(n);
}

}  // namespace

void RunDebuggerOnHeadlessScreen(bool on) { gOnHeadlessScreen = on; }
void SetDebugWindowShownHook(std::function<void(ADebugWindow*)> hook) { gShownHook = std::move(hook); }

void InstallDebugWindow()
{
    // A handler that is already there is kept, and this window then gets no stops through the
    // link.
    if (!TheDebuggerWindowLink().RunStop)
        TheDebuggerWindowLink().RunStop = RunDebugWindowStop;
    TheFormRuntimeServices().CloseProcessDebugWindow = []() -> int16_t {
        CloseProcessDebugWindow();
        return 0;
    };
    gDropDebugWindow = DropProcessDebugWindow;
    // The test makes a second installation harmless: saving our own function as the earlier hook
    // would make it call itself without end.
    if (TheSchedulerHooks().releaseProcessWindows != ReleaseWithDebugWindow) {
        gReleaseBeforeDebugger = TheSchedulerHooks().releaseProcessWindows;
        TheSchedulerHooks().releaseProcessWindows = ReleaseWithDebugWindow;
    }
}

void RemoveDebugWindow()
{
    // A std::function can only be compared by way of the function pointer it holds. If it holds
    // something else, the target is null and that other handler stays in place.
    auto* filled = TheDebuggerWindowLink().RunStop.target<int16_t (*)(const DebuggerStop&)>();
    if (filled && *filled == RunDebugWindowStop)
        TheDebuggerWindowLink().RunStop = nullptr;
    // A freshly made services object supplies the default, so no copy of the former function has
    // to be kept.
    TheFormRuntimeServices().CloseProcessDebugWindow = FormRuntimeServices {}.CloseProcessDebugWindow;
    gDropDebugWindow = nullptr;
    // Put back only if our hook is still the one installed; a hook set over it later would be lost
    // otherwise.
    if (TheSchedulerHooks().releaseProcessWindows == ReleaseWithDebugWindow) {
        TheSchedulerHooks().releaseProcessWindows = gReleaseBeforeDebugger;
        gReleaseBeforeDebugger = nullptr;
    }
}
