/*
 * Loads the SDL shared library at run time and fills a table of function pointers, one for each
 * name in the SEVENQ_SDL_ENTRIES list. HostOpenSdl does the work on its first call and keeps the
 * outcome, good or bad, in one static record; later calls and HostSdl answer from that record.
 * HostSdl loads nothing itself, so HostOpenSdl has to come first.
 */
#include "host/SdlLibrary.h"

#include <dlfcn.h>

namespace {

struct Opened {
    bool tried = false;
    bool ok = false;
    std::string why;
    SdlLibrary entries;
};

Opened& State()
{
    static Opened opened;
    return opened;
}

} // namespace

const SdlLibrary* HostOpenSdl(std::string* why)
{
    Opened& s = State();
    if (!s.tried) {
        // Set before the attempt, so a failure is kept too and a later call does not try again.
        s.tried = true;
        // Never closed: SDL keeps threads and handlers of its own while it runs.
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* error = dlerror();
            s.why = error ? error : "libSDL2-2.0.so.0 cannot be loaded";
        } else {
            s.ok = true;
#define SEVENQ_SDL_FIND(name)                                                                                         \
    if (s.ok) {                                                                                                        \
        s.entries.name = reinterpret_cast<decltype(s.entries.name)>(dlsym(library, "SDL_" #name));                    \
        if (s.entries.name == nullptr) {                                                                               \
            s.ok = false;                                                                                              \
            s.why = "the SDL library has no SDL_" #name;                                                               \
        }                                                                                                              \
    }
            // Once an entry is missing, s.ok turns off the lookups that follow, so the reason
            // names the first missing one.
            SEVENQ_SDL_ENTRIES(SEVENQ_SDL_FIND)
#undef SEVENQ_SDL_FIND
        }
    }
    if (!s.ok && why != nullptr)
        *why = s.why;
    return s.ok ? &s.entries : nullptr;
}

const SdlLibrary* HostSdl()
{
    const Opened& s = State();
    return s.ok ? &s.entries : nullptr;
}
