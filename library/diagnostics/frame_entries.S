// ShowNamedFrame and ShowFrame: the entries of the stack frame dump (frame_dump.cpp writes the
// lines). Each keeps a standard frame so the chain leads back to the frame to show, and both
// leave every register and flag of the caller as it was.
//
// void ShowNamedFrame(uint32_t parameterCount, uint32_t localCount, uint32_t savedCount,
//                     const char* frameName);
// void ShowFrame(uint32_t parameterCount, uint32_t localCount, uint32_t savedCount);

#include "platform/asm_symbols.h"

// The dump itself has a C++ name in namespace con32, so no program's own names meet it:
// con32::WriteFrameDump(uint32_t, uint32_t, uint32_t, const char*, uintptr_t, uintptr_t)
#define WRITE_FRAME_DUMP SYM(_ZN5con3214WriteFrameDumpEjjjPKcjj)

        .text

        .globl  SYM(ShowNamedFrame)
SYM(ShowNamedFrame):
        pushl   %ebp
        movl    %esp, %ebp
        pushfl
        pushal
        // A 16-byte aligned stack for the C++ side, whatever the caller left.
        andl    $-16, %esp
        subl    $8, %esp
        cld
        // The caller's stack pointer just before it pushed our four arguments.
        leal    24(%ebp), %eax
        pushl   %eax
        pushl   (%ebp)                  // the caller's frame base
        pushl   20(%ebp)                // frameName
        pushl   16(%ebp)                // savedCount
        pushl   12(%ebp)                // localCount
        pushl   8(%ebp)                 // parameterCount
        call    WRITE_FRAME_DUMP
        leal    -36(%ebp), %esp         // back to the saved registers
        popal
        popfl
        popl    %ebp
        ret

// Three arguments, a return point and a saved frame pointer: the 20 bytes by which the frame
// base of a ShowFrame caller lies above the position ShowNamedFrame measures. So this frame
// holds nothing else, and it passes FrameMarker without leaving a register changed.
        .globl  SYM(ShowFrame)
SYM(ShowFrame):
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %eax                    // this slot becomes the name argument
        call    1f                      // position-independent address of FrameMarker
1:      popl    %eax
        leal    (FrameMarker - 1b)(%eax), %eax
        xchgl   %eax, (%esp)
        pushl   16(%ebp)                // savedCount
        pushl   12(%ebp)                // localCount
        pushl   8(%ebp)                 // parameterCount
        call    SYM(ShowNamedFrame)
        leal    16(%esp), %esp          // lea, not add: the flags stay as they came back
        popl    %ebp
        ret

// The name ShowFrame passes: ShowNamedFrame writes none and looks one link further up.
FrameMarker:
        .byte   0x01, 0

END_OF_OBJECT
