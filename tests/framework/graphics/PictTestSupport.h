// Small PICT version 2 pictures built in tests: big-endian opcodes after a header.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace picttest {

struct Pict {
    std::vector<uint8_t> b;
    void W(uint16_t v)
    {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    void L(uint32_t v)
    {
        W(uint16_t(v >> 16));
        W(uint16_t(v));
    }
    void Rect(int16_t t, int16_t l, int16_t bo, int16_t r)
    {
        W(uint16_t(t));
        W(uint16_t(l));
        W(uint16_t(bo));
        W(uint16_t(r));
    }
    // Size word, frame, version opcode and the extended header, then a clip.
    Pict(int16_t width, int16_t height)
    {
        W(0);
        Rect(0, 0, height, width);
        W(0x0011);
        W(0x02FF);
        W(0x0C00);
        for (int i = 0; i < 12; ++i)
            W(i == 0 ? 0xFFFE : 0);
        W(0x001E); // default highlight
        W(0x0001);
        W(10);
        Rect(0, 0, height, width);
    }
    // A rectangular clip region.
    void Clip(int16_t t, int16_t l, int16_t bo, int16_t r)
    {
        W(0x0001);
        W(10);
        Rect(t, l, bo, r);
    }
    // A direct-bits rectangle of 32-bit pixels (0xRRGGBB), component-packed rows.
    void DirectBits(int16_t width, int16_t height, const uint32_t* pixels, int16_t componentSize = 8,
        int16_t dx = 0, int16_t dy = 0)
    {
        W(0x009A);
        L(0x000000FF);
        uint16_t rowBytes = uint16_t(width * 4);
        W(0x8000 | rowBytes);
        Rect(0, 0, height, width);
        W(0);          // version
        W(4);          // pack type: components
        L(0);          // pack size
        L(0x00480000); // resolutions
        L(0x00480000);
        W(16);         // pixel type: direct
        W(32);
        W(3);
        W(uint16_t(componentSize));
        L(0);
        L(0);
        L(0);
        Rect(0, 0, height, width);
        Rect(dy, dx, int16_t(dy + height), int16_t(dx + width));
        W(0); // copy
        for (int y = 0; y < height; ++y) {
            std::vector<uint8_t> row;
            for (int c = 2; c >= 0; --c)
                for (int x = 0; x < width; ++x)
                    row.push_back(uint8_t(pixels[y * width + x] >> (8 * c)));
            // Literal runs of at most 128 bytes.
            std::vector<uint8_t> packed;
            for (size_t at = 0; at < row.size(); at += 128) {
                size_t n = std::min<size_t>(128, row.size() - at);
                packed.push_back(uint8_t(n - 1));
                packed.insert(packed.end(), row.begin() + long(at), row.begin() + long(at + n));
            }
            if (rowBytes > 250)
                W(uint16_t(packed.size()));
            else
                b.push_back(uint8_t(packed.size()));
            b.insert(b.end(), packed.begin(), packed.end());
        }
        if (b.size() & 1)
            b.push_back(0);
    }
    // An 8-bit indexed packed-bits rectangle with a colour table of its entries.
    void IndexedBits(int16_t width, int16_t height, const uint8_t* indexes, const std::vector<uint32_t>& colors)
    {
        W(0x0098);
        uint16_t rowBytes = uint16_t(width < 8 ? 8 : width);
        W(0x8000 | rowBytes);
        Rect(0, 0, height, width);
        W(0);
        W(0);
        L(0);
        L(0x00480000);
        L(0x00480000);
        W(0);
        W(8);
        W(1);
        W(8);
        L(0);
        L(0);
        L(0);
        L(0);     // seed
        W(0);     // flags
        W(uint16_t(colors.size() - 1));
        for (size_t i = 0; i < colors.size(); ++i) {
            W(uint16_t(i));
            W(uint16_t((colors[i] >> 16 & 0xFF) * 257));
            W(uint16_t((colors[i] >> 8 & 0xFF) * 257));
            W(uint16_t((colors[i] & 0xFF) * 257));
        }
        Rect(0, 0, height, width);
        Rect(0, 0, height, width);
        W(0);
        for (int y = 0; y < height; ++y) {
            std::vector<uint8_t> row(rowBytes, 0);
            std::memcpy(row.data(), indexes + y * width, size_t(width));
            b.push_back(uint8_t(rowBytes + 1));
            b.push_back(uint8_t(rowBytes - 1));
            b.insert(b.end(), row.begin(), row.end());
        }
        if (b.size() & 1)
            b.push_back(0);
    }
    // Ends the picture and answers it as a stream holds it (all big-endian).
    std::vector<uint8_t> End()
    {
        W(0x00FF);
        std::vector<uint8_t> out = b;
        out[0] = uint8_t(out.size() >> 8);
        out[1] = uint8_t(out.size());
        return out;
    }
};

// The toolbox handle form: the first five words in host (little-endian) order.
inline std::vector<uint8_t> HostForm(std::vector<uint8_t> big)
{
    for (size_t i = 0; i + 1 < 10 && i + 1 < big.size(); i += 2)
        std::swap(big[i], big[i + 1]);
    return big;
}

} // namespace picttest
