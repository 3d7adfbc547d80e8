// Extension libraries of cgi-bin (".dll"): the control block an extension receives,
// the four callbacks it reads the request and writes the answer with, the pending
// work it queues, and the cache of loaded libraries.
//
// Such libraries are Windows libraries and never load here: nothing is loaded from
// the web folder. The program installs no loader, so a ".dll" request answers 404
// with a line on the error stream. The control block, the callbacks and the cache
// serve an extension whose entry points a loader gives (tests give in-process ones).
#pragma once

#include "net/services/WebHandlerServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AScriptEnv;
struct IsapiControlBlock;

// Last-error codes of the callbacks.
enum : uint32_t {
    kIsapiNoError = 0,
    kIsapiErrHandleEof = 38,
    kIsapiErrInvalidParameter = 87,
    kIsapiErrInsufficientBuffer = 122,
    kIsapiErrNoData = 232,
    kIsapiErrWriteFault = 29,
    kIsapiErrReadFault = 30,
};

// HttpExtensionProc's answers.
enum : uint32_t {
    kIsapiStatusSuccess = 1,
    kIsapiStatusSuccessKeepConnection = 2,
    kIsapiStatusPending = 3,
    kIsapiStatusError = 4,
};

// Support requests.
enum : uint32_t {
    kIsapiSendRedirect = 1,
    kIsapiSendUrl = 2,
    kIsapiSendResponseHeader = 3,
    kIsapiDoneWithSession = 4,
    kIsapiMapUrlToPath = 1001,
    kIsapiIoCompletion = 1005,
    kIsapiTransmitFile = 1006,
    kIsapiIsKeepConn = 1008,
    kIsapiAsyncReadClient = 1010,
    kIsapiSendResponseHeaderEx = 1016,
};

enum : uint32_t { kIsapiIoAsync = 2 };

inline constexpr uint32_t kIsapiVersion = 0x60000;
inline constexpr int32_t kIsapiTimeoutSeconds = 30;

using IsapiCompletion = void (*)(IsapiControlBlock* block, void* context, uint32_t bytes, uint32_t error);

struct IsapiVersionInfo {
    uint32_t version = 0;
    char description[256] = {};
};

// The transmit-file request's record (support request 1006).
struct IsapiTransmitFileInfo {
    IsapiCompletion completion = nullptr;
    void* context = nullptr;
    int fd = -1;
    const char* statusCode = nullptr;
    uint32_t bytesToWrite = 0; // 0: the whole file from the offset
    uint32_t offset = 0;
    const void* head = nullptr;
    uint32_t headLength = 0;
    const void* tail = nullptr;
    uint32_t tailLength = 0;
    uint32_t flags = 0;
};

// The send-header-extended record (support request 1016).
struct IsapiHeaderExInfo {
    const char* status = nullptr;
    const char* header = nullptr;
    uint32_t statusLength = 0;
    uint32_t headerLength = 0;
    bool keepConnection = false;
};

struct IsapiControlBlock {
    uint32_t size = 0;
    uint32_t version = 0;
    void* connection = nullptr;
    uint32_t httpStatus = 0;
    char logData[80] = {};
    char* method = nullptr;
    char* queryString = nullptr;
    char* pathInfo = nullptr;
    char* pathTranslated = nullptr;
    uint32_t totalBytes = 0;
    uint32_t availableBytes = 0;
    uint8_t* data = nullptr;
    char* contentType = nullptr;
    bool (*GetServerVariable)(void* connection, const char* name, void* buffer, uint32_t* size) = nullptr;
    bool (*WriteClient)(void* connection, const void* data, uint32_t* size, uint32_t flags) = nullptr;
    bool (*ReadClient)(void* connection, void* buffer, uint32_t* size) = nullptr;
    bool (*ServerSupportFunction)(void* connection, uint32_t request, void* buffer, uint32_t* size,
                                  uint32_t* data) = nullptr;
};

// The entry points of a library; TerminateExtension may be absent.
struct IsapiEntryPoints {
    bool (*GetExtensionVersion)(IsapiVersionInfo* info) = nullptr;
    uint32_t (*HttpExtensionProc)(IsapiControlBlock* block) = nullptr;
    bool (*TerminateExtension)(uint32_t flags) = nullptr;
};

// Opens a library by its file name: false when it cannot. `unload` is called when
// the cache frees it.
struct IsapiLibrary {
    IsapiEntryPoints entries;
    std::function<void()> unload;
};
using IsapiLoader = std::function<bool(const std::string& file, IsapiLibrary& library)>;
// None by default (the program's state); tests install theirs. Answers the old one.
IsapiLoader SetIsapiLoader(IsapiLoader loader);

// The cached record of the file, or one newly loaded and cached; null when it does
// not load or lacks GetExtensionVersion or HttpExtensionProc.
const IsapiLibrary* LoadIsapiExtension(const std::string& file);
// Libraries loaded since the last unload (a second request of one file loads nothing).
int32_t IsapiLoadCount();
// Frees every cached library (the web listener's end).
void UnloadISAPIExtensions();

// The last error the callbacks set.
uint32_t IsapiLastError();

// One call of the extension: 0 with `output` (sent unparsed), or 404, 500, 502, 504.
int32_t RunIsapiExtension(const std::string& path, const AScriptEnv& environment, std::string& output);

// Fills gWebHandlerServices.RunISAPIExtension and gWebServerServices.UnloadISAPIExtensions.
void InstallIsapiExtensions();
void ReleaseIsapiExtensions();
