#pragma once
// The environment under which a test's child program runs with the sync
// watch (SyncOrderPreload.cpp) loaded, and what the watch wrote down: for
// each rename over an existing file, whether the renamed file's data had
// been synced to the disk after its last write.

#include "tests/support/Files.h"
#include "tests/support/ShellQuoted.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

class CSyncWatch {
public:
    // pszPreload: the watch's module; strLog: the file it writes to, which
    // is removed first.
    CSyncWatch(const char* pszPreload, std::string strLog) : m_strPreload(pszPreload), m_strLog(std::move(strLog))
    {
        std::remove(m_strLog.c_str());
    }

    // Variables for the child. The sanitizers' runtime must come first among
    // the loaded libraries unless told that the module before it is meant.
    std::vector<std::pair<std::string, std::string>> Environment() const
    {
        const char* pszAsan = std::getenv("ASAN_OPTIONS");
        return {{"LD_PRELOAD", m_strPreload},
                {"ASAN_OPTIONS", std::string(pszAsan ? pszAsan : "") + ":verify_asan_link_order=0"},
                {"CORVANE_TEST_SYNC_LOG", m_strLog}};
    }

    // The same as shell assignments to put before a command.
    std::string ShellPrefix() const
    {
        std::string prefix;
        for (const auto& [name, value] : Environment())
            prefix += name + '=' + ShellQuoted(value) + ' ';
        return prefix;
    }

    // For each replacement of strTarget, in order: true where the data was
    // on the disk first.
    std::vector<bool> ReplacementsOf(const std::string& strTarget) const
    {
        std::vector<bool> replacements;
        std::istringstream lines(ReadFileText(m_strLog));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string word;
            std::string state;
            std::string target;
            if (fields >> word >> state && std::getline(fields >> std::ws, target) && word == "replace" &&
                target == strTarget)
                replacements.push_back(state == "synced");
        }
        return replacements;
    }

private:
    std::string m_strPreload;
    std::string m_strLog;
};
