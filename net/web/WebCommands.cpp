#include "net/web/WebCommands.h"

#include "app/ProcessLaunch.h"
#include "framework/memory/LastError.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "net/web/BrowserLaunch.h"
#include "net/web/FormVariables.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebContexts.h"
#include "net/web/WebFolder.h"
#include "net/web/WebPageCache.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Rows per page and the most page links of the list page a context shows, and with a
// third value the 'PICT' of the structure that marks each row. Only a context keeps
// them; elsewhere the command does nothing.
void SetWebConnectionValuesBody(CommandCall& call)
{
    if (call.count < 2)
        return;
    const int32_t rows = GetLongParam(call, 1);
    const int32_t links = GetLongParam(call, 2);
    int32_t picture = 0;
    const bool own = GetOptionalLongParam(call, 3, &picture);
    const WebProcess* web = CurrentWebProcess();
    const int32_t index = web ? web->servedContext : 0;
    if (index <= 0 || ContextNumberOf(index) == 0)
        return;
    SetShownPageSize(index, rows);
    SetShownPageLinks(index, links);
    if (own)
        SetShownRowPicture(index, true, int16_t(std::clamp<int32_t>(picture, -32768, 32767)));
}


// --- The answer of the current request -------------------------------------------------

// The web connection process's record while its answer is not sent yet; null elsewhere.
WebProcess* Answering()
{
    WebProcess* web = CurrentWebProcess();
    return web != nullptr && web->context != nullptr && !web->responseSent ? web : nullptr;
}

Handle HandleOf(const std::string& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h != nullptr && !bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

void Replace(Handle& slot, Handle value)
{
    if (slot != nullptr)
        TbHandleDispose(slot);
    slot = value;
}

// A value that would end the header line or the answer's head early.
bool SplitsTheHead(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// A header name: the characters HTTP allows in a token.
bool IsToken(const std::string& name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (c <= 32 || c >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr)
            return false;
    return true;
}

void KeepConnection(CommandCall& call, int16_t n, WebProcess& web)
{
    uint8_t keep = 0;
    if (GetOptionalBooleanParam(call, n, &keep))
        web.context->keepAliveAsked = keep ? 1 : 0;
}

// 617: the web server started; OK when it runs.
void StartWebServerBody(CommandCall&)
{
    const bool running = TheWebServer().listenerProcess != 0 || StartWebServer(false);
    SetOK(running && TheWebServer().listenerProcess != 0);
}

// 619: a file of the web folder as the answer; a name that leaves the folder is refused.
void SendWebFileBody(CommandCall& call)
{
    SetOK(false);
    const std::string name = GetTextParamBytes(call, 1);
    WebProcess* web = Answering();
    if (CommandErrorPending() || web == nullptr || name.empty())
        return;
    std::string normal;
    if (name.find("..") != std::string::npos ||
        !NormalWebPath(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()), normal))
        return;
    WebFileFound found;
    found.withSpec = false;
    int16_t ref = 0;
    if (ResolveWebFilePath(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()), &ref, &found) != 0)
        return;
    TbFileClose(ref);
    if (found.size == 0)
        return;
    Handle page = HandleOf(name);
    if (page == nullptr)
        return;
    KeepConnection(call, 2, *web);
    Replace(web->pendingPage, page);
    web->textPending = 0;
    SetOK(true);
}

// 677: the blob as an HTML answer.
void SendWebBlobBody(CommandCall& call)
{
    SetOK(false);
    LanguageValueRecord value;
    Handle blob = GetBlobParamHandle(call, 1, value);
    WebProcess* web = Answering();
    if (CommandErrorPending() || web == nullptr)
        return;
    const int32_t size = blob ? TbHandleGetSize(blob) : 0;
    Handle copy = TbHandleNew(size);
    if (copy == nullptr) {
        SetLastError(-108);
        return;
    }
    if (size > 0)
        std::memcpy(*copy, *blob, size_t(size));
    KeepConnection(call, 2, *web);
    Replace(web->pendingText, copy);
    std::strcpy(web->pendingTextType, "text/html");
    web->textPending = 1;
    SetOK(true);
}

