// The language's user form commands over the user forms of UserForms.h: 807 opens the
// user-mode editor, 808 makes a user form, 809 lists a form's user forms and 810
// deletes one. Each takes an optional table and a form name of that table first: no
// table or no such form gives -9753, a user outside the form's access group -9751 and
// a form whose resource cannot be read -9750; 808 with an empty name -9755. OK is 1
// when the code is 0, any other code is raised as the method's error.
#pragma once

#include <cstdint>

// The open structure's file as the design file and its companion ".7QA" as the user
// file of TheUserFormFiles(); both -1 without an open structure. False then.
bool UseStructureUserFormFiles();

void RegisterUserFormCommands();
void UnregisterUserFormCommands();
