/*
 * Builds the command-syntax resource file from the syntax text in the extensions folder.
 * BuildSyntaxResources drives the work: it reads the text, opens a resource file under a temporary
 * name, has two writers add their resources with one shared stamp, then copies the command-name
 * list beside them. Each writer splits its text with Lines, turns the lines into bytes and hands
 * them to AddResource. A failed step leaves its reason in `error` and the later steps are skipped.
 * The output name is given by a rename, only after the file has closed without an error.
 */
#include "language/code/SyntaxBuilder.h"

#include "engine/database/FolderKinds.h"
#include "framework/formats/DateFormats.h"
#include "host/Files.h"
#include "toolbox/CommandSyntax.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr ResType kStringListType = "STR#"_os;
constexpr int16_t kCommandNameList = 8;

// The length goes into byte 0, so text beyond 255 bytes is cut; `out` needs room for the length
// byte and the text, 256 bytes at most.
void ToPascal(const std::string& text, StringPtr out)
{
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

// The current date and time in the display formats, a space between them.
void BuildStamp(StringPtr out)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    DateRecord date {};
    // std::tm counts months from 0 and years from 1900, hence the + 1 and + 1900. The time is
    // passed as seconds since midnight: 14:05:09 gives 50,400 + 300 + 9 = 50,709.
    date.day = int16_t(local.tm_mday);
    date.month = int16_t(local.tm_mon + 1);
    date.year = int16_t(local.tm_year + 1900);
    uint8_t day[256], hour[256];
    DateToString(date, day, 1);
    TimeToString(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, hour, 0);
    ToPascal(std::string(reinterpret_cast<char*>(day + 1), day[0]) + " " +
                 std::string(reinterpret_cast<char*>(hour + 1), hour[0]),
             out);
}

// An empty file succeeds with an empty vector; false means that the file did not open or that
// reading broke off.
bool ReadWhole(const fs::path& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The command-name list of the resource chain, copied into the current file.
bool CopyCommandNames(std::string& error)
{
    // The lookup may leave another file current, so the caller's file is selected again before
    // anything is added to it.
    const int16_t current = TbResFileGetCurrent();
    Handle names = TbResourceGet(kStringListType, kCommandNameList);
    TbResFileSetCurrent(current);
    if (names == nullptr)
        return true; // nothing to copy
    const int32_t size = TbHandleGetSize(names);
    // The handle found belongs to the resource it was read from; the file being built gets a
    // handle of its own with the same bytes.
    Handle copy = TbHandleNew(size);
    if (copy == nullptr) {
        error = "no memory for the command names";
        return false;
    }
    std::memcpy(*copy, *names, size_t(size));
    uint8_t name[256];
    ToPascal("Debug Command list", name);
    TbResourceAdd(copy, kStringListType, kCommandNameList, name);
    if (TbResErrorGet() != noErr) {
        TbHandleDispose(copy);
        error = "the command names could not be added (" + std::to_string(TbResErrorGet()) + ")";
        return false;
    }
    return true;
}

} // namespace

// The text is split at the first call and the lines are kept until Rewind, which also ends the use
// of a reference returned earlier.
const std::vector<std::string>& VListSyntaxAnalyser::Lines()
{
    if (fLines.empty())
        fLines = SplitSyntaxLines(fText.data(), fText.size());
    return fLines;
}

// On success the handle belongs to the resource file. When adding fails it is still ours and is
// disposed of here. `resourceFile` stays the current file afterwards.
bool VListSyntaxAnalyser::AddResource(int16_t resourceFile, ResType type, int16_t id,
                                      const std::vector<uint8_t>& bytes, ConstStringPtr stamp, std::string& error)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h == nullptr) {
        error = "no memory for the resource";
        return false;
    }
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    TbResFileSetCurrent(resourceFile);
    TbResourceAdd(h, type, id, stamp);
    if (const OSErr e = TbResErrorGet(); e != noErr) {
        TbHandleDispose(h);
        error = "the resource could not be added (" + std::to_string(e) + ")";
        return false;
    }
    return true;
}

bool VMakeSYNT::WriteTo(int16_t resourceFile, ConstStringPtr stamp, std::string& error)
{
    std::vector<uint8_t> bytes;
    // The && keeps a refused text from adding a resource: AddResource runs only when the bytes
    // were built, and `error` then holds the builder's reason.
    return BuildSyntaxResource(Lines(), bytes, error) &&
           AddResource(resourceFile, kSyntaxResourceType, kSyntaxResourceId, bytes, stamp, error);
}

bool VMakeGRAM::WriteTo(int16_t resourceFile, ConstStringPtr stamp, std::string& error)
{
    std::vector<uint8_t> bytes;
    return BuildGrammarResource(Lines(), bytes, error) &&
           AddResource(resourceFile, kGrammarResourceType, kGrammarResourceId, bytes, stamp, error);
}

void BuildSyntaxResources()
{
    const std::string folderText = GetSpecialFolder(kFolderExtensions, false);
    if (folderText.empty())
        return;
    const fs::path folder(folderText);
    std::vector<uint8_t> text;
    std::error_code ec;
    if (!fs::is_regular_file(folder / kListSyntaxFileName, ec) || !ReadWhole(folder / kListSyntaxFileName, text))
        return;

    const fs::path data = folder / kSyntaxDataFileName;
    const fs::path resources = folder / kSyntaxResourceFileName;
    const fs::path output = folder / kSyntaxOutputFileName;
    auto cleanUp = [&] {
        fs::remove(data, ec);
        fs::remove(resources, ec);
    };
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "7q: the command syntax was not built from %s: %s\n",
                     (folder / kListSyntaxFileName).string().c_str(), why.c_str());
        cleanUp();
    };
    // Files left by an interrupted run go first, so that the resource file starts out new.
    cleanUp();
    {
        // The block closes the empty data file before its type and creator are set by name.
        std::ofstream created(data, std::ios::binary);
        if (!created)
            return fail("the file " + data.string() + " cannot be made");
    }
    HostWriteAfpInfo(data.string(), kSyntaxFileType, kSyntaxFileCreator);
    TbResFileCreateByName(resources.string());
    const int16_t saved = TbResFileGetCurrent();
    const int16_t file = TbResFileOpenByName(resources.string(), kTbResPermReadWrite);
    if (file < 0)
        return fail("the resource file " + resources.string() + " cannot be made");

    uint8_t stamp[256];
    BuildStamp(stamp);
    std::string error;
    VMakeSYNT synt(text);
    bool ok = synt.WriteTo(file, stamp, error);
    if (ok) {
        // The first writer took a copy of the text; this is its last use, so it is moved.
        VMakeGRAM gram(std::move(text));
        ok = gram.WriteTo(file, stamp, error);
    }
    if (ok) {
        // CopyCommandNames adds to whichever file is current, so ours is selected first.
        TbResFileSetCurrent(file);
        ok = CopyCommandNames(error);
    }
    TbResFileSetCurrent(file);
    TbResFileClose(file);
    // Closing can fail too, so the error is read right after it; an earlier reason is not
    // overwritten.
    if (ok && TbResErrorGet() != noErr) {
        ok = false;
        error = "the resource file could not be written (" + std::to_string(TbResErrorGet()) + ")";
    }
    if (saved >= 0)
        TbResFileSetCurrent(saved);
    if (!ok)
        return fail(error);
    fs::remove(data, ec);
    fs::rename(resources, output, ec);
    if (ec)
        fail("the resource file cannot be named " + output.string());
}
