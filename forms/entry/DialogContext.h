// The handle of an internal dialog, its dialog scope, and its variables by name.
//
// A dialog's variables live in a set of their own (or in the calling process's set).
// Every operation that touches them by name first makes the dialog's set the
// process's table, clears the compiled-code hooks, makes the dialog's resource file
// current and sets the process's dialog modes (the dialog scope), and puts everything
// back afterwards, on every path out. The hooks are per process, so a dialog scope
// that yields never takes variable access away from another process.
#pragma once

#include "language/runtime/CompiledMode.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <set>
#include <string>

class V7QVariables;
class saisierec;
struct TbEventRecord;
struct TbWindow;
struct DialogRecord;

// Called with the dialog and an event; true when it took the event.
using DialogEventFilter = bool (*)(DialogRecord* dialog, TbEventRecord* event);

struct DialogScopeRecord {
    V7QVariables* savedTable = nullptr;
    int16_t savedResourceFile = 0;
    uint8_t savedModes[3] = {};
    CompiledVariableHooks savedHooks;
    bool switched = false;
    DialogScopeRecord* next = nullptr;
    uint8_t contextSwitch = 0;  // SwitchDialogScopeForContexts: 1 suspended, 2 entered
};

struct DialogRecord {
    saisierec* context = nullptr;        // owned; its dialog field points back here
    V7QVariables* variables = nullptr;   // one reference held
    DialogEventFilter eventFilter = nullptr;
    DialogRecord* nextDialog = nullptr;      // older in the list of open dialogs
    DialogRecord* previousDialog = nullptr;  // newer
    int16_t kind = 1;                     // 1, 2 or 3; kind 1 never remembers its place
    uint8_t closed = 1;                   // until opened, and again once unloaded
    uint8_t pendingResize = 0;
    uint8_t wantsEditMenu = 1;
    uint8_t editMenuInstalled = 0;
    Handle editMenu = nullptr;            // while installed
    int16_t updateCount = 0;
    int32_t action = 0;
    int16_t resourceFile = 0;
    int16_t formId = 0;
    uint8_t formName[32] = {};
    DialogScopeRecord* scopeChain = nullptr;
    TbWindow* parentWindow = nullptr;     // set between NewDialogContext and OpenDialog
    uint32_t apiId = 0;                   // its id in the plug-in gateway (0: none)
    int32_t ownerValue = 0;               // the caller's value (selectors 258 and 259)
    // A list box's new choice or double click ends the loop with its name (the dialogs
    // run by name, which act between rounds).
    uint8_t listsEndLoop = 0;
    // The list columns a click in which ends the loop too; the column of the list
    // click that ended it (its variable name) and whether it was a double click.
    std::set<std::string> clickColumns;
    std::string clickedColumn;
    bool doubleClicked = false;
    // The variables given as switches ("0" or "1") by a caller of the text form, read
    // back as numbers.
    std::set<std::string> formSwitches;
    // The loop's round ended at a drop on an object (the drop record tells from where).
    bool dropEnded = false;
    // The name of the form run by name, whose menu routine (SetFormMenuProc) is asked.
    std::string runName;
};
using DialogHandle = DialogRecord*;

// Private: a new empty set; else the process's table with one more reference.
DialogHandle NewDialogContext(bool privateVariables);
// Releases the set's reference, destroys the entry context and frees the handle
// without unloading (null: nothing).
void DisposeDialogHandle(DialogHandle dialog);

// The three mode bytes of the running process: own-resources, dialog set current,
// force a full switch.
void SaveProcessModes(uint8_t save[3], bool first, bool second, bool third);
void RestoreProcessModes(const uint8_t save[3]);

void EnterDialogScope(DialogHandle dialog, DialogScopeRecord& record);
void LeaveDialogScope(DialogHandle dialog, DialogScopeRecord& record);
// Steps out of an active dialog scope to the set and hooks that were current before
// the first one (modes 0, 0, 0), and back.
void SuspendDialogScope(DialogHandle dialog, DialogScopeRecord& record);
void ResumeDialogScope(DialogHandle dialog, DialogScopeRecord& record);
// Around methods of another context: from a dialog's context to one that is not a
// dialog's, the scope is suspended; to a dialog's context, its scope is entered. The
// restore does the reverse of what the switch did.
void SwitchDialogScopeForContexts(saisierec* from, saisierec* to, DialogScopeRecord& record);
void RestoreDialogScopeForContexts(saisierec* from, saisierec* to, DialogScopeRecord& record);

// Enter on construction, leave on destruction.
class DialogScope {
public:
    explicit DialogScope(DialogHandle dialog) : fDialog(dialog) { EnterDialogScope(fDialog, fRecord); }
    ~DialogScope() { LeaveDialogScope(fDialog, fRecord); }
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;

private:
    DialogHandle fDialog;
    DialogScopeRecord fRecord;
};

// The place a kind 2 or 3 dialog remembers: resource 'x001' named after its form,
// top, left, bottom, right (16-bit, big-endian), in the shared resource file. False
// when nothing was read or stored (kind 1, no form name, the file not available).
bool StoreDialogPosition(DialogHandle dialog, const int16_t rect[4]);
bool ReadDialogPosition(DialogHandle dialog, int16_t rect[4]);

