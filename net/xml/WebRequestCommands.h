// Commands for methods that run inside the web server: what the SOAP call being served
// asks (784), the page tags expanded in a text (816), and texts converted with the
// server's ISO-8859-1 tables (519, 520). The server's parts are reached through the web
// text services.
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdSoapRequestInfo = 784, kCmdProcessTagsInText = 816;
// The system text to ISO-8859-1 and back through the web server's tables.
inline constexpr int16_t kCmdMacToIso = 519, kCmdIsoToMac = 520;

void RegisterWebRequestCommands();
void UnregisterWebRequestCommands();
