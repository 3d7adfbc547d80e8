/*
 * Expands the tags of a page text by running passes over it until one changes nothing or a limit
 * is reached. Within a pass control goes down through three levels: the loops are found first, the
 * text around and inside them goes to the conditions, and what these let through goes to the
 * value, script and include tags or, by a setting, to the bracket form. Each pass reads one string
 * and writes another, and carries along the ranges that hold finished output, so that the next
 * pass skips them. Includes call the page reader, which comes back here for the included page.
 */
#include "net/web/WebPageTags.h"

#include "app/ProcessLaunch.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/services/EngineServices.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/CodeWords.h"
#include "language/code/StructureHelpers.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/SelectionOperations.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "net/web/WebContexts.h"
#include "net/web/WebFolder.h"
#include "net/web/WebMethods.h"
#include "net/web/WebPageReader.h"
#include "net/web/WebSettings.h"
#include "net/web/WebTextConversions.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Output of script tags is read again for tags, so a method that keeps producing its own tag would
// go on without end; this limit stops it.
constexpr int32_t kMaxPasses = 65;
constexpr int16_t kListRuntimeErrors = 29;
constexpr int16_t kListErrorCodes = 90;
constexpr int16_t kListRuntimeMessages = 91;
constexpr int16_t kListCodeProblems = 872;
// Item 56 of the runtime messages is the language's own error 56: the include error
// has an item of its own.
constexpr int16_t kIncludeErrorItem = 58;

// The order matters: ExpandSimpleTags uses the kinds from kTagNone to kTagInclude as indexes into
// its table of names.
enum TagKind {
    kTagNone,
    kTagValue,
    kTagHtmlValue,
    kTagAction,
    kTagScript,
    kTagInclude,
    kTagIf,
    kTagElse,
    kTagEndIf,
    kTagLoop,
    kTagEndLoop,
};

struct TagWord {
    const char* start;
    TagKind kind;
};

// Longer forms first where one start begins another.
const TagWord kTagWords[] = {
    { "<!--7QVAR ", kTagValue },          { "<!--#7QVAR ", kTagValue },
    { "<!--7QHTMLVAR ", kTagHtmlValue },  { "<!--#7QHTMLVAR ", kTagHtmlValue },
    { "<!--7QACTION/", kTagAction },      { "<!--7QSCRIPT/", kTagScript },
    { "<!--#7QSCRIPT/", kTagScript },     { "<!--#7QSCRIPT /", kTagScript },
    { "<!--7QINCLUDE ", kTagInclude },    { "<!--#7QINCLUDE ", kTagInclude },
    { "<!--7QIF ", kTagIf },              { "<!--#7QIF ", kTagIf },
    { "<!--7QELSE", kTagElse },           { "<!--#7QELSE", kTagElse },
    { "<!--7QENDIF", kTagEndIf },         { "<!--#7QENDIF", kTagEndIf },
    { "<!--7QLOOP ", kTagLoop },          { "<!--#7QLOOP ", kTagLoop },
    { "<!--7QENDLOOP", kTagEndLoop },     { "<!--#7QENDLOOP", kTagEndLoop },
};

