#include "net/web/WebDialogs.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/services/EntryServices.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebContexts.h"
#include "net/web/WebFormPages.h"
#include "net/web/WebResponses.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr uint32_t kDialogWaitTicks = 60;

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
};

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
// connection after it, since the next request comes on another.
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
    const std::string page = WriteWebFormPage(context, CurrentWebPageHead(number, 0), message, std::string());
    web->output.length = 0;
    WriteNoCacheHead(&web->output, int32_t(page.size()));
    TextBufferAppend(&web->output, page.data(), int32_t(page.size()));
    if (web->output.handle && web->output.error == noErr)
        SendRaw(*web->output.handle, web->output.length);
    web->responseSent = 1;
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
    while (!wait.handed) {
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
    // answer.
    if (web->connection != 0)
        CloseWebConnection(web->connection, web->component);
    web->connection = wait.connection;
    web->component = wait.component;
    web->responseSent = 0;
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
    }
    // Anything else shows the page again.
    if (context.cancelled_ || context.currentObjectName_[0] != 0)
        Refusals().erase(&context);
    return request;
}

} // namespace

bool HandOverToWebDialog(int32_t index, bool post)
{
    auto it = Waits().find(index);
    WebProcess* web = CurrentWebProcess();
    if (it == Waits().end() || it->second == nullptr || web == nullptr || web->context == nullptr)
        return false;
    DialogWait& wait = *it->second;
    if (wait.handed || wait.number != ContextNumberOf(index))
        return false;
    VWebContext& cx = *web->context;
    if (StartsWith(Bytes(cx.GetFullURL()), "/7Qimg/")) {
        // A dialog's page has no pictures of a context to serve.
        SendErrorPage(45);
        return true;
    }
    wait.post = post;
    wait.url = Bytes(cx.GetFullURL());
    wait.body = Bytes(cx.body);
    wait.boundary = Bytes(cx.multipartBoundary);
    wait.connection = web->connection;
    wait.component = web->component;
    wait.handed = true;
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

void InstallWebDialogs() { TheEntryServices().RunWebFormLoop = ServeDialog; }

void ReleaseWebDialogs()
{
    TheEntryServices().RunWebFormLoop = EntryServices {}.RunWebFormLoop;
    Waits().clear();
    Refusals().clear();
}
