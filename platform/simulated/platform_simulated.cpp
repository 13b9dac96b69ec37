// The simulated platform: a model of one Windows process with its console, for host tests.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/simulated/sim.h"

namespace {

using platform::Coord;
using platform::Handle;
using platform::InputRecord;

constexpr uint32_t ErrorFileNotFound = 2, ErrorPathNotFound = 3, ErrorAccessDenied = 5,
                   ErrorInvalidHandle = 6, ErrorSharingViolation = 32, ErrorInvalidParameter = 87,
                   ErrorAlreadyExists = 183, ErrorMrMidNotFound = 317;
constexpr uint32_t GenericRead = 0x80000000, GenericWrite = 0x40000000;
constexpr uint32_t ShareRead = 0x1, ShareWrite = 0x2;
constexpr uint32_t CreateAlways = 2, OpenExisting = 3;
constexpr uint32_t FormatIgnoreInserts = 0x200;

// Handles are plain numbers in pointer form; the model compares them and never dereferences them.
Handle HandleOf(uintptr_t v) { return reinterpret_cast<Handle>(v); }
// Handle values of the model: the console's input and output, redirected standard streams,
// and files from FirstFileHandle on.
const uintptr_t ConsoleIn = 0x3, ConsoleOut = 0x7, StdinStream = 0x40, StdoutStream = 0x44,
                FirstFileHandle = 0x100;

struct Cell { char c; uint16_t attr; };

// One open of a file. The bytes stay in Model::files under the name, so two handles of one file
// see each other's writes, while each has its own position.
struct OpenFile {
    std::string name;
    uint32_t access;
    uint32_t share;
    size_t position;
};

// The time is measured on Model::elapsed, the sum of the pauses, and not on the local clock.
struct TimedKey { uint64_t at; InputRecord record; };

// The whole state of the simulated process. Reset deletes it and builds another, so references and
// pointers handed out from it, such as those of Writes, Calls and GetCommandLineA, end with that.
struct Model {
    // console screen
    int columns = 80, rows = 25;
    // Row after row, columns * rows in number; the cell at (x, y) has the index y * columns + x.
    std::vector<Cell> cells;
    Coord cursor{0, 0};
    uint16_t attribute = sim::DefaultAttribute;
    // console input
    uint32_t inputMode = sim::DefaultInputMode;
    // Key presses and releases wait here in the order of arrival. Keys of timedKeys join them only
    // when an input call finds their time has come.
    std::deque<InputRecord> events;
    std::deque<TimedKey> timedKeys;
    // The rest of a finished line, with its CR LF, that ReadConsoleA has not handed out yet.
    std::string heldLine;
    // standard streams
    sim::Stream stdoutKind = sim::Stream::Console, stdinKind = sim::Stream::Console;
    std::string stdoutBytes, stdinBytes;
    std::vector<std::string> writes;
    size_t stdinPosition = 0;
    // log and failures
    std::vector<std::string> calls;
    // Calls of each name since the last Reset. ClearCalls leaves these alone, because failAt holds
    // numbers on this same count.
    std::map<std::string, int> callCounts;
    std::map<std::string, std::vector<int>> failAt;  // call numbers that fail; 0 means all
    // clock: milliseconds since 1601-01-01 00:00 local, and UTC's offset
    uint64_t localMillis = 0;
    int utcOffsetMinutes = 0;
    // Milliseconds spent in Sleep since the time was last set.
    uint64_t elapsed = 0;
    std::vector<uint32_t> pauses;
    uint32_t pauseLimit = 100000, pausesWithoutInput = 0;
    // process
    std::string commandLine = "app.exe";
    // A successful call leaves this as it was, except CreateFileA, which sets it either way.
    uint32_t lastError = 0;
    std::map<uint32_t, std::string> messages;
    // Texts handed out by FormatMessageA less those given back to LocalFree; anything but 0 at the
    // end of a test tells of a text not freed.
    int outstandingTexts = 0;
    std::map<std::string, std::string> files;
    std::map<uintptr_t, OpenFile> open;
    // Rises by 4 with each open and never goes back, so the handle of a closed file is not given
    // out again.
    uintptr_t nextFile = FirstFileHandle;
    std::deque<uint32_t> boxAnswers;
};

Model* model = nullptr;

Model& M() {
    // The first use builds a model with a blank screen, but the default message texts and the
    // starting time come only with Reset.
    if (!model) {
        model = new Model;
        model->cells.assign(model->columns * model->rows, Cell{' ', sim::DefaultAttribute});
    }
    return *model;
}

// --- Log --------------------------------------------------------------------------------------

std::string HandleName(Handle h) {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    if (v == ConsoleIn) return "in";
    if (v == ConsoleOut) return "out";
    if (v == StdinStream) return "stdin";
    if (v == StdoutStream) return "stdout";
    if (h == platform::InvalidHandle) return "invalid";
    char b[24];
    // The first file opened reads as h100, and the null handle of a closed stream as h0.
    std::snprintf(b, sizeof b, "h%lx", static_cast<unsigned long>(v));
    return b;
}

// Works by length, so zero bytes inside the data are kept: the three bytes 'a', LF and 0 are
// logged as "a\n\x00". Escaping quotes and backslashes keeps the result unambiguous.
std::string Quote(const void* bytes, size_t n) {
    std::string s = "\"";
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        if (c == '\r') s += "\\r";
        else if (c == '\n') s += "\\n";
        else if (c == '"' || c == '\\') { s += '\\'; s += static_cast<char>(c); }
        else if (c < 0x20 || c >= 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            s += b;
        } else s += static_cast<char>(c);
    }
    return s + "\"";
}

