// The save writes a temporary file beside the target and replaces the target
// only when every step succeeded; a failure part-way leaves the old file.
#include "ui/sample_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// none makes nothing fail; every other value names the single operation that FailingFiles fails.
enum class Step { none, create, write, flush, close, replace };

// The real file operations, with one step made to fail.
class FailingFiles : public Win32SaveFiles {
  public:
    // nth_write counts calls to write from 1 across the whole save, and matters only for
    // Step::write.
    FailingFiles(Step step, int nth_write = 1) : step_(step), nth_write_(nth_write) {}
    bool create_temp_beside(const std::wstring& target, std::wstring& temp) override {
        // Fails before the real call, so no temporary file is created.
        return step_ != Step::create && Win32SaveFiles::create_temp_beside(target, temp);
    }
    bool write(const char* data, size_t size) override {
        // writes_ counts only under Step::write. With nth_write 2, the first piece reaches the
        // temporary file, so the save must remove a partly written file.
        if (step_ == Step::write && ++writes_ == nth_write_) return false;
        return Win32SaveFiles::write(data, size);
    }
    bool flush() override { return step_ != Step::flush && Win32SaveFiles::flush(); }
    // Unlike the other steps, the real close runs first and only its result is overridden, so the
    // failure comes after the file has gone through the real close.
    bool close() override { return Win32SaveFiles::close() && step_ != Step::close; }
    bool replace(const std::wstring& temp, const std::wstring& target) override {
        // Fails before the real replace, so the target keeps its old content.
        return step_ != Step::replace && Win32SaveFiles::replace(temp, target);
    }

  private:
    Step step_;
    int nth_write_;
    int writes_ = 0;
};

