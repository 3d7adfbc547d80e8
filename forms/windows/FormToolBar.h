// The form-driven tool bar of the design environment (page 1) and the user environment
// (page 2): the program's form "ToolBar" (resources/ToolBar.forms.txt) run without a
// loop through VDial7Q. A button click becomes an application event posted to the
// process that carries out the command; between clicks each button follows the enabled
// state of the menu command it stands for.
//
// VDial7Q keeps no window of its own, so the tool bar draws and hit-tests the objects of
// the form's shown page itself, in the tool bar's window: their places, titles and
// frames come from the form, their enabled and shown states and values from the
// dialog's variables, and they are drawn through the form runtime's interface objects
// (buttons and frames in the current look). A button's click puts the number its name
// ends with into the page's action variable ("vActionDV", "vActionUD") and is the
// form's object event. The search field takes the keys after a click in it; its
// Return is the object "BtnTBSearch_key13"; "BtnTBsearchPopup" pops up the recent
// searches ("_TB_pup_Search") and puts the chosen one into the field.
#pragma once

#include "engine/database/VDial7Q.h"
#include "forms/runtime/ProgramForms.h"
#include "toolbox/Events.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TbWindow;
struct TbTextEdit;

inline constexpr const char* kToolBarFormName = "ToolBar";

// What the click handler asks of the design environment: the page an explorer window
// shows (1 tables, 2 forms, 3 methods; 0 none). Filled by the explorer.
std::function<int16_t(TbWindow* explorer)>& TheExplorerPageOfWindow();

class Dial7QToolBar : public VDial7Q {
public:
    explicit Dial7QToolBar(VObject* owner);
    ~Dial7QToolBar() override;

    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    bool IsFloating() const { return true; }

    // Reads the form's objects, then opens the dialog.
    void OpenToolBarForm();
    void CloseToolBarForm();
    // The point under "BtnTBnewObject" in global coordinates (its bottom-left when
    // takePoint), for the pop-up of new objects.
    void GetNewObjectMenuPoint(TbPoint* point, bool takeRect, bool takePoint);
    void Refresh(bool userEnvironmentRunning);
    // The Edit menu's Cut, Copy (and Paste with text on the clipboard) while the tool
    // bar's own window is in front or its search field has the keys; false otherwise.
    bool UpdateEditMenu();

    // -1 at construction, 0 the design page, 1 the user page, 2 neither.
    int16_t PageIndicator() const { return page_; }
    // The second event entry: the object event came from the form's own routing.
    void SetSecondEntry(bool on) { secondEntry_ = on; }

    // The window it draws in (the tool bar's), its drawing, clicks, keys and idle time.
    void SetWindow(TbWindow* window);
    void Draw();
    // A mouse-down in the tool bar's window (true: taken); a press anywhere else takes
    // the keys from the search field.
    bool Click(const TbEventRecord& event);
    // A key while the search field has the keys: true when taken.
    bool Key(const TbEventRecord& event);
    bool HasKeys() const { return edit_ != nullptr; }
    // Cut (4), Copy (5) or Paste (6) of the Edit menu on the search field while it has
    // the keys: true when taken. A paste that would pass 255 characters does nothing.
    bool EditCommand(int16_t item);
    void LoseKeys();
    void Idle();

    // The form's objects as read at the opening, in the form's order.
    const std::vector<ProgramFormObject>& Objects() const { return objects_; }
    // The rectangle of an object of the shown page in the window; empty when there is
    // none of that name.
    TbRect ObjectRect(const std::string& name) const;

private:
    void Post(uint32_t code, int32_t argument, bool toDesign);
    void KeepInStep(const char* object, int32_t command);
    uint32_t DesignCodeFor(int32_t action) const;
    bool OnShownPage(const ProgramFormObject& object) const;
    void DrawObject(const ProgramFormObject& object, bool pressed);
    void DrawSearchField();
    // A press with Shift extends the selection of a field that has the keys.
    void TakeKeys(const ProgramFormObject& field, TbPoint local, bool extend);
    void PopUpRecentSearches(const ProgramFormObject& button);
    const ProgramFormObject* Find(const std::string& name) const;

    std::vector<ProgramFormObject> objects_;
    int16_t page_ = -1;
    uint32_t lastRefresh_ = 0;
    bool refreshed_ = false;
    bool secondEntry_ = false;
    bool changed_ = false;
    TbWindow* window_ = nullptr;
    TbTextEdit* edit_ = nullptr; // the search field's while it has the keys
};
