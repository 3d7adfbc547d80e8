// The form editor window: one form of the structure (or of the user resource file) in
// a window of its own, its palette down the left where the shipped form "Form_Editor"
// (the user-mode "User_Form_Editor") puts its buttons, and the area "editor" in which
// the form's current page is drawn, scrolled by two scroll bars (0 to 3750, 8 pixels a
// step). The area hands its events to EditorAreaCallback as numbered area events; the
// palette's buttons raise CFormEditorDlog::OnObjectEvent. A design window is a
// kind-2 record of the design-window registry; it shows bar 3 while in front.
#pragma once

#include "design/formeditor/FormResource.h"
#include "forms/runtime/ProgramForms.h"
#include "framework/windows/VCommandMgr.h"
#include "framework/windows/VWindow.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class VScrollBar;
struct TbMenu;
class VTextDropDown;

// A form editor's record: the form's number at offset 2, its table at offset 4.
inline constexpr uint8_t kFormEditorRecordKind = 2;
inline constexpr const char* kFormEditorForm = "Form_Editor";
inline constexpr const char* kUserFormEditorForm = "User_Form_Editor";
inline constexpr const char* kFormChooserForm = "form_chooser";
inline constexpr const char* kEditorAreaName = "editor";
// The palette's zoom pop-up and the command its choice is held in.
inline constexpr const char* kZoomPopUpName = "tZoom";
inline constexpr int32_t kZoomPopUpCommand = 9120;
inline constexpr OSType kFormWindowKind = MakeOSType('F', 'O', 'R', 'M');

// Area events and the answers the area gives back.
enum : int16_t {
    kAreaDraw = 0,
    kAreaMouseDown = 1,
    kAreaKeyDown = 3,
    kAreaAutoKey = 5,
    kAreaIdle = 6,
    kAreaCreated = 16,
    kAreaClosing = 17,
    kAreaUpdate = 18,
    kAreaResized = 25,
    kAreaEditFirst = 30,
    kAreaEditRedo = 36,
    kAreaWheel = 39,
    kAreaUpdateMenus = 43,
    kAreaDragTest = 80,
    kAreaDrop = 82,
    kAreaTrackDrag = 83,
};
inline constexpr int32_t kAreaKeyNotTaken = 112;
inline constexpr int32_t kAreaAnswer20 = 101;
inline constexpr int32_t kAreaDragAccepted = 20299;
inline constexpr int32_t kAreaDragRefused = 20047;

// One event of the "editor" area: its code, the toolbox event it stands for, the
// answer word, and the window (and, for drawing, the painter) it happens in.
struct FormAreaEvent {
    int16_t code = 0;
    int32_t answer = 0;
    TbEventRecord event {};
    CFormEditorDlog* window = nullptr;
    VPainter* painter = nullptr;
    // Codes 82 and 83: the drag over the area.
    const FormDrag* drag = nullptr;
};

// The call-back of the "editor" area: `editorSlot` is filled by event 16 and emptied
// by event 17.
void EditorAreaCallback(LayoutEditor** editorSlot, FormAreaEvent& areaEvent);

// The area "editor": draws the editor's page, turns the framework's mouse, key and
// wheel events into area events, and holds the two scroll bars.
class VLayoutWindow : public VFrame {
public:
    explicit VLayoutWindow(CFormEditorDlog* window);
    ~VLayoutWindow() override;
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    bool RightMouseDown(VClic& click) override;
    int32_t KeyDown(const TbEventRecord& event) override;
    // The editor's cursor for what lies under the mouse.
    int32_t GetCursorAt(const VPoint& point) const override;
    void MouseWheel(const VWheelEvent& event) override;
    // The window's idle moments reach the editor as area event 6.
    void Idle(int32_t) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    // Sends an area event through the call-back.
    int32_t Send(int16_t code, const TbEventRecord* event = nullptr, VPainter* painter = nullptr);
    // Places the scroll bars along the right and bottom edges.
    void LayOutScrollBars();
    VScrollBar* HorizontalBar() const { return fH; }
    VScrollBar* VerticalBar() const { return fV; }
    LayoutEditor* Editor() const { return fEditor; }

private:
    CFormEditorDlog* fWindow;
    LayoutEditor* fEditor = nullptr;
    VScrollBar* fH = nullptr;
    VScrollBar* fV = nullptr;
};

