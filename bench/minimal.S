/* The smallest console program that writes one line: the yardstick for Project.exe's start. */
        .section .rdata, "dr"
Line:   .ascii  "Press any key to continue..."
        .bss
Written: .long 0
        .text
        .globl  _MinimalEntry
_MinimalEntry:
        pushl   $-11
        call    _GetStdHandle@4
        pushl   $0
        pushl   $Written
        pushl   $28
        pushl   $Line
        pushl   %eax
        call    _WriteConsoleA@20
        pushl   $5000
        call    _Sleep@4
        pushl   $0
        call    _ExitProcess@4
