/*
 * Keeps a table of web contexts, which let a browser go on from one request to the next with its
 * own process variables, user and shown selection. A request names a context by number;
 * FindContextProcess turns the number into an index (slot plus one), and EnterWebContext keeps
 * that index or starts a new context. ServeInside then locks the context, swaps its state into the
 * connection process, picks an answer by the URL's prefix, swaps back and unlocks. Requests meant
 * for a shown form go through PostContextRequest to the form hooks. InstallWebContexts plugs the
 * entry points into the web server.
 */
#include "net/web/WebContexts.h"
#include "net/web/WebDialogs.h"
#include "net/web/WebResponses.h"

#include "app/PasswordHash.h"
#include "app/ProcessLaunch.h"
#include "app/Scheduler.h"
#include "app/VSecurityManager.h"
#include "app/services/DatabaseServices.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "net/services/WebHandlerServices.h"
#include "net/web/VHTTPHeader.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/transport/NetCallBlock.h"
#include "net/web/WebDispatch.h"
#include "net/web/WebFileKinds.h"
#include "net/web/WebFolder.h"
#include "net/web/WebPageReader.h"
#include "net/web/WebMenuBar.h"
#include "net/web/WebMethods.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"
#include "net/web/WebTextConversions.h"
#include "plugins/gateway/PluginWebHooks.h"
#include "toolbox/Memory.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The longest wait in LockContext, in the units of WebContextClock.
constexpr uint32_t kLockWaitTicks = 18000;
// Rows of a shown selection's page, and links to its pages, until a method says
// otherwise.
constexpr int32_t kShownPageSize = 20;
constexpr int32_t kShownPageLinks = 20;

// While a connection is inside the context, its live variables and user sit in the connection
// process; the two pointers here are brought up to date when InsideContext closes. An owner of 0
// means free, and EndExpired passes over a context that has an owner.
struct ContextRecord {
    int32_t number = 0;
    // The second half of the marker that ContextMarkerText builds.
    int32_t step = 0;
    V7QVariables* variables = nullptr; // its process variables, owned
    IRefCountable* token = nullptr;    // its user, retained
    // Stamped when a connection leaves the context, so a long request does not count as idle time.
    uint32_t lastUse = 0;
    int16_t owner = 0;                 // the connection process holding it
    uint32_t client = 0;               // the address of its first request
    // Set to have the context ended: LockContext then refuses it, and the next EndExpired removes
    // it once it has no owner.
    bool aborting = false;
    int16_t menuBar = 1;               // the bar its page shows while no form does
    ContextRequest request;            // the hand-over slot
    bool busy = false;
    // Counts rows from 0, so the third page of 20 rows starts at 40.
    int32_t firstShown = 0;            // of the shown selection
    int32_t pageSize = kShownPageSize; // 0: every row on one page
    int32_t pageLinks = kShownPageLinks;
    int16_t rowPicture = 0;            // a 'PICT' of the structure, when own
    bool ownRowPicture = false;
};

// The position in this vector is the context's identity for the callers (index = slot + 1). An
// ended context therefore leaves an empty slot instead of being erased, which would renumber those
// behind it.
std::vector<std::unique_ptr<ContextRecord>>& Contexts()
{
    static std::vector<std::unique_ptr<ContextRecord>> contexts;
    return contexts;
}

// Takes the slot counted from 0, not the index counted from 1 that the public functions use. A
// slot out of range or already empty is left alone, so ending twice does no harm.
void EndContext(size_t slot)
{
    auto& all = Contexts();
    if (slot >= all.size() || !all[slot])
        return;
    ContextRecord& c = *all[slot];
    if (c.variables)
        c.variables->Release();
    if (c.token)
        c.token->Release();
    all[slot].reset();
}

// With no usable timeout, or while a connection holds the context, idle time does not count, and a
// held context does not expire even when aborting.
bool Expired(const ContextRecord& c)
{
    const int32_t timeout = TheWebSettings().contextTimeout;
    if (timeout <= 0 || timeout >= kWebNoTimeout || c.owner != 0)
        return c.aborting && c.owner == 0;
    // The unsigned difference stays right when the clock wraps: last use 0xFFFFFFF0 and now 0x10
    // give 32. The limit itself still lives: with a timeout of 3600, a context last used at 1000
    // is kept at 4600 and expires at 4601.
    return c.aborting || WebContextClock()() - c.lastUse > uint32_t(timeout);
}

void EndExpired()
{
    auto& all = Contexts();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] && Expired(*all[i]))
            EndContext(i);
}

// Index 1 is slot 0. Zero, a negative index such as -2, one past the end and an ended context give
// null, so callers test the result instead of the index.
ContextRecord* At(int32_t index)
{
    auto& all = Contexts();
    return index >= 1 && size_t(index) <= all.size() ? all[size_t(index - 1)].get() : nullptr;
}

