// The builder's two dialogs on forms of the program's resource files: the headers and
// footers of a report ("NQR Headers Footers") and the spacing after a break line
// ("NQR Break Properties").
#pragma once

#include "data/report/QRDocument.h"
#include "engine/database/VDial7Q.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Heights in a unit: 0 points, 1 centimetres, 2 inches.
double ConvertToUnits(int32_t points, int32_t unit);
int32_t ConvertFromUnits(double value, int32_t unit);

class VPainter;

// The preview of "NQR Headers Footers": the paper of the printer output, its page in a
// dotted frame, a line at the header's height below the page's top and one at the
// footer's height above its bottom, and the three texts of each strip in its font
// (codes not replaced). Rectangles in points.
struct CQRHeadersFootersPreview {
    struct Rect {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    };
    Rect paper, page;
    int32_t headerHeight = 0, footerHeight = 0;
    std::string texts[2][3];
    CQR_FontInfo font[2];
    bool picture[2] = {false, false};
    int32_t pictureMode[2] = {1, 1};
    // Scaled to fit the area; the scale and offset it used.
    void Draw(VPainter& painter, int32_t width, int32_t height);
    double scale = 1;
    int32_t originX = 0, originY = 0;
    // Where a point of the page lands in the area.
    int32_t X(int32_t points) const { return originX + int32_t(points * scale); }
    int32_t Y(int32_t points) const { return originY + int32_t(points * scale); }
};

class CQR_DialHeadersFooters : public VDial7Q {
public:
    explicit CQR_DialHeadersFooters(CQR_Document* document);
    ~CQR_DialHeadersFooters() override;

    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnAccept() override;

    // The side shown into the form and back.
    void ShowSide();
    void ReadSide();
    // The page of the printer output with the two strips; nothing for another output.
    void DrawHeadersFootersPreview();
    int32_t PreviewCount() const { return fPreviews; }
    // The preview as last drawn (null before the first one).
    const CQRHeadersFootersPreview* Preview() const { return fPreview.get(); }

    int32_t height[2] = {0, 0};            // header, footer, points
    std::vector<uint8_t> picture[2];       // empty: none
    int32_t pictureMode[2] = {0, 0};       // 0 left, 1 centre, 2 right
    std::string texts[2][3];               // left, centre, right
    CQR_FontInfo font[2];
    uint8_t units = 0;
    uint8_t editingHeader = 1;
    uint8_t withFrame = 0;
    double resolution = 72;

private:
    int Side() const { return editingHeader ? 0 : 1; }
    void ShowHeight();
    CQR_Document* fDocument;
    int32_t fPreviews = 0;
    std::unique_ptr<CQRHeadersFootersPreview> fPreview;
};

// Spacing after a break line: 0 nothing, 1 to 29 999 points, 30 000 and above a page
// break (32 000 written), below 0 -spacing percent.
class CQRBreakSpacingDialog : public VDial7Q {
public:
    explicit CQRBreakSpacingDialog(int16_t spacing);
    void OnPreOpen() override;
    void OnOpen() override;
    void OnAccept() override;
    int16_t ResultSpacing() const { return fResult; }

private:
    void Load();
    int16_t fResult;
    int16_t fInitial;
};
