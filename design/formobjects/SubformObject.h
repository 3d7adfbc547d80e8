// An included subform of a form ('MULT', kind 11): a rectangle that lists the records
// of a related table (its number negated) or the subrecords of a subtable field of the
// form's table (the field's number) through a list form, with a detail form a record
// opens in, its options (scroll bars, Tab, entry and deletion of its records, how it
// prints), its two actions and its selection. It is written as the kind-11 record of
// the form runtime.
#pragma once

#include "design/formobjects/LayoutObject.h"

#include <cstdint>
#include <memory>

class VPictData;

struct LayoutPropertyValue;

class SubFormObject : public LayoutObject {
public:
    // Flag bits.
    static constexpr uint16_t kDeletes = 0x0100, kVerticalBar = 0x0200, kHorizontalBar = 0x0400, kTab = 0x0800,
                              kEnters = 0x1000, kPrintResumes = 0x2000, kPrintVariable = 0x4000,
                              kPrintCut = 0x8000;

    explicit SubFormObject(LayoutEditor* editor) : LayoutObject(editor) {}
    SubFormObject(const SubFormObject& other) = default;
    // An object the editor turns into a subform: its common settings and the defaults.
    SubFormObject(const LayoutObject& source, int32_t flags);

    int16_t GetClassKind() const override { return 11; }
    uint8_t GetKind() const override { return kLayoutKindSubform; }
    bool IsSubForm() const override { return true; }
    int32_t ReadChunk(FormChunkState* state, IFFContext* context) override;
    int32_t WriteChunks(FormChunkState* state, IFFContext* context) override;
    Handle MakeRuntimeRecord() override;
    LayoutObject* Clone() const override { return new (std::nothrow) SubFormObject(*this); }
    void InitDefaults() override;
    // The scroll bar outside the bounds.
    void GetOuterRect(TbRect* rect) const override;
    using LayoutObject::ConstrainSize;
    void ConstrainSize(int16_t* width, int16_t* height, int16_t flags) const override;
    void Draw(VPainter& painter, int16_t dh, int16_t dv) override;
    // The older stream's record (48 bytes): the bytes used, or -1.
    int32_t ReadOldRecord(const uint8_t* bytes, int32_t length);

    // Each frees the preview and applies the auto size; names are cut to 31 characters.
    void SetTableNumber(int16_t table) override;
    void SetDetailFormName(ConstStringPtr name);
    void SetListFormName(ConstStringPtr name);
    void SetAutoSize(bool on);
    // The height of whole rows of the list form (at least one row and its header),
    // the width of its picture; the current size where the form is not found.
    void GetNaturalSize(int16_t* width, int16_t* height) const override;
    void ApplyAutoSize();

    int32_t IsPropertyApplicable(int32_t id) const;
    bool GetProperty(int32_t id, LayoutPropertyValue* value) const;
    bool SetProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw);

    // The preview: the list form's size as it draws (width 0: not built or not found).
    struct Preview {
        bool built = false;
        int16_t width = 0;
        int16_t headerLine = 0, detailLine = 0;
        // The list form's first page as a picture (null when it cannot be read).
        std::shared_ptr<VPictData> picture;
    };
    const Preview& GetPreview() const;
    void FreePreview() { fPreview = Preview {}; }

    uint16_t fFlags = 0;
    int16_t fTable = 0;
    uint8_t fDetailForm[32] = {};
    uint8_t fListForm[32] = {};
    uint8_t fAutoSize = 0;
    uint8_t fActionA = 0;
    uint8_t fActionB = 0;
    int32_t fSelectionValue = 0;
    // Set on reading the chunk of the earlier layout ('SUBF').
    uint8_t fEarlierChunk = 0;

private:
    int32_t ReadEarlierChunk(IFFContext* context);
    mutable Preview fPreview;
};

// Registers the 'MULT' chunk's reader, and the reader of the earlier 'SUBF' layout
// (RegisterLayoutObjectKinds does).
void RegisterSubformObject();
