// The query editor's lines: what its buttons, lists and value entry do to the lines of
// one opening (the list of lines in four columns, the entry area of the current line,
// the accept buttons), and the rows of the web variant turned into lines. The texts of
// the columns come from 'STR#' 37 (comparisons) and 38 (connectors); the web rows'
// connectors from 'STR#' 408.
#pragma once

#include "language/runtime/QueryRoad.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t kQueryComparisonTexts = 37;
inline constexpr int16_t kQueryConnectorTexts = 38;
inline constexpr int16_t kWebQueryConnectorTexts = 408;

// The dialog's objects as the editor leaves them.
struct QueryEditorView {
    // The list of lines, one element per line; `selected` is the line selected in all
    // four (0 none).
    std::vector<std::string> sfields, slogic, scomp, sval;
    int16_t selected = 0;
    // The entry area: the value text, the boolean radio button, the connector and
    // comparison chosen, the field chosen (its table, 0 the query's own, and path).
    std::string rechval;
    // For a field with a choice list: the list's top-level item texts (each cut at 35
    // characters), offered in the entry's place.
    std::vector<std::string> enumrechval;
    int16_t xboolrechval1 = 0;
    int32_t llogic = 1;
    uint8_t lcomp = kQueryEqual;
    int16_t lfield = 0;
    int16_t lfieldTable = 0;
    QueryPathEntry lfieldPath;
    bool okEnabled = false;
    bool ok2Enabled = false;
};

// The four columns rebuilt from the lines, the selected line kept.
void RefreshQueryLineList(QueryEditorContext& context, QueryEditorView& view);
// Line n selected and shown in the entry area (0: an empty entry area).
void ShowQueryLine(QueryEditorContext& context, QueryEditorView& view, int16_t n);
// The boolean entry for a boolean field; the items of its choice list (into the view's
// `enumrechval` when a view is given) for a field with one; else the text entry.
void ShowValueEntryForField(QueryEditorContext& context, const QueryLine& line, const QueryPathEntry& path,
                            QueryEditorView* view = nullptr);
inline constexpr size_t kQueryChoiceItemLength = 35;
// The value entry read into the current line (in the type of its field).
void StoreEditedValue(QueryEditorContext& context, QueryEditorView& view, bool refresh);

void AddQueryLine(QueryEditorContext& context, QueryEditorView& view);
void InsertQueryLine(QueryEditorContext& context, QueryEditorView& view);
void DeleteQueryLine(QueryEditorContext& context, QueryEditorView& view);
// bClearAll: no line, then one empty line.
void ClearQueryLines(QueryEditorContext& context, QueryEditorView& view);
// The field chosen in the list (`table` the field array's table: the query's own or a
// related one; a path for a field inside subtables, its field number then negated).
// A subtable field itself, or a field number below 1, changes nothing.
void OnFieldChosen(QueryEditorContext& context, QueryEditorView& view, int16_t table, int16_t field,
                   const QueryPathEntry& path);
void OnComparisonChosen(QueryEditorContext& context, QueryEditorView& view, uint8_t comparison);
void OnConnectorChosen(QueryEditorContext& context, QueryEditorView& view, int32_t connector);
// Return in the value entry: on the last line a new line, else the next line.
void ReturnInValueEntry(QueryEditorContext& context, QueryEditorView& view);
// bOK2 when line 1 shows a field and a comparison; bOK too unless only a search within
// the selection can be accepted.
void UpdateQueryButtons(QueryEditorContext& context, QueryEditorView& view, bool searchInSelection);

// bsave: the put-file dialog (the prompt of 'STR#' 31, the name last saved proposed)
// and the lines written to the chosen file with the query type; bload: the get-file
// dialog and the lines read, line 1 shown. A file error is told; a damaged file loads
// as an empty query. False when cancelled or failed.
bool SaveQueryLinesAs(QueryEditorContext& context, QueryEditorView& view, std::string& lastName);
bool LoadQueryLinesFrom(QueryEditorContext& context, QueryEditorView& view);

// The rows of the editor's field list: "[Table]Field" for the table's fields, a
// subtable's fields in its place ("[T]S'F"); no BLOB, no invisible field. Kind 2 adds
// the tables related to it, kind 3 every other table (items of 'STR#' 868).
std::vector<std::string> QueryFieldChoices(int16_t table, int16_t kind = 1);

// The internal dialog "Search Form" on the context's lines, one round of the form at a
// time: true when "bOK" (the table) or "bOK2" (the selection, the process's
// search-in-selection flag set) accepted it.
bool RunSearchFormDialog(QueryEditorContext& context);
// The web variant: the form "Search On Web" with six rows, each a field popup ("field1"
// to "field6" over the numbers of "fieldx"), a comparison popup ("comp1"...), a connector
// popup ("logic1"...) and a value ("val1"...). The popups are given their elements as
// rows between returns (the first empty) and answer the element chosen. The query is
// emptied, then the rows with a field and a comparison become its lines; true when
// accepted.
inline constexpr int kWebQueryRows = 6;
bool RunSearchOnWebDialog(QueryEditorContext& context);
// The record-entry layer's editor for the query road (the web variant for a process
// that serves its forms to a browser).
void InstallQueryEditor();
void RemoveQueryEditor();

// One row of the web query: the elements chosen in its popups (1 the empty first
// element) and its value text; `fields` the field numbers behind the field popup.
struct WebQueryRow {
    int32_t fieldChoice = 1;
    int32_t comparisonChoice = 1;
    int32_t connectorChoice = 1;
    std::string value;
};
// The fields a web query offers (field numbers after a leading 0): no picture,
// subtable, BLOB or invisible field.
std::vector<int16_t> WebQueryFields(int16_t table);
// The rows with a field and a comparison become lines, the others are dropped.
QueryLineSet LinesFromWebRows(int16_t table, const std::vector<int16_t>& fields, const std::vector<WebQueryRow>& rows);

// What query by form received in one field: a boolean as 1 (true) or 2 (false), any
// other field as its typed text.
struct QueryFormEntry {
    int16_t field = 0;
    int16_t boolean = 0;
    std::string text;
};
// The lines of query by form, in the entries' (field) order: a boolean is "=" its
// value; a text chooses its comparison by its first characters ("#", "<=", "<", "=",
// ">=", ">", else "=" with nothing removed) and gives no line when empty. Every line
// is joined by and (the first boolean line has no connector).
QueryLineSet LinesFromQueryByForm(int16_t table, const std::vector<QueryFormEntry>& entries);
// Query by form in the table's input form over a new record that is never saved:
// true when accepted, with the lines in the context.
bool RunQueryByFormEntry(QueryEditorContext& context, int16_t formOption);
