// VCommand: one user command of a window or tool pane (an id, a title, an enabled
// state and a current value), found by id through a frame's FindCommand, which climbs
// to the window and its command handler. What is here is the state that frames read
// and change; the controls and menus that show a command register with it when they
// exist, and are told of each change then.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VString.h"

#include <cstdint>
#include <memory>

class VValue;
class VFrame;
class VWindow;

class VCommand : public VObject {
public:
    explicit VCommand(int32_t id) : fId(id) { }
    VCommand(int32_t id, const VString& title);
    ~VCommand() override;

    int32_t GetId() const { return fId; }
    bool IsEnabled() const { return fEnabled; }
    // Unchanged: nothing.
    void SetEnabled(bool on, bool notify);
    // Null without a value.
    VValue* GetValue() const { return fValue.get(); }
    bool IsValueNull() const;
    // The value becomes a long (any other kind is replaced); an equal long changes
    // nothing and answers 0, a change answers 1.
    int32_t SetLong(VObject* sender, int32_t value, bool notify);
    int32_t GetLong() const;
    // The value becomes a string able to hold the text; equal text answers 0.
    int32_t SetString(VObject* sender, const VString& text, bool notify);
    void SetTitle(const VString& text);
    void GetTitle(VString& text) const;
    // The value as text; cleared without a value.
    void GetValueText(VString& text) const;
    // How many times users were told of a change (the users come with the controls
    // and menus that show the command).
    uint32_t GetChangeCount() const { return fChanges; }

private:
    void NotifyUsers(VObject* exceptSender, bool notify);

    int32_t fId;
    bool fEnabled = true;
    std::unique_ptr<VStr<255>> fTitle;
    std::unique_ptr<VValue> fValue;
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
