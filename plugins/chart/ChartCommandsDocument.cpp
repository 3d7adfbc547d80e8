// Commands on a chart document as a whole: its files, pictures, offscreen documents,
// rectangles, size and options.
#include "plugins/chart/ChartPrinting.h"
#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"
#include "plugins/chart/ChartCommands.h"

#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartFiles.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/services/ChartAreaServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Document coordinates are fixed point with 1024 units to a point, so the least side of 72 points
// is 73728 units and the largest of 32767 points is 33553408, which still fits in 32 bits.
constexpr int32_t kUnitsPerPoint = 1024;
constexpr int32_t kLeastSize = 72 * kUnitsPerPoint;
constexpr int32_t kLargestSize = 32767 * kUnitsPerPoint;

// A file name of the language as a path of the system (names alone lie in the
// structure's folder); 0 or the file error.
int16_t NativePath(const uint8_t* name, bool mustExist, std::string& path)
{
    TbFileSpec spec {};
    uint8_t native[256] = {};
    const OSErr error = ChartMakeFileSpec(name, &spec, mustExist, native);
    // Error -43 (file not found) is let through when the file need not exist yet, as when saving
    // under a new name. Every other error ends the call with path untouched.
    if (error != 0 && !(error == -43 && !mustExist))
        return error;
    // The native name is a counted string: byte 0 holds the length and the characters start at
    // byte 1. The length is passed on explicitly, so no closing zero is needed.
    path.assign(reinterpret_cast<const char*>(native + 1), native[0]);
    return path.empty() ? int16_t(-43) : int16_t(0);
}

// The layout hook runs before the invalidation so that the page is repainted from positions
// already brought up to date. The hook is optional; without one the page rectangle is still
// invalidated.
void Redraw(ChartDocument& doc)
{
    if (TheChartDocumentHooks().LayOut != nullptr)
        TheChartDocumentHooks().LayOut(doc);
    ChartInvalidateDocRect(doc, ChartDocumentRect(doc));
}

int16_t OpenDocument(ChartDocument& doc, void*, void** params)
{
    uint8_t name[256];
    ChartArgString(params, 1, name);
    std::string path;
    // An empty name means the user is asked for a file. Cancelling returns before the document is
    // touched.
    if (name[0] == 0) {
        if (!ChartAskOpenFile(kChartDocMagic, &path))
            return kChartErrCancelled;
    } else if (const int16_t error = NativePath(name, true, path); error != 0) {
        return error;
    }
    const int16_t error = ChartReadDocumentFile(doc, path);
    if (error == 0)
        Redraw(doc);
    return error;
}

int16_t SaveDocument(ChartDocument& doc, void*, void** params)
{
    uint8_t name[256], type[256];
    ChartArgString(params, 1, name);
    ChartArgString(params, 2, type);
    uint32_t fileType = kChartDocMagic;
    // Only a type of exactly four characters replaces the default; any other length is ignored
    // without an error. The first character goes into the highest byte, so "TEXT" becomes
    // 0x54455854.
    if (type[0] == 4)
        fileType = uint32_t(type[1]) << 24 | uint32_t(type[2]) << 16 | uint32_t(type[3]) << 8 | type[4];
    std::string path;
    if (name[0] == 0) {
        // The save dialog's prompt for a chart document, the document's name proposed.
        constexpr int16_t kSavePrompt = 5;
        if (!ChartAskSaveFile(kSavePrompt, ChartDocumentName(doc), &path))
            return kChartErrCancelled;
    } else if (const int16_t error = NativePath(name, false, path); error != 0) {
        return error;
    }
    // The changed flag is cleared only once the write has succeeded, so a failed save leaves the
    // document marked as unsaved. The separate saveToFieldPending flag is not cleared here,
    // because a file on disk does not bring the field up to date.
    const int16_t error = ChartWriteDocumentFile(doc, path, fileType);
    if (error == 0)
        doc.changed = 0;
    return error;
}

