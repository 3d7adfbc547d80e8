/*
 * Packs files and folders into one archive, which may be cut into several segments, and restores
 * them below a destination folder. The writer collects entries, gives each a relative path, writes
 * a compressed catalog, then the files' bytes in catalog order through optional interlacing,
 * redundancy and compression layers over the same segment series. The reader takes the catalog
 * first, since it holds the settings needed to rebuild those layers, and leaves the series
 * standing at the data for one extraction. No offsets are stored, so both sides must agree byte
 * for byte, and skipped entries are still read through.
 */
#include "framework/files/VFolderArchive.h"

#include "framework/core/VText.h"
#include "framework/files/FileAccess.h"
#include "framework/files/VCompressStream.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileStreamCutter.h"
#include "framework/files/VFolder.h"
#include "framework/files/VInterlacingStream.h"
#include "framework/files/VRedundancyStream.h"
#include "host/Files.h"
#include "host/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The size of the buffer WriteArchive makes and the most WriteFileData asks for in one read, so
// both must use this constant. It also sets how many bytes pass between two progress calls.
constexpr int32_t kWriteChunk = 65536;
constexpr int32_t kReadChunk = 32768;
constexpr OSType kCompressBlockTag = "Comp"_os;

std::string Utf8(const VString& text)
{
    return VPath::Utf8Of(text);
}

std::string FullPathOf(VPath& path)
{
    VText text;
    path.GetFullPath(text);
    return VPath::Utf8Of(text);
}

std::unique_ptr<VFile> NewFileAt(const std::string& path)
{
    VText text;
    VPath::SetUtf8(text, path);
    // Kind 1: the name stays exactly as given, whatever type its extension names.
    // Framework objects answer null when they cannot be made.
    return std::unique_ptr<VFile>(new VFile(text, 0, 0, 1));
}

// "a/b.txt" gives "b.txt", but a path ending in "/" gives an empty name, so a folder's slash is
// taken off before the call.
std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the slash: "a/b.txt" gives "a/". A bare name gives an empty text.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An empty text stays empty, so a folder that was not set does not turn into the root "/".
std::string WithTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// 0x11223344 becomes 0x44332211.
uint32_t Reversed(uint32_t v)
{
    return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
}

// Copies the newest record of one stack onto another.
void CopyNewestRecord(VFileErrorStack& from, VFileErrorStack& to)
{
    // Positions in the stack count from 1, so the newest record is at GetCount().
    if (from.GetCount() > 0)
        to.PushCopy(*from.GetAt(from.GetCount()));
}

// Reads a 32-bit tag; a byte-reversed one switches the stream to big-endian.
bool ReadTag(VStream& stream, OSType expected)
{
    const uint32_t tag = uint32_t(stream.GetLong());
    if (stream.GetError() != kFileOK)
        return false;
    // A false answer has two meanings: with a stream error the read failed, without one the tag is
    // wrong. Callers tell them apart through GetError.
    if (tag == expected)
        return true;
    if (Reversed(tag) != expected)
        return false;
    // The order is set on the stream passed in, so the catalog and the data stream each learn it
    // from their own first tag, before any other number is read from them.
    stream.SetByteOrders(kStreamOrderBig, kStreamKeep);
    return true;
}

// A stream error met inside the archive: the end of data means the archive is
// shorter than its catalog says.
int16_t ArchiveError(int16_t error)
{
    return error == kFileEndOfData ? int16_t(kFileDamaged) : error;
}

} // namespace

// Turns a catalog path into a path relative to the destination, or clears good. "./a/./b.txt::x::"
// loses everything from the first "::", then its "." component, and gives "a/b.txt"; "./a/../b",
// "/a" and "a/b" are refused. The writer runs the same check on its own paths.
std::string ArchiveRelativePath(const std::string& catalogPath, bool& good)
{
    std::string path = catalogPath;
    const size_t named = path.find("::");
    if (named != std::string::npos)
        path.erase(named);
    // Only "./" followed by plain components can name a place inside the destination.
    std::string relative;
    good = path.rfind("./", 0) == 0 && path.find('\0') == std::string::npos;
    size_t at = 2;
    // The end position itself is included, so a path ending in "/" yields one last empty component
    // and is refused: in "./a/" the second round starts at 4, the size of the path.
    while (good && at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(at, end - at);
        if (component.empty() || component == "..")
            good = false;
        else if (component != ".")
            relative += (relative.empty() ? "" : "/") + component;
        at = end + 1;
    }
    // Catches a path made only of "." components, such as "./.", which names no file.
    good = good && !relative.empty();
    return good ? relative : std::string();
}