std::string Indexed(int16_t list, int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// The item with its placeholder ("%" and the character after it) replaced.
std::string WithPlaceholder(int16_t list, int16_t item, const std::string& replacement)
{
    // With "Missing %s." and "7QENDIF" the result is "Missing 7QENDIF."; a "%" in last place is
    // replaced alone, and a text without one comes back as it is.
    std::string s = Indexed(list, item);
    if (const size_t p = s.find('%'); p != std::string::npos)
        s.replace(p, std::min<size_t>(2, s.size() - p), replacement);
    return s;
}

std::string TrimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

std::string Trim(std::string s)
{
    s = TrimRight(std::move(s));
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    return s.substr(b);
}

std::string Take(Handle h)
{
    std::string s = HandleBytes(h);
    if (h)
        TbHandleDispose(h);
    return s;
}

std::string EscapeHTML(const std::string& s) { return Take(EncodeHTML(s.data(), int32_t(s.size()))); }

std::string BufferText(const TextBuffer& b)
{
    return b.handle && b.error == noErr ? std::string(*b.handle, size_t(b.length)) : std::string();
}

void FreeBuffer(TextBuffer& b)
{
    if (b.handle)
        TbHandleDispose(b.handle);
    b.handle = nullptr;
}

// Evaluates the text as an expression with no error dialog: false (and the message)
// when it cannot be read or raises an error.
bool EvaluateText(const std::string& text, LanguageValueRecord& out, std::string* message)
{
    // The old content of out is overwritten without being cleared, so callers pass a record that
    // holds nothing. After a failure out is undefined again and can be cleared as usual.
    out = MakeUndefined();
    Handle line = NewTokenLine();
    if (line == nullptr) {
        if (message)
            *message = Indexed(kListErrorCodes, 1) + "-108";
        return false;
    }
    if (!TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), false)) {
        TbHandleDispose(line);
        if (message)
            *message = Indexed(kListRuntimeErrors, 48); // the text cannot be read as code
        return false;
    }
    LanguageProcessState& process = CurrentLanguageProcess();
    const bool dialogs = process.dialogsAllowed;
    process.dialogsAllowed = false;
    const int16_t stop = ExecuteTokensInOwnStack(nullptr, 0, line, out, kExpressionMode);
    process.dialogsAllowed = dialogs;
    TbHandleDispose(line);
    // A run that ends normally without giving a value fails too, and is reported as -1; otherwise
    // the message ends with the stop code.
    if (stop != 0 || out.type == kLvUndefined) {
        ClearValue(out);
        out = MakeUndefined();
        if (message)
            *message = Indexed(kListErrorCodes, 1) + std::to_string(stop != 0 ? stop : -1);
        return false;
    }
    return true;
}

// The working text of a pass and the ranges of it that are value output: those are
// never read for tags again, so that a value can never become a tag.
struct Range {
    // begin is the first byte and end the one after the last. The positions refer to fIn for fKept
    // and to out for outKept.
    size_t begin, end;
};

// One walk over the text. The expanding methods write the range they are given to out, strictly
// from front to back, and answer whether a value, script or include tag was replaced, which calls
// for another pass; loops and conditions that vanish do not count by themselves. The input, the
// kept ranges and the record are held by reference and must outlive the object.
class Pass {
public:
    Pass(const std::string& in, const std::vector<Range>& kept, const PageRecord& record, bool commentTags)
        : fIn(in), fKept(kept), fRecord(record), fCommentTags(commentTags)
    {
    }

    bool ExpandLoopTags(size_t from, size_t to);
    std::string out;
    std::vector<Range> outKept;

private:
    bool ExpandIfTags(size_t from, size_t to);
    bool ExpandSimpleTags(size_t from, size_t to);
    bool ExpandBracketTags(size_t from, size_t to);

    // The next "<!--" in [from, to) outside value output; npos when none.
    size_t NextComment(size_t from, size_t to) const;
    size_t KeptEnd(size_t at) const; // the end of the kept range holding `at`, else 0
    TagKind TagAt(size_t at, size_t to, size_t* length) const;
    size_t CloseOf(size_t at, size_t to) const; // the "-->" after `at`, npos when none

    void Copy(size_t from, size_t to);
    void AppendKept(const std::string& s);
    void Append(const std::string& s) { out += s; }
    void TagError(size_t at, size_t to);

    std::string VarTagValue(const std::string& tag, TagKind kind, size_t startLength);
    std::string ScriptTagValue(const std::string& tag);
    std::string ExpandIncludeTag(const std::string& parameter);

    const std::string& fIn;
    const std::vector<Range>& fKept;
    const PageRecord& fRecord;
    bool fCommentTags;
};

// upper_bound gives the first range that begins after at, so only the one before it can hold the
// position. With ranges 5 to 9 and 20 to 30, position 7 gives 9, while 9 and 12 give 0. Zero can
// mean none because a kept range is never empty and so never ends at 0.
size_t Pass::KeptEnd(size_t at) const
{
    // The ranges are sorted and do not overlap.
    auto it = std::upper_bound(fKept.begin(), fKept.end(), at, [](size_t v, const Range& r) { return v < r.begin; });
    if (it == fKept.begin())
        return 0;
    --it;
    return at < it->end ? it->end : 0;
}

