// What the Explorer's pane shows of the selected object: a picture the object draws of
// itself (its name and kind, a menu bar's menus, a style sheet's fonts, a group's
// contents, a field's type, a constant's value) recorded off the window, or the
// comment its designer wrote, kept in a resource of the structure's design file.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class Object7Q;

// The font the previews draw in: the application font at its size.
inline constexpr int16_t kPreviewFont = 1;
inline constexpr int16_t kPreviewFontSize = 12;
// 'STR#' 1101: the field types' labels; 805 and 808 the fonts a style sheet names by
// reference (Windows, Mac); 51 the style names; 445 the components' notes.
inline constexpr int16_t kFieldTypeLabelList = 1101;
inline constexpr int16_t kWindowsFontList = 805;
inline constexpr int16_t kMacFontList = 808;
inline constexpr int16_t kStyleNameList = 51;
inline constexpr int16_t kComponentNoteList = 445;

// The pen of a text preview: the left margin and the base line of its current line.
// Made, it stands at (37, ascent + leading + 8) of the current port's font, the pen
// moved there.
class xPen : public VObject {
public:
    xPen();
    int16_t h = 0, v = 0;
    // To the next line (ascent + descent + leading + 1 lower in the font current now),
    // the next section line (+ 5 instead of + 1), both at x = `left`.
    void NextLine(int16_t left = 37);
    void NextSection(int16_t left = 37);
    // The pen at (x, v).
    void At(int16_t x);
};

// Draws `text` (a C string) in `style` at the pen.
void DrawPreviewText(const std::string& text, uint8_t style);

// The recording of a preview: a fresh port made current, `draw` recorded into a
// picture of `rect` (clipped to it), the caller's port back. The caller owns the
// picture; null when nothing could be recorded.
Handle RecordPreviewPicture(const TbRect& rect, const std::function<void()>& draw);

// The default text preview of an item: its kind label (singular), " : " and its name,
// bold underlined, at the pen.
void DrawDefaultPreview(Object7Q* item);

// A field of table `table` (1-based): its name bold, " : " and its type's label of
// 'STR#' 1101 (an alpha field's with its length) at (5, line height); nothing after
// " : " for a type without label.
void DrawFieldPreview(int16_t table, int16_t field);
Handle MakeFieldPreview(int16_t table, int16_t field, const TbRect& rect);
// A field of a field array (a subtable's too): its name and type; a subtable field
// lists its subtable's fields below it. Null for a field the array does not hold.
Handle MakeFieldArrayPreview(Handle fields, int16_t field, const TbRect& rect);
// The label of a field type; empty for a type without one.
std::string FieldTypeLabel(int16_t type, int32_t length);

// A constant: its name bold, " : " and its value as text; text values (`isText`)
// between two copies of the language's quote string.
void DrawConstantPreview(const std::string& name, const std::string& value, bool isText);
// Item `item` of constants resource `resource` ("name:value:type"; a type "s" or "t"
// is a text): false when the resource or the item is missing or cut short.
bool ReadConstantItem(int16_t resource, int16_t item, std::string* name, std::string* value, bool* isText);
// Its preview; null when it cannot be read.
Handle MakeConstantPreview(int16_t resource, int16_t item, const TbRect& rect);

// The text of a style sheet's preview (entry `index` of a 'Stlx' set): one line per
// platform shown, its name, font, size and style; empty when the entry lies outside.
std::string StyleSheetPreviewText(Handle sheets, int32_t index);

struct LoadedPlugin;
// A plug-in: the program's plug-in icon at (5, 5), then its name in bold (no version
// information is kept for a plug-in's file here, so those lines are left out); a
// disabled one adds 'STR#' 445/7 in bold red, one whose file is known 445/8 and, on
// the next line, the file's path.
void DrawComponentPreview(const LoadedPlugin& plugin);
// Plug-in n (1 to the count) of the loaded ones; null out of range.
Handle MakeComponentPreview(const TbRect& rect, int32_t n);
// A choice list ('List' id), readable in its module, as the list engine draws it in a
// rectangle of `rect`'s size with every line that holds others opened, level after
// level; null when it may not be read or cannot be loaded.
Handle MakeChoiceListPreview(int16_t listId, const TbRect& rect);
// The command-documentation resource file ("CommandDocs.RSR" of the share folder),
// opened for reading the first time it is asked for; -1 when it cannot be opened.
int16_t CommandDocFile();
inline constexpr const char* kCommandDocFileName = "CommandDocs.RSR";
// With the documentation file open (`docFile` neither 0 nor -1) and a 'TEXT' of the
// command's number in it: the number in plain, then that text in `rect` below the
// first line, wrapped a word at a time, each word in the face of its 'styl' run.
// Otherwise the command's name ('STR#' 8, item = number) in bold, " : " and the number.
void DrawCommandPreview(int32_t number, const TbRect& rect, int16_t docFile);
// A stored 'styl' (big-endian: a 16-bit count, then 20-byte runs, the face at byte 10):
// each run's start and face; empty when it is missing or shorter than its count says.
std::vector<std::pair<int32_t, uint8_t>> CommandDocStyleRuns(Handle styl);
Handle MakeCommandPreview(int32_t number, const TbRect& rect);

// --- Comments ---------------------------------------------------------------------------------

// What a comment belongs to.
enum : int16_t {
    kCommentTableOrField = 1,
    kCommentForm = 2,
    kCommentMethod = 3,
    kCommentModule = 7,
    kCommentGroup = 8,
};
struct CommentResource {
    ResType type = 0;
    int16_t id = 0;
    bool operator==(const CommentResource& o) const { return type == o.type && id == o.id; }
};
// The resource that holds a comment: a table ('FIHE', its 16-bit code) when `number` is
// 0, a field ('H','E' and the table's code, the field number) when it is minus the field
// number; a form 'FOHE', a method 'CCHE', a module or group 'GRHE' of `number`. Type 0
// for a kind without comments.
CommentResource CommentResourceOf(int16_t kind, int16_t tableCode, int32_t number);
// The comment's text (empty when there is none).
std::string ReadObjectComment(const CommentResource& where);
// Stores the text, replacing what was there; false when it could not be written.
bool WriteObjectComment(const CommentResource& where, const std::string& text);
