/*
 * Edits the program's choice lists through two contexts: fLists holds the sorted list names, and
 * fItemsContext carries the chosen list to and from storage. While a list is open its items live
 * in the fItems tree, and an item line is a 1-based position in that tree's depth-first order.
 * SwitchTo saves the list being left and loads the next, so fEdited must be 0 when nothing should
 * be written. UpdateState refills the table of enabled names that the editing methods consult. The
 * form near the end copies this state into dialog variables and takes changes back on each event.
 */
#include "forms/lists/ListEditor.h"

#include "app/DialogArrays.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"
#include "forms/entry/DragFrames.h"
#include "forms/services/ListDragServices.h"
#include "language/code/InternalDialog.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int16_t kTextLimit = 255;
constexpr size_t kListNameMost = 31;

// Byte 0 of a Pascal string is its length and the text follows. Null gives an empty string.
std::string Str(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

// The buffer needs room for most + 1 bytes, and most may not exceed 255, since the length goes
// into a single byte. Longer text is cut: 40 characters with a limit of 31 store 31.
void ToPascal(const std::string& text, StringPtr out, size_t most)
{
    const size_t n = std::min(text.size(), most);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

ListContext* NewContext()
{
    ListContext* c = NewListRecord();
    if (c != nullptr) {
        InitListContext(c, 0, kTextLimit);
        c->editAllowed = 1;
    }
    return c;
}

// Takes the pointer by reference so it can be nulled, and a second call then does nothing.
void FreeContext(ListContext*& c)
{
    if (c != nullptr) {
        DisposeList(c);
        FreeListRecord(c);
        c = nullptr;
    }
}

// Follows just the next links of the top level, so sub-items are not among the rows. Use the
// handles before the list is cleared or refilled.
std::vector<ListItemHandle> RootItems(ListContext* c)
{
    std::vector<ListItemHandle> out;
    if (!IsLiveList(c))
        return out;
    for (ListItemHandle h = c->firstItem; h != nullptr; h = (*h)->next)
        out.push_back(h);
    return out;
}

// Text that doesn't begin with a number gives 0, which the form reads as no line or an unticked
// box.
int32_t NumberOf(const std::string& text)
{
    return int32_t(std::strtol(text.c_str(), nullptr, 10));
}

} // namespace

ListEditor::ListEditor() : fLists(NewContext()), fItemsContext(NewContext()) {}

ListEditor::~ListEditor()
{
    FreeContext(fLists);
    FreeContext(fItemsContext);
}

// --- Lists -------------------------------------------------------------------------------

void ListEditor::FillLists()
{
    ClearList(fLists);
    const int16_t count = ChoiceListCount();
    for (int16_t i = 1; i <= count; ++i) {
        uint8_t name[256];
        ChoiceListName(i, name, true);
        const int16_t number = ChoiceListNumberAt(i);
        // Number 0 means no list throughout the editor, so an entry carrying it gets no row.
        if (number == 0)
            continue;
        ListItemHandle h = AppendListItem(fLists, name, number, 0, 0, nullptr, 0, 0, 0, &fLists->firstItem,
                                          &fLists->lastItem);
        if (h != nullptr)
            (*h)->editable = fModifiable ? 1 : 0;
    }
    // After the sort a row's place no longer matches the index i used above, which is why lists
    // are found again by number.
    SortList(fLists, true);
    fLists->dirty = 1;
}

// Lines count from 1; a line outside the rows, including 0 for no selection, gives 0.
int16_t ListEditor::ListNumberAt(int32_t line) const
{
    const std::vector<ListItemHandle> rows = RootItems(fLists);
    return line >= 1 && size_t(line) <= rows.size() ? (*rows[size_t(line - 1)])->number : int16_t(0);
}

std::vector<std::string> ListEditor::ListRows() const
{
    std::vector<std::string> out;
    for (ListItemHandle h : RootItems(fLists))
        out.push_back(Str((*h)->text));
    return out;
}

// Starts on the first list, or on the given one if it has a row. A number without a row leaves the
// first list chosen.
void ListEditor::Open(int16_t number, bool createNew)
{
    FillLists();
    fEdited = 0;
    fListLine = RootItems(fLists).empty() ? 0 : 1;
    if (number > 0) {
        const std::vector<ListItemHandle> rows = RootItems(fLists);
        for (size_t i = 0; i < rows.size(); ++i)
            if ((*rows[i])->number == number)
                fListLine = int32_t(i + 1);
    }
    SwitchTo(ListNumberAt(fListLine));
    UpdateState();
    if (createNew)
        NewList();
}

// Finds the chosen list again by its number, because a rename, addition or deletion can move its
// row. The item tree is not touched, so unsaved item changes outlive a reload.
void ListEditor::Reload()
{
    // Must be read before FillLists replaces the rows that fListLine counts in.
    const int16_t kept = ListNumberAt(fListLine);
    FillLists();
    fListLine = 0;
    const std::vector<ListItemHandle> rows = RootItems(fLists);
    for (size_t i = 0; i < rows.size(); ++i)
        if ((*rows[i])->number == kept)
            fListLine = int32_t(i + 1);
    if (fListLine == 0 && fEdited != 0)
        fEdited = 0; // the edited list went elsewhere: nothing of it is saved
    UpdateState();
}

// Saves the list being left, unless none is open or it is locked, then loads the given one; 0
// loads nothing and leaves the items empty. Saving goes from the tree to the context to the store,
// and loading comes back the same way.
void ListEditor::SwitchTo(int16_t number)
{
    if (fEdited != 0 && !fLocked) {
        ChoiceListToList(fItems, fItemsContext, true);
        // The list's own editable flag travels in editAllowed just for the save. Afterwards the
        // field again tells whether the editor may change items.
        fItemsContext->editAllowed = fListEditable;
        SaveChoiceList(fEdited, fItemsContext);
        fItemsContext->editAllowed = fModifiable ? 1 : 0;
    }
    fEdited = number;
    fItemLine = 0;
    fItems = ChoiceList {};
    if (number != 0) {
        bool locked = false;
        // FindChoiceList takes the number by pointer, so it gets a copy and the load below still
        // uses the number asked for.
        int16_t n = number;
        FindChoiceList(nullptr, &n, &locked);
        fLocked = locked;
        fModifiable = true;
        LoadChoiceList(number, fItemsContext, true);
        fItems = ChoiceListFromList(fItemsContext);
        fItemLine = fItems.items.empty() ? 0 : 1;
    } else {
        ClearList(fItemsContext);
    }
    fListEditable = fItems.editable;
    const uint8_t inPlace = fModifiable && !fLocked ? 1 : 0;
    fItemsContext->editAllowed = inPlace;
    fLists->editAllowed = inPlace;
}

// A line outside the rows clears the choice. SwitchTo runs only when the number differs, so
// choosing the open list again keeps its unsaved items and its selected line.
void ListEditor::SelectList(int32_t line)
{
    const int32_t count = int32_t(RootItems(fLists).size());
    fListLine = line >= 1 && line <= count ? line : 0;
    const int16_t number = ListNumberAt(fListLine);
    if (number != fEdited)
        SwitchTo(number);
    UpdateState();
}

// Stores a blank, unnamed record, reloads the rows and selects the new list by the number
// CreateChoiceList handed back. Selecting it goes through SwitchTo, which also saves the list that
// was open unless it is locked.
bool ListEditor::NewList()
{
    if (!fModifiable)
        return false;
    Handle empty = TbHandleNew(0);
    ChoiceList blank;
    std::vector<uint8_t> bytes;
    if (empty == nullptr || WriteChoiceListRecord(blank, bytes) != noErr) {
        if (empty)
            TbHandleDispose(empty);
        return false;
    }
    TbHandleSetSize(empty, int32_t(bytes.size()));
    std::memcpy(*empty, bytes.data(), bytes.size());
    int16_t number = 0, position = 0;
    const uint8_t noName[1] = { 0 };
    if (CreateChoiceList(empty, noName, &number, &position) != noErr) {
        // The handle is disposed here on failure; after a success this code leaves it alone.
        TbHandleDispose(empty);
        return false;
    }
    Refresh(-1);
    const std::vector<ListItemHandle> rows = RootItems(fLists);
    for (size_t i = 0; i < rows.size(); ++i)
        if ((*rows[i])->number == number)
            SelectList(int32_t(i + 1));
    return true;
}

// The name is cut to 31 bytes. A new name can move the row in the sorted list, and Reload finds it
// again by number, so the list stays selected.
bool ListEditor::RenameSelectedList(const std::string& name)
{
    const int16_t number = ListNumberAt(fListLine);
    if (number == 0 || !fModifiable || fLocked)
        return false;
    uint8_t text[256];
    ToPascal(name, text, kListNameMost);
    if (RenameChoiceList(text, number) != noErr)
        return false;
    Refresh(number);
    return true;
}

bool ListEditor::DeleteSelectedList()
{
    if (!Enabled("bdellist"))
        return false;
    if (!AreYouSureDialog(nullptr))
        return false;
    const int16_t number = ListNumberAt(fListLine);
    if (number == 0)
        return false;
    DeleteChoiceList(number);
    // Gone: nothing of it is saved.
    fEdited = 0;
    fItems = ChoiceList {};
    ClearList(fItemsContext);
    fItemLine = 0;
    // The old number is still in the rows until this reload; once it is missing from them, Reload
    // ends with no list chosen.
    Refresh(-1);
    return true;
}

// Flips the field alone; Save or the next SwitchTo writes it with the list.
void ListEditor::ToggleListEditable()
{
    if (Enabled("bdellist"))
        fListEditable = fListEditable ? 0 : 1;
}

void ListEditor::Refresh(int16_t number)
{
    RefreshChoiceLists(number);
    // The program's editor is reloaded by the refresh itself.
    if (OpenedListEditor() != this)
        Reload();
}

// --- Items --------------------------------------------------------------------------------

std::vector<ListEditor::Path> ListEditor::Lines() const
{
    std::vector<Path> out;
    // Tree order: an item, then its sub-items.
    struct Walk {
        static void Chain(const std::vector<ChoiceItem>& chain, Path& at, std::vector<Path>& out)
        {
            for (size_t i = 0; i < chain.size(); ++i) {
                at.push_back(i);
                out.push_back(at);
                Chain(chain[i].children, at, out);
                // One path is shared by the whole walk, so each step down must be undone before
                // the next sibling.
                at.pop_back();
            }
        }
    };
    Path at;
    Walk::Chain(fItems.items, at, out);
    return out;
}

// Returns the vector that holds the item, not the item: {1,0} gives the children of top item 1.
// The last index isn't checked here; ItemAt does that.
std::vector<ChoiceItem>* ListEditor::ChainOf(const Path& path)
{
    std::vector<ChoiceItem>* chain = &fItems.items;
    for (size_t k = 0; k + 1 < path.size(); ++k) {
        if (path[k] >= chain->size())
            return nullptr;
        chain = &(*chain)[path[k]].children;
    }
    return chain;
}

// The pointer leads into a vector, so don't keep it across an insert or erase in that chain or one
// above it.
ChoiceItem* ListEditor::ItemAt(const Path& path)
{
    std::vector<ChoiceItem>* chain = path.empty() ? nullptr : ChainOf(path);
    return chain && path.back() < chain->size() ? &(*chain)[path.back()] : nullptr;
}

const ChoiceItem* ListEditor::SelectedItem() const
{
    const std::vector<Path> lines = Lines();
    if (fItemLine < 1 || size_t(fItemLine) > lines.size())
        return nullptr;
    return const_cast<ListEditor*>(this)->ItemAt(lines[size_t(fItemLine - 1)]);
}

// Two spaces for each level below the top: {1} gets none and {1,0} gets 2. SortItems strips this
// indent again when it compares rows.
std::vector<std::string> ListEditor::ItemRows() const
{
    std::vector<std::string> out;
    for (const Path& p : Lines()) {
        const ChoiceItem* item = const_cast<ListEditor*>(this)->ItemAt(p);
        out.push_back(std::string(2 * (p.size() - 1), ' ') + (item ? item->text : std::string()));
    }
    return out;
}

// Turns a path back into a line after the tree has changed. A path that isn't there leaves 0,
// nothing selected.
void ListEditor::SelectPath(const Path& path)
{
    const std::vector<Path> lines = Lines();
    fItemLine = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == path)
            fItemLine = int32_t(i + 1);
}

