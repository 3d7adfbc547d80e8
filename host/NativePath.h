// Stored Windows-style paths to POSIX paths, and the length rule for paths and names.
//
// The length rule: a path or a name that does not fit the field that must hold it is
// refused with kPathTooLongErr (-37), never cut. A native path holds at most
// kNativePathMax bytes and each of its components at most kNativeNameMax bytes.
//
// ToNativePath's rule, applied in this order to a UTF-8 text:
// 1. A long-path prefix goes: "\\?\UNC\" becomes "\\", "\\?\" is dropped.
// 2. "\" and "/" are both separators.
// 3. Two separators at the start name a network share: "\\server\share\rest" becomes
//    <networkRoot>/server/share/rest.
// 4. A drive letter and a colon name the root: "X:\a\b" and "X:/a/b" become "/a/b",
//    "X:" alone becomes "/"; "X:a" (relative to the drive's current folder) becomes
//    the relative "a". The letter itself carries no meaning here.
// 5. One separator at the start: absolute from the root.
// 6. Anything else is relative ("./a", "a\b"): it is put after `base` when one is
//    given, and stays relative when not.
// 7. Runs of separators become one; "." components are dropped; ".." components are
//    kept as written (a link may make them mean something else than the text says);
//    a trailing separator is kept, since it marks a folder.
// A path that is empty (also after step 1) or holds a zero byte is refused with
// kPathTooLongErr as a bad name; so is a result that breaks the length rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int16_t kPathTooLongErr = -37;
inline constexpr size_t kNativePathMax = 4095; // bytes, without the terminating zero
inline constexpr size_t kNativeNameMax = 255;  // bytes of one component

struct NativePathContext {
    std::string base;                 // folder for relative paths; empty keeps them relative
    std::string networkRoot = "/mnt"; // where network shares are mounted
};

// 0 and the POSIX path in `out`, or kPathTooLongErr with `out` untouched.
int16_t ToNativePath(std::string_view stored, std::string& out, const NativePathContext& context = {});

// 0 when a native path meets the length rule, else kPathTooLongErr.
int16_t CheckNativePathLength(std::string_view path);

// Copies `text` and a terminating zero into a field of `fieldSize` bytes: 0, or
// kPathTooLongErr with the field untouched when it does not fit.
int16_t CopyToField(std::string_view text, char* field, size_t fieldSize);

// Copies `text` into a length-prefixed field that holds at most `capacity` bytes of
// text (at most 255): 0, or kPathTooLongErr with the field untouched.
int16_t CopyToPascalField(std::string_view text, unsigned char* field, size_t capacity);
