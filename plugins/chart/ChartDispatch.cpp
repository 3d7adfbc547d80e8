/*
 * Keeps a table of handlers indexed by command number and runs calls through it. ChartRunCommand
 * sees to the default document, answers the last-error command itself and passes other numbers to
 * ChartCallCommandHandler, which finds the document, sets its port and clip and calls the handler.
 * The code that comes back goes into the shared globals and the calling process's entry, and a
 * nonzero one is also reported to the error method. Handlers read and write their parameters
 * through the ChartArg and ChartSetArg functions, which tolerate missing buffers.
 * ChartInstallCommands must run first, as the table starts out empty.
 */
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartDrawing.h"

#include "language/code/StructureHelpers.h"
#include "language/runtime/LanguageValue.h"
#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/gateway/PluginLanguage.h"
#include "support/data/RealConversions.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Indexes run from 0 to 500, so that kChartCmdDialog is the last slot.
constexpr int32_t kTableSize = 501;
int16_t gCallParameterCount = -1;

// The table is built on first use, so a registration finds it ready however early it comes.
std::array<ChartCommandEntry, kTableSize>& Table()
{
    static std::array<ChartCommandEntry, kTableSize> table {};
    return table;
}

bool Listed(int32_t command) { return (command >= 2 && command <= 121) || command == kChartCmdDialog; }

uint8_t* Buffer(void** params, int index) { return params != nullptr ? static_cast<uint8_t*>(params[index]) : nullptr; }

// The process error list: i32 count, then entries of i32 process and i16 code.
constexpr int32_t kEntrySize = 6;

// The stored count is held to what the handle has room for: with 16 bytes and a count of 5 the
// answer is (16 - 4) / 6 = 2. An invalid or short list counts as empty, which keeps FindEntry from
// reading it.
int32_t ListCount(Handle list)
{
    if (!ChartIsValidHandle(list) || *list == nullptr || TbHandleGetSize(list) < 4)
        return 0;
    int32_t n = 0;
    std::memcpy(&n, *list, 4);
    return std::clamp<int32_t>(n, 0, (TbHandleGetSize(list) - 4) / kEntrySize);
}

int32_t FindEntry(Handle list, int32_t process)
{
    const int32_t n = ListCount(list);
    for (int32_t i = 0; i < n; ++i) {
        int32_t p = 0;
        // Entries are 6 bytes apart, so the process number is often not aligned (entry 1 starts at
        // byte 10) and has to be copied out.
        std::memcpy(&p, *list + 4 + i * kEntrySize, 4);
        if (p == process)
            return i;
    }
    return -1;
}

// Keeps at most one entry per process: a nonzero code overwrites or appends the entry, and 0
// removes it. Without a list or a known process nothing is recorded.
void RecordForProcess(int16_t code)
{
    ChartGlobals* g = TheChartGlobals();
    Handle list = ChartHandleOf(g->commandData);
    if (!ChartIsValidHandle(list) || *list == nullptr)
        return;
    int32_t process = 0;
    if (ChartHostCurrentProcess(&process) != 0)
        return;
    // The globals and the list are fetched again, so that nothing read before the host call is
    // relied on after it.
    g = TheChartGlobals();
    list = ChartHandleOf(g->commandData);
    int32_t n = ListCount(list);
    const int32_t at = FindEntry(list, process);
    if (code != 0) {
        if (at >= 0) {
            std::memcpy(*list + 4 + at * kEntrySize + 4, &code, 2);
            return;
        }
        // Room for one more entry: a list of two grows from 16 to 22 bytes. The count is raised
        // only after the entry is written, so a failed resize leaves the list as it was.
        ChartSetHandleSize(list, 4 + (n + 1) * kEntrySize);
        if (TbMemErrorGet() != 0 || TbHandleGetSize(list) < 4 + (n + 1) * kEntrySize)
            return;  // the last error still holds the code
        std::memcpy(*list + 4 + n * kEntrySize, &process, 4);
        std::memcpy(*list + 4 + n * kEntrySize + 4, &code, 2);
        ++n;
        std::memcpy(*list, &n, 4);
        return;
    }
    if (at < 0)
        return;
    // Closes the gap by moving the later entries down one place: removing entry 0 of 3 moves 12
    // bytes, removing the last moves none. The ranges can overlap, hence memmove. The lower count
    // is stored before the handle shrinks.
    std::memmove(*list + 4 + at * kEntrySize, *list + 4 + (at + 1) * kEntrySize, size_t((n - at - 1) * kEntrySize));
    --n;
    std::memcpy(*list, &n, 4);
    ChartSetHandleSize(list, 4 + n * kEntrySize);
}

