/*
 * Moves chart documents and pictures between memory and files, and asks the questions that go with
 * it. Menu items enter through ChartFileMenu, which gets a path from a dialog where one is needed
 * and passes it to the routines that read or write. A document's own path and its changed flag are
 * the shared state: opening or saving a chart sets the path and clears the flag, but just after
 * the file work has succeeded, while exports and copies leave both alone. Functions answer 0 or an
 * error code, and cancelling has a code of its own so that callers can tell it from a failure.
 */
#include "plugins/chart/ChartFiles.h"

#include "host/DialogProvider.h"
#include "host/Files.h"
#include "host/SafeFile.h"
#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartClipboard.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartEditions.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartPictureObjects.h"
#include "plugins/chart/ChartPrinting.h"
#include "plugins/chart/ChartTextObjects.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int16_t kDialogMessages = 14512;
constexpr int16_t kQuestions = 14531;
constexpr int16_t kUntitledItem = 1, kSavePrompt = 5, kExportPrompt = 6, kExportSelectionPrompt = 7;
constexpr int16_t kSaveChangesItem = 12, kReplaceCopyItem = 3;
constexpr int16_t kFileNotFound = -43;

// Counts the window documents that have been emptied for a new chart; ChartDocumentName uses it to
// number the untitled ones.
int32_t gWindowsMade = 0;

