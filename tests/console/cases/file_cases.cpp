// File access and the last-error report on the real system: real files in a temporary
// folder of their own, and the report read back from the screen.
#include <cstdio>
#include <cstring>
#include <string>

#include "con32.h"
#include "harness.h"

namespace {

// A fresh folder under the system's temporary folder; it goes, with its files, at the end of
// the case.
class TempFolder {
public:
    // The process id and a counter make the name, so that test programs running side by side and
    // successive cases get different folders: the second folder of process 1200 ends in
    // con32-files-1200-2.
    TempFolder() {
        char base[MAX_PATH];
        // The path comes back with a closing backslash, which is why the format below puts none
        // before the name.
        GetTempPathA(MAX_PATH, base);
        char name[MAX_PATH + 40];
        std::snprintf(name, sizeof name, "%scon32-files-%lu-%lu", base, GetCurrentProcessId(),
                      ++made);
        path = name;
        CHECK(CreateDirectoryA(path.c_str(), nullptr));
    }
    // The search also finds "." and "..", on which DeleteFileA fails without harm.
    // RemoveDirectoryA removes an empty folder only, so a case must close its files before its
    // TempFolder goes out of scope.
    ~TempFolder() {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do DeleteFileA(File(found.cFileName).c_str());
            while (FindNextFileA(search, &found));
            // An open search holds a handle on the folder, so it is closed before the folder is
            // removed.
            FindClose(search);
        }
        RemoveDirectoryA(path.c_str());
    }
    std::string File(const char* name) const { return path + "\\" + name; }

private:
    std::string path;
    static unsigned long made;
};
unsigned long TempFolder::made = 0;

// Writes or reads a whole file with the system alone, apart from the library.
void PutWholeFile(const std::string& name, const std::string& bytes) {
    // CREATE_ALWAYS drops earlier content, and the handle is closed before returning so that the
    // library can open the file next.
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD n = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
}

// Returns at most the first 4096 bytes, more than these cases write. The library's own handle must
// be closed first, since it shares the file with nobody; otherwise the result is "<unreadable>",
// which fails the comparison.
std::string WholeFile(const std::string& name) {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<unreadable>";
    std::string bytes(4096, '\0');
    DWORD n = 0;
    ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
    // Cutting to the count read, not at a terminator, keeps zero bytes inside the file.
    bytes.resize(n);
    return bytes;
}

// A folder counts as existing too, and any failure to get the attributes counts as missing.
bool Exists(const std::string& name) {
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The system's own text for a code, asked for the way a user of the system would.
std::string SystemText(DWORD code) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer through the fifth
    // argument, hence the cast here and LocalFree below. IGNORE_INSERTS leaves marks such as %1 in
    // the text, as no values for them are passed.
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    // A code without a text gives n = 0 and so an empty string, which the cases test for.
    std::string s = n ? std::string(text, n) : std::string();
    if (text) LocalFree(text);
    return s;
}

// Every cell from the top left up to the cursor, as one text.
std::string ScreenUpToCursor() {
    COORD cursor = harness::CursorAt();
    // Full rows above the cursor plus its column: row 1, column 5 of an 80-column buffer makes 85
    // cells.
    DWORD count = static_cast<DWORD>(cursor.Y) * harness::BufferSize().X + cursor.X;
    std::string s(count, ' ');
    DWORD n = 0;
    // The read runs on across row ends and puts no line breaks in the result, the same form that
    // CellsOf builds.
    if (count) ReadConsoleOutputCharacterA(harness::Out(), &s[0], count, COORD{0, 0}, &n);
    s.resize(n);
    return s;
}

// The cells that writing text from the top left of a cleared screen fills, up to the cursor:
// a line break pads the row with blanks.
std::string CellsOf(const std::string& text) {
    const size_t width = harness::BufferSize().X;
    std::string cells;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0) {
            // Fills up the current row: after 11 cells of 80 it adds 69 blanks, and at the start
            // of a row a full 80, which stands for an empty line.
            cells.append(width - cells.size() % width, ' ');
            ++i;
        } else {
            cells += text[i];
        }
    }
    return cells;
}

// The two arrays are used with the same index, so their order must match for a failure to name the
// right function.
FileHandle (*const Opens[])(const char*) = {FileOpenWrite, FileOpenRead};
const char* const OpenNames[] = {"FileOpenWrite", "FileOpenRead"};

}  // namespace

