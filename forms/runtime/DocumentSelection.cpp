/*
 * Shows an open-file dialog limited by a semicolon-separated type list, then checks what the user
 * picked against that same list. The list is split into items and parallel four-byte codes; the
 * items supply wildcard tests and fallback descriptions, the codes drive the dialog filter and the
 * final extension check. Codes with no known extension are registered only while the selection
 * call runs. Extensions are compared in upper case.
 */
#include "forms/runtime/DocumentSelection.h"

#include "forms/entry/ValueChecks.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/files/FileTypeTable.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileDialogs.h"
#include "framework/files/VFolder.h"
#include "framework/text/IndexedStrings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

std::string Upper(std::string s)
{
    // The cast matters: toupper is undefined for negative char values, which bytes above 127 can
    // be.
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Packs the first four characters, first one highest, after dropping one leading dot. Short items
// are padded with zero bytes and longer ones cut: ".txt" and "txt" both give 0x74787400, "jpeg2"
// gives the code of "jpeg". Case is kept.
uint32_t CodeOfItem(std::string_view item)
{
    if (!item.empty() && item.front() == '.')
        item.remove_prefix(1);
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i)
        code = code << 8 | (i < item.size() ? static_cast<unsigned char>(item[i]) : 0u);
    return code;
}

// Unpacks a code from its high byte down and stops at the first zero byte, so the padding added by
// CodeOfItem disappears and code 0 gives an empty string.
std::string CodeChars(uint32_t code)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(code >> shift & 0xFF);
        if (c == 0)
            break;
        s += c;
    }
    return s;
}

// Types registered for one dialog, taken out again whatever way the dialog ends.
class DialogTypes {
public:
    ~DialogTypes()
    {
        for (uint32_t type : registered_)
            RemoveFileType(type);
    }
    void Register(uint32_t type)
    {
        RegisterFileType(type, NormalizeExtension(type));
        registered_.push_back(type);
    }

private:
    std::vector<uint32_t> registered_;
};

// Follows a symbolic link so that the target's extension is judged, not the link's. When the
// target can't be resolved, the path comes back unchanged.
std::string Resolved(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        const std::filesystem::path target = std::filesystem::canonical(path, error);
        if (!error)
            return target.string();
    }
    return path;
}

} // namespace

// The whole item must equal one of the patterns; "*.txt" is not a match.
bool IsAllTypesPattern(std::string_view item)
{
    static const char* const kAll[] = { "*", "**", "***", "****", ".*", ".**", ".***", "??^" };
    const std::string upper = Upper(std::string(item));
    return std::any_of(std::begin(kAll), std::end(kAll), [&](const char* p) { return upper == p; });
}

bool IsExtensionInTypes(const std::vector<uint32_t>& types, std::string_view extension)
{
    const std::string wanted = Upper(std::string(extension));
    for (uint32_t type : types) {
        // A registered extension takes precedence; otherwise the code's own characters serve as
        // the extension.
        const uint32_t registered = GetExtensionForType(type);
        std::string pattern = Upper(CodeChars(registered != 0 ? registered : type));
        if (pattern.empty())
            continue;
        // The extension being tested carries its dot, so "TXT" becomes ".TXT"; a pattern starting
        // with a star is left as it is.
        if (pattern[0] != '.' && pattern[0] != '*')
            pattern = "." + pattern;
        if (MatchStarPattern(wanted.c_str(), pattern.c_str()))
            return true;
    }
    return false;
}

// Empty items are skipped, so "txt;;pdf" gives two codes. Text past 256 bytes is dropped, even in
// the middle of an item. Items are appended to the caller's vector, which must start empty for its
// indexes to match the codes.
std::vector<uint32_t> ParseTypeList(std::string_view types, std::vector<std::string>* items)
{
    // The list as the language hands it: at most 256 bytes.
    if (types.size() > 256)
        types = types.substr(0, 256);
    std::vector<uint32_t> codes;
    size_t start = 0;
    while (start <= types.size()) {
        size_t end = types.find(';', start);
        if (end == std::string_view::npos)
            end = types.size();
        const std::string_view item = types.substr(start, end - start);
        if (!item.empty()) {
            codes.push_back(CodeOfItem(item));
            if (items)
                items->emplace_back(item);
        }
        start = end + 1;
    }
    return codes;
}

