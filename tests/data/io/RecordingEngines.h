// An export writer and an import reader of our own for the engine's runs: the writer
// logs its calls and writes the columns' texts; the reader reads rows of texts.
#pragma once

#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "engine/records/EngineProcess.h"
#include "framework/files/VHandleStream.h"
#include "toolbox/Memory.h"

#include <string>
#include <vector>

namespace iotest {

// Writes "header", one line per record (the columns joined by tabs) and "footer",
// and logs the calls.
class RecordingWriter : public IE {
public:
    using IE::IE;
    bool WriteHeader() override
    {
        calls.push_back("header");
        return WriteBytes("H\r", 2);
    }
    bool WriteRecord(int32_t index) override
    {
        calls.push_back("record");
        bool first = true;
        for (IE_Field* c : settings->ExportColumns()) {
            if (!first)
                WriteFieldEnd();
            first = false;
            std::string text;
            c->FormatValue(text, index, nullptr, false, false);
            WriteText(text.data(), int32_t(text.size()));
        }
        WriteRecordEnd();
        if (++written == failAt)
            CurrentEngineProcess().pendingError = -108;
        return true;
    }
    bool WriteFooter() override
    {
        calls.push_back("footer");
        return WriteBytes("F\r", 2);
    }
    std::vector<std::string> calls;
    int written = 0;
    int failAt = -1;
};

// Reads rows of texts; the count is only an estimate of one record until the end.
class RecordingReader : public IE {
public:
    RecordingReader(IE_Settings* s, std::vector<std::vector<std::string>> rows) : IE(s, 100), rows(std::move(rows)) { }
    int16_t ReadHeader() override { return 0; }
    int16_t Reset() override
    {
        IE::Reset();
        recordCount = -1;
        return 0;
    }
    int16_t SkipRecord() override
    {
        if (size_t(position) >= rows.size())
            return kIEEndOfData;
        ++position;
        return 0;
    }
    int16_t ReadRecord() override
    {
        if (size_t(position) >= rows.size()) {
            NoteEndOfData();
            return kIEEndOfData;
        }
        auto cols = settings->ImportColumns();
        for (size_t i = 0; i < cols.size() && i < rows[size_t(position)].size(); ++i)
            cols[i]->StoreText(rows[size_t(position)][i], position - windowStart, false);
        ++position;
        NoteRecordRead();
        return 0;
    }
    // The run's path as the engine chooses it, or the per-record path whatever the
    // columns (what a run does for each record it saves).
    void ChooseBatchMode() override
    {
        IE::ChooseBatchMode();
        if (recordByRecord)
            settings->arrayMode = 0;
    }
    std::vector<std::vector<std::string>> rows;
    bool recordByRecord = false;
};

} // namespace iotest
