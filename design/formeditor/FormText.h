// The form text of resources/*.forms.txt, compiled into 'FO7Q' form resources by the
// form resource's own writer (the build tool 7q-formc adds them to the program's
// resource file). One source holds any number of forms:
//
//   # a comment to the end of the line
//   form 20001 "Layers" {
//       title "Layers"                 # the window title
//       size 240 180                   # width, height
//       limits 100 800 80 600          # minimum and maximum width, minimum and maximum height
//       fixed yes no                   # fixed width, fixed height
//       apply yes                      # the size applies when the form runs
//       look 6
//       events 0x1EBD27FF 0xFFFFF9C0   # the form's event flags, low half first
//       page 1 {
//           rect "frame" 10 10 60 200 filled pen 2 2 layer 1
//           text "label" 10 10 26 200 "Name:" font 1 size 12 style 1 just right
//           field "name" 30 10 50 200 1 2 format "###" frame 1    # table, field
//           variable "ok" 60 10 80 90 button "bOK" title "OK" action accept  # or a sub-kind number;
//                                          # action: accept, cancel or its number
//           checkbox "agree" 90 10 108 200 "cAgree" title "I agree"   # also radio, popup, range:
//                                          # a variable of that control without a sub-kind
//           popup "size" 110 10 130 120 "aSize" items "S" "M" "L"     # fixed items of a list
//           range "level" 140 10 160 200 "vLevel" limits 0 10         # its minimum and maximum
//           picture "logo" 10 210 42 242 996 centred   # the program's 'PICT' 996 (read from
//                                          # the resource files open as the text compiles),
//                                          # scaled unless centred or tiled; also transparent
//           listbox "names" 90 10 200 300 "lbNames" method 12 events 0x80000010 0
//               column "aName" "Name" 120 column "aCity" "City" 100
//                                          # the selection array, then each column's array,
//                                          # title and width; also interprocess, single,
//                                          # unsortable, fixedrows, and after a column
//                                          # "columnmethod n", "columnevents lo hi",
//                                          # "columnenterable", "columncheckbox" (its
//                                          # booleans, or its numbers in three states)
//                                          # and "columnlist n" (a choice list)
//       }
//   }
//
// Page 0 is the background page; pages not given are empty. Texts are ASCII, at most
// 31 characters (a text's words, a format or a title at most 255). Every object takes
// "layer n", "frame n" (its appearance), "look n" and its resizing, "grow h", "grow v",
// "move h" or "move v" (hv for both axes); fields and variables also
// "format", "method n", "transparent", "nofocus" (it takes no focus, Tab passes it),
// the entry settings "filter", "default", "minimum" and "maximum" (each a text),
// "choices n", "required n" and "excluded n" (lists by number) and "readonly",
// "drag" (the object is dragged in the program's
// own flavour), "drop" (it takes that flavour's drops) and the text settings. Object kinds register
// their keyword (rect, text, field, variable, listbox, picture and subform are built in).
#pragma once

#include "design/formeditor/FormResource.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FormTextReader {
public:
    FormTextReader(const std::string& text, const std::string& file);

    // The next token: a word, a number, a quoted text, "{" or "}"; empty at the end.
    std::string Next();
    std::string Peek();
    bool AtEnd();
    int Line() const { return fLine; }
    // Reads a number in range; false (with the error set) otherwise.
    bool Number(int64_t low, int64_t high, int64_t* out);
    // Reads a quoted text of at most `capacity` characters into a Pascal buffer.
    bool Text(uint8_t* pascal, int capacity);
    bool Expect(const std::string& token);
    bool Fail(const std::string& message);
    const std::string& Error() const { return fError; }

private:
    void SkipSpace();
    std::string fText;
    std::string fFile;
    size_t fAt = 0;
    int fLine = 1;
    int fTokenLine = 1;
    std::string fError;
};

// Reads one object after its keyword into a new object of the editor; null with the
// reader's error set on failure.
using FormTextObjectReader = std::function<LayoutObject*(FormTextReader& reader, LayoutEditor* editor)>;
void RegisterFormTextObject(const std::string& keyword, FormTextObjectReader reader);

struct CompiledForm {
    int16_t id = 0;
    std::string name;
    std::vector<uint8_t> bytes; // the 'FO7Q' body
};

// Compiles a source: true with the forms, or false with "file:line: message".
bool CompileFormText(const std::string& text, const std::string& file, std::vector<CompiledForm>* forms,
                     std::string* error);