void ListEditor::SelectItem(int32_t line)
{
    const int32_t count = int32_t(Lines().size());
    fItemLine = line >= 1 && line <= count ? line : 0;
    UpdateState();
}

// With {1} selected, a plain new item goes to {2} and a sub-item to {1,0}, ahead of the sub-items
// already there. With nothing selected a plain item goes first in the list and a sub-item is
// refused.
bool ListEditor::NewItem(bool asChild)
{
    if (!Enabled(asChild ? "bnewson" : "bnewitem"))
        return false;
    ChoiceItem fresh;
    fresh.editable = 1;
    const std::vector<Path> lines = Lines();
    Path at;
    if (fItemLine >= 1 && size_t(fItemLine) <= lines.size()) {
        at = lines[size_t(fItemLine - 1)];
        if (asChild) {
            ChoiceItem* parent = ItemAt(at);
            parent->children.insert(parent->children.begin(), fresh);
            parent->hasChildren = true;
            at.push_back(0);
        } else {
            std::vector<ChoiceItem>* chain = ChainOf(at);
            chain->insert(chain->begin() + std::ptrdiff_t(at.back() + 1), fresh);
            at.back() += 1;
        }
    } else if (!asChild) {
        fItems.items.insert(fItems.items.begin(), fresh);
        at = { 0 };
    } else {
        return false;
    }
    SelectPath(at);
    UpdateState();
    return true;
}

