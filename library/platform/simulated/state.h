// The simulated process's state, one part for each file of the simulator, and what those files
// share. Private to platform/simulated: tests use sim.h.
#ifndef CON32_SIM_STATE_H
#define CON32_SIM_STATE_H

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/model/cells.h"
#include "platform/simulated/sim.h"

namespace sim::model {

using platform::Coord;
using platform::Handle;
using platform::InputRecord;
using con32::model::Cell;
using con32::model::CellModel;

// Handle values: the console's input and output, redirected standard streams, and files from
// FirstFileHandle on.
constexpr uintptr_t ConsoleIn = 0x3, ConsoleOut = 0x7, StdinStream = 0x40, StdoutStream = 0x44,
                    FirstFileHandle = 0x100;
inline Handle HandleOf(uintptr_t v) { return reinterpret_cast<Handle>(v); }
inline uintptr_t ValueOf(Handle h) { return reinterpret_cast<uintptr_t>(h); }
inline bool IsConsoleIn(Handle h) { return ValueOf(h) == ConsoleIn; }
inline bool IsConsoleOut(Handle h) { return ValueOf(h) == ConsoleOut; }

// --- call_log.cpp -------------------------------------------------------------------------------
struct Injection {
    std::string call;  // a name, or a name with its logged arguments
    uint32_t error;
    int first;  // the first failing call among those matching, from 1
    bool once;
    int matched = 0;  // matching calls since the injection was armed
};
struct Action {
    std::string call;
    int nth;
    std::function<void()> run;
    int matched = 0;
};
struct Log {
    std::vector<std::string> calls;
    std::map<std::string, int> counts;
    std::vector<Injection> injections;
    std::vector<Action> actions;
};
// Logs a call that can fail and tells whether it is to fail; a failing call has left its
// injected error for GetLastError.
bool Call(const char* name, const std::string& args);
// Logs a call that never fails.
void Note(const char* name, const std::string& args);
// Argument texts as the log shows them.
std::string HandleName(Handle h);
std::string Quote(const void* bytes, size_t n);
std::string QuoteText(const char* text);
std::string Hex(uint32_t v);
std::string Dec(long long v);

// --- screen.cpp and console_output.cpp: the console's screen buffer (the model's cells, of any
// size) and what reaches the standard output ----------------------------------------------------
struct Screen {
    std::vector<Cell> storage = std::vector<Cell>(80 * 25, Cell{' ', DefaultAttribute, false});
    // Points into storage, which a move of the state keeps where it is; the state is never copied.
    CellModel cells{storage.data(), 80, 25};
    Stream stdoutKind = Stream::Console;
    std::string stdoutBytes;          // what went to a redirected standard output
    std::vector<std::string> writes;  // every write to the standard output, console or not

    Screen() = default;
    Screen(Screen&&) = default;
    Screen& operator=(Screen&&) = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
};
// One byte at the cursor, as processed output shows it (console_output.cpp).
void Show(char c);

// --- console_input.cpp: console input and line editing ------------------------------------------
struct TimedKey {
    uint64_t at;
    InputRecord record;
};
struct Input {
    uint32_t mode = DefaultInputMode;
    std::deque<InputRecord> events;
    std::deque<TimedKey> timedKeys;
    std::string heldLine;  // what a line read has not taken yet
};
// Moves keys whose time has come into the queue.
void DeliverTimedKeys();

// --- time.cpp -----------------------------------------------------------------------------------
struct Clock {
    uint64_t localMillis = StartMillis();  // since 1601-01-01 00:00, local
    int utcOffsetMinutes = 0;
    uint64_t elapsed = 0;
    std::vector<uint32_t> pauses;
    uint32_t pauseLimit = 100000, pausesWithoutInput = 0;
    static uint64_t StartMillis();  // 2000-01-01 00:00, a Saturday
};
// Input arrived: the program is not hung.
void NoteInput();

// --- files.cpp: files, the redirected standard input --------------------------------------------
struct OpenFile {
    std::string name;
    uint32_t access;
    uint32_t share;
    size_t position;
};
struct Files {
    std::map<std::string, std::string> files;
    std::map<uintptr_t, OpenFile> open;
    uintptr_t nextFile = FirstFileHandle;
    Stream stdinKind = Stream::Console;
    std::string stdinBytes;
    size_t stdinPosition = 0;
};

// --- process.cpp: the process, its last error and the system's texts for error codes ------------
struct Process {
    std::string commandLine = "app.exe";
    uint32_t lastError = 0;
    std::map<uint32_t, std::string> messages = DefaultTexts();
    int outstandingTexts = 0;
    static std::map<uint32_t, std::string> DefaultTexts();
};
// A failure of the model's own: the call returns its failure value, leaving error.
void Fail(uint32_t error);

// --- message_boxes.cpp --------------------------------------------------------------------------
struct Boxes {
    std::deque<uint32_t> answers;
};

struct Model {
    Log log;
    Screen screen;
    Input input;
    Clock clock;
    Files files;
    Process process;
    Boxes boxes;
};
// The state, and Reset's fresh start (state.cpp).
Model& M();

}  // namespace sim::model

#endif
