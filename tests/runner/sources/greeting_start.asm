; examples/assignment/greeting.asm with an entry point of its own, without the C runtime: the
; program starts at _start and ends by calling ExitProcess (Windows) or exit (Linux) itself.
        global  _start
        extern  PutText, PutNewLine, GetLine
%ifidn __OUTPUT_FORMAT__, elf32
        extern  exit
        section .rodata
%else
        extern  ExitProcess@4
        section .rdata
%endif
Prompt:         db      "Name? ", 0
Hello:          db      "Hello, ", 0
Bang:           db      "!", 0

        section .bss
Name:           resb    64

        section .text
_start:
        push    Prompt
        call    PutText
        push    64
        push    Name
        call    GetLine
        push    Hello
        call    PutText
        push    Name
        call    PutText
        push    Bang
        call    PutText
        call    PutNewLine
        push    0
%ifidn __OUTPUT_FORMAT__, elf32
        call    exit
        section .note.GNU-stack noalloc noexec nowrite progbits
%else
        call    ExitProcess@4
%endif