int16_t PictureToArea(ChartDocument& doc, void*, void** params)
{
    Handle picture = ChartArgPicture(params, 1);
    if (picture == nullptr)
        return kChartErrEmptyHandle;
    // The block is read from a private copy, which is disposed of here on success and failure
    // alike. The caller's picture is neither handed to the reader nor freed.
    Handle copy = ChartNewHandle(TbHandleGetSize(picture));
    if (copy == nullptr)
        return -108;
    std::memcpy(*copy, *picture, size_t(TbHandleGetSize(picture)));
    // A negative offset means that the picture holds no chart document, and the document is then
    // left as it was. Otherwise the offset says where the block starts behind the drawing data.
    const int32_t at = ChartFindDocumentBlock(copy);
    const int16_t error = at < 0 ? int16_t(kChartErrNotChartDocument) : ChartReadDocumentBlock(copy, at, doc, true);
    ChartDisposeHandle(copy);
    if (error == 0) {
        ChartMarkModified(doc);
        Redraw(doc);
    }
    return error;
}

// The objects of an object set as a temporary list (entries not owned).
Handle ObjectSet(ChartDocument& doc, int32_t reference, int16_t* error)
{
    *error = 0;
    Handle list = nullptr;
    if (ChartNewHandleList(0, &list) != 0) {
        *error = -108;
        return nullptr;
    }
    // The document's list is walked from entry 1, and entries without an object behind them are
    // skipped. The result keeps the document's own order.
    Handle objects = ChartHandleOf(doc.objects);
    const int16_t n = ChartHandleListCount(objects);
    for (int16_t i = 1; i <= n; ++i) {
        Handle o = ChartHandleListEntry(objects, i);
        const ChartObject* head = ChartObjectOf(o);
        if (head == nullptr)
            continue;
        // The references -1, -2 and -3 all select every object here; the callers tell them apart
        // afterwards. 0 takes the selected objects and a positive number the object with that id.
        // Another value, such as -4 or an unknown id, gives an empty list and no error, so callers
        // must take a null list, not an empty one, as failure.
        const bool wanted = reference == -1 || reference == -2 || reference == -3 ||
                            (reference == 0 && (head->flags & kChartFlagSelected) != 0) ||
                            (reference > 0 && head->id == reference);
        if (wanted)
            ChartAppendToHandleList(o, list);
    }
    return list;
}

// The first object's bounds replace the zero rectangle instead of being joined to it; otherwise
// the origin could be drawn into the result. A list without objects gives the all-zero rectangle.
ChartDocRect ListBounds(Handle list)
{
    ChartDocRect r {};
    bool first = true;
    const int16_t n = ChartHandleListCount(list);
    for (int16_t i = 1; i <= n; ++i)
        if (const ChartObject* o = ChartObjectOf(ChartHandleListEntry(list, i))) {
            if (first)
                r = o->bounds;
            else
                ChartUnionDocRect(r, o->bounds, &r);
            first = false;
        }
    return r;
}

