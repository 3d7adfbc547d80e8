// A table's selection shown in its list (output) form in a window of its own: the
// header, one detail line per record of the selection, highlighted lines, clicks and
// arrow keys that move the highlight, and a double click that opens the line's record
// in the input form. The display-selection and modify-selection commands run it.
#pragma once

#include "forms/entry/saisierec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VFormObject;
class VUserSet;
struct TbControl;

class VFormListContext;

// The records of the lines a list draws, one line after another: before a line's
// objects draw, its record is loaded (an empty one when it cannot be read) and its
// display event runs; after them the record goes. Lines from `first` to first +
// count - 1 have records; the ones after are empty lines.
class VDrawListFormIterator {
public:
    VDrawListFormIterator(VFormListContext& list, int32_t first, int32_t count, bool runDisplayEvent);
    virtual ~VDrawListFormIterator() = default;
    VDrawListFormIterator(const VDrawListFormIterator&) = delete;
    VDrawListFormIterator& operator=(const VDrawListFormIterator&) = delete;
    void BeginLine(int32_t line);
    void EndLine(int32_t line);
    // Set once a display event stopped on an error: no later line runs it.
    bool Stopped() const { return stopped_; }

protected:
    // False when the event stopped on an error.
    virtual bool RunDisplayEvent();
    virtual void LoadLineRecord(int32_t line) = 0;
    virtual void ReleaseLineRecord(int32_t line) = 0;
    bool HasRecord(int32_t line) const { return line >= first_ && line < first_ + count_; }
    VFormListContext& list_;
    int32_t first_, count_;
    bool runDisplayEvent_;
    bool stopped_ = false;
};

// The iterator over the records of the table's current selection.
class VDrawListFormIterator_Table : public VDrawListFormIterator {
public:
    using VDrawListFormIterator::VDrawListFormIterator;

protected:
    void LoadLineRecord(int32_t line) override;
    void ReleaseLineRecord(int32_t line) override;
};

// The list lines of the shown selection: its geometry and the highlighted records.
class VFormListContext : public virtual VFormContext {
public:
    VFormListContext();
    ~VFormListContext() override;

    // Height of one detail line; 0 when the form's lines give none.
    int16_t LineHeight() const;
    // The window's vertical coordinate of the top of line `line` (0 the first shown).
    int32_t LineTop(int32_t line) const;
    // The number of lines that fit in the content below the header.
    int32_t VisibleLineCount() const;
    // The selection position under the window point, or -1 (the header, the empty
    // lines below the last record, no line height).
    int32_t LineAtPoint(TbPoint point) const;
    // The records the lines show: the table's selection here, a subform's own.
    virtual int32_t LineCount() const;
    int32_t FirstShown() const { return firstShown_; }
    // The window's vertical coordinates of the content's bottom and of the bottom of
    // the detail lines: the break and end bands below them take their form heights.
    virtual int32_t ContentBottom() const;
    int32_t DetailBottom() const;

