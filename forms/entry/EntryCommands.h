// The language's commands on what the user is working in: the pages of the current
// form, the text selection of the object being edited, accepting and rejecting the
// entry, the focus, the form's resizing, the process's windows and a few queries.
// Each acts on the running form's entry context and does nothing without one.
//
//  247 GOTO PAGE(page)            clamped to 1 ... the page count
//  248 NEXT PAGE, 249 PREVIOUS PAGE
//  270 ACCEPT ENTRY, 38 REJECT ENTRY({field})   38 only inside an entry event (else -4)
//  209 GET HIGHLIGHT({object;} start; end)      1-based; none selected: -1 and -2
//  210 HIGHLIGHT TEXT({object;} start; end)     the end stops at 32,000
//  655 Get edited text -> text
//  891 SET FORM ANCHOR(object name; horizontal; vertical | horizontal; vertical {; *})
//  892 SET FORM HORIZONTAL RESIZING(resizable {; minimum {; maximum}})
//  893 SET FORM VERTICAL RESIZING(resizable {; minimum {; maximum}})   values 0 ... 32,000, else 48
//  674 GET FORM PROPERTIES({table;} form; width; height {; value {; horizontal {; vertical {; title}}}})
//      the window size the form opens with, its form value, whether it may be resized
//      each way, its window title; a form the table does not have changes nothing
//  699 Module resource id(module; type; id) -> long   the id the module's map gives the
//      resource, the id itself when no module has that name
//  805 SET FORMULA METHODS(names), 908 GET FORMULA METHODS(names)   the methods formulas may call
//  806 EDIT FORMULA({table;} text)   the formula editor on the variable's text; OK 1 when accepted
//  900 CHECK SPELLING             the spelling dialog over the text being edited
//  904 SET SPELLING LANGUAGE(language)   OK 1 when the speller's dictionaries of it opened
//  903 OPEN PREFERENCES(page path)   "/section/page", or a page's name; the Designer and
//      the Administrator only (else the alert of item 2 of list 103); OK 1 when it ran
//  276 Form window -> long        the window's reference, 0 without a form
//  827 Current form window -> long   the same for the current form's window
//  890 RESIZE FORM WINDOW(width change; height change)   kept within the form's limits
//  278 Focus object -> pointer, 627 Current form table -> pointer
//  389 SET ENTRY CHARACTER(text), 390 Get entry character -> text
//  897 List form line -> long     1-based, 0 outside a list form
//  607 CLICKED OBJECT(pointer; column; row)   the list box last clicked in the form and its
//      cell (a header: row 0); none: a nil pointer, -1 and 0
//  608 Last click value -> long   1, 2 for a double click; -1 when no list was clicked
//  206 GOTO OBJECT(object), 870 GOTO OBJECT AT(object {; position})
//  154 CLOSE WINDOW({window})     a plug-in area window or the current one, else 69
//  309 Open area window(left; top; right; bottom; type; title; area name) -> long   0: not opened
//  187 Screen width({*}) -> long, 188 Screen height({*}) -> long
//  152 Menu choice -> long       the last application item run: menu x 65,536 + item
//  910 TRAY NOTIFICATION(title; text {; seconds})   the balloon of the program's icon
//  367 SET LOOK(look)            0 ... 4 the looks 1 ... 5, -1 the default one
//  365 PLATFORM INFO(platform {; system {; processor}})   the platform is 3
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdGotoPage = 247, kCmdNextPage = 248, kCmdPreviousPage = 249, kCmdAcceptEntry = 270,
                         kCmdRejectEntry = 38, kCmdGetHighlight = 209, kCmdHighlightText = 210,
                         kCmdGetEditedText = 655, kCmdSetFormAnchor = 891, kCmdSetFormHorizontalResizing = 892,
                         kCmdSetFormVerticalResizing = 893, kCmdFormWindow = 276, kCmdFocusObject = 278,
                         kCmdCurrentFormTable = 627, kCmdSetEntryCharacter = 389, kCmdGetEntryCharacter = 390,
                         kCmdListFormLine = 897, kCmdGotoObjectFocus = 206, kCmdGotoObjectAtPosition = 870,
                         kCmdCloseWindow = 154, kCmdScreenWidth = 187, kCmdScreenHeight = 188,
                         kCmdPlatformInfo = 365, kCmdOpenAreaWindow = 309,
                         kCmdTrayNotification = 910, kCmdSetLook = 367,
                         kCmdCurrentFormWindow = 827, kCmdResizeFormWindow = 890,
                         kCmdClickedObject = 607, kCmdLastClickValue = 608, kCmdGetFormProperties = 674,
                         kCmdMapModuleId = 699, kCmdSetFormulaMethods = 805, kCmdGetFormulaMethods = 908,
                         kCmdEditFormula = 806, kCmdCheckEditedSpelling = 900, kCmdSetSpellingLanguage = 904,
                         kCmdOpenPreferences = 903, kCmdMenuChoice = 152;

// The runtime error of 891 to 893 for a value outside 0 ... 32,000 or a bad name.
inline constexpr int16_t kErrFormSizeOutOfRange = 48;
// The runtime error of 154 for a window that is neither a plug-in area window nor the
// process's current window.
inline constexpr int16_t kErrNotAWindowOfTheProcess = 69;
// The refusal 903 tells a user who is neither the Designer nor the Administrator.
inline constexpr int16_t kPreferencesRefusedList = 103, kPreferencesRefusedItem = 2;
// What 365 answers: the platform, and the fixed system and processor values.
inline constexpr int32_t kPlatformValue = 3, kSystemVersionValue = 0x0600, kProcessorValue = 586;

// Plug-in selector 306: the object named at 10 made the one to focus in the form being
// entered, the form then told of an outside call (-50 for an empty name).
inline constexpr int16_t kApiGotoFormObject = 306;

void RegisterEntryCommands();
void UnregisterEntryCommands();
