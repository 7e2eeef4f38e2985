#pragma once

#include <QString>

#include <exception>

// The text a failure shows: an ApiError's description, a protected-storage failure's text, otherwise
// what the error says of itself.
QString describeError(const std::exception &error);

// Whether connecting tries again after this failure: a server that is missing, slow, busy or failing
// (HTTP 404, 408, 429, 500–599) or no answer at all.
bool isRetryableConnectFailure(const std::exception &error);
