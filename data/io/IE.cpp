#include "data/io/IE.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "data/io/IE_Field.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordSave.h"
#include "forms/entry/DialogContext.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormContext.h"
#include "framework/files/VFile.h"
#include "support/services/FormEditorServices.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VStream.h"
#include "framework/text/IndexedStrings.h"
#include "support/data/RecordOrdering.h"
#include "host/Extended80.h"
#include "net/xml/XsltCommands.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/FieldArrayTransfers.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/SelectionOperations.h"
#include "language/services/InterpreterServices.h"
#include "language/runtime/Variables.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

constexpr int16_t kIEFormLoadEvent = 1;

void DelayOneTick(uint32_t ticks) { DelayProcess(CurrentProcessNumber(), ticks); }

int16_t& LastError() { return CurrentEngineProcess().pendingError; }

bool CacheIsFlushing() { return CacheFlush().flushRunning; }

std::string ListString(int16_t list, int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

} // namespace

IESchedulingHooks gIEScheduling {};
IEProgressHooks gIEProgress {};

std::string ExportProgressTitle(uint8_t format)
{
    std::string title = ListString(kIEProgressTitles, 5) + ListString(kIEFormatNames, int16_t(format + 1));
    return title.substr(0, 80);
}

std::string ImportProgressTitle(uint8_t format, int16_t table)
{
    Str255 name = {};
    EngineTableName(table, name);
    std::string title = ListString(kIEProgressTitles, 7) + ListString(kIEFormatNames, int16_t(format + 1))
        + ListString(kIEProgressTitles, 8) + std::string(reinterpret_cast<const char*>(name + 1), name[0]);
    return title.substr(0, 255);
}

void IE::OpenRunProgress(const std::string& title, uint8_t kind)
{
    if (gIEProgress.Open)
        gIEProgress.Open(title, kind);
}

void IE::UpdateRunProgress(int32_t value, int32_t maximum)
{
    if (gIEProgress.Update)
        gIEProgress.Update(value, maximum);
    if (gIEProgress.Stopped && gIEProgress.Stopped())
        IEFlags().stop = true;
}

void IE::CloseRunProgress()
{
    if (gIEProgress.Close)
        gIEProgress.Close();
}

void InstallImportExportScheduling()
{
    gIEScheduling = IESchedulingHooks { DelayOneTick, YieldProcess, CacheIsFlushing };
}

IERunFlags& IEFlags()
{
    static IERunFlags flags;
    return flags;
}

OSType ExportFileType(uint8_t format)
{
    switch (format) {
    case kIEFormatDIF: return 0x44494646;  // 'DIFF'
    case kIEFormatSYLK: return 0x53594C4B; // 'SYLK'
    case kIEFormatDBF: return 0x44424646;  // 'DBFF'
    case kIEFormat7Q: return 0x37514945;   // '7QIE'
    case kIEFormatXML: return 0x39584D4C;  // '9XML'
    default: return 0x54455854;            // 'TEXT'
    }
}

IE::IE(IE_Settings* s, int32_t size) : settings(s), input(s ? s->InputStream() : nullptr), fileSize(uint32_t(size))
{
}

IE::~IE() = default;

int32_t IE::WindowSize() const
{
    if (idle)
        return 50;
    if (hasPictures)
        return 20;
    return hasTexts ? 50 : 200;
}

void IE::CountDelimiters()
{
    auto len = [](const uint8_t* t) { return uint8_t(t[0] == 0 ? 0 : t[1] == 0 ? 1 : t[2] == 0 ? 2 : 3); };
    fieldDelimiterLength = len(settings->fieldDelimiter);
    recordDelimiterLength = len(settings->recordDelimiter);
    endOfFileLength = len(settings->endOfFile);
}

void IE::NoteRecordRead()
{
    if (recordCount < 0 && position > -recordCount)
        recordCount = -position;
}

void IE::ChooseBatchMode()
{
    hasPictures = 0;
    hasTexts = 0;
    const bool importing = IsImport();
    // Outside form mode whole windows move through arrays. An update writes over the
    // records it began with, which only the per-record path does.
    bool arrays = !settings->formMode && !(importing && settings->mode == kIEModeUpdate);
    for (IE_Field* c : importing ? settings->ImportColumns() : settings->ExportColumns()) {
        uint8_t type = importing ? (c->item && c->item->IsField() ? c->item->FieldType() : c->kind) : c->kind;
        if (type == kIEPicture || type == kIEBlob) {
            hasPictures = 1;
            arrays = false;
        } else if (type == kIEText) {
            hasTexts = 1;
            arrays = false;
        } else if (type == kIETime) {
            arrays = false;
        }
        if (c->item && c->item->IsField() && c->item->table != settings->table)
            arrays = false;
    }
    settings->arrayMode = arrays ? 1 : 0;
}

int16_t IE::Reset()
{
    windowStart = kIEWindowEmpty;
    position = 0;
    if (IsImport()) {
        input->SetPos(int32_t(dataStart));
        return 0;
    }
    int32_t n = int32_t(SelectionRecords(settings->table).size());
    selectionCount = uint32_t(n);
    recordCount = n;
    return 0;
}

