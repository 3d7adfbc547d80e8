// The open structure's project methods for the interpreter and the start-up: the
// method table 'TP7Q' 0 (44-byte records: name, code resource at +32, group at +40)
// and each method's code, loaded on first use and kept until the structure closes.
#pragma once

void InstallStructureMethods();
// Frees the code loaded so far (the structure closes).
void ForgetStructureMethods();
