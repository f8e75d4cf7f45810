#pragma once
// A private X server for one test, so that tests never share a display with
// each other or with the user's session.

#include "tests/support/ChildProcess.h"

#include <chrono>
#include <string>
#include <vector>

namespace dibtest {

// Xvfb on the first free display number, ended with the object.
class CPrivateXServer {
public:
    // One screen of the size given ("640x480x24"). bNoReset keeps the server
    // as it is when its last client leaves, for tests whose clients come and
    // go (a program started several times under one window manager).
    bool Start(const std::string& xvfb, const std::string& screen, bool bNoReset = false)
    {
        // The server writes its display number to the descriptor that
        // -displayfd names, here its stdout, once it accepts connections.
        std::vector<std::string> argv = {xvfb, "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen};
        if (bNoReset)
            argv.insert(argv.begin() + 1, "-noreset");
        if (!m_server.Start(argv, {}))
            return false;
        const std::string number = m_server.ReadUntil("\n", std::chrono::seconds(20));
        const std::size_t end = number.find('\n');
        if (end == 0 || end == std::string::npos)
            return false;
        std::string display = ":";
        display.append(number, 0, end);
        m_strDisplay = display;
        return true;
    }

    // ":N", empty until the server has started.
    const std::string& Display() const { return m_strDisplay; }

private:
    CChildProcess m_server;
    std::string m_strDisplay;
};

}  // namespace dibtest
