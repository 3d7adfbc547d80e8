// The user's name.
#include "support/process/CurrentUser.h"

#include "support/services/RemainingHelperServices.h"
#include "toolbox/Text.h"

#include <cstring>

// Fetches the name into a local Pascal string and cuts it there, so `out` needs room for only 81
// bytes, length byte included.
void CurrentUserName(StringPtr out)
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    Str255 name;
    // Gives an empty name if the service writes nothing.
    name[0] = 0;
    if (s.ExternalPasswordActive())
        s.ExternalUserName(name);
    else
        s.UsersListName(name);
    uint8_t n = name[0] > 80 ? 80 : name[0];
    // Never cut a two-byte character in two.
    if (n == 80 && name[0] > 80 && TbTextByteKind(name + 1, 79) == -1)
        n = 79;
    out[0] = n;
    std::memcpy(out + 1, name + 1, n);
}
