/*
 * Keeps a rich-edit readiness flag and forwards the off-screen release.
 */
#include "framework/views/ViewServices.h"

#include "framework/views/VTextEditor.h"

namespace {
// Not a count: one stop undoes repeated starts.
bool gRichEditLoaded = false;
}

void StartRichEdit() { gRichEditLoaded = true; }

void StopRichEdit() { gRichEditLoaded = false; }

bool RichEditIsLoaded() { return gRichEditLoaded; }

void ReleaseViewsOffscreen() { ReleaseTextZoneOffscreen(); }
