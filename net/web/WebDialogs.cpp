#include "net/web/WebDialogs.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/services/EntryServices.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "net/web/VHTTPHeader.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebContexts.h"
#include "net/web/WebDispatch.h"
#include "net/web/WebFormPages.h"
#include "net/web/WebResponses.h"
#include "net/web/WebServer.h"
#include "net/web/WebLog.h"
#include "net/web/WebSettings.h"
#include "net/web/WebTextConversions.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <string>

namespace {

constexpr uint32_t kDialogWaitTicks = 60;

// A picture of the dialog's page asked for while it waits: the waiting process answers
// it (its variables are the dialog's) and goes on waiting.
struct PictureRequest {
    std::string url;
    uint32_t connection = 0;
    int16_t component = 0;
    WebLogEntry log;
};

// A dialog waiting in a context for the browser's next request.
struct DialogWait {
    int32_t number = 0; // the context's number: an index used again is another context
    bool handed = false;
    int16_t asleep = 0;  // the flag the waiting process sleeps on
    int16_t process = 0; // the waiting process
    bool post = false;
    std::string url;
    std::string body;
    std::string boundary;
    uint32_t connection = 0;
    int16_t component = 0;
    WebLogEntry log; // the handed request's, written by whoever answers it
    std::deque<PictureRequest> pictures;
};

// The dialog whose pictures the current process serves, while it serves one.
struct PictureServer {
    saisierec* form = nullptr;
    int16_t process = 0;
};
PictureServer gPictureServer;

// What a dialog set aside while it shows: the page a method had left for the answer
// (the dialog's page comes first; the page is the method's again when the dialog
// closes), and whether the last request was the browser's refresh.
struct DialogState {
    Handle savedPage = nullptr;
    bool refreshAsked = false;
};

std::map<const saisierec*, DialogState>& States()
{
    static std::map<const saisierec*, DialogState> states;
    return states;
}

// What the dialog's checks told of the last answer, shown on its next page.
std::map<const saisierec*, std::string>& Refusals()
{
    static std::map<const saisierec*, std::string> refusals;
    return refusals;
}

std::map<int32_t, DialogWait*>& Waits()
{
    static std::map<int32_t, DialogWait*> waits;
    return waits;
}

std::string Bytes(Handle h) { return h && *h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string(); }

bool StartsWith(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(text[i])) != std::tolower(uint8_t(prefix[i])))
            return false;
    return true;
}

// The dialog's page as the answer of the request the process holds; it closes the
// connection after it, since the next request comes on another. What a form method
// left for the browser while the dialog shows (a page, a text, a redirection) is the
// answer instead, once; the dialog's page comes back with the next request.
void SendDialogPage(saisierec& context, int32_t number)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr || web->responseSent)
        return;
    if (web->context)
        web->context->keepAliveAsked = 0;
    std::string message;
    if (auto it = Refusals().find(&context); it != Refusals().end()) {
        message = it->second;
        Refusals().erase(it);
    }
    if (web->redirectLocation || web->pendingPage || web->textPending) {
        const int32_t result = ServeMethodAnswer();
        if (const int16_t page = WebErrorPageFor(result, web->responseSent != 0))
            SendErrorPage(page);
        ClearWebAnswer(*web);
        if (!message.empty())
            Refusals()[&context] = message;
    } else {
        const std::string page =
            WriteWebFormPage(context, CurrentWebPageHead(number, context.timerPeriod_), message, std::string());
        web->output.length = 0;
        WriteNoCacheHead(&web->output, int32_t(page.size()));
        TextBufferAppend(&web->output, page.data(), int32_t(page.size()));
        if (web->output.handle && web->output.error == noErr)
            SendRaw(*web->output.handle, web->output.length);
    }
    web->responseSent = 1;
    LogAnsweredRequest();
}

// A picture of the dialog's page, answered on the connection it came on, which then
// closes; the process's own connection and answer stay as they were.
void ServeDialogPicture(saisierec& context, const PictureRequest& request)
{
    WebProcess* web = CurrentWebProcess();
    VWebContext* cx = web ? web->context : nullptr;
    if (cx == nullptr || cx->responseHeader == nullptr) {
        CloseWebConnection(request.connection, request.component);
        return;
    }
    const uint32_t connection = web->connection;
    const int16_t component = web->component;
    const uint8_t sent = web->responseSent;
    const int32_t netError = web->lastNetError;
    const uint8_t keepAlive = cx->keepAliveAsked;
    const WebLogEntry log = cx->log;
    VHTTPHeader* header = cx->responseHeader;
    auto* own = new VHTTPHeader;
    own->SetVersion(header->GetVersion());
    cx->responseHeader = own;
    cx->keepAliveAsked = 0;
    cx->log = request.log;
    web->connection = request.connection;
    web->component = request.component;
    web->responseSent = 0;
    web->rawStarted = 0;
    web->lastNetError = 0;
    web->output.length = 0;
    Handle url = HandleOfBytes(request.url);
    gPictureServer = PictureServer { &context, CurrentProcessNumber() };
    const int32_t result = url ? ServePictureURL(url, -1) : -108;
    gPictureServer = PictureServer {};
    if (url)
        TbHandleDispose(url);
    // A picture the dialog does not have is not found.
    if (result == 0 && !web->responseSent)
        SendErrorPage(45);
    else if (const int16_t page = WebErrorPageFor(result, web->responseSent != 0))
        SendErrorPage(page);
    LogAnsweredRequest();
    CloseWebConnection(request.connection, request.component);
    cx->responseHeader = header;
    delete own;
    cx->keepAliveAsked = keepAlive;
    cx->log = log;
    web->connection = connection;
    web->component = component;
    web->responseSent = sent;
    web->lastNetError = netError;
    web->output.length = 0;
}

