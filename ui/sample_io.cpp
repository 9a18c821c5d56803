/*
 * Loads and saves sample files by wide path, using the value change dump format when is_vcd_path
 * accepts the path and the text format otherwise. Loading reads the whole file in binary into
 * memory, then hands the bytes to the matching reader. Saving goes through the SaveFiles interface
 * in a fixed order: create a temporary file beside the target, write it in pieces, flush, close,
 * then replace the target. Any failed step removes the temporary file. Win32SaveFiles keeps one
 * handle, open from create_temp_beside until close.
 */
#include "ui/sample_io.h"
#include "core/vcd.h"
#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

bool is_vcd_path(const std::wstring& path) {
    std::string ending;
    // Only the last four characters are checked, or the whole path when it is shorter; each
    // non-ASCII character becomes '?' so the narrow text passed to is_vcd_name keeps one byte per
    // character.
    for (wchar_t c : path.substr(path.size() < 4 ? 0 : path.size() - 4))
        ending += c < 128 ? static_cast<char>(c) : '?';
    return is_vcd_name(ending);
}

} // namespace

std::string sample_file_bytes(const std::wstring& path, const uint8_t* samples, int count,
                              double achieved_frequency) {
    return is_vcd_path(path) ? write_vcd(samples, count, achieved_frequency) : write_samples(samples, count);
}

LoadedFile read_sample_file(const std::wstring& path, double achieved_frequency) {
    LoadedFile loaded;
    // Binary: the reader takes CR LF itself, and a stray Ctrl-Z must not end the text.
    FILE* f = _wfopen(path.c_str(), L"rb");
    // An unopenable file leaves opened false and read at its default; an opened file that fails to
    // read sets read_error instead.
    if (!f) return loaded;
    loaded.opened = true;
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    // The error state is taken before fclose, since the stream cannot be asked afterwards; on a
    // read error the partial bytes are dropped.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        loaded.read.status = ReadStatus::read_error;
        return loaded;
    }
    if (is_vcd_path(path)) {
        loaded.read = read_vcd(bytes, achieved_frequency);
    } else {
        std::istringstream in(bytes);
        loaded.read = read_samples(in);
    }
    return loaded;
}

Win32SaveFiles::~Win32SaveFiles() {
    close();
}

bool Win32SaveFiles::create_temp_beside(const std::wstring& target, std::wstring& temp) {
    size_t slash = target.find_last_of(L"\\/");
    // slash + 1 keeps the trailing separator; a bare file name uses the current folder.
    std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash + 1);
    wchar_t name[MAX_PATH];
    // With 0 as the unique number GetTempFileNameW creates the empty file itself, which is why
    // CreateFileW opens it with TRUNCATE_EXISTING and a failed open deletes that name.
    if (!GetTempFileNameW(folder.c_str(), L"vlk", 0, name)) return false;
    temp = name;
    file_ = CreateFileW(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return false;
    }
    return true;
}

bool Win32SaveFiles::write(const char* data, size_t size) {
    DWORD written = 0;
    // A partial write counts as a failure, just like a failed call.
    return WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

bool Win32SaveFiles::flush() {
    return FlushFileBuffers(file_) != 0;
}

bool Win32SaveFiles::close() {
    // Closing twice, or after a failed create, returns true; the destructor relies on this.
    if (file_ == INVALID_HANDLE_VALUE) return true;
    bool ok = CloseHandle(file_) != 0;
    file_ = INVALID_HANDLE_VALUE;
    return ok;
}

bool Win32SaveFiles::replace(const std::wstring& temp, const std::wstring& target) {
    // Windows refuses to replace a read-only file; so does the save, also where
    // the file system would let it through (Wine run by root).
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
    return MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void Win32SaveFiles::remove(const std::wstring& path) {
    DeleteFileW(path.c_str());
}

SaveResult save_sample_file(const std::wstring& target, const std::string& bytes, SaveFiles& files) {
    std::wstring temp;
    if (!files.create_temp_beside(target, temp)) return SaveResult::open_failed;
    // Written in pieces, as a slow or full medium sees it.
    constexpr size_t piece = 4096;
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size(); at += piece)
        ok = files.write(bytes.data() + at, std::min(piece, bytes.size() - at));
    ok = ok && files.flush();
    // close runs even after a failed write so the handle is released before remove; calling it
    // first keeps && from skipping it.
    ok = files.close() && ok;
    if (!ok) {
        files.remove(temp);
        return SaveResult::write_failed;
    }
    // A target that cannot be replaced (read-only, held open) is one that
    // cannot be opened for writing.
    if (!files.replace(temp, target)) {
        files.remove(temp);
        return SaveResult::open_failed;
    }
    return SaveResult::saved;
}
