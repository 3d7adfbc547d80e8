// The parameter graphs of "List syntax" and their two resource forms; the layouts are
// described in CommandSyntax.h.
#include "toolbox/CommandSyntax.h"

#include <algorithm>
#include <string_view>

namespace {

// A parameter character: its 'SYNT' type (-1: the group's default) and its 'GRAM'
// type.
struct ParameterCharacter {
    uint8_t character;
    int16_t synt;
    int16_t gram;
};

// It has to be negative, since 0 is a real type in the table ('X').
constexpr int16_t kGroupDefault = -1;

// 'S' and 'u' leave their type to the group only in the 'SYNT' column; for 'GRAM' they have types
// of their own, 14 and 33.
constexpr ParameterCharacter kParameterCharacters[] = {
    {'!', 27, 46}, {'#', 25, 44}, {'$', 16, 37}, {'&', 26, 45}, {'*', 20, 39}, {'<', 22, 41}, {'=', 28, 47},
    {'>', 21, 40}, {'A', 4, 11},  {'B', 6, 10},  {'C', 12, 21}, {'D', 5, 15},  {'E', 10, 36}, {'F', 14, 23},
    {'L', 1, 6},   {'R', 2, 3},   {'S', kGroupDefault, 14},    {'T', 7, 8},   {'U', 8, 17},  {'V', 11, 37},
    {'W', 17, 32}, {'X', 0, 34},  {'Y', 13, 38}, {'Z', 31, 50}, {'a', 3, 14},  {'e', 9, 36},  {'f', 15, 23},
    {'l', 1, 4},   {'u', kGroupDefault, 33},    {'v', 19, 37}, {'y', 18, 38}, {0xB1, 29, 48}, {0xB2, 24, 43},
    {0xB3, 23, 42}, {0xC7, 30, 49},
};

// Parse handles this byte before the table lookup, so it changes the preceding node and never
// becomes one.
constexpr uint8_t kNotPlainMark = 0xA1;

// Null means an unlisted character, which is no error: Parse then uses the default type or 0, and
// ResultOf uses 0.
const ParameterCharacter* Lookup(uint8_t c)
{
    for (const ParameterCharacter& p : kParameterCharacters)
        if (p.character == c)
            return &p;
    return nullptr;
}

// One parameter of a line. Links are indices into the builder's node list, so they stay valid
// while the list grows.
struct Node {
    int16_t type = 0;
    int32_t alternative = -1; // indices from 0 here; numbered from 1 when written
    int32_t next = -1;
    int32_t exit = -2;        // -2 unset, -1 none follows
    bool array = false;
    bool plain = true;
    uint8_t group = 0;
    bool optional = false;    // inside a "{...}" group
    // Read only by the 'GRAM' writer, for bit 4 of its flags.
    bool repeatEnd = false;
};

// The state of one open group; the bottom entry of the stack stands for the whole line. Close
// merges a group's frame into the one below it.
struct Frame {
    // Holds several nodes after alternatives: in "A|B;C" both A and B lead to C.
    std::vector<int32_t> tails;   // nodes whose next link goes to the next node
    std::vector<int32_t> pending; // first nodes of closed repeatable groups waiting for their exit
    int32_t first = -1;
    // The node that "'", the plain mark and "|" refer to; after a closed group it is the group's
    // first node.
    int32_t last = -1;
    int32_t alternativeOf = -1;   // the group stands for an alternative of this node
    int16_t defaultType = 0;
    // Becomes the default type of a group opened next.
    int16_t lastType = 0;
    bool repeatable = false;
    bool optional = false;
    uint8_t opener = 0;
};

// Turns one line of syntax at a time into a node list. The same object serves all lines of a
// resource, because Parse resets its state; fGrammar picks the type column.
class GraphBuilder {
public:
    GraphBuilder(bool grammar, int32_t maxNodes) : fGrammar(grammar), fMaxNodes(maxNodes) {}

