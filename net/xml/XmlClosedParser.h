// The one set-up of every parser of the XML subsystem (settings files, the language's
// DOM documents, SAX readers, the import's reader): it never validates, never loads an
// external DTD, leaves entity resolution to the resolver the caller installs (none:
// nothing outside the document is read), and bounds entity expansion. The library's
// network accessor is gone from its start (host/Base64.h), so no URL is ever fetched.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>

XERCES_CPP_NAMESPACE_BEGIN
class DOMLSParser;
class SAXParser;
class SecurityManager;
XERCES_CPP_NAMESPACE_END

// Entity expansions a document may make before its parse is refused.
inline constexpr size_t kXmlEntityExpansionLimit = 256;

// The security manager the set-up installs (one for the program: its only state is
// the limit).
xercesc::SecurityManager& XmlClosedSecurityManager();

// Namespaces stay on for the DOM builder, as every document of the program uses them.
void ConfigureClosedParser(xercesc::DOMLSParser& parser);
void ConfigureClosedParser(xercesc::SAXParser& parser);

// Xerces is started (once for the process, host/Base64.h). False when it cannot start.
bool XmlLibraryReady();
