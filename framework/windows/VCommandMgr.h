// VCommandMgr: the commands of a window or tool pane in an array indexed by id, made
// by hand or loaded from an 'XCOM' resource. It is the window's command handler.
//
// 'XCOM', big-endian:
//     0        s16  count of entries
//     2 + 36k  s32  command id; 0 an unused entry; negative a group leader with id |id|
//     6 + 36k  32   title, a Pascal string of at most 31 characters; ":n,m" names item
//                   m of string list n of the same file, ":n" its 'STR ' n
// A leader's members are the entries of the 'XCOM' resource whose name is the
// leader's title, in the same form. A resource whose entries do not fit its size, or
// with an id beyond 1...32767, or a title longer than its field, is taken as missing.
//
// Ids 1 to 7 are a window's edit commands: bit k - 1 of an edit-flag set belongs to
// command k.
#pragma once

#include "framework/windows/VCommand.h"

#include <cstdint>
#include <vector>

class VResourceFile;

constexpr int32_t kEditCommandCount = 7;
constexpr int32_t kCommandIdMax = 32767;

class VCommandMgr : public VCommandHandler {
public:
    explicit VCommandMgr(VResourceFile* file = nullptr, int16_t id = 0);
    ~VCommandMgr() override;
    VCommandMgr(const VCommandMgr&) = delete;
    VCommandMgr& operator=(const VCommandMgr&) = delete;

    VCommand* FindCommand(int32_t id) override { return GetCommand(id); }

    // Null outside 1...count.
    VCommand* GetCommand(int32_t id) const;
    // Null for an id outside 1...32767 or a slot already taken.
    VCommand* NewCommand(int32_t id, const VString& title);
    void DeleteCommand(int32_t id);
    // Grows to count slots; false when it cannot.
    bool Reserve(int32_t count);
    void Clear();
    int32_t GetSize() const { return int32_t(fSlots.size()); }
    bool IsCommandEnabled(int32_t id) const;

    // Clears the manager and loads 'XCOM' id; false when the resource is missing or
    // malformed (the manager then stays empty).
    bool LoadFromResource(VResourceFile& file, int16_t id);

    VCommand* GetEditCommand(int32_t k) const;
    bool IsEditCommandEnabled(int32_t k) const;
    // The titles of commands 1 and 2 always take the texts; unless forced, equal
    // enabled states change nothing else and answer false.
    bool SetEditCommands(uint32_t flags, const VString& undoTitle, const VString& redoTitle, bool force);

private:
    struct Entry {
        int32_t id;
        uint8_t title[32];
    };
    static bool ParseEntries(const uint8_t* data, int32_t size, std::vector<Entry>& out);
    bool Store(VCommand* command);

    std::vector<VCommand*> fSlots;
};

// A named user command kept in a shared list: a new one takes the place of an earlier
// entry with the same id (which is taken off the list, not deleted).
class VUserCommand : public VObject {
public:
    VUserCommand(std::vector<VUserCommand*>& list, int32_t id, const uint8_t* name);
    ~VUserCommand() override;
    VUserCommand(const VUserCommand&) = delete;
    VUserCommand& operator=(const VUserCommand&) = delete;

    int32_t GetId() const { return fId; }
    const uint8_t* GetName() const { return fName; }

private:
    std::vector<VUserCommand*>* fList;
    int32_t fId;
    uint8_t fName[256] {};
};
