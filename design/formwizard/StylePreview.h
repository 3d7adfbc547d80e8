// The wizard's style preview: the chosen style shown on the objects it makes, drawn
// into a picture for the style page.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

class ADial7Q;
class AFormSample;

// A picture of the style's object (a field with its label beside it when `pair` is set
// and the style is below 1000); the caller's, null when nothing could be made. The
// sample's generated form is cleared before and after.
Handle MakeStylePreviewPicture(AFormSample& sample, int16_t style, bool pair);
// That picture into the dialog's picture variable (emptied when none is made).
void DrawStylePreview(AFormSample& sample, ADial7Q& dialog, const std::string& variable, int16_t style, bool pair);
