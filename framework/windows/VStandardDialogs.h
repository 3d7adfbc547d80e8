// The framework's standard dialogs: a question with an answer to type ("xp_Ask"), an
// alert ("xp_Alert") and a confirmation ("xp_Confirm"), forms of the program's own
// resource files (resources/StandardDialogs.forms.txt), each with a variable set of
// its own. They add no behaviour: their users set "vMessage" (and "vAnswer") through
// the accessors of VDial7Q and run DoModal, whose result is 1 when "bOK" accepted.
#pragma once

#include "framework/windows/VDial7Q.h"

inline constexpr const char* kAskDialogForm = "xp_Ask";
inline constexpr const char* kAlertDialogForm = "xp_Alert";
inline constexpr const char* kConfirmDialogForm = "xp_Confirm";
inline constexpr const char* kEngineObjectDialogForm = "EditEngineObject";
// The titles of the engine-object dialog's two pages.
inline constexpr int16_t kEngineObjectPagesList = 11003;

class VAskDialog : public VDial7Q {
public:
    explicit VAskDialog(VObject* owner) : VDial7Q(owner, kAskDialogForm, 1) { }
};

class VAlertDialog : public VDial7Q {
public:
    explicit VAlertDialog(VObject* owner) : VDial7Q(owner, kAlertDialogForm, 1) { }
};

class VConfirmDialog : public VDial7Q {
public:
    explicit VConfirmDialog(VObject* owner) : VDial7Q(owner, kConfirmDialogForm, 1) { }
};
