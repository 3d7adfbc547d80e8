// The search inside a form (its objects, read by the form resource's own reader),
// inside a method (its tokens, or its lines as text) and in the comments of design
// objects.
#include "design/explorer/GlobalSearch.h"
#include "design/explorer/SearchShared.h"
#include "toolbox/TextEditStyled.h"

#include "design/explorer/HelpTips.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "engine/records/RecordImage.h"
#include "language/code/CodeWords.h"
#include "language/code/TokensToText.h"
#include "storage/PseudoResources.h"
#include "support/resources/CommentRecord.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "framework/text/TextCompare.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <vector>

using namespace search;

namespace {

// Room for one token. LineTokens gives each token this full size, zero-filled, so the matchers can
// read at fixed offsets (a Pascal text at 4 ends by byte 260) without checking how long the token
// really was.
constexpr int32_t kTokenBuffer = 640;

std::vector<std::vector<uint8_t>> LineTokens(Handle line)
{
    std::vector<std::vector<uint8_t>> tokens;
    // An empty line gives an empty list, which MatchMethodTokens takes as nothing to look for when
    // it is the searched line.
    if (!line || !*line)
        return tokens;
    const int16_t length = LineTokenLength(line);
    int16_t position = 0;
    while (position < length) {
        std::vector<uint8_t> buffer(kTokenBuffer, 0);
        const int16_t before = position;
        const uint8_t kind = ReadLineToken(line, buffer.data(), &position);
        // ReadLineToken moves `position` on; if it does not, the loop would never end. The line is
        // cut there and the tokens read before it are kept.
        if (position <= before)
            break;
        buffer.resize(kTokenBuffer);
        // The kind goes into byte 0 because MatchCodeToken decides everything from t[0] and s[0];
        // the rest of the token is read from byte 2 on.
        buffer[0] = kind;
        tokens.push_back(std::move(buffer));
    }
    return tokens;
}

std::string PascalAt(const uint8_t* token, int32_t at) { return Pascal(token + at, 255); }

int32_t Long(const uint8_t* p)
{
    // Copied byte by byte, so `p` need not be aligned; the value is taken in the machine's own
    // byte order.
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::string Name(const LayoutObject* o)
{
    Str255 n = { 0 };
    o->GetName(n);
    return Pascal(n, 31);
}

} // namespace

// ---- Forms

bool GlobalSearchRun::SearchFormBytes(Handle form, int16_t formNumber, std::vector<SearchLine>* lines)
{
    if (!form || !*form)
        return false;
    // Append puts lines where fTarget points, also when SearchMethod calls it from inside the
    // walk. Pointing it at `lines` gathers all finds of this form there; there must be no return
    // between here and the restoring at the end.
    std::vector<SearchLine>* saved = fTarget;
    fTarget = lines;
    fFormNumber = formNumber;
    LayoutEditor editor;
    FormPageTable pages;
    FormProperties properties;
    int32_t r = 0;
    bool older = IsOlderFormStream(*form, TbHandleGetSize(form));
    if (older) {
        // A form of the older layout is read by the editor whole.
        r = editor.LoadForm(form);
        if (r == 0)
            for (int16_t p = 0; p <= 64; ++p) {
                // Pages are taken from 0 up to the first one the editor refuses, 65 at most. After
                // a failed load the table stays empty and the walk finds nothing.
                if (!editor.SetCurrentPage(p))
                    break;
                pages.pages.push_back({ editor.GetPageFirstObject(p), nullptr });
            }
    } else {
        r = ReadFormPages(form, &editor, &pages, &properties);
    }
    const bool names = fOptions.Flag(kSearchFlagNames), variables = fOptions.Flag(kSearchFlagVariables);
    const bool fields = fOptions.Flag(kSearchFlagFields), texts = fOptions.Flag(kSearchFlagTexts);
    const bool tips = fOptions.Flag(kSearchFlagHelpTips), comments = fOptions.Flag(kSearchFlagComments);
    const bool methods = fOptions.searchMethods != 0;
    auto line = [&](const std::string& text, int16_t kind, int16_t page) {
        Append({ text, kind, formNumber, page, 0, 0, {} });
    };
    auto method = [&](int16_t number, const std::string& text) {
        // 0 and -1 both stand for "no method". A search in comments enters methods too, since
        // MatchCodeToken looks for the comment tokens in them.
        if ((methods || comments) && number != 0 && number != -1)
            SearchMethod(number, text);
    };
    auto helpTip = [&](const EditableObject* e, const std::string& text, int16_t page) {
        if (!tips || e->fTipId == 0)
            return;
        // The tip's text: 'HE7Q' of its number, a Pascal string; in the program's own
        // forms also the indexed string it names (list, item).
        bool found = false;
        Handle tip = PseudoGetResource("HE7Q"_os, e->fTipId, true);
        if (tip && *tip && TbHandleGetSize(tip) >= 1) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(*tip);
            // The length byte is held to what the handle really contains: a tip of 51 bytes whose
            // first byte says 200 is compared over 50 characters, not read past its end.
            found = TextMatches(p + 1, std::min<int32_t>(p[0], TbHandleGetSize(tip) - 1));
        }
        if (!found && e->fTipB != 0 && TheFormResourceServices().InternalDialogMode())
            found = NameMatches(IndexedText(e->fTipA, e->fTipB));
        if (found)
            line(text, kSearchLineHelpTip, page);
    };
    // Siblings are followed by the loop and groups by recursion, hence the std::function, which a
    // lambda needs to call itself by name. Levels from kMaxGroupDepth on are not visited. The
    // casts are tried in order and each recognised class ends in `continue`, so only the remaining
    // objects reach the plain name test and the group test at the bottom.
    std::function<void(LayoutObject*, int16_t, int)> walk = [&](LayoutObject* o, int16_t page, int depth) {
        for (; o && depth < kMaxGroupDepth; o = o->GetNext()) {
            const std::string name = Name(o);
            if (auto* list = dynamic_cast<ListBoxObject*>(o)) {
                const std::string variable = TbUtf16ToMacRoman(list->GetSourceName());
                if (variables && !variable.empty() && NameMatches(variable))
                    line(variable, kSearchLineVariable, page);
                if (names && !name.empty() && NameMatches(name))
                    line(name, kSearchLineObjectName, page);
                if (methods)
                    method(list->GetMethodNumber(), variable);
                // Columns are handled here, because the branch leaves with `continue` and the walk
                // never goes down into a list box. Children that are not columns are passed over.
                for (LayoutObject* c = o->GetFirstChild(); c; c = c->GetNext()) {
                    auto* column = dynamic_cast<VGridSubObject*>(c);
                    if (!column)
                        continue;
                    Str255 v = { 0 };
                    column->GetVariableName(v);
                    const std::string columnVariable = Pascal(v, 31), columnName = Name(c);
                    if (variables && !columnVariable.empty() && NameMatches(columnVariable))
                        line(columnVariable, kSearchLineVariable, page);
                    if (names && !columnName.empty() && NameMatches(columnName))
                        line(columnName, kSearchLineObjectName, page);
                    if (methods)
                        method(column->GetMethodNumber(), columnVariable);
                }
                continue;
            }
            if (auto* field = dynamic_cast<FieldObject*>(o)) {
                // Table 0 in the object means the table whose forms are being searched.
                const int16_t table = field->fTableNumber != 0 ? field->fTableNumber : fCurrentTable;
                std::string text;
                Handle defs = TableFields(table);
                // The text has the form "[Table]Field" and stays empty when the field is not
                // found, which rules out a field line below but still lets the method, name and
                // tip be looked at.
                if (const uint8_t* d = defs ? FieldDescriptorAt(defs, field->fFieldNumber) : nullptr)
                    text = "[" + TableName(table) + "]" + Pascal(d + kFdName, 31);
                if (fields && !text.empty() && NameMatches(text)) {
                    // A text that is not empty proves the descriptor exists, so this second lookup
                    // needs no null test. The field's type is added to the base, so the line's
                    // kind tells the type as well.
                    const uint8_t* d = FieldDescriptorAt(defs, field->fFieldNumber);
                    line(text, int16_t(kSearchLineFieldBase + d[kFdType]), page);
                    // A field that matches is listed once and left: its method, object name and
                    // tip are not searched. A matching object name likewise ends the search before
                    // the tip.
                    continue;
                }
                method(field->GetMethodNumber(), text);
                if (names && !name.empty() && NameMatches(name)) {
                    line(name, kSearchLineObjectName, page);
                    continue;
                }
                helpTip(field, name, page);
                continue;
            }
            if (auto* var = dynamic_cast<VarObject*>(o)) {
                Str255 v = { 0 };
                var->GetVariableName(v);
                const std::string variable = Pascal(v, 31);
                // Unlike a field, a variable is tested for everything: one object can give four
                // lines, for its variable, method, object name and tip.
                if (variables && !variable.empty() && NameMatches(variable))
                    line(variable, kSearchLineVariable, page);
                method(var->GetMethodNumber(), variable);
                if (names && !name.empty() && NameMatches(name))
                    line(name, kSearchLineObjectName, page);
                helpTip(var, variable, page);
                continue;
            }
            if (auto* text = dynamic_cast<TextObject*>(o)) {
                if (names && !name.empty() && NameMatches(name))
                    line(name, kSearchLineObjectName, page);
                // The line shows the object's name, not the text that matched.
                if (texts && TextMatches(text->Text()))
                    line(name, kSearchLineObjectText, page);
                continue;
            }
            if (auto* image = dynamic_cast<ImageObject*>(o)) {
                if (!names)
                    continue;
                int16_t id = 0;
                Str255 library = { 0 };
                if (image->GetLibraryReference(&id, library)) {
                    const std::string first = Pascal(library, 31);
                    // Either the library picture's name or the object's own name is enough, and
                    // both together still give one line, under the object's name.
                    if ((!first.empty() && NameMatches(first)) || (!name.empty() && NameMatches(name)))
                        line(name, kSearchLineObjectName, page);
                } else if (image->Picture() && !name.empty() && NameMatches(name)) {
                    // A picture object without a picture has no name to compare.
                    line(name, kSearchLineObjectName, page);
                }
                continue;
            }
            if (names && !name.empty() && NameMatches(name))
                line(name, kSearchLineObjectName, page);
            if (o->IsGroup())
                walk(o->GetFirstChild(), page, depth + 1);
        }
    };
    // The index in the table is the page number written into the lines, so pages must stay in
    // order and none may be left out.
    for (size_t p = 0; p < pages.pages.size(); ++p)
        walk(pages.pages[p].first, int16_t(p), 0);
    // Only ReadFormPages fills a table that has to be freed; it must happen after the walk, which
    // uses the objects.
    if (!older)
        FreePageTable(&pages);
    fTarget = saved;
    // -2 counts as success like 0. With another result the lines already found stay in `lines`;
    // SearchForm uses them without looking at the result.
    return r == 0 || r == -2;
}

