/*
 * Makes a uniquely named folder and deletes it with its contents, reporting failure only through
 * an empty path.
 */
#include "tests/support/TemporaryFolder.h"

#include <stdlib.h>

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace dibtest {

CTemporaryFolder::CTemporaryFolder(const std::string& prefix)
{
    std::error_code error;
    const fs::path parent = fs::temp_directory_path(error);
    if (error)
        return;
    std::string pattern = (parent / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) != nullptr)
        m_path = name.data();
}

CTemporaryFolder::~CTemporaryFolder()
{
    if (m_path.empty())
        return;
    // Tests take permissions away to make writes fail; removal needs them back.
    std::error_code ignored;
    // The top folder comes first, since the walk must open it. Links are skipped because changing
    // permissions would follow them out of the folder.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(m_path, ignored)) {
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(m_path, ignored);
}

}  // namespace dibtest
