#include "data/report/QROutput.h"

#include "data/print/PrinterOwnership.h"
#include "data/report/QRDocument.h"
#include "framework/core/VString.h"
#include "framework/core/VValue.h"
#include "framework/files/VIFFFile.h"
#include "language/commands/CommandArguments.h"
#include "toolbox/Memory.h"

#include <memory>
#include <vector>

namespace {

std::string ToStd(const VString& s)
{
    std::vector<char> buffer(size_t(s.GetLength()) * 2 + 2);
    s.ToCString(buffer.data(), int32_t(buffer.size()), kCharSetAnsi);
    return buffer.data();
}

// The destinations whose own code comes later refuse a run: OK becomes 0.
bool RefuseRun()
{
    SetOK(false);
    return false;
}

} // namespace

void CQR_Output::WriteCell(CGenValueArray* values, CQR_Column*, int16_t, bool) { delete values; }

void CQR_Output::MeasureCell(CGenValueArray* values, CQR_Column*, int16_t, bool, int32_t*, int32_t*)
{
    delete values;
}

void CQR_Output::SetPrintRecord(Handle record)
{
    if (record)
        TbHandleDispose(record);
}

std::string CQR_Output::CellText(const CGenValueArray* values)
{
    std::string out;
    if (!values)
        return out;
    for (int32_t i = 0; i < values->Count(); ++i) {
        if (i > 0)
            out += '\r';
        if (const VValue* v = values->At(i)) {
            VStr<255> s;
            v->ConvertInto(s);
            out += ToStd(s);
        }
    }
    return out;
}

int32_t CQR_Output::WriteChunk(CIFF_File& file) const
{
    int32_t r = file.BeginChunk(kQROutputChunk, kIFFSizeUnknown);
    if (r == 0)
        r = file.WriteLong(Kind());
    if (r == 0)
        r = WriteSettings(file);
    if (r == 0)
        r = file.EndChunk();
    return r;
}

// ---- text file

CQR_FileOutput::CQR_FileOutput(CQR_Document* document, std::string path)
    : CQR_Output(document), fPath(std::move(path))
{
}

bool CQR_FileOutput::Open() { return RefuseRun(); }

int32_t CQR_FileOutput::WriteSettings(CIFF_File& file) const
{
    int32_t r = file.WriteString(VStr<255>(fieldDelimiter.c_str()));
    if (r == 0)
        r = file.WriteString(VStr<255>(recordDelimiter.c_str()));
    return r;
}

int32_t CQR_FileOutput::ReadSettings(CIFF_File& file)
{
    VStr<255> field, record;
    if (int32_t r = file.ReadString(field))
        return r;
    if (int32_t r = file.ReadString(record))
        return r;
    fieldDelimiter = ToStd(field);
    recordDelimiter = ToStd(record);
    return 0;
}

bool CQR_Graph_Output::Open() { return RefuseRun(); }
bool CQR_GridbookOutput::Open() { return RefuseRun(); }

// ---- HTML

CQR_HTML_Output::CQR_HTML_Output(CQR_Document* document, std::string path)
    : CQR_Output(document), fPath(std::move(path))
{
}

bool CQR_HTML_Output::Open() { return RefuseRun(); }

int32_t CQR_HTML_Output::WriteSettings(CIFF_File& file) const
{
    // A template longer than one string is cut into strings of 255 characters.
    int32_t parts = int32_t((fTemplate.size() + 254) / 255);
    int32_t r = file.WriteLong(parts);
    for (int32_t i = 0; r == 0 && i < parts; ++i)
        r = file.WriteString(VStr<255>(fTemplate.substr(size_t(i) * 255, 255).c_str()));
    return r;
}

int32_t CQR_HTML_Output::ReadSettings(CIFF_File& file)
{
    int32_t parts = 0;
    if (int32_t r = file.ReadLongs(&parts, 4))
        return r;
    if (parts < 0 || parts > 4096)
        return kIFFBadFile;
    std::string text;
    for (int32_t i = 0; i < parts; ++i) {
        VStr<255> s;
        if (int32_t r = file.ReadString(s))
            return r;
        text += ToStd(s);
    }
    fTemplate = text;
    return 0;
}

CQR_Output* ReadReportOutput(CQR_Document* document, CIFF_File& file)
{
    int32_t kind = 0;
    if (file.ReadLongs(&kind, 4) != 0)
        return nullptr;
    std::unique_ptr<CQR_Output> output;
    switch (kind) {
    case kQROutputPrinter: output = std::make_unique<CQR_Printer_Output>(document, false, true); break;
    case kQROutputFile: output = std::make_unique<CQR_FileOutput>(document, ""); break;
    case kQROutputGraph: output = std::make_unique<CQR_Graph_Output>(document); break;
    case kQROutputGridbook: output = std::make_unique<CQR_GridbookOutput>(document); break;
    case kQROutputHTML: output = std::make_unique<CQR_HTML_Output>(document, ""); break;
    default: return nullptr;
    }
    if (output->ReadSettings(file) != 0)
        return nullptr;
    return output.release();
}
