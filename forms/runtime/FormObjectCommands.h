// The language's commands on the objects of the current form: fonts, styles and
// colours, format, filter, choice list, enterable, visible and alignment, buttons
// enabled, focus, redraw, rectangle, move, best size and the list of the form's
// objects. Each begins with an object reference (the star and an object name, or a
// variable or field) and acts on every matching object; the getters answer for the
// last (the rectangle for the first). Without a current form nothing happens and the
// getters answer 0 or the empty text.
//
//  164 SET OBJECT FONT(object; font name | number)      "\t%password": the password font
//  165 SET OBJECT FONT SIZE(object; size)
//  166 SET OBJECT FONT STYLE(object; style)
//  271 SET OBJECT COLOR NUMBERS(object; foreground {; background})  palette numbers 0 to 63
//  628 SET OBJECT RGB COLORS(object; foreground; background {; alternate})
//  235 SET OBJECT FORMAT(object; format)
//  236 SET OBJECT FILTER(object; filter)
//  237 SET OBJECT CHOICE LIST(object; list name)         the empty name removes it
//  238 SET OBJECT ENTERABLE(object; enterable)
//  603 SET OBJECT VISIBLE(object; visible)
//  706 SET OBJECT ALIGNMENT(object; 1 default | 2 left | 3 centred | 4 right)
//  707 Get object alignment(object) -> long
//  894 Get object format(object) -> text
//  192 DISABLE OBJECT BUTTON(object), 193 ENABLE OBJECT BUTTON(object)
//  206 GOTO OBJECT(object), 870 GOTO OBJECT AT(object {; position})
//  174 REDRAW OBJECTS(field | table)
//   93 HIGHLIGHT OBJECT(object)           text fields and variables shown inverted, or no more
//  663 GET OBJECT RECT(object; left; top; right; bottom)
//  664 MOVE OBJECT(object; dx; dy {; dright; dbottom} {; *})
//  717 BEST OBJECT SIZE(object; width; height {; maximum width})
//  898 FORM OBJECTS LIST(names {; variables {; pages}} {; *})
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdSetObjectFont = 164, kCmdSetObjectFontSize = 165, kCmdSetObjectFontStyle = 166,
                         kCmdSetObjectColorNumbers = 271, kCmdSetObjectRgbColors = 628, kCmdSetObjectFormat = 235,
                         kCmdSetObjectFilter = 236, kCmdSetObjectChoiceList = 237, kCmdSetObjectEnterable = 238,
                         kCmdSetObjectVisible = 603, kCmdSetObjectAlignment = 706, kCmdGetObjectAlignment = 707,
                         kCmdGetObjectFormat = 894, kCmdDisableButton = 192, kCmdEnableButton = 193,
                         kCmdGotoObject = 206, kCmdGotoObjectAt = 870, kCmdRedrawObjects = 174,
                         kCmdGetObjectRect = 663, kCmdMoveObject = 664, kCmdBestObjectSize = 717,
                         kCmdFormObjectsList = 898, kCmdToggleObjectHighlight = 93;

// Plug-in selectors: 511 marks for redrawing the objects of the form being entered
// bound to the variable named at 10, 512 those of field 2 of table 0.
// 534 draws the text of the handle at 394 (length at 392) wrapped into the rectangle at
// 272 to 284 of the current port, justified by 308; 538 answers the widest line, the
// height and the line count (0, 2, 4) of that text wrapped to the width at 272.
inline constexpr int16_t kApiRedrawVariableObjects = 511, kApiRedrawFieldObjects = 512;
inline constexpr int16_t kApiDrawTextBox = 534, kApiMeasureTextBox = 538;

// The password font a font name of a tab and "%password" selects.
inline constexpr int16_t kObjectPasswordFont = 102;

// The alignment code an object stores for the command's code 1 to 4 (-1: none), and back.
int16_t AlignmentForCode(int32_t code);
int32_t CodeForAlignment(int16_t alignment);

void RegisterFormObjectCommands();
void UnregisterFormObjectCommands();
