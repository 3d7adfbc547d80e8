// The blob commands' bodies: sizes (605, 606), numbers, reals and texts at an offset
// and back (548 to 555), copying, inserting and deleting bytes (558 to 560), and
// compressing and expanding blobs (534, 535) and their compression state (536), and
// whole variables (532, 533) and hierarchical lists (556, 557) as tagged records. A
// record's 4-character tag ('BLVR', 'BLLS') is written as a number in this machine's
// order; a reader finding it byte-reversed ('RVLB', 'SLLB') swaps every number of the
// record. The bodies are language/runtime/ValueSerialiser.h's value record and
// ListRecords.h's list record.
#pragma once

void InstallBlobCommands();
