// Resource data helpers over the design storage and the shared resource file.
#include "support/resources/ResourceData.h"

#include "support/services/ShellServices.h"
#include "host/Folders.h"
#include "framework/services/StorageServices.h"
#include "framework/memory/HandleWrappers.h"
#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads, writes and deletes small resources in one of two stores, chosen by inStructure: the
// design storage, or a shared resource file opened on demand. One process-wide record holds that
// file's path, reference number and user count. Calls on the shared store build a SharedFileUse,
// which counts a user, makes the file current and undoes both on leaving, so a caller that keeps
// its own use open spares a reopening per call. Reads meet in ReadOrCopy and writes in
// WriteResourceDataOnce; the value, string and rectangle calls are thin layers above them.
struct SharedFile {
    std::string path;
    int16_t ref = kTbResNoFile;
    int32_t users = 0;
};

SharedFile& Shared()
{
    static SharedFile shared;
    return shared;
}

bool StructureIsOpen() { return gStorageServices.StructureResFile() != -1; }

// Makes the file, empty and private to the user, when it is not there yet.
bool EnsureSharedFile(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        return S_ISREG(info.st_mode);
    // Only the last folder level is made: for /a/b/x, /a/b is created but /a must already exist. A
    // failed mkdir shows up in the open below.
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        mkdir(path.substr(0, slash).c_str(), 0700); // an existing folder is fine
    // O_EXCL tells a file made here from one that appeared after the stat: the latter gives
    // EEXIST, counts as present and skips TbResFileCreateByName.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST;
    close(fd);
    TbResFileCreateByName(path);
    return true;
}

// The shared file made current for one call; the earlier current file comes back.
class SharedFileUse {
public:
    SharedFileUse() : fOpen(OpenSharedResourceFile()), fPrevious(TbResFileGetCurrent())
    {
        if (fOpen)
            TbResFileSetCurrent(Shared().ref);
    }
    ~SharedFileUse()
    {
        if (fOpen)
            CloseSharedResourceFile();
        if (fPrevious != kTbResNoFile)
            TbResFileSetCurrent(fPrevious);
    }
    SharedFileUse(const SharedFileUse&) = delete;
    SharedFileUse& operator=(const SharedFileUse&) = delete;
    bool IsOpen() const { return fOpen; }

private:
    bool fOpen;
    int16_t fPrevious;
};

// Finds a resource for reading: loaded, with its size checked.
OSErr FindForReading(ResType type, int16_t id, int32_t length, bool inStructure, Handle& found)
{
    found = nullptr;
    if (inStructure) {
        if (!StructureIsOpen())
            return kResourceDataNoStore;
        Handle h = gStorageServices.PseudoGetResource(type, id);
        if (h == nullptr)
            return kResourceDataMissing;
        found = h;
        return TbHandleGetSize(h) < length ? OSErr(kResourceDataTooShort) : OSErr(noErr);
    }
    Handle h = TbResourceGet(type, id);
    if (h == nullptr)
        return kResourceDataMissing;
    // An earlier use may have left the resource purgeable, so its handle can exist without data.
    // Loading therefore comes before the size check, and data still absent counts as too short.
    TbResourceLoad(h);
    found = h;
    return *h == nullptr || TbHandleGetSize(h) < length ? OSErr(kResourceDataTooShort) : OSErr(noErr);
}

void LetPurge(Handle h, bool inStructure)
{
    if (h == nullptr)
        return;
    if (inStructure)
        gStorageServices.PseudoSetResourcePurgeFlag(h);
    else
        TbHandleSetPurgeable(h);
}

// Reads into the buffer or duplicates the whole resource (buffer null).
OSErr ReadOrCopy(ResType type, int16_t id, void* buffer, int32_t length, Handle* copy, bool inStructure)
{
    if (copy != nullptr)
        *copy = nullptr;
    if (length < 0)
        return kResourceDataTooShort;
    auto read = [&]() -> OSErr {
        Handle h = nullptr;
        // A copy takes whatever size is there, so it asks for 0 bytes. A plain read of 4 bytes
        // gives -3 on a 2-byte resource (2 < 4) and takes the first 4 of a 6-byte one.
        OSErr code = FindForReading(type, id, copy != nullptr ? 0 : length, inStructure, h);
        if (code == noErr) {
            if (copy != nullptr) {
                code = CloneHandle(h, copy);
            } else if (length > 0) {
                std::memcpy(buffer, *h, size_t(length));
            }
        }
        // Comes after the copying, since a purgeable block may lose its data. A resource that was
        // too short is released here as well; h is null when nothing was found.
        LetPurge(h, inStructure);
        return code;
    };
    if (inStructure)
        return read();
    SharedFileUse use;
    if (!use.IsOpen())
        return kResourceDataNoStore;
    return read();
}

} // namespace

void SetSharedResourceFilePath(const std::string& path)
{
    if (Shared().users == 0)
        Shared().path = path;
}

std::string SharedResourceFilePath()
{
    if (!Shared().path.empty())
        return Shared().path;
    return HostSettingsFolder() + "/" + kSharedResourceFileName;
}

