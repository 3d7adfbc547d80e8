// The documents a method opens, appends to, creates, closes and deletes (264 to 267,
// 159), the file-type table's rows a method adds (366) and the character maps of the
// channel (205). A document reference is a value of the time kind holding the file's
// reference number.
#pragma once

void InstallDocumentCommands();
