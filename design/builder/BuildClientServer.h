// The client/server target: the server (an assembled target), the Windows client (a
// copy of the client engine named, stamped and pointed at its server), and, for an
// upgradeable application, the server's "Upgrade7QClient" folder with the client
// engines' archives ("archive.win", "archive.mac") and "info.xml".
#pragma once

#include <cstdint>
#include <string>

class LogBuild;
struct InfoBuild;

int16_t BuildClientServer(InfoBuild& info, LogBuild& log, int16_t progressText);
int16_t PrepareWindowsClient(InfoBuild& info, LogBuild& log, int16_t progressText);
int16_t ApplyBuildInfoToClient(const std::string& buildInfoFile, const std::string& clientFolder,
                               const std::string& iconPath);
// The engine tree's files under paths relative to it ("./bin/...", "./share/7q/..."),
// an icon under its base name; 0 or 71 (logged).
int16_t WriteClientArchive(const std::string& sourceFolder, LogBuild& log, const std::string& archivePath, bool mac,
                           const std::string& iconPath);
