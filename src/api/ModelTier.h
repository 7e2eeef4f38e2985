#pragma once

#include "platform/Json.h"

// Which of the interpreter's models answers: sent as "modelTier".
enum class ModelTier { fast, smart };

template<>
struct EnumTable<ModelTier>
{
    static constexpr std::array<std::pair<ModelTier, std::string_view>, 2> entries{{
        {ModelTier::fast, "fast"},
        {ModelTier::smart, "smart"},
    }};
};
