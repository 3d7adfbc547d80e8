/*
 * Keeps an INI file as a list of lines, each with its original text and, for headers and keys, the
 * parsed name and value. Load reads a file and Parse splits it; lookups and edits then work on the
 * list, and Text joins it again for Save. Lines that no edit touches, comments included, therefore
 * keep their wording and place. Names are compared without regard to ASCII case, and parts of a
 * section under repeated headers count as one section. The free functions at the end load the file
 * anew for each call.
 */
#include "host/IniFile.h"

#include "host/SafeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds A to Z only and ignores the locale, so bytes of UTF-8 names compare exactly.
char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

bool HasLineBreakOrNul(std::string_view s)
{
    // The length is given because the set contains a NUL, where a plain literal would end.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A closing bracket would end the header early when the line is read back. An empty name is
// allowed and means the keys before the first header.
bool ValidSection(std::string_view name)
{
    return !HasLineBreakOrNul(name) && name.find(']') == std::string_view::npos;
}

// Refuses names that ParseLine would read back as something else: an equals sign would split the
// name, and a leading bracket, semicolon or hash would turn the line into a header or a comment.
bool ValidKey(std::string_view name)
{
    return !name.empty() && !HasLineBreakOrNul(name) && name.find('=') == std::string_view::npos
        && name.front() != '[' && name.front() != ';' && name.front() != '#';
}

// A key's line. A value that reading would change (blanks at its ends, or a pair of
// quotes around it) is written in double quotes.
std::string KeyLine(std::string_view name, std::string_view value)
{
    // ParseLine trims the value and then takes off one pair of quotes, so an added pair protects
    // what is inside. A value that already has quotes around it gets a second pair and comes back
    // with its own.
    bool quote = !value.empty()
        && (IsBlank(value.front()) || IsBlank(value.back())
            || (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()));
    std::string line;
    line.reserve(name.size() + value.size() + 3);
    line.append(name).push_back('=');
    if (quote)
        line.push_back('"');
    line.append(value);
    if (quote)
        line.push_back('"');
    return line;
}

// Reads a sign and digits and ignores what follows, so "12px" gives 12. Without a digit, or
// outside the int32_t range, it returns false and leaves out unchanged.
bool ParseLeadingInt(std::string_view text, int32_t& out)
{
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int64_t value = 0;
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + (text[digits] - '0');
        // Stops before value can overflow. The extra 1 lets 2147483648 through for the sake of
        // -2147483648; without the minus sign the range check below refuses it.
        if (value > int64_t(INT32_MAX) + 1)
            return false;
        ++digits;
    }
    if (digits == 0)
        return false;
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    out = int32_t(value);
    return true;
}

}  // namespace

// Sorts one line, without its line end, into header, key or neither. A line it cannot make sense
// of, such as a bracket that is not closed or text without an equals sign, is no error: it keeps
// its text and is written back as it was.
IniFile::Line IniFile::ParseLine(std::string_view text)
{
    Line line;
    line.text = std::string(text);
    std::string_view body = Trim(text);
    if (body.empty() || body.front() == ';' || body.front() == '#')
        return line;
    if (body.front() == '[') {
        size_t close = body.find(']');
        if (close == std::string_view::npos)
            return line;
        line.kind = LineKind::Section;
        line.name = std::string(Trim(body.substr(1, close - 1)));
        return line;
    }
    // The first equals sign divides the line, so "a=b=c" is the key a with the value "b=c".
    size_t equals = body.find('=');
    if (equals == std::string_view::npos)
        return line;
    std::string_view key = Trim(body.substr(0, equals));
    if (key.empty())
        return line;
    std::string_view value = Trim(body.substr(equals + 1));
    // Blanks were trimmed before this, so those inside the quotes survive. A lone quote mark is
    // too short to be a pair and stays.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    line.kind = LineKind::Key;
    line.name = std::string(key);
    line.value = std::string(value);
    return line;
}

void IniFile::Parse(std::string_view text)
{
    m_lines.clear();
    m_bom = text.substr(0, kBom.size()) == kBom;
    if (m_bom)
        text.remove_prefix(kBom.size());
    size_t firstEnd = text.find('\n');
    // The first line decides for the whole file: Text ends every line in this style, so a file
    // with mixed line ends becomes uniform when saved.
    m_crlf = firstEnd != std::string_view::npos && firstEnd > 0 && text[firstEnd - 1] == '\r';
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A final line without a newline is still taken, and a newline at the very end adds no
        // empty line after it.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_lines.push_back(ParseLine(line));
    }
}

