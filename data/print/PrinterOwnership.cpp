// The print record and the printer's owner (see PrinterOwnership.h).
#include "data/print/PrinterOwnership.h"
#include "plugins/gateway/PluginApi.h"

#include "data/print/PrintJobs.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "framework/text/IndexedStrings.h"
#include "support/resources/ElementLists.h"
#include "host/Display.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The wait window's texts.
constexpr int16_t kWaitStrings = 173;
// Layer options around the page set-up dialog.
constexpr int16_t kOptionPageSetup = 61;
// Words of the user-environment record.
constexpr int kEnvironmentPrintOffsetH = 1;
// These are indexes of 16-bit words, not byte offsets: RefreshPrintApplicationSettings doubles
// them, so 2 reads bytes 4 and 5 of the block and 35 reads bytes 70 and 71.
constexpr int kEnvironmentPrintOffsetV = 2;
constexpr int kEnvironmentNoProgress = 35;
constexpr int16_t kOptionAfterPageSetup = 1002;
constexpr uint32_t kWaitRoundTicks = 300;

// Owned by this module. SetCurrentPrintRecord disposes the old handle when it puts in a new one,
// so a handle taken earlier from CurrentPrintRecord must not be kept across that call.
Handle gRecord = nullptr;
// The owner word carries a state in its sign. 0 is free; OpenPrinting claims with the negated
// process number, so process 5 stores -5; a positive 5 is treated as a running job and is aborted
// when the process ends. Compare with std::abs when only the holder matters.
int16_t gOwner = 0;
// Same idea for the print dialogs, but the process number is stored unsigned in effect: the dialog
// routines write it as it is and compare it without std::abs.
int16_t gDialogOwner = 0;
int16_t gLastError = 0;
// Means something only while gResFileSaved is true; the flag tells a saved file number from the
// reset value 0.
int16_t gSavedResFile = 0;
bool gResFileSaved = false;
int16_t gServiceResFile = 0;
Str255 gPendingName = {};
Str255 gOverride = {};
// Kept apart from the text, so that an override with an empty name still counts as an override.
bool gHasOverride = false;
TbRect gCurrentPage { 0, 0, 0, 0 };
PrintProcessState gLive;
// Whose the live state is: a process's first slice finds another's.
int16_t gLiveOwner = -1;
// A process number alone is not enough to recognise the state's owner: if a new process runs under
// a number used before, its fiber differs and Live starts it from the defaults.
const void* gLiveFiber = nullptr;
PrintApplicationSettings gSettings;

const void* FiberOf(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    return e != nullptr ? static_cast<const void*>(e->fiber) : nullptr;
}

// Gives the running process's state, replacing it with defaults when gLive still belongs to
// another process or fiber. The reference is to the one shared gLive, so call this again after
// anything that may yield instead of holding on to the result.
PrintProcessState& Live()
{
    const int16_t n = CurrentProcessNumber();
    if (gLiveOwner != n || gLiveFiber != FiberOf(n)) {
        gLive = PrintProcessState {};
        gLiveOwner = n;
        gLiveFiber = FiberOf(n);
    }
    return gLive;
}

// The slot's copy: the state and the process it belongs to.
struct ProcessCopy {
    PrintProcessState state;
    int16_t owner = 0;
};

bool ProcessAlive(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    return e != nullptr && e->alive != 0;
}

// The name's first byte is its length; the cap of 31 bounds the read whatever that byte says. A
// process without a record gives an empty name.
std::string ProcessNameOf(int16_t n)
{
    auto* record = static_cast<taskuser*>(ProcessTaskUser(n));
    if (record == nullptr)
        return std::string();
    return TbMacRomanToUtf8(record->name + 1, std::min<size_t>(record->name[0], 31));
}

// A stop can come from two places: the printing state of this process, or the abort flag of its
// task record.
bool StopAsked()
{
    if (Live().stopRequest != 0)
        return true;
    taskuser* me = CurrentTaskUser();
    return me != nullptr && me->abortRequested != 0;
}

bool Quitting() { return Sched().quitAll != 0; }

std::string ListItem(int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, kWaitStrings, item);
    return TbMacRomanToUtf8(s + 1, s[0]);
}

// The print service's part of a release, on behalf of `process`.
void Release()
{
    // There is no ownership test here, so callers check first. This one path undoes all that
    // OpenPrinting set up: the service, the current resource file and the claim.
    TbPrintServiceClose();
    if (gResFileSaved)
        TbResFileSetCurrent(gSavedResFile);
    // Clearing the flag lets the next OpenPrinting remember whichever resource file is current
    // then.
    gResFileSaved = false;
    gSavedResFile = 0;
    gServiceResFile = 0;
    gOwner = 0;
}

