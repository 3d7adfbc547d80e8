// Print records: nothing is attached to them yet (see Print.h).
#include "toolbox/Print.h"

void TbPrintRecordRetain(Handle) { }

void TbPrintRecordRelease(Handle) { }
