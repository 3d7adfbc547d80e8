/*
 * Fills the hook tables that the shell, scheduler, XML reader and database code call through, so
 * that they reach the network components, the HTTP and SOAP clients and the crypto library.
 * Installing mostly stores functions: the components and the crypto library load later, when their
 * hooks run. Strings cross to and from the components with a length byte in front, so the lambdas
 * convert between that form and std::string. The release unloads the components before the crypto
 * library whose object they were given.
 */
#include "net/transport/NetTransportStart.h"

#include "net/services/XmlFetchServices.h"
#include "net/transport/HttpClient.h"
#include "net/transport/NetBufferPool.h"

#include "app/ApplicationStart.h"
#include "app/GlobalInit.h"
#include "app/Scheduler.h"
#include "app/services/NetworkServices.h"
#include "engine/database/DatabaseOpen.h"
#include "net/services/TransportServices.h"
#include "net/transport/CryptoBridge.h"
#include "net/transport/NetComponentHost.h"
#include "net/transport/SoapClient.h"
#include "net/transport/SoapCommands.h"
#include "net/xml/XmlStart.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

void InstallNetTransport()
{
    InstallXml();
    // A document a URL names, read into memory for the XML input sources.
    gXmlFetchServices.FetchUrl = [](const std::string& url, std::string& body) {
        HTTP http(url.c_str(), false, "", false, false, true);
        // The request is written into a chain of its own (without one nothing is sent).
        Net_BufferPool chain;
        chain.AddTextSegment(false);
        http.bodyChain = &chain;
        // The status is read only after a send that returned 0. On any failure the caller's body
        // is left as it was.
        if (http.SendRequest(kHttpGet) != 0 || http.GetStatusCode() != 200)
            return false;
        const void* data = nullptr;
        const int32_t length = http.GetResponseBody(&data);
        // A negative length becomes 0 before the cast, which would otherwise turn it into a huge
        // count. An empty answer with status 200 still counts as success.
        body.assign(data ? static_cast<const char*>(data) : "", size_t(length > 0 ? length : 0));
        return true;
    };
    // The proxy settings and the SOAP clients of the processes, from the start on.
    GlobalInitHooksInUse().startSoap = StartSoapClient;
    InstallSoapCommands();
    gNetworkServices.LoadComponents = NetComponentLoader;
    // The reverse of loading: the components go first, then the security object is withdrawn, and
    // only then does the library go, so no reference into an unloaded library stays behind.
    gNetworkServices.UnloadComponents = [] {
        UnloadNetComponents();
        NetSetSecurity(nullptr);
        UnloadCryptoLibrary();
    };
    // The crypto library, once at start-up; the components get its object.
    TheApplicationHooks().loadCryptoAndNetwork = [] {
        LoadCryptoLibrary();
        // CurrentSecurity is asked only after the library has loaded, since the object comes from
        // it.
        NetSetSecurity(CurrentSecurity());
    };
    // The machine's addresses as the TCP/IP component finds them; the host's interface
    // list while no component answers.
    gNetworkServices.LocalAddresses = [] {
        uint32_t addresses[64];
        const int32_t n = NetGetLocalAddresses(addresses, 64);
        if (n <= 0)
            return HostLocalIPv4Addresses();
        // The count is held to the size of the buffer: an answer of 70 copies 64 addresses and
        // does not read past the array.
        return std::vector<uint32_t>(addresses, addresses + std::min<int32_t>(n, 64));
    };
    gTransportServices.CurrentStructureName = [](uint8_t out[256]) {
        const DatabaseContext& c = TheDatabaseContext();
        const std::string name = c.open ? c.structureName : std::string();
        // One length byte and at most 255 characters fill the 256 bytes exactly. With no open
        // database the length is 0, and the bytes after the text are not cleared.
        out[0] = uint8_t(std::min<size_t>(name.size(), 255));
        std::memcpy(out + 1, name.data(), out[0]);
    };
    TheSchedulerHooks().idlePoll = NetSchedulerPoll;
    // Returns 0 with a connection, 1 when none is waiting, -1 without a TCP/IP component, or else
    // the component's own error. The values and the component index are written only on 0.
    gNetworkServices.PollListenerConnection = [](uint32_t* connection, int32_t values[3], int16_t* component) {
        const int16_t index = FindNetComponent(kNetTcpComponentId);
        if (index == 0)
            return int32_t(-1);
        uint32_t node = 0, peer = 0, local = 0;
        *connection = 0;
        const int32_t result = NetAcceptConnection(connection, &node, index, &peer, &local);
        if (result != 0 || *connection == 0)
            return result != 0 ? result : int32_t(1);
        values[0] = int32_t(node);
        values[1] = int32_t(peer);
        values[2] = int32_t(local);
        *component = index;
        return int32_t(0);
    };
    // The connect dialog's server lists and its connection.
    gNetworkServices.FindNetComponent = [](int16_t id) { return FindNetComponent(id); };
    gNetworkServices.ComponentDescription = [](int16_t index) {
        // The buffer starts zeroed, so a call that writes nothing yields an empty name.
        uint8_t name[256] = { 0 };
        NetComponentName(index, name, sizeof name);
        return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
    };
    gNetworkServices.OpenServerList = [](int16_t index) {
        uint32_t session = 0;
        // A session of 0 stands for failure, so callers need no separate error code.
        return NetOpenServerList(index, &session) == 0 ? session : uint32_t(0);
    };
    gNetworkServices.CloseServerList = [](int16_t index, uint32_t request) { NetCloseServerList(index, request); };
    // The string parameter is unnamed because the query does not use it; 0 is passed in its place.
    gNetworkServices.StartServerLookup = [](int16_t index, uint32_t request, const std::string&, int32_t timeout) {
        NetSendServerQuery(index, request, 0, timeout);
    };
    gNetworkServices.ReadServerAnswers = [](int16_t index, uint32_t request) {
        std::vector<ServerRecord> records;
        void* list = nullptr;
        int32_t count = 0;
        if (NetReadServerList(index, request, &list, &count) != 0 || list == nullptr)
            return records;
        const auto* p = static_cast<const uint8_t*>(list);
        // Reads one string and moves past it: a length byte of 3 takes three characters and
        // advances p by 4. The records have no other separators, so the three calls per record
        // must keep their order.
        auto take = [&p] {
            std::string s(reinterpret_cast<const char*>(p + 1), p[0]);
            p += 1 + p[0];
            return s;
        };
        for (int32_t i = 0; i < count; ++i) {
            ServerRecord r;
            r.name = take();
            r.second = take();
            r.address = take();
            records.push_back(std::move(r));
        }
        return records;
    };
    gNetworkServices.ReadZones = [](int16_t index, uint32_t request, std::string& zone) {
        std::vector<std::string> zones;
        void* list = nullptr;
        int32_t count = 0;
        uint8_t current[256] = { 0 };
        // The caller's zone changes only after this check, so a failed read keeps the earlier one.
        if (NetReadServerListEx(index, request, &list, &count, current) != 0 || list == nullptr)
            return zones;
        zone.assign(reinterpret_cast<const char*>(current + 1), current[0]);
        const auto* p = static_cast<const uint8_t*>(list);
        for (int32_t i = 0; i < count; ++i) {
            zones.emplace_back(reinterpret_cast<const char*>(p + 1), p[0]);
            p += 1 + p[0];
        }
        return zones;
    };
    gNetworkServices.ConnectToServer = [](int16_t index, const std::string& address) {
        uint8_t name[256] = { 0 };
        name[0] = uint8_t(std::min<size_t>(address.size(), 255));
        std::memcpy(name + 1, address.data(), name[0]);
        NetAddress* resolved = nullptr;
        int32_t result = NetResolveAddress(name, &resolved, index);
        // A result of 0 without an address is reported as -10021, so that the caller cannot take
        // it for a connection.
        if (result != 0 || resolved == nullptr)
            return result != 0 ? result : int32_t(-10021);
        uint32_t connection = 0, node = 0;
        result = NetConnect(resolved, &connection, &node, index, false);
        // The resolved address serves only the connect call and is given back whether or not that
        // succeeded.
        NetReleaseAddress(resolved, index);
        // The dialog only proves the server answers; the caller opens its own link.
        if (result == 0 && connection != 0)
            NetCloseConnection(connection, index);
        return result;
    };
    // An opening database hands its network settings to the TCP/IP component.
    DatabaseOpenServices& open = TheDatabaseOpenServices();
    open.NetSetReconnection = [](bool on) { NetSetReconnection(on); };
    open.NetSetBroadcast = [](bool on) { NetSetBroadcast(on); };
    open.NetSetServerPort = [](int32_t port) {
        // Ports outside 1 to 65535 leave the component's port alone, though the certificate paths
        // are still loaded. The double cast keeps the 16 bits: 40000 is passed as -25536.
        if (port > 0 && port <= 65535)
            NetSetServerPort(int16_t(uint16_t(port)));
        // The certificate and key beside the structure, and its client/server switch.
        LoadCertificatePaths(TheDatabaseContext().structurePath);
    };
    open.NetSetPublicationName = [](const std::string& name) {
        uint8_t pascal[256] = { 0 };
        pascal[0] = uint8_t(std::min<size_t>(name.size(), 255));
        std::memcpy(pascal + 1, name.data(), pascal[0]);
        NetSetPublicationName(pascal);
    };
    open.NetSetAddressTable = [](const std::vector<std::string>& rules) {
        // The pointers borrow from the strings in rules, and the array itself ends with this call.
        std::vector<const char*> patterns;
        for (const std::string& r : rules)
            patterns.push_back(r.c_str());
        NetSetAddressTable(patterns.data(), int32_t(patterns.size()));
    };
}

void ReleaseNetTransport()
{
    gXmlFetchServices = XmlFetchServices {};
    // Called directly rather than through the hook, in the same order as the hook; the table is
    // emptied only afterwards.
    UnloadNetComponents();
    NetSetSecurity(nullptr);
    UnloadCryptoLibrary();
    TheApplicationHooks().loadCryptoAndNetwork = nullptr;
    gNetworkServices = NetworkServices {};
    ReleaseXml();
    GlobalInitHooksInUse().startSoap = nullptr;
    TheSchedulerHooks().idlePoll = nullptr;
}
