// The data log browser: the counted entries of the open database's data log, one row
// each (its operation number, the operation, table, user, date, time, process, record
// and data length), and the restore of the last backup rolled forward up to the entry
// the user picks. Reached by the user environment's Tools > Data Log....
//
// The window is the form "BackupLogReader": the rows in the list box "xBackupPlugin"
// (one column array per kind), "b_Integrate" restores up to the selected row (enabled
// only while one is), "bCancel" closes.
#pragma once

#include "data/backup/LogReader.h"
#include "framework/windows/VDial7Q.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kLogBrowserForm = "BackupLogReader";
inline constexpr const char* kLogBrowserList = "xBackupPlugin";
// 'STR#' 3039 the operations' names (1 to 15), 3040 the columns' titles; 3100 item 85
// the log not read whole, 86 the window's title, 100 the question before the restore.
inline constexpr int16_t kLogOperationNames = 3039;
inline constexpr int16_t kLogColumnTitles = 3040;
inline constexpr int16_t kLogBrowserTexts = 3100;
// Rows shown at most (the list box's limit); the entries past it are told.
inline constexpr uint64_t kLogBrowserRows = 32000;

// The text of one column kind (1 to 8) for an entry header.
std::string LogEntryColumnText(int32_t kind, const LogEntryHeader& header);
// Column kind 9: a field's value in a logged record image of its table ("" when it has
// no text or the image does not read).
std::string LoggedFieldText(int16_t table, int16_t field, const uint8_t* data, uint32_t length);

class xBackupPlugInDialog : public VDial7Q {
public:
    xBackupPlugInDialog();
    ~xBackupPlugInDialog() override;

    // The log opened and its rows filled; its error (0 when it read whole).
    xBackupError OpenLog(const std::string& path);
    // The operation number of the selected row; 0 when none is selected.
    uint64_t SelectedOperation() const;
    uint64_t FirstNumber() const { return fFirst; }
    uint64_t RowCount() const { return fRows; }
    // The entry "b_Integrate" asked to restore up to (0: none).
    uint64_t IntegrateUpTo() const { return fIntegrateUpTo; }

    void OnPreOpen() override;
    void OnOpen() override;
    // The field the field column shows: its entry in "pLogField" (1: none).
    void ChooseField(int32_t item);
    void OnObjectEvent(const std::string& object, int16_t event) override;

private:
    void ForgetSnapshot();
    void ShowFieldColumn();
    std::vector<std::pair<int16_t, int16_t>> fFields;
    std::pair<int16_t, int16_t> fChosenField {};
    std::unique_ptr<xBackupLogReader> fReader;
    std::string fSnapshot; // the copy of the log in use that is read
    uint64_t fFirst = 0;
    uint64_t fRows = 0;
    uint64_t fIntegrateUpTo = 0;
};

// Backups are not scheduled while the browser is open; 0, or the restore's result when
// one was asked for.
int16_t RunLogBrowserWindow();

void StartLogBrowser();
void StopLogBrowser();