void GlobalSearchRun::SearchForm(const uint8_t* entry, const std::string& lineText)
{
    // All finds inside the form become the children of a single line for it. Only when there are
    // none is the form's own name compared, so a form is listed at most once, and one whose name
    // does not match still appears if something in it does.
    const int16_t number = Word(entry + kEntryFormAt);
    const int16_t methodNumber = Word(entry + kEntryMethodAt);
    if (!Available(kFormType, number))
        return;
    bool listed = false;
    if (Readable(kFormType, number)) {
        std::vector<SearchLine> inside;
        inside.reserve(64);
        // The program's own forms while the internal dialogs are edited.
        Handle form = TheFormResourceServices().InternalDialogMode() ? TbResourceGet(kFormType, number)
                                                                      : PseudoGetResource(kFormType, number, true);
        if (form && *form)
            SearchFormBytes(form, number, &inside);
        // SearchFormBytes has put fTarget back by now, so it is redirected again for the form's
        // method and the comments.
        std::vector<SearchLine>* saved = fTarget;
        fTarget = &inside;
        if (methodNumber != 0 && methodNumber != -1)
            SearchMethod(methodNumber, lineText);
        if (fOptions.Flag(kSearchFlagComments)) {
            if (methodNumber != 0 && methodNumber != -1)
                SearchComment({ 3, methodNumber, fCurrentTable }, lineText);
            SearchComment({ 8, number, fCurrentTable }, lineText);
        }
        // This has to precede the Append of the parent line, which would otherwise be put into the
        // list whose contents it has just taken over.
        fTarget = saved;
        if (!inside.empty()) {
            SearchLine parent { lineText, kSearchLineForm, number, 0, 0, 0, std::move(inside) };
            Append(std::move(parent), false);
            listed = true;
        }
    }
    // Also reached by a form that is available but not readable: it can be found by its name
    // alone.
    if (!listed && NameMatches(Pascal(entry, 31)))
        Append({ lineText, kSearchLineForm, number, 0, 0, 0, {} });
}

