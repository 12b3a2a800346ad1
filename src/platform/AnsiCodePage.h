#pragma once

namespace platform {

// Name of the code page for text without a byte-order mark, for QStringDecoder/Encoder:
// the system code page on Windows, Windows-1252 elsewhere.
const char* ansiCodePageName();

// The line end of text files this program writes.
const char* lineEnd();

} // namespace platform
