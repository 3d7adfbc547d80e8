// Apart from the items' other code: the language's word lists share names with the
// lists of other headers there.
#include "design/explorer/ExplorerItems.h"

#include "language/code/CodeWords.h"

void TableReferenceDelimiters(StringPtr open, StringPtr close)
{
    PunctuationText(kPunctOpenBracket, open);
    PunctuationText(kPunctCloseBracket, close);
}

void LanguageQuote(StringPtr out) { PunctuationText(kPunctQuote, out); }
