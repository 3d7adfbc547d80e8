#pragma once

// A table of one entry per page of a large address range, in pages the system gives
// zeroed on first touch: an entry never written costs nothing, where a vector filled
// at its making would hold every page of the table from the start (2 MB for a 2 GB
// range). Its default entry is therefore 0.
#include <sys/mman.h>

#include <cstddef>
#include <type_traits>

template <typename T> class ZeroPagedTable {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ZeroPagedTable() = default;
    ZeroPagedTable(const ZeroPagedTable&) = delete;
    ZeroPagedTable& operator=(const ZeroPagedTable&) = delete;
    ~ZeroPagedTable() { Release(); }

    // Makes the table `count` entries long, every entry 0; false when the system has
    // no room for the addresses.
    bool Make(size_t count)
    {
        Release();
        if (count == 0)
            return true;
        void* p = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
        if (p == MAP_FAILED)
            return false;
        m_entries = static_cast<T*>(p);
        m_count = count;
        return true;
    }

    size_t size() const { return m_count; }
    T* begin() { return m_entries; }
    T& operator[](size_t i) { return m_entries[i]; }
    const T& operator[](size_t i) const { return m_entries[i]; }

private:
    void Release()
    {
        if (m_entries != nullptr)
            munmap(m_entries, m_count * sizeof(T));
        m_entries = nullptr;
        m_count = 0;
    }

    T* m_entries = nullptr;
    size_t m_count = 0;
};
