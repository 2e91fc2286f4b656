/*
 * Implements SafeFileWriter and two path checks for output files. Open makes a unique sibling file
 * named after the target plus ".partXXXXXX" with mkstemp. Commit checks the stream, closes it and
 * renames it over the target, and the destructor closes and unlinks whatever was not committed.
 * m_temp is cleared only after a successful rename, which tells the destructor to keep the file.
 */
#include "io/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

std::string Folder(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, which stands for the current folder.
    return parent.empty() ? "." : parent.string();
}

}  // namespace

SafeFileWriter::~SafeFileWriter() {
    if (m_file) std::fclose(m_file);
    if (!m_temp.empty()) unlink(m_temp.c_str());
}

std::FILE* SafeFileWriter::Open() {
    if (m_file) return m_file;
    std::vector<char> name(m_target.begin(), m_target.end());
    const char suffix[] = ".partXXXXXX";
    // sizeof suffix counts the terminating NUL, which mkstemp needs in the buffer.
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        m_error = std::strerror(errno);
        return nullptr;
    }
    m_temp = name.data();
    // mkstemp makes the file private; give it the mode a plain create would (or the target's).
    struct stat st {};
    mode_t mode;
    if (stat(m_target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and restored at once; with
        // mask 022 the mode becomes 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    m_file = fdopen(fd, "w");
    if (!m_file) {
        m_error = std::strerror(errno);
        // m_temp is already set, so the destructor still removes the unused file.
        close(fd);
    }
    return m_file;
}

bool SafeFileWriter::Commit() {
    if (!m_file) return false;
    // The error flag must be read before fclose, since the stream may not be used afterwards.
    const bool written = !std::ferror(m_file);
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!written || !closed) {
        m_error = written ? std::strerror(errno) : "write error";
        return false;
    }
    if (std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        m_error = std::strerror(errno);
        return false;
    }
    m_temp.clear();
    return true;
}

std::string WhyNotWritable(const std::string& path) {
    if (path.empty()) return "empty file name";
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
        if (!S_ISREG(st.st_mode)) return "not a regular file";
    }
    // The file is replaced by a rename: what counts is the folder.
    const std::string folder = Folder(path);
    // X_OK is needed as well, because creating and renaming entries requires searching the folder.
    if (access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return "";
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ec;
    const auto ca = std::filesystem::weakly_canonical(a, ec);
    if (ec) return a == b;
    const auto cb = std::filesystem::weakly_canonical(b, ec);
    if (ec) return a == b;
    return ca == cb;
}
