// The PICT version 2 renderer: the toolbox layer's picture drawer, so that drawing a
// toolbox picture and the engine's PICT conversions go through the same code. It
// draws the bits rectangles (0x0098 indexed, 0x009A direct) scaled from the picture
// frame into the destination of the current port, hands the picture's comments (0x00A0
// and 0x00A1) to the port's comment routine in their order, and walks over every
// other opcode it knows the length of; an unknown opcode ends the picture as its end does. The
// picture's clip region limits the bits by its bounding box.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

enum PictRenderResult : int32_t {
    kPictRendered = 0,     // walked to the end opcode
    kPictTooShort = 1,     // no header, or the data ends before the end opcode
    kPictNotVersion2 = 2,  // a version 1 picture (byte opcodes): nothing drawn
    kPictUnknownOpcode = 3,
    kPictBadBits = 4,      // a bits rectangle that does not hold together
};

// Draws the picture (its header in host order, as a toolbox picture handle holds it)
// into the current port's dest rectangle.
PictRenderResult PictRender(const uint8_t* data, int32_t size, const TbRect& dest);
// The picture drawer: PictRender on the handle's bytes.
void PictDraw(Handle picture, const TbRect& dest);

// While a mapper is set, every colour-table entry of indexed bits passes through it
// before it is drawn (the picture's own bytes stay as they are). Answers the previous.
using PictColorTableMapper = void (*)(RGBColor* color);
PictColorTableMapper PictSetColorTableMapper(PictColorTableMapper mapper);
