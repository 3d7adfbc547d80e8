// Export, import and printing of a method document.
#include "design/methodeditor/MethodDocument.h"

#include "framework/core/VIntlMgr.h"
#include "framework/formats/DateFormats.h"
#include "framework/core/VString.h"
#include "framework/core/VSystem.h"
#include "framework/files/FileTypeTable.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPrintSession.h"
#include "framework/text/IndexedStrings.h"
#include "host/SafeFile.h"
#include "language/code/MethodParser.h"
#include "language/runtime/DocumentSelection.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// Both sizes are in the 96-per-inch units that ToScreen yields, so font, line height and
// indentation keep their proportions on paper whatever the printer's own resolution.
constexpr int32_t kPrintFontPixels = 10;
constexpr int32_t kPrintLineHeight = 14;
constexpr int32_t kPrintTabWidth = 24;
constexpr int32_t kScreenUnitsPerInch = 96;

// The product is formed in 64 bits so that a large length cannot overflow before the division,
// which drops the fraction: a width of 21000 (210 mm) gives 21000 * 96 / 2540 = 793.
int32_t ToScreen(int32_t hundredthsOfMm) { return int32_t(int64_t(hundredthsOfMm) * kScreenUnitsPerInch / 2540); }

// A wide text as the painter takes it (lines may be longer than any fixed buffer).
struct WideText {
    explicit WideText(const std::u16string& text)
        : buffer(text.size() + 2, 0), string(buffer.data(), int32_t(text.size()), true)
    {
        string.FromUniChars(text.data(), 0, int32_t(text.size()));
    }
    // Has to stay declared before string: members are initialised in declaration order, and string
    // is built on this buffer's memory. For the same reason a WideText must outlive any reference
    // to its string.
    std::vector<char16_t> buffer;
    VStrInMem string;
};

void TellUnreadable()
{
    uint8_t text[256] = {};
    GetIndexedString(text, kListFileErrorTexts, kItemFileUnreadable);
    AlertDialog(text);
}

} // namespace

// Builds the whole file in memory first, then hands it to ReplaceFileSafely in one call, so a
// method that cannot be encoded returns its error before the file on disk is touched. Text goes
// out as Windows-1252 with CR LF between lines and none after the last; any other type goes out as
// the stored token form.
OSErr ME_Document::ExportMethodTo(const std::string& nativePath, ResType type) const
{
    std::string bytes;
    if (type == kTextFileType) {
        VIntlMgr* intl = IntlMgr();
        for (int32_t i = 0; i < LineCount(); ++i) {
            if (i > 0)
                bytes += "\r\n";
            for (char16_t c : WithoutMarkers(RenderLine(LineText(i), 0).text)) {
                uint8_t out[4] = {};
                const int32_t n = intl->UniToAnsi(c, out);
                // A character without a Windows-1252 form is written as '?'.
                if (n <= 0)
                    bytes += '?';
                else
                    bytes.append(reinterpret_cast<const char*>(out), size_t(n));
            }
        }
    } else {
        std::vector<Handle> lines;
        int32_t refused = -1;
        // The two failures are told apart by refused: an index of 0 or more names a line the
        // parser would not take, while the initial -1 left in place is reported as lack of memory.
        if (!ParseLineCodeList(lines, LineCount(), &refused))
            return refused >= 0 ? OSErr(paramErr) : OSErr(memFullErr);
        MethodCodeBuilder builder;
        for (Handle h : lines)
            builder.AddLine(h);
        MethodCode code = builder.Take(true);
        code.head = fWindowRect;
        Handle stored = StoredMethodCode(code, true);
        DisposeMethodCode(&code);
        if (!stored)
            return memFullErr;
        // The bytes are copied out of the handle before it is disposed of, since the write below
        // happens after the handle is gone.
        bytes.assign(*stored, size_t(TbHandleGetSize(stored)));
        TbHandleDispose(stored);
    }
    return ReplaceFileSafely(nativePath, bytes.data(), bytes.size()) == 0 ? OSErr(noErr) : OSErr(-36);
}

