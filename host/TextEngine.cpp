#include "host/TextEngine.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>

namespace host {

namespace {
constexpr size_t kUndoLevels = 100;
bool IsWordChar(char16_t c) { return c > u' ' && c != u'.' && c != u',' && c != u';' && c != u'!' && c != u'?'; }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// A text cut to at most count units, never inside a surrogate pair.
std::u16string CutAt(const std::u16string& text, int32_t count)
{
    if (count < 0)
        count = 0;
    if (size_t(count) >= text.size())
        return text;
    if (count > 0 && IsHighSurrogate(text[size_t(count - 1)]) && IsLowSurrogate(text[size_t(count)]))
        --count;
    return text.substr(0, size_t(count));
}

// Per-character values as runs.
template <typename T>
std::vector<typename TextRuns<T>::Run> RunsOf(const std::vector<T>& values)
{
    std::vector<typename TextRuns<T>::Run> runs;
    for (size_t i = 0; i < values.size(); ++i)
        if (runs.empty() || runs.back().value != values[i])
            runs.push_back({ int32_t(i), values[i] });
    return runs;
}
} // namespace

TextEngine::TextEngine()
{
    formats_.push_back(CharFormat {});
    fonts_.push_back(nullptr);
    measureDc_ = gdi::CreateSurfaceDC(nullptr);
}

TextEngine::~TextEngine()
{
    gdi::DeleteDC(measureDc_);
    for (gdi::HFONT f : fonts_)
        if (f != nullptr)
            gdi::DeleteObject(f);
}

std::u16string TextEngine::GetRange(int32_t start, int32_t end) const
{
    const int32_t n = Length();
    if (end < 0 || end > n)
        end = n;
    start = std::clamp(start, 0, end);
    return text_.substr(size_t(start), size_t(end - start));
}

int32_t TextEngine::FormatIndex(const CharFormat& f)
{
    for (size_t i = 0; i < formats_.size(); ++i)
        if (formats_[i] == f)
            return int32_t(i);
    formats_.push_back(f);
    fonts_.push_back(nullptr);
    return int32_t(formats_.size() - 1);
}

int32_t TextEngine::Boundary(int32_t index, bool forward) const
{
    if (index > 0 && index < Length() && IsLowSurrogate(text_[size_t(index)]) &&
        IsHighSurrogate(text_[size_t(index - 1)]))
        return forward ? index + 1 : index - 1;
    return index;
}

int32_t TextEngine::NextChar(int32_t index) const { return index >= Length() ? Length() : Boundary(index + 1, true); }

int32_t TextEngine::PreviousChar(int32_t index) const { return index <= 0 ? 0 : Boundary(index - 1, false); }

// ---- Undo

TextEngine::Piece TextEngine::Capture(int32_t start, int32_t end, int32_t length, bool withText) const
{
    Piece p;
    p.start = start;
    p.length = length;
    p.hasText = withText;
    if (withText)
        p.text = text_.substr(size_t(start), size_t(end - start));
    p.formats = fmt_.Slice(start, end);
    p.aligns = align_.Slice(start, end);
    return p;
}

TextEngine::Piece TextEngine::ApplyPiece(const Piece& p)
{
    const int32_t count = p.hasText ? int32_t(p.text.size()) : p.length;
    Piece inverse = Capture(p.start, p.start + p.length, count, p.hasText);
    if (p.hasText)
        text_.replace(size_t(p.start), size_t(p.length), p.text);
    fmt_.Splice(p.start, p.start + p.length, p.formats, count);
    align_.Splice(p.start, p.start + p.length, p.aligns, count);
    Touch(p.start, p.start + p.length, count);
    return inverse;
}

TextEngine::Step TextEngine::ApplyStep(const Step& step)
{
    Step inverse;
    inverse.selStart = selStart_;
    inverse.selEnd = selEnd_;
    // Back from the last piece; the inverse pieces, in the order made, undo it again
    // when they too are applied from the last.
    for (auto it = step.pieces.rbegin(); it != step.pieces.rend(); ++it)
        inverse.pieces.push_back(ApplyPiece(*it));
    selStart_ = anchor_ = std::clamp(step.selStart, 0, Length());
    selEnd_ = std::clamp(step.selEnd, selStart_, Length());
    styleStepOpen_ = false;
    return inverse;
}

void TextEngine::PushStep(Step step)
{
    undo_.push_back(std::move(step));
    if (undo_.size() > kUndoLevels)
        undo_.pop_front();
    redo_.clear();
    styleStepOpen_ = false;
}

void TextEngine::PushUndo()
{
    Step s;
    s.selStart = selStart_;
    s.selEnd = selEnd_;
    PushStep(std::move(s));
    styleStepOpen_ = true;
}

void TextEngine::CaptureStyles(int32_t start, int32_t end)
{
    if (!styleStepOpen_ || undo_.empty() || start >= end)
        return;
    std::vector<Piece>& pieces = undo_.back().pieces;
    // A range already held keeps the styles it had when the step was pushed.
    for (const Piece& p : pieces)
        if (p.start <= start && p.start + p.length >= end)
            return;
    pieces.push_back(Capture(start, end, end - start, false));
}

void TextEngine::ClearUndo()
{
    undo_.clear();
    redo_.clear();
    styleStepOpen_ = false;
}

bool TextEngine::Undo()
{
    if (undo_.empty())
        return false;
    const Step step = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(ApplyStep(step));
    return true;
}

bool TextEngine::Redo()
{
    if (redo_.empty())
        return false;
    const Step step = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(ApplyStep(step));
    return true;
}

// ---- Editing

void TextEngine::ReplaceRaw(int32_t start, int32_t end, const std::u16string& text, const FormatRuns* formats,
    const AlignRuns* aligns)
{
    const int32_t count = int32_t(text.size());
    const int32_t fi = FormatIndex(insertion_);
    const uint8_t al = start < Length() ? align_.At(start) : (start > 0 ? align_.At(start - 1) : insertionAlign_);
    text_.replace(size_t(start), size_t(end - start), text);
    fmt_.Splice(start, end, formats != nullptr ? *formats : FormatRuns { { 0, fi } }, count);
    align_.Splice(start, end, aligns != nullptr ? *aligns : AlignRuns { { 0, al } }, count);
    Touch(start, end, count);
}

void TextEngine::SetText(const std::u16string& text, bool keepUndo)
{
    const std::u16string t = CutAt(text, maxLength_);
    if (keepUndo) {
        Step s;
        s.selStart = selStart_;
        s.selEnd = selEnd_;
        s.pieces.push_back(Capture(0, Length(), int32_t(t.size()), true));
        PushStep(std::move(s));
    } else {
        ClearUndo();
    }
    ReplaceRaw(0, Length(), t, nullptr, nullptr);
    Invalidate();
    selStart_ = selEnd_ = anchor_ = 0;
    scrollY_ = scrollX_ = 0;
}

int32_t TextEngine::Replace(int32_t start, int32_t end, const std::u16string& text)
{
    const int32_t n = Length();
    start = Boundary(std::clamp(start, 0, n), false);
    end = Boundary(std::clamp(end, start, n), true);
    const int32_t room = std::max(0, maxLength_ - (n - (end - start)));
    std::u16string t = text;
    if (int32_t(t.size()) > room) {
        t = CutAt(t, room);
        beeped = true;
    }
    if (t.empty() && start == end)
        return text.empty() ? 0 : -1;
    if (start < end && start < n)
        insertion_ = formats_[size_t(fmt_.At(start))];
    Step s;
    s.selStart = selStart_;
    s.selEnd = selEnd_;
    s.pieces.push_back(Capture(start, end, int32_t(t.size()), true));
    PushStep(std::move(s));
    ReplaceRaw(start, end, t, nullptr, nullptr);
    selStart_ = selEnd_ = anchor_ = start + int32_t(t.size());
    return int32_t(t.size());
}

int32_t TextEngine::ReplaceSelection(const std::u16string& text) { return Replace(selStart_, selEnd_, text); }

void TextEngine::SetSelection(int32_t start, int32_t end)
{
    const int32_t n = Length();
    if (start < 0) {
        selStart_ = selEnd_ = anchor_ = n;
        return;
    }
    if (end < 0 || end > n)
        end = n;
    start = std::min(start, n);
    if (start > end)
        std::swap(start, end);
    // A selection never ends inside a surrogate pair.
    const bool caret = start == end;
    start = Boundary(start, false);
    end = caret ? start : Boundary(end, true);
    selStart_ = anchor_ = start;
    selEnd_ = end;
    if (start == end && start > 0)
        insertion_ = formats_[size_t(fmt_.At(start - 1))];
    else if (start < n)
        insertion_ = formats_[size_t(fmt_.At(start))];
}

CharFormat TextEngine::FormatAt(int32_t index) const
{
    if (index < 0 || index >= Length())
        return insertion_;
    return formats_[size_t(fmt_.At(index))];
}

namespace {
void Apply(CharFormat& to, const CharFormat& f, uint32_t mask)
{
    if (mask & kFmtFace)
        to.face = f.face;
    if (mask & kFmtSize)
        to.twips = f.twips;
    if (mask & kFmtBold)
        to.bold = f.bold;
    if (mask & kFmtItalic)
        to.italic = f.italic;
    if (mask & kFmtUnderline)
        to.underline = f.underline;
    if (mask & kFmtStrike)
        to.strike = f.strike;
    if (mask & kFmtColor) {
        to.autoColor = f.autoColor;
        to.color = f.color;
    }
    if (mask & kFmtBack) {
        to.hasBack = f.hasBack;
        to.back = f.back;
    }
    if (mask & kFmtCharset)
        to.charset = f.charset;
    if (mask & kFmtTbFont)
        to.tbFont = f.tbFont;
    if (mask & kFmtTbFace)
        to.tbFace = f.tbFace;
}
} // namespace

void TextEngine::SetFormat(int32_t start, int32_t end, const CharFormat& format, uint32_t mask)
{
    const int32_t n = Length();
    if (end < 0 || end > n)
        end = n;
    start = std::clamp(start, 0, end);
    if (start == end) {
        Apply(insertion_, format, mask);
        return;
    }
    CaptureStyles(start, end);
    FormatRuns runs = fmt_.Slice(start, end);
    for (auto& r : runs) {
        CharFormat f = formats_[size_t(r.value)];
        Apply(f, format, mask);
        r.value = FormatIndex(f);
    }
    fmt_.Splice(start, end, runs, end - start);
    CharFormat ins = insertion_;
    Apply(ins, format, mask);
    insertion_ = ins;
    Touch(start, end, end - start);
}

std::vector<TextRun> TextEngine::Runs() const
{
    std::vector<TextRun> runs;
    const auto& all = fmt_.All();
    for (size_t k = 0; k < all.size(); ++k) {
        const CharFormat& f = formats_[size_t(all[k].value)];
        const int32_t length = fmt_.RunEnd(k) - all[k].start;
        if (runs.empty() || runs.back().format != f)
            runs.push_back(TextRun { all[k].start, 0, f });
        runs.back().length += length;
    }
    return runs;
}

int32_t TextEngine::ParagraphStart(int32_t index) const
{
    index = std::clamp(index, 0, Length());
    const size_t mark = index == 0 ? std::u16string::npos : text_.rfind(u'\r', size_t(index - 1));
    return mark == std::u16string::npos ? 0 : int32_t(mark + 1);
}

int32_t TextEngine::ParagraphEnd(int32_t index) const
{
    index = std::clamp(index, 0, Length());
    const size_t mark = text_.find(u'\r', size_t(index));
    return mark == std::u16string::npos ? Length() : int32_t(mark + 1);
}

void TextEngine::SetAlignment(int32_t start, int32_t end, uint8_t alignment)
{
    if (end < 0 || end > Length())
        end = Length();
    const int32_t a = ParagraphStart(start), b = ParagraphEnd(std::max(start, end - 1));
    CaptureStyles(a, b);
    align_.Fill(a, b, alignment);
    if (b >= Length())
        insertionAlign_ = alignment;
    Touch(a, b, b - a);
}

uint8_t TextEngine::AlignmentAt(int32_t index) const
{
    if (index >= 0 && index < Length())
        return align_.At(index);
    if (index == Length() && index > 0 && text_.back() != u'\r')
        return align_.At(index - 1);
    return insertionAlign_;
}

int32_t TextEngine::AlignmentOfRange(int32_t start, int32_t end) const
{
    const uint8_t first = AlignmentAt(ParagraphStart(start));
    end = std::min(end, Length());
    if (start >= end)
        return first;
    for (const auto& r : align_.Slice(std::max(0, start), end))
        if (r.value != first)
            return 4;
    return first;
}

bool TextEngine::Key(char16_t ch, int32_t keyCode, bool shift, bool command)
{
    (void)keyCode;
    beeped = false;
    const int32_t n = Length();
    auto move = [&](int32_t to) {
        to = std::clamp(to, 0, n);
        if (shift) {
            const int32_t a = anchor_;
            selStart_ = std::min(a, to);
            selEnd_ = std::max(a, to);
            anchor_ = a;
        } else {
            selStart_ = selEnd_ = anchor_ = to;
        }
        caretOn = true;
        ScrollToCaret();
        return false;
    };
    const int32_t caretEnd = shift && anchor_ == selEnd_ ? selStart_ : selEnd_;
    switch (ch) {
    case 28: // left
        return move(HasSelection() && !shift ? selStart_ : PreviousChar(shift ? caretEnd : selStart_));
    case 29: // right
        return move(HasSelection() && !shift ? selEnd_ : NextChar(caretEnd));
    case 30: // up
    case 31: { // down
        gdi::POINT p = PointFromChar(shift ? caretEnd : (ch == 30 ? selStart_ : selEnd_));
        const int32_t line = LineOf(shift ? caretEnd : selStart_);
        const auto& ls = Lines();
        const int32_t target = ch == 30 ? line - 1 : line + 1;
        if (target < 0)
            return move(0);
        if (target >= int32_t(ls.size()))
            return move(n);
        return move(CharFromPoint(p.x, view_.top + ls[size_t(target)].top - scrollY_ + 1));
    }
    case 1: // home
        return move(command ? 0 : Lines()[size_t(LineOf(selStart_))].start);
    case 4: // end
        return move(command ? n : Lines()[size_t(LineOf(selEnd_))].end);
    case 11:
    case 12:
        return false;
    default:
        break;
    }
    if (readOnly) {
        beeped = true;
        return false;
    }
    if (ch == 8 || ch == 127) { // backspace, forward delete: a whole character
        bool changed = false;
        if (HasSelection())
            changed = Replace(selStart_, selEnd_, u"") >= 0;
        else if (ch == 8 && selStart_ > 0)
            changed = Replace(PreviousChar(selStart_), selStart_, u"") >= 0;
        else if (ch == 127 && selEnd_ < n)
            changed = Replace(selStart_, NextChar(selStart_), u"") >= 0;
        if (changed)
            ScrollToCaret();
        return changed;
    }
    if (ch == 13 || ch == 3) {
        if (!multiLine || !wantReturn)
            return false;
        ch = u'\r';
    } else if (ch == 9) {
        if (!multiLine)
            return false;
    } else if (ch < 32) {
        return false;
    }
    const int32_t put = ReplaceSelection(std::u16string(1, ch));
    if (put <= 0) {
        beeped = true;
        return false;
    }
    caretOn = true;
    ScrollToCaret();
    return true;
}

// ---- Layout

gdi::HFONT TextEngine::FontFor(int32_t index)
{
    if (fonts_[size_t(index)] == nullptr) {
        const CharFormat& f = formats_[size_t(index)];
        gdi::LOGFONT lf;
        const int64_t twips = int64_t(f.twips) * zoomNum_ / zoomDen_;
        lf.lfHeight = -int32_t(std::clamp<int64_t>((twips * 96 + 720) / 1440, 1, 4096));
        lf.lfWeight = f.bold ? 700 : 400;
        lf.lfItalic = f.italic;
        lf.lfUnderline = f.underline;
        lf.lfStrikeOut = f.strike;
        lf.lfCharSet = f.charset;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", f.face.c_str());
        fonts_[size_t(index)] = gdi::CreateFontIndirect(lf);
    }
    return fonts_[size_t(index)];
}

int32_t TextEngine::MeasureSpan(gdi::HDC dc, int32_t start, int32_t end)
{
    if (start >= end)
        return 0;
    int32_t w = 0;
    const auto& runs = fmt_.All();
    std::u16string piece;
    for (size_t k = fmt_.RunIndexAt(start); k < runs.size() && runs[k].start < end; ++k) {
        const int32_t i = std::max(start, runs[k].start), j = std::min(end, fmt_.RunEnd(k));
        gdi::SelectObject(dc, FontFor(runs[k].value));
        if (password)
            piece.assign(size_t(j - i), passwordChar);
        else
            piece.assign(text_, size_t(i), size_t(j - i));
        std::replace(piece.begin(), piece.end(), u'\t', u' ');
        gdi::SIZE s;
        gdi::GetTextExtentPoint32W(dc, piece.data(), int32_t(piece.size()), &s);
        w += s.cx;
    }
    return w;
}

bool TextEngine::SetZoom(int32_t numerator, int32_t denominator)
{
    if (numerator <= 0 || denominator <= 0 || int64_t(numerator) > int64_t(denominator) * 64 ||
        int64_t(denominator) > int64_t(numerator) * 64)
        return false;
    if (numerator == zoomNum_ && denominator == zoomDen_)
        return true;
    zoomNum_ = numerator;
    zoomDen_ = denominator;
    // The measuring device lets go of its font so that every font can be made again.
    if (measureDc_ != nullptr)
        gdi::SelectObject(measureDc_, gdi::GetStockObject(gdi::SYSTEM_FONT));
    for (gdi::HFONT& font : fonts_)
        if (font != nullptr) {
            gdi::DeleteObject(font);
            font = nullptr;
        }
    Invalidate();
    return true;
}

void TextEngine::SetView(const gdi::RECT& rect)
{
    if (rect.right - rect.left != view_.right - view_.left)
        Invalidate();
    view_ = rect;
}

void TextEngine::Touch(int32_t start, int32_t end, int32_t count)
{
    if (!layoutValid_)
        return; // everything is laid out anyway
    const int32_t delta = count - (end - start);
    if (!dirty_) {
        dirty_ = true;
        dirtyLo_ = start;
        dirtyHi_ = start + count;
        dirtyDelta_ = delta;
        return;
    }
    // The range touched before, in the indices after this change.
    const int32_t hi = dirtyHi_ <= start ? dirtyHi_ : dirtyHi_ >= end ? dirtyHi_ + delta : start + count;
    dirtyLo_ = std::min(dirtyLo_, start);
    dirtyHi_ = std::max(hi, start + count);
    dirtyDelta_ += delta;
}

TextEngine::LayoutKey TextEngine::CurrentLayoutKey() const
{
    LayoutKey k;
    k.width = int32_t(view_.right - view_.left);
    k.leftMargin = leftMargin;
    k.rightMargin = rightMargin;
    k.multiLine = multiLine;
    k.wordWrap = wordWrap;
    k.password = password;
    k.passwordChar = passwordChar;
    return k;
}

void TextEngine::LayoutRange(int32_t i, int32_t stop, int32_t y, std::vector<TextLine>& out)
{
    gdi::HDC dc = measureDc_;
    const int32_t width = std::max(1, int32_t(view_.right - view_.left) - leftMargin - rightMargin);
    const bool wrap = Wraps();
    const int32_t n = Length();
    // The tallest font of [a, b) (of the character before an empty line, or the
    // insertion format in an empty text).
    auto metricsOf = [&](int32_t a, int32_t b, int32_t& height, int32_t& ascent) {
        height = ascent = 0;
        int32_t descent = 0;
        const int32_t from = a < b ? a : std::max(0, std::min(a, n) - 1);
        const int32_t to = std::max(b, std::min(a + 1, n));
        if (from < to) {
            const auto& runs = fmt_.All();
            for (size_t k = fmt_.RunIndexAt(from); k < runs.size() && runs[k].start < to; ++k) {
                gdi::SelectObject(dc, FontFor(runs[k].value));
                gdi::TEXTMETRIC tm;
                gdi::GetTextMetrics(dc, &tm);
                ascent = std::max(ascent, tm.tmAscent);
                descent = std::max(descent, tm.tmDescent);
            }
        }
        if (ascent == 0) {
            gdi::SelectObject(dc, FontFor(FormatIndex(insertion_)));
            gdi::TEXTMETRIC tm;
            gdi::GetTextMetrics(dc, &tm);
            ascent = tm.tmAscent;
            descent = tm.tmDescent;
        }
        height = ascent + descent;
    };
    do {
        int32_t pend = multiLine ? ParagraphEnd(i) : n;
        if (pend > i && pend <= n && text_[size_t(pend - 1)] == u'\r' && multiLine)
            --pend;
        int32_t end = pend;
        // A long paragraph is measured in growing steps first, so a line costs about
        // its own length and not the paragraph's.
        int32_t probe = pend;
        if (wrap) {
            int32_t step = 64;
            while (i + step < pend && MeasureSpan(dc, i, i + step) <= width)
                step *= 2;
            probe = std::min(pend, i + step);
        }
        if (wrap && MeasureSpan(dc, i, probe) > width) {
            // Longest prefix that fits, then back to after the last space in it.
            int32_t lo = i + 1, hi = probe;
            while (lo < hi) {
                const int32_t mid = (lo + hi + 1) / 2;
                if (MeasureSpan(dc, i, mid) <= width)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            end = lo;
            int32_t k = end;
            while (k > i && text_[size_t(k - 1)] != u' ')
                --k;
            if (k > i)
                end = k;
            // A line never ends inside a surrogate pair.
            if (end < pend && Boundary(end, true) != end)
                end = Boundary(end, end == i + 1);
        }
        TextLine line;
        line.start = i;
        line.end = end;
        line.next = end < pend ? end : std::min(pend + 1, n);
        if (end == pend && pend == n)
            line.next = n;
        metricsOf(i, end, line.height, line.ascent);
        line.top = y;
        int32_t visibleEnd = end;
        while (visibleEnd > i && text_[size_t(visibleEnd - 1)] == u' ' && end < pend)
            --visibleEnd;
        line.width = MeasureSpan(dc, i, visibleEnd);
        const uint8_t al = AlignmentAt(i);
        line.left = leftMargin;
        if (al == kAlignRight)
            line.left = leftMargin + std::max(0, width - line.width);
        else if (al == kAlignCenter)
            line.left = leftMargin + std::max(0, (width - line.width) / 2);
        out.push_back(line);
        y += line.height;
        const bool endedByMark = line.next > pend;
        i = line.next;
        if (i >= n) {
            if (endedByMark && multiLine) {
                TextLine last;
                last.start = last.end = last.next = n;
                metricsOf(n, n, last.height, last.ascent);
                last.top = y;
                last.left = leftMargin;
                out.push_back(last);
            }
            break;
        }
    } while (i < stop);
}

void TextEngine::Layout()
{
    const LayoutKey key = CurrentLayoutKey();
    if (!(key == layoutKey_) || Length() == 0 || lines_.empty())
        Invalidate();
    if (layoutValid_ && !dirty_)
        return;
    layoutKey_ = key;
    const int32_t n = Length();
    if (!layoutValid_) {
        lines_.clear();
        LayoutRange(0, n, 0, lines_);
        layoutValid_ = true;
        dirty_ = false;
        return;
    }
    // Only the paragraphs of the changed range: the lines before them stand, those
    // after them move by the change of length and height.
    dirty_ = false;
    const int32_t lo = std::clamp(dirtyLo_, 0, n), hi = std::clamp(dirtyHi_, lo, n);
    const int32_t delta = dirtyDelta_;
    auto lineStartingAfter = [&](int32_t index) {
        return size_t(std::upper_bound(lines_.begin(), lines_.end(), index,
                          [](int32_t x, const TextLine& l) { return x < l.start; }) -
            lines_.begin());
    };
    // (From the last real paragraph when the change is past a final paragraph mark.)
    const int32_t a = multiLine ? ParagraphStart(std::min(lo, std::max(0, n - 1))) : 0;
    const int32_t b = multiLine ? ParagraphEnd(hi) : n;
    size_t k0 = lineStartingAfter(a);
    size_t k1 = b >= n ? lines_.size() : lineStartingAfter(b - delta - 1);
    if (k0 == 0 || lines_[k0 - 1].start != a || k1 < k0 || (k1 < lines_.size() && lines_[k1].start != b - delta)) {
        // The lines do not meet the paragraphs as they should: all of them again.
        lines_.clear();
        LayoutRange(0, n, 0, lines_);
        return;
    }
    --k0;
    std::vector<TextLine> fresh;
    LayoutRange(a, b, lines_[k0].top, fresh);
    const int32_t freshBottom = fresh.back().top + fresh.back().height;
    const int32_t rise = k1 < lines_.size() ? freshBottom - lines_[k1].top : 0;
    for (size_t k = k1; k < lines_.size(); ++k) {
        TextLine& l = lines_[k];
        l.start += delta;
        l.end += delta;
        l.next += delta;
        l.top += rise;
    }
    lines_.erase(lines_.begin() + long(k0), lines_.begin() + long(k1));
    lines_.insert(lines_.begin() + long(k0), fresh.begin(), fresh.end());
}

const std::vector<TextLine>& TextEngine::Lines()
{
    Layout();
    return lines_;
}

int32_t TextEngine::LineOf(int32_t index)
{
    const auto& ls = Lines();
    const auto it = std::upper_bound(ls.begin(), ls.end(), index, [](int32_t i, const TextLine& l) { return i < l.next; });
    return it == ls.end() ? int32_t(ls.size()) - 1 : int32_t(it - ls.begin());
}

size_t TextEngine::LineAtHeight(int32_t y)
{
    const auto& ls = Lines();
    const auto it = std::upper_bound(ls.begin(), ls.end(), y, [](int32_t v, const TextLine& l) { return v < l.top + l.height; });
    return std::min(size_t(it - ls.begin()), ls.size() - 1);
}

int32_t TextEngine::NaturalHeight()
{
    const auto& ls = Lines();
    return ls.empty() ? 0 : ls.back().top + ls.back().height;
}

void TextEngine::ScrollToCaret()
{
    const auto& ls = Lines();
    if (ls.empty())
        return;
    const TextLine& l = ls[size_t(LineOf(selEnd_))];
    const int32_t h = view_.bottom - view_.top;
    if (l.top < scrollY_)
        scrollY_ = l.top;
    else if (l.top + l.height > scrollY_ + h)
        scrollY_ = l.top + l.height - h;
    if (Wraps()) {
        scrollX_ = 0;
        return;
    }
    // The caret's place on its line, kept between the margins; never scrolled
    // further than the line needs.
    const int32_t w = view_.right - view_.left;
    const int32_t inside = std::max(1, w - leftMargin - rightMargin);
    const int32_t caret = l.left + MeasureSpan(measureDc_, l.start, std::clamp(selEnd_, l.start, l.end));
    if (caret - scrollX_ < leftMargin)
        scrollX_ = caret - leftMargin;
    else if (caret - scrollX_ >= leftMargin + inside)
        scrollX_ = caret - leftMargin - inside + 1;
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, l.left + l.width + 1 - leftMargin - inside));
}