CONSOLE_TEST(FileOpenWriteCreatesOrEmptiesAFile) {
    TempFolder folder;
    std::string name = folder.File("made.bin");
    FileHandle h = FileOpenWrite(name.c_str());
    CHECK(h != InvalidFileHandle);
    CHECK_EQ(FileWriteBytes(h, "hello", 5), 5u);
    CHECK(FileClose(h) != 0);
    CHECK_TEXT(WholeFile(name), "hello");

    // Nothing is written after this open, so the empty file shows that opening alone drops the old
    // content.
    h = FileOpenWrite(name.c_str());
    CHECK(h != InvalidFileHandle);
    CHECK(FileClose(h) != 0);
    CHECK(Exists(name));
    CHECK_TEXT(WholeFile(name), "");
}

CONSOLE_TEST(FileOpenReadOfAMissingFileFails) {
    TempFolder folder;
    std::string name = folder.File("missing.txt");
    // Cleared so that the code checked below has to come from this open.
    SetLastError(0);
    CHECK(FileOpenRead(name.c_str()) == InvalidFileHandle);
    // Read before Exists, whose failing query sets the last error as well.
    CHECK_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    CHECK(!Exists(name));
}

CONSOLE_TEST(BadFileNamesFailToOpen) {
    TempFolder folder;
    // Windows does not allow < in a file name, so this one fails even though its folder exists.
    std::string wild = folder.File("a<b");
    const char* names[] = {nullptr, "", wild.c_str()};
    for (const char* name : names)
        for (auto open : Opens) CHECK(open(name) == InvalidFileHandle);
}

