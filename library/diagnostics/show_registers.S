// ShowRegisters: dumps its caller's registers and flags, and returns with every register and
// flag as the caller had them, so a caller may place it even between an arithmetic
// instruction and the test of its flags.
//
// The snapshot is a RegisterSnapshot record built on the stack (eax, ebx, ecx, edx, esi, edi,
// ebp, esp, eip, efl at offsets 0 to 36); ShowRegisterSnapshot writes it.

#include "platform/asm_symbols.h"

    .text
    .globl SYM(ShowRegisters)
    FUNCTION_TYPE(SYM(ShowRegisters))
    .p2align 4
SYM(ShowRegisters):
    pushfl                      // first: the flags as they stood at the call
    leal -36(%esp), %esp        // the rest of the record, below the flags
    movl %eax, 0(%esp)
    movl %ebx, 4(%esp)
    movl %ecx, 8(%esp)
    movl %edx, 12(%esp)
    movl %esi, 16(%esp)
    movl %edi, 20(%esp)
    movl %ebp, 24(%esp)
    leal 44(%esp), %eax         // the caller's ESP: above the record and the return point
    movl %eax, 28(%esp)
    movl 40(%esp), %eax         // the return point
    movl %eax, 32(%esp)

    cld                         // compiled code counts on a clear direction flag
    movl %esp, %ebx             // the record; ebx survives the call
    andl $-16, %esp             // a stack aligned as the Linux ABI expects at a call
    subl $12, %esp
    pushl %ebx
    call SYM(ShowRegisterSnapshot)
    movl %ebx, %esp

    movl 0(%esp), %eax
    movl 8(%esp), %ecx
    movl 12(%esp), %edx
    movl 16(%esp), %esi
    movl 20(%esp), %edi
    movl 24(%esp), %ebp
    movl 4(%esp), %ebx
    leal 36(%esp), %esp
    popfl                       // last: the flags word as it was, direction flag included
    ret
    FUNCTION_SIZE(SYM(ShowRegisters))
END_OF_OBJECT
