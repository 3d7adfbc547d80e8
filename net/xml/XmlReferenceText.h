// The text of an element named by an XML element reference (16 characters, see
// XMLMgr.h): the element and its descendants serialised by its document's settings
// view, UTF-8 with "\r\n" line ends. Callers that paste it into another document
// (the SOAP client's header and document-mode parameters) drop its declaration.
#pragma once

#include <string>
#include <string_view>

// False when the text is not 16 characters or names no live element of an open
// document, or when the element cannot be written.
bool SerializeXmlReference(std::string_view reference, std::string& utf8);
// The text after a leading byte-order mark and "<?xml ... ?>" declaration (with the
// line end behind it).
std::string_view SkipXmlDeclaration(std::string_view text);
