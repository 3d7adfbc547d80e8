// The database preferences: one XML document kept as a block inside the data file,
// located by the header (length at 24, address at 28; address -1 when there is none),
// its space allocated in 128-byte units and moved only when the number of units
// changes. Values are addressed by element paths from the root
// ("/Preferences7Q/PreferencesDatabase/WEDD"); texts are Mac Roman here and UTF-8 in
// the document.
//
// The document is read and written by the XML subsystem (app/services/XmlServices.h).
// Before that subsystem has started (tools and tests of the engine alone) a small
// text form of the same document stands in: elements with text, nothing else.
#pragma once

#include "app/services/XmlServices.h"
#include "engine/database/DataFile.h"

#include <cstdint>
#include <string>

inline constexpr const char* kStructurePathNode = "/Preferences7Q/PreferencesDatabase/StructurePath";

class VPrefsXMLData {
public:
    explicit VPrefsXMLData(bool dataFileOpen = true);
    ~VPrefsXMLData();
    VPrefsXMLData(const VPrefsXMLData&) = delete;
    VPrefsXMLData& operator=(const VPrefsXMLData&) = delete;

    // Reads and parses the block once: 0, -43 when there is none, -108 out of memory,
    // -1 when it cannot be read or does not parse (the document is then empty; the
    // block stays as it is).
    int16_t Load();
    // `native`: the text is a native (UTF-8) path, kept as it is.
    bool GetText(const std::string& path, std::string* text, bool native = false);
    // Writes one node (made with its path when missing) and saves the document.
    bool SetText(const std::string& path, const std::string& text, bool native = false);
    // The text into the block (reserved first); 0 or the error. The block, the header
    // and the bitmaps that hold it go to the disk with the next flush (marked for it),
    // never on their own: a crash before leaves the previous ones. A block moved to
    // other units gives the old ones back once that flush is complete.
    int16_t Save(const std::string& bytes);
    int16_t Reserve(int32_t length);
    int16_t Delete();
    int16_t LastError() const { return fLastError; }

private:
    XmlPrefsDocument fDoc;
    std::string fText; // the stand-in document when XML has not started
    bool fParsed = false;
    bool fDataFileOpen;
    int32_t fBusy = 0;
    int16_t fLastError = 0;
};

// The flush's write of a block changed since the last one (WriteDataFileTables, and a
// new file's creation); 0 or the error (the block stays marked).
int16_t WritePreferencesBlock(DataFileWrite write, void* context);

// Whether the open data file's block, when it has one, reads and parses (what an open
// checks before it reads the link).
bool DataFilePreferencesParse();

// The two keys of this subsystem: 0, or -1 when missing or empty. The structure path
// is the native path of the structure file, written at every open that finds it
// changed.
int16_t ReadStructurePathPreference(std::string* path);
int16_t WriteStructurePathPreference(const std::string& path);

// A node of the preferences of a data file that is not open (read-only; "" when the
// file is no data file, has no block, or the node is missing). `native` as above.
std::string ReadClosedDataFilePreference(const std::string& dataPath, const std::string& node, bool native);

// Mac Roman and UTF-8 (a character Mac Roman lacks becomes '?').
std::string MacRomanFromUtf8(const std::string& text);

#include "framework/files/VHandleStream.h"
#include "toolbox/Types.h"

// A preference kept as resources of the structure, read and written as a stream: the
// length as (type, 1), a 32-bit value stored big-endian, and the bytes as (type, 2).
// Opening for reading loads them (a missing preference reads as empty); closing after
// writing stores both in the current resource file.
class VDatabasePrefStream : public VHandleStream {
public:
    explicit VDatabasePrefStream(ResType type);
    ~VDatabasePrefStream() override;
    int16_t OpenReading() override;
    int16_t CloseWriting(bool setSize) override;

private:
    ResType fType;
};

// The Pascal-string settings of the structure 'LBKP' 1 and 'BXPP' 1 (255 characters
// at most): a missing one reads as "".
std::string ReadStructurePascalSetting(ResType type);
int16_t WriteStructurePascalSetting(ResType type, const std::string& value);
