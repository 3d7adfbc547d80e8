// Loading and saving forms and methods kept as resources: a method's code as one
// 'CC7Q' resource, a form as one 'FO7Q' resource, its fonts in 'FON#' of the same id.
// Resources come from the structure file through the design storage, or, while the
// process works on the program's internal dialogs, from the toolbox resource chain.
//
// 'CC7Q' (numbers in host order, as the design storage hands them over):
//   0   8  frame: top, left, bottom, right (16-bit each)
//   8   2  line count n (signed; |n| lines follow, the sign is kept as stored)
//   then per line: 2 bytes length L (1 or more), L bytes of the tokenised line
// Loaded, a method is a handle of |n| 32-bit handle slots, one handle per line.
//
// 'FO7Q': FORM in its first four bytes (either byte order) is the form editor's chunk
// format; otherwise a 16-bit version that must be 13, a 16-bit page count and pages
// of the older layout, which this system does not read (error 9001).
//
// 'FON#' (big-endian): a 16-bit count, then per entry a 16-bit font number and a
// Pascal name, each entry padded to an even length. In memory an entry is 64 bytes:
// the number (0), the name (2, at most 59 characters), the number found for the name
// on this system (62).
//
// The form record in memory (host order; 4-byte handle slots):
//   8    1  kind 17
//   58   2  page count
//   60   2  subform number (0: none)
//   62  32  subform name (Pascal)
//   94   2  table of the subform
//   114  2, 116 2  sizes
//   160  8 per page: page handle, second handle
// It starts at 170 bytes and grows to page count x 52 + 222 when pages are read.
// Object records carry their kind byte at offset 8.
#pragma once

#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

inline constexpr OSErr kBadComponentResource = -1;
inline constexpr OSErr kBadFormResource = 9001;
inline constexpr int32_t kComponentHeader = 10;
inline constexpr int32_t kFormRecordSize = 170;
inline constexpr uint8_t kFormKind = 17;
inline constexpr int32_t kObjectKindOffset = 8;
inline constexpr int32_t kFormPageCountOffset = 58;
inline constexpr int32_t kFormSubformOffset = 60;
inline constexpr int32_t kFormSubformNameOffset = 62;
inline constexpr int32_t kFormSubformTableOffset = 94;
inline constexpr int32_t kFormPageTableOffset = 160;
inline constexpr int32_t kFontEntrySize = 64;
inline constexpr int32_t kFontEntryFoundOffset = 62;
inline constexpr int16_t kFormatVersion13 = 13;

// Methods.
OSErr ParseComponentResource(const void* data, int32_t size, Handle* lines, int16_t* count, TbRect* frame);
Handle LoadComponentResource(int16_t id, int16_t* count, TbRect* frame);
Handle LoadComponentFromApplication(int16_t id, int16_t* count, TbRect* frame);
// Appends the 'CC7Q' bytes of a method to h; false at the first memory error.
bool AppendComponentData(Handle h, const TbRect& frame, int16_t count, Handle lines);
// Writes the method as 'CC7Q' id (a new id when *id is 0, returned); frame null
// stores an empty rectangle.
OSErr SaveComponentResource(int16_t* id, Handle lines, int16_t count, const TbRect* frame);
// Disposes every line handle and the list.
void DisposeComponentLines(Handle lines, int16_t count);

// Forms.
Handle NewFormRecord();
// A fresh object record of a kind (1, 3-6, 9-11, 17-20), null for other kinds.
Handle NewFormObject(uint8_t kind);
int32_t FormObjectSize(uint8_t kind);
// Whether resource data holds a chunk form (FORM in either byte order).
bool IsChunkForm(const void* data, int32_t size);
// Loads form `id` (by name first when name is given); the record becomes the last
// loaded form. loadedIds guards subforms against forms that contain themselves.
OSErr LoadFormResource(int16_t id, std::vector<int16_t>* loadedIds, bool loadSubforms, ConstStringPtr name);
Handle LastLoadedForm();
OSErr LoadSubforms(Handle form, std::vector<int16_t>* loadedIds);
// Frees a form record and its page handles.
void DisposeFormRecord(Handle form);