// The result is made once: a picture value made first and then replaced would be lost.
int16_t AreaToPicture(ChartDocument& doc, void* result, void** params)
{
    const int32_t reference = ChartArg32(params, 1);
    int16_t error = 0;
    Handle list = ObjectSet(doc, reference, &error);
    if (list == nullptr) {
        ChartResultPicture(result, nullptr, 0);
        return error;
    }
    // A missing hook and a hook that returns null are treated alike: both lead to the bare frame
    // below.
    Handle picture = TheChartDocumentHooks().MakePicture != nullptr ? TheChartDocumentHooks().MakePicture(doc, list)
                                                                     : nullptr;
    if (picture == nullptr) {
        // Without a drawing of the objects the picture is its frame alone.
        picture = ChartNewHandle(10);
        if (picture == nullptr) {
            ChartDisposeHandle(list);
            ChartResultPicture(result, nullptr, 0);
            return -108;
        }
        const TbRect frame = ChartDocToWindowRect(doc, ListBounds(list));
        // Five 16-bit words make the 10 bytes of the smallest picture: its own size, then the
        // frame as top, left, bottom and right. The size word therefore has to agree with the
        // handle allocated above.
        const int16_t words[5] = { 10, frame.top, frame.left, frame.bottom, frame.right };
        std::memcpy(*picture, words, 10);
    }
    // The reference decides what travels with the drawing. -3 adds no document data, -2 adds the
    // settings and, through the null list, all the objects, and the other values add the listed
    // objects without settings. PictureToArea can later find this block in the picture and load it
    // again.
    if (reference != -3)
        error = ChartAppendDocumentBlock(doc, reference == -2, reference == -2 ? nullptr : list, picture);
    ChartDisposeHandle(list);
    if (error == 0)
        ChartResultPicture(result, *picture, TbHandleGetSize(picture));
    else
        ChartResultPicture(result, nullptr, 0);
    ChartDisposeHandle(picture);
    return error;
}

// Copies the settings (mode 1), the objects (2, added) or both (3) from one document
// to another through the block form, so the copy owns all it holds.
int16_t CopyDocument(ChartDocument& from, ChartDocument& to, int16_t mode)
{
    // For ChartAppendDocumentBlock a null list stands for all objects, so copying none of them
    // takes a real but empty list. Mode 1 passes settings and the empty list, mode 2 no settings
    // and null, mode 3 settings and null.
    Handle empty = nullptr;
    if ((mode & 2) == 0 && ChartNewHandleList(0, &empty) != 0)
        return -108;
    // The block is appended to a handle of length 0, which is why the read below can start at
    // offset 0 without searching for it.
    Handle block = ChartNewHandle(0);
    if (block == nullptr) {
        ChartDisposeHandle(empty);
        return -108;
    }
    int16_t error = ChartAppendDocumentBlock(from, (mode & 1) != 0, (mode & 2) != 0 ? nullptr : empty, block);
    if (error == 0)
        error = ChartReadDocumentBlock(block, 0, to, (mode & 1) != 0, false);
    ChartDisposeHandle(block);
    ChartDisposeHandle(empty);
    if (error == 0) {
        ChartMarkModified(to);
        Redraw(to);
    }
    return error;
}

int16_t ResetDocument(ChartDocument& doc, void*, void**)
{
    int16_t shortage = 0;
    // The host answers -9996 (and has told the user) when the stack is short; a
    // host that cannot tell is taken at its word.
    ChartHostCheckStack(kChartLeastStack, &shortage);
    if (shortage == kChartErrStack)
        return kChartErrStack;
    ChartDocument* model = ChartDocumentOf(TheChartGlobals()->defaultDocument);
    if (model == nullptr)
        return kChartErrNoDocument;
    // Resetting the default document to itself has to stop here: the steps below would dispose of
    // the very objects that are to be copied.
    if (model == &doc)
        return 0;
    // The list is detached before it is disposed of, so that the document never refers to objects
    // being freed. The edited text is dropped for the same reason, and the selection is then
    // rebuilt from the now empty document. All this comes before the copy because CopyDocument
    // adds objects and does not replace those already there.
    Handle old = ChartHandleOf(doc.objects);
    doc.objects = 0;
    doc.editedText = 0;
    ChartDisposeObjectList(doc, &old);
    ChartRebuildSelection(doc);
    const int16_t error = CopyDocument(*model, doc, 3);
    // The old objects are gone even if the copy failed, so the field counts as out of date in both
    // cases.
    doc.saveToFieldPending = 1;
    return error;
}

