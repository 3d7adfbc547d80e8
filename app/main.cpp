// The program entry of 7q. Until the application shell exists, it starts the toolbox
// layer and the class framework, prints its version, and stops both again.
#include "framework/core/VFramework.h"
#include "toolbox/Layer.h"

#include <cstdio>

int main(int, char**)
{
    if (TbLayerInit(512000) != 0) {
        std::fprintf(stderr, "7q: the toolbox layer could not start\n");
        return 1;
    }
    // No engine yet: framework calls of engine services answer "not served".
    StartFramework(nullptr);
    std::printf("%s\n", SevenQVersionText());
    StopFramework();
    TbLayerShutdown();
    return 0;
}
