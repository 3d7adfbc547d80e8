// Blocks shared between instances over host shared memory, announced in the user's
// settings store.
#include "framework/core/VSharedMemory.h"

#include "framework/core/VIntlMgr.h"
#include "framework/core/VMemoryMgr.h"
#include "host/Settings.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// The limit counts the name's own characters, before conversion; the UTF-8 form may be longer.
constexpr int32_t kNameMax = 252;

// The name's UTF-8 form; empty when it is too long or empty.
std::string Utf8Of(const VString& name)
{
    if (name.GetLength() == 0 || name.GetLength() > kNameMax)
        return std::string();
    const VUniCharsView chars(name);
    // Three bytes per UTF-16 unit always suffice: a single unit needs at most 3, and a surrogate
    // pair needs 4 for its two units.
    std::vector<uint8_t> bytes(size_t(chars.Length()) * 3 + 1);
    int32_t consumed = 0, produced = 0;
    UniToUtf8(chars.Chars(), chars.Length(), consumed, bytes.data(), int32_t(bytes.size()), produced);
    // A conversion that stops early gives the empty name, so a block is never made or looked up
    // under a shortened name.
    if (consumed != chars.Length())
        return std::string();
    return std::string(reinterpret_cast<const char*>(bytes.data()), size_t(produced));
}

SettingsStore UserStore()
{
    return SettingsStore(SettingsStore::UserFilePath());
}

// Removes a block's value; a store without it is not touched at all (no folder or
// lock file is made for nothing).
void WithdrawValue(const std::string& name)
{
    SettingsStore store = UserStore();
    SettingKind kind;
    if (store.GetKind(kSharedMemoryKey, name, kind) == SettingsStatus::Ok)
        store.DeleteValue(kSharedMemoryKey, name);
}

int32_t LoadInt32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void StoreInt32(uint8_t* p, int32_t v)
{
    std::memcpy(p, &v, 4);
}

// Holds the block's mutex for one access.
class BlockLock {
public:
    // The wait happens here and may fail, so users must test Held() before touching the block. The
    // destructor unlocks only a mutex that was really taken.
    explicit BlockLock(HostSharedMemory& block) : fBlock(block), fHeld(block.Lock(kSharedMemoryWaitMs)) { }
    ~BlockLock()
    {
        if (fHeld)
            fBlock.Unlock();
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
    bool Held() const { return fHeld; }

private:
    HostSharedMemory& fBlock;
    bool fHeld;
};

} // namespace

VSharedMemory::VSharedMemory(const char* name, int32_t size, int32_t access, bool* ok)
{
    const bool done = Create(name, size, access);
    if (ok != nullptr)
        *ok = done;
}

VSharedMemory::VSharedMemory(const char* name, Handle data, int32_t access, bool* ok)
{
    const bool done = CreateFromHandle(name, data, access);
    if (ok != nullptr)
        *ok = done;
}

VSharedMemory::VSharedMemory(const char* name, bool* ok)
{
    const bool done = Open(name);
    if (ok != nullptr)
        *ok = done;
}

VSharedMemory::~VSharedMemory()
{
    Close();
}

// Shared first step of Create and Open. The old block is closed first because Close still needs
// the old fUtf8Name to withdraw its settings value. A refused name therefore also costs the object
// its previous block.
bool VSharedMemory::Begin(const char* name)
{
    Close();
    FromAnsiCString(name != nullptr ? name : "");
    fUtf8Name = Utf8Of(*this);
    return HostSharedNameIsValid(fUtf8Name);
}

