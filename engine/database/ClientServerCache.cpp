/*
 * Turns four parallel string arrays into the repeated elements of one XML document and back. The
 * whole class works on fDoc, which the XML services load, change, save and close.
 * OpenClientServerCache builds the path and loads the file; ReadCacheList then reads from the
 * document in memory, while WriteCacheList replaces that document and saves it at once.
 */
#include "engine/database/ClientServerCache.h"

#include "engine/database/FolderKinds.h"

#include <filesystem>
#include <system_error>

XmlComplexNode VXmlCSCacheNode::ToNode() const
{
    XmlComplexNode node;
    for (int32_t i = 0; i < 4; ++i)
        node.emplace_back(kFieldNames[i], fields[i]);
    return node;
}

VXmlCSCacheNode VXmlCSCacheNode::FromNode(const XmlComplexNode& node)
{
    VXmlCSCacheNode out;
    for (int32_t i = 0; i < 4; ++i)
        out.fields[i] = XmlField(node, kFieldNames[i]);
    return out;
}

VClientServerCache::VClientServerCache(std::string path)
{
    fDoc.path = std::move(path);
    fDoc.namespaceUri = kCacheNamespace;
    fDoc.rootName = kCacheRoot;
}

VClientServerCache::~VClientServerCache() { TheXmlServices().Close(fDoc); }

// Keeps only the path, namespace and root name. The old document is closed before it is
// overwritten, because Close needs whatever state it still carries.
void VClientServerCache::Reset()
{
    XmlPrefsDocument fresh;
    fresh.path = fDoc.path;
    fresh.namespaceUri = fDoc.namespaceUri;
    fresh.rootName = fDoc.rootName;
    TheXmlServices().Close(fDoc);
    fDoc = fresh;
}

bool VClientServerCache::Load()
{
    std::error_code ec;
    // A missing file counts as an empty list, not as a failure. The error_code form keeps the
    // check from throwing.
    if (!std::filesystem::exists(fDoc.path, ec))
        return true;
    return TheXmlServices().Load(fDoc);
}

bool VClientServerCache::Save() { return TheXmlServices().Save(fDoc); }

void VClientServerCache::ReadCacheList(std::vector<std::string>& archiveNames, std::vector<std::string>& names,
                                       std::vector<std::string>& types, std::vector<std::string>& contents) const
{
    // Cleared before the lookup, so a document without entries leaves four empty arrays and not
    // the caller's old contents.
    archiveNames.clear();
    names.clear();
    types.clear();
    contents.clear();
    std::vector<XmlComplexNode> nodes;
    if (!TheXmlServices().GetComplexNodeList(fDoc, kCacheListPath, kCacheElement, nodes))
        return;
    for (const XmlComplexNode& n : nodes) {
        const VXmlCSCacheNode entry = VXmlCSCacheNode::FromNode(n);
        archiveNames.push_back(entry.fields[0]);
        names.push_back(entry.fields[1]);
        types.push_back(entry.fields[2]);
        contents.push_back(entry.fields[3]);
    }
}

bool VClientServerCache::WriteCacheList(const std::vector<std::string>& archiveNames,
                                        const std::vector<std::string>& names, const std::vector<std::string>& types,
                                        const std::vector<std::string>& contents)
{
    // With three archive names and one type, the second and third entries get an empty type.
    auto at = [](const std::vector<std::string>& v, size_t i) { return i < v.size() ? v[i] : std::string(); };
    std::vector<XmlComplexNode> nodes;
    for (size_t i = 0; i < archiveNames.size(); ++i) {
        VXmlCSCacheNode entry;
        entry.fields[0] = archiveNames[i];
        entry.fields[1] = at(names, i);
        entry.fields[2] = at(types, i);
        entry.fields[3] = at(contents, i);
        nodes.push_back(entry.ToNode());
    }
    // Elements past the new count would stay in the document: the list is written
    // into a fresh one, so the file holds exactly the new list.
    Reset();
    // Nothing has been saved yet at this point, so loading the file again brings the old list back
    // into memory.
    if (!nodes.empty() && !TheXmlServices().SetComplexNodeList(fDoc, kCacheListPath, kCacheElement, nodes)) {
        Reset();
        Load();
        return false;
    }
    if (nodes.empty() && !TheXmlServices().SetString(fDoc, kCacheListPath, "")) {
        Reset();
        Load();
        return false;
    }
    return Save();
}

std::unique_ptr<VClientServerCache> OpenClientServerCache(int16_t folderKind)
{
    const std::string folder = GetSpecialFolder(folderKind, true);
    if (folder.empty())
        return nullptr;
    auto cache = std::make_unique<VClientServerCache>(folder + "/" + kCacheFileName);
    if (!cache->Load())
        return nullptr;
    return cache;
}
