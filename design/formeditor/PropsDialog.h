// The form editor's floating property window, one for the whole program: the property
// list of the selected objects of the form editor in front (of the form itself when
// nothing is selected), the object chooser above it ("dropObject", stepped by
// "pl_b_moins" and "pl_b_plus"), the domains that choose which sections are listed,
// and the show-themes choice ("chkThemes"). An edited value goes to the editor's
// ApplyProperty, one undo step. The sections' expanded flags are kept in 'PRLA' 0 of
// the user's settings file and used at the next opening.
#pragma once

#include "design/formeditor/FormPropertiesDialog.h"
#include "design/formobjects/PropertyList.h"
#include "forms/runtime/ProgramForms.h"
#include "framework/windows/VDial7Q.h"
#include "framework/windows/VPlugIn.h"
#include "framework/windows/VWindow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LayoutEditor;
class LayoutObject;
struct LayoutPropertyValue;
class PropsDialog;
class VTextDropDown;

// Sets property `id` on one object (its geometry, name and themes too); false when the
// object does not take it.
bool SetObjectProperty(LayoutEditor& editor, LayoutObject* o, int32_t id, const LayoutPropertyValue& value,
    bool* redraw);

// The form's own property `id` as the list shows it with nothing selected: events,
// markers, name, look, size choice and sizes; false when it has no value.
bool GetFormPropertyValue(LayoutEditor& editor, int32_t id, LayoutPropertyValue* value);
// The size choice's rows in the form property texts: the objects and margins, the size given.
inline constexpr int16_t kObjectsSizeItem = 48;
inline constexpr int16_t kSizeGivenItem = 49;

inline constexpr const char* kPropsDialogForm = "PropertyList";
inline constexpr const char* kUserPropsDialogForm = "PropertyList_EF";
inline constexpr const char* kPropsListArea = "listProps";
inline constexpr ResType kDomainType = MakeOSType('X', 'D', 'O', 'M');
inline constexpr int16_t kFirstDomain = 1000;
// The object rows that leave their action to the editor's next idle moment.
inline constexpr int32_t kMethodButtonProperty = 245;
inline constexpr int32_t kVariableSetUpProperty = 280;
// The object chooser's first two items: the form, then a separator ('STR#' 803).
inline constexpr int16_t kObjectNamesList = 803;
// The Form menu of the form editor: its second item opens the window.
// A colour property (222, 224, 236, 442, 443) whose value asks for a colour (above
// 0xFFFFFF, low bits 2): the colour dialog starts from the first selected object's
// colour (the back colour for 222, the fore colour for the others) and its answer
// (0x00RRGGBB) becomes the value. False when the dialog was cancelled; true, the value
// unchanged, for other ids and values.
bool ChooseAskedColor(LayoutEditor& editor, int32_t id, int32_t* number);

inline constexpr int16_t kFormMenu = 289;
inline constexpr int16_t kObjectPropertiesItem = 2;
// The commands of the window's own controls.
enum : int32_t {
    kObjectChooserCommand = 9101,
    kPreviousObjectCommand = 9102,
    kNextObjectCommand = 9103,
    kShowThemesCommand = 9104,
    kDomainCommand = 9105,
};

// The list's area of the window's form: the list is its only content.
class PropsPlugIn : public VPlugIn {
public:
    explicit PropsPlugIn(VObject* dialog);
    PropertyList* List() const { return fList; }
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;

private:
    PropertyList* fList = nullptr;
};

// The window the dialog draws into.
class PropsWindow : public VWindow {
public:
    explicit PropsWindow(PropsDialog* dialog);
    // The controls of the window's form above the list, by their variable names.
    void MakeControls();
    VControl* Control(const std::string& name) const;
    VCommandMgr& Commands() { return fCommands; }
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    bool CloseBoxPressed() override;
    // Keys go to the focus of the list's area, which keeps its own.
    int32_t KeyDown(const TbEventRecord& key) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    VCommand* FindCommand(int32_t id) override;

private:
    void PlaceControls(int16_t redraw);

