/*
 * Lets the user choose a server through a form shown in rounds, then saves the choice and connects
 * to it. DoModal fills the form's variables with PreOpen and Open; each round then runs Timer,
 * shows the form and passes the answer to ObjectEvent, followed by Accepted when the dialog ends.
 * The form's state lives as strings in fVars, mostly as parallel lists in which one index
 * describes one server, and ReadChoice turns the current selection into fName, fAddress and
 * fProtocol. Page 1 holds the favourites, pages 2 to 4 the lookups by protocol, page 5 the typed
 * address. A lookup request belongs to its page: EnterPage opens it, Poll reads it, and leaving
 * the page or destroying the dialog closes it.
 */
#include "app/ConnectServerDialog.h"

#include "app/ApplicationFolders.h"
#include "app/ApplicationStart.h"
#include "app/DialogArrays.h"
#include "app/services/NetworkServices.h"
#include "host/SafeFile.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Least distance, in ticks, between two lookups started by Poll; the answers are read on each call
// regardless.
constexpr int32_t kLookupInterval = 600;

std::string ListItem(int16_t list, int16_t item)
{
    // A Pascal string: byte 0 is the length. Zeroed first, so the result is empty if the lookup
    // writes nothing.
    Str255 text = { 0 };
    TbStringListGetItem(text, list, item);
    return TbMacRomanToUtf8(text + 1, text[0]);
}

