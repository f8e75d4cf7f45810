// Writes its standard input to TARGET through CAtomicFile, for the tests that
// end a writer half-way: it writes a first part, says "open" on stdout, then
// copies stdin until it ends and commits.
//   atomic_file_writer named|unnamed TARGET

#include "platform/1-core/AtomicFile.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    CAtomicFile file;
    file.SetTemporaryKind(std::strcmp(argv[1], "named") == 0 ? CAtomicFile::temporaryNamed
                                                             : CAtomicFile::temporaryUnnamedWherePossible);
    if (!file.Open(argv[2], CFile::modeCreate | CFile::modeWrite))
        return 1;
    try {
        file.Write("first part\n", 11);
        std::fputs("open\n", stdout);
        std::fflush(stdout);
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(STDIN_FILENO, buffer, sizeof(buffer))) > 0)
            file.Write(buffer, static_cast<UINT>(got));
    } catch (CFileException* pException) {
        pException->Delete();
        return 1;
    }
    return file.Commit() ? 0 : 1;
}
