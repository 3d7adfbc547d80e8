// The chart's own alerts and pop-up controls, and the protocol of its dialogs on the
// host's forms: a context made and preset by name, the form opened and stepped until
// it ends, the variables read back only when it was accepted, then closed. A context
// or form that cannot be made ends the dialog with nothing changed.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

struct TbMenu;

// --- Placement, alerts and error texts ---

// A rectangle placed on a screen (the main one when `device` is null): centred
// across, a third of the free height down (at least one pixel), below the main
// screen's 12-pixel menu bar.
void ChartPlaceRect(const TbRect* device, TbRect* rect);

enum : int16_t {
    kChartAlertQuestion = 14531,
    kChartAlertNote = 14532,
    kChartFileErrorTexts = 14520,
    kChartCommandErrorTexts = 14521,
};
// A question answers 1 for its first button, else 2; a note answers 2. The current
// port is kept.
int16_t ChartAlert(ChartDocument* doc, int16_t kind, const uint8_t* text);
// The same with item `item` of 'STR#' 14510.
int16_t ChartAlertString(ChartDocument* doc, int16_t kind, int16_t item);
// The list and item that tell an error code: 1 to 66 the command errors, the
// toolbox's file errors their items of 14520, anything else item 1 of 14520 with the
// code appended (`appendCode`).
void ChartErrorTextItem(int16_t code, int16_t* list, int16_t* item, bool* appendCode);
void ChartErrorAlertText(int16_t code, uint8_t* text);
// The error's text shown as a note.
void ChartErrorAlert(ChartDocument* doc, int16_t code);

// --- Pop-up menu controls ---

struct ChartPopUp {
    TbMenu* menu = nullptr;
    int16_t item = 0;        // chosen item, 0 none
    TbRect rect {};          // the whole control
    uint8_t popsLeft = 0;    // the menu opens to the left of the box
    uint8_t hasTitle = 0;
    uint8_t enabled = 1;
    uint8_t dimmed = 0;
    int16_t titleWidth = 0;
    TbRect box {};           // the framed box with the current item
    TbRect titleRect {};
    TbRect triangle {};      // the small triangle at the box's right end
};
// A control over `menu` (kept by the caller) in `rect`: a title of `leftMargin`
// pixels on the left unless `noTitle`; `fixed` keeps the box as wide as the rect.
Handle ChartNewPopUp(TbMenu* menu, int16_t item, const TbRect& rect, int16_t leftMargin, bool noTitle, bool fixed);
ChartPopUp* ChartPopUpOf(Handle control);
void ChartDisposePopUp(Handle control);
// The text the box shows for the current item (its text, else 'STR#' 14512 item 11),
// shortened a character at a time with the ellipsis (the second character of
// 'CHR#' 14510) until it fits `width` pixels in the current port's font.
void ChartPopUpBoxText(const ChartPopUp& control, int16_t width, uint8_t* text);
void ChartDrawPopUp(Handle control);
// Pops the menu up at the box and answers the item chosen (the current one when
// nothing was chosen); a dimmed or disabled control does not track.
int16_t ChartTrackPopUp(Handle control);

// --- Dialogs on host forms ---

enum : int32_t {
    kChartFormClick = 4,
    kChartFormDoubleClick = 13,
    kChartFormDrop = 16,
    kChartFormChanged = 20,
};
enum : int16_t {
    kChartDialogTitles = 14507,
    kChartDialogMessages = 14512,
    kChartNumberFormats = 14511,
    kChartNumberFormatCount = 29,
    kChartAppendIndex = 1000,
};

class ChartFormDialog {
public:
    ChartFormDialog();
    ~ChartFormDialog();
    ChartFormDialog(const ChartFormDialog&) = delete;
    ChartFormDialog& operator=(const ChartFormDialog&) = delete;

    // The context made (call 200) and its variables made current for presetting
    // (215); false when no context could be made.
    bool Begin();
    // The presets done (216), then the form opened with its title from 'STR#'
    // 14507 (0: none); false when it failed to open.
    bool Open(const char* form, int16_t titleItem, int32_t windowKind = 5);
    // What the dialog does on the user's acts while the form is open: called with the
    // object's name and the event (4 a click, 13 a double click, 16 a drop, 20 an
    // entry changed). With it the form is stepped through the host's filter, which
    // tells every act inside the step.
    using Reaction = std::function<void(const uint8_t* object, int32_t event)>;
    void React(Reaction reaction) { reaction_ = std::move(reaction); }
    // One step of the form (203): false once the form has ended; `event` (256
    // bytes) receives the name of the object that ended the step.
    bool Step(uint8_t* event);
    // Steps until the form ends.
    void Run();
    // The event name against a pattern (214; a trailing "@" matches any rest).
    bool Is(const uint8_t* event, const char* pattern) const;
    void BeginUpdate() const;
    void EndUpdate() const;
    // Closes the form (202) and restores the port; done by the destructor otherwise.
    void Close();