int32_t TextEngine::CharFromPoint(int32_t x, int32_t y)
{
    const auto& ls = Lines();
    if (ls.empty())
        return 0;
    const int32_t ly = y - view_.top + scrollY_;
    const TextLine& l = ls[ly < 0 ? 0 : LineAtHeight(ly)];
    const int32_t lx = x - view_.left - l.left + scrollX_;
    if (lx <= 0)
        return l.start;
    // The first character whose middle lies right of the point, by halves: widths
    // grow with the prefix.
    int32_t lo = l.start, hi = l.end;
    while (lo < hi) {
        const int32_t mid = std::max(lo, Boundary(lo + (hi - lo) / 2, false));
        const int32_t after = NextChar(mid);
        const int32_t a = MeasureSpan(measureDc_, l.start, mid), b = MeasureSpan(measureDc_, l.start, after);
        if (lx < (a + b + 1) / 2)
            hi = mid;
        else
            lo = after;
    }
    return lo;
}

gdi::POINT TextEngine::PointFromChar(int32_t index)
{
    index = std::clamp(index, 0, Length());
    const auto& ls = Lines();
    if (ls.empty())
        return gdi::POINT { view_.left + leftMargin, view_.top };
    const TextLine& l = ls[size_t(LineOf(index))];
    const int32_t x = view_.left + l.left - scrollX_ + MeasureSpan(measureDc_, l.start, std::min(index, l.end));
    return gdi::POINT { x, view_.top + l.top - scrollY_ };
}

