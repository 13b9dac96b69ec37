// con32: console support for 32-bit x86 programs, on Windows consoles and Linux terminals.
//
// Every operation has C linkage and the cdecl convention, so C++ programs and assembly
// programs (GAS, NASM) call it by its plain name (with MinGW's leading underscore in the
// object file). These are the only names the library gives a program to meet: its storage and
// helpers are its own, so a program may use any other name. The library keeps its working
// storage in static areas: no operation may be entered again while one runs, and it is meant
// for one thread.
//
// Unless its comment says otherwise, an operation reports no failure and changes nothing of
// the caller's but what its comment names (from assembly, con32's docs/assembly.md says which
// registers).
// Output goes to the standard output, one write per text or number: to the console, or the
// same bytes to a file or pipe that it is redirected to. Input comes from the standard input,
// the console or a redirected file or pipe; at the end of redirected input nothing waits.
//
// Building a program with it, where con32 is installed in the system's folders (the Debian
// package); elsewhere add -I and -L with the include and lib folders of the install:
//   C++ on Linux:      g++ -m32 sum.cpp -lcon32 -o sum
//   NASM on Linux:     nasm -f elf32 sum.asm -o sum.o && gcc -m32 -no-pie sum.o -lcon32 -o sum
//   C++ for Windows:   i686-w64-mingw32-g++ -static sum.cpp -lcon32 -o sum.exe
//   NASM for Windows:  nasm -f win32 --gprefix _ sum.asm -o sum.obj &&
//                      i686-w64-mingw32-gcc -static sum.obj -lcon32 -o sum.exe
//   CMake:             find_package(con32), then link the target con32::con32
// C programs call the same names, but this header is C++ (C++17): compile a C source that
// includes it as C++ (g++ -x c++). An assembly program declares the names it calls itself
// (extern PutText); con32's docs/assembly.md gives the registers, sections and names from
// assembly.
#ifndef CON32_H
#define CON32_H
// Laid out by hand: con32(3) is made from this header and shows its declarations as they stand.
// clang-format off

#include <cstdint>

// con32's version: CON32_VERSION_MAJOR, CON32_VERSION_MINOR, CON32_VERSION_PATCH and the text
// CON32_VERSION ("0.3.0"). The build makes con32_version.h, which installs beside this header.
#if __has_include("con32_version.h")
#include "con32_version.h"
#endif

