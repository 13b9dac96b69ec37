// How the assembly sources (.S files, run through the C preprocessor) spell symbols: the one
// place that knows the object format's naming. Included by the library's, Project's and the
// tests' assembly.
#ifndef CON32_ASM_SYMBOLS_H
#define CON32_ASM_SYMBOLS_H

#define CON32_JOIN2(a, b) a##b
#define CON32_JOIN(a, b) CON32_JOIN2(a, b)

// A C name as the object file spells it: with MinGW's leading underscore in Windows objects,
// unchanged in ELF objects. The compiler says which (__USER_LABEL_PREFIX__).
#define SYM(name) CON32_JOIN(__USER_LABEL_PREFIX__, name)

// The library's own routines that its assembly calls. They have C++ names in namespace con32,
// so no program's own names meet them:
// con32::WriteFrameDump(uint32_t, uint32_t, uint32_t, const char*, uintptr_t, uintptr_t)
#define WRITE_FRAME_DUMP SYM(_ZN5con3214WriteFrameDumpEjjjPKcjj)

#endif
