// Choosing the documents that commands open or create: the file types offered for a
// requested type (with the special selectors), the open and create operations with
// their dialogs (through the dialog provider: scripted in tests and headless runs),
// the extension a name gets without a dialog, and the process variable "DOCUMENT"
// that receives the chosen path.
//
// File types and extensions live in the one file-type table (framework/files/
// FileTypeTable.h). The 'ExtW' resources of the open resource files add their rows to
// it at start (LoadFileTypeDescriptions, the application start's step for them), in
// resource order: 40-byte rows of the type (4), the extension (3 characters) and a
// zero-terminated description (33), the table ended by a row of type 0 and extension
// "???". A type the table lacks shows the generic description (item 7 of list 128)
// and, as extension, its first three characters with a to z in upper case.
//
// Paths are the language's: Mac Roman Pascal strings holding POSIX paths (a relative
// one is taken from the database's default folder). A path that does not fit its
// 255 characters is refused with -37 and nothing is opened or created: a path is never
// cut, since a cut path names another file.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr ResType kFileTypeDescriptionType = "ExtW"_os;
inline constexpr ResType kStructureTypesType = "7QTY"_os;
inline constexpr int32_t kFileTypeDescriptionRow = 40;
inline constexpr int16_t kDocumentTexts = 128;
inline constexpr int16_t kDocumentOpenPromptItem = 2;
inline constexpr int16_t kDocumentNewDataPromptItem = 5;
inline constexpr int16_t kDocumentGenericItem = 7;
inline constexpr int16_t kDocumentCancelled = 1;
inline constexpr OSErr kDocumentNotResolved = -666;

// Special type selectors of the open dialog.
inline constexpr OSType kSelectorStructure = "!!!!"_os;
inline constexpr OSType kSelectorDataFile = "$$$$"_os;
inline constexpr OSType kSelectorStructureTypes = "***+"_os;
inline constexpr OSType kSelectorSettings = "----"_os;
inline constexpr OSType kSelectorAnyDataFile = "////"_os;
inline constexpr OSType kSelectorAnyFile = "@@@@"_os;

// What was chosen: 268 bytes for the callers that ask for it.
#pragma pack(push, 2)
struct DocumentReply {
    uint8_t chosen = 0;
    uint8_t spare = 0;
    OSType type = 0;
    TbFileSpec spec {};
};
#pragma pack(pop)
static_assert(sizeof(DocumentReply) == 268, "the reply record keeps its size");

// The program's switches that the structure selector ('!!!!') reads: one type only,
// and no prompt.
struct DocumentSelectionFlags {
    bool singleStructureType = false;
    bool noStructurePrompt = false;
};
DocumentSelectionFlags& TheDocumentSelectionFlags();

// The 'ExtW' rows of every open resource file into the file-type table.
void LoadFileTypeDescriptions();
// The extension (Pascal, its characters as the table writes them) and description of
// a type; false when the table lacks it (the outputs may be null).
bool FileTypeExtension(OSType type, StringPtr extension, StringPtr description);
// A row for the type unless it has one (the extension's first three characters, the
// description cut to 33 bytes).
void AddFileType(OSType type, ConstStringPtr extension, ConstStringPtr description);
// The folder is everything before the last separator ("/", or "\" as stored paths
// write it), the name the rest; without one the folder is empty.
void SplitPathAtLastBackslash(ConstStringPtr path, StringPtr folder, StringPtr name);

// One entry of a dialog's file-type list.
struct DocumentFilterEntry {
    std::string description; // Mac Roman
    std::string extension;   // "*" for the "Custom" entry
};
// The entries the open dialog shows for a selector, and whether it is parented to the
// front window and which item of list 128 prompts (0 none).
std::vector<DocumentFilterEntry> OpenFilterFor(OSType selector, bool* toFrontWindow, int16_t* promptItem);
// The entry of one type (the table's, or the generic one).
DocumentFilterEntry FilterEntryOf(OSType type);

// With a path, no dialog: it is resolved ('@@@@' stands for 'TEXT' and '----' for
// '7QSE'); a name not found as given gets the type's extension; 0. With an empty path,
// the open dialog: 0 with the chosen path, kDocumentCancelled (and an empty path) when
// nothing was chosen. -37 for a path that does not fit. With `setDocument` "DOCUMENT"
// takes the path (empty too).
int16_t SelectDocumentToOpen(StringPtr path, OSType selector, bool setDocument, DocumentReply* reply,
                             ConstStringPtr defaultName, bool parentToFront);
// The open dialog of a selector with an extra push button (`buttonText`, UTF-8) for the
// caller's other choice: 0 with the chosen native path, kDocumentButtonPressed when the
// button closed the dialog, kDocumentCancelled when nothing was chosen.
inline constexpr int16_t kDocumentButtonPressed = 2;
int16_t SelectDocumentToOpenOrButton(OSType selector, const std::string& buttonText, std::string* native);
// With an empty name or `ask`, the save dialog (it starts in the name's folder with the
// name when both are given): 0 with the chosen path, kDocumentCancelled when nothing
// was chosen. Otherwise the name is resolved (*error the resolution's result: 0, -43
// when the file is not there yet, -120 when its folder is missing) and, for a type,
// a last part without "." gets the type's extension. The type defaults to 'TEXT';
// *error starts at kDocumentNotResolved.
// `prompt`, when given, is the dialog's prompt instead.
int16_t SelectDocumentToCreate(StringPtr path, ConstStringPtr defaultName, bool ask, OSType fileType,
                               bool setDocument, DocumentReply* reply, bool typePrompt, OSErr* error,
                               ConstStringPtr prompt = nullptr);
// The two shortcuts: no default name, "DOCUMENT" set, no reply, the type prompt;
// without asking (a name is resolved) and always asking.
int16_t CreateDocumentNamed(StringPtr path, OSType fileType);
int16_t CreateDocumentAsking(StringPtr path, OSType fileType);

// The file type of a file: its recorded type (the extended attribute), else the type
// of its extension; 0 when neither tells.
OSType FileTypeOfPath(const std::string& nativePath);
