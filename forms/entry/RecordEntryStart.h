// Record entry's start: the per-process slot and the services the command dispatcher
// asks of the current entry context; the release puts the least defaults back.
#pragma once

void StartRecordEntry();
void StopRecordEntry();