int16_t CopyBetween(ChartDocument&, void*, void** params)
{
    ChartGlobals* g = TheChartGlobals();
    int32_t references[2] = { ChartArg32(params, 0), ChartArg32(params, 1) };
    // The loop variable is a reference, so -1 is replaced in the array itself by the default
    // document. Both numbers are checked against the list of documents before either is turned
    // into a pointer below.
    for (int32_t& r : references) {
        if (r == -1)
            r = g->defaultDocument;
        if (!ChartDocumentIsListed(r))
            return kChartErrNoDocument;
    }
    const int16_t mode = ChartArg16(params, 2);
    if (mode < 1 || mode > 3)
        return kChartErrNoDocument;
    // This compares the resolved references, so -1 paired with the default document's own number
    // also counts as the same document. Without the test, mode 2 would add a document's objects to
    // itself.
    if (references[0] == references[1])
        return 0;
    return CopyDocument(*ChartDocumentOf(references[0]), *ChartDocumentOf(references[1]), mode);
}

// A field that can hold a chart: a picture or a BLOB of a table that exists.
int16_t CheckField(int16_t table, int16_t field, int16_t* type)
{
    int16_t tables = 0, fields = 0;
    *type = -1;
    // Tables and fields are numbered from 1. The count is fetched first in each condition, so the
    // range test runs only on a count the host has delivered. The type stays -1 when one of these
    // tests fails.
    if (ChartHostCountTables(&tables) != 0 || table < 1 || table > tables)
        return kChartErrBadTable;
    if (ChartHostCountFields(table, &fields) != 0 || field < 1 || field > fields)
        return kChartErrBadField;
    if (ChartHostGetFieldType(table, field, type) != 0)
        return kChartErrBadField;
    return *type == kChartValuePicture || *type == kChartValueBlob ? int16_t(0) : int16_t(kChartErrNotPictureField);
}

// The field of the current record set from the bytes (a picture's with the 6 bytes a
// picture value carries, which the host takes off again).
int16_t StoreField(int16_t table, int16_t field, int16_t type, Handle bytes)
{
    if (type == kChartValuePicture) {
        // The trailer goes on as the field had it (zeros when it was empty).
        uint8_t trailer[6] = {};
        ChartTypedValue before;
        if (ChartHostGetFieldValue(table, field, &before) == 0) {
            Handle old = ChartHandleOf(ChartValueHandle(before));
            // Only an old value of at least 6 bytes can hold a trailer; a shorter or empty one
            // leaves the zeros in place. The old handle is disposed of here once its last bytes
            // are taken.
            if (ChartIsValidHandle(old) && *old != nullptr && TbHandleGetSize(old) >= 6)
                std::memcpy(trailer, *old + TbHandleGetSize(old) - 6, 6);
            if (ChartIsValidHandle(old))
                ChartDisposeHandle(old);
        }
        // The size is taken before growing because the trailer belongs at the old end: 100 bytes
        // become 106, with the trailer at offsets 100 to 105. Success is judged by reading the
        // size back. The handle stays the caller's to dispose of, even though it has been
        // enlarged.
        const int32_t size = TbHandleGetSize(bytes);
        ChartSetHandleSize(bytes, size + 6);
        if (TbHandleGetSize(bytes) != size + 6)
            return -108;
        std::memcpy(*bytes + size, trailer, 6);
    }
    ChartParamBlock b;
    b.Set16(kCbTable, table);
    b.Set16(kCbField, field);
    b.Set32(kCbValue1, type);
    b.Set16(kCbTextForm, -1);
    // The host receives the handle as a 32-bit value, not as a pointer. A BLOB arrives here at its
    // original length, since only pictures get the trailer.
    b.Set32(kCbValueHandle, ChartHandleValue(bytes));
    return b.Call(18);
}

