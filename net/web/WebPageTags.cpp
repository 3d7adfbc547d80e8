#include "net/web/WebPageTags.h"

int32_t ProcessPageTags(Handle, const PageRecord&) { return 0; }