    // Reads the line once, keeping open groups on a stack. "A{B}C" gives nodes 0, 1 and 2: 0 leads
    // to 1, 1 leads to 2, and 1, as the first node of a repeatable group, has exit 2. After a
    // false return the node list is incomplete and must not be written.
    bool Parse(std::string_view syntax, std::string& error)
    {
        fStack.clear();
        fNodes.clear();
        Frame top;
        fStack.push_back(top);
        fAlternative = false;
        fAfterClose = false;
        // The byte is taken as unsigned, so Mac Roman characters from 0x80 up do not compare as
        // negative and get skipped as control characters.
        for (unsigned char c : syntax) {
            if (c <= 0x20 || c == 0x7F)
                continue;
            Frame& cur = fStack.back();
            switch (c) {
            case ';':
                // Sequence is already the default, so ";" only cancels a pending "|"; "A;B" and
                // "AB" give the same graph.
                fAlternative = false;
                continue;
            case '|':
                fAlternative = true;
                continue;
            case '\'':
                if (cur.last >= 0)
                    fNodes[size_t(cur.last)].array = true;
                continue;
            case kNotPlainMark:
                if (cur.last >= 0)
                    fNodes[size_t(cur.last)].plain = false;
                continue;
            case '(':
            case '{': {
                // The stack also holds the line's own frame: with 32 groups open its size is 33,
                // and the next group is refused.
                if (int32_t(fStack.size()) > kSyntaxMaxNesting) {
                    error = "groups nested deeper than " + std::to_string(kSyntaxMaxNesting);
                    return false;
                }
                Frame group;
                group.opener = c;
                group.repeatable = c == '{';
                // A "(" group within a "{" group is optional as well.
                group.optional = cur.optional || group.repeatable;
                // In "L(S)" the S takes the type of L, 1. Setting lastType too hands the default
                // on to a group opened before any parameter, as in "L((S))".
                group.defaultType = cur.lastType;
                group.lastType = group.defaultType;
                // The group starts with the outer tails, so its first node is linked from whatever
                // came before the group.
                group.tails = cur.tails;
                group.alternativeOf = fAlternative ? cur.last : -1;
                fAlternative = false;
                // cur refers into fStack and this push may move the stack's storage, so everything
                // needed from cur is copied before it and cur is not used after it.
                fStack.push_back(group);
                continue;
            }
            case ')':
            case '}':
                if (!Close(c, error))
                    return false;
                continue;
            default:
                break;
            }
            const ParameterCharacter* p = Lookup(c);
            int16_t type;
            if (fGrammar)
                type = p ? p->gram : 0;
            else
                type = p && p->synt != kGroupDefault ? p->synt : cur.defaultType;
            if (!Append(type, error))
                return false;
        }
        if (fStack.size() != 1) {
            error = "a group is not closed";
            return false;
        }
        // These repeatable groups have nothing after them. Their -1 is written as a real value,
        // unlike the unset -2, which becomes 0xAAAA.
        for (int32_t n : fStack.back().pending)
            fNodes[size_t(n)].exit = -1;
        return true;
    }

    // Refers to the builder's own list, which the next Parse clears; the writers finish one line
    // before parsing another.
    const std::vector<Node>& Nodes() const { return fNodes; }

    // Whether a parameter outside every optional group can be reached from node n
    // (n itself included) through next, alternative and group-exit links.
    bool MandatoryAhead(int32_t n) const
    {
        // Nodes already seen are skipped, so paths that meet again are walked once and a loop in
        // the links could not hold the search.
        std::vector<bool> seen(fNodes.size(), false);
        std::vector<int32_t> todo { n };
        while (!todo.empty()) {
            const int32_t at = todo.back();
            todo.pop_back();
            // Links of -1 are pushed unchecked below and dropped here.
            if (at < 0 || size_t(at) >= fNodes.size() || seen[size_t(at)])
                continue;
            seen[size_t(at)] = true;
            const Node& node = fNodes[size_t(at)];
            if (!node.optional)
                return true;
            todo.push_back(node.next);
            todo.push_back(node.alternative);
            if (node.exit >= 0)
                todo.push_back(node.exit);
        }
        return false;
    }

private:
    // Appends at the end of the chain, so existing alternatives are kept: in "(A|B)|C" the group
    // is known by A, and C must go behind B.
    void LinkAlternative(int32_t of, int32_t n)
    {
        int32_t at = of;
        for (size_t guard = 0; fNodes[size_t(at)].alternative >= 0 && guard <= fNodes.size(); ++guard)
            at = fNodes[size_t(at)].alternative;
        fNodes[size_t(at)].alternative = n;
    }

    bool Append(int16_t type, std::string& error)
    {
        // Checked before the node is added. With 254 nodes at most, 'GRAM' numbers fit one byte
        // and 255 stays free for "none".
        if (int32_t(fNodes.size()) >= fMaxNodes) {
            error = "more than " + std::to_string(fMaxNodes) + " parameters";
            return false;
        }
        Frame& cur = fStack.back();
        const int32_t n = int32_t(fNodes.size());
        Node node;
        node.type = type;
        node.optional = cur.optional;
        fNodes.push_back(node);
        if (fAlternative && cur.last >= 0) {
            // The node before the alternatives links only to the first of them: in "A;B|C" A leads
            // to B, and C is reached through B's alternative link. Both then become tails.
            LinkAlternative(cur.last, n);
            cur.tails.push_back(n);
        } else if (cur.first < 0 && cur.alternativeOf >= 0) {
            // The first node of a group that follows "|" joins the alternatives of the earlier
            // node. Replacing the tails drops those inherited from outside, which must not lead
            // into this group.
            LinkAlternative(cur.alternativeOf, n);
            cur.tails = { n };
        } else {
            for (int32_t t : cur.tails)
                fNodes[size_t(t)].next = n;
            cur.tails = { n };
            // Repeatable groups waiting at this level now get their exit; clearing the list keeps
            // later nodes from overwriting it.
            for (int32_t g : cur.pending)
                fNodes[size_t(g)].exit = n;
            cur.pending.clear();
        }
        fAlternative = false;
        // The line's own frame never gets a first node, so mark 1 appears only within groups,
        // where it takes precedence over mark 2.
        if (cur.first < 0 && fStack.size() > 1) {
            cur.first = n;
            fNodes[size_t(n)].group = 1;
        } else if (fAfterClose) {
            fNodes[size_t(n)].group = 2;
        }
        fAfterClose = false;
        cur.last = n;
        cur.lastType = type;
        return true;
    }

