// Stored Windows-style paths to POSIX paths (the rule is in the header), and the
// length rule that every path or name field obeys.
#include "host/NativePath.h"

#include <cstring>
#include <vector>

namespace {

// Folds ASCII letters only, so other bytes must match exactly, whatever the locale.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'a' && a <= 'z')
            a = char(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = char(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A lone slash survives ("//" gives "/"), and callers then clear it so that joining does not
// produce a double slash.
std::string WithoutTrailingSlashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

} // namespace

int16_t CheckNativePathLength(std::string_view path)
{
    if (path.empty() || path.size() > kNativePathMax || path.find('\0') != std::string_view::npos)
        return kPathTooLongErr;
    size_t start = 0;
    // The inclusive bound also visits the last component: "a/b" is measured at 0 and 2, then start
    // becomes 4 and the loop ends. Empty components pass.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end - start > kNativeNameMax)
            return kPathTooLongErr;
        start = end + 1;
    }
    return 0;
}

int16_t ToNativePath(std::string_view stored, std::string& out, const NativePathContext& context)
{
    if (stored.empty() || stored.find('\0') != std::string_view::npos)
        return kPathTooLongErr;

    std::string text(stored);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    // The longer prefix must be tested first, since it also begins with "//?/".
    // "\\?\UNC\srv\share" becomes "//srv/share" and then takes the network branch.
    if (StartsWithNoCase(text, "//?/UNC/"))
        text = "//" + text.substr(8);
    else if (text.compare(0, 4, "//?/") == 0)
        text = text.substr(4);
    if (text.empty())
        return kPathTooLongErr;

    std::string prefix; // what the components follow: a root, a share root or the base
    bool absolute = false;
    std::string_view rest(text);
    // With a network root of "/mnt/net", "//srv/share/a" becomes "/mnt/net/srv/share/a". This test
    // has to precede the single-slash one.
    if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
        prefix = WithoutTrailingSlashes(context.networkRoot);
        if (prefix == "/")
            prefix.clear();
        absolute = true;
        rest.remove_prefix(2);
    } else if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == ':') {
        // The drive letter is dropped: "C:\a" becomes "/a" and a bare "C:" the root, while "C:a"
        // stays relative and goes under the base if there is one.
        rest.remove_prefix(2);
        absolute = rest.empty() || rest[0] == '/';
    } else if (!rest.empty() && rest[0] == '/') {
        absolute = true;
    }
    if (!absolute && !context.base.empty()) {
        prefix = WithoutTrailingSlashes(context.base);
        if (prefix == "/")
            prefix.clear();
        absolute = true;
    }

    // Remembered now because splitting discards empty parts, and with them the final slash.
    const bool trailing = !rest.empty() && rest.back() == '/';
    // The parts are views into text, which must stay unchanged until the result is built.
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos)
            end = rest.size();
        std::string_view part = rest.substr(start, end - start);
        // Repeated slashes and "." vanish here, but ".." is kept as an ordinary part.
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }

    std::string result = prefix;
    // Nothing but a root or dots was left: "C:\" gives "/", "." gives "." without a base and
    // "/home/u/" with the base "/home/u".
    if (parts.empty()) {
        if (absolute)
            result += '/';
        else
            result = trailing ? "./" : ".";
    } else {
        for (size_t i = 0; i < parts.size(); ++i) {
            if (absolute || i > 0)
                result += '/';
            result.append(parts[i]);
        }
        if (trailing)
            result += '/';
    }

    // Checked on the finished path, since the prefix adds to its length. On failure out keeps its
    // old value.
    if (CheckNativePathLength(result) != 0)
        return kPathTooLongErr;
    out = std::move(result);
    return 0;
}

int16_t CopyToField(std::string_view text, char* field, size_t fieldSize)
{
    // Equality fails too, because the terminator needs a byte: a field of 8 holds at most 7
    // characters.
    if (text.size() >= fieldSize)
        return kPathTooLongErr;
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
    return 0;
}

int16_t CopyToPascalField(std::string_view text, unsigned char* field, size_t capacity)
{
    // The length is stored in one byte, so 255 is the ceiling. Capacity excludes that byte, so the
    // field must have capacity + 1 bytes; no terminator is written.
    if (capacity > 255)
        capacity = 255;
    if (text.size() > capacity)
        return kPathTooLongErr;
    field[0] = static_cast<unsigned char>(text.size());
    std::memcpy(field + 1, text.data(), text.size());
    return 0;
}
