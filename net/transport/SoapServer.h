// The SOAP server: a POST to "/7QSOAP..." is parsed, the published method its Body
// names runs through the web method runner with the received parts bound by name, and
// the answer is a response envelope with the method's outputs (RPC/encoded, or
// document/literal under "/7QSOAP/DOC") or a fault, in SOAP 1.1 or 1.2 as asked.
//
// The body is outside data: its announced length is checked against 'rmax' before a
// byte of it is read, and the parser refuses a document type and loads nothing
// outside the document.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

class Net_BufferPool;
class ProcInfoCell;
class SOAP_Handlers;
struct TextBuffer;
struct WebLogEntry;
struct WebMethodRun;

// Answers the current connection's SOAP request (the connection process sends its
// output buffer when nothing was sent).
int32_t HandleSoapRequest();
void DispatchSoapCall(SOAP_Handlers& request, WebLogEntry* log);

// The fault envelope in Mac Roman: SOAP 1.2 form when `v12`, else 1.1. Kind 1 to 4
// (any other is 4); an empty message is "Undefined error.".
std::string SoapFaultText(bool v12, int16_t kind, const std::string& message);
// The fault into the process's output buffer, head first (status 500).
void WriteSoapFault(const SOAP_Handlers* request, int16_t kind, const std::string& message, WebLogEntry* log);

// The response body of a run into the chain (after the head segment the caller
// reserved): the envelope with every output of the cell.
OSErr BuildSoapResponse(Net_BufferPool& chain, const SOAP_Handlers& request, ProcInfoCell& cell,
                        const WebMethodRun& run, bool documentForm);
void WriteSoapResponse(const SOAP_Handlers& request, ProcInfoCell& cell, const WebMethodRun& run, WebLogEntry* log);

// Fills the web server's SOAP entry and the WSDL page.
void InstallSoapServer();
