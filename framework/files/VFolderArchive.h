// The folder archive: VFileFolderStream packs a set of files into one archive, a
// catalog that lists every file followed by the files' contents, written as a series
// of segment files (VFileStreamCutter.h); VFileFolderUnStream reads the catalog back
// and restores the files under a destination folder. Progress goes to a hook that
// can ask to stop (218).
//
// Archive layout, inside the segment series:
// 1. The catalog, through a compression stream of level 0 (VCompressStream.h)
//    straight over the series, whatever the settings; it ends with its own last
//    'Comp' block (a catalog of exactly k x 32,768 bytes ends with an empty one).
// 2. The data, through the layers the settings choose, from the bottom: the series,
//    interlacing with step a when a is not 0 (VInterlacingStream.h), redundancy
//    with count N when N is not 0 (VRedundancyStream.h), compression when asked.
//
// Catalog (typed stream operations, little-endian as this program writes it; a
// reader that finds the tag byte-reversed reads the rest big-endian):
//    tag         32  'VFFS'
//    version     32  2 (nothing else is read)
//    compressed   8  1 when the data part is compressed, else 0
//    redundancy  32  N, 0 for none
//    interlacing 32  a, 0 for none
//    count       32  number of entries, then per entry:
//      path      string stream form (VString.h: 32-bit length; when not empty a
//                32-bit character set and the characters with a terminator);
//                "./" then components joined by "/"; an entry with a logical
//                name ends with "::" + name + "::"
//      creator   32  Mac creator
//      type      32  Mac file type
//      data size 32  bytes of the data part
//      resource  32  bytes of the resource part (0 for files written here)
// Data part, per entry in catalog order: 'File' (32-bit) and the data bytes; when
// the resource size is not 0, 'File' again and the resource bytes.
//
// Restoring never writes outside the destination: a catalog path that is not
// "./" followed by non-empty components other than "..", or whose folder does not
// resolve inside the destination, gets no target; its data is read and dropped and
// ExtractFiles ends with 220. Each file is written whole into a temporary file and
// then put in place (host/SafeFile.h), so a damaged archive leaves the old file as
// it was and a symbolic link in the target's place is replaced, never followed.
// Restoring makes no folders: a target whose folder is missing gives 100.
#pragma once

#include "framework/core/VObject.h"
#include "framework/files/VFileError.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VFile;
class VFileStreamCutter;
class VSegmentNamer;
class VStream;
class VString;

constexpr OSType kArchiveTag = "VFFS"_os;
constexpr OSType kArchiveFileTag = "File"_os;
constexpr int32_t kArchiveVersion = 2;

// Phase 0 at the start, 1 after each chunk, 2 at the end; setting `stop` asks the
// work to end (218).
using ArchiveProgressHook = std::function<void(int32_t phase, int64_t done, int64_t total, bool& stop)>;

class VFileFolderStream : public VObject {
public:
    VFileFolderStream();
    ~VFileFolderStream() override;
    VFileFolderStream(const VFileFolderStream&) = delete;
    VFileFolderStream& operator=(const VFileFolderStream&) = delete;

    // The archive file (segment 1); 100 when its folder does not exist.
    int16_t SetDestination(const VString& path);
    // 0 none, 1 compression level 1, 2 compression level 0 (the default).
    void SetCompression(int32_t setting) { fCompression = setting; }
    // False (and nothing changed) for a count or step that the streams refuse.
    bool SetRedundancy(int32_t count);
    bool SetInterlacing(int32_t step);
    // Bytes per segment file; 0 means no limit below 2 GB.
    void SetSegmentSize(uint32_t bytes) { fSegmentSize = bytes; }
    void SetCreator(OSType creator) { fCreator = creator; }
    void SetType(OSType type) { fType = type; }
    // Paths under the base folder are stored relative to it; empty clears it.
    void SetBaseFolder(const VString& path);
    void GetBaseFolder(VString& out) const;
    void SetProgressHook(ArchiveProgressHook hook) { fProgress = std::move(hook); }
    // Not owned; handed to the segment series.
    void SetNamingHook(VSegmentNamer* namer) { fNamer = namer; }

    // The file stays the caller's and must outlive WriteArchive. 208 without a
    // file; a resource-part file is refused (205): this platform's files have none.
    int16_t AddFile(VFile* file, VFile* resourceFile, const VString* logicalName);
    // 208 when the file does not exist.
    int16_t AddFilePath(const VString& path);
    // Stored as the archive folder ("\" read as "/", "./" put first when missing,
    // "/" added at its end) followed by the file name. 208 when the file does not
    // exist; 219 for a folder that is absolute or holds ".." or an empty component.
    int16_t AddMappedFile(const VString& path, const VString& archiveFolder);
    // Every file of the folder and its subfolders, except names holding ".DS_Store";
    // paths under it are stored as "./" + the folder's name + the rest. 208 when
    // it holds no file.
    int16_t AddFolder(const VString& path);

    // 0, an error code, or 218 when the hook asked to stop. A file of 2 GB or more
    // does not fit the catalog and is refused (205); a catalog path the reader
    // would refuse gives 219 before anything is written. After success the
    // segments of the same names that this series did not write are removed.
    int16_t WriteArchive();

    VFileErrorStack& GetErrorStack() { return fErrors; }

private:
    struct Entry {
        VFile* file = nullptr;            // the file to read
        std::unique_ptr<VFile> owned;     // when the archive made it
        std::string suffix;               // "::" + logical name + "::", or empty
        std::string path;                 // the catalog path
        int32_t size = 0;                 // the data size the catalog holds
    };

