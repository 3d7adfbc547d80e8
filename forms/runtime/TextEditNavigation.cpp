#include "forms/runtime/TextEditNavigation.h"

#include "framework/text/NameHelpers.h"
#include "host/TextEngine.h"
#include "toolbox/Memory.h"
#include "toolbox/TextEditStyled.h"

#include <algorithm>

namespace {

struct NavigationState {
    const TbTextEdit* anchorRecord = nullptr;
    int32_t anchor = 0;
    bool movingStart = false;
};

NavigationState& State()
{
    static NavigationState state;
    return state;
}

int32_t Length(const TbTextEdit* edit)
{
    return edit && edit->text ? TbHandleGetSize(edit->text) : 0;
}

const uint8_t* Bytes(const TbTextEdit* edit)
{
    return edit && edit->text ? reinterpret_cast<const uint8_t*>(*edit->text) : nullptr;
}

// Letters and digits of the Roman script, and every two-byte character.
bool IsWordByte(uint8_t b)
{
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
        return true;
    if (b >= 128 && b <= 159)
        return true;
    switch (b) {
    case 167: case 174: case 175: case 190: case 191: case 203: case 204: case 205: case 206: case 207:
    case 216: case 217:
        return true;
    default:
        return (b >= 229 && b <= 239) || (b >= 241 && b <= 244);
    }
}

// The character that starts at `at` (its first byte).
bool IsWordAt(const TbTextEdit* edit, int32_t at)
{
    const uint8_t* t = Bytes(edit);
    if (!t || at < 0 || at >= Length(edit))
        return false;
    return TextByteKindOf(t, at) != 0 || IsWordByte(t[at]);
}

bool IsSpaceAt(const TbTextEdit* edit, int32_t at)
{
    const uint8_t* t = Bytes(edit);
    return t && at >= 0 && at < Length(edit) && t[at] == ' ';
}

// A caret at `from` moved up or down one line: the styled record moves it itself, a
// plain one keeps the column within the line above or below.
int32_t MoveVertically(TbTextEdit* edit, int32_t from, uint8_t key)
{
    if (TbTextEditIsStyled(edit)) {
        TbTextEditSelectRange(edit, from, from);
        TbTextEditTypeChar(edit, key);
        return edit->selStart;
    }
    const std::vector<int32_t> starts = TextEditLineStarts(edit);
    const int32_t length = Length(edit);
    size_t line = 0;
    while (line + 1 < starts.size() && starts[line + 1] <= from)
        ++line;
    const int32_t column = from - starts[line];
    size_t target = line;
    if (key == kNavUp) {
        if (line == 0)
            return 0;
        target = line - 1;
    } else {
        if (line + 1 >= starts.size())
            return length;
        target = line + 1;
    }
    const int32_t lineEnd = target + 1 < starts.size() ? starts[target + 1] - 1 : length;
    return std::min(starts[target] + column, std::max(starts[target], lineEnd));
}

} // namespace

std::vector<int32_t> TextEditLineStarts(const TbTextEdit* edit)
{
    std::vector<int32_t> starts { 0 };
    if (!edit)
        return starts;
    if (edit->styled) {
        const std::vector<host::TextLine>& lines = edit->styled->Lines();
        if (!lines.empty()) {
            starts.clear();
            for (const host::TextLine& line : lines)
                starts.push_back(line.start);
        }
        return starts;
    }
    const uint8_t* t = Bytes(edit);
    const int32_t n = Length(edit);
    for (int32_t i = 0; i < n; ++i)
        if (t[i] == 13 && i + 1 <= n)
            starts.push_back(i + 1);
    return starts;
}

int32_t PreviousCharBoundary(int32_t position, const TbTextEdit* edit)
{
    const int32_t p = std::clamp(position, 0, Length(edit));
    if (p == 0)
        return 0;
    int32_t q = p - 1;
    if (q > 0 && TextByteKindOf(Bytes(edit), q) > 0)
        --q;
    return q;
}

int32_t NextCharBoundary(int32_t position, const TbTextEdit* edit)
{
    const int32_t n = Length(edit);
    const int32_t p = std::clamp(position, 0, n);
    if (p >= n)
        return n;
    if (TextByteKindOf(Bytes(edit), p) == -1 && p + 2 <= n)
        return p + 2;
    return p + 1;
}

int32_t WordLeft(const TbTextEdit* edit, int32_t position)
{
    int32_t p = std::clamp(position, 0, Length(edit));
    while (p > 0 && IsSpaceAt(edit, p - 1))
        --p;
    if (p == 0)
        return 0;
    const bool word = IsWordAt(edit, PreviousCharBoundary(p, edit));
    while (p > 0) {
        const int32_t before = PreviousCharBoundary(p, edit);
        if (IsWordAt(edit, before) != word)
            break;
        p = before;
    }
    return p;
}

int32_t WordRight(const TbTextEdit* edit, int32_t position)
{
    const int32_t n = Length(edit);
    int32_t p = std::clamp(position, 0, n);
    while (p < n && IsSpaceAt(edit, p))
        ++p;
    if (p >= n)
        return n;
    const bool word = IsWordAt(edit, p);
    while (p < n && IsWordAt(edit, p) == word)
        p = NextCharBoundary(p, edit);
    return p;
}

