// The comment of a design object: a styled text stored as a resource of the structure
// whose type tells the object's kind ('CCHE' a project method, 'FOHE' a form) and whose
// id is the object's number; 'IHHE' -2 is the template new comments are made from.
// The record: tag 'HECO', version 128, the text's length and bytes, the style data's
// length and bytes, two reserved zeros, the selection's start and end; each 32-bit
// value in the stream's order (written little-endian, read in the order its tag shows).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

inline constexpr ResType kMethodCommentType = 0x43434845;   // 'CCHE'
inline constexpr ResType kFormCommentType = 0x464F4845;     // 'FOHE'
inline constexpr ResType kCommentTemplateType = 0x49484845; // 'IHHE'
inline constexpr int16_t kCommentTemplateId = -2;
inline constexpr uint32_t kCommentRecordTag = 0x4845434F;   // 'HECO'
inline constexpr int32_t kCommentRecordVersion = 128;
// A record this long or longer is not stored.
inline constexpr int32_t kCommentRecordLimit = 32767;

struct CommentRecord {
    std::string text;   // Mac Roman
    std::string styles; // the text editor's style data
    int32_t selectionStart = 0;
    int32_t selectionEnd = 0;
};

// The record's bytes; false (nothing made) when it would reach the limit.
bool EncodeCommentRecord(const CommentRecord& record, std::string& out);
// False for bytes that are no record (a wrong tag, a length past the end).
bool DecodeCommentRecord(const void* data, int32_t size, CommentRecord& out);
// The comment (type, id) of the structure: false when there is none or it is damaged.
bool ReadComment(ResType type, int16_t id, CommentRecord& out);
// Stores it (replacing one there): false, the resource as it was, when the record is
// too long or the write failed.
bool WriteComment(ResType type, int16_t id, const CommentRecord& record);
