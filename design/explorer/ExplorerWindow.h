// The Explorer: the design environment's non-modal overview of the open structure, its
// design objects listed by page (tables, forms, methods, ... groups, trash) from the
// group manager's model. Its layout and page buttons come from the form "Explorer" of
// the program's resources; as the form runs no rounds while the window is modeless,
// the window is the program's own, with an item for each of the form's buttons and a
// list in each page's list area, following the dialog's variables after every event.
// A double click (or Return, or "bopen") opens the selected object in its editor;
// "bDel" (or Delete) moves it to the trash. Its place, pane mode and page are kept per
// user in 'expl'.
#pragma once

#include "design/explorer/ExplorerPreview.h"
#include "engine/database/VDial7Q.h"
#include "forms/windows/ItemViews.h"
#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class AStdWindowDesc;
class AView;
struct TbMenu;
class Object7Q;
struct TbWindow;
struct TbEventRecord;

inline constexpr OSType kExplorerWindowKind = "EXPL"_os;
inline constexpr int16_t kExplorerWindowIcon = 210;
inline constexpr ResType kExplorerPrefsType = "expl"_os;
inline constexpr int32_t kExplorerPrefsSize = 20;
// The Explorer's record in the design-window registry: the saved layout stands for it
// with its own last entry, so the record type is one the layout skips.
inline constexpr uint8_t kExplorerRecordType = 9;
// 'STR#' 71: 4 the project methods' title, 5 the methods of forms and tables.
inline constexpr int16_t kExplorerTitleList = 71;
// The window's width while the pane is collapsed: the lists' column of the form.
inline constexpr int16_t kExplorerCollapsedWidth = 340;

enum : int16_t {
    kExplorerTablesPage = 1,
    kExplorerFormsPage = 2,
    kExplorerMethodsPage = 3,
    kExplorerConstantsPage = 4,
    kExplorerCommandsPage = 5,
    kExplorerChoiceListsPage = 6,
    kExplorerComponentsPage = 7,
    kExplorerGroupsPage = 8,
    kExplorerTrashPage = 9,
    kExplorerTablesPageToo = 11,
};

// A row of the page table: the page's button, its list variable and its item of the
// page menu. Page 11 shares the tables page's row.
struct ExplorerPageRow {
    int16_t page;
    const char* button;
    const char* list;
    int16_t menuItem;
};
// The row of a page; null for a number that is no page (6 has a button only).
const ExplorerPageRow* ExplorerPageRowOf(int16_t page);
const std::vector<ExplorerPageRow>& ExplorerPageRows();
// The page of a page button's name; 0 for another name.
int16_t ExplorerPageOfButton(const std::string& button);

// The 'expl' record: the window rectangle, the pane mode (1 collapsed, 2 expanded), the
// page and the expanded rectangle, as 16-bit words.
struct ExplorerPrefs {
    TbRect window { 0, 0, -1, -1 };
    int16_t mode = 2;
    int16_t page = 0; // none remembered
    TbRect expanded { 0, 0, -1, -1 };
};
void EncodeExplorerPrefs(const ExplorerPrefs& prefs, int16_t words[10]);
// What a stored record changes of `current`: a mode other than 1 or 2 reads as 1; a
// page that is no page leaves the page; an expanded rectangle narrower than the window
// rectangle becomes the window rectangle.
ExplorerPrefs DecodeExplorerPrefs(const int16_t words[10], const ExplorerPrefs& current);
// The current user's record ('expl' −user of the structure); `current` when missing.
ExplorerPrefs LoadExplorerPrefs(const ExplorerPrefs& current);
bool SaveExplorerPrefs(const ExplorerPrefs& prefs);

// One line of a page's list: its text, icon (which tells the line's kind) and item.
// The lines of the constants and commands pages: a constant, a command.
inline constexpr int32_t kExplorerConstantIcon = 609;
inline constexpr int32_t kExplorerCommandIcon = 604;

struct ExplorerLine {
    std::string text;
    int32_t icon = 0;
    Object7Q* item = nullptr;
    // A form's mark: the first character of 'STR#' 19 item 17 (the table's input and
    // output form), 2 (input) or 1 (output); 0 for none.
    uint8_t mark = 0;
    // A line with no item behind it (the methods page's categories and database
    // methods): its value (-1 database methods, 0 project methods, -2 the methods of
    // forms and tables) and number (a database method's slot, from 1).
    intptr_t value = 0;
    int16_t number = 0;
};
// The methods page's top lines by their value, and a database method's icon.
inline constexpr intptr_t kExplorerDatabaseMethodsLine = -1, kExplorerProjectMethodsLine = 0,
                          kExplorerObjectMethodsLine = -2;
