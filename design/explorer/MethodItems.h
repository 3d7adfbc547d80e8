// The Explorer's item of a project method: its record in the method table (by index,
// found again by its code number when the table moved), its icon by its attributes,
// its renaming, its trip into the trash and back, and its context menu.
#pragma once

#include "design/explorer/ExplorerItems.h"

// 'MENU' 556: the method item's context menu texts and commands.
inline constexpr int16_t kMethodItemMenu = 556;

class Object7QMethod : public Object7Q {
public:
    Object7QMethod(int32_t index, int32_t number);
    const uint8_t* GetStoredName() override;
    void GetName(StringPtr out, bool flag) override;
    void Rename(ConstStringPtr name) override;
    int16_t GetKindCode() override { return kItemMethod; }
    int32_t GetIconId() override;
    bool CanDelete() override;
    bool IsReadable() override;
    bool SetTrashed(bool on, bool flag) override;
    void BuildContextMenu(TbMenu* menu) override;
    void DoCommand(int16_t command) override;
    bool CanDrag() override { return !Trashed() && !IsInModule(); }
    bool EraseObject() override;

    // The record's index now (-1 when the method is gone).
    int32_t Index();
    bool Readable() const { return fReadable; }
    // The index as last known, without looking the record up again.
    int32_t StoredIndex() const { return fIndex; }
    void SetStoredIndex(int32_t index) { fIndex = index; }

private:
    // The record's attribute word, 0 when the method is gone.
    uint16_t Attributes();
    int32_t fIndex = 0;
    bool fReadable = true;
    // Whether property 1 (bit 0) was set before this session's trash.
    bool fTrashKnown = false;
    bool fHadProperty1 = false;
    uint8_t fName[32] = { 0 };
};
