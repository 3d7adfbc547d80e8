// The resource manager: open files, the chain and the current file, resource handles.
//
// An open file keeps its whole image in memory, so that data can be loaded at any
// time and a rewrite never reads from the file it replaces. A shipped file (opened
// kTbResPermShipped, never written) keeps only its map and the file open: each
// resource is read when it is loaded. Each resource is an
// Entry; its stored bytes are in the image, or in `pending` once TbResourceWrite or a
// detach has taken them from a changed handle. A changed resource that is loaded
// gives its handle's bytes when the file is written.
#include "toolbox/Resources.h"

#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/ResourceFork.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Keeps a chain of open resource files and hands out their resources as handles. An open parses
// the file into entries and puts it at the front of the chain; lookups walk from the current file
// to older ones and pass the entry found to Materialize, which makes a handle and lets Fill load
// it. Changes mark the entry and its file, and Update later gathers the bytes, rebuilds the image
// and replaces the file on disk. All of this shares one Manager, including the last error, which
// nearly every public call sets.
struct File;

// One resource of an open file. `handle` and the manager's byHandle map point at each other and
// must change together, through Bind and Unbind. The handle may have been disposed by its user in
// the meantime, so HandleIsOurs has to be asked before it is followed.
struct Entry {
    File* file = nullptr;
    ResType type = 0;
    int16_t id = 0;
    uint8_t attributes = 0;
    bool hasName = false;
    std::string name;
    // Stored bytes, in the file's byte order: pending when hasPending, else the image.
    bool inImage = false;
    uint32_t imageOffset = 0, imageSize = 0;
    bool hasPending = false;
    std::vector<uint8_t> pending;
    // The stored bytes of a shipped file's entry, once something asked for them whole.
    mutable std::vector<uint8_t> fetched;
    // Mutable, like `fetched`, because StoredBytes fills this cache through a const entry.
    mutable bool hasFetched = false;
    Handle handle = nullptr;
    bool loaded = false;   // the handle holds the data (unless purged since)
    bool hostOrder = false; // the swap routine converted the data when it was loaded
};

// Owns its entries and, for a shipped file, the descriptor. Copying is ruled out because a copy
// would close the descriptor twice and the entries point back to their File.
struct File {
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File()
    {
        if (shippedFd >= 0)
            close(shippedFd);
    }
    int16_t refNum = kTbResNoFile;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    // Opening the same file again adds one; only the close that brings it to zero writes the file
    // and removes it from the chain.
    int opens = 1;
    bool writable = false;
    std::vector<uint8_t> image;
    // A shipped file: the image is dropped once parsed; its bytes are read from here.
    int shippedFd = -1;
    uint16_t fileAttributes = 0;
    std::array<uint8_t, kResForkReservedSize> reserved{};
    std::vector<std::unique_ptr<Entry>> entries;
    // Type and id to the first entry that has them, for the lookups by id.
    std::unordered_map<uint64_t, Entry*> byId;
    TbResSwapProc swap = nullptr;
    bool dirty = false;
};

// The state behind all calls. `current` is a reference number rather than a position, so it stays
// right when files are added to or removed from the chain around it.
struct Manager {
    std::vector<std::unique_ptr<File>> chain; // newest first
    int16_t current = kTbResNoFile;
    int16_t nextRefNum = 1;
    bool load = true;
    OSErr error = noErr;
    std::unordered_map<Handle, Entry*> byHandle;
};

// The id takes the low 16 bits and the type the 32 above. Without the cast to uint16_t a negative
// id would be sign-extended over the type: -1 must give 0xFFFF there.
uint64_t IdKey(ResType type, int16_t id) { return (uint64_t(type) << 16) | uint16_t(id); }

// emplace leaves an existing key alone, so of several entries with one type and id the first in
// file order wins. Needed whenever an id changes or an entry goes, since the map holds raw
// pointers to entries.
void RebuildIndex(File* f)
{
    f->byId.clear();
    for (auto& e : f->entries)
        f->byId.emplace(IdKey(e->type, e->id), e.get());
}

Manager& M()
{
    static Manager manager;
    return manager;
}

OSErr SetError(OSErr e)
{
    M().error = e;
    return e;
}

// Gives chain.size() when no file has the number; callers compare with that before indexing.
size_t ChainIndex(int16_t refNum)
{
    auto& chain = M().chain;
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i]->refNum == refNum)
            return i;
    return chain.size();
}

File* FindFile(int16_t refNum)
{
    size_t i = ChainIndex(refNum);
    return i < M().chain.size() ? M().chain[i].get() : nullptr;
}

File* CurrentFile() { return FindFile(M().current); }

// The files a chain call searches: from the current one towards the oldest.
std::vector<File*> Scope(bool chain)
{
    std::vector<File*> files;
    // Files opened after the current one are skipped. Without a current file the start is
    // chain.size() and the result is empty.
    size_t start = ChainIndex(M().current);
    for (size_t i = start; i < M().chain.size(); ++i) {
        files.push_back(M().chain[i].get());
        if (!chain)
            break;
    }
    return files;
}

// Validity is tested before the state is read. The resource bit then tells a handle that still
// belongs to a resource from a plain one.
bool HandleIsOurs(Entry* e)
{
    Handle h = e->handle;
    return h != nullptr && TbHandleIsValid(h) && (TbHandleGetState(h) & kTbHandleResource);
}

