/*
 * Chooses the answer to a web request from its URL. A GET is tried against cgi-bin, the built-in
 * commands, home page completion, include pages, statistics and files, in that order, with the
 * connection method as fallback. A POST has its target checked before its body is read, then goes
 * to a form method or to cgi-bin. The handlers share the current WebProcess, whose responseSent
 * flag says that an answer has gone out. A method may leave a redirect, page or text there instead
 * of sending it; ServeMethodAnswer sends that afterwards, so it has to run after the dispatch.
 */
#include "net/web/WebDispatch.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/VSecurityManager.h"
#include "net/services/WebHandlerServices.h"
#include "net/services/WebServerServices.h"
#include "net/transport/HttpFormats.h"
#include "net/transport/NetCallBlock.h"
#include "net/web/VHTTPHeader.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebFileKinds.h"
#include "net/web/WebFolder.h"
#include "net/web/WebPageCache.h"
#include "net/web/WebPageReader.h"
#include "net/web/WebResponses.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"
#include "net/web/WebTextConversions.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Counted text: the first byte holds the length, 2, and the CR LF it counts follows. ReadPostBody
// hands it to ReadRequest.
const uint8_t kLineMarker[] = { 2, '\r', '\n' };

// Looks anywhere in the text and minds the case, unlike the prefix tests made with TextAt.
bool Contains(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }

std::string Dotted(uint32_t address)
{
    return std::to_string(address >> 24 & 0xFF) + "." + std::to_string(address >> 16 & 0xFF) + "." +
           std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Keeps the first 255 bytes of a longer text; ServeCgiBin uses it to bound the fields of the
// program's request.
std::string Cut255(std::string s)
{
    if (s.size() > 255)
        s.resize(255);
    return s;
}

// The first byte is the length and the text starts after it, so zero bytes inside the text are
// kept. A null pointer gives an empty string.
std::string PString(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

void YieldWhenSliceOver()
{
    // Process number 0 does not yield here.
    if (CurrentProcessNumber() != 0)
        YieldIfSliceOver();
}

// The connection method for a URL, through a handle of its own.
int32_t RunConnectionMethod(const std::string& url)
{
    Handle h = HandleOfBytes(url);
    if (h == nullptr)
        return -108;
    const int32_t result = gWebHandlerServices.RunConnectionMethod(h);
    // The handle was made here, so it is released here whatever the method answered.
    TbHandleDispose(h);
    return result;
}

// The kind is 1 for "/7QACTION/" URLs and 0 for the other form posts. A missing URL is refused
// here, but data and boundary are passed on as they come, null included.
int32_t RunWithForm(Handle url, Handle data, Handle boundary, int16_t kind)
{
    if (url == nullptr)
        return -109;
    return gWebHandlerServices.RunURLMethodWithForm(url, data, boundary, kind);
}

// The head written into the response text and sent with the body after it.
int32_t SendWithBody(WebProcess& web, const std::string& body)
{
    // The output buffer is reused, so its length goes back to zero before the head is written;
    // otherwise earlier bytes would go out in front of it.
    web.output.length = 0;
    web.context->responseHeader->WriteHead(&web.output);
    TextBufferAppend(&web.output, body.data(), int32_t(body.size()));
    if (web.output.handle && web.output.error == noErr)
        SendRaw(*web.output.handle, web.output.length);
    else
        web.lastNetError = -108;
    // Set even when the send failed: an answer was attempted, and ServeMethodAnswer must not start
    // a second one on the same connection. The failure itself travels in lastNetError.
    web.responseSent = 1;
    return web.lastNetError;
}

// Echoes the server's date and name and the client's own agent and address as plain text, marked
// no-cache.
int32_t SendWebTest(WebProcess& web)
{
    VWebContext& cx = *web.context;
    Str255 date = {};
    FormatHttpDate(date, kHttpDateNow);
    std::string agent;
    cx.GetHeader("User-Agent", agent);
    const std::string body = "Date: " + PString(date) + "\r\nServer: " + kWebServerName + "\r\nUser-Agent:" + agent +
                             " @ " + Dotted(web.clientAddress) + "\r\n";
    VHTTPHeader& h = *cx.responseHeader;
    h.SetFieldText("Pragma", "no-cache");
    h.SetFieldText("Content-Type", "text/plain");
    // The length is taken from the finished body, so nothing may be added to the text after this
    // line.
    h.SetContentLength(int32_t(body.size()));
    return SendWithBody(web, body);
}

int32_t SendBlank(WebProcess& web)
{
    std::string body;
    for (const char* tag : { "<HTML>", "<HEAD>", "<TITLE>", "&nbsp;", "</TITLE>", "</HEAD>", "<BODY>", "</BODY>",
                             "</HTML>" })
        body += std::string(tag) + "\r\n";
    VHTTPHeader& h = *web.context->responseHeader;
    h.SetFieldText("Content-Type", "text/html;Charset=ISO-8859-1");
    // Every byte sent counts, the line ends too: a kept connection must find the
    // next answer where this one ends.
    h.SetContentLength(int32_t(body.size()));
    return SendWithBody(web, body);
}

// The statistics commands: the user checked against the database's users first.
int32_t ServeStatistics(WebProcess& web, const std::string& path)
{
    VWebContext& cx = *web.context;
    const taskuser* me = CurrentTaskUser();
    VSecurityManager* manager = TheSecurityManager();
    // The check applies only where a password system exists and the current user lacks designFlag.
    // With no manager or no passwords, the page is served to whoever asks.
    if (manager && manager->HasPasswordSystem() && !(me && me->designFlag)) {
        int16_t user = 0;
        if (!manager->FindUser(cx.GetUserName(), user)) {
            // The refusal travels in this flag and not in the result, which stays 0. Only an
            // unknown user name raises the failed login counter here.
            web.refusal = 1;
            ++TheWebServer().failedWebLogins;
            return 0;
        }
        const std::string password = PString(cx.GetPassword());
        // A token is given only when the password fits the user. Its existence is all that matters
        // here, so it is released at once.
        VSecurityToken* token = manager->GetToken(user, &password);
        if (token == nullptr) {
            web.refusal = 1;
            return 0;
        }
        token->Release();
    }
    // Clearing the cache does not end the request: the statistics page is still sent, in the form
    // that "/7QSTATS" gets.
    if (TextAt(path, "/7QCACHECLEAR"))
        ResetWebCache();
    const int32_t result = gWebHandlerServices.SendStatisticsPage(TextAt(path, "/7QHTMLSTATS"));
    if (result == 0)
        web.responseSent = 1;
    return result;
}

// Both ends belong to the range: -10000 and -10051 are network errors, -9999 and -10052 are not.
bool IsNetworkError(int32_t result) { return result >= -10051 && result <= -10000; }

} // namespace

// For a head line "Content-Type: multipart/form-data; boundary=AaB03x" ended by CR, the result is
// "AaB03x". The bytes are copied as they stand, so quotes around the value would stay part of it.
std::string MultipartBoundary(const std::string& head)
{
    // The leading line feed ties the match to the start of a head line, so the same words inside
    // another field's value are not taken.
    const size_t type = FindTextIn(head, "\nContent-Type: multipart/form-data");
    if (type == std::string::npos)
        return {};
    const size_t equal = head.find('=', type);
    if (equal == std::string::npos)
        return {};
    const size_t cr = head.find('\r', equal);
    if (cr == std::string::npos)
        return {};
    // A boundary longer than a head line may hold is none: a cut one would never match.
    const std::string boundary = head.substr(equal + 1, cr - equal - 1);
    return boundary.size() > 255 ? std::string() : boundary;
}

int32_t DispatchGetRequest()
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr || web->context == nullptr)
        return kNetErrConnectionLost;
    VWebContext& cx = *web->context;
    // Both flags are cleared before anything is served. A responseSent left at 1 by an earlier
    // request would make ServeMethodAnswer return without sending.
    web->responseSent = 0;
    web->rawStarted = 0;
    // The handle is lent to the methods below and is not disposed here; the string copy is the one
    // that gets edited.
    Handle urlHandle = cx.GetFullURL();
    if (urlHandle == nullptr)
        return -109;
    YieldWhenSliceOver();
    std::string url = HandleBytes(urlHandle);
    const WebSettings& settings = TheWebSettings();

    // Tested before the commands, so a URL holding this text goes to the program code whatever it
    // starts with.
    if (Contains(url, "/cgi-bin/"))
        return ServeCgiBin("GET");
    if (TextAt(url, "/7Q")) {
        if (TextAt(url, "/7QSSI")) {
            // The page is sent here and 0 returned, so the caller has no error to report. A POST
            // to the same URL gets -43 instead.
            SendErrorPage(54);
            return 0;
        }
        if (TextAt(url, "/7QImgField/"))
            return ServeImageField(urlHandle);
        // The prefix is 7 characters long: "/7QWSDL" and "/7QWSDL/x" match, while "/7QWSDLX" falls
        // through to the later rules.
        if (TextAt(url, "/7QWSDL") && (url.size() == 7 || url[7] == '/'))
            return settings.soapAllowed ? gWebHandlerServices.SendWsdlDocument() : -43;
        if (TextAt(url, "/7QWEBTEST"))
            return SendWebTest(*web);
        if (TextAt(url, "/7QBLANK"))
            return SendBlank(*web);
        if (TextAt(url, "/7QCGI/") || TextAt(url, "/7QCGI?")) {
            Handle data = cx.GetFormData();
            // A GET that carries form data runs as a form with no boundary; without data the URL
            // alone is passed.
            return data ? RunWithForm(urlHandle, data, nullptr, 0) : gWebHandlerServices.RunConnectionMethod(urlHandle);
        }
        if (TextAt(url, "/7QACTION/")) {
            Handle data = cx.GetFormData();
            return data ? RunWithForm(urlHandle, data, nullptr, 1) : gWebHandlerServices.RunWebMethod(urlHandle);
        }
    }

    taskuser* me = CurrentTaskUser();
    // Read through a function because it is needed twice: the connection method run below may
    // change the answer. A current user's own home page replaces the general one, even when it is
    // empty.
    auto homePage = [&] { return me ? PString(me->webHomePage) : PString(settings.homePage); };
    if (!url.empty() && url.back() == '/') {
        if (const std::string home = homePage(); !home.empty()) {
            url += home;
        } else {
            // A lone "/" is kept, so the method does not receive an empty URL.
            if (settings.removeSlash && url.size() > 1)
                url.erase(0, 1);
            if (const int32_t r = RunConnectionMethod(url); r != 0)
                return r;
            // The connection method may have named the home page.
            const std::string named = homePage();
            // The method ran without error and named no page. What it left behind, if anything, is
            // for ServeMethodAnswer.
            if (named.empty())
                return 0;
            url += named;
            // A page named with backslashes is turned into URL form before it is looked up as a
            // file.
            for (char& c : url)
                if (c == '\\')
                    c = '/';
        }
    }

    std::string path = url;
    // Cuts at "?" first and then at "$": "/a.htm$x?y=1" becomes "/a.htm". A stop character in
    // first place does not cut, so the path never becomes empty this way.
    for (char stop : { '?', '$' })
        if (const size_t at = path.find(stop); at != std::string::npos && at > 0)
            path.resize(at);
    const int32_t kind = WebFileKind(path);

    if (kind & kWebKindInclude) {
        const std::string page = path.substr(path.empty() ? 0 : 1);
        // Called only to learn whether the page exists: with both outputs null, no file stays open
        // and no details come back.
        if (ResolveWebFilePath(reinterpret_cast<const uint8_t*>(page.data()), int32_t(page.size()), nullptr,
                               nullptr) == noErr) {
            // The page is not sent here. Its name waits in pendingPage and the 0 lets
            // ServeMethodAnswer send it; a null handle afterwards means the copy could not be
            // made.
            ReplaceHandle(web->pendingPage, HandleOfBytes(page));
            return web->pendingPage ? 0 : -108;
        }
        if (settings.removeSlash && !url.empty())
            url.erase(0, 1);
        return RunConnectionMethod(url);
    }

    if (TextAt(path, "/7QSTATS") || TextAt(path, "/7QHTMLSTATS") || TextAt(path, "/7QCACHECLEAR"))
        return ServeStatistics(*web, path);

    Handle connectionOnly = nullptr;
    // When this resource exists, the connection method answers for everything but pictures, and
    // the web folder is not searched. The copy only proves that it exists and is disposed at once.
    if (!(kind & kWebKindPicture) && GetResourceCopy(kWebConnectionOnlyType, 0, &connectionOnly, true) == noErr) {
        TbHandleDispose(connectionOnly);
        return RunConnectionMethod(url);
    }
    // Refused kinds are never served, nor handed to a method.
    if (kind & kWebKindRefused)
        return -43;
    Handle file = HandleOfBytes(path);
    if (file == nullptr)
        return -108;
    int32_t result = SendWebFile(file, &web->output);
    TbHandleDispose(file);
    // These results end the request: the file went out, memory ran out, the connection failed, or
    // part of an answer has already left. A second answer after any of them would be mixed into
    // the first.
    if (result == 0 || result == -108 || IsNetworkError(result) || web->responseSent)
        return result;
    // Not found or not sent: the connection method may answer.
    if (settings.removeSlash && !url.empty())
        url.erase(0, 1);
    if (const int32_t r = RunConnectionMethod(url); r != 0)
        return r;
    // The method may have named a page to run in place of the URL; ServeCgiBin picks that name up
    // itself.
    if (cx.GetPageOverride() && !web->responseSent)
        return ServeCgiBin("GET");
    return 0;
}