    // Highlighting: 0 none, 1 one line, 2 several (shift and command clicks).
    int16_t highlightMode_ = 2;
    bool IsHighlighted(int32_t line) const;
    void HighlightOnly(int32_t line);
    void ToggleHighlight(int32_t line);
    void ExtendHighlightTo(int32_t line);
    // The highlighted records: with several-line highlighting the table's own
    // highlighted set of the process (what the set commands change), else the list's.
    VUserSet* Highlighted() const;
    // The line the keys move from (the last one clicked), -1 for none.
    int32_t currentLine_ = -1;
    // The number of lines shown whole (at least 1 when there is a line height).
    int32_t FullLineCount() const;
    // The first shown line that brings the last record to the bottom.
    int32_t LastFirstShown() const;
    // The line is scrolled into the shown lines.
    void ShowLine(int32_t line);
    // A scroll asked for by a command, done by the next Synchronise: to the
    // highlighted records (line -1), line `line` (1-based; 0 the first highlighted)
    // into view, or to the top with `toTop`.
    void RequestScroll(int32_t line, bool toTop);
    int32_t pendingScrollKind_ = 0; // 0 none, 1 the highlight, 2 into view, 3 to the top
    int32_t pendingScrollLine_ = -1;
    // The highlighted line (one-line mode), else the first highlighted line still
    // partly in view, else the first highlighted record of the selection is shown; a
    // highlighted line wholly in view leaves the lines where they are.
    void ScrollToHighlight();
    // The lines catch up with what changed outside them since they last looked: the
    // selection (shown from the top, the highlight cleared unless one line follows the
    // table's position), the highlighted set, the table's position (one-line mode), a
    // requested scroll. True when the list was redrawn for a change: the click or key
    // that asked is then dropped.
    bool Synchronise();
    // What the list changed itself is taken as seen.
    void TakeStamps();
    // The lines scroll so that `first` is the top one: the pixels shift in the window
    // and only what they uncover is drawn again (the whole list when it cannot be).
    void ScrollLinesTo(int32_t first);
    // Wheel notches (positive away from the user) scroll three lines each.
    void ScrollByWheel(int32_t notches);
    // The vertical bar of the lines along the window's right edge (null before the
    // list is drawn the first time or without a window).
    TbControl* LineBar() const { return lineBar_; }
    TbRect LineBarRect() const;
    // The bar follows the lines' count and the first shown line.
    void UpdateLineBar();
    // A press in the bar: tracked; false when the point is not on it.
    bool TrackLineBar(TbPoint local);

    // A double click on a line: 12 opens the record for entry, 30 shows it only, 29
    // enters the line in place at its first object.
    uint8_t lineDoubleClickAction_ = 30;
    // A double click in the empty lines below the last record: 14 and 28 add a record
    // in the input form, 33 adds one in place; 0 nothing.
    uint8_t emptyDoubleClickAction_ = 0;
    // Records may be edited in their lines; Backspace and Delete delete the highlighted
    // records.
    uint8_t listEntryAllowed_ = 0;
    uint8_t deleteAllowed_ = 0;
    // The line edited in place (its record loaded for entry) and its table; -1 none.
    int32_t enteredLine_ = -1;
    int16_t enteredTable_ = 0;
    // Set once a display event of the lines stopped on an error: no later line runs it.
    uint8_t displayEventFailed_ = 0;
    // The line whose objects are drawn or hit now (-1: the entered line, else the
    // first shown).
    int32_t drawingLine_ = -1;
    // Detail objects lie on the line being drawn, else on the entered line.
    TbRect FormToWindowRect(const TbRect& rect) const override;
    // The iterator that loads the drawn lines' records.
    virtual std::unique_ptr<VDrawListFormIterator> NewDrawIterator(int32_t first, int32_t count, bool runDisplayEvent);
    // The display event of the line's record (loaded): the detail objects' methods,
    // then the form method when the form has the event; false when it stopped on an
    // error (told once).
    bool RunDisplayEvent();
    // The objects keep one value per line: the line drawn, else the entered one.
    int32_t ValueCacheLine() const override { return drawingLine_ >= 0 ? drawingLine_ : enteredLine_; }
    bool DrawingAnotherLine() const override { return enteredLine_ >= 0 && drawingLine_ >= 0 && drawingLine_ != enteredLine_; }
    // The in-place entry ends (the record saved with `save`); false when the current
    // object refuses to end its entry.
    virtual bool EndListEntry(bool) { return true; }
    // What becomes of the nested entry's record when it asks to leave (an arrow,
    // Cancel, the close box): saved, dropped or kept open. The nested context's
    // cancelled flag and result tell how it asked; by default an accept or an arrow
    // saves and a cancel drops, without a question.
    enum class NestedLeave { Save, Drop, Stay };
    virtual NestedLeave DecideNestedLeave(saisierec& nested);
    // The fields of the record the nested entry loaded, as loaded: a value typed and
    // left as it was does not count as a change.
    std::vector<std::vector<uint8_t>> nestedRecordAtLoad_;
    // The nested entry's record differs from what it loaded (a new record: was
    // modified at all).
    bool NestedRecordChanged() const;
    // The number of highlighted lines of the selection.
    int32_t HighlightCount() const;
    // The typed characters searched for, and the tick of the last one.
    std::string typeAheadText_;
    uint32_t lastKeyTicks_ = 0;
    // A click kept on the only highlighted line of an enterable object: its line
    // enters once the double-click time passed without a second click.
    int32_t pendingClickLine_ = -1;
    uint32_t pendingClickWhen_ = 0;
    TbPoint pendingClickPoint_ { 0, 0 };
    // Set by a double click or the open key: the line whose record opens once the
    // event is done.
    int32_t pendingOpen_ = -1;
    // The action the pending line opens with (12 for entry, 30 shown only); 0 takes
    // the double-click action.
    uint8_t pendingOpenAction_ = 0;
    // Set by the add-record action: a new record is entered in the input form once the
    // event is done.
    uint8_t pendingAdd_ = 0;
    // The line the list's actions work on: the current line, else the first
    // highlighted one; -1 for none.
    int32_t ActionLine() const;
    uint32_t lastClickWhen_ = 0;
    int32_t lastClickLine_ = -1;

protected:
    // True while the lines are not drawn (a record opened from them is entered).
    virtual bool LinesSuspended() const { return false; }
    // The lines drawn into the current port over the update region.
    void DrawListLines(TbRgnHandle region);
    // The drawn lines load records of the table's selection (its current record is put
    // back after them); false for lines of subrecords.
    virtual bool LinesLoadTableRecords() const { return true; }
    // What the highlight keeps of a line: the record number at its selection position
    // (-1 past the selection).
    virtual int32_t HighlightKey(int32_t line) const;
    // The objects' band flags for drawing the lines (their state flags).
    void ComputeBandFlags();
    void InvalidateLine(int32_t line);
    void DisposeLineBar();
    static void LineBarAction(TbControl* bar, int16_t part);
    TbControl* lineBar_ = nullptr;

