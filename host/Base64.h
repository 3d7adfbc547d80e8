// Base64 over Xerces-C: the program's one codec, for the settings store, the language's
// Base64 commands, the web server's Authorization header and the SOAP client.
//
// Encoding writes lines of `lineLength` characters separated by a line feed, with no
// line feed after the last line; 0 writes one line. Decoding accepts wrapped and
// unwrapped text (blanks, tabs, carriage returns and line feeds anywhere are ignored)
// and refuses anything else that is not Base64.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int32_t kBase64MimeLineLength = 76;

// Xerces starts once for the whole process and stays; every XML user of the program
// shares it. False, with the reason, when the library cannot start.
bool HostStartXerces(std::string& why);
// Removes the library's network accessor, so that no parse, DTD, schema or stylesheet
// ever fetches a URL. Every start of the library calls it right after its
// initialisation (a later initialisation that counts up makes no new accessor).
void HostCloseXercesNetAccess();
// The library's initialisation (which throws as it does) followed by the removal of
// its network accessor, whose making then starts nothing of the URL library.
void HostInitializeXerces();

// False only when the library cannot start or memory runs out.
bool HostEncodeBase64(std::string_view bytes, int32_t lineLength, std::string& text);
std::string HostEncodeBase64(std::string_view bytes, int32_t lineLength = 0);
// False for text that is not Base64 (bytes then empty); blank text gives no bytes.
bool HostDecodeBase64(std::string_view text, std::string& bytes);