// Clears an owner word whose process is gone; true when it did.
bool ClearDeadOwner(int16_t* owner)
{
    // The word may be a negative claim, so the sign is dropped before the process is looked up.
    const int16_t n = int16_t(std::abs(*owner));
    if (n == 0 || ProcessAlive(n))
        return false;
    // Only the printer's word has a print service and a saved resource file behind it; the
    // dialog's word is simply zeroed below.
    if (owner == &gOwner)
        Release();
    *owner = 0;
    return true;
}

void Swap16(uint8_t* p) { std::swap(p[0], p[1]); }
void Swap32(uint8_t* p)
{
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}
void Swap64(uint8_t* p)
{
    for (int i = 0; i < 4; ++i)
        std::swap(p[i], p[7 - i]);
}

// The record's fields: words and longs reversed, bytes left.
void SwapRecord(uint8_t* r)
{
    // Covers bytes 0 to 29. Bytes 30 and 31 fall between this loop and the next and keep their
    // order, as do 56 to 61, 68, 69, 80 and 81. Swapping is its own inverse, so the same routine
    // converts in both directions.
    for (int at = 0; at < 30; at += 2)
        Swap16(r + at); // version, printer information, rectangles, style words
    for (int at = 32; at < 56; at += 2)
        Swap16(r + at); // the port's printer information and the band information
    for (int at = 62; at < 68; at += 2)
        Swap16(r + at); // first page, last page, copies
    Swap32(r + 70);     // idle procedure
    Swap32(r + 74);     // spool file name
    Swap16(r + 78);     // spool volume
    for (int at = 82; at < 120; at += 2)
        Swap16(r + at); // private data
}

} // namespace

// ---- The records

Handle CurrentPrintRecord() { return gRecord; }

// Reads exactly kPrintRecordSize bytes, so the source must be at least that long. The caller owns
// the new handle.
Handle NewPrintRecordFromBytes(const void* bytes)
{
    if (bytes == nullptr)
        return nullptr;
    Handle h = TbHandleNew(kPrintRecordSize);
    if (h != nullptr)
        std::memcpy(*h, bytes, kPrintRecordSize);
    return h;
}

bool SetCurrentPrintRecord(const void* bytes)
{
    // The copy is made before the old record goes: a failed allocation leaves the current record
    // in place, and the bytes may even lie inside that record.
    Handle h = NewPrintRecordFromBytes(bytes);
    if (h == nullptr)
        return false;
    if (gRecord != nullptr) {
        TbPrintRecordRelease(gRecord);
        TbHandleDispose(gRecord);
    }
    gRecord = h;
    return true;
}

void CopyPrintRecordTo(Handle record, void* buffer)
{
    if (record != nullptr && *record != nullptr && buffer != nullptr)
        std::memcpy(buffer, *record, kPrintRecordSize);
}

// The source comes first here, the reverse of memcpy; neither pointer is tested, and the two areas
// must not overlap.
void CopyPrintRecordBytes(const void* source, void* destination) { std::memcpy(destination, source, kPrintRecordSize); }

void ResetPrintJobPages(Handle record)
{
    if (record == nullptr || *record == nullptr)
        return;
    // Page 0 stands for no limit: the paged print loop raises a first page of 0 to 1 and takes a
    // last page of 0 as printing until the producer has no more pages.
    PrintRecordSet16(*record, kPrintFirstPage, 0);
    PrintRecordSet16(*record, kPrintLastPage, 0);
    PrintRecordSet16(*record, kPrintCopies, 1);
}

// Builds a fixed header followed by a whole copy of the record. The first long holds the record's
// offset, which is how LoadPrintSettingsBlock finds it again. The block starts zeroed, so header
// bytes not written here read 0. The caller owns the handle.
Handle MakePrintSettingsBlock(Handle record)
{
    if (record == nullptr || *record == nullptr)
        return nullptr;
    Handle block = TbHandleNewZeroed(kPrintSettingsBlockSize);
    if (block == nullptr || *block == nullptr)
        return block; // the caller tests the memory error
    uint8_t* b = reinterpret_cast<uint8_t*>(*block);
    const uint8_t* r = reinterpret_cast<const uint8_t*>(*record);
    TbWriteBE32(b + 0, uint32_t(kPrintSettingsRecordOffset));
    TbWriteBE16(b + 4, 1);
    TbWriteBE32(b + 16, uint32_t(int32_t(PrintRecordGet16(r, kPrintCopies))));
    TbWriteBE32(b + 20, uint32_t(int32_t(PrintRecordGet16(r, kPrintFirstPage))));
    TbWriteBE32(b + 24, uint32_t(int32_t(PrintRecordGet16(r, kPrintLastPage))));
    // The double's bits are moved into an integer with memcpy, which lets the big-endian writer
    // order its eight bytes without reading the value through a pointer of another type.
    auto writeDouble = [&](int at, double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        TbWriteBE64(b + at, bits);
    };
    writeDouble(40, PrintRecordGet16(r, kPrintHorizontalResolution));
    writeDouble(48, PrintRecordGet16(r, kPrintVerticalResolution));
    std::memcpy(b + 56, r + kPrintPageRect, 8);
    std::memcpy(b + kPrintSettingsRecordOffset, r, kPrintRecordSize);
    return block;
}

