// Import and export without the editor: the commands that name a document and a
// format. The columns are the objects of the table's current input or output form (its
// fields and variables, in the form's order); the document is named (a bare name lies
// in the structure file's folder) or chosen in a file dialog. OK tells the outcome and
// DOCUMENT receives the file's full path.
#pragma once

#include <cstdint>
#include <string>

// `file` in the program's text (Mac Roman), "" to ask for it.
bool RunExportByFormat(const std::string& file, int16_t table, int16_t format);
bool RunImportByFormat(const std::string& file, int16_t table, int16_t format);

// The document of a command's name: a name without a folder is taken in the folder of
// the open structure file. UTF-8; `file` in the program's text, or in the native one.
std::string DirectDocumentPath(const std::string& file, bool native = false);

// While an editor's dialogs are up the menu bar answers only with the Edit menu's
// items; the guard enables the bar's menus again on the way out, whatever happened.
void DimMenusForDialog();
struct MenusEnabledOnExit {
    ~MenusEnabledOnExit();
};

// The import and export services of the language's commands.
void InstallDirectImportExport();
void UninstallDirectImportExport();
