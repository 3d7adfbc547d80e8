/*
 * Copies design resources out of the open structure in three passes: menu bars, then one file per
 * table, then project methods. A single running number passes through the table files into the
 * method file, so the order of the passes decides which numbers come out. An ExportFile object
 * holds one output file for the length of its scope and hands the current resource file back to
 * the structure after its work, because the reading calls depend on that. Refusals and running out
 * of numbers are gathered in the outcome and told at the end; a folder that can't be used ends the
 * export at once.
 */
#include "design/explorer/DesignResourceExport.h"

#include "design/explorer/ProjectMethods.h"

#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "forms/runtime/FormRef.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "host/Files.h"
#include "language/services/InterpreterServices.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr OSType kExportFileType = "rsrc"_os;
constexpr OSType kExportCreator = "RSED"_os;
// The mark an export file carries: files without it are never replaced.
constexpr ResType kExportMarkType = "XPRT"_os;
constexpr ResType kMenuBarType = "BA7Q"_os;
constexpr ResType kStyleSheetType = "Stlx"_os;
constexpr int16_t kStyleSheetId = 128;
constexpr ResType kFormType = "FO7Q"_os;
constexpr ResType kCodeType = "CC7Q"_os;
constexpr ResType kMethodListType = "TP7Q"_os;
// The last number handed out. The running number is an int32_t, so it can pass this limit and be
// tested before it is narrowed to int16_t.
constexpr int16_t kLastNumber = 32766;
constexpr int16_t kExportStrings = 555;
constexpr int16_t kRefusedItem = 1, kRanOutItem = 2;

// Without a module manager every object counts as available.
bool Available(ResType type, int16_t id)
{
    ModuleMgr* modules = TheModuleMgr();
    return !modules || modules->IsObjectAvailable(type, id);
}

std::string Item(int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, kExportStrings, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

bool IsUnused(ConstStringPtr name)
{
    // A Pascal string: the leading 7 counts the six letters and the "@".
    static const uint8_t kUnused[] = { 7, 'u', 'n', 'u', 's', 'e', 'd', '@' };
    return ComparePStringsIntl(name, kUnused, kCompareOrder) == 0;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string FolderOf(const std::string& path)
{
    // "/db/Shop.7qb" gives "/db". "/Shop.7qb" gives an empty string, which still leads to the root
    // once the caller adds its "/". A bare name gives the current directory.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// An export file open for copying into; the structure stays the current file
// between copies.
class ExportFile {
public:
    // On failure the name goes into the refused list and ref_ stays 0, so callers must ask Open()
    // before relying on the file.
    ExportFile(const std::string& path, DesignExportOutcome& outcome, const std::string& name)
    {
        struct stat info {};
        // lstat doesn't follow a symbolic link, so a link at this path fails the regular-file test
        // and its target is left alone.
        if (::lstat(path.c_str(), &info) == 0) {
            if (!S_ISREG(info.st_mode) || !MadeByExport(path)) {
                outcome.refused.push_back(name);
                return;
            }
            // Removing the old file first means that no resource of an earlier export stays among
            // the new ones.
            if (::unlink(path.c_str()) != 0) {
                outcome.refused.push_back(name);
                return;
            }
        }
        const int16_t structure = PseudoCurResFile();
        ref_ = PseudoCreateResFileByPath(path.c_str(), kExportFileType, kExportCreator);
        PseudoUseResFile(structure);
        if (ref_ <= 0) {
            ref_ = 0;
            outcome.refused.push_back(name);
            return;
        }
        // MadeByExport looks for this resource by type and number 0 and doesn't read its four
        // bytes. A file without it would be refused at the next export.
        Handle mark = TbHandleNew(4);
        if (mark) {
            std::memcpy(*mark, "7QEX", 4);
            Add(mark, kExportMarkType, 0, nullptr);
        }
        outcome.written.push_back(name);
    }
    ~ExportFile()
    {
        if (ref_ > 0)
            PseudoCloseResFile(ref_, true);
    }
    // The object owns the open reference; a copy would close it a second time.
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    bool Open() const { return ref_ > 0; }

    // A copy of the structure's resource, added under `id` with the name.
    bool Copy(ResType type, int16_t fromId, int16_t id, ConstStringPtr name)
    {
        // Read from the current resource file, which must be the structure at this point.
        Handle source = PseudoGetResource(type, fromId, true);
        if (!source)
            return false;
        const int32_t size = TbHandleGetSize(source);
        Handle copy = TbHandleNew(size);
        if (!copy)
            return false;
        // Both handles are dereferenced after the allocation, so no pointer is held across a call
        // that could move memory.
        std::memcpy(*copy, *source, size_t(size));
        return Add(copy, type, id, name);
    }
    bool Add(Handle data, ResType type, int16_t id, ConstStringPtr name)
    {
        // No path returns before the structure is current again; otherwise the next Copy would
        // read from the export file.
        const int16_t structure = PseudoCurResFile();
        PseudoUseResFile(ref_);
        bool ok = PseudoAddResource(data, type, id) == noErr;
        if (ok && name && name[0])
            ok = PseudoSetResName(type, id, name) == noErr;
        PseudoUpdateResFile(ref_);
        PseudoUseResFile(structure);
        return ok;
    }

private:
    static bool MadeByExport(const std::string& path)
    {
        uint32_t type = 0, creator = 0;
        // The type and creator count against the file when they could be read; when the call
        // returns anything but 0, the mark alone decides.
        if (HostReadAfpInfo(path, type, creator) == 0 && (type != kExportFileType || creator != kExportCreator))
            return false;
        const int16_t structure = PseudoCurResFile();
        const int16_t ref = PseudoOpenResFileByPath(path.c_str());
        bool marked = false;
        if (ref > 0) {
            PseudoUseResFile(ref);
            // The handle is reduced to a yes or no before the file closes, so nothing of the
            // closed file is used afterwards.
            marked = PseudoGet1Resource(kExportMarkType, 0) != nullptr;
            PseudoCloseResFile(ref, false);
        }
        PseudoUseResFile(structure);
        return marked;
    }

    int16_t ref_ = 0;
};

} // namespace

std::string DesignExportFileName(const std::string& tableName, const std::string& structureName)
{
    std::string name = tableName;
    // Replacement comes before the name tests: "../x" becomes ".._x", a plain file name, and is
    // accepted.
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F)
            c = '_';
    }
    if (name.empty() || name == "." || name == "..")
        return {};
    // Compared in lower case, because on a volume that ignores case "menu7q" and "MENU7Q" are the
    // same file.
    const std::string lower = Lower(name);
    if (lower == Lower(kMenuExportFile) || lower == Lower(kMethodExportFile))
        return {};
    // The database's own files, whatever folder they are in.
    std::string base = structureName;
    // For the structure "Shop.7qb" the base is "Shop", so tables named "SHOP" or "shop.7qd" are
    // refused.
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos)
        base.resize(dot);
    if (lower == Lower(structureName) || lower == Lower(base))
        return {};
    for (const char* extension : { ".7qb", ".7qr", ".7qd", ".7ql", ".7qs", ".xml" })
        if (lower == Lower(base) + extension)
            return {};
    return name;
}

