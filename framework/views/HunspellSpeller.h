// The speller entry points over hunspell, linked in: main dictionaries are Debian's
// hunspell pairs (name.aff beside name.dic), the user dictionary a plain word list.
#pragma once

#include "framework/views/VSpellChecker.h"

SpellerEntryPoints HunspellEntryPoints();