bool ListEditor::DeleteItem()
{
    if (!Enabled("bdelitem"))
        return false;
    const std::vector<Path> lines = Lines();
    if (fItemLine < 1 || size_t(fItemLine) > lines.size())
        return false;
    const Path at = lines[size_t(fItemLine - 1)];
    std::vector<ChoiceItem>* chain = ChainOf(at);
    // Sub-items are held inside their parent and go with it.
    chain->erase(chain->begin() + std::ptrdiff_t(at.back()));
    const int32_t count = int32_t(Lines().size());
    // The line number is kept, so the row that follows moves into the selection. Deleting the last
    // of 4 lines gives 3, and deleting the only one gives 0.
    fItemLine = std::min(fItemLine, count);
    UpdateState();
    return true;
}

bool ListEditor::SortItems(bool descending)
{
    if (!Enabled("bsort"))
        return false;
    const ChoiceItem* selected = SelectedItem();
    // Copied out before the sort, because fItems is rebuilt below and the old tree's items end
    // with it.
    const std::string keptText = selected ? selected->text : std::string();
    // SortList works on a context, so the tree makes a round trip through fItemsContext.
    ChoiceListToList(fItems, fItemsContext, true);
    SortList(fItemsContext, !descending);
    fItems = ChoiceListFromList(fItemsContext);
    fItemLine = 0;
    const std::vector<std::string> rows = ItemRows();
    // The selection is found again by text; when several rows share it, the first one is selected.
    for (size_t i = 0; i < rows.size() && selected; ++i)
        if (rows[i].substr(rows[i].find_first_not_of(' ') == std::string::npos ? rows[i].size()
                                                                                : rows[i].find_first_not_of(' ')) ==
            keptText) {
            fItemLine = int32_t(i + 1);
            break;
        }
    UpdateState();
    return true;
}

