// The plug-in selectors that find, export, import and comment the structure's design
// objects: project methods and forms.
//
// Names (391, 404): a name with a "." names a form (the table's name before the first
// ".", the form's after it); any other names a project method. A method's number is
// the number of its code ('CC7Q') as its record in the method table ('TP7Q' 0, 44-byte
// records: Pascal name at 0, the code's number at +32) gives it; a form's is the
// number of its form resource ('FO7Q', at +32 of its 270-byte entry in the table's
// form list 'TF7Q').
//
// A design-object file ('7QTR', a toolbox resource file) of a method holds 'TP7Q' 128
// (the method's 44-byte record), 'CC7Q' (its code) and 'CCHE' (its comment, when it
// has one) under the method's number, each with the bytes the structure keeps. The
// file is written beside its place and renamed over it when whole.
//
// Import (388) of a method: every resource is checked before anything is stored
// (a record of 44 bytes with a name of 1 to 31 characters, a comment that is a whole
// comment). The code and comment are stored and written under a fresh number first;
// only then is a method of the same name replaced: the new code and comment take its
// number (or keep the fresh one when that cannot be done) and the table is written.
// On any failure what the structure held stays as it was, and 270 is 1.
//
// Comment selectors go through the comment robot (plugins/services/MethodEditorServices.h).
// Text handles at 394 carry their length at 392 (-1: the handle's size).
// Changed objects (386): the methods whose code and the forms whose form resource was
// changed after the moment (the date at 298, the seconds of that day at 272), compared
// in whole minutes: 272 a handle of 40-byte entries (32-byte name, the handle of the
// comment's text, its size) for the methods and 276 their count, 280 the same for the
// forms (named "table.form") and 400 their count, 284 the 16-bit numbers, methods
// first. Every handle is the caller's.
//
// A form's file holds 'TB7Q' 128 (the 32-byte name of its table), 'form' 128 (its
// 270-byte entry of the table's form list), 'FO7Q' and 'FOHE' (the form and its
// comment) under the form's number, and 'CC7Q' and 'CCHE' of the form method under
// the method's number (+40 of the entry). The methods of the form's objects travel
// with it ('CC7Q' and 'CCHE' under the numbers the form gives them) when the form
// editor names them (plugins/services/FormMethodServices.h); an import hands them to
// the form editor once the form is stored, which renumbers those the structure already
// uses and saves the form again. Import finds the table by name, stores the form, its comment and
// its method under fresh numbers and writes them first; then the entry takes the
// place of a form of the same name in the table's list (whose resources then go), or
// is appended; on any failure the list and the old form stay as they were.
#pragma once

#include "framework/core/VEngine.h"

enum : int16_t {
    kApiListChangedDesignObjects = 386,
    kApiExportDesignObject = 387,
    kApiImportDesignObject = 388,
    kApiSetDesignObjectComment = 389,
    kApiGetFileComment = 390,
    kApiFindDesignObject = 391,
    kApiGetDesignObjectComment = 404,
};

enum : int16_t {
    kDesignObjectForm = 1,
    kDesignObjectMethod = 2,
};

inline constexpr OSType kDesignObjectFileType = "7QTR"_os;

void RegisterPluginDesignObjectServices();
