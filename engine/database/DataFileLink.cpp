#include "engine/database/DataFileLink.h"

#include "engine/database/DatabasePreferences.h"

#include "engine/database/DataFile.h"
#include "engine/database/DataFileInternal.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

using namespace datafile;

namespace {

constexpr ResType kLinkType = 0x57454444; // 'WEDD'
constexpr int16_t kStructureLinkId = -1;
constexpr int16_t kOldDataLinkId = 0;

std::string PascalText(Handle h)
{
    if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 1)
        return std::string();
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    size_t n = std::min<size_t>(p[0], size_t(TbHandleGetSize(h) - 1));
    return std::string(reinterpret_cast<const char*>(p + 1), n);
}

} // namespace

std::string ReadDataFilePreference(const std::string& node)
{
    VPrefsXMLData prefs;
    std::string text;
    return prefs.GetText(node, &text) ? text : std::string();
}

int16_t WriteDataFilePreference(const std::string& node, const std::string& text)
{
    VPrefsXMLData prefs;
    if (prefs.SetText(node, text))
        return noErr;
    return prefs.LastError() != noErr ? prefs.LastError() : int16_t(-1);
}

std::string ReadStructureLink() { return PascalText(PseudoGetResource(kLinkType, kStructureLinkId, true)); }

bool WriteStructureLink(const std::string& link)
{
    if (!PseudoIsResFileWritable(PseudoCurResFile()))
        return false;
    std::vector<uint8_t> bytes(1, uint8_t(std::min<size_t>(link.size(), 255)));
    bytes.insert(bytes.end(), link.begin(), link.begin() + bytes[0]);
    return PseudoWriteResource(bytes.data(), int32_t(bytes.size()), kLinkType, kStructureLinkId, 0) == noErr;
}

std::string ReadDataFileLink()
{
    std::string link = ReadDataFilePreference(kDataLinkNode);
    if (!link.empty() || !DataFileIsOpen())
        return link;
    // An older file's link in its own resource file, moved into the preferences.
    OpenDataFile7& f = TheDataFile();
    const bool writable = !f.segments.empty() && !f.segments[0].readOnlyOrMissing;
    const int16_t current = TbResFileGetCurrent();
    int16_t ref = OpenDataResourceFile(f.mainPath, writable ? kTbResPermReadWrite : kTbResPermRead, false);
    if (ref < 0)
        return link;
    TbResFileSetCurrent(ref);
    Handle old = TbResourceGetFromCurrentFile(kLinkType, kOldDataLinkId);
    link = PascalText(old);
    // It leaves the resource file only once the flush wrote the preferences.
    if (!link.empty() && writable && WriteDataFileLink(link) == noErr && old != nullptr)
        f.oldLinkMoved = true;
    TbResFileClose(ref);
    TbResFileSetCurrent(current);
    return link;
}

void RemoveOldDataFileLink(const std::string& dataFilePath)
{
    const int16_t current = TbResFileGetCurrent();
    int16_t ref = OpenDataResourceFile(dataFilePath, kTbResPermReadWrite, false);
    if (ref < 0)
        return;
    TbResFileSetCurrent(ref);
    if (Handle old = TbResourceGetFromCurrentFile(kLinkType, kOldDataLinkId); old != nullptr) {
        TbResourceRemove(old);
        TbResFileUpdate(ref);
    }
    TbResFileClose(ref);
    TbResFileSetCurrent(current);
}

int16_t WriteDataFileLink(const std::string& link) { return WriteDataFilePreference(kDataLinkNode, link); }

std::string MakeStructureLink(const std::string& structureName)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::random_device device;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08X", unsigned(device()));
    std::string link = structureName + " " + when + " " + tag;
    if (link.size() > 255)
        link = link.substr(link.size() - 255);
    return link;
}
