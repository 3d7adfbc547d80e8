#include "host/TextEngine.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>

namespace host {

namespace {
constexpr size_t kUndoLevels = 100;
bool IsWordChar(char16_t c) { return c > u' ' && c != u'.' && c != u',' && c != u';' && c != u'!' && c != u'?'; }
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

TextEngine::Snapshot TextEngine::Take() const { return Snapshot { text_, fmt_, align_, selStart_, selEnd_ }; }

void TextEngine::Restore(const Snapshot& s)
{
    text_ = s.text;
    fmt_ = s.fmt;
    align_ = s.align;
    selStart_ = anchor_ = s.selStart;
    selEnd_ = s.selEnd;
    Invalidate();
}

void TextEngine::PushUndo()
{
    undo_.push_back(Take());
    if (undo_.size() > kUndoLevels)
        undo_.erase(undo_.begin());
    redo_.clear();
}

void TextEngine::ClearUndo()
{
    undo_.clear();
    redo_.clear();
}

bool TextEngine::Undo()
{
    if (undo_.empty())
        return false;
    redo_.push_back(Take());
    Restore(undo_.back());
    undo_.pop_back();
    return true;
}

bool TextEngine::Redo()
{
    if (redo_.empty())
        return false;
    undo_.push_back(Take());
    Restore(redo_.back());
    redo_.pop_back();
    return true;
}

void TextEngine::ReplaceRaw(int32_t start, int32_t end, const std::u16string& text, const std::vector<int32_t>* fmts)
{
    const int32_t fi = FormatIndex(insertion_);
    const uint8_t al = start < Length() ? align_[size_t(start)] : (start > 0 ? align_[size_t(start - 1)] : insertionAlign_);
    text_.replace(size_t(start), size_t(end - start), text);
    fmt_.erase(fmt_.begin() + start, fmt_.begin() + end);
    align_.erase(align_.begin() + start, align_.begin() + end);
    if (fmts != nullptr)
        fmt_.insert(fmt_.begin() + start, fmts->begin(), fmts->end());
    else
        fmt_.insert(fmt_.begin() + start, text.size(), fi);
    align_.insert(align_.begin() + start, text.size(), al);
    Invalidate();
}

void TextEngine::SetText(const std::u16string& text, bool keepUndo)
{
    if (keepUndo)
        PushUndo();
    else
        ClearUndo();
    std::u16string t = text.substr(0, size_t(std::max(0, maxLength_)));
    ReplaceRaw(0, Length(), t, nullptr);
    selStart_ = selEnd_ = anchor_ = 0;
    scrollY_ = 0;
}

int32_t TextEngine::Replace(int32_t start, int32_t end, const std::u16string& text)
{
    const int32_t n = Length();
    start = std::clamp(start, 0, n);
    end = std::clamp(end, start, n);
    const int32_t room = std::max(0, maxLength_ - (n - (end - start)));
    std::u16string t = text;
    if (int32_t(t.size()) > room) {
        t.resize(size_t(room));
        beeped = true;
    }
    if (t.empty() && start == end)
        return text.empty() ? 0 : -1;
    if (start < end && start < n)
        insertion_ = formats_[size_t(fmt_[size_t(start)])];
    PushUndo();
    ReplaceRaw(start, end, t, nullptr);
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
    selStart_ = anchor_ = start;
    selEnd_ = end;
    if (start == end && start > 0)
        insertion_ = formats_[size_t(fmt_[size_t(start - 1)])];
    else if (start < n)
        insertion_ = formats_[size_t(fmt_[size_t(start)])];
}

CharFormat TextEngine::FormatAt(int32_t index) const
{
    if (index < 0 || index >= Length())
        return insertion_;
    return formats_[size_t(fmt_[size_t(index)])];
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
    for (int32_t i = start; i < end; ++i) {
        CharFormat f = formats_[size_t(fmt_[size_t(i)])];
        Apply(f, format, mask);
        fmt_[size_t(i)] = FormatIndex(f);
    }
    CharFormat ins = insertion_;
    Apply(ins, format, mask);
    insertion_ = ins;
    Invalidate();
}

std::vector<TextRun> TextEngine::Runs() const
{
    std::vector<TextRun> runs;
    for (int32_t i = 0; i < Length(); ++i) {
        const CharFormat& f = formats_[size_t(fmt_[size_t(i)])];
        if (runs.empty() || runs.back().format != f)
            runs.push_back(TextRun { i, 0, f });
        ++runs.back().length;
    }
    return runs;
}

int32_t TextEngine::ParagraphStart(int32_t index) const
{
    index = std::clamp(index, 0, Length());
    while (index > 0 && text_[size_t(index - 1)] != u'\r')
        --index;
    return index;
}

int32_t TextEngine::ParagraphEnd(int32_t index) const
{
    index = std::clamp(index, 0, Length());
    while (index < Length() && text_[size_t(index)] != u'\r')
        ++index;
    return std::min(index + 1, Length());
}

void TextEngine::SetAlignment(int32_t start, int32_t end, uint8_t alignment)
{
    if (end < 0 || end > Length())
        end = Length();
    const int32_t a = ParagraphStart(start), b = ParagraphEnd(std::max(start, end - 1));
    for (int32_t i = a; i < b; ++i)
        align_[size_t(i)] = alignment;
    if (b >= Length())
        insertionAlign_ = alignment;
    Invalidate();
}

uint8_t TextEngine::AlignmentAt(int32_t index) const
{
    if (index >= 0 && index < Length())
        return align_[size_t(index)];
    if (index == Length() && index > 0 && text_.back() != u'\r')
        return align_.back();
    return insertionAlign_;
}

int32_t TextEngine::AlignmentOfRange(int32_t start, int32_t end) const
{
    const uint8_t first = AlignmentAt(ParagraphStart(start));
    for (int32_t i = start; i < std::min(end, Length()); ++i)
        if (align_[size_t(i)] != first)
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
        return false;
    };
    const int32_t caretEnd = shift && anchor_ == selEnd_ ? selStart_ : selEnd_;
    switch (ch) {
    case 28: // left
        return move(HasSelection() && !shift ? selStart_ : (shift ? caretEnd : selStart_) - 1);
    case 29: // right
        return move(HasSelection() && !shift ? selEnd_ : caretEnd + 1);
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
    if (ch == 8) { // backspace
        if (HasSelection())
            return Replace(selStart_, selEnd_, u"") >= 0;
        if (selStart_ == 0)
            return false;
        return Replace(selStart_ - 1, selStart_, u"") >= 0;
    }
    if (ch == 127) { // forward delete
        if (HasSelection())
            return Replace(selStart_, selEnd_, u"") >= 0;
        if (selEnd_ >= n)
            return false;
        return Replace(selStart_, selStart_ + 1, u"") >= 0;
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
    int32_t w = 0;
    int32_t i = start;
    while (i < end) {
        int32_t j = i;
        while (j < end && fmt_[size_t(j)] == fmt_[size_t(i)])
            ++j;
        gdi::SelectObject(dc, FontFor(fmt_[size_t(i)]));
        std::u16string piece = password ? std::u16string(size_t(j - i), passwordChar) : text_.substr(size_t(i), size_t(j - i));
        for (char16_t& c : piece)
            if (c == u'\t')
                c = u' ';
        gdi::SIZE s;
        gdi::GetTextExtentPoint32W(dc, piece.data(), int32_t(piece.size()), &s);
        w += s.cx;
        i = j;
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

void TextEngine::Layout()
{
    if (layoutValid_)
        return;
    lines_.clear();
    gdi::HDC dc = measureDc_;
    const int32_t width = std::max(1, int32_t(view_.right - view_.left) - leftMargin - rightMargin);
    const bool wrap = wordWrap && multiLine;
    int32_t y = 0;
    int32_t i = 0;
    const int32_t n = Length();
    auto metricsOf = [&](int32_t a, int32_t b, int32_t& height, int32_t& ascent) {
        height = ascent = 0;
        int32_t descent = 0;
        for (int32_t k = (a < b ? a : std::max(0, std::min(a, n) - 1)); k < std::max(b, std::min(a + 1, n)); ++k) {
            gdi::SelectObject(dc, FontFor(fmt_[size_t(k)]));
            gdi::TEXTMETRIC tm;
            gdi::GetTextMetrics(dc, &tm);
            ascent = std::max(ascent, tm.tmAscent);
            descent = std::max(descent, tm.tmDescent);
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
        int32_t pend = i;
        while (pend < n && text_[size_t(pend)] != u'\r' && (multiLine || text_[size_t(pend)] != u'\n'))
            ++pend;
        if (!multiLine)
            pend = n;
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
        lines_.push_back(line);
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
                lines_.push_back(last);
            }
            break;
        }
    } while (true);
    layoutValid_ = true;
}

const std::vector<TextLine>& TextEngine::Lines()
{
    Layout();
    return lines_;
}

int32_t TextEngine::LineOf(int32_t index)
{
    const auto& ls = Lines();
    for (size_t k = 0; k < ls.size(); ++k)
        if (index < ls[k].next || k + 1 == ls.size())
            return int32_t(k);
    return int32_t(ls.size()) - 1;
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
}

int32_t TextEngine::CharFromPoint(int32_t x, int32_t y)
{
    const auto& ls = Lines();
    if (ls.empty())
        return 0;
    const int32_t ly = y - view_.top + scrollY_;
    size_t k = 0;
    while (k + 1 < ls.size() && ly >= ls[k].top + ls[k].height)
        ++k;
    if (ly < 0)
        k = 0;
    const TextLine& l = ls[k];
    const int32_t lx = x - view_.left - l.left;
    if (lx <= 0)
        return l.start;
    for (int32_t i = l.start; i < l.end; ++i) {
        const int32_t a = MeasureSpan(measureDc_, l.start, i), b = MeasureSpan(measureDc_, l.start, i + 1);
        if (lx < (a + b + 1) / 2)
            return i;
    }
    return l.end;
}

gdi::POINT TextEngine::PointFromChar(int32_t index)
{
    index = std::clamp(index, 0, Length());
    const auto& ls = Lines();
    if (ls.empty())
        return gdi::POINT { view_.left + leftMargin, view_.top };
    const TextLine& l = ls[size_t(LineOf(index))];
    const int32_t x = view_.left + l.left + MeasureSpan(measureDc_, l.start, std::min(index, l.end));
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
        selStart_ = anchor_ = a;
        selEnd_ = b;
        return;
    }
    if (extend) {
        selStart_ = std::min(anchor_, at);
        selEnd_ = std::max(anchor_, at);
    } else {
        selStart_ = selEnd_ = anchor_ = at;
        if (at > 0)
            insertion_ = formats_[size_t(fmt_[size_t(at - 1)])];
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
    for (const TextLine& l : lines_) {
        const int32_t top = view_.top + l.top - scrollY_;
        if (top >= view_.bottom || top + l.height <= view_.top)
            continue;
        int32_t x = view_.left + l.left;
        for (int32_t i = l.start; i < l.end;) {
            int32_t j = i;
            while (j < l.end && fmt_[size_t(j)] == fmt_[size_t(i)])
                ++j;
            const CharFormat& f = formats_[size_t(fmt_[size_t(i)])];
            const int32_t w = MeasureSpan(measureDc_, i, j);
            if (f.hasBack) {
                gdi::RECT r { x, top, x + w, top + l.height };
                gdi::HBRUSH b = gdi::CreateSolidBrush(f.back);
                gdi::FillRect(dc, &r, b);
                gdi::DeleteObject(b);
            }
            gdi::SelectObject(dc, FontFor(fmt_[size_t(i)]));
            gdi::SetTextColor(dc, f.autoColor ? 0 : f.color);
            std::u16string piece = password ? std::u16string(size_t(j - i), passwordChar) : text_.substr(size_t(i), size_t(j - i));
            for (char16_t& c : piece)
                if (c == u'\t')
                    c = u' ';
            gdi::TextOutW(dc, x, top + l.ascent, piece.data(), int32_t(piece.size()));
            x += w;
            i = j;
        }
        // The selection shows inverted, the caret as a line.
        if (HasSelection() && (focused || !hideSelection)) {
            const int32_t a = std::max(selStart_, l.start), b = std::min(selEnd_, l.end);
            if (a < b || (selStart_ <= l.end && selEnd_ > l.end && l.next > l.end)) {
                const int32_t x0 = view_.left + l.left + MeasureSpan(measureDc_, l.start, a);
                int32_t x1 = view_.left + l.left + MeasureSpan(measureDc_, l.start, std::max(a, b));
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
        if (paraStart && align_[size_t(i)] != lastAlign) {
            lastAlign = align_[size_t(i)];
            static const char* const kAlign[] = { "\\ql", "\\qr", "\\qc", "\\qj" };
            body += "\\pard";
            body += kAlign[lastAlign & 3];
            body += ' ';
        }
        const CharFormat& f = formats_[size_t(fmt_[size_t(i)])];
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
    PushUndo();
    std::u16string t = reader.text;
    const int32_t room = std::max(0, maxLength_ - (Length() - (end - start)));
    if (int32_t(t.size()) > room) {
        t.resize(size_t(room));
        fmts.resize(size_t(room));
        reader.aligns.resize(size_t(room));
    }
    ReplaceRaw(start, end, t, &fmts);
    std::copy(reader.aligns.begin(), reader.aligns.end(), align_.begin() + start);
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
