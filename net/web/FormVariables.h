// The name/value pairs of a request's form data: a URL-encoded text (a query or a
// URL-encoded body) or a "multipart/form-data" body, walked pair by pair. Malformed
// data ends the walk at the first pair or part that does not fit; nothing is reported.
#pragma once

#include "toolbox/Types.h"

#include <functional>
#include <string>

// name and value in the system's text; a file part's value stays raw bytes and starts
// with "; filename" (the rest of its header block, the empty line and the file).
using FormVariableCallback = std::function<void(const std::string& name, const std::string& value, bool file)>;

// Trailing NUL, CR and LF bytes are cut off `data` first (its size changes). A null or
// empty `boundary` walks the data as URL-encoded text.
void ForEachFormVariable(Handle data, Handle boundary, const FormVariableCallback& callback);
// The same over bytes the caller keeps.
void ForEachFormVariable(std::string data, const std::string& boundary, const FormVariableCallback& callback);
// The same walk with the names as posted (a form page's input names keep their ".").
void ForEachPostedName(std::string data, const std::string& boundary, const FormVariableCallback& callback);
