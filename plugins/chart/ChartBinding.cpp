#include "plugins/chart/ChartBinding.h"

#include "framework/text/TextCompare.h"
#include "host/NativePath.h"
#include "toolbox/Text.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kBindingMark = '_';
constexpr const char* kChartFileExtension = ".9CT";

// The area's name cut to 254 characters and the underscore after it.
void BoundName(const ChartDocument& doc, uint8_t* out)
{
    const uint8_t n = std::min<uint8_t>(doc.areaName[0], 254);
    std::memcpy(out + 1, doc.areaName + 1, n);
    out[n + 1] = kBindingMark;
    out[0] = uint8_t(n + 1);
}

void ToPascalName(const std::string& text, uint8_t* out)
{
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
}

bool SameName(const uint8_t* a, const uint8_t* b)
{
    if (a[0] != b[0])
        return false;
    const uint8_t* upper = UpperCaseTable();
    for (int i = 1; i <= a[0]; ++i)
        if (upper[a[i]] != upper[b[i]])
            return false;
    return true;
}

// A value holding only a picture (the chart stored as its picture alone): a picture
// object shows it at its own size, alone when `alone` (the area's old objects go).
// Takes the handle. False, with the area as it was, when it is no picture.
bool ShowPicture(ChartDocument& doc, Handle h, bool alone)
{
    // The value ends with the 6 bytes a picture value carries.
    const int32_t size = TbHandleGetSize(h) - 6;
    int16_t frame[4] = {};
    if (size >= 10)
        std::memcpy(frame, *h + 2, 8);
    Handle object = nullptr;
    if (size < 10 || frame[2] <= frame[0] || frame[3] <= frame[1] || ChartNewObject(doc, kChartObjPicture, &object) != 0) {
        ChartDisposeHandle(h);
        return false;
    }
    ChartSetHandleSize(h, size);
    if (alone) {
        Handle old = ChartHandleOf(doc.objects);
        doc.objects = 0;
        doc.editedText = 0;
        ChartDisposeObjectList(doc, &old);
    }
    ChartObjectAs<ChartPictureObject>(object)->picture = ChartHandleValue(h);
    ChartObjectOf(object)->bounds = ChartDocRect { -frame[0] * 1024, frame[1] * 1024, -frame[2] * 1024, frame[3] * 1024 };
    ChartAddObject(doc, object);
    return true;
}

enum class FieldValue { None, Loaded, Unreadable };

// The value a field holds as a chart document read into the document: None when the
// field holds no value or no picture, Unreadable when it holds a damaged chart (told).
// A value holding only a picture shows it alone when the area showed another record's
// chart before (`first` false), else beside what the area has.
FieldValue LoadFromField(ChartDocument& doc, bool first)
{
    ChartTypedValue value;
    if (ChartHostGetFieldValue(doc.tableNumber, doc.fieldNumber, &value) != 0)
        return FieldValue::None;
    Handle h = ChartHandleOf(ChartValueHandle(value));
    if (!ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) == 0) {
        if (ChartIsValidHandle(h))
            ChartDisposeHandle(h);
        return FieldValue::None;
    }
    const int32_t at = ChartFindDocumentBlock(h);
    // An empty picture (its trailer alone) holds no chart either.
    if (at < 0)
        return ShowPicture(doc, h, !first) ? FieldValue::Loaded : FieldValue::None;
    const int16_t error = ChartReadDocumentBlock(h, at, doc, true);
    ChartDisposeHandle(h);
    if (error != 0) {
        ChartErrorAlert(&doc, error);
        return FieldValue::Unreadable;
    }
    return FieldValue::Loaded;
}

// Command 4: the document made a copy of the default document, marked to be stored.
constexpr int32_t kResetFromDefault = 4;

// The chart objects of the document, groups entered.
void CollectCharts(Handle list, std::vector<Handle>& out, int depth)
{
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i) {
        Handle h = ChartHandleListEntry(list, i);
        const ChartObject* o = ChartObjectOf(h);
        if (o == nullptr)
            continue;
        if (o->kind == kChartObjChart)
            out.push_back(h);
        else if (o->kind == kChartObjGroup && depth < 64)
            CollectCharts(ChartHandleOf(ChartObjectAs<ChartGroupObject>(h)->members), out, depth + 1);
    }
}

std::vector<Handle> ChartsOf(const ChartDocument& doc)
{
    std::vector<Handle> charts;
    CollectCharts(ChartHandleOf(doc.objects), charts, 0);
    return charts;
}

// The chart file read from the native path; false when it is not there or not a chart.
bool ReadChartFile(ChartDocument& doc, const std::string& native)
{
    return !native.empty() && ChartReadDocumentFile(doc, native) == 0;
}

// The area's chart file in the current folder, with the extension, else without.
bool LoadFromCurrentFolder(ChartDocument& doc)
{
    for (const bool extension : { true, false }) {
        uint8_t pname[256] = {};
        ToPascalName(ChartAreaFileName(doc, extension), pname);
        TbFileSpec spec {};
        uint8_t native[256] = {};
        if (ChartMakeFileSpec(pname, &spec, true, native) == 0 &&
            ReadChartFile(doc, std::string(reinterpret_cast<const char*>(native + 1), native[0])))
            return true;
    }
    return false;
}

