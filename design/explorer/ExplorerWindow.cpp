/*
 * Runs the Explorer window: it builds the window and its views from a program form, fills the
 * shown page's list from the group manager or the cached object lists, and carries out commands on
 * the selected line. An event enters at ServeExplorerWindowEvent, goes through the window's
 * description to a view, and a pressed button comes back to OnObjectEvent under its form object's
 * name. State lives in the form's variables and in fPrefs; SyncItems copies it to the views, so it
 * has to follow a change of those variables. While fBusy is above zero, refreshes asked from
 * outside are noted, not done, because they would free list lines still in use.
 * StartExplorerWindow hooks all this into the service tables, and StopExplorerWindow takes it out
 * again.
 */
#include "design/explorer/ExplorerWindow.h"

#include "app/ApplicationWindowLoop.h"
#include "app/DesignWindowRegistry.h"
#include "app/FrameWindow.h"
#include "app/OwnWindows.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/VSecurityManager.h"
#include "app/services/DesignNotifyServices.h"
#include "app/services/ExplorerServices.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/DesignServices.h"
#include "design/explorer/ExplorerGroupCommands.h"
#include "design/explorer/ExplorerGroups.h"
#include "design/explorer/FieldProperties.h"
#include "design/explorer/RelationProperties.h"
#include "forms/services/FormRuntimeServices.h"
#include "design/explorer/FormItems.h"
#include "design/explorer/GroupMgr.h"
#include "design/explorer/MethodItems.h"
#include "design/explorer/ObjectsLists.h"
#include "design/explorer/ProjectMethods.h"
#include "design/explorer/StructureWindow.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "design/formeditor/DragIn.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formwizard/DefaultForms.h"
#include "design/methodeditor/ListLineDrag.h"
#include "design/methodeditor/MethodEditorView.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/methodeditor/MethodProperties.h"
#include "framework/core/VSystem.h"
#include "framework/windows/KeyState.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListLines.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/ProgramForms.h"
#include "framework/text/IndexedStrings.h"
#include "forms/windows/ItemViews.h"
#include "forms/windows/ToolBar.h"
#include "forms/windows/WindowDescriptions.h"
#include "forms/windows/WindowKinds.h"
#include "language/runtime/Interpreter.h"
#include "net/transport/SoapWizard.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/ResourceData.h"
#include "support/services/ShellServices.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// The one open Explorer, owned here: OpenExplorerWindow makes it and CloseExplorerWindow deletes
// it. Null means there is none, and the hooks installed below test for that before they use it.
ExplorerDialog* gExplorer = nullptr;
// A close asked from the window's own handler is carried out once that handler returned.
bool gCloseAsked = false;
// The close was asked with the Option key down: the other design windows close too.
bool gCloseOthers = false;

// The kinds of form object that MakeItems turns into views. An object of another kind gets a view
// only when its name is one MakeItems knows.
enum : uint8_t { kFormButton = 2, kFormRadio = 3, kFormCheck = 4, kFormArea = 6 };
// The command of a titled view is this base plus the object's index in fItems, so the fourth
// object sends 7103. ExplorerDesc::HandleCommand subtracts the base again to find the name.
constexpr int32_t kItemCommandBase = 7100;
// The field lines' icons: this plus the field's type.
constexpr int32_t kExplorerFieldIconBase = 1150;
// Used when the stored window rectangle is empty. The width also serves as the expanded width when
// the stored one is not wider than the collapsed window.
constexpr int16_t kDefaultHeight = 538, kDefaultWidth = 628;
constexpr char kReturn = 13, kEnter = 3, kBackspace = 8, kDelete = 127;
// The refusal of a method's context menu.
constexpr int16_t kExplorerRefusals = 200;

// Ties together what belongs to a page: its number, the name of its button, the name of its list
// object in the form, and its item in the page menu. The two names must match the form's objects,
// since PageList and ExplorerPageOfButton search by them. kExplorerTablesPageToo has no row of its
// own; ExplorerPageRowOf sends it to the tables row.
const std::vector<ExplorerPageRow> kPageRows = {
    { kExplorerTablesPage, "BtnExploTables", "explo_lh_file", 2 },
    { kExplorerFormsPage, "BtnExploForms", "explo_lh_form", 3 },
    { kExplorerMethodsPage, "BtnExploMethods", "explo_lh_method", 4 },
    { kExplorerConstantsPage, "BtnExploConstants", "explo_lh_constant", 6 },
    { kExplorerCommandsPage, "BtnExploCommands", "explo_lh_command", 5 },
    { kExplorerComponentsPage, "BtnExploComponents", "explo_lh_component", 7 },
    { kExplorerGroupsPage, "BtnExploGroups", "explo_lh_group", 1 },
    { kExplorerTrashPage, "BtnExploTrash", "explo_lh_trash", 8 },
};

// Each user has settings of his own, under the negative of the user number: user 3 reads and
// writes resource id -3.
int16_t PrefsId() { return int16_t(-gShellServices.CurrentUserNumber()); }

// The window below the menu and tool bars, where its title can be grabbed; a window
// not on the screen is centred on it.
TbRect PlacedOnScreen(TbRect r)
{
    // The rectangle is the window's content, so the height of the title bar is added to the bars
    // above it; otherwise the title would lie beneath the tool bar.
    TbRect screen = TbDesktopRect();
    const int16_t top = int16_t(kTbMenuBarHeight + ToolBar7Q::GetHeight() + kTbTitleBarHeight);
    screen.top = std::max<int16_t>(screen.top, top);
    // An empty or inverted rectangle, as when no settings were ever stored, is replaced by the
    // default size near the top left.
    if (r.bottom <= r.top || r.right <= r.left)
        r = TbRect { screen.top, int16_t(screen.left + 10), int16_t(screen.top + kDefaultHeight),
                     int16_t(screen.left + 10 + kDefaultWidth) };
    // The window is moved down, not cut, so it keeps its height.
    if (r.top < screen.top)
        TbRectOffset(&r, 0, int16_t(screen.top - r.top));
    // A rectangle that lies wholly on the screen comes back as it is. One that sticks out anywhere
    // goes on to be centred.
    TbRect inside;
    if (TbRectIntersect(r, screen, &inside) && TbRectEqual(inside, r))
        return r;
    const int16_t w = int16_t(r.right - r.left), h = int16_t(r.bottom - r.top);
    // The max with 0 keeps the left and top edges on the screen when the window is larger than it.
    // With 728 usable rows and a window 538 high, the top lands (728 - 538) / 2 = 95 rows below
    // the screen's top.
    const int16_t left = int16_t(screen.left + std::max(0, (screen.right - screen.left - w) / 2));
    const int16_t t = int16_t(screen.top + std::max(0, (screen.bottom - screen.top - h) / 2));
    return TbRect { t, left, int16_t(t + h), int16_t(left + w) };
}

// Text beyond 255 bytes is cut off, since the length has to fit the first byte. `out` needs room
// for 256 bytes and gets no closing zero.
void ToPascal(const std::string& text, StringPtr out)
{
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
}

