#pragma once

#include "Item.h"

#include <QString>

namespace velkarin::Cache {

// $XDG_CACHE_HOME/velkarin/velkarin.items (normally ~/.cache/velkarin/).
QString filePath();

// The last saved catalogue; empty when there is none or it is damaged in any way.
// A damaged file is left in place until the next save replaces it.
Items load();

// Replaces the saved catalogue atomically: readers see the old or the new one
// whole, and a failed write keeps the old one. Safe from any thread.
bool save(const Items &items);

} // namespace velkarin::Cache
