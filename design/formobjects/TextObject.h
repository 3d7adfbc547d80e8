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
    void Draw(VPainter& painter, int16_t dh, int16_t dv) override;

    // With the text's font, size and style: ascent + descent + leading + 1, and
    // ascent + leading.
    void GetLineHeight(int16_t* height, int16_t* ascent) const;
    // The widest line and the lines' height (one line for no text).
    void GetNaturalSize(int16_t* width, int16_t* height) const override;
    // At least 1 x 1; texts round the height down to whole lines when the low byte of
    // flags is set.
    using LayoutObject::ConstrainSize;
    void ConstrainSize(int16_t* width, int16_t* height, int16_t flags) const override;
    // The title's rect: texts their bounds.
    virtual void GetTitleRect(TbRect* rect) const { *rect = fBounds; }
    // Keeps the number of lines: the height grows or shrinks with the line height.
    void SetSize(int16_t points);
    void SetFont(int16_t number);
    // style = bits, plus the old bits outside mask.
    void SetStyle(int16_t bits, int16_t mask) { fStyle = int16_t((bits & mask) | (fStyle & ~mask)); }
    void SetJustification(int16_t code) { fJustification = code; }
    void SetOutlineShown(bool on) { fOutlineShown = on ? 1 : 0; }
    // Measures the line height again.
    void RefitHeight();
    // The style sheet's font, size and style (the object's style bits added); the
    // height keeps its number of lines at the sheet's line height; -1 none.
    void SetStyleSheet(int16_t number);
    // The four attributes, no style sheet.
    void SetTextAttributes(int16_t font, int16_t justification, int16_t size, int16_t style);
    // The font, size and style drawn: the style sheet's when one is set.
    void ShownFont(int16_t* font, int16_t* size, int16_t* style) const;
    // The text as the editor shows it: in its value mode a ":list,item" text resolved
    // and references in angle brackets expanded.
    std::string ShownText() const;
    // The bounds as every object's; without a style sheet the size scales too.
    void ScaleBy(int16_t percent, bool flag) override;
    // Fill 223, font 231 (by name), size 232, bold 233, italic 234, underline 235, justification 237.
    bool GetProperty(int32_t id, LayoutPropertyValue* value) const;
    bool SetProperty(int32_t id, LayoutPropertyValue& value, bool* redraw);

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
    void Draw(VPainter& painter, int16_t dh, int16_t dv) override;
    void GetNaturalSize(int16_t* width, int16_t* height) const override;
    void ConstrainSize(int16_t* width, int16_t* height, int16_t flags) const override;
    void GetTitleRect(TbRect* rect) const override;
    // The title's width in its font.
    int16_t TitleWidth() const;
    uint8_t fDefaultTitle = 1;
};

void RegisterTextObjects();
