// The plug-in interface's door to the internal dialogs: the dialog-context, event-loop,
// variable, array and object selectors served on a parameter block.
//
// A dialog context crosses the block (at 272, or 266 for selector 425) as an id of
// kDialogContextIdKind in the gateway's id table, never as an address. Every selector
// looks the id up first: an unknown or disposed one does nothing and answers -109.
// Names at 310 (and the form name at 10) are read as zero-terminated strings within
// the block, then cut to 31 characters.
#pragma once

#include "forms/entry/DialogContext.h"

#include <cstdint>

enum : int16_t {
    kApiEnableDialogVariable = 204,
    kApiNewDialogContext = 200,
    kApiOpenDialog = 201,
    kApiDisposeDialog = 202,
    kApiRunDialogLoop = 203,
    kApiGetDialogValue = 205,
    kApiSetDialogValue = 206,
    kApiGetDialogLong = 207,
    kApiSetDialogLong = 208,
    kApiGetDialogReal = 209,
    kApiSetDialogReal = 210,
    kApiGetDialogText = 211,
    kApiSetDialogText = 212,
    kApiMatchObjectName = 214,
    kApiEnterDialogScope = 215,
    kApiLeaveDialogScope = 216,
    // 518's sort of arrays in step, the names looked up in the dialog's variables.
    kApiSortDialogArrays = 553,
    kApiGetDialogArrayReal = 217,
    kApiGetDialogArrayText = 218,
    kApiGetDialogArrayNumber = 219,
    kApiSetDialogAreaProc = 221,
    kApiFillDialogArrayFromResource = 223,
    kApiFillDialogArrayWithTables = 224,
    kApiFillDialogArrayWithFields = 225,
    kApiGetDialogDropInfo = 237,
    kApiAppendDialogPictureResources = 247,
    kApiSetDialogObjectOption = 260,
    kApiSetDialogObjectText = 330,
    kApiSetDialogEntryFilter = 329,
    kApiSetDialogUpperBound = 252,
    kApiSetDialogLowerBound = 253,
    kApiSetDialogObjectPair = 406,
    kApiFillDialogTableFieldList = 235,
    kApiSetDialogPicture = 213,
    kApiPutDialogArrayTextHandle = 332,
    kApiDialogOfWindow = 261,
    kApiWindowOfDialog = 262,
    kApiDialogReserved341 = 341,
    kApiGetFocusObjectName = 405,
    kApiProcessAbortRequested = 414,
    kApiSetTextSelection = 428,
    kApiCheckStackSpace = 255,
    kApiAlert = 249,
    kApiAboutDialog = 220,
    kApiConfirm = 250,
    kApiRequest = 407,
    kApiNewWindow = 379,
    kApiDisposeWindow = 380,
    kApiSetWindowModal = 418,
    kApiWindowEntryFlagA = 419,
    kApiFrontModalWindow = 420,
    kApiIsActiveWindow = 421,
    kApiRetagWindowRegistry = 408,
    kApiWindowEntryFlagB = 422,
    kApiNextProcessEvent = 361,
    kApiTakeQueuedEvent = 362,
    kApiRunDialogObjectMethod = 393,
    kApiSetFormResizableH = 394,
    kApiSetFormResizableV = 395,
    kApiGetFormSizeLimits = 396,
    kApiResizeDialogWindow = 397,
    kApiDisposeDialogList = 236,
    kApiGetDialogListField = 238,
    kApiSelectDialogListField = 263,
    kApiGetDialogListCount = 517,
    kApiGetDialogListSelection = 528,
    kApiSetDialogListSelection = 529,
    kApiGetDialogObjectRect = 222,
    kApiBeginDialogUpdate = 226,
    kApiEndDialogUpdate = 227,
    kApiNewDialogStringArray = 228,
    kApiPutDialogArrayText = 229,
    kApiSetDialogDate = 230,
    kApiGetDialogDate = 231,
    kApiShowDialogObject = 232,
    kApiGotoDialogPage = 233,
    kApiGetDialogPage = 234,
    kApiNewDialogLongArray = 239,
    kApiRedrawDialogObject = 244,
    kApiPutDialogArrayLong = 240,
    kApiFillDialogArrayFromText = 241,
    kApiGetDialogArraySize = 242,
    kApiDeleteDialogArrayElements = 243,
    kApiNewDialogPictureArray = 245,
    kApiPutDialogArrayPicture = 246,
    kApiEnableDialogObject = 251,
    kApiSetDialogOwner = 258,
    kApiGetDialogOwner = 259,
    kApiNewDialogRealArray = 327,
    kApiPutDialogArrayReal = 328,
    kApiNewDialogTextArray = 331,
    kApiGetDialogArrayTextHandle = 333,
    kApiDisposeDialog2 = 336,
    kApiShowDialogStaticObject = 337,
    kApiSetDialogTime = 338,
    kApiGetDialogTime = 339,
    kApiSetDialogObjectTitle = 340,
    kApiSetNextWindowKind = 357,
    kApiHandleEventOutsideDialog = 360,
    kApiRegisterModelessDialog = 358,
    kApiCloseModelessDialog = 359,
    kApiHideDialogWindow = 363,
    kApiCloseDialogWindow = 448,
    kApiDialogHandleEventSimple = 381,
    kApiDialogHandleEvent = 385,
    kApiFindInDialogArrayLong = 398,
    kApiFindInDialogArrayReal = 399,
    kApiSetDialogTextHandle = 308,
    kApiGetDialogTextHandle = 309,
    kApiSetDialogTimer = 409,
    kApiGotoDialogObject = 416,
    kApiEndDialog = 425,
    kApiIsDialogVariableEnabled = 447,
    kApiNewSharedDialogContext = 449,
    kApiFindInDialogArrayText = 516,
    kApiNewDialogDateArray = 587,
    kApiPutDialogArrayDate = 588,
    kApiNewDialogBooleanArray = 589,
    kApiPutDialogArrayBoolean = 590,
};

// A plug-in's area routine (selector 221, a registered routine id at 304): called with
// the dialog's context id, the area's message and the data given with it.
using ApiDialogAreaRoutine = int32_t (*)(uint32_t context, int32_t message, intptr_t data);
// The value at 284 that makes selector 235 show the custom titles of tables and fields.
constexpr int32_t kListCustomTitles = 911;
// The value at 276 that makes selector 221 take the data at 266.
constexpr int32_t kAreaProcDataMarker = 6642;

// The kind of dialog-context ids in the gateway's table.
constexpr uint32_t kDialogContextIdKind = 23;
// The marker at 304 that makes selector 201 read the option byte at 9 ("6565").
constexpr int32_t kOpenDialogOptionMarker = 0x36353635;

// The id of a dialog made through the API (0 for one that has none), and the dialog
// of an id (null for an unknown or retired one).
uint32_t DialogContextId(DialogHandle dialog);
DialogHandle DialogOfContextId(uint32_t id);

// The two window flags the last selector 357 chose (0: the first, 1: the second).
bool NextWindowFlag(int which);

// Messages of selectors 249, 250 and 407 come in handles (a length byte, then the
// characters, read within the handle), never as raw addresses; the answer of 407 goes
// into the handle at 276, resized to it (a length byte, then the characters). Windows
// cross the block as their toolbox ids; 380 disposes only a window 379 made. The event
// record of 361 is a handle of at least 16 bytes. The form context of 394 to 397 is the
// dialog's context id.

// Registers the selectors with the gateway (at the start of record entry).
void RegisterDialogApiServices();