std::string QuoteText(const char* text) {
    // A null pointer is logged as the bare word null, which differs from the quoted text "null".
    return text ? Quote(text, std::strlen(text)) : std::string("null");
}

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// The wide parameter takes signed and unsigned 32-bit values alike without changing them.
std::string Dec(long long v) { return std::to_string(v); }

// Logs the call and tells whether it is to fail.
bool Call(const std::string& name, const std::string& args) {
    Model& m = M();
    // Logged before the failure is decided, so a call that is made to fail appears in the log too.
    m.calls.push_back(name + "(" + args + ")");
    int n = ++m.callCounts[name];
    auto f = m.failAt.find(name);
    if (f == m.failAt.end()) return false;
    // The list holds absolute call numbers, counted from 1. With {2, 5} the second and fifth calls
    // of that name fail; a 0 in it fails them all.
    for (int at : f->second)
        if (at == 0 || at == n) return true;
    return false;
}

// --- Console model ----------------------------------------------------------------------------

bool IsConsoleIn(Handle h) { return reinterpret_cast<uintptr_t>(h) == ConsoleIn; }
bool IsConsoleOut(Handle h) { return reinterpret_cast<uintptr_t>(h) == ConsoleOut; }

// The index is not checked, so x must lie in 0 to columns - 1 and y in 0 to rows - 1.
Cell& At(int x, int y) { return M().cells[y * M().columns + x]; }

void NextLine() {
    Model& m = M();
    m.cursor.x = 0;
    if (m.cursor.y + 1 < m.rows) {
        ++m.cursor.y;
        return;
    }
    // On the last row the cursor stays and the text moves up one row instead. Copying forward onto
    // an earlier place is allowed for overlapping ranges. The freed row takes the current
    // attribute, not that of the row above.
    std::copy(m.cells.begin() + m.columns, m.cells.end(), m.cells.begin());
    std::fill(m.cells.end() - m.columns, m.cells.end(), Cell{' ', m.attribute});
}

// Shows one byte at the cursor as processed output does.
void Show(char c) {
    Model& m = M();
    switch (c) {
    case '\r': m.cursor.x = 0; return;
    case '\n': NextLine(); return;
    // Backspace only moves the cursor: it erases nothing and stops at the row's start.
    case '\b': if (m.cursor.x > 0) --m.cursor.x; return;
    case '\a': return;
    case '\t':
        // Writes at least one blank and goes on to the next multiple of 8: from column 3 five
        // blanks lead to column 8, from column 8 eight lead to 16. At the right edge the wrap sets
        // the column to 0, which ends the loop as well.
        do Show(' '); while (m.cursor.x % 8 != 0);
        return;
    default:
        At(m.cursor.x, m.cursor.y) = Cell{c, m.attribute};
        // The wrap comes at once with the character in the last column, so the cursor always rests
        // inside the screen. A character in the bottom right cell therefore scrolls it.
        if (++m.cursor.x == m.columns) NextLine();
    }
}

// Restarts the count that Sleep uses to recognise a program pausing without end.
void NoteInput() { M().pausesWithoutInput = 0; }

// Moves keys whose time has come into the queue.
void DeliverTimedKeys() {
    Model& m = M();
    // The list is sorted by time, so looking at the front is enough. Only the three input calls
    // come here; until one does, a key that is due stays out of PendingEvents and out of reach of
    // FlushConsoleInputBuffer.
    while (!m.timedKeys.empty() && m.timedKeys.front().at <= m.elapsed) {
        m.events.push_back(m.timedKeys.front().record);
        m.timedKeys.pop_front();
        NoteInput();
    }
}

// The console's line editing: takes the key presses of one finished line from the queue (with
// echo when the mode asks for it) into the held line, ending it with CR LF. False when the
// queue holds no finished line; a real console would wait.
bool CookLine() {
    Model& m = M();
    // Only the press of Enter finishes a line. Without one the queue is left untouched, so the
    // keys typed so far are still there for the next attempt.
    auto enter = std::find_if(m.events.begin(), m.events.end(), [](const InputRecord& r) {
        return r.eventType == platform::KeyEventType && (r.key.keyDown & 1) && r.key.asciiChar == '\r';
    });
    if (enter == m.events.end()) return false;
    std::string line;
    // Key releases, keys without a character and events of other kinds add nothing to the line,
    // and are lost with the erase below.
    for (auto it = m.events.begin(); it != enter; ++it) {
        if (it->eventType != platform::KeyEventType || !(it->key.keyDown & 1) || !it->key.asciiChar)
            continue;
        // The keys a, b, Backspace, c give "ac"; a Backspace on an empty line does nothing.
        if (it->key.asciiChar != '\b') line += it->key.asciiChar;
        else if (!line.empty()) line.pop_back();  // Backspace edits the line
    }
    // Removes everything up to and including the press of Enter. Its release stays in the queue
    // and is skipped by the next read.
    m.events.erase(m.events.begin(), enter + 1);
    if (m.inputMode & sim::ModeEchoInput) {
        // The echo shows the line as edited, not each key as typed. It goes straight to the cells,
        // so Writes and Output do not contain it.
        for (char c : line) Show(c);
        Show('\r');
        Show('\n');
    }
    m.heldLine += line + "\r\n";
    return true;
}

// Raw reading: the character of the next key press in the queue.
bool TakeRawChar(char* c) {
    Model& m = M();
    // Events that carry no pressed character are thrown away on the way to one that does, so an
    // answer of false leaves the queue empty.
    while (!m.events.empty()) {
        InputRecord r = m.events.front();
        m.events.pop_front();
        if (r.eventType == platform::KeyEventType && (r.key.keyDown & 1) && r.key.asciiChar) {
            *c = r.key.asciiChar;
            return true;
        }
    }
    return false;
}

