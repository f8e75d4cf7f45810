// The program's entry point: the options that need no window are answered
// first, then the resources are registered before the framework needs any
// of them, and the framework runs the application.

#include "app/CommandLine.h"
#include "app/CorvaneApp.h"
#include "res/CorvaneResources.h"

#include <iostream>

CCorvaneApp g_app;

int main(int argc, char* argv[])
{
    const CResourceTable* pResources = GetCorvaneResources();
    if (const std::optional<int> answered = AnswerCommandLine(argc, argv, *pResources->pVersion, std::cout, std::cerr))
        return *answered;
    AfxSetResourceTable(pResources);
    return AfxWinMain(argc, argv);
}
