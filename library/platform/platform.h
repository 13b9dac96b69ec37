// The narrow layer between the library and the system: every call the library makes, each with
// the arguments and effects of the Windows call of the same name, over small records that hold
// only the fields the library reads. A port supplies all of them in con32::platform, one folder
// each (win32/: kernel32 and user32; posix/: a POSIX terminal and the C library; simulated/: a
// model for the host tests); the build links one (platform/<port>/port.cmake). This file is the
// whole contract: the constants below are the only values the library and the ports exchange,
// and a port is written from the line above each call and the duties below. The calls come in
// sections, and each port has one file a section, named as the section is (console_output.cpp,
// console_input.cpp, screen.cpp, files.cpp, time.cpp, process.cpp, message_boxes.cpp), so that
// a call is found in the file of the same name in every port; a port's own helpers are in files
// of other names beside them. The ports that keep a console of their own (posix, simulated)
// share its cells, processed output and calendar (platform/model).
//
// "Fails" means: returns the failure value named, leaves the error code named for GetLastError,
// and fills no record or count beyond what the line says. Where Windows would wait, a port that
// cannot (the simulator) says what it does instead.
//
// --- Duties of a port --------------------------------------------------------------------------
// The starting state. A process starts as a Windows console program does: a console input in
// DefaultInputMode, a console output in DefaultOutputMode whose text attribute is
// DefaultAttribute, the cursor where the console has it. The console's characters are those of
// code page 437 (what WriteConsoleA shows, what ReadConsoleA and key events give, one byte a
// character); the command line and file names are in code page 1252. A port whose system speaks
// another charset converts at its edge, both ways, and a character the page lacks becomes '?'.
//
// The end. Programs end through ExitProcess on Windows and through the C library's exit on
// Linux (EXIT_PROCESS in asm_symbols.h; a return from main is the same); the library itself never
// ends the process, but as Windows ends a console program whose console is closed, a port ends
// it when its console goes (a terminal that hangs up), whatever its signals' settings. Whatever a
// port changed outside the process (a terminal's settings and colours) it puts back at each of
// these ends where it still can, and at a signal or crash that ends the process.
//
// Interruptions. A call that the system cuts short (a signal during a wait, a write of part of
// the bytes, a descriptor set non-blocking by whoever shares it) does what the Windows call does:
// it goes on, and neither loses nor splits a key, a typed character or a byte written.
//
// What a port may not assume: that the standard handles are consoles, or open at all (any may be
// a file, a pipe, the null device, or closed); that the library obtained them before another
// call; that its calls come in any order; or that the program links a C or C++ runtime (Project
// on Windows links none: no exceptions, no heap, no constructors of static storage run there).
#ifndef CON32_PLATFORM_H
#define CON32_PLATFORM_H

#include <cstdint>