// ---- Methods

void GlobalSearchRun::SearchMethod(int16_t number, const std::string& lineText)
{
    // A method gives one line at most, however many of its lines match. Numbers without a method
    // and empty code resources are dropped before anything is loaded.
    if (number == 0 || number == -1 || PseudoGetResourceSize(kMethodCodeType, number) <= 0)
        return;
    MethodCode code;
    if (LoadMethodCode(number, &code) != noErr)
        return;
    bool found = false;
    // Two ways of searching: token against token, or each line turned into text and compared with
    // the pattern. Both only set `found`, so that DisposeMethodCode is reached either way.
    if (fOptions.Flag(kSearchFlagTokens)) {
        found = MatchMethodTokens(code, fSearchLine);
    } else {
        Handle defaults = TableFields(fCurrentTable);
        const int32_t lines = MethodLineCount(code);
        for (int32_t i = 0; i < lines && !found; ++i) {
            int32_t start = 0, length = 0;
            Handle text = LineTextWithToken(defaults, MethodLine(code, i), -1, &start, &length);
            if (!text)
                continue;
            found = TextMatches(reinterpret_cast<const uint8_t*>(*text), TbHandleGetSize(text));
            // The text handle belongs to this loop and is disposed of on each round, also on the
            // one that finds the match.
            TbHandleDispose(text);
        }
    }
    DisposeMethodCode(&code);
    if (found)
        Append({ lineText, kSearchLineMethod, number, 0, 0, 0, {} });
}

