// What the framework's start and stop ask of the views: a start hook, the rich-edit
// service and the views' off-screen drawing world.
#pragma once

// Start of the views with the framework: nothing to prepare yet.
inline void ViewsStartHook() { }

// Once per process: prepares the rich-edit service. The rich edit is the styled-text
// engine linked into the program, so there is no library to load; the flag says the
// service is ready until StopRichEdit.
void StartRichEdit();
void StopRichEdit();
bool RichEditIsLoaded();

// Releases the off-screen drawing world the text zones share, when there is one.
void ReleaseViewsOffscreen();
