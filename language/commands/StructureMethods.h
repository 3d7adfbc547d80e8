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
// After a change of the methods: the code loaded so far is looked up again at its next
// call. Running methods keep reading the code they started with, which stays until
// the structure closes.
void ForgetStructureMethods();
// The structure closes: every code loaded is freed.
void ReleaseStructureMethods();