// 654: the blob as the answer, of the type given (cut to 63 characters; "text/html"
// when none is given); a type that would split the answer's head is refused.
void SendWebBufferBody(CommandCall& call)
{
    SetOK(false);
    LanguageValueRecord value;
    Handle blob = call.count >= 1 ? GetBlobParamHandle(call, 1, value) : nullptr;
    std::string type = call.count >= 2 ? GetTextParamBytes(call, 2) : std::string();
    WebProcess* web = Answering();
    if (CommandErrorPending() || web == nullptr || SplitsTheHead(type))
        return;
    if (type.empty())
        type = "text/html";
    type.resize(std::min<size_t>(type.size(), sizeof web->pendingTextType - 1));
    const int32_t size = blob != nullptr && *blob != nullptr ? TbHandleGetSize(blob) : 0;
    Handle copy = TbHandleNew(size);
    if (copy == nullptr) {
        SetLastError(-108);
        return;
    }
    if (size > 0)
        std::memcpy(*copy, *blob, size_t(size));
    KeepConnection(call, 3, *web);
    Replace(web->pendingText, copy);
    std::memset(web->pendingTextType, 0, sizeof web->pendingTextType);
    std::memcpy(web->pendingTextType, type.data(), type.size());
    web->textPending = 1;
    SetOK(true);
}

// 814: the body of the request the process serves, as text or as the blob's bytes.
void GetWebRequestBodyBody(CommandCall& call)
{
    const WebProcess* web = CurrentWebProcess();
    const Handle body = web != nullptr && web->context != nullptr ? web->context->body : nullptr;
    if (body == nullptr || *body == nullptr || TbHandleGetSize(body) <= 0)
        return;
    const int32_t size = TbHandleGetSize(body);
    if (GetOutParamKind(call, 1) == kLvBlob) {
        Handle copy = TbHandleNew(size);
        if (copy == nullptr) {
            SetLastError(-108);
            return;
        }
        std::memcpy(*copy, *body, size_t(size));
        SetBlobParamHandle(call, 1, copy);
        return;
    }
    SetTextOutParamFromBytes(call, 1, *body, size);
}

// 715: the web folder's path ending with "/": the structure's folder for an empty
// setting or "/"; OK when the folder resolves.
void WebRootFolderBody(CommandCall& call)
{
    SetOK(false);
    (void)ApplyWebFolderSetting(false);
    int16_t volume = kWebFolderInvalidVolume;
    int32_t folder = kWebFolderInvalidFolder;
    CurrentWebFolder(&volume, &folder);
    std::string path;
    const bool resolved = WebFolderPathText(volume, folder, path) == noErr;
    uint8_t text[256] = {};
    if (resolved && TbFileNameFromUtf8((path + "/").c_str(), text) != noErr)
        text[0] = 0;
    SetStringResult(call, text);
    SetOK(resolved && text[0] != 0);
}

// 622: the time-out of the connection, or everybody's outside one.
void SetWebTimeoutBody(CommandCall& call)
{
    const int32_t seconds = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    const int32_t ticks = seconds <= 0 || seconds > kWebNoTimeout / 60 ? kWebNoTimeout : seconds * 60;
    taskuser* me = CurrentTaskUser();
    if (CurrentWebProcess() != nullptr && me != nullptr)
        me->webSettings[0] = ticks;
    else
        TheWebSettings().contextTimeout = ticks;
}

// 639: the home page of the connection, or everybody's outside one.
void SetWebHomePageBody(CommandCall& call)
{
    uint8_t page[256] = {};
    GetStringParam(call, 1, page);
    if (CommandErrorPending())
        return;
    taskuser* me = CurrentTaskUser();
    if (CurrentWebProcess() != nullptr && me != nullptr)
        std::memcpy(me->webHomePage, page, size_t(page[0]) + 1);
    else
        std::memcpy(TheWebSettings().homePage, page, size_t(page[0]) + 1);
}

