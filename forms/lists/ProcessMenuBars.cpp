// The structure's menu bars: the stored layouts, the program-wide tables, loading into
// toolbox menus, the per-process bars and the menu calls made for a process.
#include "forms/lists/ProcessMenuBars.h"

#include "forms/services/EntryServices.h"
#include "language/services/MenuServices.h"
#include "app/ApplicationStart.h"
#include "app/ProcessEvents.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "app/StandardMenuBars.h"
#include "app/VSecurityManager.h"
#include "app/services/DatabaseServices.h"
#include "app/services/MenuBarServices.h"
#include "app/services/ProcessEndServices.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/services/DatabaseOpenServices.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/ElementLists.h"
#include "support/services/DrawingHelperServices.h"
#include "support/services/ListServices.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns stored menu bars into toolbox menus and installs them for the running process. Stored data
// is cached as a plain copy, cloned into a working copy that carries its own use count, and built
// into a TbMenu with an allocated id. Loading and unloading a bar must balance, and two holder
// flags keep processes apart while they do either. A menu command travels back from menu id to
// position, to bar, to stored item, which RunApplicationMenuCommand then carries out.
// StartProcessMenuBars plugs this into the service tables and StopProcessMenuBars takes it out.
constexpr OSErr kDamagedBarList = -199;
// Half a second, at sixty ticks to the second.
constexpr uint32_t kLoadingWaitTicks = 30;
constexpr int16_t kMenuItemProcessStackKind = 4;
constexpr int32_t kMenuItemProcessType = 2;
// Standard actions an item without a method performs itself: none and 25 leave the
// application (back to the design environment with design access, else quit); 27 is
// Quit, the code the system's Quit items and FindQuitCommand use.
constexpr int16_t kActionNone = 0;
constexpr int16_t kActionLeave = 25;
constexpr int16_t kActionQuit = 27;
// Items 5 and 7: a refused access.
constexpr int16_t kAccessList = 56;
constexpr int16_t kDesignMenuBar = 2;

// --- Native-order fields ---------------------------------------------------------------

int16_t Get16(Handle h, int32_t at)
{
    // Copied bytewise, so the offset need not be aligned. There is no bounds check: callers
    // establish the size first.
    int16_t v = 0;
    std::memcpy(&v, *h + at, 2);
    return v;
}

// Used for the use counts, at byte 2 of a bar and byte 18 of a menu. The handle must be long
// enough.
void Put16(Handle h, int32_t at, int16_t v) { std::memcpy(*h + at, &v, 2); }

// Gives -1 for a null handle and for one whose block is gone, so one size comparison rejects both
// along with blocks that are too short.
int32_t SizeOf(Handle h) { return h && *h ? TbHandleGetSize(h) : -1; }

// The caller owns the copy. Working on copies keeps the use counts out of the stored resource.
Handle Clone(Handle h)
{
    const int32_t size = SizeOf(h);
    if (size < 0)
        return nullptr;
    Handle copy = TbHandleNew(size);
    if (copy && size > 0)
        std::memcpy(*copy, *h, size_t(size));
    return copy;
}

// A Pascal string of a stored field `width` bytes wide (length byte included).
void StoredText(const uint8_t* field, int32_t width, StringPtr out)
{
    // The length is held to the field, so a damaged length byte cannot read beyond it: 200 in a
    // field of 32 bytes gives 31 characters.
    const uint8_t n = std::min<uint8_t>(field[0], uint8_t(width - 1));
    out[0] = n;
    std::memcpy(out + 1, field + 1, n);
}

// --- The tables --------------------------------------------------------------------------

struct StructureBar {
    int16_t resource = -1; // 'BA7Q' number, -1 none
    // Unchanged copy of the stored bar, owned by this table and made by CachedBar.
    Handle cached = nullptr;
};

// One menu in use, shared by the bars that list its number. Its use count sits inside copy, and
// the row goes when that count reaches zero.
struct LoadedMenu {
    int16_t resource = 0; // 'MEN4' number
    Handle copy = nullptr;
    TbMenu* menu = nullptr;
};

// State shared by all processes. barMenus runs parallel to loadedBars, but its handles belong to
// loadedMenus; an entry there is null where a menu could not be loaded, which keeps the positions
// in step with the stored bar.
struct Tables {
    std::vector<StructureBar> bars;         // bar n at n - 1
    std::map<int16_t, Handle> cachedMenus;  // 'MEN4' by number
    std::vector<Handle> loadedBars;         // working copy of bar n at n - 1, or null
    std::vector<std::vector<Handle>> barMenus; // the menus' working copies of a loaded bar
    std::vector<LoadedMenu> loadedMenus;
    // Bit n is set while the id kFirstApplicationMenuId + n is in use.
    std::bitset<kApplicationMenuIdCount> ids;
    int16_t loadingHolder = 0;   // process holding the loading flag; -1 the main fiber
    int16_t unloadingHolder = 0; // the same for the unloading flag
};

Tables& T()
{
    // ReleaseStructureMenuBars replaces the contents as a whole. References to the object and its
    // holder fields stay good through that; pointers to rows do not.
    static Tables tables;
    return tables;
}

// When true, item texts are shown as stored; when false, the toolbox reads them as menu
// definitions while appending.
bool gLiteralTexts = true;
// Changes how RemoveBarMenus treats process 1.
bool gUserEnvironment = true;
// Pascal string shown in place of an empty title or item text; SetDefaultMenuText replaces it.
Str255 gDefaultText = { 8, 'U', 'n', 't', 'i', 't', 'l', 'e', 'd' };
int32_t gItemProcessCounter = 0;
// Optional. While it is null, RunApplicationMenuCommand goes back to the design menu bar by
// itself.
void (*gApplicationLeave)() = nullptr;

// Bar numbers start at 1. Zero, used here for no bar, is out of range.
bool InRange(int16_t bar) { return bar >= 1 && bar <= int16_t(T().bars.size()); }

// The pointer goes stale as soon as a menu is loaded or disposed.
LoadedMenu* FindLoadedMenu(int16_t resource)
{
    for (LoadedMenu& m : T().loadedMenus)
        if (m.resource == resource)
            return &m;
    return nullptr;
}

LoadedMenu* LoadedMenuOfCopy(Handle copy)
{
    for (LoadedMenu& m : T().loadedMenus)
        if (m.copy == copy)
            return &m;
    return nullptr;
}

// --- The busy flags ----------------------------------------------------------------------

// The holder's mark: the current process, or -1 for code outside any process.
int16_t Me() { return CurrentProcessNumber() > 0 ? CurrentProcessNumber() : int16_t(-1); }

// Waits while another process holds the flag: the loading flag delays the process 30
// ticks at a time, the unloading flag yields. Code outside a process cannot wait: it
// goes on without the flag when another holds it. True when the flag is ours now.
bool TakeFlag(int16_t& holder, bool delay)
{
    // The flag is tested again after each wait, since another process may have taken it in the
    // meantime. A flag that is already ours is granted at once.
    while (holder != 0 && holder != Me()) {
        if (CurrentProcessNumber() <= 0)
            return false;
        if (delay)
            DelayProcess(CurrentProcessNumber(), kLoadingWaitTicks);
        YieldProcess();
    }
    holder = Me();
    return true;
}

// Holds a flag for a scope; the holder's own nested use leaves it to the outer scope.
class FlagScope {
public:
    // The test against Me() comes first because TakeFlag also succeeds for a flag we already hold.
    // Without it an inner scope would count itself the owner and clear the flag under the outer
    // one.
    FlagScope(int16_t& holder, bool delay) : fHolder(holder), fOwn(holder != Me() && TakeFlag(holder, delay)) { }
    ~FlagScope() { Release(); }
    // May be called early; the destructor then finds nothing left to do. The flag is cleared just
    // when it still carries our mark.
    void Release()
    {
        if (fOwn && fHolder == Me())
            fHolder = 0;
        fOwn = false;
    }
    // A copy would give the same flag back a second time.
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    int16_t& fHolder;
    bool fOwn;
};

// --- Titles and texts --------------------------------------------------------------------

