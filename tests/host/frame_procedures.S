// Procedures with exact stack frames for the frame dump tests (host and real console).
//
// Each shown procedure is called by a driver, void Run<Name>(FrameProbe* probe), which loads
// known values into ebx, esi and edi, pushes known parameters (0xAAAA0001 nearest the return
// address, then 0xAAAA0002), calls the procedure with the probe in edx, and afterwards stores
// the address its call returned to. The shown procedure stores its own frame pointer and its
// stack pointer at the dump call in the probe, fills its local words with 0x11110001 (at -4),
// 0x11110002 (at -8) and saves registers in the order ebx, esi, edi.
// frame_procedures.h describes the probe and the output each procedure must produce.

#include "platform/asm_symbols.h"

// FrameProbe fields.
#define PROBE_FRAME_BASE 0
#define PROBE_STACK_AT_CALL 4
#define PROBE_CALLER_FRAME 8
#define PROBE_RETURN_POINT 12
#define PROBE_NAME 16

        .text

.macro DRIVER run, proc, parameters
        .globl  SYM(\run)
SYM(\run):
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    8(%ebp), %edx
        movl    %ebp, PROBE_CALLER_FRAME(%edx)
        movl    $0xBBBB0001, %ebx
        movl    $0x55550002, %esi
        movl    $0xDDDD0003, %edi
        .if \parameters >= 2
        pushl   $0xAAAA0002
        .endif
        .if \parameters >= 1
        pushl   $0xAAAA0001
        .endif
        call    \proc
2:      addl    $4*\parameters, %esp
        call    3f                      // the address of label 2, position-independent
3:      popl    %eax
        leal    (2b - 3b)(%eax), %eax
        movl    8(%ebp), %edx
        movl    %eax, PROBE_RETURN_POINT(%edx)
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
.endm

// The shown procedure records where its frame base and its stack pointer are at the call.
.macro RECORD
        movl    %ebp, PROBE_FRAME_BASE(%edx)
        movl    %esp, PROBE_STACK_AT_CALL(%edx)
.endm

.macro CALL_NAMED parameters, locals, saved
        RECORD
        pushl   PROBE_NAME(%edx)
        pushl   $\saved
        pushl   $\locals
        pushl   $\parameters
        call    SYM(ShowNamedFrame)
        addl    $16, %esp
.endm

.macro CALL_FRAME parameters, locals, saved
        RECORD
        pushl   $\saved
        pushl   $\locals
        pushl   $\parameters
        call    SYM(ShowFrame)
        addl    $12, %esp
.endm

// Two parameters, one local word, ebx and esi saved: ShowNamedFrame(2, 1, 2, name).
AddPair:
        pushl   %ebp
        movl    %esp, %ebp
        subl    $4, %esp
        movl    $0x11110001, -4(%ebp)
        pushl   %ebx
        pushl   %esi
        CALL_NAMED 2, 1, 2
        popl    %esi
        popl    %ebx
        leave
        ret
        DRIVER  RunAddPair, AddPair, 2

// ebx and esi saved before the frame pointer, nothing after it: ShowFrame(0, 0, 2).
SavedPair:
        pushl   %ebx
        pushl   %esi
        pushl   %ebp
        movl    %esp, %ebp
        CALL_FRAME 0, 0, 2
        popl    %ebp
        popl    %esi
        popl    %ebx
        ret
        DRIVER  RunSavedPair, SavedPair, 0

// Nothing but the frame pointer: ShowFrame(0, 0, 0).
Bare:
        pushl   %ebp
        movl    %esp, %ebp
        CALL_FRAME 0, 0, 0
        popl    %ebp
        ret
        DRIVER  RunBare, Bare, 0

// One parameter: ShowNamedFrame(1, 0, 0, name).
OneParameter:
        pushl   %ebp
        movl    %esp, %ebp
        CALL_NAMED 1, 0, 0
        popl    %ebp
        ret
        DRIVER  RunOneParameter, OneParameter, 1

// Two local words: ShowFrame(0, 2, 0).
TwoLocals:
        pushl   %ebp
        movl    %esp, %ebp
        subl    $8, %esp
        movl    $0x11110001, -4(%ebp)
        movl    $0x11110002, -8(%ebp)
        CALL_FRAME 0, 2, 0
        leave
        ret
        DRIVER  RunTwoLocals, TwoLocals, 0

// One local word, then ebx, esi and edi saved: ShowNamedFrame(0, 1, 3, name).
LocalAndThreeSaved:
        pushl   %ebp
        movl    %esp, %ebp
        subl    $4, %esp
        movl    $0x11110001, -4(%ebp)
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        CALL_NAMED 0, 1, 3
        popl    %edi
        popl    %esi
        popl    %ebx
        leave
        ret
        DRIVER  RunLocalAndThreeSaved, LocalAndThreeSaved, 0

// ebx saved before the frame pointer: ShowFrame(0, 0, 1).
OneSaved:
        pushl   %ebx
        pushl   %ebp
        movl    %esp, %ebp
        CALL_FRAME 0, 0, 1
        popl    %ebp
        popl    %ebx
        ret
        DRIVER  RunOneSaved, OneSaved, 0