int16_t FieldToArea(ChartDocument& doc, void*, void** params)
{
    const int16_t table = ChartArg16(params, 1), field = ChartArg16(params, 2);
    int16_t type = -1;
    if (const int16_t error = CheckField(table, field, &type); error != 0)
        return error;
    ChartTypedValue value;
    if (const int16_t error = ChartHostGetFieldValue(table, field, &value); error != 0)
        return error;
    // The value handle is released here after the read, whether or not a chart was found in it. A
    // field without a value answers kChartErrEmptyHandle, which callers can tell from a value that
    // holds no chart.
    Handle h = ChartHandleOf(ChartValueHandle(value));
    if (!ChartIsValidHandle(h) || *h == nullptr)
        return kChartErrEmptyHandle;
    const int32_t at = ChartFindDocumentBlock(h);
    const int16_t error = at < 0 ? int16_t(kChartErrNotChartDocument) : ChartReadDocumentBlock(h, at, doc, true);
    ChartDisposeHandle(h);
    if (error == 0)
        Redraw(doc);
    return error;
}

int16_t AreaToField(ChartDocument& doc, void*, void** params)
{
    const int32_t reference = ChartArg32(params, 1);
    const int16_t table = ChartArg16(params, 2), field = ChartArg16(params, 3);
    const int16_t error = ChartStoreObjectsInField(doc, reference, table, field, ChartArg16(params, 4));
    // Only storing the whole document (-2) ties it to the field, and only after the store has
    // succeeded. Storing a part leaves the remembered table and field alone.
    if (error == 0 && reference == -2) {
        doc.tableNumber = table;
        doc.fieldNumber = field;
    }
    return error;
}

// Parameters 1 to 4 have the same meaning as in SetPreferences, so values read here can be passed
// back unchanged.
int16_t GetPreferences(ChartDocument& doc, void*, void** params)
{
    ChartSetArg16(params, 1, doc.printAcross ? 1 : 0);
    ChartSetArg16(params, 2, doc.alertOnTypeChange ? 1 : 0);
    ChartSetArg16(params, 3, doc.defaultChartType);
    ChartSetArg16(params, 4, doc.settings.askSaveOnClose ? 1 : 0);
    return 0;
}

int16_t SetPreferences(ChartDocument& doc, void*, void** params)
{
    ChartMarkModified(doc);
    // A negative value keeps the current setting, 0 clears it and a positive value sets it. A
    // caller can thus change one flag by passing -1 for the others.
    auto flag = [&](int index, uint8_t& target) {
        const int16_t v = ChartArg16(params, index);
        if (v >= 0)
            target = v > 0 ? 1 : 0;
    };
    flag(1, doc.printAcross);
    flag(2, doc.alertOnTypeChange);
    const int16_t type = ChartArg16(params, 3);
    // Types outside 1 to 8 and 100 to 105 are skipped silently, so 0 or 9 keeps the present
    // default and the command still answers 0.
    if ((type >= 1 && type <= 8) || (type >= 100 && type <= 105))
        doc.defaultChartType = type;
    flag(4, doc.settings.askSaveOnClose);
    return 0;
}

// Printing: a document without print settings says so first; the settings are put
// right against the printer when asked.
int16_t PrintWith(ChartDocument& doc, int16_t table, bool progress, bool validate)
{
    Handle record = ChartHandleOf(doc.settings.printRecord);
    // The size is checked as well as the handle, because validation and printing work on a
    // complete record.
    if (!ChartIsValidHandle(record) || TbHandleGetSize(record) < kPrintRecordSize)
        return kChartErrNoPrintSettings;
    if (validate)
        TbPrintRecordValidate(record);
    return ChartPrintDocument(doc, progress, table, nullptr);
}

int16_t Print(ChartDocument& doc, void*, void** params)
{
    return PrintWith(doc, 0, ChartArg16(params, 1) != 0, ChartArg16(params, 2) != 0);
}

int16_t PrintMerge(ChartDocument& doc, void*, void** params)
{
    // A positive table is used as given, 0 lets the user choose one in the dialog, which writes it
    // back into table, and a negative one is refused. Print passes 0 to PrintWith directly for a
    // job without a merge.
    int16_t table = ChartArg16(params, 1);
    if (table < 0)
        return kChartErrBadTable;
    if (table == 0 && !ChartMergeSelectionDialog(doc, &table))
        return kChartErrCancelled;
    return PrintWith(doc, table, ChartArg16(params, 2) != 0, ChartArg16(params, 3) != 0);
}

