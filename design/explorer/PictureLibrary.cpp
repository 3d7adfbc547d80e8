#include "design/explorer/PictureLibrary.h"

#include "framework/text/TextCompare.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr ResType kLibraryType = "PIC#"_os;
constexpr int16_t kLibraryId = 128;
constexpr ResType kPictureType = "PICT"_os;
constexpr int32_t kEntrySize = 34;
constexpr int32_t kPictureHeader = 6;

bool ReadLibrary(std::vector<LibraryPicture>* out)
{
    out->clear();
    Handle h = nullptr;
    if (GetResourceCopy(kLibraryType, kLibraryId, &h, true) != noErr || !h)
        return false;
    const int32_t size = TbHandleGetSize(h);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
    int16_t count = 0;
    if (size >= 2)
        std::memcpy(&count, b, 2);
    // Only the entries the resource holds whole.
    const int32_t n = std::clamp<int32_t>(count, 0, std::max<int32_t>(0, (size - 2) / kEntrySize));
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* e = b + 2 + i * kEntrySize;
        LibraryPicture p;
        p.name.assign(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 31));
        std::memcpy(&p.number, e + 32, 2);
        out->push_back(p);
    }
    TbHandleDispose(h);
    return true;
}

bool WriteLibrary(const std::vector<LibraryPicture>& entries)
{
    std::vector<uint8_t> bytes(2 + entries.size() * kEntrySize, 0);
    const int16_t count = int16_t(entries.size());
    std::memcpy(bytes.data(), &count, 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* e = bytes.data() + 2 + i * kEntrySize;
        e[0] = uint8_t(std::min<size_t>(entries[i].name.size(), 31));
        std::memcpy(e + 1, entries[i].name.data(), e[0]);
        std::memcpy(e + 32, &entries[i].number, 2);
    }
    return WriteResourceData(kLibraryType, kLibraryId, bytes.data(), int32_t(bytes.size()), true) == noErr;
}

int32_t IndexOfName(const std::vector<LibraryPicture>& entries, ConstStringPtr name)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        Str255 stored = { uint8_t(entries[i].name.size()) };
        std::memcpy(stored + 1, entries[i].name.data(), stored[0]);
        if (CompareObjectNames(stored, name) == 0)
            return int32_t(i);
    }
    return -1;
}

int32_t IndexOfNumber(const std::vector<LibraryPicture>& entries, int16_t number)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].number == number)
            return int32_t(i);
    return -1;
}

bool PictureStored(int16_t number)
{
    Handle h = nullptr;
    const bool there = GetResourceCopy(kPictureType, number, &h, true) == noErr && h;
    if (h)
        TbHandleDispose(h);
    return there;
}

} // namespace

bool LoadPictureLibrary(std::vector<LibraryPicture>* entries)
{
    if (ReadLibrary(entries))
        return true;
    return WriteLibrary({}) && ReadLibrary(entries);
}

bool GetLibraryPictureName(int16_t number, std::string* name)
{
    std::vector<LibraryPicture> entries;
    if (!ReadLibrary(&entries))
        return false;
    const int32_t i = IndexOfNumber(entries, number);
    if (i < 0)
        return false;
    if (name)
        *name = entries[size_t(i)].name;
    return true;
}

int32_t FindLibraryPicture(ConstStringPtr name)
{
    std::vector<LibraryPicture> entries;
    return name && ReadLibrary(&entries) ? IndexOfName(entries, name) : -1;
}

Handle GetLibraryPicture(int16_t number, ConstStringPtr name)
{
    if (number < 0) {
        Handle own = TbResourceGet(kPictureType, int16_t(-number));
        if (!own)
            return nullptr;
        const int32_t size = TbHandleGetSize(own);
        Handle copy = TbHandleNew(size);
        if (copy)
            std::memcpy(*copy, *own, size_t(size));
        return copy;
    }
    if (number == 0) {
        std::vector<LibraryPicture> entries;
        const int32_t i = name && ReadLibrary(&entries) ? IndexOfName(entries, name) : -1;
        if (i < 0)
            return nullptr;
        number = entries[size_t(i)].number;
    }
    Handle h = nullptr;
    if (GetResourceCopy(kPictureType, number, &h, true) != noErr)
        return nullptr;
    return h;
}

int32_t AddPictureToLibrary(Handle picture, int16_t number, ConstStringPtr name, bool byName, bool stripHeader)
{
    std::vector<LibraryPicture> entries;
    if (!picture || !LoadPictureLibrary(&entries))
        return -1;
    const int32_t size = TbHandleGetSize(picture);
    const int32_t skip = stripHeader ? std::min(size, kPictureHeader) : 0;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(*picture) + skip;
    const int32_t length = size - skip;
    if (byName) {
        const int32_t found = name ? IndexOfName(entries, name) : -1;
        if (found >= 0)
            return entries[size_t(found)].number;
        number = std::max<int16_t>(number, 1);
        while (number < 32767 && (IndexOfNumber(entries, number) >= 0 || PictureStored(number)))
            ++number;
        if (IndexOfNumber(entries, number) >= 0 || PictureStored(number))
            return -1;
    } else {
        const int32_t listed = IndexOfNumber(entries, number);
        if (listed >= 0)
            return WriteResourceData(kPictureType, number, data, length, true) == noErr ? listed : -1;
    }
    if (number <= 0 || WriteResourceData(kPictureType, number, data, length, true) != noErr)
        return -1;
    LibraryPicture added;
    if (name)
        added.name.assign(reinterpret_cast<const char*>(name + 1), std::min<uint8_t>(name[0], 31));
    added.number = number;
    entries.push_back(added);
    if (!WriteLibrary(entries)) {
        DeleteResourceData(kPictureType, number, true);
        return -1;
    }
    return int32_t(entries.size() - 1);
}
