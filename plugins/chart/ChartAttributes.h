// The common value of an attribute over the selection, for the menus' check marks
// and the commands that read attributes: the value the objects carrying it agree
// on, a mixed marker when they differ, the document's default without a selection.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "plugins/chart/ChartObjects.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

// Results of a scan.
enum : int16_t {
    kChartCommonAgree = 0,
    kChartCommonMixed = 1,
    kChartCommonNone = 2,
};

// Mixed markers.
inline constexpr int32_t kChartMixedColour = -3;
inline constexpr int32_t kChartMixedValue = -1;
inline constexpr uint8_t kChartMixedKind = 255;
inline constexpr int32_t kChartMixedAlignment = -128;

enum class ChartAttribute {
    FillStyle,   // kind and shade or pattern
    FillColour,
    LineStyle,
    LineColour,
    LineWidth,
    LineEnds,
    CornerRadius,
    Angle,
    Kind,        // the language's kind code
    CreationTag,
    TextAlignment, // a text's justification: 0 left, 1 centre, -1 right
};

// Scans a list of objects (groups entered); `value` gets the common value (an
// integer attribute) when the answer is 0.
int16_t ChartCommonValue(Handle list, ChartAttribute attribute, int32_t* value);
// Fill and line styles compared by kind, then shade or pattern.
int16_t ChartCommonFill(Handle list, ChartFillStyle* fill);
int16_t ChartCommonLine(Handle list, ChartLineStyle* line);

// The format texts of the field references in the list's text objects (groups
// entered): `format` gets the one they all have, empty when they differ.
int16_t ChartCommonReferenceFormat(Handle list, std::string* format);
// The selection's common reference format, empty when mixed or there is none.
std::string ChartSelectionReferenceFormat(ChartDocument& doc);

// The selection's value, its mixed marker, or the document's default when nothing is
// selected (attributes without a default answer the mixed marker then).
int32_t ChartSelectionValue(ChartDocument& doc, ChartAttribute attribute);
// The language's kind code of an object kind.
int16_t ChartLanguageKind(const ChartObject& o);
