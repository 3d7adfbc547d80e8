// The XML subsystem's part of the program's start: the settings table, the per-process
// write options, the bodies of the DOM commands, and the manager made by the global
// initialisation and at every structure open and destroyed as the structure closes.
#pragma once

void InstallXml();
void ReleaseXml();
