// The program's own file and folder choosers, for a person at a real screen: the
// internal forms "FileChooser" and "FileChooserExtra" run round by round, each round
// showing one folder's entries. A click on a folder goes into it, one on a file takes
// its name, Return with a name (typed, or of the file clicked) takes the file; "Up"
// goes to the parent. Whatever cannot be taken (a missing file to open, a folder
// that cannot be listed) is told in the form's message line, and the user stays.
#pragma once

#include "host/DialogProvider.h"

#include <string>
#include <vector>

// One entry of a request's file-type list: its name and its patterns ("*.TXT").
struct FileChooserFilter {
    std::string name;
    std::vector<std::string> patterns;
};
// The file-type list of a request (name, zero, patterns joined by ';', zero, ... a final
// zero); a list without entries gives one that shows every file.
std::vector<FileChooserFilter> ParseFileChooserFilters(const std::string& filterText);
// A file name against one pattern, without regard to case ("*" and "*.*" take all).
bool FileChooserNameMatches(const std::string& name, const std::string& pattern);

struct FileChooserEntry {
    std::string name;
    bool folder = false;
};
// A folder's entries: folders first, then the files the filter takes (no filter: every
// file; folders only: none), each group by name without regard to case; hidden entries
// are left out. False when the folder cannot be listed.
bool ListFileChooserFolder(const std::string& folder, const FileChooserFilter* filter, bool foldersOnly,
                           std::vector<FileChooserEntry>& entries);
// A typed name made a path: absolute as it is, "~" and "~/..." in the home folder, else
// inside `folder`; "." and ".." steps folded.
std::string FileChooserPathFor(const std::string& folder, const std::string& typed);

FileDialogAnswer RunFileChooser(const FileDialogRequest& request);
FolderDialogAnswer RunFolderChooser(const FolderDialogRequest& request);

inline constexpr const char* kFileChooserForm = "FileChooser";
inline constexpr const char* kFileChooserExtraForm = "FileChooserExtra";

// The colour chooser of the same kind ("ColorChooser"): named colours in a list, the
// red, green and blue values typed, the colour shown in a swatch. Values outside 0 to
// 255 are told and the user stays. The request's custom colours are kept as they are.
ColorDialogAnswer RunColorChooser(const ColorDialogRequest& request);
inline constexpr const char* kColorChooserForm = "ColorChooser";