bool GlobalSearchRun::MatchMethodTokens(const MethodCode& code, Handle search) const
{
    // The searched tokens must follow one another within one line of the method; a match never
    // runs over into the next line. Every position is tried as a start.
    const std::vector<std::vector<uint8_t>> wanted = LineTokens(search);
    const int32_t lines = MethodLineCount(code);
    if (wanted.empty() || lines <= 0)
        return false;
    for (int32_t l = 0; l < lines; ++l) {
        const std::vector<std::vector<uint8_t>> tokens = LineTokens(MethodLine(code, l));
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (!MatchCodeToken(tokens[i].data(), wanted[0].data()))
                continue;
            // In a comment search MatchCodeToken compares with the text pattern and ignores the
            // searched token, so one fitting comment settles it and the following tokens have no
            // meaning.
            if (fOptions.Flag(kSearchFlagComments))
                return true;
            size_t j = 1;
            while (j < wanted.size() && i + j < tokens.size() && MatchCodeToken(tokens[i + j].data(), wanted[j].data()))
                ++j;
            // Reached only when every searched token fitted: with three wanted and a line ending
            // after two of them, j stops at 2 and the start is given up.
            if (j == wanted.size())
                return true;
        }
    }
    return false;
}

bool GlobalSearchRun::TokenNamesMatch(const uint8_t* lineName, const uint8_t* searchName, bool exact) const
{
    const std::string wanted = Pascal(searchName, 255);
    // `@` is the wildcard: when not exact, "art" becomes "@art@" and also finds "cart".
    return NameMatchesPattern(Pascal(lineName, 255), exact ? wanted : "@" + wanted + "@");
}

