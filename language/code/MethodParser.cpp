/*
 * Parses one line of method text into tokens and reads text that carries style marker runs.
 * ParseLine takes the runs out, has MethodScanner cut the characters into tokens, and builds the
 * token line, the token list, the styled text and a map from source to styled offsets. The queries
 * on tokens and text read these results, so ParseLine has to come first; SwapAssignment replaces
 * line, tokens and styled text together. CLex works apart from this, reading characters as if the
 * runs were not there.
 */
#include "language/code/MethodParser.h"

#include "language/code/TokensToText.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <cstring>

namespace {

// The length of the marker run at `p` (0 when none).
int32_t MarkerRun(const std::u16string& text, int32_t p)
{
    // A unit from 0 to 4 opens a run of its value plus 2 units, so the leading 1 of StyleMarker
    // means three. The length is cut at the end of the text but stays at least 1, so loops over
    // runs move on.
    if (p >= int32_t(text.size()) || text[size_t(p)] > 4)
        return 0;
    return std::min<int32_t>(int32_t(text[size_t(p)]) + 2, int32_t(text.size()) - p);
}

} // namespace

std::u16string StyleMarker(int16_t kind) { return std::u16string{char16_t(1), char16_t(kind + 1), char16_t(1)}; }

std::u16string WithoutMarkers(const std::u16string& text)
{
    std::u16string out;
    for (int32_t p = 0; p < int32_t(text.size());) {
        if (int32_t run = MarkerRun(text, p)) {
            p += run;
            continue;
        }
        out += text[size_t(p++)];
    }
    return out;
}

int32_t CLex::SkipMarkers(int32_t p) const
{
    while (int32_t run = MarkerRun(fText, p))
        p += run;
    return p;
}

char16_t CLex::Peek(int32_t n, int32_t* units) const
{
    // With a three-unit run before "ab", Peek(0) gives a and 4 units, Peek(1) gives b and 5. The
    // units count from fPos through the character, runs included, and fPos does not move.
    int32_t p = SkipMarkers(fPos);
    for (int32_t i = 0; i < n && p < int32_t(fText.size()); ++i)
        p = SkipMarkers(p + 1);
    if (units)
        *units = p - fPos + 1;
    return p < int32_t(fText.size()) ? fText[size_t(p)] : char16_t(0);
}

char16_t CLex::Next()
{
    fPos = SkipMarkers(fPos);
    if (fPos >= int32_t(fText.size()))
        return 0;
    return fText[size_t(fPos++)];
}

void CLex::Advance(int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        Next();
}

bool CLex::AtEnd() const { return SkipMarkers(fPos) >= int32_t(fText.size()); }

CParser::~CParser()
{
    if (fLine)
        TbHandleDispose(fLine);
}

Handle CParser::TakeLine()
{
    // The caller now owns the line; clearing fLine keeps the destructor and the next ParseLine
    // from disposing it.
    Handle line = fLine;
    fLine = nullptr;
    return line;
}