void TextEngine::Click(int32_t x, int32_t y, bool extend, int32_t clicks)
{
    const int32_t at = CharFromPoint(x, y);
    if (clicks >= 2) {
        int32_t a = at, b = at;
        while (a > 0 && IsWordChar(text_[size_t(a - 1)]))
            --a;
        while (b < Length() && IsWordChar(text_[size_t(b)]))
            ++b;
        selStart_ = anchor_ = Boundary(a, false);
        selEnd_ = Boundary(b, true);
        return;
    }
    if (extend) {
        selStart_ = std::min(anchor_, at);
        selEnd_ = std::max(anchor_, at);
    } else {
        selStart_ = selEnd_ = anchor_ = at;
        if (at > 0)
            insertion_ = formats_[size_t(fmt_.At(at - 1))];
    }
    caretOn = true;
}

void TextEngine::DragTo(int32_t x, int32_t y)
{
    const int32_t at = CharFromPoint(x, y);
    selStart_ = std::min(anchor_, at);
    selEnd_ = std::max(anchor_, at);
}

void TextEngine::Draw(gdi::HDC dc)
{
    Layout();
    gdi::HRGN savedClip = gdi::CreateRectRgn(0, 0, 0, 0);
    const bool hadClip = gdi::GetClipRgn(dc, savedClip) == 1;
    const gdi::HGDIOBJ savedFont = gdi::GetCurrentObject(dc, gdi::OBJ_FONT);
    const gdi::COLORREF savedColor = gdi::GetTextColor(dc);
    const int32_t savedMode = gdi::GetBkMode(dc);
    const uint32_t savedAlign = gdi::GetTextAlign(dc);
    gdi::IntersectClipRect(dc, view_.left, view_.top, view_.right, view_.bottom);
    if (!transparent) {
        gdi::HBRUSH b = gdi::CreateSolidBrush(backColor);
        gdi::FillRect(dc, &view_, b);
        gdi::DeleteObject(b);
    }
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::SetTextAlign(dc, gdi::TA_BASELINE);
    const auto& runs = fmt_.All();
    std::u16string piece;
    for (size_t k = LineAtHeight(scrollY_); k < lines_.size(); ++k) {
        const TextLine& l = lines_[k];
        const int32_t top = view_.top + l.top - scrollY_;
        if (top >= view_.bottom)
            break;
        if (top + l.height <= view_.top)
            continue;
        int32_t x = view_.left + l.left - scrollX_;
        for (size_t r = l.start < l.end ? fmt_.RunIndexAt(l.start) : runs.size(); r < runs.size() && runs[r].start < l.end; ++r) {
            const int32_t i = std::max(l.start, runs[r].start), j = std::min(l.end, fmt_.RunEnd(r));
            const CharFormat& f = formats_[size_t(runs[r].value)];
            const int32_t w = MeasureSpan(measureDc_, i, j);
            if (x >= view_.right)
                break;
            if (x + w > view_.left) {
                if (f.hasBack) {
                    gdi::RECT back { x, top, x + w, top + l.height };
                    gdi::HBRUSH b = gdi::CreateSolidBrush(f.back);
                    gdi::FillRect(dc, &back, b);
                    gdi::DeleteObject(b);
                }
                gdi::SelectObject(dc, FontFor(runs[r].value));
                gdi::SetTextColor(dc, f.autoColor ? 0 : f.color);
                if (password)
                    piece.assign(size_t(j - i), passwordChar);
                else
                    piece.assign(text_, size_t(i), size_t(j - i));
                std::replace(piece.begin(), piece.end(), u'\t', u' ');
                gdi::TextOutW(dc, x, top + l.ascent, piece.data(), int32_t(piece.size()));
            }
            x += w;
        }
        // The selection shows inverted, the caret as a line.
        if (HasSelection() && (focused || !hideSelection)) {
            const int32_t a = std::max(selStart_, l.start), b = std::min(selEnd_, l.end);
            if (a < b || (selStart_ <= l.end && selEnd_ > l.end && l.next > l.end)) {
                const int32_t origin = view_.left + l.left - scrollX_;
                const int32_t x0 = origin + MeasureSpan(measureDc_, l.start, a);
                int32_t x1 = origin + MeasureSpan(measureDc_, l.start, std::max(a, b));
                if (selEnd_ > l.end && l.next > l.end)
                    x1 += 4;
                gdi::RECT r { x0, top, x1, top + l.height };
                gdi::InvertRect(dc, &r);
            }
        }
    }
    if (focused && caretOn && !HasSelection() && !readOnly) {
        const gdi::POINT p = PointFromChar(selStart_);
        const TextLine& l = lines_[size_t(LineOf(selStart_))];
        gdi::RECT r { p.x, p.y, p.x + 1, p.y + l.height };
        gdi::InvertRect(dc, &r);
    }
    gdi::SelectClipRgn(dc, hadClip ? savedClip : nullptr);
    gdi::DeleteObject(savedClip);
    gdi::SelectObject(dc, savedFont);
    gdi::SetTextColor(dc, savedColor);
    gdi::SetBkMode(dc, savedMode);
    gdi::SetTextAlign(dc, savedAlign);
}

