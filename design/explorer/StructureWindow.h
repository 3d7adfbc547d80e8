// The structure window's view: the boxes of the open structure's tables laid out on
// the geometry of StructureGeometry.h, drawn with their field rows and relation lines
// into the window kind 'STRU', the selection (a table, a field or a relation), the
// per-user table order kept in 'fbo_' -user and the window's rectangle in 'stru' 0.
#pragma once

#include "design/explorer/StructureGeometry.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TbWindow;
struct TbEventRecord;
struct TbControl;

inline constexpr ResType kTableOrderResType = 0x66626F5F;     // 'fbo_'
inline constexpr ResType kStructureSettingsType = 0x73747275; // 'stru'
inline constexpr int16_t kSelectionPatternList = 258;

// A subtable's box: the table it belongs to, the subtable field of its parent array,
// its own field array and its box.
struct SubtableBox {
    int16_t table = 0;
    int16_t field = 0;
    Handle array = nullptr;
    Handle parent = nullptr;
    std::string name;
    StructureBox box;
};

enum class StructureSelection : int16_t { Nothing = 0, Table = 1, Relation = 2, Field = 3 };

struct StructureViewState {
    StructureMetrics metrics;
    std::vector<StructureBox> boxes; // table n at n - 1
    std::vector<SubtableBox> subtables;
    TableOrder order;
    StructureSelection kind = StructureSelection::Nothing;
    int16_t table = 0;
    int16_t field = 0;
    int16_t scrollH = 0;
    int16_t scrollV = 0;
    int16_t extentH = 0;
    int16_t extentV = 0;
    uint8_t patterns[8][8] = {};
    int16_t phase = 0;
    uint32_t phaseTicks = 0;
    // The window's scroll bars (cleared when the window's end frees them).
    TbControl* vBar = nullptr;
    TbControl* hBar = nullptr;
    // How many times the window was drawn (tests wait on it).
    uint32_t draws = 0;
    // Where the last press in the view was (the background menu's new table).
    TbPoint lastClick {};
    // The rows show their type's icon instead of its name.
    bool typeIcons = false;
};
StructureViewState& TheStructureView();

// The window's type-icon option, kept in its settings record with its place.
bool StructureTypeIconsOn();
void SetStructureTypeIcons(bool on);
// The metrics from the structure font; every box laid out again.
void SetUpStructureMetrics();
void LayoutAllTables();
// Laid out and drawn again.
void RefreshStructureView(TbWindow* window);
// Draws the whole view into the window's port.
void DrawStructureView(TbWindow* window);

// A table's box (with its subtables) as the structure window draws it, recorded into a
// picture of the box grown by 5 on each side, the view's scroll set to 0 while it
// draws; null for no table. The caller owns the picture.
Handle MakeTablePreview(int16_t table);
// The table's box in window coordinates (scroll subtracted); empty for none.
TbRect TableBoxRect(int16_t table);
TbRect StructureFieldRowRect(int16_t table, int16_t field);
RelationPathPoints StructureRelationPath(int16_t table, int16_t field);
// A box's scroll arrow at the title's left (up) or right (down) end.
TbRect BoxArrowRect(int16_t table, bool down);
TbRect ArrowRectOf(const TbRect& title, bool down);
// The box's list moved by lines (within its fields); false when it did not move.
bool ScrollFieldList(int16_t table, int16_t lines);
// The top-most readable table whose box holds the point; 0 for none.
int16_t TopTableAtPoint(TbPoint point);
// The table whose size handle (the 4-pixel band below its box) holds the point.
int16_t TableAt(TbPoint point);
// The relation line under a point: its source table and field; false for none.
bool RelationAt(TbPoint point, int16_t* table, int16_t* field);

void ClearSelection();
void SelectTable(int16_t table);
void SelectField(int16_t table, int16_t field);
void SelectRelation(int16_t table, int16_t field);
// A click in the view (window coordinates).
// Control opens the context menus; a second press on the same thing within the
// double-click time opens its property dialog.
void ClickInStructure(TbPoint point, uint16_t modifiers = 0, uint32_t when = 0);
// A key of the structure window; true when taken.
bool StructureKey(uint8_t key);