// Copies the record out of a settings block over the whole of the given record. A refused block
// leaves that record untouched, so the caller can go on with its old settings.
bool LoadPrintSettingsBlock(Handle record, Handle block)
{
    if (record == nullptr || *record == nullptr)
        return false;
    if (block == nullptr || *block == nullptr)
        return false;
    const int32_t size = TbHandleGetSize(block);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*block);
    const uint32_t offset = TbReadBE32(b);
    // A block whose offset leaves no whole record inside it is refused: nothing is read
    // past its end.
    if (size < 4 || offset > uint32_t(size) || uint32_t(size) - offset < uint32_t(kPrintRecordSize))
        return false;
    std::memcpy(*record, b + offset, kPrintRecordSize);
    return true;
}

// Reverses a settings block in place, in either direction. The record's offset is needed as a
// native number, and only one side of the conversion has it, so the version word decides which
// reading to use.
void SwapPrintSettingsBlock(Handle block)
{
    if (block == nullptr || *block == nullptr || TbHandleGetSize(block) < 6)
        return;
    uint8_t* b = reinterpret_cast<uint8_t*>(*block);
    const int32_t size = TbHandleGetSize(block);
    // Both values are saved first because the swaps overwrite them. On a little-endian machine the
    // stored version bytes 00 01 read 256 before the swap and 1 after it, so the offset read after
    // the swap is taken; a native 1 turns into 256, and the earlier offset is taken.
    uint16_t versionBefore;
    uint32_t offsetBefore;
    std::memcpy(&versionBefore, b + 4, 2);
    std::memcpy(&offsetBefore, b, 4);
    Swap32(b);
    Swap16(b + 4);
    uint16_t versionAfter;
    uint32_t offsetAfter;
    std::memcpy(&versionAfter, b + 4, 2);
    std::memcpy(&offsetAfter, b, 4);
    // The version reads 1 in native order on one side of the conversion: stored to
    // native after it, native to stored before it.
    uint32_t offset;
    if (versionAfter == 1)
        offset = offsetAfter;
    else if (versionBefore == 1)
        offset = offsetBefore;
    else
        return;
    if (size < 64)
        return;
    // From byte 6 to byte 63 the fields follow each other without a gap, so each width matters: 6
    // and 10 are longs, 14 a word, 16 to 27 the copies and page longs, 30 an eight-byte field, 40
    // and 48 the resolutions, and 56 to 63 the four words of the page rectangle.
    Swap32(b + 6);
    Swap32(b + 10);
    Swap16(b + 14);
    Swap32(b + 16);
    Swap32(b + 20);
    Swap32(b + 24);
    Swap16(b + 28);
    Swap64(b + 30);
    Swap16(b + 38);
    Swap64(b + 40);
    Swap64(b + 48);
    for (int at = 56; at < 64; at += 2)
        Swap16(b + at);
    // The offset is compared with the size before the subtraction, which is unsigned and would
    // wrap for a larger offset. When no whole record fits, only the header is converted.
    if (offset <= uint32_t(size) && uint32_t(size) - offset >= uint32_t(kPrintRecordSize))
        SwapRecord(b + offset);
}

// ---- The document name

void SetPrintDocumentName(ConstStringPtr name)
{
    // Clearing first means a null name leaves no pending name. The copy takes the length byte and
    // the text, at most 256 bytes, which is just what a Str255 holds.
    std::memset(gPendingName, 0, sizeof gPendingName);
    if (name != nullptr)
        std::memcpy(gPendingName, name, size_t(name[0]) + 1);
}

// Stays in force for job after job until it is called with null, unlike the pending name, which
// ApplyPrintDocumentName uses up.
void SetPrintDocumentNameOverride(ConstStringPtr name)
{
    gHasOverride = name != nullptr;
    std::memset(gOverride, 0, sizeof gOverride);
    if (name != nullptr)
        std::memcpy(gOverride, name, size_t(name[0]) + 1);
}

void SetPrintDocumentNameFromWindow(TbWindow* window)
{
    if (window == nullptr)
        return;
    Str255 title = {};
    TbWindowGetTitle(window, title);
    SetPrintDocumentName(title);
}

// The override wins over the pending name; with neither, the name the print layer has is left
// alone.
void ApplyPrintDocumentName()
{
    if (gHasOverride)
        TbPrintDocNameSet(gOverride);
    else if (gPendingName[0] != 0)
        TbPrintDocNameSet(gPendingName);
    // Cleared even when the override was used, so that a name meant for this job does not turn up
    // on a later one.
    std::memset(gPendingName, 0, sizeof gPendingName);
}