bool VSharedMemory::Create(const char* name, int32_t size, int32_t access)
{
    if (!Begin(name) || size < 0)
        return false;
    // Room for the 8-byte header plus the data rounded up to 8 bytes: size 10 gives 25, rounded
    // down to 24, and size 0 gives 8. The sum is made in 64 bits so that a size near INT32_MAX is
    // refused below instead of wrapping.
    const int64_t mappingSize = (int64_t(size) + 15) & ~int64_t(7);
    if (mappingSize > INT32_MAX)
        return false;
    if (fBlock.Create(fUtf8Name, size_t(mappingSize)) != HostSharedStatus::Ok)
        return false;
    StoreInt32(fBlock.Address(), size);
    StoreInt32(fBlock.Address() + 4, access);
    fBlock.Flush(0, kSharedMemoryHeaderSize);
    fCreator = 1;
    // Only a successful creation is announced. The store's answer is not used, so the block counts
    // as created whatever happens there.
    UserStore().SetString(kSharedMemoryKey, fUtf8Name, "");
    return true;
}

bool VSharedMemory::CreateFromHandle(const char* name, Handle data, int32_t access)
{
    // Tested before Create, so a null or emptied handle leaves a block that is already open as it
    // is.
    if (data == nullptr || *data == nullptr)
        return false;
    const uint32_t size = gMemoryMgr != nullptr ? gMemoryMgr->GetHandleSize(data) : 0;
    // The bound keeps the cast to int32_t from turning negative. A size of 0 passes and makes a
    // block without data, for which the Write below copies nothing.
    if (size > uint32_t(INT32_MAX) - 16 || !Create(name, int32_t(size), access))
        return false;
    Write(*data, int32_t(size), 0);
    return true;
}

bool VSharedMemory::Open(const char* name)
{
    if (!Begin(name))
        return false;
    const HostSharedStatus status = fBlock.Open(fUtf8Name, kSharedMemoryHeaderSize);
    if (status == HostSharedStatus::NotFound) {
        // The value outlived its block, so it is removed here by an object that did not create it.
        WithdrawValue(fUtf8Name);
        return false;
    }
    if (status != HostSharedStatus::Ok)
        return false;
    // Read-only unless the block lets everyone write.
    if (Access() == 0 && !fBlock.MakeWritable()) {
        // fCreator is 0 here, so closing the mapping alone is enough and the creator's settings
        // value stays.
        fBlock.Close();
        return false;
    }
    return true;
}

void VSharedMemory::Close()
{
    // This also protects other instances: after a Create that failed because the name was taken,
    // fUtf8Name names their block, and its value must not be withdrawn.
    if (!fBlock.IsOpen())
        return;
    fBlock.Close();
    if (fCreator != 0)
        WithdrawValue(fUtf8Name);
    fCreator = 0;
}

// Answers 0 for a closed block too, the same value as "everyone writes", so callers that care test
// IsOpen as well.
int32_t VSharedMemory::Access() const
{
    return fBlock.IsOpen() ? LoadInt32(fBlock.Address() + 4) : 0;
}

// The creator may write whatever the access value is; an opener needs access 0 and a writable
// mapping.
bool VSharedMemory::MayWrite() const
{
    return fBlock.IsOpen() && fBlock.IsWritable() && (fCreator != 0 || Access() == 0);
}

// The stored size lies in shared memory, so it is bounded by the mapping at each call. With 24
// bytes mapped, 16 are left for data: a stored 10 gives 10, a stored 5000 gives 16, and a negative
// one gives 0.
int32_t VSharedMemory::DataCapacity() const
{
    if (!fBlock.IsOpen())
        return 0;
    const int64_t stored = LoadInt32(fBlock.Address());
    const int64_t real = int64_t(fBlock.Size()) - kSharedMemoryHeaderSize;
    const int64_t size = stored < real ? stored : real;
    return size > 0 ? int32_t(size) : 0;
}

int32_t VSharedMemory::GetSize() const
{
    return DataCapacity();
}

