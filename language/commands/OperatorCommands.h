// The operator bodies the evaluator reaches through the second command switch (2051
// to 2065): comparisons of strings, texts, dates and object names answering -1, 0 or
// 1 as a 16-bit integer, the repetition of a text, date arithmetic, raising an error
// by number, and reading and writing one character of a text field. They work
// through the evaluator's own operators, so an expression and its number agree.
// StartLanguageRuntime installs them.
#pragma once

void InstallOperatorCommands();