    int32_t Context() const { return context_; }
    int32_t Dialog() const { return dialog_; }
    bool Cancelled() const { return cancelled_; }
    bool Accepted() const { return dialog_ != 0 && ended_ && !cancelled_; }

    int32_t Long(const char* name) const;
    // A whole number the user typed into an entry: the form keeps what was typed as
    // its text; a variable that holds none answers as a long.
    int32_t Number(const char* name) const;
    void SetLong(const char* name, int32_t value) const;
    double Real(const char* name) const;
    // A number typed into an entry, as Number does for whole ones.
    double Decimal(const char* name) const;
    void SetReal(const char* name, double value) const;
    void Text(const char* name, uint8_t* text) const;
    void SetText(const char* name, const uint8_t* text) const;
    void Enable(const char* name, bool on) const;       // by variable (204)
    void EnableObject(const char* name, bool on) const; // by object name (251)
    void Show(const char* name, bool shown) const;

    // The routine that draws the user area and takes its clicks, for as long as the
    // form is open: (context, message, data), 6 drawing, 1 a click.
    void SetArea(const char* name, int32_t (*routine)(uint32_t context, int32_t message, intptr_t data));
    // A popup's items from 'MENU' `menu` and its item chosen.
    void PresetPopUp(const char* name, int16_t menu, int16_t item) const;

private:
    int32_t context_ = 0;
    int32_t dialog_ = 0;
    int32_t saved_ = 0;
    bool presetting_ = false;
    bool cancelled_ = false;
    bool ended_ = false;
    TbPort* port_ = nullptr;
    Reaction reaction_;
    std::vector<uint32_t> areas_;
};

// A popup's item from a small code through a table of (code, item) pairs, and back;
// 0 when the value has no entry.
int16_t ChartMapCode(const int16_t (*pairs)[2], int count, int16_t value, bool toItem);

// The number-format list: 'STR#' 14512 item 16, then the 29 formats of 'STR#' 14511;
// its entry chosen is the stored format's position (1 when none matches), and the
// paired text variable holds the stored format.
void ChartPresetFormatList(const ChartFormDialog& d, const char* list, const char* text, const uint8_t* stored);
// The list's entry picked: the text variable becomes the entry's text (empty for 1).
void ChartFormatPicked(const ChartFormDialog& d, const char* list, const char* text);
// The position of a format in the list (1 for none or no match).
int16_t ChartFormatListPosition(const uint8_t* format);
// The date (1 to 6) and time (1 to 5) codes of a format text: 0 unless it is one of
// the built-in date or time formats.
void ChartFormatCodes(const uint8_t* format, int16_t* dateCode, int16_t* timeCode);

// The number of a button of a group from its event name: the character after the
// prefix, less "0" for digits or "@" for letters; 0 when there is none.
int16_t ChartButtonNumber(const uint8_t* event, int16_t prefixLength);

// --- The chart type dialog ---

// The types offered: the 3D set or the 2D set, by button (from 1).
int16_t ChartTypeOfButton(bool twoD, int16_t button);
int16_t ChartButtonOfType(int16_t type);
// "ct_ChartType": true with the type of the button accepted.
bool ChartTypeDialog(ChartDocument& doc, bool twoD, int16_t* type);
// The dialog on the single selected chart, whose type then changes: 0 when done or
// cancelled, else the error (15 with nothing selected, 13 for another object).
int16_t ChartChangeTypeByDialog(ChartDocument& doc);
// The single selected chart turned into `type` (nothing when it has it already or the
// type is not of its kind); with `ask`, a 2D chart's change is first put to the user
// when the document asks before a type changes. 0 when done or declined.
int16_t ChartChangeSelectedType(ChartDocument& doc, int16_t type, bool ask);

// After a dialog changed an object: the document marked modified, the pending edit
// ended, the object marked changed, then the object's area drawn again with a chart
// rebuilt in between. `store` writes the new values.
void ChartApplyObjectChange(ChartDocument& doc, Handle object, void (*store)(Handle object, void* data), void* data);

// --- Legend and grid line dialogs ---

