// The window-opening commands and the form-object commands kept with the XML commands.
//
// 153 OpenProcessWindow(left; top; right; bottom {; type {; title {; close method}}})
// opens a window for the current process and answers its reference (the window's id;
// 0 none); without parameters it brings the process's current window to the front
// and answers it. A negative type asks for the floating variant of the type; types
// 1984 to 1992 are taken as 720 to 728. An empty rectangle takes the size the input-
// form command stored for the next window, once.
//
// 675 OpenFormWindow(table; form {; type {; left {; top}}}) opens a window of the
// table's form through the same step: the form's size (as an entry loads it), at the
// given place, else where the user's window of that form last closed (kept per user
// in the structure's 'POSW' of the form's number), else centred in the client area;
// type 8 unless given; a form the table does not have answers 0 with OK 0.
//
// 194 ApplyTextToFormObjects(object reference; text) gives every matching object of
// the current form the text as its title; 916 PassNumberPairsToFormObject(object
// reference {; number {; < or >}}...) hands the numbers and their flags (2 after "<",
// 1 after ">", 0 else) to the form routine. The reference is the star followed by an
// object name, or a variable or field.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

struct TbWindow;
struct CommandCall;
class VFormContext;
struct LanguageValueRecord;

inline constexpr int16_t kCmdOpenProcessWindow = 153;
inline constexpr int16_t kCmdOpenFormWindow = 675;
inline constexpr int16_t kCmdApplyTextToFormObjects = 194;
inline constexpr int16_t kCmdPassNumberPairsToFormObject = 916;

// The reference value of the windows the command opens: -1111 for type 32, 8 else.
inline constexpr int32_t kPlainWindowReference = -1111;

// What a window type gives the opening step.
struct ProcessWindowType {
    int32_t type = 1;     // the window definition
    int32_t kind = 1;     // the process-window kind (1 document, 2 palette, 4 modal, 8 plain)
    bool negative = false;
};
ProcessWindowType ProcessWindowTypeOf(int32_t requested);

// Opens the window (rect in screen coordinates) as the process's current window; null
// when it could not be made. The process's default title, its stored size and the
// floating request are cleared whatever happened.
TbWindow* OpenWindowForProcess(const TbRect& rect, const ProcessWindowType& type, ConstStringPtr title,
                               ConstStringPtr closeMethod);
// The reference the commands answer for a window, and back.
int32_t ProcessWindowReference(TbWindow* window);
TbWindow* WindowOfReference(int32_t reference);

// The input-form command's size for the next window of the current process.
void StoreNextWindowSize(uint16_t width, uint16_t height);
void SetDefaultWindowTitle(ConstStringPtr title);

// ReadFormObjectReference, which reads the reference, is the form runtime's
// (forms/runtime/ObjectCommands.h).

// The form routine that takes the number pairs: the form runtime's ApplyFormObjectPairs
// (tests put their own); null, nothing takes them and the method is told.
using FormObjectPairsRoutine = std::function<void(VFormContext* form, const LanguageValueRecord* pointer,
                                                  ConstStringPtr name, const std::vector<int32_t>& numbers,
                                                  const std::vector<int32_t>& flags)>;
FormObjectPairsRoutine& TheFormObjectPairsRoutine();

// Where the form windows' places are read and kept: the structure's 'POSW' for the
// current user, unless a test puts its own.
struct FormWindowPlaces {
    std::function<bool(int16_t formId, TbRect* rect)> Kept;
    std::function<void(int16_t formId, const TbRect& rect)> Keep;
};
FormWindowPlaces& TheFormWindowPlaces();

void RegisterWindowCommands();
void UnregisterWindowCommands();