// Outside a process the number is 0, which as an owner would mean "free"; -1 stands in for it.
int16_t Me() { return CurrentProcessNumber() != 0 ? CurrentProcessNumber() : int16_t(-1); }

// The connection process inside a context for the time of a scope: the context's
// variables and user in place of its own, restored on every exit path.
class InsideContext {
public:
    explicit InsideContext(ContextRecord& c) : fContext(c)
    {
        LanguageProcessState& lp = CurrentLanguageProcess();
        // The context's table may still be null here, as for a context just being started;
        // whatever table the process has at the end becomes the context's.
        fVariables = lp.processTable;
        lp.processTable = c.variables;
        if (taskuser* me = CurrentTaskUser()) {
            fRecord = me;
            fToken = me->securityToken;
            // The user record gets a reference of its own beside the context's, because code that
            // changes the user releases the token it finds in the record.
            if (c.token)
                c.token->Retain();
            me->securityToken = c.token;
        }
    }
    ~InsideContext()
    {
        LanguageProcessState& lp = CurrentLanguageProcess();
        // Read back instead of assumed unchanged, since the work done inside may have created or
        // replaced the table.
        fContext.variables = lp.processTable;
        lp.processTable = fVariables;
        if (fRecord) {
            // A user the context adopted meanwhile stays the context's.
            IRefCountable* now = fRecord->securityToken;
            // With another token in the record, whoever put it there has released the record's
            // reference to the old one. What is left is the context's own reference, dropped here,
            // and the new token's reference passes to the context. With the same token, only the
            // extra reference taken by the constructor goes.
            if (now != fContext.token) {
                if (fContext.token)
                    fContext.token->Release();
                fContext.token = now;
            } else if (now) {
                now->Release();
            }
            // No retain is needed: the reference held before the swap was parked in fToken, not
            // given up.
            fRecord->securityToken = fToken;
        }
        fContext.lastUse = WebContextClock()();
    }
    // A copy would swap back and release the tokens a second time.
    InsideContext(const InsideContext&) = delete;
    InsideContext& operator=(const InsideContext&) = delete;

private:
    ContextRecord& fContext;
    V7QVariables* fVariables = nullptr;
    taskuser* fRecord = nullptr;
    IRefCountable* fToken = nullptr;
};

// Takes the context for the current connection: waits while another holds it.
bool LockContext(ContextRecord& c)
{
    // A process that already holds the context gets it again at once. The holds are not counted,
    // so the first UnlockContext frees it.
    const int16_t me = Me();
    const uint32_t start = WebContextClock()();
    while (c.owner != 0 && c.owner != me) {
        // Process number 0 has nothing to yield to, so it gives up at once instead of spinning.
        if (WebContextClock()() - start > kLockWaitTicks || CurrentProcessNumber() == 0)
            return false;
        YieldProcess();
    }
    if (c.aborting)
        return false;
    c.owner = me;
    return true;
}

// Does nothing for a process that is not the owner.
void UnlockContext(ContextRecord& c)
{
    if (c.owner == Me())
        c.owner = 0;
}

// The page that closes the browser's window.
int32_t SendClosingPage(WebProcess& web)
{
    const std::string body = "<HTML>\r\n<BODY onload=\"window.close();\">\r\n</BODY>\r\n</HTML>\r\n";
    // Drops whatever was already written to the output, so that the head comes first. The head
    // carries the body's length and has to be built from the finished body.
    web.output.length = 0;
    WriteNoCacheHead(&web.output, int32_t(body.size()));
    TextBufferAppend(&web.output, body.data(), int32_t(body.size()));
    if (web.output.handle && web.output.error == noErr)
        SendRaw(*web.output.handle, web.output.length);
    // Set even when nothing could be sent: callers test it before answering and would otherwise
    // add a second page.
    web.responseSent = 1;
    return web.lastNetError;
}

// "/7Qfile/<page>" and "/7Qframe/<page>" name a page of the web folder ("_/" before
// an absolute one); "/7QBin/<file>" any file.
std::string ContextFilePath(const std::string& url)
{
    // "/7Qfile/_/docs/a.htm/" loses its prefix, then "_/", then the closing "/", and comes back as
    // "/docs/a.htm". A URL with none of the prefixes gives an empty string, which callers read as
    // "not a file URL".
    for (const char* prefix : { "/7Qfile/", "/7Qframe/", "/7QBin/" }) {
        if (!TextAt(url, prefix))
            continue;
        std::string rest = url.substr(std::strlen(prefix));
        if (TextAt(rest, "_/"))
            rest.erase(0, 2);
        while (!rest.empty() && rest.back() == '/')
            rest.pop_back();
        return "/" + rest;
    }
    return {};
}

