// The layer's print manager: the print record filled from the system's printer, the
// print service, documents and pages, the page set-up and print-job dialogs, and the
// error word.
//
// It sits on the printer device of host/Gdi.h and the printers of host/Printing.h: a
// document is one PDF document of that device, sent where the destination says
// (kind 1 the printer, whose command hands it on; kind 2 a named file). A record's
// measures are 72 units to the inch, its page rectangle the printable area with (0, 0)
// at its corner and its paper rectangle the sheet around it; the device draws at 600
// dots per inch, so every coordinate is scaled by 600 / 72 on the way.
//
// The port a document hands out has no pixels: its drawing routines draw on the
// device, so strings stay PDF text, shapes become paths and bit copies images.
//
// The record's private words (from offset 82, toolbox/PrintRecord.h) keep the paper
// code, the orientation and a mark that the layer filled the record.
#pragma once

#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

// The error word: 0, or the code of the last failed step; 128 is the abort code.
constexpr int16_t kTbPrintAbort = 128;
// The error of a step the device refused (no printer, a file that cannot be made).
constexpr int16_t kTbPrintDeviceError = -27;
int16_t TbPrintErrorGet();
void TbPrintErrorSet(int16_t error);
// Why the last step failed, for the user (empty after a success).
std::string TbPrintErrorText();

// The service. Opening counts up (every open is matched by a close); the error word is
// cleared when the first open finds a printer and set to kTbPrintDeviceError when the
// system has none.
void TbPrintServiceOpen();
void TbPrintServiceClose();
bool TbPrintServiceIsOpen();

// A record for the default printer and its default paper: version 3, resolutions 72,
// page and paper rectangles, first page 1, last page 9999, copies 1. False (the record
// untouched) for a handle shorter than 120 bytes.
bool TbPrintRecordReset(Handle record);
// Puts a record right against the printer: a record the layer did not fill, or whose
// paper the printer lacks, is reset; the rectangles are made again from its paper and
// orientation. Answers true when it changed the record.
bool TbPrintRecordValidate(Handle record);
// Paper code (host/Printing.h's codes: 1 Letter, 5 Legal, 9 A4) and orientation.
bool TbPrintRecordSetPaper(Handle record, int16_t paperCode, bool landscape);
int16_t TbPrintRecordPaperCode(Handle record);
bool TbPrintRecordLandscape(Handle record);

// A record is being copied, or is about to be disposed of. The layer attaches nothing
// to a record outside its bytes, so both leave it as it is; callers pair them.
void TbPrintRecordRetain(Handle record);
void TbPrintRecordRelease(Handle record);
inline void TbOrd5038(Handle record) { TbPrintRecordRetain(record); }

// The dialogs, through the printers' dialogs of host/Printing.h (internal forms of the
// dialog provider). Page set-up takes paper and orientation; the job dialog the page
// range and copies, and with `preview` given also the choice to preview ("preview",
// "1" or "0"), whose state it starts at and is written back on acceptance. True when
// the user confirmed; the record changes only then.
bool TbPrintDialogForPage(Handle record);
bool TbPrintDialogForJob(Handle record, bool* preview = nullptr);

// Where documents go: kind 1 the printer (its spool folder and command), kind 2 the
// file at `path`. Kind 1 is the start.
void TbPrintDestinationSet(int16_t kind, const std::string& path);
int16_t TbPrintDestinationKind();
std::string TbPrintDestinationPath();
// The file the last document closed was written to.
std::string TbPrintLastOutputFile();
// The same when the document went to the printer and stays in its spool folder (a
// printer without a command); empty otherwise.
std::string TbPrintLastSpooledFile();
// Pages of the open or last document.
int32_t TbPrintDocumentPageCount();

// The printer documents go to: the one chosen (an empty name goes back to the
// default printer); false, nothing changed, for a name no printer has. The name of the
// printer in use.
bool TbPrintPrinterChoose(const std::string& device);
std::string TbPrintPrinterName();

// The name the next document opened takes (Mac Roman, length-prefixed); emptied when
// a document opens.
void TbPrintDocNameSet(ConstStringPtr name);
// Requests of the printer's extensions: 7 comes before every document open and asks
// nothing of a PDF printer. Answers 0.
int32_t TbPrintExtensionRequest(int32_t request);
// Opens a document for the record: its port (current from now on), or null with the
// error word set. One document at a time.
TbPort* TbPrintDocOpen(Handle record);
// Ends the document: written (and handed on) unless the error word holds the abort
// code or a page failed, in which case it is dropped. The port is closed.
void TbPrintDocClose(TbPort* port);
bool TbPrintDocIsOpen();
void TbPrintPageOpen(TbPort* port);
void TbPrintPageClose(TbPort* port);
// A spooled document printed afterwards: documents here are never spooled, so it
// does nothing.
void TbPrintSpoolFile(Handle record);
// True for the port of the open document.
bool TbIsPrintDocumentPort(const TbPort* port);
// The printer device of the open document while a page is open (null otherwise):
// what a printer painter draws on, in the device's 600 dots to the inch.
gdi::HDC TbPrintDocumentDevice(const TbPort* port);

// The drawing-routine replacements the program installs for its own drawing: a
// stored flag (on from the start) that print dialogs take off around the printer's
// dialogs and the document's close.
void TbDrawingReplacementsSet(bool installed);
bool TbDrawingReplacementsInstalled();

// ---- Recorded pages
//
// A page drawn into a recording port is kept as a picture: a handle whose block is
// "7QPG", the frame (top, left, bottom, right as 16-bit words) and the drawing calls,
// each kind, length and fields. Drawing one plays the calls into the current port,
// scaled from the frame to the destination rectangle.
struct TbPageRecorder;
// Opens a port that records what is drawn in it (current from now on); frame is the
// picture's frame in the port's coordinates.
TbPageRecorder* TbPageRecordBegin(const TbRect& frame);
TbPort* TbPageRecorderPort(TbPageRecorder* recorder);
// Ends the recording and frees the recorder and its port: the picture, or null when
// memory ran out.
Handle TbPageRecordEnd(TbPageRecorder* recorder);
// Drops a recording.
void TbPageRecordAbort(TbPageRecorder* recorder);
// False for a handle that is not a recorded page (or purged).
bool TbPageIsRecorded(Handle page);
TbRect TbPageFrame(Handle page);
void TbPageDraw(Handle page, const TbRect& dest);
// The texts drawn in a page, in order (tests and the preview's look-up).
std::string TbPageTexts(Handle page);