// Font lists.
OSErr ParseFontList(const void* data, int32_t size, std::vector<uint8_t>* entries);
// Sets each entry's found number from its name; the font number a text object should
// use for a stored number then comes from FoundFontNumber.
void RemapFontsFromList(std::vector<uint8_t>& entries);
int16_t FoundFontNumber(const std::vector<uint8_t>& entries, int16_t stored);
// Sets the found numbers, keeps the entries with the form (FormFontEntries) and
// replaces the font number of each text object on every page of the form by the
// found one (through RenumberChainFonts, one call per page).
void RemapFontsFromList(Handle form, std::vector<uint8_t>& entries);
// The font list kept with a loaded form, null when it had none; it goes with
// DisposeFormRecord.
const std::vector<uint8_t>* FormFontEntries(Handle form);

// A form list as a table's definition stores it ('TF7Q', host order in memory): a
// 16-bit entry count in a 6-byte head, then 270 bytes per entry, each beginning with
// the form's 32-byte Pascal name. A count beyond what the handle holds is cut to it.
inline constexpr int32_t kTableFormListHead = 6;
inline constexpr int32_t kTableFormListEntrySize = 270;
// The 1-based index of the entry of that name, else defaultIndex.
int16_t FindFormByName(ConstStringPtr name, int16_t defaultIndex, Handle formList);
// FindFormByName in the form list of table `table` (TableFormList), 0 when the name
// is empty or nothing matches.
int16_t FindTableFormByName(int16_t table, ConstStringPtr name);

// Replace the id by the structure's current number for a form ('FO7Q') or a method
// ('CC7Q'); true when it changed.
bool RemapFormId(int16_t* id);
bool RemapMethodId(int16_t* id);

void InitGlobalSearchSettings();
Handle GlobalSearchSettings();

// What these need of the shell, the design storage, the debugger and the method code;
// the defaults are a program without internal dialogs, hooks or registrations.
struct FormResourceServices {
    std::function<bool()> InternalDialogMode = [] { return false; };
    // The structure's current number for a form or method resource of the given
    // number (the design storage's resource-number map); the number itself when the
    // structure keeps no other.
    std::function<int16_t(ResType type, int16_t number)> ResourceNumberMap = [](ResType, int16_t number) {
        return number;
    };
    // The form list (an element list of 32-byte names first) of a table, null when none.
    std::function<Handle(int16_t table)> TableFormList = [](int16_t) -> Handle { return nullptr; };
    // The table's form list was changed in memory (the design storage saves it).
    std::function<void(int16_t table)> FormListChanged = [](int16_t) {};
    // The port of the hidden window that forms are loaded in; the default is a hidden
    // window of its own, made on first use.
    std::function<TbPort*()> HiddenWindowPort = DefaultHiddenWindowPort;
    static TbPort* DefaultHiddenWindowPort();
    // Walks the object chain that starts at `firstObject` (one page of a form) and
    // replaces the font number of each text object by renumber(its number). The
    // form runtime, which owns the object records, fills it; until then a chain is
    // left as it is.
    std::function<void(Handle firstObject, const std::function<int16_t(int16_t)>& renumber)> RenumberChainFonts =
        [](Handle, const std::function<int16_t(int16_t)>&) {};
    // Set while the language runtime's value hook is installed: methods are not read.
    std::function<bool()> RuntimeHookInstalled = [] { return false; };
    // A method's lines were loaded from resource `id`; a method's lines are about to
    // be disposed (DisposeComponentLines).
    std::function<void(int16_t id, Handle loaded)> RegisterLoadedMethod = [](int16_t, Handle) {};
    std::function<void(Handle lines)> ForgetLoadedMethod = [](Handle) {};
    // A form record was loaded from resource `id`; a record is about to be disposed.
    std::function<void(int16_t id, Handle form)> RegisterLoadedForm = [](int16_t, Handle) {};
    std::function<void(Handle form)> ForgetLoadedForm = [](Handle) {};
    std::function<void(Handle form)> FormPostLoad = [](Handle) {};
    // Clears the references of every table to method id (and their cached code).
    std::function<void(int16_t id)> ReleaseMethodReferences = [](int16_t) {};
    // The id of the subform named `name` in table `table`, 0 when none.
    std::function<int16_t(int16_t table, ConstStringPtr name)> SubformIdByName = [](int16_t, ConstStringPtr) -> int16_t {
        return 0;
    };
};
FormResourceServices& TheFormResourceServices();