// A text as shown: ":" references resolved, an empty result replaced by the default.
void ShownText(StringPtr text)
{
    // The first character is looked at when there is one. The buffer must be a full Str255,
    // because a resolved reference or the default may be longer than the text passed in.
    if (text[0] > 0 && text[1] == ':')
        ResolveIndexedStringRef(text);
    if (text[0] == 0)
        std::memcpy(text, gDefaultText, size_t(gDefaultText[0]) + 1);
}

bool TitlesMatch(ConstStringPtr a, ConstStringPtr b) { return ComparePStringsIntl(a, b, 1) == 0; }

// --- Loading -----------------------------------------------------------------------------

// The cached stored bar n, read on first use; null when missing or damaged.
Handle CachedBar(int16_t bar)
{
    // The bar number must be in range; LoadMenuBar checks it before calling.
    StructureBar& row = T().bars[size_t(bar - 1)];
    if (row.resource == -1)
        return nullptr;
    if (row.cached == nullptr) {
        Handle h = PseudoGetResource(kMenuBarType, row.resource, true);
        // Only a sound bar is kept. After a failure the field stays null and the next call reads
        // the resource again.
        if (IsSoundStoredBar(h))
            row.cached = Clone(h);
    }
    return row.cached;
}

Handle CachedMenu(int16_t resource)
{
    // The result is a pattern owned by the table. LoadMenu clones it once more, so use counts are
    // never written into it.
    auto it = T().cachedMenus.find(resource);
    if (it != T().cachedMenus.end())
        return it->second;
    Handle h = PseudoGetResource(kStoredMenuType, resource, true);
    if (!IsSoundStoredMenu(h))
        return nullptr; // a missing menu is looked for again next time
    Handle copy = Clone(h);
    if (copy)
        T().cachedMenus[resource] = copy;
    return copy;
}

void RaiseMenuUse(Handle copy)
{
    Put16(copy, 18, int16_t(StoredMenuUseCount(copy) + 1));
}

// Menu k of cached bar `bar` as a loaded menu: its working copy, one use more.
Handle LoadMenu(Handle cachedBar, int16_t k, bool refresh)
{
    const int16_t resource = StoredBarMenuNumber(cachedBar, k);
    // A menu already loaded for another bar is shared: same copy, same TbMenu, same id.
    // RemoveBarMenus has to allow for this when two bars list one menu.
    if (LoadedMenu* loaded = FindLoadedMenu(resource)) {
        // Rebuilds the toolbox items from the working copy, so changes made to the TbMenu alone
        // are dropped.
        if (refresh)
            RefreshToolboxMenu(loaded->copy, loaded->menu);
        RaiseMenuUse(loaded->copy);
        return loaded->copy;
    }
    Handle copy = Clone(CachedMenu(resource));
    if (!copy)
        return nullptr;
    // The stored bytes may hold any count, so it starts from zero here and RaiseMenuUse makes it
    // 1.
    Put16(copy, 18, 0);
    // Two menus never share an id: with none free the menu is not loaded.
    const int16_t id = AllocateMenuId();
    TbMenu* menu = id != 0 ? BuildToolboxMenu(copy, id) : nullptr;
    if (!menu) {
        // On failure the id and the copy are given back; LoadMenuBar keeps the null in this menu's
        // place.
        FreeMenuId(id);
        TbHandleDispose(copy);
        return nullptr;
    }
    T().loadedMenus.push_back(LoadedMenu { resource, copy, menu });
    RaiseMenuUse(copy);
    return copy;
}

void DisposeLoadedMenuAt(size_t index)
{
    // The row is copied and erased first, so the table no longer lists the menu while its parts
    // go. The id is read before the menu is disposed.
    LoadedMenu m = T().loadedMenus[index];
    T().loadedMenus.erase(T().loadedMenus.begin() + std::ptrdiff_t(index));
    FreeMenuId(m.menu->id);
    if (TheMenuToolBarLink().RemoveItem)
        TheMenuToolBarLink().RemoveItem(m.menu->id);
    // Out of every menu list, shown or not.
    TbMenuDispose(m.menu);
    TbHandleDispose(m.copy);
}

void UnloadMenu(int16_t resource)
{
    for (size_t i = 0; i < T().loadedMenus.size(); ++i) {
        LoadedMenu& m = T().loadedMenus[i];
        if (m.resource != resource)
            continue;
        // One use less, and with the last use the menu goes. A number that is not loaded is passed
        // over.
        const int16_t uses = int16_t(StoredMenuUseCount(m.copy) - 1);
        Put16(m.copy, 18, uses);
        // This erases the row that m refers to, so nothing may touch m afterwards; the return
        // follows at once.
        if (uses <= 0)
            DisposeLoadedMenuAt(i);
        return;
    }
}

void UnloadBarNow(int16_t bar)
{
    // Takes no flag itself: UnloadMenuBar and ReleaseProcessMenuBars take the unloading flag
    // first. A bar that is not loaded is left alone.
    if (!InRange(bar) || size_t(bar) > T().loadedBars.size())
        return;
    Handle& copy = T().loadedBars[size_t(bar - 1)];
    if (!copy)
        return;
    // Gives back one use of the menus listed. This has to come before the bar's copy is disposed,
    // because the numbers are read from it.
    for (int16_t k = 1; k <= StoredBarMenuCount(copy); ++k)
        UnloadMenu(StoredBarMenuNumber(copy, k));
    const int16_t uses = int16_t(StoredBarUseCount(copy) - 1);
    Put16(copy, 2, uses);
    // The null slot is what marks the bar as not loaded, so the next LoadMenuBar builds it again.
    if (uses <= 0) {
        TbHandleDispose(copy);
        copy = nullptr;
        T().barMenus[size_t(bar - 1)].clear();
    }
}

// --- The per-process state ---------------------------------------------------------------

ProcessMenuState& OutsideProcessState()
{
    // Stands in for a process record when code runs outside any process.
    static ProcessMenuState state;
    return state;
}

int16_t LoadedCount(int16_t bar)
{
    // Zero for a bar that is not loaded or out of range, so sums over both bars need no checks of
    // their own.
    Handle copy = LoadedMenuBar(bar);
    return copy ? StoredBarMenuCount(copy) : 0;
}

// Bar numbers out of range, or naming a bar that is not loaded, are reset first.
void CheckBarNumbers(ProcessMenuState& s)
{
    // Runs before positions are computed from the bars, since a bar may have been released since
    // its number was set.
    if (s.processBar != 0 && (!InRange(s.processBar) || !LoadedMenuBar(s.processBar)))
        s.processBar = 0;
    if (s.formBar != 0 && (!InRange(s.formBar) || !LoadedMenuBar(s.formBar)))
        s.formBar = 0;
}

int16_t ShownCount(const ProcessMenuState& s)
{
    // Capped because the installed array has just this many positions.
    return int16_t(std::min<int32_t>(LoadedCount(s.processBar) + LoadedCount(s.formBar), kInstalledMenuPositions));
}

// --- The system's menus ------------------------------------------------------------------

