// The list box of a form ('GDTL', kind 22) as the form resource stores it: its frame
// part (rectangle, name, appearance, layer, the list-box variable and its kind), its
// options, event set and method, then the grid view's own chunks ("GRID" and each
// column's), which the view reads and writes itself. Its runtime record carries the
// view's stream as the description handle the running list box is built from.
#pragma once

#include "design/formobjects/LayoutObject.h"

#include <memory>
#include <string>

class VGridView;

class ListBoxObject : public LayoutObject {
public:
    explicit ListBoxObject(LayoutEditor* editor);
    ListBoxObject(const ListBoxObject& other);
    ~ListBoxObject() override;

    int16_t GetClassKind() const override { return 37; }
    uint8_t GetKind() const override { return kLayoutKindListBox; }
    int32_t ReadChunk(FormChunkState* state, IFFContext* context) override;
    int32_t WriteChunks(FormChunkState* state, IFFContext* context) override;
    Handle MakeRuntimeRecord() override;
    LayoutObject* Clone() const override { return new ListBoxObject(*this); }
    int16_t GetMethodNumber() const override { return fMethodNumber; }
    void SetMethodNumber(int16_t n) override { fMethodNumber = n; }

    VGridView& View() { return *fView; }
    // A new last column showing the array `arrayName` under the title, `width` wide.
    void AddColumn(const std::u16string& arrayName, const std::u16string& title, int16_t width);

    uint8_t fVariable[32] {};    // the list-box variable (the selection array)
    uint8_t fVariableKind = 1;   // 1 process, 2 interprocess
    uint8_t fSettings216 = 0;
    int16_t fSettings181 = 0;
    uint8_t fOption249 = 0, fOption250 = 0;
    uint32_t fEvents[2] {};
    int16_t fMethodNumber = 0;

private:
    std::unique_ptr<VGridView> fView;
};

void RegisterListBoxObject();