namespace con32::platform {

using Handle = void*;
inline Handle const InvalidHandle = reinterpret_cast<Handle>(static_cast<intptr_t>(-1));

// --- Constants ---------------------------------------------------------------------------------
// The starting state (above): a new console's input mode (processed, line and echo input among
// its flags), its output mode (processed output, wrapping at the end of a row) and its text
// attribute (light grey on black).
constexpr uint32_t DefaultInputMode = 0x1F7;
constexpr uint32_t DefaultOutputMode = 0x3;
constexpr uint16_t DefaultAttribute = 0x07;

// GetStdHandle's choices.
constexpr uint32_t StdInputHandle = static_cast<uint32_t>(-10);
constexpr uint32_t StdOutputHandle = static_cast<uint32_t>(-11);

// Input mode flags of a console input handle.
constexpr uint32_t ModeProcessedInput = 0x1, ModeLineInput = 0x2, ModeEchoInput = 0x4;

// InputRecord::eventType of a key event; the other kinds (mouse, size, menu, focus) are passed
// over and need no name.
constexpr uint16_t KeyEventType = 1;

// KeyEvent::controlKeyState flags.
constexpr uint32_t RightAltPressed = 0x1, LeftAltPressed = 0x2, RightCtrlPressed = 0x4,
                   LeftCtrlPressed = 0x8, ShiftPressed = 0x10;
// The locks on at the key's press.
constexpr uint32_t NumLockOn = 0x20, CapsLockOn = 0x80;
// Set for the keys of a PC keyboard's extended set: the gray navigation keys beside the keypad,
// the keypad's Enter and /.
constexpr uint32_t EnhancedKey = 0x100;

// Virtual-key codes (KeyEvent::virtualKeyCode) the library or a port looks at by name.
constexpr uint16_t VkTab = 0x09, VkReturn = 0x0D, VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12,
                   VkCapital = 0x14, VkF1 = 0x70, VkF10 = 0x79, VkNumLock = 0x90, VkScroll = 0x91;

// Kinds of handle, as GetFileType reports them.
constexpr uint32_t FileTypeUnknown = 0, FileTypeDisk = 1, FileTypeChar = 2, FileTypePipe = 3;

// CreateFileA's access, share mode, disposition and flags.
constexpr uint32_t GenericRead = 0x80000000, GenericWrite = 0x40000000;
constexpr uint32_t ShareNone = 0, ShareRead = 0x1, ShareWrite = 0x2;
constexpr uint32_t CreateAlways = 2, OpenExisting = 3;
constexpr uint32_t FileAttributeNormal = 0x80;

// FormatMessageA's flags.
constexpr uint32_t FormatAllocateBuffer = 0x100, FormatIgnoreInserts = 0x200,
                   FormatFromSystem = 0x1000;

// MessageBoxA's styles and answers.
constexpr uint32_t MbOk = 0x0, MbYesNo = 0x4, MbIconQuestion = 0x20;
constexpr uint32_t IdOk = 1, IdYes = 6, IdNo = 7;

// Sleep's "for ever".
constexpr uint32_t Infinite = 0xFFFFFFFF;

// Error codes a failing call leaves for GetLastError.
constexpr uint32_t ErrorSuccess = 0, ErrorFileNotFound = 2, ErrorPathNotFound = 3,
                   ErrorAccessDenied = 5, ErrorInvalidHandle = 6, ErrorGenFailure = 31,
                   ErrorSharingViolation = 32, ErrorInvalidParameter = 87, ErrorBrokenPipe = 109,
                   ErrorInvalidName = 123, ErrorAlreadyExists = 183, ErrorMrMidNotFound = 317;

// --- Records -------------------------------------------------------------------------------------
// SystemTime, FileTime, KeyEvent and InputRecord have the layout of SYSTEMTIME, FILETIME,
// KEY_EVENT_RECORD and INPUT_RECORD, so the win32 port hands them to the system as they are.

struct Coord {  // column and row from 0 at the top-left cell
    int16_t x;
    int16_t y;
};

struct ScreenBufferInfo {
    Coord size;  // columns and rows of the whole buffer
    Coord cursor;
    uint16_t attributes;  // the current text attribute
};

struct KeyEvent {
    int32_t keyDown;  // bit 0: pressed
    uint16_t repeatCount;
    uint16_t virtualKeyCode;
    uint16_t virtualScanCode;
    char asciiChar;
    uint32_t controlKeyState;
};

struct InputRecord {
    uint16_t eventType;  // KeyEventType, or another kind the library passes over
    KeyEvent key;        // valid for key events only
};

struct SystemTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

struct FileTime {  // 100-ns intervals since 1601-01-01
    uint32_t low;
    uint32_t high;
};

// --- Console output (console_output.cpp) --------------------------------------------------------
// Shows count bytes at the cursor of console output `out`, processed (CR, LF, BS, TAB, BEL,
// wrapping, scrolling at the bottom); *written = the count shown. 0 bytes show nothing and
// succeed. Fails (0, *written 0) when `out` is no console output (ErrorInvalidHandle).
int WriteConsoleA(Handle out, const void* bytes, uint32_t count, uint32_t* written);

// --- Console input (console_input.cpp) ----------------------------------------------------------
// Reads from console input `in`: with ModeLineInput, an edited line (echoed under ModeEchoInput)
// with its CR LF, as much as fits in size, the rest held for the next reads, which deliver it
// first; without, the characters of pending key presses. *read = the count (0: none). Waits until
// the line is finished or a character is typed; the simulator returns 1 with *read 0 instead.
// Fails (0, *read 0) when `in` is no console input (ErrorInvalidHandle).
int ReadConsoleA(Handle in, void* buffer, uint32_t size, uint32_t* read);
// *mode = the input mode of a console input, or the output mode of a console output; nonzero.
// Fails (0, *mode not to be read) when h is no console handle (ErrorInvalidHandle): this is how
// the library tells a console from a file or a pipe.
int GetConsoleMode(Handle h, uint32_t* mode);
// Sets the input mode of console input h (0: keys one by one, no line editing, no echo, no
// Ctrl+C handling); nonzero. Fails (0, mode unchanged) when h is no console input
// (ErrorInvalidHandle).
int SetConsoleMode(Handle h, uint32_t mode);
// Copies the oldest pending input events (at most length, the library asks for 1) into record
// without removing them; *count = how many, 0 when none is pending. Never waits. Fails
// (0, *count 0) when `in` is no console input (ErrorInvalidHandle).
int PeekConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count);
// Moves the oldest pending input events (at most length) into record; *count = how many. Waits
// while none is pending: the library calls it only after a peek found one, and the simulator
// throws sim::Hung instead. Fails (0, *count 0) when `in` is no console input (ErrorInvalidHandle).
int ReadConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count);
// Discards every pending input event of `in`; nonzero. Never waits. Fails (0, nothing discarded)
// when `in` is no console input (ErrorInvalidHandle).
int FlushConsoleInputBuffer(Handle in);

