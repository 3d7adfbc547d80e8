/*
 * Keeps help tips as resources and finds the text to show for an object. An index resource holds
 * fixed-size entries of a name and a number, and each tip's text is a resource under that number.
 * TipsManager does the work on the index in memory and leaves reading and writing to its two
 * subclasses: one stores tips in the open structure, the other only reads a module's file.
 * Creating, renaming and deleting need the manager open, while changing a text needs the tip
 * marked by BeginEdit. GetHelpTipText tries the possible sources in turn, and the last functions
 * connect the table chooser to the Explorer's lists.
 */
#include "design/explorer/HelpTips.h"

#include "design/explorer/ExplorerWindow.h"
#include "design/explorer/FieldProperties.h"
#include "design/explorer/ObjectsLists.h"
#include "forms/entry/UserEnvironment.h"
#include "forms/lists/ListContext.h"
#include "forms/services/TableChooserServices.h"
#include "forms/windows/TableChooser.h"
#include "framework/core/VString.h"
#include "framework/files/VMacResFile.h"
#include "framework/text/IndexedStrings.h"
#include "storage/PseudoResources.h"
#include "support/resources/ResourceData.h"
#include "support/resources/StructureFile.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr ResType kIndexType = 0x4C694865; // 'LiHe'
constexpr ResType kTextType = 0x48453751;  // 'HE7Q'

std::unique_ptr<DesignTipsManager> gDesign;
std::unique_ptr<ModuleTipsManager> gModule;

// The number follows the 16-byte name field. It is copied out with memcpy because an entry in the
// byte vector need not be aligned. The entry must lie within the loaded index, as nothing is
// checked here.
int16_t NumberAt(const std::vector<uint8_t>& index, size_t entry)
{
    int16_t n;
    std::memcpy(&n, index.data() + entry * kTipEntrySize + 16, 2);
    return n;
}

std::string NameAt(const std::vector<uint8_t>& index, size_t entry)
{
    const uint8_t* p = index.data() + entry * kTipEntrySize;
    // The length byte is capped, so a damaged one cannot make the name run on into the rest of the
    // index.
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<uint8_t>(p[0], kTipNameMost));
}

void PutName(std::vector<uint8_t>& index, size_t entry, const std::string& name)
{
    uint8_t* p = index.data() + entry * kTipEntrySize;
    const size_t n = std::min<size_t>(name.size(), kTipNameMost);
    // The whole name field is cleared first, so a shorter name leaves nothing of a longer one
    // behind. The number at byte 16 is not touched, which RenameTip depends on.
    std::memset(p, 0, 16);
    p[0] = uint8_t(n);
    std::memcpy(p + 1, name.data(), n);
}

// ":" list "," item with both numbers non-zero.
bool ParseReference(const std::string& text, int16_t* list, int16_t* item)
{
    if (text.size() < 2 || text[0] != ':')
        return false;
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    // For ":176,5" the comma is at 4, which gives list 176 and item 5. Text that is not a number
    // comes out as 0 and is refused below.
    const long l = std::strtol(text.substr(1, comma - 1).c_str(), nullptr, 10);
    const long i = std::strtol(text.substr(comma + 1).c_str(), nullptr, 10);
    // The range is tested before the casts, as 70000 would otherwise wrap to 4464 and name a
    // different list.
    if (l == 0 || i == 0 || l < -32768 || l > 32767 || i < -32768 || i > 32767)
        return false;
    *list = int16_t(l);
    *item = int16_t(i);
    return true;
}

void ToBuffer(const std::string& text, StringPtr buffer, int16_t maximum)
{
    // The maximum includes the length byte, so 256 leaves room for 255 characters and 10 for 9. A
    // maximum of 1 or less gives an empty string, but the length byte is still written.
    const size_t room = maximum > 1 ? size_t(maximum - 1) : 0;
    const size_t n = std::min({ text.size(), room, size_t(255) });
    buffer[0] = uint8_t(n);
    std::memcpy(buffer + 1, text.data(), n);
}

std::string FromBuffer(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::vector<uint8_t> PascalBytes(const std::string& text)
{
    // Longer text is cut without notice. Empty text still gives one zero byte, so the stored
    // resource is never empty.
    const size_t n = std::min<size_t>(text.size(), kTipTextMost);
    std::vector<uint8_t> bytes(n + 1);
    bytes[0] = uint8_t(n);
    std::memcpy(bytes.data() + 1, text.data(), n);
    return bytes;
}

} // namespace

