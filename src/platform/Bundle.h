#pragma once

#include <QString>

// The program's read-only resources: share/harkwell/ beside the prefix the executable runs from
// (<prefix>/bin/Harkwell -> <prefix>/share/harkwell), the same in the build tree and after install.
// HKW_RESOURCE_DIR overrides it.
namespace Bundle {

QString resourceDir();

// A path inside the resource folder ("sounds/cash.wav").
QString resource(const QString &relative);

// The program's plugin libraries, opened only when first needed: lib/harkwell/ beside the same prefix.
QString pluginDir();

} // namespace Bundle