// The same names looked for through the host's file search.
bool LoadFromHostSearch(ChartDocument& doc)
{
    for (const bool extension : { true, false }) {
        uint8_t pname[256] = {};
        ToPascalName(ChartAreaFileName(doc, extension), pname);
        bool exists = false;
        uint8_t found[256] = {};
        if (ChartHostFileRequest(pname, kChartDocCreator, kChartDocMagic, &exists, found) != 0 || !exists)
            continue;
        std::string native;
        // The host answers in the Mac set, as every text it hands over.
        if (ToNativePath(TbMacRomanToUtf8(found + 1, found[0]), native) != 0)
            continue;
        if (ReadChartFile(doc, native))
            return true;
    }
    return false;
}

// With the host's file search both places are tried, the current folder first unless
// the document's second option says otherwise; without it only the current folder.
bool LoadFromFile(ChartDocument& doc)
{
    const ChartGlobals* g = TheChartGlobals();
    if (g == nullptr || g->hostFlag == 0)
        return LoadFromCurrentFolder(doc);
    const bool folderFirst = doc.optionB != 0;
    if (folderFirst)
        return LoadFromCurrentFolder(doc) || LoadFromHostSearch(doc);
    return LoadFromHostSearch(doc) || LoadFromCurrentFolder(doc);
}

} // namespace

int16_t ChartFindBoundField(const ChartDocument& doc, int16_t table)
{
    if (doc.areaName[0] == 0 || table <= 0)
        return 0;
    uint8_t wanted[256] = {};
    BoundName(doc, wanted);
    int16_t count = 0;
    if (ChartHostCountFields(table, &count) != 0)
        return 0;
    for (int16_t field = 1; field <= count; ++field) {
        int16_t type = -1, attributes = 0;
        uint8_t name[256] = {};
        if (ChartHostGetFieldInfo(table, field, &type, &attributes, name, false) != 0)
            continue;
        if (SameName(name, wanted))
            return type == kChartValuePicture || type == kChartValueBlob ? field : int16_t(0);
    }
    return 0;
}

std::string ChartAreaFileName(const ChartDocument& doc, bool withExtension)
{
    uint8_t name[256] = {};
    BoundName(doc, name);
    std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    if (withExtension)
        text += kChartFileExtension;
    return text;
}

void ChartLoadAreaChart(ChartDocument& doc, bool first)
{
    if (doc.areaName[0] == 0)
        return;
    doc.fieldNumber = ChartFindBoundField(doc, doc.tableNumber);
    if (doc.fieldNumber > 0) {
        switch (LoadFromField(doc, first)) {
        case FieldValue::Loaded:
            doc.changed = 0;
            doc.saveToFieldPending = 0;
            ChartRebuildSelection(doc);
            return;
        case FieldValue::Unreadable:
            // Told already; the field keeps its value and the area what it showed.
            ChartRebuildSelection(doc);
            return;
        case FieldValue::None: break;
        }
    }
    if (LoadFromFile(doc)) {
        // A chart file keeps its charts as they were drawn: they are worked out again
        // for this run's data, which is a change to store.
        const std::vector<Handle> charts = ChartsOf(doc);
        for (Handle chart : charts)
            ChartRecomputeChart(doc, chart);
        doc.changed = 0;
        doc.saveToFieldPending = 0;
        ChartRebuildSelection(doc);
        if (!charts.empty())
            ChartMarkModified(doc);
        return;
    }
    // Neither place has the chart: a default document waiting to be stored is this
    // area's too; else a bound chart shown again takes the data it is bound to now.
    const ChartGlobals* g = TheChartGlobals();
    ChartDocument* model = g != nullptr ? ChartDocumentOf(g->defaultDocument) : nullptr;
    if (model != nullptr && model != &doc && model->saveToFieldPending != 0) {
        const ChartCommandEntry reset = ChartCommandTable(kResetFromDefault);
        if (reset.document != nullptr)
            reset.document(doc, nullptr, nullptr);
        return;
    }
    if (!first && doc.tableNumber > 0 && doc.fieldNumber > 0)
        for (Handle chart : ChartsOf(doc))
            ChartUpdateChartValues(doc, chart, false);
}

int16_t ChartStoreToField(ChartDocument& doc)
{
    if (!doc.saveToFieldPending || doc.tableNumber <= 0 || doc.fieldNumber <= 0)
        return 0;
    const int16_t error =
        ChartStoreObjectsInField(doc, -2, doc.tableNumber, doc.fieldNumber, doc.settings.saveMode);
    if (error == 0)
        doc.saveToFieldPending = 0;
    else
        ChartErrorAlert(&doc, error);
    return error;
}

void ChartInstallBinding()
{
    ChartDocumentHooks& h = TheChartDocumentHooks();
    h.ReloadBoundField = [](ChartDocument& doc) { ChartLoadAreaChart(doc, !doc.started); };
    h.StoreToFieldIfPending = [](ChartDocument& doc) { ChartStoreToField(doc); };
}