// The data layers over a segment series, from the bottom: interlacing, redundancy,
// compression. Writer and reader build them the same way.
class ArchiveDataLayers {
public:
    // A step or count of 0, or compressed false, leaves that layer out; with none, the top is the
    // series itself. The series is borrowed and must outlive this object. If a layer cannot be
    // made, fTop is null and the layers above it are skipped.
    ArchiveDataLayers(VStream* series, int32_t step, int32_t count, bool compressed, int32_t level)
    {
        fTop = series;
        if (step != 0) {
            fInterlacing.reset(new VInterlacingStream(fTop, step));
            fTop = fInterlacing.get();
        }
        if (fTop != nullptr && count != 0) {
            fRedundancy.reset(new VRedundancyStream(fTop, count));
            fTop = fRedundancy.get();
        }
        if (fTop != nullptr && compressed) {
            fCompress.reset(new VCompressStream(fTop, level));
            fTop = fCompress.get();
        }
    }
    // Null when a layer could not be made.
    VStream* Top() const { return fTop; }

private:
    // Declared from the bottom up, so they are destroyed from the top down and no layer outlives
    // the one it was built over.
    std::unique_ptr<VInterlacingStream> fInterlacing;
    std::unique_ptr<VRedundancyStream> fRedundancy;
    std::unique_ptr<VCompressStream> fCompress;
    VStream* fTop;
};

// ---- Writing ----

VFileFolderStream::VFileFolderStream() = default;
VFileFolderStream::~VFileFolderStream() = default;

// The folder must already exist, while the archive file need not. A bare name has no folder part
// and is not checked. A missing folder and a file object that cannot be made both answer
// kFileNoMemory.
int16_t VFileFolderStream::SetDestination(const VString& path)
{
    const std::string full = Utf8(path);
    const std::string folder = FolderOf(full);
    if (!folder.empty() && ::access(folder.c_str(), F_OK) != 0)
        return kFileNoMemory;
    fArchive = NewFileAt(full);
    return fArchive != nullptr ? int16_t(kFileOK) : int16_t(kFileNoMemory);
}

// 0 turns the layer off. A refused value leaves the earlier setting in place; the reader applies
// the same test to the number in the catalog, so whatever is accepted here can be read back.
bool VFileFolderStream::SetRedundancy(int32_t count)
{
    if (count != 0 && !VRedundancyStream::IsValidCount(count))
        return false;
    fRedundancy = count;
    return true;
}

bool VFileFolderStream::SetInterlacing(int32_t step)
{
    if (step != 0 && !VInterlacingStream::IsValidStep(step))
        return false;
    fInterlacing = step;
    return true;
}

void VFileFolderStream::SetBaseFolder(const VString& path)
{
    // The trailing slash makes the later prefix test stop at a whole component: "/a/b/" does not
    // match "/a/bc/file".
    fBaseFolder = WithTrailingSlash(Utf8(path));
}

void VFileFolderStream::GetBaseFolder(VString& out) const
{
    VPath::SetUtf8(out, fBaseFolder);
}

// The file stays the caller's and must live until WriteArchive has run; whether it exists is
// tested only there. A logical name "X" is kept as the suffix "::X::", which is stored in the
// catalog but cut off when the target path is made.
int16_t VFileFolderStream::AddFile(VFile* file, VFile* resourceFile, const VString* logicalName)
{
    if (file == nullptr)
        return kFileMissing;
    // Its bytes would go into the data part while the catalog records the size of
    // a resource part, which files here never have: the two would disagree.
    if (resourceFile != nullptr)
        return kStreamNotSupported;
    auto entry = std::make_unique<Entry>();
    entry->file = file;
    if (logicalName != nullptr && logicalName->GetLength() > 0)
        entry->suffix = "::" + Utf8(*logicalName) + "::";
    fObjects.push_back(std::move(entry));
    return kFileOK;
}

int16_t VFileFolderStream::AddFilePath(const VString& path)
{
    std::unique_ptr<VFile> file = NewFileAt(Utf8(path));
    if (file == nullptr)
        return kFileNoMemory;
    if (!file->Exists())
        return kFileMissing;
    auto entry = std::make_unique<Entry>();
    // The entry owns this file, and file stays a plain pointer to it, so that the writing code
    // treats borrowed and owned files alike.
    entry->file = file.get();
    entry->owned = std::move(file);
    fFound.push_back(std::move(entry));
    return kFileOK;
}