// The page of the web folder a context URL names ("/7Qfile/..." or the path itself),
// without its leading "/"; empty when it names no page that exists.
std::string ContextPagePath(const std::string& url)
{
    std::string path = ContextFilePath(url);
    // Only a URL outside the "/7Q" names may be a path in itself; an unknown "/7Q" command thus
    // stays empty and falls through to the later branches of ServeInside.
    if (path.empty() && !TextAt(url, "/7Q"))
        path = url;
    // Cut before the kind is judged and the file is looked up, so that "/news.htm?x=1" is tried as
    // "news.htm".
    for (char stop : { '?', '$' })
        if (const size_t at = path.find(stop); at != std::string::npos)
            path.resize(at);
    if (path.empty() || !(WebFileKind(path) & kWebKindPage))
        return {};
    path.erase(0, 1);
    if (ResolveWebFilePath(reinterpret_cast<const uint8_t*>(path.data()), int32_t(path.size()), nullptr, nullptr) !=
        noErr)
        return {};
    return path;
}

// The context's home page while it shows no form: its menu bar; without one the
// context ends.
int32_t SendHomePage(ContextRecord& c)
{
    bool missing = false;
    const int32_t result = WriteMenuBarPage(c.menuBar, &missing);
    // The flag alone ends nothing: ServeInside still swaps the context out and unlocks it before
    // EndExpired removes it.
    if (missing)
        c.aborting = true;
    return result;
}

// A context command: handed to the form the context shows, or, with none, its home.
int32_t ServeContextCommand(int32_t index, ContextRecord& c, const ContextCommand& command)
{
    ContextRequest request = command.request;
    if (command.display) {
        // Pages count from 1: page 3 at 20 rows starts at row 40. Page 0 or a missing number gives
        // the first page, and a page size of 0 gives 0. The product is taken in 64 bits and then
        // capped, as a large page number would overflow 32.
        const int64_t first = std::max<int64_t>(0, int64_t(command.request.argument) - 1) * c.pageSize;
        c.firstShown = int32_t(std::min<int64_t>(first, INT32_MAX));
        request = ContextRequest {};
        request.kind = kContextListPage;
    } else if (command.layout) {
        // A fresh request, so the numbers parsed from the URL do not travel on; the form is simply
        // shown again.
        request = ContextRequest {};
        request.kind = kContextFormPage;
    }
    if (!TheWebContextFormHooks().ShowsForm(index))
        return SendHomePage(c);
    const int32_t result = PostContextRequest(index, request);
    WebProcess* web = CurrentWebProcess();
    // The form may have left its answer pending instead of sending it; it goes out here unless
    // there was an error, a refusal or a response already.
    return result == 0 && web && !web->responseSent && !web->refusal ? ServeMethodAnswer() : result;
}