    // Ends the innermost group and hands its tails, its waiting exits and its first node to the
    // frame around it.
    bool Close(uint8_t c, std::string& error)
    {
        const uint8_t opener = c == ')' ? '(' : '{';
        // The size is tested first, as the line's own frame has no opener and must stay on the
        // stack. "(A}" is refused too.
        if (fStack.size() < 2 || fStack.back().opener != opener) {
            error = std::string("\"") + char(c) + "\" without its group";
            return false;
        }
        Frame group = fStack.back();
        fStack.pop_back();
        Frame& cur = fStack.back();
        fAlternative = false;
        // An empty group leaves no trace in the links: "A()B" gives the same graph as "AB".
        if (group.first < 0)
            return true;
        // Nodes are appended in reading order, so the newest one is the group's last, even when it
        // belongs to a nested group.
        const int32_t lastInGroup = int32_t(fNodes.size()) - 1;
        if (lastInGroup == group.first)
            fNodes[size_t(group.first)].group = 3;
        // Exits still open inside move outwards: in "{A{B}}C" both A and B get C as their exit.
        cur.pending.insert(cur.pending.end(), group.pending.begin(), group.pending.end());
        if (group.repeatable) {
            fNodes[size_t(lastInGroup)].repeatEnd = true;
            cur.pending.push_back(group.first);
        }
        // A group standing as an alternative adds its ends to those of the other choices: in
        // "A|(BC);D" both A and C lead to D.
        if (group.alternativeOf >= 0)
            cur.tails.insert(cur.tails.end(), group.tails.begin(), group.tails.end());
        else
            cur.tails = group.tails;
        // From here on the closed group is known by its first node, so a following "|" attaches to
        // its entry.
        cur.last = group.first;
        cur.lastType = fNodes[size_t(group.first)].type;
        fAfterClose = true;
        return true;
    }

    bool fGrammar;
    int32_t fMaxNodes;
    std::vector<Frame> fStack;
    std::vector<Node> fNodes;
    bool fAlternative = false;
    bool fAfterClose = false;
};

// High byte first; the unsigned conversion writes -1 as FF FF.
void Put16(std::vector<uint8_t>& out, int32_t v)
{
    out.push_back(uint8_t(uint32_t(v) >> 8));
    out.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, int32_t(v >> 16));
    Put16(out, int32_t(v & 0xFFFF));
}

// Overwrites four bytes that must already exist; it fills the offset table once a graph's position
// is known.
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A node index as written: numbered from 1, `none` for -1.
int32_t Number(int32_t index, int32_t none) { return index < 0 ? none : index + 1; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The result kind and number of a line's first characters.
void ResultOf(const std::string& line, int16_t* kind, int16_t* number)
{
    *kind = 2;
    *number = 0;
    // The length of 3 allows reading the character after the first digit. "a12<" gives kind 13 and
    // number 12; "a123<" has no "<" after two digits and falls through to kind 2.
    if (line.size() >= 3 && line[0] == 'a' && IsDigit(line[1])) {
        size_t at = 2;
        int value = line[1] - '0';
        if (IsDigit(line[at])) {
            value = value * 10 + (line[at] - '0');
            ++at;
        }
        if (at < line.size() && line[at] == '<') {
            *kind = 13;
            *number = int16_t(value);
            return;
        }
    }
    if (line.size() >= 2 && line[1] == '<') {
        // Tested before the table, whose 'GRAM' type for L is 6. An unlisted character before "<"
        // gives kind 0.
        if (line[0] == 'L') {
            *kind = 4;
            return;
        }
        const ParameterCharacter* p = Lookup(uint8_t(line[0]));
        *kind = p ? p->gram : 0;
    }
}

std::string LineError(size_t line, const std::string& what) { return "line " + std::to_string(line + 1) + ": " + what; }

} // namespace