namespace {

// Shared guard of the item setters: the change runs only if the control is enabled and an item is
// selected. It lands in fItems and reaches the store at the next save.
template <typename F>
bool ChangeSelected(bool enabled, ChoiceItem* item, F change)
{
    if (!enabled || item == nullptr)
        return false;
    change(*item);
    return true;
}

} // namespace

// Cut at 255 bytes, the most a Pascal length byte can count.
bool ListEditor::SetItemText(const std::string& text)
{
    return ChangeSelected(Editing(), const_cast<ChoiceItem*>(SelectedItem()),
                          [&](ChoiceItem& i) { i.text = text.substr(0, size_t(kTextLimit)); });
}

bool ListEditor::SetItemEditable(bool on)
{
    return ChangeSelected(Enabled("ceditable"), const_cast<ChoiceItem*>(SelectedItem()),
                          [&](ChoiceItem& i) { i.editable = on ? 1 : 0; });
}

// In style, 1 is bold and 2 is italic. Each setter leaves the other bits alone, so style 3 with
// bold turned off becomes 2.
bool ListEditor::SetItemBold(bool on)
{
    return ChangeSelected(Enabled("cbold"), const_cast<ChoiceItem*>(SelectedItem()),
                          [&](ChoiceItem& i) { i.style = uint8_t(on ? (i.style | 1) : (i.style & ~1)); });
}