// Returns false with an empty result when the dialog yields no file, but false with the chosen
// paths filled in when one fails the type check.
bool SelectDocumentsWithTypes(std::string startFolder, bool keepFolder, std::string_view typeList,
    std::string_view defaultName, int32_t options, std::vector<std::string>* out)
{
    if (!out)
        return false;
    out->clear();
    // Without keepFolder, an empty or non-directory start folder is replaced by the documents
    // folder; with it, the text is used unchecked.
    if (!keepFolder) {
        std::error_code error;
        if (!startFolder.empty() && !std::filesystem::is_directory(startFolder, error))
            startFolder.clear();
        if (startFolder.empty())
            startFolder = VFolder(int32_t(kSpecialDocuments)).GetNativePath();
    }

    std::vector<std::string> items;
    const std::vector<uint32_t> codes = ParseTypeList(typeList, &items);
    bool checkTypes = true;
    DialogTypes registered;
    std::vector<std::unique_ptr<VStr<255>>> names;
    for (size_t i = 0; i < codes.size(); ++i) {
        // One wildcard among the items turns off the extension check for the whole selection.
        if (IsAllTypesPattern(items[i]))
            checkTypes = false;
        std::string description;
        if (IsAllTypesPattern(items[i])) {
            description = items[i];
        } else if (GetExtensionForType(codes[i]) != 0) {
            std::string extensionText;
            if (!GetFileTypeDescription(codes[i], &extensionText, &description) || description.empty())
                description = items[i];
        } else {
            registered.Register(codes[i]);
            uint8_t text[256];
            GetIndexedString(text, 128, 7);
            description.assign(reinterpret_cast<const char*>(text + 1), text[0]);
            if (description.empty())
                description = items[i];
        }
        // The vector owns these strings; namePointers below only borrows them.
        auto name = std::make_unique<VStr<255>>();
        name->FromCString(description.c_str(), kCharSetMac);
        names.push_back(std::move(name));
    }
    std::vector<const VString*> namePointers;
    std::vector<OSType> types;
    for (size_t i = 0; i < codes.size(); ++i) {
        namePointers.push_back(names[i].get());
        types.push_back(IsAllTypesPattern(items[i]) ? kWildcardType : OSType(codes[i]));
    }
    VGetFileDialogFilter filter(types, namePointers, 2);
    if (!defaultName.empty()) {
        VStr<255> name;
        name.FromCString(std::string(defaultName).c_str(), kCharSetMac);
        filter.SetDefaultName(name);
    }
    filter.SetFlag(kFilterFlagMultiple, (options & kSelectSeveralDocuments) != 0);
    filter.SetFlag(kFilterFlagNoShortcuts, (options & kSelectShortcutsThemselves) != 0);
    VText folderPath;
    folderPath.FromCString(startFolder.c_str(), kCharSetUtf8);
    VFolder folder(folderPath);
    if (!startFolder.empty())
        filter.SetStartFolder(&folder);

    std::vector<VFile*> chosen;
    std::unique_ptr<VFile> first(RunOpenDialog(filter, &chosen));
    if (!first)
        return false;
    std::vector<std::string> paths;
    for (VFile* f : chosen) {
        paths.push_back(f->GetNativePath());
        // The first file already belongs to the unique_ptr, so deleting it here too would free it
        // twice.
        if (f != first.get())
            delete f;
    }
    if (paths.empty())
        paths.push_back(first->GetNativePath());
    bool passed = true;
    if (checkTypes) {
        for (const std::string& path : paths) {
            // Only the check uses the resolved path; the caller still receives the link's own
            // path.
            const std::string extension = std::filesystem::path(Resolved(path)).extension().string();
            if (!IsExtensionInTypes(codes, extension)) {
                passed = false;
                break;
            }
        }
    }
    *out = std::move(paths);
    return passed;
}
