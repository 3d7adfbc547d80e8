#include "net/web/BrowserLaunch.h"

#include "framework/core/VText.h"
#include "host/Process.h"
#include "host/Settings.h"
#include "net/web/WebServer.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kMaxCommand = 255;
constexpr const char* kDefaultOpener = "xdg-open";

struct BrowserState {
    bool read = false;
    std::string command;
};

BrowserState& State()
{
    static BrowserState state;
    return state;
}

bool StartsWithMailto(const std::string& url)
{
    static const char kScheme[] = "mailto:";
    if (url.size() < sizeof kScheme - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof kScheme; ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i])
            return false;
    return true;
}

bool Spawn(const std::string& program, const std::string& argument)
{
    HostProcessOptions options;
    options.arguments = { program, argument };
    HostProcess process;
    std::string reason;
    if (process.Start(options, reason) != 0) {
        std::fprintf(stderr, "7q: cannot open %s with %s: %s\n", argument.c_str(), program.c_str(), reason.c_str());
        return false;
    }
    return true; // a browser runs on its own; the child is reaped later
}

} // namespace

std::string ParseBrowserCommand(const std::string& value)
{
    if (!value.empty() && value[0] == '"') {
        const size_t close = value.find('"', 1);
        if (close != std::string::npos)
            return value.substr(1, close - 1);
    }
    const size_t slash = value.find_last_of("\\/");
    if (slash != std::string::npos) {
        const size_t blank = value.find(' ', slash);
        if (blank != std::string::npos)
            return value.substr(0, blank);
    }
    return value;
}

const std::string& GetBrowserCommand()
{
    BrowserState& s = State();
    if (!s.read) {
        s.read = true;
        SettingsStore store(SettingsStore::UserFilePath());
        std::string value;
        if (store.GetString("http\\shell\\open\\command", "", value) == SettingsStatus::Ok)
            s.command = ParseBrowserCommand(value).substr(0, kMaxCommand);
    }
    return s.command;
}

void ForgetBrowserCommand() { State() = BrowserState {}; }

bool OpenURL(const std::string& url)
{
    // A browser or the opener would read a leading "-" as one of its options.
    if (url.empty() || url[0] == '-') {
        std::fprintf(stderr, "7q: cannot open \"%s\": it is not an address\n", url.c_str());
        return false;
    }
    if (StartsWithMailto(url))
        return Spawn(kDefaultOpener, url);
    const std::string& browser = GetBrowserCommand();
    return Spawn(browser.empty() ? kDefaultOpener : browser, url);
}

std::string LocalWebHomeURL(int32_t port)
{
    std::string url = "http://127.0.0.1";
    if (port != 80 && port > 0)
        url += ":" + std::to_string(port);
    return url + "/";
}

bool OpenLocalWebHome()
{
    ReadWebServerProperties();
    const WebServerState& s = TheWebServer();
    // The port the running listener took is the one to show.
    return OpenURL(LocalWebHomeURL(s.listenerProcess > 0 && s.listenPort > 0 ? s.listenPort : s.webPort));
}

namespace {

// 264: the URL in the handle at 266, a text of the Mac set.
void ServeOpenURL(PluginParamBlock& block)
{
    Handle text = ApiHandleArgument(block, kPbHandle);
    if (text == nullptr)
        return;
    VText url;
    url.FromBytes(*text, 0, TbHandleGetSize(text), kCharSetMac);
    std::string bytes(size_t(url.GetLength()) * 4 + 1, '\0');
    url.ToCString(bytes.data(), int32_t(bytes.size()), kCharSetUtf8);
    bytes.resize(std::strlen(bytes.c_str()));
    // A URL that could not be handed over is no success.
    if (!OpenURL(bytes))
        block.SetInt16(kPbError, -1);
}

} // namespace

void InstallBrowserLaunch() { RegisterApiService(kApiOpenURL, ServeOpenURL); }