// 657: a web connection process whose answer is not sent.
void IsWebProcessBody(CommandCall& call) { SetBooleanResult(call, Answering() != nullptr); }

void IsSecureWebConnectionBody(CommandCall& call)
{
    WebProcess* web = CurrentWebProcess();
    SetBooleanResult(call, web != nullptr && web->context != nullptr && web->context->IsSecureConnection());
}

// 659: the answer redirects; a URL with a line end or NUL in it is refused.
void SetWebRedirectBody(CommandCall& call)
{
    SetOK(false);
    std::string url = GetTextParamBytes(call, 1);
    WebProcess* web = Answering();
    if (CommandErrorPending() || web == nullptr)
        return;
    while (!url.empty() && url.back() == '\0')
        url.pop_back();
    if (url.empty() || SplitsTheHead(url))
        return;
    Handle h = HandleOf(url);
    if (h == nullptr)
        return;
    Replace(web->redirectLocation, h);
    SetOK(true);
}

// The texts of a text or string array variable; false for another kind.
bool TextArray(CommandCall& call, int16_t n, std::vector<std::string>& out)
{
    out.clear();
    const int32_t count = GetTextArrayParamSize(call, n);
    if (count < 0)
        return false;
    for (int32_t i = 1; i <= count; ++i) {
        uint8_t s[256] = {};
        GetTextArrayElement(i, s);
        out.emplace_back(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    return true;
}

// 660: headers of the answer, as "name: value" lines or two arrays. A name that is no
// token, or a value that would split the head, refuses the whole call.
void SetWebHeadersBody(CommandCall& call)
{
    SetOK(false);
    std::vector<std::pair<std::string, std::string>> fields;
    if (call.count >= 2) {
        std::vector<std::string> names, values;
        if (!TextArray(call, 1, names) || !TextArray(call, 2, values)) {
            ThrowCommandError(kErrArrayOfOtherKind);
            return;
        }
        if (names.empty()) {
            ThrowCommandError(8);
            return;
        }
        if (names.size() != values.size())
            return;
        for (size_t i = 0; i < names.size(); ++i)
            if (!names[i].empty())
                fields.emplace_back(names[i], values[i]);
    } else {
        const std::string text = GetTextParamBytes(call, 1);
        if (CommandErrorPending())
            return;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 2;
            const size_t colon = line.find(':');
            if (line.empty() || colon == std::string::npos)
                return;
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            fields.emplace_back(line.substr(0, colon), value);
        }
    }
    WebProcess* web = Answering();
    if (web == nullptr || web->context->responseHeader == nullptr)
        return;
    for (const auto& [name, value] : fields)
        if (!IsToken(name) || SplitsTheHead(value))
            return;
    for (const auto& [name, value] : fields)
        web->context->responseHeader->SetField(name.data(), int32_t(name.size()), value.data(), int32_t(value.size()));
    SetOK(true);
}

void StoreTexts(CommandCall& call, int16_t n, const std::vector<std::string>& texts, size_t limit)
{
    ResizeTextArrayParam(call, n, 0);
    for (const std::string& t : texts) {
        const std::string cut = t.substr(0, std::min<size_t>({ limit, t.size(), 255 }));
        uint8_t s[256] = { uint8_t(cut.size()) };
        std::memcpy(s + 1, cut.data(), cut.size());
        AppendTextArrayElement(s);
    }
    StoreArrayParam(call, n);
}

// 697: the request's headers; with two arrays the request line first as "X-METHOD",
// "X-URL" and "X-VERSION".
void GetWebHeadersBody(CommandCall& call)
{
    WebProcess* web = CurrentWebProcess();
    VWebContext* cx = web ? web->context : nullptr;
    std::vector<std::string> names, values, lineNames, lineValues;
    if (cx != nullptr) {
        std::string line = web->request.handle ? std::string(*web->request.handle, size_t(web->request.length)) : "";
        line = line.substr(0, line.find("\r\n"));
        const size_t a = line.find(' '), b = line.rfind(' ');
        if (a != std::string::npos && b != std::string::npos && b > a) {
            lineNames = { "X-METHOD", "X-URL", "X-VERSION" };
            lineValues = { line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1) };
        }
        for (int32_t i = 1; i <= cx->GetHeaderCount(); ++i) {
            std::string name, value;
            if (cx->GetHeaderAt(i, name, value)) {
                names.push_back(name);
                values.push_back(value);
            }
        }
    }
    if (call.count >= 2) {
        lineNames.insert(lineNames.end(), names.begin(), names.end());
        lineValues.insert(lineValues.end(), values.begin(), values.end());
        StoreTexts(call, 1, lineNames, 255);
        if (!CommandErrorPending())
            StoreTexts(call, 2, lineValues, 255);
        return;
    }
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += names[i] + ": " + values[i] + "\r\n";
    SetTextVarParamFromBytes(call, 1, text.data(), int32_t(text.size()));
}

