// What the printing tests share: a home of their own (settings, caches, the spool
// folder), printers described in its settings store, and the readers of the PDF files
// they print (poppler's pdfinfo, pdftotext and pdftoppm, which scripts/setup
// installs) and of pictures (Pillow).
#pragma once

#include "host/Settings.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace printtest {

// Base class for printing tests. Each test gets fresh settings, cache and runtime folders through
// the XDG variables, so the user's own printers and files stay out of it. A derived fixture with
// its own SetUp must call this one first.
class PrinterHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        for (const char* d : { "config", "cache", "run" })
            fs::create_directories(home_.path() / d);
        // The XDG rules want the runtime folder open to its owner alone, whatever the umask left.
        fs::permissions(home_.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
        env_.Set("XDG_CONFIG_HOME", (home_.path() / "config").string());
        env_.Set("XDG_CACHE_HOME", (home_.path() / "cache").string());
        env_.Set("XDG_RUNTIME_DIR", (home_.path() / "run").string());
    }

    // A printer key of the settings store with the values given.
    void Describe(const std::string& device, const std::map<std::string, uint32_t>& numbers,
        const std::string& command = "")
    {
        SettingsStore store(SettingsStore::UserFilePath());
        const std::string key = "SOFTWARE\\7Q\\Printing\\Printers\\" + device;
        // A failed assertion here leaves only this helper, and the calling test goes on.
        ASSERT_EQ(store.CreateKey(key), SettingsStatus::Ok);
        for (const auto& [name, value] : numbers) {
            ASSERT_EQ(store.SetUint32(key, name, value), SettingsStatus::Ok);
        }
        // Without a command the value is left out entirely and not stored as an empty string.
        if (!command.empty()) {
            ASSERT_EQ(store.SetString(key, "Command", command), SettingsStatus::Ok);
        }
    }
    void SetDefaultPrinter(const std::string& profile)
    {
        SettingsStore store(SettingsStore::UserFilePath());
        ASSERT_EQ(store.SetString("SOFTWARE\\7Q\\Printing", "device", profile), SettingsStatus::Ok);
    }
    std::filesystem::path Path(const std::string& name) const { return home_.path() / name; }

    // Members are destroyed in reverse order, so env_ goes before home_, whose folders its
    // variables name.
    testsupport::TempDir home_;
    ScopedEnv env_;
};

// The fields pdfinfo prints ("Pages", "Page size", ...).
inline std::map<std::string, std::string> PdfInfo(const std::filesystem::path& pdf)
{
    std::string out;
    std::map<std::string, std::string> info;
    EXPECT_EQ(testsupport::RunProgram({ "pdfinfo", pdf.string() }, &out), 0) << "pdfinfo (poppler-utils) failed";
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The split is at the first colon, so a value with colons of its own, such as a time of
        // day, stays whole. Lines without one are skipped.
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Skips the padding that lines the values up: "Pages:     2" gives "2". A field with
        // nothing after its colon gets an empty string.
        size_t value = line.find_first_not_of(' ', colon + 1);
        info[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return info;
}

// The text of a single page, counted from 1: first and last page are the same, and "-" sends the
// text to standard output.
inline std::string PdfPageText(const std::filesystem::path& pdf, int page)
{
    std::string out;
    EXPECT_EQ(testsupport::RunProgram(
                  { "pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), pdf.string(), "-" }, &out),
        0);
    return out;
}

// Pixels as three bytes each, red first, row by row from the top. Callers must keep x and y inside
// the picture, as At does not check them.
struct Raster {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const
    {
        // In a picture 100 wide, pixel (5, 2) is number 205, so its bytes start at 615.
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    }
    bool Dark(int x, int y) const
    {
        const uint32_t p = At(x, y);
        // Dark means that the channels average below 96, a sum under 288. Pure red, with a sum of
        // 255, therefore counts as dark too.
        return (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) < 3 * 96;
    }
};

// A page drawn by pdftoppm at `dpi` (a binary PPM read back).
inline Raster PdfPageRaster(const std::filesystem::path& pdf, int page, int dpi, const std::filesystem::path& folder)
{
    const std::filesystem::path stem = folder / ("page" + std::to_string(page));
    // With -singlefile the output name carries no page number, so the file is exactly the stem
    // plus ".ppm".
    EXPECT_EQ(testsupport::RunProgram({ "pdftoppm", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l",
                  std::to_string(page), "-singlefile", pdf.string(), stem.string() }),
        0);
    Raster r;
    std::ifstream in(stem.string() + ".ppm", std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> r.width >> r.height >> max;
    // One whitespace byte separates the header from the pixels. Left in place, it would shift
    // every colour by one byte.
    in.get();
    EXPECT_EQ(magic, "P6");
    r.rgb.resize(size_t(r.width) * size_t(r.height) * 3);
    in.read(reinterpret_cast<char*>(r.rgb.data()), std::streamsize(r.rgb.size()));
    return r;
}

// Runs a Python script with Debian's Pillow (python3-pil, for /usr/bin/python3);
// answers its standard output.
inline std::string RunPillow(const std::filesystem::path& folder, const std::string& script,
    const std::vector<std::string>& arguments)
{
    const std::filesystem::path file = folder / "pillow.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python opens it.
    std::ofstream(file) << script;
    std::vector<std::string> command = { "/usr/bin/python3", file.string() };
    // The script finds these in sys.argv from index 1 on.
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string out;
    EXPECT_EQ(testsupport::RunProgram(command, &out), 0) << "python3 with Pillow (python3-pil) failed";
    return out;
}

} // namespace printtest