// Takes exactly the counted bytes, so a zero byte inside the string does not end it.
std::string Text(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Decides whether an item belongs on a page. The trashed state has to equal `trash`, so an item
// shows either on the trash page or on the others, not on both.
bool ItemListed(Object7Q* item, bool trash)
{
    if (!item || item->Trashed() != trash)
        return false;
    // A method left out of the lists stays out of the Explorer's too, unless trashed.
    if (!trash && item->GetKindCode() == kItemMethod) {
        // The attributes start at 0, so a method whose record cannot be read counts as listed.
        uint8_t record[kMethodRecordBytes] = {};
        uint16_t attributes = 0;
        if (ReadMethodRecord(static_cast<Object7QMethod*>(item)->Index(), record))
            std::memcpy(&attributes, record + kMethodAttributesAt, 2);
        if (attributes & kMethodUnlisted)
            return false;
    }
    return true;
}

constexpr int16_t kExplorerFormMarkList = 19;

// Adds the items of one kind to `lines` without clearing it, so a caller can chain several kinds
// on one page. `topOnly` leaves out what lies in a group. A missing group manager or list adds
// nothing.
void AppendKind(std::vector<ExplorerLine>& lines, int16_t kind, bool trash, bool topOnly = false)
{
    GroupMgr* groups = TheGroupMgr();
    Object7QList* list = groups ? groups->ListFor(kind) : nullptr;
    if (!list)
        return;
    for (Object7Q* item : *list) {
        if (!ItemListed(item, trash) || (topOnly && item->Parent()) || item->IsHidden())
            continue;
        uint8_t name[256] = {};
        // The stored name goes first; GetName is asked only when the item has none.
        if (const uint8_t* stored = item->GetStoredName())
            std::memcpy(name, stored, size_t(stored[0]) + 1);
        else
            item->GetName(name, false);
        // For a form, the mark is the first character of the string that ExplorerFormMarkItem
        // picks. It stays 0 for a form that is neither input nor output, and for an empty string.
        ExplorerLine line { Text(name), item->GetIconId(), item, 0 };
        if (const int16_t markItem = kind == kItemForm ? ExplorerFormMarkItem(item) : int16_t(0)) {
            Str255 mark = { 0 };
            GetIndexedString(mark, kExplorerFormMarkList, markItem);
            line.mark = mark[0] > 0 ? mark[1] : 0;
        }
        lines.push_back(std::move(line));
    }
}

// A table line's sublist on the tables page: its fields in structure order, each with
// its type's icon and its number as reference (a subtable's field 0 and its own
// fields below it). Every line keeps the table's item as its data, so what reads a
// line's item finds the table.
void AppendFieldLines(ListContext* ctx, ListItemHandle parent, Handle fields, Object7Q* table, int depth)
{
    // A subtable's fields may hold subtables in turn. The depth limit ends the recursion on a
    // field array that leads back to itself.
    if (!fields || depth > 16)
        return;
    ListItemHandle first = nullptr, last = nullptr;
    for (int16_t f = 1; f <= FieldArrayCount(fields); ++f) {
        // A field without a descriptor is passed over, yet `f` still advances, so the lines that
        // follow keep their true field numbers.
        const uint8_t* d = FieldDescriptorAt(fields, f);
        if (!d)
            continue;
        Str255 name = {};
        // The name is held to 31 characters, whatever its stored length byte says.
        name[0] = std::min<uint8_t>(d[kFdName], 31);
        std::memcpy(name + 1, d + kFdName + 1, name[0]);
        // The line's number stays the field number even for a subtable, whose ref becomes 0 below.
        // SelectedFieldOf climbs by these numbers to find the field array again, so the two values
        // must not be merged.
        ListItemHandle h = AppendListItem(ctx, name, f, 0, intptr_t(table), nullptr, 1, 0, 0, &first, &last);
        if (!h)
            break;
        (*h)->iconId = kExplorerFieldIconBase + d[kFdType];
        (*h)->ref = d[kFdType] == kFieldSubtable ? 0 : f;
        if (d[kFdType] == kFieldSubtable)
            AppendFieldLines(ctx, h, FieldArraySubtable(fields, f), table, depth + 1);
    }
    // Every line of the chain gets its parent, not just the first. IsFieldLine and
    // IsTableFieldLine judge a line by that link.
    if (first) {
        (*parent)->sublist = first;
        for (ListItemHandle s = first; s; s = (*s)->next)
            (*s)->parent = parent;
    }
}

// A chain of lines hung below `parent`.
void HangSublist(ListItemHandle parent, ListItemHandle first)
{
    // Accepts a line that could not be made, or an empty chain, and then changes nothing. Callers
    // can therefore pass on their results unchecked.
    if (!parent || !first)
        return;
    (*parent)->sublist = first;
    for (ListItemHandle s = first; s; s = (*s)->next)
        (*s)->parent = parent;
}

// Reads a 16-bit word out of a handle, 0 when the handle is missing or too short. In a handle of 4
// bytes the word at 2 can be read, while one at 3 gives 0. The copy by memcpy also serves odd
// offsets.
int16_t WordOf(Handle h, int32_t at)
{
    int16_t v = 0;
    if (h && *h && at >= 0 && TbHandleGetSize(h) >= at + 2)
        std::memcpy(&v, *h + at, 2);
    return v;
}

// The code id of a form's method (0 none), of a table's trigger (0 none).
int16_t FormMethodIdOf(Object7Q* item)
{
    auto* form = static_cast<Object7QForm*>(item);
    Handle list = TableFormList(form->TableIndex());
    // Position counts from 0 but FormListEntry from 1, hence the + 1 below. The position is
    // checked against the list as it stands now, because the list may have become shorter than the
    // item remembers.
    if (!list || form->Position() < 0 || form->Position() >= FormListCount(list))
        return 0;
    int16_t id = 0;
    std::memcpy(&id, FormListEntry(list, int16_t(form->Position() + 1)) + kFormEntryMethodOffset, 2);
    // Both 0 and -1 are stored for "no method"; callers see just 0.
    return id == -1 ? int16_t(0) : id;
}

int16_t TriggerIdOf(Object7Q* item)
{
    // An item's Index counts tables from 0, while TableEntryOf and the 'FI7Q' ids count from 1.
    const TableEntry* entry = TableEntryOf(int16_t(static_cast<Object7QTable*>(item)->Index() + 1));
    const int16_t id = entry ? WordOf(entry->fieldArray, kFaTrigger) : int16_t(0);
    return id == -1 ? int16_t(0) : id;
}

std::string IndexedText(int16_t list, int16_t item)
{
    uint8_t s[256] = {};
    GetIndexedString(s, list, item);
    return Text(s);
}

// Slot n has its name at item n + 1 of the string list, because item 1 is the category's title.
// Its method's id is word n - 1 of resource 'DBPR' 0.
constexpr int16_t kDatabaseMethodNames = 405, kDatabaseMethodSlots = 10;

// The methods page: its three categories sorted by title, the database methods (a line
// per name of 'STR#' 405 after the first), the project methods (open) and the tables
// with their forms whose methods they are.
void FillMethodsPage(ListContext* ctx, const std::vector<ExplorerLine>& methods)
{
    ClearList(ctx);
    struct Top {
        std::string text;
        intptr_t value;
    };
    // The value goes into the data of the category's line. That is how SelectedMethodsLine and
    // ComputeExplorerButtons recognise a category, since such a line holds no item.
    std::vector<Top> top = { { IndexedText(kDatabaseMethodNames, 1), kExplorerDatabaseMethodsLine },
                             { IndexedText(kExplorerTitleList, 4), kExplorerProjectMethodsLine },
                             { IndexedText(kExplorerTitleList, 5), kExplorerObjectMethodsLine } };
    // Titles are compared byte by byte. Equal ones keep the order given above.
    std::stable_sort(top.begin(), top.end(), [](const Top& a, const Top& b) { return a.text < b.text; });
    const auto append = [ctx](const std::string& text, int16_t number, intptr_t data, int32_t icon, ListItemHandle* first,
                              ListItemHandle* last) {
        // Appends one line to the chain whose ends the caller holds, so the same helper fills the
        // top level and the sublists. It returns null when no line could be made.
        Str255 p = {};
        ToPascal(text, p);
        ListItemHandle h = AppendListItem(ctx, p, number, 0, data, nullptr, 1, 0, 0, first, last);
        if (h)
            (*h)->iconId = icon;
        return h;
    };
    for (const Top& t : top) {
        ListItemHandle head = append(t.text, 0, t.value, 0, &ctx->firstItem, &ctx->lastItem);
        if (!head)
            continue;
        ListItemHandle first = nullptr, last = nullptr;
        // The lines below this category carry the same value as the category itself. What tells
        // them apart is the number: 0 for the category, 1 to 10 for a slot.
        if (t.value == kExplorerDatabaseMethodsLine) {
            for (int16_t n = 1; n <= kDatabaseMethodSlots; ++n) {
                // A slot without a name gets no line, and the others keep their slot numbers.
                const std::string name = IndexedText(kDatabaseMethodNames, int16_t(n + 1));
                if (!name.empty())
                    append(name, n, kExplorerDatabaseMethodsLine, kExplorerDatabaseMethodIcon, &first, &last);
            }
        } else if (t.value == kExplorerProjectMethodsLine) {
            for (size_t i = 0; i < methods.size(); ++i)
                append(methods[i].text, int16_t(i + 1), intptr_t(methods[i].item), methods[i].icon, &first, &last);
            (*head)->expanded = 1;
        } else {
            std::vector<ExplorerLine> tables, forms;
            AppendKind(tables, kItemTable, false);
            AppendKind(forms, kItemForm, false);
            // The tables are listed even when none of their forms is, because each table line also
            // stands for the table's trigger.
            for (const ExplorerLine& table : tables) {
                const int32_t index = static_cast<Object7QTable*>(table.item)->Index();
                ListItemHandle line = append(table.text, int16_t(index + 1), intptr_t(table.item), 600, &first, &last);
                ListItemHandle formsFirst = nullptr, formsLast = nullptr;
                // Forms are matched to a table by its index, with the whole form list read again
                // for each table. `forms` was gathered once above, so the items themselves are not
                // asked again.
                for (const ExplorerLine& form : forms)
                    if (static_cast<Object7QForm*>(form.item)->TableIndex() == index)
                        append(form.text, int16_t(form.item->Number()), intptr_t(form.item), form.icon, &formsFirst,
                               &formsLast);
                HangSublist(line, formsFirst);
            }
        }
        HangSublist(head, first);
    }
}

// The pane's objects, out of sight while it is collapsed.
bool IsPaneObject(const std::string& name)
{
    return name == "cShowb1" || name == "cShowb2" || name == "explo_preview" || name == "explo_me_editor" ||
           name == "explo_comment" || name == "explo_html";
}

// A field line of the tables page: a line under a table's line, with its field's icon.
bool IsFieldLine(ListItemHandle h)
{
    // The icon is the mark of a field line: 1150 plus a type from 0 to 30. A line of another sort
    // that has a parent must stay out of 1150 to 1180, or it would be taken for a field.
    return h && (*h)->parent && (*h)->iconId >= kExplorerFieldIconBase && (*h)->iconId <= kExplorerFieldIconBase + 30;
}

// A line whose item's name may be edited in place: a table, form, method or group of
// the structure's own (not a module's, not in the trash, never the trash itself); not a
// field line.
// A field line right under its table's line (not a subtable's field, not a subtable).
bool IsTableFieldLine(ListItemHandle h)
{
    // A subtable's own line has ref 0 and drops out at the first test. A field inside a subtable
    // drops out at the last one, because its parent still has a parent, while a table's line
    // stands at the top.
    return IsFieldLine(h) && (*h)->ref > 0 && (*h)->parent && !(*(*h)->parent)->parent;
}

// The item a line shows: only one the model holds (a category's line holds a number).
Object7Q* LineItem(ListItemHandle h)
{
    GroupMgr* groups = TheGroupMgr();
    return h && groups ? groups->ItemOfLine(h) : nullptr;
}

bool LineRenamable(ListItemHandle h)
{
    auto* item = LineItem(h);
    ModuleMgr* modules = TheModuleMgr();
    // Without a module manager nothing restricts the objects, so they count as editable.
    const auto editable = [modules](ResType type, int32_t id) { return !modules || modules->IsObjectEditable(type, int16_t(id)); };
    // A field is renamed in its table, which must be the structure's own and editable.
    if (item && IsTableFieldLine(h) && item->GetKindCode() == kItemTable)
        return !item->Trashed() && !item->IsInModule() && editable("FI7Q"_os, static_cast<Object7QTable*>(item)->Index() + 1);
    // The field lines left over here, those of subtables, carry the table as their item. Without
    // this test, editing such a line would rename the table.
    if (!item || IsFieldLine(h) || item->Trashed() || item->IsInModule())
        return false;
    switch (item->GetKindCode()) {
    case kItemTable: return editable("FI7Q"_os, static_cast<Object7QTable*>(item)->Index() + 1);
    case kItemForm: return editable("FO7Q"_os, item->Number());
    case kItemMethod: return editable("CC7Q"_os, item->Number());
    // Only groups of the '#GRP' container may be renamed, and the trash, itself a group, may not.
    case kItemGroup: return item->GetContainerType() == "#GRP"_os && item->Number() != kTrashGroupId;
    default: return false;
    }
}

// Sets the flag that the list view's KeyDown and AfterLineEdit read before a name is edited or
// taken over. It has to run after each fill, since the lines are new then. The depth limit guards
// the recursion.
void MarkRenamableLines(ListItemHandle first, int depth)
{
    for (ListItemHandle h = first; h && depth < 64; h = (*h)->next) {
        (*h)->editable = LineRenamable(h) ? 1 : 0;
        MarkRenamableLines(SublistOf(h), depth + 1);
    }
}

// The item of the line a drag took from one of the Explorer's lists (its data is the
// list view); null for other drags and for field lines.
Object7Q* DraggedItemOf(ExplorerDialog* owner, const void* data, OSType type)
{
    if (type != "text"_os || !data)
        return nullptr;
    // A drag of type 'text' may come from anywhere, so `data` is only compared with the addresses
    // of the Explorer's lists and never followed. The constants, commands and components lists are
    // not among them, so their lines cannot be dropped.
    for (int16_t page : { kExplorerTablesPage, kExplorerFormsPage, kExplorerMethodsPage, kExplorerGroupsPage,
                          kExplorerTrashPage }) {
        auto* list = dynamic_cast<AItemListView*>(owner->PageList(page));
        if (!list || reinterpret_cast<const void*>(intptr_t(list)) != data)
            continue;
        ListItemHandle h = list->GetListItem(list->DraggedLine());
        // A field line yields null, because its item is the table and a drop would move that
        // instead.
        return h && !IsFieldLine(h) ? LineItem(h) : nullptr;
    }
    return nullptr;
}

// A page button that takes a line dropped on it: the trash's deletes, the others
// restore while the trash page is shown.
class ExplorerPageButtonView : public APushButtonView {
public:
    ExplorerPageButtonView(ExplorerDialog* owner, std::string name) : fOwner(owner), fName(std::move(name)) {}
    OSType AcceptDrag(TbPoint, int16_t, void*, void*) override
    {
        return fOwner->ButtonTakesDrop(fName) ? "text"_os : "Rjct"_os;
    }
    // Reports 1 when something was moved or restored, and 0 for a foreign drag or a refused drop.
    int32_t ReceiveDrop(AView*, TbPoint, const void* data, int32_t, OSType type) override
    {
        Object7Q* dragged = DraggedItemOf(fOwner, data, type);
        return dragged && fOwner->DropLine(dragged, nullptr, fName) ? 1 : 0;
    }
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override
    {
        // A control-click (or a right press) on the trash's button: its pop-up, and no
        // press of the button.
        if (!mouseUp && (modifiers & kModifierControl) && fName == "BtnExploTrash") {
            // The mark outlives the menu and is read by the Hit that follows this press.
            fContextPress = true;
            fOwner->TrashButtonMenu();
            return;
        }
        // On another page button: the page menu, and no press of the button either.
        if (!mouseUp && (modifiers & kModifierControl)) {
            fMenuPress = true;
            // The point is relative to the window's content, while the menus want screen
            // coordinates.
            TbPoint global = point;
            if (TbWindow* w = fOwner->Window()) {
                global.h = int16_t(global.h + w->bounds.left);
                global.v = int16_t(global.v + w->bounds.top);
            }
            fOwner->PageMenuPopUp(global);
            return;
        }
        APushButtonView::Click(point, modifiers, mouseUp);
    }
    // Uses up the mark left by Click, so each one answers for a single press. The base class never
    // saw that press and is not asked about it: the trash's menu gives true, the page menu false.
    bool Hit(TbPoint point, int16_t modifiers) override
    {
        if (fContextPress) {
            fContextPress = false;
            return true;
        }
        if (fMenuPress) {
            fMenuPress = false;
            return false;
        }
        return APushButtonView::Hit(point, modifiers);
    }

private:
    ExplorerDialog* fOwner;
    std::string fName;
    bool fContextPress = false;
    bool fMenuPress = false;
};

// The constants or commands page: a copy of the object-list cache's list. A line's
// data is read as an Explorer item everywhere, so the copies keep none: a constant's
// resource number goes into its number (its item stays its ref), a command's number
// is its ref.
void FillFromObjectsList(ListContext* ctx, ObjectList which)
{
    VObjectsLists& cache = TheObjectsLists();
    auto* source = static_cast<ListContext*>(cache.Acquire(which));
    // When the cache has no list, or the copy fails, the page is emptied and does not go on
    // showing old lines.
    if (!source || !CopyListItems(source, ctx))
        ClearList(ctx);
    // The list was acquired from the cache and is given back as soon as it is copied. The copy
    // below is changed freely, without touching the cache's own lines.
    if (source)
        cache.Release(which);
    std::function<void(ListItemHandle, int)> strip = [&](ListItemHandle first, int depth) {
        for (ListItemHandle h = first; h && depth < 8; h = (*h)->next) {
            // The constant's resource number has to be moved before the data is cleared on the
            // next line, or it would be lost.
            if ((*h)->iconId == kExplorerConstantIcon)
                (*h)->number = int16_t((*h)->data);
            (*h)->data = 0;
            strip(SublistOf(h), depth + 1);
        }
    };
    strip(ctx->firstItem, 0);
    // The lines were copied and changed directly, so the list's table of visible lines is built
    // anew.
    RebuildListLines(ctx);
}


// A line dragged towards a method: the name it puts there, as a method writes it (a
// table in brackets, a field after its table, a form's name quoted, the rest as shown).
struct ExplorerNameDrag {
    bool active = false;
    std::u16string name;
};
// There is one mouse and so one drag. BeginDrag of the list view fills this in, and
// EndExplorerNameDrag clears it when the button is released.
ExplorerNameDrag gNameDrag;

std::u16string UnicodeOf(const uint8_t* pascal)
{
    std::u16string out;
    // Bytes below 0x80 are ASCII and go over unchanged. The rest are looked up in the upper half
    // of Mac Roman, where byte 0x80 is entry 0.
    for (int i = 1; i <= pascal[0]; ++i)
        out.push_back(pascal[i] < 0x80 ? char16_t(pascal[i]) : kMacRomanHighToUnicode[pascal[i] - 0x80]);
    return out;
}

// Writes the name as method code needs it: table Clients gives [Clients], its field City gives
// [Clients]City, and a form named Entry gives "Entry" in quotes. `h` must not be null.
std::u16string InsertedNameOf(ListItemHandle h)
{
    uint8_t shown[256] = { 0 };
    GetListItemText(h, shown);
    auto* item = reinterpret_cast<Object7Q*>((*h)->data);
    if (IsFieldLine(h)) {
        uint8_t table[256] = { 0 };
        if (item && item->GetKindCode() == kItemTable)
            item->GetName(table, true);
        // If the table has no name, the field's name goes in alone, without empty brackets.
        return table[0] ? u"[" + UnicodeOf(table) + u"]" + UnicodeOf(shown) : UnicodeOf(shown);
    }
    if (item && item->GetKindCode() == kItemTable) {
        uint8_t name[256] = { 0 };
        item->GetName(name, true);
        return u"[" + UnicodeOf(name) + u"]";
    }
    if (item && item->GetKindCode() == kItemForm) {
        uint8_t name[256] = { 0 };
        static_cast<Object7QForm*>(item)->FormName(name);
        return u"\"" + UnicodeOf(name) + u"\"";
    }
    return UnicodeOf(shown);
}

// The name drag let go at a global point: over a method pane it goes in there.
bool EndExplorerNameDrag(TbPoint global)
{
    if (!gNameDrag.active)
        return false;
    // The drag is marked as over before the drop is tried, so code run by the drop that asks
    // ExplorerNameDragActive gets false. The recorded line is forgotten whether or not a method
    // pane took the name.
    gNameDrag.active = false;
    const bool dropped = DropExplorerNameAtScreen(global.h, global.v, gNameDrag.name);
    ForgetListLineDrag();
    return dropped;
}

// A list of the list engine whose double click and Return open the selection and
// whose Delete moves it to the trash; Ctrl-Return edits the selected line's name in
// place, and while a name is edited the keys go to it.
class ExplorerListView : public AItemListView {
public:
    explicit ExplorerListView(ExplorerDialog* owner) : fOwner(owner) {}
    // A field of a table (not of a subtable) dragged out of the tables page: the
    // structure window follows it and takes its drop.
    // A form line goes to the form editors alike (as a subform); a field line to them
    // too (as a field).
    void BeginDrag(TbPoint point, void* drag) override
    {
        // One drag from this list may end in several places: as a name in a method, as an object
        // in a form editor, or as a field in the structure window. Each possible target is
        // prepared here, and the mouse-up branch of ServeExplorerWindowEvent settles which one
        // gets it.
        AItemListView::BeginDrag(point, drag);
        ListItemHandle h = GetListItem(DraggedLine());
        if (!h)
            return;
        // Any line may go into a method as its name.
        gNameDrag.name = InsertedNameOf(h);
        gNameDrag.active = !gNameDrag.name.empty();
        if (const ExplorerPageRow* row = ExplorerPageRowOf(fOwner->Page()); row && gNameDrag.active)
            RecordListLineDrag(row->list);
        FormDrag toEditors;
        toEditors.source.window = FormDropSource::kExplorer;
        toEditors.source.list = "fl";
        toEditors.source.item = DraggedLine();
        toEditors.source.explorerPage = fOwner->Page();
        toEditors.source.lineHoldsItem = (*h)->data != 0;
        if (!IsFieldLine(h)) {
            auto* item = reinterpret_cast<Object7Q*>((*h)->data);
            // Trashed objects and those of modules may still be dropped as a name, prepared above,
            // but are not offered to the form editors.
            if (!item || item->Trashed() || item->IsInModule())
                return;
            // A project method: a button that runs it.
            if (item->GetKindCode() == kItemMethod) {
                uint8_t name[256] = { 0 };
                item->GetName(name, true);
                // The form editors' record has room for 31 characters of the name; a longer one is
                // cut.
                toEditors.methodName[0] = std::min<uint8_t>(name[0], 31);
                std::memcpy(toEditors.methodName + 1, name + 1, toEditors.methodName[0]);
                toEditors.source.itemKind = kItemMethod;
                if (toEditors.methodName[0] != 0)
                    BeginFormDragIn(toEditors);
                return;
            }
            if (item->GetKindCode() != kItemForm)
                return;
            auto* form = static_cast<Object7QForm*>(item);
            Handle list = TableFormList(form->TableIndex());
            // The position is checked before the entry is read, since the form number is taken
            // from the table's form list and not from the item.
            if (!list || form->Position() < 0 || form->Position() >= FormListCount(list))
                return;
            std::memcpy(&toEditors.formNumber, FormListEntry(list, int16_t(form->Position() + 1)) + kFormEntryIdOffset, 2);
            toEditors.formTable = int16_t(form->TableIndex() + 1);
            form->FormName(toEditors.formName);
            toEditors.source.itemKind = kItemForm;
            if (toEditors.formName[0] != 0)
                BeginFormDragIn(toEditors);
            return;
        }
        // Subtables, whose ref is 0, and fields inside subtables are not offered to the structure
        // window or to the form editors.
        if ((*h)->ref <= 0 || IsFieldLine((*h)->parent))
            return;
        auto* table = reinterpret_cast<Object7Q*>((*h)->data);
        if (table && table->GetKindCode() == kItemTable) {
            // The structure window's drag and the form editors' drag are both started. Once a form
            // editor takes the field, the other one has to be ended.
            BeginExplorerFieldDrag(int16_t(static_cast<Object7QTable*>(table)->Index() + 1), int16_t((*h)->ref));
            toEditors.table = int16_t(static_cast<Object7QTable*>(table)->Index() + 1);
            toEditors.field = int16_t((*h)->ref);
            BeginFormDragIn(toEditors);
        }
    }
    bool DoubleClick(TbPoint, int16_t) override { return fOwner->OpenSelection(); }
    // The groups list takes the Explorer's own lines.
    OSType AcceptDrag(TbPoint, int16_t, void*, void*) override
    {
        return fOwner->PageList(kExplorerGroupsPage) == this ? "text"_os : "Rjct"_os;
    }
    int32_t ReceiveDrop(AView*, TbPoint point, const void* data, int32_t, OSType type) override
    {
        Object7Q* dragged = DraggedItemOf(fOwner, data, type);
        if (!dragged)
            return 0;
        // A drop where no item lies gives a null target, which DropLine refuses.
        ListItemHandle h = GetListItem(LineAtPoint(point, nullptr));
        return fOwner->DropLine(dragged, LineItem(h), std::string()) ? 1 : 0;
    }
    bool KeyDown(int16_t character, int16_t modifiers) override
    {
        const char c = char(character & 0xFF);
        ListContext* ctx = List();
        // While a name is edited, Return and Delete belong to the editor and must not open or
        // trash the selection. The key may have ended the edit, so AfterLineEdit looks afterwards
        // whether there is a new name.
        if (ctx->editor) {
            const bool used = AItemListView::KeyDown(character, modifiers);
            fOwner->AfterLineEdit(ctx);
            return used;
        }
        ListItemHandle selected = GetSelectedItem();
        if (c == kReturn && (modifiers & kModifierCommand) && selected && (*selected)->editable && ctx->editAllowed)
            return AItemListView::KeyDown(character, modifiers) || true;
        // The key counts as used even when nothing could be opened, so it does not go on to
        // another handler. The Delete keys below are treated the same way.
        if (c == kReturn || c == kEnter)
            return fOwner->OpenSelection() || true;
        if (c == kBackspace || c == kDelete)
            return fOwner->TrashSelection() || true;
        const bool used = AItemListView::KeyDown(character, modifiers);
        fOwner->UpdateExplorerButtons();
        return used;
    }
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override
    {
        // The menu opens on the press. The release is swallowed too, so the base class does not
        // get half a click.
        if (modifiers & kModifierControl) {
            if (!mouseUp)
                ContextClick(point);
            return;
        }
        // The base class may run a double click or a command from here, and that can close the
        // Explorer. Comparing with gExplorer keeps fOwner from being used once it is gone.
        AItemListView::Click(point, modifiers, mouseUp);
        // A click away from a name being edited ends the edit.
        if (gExplorer == fOwner && !fOwner->AfterLineEdit(List()))
            fOwner->UpdateExplorerButtons();
    }

    void ContextClick(TbPoint point) override
    {
        TbRect cell {};
        const int16_t line = LineAtPoint(point, &cell);
        ListItemHandle h = line > 0 ? GetListItem(line) : nullptr;
        // The line is selected before the menu opens, because the menu's commands act on the
        // selection and ItemContextMenu demands that the two agree. A click beside the lines
        // leaves the selection alone and passes a null item.
        if (h) {
            List()->selectedLine = line;
            Invalidate();
        }
        TbPoint global = point;
        if (TbWindow* w = fOwner->Window()) {
            global.h = int16_t(global.h + w->bounds.left);
            global.v = int16_t(global.v + w->bounds.top);
        }
        fOwner->ContextMenu(LineItem(h), global);
    }

private:
    ExplorerDialog* fOwner;
};

// The comment area: a right press (or a control-click) opens its style menu.
class ExplorerCommentView : public ATextEditView {
public:
    explicit ExplorerCommentView(ExplorerDialog* owner) : fOwner(owner) {}
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override
    {
        // As in the lists, the press opens the menu and the release is dropped.
        if (modifiers & kModifierControl) {
            if (!mouseUp)
                ContextClick(point);
            return;
        }
        ATextEditView::Click(point, modifiers, mouseUp);
    }
    void ContextClick(TbPoint point) override
    {
        if (TbWindow* w = fOwner->Window()) {
            point.h = int16_t(point.h + w->bounds.left);
            point.v = int16_t(point.v + w->bounds.top);
        }
        fOwner->CommentContextMenu(point);
    }

private:
    ExplorerDialog* fOwner;
};

// The window's description: it turns view commands into OnObjectEvent calls. `names` must be in
// the order of fItems, since a command is an index into it.
class ExplorerDesc : public AStdWindowDesc {
public:
    explicit ExplorerDesc(ExplorerDialog* owner, std::vector<std::string> names) : fOwner(owner), fNames(std::move(names)) {}
    void Close() override
    {
        // The window is only hidden here. Disposing of it would delete this very object while its
        // method is still running, so the flag leaves that to CloseAskedExplorer.
        if (TbWindow* w = Window())
            TbWindowHide(w);
        gCloseAsked = true;
        // The click on the close box carries the keys held with it.
        const bool option = EventHandler() && (EventHandler()->LastEvent().modifiers & kModifierOption) != 0;
        gCloseOthers = option || IsOptionKeyDown();
    }
    bool HandleCommand(int32_t command, int32_t value) override
    {
        // A command below the base would wrap to a huge index; the test on the next line sends it
        // to the base class. Command 7102 stands for the third name.
        const size_t index = size_t(command - kItemCommandBase);
        if (command < kItemCommandBase || index >= fNames.size())
            return AStdWindowDesc::HandleCommand(command, value);
        fOwner->OnObjectEvent(fNames[index], 4);
        return true;
    }
    void Update() override { Redraw(); }

private:
    ExplorerDialog* fOwner;
    std::vector<std::string> fNames;
};

} // namespace

