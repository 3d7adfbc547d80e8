// The HTML page output.
#include "data/report/QROutput.h"

#include "data/report/QRDocument.h"
#include "framework/core/VString.h"
#include "framework/core/VValue.h"
#include "framework/files/VIFFFile.h"
#include "framework/formats/FormatSettings.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/WideString.h"
#include "host/SafeFile.h"
#include "language/commands/CommandArguments.h"
#include "net/web/WebSettings.h"
#include "net/web/WebTextEncoding.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <cstdio>
#include <vector>


namespace {

const char kRow[] = "#7QQRRow";
const char kHeader[] = "#7QQRHeader";
const char kCol[] = "#7QQRCol";

// A CR LF pair counts as one break, a lone CR or LF as one each, so "a\r\nb\nc" gets two break
// tags.
std::string LineBreaks(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "<br>";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (text[i] == '\n') {
            out += "<br>";
        } else {
            out += text[i];
        }
    }
    return out;
}

// The end of the region opened by the match: the closing tag's position and length.
CQR_HTML_Output::TagMatch ClosingAfter(const std::string& text, const CQR_HTML_Output::TagMatch& open,
    const std::string& tag)
{
    return CQR_HTML_Output::FindCommentTag(text, open.position + open.length, tag, true);
}

// The default template of the program's resources; empty when it is missing.
std::string DefaultTemplate()
{
    Handle h = TbResourceGet(MakeOSType('T', 'E', 'X', 'T'), 14900);
    if (!h || !*h)
        return {};
    return std::string(*h, size_t(TbHandleGetSize(h)));
}

} // namespace

// Finds the next template marker from start on: an HTML comment holding the tag alone, or the tag,
// a semicolon and a column number. #7QQRCol;12 gives column 12, #7QQRCol gives 0. The callers test
// position against npos to learn that nothing matched.
CQR_HTML_Output::TagMatch CQR_HTML_Output::FindCommentTag(const std::string& text, size_t start,
    const std::string& tag, bool closing)
{
    const std::string lead = std::string("<!--") + (closing ? "/" : "") + tag;
    for (size_t at = text.find(lead, start); at != std::string::npos; at = text.find(lead, at + 1)) {
        size_t i = at + lead.size();
        int32_t column = 0;
        if (i < text.size() && text[i] == ';') {
            size_t j = i + 1;
            // At most eight digits are read, which keeps column within 32 bits. A ninth makes the
            // test for the comment's end fail, and the marker is passed over.
            while (j < text.size() && text[j] >= '0' && text[j] <= '9' && j - i < 9)
                column = column * 10 + (text[j++] - '0');
            if (j == i + 1)
                continue;
            i = j;
        }
        // The end must follow directly, so a longer tag that merely begins with this one is not
        // taken for it.
        if (text.compare(i, 3, "-->") == 0)
            return TagMatch{at, i + 3 - at, column};
    }
    return {};
}

// Returns what stands between the first opening marker and the next closing one, without the
// markers. A missing marker and an empty region both give an empty string.
std::string CQR_HTML_Output::ExtractBetweenTags(const std::string& text, size_t start, const std::string& tag)
{
    const TagMatch open = FindCommentTag(text, start, tag, false);
    if (open.position == std::string::npos)
        return {};
    const TagMatch close = ClosingAfter(text, open, tag);
    if (close.position == std::string::npos)
        return {};
    const size_t from = open.position + open.length;
    return text.substr(from, close.position - from);
}

// A tag that begins with a slash selects the closing marker. Only the first match is replaced, and
// a text without one stays as it is, so a template may leave a marker out.
void CQR_HTML_Output::ReplaceHtmlTag(std::string& text, const std::string& tag, const std::string& replacement)
{
    const bool closing = !tag.empty() && tag[0] == '/';
    const TagMatch m = FindCommentTag(text, 0, closing ? tag.substr(1) : tag, closing);
    if (m.position != std::string::npos)
        text.replace(m.position, m.length, LineBreaks(replacement));
}

void CQR_HTML_Output::ReplaceHtmlRegion(std::string& text, const std::string& tag, const std::string& replacement)
{
    const TagMatch open = FindCommentTag(text, 0, tag, false);
    if (open.position == std::string::npos)
        return;
    const TagMatch close = ClosingAfter(text, open, tag);
    if (close.position == std::string::npos)
        return;
    // The markers go along with the region, so a second call with the same tag reaches the next
    // region.
    text.replace(open.position, close.position + close.length - open.position, LineBreaks(replacement));
}

std::string CQR_HTML_Output::FormatHtmlColour(int32_t colour)
{
    const uint32_t c = uint32_t(colour);
    // The low byte and the third byte change places, because HTML wants red first: 0xFF8000 gives
    // #0080ff. The top byte is dropped.
    const uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    char out[16];
    std::snprintf(out, sizeof out, "#%06x", unsigned(rgb & 0xFFFFFF));
    return out;
}

