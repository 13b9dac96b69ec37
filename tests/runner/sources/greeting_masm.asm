; examples/assignment/greeting.asm in MASM syntax: asks for a name and greets it.
.386
.model flat, stdcall
INCLUDE con32.inc

ExitProcess PROTO STDCALL exitCode:DWORD

.data
Prompt          BYTE "Name? ", 0
Hello           BYTE "Hello, ", 0
Bang            BYTE "!", 0
Named           BYTE 64 DUP (?)

.code
main PROC
        INVOKE  PutText, ADDR Prompt
        INVOKE  GetLine, ADDR Named, SIZEOF Named
        INVOKE  PutText, ADDR Hello
        INVOKE  PutText, ADDR Named
        INVOKE  PutText, ADDR Bang
        INVOKE  PutNewLine
        INVOKE  ExitProcess, 0
main ENDP
END main
