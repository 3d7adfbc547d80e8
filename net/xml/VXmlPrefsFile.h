// XML settings documents: a DOM document (Xerces-C) read and written by node paths
// with typed values, alone (VXmlPrefs, which also serves the language's DOM
// documents as a finder and creator of elements and as their serialiser) or bound to
// one file (VXmlPrefsFile).
//
// The format. The root element's name is the first component of every path; each
// further component names a child element of the one before, "Name[n]" its n-th
// element child of that name (from 1; no brackets: the first). A leading "/" is
// optional, a trailing one adds nothing, "//" is one "/". A value is the text of the
// element's first child when that is a text node (no text: ""); never an attribute.
// Encodings: integers in decimal; booleans "True" / "False" (read in any case);
// dates "yyyy-mm-ddT00:00:00"; times "00-00-0000Thh:mm:ss"; a simple list at P is
// P/ItemsCount then P/Item1 ... P/ItemN; a list of records at P is repeated elements
// P/E[1], P/E[2] ... each with one child element per field.
//
// Saved with the serialiser's pretty print and byte-order mark, CR LF on every line,
// in the document's declared encoding (UTF-8 for a document made here). Whitespace-
// only text between elements is dropped when a document is parsed, so a file saved
// again keeps that layout.
//
// Outside input: a file or text that is not well-formed XML, nests deeper than 64
// levels or is larger than 16 MB answers false and changes nothing; no DTD or other
// entity outside the document is read (XmlClosedParser.h); no library exception leaves
// these operations. A text XML cannot hold, or a path that is no element path, is
// refused (false) before anything is made.
#pragma once

#include "app/services/XmlServices.h"
#include "framework/core/VList.h"
#include "framework/core/VObject.h"
#include "framework/core/VValue.h"
#include "toolbox/Types.h"

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMLSParser;
class DOMNode;
XERCES_CPP_NAMESPACE_END

class VArrayDate;
class VArrayHour;
class VArrayLong;
class VArrayString;
class VFile;
class VString;
class VText;

inline constexpr int32_t kXmlPrefsMaxBytes = 16 * 1024 * 1024;
inline constexpr int32_t kXmlPrefsMaxDepth = 64;

// The cursor over the components of a node path.
class VXmlNodePath : public VObject {
public:
    explicit VXmlNodePath(std::u16string_view path);
    explicit VXmlNodePath(const VString& path);

    // The next component (false when none is left).
    bool NextComponent(std::u16string& out);
    bool NextComponent(VString& out);
    bool IsAtEnd() const { return fRest.empty(); }
    // True while the component taken last was the first one.
    bool IsFirstComponent() const { return fTaken < 2; }
    bool StartedWithSlash() const { return fLeadingSlash; }

private:
    std::u16string fRest;
    bool fLeadingSlash = false;
    int32_t fTaken = 0;
};

// A record of a list of like records: derive it, give each field a name and a text.
class VXmlComplexNode : public VObject {
public:
    VXmlComplexNode(const VString& name, int32_t fieldCount);
    VXmlComplexNode(const char* ansiName, int32_t fieldCount);
    ~VXmlComplexNode() override;

    // A new record of the same class with empty fields, owned by the caller.
    virtual VXmlComplexNode* NewItem() const = 0;
    // Fields from 1 to GetFieldCount().
    virtual bool GetFieldName(int32_t field, VString& out) const = 0;
    virtual bool GetFieldText(int32_t field, VString& out) const = 0;
    virtual bool SetFieldText(int32_t field, const VString& text) = 0;

    const VText& GetName() const { return *fName; }
    int32_t GetFieldCount() const { return fFieldCount; }

private:
    VText* fName;
    int32_t fFieldCount;
};

using VXmlComplexNodeList = VArrayListPtrOf<VXmlComplexNode*>;