void SetEndingName(saisierec& context, const std::string& name)
{
    const size_t n = std::min<size_t>(name.size(), 31);
    std::memset(context.currentObjectName_, 0, sizeof context.currentObjectName_);
    context.currentObjectName_[0] = uint8_t(n);
    std::memcpy(context.currentObjectName_ + 1, name.data(), n);
}

// The browser's answer applied to the dialog: its values, the clicked object, how it
// ends (cancel; accept or a button: the object's name ends it).
void ApplyPosted(saisierec& context, const DialogWait& wait, bool wholePage)
{
    WebFormAnswer answer;
    PostWebFormValues(context, wait.body, wait.boundary, answer, wholePage);
    if (answer.action == kEntryCancelled) {
        context.cancelled_ = 1;
        return;
    }
    if (!answer.message.empty()) {
        // A refused value keeps the dialog; its page tells why.
        Refusals()[&context] = answer.message;
        return;
    }
    if (!answer.clicked.empty())
        SetEndingName(context, answer.clicked);
    else if (answer.action >= kEntryAccepted)
        SetEndingName(context, "zzzdone");
}

EntryServices::WebFormRequest ServeDialog(saisierec& context)
{
    EntryServices::WebFormRequest request;
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr)
        return request; // no browser: the dialog ends cancelled
    const int32_t index = web->servedContext;
    const int32_t number = index > 0 ? ContextNumberOf(index) : 0;
    SendDialogPage(context, number);
    if (number == 0) {
        // Without a context nobody can answer the page: the dialog ends cancelled and
        // the method stops there.
        context.cancelled_ = 1;
        CurrentLanguageProcess().stopCode = kStopTold;
        Refusals().erase(&context);
        request.ending = false;
        request.aborting = true;
        return request;
    }
    DialogWait wait;
    wait.number = number;
    wait.process = CurrentProcessNumber();
    DialogWait*& slot = Waits()[index];
    DialogWait* outer = slot;
    slot = &wait;
    const int32_t timeout = TheWebSettings().contextTimeout;
    const uint32_t start = WebContextClock()();
    bool stop = false;
    for (;;) {
        while (!wait.pictures.empty()) {
            const PictureRequest picture = std::move(wait.pictures.front());
            wait.pictures.pop_front();
            ServeDialogPicture(context, picture);
        }
        if (wait.handed)
            break;
        if (WebConnectionShouldStop() || CurrentLanguageProcess().abortRequested ||
            (timeout > 0 && timeout < kWebNoTimeout && WebContextClock()() - start > uint32_t(timeout))) {
            stop = true;
            break;
        }
        // Asleep until a request is handed over, looking again now and then (the
        // time-out, the server's stop).
        if (wait.process == 0) {
            WebWaitRound();
            continue;
        }
        wait.asleep = 1;
        WaitOnFlag(&wait.asleep);
        DelayProcess(wait.process, kDialogWaitTicks);
        YieldProcess();
        DelayProcess(wait.process, 0);
        WaitOnFlag(nullptr);
    }
    slot = outer;
    if (slot == nullptr)
        Waits().erase(index);
    if (stop) {
        // Nobody answered in time (or the server stops): the method stops, it never
        // goes on as if the dialog had been cancelled.
        context.cancelled_ = 1;
        CurrentLanguageProcess().stopCode = kStopTold;
        Refusals().erase(&context);
        request.ending = false;
        request.aborting = true;
        return request;
    }
    // The request's connection is this process's from now on: the old one has had its
    // answer (and its log line).
    LogAnsweredRequest();
    if (web->connection != 0)
        CloseWebConnection(web->connection, web->component);
    if (web->context)
        web->context->log = wait.log;
    web->connection = wait.connection;
    web->component = wait.component;
    web->responseSent = 0;
    web->rawStarted = 0;
    web->lastNetError = 0;
    web->output.length = 0;
    if (web->context)
        web->context->keepAliveAsked = 0;
    request.ending = false;
    if (wait.post && StartsWith(wait.url, "/7Qdataentry")) {
        ApplyPosted(context, wait, true);
        request.code = kContextPostValues;
    } else if (StartsWith(wait.url, "/7QTab/")) {
        wait.body = wait.url.substr(7);
        ApplyPosted(context, wait, false);
        request.code = kContextTab;
    } else if (StartsWith(wait.url, "/7QRefresh")) {
        request.code = kContextRefresh;
        States()[&context].refreshAsked = true;
    }
    // Anything else shows the page again.
    if (context.cancelled_ || context.currentObjectName_[0] != 0)
        Refusals().erase(&context);
    return request;
}