// Serves one GET or POST under the context rules. The order matters: the filter may rewrite the
// request, then the body is read, then a waiting dialog gets its answer, and only then is the
// context locked and entered. Inside, the first matching branch wins, so the specific "/7Q" names
// stand before the web folder's pages and files, and the general dispatch comes last.
int32_t ServeInside(bool post)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr || web->context == nullptr)
        return kNetErrConnectionLost;
    const int32_t index = web->servedContext;
    ContextRecord* c = At(index);
    if (c == nullptr && index == -2 && TextAt(HandleBytes(web->context->GetFullURL()), "/7Qimg/")) {
        // The pictures that need no context: the program's, the structure's, the
        // library's and the menu bar's.
        Handle u = HandleOfBytes(HandleBytes(web->context->GetFullURL()));
        const int32_t result = u ? ServePictureURL(u, -1) : -108;
        if (u)
            TbHandleDispose(u);
        if (result == 0 && !web->responseSent)
            SendErrorPage(45);
        return result;
    }
    // An index without a context, such as -2 for "/7QBin/...", is answered by the ordinary
    // dispatch, with no lock and no swapped state.
    if (c == nullptr)
        return post ? DispatchPostRequest() : DispatchGetRequest();
    RunWebRequestFilter();
    // The body is read before the context is taken: a slow upload holds no one else.
    const int32_t readError = post ? ReadPostBody() : 0;
    // A method of the context waits in a dialog: the request is its answer.
    if (readError == 0 && HandOverToWebDialog(index, post))
        return 0;
    // Comes after the dialog hand-over because a method started below keeps the lock until it
    // returns. If that method waits in a dialog, a request that took the lock first would wait for
    // the very method that waits for it.
    if (!LockContext(*c))
        return -43;
    VWebContext& cx = *web->context;
    const std::string url = HandleBytes(cx.GetFullURL());
    int32_t result = 0;
    {
        InsideContext inside(*c);
        const bool showsForm = TheWebContextFormHooks().ShowsForm(index);
        if (TextAt(url, "/7QProcess") && (showsForm || web->pendingPage)) {
            // A context that still shows something lives on and shows it again.
            ContextRequest again;
            // Without a shown form there is still a pending page, and ServeMethodAnswer sends
            // that.
            again.kind = kContextFormPage;
            result = showsForm ? PostContextRequest(index, again) : 0;
            if (result == 0 && !web->responseSent)
                result = ServeMethodAnswer();
        } else if (TextAt(url, "/7QProcess")) {
            c->aborting = true;
            result = SendClosingPage(*web);
        } else if (post && TextAt(url, "/7Qdataentry")) {
            // The shown form's posted values; a form that ended leaves the context's home.
            ContextRequest posted;
            posted.kind = kContextPostValues;
            posted.text = HandleBytes(cx.body);
            if (readError != 0)
                result = readError;
            else if (!showsForm)
                result = SendHomePage(*c);
            else
                result = PostContextRequest(index, posted);
            if (result == 0 && !web->responseSent)
                result = SendHomePage(*c);
        } else if (TextAt(url, "/7QHome")) {
            // Home is a layout command in disguise: the shown form's page, or the menu bar page
            // when no form is shown.
            ContextCommand home;
            home.layout = true;
            result = ServeContextCommand(index, *c, home);
        } else if (const ContextCommand command = ParseContextCommand(url); command.matched) {
            result = ServeContextCommand(index, *c, command);
        } else if (TextAt(url, "/7Qmenu/")) {
            // Only an item the page links runs; then the page again, unless the method answered.
            ChosenMenuItem chosen;
            if (ChooseMenuItem(url, chosen)) {
                // Kept before the method runs, so the page written afterwards shows the bar the
                // item came from.
                c->menuBar = chosen.bar;
                Handle action = HandleOfBytes("/7QACTION/" + chosen.method);
                result = action ? RunWebMethod(action) : -108;
                if (action)
                    TbHandleDispose(action);
            }
            if (result == 0 && !web->refusal && !web->responseSent)
                result = web->pendingPage || web->textPending || web->redirectLocation ? ServeMethodAnswer()
                                                                                      : WriteMenuBarPage(c->menuBar);
        } else if (TextAt(url, "/7QMethod/") || TextAt(url, "/7QMethnc/")) {
            // The context's method command, with the rest of the URL as $1; a shown form
            // runs it as its request.
            ContextRequest run;
            // "7QMethnc" is the method without the request's parameters: kind 11.
            run.kind = post ? kContextPostAndRun : TextAt(url, "/7QMethnc/") ? kContextRunOnly : kContextRunMethod;
            // Both prefixes are ten characters long: "/7QMethod/Show/5" leaves "Show/5", which
            // RunContextRequest turns into "/7QACTION/Show/5".
            run.text = url.substr(10);
            result = readError != 0 ? readError : showsForm ? PostContextRequest(index, run) : RunContextRequest(run);
            // A method that showed a record answers with its page, unless it sent its own.
            if (result == 0 && !web->refusal && !web->responseSent && !web->pendingPage && !web->textPending &&
                !web->redirectLocation && TheWebContextFormHooks().ShowsForm(index)) {
                ContextRequest shown;
                shown.kind = kContextFormPage;
                result = PostContextRequest(index, shown);
            }
            // A method that ran and sent nothing answers with the context's menu bar page,
            // as a context answers when nothing is pending, or, without a bar, with an
            // empty page; never with "not found", and the context lives on.
            if (result == 0 && !web->refusal) {
                // MenuBarPageText serves only as a test whether there is a bar; its text is not
                // used. SendHomePage would not do here, as it marks the context for ending when
                // the bar is missing.
                std::string bar;
                if (web->responseSent || web->pendingPage || web->textPending || web->redirectLocation)
                    result = ServeMethodAnswer();
                else if (MenuBarPageText(c->menuBar, ContextMarkerText(), bar))
                    result = WriteMenuBarPage(c->menuBar);
                else {
                    web->methodRan = 1;
                    result = ServeMethodAnswer();
                }
            }
        } else if (TextAt(url, "/7Qimg/")) {
            // A picture of what the context shows; a picture it does not have is not found.
            Handle u = HandleOfBytes(url);
            result = u ? ServePictureURL(u, -1) : -108;
            if (u)
                TbHandleDispose(u);
            if (result == 0 && !web->responseSent)
                SendErrorPage(45);
        } else if (const std::string page = ContextPagePath(url); !page.empty()) {
            // A page of the web folder, its links carrying the context; "7Qfile" hands it
            // to a shown form, which serves it.
            ReplaceHandle(web->pendingPage, HandleOfBytes(page));
            ContextRequest serve;
            serve.kind = kContextServePage;
            serve.text = page;
            // A null pendingPage means the path could not be copied into a handle. "/7Qframe/" and
            // plain paths bypass the form even when one is shown.
            result = web->pendingPage == nullptr                     ? -108
                     : showsForm && TextAt(url, "/7Qfile/") ? PostContextRequest(index, serve)
                                                                     : RunContextRequest(serve);
            if (result == 0 && !web->responseSent && web->pendingPage)
                result = ServeMethodAnswer();
        } else if (const std::string file = ContextFilePath(url); !file.empty()) {
            Handle path = HandleOfBytes(file);
            result = path ? SendWebFile(path, &web->output) : -108;
            if (path)
                TbHandleDispose(path);
        } else {
            // The body was read before the lock, so the POST is dispatched with the outcome of
            // that read instead of being read again.
            result = post ? DispatchReadPost(readError) : DispatchGetRequest();
            if (result == 0 && !web->refusal)
                result = ServeMethodAnswer();
        }
    }
    // Must follow the closing of the block above: the InsideContext destructor writes the
    // variables, the user and the time of last use back, and the next holder starts from those.
    UnlockContext(*c);
    if (c->aborting)
        EndExpired();
    return result;
}

} // namespace