// Stores a file under a folder chosen by the caller instead of one derived from its location:
// "/tmp/a.txt" with "docs\old" becomes "./docs/old/a.txt", and an empty folder gives "./a.txt".
int16_t VFileFolderStream::AddMappedFile(const VString& path, const VString& archiveFolder)
{
    std::unique_ptr<VFile> file = NewFileAt(Utf8(path));
    if (file == nullptr)
        return kFileNoMemory;
    if (!file->Exists())
        return kFileMissing;
    std::string folder = Utf8(archiveFolder);
    // Done before the checks, so that a leading backslash counts as an absolute path and ".."
    // between backslashes is seen as a component.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // The folder must stay inside whatever folder the archive is restored into.
    if (!folder.empty() && folder.front() == '/')
        return kFileBadName;
    if (folder.rfind("./", 0) != 0)
        folder = "./" + folder;
    folder = WithTrailingSlash(folder);
    bool good = false;
    // The "x" stands for the file name, because a path ending in "/" would be refused.
    ArchiveRelativePath(folder + "x", good);
    if (!good || folder.find("//") != std::string::npos)
        return kFileBadName;
    auto entry = std::make_unique<Entry>();
    entry->path = folder + NameOf(FullPathOf(*file));
    entry->file = file.get();
    entry->owned = std::move(file);
    fMapped.push_back(std::move(entry));
    return kFileOK;
}

// Adds every file below the folder, subfolders included. Empty folders leave no trace in the
// archive, and a folder that yields no file answers kFileMissing.
int16_t VFileFolderStream::AddFolder(const VString& path)
{
    VFolder folder(path);
    if (!folder.Exists())
        return kFileMissing;
    const std::vector<std::u16string> files = folder.GetAllFilePaths(true);
    int32_t added = 0;
    for (const std::u16string& units : files) {
        VText text;
        text.FromUniChars(units.data(), 0, int32_t(units.size()));
        const std::string full = VPath::Utf8Of(text);
        // Any name that contains this text is skipped, not just the exact name.
        if (NameOf(full).find(".DS_Store") != std::string::npos)
            continue;
        std::unique_ptr<VFile> file = NewFileAt(full);
        if (file == nullptr)
            return kFileNoMemory;
        auto entry = std::make_unique<Entry>();
        entry->file = file.get();
        entry->owned = std::move(file);
        fFound.push_back(std::move(entry));
        ++added;
    }
    if (added == 0)
        return kFileMissing;
    // Recorded as a full path because RelativePath compares it with the full paths of files.
    fFolders.push_back(WithTrailingSlash(FullPathOf(folder)));
    return kFileOK;
}

// The base folder wins, then the added folders, then the bare name. With base "/src/",
// "/src/a/b.txt" becomes "./a/b.txt" and the base's own name is lost; with added folder
// "/data/pics/", "/data/pics/x/y.png" becomes "./pics/x/y.png" and the folder's name is kept.
std::string VFileFolderStream::RelativePath(VFile& file, bool searchFolders)
{
    const std::string full = FullPathOf(file);
    if (!fBaseFolder.empty() && full.size() > fBaseFolder.size() && full.rfind(fBaseFolder, 0) == 0)
        return "./" + full.substr(fBaseFolder.size());
    if (searchFolders) {
        // Of several added folders that contain the file, the one added last decides, not the
        // longest.
        for (auto it = fFolders.rbegin(); it != fFolders.rend(); ++it) {
            const std::string& folder = *it;
            if (full.size() > folder.size() && full.rfind(folder, 0) == 0)
                return "./" + NameOf(folder.substr(0, folder.size() - 1)) + "/" + full.substr(folder.size());
        }
    }
    return "./" + NameOf(full);
}

// Fixes the order used for both the catalog and the data, which is all that ties a file's bytes to
// its catalog entry. Paths are worked out here rather than on adding, so the base folder may be
// set after the files; mapped entries already have theirs. The pointers stay owned by the three
// lists.
std::vector<VFileFolderStream::Entry*> VFileFolderStream::PrepareEntries()
{
    std::vector<Entry*> entries;
    for (auto& entry : fObjects) {
        entry->path = RelativePath(*entry->file, false) + entry->suffix;
        entries.push_back(entry.get());
    }
    for (auto& entry : fMapped)
        entries.push_back(entry.get());
    for (auto& entry : fFound) {
        entry->path = RelativePath(*entry->file, true);
        entries.push_back(entry.get());
    }
    return entries;
}

bool VFileFolderStream::AskStop(int32_t phase)
{
    bool stop = false;
    if (fProgress)
        fProgress(phase, fDone, fTotal, stop);
    return stop;
}

