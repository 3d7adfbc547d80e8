// Label layouts: how the records of a table print as labels (the paper, the grid of
// labels on it, the fill order, labels per record, a method, an output form, and the
// elements drawn on each label), and the label file they are kept in: a chunk file of
// form 'ETI9' (Mac type '7QET') written through the "RTPB" stream.
//
// All lengths are points (72 to the inch). One current layout lives in the process,
// made on first need and kept between uses of the editor.
#pragma once

#include "toolbox/PrintRecord.h"
#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct RTPBStream;
struct IFFContext;

constexpr OSType kLabelFileType = MakeOSType('7', 'Q', 'E', 'T');
constexpr OSType kLabelFormType = MakeOSType('E', 'T', 'I', '9');
constexpr int16_t kLabelFileVersion = 67;
// A layout holds fewer elements than this.
constexpr int16_t kLabelElementLimit = 500;
// The older label setup a table may keep, and its oldest form.
constexpr int32_t kOldLabelSetupSize = 986;
constexpr int32_t kOldestLabelSetupSize = 978;
// The byte-order template of the older setup.
constexpr int16_t kOldLabelSetupTemplate = 59;

enum LabelElementKind : int16_t {
    kLabelText = 1,
    kLabelRectangle = 2,
    kLabelRoundRect = 3,
    kLabelOval = 4,
    kLabelLine = 5,
    kLabelPicture = 6,
    kLabelFieldLine = 7,
};

struct LabelElement {
    uint8_t selected = 0;
    uint8_t inside = 0;
    TbRect rect { 0, 0, 1, 1 };
    std::array<uint8_t, 8> framePattern {};
    std::array<uint8_t, 8> fillPattern {};
    uint8_t textStyle = 0;            // 1 bold, 2 italic, 4 underline, 8 outline, 16 shadow
    std::string text;                 // texts and field lines (Mac Roman)
    std::string displayFormat;        // at most 41 characters
    std::string fontName;             // at most 41 characters
    int16_t fontNumber = 1;
    int16_t lineThickness = 0;
    int16_t frameForeColour = 0;
    int16_t frameBackColour = 0;      // negative: no frame
    int16_t reservedWord = 0;
    int16_t fontSize = 9;
    int16_t justification = 0;        // texts 0 left, 1 centre, -1 right; lines 0 to 3
    int16_t kind = kLabelText;
    int16_t foreColour = 0;
    int16_t backColour = 0;           // negative: no fill
    int16_t fieldValue = 0;
    // (table, field); a negative field number starts a new line.
    std::vector<std::pair<int16_t, int16_t>> fields;
    std::vector<uint8_t> picture;
    std::array<int32_t, 4> reserved { 1, 2, 3, 4 };
};

struct LabelLayout {
    TbRect previewA {}, previewB {}, paper {}, printable {}, drawnPage {}, labelOrigin {}, labelRect {};
    double previewScale = 1.0;
    double secondScale = 1.0;
    std::array<uint8_t, 4> state {};
    std::vector<uint8_t> formPicture;  // the chosen output form's picture (not stored)
    uint8_t sizeMode = 0;              // 1 page with four margins given, 0 label size given
    uint8_t orientation = 0;           // 1: width and height exchange roles
    uint8_t fillOrder = 0;             // 0 across first, 1 down first
    uint8_t methodTiming = 0;          // 0 once per record, 1 once per label
    int16_t tool = 1;
    int16_t editorA = -1, editorB = -1;
    int16_t labelWidth = 255, labelHeight = 113;
    int16_t startPosition = 1;
    int16_t rows = 7, columns = 2;
    int16_t top = 0, bottom = 0, left = 0, right = 0;
    int16_t gapH = 0, gapV = 0;
    int16_t labelsPerRecord = 1;
    int16_t outputForm = -1;
    std::string outputFormName, secondName, labelMethod; // at most 41 characters each
    PrintRecord printRecord {};
    std::array<int32_t, 4> reserved { 1, 2, 3, 4 };
    std::string fileName;              // at most 255 characters
    LabelElement templ;                // the drawing attributes of new elements
    std::vector<LabelElement> elements;

    int16_t ElementCount() const { return int16_t(elements.size()); }
};

// The default layout: the print record a copy of the current one, the margins from
// its paper and printable rectangles.
std::unique_ptr<LabelLayout> NewLabelLayout();
void ResetLabelLayout(LabelLayout& layout);
// The process's current layout (made when `create` and there is none; null otherwise).
LabelLayout* CurrentLabelLayout(bool create = true);
// The layout becomes current (null forgets it).
void SetCurrentLabelLayout(std::unique_ptr<LabelLayout> layout);

// The layout from an older label setup of 986 bytes in the machine's order: rows,
// columns, margins, labels per record and its print record; the rest as a new one.
void ConvertOldLabelSetup(LabelLayout& layout, const uint8_t* setup);
// An older setup file's bytes (978 or 986, in the stored order) into the layout;
// false for another size or without the byte-order template.
bool ReadOldLabelSetup(LabelLayout& layout, const std::vector<uint8_t>& bytes);

// The label size from the page, margins, gaps and counts (integer division); the
// start position limited to rows x columns.
void ComputeLabelSize(LabelLayout& layout);

// Units: 1 points, 2 millimetres, 3 centimetres, 4 inches; -1 the editor's current
// unit.
double PointsToUnit(double points, int16_t unit);
int32_t UnitToPoints(double value, int16_t unit);
int16_t& LabelEditorUnit();

// The file. Each answers 0 or the chunk layer's code (a refused file: kIFFBadFile).
int32_t WriteLabelFile(RTPBStream* stream, const LabelLayout& layout);
// Reads into a copy and takes it only when the whole file was read: a damaged file
// leaves the layout as it was.
int32_t ReadLabelFile(RTPBStream* stream, LabelLayout& layout);
// The layout as label-file bytes in a new handle (null on failure), and back.
Handle LabelLayoutToHandle(const LabelLayout& layout);
int32_t LabelLayoutFromHandle(Handle bytes, LabelLayout& layout);
// The layout written to `path` through the safe replacement (the old file stays until
// the new one is complete); 0 or an error code. The name is kept in the layout.
int32_t WriteLabelFileToPath(const std::string& path, LabelLayout& layout);
// A label file or an older setup read from `path`; 0 or an error code (fnfErr when it
// cannot be opened). The layout changes only on success.
int32_t ReadLabelFileFromPath(const std::string& path, LabelLayout& layout);

// The file dialogs: the put-file dialog (default name the layout's file name), then
// the file written; the get-file dialog of label files, then the file read. Both
// answer 0, 1 when the user chose no file, or an error code.
int32_t SaveLabelFileAs(LabelLayout& layout);
int32_t OpenLabelFile(LabelLayout& layout);

// One chunk of a label form being read by ReadLabelFile (the reader's own state).
int32_t ReadLabelChunk(IFFContext* chunk);