    // Every entry in catalog order, with its catalog path.
    std::vector<Entry*> PrepareEntries();
    std::string RelativePath(VFile& file, bool searchFolders);
    int16_t WriteCatalog(VStream& stream, const std::vector<Entry*>& entries);
    int16_t WriteFileData(VFile& file, int32_t size, VStream& stream, std::vector<uint8_t>& buffer);
    bool AskStop(int32_t phase);

    std::unique_ptr<VFile> fArchive;
    OSType fCreator = 0;
    OSType fType = 0;
    int32_t fCompression = 2;
    int32_t fRedundancy = 0;
    int32_t fInterlacing = 0;
    uint32_t fSegmentSize = 0;
    std::string fBaseFolder;                 // with its trailing "/", or empty
    std::vector<std::unique_ptr<Entry>> fObjects; // files given as objects
    std::vector<std::unique_ptr<Entry>> fMapped;  // files with an archive path
    std::vector<std::unique_ptr<Entry>> fFound;   // files by path or from folders
    std::vector<std::string> fFolders;            // added folders, with "/"
    ArchiveProgressHook fProgress;
    VSegmentNamer* fNamer = nullptr;
    int64_t fDone = 0;
    int64_t fTotal = 0;
    VFileErrorStack fErrors;
};

// The catalog path's place under the destination (without "./" and a logical name),
// and whether the reader takes it: "./" and then non-empty components, none "..".
std::string ArchiveRelativePath(const std::string& catalogPath, bool& good);

class VFileFolderUnStream : public VObject {
public:
    // The longest catalog path read, in characters.
    static constexpr int32_t kMaxPathLength = 32767;

    VFileFolderUnStream();
    ~VFileFolderUnStream() override;
    VFileFolderUnStream(const VFileFolderUnStream&) = delete;
    VFileFolderUnStream& operator=(const VFileFolderUnStream&) = delete;

    // Not owned; 208 without one.
    int16_t SetArchiveFile(VFile* file);
    int16_t SetArchivePath(const VString& path);
    // 208 when the folder does not exist. Without a destination ExtractFiles reads
    // and checks the whole archive and writes nothing.
    int16_t SetDestinationFolder(const VString& path);
    void SetWriteResourceParts(bool write) { fWriteResources = write; }
    void SetProgressHook(ArchiveProgressHook hook) { fProgress = std::move(hook); }
    void SetNamingHook(VSegmentNamer* namer) { fNamer = namer; }

    // 208 when the archive is missing; 220 for a tag, version, setting or entry
    // that is not an archive's.
    int16_t ReadCatalog();
    // After ReadCatalog: 0, 218 after a stop, the last entry error (100 for a missing
    // target folder, the system error of a target that could not be written), 220
    // when an entry was refused or the data is damaged. An entry that fails never
    // stops the entries after it.
    int16_t ExtractFiles();
    int16_t ReadArchive();

    int32_t GetEntryCount() const { return int32_t(fEntries.size()); }
    // Entry n from 0: the path as the catalog holds it, the target ("" when it has
    // none), the data size, and whether the path was refused.
    void GetCatalogPath(int32_t n, VString& out) const;
    void GetTargetPath(int32_t n, VString& out) const;
    int32_t GetDataSize(int32_t n) const;
    bool IsRefused(int32_t n) const;
    // After ReadCatalog: entry n extracted to `path` instead ("" leaves it out). The
    // target is still refused unless it lies inside the destination.
    void SetTargetPath(int32_t n, const VString& path);
    // What the last ExtractFiles gave entry n: 0, 220 for a refused path, 100 for a
    // missing folder, or the system error that kept its target from being written.
    int16_t GetEntryResult(int32_t n) const;
    // Whether the catalog path carries a logical name ("::name::").
    bool IsNamed(int32_t n) const { return n >= 0 && n < GetEntryCount() && fEntries[size_t(n)].named; }
    bool IsCompressed() const { return fCompressed; }
    int32_t GetRedundancy() const { return fRedundancy; }
    int32_t GetInterlacing() const { return fInterlacing; }
    int64_t GetTotal() const { return fTotal; }
    int64_t GetDone() const { return fDone; }

    VFileErrorStack& GetErrorStack() { return fErrors; }

private:
    struct Entry {
        std::string catalogPath;
        std::string target;
        bool named = false;
        bool refused = false;
        OSType creator = 0;
        OSType type = 0;
        int32_t dataSize = 0;
        int32_t resourceSize = 0;
        int16_t result = 0; // of the last ExtractFiles
    };

    std::string TargetOf(const std::string& catalogPath, bool& refused) const;
    // Copies `size` bytes of the top stream into the file (or drops them when fd is
    // -1); a write failure goes on reading to keep the entries in line and is
    // answered in writeError.
    int16_t CopyPart(VStream& top, int32_t size, int fd, int& writeError);
    // Restores one part into `target` (none: drops it); keeps per-entry failures in
    // `result`, answers a failure of the stream, which ends the work.
    int16_t RestorePart(VStream& top, const Entry& entry, const std::string& target, int32_t size, int16_t& result);
    bool InsideDestination(const std::string& target) const;
    bool AskStop(int32_t phase);

    VFile* fArchive = nullptr;
    std::unique_ptr<VFile> fOwnedArchive;
    std::string fDestination; // with its trailing "/", or empty
    bool fWriteResources = true;
    bool fCompressed = false;
    int32_t fRedundancy = 0;
    int32_t fInterlacing = 0;
    std::vector<Entry> fEntries;
    int64_t fTotal = 0;
    int64_t fDone = 0;
    bool fStopped = false;
    ArchiveProgressHook fProgress;
    VSegmentNamer* fNamer = nullptr;
    std::unique_ptr<VFileStreamCutter> fSeries;
    VFileErrorStack fErrors;
};