bool IsSystemCommandMenu(int16_t id)
{
    // Menu ids that a command may reach; for other ids FindMenuForCommand answers null.
    static const int16_t kIds[] = { 141, 142, 151, 161, 162, 171, 172, 173, 174, 181, 300, 1400, 1500,
                                    1501, 1502, 1600, 1601, 1700, 1701, 1702, 1703, 1800, 1801 };
    return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

// --- Items run from the application's menus ----------------------------------------------

std::string& PendingItemMethod()
{
    // Hands the method's name to a newly launched process, whose entry function takes no
    // arguments. There is one slot, so it is filled just before the launch.
    static std::string name;
    return name;
}

void RunItemProcess()
{
    // The name is taken and the slot emptied before the method runs, because the method may run
    // for long and the next launch needs the slot.
    const std::string name = PendingItemMethod();
    PendingItemMethod().clear();
    gDatabaseServices.RunProjectMethod(name);
}

void TellAccessRefused()
{
    Str255 first = {}, second = {};
    GetIndexedString(first, kAccessList, 5);
    GetIndexedString(second, kAccessList, 7);
    Str255 text = {};
    const size_t n1 = first[0], n2 = std::min<size_t>(second[0], size_t(254 - n1));
    std::memcpy(text + 1, first + 1, n1);
    text[n1 + 1] = ' ';
    std::memcpy(text + n1 + 2, second + 1, n2);
    text[0] = uint8_t(n1 + 1 + n2);
    AlertDialog(text);
}

// --- What the lower layers ask -------------------------------------------------------------

// Installs standard bar n for the current process; a process showing a bar of the
// structure keeps it and is only redrawn.
void InstallStandardBar(int16_t n)
{
    if (CurrentMenuState().processBar != 0 && LoadedMenuBar(CurrentMenuState().processBar)) {
        DrawProcessMenuBar();
        return;
    }
    DrawStandardMenuBar(n);
    DrawProcessMenuBar();
}

void ReleaseBarsOfEndingProcess(int16_t process)
{
    // Works on the record of the ending process, which need not be the current one. Without a live
    // record there is nothing to give back.
    if (taskuser* record = LiveTaskUser(process))
        ReleaseProcessMenuBars(record->menus);
}

// The closing handler that was in place at start; it is called after ours and put back at stop.
std::function<void()> gClosingBefore;

void ClosingWithMenus()
{
    // The menus go first, while the structure's earlier closing handler has not run yet.
    ReleaseStructureMenuBars();
    if (gClosingBefore)
        gClosingBefore();
}

} // namespace

// --- The stored layouts ----------------------------------------------------------------------

bool IsSoundStoredBar(Handle bar)
{
    // The size is tested against the header before the count is read, and then against the entries
    // the count promises. A longer block passes; a negative count does not. A null handle has size
    // -1 and fails.
    const int32_t size = SizeOf(bar);
    if (size < kStoredBarHeader)
        return false;
    const int16_t count = Get16(bar, 0);
    return count >= 0 && size >= kStoredBarHeader + kStoredBarEntry * int32_t(count);
}

bool IsSoundStoredMenu(Handle menu)
{
    // The same two-step test as for a bar, with the menu's header and item sizes.
    const int32_t size = SizeOf(menu);
    if (size < kStoredMenuHeader)
        return false;
    const int16_t count = Get16(menu, 0);
    return count >= 0 && size >= kStoredMenuHeader + kStoredMenuItemSize * int32_t(count);
}

// This and the other readers below test soundness themselves, so a damaged or null handle reads as
// empty.
int16_t StoredBarMenuCount(Handle bar) { return IsSoundStoredBar(bar) ? Get16(bar, 0) : 0; }

int16_t StoredBarMenuNumber(Handle bar, int16_t k)
{
    // Menus count from 1, and 0 comes back for a place the bar does not have.
    if (k < 1 || k > StoredBarMenuCount(bar))
        return 0;
    return Get16(bar, kStoredBarHeader + kStoredBarEntry * (k - 1));
}

// InstallProcessMenuBar adds the system's Edit menu when this is 0. A damaged bar also reads as 0.
int16_t StoredBarEditFlag(Handle bar) { return IsSoundStoredBar(bar) ? Get16(bar, 4) : 0; }
int16_t StoredBarUseCount(Handle bar) { return IsSoundStoredBar(bar) ? Get16(bar, 2) : 0; }
int16_t StoredMenuUseCount(Handle menu) { return IsSoundStoredMenu(menu) ? Get16(menu, 18) : 0; }
int16_t StoredMenuItemCount(Handle menu) { return IsSoundStoredMenu(menu) ? Get16(menu, 0) : 0; }

// The title fills the 16 bytes after the count, offsets 2 to 17, right before the use count at 18.
// At most 15 characters come out, and an unsound menu gives an empty title.
void StoredMenuTitle(Handle menu, StringPtr title)
{
    title[0] = 0;
    if (IsSoundStoredMenu(menu))
        StoredText(reinterpret_cast<const uint8_t*>(*menu) + 2, 16, title);
}

bool ReadStoredMenuItem(Handle menu, int16_t item, StoredMenuItem* out)
{
    // On a bad number the output is left untouched.
    if (item < 1 || item > StoredMenuItemCount(menu))
        return false;
    // Items have a fixed size and count from 1, so item 3 starts two item sizes after the header.
    // Bytes 76 to 81 of an item are not read.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*menu) + kStoredMenuHeader + kStoredMenuItemSize * (item - 1);
    StoredMenuItem it;
    StoredText(p, 32, it.text);
    StoredText(p + 32, 32, it.method);
    std::memcpy(&it.flags, p + 64, 2);
    std::memcpy(&it.value, p + 66, 2);
    it.key = p[68];
    it.mark = p[69];
    std::memcpy(&it.creator, p + 70, 2);
    std::memcpy(&it.access, p + 72, 2);
    std::memcpy(&it.action, p + 74, 2);
    std::memcpy(&it.picture, p + 82, 4);
    *out = it;
    return true;
}

// --- Settings --------------------------------------------------------------------------------

void SetLiteralMenuItemTexts(bool on) { gLiteralTexts = on; }

void SetDefaultMenuText(ConstStringPtr text)
{
    // Null keeps the present default. Menus already built keep the text they were given.
    if (text)
        std::memcpy(gDefaultText, text, size_t(text[0]) + 1);
}

void SetMenuUserEnvironment(bool on) { gUserEnvironment = on; }

// --- The structure bar table -------------------------------------------------------------------

OSErr LoadStructureMenuBars()
{
    // The former tables go first, so a missing or damaged list leaves the program without bars and
    // not with the old ones.
    ReleaseStructureMenuBars();
    Handle list = PseudoGetResource(kMenuBarListType, 0, true);
    const int32_t size = SizeOf(list);
    if (size < 2)
        return noErr; // no list: no bars
    const int16_t count = Get16(list, 0);
    // The list is a count followed by one 16-bit number for each bar: three bars need 8 bytes,
    // with the numbers at offsets 2, 4 and 6.
    if (count < 0 || size < 2 + 2 * int32_t(count))
        return kDamagedBarList;
    Tables& t = T();
    t.bars.resize(size_t(count));
    for (int16_t k = 1; k <= count; ++k)
        t.bars[size_t(k - 1)].resource = Get16(list, 2 * k);
    return noErr;
}

void ForgetCachedMenuBars()
{
    // Drops the cached patterns and no more. Loaded bars and their toolbox menus live on as they
    // are; new contents show up when a bar or menu is next loaded from scratch.
    Tables& t = T();
    for (StructureBar& b : t.bars) {
        TbHandleDispose(b.cached);
        b.cached = nullptr;
    }
    for (auto& [number, h] : t.cachedMenus)
        TbHandleDispose(h);
    t.cachedMenus.clear();
    Handle list = PseudoGetResource(kMenuBarListType, 0, true);
    const int32_t size = SizeOf(list);
    const int16_t count = size >= 2 ? Get16(list, 0) : int16_t(0);
    // Also stops at a list too short for its count. The rows then keep their former resource
    // numbers.
    if (count < int16_t(t.bars.size()) || size < 2 + 2 * int32_t(count))
        return; // bars are never taken away under loaded ones
    t.bars.resize(size_t(count));
    for (int16_t k = 1; k <= count; ++k)
        t.bars[size_t(k - 1)].resource = Get16(list, 2 * k);
}

void ReleaseStructureMenuBars()
{
    Tables& t = T();
    // Taken from the end, so erasing a row moves no others. This must come before the tables are
    // replaced, because disposing looks up rows and ids in them.
    while (!t.loadedMenus.empty())
        DisposeLoadedMenuAt(t.loadedMenus.size() - 1);
    for (Handle h : t.loadedBars)
        TbHandleDispose(h);
    for (StructureBar& b : t.bars)
        TbHandleDispose(b.cached);
    for (auto& [number, h] : t.cachedMenus)
        TbHandleDispose(h);
    // The holders outlive the reset: someone may be inside a FlagScope now, and clearing the flags
    // would let another process in beside them.
    const int16_t loading = t.loadingHolder, unloading = t.unloadingHolder;
    t = Tables {};
    t.loadingHolder = loading;
    t.unloadingHolder = unloading;
    // No process shows a bar of the structure now.
    for (int16_t n = 1; n <= TaskUserCount(); ++n)
        if (taskuser* record = LiveTaskUser(n))
            record->menus = ProcessMenuState {};
    // The states hold pointers to menus just disposed, so the one for code outside a process must
    // be emptied too.
    OutsideProcessState() = ProcessMenuState {};
}

