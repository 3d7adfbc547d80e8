// The picture commands' bodies: pictures read from and written to files, documents and
// blobs through the picture library (framework/graphics/VQuickTime.h), compressed,
// measured and made into thumbnails; typed data and pictures on the clipboard; and the
// structure's picture library ('PIC#' 128 and its 'PICT' resources) listed, read,
// added to and removed from.
//
// A picture value is the toolbox picture followed by its 6-byte trailer (horizontal
// and vertical offset, display mode); what this file makes gets three zero words, and
// what it stores elsewhere (resource, clipboard, file, blob) goes without the trailer.
#pragma once

#include <cstdint>

void InstallPictureCommands();

// The frame fitted into a box of boxWidth x boxHeight keeping its proportions: when it
// is larger than the box either way, the limiting side fills the box and the other is
// scaled by the frame's ratio (integer division); otherwise the frame keeps its size.
void FitRectProportionally(int32_t frameWidth, int32_t frameHeight, int32_t boxWidth, int32_t boxHeight,
    int32_t* width, int32_t* height);