// Forgets an entry's handle (without disposing it).
void Unbind(Entry* e)
{
    if (e->handle) {
        // The map may already name another entry for this handle if the slot was reused, and that
        // newer binding has to survive.
        auto it = M().byHandle.find(e->handle);
        if (it != M().byHandle.end() && it->second == e)
            M().byHandle.erase(it);
    }
    e->handle = nullptr;
    e->loaded = false;
}

void Bind(Entry* e, Handle h)
{
    auto it = M().byHandle.find(h);
    if (it != M().byHandle.end() && it->second != e) {
        // A stale owner: its handle was disposed behind our back and the slot reused.
        it->second->handle = nullptr;
        it->second->loaded = false;
    }
    M().byHandle[h] = e;
    e->handle = h;
}

// The entry a handle is the data of; null (and the binding dropped) when the caller
// disposed of it behind our back.
Entry* EntryOf(Handle h)
{
    if (h == nullptr)
        return nullptr;
    auto it = M().byHandle.find(h);
    if (it == M().byHandle.end())
        return nullptr;
    Entry* e = it->second;
    if (!HandleIsOurs(e)) {
        Unbind(e);
        return nullptr;
    }
    return e;
}

void SetResourceBit(Handle h, bool on)
{
    uint8_t state = TbHandleGetState(h);
    TbHandleSetState(h, on ? uint8_t(state | kTbHandleResource) : uint8_t(state & ~kTbHandleResource));
}

