// The documents of the language: saving variables into a 'VAR1' document (75) and
// loading them back in order (74), the record layout ValueSerialiser.h's; opening,
// appending to, creating, closing and deleting documents (264 to 267, 159); the
// file-type table's rows a method adds (366) and the channel's character maps (205).
// A document reference is a value of the time kind holding the file's reference number.
#pragma once

void InstallDocumentCommands();