bool TextEngine::LinkAt(int32_t index, int32_t* start, int32_t* end) const
{
    auto ends = [](char16_t c) {
        return c <= u' ' || c == u'"' || c == u'<' || c == u'>' || c == u'(' || c == u')' || c == u'[' ||
               c == u']' || c == u'{' || c == u'}' || c == u'\'';
    };
    const int32_t n = Length();
    if (index < 0 || index >= n || ends(text_[size_t(index)]))
        return false;
    int32_t a = index, b = index;
    while (a > 0 && !ends(text_[size_t(a - 1)]))
        --a;
    while (b < n && !ends(text_[size_t(b)]))
        ++b;
    // Trailing sentence marks are not part of the link.
    while (b > a && std::u16string(u".,;:!?").find(text_[size_t(b - 1)]) != std::u16string::npos)
        --b;
    const std::u16string word = text_.substr(size_t(a), size_t(b - a));
    const size_t colon = word.find(u':');
    bool scheme = colon != std::u16string::npos && colon > 0 && colon + 1 < word.size();
    for (size_t k = 0; scheme && k < colon; ++k)
        scheme = (word[k] >= u'a' && word[k] <= u'z') || (word[k] >= u'A' && word[k] <= u'Z') ||
                 (k > 0 && ((word[k] >= u'0' && word[k] <= u'9') || word[k] == u'+' || word[k] == u'-' || word[k] == u'.'));
    if (!scheme && word.compare(0, 4, u"www.") != 0)
        return false;
    if (index >= b)
        return false;
    *start = a;
    *end = b;
    return true;
}