// --- The base ----------------------------------------------------------------------------

bool TipsManager::GetTipText(int16_t number, int16_t list, int16_t item, std::string& value, bool resolve)
{
    uint8_t buffer[256] = {};
    const bool found = GetTipTextRaw(number, list, item, buffer, 256, resolve);
    value = FromBuffer(buffer);
    return found;
}

bool TipsManager::Open()
{
    // True only for the call that really opened the manager. FindOrCreateTip uses this to close
    // only what it opened itself.
    if (fOpen)
        return false;
    LoadIndex();
    fOpen = true;
    return true;
}

void TipsManager::Close()
{
    fOpen = false;
    ReleaseIndex();
}

bool TipsManager::BeginEdit(int16_t number)
{
    // One edit at a time per number: a second caller is refused until EndEdit. Whether such a tip
    // exists is not checked.
    if (IsBeingEdited(number))
        return false;
    fEditing.push_back(number);
    return true;
}

bool TipsManager::IsBeingEdited(int16_t number) const
{
    return std::find(fEditing.begin(), fEditing.end(), number) != fEditing.end();
}

void TipsManager::EndEdit(int16_t number)
{
    fEditing.erase(std::remove(fEditing.begin(), fEditing.end(), number), fEditing.end());
}

void TipsManager::SetIndex(std::vector<uint8_t> bytes)
{
    fIndex = std::move(bytes);
    // Only whole entries count, so the single zero byte of an empty index gives 0 tips. Bytes
    // after the last whole entry are ignored and dropped by the next WriteIndex.
    fCount = int16_t(std::min<size_t>(fIndex.size() / kTipEntrySize, 32767));
    fLoaded = true;
    ++fLoads;
}

void TipsManager::ReleaseIndex()
{
    fIndex.clear();
    fCount = 0;
    fLoaded = false;
}

bool TipsManager::EnsureLoaded()
{
    // The answer tells whether this call loaded the index and is meant for DoneReading. That
    // releases the index only if it was loaded for this one reading and the manager is not open.
    if (fLoaded)
        return false;
    LoadIndex();
    return true;
}

void TipsManager::DoneReading(bool loadedHere)
{
    if (loadedHere && !fOpen)
        ReleaseIndex();
}

int32_t TipsManager::IndexOf(int16_t number) const
{
    // Searches only what is in memory: with the index released fCount is 0 and every number gives
    // -1.
    for (int32_t i = 0; i < fCount; ++i)
        if (NumberAt(fIndex, size_t(i)) == number)
            return i;
    return -1;
}

bool TipsManager::WriteIndex()
{
    // fCount decides how much is written, so callers adjust it before they call this.
    fIndex.resize(size_t(fCount) * kTipEntrySize);
    ++fChanges;
    // An empty index keeps its one byte, as a new one is made.
    return WriteStored(kIndexType, 0, fIndex.empty() ? std::vector<uint8_t>(1, 0) : fIndex) == noErr;
}

bool TipsManager::NameOf(int16_t number, std::string& name)
{
    const bool here = EnsureLoaded();
    const int32_t at = IndexOf(number);
    // The name is copied before DoneReading, which may free the index it comes from.
    name = at >= 0 ? NameAt(fIndex, size_t(at)) : std::string();
    DoneReading(here);
    return at >= 0;
}

void TipsManager::GetAllTips(std::vector<std::string>& names, std::vector<int16_t>& numbers)
{
    const bool here = EnsureLoaded();
    names.resize(size_t(fCount));
    numbers.resize(size_t(fCount));
    for (int16_t i = 0; i < fCount; ++i) {
        names[size_t(i)] = NameAt(fIndex, size_t(i));
        numbers[size_t(i)] = NumberAt(fIndex, size_t(i));
    }
    DoneReading(here);
}

bool TipsManager::GetTipStringReference(int16_t number, int16_t* list, int16_t* item)
{
    std::string name;
    return NameOf(number, name) && ParseReference(name, list, item);
}