const std::vector<ExplorerPageRow>& ExplorerPageRows() { return kPageRows; }

// Gives the item of the mark string list for a form: 2 for the input form, 1 for the output form,
// 17 for both, 0 for neither. UpdateExplorerButtons and SetSelectedFormAs compare against these
// same numbers.
int16_t ExplorerFormMarkItem(Object7Q* item)
{
    if (!item || item->GetKindCode() != kItemForm)
        return 0;
    auto* form = static_cast<Object7QForm*>(item);
    int32_t input = 0, output = 0;
    TableFormIds(int16_t(form->TableIndex() + 1), &input, &output);
    const int32_t id = form->Number();
    if (id == 0)
        return 0;
    // The forms the process uses now; before it has chosen one, the table's stored
    // input and output forms (by position in its form list).
    int16_t positions[2] = { 0, 0 };
    // The two positions are the words at bytes 2 and 4 of the form list, input first, which is why
    // at least 6 bytes are needed. With a shorter list both stay 0 and match no form.
    Handle list = TableFormList(form->TableIndex());
    if (list && *list && TbHandleGetSize(list) >= 6)
        std::memcpy(positions, *list + 2, sizeof positions);
    // Stored positions count from 1. If the process has chosen no forms and the list stores 1 and
    // 2, the form at Position 0 becomes 1, is the input form, and gets 2 as its result.
    const int16_t position = int16_t(form->Position() + 1);
    // Input and output are judged apart: one may come from the process while the other still comes
    // from the stored position.
    const bool isInput = input != 0 ? id == input : positions[0] == position;
    const bool isOutput = output != 0 ? id == output : positions[1] == position;
    return isInput && isOutput ? 17 : isInput ? 2 : isOutput ? 1 : 0;
}

const ExplorerPageRow* ExplorerPageRowOf(int16_t page)
{
    if (page == kExplorerTablesPageToo)
        page = kExplorerTablesPage;
    for (const ExplorerPageRow& row : kPageRows)
        if (row.page == page)
            return &row;
    return nullptr;
}

// 0 means the name is no page button. MakeItems relies on that to tell page buttons from ordinary
// ones.
int16_t ExplorerPageOfButton(const std::string& button)
{
    for (const ExplorerPageRow& row : kPageRows)
        if (button == row.button)
            return row.page;
    return 0;
}

void EncodeExplorerPrefs(const ExplorerPrefs& p, int16_t w[10])
{
    // The stored layout: the window's top, left, bottom and right, the mode, the page, then the
    // expanded rectangle in the same order. DecodeExplorerPrefs reads by these positions, so both
    // change together.
    const int16_t words[10] = { p.window.top,   p.window.left,   p.window.bottom,   p.window.right,   p.mode,
                                p.page,         p.expanded.top,  p.expanded.left,   p.expanded.bottom, p.expanded.right };
    std::memcpy(w, words, sizeof words);
}

ExplorerPrefs DecodeExplorerPrefs(const int16_t w[10], const ExplorerPrefs& current)
{
    ExplorerPrefs p = current;
    p.window = TbRect { w[0], w[1], w[2], w[3] };
    // Anything but 2 is read as collapsed, so a damaged value cannot give a third mode. An unknown
    // page likewise leaves the current one.
    p.mode = w[4] == 2 ? int16_t(2) : int16_t(1);
    if (ExplorerPageRowOf(w[5]))
        p.page = w[5];
    p.expanded = TbRect { w[6], w[7], w[8], w[9] };
    // The expanded window is never narrower than the window itself. With a stored expanded width
    // of 180 and a window 628 wide, the window's rectangle is taken for both.
    if (p.expanded.right - p.expanded.left < p.window.right - p.window.left)
        p.expanded = p.window;
    return p;
}

ExplorerPrefs LoadExplorerPrefs(const ExplorerPrefs& current)
{
    int16_t words[10] = {};
    // A user without stored settings keeps those passed in, so a first opening works with the
    // defaults.
    if (ReadResourceData(kExplorerPrefsType, PrefsId(), words, sizeof words, true) != noErr)
        return current;
    return DecodeExplorerPrefs(words, current);
}

bool SaveExplorerPrefs(const ExplorerPrefs& prefs)
{
    int16_t words[10] = {};
    EncodeExplorerPrefs(prefs, words);
    return WriteResourceData(kExplorerPrefsType, PrefsId(), words, sizeof words, true) == noErr;
}

// Lists a page's contents from the model alone, without a window. The constants and commands pages
// give nothing here, because FillList copies their lines from the object-list cache.
std::vector<ExplorerLine> ExplorerPageLines(int16_t page)
{
    std::vector<ExplorerLine> lines;
    switch (page) {
    case kExplorerTablesPage:
    case kExplorerTablesPageToo: AppendKind(lines, kItemTable, false); break;
    case kExplorerFormsPage: AppendKind(lines, kItemForm, false); break;
    case kExplorerMethodsPage: AppendKind(lines, kItemMethod, false); break;
    case kExplorerGroupsPage:
        // What lies in no group, then the groups at the top.
        AppendKind(lines, kItemTable, false, true);
        AppendKind(lines, kItemForm, false, true);
        AppendKind(lines, kItemMethod, false, true);
        AppendKind(lines, kItemGroup, false, true);
        break;
    case kExplorerComponentsPage:
        // The component modules (their records' groups at the top).
        if (GroupMgr* groups = TheGroupMgr())
            for (Object7Q* item : *groups->ListFor(kItemGroup))
                if (item->IsInModule() && !item->Parent()) {
                    uint8_t name[256] = {};
                    std::memcpy(name, item->GetStoredName(), size_t(item->GetStoredName()[0]) + 1);
                    lines.push_back(ExplorerLine { Text(name), 606, item, 0 });
                }
        break;
    case kExplorerTrashPage:
        AppendKind(lines, kItemTable, true);
        AppendKind(lines, kItemForm, true);
        AppendKind(lines, kItemMethod, true);
        AppendKind(lines, kItemGroup, true);
        break;
    default: break;
    }
    return lines;
}

ExplorerDialog::ExplorerDialog() : VDial7Q(nullptr, "Explorer")
{
    // The window is the program's own (Open): no second one for the form.
    KeepFormOpen(false);
    // Reads the form once. When that fails fItems stays empty, and Open refuses.
    ReadFormItems();
    // The page number is the index, so there is a place for each number up to
    // kExplorerTablesPageToo.
    fLines.resize(size_t(kExplorerTablesPageToo) + 1);
}

ExplorerDialog::~ExplorerDialog()
{
    // After a failed or partial Open there may still be a description or a record to give back.
    // Unregistering matters even without them, because the group manager's callbacks hold this
    // object's address.
    if (fDesc || fRecord)
        Close();
    if (GroupMgr* groups = TheGroupMgr())
        groups->UnregisterOwner(this);
}