// --- Screen (screen.cpp) ------------------------------------------------------------------------
// *info = the size of the whole buffer, the cursor and the current attribute of console output
// `out`; nonzero. Fails (0, *info untouched) when `out` is no console output (ErrorInvalidHandle).
int GetConsoleScreenBufferInfo(Handle out, ScreenBufferInfo* info);
// Puts count characters into the cells from start on, row after row, up to the buffer's end;
// *written = the cells written. Cursor and attributes stay. Fails (0, *written 0) when `out` is no
// console output (ErrorInvalidHandle) or start lies outside the buffer (ErrorInvalidParameter).
int WriteConsoleOutputCharacterA(Handle out, const char* chars, uint32_t count, Coord start,
                                 uint32_t* written);
// The same with count attributes; characters and cursor stay.
int WriteConsoleOutputAttribute(Handle out, const uint16_t* attrs, uint32_t count, Coord start,
                                uint32_t* written);
// Puts the cursor at position; nonzero. Fails (0, cursor unmoved) when `out` is no console output
// (ErrorInvalidHandle) or position lies outside the buffer (ErrorInvalidParameter).
int SetConsoleCursorPosition(Handle out, Coord position);
// Makes attribute the current one, for text written later; nonzero. Fails (0) when `out` is no
// console output (ErrorInvalidHandle).
int SetConsoleTextAttribute(Handle out, uint16_t attribute);

