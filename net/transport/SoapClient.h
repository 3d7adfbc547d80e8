// The SOAP client of the language: a method declares parameters, calls a method of a
// service at a URL, then fetches the results into variables or asks what happened.
// Each language process has its own client, made by its first SOAP command and
// deleted when the process ends. A call writes a SOAP 1.1 or 1.2 envelope in the
// RPC/encoded style (or places the caller's XML in the Body in the document modes),
// posts it with the HTTP client, parses the answer and keeps the results as text
// until they are asked for.
//
// Errors go through the language's error raising: OK becomes 0, an error from 9910
// to 9914 is raised (the runtime error dialog, or the installed error method), and
// the message ("item of 'STR#' 94 : detail") is kept for GetInfo.
//
// XML given by element reference (the header, document-mode parameters) is already
// UTF-8: it goes into the envelope as it is, never converted a second time.
#pragma once

#include "framework/core/VObject.h"
#include "language/runtime/VariableRefs.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class Net_BufferPool;

enum : int16_t {
    kSoapErrFault = 9910,
    kSoapErrParse = 9911,
    kSoapErrStatus = 9912,
    kSoapErrConnection = 9913,
    kSoapErrClient = 9914,
};

// Items of 'STR#' 94.
enum : int16_t {
    kSoapMsgLocalArray = 1,
    kSoapMsgConvert = 2,
    kSoapMsgNoResult = 3,
    kSoapMsgBadName = 4,
    kSoapMsgConnection = 5,
    kSoapMsgRedirect = 6,
    kSoapMsgStatus = 7,
    kSoapMsgFault = 8,
    kSoapMsgParse = 9,
    kSoapMsgNotResolved = 10,
    kSoapMsgNoType = 11,
};
inline constexpr int16_t kSoapMessageList = 94;

enum SoapClientOption : int32_t {
    kSoapOptionTimeout = 1,
    kSoapOptionHeader = 2,
    kSoapOptionVersion = 3,
};

// 0 RPC; 1 document request; 2 raw result; 3 both.
enum SoapResultMode : int16_t {
    kSoapRpc = 0,
    kSoapDocument = 1,
    kSoapRawResult = 2,
    kSoapDocumentRaw = 3,
};

struct ResultNode {
    std::string name;
    uint8_t type = 0;
    bool hasTypeName = false;
    std::string typeName;
    bool isArray = false;
    bool hasValue = false;
    std::string value;
    std::vector<std::string> items;
};

class SoapClient : public VObject {
public:
    SoapClient() = default;
    ~SoapClient() override = default;
    SoapClient(const SoapClient&) = delete;
    SoapClient& operator=(const SoapClient&) = delete;

    // 1 the time-out (seconds), 2 the header's element reference, 3 the version;
    // other options do nothing.
    void SetOption(int32_t option, const std::string& value);
    void SetHeaderReference(const std::string& reference) { fHeaderReference = reference; }
    // For the next call only; an empty user name gives no authentication.
    void SetAuthentication(ConstStringPtr user, ConstStringPtr password);
    // 0, or 1 when the name is not a valid XML name (9914 raised).
    int16_t AddParameter(ConstStringPtr name, const VariableRef& variable, ConstStringPtr typeName);
    // The same with the value itself (a method's parameter, an expression).
    int16_t AddParameterValue(ConstStringPtr name, const LanguageValue& value, ConstStringPtr typeName);
    // 0 on success (OK 1), else non-zero (OK 0). With a user name given, the address
    // must be https (else 9913, nothing sent): the credentials never go in the clear.
    int16_t Call(ConstStringPtr url, ConstStringPtr soapAction, ConstStringPtr methodName, ConstStringPtr nameSpace,
                 int16_t mode);
    int16_t Call(const std::string& url, const std::string& soapAction, const std::string& methodName,
                 const std::string& nameSpace, int16_t mode);
    void GetResult(const VariableRef& variable, const char* name, bool discard);
    // A new handle with the text of kind 0 to 3.
    Handle GetInfo(int16_t kind) const;

    // The envelope of the declared parameters into the chain (after its reserved
    // first segment); 0 or the writer's error.
    int16_t BuildEnvelope(const std::string& methodName, const std::string& nameSpace, Net_BufferPool& chain);
    // The Body's one child element (or the Body when it has several) as UTF-8 XML;
    // false when there is none.
    static bool ExtractBodyXml(const void* body, int32_t length, std::string& xml);

    void SetError(int16_t code, int16_t messageKind, const std::string& detail);

    // What the last call left, for the commands and tests.
    int16_t ErrorCode() const { return fErrorCode; }
    const std::string& Message() const { return fMessage; }
    int16_t HttpStatus() const { return fHttpStatus; }
    int16_t FaultKind() const { return fFaultKind; }
    const std::vector<ResultNode>& Results() const { return fResults; }
    const std::vector<ResultNode>& Parameters() const { return fParameters; }
    int32_t Timeout() const { return fTimeout; }
    int16_t Version() const { return fVersion; }

private:
    void StartOperation();
    void AssignResultToVariable(const VariableRef& variable, uint8_t resultType, const std::string& text);
    void HandleAnswer(const std::string& body, int16_t status, const std::string& statusLine,
                      const std::string& location);

    std::vector<ResultNode> fResults;
    int16_t fFaultKind = 0;
    bool fHasFaultString = false;
    std::string fFaultString;
    std::vector<ResultNode> fParameters;
    bool fHasUser = false;
    std::string fUser, fPassword;
    int16_t fMode = 0;
    bool fHasRawResult = false;
    std::string fRawResult;
    int32_t fTimeout = 120;
    int16_t fVersion = 0;
    std::string fHeaderReference;
    int16_t fHttpStatus = 0;
    int16_t fErrorCode = 0;
    std::string fMessage;
};

// The running process's client, made at its first use.
SoapClient& CurrentSoapClient();
// The running process's client when it has one; null otherwise (none is made).
SoapClient* ExistingSoapClient();
// Deletes the client of a process (its end).
void DeleteSoapClient(int16_t process);
// The start-up step of the SOAP client: the proxy settings and the per-process end.
void StartSoapClient();