bool OpenSharedResourceFile()
{
    SharedFile& shared = Shared();
    if (shared.users == 0) {
        std::string path = SharedResourceFilePath();
        if (!EnsureSharedFile(path))
            return false;
        // Opening can change the current file, so the earlier one is put back even on failure. The
        // count rises only after a successful open, so a false result needs no matching close.
        int16_t previous = TbResFileGetCurrent();
        int16_t ref = TbResFileOpenByName(path, kTbResPermReadWrite);
        if (previous != kTbResNoFile)
            TbResFileSetCurrent(previous);
        if (ref == kTbResNoFile)
            return false;
        shared.ref = ref;
    }
    ++shared.users;
    return true;
}

bool CloseSharedResourceFile()
{
    SharedFile& shared = Shared();
    // Two opens need two closes: the count goes from 2 to 1 with the file still open, then to 0
    // and it closes. A surplus close at 0 does nothing and still returns true.
    if (shared.users > 0 && --shared.users == 0) {
        int16_t previous = TbResFileGetCurrent();
        TbResFileClose(shared.ref);
        if (previous != kTbResNoFile && previous != shared.ref)
            TbResFileSetCurrent(previous);
        shared.ref = kTbResNoFile;
    }
    return true;
}

int16_t SharedResourceFileRef() { return Shared().ref; }

int32_t SharedResourceFileUsers() { return Shared().users; }

OSErr ReadResourceData(ResType type, int16_t id, void* buffer, int32_t length, bool inStructure)
{
    return ReadOrCopy(type, id, buffer, length, nullptr, inStructure);
}

OSErr GetResourceCopy(ResType type, int16_t id, Handle* copy, bool inStructure)
{
    // ReadOrCopy takes a null copy to mean a read into the buffer, so null has to be turned away
    // here.
    if (copy == nullptr)
        return paramErr;
    return ReadOrCopy(type, id, nullptr, 0, copy, inStructure);
}

namespace {

// Rises by one per failed WriteResourceData and is never reset. Errors returned before that call,
// such as nilHandleErr for an empty handle, are not counted.
int32_t gWriteFailures = 0;

OSErr WriteResourceDataOnce(ResType type, int16_t id, const void* buffer, int32_t length, bool inStructure);

} // namespace

int32_t ResourceDataWriteFailures() { return gWriteFailures; }

OSErr WriteResourceData(ResType type, int16_t id, const void* buffer, int32_t length, bool inStructure)
{
    const OSErr code = WriteResourceDataOnce(type, id, buffer, length, inStructure);
    if (code != noErr)
        ++gWriteFailures;
    return code;
}

namespace {

OSErr WriteResourceDataOnce(ResType type, int16_t id, const void* buffer, int32_t length, bool inStructure)
{
    if (length < 0 || (length > 0 && buffer == nullptr))
        return paramErr;
    if (inStructure) {
        if (!StructureIsOpen())
            return kResourceDataNoStore;
        Handle h = gStorageServices.PseudoGetResource(type, id);
        if (h != nullptr) {
            // Resizing can move the block, so *h is read only afterwards. On failure the function
            // returns before a byte is copied or the resource is marked changed.
            if (OSErr code = SetHandleSizeChecked(h, length); code != noErr)
                return code;
            if (length > 0)
                std::memcpy(*h, buffer, size_t(length));
            gStorageServices.PseudoChangedResource(h);
        } else {
            h = NewHandleChecked(length);
            if (h == nullptr)
                return LastError();
            if (length > 0)
                std::memcpy(*h, buffer, size_t(length));
            gStorageServices.PseudoAddResource(h, type, id);
        }
        // The error of the change or add is taken before the update, and the update's own is asked
        // for only when there was none, so the first failure is the one returned.
        OSErr code = gStorageServices.PseudoResError();
        gStorageServices.PseudoUpdateResFile(gStorageServices.StructureResFile());
        if (code == noErr)
            code = gStorageServices.PseudoResError();
        gStorageServices.PseudoSetResourcePurgeFlag(h);
        return code;
    }

    SharedFileUse use;
    if (!use.IsOpen())
        return kResourceDataNoStore;
    int16_t shared = SharedResourceFileRef();
    Handle h = TbResourceGet(type, id);
    // TbResourceGet may find a match in another open file. Without the home-file test the write
    // would alter that file's resource, while only the shared file is updated below.
    if (h != nullptr && TbResourceHomeFile(h) == shared) {
        TbResourceLoad(h);
        if (OSErr code = SetHandleSizeChecked(h, length); code != noErr)
            return code;
        if (length > 0)
            std::memcpy(*h, buffer, size_t(length));
        TbResourceMarkChanged(h);
    } else {
        // A resource of that type and id in another open file stays untouched.
        h = NewHandleChecked(length);
        if (h == nullptr)
            return LastError();
        if (length > 0)
            std::memcpy(*h, buffer, size_t(length));
        static const unsigned char kNoName[1] = { 0 };
        TbResourceAdd(h, type, id, kNoName);
        // After a failed add the handle still belongs to this function and must be disposed; after
        // a good one it belongs to the resource file and must not be.
        if (OSErr code = TbResErrorGet(); code != noErr) {
            TbHandleDispose(h);
            return code;
        }
    }
    TbResFileUpdate(shared);
    OSErr code = TbResErrorGet();
    TbHandleSetPurgeable(h);
    return code;
}

} // namespace

