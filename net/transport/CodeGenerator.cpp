/*
 * Writes the source text of a proxy method: generator calls append to one growing string, and that
 * string is later handed to the explorer's service to become a project method.
 * GenerateProxyMethodText drives it in a fixed order: checks, header comment, declarations,
 * request, call, results, clean-up. Parameter and result variables are numbered from the rows'
 * order, so the steps must count rows alike. Words of the language come from the program's lists
 * through caches shared by all generators, while document text passes through the literal or
 * comment writers.
 */
#include "net/transport/CodeGenerator.h"

#include "app/services/ExplorerServices.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/NamedConstants.h"
#include "net/transport/ProcInfo.h"

#include <map>
#include <mutex>

namespace {

using NameCache = std::map<int16_t, std::string>;

// Converts a length-prefixed string: byte 0 holds the count and the characters start at byte 1, so
// a count of 0 gives an empty string.
std::string Text(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// A name read once and kept for the run; a missing one is asked again next time.
const std::string& Cached(NameCache& cache, int16_t n, std::string (*load)(int16_t))
{
    // One lock serves all the caches, and it is held while a name loads, so two threads can't load
    // the same name twice.
    static std::mutex guard;
    std::lock_guard<std::mutex> lock(guard);
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    std::string name = load(n);
    if (name.empty()) {
        // An empty name is not stored in the cache. The static gives the returned reference
        // something that outlives the call.
        static const std::string kNone;
        return kNone;
    }
    // The reference stays good after the lock is released: map nodes don't move when others are
    // added, and nothing is erased from the caches.
    return cache.emplace(n, std::move(name)).first->second;
}

std::string ListItem(int16_t list, int16_t item)
{
    // Zeroed first, so an item the list doesn't fill in reads as empty text.
    Str255 s = {};
    GetIndexedString(s, list, item);
    return Text(s);
}

std::string CommandWord(int16_t n) { return ListItem(kCommandWordsList, n); }
std::string Keyword(int16_t n) { return ListItem(kKeywordsList, n); }
// A number without a constant gives empty text, which Cached takes as missing and doesn't keep.
std::string ConstantName(int16_t n)
{
    Str255 s = {};
    return ConstantItemName(kSoapModeConstants, n, s) ? Text(s) : std::string();
}

// Escapes one piece for use between quotes. Control characters without a short form become two hex
// digits, so byte 27 is written as \x1b. Bytes of 32 and above, other than the quote and the
// backslash, pass unchanged.
std::string Escaped(const std::string& piece)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : piece) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 32) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

bool IsArrayType(const std::string& type)
{
    return type == "ArrayOfBoolean" || type == "ArrayOfString" || type == "ArrayOfDate" || type == "ArrayOfFloat" ||
           type == "ArrayOfInt" || type == "ArrayOfTime";
}

// Integers and times share the long array. ArrayOfString falls through to the text array at the
// end, so callers test IsArrayType first.
int16_t ArrayCommand(const std::string& type)
{
    if (type == "ArrayOfBoolean")
        return kProxyCmdArrayBoolean;
    if (type == "ArrayOfInt" || type == "ArrayOfTime")
        return kProxyCmdArrayLong;
    if (type == "ArrayOfFloat")
        return kProxyCmdArrayReal;
    if (type == "ArrayOfDate")
        return kProxyCmdArrayDate;
    return kProxyCmdArrayText;
}

// The declaring command of a row; 0 for an array out row that is not the method's result.
int16_t DeclareCommand(const std::string& type, bool declaredAsPointer)
{
    if (type == "boolean")
        return kProxyCmdDeclareBoolean;
    if (type == "int")
        return kProxyCmdDeclareLong;
    if (type == "time")
        return kProxyCmdDeclareTime;
    if (type == "float" || type == "double")
        return kProxyCmdDeclareReal;
    if (type == "date")
        return kProxyCmdDeclareDate;
    if (type == "base64Binary" || type == "AsXML")
        return kProxyCmdDeclareBlob;
    // The caller passes true for in rows and for the function row. The 0 is not written out,
    // because the remaining array out rows take a branch that uses the array command instead.
    if (IsArrayType(type))
        return declaredAsPointer ? kProxyCmdDeclarePointer : 0;
    // Types without a case above, strings included, are declared as text.
    return kProxyCmdDeclareText;
}

} // namespace