void ExplorerDialog::ReadFormItems()
{
    // Starts from nothing, so reading again does not double the objects, and a failed read leaves
    // the list empty.
    fItems.clear();
    ProgramForm form;
    if (!ReadProgramForm(FormName(), &form))
        return;
    for (const ProgramFormObject& p : form.objects) {
        FormItem o;
        o.name = p.name;
        o.title = p.title;
        o.page = p.page;
        o.kind = p.kind;
        o.rect = p.rect;
        fItems.push_back(std::move(o));
    }
}

TbWindow* ExplorerDialog::Window() const { return fDesc ? fDesc->Window() : nullptr; }

AStdWindowDesc* ExplorerDialog::Desc() const { return fDesc; }

void ExplorerDialog::MakeItems()
{
    // Names are tested before kinds, and page buttons before plain ones. A page button is also of
    // the button kind and would otherwise get a view that takes no drops.
    for (FormItem& o : fItems) {
        AView* view = nullptr;
        if (o.name == "explo_preview")
            view = fPreviewView = new ExplorerPreviewView();
        else if (o.name == "explo_comment")
            view = fCommentView = new ExplorerCommentView(this);
        else if (o.name == "explo_me_editor" || o.name == "explo_html")
            continue; // the method's lines come as the preview's picture; no web view here
        else if (o.name == "zshortcut")
            continue; // pressed by the page keys, never seen
        else if (o.kind == kFormButton && ExplorerPageOfButton(o.name) != 0)
            view = new ExplorerPageButtonView(this, o.name);
        else if (o.kind == kFormButton)
            view = new APushButtonView();
        else if (o.kind == kFormRadio)
            view = new ARadioButtonView();
        else if (o.kind == kFormCheck)
            view = new ACheckBoxView();
        else if (o.kind == kFormArea)
            view = new ExplorerListView(this);
        else
            continue;
        Str255 title = {};
        ToPascal(o.title, title);
        const bool titled = o.kind == kFormButton || o.kind == kFormRadio || o.kind == kFormCheck;
        // A view that could not be installed is deleted here, and the two remembered pointers are
        // cleared so that nothing draws into it. Close does not delete installed views itself; it
        // drops the pointers after deleting the description.
        if (view->Install(fDesc, o.rect, true, titled ? title : nullptr, nullptr, -1) < 0) {
            if (view == fPreviewView)
                fPreviewView = nullptr;
            if (view == fCommentView)
                fCommentView = nullptr;
            delete view;
            continue;
        }
        // The command carries the object's index in fItems, so that vector must not be reordered
        // or grown while the window is open.
        if (titled)
            view->SetCommand(int32_t(kItemCommandBase + (&o - fItems.data())));
        o.view = view;
    }
}

bool ExplorerDialog::Open(int16_t page)
{
    // Nothing has been made at this point, so a refusal needs no cleaning up.
    if (fItems.empty() || !OpenModeless())
        return false;
    fPrefs = LoadExplorerPrefs(fPrefs);
    fPage = int16_t(kExplorerGroupsPage);
    // The page asked for goes first, then the one the user left last, and else the groups page set
    // above.
    if (page != 0 && ExplorerPageRowOf(page))
        fPage = page;
    else if (ExplorerPageRowOf(fPrefs.page))
        fPage = fPrefs.page;
    for (const ExplorerPageRow& row : kPageRows)
        SetLong(row.button, 0);
    SetLong("cacheinput", 0);
    SetLong("showinput", 0);
    // The mode is 1 or 2, the button's variable 0 or 1, so collapsed gives 0 and expanded 1.
    SetLong("plus", fPrefs.mode - 1);
    SetLong("vlargeur", fPrefs.expanded.right - fPrefs.expanded.left);
    SetLong("cShowb1", 1);
    SetLong("cShowb2", 0);
    const TbRect rect = PlacedOnScreen(fPrefs.window);
    Str255 title = {};
    ToPascal(Title().empty() ? std::string("Explorer") : Title(), title);
    SetWindowIconId(kExplorerWindowIcon);
    TbWindow* window = TbWindowNew(rect, title, true, true, false, 0);
    if (!window)
        return false;
    ApplyWindowIcon(window);
    AttachWindowKind(window, kExplorerWindowKind);
    // Copied in the order of fItems, which the description needs to turn a command's index back
    // into a name.
    std::vector<std::string> names;
    for (const FormItem& o : fItems)
        names.push_back(o.name);
    fDesc = new ExplorerDesc(this, std::move(names));
    fDesc->AttachWindow(window);
    // A right press on a list is its context click, as a control-click is.
    SetWindowTakesContextClicks(window, true);
    fRecord = NewDesignWindowRecord(kExplorerRecordType);
    if (fRecord)
        AttachDesignWindow(window, fRecord);
    // The views are installed into the description, so it has to exist and hold its window by now.
    MakeItems();
    // The groups and trash lists follow every change of the groups.
    if (GroupMgr* groups = TheGroupMgr()) {
        // Each list is registered with a callback that fills it again. `this` is the key by which
        // UnregisterOwner later removes them all, and the callbacks must not outlive the window.
        for (int16_t p : { kExplorerGroupsPage, kExplorerTrashPage }) {
            auto* list = static_cast<ExplorerListView*>(PageList(p));
            if (!list)
                continue;
            if (p == kExplorerGroupsPage)
                groups->RegisterGroupsList(list->List(), [this, p] { FillList(p); }, this);
            else
                groups->SetTrashList(list->List(), [this, p] { FillList(p); }, this);
        }
    }
    fPageMenu = TbMenuGetResource(kExplorerPageMenu);
    // Opened collapsed: the lists' column only.
    if (fPrefs.mode == 1 && window->bounds.right - window->bounds.left != kExplorerCollapsedWidth) {
        // The stored rectangle may be wider than the lists' column. The clip region is set to the
        // new size by hand, so that drawing keeps to the narrower window.
        TbWindowResize(window, kExplorerCollapsedWidth, int16_t(window->bounds.bottom - window->bounds.top), false);
        TbRegionSetRect(window->port.clipRegion, window->port.portRect);
    }
    RefillLists();
    // Fills the list of the page, shows its objects and sets the buttons while the window is still
    // hidden.
    SelectPage(fPage);
    TbWindowShow(window);
    TbWindowSelect(window);
    RefreshWindowsMenu();
    return true;
}

// Takes the window down in a fixed order: the comment is saved while selection and views still
// exist, then the settings, then callbacks and description, and the window itself last. It also
// serves an Explorer whose window is already gone.
void ExplorerDialog::Close()
{
    SaveComment();
    if (fPageMenu) {
        if (const ExplorerPageRow* row = ExplorerPageRowOf(fPage))
            TbMenuItemCheck(fPageMenu, row->menuItem, false);
        TbMenuDispose(fPageMenu);
        fPageMenu = nullptr;
    }
    TbWindow* window = Window();
    // The bounds are read only from a window still on the list. The form's end or the end of the
    // program may have disposed of it, and then the last noted rectangle is saved.
    if (window && TbWindowIsListed(window)) {
        fPrefs.window = window->bounds;
        if (fPrefs.mode == 2)
            fPrefs.expanded = window->bounds;
    }
    fPrefs.page = fPage;
    SaveExplorerPrefs(fPrefs);
    // Must come before the views are deleted, because a change of the groups would otherwise call
    // FillList on lists that no longer exist.
    if (GroupMgr* groups = TheGroupMgr())
        groups->UnregisterOwner(this);
    SetWindowTakesContextClicks(window, false);
    if (IsOpen() && !Ended())
        End(0);
    // The program's end may have taken the window already.
    if (window && !TbWindowIsListed(window)) {
        // Forgetting the window here prevents a second dispose below, and the description is
        // detached so that it does not reach for it either.
        window = nullptr;
        if (fDesc)
            fDesc->SetWindow(nullptr);
    }
    delete fDesc;
    fDesc = nullptr;
    // The views went with the description, so the pointers are dropped. PageList then gives null
    // and the methods that use a list return early.
    for (FormItem& o : fItems)
        o.view = nullptr;
    fPreviewView = nullptr;
    fCommentView = nullptr;
    if (fRecord)
        UnregisterDesignWindow(fRecord);
    fRecord = nullptr;
    if (window)
        TbWindowDispose(window);
}

// The view of a page's list, found through the name in its row. Null for a page without a row, and
// before MakeItems or after Close, so callers have to test it.
AView* ExplorerDialog::PageList(int16_t page) const
{
    const ExplorerPageRow* row = ExplorerPageRowOf(page);
    if (!row)
        return nullptr;
    for (const FormItem& o : fItems)
        if (o.name == row->list)
            return o.view;
    return nullptr;
}

// Rebuilds one page: it remembers the selection and the open groups, fills the list from the
// page's source, brings fLines in step with it, marks what may be renamed, and selects the old
// item again.
void ExplorerDialog::FillList(int16_t page)
{
    auto* list = static_cast<ExplorerListView*>(PageList(page));
    if (!list)
        return;
    // Line handles do not survive the refill, so the selection is remembered by its item. For a
    // page out of sight nothing is remembered.
    Object7Q* selected = page == fPage ? SelectedItem() : nullptr;
    std::vector<ExplorerLine>& lines = fLines[size_t(page)];
    lines = ExplorerPageLines(page);
    ListContext* ctx = list->List();
    GroupMgr* groups = TheGroupMgr();
    const bool groupPage = page == kExplorerGroupsPage || page == kExplorerTrashPage || page == kExplorerComponentsPage;
    // The groups the designer opened stay open through the refill.
    if (groups && groupPage)
        groups->RememberExpandedGroups(ctx);
    // The sources differ: constants and commands come from the cache, the group pages are built by
    // the group manager, the methods page has its categories, and the others take `lines` as they
    // stand.
    if (page == kExplorerConstantsPage || page == kExplorerCommandsPage) {
        FillFromObjectsList(ctx, page == kExplorerConstantsPage ? ObjectList::Constants : ObjectList::Commands);
    } else if (groups && page == kExplorerGroupsPage) {
        groups->FillGroupList(ctx);
    } else if (groups && page == kExplorerComponentsPage) {
        groups->FillModuleList(ctx);
    } else if (groups && page == kExplorerTrashPage) {
        groups->FillTrashList(ctx);
    } else if (page == kExplorerMethodsPage) {
        FillMethodsPage(ctx, lines);
    } else {
        ClearList(ctx);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (groups && groupPage && lines[i].item) {
                groups->AppendItemsToList({ lines[i].item }, ctx, false, true, &ctx->firstItem, &ctx->lastItem);
                continue;
            }
            Str255 text = {};
            ToPascal(lines[i].text, text);
            ListItemHandle h = AppendListItem(ctx, text, int16_t(i + 1), 0, intptr_t(lines[i].item), nullptr, 1, 0, 0,
                                              &ctx->firstItem, &ctx->lastItem);
            if (!h)
                continue;
            (*h)->iconId = lines[i].icon;
            // The mark goes in as a negative character code: 'I', which is 73, becomes -73. The
            // collection below turns it back and takes only values under -1.
            if (lines[i].mark)
                (*h)->annotation = int16_t(-int16_t(lines[i].mark));
            if ((page == kExplorerTablesPage || page == kExplorerTablesPageToo) && lines[i].item &&
                lines[i].item->GetKindCode() == kItemTable) {
                // Only table lines get a sublist of fields, and each of those field lines carries
                // the table's item.
                const int16_t table = int16_t(static_cast<Object7QTable*>(lines[i].item)->Index() + 1);
                if (const TableEntry* entry = TableEntryOf(table))
                    AppendFieldLines(ctx, h, entry->fieldArray, lines[i].item, 0);
            }
        }
    }
    if (groupPage || page == kExplorerMethodsPage) {
        // The lines of the page are every line of the tree, sub-lists included.
        lines.clear();
        // Flattens the tree in display order and replaces the lines first gathered. A line with an
        // item gets value 0; one without keeps its data, which on the methods page names its
        // category.
        std::function<void(ListItemHandle)> collect = [&](ListItemHandle first) {
            for (ListItemHandle h = first; h; h = (*h)->next) {
                uint8_t text[256] = {};
                GetListItemText(h, text);
                const int16_t a = (*h)->annotation;
                Object7Q* item = groups ? groups->ItemOfLine(h) : nullptr;
                lines.push_back(ExplorerLine { Text(text), (*h)->iconId, item, uint8_t(a < -1 ? -a : 0),
                                               item ? intptr_t(0) : (*h)->data, (*h)->number });
                collect(SublistOf(h));
            }
        };
        collect(ctx->firstItem);
    }
    // Names are edited in place by Ctrl-Return (a double click opens).
    ctx->editAllowed = 1;
    // Editing by double click is switched off, because a double click opens the object.
    ctx->dblClickEdits = 0;
    MarkRenamableLines(ctx->firstItem, 0);
    // Comes after the sublists are hung and marked, so the display is worked out from the finished
    // tree.
    list->RefreshList();
    if (selected)
        SelectItem(selected);
    list->Invalidate();
}

// The trash's button takes lines from any page but its own. The other page buttons take lines only
// while the trash is shown, and then restore them.
bool ExplorerDialog::ButtonTakesDrop(const std::string& button) const
{
    const int16_t page = ExplorerPageOfButton(button);
    if (page == kExplorerTrashPage)
        return fPage != kExplorerTrashPage;
    return page != 0 && fPage == kExplorerTrashPage;
}

// With a button name the drop trashes or restores; with an empty name it moves the item into the
// group at `target`. The result tells whether anything changed.
bool ExplorerDialog::DropLine(Object7Q* dragged, Object7Q* target, const std::string& button)
{
    GroupMgr* groups = TheGroupMgr();
    if (!groups || !dragged)
        return false;
    if (!button.empty()) {
        if (!ButtonTakesDrop(button))
            return false;
        // Trashing and restoring work on the selected item, not on `dragged`.
        if (ExplorerPageOfButton(button) == kExplorerTrashPage)
            return TrashSelection();
        Object7Q* selected = SelectedItem();
        ++fBusy;
        const int32_t restored = selected ? RestoreSelection({ selected }) : 0;
        --fBusy;
        if (restored > 0) {
            SetLong("explo_etat_corbeille", TrashHasObjects() ? 1 : 0);
            RefillLists();
        }
        return restored > 0;
    }
    // The group under the mouse, or the one holding the line there.
    Object7Q* group = target;
    // A drop on an object counts for the group that holds it, so the search climbs until it meets
    // a group. An object outside all groups ends in null and is refused, as is a group dropped on
    // itself.
    while (group && group->GetKindCode() != kItemGroup)
        group = group->Parent();
    if (!group || group == dragged)
        return false;
    ++fBusy;
    groups->StartRun();
    const int32_t moved = DropOnGroup(group, { dragged });
    --fBusy;
    if (moved > 0) {
        // The refill replaces the lines, so the moved item is looked up again by its address.
        RefillLists();
        SelectItem(dragged);
    }
    return moved > 0;
}

