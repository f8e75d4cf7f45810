#pragma once
// A file as the decoders read it: a read that fails ends the input and keeps
// its errno, instead of throwing through the codec.

#include "codecs/CodecOutcome.h"

#include <cstddef>

class CFile;

class CFileByteSource : public CByteSource {
public:
    explicit CFileByteSource(CFile& file) : m_file(file) {}
    std::size_t Read(void* pBuffer, std::size_t nCount) override;
    // EIO where the failure came without an errno, so that a failed read is
    // never taken for the end of the file.
    int GetOsError() const override { return m_nOsError; }

private:
    CFile& m_file;
    int m_nOsError = 0;
};
