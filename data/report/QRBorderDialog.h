// The border dialog on the form "NQR Borders": a style chooser ("vChooser"), a
// preview of the border ("vPreview"), a colour pop-up ("arColors"), buttons that set
// whole patterns and one check box per side. The result border holds the edited
// border when the dialog was accepted; an entry still at style 255 leaves that line
// of each cell as it was.
#pragma once

#include "data/report/QRBorders.h"
#include "engine/database/VDial7Q.h"

#include <memory>
#include <string>

class VPainter;

// What the view that opens the dialog tells of its selection: whether the cells
// edited together can have inner vertical and inner horizontal lines.
class CQR_BorderSelection {
public:
    virtual ~CQR_BorderSelection() = default;
    virtual void GetInnerBorderChoices(bool* vertical, bool* horizontal) = 0;
};

// Five items (1 to 5) for the styles 0 to 4, in two columns of cells.
class CQRBorderChooser {
public:
    static constexpr int16_t kItems = 5;
    CQRBorderChooser();
    // Each cell half the width and the height over (items + 1) / 2.
    void SetSize(int32_t width, int32_t height);
    int32_t CellWidth() const { return fCellWidth; }
    int32_t CellHeight() const { return fCellHeight; }
    int16_t selected = 2;
    int32_t color = -1;  // -1: the default colour
    void Draw(VPainter& painter);

private:
    int32_t fCellWidth = 50, fCellHeight = 20;
};

class CQRBorderViewer {
public:
    CQR_CellBorder border;
    bool innerVertical = true, innerHorizontal = true;
    // Into a frame of the size, with a 10-pixel margin: 2 x 2 cells with both inner
    // lines, 2 side by side or 2 one above the other with one, 1 with neither.
    void Draw(VPainter& painter, int32_t width, int32_t height);
};

class CQRCellBorderDialog : public VDial7Q {
public:
    CQRCellBorderDialog(CQR_BorderSelection* view, const CQR_CellBorder& border);
    ~CQRCellBorderDialog() override;

    // "vChooser" and "vPreview": the areas the form asks for; null for other names.
    void* CreatePlugIn(const std::string& area);

    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnAccept() override;

    const CQR_CellBorder& InitialBorder() const { return fInitial; }
    const CQR_CellBorder& ResultBorder() const { return fResult; }
    CQRBorderChooser* Chooser() const { return fChooser.get(); }
    CQRBorderViewer* Preview() const { return fPreview.get(); }
    // The thin-line pattern set for the dialog's drawing (both halves 0x77BBDDEE).
    const uint8_t* ThinPattern() const { return fThinPattern; }

private:
    // The chooser's item and colour as the form left them.
    void TakeChooser();
    CQR_BorderEntry CurrentLine() const;
    void Show(const CQR_CellBorder& border);
    void SetBoxes(bool left, bool vInner, bool right, bool top, bool hInner, bool bottom);

    CQR_CellBorder fInitial;
    CQR_CellBorder fResult;
    std::unique_ptr<CQRBorderChooser> fChooser;
    std::unique_ptr<CQRBorderViewer> fPreview;
    CQR_BorderSelection* fView;
    uint8_t fThinPattern[8];
};
