/*
 * Owns the commands of a window in an array where id n sits in slot n - 1, with null for a free
 * id. Commands enter through Store, either singly from NewCommand or in bulk from
 * LoadFromResource, which parses a resource and then one further resource for each group leader in
 * it. Store takes ownership only when it succeeds, so its callers delete a command it refuses. The
 * edit-command methods are a view of the first seven slots, and VUserCommand keeps a separate list
 * owned by others.
 */
#include "framework/windows/VCommandMgr.h"

#include "framework/files/VResourceFile.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr ResType kCommandResType = "XCOM"_os;
constexpr int32_t kEntrySize = 36;

// The top bytes are widened to unsigned before the shift, since shifting into the sign bit of an
// int is not portable. Bytes FF FF FF F4 give -12, which marks the leader with id 12.
int32_t BigLong(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | p[2] << 8 | p[3]); }

} // namespace

VCommandMgr::VCommandMgr(VResourceFile* file, int16_t id)
{
    // The result of the load is dropped: after a failure the manager is simply empty.
    if (file != nullptr)
        LoadFromResource(*file, id);
}

VCommandMgr::~VCommandMgr() { Clear(); }

VCommand* VCommandMgr::GetCommand(int32_t id) const
{
    if (id < 1 || id > int32_t(fSlots.size()))
        return nullptr;
    return fSlots[size_t(id - 1)];
}

