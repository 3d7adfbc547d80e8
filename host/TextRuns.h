// A value for every character of a text, kept as runs: a run starts where the value
// changes and lasts to the next run's start (the last one to the text's length). The
// text engine keeps its formats and paragraph alignments this way, so that an edit
// costs the runs it touches and not the length of the text.
//
// Invariants: runs are in ascending order of start, the first starts at 0, no run is
// empty and no two neighbours hold the same value; an empty text has no run.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

namespace host {

template <typename T>
class TextRuns {
public:
    struct Run {
        int32_t start;
        T value;
    };

    int32_t Length() const { return length_; }
    const std::vector<Run>& All() const { return runs_; }

    // The run holding the character at index (0 <= index < Length()).
    size_t RunIndexAt(int32_t index) const
    {
        assert(index >= 0 && index < length_);
        auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
            [](int32_t i, const Run& r) { return i < r.start; });
        return size_t(it - runs_.begin()) - 1;
    }
    T At(int32_t index) const { return runs_[RunIndexAt(index)].value; }
    // Where the run holding index ends.
    int32_t RunEnd(size_t run) const { return run + 1 < runs_.size() ? runs_[run + 1].start : length_; }

    // The runs over [start, end), their starts counted from start.
    std::vector<Run> Slice(int32_t start, int32_t end) const
    {
        std::vector<Run> out;
        if (start >= end)
            return out;
        for (size_t k = RunIndexAt(start); k < runs_.size() && runs_[k].start < end; ++k)
            out.push_back(Run { std::max(runs_[k].start, start) - start, runs_[k].value });
        return out;
    }

    // Replaces [start, end) by count characters whose values are the pieces (starts
    // counted from start, the first at 0; pieces starting at or past count are ignored).
    void Splice(int32_t start, int32_t end, const std::vector<Run>& pieces, int32_t count)
    {
        assert(0 <= start && start <= end && end <= length_ && count >= 0);
        const int32_t delta = count - (end - start);
        const auto byStart = [](const Run& r, int32_t i) { return r.start < i; };
        const size_t lo = size_t(std::lower_bound(runs_.begin(), runs_.end(), start, byStart) - runs_.begin());
        const size_t hi = size_t(std::upper_bound(runs_.begin(), runs_.end(), end,
                                     [](int32_t i, const Run& r) { return i < r.start; }) -
            runs_.begin());
        // What was in force at end goes on after the new characters.
        const bool tail = end < length_;
        const T tailValue = tail ? runs_[hi - 1].value : T {};
        std::vector<Run> mid;
        mid.reserve(pieces.size() + 1);
        for (const Run& p : pieces)
            if (p.start < count)
                mid.push_back(Run { start + p.start, p.value });
        if (tail)
            mid.push_back(Run { start + count, tailValue });
        runs_.erase(runs_.begin() + long(lo), runs_.begin() + long(hi));
        runs_.insert(runs_.begin() + long(lo), mid.begin(), mid.end());
        for (size_t k = lo + mid.size(); k < runs_.size(); ++k)
            runs_[k].start += delta;
        length_ += delta;
        Tidy(lo == 0 ? 0 : lo - 1, std::min(runs_.size(), lo + mid.size() + 1));
    }
    // Every character of [start, end) takes the value.
    void Fill(int32_t start, int32_t end, T value)
    {
        if (start < end)
            Splice(start, end, { Run { 0, value } }, end - start);
    }
    // count characters of the value at index.
    void Insert(int32_t index, int32_t count, T value)
    {
        if (count > 0)
            Splice(index, index, { Run { 0, value } }, count);
    }

private:
    // Drops empty runs and merges equal neighbours within [from, to).
    void Tidy(size_t from, size_t to)
    {
        std::vector<Run> clean;
        for (size_t k = from; k < to; ++k) {
            const Run& r = runs_[k];
            while (!clean.empty() && clean.back().start >= r.start)
                clean.pop_back();
            if (r.start >= length_)
                continue;
            if (!clean.empty() && clean.back().value == r.value)
                continue;
            if (clean.empty() && from > 0 && runs_[from - 1].value == r.value)
                continue;
            clean.push_back(r);
        }
        runs_.erase(runs_.begin() + long(from), runs_.begin() + long(to));
        runs_.insert(runs_.begin() + long(from), clean.begin(), clean.end());
    }

    std::vector<Run> runs_;
    int32_t length_ = 0;
};

} // namespace host
