// The program's entry point: the resources are registered before the
// framework needs any of them, then the framework runs the application.

#include "app/CorvaneApp.h"
#include "res/CorvaneResources.h"

CCorvaneApp g_app;

int main(int argc, char* argv[])
{
    AfxSetResourceTable(GetCorvaneResources());
    return AfxWinMain(argc, argv);
}