// Reads `size` bytes of a shipped file at `offset`; false on a short read (the file was
// cut under us) or an error.
bool ReadShipped(const File* f, uint32_t offset, uint32_t size, uint8_t* out)
{
    uint32_t done = 0;
    while (done < size) {
        // pread takes its own offset, so the descriptor's position, left at the end by
        // ReadWholeFile, does not matter.
        const ssize_t n = pread(f->shippedFd, out + done, size - done, off_t(offset) + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += uint32_t(n);
    }
    return true;
}

// Pending bytes take precedence over the file, so an entry that has them no longer counts as being
// in it.
bool InShippedFile(const Entry* e) { return !e->hasPending && e->inImage && e->file->shippedFd >= 0; }

// Answers from the records alone, so asking for a size never reads a shipped file.
uint32_t StoredSize(const Entry* e)
{
    if (e->hasPending)
        return uint32_t(e->pending.size());
    return e->inImage ? e->imageSize : 0;
}

// Finds the stored bytes in order of precedence: pending, then the shipped file through its cache,
// then the image. The pointer belongs to the entry or its file and dies when `pending` or the
// image is replaced. With nothing stored, or after a failed read, the result is null and size 0.
const uint8_t* StoredBytes(const Entry* e, uint32_t& size)
{
    if (e->hasPending) {
        size = uint32_t(e->pending.size());
        return e->pending.data();
    }
    if (InShippedFile(e)) {
        if (!e->hasFetched) {
            e->fetched.resize(e->imageSize);
            if (!ReadShipped(e->file, e->imageOffset, e->imageSize, e->fetched.data())) {
                // hasFetched stays false, so the next request tries the read again.
                e->fetched.clear();
                size = 0;
                return nullptr;
            }
            e->hasFetched = true;
        }
        size = uint32_t(e->fetched.size());
        return e->fetched.data();
    }
    if (e->inImage) {
        size = e->imageSize;
        return e->file->image.data() + e->imageOffset;
    }
    size = 0;
    return nullptr;
}

// `loaded` alone is not enough: a purge empties the handle's master pointer without telling the
// entry, so the pointer is looked at each time.
bool Loaded(const Entry* e) { return e->handle && e->loaded && *e->handle != nullptr; }

// Reads the stored bytes into the entry's handle and hands them to the swap routine.
OSErr Fill(Entry* e)
{
    Handle h = e->handle;
    // A shipped file's resource goes from the file straight into the handle.
    const bool shipped = InShippedFile(e) && !e->hasFetched;
    uint32_t size = 0;
    const uint8_t* bytes = shipped ? nullptr : StoredBytes(e, size);
    if (shipped)
        size = e->imageSize;
    // Handle sizes are signed 32-bit, while a stored length may use all 32 bits.
    if (size > uint32_t(INT32_MAX))
        return kResErrMemory;
    // An empty handle may have been locked by its user; it holds nothing to keep in place.
    uint8_t state = TbHandleGetState(h);
    // Both bits stay off until the data is in place and converted. The saved state goes back on
    // either way out below, with the resource's own attributes added on success.
    TbHandleSetState(h, uint8_t(state & ~(kTbHandleLocked | kTbHandlePurgeable)));
    TbHandleSetSize(h, int32_t(size));
    // Success of the resize is judged from the handle itself: it must have the new size and,
    // unless that is 0, a block behind it.
    bool ok = TbHandleGetSize(h) == int32_t(size) && (size == 0 || *h != nullptr);
    bool read = true;
    if (ok && size && shipped)
        read = ReadShipped(e->file, e->imageOffset, size, reinterpret_cast<uint8_t*>(*h));
    else if (ok && size)
        std::memcpy(*h, bytes, size);
    if (!read) {
        // Emptied so that half-read bytes do not stay behind: MarkChanged takes a non-empty handle
        // that is not loaded for the user's own data.
        TbHandleSetSize(h, 0);
        TbHandleSetState(h, state);
        return kResErrIO;
    }
    if (ok) {
        // The last argument 1 asks for conversion from file to host order; BytesToWrite passes 0
        // for the way back. The answer is kept per entry because ReadCount must know which order
        // the bytes are in.
        e->hostOrder = e->file->swap ? e->file->swap(e->type, *h, int32_t(size), 1) != 0 : false;
        e->loaded = true;
        if (e->attributes & kResAttrLocked)
            state |= kTbHandleLocked;
        // A changed resource stays unpurgeable whatever its attribute says, since its handle may
        // hold the one copy of the change. Update and TbResourceWrite allow purging again.
        if ((e->attributes & kResAttrPurgeable) && !(e->attributes & kResAttrChanged))
            state |= kTbHandlePurgeable;
    }
    TbHandleSetState(h, state);
    return ok ? OSErr(noErr) : OSErr(kResErrMemory);
}

// The entry's handle, made when missing; with `load` its data is filled in.
Handle Materialize(Entry* e, bool load)
{
    // Remembers whether the handle was created in this call. If loading fails, such a handle is
    // disposed, while an older one is left alone because its user may still hold it.
    bool made = false;
    if (!HandleIsOurs(e)) {
        Unbind(e);
        Handle h = TbHandleNew(0);
        if (h == nullptr) {
            SetError(kResErrMemory);
            return nullptr;
        }
        // The bit has to be on before anything asks HandleIsOurs about the new binding.
        SetResourceBit(h, true);
        Bind(e, h);
        made = true;
    }
    // With `load` false the caller gets a handle that may be empty, to be filled later by
    // TbResourceLoad.
    if (load && !Loaded(e)) {
        if (OSErr err = Fill(e); err != noErr) {
            if (made) {
                // Saved first, because Unbind clears the entry's pointer.
                Handle h = e->handle;
                Unbind(e);
                TbHandleDispose(h);
            }
            SetError(err);
            return nullptr;
        }
    }
    SetError(noErr);
    return e->handle;
}

// The bytes to write for an entry, in the file's byte order: a changed, loaded handle
// gives its data through the swap routine; otherwise the stored bytes.
const uint8_t* BytesToWrite(Entry* e, std::vector<uint8_t>& scratch, uint32_t& size)
{
    if ((e->attributes & kResAttrChanged) && HandleIsOurs(e) && Loaded(e)) {
        int32_t n = TbHandleGetSize(e->handle);
        // Works on a copy, so that converting back to file order leaves the live handle as its
        // user sees it.
        scratch.assign(*e->handle, *e->handle + n);
        if (e->file->swap && n > 0)
            e->file->swap(e->type, scratch.data(), n, 0);
        size = uint32_t(n);
        return scratch.data();
    }
    return StoredBytes(e, size);
}

OSErr WriteErrorOf(int err) { return err == ENOSPC || err == EDQUOT ? OSErr(kResErrDiskFull) : OSErr(kResErrIO); }

// Writes a changed file in four steps: gather each entry's bytes, build the image, replace the
// file, then point the entries at the new image. An error before the last step leaves entries,
// image and the dirty flag as they were, so a later call can try again. Returns the error and
// leaves setting it to the caller.
OSErr Update(File* f)
{
    if (!f->dirty)
        return noErr;
    // One buffer per entry, since the items point into them until the image is built. Both vectors
    // get their full size here and do not move afterwards.
    std::vector<std::vector<uint8_t>> scratch(f->entries.size());
    std::vector<ResForkItem> items(f->entries.size());
    for (size_t i = 0; i < f->entries.size(); ++i) {
        Entry* e = f->entries[i].get();
        ResForkItem& item = items[i];
        item.type = e->type;
        item.id = e->id;
        item.attributes = e->attributes;
        item.hasName = e->hasName;
        item.name = e->name;
        item.data = BytesToWrite(e, scratch[i], item.size);
    }
    std::vector<uint8_t> image;
    std::vector<uint32_t> offsets;
    ResForkResult built = ResForkBuild(items, f->fileAttributes, f->reserved.data(), image, &offsets);
    if (built != kResForkOk)
        return kResErrDiskFull;
    if (int err = ResForkWriteFile(f->path, image); err != 0)
        return WriteErrorOf(err);

    // Written: the new image is what the entries now refer to. The file is a new one
    // on disk, so that a later open of the path must find it by its new identity.
    f->image = std::move(image);
    struct stat st{};
    if (stat(f->path.c_str(), &st) == 0) {
        f->device = st.st_dev;
        f->inode = st.st_ino;
    }
    for (size_t i = 0; i < f->entries.size(); ++i) {
        Entry* e = f->entries[i].get();
        // Applies to entries added since the last write too, which had no place in an image until
        // now. Only the sizes in `items` may be used here: their data pointers can refer to the
        // old image, already replaced.
        e->inImage = true;
        e->imageOffset = offsets[i];
        e->imageSize = items[i].size;
        e->hasPending = false;
        e->pending.clear();
        e->pending.shrink_to_fit();
        e->attributes &= uint8_t(~kResAttrChanged);
        // The change is on disk now, so the handle may be purged and filled again from the image.
        if ((e->attributes & kResAttrPurgeable) && HandleIsOurs(e))
            TbHandleSetPurgeable(e->handle);
    }
    f->dirty = false;
    return noErr;
}

// With `keep`, the file stays open in *keep (when it could be read).
OSErr ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, struct stat& st, int* keep = nullptr)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? OSErr(kResErrFileNotFound) : OSErr(kResErrIO);
    OSErr result = noErr;
    if (fstat(fd, &st) != 0)
        result = kResErrIO;
    else if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) > 0xFFFFFFFFull)
        result = kResErrBadFile;
    else {
        out.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means that the file ended before the size fstat gave, so a file that shrinks
            // during the read is an error, not a shorter image.
            if (n <= 0) {
                result = kResErrIO;
                break;
            }
            done += size_t(n);
        }
    }
    if (keep != nullptr && result == noErr)
        *keep = fd;
    else
        close(fd);
    return result;
}