class Folder {
  public:
    // The process id and the shared static counter give each Folder its own directory, both within
    // a run and across runs.
    Folder() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path_ = std::wstring(base) + L"velkaro-save-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter_++);
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~Folder() {
        // Attributes are cleared first, because a read-only file cannot be deleted.
        for (const std::wstring& name : names()) {
            SetFileAttributesW(file(name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(file(name).c_str());
        }
        // RemoveDirectoryW removes only an empty folder, which is why the files are deleted first.
        RemoveDirectoryW(path_.c_str());
    }
    std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }
    // Lists every entry except . and .., so a temporary file left behind shows up beside the
    // target.
    std::vector<std::wstring> names() const {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW((path_ + L"\\*").c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return found;
        do {
            std::wstring name = data.cFileName;
            if (name != L"." && name != L"..") found.push_back(name);
        } while (FindNextFileW(h, &data));
        FindClose(h);
        return found;
    }

  private:
    static inline int counter_ = 0;
    std::wstring path_;
};

void put(const std::wstring& path, const std::string& bytes) {
    // Binary mode keeps "\r\n" exactly as written.
    std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
}

std::string get(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 2000 samples of 255: about 10 kB, written in several pieces.
std::string full_waveform() {
    std::vector<uint8_t> samples(max_liczba_danych, 255);
    return write_samples(samples.data(), max_liczba_danych);
}

struct FailureCase {
    const char* name;
    Step step;
    // Only Step::write reads this; the other cases pass 0.
    int nth_write;
    SaveResult result;
};

class SaveFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SaveFailure, LeavesTheOldFileAndNoTemporaryFile) {
    const FailureCase& c = GetParam();
    Folder folder;
    const std::wstring target = folder.file(L"data.txt");
    put(target, "1\r\n2\r\n3");

    FailingFiles files(c.step, c.nth_write);
    // After the failed save, the target must keep its old three lines and be the only file in the
    // folder.
    EXPECT_EQ(save_sample_file(target, full_waveform(), files), c.result);

    EXPECT_EQ(get(target), "1\r\n2\r\n3");
    EXPECT_EQ(folder.names(), std::vector<std::wstring>{L"data.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SaveFailure,
    ::testing::Values(FailureCase{"create", Step::create, 0, SaveResult::open_failed},
                      FailureCase{"first_write", Step::write, 1, SaveResult::write_failed},
                      FailureCase{"write_part_way", Step::write, 2, SaveResult::write_failed},
                      FailureCase{"last_write", Step::write, 3, SaveResult::write_failed},
                      FailureCase{"flush", Step::flush, 0, SaveResult::write_failed},
                      FailureCase{"close", Step::close, 0, SaveResult::write_failed},
                      FailureCase{"replace", Step::replace, 0, SaveResult::open_failed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Save, ReplacesTheOldFileWhole) {
    Folder folder;
    const std::wstring target = folder.file(L"data.txt");
    // The old file is longer than the new one, so a leftover tail would make the comparison fail.
    put(target, std::string(20000, 'x'));
    Win32SaveFiles files;
    ASSERT_EQ(save_sample_file(target, full_waveform(), files), SaveResult::saved);
    EXPECT_EQ(get(target), full_waveform());
    EXPECT_EQ(folder.names(), std::vector<std::wstring>{L"data.txt"});
}

// Targets that cannot be opened for writing: the open error, the old file intact.
TEST(Save, TargetThatCannotBeReplacedIsAnOpenError) {
    enum Kind { read_only, held_open, missing_folder };
    for (Kind kind : {read_only, held_open, missing_folder}) {
        Folder folder;
        const std::wstring target = folder.file(L"data.txt");
        put(target, "old");
        HANDLE held = INVALID_HANDLE_VALUE;
        if (kind == read_only) SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
        if (kind == held_open)
            held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        Win32SaveFiles files;
        // For missing_folder, the save aims at a subfolder that does not exist, and data.txt must
        // remain untouched.
        const std::wstring to = kind == missing_folder ? folder.file(L"none\\data.txt") : target;
        EXPECT_EQ(save_sample_file(to, "1", files), SaveResult::open_failed) << kind;
        // The handle is closed before the Folder's destructor tries to delete the file.
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_EQ(get(target), "old") << kind;
        EXPECT_EQ(folder.names(), std::vector<std::wstring>{L"data.txt"}) << kind;
    }
}

TEST(Save, NoSamplesGiveAnEmptyFile) {
    Folder folder;
    const std::wstring target = folder.file(L"empty.txt");
    put(target, "7");
    Win32SaveFiles files;
    // Zero samples give text that replaces the old "7" with an empty file.
    ASSERT_EQ(save_sample_file(target, write_samples(nullptr, 0), files), SaveResult::saved);
    EXPECT_EQ(get(target), "");
}

// A name outside code page 1250 is saved and read back by its wide path.
TEST(Save, WideFileNameRoundTrips) {
    Folder folder;
    const std::wstring target = folder.file(L"próbki_\u65e5\u672c_\u0434\u0430.txt");
    const uint8_t samples[] = {1, 128, 255};
    Win32SaveFiles files;
    ASSERT_EQ(save_sample_file(target, write_samples(samples, 3), files), SaveResult::saved);
    LoadedFile loaded = read_sample_file(target, 900.0);
    ASSERT_TRUE(loaded.opened);
    EXPECT_EQ(loaded.read.status, ReadStatus::ok);
    EXPECT_EQ(loaded.read.samples, (std::vector<uint8_t>{1, 128, 255}));
}

TEST(Load, MissingFileIsNotOpened) {
    Folder folder;
    EXPECT_FALSE(read_sample_file(folder.file(L"none.txt"), 900.0).opened);
}

// Binary reading: a Ctrl-Z byte does not end the text as the C runtime's text mode would.
TEST(Load, ReadsPastControlZ) {
    Folder folder;
    const std::wstring path = folder.file(L"z.txt");
    // The expected {1, 1, 3} shows that the line holding Ctrl-Z is itself read as the sample 1,
    // and that the line after it is still read.
    put(path, "1\r\n\x1a\r\n3");
    LoadedFile loaded = read_sample_file(path, 900.0);
    ASSERT_EQ(loaded.read.status, ReadStatus::ok);
    EXPECT_EQ(loaded.read.samples, (std::vector<uint8_t>{1, 1, 3}));
}

// The name's ending picks the format, in either case; a dump loads back at
// the frequency it was saved at.
TEST(Load, VcdNameSavesAndLoadsAValueChangeDump) {
    Folder folder;
    const uint8_t samples[] = {0x00, 0xA5, 0xA5, 0xFF, 0x01};
    for (const wchar_t* name : {L"w.vcd", L"W.VCD"}) {
        const std::wstring path = folder.file(name);
        const std::string bytes = sample_file_bytes(path, samples, 5, 1102040.81633);
        // rfind("$", 0) == 0 means the bytes begin with '$', as a VCD header does and sample text
        // does not.
        EXPECT_EQ(bytes.rfind("$", 0), 0u);
        Win32SaveFiles files;
        ASSERT_EQ(save_sample_file(path, bytes, files), SaveResult::saved);
        LoadedFile loaded = read_sample_file(path, 1102040.81633);
        ASSERT_EQ(loaded.read.status, ReadStatus::ok);
        EXPECT_EQ(loaded.read.samples, std::vector<uint8_t>(samples, samples + 5));
    }
    // A name that ends in .txt gives text even with ".vcd" inside it: the first two samples, 0 and
    // 0xA5 = 165, separated by "\r\n" with no line end after the last.
    EXPECT_EQ(sample_file_bytes(folder.file(L"w.vcd.txt"), samples, 2, 900.0), "0\r\n165");
}

} // namespace