uint8_t CParser::ParseLine(Handle defaultFields, const std::u16string& text, ACommandEnabler* enabler)
{
    fTokens.clear();
    fSource = text;
    fStyled.clear();
    fEnabler = enabler;
    fDefaultFields = defaultFields;
    if (fLine) {
        TbHandleDispose(fLine);
        fLine = nullptr;
    }
    // The characters without marker runs, as Mac Roman, with their place in the source.
    std::vector<uint8_t> chars;
    // The scanner counts characters without runs, and this leads back to the source: a three-unit
    // run before "ab" gives places 3 and 4.
    std::vector<int32_t> place;
    fUnmappedAt = -1;
    for (int32_t p = 0; p < int32_t(fSource.size());) {
        if (int32_t run = MarkerRun(fSource, p)) {
            p += run;
            continue;
        }
        chars.push_back(MacCharacterOf(fSource[size_t(p)]));
        // U+FFFD is what the detokeniser shows for that byte: it reads back as it.
        if (fUnmappedAt < 0 && chars.back() == kUnmappedCharacter && fSource[size_t(p)] != kUnmappedUnit)
            fUnmappedAt = p;
        place.push_back(p++);
    }
    // One entry more than the source, for a position after the last character; -1 marks what is
    // not yet mapped.
    fSourceToStyled.assign(fSource.size() + 1, -1);
    auto copySource = [&](int32_t start, int32_t end, bool tabAsSpace) {
        for (int32_t i = start; i < end; ++i) {
            const int32_t at = place[size_t(i)];
            fSourceToStyled[size_t(at)] = int32_t(fStyled.size());
            const char16_t c = fSource[size_t(at)];
            fStyled += tabAsSpace && c == u'\t' ? u' ' : c;
        }
    };
    ScanSettings settings;
    settings.lineParser = true;
    settings.defaultFields = defaultFields;
    settings.methodLookup = fMethodLookup;
    settings.enabler = enabler;
    settings.useTitles = fUseTitles;
    MethodScanner scanner(settings);
    scanner.onToken = [&](int32_t start, int32_t end, const uint8_t* record) {
        auto token = std::make_unique<CToken>();
        // Taken before the style marker is added, so the token's text includes it. A line "ab"
        // scanned as one token gets start 0 and end 5, and its characters map to 3 and 4.
        token->start = int32_t(fStyled.size());
        fStyled += StyleMarker(TokenStyleKind(record, fDefaultFields));
        copySource(start, end, false);
        token->end = int32_t(fStyled.size());
        token->text = fStyled.substr(size_t(token->start));
        std::memcpy(token->record, record, sizeof token->record);
        fTokens.push_back(std::move(token));
    };
    // Characters between tokens go into the styled text without a marker, and only there does a
    // tab turn into a space.
    scanner.onSkipped = [&](int32_t start, int32_t end) { copySource(start, end, true); };
    TokenLineBuilder builder;
    scanner.Scan(chars, builder);
    fStatus = scanner.Status();
    // Later tests win: a line too long hides an unmapped character, which hides the scanner's own
    // status.
    if (fUnmappedAt >= 0)
        fStatus = kParseCharacterUnmapped;
    if (!builder.ok() || scanner.CutShort())
        fStatus = kParseLineTooLong;
    fLine = builder.Take();
    // A character outside every token and blank (a marker run) maps to the next one.
    fSourceToStyled[fSource.size()] = int32_t(fStyled.size());
    // Going backwards lets a row of unmapped entries take the value to their right, beginning from
    // the end entry set above.
    for (int32_t i = int32_t(fSource.size()) - 1; i >= 0; --i)
        if (fSourceToStyled[size_t(i)] < 0)
            fSourceToStyled[size_t(i)] = fSourceToStyled[size_t(i + 1)];
    return fStatus;
}

std::u16string CParser::UnresolvedName() const
{
    for (const std::unique_ptr<CToken>& token : fTokens)
        if (token->Kind() == kTokTextLine)
            return WithoutMarkers(token->text);
    return {};
}

void CParser::TokensToText(std::u16string& out, int32_t* position, bool regenerate) const
{
    if (regenerate) {
        CTokens2Text render(fLine, fDefaultFields);
        render.SetUseTitles(fUseTitles);
        out = render.GetText();
        return;
    }
    out = fStyled;
    if (position) {
        // A position beyond the source counts as its end, and a negative one becomes 0.
        if (*position < 0)
            *position = 0;
        else
            *position = fSourceToStyled[size_t(std::min<int32_t>(*position, int32_t(fSource.size())))];
    }
}

uint8_t CParser::FirstTokenKind() const { return fTokens.empty() ? uint8_t(kTokEnd) : fTokens[0]->Kind(); }

int32_t CParser::TokenIndexAt(int32_t offset, bool inclusive) const
{
    int32_t found = -1;
    // The last match wins. With tokens starting at 0 and 5, offset 5 gives index 0, or 1 when
    // inclusive; offset 0 gives -1 unless inclusive.
    for (int32_t i = 0; i < int32_t(fTokens.size()); ++i)
        if (fTokens[size_t(i)]->start < offset || (inclusive && fTokens[size_t(i)]->start == offset))
            found = i;
    return found;
}

