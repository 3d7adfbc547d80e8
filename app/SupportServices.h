// What the support layer sees of the shell: the scheduler's processes and windows and
// the security manager's current user. WireProgram installs it.
#pragma once

void InstallSupportServices();
