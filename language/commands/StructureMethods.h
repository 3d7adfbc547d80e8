// The open structure's project methods for the interpreter and the start-up: the
// method table 'TP7Q' 0 (44-byte records: name, code resource at +32, group at +40)
// and each method's code, loaded on first use and kept until the structure closes.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

void InstallStructureMethods();
// Runs the project method of that name with the values of `params` (NewParameterValues,
// still the caller's) as $1 ... $count; nothing when there is no such method.
void RunProjectMethodWithParams(const std::string& name, int16_t count, Handle params);
// Frees the code loaded so far (the structure closes).
void ForgetStructureMethods();