void RegisterMethodFileType()
{
    // Tokenised method files go by the code 'C7Q ' (".c7q") in the file dialogs.
    if (!IsKnownFileType(kMethodFileType))
        RegisterFileType(kMethodFileType, NormalizeExtension(kMethodFileCreator), kMethodFileCreator);
}

std::string ME_Document::ExportMethod(ResType type)
{
    RegisterMethodFileType();
    // A tokenised file holds what the method's code would: a line its tokens cannot
    // hold whole is refused before a file is asked for.
    uint8_t status = 0;
    // Plain text has no tokens to overflow, so it skips the check with -1, the value that also
    // means no line was refused.
    if (const int32_t refused = type == kTextFileType ? -1 : FirstUnstorableLine(&status); refused >= 0) {
        TellUnstorableLine(refused, status);
        return {};
    }
    uint8_t path[256] = {}, proposed[256] = {};
    std::string name;
    for (char16_t c : fName)
        name += char(MacCharacterOf(c));
    // The proposed name is a Pascal string whose first byte is its length, so 255 characters are
    // the most it can carry.
    name.resize(std::min<size_t>(name.size(), 255));
    proposed[0] = uint8_t(name.size());
    std::copy(name.begin(), name.end(), proposed + 1);
    OSErr resolved = 0;
    // An error and an empty path are both treated as a cancelled dialog: the caller gets an empty
    // string and no alert is shown.
    if (SelectDocumentToCreate(path, proposed, true, type, false, nullptr, false, &resolved) != 0 || path[0] == 0)
        return {};
    const std::string native = TbMacRomanToUtf8(path + 1, path[0]);
    if (ExportMethodTo(native, type) != noErr) {
        TellUnreadable();
        return {};
    }
    return native;
}

// Tries the tokenised form first unless the path's type is text. If the tokens do not load, a file
// typed as a method is an error, while one of another type is read as text. Tokens go in through
// TypeText and plain text through PasteText; both act on the document's current selection state,
// so nothing is changed when false is returned earlier.
bool ME_Document::ImportFile(const std::string& nativePath)
{
    if (!fEditable) {
        VSystem::Beep();
        return false;
    }
    RegisterMethodFileType();
    std::ifstream in(nativePath, std::ios::binary);
    if (!in) {
        TellUnreadable();
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        TellUnreadable();
        return false;
    }
    const OSType type = FileTypeOfPath(nativePath);
    std::u16string text;
    if (type != kTextFileType && LoadTokens(text, bytes.data(), int32_t(bytes.size()), fContext)) {
        TypeText(text);
        CheckLineCount();
        return true;
    }
    if (type == kMethodFileType) {
        TellUnreadable();
        return false;
    }
    VIntlMgr* intl = IntlMgr();
    for (char b : bytes)
        text += intl->AnsiCharToUni(uint8_t(b));
    PasteText(text);
    return true;
}

// ---- Printing

VPrintSession* ME_Document::PrintSession()
{
    if (!fPrintSession)
        fPrintSession = std::make_unique<VPrintSession>();
    return fPrintSession.get();
}

// Example with a header: paper 29700 high and margins of 1000 at top and bottom leave 27700, which
// is 1046 units; less the 19 of the header band that is 1027, and 1027 / 14 gives 73 lines. The
// floor of 1 keeps the page count in Print from dividing by zero. Print reserves the same band, so
// both must change together.
int32_t ME_Document::LinesPerPage()
{
    VPrintSession* session = PrintSession();
    int32_t width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0;
    session->GetPaperSize(&width, &height);
    session->GetMargins(&left, &top, &right, &bottom);
    const int32_t band = fPrintHeader ? kPrintLineHeight + 5 : 0;
    const int32_t usable = ToScreen(height - top - bottom) - band;
    return std::max(1, usable / kPrintLineHeight);
}

