#include "net/xml/XmlClosedParser.h"

#include "host/Base64.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <string>

namespace xc = xercesc;

xc::SecurityManager& XmlClosedSecurityManager()
{
    static xc::SecurityManager manager;
    manager.setEntityExpansionLimit(kXmlEntityExpansionLimit);
    return manager;
}

void ConfigureClosedParser(xc::DOMLSParser& parser)
{
    xc::DOMConfiguration* c = parser.getDomConfig();
    c->setParameter(xc::XMLUni::fgDOMNamespaces, true);
    c->setParameter(xc::XMLUni::fgDOMValidate, false);
    c->setParameter(xc::XMLUni::fgDOMValidateIfSchema, false);
    c->setParameter(xc::XMLUni::fgXercesSchema, false);
    c->setParameter(xc::XMLUni::fgXercesLoadExternalDTD, false);
    c->setParameter(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    c->setParameter(xc::XMLUni::fgXercesSecurityManager, &XmlClosedSecurityManager());
}

void ConfigureClosedParser(xc::SAXParser& parser)
{
    parser.setValidationScheme(xc::SAXParser::Val_Never);
    parser.setDoSchema(false);
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    parser.setSecurityManager(&XmlClosedSecurityManager());
}

bool XmlLibraryReady()
{
    std::string why;
    return HostStartXerces(why);
}
