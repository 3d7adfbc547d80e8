// The printers of the system and their settings, in the Win32 printing model the print
// session is written against: the driver settings block (DEVMODEA) and the names block
// (DEVNAMES), opening a printer and merging settings with its driver, the page set-up
// and print dialogs, and the paper forms the driver knows. The printer device context
// itself is host/Gdi.h's (CreateDCA, StartDocA, ...).
//
// Every printer prints to PDF (a cairo PDF surface, host/Gdi.cpp). The built-in printer
// "7Q PDF" always exists; others are named in the settings store, each a key
//   SOFTWARE\7Q\Printing\Printers\<device name>
// with optional values (uint32 unless said):
//   PaperSize                  paper code of the driver's default (9, A4)
//   PaperWidth, PaperLength    its size in tenths of a millimetre for code 0
//   Orientation                1 portrait, 2 landscape
//   MarginLeft, MarginTop, MarginRight, MarginBottom
//                              the unprintable border in hundredths of a millimetre (0)
//   Command (string)           the program a finished document is handed to, as a
//                              command line (split without a shell, host/Process.h);
//                              the document's file is appended as one more argument.
//                              An argument "%copies" is replaced by the count of
//                              copies asked (the file then holds one copy); without
//                              it the file holds every copy. Empty: the document
//                              stays in the spool folder.
// The built-in printer reads the same key under its own name. The queues of the
// system's print server (CUPS, loaded when the machine has it) join the printers when
// the server answers: a queue the settings do not name is a printer with the defaults
// above whose Command is "lp -d <queue>". The default printer is
// the string value "device" of SOFTWARE\7Q\Printing: "device,driver,port" (the text
// before the first comma is the device name, between the first and the second the
// driver name); missing, it is "7Q PDF,winspool,FILE:"; an empty text means no
// default printer.
//
// DEVMODEA is kept byte for byte as Win32 lays it out (156 bytes, no driver extra),
// since print settings store it (framework/graphics/VPrintSession.h). DEVNAMES is the
// four 16-bit offsets (driver, device, output, default flag) followed by the three
// zero-ended names.
#pragma once

#include "host/Gdi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gdi {

struct DEVMODEA {
    char dmDeviceName[32];
    uint16_t dmSpecVersion, dmDriverVersion, dmSize, dmDriverExtra;
    uint32_t dmFields;
    int16_t dmOrientation, dmPaperSize, dmPaperLength, dmPaperWidth, dmScale, dmCopies, dmDefaultSource,
        dmPrintQuality;
    int16_t dmColor, dmDuplex, dmYResolution, dmTTOption, dmCollate;
    char dmFormName[32];
    uint16_t dmLogPixels;
    uint32_t dmBitsPerPel, dmPelsWidth, dmPelsHeight, dmNup, dmDisplayFrequency, dmICMMethod, dmICMIntent,
        dmMediaType, dmDitherType, dmReserved1, dmReserved2, dmPanningWidth, dmPanningHeight;
};
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA keeps the size of its record");
static_assert(offsetof(DEVMODEA, dmFields) == 40 && offsetof(DEVMODEA, dmOrientation) == 44
        && offsetof(DEVMODEA, dmColor) == 60 && offsetof(DEVMODEA, dmFormName) == 70
        && offsetof(DEVMODEA, dmLogPixels) == 102 && offsetof(DEVMODEA, dmICMMethod) == 124
        && offsetof(DEVMODEA, dmDitherType) == 136,
    "DEVMODEA keeps the Win32 offsets");

// The field bits of dmFields.
enum : uint32_t {
    DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_PAPERLENGTH = 0x4, DM_PAPERWIDTH = 0x8, DM_SCALE = 0x10,
    DM_COPIES = 0x100, DM_DEFAULTSOURCE = 0x200, DM_PRINTQUALITY = 0x400, DM_COLOR = 0x800, DM_DUPLEX = 0x1000,
    DM_YRESOLUTION = 0x2000, DM_TTOPTION = 0x4000, DM_COLLATE = 0x8000, DM_FORMNAME = 0x10000,
    DM_ICMMETHOD = 0x800000, DM_ICMINTENT = 0x1000000, DM_MEDIATYPE = 0x2000000, DM_DITHERTYPE = 0x4000000,
};
enum : int16_t { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2, DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2,
    DMBIN_AUTO = 7, DMDUP_SIMPLEX = 1 };
// DocumentPropertiesA's modes and answers.
enum : uint32_t { DM_OUT_BUFFER = 2, DM_IN_PROMPT = 4, DM_IN_BUFFER = 8 };
constexpr int32_t IDOK = 1, IDCANCEL = 2;
constexpr uint32_t PRINTER_ACCESS_USE = 8;

// The printer every installation has.
inline constexpr const char* kBuiltInPrinter = "7Q PDF";
inline constexpr const char* kPrinterDriver = "winspool";
// The printer resolution of every device: the logical 600 dots per inch of the PDF.
constexpr int32_t kPrinterDpi = 600;