void WordAround(const TbTextEdit* edit, int32_t position, int32_t* start, int32_t* end)
{
    const int32_t p = std::clamp(position, 0, Length(edit));
    const bool after = IsWordAt(edit, p);
    const bool before = p > 0 && IsWordAt(edit, PreviousCharBoundary(p, edit));
    // A word character next to the position: neither side is a space, so the word
    // moves stop at the ends of its run.
    const int32_t a = before ? WordLeft(edit, p) : p;
    const int32_t b = after ? WordRight(edit, p) : p;
    if (start)
        *start = a;
    if (end)
        *end = b;
}

int32_t LineBoundary(const TbTextEdit* edit, int32_t position, bool wantEnd)
{
    const std::vector<int32_t> starts = TextEditLineStarts(edit);
    const int32_t at = std::min(position, Length(edit));
    size_t i = 0;
    while (i < starts.size() && starts[i] <= at)
        ++i;
    if (i == 0)
        return 0;
    if (!wantEnd)
        return starts[i - 1];
    return i < starts.size() ? starts[i] : starts.back();
}

void ForgetNavigationAnchor(const TbTextEdit* edit)
{
    if (State().anchorRecord == edit)
        State() = NavigationState {};
}

TbTextEdit* TextEditNavigationKey(uint8_t key, uint16_t modifiers, TbTextEdit* edit)
{
    if (!edit)
        return edit;
    NavigationState& state = State();
    int32_t s = edit->selStart, e = edit->selEnd;
    if (s == e)
        TbTextEditBlinkCaret(edit);
    if (state.anchorRecord != edit) {
        state.anchorRecord = edit;
        state.anchor = s;
        state.movingStart = false;
    } else if (s != state.anchor && e != state.anchor) {
        state.anchor = s;
    }
    const bool shift = (modifiers & kNavShift) != 0;
    const bool command = (modifiers & kNavCommand) != 0;
    const int32_t length = Length(edit);
    int32_t ns = s, ne = e;
    auto collapse = [&](int32_t at) {
        ns = ne = at;
        state.anchor = at;
    };
    auto ordered = [&](int32_t a, int32_t b) {
        ns = std::min(a, b);
        ne = std::max(a, b);
    };
    switch (key) {
    case 5: case 11: case 12: case 16:
        return edit;
    case kNavHome: {
        state.movingStart = false;
        const int32_t target = command ? 0 : LineBoundary(edit, s, false);
        if (shift)
            ordered(target, e);
        else
            collapse(target);
        break;
    }
    case kNavEnd: {
        state.movingStart = false;
        int32_t target = length;
        if (!command) {
            const int32_t before = LineBoundary(edit, e, true) - 1;
            if (before >= e)
                target = before;
        }
        if (shift)
            ordered(s, target);
        else
            collapse(target);
        break;
    }
    case kNavLeft:
    case kNavRight: {
        const bool left = key == kNavLeft;
        auto step = [&](int32_t p) { return left ? PreviousCharBoundary(p, edit) : NextCharBoundary(p, edit); };
        if (!command) {
            if (s == e) {
                if (left ? s > 0 : e < length) {
                    const int32_t p = step(s);
                    if (shift)
                        ordered(p, s);
                    else
                        collapse(p);
                }
            } else if (!shift) {
                collapse(left ? s : e);
            } else if (s == state.anchor) {
                ordered(s, step(e));
            } else {
                ordered(step(s), e);
            }
        } else {
            const int32_t moving = s == e ? s : (s == state.anchor ? e : s);
            const int32_t target = left ? WordLeft(edit, moving) : WordRight(edit, moving);
            if (shift)
                ordered(target, state.anchor);
            else
                collapse(target);
        }
        break;
    }
    case kNavUp:
    case kNavDown:
        if (!shift) {
            state.movingStart = false;
            TbTextEditTypeChar(edit, key);
            return edit;
        }
        if (key == kNavUp) {
            if (s == e)
                state.movingStart = true;
            if (state.movingStart)
                ordered(MoveVertically(edit, s, key), e);
            else
                ordered(s, MoveVertically(edit, e, key));
        } else if (state.movingStart) {
            const int32_t r = MoveVertically(edit, s, key);
            if (r > e) {
                state.movingStart = false;
                ordered(s, r);
            } else {
                ordered(r, e);
            }
        } else {
            ordered(s, MoveVertically(edit, e, key));
        }
        break;
    default:
        state.movingStart = false;
        TbTextEditTypeChar(edit, key);
        return edit;
    }
    if (ns != edit->selStart || ne != edit->selEnd) {
        if (TbTextEditIsStyled(edit))
            TbTextEditSelectRange(edit, ns, ne);
        else
            TbTextEditSetSelection(edit, ns, ne);
    }
    if (ns == ne)
        TbTextEditBlinkCaret(edit);
    return edit;
}
