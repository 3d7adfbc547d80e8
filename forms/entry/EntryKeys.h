// The keyboard side of record entry and the rules of the entry focus: which key
// accepts or cancels the entry, which keys move the focus and in which order, when
// the focused object is asked to let go, how a method's focus request is applied after
// the event and which object has the focus when a form is shown.
#pragma once

#include <cstdint>

class saisierec;
class VFormObject;
struct TbEventRecord;

// How the focus is given.
enum : int16_t {
    kFocusInitial = 0,
    kFocusShortcut = 1,
    kFocusTab = 2,
    kFocusRequest = 3,
};

void KeyDownInEntry(saisierec& context, TbEventRecord& event);
bool PressShortcutObject(saisierec& context, const TbEventRecord& event);
// mode 1: the focus is to move; 0: the entry is cancelled.
bool ValidateCurrentObject(saisierec& context, int16_t mode);
bool SetEntryFocus(saisierec& context, VFormObject* object, int16_t how);
void MoveEntryFocus(saisierec& context, bool forward);
void SetInitialFocus(saisierec& context, VFormObject* object);
void ApplyFocusRequest(saisierec& context);
// Form event 4 for a leave request; answers the refusal flag.
bool RunLeaveEvent(saisierec& context);

// Whether an event is the accept, cancel or list shortcut of the user environment.
bool IsAcceptKey(const TbEventRecord& event);
bool IsCancelKey(const TbEventRecord& event);
bool IsListActionKey(const TbEventRecord& event);