bool TipsManager::CreateTip(int16_t* number, const std::string& name, const std::string& text)
{
    *number = -1;
    if (!fOpen)
        return false;
    int16_t made = -1;
    // NewTextNumber answers -1 when it has no number to give, and it is asked again up to
    // kNumberTries times.
    for (int attempt = 0; attempt < kNumberTries && made == -1; ++attempt)
        made = NewTextNumber();
    if (made == -1)
        return false;
    // The text is written before the index entry, so a failed write leaves the index without an
    // entry that has no text.
    if (WriteStored(kTextType, made, PascalBytes(text)) != noErr)
        return false;
    std::string entryName = name;
    // A tip without a name gets string 5 of list 176 followed by the new count; with three tips
    // present the suffix is 4.
    if (entryName.empty()) {
        uint8_t base[256] = {};
        GetIndexedString(base, 176, 5);
        entryName = FromBuffer(base) + std::to_string(fCount + 1);
    }
    fIndex.resize(size_t(fCount + 1) * kTipEntrySize, 0);
    PutName(fIndex, size_t(fCount), entryName);
    std::memcpy(fIndex.data() + size_t(fCount) * kTipEntrySize + 16, &made, 2);
    ++fCount;
    WriteIndex();
    *number = made;
    return true;
}

bool TipsManager::RenameTip(int16_t number, const std::string& name)
{
    // A closed manager is treated like an unknown number, because an index loaded just for reading
    // is not kept.
    const int32_t at = fOpen ? IndexOf(number) : -1;
    if (at < 0)
        return false;
    PutName(fIndex, size_t(at), name);
    return WriteIndex();
}

bool TipsManager::SetTipText(int16_t number, const std::string& text)
{
    if (!IsBeingEdited(number))
        return false;
    return WriteStored(kTextType, number, PascalBytes(text)) == noErr;
}

bool TipsManager::DeleteTip(int16_t number)
{
    const int32_t at = fOpen ? IndexOf(number) : -1;
    // The text goes first, and if it cannot be removed the index entry stays as it was.
    if (at < 0 || RemoveStored(kTextType, number) != noErr)
        return false;
    // Later entries move down by one, so a position in the index is not a lasting reference to a
    // tip; its number is.
    fIndex.erase(fIndex.begin() + at * kTipEntrySize, fIndex.begin() + (at + 1) * kTipEntrySize);
    --fCount;
    WriteIndex();
    return true;
}

int16_t TipsManager::FindOrCreateTip(const std::string& name, const std::string& text, bool update)
{
    const bool opened = Open();
    int16_t number = 0;
    if (update) {
        // Stored names are cut to kTipNameMost, so the name is cut the same way before comparing.
        // Otherwise a longer name would never match and each call would add another tip.
        const std::string cut = name.substr(0, kTipNameMost);
        for (int16_t i = 0; i < fCount && number == 0; ++i)
            if (NameAt(fIndex, size_t(i)) == cut)
                number = NumberAt(fIndex, size_t(i));
        if (number != 0) {
            // SetTipText refuses a number that is not marked as being edited, hence the mark
            // around it.
            BeginEdit(number);
            SetTipText(number, text);
            EndEdit(number);
        }
    }
    if (number == 0) {
        int16_t made = -1;
        // 0 stands for no tip, both in the search above and as the answer when none could be made.
        number = CreateTip(&made, name, text) ? made : int16_t(0);
    }
    if (opened)
        Close();
    return number;
}

// --- The structure's manager -------------------------------------------------------------

void DesignTipsManager::LoadIndex()
{
    // An index loaded already is kept, so opening the manager again does not replace entries held
    // in memory.
    if (fLoaded)
        return;
    std::vector<uint8_t> bytes;
    if (!ReadStored(kIndexType, 0, bytes)) {
        // A structure without tips gets an empty index (one zero byte).
        WriteStored(kIndexType, 0, std::vector<uint8_t>(1, 0));
        ReadStored(kIndexType, 0, bytes);
    }
    SetIndex(std::move(bytes));
}

