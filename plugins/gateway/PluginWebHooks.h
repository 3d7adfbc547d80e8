// The hooks a plug-in may install into the web server through the plug-in interface:
// its own web transport, the web filters, the request filter and the web process
// hook. Each set is installed whole by one plug-in; an empty entry means none is
// installed, and the web server then uses its own road (the built-in TCP/IP
// component carries the bytes). The plug-in interface fills this table; the web
// server only reads it.
//
// Every transport entry is called with the connection and a status word preset to 1;
// the entry keeps it positive while the operation runs and sets it to 0 (done) or a
// negative code when it ends. The web server waits, yielding, until it is no longer
// positive.
#pragma once

#include <cstdint>

// The process hook's events.
inline constexpr int32_t kWebProcessStarts = 11;
inline constexpr int32_t kWebProcessEnds = 12;

struct PluginWebHooks {
    // --- the web transport (accept, close or notify, receive, send) ---
    void (*accept)(uint32_t* connection, int32_t* status) = nullptr;
    void (*close)(uint32_t connection, int32_t* status) = nullptr;
    // *length: the buffer size in, the count received out.
    void (*receive)(uint32_t connection, void* buffer, int32_t* length, int32_t* status) = nullptr;
    void (*send)(uint32_t connection, const void* bytes, int32_t length, int32_t* status) = nullptr;

    // --- the web filters ---
    // The request bytes as received; answers new bytes and their length, or null.
    void* (*inputFilter)(const void* bytes, int32_t length, int32_t* newLength) = nullptr;
    // The response bytes; answers new bytes and a length, or null (the bytes go as
    // they are). What it answers is given back to outputRelease once sent.
    void* (*outputFilter)(const void* bytes, int32_t length, int32_t* newLength) = nullptr;
    void (*outputRelease)(void* bytes) = nullptr;
    uint8_t afterFilter = 0;

    // --- the request filter ---
    char* (*requestFilter)(const void* request, int32_t length, intptr_t companion) = nullptr;
    intptr_t requestCompanion = 0;
    void (*requestFree)(char* text) = nullptr;
    int16_t requestValue = 0;

    // --- the web process hook: event 11 at a connection process's start, 12 at its
    // end; -1 at the start refuses the start and cancels the end call ---
    int32_t (*processHook)(int32_t event, int16_t process) = nullptr;

    bool HasTransport() const { return receive != nullptr && send != nullptr; }
};

inline PluginWebHooks gPluginWebHooks;
