// The designer's groups of design objects and the trash. A group's contents are its
// record ('#GRP', id the group's number, the resource name its name): the header 252,
// one entry per object (its kind word and the object's number; a form's entry the
// table's code and the form number), the terminator -1. The trash is the group of
// record 0. A group lists the tables, forms and methods of the group manager (which
// owns them) and its sub-groups (which the manager owns too).
#pragma once

#include "design/explorer/ExplorerItems.h"

#include <cstdint>
#include <vector>

using Object7QList = std::vector<Object7Q*>;

inline constexpr ResType kGroupRecordType = "#GRP"_os;
inline constexpr ResType kModuleRecordType = "#MOD"_os;
inline constexpr ResType kModuleGroupRecordType = "#GMO"_os;
inline constexpr int16_t kGroupHeader = 252;
inline constexpr int16_t kGroupTerminator = -1;
inline constexpr int16_t kTrashGroupId = 0;

// The structure's resource file current for the scope's time (group records and
// their names live there).
class StructureFileScope {
public:
    StructureFileScope();
    ~StructureFileScope();
    StructureFileScope(const StructureFileScope&) = delete;
    StructureFileScope& operator=(const StructureFileScope&) = delete;

private:
    int16_t fSaved = 0;
};

// One entry of a group record.
struct GroupEntry {
    int16_t kind = 0;
    int16_t number = 0; // a form's: its form number
    int16_t table = 0;  // a form's: its table's code
    bool operator==(const GroupEntry& o) const { return kind == o.kind && number == o.number && table == o.table; }
};
// The data words after an entry's kind word.
int16_t GroupEntryDataWords(int16_t kind);
// The entries of a record of `count` words, read until the terminator or the end,
// whichever comes first; an entry the end cuts short ends the record. A first word
// 252, 253 or 254 is the header (into `version`); any other is the first entry's kind
// (and the version). Entries of the unused kinds (25, 26, 27, 30 and unknown ones) are
// skipped.
// `unmodelled` (when given) receives the words of the entries of every other kind than
// tables, methods, forms and groups, each with its data words, so that a group written
// again keeps what this program does not show.
std::vector<GroupEntry> DecodeGroupRecord(const int16_t* words, int32_t count, int16_t* version = nullptr,
                                          std::vector<int16_t>* unmodelled = nullptr);
// The header 252, the entries, the `unmodelled` words kept from reading, the terminator.
std::vector<int16_t> EncodeGroupRecord(const std::vector<GroupEntry>& entries,
                                       const std::vector<int16_t>& unmodelled = {});

class Object7QGroup : public Object7Q {
public:
    Object7QGroup(int32_t id, ConstStringPtr name);
    ~Object7QGroup() override = default;

    const uint8_t* GetStoredName() override { return fName; }
    void GetName(StringPtr out, bool flag) override;
    void Rename(ConstStringPtr name) override;
    void GetDisplayName(StringPtr out) override { out[0] = 0; }
    int16_t GetKindCode() override { return kItemGroup; }
    int32_t GetIconId() override { return 620; }
    // Its icon, kind, name and object count, then a section line per kind it holds.
    void Draw(const TbRect& rect) override;
    // Its comment ('GRHE' of its number) in the open Explorer's comment area; read-only
    // for the trash and a module's groups.
    void ShowComment(bool editable) override;
    // Every table, form, method and sub-group it holds, then itself.
    void MarkTrashed() override;
    // Not into itself, its parent, a group inside it, nor across a module.
    bool CanAccept(Object7Q* target) override;
    bool CanDelete() override;
    bool CanDrag() override { return !Trashed(); }
    bool IsHidden() override { return fHidden != 0; }
    bool HasContents() override { return CountOfKind(kItemTable) > 0; }
    bool HasNestedContents() override { return CountOfKind(kItemMethod) + CountOfKind(kItemForm) > 0; }
    // Into the trash: its contents trashed, then itself under a free trash name; back:
    // its contents restored, then itself under its plain name (a taken one numbered).
    bool SetTrashed(bool on, bool flag) override;

    // The record written: false when it could not be (a record is made first when the
    // group has none; its id becomes the group's number).
    virtual bool Save();
    // The list of a kind: tables, methods, forms and sub-groups; null for the others.
    Object7QList* ListFor(int16_t kind);
    // Sorted in, this group its parent (nothing saved).
    void Insert(Object7Q* item);
    // Out of the group without being destroyed, its parent cleared; the group saved.
    void Detach(Object7Q* item);
    // The record read (the manager's items found by number); with `inTrash` what it
    // holds is marked trashed.
    void LoadContents(bool inTrash);
    // The items of every list.
    int32_t CountObjects();
    // The items of a kind here and in the sub-groups.
    int32_t CountOfKind(int16_t kind);
    // Whether `group` lies anywhere inside this one.
    bool Contains(Object7Q* group);

protected:
    Object7QList fTables, fMethods, fForms, fGroups;
    uint8_t fHidden = 0;
    int16_t fVersion = kGroupHeader;
    // Entries of kinds the group does not hold as items, written back as they were read.
    std::vector<int16_t> fUnmodelled;
    uint8_t fName[32] = { 0 };
};

// A component module loaded into the structure: a group of its own record type that
// the designer sees but never changes, renames, trashes or drops anything into.
class Object7QModule : public Object7QGroup {
public:
    // Whether a 'MOD4' of the module's id exists is noted at construction.
    Object7QModule(int32_t id, ConstStringPtr name);
    // 'STR#' 445/1.
    void GetKindLabel(StringPtr out, bool singular) override;
    int32_t GetIconId() override { return 606; }
    void Rename(ConstStringPtr) override {}
    bool IsInModule() override { return true; }
    bool IsModuleStateClear() override { return fHasModuleMap == 0; }
    bool CanDelete() override { return false; }
    bool CanDrag() override { return false; }
    OSType GetContainerType() override { return kModuleRecordType; }
    bool SetTrashed(bool, bool) override { return false; }
    // The module's record is the module's: nothing is written.
    bool Save() override { return true; }

protected:
    uint8_t fHasModuleMap = 0;
};

// A group inside a component module: hidden from the lists the Explorer fills.
class Object7QModuleGroup : public Object7QModule {
public:
    Object7QModuleGroup(int32_t id, ConstStringPtr name);
    // 'STR#' 437/23.
    void GetKindLabel(StringPtr out, bool singular) override;
    int32_t GetIconId() override { return 620; }
    OSType GetContainerType() override { return kModuleGroupRecordType; }
};

class Object7QTrash : public Object7QGroup {
public:
    explicit Object7QTrash(ConstStringPtr name) : Object7QGroup(kTrashGroupId, name) {}
    // 'STR#' 437/33, singular.
    void GetName(StringPtr out, bool flag) override;
    int32_t GetIconId() override { return 463; }
    bool CanDelete() override { return false; }
    bool CanDrag() override { return false; }
    bool SetTrashed(bool, bool) override { return false; }
};