// Swaps a fresh buffer into web->request for the read and puts the head back afterwards, because
// ServeCgiBin still needs the head. The body and the boundary end up in the context, replacing
// those of an earlier request.
int32_t ReadPostBody()
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr || web->context == nullptr)
        return kNetErrConnectionLost;
    VWebContext& cx = *web->context;
    // With a length of zero or less nothing is read, the stored body is empty and the result is 0.
    const int32_t length = cx.contentLength;
    const std::string head = web->request.handle ? std::string(*web->request.handle, size_t(web->request.length))
                                                 : std::string();
    // Taken from the head before the buffer is swapped, while web->request still holds it.
    const std::string boundary = length > 0 ? MultipartBoundary(head) : std::string();
    // The head is set aside while the body is read into a request buffer of its own.
    int32_t readError = 0;
    std::string body;
    if (length > 0) {
        TextBuffer kept = web->request;
        web->request = TextBuffer {};
        TextBufferInit(&web->request, false, false);
        readError = ReadRequest(kLineMarker, length);
        if (web->request.handle && web->request.length > 0)
            body.assign(*web->request.handle, size_t(web->request.length));
        // A body cut short by the client is no form: nothing of it is stored or run.
        if (readError == 0 && int64_t(body.size()) < std::min(length, MaxRequestSize()))
            readError = kNetErrConnectionLost;
        // The body's buffer is freed before the head is put back. The other way round would free
        // the head and lose the body's buffer.
        FreeTextBuffer(&web->request);
        web->request = kept;
    }
    ReplaceHandle(cx.body, HandleOfBytes(body));
    ReplaceHandle(cx.multipartBoundary, boundary.empty() ? nullptr : HandleOfBytes(boundary));
    return readError;
}

