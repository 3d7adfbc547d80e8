// What the shell and the engine ask of the XML subsystem: preferences documents read
// and written as a whole. The XML subsystem (net/xml) fills TheXmlServices() when it
// starts; until then no document can be loaded (Load answers false, as for a missing
// file) and nothing is saved.
//
// A document is named by its file path and an optional namespace URI (empty: none),
// the default namespace of its root. Values are addressed by paths of element names
// from the root, "/" between them, each name optionally followed by "[n]" for its
// n-th element of that name among its siblings (from 1; no index: the first):
// "/OpenDatabasePreferences/RecentItems/Database[2]/Favoris". Texts are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One element of a list of complex nodes: its child elements' names and texts, in
// the order they are written.
using XmlComplexNode = std::vector<std::pair<std::string, std::string>>;

// The text of a field of a complex node ("" when it has none).
inline std::string XmlField(const XmlComplexNode& node, const std::string& name)
{
    for (const auto& [n, text] : node)
        if (n == name)
            return text;
    return std::string();
}

struct XmlPrefsDocument {
    std::string path;
    std::string namespaceUri;
    std::string rootName;  // the root element's name for a document made from nothing
    void* impl = nullptr;  // the XML subsystem's own document
};

struct XmlServices {
    // Whether documents can be parsed at all (the XML subsystem has started).
    std::function<bool()> Available = [] { return false; };
    // False when the file is missing or cannot be parsed; the document is then empty
    // (and can still be filled and saved).
    std::function<bool(XmlPrefsDocument& doc)> Load = [](XmlPrefsDocument&) { return false; };
    // Writes the whole document (with a byte-order mark, in the encoding its file
    // declared, UTF-8 for a new one; CR LF line ends) in place of the file;
    // a document that did not change since it was loaded from that file is not
    // written again. False when it could not be written (the old file then stays).
    std::function<bool(XmlPrefsDocument& doc)> Save = [](XmlPrefsDocument&) { return false; };
    // A document kept inside another file (the data file's preferences): parsed from
    // its text, false (and the document empty) when the text is no well-formed XML;
    // and its whole text, as Save would write it.
    std::function<bool(XmlPrefsDocument& doc, const std::string& text)> ParseText =
        [](XmlPrefsDocument&, const std::string&) { return false; };
    std::function<bool(const XmlPrefsDocument& doc, std::string& out)> SerialiseText =
        [](const XmlPrefsDocument&, std::string&) { return false; };
    // Releases what Load made.
    std::function<void(XmlPrefsDocument& doc)> Close = [](XmlPrefsDocument&) {};
    // The text at `path`; false (and `out` untouched) when there is none.
    std::function<bool(const XmlPrefsDocument& doc, const std::string& path, std::string& out)> GetString =
        [](const XmlPrefsDocument&, const std::string&, std::string&) { return false; };
    std::function<bool(XmlPrefsDocument& doc, const std::string& path, const std::string& text)> SetString =
        [](XmlPrefsDocument&, const std::string&, const std::string&) { return false; };
    // The elements named `element` under `path` (path + "/" + element + "[1]", "[2]"...
    // until one is missing), each as its child elements' texts.
    std::function<bool(const XmlPrefsDocument& doc, const std::string& path, const std::string& element,
                       std::vector<XmlComplexNode>& out)>
        GetComplexNodeList = [](const XmlPrefsDocument&, const std::string&, const std::string&,
                                std::vector<XmlComplexNode>&) { return false; };
    // Writes `nodes` as the elements 1 to n named `element` under `path`: missing
    // elements and fields are made, the texts of existing fields replaced. Elements
    // beyond n stay as they are. False (and no change) for a text XML cannot hold.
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
