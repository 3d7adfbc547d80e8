// The variables documents' bodies: saving variables into a 'VAR1' document (75) and
// loading them back in order (74); the record layout is ValueSerialiser.h's.
#pragma once

void InstallDocumentCommands();
