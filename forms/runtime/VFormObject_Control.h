// The runtime object of fields (kind 1) and of active objects bound to a variable
// (kind 9) that have no class of their own: it keeps the value on screen, owns the
// entry editor while the object is entered, turns clicks and keys into a new value,
// runs the object's automatic action and events, and answers the edit commands.
//
// What it needs of the record-entry context and of the looks' trackers goes through
// TheControlServices(); the entry context fills them when it starts.
#pragma once

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject.h"
#include "toolbox/Controls.h"
#include "toolbox/TextEdit.h"

#include <cstdint>
#include <functional>
#include <string>

class VFrameTextEdit;
class VInputFilter;
class VPoint;
class VFormObject_Control;
class VLookHandler;

// What KeyPress answers when a key went past the last position of a masked entry
// filter (typed into it, or a move forward): the entry goes on to the next object.
inline constexpr int16_t kKeyLeftMask = 2;

// Subtypes of active objects.
enum : uint8_t {
    kCtlEnterable = 0,
    kCtlNonEnterable = 1,
    kCtlButton = 2,
    kCtlRadio = 3,
    kCtlCheckBox = 4,
    kCtlPopupList = 5,
    kCtlScrollArea = 6,
    kCtlInvisibleButton = 7,
    kCtlHighlightButton = 8,
    kCtlHighlightRadio = 9,
    kCtlPluginArea = 10,
    kCtlExternalArea = 11,
    kCtlThermometer = 12,
    kCtlRuler = 13,
    kCtlDial = 14,
    kCtlTabControl = 16,
    kCtlPictureMenu = 17,
    kCtlBevelButton = 18,
    kCtlBevelCheckBox = 19,
    kCtlBevelRadio = 20,
    kCtlDropDown = 21,
    kCtlButtonGrid = 22,
    kCtlHierList = 23,
    kCtlHierPopup = 24,
    kCtlComboBox = 25,
    kCtlPopupMenu = 26,
    kCtlPictureButton = 27,
    kCtlDefaultButton = 28,
    kCtlSplitter = 29,
};

// Style bits of the entry editor.
// Objects in this font are password fields: their text is never shown.
inline constexpr int16_t kPasswordFontNumber = 102;
inline constexpr uint8_t kBulletCharacter = 0xA5;  // Mac Roman

enum : uint32_t {
    kEditorNoWrap = 16,
    kEditorOffscreenVisible = 0x40,
    kEditorFont102 = 0x200,
    kEditorReadOnly = 1024,
    kEditorTabStop = 0x1000,
    kEditorAcceptsEntry = 0x8000,
    kEditorVisible = 0x40000,
    kEditorAlways = 0x400000,
};

// The most characters an entry area holds.
inline constexpr int32_t kEntryTextLimit = 32700;

