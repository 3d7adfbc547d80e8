// The colour and window helpers' table of shell services.
#include "support/services/DrawingHelperServices.h"

DrawingHelperServices& TheDrawingHelperServices()
{
    static DrawingHelperServices services;
    return services;
}
