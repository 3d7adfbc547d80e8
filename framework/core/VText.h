// Texts: the strings whose characters live in a movable handle of the memory
// manager, for long texts (field values, documents, method sources, imports).
// VText holds UTF-16, VMacText Mac Roman, VAnsiText ANSI; VTextFolder is a VText with
// a class of its own.
//
// The handle holds the characters and one zero character; after SetLength(n) it is
// exactly 2 n + 2 bytes (VText) or n + 1 bytes (8-bit texts). The capacity of every
// text is 2,147,483,647 characters. A text owns its handle unless it was given one as
// borrowed: a borrowed handle is never disposed by the text.
#pragma once

#include "framework/core/VString.h"

#include <cstdint>

// The handle, length and borrowed flag of a text; the character width is passed in.
class VTextStorage {
public:
    VTextStorage() = default;
    VTextStorage(const VTextStorage&) = delete;
    VTextStorage& operator=(const VTextStorage&) = delete;
    ~VTextStorage() { Dispose(); }

    // A new handle of `size` zero bytes (none when it cannot be made); options are
    // the memory manager's.
    void MakeHandle(int32_t size, int32_t options);
    // Replaces the handle (the old one disposed unless borrowed) and derives the
    // length from its size as the handle constructors do.
    void Adopt(Handle h, bool borrowed, int32_t charSize);
    // Takes a duplicate of the other's handle and its length; not borrowed.
    void CopyFrom(const VTextStorage& other);
    void Dispose();

    bool SetLength(int32_t n, int32_t charSize);
    // Length 0; with release, the handle is shrunk to `releasedSize` zero bytes.
    void Clear(bool release, int32_t charSize, int32_t releasedSize);
    // Locks nest: the handle is unlocked by the Unlock that matches the first Lock,
    // and only when it was not locked before.
    void* Lock() const;
    void Unlock() const;
    void Terminate(int32_t charSize);

    Handle GetHandle() const { return fHandle; }
    int32_t GetLength() const { return fLength; }
    bool IsBorrowed() const { return fBorrowed; }

private:
    Handle fHandle = nullptr;
    int32_t fLength = 0;
    bool fBorrowed = false;
    mutable int32_t fLocks = 0;
    mutable bool fLockedHere = false;
};

constexpr int32_t kTextCapacity = 2147483647;

// The handle-based storage shared by the three texts; Base is the string class of
// the character set, kKind the storage kind, kReleasedSize the handle size that an
// empty, released text keeps.
template <class Base, int32_t kKind, int32_t kReleasedSize>
class VTextOf : public Base {
public:
    VTextOf() : Base(kTextCapacity) { }

    bool IsHandleBased() const override { return true; }
    int32_t GetStorageKind() const override { return kKind; }
    void ClearText(bool release) override { fStorage.Clear(release, this->GetCharSize(), kReleasedSize); }
    int32_t GetLength() const override { return fStorage.GetLength(); }
    void Terminate() override { fStorage.Terminate(this->GetCharSize()); }
    void* LockChars() const override { return fStorage.Lock(); }
    void UnlockChars() const override { fStorage.Unlock(); }
    bool SetLength(int32_t n) override
    {
        return n >= 0 && n <= this->fCapacity && fStorage.SetLength(n, this->GetCharSize());
    }

    Handle GetHandle() const { return fStorage.GetHandle(); }
    bool IsBorrowed() const { return fStorage.IsBorrowed(); }
    // Gives the text another handle (the old one disposed unless borrowed); the
    // length comes from its size; the text becomes not null.
    void SetHandle(Handle h, bool borrowed)
    {
        fStorage.Adopt(h, borrowed, this->GetCharSize());
        this->SetNull(false);
    }

protected:
    VTextStorage fStorage;
};

class VText : public VTextOf<VUniString, kStorageUniText, 4> {
public:
    VText();
    VText(const VText& source);
    explicit VText(const VString& source);
    // Over a handle: the length is size / 2 - 2.
    VText(Handle h, bool borrowed);
    VText& operator=(const VText&) = delete;
    VValue* Clone() const override;
    // Takes a duplicate of the other's handle and its length.
    void CopyTextFrom(const VText& other);
};

class VTextFolder : public VText {
public:
    VTextFolder() = default;
    VTextFolder(const VTextFolder& source) : VText(source) { }
    explicit VTextFolder(const VString& source) : VText(source) { }
};

class VMacText : public VTextOf<VMacString, kStorageMacText, 2> {
public:
    VMacText();
    VMacText(const VMacText& source);
    explicit VMacText(const VString& source);
    // Over a handle: the length is size - 1.
    VMacText(Handle h, bool borrowed);
    VMacText& operator=(const VMacText&) = delete;
    VValue* Clone() const override;
    void CopyTextFrom(const VMacText& other);
};

class VAnsiText : public VTextOf<VAnsiString, kStorageAnsiText, 1> {
public:
    VAnsiText();
    VAnsiText(const VAnsiText& source);
    explicit VAnsiText(const VString& source);
    // Over a handle: the length is size - 1.
    VAnsiText(Handle h, bool borrowed);
    VAnsiText& operator=(const VAnsiText&) = delete;
    VValue* Clone() const override;
    void CopyTextFrom(const VAnsiText& other);
};
