// The transfer modes of the ports run in our own loops over the pixels. Two measures
// that drawing leans on: inverting the whole screen (selection feedback, drags) must
// stay under 1 ms, and filling a 100 x 100 rectangle with the gray pattern under
// 5 us. Each has two peers: the same with cairo operators, as the ports once did (a
// DIFFERENCE paint in white for the invert, a back-colour paint and a repeating A8
// mask in the fore colour for the pattern), and a plain loop over the 32-bit pixels
// written as anyone would (no clipping, no transfer modes: the floor of the work).
#include "toolbox/Ports.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

// The best mean time of one call, in microseconds, over a few batches.
double Measure(const std::function<void()>& call, int perBatch)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int batch = 0; batch < 7; ++batch) {
        auto start = Clock::now();
        for (int i = 0; i < perBatch; ++i)
            call();
        double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / perBatch;
        best = std::min(best, us);
    }
    return best;
}

void Report(const char* measure, double ours, double cairo, double plain)
{
    std::printf("%-24s ours %10.3f us   cairo %10.3f us   plain loop %10.3f us\n", measure, ours, cairo, plain);
    std::printf("ratio %s %.2f\n", measure, cairo / ours);
    std::printf("ratio %s-plain %.2f\n", measure, plain / ours);
}

// The plain loops, on the pixels of a cairo image surface.
void PlainInvert(cairo_surface_t* s, int w, int h)
{
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x)
            row[x] ^= 0x00FFFFFFu;
    }
    cairo_surface_mark_dirty(s);
}

void PlainGrayFill(cairo_surface_t* s, const TbPattern& pattern)
{
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 10; y < 110; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        uint8_t bits = pattern.rows[y & 7];
        for (int x = 10; x < 110; ++x)
            row[x] = (bits & (0x80 >> (x & 7))) ? 0xFF000000u : 0xFFFFFFFFu;
    }
    cairo_surface_mark_dirty(s);
}

void CairoInvert(cairo_surface_t* s, int w, int h)
{
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
}

void CairoGrayFill(cairo_surface_t* s, cairo_pattern_t* mask)
{
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, 10, 10, 100, 100);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_mask(cr, mask);
    cairo_destroy(cr);
    cairo_surface_flush(s);
}

} // namespace

int main()
{
    const int16_t width = 1920, height = 1080;
    TbPort port;
    if (TbPortOpenSized(&port, width, height) != noErr) {
        std::fprintf(stderr, "no surface\n");
        return 1;
    }
    cairo_surface_t* peer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);

    const TbRect screen { 0, 0, height, width };
    double oursInvert = Measure([&] { TbRectInvert(screen); }, 50);
    double peerInvert = Measure([&] { CairoInvert(peer, width, height); }, 50);
    double plainInvert = Measure([&] { PlainInvert(peer, width, height); }, 50);
    Report("invert_full_screen", oursInvert, peerInvert, plainInvert);

    const TbRect box { 10, 10, 110, 110 };
    double oursGray = Measure([&] { TbRectFillPattern(box, kTbPatGray); }, 20000);
    cairo_surface_t* bits = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
    unsigned char* data = cairo_image_surface_get_data(bits);
    int stride = cairo_image_surface_get_stride(bits);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            data[y * stride + x] = (kTbPatGray.rows[y] & (0x80 >> x)) ? 0xFF : 0;
    cairo_surface_mark_dirty(bits);
    cairo_pattern_t* mask = cairo_pattern_create_for_surface(bits);
    cairo_pattern_set_extend(mask, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(mask, CAIRO_FILTER_NEAREST);
    double peerGray = Measure([&] { CairoGrayFill(peer, mask); }, 20000);
    double plainGray = Measure([&] { PlainGrayFill(peer, kTbPatGray); }, 20000);
    Report("gray_fill_100x100", oursGray, peerGray, plainGray);

    std::printf("invert_full_screen %s 1 ms; gray_fill_100x100 %s 5 us\n", oursInvert < 1000 ? "under" : "OVER",
        oursGray < 5 ? "under" : "OVER");
    cairo_pattern_destroy(mask);
    cairo_surface_destroy(bits);
    cairo_surface_destroy(peer);
    TbPortClose(&port);
    return 0;
}