    PropsDialog* fDialog;
    VCommandMgr fCommands;
    std::vector<std::pair<std::string, VControl*>> fControls;
};

class PropsDialog : public VDial7Q {
public:
    explicit PropsDialog(const char* formName);
    ~PropsDialog() override;

    // Makes the window, applies the current domain and the saved state, shows it.
    bool Open();
    void CloseWindow();
    // The editor shown (null: none) and whether the rows are rebuilt.
    void SetEditor(LayoutEditor* editor, bool refresh = true);
    LayoutEditor* Editor() const { return fEditor; }
    // The editor went: nothing of it is touched again.
    void ForgetEditor(const LayoutEditor* editor);
    // The object chooser, the list and the values brought up to date.
    void Refresh(bool rebuildChooser);
    // The values of the rows in use from the selection (mixed where they differ).
    void FillValues();
    // A command of the list changed: the editor sets it.
    void PropertyChanged(int32_t id, VCommand& command);
    // "pl_b_plus" (+1) and "pl_b_moins" (-1); false (a beep) out of range.
    bool StepObject(int32_t step);
    // Item 1 the form (nothing selected), item n > 1 the object of entry n.
    void ChooseObject(int32_t item);
    void ChooseDomain(int32_t index);
    void SetShowThemes(bool on);

    VPlugIn* CreatePlugIn(const VString& areaName) override;
    PropsPlugIn* PlugIn() const { return fPlugIn; }
    PropertyList* List() const { return fPlugIn ? fPlugIn->List() : nullptr; }
    PropsWindow* Window() const { return fWindow; }
    const ProgramForm& Form() const { return fForm; }
    const std::vector<std::string>& ObjectNames() const { return fObjectNames; }
    const std::vector<LayoutObject*>& ObjectRefs() const { return fObjectRefs; }
    int32_t ObjectChoice() const { return fObjectChoice; }
    int32_t DomainIndex() const { return fDomain; }
    // The object chooser's display (1 names, 2 editable objects with their data
    // source) and sort (1 creation order, 2 alphabetical) options.
    static int32_t displayOption;
    static int32_t sortOption;

private:
    void BuildObjectChoices();
    void SelectChooserItem();
    // The object chooser's control shows the names and the choice.
    void ShowChooser();
    void SaveState();

    LayoutEditor* fEditor = nullptr;
    PropsPlugIn* fPlugIn = nullptr;
    PropsWindow* fWindow = nullptr;
    ProgramForm fForm;
    int16_t fTable = -1;
    std::vector<std::string> fObjectNames;
    std::vector<LayoutObject*> fObjectRefs;
    int32_t fObjectChoice = 1;
    int32_t fDomain = 0;
    bool fBuilt = false;
};

class StructPropsDialog : public PropsDialog {
public:
    StructPropsDialog() : PropsDialog(kPropsDialogForm) { }
};

class UserPropsDialog : public PropsDialog {
public:
    UserPropsDialog() : PropsDialog(kUserPropsDialogForm) { }
};

// The open property window, null when closed.
PropsDialog* ThePropsDialog();
// Opens the window (or brings it up) showing the editor.
PropsDialog* OpenPropsDialog(LayoutEditor* editor);
void ClosePropsDialog();

// The domains, built once: 'XDOM' 1000, 1001, ... up to the first missing one past
// 1001; 1000 and 1001 have defaults when missing.
const std::vector<std::unique_ptr<CCustomThemeList>>& PropertyDomains();
void ReleasePropertyDomains();

// 'PRLA' 0 as the program holds it: read from the user's settings file on first use,
// written there again by SavePropertyListState.
std::vector<uint8_t>& PropertyListState();
bool SavePropertyListState();
void ForgetPropertyListState();

// A numeric property value as text and back: kind 5 empty, 1 a real, 11 a time, 4 a
// date.
struct PropertyNumber {
    uint8_t kind = 5;
    double real = 0;
    int32_t time = 0;         // seconds
    int16_t day = 0, month = 0, year = 0;
};
std::string PropertyNumberText(const PropertyNumber& value);
PropertyNumber ParsePropertyNumber(const std::string& text);
