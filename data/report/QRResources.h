// The string lists and sizes the report document and its dialogs read.
#pragma once

#include <cstdint>

// Predefined display formats by value type (a one-character format names item n).
constexpr int16_t kQRPictureFormatsList = 75;
constexpr int16_t kQRTimeFormatsList = 148;
// List 73 is the system's date order; the report's date formats have their own list.
constexpr int16_t kQRDateFormatsList = 14911;
// The six subtotal labels: sum, average, minimum, maximum, count, deviation.
constexpr int16_t kQRSubtotalLabelsList = 135;
// The border dialog: the colour pop-up and the chooser's texts.
constexpr int16_t kQRBorderColorsList = 14909;
constexpr int16_t kQRBorderChooserList = 14910;

// The run's messages: item 4 when the relation paths of two related tables disagree.
constexpr int16_t kQRRunMessagesList = 14920;
constexpr int16_t kQRPathsDisagree = 4;

// The subtotal icon (14933) is 16 by 16 pixels.
constexpr int32_t kQRSubtotalIconWidth = 16;
constexpr int32_t kQRSubtotalIconHeight = 16;
