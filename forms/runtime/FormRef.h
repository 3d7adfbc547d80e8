// A reference to one form of a table's form list, with a change stamp, and the page
// chains of a loaded form (the background page chained in front of the page shown).
//
// Form list (stored with the table definition; host order in memory):
//   0  2  entry count, 2 2 the input form's position, 4 2 the output form's (0 none)
//   6  270 per entry, first form at position 1:
//        0 32 name (Pascal), 32 2 form id, 40 2 form method number, 44 2 the group
//        that may use the form (0 everyone), 46 4 two sizes, 54 8 four settings,
//        62 2 the version word (2004: the help value counts), 64 4 help value,
//        68 2 the form's kind (1 to 4, 0 unknown), 70 2 a caller's value, 72 2 the
//        menu bar (0 none, negative: shown with the form), 74 1 a flag byte (bit 5:
//        the form has objects), 76 8 four more settings, 84 1 a set byte, 86 2 the
//        form's owner (a user, or minus a group; 0 none),
//        210 2, 212 2 list settings, 214 46 list block (end, header, detail and break
//        line first), the rest not read here
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

inline constexpr int32_t kFormListHead = 6;
inline constexpr int32_t kFormListEntrySize = 270;
inline constexpr int32_t kFormEntryIdOffset = 32;
inline constexpr int32_t kFormEntryMethodOffset = 40;
inline constexpr int32_t kFormEntryAccessOffset = 44;
inline constexpr int32_t kFormEntrySizesOffset = 46;
inline constexpr int32_t kFormEntrySettingsOffset = 54;
inline constexpr int32_t kFormEntryVersionOffset = 62;
inline constexpr int32_t kFormEntryHelpOffset = 64;
inline constexpr int32_t kFormEntryKindOffset = 68;
inline constexpr int32_t kFormEntryValueOffset = 70;
inline constexpr int32_t kFormEntryMenuBarOffset = 72;
inline constexpr int32_t kFormEntryFormFlagsOffset = 74;
inline constexpr int32_t kFormEntryMoreSettingsOffset = 76;
inline constexpr int32_t kFormEntrySetByteOffset = 84;
inline constexpr int32_t kFormEntryOwnerOffset = 86;
inline constexpr int16_t kFormEntryVersionMark = 2004;
inline constexpr int16_t kFormEntryOtherVersionMark = 13877;
inline constexpr uint8_t kFormEntryHasObjects = 0x20;
inline constexpr int32_t kFormEntryListSettingsOffset = 210;
inline constexpr int32_t kFormEntryListBlockOffset = 214;
inline constexpr int32_t kFormEntryListBlockSize = 46;

// The entries a form list handle really holds: its count, limited to what fits in the
// handle (0 for null or a damaged head).
int16_t FormListCount(Handle list);
// Entry n (1-based) of the list, null outside 1..FormListCount.
const uint8_t* FormListEntry(Handle list, int16_t n);
// The positions of the table's input and output forms the head names; 0 when it names
// none, or a position the list does not hold (a list of no entries has neither).
inline constexpr int32_t kFormListInputAt = 2;
inline constexpr int32_t kFormListOutputAt = 4;
int16_t FormListInputNumber(Handle list);
int16_t FormListOutputNumber(Handle list);
// Writes both into the head (the list is not saved here).
void SetFormListHeadNumbers(Handle list, int16_t input, int16_t output);

class FormRef {
public:
    FormRef() = default;
    // A copy names the same form under a fresh random stamp.
    FormRef(const FormRef& other);
    FormRef& operator=(const FormRef& other) = default;
    ~FormRef() = default;

    void Init(Handle formList);
    void Clear();
    void SetByIndex(int16_t index, ConstStringPtr name);
    int32_t SetById(int16_t formId, ConstStringPtr name);
    // 1-based position of the form id in the list; 0 without list, id or entry.
    int16_t GetIndex() const;
    int32_t GetStamp() const { return stamp_; }
    void SetFormList(Handle list) { formList_ = list; }
    Handle FormList() const { return formList_; }
    int16_t FormId() const { return formId_; }
    ConstStringPtr Name() const { return name_; }

private:
    void SetName(ConstStringPtr name);

    int32_t stamp_ = 0;
    Handle formList_ = nullptr;
    int16_t formId_ = 0;
    uint8_t name_[32] = {};
};

// The first object record of page `page` of a form, with the background page chained
// in front; a handle that is no form is already a chain and comes back as it is.
Handle GetFormPage(Handle formOrChain, int32_t page);
// The first object record with that name (a form: pages 0..n in order, each page's own
// chain), null when none.
Handle FindObjectByName(Handle formOrChain, ConstStringPtr name);
// The same over active objects, by their variable names.
Handle FindActiveObjectByVariable(Handle formOrChain, ConstStringPtr variable);

// The current input and output forms of each table (the commands that choose them set
// them); TableFormIds answers their form ids, 0 for none.
FormRef& TableInputForm(int16_t table);
FormRef& TableOutputForm(int16_t table);
void TableFormIds(int16_t table, int32_t* input, int32_t* output);
void ForgetTableForms();
