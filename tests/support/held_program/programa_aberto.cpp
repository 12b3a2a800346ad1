// Stands for a customer's program left open on the counter: runs from wherever it was copied
// to until it is ended.
#include <windows.h>

int main()
{
    Sleep(INFINITE);
    return 0;
}
