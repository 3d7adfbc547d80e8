// The form resource's start: the object kinds' chunk readers are registered and the
// lower layers' form reader (TheFormEditorServices) becomes the runtime reader of
// 'FO7Q' chunk forms; the editor windows' commands and notifications are installed;
// the stop closes the windows and puts the defaults back.
#pragma once

void StartFormEditor();
void StopFormEditor();
