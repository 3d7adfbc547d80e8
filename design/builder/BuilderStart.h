// The application builder's start and end in the program's run.
#pragma once

// The build's progress goes to the progress window of the calling process and its
// plug-ins are the ones the program loaded; after the end a build shows no progress.
void StartApplicationBuilder();
void StopApplicationBuilder();
// Whether the builder reports to the progress window (between its start and end).
bool ApplicationBuilderShowsProgress();