bool IsProxyVariableName(const std::string& name)
{
    if (!IsValidXmlName(name))
        return false;
    for (char c : name)
        if (c == '-' || c == '.')
            return false;
    return true;
}

std::string ProxyLiteral(const std::string& text)
{
    std::string out = "\"";
    // The "at == 0" test lets an empty text through once, giving a pair of quotes. A text of 200
    // characters becomes pieces of 79, 79 and 42.
    for (size_t at = 0; at < text.size() || at == 0; at += kProxyPieceLength) {
        if (at > 0)
            out += "\"+\"";
        // The text is cut before it is escaped, so a join can't split an escape sequence. A piece
        // with many escapes is therefore longer than 79 characters once written.
        out += Escaped(text.substr(at, kProxyPieceLength));
        if (text.empty())
            break;
    }
    return out + "\"";
}

void CodeGenerator::AppendComment(const std::string& text)
{
    // A return ends a comment in the method text, so one left inside would turn the rest of the
    // text into code.
    std::string line = text;
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    fText += "` " + line + "\r";
}

void CodeGenerator::AppendLiteral(const std::string& text) { fText += ProxyLiteral(text); }

// The name is written as it stands, so the caller must pass one that is already a variable name.
// Only the text is made a literal.
void CodeGenerator::AppendStringAssignment(const std::string& name, const std::string& text)
{
    fText += name + ":=" + ProxyLiteral(text) + "\r";
}

void CodeGenerator::AppendCommandName(int16_t n)
{
    static NameCache cache;
    fText += Cached(cache, n, CommandWord);
}

void CodeGenerator::AppendKeyword(int16_t n)
{
    static NameCache cache;
    fText += Cached(cache, n, Keyword);
}

void CodeGenerator::AppendConstantName(int16_t n)
{
    // Each of the three name writers has a cache of its own because the numbers overlap: 1 is the
    // opening keyword in one list and a call mode in another.
    static NameCache cache;
    fText += Cached(cache, n, ConstantName);
}

// Without arguments no parentheses are written. Arguments are joined by ";" exactly as given, so
// the caller must wrap a string value with ProxyLiteral, while variable names and "*" go in bare.
void CodeGenerator::AppendCommandCall(int16_t n, std::initializer_list<std::string> arguments)
{
    AppendCommandName(n);
    if (arguments.size() > 0) {
        fText += "(";
        bool first = true;
        for (const std::string& a : arguments) {
            if (!first)
                fText += ";";
            fText += a;
            first = false;
        }
        fText += ")";
    }
    fText += "\r";
}

void CodeGenerator::AppendFunctionAssignment(const std::string& variable, int16_t n,
                                             std::initializer_list<std::string> arguments)
{
    fText += variable + ":=";
    AppendCommandCall(n, arguments);
}

int16_t CodeGenerator::CreateMethod(const std::string& name)
{
    return TheExplorerServices().CreateProjectMethodFromText(name.c_str(), fText.c_str(), true);
}

