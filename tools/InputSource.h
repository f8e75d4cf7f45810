#pragma once
// The input file, read ahead for its first bytes, as the decoders take it:
// a byte source that keeps the errno of a failed read instead of throwing.

#include "codecs/CodecOutcome.h"
#include "platform/1-core/PeekedFile.h"

#include <cstddef>

class CInputSource : public CByteSource {
public:
    explicit CInputSource(CPeekedFile& file) : m_file(file) {}
    std::size_t Read(void* pBuffer, std::size_t nCount) override;
    int GetOsError() const override { return m_nOsError; }

private:
    CPeekedFile& m_file;
    int m_nOsError = 0;
};
