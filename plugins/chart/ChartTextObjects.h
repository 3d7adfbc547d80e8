// Text objects: styled text laid out inside the object's bounds, with runs that stand
// for host fields or expressions (showing the reference or the field's value), the
// runs kept whole while the text is typed, deleted, cut and pasted, the height that
// follows the text, the frame, and drawing into pictures.
//
// The object's text edit handle keeps the text as stored (justification, the
// rectangles, the text and its style table); the live styled record made from it is
// kept beside the object while the document draws or edits it, and stored back after
// every change.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "plugins/chart/ChartObjects.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr int32_t kChartTextObjectLimit = 32760;
inline constexpr int16_t kChartErrTextCopy = 63;

// A reference run as the run list holds it (positions 1-based).
struct ChartTextRun {
    int16_t first = 0, length = 0;
    int16_t spareA = 0, spareB = 0, spareC = 0;
    std::string reference, format;
};

// The run list: a handle with an i16 count and that many run handles (each: first,
// length, two i16, reference length, format length, one i16, then the texts).
std::vector<ChartTextRun> ChartTextRuns(Handle object);
OSErr ChartSetTextRuns(Handle object, const std::vector<ChartTextRun>& runs);
// The reference text of run `index` (1-based) as a handle of its own (null: none).
Handle ChartExtractDataHandle(Handle object, int16_t index);

// A kind 1 object with the bounds and the record's text (the record is taken).
OSErr ChartNewTextObject(ChartDocument& doc, const ChartDocRect& bounds, TbTextEdit* edit, Handle* object);
// 63 when the text cannot be copied.
OSErr ChartDuplicateTextObject(ChartDocument& doc, Handle object, Handle* copy);
void ChartDisposeTextParts(ChartDocument& doc, Handle object);
// The live styled record of the object (made from its stored text on first use).
TbTextEdit* ChartTextRecord(ChartDocument& doc, Handle object);
// The record's text stored back into the object.
void ChartStoreTextRecord(ChartDocument& doc, Handle object);
std::string ChartTextOf(ChartDocument& doc, Handle object);
void ChartSetTextBounds(ChartDocument& doc, Handle object);
int32_t ChartTextObjectHeight(ChartDocument& doc, Handle object);

void ChartDrawTextObject(ChartDocument& doc, Handle object);
void ChartDrawTextFrame(ChartDocument& doc, Handle object);
void ChartDrawTextIntoPicture(ChartDocument& doc, Handle object);

// Editing the document's edited text object. Each answers false when it refused
// (a beep of duration 2 for a change past the limit).
bool ChartBeginTextEdit(ChartDocument& doc, Handle object);
void ChartEndTextEdit(ChartDocument& doc);
bool ChartTextTypeKey(ChartDocument& doc, uint8_t key);
bool ChartTextInsert(ChartDocument& doc, const std::string& text);
bool ChartTextCut(ChartDocument& doc);
bool ChartTextCopy(ChartDocument& doc);
bool ChartTextPaste(ChartDocument& doc);
bool ChartTextClear(ChartDocument& doc);
void ChartTextSelectAll(ChartDocument& doc);
// A style over the edited text's selection (kind 9 of undo: the style table before).
void ChartTextApplyStyle(ChartDocument& doc, int16_t mode, const TbTextStyle& style);
void ChartTextSelect(ChartDocument& doc, int32_t start, int32_t end);
// Undo and redo of the edited text: the typed span and the text it replaced change
// places, or the range's styles and the saved ones do; the data keep what was taken out,
// so the next call swaps back. False with no edited text or unusable data.
bool ChartTextSwapTyping(ChartDocument& doc, Handle data);
bool ChartTextSwapStyles(ChartDocument& doc, Handle data);
// The selection widened so that it never splits a run.
void ChartWidenToRuns(Handle object, int32_t* start, int32_t* end);

// References: a field's reference at the edited text's selection (with its format,
// when one is given); an expression's likewise (a formula only when the host makes
// tokens of it); a new object showing a field's value; the selected characters made
// a reference.
int16_t ChartInsertFieldReference(ChartDocument& doc, int16_t table, int16_t field, const std::string& format = {});
int16_t ChartInsertExpressionReference(ChartDocument& doc, const std::string& expression, const std::string& format);
int16_t ChartInsertFieldValue(ChartDocument& doc, int16_t table, int16_t field, Handle* made);
int16_t ChartMakeReferenceFromSelection(ChartDocument& doc);
// The text a run shows: its value with the document's values shown, else its
// reference.
std::string ChartRunShownText(ChartDocument& doc, const ChartTextRun& run);

// The values of references brought up to date from the current record: text objects'
// runs and bound pictures, groups searched through.
void ChartRefreshObjectValues(ChartDocument& doc, Handle list);
void ChartRefreshBoundPicture(ChartDocument& doc, Handle object);
// References made plain content: text keeps the characters it shows, pictures keep
// their picture and lose their field.
void ChartFreezeReferences(ChartDocument& doc, Handle list);
// The sources the objects read: (table, field) for fields and bound pictures, (-3, 0)
// and (-2, 0) for each formula.
void ChartCollectSources(Handle list, std::vector<std::pair<int16_t, int16_t>>* sources);

// The display switch: every reference of the document's text objects (in groups
// too) shows its value or its reference text again, and the objects are redrawn.
void ChartSetShowValues(ChartDocument& doc, bool showValues);

// Fills the document hooks the object drawing serves (the text height, the picture
// of objects).
void ChartInstallTextObjects();
