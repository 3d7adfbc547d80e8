// The application builder's texts and the numbers its steps answer with.
//
// A step answers an internal result number: 0 success, 4000 stopped by the user, any
// other a failure; the numbers below name the failures the steps tell. The messages
// are items of 'STR#' 190 (the number's own item, as MessageIndexOf gives it), the
// target folders' names items of 'STR#' 10135.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int16_t kBuilderMessageList = 190;
inline constexpr int16_t kBuilderFolderList = 10135;

enum : int16_t {
    kBuildOk = 0,
    kBuildNoEngine = 16,
    kBuildBadName = 33,
    kBuildCopyFailed = 34,
    kBuildNoClientDestination = 65,
    kBuildNoServerEngine = 67,
    kBuildBadKind = 69,
    kBuildNoBuildInfo = 70,
    kBuildArchiveFailed = 71,
    kBuildNoCompanion = 72,
    kBuildEngineStopped = 74,
    kBuildCompiledNotPrepared = 75,
    kBuildApplicationNotPrepared = 77,
    kBuildClientServerNotPrepared = 78,
    kBuildNotDeleted = 79,
    kBuildClientNotStamped = 80,
    kBuildCancelled = 4000,
};

// Texts of list 190 the steps use beside the result numbers.
enum : int16_t {
    kTextEngineProgress = 45,
    kTextBuildProgress = 48,
    kTextStructureProgress = 49,
    kTextApplicationProgress = 50,
    kTextEnginePlaceholder = 52,
    kTextArchiveProgress = 63,
    kTextCopyingStructure = 81,
    kTextStructureCopied = 82,
    kTextStructureStopped = 83,
    kTextCompiledBegins = 84,
    kTextCompiledEnds = 85,
    kTextApplicationBegins = 88,
    kTextApplicationEnds = 89,
    kTextClientServerBegins = 90,
    kTextClientServerEnds = 91,
    kTextUpgradeBegins = 92,
    kTextUpgradeEnds = 93,
    // Item 61 of the list is the method editor's: the server's progress text is here.
    kTextServerProgress = 94,
    kTextBadPort = 95,
    kTextSettingsUnreadable = 96,
    kTextSettingsUnwritten = 97,
};

// Items of list 10135.
enum : int16_t {
    kFolderCompiled = 18,
    kFolderApplication = 19,
    kFolderClientServer = 20,
};

// Item `item` of list 190 ("" when the list or the item is missing).
std::string BuilderText(int16_t item);
// Item `item` of list 10135.
std::string BuilderFolderText(int16_t item);
// The text of list 190 item `item`, then " : " and `path`.
std::string BuilderTextWithPath(int16_t item, const std::string& path);
