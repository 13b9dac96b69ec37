/* The smallest console programs the benchmarks measure Project.exe against, without a runtime:
   MinimalEntry writes one line and stays for 5 s (start to prompt, size); BlockingEntry writes
   the same line and waits for a key in a blocking console read (processor time while waiting). */
        .section .rdata, "dr"
Line:   .ascii  "Press any key to continue..."
        .bss
Written: .long 0
Record: .space 20
        .text
WriteLine:
        pushl   $-11
        call    _GetStdHandle@4
        pushl   $0
        pushl   $Written
        pushl   $28
        pushl   $Line
        pushl   %eax
        call    _WriteConsoleA@20
        ret

        .globl  _MinimalEntry
_MinimalEntry:
        call    WriteLine
        pushl   $5000
        call    _Sleep@4
        pushl   $0
        call    _ExitProcess@4

        .globl  _BlockingEntry
_BlockingEntry:
        call    WriteLine
        pushl   $-10
        call    _GetStdHandle@4
        pushl   $Written
        pushl   $1
        pushl   $Record
        pushl   %eax
        call    _ReadConsoleInputA@16
        pushl   $0
        call    _ExitProcess@4
