// The form wizard's small kinds of data: field groups (which fields go into a new form,
// and how they are grouped), style sets (how each generated text and field looks),
// button families and the actions of their buttons.
//
// Stored layouts, 16-bit values in host order once loaded (the byte-order templates of
// storage/ResourceByteOrder.cpp convert them: 'StyS' 116, 'FGb#' 134, 'FGa#' 137).
//
// 'StyS' style set: 0 version (1), 2 the set's number (rewritten on loading), 4 count,
//   then the styles, each 20 bytes and a font name (Pascal), padded to even:
//   0 style number, 2 style sheet (0 none), 4 font (-1: by the name), 6 face, 8 size,
//   10 alignment, 12 pattern value, 14 appearance, 16 fore colour, 18 back colour
//   (-10 none), 20 font name.
//   Style numbers: below 1000 in pairs, odd a field, the next even its label (1/2, 3/4,
//   5/6, 7/8 the defaults of the four sample kinds); 1000 to 1005 group boxes, 1006 up
//   titles and other texts, 1012 up buttons and special fields.
//
// 'FGb#' button family: 0 version (1), 2 number (rewritten on loading), 4 style sheet,
//   6 font (-1: by the name at 22), 8 face, 10 size; bytes 12 to 21, stored big-endian
//   whatever the file's order (the template leaves them as bytes): 12 justification
//   (8-bit), 13 look (8-bit), 14 appearance, 16 fore colour index, 18 back colour index,
//   20 button size; 22 font name (Pascal, 66 bytes); 88 count; 90 the buttons, 102
//   bytes each: 0 label (Pascal, 64 bytes), 64 action; bytes 66 to 101 big-endian as
//   above: 66 button kind (1 to 6), 68 picture number, 70 second text (Pascal, 32).
//
// 'FGa#' 851 action list: 4 count, then per action 0 number, 2 standard action code,
//   4 'cc7q' method number (0 none), 6 kind mask (bit k-1: offered for kind k), 8, 9, 10
//   three button settings, 12 method text length L, 14 the text, then the object name,
//   the label (also the tip's name, cut to 15) and the tip text (Pascal strings).
#pragma once

#include "design/explorer/ExplorerGroups.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class LayoutEditor;
class LayoutObject;

inline constexpr ResType kStyleSetType = MakeOSType('S', 't', 'y', 'S');
inline constexpr ResType kButtonFamilyType = MakeOSType('F', 'G', 'b', '#');
inline constexpr ResType kActionListType = MakeOSType('F', 'G', 'a', '#');
inline constexpr ResType kActionMethodType = MakeOSType('c', 'c', '7', 'q');
inline constexpr int16_t kActionListNumber = 851;
inline constexpr int32_t kStyleEntryHead = 20;
inline constexpr int32_t kFamilyHead = 90;
inline constexpr int32_t kFamilyButtonSize = 102;
// A sample's button record: family, position, count, then 68-byte entries (action,
// custom-label flag, label of 64 bytes).
inline constexpr int32_t kButtonRecordHead = 6;
inline constexpr int32_t kButtonEntrySize = 68;
inline constexpr int16_t kNoBackColor = -10;

// ---- Field groups

struct FieldGroupItem {
    int16_t table = 0; // 0: the form's own table
    int16_t field = 0;
};

class AFieldGroup {
public:
    AFieldGroup(int16_t formTable, const std::string& name = {});
    int32_t Count() const { return int32_t(fItems.size()); }
    bool Unnamed() const { return fName.empty(); }
    const std::string& Name() const { return fName; }
    int16_t FormTable() const { return fTable; }
    void Add(int16_t table, int16_t field) { fItems.push_back({ table, field }); }
    const FieldGroupItem& At(int32_t i) const { return fItems[size_t(i)]; }

private:
    int16_t fTable = 0;
    std::string fName; // at most 31 characters
    std::vector<FieldGroupItem> fItems;
};

using AFieldGroupArray = std::vector<std::unique_ptr<AFieldGroup>>;

// One top-level line of the new-form dialogs' groups list: a field, or a group node
// with its fields below it.
struct GroupsListLine {
    bool group = false;
    std::string text;       // a group node's name
    int16_t table = 0;      // a field's table number
    int16_t field = 0;
    std::vector<GroupsListLine> children;
};

// Consecutive loose fields share one unnamed group; each group node is a named group
// of its children; the order is the list's.
void RebuildFieldGroups(const std::vector<GroupsListLine>& list, int16_t formTable, AFieldGroupArray* groups);

// ---- Style sets

struct StyleFont {
    int16_t font = 1, size = 9, face = 0, justification = 0, styleSheet = 0;
};

class AStyleSet {
public:
    AStyleSet(Handle data, int16_t number);
    ~AStyleSet();
    AStyleSet(const AStyleSet&) = delete;
    AStyleSet& operator=(const AStyleSet&) = delete;

