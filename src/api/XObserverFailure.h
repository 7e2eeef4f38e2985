#pragma once

#include "platform/Json.h"

// Why a reading of a post's reply count failed; reported to the server as its raw value.
enum class XObserverFailure { loadFailed, timedOut, dataUnavailable, invalidResponse, webContentTerminated };

template<>
struct EnumTable<XObserverFailure>
{
    static constexpr std::array<std::pair<XObserverFailure, std::string_view>, 5> entries{{
        {XObserverFailure::loadFailed, "load_failed"},
        {XObserverFailure::timedOut, "timed_out"},
        {XObserverFailure::dataUnavailable, "data_unavailable"},
        {XObserverFailure::invalidResponse, "invalid_response"},
        {XObserverFailure::webContentTerminated, "web_content_terminated"},
    }};
};
