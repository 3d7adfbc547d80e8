/*
 * Converts text between the Mac, Windows and Unicode character sets, maps case, classifies
 * characters and compares strings, by walking compact 16-bit tables held in handles. A manager
 * gets each table from a resource, converted to host order and checked, or from the built-in
 * arrays, and adopts it after a further check of its counts. The root keeps one reference-counted
 * manager per requested language, plus the default, the current one and the keyboards. StartIntl
 * creates the root and the global manager and installs the file name converters; StopIntl undoes
 * this in reverse. Standalone UTF-8 converters and whole-buffer Mac/Windows conversions complete
 * the set.
 */
#include "framework/core/VIntlMgr.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VCollator.h"
#include "framework/core/VEngine.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/core/VStringUtils.h"
#include "framework/core/VText.h"
#include "framework/services/GatewayAddressServices.h"
#include "toolbox/Files.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// Holds a reference of its own, taken from the root by StartIntl and released by StopIntl before
// the root is deleted.
VIntlMgr* gIntlMgr = nullptr;
VIntlManagerRoot* gIntlManagerRoot = nullptr;

namespace {

// The published mapping of the upper half of Windows-1252 to Unicode (Mac Roman's is
// the toolbox's kMacRomanHighToUnicode). The five unassigned bytes keep their C1
// control code, so that every byte round-trips.
const char16_t kWindows1252High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Simple case mappings of the Latin, Greek, Cyrillic, Roman-numeral, circled and
// full-width letters, in the case-table format.
const uint16_t kUpperTable[1059] = {
    0x0012, 0x0061, 0x007A, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049,
    0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055,
    0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x00B5, 0x00B5, 0x039C, 0x00E0, 0x018C, 0x00C0, 0x00C1,
    0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00F7, 0x00D8, 0x00D9,
    0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x0178, 0x0100, 0x0100, 0x0102, 0x0102, 0x0104, 0x0104,
    0x0106, 0x0106, 0x0108, 0x0108, 0x010A, 0x010A, 0x010C, 0x010C, 0x010E, 0x010E, 0x0110, 0x0110,
    0x0112, 0x0112, 0x0114, 0x0114, 0x0116, 0x0116, 0x0118, 0x0118, 0x011A, 0x011A, 0x011C, 0x011C,
    0x011E, 0x011E, 0x0120, 0x0120, 0x0122, 0x0122, 0x0124, 0x0124, 0x0126, 0x0126, 0x0128, 0x0128,
    0x012A, 0x012A, 0x012C, 0x012C, 0x012E, 0x012E, 0x0130, 0x0049, 0x0132, 0x0132, 0x0134, 0x0134,
    0x0136, 0x0136, 0x0138, 0x0139, 0x0139, 0x013B, 0x013B, 0x013D, 0x013D, 0x013F, 0x013F, 0x0141,
    0x0141, 0x0143, 0x0143, 0x0145, 0x0145, 0x0147, 0x0147, 0x0149, 0x014A, 0x014A, 0x014C, 0x014C,
    0x014E, 0x014E, 0x0150, 0x0150, 0x0152, 0x0152, 0x0154, 0x0154, 0x0156, 0x0156, 0x0158, 0x0158,
    0x015A, 0x015A, 0x015C, 0x015C, 0x015E, 0x015E, 0x0160, 0x0160, 0x0162, 0x0162, 0x0164, 0x0164,
    0x0166, 0x0166, 0x0168, 0x0168, 0x016A, 0x016A, 0x016C, 0x016C, 0x016E, 0x016E, 0x0170, 0x0170,
    0x0172, 0x0172, 0x0174, 0x0174, 0x0176, 0x0176, 0x0178, 0x0179, 0x0179, 0x017B, 0x017B, 0x017D,
    0x017D, 0x0053, 0x0243, 0x0181, 0x0182, 0x0182, 0x0184, 0x0184, 0x0186, 0x0187, 0x0187, 0x0189,
    0x018A, 0x018B, 0x018B, 0x0192, 0x01A8, 0x0191, 0x0193, 0x0194, 0x01F6, 0x0196, 0x0197, 0x0198,
    0x0198, 0x023D, 0x019B, 0x019C, 0x019D, 0x0220, 0x019F, 0x01A0, 0x01A0, 0x01A2, 0x01A2, 0x01A4,
    0x01A4, 0x01A6, 0x01A7, 0x01A7, 0x01AD, 0x01BF, 0x01AC, 0x01AE, 0x01AF, 0x01AF, 0x01B1, 0x01B2,
    0x01B3, 0x01B3, 0x01B5, 0x01B5, 0x01B7, 0x01B8, 0x01B8, 0x01BA, 0x01BB, 0x01BC, 0x01BC, 0x01BE,
    0x01F7, 0x01C5, 0x0233, 0x01C4, 0x01C4, 0x01C7, 0x01C7, 0x01C7, 0x01CA, 0x01CA, 0x01CA, 0x01CD,
    0x01CD, 0x01CF, 0x01CF, 0x01D1, 0x01D1, 0x01D3, 0x01D3, 0x01D5, 0x01D5, 0x01D7, 0x01D7, 0x01D9,
    0x01D9, 0x01DB, 0x01DB, 0x018E, 0x01DE, 0x01DE, 0x01E0, 0x01E0, 0x01E2, 0x01E2, 0x01E4, 0x01E4,
    0x01E6, 0x01E6, 0x01E8, 0x01E8, 0x01EA, 0x01EA, 0x01EC, 0x01EC, 0x01EE, 0x01EE, 0x01F0, 0x01F1,
    0x01F1, 0x01F1, 0x01F4, 0x01F4, 0x01F6, 0x01F7, 0x01F8, 0x01F8, 0x01FA, 0x01FA, 0x01FC, 0x01FC,
    0x01FE, 0x01FE, 0x0200, 0x0200, 0x0202, 0x0202, 0x0204, 0x0204, 0x0206, 0x0206, 0x0208, 0x0208,
    0x020A, 0x020A, 0x020C, 0x020C, 0x020E, 0x020E, 0x0210, 0x0210, 0x0212, 0x0212, 0x0214, 0x0214,
    0x0216, 0x0216, 0x0218, 0x0218, 0x021A, 0x021A, 0x021C, 0x021C, 0x021E, 0x021E, 0x0220, 0x0221,
    0x0222, 0x0222, 0x0224, 0x0224, 0x0226, 0x0226, 0x0228, 0x0228, 0x022A, 0x022A, 0x022C, 0x022C,
    0x022E, 0x022E, 0x0230, 0x0230, 0x0232, 0x0232, 0x023C, 0x0242, 0x023B, 0x023D, 0x023E, 0x2C7E,
    0x2C7F, 0x0241, 0x0241, 0x0247, 0x024F, 0x0246, 0x0248, 0x0248, 0x024A, 0x024A, 0x024C, 0x024C,
    0x024E, 0x024E, 0x0371, 0x037D, 0x0370, 0x0372, 0x0372, 0x0374, 0x0375, 0x0376, 0x0376, 0x0378,
    0x0379, 0x037A, 0x03FD, 0x03FE, 0x03FF, 0x03AC, 0x03FB, 0x0386, 0x0388, 0x0389, 0x038A, 0x03B0,
    0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397, 0x0398, 0x0399, 0x039A, 0x039B, 0x039C,
    0x039D, 0x039E, 0x039F, 0x03A0, 0x03A1, 0x03A3, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7, 0x03A8,
    0x03A9, 0x03AA, 0x03AB, 0x038C, 0x038E, 0x038F, 0x03CF, 0x0392, 0x0398, 0x03D2, 0x03D3, 0x03D4,
    0x03A6, 0x03A0, 0x03CF, 0x03D8, 0x03D8, 0x03DA, 0x03DA, 0x03DC, 0x03DC, 0x03DE, 0x03DE, 0x03E0,
    0x03E0, 0x03E2, 0x03E2, 0x03E4, 0x03E4, 0x03E6, 0x03E6, 0x03E8, 0x03E8, 0x03EA, 0x03EA, 0x03EC,
    0x03EC, 0x03EE, 0x03EE, 0x039A, 0x03A1, 0x03F9, 0x037F, 0x03F4, 0x0395, 0x03F6, 0x03F7, 0x03F7,
    0x03F9, 0x03FA, 0x03FA, 0x0430, 0x0481, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416,
    0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422,
    0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E,
    0x042F, 0x0400, 0x0401, 0x0402, 0x0403, 0x0404, 0x0405, 0x0406, 0x0407, 0x0408, 0x0409, 0x040A,
    0x040B, 0x040C, 0x040D, 0x040E, 0x040F, 0x0460, 0x0460, 0x0462, 0x0462, 0x0464, 0x0464, 0x0466,
    0x0466, 0x0468, 0x0468, 0x046A, 0x046A, 0x046C, 0x046C, 0x046E, 0x046E, 0x0470, 0x0470, 0x0472,
    0x0472, 0x0474, 0x0474, 0x0476, 0x0476, 0x0478, 0x0478, 0x047A, 0x047A, 0x047C, 0x047C, 0x047E,
    0x047E, 0x0480, 0x0480, 0x048B, 0x052F, 0x048A, 0x048C, 0x048C, 0x048E, 0x048E, 0x0490, 0x0490,
    0x0492, 0x0492, 0x0494, 0x0494, 0x0496, 0x0496, 0x0498, 0x0498, 0x049A, 0x049A, 0x049C, 0x049C,
    0x049E, 0x049E, 0x04A0, 0x04A0, 0x04A2, 0x04A2, 0x04A4, 0x04A4, 0x04A6, 0x04A6, 0x04A8, 0x04A8,
    0x04AA, 0x04AA, 0x04AC, 0x04AC, 0x04AE, 0x04AE, 0x04B0, 0x04B0, 0x04B2, 0x04B2, 0x04B4, 0x04B4,
    0x04B6, 0x04B6, 0x04B8, 0x04B8, 0x04BA, 0x04BA, 0x04BC, 0x04BC, 0x04BE, 0x04BE, 0x04C0, 0x04C1,
    0x04C1, 0x04C3, 0x04C3, 0x04C5, 0x04C5, 0x04C7, 0x04C7, 0x04C9, 0x04C9, 0x04CB, 0x04CB, 0x04CD,
    0x04CD, 0x04C0, 0x04D0, 0x04D0, 0x04D2, 0x04D2, 0x04D4, 0x04D4, 0x04D6, 0x04D6, 0x04D8, 0x04D8,
    0x04DA, 0x04DA, 0x04DC, 0x04DC, 0x04DE, 0x04DE, 0x04E0, 0x04E0, 0x04E2, 0x04E2, 0x04E4, 0x04E4,
    0x04E6, 0x04E6, 0x04E8, 0x04E8, 0x04EA, 0x04EA, 0x04EC, 0x04EC, 0x04EE, 0x04EE, 0x04F0, 0x04F0,
    0x04F2, 0x04F2, 0x04F4, 0x04F4, 0x04F6, 0x04F6, 0x04F8, 0x04F8, 0x04FA, 0x04FA, 0x04FC, 0x04FC,
    0x04FE, 0x04FE, 0x0500, 0x0500, 0x0502, 0x0502, 0x0504, 0x0504, 0x0506, 0x0506, 0x0508, 0x0508,
    0x050A, 0x050A, 0x050C, 0x050C, 0x050E, 0x050E, 0x0510, 0x0510, 0x0512, 0x0512, 0x0514, 0x0514,
    0x0516, 0x0516, 0x0518, 0x0518, 0x051A, 0x051A, 0x051C, 0x051C, 0x051E, 0x051E, 0x0520, 0x0520,
    0x0522, 0x0522, 0x0524, 0x0524, 0x0526, 0x0526, 0x0528, 0x0528, 0x052A, 0x052A, 0x052C, 0x052C,
    0x052E, 0x052E, 0x1E01, 0x1E95, 0x1E00, 0x1E02, 0x1E02, 0x1E04, 0x1E04, 0x1E06, 0x1E06, 0x1E08,
    0x1E08, 0x1E0A, 0x1E0A, 0x1E0C, 0x1E0C, 0x1E0E, 0x1E0E, 0x1E10, 0x1E10, 0x1E12, 0x1E12, 0x1E14,
    0x1E14, 0x1E16, 0x1E16, 0x1E18, 0x1E18, 0x1E1A, 0x1E1A, 0x1E1C, 0x1E1C, 0x1E1E, 0x1E1E, 0x1E20,
    0x1E20, 0x1E22, 0x1E22, 0x1E24, 0x1E24, 0x1E26, 0x1E26, 0x1E28, 0x1E28, 0x1E2A, 0x1E2A, 0x1E2C,
    0x1E2C, 0x1E2E, 0x1E2E, 0x1E30, 0x1E30, 0x1E32, 0x1E32, 0x1E34, 0x1E34, 0x1E36, 0x1E36, 0x1E38,
    0x1E38, 0x1E3A, 0x1E3A, 0x1E3C, 0x1E3C, 0x1E3E, 0x1E3E, 0x1E40, 0x1E40, 0x1E42, 0x1E42, 0x1E44,
    0x1E44, 0x1E46, 0x1E46, 0x1E48, 0x1E48, 0x1E4A, 0x1E4A, 0x1E4C, 0x1E4C, 0x1E4E, 0x1E4E, 0x1E50,
    0x1E50, 0x1E52, 0x1E52, 0x1E54, 0x1E54, 0x1E56, 0x1E56, 0x1E58, 0x1E58, 0x1E5A, 0x1E5A, 0x1E5C,
    0x1E5C, 0x1E5E, 0x1E5E, 0x1E60, 0x1E60, 0x1E62, 0x1E62, 0x1E64, 0x1E64, 0x1E66, 0x1E66, 0x1E68,
    0x1E68, 0x1E6A, 0x1E6A, 0x1E6C, 0x1E6C, 0x1E6E, 0x1E6E, 0x1E70, 0x1E70, 0x1E72, 0x1E72, 0x1E74,
    0x1E74, 0x1E76, 0x1E76, 0x1E78, 0x1E78, 0x1E7A, 0x1E7A, 0x1E7C, 0x1E7C, 0x1E7E, 0x1E7E, 0x1E80,
    0x1E80, 0x1E82, 0x1E82, 0x1E84, 0x1E84, 0x1E86, 0x1E86, 0x1E88, 0x1E88, 0x1E8A, 0x1E8A, 0x1E8C,
    0x1E8C, 0x1E8E, 0x1E8E, 0x1E90, 0x1E90, 0x1E92, 0x1E92, 0x1E94, 0x1E94, 0x1E9B, 0x1E9B, 0x1E60,
    0x1EA1, 0x1EFF, 0x1EA0, 0x1EA2, 0x1EA2, 0x1EA4, 0x1EA4, 0x1EA6, 0x1EA6, 0x1EA8, 0x1EA8, 0x1EAA,
    0x1EAA, 0x1EAC, 0x1EAC, 0x1EAE, 0x1EAE, 0x1EB0, 0x1EB0, 0x1EB2, 0x1EB2, 0x1EB4, 0x1EB4, 0x1EB6,
    0x1EB6, 0x1EB8, 0x1EB8, 0x1EBA, 0x1EBA, 0x1EBC, 0x1EBC, 0x1EBE, 0x1EBE, 0x1EC0, 0x1EC0, 0x1EC2,
    0x1EC2, 0x1EC4, 0x1EC4, 0x1EC6, 0x1EC6, 0x1EC8, 0x1EC8, 0x1ECA, 0x1ECA, 0x1ECC, 0x1ECC, 0x1ECE,
    0x1ECE, 0x1ED0, 0x1ED0, 0x1ED2, 0x1ED2, 0x1ED4, 0x1ED4, 0x1ED6, 0x1ED6, 0x1ED8, 0x1ED8, 0x1EDA,
    0x1EDA, 0x1EDC, 0x1EDC, 0x1EDE, 0x1EDE, 0x1EE0, 0x1EE0, 0x1EE2, 0x1EE2, 0x1EE4, 0x1EE4, 0x1EE6,
    0x1EE6, 0x1EE8, 0x1EE8, 0x1EEA, 0x1EEA, 0x1EEC, 0x1EEC, 0x1EEE, 0x1EEE, 0x1EF0, 0x1EF0, 0x1EF2,
    0x1EF2, 0x1EF4, 0x1EF4, 0x1EF6, 0x1EF6, 0x1EF8, 0x1EF8, 0x1EFA, 0x1EFA, 0x1EFC, 0x1EFC, 0x1EFE,
    0x1EFE, 0x2170, 0x217F, 0x2160, 0x2161, 0x2162, 0x2163, 0x2164, 0x2165, 0x2166, 0x2167, 0x2168,
    0x2169, 0x216A, 0x216B, 0x216C, 0x216D, 0x216E, 0x216F, 0x24D0, 0x24E9, 0x24B6, 0x24B7, 0x24B8,
    0x24B9, 0x24BA, 0x24BB, 0x24BC, 0x24BD, 0x24BE, 0x24BF, 0x24C0, 0x24C1, 0x24C2, 0x24C3, 0x24C4,
    0x24C5, 0x24C6, 0x24C7, 0x24C8, 0x24C9, 0x24CA, 0x24CB, 0x24CC, 0x24CD, 0x24CE, 0x24CF, 0xFF41,
    0xFF5A, 0xFF21, 0xFF22, 0xFF23, 0xFF24, 0xFF25, 0xFF26, 0xFF27, 0xFF28, 0xFF29, 0xFF2A, 0xFF2B,
    0xFF2C, 0xFF2D, 0xFF2E, 0xFF2F, 0xFF30, 0xFF31, 0xFF32, 0xFF33, 0xFF34, 0xFF35, 0xFF36, 0xFF37,
    0xFF38, 0xFF39, 0xFF3A,
};

// Laid out like the upper-case table: the number of ranges, then for each range its first code,
// its last code and one result per code. A code inside a range that has no lower-case form holds
// itself, as 0x00D7 does, so the lookup needs no special case. The ranges must stay in ascending
// order because MapCase stops at the first one that begins above the code.
const uint16_t kLowerTable[1057] = {
    0x0012, 0x0041, 0x005A, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069,
    0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075,
    0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x00C0, 0x00DE, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4,
    0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0,
    0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00D7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC,
    0x00FD, 0x00FE, 0x0100, 0x01BC, 0x0101, 0x0101, 0x0103, 0x0103, 0x0105, 0x0105, 0x0107, 0x0107,
    0x0109, 0x0109, 0x010B, 0x010B, 0x010D, 0x010D, 0x010F, 0x010F, 0x0111, 0x0111, 0x0113, 0x0113,
    0x0115, 0x0115, 0x0117, 0x0117, 0x0119, 0x0119, 0x011B, 0x011B, 0x011D, 0x011D, 0x011F, 0x011F,
    0x0121, 0x0121, 0x0123, 0x0123, 0x0125, 0x0125, 0x0127, 0x0127, 0x0129, 0x0129, 0x012B, 0x012B,
    0x012D, 0x012D, 0x012F, 0x012F, 0x0130, 0x0131, 0x0133, 0x0133, 0x0135, 0x0135, 0x0137, 0x0137,
    0x0138, 0x013A, 0x013A, 0x013C, 0x013C, 0x013E, 0x013E, 0x0140, 0x0140, 0x0142, 0x0142, 0x0144,
    0x0144, 0x0146, 0x0146, 0x0148, 0x0148, 0x0149, 0x014B, 0x014B, 0x014D, 0x014D, 0x014F, 0x014F,
    0x0151, 0x0151, 0x0153, 0x0153, 0x0155, 0x0155, 0x0157, 0x0157, 0x0159, 0x0159, 0x015B, 0x015B,
    0x015D, 0x015D, 0x015F, 0x015F, 0x0161, 0x0161, 0x0163, 0x0163, 0x0165, 0x0165, 0x0167, 0x0167,
    0x0169, 0x0169, 0x016B, 0x016B, 0x016D, 0x016D, 0x016F, 0x016F, 0x0171, 0x0171, 0x0173, 0x0173,
    0x0175, 0x0175, 0x0177, 0x0177, 0x00FF, 0x017A, 0x017A, 0x017C, 0x017C, 0x017E, 0x017E, 0x017F,
    0x0180, 0x0253, 0x0183, 0x0183, 0x0185, 0x0185, 0x0254, 0x0188, 0x0188, 0x0256, 0x0257, 0x018C,
    0x018C, 0x018D, 0x01DD, 0x0259, 0x025B, 0x0192, 0x0192, 0x0260, 0x0263, 0x0195, 0x0269, 0x0268,
    0x0199, 0x0199, 0x019A, 0x019B, 0x026F, 0x0272, 0x019E, 0x0275, 0x01A1, 0x01A1, 0x01A3, 0x01A3,
    0x01A5, 0x01A5, 0x0280, 0x01A8, 0x01A8, 0x0283, 0x01AA, 0x01AB, 0x01AD, 0x01AD, 0x0288, 0x01B0,
    0x01B0, 0x028A, 0x028B, 0x01B4, 0x01B4, 0x01B6, 0x01B6, 0x0292, 0x01B9, 0x01B9, 0x01BA, 0x01BB,
    0x01BD, 0x01C4, 0x0232, 0x01C6, 0x01C6, 0x01C6, 0x01C9, 0x01C9, 0x01C9, 0x01CC, 0x01CC, 0x01CC,
    0x01CE, 0x01CE, 0x01D0, 0x01D0, 0x01D2, 0x01D2, 0x01D4, 0x01D4, 0x01D6, 0x01D6, 0x01D8, 0x01D8,
    0x01DA, 0x01DA, 0x01DC, 0x01DC, 0x01DD, 0x01DF, 0x01DF, 0x01E1, 0x01E1, 0x01E3, 0x01E3, 0x01E5,
    0x01E5, 0x01E7, 0x01E7, 0x01E9, 0x01E9, 0x01EB, 0x01EB, 0x01ED, 0x01ED, 0x01EF, 0x01EF, 0x01F0,
    0x01F3, 0x01F3, 0x01F3, 0x01F5, 0x01F5, 0x0195, 0x01BF, 0x01F9, 0x01F9, 0x01FB, 0x01FB, 0x01FD,
    0x01FD, 0x01FF, 0x01FF, 0x0201, 0x0201, 0x0203, 0x0203, 0x0205, 0x0205, 0x0207, 0x0207, 0x0209,
    0x0209, 0x020B, 0x020B, 0x020D, 0x020D, 0x020F, 0x020F, 0x0211, 0x0211, 0x0213, 0x0213, 0x0215,
    0x0215, 0x0217, 0x0217, 0x0219, 0x0219, 0x021B, 0x021B, 0x021D, 0x021D, 0x021F, 0x021F, 0x019E,
    0x0221, 0x0223, 0x0223, 0x0225, 0x0225, 0x0227, 0x0227, 0x0229, 0x0229, 0x022B, 0x022B, 0x022D,
    0x022D, 0x022F, 0x022F, 0x0231, 0x0231, 0x0233, 0x023A, 0x024E, 0x2C65, 0x023C, 0x023C, 0x019A,
    0x2C66, 0x023F, 0x0240, 0x0242, 0x0242, 0x0180, 0x0289, 0x028C, 0x0247, 0x0247, 0x0249, 0x0249,
    0x024B, 0x024B, 0x024D, 0x024D, 0x024F, 0x0370, 0x0376, 0x0371, 0x0371, 0x0373, 0x0373, 0x0374,
    0x0375, 0x0377, 0x037F, 0x037F, 0x03F3, 0x0386, 0x03AB, 0x03AC, 0x0387, 0x03AD, 0x03AE, 0x03AF,
    0x038B, 0x03CC, 0x038D, 0x03CD, 0x03CE, 0x0390, 0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6,
    0x03B7, 0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03BF, 0x03C0, 0x03C1, 0x03A2,
    0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7, 0x03C8, 0x03C9, 0x03CA, 0x03CB, 0x03CF, 0x03CF, 0x03D7,
    0x03D8, 0x03EE, 0x03D9, 0x03D9, 0x03DB, 0x03DB, 0x03DD, 0x03DD, 0x03DF, 0x03DF, 0x03E1, 0x03E1,
    0x03E3, 0x03E3, 0x03E5, 0x03E5, 0x03E7, 0x03E7, 0x03E9, 0x03E9, 0x03EB, 0x03EB, 0x03ED, 0x03ED,
    0x03EF, 0x03F4, 0x042F, 0x03B8, 0x03F5, 0x03F6, 0x03F8, 0x03F8, 0x03F2, 0x03FB, 0x03FB, 0x03FC,
    0x037B, 0x037C, 0x037D, 0x0450, 0x0451, 0x0452, 0x0453, 0x0454, 0x0455, 0x0456, 0x0457, 0x0458,
    0x0459, 0x045A, 0x045B, 0x045C, 0x045D, 0x045E, 0x045F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434,
    0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440,
    0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C,
    0x044D, 0x044E, 0x044F, 0x0460, 0x0480, 0x0461, 0x0461, 0x0463, 0x0463, 0x0465, 0x0465, 0x0467,
    0x0467, 0x0469, 0x0469, 0x046B, 0x046B, 0x046D, 0x046D, 0x046F, 0x046F, 0x0471, 0x0471, 0x0473,
    0x0473, 0x0475, 0x0475, 0x0477, 0x0477, 0x0479, 0x0479, 0x047B, 0x047B, 0x047D, 0x047D, 0x047F,
    0x047F, 0x0481, 0x048A, 0x052E, 0x048B, 0x048B, 0x048D, 0x048D, 0x048F, 0x048F, 0x0491, 0x0491,
    0x0493, 0x0493, 0x0495, 0x0495, 0x0497, 0x0497, 0x0499, 0x0499, 0x049B, 0x049B, 0x049D, 0x049D,
    0x049F, 0x049F, 0x04A1, 0x04A1, 0x04A3, 0x04A3, 0x04A5, 0x04A5, 0x04A7, 0x04A7, 0x04A9, 0x04A9,
    0x04AB, 0x04AB, 0x04AD, 0x04AD, 0x04AF, 0x04AF, 0x04B1, 0x04B1, 0x04B3, 0x04B3, 0x04B5, 0x04B5,
    0x04B7, 0x04B7, 0x04B9, 0x04B9, 0x04BB, 0x04BB, 0x04BD, 0x04BD, 0x04BF, 0x04BF, 0x04CF, 0x04C2,
    0x04C2, 0x04C4, 0x04C4, 0x04C6, 0x04C6, 0x04C8, 0x04C8, 0x04CA, 0x04CA, 0x04CC, 0x04CC, 0x04CE,
    0x04CE, 0x04CF, 0x04D1, 0x04D1, 0x04D3, 0x04D3, 0x04D5, 0x04D5, 0x04D7, 0x04D7, 0x04D9, 0x04D9,
    0x04DB, 0x04DB, 0x04DD, 0x04DD, 0x04DF, 0x04DF, 0x04E1, 0x04E1, 0x04E3, 0x04E3, 0x04E5, 0x04E5,
    0x04E7, 0x04E7, 0x04E9, 0x04E9, 0x04EB, 0x04EB, 0x04ED, 0x04ED, 0x04EF, 0x04EF, 0x04F1, 0x04F1,
    0x04F3, 0x04F3, 0x04F5, 0x04F5, 0x04F7, 0x04F7, 0x04F9, 0x04F9, 0x04FB, 0x04FB, 0x04FD, 0x04FD,
    0x04FF, 0x04FF, 0x0501, 0x0501, 0x0503, 0x0503, 0x0505, 0x0505, 0x0507, 0x0507, 0x0509, 0x0509,
    0x050B, 0x050B, 0x050D, 0x050D, 0x050F, 0x050F, 0x0511, 0x0511, 0x0513, 0x0513, 0x0515, 0x0515,
    0x0517, 0x0517, 0x0519, 0x0519, 0x051B, 0x051B, 0x051D, 0x051D, 0x051F, 0x051F, 0x0521, 0x0521,
    0x0523, 0x0523, 0x0525, 0x0525, 0x0527, 0x0527, 0x0529, 0x0529, 0x052B, 0x052B, 0x052D, 0x052D,
    0x052F, 0x1E00, 0x1E94, 0x1E01, 0x1E01, 0x1E03, 0x1E03, 0x1E05, 0x1E05, 0x1E07, 0x1E07, 0x1E09,
    0x1E09, 0x1E0B, 0x1E0B, 0x1E0D, 0x1E0D, 0x1E0F, 0x1E0F, 0x1E11, 0x1E11, 0x1E13, 0x1E13, 0x1E15,
    0x1E15, 0x1E17, 0x1E17, 0x1E19, 0x1E19, 0x1E1B, 0x1E1B, 0x1E1D, 0x1E1D, 0x1E1F, 0x1E1F, 0x1E21,
    0x1E21, 0x1E23, 0x1E23, 0x1E25, 0x1E25, 0x1E27, 0x1E27, 0x1E29, 0x1E29, 0x1E2B, 0x1E2B, 0x1E2D,
    0x1E2D, 0x1E2F, 0x1E2F, 0x1E31, 0x1E31, 0x1E33, 0x1E33, 0x1E35, 0x1E35, 0x1E37, 0x1E37, 0x1E39,
    0x1E39, 0x1E3B, 0x1E3B, 0x1E3D, 0x1E3D, 0x1E3F, 0x1E3F, 0x1E41, 0x1E41, 0x1E43, 0x1E43, 0x1E45,
    0x1E45, 0x1E47, 0x1E47, 0x1E49, 0x1E49, 0x1E4B, 0x1E4B, 0x1E4D, 0x1E4D, 0x1E4F, 0x1E4F, 0x1E51,
    0x1E51, 0x1E53, 0x1E53, 0x1E55, 0x1E55, 0x1E57, 0x1E57, 0x1E59, 0x1E59, 0x1E5B, 0x1E5B, 0x1E5D,
    0x1E5D, 0x1E5F, 0x1E5F, 0x1E61, 0x1E61, 0x1E63, 0x1E63, 0x1E65, 0x1E65, 0x1E67, 0x1E67, 0x1E69,
    0x1E69, 0x1E6B, 0x1E6B, 0x1E6D, 0x1E6D, 0x1E6F, 0x1E6F, 0x1E71, 0x1E71, 0x1E73, 0x1E73, 0x1E75,
    0x1E75, 0x1E77, 0x1E77, 0x1E79, 0x1E79, 0x1E7B, 0x1E7B, 0x1E7D, 0x1E7D, 0x1E7F, 0x1E7F, 0x1E81,
    0x1E81, 0x1E83, 0x1E83, 0x1E85, 0x1E85, 0x1E87, 0x1E87, 0x1E89, 0x1E89, 0x1E8B, 0x1E8B, 0x1E8D,
    0x1E8D, 0x1E8F, 0x1E8F, 0x1E91, 0x1E91, 0x1E93, 0x1E93, 0x1E95, 0x1E9E, 0x1EFE, 0x00DF, 0x1E9F,
    0x1EA1, 0x1EA1, 0x1EA3, 0x1EA3, 0x1EA5, 0x1EA5, 0x1EA7, 0x1EA7, 0x1EA9, 0x1EA9, 0x1EAB, 0x1EAB,
    0x1EAD, 0x1EAD, 0x1EAF, 0x1EAF, 0x1EB1, 0x1EB1, 0x1EB3, 0x1EB3, 0x1EB5, 0x1EB5, 0x1EB7, 0x1EB7,
    0x1EB9, 0x1EB9, 0x1EBB, 0x1EBB, 0x1EBD, 0x1EBD, 0x1EBF, 0x1EBF, 0x1EC1, 0x1EC1, 0x1EC3, 0x1EC3,
    0x1EC5, 0x1EC5, 0x1EC7, 0x1EC7, 0x1EC9, 0x1EC9, 0x1ECB, 0x1ECB, 0x1ECD, 0x1ECD, 0x1ECF, 0x1ECF,
    0x1ED1, 0x1ED1, 0x1ED3, 0x1ED3, 0x1ED5, 0x1ED5, 0x1ED7, 0x1ED7, 0x1ED9, 0x1ED9, 0x1EDB, 0x1EDB,
    0x1EDD, 0x1EDD, 0x1EDF, 0x1EDF, 0x1EE1, 0x1EE1, 0x1EE3, 0x1EE3, 0x1EE5, 0x1EE5, 0x1EE7, 0x1EE7,
    0x1EE9, 0x1EE9, 0x1EEB, 0x1EEB, 0x1EED, 0x1EED, 0x1EEF, 0x1EEF, 0x1EF1, 0x1EF1, 0x1EF3, 0x1EF3,
    0x1EF5, 0x1EF5, 0x1EF7, 0x1EF7, 0x1EF9, 0x1EF9, 0x1EFB, 0x1EFB, 0x1EFD, 0x1EFD, 0x1EFF, 0x2160,
    0x216F, 0x2170, 0x2171, 0x2172, 0x2173, 0x2174, 0x2175, 0x2176, 0x2177, 0x2178, 0x2179, 0x217A,
    0x217B, 0x217C, 0x217D, 0x217E, 0x217F, 0x24B6, 0x24CF, 0x24D0, 0x24D1, 0x24D2, 0x24D3, 0x24D4,
    0x24D5, 0x24D6, 0x24D7, 0x24D8, 0x24D9, 0x24DA, 0x24DB, 0x24DC, 0x24DD, 0x24DE, 0x24DF, 0x24E0,
    0x24E1, 0x24E2, 0x24E3, 0x24E4, 0x24E5, 0x24E6, 0x24E7, 0x24E8, 0x24E9, 0xFF21, 0xFF3A, 0xFF41,
    0xFF42, 0xFF43, 0xFF44, 0xFF45, 0xFF46, 0xFF47, 0xFF48, 0xFF49, 0xFF4A, 0xFF4B, 0xFF4C, 0xFF4D,
    0xFF4E, 0xFF4F, 0xFF50, 0xFF51, 0xFF52, 0xFF53, 0xFF54, 0xFF55, 0xFF56, 0xFF57, 0xFF58, 0xFF59,
    0xFF5A,
};


// Sets of the 'uset' tables, as first/last pairs: 0 letters, 1 digits, 2 the
// characters of words (letters, digits, underscore), 3 white space.
const uint16_t kSetLetters[] = { 0x0041, 0x005A, 0x0061, 0x007A, 0x00AA, 0x00AA, 0x00B5, 0x00B5,
                                 0x00BA, 0x00BA, 0x00C0, 0x00D6, 0x00D8, 0x00F6, 0x00F8, 0x024F,
                                 0x0370, 0x03FF, 0x0400, 0x052F, 0x1E00, 0x1EFF, 0xFF21, 0xFF3A,
                                 0xFF41, 0xFF5A };
// The pairs of each set must ascend without overlap, since IsInSet gives up at the first range
// that starts above the code.
const uint16_t kSetDigits[] = { 0x0030, 0x0039, 0xFF10, 0xFF19 };
const uint16_t kSetWord[] = { 0x0030, 0x0039, 0x0041, 0x005A, 0x005F, 0x005F, 0x0061, 0x007A,
                              0x00AA, 0x00AA, 0x00B5, 0x00B5, 0x00BA, 0x00BA, 0x00C0, 0x00D6,
                              0x00D8, 0x00F6, 0x00F8, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F,
                              0x1E00, 0x1EFF, 0xFF10, 0xFF19, 0xFF21, 0xFF3A, 0xFF41, 0xFF5A };
// Covers the control codes from tab to carriage return, the space, the no-break space, the run
// from 0x2000 to 0x200B and the ideographic space.
const uint16_t kSetSpace[] = { 0x0009, 0x000D, 0x0020, 0x0020, 0x00A0, 0x00A0, 0x2000, 0x200B,
                               0x3000, 0x3000 };

// Reads the 16-bit word number `index` in host order, so index 3 means bytes 6 and 7. Copying
// instead of casting puts no demand on the alignment of p. There is no bounds check: callers rely
// on the table having been checked.
uint16_t Word(const uint8_t* p, int32_t index)
{
    uint16_t w;
    std::memcpy(&w, p + 2 * size_t(index), 2);
    return w;
}

Handle HandleOfWords(const std::vector<uint16_t>& words)
{
    // The words are copied as they lie in memory, so built-in tables are in host order from the
    // start and do not pass through IntlTableFromStored. The caller owns the new handle.
    VMemoryMgr* mm = StringMemoryMgr();
    return mm != nullptr ? mm->NewHandleFromBytes(words.data(), int32_t(words.size() * 2)) : nullptr;
}

// A single-byte decoding table over the identity of the lower half.
std::vector<uint16_t> DecodingTable(const char16_t* high)
{
    // One leading word and 256 codes. The leading 1 is the longest byte sequence of the set;
    // Decode takes it as the sign for direct indexing, with byte b at word 1 + b.
    std::vector<uint16_t> w(257);
    w[0] = 1;
    for (int b = 0; b < 256; ++b)
        w[1 + b] = b < 128 ? uint16_t(b) : uint16_t(high[b - 128]);
    return w;
}

// The inverse of a single-byte decoding table: ranges of codes (from 128 up) with a
// 2-byte entry each; codes without a byte inside a range get a zero entry.
std::vector<uint16_t> EncodingTable(const char16_t* high)
{
    struct Pair {
        uint16_t code;
        uint8_t byte;
    };
    // Codes below 128 are left out, because EncodeOne answers them itself without looking at a
    // table.
    std::vector<Pair> pairs;
    for (int b = 128; b < 256; ++b)
        if (high[b - 128] >= 128)
            pairs.push_back({ uint16_t(high[b - 128]), uint8_t(b) });
    // The ranges below are formed from neighbours, which works only when the codes ascend; the
    // byte order of the source table does not provide that.
    std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.code < y.code; });
    // Word 0 is the longest byte sequence, 1 here, and word 1 the number of ranges, counted up as
    // each range is finished.
    std::vector<uint16_t> w { 1, 0 };
    size_t i = 0;
    while (i < pairs.size()) {
        // A range runs while the next code is at most 8 away, so that sparse codes do
        // not cost a range each nor a long run of empty entries.
        size_t j = i;
        // In Windows-1252 the codes 0x2013 to 0x2026 make one range of 20 entries, 12 of them
        // used: the widest step inside is 4. The next code, 0x2030, is 10 away and starts a new
        // range.
        while (j + 1 < pairs.size() && pairs[j + 1].code - pairs[j].code <= 8)
            ++j;
        uint16_t first = pairs[i].code, last = pairs[j].code;
        w.push_back(first);
        w.push_back(last);
        size_t base = w.size();
        w.resize(base + (last - first + 1), 0);
        for (size_t k = i; k <= j; ++k) {
            // The entry is a byte sequence, not a number: the byte has to come first in memory on
            // every host, and the zero after it ends the sequence. Storing the byte as a 16-bit
            // value would reverse the two on a big-endian machine.
            uint8_t entry[2] = { pairs[k].byte, 0 };
            uint16_t value;
            std::memcpy(&value, entry, 2);
            w[base + (pairs[k].code - first)] = value;
        }
        ++w[1];
        i = j + 1;
    }
    return w;
}