// The connection favourites folder, open as a descriptor (-1 when it cannot be).
int OpenFavouritesFolder()
{
    const std::string folder = ShellSpecialFolder(kSpecialConnections, true);
    if (folder.empty())
        return -1;
    return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Fills the whole buffer or fails: a file that ends early gives n = 0 and false, a longer one is
// read up to size. pread takes its offset from done, so the descriptor's own position neither
// matters nor moves.
bool ReadAll(int fd, uint8_t* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, buffer + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

bool EncodeFavourite(const std::string& address, int16_t protocol, std::array<uint8_t, kFavouriteSize>& out)
{
    if (address.size() > kFavouriteAddressMax)
        return false;
    // Clearing first zeroes the bytes after each string, so equal input gives equal records.
    out.fill(0);
    out[0] = uint8_t(address.size());
    std::memcpy(out.data() + 1, address.data(), address.size());
    out[82] = 0;
    out[114] = 14;
    std::memset(out.data() + 115, '*', 14);
    // Low byte first whatever the host's byte order: 0x0102 is stored as 02 01. The casts through
    // uint16_t keep the bits of a negative id.
    out[146] = uint8_t(uint16_t(protocol) & 0xFF);
    out[147] = uint8_t(uint16_t(protocol) >> 8);
    return true;
}

bool DecodeFavourite(const uint8_t* bytes, size_t size, std::string& address, int16_t& protocol)
{
    if (bytes == nullptr || size < kFavouriteSize)
        return false;
    // A field of 31 bytes holds its length byte and at most 30 characters, hence the limit of 30.
    // The two strings at 82 and 114 are checked but not returned.
    if (bytes[0] > kFavouriteAddressMax || bytes[82] > 30 || bytes[114] > 30)
        return false;
    address.assign(reinterpret_cast<const char*>(bytes + 1), bytes[0]);
    protocol = int16_t(uint16_t(bytes[146] | bytes[147] << 8));
    return true;
}

bool FavouriteNameAllowed(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    // The unsigned type matters: where char is signed, UTF-8 bytes from 0x80 up would be negative,
    // compare below 0x20 and rule out every accented name.
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

DBOpenDialogClient::DBOpenDialogClient(bool startOnPage2)
{
    ticks = TbTicksGet;
    // A component of 0 means the protocol is not available; its tab, its page and the favourites
    // that use it are then left out.
    fTcp = gNetworkServices.FindNetComponent(kNetTcpId);
    fIpx = gNetworkServices.FindNetComponent(kNetIpxId);
    fAdsp = gNetworkServices.FindNetComponent(kNetAdspId);
    if (startOnPage2)
        fPage = 2;
}

DBOpenDialogClient::~DBOpenDialogClient()
{
    for (int32_t page : { 2, 3, 4 })
        CloseRequest(page);
}

bool DBOpenDialogClient::GetServerChoice(int16_t& protocol, std::string& name, std::string& address) const
{
    // All three outputs are written even when the answer is false. Name and address are cut to 255
    // bytes.
    protocol = fProtocol;
    name = fName.substr(0, 255);
    address = fAddress.substr(0, 255);
    return fProtocol != 0;
}

std::vector<std::string> DBOpenDialogClient::Array(const std::string& name)
{
    return SplitDialogArray(fVars[name + ".items"]);
}

void DBOpenDialogClient::SetArray(const std::string& name, const std::vector<std::string>& values)
{
    fVars[name + ".items"] = JoinDialogArray(values);
}

// Gives an index that is valid for the list, or 0. With three elements "3" gives 3, while "4", "0"
// and text that is no number give 0, so callers may use the result less 1 as an index once they
// have ruled out 0.
int32_t DBOpenDialogClient::Selected(const std::string& name)
{
    const int32_t n = std::atoi(fVars[name].c_str());
    return n >= 1 && size_t(n) <= Array(name).size() ? n : 0;
}

int16_t DBOpenDialogClient::ComponentOfPage(int32_t page) const
{
    return page == 2 ? fTcp : page == 3 ? fIpx : page == 4 ? fAdsp : int16_t(0);
}

int16_t DBOpenDialogClient::ProtocolOfPage(int32_t page) const
{
    return page == 2 ? kNetTcpId : page == 3 ? kNetIpxId : page == 4 ? kNetAdspId : int16_t(0);
}

uint32_t& DBOpenDialogClient::RequestOfPage(int32_t page)
{
    // Pages without a lookup get this dummy, set to 0 again on each call. CloseRequest can
    // therefore be called for page 1 or 5 and finds nothing to close.
    static uint32_t none;
    none = 0;
    return page == 2 ? fTcpRequest : page == 3 ? fIpxRequest : page == 4 ? fAdspRequest : none;
}

// The name list, the second-text list ("" for ADSP) and the address list of a page.
std::array<const char*, 3> DBOpenDialogClient::ListsOfPage(int32_t page) const
{
    // Page 4 starts at "tNBPList2" because "tNBPList" holds the zones, not the servers. Its empty
    // second name is why loops over these lists test *l before using one.
    switch (page) {
    case 2: return { "tIPList", "tIPList2", "tIPList3" };
    case 3: return { "tIPXList", "tIPXList2", "tIPXList3" };
    case 4: return { "tNBPList2", "", "tNBPList3" };
    default: return { "tFavoris", "tFavoris2", "tFavoris3" };
    }
}

// The order here must match the tabs Open leaves in "fTab", because a tab number is turned into a
// page by its position in this list. With only TCP present it is 1, 2, 5, so tab 3 means page 5.
std::vector<int32_t> DBOpenDialogClient::ExistingPages() const
{
    std::vector<int32_t> pages { 1 };
    if (fTcp)
        pages.push_back(2);
    if (fIpx)
        pages.push_back(3);
    if (fAdsp)
        pages.push_back(4);
    pages.push_back(5);
    return pages;
}

// Must run before Open, which reads the selection and the page set here.
void DBOpenDialogClient::PreOpen()
{
    for (const char* name : { "tFavoris", "tFavoris2", "tFavoris3", "tIPList", "tIPList2", "tIPList3", "tIPXList",
                              "tIPXList2", "tIPXList3", "tNBPList", "tNBPList2", "tNBPList3" }) {
        fVars[std::string(name) + ".items"] = "";
        fVars[name] = "0";
    }
    if (fTcp)
        fVars["vInfoIP"] = gNetworkServices.ComponentDescription(fTcp);
    if (fIpx)
        fVars["vInfoIPX"] = gNetworkServices.ComponentDescription(fIpx);
    if (fAdsp)
        fVars["vInfoADSP"] = gNetworkServices.ComponentDescription(fAdsp);

    fFavourites.clear();
    std::vector<std::string> names, protocols, addresses;
    int32_t latest = 0;
    struct timespec latestTime {};
    const int dir = OpenFavouritesFolder();
    if (dir >= 0) {
        std::vector<std::string> files;
        // closedir also closes the descriptor the stream was made from, so the stream gets a
        // duplicate and dir stays open for the openat calls below.
        if (DIR* d = fdopendir(dup(dir))) {
            while (const dirent* e = readdir(d))
                if (FavouriteNameAllowed(e->d_name))
                    files.emplace_back(e->d_name);
            closedir(d);
        }
        // readdir promises no order; sorting by bytes makes the list the same on every run.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) {
            // O_NONBLOCK keeps the open from waiting on a FIFO in the folder; the S_ISREG test
            // below then drops whatever is not a regular file.
            const int fd = openat(dir, file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                continue;
            struct stat st {};
            uint8_t bytes[kFavouriteSize];
            Favourite f;
            const bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, bytes, sizeof bytes);
            close(fd);
            if (!read || !DecodeFavourite(bytes, sizeof bytes, f.address, f.protocol))
                continue;
            const int16_t component = f.protocol == kNetTcpId ? fTcp : f.protocol == kNetIpxId ? fIpx
                                      : f.protocol == kNetAdspId ? fAdsp : int16_t(0);
            // A favourite with an unknown protocol, or one whose component is missing, is not
            // listed; its file stays in the folder.
            if (component == 0)
                continue;
            f.name = file;
            fFavourites.push_back(f);
            names.push_back(f.name);
            protocols.push_back(std::to_string(f.protocol));
            addresses.push_back(f.address);
            const bool later = st.st_mtim.tv_sec > latestTime.tv_sec ||
                               (st.st_mtim.tv_sec == latestTime.tv_sec && st.st_mtim.tv_nsec > latestTime.tv_nsec);
            // Keeps the position, counted from 1, of the newest file. The test for 0 takes the
            // first favourite whatever its time, and on equal times the earlier name stays.
            if (latest == 0 || later) {
                latest = int32_t(names.size());
                latestTime = st.st_mtim;
            }
        }
        close(dir);
    }
    SetArray("tFavoris", names);
    SetArray("tFavoris2", protocols);
    SetArray("tFavoris3", addresses);
    fVars["tFavoris"] = std::to_string(latest);
    // With no usable favourite the dialog starts on the TCP/IP page; Open changes that to page 5
    // if TCP is missing.
    if (names.empty())
        fPage = 2;
}

void DBOpenDialogClient::Open()
{
    std::vector<std::string> tabs;
    for (int16_t item = 3; item <= 7; ++item)
        tabs.push_back(ListItem(kConnectTabLabels, item));
    // Tabs are removed from the last to the first so that the remaining indexes still hold:
    // removing index 1 first would move IPX from 2 to 1.
    if (!fAdsp)
        tabs.erase(tabs.begin() + 3);
    if (!fIpx)
        tabs.erase(tabs.begin() + 2);
    if (!fTcp)
        tabs.erase(tabs.begin() + 1);
    SetArray("fTab", tabs);
    // A page whose component is missing is not shown: the manual entry takes its place.
    const std::vector<int32_t> pages = ExistingPages();
    if (std::find(pages.begin(), pages.end(), fPage) == pages.end())
        fPage = 5;
    fVars["_page"] = std::to_string(fPage);
    fVars["fTab"] = std::to_string(std::find(pages.begin(), pages.end(), fPage) - pages.begin() + 1);
    ReadChoice();
    fVars["_focus"] = "bOK";
}

void DBOpenDialogClient::CloseRequest(int32_t page)
{
    // A reference, so the 0 written at the end lands in the page's own field and a second call
    // closes nothing.
    uint32_t& request = RequestOfPage(page);
    if (request != 0)
        gNetworkServices.CloseServerList(ComponentOfPage(page), request);
    request = 0;
}

void DBOpenDialogClient::GoToPage(int32_t page)
{
    // Has to come before fPage changes, as it is the old page's request that is closed. When Timer
    // enters the start page both are equal and nothing is closed.
    if (page != fPage)
        CloseRequest(fPage);
    fPage = page;
    fVars["_page"] = std::to_string(page);
    EnterPage(page);
    fPolledPage = page;
    fLastLookup = 0;
}

void DBOpenDialogClient::EnterPage(int32_t page)
{
    // The first lookup after entering a page uses this shorter timeout; Poll raises it to 3000 for
    // those that follow.
    fTimeout = 1000;
    if (page == 2 || page == 3) {
        if (ComponentOfPage(page) != 0 && RequestOfPage(page) == 0)
            RequestOfPage(page) = gNetworkServices.OpenServerList(ComponentOfPage(page));
    } else if (page == 4) {
        if (fAdsp != 0 && fAdspRequest == 0)
            fAdspRequest = gNetworkServices.OpenServerList(fAdsp);
        if (fAdspRequest != 0) {
            for (const char* name : { "tNBPList", "tNBPList2", "tNBPList3" }) {
                fVars[std::string(name) + ".items"] = "";
                fVars[name] = "0";
            }
            std::vector<std::string> zones;
            for (const std::string& z : gNetworkServices.ReadZones(fAdsp, fAdspRequest, fZone))
                zones.push_back(TbMacRomanToUtf8(z.data(), z.size()));
            std::sort(zones.begin(), zones.end());
            // Without zones the list holds "*" alone, already selected, so there is still a valid
            // element to pick.
            if (zones.empty()) {
                zones = { "*" };
                fVars["tNBPList"] = "1";
            } else {
                const std::string zone = TbMacRomanToUtf8(fZone.data(), fZone.size());
                const auto at = std::find(zones.begin(), zones.end(), zone);
                fVars["tNBPList"] = at == zones.end() ? "0" : std::to_string(at - zones.begin() + 1);
            }
            SetArray("tNBPList", zones);
        }
    } else if (page == 5) {
        // On a change of tab this runs before AfterEvent reads the choice again, so fAddress and
        // fName still hold the server selected on the page just left, and the user can edit them
        // here.
        fVars["vAddress"] = fAddress;
        fVars["vBaseName"] = fAddress.empty() ? std::string() : fName;
        fVars["bOK.enabled"] = "1";
    }
}

bool DBOpenDialogClient::ReadChoice()
{
    fProtocol = 0;
    fAddress.clear();
    if (fPage == 5) {
        fAddress = fVars["vAddress"];
        fName = fVars["vBaseName"];
        // A typed address always counts as TCP/IP. Both fields are needed: if either is empty the
        // whole choice is dropped.
        fProtocol = kNetTcpId;
        if (fAddress.empty() || fName.empty()) {
            fAddress.clear();
            fName.clear();
            fProtocol = 0;
        }
        return !fAddress.empty();
    }
    const auto lists = ListsOfPage(fPage);
    const int32_t selected = Selected(lists[0]);
    // fName is kept here although address and protocol are already cleared. Poll looks for that
    // name in later answers and selects the server again when it reappears.
    if (selected == 0)
        return false;
    const size_t i = size_t(selected - 1);
    const std::vector<std::string> names = Array(lists[0]), addresses = Array(lists[2]);
    fName = names[i];
    fAddress = i < addresses.size() ? addresses[i] : std::string();
    if (fPage == 1) {
        const std::vector<std::string> protocols = Array(lists[1]);
        // Favourites can mix protocols, so on page 1 the id comes from the second list, where
        // PreOpen stored it as a decimal number.
        fProtocol = i < protocols.size() ? int16_t(std::atoi(protocols[i].c_str())) : int16_t(0);
    } else {
        fProtocol = ProtocolOfPage(fPage);
    }
    // Without an address there is no choice: protocol 0 is what makes GetServerChoice answer
    // false.
    if (fAddress.empty())
        fProtocol = 0;
    return !fAddress.empty();
}

void DBOpenDialogClient::Timer()
{
    // fPolledPage starts at 0, which is no page, so the first call always enters the start page
    // and opens its request.
    if (fPage != fPolledPage)
        GoToPage(fPage);
    if ((fPage >= 2 && fPage <= 4) && RequestOfPage(fPage) != 0)
        Poll();
}

void DBOpenDialogClient::Poll()
{
    const int16_t component = ComponentOfPage(fPage);
    const uint32_t request = RequestOfPage(fPage);
    const uint32_t now = ticks();
    // The absolute value in 64 bits copes with the tick counter wrapping: with fLastLookup
    // 4294967000 and now 5 the distance is 4294966995, so a lookup starts at once instead of
    // waiting for the counter to catch up.
    if (std::llabs(int64_t(now) - int64_t(fLastLookup)) > kLookupInterval) {
        fLastLookup = now;
        fFresh = true;
        gNetworkServices.StartServerLookup(component, request, fZone, fTimeout);
        fTimeout = 3000;
    }
    const std::vector<ServerRecord> records = gNetworkServices.ReadServerAnswers(component, request);
    if (records.empty())
        return;
    const auto lists = ListsOfPage(fPage);
    const bool hasSecond = *lists[1] != 0;
    // The old list is emptied only when the first answers to a new lookup arrive, so the servers
    // stay visible in the meantime.
    if (fFresh) {
        fFresh = false;
        for (const char* l : lists)
            if (*l)
                SetArray(l, {});
    }
    std::vector<std::string> names = Array(lists[0]), seconds = hasSecond ? Array(lists[1]) : std::vector<std::string>(),
                             addresses = Array(lists[2]);
    // Brings all three lists to the same length, so that an index found in names is valid in the
    // others. On the ADSP page seconds starts out empty and is filled only for this purpose.
    seconds.resize(names.size());
    addresses.resize(names.size());
    for (const ServerRecord& r : records) {
        const std::string name = TbMacRomanToUtf8(r.name.data(), r.name.size());
        const std::string second = TbMacRomanToUtf8(r.second.data(), r.second.size());
        // Compares with the last entry of the same name. In A, B, A a search for A stops at the
        // first reverse position, and 3 - 0 - 1 gives index 2. A known name is added again only if
        // its address differs and, where there is a second list, its second text differs too.
        const auto last = std::find(names.rbegin(), names.rend(), name);
        bool append = last == names.rend();
        if (!append) {
            const size_t i = size_t(names.rend() - last - 1);
            append = (hasSecond ? seconds[i] != second : true) && addresses[i] != r.address;
        }
        if (append) {
            names.push_back(name);
            seconds.push_back(second);
            addresses.push_back(r.address);
        }
    }
    std::vector<size_t> order(names.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Sorts indexes rather than names so that the three lists can be rearranged alike. Being
    // stable, it keeps entries of the same name in order of arrival.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
    std::vector<std::string> sortedNames, sortedSeconds, sortedAddresses;
    for (size_t i : order) {
        sortedNames.push_back(names[i]);
        sortedSeconds.push_back(seconds[i]);
        sortedAddresses.push_back(addresses[i]);
    }
    SetArray(lists[0], sortedNames);
    if (hasSecond)
        SetArray(lists[1], sortedSeconds);
    SetArray(lists[2], sortedAddresses);
    const auto chosen = std::find(sortedNames.begin(), sortedNames.end(), fName);
    const std::string selection = chosen == sortedNames.end() ? "0" : std::to_string(chosen - sortedNames.begin() + 1);
    for (const char* l : lists)
        if (*l)
            fVars[l] = selection;
    // Only ever enables the button; disabling it is left to AfterEvent.
    if (ReadChoice()) {
        fVars["bOK.enabled"] = "1";
        fVars["_focus"] = "bOK";
    }
}

void DBOpenDialogClient::ObjectEvent(const std::string& object)
{
    if (object == "fTab") {
        const std::vector<int32_t> pages = ExistingPages();
        const int32_t n = std::atoi(fVars["fTab"].c_str());
        if (n >= 1 && size_t(n) <= pages.size())
            GoToPage(pages[size_t(n - 1)]);
    } else if (object == "tNBPList") {
        SetArray("tNBPList2", {});
        SetArray("tNBPList3", {});
        const int32_t zone = Selected("tNBPList");
        if (zone != 0) {
            fZone = Array("tNBPList")[size_t(zone - 1)];
            // Makes the next Poll start a lookup in the new zone without waiting out the interval,
            // once the clock is past 600 ticks.
            fLastLookup = 0;
        }
        fVars["tNBPList2"] = "0";
        fVars["tNBPList3"] = "0";
        fTimeout = 1000;
    } else if (object == "bUp" || object == "bDown") {
        const auto lists = ListsOfPage(fPage);
        if (fPage != 5) {
            const int32_t count = int32_t(Array(lists[0]).size());
            int32_t at = std::atoi(fVars[lists[0]].c_str()) + (object == "bUp" ? -1 : 1);
            // Stops at both ends: at 3 of 3, "bDown" gives 4 and is held at 3. With nothing
            // selected (0) either button selects the first element. For an empty list the result
            // is not used.
            at = std::max(1, std::min(at, count));
            if (count > 0)
                for (const char* l : lists)
                    if (*l)
                        fVars[l] = std::to_string(at);
        }
    } else if (object == "bDelete@" && fPage == 1) {
        // Brings fName in line with the current selection, since it names the file to be deleted.
        ReadChoice();
        const int32_t selected = Selected("tFavoris");
        const int dir = FavouriteNameAllowed(fName) && selected != 0 ? OpenFavouritesFolder() : -1;
        if (dir >= 0) {
            const bool deleted = unlinkat(dir, fName.c_str(), 0) == 0;
            close(dir);
            if (deleted) {
                for (const char* l : { "tFavoris", "tFavoris2", "tFavoris3" }) {
                    std::vector<std::string> items = Array(l);
                    if (size_t(selected) <= items.size())
                        items.erase(items.begin() + (selected - 1));
                    SetArray(l, items);
                }
                const int32_t left = int32_t(Array("tFavoris").size());
                // The next favourite moves up into the selection. Deleting the third of three
                // selects the second, and deleting the only one gives 0, no selection.
                const std::string at = std::to_string(std::min(selected, left));
                for (const char* l : { "tFavoris", "tFavoris2", "tFavoris3" })
                    fVars[l] = at;
            }
        }
    } else if (object == "bOK") {
        fEnded = true;
    } else if (object == "bQuit") {
        // Only posts the event; DoModal goes on with its next round.
        if (TheApplicationHooks().postApplicationEvent)
            TheApplicationHooks().postApplicationEvent(0, kAppEventQuit, 0);
    }
    AfterEvent();
}

void DBOpenDialogClient::AfterEvent()
{
    const bool chosen = ReadChoice();
    // Page 5 keeps the button as EnterPage left it, whatever the fields hold.
    if (fPage != 5) {
        fVars["bOK.enabled"] = chosen ? "1" : "0";
        if (chosen)
            fVars["_focus"] = "bOK";
    }
}

bool DBOpenDialogClient::DoubleClick(const std::string& object)
{
    static const char* const kLists[] = { "tFavoris", "tNBPList2", "tIPList", "tIPList2", "tIPXList", "tIPXList2" };
    if (std::find_if(std::begin(kLists), std::end(kLists), [&](const char* l) { return object == l; }) == std::end(kLists))
        return false;
    return Selected(object) != 0;
}

void DBOpenDialogClient::Accepted()
{
    // A double click gets here without passing through ObjectEvent, so the choice has to be read
    // first.
    ReadChoice();
    if (fAddress.empty() || !FavouriteNameAllowed(fName))
        return;
    const int dir = OpenFavouritesFolder();
    if (dir < 0)
        return;
    if (fPage == 1) {
        // The same bytes written back: only the modification time changes.
        const int fd = openat(dir, fName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        uint8_t bytes[kFavouriteSize];
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, bytes, sizeof bytes) &&
            pwrite(fd, bytes, sizeof bytes, 0) == ssize_t(sizeof bytes))
            futimens(fd, nullptr);
        if (fd >= 0)
            close(fd);
    } else {
        std::array<uint8_t, kFavouriteSize> record;
        // An address over 80 bytes is not saved, but the dialog still ends with it as the choice.
        if (EncodeFavourite(fAddress, fProtocol, record)) {
            const std::string folder = ShellSpecialFolder(kSpecialConnections, true);
            ReplaceFileSafely(folder + "/" + fName, record.data(), record.size(), 0600);
        }
    }
    close(dir);
}

bool DBOpenDialogClient::DoModal()
{
    PreOpen();
    Open();
    static const char* const kObjects[] = { "fTab", "tNBPList", "bUp", "bDown", "bDelete@", "bQuit" };
    for (;;) {
        Timer();
        const FormDialogAnswer answer = RunFormDialog(kConnectServerForm, fVars);
        if (!answer.accepted)
            return false;
        const std::string& button = answer.button;
        const std::string suffix = ".double";
        // Cuts the suffix off: "tIPList.double" has 14 characters, the suffix 7, which leaves
        // "tIPList". A double click on another list, or with nothing selected, just starts another
        // round.
        if (button.size() > suffix.size() && button.compare(button.size() - suffix.size(), suffix.size(), suffix) == 0) {
            if (DoubleClick(button.substr(0, button.size() - suffix.size()))) {
                Accepted();
                return true;
            }
            continue;
        }
        if (std::find(std::begin(kObjects), std::end(kObjects), button) != std::end(kObjects)) {
            ObjectEvent(button);
            continue;
        }
        ObjectEvent("bOK");
        Accepted();
        return true;
    }
}

bool ChooseAndConnectServer(bool startOnPage2, int16_t& protocol, std::string& name, std::string& address)
{
    for (;;) {
        // A new dialog for each attempt reads the favourites again. Accepted has stored the server
        // before the connection is tried, so one that failed can already be among them. The dialog
        // lives to the end of the round, so its lookup request is still open during
        // ConnectToServer.
        DBOpenDialogClient dialog(startOnPage2);
        if (!dialog.DoModal())
            return false;
        // Accepting without a usable choice brings the dialog back with no message. The outputs
        // count only when the function answers true: after a cancel they may still hold an earlier
        // round's server.
        if (!dialog.GetServerChoice(protocol, name, address))
            continue;
        const int16_t component = gNetworkServices.FindNetComponent(protocol);
        if (component != 0 && gNetworkServices.ConnectToServer(component, address) == 0)
            return true;
        Str255 text = { 0 };
        TbStringListGetItem(text, kConnectTabLabels, 8);
        AlertDialog(text);
    }
}
