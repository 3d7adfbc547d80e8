// A one-segment data file made in a temporary folder for the tests of its preferences
// block; freed places go straight back to the bitmaps.
#pragma once

#include "engine/database/DataFile.h"
#include "engine/services/DataFileDialogServices.h"
#include "engine/services/EngineServices.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

class DatabasePrefsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedDialogs = gDataFileDialogs;
        savedFile = gEngineDataFile;
        // These tests are not about the link check at open: neither side has one there.
        gDataFileDialogs.StructureLink = [] { return std::string(); };
        gDataFileDialogs.DataLink = [] { return std::string(); };
        gEngineDataFile.FreeDataBlocks = [](int32_t address, int32_t count) { FreeDataBlocks(address, count * 512); };
        gEngineDataFile.FreeDataBytes = [](int32_t address, int32_t bytes) { FreeDataBlocks(address, bytes); };
        main = (dir / "Base.7QD").string();
        DataFileCreation c;
        c.mainPath = main;
        c.structurePath = (dir / "Base.7QB").string();
        ASSERT_EQ(noErr, CreateDataFile(c));
    }
    void TearDown() override
    {
        CloseDataFile();
        gDataFileDialogs = savedDialogs;
        gEngineDataFile = savedFile;
    }
    int16_t Reopen()
    {
        CloseDataFile();
        DataFileOpenOutcome outcome;
        return OpenDataFile(main, false, &outcome);
    }

    testsupport::TempDir dir;
    std::string main;
    DataFileDialogServices savedDialogs;
    EngineDataFileServices savedFile;
};
