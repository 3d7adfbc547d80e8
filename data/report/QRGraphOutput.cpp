// The graph output: column titles, group labels and subtotals collected into three
// language arrays and handed to the graph command's window when the run ends.
#include "data/report/QROutput.h"

#include "data/report/QRDataRef.h"
#include "data/report/QRDocument.h"
#include "forms/entry/DialogArrays.h"
#include "framework/core/VValue.h"
#include "framework/text/IndexedStrings.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/GraphWindow.h"
#include "language/runtime/LanguageValue.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Text.h"

#include <cstring>

// Turns a run into a chart: Open picks a label column and up to eight series columns, DrawCell
// gathers the titles, WriteCell the labels and values, and Close hands the three arrays to fShow.
// A cross table skips the choice and uses fixed columns. Nothing is collected unless Open has set
// fReady, and the arrays are cleared at Open, at Close and on destruction.
struct CQR_Graph_Output::Arrays {
    LanguageValue titles, labels, values;
};

namespace {

constexpr uint8_t kAnySubtotal = kQRSum | kQRAverage | kQRMinimum | kQRMaximum | kQRCount | kQRDeviation;

void AppendText(LanguageValue& array, std::string text, size_t limit)
{
    // A Str255 keeps its length in one byte, so limit must not exceed 255; the callers pass 255
    // for titles and 80 for labels.
    if (text.size() > limit)
        text.resize(limit);
    // The arrays hold the system's 8-bit texts.
    Str255 p = {uint8_t(text.size())};
    for (size_t i = 0; i < text.size(); ++i)
        p[i + 1] = kAnsiToMac[uint8_t(text[i])];
    AppendTextToArray(array, p);
}

double RealOf(const VValue* v) { return v ? v->GetReal() : 0.0; }

} // namespace

CQR_Graph_Output::CQR_Graph_Output(CQR_Document* document)
    : CQR_Output(document), fShow(ShowGraphWindow), fArrays(std::make_unique<Arrays>())
{
}

CQR_Graph_Output::~CQR_Graph_Output() { ClearArrays(); }

void CQR_Graph_Output::ClearArrays()
{
    ClearValue(fArrays->titles);
    ClearValue(fArrays->labels);
    ClearValue(fArrays->values);
}

bool CQR_Graph_Output::IsSeries(int32_t index) const
{
    for (int32_t i = 0; i < fSeriesCount; ++i)
        if (fSeries[i] == index)
            return true;
    return false;
}

bool CQR_Graph_Output::Open()
{
    CQR_Document& d = *Document();
    ClearArrays();
    fLabelText.clear();
    auto prepare = [this] {
        InitTextArray(fArrays->titles);
        InitTextArray(fArrays->labels);
        InitRealArray(fArrays->values);
        fReady = true;
        return true;
    };
    if (d.Kind() == CQR_Document::kCrossTable)
        return prepare();
    fLabelColumn = -1;
    fSeriesCount = 0;
    for (int32_t i = 0; i < d.ColumnCount() && fSeriesCount < 8; ++i) {
        CQR_Column* c = d.Column(i);
        if (c->hidden)
            continue;
        const CQR_BreakLine* first = c->Line(1);
        if (first && (first->subtotals & kAnySubtotal)) {
            fSeries[fSeriesCount++] = i;
        } else if (fLabelColumn < 0) {
            const uint8_t type = c->ValueType();
            if (type == 0 || type == 2 || type == 4 || type == 11)
                fLabelColumn = i;
        }
    }
    const bool levels = d.LineCount() > 1;
    if (fSeriesCount > 0 && fLabelColumn >= 0 && levels && !d.SortList().empty())
        return prepare();
    // Names the first thing lacking, in this order: a second line (12), a series (10), a sort
    // (11), and otherwise the label column (9).
    const int16_t item = !levels ? 12 : fSeriesCount == 0 ? 10 : d.SortList().empty() ? 11 : 9;
    Str255 message = {};
    GetIndexedString(message, 138, item);
    AlertDialog(message);
    fReady = false;
    SetOK(false);
    return false;
}

void CQR_Graph_Output::DrawCell(const VValue* value, CQR_Column* column, int16_t, bool, bool)
{
    if (!fReady)
        return;
    const int32_t n = ColumnIndexOf(column);
    // The titles of a cross table come from its second column (index 1), those of a list from the
    // series columns.
    const bool take = Document()->Kind() == CQR_Document::kCrossTable ? n == 1 : IsSeries(n);
    if (take)
        AppendText(fArrays->titles, FormatReportValue(value, {}), 255);
}

void CQR_Graph_Output::WriteCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool)
{
    const int32_t n = ColumnIndexOf(column);
    const VValue* first = values && values->Count() > 0 ? values->At(0) : nullptr;
    if (!fReady) {
        // The values belong to this method, so they are deleted even when nothing is collected.
        delete values;
        return;
    }
    if (Document()->Kind() == CQR_Document::kCrossTable) {
        if (line == 3 && n == 0)
            AppendText(fArrays->labels, FormatReportValue(first, {}), 80);
        else if (line == 3 && n == 1)
            AppendRealToArray(fArrays->values, RealOf(first));
    } else if (line == 1) {
        if (n == fLabelColumn && values && values->Count() == 1)
            fLabelText = FormatReportValue(first, {});
    } else if (line == 2) {
        if (IsSeries(n))
            AppendRealToArray(fArrays->values, RealOf(first));
        else if (n == fLabelColumn)
            AppendText(fArrays->labels, fLabelText, 80);
    }
    delete values;
}

void CQR_Graph_Output::Close()
{
    if (fReady) {
        const bool cross = Document()->Kind() == CQR_Document::kCrossTable;
        // For a cross table the titles and the labels change places in the call, and the last
        // argument is 100 and not 1.
        const bool shown = cross ? fShow(fArrays->titles, fArrays->labels, fArrays->values, 100)
                                 : fShow(fArrays->labels, fArrays->titles, fArrays->values, 1);
        // Without a graph window the chart was not shown.
        if (!shown)
            SetOK(false);
    }
    fReady = false;
    ClearArrays();
}
