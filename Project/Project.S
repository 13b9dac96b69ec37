/* Project: the demonstration program. Its entry routine is the process's entry point: it
   clears the console, introduces itself, adds three 16-bit numbers in AX and shows the sum and
   the flags of the last addition with the register dump, waits for a key and ends the process
   with exit code 0. It needs no C or C++ runtime on Windows; on Linux the C library starts it as
   main. */

#include "platform/asm_symbols.h"

        /* The addends are never written either: with the texts they need no .data section,
           which would take 512 bytes of the file. */
        READONLY_DATA
Heading:
        .ascii  "MASM program example\r\n\0"
Introduction:
        .ascii  "My name is --Velmorantix-- and this is my second assembly class\r\n\0"

        .balign 2
FirstAddend:    .word 0x000A
SecondAddend:   .word 0xFFC4        /* -60 */
ThirdAddend:    .word 0x001E

        .text
        .globl  SYM(ProjectEntry)
SYM(ProjectEntry):
        call    SYM(ClearConsole)
        pushl   $Heading
        call    SYM(PutText)
        addl    $4, %esp
        pushl   $Introduction
        call    SYM(PutText)
        addl    $4, %esp

        /* The sum: EAX cleared whole, then three 16-bit additions to AX. Nothing may touch a
           register or a flag between the last addition and the dump. */
        xorl    %eax, %eax
        addw    FirstAddend, %ax
        addw    SecondAddend, %ax
        addw    ThirdAddend, %ax
        call    SYM(ShowRegisters)

        call    SYM(PauseForKey)
        pushl   $0
        call    EXIT_PROCESS

END_OF_OBJECT
