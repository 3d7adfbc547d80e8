/*
 * Turns an element reference into the element's XML text, and strips the declaration from such a
 * text so that it can be placed inside another document. The reference yields a document id and an
 * element id, which are looked up in turn through the XML manager; the document's settings view
 * then writes the element.
 */
#include "net/xml/XmlReferenceText.h"

#include "net/xml/VXmlPrefsFile.h"
#include "net/xml/XMLMgr.h"
#include "toolbox/Memory.h"

bool SerializeXmlReference(std::string_view reference, std::string& utf8)
{
    utf8.clear();
    if (reference.size() != 16)
        return false;
    uint32_t documentId = 0, elementId = 0;
    ParseElementRefText(reference, documentId, elementId);
    XMLMgr* manager = TheXmlManager();
    XML7QDoc* document = manager != nullptr ? manager->FindDocument(documentId) : nullptr;
    xercesc::DOMNode* element = document != nullptr ? document->NodeOf(elementId) : nullptr;
    if (element == nullptr)
        return false;
    VXmlPrefs& view = document->Settings();
    if (!view.Serialize(false, element))
        return false;
    Handle bytes = view.GetSerializedBytes();
    if (bytes == nullptr || *bytes == nullptr)
        return false;
    // The view's bytes are copied and its handle is not disposed of here.
    utf8.assign(*bytes, size_t(TbHandleGetSize(bytes)));
    return true;
}

std::string_view SkipXmlDeclaration(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r' || text[start] == '\n'))
        ++start;
    if (text.substr(start, 5) != "<?xml")
        return text;
    // A declaration that is never closed is left in place, though a byte-order mark before it is
    // already gone.
    const size_t end = text.find("?>", start);
    if (end == std::string_view::npos)
        return text;
    text.remove_prefix(end + 2);
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    return text;
}
