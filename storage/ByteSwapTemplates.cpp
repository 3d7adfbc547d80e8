// Parser and walker of the byte-order templates.
#include "storage/ByteSwapTemplates.h"

#include "host/Folders.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Resources.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

// Turns the template text into a tree of nodes and walks that tree over a buffer to reverse its
// 16- and 32-bit values in place. SplitLines and SplitLine cut the text into words, Parser builds
// the nodes, gNodes owns them and gTable finds a template by number. Both public swap calls go
// through RunWalk, whose Walk moves an offset through the buffer entry by entry. The two
// directions differ just in whether a value is noted for repeats and switches before or after it
// is reversed. Keywords are set before a parse, as the parser compares against them.
enum ByteSwapKind : int16_t {
    kKindTemplateLine = 0,
    kKindSkip = 1,
    kKindShort = 2,
    kKindLong = 3,
    kKindPString = 4,
    kKindBytes = 5,
    kKindRepeatBy = 6,
    kKindRepeat = 7,
    kKindEnd = 8,
    kKindTemplate = 9,
    kKindEndOfFile = 10,
    kKindExtended = 11,
    kKindSwitch = 12,
    kKindCase = 13,
    kKindEndSwitch = 14,
    kKindEndCase = 15,
    kKindAlign2 = 16,
    kKindAlign4 = 17,
};

// One entry of a template, or a template itself; which fields count depends on kind. `count` is a
// number of bytes or values, the times of a repeat or the value a case matches. The pointers do
// not own: gNodes holds each node.
struct ByteSwapNode {
    int16_t kind = kKindTemplate;
    std::string name;
    int32_t count = 1;
    // The last 16- or 32-bit value this entry converted, in the machine's order.
    mutable int32_t remembered = 0;
    const ByteSwapNode* sub = nullptr;       // repeats: the template walked
    const ByteSwapNode* selector = nullptr;  // repeat-by and switch: the entry read
    std::vector<ByteSwapNode*> children;     // templates, switches, cases
};

namespace {

// Nodes live until the table is emptied, also when their template number is
// redefined, because later templates may still repeat them.
std::vector<std::unique_ptr<ByteSwapNode>> gNodes;
// A slot stays null for a number no template took, so templates 1 and 5 alone give a table of five
// with three empty slots.
std::vector<const ByteSwapNode*> gTable; // index = number - 1
bool gErrorFlag = false;
std::string gFolder;
std::string gExtensionsName = "7Q Extensions";

const char* const kBuiltInKeywords[18] = {
    nullptr,   "skip",  "short",   "long",   "pstring",   "bytes",   "repeatby", "repeat",  "end",
    nullptr,   nullptr, "extended", "switch", "case",      "endswitch", "endcase", "align2",  "align4",
};
// Owns the characters kKeywords points at once SetByteSwapKeywords has run; until then kKeywords
// points at literals.
std::string gKeywordTexts[18];
const char* kKeywords[18] = {
    nullptr,   "skip",  "short",   "long",   "pstring",   "bytes",   "repeatby", "repeat",  "end",
    nullptr,   nullptr, "extended", "switch", "case",      "endswitch", "endcase", "align2",  "align4",
};

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast to uint8_t keeps bytes above 127 from reaching tolower as negative numbers, for
        // which it is undefined.
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    }
    return true;
}

// A word that matches no keyword yields kKindTemplateLine, which Run takes as a template's name
// and ParseBody as an error. Kinds 9 and 10 have no text and are passed over.
int16_t KeywordKind(const std::string& word)
{
    for (int16_t k = 1; k <= 17; ++k) {
        if (kKeywords[k] && SameName(word, kKeywords[k]))
            return k;
    }
    return kKindTemplateLine;
}

struct Word {
    std::string text;
    bool bracketed = false;
};

// Brackets separate words just as blanks do, and also mark what stands between them: "short[3]"
// and "short [3]" both give "short" and a bracketed "3".
std::vector<Word> SplitLine(const std::string& line)
{
    std::vector<Word> words;
    bool inBracket = false;
    std::string cur;
    bool curBracketed = false;
    auto flush = [&] {
        if (!cur.empty())
            words.push_back({cur, curBracketed});
        cur.clear();
    };
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '[' || c == ']') {
            flush();
            if (c == '[')
                inBracket = true;
            else if (c == ']')
                inBracket = false;
            continue;
        }
        if (cur.empty())
            curBracketed = inBracket;
        cur += c;
    }
    flush();
    return words;
}