// What the control object asks of the record-entry context and the looks.
struct ControlServices {
    // Runs an event of the object: through its entry context when it has one, else the
    // object's method and then the form's method.
    std::function<void(VFormObject_Control& object, int16_t event)> RunEvent;
    // Runs an automatic action of the object; false when it failed.
    std::function<bool(VFormObject_Control& object, uint8_t action)> RunAutomaticAction =
        [](VFormObject_Control&, uint8_t) { return true; };
    // The form is being accepted or cancelled.
    std::function<bool(VFormContext* context)> Leaving = [](VFormContext*) { return false; };
    // The database option that groups radio buttons by object groups.
    std::function<bool()> GroupRadiosByObjectGroup = [] { return false; };
    std::function<bool()> CompiledMode = [] { return false; };
    // The context belongs to a dialog.
    std::function<bool(VFormContext* context)> IsDialog;
    // The entry context's current object (null: none).
    std::function<VFormObject*(VFormContext* context)> FocusedObject;
    // Draws an area object (scroll, plug-in or outside area) in the current port at its
    // bounds in the window; unset or false: nothing of its own is drawn there.
    std::function<bool(VFormObject& object, const TbRect& bounds)> DrawArea;
    // A print job runs in the mode that skips buttons.
    std::function<bool()> PrintSkipsButtons = [] { return false; };
    // The look's tracker for a click at `point` on a picture button (1 when released
    // inside) or menu (the cell chosen, 0 none); unset: a button steps at once, a menu
    // chooses nothing.
    std::function<int16_t(VFormObject_Control& object, TbPoint point)> TrackClick;
    // The looks' click procedure of the object's subtype (it tracks, draws and sets the
    // value): 1 the click counts and the object's click event follows, 0 it does not,
    // -1 the subtype has none there (unset: none has).
    std::function<int16_t(VFormObject_Control& object, TbPoint point, bool doubleClick)> ClickControl;
    // The tip of the tab under the mouse (window coordinates) of a tab control; true
    // when one was due (unset: none is).
    std::function<bool(VFormObject_Control& object, TbPoint point)> ShowTabTip;
    // The same for the keyboard's activation (the space bar, Return, a program's click).
    std::function<int16_t(VFormObject_Control& object)> ActivateControl;
    // A key on a pop-up, drop-down list or combo box: true when it took the key.
    std::function<bool(VFormObject_Control& object, const TbEventRecord& event)> KeyControl;
    // The edited text of a combo box into its array's element 0.
    std::function<bool(VFormObject_Control& object, const uint8_t* text, int32_t length)> StoreComboText;
    // A click (or, fromKeyboard, the space bar) on a Boolean field shown as a check box:
    // the procedure stores the value and raises the event itself; false when it left the
    // field alone.
    std::function<bool(VFormObject_Control& object, TbPoint point, bool doubleClick, bool fromKeyboard)>
        ClickBooleanField;
    // The radio button the arrow keys move to from `record` along the chain of object
    // records from `chainStart` (backward: left and up); null for none (unset: the
    // group's order among the context's objects).
    std::function<Handle(Handle record, Handle chainStart, bool backward)> NeighbourRadio;
    // Moves the entry focus to another object (the radio buttons' arrow keys).
    std::function<void(VFormObject* object)> FocusObject = [](VFormObject*) {};
    // Waits a number of ticks (pressed buttons of PerformClick).
    std::function<void(int32_t ticks)> Delay = [](int32_t) {};
    // Shows the tip found by an object's three tip numbers (a field adds its table and
    // field number, 0 for variables) at the object's bounds; nothing without tips.
    std::function<void(VFormObject_Control& object, const int16_t tips[3], int16_t table, int16_t field,
        const TbRect& bounds)>
        ShowTip = [](VFormObject_Control&, const int16_t*, int16_t, int16_t, const TbRect&) {};

    // Entry filters and value checks (record entry fills them; unset: none).
    // The filter of the object's entry properties while it is entered, owned by the
    // object; null for none.
    std::function<VInputFilter*(VFormObject_Control& object)> MakeEntryFilter;
    // A key for the classic editor through the object's filter (navigation keys move
    // the caret); 1 when the key left the masked positions.
    std::function<int16_t(VFormObject_Control& object, TbTextEdit* edit, const TbEventRecord& key)> FilteredClassicKey;
    // The text put into the classic editor through the filter.
    std::function<void(VFormObject_Control& object, TbTextEdit* edit, const std::string& text)> FilteredClassicText;
    // The object's value put into the classic editor as an entry area shows it (merged
    // into the filter's mask); false when it was not put in.
    std::function<bool(VFormObject_Control& object, TbTextEdit* edit)> ShowValueInClassic;
    // After a click in the classic editor: the caret moved onto the mask's entry positions.
    std::function<void(VFormObject_Control& object, TbTextEdit* edit)> FilteredClassicClick;
    // The scrap's text pasted into the classic editor as the filter allows; false when
    // nothing went in.
    std::function<bool(VFormObject_Control& object, TbTextEdit* edit)> FilteredClassicPaste;
    // The editor's whole text checked against the object's type, lists, limits and
    // uniqueness, and stored when it passes; false (told to the user unless quiet)
    // when refused.
    std::function<bool(VFormObject_Control& object, bool quiet, const std::string& text)> AcceptEnteredText;
    // The entered characters of an editor's text (a mask's fixed characters left out).
    std::function<std::string(VFormObject_Control& object, const std::string& text)> EnteredText;
    // A value's text as the area shows it through its filter's mask.
    std::function<std::string(VFormObject_Control& object, const std::string& text)> ShownThroughFilter;
    // A classic text-edit record for an entry area in the current port, in the font,
    // size and style, its text scrolled up by the offset; null when unset or memory ran
    // out (the control then makes its own).
    std::function<TbTextEdit*(const TbRect& area, int16_t font, int16_t size, uint8_t style, int16_t scrollOffset)>
        NewClassicEditor;
    // Pop-ups and lists take their items from the choice list of their properties.
    std::function<void(VFormObject_Control& object)> FillFromChoiceList = [](VFormObject_Control&) {};
    // Entry began in an area that offers a choice list (its properties' list, for a
    // field also the field's own): the list is shown and the item chosen goes into the
    // editor (unset: no list is offered).
    std::function<void(VFormObject_Control& object)> OfferChoiceList;
    // A click on an object that may be dragged (window coordinates): true when the
    // mouse moved far enough for a drag, which then ran (unset: objects are not dragged).
    std::function<bool(VFormObject_Control& object, TbPoint point)> BeginDrag;
    // The object is destroyed: what record entry keeps for it goes (unset: nothing).
    std::function<void(VFormObject_Control& object)> ObjectGoing;
};
ControlServices& TheControlServices();