// The error method is called by number with typed parameters; its name is never put
// into statement text.
void CallErrorMethod(int16_t code)
{
    ChartGlobals* g = TheChartGlobals();
    if (g->errorMethod[0] == 0 || g->hostVersion < kChartCommandDataVersion)
        return;
    uint8_t name[256] = {};
    // The name and the current document are copied before the host is called, so the call does not
    // depend on the globals staying unchanged.
    std::memcpy(name, g->errorMethod, size_t(g->errorMethod[0]) + 1);
    const int32_t document = g->currentDocument;
    int32_t number = 0;
    if (ChartHostFindMethod(name, &number) != 0 || number < 1)
        return;
    Handle block = nullptr;
    if (ChartNewParamList(3, &block) != 0)
        return;
    uint8_t text[256] = {};
    // Negative codes, such as kChartErrStack, go to the method with an empty text.
    if (code >= 1)
        ChartErrorText(code, text);
    LanguageRecordToGateway(MakeLong(document), ChartParamEntry(block, 1));
    LanguageRecordToGateway(MakeLong(code), ChartParamEntry(block, 2));
    LanguageValueRecord message = MakeTextFromPString(text);
    LanguageRecordToGateway(message, ChartParamEntry(block, 3));
    ChartHostCallMethod(number, block, 3);
    // The message and the parameter block are kept until the method has returned, then both are
    // released here.
    ClearValue(message);
    ChartDisposeHandle(block);
}

void AnswerLastError(void** params, void* result)
{
    int32_t process = 0;
    const bool known = ChartHostCurrentProcess(&process) == 0;
    // When the host cannot name the process, the code of the last command run is answered instead.
    const int16_t code = known ? ChartLastErrorFor(process) : TheChartGlobals()->lastError;
    uint8_t text[256] = {};
    ChartErrorText(code, text);
    if (params != nullptr && params[0] != nullptr)
        ChartSetArgString(params, 0, text);
    ChartResult32(result, code);
}

// The hidden window a document gets when the run mode changed since its last update.
void PrepareWindow(ChartDocument& doc)
{
    if (doc.inWindow || doc.hiddenWindow != 0 || ChartHostGetRunMode() == doc.runMode)
        return;
    // The layer draws commands' changes into the document's own port: the window is
    // only noted, so that the area takes its temporary state when it updates.
    doc.tempWindow = 1;
}

} // namespace

ChartCommandEntry ChartCommandTable(int32_t command)
{
    if (command < 0 || command >= kTableSize)
        return {};
    return Table()[size_t(command)];
}

// The whole entry is replaced, so a number has either a global or a document handler, and the
// latest registration wins.
bool ChartRegisterGlobalCommand(int32_t command, ChartGlobalHandler handler)
{
    if (!Listed(command))
        return false;
    Table()[size_t(command)] = ChartCommandEntry { handler, nullptr };
    return true;
}

bool ChartRegisterDocumentCommand(int32_t command, ChartDocumentHandler handler)
{
    if (!Listed(command))
        return false;
    Table()[size_t(command)] = ChartCommandEntry { nullptr, handler };
    return true;
}

