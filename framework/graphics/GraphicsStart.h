// The graphics framework's part of the framework start: the look handlers, the
// picture-data maker of the stream layer and the toolbox layer's picture drawer.
#pragma once

void StartGraphics();
void StopGraphics();
