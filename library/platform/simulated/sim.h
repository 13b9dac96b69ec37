// Control interface of the simulated platform, for tests only (not part of con32.h).
//
// The model: one process with a console (a screen buffer of cells, a cursor, the current
// attribute, processed output, input modes, a queue of input events and the console's line
// editing), redirectable standard handles, a clock that pauses advance, a command line, a
// last-error code with message texts, files with share modes, and scripted message boxes.
// Every platform call is logged as one line of text, and any call that can fail can be made to.
//
// Files: one a section of platform.h, as in every port (console_output.cpp, console_input.cpp
// with the console's line editing, screen.cpp, files.cpp with the standard handles, time.cpp,
// process.cpp with the last error and its texts, message_boxes.cpp), each with the controls
// below of what it models; call_log.cpp (the log, failure injection), state.cpp (the state,
// Reset). The screen's cells and processed output, and the calendar, are the model's that the
// posix port keeps too (platform/model).
#ifndef CON32_SIM_H
#define CON32_SIM_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sim {

namespace platform = con32::platform;

// The input mode a console starts with, and its attribute (platform.h's starting state).
using platform::DefaultAttribute;
using platform::DefaultInputMode;

// Starts a fresh simulated process: an 80x25 console on both standard handles, an empty log,
// no failures armed. The library's own state is the tests' to reset.
void Reset();

// --- Standard handles (files.cpp) ---------------------------------------------------------------
enum class Stream { Console, File, Pipe, Closed };
// Standard output to a file or pipe: what the program writes there collects in StdoutBytes.
void SetStdout(Stream kind);
std::string StdoutBytes();
// Standard input from a file or pipe holding bytes (the writer of a pipe has gone), or closed.
void SetStdin(Stream kind, const std::string& bytes = "");
// The handle values the simulated process has for its standard input and output.
platform::Handle StdinHandle();
platform::Handle StdoutHandle();

// --- Output (console_output.cpp) and screen (screen.cpp) ----------------------------------------
// Each write to the standard output (console or not), as the bytes it carried, in order.
const std::vector<std::string>& Writes();
// All those bytes in one text.
std::string Output();
void SetScreenSize(int columns, int rows);
// Every cell holds c with attribute attr; the cursor and current attribute stay.
void FillScreen(char c, uint16_t attr);
char CellChar(int column, int row);
uint16_t CellAttr(int column, int row);
// A row's characters with trailing blanks removed.
std::string ScreenRow(int row);
// The rows from the top, trailing blanks and trailing empty rows removed, joined by '\n'.
std::string ScreenText();
platform::Coord Cursor();
uint16_t CurrentAttribute();

// --- Input (console_input.cpp) ------------------------------------------------------------------
uint32_t InputMode();
void SetInputMode(uint32_t mode);
void PushEvent(const platform::InputRecord& record);
// A key press (down) and, when withRelease, its release.
void PushKey(uint16_t virtualKey, uint16_t scanCode, char character, uint32_t controlKeyState = 0,
             bool withRelease = false);
// Typing a line at the keyboard: a key press per character ('\b' is Backspace), then Enter.
void TypeLine(const std::string& text);
size_t PendingEvents();
// Characters of a typed line that a read has not taken yet.
std::string HeldLine();
// Delivers an event when the clock reaches atMillis (milliseconds since the clock was set).
void PushKeyAt(uint64_t atMillis, uint16_t virtualKey, uint16_t scanCode, char character,
               uint32_t controlKeyState = 0);

// --- Call log and failure injection (call_log.cpp) ----------------------------------------------
// A call is named by its function's name ("ReadFile"), or by the name and its arguments as the
// log shows them ("GetConsoleMode(in)"), which picks only those calls.
const std::vector<std::string>& Calls();
// The logged calls whose name (the text before '(') is one of names.
std::vector<std::string> CallsNamed(std::initializer_list<const char*> names);
void ClearCalls();
// Counts calls of the named function made since Reset.
int CallCount(const std::string& name);
// Makes the nth call matching `call` from now (1: the next one) fail, and only that one: it
// returns its failure value and leaves error for GetLastError.
void FailOnce(const std::string& call, uint32_t error, int nth = 1);
// The same for the nth matching call and every one after it.
void FailFrom(const std::string& call, uint32_t error, int nth = 1);
// False for the calls that never fail (ExitProcess, GetCommandLineA, the clock, Sleep,
// GetLastError, LocalFree, IsReadable): arming them throws std::invalid_argument.
bool CanFail(const std::string& call);
// Runs action as the nth call matching `call` from now begins, before it does anything: input
// that arrives while the program is inside a call.
void OnCall(const std::string& call, std::function<void()> action, int nth = 1);

// --- Clock (time.cpp) ---------------------------------------------------------------------------
// Sets the local time; UTC follows at utcOffsetMinutes behind.
void SetLocalTime(const platform::SystemTime& time, int utcOffsetMinutes = 0);
uint64_t ElapsedMillis();        // advanced only by pauses
std::vector<uint32_t> Pauses();  // every Sleep argument, in order
// After this many pauses without any input arriving the model takes the program for hung
// and throws Hung; 0 switches the guard off.
void SetPauseLimit(uint32_t count);
struct Hung {};
struct Exited {  // thrown by ExitProcess
    uint32_t code;
};

// --- Errors and the process (process.cpp), files (files.cpp), boxes (message_boxes.cpp) ---------
void SetLastError(uint32_t code);
// The system text for a code; texts holding %1 fail unless inserts are ignored.
void SetMessageText(uint32_t code, const std::string& text);
int OutstandingMessageTexts();  // FormatMessageA allocations not yet released
void PutFile(const std::string& name, const std::string& bytes);
bool FileExists(const std::string& name);
std::string FileBytes(const std::string& name);
void SetCommandLine(const std::string& line);
// Answers for the next message boxes, in order; without an answer a box returns 0.
void AnswerMessageBoxes(std::vector<uint32_t> answers);

}  // namespace sim

#endif
