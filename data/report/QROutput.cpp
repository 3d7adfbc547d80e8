/*
 * Gives report outputs their shared behaviour: defaults for cells an output ignores, text and font
 * lookup for cells, the write-failure message and the saved form of an output. An array passed to
 * WriteCell or MeasureCell belongs to the callee, so the defaults delete it. WriteChunk stores the
 * kind before the settings; ReadReportOutput needs that order, as the kind picks the class that
 * then reads its own settings.
 */
#include "data/report/QROutput.h"

#include "data/print/PrinterOwnership.h"
#include "data/io/DirectImportExport.h"
#include "data/report/QRDocument.h"
#include "framework/core/VString.h"
#include "framework/core/VValue.h"
#include "framework/files/VIFFFile.h"
#include "language/commands/CommandArguments.h"
#include "framework/core/VEngine.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"

#include <cstring>

#include <memory>
#include <vector>

namespace {

std::string ToStd(const VString& s)
{
    // Leaves room for two bytes per character and a terminator; the returned string ends at the
    // first zero byte.
    std::vector<char> buffer(size_t(s.GetLength()) * 2 + 2);
    s.ToCString(buffer.data(), int32_t(buffer.size()), kCharSetAnsi);
    return buffer.data();
}

} // namespace

void CQR_Output::WriteCell(CGenValueArray* values, CQR_Column*, int16_t, bool) { delete values; }

void CQR_Output::WriteValueCell(const VValue* value, CQR_Column* column, int16_t line, bool repeated)
{
    auto* values = new CGenValueArray();
    // WriteCell takes the array, so it gets a clone and the lent value stays with the caller; a
    // null value becomes a null entry, which CellText shows as nothing.
    values->Append(value ? value->Clone() : nullptr);
    WriteCell(values, column, line, repeated);
}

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
        // The return is added before the null check, so a null entry keeps its place: "a", null,
        // "b" gives a, two returns, b.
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

std::string CQR_Output::FormatCellValue(const VValue* value, const CQR_Column* column, int16_t line)
{
    if (!value)
        return {};
    const bool plain = line > 1 && value->GetKind() == kValueString;
    return FormatReportValue(value, plain || !column ? std::string() : column->FormatValue(true));
}

int32_t CQR_Output::ColumnIndexOf(const CQR_Column* column) const
{
    for (int32_t i = 0; i < fDocument->ColumnCount(); ++i)
        if (fDocument->Column(i) == column)
            return i;
    return -1;
}

const CQR_FontInfo& CQR_Output::ColumnFont(const CQR_Column* column, int16_t line) const
{
    static const CQR_FontInfo kDefault;
    const CQR_FontInfo* font = fDocument->GetFont(ColumnIndexOf(column), line < 0 ? 0 : line);
    return font ? *font : kDefault;
}

std::string CQR_Output::InDatabaseFolder(const std::string& path)
{
    if (path.empty() || path.find('/') != std::string::npos)
        return path;
    // The report's texts are ANSI; the folder of the open structure file.
    return DirectDocumentPath(path, true);
}

void CQR_Output::TellWriteFailed(const std::string& path, int error)
{
    SetOK(false);
    std::string text = "The report could not be written to " + path + ": " + std::strerror(error);
    // A Str255 has a single length byte, so the text is cut to 255 bytes before its size is stored
    // there.
    if (text.size() > 255)
        text.resize(255);
    Str255 message = {uint8_t(text.size())};
    std::memcpy(message + 1, text.data(), text.size());
    AlertDialog(message);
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
    // On a failed read the unique_ptr deletes the partly read output; on success release hands it
    // to the caller, who then owns it.
    if (output->ReadSettings(file) != 0)
        return nullptr;
    return output.release();
}