int32_t ChartNewOffscreenDocument(int16_t* error)
{
    *error = 0;
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr) {
        *error = kChartErrNoDocument;
        return 0;
    }
    Handle h = ChartNewHandle(int32_t(sizeof(ChartDocument)));
    // A failure must give a nonzero code, so -108 stands in when the toolbox reports none.
    if (h == nullptr) {
        *error = TbMemErrorGet() != 0 ? TbMemErrorGet() : -108;
        return 0;
    }
    const int32_t handle = ChartHandleValue(h);
    ChartLinkDocument(handle);
    g = TheChartGlobals();
    // The new document becomes the current one; ChartDefaultDocument has to put the former one
    // back.
    g->currentDocument = handle;
    ChartDocument& doc = *ChartDocumentOf(handle);
    doc.optionA = g->docDefaultA;
    doc.optionB = g->docDefaultB;
    doc.kind = kChartDocCommand;
    doc.tableNumber = 0;
    doc.fieldNumber = -1;
    // No port of its own until offscreen drawing is there: a port borrowed from
    // whatever is current could be closed under the document.
    doc.port = nullptr;
    doc.areaRect = TbRect { 0, 0, 400, 600 };
    // With all the rectangles equal, the clip that ChartCallCommandHandler takes from drawRect and
    // visibleBounds is the whole area.
    doc.drawRect = doc.areaRect;
    doc.contentRect = doc.areaRect;
    doc.visibleBounds = doc.areaRect;
    // Event mask and menu method are inherited from the default document. While the first default
    // document is being made there is none to copy from, and both keep their zeroes.
    if (ChartDocument* model = ChartDocumentOf(g->defaultDocument)) {
        doc.eventMask = model->eventMask;
        std::memcpy(doc.menuMethod, model->menuMethod, sizeof doc.menuMethod);
    }
    doc.extentCache = -1;
    // A mask of -1 has every bit set, so each item starts enabled and permitted, with a check word
    // of 0.
    doc.menuState[0] = ChartMenuState { -1, -1, 0 };
    for (int i = 0; i < 25; ++i)
        doc.menuState[i + 1] = ChartMenuState { -1, -1, 0 };
    doc.settings.askSaveOnClose = 1;
    doc.settings.saveMode = g->prefs[18];
    doc.interaction = 1;
    doc.hoverPart = -1;
    doc.settings.showFrame = 1;
    ChartResetView(doc);
    ChartLoadDocumentPatterns(doc);
    ChartSetWindowOffset(doc, 0, 0);
    // Layout comes last, since the view, patterns and offset have to be set by then.
    if (TheChartDocumentHooks().LayOut != nullptr)
        TheChartDocumentHooks().LayOut(doc);
    return handle;
}

int32_t ChartDefaultDocument()
{
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return 0;
    // A default document that is no longer in the list is replaced by a new one.
    if (g->defaultDocument != 0 && ChartDocumentIsListed(g->defaultDocument))
        return g->defaultDocument;
    const int32_t current = g->currentDocument;
    int16_t error = 0;
    const int32_t made = ChartNewOffscreenDocument(&error);
    g = TheChartGlobals();
    // A failure stores 0, so the next call tries again.
    g->defaultDocument = made;
    g->currentDocument = current;
    return made;
}

// Runs one handler and returns its code without recording it; ChartRunCommand does that. A global
// handler gets the default document as its model, a document handler the one its first parameter
// names, where -1 means the default document.
int16_t ChartCallCommandHandler(int32_t command, void** params, void* result)
{
    const ChartCommandEntry entry = ChartCommandTable(command);
    // A number outside the listed ones answers 0, as if it had succeeded; a listed one without a
    // handler is told apart by kChartNoCommandBody.
    if (entry.global == nullptr && entry.document == nullptr)
        return Listed(command) ? kChartNoCommandBody : 0;
    ChartGlobals* g = TheChartGlobals();
    if (entry.global != nullptr) {
        ChartDocument* model = ChartDocumentOf(g->defaultDocument);
        if (model == nullptr)
            return kChartErrNoDocument;
        return entry.global(*model, result, params);
    }
    int32_t reference = params != nullptr && params[0] != nullptr ? ChartArg32(params, 0) : 0;
    if (reference == -1)
        reference = g->defaultDocument;
    if (!ChartDocumentIsListed(reference)) {
        // The error method is passed currentDocument, so it must not be left naming the document
        // of an earlier command.
        g->currentDocument = 0;
        return kChartErrNoDocument;
    }
    g->currentDocument = reference;
    ChartDocument& doc = *ChartDocumentOf(reference);
    TbPort* saved = TbPortCurrent();
    PrepareWindow(doc);
    if (doc.port != nullptr && doc.port->isOpen) {
        TbPortSetCurrent(doc.port);
        TbRect clip {};
        TbRectIntersect(doc.drawRect, doc.visibleBounds, &clip);
        TbClipSetRect(clip);
    }
    // A text still in edit is finished before the command acts on the document;
    // kChartCmdRunMenuItem alone goes ahead with the edit pending.
    if (command != kChartCmdRunMenuItem && TheChartDocumentHooks().EndPendingEdit != nullptr)
        TheChartDocumentHooks().EndPendingEdit(doc);
    doc.collectUpdates = 1;
    const int16_t code = entry.document(doc, result, params);
    // The handler may have moved the document's record.
    if (ChartDocument* after = ChartDocumentOf(reference); after != nullptr && ChartDocumentIsListed(reference)) {
        after->collectUpdates = 0;
        if (after->port != nullptr && after->port->isOpen)
            TbClipSetRect(after->port->portRect);
    }
    // The caller's port comes back last, after the clip of the document's port has been opened up
    // again.
    if (saved != nullptr)
        TbPortSetCurrent(saved);
    return code;
}

