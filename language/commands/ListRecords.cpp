#include "language/commands/ListRecords.h"

#include "language/services/ListServices.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kTextLimit = 255;
constexpr int kShortTextMax = 31;

// In this machine's order.
void Put(std::vector<uint8_t>& out, size_t at, uint32_t v, int n)
{
    if (n == 2) {
        const uint16_t w = uint16_t(v);
        std::memcpy(out.data() + at, &w, 2);
    } else {
        std::memcpy(out.data() + at, &v, 4);
    }
}

void Append(std::vector<uint8_t>& out, uint32_t v, int n)
{
    const size_t at = out.size();
    out.resize(at + size_t(n));
    Put(out, at, v, n);
}

bool WriteLevel(void* first, int depth, std::vector<uint8_t>& out)
{
    if (depth > kListRecordMaxDepth)
        return false;
    const HierListServices& s = gHierListServices;
    for (void* item = first; item != nullptr; item = s.NextItem(item)) {
        Append(out, 1, 2);
        uint8_t text[256] = {};
        s.ItemText(item, text);
        const HierItemFields f = s.ItemFields(item);
        void* sub = s.SubItems(item);
        const size_t at = out.size();
        out.resize(at + kListItemRecordSize, 0);
        Put(out, at, uint32_t(f.iconId), 4);
        Put(out, at + 4, uint32_t(f.ref), 4);
        out[at + 8] = f.style & 3;
        out[at + 9] = f.editable;
        const bool longText = text[0] > kShortTextMax;
        if (!longText)
            std::memcpy(out.data() + at + 10, text, size_t(text[0]) + 1);
        out[at + 46] = sub != nullptr ? 1 : 0;
        out[at + 47] = longText ? 1 : 0;
        Put(out, at + 48, uint16_t(f.number), 2);
        if (longText)
            out.insert(out.end(), text, text + text[0] + 1);
        if (sub != nullptr && !WriteLevel(sub, depth + 1, out))
            return false;
    }
    Append(out, 0, 2);
    return true;
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool swap;
    bool Bytes(void* out, size_t n)
    {
        if (n > size - pos)
            return false;
        std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    template <typename T>
    T Number(const uint8_t* p) const
    {
        uint8_t b[sizeof(T)];
        std::memcpy(b, p, sizeof b);
        if (swap)
            std::reverse(b, b + sizeof b);
        T v;
        std::memcpy(&v, b, sizeof v);
        return v;
    }
};

bool ReadLevel(Reader& in, void* list, void* parent, int depth)
{
    if (depth > kListRecordMaxDepth)
        return false;
    const HierListServices& s = gHierListServices;
    for (;;) {
        uint8_t m[2];
        if (!in.Bytes(m, 2))
            return false;
        const int16_t marker = in.Number<int16_t>(m);
        if (marker == 0)
            return true;
        if (marker != 1)
            return false;
        uint8_t r[kListItemRecordSize];
        if (!in.Bytes(r, sizeof r))
            return false;
        uint8_t text[256] = {};
        if (r[10] > 35)
            return false;
        std::memcpy(text, r + 10, size_t(r[10]) + 1);
        if (r[47] != 0) {
            if (!in.Bytes(text, 1) || !in.Bytes(text + 1, text[0]))
                return false;
        }
        HierItemFields f;
        f.iconId = in.Number<int32_t>(r);
        f.ref = in.Number<int32_t>(r + 4);
        f.style = r[8] & 3;
        f.editable = r[9] != 0 ? 1 : 0;
        f.number = in.Number<int16_t>(r + 48);
        void* item = s.AppendItem(list, parent, text, f);
        if (item == nullptr)
            return false;
        if (r[46] != 0 && !ReadLevel(in, list, item, depth + 1))
            return false;
    }
}

} // namespace

bool WriteListRecord(void* list, std::vector<uint8_t>& out)
{
    const HierListServices& s = gHierListServices;
    const HierListFields fields = s.ListFields(list);
    std::vector<uint8_t> bytes(kListRecordHeaderSize, 0);
    Put(bytes, 32, uint32_t(fields.expanderIconId), 4);
    bytes[36] = uint8_t(kTextLimit);
    bytes[37] = fields.editAllowed;
    Put(bytes, 38, uint16_t(fields.minLineHeight), 2);
    Put(bytes, 40, uint16_t(fields.lineHeight), 2);
    if (!WriteLevel(s.FirstItem(list), 1, bytes))
        return false;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

void* ReadListRecord(const uint8_t* data, size_t size, size_t* pos, bool swap)
{
    if (data == nullptr || *pos > size || size - *pos < size_t(kListRecordHeaderSize))
        return nullptr;
    Reader in { data, size, *pos, swap };
    uint8_t h[kListRecordHeaderSize];
    in.Bytes(h, sizeof h);
    const HierListServices& s = gHierListServices;
    void* list = s.NewList(kTextLimit);
    if (list == nullptr)
        return nullptr;
    HierListFields fields;
    fields.expanderIconId = in.Number<int32_t>(h + 32);
    fields.editAllowed = h[37] != 0 ? 1 : 0;
    fields.minLineHeight = in.Number<int16_t>(h + 38);
    fields.lineHeight = in.Number<int16_t>(h + 40);
    s.SetListFields(list, fields);
    if (!ReadLevel(in, list, nullptr, 1)) {
        s.DisposeList(list);
        return nullptr;
    }
    s.Refresh(list);
    *pos = in.pos;
    return list;
}
