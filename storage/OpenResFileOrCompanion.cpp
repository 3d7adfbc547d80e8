/*
 * Opens a resource file and, if that fails, retries with the companion name built in the Pascal
 * string.
 */
#include "storage/OpenResFileOrCompanion.h"

#include "toolbox/Resources.h"

#include <cstring>

int16_t OpenResFileOrCompanion(const TbFileSpec& spec, int8_t permission)
{
    int16_t ref = TbResFileOpen(&spec, permission);
    if (ref != -1)
        return ref;
    TbFileSpec companion = spec;
    uint8_t length = companion.name[0];
    for (int i = length; i >= 1 && i > length - 4; --i) {
        if (companion.name[i] == '.') {
            length = uint8_t(i - 1);
            break;
        }
    }
    // The length byte holds at most 255, which leaves 251 characters before ".RSR".
    if (length > 251)
        return -1;
    std::memcpy(companion.name + 1 + length, ".RSR", 4);
    companion.name[0] = uint8_t(length + 4);
    return TbResFileOpen(&companion, permission);
}
