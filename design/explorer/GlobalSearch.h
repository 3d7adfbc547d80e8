// Find in Design: a text searched across the whole structure (tables and fields, menus,
// choice lists, forms and their objects, methods, comments, pictures).
//
// The last search is the process-wide handle GlobalSearchSettings() (22 bytes):
//   0 4  reserved (the search text is kept beside it, LastSearchText)
//   4 2  the kind of search, 1 to 6 (labels: 'STR#' 442 items 9 to 14)
//   6 1  whole word ("bWhole"), 7 1 case ("bCase")
//   8 1  search forms (1 when "Ck_Forms" is off), 9 1 search methods ("Ck_Methods")
//  10 12 the category flags 0 to 11 (kSearchFlag...)
// The dialog "GlobalSearch" sets it; a results window ("Search", kind 'SRCH') copies it
// and runs the search in slices of 10 ticks on its 4-tick timer, the design process's
// idle handing out the ticks, never a thread.
#pragma once

#include "language/runtime/TokenisedCode.h"
#include "toolbox/Events.h"
#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The category flags: what each phase looks for.
enum : int {
    kSearchFlagMenus = 0,
    kSearchFlagChoiceLists = 1,
    kSearchFlagTables = 2,
    kSearchFlagComments = 3,
    kSearchFlagVariables = 4,
    kSearchFlagFields = 5,
    kSearchFlagTexts = 6,
    kSearchFlagNames = 7,
    kSearchFlagHelpTips = 8,
    kSearchFlagUnused = 9,
    kSearchFlagTokens = 10,
    kSearchFlagMethodNames = 11,
    kSearchFlagCount = 12,
};

// The kinds of result lines.
enum : int16_t {
    kSearchLineTable = 450,
    kSearchLineMenu = 451,
    kSearchLineChoiceList = 452,
    kSearchLineForm = 453,
    kSearchLineObjectName = 454,
    kSearchLineObjectText = 455,
    kSearchLineVariable = 456,
    kSearchLineHelpTip = 457,
    kSearchLineMethod = 458,
    kSearchLineComment = 459,
    kSearchLinePicture = 462,
    kSearchLineFieldBase = 1150,
};

inline constexpr int16_t kSearchKindLabelsList = 442, kSearchKindLabelsFirst = 9;
inline constexpr int16_t kSearchMessagesList = 443;
inline constexpr int16_t kCommentLabelsList = 36, kTableCommentLabelsList = 105;
inline constexpr int16_t kFormAccessList = 444, kFormAccessItem = 2;
// The phase that ends a search.
inline constexpr int16_t kSearchDonePhase = 9;
// The id kind of the reference records of comment lines (toolbox/IdTable.h).
inline constexpr uint32_t kSearchReferenceIdKind = 30;

// The sixteen option bytes of a search.
struct GlobalSearchOptions {
    uint8_t whole = 0;
    uint8_t caseSensitive = 0;
    uint8_t searchForms = 1;
    uint8_t searchMethods = 1;
    std::array<uint8_t, kSearchFlagCount> flags {};
    bool Flag(int f) const { return flags[size_t(f)] != 0; }
};

// The flags a kind of search selects (all cleared first); kind 4 also searches the
// forms and not the methods, whatever the check boxes.
void ApplySearchKind(int16_t kind, GlobalSearchOptions* options);
// The last search from and into GlobalSearchSettings() (made when missing).
GlobalSearchOptions LastSearchOptions();
int16_t LastSearchKind();
std::string LastSearchText();
void StoreLastSearch(const std::string& text, int16_t kind, const GlobalSearchOptions& options);

// A line of the results.
struct SearchLine {
    std::string text;
    int16_t kind = 0;
    int32_t number = 0;
    int32_t data = 0;
    // 459: the reference record's id and the item's number (its 6-byte record).
    uint32_t reference = 0;
    int16_t referenceNumber = 0;
    std::vector<SearchLine> children;
};

// What a comment line names: the kind of item (1 project method, 2 table method, 3 form
// method, 5 database method, 6 table, 7 field, 8 form) and, for a field, its table.
struct SearchCommentItem {
    int16_t kind = 0;
    int16_t number = 0;
    int16_t table = 0;
};

// The search itself, run by a results window: phases 1 to 9, one step at a time.
class GlobalSearchRun {
public:
    GlobalSearchRun(const std::string& text, const GlobalSearchOptions& options);
    ~GlobalSearchRun();
    GlobalSearchRun(const GlobalSearchRun&) = delete;
    GlobalSearchRun& operator=(const GlobalSearchRun&) = delete;