std::string IniFile::Text() const
{
    std::string text;
    if (m_bom)
        text += kBom;
    for (const Line& line : m_lines) {
        text += line.text;
        text += m_crlf ? "\r\n" : "\n";
    }
    return text;
}

int IniFile::Load(const std::string& path)
{
    // Reset before the open, so a failed load leaves an empty object and not the former contents.
    m_lines.clear();
    m_crlf = false;
    m_bom = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st {};
    int error = 0;
    std::string bytes;
    // Asks about the open descriptor, not the path, so the answer is for the file that will be
    // read.
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
    } else if (uint64_t(st.st_size) > kMaxFileSize) {
        error = EFBIG;
    } else {
        char buffer[8192];
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0)
                break;
            bytes.append(buffer, size_t(n));
            // Checked again while reading, because the file may grow after fstat or report a size
            // smaller than its contents.
            if (bytes.size() > kMaxFileSize) {
                error = EFBIG;
                break;
            }
        }
    }
    close(fd);
    // Parses only a complete read; a partial one is dropped and the error number returned.
    if (error == 0)
        Parse(bytes);
    return error;
}

int IniFile::Save(const std::string& path) const
{
    std::string text = Text();
    return ReplaceFileSafely(path, text.data(), text.size(), 0600);
}

// Returns the index of the first matching key, or -1. The search goes on through later headers of
// the same name, and an empty section name starts it at the top of the file.
long IniFile::FindKey(std::string_view section, std::string_view key) const
{
    section = Trim(section);
    key = Trim(key);
    bool inSection = section.empty();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.kind == LineKind::Section)
            inSection = SameName(line.name, section);
        else if (inSection && line.kind == LineKind::Key && SameName(line.name, key))
            return long(i);
    }
    return -1;
}

bool IniFile::Find(std::string_view section, std::string_view key, std::string& value) const
{
    long index = FindKey(section, key);
    if (index < 0)
        return false;
    value = m_lines[size_t(index)].value;
    return true;
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    std::string value;
    return Find(section, key, value) ? value : std::string(defaultValue);
}

// A missing key and a value that is no number in range both give the default.
int32_t IniFile::GetInt(std::string_view section, std::string_view key, int32_t defaultValue) const
{
    std::string text;
    int32_t value = 0;
    if (Find(section, key, text) && ParseLeadingInt(text, value))
        return value;
    return defaultValue;
}

// Lists names in file order, each once and in its first spelling. Keys above the first header are
// reported as an empty name in front, unless an empty header already supplied one.
std::vector<std::string> IniFile::Sections() const
{
    std::vector<std::string> names;
    bool keysBeforeHeader = false;
    for (const Line& line : m_lines) {
        if (line.kind == LineKind::Key && names.empty())
            keysBeforeHeader = true;
        if (line.kind != LineKind::Section)
            continue;
        bool seen = false;
        for (const std::string& name : names)
            seen = seen || SameName(name, line.name);
        if (!seen)
            names.push_back(line.name);
    }
    if (keysBeforeHeader) {
        bool seen = false;
        for (const std::string& name : names)
            seen = seen || name.empty();
        if (!seen)
            names.insert(names.begin(), std::string());
    }
    return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const
{
    section = Trim(section);
    std::vector<std::string> names;
    bool inSection = section.empty();
    for (const Line& line : m_lines) {
        if (line.kind == LineKind::Section) {
            inSection = SameName(line.name, section);
            continue;
        }
        if (!inSection || line.kind != LineKind::Key)
            continue;
        bool seen = false;
        for (const std::string& name : names)
            seen = seen || SameName(name, line.name);
        if (!seen)
            names.push_back(line.name);
    }
    return names;
}

int IniFile::SetString(std::string_view section, std::string_view key, std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    // Checked before anything changes, so a refused call leaves the lines as they were.
    if (!ValidSection(section) || !ValidKey(key) || HasLineBreakOrNul(value))
        return EINVAL;

    long index = FindKey(section, key);
    if (index >= 0) {
        Line& line = m_lines[size_t(index)];
        // Uses the name as the file spells it, so setting "WIDTH" over "Width=1" keeps "Width".
        // Only the first match is changed, which is the one Find returns.
        line.text = KeyLine(line.name, value);
        line.value = std::string(value);
        return 0;
    }

    Line added;
    added.kind = LineKind::Key;
    added.name = std::string(key);
    added.value = std::string(value);
    added.text = KeyLine(added.name, value);

    // After the last key of the section's first part, or right after its header.
    bool inSection = section.empty();
    bool found = inSection;
    size_t insertAt = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.kind == LineKind::Section) {
            // Leaves at the header that ends the first part of the section, so a later part of the
            // same name does not take the new key.
            if (found && inSection)
                break;
            inSection = SameName(line.name, section);
            if (inSection) {
                found = true;
                insertAt = i + 1;
            }
        } else if (inSection && line.kind == LineKind::Key) {
            // Follows the keys, not the blank lines or comments after them. In "[A]", "x=1", an
            // empty line, "[B]", a new key for A goes in at index 2, before the empty line.
            insertAt = i + 1;
        }
    }
    if (found) {
        m_lines.insert(m_lines.begin() + long(insertAt), std::move(added));
        return 0;
    }

    // Sets the new section off with an empty line, unless the file is empty or already ends with
    // one.
    if (!m_lines.empty() && !Trim(m_lines.back().text).empty())
        m_lines.push_back(ParseLine(""));
    std::string header;
    header.reserve(section.size() + 2);
    header.append(1, '[').append(section).push_back(']');
    m_lines.push_back(ParseLine(header));
    m_lines.push_back(std::move(added));
    return 0;
}