int16_t ChartRunCommand(int32_t command, void* params, void* result)
{
    if (TheChartGlobals() == nullptr)
        return 0;
    ChartDefaultDocument();
    void** list = static_cast<void**>(params);
    // This has to come before lastError is cleared, or asking for the error would wipe it out.
    if (command == kChartCmdLastError) {
        AnswerLastError(list, result);
        return 0;
    }
    TheChartGlobals()->lastError = 0;
    int16_t code = ChartCallCommandHandler(command, list, result);
    // Nothing ran, so the process's entry stays as it was and the error method is not called.
    if (code == kChartNoCommandBody)
        return code;
    // 60 (a temporary window could not be made) is the document layer's own.
    if (code == 60)
        code = 0;
    // The handler may have taken the globals down, so they are fetched and tested again.
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return 0;
    // Both records are written before the error method runs, so a method that asks for the last
    // error gets this code.
    g->lastError = code;
    RecordForProcess(code);
    if (code != 0)
        CallErrorMethod(code);
    return 0;
}

int16_t ChartLastErrorFor(int32_t process)
{
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return 0;
    Handle list = ChartHandleOf(g->commandData);
    const int32_t at = FindEntry(list, process);
    if (at < 0)
        return g->lastError;
    int16_t code = 0;
    // The code follows the 4-byte process number: for entry 2 it lies at byte 4 + 2 * 6 + 4 = 20.
    std::memcpy(&code, *list + 4 + at * kEntrySize + 4, 2);
    return code;
}

void ChartErrorText(int16_t code, uint8_t* text)
{
    text[0] = 0;
    if (code >= 1 && code <= kChartLastErrorText)
        TbStringListGetItem(text, kChartErrorTexts, code);
}

int16_t ChartResolveObjectRef(ChartDocument& doc, int16_t type, int32_t reference, Handle* object)
{
    *object = nullptr;
    Handle found = nullptr;
    if (reference == -1) {
        Handle list = ChartHandleOf(doc.objects);
        if (ChartHandleListCount(list) < 1)
            return kChartErrNoObjects;
        found = ChartHandleListEntry(list, 1);
    } else if (reference == 0) {
        // The selection is itself a group object, and its members are the selected objects.
        Handle selection = ChartHandleOf(doc.selection);
        Handle members = ChartObjectOf(selection) != nullptr
                             ? ChartHandleOf(ChartObjectAs<ChartGroupObject>(selection)->members)
                             : nullptr;
        if (ChartHandleListCount(members) < 1)
            return kChartErrNothingSelected;
        found = ChartHandleListEntry(members, 1);
    } else if (reference < 0) {
        // Only values below -1 get here, as -1 and 0 are taken above.
        return kChartErrBadReference;
    } else {
        Handle list = ChartHandleOf(doc.objects);
        const int16_t n = ChartHandleListCount(list);
        // List entries count from 1. Objects inside groups are not searched, and the first match
        // ends the loop.
        for (int16_t i = 1; i <= n && found == nullptr; ++i) {
            Handle o = ChartHandleListEntry(list, i);
            if (ChartObjectOf(o) != nullptr && ChartObjectOf(o)->id == reference)
                found = o;
        }
        if (found == nullptr)
            return kChartErrNoSuchObject;
    }
    // This also catches an empty entry found through -1 or 0, before its kind is read.
    if (ChartObjectOf(found) == nullptr)
        return kChartErrNoSuchObject;
    if (type != 0 && ChartObjectOf(found)->kind != type)
        return kChartErrWrongObjectType;
    *object = found;
    return 0;
}

