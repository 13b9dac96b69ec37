// The terminal's settings: canonical mode with echo for typed lines, non-canonical mode without
// echo for keys, and the settings the program started with put back when it ends, however it
// ends (a return from main, exit, Ctrl+C, a termination signal, a crash, the terminal's hang-up)
// and while it is stopped.
//
// A mode is set when input needs it and stays until other input needs another: between two key
// polls the terminal stays without echo, so a key typed then is neither echoed nor lost, as in
// a Windows console, where input waits unechoed until a read takes it.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix.h"
#include "platform/posix/system_calls.h"

namespace con32::posix {
namespace {

// What the first look at the standard handles found.
bool Looked;
int ControlFd, ScreenFdValue;
bool InputTerminal;

termios Original;  // as the program found the terminal
bool HaveOriginal;
termios Applied;  // what the port set last
volatile sig_atomic_t SettingsChanged;
// The keys' modes asked for (below): set while keys are read, and what the handlers put back.
volatile sig_atomic_t KeysReported;
// The terminal answered the keyboard protocol's query; the port's flags are pushed on its stack.
volatile sig_atomic_t ProtocolKnown, ProtocolPushed;
// The keys' modes were put back for a stop: asked for again, once, when the program goes on (a stop
// by SIGTSTP continues twice, in the handler of SIGCONT and after its own raise; one by SIGSTOP
// put nothing back, and the terminal still has them).
volatile sig_atomic_t KeyModesWithdrawn;
volatile sig_atomic_t ColoursChanged;
bool RestoreArranged;

enum class Mode { Untouched, Line, Keys };
Mode Current = Mode::Untouched;
bool CurrentEcho, CurrentSignals;

// While keys are read: the keypad in its application mode, so that its keys tell themselves from
// the main keyboard's; in xterm, also with Num Lock on (mode 1035 off), and Alt sent as an ESC
// before the key (mode 1036) rather than as an eighth bit, which reads as a character of its own
// (Alt+a as U+00E1). xterm's two modes are saved first and restored after, and terminals that
// know neither ignore them.
const char KeypadOn[] = "\033[?1035;1036s\033[?1035l\033[?1036h\033=";
const char KeypadOff[] = "\033>\033[?1035;1036r";
// xterm's modifyOtherKeys at level 2, which sends keys with modifiers that would otherwise send
// what the key alone sends (Ctrl+Tab, Ctrl+1, Shift+Enter) in forms of their own; reset to the
// level of the terminal's settings after. xterm has no way to save it.
const char OtherKeysOn[] = "\033[>4;2m";
const char OtherKeysOff[] = "\033[>4m";
// The keyboard protocol's disambiguating flag, pushed on the terminal's stack of flags and popped.
const char ProtocolOn[] = "\033[>1u";
const char ProtocolOff[] = "\033[<u";
const char ColoursOff[] = "\033[0m";

bool TermIs(const char* prefix) {
    const char* term = std::getenv("TERM");
    return term && std::strncmp(term, prefix, std::strlen(prefix)) == 0;
}

// What TERM tells of the terminal, looked at once.
struct TerminalKind {
    // The Linux console's keypad in application mode sends for -, * and / what F4, F3 and F2
    // send (and for + a sequence of its own): there it stays in numeric mode, typing its
    // characters.
    bool keypad;
    // Terminals that speak xterm's control sequences; others may take ESC [ > 4 ; 2 m for colours.
    bool xterm;
    // Terminals that know the keyboard protocol's query or pass over it. Others may not: some
    // take ESC [ ? u for ESC [ u, which moves the cursor.
    bool protocol;
};

const TerminalKind& Kind() {
    static const TerminalKind kind = [] {
        TerminalKind k{};
        const char* term = std::getenv("TERM");
        k.keypad = !(term && std::strcmp(term, "linux") == 0);
        k.xterm = TermIs("xterm");
        k.protocol = k.xterm || TermIs("kitty") || TermIs("foot") || TermIs("alacritty") ||
                     TermIs("wezterm") || TermIs("ghostty");
        return k;
    }();
    return kind;
}

// A terminal that has hung up answers EIO where another file answers ENOTTY: it is still the
// process's terminal, whose reads then end the process.
bool IsTerminal(int fd) { return sys::isatty(fd) || errno == EIO; }

void Look() {
    if (Looked) return;
    Looked = true;
    InputTerminal = IsTerminal(0);
    ScreenFdValue = IsTerminal(1) ? 1 : -1;
    ControlFd =
        InputTerminal ? 0 : AboveStandard(sys::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    HaveOriginal = ControlFd >= 0 && sys::tcgetattr(ControlFd, &Original) == 0;
}

int OutputFd() { return ScreenFdValue >= 0 ? ScreenFdValue : ControlFd; }

// Settings made again when a signal interrupted the call. Async-signal-safe.
void SetSettings(const termios& settings) {
    while (sys::tcsetattr(ControlFd, TCSANOW, &settings) != 0 && errno == EINTR) {}
}

// A sequence of the port's own to the terminal. Async-signal-safe.
void Send(const char* sequence, size_t n) {
    int error;
    WriteAll(OutputFd(), sequence, n, &error);
}

// The keys' modes on or off, in one write. Async-signal-safe.
void SendKeyModes(bool on) {
    char b[sizeof KeypadOn + sizeof OtherKeysOn + sizeof ProtocolOn];
    size_t n = 0;
    auto add = [&](const char* s, size_t length) {
        for (size_t i = 0; i < length; ++i) b[n++] = s[i];
    };
    if (on) {
        if (Kind().keypad) add(KeypadOn, sizeof KeypadOn - 1);
        if (Kind().xterm) add(OtherKeysOn, sizeof OtherKeysOn - 1);
        if (ProtocolKnown) add(ProtocolOn, sizeof ProtocolOn - 1);
        ProtocolPushed = ProtocolKnown;
    } else {
        if (ProtocolPushed) add(ProtocolOff, sizeof ProtocolOff - 1);
        ProtocolPushed = 0;
        if (Kind().xterm) add(OtherKeysOff, sizeof OtherKeysOff - 1);
        if (Kind().keypad) add(KeypadOff, sizeof KeypadOff - 1);
    }
    if (n > 0) Send(b, n);
}

// Async-signal-safe: the handlers below call it.
void Restore() {
    int saved = errno;
    if (SettingsChanged) SetSettings(Original);
    if (KeysReported) {
        SendKeyModes(false);
        KeyModesWithdrawn = 1;
    }
    if (ColoursChanged) Send(ColoursOff, sizeof ColoursOff - 1);
    errno = saved;
}

void RestoreAtExit() { Restore(); }

// The terminal back, then the signal's own action: the process ends (or dumps core) as it would
// have without the port.
void OnEndingSignal(int signal) {
    Restore();
    raise(signal);
}

// Continued after a stop: the port's settings again, and the screen looked at anew, as after a
// resize (the shell wrote on it meanwhile, and the colours were reset).
void Resume() {
    int saved = errno;
    if (SettingsChanged) SetSettings(Applied);
    if (KeysReported && KeyModesWithdrawn) {
        KeyModesWithdrawn = 0;
        SendKeyModes(true);
    }
    NoteScreenDisturbed();
    errno = saved;
}

void OnContinue(int) { Resume(); }

// SIGTSTP (from another process: the port's modes take Ctrl+Z as a key): the terminal back
// while stopped, the port's settings again when continued.
void OnStop(int) {
    Restore();
    struct sigaction own, standard;
    std::memset(&standard, 0, sizeof standard);
    standard.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &standard, &own);
    raise(SIGTSTP);  // stops here until SIGCONT
    sigaction(SIGTSTP, &own, nullptr);
    Resume();
}

// Of the keys that raise signals, a Windows console knows Ctrl+C alone: Ctrl+\ and Ctrl+Z are
// keys there, and characters of a typed line, never an end or a stop.
void SetSignalKeys(termios* t, bool signals) {
    if (signals) {
        t->c_lflag |= ISIG;
        t->c_cc[VQUIT] = _POSIX_VDISABLE;
        t->c_cc[VSUSP] = _POSIX_VDISABLE;
    } else {
        t->c_lflag &= ~ISIG;
    }
}

// Handlers go only where the program left a signal's default action.
void CatchSignal(int signal, void (*handler)(int), int flags) {
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
        (old.sa_flags & SA_SIGINFO))
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = flags | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// A stack for the handlers, so that a program that overflowed its own still gets its terminal
// back.
alignas(16) char SignalStack[16384];

void ArrangeRestore() {
    if (RestoreArranged) return;
    RestoreArranged = true;
    atexit(RestoreAtExit);
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t own;
        own.ss_sp = SignalStack;
        own.ss_size = sizeof SignalStack;
        own.ss_flags = 0;
        sigaltstack(&own, nullptr);
    }
    // Every signal whose default action ends the process (SIGKILL aside, which cannot be caught).
    const int ending[] = {
        SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
        SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
        SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGIO,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
    };
    for (int s : ending) CatchSignal(s, OnEndingSignal, SA_RESETHAND | SA_NODEFER);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        CatchSignal(s, OnEndingSignal, SA_RESETHAND | SA_NODEFER);
    CatchSignal(SIGTSTP, OnStop, SA_NODEFER | SA_RESTART);
    CatchSignal(SIGCONT, OnContinue, SA_RESTART);  // also after a stop that cannot be caught
}

void Apply(const termios& settings) {
    if (!HaveOriginal) return;
    if (SettingsChanged && std::memcmp(&settings, &Applied, sizeof settings) == 0) return;
    ArrangeRestore();
    Applied = settings;
    SettingsChanged = 1;
    SetSettings(settings);
}

// The keys' modes, asked for while keys are read and put back for lines.
void ReportKeys(bool on) {
    bool any = Kind().keypad || Kind().xterm || ProtocolKnown;
    if (!any || static_cast<bool>(KeysReported) == on || OutputFd() < 0) return;
    ArrangeRestore();
    KeysReported = on;
    SendKeyModes(on);
}

}  // namespace

