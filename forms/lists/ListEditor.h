// The List Editor: the design environment's window over the structure's choice lists
// (ChoiceLists.h). The lists context holds one line per choice list (text its name,
// number its resource number); the items context holds the edited list, loaded with
// LoadChoiceList and saved with SaveChoiceList. At most one editor is open; it runs the
// internal form "List Editor" (resources/ListEditors.forms.txt) through its variables
// by name, and its window carries the kind 'ENUM'.
//
// The item lines are the edited list's items in tree order, every level shown, each
// row indented two spaces per level. Every operation acts only when the controls it
// belongs to are enabled (UpdateState), so a command of a dimmed button or menu item
// does nothing.
#pragma once

#include "forms/lists/ChoiceLists.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ListContext;

// Menu commands (menu x 65536 + item) of the editor's two menus.
inline constexpr int32_t kListEditorNewList = (343 << 16) | 1;
inline constexpr int32_t kListEditorDeleteList = (343 << 16) | 2;
inline constexpr int32_t kListEditorListEditable = (343 << 16) | 4;
inline constexpr int32_t kListEditorNewItem = (344 << 16) | 1;
inline constexpr int32_t kListEditorNewSubItem = (344 << 16) | 2;
inline constexpr int32_t kListEditorDeleteItem = (344 << 16) | 3;
inline constexpr int32_t kListEditorSortItems = (344 << 16) | 5;
inline constexpr int32_t kListEditorSave = (1400 << 16) | 6;
// Design > Choice Lists...
inline constexpr int32_t kDesignChoiceListsCommand = (1501 << 16) | 8;
// A library picture's icon reference: picture n is 0x20000 + n.
inline constexpr int32_t kLibraryPictureIcon = 0x20000;

class ListEditor {
public:
    ListEditor();
    ~ListEditor();
    ListEditor(const ListEditor&) = delete;
    ListEditor& operator=(const ListEditor&) = delete;

    // Fills the lists, selects the list of that number (0: the first line), switches to
    // the selected list and, when asked, creates a new one.
    void Open(int16_t number, bool createNew);
    // Saves the edited list and empties both contexts.
    void Close();
    // The lists context rebuilt from the directory, the selected list kept.
    void Reload();

    // --- Selection (lines from 1, 0 none) ---
    void SelectList(int32_t line);
    void SelectItem(int32_t line);
    int32_t SelectedListLine() const { return fListLine; }
    int32_t SelectedItemLine() const { return fItemLine; }
    int16_t EditedList() const { return fEdited; }
    // The number of the choice list on a line of the lists (from 1), 0 for none.
    int16_t ListNumberAt(int32_t line) const;

    // --- Lists ---
    bool NewList();
    bool RenameSelectedList(const std::string& name);
    // Asks AreYouSureDialog first.
    bool DeleteSelectedList();
    void ToggleListEditable();
    bool ListEditableFlag() const { return fListEditable != 0; }

    // --- Items ---
    bool NewItem(bool asChild);
    bool DeleteItem();
    bool SortItems(bool descending);
    bool SetItemText(const std::string& text);
    bool SetItemEditable(bool on);
    bool SetItemBold(bool on);
    bool SetItemItalic(bool on);
    bool SetItemIcon(int32_t iconId, bool libraryPicture);
    bool SetItemRef(int32_t ref);
    bool SetMinHeight(int16_t height);
    // A line of "lalist" dropped on another (beyond the last line: below it). False
    // (with a beep when the drop lies in the item's own sub-items) when nothing moved.
    bool DropItem(int32_t fromLine, int32_t onLine);
    // A picture of the library dropped on a line.
    bool DropPicture(int32_t onLine, int32_t picture);

    // The menu commands above; false when the command is not the editor's or dimmed.
    bool RunCommand(int32_t command, bool shift);
    bool CommandEnabled(int32_t command) const;
    // 0, or the error of SaveChoiceList.
    OSErr Save();

    // The enabled state of the form's controls after the last UpdateState.
    void UpdateState();
    bool Enabled(const std::string& name) const;
    const std::map<std::string, bool>& EnabledStates() const { return fEnabled; }

    // --- What the form shows ---
    std::vector<std::string> ListRows() const;
    std::vector<std::string> ItemRows() const;
    const ChoiceList& Items() const { return fItems; }
    const ChoiceItem* SelectedItem() const;
    ListContext* ListsContext() const { return fLists; }
    ListContext* ItemsContext() const { return fItemsContext; }

private:
    using Path = std::vector<size_t>;
    void FillLists();
    void Refresh(int16_t number);
    void SwitchTo(int16_t number);
    std::vector<Path> Lines() const;
    ChoiceItem* ItemAt(const Path& path);
    std::vector<ChoiceItem>* ChainOf(const Path& path);
    void SelectPath(const Path& path);
    bool Editing() const { return fEdited != 0 && fModifiable && !fLocked; }

    ListContext* fLists = nullptr;
    ListContext* fItemsContext = nullptr;
    ChoiceList fItems;
    int16_t fEdited = 0;
    uint8_t fListEditable = 0;
    bool fModifiable = true;
    bool fLocked = false;
    int32_t fListLine = 0;
    int32_t fItemLine = 0;
    std::map<std::string, bool> fEnabled;
};

// The one editor of the program. OpenListEditor opens it (or, when open, selects the
// list) and runs its form until it is closed; CloseListEditor saves and closes it.
void OpenListEditor(int16_t number, bool createNew);
void CloseListEditor();
// Called by RefreshChoiceLists: the open editor's lists rebuilt, the selection kept.
void ReloadListEditor();
ListEditor* OpenedListEditor();

// A line of the open editor's lists (from 1) pressed and held: once the mouse moved
// the drag distance its choice list goes out to the form editors. True when it was
// dragged (taken by a form or not); false when the button came up first.
bool DragListLineOut(int32_t line);

// The design bar's commands of this layer's editors (Design > Choice Lists..., Design
// > Menu Bars..., New > Menu Bar...), chained in front of
// TheMenuBarServices().runDesignCommand at the layer's start; the flowchart window's
// kind 'ORGA' and the List Editor's 'ENUM' get their handlers.
void StartListDesignEditors();
void StopListDesignEditors();
