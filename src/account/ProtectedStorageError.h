#pragma once

#include <exception>

// What users of the protected store throw when it answers "unavailable" or a write fails. Screens show
// its text and offer a retry.
class ProtectedStorageError : public std::exception
{
public:
    enum class Kind { unavailable };

    explicit ProtectedStorageError(Kind kind = Kind::unavailable) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    const char *what() const noexcept override;

    static ProtectedStorageError unavailable() { return ProtectedStorageError(Kind::unavailable); }

private:
    Kind m_kind;
};