int32_t DispatchReadPost(int32_t readError)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr || web->context == nullptr)
        return kNetErrConnectionLost;
    VWebContext& cx = *web->context;
    if (readError == kWebBodiesFull) {
        // Nothing of the body was read: the client is told to come back, and the
        // connection closes.
        cx.keepAliveAsked = 0;
        SendErrorPage(kWebBusyPage);
        return 0;
    }
    Handle urlHandle = cx.GetFullURL();
    const std::string url = HandleBytes(urlHandle);
    // Repeated from DispatchPostRequest because this half can also be called on its own.
    if (TextAt(url, "/7QSSI"))
        return -43;
    if (Contains(url, "/cgi-bin/"))
        return ServeCgiBin("POST");
    int32_t result = 0;
    if (readError == 0)
        result = RunWithForm(urlHandle, cx.body, cx.multipartBoundary, TextAt(url, "/7QACTION/") ? 1 : 0);
    else
        result = readError;
    // A page override set by the method takes precedence over the result, as long as nothing has
    // been sent.
    if (cx.GetPageOverride() && !web->responseSent)
        return ServeCgiBin("POST");
    return result;
}

int32_t DispatchPostRequest()
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr || web->context == nullptr)
        return kNetErrConnectionLost;
    web->responseSent = 0;
    web->rawStarted = 0;
    VWebContext& cx = *web->context;
    // What the URL names is looked at before its body is read: a body nothing would
    // take is never read, and the connection closes after the answer.
    Handle urlHandle = cx.GetFullURL();
    const std::string url = HandleBytes(urlHandle);
    // A cgi-bin URL keeps the 0 and is not checked here; ServeCgiBin judges its target later.
    int32_t check = 0;
    if (TextAt(url, "/7QSSI"))
        check = -43;
    else if (!Contains(url, "/cgi-bin/"))
        check = gWebHandlerServices.CheckPostTarget(urlHandle);
    if (check != 0) {
        // The unread body is still on the connection. If it were kept open, those bytes would be
        // taken for the next request.
        cx.keepAliveAsked = 0;
        // A negative check goes back as the error. A positive one becomes 0, so the caller sees no
        // error.
        return check < 0 ? check : 0;
    }
    return DispatchReadPost(ReadPostBody());
}