size_t Pass::NextComment(size_t from, size_t to) const
{
    while (from < to) {
        const size_t p = fIn.find("<!--", from);
        if (p == std::string::npos || p + 4 > to)
            return std::string::npos;
        if (const size_t end = KeptEnd(p)) {
            from = end;
            continue;
        }
        return p;
    }
    return std::string::npos;
}

// Every start is tried and the longest that fits wins, so the result does not depend on the order
// of the table. For any other comment the kind is kTagNone and the length 0.
TagKind Pass::TagAt(size_t at, size_t to, size_t* length) const
{
    TagKind found = kTagNone;
    size_t best = 0;
    for (const TagWord& w : kTagWords) {
        const size_t n = std::strlen(w.start);
        if (at + n <= to && n > best && TextAt(fIn, w.start, at)) {
            found = w.kind;
            best = n;
        }
    }
    if (length)
        *length = best;
    return found;
}

size_t Pass::CloseOf(size_t at, size_t to) const
{
    const size_t p = fIn.find("-->", at);
    return p == std::string::npos || p + 3 > to ? std::string::npos : p;
}

// Copies a piece of the input and moves its kept ranges to their place in the output: a range 12
// to 15, copied from 10 on when out holds 40 bytes, becomes 42 to 45. The ranges must be entered
// before the append, as they count from the old size of out.
void Pass::Copy(size_t from, size_t to)
{
    if (from >= to)
        return;
    // Value output copied along stays value output.
    for (const Range& r : fKept) {
        if (r.end <= from || r.begin >= to)
            continue;
        const size_t b = std::max(r.begin, from), e = std::min(r.end, to);
        outKept.push_back({ out.size() + (b - from), out.size() + (e - from) });
    }
    out.append(fIn, from, to - from);
}

void Pass::AppendKept(const std::string& s)
{
    if (s.empty())
        return;
    outKept.push_back({ out.size(), out.size() + s.size() });
    out += s;
}

void Pass::TagError(size_t at, size_t to)
{
    Handle tag = HandleOfBytes(fIn.substr(at, std::min<size_t>(16, to - at)));
    TextBuffer buffer;
    TextBufferInit(&buffer, false, false);
    if (tag && AppendTagError(tag, 0, &buffer) == noErr)
        Append(BufferText(buffer));
    FreeBuffer(buffer);
    if (tag)
        TbHandleDispose(tag);
}

// The parameter of a condition or loop tag: up to its "-->", blanks before it dropped.
std::string BlockParameter(const std::string& in, size_t start, size_t close)
{
    return TrimRight(in.substr(start, close - start));
}

