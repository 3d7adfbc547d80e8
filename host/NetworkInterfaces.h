// The machine's own network addresses, as its interfaces carry them now (getifaddrs):
// the IPv4 addresses of the interfaces that are up, loopback included, in the order
// the system lists them and each once. An address is a 32-bit number whose most
// significant byte is the first of its dotted form (127.0.0.1 is 0x7F000001).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint32_t> HostLocalIPv4Addresses();

// "a.b.c.d" of an address.
std::string HostDottedAddress(uint32_t address);
