// Profile files: sections of keys with text values, such as "7Q.INI". Any file,
// section and key; read whole, changed in memory, written whole through
// ReplaceFileSafely so that a failed write leaves the old file as it was.
//
// The file (bytes of an ASCII-compatible encoding, one entry a line):
//   ; a comment          a line whose first non-blank byte is ';' or '#'
//   [Section]            a section header; what follows the ']' is ignored
//   Key=Value            a key of the latest section
// - Blanks (spaces, tabs) around names and values are ignored. A value in matching
//   double or single quotes is read without them, which keeps blanks at its ends.
// - Lines end with LF or CR LF. A file whose first line ends with CR LF is written
//   back with CR LF; a leading UTF-8 byte order mark is kept.
// - Section and key names compare without regard to ASCII case; a changed key keeps
//   the case it was first written with.
// - Keys before the first header belong to the section "".
// - The first of two equal keys in a section wins. A section that appears twice
//   reads as one.
// - Any other line (no "=", an empty key, an unclosed "[") is damaged: it is ignored
//   on reading and written back unchanged, as are comments and blank lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IniFile {
public:
    // Larger files are refused (EFBIG): a profile file is a few lines.
    static constexpr size_t kMaxFileSize = size_t(1) << 20;

    IniFile() = default;

    // Replaces the content by the file at `path`: 0, or an errno. A missing file
    // (ENOENT) leaves the content empty, so every getter answers its default.
    int Load(const std::string& path);
    // Writes the content to `path` as a whole: 0 or an errno.
    int Save(const std::string& path) const;

    // The content from or as the bytes of a file.
    void Parse(std::string_view text);
    std::string Text() const;

    // Whether the key exists, with its value.
    bool Find(std::string_view section, std::string_view key, std::string& value) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // The value's leading decimal number (blanks and a sign allowed before it); the
    // default when the key is missing, holds no number, or the number does not fit.
    int32_t GetInt(std::string_view section, std::string_view key, int32_t defaultValue) const;

    // Names in file order, each once, with the case first seen.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    // Sets a key, adding it (and its section) when missing: 0, or EINVAL for a name
    // that the file cannot hold (a section with "]", a key with "=" or starting with
    // "[", ";" or "#", an empty key, line breaks or NUL anywhere) or a value with line
    // breaks or NUL. Blanks around names are dropped.
    int SetString(std::string_view section, std::string_view key, std::string_view value);
    int SetInt(std::string_view section, std::string_view key, int32_t value);
    // Removes every copy of the key in the section; false when there was none.
    bool RemoveKey(std::string_view section, std::string_view key);
    // Removes the section's headers and all their lines (for "", only the keys before
    // the first header); false when there was nothing to remove.
    bool RemoveSection(std::string_view section);

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        LineKind kind = LineKind::Other;
        std::string text;  // the line as written, without its end
        std::string name;  // section or key name
        std::string value; // a key's value as read
    };
    static Line ParseLine(std::string_view text);
    // Index of the first line of the key, or -1.
    long FindKey(std::string_view section, std::string_view key) const;

    std::vector<Line> m_lines;
    bool m_crlf = false;
    bool m_bom = false;
};

// One-call forms for callers that read or change one value. A file that cannot be
// read gives the default; a write first reads the file and refuses (with that
// errno) to replace one it could not read, so that nothing in it is lost.
int32_t IniReadInt(const std::string& path, std::string_view section, std::string_view key, int32_t defaultValue);
std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view defaultValue);
int IniWriteString(const std::string& path, std::string_view section, std::string_view key, std::string_view value);
int IniWriteInt(const std::string& path, std::string_view section, std::string_view key, int32_t value);
