// VFile, a file of the local file system with the Mac attributes the rest of the
// system expects (a 4-character type and creator). It opens with one of four
// permissions, reads and writes at a position, sets its size, creates, deletes,
// renames and copies, makes and follows shortcuts (symbolic links), and keeps every
// failed system call on its error stack. It is the file access of file streams.
//
// States (FileAccess.h): 0 unresolved, 1 missing, 2 a folder of that name, 3 exists
// and closed, 4 open for reading, 5 writing, 6 reading and writing, 7 shared reading
// and writing. Opening with permission 1 lets other openers read only; 2 and 3 let
// nobody else open; 4 lets other openers with 4 read and write. These shares hold
// between our own processes (advisory locks).
//
// Opening an existing file whose exact name is missing takes the one name of its
// folder that equals it with case ignored; two or more such names count as missing.
// Creating never does that.
//
// The type and creator of a created typed file are kept in the record that
// host/Files.h describes; a file system that keeps none stores nothing, and the
// file is created all the same.
#pragma once

#include "framework/files/FileAccess.h"
#include "framework/files/VPath.h"
#include "toolbox/Files.h"

#include <cstdint>

class VFile;
class VFolder;

// Asked after a written file has closed well; false refuses the close (215).
class VFileCloseHook {
public:
    virtual ~VFileCloseHook() = default;
    virtual bool ConfirmClose(VFile& file) = 0;
};

// Links followed at most by ResolveShortcut.
inline constexpr int kShortcutDepth = 32;

class VFile : public VPath, public VFileAccess {
public:
    // A kind flag of 1 keeps the extension as given even when a type is known. A type
    // of 0 is looked up from the extension; the creator then stays 0.
    VFile(const VString& path, OSType type = 0, OSType creator = 0, int32_t kindFlag = 0);
    VFile(const char16_t* path, OSType type = 0, OSType creator = 0, int32_t kindFlag = 0);
    // Pascal string in Mac Roman.
    VFile(const uint8_t* macPath, OSType type = 0, OSType creator = 0, int32_t kindFlag = 0);
    // C string in ANSI (Windows-1252).
    VFile(const char* ansiPath, OSType type = 0, OSType creator = 0, int32_t kindFlag = 0);
    VFile(const VFolder& folder, const VString& name, OSType type = 0, OSType creator = 0, int32_t kindFlag = 0);
    // From a toolbox file specification; the path is empty when it cannot be built.
    VFile(const TbFileSpec& spec, OSType type = 0, OSType creator = 0);
    // Path, extension, type, creator and kind flag; closed, no hook, stream or records.
    VFile(const VFile& other);
    ~VFile() override;

    // Path slots.
    bool Exists() override;
    void GetFullPath(VString& out) override;
    VFolder* GetParentFolder() override;
    bool IsFolder() const override { return false; }
    bool HasUnspecifiedType() const override;

    OSType GetType() const { return fType; }
    OSType GetCreator() const { return fCreator; }
    void SetTypeAndCreator(OSType type, OSType creator)
    {
        fType = type;
        fCreator = creator;
    }
    int32_t GetKindFlag() const { return fKindFlag; }

    // File access (FileAccess.h).
    int16_t GetState() override { return int16_t(VPath::GetState()); }
    // 202 when open, 208 when missing; permission 0 tries 4, 3, 2 and 1 and keeps the
    // first that opens (211 when none does; each failure leaves its record).
    int16_t Open(int16_t permission, uint8_t option = 0) override;
    // Flushes a written file first: a failed flush is answered (203 for a full disk)
    // though the file is closed; a failed close alone answers 212; then the close
    // hook may refuse (215). The state is 3 afterwards whatever happens.
    int16_t Close(bool complain = false) override;
    int16_t ReadAt(int32_t position, void* destination, int32_t* count) override;
    int16_t WriteAt(int32_t position, const void* source, int32_t count) override;
    int32_t GetSize() override { return GetSize(0); }
    int16_t SetSize(int32_t size) override;
    int16_t Flush() override;
    int16_t AttachStream(VFileStream* stream) override;
    VFileStream* GetAttachedStream() override { return fStream; }
    VFileErrorStack& GetErrorStack() override { return fErrors; }

    // At the position; *count in: wanted, out: read (fewer gives 200).
    int16_t ReadBytes(void* destination, int32_t* count);
    int16_t WriteBytes(const void* source, int32_t count);
    int32_t GetPos();
    int16_t SetPos(int32_t position);
    int16_t SetPosBy(int32_t delta);
    // Fork 1 (the resource fork) is always 0 bytes; -1 when the size cannot be had.
    int32_t GetSize(int16_t fork);

    void SetCloseHook(VFileCloseHook* hook, bool owns);
    // Takes over a file the toolbox layer has open (a descriptor of its own): state 4.
    int16_t AdoptToolboxFile(int16_t refNum);

    // 217 when open, or when it exists and overwrite is false. With overwrite the old
    // file is kept until the new one exists (210 when it cannot be replaced). Leaves
    // the file open for reading and writing (state 6).
    int16_t Create(bool overwrite);
    // An empty resource file (the classic layout: 256 header bytes and a 30-byte map).
    int16_t CreateResourceFile(bool keepOpen, bool overwrite);
    int16_t Delete();
    // The new name goes in the same folder; 219 for a name with "/", ".", "..", an
    // empty or a too long name; an existing target is never replaced (-1 and a record).
    int16_t Rename(const VString& newName);

    // Copies the bytes. Replace contents: the existing destination is cut to 0 and
    // written; else it is created (overwrite as for Create). A source that ends
    // before its size stops the copy with 214. A file is never copied onto itself (202).
    int16_t CopyTo(VFile& destination, bool overwrite, bool replaceContents);
    int16_t CopyToName(const VString& name, bool overwrite, bool replaceContents);
    int16_t CopyFrom(VFile& source, bool overwrite);

    // A shortcut is a symbolic link (or a copied ".lnk" file, which is never resolved).
    bool IsShortcut();
    // The end of the link chain as a new file or folder; null when it cannot be
    // followed, when it is longer than kShortcutDepth links or the target is missing.
    VPath* ResolveShortcut();
    // 217 when this file exists; makes it a link to the target's full path.
    int16_t MakeShortcutTo(VPath& target);

    // Local dates of the file; the answer is the file time (100-ns units since 1601,
    // UTC), 0 when it cannot be read. The time is the milliseconds since midnight.
    int64_t GetCreationDate(DateRecord& date, int32_t& time);
    int64_t GetModificationDate(DateRecord& date, int32_t& time);
    int16_t GetVolumeSpace(int64_t& freeBytes, int64_t& totalBytes);
    OSErr GetFileSpec(TbFileSpec& spec);

    bool IsOpen() const { return fState >= kFileStateRead; }
    bool IsOpenForWriting() const { return fState >= kFileStateWrite; }

protected:
    std::string ExtensionPart() override;

private:
    void InitType(OSType type, OSType creator);
    // The status of a failed system call (errno), recorded; -1 when there is none.
    int16_t Fail(int error);
    int16_t OpenWith(int16_t permission);
    int16_t CopyBytes(VFile& source, VFile& destination);
    // Takes the one name of the folder equal to ours with case ignored.
    bool AdoptFoldedName();
    int64_t GetLocalDate(bool creation, DateRecord& date, int32_t& time);

    OSType fType = 0;
    OSType fCreator = 0;
    VFileCloseHook* fCloseHook = nullptr;
    VFileStream* fStream = nullptr;
    bool fOwnsCloseHook = false;
    int32_t fKindFlag = 0;
    VFileErrorStack fErrors;
    int fFd = -1;
};