std::string GlobalSearchRun::FieldText(const uint8_t* token) const
{
    // The token holds the field at byte 2, the table at 4, the number of subtable steps at 6 and
    // the steps from 8 on. The count is held to 0..5, so a stored 9 is read as 5 and -1 as 0.
    const int16_t field = Word(token + 2), table = Word(token + 4);
    const int16_t steps = std::min<int16_t>(std::max<int16_t>(Word(token + 6), 0), 5);
    Handle structure = nullptr;
    std::string text;
    // A table of 0 or beyond the last one means the current table, and the field is then named
    // without "[Table]".
    if (table == 0 || table > Tables()) {
        structure = TableFields(fCurrentTable);
        const uint8_t* d = structure ? FieldDescriptorAt(structure, field) : nullptr;
        if (!d)
            return text;
        text = Pascal(d + kFdName, 31);
    } else {
        structure = TableFields(table);
        const uint8_t* d = structure ? FieldDescriptorAt(structure, field) : nullptr;
        text = "[" + TableName(table) + "]" + (d ? Pascal(d + kFdName, 31) : std::string());
        if (!d)
            return text;
    }
    int16_t current = field;
    const std::string separator = IndexedText(kListPunctuation, kPunctSubfield);
    // Each step goes from a subtable field into that subtable's own fields, so `structure` and
    // `current` must change together. A step that leads nowhere ends the loop and the name built
    // so far is returned.
    for (int16_t i = 0; i < steps && structure; ++i) {
        const uint8_t* d = FieldDescriptorAt(structure, current);
        if (!d || d[kFdType] != kFieldSubtable)
            break;
        structure = FieldArraySubtable(structure, current);
        current = Word(token + 8 + 2 * i);
        const uint8_t* sub = structure ? FieldDescriptorAt(structure, current) : nullptr;
        if (!sub)
            break;
        text += separator + Pascal(sub + kFdName, 31);
    }
    return text;
}

