// Assembly callers of ShowRegisters for the register dump tests; the console tests include this
// file too. Each is a cdecl function the C++ tests call.

#include "platform/asm_symbols.h"

    .text

// void CallShowRegisters(const RegisterSnapshot* load, RegisterSnapshot* after,
//                        uint32_t* espAtCall)
// Loads eax..ebp and the flags word from *load (its esp and eip are not used), calls
// ShowRegisters, and records in *after every register and the flags word as they are after it
// returns, with eip the return point of that call; *espAtCall receives ESP at the call.
    .globl SYM(CallShowRegisters)
SYM(CallShowRegisters):
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushfl                      // the test's own flags, back in force at the end
    // Arguments: load at 24(%esp), after at 28, espAtCall at 32.
    movl 32(%esp), %eax
    movl %esp, (%eax)           // nothing stays pushed between here and the call
    movl 24(%esp), %eax
    pushl 36(%eax)
    popfl
    movl 4(%eax), %ebx
    movl 8(%eax), %ecx
    movl 12(%eax), %edx
    movl 16(%eax), %esi
    movl 20(%eax), %edi
    movl 24(%eax), %ebp
    movl 0(%eax), %eax
    call SYM(ShowRegisters)
1:  pushfl
    pushal                      // edi, esi, ebp, esp, ebx, edx, ecx, eax from 0(%esp) up
    movl 64(%esp), %eax         // after: 36 bytes just pushed, then the 28 above
    movl 28(%esp), %ecx
    movl %ecx, 0(%eax)
    movl 16(%esp), %ecx
    movl %ecx, 4(%eax)
    movl 24(%esp), %ecx
    movl %ecx, 8(%eax)
    movl 20(%esp), %ecx
    movl %ecx, 12(%eax)
    movl 4(%esp), %ecx
    movl %ecx, 16(%eax)
    movl 0(%esp), %ecx
    movl %ecx, 20(%eax)
    movl 8(%esp), %ecx
    movl %ecx, 24(%eax)
    movl 12(%esp), %ecx         // pushal's ESP, taken after the pushfl
    addl $4, %ecx
    movl %ecx, 28(%eax)
    movl 32(%esp), %ecx
    movl %ecx, 36(%eax)
    call 2f
2:  popl %ecx
    subl $(2b - 1b), %ecx       // the address of 1 above: the return point of the dump
    movl %ecx, 32(%eax)
    addl $36, %esp
    popfl
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

// uint32_t BranchOnFlagsAfterAdd(uint32_t a, uint32_t b, uint32_t dump, uint32_t* sum)
// Adds b to a in eax, calls ShowRegisters between the addition and the branches when dump is
// not 0, then branches on the flags of the addition. Returns the branches taken: 1 carry,
// 2 zero, 4 sign, 8 overflow, 16 parity; *sum receives eax.
    .globl SYM(BranchOnFlagsAfterAdd)
SYM(BranchOnFlagsAfterAdd):
    movl 12(%esp), %ecx
    movl 4(%esp), %eax
    addl 8(%esp), %eax
    jecxz 1f                    // jecxz leaves the flags alone
    call SYM(ShowRegisters)
1:  movl $0, %edx               // from here on only mov and lea, which leave the flags alone
    jnc 2f
    leal 1(%edx), %edx
2:  jnz 3f
    leal 2(%edx), %edx
3:  jns 4f
    leal 4(%edx), %edx
4:  jno 5f
    leal 8(%edx), %edx
5:  jnp 6f
    leal 16(%edx), %edx
6:  movl 16(%esp), %ecx
    movl %eax, (%ecx)
    movl %edx, %eax
    ret

// uint32_t ShowRegistersTwice(void)
// Two dumps in a row; returns the distance between their call points.
    .globl SYM(ShowRegistersTwice)
SYM(ShowRegistersTwice):
    call SYM(ShowRegisters)
1:  call SYM(ShowRegisters)
2:  movl $(2b - 1b), %eax
    ret

END_OF_OBJECT