std::vector<uint16_t> SetTable(const uint16_t* pairs, size_t count)
{
    // `count` is in words, two to a range, so the four words of the digits give a leading 2
    // followed by the pairs unchanged.
    std::vector<uint16_t> w { uint16_t(count / 2) };
    w.insert(w.end(), pairs, pairs + count);
    return w;
}

OSType TableType(int32_t index)
{
    // The order has to match the manager's table indexes. The four sets share one type and differ
    // by resource id alone, which Load derives from the index.
    static const OSType kTypes[VIntlMgr::kTableCount] = {
        "macu"_os, "umac"_os, "winu"_os, "uwin"_os, "lwrn"_os, "lwra"_os,
        "uprn"_os, "upra"_os, "uset"_os, "uset"_os, "uset"_os, "uset"_os,
    };
    return kTypes[index];
}

// Checks that a table's counts stay inside its handle, so that the walkers below may
// trust them.
bool TableIsSound(int32_t index, Handle h)
{
    VMemoryMgr* mm = StringMemoryMgr();
    if (h == nullptr || *h == nullptr || mm == nullptr)
        return false;
    // An odd last byte is not counted. The arithmetic is done in 64 bits so that large counts read
    // from the table cannot wrap around and pass the checks.
    int64_t words = int64_t(mm->GetHandleSize(h)) / 2;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    if (words < 1)
        return false;
    switch (index) {
    case VIntlMgr::kTableMacu:
    case VIntlMgr::kTableWinu: {
        int32_t n = Word(p, 0);
        // Four bytes is the limit for one character because EncodeN collects a character in a
        // buffer of that size.
        if (n < 1 || n > 4)
            return false;
        // The single-byte form has no entry count: it is the leading word and one code for each of
        // the 256 bytes.
        if (n == 1)
            return words >= 257;
        // An entry is the code word followed by the byte sequence, padded to whole words: 2 words
        // for sequences of up to 2 bytes, 3 words for up to 3 or 4. Ten two-byte entries therefore
        // need 2 + 10 * 2 = 22 words.
        int64_t entryWords = 1 + (n + 1) / 2;
        return words >= 2 && words >= 2 + int64_t(Word(p, 1)) * entryWords;
    }
    case VIntlMgr::kTableUmac:
    case VIntlMgr::kTableUwin: {
        int32_t n = Word(p, 0);
        if (n < 1 || n > 4 || words < 2)
            return false;
        int64_t entryWords = (n + 1) / 2;
        int64_t at = 2;
        for (int32_t r = 0, ranges = Word(p, 1); r < ranges; ++r) {
            // The two bounds must lie inside the table before they are read; the entries they
            // announce are checked after the advance below.
            if (at + 2 > words)
                return false;
            int32_t first = Word(p, int32_t(at)), last = Word(p, int32_t(at + 1));
            if (last < first)
                return false;
            // Steps over the bounds and one entry per code. A single-byte range from 0x2013 to
            // 0x2026 takes 2 + 20 = 22 words.
            at += 2 + int64_t(last - first + 1) * entryWords;
            if (at > words)
                return false;
        }
        return true;
    }
    case VIntlMgr::kTableLwrn:
    case VIntlMgr::kTableLwra:
    case VIntlMgr::kTableUprn:
    case VIntlMgr::kTableUpra: {
        int64_t at = 1;
        for (int32_t r = 0, ranges = Word(p, 0); r < ranges; ++r) {
            if (at + 2 > words)
                return false;
            int32_t first = Word(p, int32_t(at)), last = Word(p, int32_t(at + 1));
            if (last < first)
                return false;
            // Case tables hold one result word per code, so a range costs its length and the two
            // bounds.
            at += 2 + (last - first + 1);
            if (at > words)
                return false;
        }
        return true;
    }
    default:
        // A set has no entries besides the bounds: the count and two words for each range.
        return words >= 1 + 2 * int64_t(Word(p, 0));
    }
}

