// The method document: one method while it is edited. Its text is never free text:
// every edit runs the touched lines through the line parser (CParser) and keeps the
// detokeniser's own rendering of each line (CTokens2Text), so the text is always the
// normalised form of its tokens; each line knows its control-flow kind, and
// indentation is computed from the kinds, never typed.
//
// The text is UTF-16 with CR (13) line ends and no LF; the last line has no CR. The
// rendering puts a hidden marker run before every token: a code n (0 to 4), n payload
// units and n again. The document keeps runs whole and skips them; text leaving it
// (export, printing, widths) is taken without them (WithoutMarkers).
//
// Stored, a method is its tokenised code: the 'CC7Q' resource of its id, read and
// written through LoadMethodCode and SaveMethodCode (language/runtime/TokenisedCode.h)
// with the editor window's rectangle as the code's two kept words. Beside it, per user,
// the structure keeps the window's rectangle under type 'l' << 24 | user (user 0 counts
// as 1), id = the method id, 14 bytes big-endian: top, left, bottom, right (16-bit
// each), then six zero bytes.
#pragma once

#include "language/runtime/TokenisedCode.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CTipInfo;
class CTipInfoArray;
class ME_BreakListener;
class ME_Document;
class ME_EditorView;
class ME_Undo;
class VDial7Q;
class VPrintSession;

// One line of the document, 12 bytes.
struct ME_LineRecord {
    int32_t start = 0;    // offset of the line's first character
    int16_t indent = 0;   // indentation level, 0 or more
    int16_t width = -1;   // cached pixel width; -1 not measured
    uint8_t kind = 8;     // control-flow kind: the kind of the first token, 8 for none
    uint8_t header = 0;   // 1 when the line opens a foldable block
    uint8_t expanded = 1; // 1 when the block it opens is shown
    uint8_t visible = 1;  // 0 inside a collapsed block
};
static_assert(sizeof(ME_LineRecord) == 12);
using VME_LineArray = std::vector<ME_LineRecord>;

// The selection: a range of text offsets and the anchor range kept inside it.
struct ME_Selection {
    int32_t start = 0, end = 0, anchorStart = 0, anchorEnd = 0;
    int32_t changeCount = 0;
    void Set(int32_t a, int32_t b) { SetRange(a, b); }
    void SetRange(int32_t a, int32_t b)
    {
        start = a < b ? a : b;
        end = a < b ? b : a;
        anchorStart = start;
        anchorEnd = end;
        ++changeCount;
    }
    void CollapseTo(int32_t pos) { SetRange(pos, pos); }
    // Extension keeps the anchor range selected on either side of it.
    void ExtendTo(int32_t pos)
    {
        if (anchorEnd < pos) {
            start = anchorStart;
            end = pos;
        } else {
            end = anchorEnd;
            start = pos < anchorStart ? pos : anchorStart;
        }
        ++changeCount;
    }
    void Get(int32_t* s, int32_t* e) const
    {
        *s = start;
        *e = end;
    }
    bool IsEmpty() const { return start == end; }
};

inline constexpr int32_t kMaxMethodLines = 32000;
inline constexpr int16_t kListMethodLimits = 188;
inline constexpr int16_t kListCodeProblems = 872;
// Items of list 872: a line that is not understood, and the two reasons a line cannot
// be stored as written.
inline constexpr int16_t kItemLineNotUnderstood = 8;
inline constexpr int16_t kItemLineTooLong = 16;
inline constexpr int16_t kItemCharacterNotHeld = 17;
// Item of list 188 the refused save shows: "%1" the line's number, "%2" the reason.
inline constexpr int16_t kItemLineNotSaved = 2;
inline constexpr int16_t kListKeywords = 34;
inline constexpr int16_t kListRuntimeMessages = 91;
inline constexpr int16_t kListFileErrorTexts = 90;
inline constexpr int16_t kMessageMethodNotLoaded = 15;
inline constexpr int16_t kItemFileUnreadable = 76;
inline constexpr ResType kMethodFileType = 0x43433751; // 'CC7Q'
inline constexpr ResType kMethodFileCreator = 0x43375120; // 'C7Q '
inline constexpr ResType kTextFileType = 0x54455854; // 'TEXT'
inline constexpr int32_t kMethodWindowRecordSize = 14;