// Base 0 lets the file write 16 as 0x10, and also makes 010 mean 8. Trailing letters are refused,
// and so is a number outside 32 bits: strtoll stops at the 64-bit limits, which the range check
// then rejects. `out` is written on success alone, so a node's default count survives a failure.
bool ParseNumber(const std::string& s, int32_t* out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (*end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = int32_t(v);
    return true;
}

class Parser {
public:
    explicit Parser(std::vector<std::string> lines) : fLines(std::move(lines)) {}

    OSErr Run()
    {
        while (fLine < fLines.size()) {
            std::vector<Word> w = SplitLine(fLines[fLine]);
            if (KeywordKind(w[0].text) != kKindTemplateLine || w.size() < 2)
                return Fail("a template must start with its name and number");
            int32_t number = 0;
            if (!ParseNumber(w[1].text, &number) || number < 1 || number > 32767)
                return Fail("bad template number");
            ++fLine;
            ByteSwapNode* t = NewNode(kKindTemplate);
            t->name = w[0].text;
            if (OSErr e = ParseBody(t, kKindEnd))
                return e;
            if (size_t(number) > gTable.size())
                gTable.resize(size_t(number), nullptr);
            gTable[size_t(number - 1)] = t;
            // The template joins fDefined after its body is parsed, so it cannot repeat itself and
            // a walk's nesting is finite.
            fDefined.push_back(t);
        }
        return noErr;
    }

private:
    ByteSwapNode* NewNode(int16_t kind)
    {
        gNodes.push_back(std::make_unique<ByteSwapNode>());
        gNodes.back()->kind = kind;
        return gNodes.back().get();
    }

    OSErr Fail(const char* why)
    {
        std::fprintf(stderr, "ByteSwap.txt line %zu: %s\n", fLine + 1, why);
        return kByteSwapSyntaxErr;
    }

    const ByteSwapNode* FindTemplate(const std::string& name) const
    {
        // Newest first, so a name used twice means the later template. The list belongs to this
        // parse: templates of an earlier call cannot be named.
        for (auto it = fDefined.rbegin(); it != fDefined.rend(); ++it) {
            if (SameName((*it)->name, name))
                return *it;
        }
        return nullptr;
    }

    // Looks just at entries already parsed into the same parent, which is why a count or selector
    // has to come before what uses it.
    static const ByteSwapNode* FindSibling(const ByteSwapNode* parent, const std::string& name)
    {
        for (auto it = parent->children.rbegin(); it != parent->children.rend(); ++it) {
            if (!(*it)->name.empty() && SameName((*it)->name, name))
                return *it;
        }
        return nullptr;
    }

    // Entries up to the closing keyword `closer`, which is consumed.
    OSErr ParseBody(ByteSwapNode* parent, int16_t closer)
    {
        while (fLine < fLines.size()) {
            std::vector<Word> w = SplitLine(fLines[fLine]);
            int16_t kind = KeywordKind(w[0].text);
            ++fLine;
            if (kind == closer)
                return noErr;
            ByteSwapNode* n = nullptr;
            switch (kind) {
            case kKindSkip:
            case kKindShort:
            case kKindLong:
            case kKindExtended:
                n = NewNode(kind);
                // "short 4" and "short [4]" both mean four values, while "short N" names one value
                // that a later repeatby or switch can read. Words in brackets cannot be names.
                if (w.size() >= 2) {
                    if (!ParseNumber(w[1].text, &n->count)) {
                        if (w[1].bracketed)
                            return Fail("bad count");
                        n->name = w[1].text;
                        n->count = 1;
                    }
                }
                break;
            case kKindBytes:
                n = NewNode(kind);
                if (w.size() < 2 || !ParseNumber(w[1].text, &n->count))
                    return Fail("bytes needs a count");
                break;
            case kKindPString:
            case kKindAlign2:
            case kKindAlign4:
                n = NewNode(kind);
                break;
            case kKindRepeatBy:
            case kKindRepeat: {
                if (w.size() < 3)
                    return Fail("a repeat needs two operands");
                n = NewNode(kind);
                if (kind == kKindRepeatBy) {
                    n->selector = FindSibling(parent, w[1].text);
                    if (!n->selector)
                        return Fail("repeat by an unknown entry");
                } else if (!ParseNumber(w[1].text, &n->count)) {
                    return Fail("bad repeat count");
                }
                n->sub = FindTemplate(w[2].text);
                if (!n->sub)
                    return Fail("repeat of a template not defined before");
                break;
            }
            case kKindSwitch: {
                if (w.size() < 2)
                    return Fail("switch needs an entry name");
                n = NewNode(kind);
                n->selector = FindSibling(parent, w[1].text);
                if (!n->selector)
                    return Fail("switch on an unknown entry");
                if (OSErr e = ParseCases(n))
                    return e;
                break;
            }
            default:
                return Fail(kind == kKindTemplateLine ? "unknown keyword" : "keyword out of place");
            }
            parent->children.push_back(n);
        }
        return Fail("missing end");
    }

    OSErr ParseCases(ByteSwapNode* sw)
    {
        while (fLine < fLines.size()) {
            std::vector<Word> w = SplitLine(fLines[fLine]);
            int16_t kind = KeywordKind(w[0].text);
            ++fLine;
            if (kind == kKindEndSwitch)
                return noErr;
            if (kind != kKindCase)
                return Fail("a switch holds only cases");
            ByteSwapNode* c = NewNode(kKindCase);
            if (w.size() < 2 || !ParseNumber(w[1].text, &c->count))
                return Fail("case needs a value");
            // Entries of a case name the switch's siblings and their own.
            c->children = {};
            if (OSErr e = ParseBody(c, kKindEndCase))
                return e;
            sw->children.push_back(c);
        }
        return Fail("missing endswitch");
    }

    std::vector<std::string> fLines;
    size_t fLine = 0;
    std::vector<const ByteSwapNode*> fDefined;
};

std::vector<std::string> SplitLines(const char* text, size_t length)
{
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF and LF CR are one line end.
            if (i + 1 < length && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c)
                ++i;
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The text after the last line end counts as a line too, so the file needs no closing line
    // end.
    lines.push_back(cur);
    std::vector<std::string> kept;
    // Lines holding just blanks, tabs or brackets go, so the parser may read word 0 of a line
    // unchecked.
    for (auto& l : lines) {
        if (!SplitLine(l).empty())
            kept.push_back(l);
    }
    return kept;
}

// The state of one pass over one buffer. The first overrun sets error, and from then on Node hands
// back its offset unchanged, so the walk unwinds without touching another byte.
struct Walk {
    uint8_t* base;
    int64_t end; // -1 unbounded
    bool intoMachine;
    OSErr error = noErr;

    bool Fits(int64_t p, int64_t n)
    {
        if (end < 0 || p + n <= end)
            return true;
        error = kByteSwapOverrunErr;
        return false;
    }

    int64_t Node(const ByteSwapNode* n, int64_t p)
    {
        if (error)
            return p;
        switch (n->kind) {
        case kKindSkip:
        case kKindBytes:
            if (Fits(p, n->count))
                p += n->count;
            return p;
        case kKindExtended:
            if (Fits(p, int64_t(n->count) * 10))
                p += int64_t(n->count) * 10;
            return p;
        case kKindPString:
            // The length byte itself must fit before it is read; a length of 5 then moves on 6
            // bytes.
            if (Fits(p, 1) && Fits(p, 1 + int64_t(base[p])))
                p += 1 + int64_t(base[p]);
            return p;
        case kKindAlign2:
            if (Fits(p, p % 2))
                p += p % 2;
            return p;
        case kKindAlign4:
            if (Fits(p, p % 4))
                p += p % 4;
            return p;
        case kKindShort:
            // The value is noted while it stands in the machine's order: after the reversal on the
            // way in, before it on the way out. Bytes 00 03 become 03 00 and are remembered as 3.
            // With a count above 1 the last value stays.
            for (int32_t i = 0; i < n->count && Fits(p, 2); ++i, p += 2) {
                if (!intoMachine)
                    n->remembered = int16_t(TbReadLE16(base + p));
                TbSwap16InPlace(base + p);
                if (intoMachine)
                    n->remembered = int16_t(TbReadLE16(base + p));
            }
            return p;
        case kKindLong:
            for (int32_t i = 0; i < n->count && Fits(p, 4); ++i, p += 4) {
                if (!intoMachine)
                    n->remembered = int32_t(TbReadLE32(base + p));
                TbSwap32InPlace(base + p);
                if (intoMachine)
                    n->remembered = int32_t(TbReadLE32(base + p));
            }
            return p;
        case kKindRepeat:
        case kKindRepeatBy: {
            // A repeat-by takes the number its selector noted earlier in this same walk. Zero or a
            // negative number walks nothing.
            int32_t times = n->kind == kKindRepeat ? n->count : n->selector->remembered;
            for (int32_t i = 0; i < times && !error; ++i) {
                // At the end of a bounded buffer a pass still due is an overrun, so a huge count
                // from damaged data stops here instead of running on.
                if (end >= 0 && p >= end) {
                    error = kByteSwapOverrunErr;
                    break;
                }
                p = Node(n->sub, p);
            }
            return p;
        }
        case kKindTemplate:
        case kKindCase:
            for (const ByteSwapNode* c : n->children) {
                p = Node(c, p);
                if (error)
                    break;
            }
            return p;
        case kKindSwitch:
            // The first case with the value is walked, without falling into the next; with no
            // match the switch covers no bytes and is no error.
            for (const ByteSwapNode* c : n->children) {
                if (c->count == n->selector->remembered)
                    return Node(c, p);
            }
            return p;
        default:
            return p;
        }
    }
};

// A missing template counts as nothing to convert, so it gives noErr with 0 bytes walked. After an
// overrun `walked` still tells how far the walk came, and what was reversed up to there stays
// reversed.
OSErr RunWalk(int16_t number, void* buffer, int32_t direction, int32_t* walked, int32_t length, bool intoMachine)
{
    if (walked)
        *walked = 0;
    const ByteSwapNode* t = GetByteSwapTemplate(number);
    if (!t || direction == kSwapNative || !buffer)
        return noErr;
    Walk w{static_cast<uint8_t*>(buffer), length < 0 ? -1 : int64_t(length), intoMachine};
    int64_t p = w.Node(t, 0);
    if (walked)
        *walked = int32_t(p);
    // The flag is set but not cleared here, so it outlasts later walks that succeed.
    if (w.error)
        gErrorFlag = true;
    return w.error;
}

} // namespace