int16_t StructureMenuBarCount() { return int16_t(T().bars.size()); }

int16_t StructureMenuBarResource(int16_t bar) { return InRange(bar) ? T().bars[size_t(bar - 1)].resource : int16_t(-1); }

// --- Menu ids ----------------------------------------------------------------------------------

int16_t AllocateMenuId()
{
    // Hands out the lowest free id, so ids of disposed menus come back into use. Zero means that
    // none is free.
    auto& ids = T().ids;
    for (size_t n = 0; n < ids.size(); ++n)
        if (!ids[n]) {
            ids[n] = true;
            return int16_t(kFirstApplicationMenuId + int16_t(n));
        }
    return 0;
}

void FreeMenuId(int16_t id)
{
    // Ids outside the application's range are ignored.
    const int32_t n = int32_t(id) - kFirstApplicationMenuId;
    if (n >= 0 && n < kApplicationMenuIdCount)
        T().ids[size_t(n)] = false;
}

// --- Loading -----------------------------------------------------------------------------------

Handle LoadMenuBar(int16_t bar, bool refresh)
{
    Tables& t = T();
    // Held so that no other process can unload the bar between finding it and raising its count.
    FlagScope unloading(t.unloadingHolder, false);
    if (!InRange(bar))
        return nullptr;
    // Both tables grow together to the number of bars, since they are indexed alike. This happens
    // at the first load and after the bar list has grown.
    if (t.loadedBars.size() < t.bars.size()) {
        t.loadedBars.resize(t.bars.size(), nullptr);
        t.barMenus.resize(t.bars.size());
    }
    // One more user of a loaded bar: the bar and its loaded menus gain a use, which UnloadBarNow
    // takes back one for one.
    auto reuse = [&](Handle copy) {
        Put16(copy, 2, int16_t(StoredBarUseCount(copy) + 1));
        for (Handle menu : t.barMenus[size_t(bar - 1)])
            if (LoadedMenu* m = menu ? LoadedMenuOfCopy(menu) : nullptr) {
                RaiseMenuUse(m->copy);
                if (refresh)
                    RefreshToolboxMenu(m->copy, m->menu);
            }
        return copy;
    };
    if (Handle copy = t.loadedBars[size_t(bar - 1)])
        return reuse(copy);
    // Waiting for the loading flag while holding the unloading flag would hold up a
    // holder that unloads; it is taken again once the loading flag is ours.
    unloading.Release();
    FlagScope loading(t.loadingHolder, true);
    FlagScope again(t.unloadingHolder, false);
    if (Handle copy = t.loadedBars[size_t(bar - 1)])
        return reuse(copy); // loaded meanwhile
    Handle cached = CachedBar(bar);
    // The caller gets null for a missing or damaged bar, as cloning nothing gives nothing.
    Handle copy = Clone(cached);
    if (!copy)
        return nullptr;
    // Replaces whatever count the stored bytes carried; this caller is the first user.
    Put16(copy, 2, 1);
    std::vector<Handle> menus;
    // Failed menus are pushed as null, so that menu k stays at index k - 1.
    for (int16_t k = 1; k <= StoredBarMenuCount(cached); ++k)
        menus.push_back(LoadMenu(cached, k, refresh));
    // Entered in the tables only after the menus are loaded, so LoadedMenuBar does not report a
    // bar halfway through.
    t.loadedBars[size_t(bar - 1)] = copy;
    t.barMenus[size_t(bar - 1)] = std::move(menus);
    return copy;
}

void UnloadMenuBar(int16_t bar)
{
    // A number out of range, 0 included, does nothing, so callers can pass a held bar without
    // testing it.
    FlagScope unloading(T().unloadingHolder, false);
    UnloadBarNow(bar);
}

Handle LoadedMenuBar(int16_t bar)
{
    // loadedBars can be shorter than the bar table until the next load, hence the second
    // comparison. The handle stays owned by the tables.
    return InRange(bar) && size_t(bar) <= T().loadedBars.size() ? T().loadedBars[size_t(bar - 1)] : nullptr;
}

Handle LoadedBarMenuCopy(int16_t bar, int16_t k)
{
    // With a loaded bar, barMenus is sure to have its row, since the two tables grow together.
    if (!LoadedMenuBar(bar))
        return nullptr;
    const std::vector<Handle>& menus = T().barMenus[size_t(bar - 1)];
    return k >= 1 && size_t(k) <= menus.size() ? menus[size_t(k - 1)] : nullptr;
}

TbMenu* LoadedBarMenu(int16_t bar, int16_t k)
{
    Handle copy = LoadedBarMenuCopy(bar, k);
    // Null when the bar is not loaded, the place does not exist or the menu failed to load.
    // Callers have to expect this for single menus of a loaded bar.
    LoadedMenu* m = copy ? LoadedMenuOfCopy(copy) : nullptr;
    return m ? m->menu : nullptr;
}

int16_t LoadedMenuCount() { return int16_t(T().loadedMenus.size()); }

TbMenu* BuildToolboxMenu(Handle copy, int16_t id)
{
    if (!IsSoundStoredMenu(copy) || id == 0)
        return nullptr;
    Str255 title = {};
    StoredMenuTitle(copy, title);
    ShownText(title);
    TbMenu* menu = TbMenuNew(id, title);
    if (!menu)
        return nullptr;
    // Item number and picture for the items that have one, handed over in one call after the menu
    // is complete. Without a linked tool bar they are dropped.
    std::vector<std::pair<int16_t, int16_t>> pictures;
    for (int16_t i = 1; i <= StoredMenuItemCount(copy); ++i) {
        StoredMenuItem item;
        ReadStoredMenuItem(copy, i, &item);
        AppendStoredMenuItem(item, menu);
        if (item.picture > 0)
            pictures.emplace_back(i, int16_t(item.picture));
    }
    if (!pictures.empty() && TheMenuToolBarLink().SetItemIcon)
        TheMenuToolBarLink().SetItemIcon(id, pictures);
    return menu;
}

void AppendStoredMenuItem(const StoredMenuItem& item, TbMenu* menu)
{
    if (!menu)
        return;
    // Worked out before appending; it is the number the new item will have in the calls below.
    const int16_t number = int16_t(TbMenuItemCount(menu) + 1);
    Str255 text = {};
    if (item.flags & kStoredItemSeparator) {
        text[0] = 1;
        text[1] = '-';
    } else {
        std::memcpy(text, item.text, size_t(item.text[0]) + 1);
        ShownText(text);
    }
    if (gLiteralTexts) {
        // The dummy is appended and then renamed, so that characters with a meaning to the
        // toolbox's append call are shown as plain text.
        static const uint8_t kPlaceholder[] = { 1, 'a' };
        TbMenuAppend(menu, kPlaceholder);
        TbMenuItemSetText(menu, number, text);
    } else {
        TbMenuAppend(menu, text);
    }
    // Needs the flag as well as a key; 0 and a blank count as none. Small letters are raised, so
    // 'q' (113) is set as 'Q' (81).
    if ((item.flags & kStoredItemHasKey) && item.key != 0 && item.key != ' ')
        TbMenuItemSetKey(menu, number, item.key >= 'a' && item.key <= 'z' ? uint8_t(item.key - 32) : item.key);
    // Toolbox style bits: bold 1, italic 2, underline 4. Bold and underlined together give 5.
    uint8_t style = 0;
    if (item.flags & kStoredItemBold)
        style |= 1;
    if (item.flags & kStoredItemItalic)
        style |= 2;
    if (item.flags & kStoredItemUnderline)
        style |= 4;
    TbMenuItemSetStyle(menu, number, style);
    TbMenuItemSetMark(menu, number, item.mark);
    TbMenuItemCheck(menu, number, (item.flags & kStoredItemChecked) != 0);
    if (item.flags & kStoredItemEnabled)
        TbMenuItemEnable(menu, number);
    else
        TbMenuItemDisable(menu, number);
    if (item.value != 0)
        TbOrd545(menu, number, item.value);
}

