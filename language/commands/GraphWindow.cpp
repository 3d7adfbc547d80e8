#include "language/commands/GraphWindow.h"

bool ShowGraphWindow(const LanguageValue&, const LanguageValue&, const LanguageValue&, int16_t) { return false; }