bool VCommandMgr::Reserve(int32_t count)
{
    // The array never shrinks here, and a count at or below the present size, even a negative one,
    // succeeds at once.
    if (count <= int32_t(fSlots.size()))
        return true;
    if (count > kCommandIdMax)
        return false;
    try {
        // New slots start as null, which is how a free id is recognised. If memory runs out, the
        // old slots stay as they were.
        fSlots.resize(size_t(count), nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool VCommandMgr::Store(VCommand* command)
{
    const int32_t id = command->GetId();
    // The order matters: the id is checked before Reserve grows the array, and the slot is read
    // only once it exists. A taken slot is refused, so the first command with an id wins.
    if (id < 1 || id > kCommandIdMax || !Reserve(id) || fSlots[size_t(id - 1)] != nullptr)
        return false;
    fSlots[size_t(id - 1)] = command;
    return true;
}

VCommand* VCommandMgr::NewCommand(int32_t id, const VString& title)
{
    if (id < 1 || id > kCommandIdMax || GetCommand(id) != nullptr)
        return nullptr;
    auto* command = new VCommand(id, title);
    // Store can still fail after the checks above when the array cannot grow.
    if (!Store(command)) {
        delete command;
        return nullptr;
    }
    return command;
}

void VCommandMgr::DeleteCommand(int32_t id)
{
    VCommand* command = GetCommand(id);
    if (command == nullptr)
        return;
    // The slot is emptied before the delete, so a user told that the command is going cannot find
    // it by id any more.
    fSlots[size_t(id - 1)] = nullptr;
    delete command;
}

void VCommandMgr::Clear()
{
    // Members first, so that no leader is asked about a member already gone.
    for (VCommand*& slot : fSlots)
        if (slot != nullptr && slot->GetLeader() != nullptr) {
            // Deleting a member takes it off its leader's list, which needs the leader alive. The
            // slot is then nulled so that the second loop does not delete it again.
            delete slot;
            slot = nullptr;
        }
    for (VCommand* command : fSlots)
        delete command;
    fSlots.clear();
}

bool VCommandMgr::IsCommandEnabled(int32_t id) const
{
    VCommand* command = GetCommand(id);
    return command != nullptr && command->IsEnabled();
}

bool VCommandMgr::ParseEntries(const uint8_t* data, int32_t size, std::vector<Entry>& out)
{
    out.clear();
    if (data == nullptr || size < 2)
        return false;
    const int32_t count = int16_t(data[0] << 8 | data[1]);
    // Three entries need 2 + 3 * 36 = 110 bytes; a longer resource is accepted and its tail
    // ignored.
    if (count < 0 || 2 + int64_t(count) * kEntrySize > size)
        return false;
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* p = data + 2 + k * kEntrySize;
        Entry e;
        e.id = BigLong(p);
        // The lower bound also makes it possible to negate a leader's id without overflow. The
        // title's length byte may be at most 31, as the field has 32 bytes with that byte
        // included. One bad entry rejects the whole resource.
        if (e.id < -kCommandIdMax || e.id > kCommandIdMax || p[4] > 31)
            return false;
        std::memcpy(e.title, p + 4, sizeof e.title);
        out.push_back(e);
    }
    return true;
}

namespace {

// The resource's entries, read while its handle is held; false when malformed.
template <typename Get>
bool ReadEntries(VResourceFile& file, Get get, std::vector<uint8_t>& bytes)
{
    Handle h = get();
    if (h == nullptr || *h == nullptr)
        return false;
    const int32_t size = TbHandleGetSize(h);
    // The bytes are copied so that the handle can be released at once, before parsing and before
    // further resources are read.
    bytes.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + (size > 0 ? size : 0));
    file.ReleaseHandle(h);
    return true;
}

} // namespace

bool VCommandMgr::LoadFromResource(VResourceFile& file, int16_t id)
{
    Clear();
    std::vector<uint8_t> bytes;
    std::vector<Entry> entries;
    if (!ReadEntries(file, [&] { return file.GetResource(kCommandResType, id); }, bytes)
        || !ParseEntries(bytes.data(), int32_t(bytes.size()), entries))
        return false;
    int32_t largest = 0;
    for (const Entry& e : entries) {
        if (e.id == 0)
            continue;
        const int32_t cid = e.id < 0 ? -e.id : e.id;
        // While loading, the array reaches 100 slots beyond the id, capped at 32767: id 7 asks for
        // 107 slots. The last resize trims the surplus.
        if (!Reserve(std::min(cid + 100, kCommandIdMax)))
            break;
        VStr<255> title;
        file.GetStringByRef(title, e.title);
        auto* command = new VCommand(cid, title, e.id < 0);
        // A repeated id is skipped; for a leader, this skips its members too.
        if (!Store(command)) {
            delete command;
            continue;
        }
        largest = std::max(largest, cid);
        if (e.id > 0)
            continue;
        std::vector<uint8_t> memberBytes;
        std::vector<Entry> members;
        // The lookup uses the title bytes as stored in the entry, not the text that GetStringByRef
        // made of them. A missing or malformed member resource leaves a leader without members,
        // and the load still succeeds.
        if (!ReadEntries(file, [&] { return file.GetNamedResourceP(kCommandResType, e.title, nullptr); }, memberBytes)
            || !ParseEntries(memberBytes.data(), int32_t(memberBytes.size()), members))
            continue;
        for (const Entry& m : members) {
            // Groups do not nest: an unused or negative entry in a member list is passed over.
            if (m.id <= 0)
                continue;
            if (!Reserve(std::min(m.id + 100, kCommandIdMax)))
                break;
            VStr<255> memberTitle;
            file.GetStringByRef(memberTitle, m.title);
            auto* member = new VCommand(m.id, memberTitle);
            if (!Store(member)) {
                delete member;
                continue;
            }
            // Both links are needed: selecting a member goes through its leader pointer, and
            // setting the leader's value walks the member list.
            member->SetLeader(command);
            command->AddMember(member);
            largest = std::max(largest, m.id);
        }
    }
    // Every stored id is at most largest, so the cut removes only null slots.
    fSlots.resize(size_t(largest));
    return true;
}

VCommand* VCommandMgr::GetEditCommand(int32_t k) const
{
    return k >= 1 && k <= kEditCommandCount ? GetCommand(k) : nullptr;
}

bool VCommandMgr::IsEditCommandEnabled(int32_t k) const
{
    VCommand* command = GetEditCommand(k);
    return command != nullptr && command->IsEnabled();
}

bool VCommandMgr::SetEditCommands(uint32_t flags, const VString& undoTitle, const VString& redoTitle, bool force)
{
    if (VCommand* undo = GetCommand(1))
        undo->SetTitle(undoTitle);
    if (VCommand* redo = GetCommand(2))
        redo->SetTitle(redoTitle);
    if (!force) {
        bool same = true;
        // Flags of 5 (binary 101) mean commands 1 and 3 on and the rest off. A command that does
        // not exist counts as disabled, so a bit set for it makes the states differ.
        for (int32_t k = 1; k <= kEditCommandCount && same; ++k)
            same = IsEditCommandEnabled(k) == ((flags >> (k - 1) & 1) != 0);
        if (same)
            return false;
    }
    for (int32_t k = 1; k <= kEditCommandCount; ++k)
        if (VCommand* command = GetCommand(k))
            command->SetEnabled((flags >> (k - 1) & 1) != 0, force);
    return true;
}

VUserCommand::VUserCommand(std::vector<VUserCommand*>& list, int32_t id, const uint8_t* name) : fList(&list), fId(id)
{
    // Earlier entries with this id leave the list but are not deleted, so whoever made them still
    // has to do that.
    list.erase(std::remove_if(list.begin(), list.end(), [id](VUserCommand* c) { return c->fId == id; }), list.end());
    list.push_back(this);
    // The first byte is the length, at most 255, so the copy of up to 256 bytes fits fName.
    // Without a name, the zeroed array reads as an empty Pascal string.
    if (name != nullptr)
        std::memcpy(fName, name, size_t(name[0]) + 1);
}

VUserCommand::~VUserCommand()
{
    // Does nothing if a later entry with the same id has already displaced this one. The list must
    // outlive its entries, because it is used here.
    fList->erase(std::remove(fList->begin(), fList->end(), this), fList->end());
}