// The same frame calling ShowNamedFrame(0, 0, 1, name) directly.
OneSavedNamed:
        pushl   %ebx
        pushl   %ebp
        movl    %esp, %ebp
        CALL_NAMED 0, 0, 1
        popl    %ebp
        popl    %ebx
        ret
        DRIVER  RunOneSavedNamed, OneSavedNamed, 0

// ebx saved before the frame pointer and five words pushed after it, so the frame base lies 20
// bytes above the stack pointer at a direct ShowNamedFrame(0, 0, 1, name): that passes too.
OneSavedTwentyAbove:
        pushl   %ebx
        pushl   %ebp
        movl    %esp, %ebp
        pushl   $0xEEEE0001
        pushl   $0xEEEE0002
        pushl   $0xEEEE0003
        pushl   $0xEEEE0004
        pushl   $0xEEEE0005
        CALL_NAMED 0, 0, 1
        leave
        popl    %ebx
        ret
        DRIVER  RunOneSavedTwentyAbove, OneSavedTwentyAbove, 0

// ebx and esi saved before the frame pointer, then one word too many: ShowFrame(0, 0, 2)
// finds the frame invalid.
OneWordTooMany:
        pushl   %ebx
        pushl   %esi
        pushl   %ebp
        movl    %esp, %ebp
        pushl   $0xEEEE0001
        CALL_FRAME 0, 0, 2
        leave
        popl    %esi
        popl    %ebx
        ret
        DRIVER  RunOneWordTooMany, OneWordTooMany, 0

// The same with a direct ShowNamedFrame(0, 0, 2, name).
OneWordTooManyNamed:
        pushl   %ebx
        pushl   %esi
        pushl   %ebp
        movl    %esp, %ebp
        pushl   $0xEEEE0001
        CALL_NAMED 0, 0, 2
        leave
        popl    %esi
        popl    %ebx
        ret
        DRIVER  RunOneWordTooManyNamed, OneWordTooManyNamed, 0

// MarkerOuter (one parameter, one local word) calls MarkerInner, which calls
// ShowNamedFrame(1, 1, 0, name) with a name that starts with the marker: the dump shows
// MarkerOuter's frame, one link up the chain.
MarkerOuter:
        pushl   %ebp
        movl    %esp, %ebp
        subl    $4, %esp
        movl    $0x11110001, -4(%ebp)
        RECORD
        call    MarkerInner
        leave
        ret
MarkerInner:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   PROBE_NAME(%edx)
        pushl   $0
        pushl   $1
        pushl   $1
        call    SYM(ShowNamedFrame)
        addl    $16, %esp
        popl    %ebp
        ret
        DRIVER  RunMarkerName, MarkerOuter, 1

// void FrameDumpKeepsRegisters(uint32_t flags, const char* name, uint32_t after[7]):
// loads known values into eax, ecx, edx, ebx, esi, edi and flags into the flags register,
// calls ShowNamedFrame(3, 0, 3, name), or ShowFrame(3, 0, 3) when name is null, and stores
// what eax, ecx, edx, ebx, esi, edi and the flags hold after the call.
.macro KNOWN_REGISTERS
        movl    $0xEAEA0001, %eax
        movl    $0xECEC0002, %ecx
        movl    $0xEDED0003, %edx
        movl    $0xEBEB0004, %ebx
        movl    $0xE5E50005, %esi
        movl    $0xEDE00006, %edi
        pushl   8(%ebp)
        popfl
.endm

        .globl  SYM(FrameDumpKeepsRegisters)
SYM(FrameDumpKeepsRegisters):
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    12(%ebp), %eax
        testl   %eax, %eax
        jz      1f
        pushl   %eax
        pushl   $3
        pushl   $0
        pushl   $3
        KNOWN_REGISTERS
        call    SYM(ShowNamedFrame)
        leal    16(%esp), %esp
        jmp     2f
1:      pushl   $3
        pushl   $0
        pushl   $3
        KNOWN_REGISTERS
        call    SYM(ShowFrame)
        leal    12(%esp), %esp
2:      pushfl
        pushl   %eax
        movl    16(%ebp), %eax
        popl    0(%eax)
        movl    %ecx, 4(%eax)
        movl    %edx, 8(%eax)
        movl    %ebx, 12(%eax)
        movl    %esi, 16(%eax)
        movl    %edi, 20(%eax)
        popl    24(%eax)
        cld
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret

// void ShowNamedFrameWithBase(uint32_t frameBase, const char* name, uint32_t parameterCount,
//                             uint32_t localCount, uint32_t savedCount)
        .globl  SYM(ShowNamedFrameWithBase)
SYM(ShowNamedFrameWithBase):
        pushl   %ebp
        movl    %esp, %ebp
        pushl   12(%ebp)
        pushl   24(%ebp)
        pushl   20(%ebp)
        pushl   16(%ebp)
        movl    8(%ebp), %ebp
        call    SYM(ShowNamedFrame)
        addl    $16, %esp
        popl    %ebp
        ret

END_OF_OBJECT