// Each round handles the first outermost loop from pos on. One walk over the comments finds that
// loop and, beside it, the first outermost condition, since a condition around the loop must be
// decided before the loop runs. Text before and after goes to ExpandIfTags, the loop's body back
// to this method, which is how nested loops work.
bool Pass::ExpandLoopTags(size_t from, size_t to)
{
    bool changed = false;
    size_t pos = from;
    while (pos < to) {
        int loopDepth = 0, ifDepth = 0;
        size_t loopStart = std::string::npos, loopStartLength = 0, loopEnd = std::string::npos;
        size_t ifStart = std::string::npos, ifStartLength = 0, ifElse = std::string::npos, ifEnd = std::string::npos;
        bool loopClosed = false, ifClosed = false;
        for (size_t p = NextComment(pos, to); p != std::string::npos; p = NextComment(p + 4, to)) {
            size_t length = 0;
            const TagKind k = TagAt(p, to, &length);
            if (!loopClosed) {
                if (k == kTagLoop) {
                    if (loopDepth == 0) {
                        loopStart = p;
                        loopStartLength = length;
                    }
                    ++loopDepth;
                } else if (k == kTagEndLoop && loopDepth > 0) {
                    if (--loopDepth == 0) {
                        loopEnd = p;
                        loopClosed = true;
                    }
                }
            }
            if (!ifClosed) {
                if (k == kTagIf) {
                    if (ifDepth == 0 && ifStart == std::string::npos) {
                        ifStart = p;
                        ifStartLength = length;
                    }
                    ++ifDepth;
                } else if (k == kTagElse && ifDepth == 1 && ifElse == std::string::npos && ifStart != std::string::npos) {
                    // An else counts only directly inside the first condition; at a greater depth
                    // it belongs to an inner one.
                    ifElse = p;
                } else if (k == kTagEndIf && ifDepth > 0) {
                    if (--ifDepth == 0 && ifStart != std::string::npos) {
                        ifEnd = p;
                        ifClosed = true;
                    }
                }
            }
            // The walk may stop once the loop is closed and the condition can no longer enclose
            // it: there is none yet, it is closed as well, or it begins behind the loop.
            if (loopClosed && (ifStart == std::string::npos || ifClosed || ifStart > loopEnd))
                break;
        }
        if (loopStart == std::string::npos)
            break;
        const size_t loopClose = CloseOf(loopStart, to);
        if (loopClose == std::string::npos) {
            Copy(pos, loopStart);
            TagError(loopStart, to);
            pos = loopStart + loopStartLength;
            continue;
        }
        const std::string parameter = BlockParameter(fIn, loopStart + loopStartLength, loopClose);
        if (!loopClosed) {
            Copy(pos, loopStart);
            // The message writes its "<" as an entity, so that the next pass does not take it for
            // the tag again. The text behind the tag is kept and goes through the following rounds
            // as ordinary page text.
            Append("&lt;!--7QLOOP " + parameter + "--&gt; : " + WithPlaceholder(kListCodeProblems, 14, "7QENDLOOP"));
            pos = loopClose + 3;
            continue;
        }
        const size_t loopEndClose = CloseOf(loopEnd, to);
        if (loopEndClose == std::string::npos) {
            changed |= ExpandIfTags(pos, loopStart);
            TagError(loopEnd, to);
            pos = loopEnd + 4;
            continue;
        }
        // The loop inside a condition: the condition decides first.
        if (ifStart < loopStart && ifClosed && ifEnd > loopEnd) {
            const size_t ifClose = CloseOf(ifStart, to);
            const size_t endClose = CloseOf(ifEnd, to);
            if (ifClose != std::string::npos && endClose != std::string::npos) {
                changed |= ExpandIfTags(pos, ifStart);
                bool error = false;
                const bool holds = EvaluateIfCondition(BlockParameter(fIn, ifStart + ifStartLength, ifClose), &error);
                if (!error) {
                    if (holds) {
                        // Only the branch that holds is expanded, so loops in the other one never
                        // run and no methods are called from it.
                        changed |= ExpandLoopTags(ifClose + 3, ifElse != std::string::npos ? ifElse : ifEnd);
                    } else if (ifElse != std::string::npos) {
                        const size_t elseClose = CloseOf(ifElse, to);
                        if (elseClose != std::string::npos && elseClose < ifEnd)
                            changed |= ExpandLoopTags(elseClose + 3, ifEnd);
                    }
                }
                pos = endClose + 3;
                continue;
            }
        }
        changed |= ExpandIfTags(pos, loopStart);
        LoopState state;
        // Step 0 asks whether the loop may start, and steps 1, 2 and so on make one item current
        // before the body is expanded again. For an array of three elements the body comes out
        // three times, and step 4 ends the loop.
        if (LoopStep(parameter, 0, state)) {
            for (int32_t n = 1; LoopStep(parameter, n, state); ++n) {
                changed |= ExpandLoopTags(loopClose + 3, loopEnd);
                if (state.table > 0)
                    EndLoopIteration(state.table, state.savedFlag);
            }
        }
        // The index is LoopState's error; entry 0 stands for no error. A loop method's status of 4
        // or more arrives here as well, and one above 6 ends the loop without a message. The
        // message follows what earlier iterations have already put out.
        static const std::pair<int16_t, int16_t> kMessages[] = {
            { 0, 0 }, { kListRuntimeErrors, 59 }, { kListRuntimeErrors, 36 }, { kListRuntimeErrors, 52 },
            { kListRuntimeErrors, 21 }, { kListErrorCodes, 31 }, { kListErrorCodes, 48 },
        };
        if (state.error > 0 && state.error <= 6) {
            const auto [list, item] = kMessages[state.error];
            Append("&lt;!--7QLOOP " + parameter + "--&gt; : " + Indexed(list, item));
        }
        pos = loopEndClose + 3;
    }
    changed |= ExpandIfTags(pos, to);
    return changed;
}