// The legend's place buttons "vrb0" to "vrb8" and the (side, alignment) pair of each;
// -1 for a pair no button shows.
int16_t ChartLegendButtonOfPlace(int16_t side, int16_t alignment);
void ChartLegendPlaceOfButton(int16_t button, int16_t* side, int16_t* alignment);
// "ct_Legend" on the single selected chart: its place, display, order, key and the
// entries' texts. 0 when done or cancelled, else the error.
int16_t ChartLegendDialog(ChartDocument& doc);
// The title item of an axis dialog (0 the category axis, 1 the value axis, 2 the
// series axis); `titles` for "ct_Titles", whose value axis of a 3D chart has its own.
int16_t ChartAxisDialogTitle(Handle record, int16_t axis, bool titles);
// "ct_GridLines" for an axis of the single selected two-dimensional chart.
int16_t ChartGridLinesDialog(ChartDocument& doc, int16_t axis);

// --- Depth dialog ---

// "ct_Depth" on the single selected two-dimensional chart: its horizontal and
// vertical depth, each kept when outside -100 to 100 as the depth command keeps it.
int16_t ChartDepthDialog(ChartDocument& doc);
// The depth preview of the dialog's area: two bars and, for a depth, their faces.
void ChartDrawDepthPreview(const TbRect& area, int16_t h, int16_t v);

// --- Font size, line width, corner and alignment dialogs ---

// Document units (1/1024 point) to the whole points a dialog shows, and back.
int32_t ChartUnitsToPoints(int32_t units);
int32_t ChartPointsToUnits(int32_t points);
// Each takes the value in and out and answers whether the user accepted.
bool ChartFontSizeDialog(ChartDocument& doc, int16_t* size);
bool ChartLineWidthDialog(ChartDocument& doc, int16_t* width);
bool ChartRoundCornersDialog(ChartDocument& doc, int32_t* radius);
// Both codes 0 (no change), 1, 2 or 3 (left or top, centre or middle, right or bottom).
bool ChartAlignObjectsDialog(ChartDocument& doc, int16_t* horizontal, int16_t* vertical);
// The previews of the corner and alignment dialogs in their areas.
void ChartDrawCornerPreview(const TbRect& area, int32_t radiusPoints);
void ChartDrawAlignPreview(const TbRect& area, int16_t horizontal, int16_t vertical);

// --- Document preferences dialog ---

// The default chart type's popup item (1 to 8 the 2D types, 9 to 14 types 100 to
// 105, 0 any other) and back.
int16_t ChartPreferenceItemOfType(int16_t type);
int16_t ChartPreferenceTypeOfItem(int16_t item);
// A size typed in points for the drawing area, in document units: at least 72 points
// (a value of 71 points or less becomes 72), at most `maximum`, whole points.
int32_t ChartPreferenceSize(int32_t points, int32_t maximum);
// The page grid's cell: 9 by 7 pixels for a page at least as wide as high (9 by 9 for
// a square one), 7 by 9 otherwise.
TbPoint ChartPageGridCell(int32_t pageWidth, int32_t pageHeight);
// "ct_Preferences": the drawing area's size, the print order, the alert before a
// chart's type changes and the default chart type. 0 when done or cancelled.
int16_t ChartPreferencesDialog(ChartDocument& doc);

// --- Field choice and field format dialogs ---

// "ct_ChooseField": a table and one of its fields (never of types 7 and 30, and of type
// 3 only when pictures are allowed); true with both when accepted.
bool ChartChooseFieldDialog(ChartDocument& doc, bool picturesAllowed, int16_t* table, int16_t* field);
// "ct_FieldFormat": the format text and, when the built-in format chosen last is a
// date or time format, its code (1 to 6, 1 to 5; 0 otherwise).
bool ChartFieldFormatDialog(ChartDocument& doc, int16_t* dateCode, int16_t* timeCode, uint8_t* format);

// --- Data values dialog ---

// The place popup's item of a values place code for the chart's type, and back (0 for
// none).
int16_t ChartValuesPlaceItem(int16_t type, int16_t code);
int16_t ChartValuesPlaceCode(int16_t type, int16_t item);
// "ct_Values" on the single selected chart: where its values stand, what they show and
// how they are turned. The number format is offered but kept by nothing here.
int16_t ChartValuesDialog(ChartDocument& doc);

// --- Category axis dialog ---

// "ct_2DAxisCategory" on the single selected two-dimensional chart: the labels'
// frequency, place and orientation, the tick marks, the direction and the crossing.
int16_t ChartCategoryAxisDialog(ChartDocument& doc);

// --- Value axis dialog ---

// "ct_2DAxisValues" for the value axis of the single selected two-dimensional chart:
// ticks, labels, direction, crossing, and the scale (linear or logarithmic, bounds and
// steps, each automatic or the user's).
int16_t ChartValueAxisDialog(ChartDocument& doc);
// log10 as the axis keeps it (log2 x times log10 2), and back.
double ChartAxisLog10(double x);
