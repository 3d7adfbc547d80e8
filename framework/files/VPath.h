// VPath, the common base of files and folders: a native path held as text, a cached
// answer to whether it exists and as which kind, and the rule that turns a file's Mac
// type into its file-name extension. Only files and folders are ever made.
//
// Paths are POSIX paths with "/" as the separator; the text is kept as UTF-16 and
// meets the system as UTF-8. A folder's text always ends with "/".
//
// Extensions: a file of unspecified type keeps its extension as text beside the path
// text; any other file keeps none and takes the extension that the file-type table
// (FileTypeTable.h) gives for its type. In both cases the path text holds the path
// without the extension.
//
// The state is resolved lazily and cached: only Exists (directly or through GetState)
// sets it from the file system, and only when it is 0; operations that change the
// file system set it back to 0 or to the state they produce.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VText.h"
#include "framework/core/VValue.h"

#include <cstdint>
#include <string>

class VFolder;

// Path states; a file adds 4 to 7 when it is open (FileAccess.h).
enum : int32_t {
    kPathUnresolved = 0,
    kPathMissing = 1,
    kPathOtherKind = 2,
    kPathExists = 3,
};

// Separator styles of ParentOfPath.
enum : int32_t {
    kPathStyleNative = 0,
    kPathStyleColon = 1,
    kPathStyleSlash = 2,
};

class VPath : public VObject {
public:
    ~VPath() override;
    VPath& operator=(const VPath&) = delete;

    virtual bool Exists();
    // Exists, then the state becomes 2 (exists as the other kind).
    virtual bool ExistsAsOtherKind();
    // The last component of the path text (for a file without its extension).
    virtual void GetName(VString& out);
    // The full path in its composing form: for a file the path text and its extension.
    virtual void GetFullPath(VString& out) = 0;
    // A new folder (the caller's) or null.
    virtual VFolder* GetParentFolder();
    virtual bool IsFolder() const = 0;
    virtual bool HasUnspecifiedType() const { return false; }
    // Widens nothing: files and folders keep the mode they were made with. 0.
    virtual int16_t SetPublicAccess();

    // Resolves first when the state is 0.
    int32_t GetState();
    const VText& GetPathString() const { return fPath; }
    // "." and the extension for a file, empty for a folder or a file without one.
    void GetExtension(VString& out);
    // GetName, then "." and the kept extension text when there is one (a typed file's
    // name comes without its extension).
    void GetFileName(VString& out);
    // The full path, zero-terminated, in a character set, in at most size bytes. The
    // extension is written only when the path text leaves at least five bytes for it.
    // -1, with an empty text, when the path does not fit; else 0.
    int16_t GetPathCString(char* buffer, int32_t size, int32_t charSet);
    // The same into size UTF-16 units.
    void GetPathUniChars(char16_t* buffer, int32_t size);
    // Moves an extension typed with the name out of the path text: the characters
    // after the last "." of the last component, into the extension text of a file of
    // unspecified type, or away for a typed one. A dot that begins the name (a hidden
    // name) starts no extension.
    void SplitExtension();

    // The full path as the system takes it (UTF-8).
    std::string GetNativePath();

    // UTC dates of the item; all zero when it cannot be read. The time is the
    // milliseconds since midnight.
    void GetModificationDate(DateRecord& date, int32_t& time);
    void GetCreationDate(DateRecord& date, int32_t& time);
    void GetAccessDate(DateRecord& date, int32_t& time);

    // Shows the item in the desktop's file manager: false when it does not exist. A
    // folder with `openFirstItem` shows its first item instead (true then). Otherwise
    // the desktop opener is started on the folder, and the answer is false.
    bool RevealInShell(bool openFirstItem);

    // A new handle: a 32-bit 4096, a 16-bit kind (0 file, 1 folder) and the UTF-16
    // units of the full path, in the host's byte order. FromHandle makes the file or
    // folder back; null for a null or too short handle.
    Handle ToHandle();
    static VPath* FromHandle(Handle h);

    // Text helpers on any string. The separator is "/".
    // The last component; `strip` drops its extension, `ignoreTrailing` one trailing
    // separator.
    static void NameOfPath(const VString& text, VString& out, bool strip, bool ignoreTrailing);
    // The text before the last separator, empty when there is none.
    static void ParentPathText(const VString& text, VString& out);
    // The text cut before its last separator (a trailing one skipped); a text whose
    // only separator is the first character gives that root, one without any comes
    // back whole. Style 1 uses ":", 0 and 2 "/".
    static void ParentOfPath(const VString& text, VString& out, int32_t style);
    // memmove with the source first.
    static void MoveBlock(const void* source, void* destination, int32_t length);

    // UTF-8 text into a string and back.
    static void SetUtf8(VString& target, const std::string& utf8);
    static std::string Utf8Of(const VString& text);

protected:
    VPath() = default;
    explicit VPath(const VString& path) { fPath.FromString(path); }
    VPath(const VPath& other);

    // The extension part of the composing form, with its dot (may be empty).
    virtual std::string ExtensionPart();
    // The path text as UTF-8.
    std::string PathUtf8() const { return Utf8Of(fPath); }
    void SetPathUtf8(const std::string& utf8) { SetUtf8(fPath, utf8); }
    void GetDate(int which, DateRecord& date, int32_t& time);

    int32_t fState = kPathUnresolved;
    VText fPath;
    VText* fExtension = nullptr;
};