// The list gives a Pascal string, so the first byte is the length and the text follows. A missing
// item comes out as an empty string, since the buffer starts zeroed.
std::string ListItem(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    TbStringListGetItem(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void ToPascal(const std::string& s, uint8_t* out)
{
    // One length byte can count no further than 255, so longer text is cut there. The buffer must
    // have room for 256 bytes.
    const size_t n = std::min<size_t>(s.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s.data(), n);
}

// Turns the system's error number into a toolbox code: ENOSPC becomes -34 (disk full), EACCES and
// EPERM become -54 (no permission), and any other becomes -36 (input or output error).
int16_t FileError(int written)
{
    if (written == 0)
        return 0;
    return written == ENOSPC ? int16_t(-34) : written == EACCES || written == EPERM ? int16_t(-54) : int16_t(-36);
}

void SetPath(ChartDocument& doc, const std::string& path)
{
    // One byte of the field is kept for the closing zero, so a path that is too long is cut to
    // fit.
    const size_t n = std::min(path.size(), sizeof doc.filePath - 1);
    std::memcpy(doc.filePath, path.data(), n);
    doc.filePath[n] = 0;
}

void EndEdit(ChartDocument& doc)
{
    if (TheChartDocumentHooks().EndPendingEdit != nullptr)
        TheChartDocumentHooks().EndPendingEdit(doc);
}

void SetTitle(ChartDocument& doc)
{
    if (TheChartDocumentHooks().SetTitle != nullptr)
        TheChartDocumentHooks().SetTitle(doc);
}

// The layout runs first because it may change the document's rectangle, and the area marked for
// redrawing must be the new one.
void Relayout(ChartDocument& doc)
{
    if (TheChartDocumentHooks().LayOut != nullptr)
        TheChartDocumentHooks().LayOut(doc);
    ChartInvalidateDocRect(doc, ChartDocumentRect(doc));
}

// The selection is itself a group object, and its member list is what is returned. The list still
// belongs to the group, so callers must not dispose of it. Null means there is no usable
// selection.
Handle SelectionList(const ChartDocument& doc)
{
    Handle selection = ChartHandleOf(doc.selection);
    if (!ChartIsValidHandle(selection) || ChartObjectOf(selection) == nullptr)
        return nullptr;
    return ChartHandleOf(ChartObjectAs<ChartGroupObject>(selection)->members);
}

// A picture begins with a size word and the four words of its frame, ten bytes in all, stored high
// byte first in files. Swapping is its own inverse, so reading and writing share this.
void SwapHeader(uint8_t* bytes)
{
    for (int i = 0; i < 10; i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

bool LittleEndianMachine()
{
    const uint16_t one = 1;
    uint8_t first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// The filter of the file dialogs: the one type the chart reads or writes there.
std::string FilterFor(uint32_t fileType)
{
    // The filter is pairs of zero-terminated strings closed by one more zero. The lengths are
    // given by hand because a plain string constructor would stop at the first zero inside.
    if (fileType == kChartPictureFileType)
        return std::string("Pictures\0*.pict;*.pct\0", 22) + std::string(1, '\0');
    return std::string("Chart documents\0*.ctdc;*.9ct\0", 29) + std::string(1, '\0');
}

// The picture handle belongs to this function until it is stored in the new object, so each early
// exit before that point disposes of it. After that the object is what gets disposed of.
int16_t ImportPicture(ChartDocument& doc, const std::string& path)
{
    int16_t error = 0;
    Handle picture = ChartReadPictureFile(path, &error);
    // A null picture may come with error 0, when the file holds nothing beyond its header. That
    // ends the import quietly with 0.
    if (error != 0 || picture == nullptr)
        return error;
    int16_t frame[4];
    // The frame follows the size word as top, left, bottom, right, already in the machine's byte
    // order.
    std::memcpy(frame, *picture + 2, 8);
    // One picture point is 1024 document units, so a frame 72 wide and 36 high gives 73728 by
    // 36864. The words are widened to 32 bits first, as the difference of two 16-bit values may
    // not fit in 16.
    const int32_t width = (int32_t(frame[3]) - frame[1]) * 1024, height = (int32_t(frame[2]) - frame[0]) * 1024;
    // A frame whose right is less than its left, or bottom less than its top, cannot be placed.
    // One of zero width or height is let through.
    if (width < 0 || height < 0) {
        ChartDisposeHandle(picture);
        return kChartErrEmptyHandle;
    }
    // Placed at the drawing area's top-left corner, as a pasted picture is.
    const ChartDocRect page = ChartDocumentRect(doc);
    Handle object = nullptr;
    if (const OSErr made = ChartNewObject(doc, kChartObjPicture, &object); made != 0) {
        ChartDisposeHandle(picture);
        return made;
    }
    // Document coordinates grow upwards, so the bottom edge is the top minus the height.
    ChartObjectOf(object)->bounds = ChartDocRect { page.top, page.left, page.top - height, page.left + width };
    ChartObjectAs<ChartPictureObject>(object)->picture = ChartHandleValue(picture);
    error = ChartAddObject(doc, object);
    if (error != 0) {
        ChartDisposeObject(doc, &object);
        return error;
    }
    ChartMarkModified(doc);
    ChartInvalidateDocRect(doc, ChartDocumentRect(doc));
    return 0;
}

bool ReplaceAsked(ChartDocument& doc)
{
    uint8_t text[256];
    ToPascal(ListItem(kQuestions, kReplaceCopyItem), text);
    return ChartAlert(&doc, kChartAlertQuestion, text) == 1;
}

int16_t SaveAs(ChartDocument& doc)
{
    std::string path;
    if (!ChartAskSaveFile(kSavePrompt, ChartDocumentName(doc), &path))
        return kChartErrCancelled;
    return ChartWriteDocumentAs(doc, true, false, kChartDocMagic, path);
}

// Exports as a picture either the whole chart or just the selection. An empty list and a missing
// one answer different errors.
int16_t Export(ChartDocument& doc, bool selectionOnly)
{
    // The objects are checked before any dialog or file.
    Handle list = selectionOnly ? SelectionList(doc) : ChartHandleOf(doc.objects);
    if (list == nullptr)
        return kChartErrNothingSelected;
    if (ChartHandleListCount(list) == 0)
        return kChartErrNoObjects;
    std::string path;
    if (!ChartAskSaveFile(selectionOnly ? kExportSelectionPrompt : kExportPrompt, ChartDocumentName(doc), &path))
        return kChartErrCancelled;
    return ChartWriteDocumentAs(doc, false, selectionOnly, kChartPictureFileType, path);
}

void ResetDocument(ChartDocument& doc)
{
    doc.filePath[0] = 0;
    Handle empty = nullptr;
    if (ChartNewHandleList(0, &empty) != 0)
        return;
    Handle old = ChartHandleOf(doc.objects);
    doc.editedText = 0;
    doc.objects = ChartHandleValue(empty);
    // The document already points at the empty list and has no edited text by now, so nothing in
    // it refers to the objects while they are disposed of.
    ChartDisposeObjectList(doc, &old);
    ChartRebuildSelection(doc);
    if (doc.inWindow)
        ++gWindowsMade;
    doc.changed = 0;
    doc.saveToFieldPending = 1;
    SetTitle(doc);
    Relayout(doc);
}

} // namespace

// The length is bounded by the field's size, so a field with no closing zero is still read within
// its limits.
std::string ChartDocumentFilePath(const ChartDocument& doc)
{
    return std::string(doc.filePath, strnlen(doc.filePath, sizeof doc.filePath));
}

// Tries three sources in turn: the last part of the file's path, the area's name for a chart
// outside a window, then the untitled text with a number.
std::string ChartDocumentName(const ChartDocument& doc)
{
    const std::string path = ChartDocumentFilePath(doc);
    if (!path.empty())
        return path.substr(path.find_last_of('/') + 1);
    if (!doc.inWindow && doc.areaName[0] != 0)
        return std::string(reinterpret_cast<const char*>(doc.areaName + 1), doc.areaName[0]);
    // The number is at least 1, so a document met before any was counted is still numbered 1.
    return ListItem(kDialogMessages, kUntitledItem) + std::to_string(std::max<int32_t>(1, gWindowsMade));
}

// Reads the file, then brings links, values and layout up to date. The flag is cleared early
// because the later steps may rightly set it again: a chart can count as changed straight after
// opening.
int16_t ChartOpenDocumentFile(ChartDocument& doc, const std::string& path, bool setTitle)
{
    // The reader replaces the contents only once the whole stream held together.
    const int16_t error = ChartReadDocumentFile(doc, path);
    if (error != 0)
        return error;
    SetPath(doc, path);
    doc.changed = 0;
    if (setTitle)
        SetTitle(doc);
    // The services are told of the editions; they are not served here, which changes nothing.
    ChartRegisterEditions(doc);
    ChartRegisterSubscriptions(doc, ChartHandleOf(doc.objects));
    ChartRefreshObjectValues(doc, ChartHandleOf(doc.objects));
    // Links whose edition cannot be had are let go; that counts as a change.
    const int32_t before = doc.changed;
    ChartUpdateSubscribers(doc, ChartHandleOf(doc.objects));
    if (doc.changed != before)
        ChartMarkModified(doc);
    if (TheChartDocumentHooks().RefreshData != nullptr && TheChartDocumentHooks().RefreshData(doc, true))
        ChartMarkModified(doc);
    Relayout(doc);
    return 0;
}

// Does two different jobs by file type. The chart's own type is a save: the document takes on the
// path and counts as unchanged. Any other type is a picture export, which leaves the document's
// path, title and changed flag alone; selectionOnly matters just there, setTitle just for the
// save.
int16_t ChartWriteDocumentAs(ChartDocument& doc, bool setTitle, bool selectionOnly, uint32_t fileType,
    const std::string& path)
{
    if (fileType == kChartDocMagic) {
        // Text still being edited is put into the document first, otherwise the file would lack
        // it.
        EndEdit(doc);
        const int16_t error = ChartWriteDocumentFile(doc, path, fileType);
        if (error != 0)
            return error;
        SetPath(doc, path);
        doc.changed = 0;
        if (setTitle)
            SetTitle(doc);
        ChartAnnounceAllEditions(doc, doc.filePath);
        return 0;
    }
    Handle list = selectionOnly ? SelectionList(doc) : ChartHandleOf(doc.objects);
    if (list == nullptr)
        return kChartErrNothingSelected;
    if (ChartHandleListCount(list) == 0)
        return kChartErrNoObjects;
    return ChartWritePictureFile(doc, fileType, path, list);
}

// Saves to the path the document already has and shows the error alert itself, so callers must not
// report the same failure again. A document without a path answers file not found with no alert.
int16_t ChartSaveToFile(ChartDocument& doc)
{
    const std::string path = ChartDocumentFilePath(doc);
    if (path.empty())
        return kFileNotFound;
    EndEdit(doc);
    const int16_t error = ChartWriteDocumentFile(doc, path);
    if (error != 0) {
        ChartErrorAlert(&doc, error);
        return error;
    }
    doc.changed = 0;
    ChartAnnounceAllEditions(doc, doc.filePath);
    return 0;
}

// Returns the picture without the file header, its first ten bytes in the machine's order. The
// caller owns the handle. Null with error 0 means that the file had no more than a header.
Handle ChartReadPictureFile(const std::string& path, int16_t* error)
{
    *error = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = kFileNotFound;
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() <= size_t(kChartPictureFileHeader))
        return nullptr;
    const size_t size = bytes.size() - size_t(kChartPictureFileHeader);
    // Ten bytes are the least that hold the size word and the frame, which ImportPicture reads
    // without a check of its own. The upper limit is what a 32-bit signed handle size can express.
    if (size < 10 || size > size_t(0x7FFFFFFF)) {
        *error = kChartErrEmptyHandle;
        return nullptr;
    }
    Handle picture = ChartNewHandle(int32_t(size));
    if (picture == nullptr) {
        *error = -108;
        return nullptr;
    }
    std::memcpy(*picture, bytes.data() + kChartPictureFileHeader, size);
    if (LittleEndianMachine())
        SwapHeader(reinterpret_cast<uint8_t*>(*picture));
    return picture;
}

// Draws the listed objects into a picture and writes it behind a zero-filled header. The list must
// not be null, which ChartWriteDocumentAs sees to before it calls.
int16_t ChartWritePictureFile(ChartDocument& doc, uint32_t fileType, const std::string& path, Handle list)
{
    if (fileType != kChartPictureFileType)
        return kChartErrNotChartDocument;
    Handle picture = ChartObjectsPicture(doc, list);
    // Ten bytes are the size word and frame alone, so a picture no longer than that has no drawing
    // in it and is not worth a file.
    if (picture == nullptr || TbHandleGetSize(picture) <= 10) {
        if (picture != nullptr)
            TbHandleDispose(picture);
        return kChartErrEmptyHandle;
    }
    std::vector<uint8_t> bytes(size_t(kChartPictureFileHeader), 0);
    const auto* p = reinterpret_cast<const uint8_t*>(*picture);
    bytes.insert(bytes.end(), p, p + TbHandleGetSize(picture));
    TbHandleDispose(picture);
    // Done on the copied bytes, where the picture starts just past the file header; the header
    // itself is zeros.
    if (LittleEndianMachine())
        SwapHeader(bytes.data() + kChartPictureFileHeader);
    const int16_t error = FileError(ReplaceFileSafely(path, bytes.data(), bytes.size()));
    // Type and creator are attached just after the file has been written, so a failed write does
    // not label whatever lies at that path.
    if (error == 0)
        HostWriteAfpInfo(path, fileType, kChartDocCreator);
    return error;
}

// Offers the ways of saving that have not failed, with the first of them chosen beforehand. Each
// bit set in failed rules a way out. The answer is one bit, or 0 when none is left, the form
// cannot open or the user cancels.
int16_t ChartAutoSaveChoice(ChartDocument&, int16_t failed)
{
    struct Way {
        const char* variable;
        int16_t bit;
    } const ways[] = { { "vPict", 1 }, { "vData", 2 }, { "vFile", 4 } };
    int16_t first = 0;
    // The ways are tried in the table's order: failed 1 gives 2, failed 3 gives 4, and failed 7
    // leaves 0.
    for (const Way& w : ways)
        if ((failed & w.bit) == 0 && first == 0)
            first = w.bit;
    if (first == 0)
        return 0;
    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    for (const Way& w : ways)
        d.SetLong(w.variable, w.bit == first ? 1 : 0);
    if (!d.Open("ct_AutoSaveError", 0, 1))
        return 0;
    d.BeginUpdate();
    for (const Way& w : ways)
        d.Enable(w.variable, (failed & w.bit) == 0);
    d.EndUpdate();
    d.Run();
    if (!d.Accepted())
        return 0;
    // A way that failed is never the answer, whatever the form holds.
    for (const Way& w : ways)
        if ((failed & w.bit) == 0 && d.Long(w.variable) != 0)
            return w.bit;
    // The form was accepted with no usable way marked, so the one chosen beforehand stands.
    return first;
}

bool ChartAskOpenFile(uint32_t fileType, std::string* path)
{
    FileDialogRequest request;
    request.kind = DialogKind::OpenFile;
    request.filterText = FilterFor(fileType);
    const FileDialogAnswer answer = HostRunFileDialog(request);
    if (!answer.confirmed || answer.paths.empty())
        return false;
    *path = answer.paths[0];
    return true;
}

bool ChartAskSaveFile(int16_t promptItem, const std::string& proposed, std::string* path)
{
    FileDialogRequest request;
    request.kind = DialogKind::SaveFile;
    request.title = ListItem(kDialogMessages, promptItem);
    request.proposedName = proposed;
    // The prompt also settles the file type: the save prompt asks for chart documents, and both
    // export prompts ask for pictures.
    request.filterText = FilterFor(promptItem == kSavePrompt ? kChartDocMagic : kChartPictureFileType);
    const FileDialogAnswer answer = HostRunFileDialog(request);
    if (!answer.confirmed || answer.paths.empty())
        return false;
    *path = answer.paths[0];
    return true;
}

// Answers 1 to save, 2 to cancel, 3 to discard, and 0 when no choice was made or the form could
// not be shown.
int16_t ChartSaveChangesQuestion(ChartDocument& doc, bool allowCancel)
{
    ChartFormDialog d;
    if (!d.Begin())
        return 0;
    uint8_t message[256] = {};
    ToPascal(ListItem(kDialogMessages, kSaveChangesItem) + " \"" + ChartDocumentName(doc) + "\"?", message);
    d.SetText("vMessage", message);
    // Disabling the button is backed up in the loop, where a cancel event that arrives anyway
    // counts as no answer.
    if (!allowCancel)
        d.EnableObject("vCancel", false);
    int16_t answer = 0;
    if (d.Open("ct_SaveChanges", 0, 1)) {
        uint8_t event[256];
        for (;;) {
            // The event is looked at before the loop ends, so the click that closes the form still
            // counts.
            const bool more = d.Step(event);
            if (d.Is(event, "vOk"))
                answer = 1;
            else if (d.Is(event, "vCancel"))
                answer = allowCancel ? 2 : 0;
            else if (d.Is(event, "vDiscard"))
                answer = 3;
            if (answer != 0 || !more)
                break;
        }
    }
    d.Close();
    return answer;
}

// True means the caller may go on, because there was nothing to save, the save worked or the
// changes are to be discarded. False means it must stop, and cancelled tells whether that was the
// user's wish. A failed save gives false with cancelled still false.
bool ChartAskSaveChanges(ChartDocument& doc, bool forClosing, bool* cancelled, bool allowCancel)
{
    *cancelled = false;
    if (doc.settings.askSaveOnClose == 0 || doc.changed == 0)
        return true;
    switch (ChartSaveChangesQuestion(doc, allowCancel)) {
    case 1: {
        const int16_t error = ChartDocumentFilePath(doc).empty() ? SaveAs(doc) : ChartSaveToFile(doc);
        // Dismissing the file dialog of a first save counts as cancelling the whole close. For the
        // menu's callers it merely stops the command.
        if (error == kChartErrCancelled && forClosing)
            *cancelled = true;
        if (error != 0) {
            // An empty path means the error came from SaveAs, which shows no alert.
            // ChartSaveToFile has already shown its own.
            if (error != kChartErrCancelled && ChartDocumentFilePath(doc).empty())
                ChartErrorAlert(&doc, error);
            return false;
        }
        return true;
    }
    case 2: *cancelled = true; return false;
    case 3: return true;
    default: return false;
    }
}

// Writes a copy named after the document with ".9CT" added, through the host when its flag and the
// default setting call for it, else as a file. In both cases the document's own path and changed
// flag stay as they are.
int16_t ChartSaveDocumentFile(ChartDocument& doc)
{
    const ChartGlobals* g = TheChartGlobals();
    const std::string name = ChartDocumentName(doc) + ".9CT";
    if (g != nullptr && g->hostFlag != 0 && g->docDefaultA == 1) {
        uint8_t pascal[256];
        ToPascal(name, pascal);
        bool exists = false;
        if (ChartHostFileRequest(pascal, kChartDocCreator, kChartDocMagic, &exists) == 0 && exists &&
            !ReplaceAsked(doc))
            return kChartErrCancelled;
        // The pending edit is ended after the question, so that answering no leaves the user's
        // editing undisturbed.
        EndEdit(doc);
        std::vector<uint8_t> bytes;
        if (const int16_t error = ChartWriteDocumentBytes(doc, bytes); error != 0)
            return error;
        // The host keeps the file now: a write it could not make is the save's failure.
        return ChartHostDocumentSaved(pascal, kChartDocCreator, kChartDocMagic, bytes.data(), int32_t(bytes.size()));
    }
    // A copy beside the document's file (or in the current folder), its own file kept.
    const std::string own = ChartDocumentFilePath(doc);
    // "/work/sales.ctdc" gives the folder "/work/", slash included, so the name can be appended
    // directly. A path with no slash gives an empty folder.
    const std::string folder = own.empty() ? std::string() : own.substr(0, own.find_last_of('/') + 1);
    const std::string path = folder + name;
    if (std::ifstream(path).good() && !ReplaceAsked(doc))
        return kChartErrCancelled;
    EndEdit(doc);
    return ChartWriteDocumentFile(doc, path);
}

// Runs one item of the file menu and passes back its result. For the items that work on files this
// is an error code or 0, but item 14 answers 1 when the chart may close and 0 when it may not.
int16_t ChartFileMenu(ChartDocument& doc, int16_t item)
{
    bool cancelled = false;
    switch (item) {
    case 1:
        if (!ChartAskSaveChanges(doc, false, &cancelled))
            return cancelled ? int16_t(kChartErrCancelled) : int16_t(0);
        ResetDocument(doc);
        return 0;
    case 2: {
        std::string path;
        // The file is chosen before the question about unsaved changes, so backing out of the
        // dialog costs the user nothing.
        if (!ChartAskOpenFile(kChartDocMagic, &path))
            return kChartErrCancelled;
        if (!ChartAskSaveChanges(doc, false, &cancelled))
            return cancelled ? int16_t(kChartErrCancelled) : int16_t(0);
        return ChartOpenDocumentFile(doc, path, true);
    }
    case 3: {
        std::string path;
        if (!ChartAskOpenFile(kChartPictureFileType, &path))
            return kChartErrCancelled;
        return ImportPicture(doc, path);
    }
    case 4:
        // Saves in place when there is a path and otherwise asks for one. Unlike ChartSaveToFile
        // this shows no alert; the error goes back to the caller.
        if (!ChartDocumentFilePath(doc).empty()) {
            EndEdit(doc);
            const int16_t error = ChartWriteDocumentFile(doc, ChartDocumentFilePath(doc));
            if (error == 0) {
                doc.changed = 0;
                ChartAnnounceAllEditions(doc, doc.filePath);
            }
            return error;
        }
        return SaveAs(doc);
    case 5: return SaveAs(doc);
    case 6: return Export(doc, false);
    case 7: return Export(doc, true);
    case 8: return ChartSaveDocumentFile(doc);
    case 10: return ChartPageSetup(doc);
    case 11: {
        // The job dialog runs first, and an error from it is returned with nothing printed.
        const int16_t error = ChartPrintJob(doc);
        return error != 0 ? error : ChartPrintDocument(doc, true, 0, nullptr);
    }
    case 12: {
        // The chart's own options first: the table whose records are printed one by one.
        int16_t table = doc.tableNumber > 0 ? doc.tableNumber : int16_t(0);
        // The dialog starts from the document's own table, or 0 when it has none, and may change
        // the number that is later handed to the printing.
        if (!ChartMergeSelectionDialog(doc, &table))
            return kChartErrCancelled;
        const int16_t error = ChartPrintJob(doc);
        return error != 0 ? error : ChartPrintDocument(doc, true, table, nullptr);
    }
    case 14: return ChartCloseRequest(doc) ? int16_t(1) : int16_t(0);
    default: return int16_t(item - 1);
    }
}

// Tells whether the chart may close now. No close box means never. State 0 leaves a request
// pending, state 2 drops it, and both answer false.
bool ChartCloseRequest(ChartDocument& doc)
{
    if (doc.closeBox == 0)
        return false;
    switch (doc.closeState) {
    case 0:
        // Asked before the area has agreed: the request waits for it.
        doc.closePending = 1;
        return false;
    case 2: doc.closePending = 0; return false;
    // State 2 has its own case above, so the difference is never zero here and the answer is true:
    // state 1, for example, gives -1.
    default: return doc.closeState - 2 != 0;
    }
}

void ChartInstallFiles()
{
    // The hook reports just whether the user cancelled. It asks on behalf of a close, so
    // dismissing the save dialog is reported as a cancel too.
    TheChartDocumentHooks().AskSaveChanges = [](ChartDocument& doc, bool offerCancel) {
        bool cancelled = false;
        ChartAskSaveChanges(doc, true, &cancelled, offerCancel);
        return cancelled;
    };
}
