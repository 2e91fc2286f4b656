#pragma once
// Output files that are never left half written: the text goes to a temporary file in the
// target's folder, which is renamed over the target only when everything was written. A failed
// or interrupted write leaves an existing target as it was.

#include <cstdio>
#include <string>

class SafeFileWriter {
public:
    explicit SafeFileWriter(std::string target) : m_target(std::move(target)) {}
    ~SafeFileWriter();  // removes the temporary file unless committed
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // The stream to write to; null when the temporary file cannot be made (Error says why).
    std::FILE* Open();
    // Closes the stream and renames the file over the target. False, the target untouched, when
    // any write, the close or the rename failed.
    bool Commit();
    // The system's reason for the last failure.
    const std::string& Error() const { return m_error; }

private:
    std::string m_target;
    std::string m_temp;
    std::FILE* m_file = nullptr;
    std::string m_error;
};

// Empty when a file can be written at path (its folder exists and is writable, and an existing
// file there is a writable regular file), else the system's reason ("No such file or directory").
// Nothing is created.
std::string WhyNotWritable(const std::string& path);

// True when both paths name the same file: the same existing file (links included), or the same
// absolute path for files not made yet.
bool SameFile(const std::string& a, const std::string& b);
