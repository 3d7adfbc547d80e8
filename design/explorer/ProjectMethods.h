// Project methods outside the method editor: the dialog that names a new method and
// chooses its editor, making a method (File > New > Method, the Explorer, or by
// program), renaming one and carrying the name to its windows, and setting one
// property on every method whose name matches a pattern.
//
// The method table is 'TP7Q' 0 of the structure, 44-byte records in host order in
// memory: name (32-byte Pascal string), code number at 32 ('CC7Q', 0 until first
// saved), attributes at 34, owner at 38. Every write of it ends by telling the
// language that its methods changed.
#pragma once

#include "design/methodeditor/MethodProperties.h"

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

inline constexpr int32_t kMethodRecordBytes = 44;
inline constexpr int32_t kMethodNumberAt = 32;
inline constexpr int32_t kMethodAttributesAt = 34;
inline constexpr int32_t kMethodOwnerAt = 38;
// A new record is not offered to web action URLs until its properties say so.
inline constexpr uint16_t kNewMethodAttributes = kMethodNotForActions;
// 'STR#' 1172: 1 a name another method has, 3 an empty name. 'STR#' 90/82: a name that
// is no web-service name. 'STR#' 77/6: the new method's proposed name before its
// number. 'STR#' 3044/1: designers and administrators only.
inline constexpr int16_t kMethodNameAlerts = 1172;
inline constexpr int16_t kProposedNameList = 77, kProposedNameItem = 6;
inline constexpr int16_t kWebNameList = 90, kWebNameItem = 82;
inline constexpr int16_t kDesignRightsList = 3044;
// 'STR#' 1078: the properties of the several-methods dialog, in the order 8, 7, 9, 6.
inline constexpr int16_t kMethodPropertyList = 1078;
// Editor kinds the new method dialog answers.
inline constexpr int16_t kListingEditor = 2, kFlowchartEditor = 3;

// The number of records of the method table.
int32_t ProjectMethodCount();
// A copy of record `index` (0-based) into 44 bytes; false outside the table.
bool ReadMethodRecord(int32_t index, uint8_t* record);
// The 0-based index of the method with that name (the name comparison), -1 for none;
// `except` is left out of the search.
int32_t FindMethodIndexByName(ConstStringPtr name, int32_t except = -1);
// The 0-based index of the method with that code number, -1 for none.
int32_t FindMethodIndexByNumber(int16_t number);
// The one writer of new records: appended with `name` (cut to 31), `number`, the
// attributes (a new method's 8 unless given) and the current user's attribute as owner;
// the new index, -1 when the table could not be written.
int32_t AppendMethodRecord(ConstStringPtr name, int16_t number, uint16_t attributes = kNewMethodAttributes);
// A designer's deletion of the method of that code number for good: asked first
// ('STR#' 447/8) unless `noAsk`; an open editor of it closed unsaved; its record, its
// code and its comment removed; the group manager told. False when refused, asked
// away or not there.
bool DeleteProjectMethod(int16_t number, bool noAsk);
// Record `index` removed; false when it is not there or the table was not written.
bool RemoveMethodRecord(int32_t index);
// Record `index` changed in place by `change` and the table written; false when it is
// not there or the write failed.
bool ChangeMethodRecord(int32_t index, const std::function<void(uint8_t* record)>& change);

struct NewMethodAnswer {
    bool accepted = false;
    bool cancelled = true;
    int16_t editorKind = kListingEditor;
    int32_t group = 0;
};
// "ProcType" (naming a method: `nameBuffer` proposes and receives the name, at most 31
// characters; an empty or taken name keeps the dialog open) or "ProcType2" (only the
// kind). With `title`, it receives 'STR#' 36/5 followed by the name.
NewMethodAnswer RunNewMethodDialog(StringPtr nameBuffer, bool naming, StringPtr title = nullptr);
class ACodeDesc;
// The owner of new code that is a project method (OpenCodeEditor), and of code without
// an owner.
inline constexpr int32_t kNewProjectMethodOwner = -2, kNoCodeOwner = -1;
// The editor on code (consumes `code`): refused with 'STR#' 3044/1 for a user outside
// the code's access `group` (0 none) and with 'STR#' 444/1 for code a module hides; an
// editor open on it comes to the front; number 0 makes the code first (a project method
// with `owner` kNewProjectMethodOwner: named through "ProcType" into `nameBuffer`, its
// record, found by that name, given the code's number), refused with 'STR#' 92/4 in a
// structure that cannot change; `changed` is set when code was made. False when nothing
// opened.
bool OpenCodeEditor(int16_t group, int32_t owner, int16_t number, ConstStringPtr title, StringPtr nameBuffer,
                    bool* changed, ACodeDesc* code);
// File > New > Method: a record proposed, named through "ProcType", its code made and
// the editor opened on it; a cancel removes the record again. The new index, -1 when
// nothing was made.
int32_t NewProjectMethod();
// A method made: its code from `text` (tokenised line by line) and its record named
// `name` (at most 31 characters); the new index (and `number`), -1 when it could not be
// made (told with an alert; nothing stays behind).
int32_t MakeProjectMethod(ConstStringPtr name, const char* text, int16_t* number);
// By program: 1 (nothing made) without name or text, or for a taken name (with the
// alert); 2 when the editor it opened was cancelled; else 0. The name is cut to 30.
int16_t CreateProjectMethod(const char* name, const char* text, bool openEditor);
// A new name for the method with that code number; a refused name is replaced in
// `name` by the method's current name. False when refused.
bool RenameMethod(int16_t number, StringPtr name);
// Every open editor on the method retitled: 'STR#' 36/5 and the method's name.
void UpdateMethodWindowTitles(int16_t number);
// Property `type` (1 to 4) set to `value` on every method whose name matches
// `pattern` (all methods when null or empty).
void SetMethodAttribute(int16_t type, bool value, ConstStringPtr pattern);
// The several-methods dialog "Proc_Info_All" (designers and administrators only).
void RunMethodPropertiesForAll();
