// Two commands for methods that run inside the web server: what the SOAP call being
// served asks (784) and the page tags expanded in a text (816). The server's parts
// are reached through the web text services.
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdSoapRequestInfo = 784, kCmdProcessTagsInText = 816;

void RegisterWebRequestCommands();
void UnregisterWebRequestCommands();