inline constexpr int32_t kExplorerDatabaseMethodIcon = 622;
// The code of a methods page's line other than a project method's: a database
// method's, a form's method, a table's trigger; 0 for none.
int16_t ExplorerCodeOfLine(const ExplorerLine& line);
// The code id of database method n (1 to 10) in the structure's table; 0 for none.
int16_t ExplorerDatabaseMethodId(int16_t n);
// The item of 'STR#' 19 that marks a form item's line: 17, 2, 1, or 0.
int16_t ExplorerFormMarkItem(Object7Q* form);
// The lines a page lists from the group manager's model (empty without one).
std::vector<ExplorerLine> ExplorerPageLines(int16_t page);

// What the buttons may do for a page and its selected line (null: none): "bNew" and
// "btNewMethod" (fresh), "bopen", "bDel", "bProperties", and whether the pane may show
// the comment beside the preview (showBoth).
struct ExplorerButtons {
    bool fresh = false, open = false, del = false, properties = false, showBoth = false;
};
ExplorerButtons ComputeExplorerButtons(int16_t page, const ExplorerLine* selected);

// The pane's picture ("explo_preview"), drawn at full size from its corner; it owns
// the picture it is given.
class ExplorerPreviewView : public AUserItemView {
public:
    ExplorerPreviewView() = default;
    ~ExplorerPreviewView() override;
    void SetPicture(Handle picture);
    Handle Picture() const { return fPicture; }
    void DrawContent() override;

private:
    Handle fPicture = nullptr;
};

// A form of a table (1-based) at its list position (1-based) as the form editor draws
// it; null when it cannot be drawn. The caller owns the picture.
Handle MakeFormPreview(int16_t table, int16_t formIndex, const TbRect& rect);
// A method's lines as its locked text pane loads them; null for a method that is not
// stored or may not be read.
Handle MakeMethodPreview(int16_t methodId, const TbRect& rect);

class ExplorerDialog : public VDial7Q {
public:
    ExplorerDialog();
    ~ExplorerDialog() override;

    void OnObjectEvent(const std::string& object, int16_t event) override;