// Locks a table for one call when it was not locked already.
class TableAccess {
public:
    // A missing table or memory manager leaves Bytes() null, which callers have to test before
    // using At.
    explicit TableAccess(Handle h) : fHandle(h), fMemory(gMemoryMgr)
    {
        if (fHandle == nullptr || *fHandle == nullptr || fMemory == nullptr)
            return;
        // Remembers whether the lock is this object's own. EncodeN holds one access over the whole
        // run while EncodeOne opens another for each character; the inner one finds the handle
        // locked and must not unlock it under the outer one.
        fLockedHere = !fMemory->IsHandleLocked(fHandle);
        if (fLockedHere)
            fMemory->LockHandle(fHandle);
        // The address is taken after the lock, since it is valid only as long as the block cannot
        // move.
        fBytes = reinterpret_cast<const uint8_t*>(*fHandle);
    }
    ~TableAccess()
    {
        if (fLockedHere)
            fMemory->UnlockHandle(fHandle);
    }
    // A copy would unlock the same handle a second time, so copying is ruled out.
    TableAccess(const TableAccess&) = delete;
    TableAccess& operator=(const TableAccess&) = delete;

    const uint8_t* Bytes() const { return fBytes; }
    uint16_t At(int32_t index) const { return Word(fBytes, index); }

private:
    Handle fHandle;
    VMemoryMgr* fMemory;
    bool fLockedHere = false;
    const uint8_t* fBytes = nullptr;
};