// Inner conditions are only counted in the walk; they are expanded when the method calls itself
// for the chosen branch, so conditions in a branch not taken are never evaluated.
bool Pass::ExpandIfTags(size_t from, size_t to)
{
    bool changed = false;
    size_t pos = from;
    while (pos < to) {
        int depth = 0;
        size_t start = std::string::npos, startLength = 0, alternative = std::string::npos, end = std::string::npos;
        for (size_t p = NextComment(pos, to); p != std::string::npos; p = NextComment(p + 4, to)) {
            size_t length = 0;
            const TagKind k = TagAt(p, to, &length);
            if (k == kTagIf) {
                if (depth == 0) {
                    start = p;
                    startLength = length;
                }
                ++depth;
            } else if (k == kTagElse && depth == 1 && alternative == std::string::npos) {
                alternative = p;
            } else if (k == kTagEndIf && depth > 0) {
                if (--depth == 0) {
                    end = p;
                    break;
                }
            }
        }
        if (start == std::string::npos)
            break;
        const size_t startClose = CloseOf(start, to);
        if (startClose == std::string::npos) {
            changed |= ExpandSimpleTags(pos, start);
            TagError(start, to);
            pos = start + startLength;
            continue;
        }
        const std::string parameter = BlockParameter(fIn, start + startLength, startClose);
        if (end == std::string::npos) {
            Copy(pos, start);
            Append("&lt;!--7QIF " + parameter + "--&gt; : " + WithPlaceholder(kListCodeProblems, 14, "7QENDIF"));
            pos = startClose + 3;
            // With no end tag the method stops looking for conditions: the rest of the range goes
            // to ExpandSimpleTags, which copies any later condition tags unchanged.
            break;
        }
        const size_t endClose = CloseOf(end, to);
        if (endClose == std::string::npos) {
            changed |= ExpandSimpleTags(pos, start);
            TagError(end, to);
            pos = end + 4;
            continue;
        }
        // The text before the condition comes first, so that a script tag standing there has run
        // when the condition is evaluated.
        changed |= ExpandSimpleTags(pos, start);
        bool error = false;
        const bool holds = EvaluateIfCondition(parameter, &error);
        if (error) {
            Append("&lt;!--7QIF " + parameter + "--&gt; : " + Indexed(kListRuntimeErrors, 55));
        } else if (holds) {
            changed |= ExpandIfTags(startClose + 3, alternative != std::string::npos ? alternative : end);
        } else if (alternative != std::string::npos) {
            const size_t alternativeClose = CloseOf(alternative, to);
            if (alternativeClose == std::string::npos || alternativeClose > end)
                TagError(alternative, to);
            else
                changed |= ExpandIfTags(alternativeClose + 3, end);
        }
        pos = endClose + 3;
    }
    changed |= ExpandSimpleTags(pos, to);
    return changed;
}

bool Pass::ExpandSimpleTags(size_t from, size_t to)
{
    // The setting read in ProcessPageTags decides which of the two forms of value tag the page
    // uses; the other form is then left in the text. Loop and condition tags work with either.
    if (!fCommentTags)
        return ExpandBracketTags(from, to);
    bool changed = false;
    size_t pos = from;
    while (pos < to) {
        const size_t p = NextComment(pos, to);
        if (p == std::string::npos)
            break;
        size_t length = 0;
        const TagKind k = TagAt(p, to, &length);
        const size_t close = CloseOf(p + 4, to);
        if (k != kTagValue && k != kTagHtmlValue && k != kTagAction && k != kTagScript && k != kTagInclude) {
            // Any other comment stays as it is.
            const size_t next = close == std::string::npos ? to : close + 3;
            Copy(pos, next);
            pos = next;
            continue;
        }
        if (close == std::string::npos) {
            // A tag that never closes ends the pass: the rest stays as it is.
            Copy(pos, p);
            static const char* const kNames[] = { "", "&lt;!--7QVAR ", "&lt;!--7QHTMLVAR ", "&lt;!--7QACTION ",
                                                  "&lt;!--7QSCRIPT ", "&lt;!--7QINCLUDE " };
            std::string message = Indexed(kListCodeProblems, 13);
            if (const size_t at = message.find('%'); at != std::string::npos)
                message.resize(at);
            Append(std::string(kNames[k]) + "... : " + message + "--&gt;");
            Copy(p, to);
            return false;
        }
        Copy(pos, p);
        const std::string tag = fIn.substr(p, close + 3 - p);
        // Values and included pages are kept: they are finished, and anything in them that looks
        // like a tag must stay text. The output of scripts is not, so tags in HTML that a method
        // returns are expanded in the next pass.
        if (k == kTagValue || k == kTagHtmlValue)
            AppendKept(VarTagValue(tag, k, length));
        else if (k == kTagInclude)
            AppendKept(ExpandIncludeTag(fIn.substr(p + length, close - p - length)));
        else
            Append(ScriptTagValue(tag));
        changed = true;
        pos = close + 3;
    }
    Copy(pos, to);
    return changed;
}

