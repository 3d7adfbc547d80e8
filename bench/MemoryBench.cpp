// The memory layer beside the C allocator, measured in one run with the two
// interleaved. Each measure prints `ratio <measure> <x>`, x being the C allocator's
// time over ours (1 = as fast, below 1 = slower). A few lines add absolute figures.
#include "framework/core/VFrameworkHeap.h"
#include "toolbox/Arena.h"
#include "toolbox/Memory.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

inline void Escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

double Seconds(const std::function<void()>& run)
{
    auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of several interleaved rounds of each.
void Compare(const char* measure, const std::function<void()>& ours, const std::function<void()>& peer,
             int rounds = 7)
{
    double bestOurs = 1e30, bestPeer = 1e30;
    for (int r = 0; r < rounds; ++r) {
        bestOurs = std::min(bestOurs, Seconds(ours));
        bestPeer = std::min(bestPeer, Seconds(peer));
    }
    std::printf("ratio %s %.3f\n", measure, bestPeer / bestOurs);
    if (std::getenv("SEVENQ_BENCH_TIMES"))
        std::printf("times %s ours %.3f ms peer %.3f ms\n", measure, bestOurs * 1e3, bestPeer * 1e3);
    std::fflush(stdout);
}

uint64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

constexpr int kPairs = 200000;

void PairsAtEverySize(std::vector<int32_t> sizes = {16, 64, 256, 1024, 4096, 16384, 65536})
{
    for (int32_t size : sizes) {
        std::string name = "handle_new_dispose_" + std::to_string(size);
        Compare(
            name.c_str(),
            [size] {
                for (int i = 0; i < kPairs; ++i) {
                    Handle h = TbHandleNew(size);
                    Escape(h);
                    TbHandleDispose(h);
                }
            },
            [size] {
                for (int i = 0; i < kPairs; ++i) {
                    void* p = std::malloc(size_t(size));
                    Escape(p);
                    std::free(p);
                }
            });
    }
    for (int32_t size : sizes) {
        std::string name = "ptr_new_dispose_" + std::to_string(size);
        Compare(
            name.c_str(),
            [size] {
                for (int i = 0; i < kPairs; ++i) {
                    Ptr p = TbPtrNew(size);
                    Escape(p);
                    TbPtrDispose(p);
                }
            },
            [size] {
                for (int i = 0; i < kPairs; ++i) {
                    void* p = std::malloc(size_t(size));
                    Escape(p);
                    std::free(p);
                }
            });
    }
}

// Allocate and free among 100,000 live blocks of mixed sizes.
void FrameworkHeapWithManyLiveBlocks()
{
    constexpr int kLive = 100000;
    std::mt19937 random(11);
    std::vector<size_t> sizes(kLive);
    for (size_t& s : sizes)
        s = 16 + random() % 240;
    VFrameworkHeap heap;
    std::vector<void*> ours(kLive), theirs(kLive);
    for (int i = 0; i < kLive; ++i) {
        ours[size_t(i)] = heap.Allocate(sizes[size_t(i)]);
        theirs[size_t(i)] = std::malloc(sizes[size_t(i)]);
    }
    std::vector<uint32_t> order(kPairs);
    for (uint32_t& o : order)
        o = uint32_t(random() % kLive);
    Compare(
        "framework_heap_100000_live",
        [&] {
            for (uint32_t o : order) {
                heap.Free(ours[o]);
                ours[o] = heap.Allocate(sizes[o]);
            }
        },
        [&] {
            for (uint32_t o : order) {
                std::free(theirs[o]);
                theirs[o] = std::malloc(sizes[o]);
            }
        });
    for (void* p : theirs)
        std::free(p);
}

// TbHandleNew(256) while 1,000,000 purgeable handles fill the budget: each call purges.
void NewHandleUnderPressure()
{
    constexpr int kPurgeable = 1000000;
    constexpr int kCalls = 20000;
    std::vector<Handle> purgeable(kPurgeable);
    for (Handle& h : purgeable) {
        h = TbHandleNew(256);
        TbHandleSetPurgeable(h);
    }
    // One shot takes a few milliseconds: the best of several, the two sides in turn.
    constexpr int kShots = 7;
    double ours = 1e30, peer = 1e30;
    std::vector<Handle> made(kCalls);
    std::vector<void*> theirs(kCalls);
    for (int shot = 0; shot < kShots; ++shot) {
        // Each shot purges what the one before left: the purgeable ones are made again.
        for (Handle& h : purgeable)
            if (*h == nullptr) {
                TbHandleDispose(h);
                h = TbHandleNew(256);
                TbHandleSetPurgeable(h);
            }
        TbArenaSetBudget(TbArenaBytesInUse());
        ours = std::min(ours, Seconds([&] {
            for (Handle& h : made)
                h = TbHandleNew(256);
        }));
        for (Handle h : made)
            TbHandleDispose(h);
        TbArenaSetBudget(0);
        peer = std::min(peer, Seconds([&] {
            for (void*& p : theirs)
                p = std::malloc(256);
        }));
        for (void* p : theirs)
            std::free(p);
    }
    std::printf("ratio handle_new_256_under_pressure_1000000_purgeable %.3f\n", peer / ours);
    std::printf("time handle_new_256_under_pressure_us %.3f\n", ours / kCalls * 1e6);
    for (Handle h : purgeable)
        TbHandleDispose(h);
}

// Growth to 256 MB in steps of 64 KB.
void GrowthByResize()
{
    constexpr int32_t kStep = 64 * 1024;
    constexpr int32_t kEnd = 256 << 20;
    Compare(
        "handle_grow_to_256MB_by_64KB",
        [] {
            Handle h = TbHandleNew(kStep);
            for (int32_t size = 2 * kStep; size <= kEnd; size += kStep) {
                TbHandleSetSize(h, size);
                (*h)[size - 1] = 1;
            }
            TbHandleDispose(h);
        },
        [] {
            char* p = static_cast<char*>(std::malloc(kStep));
            for (int32_t size = 2 * kStep; size <= kEnd; size += kStep) {
                p = static_cast<char*>(std::realloc(p, size_t(size)));
                p[size - 1] = 1;
            }
            std::free(p);
        },
        3);
}

// TbPtrNew(90000) while 10,000 smaller holes lie free.
void LargeFixedBlockPastHoles()
{
    constexpr int kHoles = 10000;
    std::vector<Ptr> ours;
    std::vector<void*> theirs;
    for (int i = 0; i < 2 * kHoles; ++i) {
        ours.push_back(TbPtrNew(40000));
        theirs.push_back(std::malloc(40000));
    }
    for (int i = 0; i < 2 * kHoles; i += 2) {
        TbPtrDispose(ours[size_t(i)]);
        std::free(theirs[size_t(i)]);
    }
    Compare(
        "ptr_new_90000_past_10000_holes",
        [] {
            for (int i = 0; i < kPairs / 4; ++i) {
                Ptr p = TbPtrNew(90000);
                Escape(p);
                TbPtrDispose(p);
            }
        },
        [] {
            for (int i = 0; i < kPairs / 4; ++i) {
                void* p = std::malloc(90000);
                Escape(p);
                std::free(p);
            }
        });
    for (int i = 1; i < 2 * kHoles; i += 2) {
        TbPtrDispose(ours[size_t(i)]);
        std::free(theirs[size_t(i)]);
    }
}

// What the budget is charged against what the process really holds, for handles of
// mixed sizes written through.
void ChargedAgainstResident()
{
    std::mt19937 random(5);
    uint64_t charged0 = TbArenaBytesInUse(), resident0 = ResidentBytes();
    std::vector<Handle> handles;
    for (uint64_t total = 0; total < (uint64_t(512) << 20);) {
        int32_t size = int32_t(16 + random() % 2000);
        Handle h = TbHandleNew(size);
        std::memset(*h, 1, size_t(size));
        handles.push_back(h);
        total += uint64_t(size);
    }
    double charged = double(TbArenaBytesInUse() - charged0);
    double resident = double(ResidentBytes() - resident0);
    std::printf("fit charged_over_resident %.3f\n", charged / resident);
    for (Handle h : handles)
        TbHandleDispose(h);
}

// What the process still holds after 1,000,000 blocks of 1,000 bytes, written
// through, are freed: ours (handles, then fixed blocks) beside the C allocator
// followed by malloc_trim. Each side runs in a child of its own, so that one's pages
// never count for the other. The ratio is the peer's resident over ours.
uint64_t ResidentAfterFreeInChild(int which)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        constexpr int kCount = 1000000;
        constexpr int32_t kSize = 1000;
        std::vector<void*> blocks(kCount);
        uint64_t before = ResidentBytes();
        for (void*& b : blocks) {
            if (which == 0) {
                Handle h = TbHandleNew(kSize);
                std::memset(*h, 1, kSize);
                b = h;
            } else if (which == 1) {
                b = TbPtrNew(kSize);
                std::memset(b, 1, kSize);
            } else {
                b = std::malloc(kSize);
                std::memset(b, 1, kSize);
            }
        }
        for (void* b : blocks) {
            if (which == 0)
                TbHandleDispose(static_cast<Handle>(b));
            else if (which == 1)
                TbPtrDispose(static_cast<Ptr>(b));
            else
                std::free(b);
        }
        if (which == 2)
            malloc_trim(0);
        uint64_t after = ResidentBytes();
        uint64_t held = after > before ? after - before : 0;
        [[maybe_unused]] ssize_t n = write(fds[1], &held, sizeof held);
        _exit(0);
    }
    close(fds[1]);
    uint64_t held = 0;
    if (pid < 0 || read(fds[0], &held, sizeof held) != ssize_t(sizeof held))
        held = 0;
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return held;
}

