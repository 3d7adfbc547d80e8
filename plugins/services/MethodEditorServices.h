// What the plug-in gateway asks of the method editor: the comment robot, which turns
// a comment resource of a method ('CCHE') or a form ('FOHE') into its text and text
// into such a resource. The method editor fills this when it starts; until then the
// least robot below reads and writes the text part and keeps no styles.
//
// A comment resource: a 32-bit tag (kMethodCommentTag or kFormCommentTag), then the
// text (32-bit length, the bytes, padded to an even length), the style record (32-bit
// length and bytes, padded) and the style scrap (32-bit length and bytes). No
// byte-order template converts the type, so its numbers are kept big-endian whatever
// the file's order. Every length is checked against the resource's size; a comment
// that does not fit is no comment.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

inline constexpr uint32_t kMethodCommentTag = 0x00010002u;
inline constexpr uint32_t kFormCommentTag = 0x00010000u;

// The text of a comment resource; false when the bytes are no whole comment.
bool ReadCommentResource(const uint8_t* bytes, int32_t size, std::string& text);
// A new handle holding the comment resource of the text, no style; null without memory.
Handle MakeCommentResource(const std::string& text, uint32_t tag);

// ReadCommentResource over a handle's bytes.
bool CommentHandleToText(Handle comment, std::string& text);

struct MethodEditorServices {
    std::function<bool(Handle comment, std::string& text)> CommentToText = CommentHandleToText;
    std::function<Handle(const std::string& text, uint32_t tag)> TextToComment = MakeCommentResource;
};

MethodEditorServices& TheMethodEditorServices();