bool ListEditor::SetItemItalic(bool on)
{
    return ChangeSelected(Enabled("citalic"), const_cast<ChoiceItem*>(SelectedItem()),
                          [&](ChoiceItem& i) { i.style = uint8_t(on ? (i.style | 2) : (i.style & ~2)); });
}

bool ListEditor::SetItemIcon(int32_t iconId, bool libraryPicture)
{
    return ChangeSelected(Enabled("iconID"), const_cast<ChoiceItem*>(SelectedItem()), [&](ChoiceItem& i) {
        // Library pictures and plain icons share one field, and the added kLibraryPictureIcon
        // tells them apart.
        i.icon = libraryPicture ? iconId + kLibraryPictureIcon : iconId;
    });
}

bool ListEditor::SetItemRef(int32_t ref)
{
    return ChangeSelected(Enabled("refID"), const_cast<ChoiceItem*>(SelectedItem()),
                          [&](ChoiceItem& i) { i.ref = ref; });
}

// Belongs to the whole list and not to an item; a negative height becomes 0.
bool ListEditor::SetMinHeight(int16_t height)
{
    if (!Editing())
        return false;
    fItems.minLineHeight = std::max<int16_t>(height, 0);
    return true;
}

// Moves an item with its sub-items to the place of the line it is dropped on, or behind the last
// line when onLine is past the end. With A, B, C: A onto C gives B, A, C; C onto A gives C, A, B;
// A below everything gives B, C, A.
bool ListEditor::DropItem(int32_t fromLine, int32_t onLine)
{
    if (!Editing())
        return false;
    const std::vector<Path> lines = Lines();
    if (fromLine < 1 || size_t(fromLine) > lines.size() || onLine < 1)
        return false;
    const Path from = lines[size_t(fromLine - 1)];
    const bool below = size_t(onLine) > lines.size();
    const Path on = below ? lines.back() : lines[size_t(onLine - 1)];
    // Onto itself or into its own sub-items.
    if (!below && on.size() >= from.size() && std::equal(from.begin(), from.end(), on.begin())) {
        TbBeep(1);
        return false;
    }
    if (below) {
        // The last line lies inside the moved item, or is it: nothing moves.
        if (on.size() >= from.size() && std::equal(from.begin(), from.end(), on.begin()))
            return false;
    }
    // Copied before the erase, which destroys the original.
    ChoiceItem moved = *ItemAt(from);
    // After the unlink, a target behind the moved item in the same chain (or below a
    // later sibling of it) moves up by one.
    Path target = on;
    std::vector<ChoiceItem>* fromChain = ChainOf(from);
    // True when the target path runs through the chain that is about to lose an item.
    const bool sameChain = from.size() <= target.size() &&
                           std::equal(from.begin(), from.end() - 1, target.begin());
    fromChain->erase(fromChain->begin() + std::ptrdiff_t(from.back()));
    // For A onto C, from is {0} and target goes from {2} to {1}. A target ahead of the moved item
    // keeps its index.
    if (sameChain && target[from.size() - 1] > from.back())
        target[from.size() - 1] -= 1;
    // Looked up after the index is corrected, since the erase shifted the chain this path leads
    // through.
    std::vector<ChoiceItem>* toChain = ChainOf(target);
    // The last line may be a sub-item, and the moved item then joins that sub-item's chain.
    const size_t at = below ? target.back() + 1 : target.back();
    toChain->insert(toChain->begin() + std::ptrdiff_t(at), std::move(moved));
    target.back() = at;
    SelectPath(target);
    UpdateState();
    return true;
}

