// XDG folders, the home folder and the program's own folder.
#include "host/Folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// The loop keeps the last character, so "/" stays "/", while "/a/b///" becomes "/a/b". Callers
// join further names with their own "/", which would double if a trailing one were left here.
std::string StripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The variable's value when it is an absolute path (relative ones are to be ignored).
std::string AbsoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    // The null test must come first: IsAbsolute takes a std::string, and building one from a null
    // pointer is undefined. An unset, empty or relative variable gives the empty string, which
    // callers read as "use the fallback".
    if (!value || !IsAbsolute(value))
        return {};
    return StripTrailingSlashes(value);
}

std::string UnderHome(const char* relative)
{
    const std::string home = HostHomeFolder();
    if (home.empty())
        return {};
    // The root folder already ends in "/", so it is joined without another: "/" and ".config" give
    // "/.config".
    return home == "/" ? std::string("/") + relative : home + "/" + relative;
}

// One value of user-dirs.dirs: a double-quoted text that starts with "$HOME" or "/",
// with backslash escapes.
std::string ParseUserDir(const std::string& line, const std::string& key)
{
    size_t i = line.find_first_not_of(" \t");
    // Comment lines and other keys stop here. A longer key that merely begins with this one
    // passes, but fails the "=" test below, since its next character is not a blank or "=".
    if (i == std::string::npos || line.compare(i, key.size(), key) != 0)
        return {};
    i += key.size();
    i = line.find_first_not_of(" \t", i);
    if (i == std::string::npos || line[i] != '=')
        return {};
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line[i] != '"')
        return {};
    std::string value;
    bool closed = false;
    for (++i; i < line.size(); ++i) {
        char c = line[i];
        // A backslash takes the next character as it is, so an escaped quote does not end the
        // value. A backslash that ends the line is kept as text, and the line is then refused for
        // its missing closing quote.
        if (c == '\\' && i + 1 < line.size()) {
            value += line[++i];
        } else if (c == '"') {
            closed = true;
            break;
        } else {
            value += c;
        }
    }
    if (!closed)
        return {};
    // "$HOME" counts only as a whole path part: "$HOME/Docs" becomes the home folder plus "/Docs",
    // while "$HOMEX" leaves the rest "X" and is refused.
    if (value.compare(0, 5, "$HOME") == 0) {
        const std::string rest = value.substr(5);
        if (!rest.empty() && rest[0] != '/')
            return {};
        const std::string home = HostHomeFolder();
        if (home.empty())
            return {};
        value = home + rest;
    }
    if (!IsAbsolute(value))
        return {};
    return StripTrailingSlashes(value);
}

} // namespace

std::string HostHomeFolder()
{
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty())
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system states no limit, hence the fixed size. The strings of the
    // password entry lie in this buffer, so pw_dir is copied into home before the function
    // returns.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    home = found->pw_dir;
    return IsAbsolute(home) ? StripTrailingSlashes(home) : std::string();
}

std::string HostConfigFolder()
{
    std::string folder = AbsoluteEnv("XDG_CONFIG_HOME");
    return folder.empty() ? UnderHome(".config") : folder;
}

std::string HostSettingsFolder()
{
    const std::string config = HostConfigFolder();
    return config.empty() ? std::string() : config + "/" + kSettingsFolderName;
}

std::string HostCacheFolder()
{
    std::string folder = AbsoluteEnv("XDG_CACHE_HOME");
    return folder.empty() ? UnderHome(".cache") : folder;
}

std::string HostDataHome()
{
    std::string folder = AbsoluteEnv("XDG_DATA_HOME");
    return folder.empty() ? UnderHome(".local/share") : folder;
}

std::string HostDataFolder(const std::string& name)
{
    const std::string home = HostDataHome();
    // A name with a slash, or one that is "." or "..", would point outside the program's own place
    // under the data home, and a zero byte would cut the path short in system calls.
    const bool usable = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
                        name.find('\0') == std::string::npos;
    return home.empty() ? std::string() : home + "/" + (usable ? name : std::string(kSettingsFolderName));
}

std::string HostRuntimeFolder()
{
    const std::string folder = AbsoluteEnv("XDG_RUNTIME_DIR");
    if (folder.empty())
        return {};
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        return {};
    return folder;
}

std::string HostDocumentsFolder()
{
    const std::string config = HostConfigFolder();
    if (!config.empty()) {
        std::ifstream in(config + "/user-dirs.dirs");
        std::string line;
        // The first line that parses to a path wins, and malformed ones are passed over. A missing
        // file fails the first getline, which leads to the fallback under the home folder.
        while (std::getline(in, line)) {
            std::string value = ParseUserDir(line, "XDG_DOCUMENTS_DIR");
            if (!value.empty())
                return value;
        }
    }
    return UnderHome("Documents");
}

std::string HostAutostartFolder()
{
    const std::string config = HostConfigFolder();
    return config.empty() ? std::string() : config + "/autostart";
}

std::string HostProgramFile()
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminator and cuts a long path without telling. A result that fills the
    // buffer is therefore taken as cut and refused.
    if (n <= 0 || size_t(n) >= buffer.size())
        return {};
    return std::string(buffer.data(), size_t(n));
}

std::string HostProgramFolder()
{
    const std::string file = HostProgramFile();
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

namespace {
std::string gShareFolderOverride;
} // namespace

std::string HostShareFolder()
{
    if (!gShareFolderOverride.empty())
        return gShareFolderOverride;
    // For a program in "/opt/x/bin" the last part is dropped and the answer is "/opt/x/share/7q".
    // A program in "/bin" leaves an empty parent and gives "/share/7q".
    std::string folder = HostProgramFolder();
    if (folder.empty())
        return {};
    // "../share/7q", resolved by hand: the program folder is absolute and real.
    const size_t slash = folder.rfind('/');
    folder = slash == 0 || slash == std::string::npos ? std::string() : folder.substr(0, slash);
    return folder + "/share/7q";
}

void HostSetShareFolder(const std::string& folder) { gShareFolderOverride = folder; }

int HostMakeFolders(const std::string& path, mode_t mode)
{
    if (!IsAbsolute(path))
        return EINVAL;
    // Each round handles the prefix up to the next slash. For "/a//b" that is "/a", then an empty
    // part that is skipped, then "/a//b". Parents thus exist before their children are made.
    size_t pos = 1;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        if (next > pos) {
            const std::string part = path.substr(0, next);
            struct stat st{};
            if (stat(part.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode))
                    return ENOTDIR;
            } else if (mkdir(part.c_str(), mode) != 0) {
                // errno is kept before the second stat, which may overwrite it. When something
                // other than a folder has taken the name, the answer is ENOTDIR.
                const int err = errno;
                // Another process may have made it meanwhile.
                if (err != EEXIST || stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                    return err == EEXIST ? ENOTDIR : err;
            }
        }
        pos = next + 1;
    }
    return 0;
}