// Pairs an exact, case-sensitive locale name with its identifier. Names with a territory and bare
// language names share one table, which is how UserDefaultLanguage can search it twice with a
// shortened name.
struct LanguageName {
    const char* name;
    int32_t language;
};

// Locale names (language, or language and territory) and their Windows language
// identifiers.
const LanguageName kLocaleLanguages[] = {
    { "en_US", 1033 }, { "en_GB", 2057 }, { "en_AU", 3081 }, { "en_CA", 4105 }, { "en_NZ", 5129 },
    { "en_IE", 6153 }, { "fr_FR", 1036 }, { "fr_BE", 2060 }, { "fr_CA", 3084 }, { "fr_CH", 4108 },
    { "de_DE", 1031 }, { "de_CH", 2055 }, { "de_AT", 3079 }, { "it_IT", 1040 }, { "it_CH", 2064 },
    { "es_ES", 3082 }, { "es_MX", 2058 }, { "pt_BR", 1046 }, { "pt_PT", 2070 }, { "nl_NL", 1043 },
    { "nl_BE", 2067 }, { "zh_CN", 2052 }, { "zh_TW", 1028 }, { "zh_HK", 3076 }, { "en", 1033 },
    { "fr", 1036 }, { "de", 1031 }, { "it", 1040 }, { "es", 3082 }, { "pt", 2070 },
    { "nl", 1043 }, { "sv", 1053 }, { "da", 1030 }, { "nb", 1044 }, { "no", 1044 },
    { "fi", 1035 }, { "is", 1039 }, { "ca", 1027 }, { "eu", 1069 }, { "zh", 2052 },
    { "ja", 1041 }, { "ko", 1042 }, { "ru", 1049 }, { "uk", 1058 }, { "bg", 1026 },
    { "pl", 1045 }, { "cs", 1029 }, { "sk", 1051 }, { "hu", 1038 }, { "hr", 1050 },
    { "sl", 1060 }, { "ro", 1048 }, { "el", 1032 }, { "tr", 1055 }, { "he", 1037 },
    { "ar", 1025 }, { "fa", 1065 }, { "th", 1054 }, { "vi", 1066 }, { "et", 1061 },
    { "lv", 1062 }, { "lt", 1063 },
};

} // namespace