class VFormObject_Control : public VFormObject {
public:
    VFormObject_Control(VFormContext* context, Handle record, int32_t page);
    ~VFormObject_Control() override;

    // The record's settings.
    bool IsField() const { return Kind() == formrec::kKindField; }
    const formrec::ControlOffsets& Offsets() const
    {
        return IsField() ? formrec::kFieldControl : formrec::kActiveControl;
    }
    uint8_t Subtype() const;
    void SetSubtype(uint8_t subtype);
    // The automatic action: codes above 34 count as 0.
    uint8_t AutomaticAction() const;
    int16_t FontNumber() const;
    int16_t FontSize() const;
    // The size on screen in pixels: the object's points (12 when none) at 96 to the
    // inch, as the measuring editor lays its text out.
    int16_t FontPixelSize() const;
    uint8_t FontStyle() const;
    int16_t Justification() const;
    uint32_t FrameStyle() const;
    // The title or format text (Pascal, 256 bytes).
    void GetTextP(StringPtr out) const;
    virtual bool SetTextP(ConstStringPtr text);
    void GetVariableName(StringPtr out) const;
    int16_t LookNumber() const;
    // The look the object is drawn in: its own (1-7), else the current look.
    int16_t ShownLookNumber() const;
    // The framework's entry of the object's own look; null for the current look.
    VLookHandler* Look() const;
    bool IsTransparent() const;
    // The text and fill colours the object's text is drawn in: its stored ones (a
    // colour as 0x00RRGGBB), black on white where none is stored or a look's code.
    void TextColors(RGBColor* fore, RGBColor* back) const;
    bool Focusable() const;
    bool TabStop() const;
    bool Modified() const;
    void SetModified(bool on);

    // The entry properties (created on first use; null when memory ran out). A slot
    // that holds no live block of the whole 519 bytes reads as none and is replaced on
    // first use; what it held is left alone.
    Handle EntryProperties(bool create);
    Handle EntryPropertiesIfAny() const;
    bool HasVerticalBar() const;
    bool HasHorizontalBar() const;
    void GetFilterText(StringPtr out) const;
    bool SetFilterText(ConstStringPtr text);
    // The filter of the entry under way (null when none).
    VInputFilter* EntryFilter() const { return filter_; }
    void SetChoiceList(int16_t number);

    // Operations of the form object.
    TbRect GetBounds() const override;
    bool IsActionObject() const override;
    bool GetEntryFlag() const;
    void SetEntryFlag(bool on);
    bool IsInGroupWith(const VFormObject_Control& other) const;
    // The 256-bit set of keys the form handles for this object.
    void GetFormKeys(uint8_t keys[32]) const override;
    bool IsTextControl() const override { return classic_ != nullptr || native_ != nullptr; }
    bool HoldsMultiLineText() const override;
    bool IsEnterable(int32_t row) const override;
    bool IsSelectable() const override;
    bool CanTabInto(int16_t mode) const override;
    // The same rule for a row of a list form.
    bool CanTabIntoRow(int16_t mode, int32_t) const override { return CanTabInto(mode); }
    bool IsValueEnterable();
    bool VariableExists();
    // Disabled: the variable's disabled flag (kind 9 only).
    bool IsDisabled() const;
    void SetDisabled(bool on) { disabled_ = on; }
    // A text object shown inverted, as a method's toggle leaves it.
    bool IsHighlighted() const { return highlighted_; }
    void SetHighlighted(bool on) { highlighted_ = on; }
    bool IsNativePopup() const;

