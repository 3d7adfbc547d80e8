// A chart document's own files: opening and saving it as a 'CTDC' file, the picture
// files it imports and exports ('PICT', a 512-byte header before the picture), the
// save-changes question, the file dialogs and the File menu of a chart document.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

inline constexpr uint32_t kChartPictureFileType = 0x50494354; // 'PICT'
inline constexpr int32_t kChartPictureFileHeader = 512;

// Reads the file into a fresh state: the document's contents are replaced only when
// the file was read whole; a failure leaves it as it was. On success the file becomes
// the document's, the modified flag is cleared and, when asked, the title follows.
int16_t ChartOpenDocumentFile(ChartDocument& doc, const std::string& path, bool setTitle);
// 'CTDC': the document file, made the document's own. Any other type exports the
// objects (the selection's with `selectionOnly`) as a picture file: 15 without a
// selection, 16 with nothing in it, 17 for a type that is not the picture type.
int16_t ChartWriteDocumentAs(ChartDocument& doc, bool setTitle, bool selectionOnly, uint32_t fileType,
    const std::string& path);
// Writes the document into its own file (-43 when it has none).
int16_t ChartSaveToFile(ChartDocument& doc);
// The path of the document's file, empty when it has none; the name shown for it.
std::string ChartDocumentFilePath(const ChartDocument& doc);
std::string ChartDocumentName(const ChartDocument& doc);

// A picture file: the header skipped and the picture's size and frame turned to this
// machine's order. A file of 512 bytes or less holds no picture: null and error 0.
Handle ChartReadPictureFile(const std::string& path, int16_t* error);
// The objects of the list recorded as a picture and written whole behind the zeroed
// header (a failure keeps the old file); 17 for a type other than the picture type.
int16_t ChartWritePictureFile(ChartDocument& doc, uint32_t fileType, const std::string& path, Handle list);

// The save-changes form: 0 none (no form), 1 save, 2 cancel, 3 discard.
int16_t ChartSaveChangesQuestion(ChartDocument& doc, bool allowCancel);
// Asks (when the document wants to be asked and is modified) and saves when told:
// true when the caller may go on; `cancelled` set when the user kept the document.
bool ChartAskSaveChanges(ChartDocument& doc, bool forClosing, bool* cancelled, bool allowCancel = true);
// The copy handed to the host (call 127 asks whether it exists, 101 takes it) when
// the host saves documents, else written beside as ".9CT".
int16_t ChartSaveDocumentFile(ChartDocument& doc);

// After a save into the bound field failed: "ct_AutoSaveError" offers the ways not
// yet failed (bits of `failed`: 1 picture, 2 data, 4 file), the first of them chosen.
// The answer is the way chosen (1, 2 or 4), 0 when cancelled or none is left.
int16_t ChartAutoSaveChoice(ChartDocument& doc, int16_t failed);

// The file dialogs: false when cancelled.
bool ChartAskOpenFile(uint32_t fileType, std::string* path);
bool ChartAskSaveFile(int16_t promptItem, const std::string& proposed, std::string* path);

// The File menu by item: 1 new, 2 open, 3 import picture, 4 save, 5 save as, 6 export,
// 7 export the selection, 8 save a copy, 10 page setup, 11 print, 12 print with the
// print options, 14 the close request. 0 done, 20 cancelled, else the error.
int16_t ChartFileMenu(ChartDocument& doc, int16_t item);
// The host's request to close the document's window: false without a close box; a
// request before the area's state is known waits (pending) and answers false.
bool ChartCloseRequest(ChartDocument& doc);
// The save question asked when a document's area or window closes.
void ChartInstallFiles();