// Returned by reference so that another clock can be put in. The timeout, the lock wait and the
// seed of the unique numbers read the time through it.
std::function<uint32_t()>& WebContextClock()
{
    static std::function<uint32_t()> clock = [] { return TbTicksGet(); };
    return clock;
}

// 0 (no context) and -2 (context rules, but no context) pass through unchanged. Expired contexts
// are ended before the search, so a late request finds nothing and gets 0.
int32_t FindContextProcess(int32_t number)
{
    if (number == 0 || number == -2)
        return number;
    EndExpired();
    auto& all = Contexts();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] && all[i]->number == number)
            return int32_t(i + 1);
    return 0;
}

int32_t StartWebContext()
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr || web->context == nullptr)
        return 0;
    // Counts attempts: a context refused below has been counted too.
    ++TheWebServer().contextsStarted;
    // The record stays out of the table until the user is accepted, so in the meantime no index
    // leads to it and EndExpired cannot remove it.
    auto record = std::make_unique<ContextRecord>();
    record->number = NewContextNumber();
    record->lastUse = WebContextClock()();
    record->client = web->clientAddress;
    VWebContext& cx = *web->context;
    Handle url = cx.GetFullURL();
    int16_t count = 0;
    Handle block = BuildWebMethodParameters(url, &count);
    bool accepted = false;
    {
        InsideContext inside(*record);
        VSecurityToken* token = nullptr;
        accepted = AuthenticateWebRequest(cx.GetUserName(), cx.GetPassword(), block, count, &token);
        if (accepted) {
            // The context's user from now on.
            if (taskuser* me = CurrentTaskUser()) {
                if (me->securityToken)
                    me->securityToken->Release();
                // The record takes over the reference that authentication handed out, and the
                // InsideContext destructor moves it on to the context. Without a user record
                // nobody would hold the token, hence the release below.
                me->securityToken = token;
            } else if (token) {
                token->Release();
            }
            if (gDatabaseServices.DatabaseMethodExists(kWebConnectionMethod)) {
                CurrentLanguageProcess().stopCode = 0;
                gDatabaseServices.RunDatabaseMethodWith(kWebConnectionMethod, count, block);
                // Clears just this one stop code; another one set by the connection method remains
                // for the caller to see.
                if (CurrentLanguageProcess().stopCode == int16_t(-1000))
                    CurrentLanguageProcess().stopCode = 0;
            }
        }
    }
    // Freed once for both outcomes, and only now, because authentication and the connection method
    // both read the block.
    FreeWebMethodParameters(block, count);
    if (!accepted) {
        // EndContext works on slots, and this record never got one, so its references are released
        // by hand.
        web->refusal = 1;
        if (record->variables)
            record->variables->Release();
        if (record->token)
            record->token->Release();
        return 0;
    }
    // The first empty slot is used again: with three slots and the second one ended, the new
    // context gets index 2. An index may thus come to mean another context later, while the
    // context's number is what the browser sends back.
    auto& all = Contexts();
    for (size_t i = 0; i < all.size(); ++i)
        if (!all[i]) {
            all[i] = std::move(record);
            return int32_t(i + 1);
        }
    all.push_back(std::move(record));
    return int32_t(all.size());
}