// Works on the line under the drop, whatever is selected, and leaves the selection as it is.
bool ListEditor::DropPicture(int32_t onLine, int32_t picture)
{
    const std::vector<Path> lines = Lines();
    if (!Editing() || onLine < 1 || size_t(onLine) > lines.size() || picture <= 0)
        return false;
    ItemAt(lines[size_t(onLine - 1)])->icon = kLibraryPictureIcon + picture;
    return true;
}

// --- Saving, state and commands -------------------------------------------------------------

OSErr ListEditor::Save()
{
    // No open list and a locked list both report noErr, so the result alone doesn't prove that
    // something was written.
    if (fEdited == 0 || fLocked)
        return noErr;
    ChoiceListToList(fItems, fItemsContext, true);
    fItemsContext->editAllowed = fListEditable;
    fItems.editable = fListEditable;
    const OSErr e = SaveChoiceList(fEdited, fItemsContext);
    fItemsContext->editAllowed = fModifiable ? 1 : 0;
    return e;
}

// Switching to 0 saves the open list if it isn't locked.
void ListEditor::Close()
{
    SwitchTo(0);
    ClearList(fLists);
    fListLine = 0;
}

// Enabled reads just this stored table, so run this after a change to the open list, its lock or
// the selected item. Otherwise commands are judged by the previous selection.
void ListEditor::UpdateState()
{
    const bool can = fModifiable && !fLocked;
    const bool list = fEdited != 0 && can;
    const bool item = list && SelectedItem() != nullptr;
    fEnabled = {
        { "ceditable", item && list }, { "bdellist", list }, { "bsort", list },
        { "cbold", item }, { "citalic", item }, { "bdelitem", item },
        { "bnewitem", list || item }, { "bnewson", item }, { "picticon", item },
        { "minheight", item }, { "iconID", item }, { "refID", item },
        { "iconid", item }, { "refid", item }, { "lalistEdit", item },
    };
    // "ceditable" belongs to the list's controls; the lists themselves go dim only
    // while the edited list may not change.
    fEnabled["ceditable"] = list;
    fEnabled["leslists"] = can;
}

// A name missing from the table counts as enabled, so a new control is dimmed only if UpdateState
// lists it.
bool ListEditor::Enabled(const std::string& name) const
{
    const auto it = fEnabled.find(name);
    return it == fEnabled.end() || it->second;
}

// Deleting a list and toggling its editable flag share one entry, as both need an open list that
// may change. Unknown commands are refused.
bool ListEditor::CommandEnabled(int32_t command) const
{
    switch (command) {
    case kListEditorNewList: return fModifiable;
    case kListEditorDeleteList:
    case kListEditorListEditable: return Enabled("bdellist");
    case kListEditorNewItem: return Enabled("bnewitem");
    case kListEditorNewSubItem: return Enabled("bnewson");
    case kListEditorDeleteItem: return Enabled("bdelitem");
    case kListEditorSortItems: return Enabled("bsort");
    case kListEditorSave: return fEdited != 0 && !fLocked;
    default: return false;
    }
}

