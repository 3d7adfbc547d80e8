// Print sessions: one set of printer settings (printer, paper, orientation, scale,
// margins, page range, copies, destination), the page set-up and print dialogs over
// them, their stream form, and the print job that hands out a printer painter page by
// page. VPrintSession_Root is the part without a printer (settings, sizes, the stream,
// printer ownership); VPrintSession adds the driver settings block (DEVMODEA) and
// names block (DEVNAMES) of host/Printing.h, the dialogs and the printer device of
// host/Gdi.h, which prints to PDF at 600 dots per inch.
//
// Sizes are hundredths of a millimetre of the page as the application sees it: the
// physical paper x 100 / scale, width and height exchanged in landscape. The driver
// settings block always holds the physical paper.
//
// Destinations: kind 1 the printer (its spool folder, from which a printer with a
// command hands the document on), kind 2 the file of the destination path.
//
// Print settings in a stream ('XPRI'; integers in the stream's data byte order,
// 32-bit unless said):
//   'XPRI', version 3
//   'UPRI' (no length): paper code (16), landscape (16), paper width, paper height,
//       user margins left, right, top, bottom, scale (16), horizontal and vertical
//       resolution (16 each)
//   the kept platform records, each tag, byte length, bytes: 'MPRI', 'WPRI', 'CPRI'
//   VPrintSession: 'WPRI', 156, the driver settings block as Win32 lays it out
// The record ends where the stream ends or at a tag it does not know (which is left
// unread). A stream whose tag reads byte-reversed was written in the other byte order:
// it is read with the stream's data order switched, and the order is given back
// afterwards. Reading answers 0, or: 301 not print settings (another tag, or a chunk
// that runs past the stream's end or ends inside its fields), 300 settings read but
// not confirmed by a driver (no 'WPRI'), 302 the driver changed what the stream held;
// -3 for a null stream. Any error (301 among them) resets the session to its
// defaults.
//
// Printer ownership: a nesting count over the engine gateway's owner
// (framework/core/VEngine.h); every dialog and job holds the printer while it runs, and
// one refused leaves the session as it was.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VString.h"
#include "host/Printing.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VPainter;
class VPrinterPainter;
class VStream;
class VView;

// The settings GetSettings and SetSettings carry, in this order.
struct VPrintSettingsRecord {
    int16_t paperCode = -1;
    uint8_t landscape = 0;
    int32_t paperWidth = 0, paperHeight = 0;
    int32_t hardwareLeft = 0, hardwareRight = 0, hardwareTop = 0, hardwareBottom = 0;
    int32_t marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    int16_t scale = 100;
    int16_t horizontalResolution = 0, verticalResolution = 0;

    bool operator==(const VPrintSettingsRecord&) const = default;
};

constexpr OSType kPrintSettingsTag = "XPRI"_os;
constexpr OSType kPrintUserChunk = "UPRI"_os;
constexpr OSType kPrintMacChunk = "MPRI"_os;
constexpr OSType kPrintWindowsChunk = "WPRI"_os;
constexpr OSType kPrintOtherChunk = "CPRI"_os;
constexpr int32_t kPrintSettingsVersion = 3;
enum : int32_t {
    kPrintUnknownChunk = 220,
    kPrintNotConfirmed = 300,
    kPrintNotSettings = 301,
    kPrintSettingsChanged = 302,
};
enum : int16_t { kPrintToPrinter = 1, kPrintToFile = 2 };

class VPrintSession_Root : public VObject {
public:
    VPrintSession_Root();
    ~VPrintSession_Root() override;
    VPrintSession_Root(const VPrintSession_Root&) = delete;
    VPrintSession_Root& operator=(const VPrintSession_Root&) = delete;

    int32_t ReadFromStream(VStream* stream, int32_t param) override;
    int32_t WriteToStream(VStream* stream, int32_t param) override;

