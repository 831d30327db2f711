// Times as the tools' JSON writes them: ISO 8601 in UTC with milliseconds,
// "2026-12-19T18:30:05.250Z", which every script language reads.
#pragma once

#include <cstdint>
#include <string>

namespace devicetools {

// `ms` milliseconds since 1970-01-01 UTC; years outside 0000-9999 (a damaged
// value) give "".
std::string IsoTime(std::int64_t ms);

}  // namespace devicetools