bool ExplorerDialog::AfterLineEdit(ListContext* ctx)
{
    // Called after every key and click, it acts only when an edit has just ended. lastEditedLine
    // is cleared at once, so one edit is not taken over twice.
    if (!ctx || ctx->editor || ctx->lastEditedLine < 1)
        return false;
    const int16_t line = int16_t(ctx->lastEditedLine);
    ctx->lastEditedLine = 0;
    ListItemHandle h = ItemAtLine(ctx, line);
    Object7Q* item = h && (*h)->editable ? LineItem(h) : nullptr;
    if (!item)
        return false;
    // The text must be read now: FillList below throws the line away together with what was typed.
    uint8_t text[256] = {};
    GetListItemText(h, text);
    // Renaming sets off refreshes from the engine. With fBusy raised RefreshExplorerLists only
    // notes them, so the line `h`, still being read, is not freed meanwhile. The counter allows
    // nesting, and each raise needs its own lowering on every way out.
    ++fBusy;
    const bool renamed = IsTableFieldLine(h)
        ? RenameField(int16_t(static_cast<Object7QTable*>(item)->Index() + 1), int16_t((*h)->ref), Text(text))
        : RenameFromList(item, text);
    --fBusy;
    // Filled again: the new name where it was taken, else the one the item kept.
    FillList(fPage);
    SelectItem(item);
    UpdateExplorerPreview();
    return renamed;
}

void ExplorerDialog::RefillLists()
{
    // The list engine draws a list as it fills it: the hidden pages' lists are filled
    // when their page is shown.
    ++fBusy;
    FillList(fPage);
    --fBusy;
    UpdateExplorerButtons();
}

void ExplorerDialog::SelectPage(int16_t page)
{
    // The choice lists page has no row and no button, yet may be shown; any other unknown page is
    // ignored.
    if (!ExplorerPageRowOf(page) && page != kExplorerChoiceListsPage)
        return;
    fPage = page == kExplorerTablesPageToo ? int16_t(kExplorerTablesPage) : page;
    // The page menu's check follows the page shown.
    for (const ExplorerPageRow& row : kPageRows)
        if (fPageMenu)
            TbMenuItemCheck(fPageMenu, row.menuItem, row.page == fPage);
    GotoPage(fPage);
    SetLong("vPage", fPage);
    // Writes all the page buttons, so exactly the one of the shown page is down, and none for the
    // choice lists.
    for (const ExplorerPageRow& row : kPageRows)
        SetLong(row.button, row.page == fPage ? 1 : 0);
    // Hidden pages are not kept up to date, so a page is filled each time it is selected.
    FillList(fPage);
    SyncItems();
    UpdateExplorerButtons();
    // The page drawn anew: the list of the page left goes from the screen too.
    if (TbWindow* w = Window()) {
        const TbRect all { 0, 0, int16_t(w->bounds.bottom - w->bounds.top), int16_t(w->bounds.right - w->bounds.left) };
        {
            // The port setter ends with its block, so the caller's port is back before the window
            // is marked for redrawing.
            PortSetter port(&w->port);
            TbRectErase(all);
        }
        TbWindowInvalidateRect(w, all);
        fDesc->Redraw();
    }
}

// The item of the selected line on the shown page. For a field line that is its table, so a caller
// that must not act on the table asks SelectedFieldLine as well.
Object7Q* ExplorerDialog::SelectedItem() const
{
    auto* list = static_cast<ExplorerListView*>(PageList(fPage));
    if (!list)
        return nullptr;
    // The constants' and commands' lines hold other data than items.
    GroupMgr* groups = TheGroupMgr();
    return groups ? groups->ItemOfLine(list->GetSelectedItem()) : nullptr;
}

bool ExplorerDialog::SelectedFieldLine() const
{
    auto* list = static_cast<ExplorerListView*>(PageList(fPage));
    return list && IsFieldLine(list->GetSelectedItem());
}

int16_t ExplorerDialog::SelectedTableField() const
{
    auto* list = static_cast<ExplorerListView*>(PageList(fPage));
    ListItemHandle h = list && fPage == kExplorerTablesPage ? list->GetSelectedItem() : nullptr;
    return IsTableFieldLine(h) ? int16_t((*h)->ref) : int16_t(0);
}

// True for a subtable's line and for the fields within it, the field lines that SelectedTableField
// answers with 0.
bool ExplorerDialog::SelectedSubtableLine() const
{
    auto* list = static_cast<ExplorerListView*>(PageList(fPage));
    ListItemHandle h = list && fPage == kExplorerTablesPage ? list->GetSelectedItem() : nullptr;
    return IsFieldLine(h) && !IsTableFieldLine(h);
}

// Finds the field array and number behind the selected field line at any depth. The two results
// are written only when it returns true.
bool ExplorerDialog::SelectedFieldOf(Handle* fields, int16_t* field) const
{
    auto* list = static_cast<ExplorerListView*>(PageList(fPage));
    ListItemHandle h = list && fPage == kExplorerTablesPage ? list->GetSelectedItem() : nullptr;
    GroupMgr* groups = TheGroupMgr();
    if (!IsFieldLine(h) || !groups)
        return false;
    // The field numbers from the line up to its table's line.
    std::vector<int16_t> path;
    // The path is gathered from the inside out. For field 2 of the subtable that is field 5 of its
    // table, it becomes {2, 5}, and `at` ends on the table's line.
    ListItemHandle at = h;
    while (at && (*at)->parent && path.size() < 32) {
        path.push_back((*at)->number);
        at = (*at)->parent;
    }
    Object7Q* table = groups->FindLineItem(at, kItemTable);
    const TableEntry* entry = table ? TableEntryOf(int16_t(static_cast<Object7QTable*>(table)->Index() + 1)) : nullptr;
    if (!entry || path.empty())
        return false;
    Handle array = entry->fieldArray;
    // Walks back down from the outermost number and stops before index 0, which is the field
    // itself. In the example one step takes the subtable at 5, and field 2 is then looked up in
    // it.
    for (size_t i = path.size() - 1; i > 0 && array; --i)
        array = FieldArraySubtable(array, path[i]);
    if (!array || !FieldDescriptorAt(array, path[0]))
        return false;
    *fields = array;
    *field = path[0];
    return true;
}

bool ExplorerDialog::SelectItem(Object7Q* item)
{
    auto* list = static_cast<ExplorerListView*>(PageList(fPage));
    if (!list || !item)
        return false;
    ListItemHandle h = FindListItemByData(list->List(), intptr_t(item), kAnyItemNumber);
    const int16_t line = h ? LineOfItem(list->List(), h) : int16_t(0);
    // A position below 1 means the item has no line that can be selected, and the old selection
    // stays.
    if (line < 1)
        return false;
    list->List()->selectedLine = line;
    list->Invalidate();
    UpdateExplorerButtons();
    return true;
}

// Opens what is selected, each kind in its own editor, and tells whether something opened. Double
// click, Return, the open button and the context menus all end here.
bool ExplorerDialog::OpenSelection()
{
    SetLong("doubleclicklist", 0);
    // The relation dialog's round takes a field dragged from here, nothing opened: a
    // window opened now would come in front of the dialog and get none of its events.
    if (RelationDialogOpen()) {
        VSystem::Beep();
        return false;
    }
    if (fPage == kExplorerCommandsPage) {
        // A command goes into the front method editor at its selection.
        auto* list = static_cast<ExplorerListView*>(PageList(fPage));
        ListItemHandle h = list ? list->GetSelectedItem() : nullptr;
        // A command is not opened but typed: its name goes into the topmost method editor, and
        // without one nothing happens.
        MethodEditor* editor = TopmostMethodEditor();
        if (!h || (*h)->iconId != kExplorerCommandIcon || !editor)
            return false;
        uint8_t name[256] = {};
        GetListItemText(h, name);
        editor->InsertText(TbMacRomanToUtf16(name + 1, name[0]));
        return true;
    }
    // Forms, triggers and database methods on this page are opened as code. When that fails, the
    // kind test below lets only project methods go on, so a form without a method does not open in
    // the form editor instead.
    if (fPage == kExplorerMethodsPage && OpenMethodsLine())
        return true;
    Object7Q* item = SelectedItem();
    if (!item || !item->IsReadable() || (fPage == kExplorerMethodsPage && item->GetKindCode() != kItemMethod))
        return false;
    bool opened = false;
    switch (item->GetKindCode()) {
    case kItemMethod: {
        uint8_t name[256] = {};
        item->GetName(name, false);
        opened = TheDesignServices().OpenCodeEditor(DesignCodeKind::ProjectMethod, int16_t(item->Number()), Text(name), Text(name));
        break;
    }
    case kItemForm: {
        auto* form = static_cast<Object7QForm*>(item);
        opened = OpenFormInEditor(int16_t(form->TableIndex() + 1), int16_t(form->Number()));
        break;
    }
    case kItemTable: {
        const int16_t table = int16_t(static_cast<Object7QTable*>(item)->Index() + 1);
        // Shows the structure window with the table selected; a table has no editor of its own.
        if (TbWindow* structure = ShowStructureWindow()) {
            SelectTable(table);
            TbWindowSelect(structure);
            TheDesignServices().RefreshStructureWindow();
            opened = true;
        }
        break;
    }
    default: break;
    }
    UpdateExplorerButtons();
    return opened;
}

// Describes the selected line of the methods page, categories included. The value is filled only
// for a line without an item, since the data of the others is the item's address.
ExplorerLine ExplorerDialog::SelectedMethodsLine() const
{
    auto* list = static_cast<ExplorerListView*>(PageList(kExplorerMethodsPage));
    ListItemHandle h = list && fPage == kExplorerMethodsPage ? list->GetSelectedItem() : nullptr;
    GroupMgr* groups = TheGroupMgr();
    if (!h)
        return ExplorerLine { std::string(), 0, nullptr, 0, -3, 0 };
    uint8_t text[256] = {};
    GetListItemText(h, text);
    Object7Q* item = groups ? groups->ItemOfLine(h) : nullptr;
    return ExplorerLine { Text(text), (*h)->iconId, item, 0, item ? intptr_t(0) : (*h)->data, (*h)->number };
}

bool ExplorerDialog::OpenMethodsLine()
{
    const ExplorerLine line = SelectedMethodsLine();
    // The same rules that enable the buttons decide here, so Return cannot open what the button
    // would refuse.
    const ExplorerButtons b = ComputeExplorerButtons(kExplorerMethodsPage, &line);
    Object7Q* item = line.item;
    bool opened = false;
    ++fBusy;
    if (item && item->GetKindCode() == kItemForm && b.open) {
        auto* form = static_cast<Object7QForm*>(item);
        opened = OpenTableCode(int16_t(form->TableIndex() + 1), 3, int16_t(form->Number()));
    } else if (item && item->GetKindCode() == kItemTable && b.open) {
        opened = OpenTableTrigger(int16_t(static_cast<Object7QTable*>(item)->Index() + 1));
    } else if (!item && line.value == kExplorerDatabaseMethodsLine && line.number > 0) {
        if (const int16_t id = ExplorerDatabaseMethodId(line.number))
            opened = TheDesignServices().OpenCodeEditor(DesignCodeKind::DatabaseMethod, id, line.text, line.text);
        else
            // New code other than a project method waits for the code editor.
            AlertDialogText("The database method \"" + line.text + "\" is empty.");
    } else {
        // Returning early has to lower fBusy as well. False here sends OpenSelection on to its
        // handling of project methods.
        --fBusy;
        return false;
    }
    --fBusy;
    UpdateExplorerButtons();
    return opened;
}

// The id of the code behind a line of the methods page. Project methods and categories give 0, so
// DeleteMethodOfLine refuses them; project methods go to the trash instead.
int16_t ExplorerCodeOfLine(const ExplorerLine& line)
{
    Object7Q* item = line.item;
    if (!item && line.value == kExplorerDatabaseMethodsLine)
        return ExplorerDatabaseMethodId(line.number);
    if (item && item->GetKindCode() == kItemForm)
        return FormMethodIdOf(item);
    if (item && item->GetKindCode() == kItemTable)
        return TriggerIdOf(item);
    return 0;
}

static bool DeleteMethodOfLine(const ExplorerLine& line)
{
    Object7Q* item = line.item;
    const int16_t id = ExplorerCodeOfLine(line);
    if (id == 0)
        return false;
    StructureFileScope structure;
    // An editor still showing the code is closed before the code disappears.
    CloseDesignWindowOf(id);
    const int16_t none = 0;
    if (!item) {
        // The database methods' ids are 16-bit words with slot n at byte (n - 1) * 2. Slot 3 lies
        // at bytes 4 and 5, so the size check asks for 6.
        Handle table = PseudoGetResource("DBPR"_os, 0, true);
        if (!table || !*table || TbHandleGetSize(table) < line.number * 2)
            return false;
        std::memcpy(*table + (line.number - 1) * 2, &none, 2);
        PseudoChangedResource(table);
    } else if (item->GetKindCode() == kItemForm) {
        auto* form = static_cast<Object7QForm*>(item);
        Handle list = TableFormList(form->TableIndex());
        if (!list || form->Position() < 0 || form->Position() >= FormListCount(list))
            return false;
        std::memcpy(*list + kFormListHead + kFormListEntrySize * form->Position() + kFormEntryMethodOffset, &none, 2);
        if (!WriteTableFormList(form->TableIndex()))
            return false;
    } else {
        const int16_t table = int16_t(static_cast<Object7QTable*>(item)->Index() + 1);
        // The trigger's id is cleared in the table's field array, which is then saved.
        std::memcpy(*TableEntryOf(table)->fieldArray + kFaTrigger, &none, 2);
        if (!SaveFieldTable(table))
            return false;
    }
    // The owner's reference is cleared first and the code 'CC7Q' and its comment 'CCHE' removed
    // after. Where saving that reference fails, the function has already returned and the code
    // still exists.
    PseudoRemoveResourceByID("CC7Q"_os, id, true);
    PseudoRemoveResourceByID("CCHE"_os, id, true);
    if (const int16_t file = PseudoCurResFile(); file > 0)
        PseudoUpdateResFile(file);
    return true;
}

