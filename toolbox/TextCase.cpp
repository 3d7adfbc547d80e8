// Mac Roman case mapping.
#include "toolbox/TextCase.h"

namespace {

// Lower-case Mac Roman letters beyond ASCII and their capitals.
constexpr uint8_t kMacCasePairs[][2] = {
    {0x87, 0xE7}, {0x88, 0xCB}, {0x89, 0xE5}, {0x8A, 0x80}, {0x8B, 0xCC}, {0x8C, 0x81},
    {0x8D, 0x82}, {0x8E, 0x83}, {0x8F, 0xE9}, {0x90, 0xE6}, {0x91, 0xE8}, {0x92, 0xEA},
    {0x93, 0xED}, {0x94, 0xEB}, {0x95, 0xEC}, {0x96, 0x84}, {0x97, 0xEE}, {0x98, 0xF1},
    {0x99, 0xEF}, {0x9A, 0x85}, {0x9B, 0xCD}, {0x9C, 0xF2}, {0x9D, 0xF4}, {0x9E, 0xF3},
    {0x9F, 0x86}, {0xBE, 0xAE}, {0xBF, 0xAF}, {0xCF, 0xCE}, {0xD8, 0xD9},
};

// Both tables start as the identity, so a byte without a case partner maps to itself. The
// constructor is constexpr, so the tables are built at compile time.
struct CaseTables {
    uint8_t upper[256];
    uint8_t lower[256];
    constexpr CaseTables() : upper(), lower()
    {
        for (int c = 0; c < 256; ++c)
            upper[c] = lower[c] = uint8_t(c);
        for (int c = 'a'; c <= 'z'; ++c) {
            upper[c] = uint8_t(c - 'a' + 'A');
            lower[c - 'a' + 'A'] = uint8_t(c);
        }
        for (const auto& pair : kMacCasePairs) {
            // Each pair serves both directions: {0x8A, 0x80} makes upper[0x8A] 0x80 and
            // lower[0x80] 0x8A.
            upper[pair[0]] = pair[1];
            lower[pair[1]] = pair[0];
        }
    }
};
constexpr CaseTables kCase;

} // namespace

void TbTextCaseFold(void* text, int32_t count, int16_t upper, int16_t script)
{
    auto* p = static_cast<uint8_t*>(text);
    if (p == nullptr)
        return;
    const uint8_t* table = upper ? kCase.upper : kCase.lower;
    bool second = false;
    for (int32_t i = 0; i < count; ++i) {
        // A byte's kind follows from the one before: a pair's second byte is skipped.
        if (second) {
            second = false;
            continue;
        }
        // Asking for offset 0 at p + i judges this byte as the start of a character. That holds
        // because second bytes were skipped above, and it avoids walking again from the start of
        // the text for each byte.
        if (TbTextByteKind(p + i, 0, script) == -1) {
            second = true;
            continue;
        }
        p[i] = table[p[i]];
    }
}
