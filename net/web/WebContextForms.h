// A record shown in a web context. In a context there is no window: "MODIFY RECORD"
// and "ADD RECORD" run by the context's methods show the table's current record as a
// page instead, and the context keeps it shown; its later commands ("7Qdisprec",
// "7QRefresh", "7QDisplaySel" ...) are served by that page. The entry of the page ends
// with the context.
#pragma once

#include <cstdint>
#include <string>

// Whether the context shows a record, and of which table.
int16_t ShownRecordTable(int32_t index);
// The page of the shown record: its fields as inputs named "7QField-t-f", then the
// links to the records of the shown selection's current page.
std::string ShownRecordPage(int32_t index);

void InstallWebContextForms();
void ReleaseWebContextForms();
