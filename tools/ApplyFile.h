#pragma once
// One picture file through the effect: read in the format its content shows,
// treated, and written in the output's format. Files treated at the same time
// in one process each have their own random source.

#include "codecs/CodecOutcome.h"
#include "codecs/PictureFormat.h"
#include "dib/BmpFile.h"
#include "effect/SkinEffect.h"
#include "tools/ApplyArguments.h"

#include <cstdint>
#include <string>

struct CSkinEffectWorkspace;

struct CFileJob {
    std::string strInput;
    std::string strOutput;
    PictureFormat eOutputFormat = PictureFormat::Bmp;
    // The most threads of the effect: 0 lets it take one per processor that
    // the process may run on and no other task runs on as the file starts.
    int nThreads = 0;
    // Kept from one file to the next by a caller that treats several in a
    // row; null for the file's own.
    CSkinEffectWorkspace* pWorkspace = nullptr;
};

// What became of one file's job, without a word to the user: a code naming
// the step that failed, the errno where there is one, and the outcome of the
// library below that explains it. ApplyMessages.h puts it into words.
struct CFileOutcome {
    enum Result {
        treated,
        // The input could not be opened, or reading it failed, with errno
        // nOsError (0 for a file that became shorter while it was copied).
        inputNotOpened,
        inputNotRead,
        // The BMP reader refused the input (bmpRead), or it ends early
        // (bmpRead's bytes) and --accept-short-input was not given.
        bmpRefused,
        inputCutShort,
        // The PNG, JPEG or TIFF decoder refused the input (codec).
        pictureRefused,
        // The picture read has no pixels.
        noPixels,
        // A run of the effect was not applied (eEffect).
        notTreated,
        // The output could not be opened with errno nOsError.
        outputNotOpened,
        // The BMP writer failed (bmpWrite, with nOsError the errno of the
        // failed write as the file kept it), or the encoder did (codec), or
        // writing or committing the output failed with errno nOsError.
        bmpNotWritten,
        pictureNotEncoded,
        outputNotWritten,
    };
    Result nResult = treated;
    int nOsError = 0;
    CDibReadOutcome bmpRead;
    CDibWriteOutcome bmpWrite;
    CCodecOutcome codec;
    SkinEffectResult eEffect = SkinEffectResult::Applied;
    // The output replaced an existing file, which the failure left as it
    // was.
    bool bOutputKept = false;
    // The pixels of the picture that was read, for the progress shown.
    std::uint64_t nPixels = 0;
    // About what the file needed of the workspace: its picture's bits and
    // the effect's blocks; 0 for a file that was not read.
    std::uint64_t nWorkspaceBytes = 0;

    bool Succeeded() const { return nResult == treated; }
    static CFileOutcome Failure(Result nResult, int nOsError = 0)
    {
        CFileOutcome outcome;
        outcome.nResult = nResult;
        outcome.nOsError = nOsError;
        return outcome;
    }
};

CFileOutcome TreatFile(const CApplyOptions& options, const CFileJob& job);
