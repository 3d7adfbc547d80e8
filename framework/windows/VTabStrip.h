// VTabStrip: a row of tabs, one per choice of its command, left to right at the width
// of their texts; the chosen one is drawn open onto the pane below it. A press on a
// tab chooses it (the command's value becomes that choice) and tells the parent with
// the command's id; a press on the chosen tab, past the last or while disabled does
// nothing.
#pragma once

#include "framework/windows/VControl.h"

#include <cstdint>

class VPainter;

class VTabStrip : public VControl {
public:
    explicit VTabStrip(VFrame* parent, int32_t commandId = 0) : VControl(parent, commandId) { }

    OSType GetKind() const override { return MakeOSType('X', 'T', 'B', 'S'); }
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    int32_t GetCursorAt(const VPoint&) const override { return 0; }

    int32_t CountTabs() const;
    // Tab `index` (from 1) in local coordinates; empty when there is no such tab.
    VRect TabRect(int32_t index);
    // The tab under a local point (from 1), 0 for none.
    int32_t TabAt(const VPoint& point);
    // The chosen tab (from 1), 0 for none.
    int32_t ChosenTab() const;

private:
    // Each tab's right edge, measured in the system font.
    void Measure(VPainter& painter, std::vector<int32_t>& edges) const;
    void Edges(std::vector<int32_t>& edges);
};