int IniFile::SetInt(std::string_view section, std::string_view key, int32_t value)
{
    return SetString(section, key, std::to_string(value));
}

bool IniFile::RemoveKey(std::string_view section, std::string_view key)
{
    bool removed = false;
    // Searches again after each removal. If a duplicate were left, it would become the first match
    // and the key would seem to have come back with another value.
    for (long index = FindKey(section, key); index >= 0; index = FindKey(section, key)) {
        m_lines.erase(m_lines.begin() + index);
        removed = true;
    }
    return removed;
}

bool IniFile::RemoveSection(std::string_view section)
{
    section = Trim(section);
    // The keys before the first header have no header, and the comments there
    // usually speak of the whole file.
    if (section.empty()) {
        bool removed = false;
        for (size_t i = 0; i < m_lines.size() && m_lines[i].kind != LineKind::Section;) {
            if (m_lines[i].kind == LineKind::Key) {
                m_lines.erase(m_lines.begin() + long(i));
                removed = true;
            } else {
                ++i;
            }
        }
        return removed;
    }
    bool removed = false;
    bool inSection = false;
    std::vector<Line> kept;
    kept.reserve(m_lines.size());
    // Drops the lines under every header of this name, comments and blank lines included, up to
    // the next header of another name. Lines above the first header are kept, since inSection
    // starts as false.
    for (Line& line : m_lines) {
        if (line.kind == LineKind::Section)
            inSection = SameName(line.name, section);
        if (inSection) {
            removed = removed || line.kind != LineKind::Other;
            continue;
        }
        kept.push_back(std::move(line));
    }
    m_lines = std::move(kept);
    return removed;
}

int32_t IniReadInt(const std::string& path, std::string_view section, std::string_view key, int32_t defaultValue)
{
    IniFile file;
    if (file.Load(path) != 0)
        return defaultValue;
    return file.GetInt(section, key, defaultValue);
}

std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view defaultValue)
{
    IniFile file;
    if (file.Load(path) != 0)
        return std::string(defaultValue);
    return file.GetString(section, key, defaultValue);
}

int IniWriteString(const std::string& path, std::string_view section, std::string_view key, std::string_view value)
{
    IniFile file;
    int error = file.Load(path);
    // A file that does not exist yet is started from nothing. Any other load error ends the call,
    // because saving then would replace the contents with this single key.
    if (error != 0 && error != ENOENT)
        return error;
    error = file.SetString(section, key, value);
    if (error != 0)
        return error;
    return file.Save(path);
}

int IniWriteInt(const std::string& path, std::string_view section, std::string_view key, int32_t value)
{
    return IniWriteString(path, section, key, std::to_string(value));
}