// Shift makes the sort descending and has no effect on the other commands.
bool ListEditor::RunCommand(int32_t command, bool shift)
{
    if (!CommandEnabled(command))
        return false;
    switch (command) {
    case kListEditorNewList: return NewList();
    case kListEditorDeleteList: return DeleteSelectedList();
    case kListEditorListEditable: ToggleListEditable(); return true;
    case kListEditorNewItem: return NewItem(false);
    case kListEditorNewSubItem: return NewItem(true);
    case kListEditorDeleteItem: return DeleteItem();
    case kListEditorSortItems: return SortItems(shift);
    case kListEditorSave: return Save() == noErr;
    default: return false;
    }
}

// --- The form ---------------------------------------------------------------------------------

namespace {

// The form "List Editor" over the editor: each round shows the editor's state in the
// variables, and what the designer changed there goes back to the editor before the
// object that acted does its part.
class ListEditorDialog : public ADial7Q {
public:
    explicit ListEditorDialog(ListEditor& editor) : ADial7Q("List Editor"), fEditor(editor) {}

    void OnBeforeOpen() override { Show(); }
    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        // What was typed goes in first, so a button acts on what the designer sees. This also
        // holds for the event that closes the form, bCancel included.
        TakeChanges();
        const bool shift = (TbModifiersGet() & kModifierShift) != 0;
        if (object == "bnewlist")
            fEditor.NewList();
        else if (object == "bdellist")
            fEditor.DeleteSelectedList();
        else if (object == "bnewitem")
            fEditor.NewItem(false);
        else if (object == "bnewson")
            fEditor.NewItem(true);
        else if (object == "bdelitem")
            fEditor.DeleteItem();
        else if (object == "bsort")
            fEditor.SortItems(shift);
        if (flag || object == "bCancel" || object.empty()) {
            *ended = true;
            return 1;
        }
        Show();
        *ended = false;
        return 0;
    }

private:
    std::string Var(const char* name) { return Variables()[name]; }
    bool Check(const char* name) { return NumberOf(Var(name)) != 0; }

    // Passes on just the values that differ from the editor's state. A new list or item line ends
    // the pass at once, because the remaining fields still show the old selection and would be
    // written to the new one.
    void TakeChanges()
    {
        // A list chosen in "leslists" first: the item fields belong to the list shown.
        const int32_t listLine = NumberOf(Var("leslists"));
        if (listLine != fEditor.SelectedListLine()) {
            fEditor.SelectList(listLine);
            return;
        }
        // fShownName is what Show last put in the field, so a difference means the name was typed
        // over.
        if (Var("leslistsEdit") != fShownName)
            fEditor.RenameSelectedList(Var("leslistsEdit"));
        const int32_t itemLine = NumberOf(Var("lalist"));
        if (itemLine != fEditor.SelectedItemLine()) {
            fEditor.SelectItem(itemLine);
            return;
        }
        if (const ChoiceItem* item = fEditor.SelectedItem()) {
            if (Var("lalistEdit") != item->text)
                fEditor.SetItemText(Var("lalistEdit"));
            if (Check("ceditable") != (item->editable != 0))
                fEditor.SetItemEditable(Check("ceditable"));
            if (Check("cbold") != ((item->style & 1) != 0))
                fEditor.SetItemBold(Check("cbold"));
            if (Check("citalic") != ((item->style & 2) != 0))
                fEditor.SetItemItalic(Check("citalic"));
            if (NumberOf(Var("refid")) != item->ref)
                fEditor.SetItemRef(NumberOf(Var("refid")));
            const bool pict = Check("picticon");
            const int32_t id = NumberOf(Var("iconid"));
            // Put together as SetItemIcon would store it, so a change to the number or to the box
            // alone is noticed.
            if ((pict ? id + kLibraryPictureIcon : id) != item->icon)
                fEditor.SetItemIcon(id, pict);
        }
        const int32_t height = NumberOf(Var("minheight"));
        // A height out of range is ignored and not cut down: 40000 doesn't fit int16_t, so the old
        // height stays and Show puts it back.
        if (height != fEditor.Items().minLineHeight && height >= 0 && height <= INT16_MAX)
            fEditor.SetMinHeight(int16_t(height));
    }