// Hands out 1 to 0x7FFF in turn and skips numbers in use. A closed file's number comes back only
// after the counter has gone round, so a stale number is not quickly mistaken for a new file.
// Gives kTbResNoFile when all are taken.
int16_t NewRefNum()
{
    Manager& m = M();
    for (int tries = 0; tries < 0x8000; ++tries) {
        int16_t r = m.nextRefNum;
        m.nextRefNum = r >= 0x7FFF ? 1 : int16_t(r + 1);
        if (FindFile(r) == nullptr)
            return r;
    }
    return kTbResNoFile;
}

std::string PathOf(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

// Unbinds before disposing, so that byHandle does not keep a dead handle. One that is no longer a
// resource's is forgotten but not disposed, as it is not ours to free.
void DisposeEntryHandle(Entry* e)
{
    if (HandleIsOurs(e)) {
        Handle h = e->handle;
        Unbind(e);
        TbHandleDispose(h);
    } else {
        Unbind(e);
    }
}

// Compares bytes exactly, so upper and lower case differ. `name` must not be null; its first byte
// is the length.
bool NameEquals(const Entry* e, ConstStringPtr name)
{
    return e->hasName && e->name.size() == name[0] && std::memcmp(e->name.data(), name + 1, name[0]) == 0;
}

// The first entry of a scope that matches.
template <typename Match> Entry* FindEntry(bool chain, Match match)
{
    // `match` sees each entry once, in order, and the walk ends at the first hit. GetIndexed
    // relies on this, because its matcher counts.
    for (File* f : Scope(chain))
        for (auto& e : f->entries)
            if (match(*e))
                return e.get();
    return nullptr;
}

Handle Answer(Entry* e, bool load)
{
    if (e == nullptr) {
        SetError(kResErrNotFound);
        return nullptr;
    }
    return Materialize(e, load);
}

// One index lookup per file, so an entry in the current file hides one with the same type and id
// in an older file.
Entry* FindById(ResType type, int16_t id, bool chain)
{
    for (File* f : Scope(chain))
        if (auto it = f->byId.find(IdKey(type, id)); it != f->byId.end())
            return it->second;
    return nullptr;
}

Handle Get(ResType type, int16_t id, bool chain) { return Answer(FindById(type, id, chain), M().load); }

Handle GetIndexed(ResType type, int16_t index, bool chain)
{
    // Counts matching entries across the whole scope, starting at 1. With types A, B, A, index 2
    // for A is the third entry: `&&` keeps the counter still on B. An index of 0 or less matches
    // nothing.
    int n = 0;
    return Answer(FindEntry(chain, [&](const Entry& e) { return e.type == type && ++n == index; }), M().load);
}

Handle GetByName(ResType type, ConstStringPtr name, bool chain)
{
    // An empty name is reported as not found, even if an entry stores one.
    if (name == nullptr || name[0] == 0)
        return Answer(nullptr, false);
    return Answer(FindEntry(chain, [&](const Entry& e) { return e.type == type && NameEquals(&e, name); }), M().load);
}

int16_t Capped(size_t n) { return int16_t(std::min<size_t>(n, 0x7FFF)); }

int16_t Count(ResType type, bool chain)
{
    if (!chain && CurrentFile() == nullptr) {
        SetError(kResErrNoSuchFile);
        return 0;
    }
    size_t n = 0;
    for (File* f : Scope(chain))
        for (auto& e : f->entries)
            n += e->type == type;
    SetError(noErr);
    return Capped(n);
}

// Lists each type once, in order of first appearance. IndexedType depends on that order staying
// the same between calls.
std::vector<ResType> Types(bool chain)
{
    std::vector<ResType> types;
    for (File* f : Scope(chain))
        for (auto& e : f->entries)
            if (std::find(types.begin(), types.end(), e->type) == types.end())
                types.push_back(e->type);
    return types;
}

ResType IndexedType(int16_t index, bool chain)
{
    std::vector<ResType> types = Types(chain);
    if (index < 1 || size_t(index) > types.size()) {
        SetError(kResErrNotFound);
        return 0;
    }
    SetError(noErr);
    return types[size_t(index - 1)];
}

// Looks for the lowest free id from 128 up, then falls back to 1 to 127. Ids of zero or less are
// neither counted nor returned. With 128, 129 and 131 taken the answer is 130.
int16_t UniqueId(ResType type, bool chain)
{
    if (!chain && CurrentFile() == nullptr) {
        SetError(kResErrNoSuchFile);
        return 0;
    }
    std::bitset<0x8000> used;
    for (File* f : Scope(chain))
        for (auto& e : f->entries)
            if (e->type == type && e->id > 0)
                used.set(size_t(e->id));
    SetError(noErr);
    for (int id = 128; id <= 0x7FFF; ++id)
        if (!used.test(size_t(id)))
            return int16_t(id);
    for (int id = 1; id < 128; ++id)
        if (!used.test(size_t(id)))
            return int16_t(id);
    SetError(kResErrNotFound);
    return 0;
}

// The entry of a resource handle that the caller may change; null with the error set.
Entry* Changeable(Handle h)
{
    Entry* e = EntryOf(h);
    if (e == nullptr) {
        SetError(kResErrNotResource);
        return nullptr;
    }
    // A shipped or read-only file is refused here, before any state changes, which is why the
    // callers can go straight on to edit.
    if (!e->file->writable) {
        SetError(kResErrWritePermission);
        return nullptr;
    }
    return e;
}

void MarkChanged(Entry* e)
{
    // What is written is the handle's data: a map-only or purged handle gets the
    // stored data first, unless its user has already put data of its own in it.
    if (!Loaded(e) && HandleIsOurs(e)) {
        // Happens when a handle was fetched with loading off and its user then sized and filled
        // it. Loading the stored bytes now would overwrite that data.
        if (*e->handle != nullptr && TbHandleGetSize(e->handle) > 0)
            e->loaded = true;
        else
            Fill(e);
    }
    e->attributes |= kResAttrChanged;
    e->file->dirty = true;
    if (HandleIsOurs(e))
        TbHandleSetNotPurgeable(e->handle); // a change must not be purged before it is written
}

// Takes a changed handle's data into `pending`, so that it no longer needs the handle.
void TakeData(Entry* e)
{
    // Leaves the changed bit and the handle to the caller. TbResourceDetach goes on to unbind the
    // handle, TbResourceWrite to clear the bit.
    std::vector<uint8_t> bytes;
    uint32_t size = 0;
    const uint8_t* data = BytesToWrite(e, bytes, size);
    // When the bytes come from storage they are copied before `pending` is replaced, since `data`
    // may point into `pending` itself.
    if (data != bytes.data())
        bytes.assign(data, data + size);
    e->pending = std::move(bytes);
    e->hasPending = true;
    e->file->dirty = true;
}

// Data that was not converted on loading is still big-endian. memcpy reads the converted value
// without asking for alignment.
uint16_t ReadCount(const Entry* e, const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return e->hostOrder ? v : uint16_t((p[0] << 8) | p[1]);
}

// A loaded list resource of the chain and its size; null when missing.
Entry* LoadedList(ResType type, int16_t id, int32_t& size)
{
    // Searches the whole chain and loads the list even when TbResLoadSet has turned loading off. A
    // resource too short for its two-byte count gives null as well.
    Entry* e = FindById(type, id, true);
    if (e == nullptr || Materialize(e, true) == nullptr) {
        SetError(kResErrNotFound);
        return nullptr;
    }
    size = TbHandleGetSize(e->handle);
    return size >= 2 ? e : nullptr;
}

} // namespace