// Takes the first that applies: an answer already sent, a redirect, a method that left nothing, a
// pending text, a pending page. A redirect therefore wins over a text or page set by the same
// method.
int32_t ServeMethodAnswer()
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr || web->context == nullptr)
        return kNetErrConnectionLost;
    if (web->responseSent)
        return 0;
    VWebContext& cx = *web->context;
    if (web->redirectLocation) {
        VHTTPHeader& h = *cx.responseHeader;
        h.SetStatus(302);
        // No content length is set here for the redirect, so the end of the connection marks the
        // end of the answer.
        cx.keepAliveAsked = 0;
        const std::string location = HandleBytes(web->redirectLocation);
        // A location with a line end in it would split the answer: it goes without them.
        const std::string clean = StripLineEnds(location);
        h.SetField("Location", 8, clean.data(), int32_t(clean.size()));
        web->output.length = 0;
        h.WriteHead(&web->output);
        if (web->output.handle && web->output.error == noErr)
            SendRaw(*web->output.handle, web->output.length);
        web->responseSent = 1;
        // Released and cleared together, so the next request neither repeats the redirect nor
        // disposes the handle twice.
        TbHandleDispose(web->redirectLocation);
        web->redirectLocation = nullptr;
        return web->lastNetError;
    }
    if (web->pendingPage == nullptr && !web->textPending) {
        // No method ran and nothing waits to be sent, so the URL led nowhere.
        if (!web->methodRan)
            return -43;
        // The method ran and sent nothing: it is answered, with no content of its own
        // (a missing or refused method is the one that gets 404).
        VHTTPHeader& h = *cx.responseHeader;
        h.SetStatus(200);
        // An explicit zero tells the client that no body follows; on a kept connection it would
        // otherwise go on waiting for one.
        h.SetContentLength(0);
        h.SetFieldText("Content-Type", "text/html");
        web->output.length = 0;
        h.WriteHead(&web->output);
        if (web->output.handle && web->output.error == noErr)
            SendRaw(*web->output.handle, web->output.length);
        web->responseSent = 1;
        // Cleared so that a later request on this process that runs no method is not answered as
        // if one had.
        web->methodRan = 0;
        return web->lastNetError;
    }
    int32_t result = 0;
    // A pending text is sent even when a page is pending too.
    if (!web->textPending) {
        result = SendProcessPage(*web);
    } else {
        result = SendTextWithType(web->pendingText, web->pendingTextType);
        ClearWebAnswer(*web);
    }
    return result;
}