int16_t IE::Analyse()
{
    if (IsImport()) {
        windowStart = kIEWindowEmpty;
        position = 0;
        return 0;
    }
    int16_t r = Reset();
    position = 0;
    return r;
}

int16_t IE::ReadHeader()
{
    if (!input)
        return kIENotThisFormat;
    int32_t start = input->GetPos();
    uint8_t platform = 1;
    for (int32_t i = 0; i < 65536; ++i) {
        uint8_t b = 0;
        if (input->ReadByte(b) != 0)
            break;
        if (b == 13) {
            uint8_t next = 0;
            if (input->ReadByte(next) == 0 && next == 10)
                platform = 2;
            break;
        }
    }
    input->SetPos(start);
    if (platform != settings->platform) {
        settings->platform = platform;
        settings->DefaultDelimiters();
    }
    dataStart = uint32_t(input->GetPos());
    return 0;
}

int16_t IE::StepBack()
{
    if (position > 1) {
        int32_t old = position;
        input->SetPos(0);
        ReadHeader();
        position = 0;
        while (position < old - 1 && ReadNext() == 0) {
        }
    }
    return 0;
}

int16_t IE::SeekRecord(int32_t n)
{
    if (!IsImport()) {
        position = n;
        return 0;
    }
    if (n < position || n == 0) {
        input->SetPos(int32_t(dataStart));
        position = 0;
    }
    while (position < n)
        if (int16_t r = SkipRecord(); r != 0)
            return r;
    return 0;
}

int16_t IE::ReadNext() { return IsImport() ? ReadRecord() : FetchRecord(); }

int16_t IE::FillWindow(int32_t first, int32_t count)
{
    int32_t size = WindowSize();
    if (windowStart != kIEWindowEmpty && first >= windowStart && int64_t(windowStart) + size >= int64_t(first) + count)
        return 0;
    if (!IsImport()) {
        position = first;
        windowStart = first;
        for (IE_Field* c : settings->ExportColumns())
            c->ClearWindow();
        // The first fill of a run, while idle, is the one that tells variable columns
        // their kinds: it goes record by record.
        if (settings->arrayMode && !idle) {
            const int16_t r = FetchWindowAsArrays(first, size);
            if (!arraysRefused)
                return r;
            // What arrays cannot carry is read record by record, as it would be
            // without them.
            position = first;
        }
        for (int32_t i = 0; i < size; ++i)
            if (int16_t r = ReadNext(); r != 0)
                return r;
        return 0;
    }
    if (recordCount > 0 && recordCount < first)
        return kIEEndOfData;
    if (int16_t r = SeekRecord(first); r != 0)
        return r;
    windowStart = position;
    for (IE_Field* c : settings->ImportColumns())
        c->ClearWindow();
    int16_t result = 0;
    for (int32_t i = 0; i < size; ++i)
        if ((result = ReadNext()) != 0)
            break;
    // The last window of a known count holds only the records left.
    if (recordCount > 0 && int64_t(recordCount) - windowStart < size)
        for (IE_Field* c : settings->ImportColumns())
            c->SetValidCount(recordCount - windowStart);
    return result;
}