// Reads the file before looking for it in the chain, because its identity comes from the
// descriptor that was read. If it is already open, the bytes just read are dropped and the open
// file, with its unsaved changes, is used. On success the file becomes the current one either way.
int16_t TbResFileOpenByName(const std::string& path, int8_t permission)
{
    struct stat st{};
    std::vector<uint8_t> image;
    int shippedFd = -1;
    if (OSErr err = ReadWholeFile(path, image, st, permission == kTbResPermShipped ? &shippedFd : nullptr);
        err != noErr) {
        SetError(err);
        return kTbResNoFile;
    }
    // Closed on every way out but the one that keeps it.
    struct FdGuard {
        int& fd;
        ~FdGuard()
        {
            if (fd >= 0)
                close(fd);
        }
    } guard { shippedFd };
    const bool wantWrite = (permission & 2) != 0;
    // Asking to write without having access does not fail the open. The file is opened read-only,
    // and the refusal comes from Changeable or TbResourceAdd.
    const bool canWrite = wantWrite && access(path.c_str(), W_OK) == 0;
    Manager& m = M();
    // Compares device and inode, so the same file reached through another path or a link is
    // recognised.
    for (auto& f : m.chain)
        if (f->device == st.st_dev && f->inode == st.st_ino) {
            ++f->opens;
            // A further open can add write access but not take it away from those who already have
            // it.
            f->writable = f->writable || canWrite;
            m.current = f->refNum;
            SetError(noErr);
            return f->refNum;
        }

    ResForkMap map;
    if (ResForkParse(image.data(), image.size(), map) != kResForkOk) {
        SetError(kResErrBadFile);
        return kTbResNoFile;
    }
    int16_t refNum = NewRefNum();
    if (refNum == kTbResNoFile) {
        SetError(kResErrMemory);
        return kTbResNoFile;
    }
    auto f = std::make_unique<File>();
    f->refNum = refNum;
    f->path = path;
    f->device = st.st_dev;
    f->inode = st.st_ino;
    f->writable = canWrite;
    if (shippedFd >= 0) {
        // Leaves -1 in the local, which the guard refers to, so the guard no longer closes the
        // descriptor; File's destructor does from here on.
        std::swap(f->shippedFd, shippedFd);
        image.clear();
        image.shrink_to_fit();
    }
    f->image = std::move(image);
    f->fileAttributes = map.fileAttributes;
    f->reserved = map.reserved;
    for (ResForkEntry& r : map.entries) {
        auto e = std::make_unique<Entry>();
        // The raw pointer stays good when the chain grows, as only the owning pointer moves, not
        // the File.
        e->file = f.get();
        e->type = r.type;
        e->id = r.id;
        e->attributes = r.attributes;
        e->hasName = r.hasName;
        e->name = std::move(r.name);
        e->inImage = true;
        e->imageOffset = r.dataOffset;
        e->imageSize = r.dataSize;
        f->entries.push_back(std::move(e));
    }
    RebuildIndex(f.get());
    // The front is the newest place, so a lookup from this file goes on through all files opened
    // earlier.
    m.chain.insert(m.chain.begin(), std::move(f));
    m.current = refNum;
    SetError(noErr);
    return refNum;
}

