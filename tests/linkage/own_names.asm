; A user's NASM program that exports globals named as the library's storage and helpers once
; were. It links against libcon32.a only while the library keeps such names to itself, and it
; checks that reading a line, writing a character and a frame dump leave its globals alone.
;
;   nasm -f win32 own_names.asm -o own_names.obj
;   i686-w64-mingw32-gcc -static own_names.obj libcon32.a -o own_names.exe

        global  _main, _ReadCount, _ScratchBuffer, _WriteFrameDump
        extern  _GetLine, _PutText, _PutChar, _PutNewLine, _ShowFrame

        section .data
_ReadCount:     dd      5555h
_ScratchBuffer: times 16 db '#'

        section .bss
Line:           resb    16

        section .rdata
Own:            db      "own helper", 13, 10, 0
Kept:           db      "globals kept", 13, 10, 0
Changed:        db      "globals changed", 13, 10, 0

        section .text
_WriteFrameDump:                        ; a routine of the program's own
        push    Own
        call    _PutText
        add     esp, 4
        ret

_main:
        push    ebp
        mov     ebp, esp
        push    16
        push    Line
        call    _GetLine                ; counts into the library's own cell
        add     esp, 8
        push    Line
        call    _PutText
        add     esp, 4
        push    '!'
        call    _PutChar                ; writes from the library's own scratch area
        add     esp, 4
        call    _PutNewLine
        push    0
        push    0
        push    0
        call    _ShowFrame              ; reaches the library's own frame writer
        add     esp, 12
        call    _WriteFrameDump

        mov     eax, Changed
        cmp     dword [_ReadCount], 5555h
        jne     .report
        cmp     dword [_ScratchBuffer], '####'
        jne     .report
        mov     eax, Kept
.report:
        push    eax
        call    _PutText
        add     esp, 4
        xor     eax, eax
        cmp     dword [_ReadCount], 5555h
        setne   al
        mov     esp, ebp
        pop     ebp
        ret
