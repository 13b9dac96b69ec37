// con32: console support for 32-bit x86 Windows programs.
//
// Every operation has C linkage and the cdecl convention, so C++ programs and assembly
// programs (GAS, NASM) call it by its plain name (with MinGW's leading underscore in the
// object file). The library keeps its working storage in static areas: no operation may be
// entered again while one runs, and it is meant for one thread.
#ifndef CON32_H
#define CON32_H

#include <cstdint>

extern "C" {

// One key press, translated to the PC keyboard's extended codes.
struct KeyStroke {
    char character;            // the key's character, 0 for keys without one
    uint8_t scanCode;          // scan code, or the extended code of a special key
    uint16_t virtualKey;       // Windows virtual-key code, never changed
    uint32_t controlKeyState;  // Windows control-key flags, never changed
};
struct KeyPress { char character; uint8_t scanCode; };
struct BufferSize { uint16_t columns; uint16_t rows; };
// A value with its failure indicator; the value is 0 whenever `failed` is set, except where an
// operation says otherwise.
struct UnsignedResult { uint32_t value; bool failed; };
struct SignedResult { int32_t value; bool failed; };
// The caller's registers at a call of ShowRegisters.
struct RegisterSnapshot { uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp, eip, efl; };

using FileHandle = void*;
#define InvalidFileHandle ((FileHandle)(intptr_t)-1)

// --- Console handles and text output -------------------------------------------------------
// Obtains the standard input and output handles; every console operation calls it on first use.
void EnsureConsole();
// Writes a zero-terminated text at the cursor in one write.
void PutText(const char* text);
// Writes one byte (0 included) at the cursor.
void PutChar(char c);
// Writes "\r\n".
void PutNewLine();

// --- Number output: the number alone, no prefix, blank or line break ------------------------
void PutUnsigned(uint32_t v);                   // 1 to 10 decimal digits
void PutSigned(int32_t v);                      // "+" or "-", then the digits
void PutHex(uint32_t v);                        // 8 upper-case hex digits
void PutHexSized(uint32_t v, int32_t width);    // width 1: 2 digits, 2: 4, anything else: 8
void PutBinary(uint32_t v);                     // 32 bits in groups of four
void PutBinarySized(uint32_t v, int32_t width); // width 1: 8 bits, 2: 16, anything else: 32
void PutHexByte(uint8_t b);                     // 2 hex digits
char HexDigitChar(uint8_t d);                   // '0'..'F' for the low four bits of d

// --- Screen control -------------------------------------------------------------------------
void ClearConsole();
void MoveCursor(uint8_t row, uint8_t column);
void SetTextAttr(uint16_t attr);
uint16_t GetTextAttr();
BufferSize GetBufferSize();

// --- Keys -------------------------------------------------------------------------------------
bool PollKey(KeyStroke* key);  // true: a key is available in *key
void TranslateKey(KeyStroke* key);
void DiscardInput();
KeyPress WaitKey();
void PauseForKey();

// --- Typed lines and numbers ------------------------------------------------------------------
uint32_t GetLine(char* buffer, uint32_t bufferSize);
bool IsDecDigit(char c);
UnsignedResult ParseUnsignedDec(const char* text, uint32_t length);
SignedResult ParseSignedDec(const char* text, uint32_t length);
UnsignedResult GetUnsignedDec();
SignedResult GetSignedDec();
UnsignedResult GetHexValue();

// --- Diagnostics ------------------------------------------------------------------------------
void ShowRegisters();  // dumps its caller's registers and flags, changes none of them
void ShowRegisterSnapshot(const RegisterSnapshot* snapshot);
void ShowMemory(const void* firstAddress, uint32_t unitCount, uint32_t unitSize);
void ShowNamedFrame(uint32_t parameterCount, uint32_t localCount, uint32_t savedCount,
                    const char* frameName);
void ShowFrame(uint32_t parameterCount, uint32_t localCount, uint32_t savedCount);
void ShowLastError();

// --- Texts ------------------------------------------------------------------------------------
uint32_t TextLen(const char* text);
int TextCompare(const char* first, const char* second);  // below, at or above 0
void TextCopy(const char* source, char* target);
void TextTrimEnd(char* text, char c);
void TextToUpper(char* text);

// --- Random numbers, clock, command tail ------------------------------------------------------
uint32_t RandNext();
uint32_t RandBelow(uint32_t n);
void RandSeedFromClock();
uint32_t MillisSinceMidnight();
void LocalTimeStamp(void* destination8);
void PauseMillis(uint32_t ms);
bool CommandLineRest(char* buffer, uint32_t bufferSize);  // true: failure, no tail

// --- Files and message boxes ------------------------------------------------------------------
FileHandle FileOpenWrite(const char* name);
FileHandle FileOpenRead(const char* name);
UnsignedResult FileReadBytes(FileHandle h, void* buffer, uint32_t mostBytes);
uint32_t FileWriteBytes(FileHandle h, const void* buffer, uint32_t count);
uint32_t FileClose(FileHandle h);
void DialogNotify(const char* text, const char* caption);  // caption may be null
uint32_t DialogAskYesNo(const char* text, const char* caption);

}  // extern "C"

#endif
