// Defaults of the sanitizer runtimes, for the host-sanitize build. Leak checking stops the
// world with ptrace, which i386 programs emulated by qemu user mode cannot do: it would spin
// for ever at exit. The library has no heap of its own to leak. The quarantine of freed memory
// stays small: under qemu a program has about 640 MiB where the sanitizer expects mappings
// (see tests/fuzz/fuzz_support.cpp).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options() { return "detect_leaks=0:quarantine_size_mb=16"; }
#endif
#endif
