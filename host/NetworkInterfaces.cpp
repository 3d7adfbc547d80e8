// The machine's interface addresses.
#include "host/NetworkInterfaces.h"

#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

// Walks the system's interface list once and keeps the distinct IPv4 addresses of running
// interfaces in host byte order, then renders such a number as dotted text; a failed query gives
// the same empty answer as a machine with no address.
std::vector<uint32_t> HostLocalIPv4Addresses()
{
    std::vector<uint32_t> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* at = list; at != nullptr; at = at->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before the
        // family is read.
        if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET || (at->ifa_flags & IFF_UP) == 0)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(at->ifa_addr);
        const uint32_t address = ntohl(in->sin_addr.s_addr);
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    ::freeifaddrs(list);
    return addresses;
}

std::string HostDottedAddress(uint32_t address)
{
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.'
        + std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}
