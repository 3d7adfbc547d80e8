// An unstable in-place sort of positions, for containers that compare and exchange
// their elements themselves (arrays in movable blocks, arrays with linked partners).
//
// Quicksort with a median-of-three pivot and a three-way partition, so that runs of
// equal elements and presorted input stay n log n; short ranges finish by insertion,
// and a range that splits badly too often is finished by heapsort. The comparison
// need not be consistent (NaN, unordered kinds): every scan is bounded.
#pragma once

#include <cstdint>

namespace positionsort {

// compare(a, b): negative when the element at a goes before the one at b, 0 when
// equal. exchange(a, b): swaps two elements (a may equal b).
template <class Compare, class Exchange>
void HeapSort(int32_t lo, int32_t hi, Compare& compare, Exchange& exchange)
{
    const int32_t n = hi - lo + 1;
    auto sift = [&](int32_t root, int32_t size) {
        for (;;) {
            int32_t child = 2 * root + 1;
            if (child >= size)
                return;
            if (child + 1 < size && compare(lo + child, lo + child + 1) < 0)
                ++child;
            if (compare(lo + root, lo + child) >= 0)
                return;
            exchange(lo + root, lo + child);
            root = child;
        }
    };
    for (int32_t i = n / 2 - 1; i >= 0; --i)
        sift(i, n);
    for (int32_t i = n - 1; i > 0; --i) {
        exchange(lo, lo + i);
        sift(0, i);
    }
}

// Puts the elements at a, b and c in order.
template <class Compare, class Exchange>
void SortThree(int32_t a, int32_t b, int32_t c, Compare& compare, Exchange& exchange)
{
    if (compare(b, a) < 0)
        exchange(b, a);
    if (compare(c, a) < 0)
        exchange(c, a);
    if (compare(c, b) < 0)
        exchange(c, b);
}

template <class Compare, class Exchange>
void InsertionSort(int32_t lo, int32_t hi, Compare& compare, Exchange& exchange)
{
    for (int32_t i = lo + 1; i <= hi; ++i)
        for (int32_t j = i; j > lo && compare(j, j - 1) < 0; --j)
            exchange(j, j - 1);
}

// Sorts the positions first .. end - 1.
template <class Compare, class Exchange>
void Sort(int32_t first, int32_t end, Compare compare, Exchange exchange)
{
    constexpr int32_t kShort = 16;
    struct Range {
        int32_t lo, hi, depth;
    };
    Range stack[64];
    int32_t top = 0;
    int32_t limit = 2;
    for (int32_t n = end - first; n > 1; n >>= 1)
        limit += 2;
    int32_t lo = first, hi = end - 1, depth = 0;
    for (;;) {
        while (hi - lo >= kShort) {
            if (++depth > limit) {
                HeapSort(lo, hi, compare, exchange);
                lo = hi;
                break;
            }
            // Median of three (of three medians on long ranges), moved to hi as the
            // pivot.
            const int32_t mid = lo + (hi - lo) / 2;
            if (hi - lo > 256) {
                const int32_t step = (hi - lo) / 8;
                SortThree(lo, lo + step, lo + 2 * step, compare, exchange);
                SortThree(mid - step, mid, mid + step, compare, exchange);
                SortThree(hi - 2 * step, hi - step, hi, compare, exchange);
                SortThree(lo + step, mid, hi - step, compare, exchange);
            } else {
                SortThree(lo, mid, hi, compare, exchange);
            }
            exchange(mid, hi);
            // Bentley-McIlroy: elements equal to the pivot gather at both ends
            // while scanning and move to the middle afterwards.
            // The scans' own comparisons tell which exchanged element equals it.
            int32_t i = lo - 1, j = hi, p = lo - 1, q = hi;
            for (;;) {
                int ci, cj;
                do {
                    ++i;
                    ci = i == hi ? 0 : compare(i, hi);
                } while (ci < 0);
                do {
                    --j;
                    cj = compare(hi, j);
                } while (cj < 0 && j > lo);
                if (i >= j)
                    break;
                exchange(i, j);
                if (cj == 0)
                    exchange(++p, i);
                if (ci == 0)
                    exchange(j, --q);
            }
            exchange(i, hi);
            j = i - 1;
            i = i + 1;
            for (int32_t k = lo; k <= p && j > k; ++k, --j)
                exchange(k, j);
            for (int32_t k = hi - 1; k >= q && i < k; --k, ++i)
                exchange(i, k);
            // Now lo..j go before the pivot and i..hi after it. The larger side
            // waits; the smaller goes on, so the stack stays logarithmic.
            if (j - lo < hi - i) {
                if (i < hi)
                    stack[top++] = { i, hi, depth };
                hi = j;
            } else {
                if (lo < j)
                    stack[top++] = { lo, j, depth };
                lo = i;
            }
        }
        if (hi > lo)
            InsertionSort(lo, hi, compare, exchange);
        if (top == 0)
            return;
        --top;
        lo = stack[top].lo;
        hi = stack[top].hi;
        depth = stack[top].depth;
    }
}

} // namespace positionsort
