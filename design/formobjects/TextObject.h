// Static texts ('TEXT') and group boxes ('GRPB', a titled frame whose text is its
// title).
#pragma once

#include "design/formobjects/LayoutObject.h"

class TextObject : public LayoutObject {
public:
    explicit TextObject(LayoutEditor* editor);
    TextObject(const TextObject& other);
    ~TextObject() override;

    int16_t GetClassKind() const override { return 7; }
    uint8_t GetKind() const override { return kLayoutKindText; }
    int32_t ReadChunk(FormChunkState* state, IFFContext* context) override;
    int32_t WriteChunks(FormChunkState* state, IFFContext* context) override;
    Handle MakeRuntimeRecord() override;
    LayoutObject* Clone() const override { return new TextObject(*this); }
    void RenumberFonts(const std::vector<std::pair<int16_t, int16_t>>& map) override;
    // The editor's text defaults (font 1, 9 points without one), unfilled, and the
    // program's default text.
    void InitDefaults() override;

    // The old stream's record: the bytes used, or -1.
    int32_t ReadOldRecord(const uint8_t* bytes, int32_t length);

    // Both report the memory error and keep the old text when it cannot grow.
    OSErr SetText(const void* bytes, int32_t length);
    OSErr SetTextFromString(ConstStringPtr s) { return SetText(s + 1, s[0]); }
    std::string Text() const;

    uint8_t fFillPattern[8] {};
    int16_t fFont = 1;
    int16_t fSize = 9;
    int16_t fJustification = 0;
    int16_t fStyle = 0;
    int16_t fStyleSheet = -1;
    int16_t fLineHeight = 0;
    uint8_t fFilled = 0;
    uint8_t fOutlineShown = 0;

protected:
    OSType ChunkId() const;
    Handle fText = nullptr;
};

class GroupBoxObj : public TextObject {
public:
    explicit GroupBoxObj(LayoutEditor* editor) : TextObject(editor) { fDefaultTitle = 1; }
    void InitDefaults() override
    {
        TextObject::InitDefaults();
        fDefaultTitle = 1;
    }
    GroupBoxObj(const GroupBoxObj& other) = default;
    int16_t GetClassKind() const override { return 8; }
    uint8_t GetKind() const override { return kLayoutKindGroupBox; }
    LayoutObject* Clone() const override { return new GroupBoxObj(*this); }
    uint8_t fDefaultTitle = 1;
};

void RegisterTextObjects();