    bool WantsPainter() const override { return native_ != nullptr; }
    void DrawWithPainter(VPainter* painter, int32_t argument) override;
    void VisibilityChanged(bool hidden, int32_t argument) override;
    void Show(int32_t argument) override;
    void Hide(int32_t argument) override;
    void Idle() override;
    void PrepareForRecord(bool newRecord) override;
    bool Refresh(bool force) override;

    // Clicks, keys and events.
    virtual void Click(TbPoint point, bool doubleClick);
    // Passes a click at `point` (window coordinates) to the native editor when it lies in
    // the editor's rectangle; false when it does not.
    bool ClickInEditor(TbPoint point, bool doubleClick);
    // A click from the program (the language's command); false when nothing happened.
    bool ClickFromProgram();
    void PerformClick(const TbEventRecord*) override { ClickFromProgram(); }
    int16_t KeyPress(const TbEventRecord& event) override;
    bool Validate(int16_t flag) override;
    void Activate(bool active, bool forced) override;
    void RunObjectEvent(int16_t event);
    void ResetValue(bool full);
    // Clears the other radio buttons of the object's group that hold a true value.
    void ClearGroup();

    // The entry editor.
    uint32_t EntryEditorStyle(bool offscreen, bool acceptsEntry) const;
    VFrameTextEdit* CreateEntryEditor(bool offscreen, const VPoint* origin);
    void SetEntryStyle(bool enterable);
    TbTextEdit* ClassicEditor() const { return classic_; }
    VFrameTextEdit* NativeEditor() const { return native_; }
    void SetNativeEditor(VFrameTextEdit* editor);
    void FreeNativeEditor();
    // The editor an entry area keeps while shown: offscreen for the rows of a list form
    // with no current row, else in the window holding the display text.
    VFrameTextEdit* CreateKeptEditor();
    VFrameTextEdit* KeptEditor() const { return kept_; }
    void BeginEntry(int16_t how) override;
    bool EndEntry(bool runEvent) override;
    // The text of the editor; false (empty out) without one.
    bool GetTextValue(Handle* out) const;

    // Edit commands on the editor that exists.
    bool Undo();
    bool Cut();
    bool Copy();
    bool Paste();
    bool Clear();
    virtual void SelectAll();
    void SetSelection(int16_t start, int16_t end) override;

    // Text settings: stored, and when changed the object is redrawn and the editor follows.
    void SetAlignment(int16_t code);
    int16_t GetAlignment() const { return Justification(); }
    void SetFont(int16_t font);
    void SetFontSize(int16_t size);
    void SetFontStyle(uint8_t style);
    void SetColors(uint32_t fore, uint32_t back);
    // Margins and bars.
    int16_t ScrollInsetX() const;
    int16_t ScrollInsetY() const;
    int16_t VerticalBarWidth() const;
    int16_t HorizontalBarHeight() const;
    int16_t VerticalBarAllowance() const override { return VerticalBarWidth(); }
    int16_t HorizontalBarAllowance() const override { return HorizontalBarHeight(); }
    // What the Edit menu may do: bits 1 undo, 2 cut, 4 copy, 8 paste, 16 clear, 32 select all.
    uint8_t DescribeEntry();
    void MouseWheel(int16_t delta) override;
    // The mouse rests at `point` (window coordinates): the object's tip when the point is
    // in the context's window.
    void TrackPointer(TbPoint point, int32_t flags) override;
    bool HitTest(TbPoint point, int32_t row) const override;
    // Sets the cursor for the mouse at `point` and answers it: 1 the text cursor, 500 and
    // 352 the horizontal and vertical resize cursors, -1 the native editor's own, 0 the
    // context's default.
    int16_t AdjustCursor(TbPoint point);
    // A splitter, or a button whose automatic action makes it one.
    bool ActsAsSplitter() const;
    // The flags of a picture button's title (bit 5: back to picture 0 after each event).
    virtual uint32_t PictureButtonFlags() const { return 0; }
    void Moved(const TbRect& oldRect, const TbRect& newRect) override;