// Sets what GetLastError reports. Most console calls that a test makes fail return without coming
// here and leave the former code in place; a test can choose that code with SetLastError.
void Fail(uint32_t error) { M().lastError = error; }

// --- Clock ------------------------------------------------------------------------------------

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months count from March as 0, and the formula gives the days before each: 0, 31, 61, 92 and
    // so on. For 2000-03-01 era is 5 and doy 0, so the result is 5 * 146097 - 719468 = 11017.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;  // days since 1970-01-01
}

// Every time in the model counts from 1601, while the calendar functions count from 1970; this
// joins the two.
const int64_t Days1601 = DaysFromCivil(1601, 1, 1);

void CivilFromDays(int64_t z, int* y, unsigned* m, unsigned* d) {
    // Moves the origin to 0000-03-01, where an era of 400 years and 146097 days begins. Day 11017
    // becomes 730485, which is exactly the start of era 5, and comes out as 2000-03-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: doe 146096 gives (146096 - 100 + 4 - 1) / 365 = 399, where without it the year would be
    // 400 and out of range.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month counted from March, 0 to 11; 10 and 11 are January and February, which belong to
    // the next calendar year and so add 1 to it below.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

void ToSystemTime(uint64_t millis, platform::SystemTime* t) {
    int64_t days = static_cast<int64_t>(millis / 86400000) + Days1601;
    // The time of day is taken apart from this rest alone: 3661001 ms is 1 hour, 1 minute, 1
    // second and 1 millisecond.
    uint32_t ms = static_cast<uint32_t>(millis % 86400000);
    int y;
    unsigned mo, d;
    CivilFromDays(days, &y, &mo, &d);
    t->year = static_cast<uint16_t>(y);
    t->month = static_cast<uint16_t>(mo);
    t->day = static_cast<uint16_t>(d);
    t->dayOfWeek = static_cast<uint16_t>((days + 4) % 7);  // 1970-01-01 was a Thursday
    t->hour = static_cast<uint16_t>(ms / 3600000);
    t->minute = static_cast<uint16_t>(ms / 60000 % 60);
    t->second = static_cast<uint16_t>(ms / 1000 % 60);
    t->milliseconds = static_cast<uint16_t>(ms % 1000);
}

bool FromSystemTime(const platform::SystemTime& t, uint64_t* millis) {
    // Upper bounds that do not depend on the month are checked first, which also makes t.month - 1
    // a valid index below. The day of the week is ignored.
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.hour > 23 || t.minute > 59 || t.second > 59 || t.milliseconds > 999)
        return false;
    static const unsigned monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A century is a leap year only when 400 divides it: 2000 has a 29 February, 2100 has none.
    bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    unsigned last = monthDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    if (t.day > last) return false;
    int64_t days = DaysFromCivil(t.year, t.month, t.day) - Days1601;
    *millis = static_cast<uint64_t>(days) * 86400000 +
              ((t.hour * 60u + t.minute) * 60u + t.second) * 1000u + t.milliseconds;
    return true;
}

void InstallDefaultTexts(Model& m) {
    // The texts end in CR LF, as the system's own do, so a caller that wants the bare sentence has
    // to trim them.
    m.messages[0] = "The operation completed successfully.\r\n";
    m.messages[ErrorFileNotFound] = "The system cannot find the file specified.\r\n";
    m.messages[ErrorPathNotFound] = "The system cannot find the path specified.\r\n";
    m.messages[ErrorAccessDenied] = "Access is denied.\r\n";
    m.messages[ErrorInvalidHandle] = "The handle is invalid.\r\n";
    m.messages[ErrorSharingViolation] =
        "The process cannot access the file because it is being used by another process.\r\n";
    m.messages[ErrorInvalidParameter] = "The parameter is incorrect.\r\n";
    m.messages[ErrorAlreadyExists] = "Cannot create a file when that file already exists.\r\n";
    // The only default text with inserts: FormatMessageA refuses it unless it is told to ignore
    // them.
    m.messages[ErrorMrMidNotFound] = "Message 0x%1 not found in file %2.\r\n";
}

// The share flags another open of a file must have granted for this access.
uint32_t SharesNeeded(uint32_t access) {
    // Each access bit asks for the share bit of its kind; an open with neither access needs
    // nothing shared.
    return (access & GenericRead ? ShareRead : 0) | (access & GenericWrite ? ShareWrite : 0);
}

// An open conflicts when an open handle of the file does not share what it asks for, or asks
// for what this open does not share.
bool ShareConflict(const std::string& name, uint32_t access, uint32_t share) {
    // The test runs both ways. If a file is open for writing and shares reading, a reader that
    // shares only reading is refused, because its share does not allow the writer already there;
    // sharing both, it gets in.
    for (auto& [h, f] : M().open)
        if (f.name == name &&
            ((SharesNeeded(access) & ~f.share) || (SharesNeeded(f.access) & ~share)))
            return true;
    return false;
}

}  // namespace

