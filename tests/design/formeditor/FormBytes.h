// Stored forms built byte by byte for the form resource's tests: chunk bodies in
// either byte order, whole "LAYO" groups, and a swapper that turns a form written
// here into the same form of the other byte order, field by field.
#pragma once

#include "design/formeditor/FormResource.h"
#include "toolbox/Memory.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace formbytes {

using Bytes = std::vector<uint8_t>;

struct Body {
    bool big = false;
    Bytes b {};
    Body& w(int16_t v)
    {
        uint16_t u = uint16_t(v);
        if (big)
            u = uint16_t((u >> 8) | (u << 8));
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&u), reinterpret_cast<uint8_t*>(&u) + 2);
        return *this;
    }
    Body& l(int32_t v)
    {
        uint32_t u = uint32_t(v);
        if (big)
            u = __builtin_bswap32(u);
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&u), reinterpret_cast<uint8_t*>(&u) + 4);
        return *this;
    }
    Body& c(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Body& p(const std::string& s)
    {
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Body& raw(size_t n, uint8_t v)
    {
        b.insert(b.end(), n, v);
        return *this;
    }
};

struct Chunk {
    std::string id;
    Bytes body;
};

inline void Put32(Bytes& out, uint32_t v, bool big)
{
    if (big)
        v = __builtin_bswap32(v);
    out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
}

// An identifier as the writer of that order stores it.
inline void PutId(Bytes& out, const std::string& id, bool big)
{
    const uint32_t v = (uint32_t(uint8_t(id[0])) << 24) | (uint32_t(uint8_t(id[1])) << 16) |
                       (uint32_t(uint8_t(id[2])) << 8) | uint8_t(id[3]);
    Put32(out, v, big);
}

inline Bytes FormOf(const std::vector<Chunk>& chunks, bool big = false, const std::string& type = "LAYO")
{
    Bytes inner;
    PutId(inner, type, big);
    for (const Chunk& c : chunks) {
        PutId(inner, c.id, big);
        Put32(inner, uint32_t(c.body.size()), big);
        inner.insert(inner.end(), c.body.begin(), c.body.end());
        if (c.body.size() & 1)
            inner.push_back(0);
    }
    Bytes out;
    PutId(out, "FORM", big);
    Put32(out, uint32_t(inner.size()), big);
    out.insert(out.end(), inner.begin(), inner.end());
    return out;
}

inline Handle HandleOf(const Bytes& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

inline Bytes BytesOf(Handle h) { return Bytes(*h, *h + TbHandleGetSize(h)); }

// The chunks of a little-endian form group, in order ("FORM" type first).
inline std::vector<Chunk> ChunksOf(const Bytes& form)
{
    std::vector<Chunk> out;
    auto id = [&](size_t at) {
        return std::string { char(form[at + 3]), char(form[at + 2]), char(form[at + 1]), char(form[at]) };
    };
    size_t at = 12;
    while (at + 8 <= form.size()) {
        uint32_t size;
        std::memcpy(&size, form.data() + at + 4, 4);
        if (at + 8 + size > form.size())
            break;
        out.push_back({ id(at), Bytes(form.begin() + long(at + 8), form.begin() + long(at + 8 + size)) });
        at += 8 + size + (size & 1);
    }
    return out;
}

// Field layouts of the chunks this writer makes: w 16-bit, l 32-bit, c byte, p Pascal
// string, f 16 raw bytes, e 8 raw bytes, x a 12-byte entry bound (raw), n a length
// byte and that many raw bytes, T a 32-bit count and that many raw bytes, P a Pascal
// string padded to even length; "*" repeats the rest to the end of the body.
inline const std::map<std::string, std::string>& Layouts()
{
    static const std::map<std::string, std::string> layouts {
        { "Vers", "wl" }, { "KhPr", "wwwwww" }, { "Layr", "wc*ccp" }, { "Nam#", "*l" },
        { "DRAW", "fwwllcccc" }, { "FONT", "wwwwww" }, { "FLAG", "blwwwwwwcccpplwplll" }, { "PAG#", "w" },
        { "PAGE", "w" }, { "RECT", "wwwwplwccccc" }, { "Thm#", "*l" }, { "FON#", "w*wP" },
        { "FILD", "wwwwccwwwPwwcclwplccclclcclllccccc" },
        { "VAR ", "wwwwccwwwPnllccccccccwlwplccclclcccclllccccccc" }, { "TEXT", "wwwwecTpclllwcccc" },
        { "SATT", "wccwccwxxccppcc" }, { "DfSt", "lw" },
    };
    return layouts;
}

// The form of the other byte order: headers, group type and every field swapped.
inline Bytes Swapped(const Bytes& form)
{
    Bytes out;
    PutId(out, "FORM", true);
    Bytes inner;
    PutId(inner, "LAYO", true);
    for (const Chunk& c : ChunksOf(form)) {
        Bytes body = c.body;
        const std::string layout = Layouts().at(c.id);
        size_t at = 0, repeat = std::string::npos;
        for (size_t i = 0; at < body.size();) {
            if (i >= layout.size()) {
                if (repeat == std::string::npos)
                    break;
                i = repeat;
            }
            const char k = layout[i++];
            if (k == '*') {
                repeat = i;
                continue;
            }
            if (k == 'w') {
                std::swap(body[at], body[at + 1]);
                at += 2;
            } else if (k == 'l') {
                std::swap(body[at], body[at + 3]);
                std::swap(body[at + 1], body[at + 2]);
                at += 4;
            } else if (k == 'c' || k == 'b') {
                at += 1;
            } else if (k == 'e') {
                at += 8;
            } else if (k == 'x') {
                at += 12; // a bound of a kind that is not a date: raw
            } else if (k == 'n') {
                at += 1 + body[at];
            } else if (k == 'T') {
                uint32_t n;
                std::memcpy(&n, body.data() + at, 4);
                std::swap(body[at], body[at + 3]);
                std::swap(body[at + 1], body[at + 2]);
                at += 4 + n;
            } else if (k == 'f') {
                at += 16;
            } else if (k == 'p') {
                at += 1 + body[at];
            } else if (k == 'P') {
                const uint8_t n = body[at];
                at += 1 + n + ((n & 1) == 0 ? 1 : 0);
            }
        }
        PutId(inner, c.id, true);
        Put32(inner, uint32_t(body.size()), true);
        inner.insert(inner.end(), body.begin(), body.end());
        if (body.size() & 1)
            inner.push_back(0);
    }
    Put32(out, uint32_t(inner.size()), true);
    out.insert(out.end(), inner.begin(), inner.end());
    return out;
}

// Bodies of a plain form: version 3, ten layers, a whole 'FLAG', pages 0..n.
inline Bytes Vers(int16_t version, bool big = false) { return Body { big }.w(version).l(0).b; }
inline Bytes Layr(bool big = false)
{
    Body b { big };
    b.w(10).c(0);
    for (int i = 0; i < 10; ++i)
        b.c(1).c(1).p("L" + std::to_string(i));
    return b.b;
}
inline Body FlagStart(bool big = false)
{
    Body b { big };
    b.c(0).l(int32_t(0x12345678)).w(10).w(500).w(20).w(400).w(300).w(200).c(2).c(0).c(1);
    return b;
}
inline Bytes Flag(bool big = false)
{
    return FlagStart(big).p("size").p("Title").l(3).w(5).p("Parent").l(8).l(int32_t(0x12345678)).l(int32_t(0x9ABCDEF0)).b;
}
inline Bytes Word(int16_t v, bool big = false) { return Body { big }.w(v).b; }
inline Bytes Rect(int16_t top, int16_t left, int16_t bottom, int16_t right, const std::string& name, bool big = false)
{
    return Body { big }.w(top).w(left).w(bottom).w(right).p(name).l(0).w(0).c(0).c(0).c(0).c(0).c(0).b;
}

// Records of the older stream format: a kind byte, a pad byte, the old record.
inline Bytes OldRect(int16_t top, int16_t left, int16_t bottom, int16_t right)
{
    Body b;
    b.c(2).c(0).w(top).w(left).w(bottom).w(right).w(1).w(1).c(0).c(0).raw(8, 0).raw(8, 0xFF).w(0).w(0);
    return b.b;
}

inline Bytes OldText(const std::string& text)
{
    Body b;
    b.c(5).c(0).w(0).w(0).w(20).w(100).raw(8, 0).w(0).w(1).w(12).w(0).w(0).w(0).w(int16_t(text.size()));
    b.b.insert(b.b.end(), text.begin(), text.end());
    if (text.size() & 1)
        b.c(0);
    return b.b;
}

inline Bytes OldField(int16_t table, int16_t field)
{
    Body b;
    b.c(1).c(0).w(0).w(0).w(20).w(100).w(0).w(1).w(12).w(field).c(0).c(uint8_t(table)).w(0).c(1).c(0).w(0).w(0).w(0);
    b.p("").c(0);
    return b.b;
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace formbytes