// The per-user table order: read (completed and written back when the number of
// tables changed) and written.
void LoadTableOrder();
void SaveTableOrder();

// The window's rectangle as 'stru' 0 holds it; false when there is none (or a
// damaged one).
bool StoredStructureWindowRect(TbRect* rect);
void StoreStructureWindowSettings();

// A new table made through the engine's structure growth at a place of the view;
// nothing (an alert) with 255 tables or a refused name. The table number or 0.
int16_t NewStructureTable(const std::string& name, TbPoint where);
// A relation drawn from a field to a field of another table: refused (false, the
// structure unchanged) unless both fields have one type of the drag set.
bool DrawRelationBetween(int16_t table, int16_t field, int16_t relatedTable, int16_t relatedField);

// The picture compression settings of a picture field as stored (defaults when
// none), and their storing.
PictureCompression StoredPictureCompression(int16_t table, int16_t field);
bool StorePictureCompression(int16_t table, int16_t field, const PictureCompression& settings);

// Scrolls so that the table's box is centred when no part of it lies in the view
// (inset 20 left and right, 10 top and bottom); false when it was in view already.
bool CenterOnTable(int16_t table);
// The view's rectangle in the window (its content less the scroll bars).
TbRect StructureViewRect();
// The scroll bars made (once) and placed along the window's right and bottom edges.
void PlaceStructureScrollBars(TbWindow* window);
// The selected relation taken away through the engine; false when none is selected.
bool DeleteSelectedRelation();
// A field's stored descriptor changed in the structure file and in the open tables.
bool ChangeStructureField(int16_t table, int16_t field, const std::function<void(uint8_t*)>& change);
// The same for field `field` of the subtable of the table's subtable field
// `subtableField`.
bool ChangeStructureSubfield(int16_t table, int16_t subtableField, int16_t field,
                             const std::function<void(uint8_t*)>& change);
// The table's box as laid out, stored in the structure (its place for the next run).
void StoreTableBox(int16_t table);
// The relation's automatic loading: many-to-one (bit 6) or one-to-many (bit 5; an
// index is made for a field without one when it goes on).
bool ToggleRelationLoading(int16_t table, int16_t field, bool oneToMany);
// The field's invisible attribute toggled; a field's index made or taken away.
bool ToggleFieldInvisible(int16_t table, int16_t field);
bool ToggleFieldIndex(int16_t table, int16_t field);
// The table's invisible byte toggled.
bool ToggleTableInvisible(int16_t table);
bool TableInvisible(int16_t table);
// The colours of the diagram, stored in the structure: 0 the default, else the
// palette's entry + 256 (a colour menu's item + 255).
bool SetFieldColour(int16_t table, int16_t field, int16_t colour);
bool SetRelationColour(int16_t table, int16_t field, int16_t colour);
bool SetTableColour(int16_t table, int16_t colour);

// The context menus of the view: 550 the background, 551 a relation, 552 a table, 553
// a field. Each pops up at a point of the view and runs the chosen item.
inline constexpr int16_t kBackgroundMenu = 550;
// The background menu's switch of the type icons, and the icons (150 + type).
inline constexpr int16_t kTypeIconsItem = 10;
inline constexpr int16_t kFirstTypeIcon = 150, kLastTypeIcon = 161;
inline constexpr uint16_t kStructureTypeIconsOption = 1;
inline constexpr int16_t kRelationMenu = 551;
inline constexpr int16_t kTableMenu = 552;
inline constexpr int16_t kFieldMenu = 553;
// The background menu's submenu of the tables by name (the next free id when taken).
inline constexpr int16_t kTablesSubmenu = 241;
void BackgroundContextMenu(TbPoint where);
void RelationContextMenu(TbPoint where);
void TableContextMenu(TbPoint where);
void FieldContextMenu(TbPoint where);
// Runs an item of one of the menus on the current selection (the background menu's
// table list: submenu item n, the n-th readable table by name).
void RunStructureMenuItem(int16_t menu, int16_t item, TbPoint where);
// The readable tables sorted by name (the background menu's submenu).
std::vector<int16_t> TablesByName();
// An open property dialog made to show the selection.
void OpenPropertiesForSelection();
// The structure's background picture ('PICT' 997) is set.
inline constexpr int16_t kBackgroundPicture = 997;
bool StructureBackgroundOn();
// The menus of the design bar set for the window in front.
void UpdateStructureMenus();

