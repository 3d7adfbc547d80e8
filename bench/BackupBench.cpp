// A backup's archive of a data file of about 200 MB, written the way the backup
// writes it (the folder archive, its segment names, compression "Fast" and "Compact")
// and read back as its check reads it, beside `tar -czf` of the same file, which a
// user would run instead. Prints the rates, the sizes and the ratios; each line
// "ratio <measure> <x>" gives tar's time over ours.
#include "data/backup/Backup.h"
#include "framework/files/VFile.h"
#include "framework/files/VFolderArchive.h"
#include "framework/files/VPath.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr size_t kDataBytes = size_t(200) << 20;

// Pages of records as a data file holds them: a head, names and amounts, free room.
void MakeDataFile(const fs::path& path)
{
    std::mt19937 random(7);
    static const char* const words[] = { "Invoice", "Customer", "Paris", "Lyon", "Delivered", "Pending",
                                         "Oak table", "Chair", "Lamp", "Invoice line", "Credit", "Stock" };
    std::vector<uint8_t> page(4096);
    std::ofstream out(path, std::ios::binary);
    uint32_t record = 0;
    for (size_t written = 0; written < kDataBytes; written += page.size()) {
        std::fill(page.begin(), page.end(), 0);
        for (size_t at = 0; at + 128 <= page.size() - 512; at += 128) {
            uint8_t* r = page.data() + at;
            r[0] = 0x52;
            std::memcpy(r + 4, &record, 4);
            ++record;
            const char* w = words[random() % 12];
            std::snprintf(reinterpret_cast<char*>(r + 8), 60, "%s %u", w, unsigned(random() % 100000));
            const uint32_t amount = random() % 1000000;
            std::memcpy(r + 72, &amount, 4);
        }
        out.write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
    }
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double ArchiveSize(const fs::path& folder, const std::string& prefix)
{
    double size = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            size += double(entry.file_size());
    return size;
}

} // namespace

int main()
{
    const fs::path folder = fs::temp_directory_path() / ("7q-backup-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path data = folder / "Invoices.7QD";
    MakeDataFile(data);
    const double mb = double(fs::file_size(data)) / 1048576.0;
    std::printf("data file: %.0f MB\n", mb);

    double ours = 0;
    for (const auto& [name, compression] : { std::pair<const char*, int32_t> { "Fast", 1 }, { "Compact", 2 } }) {
        const fs::path archive = folder / (std::string("Invoices[000") + (compression == 1 ? "1" : "2") + "].9BK");
        SegmentFileName namer;
        VFileFolderStream writer;
        VText path, base, logical;
        VPath::SetUtf8(path, archive.string());
        VPath::SetUtf8(base, folder.string() + "/");
        VPath::SetUtf8(logical, "Data-   1");
        writer.SetDestination(path);
        // Both settings go through the LZ3a coder, as the backup writes them.
        writer.SetCompression(compression != 0 ? 1 : 0);
        writer.SetNamingHook(&namer);
        writer.SetBaseFolder(base);
        VText dataPath;
        VPath::SetUtf8(dataPath, data.string());
        VFile input(dataPath);
        writer.AddFile(&input, nullptr, &logical);
        auto start = std::chrono::steady_clock::now();
        if (writer.WriteArchive() != 0) {
            std::printf("%s: the archive could not be written\n", name);
            return 1;
        }
        const double write = Seconds(start);
        VFileFolderUnStream reader;
        reader.SetArchivePath(path);
        reader.SetNamingHook(&namer);
        start = std::chrono::steady_clock::now();
        const int16_t checked = reader.ReadCatalog() == 0 ? reader.ExtractFiles() : int16_t(-1);
        const double check = Seconds(start);
        const double size = ArchiveSize(folder, archive.stem().string());
        std::printf("%s: write %.1f MB/s, check %.1f MB/s, archive %.1f MB (%.1f%% of the data)%s\n", name,
                    mb / write, mb / check, size / 1048576.0, 100.0 * size / double(fs::file_size(data)),
                    checked == 0 ? "" : " CHECK FAILED");
        if (compression == 1)
            ours = write;
    }
    const fs::path tar = folder / "Invoices.tar.gz";
    const std::string command = "tar -czf '" + tar.string() + "' -C '" + folder.string() + "' Invoices.7QD";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double tarTime = Seconds(start);
    if (status == 0) {
        std::printf("tar -czf: %.1f MB/s, archive %.1f MB (%.1f%% of the data)\n", mb / tarTime,
                    double(fs::file_size(tar)) / 1048576.0, 100.0 * double(fs::file_size(tar)) / double(fs::file_size(data)));
        std::printf("ratio backup-fast %.2f\n", tarTime / ours);
    }
    fs::remove_all(folder);
    return 0;
}