// On the methods page, anything but a project method is deleted for good after a question.
// Everything else moves to the trash and can be restored from there.
bool ExplorerDialog::TrashSelection()
{
    GroupMgr* groups = TheGroupMgr();
    Object7Q* item = SelectedItem();
    if (fPage == kExplorerMethodsPage && (!item || item->GetKindCode() != kItemMethod)) {
        // A database method, a trigger or a form's method is deleted for good, once
        // the designer agreed.
        const ExplorerLine line = SelectedMethodsLine();
        if (!ComputeExplorerButtons(kExplorerMethodsPage, &line).del)
            return false;
        uint8_t templ[256] = {}, name[256] = {}, message[256] = {};
        GetIndexedString(templ, kTrashQuestionList, 8);
        ToPascal(line.text, name);
        // Puts the method's name into the question's text.
        FormatCaretMessage(message, templ, name);
        if (!ConfirmDialog(nullptr, message))
            return false;
        ++fBusy;
        const bool deleted = DeleteMethodOfLine(line);
        --fBusy;
        if (!deleted)
            AlertDialogText("The method \"" + line.text + "\" could not be deleted from the structure.");
        RefreshExplorerLists();
        return deleted;
    }
    // A field line is refused because its item is the table: without this test, Delete on a field
    // would trash the whole table. On the trash page there is nowhere further to move an item.
    if (!groups || !item || fPage == kExplorerTrashPage || SelectedFieldLine())
        return false;
    ++fBusy;
    groups->StartRun();
    const bool moved = groups->MoveToTrash(item, true, false);
    --fBusy;
    if (!moved) {
        TbBeep(5);
        return false;
    }
    // Something has just gone in, so the trash is known not to be empty and needs no counting.
    SetLong("explo_etat_corbeille", 1);
    RefillLists();
    return true;
}

namespace {

bool ModuleAllows(ResType type, int32_t id, bool edit)
{
    // Without a module manager everything is allowed. Otherwise the module holding the object
    // decides, separately for reading and for editing.
    ModuleMgr* modules = TheModuleMgr();
    if (!modules)
        return true;
    return edit ? modules->IsObjectEditable(type, int16_t(id)) : modules->IsObjectReadable(type, int16_t(id));
}

} // namespace

// The method id in slot n, counted from 1, or 0 for an empty slot, a number out of range or a
// resource too short. Slot 1 is read at byte 0 and slot 10 at byte 18.
int16_t ExplorerDatabaseMethodId(int16_t n)
{
    if (n < 1 || n > kDatabaseMethodSlots)
        return 0;
    const int16_t id = WordOf(PseudoGetResource("DBPR"_os, 0, true), (n - 1) * 2);
    return id == -1 ? int16_t(0) : id;
}

// Works out the buttons from a line and the model alone, without the window, so menus and open
// commands can apply the same rules. Each flag starts from the default of ExplorerButtons, and
// `selected` may be null.
ExplorerButtons ComputeExplorerButtons(int16_t page, const ExplorerLine* selected)
{
    ExplorerButtons b;
    Object7Q* item = selected ? selected->item : nullptr;
    const int32_t icon = selected ? selected->icon : 0;
    const bool subTable = icon == 157 || icon == 1157;
    switch (page) {
    case kExplorerTablesPage:
    case kExplorerTablesPageToo:
        b.fresh = true;
        // The flags for tables ask the module about 'FI7Q' with the table's number, which is its
        // index plus 1.
        if (item && icon == 600 && ModuleAllows("FI7Q"_os, static_cast<Object7QTable*>(item)->Index() + 1, false)) {
            b.open = true;
            b.del = item->CanDelete();
        }
        b.showBoth = item != nullptr;
        break;
    case kExplorerFormsPage:
        // With nothing selected a new form can still be made. A table has to be readable in its
        // module for that.
        if (!selected || subTable || icon == 600) {
            b.fresh = b.open = !item || subTable ||
                               ModuleAllows("FI7Q"_os, static_cast<Object7QTable*>(item)->Index() + 1, false);
        } else if (item && (icon == 601 || icon == 624)) {
            const bool readable = ModuleAllows("FO7Q"_os, item->Number(), false);
            // The table's input and output forms refuse the trash.
            b.del = ModuleAllows("FO7Q"_os, item->Number(), true) && item->CanDelete();
            b.open = b.properties = readable;
            b.showBoth = true;
        }
        break;
    case kExplorerMethodsPage:
        if (item && item->GetKindCode() == kItemMethod) {
            b.open = ModuleAllows("CC7Q"_os, item->Number(), false);
            b.del = ModuleAllows("CC7Q"_os, item->Number(), true) && item->CanDelete();
            b.properties = b.fresh = true;
            b.showBoth = true;
        } else if (item && item->GetKindCode() == kItemForm) {
            // A form's method: made when it has none, opened and deleted when it has one.
            const bool has = FormMethodIdOf(item) != 0;
            const bool readable = ModuleAllows("FO7Q"_os, item->Number(), false);
            const bool editable = ModuleAllows("FO7Q"_os, item->Number(), true);
            b.del = editable && has;
            b.open = readable && has;
            b.fresh = readable && editable && !has;
            b.showBoth = has;
        } else if (item && item->GetKindCode() == kItemTable) {
            // The table's trigger, likewise.
            const bool has = TriggerIdOf(item) != 0;
            const int32_t table = static_cast<Object7QTable*>(item)->Index() + 1;
            const bool readable = ModuleAllows("FI7Q"_os, table, false);
            b.open = readable && has;
            b.fresh = readable && !has;
            b.del = ModuleAllows("FI7Q"_os, table, true) && has;
            b.showBoth = has;
        } else if (selected && selected->value == kExplorerDatabaseMethodsLine && selected->number > 0) {
            // An empty slot can be opened too, since OpenMethodsLine answers it with a message.
            // Deleting and commenting need a method in it.
            b.open = true;
            b.del = ExplorerDatabaseMethodId(selected->number) != 0;
            b.showBoth = b.del;
        } else if (selected && selected->value == kExplorerProjectMethodsLine) {
            b.fresh = true;
        }
        break;
    // A command can only be inserted, so a method editor has to be open.
    case kExplorerCommandsPage: b.open = selected && selected->icon == kExplorerCommandIcon && TopmostMethodEditor() != nullptr; break;
    case kExplorerComponentsPage: b.showBoth = selected && icon != 609 && icon != 610 && icon != 2131; break;
    case kExplorerGroupsPage:
        b.fresh = true;
        if (item) {
            // Groups are not opened from this button, and other objects only when their module
            // lets them be read.
            b.open = item->GetKindCode() != kItemGroup && item->IsReadable();
            b.del = item->CanDelete();
            b.properties = item->GetKindCode() == kItemMethod || item->GetKindCode() == kItemForm;
            b.showBoth = true;
        }
        break;
    case kExplorerTrashPage: b.showBoth = selected != nullptr; break;
    default: break;
    }
    return b;
}

// Sets buttons, check boxes and preview for the current selection. It writes the form's variables;
// SyncItems carries them over to the views.
void ExplorerDialog::UpdateExplorerButtons()
{
    Object7Q* item = SelectedItem();
    const ExplorerLine* line = nullptr;
    // On the tables page fLines holds the tables alone, so a selected field line is matched to the
    // line of its table, the item it carries.
    for (const ExplorerLine& l : fLines[size_t(fPage)])
        if (item && l.item == item)
            line = &l;
    // The constants and commands pages' lines are the cache's, with no item.
    ExplorerLine cached;
    auto* list = static_cast<ExplorerListView*>(PageList(fPage));
    if ((fPage == kExplorerConstantsPage || fPage == kExplorerCommandsPage || fPage == kExplorerMethodsPage) && list
        && list->GetSelectedItem()) {
        // On these pages the line is described afresh from the list itself, because a category, a
        // constant or a command has no item to be found by.
        ListItemHandle h = list->GetSelectedItem();
        uint8_t text[256] = {};
        GetListItemText(h, text);
        cached = ExplorerLine { Text(text), (*h)->iconId, item, 0, item ? intptr_t(0) : (*h)->data, (*h)->number };
        line = &cached;
    }
    ExplorerButtons b = ComputeExplorerButtons(fPage, line);
    // A subtable's lines have no comment of their own here: the preview only.
    if (SelectedSubtableLine())
        b.showBoth = false;
    EnableObject("bopen", b.open);
    EnableObject("bDel", b.del);
    EnableObject("bNew", b.fresh);
    EnableObject("btNewMethod", b.fresh);
    EnableObject("bProperties", b.properties);
    EnableObject("cShowb2", b.showBoth);
    // The selected form's place as its table's input and output form.
    const int16_t mark = fPage == kExplorerFormsPage ? ExplorerFormMarkItem(item) : int16_t(0);
    // The input and output boxes go with the properties button. A form that is both has mark 17
    // and lights the two of them.
    EnableObject("cinput", b.properties);
    EnableObject("coutput", b.properties);
    SetLong("cinput", mark == 17 || mark == 2 ? 1 : 0);
    SetLong("coutput", mark == 17 || mark == 1 ? 1 : 0);
    UpdateExplorerPreview();
}

bool ExplorerDialog::OpenSelectedProperties()
{
    Object7Q* item = SelectedItem();
    // A form's properties: its own dialog, through a form editor without a window.
    if (item && item->GetKindCode() == kItemForm && (fPage == kExplorerFormsPage || fPage == kExplorerGroupsPage)) {
        if (!item->IsReadable())
            return false;
        auto* form = static_cast<Object7QForm*>(item);
        ++fBusy;
        // Code 4 asks for the form's properties, where 3 asks for its method.
        const bool opened = OpenTableCode(int16_t(form->TableIndex() + 1), 4, int16_t(form->Number()));
        --fBusy;
        RefillLists();
        SelectItem(item);
        return opened;
    }
    if (!item || item->GetKindCode() != kItemMethod || (fPage != kExplorerMethodsPage && fPage != kExplorerGroupsPage))
        return false;
    uint8_t name[256] = {};
    item->GetName(name, false);
    std::u16string shown = TbMacRomanToUtf16(name + 1, name[0]);
    ++fBusy;
    // `shown` holds the method's name in Unicode and is passed by address. The lists are filled
    // again whether or not the dialog was accepted.
    const bool accepted = RunMethodPropertiesDialog(int16_t(item->Number()), &shown, nullptr);
    --fBusy;
    // A new name shows in the lists.
    RefillLists();
    SelectItem(item);
    return accepted;
}

bool ExplorerDialog::SetSelectedFormAs(bool input)
{
    Object7Q* item = SelectedItem();
    if (fPage != kExplorerFormsPage || !item || item->GetKindCode() != kItemForm)
        return false;
    auto* form = static_cast<Object7QForm*>(item);
    const int16_t mark = ExplorerFormMarkItem(item);
    // A table always has one of each: the box of the form that is it stays on.
    if (mark == 17 || mark == (input ? 2 : 1)) {
        // The click may have switched the box already. Setting the buttons again puts its variable
        // back to what the form really is, and the caller's SyncItems shows it.
        UpdateExplorerButtons();
        return false;
    }
    // Command 4 makes the form its table's input form, 5 its output form. Success is judged by
    // reading the mark again.
    form->DoCommand(input ? 4 : 5);
    const int16_t now = ExplorerFormMarkItem(item);
    const bool set = now == 17 || now == (input ? 2 : 1);
    RefillLists();
    SelectItem(item);
    return set;
}

// Copies the form's state to the views in one direction. A view is touched only where it differs,
// so calling this often costs little.
void ExplorerDialog::SyncItems()
{
    for (FormItem& o : fItems) {
        if (!o.view)
            continue;
        // Three conditions meet: the object belongs to this page, or to page 0 which is on all
        // pages; the form has not hidden it; and it is outside the pane, or the pane is open.
        const bool shown = (o.page == 0 || o.page == fPage) && IsShown(o.name) && (PaneExpanded() || !IsPaneObject(o.name));
        if (o.view->IsVisible() != shown)
            o.view->SetVisible(shown);
        const bool enabled = IsEnabled(o.name);
        if (o.view->IsEnabled() != enabled)
            o.view->SetEnabled(enabled, true);
        if ((o.kind == kFormRadio || o.kind == kFormCheck) && o.view->GetValue() != (GetLong(o.name) != 0 ? 1 : 0))
            o.view->SetValue(GetLong(o.name) != 0 ? 1 : 0);
    }
}

// The one entry for pressed objects, reached by name from the window's commands and from the page
// shortcut. Branches that change the layout or page themselves return early; the others end in
// SyncItems.
void ExplorerDialog::OnObjectEvent(const std::string& object, int16_t event)
{
    for (const ExplorerPageRow& row : kPageRows)
        if (object == row.button) {
            SelectPage(row.page);
            return;
        }
    if (object == "zshortcut") {
        ShortcutToPage();
        return;
    }
    if (object == "btNewMethod") {
        NewMethodFromButton();
        SyncItems();
        return;
    }
    if (object == "btNewForm") {
        NewFormFromButton();
        SyncItems();
        return;
    }
    if (object == "bplus" || object == "plus") {
        SetPaneExpanded(!PaneExpanded());
        return;
    }
    if (object == "cShowb1" || object == "cShowb2") {
        SetCommentShown(object == "cShowb2");
        return;
    }
    if (object == "cinput" || object == "coutput") {
        SetSelectedFormAs(object == "cinput");
        SyncItems();
        return;
    }
    if (object == "bProperties") {
        OpenSelectedProperties();
        SyncItems();
        return;
    }
    // OpenSelection runs as part of the condition, and the beep tells that nothing opened. After a
    // success none of the names below match, so control falls through to SyncItems.
    if (object == "bopen" && !OpenSelection())
        TbBeep(5);
    else if (object == "bDel")
        TrashSelection();
    else if (object == "bNew" && fPage == kExplorerMethodsPage) {
        const ExplorerLine line = SelectedMethodsLine();
        Object7Q* item = line.item;
        if (item && item->GetKindCode() == kItemForm) {
            // The form's method: the code editor makes none yet, so only one there opens.
            auto* form = static_cast<Object7QForm*>(item);
            if (!OpenTableCode(int16_t(form->TableIndex() + 1), 3, int16_t(form->Number())))
                AlertDialogText("The form \"" + line.text + "\" has no method.");
        } else if (item && item->GetKindCode() == kItemTable) {
            // For a table the trigger is asked for; forms and triggers make no project method
            // here. On a database method's line the button does nothing.
            OpenTableTrigger(int16_t(static_cast<Object7QTable*>(item)->Index() + 1));
        } else if (line.value != kExplorerDatabaseMethodsLine) {
            TheDesignServices().NewProjectMethod();
            RefillLists();
        }
    } else if (object == "bNew" && (fPage == kExplorerTablesPage || fPage == kExplorerFormsPage))
        NewFromPage();
    else if (object == "bNew" && fPage == kExplorerGroupsPage)
        NewFromGroupsPage();
    (void)event;
    SyncItems();
}

// Called after each event the window took, so the settings follow moves and resizes. In collapsed
// mode the expanded rectangle is left alone, or its width would be lost.
void ExplorerDialog::NoteRect(const TbRect& r)
{
    fPrefs.window = r;
    if (fPrefs.mode == 2)
        fPrefs.expanded = r;
}

