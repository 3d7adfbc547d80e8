/*
 * Moves keyboard mappings between a settings object in memory and an XML preferences file, and
 * serves two gateway selectors that hand such an object out and take it back. A node class shows
 * one mapping as five numbered text items, which the preferences file reads and writes through key
 * names. Loading turns the file's nodes into mapping records and puts them in the settings; saving
 * wraps each record in a node and writes the list. The first selector registers the loaded object
 * under a gateway id, and the second resolves that id and checks the object before it saves.
 */
#include "net/xml/KeyboardMappings.h"

#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "host/Folders.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Item n stands at index n - 1, and the order must agree with the item numbers in GetFieldText and
// SetFieldText. The strings are the names used in the file, so a changed one no longer finds the
// value in files already saved.
const char* const kItemKeys[kKeyboardMappingItems] = { "DialectCode", "DialectName", "MappingMode", "KeyboardID",
                                                       "KeyboardName" };
const char* const kRoot = "KeyboardMappings";
const char* const kElement = "Keyboard";

// VString positions count from 1, so the loop runs from 1 to the length inclusive.
std::u16string Chars(const VString& s)
{
    std::u16string out;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        out.push_back(s.GetUniCharAt(i));
    return out;
}

void SetDecimal(VString& out, int32_t n) { out.FromAnsiCString(std::to_string(n).c_str()); }

// A decimal long from the first 15 characters (what strtol takes of them).
int32_t ReadDecimal(const VString& text)
{
    // Filled with zeros and given at most 15 characters, so strtol always finds a terminator.
    char digits[16] = {};
    int32_t n = 0;
    for (int32_t i = 1; i <= text.GetLength() && n < 15; ++i) {
        const char16_t c = text.GetUniCharAt(i);
        // A character outside ASCII becomes '?', which ends the number there. A bare cast could
        // turn it into a digit: U+0134 would be cut to 0x34, the digit 4.
        digits[n++] = c < 0x80 ? char(c) : '?';
    }
    // A text that does not begin with a number, the empty one included, gives 0.
    return int32_t(std::strtol(digits, nullptr, 10));
}

} // namespace

VXmlKeyboardMapping::VXmlKeyboardMapping()
    : VXmlComplexNode(kElement, kKeyboardMappingItems), fKeyboardName(new VText), fDialectName(new VText)
{
}

// The delegated constructor makes the two text objects first, so they exist when the names are
// copied into them. fFirst, fSecond and fThird hold keyboard number, dialect code and mapping
// mode; NewInfo must keep the same pairing.
VXmlKeyboardMapping::VXmlKeyboardMapping(const VKeyboardInfo& info) : VXmlKeyboardMapping()
{
    fKeyboardName->FromString(info.Name());
    fDialectName->FromString(info.SecondName());
    fKeyboardNumber = info.fFirst;
    fDialectCode = info.fSecond;
    fMappingMode = info.fThird;
}

VXmlKeyboardMapping::~VXmlKeyboardMapping()
{
    delete fKeyboardName;
    delete fDialectName;
}

// Gives code that knows just the base type a blank node of this class, owned by the caller.
VXmlComplexNode* VXmlKeyboardMapping::NewItem() const { return new VXmlKeyboardMapping; }

bool VXmlKeyboardMapping::GetFieldName(int32_t item, VString& out) const
{
    if (item < 1 || item > kKeyboardMappingItems)
        return false;
    out.FromAnsiCString(kItemKeys[item - 1]);
    return true;
}

bool VXmlKeyboardMapping::GetFieldText(int32_t item, VString& out) const
{
    switch (item) {
    case 1:
        SetDecimal(out, fDialectCode);
        return true;
    case 2:
        out.FromString(*fDialectName);
        return true;
    case 3:
        // These texts must equal the ones SetFieldText compares with, or a saved mode is read back
        // as kKeyboardMappingNone.
        switch (fMappingMode) {
        case kKeyboardMappingNone:
            out.FromAnsiCString("None");
            break;
        case kKeyboardMappingByName:
            out.FromAnsiCString("By Name");
            break;
        case kKeyboardMappingById:
            out.FromAnsiCString("By ID");
            break;
        default:
            // The empty text matches neither name in SetFieldText, so a mode of 7, say, is saved
            // as nothing and loaded as kKeyboardMappingNone.
            out.ClearText(false);
            break;
        }
        return true;
    case 4:
        SetDecimal(out, fKeyboardNumber);
        return true;
    case 5:
        out.FromString(*fKeyboardName);
        return true;
    default:
        return false;
    }
}

bool VXmlKeyboardMapping::SetFieldText(int32_t item, const VString& text)
{
    switch (item) {
    case 1:
        fDialectCode = ReadDecimal(text);
        return true;
    case 2:
        fDialectName->FromString(text);
        return true;
    case 3: {
        const std::u16string mode = Chars(text);
        // Set first, so that a text matching neither name below ends as this. The comparison is
        // exact: "by name" with small letters gives None.
        fMappingMode = kKeyboardMappingNone;
        if (mode == u"By Name")
            fMappingMode = kKeyboardMappingByName;
        if (mode == u"By ID")
            fMappingMode = kKeyboardMappingById;
        return true;
    }
    case 4:
        fKeyboardNumber = ReadDecimal(text);
        return true;
    case 5:
        fKeyboardName->FromString(text);
        return true;
    default:
        return false;
    }
}