void RefreshToolboxMenu(Handle copy, TbMenu* menu)
{
    if (!menu || !IsSoundStoredMenu(copy))
        return;
    // Item 0 is the menu as a whole, so this makes the title selectable again.
    TbMenuItemEnable(menu, 0);
    // Deletes from the bottom so that the count is also the number of the last item. The TbMenu
    // itself, its id and its title stay, so bars that hold it show the new items.
    while (TbMenuItemCount(menu) > 0)
        TbMenuItemDelete(menu, TbMenuItemCount(menu));
    for (int16_t i = 1; i <= StoredMenuItemCount(copy); ++i) {
        StoredMenuItem item;
        ReadStoredMenuItem(copy, i, &item);
        AppendStoredMenuItem(item, menu);
    }
}

// For code that cannot use a FlagScope. While this process holds the flag, LoadMenuBar treats it
// as an outer scope and leaves it set.
void TakeMenuLoadingFlag() { TakeFlag(T().loadingHolder, true); }

void ReleaseMenuLoadingFlag()
{
    // A flag held by another process is left alone.
    if (T().loadingHolder == Me())
        T().loadingHolder = 0;
}

// Zero when free, -1 when held by code outside any process.
int16_t MenuLoadingFlagHolder() { return T().loadingHolder; }

// --- The current process's bars ------------------------------------------------------------------

ProcessMenuState& CurrentMenuState()
{
    // The reference points into the process's record and must not outlive it.
    taskuser* record = CurrentTaskUser();
    return record ? record->menus : OutsideProcessState();
}

bool SetProcessMenuBarNumber(int16_t bar)
{
    // Zero is allowed and means no bar. Only the number changes; the menus follow with
    // InstallProcessMenuBar.
    if (bar != 0 && !InRange(bar))
        return false;
    CurrentMenuState().processBar = bar;
    return true;
}

bool InstallBarMenus(int16_t bar, int16_t first)
{
    // Adds one use, which RemoveBarMenus gives back.
    if (!LoadMenuBar(bar, false))
        return false;
    ProcessMenuState& s = CurrentMenuState();
    // first is the number of positions already taken. Behind a process bar of 3 menus the form's
    // first menu goes to index 3, position 4. Menus beyond the last position are left out.
    for (int16_t k = 1; k <= LoadedCount(bar) && first + k <= kInstalledMenuPositions; ++k) {
        TbMenu* menu = LoadedBarMenu(bar, k);
        // A menu that failed to load still takes its position, so the numbers agree with the
        // stored bar.
        s.installed[size_t(first + k - 1)] = menu;
        if (menu)
            ProcessInsertMenu(menu, 0);
    }
    return true;
}

void RemoveBarMenus(int16_t bar)
{
    ProcessMenuState& s = CurrentMenuState();
    // In process 1 with this setting on, the bar's menus come out without a look at the process's
    // own bar.
    if (gUserEnvironment && CurrentProcessNumber() == 1) {
        for (int16_t k = 1; k <= LoadedCount(bar); ++k)
            if (TbMenu* menu = LoadedBarMenu(bar, k))
                ProcessRemoveMenu(menu->id);
    } else if (bar == s.formBar) {
        for (int16_t k = 1; k <= LoadedCount(bar); ++k) {
            TbMenu* menu = LoadedBarMenu(bar, k);
            if (!menu)
                continue;
            // Bars that list the same menu share one TbMenu with one id. Removing such a menu for
            // the form would take it from the process's bar too, so it stays.
            bool inProcessBar = false;
            for (int16_t j = 1; j <= LoadedCount(s.processBar); ++j)
                if (TbMenu* own = LoadedBarMenu(s.processBar, j); own && own->id == menu->id)
                    inProcessBar = true;
            if (!inProcessBar)
                ProcessRemoveMenu(menu->id);
        }
    }
    const int16_t processCount = LoadedCount(s.processBar);
    // The form's menus fill the positions after the process's own; emptying them leaves no
    // pointers to menus that the unload may dispose.
    if (bar == s.formBar)
        for (int16_t p = processCount; p < kInstalledMenuPositions; ++p)
            s.installed[size_t(p)] = nullptr;
    // Comes last because it may dispose the menus whose ids were needed above.
    UnloadMenuBar(bar);
    s.formBar = 0;
}

void SetFormMenuBar(int16_t bar)
{
    ProcessMenuState& s = CurrentMenuState();
    // The same bar again changes nothing. Zero or an unknown number takes the present form bar
    // away and leaves none.
    if (bar == s.formBar)
        return;
    // A standard bar is shared by the processes showing it: the process gets a list
    // of its own, the same menus, before a form's menus join them.
    const int16_t process = CurrentProcessNumber();
    if (V7QMenuBar* shown = GetProcessMenuBar(process); shown && shown->IsStandard() && InRange(bar)) {
        // The shared bar is filled first if it is out of date, since its list is the one in force
        // when the new bar is made.
        if (!shown->IsCurrent())
            FillStandardMenuBar(shown);
        V7QMenuBar* own = nullptr;
        {
            // Swapped in just for the construction; the inner block ends the swap before the new
            // bar is handed to the process.
            TbMenuListSwap swap(shown->MenuList());
            own = new V7QMenuBar(1);
        }
        SetProcessMenuBar(process, own);
        // The maker's own hold on the bar ends after the process has been given it.
        V7QMenuBar::Release(own);
    }
    if (s.formBar != 0 && LoadedMenuBar(s.formBar))
        RemoveBarMenus(s.formBar);
    s.formBar = 0;
    // The number is recorded only when the install succeeded, so a bar that cannot be loaded
    // leaves the form without one.
    if (InRange(bar) && InstallBarMenus(bar, LoadedCount(s.processBar)))
        s.formBar = bar;
    DrawProcessMenuBar();
}

void InstallProcessMenuBar()
{
    // Code 41 goes to external windows before the rebuild and 40 after it, so there must be no way
    // out in between.
    TheDrawingHelperServices().NotifyExternalWindows(41);
    ProcessMenuState& s = CurrentMenuState();
    if (s.formBar != 0 && LoadedMenuBar(s.formBar))
        RemoveBarMenus(s.formBar);
    s.formBar = 0;
    // The bar the process held before is given back once the new one holds its menus.
    const int16_t held = s.heldProcessBar;
    s.heldProcessBar = 0;
    s.installed.fill(nullptr);
    SetProcessMenuBar(CurrentProcessNumber(), nullptr);
    // Inserting before 0 puts a menu at the end, so the order of these calls is the order on
    // screen: the system's first menu, then Edit and the bar's menus.
    if (TbMenu* first = StandardMenu(kSystemFirstMenuId))
        ProcessInsertMenu(first, 0);
    Handle copy = LoadMenuBar(s.processBar, false);
    if (copy)
        s.heldProcessBar = s.processBar;
    // If the bar is the same as before, loading raised its count from 1 to 2 and this brings it
    // back to 1. In the other order the count would touch 0 and the menus would be disposed and
    // built again.
    UnloadMenuBar(held);
    TbMenu* edit = StandardMenu(kSystemEditMenuId);
    // Edit is added when the bar could be loaded, its edit flag is 0 and the system has such a
    // menu.
    const bool withEdit = copy && StoredBarEditFlag(copy) == 0 && edit;
    const int16_t count = std::min<int16_t>(LoadedCount(s.processBar), kInstalledMenuPositions);
    bool editAfterFirst = false;
    if (withEdit && count > 0) {
        // Compares the first menu's shown title with item 1 of kEditMenuTitleList. On a match Edit
        // goes in after that menu, otherwise ahead of the bar's menus.
        Str255 title = {}, editTitle = {};
        StoredMenuTitle(LoadedBarMenuCopy(s.processBar, 1), title);
        ShownText(title);
        GetIndexedString(editTitle, kEditMenuTitleList, 1);
        editAfterFirst = TitlesMatch(title, editTitle);
    }
    if (withEdit && !editAfterFirst)
        ProcessInsertMenu(edit, 0);
    for (int16_t k = 1; k <= count; ++k) {
        TbMenu* menu = LoadedBarMenu(s.processBar, k);
        // Records the bar's own menus only. The system's first menu and Edit are on screen but
        // have no position, so position 1 is the bar's first menu.
        s.installed[size_t(k - 1)] = menu;
        if (menu)
            ProcessInsertMenu(menu, 0);
        if (k == 1 && editAfterFirst)
            ProcessInsertMenu(edit, 0);
    }
    DrawProcessMenuBar();
    TheDrawingHelperServices().NotifyExternalWindows(40);
}

