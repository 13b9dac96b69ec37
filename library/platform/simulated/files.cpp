// The simulated files and streams: the standard handles, named files with share modes, and a
// redirected standard input and output.
#include <algorithm>
#include <cstring>

#include "platform/simulated/state.h"

namespace sim::model {
namespace {

// The share flags another open of a file must have granted for this access.
uint32_t SharesNeeded(uint32_t access) {
    // Reading needs ShareRead and writing needs ShareWrite; an access with neither bit gives 0 and
    // so asks nothing of the other handles.
    return (access & platform::GenericRead ? platform::ShareRead : 0) |
           (access & platform::GenericWrite ? platform::ShareWrite : 0);
}

// An open conflicts when an open handle of the file does not share what it asks for, or asks
// for what this open does not share.
bool ShareConflict(const std::string& name, uint32_t access, uint32_t share) {
    // Both directions count. Take a handle open for writing that shares only reading: a new reader
    // granting just ShareRead passes the first test but fails the second, because ShareWrite &
    // ~ShareRead is not 0. The reader gets in if it grants ShareWrite as well.
    for (auto& [h, f] : M().files.open)
        if (f.name == name &&
            ((SharesNeeded(access) & ~f.share) || (SharesNeeded(f.access) & ~share)))
            return true;
    return false;
}

bool IsStdinStream(uintptr_t v) {
    // The value alone is not enough: a handle fetched before SetStdin closed the stream is refused
    // from then on, and ReadFile answers it with ErrorInvalidHandle.
    return v == StdinStream && M().files.stdinKind != Stream::Closed;
}
bool IsStdoutStream(uintptr_t v) {
    return v == StdoutStream && M().screen.stdoutKind != Stream::Closed;
}

}  // namespace
}  // namespace sim::model

