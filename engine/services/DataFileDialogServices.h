// What finding and opening a data file asks of the dialogs, the log-in, the backup and
// the preferences, built later. Each entry starts with the least behaviour: no dialog
// answers (cancelled), no backup, no link stored on either side.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct DataFileDialogServices {
    // The open dialog for data files: 1 cancelled, 2 a file was chosen (*path), 3 create
    // one (*path is the new file's name).
    std::function<int16_t(std::string* path)> ChooseDataFile = [](std::string*) -> int16_t { return 1; };
    // A missing segment (message 1 of list 179 with its name, then a get-file dialog for
    // 'dax5'): false when the user gave up.
    std::function<bool(const std::string& name, int32_t segment, std::string* path)> FindMissingSegment =
        [](const std::string&, int32_t, std::string*) { return false; };
    // A message of a string list, with an optional text in place of its marker.
    std::function<void(int16_t list, int16_t item, const std::string& text)> Report =
        [](int16_t, int16_t, const std::string&) {};
    // Conversion of an older format: true when the user accepted.
    std::function<bool(int16_t version)> ConfirmConversion = [](int16_t) { return false; };
    // The backup: whether backup information exists, and a restore it ran (true: the
    // data file was restored and is opened again).
    std::function<bool()> HasBackupInformation = [] { return false; };
    std::function<bool()> OfferRestore = [] { return false; };
    // The link between data file and structure: each side's text (empty: none), and
    // the relink dialog (true with the new data-side link when accepted).
    std::function<std::string()> StructureLink = [] { return std::string(); };
    std::function<std::string()> DataLink = [] { return std::string(); };
    std::function<void(const std::string& link)> StoreDataLink = [](const std::string&) {};
    std::function<bool(const std::string& structure, const std::string& data, std::string* newData)> Relink =
        [](const std::string&, const std::string&, std::string*) { return false; };
};

inline DataFileDialogServices gDataFileDialogs;