// Builds a fresh handle from the arrays above at each call, and the caller owns it. The result is
// null for an unknown type, for a set id outside 0 to 3 and when there is no memory manager.
Handle IntlTableGet(OSType type, int16_t id)
{
    // The built-in tables are those of script 0 and of language 0 (the fallback of
    // every language).
    if (id != 0 && type != "uset"_os)
        return nullptr;
    switch (type) {
    case "macu"_os:
        return HandleOfWords(DecodingTable(kMacRomanHighToUnicode));
    case "winu"_os:
        return HandleOfWords(DecodingTable(kWindows1252High));
    case "umac"_os:
        return HandleOfWords(EncodingTable(kMacRomanHighToUnicode));
    case "uwin"_os:
        return HandleOfWords(EncodingTable(kWindows1252High));
    // Both variants of a case mapping get the same built-in content; they can differ only when
    // resources supply them.
    case "uprn"_os:
    case "upra"_os:
        return HandleOfWords(std::vector<uint16_t>(std::begin(kUpperTable), std::end(kUpperTable)));
    case "lwrn"_os:
    case "lwra"_os:
        return HandleOfWords(std::vector<uint16_t>(std::begin(kLowerTable), std::end(kLowerTable)));
    case "uset"_os:
        switch (id) {
        case 0: return HandleOfWords(SetTable(kSetLetters, std::size(kSetLetters)));
        case 1: return HandleOfWords(SetTable(kSetDigits, std::size(kSetDigits)));
        case 2: return HandleOfWords(SetTable(kSetWord, std::size(kSetWord)));
        case 3: return HandleOfWords(SetTable(kSetSpace, std::size(kSetSpace)));
        default: return nullptr;
        }
    default:
        return nullptr;
    }
}

// Takes the user's language from the environment variables for locale. A locale that is not in the
// table, such as "C", ends in the built-in default language.
int32_t UserDefaultLanguage()
{
    const char* value = nullptr;
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        value = std::getenv(name);
        // A variable that is set but empty counts as unset, so the next name is tried.
        if (value != nullptr && value[0] != 0)
            break;
        value = nullptr;
    }
    if (value == nullptr)
        return kIntlDefaultLanguage;
    // "ll_CC.codeset@modifier": try "ll_CC", then "ll".
    char locale[8] = { };
    size_t n = 0;
    // Copies at most 7 characters into the zeroed buffer, which leaves the terminating zero in
    // place for strcmp.
    while (value[n] != 0 && value[n] != '.' && value[n] != '@' && n < sizeof locale - 1) {
        locale[n] = value[n];
        ++n;
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (const LanguageName& entry : kLocaleLanguages)
            if (std::strcmp(entry.name, locale) == 0)
                return entry.language;
        // For "de_LU.UTF-8" the first pass looks for "de_LU" and finds nothing; the name is then
        // cut to "de", which gives 1031. In the second pass the underscore is gone and the loop
        // ends. A name without an underscore in third place gets one pass.
        if (n > 2 && locale[2] == '_')
            locale[2] = 0;
        else
            break;
    }
    return kIntlDefaultLanguage;
}

// Maps a language identifier to the script number that selects the byte conversion tables: 1033
// gives 0, 1041 gives 1, 1049 gives 8. An unlisted language gives -1, and Load then forms a table
// id of its own.
int32_t ScriptForLanguage(int32_t language)
{
    static const int32_t kScript0[] = {
        1027, 1030, 1031, 1033, 1034, 1035, 1036, 1040, 1043, 1044, 1046, 1052, 1053, 1057, 1069, 1078,
        2055, 2057, 2058, 2060, 2064, 2067, 2068, 2070, 2077, 3079, 3081, 3082, 3084, 4103, 4105, 4106,
        4108, 5127, 5129, 5130, 5132, 6153, 6154, 7177, 7178, 8201, 8202, 9225, 9226, 10249, 10250,
        11273, 11274, 12298, 13322, 14346, 15370, 16394, 17418, 18442, 19466, 20490,
    };
    struct Group {
        int32_t script;
        std::initializer_list<int32_t> languages;
    };
    static const Group kOthers[] = {
        { 1, { 1041 } },
        { 2, { 1028, 4100 } },
        { 3, { 2052, 3076 } },
        { 4, { 1042, 2066 } },
        { 5, { 1025, 1065, 2049, 3073, 4097, 5121, 6145, 7169, 8193, 9217, 10241, 11265, 12289, 13313,
               14337, 15361, 16385 } },
        { 6, { 1037 } },
        { 7, { 1032 } },
        { 8, { 1026, 1049, 1058, 1059, 3098 } },
        { 9, { 1029, 1038, 1045, 1051, 1061, 1062, 1063, 2074 } },
        { 10, { 1050, 1060 } },
        { 11, { 1039, 1080 } },
        { 13, { 1048 } },
        { 14, { 1054 } },
        { 15, { 1066 } },
        { 16, { 1055 } },
    };
    for (int32_t l : kScript0)
        if (l == language)
            return 0;
    for (const Group& g : kOthers)
        for (int32_t l : g.languages)
            if (l == language)
                return g.script;
    return -1;
}

// Takes a language number from 1 to 101; anything outside gives 1. No number stands in more than
// one list, so the order of the tests does not matter. Numbers that match none of them, such as 9,
// fall through to 0.
int32_t CharsetForLanguage(int32_t p)
{
    if (p <= 0 || p > 101)
        return 1;
    auto in = [p](std::initializer_list<int32_t> values) {
        for (int32_t v : values)
            if (v == p)
                return true;
        return false;
    };
    if (in({ 1, 32, 41 }))
        return 178;
    if (in({ 2, 25, 34, 35, 44, 55, 63, 64, 68, 80 }))
        return 204;
    if (p == 4)
        return 136;
    if (in({ 5, 14, 21, 24, 26, 27, 36, 37, 38, 39, 67 }))
        return 238;
    if (p == 8)
        return 161;
    if (p == 13)
        return 177;
    if (p == 17)
        return 128;
    if (p == 18)
        return 129;
    if (p == 30)
        return 222;
    if (p == 31 || p == 42)
        return 163;
    if (in({ 23, 40, 46, 48, 49, 50, 51, 52, 53, 58, 59, 60, 61, 66, 81, 82, 83, 84, 85, 91, 92, 93, 94,
             95, 98, 99, 100 }))
        return 1;
    return 0;
}

VIntlMgr::VIntlMgr() = default;

// The manager owns its tables, and entries are null where Load stopped early. At shutdown the
// memory manager may already be gone, in which case the handles are just forgotten.
VIntlMgr::~VIntlMgr()
{
    for (Handle& h : fTables) {
        if (h != nullptr && gMemoryMgr != nullptr)
            gMemoryMgr->DisposeHandle(h);
        h = nullptr;
    }
}

// Sets the language and fills the empty table places, stopping with kIntlTableMissing at the first
// table that cannot be had. Tables found before that stay adopted and the language stays set, so a
// following call with another language only fills the places still empty.
int32_t VIntlMgr::Load(int32_t language)
{
    if (language == -2)
        language = 0;
    // 0, -1 and -2 all mean the user's own language, so fLanguage ends up holding a real
    // identifier.
    if (language == 0 || language == -1)
        language = UserDefaultLanguage();
    // The collator depends on the language alone and is kept when the same language is loaded
    // again.
    if (fCollator == nullptr || language != fLanguage)
        fCollator = std::make_unique<SystemCollator>(LocaleForLanguage(language));
    fLanguage = language;
    int32_t script = ScriptForLanguage(language);
    // Without a known script the id comes from the low ten bits of the language, its primary part,
    // with 0x400 set. Language 2087 (0x0827) gives 0x0427, so the territory variants of one
    // language share their tables.
    if (script < 0)
        script = (language & 0x3FF) | 0x400;
    for (int32_t i = 0; i < kTableCount; ++i) {
        if (fTables[i] != nullptr)
            continue;
        // The id depends on the kind of table: the four byte conversions go by script, the four
        // case mappings by language, and the sets by their own number from 0 to 3.
        int16_t id;
        if (i <= kTableUwin)
            id = int16_t(script);
        else if (i <= kTableUpra)
            id = int16_t(language);
        else
            id = int16_t(i - kTableSet0);
        Handle h = IntlTableFetch(TableType(i), id);
        // A language without case tables of its own uses those of language 0. The byte conversions
        // have no such fallback, because those of another script would yield wrong characters.
        if (h == nullptr && i >= kTableLwrn && i <= kTableUpra)
            h = IntlTableFetch(TableType(i), 0);
        // AdoptTable takes the handle only when it succeeds; after a refusal it is still ours to
        // dispose of, and the table counts as missing.
        if (h != nullptr && !AdoptTable(TableIndex(i), h)) {
            gMemoryMgr->DisposeHandle(h);
            h = nullptr;
        }
        if (h == nullptr)
            return kIntlTableMissing;
    }
    return 0;
}

// Puts h in the given place and takes ownership of it. On false the old table stays and h remains
// the caller's. The check comes first, so a bad table cannot displace a working one.
bool VIntlMgr::AdoptTable(TableIndex index, Handle h)
{
    if (index < 0 || index >= kTableCount || !TableIsSound(index, h))
        return false;
    // Adopting the handle already in place must not dispose of it, hence the second comparison.
    if (fTables[index] != nullptr && fTables[index] != h)
        gMemoryMgr->DisposeHandle(fTables[index]);
    fTables[index] = h;
    return true;
}

// Converts up to `count` bytes and moves `in` and `out` past what was done, so a caller can
// continue with the next buffer. False means that the output filled up while input was left. Bytes
// from 128 up that the table does not know are skipped without a trace in the output.
bool VIntlMgr::Decode(TableIndex table, const uint8_t*& in, char16_t*& out, char16_t* outLimit,
                      int32_t count) const
{
    TableAccess t(fTables[table]);
    const uint8_t* end = in + count;
    int32_t n = t.Bytes() != nullptr ? t.At(0) : 1;
    while (in < end) {
        // Tested before a character is looked at. A round writes at most one unit and `in` has not
        // moved yet, so the caller resumes at a whole character.
        if (out >= outLimit)
            return false;
        uint8_t b = *in;
        if (b < 128 || t.Bytes() == nullptr) {
            // Without a table only the lower half is known.
            if (b < 128)
                *out++ = b;
            ++in;
            continue;
        }
        // In a single-byte table each byte has a code and nothing needs to be searched.
        if (n == 1) {
            *out++ = t.At(1 + b);
            ++in;
            continue;
        }
        // Multi-byte table: binary search of the entry whose sequence starts the input.
        int32_t entryWords = 1 + (n + 1) / 2;
        // The search relies on entries sorted by their byte sequences, compared as unsigned bytes.
        // TableIsSound checks the counts but not this order.
        int32_t lo = 0, hi = int32_t(t.At(1)) - 1;
        bool found = false;
        while (lo <= hi && !found) {
            int32_t mid = lo + (hi - lo) / 2;
            // Word 2 + mid * entryWords holds the code and the sequence follows it. With 2-word
            // entries, entry 3 has its code at word 8 and its sequence at byte 18.
            const uint8_t* seq = t.Bytes() + 2 * (2 + size_t(mid) * entryWords + 1);
            // Sequences shorter than n are padded with zeros, so the first zero ends them and one
            // table can mix lengths.
            int32_t seqLength = 0;
            while (seqLength < n && seq[seqLength] != 0)
                ++seqLength;
            int32_t cmp = 0;
            for (int32_t k = 0; k < seqLength && cmp == 0; ++k) {
                // Past the end of the input the value is -1, lower than any byte, so a sequence
                // cut off by the end cannot match.
                int32_t c = in + k < end ? in[k] : -1;
                cmp = c - seq[k];
            }
            // An empty sequence would match any input and consume nothing, leaving the outer loop
            // at the same byte; it is passed over instead.
            if (cmp == 0 && seqLength > 0) {
                *out++ = t.At(2 + mid * entryWords);
                in += seqLength;
                found = true;
            } else if (cmp < 0) {
                hi = mid - 1;
            } else {
                lo = mid + 1;
            }
        }
        // An unknown byte is dropped alone, and the byte after it is tried as the start of a
        // character.
        if (!found)
            ++in;
    }
    return true;
}

