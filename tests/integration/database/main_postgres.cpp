#include "DatabaseSandbox.h"

PostgresServer& postgres()
{
    static PostgresServer server; // started on first use, stopped when the program ends
    return server;
}
