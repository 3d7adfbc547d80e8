// VCommand: one user command of a window or tool pane (an id, a title, an enabled
// state, a current value, an optional list of choices), found by id through a frame's
// FindCommand, which climbs to the window and its command handler. The controls,
// menus and menu bars that show a command are its users: whoever changes the command
// changes it here, and the command tells every other user to show the new state.
//
// A radio group is a leader command whose value is the id of the selected member;
// the members' values are 1 for the selected one, 0 for the others, 2 for all when
// the leader's value is -97 (mixed).
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VString.h"

#include <cstdint>
#include <memory>
#include <vector>

class VValue;
class VArrayValue;
class VFrame;
class VWindow;
class VControl;
class VCommand;

// The value that marks every member of a group as mixed.
constexpr int32_t kCommandMixed = -97;

// A menu or a menu bar that shows a command: told when the command changes and when
// it goes.
class VCommandUser {
public:
    virtual ~VCommandUser() = default;
    virtual void CommandUpdated(VCommand& command) = 0;
    virtual void CommandGone(VCommand& command) = 0;
};

class VCommand : public VObject {
public:
    explicit VCommand(int32_t id) : fId(id) { }
    VCommand(int32_t id, const VString& title, bool isGroup = false);
    VCommand(const VCommand&) = delete;
    VCommand& operator=(const VCommand&) = delete;
    // The users still showing the command forget it; the value and owned choices go.
    ~VCommand() override;

    int32_t GetId() const { return fId; }
    bool IsEnabled() const { return fEnabled; }
    bool IsGroup() const { return fGroup; }
    VCommand* GetLeader() const { return fLeader; }
    void SetLeader(VCommand* leader) { fLeader = leader; }
    const std::vector<VCommand*>& GetMembers() const { return fMembers; }
    // Only for a group leader.
    void AddMember(VCommand* member);
    VArrayValue* GetChoices() const { return fChoices; }

    void AddControl(VControl* control);
    void RemoveControl(VControl* control);
    void AddMenu(VCommandUser* menu);
    void RemoveMenu(VCommandUser* menu);
    void AddMenuBar(VCommandUser* bar);
    void RemoveMenuBar(VCommandUser* bar);
    int32_t CountControls() const { return int32_t(fControls.size()); }

    // Every control but exceptControl is told of the change (redrawn with mode
    // `notify`); every menu and menu bar updates its entry of the command.
    void NotifyUsers(VObject* exceptControl, bool notify);

    // Unchanged: nothing.
    void SetEnabled(bool on, bool notify);
    // Null without a value.
    VValue* GetValue() const { return fValue.get(); }
    bool IsValueNull() const;
    // Groups: see the header. `adopt` takes the value over, else a copy is kept.
    void SetValue(VObject* sender, VValue* value, bool adopt, bool notify);
    // The value becomes a long (any other kind is replaced); an equal long changes
    // nothing and answers 0, a change answers 1.
    int32_t SetLong(VObject* sender, int32_t value, bool notify);
    int32_t GetLong() const;
    // The value becomes a string able to hold the text; equal text answers 0.
    int32_t SetString(VObject* sender, const VString& text, bool notify);
    // Menus and menu bars are updated (controls are not).
    void SetTitle(const VString& text);
    void GetTitle(VString& text) const;
    // The value as text; cleared without a value.
    void GetValueText(VString& text) const;
    void SetChoices(VArrayValue* choices, bool notOwned);
    // The value takes choice `index` (from 1), of the choices' element kind.
    void SelectChoice(VObject* sender, int32_t index, bool notify);
    void ClearValue(VObject* sender, bool notify);
    // The position (from 1) of the value (the command's own when null) among the
    // choices; 0 when absent or without choices.
    int32_t FindChoice(const VValue* value) const;
    // Id, title, enabled and group flags, a clone of the value, the choices (cloned
    // unless not owned) and the leader.
    void CopyFrom(const VCommand& other);

    // How many times users were told of a change or the title changed.
    uint32_t GetChangeCount() const { return fChanges; }

private:
    // Makes the value a long and sets it, without telling anyone.
    void StoreLong(int32_t value);

    int32_t fId;
    std::unique_ptr<VStr<255>> fTitle;
    bool fEnabled = true;
    bool fGroup = false;
    bool fChoicesNotOwned = false;
    std::unique_ptr<VValue> fValue;
    VArrayValue* fChoices = nullptr;
    std::vector<VControl*> fControls;
    std::vector<VCommandUser*> fMenus;
    std::vector<VCommandUser*> fMenuBars;
    VCommand* fLeader = nullptr;
    std::vector<VCommand*> fMembers;
    uint32_t fChanges = 0;
};

// The object a window asks for commands and for the notifications it does not answer
// itself. Attach and Detach tell it which window it serves.
class VCommandHandler : public VObject {
public:
    ~VCommandHandler() override = default;
    virtual VCommand* FindCommand(int32_t id) = 0;
    virtual bool HandleNotify(VFrame* sender, int32_t code, intptr_t data)
    {
        (void)sender;
        (void)code;
        (void)data;
        return false;
    }
    virtual void Attach(VWindow*) { }
    virtual void Detach(VWindow*) { }
};
