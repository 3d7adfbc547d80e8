/*
 * Finds and writes a plug-in's document files by plain name within the database's own folders.
 * Both served calls pass the block's name through one filter that refuses separators and the dot
 * names, so a folder joined with a name stays inside that folder. The folder list is rebuilt at
 * each call from the open data file and structure, so it follows a database that opens or closes.
 * The one state kept here is the noted path of a structure being opened, used until the open
 * structure has a path of its own.
 */
#include "plugins/gateway/PluginDocumentFiles.h"

#include "app/services/DatabaseServices.h"
#include "engine/database/DataFile.h"
#include "framework/core/VEngine.h"
#include "framework/core/VText.h"
#include "host/NativePath.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int16_t kBadName = kPathTooLongErr;
constexpr int16_t kNoFolder = -43;
constexpr int16_t kWriteFailed = -36;
constexpr int32_t kNameCapacity = 247;

std::string FolderOf(const std::string& path)
{
    // A path of /data/books.db gives /data, one directly under the root gives /, and a bare name
    // gives the current directory.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string(".");
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The plain name the block holds (Mac set at 10) in UTF-8; false for anything that
// names a folder or leaves one.
bool PlainName(const PluginParamBlock& b, std::string& name)
{
    uint8_t text[256] = {};
    // The clamp keeps length and text inside the 256-byte buffer; a longer count is cut to 247,
    // not refused.
    text[0] = uint8_t(std::min<int>(b.bytes[kPbText], kNameCapacity));
    std::memcpy(text + 1, b.bytes + kPbText + 1, text[0]);
    if (text[0] == 0)
        return false;
    VText converted;
    converted.FromPString(text, kCharSetMac);
    char utf8[1024] = {};
    converted.ToCString(utf8, sizeof utf8, kCharSetUtf8);
    name = utf8;
    if (name.empty() || name == "." || name == ".." || name.size() > kNativeNameMax)
        return false;
    return name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsRegularFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts, while a folder of that name
    // does not.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first folder that holds the name as a regular file; empty when none does.
std::string Find(const std::string& name)
{
    for (const std::string& folder : DocumentFileFolders()) {
        const std::string path = folder + "/" + name;
        if (IsRegularFile(path))
            return path;
    }
    return std::string();
}

void ServeFindDocumentFile(PluginParamBlock& b)
{
    // Cleared first, so that each early return below reads as not found.
    b.SetInt32(kPbArg1, 0);
    std::string name;
    if (!PlainName(b, name)) {
        b.SetInt16(kPbError, kBadName);
        return;
    }
    const std::string path = Find(name);
    if (path.empty())
        return;
    VText text;
    text.FromCString(path.c_str(), kCharSetUtf8);
    if (text.GetLength() > kNameCapacity) {
        b.SetInt16(kPbError, -1);
        return;
    }
    uint8_t out[256] = {};
    text.ToPString(out, 255, kCharSetMac);
    b.SetPString(kPbText, out, kNameCapacity);
    b.SetInt32(kPbArg1, 1);
}

// Written whole beside the target, then renamed over it.
int16_t WriteWhole(const std::string& path, const char* data, size_t length)
{
    // The temporary file lies in the target's folder, so the rename stays on one file system and
    // swaps the file in one step.
    const std::string temporary = path + ".7q-saving";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr)
        return kWriteFailed;
    // fflush hands the stream's buffer to the system and fsync pushes it to the disk; both must
    // succeed before the rename may replace the old file.
    const bool written = (length == 0 || std::fwrite(data, 1, length, f) == length) && std::fflush(f) == 0 &&
                         fsync(fileno(f)) == 0;
    // Closed in a statement of its own, so the stream is released even after a failed write.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return kWriteFailed;
    }
    return 0;
}

void ServeDocumentSaved(PluginParamBlock& b)
{
    std::string name;
    if (!PlainName(b, name)) {
        b.SetInt16(kPbError, kBadName);
        return;
    }
    Handle data = ApiHandleArgument(b, kPbHandle);
    if (data == nullptr)
        return;
    const int32_t length = b.GetInt32(kPbArg2);
    if (length < 0 || length > TbHandleGetSize(data)) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    std::string path = Find(name);
    if (path.empty()) {
        const std::vector<std::string> folders = DocumentFileFolders();
        if (folders.empty()) {
            b.SetInt16(kPbError, kNoFolder);
            return;
        }
        // The first folder is the data file's while one is open, otherwise the structure's.
        path = folders.front() + "/" + name;
    }
    // The handle's bytes are copied first: nothing the write does may move them.
    const std::vector<char> bytes(*data, *data + length);
    b.SetInt16(kPbError, WriteWhole(path, bytes.data(), bytes.size()));
}

std::string& Opening()
{
    static std::string path;
    return path;
}

} // namespace

std::vector<std::string> DocumentFileFolders()
{
    std::vector<std::string> folders;
    const auto add = [&](const std::string& path) {
        // An empty path is kept away from FolderOf, which would answer the current directory for
        // it.
        const std::string folder = path.empty() ? std::string() : FolderOf(path);
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    if (DataFileIsOpen())
        add(TheDataFile().mainPath);
    const std::string structure = gDatabaseServices.OpenStructurePath ? gDatabaseServices.OpenStructurePath() : "";
    add(structure.empty() ? Opening() : structure);
    return folders;
}

void NoteStructureOpening(const std::string& path) { Opening() = path; }

bool DatabaseInProgramFolder()
{
    std::string structure = gDatabaseServices.OpenStructurePath ? gDatabaseServices.OpenStructurePath() : "";
    if (structure.empty())
        structure = Opening();
    const std::string program = TheGatewayServices().ProgramFolder ? TheGatewayServices().ProgramFolder() : "";
    if (structure.empty() || program.empty())
        return false;
    std::error_code a, b;
    // canonical resolves links and needs an existing path. On failure it gives an empty path, so
    // two failures would compare equal; the error codes checked below prevent that.
    const std::filesystem::path mine = std::filesystem::canonical(FolderOf(structure), a);
    const std::filesystem::path its = std::filesystem::canonical(program, b);
    return !a && !b && mine == its;
}

void RegisterPluginDocumentFileServices()
{
    RegisterApiService(kApiFindDocumentFile, ServeFindDocumentFile);
    RegisterApiService(kApiDocumentSaved, ServeDocumentSaved);
}