void ExplorerDialog::SetPaneExpanded(bool expanded)
{
    TbWindow* w = Window();
    // Noted while the mode still says expanded, so the width the user chose comes back the next
    // time the pane opens.
    if (w && fPrefs.mode == 2)
        fPrefs.expanded = w->bounds;
    fPrefs.mode = expanded ? 2 : 1;
    // An expanded width of 700 is kept as it is. One no wider than the collapsed window would open
    // no pane, so the default of 628 replaces it.
    const int16_t wide = fPrefs.expanded.right - fPrefs.expanded.left > kExplorerCollapsedWidth
        ? int16_t(fPrefs.expanded.right - fPrefs.expanded.left) : kDefaultWidth;
    SetLong("plus", expanded ? 1 : 0);
    SetLong("vlargeur", wide);
    if (w) {
        TbWindowResize(w, expanded ? wide : kExplorerCollapsedWidth, int16_t(w->bounds.bottom - w->bounds.top), true);
        // The port's clip follows its new content.
        if (!w->inUpdate)
            TbRegionSetRect(w->port.clipRegion, w->port.portRect);
        fPrefs.window = w->bounds;
        if (expanded)
            fPrefs.expanded = w->bounds;
    }
    SyncItems();
    if (expanded)
        UpdateExplorerPreview();
    // Laid out and drawn again as after the designer's own resize.
    if (w && fDesc) {
        fDesc->Grow(TbPoint { 0, 0 });
        fDesc->Redraw();
    }
}

bool ExplorerDialog::PageMenuPopUp(TbPoint where)
{
    const ExplorerPageRow* row = ExplorerPageRowOf(fPage);
    if (!fPageMenu)
        return false;
    // The tracker takes the vertical coordinate first and returns the chosen item in its low 16
    // bits. Nothing chosen gives 0, which becomes page -1 and ends the method.
    const int16_t chosen = int16_t(TbMenuPopUpTrack(fPageMenu, where.v, where.h, row ? row->menuItem : int16_t(1)) & 0xFFFF);
    const int16_t page = chosen > 0 ? ExplorerPageOfItem(chosen) : int16_t(-1);
    // Item 10, the default page, is the Explorer as it stands.
    if (page < 0)
        return false;
    SelectPage(page == 0 ? fPage : page);
    SyncItems();
    return true;
}

bool ExplorerDialog::TrashButtonMenu()
{
    TbPoint where { 0, 0 };
    // The menu hangs from the lower left corner of the button. The object's rectangle is relative
    // to the window, so the window's position is added. The other pop-up buttons place their menus
    // the same way.
    for (const FormItem& o : fItems)
        if (o.name == "BtnExploTrash" && Window())
            where = TbPoint { int16_t(Window()->bounds.top + o.rect.bottom), int16_t(Window()->bounds.left + o.rect.left) };
    ++fBusy;
    const ExplorerMenuResult r = TrashPageMenu(nullptr, {}, where);
    --fBusy;
    SetLong("popup_value2", r.item);
    if (r.choice == ExplorerMenuChoice::None)
        return false;
    // The menu may have emptied the trash or restored from it, so its state is counted again.
    SetLong("explo_etat_corbeille", TrashHasObjects() ? 1 : 0);
    RefillLists();
    return true;
}

bool ExplorerDialog::NewFromPage()
{
    Object7Q* item = SelectedItem();
    // The new form belongs to the selected table, or to the table of the selected form; 0 means
    // none was given.
    int16_t table = 0;
    if (item && item->GetKindCode() == kItemTable)
        table = int16_t(static_cast<Object7QTable*>(item)->Index() + 1);
    else if (item && item->GetKindCode() == kItemForm)
        table = int16_t(static_cast<Object7QForm*>(item)->TableIndex() + 1);
    bool made = false;
    ++fBusy;
    if (fPage == kExplorerFormsPage) {
        made = RunNewFormDialog(table, false) != 0;
    } else if (table != 0 && SelectedFieldLine()) {
        // A new field of the field's table, beside it in the structure window.
        if (ShowStructureWindow())
            SelectTable(table);
        // The hook may be unset, so it is tested before the call. Kind 3 with field 0 asks for a
        // new field in that table.
        DesignServices& d = TheDesignServices();
        made = d.OpenStructureProperties && d.OpenStructureProperties(3, table, 0);
    } else {
        made = NewTable(TbPoint { -1, -1 }, true) != 0;
    }
    --fBusy;
    // What the refreshes held back while busy.
    RefreshExplorerLists();
    return made;
}

bool ExplorerDialog::NewFormFromButton()
{
    TbMenu* menu = TbMenuGetResource(kExplorerNewFormMenu);
    if (!menu)
        return false;
    TbPoint where { 0, 0 };
    for (const FormItem& o : fItems)
        if (o.name == "btNewForm" && Window())
            where = TbPoint { int16_t(Window()->bounds.top + o.rect.bottom), int16_t(Window()->bounds.left + o.rect.left) };
    const int16_t item = int16_t(TbMenuPopUpTrack(menu, where.v, where.h, 1) & 0xFFFF);
    // The menu is released before the dialog runs, and its choice is already held in `item`.
    TbMenuDispose(menu);
    SetLong("popup_value", item);
    if (item != 1 && item != 2)
        return false;
    Object7Q* selected = SelectedItem();
    int16_t table = 0;
    if (selected && selected->GetKindCode() == kItemTable)
        table = int16_t(static_cast<Object7QTable*>(selected)->Index() + 1);
    else if (selected && selected->GetKindCode() == kItemForm)
        table = int16_t(static_cast<Object7QForm*>(selected)->TableIndex() + 1);
    ++fBusy;
    // Item 2 passes true to the new form dialog, where the plain buttons pass false.
    const bool made = RunNewFormDialog(table, item == 2) != 0;
    --fBusy;
    RefreshExplorerLists();
    return made;
}

bool ExplorerDialog::NewMethodFromButton()
{
    TbMenu* menu = TbMenuGetResource(kExplorerNewMethodMenu);
    if (!menu)
        return false;
    TbPoint where { 0, 0 };
    for (const FormItem& o : fItems)
        if (o.name == "btNewMethod" && Window())
            where = TbPoint { int16_t(Window()->bounds.top + o.rect.bottom), int16_t(Window()->bounds.left + o.rect.left) };
    const int16_t item = int16_t(TbMenuPopUpTrack(menu, where.v, where.h, 1) & 0xFFFF);
    TbMenuDispose(menu);
    SetLong("popup_value", item);
    if (item == 1) {
        TheDesignServices().NewProjectMethod();
        RefillLists();
    } else if (item == 2) {
        OpenSoapWizard();
    }
    return item == 1 || item == 2;
}

bool ExplorerDialog::ShortcutToPage()
{
    // The page comes as a button name in a form variable, which PageShortcutKey sets just before
    // it sends the event.
    std::string name = GetText("explo_item_visible");
    // The form's older name of the groups button.
    if (name == "BtnExploGroup")
        name = "BtnExploGroups";
    const int16_t page = ExplorerPageOfButton(name);
    if (page == 0)
        return false;
    SelectPage(page);
    SyncItems();
    return true;
}

bool ExplorerDialog::PageShortcutKey(uint8_t key)
{
    // A digit stands for the item of that number in the page menu: '3' minus '0' gives item 3.
    // False leaves the key to others.
    if (key < '1' || key > '8')
        return false;
    const ExplorerPageRow* row = ExplorerPageRowOf(ExplorerPageOfItem(int16_t(key - '0')));
    if (!row)
        return false;
    // The name has to be stored before the event is sent, because ShortcutToPage reads it from
    // there.
    SetText("explo_item_visible", row->button);
    OnObjectEvent("zshortcut", 4);
    return true;
}

bool ExplorerDialog::NewFromGroupsPage()
{
    GroupMgr* groups = TheGroupMgr();
    TbMenu* menu = groups ? TbMenuGetResource(kExplorerNewMenu) : nullptr;
    if (!menu)
        return false;
    TbPoint where { 0, 0 };
    for (const FormItem& o : fItems)
        if (o.name == "bNew" && Window())
            where = TbPoint { int16_t(Window()->bounds.top + o.rect.bottom), int16_t(Window()->bounds.left + o.rect.left) };
    const int16_t item = int16_t(TbMenuPopUpTrack(menu, where.v, where.h, 1) & 0xFFFF);
    TbMenuDispose(menu);
    if (item < 1 || item > 4)
        return false;
    Object7Q* selected = SelectedItem();
    const int16_t kinds[4] = { kItemGroup, kItemTable, kItemForm, kItemMethod };
    // The target is set before anything is made, so the new object can go into the selected group,
    // or into the group of the selected object. SetTargetGroup turns the trash into no target, and
    // for methods also sets newMethodGroup.
    groups->SetTargetGroup(selected, kinds[item - 1]);
    Object7QGroup* made = nullptr;
    ++fBusy;
    switch (item) {
    case 1: made = NewGroup(groups->GetTargetGroup(kItemGroup)); break;
    case 2: NewTable(TbPoint { -1, -1 }, true); break;
    case 3: {
        const int16_t table = selected && selected->GetKindCode() == kItemTable
            ? int16_t(static_cast<Object7QTable*>(selected)->Index() + 1) : int16_t(0);
        RunNewFormDialog(table, false);
        break;
    }
    default: TheDesignServices().NewProjectMethod(); break;
    }
    --fBusy;
    RefreshExplorerLists();
    // Only a new group is selected here, and only after the refresh has given it a line.
    if (made)
        SelectItem(made);
    return true;
}

bool ExplorerDialog::ItemContextMenu(Object7Q* clicked, TbPoint where)
{
    const bool forms = fPage == kExplorerFormsPage;
    // The menu's commands act on the selection, so the clicked item has to be the selected one,
    // and of the kind the page lists. Tables and categories on the methods page get no menu.
    if (!clicked || clicked != SelectedItem() || clicked->GetKindCode() != (forms ? kItemForm : kItemMethod))
        return false;
    if (!forms) {
        // Only a designer in the group that owns the method gets its menu.
        uint8_t record[kMethodRecordBytes] = {};
        int16_t owner = 0;
        // A method without an owning group, or whose record cannot be read, has owner 0 and is
        // open to everyone.
        if (ReadMethodRecord(static_cast<Object7QMethod*>(clicked)->Index(), record))
            std::memcpy(&owner, record + kMethodOwnerAt, 2);
        if (owner > 0 && !ProcessUserInGroup(owner, CurrentProcessNumber())) {
            Str255 text = {};
            GetIndexedString(text, kExplorerRefusals, 1);
            AlertDialog(text);
            return false;
        }
    }
    TbMenu* menu = TbMenuGetResource(forms ? kFormItemMenu : kMethodItemMenu);
    if (!menu)
        return false;
    Object7Q* item = clicked;
    const ExplorerLine line { std::string(), item->GetIconId(), item, 0 };
    const ExplorerButtons b = ComputeExplorerButtons(fPage, &line);
    // The buttons' rules decide the menu's items too, so both ways to a command agree.
    const auto enable = [menu](int16_t at, bool on) {
        if (on)
            TbMenuItemEnable(menu, at);
        else
            TbMenuItemDisable(menu, at);
    };
    if (forms) {
        auto* form = static_cast<Object7QForm*>(item);
        int16_t method = 0;
        if (Handle list = TableFormList(form->TableIndex()); list && form->Position() < FormListCount(list))
            std::memcpy(&method, FormListEntry(list, int16_t(form->Position() + 1)) + kFormEntryMethodOffset, 2);
        enable(1, b.open);
        // A form without a method cannot have its method opened.
        enable(2, b.open && method != 0);
        enable(3, b.del);
        enable(4, b.properties);
        enable(6, b.properties);
        enable(7, b.properties);
    } else {
        enable(1, b.open);
        enable(2, b.del);
        enable(3, b.properties);
    }
    const int16_t chosen = int16_t(TbMenuPopUpTrack(menu, where.v, where.h, 1) & 0xFFFF);
    TbMenuDispose(menu);
    // Choices from the method menu are raised by 100 so that one switch serves both menus: item 2
    // means the form's method in the one, and 102 means delete in the other. Nothing chosen gives
    // 0 or 100, and both end in the default.
    switch (forms ? chosen : int16_t(chosen + 100)) {
    case 1:
    case 101: OpenSelection(); break;
    case 2: {
        auto* form = static_cast<Object7QForm*>(item);
        OpenTableCode(int16_t(form->TableIndex() + 1), 3, int16_t(form->Number()));
        break;
    }
    case 3:
    case 102: TrashSelection(); break;
    case 4:
    case 103: OpenSelectedProperties(); break;
    case 104: RunMethodPropertiesForAll(); break;
    case 6:
    case 7: SetSelectedFormAs(chosen == 6); break;
    default: return false;
    }
    SyncItems();
    return true;
}

void ExplorerDialog::ContextMenu(Object7Q* clicked, TbPoint where)
{
    if (fPage == kExplorerFormsPage || fPage == kExplorerMethodsPage) {
        ItemContextMenu(clicked, where);
        return;
    }
    if (fPage != kExplorerGroupsPage && fPage != kExplorerTrashPage)
        return;
    // The menus take a list of items, though the Explorer selects a single line at most.
    std::vector<Object7Q*> selection;
    if (Object7Q* item = SelectedItem())
        selection.push_back(item);
    ++fBusy;
    const ExplorerMenuResult r = fPage == kExplorerGroupsPage ? GroupsPageMenu(clicked, selection, where)
                                                              : TrashPageMenu(clicked, selection, where);
    --fBusy;
    switch (r.choice) {
    case ExplorerMenuChoice::Open: OpenSelection(); break;
    case ExplorerMenuChoice::NewMethod: TheDesignServices().NewProjectMethod(); break;
    case ExplorerMenuChoice::NewForm: RunNewFormDialog(0, false); break;
    case ExplorerMenuChoice::NewTable: NewTable(TbPoint { -1, -1 }, true); break;
    case ExplorerMenuChoice::ItemCommand:
        if (clicked)
            clicked->DoCommand(r.command);
        break;
    default: break;
    }
    // A dismissed menu changed nothing, so the list and its scroll position are left alone.
    if (r.choice == ExplorerMenuChoice::None)
        return;
    SetLong("explo_etat_corbeille", TrashHasObjects() ? 1 : 0);
    RefillLists();
    if (r.choice == ExplorerMenuChoice::NewGroup && r.group)
        SelectItem(r.group);
}

// --- The open Explorer ------------------------------------------------------------------------

ExplorerDialog* TheExplorer() { return gExplorer; }