int16_t TbResFileOpenByName(ConstStringPtr path, int8_t permission)
{
    return TbResFileOpenByName(PathOf(path), permission);
}

void TbResFileCreateByName(const std::string& path)
{
    struct stat st{};
    // A path that cannot be examined counts as absent, and the write below then reports what is
    // wrong with it.
    if (stat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size != 0)) {
        // An empty file holds nothing to lose; anything else is kept.
        SetError(kResErrExists);
        return;
    }
    std::vector<uint8_t> image;
    ResForkBuild({}, 0, nullptr, image);
    int err = ResForkWriteFile(path, image);
    SetError(err == 0 ? OSErr(noErr) : err == ENOENT ? OSErr(kResErrFileNotFound) : WriteErrorOf(err));
}

void TbResFileCreateByName(ConstStringPtr path) { TbResFileCreateByName(PathOf(path)); }

namespace {

OSErr PathOfSpec(const TbFileSpec* spec, std::string& path)
{
    if (spec == nullptr)
        return kResErrParam;
    std::string name;
    TbFileSpecNameToUtf8(*spec, name);
    return TbFileFullPath(spec->volume, spec->parentId, name.c_str(), path);
}

} // namespace

int16_t TbResFileOpen(const TbFileSpec* spec, int8_t permission)
{
    std::string path;
    if (OSErr err = PathOfSpec(spec, path); err != noErr) {
        SetError(err);
        return kTbResNoFile;
    }
    return TbResFileOpenByName(path, permission);
}

void TbResFileCreate(const TbFileSpec* spec, OSType, OSType, int16_t)
{
    std::string path;
    if (OSErr err = PathOfSpec(spec, path); err != noErr) {
        SetError(err);
        return;
    }
    TbResFileCreateByName(path);
}

void TbResFileUpdate(int16_t refNum)
{
    File* f = FindFile(refNum);
    if (f == nullptr) {
        SetError(kResErrNoSuchFile);
        return;
    }
    SetError(Update(f));
}

// Gives up one open of the file. The last one writes changes, disposes the handles of its
// resources and removes it, even when the write failed; that error is what the call reports.
void TbResFileClose(int16_t refNum)
{
    Manager& m = M();
    size_t index = ChainIndex(refNum);
    if (index >= m.chain.size()) {
        SetError(kResErrNoSuchFile);
        return;
    }
    File* f = m.chain[index].get();
    if (--f->opens > 0) {
        SetError(noErr);
        return;
    }
    // Has to come before the handles go, since unwritten changes may exist only in them.
    OSErr err = Update(f);
    for (auto& e : f->entries)
        DisposeEntryHandle(e.get());
    m.chain.erase(m.chain.begin() + ptrdiff_t(index));
    // After the erase, `index` names the next older file. With 5, 3, 1 in the chain, closing a
    // current 3 makes 1 current; closing a current 1, the oldest, goes to the newest, 5.
    if (m.current == refNum) {
        if (index < m.chain.size())
            m.current = m.chain[index]->refNum;
        else
            m.current = m.chain.empty() ? kTbResNoFile : m.chain.front()->refNum;
    }
    SetError(err);
}

void TbResFileCloseAll()
{
    OSErr first = noErr;
    while (!M().chain.empty()) {
        // Forces a real close whatever the open count; otherwise the loop would keep meeting the
        // same file.
        M().chain.front()->opens = 1;
        TbResFileClose(M().chain.front()->refNum);
        // Each close overwrites the manager's error, so the first failure is kept aside and
        // reported at the end.
        if (first == noErr)
            first = M().error;
    }
    M().current = kTbResNoFile;
    SetError(first);
}

int16_t TbResFileGetCurrent()
{
    SetError(noErr);
    return M().current;
}

void TbResFileSetCurrent(int16_t refNum)
{
    if (FindFile(refNum) == nullptr) {
        SetError(kResErrNoSuchFile);
        return;
    }
    M().current = refNum;
    SetError(noErr);
}

// Should be set before resources are loaded: Fill uses the routine at load time, and handles
// already filled are not converted by this call. Null removes it, and the old routine is returned
// so that it can be put back.
TbResSwapProc TbResFileSetSwapRoutine(int16_t refNum, TbResSwapProc proc)
{
    File* f = FindFile(refNum);
    if (f == nullptr) {
        SetError(kResErrNoSuchFile);
        return nullptr;
    }
    TbResSwapProc old = f->swap;
    f->swap = proc;
    SetError(noErr);
    return old;
}

void TbResLoadSet(bool load)
{
    M().load = load;
    SetError(noErr);
}

Handle TbResourceGet(ResType type, int16_t id) { return Get(type, id, true); }
Handle TbResourceGetFromCurrentFile(ResType type, int16_t id) { return Get(type, id, false); }
Handle TbResourceGetIndexed(ResType type, int16_t index) { return GetIndexed(type, index, true); }
Handle TbResourceGetIndexedFromCurrentFile(ResType type, int16_t index) { return GetIndexed(type, index, false); }
Handle TbResourceGetByName(ResType type, ConstStringPtr name) { return GetByName(type, name, true); }
Handle TbResourceGetByNameFromCurrentFile(ResType type, ConstStringPtr name) { return GetByName(type, name, false); }

