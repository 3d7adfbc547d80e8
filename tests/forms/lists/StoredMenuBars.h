// Menu bars authored as the structure stores them: 'LIBA', 'BA7Q' and 'MEN4' bytes in
// big-endian order, field by field at their stored offsets, and put into the current
// structure resource file through the storage layer's byte-order templates (the
// conversion a structure written in that order goes through as it is read).
#pragma once

#include "storage/ByteSwapTemplates.h"
#include "storage/PseudoResources.h"
#include "storage/ResourceByteOrder.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace menutest {

struct Item {
    std::string text;
    std::string method;
    uint16_t flags = 0x0100; // enabled
    int16_t value = 0;
    uint8_t key = 0;
    uint8_t mark = 0;
    int16_t creator = 0;
    int16_t access = 0;
    int16_t action = 0;
    int32_t picture = 0;
};

struct Menu {
    std::string title;
    std::vector<Item> items;
};

class BigEndian {
public:
    BigEndian& U16(uint16_t v)
    {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
        return *this;
    }
    BigEndian& U32(uint32_t v) { return U16(uint16_t(v >> 16)).U16(uint16_t(v)); }
    BigEndian& Byte(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    // A length byte and the text in a field `width` bytes wide.
    BigEndian& Text(const std::string& text, size_t width)
    {
        const size_t n = std::min(text.size(), width - 1);
        bytes.push_back(uint8_t(n));
        bytes.insert(bytes.end(), text.begin(), text.begin() + std::ptrdiff_t(n));
        bytes.insert(bytes.end(), width - 1 - n, 0);
        return *this;
    }
    BigEndian& Zeros(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> BarListBytes(const std::vector<int16_t>& bars)
{
    BigEndian b;
    b.U16(uint16_t(bars.size()));
    for (int16_t n : bars)
        b.U16(uint16_t(n));
    return b.bytes;
}

inline std::vector<uint8_t> BarBytes(const std::vector<int16_t>& menus, int16_t editFlag)
{
    BigEndian b;
    b.U16(uint16_t(menus.size())).U16(0).U16(uint16_t(editFlag)).Zeros(6);
    for (int16_t n : menus)
        b.U16(uint16_t(n)).U32(0);
    return b.bytes;
}

inline std::vector<uint8_t> MenuBytes(const Menu& menu)
{
    BigEndian b;
    b.U16(uint16_t(menu.items.size())).Text(menu.title, 16).U16(0).U32(0);
    for (const Item& i : menu.items) {
        b.Text(i.text, 32).Text(i.method, 32).U16(i.flags).U16(uint16_t(i.value)).Byte(i.key).Byte(i.mark);
        b.U16(uint16_t(i.creator)).U16(uint16_t(i.access)).U16(uint16_t(i.action)).Zeros(6).U32(uint32_t(i.picture));
    }
    return b.bytes;
}

// Stored bytes into the current structure file: converted from the stored order, as
// the storage layer reads such a structure, then added.
inline void PutStored(ResType type, int16_t id, std::vector<uint8_t> bytes)
{
    // The shipped templates, as the storage reads them at the program's start.
    if (CountByteSwapTemplates() == 0) {
        ASSERT_EQ(LoadByteSwapTemplates(), noErr);
    }
    if (!bytes.empty()) {
        ASSERT_TRUE(ConvertResourceFromFileOrder(true, type, int32_t(bytes.size()), bytes.data()));
    }
    PseudoRemoveResourceByID(type, id, true);
    Handle h = TbHandleNew(int32_t(bytes.size()));
    ASSERT_NE(h, nullptr);
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    ASSERT_EQ(noErr, PseudoAddResource(h, type, id));
}

// Bars 1..n ('BA7Q' 128 + k - 1), each listing its menus ('MEN4' numbers), with the
// menus given.
struct StoredBar {
    std::vector<int16_t> menus;
    int16_t editFlag = 1;
};
inline void PutStoredBars(const std::vector<StoredBar>& bars, const std::vector<std::pair<int16_t, Menu>>& menus)
{
    std::vector<int16_t> list;
    for (size_t k = 0; k < bars.size(); ++k) {
        list.push_back(int16_t(128 + k));
        PutStored(0x42413751, int16_t(128 + k), BarBytes(bars[k].menus, bars[k].editFlag));
    }
    PutStored(0x4C494241, 0, BarListBytes(list));
    for (const auto& [number, menu] : menus)
        PutStored(0x4D454E34, number, MenuBytes(menu));
}

} // namespace menutest
