// The WSDL 1.1 description of the published methods, answered for "/7QWSDL" (the RPC
// form, SOAP-encoded) and "/7QWSDL/DOC..." (the document form, literal). Written
// straight into the response; nothing is stored.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

struct TextBuffer;

// The "ArrayOf" complex type of an XML Schema name, opening "types" first when
// `typesOpen` is still false.
void WriteArrayTypeDefinition(std::string& out, const std::string& nameSpace, const char* xsdName, bool documentForm,
                              bool& typesOpen);

// The whole document in Mac Roman for the registry as it stands; `address` is the
// service location up to the host and port ("http://127.0.0.1:8080").
std::string WsdlDocumentText(bool documentForm, const std::string& address);

// The location of the current request: its Host when it is host[:port] characters,
// else the server's own address, with the port when it is not the scheme's.
std::string WsdlServiceAddress(const std::string& host, bool secure, uint32_t serverAddress, int32_t port);

// Sends the document for the current request; a web result code.
int32_t WriteWsdl();
