// The start of the toolbox layer, with the messages shown when it refuses to start,
// and the byte-order routine of the program's own resource files.
//
// Start block (244 bytes, host order), handed to the layer's start:
//   0  s32  size of the block, 244
//   4  s32  256
//   8  u32 × 59  addresses of the program's variables that the layer fills and
//           shares (ToolboxSharedGlobals, in its field order; unused slots 0). They
//           lie in the non-PIE program, so each address fits 32 bits.
//
// The start messages are the 'STR ' resources 2048 to 2056 of the program's resource
// file "Res7Q.RSR" (2048 the caption). They are read from the file's bytes, since the
// layer that would read resources is the one that did not start.
//
// Byte order: the program's resource files hold their resources big-endian.
// SwapProgramResource converts a resource's data between that order and the host's
// by its type, following a table of 220 types (ProgramResourceTypeAt; a type may
// appear twice, the first place counts). The rules: every 16-bit value, every 32-bit
// value, a fixed layout, a walker over records with counts, the conversion by type of
// the design-object storage (storage/ResourceByteOrder.h) for the types converted by
// template or by a routine of their own, and nothing for the others ('char' among
// them: a character table is bytes). 'PICT' and 'MASK', outside the table, get the
// picture header of memory (five 16-bit words in host order), as the structure's do. Counts are read after their own conversion
// towards the host and before it towards the file, so the two directions mirror.
#pragma once

#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int32_t kToolboxStartBlockSize = 244;
inline constexpr int32_t kToolboxStartBlockSlots = 59;

struct ToolboxStartBlock {
    int32_t size;
    int32_t version;
    uint32_t slots[kToolboxStartBlockSlots];
};
static_assert(sizeof(ToolboxStartBlock) == kToolboxStartBlockSize);
static_assert(offsetof(ToolboxStartBlock, slots) == 8);

// The drawing globals the layer shares with the program.
struct ToolboxSharedGlobals {
    uint32_t currentPort;
    uint8_t white[8];
    uint8_t black[8];
    uint8_t gray[8];
    uint8_t lightGray[8];
    uint8_t darkGray[8];
    uint8_t arrowCursor[68];
    uint8_t screenBits[14];
    int32_t randomSeed;
};
extern ToolboxSharedGlobals gToolboxShared;

// Fills the block: size, version, then the addresses of gToolboxShared's fields.
void FillToolboxStartBlock(ToolboxStartBlock& block);

// The layer's start (0 started; 1, 2, 3, 100, 101, 102 or another code: refused) and
// the step after it. The defaults start our toolbox layer (unless it runs already)
// and answer 1.
using ToolboxLayerStartProc = int16_t (*)(const ToolboxStartBlock& block);
using ToolboxNextStepProc = int16_t (*)();
struct ToolboxStartRoutines {
    ToolboxLayerStartProc start;
    ToolboxNextStepProc nextStep;
};
ToolboxStartRoutines DefaultToolboxStartRoutines();
// Answers the previous routines (tests put in refusing ones).
ToolboxStartRoutines SetToolboxStartRoutines(const ToolboxStartRoutines& routines);

// The message of a refused start: the caption of 2048 and the text of the entry the
// result chooses (2049 to 2054, else 2056), as UTF-8; empty texts when the file or the
// entry is missing.
struct ToolboxStartMessage {
    int16_t entry = 0;
    std::string caption;
    std::string text;
};
ToolboxStartMessage ToolboxStartFailureMessage(int16_t layerResult);

// Fills the start block and starts the layer. Started: the next step's result. Refused:
// shows the message in an alert (and on standard error) and answers 0.
int16_t StartToolboxLayer();
// Installs SwapProgramResource on an open resource file of the toolbox layer.
void UseProgramByteOrder(int16_t refNum);

// The program's resource folder: "../share/7q" from the program's folder
// (HostShareFolder), in an installation as in the build tree; never a folder fixed
// at build time. SetProgramShareFolder overrides it (empty: back to the default).
std::string ProgramShareFolder();
void SetProgramShareFolder(const std::string& folder);
// "<share folder>/Res7Q.RSR".
std::string ProgramResourceFilePath();

// The table of types, indexed from 0 (kProgramResourceTypeCount entries).
inline constexpr int32_t kProgramResourceTypeCount = 220;
ResType ProgramResourceTypeAt(int32_t index);
// The first index of a type; -1 when the table does not hold it.
int32_t ProgramResourceTypeIndex(ResType type);

// Converts in place; toHost 1 after reading from a file, 0 before writing. Answers 1
// when a rule converted the data, 0 when the type has none. Matches the toolbox's
// swap routine (TbResFileSetSwapRoutine).
uint8_t SwapProgramResource(ResType type, void* data, int32_t size, uint8_t toHost);
// The same by index into the table (the layer's form); 0 for an index outside it.
uint8_t SwapProgramResourceAt(uint8_t toHost, int32_t typeIndex, int32_t size, void* data);
