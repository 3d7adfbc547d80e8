// The application builder's start and end in the program's run.
#pragma once

// The build's progress goes to the progress window of the calling process and its
// plug-ins are the ones the program loaded.
void StartApplicationBuilder();
void StopApplicationBuilder();