// ==============================================================================================
namespace con32::platform {

using namespace sim::model;

Handle GetStdHandle(uint32_t which) {
    // Logged as a signed number, so a selector near the top of uint32_t reads as a small negative
    // one: 0xFFFFFFF6 appears as -10.
    if (Call("GetStdHandle", Dec(static_cast<int32_t>(which)))) return InvalidHandle;
    bool input = which == StdInputHandle;
    if (!input && which != StdOutputHandle) {
        Fail(ErrorInvalidHandle);
        return InvalidHandle;
    }
    // A closed stream yields a null handle and leaves the last error alone, so callers must tell
    // null from InvalidHandle, which means the call failed.
    return input ? sim::StdinHandle() : sim::StdoutHandle();
}

uint32_t GetFileType(Handle h) {
    if (Call("GetFileType", HandleName(h))) return FileTypeUnknown;
    uintptr_t v = ValueOf(h);
    if (v == ConsoleIn || v == ConsoleOut) return FileTypeChar;
    const Model& m = M();
    if (v == StdinStream)
        return m.files.stdinKind == sim::Stream::Pipe ? FileTypePipe : FileTypeDisk;
    if (v == StdoutStream)
        return m.screen.stdoutKind == sim::Stream::Pipe ? FileTypePipe : FileTypeDisk;
    if (m.files.open.count(v)) return FileTypeDisk;
    Fail(ErrorInvalidHandle);
    return FileTypeUnknown;
}

int PeekNamedPipe(Handle pipe, uint32_t* available) {
    *available = 0;
    if (Call("PeekNamedPipe", HandleName(pipe))) return 0;
    const Files& f = M().files;
    if (ValueOf(pipe) != StdinStream || f.stdinKind != sim::Stream::Pipe) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    // This cannot wrap below zero: SetStdin puts the position at 0 and ReadFile moves it by no
    // more than the bytes left.
    size_t left = f.stdinBytes.size() - f.stdinPosition;
    if (left == 0) {
        Fail(ErrorBrokenPipe);  // the writer has gone and nothing is left
        return 0;
    }
    *available = static_cast<uint32_t>(left);
    return 1;
}

Handle CreateFileA(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                   uint32_t flags) {
    // Call comes before any look at the files, since an action armed with OnCall runs inside it
    // and may change them. An injected failure returns here with nothing opened or emptied.
    if (Call("CreateFileA", QuoteText(name) + "," + Hex(access) + "," + Dec(shareMode) + "," +
                                Dec(disposition) + "," + Hex(flags)))
        return InvalidHandle;
    Files& f = M().files;
    if (!name || !*name) {
        Fail(ErrorPathNotFound);  // as the system answers a null or empty name
        return InvalidHandle;
    }
    std::string n = name;
    if (n.find_first_of("<>|?*\"") != std::string::npos) {
        Fail(ErrorInvalidName);
        return InvalidHandle;
    }
    bool exists = f.files.count(n) != 0;
    if (disposition == OpenExisting && !exists) {
        Fail(ErrorFileNotFound);
        return InvalidHandle;
    }
    // This must stay ahead of the clear() below, so that a CreateAlways refused for sharing leaves
    // the file's contents as they were.
    if (ShareConflict(n, access, shareMode)) {
        Fail(ErrorSharingViolation);
        return InvalidHandle;
    }
    // Indexing also adds the entry for a new name, so the file exists, empty, before anything is
    // written to it.
    if (disposition == CreateAlways) f.files[n].clear();
    // Values step up by 4 and CloseHandle gives none back, so a closed handle does not come to
    // mean a file opened later.
    uintptr_t h = f.nextFile;
    f.nextFile += 4;
    f.open[h] = OpenFile{n, access, shareMode, 0};
    // Success sets the last error too. CreateAlways over an existing file returns a valid handle
    // together with ErrorAlreadyExists, so failure shows in the handle and not in the code.
    M().process.lastError =
        (disposition == CreateAlways && exists) ? ErrorAlreadyExists : ErrorSuccess;
    return HandleOf(h);
}

int ReadFile(Handle h, void* buffer, uint32_t count, uint32_t* read) {
    *read = 0;
    if (Call("ReadFile", HandleName(h) + "," + Dec(count))) return 0;
    Files& f = M().files;
    uintptr_t v = ValueOf(h);
    const std::string* bytes = nullptr;
    size_t* position = nullptr;
    if (IsStdinStream(v)) {
        bytes = &f.stdinBytes;
        position = &f.stdinPosition;
        // Only a pipe fails at its end, even for a count of 0. Redirected file input and named
        // files succeed there with *read at 0.
        if (f.stdinKind == sim::Stream::Pipe && *position == bytes->size()) {
            Fail(ErrorBrokenPipe);  // the end of a pipe whose writer has gone
            return 0;
        }
    } else if (f.open.count(v)) {
        OpenFile& file = f.open[v];
        if (!(file.access & GenericRead)) {
            Fail(ErrorAccessDenied);
            return 0;
        }
        bytes = &f.files[file.name];
        position = &file.position;
    } else {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    // The inner min stops the subtraction from wrapping when the file is now shorter than this
    // handle's position, after PutFile or a CreateAlways through another handle. With the position
    // at 10 and 4 bytes left in the file, n is 4 - 4 = 0, which reads as end of file.
    size_t n = std::min<size_t>(count, bytes->size() - std::min(*position, bytes->size()));
    if (n) std::memcpy(buffer, bytes->data() + *position, n);
    *position += n;
    *read = static_cast<uint32_t>(n);
    // Only bytes really taken from standard input count as input; named files and empty reads do
    // not.
    if (v == StdinStream && n) NoteInput();
    return 1;
}

int WriteFile(Handle h, const void* buffer, uint32_t count, uint32_t* written) {
    *written = 0;
    if (Call("WriteFile", HandleName(h) + "," + Quote(buffer, count) + "," + Dec(count))) return 0;
    Model& m = M();
    uintptr_t v = ValueOf(h);
    const char* p = static_cast<const char*>(buffer);
    if (IsStdoutStream(v)) {
        // Redirected output is kept twice: joined in stdoutBytes, and as one entry per call in
        // writes, where WriteConsoleA also records its own.
        m.screen.stdoutBytes.append(p, count);
        m.screen.writes.emplace_back(p, count);
    } else if (m.files.open.count(v)) {
        OpenFile& file = m.files.open[v];
        if (!(file.access & GenericWrite)) {
            Fail(ErrorAccessDenied);
            return 0;
        }
        std::string& bytes = m.files.files[file.name];
        // Writing 4 bytes at position 3 of a 5-byte file grows it to 7 and overwrites bytes 3 to
        // 6. Growing first also matters when the file has shrunk below the position: replace would
        // throw for a start past the end, while resize fills the gap with zero bytes.
        if (bytes.size() < file.position + count) bytes.resize(file.position + count);
        bytes.replace(file.position, count, p, count);
        file.position += count;
    } else {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    *written = count;
    return 1;
}

int CloseHandle(Handle h) {
    if (Call("CloseHandle", HandleName(h))) return 0;
    // Only handles from CreateFileA are in this map, so closing a standard handle fails with
    // ErrorInvalidHandle. The contents live in a separate map by name and outlast the handle.
    if (M().files.open.erase(ValueOf(h)) == 0) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    return 1;
}

}  // namespace con32::platform

// ==============================================================================================
namespace sim {

using model::M;

void SetStdout(Stream kind) { M().screen.stdoutKind = kind; }
std::string StdoutBytes() { return M().screen.stdoutBytes; }

void SetStdin(Stream kind, const std::string& bytes) {
    model::Files& f = M().files;
    f.stdinKind = kind;
    f.stdinBytes = bytes;
    f.stdinPosition = 0;
}

platform::Handle StdinHandle() {
    Stream k = M().files.stdinKind;
    if (k == Stream::Closed) return nullptr;
    // File and Pipe share one handle value; GetFileType, PeekNamedPipe and ReadFile tell them
    // apart by stdinKind.
    return model::HandleOf(k == Stream::Console ? model::ConsoleIn : model::StdinStream);
}

platform::Handle StdoutHandle() {
    Stream k = M().screen.stdoutKind;
    if (k == Stream::Closed) return nullptr;
    return model::HandleOf(k == Stream::Console ? model::ConsoleOut : model::StdoutStream);
}

void PutFile(const std::string& name, const std::string& bytes) { M().files.files[name] = bytes; }
bool FileExists(const std::string& name) { return M().files.files.count(name) != 0; }

std::string FileBytes(const std::string& name) {
    // Uses find because indexing would create the file. A missing file and an empty one look alike
    // here; FileExists tells them apart.
    auto it = M().files.files.find(name);
    return it == M().files.files.end() ? std::string() : it->second;
}

}  // namespace sim
