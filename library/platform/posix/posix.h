// What the files of the POSIX port share: descriptors behind handles, the last error, the
// terminal (its settings, its input and its screen) and the code pages. Each platform call is
// in the file of its section of platform.h (console_output.cpp, console_input.cpp, screen.cpp,
// files.cpp, time.cpp, process.cpp, message_boxes.cpp), as in every port; the helpers below
// are in files of their own. Every system call goes through system_calls.h. Not part of
// platform.h: nothing outside platform/posix includes it, but the port's own tests.
#ifndef CON32_PLATFORM_POSIX_H
#define CON32_PLATFORM_POSIX_H

#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace con32::posix {

// --- Descriptors (descriptors.cpp): a handle is its descriptor plus 1, so that no descriptor is
// 0 or -1 ----------------------------------------------------------------------------------------
// -1 when the value names no descriptor.
inline int FdOf(platform::Handle h) {
    intptr_t v = reinterpret_cast<intptr_t>(h);
    return v >= 1 && v <= INT_MAX ? static_cast<int>(v - 1) : -1;
}
inline platform::Handle HandleOf(int fd) {
    return reinterpret_cast<platform::Handle>(static_cast<intptr_t>(fd) + 1);
}
// The descriptor moved above the standard ones (0 to 2), close-on-exec, so that a standard
// handle the process was started without stays closed: fd itself when it is above 2 already,
// else a copy and fd closed; -1 (fd closed, errno set) when no descriptor above 2 can be had.
int AboveStandard(int fd);
// Sharing: an open that shares nothing locks its file exclusively, the others shared, against
// every other open that locks. False only when another open holds a lock that conflicts
// (EWOULDBLOCK): a file system that cannot lock lets the open go on unlocked, and NFS, which
// locks exclusively only a file open for writing (EBADF), gets a shared lock instead.
bool LockForSharing(int fd, bool exclusive);
// Writes all n bytes to fd, going on after a partial write, an interruption, and a descriptor
// that would block (one set non-blocking, and full), which it waits on as a blocking write
// would. Returns the bytes written; *error is the errno of a write that failed, else 0.
size_t WriteAll(int fd, const void* bytes, size_t n, int* error);
// Reads at most n bytes from fd, waiting for them as a blocking read would also where fd is
// non-blocking, and going on after interruptions: read's result.
ssize_t ReadWaiting(int fd, void* buffer, size_t n);

// --- The last error (errors.cpp) ----------------------------------------------------------------
using platform::ErrorAccessDenied;
using platform::ErrorAlreadyExists;
using platform::ErrorBrokenPipe;
using platform::ErrorFileNotFound;
using platform::ErrorInvalidHandle;
using platform::ErrorInvalidParameter;
using platform::ErrorMrMidNotFound;
using platform::ErrorPathNotFound;
using platform::ErrorSharingViolation;
using platform::ErrorSuccess;
// Codes of the port's own, beyond those of platform.h that the library knows.
constexpr uint32_t ErrorFileExists = 80, ErrorFilenameTooLong = 206, ErrorNoData = 232;
// An errno without a Windows code of its own is reported as this bit plus the errno.
constexpr uint32_t ErrnoCodeBit = 0x20000000;
// Set by every call that fails, as GetLastError reads it.
extern uint32_t LastError;
void SetError(uint32_t code);
void SetErrorFromErrno(int error);
uint32_t ErrorCodeOf(int error);
int ErrnoOf(uint32_t code);  // 0 when the code has no errno

// --- Code pages (encoding.cpp): the console shows code page 437, as Windows does here; the
// command line and file names are in code page 1252; the terminal speaks UTF-8 ---------------
uint32_t UnicodeOf437(uint8_t c);
uint8_t CodePage437Of(uint32_t codePoint);  // '?' when the page has no such character
uint32_t UnicodeOf1252(uint8_t c);
uint8_t CodePage1252Of(uint32_t codePoint);
// Writes the UTF-8 form of codePoint (at most 4 bytes); returns its length.
size_t PutUtf8(uint32_t codePoint, char* out);
// The code point that the UTF-8 sequence at bytes begins with, and its length in *length; 0 in
// *length when the n bytes are the start of a longer sequence. A byte that begins no valid
// sequence stands for itself, length 1.
uint32_t TakeUtf8(const unsigned char* bytes, size_t n, size_t* length);