bool Pass::ExpandBracketTags(size_t from, size_t to)
{
    bool changed = false;
    size_t pos = from;
    while (pos < to) {
        size_t p = pos;
        // The first "[" outside value output.
        for (;;) {
            p = fIn.find('[', p);
            if (p == std::string::npos || p >= to) {
                p = std::string::npos;
                break;
            }
            if (const size_t end = KeptEnd(p)) {
                p = end;
                continue;
            }
            break;
        }
        // Scripts and applets keep their brackets.
        size_t block = std::string::npos;
        const char* closing = nullptr;
        for (const auto& [open, close] : { std::pair { "<script", "</script>" }, std::pair { "<applet", "</applet>" } }) {
            const size_t b = FindTextIn(fIn, open, pos);
            if (b != std::string::npos && b < to && b < block) {
                block = b;
                closing = close;
            }
        }
        // A block that begins before the next bracket is copied whole and the search starts again
        // behind it; one that does not close reaches to the end of the range.
        if (block != std::string::npos && (p == std::string::npos || block < p)) {
            size_t end = FindTextIn(fIn, closing, block);
            end = end == std::string::npos || end >= to ? to : std::min(to, end + std::strlen(closing));
            Copy(pos, end);
            pos = end;
            continue;
        }
        if (p == std::string::npos)
            break;
        const size_t close = fIn.find(']', p + 1);
        if (close == std::string::npos || close >= to)
            break;
        Copy(pos, p);
        // kTagNone stands for the bracket form here. The result is kept even when it is an error
        // message that shows "[name]" again; otherwise each pass would evaluate it anew.
        AppendKept(VarTagValue(fIn.substr(p, close + 1 - p), kTagNone, 1));
        changed = true;
        pos = close + 1;
    }
    Copy(pos, to);
    return changed;
}

std::string ImgFieldImageTag()
{
    return "<IMG SRC=\"/7QImgField/0.0.-1-" + std::to_string(NextUniqueID()) + "\">";
}

std::string Pass::VarTagValue(const std::string& tag, TagKind kind, size_t startLength)
{
    const bool bracket = kind == kTagNone;
    std::string parameter;
    if (bracket) {
        parameter = tag.substr(1, tag.size() - 2);
        if (parameter.empty())
            return std::string();
    } else {
        // The shortest tag with a parameter has 14 characters: in "<!--7QVAR x-->" the opening
        // takes 10 and the end 3, which leaves "x".
        if (tag.size() < 14)
            return std::string();
        parameter = tag.substr(startLength, tag.size() - startLength - 3);
    }
    std::string expression = parameter;
    std::string format;
    bool formatGiven = false;
    // A format is taken only behind a closing parenthesis, so the ";" between arguments stays:
    // "Round(x;2)" has no format, while "Round(x;2);##0" gives the expression "Round(x;2)" and the
    // format "##0". With 255 characters or more after the ";" the whole parameter is the
    // expression.
    const size_t open = parameter.find('(');
    const size_t shut = open == std::string::npos ? std::string::npos : parameter.find(')', open);
    const size_t semi = shut == std::string::npos ? std::string::npos : parameter.find(';', shut);
    if (semi != std::string::npos && parameter.size() - semi - 1 < 255) {
        // The closing parenthesis stays with the expression.
        expression = parameter.substr(0, semi);
        format = parameter.substr(semi + 1);
        formatGiven = true;
    }
    LanguageValueRecord value;
    std::string message;
    if (!EvaluateText(expression, value, &message)) {
        const std::string shown = bracket ? "[" + expression + "]"
                                          : std::string(kind == kTagValue ? "&lt;!--7QVAR " : "&lt;!--7QHTMLVAR ") +
                                                EscapeHTML(expression) + "--&gt;";
        return shown + " : " + message;
    }
    std::string text;
    bool html = kind == kTagHtmlValue;
    // A picture cannot stand in the text, so an IMG tag takes its place; it is marked as HTML, or
    // EscapeHTML below would turn it into visible text.
    if (value.type == kLvPicture || value.type == kLvCompositePicture) {
        text = ImgFieldImageTag();
        html = true;
    } else {
        Str255 f = {};
        f[0] = uint8_t(std::min<size_t>(format.size(), 255));
        std::memcpy(f + 1, format.data(), f[0]);
        text = Take(ValueToTextHandle(value, formatGiven, f));
    }
    ClearValue(value);
    // A text that begins with byte 1 is HTML already.
    if (!text.empty() && text[0] == '\1') {
        text.erase(0, 1);
        html = true;
    }
    return html ? text : EscapeHTML(text);
}

