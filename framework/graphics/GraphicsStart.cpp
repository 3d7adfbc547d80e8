/*
 * Wires the graphics hooks in and out; stopping clears the picture drawer only while it is still
 * PictDraw, so a drawer set elsewhere stays.
 */
#include "framework/graphics/GraphicsStart.h"

#include "framework/graphics/PictRenderer.h"
#include "framework/graphics/PictureServices.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Ports.h"

void StartGraphics()
{
    InitLookHandlers();
    InstallPictureDataMaker();
    TbPictureDrawerSet(PictDraw);
}

void StopGraphics()
{
    if (TbPictureDrawerGet() == PictDraw)
        TbPictureDrawerSet(nullptr);
    SetPictureDataMaker(nullptr);
    ReleaseLookHandlers();
}
