// The form-driven tool bar of the design environment (page 1) and the user environment
// (page 2): the program's form "ToolBar" (resources/ToolBar.forms.txt) run without a
// loop through VDial7Q. A button click becomes an application event posted to the
// process that carries out the command; between clicks each button follows the enabled
// state of the menu command it stands for.
//
// VDial7Q keeps no window of its own, so the tool bar draws its page's buttons itself
// into the tool bar window, from the same objects the form holds (name, title, action
// value), and turns a click on one into the form's object event.
#pragma once

#include "engine/database/VDial7Q.h"
#include "toolbox/Events.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TbWindow;

inline constexpr const char* kToolBarFormName = "ToolBar";

// One object of a page of the form as the tool bar draws it.
struct ToolBarFormButton {
    const char* name;
    const char* title;
    int16_t page;   // 1 design, 2 user
    int32_t action; // the value the click puts into "vActionDV" / "vActionUD"
};
const std::vector<ToolBarFormButton>& ToolBarFormButtons();

// What the click handler asks of the design environment: the page an explorer window
// shows (1 tables, 2 forms, 3 methods; 0 none). Filled by the explorer.
std::function<int16_t(TbWindow* explorer)>& TheExplorerPageOfWindow();

class Dial7QToolBar : public VDial7Q {
public:
    explicit Dial7QToolBar(VObject* owner);

    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    bool IsFloating() const { return true; }

    void OpenToolBarForm();
    void CloseToolBarForm();
    // The point under "BtnTBnewObject" in global coordinates (its bottom-left when
    // takePoint), for the pop-up of new objects.
    void GetNewObjectMenuPoint(TbPoint* point, bool takeRect, bool takePoint);
    void Refresh(bool userEnvironmentRunning);
    // The Edit menu's Cut, Copy (and Paste with text on the clipboard) while the tool
    // bar's own window is in front; false otherwise.
    bool UpdateEditMenu();

    // -1 at construction, 0 the design page, 1 the user page, 2 neither.
    int16_t PageIndicator() const { return page_; }
    // The second event entry: the object event came from the form's own routing.
    void SetSecondEntry(bool on) { secondEntry_ = on; }

    // The window it draws in (the tool bar's) and its drawing and clicks.
    void SetWindow(TbWindow* window) { window_ = window; }
    TbRect ButtonRect(size_t index) const; // of ToolBarFormButtons(), empty when not on the page
    void Draw();
    bool Click(const TbEventRecord& event);
    TbRect Bounds() const { return bounds_; }

private:
    void Post(uint32_t code, int32_t argument, bool toDesign);
    void KeepInStep(const char* object, int32_t command);
    uint32_t DesignCodeFor(int32_t action) const;

    int16_t page_ = -1;
    uint32_t lastRefresh_ = 0;
    bool refreshed_ = false;
    bool secondEntry_ = false;
    bool changed_ = false;
    TbWindow* window_ = nullptr;
    TbRect bounds_ { 0, 0, 0, 0 };
};
