// The built-in TCP/IP component, id 2: the whole selector interface of the host
// over the socket layer. This file serves the component's entry, its state and
// options, name resolution and the plain TCP connections that the web server and
// the HTTP client use; client/server links, channels, serving, discovery and server
// lists are TcpLinks, the server chooser ServerChooser. With no crypto library every
// connection is plain.
//
// All progress happens in the polling selectors (1, 14, 15): a receive or send
// answers 1 and completes its block later, from a poll.
#pragma once

#include "net/transport/NetCallBlock.h"

#include <cstddef>
#include <cstdint>

// The "net_c32" entry of the built-in component.
void TcpComponentMain(NetCallBlock* block);

// The component's display name, a Pascal string.
const uint8_t* TcpComponentName();

inline constexpr uint16_t kTcpDefaultServerPort = 19813;
inline constexpr uint16_t kTcpDefaultWebPort = 80;
inline constexpr uint16_t kTcpDefaultSslPort = 443;
inline constexpr int32_t kTcpDefaultIdleTimeout = 15;
// The web listener's connections whose request head is still coming: at most these many
// from one client address and in all; past either, the oldest unfinished head is closed.
// A connection is announced (and takes a connection process) only once its head has
// arrived whole, or filled the receive buffer, within the head time-out.
inline constexpr size_t kTcpMostHeadsPerAddress = 32;
inline constexpr size_t kTcpMostHeads = 256;
inline constexpr int32_t kTcpHostVersionWithSecurity = 1647;

// Live instances (selector 0 to selector 2).
int32_t TcpComponentInstances();
// Connections of an instance (plain and encrypted), for tests and statistics.
int32_t TcpComponentConnectionCount(const void* componentData);

// A Pascal name with an optional ",port" or ":port" as a new address record of
// protocol 6, or null when neither a dotted decimal text nor a host lookup gives an
// address. The record is freed with FreeNetAddress.
NetAddress* ResolveNetAddress(const uint8_t* name, uint16_t defaultPort);
void FreeNetAddress(NetAddress* address);
// A new address record of protocol 6 (IPv4 in network order), freed with FreeNetAddress.
NetAddress* NewNetAddress(uint32_t ipv4, uint16_t port);

// Client/server links of an instance, for tests.
int32_t TcpComponentLinkCount(const void* componentData);