const char* ByteSwapKeyword(int16_t kind)
{
    if (kind < 1 || kind > 17)
        return nullptr;
    return kKeywords[kind];
}

// Item k gives the word of kind k, so items 9 and 10 are ignored. Each call settles all the words
// anew: an empty or absent item brings back the built-in one.
void SetByteSwapKeywords(const std::vector<std::string>& items)
{
    for (int16_t k = 1; k <= 17; ++k) {
        if (!kBuiltInKeywords[k])
            continue;
        const bool given = size_t(k) <= items.size() && !items[size_t(k - 1)].empty();
        gKeywordTexts[k] = given ? items[size_t(k - 1)] : kBuiltInKeywords[k];
        kKeywords[k] = gKeywordTexts[k].c_str();
    }
}

OSErr ParseByteSwapTemplates(const char* text, size_t length)
{
    Parser parser(SplitLines(text, length));
    return parser.Run();
}

void SetByteSwapFolder(const std::string& folder) { gFolder = folder; }
void SetByteSwapExtensionsName(const std::string& name) { gExtensionsName = name.empty() ? "7Q Extensions" : name; }

OSErr LoadByteSwapTemplatesFrom(const std::string& path)
{
    // Binary mode keeps CR and LF as they stand, since SplitLines handles the line ends itself.
    // Templates already loaded stay and are added to.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fnfErr;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    return ParseByteSwapTemplates(text.data(), text.size());
}

