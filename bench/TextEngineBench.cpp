// The cost of one keystroke in the styled-text engine must not grow with the text:
// a character typed at the end of a 1,000,000-character text (and the redraw of its
// view) set against the same in a 65,536-character text, the rich edit's default
// limit. The figure is the 1 M cost over the 64 K cost (goal: below 2). Beside it,
// the memory that the 100 undo steps of 100 typed characters hold in the 1 M text
// (goal: under 1 MB beyond the text itself).
#include "host/TextEngine.h"

#include <cairo.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kLarge = 1000000, kSmall = 65536;

// Paragraphs of words of a few lengths, about 400 characters each.
std::u16string TextOf(int32_t length)
{
    static const char16_t* const kWords[] = { u"the", u"quick", u"brown", u"fox", u"jumps", u"over", u"a",
        u"lazy", u"dog", u"while", u"seven", u"engines", u"hum" };
    std::u16string text;
    text.reserve(size_t(length));
    size_t word = 0, paragraphStart = 0;
    while (int32_t(text.size()) < length) {
        text += kWords[word++ % 13];
        if (text.size() - paragraphStart >= 400) {
            text += u'\r';
            paragraphStart = text.size();
        } else {
            text += u' ';
        }
    }
    text.resize(size_t(length));
    return text;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// An engine over a text, laid out and drawn once, its caret at the end.
struct Editor {
    explicit Editor(int32_t length)
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 400);
        dc = gdi::CreateSurfaceDC(surface);
        engine.SetMaxLength(4 * kLarge);
        engine.SetView({ 0, 0, 600, 400 });
        engine.SetText(TextOf(length), false);
        engine.SetSelection(engine.Length(), engine.Length());
        engine.focused = true;
        engine.ScrollToCaret();
        engine.Draw(dc);
    }
    ~Editor()
    {
        gdi::DeleteDC(dc);
        cairo_surface_destroy(surface);
    }
    // One character typed and the view drawn again.
    void Keystroke(char16_t c)
    {
        engine.Key(c, 0, false, false);
        engine.Draw(dc);
    }
    host::TextEngine engine;
    cairo_surface_t* surface = nullptr;
    gdi::HDC dc = nullptr;
};

// The mean time of one keystroke over a batch, in microseconds.
double Batch(Editor& e, int keystrokes)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (int i = 0; i < keystrokes; ++i)
        e.Keystroke(i % 9 == 8 ? u' ' : char16_t(u'a' + i % 26));
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / keystrokes;
}

} // namespace

int main()
{
    Editor small(kSmall);
    Editor large(kLarge);
    // Batches taken in turn, so that the machine's load weighs on both alike; the
    // best batch of each.
    double bestSmall = 1e30, bestLarge = 1e30;
    for (int round = 0; round < 9; ++round) {
        bestSmall = std::min(bestSmall, Batch(small, 40));
        bestLarge = std::min(bestLarge, Batch(large, 40));
    }
    std::printf("keystroke at the end of a 64 K text %10.1f us\n", bestSmall);
    std::printf("keystroke at the end of a 1 M text  %10.1f us\n", bestLarge);
    std::printf("ratio keystroke-1M-over-64K %.2f (goal below 2)\n", bestLarge / bestSmall);

    // The undo steps of 100 typed characters, in a fresh 1 M text: what they hold is
    // what clearing them gives back.
    Editor undo(kLarge);
    for (int i = 0; i < 100; ++i)
        undo.Keystroke(char16_t(u'a' + i % 26));
    const size_t held = HeapInUse();
    undo.engine.ClearUndo();
    const size_t freed = HeapInUse();
    const double kb = double(held > freed ? held - freed : 0) / 1024.0;
    std::printf("undo of 100 keystrokes in a 1 M text holds %.1f KB beyond the text (goal under 1024 KB)\n", kb);

    // A click at column 3,333 of a line of 10,000 characters that does not wrap.
    host::TextEngine line;
    line.multiLine = false;
    line.SetMaxLength(kLarge);
    line.SetView({ 0, 0, 1000000, 40 });
    line.SetText(TextOf(10000), false);
    const gdi::POINT at = line.PointFromChar(3333);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int32_t found = 0;
    for (int i = 0; i < 20; ++i)
        found += line.CharFromPoint(at.x + 1, at.y + 2) == 3333 ? 1 : 0;
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / 20;
    std::printf("click at column 3,333 of a 10,000-character line %10.1f us%s\n", us, found == 20 ? "" : " (missed)");
    return 0;
}
