// The XML format of import and export (format 6).
//
// Writing: every byte goes through one of two formatters of the XML library over the
// run's output stream, so the whole document is in the settings' encoding: the markup
// formatter writes as it is, the text formatter escapes & < > " and '. Characters the
// encoding cannot hold become character references.
//
//   <?xml version="1.0" encoding="E"?>          the declaration
//   <!--comment-->                              list 440 item 12 (none when empty)
//   <!DOCTYPE T [...]> or SYSTEM "..."          a generated or a referred DTD
//   <?xml-stylesheet type="text/xsl" href=".."?>
//   <T>                                         root and every record: the table's name
//   \t<T>
//   \t\t<F>value</F>                            one element per export column
//   \t</T>
//   </T>
//
// Reading: the document element holds the records, each child of a record is one value
// and goes to the import column of its position (names are never compared). A root
// named "FMPDSORESULT" takes only its "ROW" children as records. The parse advances
// one record at a time through the library's progressive parse; a chain of element
// handlers turns its events into values.
//
// No import reaches outside the file: external entities are refused, the document's
// own DTD is never loaded (only the DTD the settings name, when they ask for
// validation), entity expansion is bounded, and nothing is fetched from the network.
#pragma once

#include "data/io/IE.h"
#include "net/xml/SaxHandlers.h"

#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include <cstdint>
#include <memory>
#include <string>

class XML_IE;

inline constexpr OSType kXmlDtdType = 0x37515444; // '7QTD'

// Reader modes: what the field elements of the records do.
enum XmlReaderMode : int16_t {
    kXmlCounting = 0,
    kXmlBuilding = 1,
    kXmlViewing = 2,
    kXmlImporting = 3,
};

// Error state of the reader.
enum : int16_t {
    kXmlNoError = 0,
    kXmlError = 1,
    kXmlFatalError = 2,
    kXmlWarning = 3,
};

// Appends what the formatters give to the run's current output stream.
class XML7QFormatTarget : public xercesc::XMLFormatTarget {
public:
    explicit XML7QFormatTarget(XML_IE* owner) : owner(owner) { }
    void writeChars(const XMLByte* const toWrite, const XMLSize_t count, xercesc::XMLFormatter* const formatter) override;

private:
    XML_IE* owner;
};

// Notes whether the document has an XML declaration.
class SAX_IE_Parser : public xercesc::SAXParser {
public:
    SAX_IE_Parser();
    void XMLDecl(const XMLCh* const versionStr, const XMLCh* const encodingStr, const XMLCh* const standaloneStr,
                 const XMLCh* const actualEncodingStr) override;
    bool hasDeclaration = false;
};

// The document handler of the reader: the handler chain, and the reports of problems.
class SAX_IE_Handlers : public SAX_Handlers {
public:
    explicit SAX_IE_Handlers(XML_IE* reader) : reader(reader) { }
    void startElement(const XMLCh* const name, xercesc::AttributeList& attributes) override;
    void warning(const xercesc::SAXParseException& exception) override;
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;

private:
    XML_IE* reader;
};

// The probe's error handler: a problem of the first line, or of a file that has not
// declared itself XML, only marks the file as not XML; a later one is a real error of
// an XML file and is reported.
class SAX_IE_Validator_Handlers : public xercesc::HandlerBase {
public:
    explicit SAX_IE_Validator_Handlers(XML_IE* reader) : reader(reader) { }
    void warning(const xercesc::SAXParseException& exception) override { Problem(exception, kXmlWarning); }
    void error(const xercesc::SAXParseException& exception) override { Problem(exception, kXmlError); }
    void fatalError(const xercesc::SAXParseException& exception) override { Problem(exception, kXmlFatalError); }

private:
    void Problem(const xercesc::SAXParseException& exception, int16_t state);
    XML_IE* reader;
};

// Refuses every external entity; only the DTD the settings name is read, and only
// before the document element begins (where the document type is read).
class XML_IE_EntityGuard : public xercesc::XMLEntityResolver {
public:
    explicit XML_IE_EntityGuard(XML_IE* reader) : reader(reader) { }
    xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resource) override;
    std::string dtdPath; // native; empty: nothing is read
    bool refused = false;
    std::string refusedId;

private:
    XML_IE* reader;
};

// The handler chain.
class doc_Handlers : public XML_Handlers {
public:
    explicit doc_Handlers(XML_IE* reader) : reader(reader) { }
    XML_Handlers* ChildHandler(const std::string& name) override;
    XML_IE* reader;
    int16_t mode = kXmlCounting;
};

class data_Handlers : public XML_Handlers {
public:
    data_Handlers(XML_IE* reader, const std::string& name, int16_t mode);
    XML_Handlers* ChildHandler(const std::string& name) override;
    XML_IE* reader;
    std::string name;
    int16_t mode;
    bool resultForm;
};

