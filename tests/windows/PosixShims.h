// Included before each shared test's own source in the Windows build: the POSIX names those tests
// use, over the Microsoft C run-time, which reads TZ in its own form ("CET-1CEST", a three-letter
// name and the hours west of UTC) and knows no zone names. The zones the tests pin are handed to it in
// that form; it applies the daylight-saving rules of the United States to any zone with a
// daylight-saving name, so tests that cross the European transitions are left to the Linux build.
#pragma once

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace posix_shims {

inline std::string ZoneForRunTime(const char* zone)
{
    if (std::strcmp(zone, "Europe/Berlin") == 0)
        return "CET-1CEST,M3.5.0,M10.5.0/3";
    // "<+01>-1": a bracketed name, then the offset in POSIX's sign.
    if (zone[0] == '<') {
        if (const char* end = std::strchr(zone, '>'))
            return std::string("UTC") + (end + 1);
    }
    return zone;
}

} // namespace posix_shims

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (overwrite == 0 && std::getenv(name) != nullptr)
        return 0;
    const std::string text = std::strcmp(name, "TZ") == 0 ? posix_shims::ZoneForRunTime(value) : value;
    return _putenv_s(name, text.c_str());
}

inline int unsetenv(const char* name)
{
    return _putenv_s(name, ""); // an empty value removes the variable
}