// 683: the names and values of the request's variables.
void GetWebFormVariablesBody(CommandCall& call)
{
    WebProcess* web = CurrentWebProcess();
    std::vector<std::string> names, values;
    if (web != nullptr && web->context != nullptr) {
        if (Handle data = web->context->GetFormData()) {
            ForEachFormVariable(std::string(*data, size_t(TbHandleGetSize(data))),
                                web->context->multipartBoundary
                                    ? std::string(*web->context->multipartBoundary,
                                                  size_t(TbHandleGetSize(web->context->multipartBoundary)))
                                    : std::string(),
                                [&](const std::string& name, const std::string& value, bool) {
                                    names.push_back(name.substr(0, 31999));
                                    values.push_back(value.substr(0, 31999));
                                });
        }
    }
    StoreTexts(call, 1, names, 31999);
    if (!CommandErrorPending())
        StoreTexts(call, 2, values, 31999);
}

// 673: a URL opened in the browser (mail addresses by the system), never through a shell.
void OpenUrlBody(CommandCall& call)
{
    std::string url = GetTextParamBytes(call, 1);
    if (CommandErrorPending() || CurrentWebProcess() != nullptr)
        return;
    while (!url.empty() && url.back() == '\0')
        url.pop_back();
    if (!url.empty() && !SplitsTheHead(url))
        OpenURL(url);
}

// 813: the two texts of the connection's web context.
void SetWebContextTextsBody(CommandCall& call)
{
    WebProcess* web = CurrentWebProcess();
    const std::string first = GetTextParamBytes(call, 1);
    const std::string second = call.count >= 2 ? GetTextParamBytes(call, 2) : std::string();
    if (CommandErrorPending() || web == nullptr || web->context == nullptr)
        return;
    Replace(web->context->pageOverride, HandleOf(first));
    Replace(web->context->pageOverrideExtra, call.count >= 2 ? HandleOf(second) : nullptr);
}

// 634: the server's web folder; an empty text gives back the default folder name.
void SetWebRootBody(CommandCall& call)
{
    uint8_t path[256] = {};
    GetStringParam(call, 1, path);
    const WebProcess* web = CurrentWebProcess();
    if (CommandErrorPending() || (web != nullptr && web->context != nullptr && web->responseSent))
        return;
    if (path[0] == 0)
        TbStringListGetItem(path, kWebFolderNameList, kWebFolderNameItem);
    std::memcpy(TheWebSettings().webFolder, path, size_t(path[0]) + 1);
    if (const OSErr error = ApplyWebFolderSetting(false); error != noErr)
        ThrowCommandErrorCode(error, kWebFolderErrorMessage);
}

