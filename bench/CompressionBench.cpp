// The LZ3a coder against zlib at level 1 on 32,000-byte blocks of text, of a binary
// file and of random bytes: compression and expansion speed, ratio and output size.
// Then the blob container as COMPRESS BLOB and EXPAND BLOB run it, with each method,
// over 50 MB of text and record images made from a fixed seed, beside zlib at levels 1
// and 6 on the same bytes. Each line "ratio <measure> <x>" gives zlib's time over ours.
#include "framework/compression/Lz3a.h"
#include "support/data/BlobCompression.h"

#include <zlib.h>

#include <link.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The scratch and output buffers are sized from this, so a block handed to the measuring functions
// must not be longer; Report cuts none longer.
constexpr size_t kBlock = 32000;
constexpr size_t kSample = size_t(4) << 20;

// Reads raw bytes to the end of the file. A file that cannot be opened gives an empty vector, not
// an error.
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
        // The directory iterator would throw on a folder that does not exist.
        if (!fs::exists(root))
            continue;
        // The order of the entries is up to the file system, so once the cap below cuts the
        // sample, two machines may measure different files.
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".txt" && ext != ".md"))
                continue;
            Bytes file = ReadFile(entry.path());
            text.insert(text.end(), file.begin(), file.end());
            // The cut may fall in the middle of the last file. If the folders hold less than the
            // cap, the sample is simply shorter.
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
    // The pointer must be to the same pair type that BinarySample passes, since the C callback
    // carries it untyped.
    auto* best = static_cast<std::pair<std::string, uintmax_t>*>(data);
    std::error_code error;
    // The main program comes with an empty name and the kernel's own object with a name that is no
    // path; neither can be opened by it, so only absolute paths count.
    if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
        // The error-code form keeps a vanished file from throwing through the C library's walk.
        const uintmax_t size = fs::file_size(info->dlpi_name, error);
        if (!error && size > best->second)
            *best = { info->dlpi_name, size };
    }
    // Any other value would end the walk before all objects were compared.
    return 0;
}

Bytes BinarySample()
{
    // The program's own file is the fallback: its size of 0 lets the first non-empty object
    // replace it, and it stays only if none is found.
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
    // One draw fills eight bytes, lowest first, whatever the machine's byte order. The sample's
    // size is a multiple of 8, so no zero bytes remain at the end.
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
        // Runs at least one pass, then repeats until 0.15 s have gone by. A pass of 0.04 s runs
        // four times, and 0.16 / 4 gives 0.04 s for the round.
        do {
            pass();
            ++passes;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < 0.15);
        best = std::min(best, elapsed / passes);
    }
    return best;
}

// Both times are for one pass over all blocks, and outputBytes is the sum of the compressed
// blocks, so each can be set against the whole sample's size.
struct Figures {
    double compressSeconds = 0;
    double expandSeconds = 0;
    size_t outputBytes = 0;
};

// Each block is first compressed, expanded and compared outside the timing. The packed blocks are
// kept, as the timed expansion reads them.
Figures MeasureLz3a(const std::vector<Bytes>& blocks)
{
    std::vector<Bytes> packed(blocks.size());
    Bytes scratch(kBlock);
    Figures f;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Room for the coder's worst case; the vector shrinks to the real length once that is
        // known.
        packed[i].resize(Lz3aCompressBound(uint32_t(blocks[i].size())));
        const int32_t n = CompressLZ3a(blocks[i].data(), uint32_t(blocks[i].size()), packed[i].data(),
                                       uint32_t(packed[i].size()));
        if (n < 0)
            std::abort();
        packed[i].resize(size_t(n));
        f.outputBytes += size_t(n);
        // The scratch buffer is a full block long while the last block may be shorter, so the
        // returned length is checked first and only that many bytes are compared.
        const int32_t back = ExpandLZ3a(packed[i].data(), uint32_t(n), scratch.data(), uint32_t(scratch.size()));
        if (back != int32_t(blocks[i].size()) || !std::equal(blocks[i].begin(), blocks[i].end(), scratch.begin())) {
            std::fprintf(stderr, "LZ3a round trip failed on block %zu\n", i);
            std::exit(1);
        }
    }
    // One buffer serves every block, which keeps allocation out of the timed passes.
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
    // Zeroed fields matter here: null allocator pointers make zlib use its own, and inflateInit
    // also looks at the input fields.
    z_stream deflater {};
    z_stream inflater {};
    if (deflateInit(&deflater, 1) != Z_OK || inflateInit(&inflater) != Z_OK)
        std::abort();
    Bytes out(compressBound(kBlock));
    Bytes scratch(kBlock);
    auto compress = [&](const Bytes& b) {
        // The reset keeps the memory the stream already has and sets total_out back to 0, so the
        // value returned below counts this block alone.
        deflateReset(&deflater);
        deflater.next_in = const_cast<Bytef*>(b.data());
        deflater.avail_in = uInt(b.size());
        deflater.next_out = out.data();
        deflater.avail_out = uInt(out.size());
        // With compressBound's room for output, a single Z_FINISH call must reach the end of the
        // stream; any other result ends the run.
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
        // Copied because the next block overwrites the shared output buffer.
        packed.emplace_back(out.begin(), out.begin() + std::ptrdiff_t(n));
        f.outputBytes += n;
        // The length is enough here: inflate reports the end of the stream only after zlib's own
        // checksum of the contents has matched.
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
    // The last block takes what is left. A full sample of 4,194,304 bytes gives 131 blocks of
    // 32,000 and one of 2,304.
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
    // Above 1 means LZ3a was faster: 0.040 s for zlib against 0.010 s for ours prints 4.000.
    std::printf("ratio compress_%s %.3f\n", kind, z.compressSeconds / lz.compressSeconds);
    std::printf("ratio expand_%s %.3f\n", kind, z.expandSeconds / lz.expandSeconds);
}

