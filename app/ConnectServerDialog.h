// The connect-to-server dialog: the user picks a database server from the saved
// connections (favourites), from the servers that answer on TCP/IP, IPX or ADSP, or by
// typing an address. It is the internal form "AssistantOpenClient" run through the
// dialog provider; the code reads and writes its variables by name:
//   a list L: its elements in "L.items" (app/DialogArrays.h), the selected element
//   (from 1, 0 none) in "L"; "<object>.enabled" "0" or "1"; the page shown in "_page";
//   the object with the focus in "_focus"; the tab labels in "fTab.items" and the tab
//   clicked in "fTab".
// The form's answer names the object that ended a round: an object event ("fTab",
// "tNBPList", "bUp", "bDown", "bDelete@", "bQuit"), "<list>.double" for a double
// click, "bOK" or anything else for the dialog's acceptance. Every round first polls
// the page's lookup (the dialog's timer).
//
// Saved connection: a file of the connection favourites folder (app/ApplicationFolders.h
// kind 15) named after the server, 148 bytes:
//   0   address, Pascal string (at most 80 characters) in 81 bytes
//   82  Pascal string, written empty, in 31 bytes
//   114 Pascal string, written as 14 "*", in 31 bytes
//   146 protocol id, 16-bit little-endian
// every other byte 0. Its modification time tells which was used last. A server name
// is a file name only when it is one path component: not empty, not "." or "..", no
// "/", no NUL or other control character; it is opened inside the folder, never
// through a symbolic link.
#pragma once

#include "host/DialogProvider.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kConnectServerForm = "AssistantOpenClient";
inline constexpr int16_t kConnectTabLabels = 1098;
inline constexpr size_t kFavouriteSize = 148;
inline constexpr size_t kFavouriteAddressMax = 80;

struct Favourite {
    std::string name;     // the file name (the server's name)
    std::string address;
    int16_t protocol = 0;
};

// The 148-byte record of a favourite; false when the address does not fit.
bool EncodeFavourite(const std::string& address, int16_t protocol, std::array<uint8_t, kFavouriteSize>& out);
// False when a length byte runs past its field.
bool DecodeFavourite(const uint8_t* bytes, size_t size, std::string& address, int16_t& protocol);
bool FavouriteNameAllowed(const std::string& name);

class DBOpenDialogClient {
public:
    explicit DBOpenDialogClient(bool startOnPage2);
    ~DBOpenDialogClient();
    DBOpenDialogClient(const DBOpenDialogClient&) = delete;
    DBOpenDialogClient& operator=(const DBOpenDialogClient&) = delete;

    // True when a protocol was chosen.
    bool GetServerChoice(int16_t& protocol, std::string& name, std::string& address) const;

    bool DoModal();
    // The hooks of the modal run.
    void PreOpen();
    void Open();
    void ObjectEvent(const std::string& object);
    void Timer();
    bool DoubleClick(const std::string& object);
    void Accepted();

    DialogVariables& Variables() { return fVars; }
    int32_t Page() const { return fPage; }
    // The favourites read by PreOpen, in folder order.
    const std::vector<Favourite>& Favourites() const { return fFavourites; }
    // The clock (ticks); tests drive it.
    std::function<uint32_t()> ticks;

private:
    int16_t ComponentOfPage(int32_t page) const;
    int16_t ProtocolOfPage(int32_t page) const;
    uint32_t& RequestOfPage(int32_t page);
    std::vector<int32_t> ExistingPages() const;
    void GoToPage(int32_t page);
    void EnterPage(int32_t page);
    void CloseRequest(int32_t page);
    void Poll();
    bool ReadChoice();
    void AfterEvent();
    std::vector<std::string> Array(const std::string& name);
    void SetArray(const std::string& name, const std::vector<std::string>& values);
    int32_t Selected(const std::string& name);
    std::array<const char*, 3> ListsOfPage(int32_t page) const;

    int16_t fTcp = 0, fIpx = 0, fAdsp = 0;
    uint32_t fTcpRequest = 0, fIpxRequest = 0, fAdspRequest = 0;
    int32_t fPage = 1;
    int32_t fPolledPage = 0;
    uint32_t fLastLookup = 0;
    int32_t fTimeout = 1000;
    bool fFresh = false;
    std::string fZone;
    int16_t fProtocol = 0;
    std::string fAddress;
    std::string fName;
    bool fEnded = false;
    std::vector<Favourite> fFavourites;
    DialogVariables fVars;
};

// The plug-ins' server connection: the dialog, then a connection to the chosen
// server, again until one succeeds or the user cancels. True with the choice.
bool ChooseAndConnectServer(bool startOnPage2, int16_t& protocol, std::string& name, std::string& address);