// --- Files (files.cpp) --------------------------------------------------------------------------
// The standard input (StdInputHandle) or output (StdOutputHandle) handle as the process holds it:
// a console, a file or a pipe; 0 when the process has none. Fails: InvalidHandle, also for any
// other `which` (ErrorInvalidHandle).
Handle GetStdHandle(uint32_t which);
// FileTypeChar for a console, FileTypeDisk for a file, FileTypePipe for a pipe. Never waits.
// Fails: FileTypeUnknown, also for an invalid handle (ErrorInvalidHandle).
uint32_t GetFileType(Handle h);
// *available = the bytes a ReadFile of the pipe would return at once; nonzero. Never waits. Fails
// (0, *available 0) on a handle that is no pipe (ErrorInvalidHandle), and on a pipe whose writer
// has gone with nothing left (ErrorBrokenPipe).
int PeekNamedPipe(Handle pipe, uint32_t* available);
// Opens the file name for access (GenericRead or GenericWrite), letting later opens share
// shareMode: OpenExisting only opens, CreateAlways makes the file or empties it. The handle;
// the last error is then ErrorAlreadyExists when CreateAlways emptied a file, else ErrorSuccess.
// flags: FileAttributeNormal. Fails: InvalidHandle (ErrorFileNotFound, ErrorPathNotFound,
// ErrorAccessDenied, ErrorSharingViolation, ErrorInvalidName).
Handle CreateFileA(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                   uint32_t flags);
// Reads at most count bytes of a file (from its position) or a pipe; *read = the count, 0 at the
// end of a file; nonzero. Waits until a pipe holds data or its writer has gone. Fails (0, *read 0):
// at the end of a pipe whose writer has gone (ErrorBrokenPipe), on a handle opened without
// GenericRead (ErrorAccessDenied) or no file or pipe at all (ErrorInvalidHandle).
int ReadFile(Handle h, void* buffer, uint32_t count, uint32_t* read);
// Writes count bytes to a file (at its position) or a pipe; *written = the count; nonzero. Waits
// while a pipe is full. A write of 0 bytes to a pipe ends the reader's ReadFile with 0 bytes,
// which readers take for the end of the input. Fails (0, *written 0) on a handle opened without
// GenericWrite (ErrorAccessDenied) or no file or pipe at all (ErrorInvalidHandle).
int WriteFile(Handle h, const void* buffer, uint32_t count, uint32_t* written);
// Closes a file handle; nonzero. Fails (0) when h is no open handle (ErrorInvalidHandle).
int CloseHandle(Handle h);

// --- Time (time.cpp) ----------------------------------------------------------------------------
// *time = the local date and time. Never fails.
void GetLocalTime(SystemTime* time);
// *time = the UTC date and time. Never fails.
void GetSystemTime(SystemTime* time);
// *fileTime = *time as a count of 100-ns intervals, no time-zone change; nonzero. Fails
// (0, *fileTime untouched) for a date or time that does not exist (ErrorInvalidParameter).
int SystemTimeToFileTime(const SystemTime* time, FileTime* fileTime);
// Suspends the thread for milliseconds (0: gives up the rest of its time slice; Infinite: for
// ever, which the library never asks). The simulator advances its clock instead. Never fails.
void Sleep(uint32_t milliseconds);

// --- Process and errors (process.cpp) -----------------------------------------------------------
// Ends the process with code; never returns (the simulator throws sim::Exited).
[[noreturn]] void ExitProcess(uint32_t code);
// The command line, zero-terminated, program name first (Wine quotes it). Never fails.
const char* GetCommandLineA();
// The code the last failing call left. Never fails.
uint32_t GetLastError();
// The one form the library uses, flags FormatAllocateBuffer | FormatFromSystem |
// FormatIgnoreInserts: allocates the system's text for code into *text and returns its length.
// Fails: 0 with *text null and nothing allocated, when the system has no text for code
// (ErrorMrMidNotFound), or the text has inserts and flags lack FormatIgnoreInserts
// (ErrorInvalidParameter).
uint32_t FormatMessageA(uint32_t flags, uint32_t code, char** text);
// Releases a text FormatMessageA allocated (null: nothing) and returns null. Never fails on such a
// text.
void* LocalFree(void* memory);
// True when size bytes from address can be read without a fault. Never faults, never fails.
bool IsReadable(const void* address, uint32_t size);

// --- Message boxes (message_boxes.cpp) ---------------------------------------------------------
// Shows text under caption with the buttons of style (MbOk, or MbYesNo | MbIconQuestion) and waits
// for the user's answer: IdOk, IdYes or IdNo. The simulator answers as its script says. Fails: 0
// when no box can be shown.
uint32_t MessageBoxA(const char* text, const char* caption, uint32_t style);

}  // namespace con32::platform

#endif