// The dialog opens on the web: a page a method had left waits until it closes, and
// its form's load event runs as on screen.
void LoadWebDialog(saisierec& context)
{
    if (context.GetDialog() == nullptr)
        return;
    DialogState& state = States()[&context];
    if (WebProcess* web = CurrentWebProcess(); web && web->pendingPage && state.savedPage == nullptr) {
        state.savedPage = web->pendingPage;
        web->pendingPage = nullptr;
    }
    if (context.Form() && !context.withoutRecord_)
        context.RunEventMethods(kFormEventLoad, false);
}

// The dialog closes: its close event, then the page set aside is the method's again
// (unless a form method left another meanwhile).
void CloseWebDialog(saisierec& context)
{
    if (context.GetDialog() == nullptr)
        return;
    if (context.Form() && !context.withoutRecord_)
        context.RunEventMethods(kFormEventClose, false);
    if (auto it = States().find(&context); it != States().end()) {
        Handle saved = it->second.savedPage;
        WebProcess* web = CurrentWebProcess();
        if (saved && web && web->pendingPage == nullptr)
            web->pendingPage = saved;
        else if (saved)
            TbHandleDispose(saved);
        States().erase(it);
    }
    Refusals().erase(&context);
}

// Events 99 and 100: the posted values were applied as the request came; the browser's
// refresh is the form's timer event, except in the program's own forms.
void WebDialogRequest(saisierec& context, uint16_t kind)
{
    auto it = States().find(&context);
    if (it == States().end())
        return;
    const bool refresh = it->second.refreshAsked;
    it->second.refreshAsked = false;
    const LanguageProcessState& p = CurrentLanguageProcess();
    if (kind != kEntryWebRequest2 || !refresh || (p.internalDialogs && !p.dialogSetCurrent))
        return;
    context.RunEventMethods(kFormEventTimer, false);
}

} // namespace

saisierec* WebDialogServingPictures()
{
    return gPictureServer.process == CurrentProcessNumber() ? gPictureServer.form : nullptr;
}

bool HandOverToWebDialog(int32_t index, bool post)
{
    auto it = Waits().find(index);
    WebProcess* web = CurrentWebProcess();
    if (it == Waits().end() || it->second == nullptr || web == nullptr || web->context == nullptr)
        return false;
    DialogWait& wait = *it->second;
    VWebContext& cx = *web->context;
    // Pictures are served while the dialog waits, also after its answer came.
    const bool picture = StartsWith(Bytes(cx.GetFullURL()), "/7Qimg/");
    if ((wait.handed && !picture) || wait.number != ContextNumberOf(index))
        return false;
    if (picture) {
        // A picture of the dialog's page: the dialog's process serves it.
        PictureRequest picture;
        picture.url = Bytes(cx.GetFullURL());
        picture.connection = web->connection;
        picture.component = web->component;
        picture.log = cx.log;
        cx.log.active = 0;
        wait.pictures.push_back(std::move(picture));
    } else {
        wait.post = post;
        wait.url = Bytes(cx.GetFullURL());
        wait.body = Bytes(cx.body);
        wait.boundary = Bytes(cx.multipartBoundary);
        wait.connection = web->connection;
        wait.component = web->component;
        wait.log = cx.log;
        cx.log.active = 0;
        wait.handed = true;
    }
    wait.asleep = 0;
    if (wait.process != 0) {
        DelayProcess(wait.process, 0);
        ClearFlagWait(wait.process);
    }
    // The waiting process answers on this connection; this one has nothing more to do.
    web->connection = 0;
    web->responseSent = 1;
    return true;
}

void InstallWebDialogs()
{
    EntryServices& services = TheEntryServices();
    services.RunWebFormLoop = ServeDialog;
    services.WebLoad = LoadWebDialog;
    services.WebClose = CloseWebDialog;
    services.WebRequest = WebDialogRequest;
}

void ReleaseWebDialogs()
{
    EntryServices& services = TheEntryServices();
    const EntryServices least;
    services.RunWebFormLoop = least.RunWebFormLoop;
    services.WebLoad = least.WebLoad;
    services.WebClose = least.WebClose;
    services.WebRequest = least.WebRequest;
    Waits().clear();
    Refusals().clear();
    for (auto& [context, state] : States())
        if (state.savedPage)
            TbHandleDispose(state.savedPage);
    States().clear();
    gPictureServer = PictureServer {};
}
