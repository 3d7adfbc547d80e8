// The resources a form object names travel with it between a structure and a library
// or between two libraries: string lists and pictures of the companion stores, styles,
// help tips, object methods, choice lists and pictures of the main stores. A resource
// whose id is taken in the destination gets a fresh id and the object's reference
// follows it.
//
// Stores are the own resource files' reference numbers; each has its companion store
// beside its file (CompanionPathOf). Every operation answers the id it was given when
// nothing was copied.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

class LayoutObject;

// A resource store's file path ("" when the number is not an open store).
std::string StorePath(int16_t store);

int16_t CopyMainResource(int16_t source, int16_t destination, ResType type, int16_t id, int16_t newId);
// Between the companion stores of two library or structure paths. Only the source
// store's own resources are taken (never another open file's of the same type and id).
int16_t CopyCompanionResource(const std::string& sourcePath, const std::string& destinationPath, ResType type,
                              int16_t id, int16_t newId);
void RemoveMainResource(int16_t store, ResType type, int16_t id);
// Removes from that companion store only.
void RemoveCompanionResource(const std::string& path, ResType type, int16_t id);
int16_t CopyLibraryPicture(int16_t source, int16_t destination, int16_t id);
// False (no copy needed) only when the destination is the open structure's store and
// both list the picture under that id with the same name.
bool IsSamePictureInStructure(int16_t source, int16_t destination, int16_t id);
// Whoever else wants to hear of the pictures a transfer copies in or removes (-1: any
// of them), besides the open picture library editors, which are always told.
std::function<void(int16_t picture)>& PictureLibChangedHook();
void RemoveLibraryPicture(int16_t store, int16_t id);
bool FindPictureDirectoryEntry(int16_t store, int16_t id, uint8_t entry[34]);
// 376-byte style entries: the new one's name and fonts begin with the existing one's.
bool SameStyle(const uint8_t* existing, const uint8_t* added);
// `list` is a whole 'Stlx' 128 (count at 0, entries from 4).
int16_t FreeStyleId(int16_t id, const uint8_t* list, int32_t size);
// Copies every resource the object names from store `source` to `destination`;
// false (nothing done) when either is not open or both are the same.
bool CopyObjectResources(int16_t source, LayoutObject* object, int16_t destination, bool copyMethods);

// Brings into the form's own store the resources its objects use from the open
// structure, then stores the form again when an object changed; false when nothing
// changed or the form could not be stored.
class LayoutEditor;
bool CopyFormResourcesToFile(LayoutEditor& editor);

// A text reference: ":list,item".
bool ParseTextReference(const uint8_t* text, int32_t length, int16_t* list, int16_t* item);
