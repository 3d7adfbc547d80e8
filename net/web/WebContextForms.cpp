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
#include "engine/records/RecordSave.h"
#include "engine/records/RecordDelete.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/InterfaceObjects.h"
#include "net/web/WebFormPages.h"
#include "net/web/WebResponses.h"
#include "net/services/WebHandlerServices.h"
#include "net/web/FormVariables.h"
#include "net/web/WebMethods.h"
#include "net/web/VHTTPHeader.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebContexts.h"
#include "net/web/WebDialogs.h"
#include "net/web/WebServer.h"
#include "net/web/WebTextConversions.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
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
    // The posted values not saved yet, as texts by field: the record is loaded again
    // for each request and takes them again.
    std::map<int16_t, std::string> edits;
    int16_t saveError = 0; // why the last accept saved nothing
    std::string refusal;   // what the form's checks told of the last post
    int32_t page = 1;      // the page of the form shown
    bool list = false;       // a selection shown as a list ("DISPLAY SELECTION")
    bool fromList = false;   // a record opened from that list: its end shows the list again
    bool modifiable = true;  // a record opened from "DISPLAY SELECTION" only shows its values
    int32_t timerPeriod = 0; // the form's timer, as its methods set it: the page reloads after it
};

std::map<int32_t, ShownRecord>& Shown()
{
    static std::map<int32_t, ShownRecord> shown;
    return shown;
}

bool (*gWindowEntry)(int16_t, bool) = nullptr;
std::function<WebContextPicture(const std::string&, const std::string&, int32_t)> gContextPicture;
bool (*gWindowList)(int16_t, bool, int16_t, bool, bool) = nullptr;

// A picture of a form's page: an area's ("" word, by its segment) or a picture object's
// or variable's (by its number on the page).
void FormPictureAnswer(saisierec& form, const std::string& word, const std::string& segment, int32_t number,
                       WebContextPicture& answer)
{
    if (word.empty()) {
        const WebAreaPicture area = WebFormAreaPicture(form, segment);
        answer.picture = area.picture;
        answer.kind = area.kind;
        answer.chartReference = area.chartReference;
    } else {
        answer.picture = WebFormPicture(form, number);
        answer.kind = kWebPicturePict;
    }
}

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

std::string FieldText(int16_t table, int16_t field);
bool TakeShownRecord(ShownRecord& shown);

// The table's input form over the shown record, made for one request: no window, the
// process marked as served on the web while it lives. Empty when the table has none.
class ShownForm {
public:
    explicit ShownForm(const ShownRecord& shown)
        : saved_(CurrentEntryProcess().webServed), savedContext_(CurrentEntryProcess().currentEntryContext)
    {
        CurrentEntryProcess().webServed = 1;
        context_.reset(new saisierec(Handle(nullptr), true, TableFieldArrayOf(shown.table)));
        status_ = LoadWebEntryForm(*context_, shown.table, shown.record, shown.modifiable);
        if (status_ == WebEntryForm::kLoaded) {
            context_->SetCurrentPage(shown.page);
            context_->timerPeriod_ = shown.timerPeriod;
            // The form's methods act on this form (its timer, its pages).
            CurrentEntryProcess().currentEntryContext = context_.get();
        }
        else
            context_.reset();
    }
    // The table has an input form that the user may not use.
    bool Refused() const { return status_ == WebEntryForm::kRefused; }
    ~ShownForm()
    {
        context_.reset();
        CurrentEntryProcess().webServed = saved_;
        CurrentEntryProcess().currentEntryContext = savedContext_;
    }
    ShownForm(const ShownForm&) = delete;
    ShownForm& operator=(const ShownForm&) = delete;
    saisierec* get() const { return context_.get(); }

private:
    uint8_t saved_;
    saisierec* savedContext_;
    WebEntryForm status_ = WebEntryForm::kNone;
    std::unique_ptr<saisierec> context_;
};