namespace {

// The element type of the language array that carries a field of the type through
// the engine's array operations; 5 for the types that go record by record.
uint8_t ArrayElementType(uint8_t fieldType)
{
    switch (fieldType) {
    case kFieldAlpha: return kLvText;
    case kFieldRealValue: return kLvReal;
    case kFieldIntegerValue: return kLvInteger;
    case kFieldLongValue: return kLvLong;
    case kFieldDateValue: return kLvDate;
    case kFieldBooleanValue: return kLvBoolean;
    default: return kLvUndefined;
    }
}

// A window element as the field of the type stores it (IE::StoreFieldValue): what
// the field does not take gives the value of a new record's field.
LanguageValueRecord ArrayElementOf(const IE_Value& e, uint8_t fieldType)
{
    const bool numeric = e.type == kIEReal || e.type == kIEInteger || e.type == kIELong || e.type == kIELong8;
    const int64_t whole = e.type == kIEReal ? int64_t(std::llround(e.real)) : e.integer;
    switch (fieldType) {
    case kFieldAlpha: {
        const bool text = e.type == kIEAlpha || e.type == kIEText || e.type == kIEFixedString;
        return text ? MakeText(e.bytes.data(), int32_t(std::min<size_t>(e.bytes.size(), 255))) : MakeText("", 0);
    }
    case kFieldRealValue: return MakeReal(!numeric ? 0.0 : e.type == kIEReal ? e.real : double(e.integer));
    case kFieldIntegerValue: return MakeInteger(numeric ? int16_t(uint16_t(uint64_t(whole) & 0xFFFF)) : int16_t(0));
    case kFieldLongValue: return MakeLong(numeric ? int32_t(whole) : 0);
    case kFieldDateValue: return e.type == kIEDate ? MakeDate(e.day, e.month, e.year) : MakeDate(0, 0, 0);
    case kFieldBooleanValue: return MakeBoolean(e.type == kIEBoolean && e.integer != 0);
    default: return MakeUndefined();
    }
}

bool IsNumericOrDateArray(uint8_t type)
{
    switch (type) {
    case kLvRealArray:
    case kLvIntegerArray:
    case kLvLongArray:
    case kLvTimeArray:
    case kLvDateArray:
    case kLvBooleanArray:
    case kLvLong8Array: return true;
    default: return false;
    }
}

// An element as the column of the kind holds it.
void TakeKind(IE_Value& e, uint8_t kind)
{
    if (kind == kIEAlpha || kind == kIEFixedString) {
        e.type = kind;
    } else if (e.type != kind && !e.Empty()) {
        // Integer arrays carry integer, long and 8-byte fields alike.
        if (kind == kIEInteger || kind == kIELong || kind == kIELong8)
            e.type = kind;
    }
}

// An element of an array the engine filled, as the column captures the field.
IE_Value WindowElementOf(const LanguageValue& v, uint8_t kind)
{
    IE_Value e = IEValueOfLanguage(v);
    TakeKind(e, kind);
    return e;
}

// The columns of a window read straight from the records, each value as the array of
// its field would have carried it (an alpha as its string array's element: the field's
// length rounded up to even, less one, at most).
struct DirectWindow {
    std::vector<IE_Field*> columns;
    std::vector<int32_t> alphaRoom;
};

void TakeFieldValue(void* context, int32_t k, size_t column, uint8_t type, const RecordFieldValue& f)
{
    DirectWindow& w = *static_cast<DirectWindow*>(context);
    IE_Field* c = w.columns[column];
    IE_Value& e = c->ElementAt(k - 1);
    switch (type) {
    case kFieldAlpha:
        e.type = kIEFixedString;
        e.bytes.assign(reinterpret_cast<const char*>(f.text + 1), std::min<size_t>(f.text[0], size_t(w.alphaRoom[column])));
        break;
    case kFieldRealValue: e.type = kIEReal; e.real = f.real; break;
    case kFieldDateValue:
        e.type = kIEDate;
        e.day = f.date[0];
        e.month = f.date[1];
        e.year = f.date[2];
        break;
    case kFieldBooleanValue: e.type = kIEBoolean; e.integer = f.boolean ? 1 : 0; break;
    case kFieldIntegerValue: e.type = kIEInteger; e.integer = f.integer; break;
    default: e.type = kIELong; e.integer = f.longValue; break;
    }
    TakeKind(e, c->kind);
}

// The field kinds whose values the direct window takes as their arrays would give them.
bool DirectWindowTakes(int16_t table, int16_t field)
{
    switch (DeclaredFieldType(table, field)) {
    case kFieldAlpha: return FieldAlphaLength(table, field) > 0;
    case kFieldRealValue:
    case kFieldDateValue:
    case kFieldBooleanValue:
    case kFieldIntegerValue:
    case kFieldLongValue: return true;
    default: return false;
    }
}

} // namespace

int16_t IE::FetchWindowAsArrays(int32_t first, int32_t count)
{
    return FetchArrays(first, count, settings->ExportColumns());
}

int16_t IE::FetchArrays(int32_t first, int32_t count, const std::vector<IE_Field*>& columns)
{
    arraysRefused = false;
    if (first >= RecordCountMagnitude())
        return kIEEndOfData;
    const int16_t table = settings->table;
    ACVCritArray transfer(table);
    std::vector<IE_Field*> copied, captured;
    for (IE_Field* c : columns) {
        if (!c->item || !c->item->IsField()) {
            captured.push_back(c);
            continue;
        }
        if (c->item->FieldType() == kIESubtable) {
            // No values for this window: its arrays stay empty.
            arraysRefused = true;
            return 0;
        }
        transfer.AddValueElementForTable(LanguageValueRecord {}, c->item->table, c->item->field);
        copied.push_back(c);
    }
    const int32_t last = int32_t(std::min<int64_t>(int64_t(first) + count, RecordCountMagnitude()) - 1);
    const int32_t n = last - first + 1;
    if (!copied.empty() && CanReadDirectly(transfer)) {
        // The fields' values go straight into the window, without arrays between.
        DirectWindow direct;
        std::vector<int16_t> fields;
        std::vector<uint8_t> kinds;
        bool takes = true;
        for (IE_Field* c : copied) {
            kinds.push_back(c->kind);
            c->kind = c->item->FieldType();
            c->windowType = c->kind;
            takes = takes && c->item->table == table && c->item->field >= 1 && DirectWindowTakes(table, c->item->field);
            fields.push_back(c->item->field);
            direct.columns.push_back(c);
            direct.alphaRoom.push_back(takes ? StringElementSize(FieldAlphaLength(table, c->item->field)) - 1 : 0);
        }
        if (takes && ReadSelectionFields(table, fields, first, last, TakeFieldValue, &direct)) {
            for (IE_Field* c : captured)
                for (int32_t k = 0; k < n; ++k)
                    c->Capture(k);
            position = first + n;
            return 0;
        }
        // What the direct read could not give is read through the arrays, afresh.
        for (size_t i = 0; i < copied.size(); ++i) {
            copied[i]->ClearWindow();
            copied[i]->kind = kinds[i];
        }
    }
    if (!copied.empty() && !SelectionToArrays(transfer, first, last, true)) {
        arraysFailed = true;
        return kIEEndOfData;
    }
    for (size_t i = 0; i < copied.size(); ++i) {
        IE_Field* c = copied[i];
        c->kind = c->item->FieldType();
        c->windowType = c->kind;
        const LanguageValue& array = transfer.Element(i).value;
        // The elements are only read: a text is looked at where the array holds it
        // rather than copied and freed (a string array's element reads as a fixed
        // string then, which an alpha column takes alike).
        const bool inPlace = array.type == kLvTextArray || IsNumericOrDateArray(array.type) ||
                             (array.type == kLvStringArray && (c->kind == kIEAlpha || c->kind == kIEFixedString));
        auto take = [](void* column, int32_t k, const LanguageValue& v) {
            IE_Field* f = static_cast<IE_Field*>(column);
            f->ElementAt(k - 1) = WindowElementOf(v, f->kind);
        };
        if (inPlace && ReadArrayElementsInPlace(array, 1, std::min(n, array.ArrayCount()), take, c))
            continue;
        for (int32_t k = 1; k <= n && k <= array.ArrayCount(); ++k) {
            LanguageValueRecord v;
            GetArrayElement(array, k, -1, !inPlace, v);
            c->ElementAt(k - 1) = WindowElementOf(v, c->kind);
            if (!inPlace)
                ClearValue(v);
        }
    }
    // A variable has one value for every record outside form mode.
    for (IE_Field* c : captured)
        for (int32_t k = 0; k < n; ++k)
            c->Capture(k);
    position = first + n;
    return 0;
}

