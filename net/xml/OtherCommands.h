// Command bodies of the XML family that serve other subsystems:
//  261 query by (value; field) pairs, each an equality on its field, run at once on the
//      fields' table; a subtable field stops the pairs with error 2 and runs nothing
//  681 picture export formats(codes {; names}): one empty element per array when the
//      picture library lists no export component
//  871 build application(settings file): the builder's run from that file, compiling
//      first when a compiler is there and the compiled code is not current; OK 1 on
//      success
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdQueryByValuePairs = 261, kCmdListPictureExportFormats = 681,
                         kCmdBuildApplication = 871;

void RegisterOtherXmlCommands();
void UnregisterOtherXmlCommands();