void RemoveProcessMenuBars()
{
    ProcessMenuState& s = CurrentMenuState();
    // The form bar goes first, while the process bar is still loaded and can be compared with it.
    if (s.formBar != 0 && LoadedMenuBar(s.formBar))
        RemoveBarMenus(s.formBar);
    // heldProcessBar is the number whose use was taken; processBar may have been changed since
    // without an install, so it must not be used for the unload.
    if (s.heldProcessBar != 0) {
        UnloadMenuBar(s.heldProcessBar);
        s.heldProcessBar = 0;
    }
    s.processBar = 0;
    s.formBar = 0;
    s.installed.fill(nullptr);
}

void ReleaseProcessMenuBars(ProcessMenuState& s)
{
    // The process's own list goes with its entry: only the uses are given back here.
    FlagScope unloading(T().unloadingHolder, false);
    // Uses UnloadBarNow and not RemoveBarMenus, because the latter acts on the running process and
    // s may belong to another.
    if (s.formBar != 0 && LoadedMenuBar(s.formBar))
        UnloadBarNow(s.formBar);
    if (s.heldProcessBar != 0)
        UnloadBarNow(s.heldProcessBar);
    s = ProcessMenuState {};
}

int16_t ResolveMenuNumber(int32_t ref)
{
    ProcessMenuState& s = CurrentMenuState();
    CheckBarNumbers(s);
    const int16_t count = ShownCount(s);
    // A reference is a position (0 to 100), a menu of the form bar (2049 to 2147) or a menu id.
    // With 3 process menus and 2 form menus, 5 gives 5, 2050 gives 3 + 2 = 5, and 2051 gives 0.
    if (ref >= 0 && ref <= 100)
        return ref <= count ? int16_t(ref) : int16_t(0);
    if (ref >= 2049 && ref <= 2147) {
        const int32_t n = ref - 2048;
        return n <= LoadedCount(s.formBar) ? int16_t(LoadedCount(s.processBar) + n) : int16_t(0);
    }
    // Anything else is looked for among the ids of the installed menus.
    for (int16_t p = 1; p <= count; ++p)
        if (TbMenu* m = s.installed[size_t(p - 1)]; m && m->id == ref)
            return p;
    return 0;
}

int16_t SplitMenuPosition(int16_t position, int16_t* inBar)
{
    ProcessMenuState& s = CurrentMenuState();
    CheckBarNumbers(s);
    // inBar may be null. It is 0 whenever the position is not shown.
    if (inBar)
        *inBar = 0;
    if (position < 1 || position > ShownCount(s))
        return 0;
    // With 3 process menus and 2 form menus, position 3 is menu 3 of the process bar and position
    // 5 is menu 2 of the form bar.
    const int16_t c = LoadedCount(s.processBar);
    if (inBar)
        *inBar = position > c ? int16_t(position - c) : position;
    return position > c ? s.formBar : s.processBar;
}

// --- Menu calls for the current process -------------------------------------------------------------

bool ShowsProcessMenuBar()
{
    // Decides for the calls below whether they act on the toolbox's live menu list or on the bar
    // kept for the process. Code outside any process works on the live one.
    const int16_t current = CurrentProcessNumber();
    if (current == 0)
        return true;
    // With no owner recorded the front process is asked for first. If there is still none, process
    // 1 counts as the owner.
    if (Sched().shownMenuBarProcess == 0)
        ShowFrontProcessMenuBar();
    const int16_t owner = Sched().shownMenuBarProcess;
    if (owner == current || (owner == 0 && current == 1))
        return true;
    // A process whose modal window is in front may also use the live list, even if another owns
    // it.
    TbWindow* modal = FrontModalWindow();
    return modal != nullptr && ProcessOfWindow(modal) == current;
}

void ProcessInsertMenu(TbMenu* menu, int16_t beforeId)
{
    // The pattern of the following calls: directly to the toolbox when this process's bar is on
    // screen, else to its kept bar. With neither, nothing happens.
    if (ShowsProcessMenuBar())
        TbMenuInsert(menu, beforeId);
    else if (V7QMenuBar* bar = GetProcessMenuBar(CurrentProcessNumber()))
        bar->InsertMenu(menu, beforeId);
}

TbMenu* ProcessFindMenu(int16_t id)
{
    if (ShowsProcessMenuBar())
        return TbMenuFindById(id);
    V7QMenuBar* bar = GetProcessMenuBar(CurrentProcessNumber());
    // Null also when the process has no bar of its own.
    return bar ? bar->FindMenu(id) : nullptr;
}

void ProcessRemoveMenu(int16_t id)
{
    if (ShowsProcessMenuBar())
        TbMenuRemove(id);
    else if (V7QMenuBar* bar = GetProcessMenuBar(CurrentProcessNumber()))
        bar->RemoveMenu(id);
}

void ProcessDisposeMenu(TbMenu* menu)
{
    if (ShowsProcessMenuBar())
        TbMenuDispose(menu);
    else if (V7QMenuBar* bar = GetProcessMenuBar(CurrentProcessNumber()))
        bar->DisposeMenu(menu);
}

void ProcessClearMenuBar()
{
    if (ShowsProcessMenuBar())
        TbMenuBarClear();
    else if (V7QMenuBar* bar = GetProcessMenuBar(CurrentProcessNumber()))
        bar->Clear();
}

void DrawProcessMenuBar()
{
    // Asks for a redraw later on; DrawProcessMenuBarNow draws at once. A process whose bar is not
    // on screen draws nothing.
    if (ShowsProcessMenuBar())
        TbMenuBarInvalidate();
}

void DrawProcessMenuBarNow()
{
    if (ShowsProcessMenuBar())
        TbMenuBarDraw();
}

void HighlightMenu(int16_t id)
{
    if (ShowsProcessMenuBar())
        TbMenuHighlight(id);
}

// --- The system's own menus by command ----------------------------------------------------------------

TbMenu* FindMenuForCommand(int32_t command, int16_t* item)
{
    // The menu id is in the high word and the item in the low: 0x00A20003 is item 3 of menu 162.
    const int16_t id = int16_t(command >> 16);
    const int16_t low = int16_t(command & 0xFFFF);
    // Set even when null is returned, so the item is to be used only together with a menu.
    if (item)
        *item = id == 0 ? int16_t(0) : low;
    if (!IsSystemCommandMenu(id))
        return nullptr;
    // For 1601 a kept menu takes precedence over the standard one.
    TbMenu* menu = id == 1601 && KeptMenu(1601) ? KeptMenu(1601) : StandardMenu(id);
    // The item must exist, so callers may pass it straight to the toolbox.
    if (!menu || low <= 0 || low > TbMenuItemCount(menu))
        return nullptr;
    return menu;
}

void EnableMenuCommand(int32_t command, bool enable)
{
    int16_t item = 0;
    // A command with no menu or item behind it is passed over silently, here and in the two
    // setters below.
    if (TbMenu* menu = FindMenuForCommand(command, &item)) {
        if (enable)
            TbMenuItemEnable(menu, item);
        else
            TbMenuItemDisable(menu, item);
    }
}

bool IsMenuCommandEnabled(int32_t command)
{
    int16_t item = 0;
    TbMenu* menu = FindMenuForCommand(command, &item);
    // An unknown command reads as disabled.
    return menu && TbMenuItemIsEnabled(menu, item);
}

void CheckMenuCommand(int32_t command, bool on)
{
    int16_t item = 0;
    if (TbMenu* menu = FindMenuForCommand(command, &item))
        TbMenuItemCheck(menu, item, on);
}