// The structure must be the current resource file on entry. With base 9 the numbers run from 27000
// to 32766, room for 5767 forms and methods together; from base 11 on, the start is already past
// the limit. Without an open structure the outcome comes back empty and no alert is shown.
DesignExportOutcome ExportDesignResources(int16_t base)
{
    DesignExportOutcome out;
    const DatabaseContext& db = TheDatabaseContext();
    if (db.structurePath.empty())
        return out;
    out.folder = FolderOf(db.structurePath) + "/" + kDesignExportFolder;
    struct stat info {};
    // A link in place of the folder is refused too, even one that points to a directory.
    if (::lstat(out.folder.c_str(), &info) != 0) {
        if (::mkdir(out.folder.c_str(), 0755) != 0) {
            out.refused.push_back(kDesignExportFolder);
            AlertDialogText(Item(kRefusedItem) + kDesignExportFolder);
            return out;
        }
    } else if (!S_ISDIR(info.st_mode)) {
        out.refused.push_back(kDesignExportFolder);
        AlertDialogText(Item(kRefusedItem) + kDesignExportFolder);
        return out;
    }
    const std::string folder = out.folder + "/";

    // 1. The menu bars, renumbered from 128, each named by its own name.
    {
        ExportFile file(folder + kMenuExportFile, out, kMenuExportFile);
        const int16_t count = PseudoCount1Resources(kMenuBarType, true);
        for (int16_t i = 1; file.Open() && i <= count; ++i) {
            Handle bar = PseudoGet1IndResource(kMenuBarType, i);
            int16_t id = 0;
            ResType type = 0;
            if (!bar || PseudoGetResInfo(bar, &id, &type) != noErr)
                continue;
            Str255 name = { 0 };
            const int32_t size = TbHandleGetSize(bar);
            const uint8_t* data = reinterpret_cast<const uint8_t*>(*bar);
            // Byte 2 is the length of the bar's name, with the text after it. A length of 5 needs
            // at least 8 bytes of data; when the data is shorter, the name stays empty and the bar
            // is copied without one.
            if (size > 2 && 3 + data[2] <= size)
                std::memcpy(name, data + 2, size_t(data[2]) + 1);
            // The number follows the index, so a bar that was skipped leaves a gap.
            file.Copy(kMenuBarType, id, int16_t(127 + i), name);
        }
    }

    // 2. One file per table: the style sheet, then its forms' texts, numbered on.
    int32_t number = int32_t(base) * 3000;
    std::vector<std::string> used;
    const int16_t tables = int16_t(std::min<size_t>(TableEntries().size(), 32767));
    for (int16_t t = 1; t <= tables; ++t) {
        Str255 stored = { 0 };
        gInterpreterServices.TableName(t, stored);
        const std::string tableName(reinterpret_cast<const char*>(stored + 1), stored[0]);
        const std::string fileName = DesignExportFileName(tableName, db.structureName);
        // Two tables whose names map to one file name: the first keeps it.
        if (fileName.empty() || std::find(used.begin(), used.end(), Lower(fileName)) != used.end()) {
            out.refused.push_back(tableName);
            continue;
        }
        // Reserved before the file is opened: if this one is refused, a later table with the same
        // file name is refused as well.
        used.push_back(Lower(fileName));
        ExportFile file(folder + fileName, out, fileName);
        if (!file.Open())
            continue;
        // The style sheet shares its number with the table's first form, which is possible because
        // resource numbers count per type. With base 9 and three forms in the first table, the
        // sheet is 27000, the forms 27000 to 27002, and the next table's sheet 27003.
        if (number <= kLastNumber)
            file.Copy(kStyleSheetType, kStyleSheetId, int16_t(number), nullptr);
        Handle list = TheFormResourceServices().TableFormList(t);
        for (int16_t f = 1; f <= FormListCount(list); ++f) {
            const uint8_t* entry = FormListEntry(list, f);
            int16_t id = 0;
            std::memcpy(&id, entry + kFormEntryIdOffset, 2);
            Str255 name = { 0 };
            // The name is cut to 31 characters: a length byte of 40 copies 32 bytes, and the next
            // line sets the length to 31.
            std::memcpy(name, entry, std::min<size_t>(entry[0], 31) + 1);
            name[0] = std::min<uint8_t>(name[0], 31);
            if (IsUnused(name) || !Available(kFormType, id))
                continue;
            // Tested after the skips, so the flag is set when a form that should be exported finds
            // no number. Later tables still get their files, without a style sheet.
            if (number > kLastNumber) {
                out.numbersRanOut = true;
                break;
            }
            // A failed copy uses up no number, so the numbering stays unbroken.
            if (file.Copy(kFormType, id, int16_t(number), name))
                ++number;
        }
    }

    // 3. The project methods' code, numbered after the last form text, and their list.
    {
        ExportFile file(folder + kMethodExportFile, out, kMethodExportFile);
        std::vector<uint8_t> records;
        const int32_t methods = ProjectMethodCount();
        for (int32_t i = 0; file.Open() && i < methods; ++i) {
            uint8_t record[kMethodRecordBytes];
            if (!ReadMethodRecord(i, record))
                continue;
            uint16_t attributes = 0;
            int16_t code = 0;
            std::memcpy(&attributes, record + kMethodAttributesAt, 2);
            std::memcpy(&code, record + kMethodNumberAt, 2);
            Str255 name = { 0 };
            std::memcpy(name, record, std::min<size_t>(record[0], 31) + 1);
            name[0] = std::min<uint8_t>(name[0], 31);
            // Methods with attribute bit 0 set or without a code number are passed over and don't
            // appear in the list.
            if ((attributes & 1) || IsUnused(name) || code == 0 || !Available(kCodeType, code))
                continue;
            if (number > kLastNumber) {
                out.numbersRanOut = true;
                break;
            }
            // A method whose code wasn't copied is left out, so the list names no code that the
            // file lacks.
            if (!file.Copy(kCodeType, code, int16_t(number), name))
                continue;
            // Starts zeroed: the first 32 bytes, the new number and the two bytes after the
            // attribute word are filled in, and the remaining bytes stay zero.
            uint8_t listed[kMethodRecordBytes] = {};
            std::memcpy(listed, record, 32);
            const int16_t newNumber = int16_t(number);
            std::memcpy(listed + kMethodNumberAt, &newNumber, 2);
            std::memcpy(listed + kMethodAttributesAt + 2, record + kMethodAttributesAt + 2, 2);
            records.insert(records.end(), listed, listed + kMethodRecordBytes);
            ++number;
        }
        if (file.Open() && !records.empty()) {
            Handle list = TbHandleNew(int32_t(records.size()));
            if (list) {
                std::memcpy(*list, records.data(), records.size());
                // The list is numbered with the base itself, 9 for base 9, not with the running
                // number.
                file.Add(list, kMethodListType, base, nullptr);
            }
        }
    }
    // The methods have advanced the number too: three forms and two methods from 27000 give 27005.
    // The cap keeps a large base from overflowing int16_t.
    out.nextNumber = int16_t(std::min<int32_t>(number, 32767));

    std::string told;
    if (!out.refused.empty()) {
        told = Item(kRefusedItem);
        for (size_t i = 0; i < out.refused.size(); ++i)
            told += (i ? ", " : "") + out.refused[i];
    }
    if (out.numbersRanOut)
        told += (told.empty() ? "" : "\r") + Item(kRanOutItem);
    if (!told.empty())
        AlertDialogText(told);
    return out;
}
