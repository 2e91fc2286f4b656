#pragma once
// Helpers of the reader tests: a scratch folder, file writing, the readers by name and stdout
// capture.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "mesh/mesh_patch.h"

using MeshReader = bool (KMeshPatch::*)(const char*);

// A fresh folder per test, removed afterwards.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int serial = 0;
        m_dir = std::filesystem::temp_directory_path() /
                ("kelvarino_io_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = (m_dir / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::filesystem::path m_dir;
};

// Runs fn with stdout captured and returns what it printed.
template <class Fn>
std::string CaptureConsole(Fn&& fn) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}
