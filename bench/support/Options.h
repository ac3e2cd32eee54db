// The benchmark programs' command-line options: "--name value" pairs.
#pragma once

#include <cstdlib>
#include <cstring>

// The value after name, or fallback when name is not given.
inline const char* TextOption(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

// The number after name, or fallback when name is not given.
inline int Option(int argc, char** argv, const char* name, int fallback)
{
    const char* value = TextOption(argc, argv, name, nullptr);
    return value != nullptr ? std::atoi(value) : fallback;
}