std::string PendingPrintDocumentName() { return TbMacRomanToUtf8(gPendingName + 1, gPendingName[0]); }

// ---- Ownership

int16_t& PrinterOwner() { return gOwner; }
int16_t& PrintDialogOwner() { return gDialogOwner; }
// OpenPrinting stores its result in this word; GetPrintError asks the print layer for its present
// error instead, so the two can differ.
int16_t& PrintLastError() { return gLastError; }

// Claims the printer for the running process, waiting if another holds it, and opens the print
// service. Calls do not nest: a second call by the owner changes no count, and one ClosePrinting
// lets everything go. A claim stays in place when the service reports an error, so callers also
// call ClosePrinting after a failure.
int16_t OpenPrinting()
{
    const int16_t me = CurrentProcessNumber();
    if (gOwner != 0 && std::abs(gOwner) != me)
        WaitForPrinter(&gOwner);
    if (gOwner != 0 && std::abs(gOwner) != me)
        return GetPrintError(); // still held: the caller gives up
    // Only a free word is claimed. A word that is already this process's keeps its sign, so a
    // running job marked 5 does not fall back to the mere claim -5.
    if (gOwner == 0)
        gOwner = int16_t(-me);
    // Saved once per claim: on a repeated call the print service's own file may be current, and
    // saving that would lose the file to go back to.
    if (!gResFileSaved) {
        gSavedResFile = TbResFileGetCurrent();
        gResFileSaved = true;
    }
    if (!TbPrintServiceIsOpen())
        TbPrintServiceOpen();
    // Whatever file is current once the service is open is taken as the service's; plug-ins get
    // this number through kApiPrintResourceFile.
    gServiceResFile = TbResFileGetCurrent();
    gLastError = TbPrintErrorGet();
    if (gLastError != 0)
        TbResFileSetCurrent(gSavedResFile);
    return gLastError;
}

// Does nothing for a process that is not the owner, so it can be called on every way out. It takes
// either sign and does not abort a job itself.
void ClosePrinting()
{
    if (gOwner == 0 || std::abs(gOwner) != CurrentProcessNumber())
        return;
    Release();
}

// A strip 300 wide, centred near the bottom of the screen. For a 1024 by 768 screen and a line
// height of 15, left is 362, right 662, top 768 - 2 * 22 = 724 and bottom 758.
TbRect PrinterWaitWindowRect(int16_t screenWidth, int16_t screenHeight, int16_t lineHeight)
{
    const int16_t left = int16_t((screenWidth - 300) / 2);
    return TbRect { int16_t(screenHeight - 2 * (lineHeight + 7)), left, int16_t(screenHeight - 10),
                    int16_t(left + 300) };
}

std::string PrinterWaitTitle() { return ListItem(1); }

std::string PrinterWaitMessage(int16_t owner)
{
    std::string text = ListItem(3) + ProcessNameOf(CurrentProcessNumber()) + ListItem(2);
    if (owner != 0)
        text += ProcessNameOf(int16_t(std::abs(owner)));
    return text;
}

namespace {

// Takes a pointer because other processes change the word while this one sleeps. False does not
// mean the printer is free: a stop request or the program quitting ends the wait too.
bool Waiting(const int16_t* owner, int16_t me)
{
    return *owner != 0 && std::abs(*owner) != me && !StopAsked() && !Quitting();
}

// The message drawn in the window, wrapped at spaces into its content inset by 2.
void DrawWaitMessage(TbWindow* window, int16_t owner)
{
    PortSetter keep(&window->port);
    TbTextSetFont(1);
    TbTextSetSize(12);
    TbTextSetStyle(0);
    TbRect r = window->port.portRect;
    TbRectErase(r);
    TbRectInset(&r, 2, 2);
    // The texts in Mac Roman, as the port draws them.
    Str255 s = {};
    std::string text;
    GetIndexedString(s, kWaitStrings, 3);
    text.append(reinterpret_cast<char*>(s + 1), s[0]);
    if (auto* record = static_cast<taskuser*>(ProcessTaskUser(CurrentProcessNumber())))
        text.append(reinterpret_cast<const char*>(record->name + 1), std::min<size_t>(record->name[0], 31));
    GetIndexedString(s, kWaitStrings, 2);
    text.append(reinterpret_cast<char*>(s + 1), s[0]);
    if (owner != 0)
        if (auto* record = static_cast<taskuser*>(ProcessTaskUser(int16_t(std::abs(owner)))))
            text.append(reinterpret_cast<const char*>(record->name + 1), std::min<size_t>(record->name[0], 31));
    TbFontInfo font;
    TbFontGetMetrics(&font);
    const int16_t lineHeight = int16_t(font.ascent + font.descent + font.leading);
    int16_t v = int16_t(r.top + font.ascent);
    size_t at = 0;
    // One line per turn, until the text runs out or the next baseline falls below the rectangle;
    // text that does not fit in the height is not drawn.
    while (at < text.size() && v <= r.bottom) {
        // Starts with all the remaining text and goes back one space at a time until it fits.
        // "Waiting for Anna" is tried with 16 bytes, then 11, then 7. A word too long for the line
        // loses one byte at a time instead, and at least one byte is kept so that the loop moves
        // on.
        size_t end = text.size();
        while (end > at + 1
               && TbTextMeasureBytes(text.data(), int16_t(at), int16_t(end - at)) > r.right - r.left) {
            const size_t space = text.rfind(' ', end - 1);
            end = space != std::string::npos && space > at ? space : end - 1;
        }
        TbPenSetLocation(r.left, v);
        TbTextDrawBytes(text.data(), int16_t(at), int16_t(end - at));
        at = end;
        // The spaces at the break are dropped, or the next line would start indented.
        while (at < text.size() && text[at] == ' ')
            ++at;
        v = int16_t(v + lineHeight);
    }
}

} // namespace

