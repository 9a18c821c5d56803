// Sample files on disk, by their wide paths: the load's read and the safe save.
#pragma once
#include "core/sample_file.h"
#include <windows.h>
#include <string>

struct LoadedFile {
    bool opened = false;
    SampleReadResult read; // valid when opened
};
// A text file, or a value change dump when the name ends in .vcd, sampled at
// the achieved frequency.
LoadedFile read_sample_file(const std::wstring& path, double achieved_frequency);

// The bytes of samples[0..count-1] in the file format the name's ending asks for.
std::string sample_file_bytes(const std::wstring& path, const uint8_t* samples, int count,
                              double achieved_frequency);

// The file operations of a save, behind an interface so a test can make any
// of them fail.
class SaveFiles {
  public:
    virtual ~SaveFiles() = default;
    // Creates and opens a new empty file in the target's folder.
    virtual bool create_temp_beside(const std::wstring& target, std::wstring& temp) = 0;
    virtual bool write(const char* data, size_t size) = 0;
    virtual bool flush() = 0;
    virtual bool close() = 0;
    // Replaces the target with the temporary file in one step.
    virtual bool replace(const std::wstring& temp, const std::wstring& target) = 0;
    virtual void remove(const std::wstring& path) = 0;
};

class Win32SaveFiles : public SaveFiles {
  public:
    ~Win32SaveFiles() override;
    bool create_temp_beside(const std::wstring& target, std::wstring& temp) override;
    bool write(const char* data, size_t size) override;
    bool flush() override;
    bool close() override;
    bool replace(const std::wstring& temp, const std::wstring& target) override;
    void remove(const std::wstring& path) override;

  private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

enum class SaveResult { saved, open_failed, write_failed };

// Writes bytes to a temporary file beside the target, then replaces the target
// with it: open_failed when the file cannot be created or the target cannot be
// replaced, write_failed when writing, flushing or closing fails. On any
// failure the temporary file is deleted and the target keeps its old contents.
SaveResult save_sample_file(const std::wstring& target, const std::string& bytes, SaveFiles& files);