// Writes the byte sequence of one code to `out`, which needs room for the table's longest
// sequence, up to 4 bytes, and returns its length. 0 means that the code has no form in this set.
// The lower half works even without a table.
int32_t VIntlMgr::EncodeOne(TableIndex table, char16_t code, uint8_t* out) const
{
    if (code < 128) {
        out[0] = uint8_t(code);
        return 1;
    }
    TableAccess t(fTables[table]);
    if (t.Bytes() == nullptr)
        return 0;
    int32_t n = t.At(0);
    int32_t entryWords = (n + 1) / 2;
    int32_t at = 2;
    for (int32_t r = 0, ranges = t.At(1); r < ranges; ++r) {
        int32_t first = t.At(at), last = t.At(at + 1);
        if (code >= first && code <= last) {
            // With single-byte entries and a range at word 2 that starts at 0x2013, code 0x2014
            // has its entry at word 2 + 2 + 1 = 5, that is byte 10.
            const uint8_t* entry = t.Bytes() + 2 * (size_t(at) + 2 + size_t(code - first) * entryWords);
            int32_t written = 0;
            // A zero byte ends a short sequence. An unused entry is zero from its first byte, so a
            // gap inside a range gives 0 just like a code outside all ranges.
            while (written < n && entry[written] != 0) {
                out[written] = entry[written];
                ++written;
            }
            return written;
        }
        at += 2 + (last - first + 1) * entryWords;
    }
    return 0;
}

// Serves both the counted and the zero-terminated form. Codes without a byte form are dropped and
// do not make the call fail. On false, `in` stands at the first unit that was not written, and
// `out` behind the last whole character.
bool VIntlMgr::EncodeN(TableIndex table, const char16_t*& in, uint8_t*& out, uint8_t* outLimit, int32_t count,
                       bool stopAtZero) const
{
    TableAccess t(fTables[table]); // one lock for the whole call
    // With stopAtZero the count plays no part and the zero unit alone ends the loop.
    for (int32_t i = 0; i < count || stopAtZero; ++i) {
        // The terminator is tested before the room, so text that fills the buffer exactly still
        // succeeds. The zero itself is not written; the caller adds it.
        if (stopAtZero && *in == 0)
            return true;
        uint8_t bytes[4];
        int32_t n = EncodeOne(table, *in, bytes);
        // The length is compared first, so a multi-byte character is written whole or not at all.
        // In the zero-terminated form a full buffer also stops the run at a code that would
        // produce no bytes.
        if (outLimit - out < n || (stopAtZero && out >= outLimit))
            return false;
        std::memcpy(out, bytes, size_t(n));
        out += n;
        ++in;
    }
    return true;
}

char16_t VIntlMgr::MacCharToUni(uint8_t byte) const
{
    const uint8_t* in = &byte;
    // The code stays 0 when Decode produces nothing, as for an upper-half byte without a table or
    // the lone first byte of a longer sequence.
    char16_t code = 0, *out = &code;
    Decode(kTableMacu, in, out, out + 1, 1);
    return code;
}

char16_t VIntlMgr::AnsiCharToUni(uint8_t byte) const
{
    const uint8_t* in = &byte;
    char16_t code = 0, *out = &code;
    Decode(kTableWinu, in, out, out + 1, 1);
    return code;
}

bool VIntlMgr::MacToUni(const uint8_t*& in, char16_t*& out, char16_t* outLimit, int32_t count) const
{
    return Decode(kTableMacu, in, out, outLimit, count);
}

bool VIntlMgr::AnsiToUni(const uint8_t*& in, char16_t*& out, char16_t* outLimit, int32_t count) const
{
    return Decode(kTableWinu, in, out, outLimit, count);
}

int32_t VIntlMgr::UniToMac(char16_t code, uint8_t* out) const { return EncodeOne(kTableUmac, code, out); }

int32_t VIntlMgr::UniToAnsi(char16_t code, uint8_t* out) const { return EncodeOne(kTableUwin, code, out); }

bool VIntlMgr::UniToMacN(const char16_t*& in, uint8_t*& out, uint8_t* outLimit, int32_t count) const
{
    return EncodeN(kTableUmac, in, out, outLimit, count, false);
}

bool VIntlMgr::UniToAnsiN(const char16_t*& in, uint8_t*& out, uint8_t* outLimit, int32_t count) const
{
    return EncodeN(kTableUwin, in, out, outLimit, count, false);
}

// Converts up to the zero unit, which must be there since no count limits the reading. The 0
// passed as count has no effect in this form.
bool VIntlMgr::UniToMacZ(const char16_t*& in, uint8_t*& out, uint8_t* outEnd) const
{
    return EncodeN(kTableUmac, in, out, outEnd, 0, true);
}

// Tells whether a code belongs to set 0 to 3; another set number or a missing table gives false.
bool VIntlMgr::IsInSet(int32_t set, char16_t code) const
{
    if (set < 0 || set > 3)
        return false;
    TableAccess t(fTables[kTableSet0 + set]);
    if (t.Bytes() == nullptr)
        return false;
    for (int32_t r = 0, ranges = t.At(0); r < ranges; ++r) {
        // For the digits, 0x0041 lies above the first range and below the start of the second at
        // 0xFF10, so the search ends there with false.
        if (code < t.At(1 + 2 * r))
            return false;
        if (code <= t.At(2 + 2 * r))
            return true;
    }
    return false;
}

// Replaces codes in place, one for one, so the length of the text cannot change; a character whose
// other case needs two letters, such as 0x00DF, stays as it is. The result is true even without a
// table, when the codes are left alone.
bool VIntlMgr::MapCase(TableIndex table, char16_t* codes, int32_t count) const
{
    TableAccess t(fTables[table]);
    if (t.Bytes() == nullptr)
        return true;
    int32_t ranges = t.At(0);
    for (int32_t i = 0; i < count; ++i) {
        char16_t code = codes[i];
        int32_t at = 1;
        for (int32_t r = 0; r < ranges; ++r) {
            int32_t first = t.At(at), last = t.At(at + 1);
            // The ranges ascend, so no later one can contain the code and it keeps its value.
            if (code < first)
                break;
            if (code <= last) {
                // In the built-in upper-case table, 0x0062 falls into the first range at word 1.
                // Its offset is 1, so the result is word 1 + 2 + 1 = 4, which holds 0x0042.
                codes[i] = t.At(at + 2 + (code - first));
                break;
            }
            // The first range of that table has 26 results, so the next one starts at word 1 + 2 +
            // 26 = 29.
            at += 2 + (last - first + 1);
        }
    }
    return true;
}

bool VIntlMgr::ToUppercase(char16_t* codes, int32_t count, bool variant) const
{
    return MapCase(variant ? kTableUpra : kTableUprn, codes, count);
}

bool VIntlMgr::ToLowercase(char16_t* codes, int32_t count, bool variant) const
{
    return MapCase(variant ? kTableLwra : kTableLwrn, codes, count);
}

char16_t VIntlMgr::UppercaseOf(char16_t code) const
{
    MapCase(kTableUprn, &code, 1);
    return code;
}

// Creates the collator at first use when Load has not run. A negative fLanguage stands for no
// language chosen yet and is replaced by the user's own.
const SystemCollator& VIntlMgr::OpenCollator() const
{
    if (fCollator == nullptr)
        fCollator = std::make_unique<SystemCollator>(LocaleForLanguage(fLanguage < 0 ? UserDefaultLanguage() : fLanguage));
    return *fCollator;
}

int32_t VIntlMgr::CompareChars(char16_t x, char16_t y, bool exact) const
{
    // Equal codes need no collator, which spares the creation of one as well.
    if (x == y)
        return 0;
    return Collator().Compare(&x, 1, &y, 1, exact);
}

// Compares by the collator's order, with an optional wildcard that counts only as the last unit of
// b. With '*' as the wildcard, "abcd" against "ab*" compares "ab" with "ab" and gives equality. If
// a is shorter than the part before the wildcard, the texts are compared whole and the wildcard is
// an ordinary character.
int32_t VIntlMgr::CompareUniChars(const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength,
                                  bool exact) const
{
    aLength = aLength < 0 ? 0 : aLength;
    bLength = bLength < 0 ? 0 : bLength;
    if (fWildcardsOn && bLength > 0 && b[bLength - 1] == fWildcard && aLength >= bLength - 1)
        return Collator().Compare(a, bLength - 1, b, bLength - 1, exact);
    return Collator().Compare(a, aLength, b, bLength, exact);
}


// Builds a sort key for comparing without a call per pair. The answer is -1 for a null string and
// for one ending in an active wildcard, because neither the null order nor a prefix match can be
// expressed by a plain key; such values have to go through CompareStrings.
int32_t VIntlMgr::CompareKey(const VString& s, bool exact, uint8_t* out, int32_t room) const
{
    if (s.IsNull())
        return -1;
    VUniCharsView u(s);
    if (fWildcardsOn && u.Length() > 0 && u.Chars()[u.Length() - 1] == fWildcard)
        return -1;
    return Collator().SortKeyInto(u.Chars(), u.Length(), exact, out, room);
}

int32_t VIntlMgr::CompareStrings(const VString* a, const VString* b, bool exact) const
{
    // A missing pointer and a null string are treated alike: two of them are equal, and one of
    // them sorts before any text, even an empty one.
    bool aNull = a == nullptr || a->IsNull();
    bool bNull = b == nullptr || b->IsNull();
    if (aNull || bNull)
        return aNull && bNull ? 0 : (aNull ? -1 : 1);
    VUniCharsView ua(*a), ub(*b);
    return CompareUniChars(ua.Chars(), ua.Length(), ub.Chars(), ub.Length(), exact);
}

namespace {

// The bytes 0x12 0x34 give 0x1234 on every host, which is why the stored form is read through this
// and not by a copy.
uint16_t BigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

} // namespace

