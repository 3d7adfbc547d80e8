// The plug-in selectors of processes, the host and the system that the gateway serves
// itself; those whose work lies higher (the printer, the tool bar, the freeze and the
// data log, the web server) are registered by their own layers.
//
//  24, 25   272 = the data id of the process's second and first 256-byte area
//  45       272 = 1
//  46       draws the pending updates of the front window and of the current process's
//           windows (by their handlers; without one the update is taken as drawn)
//  57       the process's option byte: 1 when 272 is 0, else 0
//  85, 158  a new process of type -9 runs the routine whose id is at 266 (a void
//           routine without arguments), stack 280, name at 310; 272 = its number
//  86       the running process is told to stop as the language's abort of a process
//           tells it: no line of its methods runs after the one that called the
//           plug-in, and it ends, giving back what it holds; processes 0 and 1 (the
//           program's own) do not end (-50)
//  87 88    pause and resume process 272;  89 delays it by 276 ticks
//  91       272 = the running process;  93 yields when the slice is over;  122 yields
//  94       process 272 (1 ... count): 310 name, 276 state, 280 its ticks; 284 on entry
//           -2 reads the second counter into 284, -1 leaves both, any other value
//           reads it and resets it
//  95       272 = entries of the process table, 276 = live processes
//  107 108 114 134 140 141   host option flags (HostOptionFlags)
//  115      2, 4 = 0 (no volumes here), 10 = the structure file's name, 272 = 0; with
//           'PATH' at 276 the full path goes as a C string into the buffer whose data
//           id is at 280, of size 284 (at most the buffer's own size): cut to the size
//           less one byte and its terminator, nothing for 0; 284 = the full length
//  119      270 = -1, 276 = 10000
//  121      the process's rectangle (left 272, top 276, right 280, bottom 284)
//  129      266 = 0
//  135      -1 sets the host marker; a live process number marks that process
//  153      'real' or 'reel' at 304: 308 = 8; 'pass': 308 = 0 and -9941; else -9941
//  159, 163 266 = the data id of a host word and of the host data record
//  164      272 = the first byte of the host record, -1 with no process running or the
//           process ending
//  90       266 = 0: 266 = the id of the front visible window (276 = 0) or of the front
//           one that can be active (276 = 1); 272 = the process owning window 266
//  92       window 266 (an id) belongs to process 272, registered when it was not
//  97       brings the windows of process 272 to the front
//  136      ends the program as the language's quit does; asked from a plug-in's
//           routine, once the routine has returned (PluginQuitPending)
//  143 144 147 148   nothing to patch on this platform (148 yields)
//  161      266 = the id of window 266 (the current port's window for 0), 272 = the
//           data id of the current port's drawing surface
//  165      posts a copy of the event record whose data id is at 266 to process 272
//  432      266 = the data id of the program's own module handle
//  433      with 8 set: 266 and 272 the data ids of the framework's heap and memory
//           manager, 276 to 284 = 0
//  565      the speller loaded when it is not: 266 the data id of its session, 272 its
//           user dictionary, 276 (16-bit) its first main dictionary; all 0 when no
//           speller can be loaded
// Numbers outside the process table do nothing.
#pragma once

#include "framework/core/VEngine.h"

#include <cstdint>
#include <string>

enum : int16_t {
    kApiGetProcessArea2 = 24,
    kApiGetProcessArea1 = 25,
    kApiGetOne = 45,
    kApiUpdateWindows = 46,
    kApiSetProcessOption = 57,
    kApiNewProcess = 85,
    kApiAbortProcess = 86,
    kApiPauseProcess = 87,
    kApiResumeProcess = 88,
    kApiDelayProcess = 89,
    kApiCurrentProcessNumber = 91,
    kApiYieldIfSliceOver = 93,
    kApiGetProcessInfo = 94,
    kApiCountProcesses = 95,
    kApiSetHostOption = 107,
    kApiClearHostOption = 108,
    kApiSetHostFlags = 114,
    kApiGetStructureFile = 115,
    kApiGetLimit = 119,
    kApiSetProcessRect = 121,
    kApiYield = 122,
    kApiClearPointer = 129,
    kApiSetHostFlag = 134,
    kApiMarkProcess = 135,
    kApiClearHostFlag = 140,
    kApiSetHostFlag2 = 141,
    kApiCheckRealFormat = 153,
    kApiNewProcess2 = 158,
    kApiGetHostWordAddress = 159,
    kApiGetHostDataAddress = 163,
    kApiGetHostByte = 164,
    kApiModuleHandle = 432,
    kApiMemoryManager = 433,
    kApiSpellerLibrary = 565,
    kApiGetWindowProcess = 90,
    kApiSetWindowProcess = 92,
    kApiBringProcessToFront = 97,
    kApiQuitApplication = 136,
    kApiRestoreEventEntries = 143,
    kApiPatchEventEntries = 144,
    kApiRemoveHostPatches = 147,
    kApiInstallHostPatches = 148,
    kApiGetNativeWindow = 161,
    kApiPostEvent = 165,
    kApiErrBadRealFormat = -9941,
};

inline constexpr uint32_t kApiPathRequest = 0x50415448; // 'PATH'
inline constexpr int32_t kApiPluginProcessType = -9;

// A quit asked from inside a plug-in's routine, run by the routine's caller.
bool& PluginQuitPending();

// The flags of 107/108 (bit 0), 114 (bits 1 and 2), 134/140 (bit 3) and 141 (bit 4).
uint32_t& HostOptionFlags();

// A C string of `text` into `buffer` of `size` bytes, never past it: cut to size - 1
// bytes and the terminator; nothing for a size of 0 or less.
void PutBoundedPath(const std::string& text, char* buffer, int32_t size);

void RegisterPluginProcessServices();
// The ids the services handed out for the host's own data are retired.
void ReleasePluginProcessServices();
