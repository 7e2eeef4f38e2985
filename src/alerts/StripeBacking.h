#pragma once

#include "platform/Json.h"

#include <QString>

// What is drawn behind the band.
enum class StripeBacking { capsule, solid, glass };

template<>
struct EnumTable<StripeBacking>
{
    static constexpr std::array<std::pair<StripeBacking, std::string_view>, 3> entries{{
        {StripeBacking::capsule, "capsule"}, {StripeBacking::solid, "solid"}, {StripeBacking::glass, "glass"},
    }};
};

// The description of a backing, in the interface language.
QString detail(StripeBacking backing);
