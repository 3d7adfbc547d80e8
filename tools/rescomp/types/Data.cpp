// Generic bodies for any type: "hex" (bytes in hexadecimal) and "data" (a record of
// typed fields, each written big-endian).
#include "tools/rescomp/Compiler.h"

#include <cstring>

namespace rescomp {
namespace {

// HexBytes takes the closing brace itself, so the body is complete when it returns true.
bool CompileHex(Reader& r, std::vector<uint8_t>& out) { return r.HexBytes(out); }

// An integer field: its word in the source, its size in bytes and the inclusive range accepted.
// The word also labels the value passed to IntegerIn. The limits are 64-bit so that one type holds
// both INT32_MIN and UINT32_MAX.
struct Field {
    const char* word;
    int bytes;
    int64_t low, high;
};
constexpr Field kIntegers[] = {
    {"int8", 1, -128, 127},           {"uint8", 1, 0, 255},
    {"int16", 2, -32768, 32767},      {"uint16", 2, 0, 65535},
    {"int32", 4, INT32_MIN, INT32_MAX}, {"uint32", 4, 0, UINT32_MAX},
};

// Writes the low `bytes` bytes of `v`, highest first. Negative values come out in two's
// complement: -2 as int16 is shifted by 8, then by 0, giving FF FE.
void AppendInteger(std::vector<uint8_t>& out, int bytes, int64_t v)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(uint8_t(uint64_t(v) >> shift));
}

// Tells another value of the same field from the next field, whose word cannot start with a digit
// or "-".
bool StartsNumber(char c) { return c == '-' || (c >= '0' && c <= '9'); }

bool CompileData(Reader& r, std::vector<uint8_t>& out)
{
    // At the end of the text Take fails and Word returns nothing, so an unclosed body ends in the
    // error below instead of looping.
    while (!r.Take('}')) {
        std::string word = r.Word();
        if (word.empty())
            return r.Error("expected a field or \"}\"");
        const Field* integer = nullptr;
        for (const Field& f : kIntegers)
            if (word == f.word)
                integer = &f;
        if (integer) {
            // One or more values.
            do {
                int64_t v = 0;
                if (!r.IntegerIn(integer->low, integer->high, v, integer->word))
                    return false;
                AppendInteger(out, integer->bytes, v);
            } while (StartsNumber(r.Peek()));
        } else if (word == "ostype") {
            do {
                ResType t = 0;
                if (!r.OSTypeLiteral(t))
                    return false;
                AppendBe32(out, t);
            } while (r.Peek() == '\'');
        } else if (word == "pstring" || word == "cstring" || word == "chars") {
            // The text is already Mac Roman here, so the limit and the length byte count one byte
            // per character, not UTF-8 bytes.
            std::string text;
            if (!r.String(text))
                return false;
            if (word == "pstring") {
                if (text.size() > 255)
                    return r.Error("a pstring holds at most 255 characters");
                out.push_back(uint8_t(text.size()));
            }
            // A \0 escape can put a zero in the text, which would end a cstring early. The other
            // two kinds accept it.
            if (word == "cstring" && text.find('\0') != std::string::npos)
                return r.Error("a cstring cannot hold a zero byte");
            out.insert(out.end(), text.begin(), text.end());
            if (word == "cstring")
                out.push_back(0);
        } else if (word == "hex") {
            // HexBytes takes the inner closing brace, leaving the outer one for the loop's Take.
            if (!r.Expect('{') || !r.HexBytes(out))
                return false;
        } else if (word == "fill") {
            int64_t count = 0, byte = 0;
            if (!r.IntegerIn(0, 0xFFFFFF, count, "fill count") || !r.IntegerIn(0, 255, byte, "fill byte"))
                return false;
            out.insert(out.end(), size_t(count), uint8_t(byte));
        } else if (word == "align") {
            // Pads with zeros to a multiple of `to`, counted from the start of `out`: 5 bytes with
            // align 4 grow to 8. The lower bound of 1 keeps the remainder from dividing by zero.
            int64_t to = 0;
            if (!r.IntegerIn(1, 0x10000, to, "alignment"))
                return false;
            while (out.size() % size_t(to) != 0)
                out.push_back(0);
        } else {
            return r.Error("unknown field \"" + word + "\"");
        }
        // Checked after each field, so a series of fills, each within its own limit, cannot grow
        // the data without bound.
        if (out.size() > 0xFFFFFF)
            return r.Error("a resource holds at most 16 MB");
    }
    return true;
}

// This is "hex" as a whole body; the field of the same name inside a "data" body is handled by
// CompileData.
const RescompRegistration kHex(0, "hex", CompileHex);
const RescompRegistration kData(0, "data", CompileData);

} // namespace
} // namespace rescomp
