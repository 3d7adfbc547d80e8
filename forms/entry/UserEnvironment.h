// The user environment: the end user's way of working on the tables without the
// design environment. The current table's selection shows in its output form as a
// list in a window of its own under the runtime menu bar (bar 1); a double click or
// Modify Record opens a line's record in the input form, New Record adds one,
// Backspace deletes the highlighted records after a question, Show All and Show
// Subset change the selection, and the Mode menu goes back to the design
// environment. Every command runs through UserModeCommand by its number (menu * 65536
// + item); one whose body is not built is told to the user as not available.
#pragma once

#include "forms/entry/ListEntry.h"

#include <cstdint>
#include <memory>
#include <string>

class FormRef;

// The list context of the user environment: the table's selection, its highlighted
// lines, and the records opened from it.
class VUserModeFormContext : public saisierec_list {
public:
    explicit VUserModeFormContext(int16_t table);
    // A line's record entered in the input form in the list's window for modification
    // (else only shown); true when its entry began.
    bool ModifyRecordInList(int32_t line, bool modifiable = true);
    // A new record in the input form; when accepted it joins the selection at its end.
    bool NewRecordInList();
    int16_t ListTableNumber() const { return table_; }
    // The record open for editing is left: its changes saved or dropped (asked with
    // "SaveRecord" when they were made, unless `noQuestion`: then saved unless the
    // entry was cancelled). With `unloadAll` every table's record is unloaded after;
    // with `keepContext` the line's record opens again. False when the current object
    // refuses to be left or the question was cancelled: editing goes on.
    bool LeaveEditedRecord(bool unloadAll, bool noQuestion, bool keepContext);
    // The save question: 1 save, 5 do not save, 3 cancel, 0 otherwise.
    static int16_t AskSaveRecord(TbWindow* parent);
    NestedLeave DecideNestedLeave(saisierec& nested) override;
    // The markers put in order, then the window made free to resize within 70 x 70 and
    // 32,000 x 32,000.
    void AdjustMarkers(ListLines& lines) override;
    // With no record selected the window shows picture 1982 and its text instead.
    void Draw(const TbRect* updateRect) override;

protected:
    void RecordsDeleted() override;
    void RecordsAdded() override;

private:
    int16_t table_;
};

// Commands of the user environment with a body.
inline constexpr int32_t kUserQuitCommand = 1700 * 65536 + 16;
inline constexpr int32_t kUserPreferencesCommand = 1701 * 65536 + 12;
inline constexpr int32_t kUserDesignModeCommand = 1702 * 65536 + 1;
inline constexpr int32_t kUserUserModeCommand = 1702 * 65536 + 2;
inline constexpr int32_t kUserApplicationModeCommand = 1702 * 65536 + 3;
inline constexpr int32_t kUserNewRecordCommand = 1800 * 65536 + 1;
inline constexpr int32_t kUserModifyRecordCommand = 1800 * 65536 + 2;
inline constexpr int32_t kUserModifyHighlightedCommand = 1800 * 65536 + 3;
inline constexpr int32_t kUserShowAllCommand = 1800 * 65536 + 5;
inline constexpr int32_t kUserShowSubsetCommand = 1800 * 65536 + 6;
inline constexpr int32_t kUserOrderByCommand = 1800 * 65536 + 9;
// The Tool Box on its help tips page (a design change: for those who may design).
inline constexpr int32_t kUserHelpTipsCommand = 1800 * 65536 + 11;
inline constexpr int32_t kUserQueryCommand = 181 * 65536 + 1;
inline constexpr int32_t kUserQueryByFormCommand = 181 * 65536 + 2;
inline constexpr int32_t kUserModifyQueryCommand = 181 * 65536 + 3;
inline constexpr int32_t kUserQueryByFormulaCommand = 181 * 65536 + 4;
// The index search window on the listed table.
inline constexpr int32_t kUserIndexSearchCommand = 181 * 65536 + 5;
inline constexpr int32_t kUserApplyFormulaCommand = 1800 * 65536 + 13;
// The table and form chooser: the table opened is shown when the command is over.
inline constexpr int32_t kUserTablesAndFormsCommand = 1800 * 65536 + 15;
// The floating table chooser window, opened or brought to the front.
inline constexpr int32_t kUserTableChooserCommand = 1800 * 65536 + 17;
inline constexpr int32_t kUserQuickReportCommand = 1801 * 65536 + 1;
inline constexpr int32_t kUserLabelsCommand = 1801 * 65536 + 2;
// A graph window over the list's selection.
inline constexpr int32_t kUserChartCommand = 1801 * 65536 + 3;
inline constexpr int32_t kUserFlushCommand = 1700 * 65536 + 7;
// Edit > Show Progress: every process's progress shown now.
inline constexpr int32_t kUserShowProgressCommand = 1701 * 65536 + 10;
inline constexpr int32_t kUserCompactCommand = 1700 * 65536 + 8;
inline constexpr int32_t kUserPageSetupCommand = 1700 * 65536 + 13;
inline constexpr int32_t kUserPrintCommand = 1700 * 65536 + 14;
inline constexpr int32_t kUserExecuteMethodCommand = 1703 * 65536 + 3;
inline constexpr int32_t kUserWebServerCommand = 1703 * 65536 + 6;
inline constexpr int32_t kUserWebHomeCommand = 1703 * 65536 + 7;
// Windows > the first item: the front document window folded to its title bar.

