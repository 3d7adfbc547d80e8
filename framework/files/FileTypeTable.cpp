// The file-type table (rules in the header).
#include "framework/files/FileTypeTable.h"

#include <vector>

namespace {

// Keeps one process-wide vector of rows, built with the wildcard row on the first call to Rows,
// which every other function goes through. Lookups by type share RowOfType, a linear scan from the
// front, so row order decides the answer. Extensions are normalised on the way in by
// AppendFileTypeRow, and lookups then compare plain integers.
std::vector<FileTypeRow>& Rows()
{
    static std::vector<FileTypeRow> rows {{kWildcardType, kWildcardType, 0, false, {}, {}}};
    return rows;
}

// The pointer points into the vector, so it holds only until a row is added or removed; callers
// here read it at once.
const FileTypeRow* RowOfType(OSType type)
{
    for (const FileTypeRow& row : Rows())
        if (row.type == type)
            return &row;
    return nullptr;
}

bool IsDigitOrUpper(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// Upper case of a Windows-1252 byte.
uint8_t Upper(uint8_t c)
{
    if (c >= 'a' && c <= 'z')
        return uint8_t(c - 0x20);
    // The accented small letters sit 0x20 above their capitals; 0xF7 in that range is the division
    // sign and has no capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return uint8_t(c - 0x20);
    if (c == 0x9A || c == 0x9C || c == 0x9E)
        return uint8_t(c - 0x10);
    if (c == 0xFF)
        return 0x9F;
    return c;
}

} // namespace

uint32_t NormalizeExtension(uint32_t code)
{
    uint8_t c[4] = {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)};
    // Trailing spaces go before the dot is looked at, so a lone "." padded with spaces ends as 0.
    // For ".txt" the shift below gives "txt" and a zero byte, then 'TXT' and a zero byte.
    for (int i = 3; i >= 0 && c[i] == ' '; --i)
        c[i] = 0;
    if (c[0] == '.') {
        c[0] = c[1];
        c[1] = c[2];
        c[2] = c[3];
        c[3] = 0;
    }
    bool plain = true;
    for (int i = 0; i < 4 && c[i] != 0; ++i)
        plain = plain && IsDigitOrUpper(c[i]);
    if (!plain)
        for (uint8_t& ch : c)
            ch = Upper(ch);
    return (uint32_t(c[0]) << 24) | (uint32_t(c[1]) << 16) | (uint32_t(c[2]) << 8) | uint32_t(c[3]);
}

uint32_t ExtensionCodeOfText(std::string_view text)
{
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i)
        code = (code << 8) | (i < text.size() ? uint8_t(text[i]) : 0u);
    return NormalizeExtension(code);
}

uint32_t GetExtensionOfName(std::string_view name)
{
    // With "photo.jpeg" the window starts at 5, just where the dot is, giving 'JPEG'; in "a.html5"
    // the dot at 1 lies before 2, giving 0.
    const size_t from = name.size() > 5 ? name.size() - 5 : 0;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < from)
        return 0;
    return ExtensionCodeOfText(name.substr(dot + 1));
}

std::string ExtensionCodeChars(uint32_t code)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(uint8_t(code >> shift));
        if (c == 0)
            break;
        out += c;
    }
    return out;
}

void RegisterFileType(OSType type, uint32_t extension, OSType alternate, bool flag)
{
    if (RowOfType(type) != nullptr)
        return;
    AppendFileTypeRow(type, extension, alternate, flag);
}

void AppendFileTypeRow(OSType type, uint32_t extension, OSType alternate, bool flag)
{
    Rows().push_back({type, alternate, NormalizeExtension(extension), flag, {}, {}});
}

int32_t CountFileTypeRows() { return int32_t(Rows().size()); }

bool GetFileTypeRow(int32_t index, FileTypeRow& row)
{
    if (index < 0 || index >= CountFileTypeRows())
        return false;
    row = Rows()[size_t(index)];
    return true;
}

// Only the first row of the type goes; a later row of the same type then answers for it. The
// return must follow the erase, which invalidates the iterator.
void RemoveFileType(OSType type)
{
    auto& rows = Rows();
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (it->type == type) {
            rows.erase(it);
            return;
        }
    }
}

bool IsKnownFileType(OSType type) { return RowOfType(type) != nullptr; }

uint32_t GetExtensionForType(OSType type)
{
    // Answered before the search, because the wildcard row itself stores extension 0.
    if (type == kWildcardType)
        return kWildcardType;
    const FileTypeRow* row = RowOfType(type);
    return row != nullptr ? row->extension : 0;
}

// The code is compared as given, so it must already be normalised. Extension 0 matches the first
// row without an extension, such as the wildcard row.
OSType GetTypeForExtension(uint32_t extension)
{
    if (extension == kWildcardType)
        return kWildcardType;
    for (const FileTypeRow& row : Rows())
        if (row.extension == extension)
            return row.type;
    return 0;
}

OSType GetAlternateForType(OSType type)
{
    const FileTypeRow* row = RowOfType(type);
    return row != nullptr ? row->alternate : 0;
}

bool GetFlagForType(OSType type)
{
    const FileTypeRow* row = RowOfType(type);
    return row != nullptr && row->flag;
}

bool SetFileTypeDescription(OSType type, std::string_view extensionText, std::string_view description)
{
    for (FileTypeRow& row : Rows()) {
        if (row.type != type)
            continue;
        // Each text is filled separately, so a later call can still supply one that the first left
        // empty.
        if (row.extensionText.empty())
            row.extensionText = extensionText;
        if (row.description.empty())
            row.description = description;
        return true;
    }
    return false;
}

bool GetFileTypeDescription(OSType type, std::string* extensionText, std::string* description)
{
    const FileTypeRow* row = RowOfType(type);
    if (row == nullptr)
        return false;
    if (extensionText)
        *extensionText = row->extensionText.empty() ? ExtensionCodeChars(row->extension) : row->extensionText;
    if (description)
        *description = row->description;
    return true;
}

void ResetFileTypes() { Rows().assign({{kWildcardType, kWildcardType, 0, false, {}, {}}}); }

void ClearFileTypes() { Rows().clear(); }
