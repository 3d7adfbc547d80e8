// The system services behind the file, volume, machine and sound commands and the
// few window and dialog services the commands ask of the system: one plain function
// each, over the host layer, so that the command bodies never call the system
// themselves. Paths are native (UTF-8, POSIX); the bodies turn the language's Mac
// Roman paths into them.
//
// Result codes: 0 success, -43 file not found or not accessible, -35 no such volume,
// -60 volume not ready or not reachable. A service that changes the file system
// answers -43 for any failure. Dates and times are the local civil time.
#pragma once

#include "language/commands/CommandArguments.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TbWindow;

inline constexpr int16_t kServiceOK = 0;
inline constexpr int16_t kServiceFileNotFound = -43;
inline constexpr int16_t kServiceNoVolume = -35;
inline constexpr int16_t kServiceNotReady = -60;

// --- Dates ------------------------------------------------------------------------
// File times are the host's: 100-nanosecond units since 1601-01-01 UTC.
void FileTimeToDateTime(int64_t fileTime, DateTimeParts& out);
// False (and nothing written) without a record or for a date the system cannot hold.
bool DateTimeToFileTime(const DateTimeParts* parts, int64_t& out);

// --- Files and folders ------------------------------------------------------------
// A listing of one kind of entry (folders, or everything else). The order is the
// system's; "." and ".." never come.
class EntrySearch;
struct EntrySearchDeleter {
    void operator()(EntrySearch* search) const;
};
using EntrySearchHandle = std::unique_ptr<EntrySearch, EntrySearchDeleter>;
// -43 when the folder cannot be read; else 0, with `found` telling whether an entry
// of the kind came (its name in `name`; the search stays open in `search`, which is
// closed when none came).
int16_t FindFirstEntry(const std::string& folder, bool foldersOnly, std::string& name, EntrySearchHandle& search,
                       bool& found);
// True with the next name; false at the end, the search then closed.
bool FindNextEntry(EntrySearchHandle& search, std::string& name);

int16_t GetDocumentSize(const std::string& path, double& size);
int16_t GetDocumentTimes(const std::string& path, DateTimeParts& created, DateTimeParts& modified);
// The modification time (and the access time with it) is written; the system keeps
// the creation time itself and takes none. -43 when the file cannot be changed.
int16_t SetDocumentTimes(const std::string& path, const DateTimeParts* created, const DateTimeParts* modified);
// Locked: no write bit is set. Hidden: a leading "." or the hidden mark.
int16_t GetDocumentFlags(const std::string& path, bool& locked, bool& hidden);
// Changes the flag only when it differs (no change call otherwise).
int16_t SetDocumentHidden(const std::string& path, bool on);
int16_t SetDocumentLocked(const std::string& path, bool on);
// The count of change calls the two setters made (tests read it).
int32_t DocumentFlagChangeCount();
// Copies a file's bytes; an existing destination is refused (-43) unless
// `overwrite`, and then replaced only once the copy is complete.
int16_t CopyDocument(const std::string& source, const std::string& destination, bool overwrite);
// Renames (across file systems: copies, then removes the source); an existing
// destination is refused.
int16_t MoveDocument(const std::string& source, const std::string& destination);

// --- Volumes ----------------------------------------------------------------------
// The mount points that hold storage, in the mount table's order.
std::vector<std::string> MountedVolumes();
bool IsVolumeUsable(const std::string& volume);
// 0 with the sizes; an empty removable medium answers 0 with both 0.
int16_t GetVolumeSpace(const std::string& volume, double& total, double& free);

// --- Folders, names and the program -----------------------------------------------
// Folder paths end with "/"; "" when the system has no such folder.
std::string GetWindowsFolder();
std::string GetTemporaryFolderPath();
std::string GetProgramPath();
std::string GetMachineName();
std::string GetLoggedUserName();
// The folder of a system-folder kind (the language's 0 to 16); "" for the kinds
// without one here.
std::string SystemFolderOfKind(int32_t kind);

// The program file's name (its path's last part), kept at the start.
std::string GetProgramFileName();
// A desktop's name for a file (a "file://" address or a path) as a path; a folder's
// ends with "/". "" when it names nothing there.
std::string PathFromDisplayName(const std::string& display);

// The icon picture of a file or folder at a size in pixels (0 or less: 32), with the
// picture trailer of three zero words; null when the path names nothing. The desktop
// keeps no icons the program can rely on: documents and folders get the program's
// own drawing of a page and of a folder.
Handle FileIconPicture(const std::string& path, int32_t size);

// --- Screen and input -------------------------------------------------------------
// (The menu bar's height is the window layer's GetMenuBarHeight.)
int32_t GetFullScreenWidth();
int32_t GetFullScreenHeight();
// 1 the primary button, 2 the secondary, 3 both.
int16_t GetMouseButtons();
// Bit 0: caps lock is on.
int16_t GetCapsLockState();
int32_t GetProcessorType();

// --- Libraries, memory and the system family --------------------------------------
void* LoadLibraryQuiet(const std::string& path);
void* LoadLibraryByPName(ConstStringPtr name);
void* GetLibraryProc(void* library, const char* name);
int32_t GetPageSize();
// Blocks that never move, and committed memory (null: none to be had).
void* NewBlock(int32_t size);
void FreeBlock(void* block);
void* CommitMemory(size_t size);
void ReleaseMemory(void* address, size_t size);
bool IsWindows9x();
bool IsOldWindows();
bool CanCreateDisplayContexts();