void SetMenuCommandText(int32_t command, ConstStringPtr text)
{
    int16_t item = 0;
    if (TbMenu* menu = FindMenuForCommand(command, &item))
        TbMenuItemSetText(menu, item, text);
}

// --- Companion resources ---------------------------------------------------------------------------------

ResType CompanionResourceType(int16_t resourceNumber)
{
    // The first two bytes are 'F' and 'i', the last two the resource number, so number 5 gives
    // 0x46690005. The cast to 16 unsigned bits keeps a negative number from spreading into the
    // letters.
    return ResType('F') << 24 | ResType('i') << 16 | uint16_t(resourceNumber);
}

namespace {

bool CompanionType(Handle resource, ResType* type)
{
    int16_t number = 0;
    ResType ofResource = 0;
    // Only the owner's number goes into the type, not its own type, so resources of different
    // types with the same number share their companions.
    if (!resource || PseudoGetResInfo(resource, &number, &ofResource) != noErr)
        return false;
    *type = CompanionResourceType(number);
    return true;
}

} // namespace

Handle GetCompanionResource(Handle resource, int16_t number)
{
    ResType type = 0;
    // A handle that is not a known resource has no companions and gives null.
    return CompanionType(resource, &type) ? PseudoGetResource(type, number, true) : nullptr;
}

OSErr AddCompanionResource(Handle resource, int16_t number, Handle data)
{
    ResType type = 0;
    // -3 means the owner is not a known resource; other codes come from adding the data.
    if (!CompanionType(resource, &type))
        return -3;
    return PseudoAddResource(data, type, number);
}

void RemoveCompanionResource(Handle resource, int16_t number)
{
    Handle companion = GetCompanionResource(resource, number);
    // Disposed only once the store has let go of it; after a failed removal the handle must stay
    // valid for the store.
    if (companion && PseudoRemoveResource(companion) == noErr)
        TbHandleDispose(companion);
}

// --- Running an application item -----------------------------------------------------------------------------

bool FindApplicationItem(int32_t command, StoredMenuItem* item, bool* found)
{
    // Two answers: the return value says whether the command names a menu of the shown application
    // bars, and found whether the item exists in it.
    if (found)
        *found = false;
    const int16_t id = int16_t(command >> 16);
    if (id < kFirstApplicationMenuId || int32_t(id) >= int32_t(kFirstApplicationMenuId) + kApplicationMenuIdCount)
        return false;
    // The id must belong to a menu installed for the current process; an id from another process's
    // bar does not resolve.
    const int16_t position = ResolveMenuNumber(id);
    int16_t inBar = 0;
    const int16_t bar = position != 0 ? SplitMenuPosition(position, &inBar) : int16_t(0);
    if (bar == 0 || inBar == 0)
        return false;
    int16_t number = int16_t(command & 0xFFFF);
    // Numbers above kApplicationItemBase are brought down to the plain item number.
    if (number > kApplicationItemBase)
        number = int16_t(number - kApplicationItemBase);
    *item = StoredMenuItem {};
    // The item is read only when found is given; without it the item stays blank.
    if (found)
        *found = ReadStoredMenuItem(LoadedBarMenuCopy(bar, inBar), number, item);
    return true;
}

int32_t MenuChoiceNumber(int32_t command)
{
    ProcessMenuState& s = CurrentMenuState();
    CheckBarNumbers(s);
    const int16_t id = int16_t(uint32_t(command) >> 16);
    const int32_t low = command & 0xFFFF;
    // Item numbers above 1000 lose 1000, so 1004 counts as item 4.
    const int32_t item = low > 1000 ? low - 1000 : low;
    const int16_t count = ShownCount(s), own = LoadedCount(s.processBar);
    for (int16_t p = 1; p <= count; ++p)
        if (TbMenu* m = s.installed[size_t(p - 1)]; m && m->id == id)
            return (p <= own ? int32_t(p) : 2048 + (p - own)) * 65536 + item;
    return 0;
}

bool RunApplicationMenuCommand(int32_t command)
{
    StoredMenuItem item;
    bool found = false;
    // False tells the caller that the command is not handled here; true means it is finished with,
    // even if nothing ran.
    if (!FindApplicationItem(command, &item, &found))
        return false;
    // Recorded before the item runs, so the method can already read its own choice.
    if (found)
        CurrentMenuState().lastChoice = MenuChoiceNumber(command);
    // Zero takes the highlight off the menu title.
    TbMenuHighlight(0);
    DrawProcessMenuBar();
    if (!found)
        return true; // no such item: nothing happens
    if (item.method[0] == 0) {
        // An item without a method or an action of its own leaves the application: back
        // to the design environment with design access, else the program quits. Other
        // standard actions are the system menus' commands, not built here: the caller
        // tells the user so.
        if (item.action == kActionQuit) {
            PostQuitRequest();
            return true;
        }
        if (item.action != kActionNone && item.action != kActionLeave)
            return false;
        // With design access the handler decides if there is one; otherwise the process's bars are
        // removed before the design bar is installed. Without design access the program is asked
        // to quit.
        if (HasDesignAccess() && gApplicationLeave) {
            gApplicationLeave();
        } else if (HasDesignAccess()) {
            RemoveProcessMenuBars();
            InstallMenuBar(kDesignMenuBar);
        } else {
            PostQuitRequest();
        }
        return true;
    }
    // Tested before looking for the method, so a refused user gets the message even when the
    // method does not exist.
    if (!UserInGroup(item.access, nullptr)) {
        TellAccessRefused();
        return true;
    }
    const std::string name(reinterpret_cast<const char*>(item.method + 1), item.method[0]);
    // A missing method counts as handled, with no message from here.
    if (!gDatabaseServices.MethodExists(name))
        return true;
    if (item.flags & kStoredItemNewProcess) {
        // Gives ML_1, ML_2 and so on for the life of the program; a launch that fails uses up its
        // number too.
        const std::string processName = "ML_" + std::to_string(++gItemProcessCounter);
        Str255 pname = {};
        pname[0] = uint8_t(std::min<size_t>(processName.size(), 31));
        std::memcpy(pname + 1, processName.data(), pname[0]);
        // Must be set before the launch, because the new process reads it as its first step. If
        // the launch fails the slot is emptied again.
        PendingItemMethod() = name;
        const int16_t process =
            LaunchProcess(RunItemProcess, 1, GetProcessStackSize(kMenuItemProcessStackKind), pname, false, 0);
        if (process != 0)
            SetProcessType(process, kMenuItemProcessType);
        else
            PendingItemMethod().clear();
    } else {
        gDatabaseServices.RunProjectMethod(name);
    }
    return true;
}

void SetApplicationLeaveHandler(void (*leave)()) { gApplicationLeave = leave; }

// states is indexed by action number from 1 to 33, so it needs at least 34 bytes. 0 disables, 1
// enables, and another value leaves the item as it is.
void ApplyActionStatesToShownMenus(const uint8_t* states)
{
    bool changed = false;
    // Runs over all possible positions; those beyond the shown menus give bar 0 and are skipped.
    for (int16_t position = 1; position <= kInstalledMenuPositions; ++position) {
        int16_t inBar = 0;
        const int16_t bar = SplitMenuPosition(position, &inBar);
        if (bar == 0 || inBar == 0)
            continue;
        Handle copy = LoadedBarMenuCopy(bar, inBar);
        TbMenu* menu = LoadedBarMenu(bar, inBar);
        if (!copy || !menu)
            continue;
        const int16_t count = StoredMenuItemCount(copy);
        for (int16_t i = 1; i <= count; ++i) {
            StoredMenuItem item;
            if (!ReadStoredMenuItem(copy, i, &item) || item.action < 1 || item.action > 33)
                continue;
            const uint8_t state = states[item.action];
            const bool enabled = TbMenuItemIsEnabled(menu, i);
            // Only the toolbox menu changes. The working copy keeps its flags, so
            // RefreshToolboxMenu brings the stored state back.
            if (state == 0 && enabled) {
                TbMenuItemDisable(menu, i);
                changed = true;
            } else if (state == 1 && !enabled) {
                TbMenuItemEnable(menu, i);
                changed = true;
            }
        }
    }
    // One redraw for the whole pass, and none when every item already had its state.
    if (changed)
        DrawProcessMenuBar();
}