const CToken* CParser::TokenAt(int32_t index) const
{
    return index >= 0 && index < int32_t(fTokens.size()) ? fTokens[size_t(index)].get() : nullptr;
}

bool CParser::FirstTokenOpensBlock() const { return !fTokens.empty() && OpensBlock(fTokens[0]->Kind()); }

int16_t CParser::FirstTokenIndent(int16_t side) const
{
    return fTokens.empty() ? int16_t(0) : IndentDelta(side, fTokens[0]->Kind());
}

void CParser::SwapAssignment()
{
    int32_t assign = -1;
    for (int32_t i = 0; i < int32_t(fTokens.size()); ++i)
        if (fTokens[size_t(i)]->Kind() == kTokAssign) {
            assign = i;
            break;
        }
    if (assign <= 0)
        return;
    // Tokens x, assign, y, comment become y, assign, x, comment. These pointers lead into fTokens,
    // so fTokens must stay as it is until the new tokens are built.
    std::vector<const CToken*> order;
    // A long comment is several pieces: all of them stay at the end.
    std::vector<const CToken*> comment;
    for (int32_t i = assign + 1; i < int32_t(fTokens.size()); ++i) {
        if (!comment.empty() || fTokens[size_t(i)]->Kind() == kTokComment)
            comment.push_back(fTokens[size_t(i)].get());
        else
            order.push_back(fTokens[size_t(i)].get());
    }
    order.push_back(fTokens[size_t(assign)].get());
    for (int32_t i = 0; i < assign; ++i)
        order.push_back(fTokens[size_t(i)].get());
    order.insert(order.end(), comment.begin(), comment.end());
    Handle line = NewTokenLine();
    if (!line)
        return;
    // The old line is still whole here, so a failure to append leaves the parser as it was.
    for (const CToken* t : order)
        if (!AppendLineToken(line, t->record)) {
            TbHandleDispose(line);
            return;
        }
    // The tokens in their new order, each rendered in place.
    CTokenArray tokens;
    std::u16string styled;
    CTokens2Text render(fDefaultFields);
    render.SetUseTitles(fUseTitles);
    bool commentSeen = false;
    for (const CToken* t : order) {
        auto token = std::make_unique<CToken>();
        std::memcpy(token->record, t->record, sizeof token->record);
        token->start = int32_t(styled.size());
        if (t->Kind() == kTokComment && commentSeen)
            render.ResetLine(nullptr);
        token->text = render.RenderToken(t->record);
        commentSeen = commentSeen || t->Kind() == kTokComment;
        styled += token->text;
        token->end = int32_t(styled.size());
        tokens.push_back(std::move(token));
    }
    TbHandleDispose(fLine);
    fLine = line;
    fTokens = std::move(tokens);
    fStyled = std::move(styled);
}

bool CParser::IsSingleName(const std::u16string& text) const
{
    CParser parser(fMethodLookup);
    parser.ParseLine(nullptr, text);
    const std::u16string plain = WithoutMarkers(text);
    if (plain.empty())
        return false;
    const char16_t first = plain[0];
    if (first == u' ' || first == u'\t' || first == 0xA0)
        return false;
    // A blank around the name lies outside the token, so the token's text must equal the whole:
    // "ab " fails even when it holds a single token.
    return parser.TokenCount() == 1 && parser.TokenAt(0)->start == 0 &&
           WithoutMarkers(parser.TokenAt(0)->text) == plain;
}

bool IsValidName(ConstStringPtr name)
{
    // A Pascal string has its length in name[0]. An empty name gets past this test and is refused
    // by IsSingleName.
    if (name[0] > 31)
        return false;
    std::u16string text;
    for (int i = 1; i <= name[0]; ++i)
        text += UnicodeOfMac(name[i]);
    return CParser(true).IsSingleName(text);
}