// The kinds of an undo group: what the user did.
enum : int32_t {
    kUndoTyping = 1,
    kUndoKeyDeletion = 2,
    kUndoPaste = 3,
    kUndoCut = 4,
    kUndoSwapLines = 5,
    kUndoNormalise = 6,
    kUndoDrop = 7,
    kUndoComment = 8,
    kUndoDragMove = 9,
    kUndoImport = 10,
};

// How a typed closing bracket or quote shows its opener: 0 not, 1 the opener alone,
// 2 the range from the opener to the caret. Kept per user ('shpr', id minus the user).
int32_t BracketFlashMode();
void SetBracketFlashMode(int32_t mode);
// Forgets the mode read (a new structure).
void ForgetBracketFlashMode();

// Type-ahead (Tab completion and the idle-time suggestion): one switch for the
// program, on by default.
bool MethodTypeAheadOn();
void SetMethodTypeAhead(bool on);
// Where several candidates are offered (the type-ahead window): the document, the
// candidates and the prefix's start. Unset: nothing is offered.
using MethodCandidatesHook = void (*)(ME_Document& document, const CTipInfoArray& candidates, int32_t start);
void SetMethodCandidatesHook(MethodCandidatesHook hook);
// The macros offered to the completion service by their type-ahead keys (the editor's
// start), and taken back.
void InstallMethodTypeAheadMacros();
void ReleaseMethodTypeAheadMacros();

// The tokenised method file's type known to the file dialogs (made known on first use).
void RegisterMethodFileType();

// The structure resource type of a user's method window rectangles.
ResType MethodWindowRectType(int16_t user);

class ME_Document {
public:
    // The language context is the default table's field list the parser resolves
    // field names against (null: none). A document without a dialog keeps "vError"
    // and "me_lock" to itself.
    ME_Document(VDial7Q* dialog = nullptr, Handle context = nullptr);
    ~ME_Document();
    ME_Document(const ME_Document&) = delete;
    ME_Document& operator=(const ME_Document&) = delete;

    // ---- Queries
    const std::u16string& Text() const { return fText; }
    const VME_LineArray& Lines() const { return fLines; }
    int32_t LineCount() const { return int32_t(fLines.size()); }
    void LineRange(int32_t i, int32_t* start, int32_t* end) const;
    int32_t LineOfOffset(int32_t pos, bool preferPrevious = false) const;
    std::u16string LineText(int32_t i, bool withCR = false) const;
    int32_t VisibleLineCount() const;
    int32_t MaxIndent() const;
    const ME_Selection& Selection() const { return fSelection; }
    void SetSelection(int32_t start, int32_t end);
    std::u16string SelectionWideText() const;
    bool PreviousPosition(int32_t& pos) const;
    bool NextPosition(int32_t& pos) const;
    bool IsWordBreakAt(int32_t index) const;
    bool WordStartBefore(int32_t& pos, bool stopInWord) const;
    bool WordEndAfter(int32_t& pos, bool stopInWord) const;
    bool HasUncommentedLine() const;
    // Finds the pattern forward (direction 1) from start or backward ending before it,
    // runs skipped, characters compared by the international manager (compareMode 1:
    // exact); with wholeWord the match must stand between word breaks. On a match
    // start and end receive it.
    bool Find(const std::u16string& pattern, int16_t direction, bool wholeWord, int16_t compareMode, int32_t& start,
              int32_t& end) const;
    // Finds forward from the method's start and selects the match.
    bool SelectFirst(const std::u16string& pattern);
    // The persistent break point on a line (from 0), 0 for none; kept up to date by
    // the break manager's change message.
    int32_t BreakIdAt(int32_t line) const;
    void ReloadBreakLines();

