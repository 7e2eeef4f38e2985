#pragma once

#include <QString>

// This computer's stable identifier towards the account server ("mac-" and a lower-case UUID, as the
// server knows devices of this kind).
namespace SurfaceIdentity {

// The text stored under "hkw.surfaceId" in the user defaults; without one, a new identifier is made,
// stored there and returned. Read afresh at every use; never fails.
QString current();

} // namespace SurfaceIdentity