// Writes the settings of the data layers and one record per entry, and sums fTotal for the
// progress calls. Fields and their order must match ReadCatalog, which also counts their bytes.
// The first missing file ends the whole archive.
int16_t VFileFolderStream::WriteCatalog(VStream& stream, const std::vector<Entry*>& entries)
{
    stream.PutLong(int32_t(kArchiveTag));
    stream.PutLong(kArchiveVersion);
    stream.PutByte(fCompression != 0 ? 1 : 0);
    stream.PutLong(fRedundancy);
    stream.PutLong(fInterlacing);
    stream.PutLong(int32_t(entries.size()));
    for (Entry* entry : entries) {
        VFile& file = *entry->file;
        if (!file.Exists())
            return kFileMissing;
        // The size is 32 bits wide and a negative one is refused, as the reader does too.
        const int32_t size = file.GetSize(0);
        if (size < 0)
            return kStreamNotSupported;
        VText path;
        VPath::SetUtf8(path, entry->path);
        path.WriteToStream(&stream, 0);
        stream.PutLong(int32_t(file.GetCreator()));
        stream.PutLong(int32_t(file.GetType()));
        stream.PutLong(size);
        stream.PutLong(0); // no resource parts here
        // Kept so that WriteFileData writes exactly the number of bytes promised here, even if the
        // file changes in between.
        entry->size = size;
        fTotal += size;
        if (stream.GetError() != kFileOK)
            return stream.GetError();
    }
    return stream.GetError();
}

// Writes the tag and exactly size bytes; an empty file still gets its tag, since the reader
// expects one per entry. A file that was already open is read through its own access and gets its
// position back, any other is opened for reading and closed again.
int16_t VFileFolderStream::WriteFileData(VFile& file, int32_t size, VStream& stream, std::vector<uint8_t>& buffer)
{
    const bool wasOpen = file.IsOpen();
    const int32_t savedPosition = wasOpen ? file.GetPos() : 0;
    if (!wasOpen) {
        const int16_t opened = file.Open(kFilePermissionRead, 0);
        if (opened != kFileOK) {
            CopyNewestRecord(file.GetErrorStack(), fErrors);
            return opened;
        }
    }
    int16_t result = stream.PutLong(int32_t(kArchiveFileTag));
    int32_t position = 0;
    while (result == kFileOK && position < size) {
        // A size of 150000 is read as 65536, 65536 and 18928 bytes.
        int32_t n = std::min(size - position, kWriteChunk);
        const int16_t status = file.ReadAt(position, buffer.data(), &n);
        // The end of data is no error here, because n tells how much was read; only a read that
        // brings nothing before size is reached means that the file has become too short.
        if (status != kFileOK && status != kFileEndOfData) {
            CopyNewestRecord(file.GetErrorStack(), fErrors);
            result = status;
            break;
        }
        if (n <= 0) {
            result = kFileShortInArchive;
            break;
        }
        if (stream.PutBytes(buffer.data(), n) != kFileOK) {
            CopyNewestRecord(stream.GetErrorStack(), fErrors);
            result = stream.GetError();
            break;
        }
        position += n;
        fDone += n;
        if (AskStop(1))
            result = kFileStopped;
    }
    if (wasOpen)
        file.SetPos(savedPosition);
    else
        file.Close(false);
    return result;
}

// Checks every path before the series is created, then writes catalog and data into the same
// series. Progress is called with phase 0 before anything, 1 after each chunk and 2 at the end; at
// phase 0 the total is still 0.
int16_t VFileFolderStream::WriteArchive()
{
    fDone = 0;
    fTotal = 0;
    if (AskStop(0))
        return kFileStopped;
    if (fArchive == nullptr)
        return kFileMissing;
    const std::vector<Entry*> entries = PrepareEntries();
    // Nothing the reader would refuse is written.
    for (const Entry* entry : entries) {
        bool good = false;
        ArchiveRelativePath(entry->path, good);
        if (!good)
            return kFileBadName;
    }

    VFileStreamCutter series(fArchive.get(), fSegmentSize);
    series.SetSegmentType(fType);
    series.SetSegmentCreator(fCreator);
    series.SetNamingHook(fNamer);

    {
        // The catalog goes through a compression stream of its own whatever fCompression says,
        // because the reader must open it before it knows the settings. The block ends this stream
        // before the data layers start on the same series.
        VCompressStream catalog(&series, 0);
        int16_t status = catalog.OpenWriting();
        if (status != kFileOK) {
            CopyNewestRecord(series.GetErrorStack(), fErrors);
            return status;
        }
        status = WriteCatalog(catalog, entries);
        // Closed even after a failure, but the earlier error is the one reported.
        const int16_t closed = catalog.CloseWriting(true);
        if (status == kFileOK)
            status = closed;
        if (status != kFileOK) {
            CopyNewestRecord(series.GetErrorStack(), fErrors);
            return status;
        }
    }
    // Any value of fCompression other than 0 adds the layer; 1 gives level 1, the others level 0.
    ArchiveDataLayers layers(&series, fInterlacing, fRedundancy, fCompression != 0, fCompression == 1 ? 1 : 0);
    VStream* top = layers.Top();
    if (top == nullptr)
        return kFileNoMemory;
    int16_t result = top->OpenWriting();
    if (result != kFileOK)
        return result;
    std::vector<uint8_t> buffer;
    buffer.resize(kWriteChunk);
    for (size_t i = 0; i < entries.size() && result == kFileOK; ++i)
        result = WriteFileData(*entries[i]->file, entries[i]->size, *top, buffer);
    const int16_t closed = top->CloseWriting(true);
    if (result == kFileOK && closed != kFileOK) {
        CopyNewestRecord(series.GetErrorStack(), fErrors);
        result = closed;
    }
    // AskStop stands first in the condition, so the closing call is made after a failure too.
    if (AskStop(2) && result == kFileOK)
        result = kFileStopped;
    // Older segments of the same names would be read as this archive's.
    if (result == kFileOK)
        series.RemoveStaleSegments();
    return result;
}

