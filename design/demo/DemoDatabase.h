// The demo database that `scripts/run` opens: table "Contacts" (Name, City, Phone),
// its input and output forms and its records, read from the program's share folder
// (demo/Contacts.forms.txt, demo/Contacts.txt) when `7q --demo Base.7QB` makes it.
// It is made once, beside nothing of another database's, and opened; a later run
// opens it as it stands.
#pragma once

#include <string>

// Makes the demo database's structure at `structurePath`, opens it and saves its
// records: empty, or why it was not made (none of its files is left then).
std::string CreateDemoDatabase(const std::string& structurePath);

// The program's start fills the database services' entry with it.
void StartDemoDatabase();
void StopDemoDatabase();
