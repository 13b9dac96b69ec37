// Runtime defaults for every fuzz target.
//
// Leak checking stops the world with ptrace, which i386 programs emulated by qemu user mode
// cannot do: at the first check it would spin for ever. The library has no heap to leak.
//
// Under qemu an i386 program's mappings grow down from 0x40000000, around the sanitizer's
// shadow, to address 0: about 640 MiB. Past that they land above 0xBFFFFFFF, where the sanitizer
// expects none, and its allocator stops on an internal check. Freed memory held in quarantine
// (256 MiB by default) got a long run there; 16 MiB keeps it near 80 MiB.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:quarantine_size_mb=16:malloc_context_size=8";
}
