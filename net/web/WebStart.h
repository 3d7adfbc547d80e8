// Joins the web server's settings to the program: the global initialisation's web
// defaults, the settings the database opening and the database settings dialog read
// and write, and the copy every new process takes.
#pragma once

void InstallWebServer();
// Its release at shut-down: the hooks go back to what they were without it.
void ReleaseWebServer();