// --- Parameter buffers ---

int16_t ChartArg16(void** params, int index)
{
    int16_t v = 0;
    if (const uint8_t* b = Buffer(params, index))
        std::memcpy(&v, b, 2);
    return v;
}

int32_t ChartArg32(void** params, int index)
{
    int32_t v = 0;
    if (const uint8_t* b = Buffer(params, index))
        std::memcpy(&v, b, 4);
    return v;
}

double ChartArgReal(void** params, int index)
{
    double v = 0;
    if (const uint8_t* b = Buffer(params, index))
        ExtendedToDouble(b, &v);
    return v;
}

void ChartArgString(void** params, int index, uint8_t* text)
{
    text[0] = 0;
    // The length byte and its characters are copied: "abc" takes 4 bytes, and the longest text
    // fills all 256.
    if (const uint8_t* b = Buffer(params, index))
        std::memcpy(text, b, size_t(b[0]) + 1);
}

void ChartSetCallParameterCount(int16_t count) { gCallParameterCount = count; }
int16_t ChartCallParameterCount() { return gCallParameterCount; }

Handle ChartArgPicture(void** params, int index)
{
    const uint8_t* b = Buffer(params, index);
    if (b == nullptr)
        return nullptr;
    LanguageValueRecord v;
    std::memcpy(static_cast<void*>(&v), b, sizeof v);
    // Other value types, and a picture or BLOB without data, give null, so one test is enough for
    // the handler.
    if (v.type != kLvPicture && v.type != kLvBlob)
        return nullptr;
    Handle h = v.GetHandle(kLvDataHandle);
    return h != nullptr && *h != nullptr ? h : nullptr;
}

// An output without a buffer is dropped silently, here and in the setters below.
void ChartSetArg16(void** params, int index, int16_t v)
{
    if (uint8_t* b = Buffer(params, index))
        std::memcpy(b, &v, 2);
}

void ChartSetArg32(void** params, int index, int32_t v)
{
    if (uint8_t* b = Buffer(params, index))
        std::memcpy(b, &v, 4);
}

void ChartSetArgReal(void** params, int index, double v)
{
    if (uint8_t* b = Buffer(params, index))
        DoubleToExtended(v, b);
}

void ChartSetArgString(void** params, int index, const uint8_t* text)
{
    if (uint8_t* b = Buffer(params, index))
        std::memcpy(b, text, size_t(text[0]) + 1);
}

void ChartResult32(void* result, int32_t v)
{
    if (result != nullptr)
        std::memcpy(result, &v, 4);
}

void ChartResultReal(void* result, double v)
{
    if (result != nullptr)
        DoubleToExtended(v, result);
}

void ChartResultString(void* result, const uint8_t* text)
{
    if (result != nullptr)
        std::memcpy(result, text, size_t(text[0]) + 1);
}

// The bytes are copied, so the caller keeps its own. The record put into the result is not cleared
// here: its handle goes with it to whoever receives the result.
void ChartResultPicture(void* result, const void* bytes, int32_t size)
{
    if (result == nullptr)
        return;
    LanguageValueRecord v = MakeUndefined();
    Handle h = TbHandleNew(std::max<int32_t>(size, 0));
    if (h != nullptr && size > 0)
        std::memcpy(*h, bytes, size_t(size));
    // If the value cannot be made, the handle is still owned here and is disposed of; the result
    // then is a value of picture type with nothing in it.
    if (h == nullptr || !MakePictureValue(h, v)) {
        if (h != nullptr)
            TbHandleDispose(h);
        v = MakeUndefined();
        v.type = kLvPicture;
    }
    std::memcpy(result, static_cast<const void*>(&v), sizeof v);
}

void ChartInstallCommands()
{
    ChartInstallColourCommands();
    ChartInstallEventCommands();
    ChartInstallDocumentCommands();
    ChartInstallObjectCommands();
    ChartInstallCreationCommands();
    ChartInstallAttributeCommands();
    ChartInstallAxisCommands();
    ChartInstallSeriesCommands();
    ChartInstallMenuCommands();
    // The hook is set last, so no command can come in through it before the table is filled.
    TheChartEntryHooks().RunCommand = ChartRunCommand;
}