// Brings a stored big-endian table into host order in place and checks its structure along the
// way. It must run exactly once on a table: on a little-endian host a second run would swap the
// words back. After false the bytes may be half converted and are of no further use.
bool IntlTableFromStored(OSType type, uint8_t* bytes, int32_t size)
{
    if (bytes == nullptr || size < 2)
        return false;
    const int64_t words = size / 2;
    // Turns word `index` into host order; false past the end.
    auto fix = [&](int64_t index) {
        if (index < 0 || index >= words)
            return false;
        uint16_t v = BigEndian16(bytes + 2 * index);
        std::memcpy(bytes + 2 * index, &v, 2);
        return true;
    };
    // Reads host order, so it makes sense only for a word that `fix` has already turned. Each
    // count and bound below is therefore fixed first and used afterwards.
    auto at = [&](int64_t index) { return Word(bytes, int32_t(index)); };
    switch (type) {
    case "macu"_os:
    case "winu"_os: {
        if (!fix(0))
            return false;
        int32_t n = at(0);
        if (n == 1) {
            for (int64_t i = 1; i <= 256; ++i)
                if (!fix(i))
                    return false;
            return true;
        }
        if (n < 1 || n > 4 || !fix(1))
            return false;
        // Each entry: the code (a word), then the byte sequence (bytes, kept).
        int64_t entryWords = 1 + (n + 1) / 2;
        for (int64_t e = 0, count = at(1); e < count; ++e) {
            int64_t first = 2 + e * entryWords;
            // The whole entry has to fit before its code is turned. Its byte sequence is left
            // alone because the order of those bytes is the data itself.
            if (first + entryWords > words || !fix(first))
                return false;
        }
        return true;
    }
    case "umac"_os:
    case "uwin"_os: {
        if (!fix(0) || !fix(1))
            return false;
        int32_t n = at(0);
        if (n < 1 || n > 4)
            return false;
        // The entries of a range are byte sequences and stay as they are.
        int64_t entryWords = (n + 1) / 2;
        int64_t pos = 2;
        for (int64_t r = 0, ranges = at(1); r < ranges; ++r) {
            // Evaluated from left to right: both bounds are in host order by the time they are
            // compared. An inverted range would make the step below shrink or go backwards.
            if (!fix(pos) || !fix(pos + 1) || at(pos + 1) < at(pos))
                return false;
            pos += 2 + int64_t(at(pos + 1) - at(pos) + 1) * entryWords;
            if (pos > words)
                return false;
        }
        return true;
    }
    case "lwrn"_os:
    case "lwra"_os:
    case "uprn"_os:
    case "upra"_os: {
        if (!fix(0))
            return false;
        int64_t pos = 1;
        for (int64_t r = 0, ranges = at(0); r < ranges; ++r) {
            if (!fix(pos) || !fix(pos + 1) || at(pos + 1) < at(pos))
                return false;
            int64_t n = at(pos + 1) - at(pos) + 1;
            // Unlike the entries of the encoding tables, the results here are 16-bit codes and
            // have to be turned one by one.
            for (int64_t k = 0; k < n; ++k)
                if (!fix(pos + 2 + k))
                    return false;
            pos += 2 + n;
        }
        return true;
    }
    case "uset"_os: {
        if (!fix(0))
            return false;
        // The count is widened before doubling, and the loop ends with false as soon as it runs
        // past the stored words.
        for (int64_t i = 1, n = 2 * int64_t(at(0)); i <= n; ++i)
            if (!fix(i))
                return false;
        return true;
    }
    default:
        return false;
    }
}

// Prefers a resource and falls back to the built-in table. Either way the caller owns the handle
// and disposes of it through the memory manager. Null means that neither source has the table.
Handle IntlTableFetch(OSType type, int16_t id)
{
    Handle h = TbResourceGet(type, id);
    if (h == nullptr)
        return IntlTableGet(type, id);
    // Detaching cuts the handle loose from the resource file. The conversion below then changes a
    // private block, and the handle can be disposed of like any other.
    TbResourceDetach(h);
    if (TbResErrorGet() != noErr) {
        // A handle that could not be detached still belongs to the resource side, so it is
        // released there and not disposed of.
        TbResourceRelease(h);
        return IntlTableGet(type, id);
    }
    VMemoryMgr* mm = StringMemoryMgr();
    bool sound = false;
    if (mm != nullptr && *h != nullptr) {
        int64_t size = mm->GetHandleSize(h);
        // The conversion works through a plain address, so the block must not move meanwhile.
        mm->LockHandle(h);
        sound = size <= INT32_MAX && IntlTableFromStored(type, reinterpret_cast<uint8_t*>(*h), int32_t(size));
        mm->UnlockHandle(h);
    }
    if (sound)
        return h;
    // A damaged resource serves no better than a missing one.
    if (mm != nullptr)
        mm->DisposeHandle(h);
    return IntlTableGet(type, id);
}

// Fills two parallel arrays from a resource holding a 16-bit count and then, per language, a
// 4-byte number and a Pascal string. The arrays are emptied first, so after false they hold no
// entries.
bool ListLanguages(VArrayLong& numbers, VArrayString& names)
{
    numbers.SetCount(0);
    names.SetCount(0);
    Handle h = TbResourceGet("XDLN"_os, 128);
    VMemoryMgr* mm = StringMemoryMgr();
    if (h == nullptr || *h == nullptr || mm == nullptr)
        return false;
    int64_t size = mm->GetHandleSize(h);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    bool sound = size >= 2;
    // The count is signed: 0xFFFF becomes -1 and makes the resource unsound.
    int32_t count = sound ? int16_t(BigEndian16(p)) : 0;
    sound = sound && count >= 0;
    // Walk once to check that every entry lies inside the resource.
    int64_t pos = 2;
    for (int32_t i = 0; sound && i < count; ++i) {
        // Five bytes are the number and the length byte. The first test has to hold before the
        // length byte is read for the second. A 7-letter name takes 12 bytes.
        sound = pos + 5 <= size && pos + 5 + p[pos + 4] <= size;
        if (sound)
            pos += 5 + p[pos + 4];
    }
    if (sound) {
        pos = 2;
        for (int32_t i = 0; i < count; ++i) {
            // The number is put together from two big-endian words; the widening before the shift
            // keeps the upper half.
            uint32_t number = uint32_t(BigEndian16(p + pos)) << 16 | BigEndian16(p + pos + 2);
            VStr<255> name;
            name.FromPString(p + pos + 4, kCharSetMac);
            numbers.AppendLong(static_cast<int32_t>(number));
            names.AppendString(name);
            pos += 5 + p[pos + 4];
        }
    }
    TbResourceRelease(h);
    return sound;
}

// ---------------------------------------------------------------------------
// Keyboards and the root of the managers.

VKeyboardInfo::VKeyboardInfo() : fName(new VText), fSecondName(new VText) { }

VKeyboardInfo::~VKeyboardInfo()
{
    delete fName;
    delete fSecondName;
}

namespace {

constexpr int16_t kEngineKeyboardDescriptions = -591;

// Never destroyed: settings objects may outlive the statics at the program's end.
std::set<const void*>& LiveKeyboardSettings()
{
    static auto* live = new std::set<const void*>;
    return *live;
}

} // namespace

// Every live settings object is registered by address, so that an address arriving as a bare
// number can be tested.
VKeyboardSettings::VKeyboardSettings() { LiveKeyboardSettings().insert(this); }

VKeyboardSettings::~VKeyboardSettings()
{
    fMappings.RemoveAll(false);
    LiveKeyboardSettings().erase(this);
}

// Compares the address with the registered ones and does not look at what it points to, so it can
// be asked about any value, null included.
bool VKeyboardSettings::IsLive(const void* address) { return LiveKeyboardSettings().count(address) != 0; }

void VKeyboardManager::TakeEngineKeyboards()
{
    if (fAskedEngine)
        return;
    // Set before the call, so the engine is asked once even if it answers with an error.
    fAskedEngine = true;
    PluginParamBlock block;
    CallEngine(kEngineKeyboardDescriptions, block);
    if (block.GetError() != 0)
        return;
    fEngineKeyboardCount = block.GetInt32(kPbArg1);
    // The engine hands over the object as a 64-bit number. It is used only if an object of this
    // program is registered at that address; otherwise the keyboards stay as they were, though the
    // count has been taken over.
    void* settings = reinterpret_cast<void*>(uintptr_t(block.Get<uint64_t>(kPbLong8)));
    if (!VKeyboardSettings::IsLive(settings))
        return;
    // Ours from here: the engine's id for it goes.
    if (gGatewayAddressServices.Installed())
        gGatewayAddressServices.Retire(block.Get<uint32_t>(kPbHandle));
    fEngineKeyboards = static_cast<VKeyboardSettings*>(settings);
}

bool VKeyboardManager::SelectLayout(int32_t language)
{
    // 0 and -2 stand for the default language here, so the comparison below works with the real
    // identifier.
    if (language == 0 || language == -2)
        language = fDefaultLanguage;
    if (language == fCurrentLanguage)
        return true;
    // No layout to load here: the language is what the rest of the program reads.
    ++fLayoutLoads;
    fCurrentLanguage = language;
    return true;
}

VIntlManagerRoot::VIntlManagerRoot()
{
    fDefault = new VIntlMgr;
    if (fDefault == nullptr)
        return;
    // If the user's language lacks a table, the places still empty are filled for the built-in
    // default language.
    if (fDefault->Load(0) == kIntlTableMissing)
        fDefault->Load(kIntlDefaultLanguage);
    // The default manager is held twice, by fDefault and by the map under 0. The destructor
    // releases both, so each needs a reference.
    fDefault->Retain();
    fManagers[0] = fDefault;
    fKeyboards.SetDefaultLanguage(fDefault->GetLanguage());
}

VIntlManagerRoot::~VIntlManagerRoot()
{
    if (fCurrent != nullptr)
        fCurrent->Release();
    if (fDefault != nullptr)
        fDefault->Release();
    for (auto& entry : fManagers)
        entry.second->Release();
}

// Returns the manager for a language with a reference that the caller must release. Managers are
// created at the first request and stay in the map until the root is destroyed.
VIntlMgr* VIntlManagerRoot::GetManager(int32_t language)
{
    if (language == -2)
        language = 0;
    auto found = fManagers.find(language);
    if (found != fManagers.end()) {
        found->second->Retain();
        return found->second;
    }
    VIntlMgr* mgr = new VIntlMgr;
    if (mgr == nullptr)
        return nullptr;
    // A language with missing tables falls back to that of the default manager. The result is
    // still kept under the language asked for, so the failed load is not repeated at the next
    // request.
    if (mgr->Load(language) == kIntlTableMissing)
        mgr->Load(fDefault != nullptr ? fDefault->GetLanguage() : kIntlDefaultLanguage);
    fManagers[language] = mgr;
    // The first reference stays with the map; this one goes to the caller, as in the branch for a
    // manager already present.
    mgr->Retain();
    return mgr;
}

// Gives the default manager until a language has been chosen. The caller receives a reference and
// has to release it.
VIntlMgr* VIntlManagerRoot::GetCurrentManager()
{
    VIntlMgr* mgr = fCurrent != nullptr ? fCurrent : fDefault;
    if (mgr != nullptr)
        mgr->Retain();
    return mgr;
}

void VIntlManagerRoot::SetCurrentLanguage(int32_t language)
{
    // The new manager is obtained before the old one is released, and the reference it comes with
    // passes to fCurrent.
    VIntlMgr* mgr = GetManager(language);
    if (fCurrent != nullptr)
        fCurrent->Release();
    fCurrent = mgr;
    fKeyboards.SelectLayout(language);
}

// The engine's keyboards are taken first, then language 0 selects the default manager and the
// default layout.
void VIntlManagerRoot::Activate()
{
    fKeyboards.TakeEngineKeyboards();
    SetCurrentLanguage(0);
}

