// The commands on the application's windows, the screens, the fonts, the clock and
// the conversion of texts between the program's character set with CR line ends and
// the Windows character set with CR LF line ends.
#pragma once

#include <cstdint>
#include <string>

// The conversions, on bytes: CR becomes CR LF and the ellipsis three periods; LF is
// dropped on the way back.
std::string MacToWindowsText(const std::string& text);
std::string WindowsToMacText(const std::string& text);

void InstallScreenCommands();
