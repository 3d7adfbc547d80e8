// The LZ3a coder against zlib at level 1 on 32,000-byte blocks of text, of a binary
// file and of random bytes: compression and expansion speed, ratio and output size.
// Each line "ratio <measure> <x>" gives zlib's time over LZ3a's.
#include "framework/compression/Lz3a.h"

#include <zlib.h>

#include <link.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr size_t kBlock = 32000;
constexpr size_t kSample = size_t(4) << 20;

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text as the program stores it: the project's own sources and documents.
Bytes TextSample()
{
    Bytes text;
    for (const char* folder : { "framework", "support", "resources", "storage", "engine" }) {
        const fs::path root = fs::path(SEVENQ_SOURCE_DIR) / folder;
        if (!fs::exists(root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".txt" && ext != ".md"))
                continue;
            Bytes file = ReadFile(entry.path());
            text.insert(text.end(), file.begin(), file.end());
            if (text.size() >= kSample) {
                text.resize(kSample);
                return text;
            }
        }
    }
    return text;
}

// The largest shared object this program has loaded (the C library, as a rule).
int LargestObject(dl_phdr_info* info, size_t, void* data)
{
    auto* best = static_cast<std::pair<std::string, uintmax_t>*>(data);
    std::error_code error;
    if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
        const uintmax_t size = fs::file_size(info->dlpi_name, error);
        if (!error && size > best->second)
            *best = { info->dlpi_name, size };
    }
    return 0;
}

Bytes BinarySample()
{
    std::pair<std::string, uintmax_t> largest { "/proc/self/exe", 0 };
    dl_iterate_phdr(LargestObject, &largest);
    Bytes binary = ReadFile(largest.first);
    if (binary.size() > kSample)
        binary.resize(kSample);
    return binary;
}

Bytes RandomSample()
{
    std::mt19937_64 rng(7);
    Bytes random(kSample);
    for (size_t i = 0; i + 8 <= random.size(); i += 8) {
        const uint64_t v = rng();
        for (int k = 0; k < 8; ++k)
            random[i + k] = uint8_t(v >> (8 * k));
    }
    return random;
}

struct Blocks {
    std::vector<Bytes> plain;
    std::vector<Bytes> packed;
    size_t plainBytes = 0;
    size_t packedBytes = 0;
};

// Seconds per pass over all blocks: the best of several timed rounds of repeated
// passes, so that a busy machine disturbs the figure as little as possible.
double SecondsPerPass(const std::function<void()>& pass)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        int passes = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        do {
            pass();
            ++passes;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < 0.15);
        best = std::min(best, elapsed / passes);
    }
    return best;
}

struct Figures {
    double compressSeconds = 0;
    double expandSeconds = 0;
    size_t outputBytes = 0;
};

Figures MeasureLz3a(const std::vector<Bytes>& blocks)
{
    std::vector<Bytes> packed(blocks.size());
    Bytes scratch(kBlock);
    Figures f;
    for (size_t i = 0; i < blocks.size(); ++i) {
        packed[i].resize(Lz3aCompressBound(uint32_t(blocks[i].size())));
        const int32_t n = CompressLZ3a(blocks[i].data(), uint32_t(blocks[i].size()), packed[i].data(),
                                       uint32_t(packed[i].size()));
        if (n < 0)
            std::abort();
        packed[i].resize(size_t(n));
        f.outputBytes += size_t(n);
        const int32_t back = ExpandLZ3a(packed[i].data(), uint32_t(n), scratch.data(), uint32_t(scratch.size()));
        if (back != int32_t(blocks[i].size()) || !std::equal(blocks[i].begin(), blocks[i].end(), scratch.begin())) {
            std::fprintf(stderr, "LZ3a round trip failed on block %zu\n", i);
            std::exit(1);
        }
    }
    Bytes out(Lz3aCompressBound(kBlock));
    f.compressSeconds = SecondsPerPass([&] {
        for (const Bytes& b : blocks)
            CompressLZ3a(b.data(), uint32_t(b.size()), out.data(), uint32_t(out.size()));
    });
    f.expandSeconds = SecondsPerPass([&] {
        for (const Bytes& p : packed)
            ExpandLZ3a(p.data(), uint32_t(p.size()), scratch.data(), uint32_t(scratch.size()));
    });
    return f;
}

// zlib with one stream per direction, reset for every block (its fastest use).
Figures MeasureZlib(const std::vector<Bytes>& blocks)
{
    z_stream deflater {};
    z_stream inflater {};
    if (deflateInit(&deflater, 1) != Z_OK || inflateInit(&inflater) != Z_OK)
        std::abort();
    Bytes out(compressBound(kBlock));
    Bytes scratch(kBlock);
    auto compress = [&](const Bytes& b) {
        deflateReset(&deflater);
        deflater.next_in = const_cast<Bytef*>(b.data());
        deflater.avail_in = uInt(b.size());
        deflater.next_out = out.data();
        deflater.avail_out = uInt(out.size());
        if (deflate(&deflater, Z_FINISH) != Z_STREAM_END)
            std::abort();
        return size_t(deflater.total_out);
    };
    auto expand = [&](const Bytes& p) {
        inflateReset(&inflater);
        inflater.next_in = const_cast<Bytef*>(p.data());
        inflater.avail_in = uInt(p.size());
        inflater.next_out = scratch.data();
        inflater.avail_out = uInt(scratch.size());
        if (inflate(&inflater, Z_FINISH) != Z_STREAM_END)
            std::abort();
        return size_t(inflater.total_out);
    };
    std::vector<Bytes> packed;
    Figures f;
    for (const Bytes& b : blocks) {
        const size_t n = compress(b);
        packed.emplace_back(out.begin(), out.begin() + std::ptrdiff_t(n));
        f.outputBytes += n;
        if (expand(packed.back()) != b.size())
            std::abort();
    }
    f.compressSeconds = SecondsPerPass([&] {
        for (const Bytes& b : blocks)
            compress(b);
    });
    f.expandSeconds = SecondsPerPass([&] {
        for (const Bytes& p : packed)
            expand(p);
    });
    deflateEnd(&deflater);
    inflateEnd(&inflater);
    return f;
}

void Report(const char* kind, const Bytes& sample)
{
    std::vector<Bytes> blocks;
    for (size_t at = 0; at < sample.size(); at += kBlock)
        blocks.emplace_back(sample.begin() + std::ptrdiff_t(at),
                            sample.begin() + std::ptrdiff_t(std::min(sample.size(), at + kBlock)));
    const double mb = double(sample.size()) / 1e6;
    const Figures lz = MeasureLz3a(blocks);
    const Figures z = MeasureZlib(blocks);
    for (const auto& [name, f] : { std::pair<const char*, const Figures&> { "lz3a", lz }, { "zlib-1", z } })
        std::printf("%-7s %-6s compress %8.1f MB/s  expand %8.1f MB/s  ratio %5.3f  output %zu of %zu bytes\n",
                    kind, name, mb / f.compressSeconds, mb / f.expandSeconds,
                    double(sample.size()) / double(f.outputBytes), f.outputBytes, sample.size());
    std::printf("ratio compress_%s %.3f\n", kind, z.compressSeconds / lz.compressSeconds);
    std::printf("ratio expand_%s %.3f\n", kind, z.expandSeconds / lz.expandSeconds);
}

} // namespace

int main()
{
    Report("text", TextSample());
    Report("binary", BinarySample());
    Report("random", RandomSample());
    return 0;
}
