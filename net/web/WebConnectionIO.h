// Connection input and output of a web connection process: ReadRequest collects the
// received bytes into the process's request buffer up to a marker or a count, and
// Send / SendRaw write bytes in pieces of 8,192, letting the other processes run
// between pieces. Both go through the network-component host, or through the
// plug-in's web transport when one is installed (plugins/gateway/PluginWebHooks.h).
//
// The first send error sticks in the process's last network error: every later send
// of the same request returns it without sending. While the server stops, sends are
// dropped and answer 0.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct WebProcess;

inline constexpr int32_t kWebSendPiece = 8192;
inline constexpr int32_t kWebMarkerBlock = 32768;
inline constexpr int32_t kWebCountBuffer = 4095;
inline constexpr int32_t kWebReadToMarker = -1;
// ReadRequest: the request grew beyond the maximum request size.
inline constexpr int32_t kWebRequestTooLarge = 1;
// ReadRequest: the head grew beyond kWebHeadMaximum (answered 431 and closed).
inline constexpr int32_t kWebHeadTooLarge = 2;
// ReadRequest: the head did not arrive whole within 'keTI' seconds of its first byte,
// or a body read by count received nothing for 'keTI' seconds.
inline constexpr int32_t kWebHeadTimedOut = 3;
// ReadRequest: the process is asked to end (the server stops, the program quits).
inline constexpr int32_t kWebReadAborted = 4;
// ReadRequest: the request line alone grew beyond kWebHeadMaximum (answered 414 and
// closed; a header field that does is kWebHeadTooLarge).
inline constexpr int32_t kWebRequestLineTooLong = 5;
// A request head is bounded whatever 'rmax' allows.
inline constexpr int32_t kWebHeadMaximum = 65536;
// ReadRequest: a body read by count would take the bodies held by all connections past
// kWebHeldBodiesLimit (answered 503 with "Connection: close"; nothing of it is read).
inline constexpr int32_t kWebBodiesFull = 6;
// The bodies all connection processes hold at once, in bytes: a client that announces a
// large body holds that much only while it fits beside the others.
inline constexpr int64_t kWebHeldBodiesLimit = int64_t(64) << 20;
// A receive result that counts as success.
inline constexpr int32_t kWebReceiveMore = 1024;
inline constexpr int32_t kWebMaxRequestDefault = 2147483647;

// Fills the current process's request buffer; marker is a Pascal string, count -1
// reads up to the marker (the head: at most kWebHeadMaximum bytes, within 'keTI'
// seconds of its first byte); a count read ends after 'keTI' seconds without a byte.
// A wait ends when the process is asked to end. When the
// read had to close the connection to end a wait, the process's connection is 0.
// The result is also the last network error.
int32_t ReadRequest(ConstStringPtr marker, int32_t count);
// Bytes in pieces of 8,192; the last network error. `moreFollows`: the caller sends
// more of the same answer right after, so that the transport need not push a partial
// segment of these bytes on its own (every piece but the last says so in any case).
int32_t Send(const void* bytes, int32_t length, bool moreFollows = false);
int32_t SendRaw(const void* bytes, int32_t length, bool moreFollows = false);
// Whether SendFromFile can be used on the process's connection: the network
// component's own (not a plug-in's transport), not encrypted.
bool CanSendFromFile();
// As SendRaw, for `length` bytes of an open file from `offset`, copied by the system.
int32_t SendFromFile(int file, int64_t offset, int32_t length, bool moreFollows);
// Counts a sent piece; yields when the slice is over after 2 x the send-yield setting
// pieces (every piece when it is 0).
void CountSendPiece();

// The bytes of request bodies held now, and the release of a process's share (the
// request is over, or the process ends).
int64_t WebHeldBodyBytes();
void ReleaseHeldBody(WebProcess& web);

// Set while the web server stops (sends are dropped).
bool& WebServerStopping();
// 'rmax', or the default when the setting is 0.
int32_t MaxRequestSize();