// The form's load event, once when the entry begins; the values it gives the record's
// fields become pending values, as if typed. The caller's record is left as it was.
// False when the user may not use the table's input form: no entry begins.
bool RunShownFormLoad(ShownRecord& shown, bool newRecord)
{
    const int16_t table = shown.table;
    const int32_t before = TableState(table).currentRecord;
    // The method's own record buffer when it is the one shown; else the record is
    // loaded for the event and the caller's put back after.
    const bool inPlace = TableState(table).loaded && before == shown.record;
    if (!inPlace && !TakeShownRecord(shown))
        return true;
    bool refused = false;
    const int16_t fields = FieldArrayCount(TableFieldArrayOf(table));
    std::vector<std::string> texts;
    for (int16_t f = 1; f <= fields; ++f)
        texts.push_back(FieldText(table, f));
    {
        ShownForm form(shown);
        refused = form.Refused();
        if (saisierec* context = form.get()) {
            context->RunEventMethods(kFormEventLoad, false);
            shown.timerPeriod = context->timerPeriod_;
        }
    }
    for (int16_t f = 1; f <= fields; ++f)
        if (FieldText(table, f) != texts[size_t(f - 1)])
            shown.edits[f] = FieldText(table, f);
    if (!inPlace) {
        UnloadRecord(table);
        if (!newRecord && before >= 0)
            GotoRecord(before, table);
    }
    return !refused;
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
    if (!RunShownFormLoad(shown, newRecord))
        return false;
    Shown()[index] = std::move(shown);
    // Nothing is accepted yet: the entry goes on in the browser.
    return false;
}