std::string CQR_HTML_Output::EncodeHtmlText(const std::string& text)
{
    // The system's texts are ANSI here; the encoder takes the 8-bit system set.
    std::string mac = text;
    for (char& c : mac)
        c = char(kAnsiToMac[uint8_t(c)]);
    // The encoded text comes back in a handle that is disposed of here after the copy; a null
    // handle gives an empty text.
    Handle h = EncodeWebText(mac.data(), int32_t(mac.size()), kWebEncodeHtml, TheWebSettings().characterSet);
    std::string out;
    if (h) {
        out.assign(*h, size_t(TbHandleGetSize(h)));
        TbHandleDispose(h);
    }
    return out;
}

// Fills a copy of the template, which can then serve for further cells. The text must already be
// encoded, since it goes in as it is; an empty one becomes a non-breaking space.
std::string CQR_HTML_Output::BuildHtmlCell(const std::string& cellTemplate, const std::string& text,
    const CQR_FontInfo& font) const
{
    std::string cell = cellTemplate;
    const TagMatch data = FindCommentTag(cell, 0, "#7QQRData", false);
    if (data.position != std::string::npos)
        cell.replace(data.position, data.length, text.empty() ? "&nbsp;" : text);
    // StartRow counts a row before its cells are built, so rows 1, 3 and 5 take thirdColor. A
    // negative thirdColor means there is none, and backColor is used.
    const int32_t back = (fRowCounter % 2 == 1 && font.thirdColor >= 0) ? font.thirdColor : font.backColor;
    ReplaceHtmlTag(cell, "#7QQRBgcolor", FormatHtmlColour(back));
    std::string open, close;
    if (font.style & 1) {
        open += "<B>";
        close += "</B>";
    }
    if (font.style & 2) {
        open += "<I>";
        close += "</I>";
    }
    if (font.style & 4) {
        open += "<U>";
        close += "</U>";
    }
    const std::string name = EncodeHtmlText(font.name.empty() ? ReportFontName(font.font) : font.name);
    ReplaceHtmlTag(cell, "#7QQRFont",
        "<font name=\"" + name + "\" color=\"" + FormatHtmlColour(font.textColor) + "\">");
    ReplaceHtmlTag(cell, "/#7QQRFont", "</font>");
    ReplaceHtmlTag(cell, "#7QQRFace", open);
    ReplaceHtmlTag(cell, "/#7QQRFace", close);
    return cell;
}

CQR_HTML_Output::CQR_HTML_Output(CQR_Document* document, std::string path)
    : CQR_Output(document), fPath(InDatabaseFolder(path))
{
    fTemplate = DefaultTemplate();
}

CQR_HTML_Output::~CQR_HTML_Output() = default;

bool CQR_HTML_Output::Open()
{
    // Two-byte characters must stay whole in the encoded cells: the lead bytes of the
    // system script are read once per run.
    static bool leadBytesRead = false;
    if (!leadBytesRead && CurrentStartupSettings().doubleByte) {
        BuildLeadByteTable(CurrentStartupSettings().systemScript);
        leadBytesRead = true;
    }
    fCurrentRow.clear();
    fHeaderRow.clear();
    fRows.clear();
    fWritten.clear();
    // ReadSettings can leave the template empty; the default then takes its place, and without
    // that the run does not start.
    if (fTemplate.empty())
        fTemplate = DefaultTemplate();
    if (fTemplate.empty())
        return false;
    // The cell templates are cut out of the row and header templates, so those must be taken
    // first. A missing marker only leaves its template empty; Open still succeeds.
    fRowTemplate = ExtractBetweenTags(fTemplate, 0, kRow);
    fCellTemplate = ExtractBetweenTags(fRowTemplate, 0, kCol);
    fHeaderTemplate = ExtractBetweenTags(fTemplate, 0, kHeader);
    fHeaderCellTemplate = ExtractBetweenTags(fHeaderTemplate, 0, kCol);
    fRowCounter = 0;
    return true;
}

// Title cells gather in fCurrentRow until EndTitleRow puts them into the header template in one
// piece. StartRow then overwrites them.
void CQR_HTML_Output::DrawCell(const VValue* value, CQR_Column* column, int16_t line, bool, bool)
{
    const std::string text = EncodeHtmlText(FormatReportValue(value, {}));
    fCurrentRow += BuildHtmlCell(fHeaderCellTemplate, text, ColumnFont(column, line));
}

void CQR_HTML_Output::EndTitleRow()
{
    fHeaderRow = fHeaderTemplate;
    ReplaceHtmlRegion(fHeaderRow, kCol, fCurrentRow);
}

void CQR_HTML_Output::StartRow(int16_t)
{
    fCurrentRow = fRowTemplate;
    ++fRowCounter;
}

