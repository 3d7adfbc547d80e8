// What finding and opening a data file asks of the dialogs, the log-in, the backup and
// the preferences, built later. Each entry starts with the least behaviour: no dialog
// answers (cancelled), no backup, no link stored on either side.
#pragma once

#include "framework/text/IndexedStrings.h"
#include "host/Settings.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// Without a dialog, an older data file is converted only when the user's settings say
// so: "AcceptConversion" = 1 under this key. Anything else refuses and leaves it as is.
inline constexpr const char* kDataFileSettingsKey = "SOFTWARE\\7Q\\DataFile";
inline bool ConversionAcceptedBySettings()
{
    SettingsStore store(SettingsStore::UserFilePath());
    uint32_t accept = 0;
    return store.GetUint32(kDataFileSettingsKey, "AcceptConversion", accept) == SettingsStatus::Ok && accept == 1;
}

// Item `item` of 'STR#' `list` with `text` in place of "^0" (after it when it has none).
inline std::string DataFileMessage(int16_t list, int16_t item, const std::string& text)
{
    uint8_t buffer[256] = {};
    GetIndexedString(buffer, list, item);
    std::string message(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
    const size_t marker = message.find("^0");
    if (marker != std::string::npos)
        message.replace(marker, 2, text);
    else if (!text.empty())
        message += message.empty() ? text : " " + text;
    return message;
}

struct DataFileDialogServices {
    // The open dialog for data files: 1 cancelled, 2 a file was chosen (*path), 3 create
    // one (*path is the new file's name).
    std::function<int16_t(std::string* path)> ChooseDataFile = [](std::string*) -> int16_t { return 1; };
    // A missing segment (message 1 of list 179 with its name, then a get-file dialog for
    // 'dax5'): false when the user gave up.
    std::function<bool(const std::string& name, int32_t segment, std::string* path)> FindMissingSegment =
        [](const std::string&, int32_t, std::string*) { return false; };
    // A message of a string list, with an optional text in place of its marker "^0".
    // Without a dialog it goes to the error stream.
    std::function<void(int16_t list, int16_t item, const std::string& text)> Report =
        [](int16_t list, int16_t item, const std::string& text) {
            std::fprintf(stderr, "7Q: %s\n", DataFileMessage(list, item, text).c_str());
        };
    // Conversion of an older format ("ConvertDatafile" for version 0, "ConvertConfirm"
    // with message 25 of list 1012 for 1 and 2): true when the user accepted.
    std::function<bool(int16_t version)> ConfirmConversion = [](int16_t) {
        const bool accepted = ConversionAcceptedBySettings();
        std::fprintf(stderr, "7Q: %s %s\n", DataFileMessage(1012, 25, "").c_str(),
                     accepted ? "Yes (setting AcceptConversion)."
                              : "No: set AcceptConversion = 1 under SOFTWARE\\7Q\\DataFile to convert it.");
        return accepted;
    };
    // Records the conversion could not reach, now free record numbers of the table.
    std::function<void(int16_t table, int32_t slots)> ReportFreedSlots = [](int16_t table, int32_t slots) {
        std::fprintf(stderr, "7Q: converting the data file freed %d unreachable records of table %d\n", int(slots),
                     int(table));
    };
    // Each record slot the conversion freed, with the address it could not reach: the
    // damaged-record list of the maintenance subsystem keeps them. Until it does, nothing
    // more than the count above is told.
    std::function<void(int16_t table, int32_t record, int32_t address)> RecordDamagedSlot =
        [](int16_t, int32_t, int32_t) {};
    // The "RIndex" dialog: true when accepted; *optionHeld when it ended with Option.
    // `mayReindex` is false for a user who is neither Designer nor Administrator (its
    // "Re-index" object disabled). Headless, the indexes are rebuilt, which loses
    // nothing; a user who may not re-index cannot accept.
    std::function<bool(bool mayReindex, bool* optionHeld)> AskReindex = [](bool mayReindex, bool* optionHeld) {
        *optionHeld = false;
        return mayReindex;
    };
    // Whether the current user is the Designer or the Administrator.
    std::function<bool()> UserMayDesign = [] { return true; };
    // Whether the engine cannot vouch for the indexes it finds (their order tables).
    std::function<bool()> IndexCheckFails = [] { return true; };
    // The structure's index stamp ('TRI2' -3, 17476 when none) and its comparison
    // settings ('cmps' -1 and -2): whether they differ.
    std::function<int16_t()> StructureIndexStamp = [] { return int16_t(17476); };
    std::function<bool()> StructureHasIndexStamp = [] { return true; };
    std::function<void(int16_t stamp)> StoreStructureIndexStamp = [](int16_t) {};
    std::function<bool()> ComparisonChanged = [] { return false; };
    // The engine takes a new index stamp (its order tables).
    std::function<void()> RefreshIndexSettings = [] {};
    // The backup: whether backup information exists, and a restore it ran (true: the
    // data file was restored and is opened again).
    std::function<bool()> HasBackupInformation = [] { return false; };
    std::function<bool()> OfferRestore = [] { return false; };
    // The link between data file and structure: each side's text (empty: none), and
    // the relink dialog (true with the new data-side link when accepted).
    std::function<std::string()> StructureLink = [] { return std::string(); };
    std::function<std::string()> DataLink = [] { return std::string(); };
    std::function<void(const std::string& link)> StoreDataLink = [](const std::string&) {};
    // The structure's side (false when it could not be written), and a new link for a
    // structure that has none when its data file is made (empty: none is made).
    std::function<bool(const std::string& link)> StoreStructureLink = [](const std::string&) { return false; };
    std::function<std::string(const std::string& structureName)> MakeLink = [](const std::string&) {
        return std::string();
    };
    // Whether the process may change the design (a user process of a program that
    // carries the design environment).
    std::function<bool()> ProcessMayDesign = [] { return true; };
    std::function<bool(const std::string& structure, const std::string& data, std::string* newData)> Relink =
        [](const std::string&, const std::string&, std::string*) { return false; };
};

inline DataFileDialogServices gDataFileDialogs;
