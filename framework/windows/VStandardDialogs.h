// The framework's standard dialogs: a question with an answer to type ("xp_Ask"), an
// alert ("xp_Alert") and a confirmation ("xp_Confirm"), forms of the program's own
// resource files (resources/StandardDialogs.forms.txt), each with a variable set of
// its own. They add no behaviour: their users set "vMessage" (and "vAnswer") through
// the accessors of VDial7Q and run DoModal, whose result is 1 when "bOK" accepted.
#pragma once

#include "framework/windows/VDial7Q.h"

#include <string>
#include <vector>

class VEngineObject;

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

// What an engine object shows, edited on the form "EditEngineObject": on page 1 a
// field of the list of tables and fields "vFields", on page 2 a formula ("vFormula",
// "bEdit" edits it through the engine), on both the display format "vFormat" with the
// predefined formats of the current type in "vFormats": alpha and text (list 156),
// numbers (74), dates (73), times (148), booleans (450), all of them for a formula.
// A date or time format chosen is kept as its number (the other cleared); the others
// as their text. Accepting writes the format, the choices and the field or formula
// back into the object.
class VEngineObjectDialog : public VDial7Q {
public:
    VEngineObjectDialog(VObject* owner, VEngineObject& object);
    ~VEngineObjectDialog() override;

    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnEvent13(const std::string& object, int16_t page, const TbRect& bounds) override;
    void OnAccepted() override;

    int16_t Table() const { return fTable; }
    int16_t Field() const { return fField; }
    int32_t DateChoice() const { return fDateChoice; }
    int32_t TimeChoice() const { return fTimeChoice; }
    const std::string& Format() const { return fFormat; }
    // The list number the current type draws its formats from (0: none).
    int16_t FormatList() const { return fFormatList; }

private:
    void FillFormats();
    void TakeChosenField();

    VEngineObject& fObject;
    int16_t fTable = 1;
    int16_t fField = 1;
    Handle fFormula = nullptr;
    std::string fFormat;
    int32_t fTimeChoice = 0;
    int32_t fDateChoice = 0;
    int16_t fFormatList = 0;
    std::vector<std::string> fFormats;
};