int16_t IE::FetchRecord()
{
    if (position >= RecordCountMagnitude())
        return kIEEndOfData;
    int16_t table = settings->table;
    int32_t record = SelectedRecordNumber(position, table);
    // A column of a related table takes the record the relation loads with this one.
    bool related = false;
    for (IE_Field* c : settings->ExportColumns())
        related = related || (c->item && c->item->IsField() && c->item->table != table);
    if (record >= 0)
        GotoRecord(record, table, related);
    // The form's load methods may compute what its variables show. They are the
    // structure's methods: a run started from an internal dialog leaves its modes first.
    if (settings->formMode && formContext && record >= 0) {
        uint8_t modes[3];
        SaveProcessModes(modes, false, false, false);
        formContext->RunEventMethods(kIEFormLoadEvent, false);
        RestoreProcessModes(modes);
    }
    for (IE_Field* c : settings->ExportColumns())
        c->Capture(position - windowStart);
    UnloadRecord(table);
    ++position;
    return 0;
}

bool IE::WriteRecordEnd()
{
    output->PutByte(13);
    if (settings->platform == 2)
        output->PutByte(10);
    return true;
}

bool IE::WriteFieldEnd()
{
    output->PutByte(9);
    return true;
}

void IE::AppendText(std::string& out, const void* bytes, int32_t count)
{
    ReadyTextMap();
    AppendMapped(out, bytes, count);
}

void IE::ReadyTextMap()
{
    const uint8_t field = settings->fieldDelimiter[0], record = settings->recordDelimiter[0];
    // Text files of the Windows platform are in ANSI, except DIF, which keeps its own.
    const bool ansi = settings->platform == 2 && FormatCode() != kIEFormatDIF;
    const uint32_t key = uint32_t(field) | uint32_t(record) << 8 | uint32_t(ansi) << 16;
    // The process's map of sent bytes is compared where it lies: this runs for every
    // value written.
    static const auto kIdentity = [] {
        std::array<uint8_t, 256> m {};
        for (int b = 0; b < 256; ++b)
            m[size_t(b)] = uint8_t(b);
        return m;
    }();
    const taskuser* self = CurrentTaskUser();
    const uint8_t* exportMap = self ? self->charTable2 : kIdentity.data();
    if (key != textMapKey || std::memcmp(exportMap, textMapExport, sizeof textMapExport) != 0) {
        for (int b = 0; b < 256; ++b) {
            const uint8_t c = (field && b == field) || (record && b == record) ? uint8_t(' ') : uint8_t(b);
            textMap[b] = ansi ? kMacToAnsi[exportMap[c]] : exportMap[c];
        }
        std::memcpy(textMapExport, exportMap, sizeof textMapExport);
        textMapKey = key;
    }
}

void IE::AppendMapped(std::string& out, const void* bytes, int32_t count) const
{
    const size_t at = out.size();
    out.resize(at + size_t(count > 0 ? count : 0));
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    char* to = out.data() + at;
    for (int32_t i = 0; i < count; ++i)
        to[i] = char(textMap[from[i]]);
}

bool IE::WriteText(const void* bytes, int32_t count)
{
    std::string& t = textScratch;
    t.clear();
    AppendText(t, bytes, count);
    return WriteBytes(t.data(), int32_t(t.size()));
}

bool IE::WriteBytes(const void* bytes, int32_t count)
{
    return output && output->PutBytes(bytes, count) == 0;
}

bool IE::SaveSelectionToTempSet()
{
    settings->savedSelection = StashSelection(settings->table);
    settings->selectionSaved = true;
    SelectAllRecords(settings->table);
    return true;
}

void IE::RestoreSelectionFromTempSet()
{
    if (settings->selectionSaved)
        RestoreStashedSelection(settings->savedSelection);
    settings->selectionSaved = false;
}

