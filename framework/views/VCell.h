// VCell: a cell of a cell view. It owns the frames shown inside it (its subviews), in
// the order added; the same frame may be added twice.
#pragma once

#include "framework/core/VChainList.h"
#include "framework/core/VObject.h"

#include <cstdint>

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

private:
    VChainListPtrOf<VFrame*> fSubviews;
};