// Inside a context the selection's list is a page too; the command ends at once, not
// aborted.
bool RunListFormOrPage(int16_t table, bool modifiable, int16_t mode, bool option, bool enterable)
{
    const int32_t index = ServingContext();
    const int32_t number = index > 0 ? ContextNumberOf(index) : 0;
    if (number == 0)
        return gWindowList(table, modifiable, mode, option, enterable);
    ShownRecord shown;
    shown.number = number;
    shown.table = table;
    shown.list = true;
    shown.modifiable = modifiable;
    shown.records = SelectionRecords(table);
    const TableSelection* selection = SelectionOf(table);
    shown.position = selection ? selection->position : -1;
    Shown()[index] = std::move(shown);
    // A new list starts at its first page.
    SetFirstShownRecord(index, 0);
    return true;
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

bool TextConverts(uint8_t type)
{
    switch (type) {
    case kLvAlpha:
    case kLvReal:
    case kLvText:
    case kLvDate:
    case kLvBoolean:
    case kLvInteger:
    case kLvLong:
    case kLvTime:
    case kLvFixedString:
        return true;
    default:
        return false;
    }
}

std::string ValueText(const LanguageValue& value)
{
    std::string text;
    if (Handle h = ValueToTextHandle(value, false, nullptr)) {
        text.assign(*h, size_t(TbHandleGetSize(h)));
        TbHandleDispose(h);
    }
    return text;
}

// A posted text stored into a field of the current record, converted by the field's
// type, and only when it changes the value (an unchanged field stays unmarked).
void StorePostedField(int16_t table, int16_t field, const std::string& text)
{
    LanguageValueRecord stored;
    if (ReadFieldOperand(FieldOperand { table, field }, stored) != noErr)
        return;
    LanguageValueRecord posted;
    if (TextConverts(stored.type) && DuplicateValue(stored, posted)) {
        if (Handle h = HandleOfBytes(text)) {
            AssignValueFromText(h, posted);
            TbHandleDispose(h);
            if (ValueText(posted) != ValueText(stored))
                AssignFieldOperand(FieldOperand { table, field }, posted);
        }
        ClearValue(posted);
    }
    ClearValue(stored);
}

// The serving process takes the shown selection and record, with the values posted
// to it; false when the record cannot be loaded.
bool TakeShownRecord(ShownRecord& shown)
{
    const int16_t table = shown.table;
    SetSelectionRecords(table, shown.records);
    if (TableSelection* selection = SelectionOf(table))
        selection->position = shown.position;
    UnloadRecord(table);
    if (shown.list || shown.record == -1 || !GotoRecord(shown.record, table))
        return false;
    for (const auto& [field, text] : shown.edits)
        StorePostedField(table, field, text);
    return true;
}

// The end of the entry: a record opened from a list goes back to the list, else the
// context shows nothing any more.
void EndShown(int32_t index, ShownRecord& shown)
{
    UnloadRecord(shown.table);
    if (shown.fromList) {
        shown.list = true;
        shown.fromList = false;
        shown.record = -1;
        shown.edits.clear();
        shown.saveError = 0;
        shown.refusal.clear();
        shown.page = 1;
        return;
    }
    Shown().erase(index);
}

// Saves the shown record as accepted; false, with the refusal kept for the page, when
// it was not saved.
bool SaveShownRecord(ShownRecord& shown)
{
    const int16_t table = shown.table;
    const bool isNew = shown.record == kRecordNew;
    if (isNew)
        TableState(table).currentRecord = kRecordNew;
    ClearEngineError();
    SaveRecord(table, nullptr, true);
    const int16_t error = CurrentEngineProcess().pendingError;
    if (error != 0 || TableState(table).currentRecord < 0) {
        // Nothing is lost: the posted values stay and the page says why.
        shown.saveError = error != 0 ? error : int16_t(-1);
        return false;
    }
    if (isNew) {
        // The new record becomes the table's selection, as after an entry on screen.
        SelectSingleRecord(table, TableState(table).currentRecord);
        if (TableSelection* selection = SelectionOf(table))
            selection->position = 0;
        shown.records = SelectionRecords(table);
        shown.position = 0;
        shown.record = TableState(table).currentRecord;
    }
    shown.edits.clear();
    return true;
}

// The posted values of a record shown in its input form: the form's objects take them
// through their checks, the clicked button's action ends, moves or keeps the entry. A
// refused value or an empty mandatory field keeps the record unsaved and the page
// tells the form's message.
int32_t PostToShownForm(int32_t index, ShownRecord& shown, saisierec& context, const std::string& body,
                        bool wholePage)
{
    const VWebContext* cx = CurrentWebContext();
    const std::string boundary = cx && wholePage ? HandleBytes(cx->multipartBoundary) : std::string();
    const int16_t table = shown.table;
    WebFormAnswer answer;
    PostWebFormValues(context, body, boundary, answer, wholePage);
    shown.page = context.CurrentPage();
    for (const auto& field : answer.fields)
        shown.edits[field.first] = FieldText(table, field.first);
    shown.saveError = 0;
    shown.refusal = answer.message;
    uint8_t action = answer.action;
    if (action >= kEntryAccepted && action <= kEntryLast && !shown.modifiable)
        action = kEntryCancelled;
    if (action >= kEntryAccepted && action <= kEntryLast && shown.refusal.empty())
        shown.refusal = WebMandatoryRefusal(context);
    if (action >= kEntryAccepted && action <= kEntryLast && shown.refusal.empty() && SaveShownRecord(shown)) {
        const int32_t count = int32_t(shown.records.size());
        int32_t to = -1;
        if (action == kEntryNext && shown.position < count - 1)
            to = shown.position + 1;
        else if (action == kEntryPrevious && shown.position > 0)
            to = shown.position - 1;
        else if (action == kEntryFirst && count > 0)
            to = 0;
        else if (action == kEntryLast && count > 0)
            to = count - 1;
        if (to >= 0) {
            // Accepted and moved within the selection: the entry goes on there.
            UnloadRecord(table);
            shown.position = to;
            shown.record = shown.records[size_t(to)];
            if (TableSelection* selection = SelectionOf(table))
                selection->position = to;
            return -1;
        }
        action = kEntryAccepted;
    } else if (action >= kEntryAccepted && action <= kEntryLast) {
        return -1;
    }
    if (action == kEntryDeleted && shown.modifiable && shown.record >= 0) {
        UnloadRecord(table);
        if (DeleteRecord(table, shown.record, true, true)) {
            const int32_t at = shown.position;
            if (at >= 0 && size_t(at) < shown.records.size())
                shown.records.erase(shown.records.begin() + at);
            SetSelectionRecords(table, shown.records);
        }
    }
    if (action == kEntryCancelled || action == kEntryAccepted || action == kEntryDeleted) {
        // The form's close event, as when its window closes.
        context.RunEventMethods(kFormEventClose, false);
        EndShown(index, shown);
        return ShownAt(index) ? -1 : 0;
    }
    return -1;
}

// The posted values of the shown record: "7QField-t-f" names (t 0 or the shown
// table) become its pending values, plain names set variables. A name holding
// "accept" saves the record and ends the entry, one holding "cancel" ends it and
// leaves the record as stored; accept wins. Neither: the page again.
int32_t PostShownValues(int32_t index, ShownRecord& shown, const std::string& body, bool wholePage = true)
{
    if (!shown.list && TakeShownRecord(shown)) {
        int32_t result = -2;
        {
            ShownForm form(shown);
            if (saisierec* context = form.get())
                result = PostToShownForm(index, shown, *context, body, wholePage);
            else if (form.Refused())
                result = -1; // nothing is taken: the page tells the refusal
        }
        // -1: the page again; 0: the entry ended and the context shows nothing.
        if (result == -1)
            return SendPage(ShownRecordPage(index));
        if (result == 0)
            return 0;
    }
    // A link's values are a form's only.
    if (!wholePage)
        return SendPage(ShownRecordPage(index));
    const VWebContext* cx = CurrentWebContext();
    const std::string boundary = cx ? HandleBytes(cx->multipartBoundary) : std::string();
    const int16_t fields = FieldArrayCount(TableFieldArrayOf(shown.table));
    bool accept = false, cancel = false;
    ForEachFormVariable(body, boundary, [&](const std::string& name, const std::string& value, bool file) {
        accept = accept || FindTextIn(name, "accept") != std::string::npos;
        cancel = cancel || FindTextIn(name, "cancel") != std::string::npos;
        if (file)
            return;
        if (name.find_first_of("-.") == std::string::npos) {
            StorePostedVariable(name, value);
            return;
        }
        if (!TextAt(name, "7Qfield") || name.size() < 8 || (name[7] != '-' && name[7] != '.'))
            return;
        int table = 0, field = 0;
        char rest = 0;
        if (std::sscanf(name.c_str() + 8, "%d-%d%c", &table, &field, &rest) != 2)
            return;
        if (table == 0)
            table = shown.table;
        // Only the shown record's own fields take posted values.
        if (table != shown.table || field < 1 || field > fields)
            return;
        if (!shown.list && shown.modifiable)
            shown.edits[int16_t(field)] = value;
    });
    shown.saveError = 0;
    if (!accept && !cancel)
        return SendPage(ShownRecordPage(index));
    const int16_t table = shown.table;
    if (shown.list || !accept || !shown.modifiable) {
        EndShown(index, shown);
        return ShownAt(index) ? SendPage(ShownRecordPage(index)) : 0;
    }
    if (!TakeShownRecord(shown)) {
        shown.saveError = -1;
        return SendPage(ShownRecordPage(index));
    }
    const bool isNew = shown.record == kRecordNew;
    if (isNew)
        TableState(table).currentRecord = kRecordNew;
    ClearEngineError();
    SaveRecord(table, nullptr, true);
    const int16_t error = CurrentEngineProcess().pendingError;
    if (error != 0 || TableState(table).currentRecord < 0) {
        // Nothing is lost: the posted values stay and the page says why.
        shown.saveError = error != 0 ? error : int16_t(-1);
        return SendPage(ShownRecordPage(index));
    }
    if (isNew) {
        // The new record becomes the table's selection, as after an entry on screen.
        SelectSingleRecord(table, TableState(table).currentRecord);
        if (TableSelection* selection = SelectionOf(table))
            selection->position = 0;
    }
    EndShown(index, shown);
    return ShownAt(index) ? SendPage(ShownRecordPage(index)) : 0;
}

// A request handed to the shown record.
int32_t ServeShown(int32_t index, const ContextRequest& request)
{
    ShownRecord* shown = ShownAt(index);
    if (shown == nullptr)
        return -43;
    if (request.kind == kContextPostValues)
        return PostShownValues(index, *shown, request.text);
    // A tab's link names its variable and the tab chosen.
    if (request.kind == kContextTab && FindTextIn(request.text, "7QVar") != std::string::npos)
        return PostShownValues(index, *shown, request.text, false);
    // A method run, or the page a method sent, while the record stays shown.
    if (request.kind == kContextRunMethod || request.kind == kContextPostAndRun || request.kind == kContextRunOnly ||
        request.kind == kContextServePage)
        return RunContextRequest(request);
    if (request.kind == kContextRefresh && !shown->list && TakeShownRecord(*shown)) {
        // The browser's refresh is the form's timer event; the values it gives the
        // record's fields become pending values.
        const int16_t fields = FieldArrayCount(TableFieldArrayOf(shown->table));
        std::vector<std::string> texts;
        for (int16_t f = 1; f <= fields; ++f)
            texts.push_back(FieldText(shown->table, f));
        {
            ShownForm form(*shown);
            int32_t period = shown->timerPeriod;
            if (saisierec* context = form.get()) {
                context->RunEventMethods(kFormEventTimer, false);
                period = context->timerPeriod_;
            }
            if (ShownRecord* still = ShownAt(index))
                still->timerPeriod = period;
        }
        if ((shown = ShownAt(index)) == nullptr)
            return 0;
        for (int16_t f = 1; f <= fields; ++f)
            if (const std::string now = FieldText(shown->table, f); now != texts[size_t(f - 1)])
                shown->edits[f] = now;
    }
    if (request.kind == kContextAreaClick && !shown->list && TakeShownRecord(*shown)) {
        // A click on a plug-in area's picture is the area's; the page shows what it made
        // of it.
        {
            ShownForm form(*shown);
            if (saisierec* context = form.get())
                WebFormAreaClick(*context, request.text, request.argument, request.second);
        }
        if ((shown = ShownAt(index)) == nullptr)
            return 0;
    }
    if (request.kind == kContextShowRecord) {
        // Record n of the selection (1-based) becomes the shown one; what was posted
        // to the other one and not accepted is dropped, as a move drops it on screen.
        // From a list the record is opened over it.
        const int32_t position = request.argument - 1;
        if (position >= 0 && size_t(position) < shown->records.size()) {
            shown->position = position;
            shown->record = shown->records[size_t(position)];
            shown->edits.clear();
            shown->saveError = 0;
            shown->refusal.clear();
            shown->page = 1;
            if (shown->list) {
                shown->list = false;
                shown->fromList = true;
            }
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

namespace {

std::string FieldText(int16_t table, int16_t field)
{
    LanguageValueRecord value;
    std::string text;
    if (ReadFieldOperand(FieldOperand { table, field }, value) == noErr) {
        text = ValueText(value);
        ClearValue(value);
    }
    return text;
}

// The list of the shown selection: a row per record of its current page, each with a
// link that opens the record, the links to the other pages, and the button that
// closes the list.
std::string ShownListPage(int32_t index, ShownRecord& shown)
{
    const int16_t table = shown.table;
    TakeShownRecord(shown);
    const std::string marker = "/%23%23" + std::to_string(ContextNumberOf(index)) + ".0";
    const int32_t count = int32_t(shown.records.size());
    // A page size of 0 shows every row.
    const int32_t size = ShownPageSize(index);
    const int32_t rows = size > 0 ? size : std::max(1, count);
    const int32_t first = count > 0 ? std::min(FirstShownRecord(index), count - 1) / rows * rows : 0;
    const int32_t last = int32_t(std::min<int64_t>(int64_t(first) + rows, count));
    int16_t picture = 0;
    const bool own = ShownRowPicture(index, &picture);
    const std::string mark = WebRowMark(own, picture);
    std::string after;
    if (const std::string links = WebPageLinks(count, size, first, ShownPageLinks(index), marker); !links.empty())
        after += links + "\r\n\r\n";
    after += "<FORM METHOD=\"POST\" ACTION=\"/7Qdataentry/" + std::to_string(table) + "/0" + marker +
             "\">\r\n<INPUT TYPE=\"submit\" NAME=\"7QVar.accept\" VALUE=\"OK\">\r\n</FORM>\r\n";
    {
        // The table's list form shows the rows when it has one.
        const uint8_t served = CurrentEntryProcess().webServed;
        CurrentEntryProcess().webServed = 1;
        std::string page;
        {
            saisierec context(Handle(nullptr), true, TableFieldArrayOf(table));
            int16_t header = 0, detail = 0;
            const WebEntryForm form = LoadWebListForm(context, table, &header, &detail);
            if (form == WebEntryForm::kLoaded)
                page = WriteWebListPage(context, ContextNumberOf(index), header, detail, shown.records, first + 1,
                                        last, after, mark);
            else if (form == WebEntryForm::kRefused)
                page = "<HTML>\r\n<BODY>\r\n<P>" + Escaped(WebFormRefusedText()) + "</P>\r\n" + after +
                       "</BODY>\r\n</HTML>\r\n";
        }
        CurrentEntryProcess().webServed = served;
        if (!page.empty())
            return page;
    }
    const int16_t fields = FieldArrayCount(TableFieldArrayOf(table));
    std::string page = "<HTML>\r\n<HEAD><TITLE>List</TITLE></HEAD>\r\n<BODY>\r\n<TABLE BORDER=\"1\">\r\n<TR><TH></TH>";
    for (int16_t field = 1; field <= fields; ++field)
        page += "<TH>" + Escaped(FieldName(table, field)) + "</TH>";
    page += "</TR>\r\n";
    for (int32_t n = first + 1; n <= last; ++n) {
        const std::string number = std::to_string(n);
        page += "<TR><TD><A HREF=\"/7Qdisprec/" + number + marker + "\">" + mark + "</A></TD>";
        // Each row is read without keeping its record.
        const bool loaded = GotoRecord(shown.records[size_t(n - 1)], table);
        for (int16_t field = 1; field <= fields; ++field)
            page += "<TD>" + (loaded ? Escaped(FieldText(table, field)) : std::string()) + "</TD>";
        UnloadRecord(table);
        page += "</TR>\r\n";
    }
    page += "</TABLE>\r\n" + after + "</BODY>\r\n</HTML>\r\n";
    return page;
}

} // namespace

std::string ShownRecordPage(int32_t index)
{
    ShownRecord* shown = ShownAt(index);
    if (shown == nullptr)
        return {};
    if (shown->list)
        return ShownListPage(index, *shown);
    const int16_t table = shown->table;
    const bool loaded = TakeShownRecord(*shown);
    const std::string marker = "/%23%23" + std::to_string(ContextNumberOf(index)) + ".0";
    // The links to the records of the selection's current page.
    std::string links;
    if (const int32_t count = int32_t(shown->records.size()); count > 0) {
        const int32_t first = std::min(FirstShownRecord(index), count - 1);
        const int32_t rows = ShownPageSize(index) > 0 ? ShownPageSize(index) : count;
        const int32_t last = int32_t(std::min<int64_t>(int64_t(first) + rows, count));
        links += "<P>";
        for (int32_t n = first + 1; n <= last; ++n) {
            const std::string number = std::to_string(n);
            links += n - 1 == shown->position ? "<B>" + number + "</B> "
                                                  : "<A HREF=\"/7Qdisprec/" + number + marker + "\">" + number + "</A> ";
        }
        links += "</P>\r\n";
    }
    std::string told = shown->refusal;
    if (told.empty() && shown->saveError != 0)
        told = "The record was not saved (error " + std::to_string(shown->saveError) + ").";
    if (loaded) {
        ShownForm form(*shown);
        if (saisierec* context = form.get())
            return WriteWebFormPage(*context, CurrentWebPageHead(ContextNumberOf(index), shown->timerPeriod), told,
                                    links);
        if (form.Refused())
            return "<HTML>\r\n<BODY>\r\n<P>" + Escaped(WebFormRefusedText()) + "</P>\r\n</BODY>\r\n</HTML>\r\n";
    }
    std::string page = "<HTML>\r\n<HEAD><TITLE>Record</TITLE></HEAD>\r\n<BODY>\r\n";
    if (shown->saveError != 0)
        page += "<P>The record was not saved (error " + std::to_string(shown->saveError) + ").</P>\r\n";
    page += "<FORM METHOD=\"POST\" ACTION=\"/7Qdataentry/" + std::to_string(table) + "/0" + marker +
            "\">\r\n<TABLE>\r\n";
    const int16_t fields = FieldArrayCount(TableFieldArrayOf(table));
    for (int16_t field = 1; field <= fields; ++field) {
        const std::string text = loaded ? FieldText(table, field) : std::string();
        page += "<TR><TD>" + Escaped(FieldName(table, field)) + "</TD><TD><INPUT TYPE=\"text\" NAME=\"7QField-" +
                std::to_string(table) + "-" + std::to_string(field) + "\" VALUE=\"" + Escaped(text) + "\"" +
                (shown->modifiable ? "" : " READONLY") + "></TD></TR>\r\n";
    }
    page += "</TABLE>\r\n<INPUT TYPE=\"submit\" NAME=\"7QVar.accept\" VALUE=\"OK\">";
    if (shown->modifiable)
        page += " <INPUT TYPE=\"submit\" NAME=\"7QVar.cancel\" VALUE=\"Cancel\">";
    page += "\r\n</FORM>\r\n" + links;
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
    if (gDispatcherServices.RunListForm != nullptr && gDispatcherServices.RunListForm != RunListFormOrPage) {
        gWindowList = gDispatcherServices.RunListForm;
        gDispatcherServices.RunListForm = RunListFormOrPage;
    }
    if (gDispatcherServices.RunRecordEntry == RunRecordEntryOrPage)
        gDispatcherServices.RecordEntryAsPage = [] { return ServingContext() != 0; };
    // The pictures of the shown form, by the object numbers its page gives them.
    if (!gContextPicture) {
        gContextPicture = gWebHandlerServices.ContextPicture;
        gWebHandlerServices.ContextPicture = [](const std::string& word, const std::string& segment, int32_t number) {
            // A waiting dialog's page: its own form's pictures and variables.
            if (saisierec* dialog = WebDialogServingPictures(); dialog && (word == "7Qlayout" || word.empty())) {
                WebContextPicture answer;
                FormPictureAnswer(*dialog, word, segment, number, answer);
                return answer;
            }
            const int32_t index = ServingContext();
            ShownRecord* shown = index > 0 ? ShownAt(index) : nullptr;
            if ((word != "7Qlayout" && !word.empty()) || shown == nullptr)
                return gContextPicture(word, segment, number);
            WebContextPicture answer;
            if (shown->list) {
                // The list form's own pictures (its background among them).
                if (word != "7Qlayout")
                    return gContextPicture(word, segment, number);
                const uint8_t served = CurrentEntryProcess().webServed;
                CurrentEntryProcess().webServed = 1;
                {
                    saisierec context(Handle(nullptr), true, TableFieldArrayOf(shown->table));
                    int16_t header = 0, detail = 0;
                    if (LoadWebListForm(context, shown->table, &header, &detail) == WebEntryForm::kLoaded)
                        FormPictureAnswer(context, word, segment, number, answer);
                }
                CurrentEntryProcess().webServed = served;
                return answer;
            }
            // A picture variable or an area may show what the shown record's fields hold.
            const bool loaded = word.empty() && TakeShownRecord(*shown);
            {
                ShownForm form(*shown);
                if (saisierec* context = form.get())
                    FormPictureAnswer(*context, word, segment, number, answer);
            }
            if (loaded)
                UnloadRecord(shown->table);
            return answer;
        };
    }
    // The picture library's pictures, for the pages of every context: a copy, the
    // library keeps its own.
    gWebHandlerServices.LibraryPicture = [](int32_t number) -> Handle {
        if (number < INT16_MIN || number > INT16_MAX)
            return nullptr;
        const uint8_t noName[1] = { 0 };
        Handle picture = GetCachedPict(int16_t(number), noName);
        if (picture == nullptr)
            return nullptr;
        Handle copy = HandleOfBytes(HandleBytes(picture));
        ReleaseCachedPict(int16_t(number), picture);
        return copy;
    };
    InstallWebDialogs();
    WebContextFormHooks& hooks = TheWebContextFormHooks();
    hooks.ShowsForm = [](int32_t index) { return ShownAt(index) != nullptr; };
    hooks.Serve = ServeShown;
}

void ReleaseWebContextForms()
{
    if (gDispatcherServices.RunRecordEntry == RunRecordEntryOrPage)
        gDispatcherServices.RunRecordEntry = gWindowEntry;
    if (gDispatcherServices.RunListForm == RunListFormOrPage)
        gDispatcherServices.RunListForm = gWindowList;
    gWindowList = nullptr;
    gDispatcherServices.RecordEntryAsPage = nullptr;
    gWindowEntry = nullptr;
    Shown().clear();
    if (gContextPicture)
        gWebHandlerServices.ContextPicture = gContextPicture;
    gContextPicture = nullptr;
    gWebHandlerServices.LibraryPicture = WebHandlerServices {}.LibraryPicture;
    TheWebContextFormHooks() = WebContextFormHooks {};
    ReleaseWebDialogs();
}
