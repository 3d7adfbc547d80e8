// What views in a window need around them: the memory manager and the look handlers
// (made here unless an earlier test made them), the frame services and a 1024 x 768
// desktop. A fixture makes it in SetUp and ends it in TearDown, after its windows went.
#pragma once

#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/windows/VFrame.h"
#include "toolbox/Windows.h"

class ViewWorld {
public:
    void Make()
    {
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        madeLooks_ = !LookHandlersAreMade();
        InitLookHandlers();
        FrameServicesInstall();
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
    }
    void End()
    {
        if (madeLooks_)
            ReleaseLookHandlers();
        if (madeMemory_)
            DestroyMemoryMgr();
        madeLooks_ = madeMemory_ = false;
    }

private:
    bool madeMemory_ = false, madeLooks_ = false;
};
