/*
 * Runs one call of an extension and gathers its answer in a string. RunIsapiExtension takes the
 * library from the cache, builds a control block over an IsapiConnection and calls the extension,
 * which comes back through the callbacks with that connection as an opaque pointer. Synchronous
 * writes go straight to the output; asynchronous requests wait in the connection's single order
 * slot until the loop for pending answers serves them and calls their completion. The loader, the
 * cache and the last error live in one state shared by all calls. A loader must be set before a
 * library can load, and unloading ends the cache records handed out earlier.
 */
#include "net/web/IsapiExtensions.h"

#include "app/Scheduler.h"
#include "host/Clock.h"
#include "net/services/WebServerServices.h"
#include "net/web/CgiPrograms.h"
#include "net/web/WebFolder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>
#include <strings.h>

namespace {

struct CachedLibrary {
    std::string file;
    IsapiLibrary library;
};

struct IsapiState {
    IsapiLoader loader;
    // A list, because LoadIsapiExtension hands out pointers to its elements: adding a library at
    // the front leaves the older ones where they are.
    std::list<CachedLibrary> cache; // newest first
    int32_t loads = 0;
    // One value for all connections, so a callback of another call overwrites it.
    uint32_t lastError = 0;
};

IsapiState& S()
{
    // Built at the first call, so the state is ready however early a caller reaches it.
    static IsapiState state;
    return state;
}

void SetError(uint32_t error) { S().lastError = error; }

// One queued piece of pending work.
struct AsyncIOOrder {
    int kind = 0; // 1 write, 2 read, 3 transmit file
    // Borrowed, not copied: the extension must keep the bytes alive until the order is served. The
    // head and tail below are copies.
    const void* data = nullptr;
    void* buffer = nullptr;
    uint32_t count = 0;
    // The caller's own size variable for a read; it is written when the order is served, so it
    // must outlive the request that queued it.
    uint32_t* countOut = nullptr;
    IsapiCompletion completion = nullptr;
    void* context = nullptr;
    int fd = -1;
    uint32_t offset = 0;
    std::string head;
    std::string tail;
};

// The connection record of one call.
struct IsapiConnection {
    std::string* output = nullptr;
    std::string body;
    size_t bodyRead = 0;
    bool hasBody = false;
    const AScriptEnv* environment = nullptr;
    bool done = false;
    IsapiCompletion completion = nullptr;
    void* completionContext = nullptr;
    // At most one order waits. Queuing another drops the first without calling its completion.
    std::unique_ptr<AsyncIOOrder> order;
    IsapiControlBlock* block = nullptr;
};

IsapiConnection* Conn(void* connection) { return static_cast<IsapiConnection*>(connection); }

bool GetServerVariable(void* connection, const char* name, void* buffer, uint32_t* size)
{
    IsapiConnection* c = Conn(connection);
    const char* value = c && c->environment ? c->environment->GetEnvVariable(name) : nullptr;
    if (value == nullptr || size == nullptr) {
        SetError(kIsapiErrNoData);
        return false;
    }
    // Sizes count the closing zero: "POST" needs 5 bytes. A call with a null buffer fails but
    // reports that size, so the extension can allocate and ask again.
    const uint32_t needed = uint32_t(std::strlen(value) + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetError(kIsapiErrInsufficientBuffer);
        return false;
    }
    std::memcpy(buffer, value, needed);
    *size = needed;
    SetError(kIsapiNoError);
    return true;
}

// Turns a failed allocation of the output into false, so that the append throws nothing through
// the extension's own frames.
bool Append(IsapiConnection* c, const void* data, size_t n)
{
    try {
        c->output->append(static_cast<const char*>(data), n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool WriteClient(void* connection, const void* data, uint32_t* size, uint32_t flags)
{
    IsapiConnection* c = Conn(connection);
    if (c == nullptr || size == nullptr || (data == nullptr && *size != 0)) {
        SetError(kIsapiErrInvalidParameter);
        return false;
    }
    // Nothing is written yet. The completion is taken as registered at this moment; one registered
    // later serves later orders only.
    if (flags & kIsapiIoAsync) {
        auto order = std::make_unique<AsyncIOOrder>();
        order->kind = 1;
        order->data = data;
        order->count = *size;
        order->completion = c->completion;
        order->context = c->completionContext;
        c->order = std::move(order); // replaces any queued one
        SetError(kIsapiNoError);
        return true;
    }
    if (!Append(c, data, *size)) {
        *size = 0;
        SetError(kIsapiErrWriteFault);
        return false;
    }
    SetError(kIsapiNoError);
    return true;
}

// Hands out the posted body piece by piece, with bodyRead as the place reached. With 10 bytes of
// body and 4 already read, a request for 8 sets the size to 6 and copies those 6. At the end of
// the body it answers false with size 0.
bool ReadClient(void* connection, void* buffer, uint32_t* size)
{
    IsapiConnection* c = Conn(connection);
    if (c == nullptr || !c->hasBody || size == nullptr) {
        SetError(kIsapiErrNoData);
        return false;
    }
    const size_t left = c->body.size() - c->bodyRead;
    if (left == 0) {
        *size = 0;
        SetError(kIsapiErrInsufficientBuffer);
        return false;
    }
    if (*size > left)
        *size = uint32_t(left);
    if (buffer == nullptr) {
        SetError(kIsapiErrReadFault);
        return false;
    }
    std::memcpy(buffer, c->body.data() + c->bodyRead, *size);
    c->bodyRead += *size;
    SetError(kIsapiNoError);
    return true;
}

// Null gives an empty text; anything else is read up to its closing zero.
std::string Text(const void* p) { return p ? std::string(static_cast<const char*>(p)) : std::string(); }

bool ServerSupport(void* connection, uint32_t request, void* buffer, uint32_t* size, uint32_t* data)
{
    IsapiConnection* c = Conn(connection);
    if (c == nullptr) {
        SetError(kIsapiErrInvalidParameter);
        return false;
    }
    // Cleared first, so the cases below set an error only where they fail.
    SetError(kIsapiNoError);
    switch (request) {
    case kIsapiSendRedirect:
    case kIsapiSendUrl: {
        const std::string text = "HTTP/1.0 302 Moved Temporarily\r\nLocation: " + Text(buffer) + "\r\n\r\n";
        return Append(c, text.data(), text.size());
    }
    case kIsapiSendResponseHeader: {
        const std::string status = buffer ? Text(buffer) : std::string("200 OK");
        // The header text arrives through the `data` parameter and goes out as it is. No blank
        // line is added, so the extension's text must itself end the head.
        const std::string text = "HTTP/1.0 " + status + "\r\n" + Text(data);
        return Append(c, text.data(), text.size());
    }
    // Ends the wait in RunIsapiExtension, which looks at this flag before each round.
    case kIsapiDoneWithSession: c->done = true; return true;
    case kIsapiMapUrlToPath: {
        if (buffer == nullptr || size == nullptr) {
            SetError(kIsapiErrInvalidParameter);
            return false;
        }
        // Copied out first, because the same buffer receives the answer.
        const std::string url = Text(buffer);
        const std::string path = MakeLocalPath(reinterpret_cast<const uint8_t*>(url.data()), int32_t(url.size()), 260);
        // On entry the size is the room in the buffer, on return the length without the closing
        // zero. With room for 10 and a path of 25 characters, 9 are copied, a zero follows and the
        // size becomes 9.
        const size_t room = *size;
        if (room == 0) {
            SetError(kIsapiErrInsufficientBuffer);
            return false;
        }
        const size_t n = std::min(path.size(), room - 1);
        std::memcpy(buffer, path.data(), n);
        static_cast<char*>(buffer)[n] = 0;
        *size = uint32_t(n);
        return true;
    }
    case kIsapiIoCompletion:
        // The function pointer travels in the buffer parameter and its context in the data
        // parameter.
        c->completion = reinterpret_cast<IsapiCompletion>(buffer);
        c->completionContext = data;
        return true;
    case kIsapiTransmitFile: {
        auto* info = static_cast<IsapiTransmitFileInfo*>(buffer);
        if (info == nullptr || !(info->flags & kIsapiIoAsync) || (info->completion == nullptr && c->completion == nullptr)) {
            SetError(kIsapiErrInvalidParameter);
            return false;
        }
        auto order = std::make_unique<AsyncIOOrder>();
        order->kind = 3;
        // The function and the context are chosen as a pair: the record's own when it names a
        // function, otherwise those registered on the connection.
        order->completion = info->completion ? info->completion : c->completion;
        order->context = info->completion ? info->context : c->completionContext;
        order->fd = info->fd;
        order->offset = info->offset;
        order->count = info->bytesToWrite;
        // Head and tail are copied, so the record and its texts may go once this returns. The
        // descriptor is only borrowed and must stay open until the order is served.
        if (info->head)
            order->head.assign(static_cast<const char*>(info->head), info->headLength);
        if (info->tail)
            order->tail.assign(static_cast<const char*>(info->tail), info->tailLength);
        c->order = std::move(order);
        return true;
    }
    case kIsapiIsKeepConn:
        // The connection is reported as not kept, both in the buffer and by the answer.
        if (buffer)
            *static_cast<bool*>(buffer) = false;
        return false;
    case kIsapiAsyncReadClient: {
        // A read without a registered completion is refused, since the extension could not learn
        // when its buffer is filled.
        if (c->completion == nullptr || size == nullptr) {
            SetError(kIsapiErrInvalidParameter);
            return false;
        }
        auto order = std::make_unique<AsyncIOOrder>();
        order->kind = 2;
        order->buffer = buffer;
        order->count = *size;
        order->countOut = size;
        order->completion = c->completion;
        order->context = c->completionContext;
        c->order = std::move(order);
        return true;
    }
    case kIsapiSendResponseHeaderEx: {
        auto* info = static_cast<IsapiHeaderExInfo*>(buffer);
        if (info == nullptr) {
            SetError(kIsapiErrInvalidParameter);
            return false;
        }
        // The lengths in the record are not consulted, so both texts must end with a zero.
        const std::string text = "HTTP/1.0 " + Text(info->status) + "\r\n" + Text(info->header);
        return Append(c, text.data(), text.size());
    }
    default: SetError(kIsapiErrInvalidParameter); return false;
    }
}

// Serves the queued order, then its callback; the order goes.
void ServeOrder(IsapiConnection& c)
{
    // Taken out of the slot before any work, so that the completion called at the end can queue
    // the next order without it being lost. Chains of writes or reads advance this way, one order
    // a round.
    std::unique_ptr<AsyncIOOrder> order = std::move(c.order);
    if (!order)
        return;
    uint32_t bytes = 0;
    uint32_t error = 0;
    if (order->kind == 1) {
        bytes = order->count;
        // Flags of 0 make this the synchronous write; passing the async flag would queue the order
        // again.
        if (!WriteClient(&c, order->data, &bytes, 0))
            error = kIsapiErrWriteFault;
    } else if (order->kind == 2) {
        bytes = order->count;
        if (!ReadClient(&c, order->buffer, &bytes))
            error = kIsapiErrReadFault;
        if (order->countOut)
            *order->countOut = bytes;
    } else {
        bool ok = Append(&c, order->head.data(), order->head.size());
        bytes += uint32_t(order->head.size());
        off_t at = order->offset;
        uint32_t left = order->count;
        // A count of 0 means up to the end of the file, so it must be told apart from a count that
        // has run down to 0. A count of 20000 is read as 16384 and then 3616 bytes.
        const bool whole = left == 0;
        char piece[16384];
        while (ok && (whole || left > 0)) {
            const size_t want = whole ? sizeof piece : std::min<size_t>(left, sizeof piece);
            // pread takes its own position, so the descriptor's file offset does not move. A
            // negative descriptor counts as a failed read.
            const ssize_t got = order->fd >= 0 ? pread(order->fd, piece, want, at) : -1;
            if (got < 0) {
                ok = false;
                break;
            }
            // The end of the file before the count is reached is no error; the tail still follows.
            if (got == 0)
                break;
            ok = Append(&c, piece, size_t(got));
            at += got;
            bytes += uint32_t(got);
            if (!whole)
                left -= uint32_t(got);
        }
        ok = ok && Append(&c, order->tail.data(), order->tail.size());
        bytes += uint32_t(order->tail.size());
        if (!ok)
            error = kIsapiErrWriteFault;
    }
    if (order->completion)
        order->completion(c.block, order->context, bytes, error);
}

char* Copy(const char* text)
{
    // A missing variable becomes an empty string, so a null result means only that memory ran out.
    const char* t = text ? text : "";
    const size_t n = std::strlen(t) + 1;
    char* out = static_cast<char*>(std::malloc(n));
    if (out)
        std::memcpy(out, t, n);
    return out;
}

// Frees the block's strings on every way out of RunIsapiExtension, also after a partial fill: the
// pointers start as null, which free accepts. It must be declared after the block, so that it is
// destroyed first.
struct BlockStrings {
    IsapiControlBlock& block;
    ~BlockStrings()
    {
        for (char* p : { block.method, block.queryString, block.pathInfo, block.pathTranslated, block.contentType })
            std::free(p);
        std::free(block.data);
    }
};

bool FillExtensionControlBlock(IsapiControlBlock& b, IsapiConnection& c, const AScriptEnv& env)
{
    b.size = uint32_t(sizeof(IsapiControlBlock));
    b.version = kIsapiVersion;
    b.connection = &c;
    b.method = Copy(env.GetEnvVariable("REQUEST_METHOD"));
    b.queryString = Copy(env.GetEnvVariable("QUERY_STRING"));
    b.pathInfo = Copy(env.GetEnvVariable("PATH_INFO"));
    b.pathTranslated = Copy(env.GetEnvVariable("PATH_TRANSLATED"));
    const char* length = env.GetEnvVariable("CONTENT_LENGTH");
    b.totalBytes = length ? uint32_t(std::strtoul(length, nullptr, 10)) : 0;
    // No body bytes are given in advance; the extension fetches them with ReadClient, while
    // totalBytes repeats CONTENT_LENGTH.
    b.availableBytes = 0;
    b.data = reinterpret_cast<uint8_t*>(Copy(""));
    b.contentType = Copy(env.GetEnvVariable("CONTENT_TYPE"));
    b.GetServerVariable = GetServerVariable;
    b.WriteClient = WriteClient;
    b.ReadClient = ReadClient;
    b.ServerSupportFunction = ServerSupport;
    return b.method && b.queryString && b.pathInfo && b.pathTranslated && b.data && b.contentType;
}

} // namespace

// Libraries already cached stay cached, so a new loader is asked only for files not found there.
// The old loader is returned so that a caller can put it back.
IsapiLoader SetIsapiLoader(IsapiLoader loader)
{
    IsapiLoader old = std::move(S().loader);
    S().loader = std::move(loader);
    return old;
}

const IsapiLibrary* LoadIsapiExtension(const std::string& file)
{
    IsapiState& s = S();
    // Names are compared exactly, so two spellings of one path load twice.
    for (const CachedLibrary& cached : s.cache)
        if (cached.file == file)
            return &cached.library;
    IsapiLibrary library;
    if (!s.loader || !s.loader(file, library))
        return nullptr;
    // The library was opened but will not enter the cache, so it is released here. Failures are
    // not remembered: the next request asks the loader again.
    if (!library.entries.GetExtensionVersion || !library.entries.HttpExtensionProc) {
        if (library.unload)
            library.unload();
        return nullptr;
    }
    ++s.loads;
    s.cache.push_front(CachedLibrary { file, std::move(library) });
    return &s.cache.front().library;
}

int32_t IsapiLoadCount() { return S().loads; }

// Pointers given out by LoadIsapiExtension end here. Each library is released before its record
// goes.
void UnloadISAPIExtensions()
{
    IsapiState& s = S();
    for (CachedLibrary& cached : s.cache)
        if (cached.library.unload)
            cached.library.unload();
    s.cache.clear();
    s.loads = 0;
}

uint32_t IsapiLastError() { return S().lastError; }

int32_t RunIsapiExtension(const std::string& path, const AScriptEnv& environment, std::string& output)
{
    output.clear();
    const IsapiLibrary* library = LoadIsapiExtension(path);
    if (library == nullptr)
        return 404;
    // Copied, so the steps below no longer read the cache record.
    const IsapiEntryPoints entries = library->entries;
    IsapiConnection connection;
    connection.output = &output;
    connection.environment = &environment;
    const WebCgiRequest& r = environment.Request();
    // Without a posted body hasBody stays false and ReadClient answers that there is no data.
    if (strcasecmp(r.method.c_str(), "POST") == 0 && !r.body.empty()) {
        connection.body = r.body;
        connection.hasBody = true;
    }
    IsapiVersionInfo version;
    // Asked on every call, not just when the library loads; a refusal answers 502 before a control
    // block exists.
    if (!entries.GetExtensionVersion(&version))
        return 502;
    IsapiControlBlock block;
    BlockStrings strings { block };
    connection.block = &block;
    if (!FillExtensionControlBlock(block, connection, environment))
        return 500;
    int32_t status = 0;
    const uint32_t answer = entries.HttpExtensionProc(&block);
    // Orders are served only for a pending answer; with another answer, a queued order goes with
    // the connection.
    if (answer == kIsapiStatusPending) {
        const int64_t start = HostClockSinceStart() / 1000000000;
        while (!connection.done) {
            // Both times are cut to whole seconds, so the wait can end up to a second early: a
            // start at 10.9 counts as 10, and the limit of 30 is met at 40.0.
            if (HostClockSinceStart() / 1000000000 - start >= kIsapiTimeoutSeconds) {
                status = 504;
                break;
            }
            ServeOrder(connection);
            // Gives other processes their turn between rounds. It yields only from within a
            // process and when yielding is not barred.
            if (Sched().current != 0 && !Sched().noYield)
                YieldProcess();
        }
        connection.order.reset();
    }
    // Called after each call that reached HttpExtensionProc, timed out or not, although the
    // library stays cached.
    if (entries.TerminateExtension)
        entries.TerminateExtension(2);
    // Partial output is dropped, so a failure status never comes with half an answer.
    if (status != 0) {
        output.clear();
        return status;
    }
    if (answer == kIsapiStatusError) {
        output.clear();
        return 502;
    }
    return 0;
}

void InstallIsapiExtensions()
{
    gWebHandlerServices.RunISAPIExtension = [](const WebCgiRequest& request, WebCgiAnswer& answer) {
        // Checked for each request, so a loader set after installation takes effect at once.
        if (!S().loader) {
            // Extension libraries are Windows libraries: none is ever loaded.
            std::fprintf(stderr, "cgi-bin %s: extension libraries are not supported; answered 404\n",
                         request.path.c_str());
            answer.status = 404;
            return;
        }
        AScriptEnv environment(request, false);
        answer.status = RunIsapiExtension(request.program, environment, answer.output);
    };
    gWebServerServices.UnloadISAPIExtensions = UnloadISAPIExtensions;
}

// Unloads first, then puts back the default handler and an empty unload function, which callers
// may still call.
void ReleaseIsapiExtensions()
{
    UnloadISAPIExtensions();
    gWebHandlerServices.RunISAPIExtension = WebHandlerServices {}.RunISAPIExtension;
    gWebServerServices.UnloadISAPIExtensions = [] {};
}
