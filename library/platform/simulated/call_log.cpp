// The simulator's call log and failure injection: every platform call is logged as one line,
// "Name(arguments)", and a test can make chosen calls fail with an error code of its choice, or
// let something happen as a call begins.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/simulated/state.h"
#include "platform/simulated/quoted.h"

namespace sim {
namespace model {
namespace {

// What the contract says never fails. These are logged with Note, the others with Call; IsReadable
// is a question about the host's memory, answered as it is and not logged.
const char* const CallsThatNeverFail[] = {"ExitProcess",   "GetCommandLineA", "GetLocalTime",
                                          "GetSystemTime", "Sleep",           "GetLastError",
                                          "LocalFree",     "IsReadable"};

std::string NameOf(const std::string& call) { return call.substr(0, call.find('(')); }

// A logged call matches a plain name by its name, and a name with arguments exactly.
bool Matches(const std::string& logged, const std::string& call) {
    return call.find('(') == std::string::npos ? NameOf(logged) == call : logged == call;
}

// Logs the call, runs the actions due at it and returns it as logged.
std::string Record(const char* name, const std::string& args) {
    Model& m = M();
    std::string logged = std::string(name) + "(" + args + ")";
    m.log.calls.push_back(logged);
    ++m.log.counts[name];
    std::vector<std::function<void()>> due;
    for (auto a = m.log.actions.begin(); a != m.log.actions.end();) {
        if (Matches(logged, a->call) && ++a->matched == a->nth) {
            due.push_back(std::move(a->run));
            a = m.log.actions.erase(a);
        } else {
            ++a;
        }
    }
    for (auto& run : due) run();
    return logged;
}

void Arm(const std::string& call, uint32_t error, int nth, bool once) {
    if (!CanFail(call)) throw std::invalid_argument(call + " never fails");
    if (nth < 1) throw std::invalid_argument("calls are counted from 1");
    M().log.injections.push_back(Injection{call, error, nth, once});
}

}  // namespace

// A call logged the wrong way would take an injection silently, or never take one.
bool Call(const char* name, const std::string& args) {
    if (!CanFail(name))
        throw std::logic_error(std::string(name) + " never fails: log it with Note");
    const std::string logged = Record(name, args);
    bool fails = false;
    for (Injection& f : M().log.injections) {
        if (!Matches(logged, f.call)) continue;
        ++f.matched;
        if (!fails && (f.matched == f.first || (!f.once && f.matched > f.first))) {
            M().process.lastError = f.error;
            fails = true;
        }
    }
    return fails;
}

void Note(const char* name, const std::string& args) {
    if (CanFail(name)) throw std::logic_error(std::string(name) + " can fail: log it with Call");
    Record(name, args);
}

std::string HandleName(Handle h) {
    uintptr_t v = ValueOf(h);
    if (v == ConsoleIn) return "in";
    if (v == ConsoleOut) return "out";
    if (v == StdinStream) return "stdin";
    if (v == StdoutStream) return "stdout";
    if (h == platform::InvalidHandle) return "invalid";
    char b[24];
    std::snprintf(b, sizeof b, "h%lx", static_cast<unsigned long>(v));
    return b;
}

std::string Quote(const void* bytes, size_t n) { return con32_test::Quoted(bytes, n); }

std::string QuoteText(const char* text) {
    return text ? Quote(text, std::strlen(text)) : std::string("null");
}

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

std::string Dec(long long v) { return std::to_string(v); }

}  // namespace model

using model::M;

const std::vector<std::string>& Calls() { return M().log.calls; }

std::vector<std::string> CallsNamed(std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const std::string& c : M().log.calls)
        for (const char* n : names)
            if (model::NameOf(c) == n) out.push_back(c);
    return out;
}

void ClearCalls() { M().log.calls.clear(); }

int CallCount(const std::string& name) { return M().log.counts[name]; }

void FailOnce(const std::string& call, uint32_t error, int nth) {
    model::Arm(call, error, nth, true);
}

void FailFrom(const std::string& call, uint32_t error, int nth) {
    model::Arm(call, error, nth, false);
}

bool CanFail(const std::string& call) {
    const std::string name = model::NameOf(call);
    return std::none_of(std::begin(model::CallsThatNeverFail), std::end(model::CallsThatNeverFail),
                        [&](const char* n) { return name == n; });
}

void OnCall(const std::string& call, std::function<void()> action, int nth) {
    if (nth < 1) throw std::invalid_argument("calls are counted from 1");
    M().log.actions.push_back(model::Action{call, nth, std::move(action)});
}

}  // namespace sim