void IE::OpenFormContext()
{
    formContext.reset();
    savedInputForm = 0;
    if (!settings->formMode || settings->form <= 0)
        return;
    const int16_t table = settings->table;
    // The run has made the settings' form the input form: the table's own is the one
    // PrepareImportTable kept.
    if (IsImport() && table == gInterpreterServices.DefaultTable())
        savedInputForm = settings->savedInputForm;
    TableEntry* entry = TableEntryOf(table);
    if (!entry || !entry->fieldArray)
        return;
    FormRef reference = TableInputForm(table);
    const std::vector<Handle>& lists = TheDatabaseContext().formLists;
    if (!reference.FormList() && size_t(table) <= lists.size())
        reference.Init(lists[size_t(table - 1)]);
    if (!reference.FormList())
        return;
    reference.SetByIndex(settings->form, nullptr);
    auto context = std::make_unique<VFormContext>(entry->fieldArray, false);
    if (!context->LoadForm(reference, true))
        return;
    context->SetCurrentPage(1);
    formContext = std::move(context);
}

void IE::CloseFormContext()
{
    formContext.reset();
    // The table's own input form is loaded once more, so what loading it sets up for
    // the process is its again and not the import form's.
    const int16_t index = savedInputForm;
    savedInputForm = 0;
    TableEntry* entry = TableEntryOf(settings->table);
    FormRef reference = TableInputForm(settings->table);
    if (index <= 0 || !entry || !entry->fieldArray || !reference.FormList())
        return;
    reference.SetByIndex(index, nullptr);
    VFormContext context(entry->fieldArray, false);
    context.LoadForm(reference, true);
}

bool IE::Export()
{
    IEFlags().stop = false;
    endedOnError = false;
    if (settings->filePath.empty())
        return false;
    settings->ReleaseFile();
    outputFile = std::make_unique<VFile>(settings->filePath.c_str(), ExportFileType(FormatCode()), kIECreator);
    if (int16_t e = outputFile->Create(true); e != 0) {
        ReportImportExportError(kIEErrorCreate, e);
        outputFile.reset();
        return false;
    }
    output = std::make_unique<VFileStream>(outputFile.get());
    if (output->OpenWriting() != 0) {
        output.reset();
        outputFile.reset();
        return false;
    }
    OpenRunProgress(ExportProgressTitle(FormatCode()), kIEProgressExport);
    CountDelimiters();
    bool all = settings->allRecords != 0;
    if (all)
        SaveSelectionToTempSet();
    OpenFormContext();
    Reset();
    FillWindow(0, WindowSize());
    idle = 0;
    Reset();
    ChooseBatchMode();
    arraysFailed = false;
    FillWindow(0, WindowSize());
    WriteHeader();
    for (int32_t i = 0; i < RecordCountMagnitude() && !IEFlags().stop;) {
        if (i >= windowStart + WindowSize() || i < windowStart)
            FillWindow(i, WindowSize());
        // The engine could not copy the window (no access, no memory): nothing more
        // is written.
        if (arraysFailed) {
            endedOnError = true;
            break;
        }
        WriteRecord(i - windowStart);
        if (LastError() != 0) {
            endedOnError = true;
            break;
        }
        ++i;
        UpdateRunProgress(i, RecordCountMagnitude());
    }
    // A stopped or failed export keeps what it wrote, without the footer.
    if (!IEFlags().stop && !endedOnError)
        WriteFooter();
    CloseRunProgress();
    FinishFile();
    output->CloseWriting(true);
    bool styled = true;
    if (FormatCode() == kIEFormatXML && settings->referStylesheet && settings->applyStylesheet
        && !settings->insertReference && !IEFlags().stop && !endedOnError)
        styled = ApplyStylesheet();
    idle = 1;
    output.reset();
    outputFile.reset();
    CloseFormContext();
    if (all)
        RestoreSelectionFromTempSet();
    bool ok = !IEFlags().stop && !endedOnError && styled;
    IEFlags().stop = false;
    return ok;
}

bool IE::ApplyStylesheet()
{
    std::string exported;
    {
        VFileStream in(outputFile.get());
        if (in.OpenReading() != 0)
            return false;
        int32_t size = in.GetSize();
        exported.resize(size_t(size > 0 ? size : 0));
        int32_t count = int32_t(exported.size());
        bool read = exported.empty() || (in.GetBytes(exported.data(), &count) == 0 && count == size);
        in.CloseReading();
        if (!read)
            return false;
    }
    Handle xml = TbHandleNew(int32_t(exported.size()));
    Handle result = TbHandleNew(0);
    bool ok = xml && result;
    if (ok) {
        if (!exported.empty())
            std::memcpy(*xml, exported.data(), exported.size());
        ok = ApplyStylesheetToText(xml, settings->applyPath, result) == 0;
    }
    // The transformed text replaces the file whole; on failure the export stays as written.
    if (ok) {
        outputFile->Close();
        ok = outputFile->Create(true) == 0;
        VFileStream out(outputFile.get());
        ok = ok && out.OpenWriting() == 0;
        if (ok) {
            int32_t n = TbHandleGetSize(result);
            ok = (n == 0 || out.PutBytes(*result, n) == 0);
            ok = out.CloseWriting(true) == 0 && ok;
        }
    }
    if (xml)
        TbHandleDispose(xml);
    if (result)
        TbHandleDispose(result);
    return ok;
}

