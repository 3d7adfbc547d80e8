// ODBC tests over the SQLite driver: an odbcinst.ini and an odbc.ini of their own in a
// temporary folder (ODBCSYSINI and ODBCINI point there), one data source "SevenQ" over
// a database file that each test starts without.
#pragma once

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace odbctest {

namespace fs = std::filesystem;

// The folder goes when the process that made it ends; a forked child leaves it alone.
struct OdbcFolder {
    fs::path path;
    pid_t owner = getpid();
    OdbcFolder()
    {
        char pattern[] = "/tmp/sevenq-odbc-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            path = made;
    }
    ~OdbcFolder()
    {
        std::error_code ec;
        if (!path.empty() && getpid() == owner)
            fs::remove_all(path, ec);
    }
};

inline const fs::path& Folder()
{
    static const OdbcFolder folder;
    return folder.path;
}

inline fs::path DatabaseFile() { return Folder() / "data.sqlite"; }

// Writes the ini files (once) and points the driver manager at them.
inline void MakeDataSources()
{
#ifndef SEVENQ_SQLITE_ODBC_DRIVER
    FAIL() << "the SQLite ODBC driver was not found at build time";
#else
    const fs::path dir = Folder();
    std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=" SEVENQ_SQLITE_ODBC_DRIVER "\n";
    std::ofstream(dir / "odbc.ini") << "[SevenQ]\nDriver=SQLite3\nDatabase=" << DatabaseFile().string() << "\n";
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
#endif
}

class OdbcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeDataSources();
        std::error_code ec;
        fs::remove(DatabaseFile(), ec);
    }
};

} // namespace odbctest