// --- Sound ------------------------------------------------------------------------
// A 'snd ' resource of that name (an 8-bit sampled sound) or, when there is none, a
// WAV file at the path; any other sound stays silent. Without `wait` the sound plays
// on while the process goes on; with it the process waits for its end, yielding to
// the others meanwhile.
void PlaySoundByName(ConstStringPtr name, bool wait);
void StopSound();
// Closes the audio device (the program's end).
void CloseSoundDevice();
// The samples of a 'snd ' resource's bytes as 8-bit mono PCM, with their rate; false
// for anything but a one-command sampled sound.
bool DecodeSampledSound(const uint8_t* bytes, size_t size, std::vector<uint8_t>& samples, int32_t& rate);

// --- Windows and printing -----------------------------------------------------------
// The window under a global point and the layer's part code there (0 and null over
// the desktop).
int16_t FindWindowAtPoint(TbPoint point, TbWindow** window);

// A window's zoom. kZoomStateMaximized fills the desktop below the window's title bar
// (within the largest size its process window allows) and keeps the place it goes
// back to; any other state puts a maximised window back there. A window without a
// zoom box (or none) is left alone: 0. Otherwise the state it had: 3 maximised, 1
// normal.
inline constexpr int16_t kZoomStateNormal = 1;
inline constexpr int16_t kZoomStateWasMaximized = 3;
inline constexpr int16_t kZoomStateMaximized = 8;
int16_t SetWindowZoomState(TbWindow* window, int16_t state);
// A rectangle of a maximised window's place, moved by where the window goes back to
// less where it is (unchanged for any other window). Window places are global here:
// no tool bar lies between them and the screen.
void GetWindowNormalRect(TbWindow* window, TbRect& rect);

// The window follows the pointer as a drag of its title bar would, from where the
// pointer is, within the screen the windows in front leave free; true when it moved.
// Call it on the main fiber (the drag reads the pointer until the button is released).
bool StartWindowDrag(TbWindow* window);

// A click on a control, as the pointer would give it: a press and a release at a
// point of its window (local, vertical first) queued for the window's owner, which
// reads them as it reads the user's.
struct TbControl;
void SendClickToControl(TbControl* control, int16_t v, int16_t h);
// A push of the button: shown pressed for a moment, then clicked at its centre. An
// inactive control (highlight 255) or none is passed over: false.
bool PressButton(TbControl* control);
// Every control of the front window whose title holds "&" followed by the character
// (either case) is pushed; the number pushed (0 without a front window).
int32_t PressButtonByMnemonic(uint8_t character);

// The request a new window's native frame is asked with, by its window definition
// record (host order): the first 16-bit word is the definition kind, the word at 8
// chooses among the kinds' variants. `set` is false for a kind (or variant) that asks
// for nothing.
struct NativeWindowStyle {
    bool set = false;
    uint32_t style = 0;
    int16_t mode = 0;
    uint16_t id = 0;
    uint16_t ids[2] = {0, 0};
    int16_t flags[2] = {0, 0};
    uint8_t frame = 0;
};
NativeWindowStyle NativeWindowStyleFor(const uint8_t* record, size_t size, uint8_t frontRegisteredValue);
// Hands that request to the layer as options 86 and 159, before the layer makes the
// window. The window layer draws its own frames and reads neither; the request is
// kept for what asks (NativeWindowStyleRequested).
void SetNativeWindowStyle(const uint8_t* record, size_t size);
const NativeWindowStyle& NativeWindowStyleRequested();

// The print job's clipping settings: at the start of a job (start true) and at its
// end. Printing here has one method (1, the page drawn straight onto the printing
// port) on a system of the NT-like family, so the clipping work-around is never
// switched on and layer option 155 is never touched.
void ApplyPrintingSettings(bool start);
bool PrintingClipWorkaroundOn();

// Drawing queued for the screen is sent now.
void FlushGdi();

// The current port's colours for buttons: the button face behind black.
void UseButtonColors();
// The port's standard colours again: black on white.
void RestoreStandardColors();
// Erases a rectangle of the current port with the button face and puts the standard
// colours back.
void EraseRectWithButtonFace(const TbRect& rect);
// A bit-map routine for ports that draw in the system colours: in a 32-bit map every
// pixel 0xFF00FF, in a map with a colour table the first entry whose red and blue are
// 0xFFFF and whose green is not 0, take the button face; then the standard routine
// draws (the caller's pixels and table are left as they are).
void ButtonFaceBitsHook(const TbBitMap& source, const TbBitMap* mask, const TbRect& sourceRect,
                        const TbRect& destRect, int16_t mode, TbRgnHandle maskRegion);

// --- Menus and dialogs ------------------------------------------------------------
// The menu that lists the windows: the last menu of the current bar. An item goes in
// after `position` items (text null or empty: a separator "(-"); items are named by
// their menu and place here (menu id * 65536 + item), so the command id has no slot
// and is not kept. Delete takes the 1-based item. Nothing without a bar.
void InsertWindowMenuItem(int16_t position, ConstStringPtr text, int32_t commandId);
void DeleteWindowMenuItem(int16_t item);
int16_t CountWindowMenuItems();

// Item `item` of 'STR#' `listId` as a zero-ended text in `buffer` (`size` bytes with
// the zero; cut to fit); an empty text for a missing list or item.
void GetIndexedCString(char* buffer, size_t size, int16_t listId, int16_t item);
// The menu bar emptied (once: a second call does nothing) and its menus shown again.
void HideMenuBar();
void ShowMenuBar();
bool MenuBarHidden();
// Chooses one of the entries in the internal list dialog ("ChooseFromList"): the
// entry count in the high 16 bits and the chosen entry (from 1) in the low ones,
// which are 0 when the dialog was cancelled.
int32_t ChooseFromListDialog(const std::vector<std::string>& entries, const std::string& title);