// Each output may be null. `name` needs room for the length byte and up to 255 bytes of text.
void TbResourceGetInfo(Handle h, int16_t* id, ResType* type, StringPtr name)
{
    Entry* e = EntryOf(h);
    if (e == nullptr) {
        SetError(kResErrNotResource);
        return;
    }
    if (id)
        *id = e->id;
    if (type)
        *type = e->type;
    if (name) {
        size_t n = e->hasName ? std::min<size_t>(e->name.size(), 255) : 0;
        name[0] = uint8_t(n);
        std::memcpy(name + 1, e->name.data(), n);
    }
    SetError(noErr);
}

void TbResourceSetInfo(Handle h, int16_t id, ConstStringPtr name)
{
    Entry* e = Changeable(h);
    if (e == nullptr)
        return;
    // Type and id must be unique within the file only; the same pair in another file is allowed.
    for (auto& other : e->file->entries)
        if (other.get() != e && other->type == e->type && other->id == id) {
            SetError(kResErrExists);
            return;
        }
    e->id = id;
    // The index still has the entry under its old id.
    RebuildIndex(e->file);
    // A null name keeps the present one, while an empty string removes it.
    if (name) {
        e->hasName = name[0] > 0;
        e->name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    // Only the map has changed, so the file is marked but not the entry, whose data need not be
    // loaded.
    e->file->dirty = true;
    SetError(noErr);
}

uint8_t TbResourceGetAttributes(Handle h)
{
    Entry* e = EntryOf(h);
    SetError(e ? OSErr(noErr) : OSErr(kResErrNotResource));
    return e ? e->attributes : 0;
}

void TbResourceSetAttributes(Handle h, uint8_t attributes)
{
    Entry* e = Changeable(h);
    if (e == nullptr)
        return;
    // The changed bit goes only when the data is written: dropping it here would lose
    // a change (or an added resource's whole data).
    e->attributes = uint8_t(attributes | (e->attributes & kResAttrChanged));
    e->file->dirty = true;
    // Goes through MarkChanged rather than just setting the bit, so that the data is loaded and
    // protected from purging.
    if (attributes & kResAttrChanged)
        MarkChanged(e);
    SetError(noErr);
}

int16_t TbResourceHomeFile(Handle h)
{
    Entry* e = EntryOf(h);
    SetError(e ? OSErr(noErr) : OSErr(kResErrNotResource));
    return e ? e->file->refNum : kTbResNoFile;
}

int32_t TbResourceGetSize(Handle h)
{
    Entry* e = EntryOf(h);
    if (e == nullptr) {
        SetError(kResErrNotResource);
        return -1;
    }
    SetError(noErr);
    // A loaded handle gives its live size, including a resize by its user. Otherwise the stored
    // size answers, without loading anything.
    if (Loaded(e))
        return TbHandleGetSize(e->handle);
    return int32_t(std::min<uint32_t>(StoredSize(e), INT32_MAX));
}

void TbResourceAdd(Handle h, ResType type, int16_t id, ConstStringPtr name)
{
    File* f = CurrentFile();
    if (f == nullptr) {
        SetError(kResErrNoSuchFile);
        return;
    }
    // Takes only a valid handle that is not yet a resource; one handle cannot be the data of two
    // entries.
    if (h == nullptr || !TbHandleIsValid(h) || EntryOf(h) != nullptr || (TbHandleGetState(h) & kTbHandleResource)) {
        SetError(kResErrParam);
        return;
    }
    if (!f->writable) {
        SetError(kResErrWritePermission);
        return;
    }
    if (f->byId.count(IdKey(type, id))) {
        SetError(kResErrExists);
        return;
    }
    auto e = std::make_unique<Entry>();
    e->file = f;
    e->type = type;
    e->id = id;
    e->hasName = name && name[0] > 0;
    if (e->hasName)
        e->name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    // Set before MarkChanged, which would otherwise regard the handle as unfilled and might load
    // the entry's stored bytes, of which there are none.
    e->loaded = true;
    SetResourceBit(h, true);
    Bind(e.get(), h);
    MarkChanged(e.get());
    // Indexed before the move on the next line empties `e`.
    f->byId.emplace(IdKey(type, id), e.get());
    f->entries.push_back(std::move(e));
    SetError(noErr);
}

void TbResourceRemove(Handle h)
{
    Entry* e = Changeable(h);
    if (e == nullptr)
        return;
    File* f = e->file;
    // Must come before the erase destroys the entry, or byHandle would keep a pointer to it. The
    // handle is not disposed: it goes back to the caller as a plain one.
    Unbind(e);
    SetResourceBit(h, false);
    f->entries.erase(std::find_if(f->entries.begin(), f->entries.end(), [e](auto& p) { return p.get() == e; }));
    // Drops the pointer to the erased entry and lets a later duplicate of the same type and id be
    // found.
    RebuildIndex(f);
    f->dirty = true;
    SetError(noErr);
}

void TbResourceDetach(Handle h)
{
    Entry* e = EntryOf(h);
    if (e == nullptr) {
        SetError(kResErrNotResource);
        return;
    }
    // The caller takes the data, so it must be there; the file keeps its own copy of
    // a change that is not written yet.
    if (!Loaded(e))
        if (OSErr err = Fill(e); err != noErr) {
            SetError(err);
            return;
        }
    // The changed bit may stay on: without a handle BytesToWrite falls back to the stored bytes,
    // which are now the pending ones.
    if (e->attributes & kResAttrChanged)
        TakeData(e);
    // The entry stays in the file, so the next request for it makes a new handle from the stored
    // bytes.
    Unbind(e);
    SetResourceBit(h, false);
    SetError(noErr);
}

void TbResourceMarkChanged(Handle h)
{
    if (Entry* e = Changeable(h)) {
        MarkChanged(e);
        SetError(noErr);
    }
}

// Moves the change into memory kept by the entry; the disk is reached by TbResFileUpdate or the
// final close. An unchanged resource is left alone without an error.
void TbResourceWrite(Handle h)
{
    Entry* e = EntryOf(h);
    if (e == nullptr) {
        SetError(kResErrNotResource);
        return;
    }
    if (e->attributes & kResAttrChanged) {
        TakeData(e);
        // Cleared after TakeData, because BytesToWrite looks at this bit to decide whether to read
        // the handle.
        e->attributes &= uint8_t(~kResAttrChanged);
        if (e->attributes & kResAttrPurgeable)
            TbHandleSetPurgeable(h);
    }
    SetError(noErr);
}

void TbResourceLoad(Handle h)
{
    Entry* e = EntryOf(h);
    if (e == nullptr) {
        SetError(kResErrNotResource);
        return;
    }
    // Data already in the handle is not read again, so edits by its user survive.
    SetError(Loaded(e) ? OSErr(noErr) : Fill(e));
}

void TbResourceRelease(Handle h)
{
    Entry* e = EntryOf(h);
    if (e == nullptr) {
        SetError(kResErrNotResource);
        return;
    }
    // Disposing a changed resource would lose the change, so its handle stays, and the call still
    // reports success.
    if (!(e->attributes & kResAttrChanged))
        DisposeEntryHandle(e);
    SetError(noErr);
}

int16_t TbResourceCount(ResType type) { return Count(type, true); }
int16_t TbResourceCountInCurrentFile(ResType type) { return Count(type, false); }

int16_t TbResourceCountTypes()
{
    SetError(noErr);
    return Capped(Types(true).size());
}

int16_t TbResourceCountTypesInCurrentFile()
{
    SetError(CurrentFile() ? OSErr(noErr) : OSErr(kResErrNoSuchFile));
    return Capped(Types(false).size());
}

// Counts within the current file, so the matching limit is TbResourceCountTypesInCurrentFile; the
// variant below goes with TbResourceCountTypes.
ResType TbResourceGetIndexedType(int16_t index) { return IndexedType(index, false); }
ResType TbResourceGetIndexedTypeInAllFiles(int16_t index) { return IndexedType(index, true); }
int16_t TbResourceUniqueId(ResType type) { return UniqueId(type, true); }
int16_t TbResourceUniqueIdInCurrentFile(ResType type) { return UniqueId(type, false); }

OSErr TbResErrorGet() { return M().error; }

int16_t TbStringListCount(int16_t listId)
{
    int32_t size = 0;
    Entry* e = LoadedList("STR#"_os, listId, size);
    if (e == nullptr || size < 2)
        return -1;
    return int16_t(ReadCount(e, reinterpret_cast<const uint8_t*>(*e->handle)));
}

void TbStringListGetItem(StringPtr out, int16_t listId, int16_t item)
{
    // Set first, so that each early return leaves an empty string. `out` needs room for 256 bytes.
    out[0] = 0;
    int32_t size = 0;
    Entry* e = LoadedList("STR#"_os, listId, size);
    if (e == nullptr)
        return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*e->handle);
    int count = int16_t(ReadCount(e, p));
    if (item < 1 || item > count)
        return;
    int32_t at = 2;
    // The strings have no index, so reaching one means stepping over those before it. For "ab" and
    // "c" the walk starts at 2, adds 1 + 2 and finds the second length byte at 5.
    for (int i = 1; i < item; ++i) {
        if (at >= size)
            return;
        at += 1 + p[at];
    }
    if (at >= size)
        return;
    // A string that runs past the resource is cut to what is there: with size 10, a length byte of
    // 9 at offset 5 yields 4 bytes.
    uint8_t n = uint8_t(std::min<int32_t>(p[at], size - at - 1));
    out[0] = n;
    std::memcpy(out + 1, p + at + 1, n);
}

