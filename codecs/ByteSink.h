#pragma once
// Where an encoder puts the bytes of a file as it makes them.

#include <cstddef>
#include <cstdint>
#include <vector>

class CByteSink {
public:
    virtual ~CByteSink() = default;
    // Takes all nCount bytes, or returns false: then the sink keeps why, and
    // the encoder gives up and writes nothing more.
    virtual bool Write(const std::uint8_t* pBytes, std::size_t nCount) = 0;
};

// Appends to a vector; false when it cannot grow.
class CVectorByteSink : public CByteSink {
public:
    explicit CVectorByteSink(std::vector<std::uint8_t>& out) : m_out(out) {}
    bool Write(const std::uint8_t* pBytes, std::size_t nCount) override;
    bool HasFailed() const { return m_bFailed; }

private:
    std::vector<std::uint8_t>& m_out;
    bool m_bFailed = false;
};