    // The scroll bar of a field or of subtypes 0 and 1 shown without a native editor:
    // a standard bar along the right edge, one bar wide, whose value is the first
    // visible line of the text.
    TbControl* ScrollBar() const { return bar_; }
    // Kept in the object record.
    int16_t FirstVisibleLine() const;
    // True when `point` (window coordinates) hits the object's own scroll bar; its part.
    bool HitScrollBar(TbPoint point, int16_t* part) const;
    // The lines the value's text takes at the object's width, font, size and style.
    int32_t TextLineCount();
    // The bar's largest first line for `lines` of text in a box of `rows` lines: lines -
    // rows + 1, at least 0, and never so far that the scroll offset (first line x line
    // height) leaves the signed 16 bits the record keeps it in. Editing or not.
    static int32_t MaximumFirstLine(int32_t lines, int32_t rows, int32_t lineHeight);
    // The scroll offset in pixels: the first visible line times the line height.
    int32_t TextScrollOffset() const;

    // The value's whole text as an editor shows it (texts in full, other values in their
    // display form).
    std::string ValueEditText();
    // The editor's text as bytes of the program's character set.
    std::string EditorText() const;
    // The editor's whole text replaced (bytes of the program's character set), all of it
    // selected, as typed: the entry's end checks and stores it. False without an editor.
    bool ReplaceEditorText(const std::string& text);

    // The value as display text (Pascal, 256 bytes) and its justification.
    void DisplayText(StringPtr out, int16_t* justification);
    // Once per object: whether the area already showed the highlight colours.
    int8_t highlightLook_ = -1;
    // How an inverting button or area highlights when clicked, decided on its first
    // click: 0 not yet, 1 plain inversion, 2 the highlight colour.
    uint8_t invertMethod_ = 0;
    // A tab control's first visible tab (1-based) and its layout flags (4 laid out,
    // 1 the tabs overflow), kept from one layout to the next.
    int16_t firstTab_ = 1;
    // The current item of the list a tab control's number names (1-based).
    int16_t tabListCurrent_ = 1;
    // The chosen line of the list a pop-up's or drop-down list's number names (1-based,
    // every item counted with the sublists open).
    int16_t popUpListLine_ = 1;
    uint8_t tabLayout_ = 0;
    // The selected tab and the count it was laid out for: the layout runs again when
    // either changes, so a scrolled row stays as the arrows left it.
    int32_t tabLaidOutSelected_ = 0, tabLaidOutCount_ = -1;

private:
    // Mode 1 of a keystroke event: the editor's text becomes the value first.
    void StoreEditorText();
    void ApplyFont();
    // The kept editor takes the object's text and fill colours.
    void ApplyTextColors();
    // Fields and subtypes 0 and 1 keep an editor while shown when their value is
    // enterable; one that cannot be entered loses it.
    void EnsureKeptEditor();
    bool KeepsEditor() const;
    // The native editor follows the value: display text, justification, entry style and
    // its selection.
    void SyncNativeEditor();
    // The scroll bar follows the text: made or freed, its range and value kept.
    void SyncScrollBar();
    void FreeScrollBar();
    void TrackScrollBar(TbPoint point);
    void DrawScrollBar();
    void SetFirstVisibleLine(int32_t line);
    // The classic editor at the object's place in the context's window port.
    void PlaceClassicEditor();
    void FreeEntryFilter();
    TbTextEdit* classic_ = nullptr;
    VInputFilter* filter_ = nullptr;
    // What the area showed when the entry began: a refused entry without a filter
    // gets it back.
    std::string formerText_;
    TbControl* bar_ = nullptr;
    VFrameTextEdit* native_ = nullptr;
    VFrameTextEdit* kept_ = nullptr;
    bool disabled_ = false;
    bool highlighted_ = false;
    bool entered_ = false;
    std::string lastShown_;
    bool shownOnce_ = false;
};

// The process's one editor that lays out and draws the text of objects shown without an
// entry editor; made on first use, never freed.
VFrameTextEdit& SharedMeasuringEditor();
// Draws `text` (bytes of the program's character set) in `rect` of the current port as
// the object's entry editor would show it: its font, size, style, justification and,
// with scroll bars asked for, the entry editor's styles.
void DrawWithMeasuringEditor(VFormObject_Control& object, const TbRect& rect, const std::string& text);

// Registers the class for fields and for the subtypes of active objects it serves
// (as the kind's general entry, so a class of a subtype of its own comes first).
void RegisterControlObjectClass();
