// The table chooser: a small floating window of the user environment with a line per
// table (two form icons and the table's name), the environment's current table
// marked. A click on a name makes that table current; holding the mouse on a name for
// kTableChooserHoldTicks, or a click on one of the two icons, pops up the table's forms
// (menu 991) so that one becomes the table's entry form (first column) or list form
// (second column). One chooser exists at a time; its state is process-wide.
//
// The lines are the structure's cached table list (TableChooserServices), linked under
// a hidden placeholder of the chooser's own list, so the tables show at root level with
// the chooser's own expansion state. The window is 'TABL' of class 'USER'; its place is
// kept per user in the structure ('tbc1').
#pragma once

#include "forms/lists/ListContext.h"
#include "framework/core/VObject.h"
#include "toolbox/Events.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct TbWindow;
struct TbControl;

// The chooser's own event codes beside the toolbox's (1 mouse-down, 3 and 5 keys,
// 6 update, 8 activate): open, close and the mouse wheel (message: the wheel's amount,
// positive away from the user).
enum : uint16_t {
    kTableChooserOpenEvent = 16,
    kTableChooserCloseEvent = 17,
    kTableChooserWheelEvent = 39,
};

inline constexpr OSType kTableChooserWindowKind = 0x5441424C;  // 'TABL'
inline constexpr OSType kTableChooserWindowClass = 0x55534552; // 'USER'
inline constexpr OSType kTableChooserPlaceType = 0x74626331;   // 'tbc1'
inline constexpr int16_t kTableChooserFirstIcon = 1250;
inline constexpr int16_t kTableChooserSecondIcon = 1251;
inline constexpr int16_t kTableChooserWindowIcon = 204;
inline constexpr int16_t kTableChooserFormsMenu = 991;
inline constexpr int16_t kTableChooserTitleList = 132;
inline constexpr int16_t kTableChooserTitleItem = 5;
inline constexpr uint32_t kTableChooserHoldTicks = 45;

class VTableChooser : public VObject {
public:
    VTableChooser();
    ~VTableChooser() override;
    VTableChooser(const VTableChooser&) = delete;
    VTableChooser& operator=(const VTableChooser&) = delete;

    // The lines built again from the table list as it is now.
    void Rebuild();
    int16_t LineCount();
    // The table number of the line's table (1-based line), 0 outside 1..LineCount.
    int16_t TableNumberAtLine(int16_t line);
    // The line's text, empty outside.
    void TableNameAtLine(int16_t line, StringPtr out);
    ListContext* List() { return &fList; }

    // The chooser's event routine; every event but the open one is ignored while no
    // chooser window exists. True when the event was the chooser's.
    static bool HandleEvent(TbEventRecord* event, TbWindow* window);

private:
    ListContext fList {};
    ListContext* fTables = nullptr;
};

// The window's pieces, exposed for the window's own tests and the help tips' opener.
void OpenTableChooser(const TbEventRecord* event);
void CloseTableChooser();
void LayoutTableChooser();
void DrawTableChooser(TbWindow* window);
void DrawTableChooserLine(int16_t line, bool highlighted);
void TableChooserScrollBack();
void TableChooserScrollForward();
void TableChooserPageBack();
void TableChooserPageForward();
void TableChooserClick(TbWindow* window, const TbEventRecord& event);
void GrowTableChooser(TbWindow* window, const TbEventRecord& event);

// What the chooser shows now.
TbWindow* TableChooserWindow();
VTableChooser* TheTableChooser();
TbControl* TableChooserScrollBar();
int16_t TableChooserFirstLine();  // 0-based offset of the first shown line
int16_t TableChooserWholeLines();
int16_t TableChooserLineHeight();
TbRect TableChooserListRect();
// The left of a line's name (local), past the two icon columns.
int16_t TableChooserNameLeft();
// The right edges of the first and second icon columns (local).
int16_t TableChooserFirstColumnRight();
int16_t TableChooserSecondColumnRight();

// The forms menu of a table for a kind (1 the entry form, 2 the list form): the
// positions of the table's forms it lists in their order, and the one assigned now
// (0 none).
struct TableChooserFormItems {
    std::vector<int16_t> forms;
    std::vector<std::string> names;
    int16_t assigned = 0;
};
TableChooserFormItems TableChooserFormsOf(int16_t table, int16_t kind);

// The table the chooser marks: the user environment's current table, 0 when none.
int16_t TableChooserCurrentTable();

// The chooser's place in the program's event loops and its window kind.
void StartTableChooser();
void StopTableChooser();
