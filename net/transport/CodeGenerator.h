// The proxy-method generator: an operation of a read WSDL becomes the text of a
// project method that declares its parameters, calls the operation through the SOAP
// client commands and hands back its results. Command, keyword and constant names come
// from the program's lists, so the text reads as typed in the user's language.
//
// The names come from a downloaded document: each one lands in a string literal (its
// quotes and backslashes escaped) or a comment (line ends removed); a name used as a
// method or variable name must be a valid XML name, else nothing is written. The
// generator writes text only and runs nothing.
#pragma once

#include "framework/core/VObject.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Command numbers the text uses.
enum ProxyCommand : int16_t {
    kProxyCmdDeclareLong = 283,
    kProxyCmdDeclareText = 284,
    kProxyCmdDeclareReal = 285,
    kProxyCmdDeclareString = 293,
    kProxyCmdDeclarePointer = 301,
    kProxyCmdDeclareBoolean = 305,
    kProxyCmdDeclareTime = 306,
    kProxyCmdDeclareDate = 307,
    kProxyCmdDeclareBlob = 604,
    kProxyCmdArrayReal = 219,
    kProxyCmdArrayLong = 221,
    kProxyCmdArrayText = 222,
    kProxyCmdArrayBoolean = 223,
    kProxyCmdArrayDate = 224,
    kProxyCmdSoapAddParameter = 777,
    kProxyCmdSoapCall = 778,
    kProxyCmdSoapGetResult = 779,
    kProxyCmdDomCreateDocument = 861,
    kProxyCmdDomCreateElement = 865,
    kProxyCmdDomSetElementValue = 868,
    kProxyCmdDomParseVariable = 720,
    kProxyCmdDomFindElement = 864,
    kProxyCmdDomElementValue = 731,
    kProxyCmdDomCloseDocument = 722,
};

// The lists the names come from: command words, control-flow keywords (1 the opening
// and 3 the closing of a conditional block), the call-mode constants (1 RPC, 2 XML
// request, 3 XML response, 4 XML both ways) and the wizard's texts.
inline constexpr int16_t kCommandWordsList = 8;
inline constexpr int16_t kKeywordsList = 34;
inline constexpr int16_t kKeywordIf = 1;
inline constexpr int16_t kKeywordEndIf = 3;
inline constexpr int16_t kSoapModeConstants = 48;
inline constexpr int16_t kWizardTextsList = 94;
// A literal is written in pieces of at most this many characters.
inline constexpr size_t kProxyPieceLength = 79;

class CodeGenerator : public VObject {
public:
    void AppendText(const std::string& text) { fText += text; }
    void NewLine() { fText += '\r'; }
    void AppendNumber(int32_t n) { fText += std::to_string(n); }
    // A backtick, a blank, the text with its line ends made blanks, a return.
    void AppendComment(const std::string& text);
    // The text as a quoted literal, in pieces joined by "+".
    void AppendLiteral(const std::string& text);
    void AppendStringAssignment(const std::string& name, const std::string& text);
    void AppendCommandName(int16_t n);
    void AppendKeyword(int16_t n);
    void AppendConstantName(int16_t n);
    void AppendCommandCall(int16_t n, std::initializer_list<std::string> arguments = {});
    void AppendFunctionAssignment(const std::string& variable, int16_t n, std::initializer_list<std::string> arguments);
    // The method made from the text through the explorer's service: 0, 1 when nothing
    // was made, 2 when its properties were cancelled.
    int16_t CreateMethod(const std::string& name);

    const std::string& Text() const { return fText; }

private:
    std::string fText;
};

// The text as a literal of the language: quotes around pieces of at most
// kProxyPieceLength characters joined by "+", each escaped.
std::string ProxyLiteral(const std::string& text);

// One parameter row of the wizard.
struct ProxyParameter {
    std::string name;
    std::string type;
    bool out = false;
};

// What the generated method is made from.
struct ProxyMethodSource {
    std::string methodName;
    std::string url;      // the WSDL's address, for the comment
    std::string endpoint; // where the call goes
    std::string soapAction;
    std::string nameSpace;
    std::string operationName;
    bool documentStyle = false;
    bool hasInputPart = false;
    std::string inputElement; // the input message's first part's element
    std::vector<ProxyParameter> rows;
    std::string prefix; // the proxy prefix of the web settings
};

enum ProxyGenerateResult : int16_t {
    kProxyGenerated = 0,
    kProxyBadMethodName = 1, // not a valid XML name
    kProxyBadPrefix = 2,     // the result variables would not be names
};

// The method text into `generator` (nothing written when a name is refused).
ProxyGenerateResult GenerateProxyMethodText(CodeGenerator& generator, const ProxyMethodSource& source);

// True for a name the text may use as a variable: a valid XML name that is only
// letters, digits and "_" (a "-" or "." would read as an operator).
bool IsProxyVariableName(const std::string& name);
