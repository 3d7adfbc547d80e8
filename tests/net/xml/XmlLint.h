// xmllint (libxml2) as an independent reader of the XML files the program writes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace xmllint {

inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// What a shell command prints on its standard output (its status in *status).
inline std::string Run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return "<no xmllint>";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    const int rc = pclose(p);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// xmllint's answer to an XPath over the file, after a check that it parses (its
// messages then come back instead).
inline std::string XPath(const std::filesystem::path& file, const std::string& expression, int* status = nullptr)
{
    return Run("xmllint --noout --nonet " + Quote(file.string()) + " 2>&1 && xmllint --nonet --xpath " +
                   Quote(expression) + " " + Quote(file.string()) + " 2>/dev/null",
               status);
}

// The file laid out again by xmllint --format into `to`; its status.
inline int Format(const std::filesystem::path& from, const std::filesystem::path& to)
{
    int status = -1;
    Run("xmllint --nonet --format " + Quote(from.string()) + " > " + Quote(to.string()) + " 2>&1", &status);
    return status;
}

} // namespace xmllint