namespace {

// What record entry reads of an application item.
bool FindEntryMenuItem(int32_t command, EntryMenuItem* out)
{
    StoredMenuItem item;
    bool found = false;
    // Both answers must be yes here: an application menu without that item gives false.
    if (!FindApplicationItem(command, &item, &found) || !found)
        return false;
    *out = EntryMenuItem {};
    out->flags = item.flags;
    out->action = item.action;
    out->access = item.access;
    // Length byte and up to 31 characters, 32 bytes in all.
    std::memcpy(out->method, item.method, size_t(std::min<int>(item.method[0], 31)) + 1);
    const int16_t position = ResolveMenuNumber(int16_t(uint32_t(command) >> 16));
    int16_t inBar = 0;
    // Tells whether the choice came from the process's bar or the form's, by the number of the
    // bar.
    out->bar = position != 0 ? SplitMenuPosition(position, &inBar) : int16_t(0);
    return true;
}

// A key typed with the command key: the enabled menu item that has it.
int32_t MenuCommandOfCommandKey(const TbEventRecord& event)
{
    if (!(event.modifiers & kModifierCommand))
        return 0;
    // A letter typed with Control may arrive as its control character.
    const uint8_t c = uint8_t(event.message & 0xFF);
    // Control characters 1 to 26 are turned back into letters, so 17 becomes 'Q'. The result has
    // the menu id in the high word, and 0 means no item has the key.
    return TbMenuKey(c >= 1 && c <= 26 ? uint8_t('A' + c - 1) : c);
}

} // namespace

MenuToolBarLink& TheMenuToolBarLink()
{
    // The functions in the link may be unset, so they are tested before each use here.
    static MenuToolBarLink link;
    return link;
}

// --- Start ---------------------------------------------------------------------------------------------------------

namespace {

ProcessMenuState* MenuStateOfProcess(int16_t process)
{
    // Zero means the running process. Its state is returned by the same address as
    // CurrentMenuState gives, which changeBar relies on to tell the two cases apart.
    if (process == 0 || process == CurrentProcessNumber())
        return &CurrentMenuState();
    taskuser* record = LiveTaskUser(process);
    return record ? &record->menus : nullptr;
}

// The language's menu commands reach the process's bar through these.
void FillMenuServices()
{
    gMenuServices.menuAt = [](int16_t process, int16_t position) -> TbMenu* {
        ProcessMenuState* s = MenuStateOfProcess(process);
        // Positions count from 1, first the process's menus and then the form's. A process without
        // a live record has none.
        if (!s || position < 1 || position > kInstalledMenuPositions)
            return nullptr;
        return s->installed[size_t(position - 1)];
    };
    gMenuServices.menuCount = [](int16_t process) -> int16_t {
        ProcessMenuState* s = MenuStateOfProcess(process);
        if (!s)
            return 0;
        int16_t count = 0;
        // Counts up to the first empty position.
        while (count < kInstalledMenuPositions && s->installed[size_t(count)])
            ++count;
        return count;
    };
    gMenuServices.redraw = [](int16_t process) {
        // DrawProcessMenuBar judges by the running process, so it cannot serve for another one;
        // there the bar is invalidated directly.
        if (process == 0 || process == CurrentProcessNumber())
            DrawProcessMenuBar();
        else
            TbMenuBarInvalidate();
    };
    // Another process's bar is built in that process: its record holds the number only
    // for its next build, so the bar of the running process alone changes at once.
    gMenuServices.changeBar = [](int16_t process, int16_t bar, bool keep) {
        // False is kept for a bar that does not exist or has no resource. A process that is gone
        // answers true, with nothing done.
        if (!InRange(bar) || StructureMenuBarResource(bar) < 0)
            return false;
        ProcessMenuState* s = MenuStateOfProcess(process);
        if (!s)
            return true;
        // With keep, a bar already set is not built again.
        if (keep && s->processBar == bar)
            return true;
        if (s != &CurrentMenuState()) {
            s->processBar = bar;
            return true;
        }
        // The highlight is taken off before the bar's menus are replaced.
        TbMenuHighlight(0);
        s->processBar = bar;
        InstallProcessMenuBar();
        TbMenuBarInvalidate();
        return true;
    };
    gMenuServices.barOfName = [](ConstStringPtr name) -> int16_t {
        // Names belong to resources, not to bar numbers, so the id found is looked up in the
        // table. The first bar with that resource is returned, and 0 if none has it.
        const int16_t id = PseudoGetIDByName(kMenuBarType, name, true);
        for (int16_t n = 1; n <= StructureMenuBarCount(); ++n)
            if (StructureMenuBarResource(n) == id)
                return n;
        return 0;
    };
}

} // namespace

void StartProcessMenuBars()
{
    // From here on the other layers reach the menu bars through their service tables, so this must
    // run before a database is opened if its bars are to load.
    TheDatabaseOpenServices().LoadMenuBars = [] { return LoadStructureMenuBars(); };
    TheListServices().DrawProcessMenuBar = InstallStandardBar;
    TheMenuBarServices().runApplicationCommand = RunApplicationMenuCommand;
    FillMenuServices();
    TheProcessEndServices().releaseMenuBars = ReleaseBarsOfEndingProcess;
    // A form's menu bar shows behind the process's own.
    TheEntryServices().InstallMenuBar = SetFormMenuBar;
    TheEntryServices().HighlightMenu = HighlightMenu;
    TheEntryServices().FindMenuItem = FindEntryMenuItem;
    // Wrapped because this slot takes a function without a result.
    TheEntryServices().RunMenuItemInNewProcess = [](int32_t command) { RunApplicationMenuCommand(command); };
    TheEntryServices().MenuCommandOfKey = MenuCommandOfCommandKey;
    TheEntryServices().ApplyActionStatesToMenus = ApplyActionStatesToShownMenus;
    // What was loaded belongs to the structure: it goes as the structure closes. A
    // start after a reopen finds its wrapper in place.
    auto* closing = gDatabaseServices.StructureClosing.target<void (*)()>();
    // Wrapping a second time would store ClosingWithMenus as its own predecessor, and closing
    // would then call itself without end.
    if (!closing || *closing != ClosingWithMenus) {
        gClosingBefore = gDatabaseServices.StructureClosing;
        gDatabaseServices.StructureClosing = ClosingWithMenus;
    }
}

void StopProcessMenuBars()
{
    // The language's commands are cut off before the menus they would reach are released.
    gMenuServices = MenuServices {};
    ReleaseStructureMenuBars();
    // A freshly made service object supplies the default for the slot, so callers find what was
    // there before any start.
    TheDatabaseOpenServices().LoadMenuBars = DatabaseOpenServices {}.LoadMenuBars;
    TheListServices().DrawProcessMenuBar = ListServices {}.DrawProcessMenuBar;
    // Cleared only while it is still ours; a handler installed by someone else since stays.
    if (TheMenuBarServices().runApplicationCommand == RunApplicationMenuCommand)
        TheMenuBarServices().runApplicationCommand = nullptr;
    TheEntryServices().InstallMenuBar = EntryServices {}.InstallMenuBar;
    TheEntryServices().HighlightMenu = EntryServices {}.HighlightMenu;
    TheEntryServices().FindMenuItem = EntryServices {}.FindMenuItem;
    TheEntryServices().RunMenuItemInNewProcess = EntryServices {}.RunMenuItemInNewProcess;
    TheEntryServices().MenuCommandOfKey = EntryServices {}.MenuCommandOfKey;
    TheEntryServices().ApplyActionStatesToMenus = EntryServices {}.ApplyActionStatesToMenus;
    if (TheProcessEndServices().releaseMenuBars == ReleaseBarsOfEndingProcess)
        TheProcessEndServices().releaseMenuBars = nullptr;
    auto* closing = gDatabaseServices.StructureClosing.target<void (*)()>();
    // The earlier handler comes back only while ours is the one in the slot.
    if (closing && *closing == ClosingWithMenus)
        gDatabaseServices.StructureClosing = gClosingBefore;
    gClosingBefore = nullptr;
}
