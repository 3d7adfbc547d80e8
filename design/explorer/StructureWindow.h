// The structure window's view: the boxes of the open structure's tables laid out on
// the geometry of StructureGeometry.h, drawn with their field rows and relation lines
// into the window kind 'STRU', the selection (a table, a field or a relation), the
// per-user table order kept in 'fbo_' -user and the window's rectangle in 'stru' 0.
#pragma once

#include "design/explorer/StructureGeometry.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

struct TbWindow;
struct TbEventRecord;

inline constexpr ResType kTableOrderResType = 0x66626F5F;     // 'fbo_'
inline constexpr ResType kStructureSettingsType = 0x73747275; // 'stru'
inline constexpr int16_t kSelectionPatternList = 258;

enum class StructureSelection : int16_t { Nothing = 0, Table = 1, Relation = 2, Field = 3 };

struct StructureViewState {
    StructureMetrics metrics;
    std::vector<StructureBox> boxes; // table n at n - 1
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
};
StructureViewState& TheStructureView();

// The metrics from the structure font; every box laid out again.
void SetUpStructureMetrics();
void LayoutAllTables();
// Laid out and drawn again.
void RefreshStructureView(TbWindow* window);
// Draws the whole view into the window's port.
void DrawStructureView(TbWindow* window);

// The table's box in window coordinates (scroll subtracted); empty for none.
TbRect TableBoxRect(int16_t table);
TbRect StructureFieldRowRect(int16_t table, int16_t field);
RelationPathPoints StructureRelationPath(int16_t table, int16_t field);
// A box's scroll arrow at the title's left (up) or right (down) end.
TbRect BoxArrowRect(int16_t table, bool down);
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
void ClickInStructure(TbPoint point);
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
