// Folder-to-file resolution over the layer's catalogue and alias resolution.
#include "framework/core/VFolderResolve.h"

#include "toolbox/Catalog.h"

// Follows `in` to a folder, walks its items from index 1 past the invisible ones that are not
// links, and lets the first remaining item alone decide the outcome.
bool ResolveFolderToFile(const TbFileSpec& in, TbFileSpec* out)
{
    TbFileSpec folder = in;
    bool isFolder = false;
    if (TbAliasResolve(&folder, &isFolder, nullptr) != noErr || !isFolder)
        return false;
    TbCatalogInfo info;
    if (TbCatalogGetInfo(folder, 0, &info) != noErr)
        return false;
    // The test on `index` also ends the loop should the 16-bit counter wrap to a negative value.
    for (int16_t index = 1; index > 0; ++index) {
        TbCatalogInfo item;
        if (TbCatalogGetInfo(folder, index, &item) != noErr)
            return false;
        if (!item.isAlias && (item.finderFlags & kTbFinderInvisible) != 0)
            continue;
        TbFileSpec target = item.spec;
        // No later item is tried when this one fails or leads to a folder.
        if (TbAliasResolve(&target, &isFolder, nullptr) != noErr || isFolder)
            return false;
        *out = target;
        return true;
    }
    return false;
}

bool ResolveFolderToFileCallback(const TbFileSpec* in, void*, void*, TbFileSpec* out)
{
    if (in != nullptr && out != nullptr)
        ResolveFolderToFile(*in, out);
    return false;
}

void ClearTwoResults(void*, int32_t* first, int32_t* second)
{
    if (first != nullptr)
        *first = 0;
    if (second != nullptr)
        *second = 0;
}
