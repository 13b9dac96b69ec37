// Runtime defaults for every fuzz target.
//
// Leak checking stops the world with ptrace, which i386 programs emulated by qemu user mode
// cannot do: at the first check it would spin for ever. The library has no heap to leak.
//
// Under qemu an i386 program's mappings grow down from 0x40000000 into the 128 MiB above the
// sanitizer's shadow; once that is full, new mappings land above the top the sanitizer expects
// (0xBFFFFFFF) and its allocator stops on an internal check. A small quarantine of freed memory
// (256 MiB by default) keeps a long run inside that space.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:quarantine_size_mb=16:malloc_context_size=8";
}
