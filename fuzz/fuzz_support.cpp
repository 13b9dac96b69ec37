// Runtime defaults for every fuzz target.
//
// Leak checking stops the world with ptrace, which i386 programs emulated by qemu user mode
// cannot do: at the first check it would spin for ever. The library has no heap to leak.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