// Sleeps until the given owner word is free or the wait is given up. It works for the printer's
// word and the dialog's word alike and does not claim either, so the caller must test the word
// again afterwards.
void WaitForPrinter(int16_t* owner)
{
    const int16_t me = CurrentProcessNumber();
    if (owner == nullptr)
        return;
    // Done before the test for process 0, so even a caller that cannot sleep finds the word freed
    // when its holder is gone.
    ClearDeadOwner(owner);
    if (me == 0)
        return; // the main fiber cannot sleep: it answers at once
    if (!Waiting(owner, me))
        return;
    TbWindow* window = nullptr;
    // Without a screen surface there is no window, but the wait below runs all the same.
    if (cairo_surface_t* screen = HostDisplayScreenSurface()) {
        TbFontInfo font {};
        {
            TbPort* port = TbPortCurrent();
            if (port != nullptr)
                TbFontGetMetrics(&font);
        }
        // The floor of 12 also serves when there is no current port and the font metrics are still
        // zero.
        const int16_t lineHeight = int16_t(std::max(12, font.ascent + font.descent + font.leading));
        const TbRect rect = PrinterWaitWindowRect(int16_t(cairo_image_surface_get_width(screen)),
            int16_t(cairo_image_surface_get_height(screen)), lineHeight);
        Str255 title = {};
        GetIndexedString(title, kWaitStrings, 1);
        PortSetter keep;
        window = TbWindowNew(rect, title, true, false, false, 0, true);
    }
    // The message is drawn afresh each round, as the printer may have passed to another process
    // meanwhile and the text names the holder.
    while (Waiting(owner, me)) {
        if (window != nullptr)
            DrawWaitMessage(window, *owner);
        DelayProcess(me, kWaitRoundTicks);
        // Gives the other processes their turn; the holder has to run before it can release the
        // printer.
        YieldProcess();
        // A holder that ended without releasing would otherwise keep this loop going until a stop
        // or quit.
        ClearDeadOwner(owner);
    }
    if (window != nullptr) {
        PortSetter keep;
        TbWindowHide(window);
        TbWindowDispose(window);
    }
}

// Finds the window by its traits, as no pointer to it is kept: visible, 300 wide and with the wait
// title. Changing the width in PrinterWaitWindowRect means changing it here too.
TbWindow* PrinterWaitWindow()
{
    for (TbWindow* w = TbWindowGetFirst(); w != nullptr; w = w->next)
        if (w->bounds.right - w->bounds.left == 300 && w->visible) {
            Str255 title = {};
            GetIndexedString(title, kWaitStrings, 1);
            // The length byte is compared together with the text, so a longer title that merely
            // begins the same does not match.
            if (std::memcmp(w->title, title, size_t(title[0]) + 1) == 0)
                return w;
        }
    return nullptr;
}

void ReleasePrinterIfOwner()
{
    const int16_t me = CurrentProcessNumber();
    // Only the positive form, a running job, is aborted; a claim such as -5 is left for
    // ClosePrinting.
    if (gOwner != 0 && gOwner == me)
        AbortPrintJob();
}

void ReleasePrinterAtProcessEnd(int16_t process)
{
    if (process == 0 || std::abs(gOwner) != process)
        return;
    // A running job is aborted; a mere claim would block every other process, so it
    // is let go as well.
    if (gOwner > 0)
        AbortPrintJobFor(process);
    if (gDialogOwner == process)
        gDialogOwner = 0;
    // The owner is tested again because aborting the job may already have released the printer,
    // and the word could then be free.
    if (std::abs(gOwner) == process)
        Release();
}

