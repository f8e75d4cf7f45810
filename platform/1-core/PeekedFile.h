#pragma once
// A file whose first bytes are read ahead once, to tell what it holds, and
// handed out again first, so that every reader sees the file from its start
// and a pipe needs no going back.

#include "platform/1-core/File.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CPeekedFile : public CFile {
public:
    ~CPeekedFile() override;

    // Reads from standard input, which stays open when the object goes.
    void UseStandardInput();
    // Reads up to nCount bytes ahead; throws CFileException like Read.
    void Peek(std::size_t nCount);
    const std::vector<unsigned char>& GetPeeked() const { return m_peeked; }
    UINT Read(void* lpBuf, UINT nCount) override;
    // The length of a regular file, 0 for anything else.
    std::uint64_t GetRegularLength() const;

private:
    std::vector<unsigned char> m_peeked;
    std::size_t m_nPeekedHandedOut = 0;
    bool m_bBorrowed = false;
};