std::vector<std::string> SplitSyntaxLines(const uint8_t* text, size_t size)
{
    std::vector<std::string> lines;
    std::string line;
    // Tells an unfinished last line from the end of the text: "A\r" is one line, not two. Empty
    // lines in between are kept, because a line's position is its command number.
    bool any = false;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < size && text[i + 1] == '\n')
                ++i;
            lines.push_back(line);
            line.clear();
            any = false;
            continue;
        }
        line += char(c);
        any = true;
    }
    if (any)
        lines.push_back(line);
    // Comments go only after splitting, so a line holding nothing else stays as an empty line and
    // keeps its number.
    for (std::string& l : lines)
        if (size_t comment = l.find("//"); comment != std::string::npos)
            l.erase(comment);
    return lines;
}

// For "x:AB:CD" this gives "AB" and GrammarOfLine gives "CD"; with a single ":" both give the same
// text.
std::string SyntaxOfLine(const std::string& line)
{
    const size_t first = line.find(':');
    if (first == std::string::npos)
        return std::string();
    const size_t second = line.find(':', first + 1);
    return line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

std::string GrammarOfLine(const std::string& line)
{
    const size_t last = line.rfind(':');
    return last == std::string::npos ? std::string() : line.substr(last + 1);
}

bool BuildSyntaxResource(const std::vector<std::string>& lines, std::vector<uint8_t>& out, std::string& error)
{
    if (lines.size() > size_t(INT32_MAX) / 8) {
        error = "too many lines";
        return false;
    }
    // Built aside and moved into out only at the end, so a refused line leaves out untouched.
    std::vector<uint8_t> r;
    Put32(r, uint32_t(lines.size()));
    // Reserves the offset table; each entry is filled when its graph starts.
    r.resize(4 + lines.size() * 4, 0);
    GraphBuilder builder(false, kSyntaxMaxNodes);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string why;
        if (!builder.Parse(SyntaxOfLine(lines[i]), why)) {
            error = LineError(i, why);
            return false;
        }
        // The graph's start must fit its 32-bit table entry.
        if (r.size() > UINT32_MAX) {
            error = LineError(i, "the resource grows past 4 GB");
            return false;
        }
        Set32(r, 4 + i * 4, uint32_t(r.size()));
        const std::vector<Node>& nodes = builder.Nodes();
        Put16(r, int32_t(nodes.size()));
        Put16(r, 0);
        for (const Node& n : nodes) {
            r.push_back(uint8_t(n.type));
            r.push_back(0);
            Put16(r, Number(n.alternative, -1));
            r.push_back(n.array ? 1 : 0);
            r.push_back(n.group);
            r.push_back(n.plain ? 1 : 0);
            r.push_back(0);
            Put16(r, Number(n.next, -1));
            Put16(r, n.exit == -2 ? int32_t(kSyntaxUnsetExit) : Number(n.exit, -1));
        }
    }
    out = std::move(r);
    return true;
}

bool BuildGrammarResource(const std::vector<std::string>& lines, std::vector<uint8_t>& out, std::string& error)
{
    // The count is written in 16 bits.
    if (lines.size() > kGrammarMaxLines) {
        error = "more than " + std::to_string(kGrammarMaxLines) + " lines";
        return false;
    }
    std::vector<uint8_t> r;
    Put16(r, 0);
    Put16(r, int32_t(lines.size()));
    GraphBuilder builder(true, kGrammarMaxNodes);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string why;
        if (!builder.Parse(GrammarOfLine(lines[i]), why)) {
            error = LineError(i, why);
            return false;
        }
        int16_t kind = 0, number = 0;
        // Takes the whole line, since the result stands at its start and not in the grammar part.
        ResultOf(lines[i], &kind, &number);
        const std::vector<Node>& nodes = builder.Nodes();
        Put16(r, int32_t(nodes.size()));
        Put16(r, kind);
        Put16(r, number);
        for (size_t k = 0; k < nodes.size(); ++k) {
            const Node& n = nodes[k];
            Put16(r, n.type);
            // The byte cast relies on the builder's limit of 254 nodes.
            r.push_back(uint8_t(Number(n.next, 255)));
            r.push_back(uint8_t(Number(n.alternative, 255)));
            Put16(r, n.exit == -2 ? int32_t(kSyntaxUnsetExit) : Number(n.exit, -1));
            uint8_t flags = uint8_t(n.group & 3);
            if (n.array)
                flags |= 0x80;
            if (n.plain)
                flags |= 0x40;
            // The search starts at the node itself, so a mandatory node never gets this bit; in
            // "A{B}" only B does.
            if (!builder.MandatoryAhead(int32_t(k)))
                flags |= 0x20;
            if (n.repeatEnd)
                flags |= 0x10;
            r.push_back(flags);
            r.push_back(0);
        }
    }
    out = std::move(r);
    return true;
}
