// A list of key values kept compact: each value is its type, a mark of the fields it
// sets and only those fields' bytes (a long key 6 bytes, a text its length and
// characters), where a KeyValue takes 128 bytes whatever it holds. Reading one back
// gives the KeyValue that went in (a text's bytes past its length read as zero). Distinct values and
// the arrays filled from them are lists of this kind: a million of them fit in about
// 10 MB instead of 128.
#pragma once

#include "engine/records/IndexPages.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

class KeyValues {
public:
    KeyValues() = default;
    explicit KeyValues(const std::vector<KeyValue>& values);

    size_t size() const { return fStarts.size(); }
    bool empty() const { return fStarts.empty(); }
    void clear()
    {
        fStarts.clear();
        fBytes.clear();
    }
    // Room for `count` values of about `bytesEach` bytes each; room well beyond what is
    // used given back.
    void reserve(size_t count, size_t bytesEach = 8);
    void shrink_to_fit();
    void push_back(const KeyValue& value);
    KeyValue operator[](size_t i) const;
    KeyValue back() const { return (*this)[size() - 1]; }
    std::vector<KeyValue> ToVector() const;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = KeyValue;
        using difference_type = std::ptrdiff_t;
        using pointer = const KeyValue*;
        using reference = KeyValue;
        const_iterator(const KeyValues* list, size_t at) : fList(list), fAt(at) {}
        KeyValue operator*() const { return (*fList)[fAt]; }
        const_iterator& operator++()
        {
            ++fAt;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return fAt == o.fAt; }
        bool operator!=(const const_iterator& o) const { return fAt != o.fAt; }

    private:
        const KeyValues* fList;
        size_t fAt;
    };
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, size() }; }

private:
    std::vector<uint32_t> fStarts; // where each value begins in fBytes
    std::vector<uint8_t> fBytes;
};
