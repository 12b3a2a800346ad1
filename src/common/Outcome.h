#pragma once

// How an operation ended; the CLI turns it into its exit status.
enum class Outcome
{
    Success = 0,         // ran to its end and nothing failed
    SomethingFailed = 1, // ran to its end, but a file, batch, registration or entry failed
    EndedEarly = 2       // connection failure, error report, missing file, cancelled
};

// The worse of two outcomes.
inline Outcome worst(Outcome a, Outcome b)
{
    return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}
