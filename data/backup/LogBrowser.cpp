#include "data/backup/LogBrowser.h"

#include "app/VSecurityManager.h"
#include "app/services/MenuBarServices.h"
#include "data/backup/BackupSettings.h"
#include "data/backup/DataLog.h"
#include "data/backup/Restore.h"
#include "engine/EngineLowerServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Clock.h"
#include "toolbox/Resources.h"

#include <cstdio>
#include <filesystem>

namespace {

constexpr int16_t kNotReadWhole = 85;
constexpr int16_t kTitleItem = 86;
constexpr int16_t kNoLogItem = 87;
constexpr int16_t kConfirmItem = 100;
constexpr const char* kColumns[8] = { "aLogOperation", "aLogTable", "aLogUser", "aLogDate",
                                      "aLogTime", "aLogProcess", "aLogRecord", "aLogLength" };
constexpr const char* kNumbers = "aLogNumber";

std::string Item(int16_t list, int16_t item)
{
    Str255 text = {};
    TbStringListGetItem(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string PText(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

} // namespace

std::string LogEntryColumnText(int32_t kind, const LogEntryHeader& header)
{
    switch (kind) {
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
    fRows = reachable > fFirst ? std::min<uint64_t>(reachable - fFirst, kLogBrowserRows) : 0;
    std::vector<std::string> numbers;
    std::vector<std::vector<std::string>> columns(8);
    for (uint64_t r = 1; r <= fRows; ++r) {
        const LogEntryHeader* header = fReader->GetEntryHeader(fFirst + r);
        numbers.push_back(std::to_string(fFirst + r));
        for (int32_t k = 0; k < 8; ++k)
            columns[size_t(k)].push_back(header ? LogEntryColumnText(k + 1, *header) : std::string());
    }
    SetTextArray(kNumbers, numbers);
    for (int32_t k = 0; k < 8; ++k)
        SetTextArray(kColumns[k], columns[size_t(k)]);
    SetListSelection(kLogBrowserList, 0);
    return error;
}

uint64_t xBackupPlugInDialog::SelectedOperation() const
{
    const int32_t row = GetListSelection(kLogBrowserList);
    return row >= 1 && uint64_t(row) <= fRows ? fFirst + uint64_t(row) : 0;
}

void xBackupPlugInDialog::OnOpen()
{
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
    if (object == kLogBrowserList || object.rfind("aLog", 0) == 0) {
        EnableObject("b_Integrate", SelectedOperation() != 0);
    } else if (object == "b_Integrate") {
        const uint64_t limit = SelectedOperation();
        Str255 question = {};
        TbStringListGetItem(question, kLogBrowserTexts, kConfirmItem);
        if (limit == 0 || !ConfirmDialog(nullptr, question))
            return;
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
        xBackupPlugInDialog dialog;
        if (dialog.DoModal(0, 1) == 2)
            limit = dialog.IntegrateUpTo();
    }
    TheBackupScheduler().Enable();
    return limit != 0 ? RunRestoreWithMode(limit) : int16_t(0);
}

void StartLogBrowser()
{
    TheMenuBarServices().browseDataLog = [] { (void)RunLogBrowserWindow(); };
}

void StopLogBrowser() { TheMenuBarServices().browseDataLog = nullptr; }