int TerminalFd() {
    Look();
    return ControlFd;
}

int ScreenFd() {
    Look();
    return ScreenFdValue;
}

bool InputIsTerminal() {
    Look();
    return InputTerminal;
}

void UseLineMode(bool echo, bool signals) {
    Look();
    if (Current == Mode::Line && CurrentEcho == echo && CurrentSignals == signals) return;
    termios t = Original;
    t.c_lflag |= ICANON;
    t.c_lflag = echo ? (t.c_lflag | ECHO) : (t.c_lflag & ~(ECHO | ECHONL));
    SetSignalKeys(&t, signals);
    t.c_iflag |= ICRNL;
    t.c_iflag &= ~(INLCR | IGNCR);
    // Backspace erases a whole UTF-8 character from the line, not its last byte alone.
    CharacterReader read = TerminalReader();
    if (read == TakeUtf8 || read == TakeUtf8OrNone) t.c_iflag |= IUTF8;
    Apply(t);
    ReportKeys(false);  // keypad digits type digits into the line, Shift+Enter ends it
    Current = Mode::Line;
    CurrentEcho = echo;
    CurrentSignals = signals;
}

void UseKeyMode(bool signals) {
    Look();
    if (Current == Mode::Keys && CurrentSignals == signals) return;
    // What was typed while Ctrl+C raised the interrupt is read before it no longer does, where
    // the terminal sends Ctrl+C as a sequence that the settings cannot see.
    if (Current == Mode::Keys && CurrentSignals && !signals && EncodesInterrupt())
        TakeTypedWithSignals();
    termios t = Original;
    t.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    SetSignalKeys(&t, signals);
    // Every byte as it was typed: Enter as CR, Ctrl+S and Ctrl+Q as keys.
    t.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    Apply(t);
    ReportKeys(true);  // the keypad's + and - tell themselves from the main keyboard's, and more
    Current = Mode::Keys;
    CurrentSignals = signals;
}