    // The window made and shown on `page` (0: the remembered one); false when it could
    // not be made.
    bool Open(int16_t page);
    // The state saved, the window and its record freed.
    void Close();
    TbWindow* Window() const;
    AStdWindowDesc* Desc() const;
    int16_t Page() const { return fPage; }
    // Shows a page: its list filled again, its button pressed, "vPage" set.
    void SelectPage(int16_t page);
    // Every list filled again from the model, the selection kept where it can be.
    void RefillLists();
    // The shown page's list and its selected line's item (null for none).
    AView* PageList(int16_t page) const;
    Object7Q* SelectedItem() const;
    // The selected line is a field under its table on the tables page.
    bool SelectedFieldLine() const;
    // The field number of the selected field line of a table (not of a subtable), 0 for
    // any other line.
    int16_t SelectedTableField() const;
    // The selected line is a subtable's, or a field of one, on the tables page.
    bool SelectedSubtableLine() const;
    // The field array that holds the selected field line's field (the table's, or a
    // subtable's at any depth) and the field's number there; false on another line.
    bool SelectedFieldOf(Handle* fields, int16_t* field) const;
    // Selects the line of an item on the shown page; false when it is not listed.
    bool SelectItem(Object7Q* item);
    // The selected object opened in its editor; false when nothing could be opened.
    bool OpenSelection();
    // The selected object into the trash; false when it refused or none is selected.
    // On the methods page a database method, a trigger or a form's method is deleted
    // for good after a question ('STR#' 447/8).
    bool TrashSelection();
    // The methods page's selected line (value -3 when none is selected).
    ExplorerLine SelectedMethodsLine() const;
    // A database method, a trigger or a form's method of the methods page opened;
    // false for other lines.
    bool OpenMethodsLine();
    // A line of `list` whose in-place edit has just ended names its item
    // (`RenameFromList`); the lists are filled again, showing the old name when the new
    // one was refused. False when no edit ended or nothing was renamed.
    bool AfterLineEdit(ListContext* list);
    // A line of one of the Explorer's lists dropped: on the groups list the dragged
    // item goes into the group under `target` (that line's, or the group holding it);
    // on "BtnExploTrash" (`button`) the selection goes into the trash; on another page
    // button while the trash page is shown the selection is restored. False when
    // nothing moved.
    bool DropLine(Object7Q* dragged, Object7Q* target, const std::string& button);
    // Whether a line dragged now may be dropped on the page button `button`.
    bool ButtonTakesDrop(const std::string& button) const;
    // "cinput" or "coutput" clicked: the selected form made its table's input or output
    // form; the one that is it already stays so. False when nothing changed.
    bool SetSelectedFormAs(bool input);
    // "bProperties" on a method's line (methods or groups page): the method's properties
    // dialog; on a form's line (forms or groups page) the form's. The lists show what it
    // changed. False when nothing was accepted.
    bool OpenSelectedProperties();
    // "bNew" on the tables page (a new table; with a field line chosen, a new field of
    // its table) or the forms page (the new form dialog for the chosen table). False
    // when nothing was made.
    bool NewFromPage();
    // "bNew" on the groups page: the new-object menu ('MENU' 129) popped up at the
    // button; the object chosen (a group, table, form or project method) is made, its
    // target group set from the selected line first. False when nothing was chosen.
    bool NewFromGroupsPage();
    // "btNewForm" on the forms page: 'MENU' 565 popped up at the button, the item in
    // "popup_value": 1 the form wizard, 2 the empty form, for the selected table. False
    // when nothing was made.
    bool NewFormFromButton();
    // "btNewMethod" on the methods page: 'MENU' 566 popped up at the button, the item in
    // "popup_value": 1 a new project method, 2 the web service wizard. False when
    // nothing was chosen.
    bool NewMethodFromButton();
    // "zshortcut": the page whose button name "explo_item_visible" holds. False when it
    // names none.
    bool ShortcutToPage();
    // Command-1 to Command-8 that no menu takes: the page of that item of the page
    // menu, through "zshortcut". False for any other key.
    bool PageShortcutKey(uint8_t key);
    // The trash button's pop-up (a control-click on it): its one item empties the trash
    // once the designer agrees; the item chosen stays in "popup_value2". False when
    // nothing was emptied.
    bool TrashButtonMenu();
    // The page menu ('MENU' 1561) popped up at a global point (a control-click on a
    // page button), the shown page's item checked; a page chosen is shown. False when
    // nothing was chosen.
    bool PageMenuPopUp(TbPoint where);
    // The Explorer's own copy of the page menu, its checks following the page shown.
    TbMenu* PageMenu() const { return fPageMenu; }
    // The buttons' enabling after a selection change.
    void UpdateExplorerButtons();
    // The items follow the variables (shown on their page, enabled).
    void SyncItems();
    // The window's place after an event; while the pane is shown it is the expanded
    // rectangle too.
    void NoteRect(const TbRect& r);
    // "bplus": the pane folded away (the window as wide as the lists' column, the
    // expanded rectangle kept) or shown again at the expanded rectangle's width.
    void SetPaneExpanded(bool expanded);
    bool PaneExpanded() const { return fPrefs.mode == 2; }
    // The pane filled for the page and its selection: nothing is computed while the pane
    // is collapsed or the Option key is down; in comment mode the object's comment.
    void UpdateExplorerPreview();
    // The comment of an item shown in "explo_comment" (the three other pane objects
    // hidden); unless forced nothing is loaded when it shows that comment already. True
    // when it was loaded.
    bool ShowObjectComment(Object7Q* item, bool force);
    // "cShowb2" (on) or "cShowb1".
    void SetCommentShown(bool on);
    bool CommentShown() const { return fCommentShown; }
    // What the designer typed stored in the comment's resource.
    void SaveComment();
    // The comment pane's commands (font 541 and size 542 from the chosen item's text,
    // face 544 and colour 545 from its value, the insertions 551 to 553) on the area's
    // selection while the comment may be changed. True when the text changed.
    bool CommentCommand(int32_t code, intptr_t data);
    // The comment area's context menu at a global point, its choice made a command.
    bool CommentContextMenu(TbPoint where);
    // The picture the pane shows (the pane's), null for none.
    Handle PreviewPicture() const;
    ATextEditView* CommentView() const { return fCommentView; }
    // The rectangle previews are drawn in: "@Preview@"'s, else "explo_preview"'s, at (0, 0).
    TbRect PreviewRect() const;
    void SetPaneMode(int16_t mode) { fPrefs.mode = mode; }
    // The context menu of the groups or trash page for the clicked line's item (null:
    // the background) at a global point, and what its choice asks of the window.
    void ContextMenu(Object7Q* clicked, TbPoint where);
    // The forms or methods page's menu of the clicked (and selected) form or method:
    // open, its method, trash, properties, input and output form; a method's edit,
    // trash, properties and the properties of several. False when nothing was run.
    bool ItemContextMenu(Object7Q* clicked, TbPoint where);
    // A delete or move in progress: the refreshes leave the lists and the selection
    // alone and note that the next one reselects.
    bool Busy() const { return fBusy > 0; }
    void SetBusy(bool on) { fBusy = int16_t(on ? fBusy + 1 : (fBusy > 0 ? fBusy - 1 : 0)); }
    bool ReselectPending() const { return fReselectPending; }
    void SetReselectPending(bool on) { fReselectPending = on; }
    const ExplorerPrefs& Prefs() const { return fPrefs; }

private:
    struct FormItem {
        std::string name;
        std::string title;
        int16_t page = 0;
        uint8_t kind = 0;
        TbRect rect { 0, 0, 0, 0 };
        AView* view = nullptr;
    };
    void ReadFormItems();
    void MakeItems();
    void FillList(int16_t page);
    CommentResource CommentOf(Object7Q* item, bool* editable) const;