// Returns the index to serve under, -2, or 0 when a new context was refused. An index whose slot
// is empty, or whose client does not match while contexts are bound, is treated like none and
// starts a new context.
int32_t EnterWebContext(const WebURLClass& c)
{
    if (c.servedContext > 0) {
        const ContextRecord* named = At(c.servedContext);
        const WebProcess* web = CurrentWebProcess();
        // Bound to its client: from another address the number names nothing.
        if (named && !(TheWebSettings().contextBoundToClient && web && web->clientAddress != named->client))
            return c.servedContext;
    }
    // Served by the context rules, but by no context ("/7QBin/...").
    if (c.servedContext == -2)
        return -2;
    return StartWebContext();
}

int32_t DispatchContextGet() { return ServeInside(false); }
int32_t DispatchContextPost() { return ServeInside(true); }

int32_t ServeContextAnswer()
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr)
        return kNetErrConnectionLost;
    return web->responseSent ? 0 : ServeMethodAnswer();
}

// Runs the work before returning. False means that it did not run at all, because the context does
// not exist or could not be locked.
bool RunInsideWebContext(int32_t index, const std::function<void()>& work)
{
    ContextRecord* c = At(index);
    if (c == nullptr || !LockContext(*c))
        return false;
    {
        InsideContext inside(*c);
        work();
    }
    UnlockContext(*c);
    return true;
}

// Number 12 at step 0 gives "12.0". The text is empty when the connection serves no context.
std::string ContextMarkerText()
{
    const WebProcess* web = CurrentWebProcess();
    const ContextRecord* c = web ? At(web->servedContext) : nullptr;
    return c ? std::to_string(c->number) + "." + std::to_string(c->step) : std::string();
}

// Ends contexts whether or not they have an owner, so no connection may be inside one at this
// point.
void EndAllWebContexts()
{
    for (size_t i = 0; i < Contexts().size(); ++i)
        EndContext(i);
    Contexts().clear();
}

// Not a pure query: expired contexts are ended first, so that they are not counted.
int32_t LiveWebContextCount()
{
    EndExpired();
    int32_t n = 0;
    for (const auto& c : Contexts())
        n += c ? 1 : 0;
    return n;
}

namespace {

// The number of a segment: its leading digits (0 without).
int32_t SegmentNumber(const std::string& text, size_t from, size_t* end = nullptr)
{
    // Held at INT32_MAX after each digit, so the 64-bit step cannot overflow however long the
    // number is. From "12-3" the result is 12, and end points at the "-".
    int64_t n = 0;
    size_t i = from;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        n = std::min<int64_t>(n * 10 + (text[i] - '0'), INT32_MAX);
        ++i;
    }
    if (end)
        *end = i;
    return int32_t(n);
}

} // namespace

// "/7Qdisprec/5/##12.0" is cut to "/7Qdisprec/5" and becomes a show-record request with argument
// 5. For a URL that is no command, matched stays false and ServeInside goes on to its next
// branches.
ContextCommand ParseContextCommand(const std::string& url)
{
    ContextCommand command;
    std::string path = url;
    // The marker is no part of the argument.
    for (const char* marker : { "/##", "/%23%23" })
        if (const size_t at = path.find(marker); at != std::string::npos)
            path.resize(at);
    // The name must end the path or be followed by "/", so "/7QTable" does not pass for "/7QTab".
    auto word = [&](const char* name) {
        const size_t n = std::strlen(name);
        return TextAt(path, name) && (path.size() == n || path[n] == '/');
    };
    // Gives the position after the name's "/", or the path's end when nothing follows; both are
    // valid starts for substr and SegmentNumber.
    auto segment = [&](const char* name) {
        const size_t n = std::strlen(name);
        return path.size() > n ? n + 1 : path.size();
    };
    if (word("/7Qdisprec")) {
        command.request.kind = kContextShowRecord;
        command.request.argument = SegmentNumber(path, segment("/7Qdisprec"));
    } else if (word("/7QTab")) {
        command.request.kind = kContextTab;
        command.request.text = path.substr(segment("/7QTab"));
        // The "/" before a marker taken out of the URL is the marker's.
        if (!command.request.text.empty() && command.request.text.back() == '/')
            command.request.text.pop_back();
    } else if (word("/7QRefresh")) {
        command.request.kind = kContextRefresh;
        command.request.text = "7QRefresh";
    } else if (word("/7Qresync")) {
        command.request.kind = kContextResync;
    } else if (word("/7Qmap")) {
        // The area's name, then the picture's number; the browser adds "?x,y".
        command.request.kind = kContextAreaClick;
        const std::string rest = path.substr(segment("/7Qmap"));
        command.request.text = rest.substr(0, rest.find('/'));
        // Searched in the full URL, since cutting the marker may have taken the query along:
        // "/7Qmap/Plan/77/##12.0?15,40" still gives the area "Plan" with 15 and 40. The last "?"
        // counts.
        if (const size_t q = url.rfind('?'); q != std::string::npos) {
            size_t end = 0;
            command.request.argument = SegmentNumber(url, q + 1, &end);
            if (end < url.size() && url[end] == ',')
                command.request.second = SegmentNumber(url, end + 1);
        }
    } else if (word("/7QDisplaySel")) {
        // Only the page number is taken here; ServeContextCommand turns it into a first row, as
        // that needs the context's page size.
        command.display = true;
        command.request.argument = SegmentNumber(path, segment("/7QDisplaySel"));
    } else if (word("/7Qlayout")) {
        command.layout = true;
        size_t end = 0;
        // "/7Qlayout/3-7" gives argument 3 and second 7; without the "-" second keeps its default.
        command.request.argument = SegmentNumber(path, segment("/7Qlayout"), &end);
        if (end < path.size() && path[end] == '-')
            command.request.second = SegmentNumber(path, end + 1);
    } else {
        return command;
    }
    command.matched = true;
    return command;
}