// Shows the open Explorer or makes one. Page 0 means no wish: an open window keeps its page and a
// new one takes the stored page.
void OpenExplorerWindow(int16_t page)
{
    // What was asked stays readable to the callers that count the requests.
    ExplorerStubState& asked = TheExplorerStub();
    asked.page = page;
    ++asked.requests;
    if (gExplorer) {
        if (page != 0)
            gExplorer->SelectPage(page);
        if (TbWindow* w = gExplorer->Window()) {
            TbWindowShow(w);
            TbWindowSelect(w);
        }
        asked.open = true;
        return;
    }
    auto* explorer = new ExplorerDialog();
    // Set before Open, so code reached while the window is built already finds its Explorer. A
    // failed Open has to take it back before the object is deleted.
    gExplorer = explorer;
    if (!explorer->Open(page)) {
        gExplorer = nullptr;
        delete explorer;
        TbBeep(5);
        return;
    }
    asked.open = true;
}

namespace {

void CloseAskedExplorer()
{
    // The wish is copied and cleared first, so it cannot carry over to a later close. The other
    // design windows follow once the Explorer is gone.
    const bool others = gCloseOthers;
    gCloseOthers = false;
    CloseExplorerWindow();
    if (others)
        CloseAllDesignWindows();
}

} // namespace

void CloseExplorerWindow()
{
    gCloseAsked = false;
    ExplorerDialog* explorer = gExplorer;
    if (!explorer)
        return;
    // Cleared before Close runs, so a refresh set off by saving the comment finds no Explorer and
    // leaves the half-closed one alone.
    gExplorer = nullptr;
    explorer->Close();
    delete explorer;
    TheExplorerStub().open = false;
    RefreshWindowsMenu();
}

// Takes an event meant for the Explorer and tells whether it was used up. A close asked earlier is
// carried out first, since the description that asked for it is no longer running.
bool ServeExplorerWindowEvent(const TbEventRecord& event)
{
    if (gCloseAsked)
        CloseAskedExplorer();
    TbWindow* window = gExplorer ? gExplorer->Window() : nullptr;
    AStdWindowDesc* desc = window ? gExplorer->Desc() : nullptr;
    if (!desc || !desc->EventHandler())
        return false;
    bool mine = false;
    switch (event.what) {
    case kEventMouseDown: {
        TbWindow* at = nullptr;
        const int16_t part = TbWindowFindAtPoint(event.where, &at);
        // Only presses in the content or on the close box are handled here. Dragging by the title
        // bar and resizing are left to the caller.
        mine = at == window && (part == kTbInContent || part == kTbInGoAway);
        if (mine && TbWindowGetFront() != window)
            TbWindowSelect(window);
        break;
    }
    case kEventUpdate:
    // For these two events the message holds the window's id.
    case kEventActivate: mine = TbWindowFromId(event.message) == window; break;
    case kEventMouseUp:
        // A field dragged out of the tables page is let go, over whichever window:
        // on the structure window it is dropped there.
        // The Explorer's own handler ends its drag too.
        // Over a method pane the line's name goes in there.
        if (EndExplorerNameDrag(event.where)) {
            // The name has landed in a method, so the other drags prepared for the same line are
            // called off; otherwise it would be dropped a second time elsewhere. A field drag of
            // (0, 0) means none.
            if (FormDragInActive())
                CancelFormDragIn();
            if (ExplorerFieldDragActive()) {
                StructureDragEnded();
                BeginExplorerFieldDrag(0, 0);
            }
            // gExplorer is read again, because the drop may have closed it. The list still gets
            // the release, so that its own drag ends as well.
            if (AStdWindowDesc* d = gExplorer ? gExplorer->Desc() : nullptr)
                d->EventHandler()->DispatchEvent(&event, window);
            return true;
        }
        // Over a form editor the drag drops there instead.
        if (FormDragInActive()) {
            // When no form editor took the line, control goes on and the structure window still
            // gets its chance.
            const bool dropped = EndFormDragIn(event.where, event.modifiers);
            if (dropped && ExplorerFieldDragActive()) {
                StructureDragEnded();
                BeginExplorerFieldDrag(0, 0);
            }
            if (dropped) {
                if (AStdWindowDesc* d = gExplorer ? gExplorer->Desc() : nullptr)
                    d->EventHandler()->DispatchEvent(&event, window);
                return true;
            }
        }
        if (ExplorerFieldDragActive()) {
            EndExplorerFieldDrag(event.where, (event.modifiers & kModifierShift) != 0);
            mine = true;
            break;
        }
        // A release with no drag pending counts only when the Explorer is in front.
        mine = TbWindowGetFront() == window;
        break;
    case kEventKeyDown:
    case kEventAutoKey: {
        // Command keys are the menus', but for Ctrl-Return, which edits a line's name.
        const uint8_t c = uint8_t(event.message & 0xFF);
        const bool commandReturn = c == uint8_t(kReturn);
        // Keys go to the front window alone.
        if (TbWindowGetFront() != window)
            return false;
        // Command and a digit no menu takes: the page of that item of the page menu.
        if ((event.modifiers & kModifierCommand) && TbMenuKey(c) == 0 && gExplorer->PageShortcutKey(c))
            return true;
        if ((event.modifiers & kModifierCommand) && !commandReturn)
            return false;
        return desc->Key(event);
    }
    default: break;
    }
    if (mine) {
        desc->EventHandler()->DispatchEvent(&event, window);
        // The event may have closed the Explorer, so both the object and the window are checked
        // again before the bounds are read.
        if (gExplorer && gExplorer->Window() == window && TbWindowIsListed(window))
            gExplorer->NoteRect(window->bounds);
    }
    if (gCloseAsked)
        CloseAskedExplorer();
    return mine;
}

namespace {

// File > Print, which the design dispatcher runs for whichever window is in front.
constexpr int32_t kPrintCommand = (int32_t(1400) << 16) | 9;
constexpr uint32_t kPrintEvent = 0x50524E54; // 'PRNT'

// A command given to the Explorer's record: only printing, and that is the design
// dispatcher's.
int64_t ExplorerDesignNotify(Handle record, int32_t notification, void* data)
{
    if (notification == kDesignNotifyCommand && data && *static_cast<const uint32_t*>(data) == kPrintEvent) {
        RunMenuCommand(kPrintCommand);
        return 1;
    }
    return TheDesignNotifyServices().defaultHandler(record, notification, data);
}

bool ExplorerKindHandler(TbWindow* window, int32_t, int32_t message, const uint8_t*, void* data)
{
    // The handler serves one window; messages for any other are not taken.
    if (!gExplorer || window != gExplorer->Window())
        return false;
    switch (message) {
    case kWindowMessageClose:
        // This close is carried out at once, where ExplorerDesc::Close only asks for one. Holding
        // Option closes the other design windows too.
        gCloseOthers = IsOptionKeyDown();
        CloseAskedExplorer();
        return true;
    case kWindowMessageRedraw:
        if (AStdWindowDesc* desc = gExplorer->Desc())
            desc->Redraw();
        return true;
    case kWindowMessageEvent: {
        const auto* event = static_cast<const TbEventRecord*>(data);
        if (event && event->what == kEventApplication && uint32_t(event->message) == kPrintEvent) {
            RunMenuCommand(kPrintCommand);
            return true;
        }
        return event && ServeExplorerWindowEvent(*event);
    }
    default: return false;
    }
}

void RefreshOpenExplorer() { RefreshExplorerLists(); }

} // namespace

void RefreshExplorerLists()
{
    if (gExplorer && gExplorer->Busy()) {
        // The group manager's change flags stay set, so the next refresh made while not busy still
        // brings everything up to date.
        gExplorer->SetReselectPending(true);
        return;
    }
    // The cached lists are rebuilt first, because the Explorer's pages read from them and from the
    // group manager's items.
    if (GroupMgr* groups = TheGroupMgr())
        groups->ApplyPendingRefreshes();
    if (gExplorer) {
        gExplorer->RefillLists();
        gExplorer->SetReselectPending(false);
    }
}

void RefreshListsForMethod(int32_t index, bool force)
{
    VObjectsLists& lists = TheObjectsLists();
    // Without a list in use there is nothing to rearrange, and building the method indexes is
    // enough.
    if (!lists.InUse(ObjectList::Methods) && !lists.InUse(ObjectList::TableForms2)) {
        BuildMethodIndexes();
        return;
    }
    const bool busy = gExplorer && gExplorer->Busy() && !force;
    // The cache follows the change even while the Explorer is busy; only the Explorer's own list
    // waits.
    lists.MethodChanged(index);
    if (gExplorer) {
        if (busy) {
            gExplorer->SetReselectPending(true);
        } else {
            // The page's lines sorted again, the same item selected.
            gExplorer->RefillLists();
            gExplorer->SetReselectPending(false);
        }
    }
    RefreshMethodEditorLists();
}

namespace {

// What a change of the cached lists asks of the Explorer: its lists filled again and
// the selection kept, or while it is busy (and not forced) only a reselect noted.
void FollowListsChange(bool force)
{
    if (!gExplorer)
        return;
    if (gExplorer->Busy() && !force) {
        gExplorer->SetReselectPending(true);
        return;
    }
    gExplorer->RefillLists();
    gExplorer->SetReselectPending(false);
}

// The groups list the cache holds filled again with its open groups kept.
void RefreshGroupViews()
{
    VObjectsLists& lists = TheObjectsLists();
    if (lists.InUse(ObjectList::Groups))
        lists.GroupsChanged();
}

} // namespace

// The cached lists change first, then the groups list, then the Explorer and the method editors
// that show them.
void RefreshListsForTable(int16_t table, int16_t field)
{
    VObjectsLists& lists = TheObjectsLists();
    if (lists.InUse(ObjectList::TableFields) || lists.InUse(ObjectList::TableForms) || lists.InUse(ObjectList::TableForms2))
        lists.TableChanged(table, field);
    RefreshGroupViews();
    FollowListsChange(false);
    RefreshMethodEditorLists();
}

void RefreshListsForForm(int16_t table, int16_t position, bool force)
{
    VObjectsLists& lists = TheObjectsLists();
    if (lists.InUse(ObjectList::TableForms) || lists.InUse(ObjectList::TableForms2)) {
        // `force` overrides the busy state for a caller that needs the lists right now. The cache
        // is told as well, through its last argument, whether the Explorer is free.
        const bool busy = gExplorer && gExplorer->Busy() && !force;
        lists.FormChanged(table, position, !busy);
        RefreshGroupViews();
    }
    FollowListsChange(force);
    RefreshMethodEditorLists();
}

// Puts the Explorer's functions into the service tables, through which other parts reach it
// without knowing this window. The window itself is not opened. StopExplorerWindow is the
// counterpart.
void StartExplorerWindow()
{
    DesignServices& d = TheDesignServices();
    d.OpenExplorer = OpenExplorerWindow;
    d.ExplorerOpen = [] { return gExplorer != nullptr; };
    d.CloseExplorer = CloseExplorerWindow;
    SetWindowKindHandler(kExplorerWindowKind, ExplorerKindHandler);
    TheDesignNotifyServices().handlers[kExplorerRecordType] = ExplorerDesignNotify;
    // The cached groups list: every object of the structure and the groups, numbered.
    d.FillGroupList = [](void* list) {
        if (GroupMgr* groups = TheGroupMgr()) {
            int16_t counter = 0;
            groups->FillAllObjects(static_cast<ListContext*>(list), &counter);
        }
    };
    d.RefreshListsForMethod = [](int16_t number) {
        // The lists count methods from 1, so index 0 is passed on as 1. A number that is not found
        // becomes -1.
        const int32_t index = FindMethodIndexByNumber(number);
        RefreshListsForMethod(index >= 0 ? index + 1 : -1, false);
    };
    ExplorerServices& e = TheExplorerServices();
    e.ExplorerWindowOpen = [] { return gExplorer != nullptr; };
    e.RefreshExplorer = RefreshOpenExplorer;
    e.TablesRefreshed = [] {
        // The engine changed the tables: their lists and the forms lists follow, a
        // table made since with its item.
        if (GroupMgr* groups = TheGroupMgr()) {
            // New tables get their items before the refresh, or the lists would have nothing to
            // show for them.
            groups->AddNewTableItems();
            groups->tablesChanged = groups->formsChanged = true;
        }
        RefreshExplorerLists();
    };
    e.RefreshDesignWindows = [] {
        RefreshOpenExplorer();
        TheDesignServices().RefreshStructureWindow();
    };
    e.RefreshPreview = [] {
        if (gExplorer)
            gExplorer->UpdateExplorerPreview();
    };
    e.SelectProjectMethod = [](ConstStringPtr name) {
        GroupMgr* groups = TheGroupMgr();
        if (!gExplorer || !groups || !name)
            return false;
        // A method made a moment ago is listed once the methods are read again.
        groups->methodsChanged = true;
        RefreshOpenExplorer();
        Object7Q* item = groups->FindItemByName(kItemMethod, name);
        if (!item)
            return false;
        // SelectItem searches the list of the shown page only, so the page has to change first.
        if (gExplorer->Page() != kExplorerMethodsPage)
            gExplorer->SelectPage(kExplorerMethodsPage);
        return gExplorer->SelectItem(item);
    };
    // A rectangle is written top, left, bottom, right, which is why the height comes before the
    // width.
    TheFormRuntimeServices().FormPreviewPicture = [](int16_t table, int16_t form, int16_t width, int16_t height) {
        return MakeFormPreview(table, form, TbRect { 0, 0, height, width });
    };
}

// Undoes StartExplorerWindow. The window is closed first, while the hooks its closing may use are
// still in place.
void StopExplorerWindow()
{
    CloseExplorerWindow();
    SetWindowKindHandler(kExplorerWindowKind, nullptr);
    // The handler is removed only if it is still this one, so another that was set since stays.
    if (TheDesignNotifyServices().handlers[kExplorerRecordType] == ExplorerDesignNotify)
        TheDesignNotifyServices().handlers[kExplorerRecordType] = nullptr;
    // A fresh object carries the harmless defaults. They are put back instead of empty functions,
    // because calling an empty std::function throws.
    const ExplorerServices least;
    ExplorerServices& e = TheExplorerServices();
    e.RefreshExplorer = least.RefreshExplorer;
    e.TablesRefreshed = least.TablesRefreshed;
    e.RefreshDesignWindows = least.RefreshDesignWindows;
    e.RefreshPreview = least.RefreshPreview;
    e.SelectProjectMethod = least.SelectProjectMethod;
    TheFormRuntimeServices().FormPreviewPicture = FormRuntimeServices {}.FormPreviewPicture;
    DesignServices& d = TheDesignServices();
    d.FillGroupList = [](void*) {};
    d.RefreshListsForMethod = [](int16_t) {};
}

bool ExplorerNameDragActive() { return gNameDrag.active; }

// Lets the event code of another window finish the drag when the button is released there. True
// means a method pane took the name.
bool EndExplorerNameDragAt(TbPoint global) { return EndExplorerNameDrag(global); }
