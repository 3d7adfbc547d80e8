#include "design/toolkit/ObjectLibraryWindow.h"

#include "design/toolkit/ObjectLibrary.h"

int16_t OpenObjectLibWindow(CObjectLibDoc*) { return 0; }

void CloseObjectLibWindow(CObjectLibWindow* window)
{
    CObjectLibMgr* m = TheObjectLibMgr();
    if (CObjectLibDoc* d = m ? m->FindOpenLibraryByWindow(window) : nullptr)
        m->CloseLibrary(d);
}

void ForgetObjectLibWindow(CObjectLibWindow*) {}