int16_t NewOffscreen(ChartDocument&, void* result, void**)
{
    // The result is set to 0 first, so it is defined before the document is made.
    ChartResult32(result, 0);
    int16_t error = 0;
    const int32_t made = ChartNewOffscreenDocument(&error);
    ChartResult32(result, made);
    return error;
}

int16_t DeleteOffscreen(ChartDocument&, void*, void** params)
{
    const int32_t reference = ChartArg32(params, 0);
    ChartGlobals* g = TheChartGlobals();
    // The default document is never deleted: the request is ignored and answers 0. A reference of
    // 0 or one not in the list is an error. The list test must come before ChartDocumentOf, whose
    // result is dereferenced below.
    if (!ChartDocumentIsListed(reference) || reference == g->defaultDocument)
        return reference == g->defaultDocument && reference != 0 ? int16_t(0) : int16_t(kChartErrNoDocument);
    ChartDocument* doc = ChartDocumentOf(reference);
    // Only documents of the kind kChartDocCommand are deleted; for others the call answers 0 and
    // leaves both the document and the caller's reference alone.
    if (doc->kind != kChartDocCommand)
        return 0;
    // The print record is taken out of the document before closing, so ChartCloseDocument does not
    // see it, and is disposed of separately afterwards. The document's own handle goes last
    // because doc points into it. The caller's variable is then zeroed so that it no longer names
    // a freed document.
    Handle print = ChartHandleOf(doc->settings.printRecord);
    doc->settings.printRecord = 0;
    ChartCloseDocument(*doc);
    ChartDisposeHandle(print);
    ChartDisposeHandle(ChartHandleOf(reference));
    ChartSetArg32(params, 0, 0);
    return 0;
}

int16_t AreaRect(ChartDocument& doc, void*, void** params)
{
    const bool visible = ChartArg16(params, 1) != 0;
    const ChartDocRect r = visible ? ChartWindowToDocRect(doc, doc.visibleBounds) : ChartDocumentRect(doc);
    const ChartDocRect page = ChartDocumentRect(doc);
    // Results are points from the page's top left corner, growing downwards, while document
    // coordinates grow upwards; hence the reversed subtraction for top and bottom. With the page
    // top at 0, an edge at -73728 gives 72. Converting to double before subtracting avoids a
    // 32-bit overflow.
    ChartSetArgReal(params, 2, (double(r.left) - page.left) / kUnitsPerPoint);
    ChartSetArgReal(params, 3, (double(page.top) - r.top) / kUnitsPerPoint);
    ChartSetArgReal(params, 4, (double(r.right) - page.left) / kUnitsPerPoint);
    ChartSetArgReal(params, 5, (double(page.top) - r.bottom) / kUnitsPerPoint);
    return 0;
}

int16_t GetDocumentSize(ChartDocument& doc, void*, void** params)
{
    const ChartDocRect r = ChartDocumentRect(doc);
    ChartSetArgReal(params, 1, (double(r.right) - r.left) / kUnitsPerPoint);
    // Height is top minus bottom because the top edge has the larger coordinate. The default page
    // gives 612 by 792.
    ChartSetArgReal(params, 2, (double(r.top) - r.bottom) / kUnitsPerPoint);
    return 0;
}

// A size of the language in units, or -1 when it is out of range.
int32_t SizeInUnits(double points)
{
    // Fractions of a unit are cut off: 100.5 points give 102912 units, while 71.9 give 73625,
    // below the minimum, and so -1. The range is tested while the value is still a double, because
    // converting an infinite, NaN or too large value to int32_t is undefined.
    const double units = std::trunc(points * kUnitsPerPoint);
    if (!std::isfinite(units) || units < kLeastSize || units > kLargestSize)
        return -1;
    return int32_t(units);
}

