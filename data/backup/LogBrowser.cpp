/*
 * Shows the entries of the data log in a dialog, one row per operation, and can start a restore up
 * to the row chosen. OpenLog reads the log, or a copy of it when it is the one in use, and fills
 * parallel text arrays whose row r stands for operation fFirst + r. One more column shows a chosen
 * field decoded from each entry's record image. RunLogBrowserWindow keeps the backup scheduler
 * disabled while the dialog lives and hands the chosen number to the restore once it is gone.
 */
#include "data/backup/LogBrowser.h"

#include "app/VSecurityManager.h"
#include "app/services/MenuBarServices.h"
#include "data/backup/BackupSettings.h"
#include "data/backup/DataLog.h"
#include "data/backup/Restore.h"
#include "engine/EngineLowerServices.h"
#include "engine/records/RecordImage.h"
#include "engine/records/CurrentRecord.h"
#include "language/code/StructureHelpers.h"
#include "language/runtime/FieldConversion.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Clock.h"
#include "toolbox/Resources.h"

#include <cstdio>
#include <filesystem>

namespace {

// These four are item numbers in the string list kLogBrowserTexts.
constexpr int16_t kNotReadWhole = 85;
constexpr int16_t kTitleItem = 86;
constexpr int16_t kNoLogItem = 87;
constexpr int16_t kConfirmItem = 100;
// The order is that of LogEntryColumnText's kinds: the name at index k shows kind k + 1.
// OnObjectEvent recognises the columns by the prefix "aLog", which a new column's name must share.
constexpr const char* kColumns[8] = { "aLogOperation", "aLogTable", "aLogUser", "aLogDate",
                                      "aLogTime", "aLogProcess", "aLogRecord", "aLogLength" };
constexpr const char* kNumbers = "aLogNumber";
constexpr const char* kFieldColumn = "aLogField";
constexpr const char* kFieldChoice = "pLogField";

std::string Item(int16_t list, int16_t item)
{
    Str255 text = {};
    TbStringListGetItem(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string PText(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

} // namespace

// Loads the stored bytes as a record stream, decodes them into a temporary image with the table's
// present field array, and turns one field into text. Anything that cannot be shown, such as an
// unknown table, a field number out of range or an image that does not decode, gives an empty
// string rather than an error.
std::string LoggedFieldText(int16_t table, int16_t field, const uint8_t* data, uint32_t length)
{
    TableEntry* entry = TableEntryOf(table);
    if (entry == nullptr || entry->fieldArray == nullptr || data == nullptr || length == 0 || field < 1
        || field > FieldArrayCount(entry->fieldArray))
        return "";
    Handle image = nullptr;
    OSErr err = LoadRecordStream(data, int32_t(length), 0);
    if (err == noErr)
        err = DecodeRecord(entry->fieldArray, &image, kRecordNew, table, 0);
    // Released before the result is tested, so that a failed load or decode gives the stream back
    // too.
    ReleaseRecordStream();
    if (err != noErr || image == nullptr) {
        DisposeRecordBuffer(image);
        return "";
    }
    FieldValue value;
    ConvertFieldValue(table, image, field, value);
    std::string text;
    char number[64];
    switch (value.type) {
    case kFieldAlpha: text = PText(value.alpha); break;
    case kFieldTextValue:
        // At most the first 255 bytes are shown.
        if (value.handle != nullptr)
            text.assign(*value.handle, size_t(std::min<int32_t>(TbHandleGetSize(value.handle), 255)));
        break;
    case kFieldRealValue: std::snprintf(number, sizeof number, "%.15g", value.real); text = number; break;
    case kFieldIntegerValue:
    case kFieldBooleanValue: text = std::to_string(value.word); break;
    case kFieldLongValue: text = std::to_string(value.longValue); break;
    case kFieldInteger64: text = std::to_string(value.long8); break;
    case kFieldTimeValue:
        // The value counts seconds: 3725 gives 01:02:05.
        std::snprintf(number, sizeof number, "%02d:%02d:%02d", int(value.longValue / 3600), int(value.longValue / 60 % 60),
                      int(value.longValue % 60));
        text = number;
        break;
    case kFieldDateValue:
        std::snprintf(number, sizeof number, "%d/%d/%d", int(value.day), int(value.month), int(value.year));
        text = number;
        break;
    default: break; // pictures and BLOBs have no text
    }
    DisposeRecordBuffer(image);
    // Line ends become spaces, one for each character, so that the cell stays on one line.
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

std::string LogEntryColumnText(int32_t kind, const LogEntryHeader& header)
{
    switch (kind) {
    // Operations outside 1 to 15 give an empty cell instead of asking the list for an item.
    case 1: return header.operation >= 1 && header.operation <= 15 ? Item(kLogOperationNames, header.operation) : "";
    case 2: {
        if (header.table == 0)
            return "";
        Str255 name = {};
        EngineTableName(header.table, name);
        return PText(name);
    }
    case 3: {
        Str255 name = {};
        UserRecordName(header.user, name);
        return name[0] ? PText(name) : "Unknow";
    }
    case 4: {
        Str255 text = {};
        TbDateToText(header.time, kTbDateShort, text);
        return PText(text);
    }
    case 5: {
        TbDateTimeRecord t {};
        TbClockToDateRecord(header.time, &t);
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(t.hour) % 24, int(t.minute) % 60, int(t.second) % 60);
        return text;
    }
    case 6: return std::to_string(header.process);
    case 7: return std::to_string(header.record);
    case 8: return std::to_string(header.length);
    default: return "";
    }
}

xBackupPlugInDialog::xBackupPlugInDialog() : VDial7Q(nullptr, kLogBrowserForm)
{
    SetTitle(Item(kLogBrowserTexts, kTitleItem));
}

xBackupPlugInDialog::~xBackupPlugInDialog()
{
    // The reader goes before the copy it may be reading, since some systems refuse to remove a
    // file that is open.
    fReader.reset();
    ForgetSnapshot();
}

void xBackupPlugInDialog::ForgetSnapshot()
{
    if (fSnapshot.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(fSnapshot, ignored);
    fSnapshot.clear();
}

// Can be called again: the old reader is replaced before its copy is removed, and the rows are
// rebuilt from nothing. The error is returned after the arrays are filled, so the caller can
// report it with the readable rows in place.
xBackupError xBackupPlugInDialog::OpenLog(const std::string& path)
{
    fRows = 0;
    fFirst = 0;
    fReader = std::make_unique<xBackupLogReader>();
    ForgetSnapshot();
    // The log in use is held open for writing: what it holds on disk is read from a copy.
    std::string read = path;
    if (DataLogOpen() && path == DataLogPath()) {
        std::error_code failed;
        // The copy lies beside the log and overwrites one left there. When copying fails, the log
        // itself is read and fSnapshot is emptied, so that ForgetSnapshot has nothing to remove.
        fSnapshot = path + ".view";
        std::filesystem::copy_file(path, fSnapshot, std::filesystem::copy_options::overwrite_existing, failed);
        if (failed)
            fSnapshot.clear();
        else
            read = fSnapshot;
    }
    xBackupError error;
    if (VFile* file = NewLogFileObject(read))
        error = fReader->Open(file);
    else
        error.SetCode(kLogReaderNoStream);
    fFirst = fReader->GetFirstNumber();
    // A damaged log still shows the rows read before the damage.
    const uint64_t reachable = error.code == 0 ? fReader->GetLastNumber() : fReader->GetReachableLast();
    // The first row is fFirst + 1: with fFirst 100 and 103 reachable there are 3 rows, 101 to 103.
    // The comparison comes first because the numbers are unsigned and a smaller last number would
    // wrap to a huge count. Beyond kLogBrowserRows the later entries are left out.
    fRows = reachable > fFirst ? std::min<uint64_t>(reachable - fFirst, kLogBrowserRows) : 0;
    std::vector<std::string> numbers;
    std::vector<std::vector<std::string>> columns(8);
    for (uint64_t r = 1; r <= fRows; ++r) {
        const LogEntryHeader* header = fReader->GetEntryHeader(fFirst + r);
        numbers.push_back(std::to_string(fFirst + r));
        // An entry without a header still adds a blank cell to each of the eight columns, which
        // keeps all the arrays the same length.
        for (int32_t k = 0; k < 8; ++k)
            columns[size_t(k)].push_back(header ? LogEntryColumnText(k + 1, *header) : std::string());
    }
    SetTextArray(kNumbers, numbers);
    ShowFieldColumn();
    for (int32_t k = 0; k < 8; ++k)
        SetTextArray(kColumns[k], columns[size_t(k)]);
    SetListSelection(kLogBrowserList, 0);
    return error;
}

// With fFirst 100, row 3 is operation 103. 0 means that no valid row is selected; it cannot be
// mistaken for a row, as the first one is fFirst + 1.
uint64_t xBackupPlugInDialog::SelectedOperation() const
{
    const int32_t row = GetListSelection(kLogBrowserList);
    return row >= 1 && uint64_t(row) <= fRows ? fFirst + uint64_t(row) : 0;
}

// Uses fReader, fFirst and fRows, so OpenLog sets them before calling it. Each row adds one cell,
// blank where the entry does not apply; without a reader the column is empty.
void xBackupPlugInDialog::ShowFieldColumn()
{
    std::vector<std::string> cells;
    const auto [table, field] = fChosenField;
    for (uint64_t r = 1; r <= fRows && fReader; ++r) {
        const uint64_t number = fFirst + r;
        const LogEntryHeader* header = fReader->GetEntryHeader(number);
        // The field's value in the entry's record image: a save of that table only.
        if (header == nullptr || table == 0 || header->table != table || header->operation == 2) {
            cells.emplace_back();
            continue;
        }
        const uint32_t length = fReader->GetEntryDataLength(number);
        cells.push_back(LoggedFieldText(table, field, fReader->GetEntryData(number), length));
    }
    SetTextArray(kFieldColumn, cells);
}

void xBackupPlugInDialog::OnPreOpen()
{
    // The field column's choices: none, then every field of every table.
    std::vector<std::string> items { Item(kLogColumnTitles, 9) + ": -" };
    // fFields runs parallel to items, its first pair standing for no field. Both lists must grow
    // together, as ChooseField finds the field by the item's position alone.
    fFields = { { 0, 0 } };
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t) {
        TableEntry* entry = TableEntryOf(t);
        if (entry == nullptr || entry->fieldArray == nullptr)
            continue;
        Str255 name = {};
        EngineTableName(t, name);
        for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f) {
            const uint8_t type = FieldArrayType(entry->fieldArray, f);
            // Skipped before either list is added to, so the positions still match.
            if (type == 0xFF || type == kFieldSubtable)
                continue;
            items.push_back("[" + PText(name) + "]" + FieldName(t, f));
            fFields.emplace_back(t, f);
        }
    }
    SetTextArray(kFieldChoice, items);
    SetLong(kFieldChoice, 1);
}

void xBackupPlugInDialog::ChooseField(int32_t item)
{
    // Items count from 1, so item 2 is fFields[1]. An item out of range gives the pair 0, 0, the
    // same as choosing no field.
    fChosenField = item >= 1 && size_t(item) <= fFields.size() ? fFields[size_t(item - 1)] : std::pair<int16_t, int16_t> {};
    ShowFieldColumn();
}

void xBackupPlugInDialog::OnOpen()
{
    // Stays disabled until OnObjectEvent finds a selected row.
    EnableObject("b_Integrate", false);
    if (DataLogPath().empty()) {
        AlertDialogText(Item(kLogBrowserTexts, kNoLogItem));
        return;
    }
    const xBackupError error = OpenLog(DataLogPath());
    if (error.code != 0)
        AlertDialogText(Item(kLogBrowserTexts, kNotReadWhole));
}

void xBackupPlugInDialog::OnObjectEvent(const std::string& object, int16_t)
{
    if (object == kFieldChoice) {
        ChooseField(GetLong(kFieldChoice));
    } else if (object == kLogBrowserList || object.rfind("aLog", 0) == 0) {
        EnableObject("b_Integrate", SelectedOperation() != 0);
    } else if (object == "b_Integrate") {
        const uint64_t limit = SelectedOperation();
        Str255 question = {};
        TbStringListGetItem(question, kLogBrowserTexts, kConfirmItem);
        // The limit is tested first, so without a selected row no question is asked.
        if (limit == 0 || !ConfirmDialog(nullptr, question))
            return;
        // The result 2 is what makes RunLogBrowserWindow read the limit; closing with 0 leaves the
        // data as it is.
        End(2);
        fIntegrateUpTo = limit;
    } else if (object == "bCancel") {
        End(0);
    }
}

int16_t RunLogBrowserWindow()
{
    TheBackupScheduler().Disable();
    uint64_t limit = 0;
    {
        // The inner block ends the dialog's life, and with it the reader and the copy of the log,
        // before the scheduler is enabled and a restore starts. The limit is therefore taken out
        // while the dialog still exists.
        xBackupPlugInDialog dialog;
        if (dialog.DoModal(0, 1) == 2)
            limit = dialog.IntegrateUpTo();
    }
    TheBackupScheduler().Enable();
    // Without a confirmed row the limit is still 0 and no restore runs; otherwise the restore's
    // own result is the answer.
    return limit != 0 ? RunRestoreWithMode(limit) : int16_t(0);
}

// The window is reached through this menu hook, which StopLogBrowser empties again.
void StartLogBrowser()
{
    TheMenuBarServices().browseDataLog = [] { (void)RunLogBrowserWindow(); };
}

void StopLogBrowser() { TheMenuBarServices().browseDataLog = nullptr; }