    ExplorerPrefs fPrefs;
    TbMenu* fPageMenu = nullptr;
    int16_t fPage = kExplorerFormsPage;
    std::vector<FormItem> fItems;
    std::vector<std::vector<ExplorerLine>> fLines; // by page
    AStdWindowDesc* fDesc = nullptr;
    Handle fRecord = nullptr;
    int16_t fBusy = 0;
    ExplorerPreviewView* fPreviewView = nullptr;
    ATextEditView* fCommentView = nullptr;
    bool fCommentShown = false;
    bool fReselectPending = false;
    bool fCommentEditable = false;
    CommentResource fCommentAt;
    // The comment as loaded (text, style table, selection): what is stored again
    // keeps the styles the method editor's comment pane gave it.
    std::string fCommentLoaded;
    std::string fCommentStylesLoaded;
    // The area's own style over an empty text, given to a comment stored without styles.
    std::string fCommentPlainStyles;
};

// The open Explorer, null when none is.
// The ids the comment area's font, size, style and colour sub-menus take when its
// menu opens: the first four free below 256 (an item's mark holds its sub-menu's id).
std::array<int16_t, 4> ExplorerCommentSubmenuIds();
ExplorerDialog* TheExplorer();
// Design > Explorer, Ctrl-E and the tool bar's button: brings an open Explorer to the
// front on `page` (0 keeps its page), or opens it.
void OpenExplorerWindow(int16_t page);
void CloseExplorerWindow();
// An event of the Explorer's window, served; false for events of other windows.
bool ServeExplorerWindowEvent(const TbEventRecord& event);
// Fills the design services' Explorer entries, the 'EXPL' kind's handler and the
// explorer services; Stop puts the least ones back.
void StartExplorerWindow();
// After the structure changed: the group manager's pending refreshes applied and the
// open Explorer's lists filled again, its selection kept; while it is busy only the
// flags are kept (and the reselect noted).
void RefreshExplorerLists();
// After project method `index` (1-based, -1 all) changed: when no window holds the
// cached methods lists only the language's method index is rebuilt; otherwise the
// methods list is rebuilt and the Explorer refilled with the same line selected
// (unless busy and not forced).
void RefreshListsForMethod(int32_t index, bool force);
// After a table (field 0) or one of its fields changed, was made or deleted: the
// cached tables and forms lists that some window holds update the table's lines, the
// groups list is filled again, and the Explorer follows (unless busy).
void RefreshListsForTable(int16_t table, int16_t field);
// After a form of a table (its position, -1 the whole table) was made, renamed or
// deleted: the cached forms lists in use follow, keeping their selection unless the
// Explorer is busy and this is not forced; the Explorer follows likewise.
void RefreshListsForForm(int16_t table, int16_t position, bool force);
void StopExplorerWindow();

// A line of the Explorer dragged towards a method: while it is held, and its release
// at a global point (a method pane there takes the line's name; true when one did).
bool ExplorerNameDragActive();
bool EndExplorerNameDragAt(TbPoint global);
