// What the framework's start and stop ask of the views: a start hook, the rich-edit
// service and the views' off-screen drawing world. Until the views exist these do
// nothing; the views replace the bodies, the framework keeps calling the same names.
#pragma once

// Start of the views with the framework: nothing to prepare yet.
inline void ViewsStartHook() { }

// Once per process: prepares the rich-edit service. There is no rich-edit library
// to load here, so nothing is remembered as loaded.
inline void StartRichEdit() { }
// Undoes StartRichEdit; nothing was loaded.
inline void StopRichEdit() { }

// Releases the off-screen drawing world the views keep, when there is one.
inline void ReleaseViewsOffscreen() { }
