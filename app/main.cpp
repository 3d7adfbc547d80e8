// The program entry of 7q. Until the application shell exists, it starts and stops
// the toolbox layer and prints its version.
#include "toolbox/Layer.h"

#include <cstdio>

int main(int, char**)
{
    if (TbLayerInit(512000) != 0) {
        std::fprintf(stderr, "7q: the toolbox layer could not start\n");
        return 1;
    }
    std::printf("%s\n", SevenQVersionText());
    TbLayerShutdown();
    return 0;
}