std::string Pass::ScriptTagValue(const std::string& tag)
{
    if (tag.size() <= 16)
        return std::string();
    // Four characters are cut in front and three behind: "<!--7QSCRIPT/Foo-->" gives
    // "7QSCRIPT/Foo", with the tag word still before the name.
    Handle path = HandleOfBytes(tag.substr(4, tag.size() - 7));
    if (path == nullptr)
        return std::string();
    Handle result = nullptr;
    RunWebMethod(path, &result);
    TbHandleDispose(path);
    std::string text = Take(result);
    if (!text.empty() && text[0] == '\1')
        return text.substr(1);
    return EscapeHTML(text);
}

std::string Pass::ExpandIncludeTag(const std::string& parameter)
{
    std::string path = Trim(parameter);
    if (path.size() > 255)
        path.resize(255);
    const std::string failure =
        "&lt;!--7QINCLUDE " + EscapeHTML(path) + "--&gt; : " + Indexed(kListRuntimeMessages, kIncludeErrorItem);
    // An included page includes nothing further.
    if (fRecord.included)
        return failure;
    WebFileFound found;
    if (ResolveWebFilePath(reinterpret_cast<const uint8_t*>(path.data()), int32_t(path.size()), nullptr, &found) !=
        noErr)
        return failure;
    // A page that names itself is refused by comparing volume, folder and name. The length bytes
    // are compared first, then as many characters as the length says.
    if (found.spec.volume == fRecord.volume && found.spec.parentId == fRecord.folder &&
        found.spec.name[0] == fRecord.name[0] && std::memcmp(found.spec.name + 1, fRecord.name + 1, fRecord.name[0]) == 0)
        return failure;
    TextBuffer buffer;
    TextBufferInit(&buffer, false, false);
    Handle h = HandleOfBytes(path);
    std::string text;
    bool ok = false;
    // The call with fullPage false marks the nested record as included, so includes go one level
    // deep and no further. It also expands the page's own tags before the text comes back here.
    if (h && ProcessPageText(&buffer, h, false, nullptr) == 0) {
        text = BufferText(buffer);
        ok = true;
    }
    if (h)
        TbHandleDispose(h);
    FreeBuffer(buffer);
    return ok ? text : failure;
}

} // namespace

bool EvaluateIfCondition(const std::string& text, bool* error)
{
    LanguageValueRecord value;
    bool holds = false;
    *error = true;
    // The error stands until the expression has given a Boolean; a number or a text as condition
    // is an error, not true or false.
    if (EvaluateText(text, value, nullptr) && value.type == kLvBoolean) {
        holds = value.Boolean();
        *error = false;
    }
    ClearValue(value);
    return holds;
}