// One printer as the settings describe it (sizes in 1/100 mm, paper in tenths).
struct PrinterDescription {
    std::string device;
    int16_t paperCode = 9;
    int16_t paperWidth = 0, paperLength = 0;
    int16_t orientation = DMORIENT_PORTRAIT;
    int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    std::string command;
};
// False for a device name no printer has.
bool FindPrinter(const std::string& device, PrinterDescription* out);
// The device names of every printer: the built-in one first, then those the settings
// name, in their order, then the server's queues the settings do not name.
std::vector<std::string> ListPrinters();
// The queue names the print server answers (none without a server or its library),
// those a device name cannot hold left out.
std::vector<std::string> ListServerQueues();
// Tests answer for the server: `queues` stands in for it until it is reset (empty).
void SetServerQueuesForTesting(std::vector<std::string> (*queues)());
// The default printer's profile text, "device,driver,port"; empty without one.
std::string GetDefaultPrinterProfile();
// The portrait width and height (1/100 mm) of a paper code, 0 x 0 for a code without a
// size (codes 24 to 26, 48, 49 and those outside 1 to 68): the driver's forms, which
// are the paper table of the whole program.
void PaperFormSize(int32_t code, int32_t* width, int32_t* height);
// The driver's defaults for the printer, as DocumentPropertiesA gives them.
void DefaultDevMode(const PrinterDescription& printer, DEVMODEA* mode);
// The page a settings block prints on: the paper (exchanged in landscape) and the
// unprintable border, in 1/100 mm, at the block's scale (the physical sizes x 100 /
// dmScale, as the driver's device units count them).
struct PageGeometry {
    int32_t paperWidth = 0, paperHeight = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t scale = 100;
    bool landscape = false;
};
PageGeometry PageGeometryOf(const PrinterDescription& printer, const DEVMODEA& mode);

struct PrinterObject;
using HANDLE = PrinterObject*;
bool OpenPrinterA(const char* device, HANDLE* printer, const void* defaults);
bool ClosePrinter(HANDLE printer);
// Mode 0: the size of the settings block (156). With DM_OUT_BUFFER: the driver's
// settings into `out`, merged first with the fields of `in` that its dmFields names
// when DM_IN_BUFFER is given; answers IDOK. -1 for an unknown printer.
int32_t DocumentPropertiesA(intptr_t owner, HANDLE printer, const char* device, DEVMODEA* out, const DEVMODEA* in,
    uint32_t mode);

// The fields of `in` that its dmFields names go into `out` (their bits set there),
// then what the driver cannot print is put right: a scale and copies of at least 1, a
// known orientation, a paper code of 0 or more.
void MergeDevModeFields(DEVMODEA& out, const DEVMODEA& in);

// DEVNAMES blocks.
std::vector<uint8_t> MakeDevNames(const std::string& driver, const std::string& device, const std::string& output);
// The names of a block; empty when the block does not hold them.
std::string DevNamesDriver(const std::vector<uint8_t>& names);
std::string DevNamesDevice(const std::vector<uint8_t>& names);

// ---- The page set-up and print dialogs
//
// Internal dialog forms run through the dialog provider (host/DialogProvider.h), which
// scripts them in tests and answers Cancel when nothing answers. Every variable is a
// decimal text.
//   "PageSetup": printer (its device name), paperCode, paperWidth, paperHeight (1/100
//     mm, as the page is physically), orientation (1 or 2), marginLeft, marginTop,
//     marginRight, marginBottom (1/100 mm), scale (percent); and the radio buttons
//     paperA4, paperLetter, paperLegal, orientPortrait and orientLandscape ("1" the
//     one on): one turned on in the dialog chooses that paper or orientation.
//   "Print": printer, fromPage and toPage (the range; both empty: every page, one
//     empty: from the first or to the last page), allPages ("1": every page, "0": the
//     range; shown as the range is, turned to "1" it prints every page), minPage,
//     maxPage, copies, printToFile ("1" or "0"), and preview ("1" or "0") when the
//     caller offers it. A range or a count of copies that is not a number from 1 on
//     (the first page no later than the last, at most 9999 copies) is told in an
//     alert and the dialog answers as cancelled.
// Accepted, the settings block takes what the user chose (another printer is looked
// up by its name and its settings become the block's, then the choices are merged).
// Without a display to ask on (the scripted provider in use and no step of its script
// waiting) a dialog takes what it shows, the settings' defaults, as accepted.
inline constexpr const char* kPageSetupForm = "PageSetup";
inline constexpr const char* kPrintForm = "Print";

enum : uint32_t { PSD_MARGINS = 0x2, PSD_INHUNDREDTHSOFMILLIMETERS = 0x8 };
struct PAGESETUPDLG {
    intptr_t hwndOwner = 0;
    DEVMODEA* devMode = nullptr;               // in and out
    std::vector<uint8_t>* devNames = nullptr;  // in and out
    uint32_t flags = 0;
    POINT ptPaperSize { 0, 0 };
    RECT rtMinMargin { 0, 0, 0, 0 };
    RECT rtMargin { 0, 0, 0, 0 };
};
bool PageSetupDlgA(PAGESETUPDLG* dialog);

enum : uint32_t { PD_PAGENUMS = 0x2, PD_NOSELECTION = 0x4, PD_PRINTTOFILE = 0x20, PD_RETURNDC = 0x100,
    PD_USEDEVMODECOPIESANDCOLLATE = 0x40000 };
struct PRINTDLG {
    intptr_t hwndOwner = 0;
    DEVMODEA* devMode = nullptr;
    std::vector<uint8_t>* devNames = nullptr;
    HDC hDC = nullptr;                          // out with PD_RETURNDC (the caller's)
    uint32_t flags = 0;
    uint16_t nFromPage = 1, nToPage = 1, nMinPage = 1, nMaxPage = 1, nCopies = 1;
    // In and out when given: the choice to preview instead of printing (the form's
    // "preview", "1" or "0").
    bool* preview = nullptr;
};
bool PrintDlgA(PRINTDLG* dialog);

} // namespace gdi
