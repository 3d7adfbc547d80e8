/*
 * Packs a comment's text, styles and selection into one flat record and unpacks it again, storing
 * the record as a resource. Writing runs through a handle stream into a byte string, which then
 * goes to the resource in one call. Reading takes a copy of the resource, finds the byte order
 * from the tag and walks the bytes with a bounds check before each value. The field order in the
 * encoder and the decoder must stay the same.
 */
#include "support/resources/CommentRecord.h"

#include "framework/files/VHandleStream.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"

#include <cstring>

bool EncodeCommentRecord(const CommentRecord& record, std::string& out)
{
    // The eight fixed values take 32 bytes, so 100 bytes of text and 20 of styles make a record of
    // 152.
    const int64_t size = 4 * 8 + int64_t(record.text.size()) + int64_t(record.styles.size());
    if (size >= kCommentRecordLimit)
        return false;
    Handle h = nullptr;
    VHandleStream stream(&h);
    bool ok = stream.OpenWriting() == 0;
    ok = ok && stream.PutLong(int32_t(kCommentRecordTag)) == 0 && stream.PutLong(kCommentRecordVersion) == 0;
    ok = ok && stream.PutLong(int32_t(record.text.size())) == 0;
    ok = ok && (record.text.empty() || stream.PutData(record.text.data(), int32_t(record.text.size())) == 0);
    ok = ok && stream.PutLong(int32_t(record.styles.size())) == 0;
    ok = ok && (record.styles.empty() || stream.PutData(record.styles.data(), int32_t(record.styles.size())) == 0);
    ok = ok && stream.PutLong(0) == 0 && stream.PutLong(0) == 0;
    ok = ok && stream.PutLong(record.selectionStart) == 0 && stream.PutLong(record.selectionEnd) == 0;
    // CloseWriting stands left of the && so that the stream is closed even when an earlier write
    // failed.
    ok = stream.CloseWriting(true) == 0 && ok;
    if (ok && h)
        out.assign(*h, size_t(TbHandleGetSize(h)));
    if (h)
        TbHandleDispose(h);
    return ok;
}

bool DecodeCommentRecord(const void* data, int32_t size, CommentRecord& out)
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < 4 * 8)
        return false;
    // The tag tells the order the values were written in.
    const uint32_t little = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    // For the tag 0x4845434F, bytes 4F 43 45 48 match the little reading and 48 45 43 4F the big
    // one.
    const uint32_t big = uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
    const bool isLittle = little == kCommentRecordTag;
    if (!isLittle && big != kCommentRecordTag)
        return false;
    int64_t at = 4;
    auto next = [&](int32_t& v) {
        if (at + 4 > size)
            return false;
        const uint8_t* q = p + at;
        const uint32_t u = isLittle ? uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24
                                    : uint32_t(q[3]) | uint32_t(q[2]) << 8 | uint32_t(q[1]) << 16 | uint32_t(q[0]) << 24;
        v = int32_t(u);
        at += 4;
        return true;
    };
    auto bytes = [&](std::string& s) {
        int32_t n = 0;
        // The offset is 64-bit, so adding a huge length cannot wrap past the check.
        if (!next(n) || n < 0 || at + n > size)
            return false;
        s.assign(reinterpret_cast<const char*>(p + at), size_t(n));
        at += n;
        return true;
    };
    int32_t version = 0, reserved = 0;
    // Decoding fills a local record, so a failure halfway leaves the caller's untouched. The
    // version and reserved values are read but not compared.
    CommentRecord r;
    if (!next(version) || !bytes(r.text) || !bytes(r.styles) || !next(reserved) || !next(reserved) ||
        !next(r.selectionStart) || !next(r.selectionEnd))
        return false;
    out = std::move(r);
    return true;
}

bool ReadComment(ResType type, int16_t id, CommentRecord& out)
{
    Handle copy = nullptr;
    if (GetResourceCopy(type, id, &copy, true) != noErr || copy == nullptr)
        return false;
    const bool ok = DecodeCommentRecord(*copy, TbHandleGetSize(copy), out);
    TbHandleDispose(copy);
    return ok;
}

bool WriteComment(ResType type, int16_t id, const CommentRecord& record)
{
    std::string bytes;
    if (!EncodeCommentRecord(record, bytes))
        return false;
    return WriteResourceData(type, id, bytes.data(), int32_t(bytes.size()), true) == noErr;
}
