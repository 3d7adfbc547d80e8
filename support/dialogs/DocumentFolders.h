// Open-document dialogs that start where the user last chose a document with the
// same dialog: each dialog is known by a number, and the folder of the first document
// chosen with it is remembered while the program runs (not from one run to the next).
#pragma once

#include "framework/core/VText.h"

#include <cstdint>
#include <string>
#include <vector>

// One remembered folder.
class PrefOpenDocumentData {
public:
    PrefOpenDocumentData(int32_t dialog, const std::string& folder);
    virtual ~PrefOpenDocumentData() = default;
    int32_t DialogNumber() const { return fDialog; }
    std::string Folder() const; // UTF-8
    void SetFolder(const std::string& folder);

private:
    int32_t fDialog;
    VText fFolder;
};

inline constexpr int32_t kSelectDocumentsMultiple = 1;

// The open-document dialog from `startFolder` (empty: the dialog's own choice) with
// the prompt and the file-type list (the dialog provider's filter text); the chosen
// paths are appended to `files`. False when the user cancelled.
bool SelectDocuments(const std::string& startFolder, const std::string& prompt, const std::string& filterText,
                     int32_t options, std::vector<std::string>& files);
// The same from the folder remembered for `dialog`; the folder of the first chosen
// document is remembered for it. Cancelling keeps what was remembered.
bool SelectDocumentsRememberingFolder(int32_t dialog, const std::string& prompt, const std::string& filterText,
                                      int32_t options, std::vector<std::string>& files);
// The folder remembered for a dialog ("" for none).
std::string RememberedDocumentFolder(int32_t dialog);