class VXmlPrefs : public VObject {
public:
    // The namespace URI (ANSI, null: none) is the root's for a document made here.
    explicit VXmlPrefs(const char* namespaceUri = nullptr);
    explicit VXmlPrefs(std::u16string_view namespaceUri);
    ~VXmlPrefs() override;
    VXmlPrefs(const VXmlPrefs&) = delete;
    VXmlPrefs& operator=(const VXmlPrefs&) = delete;

    // Null bytes release the document (true). Otherwise true when the bytes parse as
    // a document whose document element is an element, which then replaces the old
    // document; false keeps the old one.
    virtual bool ParseBuffer(const void* bytes, int32_t length);
    // Up to the first zero byte.
    virtual bool ParseCString(const char* bytes);
    // Takes a document the caller keeps owning (null forgets it without releasing it;
    // the caller adopts null before destroying this object).
    virtual bool AdoptDocument(xercesc::DOMDocument* document);

    // Writes the document, or `node` and its descendants, into the serialised bytes
    // (replacing the previous ones); false, with them unchanged, when nothing could be
    // written.
    bool Serialize(bool prettyPrint, xercesc::DOMNode* node = nullptr);
    // The bytes of the last Serialize (null before the first), owned by this object.
    Handle GetSerializedBytes() const { return fSerialized; }
    std::string SerializedText() const;

    xercesc::DOMDocument* GetDocument() const { return fDocument; }
    bool HasDocument() const { return fDocument != nullptr; }
    // Releases the document (through its builder when parsed) and the serialised
    // bytes; the namespace URI stays.
    void ClearDocument();

    // The node a path reaches from `start` (whose own name is the first component);
    // with `create` the missing elements are made, and the last component is always a
    // new element appended there, unless it names an occurrence ("b[2]"): that one is
    // found, or made when missing. A one-component path with `create` makes a child of
    // `start`.
    xercesc::DOMNode* NodeAtPathFrom(xercesc::DOMNode* start, std::u16string_view path, bool create);
    xercesc::DOMNode* NodeAtPath(std::u16string_view path, bool create);

    // Whether a write changed the document since it was parsed, made or last saved.
    bool IsChanged() const { return fChanged; }
    void MarkSaved() { fChanged = false; }

    // Typed values by path; the forms ending in C take the path as ANSI text.
    bool GetText(std::u16string_view path, std::u16string& out);
    bool SetText(std::u16string_view path, std::u16string_view text);
    // One record at `path`: each field (name, text) found or made and its text set.
    using Fields = std::vector<std::pair<std::u16string, std::u16string>>;
    bool SetRecord(std::u16string_view path, const Fields& fields);
    // Whether a record's element and field names are XML names and its texts XML can
    // hold.
    static bool RecordAllowed(std::u16string_view element, const Fields& fields);

    bool GetString(const VString& path, VString& out);
    bool GetStringC(const char* path, VString& out);
    bool GetLong(const VString& path, int32_t& out);
    bool GetLongC(const char* path, int32_t& out);
    bool GetBoolean(const VString& path, uint8_t& out);
    bool GetBooleanC(const char* path, uint8_t& out);
    bool GetTime(const VString& path, int32_t& seconds);
    bool GetTimeC(const char* path, int32_t& seconds);
    bool GetDate(const VString& path, DateRecord& out);
    bool GetDateC(const char* path, DateRecord& out);
    bool GetArray(const VString& path, VArrayString& out);
    bool GetArrayC(const char* path, VArrayString& out);
    bool GetLongArray(const VString& path, VArrayLong& out);
    bool GetLongArrayC(const char* path, VArrayLong& out);
    bool GetDateArray(const VString& path, VArrayDate& out);
    bool GetDateArrayC(const char* path, VArrayDate& out);
    bool GetTimeArray(const VString& path, VArrayHour& out);
    bool GetTimeArrayC(const char* path, VArrayHour& out);
    bool GetComplexNode(const VString& path, VXmlComplexNode& node);
    bool GetComplexNodeList(const VString& path, const VString& element, const VXmlComplexNode& prototype,
                            VXmlComplexNodeList& list);
    bool GetComplexNodeListC(const char* path, const char* element, const VXmlComplexNode& prototype,
                             VXmlComplexNodeList& list);

