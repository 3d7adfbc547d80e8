// The program entry of 7q: the shell and every layer above it.
#include "app/ProgramMain.h"
#include "language/runtime/LanguageProcess.h"

int main(int argc, char** argv)
{
    return ProgramMain(argc, argv, {
        { StartLanguageRuntime, ReleaseLanguageGlobals },
    });
}