// ---- Rich text

namespace {

void AppendEscaped(std::string& out, char16_t c)
{
    if (c == u'\\' || c == u'{' || c == u'}') {
        out += '\\';
        out += char(c);
    } else if (c == u'\r') {
        out += "\\par\n";
    } else if (c == u'\t') {
        out += "\\tab ";
    } else if (c < 0x80) {
        out += char(c);
    } else {
        const std::string ansi = gdi::Utf16ToAnsi(&c, 1);
        if (ansi.size() == 1 && ansi[0] != '?' && uint8_t(ansi[0]) >= 0x80) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\'%02x", uint8_t(ansi[0]));
            out += buf;
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u%d?", int(int16_t(c)));
            out += buf;
        }
    }
}

} // namespace

std::string TextEngine::WriteRtf(int32_t start, int32_t end) const
{
    if (end < 0 || end > Length())
        end = Length();
    start = std::clamp(start, 0, end);
    std::vector<std::string> faces;
    std::vector<gdi::COLORREF> colors;
    auto faceIndex = [&](const std::string& f) {
        auto it = std::find(faces.begin(), faces.end(), f);
        if (it != faces.end())
            return int(it - faces.begin());
        faces.push_back(f);
        return int(faces.size() - 1);
    };
    auto colorIndex = [&](gdi::COLORREF c) {
        auto it = std::find(colors.begin(), colors.end(), c);
        if (it != colors.end())
            return int(it - colors.begin()) + 1;
        colors.push_back(c);
        return int(colors.size());
    };
    std::string body;
    uint8_t lastAlign = 255;
    CharFormat last;
    bool first = true;
    for (int32_t i = start; i < end; ++i) {
        const bool paraStart = i == start || text_[size_t(i - 1)] == u'\r';
        if (paraStart && align_.At(i) != lastAlign) {
            lastAlign = align_.At(i);
            static const char* const kAlign[] = { "\\ql", "\\qr", "\\qc", "\\qj" };
            body += "\\pard";
            body += kAlign[lastAlign & 3];
            body += ' ';
        }
        const CharFormat& f = formats_[size_t(fmt_.At(i))];
        if (first || f != last) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "\\plain\\f%d\\fs%d", faceIndex(f.face), f.twips / 10);
            body += buf;
            if (f.bold)
                body += "\\b";
            if (f.italic)
                body += "\\i";
            if (f.underline)
                body += "\\ul";
            if (f.strike)
                body += "\\strike";
            if (!f.autoColor) {
                std::snprintf(buf, sizeof buf, "\\cf%d", colorIndex(f.color));
                body += buf;
            }
            if (f.hasBack) {
                std::snprintf(buf, sizeof buf, "\\highlight%d", colorIndex(f.back));
                body += buf;
            }
            body += ' ';
            last = f;
            first = false;
        }
        AppendEscaped(body, text_[size_t(i)]);
    }
    if (faces.empty())
        faces.push_back(insertion_.face);
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (size_t k = 0; k < faces.size(); ++k)
        out += "{\\f" + std::to_string(k) + "\\fnil " + faces[k] + ";}";
    out += "}\n{\\colortbl ;";
    for (gdi::COLORREF c : colors)
        out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
               std::to_string((c >> 16) & 0xFF) + ";";
    out += "}\n" + body + "}\n";
    return out;
}

