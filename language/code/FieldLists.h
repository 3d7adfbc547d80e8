// The structure's tables and fields as hierarchical lists (the formula editor, the
// field-selection dialogs, the draggable field list view), the view that shows them,
// and the shared icon cache that the lists' small icons are drawn from.
//
// Lists are the list engine's (language/services/ListServices.h). An item built here
// carries its kind in the item's data (a field 1150 + its type, a table 500), its
// number (the field, or the table for a table item) and, in its ref, the table the
// field belongs to (0: the list's default table).
#pragma once

#include "app/services/OwnWindowServices.h"
#include "framework/core/VArray.h"
#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct TbPort;

inline constexpr int32_t kFieldItemKindBase = 1150;
inline constexpr int32_t kTableItemKind = 500;
inline constexpr ResType kFieldDragFlavour = "crit"_os;

// Flags of the builders.
enum : int32_t {
    kFieldListSorted = 1,        // by text at the end
    kFieldListNoSubtables = 2,
    kFieldListNoBlobs = 4,
    kFieldListVisibleOnly = 8,   // invisible fields and tables left out, custom titles' order
    kFieldListNoTexts = 16,
    kFieldListNoPictures = 32,
    // Through the custom titles: a table's titled fields in the titles' order, none of
    // a main table without titles once any table has some; invisible fields left out.
    kFieldListUseTitles = 64,
    // A related field lists the related table's fields below it (each table once).
    kFieldListFollowRelations = 128,
};
// List kinds of BuildTableFieldList (items 1 to 3 of 'STR#' 868).
enum : int16_t {
    kListOneTable = 1,
    kListRelatedTables = 2,
    kListAllTables = 3,
};

// A table's custom title, else its name.
std::string TableDisplayTitle(int16_t table);
// The fields of a table (or of a subtable's definition, the table number then 0)
// appended to the list's root chain, or to `parent`'s sub-items; the first item added,
// null when none.
void* BuildFieldList(int16_t table, int32_t flags, void* list, void* parent = nullptr, Handle definition = nullptr);
// The list cleared, its line height set, and filled by kind: 1 the table's fields, 2 the
// table and the tables related to it (FillRelatedNamesArray), 3 every table, from the
// last; each table an item with its fields below it. Without a table the kind is 3.
// The count of top-level items.
int32_t BuildTableFieldList(int16_t table, int16_t listKind, int32_t flags, void* list);

// The field lists' view base: a view over one hierarchical list
// with its line lookup, its double-click slot and what it offers to a drag.
class AFieldItemListBase : public AItemView {
public:
    explicit AFieldItemListBase(std::string className) : AItemView(std::move(className)) {}
    void* List() const { return fList; }
    void SetList(void* list) { fList = list; }
    // The item on a line (from 1), null beyond.
    void* ItemAtLine(int32_t line) const;
    virtual void DoubleClick(int32_t line) { (void)line; }
    // The flavour a drag from the line offers and its data; 0 for none.
    virtual ResType DragFlavour(int32_t line) const
    {
        (void)line;
        return 0;
    }
    virtual std::vector<uint8_t> DragData(int32_t line) const
    {
        (void)line;
        return {};
    }
    // What another view sends it (a field: the field number in the high 16 bits).
    virtual void Receive(int32_t value, int32_t table)
    {
        (void)value;
        (void)table;
    }

private:
    void* fList = nullptr;
};

class AFieldListView : public AFieldItemListBase {
public:
    AFieldListView();
    ~AFieldListView() override;
    AFieldListView(const AFieldListView&) = delete;
    AFieldListView& operator=(const AFieldListView&) = delete;

    void SetDefaultTable(int16_t table) { fDefaultTable = table; }
    int16_t DefaultTable() const { return fDefaultTable; }
    void SetTarget(AFieldItemListBase* target) { fTarget = target; }
    // Fills the view's list for its default table, then lays it out again.
    void Fill(int16_t listKind, int32_t flags);
    // The item's table (the default table when it names none) and field; false for a
    // line without a field item.
    bool GetItemField(int32_t line, int16_t* table, int16_t* field) const;
    // Sends the chosen field to the target: (field << 16, table).
    void DoubleClick(int32_t line) override;
    // 'crit': the 32-bit table number and the 16-bit field number (host order).
    ResType DragFlavour(int32_t line) const override;
    std::vector<uint8_t> DragData(int32_t line) const override;

private:
    int16_t fDefaultTable = 0;
    AFieldItemListBase* fTarget = nullptr;
};

// --- Icons ------------------------------------------------------------------------------
// The icons come from the program's icon cache, which the forms layer keeps.

// Draws the icon into the port at the rectangle's top left (the second mode with Alt).
bool DrawIcon(TbPort* port, int16_t number, const TbRect& rect, int16_t option);
bool DrawIconAlt(TbPort* port, int16_t number, const TbRect& rect, int16_t option);
