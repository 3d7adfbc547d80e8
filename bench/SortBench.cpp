// Sorting the language's arrays against std::sort on the same data: 1,000,000 longs
// and 1,000,000 texts (compared, on both sides, by the international manager). Each
// figure is the best of three runs; a ratio is std::sort's time over ours.
#include "framework/core/VArrayValue.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Profiling: SEVENQ_BENCH_ONLY=longs or texts runs one measure, SEVENQ_BENCH_COUNT=<n>
// sorts n elements instead.
const int32_t kCount = std::getenv("SEVENQ_BENCH_COUNT") ? std::atoi(std::getenv("SEVENQ_BENCH_COUNT")) : 1000000;
constexpr int kRuns = 3;

// The preparation runs before every timed run and outside the clock, because a sort works in place
// and a second run would otherwise start from sorted data. What the last run sorted stays with the
// caller, who compares the two orders afterwards.
double Seconds(const std::function<void()>& prepare, const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void Report(const char* measure, double ours, double peer)
{
    std::printf("%s: ours %.3f s, std::sort %.3f s\n", measure, ours, peer);
    // With 0.050 s for ours and 0.100 s for std::sort this prints 2.000; above 1 means ours is
    // faster.
    std::printf("ratio %s %.3f\n", measure, peer / ours);
}

void Longs()
{
    // A fixed seed gives the same values on every run, so figures can be compared between runs.
    std::mt19937 random(1);
    std::vector<int32_t> values(kCount);
    // The generator yields unsigned 32-bit numbers; the cast turns the upper half negative,
    // 4294967295 becoming -1, so both signs are sorted.
    for (int32_t& v : values)
        v = int32_t(random());

    std::unique_ptr<VArrayLong> array;
    const double ours = Seconds(
        [&] {
            array = std::make_unique<VArrayLong>();
            array->SetLongsFrom(values.data(), kCount);
        },
        [&] { array->Sort(false); });
    std::vector<int32_t> copy;
    const double peer = Seconds([&] { copy = values; }, [&] { std::sort(copy.begin(), copy.end()); });
    // The language's arrays count from 1: element 1 is checked against copy[0].
    for (int32_t i = 0; i < kCount; ++i)
        if (array->GetLong(i + 1) != copy[size_t(i)]) {
            std::printf("longs: the orders differ at %d\n", i + 1);
            break;
        }
    Report("sort_longs", ours, peer);
}

void Texts()
{
    std::mt19937 random(2);
    std::vector<std::string> words(kCount);
    for (std::string& w : words) {
        // Lengths run from 4 to 15 letters, in mixed case.
        const size_t length = 4 + random() % 12;
        for (size_t i = 0; i < length; ++i)
            w += char((random() % 2 ? 'a' : 'A') + random() % 26);
    }
    VIntlMgr* intl = IntlMgr();

    std::unique_ptr<VArrayString> array;
    const double ours = Seconds(
        [&] {
            array = std::make_unique<VArrayString>();
            // One text is reused for all the words, so it must be emptied before each append or
            // the words would run together.
            VText text;
            for (const std::string& w : words) {
                text.ClearText(false);
                text.AppendCString(w.c_str(), kCharSetAnsi);
                array->AppendString(text);
            }
        },
        [&] { array->Sort(false); });

    // These own the texts for the std::sort side and must outlive the pointers in copy. They are
    // built once, since sorting moves only the pointers.
    std::vector<std::unique_ptr<VText>> texts;
    for (const std::string& w : words) {
        texts.push_back(std::make_unique<VText>());
        texts.back()->AppendCString(w.c_str(), kCharSetAnsi);
    }
    std::vector<const VString*> copy;
    const double peer = Seconds(
        [&] {
            copy.clear();
            for (const auto& t : texts)
                copy.push_back(t.get());
        },
        [&] {
            // Strictly less than zero: std::sort needs a comparison that is false for equal texts.
            std::sort(copy.begin(), copy.end(),
                      [intl](const VString* a, const VString* b) { return intl->CompareStrings(a, b, false) < 0; });
        });
    for (int32_t i = 0; i < kCount; ++i) {
        auto* mine = static_cast<const VString*>(array->GetValuePtrAt(i + 1));
        // Compared by the manager's order and not by identity, since std::sort may leave equal
        // texts in any order among themselves. A null element counts as a difference.
        if (mine == nullptr || intl->CompareStrings(mine, copy[size_t(i)], false) != 0) {
            std::printf("texts: the orders differ at %d\n", i + 1);
            break;
        }
    }
    Report("sort_texts", ours, peer);
}

} // namespace

int main()
{
    // Created before either measure builds its arrays and destroyed after both have returned and
    // released theirs.
    CreateMemoryMgr();
    const char* only = std::getenv("SEVENQ_BENCH_ONLY");
    // With the variable unset both measures run; a value that matches neither name runs none.
    if (!only || std::strcmp(only, "longs") == 0)
        Longs();
    if (!only || std::strcmp(only, "texts") == 0)
        Texts();
    DestroyMemoryMgr();
    return 0;
}