ProxyGenerateResult GenerateProxyMethodText(CodeGenerator& g, const ProxyMethodSource& s)
{
    // Both refusals come before the first append, so a refused source leaves the generator's text
    // as it was.
    if (!IsValidXmlName(s.methodName))
        return kProxyBadMethodName;
    const std::string& prefix = s.prefix;
    // Result variables are numbered by out row from 1, not by row position: with the prefix "p_"
    // the second out row is p_ret2.
    auto result = [&](int k) { return prefix + "ret" + std::to_string(k); };
    const auto& rows = s.rows;
    const size_t n = rows.size();
    size_t outCount = 0;
    // The value n stands for "no out row". For rows in, in, out it ends as 2, which is n - 1, so
    // that row becomes $0. For in, out, out it ends as 1, and both results go to variables.
    size_t firstOut = n;
    bool xmlIn = false, xmlOut = false;
    for (size_t i = 0; i < n; ++i) {
        if (rows[i].out) {
            if (firstOut == n)
                firstOut = i;
            ++outCount;
        }
        (rows[i].out ? xmlOut : xmlIn) |= rows[i].type == "AsXML";
    }
    // The one out row that is also the last is handed back as the method's result.
    const bool hasFunctionRow = firstOut != n && firstOut == n - 1;
    // One name is enough to check: the names differ only in their digits, so the prefix decides
    // for all of them.
    if (outCount > 0 && !IsProxyVariableName(result(int(outCount))))
        return kProxyBadPrefix;

    // 1. Header.
    g.AppendComment("");
    g.AppendComment(s.methodName);
    g.AppendComment(s.url);
    g.AppendComment("");
    Str255 note = {};
    GetIndexedString(note, kWizardTextsList, 14);
    g.AppendComment(Text(note));
    g.AppendComment(std::string(64, '-'));
    g.NewLine();

    // 2. Declarations.
    for (size_t i = 0, k = 0; i < n; ++i) {
        const ProxyParameter& row = rows[i];
        const bool array = IsArrayType(row.type);
        const bool functionRow = hasFunctionRow && i == firstOut;
        // Counted here just as in the result steps below. If the two counts differed, results
        // would be read into variables other than those declared.
        if (row.out)
            ++k;
        const int16_t declare = DeclareCommand(row.type, !row.out || functionRow);
        if (!row.out) {
            g.AppendCommandName(declare);
            // The number is the row's position plus one, and the request steps use the same i + 1
            // to read the parameter back.
            g.AppendText("($" + std::to_string(i + 1) + ") ");
            // An array comes in as a pointer, which doesn't show what it points to, so the element
            // type is added as a comment. The return that follows closes it.
            if (array) {
                g.AppendText("` type ");
                g.AppendCommandName(ArrayCommand(row.type));
            }
            g.NewLine();
        } else if (functionRow) {
            g.AppendCommandName(declare);
            g.AppendText("($0)\r");
            // $0 was just declared as a pointer, so the array itself needs a variable. It is
            // number 1 because a function row is the only out row.
            if (array) {
                g.AppendCommandName(ArrayCommand(row.type));
                g.AppendText("(" + result(1) + ";0)\r");
            }
        } else if (!array) {
            g.AppendCommandName(declare);
            g.AppendText("(" + result(int(k)) + ")\r");
        } else {
            g.AppendCommandName(ArrayCommand(row.type));
            g.AppendText("(" + result(int(k)) + ";0)\r");
        }
    }
    g.NewLine();

    // 3. A long action goes through a variable.
    const bool longAction = s.soapAction.size() > kProxyPieceLength;
    // An action of 79 characters stays a literal inside the call, while one of 80 is assigned to
    // $soapAction first.
    if (longAction)
        g.AppendStringAssignment("$soapAction", s.soapAction);

    // 4. The request.
    if (s.documentStyle) {
        g.AppendCommandCall(kProxyCmdDeclareString, { "16", "$root" });
        g.AppendCommandCall(kProxyCmdDeclareString, { "16", "$subelem" });
        g.AppendCommandCall(kProxyCmdDeclareText, { "$namespace" });
        g.AppendStringAssignment("$namespace", s.nameSpace);
        if (s.hasInputPart) {
            g.AppendText("$root:=");
            g.AppendCommandName(kProxyCmdDomCreateDocument);
            g.AppendText("(" + ProxyLiteral(s.inputElement) + ";$namespace)\r");
        }
        for (size_t i = 0; i < n; ++i) {
            if (rows[i].out)
                continue;
            g.AppendText("\r$subelem:=");
            g.AppendCommandName(kProxyCmdDomCreateElement);
            g.AppendText("($root;" + ProxyLiteral(rows[i].name) + ")\r");
            g.AppendCommandName(kProxyCmdDomSetElementValue);
            g.AppendText("($subelem;$" + std::to_string(i + 1) + ")\r");
        }
        g.NewLine();
        // In document style the tree travels as one XML parameter, not as one parameter for each
        // row.
        g.AppendCommandCall(kProxyCmdSoapAddParameter, { ProxyLiteral("XMLIn"), "$root" });
    } else {
        for (size_t i = 0; i < n; ++i) {
            if (rows[i].out)
                continue;
            g.AppendCommandName(kProxyCmdSoapAddParameter);
            // An array parameter holds a pointer, so "->" is added to pass the array it points to.
            g.AppendText("(" + ProxyLiteral(rows[i].name) + ";$" + std::to_string(i + 1) +
                         (IsArrayType(rows[i].type) ? "->" : "") + ")\r");
        }
    }
    g.NewLine();

    // 5. The call.
    g.AppendCommandName(kProxyCmdSoapCall);
    g.AppendText("(" + ProxyLiteral(s.endpoint) + ";" + (longAction ? "$soapAction" : ProxyLiteral(s.soapAction)) +
                 ";" + ProxyLiteral(s.operationName) + ";" + ProxyLiteral(s.nameSpace) + ";");
    // Document style, or AsXML rows in both directions, gives 4. AsXML in the in rows alone gives
    // 2, in the out rows alone 3, and with neither it stays 1.
    int16_t mode = 1;
    if (s.documentStyle || (xmlIn && xmlOut))
        mode = 4;
    else if (xmlIn)
        mode = 2;
    else if (xmlOut)
        mode = 3;
    g.AppendConstantName(mode);
    g.AppendText(")\r\r");

    // 6 to 8. The results, when the call went through.
    if (outCount > 0) {
        // The generated code reads results only when the call set OK to 1. Without out rows the
        // whole block is left out.
        g.AppendKeyword(kKeywordIf);
        g.AppendText("(OK=1)\r");
        if (s.documentStyle) {
            g.AppendCommandCall(kProxyCmdDeclareBlob, { "$blob" });
            g.AppendCommandCall(kProxyCmdDeclareString, { "16", "$resroot" });
            g.AppendCommandCall(kProxyCmdDeclareString, { "16", "$ressubelem" });
            g.AppendCommandCall(kProxyCmdSoapGetResult, { "$blob", ProxyLiteral("XMLOut"), "*" });
            g.AppendFunctionAssignment("$resroot", kProxyCmdDomParseVariable, { "$blob" });
            for (size_t i = 0, k = 0; i < n; ++i) {
                if (!rows[i].out)
                    continue;
                ++k;
                g.AppendText("\r$ressubelem:=");
                g.AppendCommandName(kProxyCmdDomFindElement);
                g.AppendText("($resroot;" + ProxyLiteral(rows[i].name) + ")\r");
                const bool functionRow = hasFunctionRow && i == firstOut;
                g.AppendCommandCall(kProxyCmdDomElementValue, { "$ressubelem", functionRow ? "$0" : result(int(k)) });
            }
            g.AppendCommandCall(kProxyCmdDomCloseDocument, { "$resroot" });
            g.NewLine();
        } else {
            Str255 star = {};
            GetIndexedString(star, kWizardTextsList, 15);
            for (size_t i = 0, k = 0; i < n; ++i) {
                if (!rows[i].out)
                    continue;
                ++k;
                const bool functionRow = hasFunctionRow && i == firstOut;
                g.AppendCommandName(kProxyCmdSoapGetResult);
                // A simple result is read straight into $0. An array result goes to its variable
                // first, since $0 can hold no more than a pointer to it.
                g.AppendText("(" + ((functionRow && !IsArrayType(rows[i].type)) ? std::string("$0") : result(int(k))) +
                             ";" + ProxyLiteral(rows[i].name));
                if (i == n - 1) {
                    g.AppendText(";*) ");
                    g.AppendComment(Text(star));
                } else {
                    g.AppendText(")\r");
                }
            }
        }
        g.AppendKeyword(kKeywordEndIf);
        g.NewLine();
    }

    // 9. The request's tree goes.
    if (s.documentStyle) {
        // Written after the conditional block, so the generated method closes its request tree
        // whether or not the call went through.
        g.NewLine();
        g.AppendCommandCall(kProxyCmdDomCloseDocument, { "$root" });
        g.NewLine();
    }
    // 10. An array result is handed back by its pointer.
    if (hasFunctionRow && IsArrayType(rows[firstOut].type))
        g.AppendText("$0:=->" + result(1) + "\r");
    return kProxyGenerated;
}