namespace {

struct RtfState {
    CharFormat format;
    uint8_t align = kAlignLeft;
    int skip = 0;      // inside a destination that is not text
    int uc = 1;
    int dest = 0;      // 1 font table, 2 colour table
};

struct RtfReader {
    explicit RtfReader(const std::string& text) : s(text) { }
    const std::string& s;
    size_t p = 0;
    std::u16string text;
    std::vector<CharFormat> formats;
    std::vector<uint8_t> aligns;
    std::vector<std::pair<int, std::string>> fonts;
    std::vector<gdi::COLORREF> colors;
    int r = 0, g = 0, b = 0;
    bool colorStarted = false;
    int fontNumber = 0;
    std::string fontName;

    void Put(char16_t c, const RtfState& st)
    {
        text.push_back(c);
        formats.push_back(st.format);
        aligns.push_back(st.align);
    }
    std::string FaceOf(int n)
    {
        for (auto& f : fonts)
            if (f.first == n)
                return f.second;
        return fonts.empty() ? std::string("Arial") : fonts.front().second;
    }
    bool Run(const CharFormat& base)
    {
        std::vector<RtfState> stack;
        RtfState st;
        st.format = base;
        int skipBytes = 0;
        while (p < s.size()) {
            const char c = s[p++];
            if (c == '{') {
                stack.push_back(st);
                if (p < s.size() && s[p] == '\\' && p + 1 < s.size() && s[p + 1] == '*')
                    st.skip = 1;
                continue;
            }
            if (c == '}') {
                if (st.dest == 1 && !fontName.empty()) {
                    while (!fontName.empty() && (fontName.back() == ';' || fontName.back() == ' '))
                        fontName.pop_back();
                    fonts.push_back({ fontNumber, fontName });
                    fontName.clear();
                }
                if (stack.empty())
                    return true;
                st = stack.back();
                stack.pop_back();
                continue;
            }
            if (c == '\r' || c == '\n')
                continue;
            if (c != '\\') {
                if (skipBytes > 0) {
                    --skipBytes;
                    continue;
                }
                if (st.skip)
                    continue;
                if (st.dest == 1) {
                    fontName += c;
                    if (c == ';') {
                        fontName.pop_back();
                        fonts.push_back({ fontNumber, fontName });
                        fontName.clear();
                    }
                    continue;
                }
                if (st.dest == 2) {
                    if (c == ';') {
                        // Entry 0 is the automatic colour.
                        colors.push_back(gdi::RGB(uint8_t(r), uint8_t(g), uint8_t(b)));
                        r = g = b = 0;
                    }
                    continue;
                }
                const std::u16string u = gdi::AnsiToUtf16(&c, 1);
                Put(u.empty() ? u'?' : u[0], st);
                continue;
            }
            if (p >= s.size())
                return false;
            const char d = s[p];
            if (!std::isalpha(uint8_t(d))) {
                ++p;
                if (d == '\'') {
                    auto hex = [](char h) {
                        return h >= '0' && h <= '9' ? h - '0'
                            : (h | 0x20) >= 'a' && (h | 0x20) <= 'f' ? (h | 0x20) - 'a' + 10 : -1;
                    };
                    if (p + 2 > s.size() || hex(s[p]) < 0 || hex(s[p + 1]) < 0)
                        return false;
                    const int v = hex(s[p]) * 16 + hex(s[p + 1]);
                    p += 2;
                    if (skipBytes > 0) {
                        --skipBytes;
                        continue;
                    }
                    if (!st.skip && st.dest == 0) {
                        const char ch = char(v);
                        const std::u16string u = gdi::AnsiToUtf16(&ch, 1);
                        Put(u.empty() ? u'?' : u[0], st);
                    }
                } else if (d == '\\' || d == '{' || d == '}') {
                    if (!st.skip && st.dest == 0)
                        Put(char16_t(d), st);
                } else if (d == '*') {
                    st.skip = 1;
                } else if (d == '~') {
                    if (!st.skip && st.dest == 0)
                        Put(u'\u00A0', st);
                } else if (d == '\r' || d == '\n') {
                    if (!st.skip && st.dest == 0)
                        Put(u'\r', st);
                }
                continue;
            }
            std::string word;
            while (p < s.size() && std::isalpha(uint8_t(s[p])))
                word += s[p++];
            bool hasParam = false;
            int param = 0;
            bool neg = false;
            if (p < s.size() && s[p] == '-') {
                neg = true;
                ++p;
            }
            while (p < s.size() && std::isdigit(uint8_t(s[p]))) {
                hasParam = true;
                param = param * 10 + (s[p++] - '0');
                if (param > 100000000)
                    param = 100000000;
            }
            if (neg)
                param = -param;
            if (p < s.size() && s[p] == ' ')
                ++p;
            const bool on = !hasParam || param != 0;
            if (word == "fonttbl")
                st.dest = 1;
            else if (word == "colortbl")
                st.dest = 2;
            else if (word == "info" || word == "stylesheet" || word == "pict" || word == "header" || word == "footer" ||
                     word == "object" || word == "listtable" || word == "listoverridetable" || word == "rsidtbl" ||
                     word == "generator" || word == "xmlnstbl" || word == "themedata" || word == "datastore" ||
                     word == "latentstyles" || word == "colorschememapping" || word == "fldinst")
                st.skip = 1;
            else if (st.dest == 1 && word == "f")
                fontNumber = param;
            else if (st.dest == 2) {
                if (word == "red")
                    r = param;
                else if (word == "green")
                    g = param;
                else if (word == "blue")
                    b = param;
            } else if (st.skip || st.dest != 0)
                continue;
            else if (word == "par" || word == "line")
                Put(u'\r', st);
            else if (word == "tab")
                Put(u'\t', st);
            else if (word == "b")
                st.format.bold = on;
            else if (word == "i")
                st.format.italic = on;
            else if (word == "ul")
                st.format.underline = on;
            else if (word == "ulnone")
                st.format.underline = false;
            else if (word == "strike")
                st.format.strike = on;
            else if (word == "fs" && hasParam && param > 0)
                st.format.twips = std::min(param, 3276) * 10; // half points, within 1,638 points
            else if (word == "f" && hasParam)
                st.format.face = FaceOf(param);
            else if (word == "cf") {
                if (param > 0 && size_t(param) < colors.size()) {
                    st.format.autoColor = false;
                    st.format.color = colors[size_t(param)];
                } else {
                    st.format.autoColor = true;
                }
            } else if (word == "cb" || word == "highlight") {
                if (param > 0 && size_t(param) < colors.size()) {
                    st.format.hasBack = true;
                    st.format.back = colors[size_t(param)];
                } else {
                    st.format.hasBack = false;
                }
            } else if (word == "plain") {
                const std::string face = st.format.face;
                st.format = CharFormat {};
                st.format.face = face;
                st.format.twips = 240;
            } else if (word == "pard")
                st.align = kAlignLeft;
            else if (word == "ql")
                st.align = kAlignLeft;
            else if (word == "qr")
                st.align = kAlignRight;
            else if (word == "qc")
                st.align = kAlignCenter;
            else if (word == "qj")
                st.align = kAlignJustify;
            else if (word == "uc")
                st.uc = std::max(0, param);
            else if (word == "u" && hasParam) {
                Put(char16_t(uint16_t(int16_t(param))), st);
                skipBytes = st.uc;
            }
        }
        return stack.empty();
    }
};

} // namespace

