// A field of a table of the structure placed on a form ('FILD').
#pragma once

#include "design/formobjects/EditableObject.h"

#include <functional>
#include <string>

class FieldObject : public EditableObject {
public:
    explicit FieldObject(LayoutEditor* editor);
    FieldObject(const FieldObject& other) = default;

    int16_t GetClassKind() const override { return 12; }
    uint8_t GetKind() const override { return kLayoutKindField; }
    bool IsField() const override { return true; }
    int32_t ReadChunk(FormChunkState* state, IFFContext* context) override;
    int32_t WriteChunks(FormChunkState* state, IFFContext* context) override;
    Handle MakeRuntimeRecord() override;
    LayoutObject* Clone() const override { return new FieldObject(*this); }
    void SetVersion(int16_t version) override;
    // The field's label ("[Table]Field") on its area; a boolean field as a check box
    // titled by its display format (the label in the editor's name mode); the vertical
    // scroll bar at the right when shown.
    void Draw(VPainter& painter, int16_t dh, int16_t dv) override;
    // The table shown: the object's, else the editor's form table (0 without one).
    int16_t ShownTable() const;
    // The field's descriptor in the open structure, null when the table or the field
    // is not there.
    const uint8_t* Descriptor() const;
    // The field's type, 0 without a descriptor.
    uint8_t GetDataKind() const override;
    // A subtable or a missing field is never enterable; else the field's own flag.
    bool IsEnterable() const override;
    bool IsTextBox() const override { return true; }
    // Dates, times and pictures name their built-in format from their list.
    bool GetFormatText(StringPtr out) const override;
    // A text field starts with the text option and option A.
    void InitDefaults() override;
    // The natural size: at least one line high and 100 wide.
    void GetNaturalSize(int16_t* width, int16_t* height) const override;
    // With the fit, whole lines of the field's line height, at least one.
    using LayoutObject::ConstrainSize;
    void ConstrainSize(int16_t* width, int16_t* height, int16_t flags) const override;
    // The table (240), the field by name (251) and a boolean's one or two titles (252).
    int32_t IsPropertyApplicable(int32_t id) const override;
    bool GetProperty(int32_t id, LayoutPropertyValue* value) override;
    bool SetProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw) override;
    // The label drawn: empty when the field is not in its table.
    std::string Label() const;

    // Fields store the format number itself: its family is the field's type.
    void SetPictureFormatNumber(int16_t n) override { SetBuiltInFormatCode(n); }
    void SetTimeFormatNumber(int16_t n) override { SetBuiltInFormatCode(n); }
    void SetDateFormatNumber(int16_t n) override { SetBuiltInFormatCode(n); }
    int16_t GetPictureFormatNumber() const override { return fFormat[0] == 1 ? int16_t(fFormat[1]) : int16_t(0); }
    int16_t GetTimeFormatNumber() const override { return fFormat[0] == 1 ? int16_t(fFormat[1]) : int16_t(-1); }
    int16_t GetDateFormatNumber() const override { return fFormat[0] == 1 ? int16_t(fFormat[1]) : int16_t(-1); }

    // The numbers stored; the editor counts the change (its undo step records the
    // numbers before).
    void SetTableNumber(int16_t table) override;
    // The field's name in its table (empty when the structure lacks it).
    std::u16string GetSourceName() const override;
    void SetFieldNumber(int16_t field) override;

    // The old stream's record: the bytes used, or -1.
    int32_t ReadOldRecord(const uint8_t* bytes, int32_t length);

    int16_t fFieldNumber = 0;
    int16_t fTableNumber = 0;
    uint8_t fFieldOption = 0;
};

void RegisterFieldObject();

// The table and field a new field object shows: from table `fromTable` to the last,
// the first field of type `kind` (5: any), else a second pass from table 1 that also
// takes the kind's kin (alphas and texts; reals and integers), else the first field
// seen, else table and field 1. Fields of types 3, 7 and 30 are never chosen. The
// types come from `typeOf` (table, field; 0xFF past the last field), the open
// structure's when none is given.
struct DefaultFieldChoice {
    int16_t table = 1;
    int16_t field = 1;
};
using FieldTypeSource = std::function<uint8_t(int16_t table, int16_t field)>;
DefaultFieldChoice ChooseDefaultField(int16_t kind, int16_t fromTable, int16_t tableCount,
                                      const FieldTypeSource& typeOf = nullptr);