bool IE::StoreFieldValue(int16_t table, int16_t field, const IE_Value& e)
{
    TableEntry* t = TableEntryOf(table);
    Handle image = TableState(table).image;
    if (!t || !t->fieldArray || !image || field < 1 || field > FieldArrayCount(t->fieldArray))
        return false;
    uint8_t type = FieldArrayType(t->fieldArray, field);
    MarkFieldChanged(image, field);
    bool numeric = e.type == kIEReal || e.type == kIEInteger || e.type == kIELong || e.type == kIELong8;
    auto asInteger = [&]() -> int64_t { return e.type == kIEReal ? int64_t(std::llround(e.real)) : e.integer; };
    switch (type) {
    case kFieldAlpha: {
        if (e.type != kIEAlpha && e.type != kIEText && e.type != kIEFixedString)
            return false;
        int16_t length = 0;
        std::memcpy(&length, FieldDescriptorAt(t->fieldArray, field) + kFdAlphaLength, 2);
        std::string s = e.bytes.substr(0, size_t(length > 0 ? std::min<int16_t>(length, 255) : 255));
        std::string p(1, char(uint8_t(s.size())));
        p += s;
        return SetRecordFieldBytes(image, field, p.data(), int32_t(p.size()));
    }
    case kFieldRealValue: {
        if (!numeric)
            return false;
        uint8_t ext[kExtended80Size];
        HostDoubleToExtended80(e.type == kIEReal ? e.real : double(e.integer), ext, Extended80Order::LittleEndian);
        return SetRecordFieldBytes(image, field, ext, kExtended80Size);
    }
    case kFieldTextValue:
        if (e.type != kIEText && e.type != kIEAlpha)
            return false;
        return SetRecordFieldBytes(image, field, e.bytes.data(), int32_t(e.bytes.size()));
    case kFieldPicture:
    case kFieldBlob:
        if (e.type != kIEPicture && e.type != kIEBlob)
            return false;
        return SetRecordFieldBytes(image, field, e.bytes.data(), int32_t(e.bytes.size()));
    case kFieldDateValue: {
        int16_t d[3] = {};
        if (e.type == kIEDate)
            d[0] = e.day, d[1] = e.month, d[2] = e.year;
        return SetRecordFieldBytes(image, field, d, 6);
    }
    case kFieldBooleanValue: {
        if (e.type != kIEBoolean)
            return false;
        int16_t b = e.integer != 0;
        return SetRecordFieldBytes(image, field, &b, 2);
    }
    case kFieldIntegerValue: {
        if (!numeric)
            return false;
        int16_t v = int16_t(uint16_t(uint64_t(asInteger()) & 0xFFFF));
        return SetRecordFieldBytes(image, field, &v, 2);
    }
    case kFieldLongValue:
    case kFieldTimeValue: {
        if (!numeric && !(type == kFieldTimeValue && e.type == kIETime))
            return false;
        int32_t v = int32_t(asInteger());
        return SetRecordFieldBytes(image, field, &v, 4);
    }
    case kFieldInteger64: {
        if (!numeric)
            return false;
        int64_t v = asInteger();
        return SetRecordFieldBytes(image, field, &v, 8);
    }
    default:
        return false;
    }
}

bool IE::StoreVariable(const std::string& name, const IE_Value& e)
{
    LanguageValueRecord v;
    switch (e.type) {
    case kIEReal: v.type = kLvReal; v.Set<double>(2, e.real); break;
    case kIEInteger: v.type = kLvInteger; v.Set<int16_t>(2, int16_t(e.integer)); break;
    case kIELong: v.type = kLvLong; v.Set<int32_t>(2, int32_t(e.integer)); break;
    case kIELong8: v.type = kLvLong8; v.Set<int64_t>(2, e.integer); break;
    case kIEBoolean: v.type = kLvBoolean; v.Bytes()[2] = e.integer != 0; break;
    case kIEAlpha: case kIEFixedString: case kIEText: {
        v.type = kLvAlpha;
        size_t n = std::min<size_t>(e.bytes.size(), kAlphaCopyLimit);
        v.Alpha()[0] = uint8_t(n);
        std::memcpy(v.Alpha() + 1, e.bytes.data(), n);
        break;
    }
    default: return false;
    }
    Str255 pname = {};
    pname[0] = uint8_t(std::min<size_t>(name.size(), 255));
    std::memcpy(pname + 1, name.data(), pname[0]);
    return SetVariable(kScopeProcess, v, pname, 0);
}

bool IE::ImportRecord(int32_t n)
{
    int16_t table = settings->table;
    // An update writes the file's records over those of the selection the run began
    // with, in order; the records past its end are added.
    const bool update = settings->mode == kIEModeUpdate && n >= 0 && size_t(n) < updateRecords.size();
    if (!LoadRecordImage(update ? updateRecords[size_t(n)] : kRecordNew, table, false, false, nullptr))
        return false;
    if (update) {
        const ProcessTableState& state = TableState(table);
        // A record another process holds, or one gone meanwhile, stays as it is.
        if (state.deleted || state.readOnly || !state.image) {
            UnloadRecord(table);
            IEFlags().saveError = true;
            return false;
        }
    }
    for (IE_Field* c : settings->ImportColumns()) {
        if (!c->item)
            continue;
        IE_Value e = c->GetElement(n - windowStart);
        if (c->item->IsField())
            StoreFieldValue(c->item->table, c->item->field, e);
        else
            StoreVariable(c->item->name, e);
    }
    TableState(table).modified = 1;
    return SaveImportedRecord();
}