// 50 MB: lines of words and numbers, and record images (a header, longs, a short
// alpha field, a real), in runs of a few hundred bytes.
Bytes BlobSample()
{
    static const char* words[] = { "name", "street", "city", "invoice", "total", "the", "of", "client", "order",
                                   "record", "field", "table", "paid", "due" };
    std::mt19937 rng(20270103);
    Bytes b;
    b.reserve(size_t(50) << 20);
    while (b.size() < (size_t(50) << 20)) {
        if (rng() % 2 == 0) {
            for (int line = 0; line < 8; ++line) {
                std::string text;
                for (int w = 0; w < 6; ++w)
                    text += std::string(words[rng() % 14]) + (rng() % 3 == 0 ? " " + std::to_string(rng() % 10000) : "") + " ";
                text += "\r";
                b.insert(b.end(), text.begin(), text.end());
            }
        } else {
            for (int record = 0; record < 8; ++record) {
                // The bytes not set below stay zero. The longest word has 7 letters and ends at
                // byte 19, so at least bytes 20 to 39 are a run of zeros in every image.
                uint8_t image[48] = { 'R', 'E', 'C', 0 };
                const uint32_t id = rng() % 100000;
                std::memcpy(image + 4, &id, 4);
                const uint32_t amount = rng() % 5000;
                std::memcpy(image + 8, &amount, 4);
                const char* w = words[rng() % 14];
                // A length byte, then the letters without a terminator: "invoice" stores 7 at byte
                // 12 and its letters at 13 to 19.
                image[12] = uint8_t(std::strlen(w));
                std::memcpy(image + 13, w, image[12]);
                const double real = double(rng() % 100000) / 100.0;
                std::memcpy(image + 40, &real, 8);
                b.insert(b.end(), image, image + sizeof image);
            }
        }
    }
    // The last run usually goes past the mark, as eight images add 384 bytes at once; the cut
    // makes the size exactly 52,428,800.
    b.resize(size_t(50) << 20);
    return b;
}

// Times a single run, unlike SecondsPerPass, so load on the machine shows in the container's
// figures.
double Seconds(const std::function<void()>& work)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// zlib has to run first: its times and sizes, level 1 in slot 0 and level 6 in slot 1, are what
// the container's lines are divided by.
void ReportContainer()
{
    const Bytes sample = BlobSample();
    const double mb = double(sample.size()) / 1e6;
    Bytes packed, back;
    double zlibTime[2] = {};
    size_t zlibSize[2] = {};
    int k = 0;
    for (int level : { 1, 6 }) {
        // Holds the buffer's capacity going in and the compressed length coming out, which the
        // expansion then takes as its input length.
        uLongf size = compressBound(uLong(sample.size()));
        Bytes out(size);
        const double c = Seconds([&] { compress2(out.data(), &size, sample.data(), uLong(sample.size()), level); });
        Bytes restored(sample.size());
        uLongf restoredSize = uLongf(restored.size());
        const double e = Seconds([&] { uncompress(restored.data(), &restoredSize, out.data(), size); });
        // The timed calls drop zlib's result codes, so this comparison is what catches a failure.
        if (restored != sample)
            std::abort();
        std::printf("blob   zlib-%d compress %8.1f MB/s  expand %8.1f MB/s  output %lu of %zu bytes\n", level, mb / c,
                    mb / e, static_cast<unsigned long>(size), sample.size());
        zlibTime[k] = c;
        zlibSize[k++] = size;
    }
    for (const auto& [name, method] : { std::pair<const char*, int32_t> { "lzss", kBlobMethodLzss }, { "lz3a", kBlobMethodLz3a } }) {
        int32_t n = 0;
        // The container takes 32-bit lengths, which the 50 MB sample fits. The returned length n,
        // not the vector's size, is what the expansion is given.
        const double c = Seconds([&] { n = CompressBlobBytes(method, sample.data(), int32_t(sample.size()), packed); });
        int32_t m = 0;
        const double e = Seconds([&] { m = ExpandBlobBytes(packed.data(), n, back); });
        // The returned length and the vector itself must both match the sample, so a buffer left
        // longer than the data also fails.
        if (n <= 0 || m != int32_t(sample.size()) || back != sample) {
            std::fprintf(stderr, "the %s container did not round-trip\n", name);
            std::exit(1);
        }
        // These quotients are ours over zlib, so below 1 is better for us; the "ratio" line after
        // them is the other way round.
        std::printf("blob   %-6s compress %8.1f MB/s  expand %8.1f MB/s  output %d of %zu bytes  "
                    "size ours/zlib-1 %.3f ours/zlib-6 %.3f  time ours/zlib-1 %.3f ours/zlib-6 %.3f\n",
                    name, mb / c, mb / e, n, sample.size(), double(n) / double(zlibSize[0]),
                    double(n) / double(zlibSize[1]), c / zlibTime[0], c / zlibTime[1]);
        std::printf("ratio blob_compress_%s %.3f\n", name, zlibTime[0] / c);
    }
}

} // namespace

int main()
{
    // Profiling: SEVENQ_BENCH_ONLY=text runs only the text sample's coder measures.
    if (const char* only = std::getenv("SEVENQ_BENCH_ONLY"); only && std::strcmp(only, "text") == 0) {
        Report("text", TextSample());
        return 0;
    }
    Report("text", TextSample());
    Report("binary", BinarySample());
    Report("random", RandomSample());
    ReportContainer();
    return 0;
}