// False means either that the user cancelled or that another process still held the dialog after
// the wait. The caller should hold the printer already, as the dialog's word guards only the
// dialog.
bool RunPageSetupDialog(Handle record)
{
    const int16_t me = CurrentProcessNumber();
    if (gDialogOwner != 0 && gDialogOwner != me)
        WaitForPrinter(&gDialogOwner);
    if (gDialogOwner != 0 && gDialogOwner != me)
        return false;
    gDialogOwner = me;
    // The call sets the option to 0 and hands back its former value, which is put back once the
    // dialog is closed. The drawing replacements are likewise off just for the dialog.
    const intptr_t saved = TbLayerOption(kOptionPageSetup, true, 0);
    TbDrawingReplacementsSet(false);
    TbPrintRecordValidate(record);
    const bool confirmed = TbPrintDialogForPage(record);
    TbDrawingReplacementsSet(true);
    TbLayerOption(kOptionPageSetup, true, saved);
    TbLayerOption(kOptionAfterPageSetup, true, 0);
    gDialogOwner = 0;
    return confirmed;
}

// Also settles whether this process's next job is a preview. When the choice is offered, only a
// confirmed dialog changes it; when it is not, preview is turned off before the dialog opens, even
// if the user then cancels.
bool RunPrintJobDialog(Handle record, bool offerPreview)
{
    const int16_t me = CurrentProcessNumber();
    if (gDialogOwner != 0 && gDialogOwner != me)
        WaitForPrinter(&gDialogOwner);
    if (gDialogOwner != 0 && gDialogOwner != me)
        return false;
    gDialogOwner = me;
    bool confirmed;
    if (offerPreview) {
        // The dialog writes to a local copy, so a cancelled dialog cannot alter the state, and
        // Live is asked again afterwards in case another process ran meanwhile.
        bool preview = Live().preview != 0;
        confirmed = TbPrintDialogForJob(record, &preview);
        if (confirmed)
            Live().preview = preview ? 1 : 0;
    } else {
        Live().preview = 0;
        confirmed = TbPrintDialogForJob(record, nullptr);
    }
    gDialogOwner = 0;
    return confirmed;
}

int16_t GetPrintError() { return TbPrintErrorGet(); }
void SetPrintAbortError() { TbPrintErrorSet(kTbPrintAbort); }

// ---- Pages and margins

void GetPageRectWithMargins(TbRect* out, Handle record)
{
    if (out == nullptr)
        return;
    *out = TbRect { 0, 0, 0, 0 };
    if (record == nullptr || *record == nullptr)
        return;
    const TbRect paper = PrintRecordGetRect(*record, kPrintPaperRect);
    const TbRect page = PrintRecordGetRect(*record, kPrintPageRect);
    // The order is top, left, bottom, right, each measured inward from the paper's edge; -1 takes
    // the printer's own page edge, while 0 means the paper's edge. With paper from -18 to 774 and
    // margins of 36, top becomes 18 and bottom 738.
    const int16_t* m = Live().margins;
    out->top = m[0] == -1 ? page.top : int16_t(paper.top + m[0]);
    out->left = m[1] == -1 ? page.left : int16_t(paper.left + m[1]);
    out->bottom = m[2] == -1 ? page.bottom : int16_t(paper.bottom - m[2]);
    out->right = m[3] == -1 ? page.right : int16_t(paper.right - m[3]);
}

// The same area moved to the origin: a page from 18 to 738 gives 0 to 720. A null record gives an
// empty rectangle.
void GetPrintablePageRect(Handle record, TbRect* out)
{
    TbRect r;
    GetPageRectWithMargins(&r, record);
    if (out != nullptr)
        *out = TbRect { 0, 0, int16_t(r.bottom - r.top), int16_t(r.right - r.left) };
}

// A snapshot shared by all processes: margins changed later do not show in it until this is called
// again.
void SetCurrentPageRect(Handle record) { GetPageRectWithMargins(&gCurrentPage, record); }
TbRect CurrentPageRect() { return gCurrentPage; }

// The arguments are relative to the current page's corner. Only right and bottom are held to the
// page: with a page from 10 to 550, left 20 and right 600 give 30 and 550.
void SetRectInPage(TbRect* out, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    if (out == nullptr)
        return;
    out->left = int16_t(gCurrentPage.left + left);
    out->top = int16_t(gCurrentPage.top + top);
    out->right = std::min<int16_t>(int16_t(gCurrentPage.left + right), gCurrentPage.right);
    out->bottom = std::min<int16_t>(int16_t(gCurrentPage.top + bottom), gCurrentPage.bottom);
}

// ---- Per process

PrintProcessState& CurrentPrintProcess() { return Live(); }

void ResetPrintMargins()
{
    for (int16_t& m : Live().margins)
        m = -1;
}

void SetPrintMargins(int16_t top, int16_t left, int16_t bottom, int16_t right)
{
    Live().margins[0] = top;
    Live().margins[1] = left;
    Live().margins[2] = bottom;
    Live().margins[3] = right;
}