    int16_t Number() const { return fNumber; }
    int16_t Count() const;
    void SetDefaultBase(int16_t base) { fBase = base; }
    int16_t DefaultBase() const { return fBase; }
    bool Changed() const { return fChanged; }
    // The entry of the style, else of its fall-back (the default base, plus one for an
    // even number or one of 1000 and up); none in a set of fewer than two styles.
    const uint8_t* FindStyle(int16_t style) const;
    bool HasStyle(int16_t style) const;
    // The entry with that number, added as a copy of its fall-back when missing; the
    // data before the edit are kept until EndEdit.
    uint8_t* AddStyle(int16_t style);
    void EndEdit(bool keep);
    // Writes the set into the structure (a built-in one, or any when forced, as a new
    // 'StyS'); the set's number after saving (0 when it could not be written).
    int16_t Save(bool force);
    // The style's font, size, face and alignment (fall-back applied; defaults without).
    StyleFont FontOf(int16_t style) const;
    void ApplyToObject(LayoutObject* object, int16_t style) const;
    // The current port's font, size and face from the style.
    void ApplyToPort(int16_t style) const;
    // Counted: the data are locked by the first and unlocked by the last.
    void Lock();
    void Unlock();
    int16_t LockCount() const { return fLocks; }
    // A new object of the editor showing the style: a field of the table's first simple
    // field (odd numbers below 1000), a label (even), a group box (1000-1005), a button
    // variable (1019), else a text with the table's name; sized to its content.
    LayoutObject* MakeStyleObject(LayoutEditor* editor, int16_t style, int16_t table) const;
    Handle Data() const { return fData; }

private:
    const uint8_t* Exact(int16_t style) const;
    // Every entry the count claims lies within the data.
    bool Sound() const;

    Handle fData = nullptr;
    Handle fSaved = nullptr;
    int16_t fLocks = 0;
    int16_t fBase = 1;
    int16_t fNumber = 0;
    bool fChanged = false;
};

// Positive numbers: the program's sets; 0 and below: 'StyS' minus it of the structure.
std::unique_ptr<AStyleSet> LoadStyleSet(int16_t number);
// The first field of the table of type 0, 1, 4, 8, 9, 11 or 25 (1 when none).
int16_t FirstSimpleField(int16_t table);

// ---- Button families

class AButtonFamily {
public:
    AButtonFamily(Handle data, const std::string& name);
    ~AButtonFamily();
    AButtonFamily(const AButtonFamily&) = delete;
    AButtonFamily& operator=(const AButtonFamily&) = delete;

    const std::string& Name() const { return fName; }
    int16_t Number() const;
    int16_t Count() const;
    int16_t ActionAt(int16_t i) const;
    // The entry of the button with that action, null when none.
    const uint8_t* EntryOf(int16_t action) const;
    int16_t NextAction(int16_t action) const;
    int16_t PreviousAction(int16_t action) const;
    void ClampAction(int16_t* action) const;
    std::string GetButtonName(int16_t action) const;
    int16_t ButtonSize() const;
    StyleFont Font() const;
    int16_t LookNumber() const;
    int16_t Appearance() const;
    int16_t ForeIndex() const;
    int16_t BackIndex() const;
    Handle Data() const { return fData; }
    // A picture of the family's button of the action as a preview makes it (the
    // caller's); none without data or when nothing could be drawn.
    Handle MakePreviewPicture(LayoutEditor* editor, int16_t action) const;

private:
    Handle fData = nullptr;
    std::string fName;
};

// Number 0 gives none; 0 and below read the structure's 'FGb#' minus it.
std::unique_ptr<AButtonFamily> LoadButtonFamily(const AStyleSet* styles, int16_t number);
bool GetButtonFamilyInfo(int16_t n, int16_t* number, std::string* name);
int16_t FindButtonFamilyByName(const std::string& name);
// The built-in families sorted by name with their numbers.
std::vector<std::pair<std::string, int16_t>> ButtonFamilyNames();
// A copy of a sample's button record (6 bytes and 68 per button); null when short.
Handle CopyButtonRecord(const uint8_t* record, int32_t available);
// The target becomes exactly offset plus the source's size, the source copied there.
bool AppendHandleData(Handle source, Handle target, int32_t offset);

// ---- Button actions

struct ActionEntry {
    int16_t number = 0, code = 0, method = 0, kindMask = 0;
    uint8_t settings[3] {};
    std::string text;       // the method's source
    std::string objectName; // Mac Roman
    std::string label;
    std::string tip;
};

// The actions of 'FGa#' 851 (loaded once); empty when the list is missing.
const std::vector<ActionEntry>& ActionList();
const ActionEntry* FindAction(int16_t number);
std::string GetActionLabel(int16_t number);
// The actions offered for samples of the kind, by label.
std::vector<const ActionEntry*> ActionsForKind(int16_t kind);
// The record's buttons that name a known action, in the record's order: the action's
// label, its number and the button's place in the record.
struct ChosenAction {
    std::string label;
    int16_t number = 0;
    int32_t index = 0;
};
void FillChosenActions(Handle record, std::vector<ChosenAction>* list);
// Gives a generated button its action: the code and the action's object name (made
// unique in the form); unless `nameOnly`, the settings, the tip and a copy of the
// action's method as a new object method of the structure.
void ApplyAction(const ActionEntry& action, LayoutObject* button, bool nameOnly);
// Compiles the action methods the program has no 'cc7q' of into the per-user overlay;
// the number added (a negative number: the overlay could not be written).
int32_t InstallActionMethods();
// Forgets the loaded action list (tests, a changed overlay).
void ForgetActionList();

// ---- Small helpers the wizard shares

std::string PascalText(const uint8_t* p, size_t most = 255);
void SetPascal(uint8_t* out, const std::string& text, size_t most);
inline int16_t Read16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Write16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }
int16_t ReadBig16(const uint8_t* p);
// A copy of a resource of the program's files (null when missing), with its name.
Handle ProgramResourceCopy(ResType type, int16_t id, std::string* name = nullptr);
// A copy of a resource of the open structure (null when missing).
Handle StructureResourceCopy(ResType type, int16_t id);
// Whether a structure with its resource file is open (StructureFileScope of
// design/explorer/ExplorerGroups.h makes it current).
bool HaveStructureFile();
// Colour index codes (0-7 classic, 256 up the palette, 1000/1001 automatic) as object
// colours.
int32_t ObjectColorOfIndex(int16_t code, bool back);
