// An included subform of a form: a rectangle that lists the records of a related table
// (a negative reference: the table's number negated) or the subrecords of a subtable
// field of the form's table (a positive field number) through a list form, with its
// options (scroll bars, Tab, entry and deletion of its records), stored in the form
// with it (chunk 'SUBF') and written as a kind-11 object record.
#pragma once

#include "design/formobjects/LayoutObject.h"

class SubformObject : public LayoutObject {
public:
    explicit SubformObject(LayoutEditor* editor) : LayoutObject(editor) {}

    int16_t GetClassKind() const override { return 11; }
    uint8_t GetKind() const override { return kLayoutKindSubform; }
    bool IsSubForm() const override { return true; }
    int32_t ReadChunk(FormChunkState* state, IFFContext* context) override;
    int32_t WriteChunks(FormChunkState* state, IFFContext* context) override;
    Handle MakeRuntimeRecord() override;
    LayoutObject* Clone() const override { return new SubformObject(*this); }

    int16_t fReference = 0;
    uint16_t fOptions = 0;
    uint8_t fOptionBytes[2] = {};
    int32_t fSelectionMode = 1;
    int32_t fFrame = 0;
    uint8_t fListForm[32] = {};
    uint8_t fDetailForm[32] = {};
};

// Registers the 'SUBF' chunk's reader (RegisterLayoutObjectKinds does).
void RegisterSubformObject();