// ---- Reading ----

VFileFolderUnStream::VFileFolderUnStream() = default;
VFileFolderUnStream::~VFileFolderUnStream() = default;

// The file is borrowed. Dropping the series means that ReadCatalog must run again before
// ExtractFiles will work.
int16_t VFileFolderUnStream::SetArchiveFile(VFile* file)
{
    if (file == nullptr)
        return kFileMissing;
    fOwnedArchive.reset();
    fArchive = file;
    fSeries.reset();
    return kFileOK;
}

int16_t VFileFolderUnStream::SetArchivePath(const VString& path)
{
    fOwnedArchive = NewFileAt(Utf8(path));
    fArchive = fOwnedArchive.get();
    fSeries.reset();
    return fArchive != nullptr ? int16_t(kFileOK) : int16_t(kFileNoMemory);
}

// Call this before ReadCatalog, which works out the targets from it. An empty path means no
// destination: the targets stay empty and extraction only reads through the data.
int16_t VFileFolderUnStream::SetDestinationFolder(const VString& path)
{
    const std::string folder = Utf8(path);
    if (folder.empty()) {
        fDestination.clear();
        return kFileOK;
    }
    VFolder check(path);
    if (!check.Exists())
        return kFileMissing;
    fDestination = WithTrailingSlash(folder);
    return kFileOK;
}

// With destination "/out/", "./a/b.txt::n::" gives "/out/a/b.txt". An empty answer alone does not
// mean refused, since it is also given when there is no destination.
std::string VFileFolderUnStream::TargetOf(const std::string& catalogPath, bool& refused) const
{
    bool good = false;
    const std::string relative = ArchiveRelativePath(catalogPath, good);
    refused = !good;
    if (!good)
        return {};
    return fDestination.empty() ? std::string() : fDestination + relative;
}

bool VFileFolderUnStream::InsideDestination(const std::string& target) const
{
    // The components are plain, but a folder on the way may be a link that leads out.
    char* destination = ::realpath(fDestination.c_str(), nullptr);
    // The target's folder is resolved, not the target, which may not exist yet; a link at the
    // target itself is dealt with in RestorePart. If either folder cannot be resolved, the answer
    // is false.
    char* folder = ::realpath(FolderOf(target).c_str(), nullptr);
    bool inside = false;
    if (destination != nullptr && folder != nullptr) {
        // Both get a trailing slash, so that "/outer" does not count as inside "/out".
        const std::string root = WithTrailingSlash(destination);
        const std::string here = WithTrailingSlash(folder);
        inside = here.rfind(root, 0) == 0;
    }
    std::free(destination);
    std::free(folder);
    return inside;
}

bool VFileFolderUnStream::AskStop(int32_t phase)
{
    bool stop = false;
    if (fProgress)
        fProgress(phase, fDone, fTotal, stop);
    // Remembered, so that ExtractFiles reports the stop whatever status follows it.
    if (stop)
        fStopped = true;
    return stop;
}

