// The properties of one project method (its name, whether it is hidden, published as
// a web service and in the WSDL, offered to the web server's action URLs, its owner and
// access group) in the dialog on the form "Proc_Info"; accepted, they are written into
// the structure's method table and reach the web-service registry, the explorer's lists
// and the editor windows of the method.
#pragma once

#include "framework/windows/VDial7Q.h"

#include <cstdint>
#include <string>
#include <vector>

class MethodEditor;

inline constexpr const char* kMethodPropertiesForm = "Proc_Info";
// The messages of the dialog: 1 another method has the name, 3 the name is empty.
inline constexpr int16_t kListMethodPropertyMessages = 1314;
// Item 82 of the error texts: a published method's name is no XML name.
inline constexpr int16_t kListErrorTexts = 90;
inline constexpr int16_t kItemNotAnXmlName = 82;
// Item 1: the user may not design, so not open the properties of every method.
inline constexpr int16_t kListDesignRefusals = 3044;

// The flags of a method's record (offset 34); a trashed method has bits 0 and 4.
enum : uint16_t {
    kMethodInvisible = 1 << 0,
    kMethodWebService = 1 << 1,
    kMethodInWsdl = 1 << 2,
    kMethodNotForActions = 1 << 3,
    kMethodUnlisted = 1 << 4,
};

// What the dialog edits, as the method table holds it.
struct MethodPrefs {
    std::string name; // Mac Roman, at most 31 characters stored
    uint16_t flags = 0;
    int16_t owner = 0;
    int16_t group = 0;
};

// The record of the method whose code number is `number` ('TP7Q' 0): false when the
// table has none.
bool ReadMethodPrefs(int16_t number, MethodPrefs& out, int32_t* position = nullptr);
// Applies accepted properties: the hidden and action bits, the owner and the group
// always; the name only when no other method has it, and the name with the web-service
// bits only when a published method's name is a valid XML name (else the user is told
// and both stay). Answers whether the record was found; `nameAfter` the name it keeps.
bool ApplyMethodPrefs(int16_t number, const MethodPrefs& wanted, std::string* nameAfter = nullptr);

class ME_MethodPrefsDialog : public VDial7Q {
public:
    ME_MethodPrefsDialog(int16_t number, const std::string& name);
    void OnOpen() override;
    void OnAccept() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnAccepted() override;
    const MethodPrefs& Chosen() const { return fChosen; }

private:
    int16_t fNumber;
    std::string fName;
    std::vector<std::string> fUsers;
    MethodPrefs fChosen;
};

// Runs the dialog of the method and applies what was accepted; the editor (or, without
// one, every editor of the method) shows the new name. True when accepted.
bool RunMethodPropertiesDialog(int16_t number, std::u16string* name, MethodEditor* editor);
