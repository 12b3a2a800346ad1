#pragma once

#include <QString>
#include <memory>

// Files as a customer's Windows PC leaves them: held open by another program (an antivirus,
// an open zip window) or marked read-only by an earlier version.
class HeldFile
{
public:
    // Opens path with no sharing, as such a program does: until this ends, Windows refuses to
    // delete, replace or open the file. Elsewhere an open file stops nothing, so nothing is
    // held there (see holds()).
    explicit HeldFile(const QString& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    // Whether the file is held: false where the system has no such lock.
    bool holds() const;

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

// Why a test of a held file is skipped where HeldFile holds nothing.
inline constexpr const char* kNoHeldFilesHere = "only Windows keeps a file held open in place";

// Marks path read-only as Windows does (the attribute, which stops a deletion there); here the
// write permissions go, which stop nothing but writing.
bool makeReadOnly(const QString& path);
// Whether path carries the read-only mark of makeReadOnly.
bool isReadOnly(const QString& path);