bool GlobalSearchRun::MatchCodeToken(const uint8_t* t, const uint8_t* s) const
{
    // `t` is the method's token, `s` the searched one. The options decide first: comments alone,
    // then variables alone, then fields alone, and each of these returns. Only the general search
    // goes on to compare the tokens kind by kind.
    const bool whole = fOptions.whole != 0;
    const bool variables = fOptions.Flag(kSearchFlagVariables), fields = fOptions.Flag(kSearchFlagFields);
    auto locals = [&]() {
        const bool kinds = t[0] == kTokLocalVariable || t[0] == kTokInterprocessVariable;
        // With `whole` the two kinds must be the same; without it any kind of searched token
        // passes here, and only the names decide.
        if (!kinds || !(s[0] == t[0] || !whole))
            return false;
        return TokenNamesMatch(t + 2, s + 2, whole);
    };
    if (fOptions.Flag(kSearchFlagComments)) {
        if (t[0] != kTokComment)
            return false;
        return NameMatchesPattern(PascalAt(t, 4), fTextPattern);
    }
    if (variables && !fields) {
        // Process variables are compared with the search's own name pattern, not with `s`; the
        // other two kinds go through locals(), which reads the name from `s`.
        if (t[0] == kTokProcessVariable)
            return NameMatches(PascalAt(t, 2));
        if (t[0] == kTokLocalVariable || t[0] == kTokInterprocessVariable)
            return locals();
        return false;
    }
    if (fields && !variables)
        return t[0] == kTokField && NameMatches(FieldText(t));
    if (t[0] != s[0]) {
        const bool pair = (t[0] == kTokLocalVariable || t[0] == kTokInterprocessVariable) &&
                          (s[0] == kTokLocalVariable || s[0] == kTokInterprocessVariable);
        // The kind of `s` is tested above because locals() does not check it when `whole` is off.
        // This pair is the only case where tokens of different kinds can match.
        return pair && !whole && locals();
    }
    switch (t[0]) {
    case kTokOperator: return t[2] == s[2];
    case kTokCommand:
    case kTokParameter: return Word(t + 2) == Word(s + 2);
    case kTokConstant: {
        // Byte 2 is the constant's type, and its value starts at byte 4. Types must agree before
        // values are compared, each over its own length; a type not listed here never matches.
        if (t[2] != s[2])
            return false;
        switch (t[2]) {
        case 0: return NameMatchesPattern(PascalAt(t, 4), "@" + PascalAt(s, 4) + "@");
        case 1: {
            double a, b;
            std::memcpy(&a, t + 4, sizeof a);
            std::memcpy(&b, s + 4, sizeof b);
            // Compared as numbers and not as bytes, so 0.0 equals -0.0 and a NaN matches nothing.
            return a == b;
        }
        case 4: return std::memcmp(t + 4, s + 4, 6) == 0;
        case 9:
        case 11: return Long(t + 4) == Long(s + 4);
        case 25: return Long(t + 4) == Long(s + 4) && Word(t + 8) == Word(s + 8);
        default: return false;
        }
    }
    case kTokField: {
        const int16_t steps = std::min<int16_t>(std::max<int16_t>(Word(t + 6), 0), 5);
        // Six bytes of field, table and step count, then two for each step: two steps make 10
        // bytes. As the count is among them, paths of different length differ. The limit of 5
        // bounds the comparison at 16 bytes.
        return std::memcmp(t + 2, s + 2, size_t(6 + 2 * steps)) == 0;
    }
    case kTokProcessVariable:
    case kTokMethodCall:
    case kTokExternalCall:
    // Here the searched name only has to be contained, whatever `whole` says.
    case kTokNamedConstant: return TokenNamesMatch(t + 2, s + 2, false);
    case kTokComment:
    case kTokTextLine: {
        const std::string text = PascalAt(t, 4), wanted = "@" + PascalAt(s, 4) + "@";
        return CompareTextBuffers(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()),
                                  reinterpret_cast<const uint8_t*>(wanted.data()), int32_t(wanted.size())) == 0;
    }
    case kTokLocalVariable:
    case kTokInterprocessVariable: return locals();
    // For the remaining kinds, being of the same kind is enough.
    default: return true;
    }
}

// ---- Comments

void GlobalSearchRun::SearchComment(const SearchCommentItem& item, const std::string& name)
{
    // The item's kind chooses the resource type to read, the label put before the name, and
    // `number`, a group from 1 to 3. In a comment line that group stands where other lines carry a
    // form or method number; the item's own number goes in a later member.
    ResType type = 0;
    int16_t id = item.number;
    std::string label;
    int16_t number = 3;
    switch (item.kind) {
    case 1:
    case 5: type = kMethodCommentType; label = IndexedText(kCommentLabelsList, 5); break;
    case 2: type = kMethodCommentType; label = IndexedText(kCommentLabelsList, 2); break;
    case 3: type = kMethodCommentType; label = IndexedText(kCommentLabelsList, 1); break;
    case 6:
        type = "FIHE"_os;
        label = IndexedText(kTableCommentLabelsList, 2);
        number = 1;
        break;
    case 7:
        // Each table has its own resource type: "HE" in the upper half and the table number in the
        // lower, so table 5 gives 0x48450005. The cast to uint16_t keeps a negative number from
        // spilling into the upper half. The label stays empty.
        type = ResType(('H' << 24) | ('E' << 16)) | uint16_t(item.table);
        number = 1;
        break;
    case 8:
        type = kFormCommentType;
        label = IndexedText(kCommentLabelsList, 3);
        number = 2;
        break;
    default: return;
    }
    CommentRecord comment;
    if (!ReadComment(type, id, comment) || !TextMatches(comment.text))
        return;
    SearchLine line { label + name, kSearchLineComment, number, 0, 0, item.number, {} };
    // The reference is made only after the text has matched, so comments that are not listed take
    // none.
    line.reference = NewReference(item);
    Append(std::move(line));
}
