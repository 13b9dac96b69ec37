/* What differs between the two object formats for the assembly sources (.S files), in one
   place: Windows objects (PE/COFF) give cdecl names a leading underscore, ELF objects do not;
   read-only data has a section of another name; a program ends with kernel32's ExitProcess on
   Windows and with the C library's exit on Linux (which also puts the terminal back). */
#ifndef CON32_PLATFORM_ASM_H
#define CON32_PLATFORM_ASM_H

#define CON32_JOIN2(a, b) a##b
#define CON32_JOIN(a, b) CON32_JOIN2(a, b)
/* The object file's name of a C function or variable. */
#define SYM(name) CON32_JOIN(__USER_LABEL_PREFIX__, name)

#if defined(__ELF__)
#define READONLY_DATA .section .rodata
#define EXIT_PROCESS SYM(exit)
/* A function's type and size for the ELF symbol table, and a stack that is not executable. */
#define FUNCTION_TYPE(name) .type SYM(name), @function
#define FUNCTION_SIZE(name) .size SYM(name), . - SYM(name)
#define END_OF_FILE .section .note.GNU-stack, "", @progbits
#else
#define READONLY_DATA .section .rdata, "dr"
#define EXIT_PROCESS _ExitProcess@4
#define FUNCTION_TYPE(name)
#define FUNCTION_SIZE(name)
#define END_OF_FILE
#endif

#endif
