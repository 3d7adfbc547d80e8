// The chart's own alerts and pop-up controls, and the protocol of its dialogs on the
// host's forms: a context made and preset by name, the form opened and stepped until
// it ends, the variables read back only when it was accepted, then closed. A context
// or form that cannot be made ends the dialog with nothing changed.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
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
    // The same with a title of its own (a length-prefixed string).
    bool OpenTitled(const char* form, const uint8_t* title, int32_t windowKind);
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
    // A date variable (calls 230 and 231) as the chart's day number; reading answers 0
    // when the variable holds no date, nor a date typed as text.
    int32_t DayNumber(const char* name) const;
    void SetDayNumber(const char* name, int32_t days) const;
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

// The chart's own dialogs open as host forms: loading one places and opens the form
// (null when the program has no such form), closing it also drops the mouse and key
// events still waiting (mask 62), and its controls are reached by their names.
ChartFormDialog* ChartLoadDialog(ChartDocument& doc, const char* form, int16_t titleItem);
void ChartCloseDialog(ChartFormDialog* dialog);
void ChartEnableControl(ChartFormDialog* dialog, const char* item, bool on);
void ChartSetControlValue(ChartFormDialog* dialog, const char* item, int32_t value);

// A date kept as a number (a bound or crossing of a date axis) as a day number: a
// damaged value gives day 1.
int32_t ChartStoredDay(double x);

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

// --- Settings the dialogs keep with the record ---

// Entries of the record's list that the document file keeps: the number formats of the
// axis labels (axis 0 to 2), of the data values and of the tips' values and X values
// (bytes 0 and 1 the date and time codes, the format as the text), the axis titles'
// place and orientation (two bytes per axis) and the tip settings.
enum : uint8_t {
    kChartSettingLabelFormat = 1, // + the axis
    kChartSettingValuesFormat = 4,
    kChartSettingTipFormat = 5,
    kChartSettingTipXFormat = 6,
    kChartSettingTitles = 20,
    kChartSettingTips = 21,
};
inline constexpr int32_t kChartSettingBytes = 14;
// The entry's bytes (all zero without one) and its text (null: not wanted); false
// when the record has no entry of the kind.
bool ChartGetSetting(Handle record, uint8_t kind, uint8_t* bytes, uint8_t* text);
// The entry made or replaced; a null or empty text keeps none.
int16_t ChartPutSetting(Handle record, uint8_t kind, const uint8_t* bytes, const uint8_t* text);
void ChartGetStoredFormat(Handle record, uint8_t kind, int16_t* dateCode, int16_t* timeCode, uint8_t* text);
int16_t ChartStoreFormat(Handle record, uint8_t kind, int16_t dateCode, int16_t timeCode, const uint8_t* text);
// An axis title's position code (0 to 2) and orientation code (0 to 3).
void ChartGetTitleLayout(Handle record, int16_t axis, int16_t* position, int16_t* orientation);
int16_t ChartSetTitleLayout(Handle record, int16_t axis, int16_t position, int16_t orientation);

// --- Axis title dialog ---

// "ct_Titles" for an axis (0 the category axis, 1 the value axis, 2 the series axis of a
// 3D chart) of the single selected chart: its text, place and orientation.
int16_t ChartTitlesDialog(ChartDocument& doc, int16_t axis);
// The title text's handle slot of an axis in the record (0 for none).
int32_t ChartAxisTitleSlot(Handle record, int16_t axis);

// --- The chart creation dialog ---

// A series of the new chart: a field, or -1 with the formula's text.
struct ChartCreationSeries {
    int16_t field = 0;
    std::string formula;
};
struct ChartCreationChoice {
    int16_t type = 2;
    int16_t style = 1;
    bool groupCategories = true, groupSeries = true;
    int16_t table = 0;
    bool fromClipboard = false;
    std::string clipboard;   // the text, when it is the source
    // Fields (-1 a formula), or the clipboard's column numbers.
    int16_t xField = 0, yField = 0, zField = 0;
    std::vector<ChartCreationSeries> series;
};
// The choice and the columns fetched for it (released with it).
struct ChartCreation {
    ChartCreationChoice choice;
    Handle categories = nullptr;
    Handle series = nullptr;
    Handle names = nullptr;
    ChartCreation() = default;
    ChartCreation(const ChartCreation&) = delete;
    ChartCreation& operator=(const ChartCreation&) = delete;
    ~ChartCreation();
    void Release();
};
// The kind buttons "typeA" to "typeL": the chart type and the axis page of each (2 one
// X and one Y field, 3 an X field and a Y list, 4 X, Y and Z fields, 5 an X and a Y
// list); 0 for no button.
int16_t ChartCreationKindType(int16_t button);
int16_t ChartCreationKindPage(int16_t button);
// Whether a box takes a field of the type (-1: a clipboard column, taken anywhere).
bool ChartCreationAccepts(const char* box, int16_t page, int16_t fieldType);
// Whether the boxes are filled for the page; the message item to show otherwise (19,
// or 21 for an XY chart whose lists differ with one element).
bool ChartCreationComplete(int16_t page, bool xy, bool x, bool y, bool z, int32_t yList, int32_t xLst, int32_t yLst,
    int16_t* message);