// Reads and checks the whole catalog and works out the targets, without writing anything. On
// success fSeries stays open at the first byte of the data for ExtractFiles; on failure the series
// is dropped and no entries remain.
int16_t VFileFolderUnStream::ReadCatalog()
{
    fEntries.clear();
    fTotal = 0;
    fDone = 0;
    if (fArchive == nullptr || !fArchive->Exists())
        return kFileMissing;
    fSeries = std::make_unique<VFileStreamCutter>(fArchive, 0);
    fSeries->SetNamingHook(fNamer);
    VCompressStream catalog(fSeries.get(), 0);
    int16_t status = catalog.OpenReading();
    if (status != kFileOK) {
        CopyNewestRecord(fSeries->GetErrorStack(), fErrors);
        fSeries.reset();
        return status;
    }
    // The bytes the catalog took, to know whether it ended on a block boundary.
    int64_t consumed = 0;
    auto fail = [&](int16_t error) {
        catalog.CloseReading();
        fEntries.clear();
        fSeries.reset();
        return error;
    };
    if (!ReadTag(catalog, kArchiveTag))
        return fail(catalog.GetError() == kFileOK ? int16_t(kFileDamaged) : ArchiveError(catalog.GetError()));
    const int32_t version = catalog.GetLong();
    const uint8_t compressed = catalog.GetByte();
    const int32_t redundancy = catalog.GetLong();
    const int32_t interlacing = catalog.GetLong();
    const int32_t count = catalog.GetLong();
    // Tag, version, flag, redundancy, interlacing and count: 4 + 4 + 1 + 4 + 4 + 4. Every read
    // added to the catalog must be added to consumed as well, or the block test at the end goes
    // wrong.
    consumed += 21;
    if (catalog.GetError() != kFileOK)
        return fail(ArchiveError(catalog.GetError()));
    // Tested here because ExtractFiles builds its layers from these numbers without another check.
    if (version != kArchiveVersion || count < 0 || (redundancy != 0 && !VRedundancyStream::IsValidCount(redundancy))
        || (interlacing != 0 && !VInterlacingStream::IsValidStep(interlacing)))
        return fail(kFileDamaged);
    fCompressed = compressed == 1;
    fRedundancy = redundancy;
    fInterlacing = interlacing;

    std::vector<uint8_t> chars;
    // The list grows entry by entry, so a count larger than the catalog ends in a read error and
    // not in one huge allocation.
    for (int32_t i = 0; i < count; ++i) {
        Entry entry;
        bool badName = false;
        const int32_t length = catalog.GetLong();
        consumed += 4;
        // Must come before the buffers below are sized from length. A length of 0 or less has no
        // character set and no text after it; the path stays empty and the entry is refused.
        if (length > kMaxPathLength)
            return fail(kFileDamaged);
        if (length > 0) {
            const int32_t set = catalog.GetLong();
            if (set < kCharSetMac || set > kCharSetUtf8)
                return fail(catalog.GetError() != kFileOK ? ArchiveError(catalog.GetError()) : int16_t(kFileDamaged));
            VText path;
            bool zero;
            if (set == kCharSetUni) {
                // The stored text has one more unit after its last character, which must be read
                // too. For 5 characters this branch takes 4 + 12 bytes with the character set, the
                // other one 4 + 6.
                std::vector<int16_t> words(size_t(length) + 1);
                int32_t n = length + 1;
                catalog.GetWords(words.data(), &n);
                std::u16string units(size_t(length), u'\0');
                std::memcpy(units.data(), words.data(), size_t(length) * 2);
                zero = units.find(u'\0') != std::u16string::npos;
                path.FromUniChars(units.data(), 0, length);
                consumed += 4 + 2 * (int64_t(length) + 1);
            } else {
                chars.assign(size_t(length) + 1, 0);
                int32_t n = length + 1;
                catalog.GetBytes(chars.data(), &n);
                // Searches only the text itself, not the extra byte after it.
                zero = std::memchr(chars.data(), 0, size_t(length)) != nullptr;
                path.FromBytes(chars.data(), 0, length, set);
                consumed += 4 + int64_t(length) + 1;
            }
            entry.catalogPath = VPath::Utf8Of(path);
            // A zero inside a name would cut it short on the way to the system.
            badName = zero;
        }
        entry.creator = OSType(catalog.GetLong());
        entry.type = OSType(catalog.GetLong());
        entry.dataSize = catalog.GetLong();
        entry.resourceSize = catalog.GetLong();
        consumed += 16;
        if (catalog.GetError() != kFileOK)
            return fail(ArchiveError(catalog.GetError()));
        if (entry.dataSize < 0 || entry.resourceSize < 0)
            return fail(kFileDamaged);
        entry.named = entry.catalogPath.find("::") != std::string::npos;
        entry.target = TargetOf(entry.catalogPath, entry.refused);
        // Applied after TargetOf, which sets refused itself and would overwrite it.
        if (badName) {
            entry.refused = true;
            entry.target.clear();
        }
        // Refused entries count too, since their bytes are read and added to fDone all the same.
        fTotal += int64_t(entry.dataSize) + entry.resourceSize;
        fEntries.push_back(std::move(entry));
    }

    // A catalog that filled its last block exactly is followed by an empty block,
    // which belongs to it: the data starts after it.
    if (consumed % VCompressStream::kBlockSize == 0) {
        uint8_t header[VCompressStream::kHeaderSize] = {};
        int32_t n = VCompressStream::kHeaderSize;
        // Read from the series below the catalog stream, straight from the block's header. Left
        // unread, these bytes would be taken for the start of the data.
        fSeries->GetBytes(header, &n);
        auto little = [&header](int at) {
            return uint32_t(header[at]) | uint32_t(header[at + 1]) << 8 | uint32_t(header[at + 2]) << 16
                | uint32_t(header[at + 3]) << 24;
        };
        // The header may be in either byte order, and the tag shows which; the fields at 8 and 12
        // must both be 0 for the block to count as empty.
        const bool big = n == VCompressStream::kHeaderSize && Reversed(little(0)) == kCompressBlockTag;
        auto field = [&](int at) { return big ? Reversed(little(at)) : little(at); };
        if (n != VCompressStream::kHeaderSize || (little(0) != kCompressBlockTag && !big) || field(8) != 0 || field(12) != 0)
            return fail(kFileDamaged);
    }
    status = catalog.CloseReading();
    if (status != kFileOK) {
        fEntries.clear();
        fSeries.reset();
        return status;
    }
    return kFileOK;
}