    // ---- Editing (each changing operation beeps and does nothing when not editable)
    int32_t InsertText(int32_t pos, const std::u16string& text, int32_t* caret);
    void DeleteRange(int32_t start, int32_t count);
    void ReplaceLines(int32_t first, int32_t count, const std::u16string& text);
    // The selection deleted as a step of that kind (a new undo group).
    void DeleteSelection(int32_t kind = kUndoKeyDeletion);
    // Copied (the history and the answer, as CopyText), then deleted as a cut.
    std::u16string Cut();
    void TypeText(const std::u16string& text);
    void TypeChar(char16_t c) { TypeText(std::u16string(1, c)); }
    // Control characters but TAB and CR dropped, LF made CR (CR LF one CR).
    void PasteText(const std::u16string& text);
    // Line i as the tokeniser renders it, an undoable step when it changes (joined to
    // the typing that made the line, else a group of its own).
    void ReformatLine(int32_t i);
    // Every line rendered and the blocks checked; the changed lines are one undo
    // group, or join the current one.
    void CheckSyntax(bool joinCurrentGroup = false);
    // Replacing a range as one step: the typing run ends, a group of that kind opens
    // (when asked), the range is deleted inside it and the typing of its line is
    // recorded; the caller then types.
    void BeginReplace(int32_t kind, int32_t start, int32_t end, bool newGroup);
    // [start, end) replaced by text (rendered) as one step; answers the offset after
    // the text.
    int32_t ReplaceRange(int32_t kind, int32_t start, int32_t end, const std::u16string& text, bool newGroup);
    // The lines the selection touches commented (a grave accent before each) when one
    // of them is not, else uncommented; one undo step; the lines stay selected.
    void ToggleComment();
    void CommentLines(bool add);
    // The selected lines with the sides of their assignments swapped, one step.
    void SwapSelectedLines();
    // The opener of the closing character just typed before the caret (on its line,
    // runs skipped): its offset, -1 when there is none or c closes nothing.
    int32_t MatchingOpener(char16_t c) const;
    bool RecomputeIndentation();
    // Folding: a line is shown when every block header enclosing it is expanded.
    void ToggleFold(int32_t i, bool deep);
    void RevealLine(int32_t i);
    void RevealCaret() { RevealLine(LineOfOffset(fSelection.start)); }
    void ExpandAll();
    void CollapseTopLevel();
    // LineRange, extended over the hidden lines that follow.
    void FoldedLineRange(int32_t i, int32_t* start, int32_t* end) const;
    void GoToLine(int32_t n);
    void Reset();

    // ---- Caret motion and syntax units
    // direction -1 or +1; unit 0 one caret position, 1 one word. A refused move beeps.
    void MoveCaret(int direction, int unit, bool extend);
    // Grows the selection to the token, the enclosing parentheses or the enclosing
    // block; with shrink the previous range comes back.
    void ExpandSelection(bool shrink);
    size_t SelectionHistoryDepth() const { return fSelectionHistory.size(); }
    // Ends the typing run: no more typing joins the last undo group, the key-deletion
    // line range is forgotten and the selection history emptied.
    void EndTypingRun();
    bool InTypingRun() const { return fTypingRun; }

    // ---- The method editor's clipboards
    // The selection pushed on the history; answers the text for the system clipboard
    // (indents as TABs when it spans lines).
    std::u16string CopyText();
    void StoreNumbered(int32_t n);
    void PasteNumbered(int32_t n);
    void PasteHistory(int32_t n);

    // ---- Undo and redo
    ME_Undo& UndoHistory() { return *fUndo; }
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();
    // Reported before a key deletion: 2 forward Delete, 3 Backspace; 1 typing.
    void NoteAction(int actionClass);
    // Deletes [start, end) for the Delete or Backspace key, recorded as one group with
    // the key deletions that follow inside the same lines.
    void DeleteKeyed(int32_t start, int32_t end);
    // The Delete (forward) or Backspace key at the selection.
    void KeyDelete(bool forward);
    // The raw table of lines put back (undo).
    void SetLineTable(const VME_LineArray& lines) { fLines = lines; }
    // Counts a change panes must redraw for.
    void Touch() { ++fSelection.changeCount; }

    // ---- Storage
    // Replaces the content by the stored method; on a load error the text, lines,
    // selection stay and message 15 of list 91 is shown with the id.
    bool LoadMethod(int16_t methodId);
    // Writes the code when dirty and editable, and in every case the window rectangle.
    // Lines still as typed are rendered first, so that what the window shows is what is
    // stored. Refused, with nothing written and the document left dirty: more than
    // 32,000 lines (item 1 of list 188), or a line its tokens cannot hold whole (item 2
    // of list 188 names it and its reason; the line is selected, or the caret put before
    // the character code cannot hold). False when code was to be written and was not.
    bool SaveMethod();
    // The first line (from 0) that cannot be stored as written and its parser status;
    // -1 when every line can.
    int32_t FirstUnstorableLine(uint8_t* status = nullptr) const;
    // Stored method data (a 'CC7Q' file's bytes, stored byte order) as text.
    static bool LoadTokens(std::u16string& out, const void* data, int32_t size, Handle context);
    // Writes the method to a file: 'TEXT' as Windows-1252 lines joined by CR LF,
    // anything else as a tokenised method file. 0 or the error.
    OSErr ExportMethodTo(const std::string& nativePath, ResType type) const;
    // Asks for the file (the method's name proposed): its path, empty when cancelled
    // or not written.
    std::string ExportMethod(ResType type);
    // A 'CC7Q' file typed at the caret, any other file pasted as text; an unreadable
    // file shows item 76 of list 90.
    bool ImportFile(const std::string& nativePath);