int32_t VSharedMemory::Read(void* destination, int32_t length, int32_t offset)
{
    if (!fBlock.IsOpen() || destination == nullptr || length <= 0)
        return 0;
    BlockLock lock(fBlock);
    if (!lock.Held())
        return 0;
    // Taken while the mutex is held, so the limit and the copy belong to the same access.
    const int32_t size = DataCapacity();
    if (offset < 0 || offset > size)
        return 0;
    // Subtracting cannot overflow, since offset is already within 0 to size. With size 10 and
    // offset 8, a length of 5 copies 2 bytes; offset 10 copies none.
    const int32_t n = length < size - offset ? length : size - offset;
    std::memcpy(destination, fBlock.Address() + kSharedMemoryHeaderSize + offset, size_t(n));
    return n;
}

int32_t VSharedMemory::Write(const void* source, int32_t length, int32_t offset)
{
    if (!MayWrite() || source == nullptr || length <= 0)
        return 0;
    BlockLock lock(fBlock);
    if (!lock.Held())
        return 0;
    const int32_t size = DataCapacity();
    if (offset < 0 || offset > size)
        return 0;
    // Cut like a read: what does not fit is dropped, and the returned count tells the caller how
    // much was stored.
    const int32_t n = length < size - offset ? length : size - offset;
    std::memcpy(fBlock.Address() + kSharedMemoryHeaderSize + offset, source, size_t(n));
    fBlock.Flush(size_t(kSharedMemoryHeaderSize + offset), size_t(n));
    return n;
}

int32_t VSharedMemory::ChangeLong(int32_t offset, bool add, int32_t value)
{
    if (!fBlock.IsOpen() || offset < 0)
        return 0;
    BlockLock lock(fBlock);
    if (!lock.Held())
        return 0;
    // Offset 5 becomes 8, which needs at least 12 bytes of data. The 64-bit sum keeps offsets near
    // INT32_MAX from wrapping.
    const int64_t at = (int64_t(offset) + 3) & ~int64_t(3);
    if (at + 4 > DataCapacity())
        return 0;
    uint8_t* p = fBlock.Address() + kSharedMemoryHeaderSize + at;
    const int32_t previous = LoadInt32(p);
    // Without the right to write, the call acts as GetLong: it answers the current value and
    // changes nothing. Reading and storing under one lock keeps AddToLong whole between instances
    // that use these methods.
    if (!MayWrite())
        return previous;
    // Wraps as the 32-bit addition of the machine does.
    StoreInt32(p, add ? int32_t(uint32_t(previous) + uint32_t(value)) : value);
    fBlock.Flush(0, fBlock.Size());
    return previous;
}

int32_t VSharedMemory::GetLong(int32_t offset)
{
    if (!fBlock.IsOpen() || offset < 0)
        return 0;
    BlockLock lock(fBlock);
    if (!lock.Held())
        return 0;
    const int64_t at = (int64_t(offset) + 3) & ~int64_t(3);
    if (at + 4 > DataCapacity())
        return 0;
    return LoadInt32(fBlock.Address() + kSharedMemoryHeaderSize + at);
}

int32_t VSharedMemory::SetLong(int32_t value, int32_t offset)
{
    return ChangeLong(offset, false, value);
}

int32_t VSharedMemory::AddToLong(int32_t delta, int32_t offset)
{
    return ChangeLong(offset, true, delta);
}

VAnsiText* ListSharedNames(int32_t& count)
{
    count = 0;
    std::vector<std::string> names;
    if (UserStore().ListValues(kSharedMemoryKey, names) != SettingsStatus::Ok || names.empty())
        return nullptr;
    VAnsiText* texts = new VAnsiText[names.size()]; // the framework heap answers null when short
    if (texts == nullptr)
        return nullptr;
    for (size_t i = 0; i < names.size(); ++i) {
        char16_t units[257];
        int32_t consumed = 0, produced = 0;
        Utf8ToUni(reinterpret_cast<const uint8_t*>(names[i].data()), int32_t(names[i].size()), consumed, units, 256,
                  produced);
        texts[i].FromUniChars(units, 0, produced);
    }
    // Set only once the array is filled, so each early return leaves the count at 0.
    count = int32_t(names.size());
    return texts;
}