VKeyboardInfo* VXmlKeyboardMapping::NewInfo() const
{
    auto* info = new VKeyboardInfo;
    if (info == nullptr)
        return nullptr;
    info->Name().FromString(*fKeyboardName);
    info->SecondName().FromString(*fDialectName);
    info->fFirst = fKeyboardNumber;
    info->fSecond = fDialectCode;
    info->fThird = fMappingMode;
    return info;
}

// ---------------------------------------------------------------- the file

std::string KeyboardMappingsPath() { return HostSettingsFolder() + "/KeyboardMappings.xml"; }

bool LoadKeyboardSettings(VKeyboardSettings& settings, const std::string& path)
{
    VXmlPrefsFile file(path, u"");
    if (!file.Load())
        return false;
    if (!file.HasDocument())
        return true;
    // Starting from the present values lets a setting the file lacks keep what it had. Both are
    // written back at the end, together with the mappings.
    int32_t first = settings.fFirstSetting, second = settings.fSecondSetting;
    if (int32_t n = 0; file.GetLongC("KeyboardMappings/FirstSetting", n))
        first = n;
    if (int32_t n = 0; file.GetLongC("KeyboardMappings/SecondSetting", n))
        second = n;
    VXmlComplexNodeList nodes;
    // A blank node that tells the list reader which class of node to make for the "Keyboard"
    // elements.
    const VXmlKeyboardMapping prototype;
    file.GetComplexNodeListC(kRoot, kElement, prototype, nodes);
    // The new records are gathered before the old mappings are removed, so the settings are not
    // touched while nodes are still being converted.
    std::vector<VKeyboardInfo*> infos;
    for (int32_t i = 1; i <= nodes.GetCount(); ++i)
        if (auto* node = dynamic_cast<VXmlKeyboardMapping*>(nodes.GetItem(i)))
            if (VKeyboardInfo* info = node->NewInfo())
                infos.push_back(info);
    nodes.RemoveAll(false);
    settings.Mappings().RemoveAll(false);
    // The records made by NewInfo are not deleted here: the settings' list holds them from now on.
    for (VKeyboardInfo* info : infos)
        settings.Mappings().AddLast(info);
    settings.fFirstSetting = first;
    settings.fSecondSetting = second;
    return true;
}

bool SaveKeyboardSettings(const VKeyboardSettings& settings, const std::string& path)
{
    // "/a/b/K.xml" gives the folder "/a/b"; a file directly under "/" gives an empty one, and then
    // no folder is made. Mode 0700 grants access to the owner alone.
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!folder.empty())
        HostMakeFolders(folder, 0700);
    VXmlPrefsFile file(path, u"");
    if (!file.SetLongC("KeyboardMappings/FirstSetting", settings.fFirstSetting)
        || !file.SetLongC("KeyboardMappings/SecondSetting", settings.fSecondSetting))
        return false;
    VXmlComplexNodeList nodes;
    for (int32_t i = 1; i <= settings.Mappings().GetCount(); ++i)
        if (const VKeyboardInfo* info = settings.Mappings().GetItem(i))
            nodes.AddLast(new VXmlKeyboardMapping(*info));
    const bool set = file.SetComplexNodeListC(kRoot, nodes);
    nodes.RemoveAll(false);
    return set && file.Save();
}

// ---------------------------------------------------------------- selectors

namespace {

// The objects 591 made for plug-ins, which cannot delete them: kept reachable until
// the program ends (never destroyed, as the memory they use may be gone by then). One
// the framework took over has had its id retired and is its own.
std::vector<VKeyboardSettings*>& Made()
{
    static auto* made = new std::vector<VKeyboardSettings*>;
    return *made;
}

void ServeNewKeyboardSettings(PluginParamBlock& block)
{
    // Id, address and count are zeroed first, so each early return below leaves the caller with a
    // plain "no object" answer.
    block.Set<uint32_t>(kPbHandle, 0);
    block.Set<uint64_t>(kPbLong8, 0);
    block.SetInt32(kPbArg1, 0);
    auto* settings = new VKeyboardSettings;
    if (settings == nullptr)
        return;
    // A damaged file gives the defaults: the next save writes a sound one.
    LoadKeyboardSettings(*settings, KeyboardMappingsPath());
    const uint32_t id = GatewayIds().Register(GatewayIdKind(kSqAddressData), settings);
    // An id of 0 means the registration failed. Nothing else refers to the object yet, so it is
    // deleted here.
    if (id == 0) {
        delete settings;
        return;
    }
    Made().push_back(settings);
    block.Set<uint32_t>(kPbHandle, id);
    block.Set<uint64_t>(kPbLong8, uint64_t(uintptr_t(settings)));
    block.SetInt32(kPbArg1, settings->Mappings().GetCount());
}

void ServePassKeyboardSettings(PluginParamBlock& block)
{
    void* p = ApiAddressArgument(block, kPbHandle, kSqAddressData);
    if (p == nullptr)
        return;
    // The address found for the id is checked against the live objects before the cast, since
    // using a settings object that is gone would read freed memory.
    if (!VKeyboardSettings::IsLive(p)) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    // A failed save is answered with -36 in the error field; a successful one leaves that field as
    // it was.
    if (!SaveKeyboardSettings(*static_cast<VKeyboardSettings*>(p), KeyboardMappingsPath()))
        block.SetInt16(kPbError, -36);
}

} // namespace

void InstallKeyboardMappings()
{
    RegisterApiService(kApiNewKeyboardSettings, ServeNewKeyboardSettings);
    RegisterApiService(kApiPassKeyboardSettings, ServePassKeyboardSettings);
}
