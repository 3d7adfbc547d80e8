#include "net/web/WebContextForms.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "language/code/StructureHelpers.h"
#include "language/runtime/LanguageValue.h"
#include "engine/records/RecordImage.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/FieldConversion.h"
#include "language/services/DispatcherServices.h"
#include "net/web/VHTTPHeader.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebContexts.h"
#include "net/web/WebServer.h"
#include "net/web/WebTextConversions.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// A context is served by whichever connection process takes it: the shown selection
// and record are kept here, not in one process's tables.
struct ShownRecord {
    int32_t number = 0; // the context's number: an index used again is another context
    int16_t table = 0;
    std::vector<int32_t> records;
    int32_t position = -1;
    int32_t record = -1;
};

std::map<int32_t, ShownRecord>& Shown()
{
    static std::map<int32_t, ShownRecord> shown;
    return shown;
}

bool (*gWindowEntry)(int16_t, bool) = nullptr;

ShownRecord* ShownAt(int32_t index)
{
    auto it = Shown().find(index);
    if (it == Shown().end())
        return nullptr;
    if (it->second.number == 0 || ContextNumberOf(index) != it->second.number) {
        Shown().erase(it);
        return nullptr;
    }
    return &it->second;
}

std::string Escaped(const std::string& text)
{
    Handle h = EncodeHTML(text.data(), int32_t(text.size()));
    std::string out = h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
    if (h)
        TbHandleDispose(h);
    return out;
}

// The context the current request is served in; 0 outside one.
int32_t ServingContext()
{
    const WebProcess* web = CurrentWebProcess();
    const int32_t index = web ? web->servedContext : 0;
    return index > 0 && ContextNumberOf(index) != 0 ? index : 0;
}

// Inside a context the entry is the page; elsewhere the window's.
bool RunRecordEntryOrPage(int16_t table, bool newRecord)
{
    const int32_t index = ServingContext();
    const int32_t number = index > 0 ? ContextNumberOf(index) : 0;
    if (number == 0)
        return gWindowEntry(table, newRecord);
    ShownRecord shown;
    shown.number = number;
    shown.table = table;
    shown.records = SelectionRecords(table);
    const TableSelection* selection = SelectionOf(table);
    shown.position = selection ? selection->position : -1;
    shown.record = newRecord ? kRecordNew : TableState(table).currentRecord;
    Shown()[index] = std::move(shown);
    // Nothing is accepted yet: the entry goes on in the browser.
    return false;
}

int32_t SendPage(const std::string& body)
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr)
        return -43;
    web->output.length = 0;
    WriteNoCacheHead(&web->output, int32_t(body.size()));
    TextBufferAppend(&web->output, body.data(), int32_t(body.size()));
    if (web->output.handle && web->output.error == noErr)
        SendRaw(*web->output.handle, web->output.length);
    web->responseSent = 1;
    return web->lastNetError;
}

// A request handed to the shown record.
int32_t ServeShown(int32_t index, const ContextRequest& request)
{
    ShownRecord* shown = ShownAt(index);
    if (shown == nullptr)
        return -43;
    if (request.kind == kContextShowRecord) {
        // Record n of the selection (1-based) becomes the shown one.
        const int32_t position = request.argument - 1;
        if (position >= 0 && size_t(position) < shown->records.size()) {
            shown->position = position;
            shown->record = shown->records[size_t(position)];
        }
    }
    return SendPage(ShownRecordPage(index));
}

} // namespace

int16_t ShownRecordTable(int32_t index)
{
    const ShownRecord* shown = ShownAt(index);
    return shown ? shown->table : 0;
}

std::string ShownRecordPage(int32_t index)
{
    const ShownRecord* shown = ShownAt(index);
    if (shown == nullptr)
        return {};
    const int16_t table = shown->table;
    // The serving process takes the shown selection and record.
    SetSelectionRecords(table, shown->records);
    if (TableSelection* selection = SelectionOf(table))
        selection->position = shown->position;
    UnloadRecord(table);
    const bool loaded = shown->record != -1 && GotoRecord(shown->record, table);
    const std::string marker = "/%23%23" + std::to_string(ContextNumberOf(index)) + ".0";
    std::string page = "<HTML>\r\n<HEAD><TITLE>Record</TITLE></HEAD>\r\n<BODY>\r\n<TABLE>\r\n";
    const int16_t fields = FieldArrayCount(TableFieldArrayOf(table));
    for (int16_t field = 1; field <= fields; ++field) {
        LanguageValueRecord value;
        std::string text;
        if (loaded && ReadFieldOperand(FieldOperand { table, field }, value) == noErr) {
            if (Handle h = ValueToTextHandle(value, false, nullptr)) {
                text.assign(*h, size_t(TbHandleGetSize(h)));
                TbHandleDispose(h);
            }
            ClearValue(value);
        }
        page += "<TR><TD>" + Escaped(FieldName(table, field)) + "</TD><TD><INPUT TYPE=\"text\" NAME=\"7QField-" +
                std::to_string(table) + "-" + std::to_string(field) + "\" VALUE=\"" + Escaped(text) + "\"></TD></TR>\r\n";
    }
    page += "</TABLE>\r\n";
    if (const int32_t count = int32_t(shown->records.size()); count > 0) {
        const int32_t first = std::min(FirstShownRecord(index), count - 1);
        const int32_t last = int32_t(std::min<int64_t>(int64_t(first) + ShownPageSize(index), count));
        page += "<P>";
        for (int32_t n = first + 1; n <= last; ++n) {
            const std::string number = std::to_string(n);
            page += n - 1 == shown->position ? "<B>" + number + "</B> "
                                                 : "<A HREF=\"/7Qdisprec/" + number + marker + "\">" + number + "</A> ";
        }
        page += "</P>\r\n";
    }
    page += "</BODY>\r\n</HTML>\r\n";
    return page;
}

void InstallWebContextForms()
{
    // Without record entry the commands stay unavailable, in a context too.
    if (gDispatcherServices.RunRecordEntry != nullptr && gDispatcherServices.RunRecordEntry != RunRecordEntryOrPage) {
        gWindowEntry = gDispatcherServices.RunRecordEntry;
        gDispatcherServices.RunRecordEntry = RunRecordEntryOrPage;
    }
    if (gDispatcherServices.RunRecordEntry == RunRecordEntryOrPage)
        gDispatcherServices.RecordEntryAsPage = [] { return ServingContext() != 0; };
    WebContextFormHooks& hooks = TheWebContextFormHooks();
    hooks.ShowsForm = [](int32_t index) { return ShownAt(index) != nullptr; };
    hooks.Serve = ServeShown;
}

void ReleaseWebContextForms()
{
    if (gDispatcherServices.RunRecordEntry == RunRecordEntryOrPage)
        gDispatcherServices.RunRecordEntry = gWindowEntry;
    gDispatcherServices.RecordEntryAsPage = nullptr;
    gWindowEntry = nullptr;
    Shown().clear();
    TheWebContextFormHooks() = WebContextFormHooks {};
}