void DeleteResourceData(ResType type, int16_t id, bool inStructure)
{
    if (inStructure) {
        if (StructureIsOpen())
            gStorageServices.PseudoRemoveResource(type, id);
        return;
    }
    SharedFileUse use;
    if (!use.IsOpen())
        return;
    int16_t shared = SharedResourceFileRef();
    Handle h = TbResourceGet(type, id);
    if (h != nullptr && TbResourceHomeFile(h) == shared) {
        // Removal detaches the handle from the file without freeing it, hence the dispose; the
        // update then writes the removal out.
        TbResourceRemove(h);
        TbHandleDispose(h);
        TbResFileUpdate(shared);
    }
}

OSErr WriteResourceHandle(ResType type, int16_t id, Handle h, bool inStructure)
{
    if (h == nullptr || *h == nullptr)
        return nilHandleErr;
    // Writing allocates or resizes other handles, which may move an unlocked block and leave the
    // *h pointer stale. The saved state is put back instead of a plain unlock, so a handle the
    // caller had locked stays locked.
    uint8_t state = TbHandleGetState(h);
    TbHandleLock(h);
    OSErr code = WriteResourceData(type, id, *h, TbHandleGetSize(h), inStructure);
    TbHandleSetState(h, state);
    return code;
}

namespace {

template <typename T>
T ReadValue(ResType type, int16_t id, T defaultValue)
{
    T value;
    // Id 0 counts as shared. The stored data may be longer than the type but not shorter: a 1-byte
    // resource read as a short gives the default.
    if (ReadResourceData(type, id, &value, int32_t(sizeof value), id < 0) != noErr)
        return defaultValue;
    return value;
}

template <typename T>
OSErr WriteValue(ResType type, int16_t id, T value)
{
    return WriteResourceData(type, id, &value, int32_t(sizeof value), id < 0);
}

} // namespace

int32_t ReadResourceLong(ResType type, int16_t id, int32_t defaultValue) { return ReadValue(type, id, defaultValue); }
int16_t ReadResourceShort(ResType type, int16_t id, int16_t defaultValue) { return ReadValue(type, id, defaultValue); }
uint8_t ReadResourceByte(ResType type, int16_t id, uint8_t defaultValue) { return ReadValue(type, id, defaultValue); }
OSErr WriteResourceLong(ResType type, int16_t id, int32_t value) { return WriteValue(type, id, value); }
OSErr WriteResourceShort(ResType type, int16_t id, int16_t value) { return WriteValue(type, id, value); }
OSErr WriteResourceByte(ResType type, int16_t id, uint8_t value) { return WriteValue(type, id, value); }

OSErr ReadResourcePString(ResType type, int16_t id, StringPtr text)
{
    text[0] = 0;
    uint8_t length = 0;
    // The length byte is read first to learn the size: 5 there means a second read of 6 bytes, so
    // text needs room for up to 256. If the resource holds only 4, that read gives -3 and text
    // ends up empty.
    OSErr code = ReadResourceData(type, id, &length, 1, id < 0);
    if (code == noErr)
        code = ReadResourceData(type, id, text, int32_t(length) + 1, id < 0);
    if (code != noErr)
        text[0] = 0;
    return code;
}

OSErr WriteResourcePString(ResType type, int16_t id, ConstStringPtr text)
{
    return WriteResourceData(type, id, text, int32_t(text[0]) + 1, id < 0);
}

namespace {

// Users 1, 0 and -1 share id -1, while user 7 gets -7.
int16_t UserRectId()
{
    int32_t user = gShellServices.CurrentUserNumber();
    if (user == 0)
        user = 1;
    if (user < 0)
        user = -user;
    return int16_t(-user);
}

} // namespace

void ReadUserRect(ResType type, TbRect* rect)
{
    // A failed read leaves the rectangle untouched; the defaults then fill it but are not stored.
    if (ReadResourceData(type, UserRectId(), rect, int32_t(sizeof *rect), true) == noErr)
        return;
    int16_t fallback[4];
    gShellServices.DefaultWindowRect(fallback);
    *rect = { fallback[0], fallback[1], fallback[2], fallback[3] };
}

bool ReadStoredUserRect(ResType type, TbRect* rect)
{
    TbRect stored {};
    if (ReadResourceData(type, UserRectId(), &stored, int32_t(sizeof stored), true) != noErr)
        return false;
    *rect = stored;
    return true;
}

OSErr WriteUserRect(ResType type, const TbWindow* window)
{
    if (window == nullptr)
        return paramErr;
    return WriteUserRect(type, window->bounds);
}

OSErr WriteUserRect(ResType type, const TbRect& rect)
{
    TbRect stored = rect;
    return WriteResourceData(type, UserRectId(), &stored, int32_t(sizeof stored), true);
}