// Finds what the name means anew at each step, in a fixed order: a variable, a table in brackets,
// a project method. A variable therefore hides a method of the same name. For arrays and tables
// step 0 only checks whether the loop can start; from 1 on, step n makes item n current. False
// with state.error untouched is the normal end.
bool LoopStep(const std::string& parameter, int32_t n, LoopState& state)
{
    const std::string name = Trim(parameter);
    uint8_t scope = kScopeProcess;
    std::string variable = name;
    if (variable.rfind("<>", 0) == 0) {
        scope = kScopeInterprocess;
        variable.erase(0, 2);
    }
    const bool plainName =
        !variable.empty() && variable.size() <= 31 && std::all_of(variable.begin(), variable.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ' ' || (c & 0x80);
        });
    // A variable: an array whose elements become current in turn.
    if (plainName) {
        if (V7QVariables* table = VariableTable(nullptr, scope)) {
            if (Handle entry = table->FindEntry(PString(variable))) {
                // stored points into the table's own block and is worked out again at every step,
                // since the code in the loop's body may have changed the variables in between.
                uint8_t* stored = reinterpret_cast<uint8_t*>(*entry) + kEntryValue;
                if (!IsArrayType(stored[0])) {
                    state.error = 3;
                    return false;
                }
                int32_t count = 0;
                std::memcpy(&count, stored + kLvArrayCount, 4);
                // An empty array passes step 0 and ends at step 1, so its loop gives no output and
                // no error.
                if (n == 0)
                    return true;
                if (n > count)
                    return false;
                // The field is 16 bits wide; without the limit step 32768 would be stored as a
                // negative index.
                const int16_t current = int16_t(std::min<int32_t>(n, 32767));
                std::memcpy(stored + kLvArrayCurrent, &current, 2);
                return true;
            }
        }
    }
    // A table, "[name]": the records of its selection become current in turn.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        const std::string tableName = Trim(name.substr(1, name.size() - 2));
        Str255 pascal = {};
        pascal[0] = uint8_t(std::min<size_t>(tableName.size(), 255));
        std::memcpy(pascal + 1, tableName.data(), pascal[0]);
        const int16_t table = tableName.empty() ? int16_t(0) : FindTableByName(pascal);
        TableSelection* selection = table >= 1 ? SelectionOf(table) : nullptr;
        if (selection == nullptr) {
            state.error = 2;
            return false;
        }
        // The records are shown only to a user who may load them.
        if (!gEngineLater.UserInGroup(gEngineLater.TableLoadGroup(table))) {
            state.error = 5;
            return false;
        }
        if (n == 0)
            return selection->count > 0;
        if (n > selection->count)
            return false;
        // Steps count from 1 and positions in the selection from 0, so step 1 goes to position 0.
        // The record loaded before is let go first. state.table tells ExpandLoopTags to unload
        // this record after the body.
        UnloadRecord(table);
        selection->position = n - 1;
        GotoRecordSelecting(SelectedRecordNumber(n - 1, table), table, false);
        state.table = table;
        return true;
    }
    // A project method that answers whether to go on.
    Handle method = HandleOfBytes(name);
    const bool isMethod = plainName && scope == kScopeProcess && method && WebMethodExists(method);
    if (method)
        TbHandleDispose(method);
    if (isMethod) {
        // The method is called with every step, 0 included. Only a status of 1 goes on; 4 and
        // above become the error, and the others end the loop quietly.
        const int16_t status = CallLoopMethod(name, n);
        if (status >= 4) {
            state.error = status;
            return false;
        }
        return status == 1;
    }
    state.error = 1;
    return false;
}

void EndLoopIteration(int16_t table, uint8_t)
{
    // The record of the iteration is let go before the next one loads.
    if (table >= 1)
        UnloadRecord(table);
}

int32_t ProcessPageTags(Handle page, const PageRecord& record)
{
    if (page == nullptr)
        return 0;
    std::string text = HandleBytes(page);
    std::vector<Range> kept;
    // Read once, so that all passes use the same form of tags even if the setting changes while a
    // method runs.
    const bool commentTags = TheWebSettings().processTags != 0;
    for (int32_t n = 1; n <= kMaxPasses; ++n) {
        Pass pass(text, kept, record, commentTags);
        const bool changed = pass.ExpandLoopTags(0, text.size());
        // pass refers to text and kept by reference, so after the swaps it has its own output as
        // input and must not be used for expanding; the next round makes a new one.
        text.swap(pass.out);
        kept.swap(pass.outKept);
        std::sort(kept.begin(), kept.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
        if (!changed)
            break;
    }
    const int32_t size = int32_t(text.size());
    TbHandleSetSize(page, size);
    // Memory short: the page stays as it was.
    if (TbHandleGetSize(page) == size && size > 0)
        std::memcpy(*page, text.data(), text.size());
    return 0;
}
