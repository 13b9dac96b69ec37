// A program that reads, writes and dumps whatever its standard handles are: closed, the null
// device, a pipe that closes in the middle of a line, a full disk. It notes what each read gave
// in hostile_results.txt (in its working folder), one line a step, and ends with "end" and exit
// code 0; each step must return, whatever the handles.
//
// Its standard output receives, after a line "dumps", memory dumps of unreadable memory and
// frame dumps whose counts reach beyond the memory that holds the frame:
//   - ShowMemory at address 0, over a page with no access, over runs that cross from a
//     readable page into it (8-, 16- and 32-bit units), and at the top of the address space;
//   - ShowNamedFrame over a frame whose base lies 16 bytes below the end of a readable page
//     that has a no-access page on either side: parameters reach above it, local words below;
//   - ShowFrame from a procedure on the real stack whose parameters reach 4 words beyond the
//     top of the thread's stack, and from a procedure of another thread whose local words reach
//     2 words below the lowest committed address of its stack.
// The readable page holds 0xA5000000 plus each word's offset in the page.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "con32.h"
#include "tests/shared/programs/note_line.h"

namespace {

FILE* results;

// The results file is in text mode: "\n" reaches it as CR LF.
void Line(uint32_t size) { NoteLine(results, size, "\n"); }

void Reads() {
    Line(8);
    Line(80);
    UnsignedResult u = GetUnsignedDec();
    std::fprintf(results, "unsigned %u %s\n", static_cast<unsigned>(u.value),
                 u.failed ? "set" : "clear");
    SignedResult s = GetSignedDec();
    std::fprintf(results, "signed %d %s\n", static_cast<int>(s.value), s.failed ? "set" : "clear");
    UnsignedResult h = GetHexValue();
    std::fprintf(results, "hex %X %s\n", static_cast<unsigned>(h.value),
                 h.failed ? "set" : "clear");
    std::fflush(results);
    KeyStroke key{};
    bool got = PollKey(&key);
    std::fprintf(results, "poll %s\n", got ? "key" : "no key");
    std::fflush(results);
    KeyPress k = WaitKey();
    std::fprintf(results, "wait %02X %02X\n", static_cast<uint8_t>(k.character), k.scanCode);
    std::fflush(results);
    PauseForKey();
    DiscardInput();
    std::fprintf(results, "pause returned\n");
    std::fflush(results);
}

void Writes() {
    PutNewLine();
    PutText("text ");
    PutChar('c');
    PutUnsigned(42);
    PutSigned(-42);
    PutHex(0xBEEF);
    PutBinarySized(5, 1);
    PutNewLine();
    ShowRegisters();
    ClearConsole();
    MoveCursor(1, 1);
    SetTextAttr(0x1E);
    uint16_t attr = GetTextAttr();
    BufferSize size = GetBufferSize();
    SetTextAttr(0x07);
    SetLastError(2);
    ShowLastError();
    std::fprintf(results, "attr %04X size %ux%u\n", attr, size.columns, size.rows);
    std::fflush(results);
}

// The frame dump through a frame whose base is the given address, as a procedure with that
// frame pointer would call it.
struct FrameCall {
    uintptr_t base;
    uint32_t parameters, locals, saved;
    const char* name;
};
FrameCall Call;

void DumpFrameAt() {
    asm volatile(
        "pushl %%ebp\n\t"
        "pushl 16(%0)\n\t"
        "pushl 12(%0)\n\t"
        "pushl 8(%0)\n\t"
        "pushl 4(%0)\n\t"
        "movl (%0), %%ebp\n\t"
        "call _ShowNamedFrame\n\t"
        "addl $16, %%esp\n\t"
        "popl %%ebp"
        :
        : "b"(&Call)
        : "eax", "ecx", "edx", "memory", "cc");
}

// Parameters up to the fourth word beyond the top of the thread's stack.
__attribute__((noinline)) void BeyondTheStack() {
    uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t top =
        reinterpret_cast<uintptr_t>(reinterpret_cast<NT_TIB*>(NtCurrentTeb())->StackBase);
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(reinterpret_cast<void*>(top), &info, sizeof info);
    bool readable = info.State == MEM_COMMIT && !(info.Protect & (PAGE_NOACCESS | PAGE_GUARD));
    uint32_t parameters = static_cast<uint32_t>((top - frame) / 4 + 2);
    std::fprintf(results, "stack top %s, %u parameters\n", readable ? "readable" : "unreadable",
                 static_cast<unsigned>(parameters));
    std::fflush(results);
    ShowFrame(parameters, 0, 0);
}

// Local words down to the second word below the lowest committed address of a thread's stack,
// where its guard page (or nothing) lies. The thread's procedure first moves this one's frame
// to 12 KiB above that address, room enough for what it calls; the allocation commits its pages
// as it goes, so the limit is read afresh here. The dump stays short however much of the stack
// is committed.
__attribute__((noinline)) void NearTheBottom() {
    uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t bottom =
        reinterpret_cast<uintptr_t>(reinterpret_cast<NT_TIB*>(NtCurrentTeb())->StackLimit);
    uint32_t locals = static_cast<uint32_t>((frame - bottom) / 4 + 2);
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(reinterpret_cast<void*>(bottom - 4), &info, sizeof info);
    bool readable = info.State == MEM_COMMIT && !(info.Protect & (PAGE_NOACCESS | PAGE_GUARD));
    std::fprintf(results, "stack bottom %s, %u locals\n", readable ? "readable" : "unreadable",
                 static_cast<unsigned>(locals));
    std::fflush(results);
    if (locals <= 4000) ShowFrame(0, locals, 0);
}

DWORD WINAPI BelowTheStack(void*) {
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t bottom =
        reinterpret_cast<uintptr_t>(reinterpret_cast<NT_TIB*>(NtCurrentTeb())->StackLimit);
    size_t room = here - bottom > 12288 ? here - bottom - 12288 : 0;
    volatile char* fill = static_cast<char*>(__builtin_alloca(room));
    if (room) fill[0] = 0;
    NearTheBottom();
    return 0;
}

void Dumps() {
    PutText("\r\ndumps");
    // [no access][readable][no access]
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uint32_t page = system.dwPageSize;
    char* region = static_cast<char*>(
        VirtualAlloc(nullptr, 3 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!region) {
        std::fprintf(results, "no memory\n");
        return;
    }
    char* readable = region + page;
    for (uint32_t o = 0; o < page; o += 4)
        *reinterpret_cast<uint32_t*>(readable + o) = 0xA5000000 + o;
    DWORD old;
    VirtualProtect(region, page, PAGE_NOACCESS, &old);
    VirtualProtect(readable + page, page, PAGE_NOACCESS, &old);
    char* end = readable + page;

    ShowMemory(nullptr, 4, 4);
    ShowMemory(end, 20, 1);
    ShowMemory(end - 3, 6, 1);
    ShowMemory(end - 6, 4, 2);
    ShowMemory(end - 6, 3, 4);
    ShowMemory(reinterpret_cast<void*>(0xFFFFFFF8u), 3, 4);

    Call = FrameCall{reinterpret_cast<uintptr_t>(end - 16), 6, page / 4 - 4 + 3, 0, "Fenced"};
    DumpFrameAt();
    BeyondTheStack();
    HANDLE thread = CreateThread(nullptr, 64 * 1024, BelowTheStack, nullptr,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    } else {
        std::fprintf(results, "no thread\n");
    }
    std::fprintf(results, "dumps returned\n");
    std::fflush(results);
}

}  // namespace

int main() {
    results = std::fopen("hostile_results.txt", "w");
    if (!results) return 2;
    Reads();
    Writes();
    Dumps();
    std::fprintf(results, "end\n");
    std::fclose(results);
    return 0;
}
