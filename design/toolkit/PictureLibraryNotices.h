// What other editors and the language's library commands tell the open picture
// library editor after they changed the structure's picture library behind its back.
#pragma once

#include <cstdint>

// A negative id: the directory changed; else the picture of that number changed.
void NotifyPictureLibChanged(int16_t id);
// The picture of that number left the library (nothing for a negative id).
void NotifyPictureLibDeleted(int16_t id);
