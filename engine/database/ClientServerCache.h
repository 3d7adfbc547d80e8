// The client/server cache list "Cache.xml": the resource archives a client keeps
// cached, in an XML settings file of a special folder, read and written through the
// XML services (app/services/XmlServices.h).
//
// The file:
//     <CacheFiles xmlns="http://www.7q.example/namespace/reserved/2004/cache">
//       <File><ArchiveName>..</ArchiveName><Name>..</Name><Type>..</Type>
//             <Contents>..</Contents></File>
//       ...
//     </CacheFiles>
// one "File" element per cached entry, in list order.
#pragma once

#include "app/services/XmlServices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char* kCacheFileName = "Cache.xml";
inline constexpr const char* kCacheNamespace = "http://www.7q.example/namespace/reserved/2004/cache";
inline constexpr const char* kCacheRoot = "CacheFiles";
inline constexpr const char* kCacheListPath = "/CacheFiles";
inline constexpr const char* kCacheElement = "File";

// One "File" element; its fields are numbered 1 to 4 in this order.
struct VXmlCSCacheNode {
    static constexpr const char* kFieldNames[4] = {"ArchiveName", "Name", "Type", "Contents"};
    std::string fields[4];

    static const char* FieldName(int32_t number) { return number >= 1 && number <= 4 ? kFieldNames[number - 1] : ""; }
    XmlComplexNode ToNode() const;
    static VXmlCSCacheNode FromNode(const XmlComplexNode& node);
};

class VClientServerCache {
public:
    explicit VClientServerCache(std::string path);
    ~VClientServerCache();
    VClientServerCache(const VClientServerCache&) = delete;
    VClientServerCache& operator=(const VClientServerCache&) = delete;

    // False when the file is there but does not load.
    bool Load();
    // The whole file; false when it could not be written (the old one then stays).
    bool Save();
    const std::string& Path() const { return fDoc.path; }

    // Four arrays, one element per entry, in file order.
    void ReadCacheList(std::vector<std::string>& archiveNames, std::vector<std::string>& names,
                       std::vector<std::string>& types, std::vector<std::string>& contents) const;
    // The list becomes one entry per element of `archiveNames`, the others taken at
    // the same index ("" past their end), and the file is written. False when XML
    // cannot hold a text or the file could not be written; the file then stays as it
    // was.
    bool WriteCacheList(const std::vector<std::string>& archiveNames, const std::vector<std::string>& names,
                        const std::vector<std::string>& types, const std::vector<std::string>& contents);

private:
    void Reset();
    XmlPrefsDocument fDoc;
};

// "Cache.xml" in the folder of that kind (made when missing): loaded when it exists,
// empty when it does not; null when it exists and does not load, or when there is no
// such folder.
std::unique_ptr<VClientServerCache> OpenClientServerCache(int16_t folderKind);
