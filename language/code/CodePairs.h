// The three pairs a line of code must balance, counted token by token: parentheses,
// array-element braces and character-index brackets. A pair is broken for good once
// its closings outnumber its openings so far. The line check of the editors and the
// formula editor's problem finder name the first unbalanced pair with the same items
// of 'STR#' 872.
#pragma once

#include "language/runtime/TokenisedCode.h"

#include <cstdint>

class CodePairs {
public:
    // Counts the token when it opens or closes a pair.
    void Note(uint8_t kind)
    {
        switch (kind) {
        case kTokOpenParen: fParens.Open(); break;
        case kTokCloseParen: fParens.Close(); break;
        case kTokOpenBrace: fBraces.Open(); break;
        case kTokCloseBrace: fBraces.Close(); break;
        case kTokOpenBracket: fBrackets.Open(); break;
        case kTokCloseBracket: fBrackets.Close(); break;
        default: break;
        }
    }
    // 3 broken parentheses, 4 more opened than closed; 1 and 2 the braces; 5 and 6 the
    // brackets; 0 when all three balance.
    int16_t Problem() const
    {
        if (int16_t item = fParens.Problem(3))
            return item;
        if (int16_t item = fBraces.Problem(1))
            return item;
        return fBrackets.Problem(5);
    }

private:
    struct Pair {
        int32_t open = 0, close = 0;
        bool broken = false;
        void Open() { ++open; }
        void Close()
        {
            ++close;
            broken = broken || close > open;
        }
        int16_t Problem(int16_t brokenItem) const
        {
            return broken ? brokenItem : open > close ? int16_t(brokenItem + 1) : int16_t(0);
        }
    };
    Pair fParens, fBraces, fBrackets;
};