PrintApplicationSettings& ThePrintApplicationSettings() { return gSettings; }

// When the preferences block is absent or too short, the settings keep their former values.
void RefreshPrintApplicationSettings()
{
    Handle record = PreferencesBlock();
    if (record == nullptr || *record == nullptr || TbHandleGetSize(record) < kPreferencesSize)
        return;
    auto word = [record](int index) {
        int16_t value = 0;
        std::memcpy(&value, *record + 2 * index, 2);
        return value;
    };
    gSettings.horizontalOffset = word(kEnvironmentPrintOffsetH);
    gSettings.verticalOffset = word(kEnvironmentPrintOffsetV);
    gSettings.noProgress = word(kEnvironmentNoProgress) != 0;
}

namespace {

// The plug-in selectors of the printer's owner (the word's sign aside).
void ServeAcquirePrinter(PluginParamBlock& block)
{
    const int16_t me = CurrentProcessNumber();
    // The answer is the word as found before any wait, sign included: 0 if it was free, -5 if
    // process 5 had a mere claim.
    block.SetInt32(kPbArg1, gOwner);
    if (gOwner != 0 && std::abs(gOwner) != me)
        WaitForPrinter(&gOwner);
    gOwner = me;
}

// Clears the word and nothing more: the matching acquire opened no print service and saved no
// resource file.
void ServeReleasePrinter(PluginParamBlock&)
{
    if (gOwner != 0 && std::abs(gOwner) == CurrentProcessNumber())
        gOwner = 0;
}

// Does not wait. An answer of 0 means the caller now owns the printer; otherwise it is the
// holder's number, which is the caller's own if it had the printer already.
void ServeTryAcquirePrinter(PluginParamBlock& block)
{
    if (gOwner != 0) {
        block.SetInt32(kPbArg1, std::abs(gOwner));
        return;
    }
    gOwner = CurrentProcessNumber();
    block.SetInt32(kPbArg1, 0);
}

// 130: a copy of the current print record (the caller's handle), its first and last
// page.
void ServeGetPrintRecord(PluginParamBlock& block)
{
    // Cleared first, so that an early return leaves the plug-in a null handle and not whatever it
    // passed in.
    block.SetInt32(kPbHandle, 0);
    block.SetInt32(kPbArg3, 0);
    block.SetInt32(kPbArg4, 0);
    if (gRecord == nullptr)
        return;
    Handle copy = TbHandleNew(TbHandleGetSize(gRecord));
    if (copy == nullptr) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    std::memcpy(*copy, *gRecord, size_t(TbHandleGetSize(gRecord)));
    int16_t first = 0, last = 0;
    std::memcpy(&first, *gRecord + kPrintFirstPage, 2);
    std::memcpy(&last, *gRecord + kPrintLastPage, 2);
    block.Set<uint32_t>(kPbHandle, TbHandleTo32(copy));
    block.SetInt32(kPbArg1, first);
    block.SetInt32(kPbArg2, last);
}

// Gives null for a zero argument or a handle the memory layer does not know, so the callers need a
// single test.
Handle SettingsHandleArgument(PluginParamBlock& block)
{
    Handle h = TbHandleFrom32(block.Get<uint32_t>(kPbHandle));
    return block.Get<uint32_t>(kPbHandle) != 0 && TbHandleIsValid(h) ? h : nullptr;
}

// Here the error field is the result: 1 with a copy the plug-in then owns, 0 when there is no
// record, -1 when memory ran out. The copy is zeroed first because the record may be shorter than
// kApiPrintSettingsSize.
void ServeGetPrintSettings(PluginParamBlock& block)
{
    block.Set<uint32_t>(kPbHandle, 0);
    if (gRecord == nullptr) {
        block.SetInt16(kPbError, 0);
        return;
    }
    Handle copy = TbHandleNewZeroed(kApiPrintSettingsSize);
    if (copy == nullptr) {
        block.SetInt16(kPbError, -1);
        return;
    }
    std::memcpy(*copy, *gRecord, size_t(std::min<int32_t>(TbHandleGetSize(gRecord), kApiPrintSettingsSize)));
    block.Set<uint32_t>(kPbHandle, TbHandleTo32(copy));
    block.SetInt16(kPbError, 1);
}

void ServeSetPrintSettings(PluginParamBlock& block)
{
    if (gRecord == nullptr) {
        block.SetInt16(kPbError, 0);
        return;
    }
    Handle given = SettingsHandleArgument(block);
    // A larger block is accepted and its tail ignored; a smaller one would be read past its end.
    if (given == nullptr || TbHandleGetSize(given) < TbHandleGetSize(gRecord)) {
        block.SetInt16(kPbError, -1);
        return;
    }
    std::memcpy(*gRecord, *given, size_t(TbHandleGetSize(gRecord)));
    // A positive argument replaces the page range in the plug-in's record with 1 to 9999.
    if (block.GetInt32(kPbArg1) > 0) {
        PrintRecordSet16(*gRecord, kPrintFirstPage, 1);
        PrintRecordSet16(*gRecord, kPrintLastPage, 9999);
    }
    // The new record may have another paper or page size, so the page rectangle is worked out
    // again.
    SetCurrentPageRect(gRecord);
    block.SetInt16(kPbError, 1);
}

} // namespace