bool ME_Document::Print()
{
    VPrintSession* session = PrintSession();
    const int32_t perPage = LinesPerPage();
    // Every line is printed: the last page takes what is left of a full one.
    const int32_t pages = std::max(1, (LineCount() + perPage - 1) / perPage);
    session->SetMaxPage(pages);
    if (!session->PrintDialog(nullptr))
        return false;
    const int32_t first = std::clamp(session->GetFirstPage(), 1, pages);
    // A negative last page stands for "to the end". Otherwise it is held between first and pages,
    // so the loop below runs at least once.
    const int32_t last = session->GetLastPage() < 0 ? pages : std::clamp(session->GetLastPage(), first, pages);
    session->SetFirstPage(first);
    session->SetLastPage(last);
    // Kept in a named variable because title refers into it and is used again in the header of
    // each page.
    WideText titleText(fName);
    const VString& title = titleText.string;
    VPrinterPainter* painter = session->StartJob(title);
    if (!painter)
        return false;
    int32_t left = 0, top = 0, right = 0, bottom = 0, width = 0, height = 0;
    session->GetMargins(&left, &top, &right, &bottom);
    session->GetPaperSize(&width, &height);
    const int32_t x0 = ToScreen(left), y0 = ToScreen(top), x1 = ToScreen(width - right);
    // Today in date display kind 3, at the left of every header.
    TbLongDateRecord now {};
    TbLongSecondsToDate(int64_t(TbClockGet()), &now);
    uint8_t dateText[256] = {};
    DateToString(DateRecord { now.day, now.month, now.year }, dateText, 3);
    std::u16string today;
    for (int i = 1; i <= dateText[0]; ++i)
        today += IntlMgr()->MacCharToUni(dateText[i]);
    for (int32_t page = first; page <= last; ++page) {
        painter->SetFontNameAnsi("Courier New");
        painter->SetFontSize(kPrintFontPixels, true);
        painter->SetTextRGB(0, 0, 0);
        int32_t y = y0;
        if (fPrintHeader) {
            std::u16string digits;
            for (char ch : std::to_string(page))
                digits += char16_t(ch);
            WideText numberText(digits);
            const VString& number = numberText.string;
            painter->SetTextPosition(x1 - painter->GetTextWidth(number), y + kPrintLineHeight - 3, true);
            painter->DrawText(number);
            WideText dateLine(today);
            painter->SetTextPosition(x0, y + kPrintLineHeight - 3, true);
            painter->DrawText(dateLine.string);
            painter->SetBold(true);
            const double nameWidth = painter->GetTextWidth(title);
            // Measured after bold is switched on, as the bold title is wider than the plain one
            // and would otherwise sit off centre.
            painter->SetTextPosition((x0 + x1 - nameWidth) / 2, y + kPrintLineHeight - 3, true);
            painter->DrawText(title);
            painter->SetBold(false);
            painter->SetLineRGB(0, 0, 0);
            painter->SetLineSize(1);
            painter->DrawLine(x0, y + kPrintLineHeight + 2, x1, y + kPrintLineHeight + 2);
            y += kPrintLineHeight + 5;
        }
        const int32_t firstLine = (page - 1) * perPage;
        for (int32_t i = firstLine; i < std::min(LineCount(), firstLine + perPage); ++i) {
            const std::u16string text = WithoutMarkers(LineText(i));
            y += kPrintLineHeight;
            // y has already moved down, so an empty line still leaves its blank row on the paper.
            if (text.empty())
                continue;
            WideText line(text);
            painter->SetTextPosition(x0 + fLines[size_t(i)].indent * kPrintTabWidth, y - 3, true);
            painter->DrawText(line.string);
        }
        // NextPage is called between pages and not after the last one, which would eject a blank
        // sheet. When it fails the loop stops, but the job is still ended below.
        if (page < last && !session->NextPage())
            break;
    }
    return session->EndJob();
}