// --- The terminal's characters (encoding.cpp): what its bytes above 0x7F read as, by the locale
// that the environment names (LC_ALL, LC_CTYPE, LANG) ------------------------------------------
// A reader returns the code point of the character at bytes and its length in *length, 0 in
// *length when the n bytes are the start of a longer one, and NoCharacter (length 1) when the
// first byte begins no character: a terminal that sends Alt as the eighth bit sent it.
constexpr uint32_t NoCharacter = 0xFFFFFFFF;
using CharacterReader = uint32_t (*)(const unsigned char* bytes, size_t n, size_t* length);
// The C and POSIX locales name no charset: UTF-8 where the bytes are UTF-8 (the port writes UTF-8
// in every locale), and no character otherwise.
uint32_t TakeUtf8OrNone(const unsigned char* bytes, size_t n, size_t* length);
// The reader of a locale's charset (name as LC_ALL gives it): TakeUtf8 for UTF-8, TakeUtf8OrNone
// for ASCII, the C library's for others; a locale the system lacks counts as UTF-8 where its
// name says so, else as C.
CharacterReader ReaderForLocale(const char* name);
// The reader of the environment's locale, looked at once.
CharacterReader TerminalReader();

// --- Keys (key_decoder.cpp) ---------------------------------------------------------------------
struct Key {
    uint16_t virtualKey;
    uint8_t scanCode;
    char character;  // in code page 437
    uint32_t controlKeyState;
};
// Where terminals give the same bytes other meanings: rxvt's keypad sends its application forms
// (ESC O p to y, ESC O n) only with Num Lock off, for its navigation keys, where xterm's sends
// them only with Num Lock on, for its digits.
enum class KeyDialect { Xterm, Rxvt };
// The dialect of the terminal that the environment's TERM names, looked at once.
KeyDialect TerminalDialect();
// Decodes the key that the terminal's bytes begin with (a character, a control character, an
// escape sequence). Returns the bytes it takes, or 0 when they may be the start of a longer
// sequence and more could come (never when final). *valid is false for a sequence that names
// no key; its bytes are taken all the same. Every other key has a virtual-key code, so that a
// key poll returns it. erase is the terminal's erase character: where it is ^H, the Backspace
// key sends 0x08, which is then Backspace rather than Ctrl+H. read reads the characters above
// 0x7F; a byte it reads as none is Alt with the key of its low seven bits. Besides the legacy
// forms it reads xterm's other keys with modifiers (modifyOtherKeys: ESC [ 27 ; m ; code ~ and
// ESC [ code ; m u) and the keyboard protocol's keys (ESC [ code ; m u), whose modifiers may
// carry Num Lock and Caps Lock.
size_t DecodeKey(const unsigned char* bytes, size_t n, bool final, Key* key, bool* valid,
                 unsigned char erase = 0x7F, CharacterReader read = TakeUtf8,
                 KeyDialect dialect = KeyDialect::Xterm);
// The length of the terminal's answer to the keyboard protocol's query (ESC [ ? flags u) that
// bytes begin with; 0 when they begin with none.
size_t KeyboardProtocolAnswer(const unsigned char* bytes, size_t n);

// --- The terminal (terminal.cpp) ----------------------------------------------------------------
// The descriptor through which the terminal is controlled and read: the standard input when it
// is a terminal, else the process's terminal (/dev/tty); -1 when there is none.
int TerminalFd();
// The descriptor of the console's screen: the standard output when it is a terminal, else -1.
int ScreenFd();
bool InputIsTerminal();  // standard input is TerminalFd()
// Line input: canonical mode, echo as asked; keys: non-canonical, no echo. Ctrl+C raises the
// interrupt only when signals is true. The settings the program started with come back at
// its end, at a termination signal, and while it is stopped.
void UseLineMode(bool echo, bool signals);
void UseKeyMode(bool signals);
// The mode in force again, with Ctrl+C raising the interrupt or not.
void UseSignals(bool signals);
// Whether the terminal echoes what is typed now (bytes typed so far are on the screen already).
bool TerminalEchoes();
// Whether the terminal turns Enter (CR) into a line feed now, as it does while it edits a line.
bool TerminalTurnsEnterIntoLineFeed();
// While keys are read, the port asks the terminal to tell more keys apart: xterm's modifyOtherKeys
// (level 2) where TERM names an xterm, and the keyboard protocol's disambiguating flag (pushed,
// and popped when keys are no longer read) where the terminal answered the protocol's query.
// Whether TERM names a terminal that may be asked the query (one that ignores it, or knows it).
bool MayAskKeyboardProtocol();
// The terminal answered the query: it speaks the protocol.
void NoteKeyboardProtocol();
// Whether the terminal sends Ctrl+C as a sequence of its own now, so that it raises no interrupt
// itself.
bool EncodesInterrupt();
// The character that raises the interrupt where the settings the program started with have
// signals (^C by default).
unsigned char InterruptCharacter();
// The erase character of the settings the program started with (0x7F without a terminal).
unsigned char EraseCharacter();
// The screen's colours or modes were changed: put the terminal's defaults back at the end.
void NoteScreenChanged();
// The terminal has hung up: nothing more can be typed, and a Windows program whose console goes
// ends with it. The process ends as a hang-up ends it (status 129, with exit's work done: the
// terminal's settings are put back where it still takes them).
[[noreturn]] void EndAtHangUp();