int16_t SetDocumentSize(ChartDocument& doc, void*, void** params)
{
    const int32_t width = SizeInUnits(ChartArgReal(params, 1));
    const int32_t height = SizeInUnits(ChartArgReal(params, 2));
    // Out of range: nothing changes (the command still answers 0).
    if (width < 0 || height < 0)
        return 0;
    ChartDocRect r = ChartDocumentRect(doc);
    // The sums are formed in 64 bits so that the test itself cannot overflow.
    if (int64_t(r.left) + width > INT32_MAX || int64_t(r.top) - height < INT32_MIN)
        return 0;
    ChartMarkModified(doc);
    // The top left corner stays fixed; only the right and bottom edges move. The bottom lies below
    // the top, so the height is subtracted.
    r.right = r.left + width;
    r.bottom = r.top - height;
    doc.settings.pageRect = r;
    Redraw(doc);
    return 0;
}

int16_t SetDocumentOption(ChartDocument& doc, void*, void** params)
{
    // Selector 0 means option A and any other value option B, the same rule as in
    // GetDocumentOption. A reference of -1 addresses the defaults in the globals and leaves doc
    // alone. Nonzero values are stored as 1.
    const bool b = ChartArg16(params, 1) == 0;
    const uint8_t value = ChartArg32(params, 2) != 0 ? 1 : 0;
    ChartGlobals* g = TheChartGlobals();
    if (ChartArg32(params, 0) == -1)
        (b ? g->docDefaultA : g->docDefaultB) = value;
    else
        (b ? doc.optionA : doc.optionB) = value;
    return 0;
}

int16_t GetDocumentOption(ChartDocument& doc, void*, void** params)
{
    const bool a = ChartArg16(params, 1) == 0;
    ChartGlobals* g = TheChartGlobals();
    uint8_t value = 0;
    if (ChartArg32(params, 0) == -1)
        value = a ? g->docDefaultA : g->docDefaultB;
    else
        value = a ? doc.optionA : doc.optionB;
    ChartSetArg32(params, 2, value != 0 ? 1 : 0);
    return 0;
}

} // namespace

// Mode 1 stores the drawing without document data, mode 2 the document data behind a bare frame,
// and other modes both. The field is checked before anything is built, and it is written only if
// the block was appended without error. The picture is disposed of after StoreField, which may
// have enlarged it.
int16_t ChartStoreObjectsInField(ChartDocument& doc, int32_t reference, int16_t table, int16_t field, int16_t mode)
{
    int16_t type = -1;
    if (const int16_t error = CheckField(table, field, &type); error != 0)
        return error;
    int16_t error = 0;
    Handle list = ObjectSet(doc, reference, &error);
    if (list == nullptr)
        return error;
    // Mode 2 skips the hook on purpose and so always takes the frame path below.
    Handle picture = TheChartDocumentHooks().MakePicture != nullptr && mode != 2
                         ? TheChartDocumentHooks().MakePicture(doc, list)
                         : nullptr;
    if (picture == nullptr) {
        picture = ChartNewHandle(10);
        if (picture == nullptr) {
            ChartDisposeHandle(list);
            return -108;
        }
        const TbRect frame = ChartDocToWindowRect(doc, ListBounds(list));
        const int16_t words[5] = { 10, frame.top, frame.left, frame.bottom, frame.right };
        std::memcpy(*picture, words, 10);
    }
    if (mode != 1)
        error = ChartAppendDocumentBlock(doc, reference == -2, reference == -2 ? nullptr : list, picture);
    ChartDisposeHandle(list);
    if (error == 0)
        error = StoreField(table, field, type, picture);
    ChartDisposeHandle(picture);
    return error;
}

