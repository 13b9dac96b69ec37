; The assignment's model solution: asks for a name and greets it. Students hand in a source
; like this one; the autograder builds it (con32-run --build nasm-win32) and runs it against
; greeting.scenario and piped.scenario.
;
;   nasm -f win32 --gprefix _ greeting.asm -o greeting.obj
;   i686-w64-mingw32-gcc -static greeting.obj -L<con32>/lib -lcon32 -o greeting.exe

        global  main
        extern  PutText, PutNewLine, GetLine

%ifidn __OUTPUT_FORMAT__, elf32
        section .rodata
%else
        section .rdata
%endif
Prompt:         db      "Name? ", 0
Hello:          db      "Hello, ", 0
Bang:           db      "!", 0

        section .bss
Name:           resb    64

        section .text
main:
        push    Prompt
        call    PutText
        add     esp, 4
        push    64                      ; the buffer's size
        push    Name
        call    GetLine                 ; the typed line, without its line break
        add     esp, 8
        push    Hello
        call    PutText
        add     esp, 4
        push    Name
        call    PutText
        add     esp, 4
        push    Bang
        call    PutText
        add     esp, 4
        call    PutNewLine
        xor     eax, eax                ; exit code 0
        ret

%ifidn __OUTPUT_FORMAT__, elf32
        section .note.GNU-stack noalloc noexec nowrite progbits
%endif