// The context made for the environment's current table over the given output form
// (none: the table's own), in the environment's one window, which outlives contexts.
// Nothing while a record is edited or when the shown record may not be left; a form
// that cannot be loaded leaves the context without a form (the window shows picture
// 1981, the menus go on). False when no form shows after.
bool OpenUserModeForm(const FormRef* form, bool refreshAfter);
// The environment moves to another table (after the leave check, asking): its
// selection and forms are the table's own. False when refused or out of range.
bool SwitchUserModeTable(int16_t table);
// Sends the close event to the holder's context, destroys it and clears the holder;
// the environment's window is kept for the next context.
void DestroyUserModeContext(std::unique_ptr<VUserModeFormContext>& holder);
// Asks the running environment to show another table at its next idle round (0 none,
// negative: only the form reloaded).
void RequestUserModeTable(int16_t table);
// The idle round: a pending table switched to, the table's forms taken when unset, the
// form reopened when the table's output form changed.
void UserModeIdle(int16_t pendingTable);
// A command left for the one running: it runs right after, in the same call of
// UserModeCommand.
void PostUserModeCommand(int32_t command);
// The window's title from the cached total, recounted when `force`, when nothing is
// cached yet, or when the records shown outnumber it.
void RefreshUserModeWindowTitle(bool force);
// The user menus around a command: the command runs as one event of the context, the
// title (recounted) and the display are refreshed when the outermost scope ends.
class UserMenuScope {
public:
    UserMenuScope();
    ~UserMenuScope();
    UserMenuScope(const UserMenuScope&) = delete;
    UserMenuScope& operator=(const UserMenuScope&) = delete;
};
int UserMenuScopeDepth();
// The environment's window shows no form when there is no context (picture 1981 with
// item 1 of 'STR#' 27) and no record when the selection is empty (1982, item 2).
inline constexpr int16_t kNoFormPicture = 1981;
inline constexpr int16_t kNoRecordPicture = 1982;
// The environment's window, null while it does not run.
TbWindow* UserModeMainWindow();

// The environment may leave what it shows: the edited record (with the save question
// when `ask`, else decided quietly) or the line entered in place, saved.
bool UserModeCanLeave(bool ask);
// The same, the decision taken without a question.
bool UserModeCanLeaveQuiet();

// Runs the environment until the user quits or goes back to the design environment
// (the design bar shows again). Nothing happens while it runs already.
void RunUserEnvironment();
// Runs one command of the environment; false when it has no body (it was told).
bool UserModeCommand(int32_t command);
// The title of the environment's window: the table, the records shown and the
// table's total ("T: 3 of 30").
std::string UserModeWindowTitle();
// Greys the runtime bar's items that cannot act now (no input form, no record, no
// highlighted line) and marks User in the Mode menu; the loop runs it before each event.
void RefreshUserModeMenus();
// The context the environment shows, null when it does not run.
VUserModeFormContext* CurrentUserModeContext();

// Fills the menu bar services' entry of the user environment.
void StartUserEnvironment();
void StopUserEnvironment();