// Splits the URL into program, extra path and query, checks the file, runs it and sends what it
// wrote. Failures are sent as error pages from here, so the result is 0 unless the process or its
// context is missing.
int32_t ServeCgiBin(const char* method)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr || web->context == nullptr)
        return kNetErrConnectionLost;
    VWebContext& cx = *web->context;
    WebCgiRequest r;
    r.head = web->request.handle ? std::string(*web->request.handle, size_t(web->request.length)) : std::string();
    r.body = HandleBytes(cx.body);
    r.boundary = Cut255(HandleBytes(cx.multipartBoundary));
    r.method = method;
    r.serverName = kWebServerName;
    r.clientAddress = Dotted(web->clientAddress);
    r.serverAddress = Dotted(web->serverAddress);
    // The port really listened on comes first; the configured one stands in while listenPort is
    // not positive.
    r.port = TheWebServer().listenPort > 0 ? TheWebServer().listenPort : TheWebServer().webPort;
    r.url = Cut255(HandleBytes(cx.GetFullURL()));
    // The path is cut from the full URL, not from the shortened r.url, so a long query cannot
    // shift the split. The test for empty matters because substr(1) on an empty string throws.
    std::string path = r.url.empty() ? std::string() : HandleBytes(cx.GetFullURL()).substr(1);
    const size_t folder = FindTextIn(path, "cgi-bin/");
    const size_t name = folder == std::string::npos ? 0 : folder + 8;
    // For "/cgi-bin/run.pl/extra/x?a=1" the name starts at 8. The query becomes "a=1", the extra
    // path "/extra/x", and "cgi-bin/run.pl" remains. The query goes first, so a slash inside it is
    // not taken for extra path.
    if (const size_t q = path.find('?', name + 1); q != std::string::npos) {
        r.query = Cut255(path.substr(q + 1));
        path.resize(q);
    }
    if (const size_t s = path.find('/', name + 1); s != std::string::npos) {
        r.pathInfo = Cut255(path.substr(s));
        path.resize(s);
    }
    r.user = PString(cx.GetUserName());
    r.secure = cx.IsSecureConnection() ? 1 : 0;
    // Only the path is replaced: the query and the extra path still come from the client's URL.
    if (Handle page = cx.GetPageOverride())
        path = HandleBytes(page);
    r.path = Cut255(path);

    int32_t status = 0;
    const int32_t kind = WebFileKind(path);
    WebFileFound found;
    // Tested on the raw path, since the resolver would fold ".." and "//" away and could find a
    // file. The order decides the status: 403 for such a path, 404 for a missing file, 403 for a
    // file that is not runnable.
    if (Contains(path, "..") || Contains(path, "//")) {
        status = 403;
    } else if (ResolveWebFilePath(reinterpret_cast<const uint8_t*>(path.data()), int32_t(path.size()), nullptr,
                                  &found) != noErr) {
        status = 404;
    } else if (!(kind & (kWebKindProgram | kWebKindExtension | kWebKindScript))) {
        status = 403;
    } else {
        r.program = found.nativePath;
        // Moves the three runnable flags into one byte: program 0x100 becomes 1, extension 0x200
        // becomes 2, script 0x400 becomes 4.
        r.kind = uint8_t(kind >> 8);
        const size_t slash = path.rfind('/');
        const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        // By CGI convention a program whose name starts with "nph-" writes the whole HTTP answer
        // itself, so its output is sent unchanged below.
        r.nph = file.size() > 3 && strncasecmp(file.c_str(), "nph-", 4) == 0;
        WebCgiAnswer answer;
        if (kind & kWebKindExtension)
            gWebHandlerServices.RunISAPIExtension(r, answer);
        else
            gWebHandlerServices.RunCgiProgram(r, answer);
        status = answer.status;
        if (!answer.output.empty()) {
            if ((kind & kWebKindExtension) || r.nph) {
                Send(answer.output.data(), int32_t(answer.output.size()));
                // Its own answer: whether it framed its body is not known here.
                cx.keepAliveAsked = 0;
                cx.closeAnnounced = 1;
            } else if (Handle text = HandleOfBytes(answer.output)) {
                SendTextResponse(text);
                TbHandleDispose(text);
            }
            web->responseSent = 1;
        } else if (status == 0) {
            // A program that reports success but writes nothing is an error; otherwise the client
            // would get no answer at all.
            status = 500;
        }
    }
    switch (status) {
    case 0: return 0;
    case 403: SendErrorPage(54); break;
    case 404: SendErrorPage(45); break;
    case 502: SendErrorPage(55); break;
    case 504: SendErrorPage(53); break;
    default: SendErrorPage(51); break;
    }
    return 0;
}

// "/7QImgField/3.5.120-" asks for table 3, field 5, record 120. Malformed or out of range text
// returns 0 with nothing sent.
int32_t ServeImageField(Handle url)
{
    const std::string u = HandleBytes(url);
    // The prefix is 12 characters long, so there must be at least one more to read.
    if (u.size() <= 12)
        return 0;
    // table "." field "." record "-"
    const char* p = u.c_str() + 12;
    char* end = nullptr;
    const long table = std::strtol(p, &end, 10);
    // When strtol leaves end at the start, no digits were read. Without that test an empty number
    // would count as 0.
    if (end == p || *end != '.')
        return 0;
    p = end + 1;
    const long field = std::strtol(p, &end, 10);
    if (end == p || *end != '.')
        return 0;
    p = end + 1;
    const long record = std::strtol(p, &end, 10);
    // The closing "-" may be missing if the URL ends right after the record number.
    if (end == p || (*end != '-' && *end != 0))
        return 0;
    // The ranges are checked before the casts, which would otherwise wrap: table 65537 would
    // become table 1.
    if (table < 1 || table > 32767 || field < 1 || field > 32767 || record < 0 || record > INT32_MAX)
        return 0;
    return SendFieldPicture(int16_t(table), int16_t(field), int32_t(record), false);
}

// Fills four entries of the shared service table; running it again stores the same values.
void InstallWebDispatch()
{
    WebServerServices& s = gWebServerServices;
    s.DispatchGetRequest = DispatchGetRequest;
    s.DispatchPostRequest = DispatchPostRequest;
    s.ServeMethodAnswer = ServeMethodAnswer;
    s.SendErrorPage = [](int16_t page) { SendErrorPage(page); };
}
