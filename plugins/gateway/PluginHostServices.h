// Small host services of the plug-in interface: the language's symbol texts, the
// default century and table, handles, the customisation record, the registered owner,
// declaring variables, sorting arrays in step (518: entries of 50 bytes from 404, the
// count at 400; a kind of -1 sorts a handle of long values, element 0 first, in
// place of a variable; otherwise the kind is the variable's scope), text conversions, the form wizard's samples and the picture
// editor.
//
// 537 answers at 8 whether the plug-in of that number may be called; 442 the methods
// with compiled code (none while no compiled code runs); 423 finds a method by number
// or by the name at 10 and, with 8 set, runs it with the long at 276 (-1 when none or
// when it cannot run); 403 the current user's name; 437 the machine's IPv4 addresses
// into the buffer at 272 (room 276, 32-bit each, the first dotted byte highest), their
// count at 280; 354 to 356 store, use and clear named selections; 412 carries table
// 0's selection along the relations to table 2 (8: 1 when a chain joined them), 413
// relates the selection through field 2 of table 0; 533 answers whether the user is
// in the group that may load (kind 1) or save (kind 2) the table's records; 560 posts
// an event as 165 does, the process in the low 16 bits of 272; 561 names the running
// process's event queue at 266 by the process's number (0 without a live process),
// which 560 takes; 427 the settings
// folder's path at 10 ending in "/", empty while the folder is missing; 551 the path
// of the folder of kind 272 at 10 (made when missing with 276 set; -1 for a kind
// without one), no folder object (266 stays 0). 552 runs the connect-to-server dialog
// until a chosen server answers: its name at 10 (zero-terminated) and a new 256-byte
// handle of its address (zero-terminated) at 266, -1 there when none was chosen.
//
// References (513, a new 42-byte handle at 266): byte 0 1 a variable (byte 1 its
// scope: 0 local, 1 process, 2 interprocess; its name length-prefixed at 2; the
// element at 34, -1 the whole; a second index at 38), 0 a field (field at 2, table
// at 4, the sub-record levels at 6, their fields from 8). Table 0 reads the text at
// 10: "[table]field", or a variable ("$", "<>" or the lozenge first; "{n}" an
// element). 585 copies the value of the reference at 272 into the value record whose
// data id is at 266 (its handles the caller's); 586 stores that record, which a
// variable takes over (the record is left undefined).
//
// 504 sorts positions first to first + count - 1 (from 1; first 0: the whole
// selection) of a table's selection by the fields of the request at 266 (first, count,
// table, the criteria's count, then (table, field) pairs), ascending; 266 receives a
// handle of the criteria applied (a 16-bit count, then table, field, 1, 1, 0 each).
// 4001, 4003, -9991 when the user may not load the table's records, -50 a range
// outside the selection.
//
// 353 answers the table and field that field 2 of table 0 relates to (272, 276; 0
// for none or a sub-record field), its descriptor's flags (280) and the related
// field's name (10); table 0 reads the field array of a sub-record given at 266
// (4001 when it is none). (433 and 565 are the process services'.)
//
// Pictures: 254 converts the toolbox picture of the handle at 266 by the kind at 276
// into a new handle at 272: 'QTIM' into the format of the exporter at 280 ('PNGf',
// 'JPEG', 'GIFf', 'BMPf', 'PICT'), any other kind but the metafiles into a copy of
// the picture; 'EMF ' and 'WMF ' (no metafiles here) and a picture that does not
// convert answer -1. 562 walks the picture of the handle at 266 as drawing it does
// and answers what the walk met at 270 (0 the end reached, 1 too short, 2 an old
// picture, 3 an unknown opcode, 4 a bits rectangle that does not hold together).
#pragma once

#include <cstdint>

enum : int16_t {
    kApiDefaultTable = 523,
    kApiSymbolText = 505,
    kApiDefaultCentury = 531,
    kApiHandleService = 434,
    kApiReserved435 = 435,
    kApiGetCustomSetting = 445,
    kApiSetCustomSetting = 446,
    kApiRegisteredOwner = 430,
    kApiDeclareVariable = 514,
    kApiConvertText = 424,
    kApiWizardSamples = 593,
    kApiEditPicture = 402,
    kApiConvertPicture = 254,
    kApiSwapEventFilter = 436,
    kApiSpecialFolder = 551,
    kApiChooseServer = 552,
    kApiCheckPicture = 562,
    kApiSortArrays = 518,
    kApiFieldStatistic = 510,
    kApiCommandNumber = 506,
    kApiCommandName = 507,
    kApiGetTipsEnabled = 256,
    kApiSetTipsEnabled = 257,
    kApiStructurePath = 411,
    kApiProgramPath = 335,
    kApiCurrentUser = 400,
    kApiMethodNumber = 508,
    kApiMethodName = 509,
    kApiKeyInterruptProcess = 567,
    kApiClearValue = 410,
    kApiDeclareArray = 438,
    kApiCompiledNameLookup = 532,
    kApiIsPluginEnabled = 537,
    kApiListAvailableMethods = 442,
    kApiFindAndCallMethod = 423,
    kApiCurrentUserName = 403,
    kApiLocalAddresses = 437,
    kApiStoreNamedSelection = 354,
    kApiUseNamedSelectionByName = 355,
    kApiClearNamedSelectionByName = 356,
    kApiRelateTables = 412,
    kApiRelateField = 413,
    kApiUserCanAccessTable = 533,
    kApiPostProcessEvent = 560,
    kApiProcessEventQueue = 561,
    kApiSpecialFolderPath = 427,
    kApiNewReference = 513,
    kApiGetReferenceValue = 585,
    kApiSetReferenceValue = 586,
    kApiSortSelectionRange = 504,
    kApiEntryMode = 535,
    kApiFieldRelation = 353,
};

// The customisation record ('CUST', 46 words) as the plug-ins see it: words 0 to 19,
// then the two longs as four words high half first, then words to the end.
inline constexpr int32_t kCustomSettingWords = 46;
// Texts a handle conversion to the Mac set keeps at most.
inline constexpr int32_t kConvertTextMaxBytes = 32000;
// Where the owner and the organisation are kept in the settings store.
inline constexpr const char* kRegisteredOwnerKey = "SOFTWARE\\7Q\\Setup";

void RegisterPluginHostServices();
// 436's filter taken out of the event loop (the plug-ins are released).
void ForgetPluginEventFilter();
// While the filter runs, outside every process, no method can be run (118, 423: -1).
bool InPluginEventFilter();
