// Joins the network transport to the program: the application shell loads the
// network components at start-up and unloads them at the end, and the scheduler's
// idle pass runs the network poll.
#pragma once

void InstallNetTransport();
// Its release at shut-down: the components go, and the hooks that reached them.
void ReleaseNetTransport();
