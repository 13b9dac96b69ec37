; Adds three numbers in registers and shows the registers, then asks for a number and shows it
; in hexadecimal together with the stack frame of the procedure that shows it.
;
; Windows (Windows objects give C names a leading underscore, which --gprefix adds; a source
; that writes them with it, extern _PutText and global _main, is assembled without --gprefix):
;   nasm -f win32 --gprefix _ sum.asm -o sum.obj
;   i686-w64-mingw32-gcc -static sum.obj -L<prefix>/lib -lcon32 -o sum.exe
; Linux (the data is named by absolute address, so the program is no PIE):
;   nasm -f elf32 sum.asm -o sum.o
;   gcc -m32 -no-pie sum.o -L<prefix>/lib -lcon32 -o sum
;
; con32's operations are cdecl: arguments pushed right to left, the caller removes them, the
; result in EAX (EDX:EAX for UnsignedResult), EBX, ESI, EDI and EBP kept.

        global  main
        extern  ShowRegisters, PutText, PutNewLine, GetUnsignedDec, PutHex
        extern  ShowNamedFrame

; Read-only data: .rodata in ELF objects, .rdata in Windows ones.
%ifidn __OUTPUT_FORMAT__, elf32
        section .rodata
%else
        section .rdata
%endif
Prompt:         db      "Number: ", 0
HexLabel:       db      "In hex: ", 0
NoNumber:       db      "That was no number.", 13, 10, 0
FrameName:      db      "ShowNumber", 0

        section .text
main:
        push    ebp
        mov     ebp, esp
        push    ebx                     ; the C runtime that calls main counts on these three
        push    esi
        push    edi

        mov     eax, 100
        mov     ebx, 20
        mov     ecx, 3
        mov     edx, 0
        mov     esi, 1000h
        mov     edi, -1
        add     eax, ebx
        add     eax, ecx                ; EAX = 123 = 7Bh
        call    ShowRegisters          ; keeps every register and flag

        push    Prompt
        call    PutText
        add     esp, 4
        call    GetUnsignedDec         ; EAX: the number, DL: 1 when the line held none
        test    dl, dl
        jnz     .noNumber
        push    eax
        call    ShowNumber
        add     esp, 4
        xor     eax, eax                ; exit code 0
        jmp     .done
.noNumber:
        push    NoNumber
        call    PutText
        add     esp, 4
        mov     eax, 1
.done:
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        ret

; ShowNumber(value): writes the value in hexadecimal, then its own frame: one parameter, one
; local variable (twice the value) and one saved register (the caller's EBX).
ShowNumber:
        push    ebp
        mov     ebp, esp
        sub     esp, 4                  ; the local variable at [ebp-4]
        push    ebx                     ; EBX is the caller's: keep it
        mov     ebx, [ebp+8]            ; the value, safe in EBX across the library's calls
        lea     eax, [ebx+ebx]
        mov     [ebp-4], eax

        push    HexLabel
        call    PutText
        add     esp, 4
        push    ebx
        call    PutHex
        add     esp, 4
        call    PutNewLine

        push    FrameName
        push    1                       ; saved registers
        push    1                       ; local variable words
        push    1                       ; parameters
        call    ShowNamedFrame         ; ESP stands on the last saved register, as it must
        add     esp, 16

        pop     ebx
        mov     esp, ebp
        pop     ebp
        ret

%ifidn __OUTPUT_FORMAT__, elf32
; Without this note the linker gives the whole program an executable stack.
        section .note.GNU-stack noalloc noexec nowrite progbits
%endif