bool IE::ImportWindowAsArrays()
{
    const int16_t table = settings->table;
    int32_t records = int32_t(std::min<int64_t>(WindowSize(), int64_t(RecordCountMagnitude()) - windowStart));
    int32_t read = 0;
    for (IE_Field* c : settings->ImportColumns())
        read = std::max(read, c->ValidCount());
    records = std::min(records, read);
    if (windowStart == kIEWindowEmpty || records <= 0)
        return true;
    ACVCritArray transfer(table);
    bool fits = true;
    for (IE_Field* c : settings->ImportColumns()) {
        // Columns bound to variables, and those bound to nothing, write no field.
        if (!c->item || !c->item->IsField())
            continue;
        const uint8_t type = c->item->FieldType();
        const uint8_t element = ArrayElementType(type);
        LanguageValueRecord array;
        if (c->item->table != table || element == kLvUndefined || !DeclareArray(array, element, records, true, 0, true)) {
            ClearValue(array);
            fits = false;
            break;
        }
        for (int32_t k = 0; k < records; ++k) {
            LanguageValueRecord v = ArrayElementOf(c->GetElement(k), type);
            SetArrayElementAt(array, k + 1, -1, v);
            ClearValue(v);
        }
        transfer.AddValueElementForTable(array, table, c->item->field);
    }
    // A window the arrays cannot carry (a subtable or 8-byte field, or no field at
    // all) is saved record by record: its records are written all the same.
    if (!fits || transfer.Count() == 0) {
        for (int32_t k = 0; k < records; ++k)
            ImportRecord(windowStart + k);
        return true;
    }
    const size_t before = SelectionRecords(table).size();
    const bool ok = ArraysToSelection(transfer, true, true);
    if (!ok && !CurrentEngineProcess().abortFlag)
        IEFlags().saveError = true;
    // The records made join the run's, in file order; the selection gets them all at
    // the end of the run.
    std::vector<int32_t> now = SelectionRecords(table);
    if (now.size() > before) {
        savedRecords.insert(savedRecords.end(), now.begin() + long(before), now.end());
        now.resize(before);
        SetSelectionRecords(table, now);
    }
    return ok;
}

bool IE::SaveImportedRecord()
{
    int16_t table = settings->table;
    int16_t error = SaveRecord(table, settings->formMode ? formContext.get() : nullptr, false);
    if (error != 0)
        IEFlags().saveError = true;
    int32_t record = TableState(table).currentRecord;
    // The selection takes the saved records when the run ends: copying it for each
    // record would make an import's time grow with the square of its records.
    if (record >= 0 && !IEFlags().saveError)
        savedRecords.push_back(record);
    UnloadRecord(table);
    if (gIEScheduling.Flushing && gIEScheduling.Flushing()) {
        if (gIEScheduling.Delay)
            gIEScheduling.Delay(1);
        if (gIEScheduling.Yield)
            gIEScheduling.Yield();
        flushSeen = 1;
    } else if (flushSeen) {
        flushSeen = 0;
    }
    return error == 0;
}

bool IE::CreateImportTable()
{
    newTable = 0;
    newTableFields.clear();
    if (!TheDatabaseContext().open || TableEntries().size() >= size_t(kMaxStructureTables))
        return false;
    newTable = int16_t(TableEntries().size() + 1);
    return true;
}

