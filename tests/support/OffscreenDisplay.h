// Opting a test into SDL's offscreen video driver: a real SDL window and renderer
// that draw into memory, with no display server. The fixture sets the driver, turns
// headless mode and any real display off for the test's lifetime, and puts the
// variables back afterwards. Whether the driver works is tried in a child process,
// so that the test's own process keeps no SDL state from the probe.
#pragma once

#include "tests/host/ScopedEnv.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

inline bool OffscreenDriverWorks()
{
    bool compiledIn = false;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (const char* name = SDL_GetVideoDriver(i); name && std::strcmp(name, "offscreen") == 0)
            compiledIn = true;
    if (!compiledIn)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        const int rc = SDL_VideoInit("offscreen");
        _exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The environment of a run on the offscreen driver (also for child processes).
inline void UseOffscreenDriver(ScopedEnv& env)
{
    env.Set("SDL_VIDEODRIVER", "offscreen");
    env.Unset("SEVENQ_HEADLESS");
    env.Unset("DISPLAY");
    env.Unset("WAYLAND_DISPLAY");
}

class OffscreenDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver ships with SDL: a machine without it is a broken set-up.
        ASSERT_TRUE(OffscreenDriverWorks()) << "SDL's offscreen video driver is not available";
        UseOffscreenDriver(m_env);
    }
    ScopedEnv m_env;
};

} // namespace testsupport