// ==============================================================================================
namespace platform {

Handle GetStdHandle(uint32_t which) {
    Model& m = M();
    bool input = which == StdInputHandle;
    if (Call("GetStdHandle", Dec(static_cast<int32_t>(which)))) return InvalidHandle;
    if (!input && which != StdOutputHandle) {
        Fail(ErrorInvalidHandle);
        return InvalidHandle;
    }
    sim::Stream kind = input ? m.stdinKind : m.stdoutKind;
    // A closed stream gives a null handle and sets no error, unlike an unknown id, which gives
    // InvalidHandle.
    if (kind == sim::Stream::Closed) return nullptr;
    if (kind == sim::Stream::Console) return HandleOf(input ? ConsoleIn : ConsoleOut);
    return HandleOf(input ? StdinStream : StdoutStream);
}

int WriteConsoleA(Handle out, const void* bytes, uint32_t count, uint32_t* written) {
    *written = 0;
    // The log entry is made before the handle is checked, so a write to a wrong handle is recorded
    // there, but it reaches neither Writes nor the screen.
    if (Call("WriteConsoleA", HandleName(out) + "," + Quote(bytes, count) + "," + Dec(count)))
        return 0;
    if (!IsConsoleOut(out)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    const char* p = static_cast<const char*>(bytes);
    // Each call becomes one entry, so a test can see how the output was divided into writes and
    // not only its sum.
    M().writes.emplace_back(p, count);
    for (uint32_t i = 0; i < count; ++i) Show(p[i]);
    *written = count;
    return 1;
}

int ReadConsoleA(Handle in, void* buffer, uint32_t size, uint32_t* read) {
    Model& m = M();
    *read = 0;
    if (Call("ReadConsoleA", HandleName(in) + "," + Dec(size))) return 0;
    if (!IsConsoleIn(in)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    // Reading nothing succeeds at once, before any due keys are delivered or a line is taken from
    // the queue.
    if (size == 0) return 1;
    DeliverTimedKeys();
    char* out = static_cast<char*>(buffer);
    uint32_t n = 0;
    // In line mode a new line is made only when nothing is held. If no line is finished, the read
    // succeeds with 0 bytes instead of blocking the test.
    if (m.heldLine.empty() && (m.inputMode & sim::ModeLineInput) && !CookLine())
        return 1;  // nothing typed: a real console would wait
    if (!m.heldLine.empty()) {
        // What the console holds of a line goes out first, in any mode, as much as fits, and
        // nothing else with it.
        n = static_cast<uint32_t>(std::min<size_t>(size, m.heldLine.size()));
        // A line longer than the buffer is spread over several reads: "hi" and Enter read with
        // size 3 gives "hi" and CR, and the next read gives the LF alone.
        std::memcpy(out, m.heldLine.data(), n);
        m.heldLine.erase(0, n);
    } else {
        // The size is tested before a character is taken; the other way round, a full buffer would
        // cost a key.
        char c;
        while (n < size && TakeRawChar(&c)) out[n++] = c;
    }
    *read = n;
    // Only bytes really delivered count as input, so a program polling an empty console still runs
    // into the pause limit.
    if (n) NoteInput();
    return 1;
}

int GetConsoleMode(Handle h, uint32_t* mode) {
    if (Call("GetConsoleMode", HandleName(h))) return 0;
    if (IsConsoleIn(h)) *mode = M().inputMode;
    else if (IsConsoleOut(h)) *mode = 0x3;  // processed output, wrap at end of line
    else {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    return 1;
}

int SetConsoleMode(Handle h, uint32_t mode) {
    if (Call("SetConsoleMode", HandleName(h) + "," + Hex(mode))) return 0;
    // Only the input's mode can be set; the output handle is refused like any wrong handle,
    // although GetConsoleMode answers for it.
    if (!IsConsoleIn(h)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    M().inputMode = mode;
    return 1;
}

int PeekConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    *count = 0;
    if (Call("PeekConsoleInputA", HandleName(in) + "," + Dec(length))) return 0;
    if (!IsConsoleIn(in)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    DeliverTimedKeys();
    // At most one event is copied, whatever the length, and it stays in the queue. Looking at it
    // does not count as input either.
    if (!M().events.empty() && length > 0) {
        *record = M().events.front();
        *count = 1;
    }
    return 1;
}

int ReadConsoleInputA(Handle in, InputRecord* record, uint32_t length, uint32_t* count) {
    *count = 0;
    if (Call("ReadConsoleInputA", HandleName(in) + "," + Dec(length))) return 0;
    if (!IsConsoleIn(in)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    DeliverTimedKeys();
    // The queue is tested before the length, so an empty queue throws even when no record is asked
    // for.
    if (M().events.empty()) throw sim::Hung{};  // a real console would wait for an event
    if (length > 0) {
        *record = M().events.front();
        // One record at most is taken, even if the caller has room for more.
        M().events.pop_front();
        *count = 1;
        NoteInput();
    }
    return 1;
}

int FlushConsoleInputBuffer(Handle in) {
    if (Call("FlushConsoleInputBuffer", HandleName(in))) return 0;
    if (!IsConsoleIn(in)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    // Only the queue is emptied. The held rest of a line and the timed keys not yet delivered
    // survive.
    M().events.clear();
    return 1;
}

int GetConsoleScreenBufferInfo(Handle out, ScreenBufferInfo* info) {
    if (Call("GetConsoleScreenBufferInfo", HandleName(out))) return 0;
    if (!IsConsoleOut(out)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    Model& m = M();
    // The size reported is that of the model's whole screen; there is no separate window onto it.
    info->size = Coord{static_cast<int16_t>(m.columns), static_cast<int16_t>(m.rows)};
    info->cursor = m.cursor;
    info->attributes = m.attribute;
    return 1;
}

namespace {
// The cells from start on, row after row, as the output-writing calls fill them.
template <typename Put>
int FillCells(Handle out, uint32_t count, Coord start, uint32_t* written, Put put) {
    *written = 0;
    Model& m = M();
    // The start must lie on the screen even when count is 0. The handle decides the error: a wrong
    // one is reported as such, whatever the coordinates.
    if (!IsConsoleOut(out) || start.x < 0 || start.y < 0 || start.x >= m.columns ||
        start.y >= m.rows) {
        Fail(IsConsoleOut(out) ? ErrorInvalidParameter : ErrorInvalidHandle);
        return 0;
    }
    size_t first = static_cast<size_t>(start.y) * m.columns + start.x;
    // Clips at the end of the screen without scrolling. On 80 by 25, a start at (70, 24) is cell
    // 1990 of 2000, so of 20 cells asked for 10 are written, and *written says so.
    size_t n = std::min<size_t>(count, m.cells.size() - first);
    for (size_t i = 0; i < n; ++i) put(m.cells[first + i], i);
    *written = static_cast<uint32_t>(n);
    return 1;
}
}  // namespace

int WriteConsoleOutputCharacterA(Handle out, const char* chars, uint32_t count, Coord start,
                                 uint32_t* written) {
    // A forced failure returns before FillCells, which would otherwise clear *written, so it is
    // cleared here.
    if (Call("WriteConsoleOutputCharacterA", HandleName(out) + "," + Dec(count) + "," +
                                                 Dec(start.x) + "," + Dec(start.y))) {
        *written = 0;
        return 0;
    }
    return FillCells(out, count, start, written, [&](Cell& c, size_t i) { c.c = chars[i]; });
}

int WriteConsoleOutputAttribute(Handle out, const uint16_t* attrs, uint32_t count, Coord start,
                                uint32_t* written) {
    if (Call("WriteConsoleOutputAttribute", HandleName(out) + "," + Dec(count) + "," +
                                                Dec(start.x) + "," + Dec(start.y))) {
        *written = 0;
        return 0;
    }
    // Only the attribute changes; the character stays, as does the cursor. The call above does the
    // reverse.
    return FillCells(out, count, start, written, [&](Cell& c, size_t i) { c.attr = attrs[i]; });
}

int SetConsoleCursorPosition(Handle out, Coord position) {
    if (Call("SetConsoleCursorPosition",
             HandleName(out) + "," + Dec(position.x) + "," + Dec(position.y)))
        return 0;
    Model& m = M();
    // A position off the screen is refused and the cursor stays where it was, which keeps the
    // index in At within the cells.
    if (!IsConsoleOut(out) || position.x < 0 || position.y < 0 || position.x >= m.columns ||
        position.y >= m.rows) {
        Fail(IsConsoleOut(out) ? ErrorInvalidParameter : ErrorInvalidHandle);
        return 0;
    }
    m.cursor = position;
    return 1;
}

int SetConsoleTextAttribute(Handle out, uint16_t attribute) {
    if (Call("SetConsoleTextAttribute", HandleName(out) + "," + Hex(attribute))) return 0;
    if (!IsConsoleOut(out)) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    // Applies to characters shown from now on and to rows that scrolling adds; cells already on
    // the screen keep their colours.
    M().attribute = attribute;
    return 1;
}

uint32_t GetFileType(Handle h) {
    if (Call("GetFileType", HandleName(h))) return FileTypeUnknown;
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    if (v == ConsoleIn || v == ConsoleOut) return FileTypeChar;
    Model& m = M();
    // Every kind of redirected stream but a pipe is reported as a disk file.
    if (v == StdinStream) return m.stdinKind == sim::Stream::Pipe ? FileTypePipe : FileTypeDisk;
    if (v == StdoutStream) return m.stdoutKind == sim::Stream::Pipe ? FileTypePipe : FileTypeDisk;
    if (m.open.count(v)) return FileTypeDisk;
    Fail(ErrorInvalidHandle);
    return FileTypeUnknown;
}

int PeekNamedPipe(Handle pipe, uint32_t* available) {
    *available = 0;
    if (Call("PeekNamedPipe", HandleName(pipe))) return 0;
    Model& m = M();
    // Standard input redirected as a pipe is the only pipe the model knows.
    if (reinterpret_cast<uintptr_t>(pipe) != StdinStream || m.stdinKind != sim::Stream::Pipe) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    size_t left = m.stdinBytes.size() - m.stdinPosition;
    // All the input is there from the start and its writer counts as gone, so an empty pipe is an
    // error here and never a success with 0 bytes.
    if (left == 0) {
        Fail(109);  // ERROR_BROKEN_PIPE: the writer has gone and nothing is left
        return 0;
    }
    *available = static_cast<uint32_t>(left);
    return 1;
}

Handle CreateFileA(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                   uint32_t flags) {
    if (Call("CreateFileA", QuoteText(name) + "," + Hex(access) + "," + Dec(shareMode) + "," +
                                Dec(disposition) + "," + Hex(flags))) {
        Fail(ErrorAccessDenied);
        return InvalidHandle;
    }
    Model& m = M();
    // The checks run from the name to its existence to sharing, and the first that fails sets the
    // error. None of them changes a file.
    if (!name || !*name) {
        Fail(ErrorPathNotFound);  // as the system answers a null or empty name
        return InvalidHandle;
    }
    std::string n = name;
    if (n.find_first_of("<>|?*\"") != std::string::npos) {
        Fail(123);  // ERROR_INVALID_NAME
        return InvalidHandle;
    }
    bool exists = m.files.count(n) != 0;
    if (disposition == OpenExisting && !exists) {
        Fail(ErrorFileNotFound);
        return InvalidHandle;
    }
    if (ShareConflict(n, access, shareMode)) {
        Fail(ErrorSharingViolation);
        return InvalidHandle;
    }
    // Emptied only after the sharing check, so a refused open leaves the contents alone. The index
    // also creates the file if it is new.
    if (disposition == CreateAlways) m.files[n].clear();
    uintptr_t h = m.nextFile;
    m.nextFile += 4;
    m.open[h] = OpenFile{n, access, shareMode, 0};
    // A successful open sets the error code too: after CreateAlways, ErrorAlreadyExists tells the
    // caller that it has replaced a file, and 0 that the file is new.
    m.lastError = (disposition == CreateAlways && exists) ? ErrorAlreadyExists : 0;
    return HandleOf(h);
}

int ReadFile(Handle h, void* buffer, uint32_t count, uint32_t* read) {
    *read = 0;
    if (Call("ReadFile", HandleName(h) + "," + Dec(count))) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    Model& m = M();
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    // Standard input and opened files differ only in where their bytes and position are kept, so
    // both are found first and share the copying below.
    const std::string* bytes = nullptr;
    size_t* position = nullptr;
    if (v == StdinStream && m.stdinKind != sim::Stream::Closed) {
        bytes = &m.stdinBytes;
        position = &m.stdinPosition;
        // At its end a pipe fails, whereas redirected files and opened files succeed with 0 bytes
        // read.
        if (m.stdinKind == sim::Stream::Pipe && *position == bytes->size()) {
            Fail(109);  // a pipe whose writer has gone reports a broken pipe at its end
            return 0;
        }
    } else if (m.open.count(v)) {
        OpenFile& f = m.open[v];
        if (!(f.access & GenericRead)) {
            Fail(ErrorAccessDenied);
            return 0;
        }
        bytes = &m.files[f.name];
        position = &f.position;
    } else {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    // The position can lie beyond the end when the file was emptied or replaced by a shorter one
    // while open. With 5 bytes and position 8 the inner minimum is 5, so n is 0 and the
    // subtraction cannot wrap.
    size_t n = std::min<size_t>(count, bytes->size() - std::min(*position, bytes->size()));
    if (n) std::memcpy(buffer, bytes->data() + *position, n);
    *position += n;
    *read = static_cast<uint32_t>(n);
    // Only standard input counts as input for the pause guard; reading a file does not.
    if (v == StdinStream && n) NoteInput();
    return 1;
}

int WriteFile(Handle h, const void* buffer, uint32_t count, uint32_t* written) {
    *written = 0;
    if (Call("WriteFile", HandleName(h) + "," + Quote(buffer, count) + "," + Dec(count))) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    Model& m = M();
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    const char* p = static_cast<const char*>(buffer);
    if (v == StdoutStream && m.stdoutKind != sim::Stream::Closed) {
        m.stdoutBytes.append(p, count);
        // Redirected output joins the same list as console writes, so Output returns both in the
        // order they were made, but it never reaches the cells.
        m.writes.emplace_back(p, count);
    } else if (m.open.count(v)) {
        OpenFile& f = m.open[v];
        if (!(f.access & GenericWrite)) {
            Fail(ErrorAccessDenied);
            return 0;
        }
        std::string& bytes = m.files[f.name];
        // Extends the file when the write goes past its end; a gap before the position is filled
        // with zero bytes. Inside the file the old bytes are overwritten in place.
        if (bytes.size() < f.position + count) bytes.resize(f.position + count);
        bytes.replace(f.position, count, p, count);
        f.position += count;
    } else {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    *written = count;
    return 1;
}

int CloseHandle(Handle h) {
    if (Call("CloseHandle", HandleName(h))) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    // Only handles from CreateFileA are in this map, so closing a standard handle, or the same
    // file twice, fails with ErrorInvalidHandle.
    if (M().open.erase(reinterpret_cast<uintptr_t>(h)) == 0) {
        Fail(ErrorInvalidHandle);
        return 0;
    }
    return 1;
}

void ExitProcess(uint32_t code) {
    Call("ExitProcess", Dec(code));
    // Control never returns to the caller, just as with the real call, but by unwinding, so
    // destructors on the way do run.
    throw sim::Exited{code};
}

const char* GetCommandLineA() {
    Call("GetCommandLineA", "");
    // Valid only until the command line is set again or the model is reset.
    return M().commandLine.c_str();
}

void GetLocalTime(SystemTime* time) {
    Call("GetLocalTime", "");
    ToSystemTime(M().localMillis, time);
}

void GetSystemTime(SystemTime* time) {
    Call("GetSystemTime", "");
    Model& m = M();
    // With an offset of 120 minutes, 01:00 local is 23:00 UTC of the day before; the date follows
    // because the subtraction is made on the full count.
    ToSystemTime(m.localMillis - static_cast<int64_t>(m.utcOffsetMinutes) * 60000, time);
}

int SystemTimeToFileTime(const SystemTime* time, FileTime* fileTime) {
    if (Call("SystemTimeToFileTime", "")) return 0;
    uint64_t millis;
    if (!FromSystemTime(*time, &millis)) {
        Fail(ErrorInvalidParameter);
        return 0;
    }
    // For one second after the start of 1601, millis is 1000 and ticks 10000000, all of it in the
    // low half.
    uint64_t ticks = millis * 10000;
    fileTime->low = static_cast<uint32_t>(ticks);
    fileTime->high = static_cast<uint32_t>(ticks >> 32);
    return 1;
}

void Sleep(uint32_t milliseconds) {
    Call("Sleep", Dec(milliseconds));
    Model& m = M();
    // No real time passes. The pause is recorded and both clocks move before the guard is asked,
    // so Pauses includes the one that throws.
    m.pauses.push_back(milliseconds);
    m.elapsed += milliseconds;
    m.localMillis += milliseconds;
    if (m.pauseLimit && ++m.pausesWithoutInput > m.pauseLimit) throw sim::Hung{};
}

uint32_t GetLastError() {
    Call("GetLastError", "");
    // Reading the code does not clear it, so asking twice gives the same answer.
    return M().lastError;
}

uint32_t FormatMessageA(uint32_t flags, uint32_t code, char** text) {
    *text = nullptr;
    if (Call("FormatMessageA", Hex(flags) + "," + Dec(code))) {
        Fail(ErrorMrMidNotFound);
        return 0;
    }
    Model& m = M();
    auto it = m.messages.find(code);
    if (it == m.messages.end()) {
        Fail(ErrorMrMidNotFound);
        return 0;
    }
    // A percent sign anywhere in the text counts as an insert.
    if (!(flags & FormatIgnoreInserts) && it->second.find('%') != std::string::npos) {
        Fail(ErrorInvalidParameter);  // the inserts would read arguments that were never passed
        return 0;
    }
    *text = new char[it->second.size() + 1];
    // The terminating zero is copied too, but the length returned does not count it. The text
    // belongs to the caller, who must give it to LocalFree.
    std::memcpy(*text, it->second.c_str(), it->second.size() + 1);
    ++m.outstandingTexts;
    return static_cast<uint32_t>(it->second.size());
}

void* LocalFree(void* memory) {
    Call("LocalFree", memory ? "text" : "null");
    if (memory) {
        // The memory must come from FormatMessageA, whose new char[] this matches. Null is
        // accepted and changes no count.
        delete[] static_cast<char*>(memory);
        --M().outstandingTexts;
    }
    return nullptr;
}

bool IsReadable(const void* address, uint32_t size) {
    // The host tells: a write from unreadable memory into a pipe fails with EFAULT.
    static int fds[2] = {-1, -1};
    // Both ends stay open for the life of the process, so later calls reuse them, and Reset does
    // not touch them.
    if (fds[0] < 0 && (pipe(fds) != 0 || fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0)) return false;
    const char* p = static_cast<const char*>(address);
    uintptr_t start = reinterpret_cast<uintptr_t>(p);
    if (start + size < start) return false;
    char sink[4096];
    while (size > 0) {
        uint32_t chunk = std::min<uint32_t>(size, sizeof sink);
        // The kernel reads the memory, so a bad address comes back as an error or a short count
        // instead of a signal that would end the test.
        ssize_t n = write(fds[1], p, chunk);
        if (n != static_cast<ssize_t>(chunk)) return false;
        while (read(fds[0], sink, sizeof sink) > 0) {
        }
        p += chunk;
        size -= chunk;
    }
    return true;
}

uint32_t MessageBoxA(const char* text, const char* caption, uint32_t style) {
    Call("MessageBoxA", QuoteText(text) + "," + QuoteText(caption) + "," + Hex(style));
    Model& m = M();
    // Answers are used up in the order given; when they run out the box returns 0.
    if (m.boxAnswers.empty()) return 0;
    uint32_t answer = m.boxAnswers.front();
    m.boxAnswers.pop_front();
    return answer;
}

}  // namespace platform

// ==============================================================================================
namespace sim {

void Reset() {
    // Deleting null is harmless, so Reset may be the very first call. Clearing the pointer makes
    // the next M() build a new model, which the steps after it fill in.
    delete model;
    model = nullptr;
    InstallDefaultTexts(M());
    // The 6 is the day of the week and the 1 after it the day: the clock starts at 01:00 on
    // 2000-01-01.
    SetLocalTime(platform::SystemTime{2000, 1, 6, 1, 0, 0, 0, 0});
    ResetLibrary();
}

void SetStdout(Stream kind) { M().stdoutKind = kind; }
std::string StdoutBytes() { return M().stdoutBytes; }
void SetStdin(Stream kind, const std::string& bytes) {
    M().stdinKind = kind;
    M().stdinBytes = bytes;
    // New input is read from its beginning, however far the former had been read.
    M().stdinPosition = 0;
}
platform::Handle StdinHandle() {
    Stream k = M().stdinKind;
    return k == Stream::Closed ? nullptr : HandleOf(k == Stream::Console ? ConsoleIn : StdinStream);
}
platform::Handle StdoutHandle() {
    Stream k = M().stdoutKind;
    return k == Stream::Closed ? nullptr
                               : HandleOf(k == Stream::Console ? ConsoleOut : StdoutStream);
}

// A reference to the live list: it grows with later writes and ends at Reset.
const std::vector<std::string>& Writes() { return M().writes; }
std::string Output() {
    std::string all;
    for (const std::string& w : M().writes) all += w;
    return all;
}

void SetScreenSize(int columns, int rows) {
    Model& m = M();
    m.columns = columns;
    m.rows = rows;
    // The old contents are dropped, because with another width every index would mean another
    // cell. The cursor goes home since its old place might lie outside.
    m.cells.assign(static_cast<size_t>(columns) * rows, Cell{' ', m.attribute});
    m.cursor = Coord{0, 0};
}

void FillScreen(char c, uint16_t attr) {
    // The cursor and the current attribute stay as they are.
    std::fill(M().cells.begin(), M().cells.end(), Cell{c, attr});
}

char CellChar(int column, int row) { return At(column, row).c; }
uint16_t CellAttr(int column, int row) { return At(column, row).attr; }

std::string ScreenRow(int row) {
    std::string s;
    for (int x = 0; x < M().columns; ++x) s += At(x, row).c;
    // For a row of blanks nothing is found and npos + 1 wraps to 0, so the whole string is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string ScreenText() {
    std::string s;
    for (int y = 0; y < M().rows; ++y) s += ScreenRow(y) + "\n";
    // Removes the line ends of empty rows at the bottom; empty rows above the last text remain as
    // empty lines.
    s.erase(s.find_last_not_of('\n') + 1);
    return s;
}

platform::Coord Cursor() { return M().cursor; }
uint16_t CurrentAttribute() { return M().attribute; }

uint32_t InputMode() { return M().inputMode; }
void SetInputMode(uint32_t mode) { M().inputMode = mode; }
void PushEvent(const platform::InputRecord& record) {
    M().events.push_back(record);
    // An event pushed by the test restarts the pause count even before the program reads it.
    NoteInput();
}

namespace {
platform::InputRecord KeyRecord(bool down, uint16_t virtualKey, uint16_t scanCode, char character,
                                uint32_t controlKeyState) {
    // Zeroes the fields that are not set below.
    platform::InputRecord r{};
    r.eventType = platform::KeyEventType;
    r.key.keyDown = down;
    r.key.repeatCount = 1;
    r.key.virtualKeyCode = virtualKey;
    r.key.virtualScanCode = scanCode;
    r.key.asciiChar = character;
    r.key.controlKeyState = controlKeyState;
    return r;
}
}  // namespace

void PushKey(uint16_t virtualKey, uint16_t scanCode, char character, uint32_t controlKeyState,
             bool withRelease) {
    PushEvent(KeyRecord(true, virtualKey, scanCode, character, controlKeyState));
    // The release carries the same character as the press, which is why the readers test keyDown
    // and not the character alone.
    if (withRelease) PushEvent(KeyRecord(false, virtualKey, scanCode, character, controlKeyState));
}

void TypeLine(const std::string& text) {
    for (char c : text) {
        // Letters have the virtual key code of their capital, so 'a' (97) gives 65; other
        // characters simply use their own code.
        uint16_t vk = static_cast<uint16_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
        PushKey(vk, 0, c, 0, true);
    }
    // CookLine looks for this '\r' to finish the line.
    PushKey(0x0D, 0x1C, '\r', 0, true);
}

size_t PendingEvents() { return M().events.size(); }
std::string HeldLine() { return M().heldLine; }

void PushKeyAt(uint64_t atMillis, uint16_t virtualKey, uint16_t scanCode, char character,
               uint32_t controlKeyState) {
    Model& m = M();
    TimedKey k{atMillis, KeyRecord(true, virtualKey, scanCode, character, controlKeyState)};
    // Inserts behind keys of the same time, so keys pushed for one moment arrive in the order they
    // were pushed, and the list stays sorted for DeliverTimedKeys.
    auto it = std::upper_bound(m.timedKeys.begin(), m.timedKeys.end(), k,
                               [](const TimedKey& a, const TimedKey& b) { return a.at < b.at; });
    m.timedKeys.insert(it, k);
    NoteInput();
}

const std::vector<std::string>& Calls() { return M().calls; }

std::vector<std::string> CallsNamed(std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const std::string& c : M().calls) {
        // Compares the whole name before the parenthesis, so asking for ReadConsoleA does not
        // bring ReadConsoleInputA.
        std::string name = c.substr(0, c.find('('));
        for (const char* n : names)
            if (name == n) out.push_back(c);
    }
    return out;
}

// Clears the log only; the counts and the planned failures go on.
void ClearCalls() { M().calls.clear(); }

void FailCall(const std::string& name, int nth) {
    // Turns a number relative to now into an absolute one: after three calls, nth 1 plans the
    // fourth to fail. Plans add up and last until Reset.
    M().failAt[name].push_back(nth == 0 ? 0 : M().callCounts[name] + nth);
}

int CallCount(const std::string& name) { return M().callCounts[name]; }

void SetLocalTime(const platform::SystemTime& time, int utcOffsetMinutes) {
    uint64_t millis = 0;
    // A date that does not exist leaves millis at 0, the start of 1601.
    FromSystemTime(time, &millis);
    M().localMillis = millis;
    M().utcOffsetMinutes = utcOffsetMinutes;
    // Timed keys are measured on this count, so setting the clock also starts their time again
    // from 0; the list of pauses is kept.
    M().elapsed = 0;
}

uint64_t ElapsedMillis() { return M().elapsed; }
std::vector<uint32_t> Pauses() { return M().pauses; }
// 0 turns the guard off; otherwise the pause after the given count throws Hung.
void SetPauseLimit(uint32_t count) { M().pauseLimit = count; }

void SetCommandLine(const std::string& line) { M().commandLine = line; }
void SetLastError(uint32_t code) { M().lastError = code; }
void SetMessageText(uint32_t code, const std::string& text) { M().messages[code] = text; }
int OutstandingMessageTexts() { return M().outstandingTexts; }
// Replaces the contents even while the file is open; open handles keep their positions.
void PutFile(const std::string& name, const std::string& bytes) { M().files[name] = bytes; }
bool FileExists(const std::string& name) { return M().files.count(name) != 0; }
std::string FileBytes(const std::string& name) {
    auto it = M().files.find(name);
    // A missing file and an empty one both give an empty string; FileExists tells them apart.
    return it == M().files.end() ? std::string() : it->second;
}
void AnswerMessageBoxes(std::vector<uint32_t> answers) {
    // Replaces answers still waiting from an earlier call instead of adding to them.
    M().boxAnswers.assign(answers.begin(), answers.end());
}

}  // namespace sim
