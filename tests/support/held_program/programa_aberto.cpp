// Stands for a customer's program left open on the counter: runs from wherever it was copied
// to until it is ended. Given a file, it holds that file open with no sharing, as a program
// that keeps its data file does, and says "pronto" once it does.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t* argv[])
{
    if (argc > 1) {
        const HANDLE held = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE)
            return 1;
        std::printf("pronto\n");
        std::fflush(stdout);
    }
    Sleep(INFINITE);
    return 0;
}