// A palette button of the window's form: a click raises its palette event.
class FormPaletteButton : public VFrame {
public:
    FormPaletteButton(CFormEditorDlog* window, const ProgramFormObject& object);
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    const std::string& Name() const { return fName; }
    const std::string& Title() const { return fTitle; }
    // Drawn again only when the text or the state changed.
    void SetTitle(const std::string& title);
    // A dimmed button takes no click.
    void SetEnabled(bool on);
    bool IsEnabled() const { return fEnabled; }

private:
    CFormEditorDlog* fWindow;
    std::string fName, fTitle;
    bool fEnabled = true;
};

class CFormEditorDlog : public VWindow {
public:
    CFormEditorDlog(const char* formName, int16_t resourceId, const std::u16string& title, int16_t table);
    ~CFormEditorDlog() override;

    // Attaches the area's editor (area event 16).
    virtual void OnOpen();
    // A palette or tool bar event: a letter and one or two digits, or a variable name.
    virtual void OnObjectEvent(const std::string& name, int32_t value);
    virtual bool DoMenuCommand(int16_t menu, int16_t item);
    virtual void Activate();
    virtual bool SaveIfModified() = 0;
    virtual Handle DesignWindowRecord() = 0;
    // PrepareClose (reason), then the window goes; the result is whether it may.
    virtual bool Close(int16_t reason);

    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    VCommand* FindCommand(int32_t id) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    bool CloseBoxPressed() override;
    using VWindow::Close;

    LayoutEditor* Editor() const { return fEditor; }
    // The editor the window hosts (owned; deleted when the area closes).
    void SetEditor(LayoutEditor* editor) { fEditor = editor; }
    VLayoutWindow* Area() const { return fArea; }
    const ProgramForm& Form() const { return fForm; }
    int16_t ResourceId() const { return fResourceId; }
    int16_t Table() const { return fTable; }
    const std::u16string& Title() const { return fTitle; }
    bool IsUserMode() const { return fUserMode; }
    // The area's place in the window as the form puts it.
    TbRect AreaRect() const;
    // Builds the area and the palette and sends area event 16.
    void MakeArea();
    // The palette's item of that name; null when the window's form has none.
    FormPaletteButton* Button(const std::string& name) const;
    // "tZoom" chooses the item whose percentage is the factor (none when no item is).
    void ShowZoom(double factor);
    // Null when the window's form has no zoom pop-up.
    VTextDropDown* ZoomPopUp() const { return fZoom; }
    std::u16string textValue;
    // "fe_tool_select": the palette group the tool bar's T buttons stand for.
    int32_t toolSelect = 0;
    // The window's variables by name. "P1" to "P19" (the buttons' variants),
    // "fe_tool_perm" (the locked button) and "fe_tool_select" are where the editor
    // and the window keep them; "tZoom" is the zoom pop-up's chosen item (from 1);
    // the others ("fe_visu_item", "fe_display", "D16" to "D19"...) are the window's
    // own. A name never set is 0.
    int32_t Value(const std::string& name) const;
    void SetValue(const std::string& name, int32_t value);

protected:
    LayoutEditor* fEditor = nullptr;
    VLayoutWindow* fArea = nullptr;
    ProgramForm fForm;
    int16_t fResourceId;
    int16_t fTable;
    std::u16string fTitle;
    bool fUserMode = false;
    std::vector<FormPaletteButton*> fButtons;
    VCommandMgr fCommands;
    VTextDropDown* fZoom = nullptr;
    std::map<std::string, int32_t> fValues;
};

// The design environment's editor of a form of the structure, tied to its record.
class CStructFormEditorDlog : public CFormEditorDlog {
public:
    CStructFormEditorDlog(Handle record, int16_t resourceId, const std::u16string& title, int16_t table);
    ~CStructFormEditorDlog() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& name, int32_t value) override;
    bool DoMenuCommand(int16_t menu, int16_t item) override;
    bool SaveIfModified() override;
    Handle DesignWindowRecord() override { return fRecord; }
    void ForgetRecord() { fRecord = nullptr; }

private:
    Handle fRecord;
};

// The user-mode editor of a form of the user resource file.
class CUserFormEditorDlog : public CFormEditorDlog {
public:
    CUserFormEditorDlog(int16_t resourceId, uint16_t formNumber, int16_t resourceFile, const std::u16string& title,
                        int16_t table);
    // The user resource file closes with the window.
    ~CUserFormEditorDlog() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& name, int32_t value) override;
    bool DoMenuCommand(int16_t menu, int16_t item) override;
    bool SaveIfModified() override { return true; }
    Handle DesignWindowRecord() override { return nullptr; }
    uint16_t FormNumber() const { return fFormNumber; }
    int16_t ResourceFile() const { return fResourceFile; }

