// The system's print record and the printer's owner: the one current record and its
// exchange block for plug-ins, the printable page with the per-process margins, the
// pending document name, the page set-up and print-job dialogs, and the protocol by
// which one language process at a time owns the printer while the others wait.
//
// The printer owner word: 0 free; minus a process number, that process has opened
// the print service (a claim); plus the number, that process has a job running. The
// dialogs have an owner word of their own.
#pragma once

#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

// ---- The records

// The current record (a handle of 120 bytes, made at start).
Handle CurrentPrintRecord();
// A new handle from the bytes becomes current and the old one is disposed of; on
// failure the old record stays. False then.
bool SetCurrentPrintRecord(const void* bytes);
Handle NewPrintRecordFromBytes(const void* bytes);
// A null handle copies nothing.
void CopyPrintRecordTo(Handle record, void* buffer);
void CopyPrintRecordBytes(const void* source, void* destination);
// The job part before a job: first page 0, last page 0, copies 1.
void ResetPrintJobPages(Handle record);

// The 186-byte block a record crosses the plug-in interface in (big-endian).
constexpr int32_t kPrintSettingsBlockSize = 186;
constexpr int32_t kPrintSettingsRecordOffset = 66;
// Null for a null record; null when memory runs out.
Handle MakePrintSettingsBlock(Handle record);
// The 120 bytes at the block's stored offset go into the record; false for a null
// record, a block too short for its offset (the record is left as it was).
bool LoadPrintSettingsBlock(Handle record, Handle block);
// Byte order of the block, both ways (see the source for which fields).
void SwapPrintSettingsBlock(Handle block);

// ---- The document name

// Mac Roman, length-prefixed (at most 255 bytes).
void SetPrintDocumentName(ConstStringPtr name);
// A name that wins over the pending one while set (null clears it).
void SetPrintDocumentNameOverride(ConstStringPtr name);
// The window's title; a null window changes nothing.
struct TbWindow;
void SetPrintDocumentNameFromWindow(TbWindow* window);
// Gives the override, else the pending name when not empty, to the print manager, and
// empties the pending name.
void ApplyPrintDocumentName();
std::string PendingPrintDocumentName();

// ---- Ownership

int16_t& PrinterOwner();
int16_t& PrintDialogOwner();
// The last-error word of printing (the print manager's error after each step).
int16_t& PrintLastError();
// Claims the printer for the current process (waiting for another owner first) and
// opens the print service: the print manager's result.
int16_t OpenPrinting();
// Only for the process that owns or claims the printer: the service closes and the
// owner word is freed.
void ClosePrinting();
// Waits in rounds of 300 ticks while `owner` names another live process. Ends when
// the word is 0, the process is asked to stop, or the program quits; an owner whose
// process is gone is cleared. Returns at once on the main fiber (it cannot wait).
void WaitForPrinter(int16_t* owner);
// The texts of the wait window: its title and its message for the current process.
std::string PrinterWaitTitle();
std::string PrinterWaitMessage(int16_t owner);
// The window shown while the current process waits (null when none is up).
TbWindow* PrinterWaitWindow();
// The wait window's rectangle on a screen of the given size.
TbRect PrinterWaitWindowRect(int16_t screenWidth, int16_t screenHeight, int16_t lineHeight);
// A job of the current process is aborted; a claim is left (error paths of forms).
void ReleasePrinterIfOwner();
// At a process's end: its job is aborted and its claim released.
void ReleasePrinterAtProcessEnd(int16_t process);

// The dialogs, one at a time in the system.
bool RunPageSetupDialog(Handle record);
bool RunPrintJobDialog(Handle record, bool offerPreview);

int16_t GetPrintError();
void SetPrintAbortError();

// ---- Pages and margins

// The paper rectangle with each edge whose margin is set moved in by it; the record's
// page rectangle gives the edges whose margin is -1.
void GetPageRectWithMargins(TbRect* out, Handle record);
// The same moved to 0, 0.
void GetPrintablePageRect(Handle record, TbRect* out);
// The page rectangle SetRectInPage measures from.
void SetCurrentPageRect(Handle record);
TbRect CurrentPageRect();
// Coordinates relative to the current page; right and bottom cut at the page's.
void SetRectInPage(TbRect* out, int16_t left, int16_t top, int16_t right, int16_t bottom);

// ---- Per process

struct PrintProcessState {
    int16_t margins[4] = { -1, -1, -1, -1 }; // top, left, bottom, right
    uint8_t preview = 0;
    uint8_t portOpen = 0;
    uint8_t stopRequest = 0;
    int16_t ok = 0;
};
PrintProcessState& CurrentPrintProcess();
// All margins -1 (a new process).
void ResetPrintMargins();
// The current process's margins (top, left, bottom, right).
void SetPrintMargins(int16_t top, int16_t left, int16_t bottom, int16_t right);

// The settings of the application: the print offsets and the flag that keeps the
// progress window away when printing to the printer.
struct PrintApplicationSettings {
    int16_t horizontalOffset = 0;
    int16_t verticalOffset = 0;
    bool noProgress = false;
};
PrintApplicationSettings& ThePrintApplicationSettings();
// Takes them from the user-environment record when there is one (the program's 'CUST'
// 0 with the database's settings, 'PRPG' -1 among them): words 1 and 2 the offsets,
// word 35 the no-progress flag. Without the record they stay as they are.
void RefreshPrintApplicationSettings();

// The plug-in selectors: 104 answers the owner before it at 272, waits while another
// process owns the printer and makes the current process the owner; 105 frees it when
// the current process owns it; 120 answers the owner at 272 when there is one, else
// makes the current process the owner and answers 0; 130 answers a copy of the current
// print record at 266 (the caller's handle), its first and last page at 272 and 276,
// and 0 at 280 and 284. Registered by StartPrinterOwnership.
inline constexpr int16_t kApiAcquirePrinter = 104;
inline constexpr int16_t kApiReleasePrinter = 105;
inline constexpr int16_t kApiTryAcquirePrinter = 120;
inline constexpr int16_t kApiGetPrintRecord = 130;
// Second numbers of 104, 105 and 120, served alike.
inline constexpr int16_t kApiAcquirePrinter2 = 556, kApiReleasePrinter2 = 557, kApiTryAcquirePrinter2 = 558;
// 426 answers at 284 the resource file current when the printing service was last
// opened (0 before). 581 answers at 266 a new handle of kApiPrintSettingsSize bytes
// that begins with the current print record (the rest zero), 270 = 1 (-1 without
// memory, 0 without a current record); 582 copies the print record from the front of
// the handle at 266 (at least the record's size: -1 for less or for no handle) and,
// with 272 above 0, resets the page range to every page; 584 answers 1 for a handle:
// the record is big-endian in memory and on disk alike, so it has one byte order and
// stays as it is (-1 without a handle). 550 (PrintJobs) answers at 272 whether the
// current port is the current process's printing port.
inline constexpr int16_t kApiPrintResourceFile = 426;
inline constexpr int16_t kApiIsPrinting = 550;
inline constexpr int16_t kApiGetPrintSettings = 581;
inline constexpr int16_t kApiSetPrintSettings = 582;
inline constexpr int16_t kApiSwapPrintSettings = 584;
inline constexpr int32_t kApiPrintSettingsSize = 186;

// The per-process slot, the current record and the owner words (start of the layer);
// and everything back to its start (its end, and tests).
void StartPrinterOwnership();
void StopPrinterOwnership();
