// Reading and writing the resource file layout described in ResourceFork.h.
#include "toolbox/ResourceFork.h"

#include "host/SafeFile.h"

#include <algorithm>
#include <cstring>

namespace {

// Converts between the bytes of a whole resource file and a list of resources. ResForkParse
// follows the header to the map, the map to its type and reference lists, and those to names and
// data records, testing ranges with Inside before reading them. ResForkBuild groups the items by
// type, works out the section sizes, allocates the image once and then fills map and data area
// side by side. ResForkWriteFile puts a finished image on disk. The byte helpers shift single
// bytes, so host byte order and alignment play no part.
uint16_t Get16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t Get24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
uint32_t Get32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Put24(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// True when [offset, offset + length) lies inside [0, limit); no overflow.
bool Inside(uint64_t offset, uint64_t length, uint64_t limit) { return offset <= limit && length <= limit - offset; }

} // namespace

ResForkResult ResForkParse(const uint8_t* bytes, size_t size, ResForkMap& out)
{
    out = ResForkMap{};
    if (bytes == nullptr || size < kResForkHeaderSize)
        return kResForkBadFile;
    const uint32_t dataOffset = Get32(bytes), mapOffset = Get32(bytes + 4);
    const uint32_t dataLength = Get32(bytes + 8), mapLength = Get32(bytes + 12);
    // Ties both areas to the buffer. The later checks compare with mapLength and dataLength alone,
    // so they hold only because these two ranges are known to lie inside `size`.
    if (!Inside(dataOffset, dataLength, size) || !Inside(mapOffset, mapLength, size))
        return kResForkBadFile;
    // 30 bytes is the smallest map: the 28-byte head plus the type count word.
    if (mapLength < kResForkMapHeadSize + 2)
        return kResForkBadFile;

    const uint8_t* map = bytes + mapOffset;
    const uint8_t* data = bytes + dataOffset;
    const uint32_t typeListOffset = Get16(map + 24), nameListOffset = Get16(map + 26);
    // The name list may start exactly at the map's end, as it does in an empty file, where both
    // values are 30.
    if (!Inside(typeListOffset, 2, mapLength) || nameListOffset > mapLength)
        return kResForkBadFile;
    const uint8_t* typeList = map + typeListOffset;
    // The field holds the count minus one, so 0 means one type, and 0xFFFF plus one wraps under
    // the mask to no types at all.
    const uint32_t typeCount = (uint32_t(Get16(typeList)) + 1) & 0xFFFF;
    if (!Inside(uint64_t(typeListOffset) + 2, uint64_t(typeCount) * kResForkTypeEntrySize, mapLength))
        return kResForkBadFile;

    // Reference lists may overlap in a damaged map; bounding the total by the map's
    // size keeps such a map from asking for billions of entries.
    uint64_t totalRefs = 0;
    for (uint32_t t = 0; t < typeCount; ++t) {
        const uint8_t* entry = typeList + 2 + t * kResForkTypeEntrySize;
        totalRefs += uint64_t(Get16(entry + 4)) + 1;
    }
    // A map of 1200 bytes can name at most 100 references. The sum also sizes the reserve below,
    // so it has to be bounded before that allocation.
    if (totalRefs * kResForkRefEntrySize > mapLength)
        return kResForkBadFile;

    ResForkMap result;
    result.fileAttributes = Get16(map + 22);
    // Copying stops early where the file ends or where either area begins before byte 256, and the
    // rest stays zero. With the data area at 100, 84 bytes are copied (16 to 99).
    const uint32_t reservedEnd = std::min<uint32_t>({kResForkDataStart, dataOffset, mapOffset, uint32_t(std::min<size_t>(size, kResForkDataStart))});
    if (reservedEnd > kResForkHeaderSize)
        std::memcpy(result.reserved.data(), bytes + kResForkHeaderSize, reservedEnd - kResForkHeaderSize);
    result.entries.reserve(size_t(totalRefs));

    for (uint32_t t = 0; t < typeCount; ++t) {
        const uint8_t* entry = typeList + 2 + t * kResForkTypeEntrySize;
        const ResType type = Get32(entry);
        const uint32_t count = uint32_t(Get16(entry + 4)) + 1;
        // This offset counts from the type list, not from the map. With one type and the type list
        // at 28, a stored 10 leads to map offset 38.
        const uint64_t refListOffset = uint64_t(typeListOffset) + Get16(entry + 6);
        if (!Inside(refListOffset, uint64_t(count) * kResForkRefEntrySize, mapLength))
            return kResForkBadFile;
        for (uint32_t r = 0; r < count; ++r) {
            const uint8_t* ref = map + refListOffset + r * kResForkRefEntrySize;
            ResForkEntry e;
            e.type = type;
            e.id = int16_t(Get16(ref));
            e.attributes = uint8_t(ref[4] & ~0x02); // "changed" means nothing on disk
            const uint16_t nameOffset = Get16(ref + 2);
            if (nameOffset != 0xFFFF) {
                const uint64_t at = uint64_t(nameListOffset) + nameOffset;
                // The first test must come first: it proves that the length byte is inside the map
                // before the second one reads it through map[at].
                if (!Inside(at, 1, mapLength) || !Inside(at + 1, map[at], mapLength))
                    return kResForkBadFile;
                e.hasName = true;
                e.name.assign(reinterpret_cast<const char*>(map + at + 1), map[at]);
            }
            const uint32_t recordOffset = Get24(ref + 5);
            // Same two steps as for names: the length word must fit before it is read, then the
            // data it announces must fit behind it.
            if (!Inside(recordOffset, 4, dataLength))
                return kResForkBadFile;
            const uint32_t length = Get32(data + recordOffset);
            if (!Inside(uint64_t(recordOffset) + 4, length, dataLength))
                return kResForkBadFile;
            e.dataOffset = dataOffset + recordOffset + 4;
            e.dataSize = length;
            result.entries.push_back(std::move(e));
        }
    }
    out = std::move(result);
    return kResForkOk;
}

// Each item's `data` must be readable for `size` bytes, and `reserved`, when given, for 240. `out`
// is replaced only on success, but `dataOffsets` may already be resized and partly filled when a
// later check fails.
ResForkResult ResForkBuild(std::span<const ResForkItem> items, uint16_t fileAttributes, const uint8_t* reserved,
                           std::vector<uint8_t>& out, std::vector<uint32_t>* dataOffsets)
{
    // Types in the order of their first item, items in order within a type.
    std::vector<ResType> types;
    // Parallel to `types`: byType[t] lists positions in `items`, so the caller's order is still
    // known when the offsets are reported.
    std::vector<std::vector<size_t>> byType;
    for (size_t i = 0; i < items.size(); ++i) {
        auto it = std::find(types.begin(), types.end(), items[i].type);
        size_t t = size_t(it - types.begin());
        if (it == types.end()) {
            types.push_back(items[i].type);
            byType.emplace_back();
        }
        byType[t].push_back(i);
    }
    if (types.size() > 0x10000)
        return kResForkTooLarge;

    uint64_t dataLength = 0, namesLength = 0;
    for (const ResForkItem& item : items) {
        if (item.name.size() > 255)
            return kResForkTooLarge;
        dataLength += 4 + uint64_t(item.size);
        if (item.hasName)
            namesLength += 1 + item.name.size();
    }
    for (const auto& list : byType)
        if (list.size() > 0x10000)
            return kResForkTooLarge;

    const uint64_t refListsStart = 2 + uint64_t(types.size()) * kResForkTypeEntrySize; // from the type list
    const uint64_t nameListOffset = kResForkMapHeadSize + refListsStart + uint64_t(items.size()) * kResForkRefEntrySize;
    const uint64_t mapLength = nameListOffset + namesLength;
    // The name list offset is a 16-bit field, which in practice limits the number of resources.
    // With a single type it is 38 + 12 * n, so 5458 resources fit (65534) and 5459 do not.
    if (nameListOffset > 0xFFFF || kResForkDataStart + dataLength + mapLength > 0xFFFFFFFFull)
        return kResForkTooLarge;

    // Zero filling supplies the map's reserved fields, the reserved word of each reference and,
    // without `reserved`, bytes 16 to 255.
    std::vector<uint8_t> image(size_t(kResForkDataStart + dataLength + mapLength), 0);
    const uint32_t mapOffset = uint32_t(kResForkDataStart + dataLength);
    uint8_t* header = image.data();
    Put32(header, kResForkDataStart);
    Put32(header + 4, mapOffset);
    Put32(header + 8, uint32_t(dataLength));
    Put32(header + 12, uint32_t(mapLength));
    if (reserved)
        std::memcpy(header + kResForkHeaderSize, reserved, kResForkReservedSize);

    uint8_t* map = image.data() + mapOffset;
    std::memcpy(map, header, kResForkHeaderSize);
    Put16(map + 22, fileAttributes);
    Put16(map + 24, kResForkMapHeadSize);
    Put16(map + 26, uint16_t(nameListOffset));
    uint8_t* typeList = map + kResForkMapHeadSize;
    Put16(typeList, uint16_t(types.size() - 1)); // 0xFFFF for no type

    if (dataOffsets)
        dataOffsets->assign(items.size(), 0);
    uint32_t dataAt = 0, nameAt = 0;
    uint64_t refAt = refListsStart;
    for (size_t t = 0; t < types.size(); ++t) {
        uint8_t* typeEntry = typeList + 2 + t * kResForkTypeEntrySize;
        Put32(typeEntry, types[t]);
        Put16(typeEntry + 4, uint16_t(byType[t].size() - 1));
        if (refAt > 0xFFFF)
            return kResForkTooLarge;
        Put16(typeEntry + 6, uint16_t(refAt));
        for (size_t i : byType[t]) {
            const ResForkItem& item = items[i];
            uint8_t* ref = typeList + refAt;
            refAt += kResForkRefEntrySize;
            Put16(ref, uint16_t(item.id));
            if (item.hasName) {
                // 0xFFFF in the reference means no name, so a name has to start below it. Its text
                // may run past that point.
                if (nameAt >= 0xFFFF)
                    return kResForkTooLarge;
                Put16(ref + 2, uint16_t(nameAt));
                uint8_t* name = map + nameListOffset + nameAt;
                name[0] = uint8_t(item.name.size());
                std::memcpy(name + 1, item.name.data(), item.name.size());
                nameAt += uint32_t(1 + item.name.size());
            } else {
                Put16(ref + 2, 0xFFFF);
            }
            // Only the start of a record has to fit the 24-bit field, so the last record may
            // extend beyond the limit.
            if (dataAt > kResForkMaxDataArea)
                return kResForkTooLarge;
            ref[4] = uint8_t(item.attributes & ~0x02);
            Put24(ref + 5, dataAt);
            uint8_t* record = image.data() + kResForkDataStart + dataAt;
            Put32(record, item.size);
            // An empty item may come with a null `data`, which must not reach memcpy.
            if (item.size)
                std::memcpy(record + 4, item.data, item.size);
            // Indexed by the item's place in `items`, not by writing order. Items of types A, B, A
            // with 10 bytes each are written as 0, 2, 1 and report 260, 288, 274.
            if (dataOffsets)
                (*dataOffsets)[i] = kResForkDataStart + dataAt + 4;
            dataAt += 4 + item.size;
        }
    }
    out = std::move(image);
    return kResForkOk;
}

int ResForkWriteFile(const std::string& path, const std::vector<uint8_t>& image)
{
    return ReplaceFileSafely(path, image.data(), image.size());
}
