// XSLT transformations of the language (882 applies a stylesheet, 883 sets a
// stylesheet parameter, 884 reads the first problem of the last command) and of the
// import and export, over the XSLT library.
//
// Each language process has one XSLTCommands, made by its first XSLT command and
// freed with the process (a slot of app/ProcessGlobals.h). It owns its transformer
// only: the libraries are started once, by the first transformer of the run
// (EnsureXsltStarted), and stopped once at the program's end, never by one process's
// end under another's feet.
//
// A stylesheet reads local files only: an include, an import or a document() that
// names anything but a local file fails as a problem of the run, and nothing is
// fetched.
#pragma once

#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <xalanc/Include/PlatformDefinitions.hpp>

namespace XALAN_CPP_NAMESPACE {
class XalanTransformer;
}

class SAXXSLTHandlers;
class XSLTProblemListener;

enum : int16_t {
    kCmdXsltApply = 882,
    kCmdXsltSetParameter = 883,
    kCmdXsltGetError = 884,
};

// Problem sources: 1 the parser's errors; the library's own (XML parser 0, XSLT
// processor 1, XPath 2) from its problem listener.
inline constexpr int32_t kXsltParserSource = 1;

class XSLTCommands {
public:
    XSLTCommands();
    ~XSLTCommands();
    XSLTCommands(const XSLTCommands&) = delete;
    XSLTCommands& operator=(const XSLTCommands&) = delete;

    // OK 1, and no problem recorded.
    void ResetXsltProblem();
    // Records the problem (OK 0) and raises the language's XSLT error, unless one is
    // recorded already: only the first of a command stays.
    void ReportXsltProblem(int32_t source, const std::string& message, int32_t line, int32_t column);

    // 0 on success; 1 when an argument is missing or the library fails.
    int32_t SetStylesheetParam(const char* name, const char* value);
    // The transformer's code (0 = success); 1 when an argument is missing or the
    // library throws.
    int32_t TransformFiles(const char* xmlPath, const char* stylesheetPath, const char* resultPath);
    // From memory blocks into one: 0 with the output in `result`, else non-zero with
    // `result` as it was.
    int32_t TransformMemory(Handle xml, Handle stylesheet, Handle result);
    int32_t TransformWithStylesheetPath(Handle xml, const char* stylesheetPath, Handle result);

    int32_t ErrorSource() const { return fSource; }
    // The recorded message (8-bit, no terminator); empty while none.
    Handle ErrorMessage() const { return fMessage; }
    int32_t ErrorLine() const { return fLine; }
    int32_t ErrorColumn() const { return fColumn; }
    xalanc::XalanTransformer* Transformer() const { return fTransformer.get(); }

private:
    int32_t TransformStreams(Handle xml, Handle stylesheet, const char* stylesheetPath, Handle result);

    std::unique_ptr<xalanc::XalanTransformer> fTransformer;
    std::unique_ptr<SAXXSLTHandlers> fParserHandler;
    std::unique_ptr<XSLTProblemListener> fProblemListener;
    bool fRecorded = false; // a problem is recorded (the library's sources start at 0)
    int32_t fSource = 0;
    Handle fMessage = nullptr;
    int32_t fColumn = 0;
    int32_t fLine = 0;
};

// The running process's XSLTCommands; null when it has none (yet).
XSLTCommands* CurrentXsltCommands();
// The same, made when it has none; null when the library cannot serve.
XSLTCommands* MakeCurrentXsltCommands();

// The import and export's use: the stylesheet file applied to the XML text in `xml`
// by a short-lived XSLTCommands of its own, the output into `result`; 0 on success,
// else non-zero with `result` as it was (the problem raised as the language's XSLT
// error).
int32_t ApplyStylesheetToText(Handle xml, const std::string& stylesheetPath, Handle result);

// How many XSLTCommands exist (each process's, the main fiber's, the import's).
size_t LiveXsltCommandsCount();

// Registers (and removes) the bodies with the command dispatcher and the per-process
// slot (the program's start).
void RegisterXsltCommands();
void UnregisterXsltCommands();
