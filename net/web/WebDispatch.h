// The URL dispatch of requests served without a web context: the system's URL
// commands recognised by prefix (letters compared without regard to case), the
// built-in answers, the web methods (through net/services/WebHandlerServices.h), the
// server-side include pages, the statistics commands, the files of the web folder,
// the programs of cgi-bin and the pictures of picture fields; then what a method left
// behind (a redirect, a page or a text). Each answers a web result code, which the
// connection process turns into an error page (net/web/WebServer.h).
#pragma once

#include "net/transport/HttpResponseHead.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

inline constexpr ResType kWebConnectionOnlyType = 0x34626B74; // '4bkt'

int32_t DispatchGetRequest();
int32_t DispatchPostRequest();
// The two halves of it: the body read into the request's context (0, or the read's
// error; a body cut short is an error), then the request served with it.
int32_t ReadPostBody();
int32_t DispatchReadPost(int32_t readError);
int32_t ServeMethodAnswer();
// The programs of cgi-bin, for "GET" or "POST".
int32_t ServeCgiBin(const char* method);
// "/7QImgField/" table "." field "." record "-": that record's picture.
int32_t ServeImageField(Handle url);

// The multipart boundary of a request head: after "\nContent-Type: multipart/form-data",
// the bytes between the next "=" and the next CR (at most 255); empty when any is
// missing.
std::string MultipartBoundary(const std::string& head);

// Fills the web server's services with the dispatch and the error pages.
void InstallWebDispatch();