// Puts the column's cell into the current row: in place of the marker numbered for it if there is
// one, otherwise as a copy before the last unnumbered marker. Takes ownership of values and joins
// the non-null ones with break tags.
void CQR_HTML_Output::WriteCell(CGenValueArray* values, CQR_Column* column, int16_t line, bool)
{
    std::string text;
    bool any = false;
    for (int32_t i = 0; values && i < values->Count(); ++i) {
        const VValue* v = values->At(i);
        if (!v || v->IsNull())
            continue;
        if (any)
            text += "<br>";
        any = true;
        text += EncodeHtmlText(FormatCellValue(v, column, line));
    }
    delete values;
    const CQR_FontInfo& font = ColumnFont(column, line);
    const int32_t n = ColumnIndexOf(column) + 1;
    TagMatch lastPlain;
    for (TagMatch m = FindCommentTag(fCurrentRow, 0, kCol, false); m.position != std::string::npos;
         m = FindCommentTag(fCurrentRow, m.position + m.length, kCol, false)) {
        const TagMatch close = ClosingAfter(fCurrentRow, m, kCol);
        if (close.position == std::string::npos)
            break;
        const std::string content = fCurrentRow.substr(m.position + m.length, close.position - m.position - m.length);
        if (m.column == n) {
            fCurrentRow.replace(m.position, close.position + close.length - m.position,
                BuildHtmlCell(content, text, font));
            return;
        }
        if (m.column == 0)
            lastPlain = m;
    }
    if (lastPlain.position == std::string::npos)
        return;
    // lastPlain was kept only after its closing marker had been found, and the row has not changed
    // since, so this search succeeds.
    const TagMatch close = ClosingAfter(fCurrentRow, lastPlain, kCol);
    const std::string content =
        fCurrentRow.substr(lastPlain.position + lastPlain.length, close.position - lastPlain.position - lastPlain.length);
    // The marker stays behind the inserted cell, so the next column lands after this one: with a
    // single plain marker, columns 1, 2 and 3 come out in that order.
    fCurrentRow.insert(lastPlain.position, BuildHtmlCell(content, text, font));
}

void CQR_HTML_Output::EndRow()
{
    // Removes the cell markers still in the row with their content, such as the plain one that
    // served as a pattern. An opening marker without its end would be found again for ever, so it
    // stops the loop.
    for (;;) {
        const TagMatch open = FindCommentTag(fCurrentRow, 0, kCol, false);
        if (open.position == std::string::npos)
            break;
        const TagMatch close = ClosingAfter(fCurrentRow, open, kCol);
        if (close.position == std::string::npos)
            break;
        fCurrentRow.erase(open.position, close.position + close.length - open.position);
    }
    fRows += fCurrentRow;
}

void CQR_HTML_Output::Close()
{
    CQR_Document& d = *Document();
    std::string page = fTemplate;
    const int32_t set = TheWebSettings().characterSet;
    if (set != kWebUserDefinedCharset) {
        Str255 name = {};
        // The list counts from 1, the setting from 0. The name is then cut one character ahead of
        // a parenthesis: in "abc (d)" it stands at 4, so three characters remain, "abc".
        GetIndexedString(name, 874, int16_t(set + 1));
        std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
        const size_t paren = text.find('(');
        if (paren != std::string::npos && paren > 1)
            text.resize(paren - 1);
        ReplaceHtmlTag(page, "#7QQRCharSet", text);
    }
    const char* headers[] = {"#7QQRlHeader", "#7QQRcHeader", "#7QQRrHeader"};
    const char* footers[] = {"#7QQRlFooter", "#7QQRcFooter", "#7QQRrFooter"};
    for (int32_t part = 0; part < 3; ++part) {
        ReplaceHtmlRegion(page, headers[part], EncodeHtmlText(d.HeaderText(false, part)));
        ReplaceHtmlRegion(page, footers[part], EncodeHtmlText(d.HeaderText(true, part)));
    }
    // The rows go in last, so that none of the searches before has to run through their text.
    ReplaceHtmlRegion(page, kHeader, fHeaderRow);
    ReplaceHtmlRegion(page, kRow, fRows);
    fRows.clear();
    fHeaderRow.clear();
    // A stopped run writes nothing.
    if (d.RunInterrupted())
        return;
    // The file is asked for only when the run has ended, so a stopped run shows no dialog.
    const std::string target = fPath.empty() ? AskReportFile(&d, 14902) : fPath;
    if (target.empty()) {
        SetOK(false);
        return;
    }
    HeldSafeFile file;
    int e = file.Begin(target);
    if (e == 0)
        e = file.Write(page.data(), page.size());
    if (e == 0)
        e = file.Commit();
    // A failure of any of the three steps ends here, and fWritten stays empty as Open left it.
    if (e != 0) {
        file.Abandon();
        TellWriteFailed(target, e);
        return;
    }
    fWritten = target;
}

int32_t CQR_HTML_Output::WriteSettings(CIFF_File& file) const
{
    return file.WriteWideString(CWideString(fTemplate.c_str()));
}

int32_t CQR_HTML_Output::ReadSettings(CIFF_File& file)
{
    CWideString text;
    if (int32_t r = file.ReadWideString(text))
        return r;
    // Leaves room for two bytes per character and the terminator. A failed read has returned
    // before this, with the template unchanged.
    std::vector<char> buffer(size_t(text.GetLength()) * 2 + 2);
    text.ToCString(buffer.data(), int32_t(buffer.size()));
    fTemplate = buffer.data();
    return 0;
}