WebContextFormHooks& TheWebContextFormHooks()
{
    static WebContextFormHooks hooks;
    return hooks;
}

// Carries out a request in the connection process itself, with no form involved. For a page to
// serve, the caller must have set pendingPage already, as the request's text is not read. The
// kinds that act on a shown form are refused with -43.
int32_t RunContextRequest(const ContextRequest& request)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr || web->context == nullptr)
        return kNetErrConnectionLost;
    if (request.kind == kContextServePage)
        return ServeMethodAnswer();
    if (request.kind != kContextRunMethod && request.kind != kContextPostAndRun && request.kind != kContextRunOnly)
        return -43;
    Handle action = HandleOfBytes("/7QACTION/" + request.text);
    if (action == nullptr)
        return -108;
    VWebContext& cx = *web->context;
    const int32_t result = request.kind == kContextPostAndRun
                               ? PostValuesAndRun(action, cx.body, cx.multipartBoundary, 1)
                               : RunWebMethod(action);
    // The handle stays this function's to dispose of, whatever the method returned.
    TbHandleDispose(action);
    return result;
}

// Puts the request into the context's slot, where ContextRequestOf can see it, and has the form
// hooks serve it before returning. Answers -43 when the context is gone or shows no form.
int32_t PostContextRequest(int32_t index, const ContextRequest& request)
{
    ContextRecord* c = At(index);
    if (c == nullptr || !TheWebContextFormHooks().ShowsForm(index))
        return -43;
    // One request at a time: a second holder waits for the context itself (LockContext).
    c->request = request;
    c->busy = true;
    const int32_t result = TheWebContextFormHooks().Serve(index, c->request);
    // Looked up again because serving may have ended the context, which would leave the earlier
    // pointer dangling.
    if ((c = At(index)) != nullptr) {
        c->busy = false;
        c->request = ContextRequest {};
    }
    return result;
}

const ContextRequest* ContextRequestOf(int32_t index)
{
    const ContextRecord* c = At(index);
    return c ? &c->request : nullptr;
}

int32_t FirstShownRecord(int32_t index)
{
    const ContextRecord* c = At(index);
    return c ? c->firstShown : 0;
}

void SetFirstShownRecord(int32_t index, int32_t first)
{
    if (ContextRecord* c = At(index))
        c->firstShown = std::max(0, first);
}

// A negative count becomes 0, which puts the whole selection on one page.
void SetShownPageSize(int32_t index, int32_t rows)
{
    if (ContextRecord* c = At(index))
        c->pageSize = std::max(0, rows);
}

void SetShownPageLinks(int32_t index, int32_t links)
{
    if (ContextRecord* c = At(index))
        c->pageLinks = std::max(0, links);
}

// Without a context this and ShownPageSize give the defaults, so a page can be built in either
// case.
int32_t ShownPageLinks(int32_t index)
{
    const ContextRecord* c = At(index);
    return c ? c->pageLinks : kShownPageLinks;
}

void SetShownRowPicture(int32_t index, bool own, int16_t id)
{
    if (ContextRecord* c = At(index)) {
        c->ownRowPicture = own;
        // The id is cleared together with the flag, so no stale picture is left behind when the
        // context goes back to the usual one.
        c->rowPicture = own ? id : int16_t(0);
    }
}

bool ShownRowPicture(int32_t index, int16_t* id)
{
    const ContextRecord* c = At(index);
    *id = c && c->ownRowPicture ? c->rowPicture : int16_t(0);
    // The result tells whether the context has a picture of its own; id is written in both cases,
    // as 0 when it has none.
    return c && c->ownRowPicture;
}

int32_t ShownPageSize(int32_t index)
{
    const ContextRecord* c = At(index);
    return c ? c->pageSize : kShownPageSize;
}

int32_t ContextNumberOf(int32_t index)
{
    const ContextRecord* c = At(index);
    return c ? c->number : 0;
}