bool DesignTipsManager::GetTipTextRaw(int16_t number, int16_t, int16_t, StringPtr buffer, int16_t maximum,
                                      bool resolve)
{
    buffer[0] = 0;
    std::string name;
    if (!NameOf(number, name))
        return false;
    std::string text;
    // A name that begins with ":" is itself the tip's text, a reference to an indexed string, and
    // no text resource is read for it.
    if (name.size() > 1 && name[0] == ':') {
        text = name;
    } else {
        std::vector<uint8_t> stored;
        if (!ReadStored(kTextType, number, stored) || stored.empty())
            return false;
        // The length is limited to the bytes really there: a length byte of 200 in a resource of
        // 51 bytes gives 50 characters.
        text.assign(reinterpret_cast<const char*>(stored.data() + 1),
                    std::min<size_t>(stored[0], stored.size() - 1));
    }
    int16_t list = 0, item = 0;
    // Without resolve the caller gets the reference as written, for example ":176,5", and not the
    // string it points to. A stored text can be a reference as well as a name.
    if (resolve && ParseReference(text, &list, &item)) {
        uint8_t resolved[256] = {};
        GetIndexedString(resolved, list, item);
        text = FromBuffer(resolved);
    }
    ToBuffer(text, buffer, maximum);
    return true;
}

bool DesignTipsManager::ReadStored(ResType type, int16_t id, std::vector<uint8_t>& out)
{
    Handle copy = nullptr;
    if (GetResourceCopy(type, id, &copy, true) != noErr || !copy)
        return false;
    out.assign(reinterpret_cast<const uint8_t*>(*copy), reinterpret_cast<const uint8_t*>(*copy) + TbHandleGetSize(copy));
    // The handle is a copy made for this call, so it is freed once its bytes are in the vector.
    TbHandleDispose(copy);
    return true;
}

OSErr DesignTipsManager::WriteStored(ResType type, int16_t id, const std::vector<uint8_t>& bytes)
{
    return WriteResourceData(type, id, bytes.data(), int32_t(bytes.size()), true);
}

OSErr DesignTipsManager::RemoveStored(ResType type, int16_t id)
{
    std::vector<uint8_t> there;
    // The resource is read only to learn whether it exists, so that a missing one is reported and
    // DeleteTip leaves the index alone.
    if (!ReadStored(type, id, there))
        return kResourceDataMissing;
    DeleteResourceData(type, id, true);
    return noErr;
}

int16_t DesignTipsManager::NewTextNumber()
{
    int16_t id = -1;
    CallWithStructureResFile([&] { id = PseudoUnique1ID(kTextType); });
    // Zero and negative ids are turned down, since 0 means no tip to the callers.
    return id > 0 ? id : int16_t(-1);
}

// --- A module's manager ------------------------------------------------------------------

ModuleTipsManager::ModuleTipsManager(int16_t refNum) : fModuleFile(refNum), fFile(std::make_unique<VMacResFile>(refNum))
{
}

// Defined here, where VMacResFile is a complete type, as deleting it through the unique_ptr
// requires.
ModuleTipsManager::~ModuleTipsManager() = default;

void ModuleTipsManager::SetModuleFile(int16_t refNum)
{
    if (refNum == fModuleFile)
        return;
    // The old file's index is dropped before the file changes, or look-ups would go on answering
    // from the previous module. The same file again returns above and keeps its index.
    Close();
    fModuleFile = refNum;
    fFile->SetReferenceNumber(refNum);
}

void ModuleTipsManager::LoadIndex()
{
    if (fLoaded)
        return;
    std::vector<uint8_t> bytes;
    // A module without an index is not given one. The bytes stay empty, and SetIndex records a
    // loaded index with no tips.
    ReadStored(kIndexType, 0, bytes);
    SetIndex(std::move(bytes));
}

bool ModuleTipsManager::GetTipTextRaw(int16_t, int16_t list, int16_t item, StringPtr buffer, int16_t maximum, bool)
{
    buffer[0] = 0;
    // A module's tip is found by list and item alone, and the tip number is ignored. An empty
    // string counts as not found.
    if (list == 0 || item == 0)
        return false;
    VMacStr<255> text;
    fFile->GetListString(text, list, item);
    uint8_t p[256] = {};
    text.ToPString(p, 255, 0);
    ToBuffer(FromBuffer(p), buffer, maximum);
    return buffer[0] != 0;
}

bool ModuleTipsManager::ReadStored(ResType type, int16_t id, std::vector<uint8_t>& out)
{
    out.clear();
    Handle h = fFile->GetResource(type, id);
    if (!h)
        return false;
    const int32_t size = fFile->GetHandleSize(h);
    out.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + std::max(size, 0));
    return true;
}

// A module's tips are read only.
OSErr ModuleTipsManager::WriteStored(ResType, int16_t, const std::vector<uint8_t>&) { return kResourceDataNoStore; }
OSErr ModuleTipsManager::RemoveStored(ResType, int16_t) { return kResourceDataNoStore; }
int16_t ModuleTipsManager::NewTextNumber() { return -1; }