ChartDocRect ChartDocumentRect(const ChartDocument& doc)
{
    const ChartDocRect& r = doc.settings.pageRect;
    // A page read from a file counts only within the coordinates the commands
    // compute with (so sums and differences of them stay in 32 bits).
    const auto within = [](int32_t v) { return v >= -0x3FFFFFFF && v <= 0x3FFFFFFF; };
    // The page must have a positive width and height as well as edges in range. With each edge at
    // most 1073741823 from zero, two of them differ by at most 2147483646, just within a signed
    // 32-bit value. If any test fails, the whole rectangle is replaced, not just the bad edge.
    if (r.right > r.left && r.top > r.bottom && within(r.top) && within(r.left) && within(r.bottom) &&
        within(r.right))
        return r;
    // A document without a page of its own: a letter page from the origin.
    return ChartDocRect { 0, 0, -792 * kUnitsPerPoint, 612 * kUnitsPerPoint };
}

// The two flags are set together but cleared apart: saving to a file resets only changed, so an
// update of the field can still be due afterwards.
void ChartMarkModified(ChartDocument& doc)
{
    doc.changed = 1;
    doc.saveToFieldPending = 1;
}

void ChartInvalidateDocRect(ChartDocument& doc, const ChartDocRect& rect)
{
    // A document without a port has no window to repaint, so there is nothing to invalidate or
    // collect.
    if (doc.port == nullptr)
        return;
    const TbRect r = ChartDocToWindowRect(doc, rect);
    if (!doc.collectUpdates) {
        if (TheChartAreaServices().InvalidateRectInPort != nullptr)
            TheChartAreaServices().InvalidateRectInPort(0, doc.port, r);
        return;
    }
    // While a command runs the rectangles are gathered; the area invalidates them
    // in one piece at its next update.
    TbRgnHandle region = reinterpret_cast<TbRgnHandle>(ChartHandleOf(doc.updateRegion));
    // The region is created on first use and stays with the document as a 32-bit handle value, so
    // later calls add to the same one. It is recorded only once it exists, which keeps 0 meaning
    // that nothing has been collected.
    if (doc.updateRegion == 0) {
        region = TbRegionNew();
        if (region == nullptr)
            return;
        doc.updateRegion = ChartHandleValue(reinterpret_cast<Handle>(region));
    }
    // The rectangle needs a region of its own to be joined to the collected one. The union is
    // written back into the collected region, so only this temporary piece is disposed of.
    TbRgnHandle piece = TbRegionNew();
    if (piece == nullptr)
        return;
    TbRegionSetRect(piece, r);
    TbRegionUnion(region, piece, region);
    TbRegionDispose(piece);
}

// Each number is the key under which a function is registered, so it must stay tied to the same
// command. The three global commands ignore their document parameter: CopyBetween and
// DeleteOffscreen take their documents from the parameters, and NewOffscreen makes one.
void ChartInstallDocumentCommands()
{
    ChartRegisterDocumentCommand(2, OpenDocument);
    ChartRegisterDocumentCommand(3, SaveDocument);
    ChartRegisterDocumentCommand(4, ResetDocument);
    ChartRegisterDocumentCommand(5, FieldToArea);
    ChartRegisterGlobalCommand(6, CopyBetween);
    ChartRegisterDocumentCommand(7, PictureToArea);
    ChartRegisterDocumentCommand(8, AreaToField);
    ChartRegisterDocumentCommand(9, AreaToPicture);
    ChartRegisterGlobalCommand(10, NewOffscreen);
    ChartRegisterGlobalCommand(11, DeleteOffscreen);
    ChartRegisterDocumentCommand(12, AreaRect);
    ChartRegisterDocumentCommand(56, Print);
    ChartRegisterDocumentCommand(57, PrintMerge);
    ChartRegisterDocumentCommand(104, GetPreferences);
    ChartRegisterDocumentCommand(105, SetPreferences);
    ChartRegisterDocumentCommand(106, GetDocumentSize);
    ChartRegisterDocumentCommand(107, SetDocumentSize);
    ChartRegisterDocumentCommand(120, SetDocumentOption);
    ChartRegisterDocumentCommand(121, GetDocumentOption);
}
