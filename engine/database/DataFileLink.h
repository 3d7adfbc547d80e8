// The link between a data file and its structure: a text kept on both sides, the
// structure's as its resource 'WEDD' -1 (a Pascal string), the data file's as the node
// "/Preferences7Q/PreferencesDatabase/WEDD" of the data file's own preferences, one XML
// block inside the data file located by the header (length at 24, address at 28).
//
// A data file made before the preferences existed keeps its link as a Pascal string
// 'WEDD' 0 in its own resource file; the first read moves it into the preferences,
// and closing the data file removes it there once the flush wrote them.
//
// The preferences block goes to the disk with the flush, as every table does (a new
// file writes it with its other first bytes).
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kDataLinkNode = "/Preferences7Q/PreferencesDatabase/WEDD";

// The text of a node of the open data file's preferences ("" when missing).
std::string ReadDataFilePreference(const std::string& node);
// Sets the node's text (the elements on its path made when missing); 0 or the error.
int16_t WriteDataFilePreference(const std::string& node, const std::string& text);

// The structure's link (the current resource chain's 'WEDD' -1), and its update in the
// current resource file.
std::string ReadStructureLink();
bool WriteStructureLink(const std::string& link);
// The data file's link (moving an old resource-file link into the preferences).
std::string ReadDataFileLink();
int16_t WriteDataFileLink(const std::string& link);
// Removes the older link 'WEDD' 0 from the data file's resource file.
void RemoveOldDataFileLink(const std::string& dataFilePath);
// A new link for a structure that has none: its name, the time and a random number.
std::string MakeStructureLink(const std::string& structureName);

// Text helpers of the preferences document (exposed for tests): an element path's
// text in an XML text, and the document with the path's text set.
bool XmlTextAt(const std::string& document, const std::string& path, std::string* text);
std::string XmlWithTextAt(const std::string& document, const std::string& path, const std::string& text);