    std::unique_ptr<VUserSet> highlighted_;
    // The change counters of the selection and the highlighted set and the table's
    // position when the list last looked.
    struct Stamps {
        bool taken = false;
        uint32_t selection = 0, set = 0;
        int32_t position = -1;
    } seen_;
    int32_t firstShown_ = 0;
    int32_t anchor_ = -1;
};

// The list context of a list form shown by DisplaySelection: the lines and the entry
// context that owns the window, over one form context.
class saisierec_list : public VFormListContext, public saisierec {
public:
    explicit saisierec_list(Handle structure);
    ~saisierec_list() override;
    void Draw(const TbRect* updateRect) override;
    // Another line drawn while one is entered shows the values its objects kept.
    bool IsPassive() const override
    {
        return saisierec::IsPassive() || DrawingAnotherLine();
    }
    VFormContext* GetEntryContext() override { return this; }
    void* GetDialog() const override { return saisierec::GetDialog(); }
    // Only the objects of an entered line take the focus.
    bool FieldsTakeEntryFocus() const override { return enteredLine_ >= 0; }

    // In-place entry of a line: its record loaded for entry (not one another process
    // holds); false when it could not be. The first object of the line that takes
    // entry gets the focus with EnterLineAtFirstObject.
    bool EnterLine(int32_t line);
    bool EnterLineAtFirstObject(int32_t line);
    bool EndListEntry(bool save) override;
    // The detail object under a window point on `line` (taking entry when asked).
    VFormObject* ObjectInLine(TbPoint local, int32_t line, bool enterableOnly);
    // The first detail object that takes entry on `line`.
    VFormObject* FirstEntryObject(int32_t line);
    // A new record as a last line of the selection, entered in place at its first
    // object; a line left without saving it goes again. False when none was made.
    bool AddRecordInList();
    // Every line highlighted (several-line highlighting only), the entered one saved
    // first; false when it refused to end.
    bool SelectAllLines();
    // The standard actions of a list (12 to 14, 28 to 30 and 33); false for another.
    bool PerformListAction(int16_t action);
    // Tab past the last object of an entered line: the next (or previous) line enters.
    void MoveToNextLine(bool forward);
    // Backspace and Delete: the highlighted records deleted after a question (`ask`);
    // false when nothing was.
    bool DeleteHighlightedRecords(bool ask);
    // A typed character at tick `when`: added to the search text (emptied first after a
    // pause of more than 45 ticks) and searched.
    void TypeAheadKey(uint8_t c, uint32_t when);
    // The first record in the selection whose indexed detail field matches the text,
    // highlighted and shown: its position, -1 when none.
    int32_t TypeAheadSearch(const std::string& text);
    // The kept click fires once more than the double-click time passed since it.
    void FirePendingClick(uint32_t now);
    // Before a line's record opens in the input form, and before a record is added
    // there: the record (a new one) loaded for the list's form, whose event 25 runs
    // with it. True: the form's method cannot refuse it.
    bool CanOpenRecord(int32_t line, bool modifiable);
    bool CanAddRecord();

