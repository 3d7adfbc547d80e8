// Joins the data file to the engine: fills the service entries through which the
// record, page and flush code reach record addresses, blocks and the file's own tables.
#pragma once

void StartDataFile();