    // ---- Panes
    // The panes showing the document; the first one added is the main pane until
    // another takes the focus (SetMainPane). Painting, widths and printing go through
    // the main pane.
    void AddPane(ME_EditorView* pane);
    void RemovePane(ME_EditorView* pane);
    bool HasPane(const ME_EditorView* pane) const;
    const std::vector<ME_EditorView*>& Panes() const { return fPanes; }
    ME_EditorView* MainPane() const { return fMainPane; }
    void SetMainPane(ME_EditorView* pane);
    // With measure, the lines not measured are measured through the main pane (text
    // without runs plus the indentation) and the widest line is taken again; then
    // every pane (or every pane but the main one) gets its extent.
    void RecomputeWidths(bool measure, bool allPanes);
    // Widest line in pixels plus 50, -1 while to be measured.
    int32_t WidestLine() const { return fWidestLine; }
    void SetLineWidth(int32_t i, int32_t width);
    // The editor's menu commands enabled from the document's state, through the main
    // pane (nothing without one).
    void UpdateCommandStates() const;

    // ---- Drops
    // The selection of `source` dropped at pos: from this document it is moved (copy
    // false: one group of kind 9) or copied; from another document it is copied (a
    // group of kind 7). A drop inside the dragged selection, on a document that is
    // not editable or out of range changes nothing. True when text went in.
    bool DropText(const ME_Document& source, int32_t pos, bool copy);
    bool DropText(const ME_EditorView* sourceView, int32_t pos, bool copy);
    // A name dropped from an object list, inserted at pos as one step of kind 7.
    bool DropName(int32_t pos, const std::u16string& name);

    // ---- Type-ahead
    // The characters before the selection's end back to the nearest one below 14 (CR,
    // TAB or a marker run) or the start.
    std::u16string TypeAheadPrefix() const;
    // While a typing or key-deletion run is open and nothing is selected, the
    // completion of the prefix (a macro's first line, or the one name it begins);
    // else none. Answers the suggestion.
    const std::u16string& UpdateSuggestion();
    bool HasSuggestion() const { return fHasSuggestion; }
    // The suggestion, or the macro's text when a macro gave it.
    std::u16string CompletionText() const;
    // The candidates for the prefix (null: none).
    std::unique_ptr<CTipInfoArray> TipsForPrefix() const;
    // The Tab key: the prefix completed. No candidate: nothing (0); one: it takes the
    // prefix's place (a macro its text) as one step; several: they are offered
    // through the type-ahead window. Answers the number of candidates.
    int32_t CompleteWord();
    // A candidate takes the place of the text from `start` to the selection's end as
    // one typing step (a macro its text, without running its statement).
    void InsertCandidate(const CTipInfo& candidate, int32_t start);

    // ---- Errors
    // The pending error of a failed run (its line from 1 and message): the message in
    // "vError", the line selected and shown. The pending error is taken in every case;
    // false when there was none or its line is not in the method.
    bool ShowLastError();
    // The help key on a line (its first line when it holds several): a line the
    // parser refuses puts its problem in "vError". True when it was refused.
    bool ShowLineProblem(const std::u16string& line);

    // ---- Printing
    // The print dialog, then every line of the chosen pages. False when cancelled or
    // the job failed.
    bool Print();
    VPrintSession* PrintSession();
    void SetPrintHeader(bool on) { fPrintHeader = on; }
    // Lines per page of the session's printable area (at least 1).
    int32_t LinesPerPage();