void ResidentAfterFree()
{
    double handles = double(ResidentAfterFreeInChild(0)), fixed = double(ResidentAfterFreeInChild(1)),
           peer = double(ResidentAfterFreeInChild(2));
    std::printf("resident after freeing 1000000 blocks of 1000 bytes: handles %.1f MB, fixed blocks %.1f MB, "
                "malloc + malloc_trim %.1f MB\n",
                handles / 1048576, fixed / 1048576, peer / 1048576);
    // (A floor of one page each, so that a side that holds nothing gives a number.)
    std::printf("ratio resident_after_free_handles %.3f\n", std::max(peer, 4096.0) / std::max(handles, 4096.0));
    std::printf("ratio resident_after_free_fixed %.3f\n", std::max(peer, 4096.0) / std::max(fixed, 4096.0));
    std::fflush(stdout);
}

}  // namespace

int main()
{
    TbArenaReserve();
    // Profiling: SEVENQ_BENCH_ONLY=pairs runs only the pairs at every size, pairs<N>
    // only at size N, heap only the framework heap, afterfit the pairs at three sizes
    // after the half million handles of the charged-against-resident measure, as the
    // whole run has them; SEVENQ_BENCH_TIMES=1 prints each side's best time beside its
    // ratio.
    if (const char* only = std::getenv("SEVENQ_BENCH_ONLY"); only && std::strcmp(only, "heap") == 0) {
        FrameworkHeapWithManyLiveBlocks();
        return 0;
    }
    if (const char* only = std::getenv("SEVENQ_BENCH_ONLY"); only && std::strcmp(only, "afterfit") == 0) {
        ChargedAgainstResident();
        PairsAtEverySize({64, 16384, 65536});
        return 0;
    }
    if (const char* only = std::getenv("SEVENQ_BENCH_ONLY"); only && std::strncmp(only, "pairs", 5) == 0) {
        if (only[5] != 0)
            PairsAtEverySize({int32_t(std::atoi(only + 5))});
        else
            PairsAtEverySize();
        return 0;
    }
    ResidentAfterFree();
    ChargedAgainstResident();
    PairsAtEverySize();
    FrameworkHeapWithManyLiveBlocks();
    LargeFixedBlockPastHoles();
    GrowthByResize();
    NewHandleUnderPressure();
    return 0;
}