CONSOLE_TEST(NoSecondOpenWhileAFileIsOpen) {
    TempFolder folder;
    std::string name = folder.File("shared.bin");
    for (int first = 0; first < 2; ++first)
        for (int second = 0; second < 2; ++second) {
            // A write open in an earlier round empties the file, so it is filled again for each
            // pair of opens.
            PutWholeFile(name, "0123456789");
            FileHandle h = Opens[first](name.c_str());
            CHECK(h != InvalidFileHandle);
            SetLastError(0);
            // Reported by hand, because the message has to say which pair of opens went wrong.
            if (Opens[second](name.c_str()) != InvalidFileHandle)
                harness::Fail(
                    __FILE__, __LINE__,
                    std::string(OpenNames[second]) + " opened a file held by " + OpenNames[first]);
            CHECK_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            // Not even the system's own most lenient read gets in.
            HANDLE other = CreateFileA(name.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
            CHECK(other == INVALID_HANDLE_VALUE);
            CHECK(FileClose(h) != 0);
            // The same open must succeed once the first handle is closed, which shows that the
            // handle caused the refusal and not the file.
            FileHandle again = Opens[second](name.c_str());
            CHECK(again != InvalidFileHandle);
            FileClose(again);
        }
}

CONSOLE_TEST(FileReadBytesDeliversTheFileThenZero) {
    TempFolder folder;
    std::string name = folder.File("ten.bin");
    // The length is given because the zero byte at offset 4 would end a plain conversion. The CR
    // and LF show that line ends are read untranslated.
    PutWholeFile(name, std::string("0123\0\r\n789", 10));
    FileHandle h = FileOpenRead(name.c_str());
    char buffer[100];
    // The filling shows how far a read writes: after ten bytes, buffer[10] must still be #.
    std::memset(buffer, '#', sizeof buffer);

    UnsignedResult none = FileReadBytes(h, buffer, 0);
    CHECK_EQ(none.value, 0u);
    CHECK(!none.failed);
    UnsignedResult all = FileReadBytes(h, buffer, 100);
    CHECK_EQ(all.value, 10u);
    CHECK(!all.failed);
    CHECK_TEXT(std::string(buffer, 11), std::string("0123\0\r\n789#", 11));
    // The end of the file is no error: value is 0 and failed stays false, as for a read of zero
    // bytes.
    UnsignedResult atEnd = FileReadBytes(h, buffer, 100);
    CHECK_EQ(atEnd.value, 0u);
    CHECK(!atEnd.failed);
    CHECK(FileClose(h) != 0);
}

// value has two meanings: a byte count while failed is false, and the system's error code once it
// is true. A handle from FileOpenWrite has no read access, so the code is ERROR_ACCESS_DENIED.
CONSOLE_TEST(FileReadBytesThroughAWriteHandleGivesTheErrorCode) {
    TempFolder folder;
    FileHandle h = FileOpenWrite(folder.File("w.bin").c_str());
    char buffer[8];
    UnsignedResult r = FileReadBytes(h, buffer, sizeof buffer);
    CHECK(r.failed);
    CHECK_EQ(r.value, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    CHECK(FileClose(h) != 0);
}

// FileWriteBytes gives 0 both for an empty write and for a refused one, so the file's content is
// checked as well.
CONSOLE_TEST(FileWriteBytesOfNothingOrThroughAReadHandleWritesZero) {
    TempFolder folder;
    std::string name = folder.File("w.bin");
    FileHandle w = FileOpenWrite(name.c_str());
    CHECK_EQ(FileWriteBytes(w, "abc", 0), 0u);
    CHECK(FileClose(w) != 0);
    CHECK_TEXT(WholeFile(name), "");

    PutWholeFile(name, "keep");
    FileHandle r = FileOpenRead(name.c_str());
    CHECK_EQ(FileWriteBytes(r, "xy", 2), 0u);
    CHECK(FileClose(r) != 0);
    CHECK_TEXT(WholeFile(name), "keep");
}

CONSOLE_TEST(FileCloseFreesTheFileAndReportsASecondClose) {
    TempFolder folder;
    std::string name = folder.File("c.bin");
    FileHandle h = FileOpenWrite(name.c_str());
    CHECK(FileClose(h) != 0);
    // Nothing may be opened between the two closes: the system could reuse the handle's value, and
    // the second close would then hit the new object.
    CHECK_EQ(FileClose(h), 0u);
    FileHandle again = FileOpenRead(name.c_str());
    CHECK(again != InvalidFileHandle);
    CHECK(FileClose(again) != 0);
}

CONSOLE_TEST(EveryByteValueSurvivesAFile) {
    TempFolder folder;
    std::string name = folder.File("all.bin");
    std::string all;
    // The full range includes 0, 10, 13 and 26, the bytes that text handling would cut at or
    // translate.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    FileHandle w = FileOpenWrite(name.c_str());
    CHECK_EQ(FileWriteBytes(w, all.data(), 128), 128u);  // two writes: the file grows
    CHECK_EQ(FileWriteBytes(w, all.data() + 128, 128), 128u);
    CHECK(FileClose(w) != 0);
    // Larger than the file, so a count of 256 also shows that nothing follows the data.
    char back[300];
    FileHandle r = FileOpenRead(name.c_str());
    CHECK_EQ(FileReadBytes(r, back, sizeof back).value, 256u);
    CHECK(FileClose(r) != 0);
    CHECK_TEXT(std::string(back, 256), all);
    CHECK_TEXT(WholeFile(name), all);
}

// --- The last-error report ------------------------------------------------------------------

CONSOLE_TEST(ShowLastErrorReportsAMissingFile) {
    TempFolder folder;
    // The screen is reset before the failing open, so that no console call of the reset can
    // replace the last error before it is reported.
    harness::ResetScreen();
    CHECK(FileOpenRead(folder.File("missing.txt").c_str()) == InvalidFileHandle);
    ShowLastError();
    // The wording depends on the system's language, so it is asked for and not written out here.
    // It comes with its own line break, and the expected text adds none.
    std::string text = SystemText(ERROR_FILE_NOT_FOUND);
    CHECK(!text.empty());
    CHECK_TEXT(ScreenUpToCursor(), CellsOf("Error 2: " + text));
}

CONSOLE_TEST(ShowLastErrorReportsASharingViolation) {
    TempFolder folder;
    std::string name = folder.File("busy.bin");
    FileHandle h = FileOpenWrite(name.c_str());
    harness::ResetScreen();
    CHECK(FileOpenRead(name.c_str()) == InvalidFileHandle);
    ShowLastError();
    // The file must stay open to cause the violation, and closing it before the report could
    // change the last error.
    FileClose(h);
    std::string text = SystemText(ERROR_SHARING_VIOLATION);
    CHECK(!text.empty());
    CHECK_TEXT(ScreenUpToCursor(), CellsOf("Error 32: " + text));
}

// Signed output would turn 0xFFFFFFFF into -1, so 4294967295 pins the unsigned form.
CONSOLE_TEST(ShowLastErrorWritesEveryCodeUnsigned) {
    // 0 has a text, 0xFFFFFFFF none (the line just ends), and 317's text holds inserts,
    // which come out as they stand.
    struct {
        DWORD code;
        const char* shown;
        bool hasText;
    } cases[] = {
        {0, "Error 0: ", true},
        {0xFFFFFFFF, "Error 4294967295: ", false},
        {317, "Error 317: ", true},
    };
    for (auto& c : cases) {
        harness::ResetScreen();
        // Set after the reset and directly before the report; SystemText runs later because its
        // own call could replace the code.
        SetLastError(c.code);
        ShowLastError();
        std::string text = SystemText(c.code);
        CHECK_EQ(!text.empty(), c.hasText);
        // Confirms the assumption behind this row, that the system's text for 317 really holds an
        // insert mark.
        if (c.code == 317) CHECK(text.find("%1") != std::string::npos);
        CHECK_TEXT(ScreenUpToCursor(), CellsOf(c.shown + (c.hasText ? text : "\r\n")));
    }
}