    // The patterns, the tokenised text, phase 1 and a found count of 0.
    void Prepare();
    // One step of the current phase; false once phase 9 is reached.
    bool Step();
    // Steps until phase 9 or until `ticks` have passed (the clock of TbTicksGet).
    bool RunSlice(uint32_t ticks);
    // Every step to the end.
    void RunToEnd();
    bool Done() const { return fPhase >= kSearchDonePhase; }
    int16_t Phase() const { return fPhase; }
    int32_t Found() const { return fFound; }
    // The message of "v_Msg": the phase during the search, the found count at the end.
    std::string Message() const;
    const std::vector<SearchLine>& Lines() const { return fLines; }
    const std::string& Text() const { return fText; }
    const GlobalSearchOptions& Options() const { return fOptions; }
    const std::string& NamePattern() const { return fNamePattern; }
    const std::string& TextPattern() const { return fTextPattern; }
    // The item a comment line's reference names; false for an id this search never gave.
    bool CommentItem(uint32_t reference, SearchCommentItem* item) const;

    // The comparisons: a name with the name pattern (case by "bCase"), a text by
    // containment (case never counts).
    bool NameMatches(const std::string& name) const;
    bool NameMatchesPattern(const std::string& name, const std::string& pattern) const;
    bool TextMatches(const uint8_t* text, int32_t length) const;
    bool TextMatches(const std::string& text) const
    {
        return TextMatches(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    }

    // ---- Inside forms, methods and comments
    // One form of a table's form list (the 270-byte entry), its line "[table]form".
    void SearchForm(const uint8_t* entry, const std::string& lineText);
    // The form's stored bytes searched as form `formNumber` (the form scan alone, no
    // method or comment): the lines of its objects appended to `lines`; false when the
    // bytes are no readable form (what was read before the damage is kept).
    bool SearchFormBytes(Handle form, int16_t formNumber, std::vector<SearchLine>* lines);
    void SearchMethod(int16_t number, const std::string& lineText);
    bool MatchMethodTokens(const MethodCode& code, Handle search) const;
    bool MatchCodeToken(const uint8_t* lineToken, const uint8_t* searchToken) const;
    void SearchComment(const SearchCommentItem& item, const std::string& name);
    Handle SearchTokens() const { return fSearchLine; }
    // The table whose fields a field token of table 0 names (the current table).
    void SetCurrentTable(int16_t table) { fCurrentTable = table; }

private:
    void Append(SearchLine line, bool counted = true);
    uint32_t NewReference(const SearchCommentItem& item);
    void ShowPhase();
    void NextPhase();
    void StepTables();
    void StepMenus();
    void StepChoiceLists();
    void StepForms();
    void StepMethods();
    void StepTableMethods();
    void StepPictures();
    void SearchFields(int16_t table, Handle fields, const std::string& tableName, int depth);
    std::string FieldText(const uint8_t* token) const;
    bool TokenNamesMatch(const uint8_t* lineName, const uint8_t* searchName, bool exact) const;

    std::string fText;
    GlobalSearchOptions fOptions;
    std::string fNamePattern, fTextPattern;
    Handle fSearchLine = nullptr;
    std::vector<SearchLine> fLines;
    std::vector<SearchLine>* fTarget = &fLines;
    int32_t fFound = 0;
    int16_t fPhase = 0;
    bool fPhaseShown = false;
    int32_t fCursor = 0, fSubCursor = 0;
    int16_t fCurrentTable = 0;
    // Phase 5's tables: each table's number (a sub-table's own) and the main table.
    std::vector<std::pair<int16_t, int16_t>> fFormTables;
    // The form being read: its line text, number and page.
    int16_t fFormNumber = 0;
    struct References;
    std::unique_ptr<References> fReferences;
};

// The search's entry points: Tools > Find in Design runs the dialog and, accepted,
// opens a results window; the 'SRCH' event opens one on the last search (with the
// tool bar field's text when it holds one). False when nothing opened.
bool RunGlobalSearch();
bool OpenSearchResults();

// The results windows (kind 'SRCH'), each with its own copy of the search.
class SearchList_Dialog;
std::vector<SearchList_Dialog*> OpenSearchWindows();
// An event of a results window served; false for events of other windows.
bool ServeSearchWindowEvent(const TbEventRecord& event);
// Gives every open results window its timer's due slice (the design process's idle).
void SearchWindowsIdle();
// Message 7 to every results window (all design windows closing).
void CloseSearchWindows();
// The line of the results window at a path of indexes (top level first) opened as a
// double click opens it: false when it names nothing that opens.
bool OpenSearchLine(SearchList_Dialog* window, const std::vector<size_t>& path);
const GlobalSearchRun* SearchOf(const SearchList_Dialog* window);
// A results window's list of lines and its window (null while it has none).
class AItemListView;
struct TbWindow;
AItemListView* SearchListOf(SearchList_Dialog* window);
TbWindow* SearchWindowOf(SearchList_Dialog* window);
// The window's dialog (its form "Search"), which takes the menu choices made over it.
class VDial7Q;
VDial7Q* SearchDialogOf(SearchList_Dialog* window);
// The 'SRCH' kind's handler: messages 2 and 7 close the window, 3 (its activation)
// shows the design menu bar 2; 1, 3, 4 and 6 hand the event to the entry dialogs it
// concerns, else to the window's views. Stop takes it back.
void StartGlobalSearch();
void StopGlobalSearch();
