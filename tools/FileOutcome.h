#pragma once
// What became of one file's job, or of the verbatim copy that stands for it.

#include "codecs/CodecOutcome.h"
#include "dib/BmpFile.h"
#include "effect/SkinEffect.h"

#include <cstdint>

// What became of one file's job, without a word to the user: a code naming
// the step that failed, the errno where there is one, and the outcome of the
// library below that explains it. FailureText.h puts it into words.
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
    // About what the file needed of its memory: its picture's bits and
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
