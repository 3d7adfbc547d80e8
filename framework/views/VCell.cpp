#include "framework/views/VCell.h"

#include "framework/windows/VFrame.h"

VCell::VCell() { fSubviews.SetUnique(false); }

VCell::~VCell()
{
    // A subview still in the frame tree leaves it before it goes.
    for (int32_t i = 1; i <= fSubviews.GetCount(); ++i)
        if (VFrame* f = fSubviews.GetItem(i)) {
            if (VFrame* parent = f->GetParent())
                parent->RemoveChild(f);
            f->Close();
        }
    fSubviews.RemoveAll(false);
}

VFrame* VCell::GetSubview(int32_t index) const
{
    if (index < 1 || index > fSubviews.GetCount())
        return nullptr;
    return fSubviews.GetItem(index);
}