class record_Handlers : public XML_Handlers {
public:
    record_Handlers(XML_IE* reader, const std::string& name, int16_t mode) : reader(reader), name(name), mode(mode) { }
    ~record_Handlers() override;
    XML_Handlers* ChildHandler(const std::string& name) override;
    XML_IE* reader;
    std::string name;
    int16_t mode;
};

class field_Handlers : public XML_Handlers {
public:
    field_Handlers(XML_IE* reader, const std::string& name) : reader(reader), name(name) { }
    XML_IE* reader;
    std::string name;
};

class build_field_Handlers : public field_Handlers {
public:
    using field_Handlers::field_Handlers;
    ~build_field_Handlers() override;
    void Characters(const XMLCh* chars, XMLSize_t count) override { text.append(chars, count); }
    std::u16string text;
};

class view_field_Handlers : public field_Handlers {
public:
    using field_Handlers::field_Handlers;
};

class import_field_Handlers : public field_Handlers {
public:
    using field_Handlers::field_Handlers;
    ~import_field_Handlers() override;
    void Characters(const XMLCh* chars, XMLSize_t count) override { text.append(chars, count); }
    std::u16string text;
};

class XML_IE : public IE {
public:
    XML_IE(IE_Settings* settings, int32_t fileSize = 0);
    ~XML_IE() override;

    uint8_t FormatCode() const override { return kIEFormatXML; }

    // Writer.
    bool Export() override;
    bool WriteHeader() override;
    bool WriteRecord(int32_t index) override;
    bool WriteFooter() override;
    bool WriteRecordEnd() override;
    bool WriteFieldEnd() override;
    bool WriteText(const void* bytes, int32_t count) override;
    bool WriteEscapedText(const void* bytes, int32_t count);
    bool WriteBytes(const void* bytes, int32_t count) override;
    bool WriteProcessingInstruction(const std::string& text);
    bool WriteComment(const std::string& text);
    bool WriteStartTag(std::string name, int16_t level, bool lineEnd);
    bool WriteEndTag(std::string name, int16_t level);
    void MakeXmlName(std::string& name) const;
    bool WriteDtdDeclarations();
    bool WriteGeneratedDoctype();

    // Reader.
    int16_t Probe() override;
    int16_t ReadHeader() override;
    int16_t Analyse() override;
    int16_t Reset() override;
    int16_t SeekRecord(int32_t n) override;
    int16_t SkipRecord() override;
    int16_t ReadRecord() override;
    bool Import() override;

    // The settings' XML options.
    bool ReplaceSpaces() const;
    bool GenerateDtd() const;
    bool DtdInside() const;
    bool ReferDtd() const;

    // What the handlers and callbacks reach.
    void RecordBegins();
    void RecordEnds() { recordComplete = true; }
    void AppendBuiltColumn(const std::string& name, const std::u16string& text);
    void StoreFieldText(const std::u16string& text);
    // A problem of the parse: the state, the engine's error flag and the report.
    void ReportProblem(int16_t state, const std::string& systemId, int32_t line, int32_t column,
                       const std::string& message);
    bool ChainResetting() const { return chainResetting; }
    bool SawDeclaration() const;
    bool InContent() const { return inContent; }
    void NoteContent() { inContent = true; }

    // The stream the formatters write to (the export file, or the DTD file).
    VStream* xmlOutput = nullptr;

    int16_t errorState = kXmlNoError;
    bool recordComplete = false;
    IE_Field* currentColumn = nullptr;
    // The document's end was reached by the progressive parse.
    bool documentEnded = false;

private:
    bool MakeFormatters();
    bool Format(xercesc::XMLFormatter* formatter, const void* bytes, int32_t count);
    bool FormatAscii(xercesc::XMLFormatter* formatter, const std::string& text);
    std::string TableName() const;
    std::string ColumnName(IE_Field* column) const;
    bool LineEnd() { return WriteRecordEnd(); }
    bool Tabs(int16_t level);

    void ResetChain();
    void SetMode(int16_t mode);
    bool ParseFirst();
    bool ParseNext();
    void ParseReset();
    bool ParseWhole();
    void NoteRefusedEntity();
    int16_t ErrorCode() const;

    std::unique_ptr<XML7QFormatTarget> target;
    std::unique_ptr<xercesc::XMLFormatter> markup;
    std::unique_ptr<xercesc::XMLFormatter> escaped;

    std::unique_ptr<xercesc::InputSource> source;
    std::unique_ptr<XML_IE_EntityGuard> guard;
    std::unique_ptr<SAX_IE_Parser> parser;
    std::unique_ptr<xercesc::XMLPScanToken> token;
    std::unique_ptr<SAX_IE_Handlers> handlers;
    doc_Handlers* root = nullptr; // owned by the handlers
    bool tokenActive = false;
    bool chainResetting = false;
    bool inContent = false;
};