// Reads all size bytes even with no file (fd -1) or after a failed write, so that the stream ends
// at the next tag. The return value speaks only of the stream or a stop; the first write failure
// is kept in writeError. 70000 bytes come as 32768, 32768 and 4464.
int16_t VFileFolderUnStream::CopyPart(VStream& top, int32_t size, int fd, int& writeError)
{
    std::vector<uint8_t> buffer(size_t(std::min(size, kReadChunk)));
    int32_t left = size;
    while (left > 0) {
        int32_t n = std::min(left, kReadChunk);
        const int16_t status = top.GetBytes(buffer.data(), &n);
        // A read that brings nothing counts as the end of data, which also keeps the loop from
        // running forever.
        if (status != kFileOK || n <= 0)
            return ArchiveError(status != kFileOK ? status : int16_t(kFileEndOfData));
        if (fd >= 0 && writeError == 0)
            writeError = HostWriteAll(fd, buffer.data(), size_t(n));
        left -= n;
        fDone += n;
        if (AskStop(1))
            return kFileStopped;
    }
    return kFileOK;
}

// The return value concerns the stream and ends the whole extraction, while result concerns this
// entry alone and lets the next ones go on. For that reason each way out that keeps extraction
// going first reads the part through CopyPart. An empty target only skips the data.
int16_t VFileFolderUnStream::RestorePart(VStream& top, const Entry& entry, const std::string& target, int32_t size,
                                         int16_t& result)
{
    int writeError = 0;
    if (target.empty())
        return CopyPart(top, size, -1, writeError);
    const std::string folder = FolderOf(target);
    // Missing folders are not made here; the entry fails. Tested before InsideDestination, which
    // could not tell a missing folder from one outside.
    if (::access(folder.c_str(), F_OK) != 0) {
        result = kFileNoMemory;
        return CopyPart(top, size, -1, writeError);
    }
    if (!InsideDestination(target)) {
        result = kFileDamaged;
        return CopyPart(top, size, -1, writeError);
    }
    // A link in the target's place is the old entry, not a way out: it goes, and its
    // target is never written.
    struct stat link {};
    // lstat looks at the link itself, where stat would report on its target.
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::unlink(target.c_str()) != 0) {
        result = MapLastError(fErrors);
        return CopyPart(top, size, -1, writeError);
    }
    int16_t streamStatus = kFileOK;
    bool copied = false;
    const int replaced = ReplaceFileSafely(target, [&](int fd) {
        copied = true;
        streamStatus = CopyPart(top, size, fd, writeError);
        if (streamStatus != kFileOK)
            return EIO; // the old file stays
        return writeError;
    });
    // A target that could not even be begun (a folder or a device in its place, a
    // name too long, a folder that cannot be written): its data is still read, so
    // that the next entries stay in line.
    if (!copied)
        streamStatus = CopyPart(top, size, -1, writeError);
    if (streamStatus != kFileOK)
        return streamStatus;
    // A write error comes back through replaced as well, and costs this entry only because all its
    // data has been read.
    if (replaced != 0) {
        result = MapSystemError(replaced, fErrors);
        return kFileOK;
    }
    if (entry.type != 0 || entry.creator != 0)
        HostWriteAfpInfo(target, entry.type, entry.creator);
    return kFileOK;
}

