// A preferences document bound to one file: read whole with Xerces-C, kept as a small
// element tree, written whole (UTF-8 with a byte-order mark, two-space indentation)
// through a safe replace, so that a failed write leaves the old file. Paths and
// complex-node lists as app/services/XmlServices.h describes them.
#pragma once

#include "app/services/XmlServices.h"

#include <string>
#include <vector>

struct XmlElement {
    std::string name;
    std::string text;
    std::vector<XmlElement> children;
};

class VXmlPrefsFile {
public:
    VXmlPrefsFile(std::string path, std::string namespaceUri, std::string rootName = {});

    // False when the file is missing, too large, not XML or not well formed; the
    // document is then empty.
    bool Load();
    // The same from a text kept elsewhere (the file is not read).
    bool LoadText(const std::string& bytes);
    // False when it cannot be written; nothing is written when the document is what
    // was loaded from the file.
    bool Save();

    bool GetStringC(const std::string& path, std::string& out) const;
    bool SetStringC(const std::string& path, const std::string& text);
    bool GetComplexNodeListC(const std::string& path, const std::string& element, std::vector<XmlComplexNode>& out) const;
    bool SetComplexNodeListC(const std::string& path, const std::string& element, const std::vector<XmlComplexNode>& nodes);

    const XmlElement& Root() const { return fRoot; }
    // The document as Save writes it.
    std::string Serialise() const;

private:
    const XmlElement* Find(const std::string& path) const;
    XmlElement* Make(const std::string& path);

    std::string fPath;
    std::string fNamespace;
    XmlElement fRoot;
    bool fLoaded = false;
    bool fChanged = false;
};

// True when `text` is UTF-8 made only of characters an XML 1.0 document may hold.
bool XmlTextAllowed(const std::string& text);

// Fills TheXmlServices() with documents of this kind.
void InstallXmlPrefs();