// --- The screen (terminal_screen.h's files): a model of the terminal's cells and cursor, kept
// in step with all that the port writes, so that cells can be coloured again and the cursor is
// always known -----------------------------------------------------------------------------------
// Whether the handle is the standard output on the terminal (whose output mode is
// DefaultOutputMode).
bool IsScreenHandle(platform::Handle h);
// Writes code page 437 text at the cursor as a Windows console's processed output does (the
// echo of typed characters that the port echoes itself).
void EchoText(const char* text, size_t n);
// Brings the model in step after the terminal itself echoed a typed line (UTF-8).
void NoteEcho(const char* text, size_t n);
// Text (UTF-8) that the terminal echoed at the cursor where keys typed before it belong, which the
// port read only afterwards: the model brought in step, then the cursor put back where the echo
// began (where the screen moved up under it, as far), so that the port's echo of all those keys
// in the order typed covers it.
void EchoAgainFromItsStart(const char* text, size_t n);
// Others wrote on the screen (the program was stopped): its size and the cursor are looked at
// again, and the colours sent again, before the next drawing. Async-signal-safe.
void NoteScreenDisturbed();
// Asks the terminal where its cursor is, when it is known to answer, and takes its answer.
void FindCursor();
// The screen ready to be drawn on, its cursor found (once, as the first drawing finds it).
void PrepareScreen();
// The size of the screen the port draws on; false when there is none.
bool ScreenSize(int* columns, int* rows);
// A message box goes on the terminal's alternate screen, which shows the model's cells under
// it, so that the screen comes back exactly as it was when the box goes, also what the program
// never wrote (the shell's earlier lines). Leaving it says whether the terminal has one: one
// that ignored the switch shows the box still, and gets the model's cells of its rectangle.
void EnterAlternateScreen();
bool LeaveAlternateScreen();
// Draws code page 437 text over the screen without entering it in the model (a message box),
// and draws the model's cells of a rectangle again.
void DrawOver(int column, int row, const char* text, size_t n, uint16_t attribute);
void DrawModel(int column, int row, int width, int height);
// Sends what the drawing calls above have gathered, the cursor back in its place.
void FinishDrawing();
// The escape sequence that selects the colours of a Windows attribute (at most 16 bytes;
// escapes.cpp).
size_t PutColours(uint16_t attribute, char* out);

// --- The console's input (console_input.cpp) ----------------------------------------------------
// Whether Ctrl+C raises the interrupt while keys or lines are read: the input mode's processed
// input.
bool InputSignals();

// --- The terminal's input (terminal_input.cpp): the key presses decoded from what it sends, the
// console's input queue --------------------------------------------------------------------------
// echoed: typed while the terminal echoed, so on the screen already.
struct TypedKey {
    Key key;
    bool echoed;
};
// Reads and decodes (in key mode) until more than `have` keys are queued; false when none came
// without waiting (wait: or the terminal has none to give).
bool GatherKeys(size_t have, bool wait);
// Reads what the terminal holds, typed while Ctrl+C raised the interrupt: where the terminal sent
// Ctrl+C as a sequence of its own, such a key raises it once decoded, as the terminal would have.
void TakeTypedWithSignals();
size_t KeysQueued();
// Keys queued, or bytes read from the terminal and not yet decoded.
bool KeysPending();
const Key& QueuedKey(size_t at);
TypedKey TakeKey(size_t at);
// Every key queued and every byte typed and not read yet, dropped.
void DropInput();
// Whether the terminal holds bytes typed that no read has taken.
bool TerminalHasInput();
// One read of what the terminal's line editing gives (canonical mode): a line with its LF, or
// what came before an end-of-file key; 0 at an end-of-file key alone.
size_t ReadTerminalLine(char* typed, size_t size);
// Bytes the terminal handed on as they were typed, neither echoed nor edited, decoded into keys
// at once, ahead of whatever is read next.
void TakeTypedAhead(const char* typed, size_t n);
// The queued keys that the terminal echoed, no longer marked so (the port echoes them); text
// gets what the terminal showed for them, as far as size allows (a cell for each character, ^
// and a letter for a control key, a line feed for Enter). Returns the length of text.
size_t UnmarkEchoedKeys(char* text, size_t size);
// Asks the terminal where its cursor is; false when it does not answer in time.
bool AskCursor(int* column, int* row);
// The next key typed at the terminal, waiting for it; keys already queued for the console stay
// where they are (a message box reads what is typed while it shows). False without a terminal.
bool WaitNewKey(Key* key);

// --- The command line (command_line.cpp) --------------------------------------------------------
// Joins arguments into a command line as Windows does: the first always in quotes, the others
// in quotes where they hold a blank or a tab or are empty, with their quotes escaped. Returns
// the length written (at most size - 1, then the terminator).
size_t JoinCommandLine(const char* const* arguments, int count, char* line, size_t size);
// The process's command line in code page 1252, as Windows would pass its arguments.
const char* CommandLine();

}  // namespace con32::posix

#endif