private:
    uint16_t fFormNumber;
    int16_t fResourceFile;
};

// The pages menu's items for the editor's pages (item n the page n - 1, the shown one
// checked), changed only where they differ.
void FillPageMenu(TbMenu* menu, const LayoutEditor& editor);

// The open form editor windows, in the order they were made.
const std::vector<CFormEditorDlog*>& FormEditorWindows();
// Each open editor with a pending action gets its area's idle event, which runs it; the
// design environment's idle calls it.
void IdleFormEditorWindows();

// Makes the structure editor's editor and opens its window; false (and the window
// gone) when the form cannot be loaded.
bool OpenStructFormEditor(CStructFormEditorDlog* window);
// The user-mode editor; its window stays until closed. False when it cannot open.
bool RunUserFormEditor(CUserFormEditorDlog* window);
// A new window for a kind-2 record (its object is the form's number), not yet open.
CStructFormEditorDlog* NewStructFormEditor(Handle record, const uint8_t* nameRecord);
// The registry's handler of kind 2: 0 opens or brings forward, 2 and 7 close the
// window for that reason, 8 closes it, 19 runs 'PRNT', 'UNDO' or 'REDO'; others go to
// the default handler.
int64_t FormEditorDesignNotify(Handle record, int32_t notification, void* data);
// The editor of the frontmost form editor window (and its record), null when none.
LayoutEditor* FindFrontFormEditor(Handle* record);
CFormEditorDlog* FindFormEditorWindow(Handle record);
void InvalidateFormEditorWindows();
// After the style sheets changed: every open form editor's objects take them again.
void ReapplyStyleSheetsEverywhere();
// Opens form `form` of table `table` in the design form editor (made or brought
// forward); false when nothing opened.
bool OpenFormInEditor(int16_t table, int16_t form);
// Design > Forms and File > Open > Form...: the chooser of the tables and their forms.
void ChooseFormToEdit();
// The body of the language's user form editor: 0 opened; -9754 refused here; -9757 no
// form of that name in the table; -9756 no user resource file; -9752 no such form
// resource; -9759 the file cannot be taken.
int16_t OpenUserFormEditor(int16_t table, int16_t form, const std::u16string& name, const std::u16string& file);

// The form editor's settings: 'FOpt' `number` of the program's resources, a 32-bit
// value (a 16-bit one read as such); `fallback` when it was never stored or is damaged.
// 1003 the Shift step of the arrow keys (20), 1005 to 1011 the display options new
// editors start with (on).
int32_t FormEditorSetting(int16_t number, int32_t fallback);
// False when the program's resource file would not take it. The byte and 16-bit forms
// store the settings that are a byte or a 16-bit value as such (read back alike).
bool SetFormEditorSetting(int16_t number, int32_t value);
bool SetFormEditorByte(int16_t number, uint8_t value);
bool SetFormEditorShort(int16_t number, int16_t value);

// A form resource changed: every design form editor window in the registry is told.
void FormResourceChanged(int16_t resourceId);
// Closes the method window open for the method (saving it), unregisters it and
// rebuilds the Windows menu; false when none was open. Editor operations call it
// before an object's method is deleted or renumbered.
bool CloseMethodWindow(int16_t methodNumber);
// True while CloseMethodWindow is closing one.
bool ClosingMethodWindow();
// The 16 by 16 box at the point and the rectangle, in the front form editor's area.
void InvalidateMarkAndRect(TbPoint point, const TbRect& rect);
// The two 16-pixel boxes at the bottom corners of the rectangle, where the scroll bars
// meet the frame, in the front form editor's area.
void InvalidateCornerBoxes(const TbRect& rect);
// A scroll bar's step: the part goes to the editor the bar belongs to.
void ForwardControlAction(VScrollBar* control, int16_t part);
// The form editors' print record: the program's current one, taken once.
Handle EnsureEditorPrintRecord();
// Every form editor window closed, each saving its form.
void CloseAllFormEditors();

// The window's commands in the program: Design > Forms, File > Open > Form..., the
// editor's menus while it is in front, the registry's kind-2 handler and the user form
// editor entry of TheFormEditorServices().
void InstallFormEditorWindows();
void StopFormEditorWindows();
