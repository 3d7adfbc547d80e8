// Helpers that serve one or two other subsystems each: paths and free space of
// volumes, the language's named semaphores, the queue of deferred requests to the
// design process, the per-process nesting counter and UI lock, the method
// tokeniser's keyword look-up and word breaks.
//
// Deferred design request, 50 bytes in a queue handle: 48 bytes of request whose
// first 16-bit word is its kind, then a 16-bit value.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int32_t kDesignRequestSize = 50;
inline constexpr int32_t kDesignRequestBody = 48;
inline constexpr int16_t kKeywordList = 104;

// Paths and files.
// The full path of a file specification as a Mac Roman Pascal string; empty when it
// is 255 characters or longer or cannot be converted.
void FSSpecToPathName(StringPtr out, const TbFileSpec& spec);
// The full path of spec, without the full path of base when that is a proper prefix
// of it; empty when longer than 254 characters.
void RelativePathName(StringPtr out, const TbFileSpec& spec, const TbFileSpec& base);
// Free bytes of a volume; 0x7FFFFFFE when they do not fit below 0x7FFFFFFF.
OSErr VolumeFreeBytes(int16_t volume, int32_t* bytes);
int32_t FreeBytesFromBlocks(uint64_t blocks, uint64_t blockSize);
OSErr FlushVolume(int16_t volume);

// Semaphores: true when another process holds the name (after waiting up to `ticks`).
bool AcquireSemaphore(ConstStringPtr name, int32_t ticks);
bool AcquireSemaphoreNamed(ConstStringPtr name, int32_t ticks);
void ReleaseSemaphoreNamed(ConstStringPtr name);
// The name cut to 31 characters (30 when the 31st would split a two-byte character).
void CutSemaphoreName(ConstStringPtr name, StringPtr out);
// Forgets every semaphore (tests, and the end of a session).
void ClearSemaphores();

// Deferred design requests.
bool PostDesignRequest(const void* request48, int16_t value);
bool TakeDesignRequest(void* request48, int16_t* value);
void RunDesignRequests();
void ResetDesignRequests();
void ClearDesignRequests();
int32_t DesignRequestCount();

// Per-process nesting counter (the scheduler switches it with the process).
int16_t IncrementProcessNesting();
int16_t DecrementProcessNesting();
int16_t ProcessNesting();
void SetProcessNesting(int16_t value);

// A re-entrant lock of the current process; other processes wait and yield.
void AcquireUiLock();
void ReleaseUiLock();
int16_t UiLockHolder();

// False while quitting; for null whether the front window is the current process's;
// else whether `window` is the first visible window that belongs to a process.
bool IsFrontProcessWindow(void* window);
// Makes sure the structure holds the one-byte 'PR7Q' 1, marks it changed and writes
// the structure file.
OSErr EnsurePrintSettings();

// Runs `call` with the structure's resource file current, restored after.
void CallWithStructureResFile(const std::function<void()>& call);

// The index (in the sorted index table) of the keyword whose four characters are
// `code`; 0 when none. index[i] are the item numbers of list 104 in code order.
int16_t FindKeywordByCode(OSType code, const int16_t* index, int16_t count);
// Whether the byte at offset (from 0) breaks a word.
bool IsWordBreak(const uint8_t* text, int32_t length, int32_t offset);

// What these need of the scheduler; the defaults are one process that never waits.
struct RemainingHelperServices {
    std::function<int16_t()> CurrentProcess = []() -> int16_t { return 1; };
    std::function<void(int32_t ticks)> DelayProcess = [](int32_t) {};
    std::function<void()> YieldProcess = [] {};
    // Whether a semaphore list exists (it does once the scheduler runs).
    std::function<bool()> HaveSemaphoreList = [] { return true; };
    // The design process's number, 0 when none is set.
    std::function<int16_t()> DesignProcess = []() -> int16_t { return 0; };
    // Handles one request by its kind (2 table views, 3 field views, 4 structure,
    // 5 method or form, 6 explorer, 7 toolbox window).
    std::function<void(int16_t kind, const uint8_t* request, int16_t value)> DispatchDesignRequest =
        [](int16_t, const uint8_t*, int16_t) {};
    // Whether the process has a window context (no UI lock without one).
    std::function<bool()> HasWindowContext = [] { return true; };
    std::function<bool()> TimeSliceOver = [] { return false; };
    std::function<bool()> Quitting = [] { return false; };
    // The windows front to back (visible ones only), and the process a window belongs
    // to (0 for none).
    std::function<std::vector<void*>()> VisibleWindows = [] { return std::vector<void*> {}; };
    std::function<int16_t(void* window)> WindowProcess = [](void*) -> int16_t { return 0; };
};
RemainingHelperServices& TheRemainingHelperServices();
