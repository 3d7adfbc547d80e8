// The structure files opened or created, most recent first: an XML preferences
// document in the user's preferences folder, and the older list 'TXT#' 128 of the
// preferences resource file, which is kept up to date and turned into the document
// when there is none yet.
//
// The document ("<item 3 of 'STR#' 2, extension XML>", UTF-8 with a byte-order mark):
//   <OpenDatabasePreferences xmlns="http://www.7q.example/namespace/reserved/2004/opendb">
//     <RecentItems>
//       <Database><DatabaseName>/path/Base.7QB</DatabaseName><Favoris>0</Favoris></Database>
//       ...
// entry 1 the most recent, at most 50. Writing the whole list writes entries 1 to n and
// leaves any entry beyond n in the file as it is.
//
// 'TXT#' 128: a 16-bit big-endian count, then that many zero-terminated paths in Mac
// Roman (at most 1,023 bytes each), most recent first, at most 50. A path Mac Roman
// cannot spell is left out of this list.
#pragma once

#include "app/services/DatabaseServices.h"
#include "app/services/XmlServices.h"

#include <string>
#include <vector>

inline constexpr size_t kRecentLimit = 50;
inline constexpr const char* kRecentNamespace = "http://www.7q.example/namespace/reserved/2004/opendb";
inline constexpr const char* kRecentListPath = "/OpenDatabasePreferences/RecentItems";

// The recent-databases document over the XML services.
struct RecentDatabasesDocument {
    XmlPrefsDocument doc;
};

class VXml7QPrefsFile {
public:
    explicit VXml7QPrefsFile(RecentDatabasesDocument& document) : fDocument(document) {}
    std::vector<RecentDatabase> ReadList() const;
    void WriteList(const std::vector<RecentDatabase>& items);
    // Adds `path` as entry 1 (an entry already there keeps its mark); the caller saves.
    void AddRecentItem(const std::string& path, int32_t mark);

private:
    RecentDatabasesDocument& fDocument;
};

// The document's path (it may not exist).
std::string RecentDatabasesFile();
// A loaded document, or null when the file is missing or does not parse.
RecentDatabasesDocument* OpenRecentDatabasesFile();
void FreeRecentDatabasesFile(RecentDatabasesDocument* document);
// Adds the path with mark 0 and saves; starts the document when there is none, and
// leaves one that does not read as it is.
void AddRecentDatabase(const std::string& path);
// After a database was opened or created: the older list, then the document.
void AddToRecentDatabases(const std::string& path);
// Before the open-database dialog: when there is no document, makes it from the older list.
void MigrateRecentDatabases();

// The older list of the preferences resource file.
std::vector<std::string> ReadOlderRecentList();
void AddToOlderRecentList(const std::string& path);

// Fills the recent-databases entries of the database services.
void InstallRecentDatabases();
