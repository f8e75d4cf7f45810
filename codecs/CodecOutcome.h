#pragma once
// The outcome of reading or writing a picture file, for the caller to put
// into its own message.

#include <cstddef>
#include <string>
#include <utility>

struct CCodecOutcome {
    bool bSucceeded = true;
    // Why not, in words for the user ("16-bit PNG images are not supported").
    std::string strReason;
    // True when the picture was refused by the bounds on its size against
    // its input (PictureLimits.h), which the user may lift.
    bool bBeyondBounds = false;

    static CCodecOutcome Success() { return CCodecOutcome{}; }
    static CCodecOutcome Failure(std::string reason) { return CCodecOutcome{false, std::move(reason), false}; }
};

// Where a decoder takes its bytes from.
class CByteSource {
public:
    virtual ~CByteSource() = default;
    // Up to nCount bytes; fewer only at the end of the input or on a failure,
    // which GetOsError then tells (an errno value, else 0).
    virtual std::size_t Read(void* pBuffer, std::size_t nCount) = 0;
    virtual int GetOsError() const = 0;
};