    void Show()
    {
        Variables()["leslists"] = std::to_string(fEditor.SelectedListLine());
        Variables()["leslistsLines"] = JoinDialogArray(fEditor.ListRows());
        const std::vector<std::string> lists = fEditor.ListRows();
        const int32_t line = fEditor.SelectedListLine();
        fShownName = line >= 1 && size_t(line) <= lists.size() ? lists[size_t(line - 1)] : std::string();
        Variables()["leslistsEdit"] = fShownName;
        Variables()["lalist"] = std::to_string(fEditor.SelectedItemLine());
        Variables()["lalistLines"] = JoinDialogArray(fEditor.ItemRows());
        const ChoiceItem* item = fEditor.SelectedItem();
        // With nothing selected a default item fills the fields, so the values of the last item
        // don't linger.
        const ChoiceItem none;
        const ChoiceItem& shown = item ? *item : none;
        Variables()["lalistEdit"] = shown.text;
        Variables()["ceditable"] = shown.editable ? "1" : "0";
        Variables()["cbold"] = (shown.style & 1) ? "1" : "0";
        Variables()["citalic"] = (shown.style & 2) ? "1" : "0";
        Variables()["iconid"] = std::to_string(shown.icon & 0xFFFF);
        Variables()["picticon"] = shown.icon > 0x1FFFF ? "1" : "0";
        Variables()["refid"] = std::to_string(shown.ref);
        Variables()["minheight"] = std::to_string(fEditor.Items().minLineHeight);
        Variables()["tMinHeight"] = "Minimum line height";
        Variables()["tIconID"] = "Icon";
        Variables()["tRefID"] = "Reference";
        for (const auto& [name, on] : fEditor.EnabledStates())
            EnableVariable(name, on);
    }

    ListEditor& fEditor;
    std::string fShownName;
};

// Owns the program's one editor; an empty pointer means that none is open.
std::unique_ptr<ListEditor>& TheEditor()
{
    static std::unique_ptr<ListEditor> editor;
    return editor;
}

bool gRunning = false;

} // namespace

ListEditor* OpenedListEditor() { return TheEditor().get(); }

void OpenListEditor(int16_t number, bool createNew)
{
    if (TheEditor()) {
        // Open already: the list is selected in it.
        TheEditor()->Open(number, createNew);
        return;
    }
    TheEditor() = std::make_unique<ListEditor>();
    TheEditor()->Open(number, createNew);
    // Allows one form at a time. Control stays in Run until the form ends, and the editor is
    // closed after that.
    if (!gRunning) {
        gRunning = true;
        {
            // The inner block ends the dialog before CloseListEditor destroys the editor it refers
            // to.
            ListEditorDialog dialog(*TheEditor());
            dialog.Run();
        }
        gRunning = false;
        CloseListEditor();
    }
}

// Gives false for a line without a list or a press that never becomes a drag. Past the threshold
// it gives true, even when no service is installed to take the list.
bool DragListLineOut(int32_t line)
{
    ListEditor* editor = OpenedListEditor();
    const int16_t number = editor ? editor->ListNumberAt(line) : int16_t(0);
    if (number == 0)
        return false;
    TbPoint press {};
    TbMouseGetLocal(&press);
    if (!WaitForDragThreshold(press))
        return false;
    const auto& toForms = TheListDragServices().DragChoiceListToForms;
    if (toForms)
        toForms(number, FindChoiceListById(number) > 0);
    return true;
}

void CloseListEditor()
{
    if (!TheEditor())
        return;
    // Close may still save the open list, so it comes before the reset; the destructor just frees
    // the contexts.
    TheEditor()->Close();
    TheEditor().reset();
}

void ReloadListEditor()
{
    if (TheEditor())
        TheEditor()->Reload();
}