namespace {

// The field type a column of this kind makes in a new table.
uint8_t NewFieldType(uint8_t kind)
{
    switch (kind) {
    case kIEReal: case kIEText: case kIEPicture: case kIEDate: case kIEBoolean: case kIEInteger: case kIELong:
    case kIETime: case kIELong8: case kIEBlob:
        return kind;
    default:
        return kIEAlpha;
    }
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

// The name a column gives its field: its item's, else its own.
std::string ColumnFieldName(const IE_Field& c)
{
    if (!c.item)
        return c.name;
    if (c.item->IsField()) {
        std::string title;
        c.item->GetTitle(title, false, false);
        return title;
    }
    return c.item->name;
}

} // namespace

int16_t IE::AddTableField(const std::string& name, uint8_t kind, int16_t width)
{
    if (newTable == 0 || newTableFields.size() >= size_t(kMaxTableFields))
        return 0;
    const int16_t number = int16_t(newTableFields.size() + 1);
    NewTableField f;
    f.name = name.substr(0, 31);
    // A field without a name, or with the name of one before it, is numbered.
    for (const NewTableField& before : newTableFields)
        if (SameName(before.name, f.name))
            f.name.clear();
    if (f.name.empty())
        f.name = ListString(kIENewTableNames, kIENewFieldItem) + std::to_string(number);
    f.type = NewFieldType(kind);
    f.length = width > 0 ? width : 80;
    newTableFields.push_back(f);
    return number;
}

bool IE::SaveNewTable()
{
    if (newTable == 0)
        return false;
    std::string name = settings->newTableName.substr(0, 31);
    if (name.empty())
        name = ListString(kIENewTableNames, kIENewTableItem) + std::to_string(newTable);
    int16_t table = 0;
    const int16_t error = AddTableToOpenDatabase(name, newTableFields, &table);
    return error == 0 && table == newTable;
}

bool IE::MakeImportTable()
{
    std::vector<std::pair<IE_Field*, int16_t>> fields;
    bool made = CreateImportTable();
    for (IE_Field* c : settings->ImportColumns()) {
        if (!made)
            break;
        const int16_t f = AddTableField(ColumnFieldName(*c), c->kind, c->width);
        made = f != 0;
        fields.push_back({ c, f });
    }
    // A table needs at least one field: a file without columns makes none.
    made = made && !fields.empty() && SaveNewTable();
    if (!made) {
        newTable = 0;
        newTableFields.clear();
        ReportImportExportError(kIEErrorNewTable, 0, settings->newTableName);
        return false;
    }
    settings->table = newTable;
    for (auto [column, field] : fields) {
        IE_Item item { newTable, field, {} };
        column->BindItem(&item, false);
    }
    // The settings now name the table that exists: kept in a project, they import
    // into it again rather than try to make it a second time.
    settings->createTable = 0;
    newTableFields.clear();
    return true;
}

void IE::PrepareImportTable()
{
    flushSeen = gIEScheduling.Flushing && gIEScheduling.Flushing() ? 1 : 0;
    SetSelectionSize(settings->table, 0);
    savedRecords.clear();
    // In form mode the settings' form is the table's input form while the run lasts.
    if (settings->formMode) {
        FormRef& input = TableInputForm(settings->table);
        settings->savedInputForm = input.GetIndex();
        if (settings->form > 0 && input.FormList())
            input.SetByIndex(settings->form, nullptr);
    }
}

void IE::FinishImportTable()
{
    UnloadRecord(settings->table);
    if (settings->formMode) {
        FormRef& input = TableInputForm(settings->table);
        if (input.FormList())
            input.SetByIndex(settings->savedInputForm, nullptr);
    }
    std::vector<int32_t> records = SelectionRecords(settings->table);
    records.insert(records.end(), savedRecords.begin(), savedRecords.end());
    SetSelectionRecords(settings->table, records);
    savedRecords.clear();
}

namespace {

// A table left without an input or an output form gets them, without asking.
void EnsureDefaultForms(int16_t table)
{
    TheFormEditorServices().EnsureDefaultForms(table, nullptr, nullptr, nullptr);
}

} // namespace

bool IE::Import()
{
    bool result = true;
    cutRecord = -1;
    cutColumn.clear();
    // Records another process holds stay, in the process's locked set.
    if (settings->mode == kIEModeReplace && !settings->createTable)
        DeleteSelection(settings->table);
    if (Reset() != 0)
        return false;
    for (IE_Field* c : settings->ImportColumns())
        c->ClearWindow();
    if (settings->createTable && !MakeImportTable())
        return false;
    if (settings->table == 0)
        return result;
    OpenRunProgress(ImportProgressTitle(FormatCode(), settings->table), kIEProgressImport);
    idle = 0;
    ChooseBatchMode();
    IEFlags().stop = false;
    IEFlags().saveError = false;
    CurrentEngineProcess().abortFlag = false;
    FillWindow(0, WindowSize());
    updateRecords.clear();
    if (settings->mode == kIEModeUpdate)
        updateRecords = SelectionRecords(settings->table);
    PrepareImportTable();
    OpenFormContext();
    if (int64_t(windowStart) + WindowSize() < 1)
        FillWindow(0, WindowSize());
    UpdateRunProgress(0, RecordCountMagnitude());
    for (int32_t n = 0; recordCount != 0 && !IEFlags().stop && !CurrentEngineProcess().abortFlag;) {
        if (n < RecordCountMagnitude()) {
            if (settings->arrayMode) {
                ImportWindowAsArrays();
                n += WindowSize();
            } else {
                ImportRecord(n);
                ++n;
            }
        }
        UpdateRunProgress(std::min(n, RecordCountMagnitude()), RecordCountMagnitude());
        if (n >= windowStart + WindowSize())
            FillWindow(n, WindowSize());
        if (n >= RecordCountMagnitude())
            break;
    }
    CloseFormContext();
    CloseRunProgress();
    if (IEFlags().stop || CurrentEngineProcess().abortFlag || IEFlags().saveError || readFailed)
        result = false;
    IEFlags().stop = false;
    IEFlags().saveError = false;
    CurrentEngineProcess().abortFlag = false;
    FinishImportTable();
    updateRecords.clear();
    idle = 1;
    EnsureDefaultForms(settings->table);
    if (settings->selectionSaved)
        RestoreSelectionFromTempSet();
    // The records the run saved reach the disk; a failed sync fails the run.
    if (FlushOpenVolumes() != noErr)
        result = false;
    // A value cut short is told once, when the run is over; its record was saved.
    if (cutRecord >= 0)
        ReportImportExportError(kIEErrorValueCut, 0,
                                ListString(441, 10) + " " + cutColumn + ", " + ListString(441, 11) + " "
                                    + std::to_string(int64_t(cutRecord) + 1) + ".");
    cutRecord = -1;
    return result;
}
