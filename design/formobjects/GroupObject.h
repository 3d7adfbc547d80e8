// A group of form objects ('GRUP', kind 18): its children move, resize, scale and take
// styles as one. The group's bounds are always the union of its children's; the
// children follow the chunk in an "OBJG" group and join the page's record chain after
// the group's own record at run time.
#pragma once

#include "design/formobjects/LayoutObject.h"

#include <cstdint>

struct LayoutPropertyValue;

class GroupObject : public LayoutObject {
public:
    explicit GroupObject(LayoutEditor* editor) : LayoutObject(editor) {}
    // The group's own part, then a clone of each child in order.
    GroupObject(const GroupObject& other);

    int16_t GetClassKind() const override { return 10; }
    uint8_t GetKind() const override { return kLayoutKindGroup; }
    bool IsGroup() const override { return true; }
    // A group's size is its children's.
    bool CanAutoSize() const override { return false; }
    int32_t ReadChunk(FormChunkState* state, IFFContext* context) override;
    // 'GRUP' and the "OBJG" group of the children's chunks.
    int32_t WriteChunks(FormChunkState* state, IFFContext* context) override;
    Handle MakeRuntimeRecord() override;
    LayoutObject* Clone() const override { return new (std::nothrow) GroupObject(*this); }
    // The older stream's record: the bounds alone.
    int32_t ReadOldRecord(const uint8_t* bytes, int32_t length);

    void SetLayer(uint8_t layer) override;
    void Offset(int16_t dh, int16_t dv) override;
    // Children keep their places and sizes in proportion to the group's.
    void SetBounds(const TbRect& rect) override;
    void ScaleBy(int16_t percent, bool flag) override;
    void ChildBoundsChanged() override;
    void Draw(VPainter& painter, int16_t dh, int16_t dv) override;

    // Array areas of the group share the height of the one with the tallest line;
    // then the bounds become the union of the children.
    void RecomputeGroupBounds();
    // Grouped array areas show one scroll bar, the rightmost one's.
    void ShareArrayScrollBar();
    void UnshareArrayScrollBar();

    // Passed to every child; the text setters then take the children's union.
    void SetFont(int16_t font);
    void SetSize(int16_t points);
    void SetStyle(int16_t bits, int16_t mask);
    void SetJustification(int16_t code);
    void SetStyleSheet(int16_t id);
    void SetFillPattern(const uint8_t pattern[8]);
    void SetPenPattern(const uint8_t pattern[8]);
    void SetPenSize(int16_t h, int16_t v);
    void SetForeColorIndex(int16_t index);
    void SetBackColorIndex(int16_t index);

    // What the menus show for the group (the mixed markers as the constants say).
    static constexpr int16_t kNoFont = int16_t(0x8300), kMixedFont = -31000;
    static constexpr int16_t kNone = 32000, kMixedJustification = 31000;
    int16_t GetFont() const;
    int16_t GetSize() const;
    int16_t GetJustification() const;
    int16_t GetStyle() const;
    // False when no child has one; flag 255 when the children differ.
    bool GetFillPattern(uint8_t pattern[8], uint8_t* flag) const;
    bool GetPenPattern(uint8_t pattern[8], uint8_t* flag) const;
    // -10000, -10000 when they differ.
    bool GetPenSize(int16_t* h, int16_t* v) const;
    // 0 none, -1 mixed.
    int16_t GetLineWidthItem() const;

    // Given to every descendant first; a coordinate (210-215) then moves or resizes
    // the group from its bounds as they are after the children changed.
    bool SetProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw);
    // Property 221 is not the group's.
    int32_t IsPropertyApplicable(int32_t id) const { return id == 221 ? 0 : 1; }

private:
    // Set while the group moves or resizes its own children.
    bool fArranging = false;
};

// Registers the 'GRUP' chunk's reader (RegisterLayoutObjectKinds does).
void RegisterGroupObject();
