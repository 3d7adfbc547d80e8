// What the layers below ask of the XML subsystem: preferences documents read and
// written as a whole. Header only: the XML subsystem fills TheXmlServices() when it
// starts; until then no document can be loaded (Load answers false, as for a missing
// file) and nothing is saved.
//
// A document is named by its file path and an optional namespace URI (empty: none).
// Values are addressed by slash-separated element paths from the root.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One element of a list of complex nodes: its child elements' texts by name.
using XmlComplexNode = std::map<std::string, std::string>;

struct XmlPrefsDocument {
    std::string path;
    std::string namespaceUri;
    void* impl = nullptr; // the XML subsystem's own document
};

struct XmlServices {
    // False when the file is missing or cannot be parsed; the document is then empty.
    std::function<bool(XmlPrefsDocument& doc)> Load = [](XmlPrefsDocument&) { return false; };
    std::function<bool(XmlPrefsDocument& doc)> Save = [](XmlPrefsDocument&) { return false; };
    // Releases what Load made.
    std::function<void(XmlPrefsDocument& doc)> Close = [](XmlPrefsDocument&) {};
    // The text at `path`; false (and `out` untouched) when there is none.
    std::function<bool(const XmlPrefsDocument& doc, const std::string& path, std::string& out)> GetString =
        [](const XmlPrefsDocument&, const std::string&, std::string&) { return false; };
    // The elements at `path` (the list element's children), each as its child texts.
    std::function<bool(const XmlPrefsDocument& doc, const std::string& path, std::vector<XmlComplexNode>& out)>
        GetComplexNodeList = [](const XmlPrefsDocument&, const std::string&, std::vector<XmlComplexNode>&) {
            return false;
        };
    // Replaces the list at `path` (its elements named `element`) with `nodes`.
    std::function<bool(XmlPrefsDocument& doc, const std::string& path, const std::string& element,
                       const std::vector<XmlComplexNode>& nodes)>
        SetComplexNodeList = [](XmlPrefsDocument&, const std::string&, const std::string&,
                                const std::vector<XmlComplexNode>&) { return false; };
};

inline XmlServices& TheXmlServices()
{
    static XmlServices services;
    return services;
}