void UseSignals(bool signals) {
    if (Current == Mode::Keys) UseKeyMode(signals);
    else if (Current == Mode::Line) UseLineMode(CurrentEcho, signals);
}

bool TerminalEchoes() {
    Look();
    if (Current == Mode::Untouched) return HaveOriginal && (Original.c_lflag & ECHO);
    return Current == Mode::Line && CurrentEcho;
}

bool TerminalTurnsEnterIntoLineFeed() {
    Look();
    if (Current == Mode::Untouched) return HaveOriginal && (Original.c_iflag & ICRNL);
    return Current == Mode::Line;
}

unsigned char EraseCharacter() {
    Look();
    return HaveOriginal ? Original.c_cc[VERASE] : 0x7F;
}

unsigned char InterruptCharacter() {
    Look();
    return HaveOriginal ? Original.c_cc[VINTR] : 0x03;
}

KeyDialect TerminalDialect() {
    static const KeyDialect dialect = TermIs("rxvt") ? KeyDialect::Rxvt : KeyDialect::Xterm;
    return dialect;
}

bool MayAskKeyboardProtocol() { return Kind().protocol; }

void NoteKeyboardProtocol() {
    if (ProtocolKnown) return;
    ProtocolKnown = 1;
    if (KeysReported && OutputFd() >= 0) {
        ProtocolPushed = 1;
        Send(ProtocolOn, sizeof ProtocolOn - 1);
    }
}

bool EncodesInterrupt() { return KeysReported && (Kind().xterm || ProtocolPushed); }

void NoteScreenChanged() {
    if (ColoursChanged) return;
    ArrangeRestore();
    ColoursChanged = 1;
}

void EndAtHangUp() {
    // exit once: a hang-up met again by what exit runs (a program's own handlers) ends at once.
    static bool ending;
    if (ending) _exit(128 + SIGHUP);
    ending = true;
    std::exit(128 + SIGHUP);
}

}  // namespace con32::posix
