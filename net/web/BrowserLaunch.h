// Opening web pages and mail addresses in the user's own programs. The browser is the
// command of the settings store's key "http\shell\open\command" (its default value, as
// the system's own association would give it), or xdg-open when there is none. The
// URL is always one argument of its own: nothing goes through a shell.
#pragma once

#include <cstdint>
#include <string>

// The program of a stored browser command: the text between quotes when it starts
// with a quoted path, else the text before the blank after the last "\" or "/", else
// the whole text.
std::string ParseBrowserCommand(const std::string& value);
// The browser's program, read once per run (at most 255 characters).
const std::string& GetBrowserCommand();
// Forgets the command read, so the next call reads the store again.
void ForgetBrowserCommand();
// Opens a URL: "mailto:" links (any case) with xdg-open, the others with the browser.
// False, with the reason on the error stream, when the program cannot be started, and
// for an empty text or one that starts with "-" (it would be read as an option).
bool OpenURL(const std::string& url);
// The home page of the program's own web server: "http://127.0.0.1", ":" and the port
// when it is not 80, then "/".
std::string LocalWebHomeURL(int32_t port);
// Opens LocalWebHomeURL of the open database's web port.
bool OpenLocalWebHome();

// The plug-ins' selector 264: opens the URL of the text handle at 266 (the Mac set);
// -1 at 270 when it could not be opened.
inline constexpr int16_t kApiOpenURL = 264;
void InstallBrowserLaunch();