// Works once per ReadCatalog: the data can only be read forwards and the series is dropped at the
// end, so a second call answers kFileNotOpen.
int16_t VFileFolderUnStream::ExtractFiles()
{
    if (fSeries == nullptr)
        return kFileNotOpen;
    fDone = 0;
    fStopped = false;
    ArchiveDataLayers layers(fSeries.get(), fInterlacing, fRedundancy, fCompressed, 0);
    VStream* top = layers.Top();
    if (top == nullptr)
        return kFileNoMemory;
    int16_t status = top->OpenReading();
    if (status != kFileOK)
        return status;
    int16_t result = kFileOK;
    bool refused = false;
    if (AskStop(0))
        status = kFileStopped;
    for (Entry& entry : fEntries)
        entry.result = entry.refused ? int16_t(kFileDamaged) : int16_t(kFileOK);
    for (size_t i = 0; i < fEntries.size() && status == kFileOK; ++i) {
        Entry& entry = fEntries[i];
        refused = refused || entry.refused;
        // A target that cannot be written costs that entry only.
        int16_t entryResult = kFileOK;
        // The tag before each part shows that the stream is still in step with the catalog. Once
        // it is wrong, no later entry can be found, so the loop ends.
        if (!ReadTag(*top, kArchiveFileTag)) {
            status = top->GetError() != kFileOK ? ArchiveError(top->GetError()) : int16_t(kFileDamaged);
            break;
        }
        status = RestorePart(*top, entry, entry.target, entry.dataSize, entryResult);
        // A resource part has a tag of its own and is there only when its size is not 0. It must
        // be read through even when resources are not wanted.
        if (status == kFileOK && entry.resourceSize != 0) {
            if (!ReadTag(*top, kArchiveFileTag)) {
                status = top->GetError() != kFileOK ? ArchiveError(top->GetError()) : int16_t(kFileDamaged);
                break;
            }
            std::string resourceTarget;
            if (fWriteResources && !entry.target.empty()) {
                resourceTarget = entry.target;
                // "/out/a.txt" gives "/out/a.RSR" with this mark in its catalog path and
                // "/out/a.txt.rsr" without it.
                if (entry.catalogPath.find("::StructFile::") != std::string::npos) {
                    const size_t dot = resourceTarget.rfind('.');
                    const size_t slash = resourceTarget.rfind('/');
                    // Only a dot inside the file name, and not its first character, starts an
                    // extension: ".profile" becomes ".profile.RSR", and a dot in a folder name is
                    // left alone.
                    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
                        resourceTarget.erase(dot);
                    resourceTarget += ".RSR";
                } else {
                    resourceTarget += ".rsr";
                }
            }
            status = RestorePart(*top, entry, resourceTarget, entry.resourceSize, entryResult);
        }
        if (entryResult != kFileOK) {
            entry.result = entryResult;
            // The last failing entry decides the overall result; GetEntryResult has the one for
            // each.
            result = entryResult;
        }
    }
    if (status != kFileOK && status != kFileStopped)
        CopyNewestRecord(fSeries->GetErrorStack(), fErrors);
    top->CloseReading();
    fSeries.reset();
    if (AskStop(2))
        status = kFileStopped;
    // The order of these answers is a ranking: a stop, then a stream error, then an entry that
    // could not be written, then a refused path.
    if (fStopped)
        return kFileStopped;
    if (status != kFileOK)
        return status;
    if (result != kFileOK)
        return result;
    return refused ? int16_t(kFileDamaged) : int16_t(kFileOK);
}

// To look at or change targets before anything is written, call ReadCatalog, SetTargetPath and
// ExtractFiles one by one instead.
int16_t VFileFolderUnStream::ReadArchive()
{
    const int16_t status = ReadCatalog();
    return status != kFileOK ? status : ExtractFiles();
}

void VFileFolderUnStream::GetCatalogPath(int32_t n, VString& out) const
{
    // Entries count from 0; a number out of range gives an empty path here and neutral answers in
    // the methods below.
    VPath::SetUtf8(out, n >= 0 && n < GetEntryCount() ? fEntries[size_t(n)].catalogPath : std::string());
}

void VFileFolderUnStream::GetTargetPath(int32_t n, VString& out) const
{
    VPath::SetUtf8(out, n >= 0 && n < GetEntryCount() ? fEntries[size_t(n)].target : std::string());
}

// Takes effect between ReadCatalog and ExtractFiles. An empty path skips the entry; any other must
// still lie in an existing folder inside the destination, or RestorePart turns it down. The
// refused mark does not change.
void VFileFolderUnStream::SetTargetPath(int32_t n, const VString& path)
{
    if (n >= 0 && n < GetEntryCount())
        fEntries[size_t(n)].target = VPath::Utf8Of(path);
}

int32_t VFileFolderUnStream::GetDataSize(int32_t n) const
{
    return n >= 0 && n < GetEntryCount() ? fEntries[size_t(n)].dataSize : 0;
}

// Also kFileOK for a number out of range and for entries that extraction has not reached, so the
// overall status must be looked at too.
int16_t VFileFolderUnStream::GetEntryResult(int32_t n) const
{
    return n >= 0 && n < GetEntryCount() ? fEntries[size_t(n)].result : int16_t(kFileOK);
}

bool VFileFolderUnStream::IsRefused(int32_t n) const
{
    return n >= 0 && n < GetEntryCount() && fEntries[size_t(n)].refused;
}