    bool SetString(const VString& path, const VString& text);
    bool SetStringC(const char* path, const VString& text);
    bool SetLong(const VString& path, int32_t value);
    bool SetLongC(const char* path, int32_t value);
    bool SetBoolean(const VString& path, uint8_t value);
    bool SetBooleanC(const char* path, uint8_t value);
    bool SetTime(const VString& path, int32_t seconds);
    bool SetTimeC(const char* path, int32_t seconds);
    bool SetDate(const VString& path, const DateRecord& date);
    bool SetDateC(const char* path, const DateRecord& date);
    bool SetArray(const VString& path, const VArrayString& items);
    bool SetArrayC(const char* path, const VArrayString& items);
    bool SetLongArray(const VString& path, const VArrayLong& items);
    bool SetLongArrayC(const char* path, const VArrayLong& items);
    bool SetDateArray(const VString& path, const VArrayDate& items);
    bool SetDateArrayC(const char* path, const VArrayDate& items);
    bool SetTimeArray(const VString& path, const VArrayHour& items);
    bool SetTimeArrayC(const char* path, const VArrayHour& items);
    bool SetComplexNode(const VString& path, const VXmlComplexNode& node);
    // False only when a record holds a name or text XML cannot hold (nothing is then
    // written).
    bool SetComplexNodeList(const VString& path, const VXmlComplexNodeList& list);
    bool SetComplexNodeListC(const char* path, const VXmlComplexNodeList& list);

protected:
    // The parse step shared by ParseBuffer and its callers: no change on failure.
    bool ParseBytes(const void* bytes, size_t length);
    void ReleaseDocument();

private:
    bool GetTexts(std::u16string_view path, std::vector<std::u16string>& items);
    bool SetTexts(std::u16string_view path, const std::vector<std::u16string>& items);
    static Fields FieldsOf(const VXmlComplexNode& node);
    xercesc::DOMNode* FindOrCreateChild(xercesc::DOMNode* parent, std::u16string_view component, bool create,
                                        bool first);

    xercesc::DOMDocument* fDocument = nullptr;
    xercesc::DOMLSParser* fBuilder = nullptr;
    Handle fSerialized = nullptr;
    std::u16string fNamespaceUri; // empty: none
    bool fMadeHere = false; // made by a write: this object releases it
    bool fChanged = false;
};

class VXmlPrefsFile : public VXmlPrefs {
public:
    // The file is the caller's: made before and destroyed after this object.
    explicit VXmlPrefsFile(VFile* file, const char* namespaceUri = nullptr);
    // A file named by its native path (UTF-8), for callers below the framework.
    VXmlPrefsFile(std::string nativePath, std::u16string_view namespaceUri);

    // A missing file leaves no document and answers true; a file that cannot be read
    // or parsed answers false and leaves the document as it was.
    bool Load();
    // Writes the document through a safe replace (a failure answers false and leaves
    // the old file). An object without a document writes nothing and answers false.
    bool Save();
    VFile* GetFile() const { return fFile; }
    // A text parsed in place of the file's is no longer the file's.
    bool ParseBuffer(const void* bytes, int32_t length) override;
    // The document is the one Load read or Save wrote.
    bool IsFromFile() const { return fFromFile && HasDocument(); }

private:
    std::string NativePath() const;

    VFile* fFile = nullptr;
    std::string fNativePath;
    bool fFromFile = false;
};

// The element path test of the language's commands: every "/"-separated component
// (a leading "/" skipped) a valid XML name, optionally followed by "[n]", n >= 1.
bool IsValidElementPath(std::u16string_view path);

// Fills TheXmlServices() with documents of this kind (the program's start).
void InstallXmlPrefs();
