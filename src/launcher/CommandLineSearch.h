#pragma once

#include "core/Cache.h"
#include "core/ShownCatalogue.h"
#include "core/Sites.h"

#include <QString>
#include <QUrl>

#include <cstdio>
#include <functional>

// `velkarin --search` and `velkarin --open`: ask the running instance over the
// session bus, or do without it. Neither needs a display or the network, and
// neither starts an instance.
namespace velkarin::CommandLineSearch {

// Prints the results for `query` to `out`, one per line (tab-separated title,
// owner and URL, or JSON lines), from the running instance, or from the
// saved catalogue (`readSaved`, the accounts' cache files merged; `shown`
// applies the settings to it) when none runs. Returns the exit status: 0 with
// the results (none is fine), 1 with a one-line reason on `err` when there is
// no usable catalogue.
int search(const QString &query, bool json, const Sites &sites, const std::function<Cache::Loaded()> &readSaved,
           const std::function<ShownCatalogue(const Items &)> &shown, std::FILE *out, std::FILE *err);

// Opens `url` if the panel would open it: through the running instance, or
// with xdg-open when none runs, and then tells `opened`. Returns the exit
// status (1: refused or failed, with a one-line reason on `err`).
int open(const QString &url, const Sites &sites, std::FILE *err,
         const std::function<void(const QString &url)> &opened = {});

} // namespace velkarin::CommandLineSearch
