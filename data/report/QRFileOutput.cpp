// The text file output.
#include "data/report/QROutput.h"

#include "data/report/QRDocument.h"
#include "data/report/QREnvironmentRestorer.h"
#include "framework/core/VValue.h"
#include "framework/files/VIFFFile.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "host/SafeFile.h"
#include "language/commands/CommandArguments.h"
#include "language/runtime/VariableRefs.h"

#include <cerrno>

namespace {

// Written in pieces of this size while the run goes on.
constexpr size_t kFlushSize = 64 * 1024;

// The file kinds of a save dialog from a list of the program's resources: a name
// then its patterns, item after item.
std::string FilterFromList(int16_t list)
{
    // Each pair of items (1 and 2, then 3 and 4) gives a name, a NUL, its patterns and a NUL; one
    // more NUL ends the list. The first pair with an empty half stops the loop, so an empty list
    // gives a single NUL.
    std::string filter;
    for (int16_t item = 1;; item += 2) {
        Str255 name = {}, patterns = {};
        GetIndexedString(name, list, item);
        GetIndexedString(patterns, list, int16_t(item + 1));
        if (name[0] == 0 || patterns[0] == 0)
            break;
        filter.append(reinterpret_cast<const char*>(name + 1), name[0]);
        filter += '\0';
        filter.append(reinterpret_cast<const char*>(patterns + 1), patterns[0]);
        filter += '\0';
    }
    filter += '\0';
    return filter;
}

} // namespace

// The save dialog of an output, outside the editor dialog's modal state. Empty when
// it was cancelled.
std::string AskReportFile(const CQR_Document* document, int16_t filterList)
{
    CEnvironmentRestorer restorer(document);
    FileDialogRequest request;
    request.kind = DialogKind::SaveFile;
    request.filterText = FilterFromList(filterList);
    const FileDialogAnswer answer = HostRunFileDialog(request);
    return answer.confirmed && !answer.paths.empty() ? answer.paths[0] : std::string();
}

CQR_FileOutput::CQR_FileOutput(CQR_Document* document, std::string path)
    : CQR_Output(document), fPath(InDatabaseFolder(path))
{
    // The delimiters are read while the editor dialog's scope is suspended, so they come from the
    // process's own variables and not from the dialog's.
    CEnvironmentRestorer restorer(document);
    GetDelimiterCharacters(&fieldDelimiter, &recordDelimiter);
}

CQR_FileOutput::~CQR_FileOutput() = default;

// With an empty fPath the user is asked at each run. fFile is set only once Begin has succeeded;
// after a cancel or a failure it stays null, which makes WriteField, EndLine and Close do nothing.
bool CQR_FileOutput::Open()
{
    fRowsWritten = 0;
    fFieldPending = false;
    fBuffer.clear();
    fWritten.clear();
    fFile.reset();
    std::string target = fPath.empty() ? AskReportFile(Document(), 14901) : fPath;
    if (target.empty())
        return false;
    auto file = std::make_unique<HeldSafeFile>();
    if (int e = file->Begin(target); e != 0) {
        TellWriteFailed(target, e);
        return false;
    }
    fFile = std::move(file);
    fTarget = target;
    return true;
}

void CQR_FileOutput::WriteField(const std::string& text)
{
    if (!fFile)
        return;
    if (fFieldPending)
        fBuffer += char(fieldDelimiter);
    fFieldPending = true;
    // A delimiter inside a value would start a field or a record of its own.
    for (char c : text)
        fBuffer += uint8_t(c) == fieldDelimiter || uint8_t(c) == recordDelimiter ? ' ' : c;
    // Tested after a field and not at the end of a row, so a very long row does not pile up in
    // memory. Close writes what remains.
    if (fBuffer.size() >= kFlushSize) {
        fFile->Write(fBuffer.data(), fBuffer.size());
        fBuffer.clear();
    }
}

void CQR_FileOutput::EndLine()
{
    if (!fFile)
        return;
    fBuffer += char(recordDelimiter);
    // A carriage return (13) as the record delimiter goes out as the pair CR LF; another delimiter
    // goes out alone.
    if (recordDelimiter == 13)
        fBuffer += '\n';
}

void CQR_FileOutput::DrawCell(const VValue* value, CQR_Column*, int16_t, bool, bool)
{
    WriteField(FormatReportValue(value, {}));
}

// Takes ownership of values and deletes them once the text is made; only the first value reaches
// the field.
void CQR_FileOutput::WriteCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool repeated)
{
    WriteValueCell(values && values->Count() > 0 ? values->At(0) : nullptr, column, line, repeated);
    delete values;
}

void CQR_FileOutput::WriteValueCell(const VValue* value, CQR_Column* column, int16_t line, bool repeated)
{
    // EndRow counts a row after its cells, so the first row still shows its repeated values. Later
    // ones pass as null, but a field is written all the same and the columns after it keep their
    // place.
    if (repeated && fRowsWritten > 0)
        value = nullptr;
    WriteField(FormatCellValue(value, column, line));
}

void CQR_FileOutput::EndRow()
{
    EndLine();
    ++fRowsWritten;
}

void CQR_FileOutput::Close()
{
    if (!fFile)
        return;
    // Taken out of fFile first, so that a second Close finds no file, whichever way this one ends.
    std::unique_ptr<HeldSafeFile> file = std::move(fFile);
    // A stopped run leaves the file that was there.
    if (Document()->RunInterrupted() || IsCancelled()) {
        file->Abandon();
        return;
    }
    int e = fBuffer.empty() ? 0 : file->Write(fBuffer.data(), fBuffer.size());
    fBuffer.clear();
    // The file is committed only when the remaining text was written, and fWritten names it only
    // after the commit succeeded.
    if (e == 0)
        e = file->Commit();
    else
        file->Abandon();
    if (e != 0) {
        TellWriteFailed(fTarget, e);
        return;
    }
    fWritten = fTarget;
}

int32_t CQR_FileOutput::WriteSettings(CIFF_File& file) const
{
    // The record delimiter comes first, then the field delimiter: ReadSettings takes the two bytes
    // in this order.
    int32_t r = file.WriteByte(recordDelimiter);
    if (r == 0)
        r = file.WriteByte(fieldDelimiter);
    return r;
}

int32_t CQR_FileOutput::ReadSettings(CIFF_File& file)
{
    uint8_t bytes[2] = {};
    if (int32_t r = file.ReadBytes(bytes, 2))
        return r;
    recordDelimiter = bytes[0];
    fieldDelimiter = bytes[1];
    return 0;
}
