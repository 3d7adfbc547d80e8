/*
 * Fetches the builder's messages and folder names from two indexed string lists and turns the
 * length-prefixed strings into std::string.
 */
#include "design/builder/BuildTexts.h"

#include "framework/text/IndexedStrings.h"
#include "toolbox/Types.h"

namespace {

std::string ListText(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    // Byte 0 holds the length, so a zeroed buffer left untouched gives "".
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

} // namespace

std::string BuilderText(int16_t item) { return ListText(kBuilderMessageList, item); }
std::string BuilderFolderText(int16_t item) { return ListText(kBuilderFolderList, item); }

std::string BuilderTextWithPath(int16_t item, const std::string& path)
{
    return BuilderText(item) + " : " + path;
}
