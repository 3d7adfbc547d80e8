// The statistics page: the server's counters and the page cache's entries as plain
// text, answered to "/7QSTATS" (every cached entry) and "/7QHTMLSTATS" (the pages
// only). The dispatch checks the web authentication before it asks for the page.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int16_t kWebStatisticsList = 401;

// The text of the page (labels and names in the web character set, lines ending in
// CR LF).
std::string StatisticsPageText(bool pagesOnly);
// The answer: head and page sent; 0, or the send's error.
int32_t SendStatisticsPage(bool pagesOnly);

// Fills the web handler entry, and the server's log line entry with the log line of
// the current connection's entry.
void InstallWebStatistics();