// --- Variables by name (names cut to 255 characters, compared as variable names) ---
int32_t GetDialogLong(DialogHandle dialog, const char* name);
void SetDialogLong(DialogHandle dialog, const char* name, int32_t value);
void GetDialogReal(DialogHandle dialog, const char* name, double* value);
void SetDialogReal(DialogHandle dialog, const char* name, double value);
void GetDialogDate(DialogHandle dialog, const char* name, uint8_t date[6]);
void SetDialogDate(DialogHandle dialog, const char* name, const uint8_t date[6]);
int32_t GetDialogTime(DialogHandle dialog, const char* name);
void SetDialogTime(DialogHandle dialog, const char* name, int32_t seconds);
// Into a 256-byte Pascal buffer.
void GetDialogText(DialogHandle dialog, const char* name, StringPtr out);
// A new handle of exactly the characters, owned by the caller; null when empty.
Handle GetDialogTextHandle(DialogHandle dialog, const char* name);
void SetDialogText(DialogHandle dialog, const char* name, const char* text);
// The handle is copied (null: the empty text).
void SetDialogTextHandle(DialogHandle dialog, const char* name, Handle text);
void SetDialogPicture(DialogHandle dialog, const char* name, Handle picture);
// From the dialog's own set (no scope, no locals); `out` is a full record. The
// value is a shallow copy: the set keeps owning its handles.
bool GetDialogVariable(DialogHandle dialog, const char* name, LanguageValue& out);
bool GetDialogVariableInto(DialogHandle dialog, ConstStringPtr name, LanguageValue& out);
// The set takes over the value's handles; clear first frees the old value's.
bool SetDialogVariable(DialogHandle dialog, const char* name, const LanguageValue& value, bool clearFirst);

bool EnableDialogVariable(DialogHandle dialog, const char* name, bool enable);
bool IsDialogVariableEnabled(DialogHandle dialog, const char* name);
void MarkDialogVariable(DialogHandle dialog, const char* name);

// --- Array variables by name: read, changed, stored back; an index below 0 or above
// the count appends. Not 0 when the variable holds another type (nothing stored). ---
void ClearDialogTextArray(DialogHandle dialog, const char* name);
void ClearDialogLongArray(DialogHandle dialog, const char* name);
void ClearDialogRealArray(DialogHandle dialog, const char* name);
void ClearDialogDateArray(DialogHandle dialog, const char* name);
void ClearDialogBooleanArray(DialogHandle dialog, const char* name);
void ClearDialogStringArray(DialogHandle dialog, const char* name, int32_t elementSize);
int32_t SetDialogTextArrayElement(DialogHandle dialog, const char* name, int32_t n, ConstStringPtr text);
int32_t SetDialogNumberArrayElement(DialogHandle dialog, const char* name, int32_t n, double x);
int32_t SetDialogLongArrayElement(DialogHandle dialog, const char* name, int32_t n, int32_t x);
int32_t SetDialogBooleanArrayElement(DialogHandle dialog, const char* name, int32_t n, bool x);
void ClearDialogPictureArray(DialogHandle dialog, const char* name);
int32_t SetDialogTextArrayElementHandle(DialogHandle dialog, const char* name, int32_t n, Handle text);
int32_t SetDialogPictureArrayElement(DialogHandle dialog, const char* name, int32_t n, Handle picture);
int32_t SetDialogDateArrayElement(DialogHandle dialog, const char* name, int32_t n, const uint8_t date[6]);
// Each picture resource appended as a duplicate; the resource released.
void AppendPicturesToDialogArray(DialogHandle dialog, const char* name, int16_t count, const int16_t* pictureIds);
// The non-empty names of the resources of that type in the open files, in index order.
void FillDialogTextArrayFromResourceNames(DialogHandle dialog, const char* name, ResType type);
void SortDialogArray(DialogHandle dialog, const char* name, int16_t direction);
void DeleteDialogArrayElements(DialogHandle dialog, const char* name, int32_t from, int32_t count);
// The strings 1, 2, ... of the 'STR#' list up to the first empty one.
void FillDialogTextArrayFromStringList(DialogHandle dialog, const char* name, int16_t listId);
// The 'TXT#' resource: a 16-bit count, then zero-terminated texts; reading stops at
// the end of the data. Nothing stored when the resource is missing.
void FillDialogTextArrayFromTextList(DialogHandle dialog, const char* name, int16_t resourceId);
// The text of every item of the menu: the menu bar's menu of that id, else its menu
// resource (loaded for the call). Nothing stored when neither exists.
void FillDialogTextArrayFromMenu(DialogHandle dialog, const char* name, int16_t menuId);
// The structure's table names (31 characters each) in table order; in visible order
// the tables marked invisible are left out.
void FillDialogTextArrayWithTables(DialogHandle dialog, const char* name, bool visibleOrder);
// The table's field names the same way (in visible order without invisible fields);
// with a type string, only the fields whose type character occurs in it.
// A field type's character: its number as a digit, from 10 on a letter from 'A' (an
// alphanumeric field '0', a long integer '9', a time 'B').
char FieldTypeCharacter(uint8_t type);
void FillDialogTextArrayWithFields(DialogHandle dialog, const char* name, int16_t table, bool visibleOrder,
                                   const std::string* fieldTypes = nullptr);
// Mode 0: one element per line; 1: the first tab column of every line; 2: one element
// per column of the first line, that column of every line joined by tabs; 3: the
// cells of the first line.
void FillDialogTextArrayFromText(DialogHandle dialog, const char* name, Handle text, int16_t mode);

// The names the dialogs' callbacks compare an ending object name with.
bool MatchObjectName(ConstStringPtr name, const char* other);
