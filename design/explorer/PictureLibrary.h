// The structure's picture library as forms, the clipboard and the menu editor use it:
// 'PIC#' 128, a 16-bit count and 34-byte entries (the name, a Pascal string in 32
// bytes, then the picture's number), each picture a 'PICT' resource of its number.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct LibraryPicture {
    std::string name; // Mac Roman
    int16_t number = 0;
};

// The entries; the structure gets an empty library when it has none (false when it
// could not be written).
bool LoadPictureLibrary(std::vector<LibraryPicture>* entries);
// The entries written as the library (false when the structure could not take it).
bool WritePictureLibrary(const std::vector<LibraryPicture>& entries);
// The name of the entry of that picture number; false when none is listed.
bool GetLibraryPictureName(int16_t number, std::string* name);
// The index (from 0) of the entry of that name, -1 for none.
int32_t FindLibraryPicture(ConstStringPtr name);
// A new handle of the picture: a negative number is picture -number of the program's
// own resources, a positive one the structure's, 0 the library entry of that name;
// null when there is none.
Handle GetLibraryPicture(int16_t number, ConstStringPtr name);

// Adds `picture` (its bytes are copied; without its first 6 bytes when asked). By
// name, a picture of that name answers its own number and nothing is added; otherwise
// the number is raised until no entry and no picture holds it. By number, a listed
// number has its picture's data replaced. Answers the entry's index (the picture's
// number when found by name), -1 on failure. A new picture gets its picture-array
// record: an array of `columns` x `rows` cells, kept only when the picture holds at
// least one pixel per cell each way; the open picture library editor is told.
int32_t AddPictureToLibrary(Handle picture, int16_t number, ConstStringPtr name, bool byName, bool stripHeader,
                            bool array = false, int16_t columns = 1, int16_t rows = 1);

// The "Pict_List" dialog over the library: "tList1" its names sorted, one a line (a
// name changed there is the entry's new name), "vLine" the line chosen (from 1),
// "vIndex" its picture number, "vPict2" its picture ("PICT n", empty for none: emptied,
// the picture is removed and the entry numbered 0; with a picture on the clipboard,
// "vPict2" takes it). "bDelete3" removes the chosen entry and its picture after asking,
// "bAdd4" adds an entry with no picture. The names are written back when it closes.
// Undo, Redo, Cut, Copy, Paste and Clear of the Edit menu (design or runtime) go to its
// form; on "vPict2" they act on the entry's picture (the clipboard's picture pasted,
// the picture copied or removed). Any other menu command is left to the program as the
// pending menu choice. A library changed meanwhile is read again at the next round.
void RunPictureListDialog();
// Whether the dialog's form takes that menu command.
bool PictureListTakesCommand(int16_t menu, int16_t item);
// The open dialog reads the library again (a picture was added elsewhere).
void MarkPictureLibraryChanged();
// The handler of the "PIC#" window kind: nothing while no picture list dialog runs;
// otherwise the library is read again when it changed, then by message: 1 a menu chosen
// in the bar or a command key goes through the dialog's menu filter above (to its form,
// or left as the pending menu choice), any other event to the open dialogs; 2 and 7 end
// the dialog as its close box does; 3 rebuilds the window-list menu and hands the event
// on, as 4 and 6 do. Others: not handled.
struct TbWindow;
bool PictureListCallback(TbWindow* window, int32_t reference, int32_t message, const uint8_t* text, void* data);
// The design process's start and stop fill and empty that kind's row.
void StartPictureListDialog();
void StopPictureListDialog();