    // ---- State
    const std::u16string& Name() const { return fName; }
    void SetName(const std::u16string& name) { fName = name; }
    int16_t MethodId() const { return fMethodId; }
    // The properties dialog of the method (its name, publication, owner and group);
    // a method not yet saved has none and beeps. True when accepted.
    bool ShowProperties();
    void SetMethodId(int16_t id) { fMethodId = id; }
    bool IsDirty() const { return fDirty; }
    void SetDirty(bool on) { fDirty = on; }
    bool IsEditable() const { return fEditable; }
    void SetEditable(bool on) { fEditable = on; }
    bool IsLocked() const { return fLocked; }
    bool IsProjectMethod() const { return fIsProjectMethod; }
    Handle Context() const { return fContext; }
    void SetContext(Handle context) { fContext = context; }
    // "vError": the last tokeniser or block error; `errorChanged` hears of each new one.
    const std::u16string& ErrorText() const { return fError; }
    std::function<void()> errorChanged;
    // The editor window's rectangle (top, left, bottom, right), kept with the code.
    void SetWindowRect(const TbRect& r) { fWindowRect = r; }
    const TbRect& WindowRect() const { return fWindowRect; }
    // Sets the whole text as one paste into an empty document.
    void SetText(const std::u16string& text);

    // One line parsed and rendered: the rendering, its kind and header test, the
    // caret mapped into it, and the parser's status. A line its tokens cannot hold
    // whole (ParsedLineIsWhole) keeps its characters as typed behind one marker of the
    // kept-text style, an error line until it is changed; `unmapped` is then where its
    // first character outside code's set stands (-1 for none).
    struct RenderedLine {
        std::u16string text;
        uint8_t kind = 8;
        bool header = false;
        int32_t caret = 0;
        uint8_t status = 0;
        bool kept = false;
        int32_t unmapped = -1;
        Handle tokens = nullptr; // only when asked for
    };
    RenderedLine RenderLine(const std::u16string& source, int32_t caret, bool takeTokens = false) const;
    // The problem list 872 gives for a parser status (empty for an accepted line).
    static std::u16string StatusProblemText(uint8_t status);

private:
    void DetachPanes();
    void SetErrorText(const std::u16string& text);
    void CheckLineCount();
    // The tokens of the first `count` lines; false (none kept) when memory ran out or a
    // line cannot be stored as written (refused: its index and status).
    bool ParseLineCodeList(std::vector<Handle>& lines, int32_t count, int32_t* refused = nullptr,
                           uint8_t* refusedStatus = nullptr) const;
    // The refused line told: the alert, "vError", the line selected or the caret at its
    // character.
    void TellUnstorableLine(int32_t line, uint8_t status);
    void WriteWindowRect() const;
    void RecomputeVisibility();

    std::u16string fName;
    std::u16string fText;
    VME_LineArray fLines;
    Handle fContext = nullptr;
    bool fDirty = false;
    bool fEditable = true;
    bool fLocked = false;
    bool fIsProjectMethod = false;
    ME_Selection fSelection;
    int16_t fMethodId = 0;
    int32_t fWidestLine = -1;
    std::u16string fError;
    VDial7Q* fDialog = nullptr;
    std::vector<int32_t> fBreakLines;
    std::vector<ME_EditorView*> fPanes;
    std::u16string fSuggestion;
    int32_t fSuggestedMacro = -1;
    bool fHasSuggestion = false;
    ME_EditorView* fMainPane = nullptr;
    std::unique_ptr<ME_BreakListener> fBreakListener;
    std::unique_ptr<VPrintSession> fPrintSession;
    bool fPrintHeader = true;
    TbRect fWindowRect {};
    std::unique_ptr<ME_Undo> fUndo;
    bool fTypingRun = false;
    int32_t fRunFirst = -1, fRunLast = -1;
    std::vector<std::pair<int32_t, int32_t>> fSelectionHistory;
    // The undo group of the last typing run, its line and the other lines then: a
    // line it typed, rendered when left, joins it.
    int32_t fTypingGroup = -1, fTypingLine = -1, fTypingOthers = 0;
    bool ReformatLineIn(int32_t i, int mode);
    // Recording of an edit into the undo history.
    void RecordDeletion(int32_t start, int32_t end, bool openGroup, int32_t kind);
    void DeleteSelectionIn(int32_t kind);
    // The selection deleted without recording.
    void RemoveSelection();
    void PasteClipboardText(const std::u16string& text);
    // Typed text put into its line as it is (the line is rendered when it is left).
    void InsertRaw(int32_t pos, const std::u16string& text);
};