// "ct_GraphCreation" for the caller's table (0: the first shown): 0 with the choice and
// its columns, 20 when cancelled or the form could not be had, else the fetch's error.
int16_t ChartCreationDialog(ChartDocument& doc, int16_t table, ChartCreation* out);
// The columns of a choice, from the table's selection or the clipboard's text.
int16_t ChartBuildCreation(ChartDocument& doc, ChartCreation* out);
// The chart of a choice made, selected, in `bounds` (null: where a pasted one goes);
// the columns are the chart's from here on. `object` (may be null) gets the chart.
int16_t ChartInsertCreation(ChartDocument& doc, ChartCreation& made, const ChartDocRect* bounds, Handle* object);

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

// --- 3D view dialog ---

// The angles the dialog offers, in whole degrees, for both directions.
inline constexpr int16_t kChartViewLeast = -180, kChartViewMost = 180;
// A 16.16 angle rounded to whole degrees.
int16_t ChartViewAngle(int32_t fixed);
// "ct_3DView" on the single selected 3D chart: its horizontal and vertical rotation.
int16_t ChartViewDialog(ChartDocument& doc);
// A copy of the chart in `area` seen from the angles, drawn and given back.
void ChartDrawViewPreview(ChartDocument& doc, Handle object, const TbRect& area, int16_t horizontal, int16_t vertical);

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
// date or time format, its code (1 to 6, 1 to 5; 0 otherwise). `format` holds the
// text it opens with (length first, empty for none).
bool ChartFieldFormatDialog(ChartDocument& doc, int16_t* dateCode, int16_t* timeCode, uint8_t* format);

// --- Data values dialog ---

// The place popup's item of a values place code for the chart's type, and back (0 for
// none).
int16_t ChartValuesPlaceItem(int16_t type, int16_t code);
int16_t ChartValuesPlaceCode(int16_t type, int16_t item);
// "ct_Values" on the single selected chart: where its values stand, what they show and
// how they are turned, and their number format.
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
// The same form for the X axis of the selected XY chart: its scale, direction and
// label orientation (31 for another type).
int16_t ChartXAxisDialog(ChartDocument& doc);
// log10 as the axis keeps it (log2 x times log10 2), and back.
double ChartAxisLog10(double x);

// --- XY chart options dialog ---

// "CT_XYOptions": `fields` an XY options record (count, point shape 0 to 3, line kind
// 0 to 2, regression lines) preset and, when accepted, the user's choice; the form
// accepts only while the shape or the line kind is not 0.
bool ChartXYOptionsDialog(ChartDocument* doc, int16_t* fields);
// The options dialogs of the area, column, picture, line and pie charts: fields is the
// type's options record (count first), changed only when the dialog is accepted. The
// line dialog's "symbols only" makes the chart type 5, its other choices type 4.
bool ChartAreaOptionsDialog(ChartDocument* doc, Handle record, int16_t* fields);
bool ChartColumnOptionsDialog(ChartDocument* doc, Handle record, int16_t* fields);
bool ChartPictureOptionsDialog(ChartDocument* doc, Handle record, int16_t* fields);
bool ChartLineOptionsDialog(ChartDocument* doc, Handle record, int16_t* fields);
bool ChartPieOptionsDialog(ChartDocument* doc, Handle record, int16_t* fields);

// --- 3D axis dialogs ---

// "ct_3DAxisCatSeries" for the category axis (0) or the series axis (2) of the single
// selected 3D chart: the labels' frequency, place, orientation and number format.
int16_t Chart3DCategorySeriesAxisDialog(ChartDocument& doc, int16_t axis);
// "ct_3DAxisValues" for its value axis: the labels and the scale, as the 2D dialog.
int16_t Chart3DValueAxisDialog(ChartDocument& doc);

// --- Tips ---

// A chart's tip settings: shown in the tool bar, the display code, the mode code, the
// what-to-show flags (category, series, value) and the number formats of the value
// and, for the charts with X values, the X value.
struct ChartTipSettings {
    uint8_t inToolbar = 0, display = 0, mode = 0, flags = 0;
    uint8_t format[256] = {};
    int16_t date = 0, time = 0;
    uint8_t xFormat[256] = {};
    int16_t xDate = 0, xTime = 0;
};
// The codes a chart keeps: the display 1 or 2 only on 2D charts other than types 7 and
// 8 (else 0), the mode 1 or 2 (else 0), the flags 1 to 7 (else the value alone).
void ChartValidTipSettings(int16_t type, bool twoD, ChartTipSettings* tips);
void ChartGetTipSettings(ChartDocument* doc, Handle record, ChartTipSettings* tips);
int16_t ChartSetTipSettings(ChartDocument* doc, Handle record, const ChartTipSettings& tips);
// "ct_Tips" ("ct_TipsXY" for types 7 and 8) on the single selected chart.
int16_t ChartTipsDialog(ChartDocument& doc);