// The "GetTableName" dialog: the name proposed, checked and cut to 31 characters; a
// refused name keeps it open. False when cancelled.
bool AskNewTableName(std::string* name, int16_t* group);
// A new table at a point of the view, its name asked first; 0 when none was made.
int16_t NewTable(TbPoint where, bool askName);
// Each table's fields that load their related records automatically (one to many)
// get an index when they have none.
void FinishTableDesign();
// The window's end (or its hiding): the order kept, the tables finished.
void CloseStructureView();

// The cursor over a point of the view: 351 a size handle, 600 a relation, 0 the arrow.
int16_t StructureCursorAt(TbPoint point);
// One idle step: the cursor set, the selection's frame moved on every 16 ticks.
void StructureIdle(TbWindow* window);

// Draws the diagram into the current port within `view` (printing: no selection, a
// white ground).
void DrawStructureContent(const TbRect& view, bool printing);
// The printed page's header: the window's title in bold centred at 25, the page
// number ending 30 pixels before the right edge, the time 10 from the left, a line
// at the header's height less 5. Nothing for a header height of 0.
inline constexpr int16_t kStructurePrintHeader = 40;
void DrawPrintHeader(int16_t page, const TbRect& pageRect, int16_t headerHeight);
// The diagram printed page by page (the print-job dialog first); false when nothing
// was printed.
bool PrintStructure();
// The clipboard's picture stored as the structure's 'PICT' 997 (none: unchanged), and
// taken away.
bool SetStructureBackground();
bool ClearStructureBackground();
// A menu command for the window in front: print, paste (the background), clear (the
// selected relation, or the background with nothing selected); false when not its.
bool StructureCommand(int32_t command);

// The compression form of a picture field, shown with the stored settings or the
// defaults; accepted, the settings are stored; false when cancelled (nothing changes).
bool EditPictureCompression(int16_t table, int16_t field);
// A field of another window (the Explorer's table list) dropped at a point of the view:
// on a field of the same type (not text, picture, subtable or BLOB) the box's field
// gets a relation to the dropped one (with Shift the other way round). False, with a
// beep, for any other drop.
bool DropFieldOnStructure(TbPoint where, int16_t table, int16_t field, bool shift);
// A drag from another window passing over the view at a global point: the field under
// it is framed (2 pixels, inverted; the previous frame erased first). The table framed,
// or 0 outside the view, off a field or with the window hidden. Ended takes the frame
// away; the drop at a global point ends the drag and drops as above.
int16_t StructureDragOver(TbPoint global);
void StructureDragEnded();
bool DropOnStructureWindow(TbPoint global, int16_t table, int16_t field, bool shift);
// A field of the Explorer's tables list dragged out of it: while the button is down the
// structure window frames what lies under the mouse at each idle; the release at a
// global point drops it there when it lies over the structure window, else only ends
// the drag (true when a relation was drawn).
void BeginExplorerFieldDrag(int16_t table, int16_t field);
bool ExplorerFieldDragActive();
bool EndExplorerFieldDrag(TbPoint global, bool shift);

// The kind handler of 'STRU'.
bool StructureWindowProc(TbWindow* window, int32_t reference, int32_t message, const uint8_t* text, void* data);
// The canvas reaches this far beyond the view in each direction.
inline constexpr int16_t kStructureCanvasMargin = 5000;
// Scrolls the view (positions 0 to the canvas margin); the uncovered part is drawn.
void ScrollViewBy(bool horizontal, int32_t delta);
// An event of the loop that is the structure window's (its update, a press in its
// content, a key while it is in front); true when served.
bool ServeStructureWindowEvent(const TbEventRecord& event);
// Fills the design services' structure entries (and puts the least ones back).
void InstallStructureWindow();
void RemoveStructureWindow();
