; Celsius to Fahrenheit: asks for a temperature in degrees Celsius until the line holds a number,
; converts it (F = C * 9 / 5 + 32, the division rounding toward zero), shows the registers right
; after the arithmetic, then the result on a line in yellow on blue, and waits for a key.
;
; Visual Studio: a project with MASM, this file, con32's include folder and con32.lib (README.txt
; of the package says where each setting is). From a Developer Command Prompt:
;   ml /c /coff /safeseh /I <con32>\include fahrenheit.asm
;   link /SUBSYSTEM:CONSOLE fahrenheit.obj <con32>\lib\con32.lib kernel32.lib user32.lib
;
; asmc and lld-link (Linux), which take ml's and link's options, with the kernel32.lib and
; user32.lib of the Windows SDK's form that con32 carries in lib/import:
;   asmc -q -coff -safeseh -I<con32>/include fahrenheit.asm
;   lld-link /subsystem:console fahrenheit.obj <con32>/lib/con32.lib
;       <con32>/lib/import/kernel32.lib <con32>/lib/import/user32.lib
;
; MinGW (i686-w64-mingw32- before each name on Linux): ld reads none of the linker directives
; a MASM object carries and warns about them, so they go; the entry point that END main names
; is given with -e instead (main@0: stdcall adds the size of the arguments to the name).
;   objcopy -R .drectve fahrenheit.obj
;   gcc -nostdlib -e _main@0 -Wl,--subsystem,console,--gc-sections -s fahrenheit.obj
;       -L<con32>/lib -lcon32 -lkernel32 -luser32 -o fahrenheit.exe

.386
.model flat, stdcall
INCLUDE con32.inc

ExitProcess PROTO STDCALL exitCode:DWORD

.data
Heading         BYTE "Celsius to Fahrenheit", 13, 10, 0
Prompt          BYTE "Temperature in degrees Celsius: ", 0
ResultStart     BYTE "That is ", 0
ResultEnd       BYTE " degrees Fahrenheit.", 0
fahrenheit      SDWORD ?

.code
main PROC
        INVOKE  ClearConsole
        INVOKE  PutText, ADDR Heading

AskAgain:
        INVOKE  PutText, ADDR Prompt
        INVOKE  GetSignedDec            ; EAX: the number, DL: 1 when the line held none
        test    dl, dl
        jnz     AskAgain                ; GetSignedDec has said what was wrong with it

        mov     ebx, 9
        imul    ebx                     ; EDX:EAX = C * 9
        mov     ecx, 5
        idiv    ecx                     ; EAX = C * 9 / 5, EDX the remainder
        add     eax, 32
        mov     fahrenheit, eax
        INVOKE  ShowRegisters           ; changes no register and no flag

        INVOKE  GetTextAttr
        movzx   esi, ax                 ; the colours in use; ESI survives every call
        INVOKE  SetTextAttr, ColourYellow + ColourBlue * 16
        INVOKE  PutText, ADDR ResultStart
        INVOKE  PutSigned, fahrenheit
        INVOKE  PutText, ADDR ResultEnd
        INVOKE  SetTextAttr, esi
        INVOKE  PutNewLine

        INVOKE  PauseForKey
        INVOKE  ExitProcess, 0
main ENDP

END main