namespace {

// Toolbox file names are Mac Roman, native ones UTF-8: both directions go through the
// manager's 'umac' and 'macu' tables. A character without a Mac form refuses the name.
bool FileNameToMac(const char* utf8, unsigned char* pascal)
{
    VIntlMgr* mgr = gIntlMgr;
    if (mgr == nullptr || utf8 == nullptr || pascal == nullptr)
        return false;
    // One UTF-8 byte yields at most one unit, so `length` units are enough; the extra one keeps
    // the buffer from being empty for an empty name.
    const int32_t length = int32_t(std::strlen(utf8));
    std::vector<char16_t> units(size_t(length) + 1);
    int32_t consumed = 0, produced = 0;
    if (!Utf8ToUni(reinterpret_cast<const uint8_t*>(utf8), length, consumed, units.data(), length + 1, produced)
        || consumed != length)
        return false;
    // The name is built here and copied at the end, so a refused name leaves the caller's buffer
    // untouched.
    uint8_t out[256];
    int32_t n = 0;
    for (int32_t i = 0; i < produced; ++i) {
        uint8_t bytes[4] = {};
        // Exactly one byte per character is accepted, which turns away characters that need
        // several bytes as well as those with none. The second test stops at 255, the longest
        // Pascal string.
        if (mgr->UniToMac(units[size_t(i)], bytes) != 1 || n == 255)
            return false;
        out[++n] = bytes[0];
    }
    out[0] = uint8_t(n);
    std::memcpy(pascal, out, size_t(n) + 1);
    return true;
}

void FileNameFromMac(const unsigned char* pascal, std::string& utf8)
{
    utf8.clear();
    // Unlike the other direction this one works without a manager: the lower half passes through
    // and the upper half becomes the replacement character.
    VIntlMgr* mgr = gIntlMgr;
    if (pascal == nullptr || pascal[0] == 0)
        return;
    std::vector<char16_t> units;
    for (int32_t i = 1; i <= pascal[0]; ++i)
        units.push_back(mgr != nullptr ? mgr->MacCharToUni(pascal[i]) : pascal[i] < 128 ? pascal[i] : u'\uFFFD');
    // Three bytes per unit are enough: a single unit needs at most 3, and a surrogate pair needs 4
    // for its two units.
    std::string out(units.size() * 3, '\0');
    int32_t consumed = 0, produced = 0;
    UniToUtf8(units.data(), int32_t(units.size()), consumed, reinterpret_cast<uint8_t*>(out.data()),
              int32_t(out.size()), produced);
    out.resize(size_t(produced));
    utf8 = out;
}

} // namespace

// May be called repeatedly: whatever already exists is kept. The converters rely on the global
// manager, so they are installed only once there is one.
void StartIntl()
{
    if (gIntlManagerRoot == nullptr)
        gIntlManagerRoot = new VIntlManagerRoot;
    if (gIntlMgr == nullptr && gIntlManagerRoot != nullptr)
        gIntlMgr = gIntlManagerRoot->GetManager(0);
    if (gIntlMgr != nullptr)
        TbFileSetNameConverter(FileNameToMac, FileNameFromMac);
}

void StopIntl()
{
    // The converters go first because they read gIntlMgr. Then the global reference is released,
    // and the root, which holds the remaining ones, is deleted last.
    TbFileSetNameConverter(nullptr);
    if (gIntlMgr != nullptr)
        gIntlMgr->Release();
    gIntlMgr = nullptr;
    delete gIntlManagerRoot;
    gIntlManagerRoot = nullptr;
}

void ActivateIntl()
{
    if (gIntlManagerRoot != nullptr)
        gIntlManagerRoot->Activate();
}

// Starts the module on demand. The pointer comes without a reference of its own, so the caller
// must not release it, and it can still be null if starting failed.
VIntlMgr* IntlMgr()
{
    if (gIntlMgr == nullptr)
        StartIntl();
    return gIntlMgr;
}

// Converts UTF-8 to UTF-16 piece by piece. False means that the output is full or a sequence
// encodes a value above U+10FFFF; `consumed` then stands before that character. A sequence cut off
// by the end gives true with `consumed` below `length`, so callers that need the whole text must
// compare the two.
bool Utf8ToUni(const uint8_t* bytes, int32_t length, int32_t& consumed, char16_t* units, int32_t capacity,
               int32_t& produced)
{
    int32_t i = 0, o = 0;
    bool result = true;
    while (i < length) {
        uint8_t b = bytes[i];
        if (b < 0x80) {
            if (o >= capacity) {
                result = false;
                break;
            }
            units[o++] = b;
            ++i;
            continue;
        }
        // Trailing-byte count and the allowed range of the first trailing byte (which
        // excludes overlong forms and encoded surrogates). Leads F5 to FD only make
        // values above U+10FFFF.
        int32_t need = 0;
        uint8_t lo = 0x80, hi = 0xBF;
        uint32_t value = 0;
        // The leads 0xC0 and 0xC1 and stray trailing bytes match none of these branches, keep need
        // at 0 and so count as invalid.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            value = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            value = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF7) {
            need = 3;
            value = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
        } else if (b >= 0xF8 && b <= 0xFB) {
            need = 4;
            value = b & 0x03;
        } else if (b >= 0xFC && b <= 0xFD) {
            need = 5;
            value = b & 0x01;
        }
        // Counts the lead and the trailing bytes that fitted. In E2 82 41 the third byte does not
        // fit, so two bytes become one replacement character and 0x41 is read again as the letter
        // A.
        int32_t taken = 1;
        bool valid = need > 0;
        bool truncated = false;
        for (int32_t k = 1; valid && k <= need; ++k) {
            if (i + k >= length) {
                truncated = true;
                break;
            }
            uint8_t c = bytes[i + k];
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) {
                valid = false;
                break;
            }
            // Each trailing byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
            // 0x20AC.
            value = (value << 6) | (c & 0x3F);
            ++taken;
        }
        if (truncated)
            break; // the rest may come with the next buffer
        // Only a complete, well-formed sequence can get here with such a value. It stops the
        // conversion instead of being replaced.
        if (valid && value > 0x10FFFF) {
            result = false;
            break;
        }
        if (!valid)
            value = 0xFFFD;
        int32_t unitsNeeded = value >= 0x10000 ? 2 : 1;
        // Checked for both halves at once, so a surrogate pair is never split between two buffers.
        if (capacity - o < unitsNeeded) {
            result = false;
            break;
        }
        if (value >= 0x10000) {
            // For U+1F600 the rest is 0xF600; its upper ten bits give 0xD83D and its lower ten
            // 0xDE00.
            value -= 0x10000;
            units[o++] = char16_t(0xD800 + (value >> 10));
            units[o++] = char16_t(0xDC00 + (value & 0x3FF));
        } else {
            units[o++] = char16_t(value);
        }
        i += taken;
    }
    consumed = i;
    produced = o;
    return result;
}

// Converts UTF-16 to UTF-8 piece by piece. The result is true even when the room runs out, so
// `consumed` has to be compared with `count` to see whether everything was written. Surrogates
// without a partner become U+FFFD.
bool UniToUtf8(const char16_t* units, int32_t count, int32_t& consumed, uint8_t* bytes, int32_t capacity,
               int32_t& produced)
{
    int32_t i = 0, o = 0;
    while (i < count) {
        uint32_t value = units[i];
        int32_t step = 1;
        if (value >= 0xD800 && value <= 0xDBFF) {
            if (i + 1 >= count)
                break; // its partner may come with the next buffer
            uint32_t low = units[i + 1];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins the pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                step = 2;
            } else {
                // Only the first unit is used up here; the one after it is examined on its own in
                // the next round.
                value = 0xFFFD;
            }
        } else if (value >= 0xDC00 && value <= 0xDFFF) {
            value = 0xFFFD;
        }
        int32_t n = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
        // A character is written whole or not at all, so the output ends at a character boundary.
        if (capacity - o < n)
            break;
        switch (n) {
        case 1:
            bytes[o] = uint8_t(value);
            break;
        case 2:
            bytes[o] = uint8_t(0xC0 | (value >> 6));
            bytes[o + 1] = uint8_t(0x80 | (value & 0x3F));
            break;
        case 3:
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
            bytes[o] = uint8_t(0xE0 | (value >> 12));
            bytes[o + 1] = uint8_t(0x80 | ((value >> 6) & 0x3F));
            bytes[o + 2] = uint8_t(0x80 | (value & 0x3F));
            break;
        default:
            bytes[o] = uint8_t(0xF0 | (value >> 18));
            bytes[o + 1] = uint8_t(0x80 | ((value >> 12) & 0x3F));
            bytes[o + 2] = uint8_t(0x80 | ((value >> 6) & 0x3F));
            bytes[o + 3] = uint8_t(0x80 | (value & 0x3F));
            break;
        }
        o += n;
        i += step;
    }
    consumed = i;
    produced = o;
    return true;
}

namespace {

// The three ways to convert bytes: unchanged, by a 256-byte table, or decoded to UTF-16 and
// encoded again. The first two give one byte for each byte; the last can change the length.
enum class ByteRoute { kCopy, kTable, kThroughUnicode };

ByteRoute RouteForLanguage(int32_t language)
{
    switch (language) {
    case 1028: case 1041: case 1042: case 2052:
        return ByteRoute::kCopy;
    case 1030: case 1031: case 1033: case 1036: case 1040: case 1044: case 1053: case 2070: case 3082:
        return ByteRoute::kTable;
    default:
        return ByteRoute::kThroughUnicode;
    }
}

// Converts between the Windows and Mac sets along the route of the global manager's language, or
// of the default language while there is no manager. False means that the output was too small;
// what fitted has been written, but the caller is not told how much.
bool ConvertBytes(const uint8_t* in, uint8_t* out, uint8_t* outEnd, int32_t count, bool toMac)
{
    int32_t language = gIntlMgr != nullptr ? gIntlMgr->GetLanguage() : kIntlDefaultLanguage;
    ByteRoute route = RouteForLanguage(language);
    if (route != ByteRoute::kThroughUnicode) {
        int32_t n = count;
        // Because these routes keep the length, the smaller of input and room is converted and the
        // result tells whether that was all.
        if (outEnd - out < n)
            n = int32_t(outEnd - out);
        const uint8_t* table = toMac ? kAnsiToMac : kMacToAnsi;
        for (int32_t i = 0; i < n; ++i)
            out[i] = route == ByteRoute::kCopy ? in[i] : table[in[i]];
        return n == count;
    }
    // Other languages go through UTF-16: decoded in the source set, encoded in the
    // target set.
    VIntlMgr* mgr = IntlMgr();
    if (mgr == nullptr)
        return false;
    // `in` is moved by the decoder itself. The unit buffer is empty in each round, so at least one
    // byte is used up and the loop comes to an end.
    const uint8_t* end = in + count;
    while (in < end) {
        char16_t units[256];
        char16_t* u = units;
        // The decoder is given all that is left and stops when the units are full,
        // before a whole character: a double-byte character is never cut in two.
        const int32_t left = int32_t(end - in);
        if (toMac)
            mgr->AnsiToUni(in, u, units + 256, left);
        else
            mgr->MacToUni(in, u, units + 256, left);
        const char16_t* q = units;
        // Characters without a form in the target set vanish here without a failure, so the output
        // can be shorter than the input.
        bool fitted = toMac ? mgr->UniToMacN(q, out, outEnd, int32_t(u - units))
                            : mgr->UniToAnsiN(q, out, outEnd, int32_t(u - units));
        if (!fitted)
            return false;
    }
    return true;
}

} // namespace

bool AnsiToMacBytes(const uint8_t* in, uint8_t* out, uint8_t* outEnd, int32_t count)
{
    return ConvertBytes(in, out, outEnd, count, true);
}

bool MacToAnsiBytes(const uint8_t* in, uint8_t* out, uint8_t* outEnd, int32_t count)
{
    return ConvertBytes(in, out, outEnd, count, false);
}