bool TextEngine::ReadRtf(const std::string& rtf, bool selectionOnly)
{
    if (rtf.compare(0, 5, "{\\rtf") != 0)
        return false;
    RtfReader reader(rtf);
    reader.p = 1;
    CharFormat base;
    base.twips = 240;
    if (!reader.Run(base) && reader.text.empty())
        return false;
    // A trailing paragraph mark closes the last paragraph of the stream.
    if (!reader.text.empty() && reader.text.back() == u'\r' && !selectionOnly) {
        reader.text.pop_back();
        reader.formats.pop_back();
        reader.aligns.pop_back();
    }
    std::vector<int32_t> fmts;
    for (const CharFormat& f : reader.formats)
        fmts.push_back(FormatIndex(f));
    const int32_t start = selectionOnly ? selStart_ : 0, end = selectionOnly ? selEnd_ : Length();
    const int32_t room = std::max(0, maxLength_ - (Length() - (end - start)));
    const std::u16string t = CutAt(reader.text, room);
    fmts.resize(t.size());
    reader.aligns.resize(t.size());
    Step s;
    s.selStart = selStart_;
    s.selEnd = selEnd_;
    s.pieces.push_back(Capture(start, end, int32_t(t.size()), true));
    PushStep(std::move(s));
    const FormatRuns formatRuns = RunsOf(fmts);
    const AlignRuns alignRuns = RunsOf(reader.aligns);
    ReplaceRaw(start, end, t, &formatRuns, &alignRuns);
    if (!reader.aligns.empty() && !selectionOnly)
        insertionAlign_ = reader.aligns.back();
    selStart_ = selEnd_ = anchor_ = start + int32_t(t.size());
    return true;
}

std::u16string RtfPlainText(const std::string& rtf)
{
    TextEngine e;
    e.SetMaxLength(0x7FFFFFFF);
    e.ReadRtf(rtf, false);
    return e.Text();
}

} // namespace host