    virtual bool Begin();
    virtual void End();
    virtual bool PageSetupDialog(VView* view);
    virtual bool PrintDialog(VView* view);
    virtual void GetDocumentName(VString& name) const;
    virtual void SetFirstPage(int32_t page);
    virtual void SetLastPage(int32_t page);
    virtual void SetCopies(int32_t copies);
    virtual void SetMaxPage(int32_t page);
    virtual void SetDocumentName(const VString& name);
    // The painter of the job's first page (the session's), or null.
    virtual VPrinterPainter* StartJob(const VString& documentName);
    // Ends the job; false when writing or handing on the document failed (the reason
    // in GetJobError, and told to the user).
    virtual bool EndJob();
    // Ends the page and starts the next one: false without a job, when the page cannot
    // be ended, and when the pages to print are used up (then true is answered for the
    // last one's end and no page is started).
    virtual bool NextPage();
    virtual int16_t GetPaperCode() const { return fPaperCode; }
    virtual bool IsLandscape() const { return fLandscape != 0; }
    virtual void SetLandscape(bool landscape);
    virtual int16_t GetScale() const { return fScale; }
    // Every size and margin takes old scale / new scale; values of 0 or below are
    // ignored.
    virtual void SetScale(int16_t scale);
    virtual int16_t GetPaperSource() const { return 0; }
    virtual void SetPaperSource(int16_t source);
    virtual int16_t GetColorMode() const { return -1; }
    virtual void SetColorMode(int16_t mode);
    virtual void SetDuplex(int16_t duplex);
    virtual int16_t GetDuplex() const { return -1; }
    virtual void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual void GetMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;
    virtual void SetMarginsScaled(int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual void GetMarginsScaled(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;
    virtual void GetPaperSize(int32_t* width, int32_t* height) const;
    // The paper less both hardware margins.
    virtual void GetPrintableSize(int32_t* width, int32_t* height) const;
    virtual void GetHardwareMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;
    // The same x scale / 100 in integers: the physical paper.
    virtual void GetPaperSizeScaled(int32_t* width, int32_t* height) const;
    virtual void GetPrintableSizeScaled(int32_t* width, int32_t* height) const;
    virtual void GetHardwareMarginsScaled(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;
    virtual void GetSettings(VPrintSettingsRecord& record) const;
    virtual void SetSettings(const VPrintSettingsRecord& record);
    virtual void ClampMargins();
    // Screen units (pixels) to a custom paper (code 0).
    virtual void SetCustomPaperSize(int32_t width, int32_t height);
    // Kinds 1 and 2 only.
    virtual void SetDestination(int16_t kind, const VString& path);
    virtual void GetDestination(int16_t* kind, VString& path) const;
    virtual int32_t ReadChunk(VStream* stream, OSType tag, int32_t version);
    virtual int32_t WriteChunks(VStream* stream);
    virtual void Synchronise();
    virtual void ResetToDefaults();
    virtual void AcceptDriverSettings();
    virtual void Clear();
    virtual bool AcquirePrinter(bool wait);
    virtual void ReleasePrinter();
    virtual void TakeSnapshot();

    int32_t GetFirstPage() const { return fFirstPage; }
    int32_t GetLastPage() const { return fLastPage; }
    int32_t GetMaxPage() const { return fMaxPage; }
    int32_t GetCopies() const { return fCopies; }
    int32_t GetCurrentPage() const { return fCurrentPage; }
    int32_t GetPagesToPrint() const { return fPagesToPrint; }
    int16_t GetHorizontalResolution() const { return fHorizontalResolution; }
    int16_t GetVerticalResolution() const { return fVerticalResolution; }
    int32_t GetPrinterOwnership() const { return fOwnership; }
    bool WasPrinterOwner() const { return fWasOwner; }
    bool HasDriverSettingsNewer() const { return fDriverSettingsNewer; }
    bool HasSnapshot() const { return fSnapshotTaken; }
    // The platform record of 'MPRI', 'WPRI' or 'CPRI' as read (empty when none).
    const std::vector<uint8_t>& GetPlatformRecord(OSType tag) const;
    // Why the last job step failed (empty after a success).
    const std::string& GetJobError() const { return fJobError; }

protected:
    // The fields the snapshot compares: paper code, landscape, paper size, hardware
    // margins and scale.
    bool DiffersFromSnapshot() const;
    // The root's part of Synchronise: margins raised to the hardware margins, the
    // platform records dropped when the settings left the snapshot.
    void SynchroniseRoot();
    void ResetRootFields();
    // The user margins 5 mm above the hardware margins, rounded to whole 5 mm.
    void DefaultMargins();
    void KeepJobError(const std::string& text);
    std::vector<uint8_t>* PlatformRecord(OSType tag);
    // Reads a chunk's length and bytes into `bytes`; 0, or kPrintNotSettings when the
    // length is negative or runs past the stream.
    static int32_t ReadRecordBytes(VStream* stream, int32_t length, std::vector<uint8_t>& bytes);

    int16_t fPaperCode = -1;
    uint8_t fLandscape = 0;
    int32_t fPaperWidth = 0, fPaperHeight = 0;
    int32_t fHardwareLeft = 0, fHardwareRight = 0, fHardwareTop = 0, fHardwareBottom = 0;
    int32_t fMarginLeft = 0, fMarginRight = 0, fMarginTop = 0, fMarginBottom = 0;
    int16_t fScale = 100;
    int16_t fHorizontalResolution = 0, fVerticalResolution = 0;
    VPrintSettingsRecord fSnapshot;
    bool fSnapshotTaken = false;
    // Set when a Synchronise found the settings changed from the snapshot.
    bool fSnapshotBroken = false;
    int32_t fFirstPage = 1, fLastPage = -1, fMaxPage = -1, fCopies = 1;
    int32_t fPagesToPrint = 0, fCurrentPage = 0;
    VStr<255> fDocumentName;
    int16_t fDestinationKind = kPrintToPrinter;
    VStr<255> fDestinationPath;
    std::vector<uint8_t> fMacRecord, fWindowsRecord, fOtherRecord;
    int32_t fOwnership = 0;
    bool fWasOwner = false;
    bool fDriverSettingsNewer = false;
    std::string fJobError;
};

class VPrintSession : public VPrintSession_Root {
public:
    // Cleared, then the default printer's settings (ResetToDefaults).
    VPrintSession();
    ~VPrintSession() override;

    bool PageSetupDialog(VView* view) override;
    bool PrintDialog(VView* view) override;
    VPrinterPainter* StartJob(const VString& documentName) override;
    bool EndJob() override;
    bool NextPage() override;
    void SetLandscape(bool landscape) override;
    void SetScale(int16_t scale) override;
    int16_t GetPaperSource() const override;
    void SetPaperSource(int16_t source) override;
    int16_t GetColorMode() const override;
    void SetColorMode(int16_t mode) override;
    void SetDuplex(int16_t duplex) override;
    int16_t GetDuplex() const override;
    int32_t ReadChunk(VStream* stream, OSType tag, int32_t version) override;
    int32_t WriteChunks(VStream* stream) override;
    void Synchronise() override;
    void ResetToDefaults() override;
    void AcceptDriverSettings() override;

    virtual void GetPrinterName(VString& name) const;
    virtual void GetDefaultPrinterNames(VString& device, VString& driver) const;

    // The information device (made once, with the system font selected): painters
    // measure on it. SetInformationContextUser records the painter that uses it and
    // answers whether that changed.
    gdi::HDC GetInformationContext();
    bool SetInformationContextUser(VPainter* painter);
    VPainter* GetInformationContextUser() const { return fInformationUser; }
    // The job's painter, printer device and the file its last document went to.
    VPrinterPainter* GetJobPainter() const { return fPainter; }
    gdi::HDC GetJobDevice() const { return fPrinterDC; }
    bool IsPrinting() const { return fPrinting; }
    const std::string& GetLastOutputFile() const { return fLastOutputFile; }
    // The driver settings block (null without a printer) and the names block.
    const gdi::DEVMODEA* GetDevMode() const { return fDevMode.get(); }
    const std::vector<uint8_t>& GetDevNames() const { return fDevNames; }

private:
    // The paper again from the code or the driver block, at the session's orientation
    // and scale.
    void PaperFromDriver();
    // The session's settings into the driver block, for the fields the driver keeps.
    void WriteSettingsToDevMode(bool withCopies);
    // The block merged with the driver of its printer.
    void MergeWithDriver();
    void DeleteInformationContext();
    // Moves the painter's origin to the paper's corner and sets its zoom.
    void PreparePainter();
    std::string DeviceName() const;

    std::unique_ptr<gdi::DEVMODEA> fDevMode;
    std::vector<uint8_t> fDevNames;
    VPrinterPainter* fPainter = nullptr;
    VPainter* fInformationUser = nullptr;
    gdi::HDC fInformationDC = nullptr;
    gdi::HDC fPrinterDC = nullptr;
    std::string fDeviceName, fDriverName;
    bool fPrinting = false;
    bool fPageOpen = false;
    double fZoomX = 1.0, fZoomY = 1.0;
    std::string fLastOutputFile;
};