void LoadByteSwapKeywords()
{
    std::vector<std::string> items(17);
    Str255 item;
    for (int16_t k = 1; k <= 17; ++k) {
        TbStringListGetItem(item, kByteSwapKeywordListId, k);
        items[size_t(k - 1)].assign(reinterpret_cast<const char*>(item + 1), item[0]);
    }
    SetByteSwapKeywords(items);
}

OSErr LoadByteSwapTemplates()
{
    LoadByteSwapKeywords();
    std::string folder = gFolder.empty() ? HostShareFolder() + "/" + gExtensionsName : gFolder;
    return LoadByteSwapTemplatesFrom(folder + "/ByteSwap.txt");
}

void UnloadByteSwapTemplates()
{
    // Clears the pointers before the nodes they refer to. A node got from GetByteSwapTemplate
    // earlier is dead after this.
    gTable.clear();
    gNodes.clear();
}

const ByteSwapNode* GetByteSwapTemplate(int16_t number)
{
    if (number < 1 || size_t(number) > gTable.size())
        return nullptr;
    return gTable[size_t(number - 1)];
}

int16_t CountByteSwapTemplates() { return int16_t(gTable.size()); }

OSErr SwapByTemplate(int16_t number, void* buffer, int32_t direction, int32_t* walked, int32_t length)
{
    return RunWalk(number, buffer, direction, walked, length, true);
}

OSErr SwapBackByTemplate(int16_t number, void* buffer, int32_t direction, int32_t* walked, int32_t length)
{
    return RunWalk(number, buffer, direction, walked, length, false);
}

bool ByteSwapErrorFlag() { return gErrorFlag; }
void SetByteSwapErrorFlag(bool on) { gErrorFlag = on; }
