#pragma once
// The fixture of the tests that run corvane-apply itself: a temporary
// folder, the program run through the shell with its output collected, and
// the files it reads and the bytes it must write.

#include "effect/RandomSource.h"
#include "effect/SkinEffect.h"
#include "platform/1-core/File.h"
#include "tools/ApplyArguments.h"
#include "tools/ApplyFile.h"

#include "tests/support/BmpBuilder.h"
#include "tests/support/DibImage.h"
#include "tests/support/ReferenceEffect.h"
#include "tests/support/ShellQuoted.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};

// What one file's job came to, as the library returns it
// (ApplyOutcomeProgram.cpp): the codes and the numbers, no words.
struct JobOutcome {
    CFileOutcome::Result result = CFileOutcome::treated;
    int osError = 0;
    bool outputKept = false;
    CDibReadOutcome::Result bmpRead = CDibReadOutcome::read;
    CDibWriteOutcome::Result bmpWrite = CDibWriteOutcome::written;
    CCodecOutcome::Result codec = CCodecOutcome::succeeded;
    SkinEffectResult effect = SkinEffectResult::Applied;
    std::uint64_t bytesHeld = 0;
    std::uint64_t bytesNeeded = 0;
    bool beyondBounds = false;
    // The errno the BMP reader or writer kept.
    int bmpReadOsError = 0;
    int bmpWriteOsError = 0;
};

class CorvaneApplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.IsValid());
        m_dir = m_folder.Path();
    }

    // Runs the program through the shell; shellSetup goes before it, to
    // change the limits it runs under. Standard output goes to stdoutTarget
    // when one is given, else it is collected.
    RunResult Run(const std::vector<std::string>& arguments, const std::string& shellSetup = "",
                  const std::string& stdoutTarget = "") const
    {
        return RunProgram(ShellQuoted(CORVANE_APPLY_PATH), arguments, shellSetup, stdoutTarget);
    }

    // The same with the program given as a shell command line, such as a
    // copy of it run as another user.
    RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& shellSetup = "", const std::string& stdoutTarget = "") const
    {
        std::string command = shellSetup + "exec " + program;
        for (const std::string& argument : arguments) {
            command += ' ';
            command += ShellQuoted(argument);
        }
        const fs::path out = stdoutTarget.empty() ? m_dir / "stdout.txt" : fs::path(stdoutTarget);
        const fs::path err = m_dir / "stderr.txt";
        command += " >" + ShellQuoted(out) + " 2>" + ShellQuoted(err);
        const int status = std::system(command.c_str());
        RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, stdoutTarget.empty() ? ReadFileText(out) : "",
                         ReadFileText(err)};
        if (stdoutTarget.empty())
            fs::remove(out);
        fs::remove(err);
        return result;
    }

    // The same job through the library under the same shell setup, for
    // what happened; program names another copy of it (as Run's program).
    JobOutcome Outcome(const std::vector<std::string>& arguments, const std::string& shellSetup = "",
                       const std::string& stdoutTarget = "",
                       const std::string& program = ShellQuoted(CORVANE_APPLY_OUTCOME_PATH)) const
    {
        const RunResult run = RunProgram(program, arguments, shellSetup, stdoutTarget);
        JobOutcome outcome;
        int codes[7] = {};
        unsigned long long held = 0;
        unsigned long long needed = 0;
        int beyond = 0;
        int bmpErrors[2] = {};
        const std::size_t at = run.err.rfind("outcome ");
        EXPECT_NE(at, std::string::npos) << run.err;
        if (at == std::string::npos ||
            std::sscanf(run.err.c_str() + at, "outcome %d %d %d %d %d %d %d %llu %llu %d %d %d", &codes[0], &codes[1],
                        &codes[2], &codes[3], &codes[4], &codes[5], &codes[6], &held, &needed, &beyond, &bmpErrors[0],
                        &bmpErrors[1]) != 12) {
            ADD_FAILURE() << "no outcome in: " << run.err;
            return outcome;
        }
        EXPECT_EQ(run.exitCode, codes[0] == CFileOutcome::treated ? 0 : 1);
        outcome.result = static_cast<CFileOutcome::Result>(codes[0]);
        outcome.osError = codes[1];
        outcome.outputKept = codes[2] != 0;
        outcome.bmpRead = static_cast<CDibReadOutcome::Result>(codes[3]);
        outcome.bmpWrite = static_cast<CDibWriteOutcome::Result>(codes[4]);
        outcome.codec = static_cast<CCodecOutcome::Result>(codes[5]);
        outcome.effect = static_cast<SkinEffectResult>(codes[6]);
        outcome.bytesHeld = held;
        outcome.bytesNeeded = needed;
        outcome.beyondBounds = beyond != 0;
        outcome.bmpReadOsError = bmpErrors[0];
        outcome.bmpWriteOsError = bmpErrors[1];
        return outcome;
    }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    static void WriteDib(CDib& dib, const std::string& path)
    {
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeWrite | CFile::modeCreate));
        ASSERT_TRUE(dib.Write(&file));
    }

    static std::unique_ptr<CDibSkin> ReadDib(const std::string& path)
    {
        auto dib = std::make_unique<CDibSkin>();
        CFile file;
        EXPECT_TRUE(file.Open(path.c_str(), CFile::modeRead));
        EXPECT_TRUE(dib->Read(&file));
        return dib;
    }

    // A 24-bit picture of random colours written by the image's own Write,
    // which is the form corvane-apply reads and writes.
    std::string MakeInput(const std::string& name, int width, int height, unsigned seed) const
    {
        std::mt19937 random(seed);
        auto dib = MakeDib(width, height);
        FillRandom(*dib, random);
        const std::string path = Path(name);
        WriteDib(*dib, path);
        return path;
    }

    // What the file must hold after corvane-apply: the input read by Read,
    // the plain effect applied runs times from a fresh program's random
    // source, and the result written by Write.
    std::vector<BYTE> Expected(const std::string& input, int detail, int smoothness, int percent, int runs) const
    {
        ResetRandomSourceForTesting();
        auto dib = ReadDib(input);
        for (int run = 0; run < runs; ++run)
            ApplyReferenceSkinEffect(*dib, detail, smoothness, percent * 0.01);
        const std::string path = Path("expected.bmp");
        WriteDib(*dib, path);
        std::vector<BYTE> bytes = ReadFileBytes(path);
        fs::remove(path);
        return bytes;
    }

    std::vector<std::string> Listing() const { return FolderListing(m_dir.string()); }

    dibtest::CTemporaryFolder m_folder{"corvane-apply-test"};
    fs::path m_dir;
    MessageBoxRecorder m_boxes;
};

// A command line that must be refused, and what the parser says is wrong
// with it: the code, the option and the value it names, and the option's
// range where it has one.
struct BadArguments {
    std::vector<std::string> arguments;
    CArgumentError::Result result;
    std::string option;
    std::string value;
    int least = 0;
    int most = 0;
};

// The parser's refusal of bad.arguments, compared with what bad expects.
inline void ExpectRefusal(const BadArguments& bad)
{
    const auto parsed = ParseApplyArguments(bad.arguments);
    const auto* pError = std::get_if<CArgumentError>(&parsed);
    ASSERT_NE(pError, nullptr);
    EXPECT_EQ(pError->nResult, bad.result);
    EXPECT_EQ(pError->strOption, bad.option);
    EXPECT_EQ(pError->strValue, bad.value);
    EXPECT_EQ(pError->nLeast, bad.least);
    EXPECT_EQ(pError->nMost, bad.most);
}