// The picture is fetched only to learn whether the chart has one, then disposed of. The number
// returned is a new one from NextUniqueID, not the chart's; since that is never 0, 0 can mean "no
// picture".
int32_t ChartPictureID(int32_t chart)
{
    Handle picture = gWebHandlerServices.ChartPicture(chart);
    if (picture == nullptr)
        return 0;
    TbHandleDispose(picture);
    return NextUniqueID();
}

// Needs a real context, as the filter runs with the context's variables and user in place. It
// takes and gives back the lock on its own, before ServeInside takes it; if the lock is not to be
// had, the request goes on unfiltered.
void RunWebRequestFilter()
{
    WebProcess* web = CurrentWebProcess();
    if (gPluginWebHooks.requestFilter == nullptr || web == nullptr || web->servedContext <= 0 ||
        web->request.handle == nullptr)
        return;
    RunInsideWebContext(web->servedContext, [web] {
        // The filter's work leaves the process's stop code as it found it.
        LanguageProcessState& lp = CurrentLanguageProcess();
        const int16_t stop = lp.stopCode;
        char* text = gPluginWebHooks.requestFilter(*web->request.handle, web->request.length,
                                                   gPluginWebHooks.requestCompanion);
        lp.stopCode = stop;
        if (text == nullptr)
            return;
        // Null from the filter left the request as it was; otherwise its text replaces the whole
        // request and reading starts over. The text is copied before it is handed back to
        // requestFree, and it ends at its first zero byte.
        web->request.length = 0;
        web->request.position = 0;
        TextBufferAppend(&web->request, text, int32_t(std::strlen(text)));
        if (gPluginWebHooks.requestFree)
            gPluginWebHooks.requestFree(text);
    });
}

namespace {
bool gUniqueStarted = false;
int32_t gUniqueCounter = 0;
} // namespace

// The first call seeds the counter from two random bytes and the clock's low 27 bits, so numbers
// differ from one run to the next; the sum stays well within 32 bits. Later calls add one.
int32_t NextUniqueID()
{
    if (!gUniqueStarted) {
        uint16_t start = 0;
        RandomBytes(&start, sizeof start);
        gUniqueCounter = int32_t(start) + int32_t(WebContextClock()() & 0x7FFFFFF);
        gUniqueStarted = true;
    } else {
        // Added as unsigned because a signed step past INT32_MAX would be undefined.
        gUniqueCounter = int32_t(uint32_t(gUniqueCounter) + 1u);
    }
    // A negative counter gives its absolute value, so -5 yields 5 and the next call 4. INT32_MIN
    // has no positive counterpart and is taken as 0, which restarts the count at 1; the result is
    // thus always positive.
    int32_t id = gUniqueCounter == INT32_MIN ? 0 : (gUniqueCounter < 0 ? -gUniqueCounter : gUniqueCounter);
    if (id == 0) {
        gUniqueCounter = 1;
        id = 1;
    }
    return id;
}

// The next number handed out is value + 1: after 100 comes 101. Marking the counter as started
// keeps the random seed from replacing the value.
void SetUniqueIDCounter(int32_t value)
{
    gUniqueCounter = value;
    gUniqueStarted = true;
}

void InstallWebContexts()
{
    gWebServerServices.EnterWebContext = EnterWebContext;
    gWebServerServices.DispatchContextGet = DispatchContextGet;
    gWebServerServices.DispatchContextPost = DispatchContextPost;
    gWebServerServices.ServeContextAnswer = ServeContextAnswer;
    gWebHandlerServices.ServedContextMarker = [] {
        const std::string marker = ContextMarkerText();
        return marker;
    };
    TheWebContextHooks().ContextProcessOf = [](uint32_t number) {
        // A larger number would turn negative in the cast: 0xFFFFFFFE would become -2, which
        // FindContextProcess passes through as its special index.
        return number > 0x7FFFFFFFu ? 0 : FindContextProcess(int32_t(number));
    };
}

// The contexts go first, then the hooks return to their defaults. The two service tables are reset
// entry by entry, because they also hold services that were not set by InstallWebContexts, such as
// ChartPicture.
void ReleaseWebContexts()
{
    EndAllWebContexts();
    TheWebContextFormHooks() = WebContextFormHooks {};
    const WebServerServices none;
    gWebServerServices.EnterWebContext = none.EnterWebContext;
    gWebServerServices.DispatchContextGet = none.DispatchContextGet;
    gWebServerServices.DispatchContextPost = none.DispatchContextPost;
    gWebServerServices.ServeContextAnswer = none.ServeContextAnswer;
    gWebHandlerServices.ServedContextMarker = WebHandlerServices {}.ServedContextMarker;
    TheWebContextHooks() = WebContextHooks {};
}