// 658: the names and hit counts of the page cache's entries, most found first, and
// how full it is.
void GetWebCacheStatisticsBody(CommandCall& call)
{
    int32_t count = 0, percentage = 0;
    GetWebCacheUsage(&count, &percentage);
    std::vector<std::string> names;
    std::vector<int32_t> hits;
    for (int32_t n = 1; n <= count; ++n) {
        Str255 name = {};
        int32_t h = 0;
        if (!GetWebCacheEntry(n, name, &h))
            break;
        names.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
        hits.push_back(h);
    }
    StoreTexts(call, 1, names, 255);
    if (CommandErrorPending())
        return;
    StoreLongsIntoArrayParameter(call, 2, hits);
    if (CommandErrorPending())
        return;
    SetLongVarParam(call, 3, percentage);
}

// 815: bytes of the method's own straight to the client. The first piece of a request
// opens the answer with its own HTTP head; one that has none ("HTTP/" first) gets a
// status line before its header fields, or a whole plain head before data that has no
// header block. Nothing of the server's own answer follows.
void SendRawWebDataBody(CommandCall& call)
{
    SetOK(false);
    LanguageValueRecord value;
    Handle given = nullptr;
    std::string bytes;
    if (Handle text = GetTextParamHandle(call, 1)) {
        bytes.assign(*text ? *text : "", size_t(TbHandleGetSize(text)));
        TbHandleDispose(text);
    } else {
        given = GetBlobParamHandle(call, 1, value);
        if (given != nullptr && *given != nullptr)
            bytes.assign(*given, size_t(TbHandleGetSize(given)));
    }
    const bool star = call.count >= 2 && IsStarParam(call, 2);
    (void)star; // the piece is written at once either way
    WebProcess* web = CurrentWebProcess();
    if (CommandErrorPending() || web == nullptr || web->context == nullptr)
        return;
    std::string out;
    if (!web->rawStarted && !web->responseSent) {
        if (bytes.rfind("HTTP/", 0) != 0) {
            const size_t colon = bytes.find(':'), end = bytes.find("\r\n\r\n");
            const size_t firstLine = bytes.find("\r\n");
            const bool fields = end != std::string::npos && colon != std::string::npos && colon < firstLine;
            out = fields ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
        }
        web->rawStarted = 1;
    } else if (web->responseSent && !web->rawStarted) {
        return; // the server answered already
    }
    out += bytes;
    if (!out.empty() && SendRaw(out.data(), int32_t(out.size())) != 0)
        return;
    web->responseSent = 1;
    SetOK(true);
}

struct Row {
    int16_t number;
    CommandBody body;
};
const Row kRows[] = {
    { 617, StartWebServerBody },  { 619, SendWebFileBody },        { 677, SendWebBlobBody },
    { 622, SetWebTimeoutBody },   { 639, SetWebHomePageBody },     { 657, IsWebProcessBody },
    { 698, IsSecureWebConnectionBody }, { 659, SetWebRedirectBody }, { 660, SetWebHeadersBody },
    { 697, GetWebHeadersBody },   { 683, GetWebFormVariablesBody }, { 673, OpenUrlBody },
    { 813, SetWebContextTextsBody }, { 634, SetWebRootBody },    { 658, GetWebCacheStatisticsBody },
    { 815, SendRawWebDataBody },  { 654, SendWebBufferBody },      { 814, GetWebRequestBodyBody },
    { 715, WebRootFolderBody },
};

} // namespace

void RegisterWebCommands()
{
    RegisterCommandBody(kCmdSetWebConnectionValues, SetWebConnectionValuesBody);
    for (const Row& row : kRows)
        RegisterCommandBody(row.number, row.body);
}

void UnregisterWebCommands()
{
    if (RegisteredCommandBody(kCmdSetWebConnectionValues) == SetWebConnectionValuesBody)
        RegisterCommandBody(kCmdSetWebConnectionValues, nullptr);
    for (const Row& row : kRows)
        if (RegisteredCommandBody(row.number) == row.body)
            RegisterCommandBody(row.number, nullptr);
}