// The operations that return a record (UnsignedResult, SignedResult, KeyPress, BufferSize)
// return it in registers on both systems, as Windows' convention has it (EAX, EDX:EAX), so
// that one assembly program calls them alike. Linux's C convention returns records through
// memory instead, so a program compiled for Linux calls them through the inline functions at
// the end of this header, whatever its compiler's convention.
#if defined(__i386__) && !defined(_WIN32) && !defined(CON32_LIBRARY)
#define CON32_RECORDS_THROUGH_INLINES 1
#define CON32_RETURNS_RECORD(type, name, parameters) \
    static inline type name parameters __asm__("con32_inline_" #name)
#else
#define CON32_RETURNS_RECORD(type, name, parameters) type name parameters
#endif

extern "C" {

// One key press, translated to the PC keyboard's extended codes.
struct KeyStroke {
    char character;            // the key's character, 0 for keys without one
    uint8_t scanCode;          // scan code, or the extended code of a special key
    uint16_t virtualKey;       // Windows virtual-key code, never changed
    uint32_t controlKeyState;  // Windows control-key flags, never changed
};
// The character and scan code of a key press, as WaitKey returns them.
struct KeyPress { char character; uint8_t scanCode; };
// The size in cells of the whole screen buffer, rows scrolled out of the window included.
struct BufferSize { uint16_t columns; uint16_t rows; };
// A value with its failure indicator; the value is 0 whenever `failed` is set, except where an
// operation says otherwise.
struct UnsignedResult { uint32_t value; bool failed; };
struct SignedResult { int32_t value; bool failed; };
// The caller's registers at a call of ShowRegisters: esp as it stood before the call, eip the
// return point, efl the whole flags word.
struct RegisterSnapshot { uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp, eip, efl; };

// A file handle of the system, the caller's to close; InvalidFileHandle marks an open that failed.
using FileHandle = void*;
#define InvalidFileHandle ((FileHandle)(intptr_t)-1)

// --- Constants --------------------------------------------------------------------------------
// The 16 colours of a text attribute (SetTextAttr): a colour is the foreground, a colour times 16
// the background; ColourYellow + ColourBlue * 16 is yellow on blue.
constexpr uint16_t ColourBlack = 0x0, ColourBlue = 0x1, ColourGreen = 0x2, ColourCyan = 0x3,
                   ColourRed = 0x4, ColourMagenta = 0x5, ColourBrown = 0x6, ColourLightGrey = 0x7,
                   ColourDarkGrey = 0x8, ColourLightBlue = 0x9, ColourLightGreen = 0xA,
                   ColourLightCyan = 0xB, ColourLightRed = 0xC, ColourLightMagenta = 0xD,
                   ColourYellow = 0xE, ColourWhite = 0xF;

// Extended codes (KeyStroke::scanCode, KeyPress::scanCode, with the character 0) of special keys
// alone or with Shift, and with Ctrl.
constexpr uint8_t KeyHome = 0x47, KeyUp = 0x48, KeyPageUp = 0x49, KeyPadMinus = 0x4A,
                  KeyLeft = 0x4B, KeyRight = 0x4D, KeyPadPlus = 0x4E, KeyEnd = 0x4F,
                  KeyDown = 0x50, KeyPageDown = 0x51, KeyInsert = 0x52, KeyDelete = 0x53;
constexpr uint8_t KeyCtrlLeft = 0x73, KeyCtrlRight = 0x74, KeyCtrlEnd = 0x75,
                  KeyCtrlPageDown = 0x76, KeyCtrlHome = 0x77, KeyCtrlPageUp = 0x84,
                  KeyCtrlUp = 0x8D, KeyCtrlDown = 0x91, KeyCtrlInsert = 0x92, KeyCtrlDelete = 0x93;
// F1 to F10 are consecutive codes alone and with Shift, Ctrl or Alt (KeyF1 + 9 is F10); F11 and
// F12 keep their codes with any of them.
constexpr uint8_t KeyF1 = 0x3B, KeyShiftF1 = 0x54, KeyCtrlF1 = 0x5E, KeyAltF1 = 0x68,
                  KeyF11 = 0x85, KeyF12 = 0x86;

// Flags of KeyStroke::controlKeyState.
constexpr uint32_t ControlRightAlt = 0x1, ControlLeftAlt = 0x2, ControlRightCtrl = 0x4,
                   ControlLeftCtrl = 0x8, ControlShift = 0x10, ControlNumLock = 0x20,
                   ControlScrollLock = 0x40, ControlCapsLock = 0x80, ControlEnhanced = 0x100;

// DialogAskYesNo's answers.
constexpr uint32_t DialogYes = 6, DialogNo = 7;

// --- Console handles and text output -------------------------------------------------------
// Obtains the standard input and output handles; every console operation calls it on first use.
void EnsureConsole();
// Writes a zero-terminated text at the cursor in one write. Control characters act as the
// console makes them act: "\r\n" ends a line. An empty text makes no write to a file or pipe,
// whose reader would take a write of nothing for the end of the input.
void PutText(const char* text);
// Writes one byte (0 included) at the cursor.
void PutChar(char c);
// Writes "\r\n".
void PutNewLine();

// --- Number output: the number alone, no prefix, blank or line break ------------------------
// Writes 1 to 10 decimal digits.
void PutUnsigned(uint32_t v);
// Writes "+" or "-", then the digits: +0, -20, -2147483648.
void PutSigned(int32_t v);
// Writes 8 upper-case hexadecimal digits.
void PutHex(uint32_t v);
// Writes the low byte as 2 hex digits (width 1), the low half as 4 (width 2), or, for any
// other width, all 8.
void PutHexSized(uint32_t v, int32_t width);
// Writes the 32 bits in groups of four, a blank between groups: "0000 ... 1010".
void PutBinary(uint32_t v);
// Writes the low 8 bits (width 1), the low 16 (width 2) or, for any other width, all 32 bits,
// in groups of four.
void PutBinarySized(uint32_t v, int32_t width);
// Writes 2 hexadecimal digits.
void PutHexByte(uint8_t b);
// Returns '0' to '9' or 'A' to 'F' for the low four bits of d.
char HexDigitChar(uint8_t d);

// --- Screen control -------------------------------------------------------------------------
// Blanks the whole screen buffer (at most 512 columns of each row) in the current attribute and
// puts the cursor at the top-left cell. Does nothing when the output is not a console.
void ClearConsole();
// Puts the cursor at row and column, counted from 0 at the top-left cell of the buffer.
void MoveCursor(uint8_t row, uint8_t column);
// Sets the attribute of the text written next and of the next clear: foreground colour in bits
// 0 to 3, background in bits 4 to 7 (0x0007 light grey on black, 0x001E yellow on blue).
void SetTextAttr(uint16_t attr);
// Returns the current attribute, all 16 bits; 0x0007 when the output is not a console.
uint16_t GetTextAttr();
// Returns the size of the whole screen buffer, not of the window; 0 by 0 when the output is not
// a console.
CON32_RETURNS_RECORD(BufferSize, GetBufferSize, ());

// --- Keys -------------------------------------------------------------------------------------
// Takes at most one key press without waiting, translated as TranslateKey does; when it took
// one, discards all other pending console input. True when *key holds one; Shift, Ctrl, Alt and
// the lock keys alone never count. From a redirected input: its next byte, if one is there
// without waiting.
bool PollKey(KeyStroke* key);
// Gives special keys (arrows, Home, End, Page Up and Down, Insert, Delete, keypad + and -, F1 to
// F12, Alt with a digit, - or =) their extended code for the Ctrl, Alt or Shift held, and the
// character 0 where the combination has none. virtualKey and controlKeyState stay.
void TranslateKey(KeyStroke* key);
// Discards every key press and other event waiting at the console; redirected input is kept.
void DiscardInput();
// Waits for a key press, polling every 10 ms, and returns its character and scan code. From a
// redirected input: its next byte with scan code 0, or 0 and 0 at its end.
CON32_RETURNS_RECORD(KeyPress, WaitKey, ());
// Writes "Press any key to continue..." (no line break) and waits for a key, which is not shown.
void PauseForKey();

// --- Typed lines and numbers ------------------------------------------------------------------
// Reads one line into buffer, without its line break and zero-terminated, and returns the count
// of characters kept (0: an empty line or nothing read). A longer line keeps its first
// bufferSize - 1 characters and the rest of it is read away. bufferSize is at least 1.
uint32_t GetLine(char* buffer, uint32_t bufferSize);
// True for '0' to '9'.
bool IsDecDigit(char c);
// Converts the decimal digits after leading blanks (space, tab; looked for within length
// characters) up to the first non-digit, which the text must hold. failed: the text is empty or
// blank, or the value is above 4294967295. No digits at all gives 0, not failed.
CON32_RETURNS_RECORD(UnsignedResult, ParseUnsignedDec, (const char* text, uint32_t length));
// The same with one optional sign right before the digits. failed, after writing " <invalid
// integer>" or " <32-bit integer overflow>" and a line break: no digits, or a value that does
// not fit 32 bits. An empty or blank text gives 0, not failed, and writes nothing.
CON32_RETURNS_RECORD(SignedResult, ParseSignedDec, (const char* text, uint32_t length));
// Reads a line (its first 79 characters count) and converts it as ParseUnsignedDec.
CON32_RETURNS_RECORD(UnsignedResult, GetUnsignedDec, ());
// Reads a line (its first 79 characters count) and converts it as ParseSignedDec, messages
// included.
CON32_RETURNS_RECORD(SignedResult, GetSignedDec, ());
// Reads a line and converts the hexadecimal digits (either case) after leading blanks, up to the
// first non-digit; more than 8 digits keep the last 8. failed: an empty or blank line.
CON32_RETURNS_RECORD(UnsignedResult, GetHexValue, ());

// --- Diagnostics ------------------------------------------------------------------------------
// Writes the caller's EAX to EDX, ESI, EDI, EBP, ESP, EIP and EFL in hex and the digits of CF,
// SF, ZF, OF, AF and PF, on three lines between a line break and an empty line. Changes no
// register and no flag, so it may stand between an instruction and the test of its flags.
void ShowRegisters();
// Writes a snapshot as ShowRegisters does; nothing for a null pointer.
void ShowRegisterSnapshot(const RegisterSnapshot* snapshot);
// Writes "Dump of offset", the address, a rule and unitCount units in hex: unitSize 4 or 2 as
// 32- or 16-bit little-endian values on one line, any other size as bytes 16 to a line. A unit
// that cannot be read shows as question marks.
void ShowMemory(const void* firstAddress, uint32_t unitCount, uint32_t unitSize);
// Writes the frame of the EBP-framed procedure that calls it, named frameName (may be empty), a
// line per word from the highest: its parameters, return address, saved EBP, local words and
// saved registers, as the counts say. Changes no register and no flag.
void ShowNamedFrame(uint32_t parameterCount, uint32_t localCount, uint32_t savedCount,
                    const char* frameName);
// The same without a name. With counts 0, 0, n (n registers pushed before EBP) either entry
// checks that ESP still stands at the frame base, and else writes "The stack frame is invalid".
void ShowFrame(uint32_t parameterCount, uint32_t localCount, uint32_t savedCount);
// Writes "Error ", the calling thread's last system error code, ": " and the system's text for
// it, which ends the line; a line break alone when the system has none.
void ShowLastError();

// --- Texts ------------------------------------------------------------------------------------
// Returns the number of bytes before the terminator.
uint32_t TextLen(const char* text);
// Compares byte by byte as unsigned values, no case folding: below 0, 0 or above 0 as first
// sorts before, equals or sorts after second.
int TextCompare(const char* first, const char* second);
// Copies source and its terminator to target, which holds at least TextLen(source) + 1 bytes.
void TextCopy(const char* source, char* target);
// Cuts trailing occurrences of c off text by writing one new terminator; c = 0 changes nothing.
void TextTrimEnd(char* text, char c);
// Turns 'a' to 'z' into capitals in place; every other byte stays.
void TextToUpper(char* text);

// --- Random numbers, clock, command tail ------------------------------------------------------
// Returns the next pseudo-random value: every run gives the same sequence until a seeding.
uint32_t RandNext();
// Returns a pseudo-random value from 0 to n - 1; n = 0 stands for the whole 32-bit range.
uint32_t RandBelow(uint32_t n);
// Seeds the generator from the milliseconds of the current time.
void RandSeedFromClock();
// Returns the milliseconds since local midnight, 0 to 86399999.
uint32_t MillisSinceMidnight();
// Writes the local time to 8 bytes at destination8: 100-ns intervals since 1601-01-01, as a
// little-endian 64-bit count (the layout of FILETIME).
void LocalTimeStamp(void* destination8);
// Pauses for ms milliseconds (0: gives up the rest of the time slice); every pause ends.
void PauseMillis(uint32_t ms);
// Copies what follows the program name on the command line into buffer, at most bufferSize - 1
// characters and a terminator. True (failure) when there is none; buffer then holds "".
bool CommandLineRest(char* buffer, uint32_t bufferSize);

// --- Files and message boxes ------------------------------------------------------------------
// Creates the file, or empties it, for writing. No other open of it succeeds until FileClose.
// InvalidFileHandle on failure; ShowLastError then tells why.
FileHandle FileOpenWrite(const char* name);
// Opens an existing file for reading, unshared; InvalidFileHandle on failure.
FileHandle FileOpenRead(const char* name);
// Reads at most mostBytes into buffer and returns the count, 0 at the end of the file. failed:
// the read failed, and value holds the system error code.
CON32_RETURNS_RECORD(UnsignedResult, FileReadBytes, (FileHandle h, void* buffer, uint32_t mostBytes));
// Writes count bytes and returns how many were written; a failure shows only as fewer.
uint32_t FileWriteBytes(FileHandle h, const void* buffer, uint32_t count);
// Closes the handle: nonzero when closed, 0 when not.
uint32_t FileClose(FileHandle h);
// Shows text in a message box with an OK button until the user closes it; a null caption shows
// as " ".
void DialogNotify(const char* text, const char* caption);
// Asks text in a message box with Yes and No buttons: 6 for Yes, 7 for No, 0 when no box could
// be shown. A null caption shows as " ".
uint32_t DialogAskYesNo(const char* text, const char* caption);

}  // extern "C"

#ifdef CON32_RECORDS_THROUGH_INLINES
namespace con32::records {
// The operations as the library defines them: the record's bytes in EAX, or EDX:EAX.
uint64_t ParseUnsignedDec(const char* text, uint32_t length) __asm__("ParseUnsignedDec");
uint64_t ParseSignedDec(const char* text, uint32_t length) __asm__("ParseSignedDec");
uint64_t GetUnsignedDec() __asm__("GetUnsignedDec");
uint64_t GetSignedDec() __asm__("GetSignedDec");
uint64_t GetHexValue() __asm__("GetHexValue");
uint64_t FileReadBytes(FileHandle h, void* buffer, uint32_t mostBytes) __asm__("FileReadBytes");
uint16_t WaitKey() __asm__("WaitKey");
uint32_t GetBufferSize() __asm__("GetBufferSize");

// The value in EAX, the failure indicator in DL.
inline UnsignedResult Unsigned(uint64_t r) {
    return UnsignedResult{static_cast<uint32_t>(r), static_cast<uint8_t>(r >> 32) != 0};
}
inline SignedResult Signed(uint64_t r) {
    return SignedResult{static_cast<int32_t>(static_cast<uint32_t>(r)), static_cast<uint8_t>(r >> 32) != 0};
}
}  // namespace con32::records

extern "C" {
static inline UnsignedResult ParseUnsignedDec(const char* text, uint32_t length) {
    return con32::records::Unsigned(con32::records::ParseUnsignedDec(text, length));
}
static inline SignedResult ParseSignedDec(const char* text, uint32_t length) {
    return con32::records::Signed(con32::records::ParseSignedDec(text, length));
}
static inline UnsignedResult GetUnsignedDec() {
    return con32::records::Unsigned(con32::records::GetUnsignedDec());
}
static inline SignedResult GetSignedDec() { return con32::records::Signed(con32::records::GetSignedDec()); }
static inline UnsignedResult GetHexValue() { return con32::records::Unsigned(con32::records::GetHexValue()); }
static inline UnsignedResult FileReadBytes(FileHandle h, void* buffer, uint32_t mostBytes) {
    return con32::records::Unsigned(con32::records::FileReadBytes(h, buffer, mostBytes));
}
static inline KeyPress WaitKey() {  // the character in AL, the scan code in AH
    uint16_t r = con32::records::WaitKey();
    return KeyPress{static_cast<char>(r), static_cast<uint8_t>(r >> 8)};
}
static inline BufferSize GetBufferSize() {  // the columns in AX, the rows above them
    uint32_t r = con32::records::GetBufferSize();
    return BufferSize{static_cast<uint16_t>(r), static_cast<uint16_t>(r >> 16)};
}
}  // extern "C"
#endif

#endif
