// What the object formats (ELF, Windows' PE/COFF) make different for the assembly sources (.S
// files, run through the C preprocessor): the one place that knows, so that no source has an
// #ifdef of its own. Included by the library's, Project's and the tests' assembly.
// The macros expand to assembler text, not C++: clang-format would rewrite the directives.
// clang-format off
#ifndef CON32_ASM_SYMBOLS_H
#define CON32_ASM_SYMBOLS_H

#define CON32_JOIN2(a, b) a##b
#define CON32_JOIN(a, b) CON32_JOIN2(a, b)

// A C name as the object file spells it: with MinGW's leading underscore in Windows objects,
// unchanged in ELF objects. The compiler says which (__USER_LABEL_PREFIX__).
#define SYM(name) CON32_JOIN(__USER_LABEL_PREFIX__, name)

// Read-only data: a section of another name in each format.
#if defined(__ELF__)
#define READONLY_DATA .section .rodata
#else
#define READONLY_DATA .section .rdata, "dr"
#endif

// A global function's symbol type and size: ELF objects carry both (debuggers, profilers and
// the linker's checks read them); Windows objects have no such fields.
#if defined(__ELF__)
#define FUNCTION_TYPE(name) .type name, @function
#define FUNCTION_SIZE(name) .size name, . - name
#else
#define FUNCTION_TYPE(name)
#define FUNCTION_SIZE(name)
#endif

// The end of a program: kernel32's ExitProcess on Windows (stdcall, its name decorated with the
// size of its argument); the C library's exit on Linux, which also puts the terminal back.
#if defined(__ELF__)
#define EXIT_PROCESS SYM(exit)
#else
#define EXIT_PROCESS _ExitProcess@4
#endif

// The last line of every assembly source: ELF objects say that their stack need not be
// executable (without the note the linker makes the whole program's stack executable).
#if defined(__ELF__)
#define END_OF_OBJECT .section .note.GNU-stack, "", @progbits
#else
#define END_OF_OBJECT
#endif

#endif
