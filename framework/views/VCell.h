// VCell: a cell of a cell view. It owns the frames shown inside it (its subviews), in
// the order added; the same frame may be added twice. A cell view keeps at most one
// subview per pane view, each a child of that pane view, and tells the cell when it
// is attached, detached and discarded (header cells with row -1, footers with -2).
#pragma once

#include "framework/core/VChainList.h"
#include "framework/core/VObject.h"

#include <cstdint>

class VCellView;
class VFrame;

class VCell : public VObject {
public:
    VCell();
    ~VCell() override;
    VCell(const VCell&) = delete;
    VCell& operator=(const VCell&) = delete;

    // Takes the frame (owned).
    void AddSubview(VFrame* frame) { fSubviews.AddLast(frame); }
    // Gives the frame back without deleting it.
    void RemoveSubview(VFrame* frame) { fSubviews.Remove(frame, true); }
    int32_t CountSubviews() const { return fSubviews.GetCount(); }
    // From 1; null outside the list.
    VFrame* GetSubview(int32_t index) const;
    VChainListOf<VFrame*>& Subviews() { return fSubviews; }
    // Lets go of every subview without deleting it.
    void ReleaseSubviews() { fSubviews.RemoveAll(true); }

    virtual bool IsEmpty() const { return fSubviews.GetCount() == 0; }
    virtual void Attached(VCellView* /*view*/, int32_t /*column*/, int32_t /*row*/) { }
    virtual void Detaching(VCellView* /*view*/, int32_t /*column*/, int32_t /*row*/) { }
    virtual void Discarding(VCellView* /*view*/, int32_t /*column*/, int32_t /*row*/) { }

private:
    VChainListPtrOf<VFrame*> fSubviews;
};
