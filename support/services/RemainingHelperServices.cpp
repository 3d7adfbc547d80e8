// The process helpers' table of scheduler services.
#include "support/services/RemainingHelperServices.h"

RemainingHelperServices& TheRemainingHelperServices()
{
    static RemainingHelperServices services;
    return services;
}
