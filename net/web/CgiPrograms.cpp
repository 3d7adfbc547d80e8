#include "net/web/CgiPrograms.h"

#include "app/Scheduler.h"
#include "host/Clock.h"
#include "host/Process.h"
#include "net/web/FormVariables.h"
#include "net/web/IsapiExtensions.h"
#include "net/web/VWebContext.h"
#include "net/web/WebFileKinds.h"
#include "net/web/WebFolder.h"
#include "net/web/WebTextConversions.h"
#include "net/web/WebTextEncoding.h"
#include "toolbox/Memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <strings.h>

extern char** environ;

namespace {

int32_t gUniqueId = 0;

bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::string Trimmed(const std::string& s)
{
    size_t start = 0, end = s.size();
    while (start < end && (s[start] == ' ' || s[start] == '\t'))
        ++start;
    while (end > start && (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\r'))
        --end;
    return s.substr(start, end - start);
}

// The field lines of a request head: (name, value), in order, up to the empty line.
std::vector<std::pair<std::string, std::string>> HeadFields(const std::string& head)
{
    std::vector<std::pair<std::string, std::string>> fields;
    size_t line = head.find('\n');
    while (line != std::string::npos && line + 1 < head.size()) {
        const size_t start = line + 1;
        size_t end = head.find('\n', start);
        const std::string text =
            head.substr(start, (end == std::string::npos ? head.size() : end) - start);
        if (text.empty() || text == "\r")
            break;
        const size_t colon = text.find(':');
        // A line without ":" after its first character adds nothing.
        if (colon != std::string::npos && colon > 0)
            fields.emplace_back(Trimmed(text.substr(0, colon)), Trimmed(text.substr(colon + 1)));
        line = end;
    }
    return fields;
}

std::string FieldValue(const std::vector<std::pair<std::string, std::string>>& fields, const char* name, bool* found)
{
    for (const auto& [n, v] : fields) {
        if (SameText(n, name)) {
            if (found)
                *found = true;
            return v;
        }
    }
    if (found)
        *found = false;
    return {};
}

// An environment text cannot hold a zero byte; the variable is left out instead of cut.
bool Clean(const std::string& s) { return s.find('\0') == std::string::npos; }

std::string Capitalised(const std::string& s, bool formName)
{
    std::string out = s;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (formName ? (c == ',' || c == '=') : c == '-')
            c = '_';
    }
    return out;
}

void ReportErrorOutput(const std::string& program, const std::string& text, bool more)
{
    if (text.empty())
        return;
    std::string line = "cgi-bin " + program + ": ";
    for (char c : text)
        line += (c == '\n' || (c >= ' ' && c != 127) || c == '\t') ? c : '?';
    if (more)
        line += "\n(the rest of its error output was dropped)";
    if (line.back() != '\n')
        line += '\n';
    std::fputs(line.c_str(), stderr);
}

bool InsideFolder(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

int64_t NowSeconds() { return HostClockSinceStart() / 1000000000; }

} // namespace

// ---- EnvPair ----

EnvPair::EnvPair(const char* n, const char* v) : name(n ? n : ""), value(v ? v : "") {}

EnvPair::EnvPair(const char* n, const void* bytes, size_t length)
    : name(n ? n : ""), value(bytes ? std::string(static_cast<const char*>(bytes), length) : std::string())
{
}

EnvPair::EnvPair(const char* n, int32_t number) : name(n ? n : ""), value(std::to_string(number)) {}

EnvPair::EnvPair(const char* n, Handle text) : name(n ? n : ""), value(HandleBytes(text)) {}

// ---- AScriptEnv ----

int32_t NextCgiUniqueId() { return gUniqueId + 1; }

AScriptEnv::AScriptEnv(const WebCgiRequest& request, bool program) : fRequest(request)
{
    const WebCgiRequest& r = fRequest;
    const std::string head = r.head.substr(0, r.head.find("\r\n\r\n"));
    const auto fields = HeadFields(head);
    std::string scriptPath = r.url.substr(0, r.url.find('?'));
    if (!r.pathInfo.empty()) {
        const size_t info = scriptPath.rfind(r.pathInfo);
        if (info != std::string::npos && info + r.pathInfo.size() == scriptPath.size())
            scriptPath.resize(info);
    }
    const size_t slash = r.program.rfind('/');
    const std::string document = slash == std::string::npos ? r.program : r.program.substr(slash + 1);
    auto add = [this](const char* name, const std::string& value) {
        Add(std::make_unique<EnvPair>(name, value.data(), value.size()));
    };
    add("GATEWAY_INTERFACE", "CGI/1.1");
    add("DOCUMENT_NAME", document);
    add("SERVER_SOFTWARE", r.serverName);
    add("SERVER_PROTOCOL", "HTTP/1.1");
    Add(std::make_unique<EnvPair>("SERVER_PORT", r.port));
    add("SERVER_ADDR", r.serverAddress);
    add("SCRIPT_NAME", scriptPath);
    add("DOCUMENT_URI", r.url);
    add("REQUEST_URI", r.url);
    add("SCRIPT_URL", scriptPath);
    add("SERVER_NAME", r.serverAddress);
    add("SERVER_PORT_SECURE", r.secure ? "1" : "0");
    add("REMOTE_ADDR", r.clientAddress);
    if (!program) {
        add("ALL_HTTP", r.head);
        add("ALL_RAW", r.head);
    }
    add("REQUEST_METHOD", r.method);
    if (!program)
        add("URL", r.url);
    add("QUERY_STRING", r.query);
    add("PATH_INFO", r.pathInfo);
    if (!r.pathInfo.empty()) {
        // The folder's path has no final "/": the info's own "/" joins them.
        add("PATH_TRANSLATED",
            MakeLocalPath(reinterpret_cast<const uint8_t*>(r.pathInfo.data()), int32_t(r.pathInfo.size()), 512));
    }
    bool found = false;
    const std::string length = FieldValue(fields, "Content-length", &found);
    add("CONTENT_LENGTH", found ? length.substr(0, 511) : std::string("0"));
    if (const std::string host = FieldValue(fields, "Host", &found); found)
        add("HTTP_HOST", host);
    Add(std::make_unique<EnvPair>("UNIQUE_ID", ++gUniqueId));
    if (const std::string referer = FieldValue(fields, "Referer", &found); found)
        add("HTTP_REFERER", referer);
    char date[121] = {};
    const time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    strftime(date, sizeof date, "%A, %d-%b-%Y %H:%M:%S %Z", &local);
    add("DATE_LOCAL", date);

    bool authorised = false;
    for (const auto& [name, value] : fields) {
        if (SameText(name, "Authorization")) {
            // The credentials themselves never go to the program.
            if (!r.user.empty() && !authorised) {
                add("AUTH_TYPE", "Basic");
                add("REMOTE_USER", r.user);
                authorised = true;
            }
        } else if (SameText(name, "Proxy-Authorization")) {
        } else if (SameText(name, "Content-Type")) {
            add("CONTENT_TYPE", value);
        } else {
            add(("HTTP_" + Capitalised(name, false)).c_str(), value);
        }
    }
    if (!authorised) {
        add("AUTH_TYPE", "");
        add("REMOTE_USER", "");
    }
    if (!r.body.empty()) {
        // Only form data has fields; any other body is the program's alone.
        const std::string type = FieldValue(fields, "Content-Type", nullptr);
        if (!r.boundary.empty() || strncasecmp(type.c_str(), "application/x-www-form-urlencoded", 33) == 0)
            ForEachFormVariable(r.body, r.boundary, [this](const std::string& n, const std::string& v, bool file) {
                AddFormVarToEnv(n, v, file);
            });
    }
}

AScriptEnv::~AScriptEnv() = default;

void AScriptEnv::Add(std::unique_ptr<EnvPair> pair)
{
    if (pair && Clean(pair->name) && Clean(pair->value) && !pair->name.empty() &&
        pair->name.find('=') == std::string::npos)
        fPairs.push_back(std::move(pair));
}

const char* AScriptEnv::GetEnvVariable(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (auto it = fPairs.rbegin(); it != fPairs.rend(); ++it)
        if ((*it)->name == name)
            return (*it)->value.c_str();
    return nullptr;
}

void AScriptEnv::AddFormVarToEnv(const std::string& name, const std::string& value, bool file)
{
    if (file)
        return;
    std::string converted;
    if (Handle source = TbHandleNew(int32_t(value.size()))) {
        if (!value.empty())
            std::memcpy(*source, value.data(), value.size());
        if (Handle web = ConvertHandleToWebCharset(source)) {
            converted = HandleBytes(web);
            TbHandleDispose(web);
        }
        TbHandleDispose(source);
    }
    const std::string variable = "FORMVAR_" + Capitalised(name, true);
    Add(std::make_unique<EnvPair>(variable.c_str(), converted.data(), converted.size()));
}

std::vector<std::string> AScriptEnv::BuildEnvironmentBlock(const std::vector<std::string>& names,
                                                           const std::vector<std::string>& values) const
{
    std::set<std::string> set;
    std::vector<std::string> block;
    std::vector<std::string> own;
    for (auto it = fPairs.rbegin(); it != fPairs.rend(); ++it) {
        if (set.insert((*it)->name).second)
            own.push_back((*it)->name + "=" + (*it)->value);
    }
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
        if (!names[i].empty() && names[i].find('=') == std::string::npos && Clean(names[i]) && Clean(values[i]) &&
            set.insert(names[i]).second)
            own.push_back(names[i] + "=" + values[i]);
    }
    // What this program inherited, unless the request sets it.
    for (char** e = environ; e && *e; ++e) {
        const char* equal = std::strchr(*e, '=');
        if (equal == nullptr || equal == *e)
            continue;
        if (!set.count(std::string(*e, size_t(equal - *e))))
            block.emplace_back(*e);
    }
    block.insert(block.end(), own.begin(), own.end());
    return block;
}

// ---- running ----

std::string CgiBinFolder()
{
    int16_t volume = 0;
    int32_t folder = 0;
    CurrentWebFolder(&volume, &folder);
    std::string text;
    if (WebFolderPathText(volume, folder, text) != noErr)
        return {};
    char resolved[PATH_MAX];
    if (realpath((text + "/cgi-bin").c_str(), resolved) == nullptr)
        return {};
    return resolved;
}

int32_t RunCgiProgram(const std::string& path, bool script, const AScriptEnv& environment, std::string& output)
{
    output.clear();
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        return 404;
    const std::string program = resolved;
    if (!InsideFolder(program, CgiBinFolder()))
        return 403;
    struct stat info {};
    if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 404;

    HostProcessOptions options;
    if (access(program.c_str(), X_OK) == 0)
        options.arguments = { program };
    else if (script)
        options.arguments = { "perl", program };
    else
        return 404;
    options.workingFolder = program.substr(0, program.rfind('/'));
    options.replaceEnvironment = true;
    WebProcess* web = CurrentWebProcess();
    static const std::vector<std::string> kNone;
    options.environment = environment.BuildEnvironmentBlock(web ? web->extraEnvironmentNames : kNone,
                                                            web ? web->extraEnvironmentValues : kNone);
    options.feedInput = true;
    options.captureOutput = true;
    options.ownProcessGroup = true;

    HostProcess child;
    std::string reason;
    const int started = child.Start(options, reason);
    if (started != 0)
        return started == EINVAL ? 500 : 404;
    const WebCgiRequest& r = environment.Request();
    if (SameText(r.method, "POST") && !r.body.empty())
        child.QueueInput(r.body.data(), r.body.size());
    const char zero = 0;
    child.QueueInput(&zero, 1);
    child.CloseInputWhenWritten();

    const int64_t start = NowSeconds();
    std::string errors;
    bool errorsDropped = false;
    int32_t status = 0;
    char buffer[16384];
    for (;;) {
        const bool inProcess = Sched().current != 0 && !Sched().noYield;
        // A short wait even inside a process, so that a program's run is not a spin.
        const bool running = child.Pump(inProcess ? 2 : 10);
        size_t got;
        while ((got = child.TakeOutput(buffer, sizeof buffer)) > 0)
            output.append(buffer, got);
        while ((got = child.TakeErrorOutput(buffer, sizeof buffer)) > 0) {
            const size_t room = kCgiErrorLogMax - std::min(kCgiErrorLogMax, errors.size());
            errors.append(buffer, std::min(room, got));
            errorsDropped = errorsDropped || got > room;
        }
        if (!running)
            break;
        if (output.size() > kCgiOutputMax) {
            status = 502;
            break;
        }
        if (NowSeconds() - start >= kCgiTimeoutSeconds) {
            status = 504;
            break;
        }
        if (inProcess)
            YieldProcess();
    }
    if (status != 0) {
        child.Terminate(2000);
        output.clear();
    }
    ReportErrorOutput(program, errors, errorsDropped);
    return status;
}

void InstallCgiPrograms()
{
    gWebHandlerServices.RunCgiProgram = [](const WebCgiRequest& request, WebCgiAnswer& answer) {
        AScriptEnv environment(request, true);
        answer.status = RunCgiProgram(request.program, request.kind == (kWebKindScript >> 8), environment, answer.output);
    };
    InstallIsapiExtensions();
}

void ReleaseCgiPrograms()
{
    gWebHandlerServices.RunCgiProgram = WebHandlerServices {}.RunCgiProgram;
    ReleaseIsapiExtensions();
}
