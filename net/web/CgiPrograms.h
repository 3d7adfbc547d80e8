// Programs of the web folder's cgi-bin: the CGI/1.1 environment a program gets (with
// the request's posted fields as "FORMVAR_" variables), and the run of one program,
// fed and read through the host's launcher while the connection process yields.
//
// Rules kept here:
// - A program starts from an argument vector, never through a shell, and only when
//   its canonical path lies inside the web folder's own "cgi-bin" folder. Any
//   executable file there runs whatever its name; a script that is not executable
//   runs under "perl" from PATH.
// - Standard input, output and error are served together, so that neither a large
//   body nor a chatty error stream can hold the program; what it writes on its error
//   stream goes to this program's error stream (at most kCgiErrorLogMax bytes a run).
// - After kCgiTimeoutSeconds the program and what it started are ended and reaped.
// - The request's "Authorization" never reaches the program (only AUTH_TYPE and
//   REMOTE_USER do), nor does "Proxy-Authorization".
#pragma once

#include "framework/core/VObject.h"
#include "net/services/WebHandlerServices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int32_t kCgiTimeoutSeconds = 30;
inline constexpr size_t kCgiErrorLogMax = 512;
// Output past this ends the program: it is answered as a failure (502).
inline constexpr size_t kCgiOutputMax = size_t(32) << 20;

// One variable of an environment.
class EnvPair : public VObject {
public:
    EnvPair(const char* name, const char* value);
    EnvPair(const char* name, const void* bytes, size_t length);
    EnvPair(const char* name, int32_t number);
    EnvPair(const char* name, Handle text);
    std::string name;
    std::string value;
};

// The environment of one program or extension call, newest variable first.
class AScriptEnv : public VObject {
public:
    // `program`: an executable or script (false for an extension library, which also
    // gets ALL_HTTP, ALL_RAW and URL).
    AScriptEnv(const WebCgiRequest& request, bool program);
    ~AScriptEnv() override;

    const WebCgiRequest& Request() const { return fRequest; }
    // The value of the newest pair of that name, or null.
    const char* GetEnvVariable(const char* name) const;
    // The block for a new process: our own environment (without the names set here),
    // every pair newest first, then the extra variables; one "NAME=value" each.
    std::vector<std::string> BuildEnvironmentBlock(const std::vector<std::string>& names,
                                                   const std::vector<std::string>& values) const;
    // The callback of ForEachFormVariable.
    void AddFormVarToEnv(const std::string& name, const std::string& value, bool file);
    const std::vector<std::unique_ptr<EnvPair>>& Pairs() const { return fPairs; }

private:
    void Add(std::unique_ptr<EnvPair> pair);
    WebCgiRequest fRequest;
    std::vector<std::unique_ptr<EnvPair>> fPairs; // oldest first; walked from the back
};

// UNIQUE_ID of the next environment built.
int32_t NextCgiUniqueId();

// Runs the program at `path` (native, canonical). The HTTP status: 0 with the output
// there (an empty output gives 0 and no text), 403 outside cgi-bin, 404 not found or
// not startable, 500 no environment, 502 a pipe failure or too much output, 504 no
// end within the time-out.
int32_t RunCgiProgram(const std::string& path, bool script, const AScriptEnv& environment, std::string& output);

// The canonical "cgi-bin" folder of the current process's web folder; empty when
// there is none.
std::string CgiBinFolder();

// Fills the runners of gWebHandlerServices (the CGI programs and the extensions).
void InstallCgiPrograms();
void ReleaseCgiPrograms();