    // The list window's title while a record entered from the list shows there.
    std::string titleBeforeNested_;

protected:
    bool LinesSuspended() const override { return suspended_ != 0; }
    // Records of the selection were deleted from the list, or one was added.
    virtual void RecordsDeleted() {}
    virtual void RecordsAdded() {}
};

// The wheel over the list's window (the operating-system wheel message): the lines
// scroll; false for any other event.
bool ListWheel(saisierec_list& list, const TbEventRecord& event);

// Shows the table's selection in its list form until the user accepts or cancels;
// true unless cancelled (the OK of the commands). A selection of one record (without forceList) opens it in the input form.
// `mode` is the highlighting mode, `enterList` allows entry in the lines.
bool DisplaySelection(int16_t table, bool modify, bool forceList, bool option, int16_t mode, bool enterList);

// A new record of the table entered in its input form (in `shared` when given); when
// accepted it joins the end of the table's selection. The record number, -1 when
// none was saved.
int32_t AddRecordThroughInputForm(int16_t table, bool scrollBars, TbWindow* shared);
// The values of the table's loaded record, field by field (empty when none is loaded).
std::vector<std::vector<uint8_t>> FieldsOfRecord(int16_t table);

// Nested record entry: a record chosen in the list entered in the list's own window,
// in a context of the table's input form that takes the window over while the list
// waits as its parent; the list's events go to it until it is left.
// The record of `line` loaded and entered; false when the list's current object does
// not let the focus go or the record cannot be loaded.
bool EnterRecordFromList(saisierec_list& parent, int32_t line, bool entryEnabled, bool scrollBars, int16_t page);
// The list waits: its objects told so, its lines no longer drawn.
void SuspendForNested(saisierec& parent);
// The parent's menu bar state and focused plug-in area are let go for the nested entry.
void RestoreProcessMenuBar(saisierec& parent);
// The nested entry moves to the record of `line` (the one it showed saved before).
bool NextNestedRecord(saisierec_list& parent, int32_t line);
// The nested record saved, or its changes dropped when cancelled; false when a save
// was refused (the entry stays open).
bool SaveNestedRecord(saisierec_list& parent);
// The nested entry ended and its context gone, the list shown again; the nested
// context's result, or -1 when its record could not be saved (it stays open).
int32_t CloseNestedEntry(saisierec_list& parent);

// The record at the selection's position opened in the table's input form in a window
// of its own (shown only when another process holds it); true when accepted.
bool OpenSelectedRecord(int16_t table, int32_t position, bool modifiable, bool scrollBars);

// Fills the dispatcher's list-form entry and the list handlers of the entry table.
void StartListEntry();
void StopListEntry();
