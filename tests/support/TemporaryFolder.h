#pragma once
// A folder of one test's own, gone with everything in it when the test ends.

#include <filesystem>
#include <string>

namespace dibtest {

// A fresh folder in the system's temporary folder, named after the prefix.
// It is removed whole when the object goes, also what the test made
// unreadable or unwritable in it.
class CTemporaryFolder {
public:
    explicit CTemporaryFolder(const std::string& prefix);
    ~CTemporaryFolder();
    CTemporaryFolder(const CTemporaryFolder&) = delete;
    CTemporaryFolder& operator=(const CTemporaryFolder&) = delete;

    // false when the folder could not be made; Path() is empty then.
    bool IsValid() const { return !m_path.empty(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace dibtest