// --- The managers and the text of an object ----------------------------------------------

DesignTipsManager* TheDesignTipsManager()
{
    // Over whichever structure is open: it reads its index when loaded.
    if (!gDesign)
        gDesign = std::make_unique<DesignTipsManager>();
    return gDesign.get();
}
// Null until a manager is installed; unlike the structure's manager, none is made on demand.
ModuleTipsManager* TheModuleTipsManager() { return gModule.get(); }
void SetDesignTipsManager(std::unique_ptr<DesignTipsManager> manager) { gDesign = std::move(manager); }
void SetModuleTipsManager(std::unique_ptr<ModuleTipsManager> manager) { gModule = std::move(manager); }

HelpTipHooks& TheHelpTipHooks()
{
    static HelpTipHooks hooks;
    return hooks;
}

bool GetHelpTipText(int16_t number, int16_t list, int16_t item, void* object, int16_t objectKind, StringPtr buffer,
                    int16_t maximum)
{
    HelpTipHooks& hooks = TheHelpTipHooks();
    buffer[0] = 0;
    std::string text;
    // The sources are tried in order: the numbered tip, the indexed string, then the field's help
    // message. Each later one is used only while the text is still empty.
    if (number != 0) {
        int16_t moduleFile = 0;
        uint8_t found[256] = {};
        // A form from a module asks that module's manager, pointed at the right file first. If no
        // module manager is installed, the structure's manager is asked instead.
        if (hooks.formFromModule(&moduleFile) && gModule) {
            gModule->SetModuleFile(moduleFile);
            gModule->GetTipTextRaw(number, list, item, found, 256, false);
        } else if (gDesign) {
            gDesign->GetTipTextRaw(number, list, item, found, 256, true);
        }
        text = FromBuffer(found);
    }
    if (text.empty() && list != 0 && item != 0) {
        uint8_t found[256] = {};
        GetIndexedString(found, list, item);
        text = FromBuffer(found);
    }
    // The field's message is skipped only when the first flag is set and the second is not. It
    // also needs an object that belongs to a table, so a table number of 0 or less gives none.
    if (text.empty() && (!hooks.firstTipFlag() || hooks.secondTipFlag()) && object && objectKind != 0)
        if (const int16_t table = hooks.objectTable(object); table > 0)
            text = FieldHelpMessage(table, objectKind);
    if (text.empty())
        return false;
    text = hooks.expandFormText(object, text);
    ToBuffer(text, buffer, maximum);
    return buffer[0] != 0;
}

void ShowTableChooser()
{
    // The main window is brought forward first and the chooser after it, so that the chooser ends
    // up in front.
    if (TbWindow* main = UserModeMainWindow()) {
        if (main->collapsed)
            TbWindowCollapse(main, false);
        TbWindowSelect(main);
    }
    if (TbWindow* chooser = TableChooserWindow()) {
        if (chooser->collapsed)
            TbWindowCollapse(chooser, false);
        TbWindowSelect(chooser);
        return;
    }
    // With no chooser open, one is opened by handing VTableChooser an open event built here.
    TbEventRecord open {};
    open.what = kTableChooserOpenEvent;
    VTableChooser::HandleEvent(&open, nullptr);
}

void StartTableChooserServices()
{
    TableChooserServices& services = TheTableChooserServices();
    services.AcquireTableList = [] {
        // The cache answers with an untyped pointer, which is checked to be a live list before the
        // cast; otherwise the chooser gets null.
        void* list = TheObjectsLists().Acquire(ObjectList::TableForms);
        return IsLiveList(list) ? static_cast<ListContext*>(list) : nullptr;
    };
    services.ReleaseTableList = [] { TheObjectsLists().Release(ObjectList::TableForms); };
    services.RefreshListsForForm = [](int16_t table) { RefreshListsForForm(table, -1, false); };
    services.ShowTableChooser = ShowTableChooser;
}

void StopTableChooserServices()
{
    // The chooser holds the cached list: it goes before the cache does.
    CloseTableChooser();
    // Assigning a fresh set of services drops the functions installed at the start, so none of
    // them can reach the lists afterwards.
    TheTableChooserServices() = TableChooserServices {};
}