void StartPrinterOwnership()
{
    RegisterApiService(kApiPrintResourceFile, [](PluginParamBlock& b) { b.SetInt32(kPbArg4, gServiceResFile); });
    RegisterApiService(kApiGetPrintSettings, ServeGetPrintSettings);
    RegisterApiService(kApiSetPrintSettings, ServeSetPrintSettings);
    RegisterApiService(kApiSwapPrintSettings, [](PluginParamBlock& b) {
        b.SetInt16(kPbError, SettingsHandleArgument(b) != nullptr ? 1 : -1);
    });
    RegisterApiService(kApiAcquirePrinter, ServeAcquirePrinter);
    RegisterApiService(kApiReleasePrinter, ServeReleasePrinter);
    RegisterApiService(kApiTryAcquirePrinter, ServeTryAcquirePrinter);
    RegisterApiService(kApiAcquirePrinter2, ServeAcquirePrinter);
    RegisterApiService(kApiReleasePrinter2, ServeReleasePrinter);
    RegisterApiService(kApiTryAcquirePrinter2, ServeTryAcquirePrinter);
    RegisterApiService(kApiGetPrintRecord, ServeGetPrintRecord);
    gOwner = gDialogOwner = gLastError = 0;
    gResFileSaved = false;
    gLive = PrintProcessState {};
    gLiveOwner = -1;
    gLiveFiber = nullptr;
    std::memset(gPendingName, 0, sizeof gPendingName);
    gHasOverride = false;
    // A record that is already there is kept, so starting again does not throw away its settings.
    if (gRecord == nullptr) {
        gRecord = TbHandleNewZeroed(kPrintRecordSize);
        TbPrintRecordReset(gRecord);
    }
    // Needs the record made above, and calls Live, so it comes after the per-process state has
    // been reset.
    SetCurrentPageRect(gRecord);
    // Each process has its own margins and flags; a new one starts with the defaults.
    ProcessGlobalSlot slot;
    slot.name = "printing";
    // The slot is copied with memcpy, so PrintProcessState must stay free of members that own
    // memory, such as strings or vectors.
    slot.size = sizeof(ProcessCopy);
    slot.save = [](void* copy) {
        const int16_t n = CurrentProcessNumber();
        if (gLiveOwner != n || gLiveFiber != FiberOf(n))
            return; // its state was never asked for: the copy stays as it was
        ProcessCopy c;
        c.state = gLive;
        c.owner = n;
        std::memcpy(copy, &c, sizeof c);
    };
    // When this returns early, gLive still names another process; Live notices that on the next
    // call and begins with defaults.
    slot.restore = [](const void* copy) {
        ProcessCopy c;
        std::memcpy(&c, copy, sizeof c);
        if (c.owner <= 0)
            return; // never saved: made with the defaults when asked
        gLive = c.state;
        gLiveOwner = c.owner;
        // The fiber is looked up now and not kept in the copy, so it matches what Live compares
        // against.
        gLiveFiber = FiberOf(c.owner);
    };
    // Zeroing sets the owner to 0, which restore reads as never saved; a process given this slot
    // later does not inherit the old state.
    slot.free = [](void* copy) { std::memset(copy, 0, sizeof(ProcessCopy)); };
    RegisterProcessGlobalSlot(slot);
}

void StopPrinterOwnership()
{
    // Registering null takes each service away, so the list must match the selectors registered in
    // StartPrinterOwnership.
    for (int16_t selector : { kApiAcquirePrinter, kApiReleasePrinter, kApiTryAcquirePrinter, kApiAcquirePrinter2,
                              kApiReleasePrinter2, kApiTryAcquirePrinter2, kApiGetPrintRecord,
                              kApiPrintResourceFile, kApiGetPrintSettings, kApiSetPrintSettings, kApiSwapPrintSettings })
        RegisterApiService(selector, nullptr);
    if (gRecord != nullptr)
        TbHandleDispose(gRecord);
    // Must be null after the disposal, since StartPrinterOwnership makes a new record only then.
    gRecord = nullptr;
    gOwner = gDialogOwner = gLastError = 0;
    gResFileSaved = false;
    gLive = PrintProcessState {};
    gLiveOwner = -1;
    gLiveFiber = nullptr;
    gSettings = PrintApplicationSettings {};
}