int16_t TbPatternListCount(int16_t listId)
{
    int32_t size = 0;
    Entry* e = LoadedList("PAT#"_os, listId, size);
    if (e == nullptr || size < 2)
        return -1;
    const int count = int16_t(ReadCount(e, reinterpret_cast<const uint8_t*>(*e->handle)));
    // Limits the stored count to the whole 8-byte patterns present: 20 bytes claiming 5 patterns
    // give 2, and a negative count gives 0.
    return int16_t(std::clamp(count, 0, (size - 2) / 8));
}

void TbPatternListGetItem(uint8_t out[8], int16_t listId, int16_t item)
{
    std::memset(out, 0, 8);
    int32_t size = 0;
    Entry* e = LoadedList("PAT#"_os, listId, size);
    if (e == nullptr)
        return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*e->handle);
    int count = int16_t(ReadCount(e, p));
    // The item must lie wholly inside the data: item 3 needs 2 + 24 = 26 bytes. Otherwise the
    // pattern stays all zero.
    if (item < 1 || item > count || 2 + int64_t(item) * 8 > size)
        return;
    std::memcpy(out, p + 2 + (item - 1) * 8, 8);
}

// Follows the load switch like other lookups, so with loading off the picture's handle may still
// be empty.
Handle TbPictureLoad(int16_t id) { return TbResourceGet("PICT"_os, id); }
