// The output of a report run: the computation drives one of these through open,
// pages, a title row, rows of cells and close, and never draws or writes itself.
// Output line numbers: -1 the title row, 1 the detail line, 2 + k the break line of
// level k; in a cross table 2 heading, 3 data rows, 4 total row.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

class CGenValueArray;
class CIFF_File;
class CQR_Column;
class CQR_Document;
class VPainter;
class VValue;

// The kinds, also the commands of the builder's destination menu.
enum : int32_t {
    kQROutputPrinter = 2500,
    kQROutputFile = 2501,
    kQROutputGraph = 2502,
    kQROutputGridbook = 2503,
    kQROutputHTML = 2504,
};

constexpr OSType kQROutputChunk = MakeOSType('O', 'u', 't', 'p');

class CQR_Output {
public:
    explicit CQR_Output(CQR_Document* document) : fDocument(document) {}
    virtual ~CQR_Output() = default;
    CQR_Output(const CQR_Output&) = delete;
    CQR_Output& operator=(const CQR_Output&) = delete;

    virtual bool DoesNotFit(int16_t /*height*/) { return false; }
    virtual bool Open() = 0;
    virtual void Close() {}
    virtual bool OpenPage()
    {
        fPageOpen = true;
        return true;
    }
    virtual void ClosePage() { fPageOpen = false; }
    virtual bool IsPageOpen() { return fPageOpen; }
    virtual void ClearRow() {}
    virtual void DrawCell(const VValue* /*value*/, CQR_Column* /*column*/, int16_t /*line*/, bool /*first*/,
        bool /*last*/)
    {
    }
    virtual void MeasureTitleCell(const VValue*, CQR_Column*, int16_t, int32_t* /*width*/, int32_t* /*height*/) {}
    virtual void EndTitleRow() {}
    virtual void StartRow(int16_t /*line*/) {}
    // Takes the array (null: an empty cell) and deletes it.
    virtual void WriteCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated);
    virtual void MeasureCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated,
        int32_t* width, int32_t* height);
    virtual int32_t GetRowHeight() { return 0; }
    virtual void EndRow() {}
    virtual int32_t ReservedQuery() { return 0; }
    virtual void AddSpace(int32_t /*points*/) {}
    virtual void SetTemplate(const std::string& /*text*/) {}
    virtual std::string GetTemplate() { return {}; }
    virtual int32_t Kind() const = 0;
    virtual bool CanSetUpPage() { return false; }
    virtual bool HasHeadersFooters() { return false; }
    virtual bool SetUpPage() { return false; }
    virtual void GetDestination(std::string& out) { out.clear(); }
    virtual int32_t ReadSettings(CIFF_File& /*file*/) { return 0; }
    virtual VPainter* GetMeasuringPainter() { return nullptr; }
    virtual Handle GetPrintRecord() { return nullptr; }
    // Takes the handle.
    virtual void SetPrintRecord(Handle record);
    virtual int16_t IsCancelled() { return 0; }
    virtual int32_t GetPageWidth() { return 0; }
    virtual int32_t WriteSettings(CIFF_File& /*file*/) const { return 0; }

    // An 'Outp' chunk: the kind as a 32-bit integer, then the output's settings.
    int32_t WriteChunk(CIFF_File& file) const;

    CQR_Document* Document() const { return fDocument; }

protected:
    // What a cell of the array shows as text (the values joined by returns).
    static std::string CellText(const CGenValueArray* values);

private:
    CQR_Document* fDocument;
    bool fPageOpen = false;
};

// The printer; the preview is the same output that shows the pages on screen. It
// holds a print record (the 120-byte layout of toolbox/PrintRecord.h).
class CQR_Printer_Output : public CQR_Output {
public:
    CQR_Printer_Output(CQR_Document* document, bool preview, bool askPrintDialog);
    ~CQR_Printer_Output() override;
    bool Open() override;
    int32_t Kind() const override { return kQROutputPrinter; }
    bool CanSetUpPage() override { return true; }
    bool HasHeadersFooters() override { return true; }
    void GetDestination(std::string& out) override { out = fPreview ? "" : "*"; }
    Handle GetPrintRecord() override { return fPrintRecord; }
    void SetPrintRecord(Handle record) override;
    bool IsPreview() const { return fPreview; }
    bool AsksPrintDialog() const { return fAskPrintDialog; }

private:
    Handle fPrintRecord = nullptr;
    bool fPreview;
    bool fAskPrintDialog;
};

class CQR_FileOutput : public CQR_Output {
public:
    CQR_FileOutput(CQR_Document* document, std::string path);
    bool Open() override;
    int32_t Kind() const override { return kQROutputFile; }
    void GetDestination(std::string& out) override { out = fPath; }
    int32_t ReadSettings(CIFF_File& file) override;
    int32_t WriteSettings(CIFF_File& file) const override;
    std::string fieldDelimiter = "\t", recordDelimiter = "\r";

private:
    std::string fPath;
};

class CQR_Graph_Output : public CQR_Output {
public:
    using CQR_Output::CQR_Output;
    bool Open() override;
    int32_t Kind() const override { return kQROutputGraph; }
};

class CQR_GridbookOutput : public CQR_Output {
public:
    using CQR_Output::CQR_Output;
    bool Open() override;
    int32_t Kind() const override { return kQROutputGridbook; }
};

class CQR_HTML_Output : public CQR_Output {
public:
    CQR_HTML_Output(CQR_Document* document, std::string path);
    bool Open() override;
    int32_t Kind() const override { return kQROutputHTML; }
    void SetTemplate(const std::string& text) override { fTemplate = text; }
    std::string GetTemplate() override { return fTemplate; }
    void GetDestination(std::string& out) override { out = fPath; }
    int32_t ReadSettings(CIFF_File& file) override;
    int32_t WriteSettings(CIFF_File& file) const override;

private:
    std::string fPath;
    std::string fTemplate;
};

// A new output of the kind read from an open 'Outp' chunk, with its settings; null
// for an unknown kind or a failed read.
CQR_Output* ReadReportOutput(CQR_Document* document, CIFF_File& file);
